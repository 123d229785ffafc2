/*
 * Checks the table object from its stored JSON to the renderables and export rows it produces. The
 * first tests load or normalise small JSON tables and compare the result as JSON text, so key
 * order and written decimals count as well as values. The pure helpers for fitting, group
 * comparison and id parsing are then tested on their own. The loop and drawing tests go through
 * Paginador, which calls the table page after page with a fresh context and evaluator, handing on
 * consumed records, continuations and accumulators; what each call returned is kept in a Pagina.
 * The export tests skip paging and drive one context by hand, in the order create, generate, end
 * the context, end the evaluator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/data/TConectorDatos.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/formula/TEvaluadorFormulas.h"
#include "engine/objects/TTablaModelo.h"
#include "engine/objects/TTable.h"
#include "engine/template/TDocument.h"
#include "tests/support/ValueAssert.h"

namespace qv {
namespace {

// A parse failure is reported with the offending JSON but does not stop the test, because EXPECT
// is not fatal; the caller goes on with whatever value the reader returned. A typo in a fixture
// can therefore show up as several later failures, and the first one is the one to read.
Value J(std::string_view json) {
    const JsonReadResult r = JsonRead(json);
    EXPECT_TRUE(r.ok) << json;
    return r.value;
}

// Comparing the written form is stricter than comparing numbers: "40" and "40.000" are different
// results here, so a change in the decimals a value carries makes a test fail.
std::string W(const Value& v) {
    return JsonWrite(v);
}

// Takes the sections hash itself, not the table, so the same helper reads both the normalised
// sections and the hSections part of a saved table.
Hash Seccion(const Hash& secciones, const char* k) {
    return secciones.Get(k).AsHash();
}

Array Lineas(const Hash& secciones, const char* k) {
    return Seccion(secciones, k).Get("aLines").AsArray();
}

// Widths are kept as JSON text and not as numbers, which lets the expected lists state the
// decimals of each width. The line must hold an aCells array.
std::vector<std::string> Anchos(const Value& linea) {
    std::vector<std::string> out;
    for (const Value& c : *linea.AsHash().Get("aCells").ArrayPtr()) out.push_back(W(c.AsHash().Get("nWidth")));
    return out;
}

// ---- the section model ----

TEST(TTablaModelo, ATableAloneHasFiveEmptySectionsAndDefaultGroups) {
    // A table with nothing but its type still gets all five sections, each with its lines array,
    // so code that walks the sections need not test for absent keys. The two group sections carry
    // one extra flag each, and the expected text also fixes the order of the keys.
    TTable t;
    t.Load(J(R"({"cType": "TTable"})"));
    const Hash s = t.SeccionesNormalizadas();
    EXPECT_EQ(W(s), R"({"header":{"aLines":[]},"detail":{"aLines":[]},"footer":{"aLines":[]},)"
                    R"("groupHeader":{"aLines":[],"lConcatNextDataLine":false},)"
                    R"("groupFooter":{"aLines":[],"lAlsoOnEmptyGroup":false}})");
    EXPECT_EQ(W(t.hGroup), R"({"cBreakExpression":"","aBreakExpressions":[],"lSkipEmptyValues":false})");
}

// Cell widths are fitted to the width the line has for them.
TEST(TTablaModelo, CellWidthsFitTheLine) {
    // The line has 80 mm. Three cells of 30 ask for 90, so they scale by 80/90 to 26.7, 26.7 and a
    // last cell of 26.6, which takes the rounding remainder and keeps the sum at 80. A zero width
    // counts as 5 in the second case: 50 of 95 parts gives 42.1, 40 of 95 gives 33.7, and 4.2 is
    // left.
    struct Case {
        const char* linea;
        std::vector<std::string> anchos;
    } cases[] = {
        {R"({"aCells": [{"nWidth": 30}, {"nWidth": 30}, {"nWidth": 30}]})", {"26.7", "26.7", "26.6"}},
        {R"({"aCells": [{"nWidth": 50}, {"nWidth": 40}, {"nWidth": 0}]})", {"42.1", "33.7", "4.2"}},
        {R"({"aCells": [{"nWidth": 40}, {"nWidth": 39.995}]})", {"40", "40.000"}},
        {R"({"aCells": [{"nWidth": 40}, {"nWidth": 30}]})", {"40", "30"}},
        {R"({"aCells": []})", {"80"}},
        {R"({"aCells": [{"nWidth": 0.05}]})", {"0.1"}},
        {R"({"hReservedSpace": {"nLeft": 10, "nRight": 10}, "aCells": [{"nWidth": 70}]})", {"60.0"}},
        {R"({"hReservedSpace": {"nLeft": 40, "nRight": 40}, "aCells": [{"nWidth": 70}]})", {"5.0"}},
        {R"({"hPadding": {"nLeft": "2,5"}, "aCells": [{"nWidth": 80}]})", {"77.5"}},
    };
    // A shortfall of 0.005 mm is closed by the last cell (39.995 becomes 40.000), while a real gap
    // stays, as with 40 and 30. No cells at all yields one of the full 80. Reserved space and
    // padding come off first: 80 - 10 - 10 leaves 60.0, and a left padding of "2,5", read with a
    // decimal comma, leaves 77.5. Reserving all 80 still leaves 5.0 for the line, and a cell never
    // drops below 0.1 in these cases.
    for (const Case& c : cases) {
        const Hash s = TTablaModelo::NormalizeLines(J(std::string(R"({"aLines": [)") + c.linea + "]}"), "detail", true,
                                                    Number::Int(80));
        EXPECT_EQ(Anchos(s.Get("aLines").AsArray()[0]), c.anchos) << c.linea;
    }
}

// Defaults depend on the section and on the position of the line. Names count from 1, so index 0
// is "Cabecera 1" and index 2 is "Cabecera 3". The section's lShowGrid only supplies the default
// for the separators: the empty border takes false from it, while the border that says true keeps
// true.
TEST(TTablaModelo, LineDefaultsBySection) {
    TTable t;
    t.Load(J(R"({"cType": "TTable", "hSections": {
        "detail": {"lShowGrid": false, "aLines": [{"hBorder": {}}, {"hBorder": {"lVerticalSeparators": true}}, 7]},
        "groupHeader": {"aLines": [{"aResetAcumuladores": ["a", 3, "b"]}]},
        "groupFooter": {"aLines": [{}]}}})"));
    const Hash s = t.SeccionesNormalizadas();
    const Array detalle = Lineas(s, "detail");
    ASSERT_EQ(detalle.size(), 3u);
    EXPECT_EQ(W(detalle[0].AsHash().Get("cName")), R"("Cabecera 1")");
    EXPECT_EQ(W(detalle[0].AsHash().Get("nHeight")), "8");
    EXPECT_EQ(W(detalle[0].AsHash().Get("hBorder").AsHash().Get("lVerticalSeparators")), "false");
    EXPECT_EQ(W(detalle[1].AsHash().Get("hBorder").AsHash().Get("lVerticalSeparators")), "true");
    EXPECT_EQ(W(detalle[2].AsHash().Get("cName")), R"("Cabecera 3")");  // not a hash: every default
    const Hash cabecera = Lineas(s, "groupHeader")[0].AsHash();
    EXPECT_EQ(W(cabecera.Get("lKeepWithPrevious")), "false");
    // Entries that are not text are dropped from the list of accumulators, so the 3 disappears and
    // the order of the others is kept.
    EXPECT_EQ(W(cabecera.Get("aResetAcumuladores")), R"(["a","b"])");
    // Footers stay with the line before them unless told otherwise, whereas the group header above
    // defaults to false.
    EXPECT_EQ(W(Lineas(s, "groupFooter")[0].AsHash().Get("lKeepWithPrevious")), "true");
    // Keys in their order, per section.
    std::string claves;
    // Saved tables are compared as text elsewhere in these tests, so the key order is part of the
    // result; a new line option has to be added to this list at the place where the normaliser
    // writes it.
    for (const Hash::Entry& e : detalle[0].AsHash()) claves += e.key.str() + ",";
    EXPECT_EQ(claves,
              "cName,nHeight,cConditionFormula,lKeepTogether,lIgnoreEmpty,lPageBreakBefore,cSuppressCondition,"
              "lPageBreakAfter,lForceAccumulators,hZebraPattern,hBackground,hBorder,hPadding,hReservedSpace,aCells,");
}

// Content without a usable object becomes nil, whether hObject is empty or absent, and keys the
// model does not know, such as x, are not carried over.
TEST(TTablaModelo, ContentsZebraAndGroupSettings) {
    EXPECT_TRUE(TTablaModelo::NormalizeCellContent(J(R"({"cType": "TChart", "hObject": {}})")).IsNil());
    EXPECT_TRUE(TTablaModelo::NormalizeCellContent(J(R"({"cType": "TText"})")).IsNil());
    EXPECT_EQ(W(TTablaModelo::NormalizeCellContent(J(R"({"cType": "TText", "hObject": {"cText": "1"}, "x": 1})"))),
              R"({"cType":"TText","hObject":{"cText":"1"}})");
    // Each bad zebra value is repaired on its own: the pattern -2 rises to 0, the opacity 3 is cut
    // to 1, "red" is not accepted as a colour and gives way to the default, and a valid colour is
    // put in lower case. The missing second opacity becomes 1.
    EXPECT_EQ(W(TTablaModelo::NormalizeZebraPattern(J(R"({"lEnabled": true, "cColor1": "#AABBCC", "cColor2": "red",
        "nColor1Opacity": 3, "nPattern": -2})"))),
              R"({"lEnabled":true,"nPattern":0,"cColor1":"#aabbcc","cColor2":"#f3f4f6","nColor1Opacity":1,)"
              R"("nColor2Opacity":1})");
    // The single break expression is placed first when the list lacks it, then the list follows
    // without blanks, non-text entries and repeats: C, then A and B from ["A", " ", 3, "A", "B"].
    EXPECT_EQ(W(TTablaModelo::NormalizeGroupSettings(
                  J(R"({"cBreakExpression": "C", "aBreakExpressions": ["A", " ", 3, "A", "B"]})"))),
              R"({"cBreakExpression":"C","aBreakExpressions":["C","A","B"],"lSkipEmptyValues":false})");
    // A break expression the list names already keeps its place there.
    EXPECT_EQ(W(TTablaModelo::NormalizeGroupSettings(J(R"({"cBreakExpression": "C", "aBreakExpressions": ["A", "C"]})"))
                    .Get("aBreakExpressions")),
              R"(["A","C"])");
}

// A header that names another section's key gets that section's line options, in the
// run and in the saved form, which loads back to the same.
TEST(TTablaModelo, AHeaderWithTheDetailKeyGetsTheDetailOptions) {
    // The options come from the cSectionKey inside the section and not from the name it is stored
    // under. The three flags checked here exist for detail lines, so the header line keeps them
    // only because it declares that key.
    TTable t;
    t.Load(J(R"({"cType": "TTable", "hSections": {"header": {"cSectionKey": "detail", "aLines": [
        {"lPageBreakAfter": true, "lForceAccumulators": true, "hZebraPattern": {"lEnabled": true}}]}}})"));
    // Joins the three flags into one text, so a single comparison covers them and a failure shows
    // which of them differs.
    const auto opciones = [](const Hash& secciones) {
        const Hash linea = Lineas(secciones, "header")[0].AsHash();
        return W(linea.Get("lPageBreakAfter")) + " " + W(linea.Get("lForceAccumulators")) + " " +
               W(linea.Get("hZebraPattern").AsHash().Get("lEnabled"));
    };
    EXPECT_EQ(opciones(t.SeccionesNormalizadas()), "true true true");
    const Hash guardado = t.Save();
    EXPECT_EQ(opciones(guardado.Get("hSections").AsHash()), "true true true");
    // The saved header also stands alone under hHeader. Wrapping it in a hash with the key
    // "header" lets the same lambda read it as if it were a set of sections.
    EXPECT_EQ(opciones(guardado.Get("hHeader").AsHash().Has("aLines") ? Hash{{"header", guardado.Get("hHeader")}}
                                                                       : Hash()),
              "true true true");
    TTable otra;
    otra.Load(Value(guardado));
    // Saving the reloaded table must give the same text, which shows that loading neither loses an
    // option nor adds one on the second pass.
    EXPECT_EQ(W(Value(otra.Save())), W(Value(guardado)));
    // Without the key the header has none of them.
    TTable simple;
    simple.Load(J(R"({"cType": "TTable", "hSections": {"header": {"aLines": [{"lPageBreakAfter": true}]}}})"));
    EXPECT_FALSE(Lineas(simple.SeccionesNormalizadas(), "header")[0].AsHash().Has("lPageBreakAfter"));
}

// A break condition written on a detail line ends up on the table itself, with the surrounding
// blanks trimmed. A record that has only hHeader is loaded as the header section, and saving
// writes that header in both places with equal content.
TEST(TTablaModelo, PageBreakConditionMovesFromALineAndHeaderOnlyRecordsLoad) {
    TTable t;
    t.Load(J(R"({"cType": "TTable", "hSections": {"detail": {"aLines": [{"cPageBreakCondition": "  x > 1 "}]}}})"));
    EXPECT_EQ(t.cPageBreakCondition, "x > 1");

    TTable h;
    h.Load(J(R"({"cType": "TTable", "hHeader": {"aLines": [{"cName": "Titulos"}]}})"));
    const Hash guardado = h.Save();
    EXPECT_EQ(W(Lineas(guardado.Get("hSections").AsHash(), "header")[0].AsHash().Get("cName")), R"("Titulos")");
    EXPECT_VALUE_EQ(guardado.Get("hHeader"), guardado.Get("hSections").AsHash().Get("header"));
    // What Save writes loads to the same.
    TTable otra;
    otra.Load(Value(guardado));
    EXPECT_EQ(W(Value(otra.Save())), W(Value(guardado)));
}

// ---- pure pieces ----

Array Entradas(const std::vector<double>& alturas) {
    // Each entry pairs a line with its position in the section. The position is what a
    // continuation needs later to say where a split record goes on.
    Array out;
    std::int64_t n = 0;
    for (double h : alturas) out.Add(TTable::Entrada(n++, Hash{{"nHeight", Value::Num(h, 2)}}));
    return out;
}

// Lines are counted while their running height stays within the space plus 0.25 mm. Two lines of
// 10 fit in 19.75, since 19.75 + 0.25 = 20, but in 19.74 only the first does. With alInicio set, a
// first line of 30 is let through into 20, because otherwise a line taller than the page would
// never be placed.
TEST(TTablePiezas, LinesThatFitWithTheTolerance) {
    struct Case {
        std::vector<double> alturas;
        double disponible;
        bool alInicio;
        std::size_t caben;
    } cases[] = {
        {{10, 10, 10}, 25, false, 2}, {{10, 10}, 19.75, false, 2}, {{10, 10}, 19.74, false, 1},
        {{30, 5}, 20, false, 0},      {{30, 5}, 20, true, 1},      {{}, 10, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TTable::LineasQueCaben(Entradas(c.alturas), c.disponible, c.alInicio).size(), c.caben)
            << c.disponible << " " << c.alInicio;
    }
    // The first line takes 5 plus its reserved 1 and 2, in all 8, and the second has no height and
    // counts with the default of 8, which makes 16.
    EXPECT_DOUBLE_EQ(TTable::AlturaLineas(Array{TTable::Entrada(0, J(R"({"nHeight": 5, "hReservedSpace":
        {"nTop": 1, "nBottom": 2}})")), TTable::Entrada(1, Hash())}), 16.0);
}

// Equality needs the same kind as well as the same value: the integer 1 differs from 1.0 with one
// decimal and from the text "1", and text is case sensitive. Two arrays with the same content are
// still unequal, so a group expression that yields an array would open a group at each record.
TEST(TTablePiezas, GroupValuesCompareByKindAndValue) {
    struct Case {
        Value a, b;
        bool iguales;
    } cases[] = {
        {Value(), Value(), true},           {"A", "A", true},        {"A", "a", false},
        {1, Value::Num(1.0, 1), false},     {Value::Num(2.5, 1), Value::Num(2.5, 1), true},
        {1, "1", false},                    {true, true, true},      {Value(Array{1}), Value(Array{1}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(TTable::ValoresGrupoIguales(c.a, c.b), c.iguales) << W(c.a) << W(c.b);
    // Blank text counts as an empty group value, but the number 0 is a real value and forms a
    // group.
    EXPECT_TRUE(TTable::ValorGrupoVacio(Value("  ")));
    EXPECT_FALSE(TTable::ValorGrupoVacio(Value(0)));
}

// The record index of an id is read after the last section key: a table's own id may
// hold anything, "_r" included.
TEST(TTablePiezas, RecordIndexOfAnId) {
    // The digits must follow the section key and "_r", and be closed by another underscore. No
    // digits, a leading zero as in r012, a number too big for 64 bits, or an id that stops after
    // the digits give -1. With two candidates the last wins: x_detail_r5_y_detail_r6_0_0_text
    // gives 6.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"progress_table_detail_r12_0_0_text", 12},
        {"ventas_resumen_detail_r3_0_1_text", 3},
        {"t_r9_detail_r4_line_0", 4},
        {"t_groupFooter_r7_0_0_text", 7},
        {"t_groupHeaderRepeat_r0_line_0", 0},
        {"x_detail_r5_y_detail_r6_0_0_text", 6},
        {"t_header_line_0", -1},
        {"t_detail_r_0", -1},
        {"t_detail_r012_0", -1},
        {"t_detail_r99999999999999999999_0", -1},
        {"t_detail_r5", -1},
    };
    for (const auto& [id, n] : cases) EXPECT_EQ(TTable::IndiceRegistroEnId(id), n) << id;
}

// ---- the record loop, page after page ----

class ConectorVacio : public TConectorDatos {
  public:
    // Record fields come from the run options here, so the connector has no variables to offer.
    Hash GetVariables() override { return Hash(); }
};

// One call to the table, with what its context held afterwards. Avisos are warnings and notas are
// notices; they are kept apart because the tests assert in which of the two a message lands.
struct Pagina {
    std::vector<std::string> ids;    // every record id, in order
    std::vector<std::string> textos; // the texts
    Value salida;
    Hash continuaciones;
    std::vector<std::string> avisos;
    std::vector<std::string> notas;
};

// Runs the table page after page as the run does: each call starts at the records
// consumed so far, with the previous call's continuations and accumulators.
struct Paginador {
    Paginador(Value t, Array r) : tabla(std::move(t)), registros(std::move(r)) {}

    Value tabla;
    Array registros;
    Hash extra;  // run options added to every call
    Hash acumVars;
    // Holds the critical error of the latest call; since the loop stops at the first error, a
    // non-empty text belongs to the last page returned.
    std::string error;

    // The table is loaded afresh on each run, so a test may change tabla or extra and call this
    // again. The ceiling on pages keeps a table that never finishes from hanging the test.
    std::vector<Pagina> Paginar(int maximo = 30) {
        TTable t;
        t.Load(tabla);
        t.Create();
        std::vector<Pagina> paginas;
        std::int64_t base = 0;
        Hash continuaciones, acumuladores;
        const std::int64_t n = static_cast<std::int64_t>(registros.size());
        // The body runs before the condition is tested, so a job without records still gets one
        // call and one page.
        do {
            // The settings below go into a clone, which leaves extra with just the options the
            // test put there.
            Hash o = extra.Clone();
            o.Set("aRegistrosDetalleRuntime", registros);
            o.Set("lRegistrosDetalleGlobalRuntime", true);
            // The table gets the full record list on each call and the base tells it where this
            // page starts, so indexes in ids and warnings refer to the whole job and not to the
            // page.
            o.Set("nRegistroBase", Value::Int(base));
            o.Set("nTotalRegistrosRuntime", Value::Int(n));
            o.Set("hContinuacionesTabla", continuaciones);
            o.Set("hAcumuladoresIniciales", acumuladores);
            // Once accumulators have been handed over, the initial reset must be skipped, or
            // totals that span pages would start again at each page. The first call has none and
            // resets normally.
            o.Set("lOmitirResetInicialAcumuladores", !acumuladores.empty());
            o.Set("hAcumVars", acumVars);
            auto evaluador = TFabricaEvaluador::Crear();
            TContextoEjecucion ctx(std::make_shared<ConectorVacio>(), evaluador, Value(o));
            ctx.Create();
            Pagina p;
            p.salida = t.GenerarRenderizable(ctx);
            // An invisible table returns nil and not an array; ids and texts then stay empty and
            // the page is still recorded.
            if (const Array* a = p.salida.ArrayPtr()) {
                for (const Value& r : *a) {
                    p.ids.push_back(ValueToText(r.AsHash().Get("id")));
                    if (ValueToText(r.AsHash().Get("tipo")) == "texto") p.textos.push_back(ValueToText(r.AsHash().Get("texto")));
                }
            }
            for (const Value& v : ctx.GetAvisos()) p.avisos.push_back(ValueToText(v));
            for (const Value& v : ctx.GetNotas()) p.notas.push_back(ValueToText(v));
            error = ctx.GetErrorCriticoComposicion();
            const std::int64_t consumidos = std::max<std::int64_t>(0, ctx.GetRegistrosDetalleConsumidosRuntime());
            // Kept before the new continuations replace them, since the check for progress below
            // needs both states.
            const Hash antes = continuaciones;
            continuaciones = ctx.GetContinuacionesTabla();
            // The accumulators are cloned and everything else is read out before the context ends,
            // as the next page starts from these values.
            acumuladores = ctx.GetAcumuladores().Clone();
            p.continuaciones = continuaciones;
            paginas.push_back(std::move(p));
            ctx.End();
            evaluador->End();
            if (!error.empty()) break;
            // Progress means either consumed records or a continuation that changed. A page that
            // draws only part of a record may consume none, yet moves from {} to
            // {"t":{"nRegistro":0,"nLinea":2}}, and the loop goes on. With neither, the next call
            // would repeat this one, so it stops.
            if (consumidos == 0 && (continuaciones.empty() || DeepEquals(Value(continuaciones), Value(antes)))) break;
            base += consumidos;
        } while (base < n && static_cast<int>(paginas.size()) < maximo);
        return paginas;
    }
};

// The text is pasted in as a formula of the engine, so a literal needs its own single quotes, as
// in 'pie', and a double quote inside it would break the JSON.
std::string Celda(double w, const std::string& texto) {
    return R"({"nWidth": )" + std::to_string(w) + R"(, "hContent": {"cType": "TText", "hObject": {"cText": ")" + texto +
           R"("}}})";
}

// The extra options are inserted straight after nHeight, so they must begin with a comma and not
// end with one.
std::string Linea(double h, const std::string& texto, const std::string& extra = "") {
    return R"({"nHeight": )" + std::to_string(h) + extra + R"(, "aCells": [)" + Celda(50, texto) + "]}";
}

// Records are numbered from 0 in L.N. The letters of grupoDe are dealt out in turn and start over
// at the end: "AABB" with four records gives A, A, B, B, and "A" puts them all in one group.
// Without letters there is no L.G field.
Array Numerados(int n, const std::string& grupoDe = "") {
    Array out;
    for (int i = 0; i < n; ++i) {
        Hash r{{"L.N", i}};
        if (!grupoDe.empty()) r.Set("L.G", grupoDe.substr(static_cast<std::size_t>(i) % grupoDe.size(), 1));
        out.Add(std::move(r));
    }
    return out;
}

// Texts of the records placed on each page, "N" of every detail line.
std::vector<std::vector<std::string>> Textos(const std::vector<Pagina>& paginas) {
    std::vector<std::vector<std::string>> out;
    for (const Pagina& p : paginas) out.push_back(p.textos);
    return out;
}

// Lines of 3 mm in a box of 46: fifteen end at 45, and a sixteenth would end at 48, beyond the
// limit. The second page therefore starts with record 15, and its ids carry that job index
// although it is the first record drawn there.
TEST(TTableLoop, RecordsPerPageFollowTheBoxAndTheLineHeight) {
    Paginador p{J(R"({"cType": "TTable", "cId": "t", "nTop": 2, "nWidth": 76, "nHeight": 46,
        "hSections": {"detail": {"aLines": [)" + Linea(3, "Str(L.N, 2)") + "]}}}"),
                Numerados(20)};
    const std::vector<Pagina> paginas = p.Paginar();
    ASSERT_EQ(paginas.size(), 2u);
    EXPECT_EQ(paginas[0].textos.size(), 15u);
    EXPECT_EQ(paginas[1].textos.size(), 5u);
    EXPECT_EQ(paginas[1].textos[0], "15");
    EXPECT_EQ(paginas[1].ids[1], "t_detail_r15_line_0");  // after the frame
    EXPECT_EQ(paginas[1].ids[2], "t_detail_r15_0_0_text");
}

// A part fits when it ends no more than 0.25 mm below the body limit.
TEST(TTableLoop, TheFitToleranceIsAQuarterMillimetre) {
    for (const auto& [alto, porPagina] : {std::pair{"10.25", 2u}, {"10.24", 1u}, {"9.74", 1u}}) {
        Paginador p{J(std::string(R"({"cType": "TTable", "cId": "t", "nHeight": )") + alto +
                      R"(, "hSections": {"detail": {"aLines": [)" + Linea(5.25, "Str(L.N, 1)") + "]}}}"),
                    Numerados(4)};
        // Two lines of 5.25 end at 10.5: within 0.25 of 10.25, not of 10.24.
        EXPECT_EQ(p.Paginar()[0].textos.size(), porPagina) << alto;
    }
}

// With a footer of 5 mm in a box of 45, the body has 40 and holds exactly one record of four 10 mm
// lines. Nothing is split, so no continuation is left behind.
TEST(TTableLoop, ARecordSplitAcrossPagesContinuesWhereItStopped) {
    const std::string linea = R"(, "lKeepTogether": false)";
    Paginador p{J(R"({"cType": "TTable", "cId": "t", "nHeight": 45, "lFooterOnBottom": false, "hSections": {
        "detail": {"aLines": [)" + Linea(10, "'a' + Str(L.N, 1)", linea) + "," + Linea(10, "'b' + Str(L.N, 1)", linea) +
                      "," + Linea(10, "'c' + Str(L.N, 1)", linea) + "," + Linea(10, "'d' + Str(L.N, 1)", linea) +
                      R"(]}, "footer": {"aLines": [)" + Linea(5, "'pie'") + "]}}}"),
                Numerados(2)};
    // 40 mm of body: the first record takes it all, the second splits after two lines.
    const std::vector<Pagina> paginas = p.Paginar();
    ASSERT_EQ(paginas.size(), 2u);
    EXPECT_EQ(paginas[0].textos, (std::vector<std::string>{"a0", "b0", "c0", "d0", "pie"}));
    EXPECT_EQ(W(Value(paginas[0].continuaciones)), "{}");
    // The body has 40 mm, the first record used it: the second starts a new page.
    EXPECT_EQ(paginas[1].textos, (std::vector<std::string>{"a1", "b1", "c1", "d1", "pie"}));

    Paginador q = p;
    q.tabla = J(R"({"cType": "TTable", "cId": "t", "nHeight": 30, "lFooterOnBottom": false, "hSections": {
        "detail": {"aLines": [)" + Linea(10, "'a' + Str(L.N, 1)", linea) + "," + Linea(10, "'b' + Str(L.N, 1)", linea) +
                "," + Linea(10, "'c' + Str(L.N, 1)", linea) + "," + Linea(10, "'d' + Str(L.N, 1)", linea) +
                R"(]}, "footer": {"aLines": [)" + Linea(5, "'pie'") + "]}}}");
    const std::vector<Pagina> partidas = q.Paginar();
    ASSERT_EQ(partidas.size(), 4u);
    EXPECT_EQ(partidas[0].textos, (std::vector<std::string>{"a0", "b0", "pie"}));
    EXPECT_EQ(W(Value(partidas[0].continuaciones)), R"({"t":{"nRegistro":0,"nLinea":2}})");
    EXPECT_EQ(partidas[1].textos, (std::vector<std::string>{"c0", "d0", "pie"}));
    EXPECT_EQ(W(Value(partidas[1].continuaciones)), "{}");
    // The footer follows the lines drawn, it is not drawn over them.
    const Array& lineas = *partidas[0].salida.ArrayPtr();
    // The starting values differ from any position expected here, but they equal each other, so
    // both ids have to be present for the comparison to mean anything.
    double yPie = -1, finB = -1;
    for (const Value& r : lineas) {
        const std::string id = ValueToText(r.AsHash().Get("id"));
        if (id == "t_footer_line_0") yPie = r.AsHash().Get("y").AsDouble();
        if (id == "t_detail_r0_line_1") finB = r.AsHash().Get("y").AsDouble() + r.AsHash().Get("alto").AsDouble();
    }
    EXPECT_DOUBLE_EQ(yPie, finB);
}

// No record vanishes: what an empty body cannot hold is split or placed overflowing,
// with a warning that names the record.
TEST(TTableLoop, RecordsTallerThanTheBodyStillPrint) {
    // Two lines of 8 need 16 mm and should stay together, but even an empty page offers just 10,
    // so the record is divided and takes two pages. A single line of 30 cannot be divided and is
    // printed beyond the box, one record to a page.
    struct Case {
        const char* nombre;
        std::string detalle;
        std::vector<std::vector<std::string>> textos;
    } cases[] = {
        {"kept together", Linea(8, "'a' + Str(L.N, 1)") + "," + Linea(8, "'b' + Str(L.N, 1)"),
         {{"a0"}, {"b0"}, {"a1"}, {"b1"}}},
        {"one line", Linea(30, "'a' + Str(L.N, 1)"), {{"a0"}, {"a1"}}},
    };
    for (const Case& c : cases) {
        Paginador p{J(R"({"cType": "TTable", "cId": "t", "nHeight": 10, "hSections": {"detail": {"aLines": [)" +
                      c.detalle + "]}}}"),
                    Numerados(2)};
        const std::vector<Pagina> paginas = p.Paginar();
        EXPECT_EQ(Textos(paginas), c.textos) << c.nombre;
        EXPECT_EQ(p.error, "") << c.nombre;
    }
    Paginador p{J(R"({"cType": "TTable", "cId": "t", "nHeight": 10, "hSections": {"detail": {"aLines": [)" +
                  Linea(30, "'a'") + "]}}}"),
                Numerados(1)};
    // The warning gives the record's index from 0, its height and the height available, both with
    // two decimals.
    EXPECT_EQ(p.Paginar()[0].avisos,
              (std::vector<std::string>{"Tabla t: el registro 0 no cabe en la tabla (30.00 mm de 10.00 mm); se imprime "
                                        "desbordando"}));
}

// The lines are 5 mm in a box of 100, so space would never force a break; the pages come from the
// condition alone. One that cannot be parsed is a critical error, with the table id and the
// expression in its text, and ends the run.
TEST(TTableLoop, APageBreakConditionThatHoldsPutsOneRecordOnEachPage) {
    Paginador p{J(R"({"cType": "TTable", "cId": "t", "nHeight": 100, "cPageBreakCondition": ".T.",
        "hSections": {"detail": {"aLines": [)" + Linea(5, "Str(L.N, 1)") + "]}}}"),
                Numerados(3)};
    EXPECT_EQ(Textos(p.Paginar()), (std::vector<std::vector<std::string>>{{"0"}, {"1"}, {"2"}}));

    p.tabla = J(R"({"cType": "TTable", "cId": "t", "nHeight": 100, "cPageBreakCondition": "Foo(",
        "hSections": {"detail": {"aLines": [)" + Linea(5, "Str(L.N, 1)") + "]}}}");
    p.Paginar();
    EXPECT_EQ(p.error, "Condicion de salto no valida en tabla t: Foo( -> [Expresion no valida: Foo(]");
}

// Builds a grouped table around a fixed detail line of 5 mm. The extra options go in before
// hSections and must begin with a comma; empty text for headers or footers gives a section without
// lines.
std::string TablaAgrupada(const std::string& cabeceras, const std::string& pies, const std::string& extra = "",
                          double alto = 100) {
    return R"({"cType": "TTable", "cId": "t", "nHeight": )" + std::to_string(alto) + extra +
           R"(, "hSections": {"groupHeader": {"aLines": [)" + cabeceras + R"(]}, "groupFooter": {"aLines": [)" + pies +
           R"(]}, "detail": {"aLines": [)" + Linea(5, "Str(L.N, 1)") + "]}}}";
}

// Each group level prints its own header when its value changes; levels do not cascade.
TEST(TTableLoop, GroupLevelsPrintOnlyWhereTheirValueChanges) {
    // The pairs run A1, A1, B1, B2. At record 2 only C changes, so finCA and CB print while P
    // stays open at 1. At record 3 only P changes, which gives finP1 and P2. The end of the data
    // closes both levels. A footer shows the value of the group it closes, not of the record that
    // follows.
    Array registros;
    const char* datos[][2] = {{"A", "1"}, {"A", "1"}, {"B", "1"}, {"B", "2"}};
    int n = 0;
    for (const auto& d : datos) registros.Add(Hash{{"L.N", n++}, {"L.C", d[0]}, {"L.P", d[1]}});
    Paginador p{J(TablaAgrupada(Linea(5, "'C' + L.C", R"(, "cGroupExpression": "L.C")") + "," +
                                    Linea(5, "'P' + L.P", R"(, "cGroupExpression": "L.P")"),
                                Linea(5, "'finC' + L.C", R"(, "cGroupExpression": "L.C")") + "," +
                                    Linea(5, "'finP' + L.P", R"(, "cGroupExpression": "L.P")"))),
                registros};
    EXPECT_EQ(Textos(p.Paginar()),
              (std::vector<std::vector<std::string>>{
                  {"CA", "P1", "0", "1", "finCA", "CB", "2", "finP1", "P2", "3", "finCB", "finP2"}}));
}

// Record 1 has a blank group value. It still closes group A, so finA comes before it, but it
// prints with no header or footer of its own, and B opens normally after it.
TEST(TTableLoop, EmptyGroupValuesCanStayOutOfGroups) {
    Array registros{Hash{{"L.N", 0}, {"L.G", "A"}}, Hash{{"L.N", 1}, {"L.G", " "}}, Hash{{"L.N", 2}, {"L.G", "B"}}};
    const std::string cab = Linea(5, "'[' + L.G + ']'", R"(, "cGroupExpression": "L.G")");
    const std::string pie = Linea(5, "'fin' + L.G", R"(, "cGroupExpression": "L.G")");
    Paginador p{J(TablaAgrupada(cab, pie, R"(, "hGroup": {"lSkipEmptyValues": true})")), registros};
    EXPECT_EQ(Textos(p.Paginar()),
              (std::vector<std::vector<std::string>>{{"[A]", "0", "finA", "1", "[B]", "2", "finB"}}));
}

// A box of 15 holds the header and two records of 5 each. With the option set, page two starts
// with GA again, under the key groupHeaderRepeat, which keeps its ids distinct from those of a
// header that opens a group. Without it, page two has just records 2 and 3.
TEST(TTableLoop, AGroupRepeatsItsHeaderOnANewPageOnlyWhenAsked) {
    const std::string cab = Linea(5, "'G' + L.G", R"(, "cGroupExpression": "L.G", "lRepeatAsHeader": true)");
    Paginador p{J(TablaAgrupada(cab, "", "", 15)), Numerados(4, "A")};
    const std::vector<Pagina> paginas = p.Paginar();
    EXPECT_EQ(Textos(paginas), (std::vector<std::vector<std::string>>{{"GA", "0", "1"}, {"GA", "2", "3"}}));
    EXPECT_EQ(paginas[1].ids[1], "t_groupHeaderRepeat_r2_line_0");

    Paginador q{J(TablaAgrupada(Linea(5, "'G' + L.G", R"(, "cGroupExpression": "L.G")"), "", "", 15)), Numerados(4, "A")};
    EXPECT_EQ(Textos(q.Paginar()), (std::vector<std::vector<std::string>>{{"GA", "0", "1"}, {"2", "3"}}));
}

// The last record of a group moves with its footer when the footer does not fit after it.
TEST(TTableLoop, TheLastRecordOfAGroupMovesWithItsFooter) {
    // Record 2 alone would end at 15 and fit, but with its footer it would reach 20. Both move to
    // the next page, so a footer is not left alone at the top of a page.
    Paginador p{J(TablaAgrupada("", Linea(5, "'fin' + L.G", R"(, "cGroupExpression": "L.G")"), "", 15)),
                Numerados(3, "A")};
    EXPECT_EQ(Textos(p.Paginar()), (std::vector<std::vector<std::string>>{{"0", "1"}, {"2", "finA"}}));
}

// The break is an option of the line, so each record asks for one. After the last record there is
// nothing left to place, and the loop ends with two pages and not three.
TEST(TTableLoop, PageBreaksAfterALine) {
    const std::string salto = R"(, "lPageBreakAfter": true)";
    // A break after the last record makes no extra page.
    Paginador p{J(R"({"cType": "TTable", "cId": "t", "nHeight": 100, "hSections": {"detail": {"aLines": [)" +
                  Linea(5, "Str(L.N, 1)", salto) + "]}}}"),
                Numerados(2)};
    EXPECT_EQ(Textos(p.Paginar()), (std::vector<std::vector<std::string>>{{"0"}, {"1"}}));
    // At the end of a group the footer stays with the record, and the break follows it.
    Paginador q{J(R"({"cType": "TTable", "cId": "t", "nHeight": 100, "hSections": {
        "groupFooter": {"aLines": [)" + Linea(5, "'fin' + L.G", R"(, "cGroupExpression": "L.G")") + R"(]},
        "detail": {"aLines": [)" + Linea(5, "Str(L.N, 1)", salto) + "]}}}"),
                Numerados(2, "AB")};
    EXPECT_EQ(Textos(q.Paginar()), (std::vector<std::vector<std::string>>{{"0", "finA"}, {"1", "finB"}}));
}

// Three records of 5 mm end at 15. By default the footer sits at the bottom of the box, 100 - 5 =
// 95; with lFooterOnBottom off, or with the height taken from the content, it follows the records
// at 15.
TEST(TTableLoop, FooterPlacementAndContentHeight) {
    const std::string detalle = R"("detail": {"aLines": [)" + Linea(5, "Str(L.N, 1)") + R"(]}, "footer": {"aLines": [)" +
                                Linea(5, "'pie'") + "]}";
    const auto yPie = [](const Pagina& p) {
        for (const Value& r : *p.salida.ArrayPtr()) {
            if (ValueToText(r.AsHash().Get("id")) == "t_footer_line_0") return W(r.AsHash().Get("y"));
        }
        // Returns a text that matches no position when the footer was not drawn, so its absence
        // shows as a failed comparison.
        return std::string("(none)");
    };
    struct Case {
        const char* extra;
        const char* y;
    } cases[] = {{"", "95"}, {R"(, "lFooterOnBottom": false)", "15"}, {R"(, "cHeightMode": "content")", "15"}};
    for (const Case& c : cases) {
        Paginador p{J(std::string(R"({"cType": "TTable", "cId": "t", "nHeight": 100)") + c.extra +
                      R"(, "hSections": {)" + detalle + "}}"),
                    Numerados(3)};
        const std::vector<Pagina> paginas = p.Paginar();
        ASSERT_EQ(paginas.size(), 1u);
        EXPECT_EQ(yPie(paginas[0]), c.y) << c.extra;
    }
    // In content mode every record goes in one call and the frame grows with them.
    Paginador p{J(R"({"cType": "TTable", "cId": "t", "nHeight": 10, "cHeightMode": "content", "hSections": {)" +
                  detalle + "}}"),
                Numerados(30)};
    // The height of 10 does not limit a table in content mode: 30 records of 5 plus a footer of 5
    // make a frame of 155, and the 31 texts are the records and the footer.
    const std::vector<Pagina> paginas = p.Paginar();
    ASSERT_EQ(paginas.size(), 1u);
    EXPECT_EQ(paginas[0].textos.size(), 31u);
    const Hash marco = paginas[0].salida.AsArray()[0].AsHash();
    EXPECT_EQ(W(marco.Get("alto")), "155");
    EXPECT_EQ(W(marco.Get("modoAlto")), R"("content")");
}

// A false condition gives nil instead of an empty list, which sets an invisible table apart from a
// visible one that has no rows.
TEST(TTableLoop, AnInvisibleTableConsumesNothingAndNoDataPrintsNoInventedRows) {
    Paginador p{J(R"({"cType": "TTable", "cId": "t", "cCondition": ".F.", "hSections": {"detail": {"aLines": [)" +
                  Linea(5, "Str(L.N, 1)") + "]}}}"),
                Numerados(3)};
    const std::vector<Pagina> paginas = p.Paginar();
    ASSERT_EQ(paginas.size(), 1u);
    EXPECT_TRUE(paginas[0].salida.IsNil());

    Paginador vacia{J(R"({"cType": "TTable", "cId": "t", "hSections": {"detail": {"aLines": [)" +
                      Linea(5, "LINEAS_FACTURA.DESCRIPCION") + "]}}}"),
                    Array()};
    EXPECT_EQ(vacia.Paginar()[0].textos, std::vector<std::string>{});
    // Sample rows appear only when the run asks for them. The option stays in extra, and the
    // second call builds everything anew, so the empty first run has no effect on it.
    vacia.extra.Set("lDatosMuestraRuntime", true);
    EXPECT_EQ(vacia.Paginar()[0].textos, (std::vector<std::string>{"Articulo prueba 1", "Articulo prueba 2",
                                                                    "Articulo prueba 3", "Articulo prueba 4"}));
}

// The footer shows the sum before it is reset for the next group: 0 + 1 = 1 for A, then 2 + 3 = 5
// for B, where a sum that carried on would reach 6. Str pads to three characters, hence the two
// blanks in the expected text.
TEST(TTableLoop, SubtotalsResetPerGroupAndZebraFollowsTheJobIndex) {
    Paginador p{J(TablaAgrupada("", Linea(5, "'sub' + Str(SUM.s, 3)", R"(, "cGroupExpression": "L.G",
        "aResetAcumuladores": ["s"])"), "", 100)),
                Numerados(4, "AABB")};
    // The definitions are normalised by the document class first, so the run receives them in the
    // form the document gives them.
    p.acumVars = TDocument::NormalizeVarDefinitions(J(R"({"s": {"tipo": "numero", "formula": "L.N"}})"));
    EXPECT_EQ(Textos(p.Paginar()),
              (std::vector<std::vector<std::string>>{{"0", "1", "sub  1", "2", "3", "sub  5"}}));

    Paginador z{J(R"({"cType": "TTable", "cId": "t", "nHeight": 11, "hSections": {"detail": {"aLines": [)" +
                  Linea(5, "Str(L.N, 1)", R"(, "hZebraPattern": {"lEnabled": true, "cColor1": "#111111",
                  "cColor2": "#222222"})") + "]}}}"),
                Numerados(8)};
    for (const Pagina& pag : z.Paginar()) {
        for (const Value& r : *pag.salida.ArrayPtr()) {
            const std::string id = ValueToText(r.AsHash().Get("id"));
            // Only the line's own box carries the zebra colour under test, so ids without _line_0
            // and the border pieces are passed over.
            if (id.find("_line_0") == std::string::npos || id.find("_border") != std::string::npos) continue;
            const std::int64_t g = TTable::IndiceRegistroEnId(id);
            // The colour is checked against the record index in the id: even records take the
            // first colour and odd ones the second, on each page.
            EXPECT_EQ(ValueToText(r.AsHash().Get("colorFondo")), g % 2 ? "#222222" : "#111111") << id;
        }
    }
}

// ---- drawing details ----

TEST(TTableDibujo, LinesShareEdgesAndSeparatorsFollowCellBorders) {
    // The first two cells switch off their shared edge from either side, so no separator belongs
    // between them, while the edge between the second and third cell keeps its default.
    Paginador p{J(R"({"cType": "TTable", "cId": "t", "nLeft": 10, "nWidth": 80, "nHeight": 100, "hSections": {
        "detail": {"aLines": [{"nHeight": 5, "aCells": [{"nWidth": 20, "hBorder": {"lRight": false}},
          {"nWidth": 20, "hBorder": {"lLeft": false}}, {"nWidth": 20}]}]},
        "groupHeader": {"aLines": [{"nHeight": 5, "cGroupExpression": "L.G", "aCells": [{"nWidth": 60}]}]}}})"),
                Numerados(2, "A")};
    const Pagina pagina = p.Paginar()[0];
    std::vector<std::string> separadores;
    for (const std::string& id : pagina.ids) {
        if (id.find("_v_") != std::string::npos) separadores.push_back(id);
    }
    // The last two numbers are the line and the cell to the right of the separator, so v_0_2
    // stands between cells 1 and 2. One per record is expected, and none for the group header,
    // which has a single cell.
    EXPECT_EQ(separadores, (std::vector<std::string>{"t_detail_r0_v_0_2", "t_detail_r1_v_0_2"}));
    for (const Value& r : *pagina.salida.ArrayPtr()) {
        const Hash& h = r.AsHash();
        const std::string id = ValueToText(h.Get("id"));
        if (id == "t_groupHeader_r0_line_0") {
            EXPECT_EQ(W(h.Get("x")), "10");  // group headers start at the edge
        }
        if (id == "t_detail_r0_line_0") {
            // The left edge is 10 + (80 - 60) / 2 = 20.
            EXPECT_EQ(W(h.Get("x")), "20");  // a 60 mm line is centred in 80
            EXPECT_EQ(W(h.Get("bordeSuperior")), "true");  // the header above is not as wide
        }
        if (id == "t_detail_r1_line_0") {
            // The line above has the same place and width and already draws the shared edge, so
            // this one leaves out its top border to avoid drawing it twice.
            EXPECT_EQ(W(h.Get("bordeSuperior")), "false");
        }
    }
}

// Lines drawn from what one page works out once (static colours) and lines whose colours
// are formulas sit side by side; every record gets its own ids, place and colours.
TEST(TTableDibujo, CellBackgroundsAndColourFormulasFollowEveryRecord) {
    // The raw string needs the delimiter j because the formulas contain a closing parenthesis
    // followed by a double quote, which would end a plain raw string.
    Paginador p{J(R"j({"cType": "TTable", "cId": "t", "nHeight": 17, "hSections": {"detail": {"aLines": [
        {"nHeight": 4, "aCells": [{"nWidth": 30, "hBackground": {"cColor": "#FF0000"},
          "hContent": {"cType": "TText", "hObject": {"cText": "'a' + Str(L.N, 1)"}}}, {"nWidth": 20}]},
        {"nHeight": 3, "hBackground": {"cColorFormula": "IIf(L.N == 1, '#00ff00', '#0000ff')"},
          "aCells": [{"nWidth": 50, "hContent": {"cType": "TText", "hObject": {"cText": "'b' + Str(L.N, 1)"}}}]}]}}})j"),
                Numerados(4)};
    // Two lines of 4 and 3 mm make 7 per record, so a box of 17 holds two records, ending at 14,
    // and a third would end at 21.
    const std::vector<Pagina> paginas = p.Paginar();
    ASSERT_EQ(paginas.size(), 2u);
    EXPECT_EQ(Textos(paginas), (std::vector<std::vector<std::string>>{{"a0", "b0", "a1", "b1"}, {"a2", "b2", "a3", "b3"}}));
    for (const Pagina& pag : paginas) {
        std::set<std::string> vistos;
        int fondos = 0, formulas = 0;
        for (const Value& r : *pag.salida.ArrayPtr()) {
            const Hash& h = r.AsHash();
            const std::string id = ValueToText(h.Get("id"));
            EXPECT_TRUE(vistos.insert(id).second) << "repeated id " << id;
            const std::int64_t n = TTable::IndiceRegistroEnId(id);
            // The frame and other parts that belong to no record give -1 and have no place to
            // check.
            if (n < 0) continue;
            // Each record takes 7 mm from the top of its page.
            const double y = static_cast<double>(n % 2) * 7;
            // Even records start at 0 and odd ones at 7, because each page holds two. The first
            // line begins there and the second 4 mm lower. The static colour is returned in lower
            // case although the table has it in capitals.
            if (id.ends_with("_0_0_cell_bg")) {
                ++fondos;
                EXPECT_EQ(ValueToText(h.Get("colorFondo")), "#ff0000") << id;
                EXPECT_EQ(h.Get("y").AsDouble(), y) << id;
                EXPECT_EQ(W(h.Get("ancho")), "30") << id;
            } else if (id.ends_with("_line_1")) {
                ++formulas;
                // The formula is worked out for each record: record 1 is green and 0, 2 and 3 are
                // blue. A colour reused from the record before would fail here.
                EXPECT_EQ(ValueToText(h.Get("colorFondo")), n == 1 ? "#00ff00" : "#0000ff") << id;
                EXPECT_EQ(h.Get("y").AsDouble(), y + 4) << id;
            } else if (id.ends_with("_0_0_text")) {
                EXPECT_EQ(ValueToText(h.Get("texto")), "a" + std::to_string(n)) << id;
                EXPECT_EQ(h.Get("y").AsDouble(), y) << id;
            }
        }
        EXPECT_EQ(fondos, 2);
        EXPECT_EQ(formulas, 2);
    }
}

// A line hidden or suppressed by its own condition is a notice; an unreadable condition
// is a warning.
TEST(TTableDibujo, EmptyAndHiddenLinesWithTheirNotices) {
    Paginador p{J(R"j({"cType": "TTable", "cId": "t", "nHeight": 100, "hSections": {"detail": {"aLines": [
        {"nHeight": 5, "cConditionFormula": "L.N > 0", "aCells": [{"nWidth": 50, "hContent": {"cType": "TText",
          "hObject": {"cText": "'v' + Str(L.N, 1)"}}}]},
        {"nHeight": 5, "lIgnoreEmpty": true, "aCells": [{"nWidth": 50, "hContent": {"cType": "TText",
          "hObject": {"cText": "IIf(L.N == 0, '  ', 'x')"}}}]},
        {"nHeight": 5, "cSuppressCondition": "L.N == 1", "aCells": [{"nWidth": 50, "hContent": {"cType": "TText",
          "hObject": {"cText": "'s' + Str(L.N, 1) + '   '"}}}]}]}}})j"),
                Numerados(2)};
    const Pagina pagina = p.Paginar()[0];
    // Record 0 loses its first line to the condition and its second because the text is blank, and
    // leaves "s0" without its trailing blanks. Record 1 prints "v1" and "x", and its third line is
    // suppressed.
    EXPECT_EQ(pagina.textos, (std::vector<std::string>{"s0", "v1", "x"}));
    // The number in brackets is the position of the line in the section, not the record: t[2]
    // comes from record 1. The line skipped for being blank leaves no notice.
    EXPECT_EQ(pagina.notas, (std::vector<std::string>{"Linea de tabla detail no visible en t[0]: condicion falsa",
                                                        "Linea de tabla detail suprimida en t[2]"}));
    EXPECT_EQ(pagina.avisos, std::vector<std::string>{});

    // A condition that cannot be read hides the line just as a false one does, but it is reported
    // through the warnings, first with the effect and then with the expression itself.
    Paginador invalida{J(R"j({"cType": "TTable", "cId": "t", "nHeight": 100, "hSections": {"detail": {"aLines": [
        {"nHeight": 5, "cConditionFormula": "((", "aCells": [{"nWidth": 50, "hContent": {"cType": "TText",
          "hObject": {"cText": "'v'"}}}]}]}}})j"),
                       Numerados(1)};
    const Pagina conError = invalida.Paginar()[0];
    EXPECT_EQ(conError.notas, std::vector<std::string>{});
    EXPECT_EQ(conError.avisos,
              (std::vector<std::string>{"Linea de tabla detail no visible en t[0]: condicion no valida",
                                        "Condicion no valida en linea de tabla detail t[0]: (("}));
}

TEST(TTableExport, ColumnsFieldsTitlesAndRows) {
    TTable t;
    // The empty cName makes the export fall back to the table id. Column titles come from the
    // header cell at the same position, and a title of blanks becomes empty.
    t.Load(J(R"j({"cType": "TTable", "cId": "t", "cName": "", "hSections": {
        "header": {"aLines": [{"aCells": [{"nWidth": 40, "hContent": {"cType": "TText", "hObject": {"cText": "'Codigo'"}}},
          {"nWidth": 40, "hContent": {"cType": "TText", "hObject": {"cText": "'  '"}}}]}]},
        "detail": {"aLines": [{"cConditionFormula": "L.N != 1", "aCells": [
          {"nWidth": 40, "hContent": {"cType": "TText", "hObject": {"cText": "L.N"}}},
          {"nWidth": 40, "hContent": {"cType": "TText", "hObject": {"cText": "Left(L.T, 1)"}}}]}]}}})j"));
    const Array registros{Hash{{"L.N", 0}, {"L.T", "ab"}}, Hash{{"L.N", 1}, {"L.T", "cd"}}, Hash{{"L.N", 2}, {"L.T", "ef"}}};
    auto evaluador = TFabricaEvaluador::Crear();
    TContextoEjecucion ctx(std::make_shared<ConectorVacio>(), evaluador,
                           Value(Hash{{"aRegistrosDetalleRuntime", registros}, {"lSemanticDataRuntime", true}}));
    ctx.Create();
    // A cell that is a plain field gives the column its field name, N from L.N, while a formula
    // such as Left(L.T, 1) leaves cField empty. Record 1 fails the line's condition, so the rows
    // come from records 0 and 2 and nRecordCount is 2, the rows exported and not the records read.
    EXPECT_EQ(W(t.GenerarDatosExportables(ctx)),
              R"({"cId":"t","cName":"t","aColumns":[{"cId":"column_1","cTitle":"Codigo","cField":"N","cFormula":"L.N",)"
              R"j("cType":"N"},{"cId":"column_2","cTitle":"","cField":"","cFormula":"Left(L.T, 1)","cType":"C"}],)j"
              R"("aRows":[[0,"a"],[2,"e"]],"nRecordCount":2,"lHasGroupHeaders":false,"lHasGroupFooters":false,)"
              R"("lHasTotals":false})");
    ctx.End();
    evaluador->End();
}

// The tables' data worked out alongside the pages is stopped when its run is given up:
// every record examined asks whether to go on.
TEST(TTableExport, StopsWhenTheProgressSaysSo) {
    TTable t;
    t.Load(J(R"j({"cType": "TTable", "cId": "t", "hSections": {"detail": {"aLines": [{"aCells": [
          {"nWidth": 40, "hContent": {"cType": "TText", "hObject": {"cText": "L.N"}}}]}]}}})j"));
    Array registros;
    for (int i = 0; i < 10; ++i) registros.Add(Hash{{"L.N", i}});
    // The answer turns to stop at question seguir + 1. With 3, questions one to three let a row
    // through and the fourth ends the work, so there are 3 rows and 4 questions. With 100 the ten
    // records run out first.
    struct Case {
        int seguir;  // records let through before the answer turns to stop
        std::size_t filas;
    } cases[] = {{0, 0}, {3, 3}, {100, 10}};
    for (const Case& c : cases) {
        int preguntas = 0;
        std::vector<std::int64_t> numeros;
        // The callback captures the loop's local counters by reference, so it may be called only
        // within the iteration that made it. The -1 marks a call without a record number and would
        // fail the check on the first number.
        const Callable seguir = [&](std::span<const Value> a) {
            numeros.push_back(a.empty() ? -1 : ValueToInt(a[0]));
            return Value(++preguntas <= c.seguir);
        };
        auto evaluador = TFabricaEvaluador::Crear();
        TContextoEjecucion ctx(std::make_shared<ConectorVacio>(), evaluador,
                               Value(Hash{{"aRegistrosDetalleRuntime", registros},
                                          {"lSemanticDataRuntime", true},
                                          {"lProgressActive", true},
                                          {"bProgressRecord", seguir}}));
        ctx.Create();
        const Value datos = t.GenerarDatosExportables(ctx);
        // Stopping still returns the export with the rows gathered so far, rather than nil.
        EXPECT_EQ(datos.AsHash().Get("aRows").AsArray().size(), c.filas) << c.seguir;
        // Asked with the 1-based record number, once more than it let through (unless all were).
        ASSERT_FALSE(numeros.empty());
        EXPECT_EQ(numeros.front(), 1);
        // The question comes before the record is used, which accounts for the extra one when the
        // run is stopped; the minimum with 10 covers the run that was never stopped.
        EXPECT_EQ(numeros.size(), std::min<std::size_t>(c.filas + 1, 10)) << c.seguir;
        ctx.End();
        evaluador->End();
    }
}

}  // namespace
}  // namespace qv
