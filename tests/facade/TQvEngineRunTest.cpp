/*
 * Checks what a run settles before pages are made: whether the page-count calls in a template need
 * the total page count, whether selective finalization is still allowed, and how sent detail
 * records become the rows a connector reads. The template cases go through static engine functions
 * on parsed JSON. The record case needs an engine with a job open and data sent before it asks for
 * rows.
 */
#include <gtest/gtest.h>

#include "engine/core/Json.h"
#include "engine/data/TConectorDatosReg.h"
#include "engine/facade/TQvEngine.h"

namespace qv {

// Forwards to engine members for the tests below. Conector passes the address of the engine's own
// line records, so the engine must be alive while the connector is built.
struct TQvEngineRunAccess {
    static bool Contiene(const Value& v) { return TQvEngine::ContieneFuncionPaginacionPrevia(v); }
    static bool Permite(const Value& v) { return TQvEngine::PermiteFinalizacionSelectiva(v, ""); }
    static Array Registros(const TQvEngine& e) { return e.RegistrosDetalleRuntime(); }
    static std::shared_ptr<TConectorDatosReg> Conector(const TQvEngine& e, const Value& r) {
        return TGeneradorPaginas::CrearConector(TDatosRun{e.aStructVar, e.aRegVar, e.aStructLine, &e.aRegLine}, r);
    }
};

namespace {

using Access = TQvEngineRunAccess;

// The two answers are separate: a lone LastPage() in cPageBreakCondition needs the total yet stays
// selective, while joining it with Pages() > 2 keeps the first true and turns the second false.
TEST(TQvEngineRun, PageCountFunctionsDecideTheMode) {
    struct Case {
        const char* templateJson;
        bool needsTotal;
        bool selective;
    } cases[] = {
        {R"j({"aObjects": [{"cText": "'Pagina ' + Page()"}]})j", false, true},
        {R"j({"aObjects": [{"cText": "Page() + ' de ' + Total Pages ( )"}]})j", true, true},
        {R"j({"aObjects": [{"cCondition": "TotalPages() > 1"}]})j", true, true},
        {R"j({"aObjects": [{"cPageBreakCondition": "LastPage()"}]})j", true, true},
        {R"j({"aObjects": [{"cPageBreakCondition": "LastPage() .AND. Pages() > 2"}]})j", true, false},
        {R"j({"aObjects": [{"cPageBreakConditionFormula": "LastPage()"}]})j", true, false},
        {R"j({"aLines": [{"formula": "IIf(LASTPAGE(), 1, 0)"}]})j", true, true},
        {R"j({"aObjects": [{"cName": "PageBy(x)"}]})j", true, false},
        {R"j({"cTemplateName": 7, "aObjects": []})j", false, true},
    };
    for (const auto& c : cases) {
        const Value t = JsonRead(c.templateJson).value;
        EXPECT_EQ(Access::Contiene(t), c.needsTotal) << c.templateJson;
        EXPECT_EQ(Access::Permite(t), c.selective) << c.templateJson;
    }
}

TEST(TQvEngineRun, RuntimeRecordsAndConnector) {
    TQvEngine engine;
    engine.SetEncodingUTF8();
    engine.SetPlantillaContent(Value(R"j({"cFormatVersion": "1.0", "aObjects": []})j"));
    engine.OpenJob();
    engine.SendDataVar(Value("datos"), Value(Hash{{"Cliente", "Ana"}}));
    engine.SendDetalle(Value("lineas"), Value(Hash{{"Texto", "uno"}}));
    engine.SendDetalle(Value("otros"), Value(Hash{{"N", 2}}));
    // Groups upper-cased, field names as sent; every record has every column.
    EXPECT_EQ(JsonWrite(Value(Access::Registros(engine))),
              R"j([{"LINEAS.Texto":"uno","OTROS.N":null},{"LINEAS.Texto":null,"OTROS.N":2}])j");
    // Index 1 picks the second record sent, so the list holds one record and the total is 1, not
    // 2.
    const auto conector = Access::Conector(engine, Value(Array{engine.GetRegLine()[1]}));
    EXPECT_EQ(conector->GetTotalLine(), 1);
    EXPECT_EQ(JsonWrite(conector->GetVariables().Get("DATOS.Cliente")), R"j("Ana")j");
    EXPECT_EQ(Access::Conector(engine, Value())->GetTotalLine(), 2);  // all records without a list
    engine.End();
}

}  // namespace
}  // namespace qv
