#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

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

struct TQvEngineExportAccess {
    static TExportacionTabular::Ensayo& Ensayo(TQvEngine& e) { return e.oEnsayoDatosTabulares; }
    static std::unique_ptr<TExportacionTabular> Empezar(TQvEngine& e, Array& registros, std::string& error) {
        return e.EmpezarDatosTabulares(*e.oPlantillaRuntime, registros, error);
    }
};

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

// The second thread reads the pages' own records, frozen, whatever they hold: large
// records, records holding a list. The pages and the data are the same either way.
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

// Every hash reachable from v (prototypes of derived hashes included) is frozen.
bool TodoCongelado(const Value& v, int nivel = 0) {
    if (nivel > 50) return true;
    if (const Array* a = v.ArrayPtr()) {
        for (const Value& e : *a) {
            if (!TodoCongelado(e, nivel + 1)) return false;
        }
    } else if (const Hash* h = v.HashPtr()) {
        if (!h->Congelado()) return false;
        for (const Hash::Entry& e : *h) {
            if (!TodoCongelado(e.value, nivel + 1)) return false;
        }
    }
    return true;
}

// What the second thread reads with the page run is frozen before the thread starts: the
// detail records with what their fields hold, the job's buffers, what the options hold.
TEST(TExportacionTabular, WhatTheThreadSharesIsFrozen) {
    Trabajo t(Plantilla("L.N + 1"), 30, [](Hash& r, int i) {
        Hash grande;
        for (int k = 0; k < 12; ++k) grande.Set("K" + std::to_string(k), i * k);
        r.Set("HASH", grande);
        r.Set("LISTA", Array{Value(Hash{{"a", i}}), Value(grande)});
    });
    Hash variables;
    for (int k = 0; k < 12; ++k) variables.Set("V" + std::to_string(k), Hash{{"x", k}});
    t.engine.SendDataVar(Value("D"), Value(variables));
    t.engine.SendDataVarAt(Value(3), Value("D"), Value(Hash{{"V1", Hash{{"y", 1}}}}));
    Array registros;
    std::string error;
    const auto exportacion = TQvEngineExportAccess::Empezar(t.engine, registros, error);
    ASSERT_TRUE(exportacion) << error;
    ASSERT_EQ(registros.size(), 30u);
    EXPECT_TRUE(TodoCongelado(Value(registros)));
    EXPECT_TRUE(TodoCongelado(Value(t.engine.aStructVar)));
    EXPECT_TRUE(TodoCongelado(Value(t.engine.aRegVar)));
    EXPECT_TRUE(TodoCongelado(Value(t.engine.aStructLine)));
    EXPECT_TRUE(TodoCongelado(t.engine.hOpcionesRuntime.Get("aDataVarChangesRuntime")));
    Array tablas;
    EXPECT_TRUE(exportacion->Tomar(1, tablas, error)) << error;
    ASSERT_EQ(tablas.size(), 1u);
    EXPECT_EQ(tablas[0].HashPtr()->Get("aRows").AsArray().size(), 30u);
}

// A second thread that fails, or cannot start, fails the run with its reason: no document,
// and nothing worked out again instead. A later run without the failure succeeds.
TEST(TExportacionTabular, AFailingThreadIsTheRunsError) {
    struct Case {
        const char* nombre;
        TExportacionTabular::Ensayo ensayo;
        std::string error;  // empty: the run succeeds
    } cases[] = {
        {"the thread cannot start",
         {[](std::function<void()>) -> std::thread {
              throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "sin hilos");
          },
          nullptr},
         "No se ha podido iniciar el calculo de los datos de las tablas: sin hilos: " +
             std::make_error_code(std::errc::resource_unavailable_try_again).message()},
        {"the work throws",
         {nullptr, [] { throw std::runtime_error("fallo de prueba"); }},
         "No se han podido calcular los datos de las tablas: fallo de prueba"},
        {"the work throws what is no exception",
         {nullptr, [] { throw 42; }},
         "No se han podido calcular los datos de las tablas: error desconocido"},
        {"a thread that starts", {[](std::function<void()> f) { return std::thread(std::move(f)); }, nullptr}, ""},
    };
    for (const char* tercera : {"'x'", "TotalPages()"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.nombre) + ", " + tercera);
            Trabajo t(Plantilla(tercera));
            TQvEngineExportAccess::Ensayo(t.engine) = c.ensayo;
            const auto doc = t.engine.RunEngine();
            EXPECT_EQ(t.engine.cLastError, c.error);
            if (!c.error.empty()) {
                EXPECT_FALSE(doc);
                EXPECT_FALSE(t.engine.GetDocumento());
                EXPECT_EQ(ValueToText(t.engine.GetPerformanceDiagnostics().Get("cMode")), "tabular-data-error");
                TQvEngineExportAccess::Ensayo(t.engine) = TExportacionTabular::Ensayo();
            }
            std::int64_t paginas = 0;
            EXPECT_EQ(t.Tabla(paginas).Get("aRows").AsArray().size(), 20u);
            EXPECT_EQ(t.engine.cLastError, "");
        }
    }
}

}  // namespace
}  // namespace qv
