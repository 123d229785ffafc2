// The page loop and page-number finalization without the facade: a stand-in for a table
// consumes records page by page while the loop carries accumulators and continuations.
#include "engine/execution/TGeneradorPaginas.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/objects/TObjectBase.h"
#include "engine/template/TDocument.h"
#include "engine/template/TPlantilla.h"
#include "tests/execution/TMotorEjecucionTestUtil.h"

namespace qv {
namespace {

using ejecucion_test::Leer;

// Prints up to porPagina records from the first one not yet consumed, adds each to the
// accumulators, and gives a record listed in largos a second page: its first part
// leaves a continuation, its second part consumes it.
class Consumidor : public TObjectBase {
  public:
    int porPagina = 4;
    std::set<std::int64_t> largos;
    int llamadas = 0;
    bool consume = true;

    bool ConsumeRegistrosDetalle() const override { return consume; }

    Value GenerarRenderizable(IContextoObjeto& c) override {
        ++llamadas;
        auto& ctx = dynamic_cast<TContextoEjecucion&>(c);
        const Hash& o = ctx.GetOpciones();
        const std::int64_t base = ValueToInt(o.Get("nRegistroBase"));
        const Array* registros = o.Get("aRegistrosDetalleRuntime").ArrayPtr();
        const std::int64_t n = registros ? static_cast<std::int64_t>(registros->size()) : 0;
        Array out;
        double y = 10;
        const auto linea = [&](const std::string& texto) {
            out.Add(Hash{{"tipo", "texto"}, {"id", "t"}, {"y", y}, {"alto", 5}, {"texto", texto}});
            y += 5;
        };
        for (std::int64_t i = base, puestos = 0; i < n && puestos < porPagina; ++i, ++puestos) {
            const Value& r = (*registros)[static_cast<std::size_t>(i)];
            const std::string texto = "r" + ValueToText(r.AsHash().Get("LINEAS.N"));
            if (largos.contains(i)) {
                const Hash cont = ctx.GetContinuacionTabla("tabla");
                if (cont.empty()) {
                    linea(texto + " parte 1");
                    ctx.SetContinuacionTabla("tabla", Value::Int(i), Value::Int(1));
                    break;
                }
                linea(texto + " parte 2");
                ctx.ClearContinuacionTabla("tabla");
            } else {
                linea(texto);
            }
            ctx.PushRegistroDetalle(r, Value::Int(i), Value::Int(n), Value(), Value());
            ctx.AcumularDetalle();
            ctx.PopRegistroDetalle();
            ctx.MarcarRegistroDetalleConsumido(Value::Int(i));
        }
        return Value(out);
    }
};

struct Generador {
    TPlantilla plantilla;
    std::shared_ptr<Consumidor> consumidor = std::make_shared<Consumidor>();
    Hash perf, pag;
    std::string cLastError;
    TFilasDetalle filas;
    TDatosRun datos;
    TEnlaceRun enlace;
    std::vector<std::int64_t> paginasInformadas;

    explicit Generador(int registros, const std::string& otros = "") {
        const std::string json = R"j({"hAcumVars": {"TOTAL": {"formula": "LINEAS.N"}}, "aObjects": [)j" + otros +
                                 R"j({"cType": "TText", "cId": "suma", "nTop": 270, "nWidth": 100, "nHeight": 6,
              "cText": "'suma ' + SUM.TOTAL"},
             {"cType": "TText", "cId": "pie", "nTop": 280, "nWidth": 100, "nHeight": 6,
              "cText": "'Pagina ' + Page() + ' de ' + TotalPages()"}]})j";
        plantilla.SetData(Leer(json.c_str()));
        plantilla.Create();
        auto& objetos = plantilla.oDocumento->aObjects;
        objetos.insert(objetos.begin(), consumidor);
        datos.aStructLine = Array{Value(Hash{{"grupo", "LINEAS"}, {"nombre", "N"}, {"tipo", "numerico"}})};
        for (int i = 1; i <= registros; ++i) filas.Agregar({{0, Value::Int(i)}});
        datos.pFilas = &filas;
        enlace.fPaginaAnadida = [this](std::int64_t p) {
            paginasInformadas.push_back(p);
            return true;
        };
    }

    std::unique_ptr<TGeneradorPaginas> Crear() {
        Hash comunes{{"hUserVars", plantilla.GetUserVars()}, {"hAcumVars", plantilla.GetAcumVars()}};
        return std::make_unique<TGeneradorPaginas>(plantilla, comunes, datos, enlace, perf, pag, cLastError);
    }
};

// Every text of every page, one string per page.
std::vector<std::string> Paginas(TDocumentoRenderizable& doc) {
    std::vector<std::string> out;
    for (std::int64_t i = 1; i <= doc.TotalPaginas(); ++i) {
        std::string s;
        for (const Value& r : *doc.GetPagina(Value::Int(i)).Get("objetos").ArrayPtr()) {
            if (!s.empty()) s += " | ";
            s += ValueToText(r.AsHash().Get("texto"));
        }
        out.push_back(s);
    }
    return out;
}

TEST(TGeneradorPaginas, LoopCarriesAccumulatorsAndContinuationsAcrossPages) {
    // Ten records, four a page; record 6 (index 5) takes two pages.
    Generador g(10);
    g.consumidor->largos = {5};
    auto doc = g.Crear()->GenerarPaginas(std::nullopt);
    ASSERT_TRUE(doc) << g.cLastError;
    EXPECT_EQ(Paginas(*doc), (std::vector<std::string>{
                                 "r1 | r2 | r3 | r4 | suma 10 | Pagina 1 de 4",
                                 "r5 | r6 parte 1 | suma 15 | Pagina 2 de 4",
                                 "r6 parte 2 | r7 | r8 | r9 | suma 45 | Pagina 3 de 4",
                                 "r10 | suma 55 | Pagina 4 de 4",
                             }));
    EXPECT_EQ(JsonWrite(Value(g.pag)),
              R"j({"nTotalDataLines":10,"nLastDataLine":10,"nPages":4,"cTerminationReason":"all-data-consumed","lLastPageSplit":false,"nLastPageSplitPages":0})j");
    EXPECT_EQ(ValueToInt(g.perf.Get("nPageExecutions")), 4);
    EXPECT_EQ(g.paginasInformadas, (std::vector<std::int64_t>{1, 2, 3, 4}));
    // Four pages and one re-execution of the last page as the known last page.
    EXPECT_EQ(g.consumidor->llamadas, 5);
}

TEST(TGeneradorPaginas, SplitTextThatGrowsWithTheTotalContinuesAfterItsOwnPages) {
    // Every execution splits a four-line text over two pages; once the total passes 2 it
    // gains a fifth line, which goes onto a page added after each text's last fragment.
    Generador g(8, R"j({"cType": "TText", "cId": "largo", "nTop": 100, "nWidth": 100, "nHeight": 8, "nFontSize": 10,
        "lAllowPageBreak": true,
        "cText": "'a' + Chr(10) + 'b' + Chr(10) + 'c' + Chr(10) + 'd' + IIf(TotalPages() > 2, Chr(10) + 'e', '')"},)j");
    auto doc = g.Crear()->GenerarPaginas(std::nullopt);
    ASSERT_TRUE(doc) << g.cLastError;
    EXPECT_EQ(Paginas(*doc), (std::vector<std::string>{
                                 "r1 | r2 | r3 | r4 | a\nb | suma 10 | Pagina 1 de 6",
                                 "c\nd",
                                 "e",
                                 "r5 | r6 | r7 | r8 | a\nb | suma 36 | Pagina 4 de 6",
                                 "c\nd",
                                 "e",
                             }));
    EXPECT_EQ(ValueToInt(g.pag.Get("nPages")), 6);
}

TEST(TGeneradorPaginas, ManyPagesWithAKnownTotal) {
    Generador g(2000);
    g.consumidor->porPagina = 3;
    auto doc = g.Crear()->GenerarPaginas(667);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->TotalPaginas(), 667);
    const auto paginas = Paginas(*doc);
    EXPECT_EQ(paginas[0], "r1 | r2 | r3 | suma 6 | Pagina 1 de 667");
    EXPECT_EQ(paginas[666], "r1999 | r2000 | suma 2001000 | Pagina 667 de 667");
    // A known total needs no finalization: one execution a page.
    EXPECT_EQ(g.consumidor->llamadas, 667);
}

TEST(TGeneradorPaginas, LoopEndsWithTheReasonThatStoppedIt) {
    struct Case {
        int porPagina;
        bool cancelar;
        const char* motivo;
        std::int64_t paginas;  // -1: no document
    } cases[] = {
        {0, false, "stalled-without-consuming-data", 1},
        {4, true, "canceled", -1},
    };
    for (const Case& c : cases) {
        Generador g(10);
        g.consumidor->porPagina = c.porPagina;
        bool cancelado = false;
        g.enlace.fCancelado = [&] { return cancelado; };
        if (c.cancelar) {
            g.enlace.fPaginaAnadida = [&](std::int64_t p) {
                cancelado = p >= 2;
                return !cancelado;
            };
        }
        auto doc = g.Crear()->GenerarPaginas(std::nullopt);
        EXPECT_EQ(ValueToText(g.pag.Get("cTerminationReason")), c.motivo);
        if (c.paginas < 0) {
            EXPECT_FALSE(doc) << c.motivo;
        } else {
            ASSERT_TRUE(doc) << c.motivo;
            EXPECT_EQ(doc->TotalPaginas(), c.paginas);
        }
    }
}

TEST(TGeneradorPaginas, FinalizationRunsNothingAgainWhenNoObjectConsumesRecords) {
    // Nothing consumes: the loop stalls on its first page, and running that page again as
    // the last page could not change it.
    Generador g(10);
    g.consumidor->consume = false;
    g.consumidor->porPagina = 0;
    auto doc = g.Crear()->GenerarPaginas(std::nullopt);
    ASSERT_TRUE(doc);
    EXPECT_EQ(g.consumidor->llamadas, 1);
    EXPECT_EQ(Paginas(*doc), std::vector<std::string>{"suma 0 | Pagina 1 de 1"});
}

TEST(TGeneradorPaginas, SingleExecutionReportsWhatHappened) {
    Generador g(0);
    g.consumidor->porPagina = 0;
    auto doc = g.Crear()->GenerarUnaEjecucion();
    ASSERT_TRUE(doc);
    EXPECT_EQ(JsonWrite(Value(g.pag)),
              R"j({"nTotalDataLines":0,"nLastDataLine":0,"nPages":1,"cTerminationReason":"all-data-consumed","lLastPageSplit":false,"nLastPageSplitPages":0})j");
}

// Records as the tables read them: "GROUP.name" keys in column order, nil for what a
// record did not send, whether it was kept with a slot per column or as sent.
TEST(TGeneradorPaginas, DetailRecordsHoldEveryColumnByItsKey) {
    auto columna = [](const char* grupo, const char* nombre) {
        return Value(Hash{{"grupo", grupo}, {"nombre", nombre}});
    };
    struct Caso {
        const char* nombre;
        Array columnas;
        std::vector<std::vector<TFilasDetalle::Campo>> filas;
        bool densas;
        const char* esperado;
    };
    const Caso casos[] = {
        {"sent fields, gaps and order", Array{columna("lineas", "A"), columna("LINEAS", "b"), columna("x", "C")},
         {{{0, Value(1)}, {2, Value("z")}}, {{2, Value(true)}, {1, Value(2.5)}}, {}},
         false,
         R"([{"LINEAS.A":1,"LINEAS.b":null,"X.C":"z"},{"LINEAS.A":null,"LINEAS.b":2.5,"X.C":true},)"
         R"({"LINEAS.A":null,"LINEAS.b":null,"X.C":null}])"},
        {"kept rows", Array{columna("L", "A"), columna("L", "B")},
         {{{1, Value("y")}}, {{0, Value(3)}, {1, Value(4)}}},
         true,
         R"([{"L.A":null,"L.B":"y"},{"L.A":3,"L.B":4}])"},
        {"a column past the list is left out", Array{columna("L", "A")},
         {{{0, Value(1)}, {1, Value(2)}}},
         false,
         R"([{"L.A":1}])"},
        // A key named twice keeps its first place and the value of its last column,
        // nil when that record did not send it.
        {"repeated key", Array{columna("L", "A"), columna("L", "B"), columna("l", "A")},
         {{{0, Value(1)}, {2, Value(9)}}, {{0, Value(1)}, {1, Value(2)}}},
         false,
         R"([{"L.A":9,"L.B":null},{"L.A":null,"L.B":2}])"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TFilasDetalle filas;
        for (const auto& f : c.filas) filas.Agregar(f);
        if (c.densas) filas.Densas(c.columnas.size());
        const TDatosRun datos{Array(), Array(), c.columnas, &filas};
        EXPECT_EQ(JsonWrite(Value(TGeneradorPaginas::RegistrosDetalle(datos))), c.esperado);
    }
}

}  // namespace
}  // namespace qv
