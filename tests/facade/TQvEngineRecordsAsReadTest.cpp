// A run whose records only tables read builds each record as a table reaches it. Its pages
// are those of a run that holds the list of every record (the list the tables' data shares).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/facade/TQvEngine.h"

namespace qv {
namespace {

// A grouped list: group headers and footers look at the records beside each one, cells
// show the page count (rewritten from the record each cell shows), and a footer only the
// last page has makes that page again.
const std::string kAgrupada = R"j({"cFormatVersion": "1.0", "nPaperWidth": 100, "nPaperHeight": 80,
  "hAcumVars": {"sub": {"tipo": "numero", "formula": "L.N"}, "total": {"tipo": "numero", "formula": "L.N"}},
  "aObjects": [
    {"cType": "TTable", "cId": "t", "nLeft": 10, "nTop": 5, "nWidth": 80, "nHeight": 60,
     "hGroup": {"cBreakExpression": "L.G"},
     "hSections": {
       "groupHeader": {"aLines": [{"nHeight": 5, "aCells": [
         {"nWidth": 80, "hContent": {"cType": "TText", "hObject": {"cText": "'Grupo ' + L.G", "nFontSize": 8}}}]}]},
       "detail": {"aLines": [{"nHeight": 5, "aCells": [
         {"nWidth": 50, "hContent": {"cType": "TText", "hObject": {"cText": "L.NOMBRE + ' de ' + TotalPages()", "nFontSize": 8}}},
         {"nWidth": 30, "hContent": {"cType": "TText", "hObject": {"cText": "Transform(L.N, '9999')", "nFontSize": 8}}}]}]},
       "groupFooter": {"aLines": [{"nHeight": 5, "aResetAcumuladores": ["sub"], "aCells": [
         {"nWidth": 80, "hContent": {"cType": "TText", "hObject": {"cText": "'Suma ' + SUM.sub", "nFontSize": 8}}}]}]},
       "footer": {"aLines": [{"nHeight": 12, "aCells": [
         {"nWidth": 80, "hContent": {"cType": "TText", "hObject": {"cText": "'Total ' + SUM.total", "nFontSize": 8}}}]}]}}},
    {"cType": "TText", "cId": "pie", "nLeft": 10, "nTop": 70, "nWidth": 80, "nHeight": 5,
     "cText": "'Pagina ' + Page() + ' de ' + TotalPages()"}]})j";

// Two tables over the same records on one page, the second with shorter rows.
const std::string kDosTablas = R"j({"cFormatVersion": "1.0", "nPaperWidth": 100, "nPaperHeight": 300,
  "aObjects": [
    {"cType": "TTable", "cId": "a", "nLeft": 5, "nTop": 5, "nWidth": 40, "nHeight": 280,
     "hSections": {"detail": {"aLines": [{"nHeight": 4, "aCells": [
       {"nWidth": 40, "hContent": {"cType": "TText", "hObject": {"cText": "L.NOMBRE", "nFontSize": 6}}}]}]}}},
    {"cType": "TTable", "cId": "b", "nLeft": 50, "nTop": 5, "nWidth": 40, "nHeight": 280,
     "hSections": {"detail": {"aLines": [{"nHeight": 1, "aCells": [
       {"nWidth": 40, "hContent": {"cType": "TText", "hObject": {"cText": "Str(L.N)", "nFontSize": 2}}}]}]}}}]})j";

struct Hecho {
    std::vector<std::string> paginas;
    std::string paginacion;
};

Hecho Correr(const std::string& plantilla, int registros, bool lista) {
    TQvEngine e;
    e.SetEncodingUTF8();
    e.SetPlantillaContent(plantilla);
    // The tables' data shares the list of every record with the run.
    e.SetDatosTabulares(lista);
    e.OpenJob();
    for (int i = 0; i < registros; ++i) {
        e.SendDetalle("L", Hash{{"G", "g" + std::to_string(i / 7)}, {"NOMBRE", "n" + std::to_string(i)}, {"N", i}});
    }
    Hecho r;
    const auto doc = e.RunEngine();
    EXPECT_TRUE(doc) << e.cLastError;
    if (!doc) return r;
    for (std::int64_t n = 1; n <= doc->TotalPaginas(); ++n) r.paginas.push_back(JsonWrite(Value(doc->GetPagina(Value::Int(n)))));
    r.paginacion = JsonWrite(Value(e.GetPaginationDiagnostics()));
    e.End();
    return r;
}

TEST(TQvEngineRecordsAsRead, PagesAreThoseOfTheListOfEveryRecord) {
    const struct {
        const char* nombre;
        const std::string& plantilla;
        int registros;
    } cases[] = {
        {"one record", kAgrupada, 1},
        {"one page", kAgrupada, 5},
        {"a group across pages", kAgrupada, 30},
        {"many pages", kAgrupada, 400},
        // Past this many records the document spools from its first page.
        {"spooled", kAgrupada, 20500},
        // More records on a page than the few kept while a table reads them.
        {"two tables", kDosTablas, 900},
    };
    for (const auto& c : cases) {
        const Hecho lista = Correr(c.plantilla, c.registros, true);
        const Hecho leidos = Correr(c.plantilla, c.registros, false);
        ASSERT_FALSE(lista.paginas.empty()) << c.nombre;
        EXPECT_EQ(leidos.paginas.size(), lista.paginas.size()) << c.nombre;
        EXPECT_TRUE(leidos.paginas == lista.paginas) << c.nombre;
        EXPECT_EQ(leidos.paginacion, lista.paginacion) << c.nombre;
    }
}

}  // namespace
}  // namespace qv
