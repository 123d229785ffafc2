/*
 * Checks the formula functions that read the running report: page and record position,
 * neighbouring records, sums over detail records, asked values, project paths and the reduced
 * plans for accumulators. Tests set the surroundings through the fixture, Estado for the current
 * position and Opciones for the job's options, and then compare the text Show gives for a formula.
 * What was set stays in force until the next such call in the same test, so the order of these
 * calls decides what a formula sees. The last test works on the evaluator itself, compiling a
 * formula to a plan and then to a simple plan.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Json.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "tests/formula/EvaluadorFixture.h"

namespace qv {
namespace {

using Internas = testing_formula::EvaluadorFixture;

// nIndiceRegistro counts from 0 while RecNo() counts from 1, so index 2 of 3 answers 3 and is the
// last record. Keyed lists hold absolute page numbers, possibly repeated or out of order: for page
// 5 in [3, 5, 5, 4] the distinct pages 3, 4, 5 make it number 3 of 3. Page 9 is not in [3, 4] and
// answers 1.
TEST_F(Internas, PagesAndRecords) {
    struct Case {
        const char* state;
        const char* formula;
        // The kind of the result, a colon and its text, so a number 3 and a text "3" do not
        // compare equal.
        const char* shown;
    } cases[] = {
        {"{}", "RecNo()", "number:0"},
        {"{}", "IsFirstRecord()", "logical:false"},
        {"{}", "GroupChanged(x)", "logical:true"},
        {"{}", "Page()", "number:1"},
        {R"({"nPaginaActual": 0})", "Page()", "number:1"},
        {R"({"nPaginaActual": 2, "nTotalPaginas": 5})", "'Pagina ' + Page() + ' de ' + TotalPages()", "string:Pagina 2 de 5"},
        {R"({"nPaginaActual": 2, "nTotalPaginas": 5})", "totalpages() > 0 .AND. Pages() == 5", "logical:true"},
        {R"({"nIndiceRegistro": 2, "nTotalRegistros": 3})", "IsLastRecord()", "logical:true"},
        {R"({"nIndiceRegistro": 2, "nTotalRegistros": 3})", "RecCount()", "number:3"},
        {R"({"nIndiceRegistro": 0, "nTotalRegistros": 3})", "IsFirstRecord()", "logical:true"},
        {R"({"nIndiceRegistro": 2, "nTotalRegistros": 3})", "RecNo()", "number:3"},
        {R"({"nPaginaActual": 5, "nTotalPaginas": 5})", "LastPage()", "logical:true"},
        {R"({"nPaginaActual": 4, "nTotalPaginas": 5})", "LastPage()", "logical:false"},
        {R"({"nPaginaActual": 5, "nTotalPaginas": 5, "lLastPageDisponible": false})", "LastPage()", "logical:false"},
        // Total unknown: the last record decides.
        {R"({"nPaginaActual": 1, "nTotalPaginas": 1, "lTotalPaginasConocido": false, "nIndiceRegistro": 1, "nTotalRegistros": 3})",
         "LastPage()", "logical:false"},
        {R"({"nPaginaActual": 1, "nTotalPaginas": 1, "lTotalPaginasConocido": false, "nIndiceRegistro": 2, "nTotalRegistros": 3})",
         "LastPage()", "logical:true"},
        {"{}", "PageBy(K)", "number:1"},
        {"{}", "TotalPagesBy(K)", "number:1"},
        {"{}", "LastPageBy(K)", "logical:true"},
        {R"({"nPaginaActual": 5, "hPaginacionPorClave": {"k1": [3, 5, 5, 4]}})", "PageBy('K1')", "number:3"},
        {R"({"nPaginaActual": 5, "hPaginacionPorClave": {"k1": {"aPaginas": [3, 5, 5, 4]}}})", "TotalPagesBy('k1')", "number:3"},
        {R"({"nPaginaActual": 5, "hPaginacionPorClave": {"k1": [3, 5, 5, 4, "x", -1]}})", "LastPageBy('k1')", "logical:true"},
        {R"({"nPaginaActual": 9, "hPaginacionPorClave": {"k1": [3, 4]}})", "PageBy('k1')", "number:1"},
    };
    for (const auto& c : cases) {
        Estado(c.state);
        EXPECT_EQ(Show(c.formula), c.shown) << c.state << " " << c.formula;
    }
}

TEST_F(Internas, PageByKeyAcceptsABareUserVariable) {
    Estado(R"({"nPaginaActual": 4, "hPaginacionPorClave": {"C7": [2, 4]}})");
    // The variable's text is itself a formula: it gives the key C7, and page 4 is the second page
    // in [2, 4].
    const Hash vars{{"VAR.cliente", "'C' + 7"}};
    EXPECT_EQ(Show("PageBy(cliente)", vars), "number:2");
    EXPECT_EQ(Show("PageBy(LINEAS.CLIENTE)", Hash{{"LINEAS.CLIENTE", "C7"}}), "number:2");
}

// Without a record index the whole list counts, 10 + 20 + 30 = 60; the text amount and the bare 5
// add nothing.
TEST_F(Internas, SumRunsOverTheJobsRecords) {
    Opciones(R"({"aRegistrosDetalleRuntime": [{"ORDERS.AMOUNT": 10}, {"ORDERS.AMOUNT": 20}, {"ORDERS.AMOUNT": 30},
                                               {"ORDERS.AMOUNT": "x"}, 5, {"OTRO": 1}]})");
    // With index 1 the sum is a running one, up to and including the current record: 10 + 20 = 30.
    Estado(R"({"nIndiceRegistro": 1})");
    EXPECT_EQ(Show("Sum(ORDERS.AMOUNT)"), "number:30");
    Estado("{}");
    // The non-numeric amount adds nothing; a record without the field is an error value, also nothing.
    EXPECT_EQ(Show("Sum(ORDERS.AMOUNT)"), "number:60");
    EXPECT_EQ(Show("Sum(ORDERS.AMOUNT * 1.5)"), "number:90");
    EXPECT_EQ(Show("Sum(ORDERS.AMOUNT / 4)"), "number:15");
    EXPECT_EQ(Show("Sum()"), "number:0");
    // The map's own value is back after the loop.
    // A record without the field sees the map's own value (1 here), which is back after the loop.
    EXPECT_EQ(Show("Sum(ORDERS.AMOUNT) + ORDERS.AMOUNT", Hash{{"ORDERS.AMOUNT", 1}}), "number:62");
    // User variables are evaluated per record, not taken from the first record's cache.
    EXPECT_EQ(Show("Sum(@doble)", Hash{{"VAR.doble", "ORDERS.AMOUNT * 2"}}), "number:120");
    // With no detail records the expression is evaluated once against the map, keeping its one
    // decimal.
    Opciones("{}");
    EXPECT_EQ(Show("Sum(ORDERS.AMOUNT)", Hash{{"ORDERS.AMOUNT", Value::Num(2.5, 1)}}), "number:2.5");
}

TEST_F(Internas, NeighbouringRecordsAndGroups) {
    const Hash current{{"T.CODE", "A10"}, {"T.N", 1}};
    Estado(R"({"nIndiceRegistro": 1, "hRegistroAnterior": {"T.CODE": "A1", "T.N": "1"}, "hRegistroSiguiente": {"T.CODE": "B"}})");
    // A10 begins with A1, so a comparison by prefix would miss this change of group.
    EXPECT_EQ(Show("GroupChanged(T.CODE)", current), "logical:true");
    EXPECT_EQ(Show("GroupChanged(T.N)", current), "logical:true");  // 1 and "1" are of different kinds
    EXPECT_EQ(Show("GroupChanged(T.CODE)", Hash{{"T.CODE", "A1"}}), "logical:false");
    // Without a key expression there is nothing to compare, so no change is reported.
    EXPECT_EQ(Show("GroupChanged()", current), "logical:false");
    EXPECT_EQ(Show("Previous(T.CODE)", current), "string:A1");
    // Field names are matched without regard to case in the neighbouring record as well.
    EXPECT_EQ(Show("Next(t.code)", current), "string:B");
    EXPECT_EQ(Show("Next(T.N)", current), "number:1");  // fields missing in the neighbour come from the map
    // With no previous record in the state, Previous answers nil instead of falling back to the
    // map's A10.
    Estado(R"({"nIndiceRegistro": 0})");
    EXPECT_EQ(Show("Previous(T.CODE)", current), "nil:");
}

TEST_F(Internas, AskStringAnswers) {
    // With no stored answer the third argument is the default, and the fourth cuts it to length.
    EXPECT_EQ(Show("AskString('Cliente', .F., 'Todos', 3)"), "string:Tod");
    Opciones(R"({"hAskStringValues": {"cliente": "Pedro"}})");
    // A stored answer replaces the default, is found whatever the case of its name, and is cut in
    // the same way.
    EXPECT_EQ(Show("AskString('Cliente', .F., 'Todos', 3)"), "string:Ped");
    EXPECT_EQ(Show("AskString('Cliente')"), "string:Pedro");
    EXPECT_EQ(Show("AskString('Otro', .F., 'Todos')"), "string:Todos");
    // A cut never splits a character.
    Opciones(R"({"hAskStringValues": {"Pais": "España"}})");
    // The length counts UTF-8 bytes: ñ takes bytes 5 and 6, so a limit of 5 drops it whole and 6
    // keeps it.
    EXPECT_EQ(Show("AskString('Pais', .F., '', 5)"), "string:Espa");
    EXPECT_EQ(Show("AskString('Pais', .F., '', 6)"), "string:Españ");
}

TEST_F(Internas, ProjectPath) {
    Opciones(R"({"cProjectPath": "/srv/plantillas\\\\//", "cProjectFilePath": "/srv/plantillas/factura.json"})");
    // The run of trailing backslashes and slashes is reduced to a single slash.
    EXPECT_EQ(Show("ProjectPath()"), "string:/srv/plantillas/");
    EXPECT_EQ(Show("ProjectPath(.T.)"), "string:/srv/plantillas/factura.json");
    // Texts serve as the flag too: 'no' asks for the folder, and 'si' below asks for the file.
    EXPECT_EQ(Show("ProjectPath('no')"), "string:/srv/plantillas/");
    Opciones(R"({"cProjectFilePath": "/srv/x/f.json"})");
    // With no folder option, the folder is taken from the file's path.
    EXPECT_EQ(Show("ProjectPath()"), "string:/srv/x/");
    Opciones(R"({"cProjectPath": "/srv/y", "cProjectFileName": "g.json"})");
    EXPECT_EQ(Show("ProjectPath('si')"), "string:/srv/y/g.json");
    Opciones("{}");
    EXPECT_EQ(Show("ProjectPath()"), "string:");
}

TEST_F(Internas, SimpleAccumulatorPlans) {
    const PlanPtr plan = ev.CompileFormulaPlan(Value("IIf(ORDERS.TYPE == 'A' .AND. ORDERS.N > 1, ORDERS.AMOUNT, 0)"));
    ASSERT_NE(plan, nullptr);
    const SimplePlanPtr simple = ev.CompileSimpleAccumulatorPlan(plan.get());
    ASSERT_NE(simple, nullptr);
    // The .AND. is split into two separate conditions, which must both hold.
    EXPECT_EQ(simple->conditions.size(), 2u);
    EXPECT_TRUE(TEvaluadorFormulas::SimpleAccumulatorFalseIsZero(*simple));
    // ORDERS.N is the text "2" here, yet it passes the numeric test > 1.
    const Value rec(Hash{{"ORDERS.TYPE", "A"}, {"ORDERS.N", "2"}, {"ORDERS.AMOUNT", Value::Num(2.5, 1)}});
    EXPECT_TRUE(ev.EvaluateSimpleAccumulatorCondition(*simple, rec));
    EXPECT_EQ(TEvaluadorFormulas::ValorATexto(ev.EvaluateSimpleAccumulatorValue(*simple, true, rec)), "2.5");
    const Value other(Hash{{"ORDERS.TYPE", "B"}, {"ORDERS.N", 5}});
    EXPECT_FALSE(ev.EvaluateSimpleAccumulatorCondition(*simple, other));
    // Shapes that keep to the plan path.
    for (const char* f : {"ORDERS.AMOUNT", "IIf(ORDERS.TYPE == 'A' .OR. X.Y, 1, 0)", "IIf(TIPO == 'A', X.Y, 0)",
                          "IIf(X.T == 1, VAR.total, 0)", "IIf(X.T == 1, Upper(X.Y), 0)", "IIf(X.T, 1, 0)"}) {
        // These compile as ordinary plans but give no simple one: no IIf, an .OR., a field without
        // its table, a VAR reference, a function call in a branch, and a condition without a
        // comparison.
        const PlanPtr p = ev.CompileFormulaPlan(Value(f));
        ASSERT_NE(p, nullptr) << f;
        EXPECT_EQ(ev.CompileSimpleAccumulatorPlan(p.get()), nullptr) << f;
    }
    // A field in the false branch is accepted as a simple plan, but it is not known to be zero.
    const PlanPtr notZero = ev.CompileFormulaPlan(Value("IIf(X.T == 1, X.A, X.B)"));
    EXPECT_FALSE(TEvaluadorFormulas::SimpleAccumulatorFalseIsZero(*ev.CompileSimpleAccumulatorPlan(notZero.get())));
}

}  // namespace
}  // namespace qv
