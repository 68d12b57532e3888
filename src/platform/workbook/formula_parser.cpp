// Recursive-descent parser for Excel formulas, emitting reverse-Polish code.
// Precedence, lowest first: comparisons, &, + -, * /, ^ (left-associative), %, unary - +.
// Nesting is bounded so that hostile input cannot exhaust the stack.

#include "platform/workbook/evaluator.h"
#include "platform/workbook/formula.h"

#include <charconv>
#include <string>

namespace wb::detail {

namespace {

// Excel's limits: 64 levels of nested functions, 8192 characters, 255 arguments. Brackets
// and signs count towards a deeper bound that keeps the recursive descent off the stack's end.
constexpr int kMaxFunctionNesting = 64;
constexpr int kMaxDepth = 256;
constexpr int kMaxLength = 8192;

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'\\';
}
bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}
bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

class Parser {
public:
    Parser(QStringView text, int row, int col, const SheetFinder& find, Form& out)
        : s(text), anchorRow(row), anchorCol(col), findSheet(find), f(out) {}

    bool run(QString* error) {
        if (s.startsWith(u'='))
            pos = 1;
        if (s.size() - pos > kMaxLength)
            return fail(error, QStringLiteral("Formula is too long"));
        skip();
        if (pos >= s.size())
            return fail(error, QStringLiteral("Formula is empty"));
        if (!expression())
            return fail(error, message);
        skip();
        if (pos < s.size())
            return fail(error, QStringLiteral("Unexpected \"%1\" at position %2")
                                   .arg(s.mid(pos, 1).toString())
                                   .arg(pos + 1));
        return true;
    }

private:
    QStringView s;
    qsizetype pos = 0;
    int anchorRow, anchorCol;
    const SheetFinder& findSheet;
    Form& f;
    int depth = 0;
    int calls = 0; // functions open around the current position
    QString message;

    static bool fail(QString* error, const QString& m) {
        if (error)
            *error = m;
        return false;
    }
    bool error(const QString& m) {
        if (message.isEmpty())
            message = m;
        return false;
    }
    bool unexpected() {
        if (pos >= s.size())
            return error(QStringLiteral("Formula ends unexpectedly"));
        return error(QStringLiteral("Unexpected \"%1\" at position %2")
                         .arg(s.mid(pos, 1).toString())
                         .arg(pos + 1));
    }
    QChar peek(qsizetype ahead = 0) const {
        return pos + ahead < s.size() ? s[pos + ahead] : QChar();
    }
    void skip() {
        while (pos < s.size() && (s[pos].isSpace()))
            ++pos;
    }
    void emit(Op op, std::uint8_t a = 0, std::uint16_t argc = 0, std::uint32_t idx = 0) {
        f.code.push_back(Instr{op, a, argc, idx});
    }
    std::uint32_t addStr(QString str) {
        f.strs.push_back(std::move(str));
        return static_cast<std::uint32_t>(f.strs.size() - 1);
    }

    bool expression() {
        if (++depth > kMaxDepth)
            return error(QStringLiteral("Formula is nested too deeply"));
        const bool ok = comparison();
        --depth;
        return ok;
    }

    bool comparison() {
        if (!concat())
            return false;
        for (;;) {
            skip();
            Op op;
            int len = 1;
            const QChar c = peek(), n = peek(1);
            if (c == u'=')
                op = Op::Eq;
            else if (c == u'<' && n == u'>')
                op = Op::Ne, len = 2;
            else if (c == u'<' && n == u'=')
                op = Op::Le, len = 2;
            else if (c == u'>' && n == u'=')
                op = Op::Ge, len = 2;
            else if (c == u'<')
                op = Op::Lt;
            else if (c == u'>')
                op = Op::Gt;
            else
                return true;
            pos += len;
            if (!concat())
                return false;
            emit(op);
        }
    }

    bool concat() {
        if (!additive())
            return false;
        for (;;) {
            skip();
            if (peek() != u'&')
                return true;
            ++pos;
            if (!additive())
                return false;
            emit(Op::Concat);
        }
    }

    bool additive() {
        if (!multiplicative())
            return false;
        for (;;) {
            skip();
            const QChar c = peek();
            if (c != u'+' && c != u'-')
                return true;
            ++pos;
            if (!multiplicative())
                return false;
            emit(c == u'+' ? Op::Add : Op::Sub);
        }
    }

    bool multiplicative() {
        if (!power())
            return false;
        for (;;) {
            skip();
            const QChar c = peek();
            if (c != u'*' && c != u'/')
                return true;
            ++pos;
            if (!power())
                return false;
            emit(c == u'*' ? Op::Mul : Op::Div);
        }
    }

    bool power() {
        if (!percent())
            return false;
        for (;;) {
            skip();
            if (peek() != u'^')
                return true;
            ++pos;
            if (!percent())
                return false;
            emit(Op::Pow);
        }
    }

    bool percent() {
        if (!unary())
            return false;
        for (;;) {
            skip();
            if (peek() != u'%')
                return true;
            ++pos;
            emit(Op::Percent);
        }
    }

    bool unary() {
        skip();
        const QChar c = peek();
        if (c == u'-' || c == u'+') {
            ++pos;
            if (++depth > kMaxDepth)
                return error(QStringLiteral("Formula is nested too deeply"));
            const bool ok = unary();
            --depth;
            if (ok)
                emit(c == u'-' ? Op::Neg : Op::Plus);
            return ok;
        }
        return primary();
    }

    bool primary() {
        skip();
        const QChar c = peek();
        if (c.isNull())
            return unexpected();
        if (c == u'"')
            return stringLiteral();
        if (c == u'#')
            return errorLiteral();
        if (c == u'(') {
            ++pos;
            if (!expression())
                return false;
            skip();
            if (peek() != u')')
                return unexpected();
            ++pos;
            emit(Op::Paren);
            return true;
        }
        if (c == u'\'')
            return quotedSheet();
        if (c == u'$' || isAsciiDigit(c) || c == u'.') {
            if (reference(-1))
                return true;
            if (!message.isEmpty())
                return false;
            if (c == u'$')
                return unexpected();
            return number();
        }
        if (isWordChar(c))
            return word();
        return unexpected();
    }

    bool stringLiteral() {
        ++pos;
        QString text;
        for (;;) {
            if (pos >= s.size())
                return error(QStringLiteral("Text is missing its closing quote"));
            if (s[pos] == u'"') {
                if (peek(1) == u'"') {
                    text += u'"';
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            text += s[pos++];
        }
        emit(Op::Str, 0, 0, addStr(std::move(text)));
        return true;
    }

    bool errorLiteral() {
        for (int code = 1; code <= 7; ++code) {
            const QString t = errorText(static_cast<ErrorCode>(code));
            if (s.mid(pos).startsWith(t, Qt::CaseInsensitive)) {
                pos += t.size();
                emit(Op::Err, static_cast<std::uint8_t>(code));
                return true;
            }
        }
        return unexpected();
    }

    bool number() {
        const qsizetype start = pos;
        while (isAsciiDigit(peek()))
            ++pos;
        if (peek() == u'.') {
            ++pos;
            while (isAsciiDigit(peek()))
                ++pos;
        }
        if (pos == start + 1 && s[start] == u'.')
            return unexpected();
        if (peek() == u'e' || peek() == u'E') {
            qsizetype p = pos + 1;
            if (p < s.size() && (s[p] == u'+' || s[p] == u'-'))
                ++p;
            if (p >= s.size() || !isAsciiDigit(s[p]))
                return error(QStringLiteral("Malformed number at position %1").arg(start + 1));
            pos = p;
            while (isAsciiDigit(peek()))
                ++pos;
        }
        const std::string ascii = s.mid(start, pos - start).toString().toStdString();
        double v = 0.0;
        const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
        if (ec != std::errc() || end != ascii.data() + ascii.size())
            return error(QStringLiteral("Number out of range at position %1").arg(start + 1));
        if (isWordChar(peek()))
            return unexpected();
        f.nums.push_back(v);
        emit(Op::Num, 0, 0, static_cast<std::uint32_t>(f.nums.size() - 1));
        return true;
    }

    bool quotedSheet() {
        ++pos;
        QString name;
        for (;;) {
            if (pos >= s.size())
                return error(QStringLiteral("Sheet name is missing its closing quote"));
            if (s[pos] == u'\'') {
                if (peek(1) == u'\'') {
                    name += u'\'';
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            name += s[pos++];
        }
        if (peek() != u'!')
            return unexpected();
        ++pos;
        return sheetReference(name);
    }

    bool sheetReference(const QString& name) {
        const int id = findSheet(name);
        const qsizetype at = pos;
        if (!reference(id < 0 ? -2 : id)) {
            if (message.isEmpty()) {
                // "Sheet1!#REF!" as written for a reference that was lost.
                if (s.mid(pos).startsWith(QStringLiteral("#REF!"), Qt::CaseInsensitive)) {
                    pos += 5;
                    emit(Op::Err, static_cast<std::uint8_t>(ErrorCode::Ref));
                    return true;
                }
                pos = at;
                return error(QStringLiteral("Reference expected after \"%1!\"").arg(name));
            }
            return false;
        }
        return true;
    }

    bool word() {
        const qsizetype start = pos;
        while (pos < s.size() && isWordChar(s[pos]))
            ++pos;
        const QStringView w = s.mid(start, pos - start);
        if (peek() == u'!') {
            ++pos;
            return sheetReference(w.toString());
        }
        if (peek() == u'(')
            return call(w);
        pos = start;
        if (reference(-1))
            return true;
        if (!message.isEmpty())
            return false;
        pos = start + w.size();
        if (w.compare(u"TRUE", Qt::CaseInsensitive) == 0 ||
            w.compare(u"FALSE", Qt::CaseInsensitive) == 0) {
            emit(Op::Bool, w.size() == 4 ? 1 : 0);
            return true;
        }
        emit(Op::Name, 0, 0, addStr(w.toString()));
        return true;
    }

    bool call(QStringView name) {
        ++pos; // '('
        QStringView bare = name;
        for (const auto prefix : {u"_xlfn.", u"_xlws."}) {
            if (bare.startsWith(QStringView(prefix), Qt::CaseInsensitive))
                bare = bare.mid(6);
        }
        if (bare.isEmpty() || !(bare[0].isLetter() || bare[0] == u'_'))
            return error(QStringLiteral("Function name expected at position %1").arg(pos));
        if (++depth > kMaxDepth)
            return error(QStringLiteral("Formula is nested too deeply"));
        if (++calls > kMaxFunctionNesting)
            return error(
                QStringLiteral("More than %1 levels of nested functions").arg(kMaxFunctionNesting));
        int argc = 0;
        skip();
        if (peek() == u')') {
            ++pos;
        } else {
            for (;;) {
                skip();
                if (peek() == u',' || peek() == u')')
                    emit(Op::Missing);
                else if (!expression())
                    return false;
                ++argc;
                skip();
                if (peek() == u',') {
                    ++pos;
                    continue;
                }
                if (peek() == u')') {
                    ++pos;
                    break;
                }
                return unexpected();
            }
        }
        --depth;
        --calls;
        if (argc > 255)
            return error(QStringLiteral("Too many arguments to %1").arg(bare.toString()));
        const int id = findFunction(bare);
        const auto n = static_cast<std::uint16_t>(argc);
        if (id < 0) {
            emit(Op::CallUnknown, 0, n, addStr(bare.toString().toUpper()));
            return true;
        }
        const FuncDef& def = functions()[static_cast<std::size_t>(id)];
        if (argc < def.minArgs || (def.maxArgs >= 0 && argc > def.maxArgs))
            return error(
                QStringLiteral("Wrong number of arguments to %1").arg(QLatin1String(def.name)));
        emit(Op::Call, 0, n, static_cast<std::uint32_t>(id));
        return true;
    }

    // One part of a reference: optional "$", then letters (columns) or digits (rows).
    struct Part {
        int value = 0;
        bool abs = false;
    };
    bool letters(qsizetype& p, Part& out) const {
        qsizetype q = p;
        out.abs = q < s.size() && s[q] == u'$';
        if (out.abs)
            ++q;
        const qsizetype b = q;
        while (q < s.size() && isAsciiLetter(s[q]) && q - b < 4)
            ++q;
        out.value = columnNumber(s.mid(b, q - b));
        if (out.value < 1 || out.value > kMaxCols)
            return false;
        p = q;
        return true;
    }
    bool digits(qsizetype& p, Part& out) const {
        qsizetype q = p;
        out.abs = q < s.size() && s[q] == u'$';
        if (out.abs)
            ++q;
        const qsizetype b = q;
        long long v = 0;
        while (q < s.size() && isAsciiDigit(s[q]) && q - b < 8)
            v = v * 10 + (s[q++].unicode() - u'0');
        if (q == b || v < 1 || v > kMaxRows)
            return false;
        out.value = static_cast<int>(v);
        p = q;
        return true;
    }
    bool endsWord(qsizetype p) const { return p >= s.size() || !isWordChar(s[p]); }

    // Parses a cell, area, column range or row range at pos. sheet: -1 own sheet,
    // -2 a sheet that does not exist (the reference becomes #REF!), else the sheet id.
    bool reference(int sheet) {
        qsizetype p = pos;
        Part c1, r1, c2, r2;
        RefSpec ref;
        bool ok = false;
        if (letters(p, c1) && digits(p, r1) && endsWord(p)) {
            ok = true;
            qsizetype q = p;
            if (q < s.size() && s[q] == u':') {
                ++q;
                if (letters(q, c2) && digits(q, r2) && endsWord(q)) {
                    ref.flags |= RefSpec::Area;
                    p = q;
                } else {
                    return error(QStringLiteral("Malformed range at position %1").arg(pos + 1));
                }
            } else {
                c2 = c1;
                r2 = r1;
            }
        } else if (p = pos; letters(p, c1) && p < s.size() && s[p] == u':') {
            ++p;
            ok = letters(p, c2) && endsWord(p);
            r1 = {1, true};
            r2 = {kMaxRows, true};
            ref.flags |= RefSpec::Area | RefSpec::WholeCols;
        } else if (p = pos; digits(p, r1) && p < s.size() && s[p] == u':') {
            ++p;
            ok = digits(p, r2) && endsWord(p);
            c1 = {1, true};
            c2 = {kMaxCols, true};
            ref.flags |= RefSpec::Area | RefSpec::WholeRows;
        }
        if (!ok)
            return false;
        pos = p;
        if (sheet == -2) {
            emit(Op::Err, static_cast<std::uint8_t>(ErrorCode::Ref));
            return true;
        }
        // Excel stores an area top-left to bottom-right whatever the order typed.
        if (r1.value > r2.value)
            std::swap(r1, r2);
        if (c1.value > c2.value)
            std::swap(c1, c2);
        ref.sheet = sheet;
        ref.row1 = r1.abs ? r1.value : r1.value - anchorRow;
        ref.row2 = r2.abs ? r2.value : r2.value - anchorRow;
        ref.col1 = c1.abs ? c1.value : c1.value - anchorCol;
        ref.col2 = c2.abs ? c2.value : c2.value - anchorCol;
        ref.flags |= (r1.abs ? RefSpec::Row1Abs : 0) | (c1.abs ? RefSpec::Col1Abs : 0) |
                     (r2.abs ? RefSpec::Row2Abs : 0) | (c2.abs ? RefSpec::Col2Abs : 0);
        f.refs.push_back(ref);
        emit(Op::Ref, 0, 0, static_cast<std::uint32_t>(f.refs.size() - 1));
        return true;
    }
};

} // namespace

bool parseFormula(QStringView text, int row, int col, const SheetFinder& findSheet, Form& out,
                  QString* error) {
    out = Form{};
    Parser p(text, row, col, findSheet, out);
    if (!p.run(error))
        return false;
    finishForm(out);
    return true;
}

void finishForm(Form& f) {
    QByteArray key;
    const auto put = [&key](const void* p, std::size_t n) {
        key.append(static_cast<const char*>(p), static_cast<qsizetype>(n));
    };
    f.isVolatile = false;
    for (const Instr& i : f.code) {
        put(&i.op, 1);
        put(&i.a, 1);
        put(&i.argc, 2);
        put(&i.idx, 4);
        if (i.op == Op::Call && functions()[i.idx].isVolatile)
            f.isVolatile = true;
    }
    for (double d : f.nums)
        put(&d, sizeof d);
    for (const QString& str : f.strs) {
        const auto n = static_cast<std::uint32_t>(str.size());
        put(&n, 4);
        put(str.utf16(), static_cast<std::size_t>(n) * 2);
    }
    f.hasRelRow = f.hasRelCol = false;
    f.minDr = f.maxDr = f.minDc = f.maxDc = 0;
    for (const RefSpec& r : f.refs) {
        put(&r.row1, 4);
        put(&r.col1, 4);
        put(&r.row2, 4);
        put(&r.col2, 4);
        put(&r.sheet, 4);
        put(&r.flags, 1);
        const auto note = [](int v, bool& has, int& lo, int& hi) {
            lo = has ? std::min(lo, v) : v;
            hi = has ? std::max(hi, v) : v;
            has = true;
        };
        if (!(r.flags & RefSpec::Row1Abs))
            note(r.row1, f.hasRelRow, f.minDr, f.maxDr);
        if (!(r.flags & RefSpec::Row2Abs))
            note(r.row2, f.hasRelRow, f.minDr, f.maxDr);
        if (!(r.flags & RefSpec::Col1Abs))
            note(r.col1, f.hasRelCol, f.minDc, f.maxDc);
        if (!(r.flags & RefSpec::Col2Abs))
            note(r.col2, f.hasRelCol, f.minDc, f.maxDc);
    }
    f.key = std::move(key);
}

std::optional<Form> clipForm(const Form& f, int row, int col) {
    const bool rowsOk = !f.hasRelRow || (row + f.minDr >= 1 && row + f.maxDr <= kMaxRows);
    const bool colsOk = !f.hasRelCol || (col + f.minDc >= 1 && col + f.maxDc <= kMaxCols);
    if (rowsOk && colsOk)
        return std::nullopt;
    const auto off = [](int v, bool abs, int at, int limit) {
        return !abs && (at + v < 1 || at + v > limit);
    };
    Form g;
    g.nums = f.nums;
    g.strs = f.strs;
    for (const Instr& i : f.code) {
        if (i.op != Op::Ref) {
            g.code.push_back(i);
            continue;
        }
        const RefSpec& r = f.refs[i.idx];
        if (off(r.row1, r.flags & RefSpec::Row1Abs, row, kMaxRows) ||
            off(r.row2, r.flags & RefSpec::Row2Abs, row, kMaxRows) ||
            off(r.col1, r.flags & RefSpec::Col1Abs, col, kMaxCols) ||
            off(r.col2, r.flags & RefSpec::Col2Abs, col, kMaxCols)) {
            g.code.push_back(Instr{Op::Err, static_cast<std::uint8_t>(ErrorCode::Ref), 0, 0});
            continue;
        }
        g.refs.push_back(r);
        g.code.push_back(Instr{Op::Ref, 0, 0, static_cast<std::uint32_t>(g.refs.size() - 1)});
    }
    finishForm(g);
    return g;
}

} // namespace wb::detail
