#include <gtest/gtest.h>

#include <string>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TAvisosRun.h"

namespace qv {
namespace {

Hash Descarte(const char* id, const char* motivo) {
    return Hash{{"id", id}, {"tipo", "TText"}, {"nombre", "Texto"}, {"motivo", motivo}, {"condicion", ""}};
}

// The same warning on the same page counts once; on another page it counts again.
// Notices are kept and counted apart from the warnings.
TEST(TAvisosRun, CountsEachDistinctEntryOncePerPage) {
    TAvisosRun a;
    a.AnadirGeneral("plantilla");
    a.Recoger(Array{"x", "x", "y"}, Array{"n"},
              Array{Descarte("d", "condicion falsa"), Descarte("d", "condicion falsa")}, 1);
    a.Recoger(Array{"x"}, Array{"n", "n"}, Array{Descarte("d", "condicion falsa"), Descarte("d", "visible=false")},
              2);
    a.Recoger(Array{"x"}, Array{"n"}, Array{}, 2);  // the last page run again
    EXPECT_EQ(a.NumeroAvisos(), 4);
    EXPECT_EQ(a.NumeroNotas(), 2);
    EXPECT_EQ(a.NumeroDescartados(), 3);
    EXPECT_EQ(JsonWrite(Value(a.Resumen())),
              R"j({"nAvisos":4,"aAvisos":[{"cMensaje":"plantilla","cTipo":"warning","nPaginas":0,"nPrimeraPagina":0},)j"
              R"j({"cMensaje":"x","cTipo":"warning","nPaginas":2,"nPrimeraPagina":1},)j"
              R"j({"cMensaje":"y","cTipo":"warning","nPaginas":1,"nPrimeraPagina":1}],)j"
              R"j("nNotas":2,"aNotas":[{"cMensaje":"n","cTipo":"notice","nPaginas":2,"nPrimeraPagina":1}],)j"
              R"j("nObjetosDescartados":3,"aObjetosDescartados":[)j"
              R"j({"id":"d","tipo":"TText","nombre":"Texto","motivo":"condicion falsa","condicion":"","nPaginas":2,"nPrimeraPagina":1},)j"
              R"j({"id":"d","tipo":"TText","nombre":"Texto","motivo":"visible=false","condicion":"","nPaginas":1,"nPrimeraPagina":2}],)j"
              R"j("lTruncado":false})j");

    // The measuring pass is forgotten; what the template said stays.
    a.VaciarEjecuciones();
    EXPECT_EQ(a.NumeroAvisos(), 1);
    EXPECT_EQ(a.NumeroNotas(), 0);
    EXPECT_EQ(a.NumeroDescartados(), 0);
    a.Vaciar();
    EXPECT_EQ(a.NumeroAvisos(), 0);
}

// A run with a different warning on every record keeps a bounded list and exact totals.
TEST(TAvisosRun, ManyDistinctEntriesKeepABoundedList) {
    TAvisosRun a;
    for (int i = 0; i < 1000; ++i) {
        a.AnadirGeneral("g" + std::to_string(i));
        a.Recoger(Array{Value("w" + std::to_string(i))}, Array{}, Array{Descarte(std::to_string(i).c_str(), "m")}, i + 1);
    }
    const Hash r = a.Resumen();
    EXPECT_EQ(a.NumeroAvisos(), 2000);
    EXPECT_EQ(a.NumeroDescartados(), 1000);
    EXPECT_EQ(r.Get("aAvisos").ArrayPtr()->size(), 2 * TAvisosRun::kMaxDistintos);
    EXPECT_EQ(r.Get("aObjetosDescartados").ArrayPtr()->size(), TAvisosRun::kMaxDistintos);
    EXPECT_TRUE(r.Get("lTruncado").AsBool());
}

}  // namespace
}  // namespace qv
