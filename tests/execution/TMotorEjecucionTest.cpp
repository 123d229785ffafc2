/*
 * Runs the execution engine from a JSON template and data to a finished document, and checks
 * pages, warnings, timings and what happens when a collaborator is missing. Ejecucion holds the
 * template, context and engines of one run; a test builds it, may alter the template's objects or
 * unset a collaborator, then calls Ejecutar. Objects render in template order, lists of records
 * they answer are spliced in, flow groups are closed up, and pagination makes the pages. Paginas
 * and Resumen turn the document into text, so that a whole layout is checked by one string
 * comparison.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TConectorDatosReg.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/execution/TMotorComposicion.h"
#include "engine/execution/TMotorEjecucion.h"
#include "engine/execution/TMotorPaginacion.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/objects/TObjectBase.h"
#include "engine/template/TPlantilla.h"
#include "tests/execution/TMotorEjecucionTestUtil.h"

namespace qv {
namespace {

using ejecucion_test::Ejecucion;
using ejecucion_test::Leer;

// The pages of a document, each an array of its records, as indented JSON.
std::string Paginas(const std::shared_ptr<TDocumentoRenderizable>& doc) {
    // A run without a document becomes the text null, so the test fails on the comparison instead
    // of on a null pointer.
    if (!doc) return "null";
    Array paginas;
    for (std::int64_t i = 1; i <= doc->TotalPaginas(); ++i) paginas.Add(doc->GetPagina(i));
    return JsonWrite(paginas, true);
}

// Only the named keys of every record of every page, for tests about placement.
std::string Resumen(const std::shared_ptr<TDocumentoRenderizable>& doc,
                    const std::vector<const char*>& claves) {
    if (!doc) return "null";
    Array paginas;
    for (std::int64_t i = 1; i <= doc->TotalPaginas(); ++i) {
        Array registros;
        for (const Value& r : HGet(doc->GetPagina(i), "objetos", Array()).AsArray()) {
            Hash h;
            // Keys follow the order of claves, not that of the record, and a key the record lacks
            // is left out. An element that is not a record has a null HashPtr and finds nothing.
            for (const char* k : claves)
                if (const Value* v = r.HashPtr() ? r.HashPtr()->Find(k) : nullptr) h.Set(k, *v);
            // Added even when empty, so an element without the named keys still shows as {} in its
            // place.
            registros.Add(h);
        }
        paginas.Add(registros);
    }
    return JsonWrite(paginas);
}

// The formula sits in the text object alone. For CLIENTE Ana and TOTAL 10.25, Str(20.5, 6, 2)
// gives six characters, a blank and 20.50, which is why the expected text has two blanks after the
// word total.
constexpr const char* kPlantillaPequena = R"json({
  "nPaperWidth": 100, "nPaperHeight": 50,
  "aObjects": [
    {"cType": "TRectangle", "cId": "marco", "nLeft": 5, "nTop": 5, "nWidth": 90, "nHeight": 40},
    {"cType": "TLine", "cId": "raya", "nLeft": 5, "nTop": 20, "nWidth": 90, "nHeight": 0},
    {"cType": "TText", "cId": "saludo", "nLeft": 10, "nTop": 10, "nWidth": 80, "nHeight": 6,
     "cText": "'Hola ' + DATOS.CLIENTE + ', total ' + Str(DATOS.TOTAL * 2, 6, 2)"
}
  ]
  })json";

// The whole document of a rectangle, a line and a text with a formula over the data.
constexpr const char* kDocumentoPequeno = R"json([
  {
    "objetos": [
      {
        "id": "marco",
        "tipo": "rectangulo",
        "x": 5,
        "y": 5,
        "ancho": 90,
        "alto": 40,
        "colorBorde": "#000000",
        "grosorBorde": 0.1,
        "bordeSuperior": true,
        "bordeDerecho": true,
        "bordeInferior": true,
        "bordeIzquierdo": true,
        "colorFondo": "#ffffff",
        "estiloRelleno": "solid",
        "patronRelleno": 1,
        "colorRelleno2": "#ffffff",
        "colorRelleno3": "#ffffff",
        "opacidadRelleno": 1,
        "factorGradienteRelleno": 50,
        "redondeo": 0,
        "rotacionOriginal": 0,
        "rotacion": 0,
        "opacidad": 1,
        "sombraTamano": 0,
        "sombraTransparencia": 50,
        "sombraColor": "#000000",
        "ordenOriginal": 1,
        "capa": 1,
        "zIndex": 1
      },
      {
        "id": "raya",
        "tipo": "linea",
        "x": 5,
        "y": 20,
        "ancho": 90,
        "alto": 0,
        "color": "#000000",
        "grosor": 0.1,
        "orientacion": "horizontal",
        "estilo": "solid",
        "rotacionOriginal": 0,
        "rotacion": 0,
        "opacidad": 1,
        "sombraTamano": 0,
        "sombraTransparencia": 50,
        "sombraColor": "#000000",
        "ordenOriginal": 2,
        "capa": 2,
        "zIndex": 2
      },
      {
        "id": "saludo",
        "tipo": "texto",
        "x": 10,
        "y": 10,
        "ancho": 80,
        "alto": 6,
        "texto": "Hola Ana, total  20.50",
        "formula": "'Hola ' + DATOS.CLIENTE + ', total ' + Str(DATOS.TOTAL * 2, 6, 2)",
        "formulaError": false,
        "formulaErrorMessage": "",
        "fuente": "Arial",
        "tamano": 12,
        "precisionFuente": 0,
        "familiaPitchFuente": 0,
        "color": "#000000",
        "opacidadTexto": 1,
        "alineacion": "left",
        "posicionDecimal": -10,
        "alineacionVertical": "top",
        "negrita": false,
        "cursiva": false,
        "subrayado": false,
        "tachado": false,
        "modoAjusteTexto": "wrap",
        "ajusteLinea": true,
        "forzarParticionPalabra": false,
        "permiteSaltoPagina": false,
        "interlineado": 0,
        "espaciadoParrafo": 0,
        "conservarParrafosVacios": true,
        "ajustado": false,
        "optimizarEspacios": false,
        "grupoFlujoTexto": "",
        "ordenFlujoTexto": 0,
        "alturaLineaFlujoTexto": 0,
        "alturaSuprimidaFlujoTexto": 0,
        "colorFondo": "#ffffff",
        "colorBorde": "#000000",
        "grosorBorde": 0.1,
        "bordeSuperior": false,
        "bordeDerecho": false,
        "bordeInferior": false,
        "bordeIzquierdo": false,
        "redondeo": 0,
        "rotacionOriginal": 0,
        "rotacion": 0,
        "opacidad": 1,
        "sombraTamano": 0,
        "sombraTransparencia": 50,
        "sombraColor": "#000000",
        "ordenOriginal": 3,
        "capa": 3,
        "zIndex": 3,
        "paddingSuperior": 0,
        "paddingDerecho": 0,
        "paddingInferior": 0,
        "paddingIzquierdo": 0
      }
    ]
  }
])json";

// The keys in the order the engine writes them; the test walks both by index, so a new timing must
// be added at its place here.
const char* const kClavesPerf[] = {"nSetupMs",
                                   "nCompositionMs",
                                   "nReflowMs",
                                   "nPaginationMs",
                                   "nTableSetupMs",
                                   "nTableRecordLoopMs",
                                   "nTableFinishMs",
                                   "nTablePartitionMs",
                                   "nTableRenderLinesMs",
                                   "nTableCellContentMs",
                                   "nTableAccumulateMs",
                                   "nTableRecordsExamined"};

TEST(TMotorEjecucion, SmallTemplateGivesOnePageWithItsRecordsInTemplateOrder) {
    // The second argument names the columns and the third gives one row of values in that order.
    Ejecucion e(kPlantillaPequena, R"([{"nombre":"CLIENTE"},{"nombre":"TOTAL"}])",
                R"([["Ana", 10.25]])");
    const std::shared_ptr<TDocumentoRenderizable> doc = e.motor.Ejecutar();
    ASSERT_NE(doc, nullptr);
    // Compared as raw text: a changed key order, default or number form fails here.
    EXPECT_EQ(Paginas(doc), kDocumentoPequeno);
    EXPECT_EQ(JsonWrite(doc->nAncho), "100");
    EXPECT_EQ(doc->cPaperHeightMode, "fixed");
    EXPECT_TRUE(e.contexto.GetAvisos().empty()) << JsonWrite(e.contexto.GetAvisos());

    // Every timing key, in order; times are never negative, no table ran.
    const Hash perf = e.motor.GetPerformanceDiagnostics();
    // Must stop the test on a mismatch, because the loop below indexes kClavesPerf by the size of
    // perf.
    ASSERT_EQ(perf.size(), std::size(kClavesPerf));
    for (std::size_t i = 0; i < perf.size(); ++i) {
        EXPECT_EQ(perf.KeyAt(i).view(), kClavesPerf[i]);
        EXPECT_TRUE(perf.ValueAt(i).IsNumber()) << kClavesPerf[i];
        EXPECT_GE(perf.ValueAt(i).AsDouble(), 0.0) << kClavesPerf[i];
    }
    EXPECT_EQ(JsonWrite(perf.Get("nTableSetupMs")), "0.0");
    EXPECT_EQ(JsonWrite(perf.Get("nTableRecordsExamined")), "0");
    // Steps are timed in fractions of a millisecond, so that sums over pages add up.
    for (const char* clave : {"nSetupMs", "nCompositionMs", "nReflowMs", "nPaginationMs"}) {
        // From the dot to the end there are four characters, the dot and three decimals: 0.125 has
        // size 5 and its dot at 1, so 5 - 1 = 4. A timer left at its initial 0.0 would give 3 - 1
        // = 2 and fail.
        const std::string texto = JsonWrite(perf.Get(clave));
        EXPECT_EQ(texto.size() - texto.find('.'), 4u) << clave << " " << texto;
    }

    // A copy: changing it leaves the engine's hash alone.
    Hash copia = e.motor.GetPerformanceDiagnostics();
    // An integer 99 is written without decimals, unlike a measured time, so the two texts cannot
    // match by chance.
    copia.Set("nSetupMs", 99);
    EXPECT_NE(JsonWrite(e.motor.GetPerformanceDiagnostics().Get("nSetupMs")), "99");

    // End empties the timings and lets go of the template and the context.
    e.motor.End();
    EXPECT_TRUE(e.motor.GetPerformanceDiagnostics().empty());
    EXPECT_EQ(e.motor.oPlantilla, nullptr);
    EXPECT_EQ(e.motor.oContextoEjecucion, nullptr);
}

TEST(TMotorEjecucion, TextsOfAFlowGroupCloseUpOverAnEmptyText) {
    // Text a is empty and may be dropped, as lKeepEmptyParagraphs is false; its line height of 5
    // moves b from 15 to 10. The rectangle and text c have no group and keep their places.
    Ejecucion e(R"json({"nPaperWidth": 100, "nPaperHeight": 100, "aObjects": [
      {"cType": "TText", "cId": "a", "nLeft": 10, "nTop": 10, "nWidth": 50, "nHeight": 5,
       "cText": "DATOS.VACIO", "cTextFlowGroup": "G", "nTextFlowLineHeight": 5,
       "lKeepEmptyParagraphs": false},
      {"cType": "TText", "cId": "b", "nLeft": 10, "nTop": 15, "nWidth": 50, "nHeight": 5,
       "cText": "DATOS.NOMBRE", "cTextFlowGroup": "G", "nTextFlowLineHeight": 5},
      {"cType": "TRectangle", "cId": "r", "nLeft": 0, "nTop": 15, "nWidth": 5, "nHeight": 5},
      {"cType": "TText", "cId": "c", "nLeft": 10, "nTop": 20, "nWidth": 50, "nHeight": 5,
       "cText": "'fijo'"}
    ]})json",
                R"([{"nombre":"VACIO"},{"nombre":"NOMBRE"}])", R"([["", "Luis"]])");
    EXPECT_EQ(Resumen(e.motor.Ejecutar(), {"id", "y", "alto", "texto"}),
              R"([[{"id":"b","y":10,"alto":5,"texto":"Luis"},{"id":"r","y":15,"alto":5},)"
              R"({"id":"c","y":20,"alto":5,"texto":"fijo"}]])");
}

TEST(TMotorEjecucion, ALongTextSplitsOverPagesAndTheRestStaysOnTheFirst) {
    // A 30 mm box of 12 pt lines (about 4.23 mm each) holds 7 lines: 16 need three pages.
    std::string largo;
    // The escaped backslash puts the two characters \n into the JSON string, where the reader
    // turns them into a line break.
    for (int i = 1; i <= 16; ++i) largo += (i > 1 ? "\\n" : "") + std::to_string(i);
    const std::string valores = "[[\"" + largo + "\"]]";
    // lAllowPageBreak lets the text go on over further pages; the rectangle stands after it in the
    // template, which shows that later objects stay on page 1.
    Ejecucion e(R"json({"nPaperWidth": 100, "nPaperHeight": 60, "aObjects": [
      {"cType": "TText", "cId": "t", "nLeft": 10, "nTop": 10, "nWidth": 80, "nHeight": 30,
       "cText": "DATOS.LARGO", "lAllowPageBreak": true},
      {"cType": "TRectangle", "cId": "r", "nLeft": 5, "nTop": 5, "nWidth": 90, "nHeight": 50}
    ]})json",
                R"([{"nombre":"LARGO"}])", valores.c_str());
    // 30 / 4.23 is just over 7, so the pages take 7, 7 and 2 lines. The first part keeps the id,
    // and later parts get a __page_ suffix with their number.
    EXPECT_EQ(Resumen(e.motor.Ejecutar(), {"id", "texto", "nPaginaContinuacion"}),
              R"([[{"id":"t","texto":"1\n2\n3\n4\n5\n6\n7","nPaginaContinuacion":1},{"id":"r"}],)"
              R"([{"id":"t__page_2","texto":"8\n9\n10\n11\n12\n13\n14","nPaginaContinuacion":2}],)"
              R"([{"id":"t__page_3","texto":"15\n16","nPaginaContinuacion":3}]])");
}

// A design object that answers a fixed value and leaves a trace of its turn.
class ObjetoFijo : public TObjectBase {
  public:
    // The list is held by reference, so it must outlive each render. The unnamed namespace keeps
    // this class apart from the one of the same name in the composition tests.
    ObjetoFijo(std::string nombre, Value respuesta, std::vector<std::string>& orden)
        : cNombre(std::move(nombre)), uRespuesta(std::move(respuesta)), aOrden(orden) {}
    // The name goes both to the caller's list and, as a warning, to the context, so the order can
    // be checked from outside and from the run's own record.
    Value GenerarRenderizable(IContextoObjeto& oContexto) override {
        // Later objects see the warnings left by earlier ones.
        aOrden.push_back(cNombre);
        oContexto.AddAviso(cNombre);
        return uRespuesta;
    }
    std::string cNombre;
    Value uRespuesta;
    std::vector<std::string>& aOrden;
};

TEST(TMotorEjecucion, ListsAreSplicedAndOtherAnswersAddedWhole) {
    Ejecucion e(R"({"nPaperWidth": 50, "nPaperHeight": 50})");
    std::vector<std::string> orden;
    auto& objetos = e.plantilla.oDocumento->aObjects;
    objetos.push_back(std::make_shared<ObjetoFijo>("nada", Value(), orden));
    // Each element is a record with a tipo, so the two lines become separate records of the page.
    objetos.push_back(std::make_shared<ObjetoFijo>(
        "lista", Leer(R"([{"tipo":"linea","id":"l1"},{"tipo":"linea","id":"l2"}])"), orden));
    // A null entry must be stepped over without ending the run.
    objetos.push_back(nullptr);
    objetos.push_back(
        std::make_shared<ObjetoFijo>("uno", Leer(R"({"tipo":"rectangulo","id":"r"})"), orden));
    // Not a list of records: added as one element, which pagination then skips.
    objetos.push_back(std::make_shared<ObjetoFijo>(
        "mezcla", Leer(R"([{"tipo":"linea","id":"m1"},{"id":"m2"}])"), orden));
    objetos.push_back(std::make_shared<ObjetoFijo>("vacia", Array(), orden));
    // A single record needs no tipo to reach the page, unlike the elements of a spliced list.
    objetos.push_back(std::make_shared<ObjetoFijo>("sinTipo", Leer(R"({"id":"s"})"), orden));
    // m1 and m2 are missing: one element without tipo keeps the whole list from being spliced.
    EXPECT_EQ(Resumen(e.motor.Ejecutar(), {"id"}),
              R"([[{"id":"l1"},{"id":"l2"},{"id":"r"},{"id":"s"}]])");
    // Each non-null object ran once and in template order, also those whose answer left nothing on
    // the page.
    EXPECT_EQ(orden,
              (std::vector<std::string>{"nada", "lista", "uno", "mezcla", "vacia", "sinTipo"}));
    EXPECT_EQ(JsonWrite(e.contexto.GetAvisos()),
              R"(["nada","lista","uno","mezcla","vacia","sinTipo"])");
}

TEST(TMotorEjecucion, NothingToComposeGivesOneEmptyPage) {
    struct Caso {
        const char* name;
        const char* plantilla;
        const char* paginas;
    };
    const Caso cases[] = {
        {"no objects", R"({"nPaperWidth": 80, "nPaperHeight": 40})", R"([{"objetos":[]}])"},
        {"continuous paper",
         R"({"nPaperWidth": 80, "nPaperHeight": 40, "cPaperHeightMode": "content"})",
         R"([{"objetos":[]}])"},
    };
    for (const Caso& c : cases) {
        SCOPED_TRACE(c.name);
        Ejecucion e(c.plantilla);
        const std::shared_ptr<TDocumentoRenderizable> doc = e.motor.Ejecutar();
        ASSERT_NE(doc, nullptr);
        // Paginas writes indented text; reading it and writing it again gives the compact form
        // used in the table.
        EXPECT_EQ(JsonWrite(Leer(Paginas(doc).c_str())), c.paginas);
    }
}

TEST(TMotorEjecucion, MissingCollaborators) {
    // Used by the first block alone; the others take their engines from their own Ejecucion.
    TMotorPaginacion paginacion;
    TMotorComposicion composicion;
    {
        // No template: no objects and an empty page description.
        TMotorEjecucion motor(nullptr, nullptr, &composicion, &paginacion, nullptr);
        const std::shared_ptr<TDocumentoRenderizable> doc = motor.Ejecutar();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(JsonWrite(Leer(Paginas(doc).c_str())), R"([{"objetos":[]}])");
        EXPECT_EQ(JsonWrite(doc->nAncho), "0");
    }
    {
        // No pagination engine: no document, but the timings are there.
        Ejecucion e(kPlantillaPequena);
        e.motor.SetPaginacion(nullptr);
        EXPECT_EQ(e.motor.Ejecutar(), nullptr);
        EXPECT_EQ(e.motor.GetPerformanceDiagnostics().size(), std::size(kClavesPerf));
    }
    {
        // No composition engine or no context: nothing is composed.
        Ejecucion e(kPlantillaPequena);
        e.motor.SetComposicion(nullptr);
        // One page with no records, not a missing document.
        EXPECT_EQ(Resumen(e.motor.Ejecutar(), {"id"}), "[[]]");
        // Composition is put back first, so that the missing context is the only cause of the
        // empty page.
        e.motor.SetComposicion(&e.composicion).SetContextoEjecucion(nullptr);
        EXPECT_EQ(Resumen(e.motor.Ejecutar(), {"id"}), "[[]]");
    }
}

}  // namespace
}  // namespace qv
