/*
 * Exercises the text-level helpers that cut a formula into pieces: outer parentheses, literals,
 * logical, sum, comparison and arithmetic splits, function calls and truth words. They take plain
 * text and need no evaluator or set-up. The splitting cases share one rule: an operator inside
 * quotes or nested parentheses belongs to its operand and does not split.
 */
#include <gtest/gtest.h>

#include "engine/formula/FormulaSyntax.h"

namespace qv::formula {
namespace {

// A pair goes only when its first parenthesis closes at the very end, so "((a) + (b))" loses one
// layer and then stops. Quoted parentheses do not count, and an unbalanced "(a" is left as it is.
TEST(FormulaSyntax, OuterParentheses) {
    struct Case {
        const char* text;
        const char* stripped;
    } cases[] = {
        {"(((x)))", "x"},      {" ( a + b ) ", "a + b"}, {"(a) + (b)", "(a) + (b)"},
        {"('(')", "'('"},      {"(a", "(a"},             {"()", ""},
        {"(')')", "')'"},      {"((a) + (b))", "(a) + (b)"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuitarParentesisExternos(c.text), c.stripped) << c.text;
}

TEST(FormulaSyntax, Literals) {
    EXPECT_TRUE(EsLiteralTextoCompleto("'It''s'"));
    EXPECT_TRUE(EsLiteralTextoCompleto("\"a\""));
    EXPECT_TRUE(EsLiteralTextoCompleto("''"));
    EXPECT_FALSE(EsLiteralTextoCompleto("'a' + 'b'"));
    EXPECT_FALSE(EsLiteralTextoCompleto("'a"));
    EXPECT_FALSE(EsLiteralTextoCompleto("'"));
    EXPECT_FALSE(EsLiteralTextoCompleto("'a\""));
    // The body comes without its outer quotes. A doubled quote becomes one, an unknown escape such
    // as \q loses its backslash, and a lone backslash at the end stays.
    struct Case {
        const char* body;
        char quote;
        const char* value;
    } cases[] = {
        {"It''s", '\'', "It's"},  {"a\\nb", '\'', "a\nb"}, {"a\\\\b", '\'', "a\\b"}, {"\\'x", '\'', "'x"},
        {"tab\\t", '"', "tab\t"}, {"\\q", '"', "q"},       {"end\\", '"', "end\\"},  {"say \"\"hi\"\"", '"', "say \"hi\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QvVelUnescapeFormulaLiteral(c.body, c.quote), c.value) << c.body;
}

TEST(FormulaSyntax, LogicalAndSumSplitsRespectQuotesAndNesting) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SepararPorOperadorLogico("a > 1 .and. b < 2 .OR. c", ".OR."), (V{"a > 1 .and. b < 2", "c"}));
    EXPECT_EQ(SepararPorOperadorLogico("'x .OR. y' .Or. (p .OR. q)", ".OR."), (V{"'x .OR. y'", "(p .OR. q)"}));
    EXPECT_EQ(SepararPorOperadorLogico("a OR b", ".OR."), (V{"a OR b"}));
    EXPECT_EQ(SepararPorSuma("'a+b' + f(1+2) + c"), (V{"'a+b'", "f(1+2)", "c"}));
    // An operand missing after + is kept as an empty part; the arithmetic splitter below drops it
    // instead.
    EXPECT_EQ(SepararPorSuma("a +"), (V{"a", ""}));
}

// The first operator outside quotes and parentheses splits, and two-character ones are taken
// whole: "a >= 1" gives >=, not >. "a < b < c" leaves "b < c" on the right. A single = is no
// comparison.
TEST(FormulaSyntax, Comparisons) {
    struct Case {
        const char* text;
        const char* left;
        const char* op;
        const char* right;
    } cases[] = {
        {"a >= 1", "a", ">=", "1"},    {"a<=b", "a", "<=", "b"},     {"x == 'a<b'", "x", "==", "'a<b'"},
        {"a <> b", "a", "<>", "b"},   {"a != b", "a", "!=", "b"},   {"f(a<b) > c", "f(a<b)", ">", "c"},
        {"a < b < c", "a", "<", "b < c"},
    };
    for (const auto& c : cases) {
        auto r = SepararComparacion(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r->left, c.left);
        EXPECT_EQ(r->op, c.op);
        EXPECT_EQ(r->right, c.right);
    }
    EXPECT_FALSE(SepararComparacion("a = 1"));
    EXPECT_FALSE(SepararComparacion("'a > b'"));
}

TEST(FormulaSyntax, ArithmeticSplitting) {
    // Prints each operand in brackets after its operator, with _ where there is none.
    auto show = [](const std::vector<OperandoAritmetico>& v) {
        std::string s;
        for (const auto& p : v) s += std::string(p.operador ? std::string(1, p.operador) : "_") + "[" + p.operando + "]";
        return s;
    };
    EXPECT_EQ(show(SepararPorOperadoresAritmeticos("-5 - 3", "-", true)), "_[-5]-[3]");
    EXPECT_EQ(show(SepararPorOperadoresAritmeticos("5 - -3", "-", true)), "_[5]-[-3]");
    // A minus after another minus is a sign, but after * it splits, leaving "5 *" as an operand.
    EXPECT_EQ(show(SepararPorOperadoresAritmeticos("5 * -3", "-", true)), "_[5 *]-[3]");
    // An empty list means that nothing was split; it does not hold the whole text as one operand.
    EXPECT_EQ(show(SepararPorOperadoresAritmeticos("-A", "-", true)), "");
    EXPECT_EQ(show(SepararPorOperadoresAritmeticos("5 -", "-", true)), "_[5]");
    EXPECT_EQ(show(SepararPorOperadoresAritmeticos("a*b/c", "*/", false)), "_[a]*[b]/[c]");
    EXPECT_EQ(show(SepararPorOperadoresAritmeticos("f(a*b)", "*/", false)), "");
}

// nombre is the name after aliases are resolved, clave the written name in upper case: Mid gives
// SUBSTR and MID. The $ counts, so date$ becomes DTOC but Date stays DATE. A semicolon also
// separates arguments, and "f(a,)" has an empty second one.
TEST(FormulaSyntax, FunctionCalls) {
    struct Case {
        const char* text;
        const char* name;
        const char* key;
        std::vector<std::string> args;
    } cases[] = {
        {"Mid('abc', 2, 1)", "SUBSTR", "MID", {"'abc'", "2", "1"}},
        {"Upper$('a')", "UPPER", "UPPER$", {"'a'"}},
        {"date$()", "DTOC", "DATE$", {}},
        {"Date()", "DATE", "DATE", {}},
        {"fstr(x; '999')", "TRANSFORM", "FSTR", {"x", "'999'"}},
        {"atrim(s)", "ALLTRIM", "ATRIM", {"s"}},
        {"f(a,)", "F", "F", {"a", ""}},
        {"f(g(1, 2), 'x,y')", "F", "F", {"g(1, 2)", "'x,y'"}},
    };
    for (const auto& c : cases) {
        auto call = EsLlamadaFuncion(c.text);
        ASSERT_TRUE(call) << c.text;
        EXPECT_EQ(call->nombre, c.name);
        EXPECT_EQ(call->clave, c.key);
        EXPECT_EQ(SepararArgumentos(call->argumentos), c.args) << c.text;
    }
    for (const char* notCall : {"(a)", "a b(1)", "f(1) + 1x", "'f'(1)", "f(1"}) EXPECT_FALSE(EsLlamadaFuncion(notCall)) << notCall;
    EXPECT_TRUE(IsIdentifier(" LINEAS.IMPORTE$_2 "));
    EXPECT_FALSE(IsIdentifier("a-b"));
    EXPECT_FALSE(IsIdentifier("  "));
}

// Case is ignored, accented Í included, and so are outer spaces. Text outside both lists gives no
// value, which differs from false; blank text is false.
TEST(FormulaSyntax, TruthWords) {
    for (const char* t : {"TRUE", ".t.", "t", "Yes", "si", "SÍ", "sí", " 1 "}) EXPECT_EQ(ValorBooleanoCondicion(t), true) << t;
    for (const char* f : {"false", ".F.", "f", "No", "0", "", "   "}) EXPECT_EQ(ValorBooleanoCondicion(f), false) << f;
    for (const char* n : {"2", "verdadero", "si.", "y"}) EXPECT_FALSE(ValorBooleanoCondicion(n).has_value()) << n;
}

}  // namespace
}  // namespace qv::formula
