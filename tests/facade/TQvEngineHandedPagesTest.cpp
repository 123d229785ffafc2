// Pages handed to a host while the run goes: what the host ends up with (the pages it took,
// with their page-count texts as they ended, and the pages left in the document) is the
// document of a run that kept every page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/facade/TQvEngine.h"

namespace qv {
namespace {

// A list whose cells and footer show the page count, with a footer only the last page shows.
const std::string kLista = R"j({"cFormatVersion": "1.0", "nPaperWidth": 100, "nPaperHeight": 80,
  "hAcumVars": {"total": {"tipo": "numero", "formula": "L.N"}},
  "aObjects": [
    {"cType": "TTable", "cId": "t", "nLeft": 10, "nTop": 5, "nWidth": 80, "nHeight": 60,
     "hSections": {
       "detail": {"aLines": [{"nHeight": 5, "aCells": [
         {"nWidth": 50, "hContent": {"cType": "TText", "hObject": {"cText": "L.NOMBRE", "nFontSize": 8}}},
         {"nWidth": 30, "hContent": {"cType": "TText", "hObject": {"cText": "'de ' + TotalPages()", "nFontSize": 8}}}]}]},
       "footer": {"aLines": [{"nHeight": 12, "aCells": [
         {"nWidth": 80, "hContent": {"cType": "TText", "hObject": {"cText": "'Total ' + SUM.total", "nFontSize": 8}}}]}]}}},
    {"cType": "TText", "cId": "pie", "nLeft": 10, "nTop": 70, "nWidth": 80, "nHeight": 5,
     "cText": "'Pagina ' + Page() + ' de ' + TotalPages()"}PLUS]})j";

std::string Plantilla(const std::string& mas) {
    std::string t = kLista;
    t.replace(t.find("PLUS"), 4, mas);
    return t;
}

struct Hecho {
    std::vector<std::string> paginas;  // as the host ends up with them
    std::string paginacion;
    std::string modo;
    int ofrecidas = 0, tomadas = 0;
    bool leidaEsError = true;  // reading a page the host took back is an error
};

enum class Toma { Nada, Todo, Alternas };

Hecho Correr(const std::string& plantilla, int registros, Toma toma) {
    TQvEngine e;
    e.SetEncodingUTF8();
    e.SetPlantillaContent(plantilla);
    e.OpenJob();
    for (int i = 0; i < registros; ++i) e.SendDetalle("L", Hash{{"NOMBRE", "n" + std::to_string(i)}, {"N", i}});
    Hecho r;
    std::vector<std::string> tomadas;  // JSON of each page taken, in the order taken
    if (toma != Toma::Nada) {
        e.SetEntregaPaginas([&](const TDocumentoRenderizable&, const Hash& pagina, const std::vector<std::int64_t>& marcados) {
            const int n = r.ofrecidas++;
            if (toma == Toma::Alternas && n % 2 == 1) return false;
            // Every position named is a page-count text of the page.
            const Array& objetos = *pagina.Get("objetos").ArrayPtr();
            for (std::int64_t m : marcados) {
                EXPECT_NE(ValueToText(objetos[static_cast<std::size_t>(m - 1)].AsHash().Get("formula")).find("TotalPages"),
                          std::string::npos);
            }
            tomadas.push_back(JsonWrite(Value(pagina)));
            ++r.tomadas;
            return true;
        });
    }
    const auto doc = e.RunEngine();
    EXPECT_TRUE(doc) << e.cLastError;
    if (!doc) return r;
    for (std::int64_t n = 1; n <= doc->TotalPaginas(); ++n) {
        const std::int64_t k = doc->OrdenEntrega(n);
        if (k < 0) {
            r.paginas.push_back(JsonWrite(Value(doc->GetPagina(Value::Int(n)))));
            continue;
        }
        Hash pagina = JsonRead(tomadas.at(static_cast<std::size_t>(k))).value.AsHash();
        Array marcados;
        EXPECT_TRUE(doc->GetRegistrosMarcados(Value::Int(n), marcados));
        Array& objetos = *pagina.Find("objetos")->ArrayPtr();
        for (const Value& m : marcados) {
            objetos[static_cast<std::size_t>(ValueToInt(HGet(m, "nIndex", Value())) - 1)] = HGet(m, "hRegistro", Value());
        }
        r.paginas.push_back(JsonWrite(Value(pagina)));
        std::string error;
        doc->LeerPagina(n, error);
        r.leidaEsError = r.leidaEsError && !error.empty();
    }
    // Every page taken is a page of the document: none was made again after it was handed over.
    std::vector<std::int64_t> ordenes;
    for (std::int64_t n = 1; n <= doc->TotalPaginas(); ++n) {
        if (doc->OrdenEntrega(n) >= 0) ordenes.push_back(doc->OrdenEntrega(n));
    }
    std::vector<std::int64_t> todas(tomadas.size());
    for (std::size_t k = 0; k < todas.size(); ++k) todas[k] = static_cast<std::int64_t>(k);
    EXPECT_EQ(ordenes, todas);
    r.paginacion = JsonWrite(Value(e.GetPaginationDiagnostics()));
    r.modo = ValueToText(e.GetPerformanceDiagnostics().Get("cMode"));
    e.End();
    return r;
}

TEST(TQvEngineHandedPages, WhatTheHostTookAndWhatIsLeftMakeTheDocument) {
    struct Case {
        const char* nombre;
        std::string plantilla;
        int registros;
        const char* modo;
        std::vector<Toma> tomas = {Toma::Todo, Toma::Alternas};
    } cases[] = {
        {"one page", Plantilla(""), 3, "single-pass-selective-finalization"},
        // Around a full last page, where the footer takes the room of the last records.
        {"full last page a", Plantilla(""), 20, "single-pass-selective-finalization"},
        {"full last page b", Plantilla(""), 21, "single-pass-selective-finalization"},
        {"full last page c", Plantilla(""), 22, "single-pass-selective-finalization"},
        {"many pages", Plantilla(""), 250, "single-pass-selective-finalization"},
        // Past this many records the run's document spools from its first page.
        {"spooled", Plantilla(""), 20500, "single-pass-selective-finalization", {Toma::Alternas}},
        {"two passes", Plantilla(R"j(, {"cType": "TText", "cId": "x", "nTop": 75, "nHeight": 3, "cText": "''",
                                        "cPageBreakCondition": "LastPage() .AND. Pages() > 2"})j"),
         60, "two-pass"},
    };
    for (const Case& c : cases) {
        const Hecho base = Correr(c.plantilla, c.registros, Toma::Nada);
        ASSERT_FALSE(base.paginas.empty()) << c.nombre;
        EXPECT_EQ(base.modo, c.modo) << c.nombre;
        for (Toma toma : c.tomas) {
            const Hecho r = Correr(c.plantilla, c.registros, toma);
            EXPECT_EQ(r.paginas, base.paginas) << c.nombre;
            EXPECT_EQ(r.paginacion, base.paginacion) << c.nombre;
            EXPECT_TRUE(r.leidaEsError) << c.nombre;
            // Every page but those the last execution made is offered once.
            const int total = static_cast<int>(base.paginas.size());
            EXPECT_LE(r.ofrecidas, total) << c.nombre;
            EXPECT_GE(r.ofrecidas, total > 1 ? 1 : 0) << c.nombre;
            if (toma == Toma::Todo) {
                EXPECT_EQ(r.tomadas, r.ofrecidas) << c.nombre;
            } else {
                EXPECT_EQ(r.tomadas, (r.ofrecidas + 1) / 2) << c.nombre;
            }
        }
    }
}

TEST(TQvEngineHandedPages, ACancelledRunAnswersNoDocument) {
    TQvEngine e;
    e.SetEncodingUTF8();
    e.SetPlantillaContent(Plantilla(""));
    e.OpenJob();
    for (int i = 0; i < 200; ++i) e.SendDetalle("L", Hash{{"NOMBRE", "n"}, {"N", i}});
    int tomadas = 0;
    e.SetEntregaPaginas([&](const TDocumentoRenderizable&, const Hash&, const std::vector<std::int64_t>&) {
        ++tomadas;
        return true;
    });
    e.SetProgressCallback(Value(Callable([&](std::span<const Value>) { return Value(tomadas < 3); })));
    EXPECT_EQ(e.RunEngine(), nullptr);
    EXPECT_TRUE(e.WasCanceled());
    EXPECT_GE(tomadas, 3);
    e.End();
}

}  // namespace
}  // namespace qv
