#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/facade/TExportacionTabular.h"
#include "engine/facade/TQvEngine.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/objects/TObjectBase.h"
#include "engine/template/TPlantilla.h"

namespace qv {
namespace {

// A list of L.N and L.NOMBRE, 5 mm lines in a 30 mm table (six records a page), with a
// third column that gives `tercera`.
std::string Plantilla(const std::string& tercera) {
    auto celda = [](const std::string& formula, int ancho) {
        Hash objeto{{"cText", formula}, {"nFontSize", 8}};
        return Value(Hash{{"nWidth", ancho}, {"hContent", Hash{{"cType", "TText"}, {"hObject", objeto}}}});
    };
    Hash detalle{{"aLines", Array{Value(Hash{{"nHeight", 5},
                                             {"aCells", Array{celda("L.N", 20), celda("L.NOMBRE", 40),
                                                              celda(tercera, 20)}}})}}};
    Hash tabla{{"cType", "TTable"}, {"cId", "lista"},  {"nLeft", 10},
               {"nTop", 5},         {"nWidth", 80},    {"nHeight", 30},
               {"hSections", Hash{{"detail", detalle}}}};
    return JsonWrite(Value(Hash{{"cFormatVersion", "1.0"},
                                {"nPaperWidth", 100},
                                {"nPaperHeight", 50},
                                {"aObjects", Array{Value(tabla)}}}));
}

struct Trabajo {
    TQvEngine engine;
    // `mas` adds fields to record i.
    explicit Trabajo(const std::string& plantilla, int registros = 20,
                     const std::function<void(Hash&, int)>& mas = nullptr) {
        engine.SetEncodingUTF8();
        engine.SetPlantillaContent(Value(plantilla));
        engine.OpenJob();
        for (int i = 1; i <= registros; ++i) {
            Hash registro{{"N", i}, {"NOMBRE", "Persona " + std::to_string(i)}};
            if (mas) mas(registro, i);
            engine.SendDetalle(Value("L"), Value(registro));
        }
    }
    ~Trabajo() { engine.End(); }

    // The first table's data after a run, and the run's page count.
    Hash Tabla(std::int64_t& paginas) {
        const auto doc = engine.RunEngine();
        EXPECT_TRUE(doc) << engine.cLastError;
        if (!doc) return Hash();
        paginas = doc->TotalPaginas();
        const Array tablas = doc->GetDataTables();
        EXPECT_EQ(tablas.size(), 1u);
        return tablas.empty() ? Hash() : tablas[0].AsHash();
    }
};

// The data is worked out alongside the pages, before the page total is known: what it
// answers must be what the finished run knows.
TEST(TExportacionTabular, DataIsTheFinishedRunsWhateverItAsks) {
    struct Case {
        const char* tercera;
        bool conTotal;  // the third column is the page total
    } cases[] = {{"'x'", false}, {"TotalPages()", true}, {"Pages()", true}, {"Page()", false}};
    for (const Case& c : cases) {
        Trabajo t(Plantilla(c.tercera));
        std::int64_t paginas = 0;
        const Hash tabla = t.Tabla(paginas);
        ASSERT_GT(paginas, 1) << c.tercera;
        const Array filas = tabla.Get("aRows").AsArray();
        ASSERT_EQ(filas.size(), 20u) << c.tercera;
        for (std::size_t i = 0; i < filas.size(); ++i) {
            const Array fila = filas[i].AsArray();
            ASSERT_EQ(fila.size(), 3u);
            EXPECT_EQ(ValueToInt(fila[0]), static_cast<std::int64_t>(i + 1));
            EXPECT_EQ(ValueToText(fila[1]), "Persona " + std::to_string(i + 1));
            // The tables' data is evaluated as one page of a finished run.
            const std::string esperado = c.conTotal ? std::to_string(paginas) : std::string(c.tercera) == "'x'" ? "x" : "1";
            EXPECT_EQ(ValueToText(fila[2]), esperado) << c.tercera << " row " << i;
        }
    }
}

// The second thread reads the pages' own records when they hold only scalars, large
// records included (they are indexed first); records holding a list get copies. The
// pages and the data are the same either way.
TEST(TExportacionTabular, DataOverRecordsOfEveryShape) {
    struct Case {
        const char* nombre;
        const char* tercera;
        std::function<void(Hash&, int)> mas;
        std::function<std::string(int)> esperado;
    } cases[] = {
        {"two fields", "L.N * 2", nullptr, [](int i) { return std::to_string(i * 2); }},
        {"twelve fields", "L.F9 + L.F10",
         [](Hash& r, int i) {
             for (int k = 1; k <= 10; ++k) r.Set("F" + std::to_string(k), i * k);
         },
         [](int i) { return std::to_string(i * 19); }},
        {"a field holding a list", "L.N + 1", [](Hash& r, int i) { r.Set("LISTA", Array{Value(i), Value("x")}); },
         [](int i) { return std::to_string(i + 1); }},
    };
    for (const Case& c : cases) {
        Trabajo t(Plantilla(c.tercera), 40, c.mas);
        std::int64_t paginas = 0;
        const Hash tabla = t.Tabla(paginas);
        EXPECT_EQ(paginas, 7) << c.nombre;  // six records a page
        const Array filas = tabla.Get("aRows").AsArray();
        ASSERT_EQ(filas.size(), 40u) << c.nombre;
        for (std::size_t i = 0; i < filas.size(); ++i) {
            const Array fila = filas[i].AsArray();
            ASSERT_EQ(fila.size(), 3u);
            EXPECT_EQ(ValueToText(fila[1]), "Persona " + std::to_string(i + 1)) << c.nombre;
            EXPECT_EQ(ValueToText(fila[2]), c.esperado(static_cast<int>(i) + 1)) << c.nombre << " row " << i;
        }
        // The last page's records are the last records.
        const auto doc = t.engine.oDocumento;
        ASSERT_TRUE(doc);
        const Hash ultima = doc->GetPagina(Value::Int(paginas));
        const std::string json = JsonWrite(Value(ultima));
        EXPECT_NE(json.find("Persona 40"), std::string::npos) << c.nombre;
        EXPECT_NE(json.find(c.esperado(40)), std::string::npos) << c.nombre;
    }
}

// A host may change the run's template after opening the job: the data follows it.
TEST(TExportacionTabular, DataFollowsTheHostsChangesToTheTemplate) {
    Trabajo t(Plantilla("'x'"));
    auto& objetos = t.engine.oPlantillaRuntime->oDocumento->aObjects;
    ASSERT_FALSE(objetos.empty());
    objetos.front()->cName = "Cambiada";
    std::int64_t paginas = 0;
    EXPECT_EQ(ValueToText(t.Tabla(paginas).Get("cName")), "Cambiada");
}

TEST(TExportacionTabular, OnlyTheTotalsFunctionsAskForTheTotal) {
    struct Case {
        const char* formula;
        bool pregunta;
    } cases[] = {{"Page()", false},      {"RecNo()", false},          {"1 + 2", false},
                 {"Pages()", true},      {"TotalPages()", true},      {"LastPage()", true},
                 {"Str(Pages())", true}, {"IIf(.F., 1, Pages())", true},
                 // A branch not taken leaves the result free of the total.
                 {"IIf(.T., 1, Pages())", false}};
    for (const Case& c : cases) {
        const auto evaluador = TFabricaEvaluador::Crear();
        evaluador->Evaluar(Value(c.formula), Value(Hash()));
        EXPECT_EQ(evaluador->lTotalPaginasConsultado, c.pregunta) << c.formula;
        evaluador->End();
    }
}

TEST(TExportacionTabular, DeepCopySharesNoContainer) {
    const Value original =
        Value(Hash{{"a", Array{Value(Hash{{"b", "un texto bastante largo para no ir en linea"}}), Value(1)}},
                   {"c", Hash{{"d", Array()}}}});
    Value copia;
    ASSERT_TRUE(TExportacionTabular::CopiaProfunda(original, copia));
    EXPECT_TRUE(DeepEquals(original, copia));
    const Hash& o = *original.HashPtr();
    const Hash& c = *copia.HashPtr();
    EXPECT_FALSE(o.SameAs(c));
    EXPECT_FALSE(o.Get("a").ArrayPtr()->SameAs(*c.Get("a").ArrayPtr()));
    EXPECT_FALSE((*o.Get("a").ArrayPtr())[0].HashPtr()->SameAs(*(*c.Get("a").ArrayPtr())[0].HashPtr()));
    EXPECT_FALSE(o.Get("c").HashPtr()->Get("d").ArrayPtr()->SameAs(*c.Get("c").HashPtr()->Get("d").ArrayPtr()));

    // A value nested past what a copy follows is refused, not copied halfway.
    Value hondo = Value(Array());
    for (int i = 0; i < 200; ++i) hondo = Value(Array{hondo});
    EXPECT_FALSE(TExportacionTabular::CopiaProfunda(hondo, copia));
}

}  // namespace
}  // namespace qv
