/*
 * Drives the evaluator with formulas as users write them and pins both the value and the last
 * error. A compilable formula runs through a shared plan and the rest through steps on the text;
 * lPlanesActivos switches plans off so that the two routes can be compared. Failures come back as
 * a bracketed message in place of a value. Resolved variables are cached in the evaluator, so a
 * test that changes data between calls must change the state or clear the cache to see new
 * answers.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Json.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "tests/formula/EvaluadorFixture.h"

namespace qv {
namespace {

using Evaluador = testing_formula::EvaluadorFixture;

// VAR entries hold formulas, so @total evaluates "LINEAS.IMPORTE * 2" to 25 and wins over
// SUM.total, which is 99; @neto has no VAR entry and takes SUM.neto. Value::Num(12.5, 2) carries
// two decimals and so shows as 12.50.
const Hash& SampleVars() {
    static const Hash vars{{"LINEAS.IMPORTE", Value::Num(12.5, 2)},
                           {"LINEAS.VISIBLE", 1},
                           {"DATOS.CLIENTE", "Ana"},
                           {"TEXTO5", "5"},
                           {"VAR.total", "LINEAS.IMPORTE * 2"},
                           {"SUM.total", 99},
                           {"SUM.neto", 7},
                           {"VACIO", ""},
                           {"CERO", 0},
                           {"FECHA1", "01/03/2024"},
                           {"FECHA2", "15/03/2024"},
                           {"x", 2},
                           {"b", 1},
                           {"c", false}};
    return vars;
}

struct EvalCase {
    const char* formula;
    const char* shown;
    const char* error;
};

// A quotient is brought to two decimals before the next step: 1/3 gives 0.33, so 1/3*3 gives 0.99.
// Text in + joins, so TEXTO5 + 1 is 51, while TEXTO5 - 1 is 4. Ordering treats 'ABC' as level with
// 'AB' (both >= and <= hold), though == tells them apart. An IIf branch that is not taken reports
// no error, as missing1 shows.
TEST_F(Evaluador, RulesAsUsersWriteThem) {
    const EvalCase cases[] = {
        {"", "string:", ""},
        {"   ", "string:", ""},
        {"(((x)))", "number:2", ""},
        {"'It''s'", "string:It's", ""},
        {"'a\\nb'", "string:a\nb", ""},
        {"'a\\\\b'", "string:a\\b", ""},
        {"'\\''", "string:'", ""},
        {"2.50", "number:2.50", ""},
        {"1,000", "number:1", ""},
        {"+5", "number:5", ""},
        {"-A", "string:[Expresion no valida: -A]", "[Expresion no valida: -A]"},
        {"0 - x", "number:-2", ""},
        {"10/4", "number:2.50", ""},
        {"10/0", "number:0", ""},
        {"1/3*3", "number:0.99", ""},
        {"2 * 3", "number:6", ""},
        // "5 *" is itself invalid; the chain then fails at the operand after it.
        {"5 * -3", "string:[Expresion no valida: 3]", "[Expresion no valida: 3]"},
        {"-5 - 3", "number:-8", ""},
        {"5 - -3", "number:8", ""},
        {"10 - 2 + 3", "number:11", ""},
        {"'a' + 1", "string:a1", ""},
        {"1 + 2", "number:3", ""},
        {"LINEAS.IMPORTE + 1", "number:13.50", ""},
        {"TEXTO5 + 1", "string:51", ""},
        {"TEXTO5 - 1", "number:4", ""},
        {"'Total: ' + 5", "string:Total: 5", ""},
        {"'es ' + .T.", "string:es true", ""},
        {"5 == '5'", "logical:true", ""},
        {"'abc' == 'ABC'", "logical:false", ""},
        {"1 == 'a'", "logical:false", ""},
        {"1 != 'a'", "logical:true", ""},
        {"'ABC' > 'AB'", "logical:false", ""},
        {"'ABC' >= 'AB'", "logical:true", ""},
        {"'ABC' <= 'AB'", "logical:true", ""},
        {"'ABC' == 'AB'", "logical:false", ""},
        {"'ñu' > 'nz'", "logical:true", ""},
        {"'árbol' < 'b'", "logical:true", ""},
        {"a = 1", "string:[Expresion no valida: a = 1]", "[Expresion no valida: a = 1]"},
        {"x > 1 .AND. b < 2 .OR. c", "logical:true", ""},
        {"NOT x > 1", "logical:false", ""},
        {"!x == 2", "logical:false", ""},
        {".not. c", "logical:true", ""},
        {"NOT c .AND. b == 1", "logical:true", ""},
        {"x AND b", "string:[Expresion no valida: x AND b]", "[Expresion no valida: x AND b]"},
        {"IIf(x > 1, 'big', 'small')", "string:big", ""},
        {"IIf(x > 5, missing1, 'small')", "string:small", ""},
        {"iif(x, 1)", "string:[Formula IIf no valida: iif(x, 1)]", "[Formula IIf no valida: iif(x, 1)]"},
        {"Cond(c, 1, 2)", "number:2", ""},
        {"Mid('abc', 2, 1)", "string:b", ""},
        {"Upper$('a')", "string:A", ""},
        {"NoSuchFunction(1)", "string:[Funcion no implementada: NOSUCHFUNCTION]", "[Funcion no implementada: NOSUCHFUNCTION]"},
        {"@total", "number:25", ""},
        {"@neto", "number:7", ""},
        {"@nada", "string:[Expresion no valida: @nada]", "[Expresion no valida: @nada]"},
        {"lineas.importe", "number:12.50", ""},
        {" Datos.Cliente ", "string:Ana", ""},
        {"QV.COLOR.RED", "string:#ff0000", ""},
        {"qv.color.red", "string:#ff0000", ""},
        {"QV.COLOR.PINK", "string:[Constante QV.Color no soportada: QV.COLOR.PINK]",
         "[Constante QV.Color no soportada: QV.COLOR.PINK]"},
        {"CRLF", "string:\r\n", ""},
        {"NULL", "nil:", ""},
        {"missing", "string:[Variable no encontrada: missing]", "[Variable no encontrada: missing]"},
        {"a b", "string:[Expresion no valida: a b]", "[Expresion no valida: a b]"},
        {"FECHA2 - FECHA1", "number:14", ""},
        {"FECHA2 - 1", "string:[Expresion no valida: 1]", "[Expresion no valida: 1]"},
        {"'x' * 2", "string:[Expresion no valida: 2]", "[Expresion no valida: 2]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Show(c.formula, SampleVars()), c.shown) << c.formula;
        // One evaluator runs the whole table, so each evaluation must clear the error of the one
        // before: "0 - x" expects none right after "-A" failed.
        EXPECT_EQ(ev.GetLastError(), c.error) << c.formula;
    }
}

// An error value on its own gives "condicion no valida", whereas inside .AND. or .OR. it counts as
// true: "missing .AND. x == 3" fails only through its second part. Text that is no truth word,
// such as Ana, is true; empty text and 0 are false.
TEST_F(Evaluador, Conditions) {
    struct Case {
        const char* condition;
        bool visible;
        const char* motive;
    } cases[] = {
        {"", true, ""},
        {"0", false, "condicion falsa"},
        {"NO", false, "condicion falsa"},
        {"si", true, ""},
        {"missing == 1", false, "condicion falsa"},  // the comparison itself is a valid false
        {"missing", false, "condicion no valida"},
        {"VACIO", false, "condicion falsa"},
        {"CERO", false, "condicion falsa"},
        {"DATOS.CLIENTE", true, ""},
        {"x == 2", true, ""},
        {"x > 2", false, "condicion falsa"},
        // Compiled conditions test an error value as true.
        {"missing .OR. x == 2", true, ""},
        {"missing .AND. x == 2", true, ""},
        {"missing .AND. x == 3", false, "condicion falsa"},
        {"TEXTO5", true, ""},
    };
    for (const auto& c : cases) {
        const Hash r = ev.EvaluarCondicion(Value(c.condition), Value(SampleVars()));
        EXPECT_EQ(r.Get("lVisible").AsBool(), c.visible) << c.condition;
        EXPECT_EQ(r.Get("cMotivo").AsStringView(), c.motive) << c.condition;
        EXPECT_EQ(ev.CumpleCondicion(Value(c.condition), Value(SampleVars())), c.visible);
    }
}

// VAR.x refers to itself: while it is being resolved, the inner @x answers the formula text,
// giving a followed by 'a' + @x. With detectarCircularidad on, a marker takes that place and no
// last error is set.
TEST_F(Evaluador, SelfReferenceYieldsTheFormulaTextOrTheCircularMarker) {
    const Hash vars{{"VAR.x", "'a' + @x"}, {"VAR.y", " @y "}};
    EXPECT_EQ(Show("@x", vars), "string:a'a' + @x");
    EXPECT_EQ(Show("@y", vars), "string: @y ");
    ev.SetOpciones(Value(Hash{{"detectarCircularidad", true}}));
    EXPECT_EQ(Show("@x", vars), "string:a[Referencia circular: VAR.x]");
    EXPECT_EQ(ev.GetLastError(), "");
    // Names being resolved must be taken off again, or a later use of the same variable would look
    // circular.
    EXPECT_TRUE(ev.hVariablesResolviendo.empty());
}

// VAR.doble is n * 2. With n = 1 it gives 2, and still 2 once n is 5; new state drops the cached
// value and yields 10, and an explicit clear with n = 6 yields 12.
TEST_F(Evaluador, ResolvedVariablesAreCachedUntilTheStateChanges) {
    Hash vars{{"VAR.doble", "n * 2"}, {"n", 1}};
    EXPECT_EQ(Show("@doble", vars), "number:2");
    vars.Set("n", 5);
    EXPECT_EQ(Show("@doble", vars), "number:2");  // same record, same answer
    ev.SetEstadoEjecucion(Value(Hash{{"nPaginaActual", 2}}));
    EXPECT_EQ(Show("@doble", vars), "number:10");
    EXPECT_EQ(ev.hEstadoEjecucion.Get("nPaginaActual").AsNumber().i, 2);
    EXPECT_EQ(ev.hEstadoEjecucion.Get("nTotalPaginas").AsNumber().i, 1);  // defaults stay
    vars.Set("n", 6);
    ev.ClearResolvedVariableCache();
    EXPECT_EQ(Show("@doble", vars), "number:12");
}

TEST_F(Evaluador, WithoutLibraryCallsAreNotImplemented) {
    // Create is not called here, so no function library is available to this evaluator.
    TEvaluadorFormulas bare;
    EXPECT_EQ(TEvaluadorFormulas::ValorATexto(bare.Evaluar(Value("Upper('a')"), Value())),
              "[Funcion no implementada: UPPER]");
    EXPECT_EQ(bare.GetLastError(), "[Funcion no implementada: UPPER]");
    // Engine-internal names are answered by the evaluator itself.
    EXPECT_EQ(TEvaluadorFormulas::ValorATexto(bare.Evaluar(Value("RecNo()"), Value())), "0");
}

TEST_F(Evaluador, KeyMatchingAndMerging) {
    const Hash h{{"Lineas.Importe", 1}, {" TOTAL ", 2}, {"total", 3}};
    ASSERT_NE(TEvaluadorFormulas::HashGet(h, "LINEAS.IMPORTE"), nullptr);
    EXPECT_EQ(TEvaluadorFormulas::HashGet(h, "total")->AsNumber().i, 3);    // exact first
    EXPECT_EQ(TEvaluadorFormulas::HashGet(h, "Total ")->AsNumber().i, 2);   // then the first alike
    EXPECT_EQ(TEvaluadorFormulas::HashGet(h, "nada"), nullptr);
    // Keys that differ only in case count as the same and the old ones are removed: A and b go,
    // then B and a follow C in the order of the second hash.
    const Hash merged = TEvaluadorFormulas::HashMergeVariables(Hash{{"A", 1}, {"b", 2}, {"C", 3}}, Hash{{"B", 20}, {"a", 10}});
    EXPECT_EQ(JsonWrite(Value(merged)), R"({"C":3,"B":20,"a":10})");
    // Here keys must match exactly, so b and B both stay, and A keeps its place with the new
    // value.
    const Hash plain = TEvaluadorFormulas::HashMerge(Hash{{"A", 1}, {"b", 2}}, Hash{{"B", 20}, {"A", 10}});
    EXPECT_EQ(JsonWrite(Value(plain)), R"({"A":10,"b":2,"B":20})");
}

// A plan needs every part to compile, so "f(a * 2)" has none because of its product. Sum(a - b)
// does compile, since the argument of an engine function is kept as text. Constants such as
// QV.COLOR.RED are already replaced by their value, and an empty argument becomes an empty string.
TEST_F(Evaluador, PlansHaveTheDocumentedShapes) {
    struct Case {
        const char* formula;
        const char* canonical;  // "" when not compilable
    } cases[] = {
        {"a + 'x'", R"({sum{variable:"a"}{value:string:"x"}})"},
        {"a - 1", ""},
        {"@total", ""},
        {"IIf(a, 1, 2)", "{if{variable:\"a\"}{value:number:1}{value:number:2}}"},
        {"IIf(a, 1)", ""},
        {"Sum(a - b)", R"({engine_function:SUM["a - b"]})"},
        {"LINEAS.VISIBLE == 1 .AND. TotalPages() > 0",
         R"({and{comparison:=={variable:"LINEAS.VISIBLE"}{value:number:1}}{comparison:>{engine_function:TOTALPAGES[]}{value:number:0}}})"},
        {"NOT T", "{not{value:logical:true}}"},
        {"Upper(x, )", R"({function:"UPPER"{variable:"x"}{value:string:""}})"},
        {"f(a * 2)", ""},
        {"QV.COLOR.RED .OR. NULL", R"({or{value:string:"#ff0000"}{value:nil:null}})"},
    };
    for (const auto& c : cases) {
        const PlanPtr plan = ev.CompileFormulaPlan(Value(c.formula));
        // A null plan is not an error: a subtraction such as "a - 1" has no plan and is evaluated
        // through the text steps.
        EXPECT_EQ(plan ? CanonicalPlanText(*plan) : "", c.canonical) << c.formula;
    }
    // Compares pointers: outer parentheses and spaces do not matter, so the three spellings share
    // one plan.
    const PlanPtr a = ev.CompileFormulaPlan(Value("(a)"));
    EXPECT_EQ(a, ev.CompileFormulaPlan(Value("a")));
    EXPECT_EQ(a, ev.CompileFormulaPlan(Value(" ( a ) ")));
}

TEST_F(Evaluador, PlansTreatErrorValuesAsTrue) {
    EXPECT_EQ(Show("IIf(missing, 'yes', 'no')"), "string:yes");
    EXPECT_EQ(ev.GetLastError(), "[Variable no encontrada: missing]");
    EXPECT_EQ(Show("missing .AND. 1 == 1"), "logical:true");
    // Without plans the same error makes the whole IIf invalid and .AND. false, which is why such
    // formulas are kept out of the agreement test below.
    ev.lPlanesActivos = false;
    EXPECT_EQ(Show("IIf(missing, 'yes', 'no')"), "string:[Formula IIf no valida: IIf(missing, 'yes', 'no')]");
    EXPECT_EQ(Show("missing .AND. 1 == 1"), "logical:false");
}

// Every formula evaluated through its plan and through the text steps gives the
// same value and the same last error, except where plans test error values as true.
TEST_F(Evaluador, PlansAgreeWithTheTextSteps) {
    const char* formulas[] = {
        "x",          "x + 1",        "'a' + x + .T.",   "x == 2",          "x > 1 .AND. b < 2 .OR. c",
        "NOT c",      "!x == 2",      "IIf(x > 1, 'big', 'small')", "Cond(c, 1, 2)", "Upper(DATOS.CLIENTE)",
        "lineas.importe + 1", "TEXTO5 + 1", "QV.COLOR.RED", "CRLF",      "NULL",
        "'ABC' >= 'AB'", "5 == '5'",   "1 != 'a'",        "Len('ñandú')",   "Left('abc', 2) + Right('xyz', 1)",
        "missing",    "missing + 1",  "QV.COLOR.PINK",   "Upper(missing)",  "VAR.total",
        "'' + VACIO", "IIf(CERO, 1, 2)", "(x) + (b)",     "T .OR. F",        "Str(LINEAS.IMPORTE, 8, 1)",
    };
    for (const char* f : formulas) {
        // The previous round left plans switched off, and the first run needs them on.
        ev.lPlanesActivos = true;
        // Without a plan both runs would take the text steps and the comparison would prove
        // nothing.
        ASSERT_NE(ev.CompileFormulaPlan(Value(f)), nullptr) << f;
        ev.ClearResolvedVariableCache();
        const std::string viaPlan = Show(f, SampleVars());
        // Kept now because the second evaluation replaces the last error.
        const std::string planError = ev.GetLastError();
        ev.lPlanesActivos = false;
        // A variable resolved in the plan run could otherwise be answered from the cache, hiding a
        // difference between the routes.
        ev.ClearResolvedVariableCache();
        const std::string viaText = Show(f, SampleVars());
        EXPECT_EQ(viaPlan, viaText) << f;
        EXPECT_EQ(planError, ev.GetLastError()) << f;
    }
}

}  // namespace
}  // namespace qv
