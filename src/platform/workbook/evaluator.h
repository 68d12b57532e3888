#pragma once
// Evaluation of compiled forms: the operand stack, coercions, and the function interface.

#include "platform/workbook/engine.h"

#include <optional>

namespace wb {
class WorkbookImpl;
}

namespace wb::detail {

// Thrown by coercions inside functions and operators; becomes the formula's error value.
struct EvalError {
    ErrorCode code;
};

// A stack operand: a scalar, a reference to an area, or an omitted argument.
struct Item {
    enum class K : std::uint8_t { Empty, Number, Text, Boolean, Error, Ref, Missing };
    K kind = K::Empty;
    double num = 0.0;
    QString str;
    Area area;

    void setNumber(double v) {
        kind = K::Number;
        num = v;
    }
    void setBool(bool b) {
        kind = K::Boolean;
        num = b ? 1.0 : 0.0;
    }
    void setText(QString s) {
        kind = K::Text;
        str = std::move(s);
    }
    void setError(ErrorCode e) {
        kind = K::Error;
        num = static_cast<double>(e);
    }
    void setValue(const Value& v);
    bool isRef() const { return kind == K::Ref; }
    bool isMissing() const { return kind == K::Missing; }
};

// A cell's content as functions read it, without copying text.
struct CellVal {
    Kind kind = Kind::Empty; // Empty, Number, Text, Boolean or Error
    double num = 0.0;
    const QString* text = nullptr;
    Value toValue() const;
};

struct Ctx {
    WorkbookImpl& book;
    SheetData& sheet;
    int row, col;
};

CellVal cellVal(const WorkbookImpl& book, const Cell* c);
CellVal cellAt(const WorkbookImpl& book, const Area& a, int row, int col); // absolute row/col

// Visits the non-empty cells of an area, column by column; f(const CellVal&, int row, int col).
template <class F> void forEachCell(const WorkbookImpl& book, const Area& a, F&& f) {
    if (!a.sheet)
        return;
    const int lastCol = std::min(a.c2, static_cast<int>(a.sheet->cols.size()));
    for (int c = a.c1; c <= lastCol; ++c) {
        const auto& cells = a.sheet->cols[static_cast<std::size_t>(c - 1)].cells;
        cells.scan(static_cast<std::size_t>(a.r1 - 1), static_cast<std::size_t>(a.r2),
                   [&](std::size_t i, const Cell& cell) {
                       if (cell.kind != Kind::Empty)
                           f(cellVal(book, &cell), static_cast<int>(i + 1), c);
                       return false;
                   });
    }
}

// Coercions, Excel's rules; they throw EvalError.
Value scalar(Ctx& ctx, const Item& it); // a reference gives its implicit intersection
double toNumber(Ctx& ctx, const Item& it);
double valueToNumber(const Value& v); // text parsed, errors thrown
QString toText(Ctx& ctx, const Item& it);
QString valueToText(const Value& v);
bool toBool(Ctx& ctx, const Item& it);
Area toArea(const Item& it); // throws #VALUE! when the operand is not a reference
// Numeric text as Excel accepts it in arithmetic and VALUE(): "3", " 1e3 ", "50%", "12:30".
std::optional<double> parseNumber(QStringView text);
// Number as text in concatenation: up to 15 significant digits.
QString numberToText(double v);
// Excel's ordering for comparisons: numbers < text < booleans; text ignores letter case.
// Returns <0, 0, >0.
int compareValues(const Value& a, const Value& b);
double checked(double v);                   // non-finite -> #NUM!
double power(double base, double exponent); // Excel's ^: 0^0 and roots of negatives are #NUM!

using Fn = void (*)(Ctx& ctx, Item* args, int argc, Item& out);

struct FuncDef {
    const char* name;
    int minArgs;
    int maxArgs; // -1: any number
    Fn fn;
    bool isVolatile = false;
    bool needsPrefix = false; // newer than Excel 2007: "_xlfn." in OOXML files
};

// The function table (index = function id); lookup by upper-case name, -1 when unknown.
const std::vector<FuncDef>& functions();
int findFunction(QStringView name);

// Each family adds its functions.
void addMathFunctions(std::vector<FuncDef>& t);
void addStatFunctions(std::vector<FuncDef>& t);
void addLogicFunctions(std::vector<FuncDef>& t);
void addTextFunctions(std::vector<FuncDef>& t);
void addLookupFunctions(std::vector<FuncDef>& t);
void addDateFunctions(std::vector<FuncDef>& t);

class Evaluator {
public:
    Value run(WorkbookImpl& book, SheetData& sheet, int row, int col, const Form& f);

private:
    std::vector<Item> m_stack;
};

} // namespace wb::detail
