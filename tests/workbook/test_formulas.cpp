// Formula results per function family, against what Excel computes.

#include "platform/workbook/workbook.h"

#include <cmath>
#include <gtest/gtest.h>
#include <variant>

using namespace wb;

namespace {

struct Err {
    ErrorCode code;
};
struct Txt {
    const char16_t* text;
};
using Expected = std::variant<double, bool, Txt, Err>;

struct Case {
    const char* formula;
    Expected expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.formula;
}

// A small data sheet the cases read:
//   A1..A7: 1, 2, 3, "text", (empty), TRUE, "5"      B1..B3: 10, 20, 30
//   C1: "Hello World"  D1: =1/0  E1..E4: "apple", "Banana", "cherry", "apple pie"
//   F1..F5: 1, 2, 3, 4, 5 (x)  G1..G5: 2, 4, 5, 4, 5 (y)
class FormulaTable : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        Sheet& s = book.sheet(1);
        s.setNumber(1, 1, 1);
        s.setNumber(2, 1, 2);
        s.setNumber(3, 1, 3);
        s.setText(4, 1, QStringLiteral("text"));
        s.setValue(6, 1, Value::boolean(true));
        s.setText(7, 1, QStringLiteral("5"));
        s.setNumber(1, 2, 10);
        s.setNumber(2, 2, 20);
        s.setNumber(3, 2, 30);
        s.setText(1, 3, QStringLiteral("Hello World"));
        ASSERT_TRUE(s.setFormula(1, 4, QStringLiteral("=1/0")));
        const char16_t* fruit[] = {u"apple", u"Banana", u"cherry", u"apple pie"};
        for (int i = 0; i < 4; ++i)
            s.setText(i + 1, 5, QString::fromUtf16(fruit[i]));
        const double y[] = {2, 4, 5, 4, 5};
        for (int i = 0; i < 5; ++i) {
            s.setNumber(i + 1, 6, i + 1);
            s.setNumber(i + 1, 7, y[i]);
        }
        book.setNowProvider([] { return 45000.75; }); // 15 Mar 2023 18:00
    }
    Workbook book;
};

TEST_P(FormulaTable, Evaluates) {
    const Case& c = GetParam();
    Sheet& s = book.sheet(1);
    QString error;
    ASSERT_TRUE(s.setFormula(20, 26, QString::fromLatin1(c.formula), &error))
        << error.toStdString();
    const Value v = s.value(20, 26);
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, double>) {
                ASSERT_TRUE(v.isNumber()) << "got " << v.toText().toStdString();
                EXPECT_NEAR(v.numberValue(), e, std::fabs(e) * 1e-12 + 1e-12);
            } else if constexpr (std::is_same_v<T, bool>) {
                ASSERT_TRUE(v.isBoolean()) << "got " << v.toText().toStdString();
                EXPECT_EQ(v.booleanValue(), e);
            } else if constexpr (std::is_same_v<T, Txt>) {
                ASSERT_TRUE(v.isText()) << "got " << v.toText().toStdString();
                EXPECT_EQ(v.textValue(), QString::fromUtf16(e.text));
            } else {
                ASSERT_TRUE(v.isError()) << "got " << v.toText().toStdString();
                EXPECT_EQ(errorText(v.errorValue()), errorText(e.code));
            }
        },
        c.expected);
}

const Err kDiv0{ErrorCode::Div0}, kValue{ErrorCode::Value}, kRef{ErrorCode::Ref},
    kName{ErrorCode::Name}, kNum{ErrorCode::Num}, kNA{ErrorCode::NA};

INSTANTIATE_TEST_SUITE_P(
    Operators, FormulaTable,
    ::testing::Values(
        Case{"=1+2*3", 7.0}, Case{"=(1+2)*3", 9.0}, Case{"=-2^2", 4.0}, Case{"=2^3^2", 64.0},
        Case{"=2^-1", 0.5}, Case{"=-2%", -0.02}, Case{"=50%*4", 2.0}, Case{"=1--1", 2.0},
        Case{"=10/4", 2.5}, Case{"=1/0", kDiv0}, Case{"=0^0", kNum}, Case{"=(-8)^(1/3)", kNum},
        Case{"=\"3\"+1", 4.0}, Case{"=\"a\"+1", kValue}, Case{"=TRUE+1", 2.0}, Case{"=A5+1", 1.0},
        Case{"=A4+1", kValue}, Case{"=A7*2", 10.0}, Case{"=1&2", Txt{u"12"}},
        Case{"=\"x\"&1/4", Txt{u"x0.25"}}, Case{"=\"a\"&TRUE", Txt{u"aTRUE"}},
        Case{"=\"\"&0.00001", Txt{u"0.00001"}}, Case{"=\"\"&1E+15", Txt{u"1E+15"}},
        Case{"=\"\"&123456789012345", Txt{u"123456789012345"}},
        Case{"=\"\"&(1/3)", Txt{u"0.333333333333333"}}, Case{"=\"\"&-1.5E-11", Txt{u"-1.5E-11"}},
        Case{"=\"a\"&A5&\"b\"", Txt{u"ab"}}, Case{"=1=1", true}, Case{"=\"A\"=\"a\"", true},
        Case{"=\"b\">\"A\"", true}, Case{"=1<\"a\"", true}, Case{"=\"z\"<TRUE", true},
        Case{"=A5=0", true}, Case{"=A5=\"\"", true}, Case{"=2<>2", false}, Case{"=3>=3", true},
        Case{"=1&2=12", false}, Case{"=\"12\"=1&2", true},
        // Errors propagate from the left.
        Case{"=#N/A+1/0", kNA}, Case{"=1/0+#N/A", kDiv0}, Case{"=\"a\"+#N/A", kValue},
        Case{"=D1*2", kDiv0}, Case{"=#REF!", kRef}, Case{"=nosuchname", kName},
        Case{"=NOSUCHFUNC(1)", kName}, Case{"=_xlfn.IFNA(NA(),7)", 7.0}, Case{"=A1:A3", kValue},
        Case{"=F1:F5", kValue}, Case{"=A1:B2", kValue}));

INSTANTIATE_TEST_SUITE_P(
    Math, FormulaTable,
    ::testing::Values(
        Case{"=ABS(-2.5)", 2.5}, Case{"=SIGN(-3)", -1.0}, Case{"=SIGN(0)", 0.0},
        Case{"=INT(-2.5)", -3.0}, Case{"=TRUNC(-2.56,1)", -2.5}, Case{"=TRUNC(2.9)", 2.0},
        Case{"=ROUND(2.675,2)", 2.68}, Case{"=ROUND(-1.5,0)", -2.0}, Case{"=ROUND(0.5,0)", 1.0},
        Case{"=ROUND(1234.5,-2)", 1200.0}, Case{"=ROUND(1.005,2)", 1.01},
        Case{"=ROUNDUP(3.141,2)", 3.15}, Case{"=ROUNDUP(-3.141,2)", -3.15},
        Case{"=ROUNDDOWN(-3.149,2)", -3.14}, Case{"=MROUND(10,3)", 9.0},
        Case{"=MROUND(-10,-3)", -9.0}, Case{"=MROUND(5,-2)", kNum}, Case{"=MOD(-1,3)", 2.0},
        Case{"=MOD(1,-3)", -2.0}, Case{"=MOD(5.5,2)", 1.5}, Case{"=MOD(1,0)", kDiv0},
        Case{"=QUOTIENT(-7,2)", -3.0}, Case{"=POWER(2,10)", 1024.0}, Case{"=SQRT(16)", 4.0},
        Case{"=SQRT(-1)", kNum}, Case{"=EXP(0)", 1.0}, Case{"=LN(1)", 0.0}, Case{"=LN(0)", kNum},
        Case{"=LOG(8,2)", 3.0}, Case{"=LOG(100)", 2.0}, Case{"=LOG(1,1)", kDiv0},
        Case{"=LOG10(1000)", 3.0}, Case{"=PI()", 3.14159265358979}, Case{"=FACT(5)", 120.0},
        Case{"=FACT(-1)", kNum}, Case{"=EVEN(1.5)", 2.0}, Case{"=EVEN(-1)", -2.0},
        Case{"=ODD(0)", 1.0}, Case{"=ODD(-2)", -3.0}, Case{"=CEILING(2.5,1)", 3.0},
        Case{"=CEILING(-2.5,-2)", -4.0}, Case{"=CEILING(-2.5,2)", -2.0},
        Case{"=CEILING(2.5,-2)", kNum}, Case{"=FLOOR(2.5,1)", 2.0}, Case{"=FLOOR(-2.5,-2)", -2.0},
        Case{"=FLOOR(2.5,0)", kDiv0}, Case{"=CEILING(0.3,0.1)", 0.3}, Case{"=SUM(A1:A7)", 6.0},
        Case{"=SUM(1,\"2\",TRUE)", 4.0}, Case{"=SUM(A1:A3,D1)", kDiv0}, Case{"=SUM(\"x\")", kValue},
        Case{"=SUM(A:A)", 6.0}, Case{"=SUM(1:1)", kDiv0}, Case{"=SUMSQ(A1:A3)", 14.0},
        Case{"=PRODUCT(A1:A3,2)", 12.0}, Case{"=PRODUCT(A4)", 0.0},
        Case{"=SUMPRODUCT(A1:A3,B1:B3)", 140.0}, Case{"=SUMPRODUCT(A1:A2,B1:B3)", kValue},
        Case{"=SUMPRODUCT(A1:A4,B1:B4)", 140.0}, Case{"=SIN(PI()/2)", 1.0}, Case{"=COS(0)", 1.0},
        Case{"=TAN(0)", 0.0}, Case{"=ASIN(2)", kNum}, Case{"=ACOS(1)", 0.0},
        Case{"=ATAN(1)*4", 3.14159265358979}, Case{"=ATAN2(1,1)", 0.785398163397448},
        Case{"=ATAN2(-1,0)", 3.14159265358979}, Case{"=ATAN2(0,0)", kDiv0}, Case{"=SINH(0)", 0.0},
        Case{"=COSH(0)", 1.0}, Case{"=TANH(0)", 0.0}, Case{"=DEGREES(PI())", 180.0},
        Case{"=RADIANS(180)", 3.14159265358979}));

INSTANTIATE_TEST_SUITE_P(
    Statistics, FormulaTable,
    ::testing::Values(
        Case{"=AVERAGE(A1:A7)", 2.0}, Case{"=AVERAGE(A4:A5)", kDiv0}, Case{"=AVERAGE(1,TRUE)", 1.0},
        Case{"=MEDIAN(1,3,2,4)", 2.5}, Case{"=MIN(A1:A7)", 1.0}, Case{"=MAX(B1:B3,5)", 30.0},
        Case{"=MAX(A4:A5)", 0.0}, Case{"=MIN(A1:A3,D1)", kDiv0}, Case{"=COUNT(A1:A7)", 3.0},
        Case{"=COUNT(1,\"2\",\"x\",TRUE)", 3.0}, Case{"=COUNT(D1)", 0.0},
        Case{"=COUNTA(A1:A7)", 6.0}, Case{"=COUNTBLANK(A1:A7)", 1.0},
        Case{"=COUNTBLANK(H1:H10)", 10.0}, Case{"=STDEV(F1:F5)", 1.58113883008419},
        Case{"=STDEVP(F1:F5)", 1.4142135623731}, Case{"=VAR(F1:F5)", 2.5},
        Case{"=VARP(F1:F5)", 2.0}, Case{"=STDEV(1)", kDiv0}, Case{"=SLOPE(G1:G5,F1:F5)", 0.6},
        Case{"=INTERCEPT(G1:G5,F1:F5)", 2.2}, Case{"=RSQ(G1:G5,F1:F5)", 0.6},
        Case{"=CORREL(G1:G5,F1:F5)", 0.774596669241483}, Case{"=FORECAST(6,G1:G5,F1:F5)", 5.8},
        Case{"=SLOPE(G1:G5,F1:F4)", kNA}, Case{"=LARGE(B1:B3,1)", 30.0},
        Case{"=SMALL(B1:B3,2)", 20.0}, Case{"=LARGE(B1:B3,4)", kNum},
        Case{"=SUMIF(A1:A3,\">1\",B1:B3)", 50.0}, Case{"=SUMIF(A1:A3,2)", 2.0},
        Case{"=COUNTIF(A1:A7,\">=2\")", 2.0}, Case{"=COUNTIF(E1:E4,\"apple*\")", 2.0},
        Case{"=COUNTIF(E1:E4,\"?anana\")", 1.0}, Case{"=COUNTIF(E1:E4,\"<>apple\")", 3.0},
        Case{"=COUNTIF(A1:A7,\"=\")", 1.0}, Case{"=COUNTIF(A1:A7,\"<>\")", 6.0},
        Case{"=COUNTIF(A1:A7,TRUE)", 1.0}, Case{"=COUNTIF(E1:E4,\"APPLE\")", 1.0},
        Case{"=COUNTIF(H1:H4,\"\")", 4.0}, Case{"=AVERAGEIF(A1:A3,\"<3\",B1:B3)", 15.0},
        Case{"=AVERAGEIF(A1:A3,\">5\")", kDiv0}));

INSTANTIATE_TEST_SUITE_P(
    Logic, FormulaTable,
    ::testing::Values(Case{"=IF(A1=1,\"one\",\"other\")", Txt{u"one"}}, Case{"=IF(FALSE,1)", false},
                      Case{"=IF(TRUE,,2)", 0.0}, Case{"=IF(\"x\",1,2)", kValue},
                      Case{"=SUM(IF(1,B1:B3))", 60.0}, Case{"=IF(D1,1,2)", kDiv0},
                      Case{"=IF(TRUE,1,1/0)", 1.0}, Case{"=IFERROR(1/0,\"none\")", Txt{u"none"}},
                      Case{"=IFERROR(5,0)", 5.0}, Case{"=IFNA(NA(),1)", 1.0},
                      Case{"=IFNA(1/0,1)", kDiv0}, Case{"=AND(TRUE,1)", true},
                      Case{"=AND(A1:A6)", true}, Case{"=AND(\"x\")", kValue},
                      Case{"=AND(A4)", kValue}, Case{"=OR(FALSE,0)", false},
                      Case{"=OR(D1,TRUE)", kDiv0}, Case{"=XOR(TRUE,TRUE,TRUE)", true},
                      Case{"=NOT(0)", true}, Case{"=TRUE()", true}, Case{"=FALSE()", false},
                      Case{"=CHOOSE(2,\"a\",\"b\")", Txt{u"b"}}, Case{"=CHOOSE(3,1,2)", kValue},
                      Case{"=SUM(CHOOSE(1,A1:A3,B1:B3))", 6.0}, Case{"=ISNUMBER(A1)", true},
                      Case{"=ISNUMBER(A7)", false}, Case{"=ISTEXT(A4)", true},
                      Case{"=ISBLANK(A5)", true}, Case{"=ISBLANK(\"\")", false},
                      Case{"=ISERROR(D1)", true}, Case{"=ISERROR(A1)", false},
                      Case{"=ISNA(NA())", true}, Case{"=ISNA(D1)", false}, Case{"=NA()", kNA}));

INSTANTIATE_TEST_SUITE_P(
    Text, FormulaTable,
    ::testing::Values(Case{"=CONCATENATE(\"a\",1,TRUE)", Txt{u"a1TRUE"}},
                      Case{"=LEFT(C1,5)", Txt{u"Hello"}}, Case{"=LEFT(C1)", Txt{u"H"}},
                      Case{"=RIGHT(C1,5)", Txt{u"World"}}, Case{"=LEFT(C1,-1)", kValue},
                      Case{"=MID(C1,7,3)", Txt{u"Wor"}}, Case{"=MID(C1,20,3)", Txt{u""}},
                      Case{"=MID(C1,0,3)", kValue}, Case{"=LEN(C1)", 11.0},
                      Case{"=LEN(123.5)", 5.0}, Case{"=UPPER(\"ab\")", Txt{u"AB"}},
                      Case{"=LOWER(\"AB\")", Txt{u"ab"}},
                      Case{"=PROPER(\"hello wORLD-x\")", Txt{u"Hello World-X"}},
                      Case{"=TRIM(\"  a   b  \")", Txt{u"a b"}},
                      Case{"=TEXT(1234.567,\"#,##0.00\")", Txt{u"1,234.57"}},
                      Case{"=TEXT(0.25,\"0%\")", Txt{u"25%"}}, Case{"=VALUE(\"1,000\")", 1000.0},
                      Case{"=VALUE(\"12:00\")", 0.5}, Case{"=VALUE(\"abc\")", kValue},
                      Case{"=VALUE(\"50%\")", 0.5}, Case{"=FIXED(1234.567,1)", Txt{u"1,234.6"}},
                      Case{"=FIXED(1234.567,-2,TRUE)", Txt{u"1200"}},
                      Case{"=FIXED(-0.5,0)", Txt{u"-1"}}, Case{"=REPT(\"ab\",3)", Txt{u"ababab"}},
                      Case{"=REPT(\"a\",-1)", kValue}, Case{"=FIND(\"o\",C1)", 5.0},
                      Case{"=FIND(\"o\",C1,6)", 8.0}, Case{"=FIND(\"h\",C1)", kValue},
                      Case{"=SEARCH(\"h\",C1)", 1.0}, Case{"=SEARCH(\"w?r\",C1)", 7.0},
                      Case{"=SEARCH(\"z\",C1)", kValue},
                      Case{"=SUBSTITUTE(\"a-b-c\",\"-\",\"+\")", Txt{u"a+b+c"}},
                      Case{"=SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)", Txt{u"a-b+c"}},
                      Case{"=SUBSTITUTE(\"aaa\",\"aa\",\"b\",2)", Txt{u"aaa"}},
                      Case{"=EXACT(\"a\",\"A\")", false}, Case{"=EXACT(1,\"1\")", true}));

INSTANTIATE_TEST_SUITE_P(
    Lookup, FormulaTable,
    ::testing::Values(Case{"=VLOOKUP(2,A1:B3,2,FALSE)", 20.0}, Case{"=VLOOKUP(2.5,A1:B3,2)", 20.0},
                      Case{"=VLOOKUP(0,A1:B3,2)", kNA}, Case{"=VLOOKUP(9,A1:B3,2,FALSE)", kNA},
                      Case{"=VLOOKUP(2,A1:B3,3,FALSE)", kRef},
                      Case{"=VLOOKUP(2,A1:B3,0,FALSE)", kValue},
                      Case{"=VLOOKUP(\"BAN*\",E1:F4,2,FALSE)", 2.0},
                      Case{"=HLOOKUP(20,B2:B3,2,FALSE)", 30.0}, Case{"=MATCH(3,A1:A3,0)", 3.0},
                      Case{"=MATCH(2.5,A1:A3)", 2.0}, Case{"=MATCH(\"cherry\",E1:E4,0)", 3.0},
                      Case{"=MATCH(25,B1:B3,-1)", kNA}, Case{"=MATCH(5,A1:B3,0)", kNA},
                      Case{"=INDEX(B1:B3,2)", 20.0}, Case{"=INDEX(A1:B3,3,2)", 30.0},
                      Case{"=INDEX(A1:B3,4,1)", kRef}, Case{"=SUM(INDEX(A1:B3,0,2))", 60.0},
                      Case{"=INDEX(F1:G1,2)", 2.0}, Case{"=ROW()", 20.0}, Case{"=COLUMN()", 26.0},
                      Case{"=ROW(B7)", 7.0}, Case{"=COLUMN(C1:D4)", 3.0}, Case{"=ROWS(A1:B3)", 3.0},
                      Case{"=COLUMNS(A1:B3)", 2.0}, Case{"=ROWS(A:A)", 1048576.0}));

INSTANTIATE_TEST_SUITE_P(
    Dates, FormulaTable,
    ::testing::Values(Case{"=DATE(2023,3,15)", 45000.0}, Case{"=DATE(1900,2,29)", 60.0},
                      Case{"=DATE(1900,3,1)", 61.0}, Case{"=DATE(2023,13,1)", 45292.0},
                      Case{"=DATE(2023,1,0)", 44926.0}, Case{"=DATE(23,1,1)", 8402.0},
                      Case{"=DATE(-1,1,1)", kNum}, Case{"=TIME(12,30,0)", 0.520833333333333},
                      Case{"=TIME(25,0,0)", 1.0 / 24}, Case{"=YEAR(45000)", 2023.0},
                      Case{"=MONTH(45000)", 3.0}, Case{"=DAY(45000)", 15.0}, Case{"=DAY(60)", 29.0},
                      Case{"=YEAR(-1)", kNum}, Case{"=WEEKDAY(45000)", 4.0},
                      Case{"=WEEKDAY(45000,2)", 3.0}, Case{"=WEEKDAY(45000,3)", 2.0},
                      Case{"=WEEKDAY(1)", 1.0}, Case{"=HOUR(0.75)", 18.0},
                      Case{"=MINUTE(TIME(12,30,0))", 30.0}, Case{"=SECOND(TIME(1,2,3))", 3.0},
                      Case{"=NOW()", 45000.75}, Case{"=TODAY()", 45000.0},
                      Case{"=YEAR(\"2023-03-15\")", 2023.0}));

// Texts that must not parse; the cell keeps its old content.
TEST(FormulaSyntax, RejectsMalformedFormulas) {
    Workbook book;
    Sheet& s = book.sheet(1);
    s.setNumber(1, 1, 42);
    for (const char* bad : {"=", "=1+", "=(1", "=SUM(1", "=\"abc", "=1 2", "=A1:", "=SUM(1,)+)",
                            "=IF()", "=ROUND(1)", "=Sheet9!", "=1.2.3", "=#FOO!", "=A1::B2", "=$",
                            "=1e", "='unterminated!A1", "=_xlfn.(1)"}) {
        QString error;
        EXPECT_FALSE(s.setFormula(1, 1, QString::fromLatin1(bad), &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
        EXPECT_EQ(s.number(1, 1), 42.0) << bad;
    }
}

TEST(FormulaSyntax, WritesFormulasBackInExcelForm) {
    Workbook book;
    book.insertSheet(2, QStringLiteral("My sheet"));
    Sheet& s = book.sheet(1);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"=a1+$B$2*sum(c:c)", "=A1+$B$2*SUM(C:C)"},
        {"='My sheet'!A1+'my SHEET'!B2:C3", "='My sheet'!A1+'My sheet'!B2:C3"},
        {"=-2^2%", "=-2^2%"},
        {"=(1+2)*\"a\"\"b\"", "=(1+2)*\"a\"\"b\""},
        {"=_xlfn.IFNA(NA(),1)", "=IFNA(NA(),1)"},
        {"=IF(A1,,1)", "=IF(A1,,1)"},
        {"=1E+20+0.5", "=1E+20+0.5"},
        {"=$3:$4", "=$3:$4"},
        {"=B2:A1", "=A1:B2"},
        {"=unknown(1)+name", "=UNKNOWN(1)+name"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(s.setFormula(5, 5, QString::fromLatin1(c.in))) << c.in;
        EXPECT_EQ(s.formula(5, 5).toStdString(), c.out) << c.in;
    }
}

TEST(FormulaSyntax, FilesGetThePrefixOfNewerFunctions) {
    Workbook book;
    Sheet& s = book.sheet(1);
    ASSERT_TRUE(s.setFormula(1, 1, QStringLiteral("=IFNA(XOR(TRUE),SUM(1))")));
    EXPECT_EQ(s.fileFormula(1, 1), QStringLiteral("=_xlfn.IFNA(_xlfn.XOR(TRUE),SUM(1))"));
    EXPECT_EQ(s.formula(1, 1), QStringLiteral("=IFNA(XOR(TRUE),SUM(1))"));
}

TEST(FormulaSyntax, HostileNestingIsRefusedNotCrashed) {
    Workbook book;
    Sheet& s = book.sheet(1);
    const QString deep = u'=' + QString(5000, u'(') + u'1' + QString(5000, u')');
    EXPECT_FALSE(s.setFormula(1, 1, deep));
    const QString minus = u'=' + QString(5000, u'-') + u'1';
    EXPECT_FALSE(s.setFormula(1, 1, minus));
    ASSERT_TRUE(s.setFormula(1, 1, u'=' + QString(50, u'-') + u'1'));
    EXPECT_EQ(s.number(1, 1), 1.0);
}

// Excel's limits: 64 nested functions, 8192 characters, 255 arguments; one more is refused.
TEST(FormulaSyntax, AcceptsExcelsLimitsAndNoMore) {
    Workbook book;
    Sheet& s = book.sheet(1);
    s.setValue(1, 1, Value::boolean(true));
    const auto nestedIfs = [](int n) {
        QString f = QStringLiteral("=");
        for (int i = 0; i < n; ++i)
            f += QStringLiteral("IF(A1,");
        f += u'7';
        for (int i = 0; i < n; ++i)
            f += QStringLiteral(",0)");
        return f;
    };
    QString error;
    ASSERT_TRUE(s.setFormula(2, 1, nestedIfs(64), &error)) << error.toStdString();
    EXPECT_EQ(s.number(2, 1), 7.0);
    EXPECT_EQ(s.formula(2, 1), nestedIfs(64));
    EXPECT_FALSE(s.setFormula(3, 1, nestedIfs(65), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("64"))) << error.toStdString();

    const QString longest = QStringLiteral("=1") + QString(8189, u' ') + QStringLiteral("+1");
    ASSERT_TRUE(s.setFormula(2, 2, longest, &error)) << error.toStdString();
    EXPECT_EQ(s.number(2, 2), 2.0);
    EXPECT_FALSE(s.setFormula(3, 2, longest + u' ', &error));

    const auto sumOf = [](int n) -> QString {
        QStringList ones(n, QStringLiteral("1"));
        return QStringLiteral("=SUM(") + ones.join(u',') + u')';
    };
    ASSERT_TRUE(s.setFormula(2, 3, sumOf(255), &error)) << error.toStdString();
    EXPECT_EQ(s.number(2, 3), 255.0);
    EXPECT_FALSE(s.setFormula(3, 3, sumOf(256), &error));
}

} // namespace
