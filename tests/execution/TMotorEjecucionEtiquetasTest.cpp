#include <gtest/gtest.h>

#include <cstdio>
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
#include "engine/template/TPlantilla.h"
#include "tests/execution/TMotorEjecucionTestUtil.h"

namespace qv {
namespace {

using ejecucion_test::Ejecucion;
using ejecucion_test::Leer;

std::string Punto(const Hash& p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g,%g", ValueToNumber(p.Get("x")).AsDouble(),
                  ValueToNumber(p.Get("y")).AsDouble());
    return buf;
}

// ---- the grid ----

TEST(TMotorEjecucionEtiquetas, SlotPositionsFollowTheFlowGapsMarginsAndOffsets) {
    struct Caso {
        const char* layout;
        std::int64_t slot;  // 0-based
        const char* xy;
    } casos[] = {
        // The default sheet: 3 columns of 70 mm, 8 rows of 37 mm, filled row by row.
        {"{}", 0, "0,0"},
        {"{}", 2, "140,0"},
        {"{}", 3, "0,37"},
        {"{}", 23, "140,259"},
        // Column flow: a column is filled top to bottom before the next one.
        {R"({"cFlow": "column"})", 7, "0,259"},
        {R"({"cFlow": "column"})", 8, "70,0"},
        {R"({"cFlow": "COLUMN"})", 8, "140,74"},  // only the exact word turns the flow
        // Margins are added once, gaps between labels.
        {R"({"nLabelWidth": 50, "nLabelHeight": 20, "nColumns": 2, "nRows": 3, "nMarginLeft": 5,
             "nMarginTop": 10, "nGapHorizontal": 2.5, "nGapVertical": 1})", 3, "57.5,31"},
        {R"({"nLabelWidth": 50, "nLabelHeight": 20, "nColumns": 2, "nRows": 3, "nMarginLeft": 5,
             "nMarginTop": 10, "nGapHorizontal": 2.5, "nGapVertical": 1, "cFlow": "column"})", 4, "57.5,31"},
        // Print offsets may be negative, margins and gaps may not.
        {R"({"nPrintOffsetX": -3, "nPrintOffsetY": -1.5})", 0, "-3,-1.5"},
        {R"({"nMarginLeft": -8, "nGapHorizontal": -2})", 1, "70,0"},
        // Sizes below 1 mm are 1 mm.
        {R"({"nLabelWidth": 0, "nLabelHeight": -4})", 4, "1,1"},
        {R"({"nLabelWidth": 1e300, "nRows": 1e300})", 1, "1e+300,0"},
    };
    for (const Caso& c : casos) {
        const Hash layout = TMotorEjecucion::NormalizarLabelLayout(Leer(c.layout));
        EXPECT_EQ(Punto(TMotorEjecucion::PosicionEtiqueta(layout, c.slot)), c.xy) << c.layout << " slot " << c.slot;
    }
}

TEST(TMotorEjecucionEtiquetas, CapacityAndFirstSlotStayWithinTheSheet) {
    const std::pair<const char*, std::int64_t> capacidades[] = {
        {"{}", 24}, {R"({"nRows": 0, "nColumns": 2})", 2}, {R"({"nRows": 2.9, "nColumns": 3})", 6}, {"null", 24},
        // Absurd grids stay countable.
        {R"({"nRows": 1e300, "nColumns": 9223372036854775807})", 1000000000000}};
    for (const auto& [layout, capacidad] : capacidades) {
        EXPECT_EQ(TMotorEjecucion::CapacidadEtiquetas(TMotorEjecucion::NormalizarLabelLayout(Leer(layout))), capacidad)
            << layout;
    }
    struct Caso {
        const char* opciones;
        std::int64_t capacidad;
        std::int64_t primera;
    } casos[] = {
        {"{}", 24, 1},
        {R"({"nEtiquetaInicial": 5})", 24, 5},
        {R"({"nEtiquetaInicial": 0})", 24, 1},
        {R"({"nEtiquetaInicial": -4})", 24, 1},
        {R"({"nEtiquetaInicial": 2.7})", 24, 2},
        {R"({"nEtiquetaInicial": 500})", 24, 24},
        {R"({"nEtiquetaInicial": 24})", 24, 24},
        {R"({"nEtiquetaInicial": 3})", 1, 1},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(TMotorEjecucion::EtiquetaInicial(Leer(c.opciones).AsHash(), c.capacidad), c.primera) << c.opciones;
    }
}

TEST(TMotorEjecucionEtiquetas, ShiftingMovesNumericPositionsAndMarksTheRecord) {
    const Value r = Leer(R"({"id": "t", "x": 2, "y": 3.5, "alto": 5})");
    const Value same = TMotorEjecucion::DesplazarRenderizableEtiqueta(r, Number::Real(70.0, 1), Number::Int(37), 4, 9);
    // The record itself is the one changed.
    EXPECT_EQ(JsonWrite(r), JsonWrite(same));
    EXPECT_EQ(JsonWrite(r), R"({"id":"t","x":72.0,"y":40.5,"alto":5,)"
                            R"("debugEtiqueta":{"nRegistro":4,"nSlot":9,"nOffsetX":70.0,"nOffsetY":37}})");
    const Value sinPosicion = Leer(R"({"id": "t", "x": "2"})");
    TMotorEjecucion::DesplazarRenderizableEtiqueta(sinPosicion, Number::Int(1), Number::Int(1), 1, 1);
    EXPECT_EQ(JsonWrite(sinPosicion.AsHash().Get("x")), R"("2")");
    EXPECT_EQ(JsonWrite(TMotorEjecucion::DesplazarRenderizableEtiqueta(Value(7), Number::Int(1), Number::Int(1), 1, 1)),
              "7");
}

// ---- the loop ----

// A 2 x 2 sheet of 50 x 20 mm labels holding one text: the record's name and the sheet
// number out of the sheets of the run.
constexpr const char* kPlantillaEtiqueta = R"json({
  "cDocumentKind": "label", "nPaperWidth": 100, "nPaperHeight": 40,
  "hLabelLayout": {"nLabelWidth": 50, "nLabelHeight": 20, "nColumns": 2, "nRows": 2},
  "aObjects": [
    {"cType": "TText", "cId": "nombre", "nLeft": 2, "nTop": 3, "nWidth": 40, "nHeight": 5,
     "cText": "LINEAS.NOMBRE + ' ' + Page() + '/' + TotalPages()"}
  ]})json";

// A label run over n records named R1..Rn with the given run options.
class Etiquetas : public Ejecucion {
  public:
    Etiquetas(int n, const Hash& opciones, const char* plantillaJson = kPlantillaEtiqueta) : Ejecucion(plantillaJson) {
        Array filas;
        for (int i = 1; i <= n; ++i) filas.Add(Array{Value("R" + std::to_string(i))});
        // Without records the columns are still known, as a schema sent by the host makes them.
        conector->SendDataLine(Leer(R"([{"grupo": "LINEAS", "nombre": "NOMBRE", "tipo": "texto"}])"), filas);
        contexto.SetOpciones(Value(opciones));
        EXPECT_NE(contexto.Create(), nullptr);
    }
};

// Every sheet as "[text@x,y#slot ...]".
std::string Hojas(const std::shared_ptr<TDocumentoRenderizable>& doc) {
    if (!doc) return "null";
    std::string out;
    for (std::int64_t p = 1; p <= doc->TotalPaginas(); ++p) {
        out += "[";
        for (const Value& r : doc->GetPagina(Value::Int(p)).Get("objetos").AsArray()) {
            if (out.back() != '[') out += " ";
            const Hash& h = r.AsHash();
            out += ValueToText(h.Get("texto")) + "@" + Punto(h) + "#" +
                   ValueToText(HGet(h.Get("debugEtiqueta"), "nSlot", Value()));
        }
        out += "]";
    }
    return out;
}

TEST(TMotorEjecucionEtiquetas, LabelsFillTheSheetsFromTheFirstSlot) {
    struct Caso {
        int registros;
        Value primera;  // nil: option not set
        const char* hojas;
    } casos[] = {
        {3, Value(), "[R1 1/1@2,3#1 R2 1/1@52,3#2 R3 1/1@2,23#3]"},
        // A full sheet opens no empty one after it.
        {4, Value(), "[R1 1/1@2,3#1 R2 1/1@52,3#2 R3 1/1@2,23#3 R4 1/1@52,23#4]"},
        {5, Value(), "[R1 1/2@2,3#1 R2 1/2@52,3#2 R3 1/2@2,23#3 R4 1/2@52,23#4][R5 2/2@2,3#1]"},
        // Slots before the first one stay free; the sheet count includes them.
        {2, Value(4), "[R1 1/2@52,23#4][R2 2/2@2,3#1]"},
        {3, Value(2), "[R1 1/1@52,3#2 R2 1/1@2,23#3 R3 1/1@52,23#4]"},
        // Out of range: clamped to the last slot, or to the first.
        {2, Value(9), "[R1 1/2@52,23#4][R2 2/2@2,3#1]"},
        {1, Value(0), "[R1 1/1@2,3#1]"},
        {1, Value(-3), "[R1 1/1@2,3#1]"},
        // Without data one label is printed, its fields empty.
        {0, Value(), "[ 1/1@2,3#1]"},
    };
    for (const Caso& c : casos) {
        Hash opciones;
        if (!c.primera.IsNil()) opciones.Set("nEtiquetaInicial", c.primera);
        Etiquetas e(c.registros, opciones);
        EXPECT_EQ(Hojas(e.motor.Ejecutar()), c.hojas) << c.registros << " from " << JsonWrite(c.primera);
        // The pagination engine splits texts again once the sheets are done.
        EXPECT_FALSE(e.paginacion.lIgnorarSaltosPagina);
    }
}

TEST(TMotorEjecucionEtiquetas, EveryRecordIsMarkedAndReportedConsumed) {
    Etiquetas e(5, Hash());
    const auto doc = e.motor.Ejecutar();
    ASSERT_TRUE(doc);
    EXPECT_EQ(JsonWrite(doc->GetPagina(2).Get("objetos").AsArray()[0].AsHash().Get("debugEtiqueta")),
              R"({"nRegistro":5,"nSlot":1,"nOffsetX":0.0,"nOffsetY":0.0})");
    EXPECT_EQ(doc->cPaperHeightMode, "fixed");
    EXPECT_EQ(JsonWrite(Value(doc->nAncho)) + "x" + JsonWrite(Value(doc->nAlto)), "100x40");
    EXPECT_EQ(e.contexto.GetRegistrosDetalleConsumidosRuntime(), 5);
}

// Options whose progress callables log every report and answer false at the given one.
Hash OpcionesProgreso(std::vector<std::string>& log, int cancelarRegistro, int cancelarHoja) {
    auto llamada = [&log](const char* tipo, int limite) {
        return Value(Callable([&log, tipo, limite](std::span<const Value> a) {
            const std::int64_t n = a.empty() ? 0 : ValueToInt(a[0]);
            log.push_back(tipo + std::to_string(n));
            return Value(n != limite);
        }));
    };
    return Hash{{"lProgressActive", true},
                {"bProgressRecord", llamada("r", cancelarRegistro)},
                {"bProgressPage", llamada("p", cancelarHoja)}};
}

std::string Unir(const std::vector<std::string>& log) {
    std::string out;
    for (const std::string& s : log) out += (out.empty() ? "" : " ") + s;
    return out;
}

TEST(TMotorEjecucionEtiquetas, ProgressPerLabelAndPerSheetCancels) {
    struct Caso {
        int cancelarRegistro, cancelarHoja;
        bool documento;
        const char* log;
    } casos[] = {
        {0, 0, true, "r1 r2 r3 r4 r5 p1 r6 p2"},
        {3, 0, false, "r1 r2 r3"},
        {0, 1, false, "r1 r2 r3 r4 r5 p1"},
        {0, 2, false, "r1 r2 r3 r4 r5 p1 r6 p2"},  // the last sheet's report cancels too
    };
    for (const Caso& c : casos) {
        std::vector<std::string> log;
        Etiquetas e(6, OpcionesProgreso(log, c.cancelarRegistro, c.cancelarHoja));
        const auto doc = e.motor.Ejecutar();
        EXPECT_EQ(doc != nullptr, c.documento) << c.log;
        if (doc) {
            EXPECT_EQ(doc->TotalPaginas(), 2);
        }
        EXPECT_EQ(Unir(log), c.log);
    }
}

TEST(TMotorEjecucionEtiquetas, SheetsSpoolAsTheEnginesPagesDo) {
    std::string enMemoria;
    {
        Etiquetas e(9, Hash());
        enMemoria = Hojas(e.motor.Ejecutar());
    }
    Etiquetas e(9, Hash());
    e.paginacion.SetSpoolDocumentos(0, 1);  // spool after the first sheet
    const auto doc = e.motor.Ejecutar();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->IsPageSpooling());
    EXPECT_EQ(Hojas(doc), enMemoria);
}

TEST(TMotorEjecucionEtiquetas, ALongTextIsNeverSplitOnALabel) {
    std::string largo;
    for (int i = 0; i < 200; ++i) largo += "palabra ";
    const std::string plantilla = R"json({
      "cDocumentKind": "label", "nPaperWidth": 100, "nPaperHeight": 40,
      "hLabelLayout": {"nLabelWidth": 50, "nLabelHeight": 20, "nColumns": 2, "nRows": 2},
      "aObjects": [{"cType": "TText", "cId": "t", "nLeft": 0, "nTop": 0, "nWidth": 10, "nHeight": 100,
                    "lAllowPageBreak": true, "cText": "')json" + largo + R"json('"}]})json";
    Etiquetas e(3, Hash(), plantilla.c_str());
    const auto doc = e.motor.Ejecutar();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->TotalPaginas(), 1);
    EXPECT_EQ(doc->GetPagina(1).Get("objetos").AsArray().size(), 3u);
}

}  // namespace
}  // namespace qv
