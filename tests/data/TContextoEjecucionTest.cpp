/*
 * Exercises the context that evaluates report formulas against a connector's variables, the
 * current record, page state, user variables and accumulators. The usual path is to fill the
 * connector, load options through Crear, push a record, evaluate or accumulate, and pop the record
 * again; what runs between push and pop sees that record. Many results are compared as JSON text,
 * so key order and number format are part of the check. Counters such as nVariableMapBuilds and
 * nAccumulatorConditionEvaluations show that work was really skipped, which a correct answer alone
 * would not prove.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Json.h"
#include "engine/data/TConectorDatos.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/formula/TEvaluadorFormulas.h"

namespace qv {
namespace {

// A connector whose variables are given by the test.
class ConectorFijo : public TConectorDatos {
public:
    // Filled by the tests before Crear, so that the values are in place when the context first
    // builds its variable map.
    Hash vars;
    Hash GetVariables() override { return vars; }
};

class Contexto : public ::testing::Test {
protected:
    // googletest makes a new fixture for each test, so no variables, options or sums pass from one
    // test to the next. ctx is left without Init here, because the tests choose their own options.
    void SetUp() override {
        conector = std::make_shared<ConectorFijo>();
        evaluador = std::make_shared<TEvaluadorFormulas>();
        evaluador->Create();
    }
    // The context ends first, while the evaluator it was given is still open.
    void TearDown() override {
        ctx.End();
        evaluador->End();
    }
    // ASSERT_NE returns from this helper alone: a failed Create marks the test as failed, but the
    // calling test goes on. It may be called again on the same ctx, with or without End in
    // between, as the loops below do.
    void Crear(const char* opcionesJson = "{}") {
        ctx.Init(conector, evaluador, JsonRead(opcionesJson).value);
        ASSERT_NE(ctx.Create(), nullptr);
    }
    // Evaluates with the record, page and local variables in force at the moment of the call. The
    // result is turned into text, so the number 1 compares as "1" and a true condition as "true".
    std::string Texto(std::string_view formula) { return TEvaluadorFormulas::ValorATexto(ctx.EvaluarFormula(formula)); }

    std::shared_ptr<ConectorFijo> conector;
    std::shared_ptr<TEvaluadorFormulas> evaluador;
    TContextoEjecucion ctx;
};

// Without a connector and an evaluator, Create returns null and evaluation falls back to neutral
// answers: a formula comes back as its own text, and a condition counts as met, even one naming an
// unknown variable.
TEST_F(Contexto, CreateNeedsConnectorAndEvaluator) {
    TContextoEjecucion sinNada;
    EXPECT_EQ(sinNada.Create(), nullptr);
    EXPECT_EQ(TEvaluadorFormulas::ValorATexto(sinNada.EvaluarFormula("1 + 1")), "1 + 1");
    EXPECT_TRUE(sinNada.CumpleCondicion("missing"));
    EXPECT_EQ(JsonWrite(Value(sinNada.EvaluarCondicionConEstado("x"))), R"j({"lVisible":true,"cMotivo":"","lError":false,"cError":""})j");
}

TEST_F(Contexto, PageAndRecordStateAreBounded) {
    Crear(R"j({"nPaginaActualRuntime": 3, "nTotalPaginasRuntime": 7})j");
    // The text operand '/' turns the sum into a concatenation: 3 and 7 give "3/7", not 10.
    EXPECT_EQ(Texto("Page() + '/' + TotalPages()"), "3/7");
    // Zero is below the range of both page numbers, so each is raised to 1.
    ctx.SetEstadoPagina(Value(0), Value(0));
    EXPECT_EQ(Texto("Page() + '/' + TotalPages()"), "1/1");
    // Index -5 is raised to 0. RecNo() counts from 1, so it gives 1 and IsFirstRecord() is true.
    // The last argument is the following record, from which Next(T.A) takes its 2.
    ctx.PushRegistroDetalle(Value(Hash{{"T.A", 1}}), Value(-5), Value(3), Value(), Value(Hash{{"T.A", 2}}));
    EXPECT_EQ(ctx.nIndiceRegistro, 0);
    EXPECT_EQ(Texto("RecNo() + '|' + IsFirstRecord() + '|' + Next(T.A)"), "1|true|2");
    ctx.PopRegistroDetalle();
    // With no record pushed RecNo() is 0, which tells this state apart from the first record,
    // numbered 1.
    EXPECT_EQ(Texto("RecNo()"), "0");
}

TEST_F(Contexto, VariableMapLayersAndOverrides) {
    // Two of these names collide on purpose: TABLE.FIELD with the local frame's table.field, and
    // total with a user variable.
    conector->vars = Hash{{"TABLE.FIELD", "conector"}, {"DATOS.X", 1}, {"total", "dato"}};
    Crear(R"j({"hUserVars": {"total": {"formula": "'evaluada'"}, "vacia": {"formula": ""},
                            "doble": {"formula": "DATOS.X * 2"}, "cuadruple": {"formula": "doble * 2"}},
              "hAcumVars": {"neto": {"formula": "DATOS.X"}}})j");
    ctx.PushVariablesLocales(Value(Hash{{"table.field", "marco"}}));
    const Hash& map = ctx.GetVariables();
    // The frame's table.field replaces TABLE.FIELD, since names match without regard to case. The
    // connector's total wins over the user variable, whose formula stays visible as text under
    // VAR.total. With DATOS.X at 1, doble is 1 * 2 = 2, and cuadruple, which reads doble, is 2 * 2
    // = 4. SUM.neto is 0 because nothing has been accumulated.
    EXPECT_EQ(JsonWrite(Value(map)),
              R"j({"DATOS.X":1,"total":"dato","VAR.total":"'evaluada'","VAR.vacia":"","VAR.doble":"DATOS.X * 2",)j"
              R"j("VAR.cuadruple":"doble * 2","SUM.neto":0,"table.field":"marco","vacia":"","doble":2,"cuadruple":4})j");
    EXPECT_EQ(&ctx.GetVariables(), &map);  // cached
    EXPECT_EQ(ctx.nVariableMapBuilds, 1);
    ctx.PopVariablesLocales();
    // The frame's "marco" must go with the frame, so the map kept from before the pop may not
    // answer here.
    EXPECT_EQ(Texto("TABLE.FIELD"), "conector");
}

// Formulas that read only the record's fields read them from the record, without the map;
// every formula must give what it gives once the whole map is built.
TEST_F(Contexto, RecordOnlyFormulasGiveWhatTheMapGives) {
    conector->vars = Hash{{"T.A", "conector"}, {"DATOS.X", 7}};
    Crear(R"j({"hUserVars": {"T.N": {"formula": "99"}}, "hAcumVars": {"neto": {"formula": "DATOS.X"}}})j");
    // T.A also exists in the connector and T.N among the user variables, so a read from the wrong
    // layer changes the answer. VAR.F and SUM.neto are in the record too, yet their prefixes send
    // them through the map.
    const Hash registro{{"T.A", "marco"}, {"T.N", 5}, {"VAR.F", "1 + 1"}, {"SUM.neto", 3}, {"T.V", ""}};
    struct Caso {
        const char* formula;
        bool sinMapa;  // read from the record alone
    } casos[] = {
        {"T.A", true},                          // the record hides the connector's T.A
        {"T.N", true},                          // and a user variable's name
        {"Transform(T.N, '999.99')", true},
        {"IIf(T.N > 3, T.A, 'no')", true},
        {"T.A == 'marco' .AND. T.V == ''", true},
        {"'x' + T.A", true},
        {"VAR.F", false},                       // a formula's text: resolved through the map
        {"SUM.neto", false},
        {"DATOS.X", false},                     // not in the record
        {"t.a", false},                         // not under its exact name
        {"IIf(T.N > 3, DATOS.X, 0)", false},
        {"Page()", false},
        {"RecNo() + T.N", false},
    };
    for (const Caso& c : casos) {
        const PlanPtr plan = ctx.CompilarPlanFormula(c.formula);
        ctx.PushRegistroDetalle(Value(registro), Value(0), Value(1), Value(), Value());
        // Read after the push, so that only builds caused by the evaluation itself are counted.
        const std::int64_t antes = ctx.nVariableMapBuilds;
        const std::string directo = JsonWrite(ctx.EvaluarPlanFormula(plan, c.formula));
        // A null plan means the formula was not compiled; a map build is then expected even where
        // sinMapa is true.
        EXPECT_EQ(ctx.nVariableMapBuilds == antes, c.sinMapa && plan) << c.formula;
        // Forces the whole map to be built, so the second evaluation runs with it present and must
        // agree with the first.
        ctx.GetVariables();
        EXPECT_EQ(directo, JsonWrite(ctx.EvaluarPlanFormula(plan, c.formula))) << c.formula;
        ctx.PopRegistroDetalle();
    }
    // Answers are kept per layout of the record: a record without T.A reads the map again.
    const PlanPtr plan = ctx.CompilarPlanFormula("T.A");
    // The middle record lacks T.A and must get the connector's value; the third has the first
    // layout again and must not inherit the middle one's answer.
    for (const Hash& r : {registro, Hash{{"T.B", 1}}, registro}) {
        ctx.PushRegistroDetalle(Value(r), Value(0), Value(1), Value(), Value());
        EXPECT_EQ(JsonWrite(ctx.EvaluarPlanFormula(plan, "T.A")), r.Has("T.A") ? R"("marco")" : R"("conector")");
        ctx.PopRegistroDetalle();
    }
}

// Accumulators read the record alone when every plan can; the sums are those of the map.
TEST_F(Contexto, AccumulatorsReadingOnlyTheRecord) {
    // The 1000 shows a wrong read at once: taking O.AMOUNT from the connector for both records
    // would give 2000 instead of 10 + 2.5 = 12.5.
    conector->vars = Hash{{"O.AMOUNT", 1000}, {"D.X", 4}};
    for (const char* otro : {R"j("IIf(O.TYPE == 'A', O.AMOUNT, 0)")j", R"j("D.X")j"}) {
        Crear((std::string(R"j({"hAcumVars": {"total": {"formula": "O.AMOUNT"}, "otro": {"formula": )j") + otro +
               "}}}")
                  .c_str());
        const char* records[] = {R"j({"O.AMOUNT": 10, "O.TYPE": "B"})j", R"j({"O.AMOUNT": 2.5, "O.TYPE": "A"})j"};
        for (int i = 0; i < 2; ++i) {
            ctx.PushRegistroDetalle(JsonRead(records[i]).value, Value(i), Value(2), Value(), Value());
            ctx.AcumularDetalle();
            ctx.PopRegistroDetalle();
        }
        // The IIf formula needs the record alone and adds 0 and then 2.5. D.X comes from the
        // connector and adds 4 twice, giving 8. The total is 12.5 in both variants, so no sum may
        // survive from the first into the second.
        const bool soloRegistro = std::string(otro).find("D.X") == std::string::npos;
        EXPECT_EQ(JsonWrite(Value(ctx.GetAcumuladores())),
                  soloRegistro ? R"j({"SUM.total":12.5,"SUM.otro":2.5})j" : R"j({"SUM.total":12.5,"SUM.otro":8})j")
            << otro;
        ctx.End();
    }
}

TEST_F(Contexto, DataVariableChangesFollowTheRecordIndex) {
    conector->vars = Hash{{"D.A", "a"}, {"D.B", "b"}};
    // The same changes listed in record order and out of it give the same variables.
    for (const char* changes : {
             R"j([{"nIndiceDetalle": 0, "hVariables": {"D.A": "a0"}}, 7, {"nIndiceDetalle": 2, "hVariables": {"D.A": "a2"}},
                 {"nIndiceDetalle": 5, "hVariables": {"D.B": "b5"}}])j",
             R"j([{"nIndiceDetalle": 0, "hVariables": {"D.A": "a0"}}, {"nIndiceDetalle": 5, "hVariables": {"D.B": "b5"}},
                 {"nIndiceDetalle": 2, "hVariables": {"D.A": "a2"}}])j"}) {
        const std::string options = std::string(R"j({"aDataVarChangesRuntime": )j") + changes + "}";
        Crear(options.c_str());
        // A change holds from its index onwards until a later one sets the same variable. Records
        // 0 and 1 read a0 with b, records 2 to 4 read a2 with b, and record 5 reads a2 with b5.
        // The bare 7 in the first list is not a hash and is passed over.
        const char* expected[] = {"a0b", "a0b", "a2b", "a2b", "a2b", "a2b5"};
        // Forwards, then back to earlier records: later changes are no longer in force.
        for (int i : {0, 1, 2, 3, 4, 5, 1, 4, 0, 5}) {
            ctx.PushRegistroDetalle(Value(Hash()), Value(i), Value(6), Value(), Value());
            EXPECT_EQ(Texto("D.A + D.B"), expected[i]) << changes << " record " << i;
            ctx.PopRegistroDetalle();
        }
    }
    // The last options loaded were the list where index 5 comes before 2, so the context must not
    // take it as ordered.
    EXPECT_EQ(ctx.lDataVarChangesOrdered, 0);
}

TEST_F(Contexto, ConsumedRecordsAndContinuations) {
    Crear(R"j({"nRegistroBase": 10, "hContinuacionesTabla": {"t1": {"nRegistro": 4, "nLinea": 1}}})j");
    EXPECT_EQ(ctx.GetRegistrosDetalleConsumidosRuntime(), 0);
    // Counting starts at nRegistroBase: marking up to 14 with base 10 gives 14 - 10 + 1 = 5.
    // Marking 3 afterwards lies below the base and does not lower the count.
    for (int i = 10; i <= 14; ++i) ctx.MarcarRegistroDetalleConsumido(Value(i));
    ctx.MarcarRegistroDetalleConsumido(Value(3));
    EXPECT_EQ(ctx.GetRegistrosDetalleConsumidosRuntime(), 5);
    EXPECT_EQ(JsonWrite(Value(ctx.GetContinuacionTabla("t1"))), R"j({"nRegistro":4,"nLinea":1})j");
    // A negative record is raised to 0, and the text "2,9" is read with a decimal comma and cut to
    // 2.
    ctx.SetContinuacionTabla("t2", Value(-3), Value("2,9"));
    EXPECT_EQ(JsonWrite(Value(ctx.GetContinuacionTabla("t2"))), R"j({"nRegistro":0,"nLinea":2})j");
    ctx.ClearContinuacionTabla("t1");
    EXPECT_EQ(JsonWrite(Value(ctx.GetContinuacionesTabla())), R"j({"t2":{"nRegistro":0,"nLinea":2}})j");
}

TEST_F(Contexto, ConditionsWithStateAndErrors) {
    conector->vars = Hash{{"X.Y", 1}};
    Crear(R"j({"nPaginaActualRuntime": 2, "nTotalPaginasRuntime": 2})j");
    // One unknown name spoils the whole condition, although 1 == 1 would make the .OR. true. The
    // section is hidden and the error is reported apart from the reason.
    EXPECT_EQ(JsonWrite(Value(ctx.EvaluarCondicionConEstado("missing .OR. 1 == 1"))),
              R"j({"lVisible":false,"cMotivo":"condicion no valida","lError":true,"cError":"[Variable no encontrada: missing]"})j");
    // Page 2 of 2 is the last page, but the extra state says that this cannot be known yet, so
    // LastPage() gives false. A false condition is not an error, hence lError stays false.
    EXPECT_EQ(JsonWrite(Value(ctx.EvaluarCondicionConEstado("LastPage()", Value(Hash{{"lLastPageDisponible", false}})))),
              R"j({"lVisible":false,"cMotivo":"condicion falsa","lError":false,"cError":""})j");
    EXPECT_TRUE(ctx.CumpleCondicion("LastPage()"));  // the extra state applied to one condition only
    // User variables built for that condition see its extra state too.
    ctx.SetOpciones(Value(Hash{{"hUserVars", Hash{{"ultima", Hash{{"formula", "LastPage()"}}}}},
                               {"nPaginaActualRuntime", 2}, {"nTotalPaginasRuntime", 2}}));
    ASSERT_NE(ctx.Create(), nullptr);
    EXPECT_FALSE(ctx.CumpleCondicionConEstado("ultima", Value(Hash{{"lLastPageDisponible", false}})));
    // ultima was false a moment ago under the extra state. A map built with that state must not be
    // reused here.
    EXPECT_TRUE(ctx.CumpleCondicion("ultima"));
    EXPECT_TRUE(ctx.CumpleCondicionConEstado("X.Y == 1", Value()));
    // The error text passes through Upper like an ordinary value, so valor is in capitals while
    // cError keeps the original spelling.
    const Hash failed = ctx.EvaluarFormulaConEstado("Upper(nada)");
    EXPECT_EQ(JsonWrite(Value(failed)), R"j({"valor":"[VARIABLE NO ENCONTRADA: NADA]","lError":true,"cError":"[Variable no encontrada: nada]"})j");
    const PlanPtr plan = ctx.CompilarPlanFormula("X.Y + 1");
    EXPECT_EQ(JsonWrite(Value(ctx.EvaluarPlanFormulaConEstado(plan, "X.Y + 1"))), R"j({"valor":2,"lError":false,"cError":""})j");
    EXPECT_EQ(JsonWrite(Value(ctx.GetAvisos())), R"j(["Error de formula: Upper(nada) -> [Variable no encontrada: nada]"])j");
}

TEST_F(Contexto, CriticalErrorsProgressAndModes) {
    int calls = 0;
    Value answer;
    // The callback captures answer by reference, so assigning to it between calls changes the next
    // reply. Options are built as a Hash because a callable cannot be written in JSON.
    Hash options{{"bProgressRecord", Callable([&](std::span<const Value> a) {
                      ++calls;
                      EXPECT_EQ(a[0].AsNumber().i, 7);
                      return answer;
                  })},
                 {"modoEjecucion", "disenador"},
                 {"lProgressActive", true}};
    ctx.Init(conector, evaluador, Value(options));
    ASSERT_NE(ctx.Create(), nullptr);
    EXPECT_TRUE(ctx.InformarRegistroExaminado(Value(7)));  // nil continues
    answer = Value(false);
    EXPECT_FALSE(ctx.InformarRegistroExaminado(Value(7)));
    answer = Value(0);
    // Only a real false stops the run; nil and the number 0 both let it continue.
    EXPECT_TRUE(ctx.InformarRegistroExaminado(Value(7)));
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(ctx.InformarPaginaGenerada(Value(1)));  // no callable
    EXPECT_TRUE(ctx.EsModoDisenador());
    EXPECT_TRUE(ctx.TieneProgreso());
    ctx.SetErrorCriticoComposicion(Value("   "));
    EXPECT_FALSE(ctx.HasErrorCriticoComposicion());
    // The first error wins and is trimmed; the second leaves neither the stored error nor the
    // notices changed.
    ctx.SetErrorCriticoComposicion(Value(" primero ")).SetErrorCriticoComposicion(Value("segundo"));
    EXPECT_EQ(ctx.GetErrorCriticoComposicion(), "primero");
    EXPECT_EQ(JsonWrite(Value(ctx.GetAvisos())), R"j(["primero"])j");
}

// ---- accumulators ----

TEST_F(Contexto, AccumulatorsOverRecords) {
    Crear(R"j({"hAcumVars": {"total": {"formula": "ORDERS.AMOUNT"},
                            "soloA": {"formula": "IIf(ORDERS.TYPE == 'A', ORDERS.AMOUNT, 0)"},
                            "cuentaA": {"formula": "IIf(ORDERS.TYPE == 'A', 1, 0)"},
                            "neto": {"formula": "ORDERS.AMOUNT - 1"},
                            "marcado": {"formula": "IIf(ORDERS.FLAG, ORDERS.AMOUNT, 100)"},
                            "malo": "no es un hash"}})j");
    const char* records[] = {
        R"j({"ORDERS.AMOUNT": 10, "ORDERS.TYPE": "B", "ORDERS.FLAG": "VERDADERO"})j",
        R"j({"ORDERS.AMOUNT": 2.5, "ORDERS.TYPE": "A", "ORDERS.FLAG": "SI"})j",
        R"j({"ORDERS.AMOUNT": "x", "ORDERS.TYPE": "A", "ORDERS.FLAG": "FALSO"})j",
    };
    // Six entries give five plans, because "malo" is not a hash. Plans keep the order of the
    // options: total, soloA, cuentaA, neto, marcado.
    ASSERT_EQ(ctx.aAccumulatorRuntimePlans.size(), 5u);
    EXPECT_TRUE(ctx.aAccumulatorRuntimePlans[1].simpleUsable);
    // Equal keys let soloA and cuentaA share one evaluation of ORDERS.TYPE == 'A'.
    EXPECT_EQ(ctx.aAccumulatorRuntimePlans[1].conditionKey, ctx.aAccumulatorRuntimePlans[2].conditionKey);
    EXPECT_FALSE(ctx.aAccumulatorRuntimePlans[3].planUsable);
    // marcado adds 100 when its condition is false, so it does not fit the simple form, where a
    // false condition adds nothing.
    EXPECT_FALSE(ctx.aAccumulatorRuntimePlans[4].simpleUsable);
    EXPECT_TRUE(ctx.aAccumulatorRuntimePlans[4].ifUsable);
    for (int i = 0; i < 3; ++i) {
        ctx.PushRegistroDetalle(JsonRead(records[i]).value, Value(i), Value(3), Value(), Value());
        ctx.AcumularDetalle();
        if (i == 0) {
            EXPECT_FALSE(ctx.GetAcumuladores().Has("SUM.soloA"));  // a false condition adds nothing, not even 0
        }
        ctx.PopRegistroDetalle();
    }
    // neto is 9 + 1.5 and marcado 10 + 2.5 + 100, as "VERDADERO" and "SI" count as true and
    // "FALSO" does not. The amount "x" adds nothing, yet its record still counts in cuentaA. soloA
    // and cuentaA come last because their first addition happens at the second record.
    EXPECT_EQ(JsonWrite(Value(ctx.GetAcumuladores())),
              R"j({"SUM.total":12.5,"SUM.neto":10.5,"SUM.marcado":112.5,"SUM.soloA":2.5,"SUM.cuentaA":2})j");
    // soloA and cuentaA share one condition: evaluated once per record; marcado's once per record too.
    EXPECT_EQ(ctx.nAccumulatorConditionEvaluations, 6);
    // @neto reads the same accumulator as SUM.neto: 12.5 + 10.5 = 23.
    EXPECT_EQ(Texto("SUM.total + @neto"), "23");
}

TEST_F(Contexto, AccumulatorResets) {
    Crear(R"j({"hAcumVars": {"TOTAL": {"formula": "1"}}, "hAcumuladoresIniciales": {"SUM.TOTAL": 5, "SUM.otro": 1},
              "lOmitirResetInicialAcumuladores": true})j");
    // The option makes this first full reset keep the initial values. It works once: the same call
    // further down empties the sums.
    ctx.ResetAcumuladores();
    EXPECT_EQ(JsonWrite(Value(ctx.GetAcumuladores())), R"j({"SUM.TOTAL":5,"SUM.otro":1})j");
    // Names are accepted bare or with the SUM. prefix; the empty text and the number 5 are passed
    // over. A selective reset sets a sum to 0 and keeps its key, while a full reset removes the
    // keys.
    ctx.ResetAcumuladoresSeleccionados(Value(Array{"TOTAL", "", 5}));
    ctx.ResetAcumuladoresSeleccionados(Value(Array{"SUM.otro"}));
    EXPECT_EQ(JsonWrite(Value(ctx.GetAcumuladores())), R"j({"SUM.TOTAL":0,"SUM.otro":0})j");
    ctx.AcumularDetalle();
    EXPECT_EQ(Texto("SUM.TOTAL"), "1");
    ctx.ResetAcumuladores();
    EXPECT_TRUE(ctx.GetAcumuladores().empty());
    EXPECT_EQ(Texto("SUM.TOTAL"), "0");
}

}  // namespace
}  // namespace qv
