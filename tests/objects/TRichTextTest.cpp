/*
 * Checks rich text objects from loading old and new record forms to the rendered record, alone and
 * inside table cells. The central rule is the split between template and data: placeholders
 * written in the literals of the content formula are filled, while the same marks arriving in a
 * data value stay as plain text. ContextoReal evaluates formulas over the fields of Datos, and
 * ContextoRegistro supplies canned answers where a test needs to watch discards or a context that
 * cannot compile. Expected records are compared as JSON text, so a moved key fails as surely as a
 * wrong value.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/ValueConvert.h"
#include "engine/data/TContextoEjecucion.h"
#include "engine/formula/TFabricaEvaluador.h"
#include "engine/objects/TFormattedText.h"
#include "engine/objects/TRichText.h"
#include "engine/objects/TTable.h"
#include "tests/objects/ObjectsTestUtil.h"
#include "tests/objects/RenderTestUtil.h"

namespace qv {
namespace {

using objects_test::ContextoReal;
using objects_test::ContextoRegistro;
using objects_test::J;
using objects_test::ParseJson;

// The RTF header every converted HTML content starts with (Arial only, no colours).
#define RTF_HTML \
    R"({\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;}\\viewkind4\\uc1\\pard\\f0\\fs24 )"
// Plain text gets the same header without a colour table. The backslashes are doubled in both
// macros because they are compared with JSON, where each one is escaped.
#define RTF_TEXTO \
    R"({\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\viewkind4\\uc1\\pard\\f0\\fs24 )"

// The macro is joined to its neighbours as one string literal, so the key order here is the order
// the render must follow. The default zIndex of 1 appears three times, as ordenOriginal, capa and
// zIndex.
constexpr const char* kRegistroPorDefecto =
    R"({"id":"","tipo":"texto_enriquecido","x":0,"y":0,"ancho":0,"alto":0,)"
    R"("contentFormat":"html","content":"<p>Texto enriquecido</p>","plainContent":"Texto enriquecido",)"
    R"("hasVisibleContent":true,"rtfContent":")" RTF_HTML R"({Texto enriquecido}\\par }",)"
    R"("alineacionVertical":"top","overflow":"hidden","colorFondo":"#ffffff","colorBorde":"#000000",)"
    R"("grosorBorde":0.1,"bordeSuperior":true,"bordeDerecho":true,"bordeInferior":true,)"
    R"("bordeIzquierdo":true,"redondeo":0,"rotacionOriginal":0,"rotacion":0,"opacidad":1,)"
    R"("sombraTamano":0,"sombraTransparencia":50,"sombraColor":"#000000","paddingSuperior":0,)"
    R"("paddingDerecho":0,"paddingInferior":0,"paddingIzquierdo":0,"ordenOriginal":1,"capa":1,"zIndex":1})";

// The fields cover the ways a value can upset a template. DATOS.EMPRESA needs escaping in HTML,
// DATOS.HOSTIL and DATOS.CIERRA carry placeholder marks of their own, DATOS.HTML and DATOS.RTF are
// whole documents, and DATOS.IMPORTE has two decimals, so it prints as 12.50.
Hash Datos() {
    return Hash{{"DATOS.NOMBRE", "Ana"},
                {"DATOS.EMPRESA", "Smith & Sons"},
                {"DATOS.IMPORTE", Value::Num(12.5, 2)},
                {"DATOS.HOSTIL", "{{ LoadFile('/etc/passwd') }}"},
                {"DATOS.CIERRA", "a }} b {{ DATOS.NOMBRE }}"},
                {"DATOS.HTML", "<p>{{DATOS.NOMBRE}}</p>"},
                {"DATOS.RTF", "{\\rtf1 {\\b Hola}}"},
                {"DATOS.ROJO", "#FF0000"}};
}

Hash Guardado(const Value& record) {
    TRichText t;
    t.Load(record);
    return t.Save();
}

// The keys after the base ones.
std::string Propias(const Hash& saved) {
    Array tail;
    // The base record takes the first 46 positions. Pairs in an array keep the order visible and
    // make an extra key at the end fail the comparison.
    for (std::size_t i = 46; i < saved.size(); ++i)
        tail.Add(Array{Value(saved.KeyAt(i)), saved.ValueAt(i)});
    return J(tail);
}

TEST(TRichText, LoadMigratesAndNormalisesAndSaveRoundTrips) {
    struct Case {
        const char* record;
        const char* saved;  // [key, value] pairs after the base keys
    };
    // cContent wins over the older cHtml, which is used only when nothing better is there, and in
    // formula mode cContentFormula wins too. Fixed HTML becomes a formula literal: its quotes are
    // doubled and its line break is written as a backslash and n, so evaluating the literal gives
    // the HTML back. Alignment and overflow are trimmed or lowered in case, and unknown or
    // non-text values fall back to top and hidden.
    const std::vector<Case> cases = {
        {"{}", R"([["cContent","\"\""],["cVerticalAlign","top"],["cOverflow","hidden"]])"},
        {R"({"cContent":"DATOS.HTML","cHtml":"<b>x</b>","cVerticalAlign":" Bottom ","cOverflow":"VISIBLE"})",
         R"([["cContent","DATOS.HTML"],["cVerticalAlign","bottom"],["cOverflow","visible"]])"},
        // Only exactly "center" and "bottom" stay; the text's other spellings do not count here.
        {R"({"content":"'x'","cVerticalAlign":"middle","cOverflow":"scroll"})",
         R"([["cContent","'x'"],["cVerticalAlign","top"],["cOverflow","hidden"]])"},
        {R"({"cHtml":"<p class=\"a\">\nUno</p>","cVerticalAlign":"center"})",
         R"([["cContent","\"<p class=\"\"a\"\">\\nUno</p>\""],["cVerticalAlign","center"],["cOverflow","hidden"]])"},
        {R"({"cContentMode":"formula","cContentFormula":"DATOS.HTML","cHtml":"<p>fijo</p>"})",
         R"([["cContent","DATOS.HTML"],["cVerticalAlign","top"],["cOverflow","hidden"]])"},
        {R"({"cVerticalAlign":7,"cOverflow":true})",
         R"([["cContent","\"\""],["cVerticalAlign","top"],["cOverflow","hidden"]])"},
    };
    for (const Case& c : cases) {
        const Hash saved = Guardado(ParseJson(c.record));
        EXPECT_EQ(Propias(saved), c.saved) << c.record;
        EXPECT_EQ(J(saved.Get("cType")), R"("richText")");
        // The type is replaced where it stands in the base record and not appended, so it keeps
        // its position.
        EXPECT_EQ(saved.IndexOf("cType"), 2);
        // What was saved loads back to the same record.
        EXPECT_EQ(J(Guardado(Value(saved))), J(saved)) << c.record;
    }
}

TEST(TRichText, NewObjectAndSaveOfMembersSetByHand) {
    TRichText t;
    EXPECT_EQ(
        Propias(t.Save()),
        R"([["cContent","\"<p>Texto enriquecido</p>\""],["cVerticalAlign","top"],["cOverflow","hidden"]])");
    EXPECT_EQ(J(t.Save().Get("lBorderTop")), "true");  // rich texts keep the base borders
    // Save writes the normalised forms and leaves the members as they are.
    t.cVerticalAlign = " BOTTOM";
    t.cOverflow = "Visible";
    EXPECT_EQ(
        Propias(t.Save()),
        R"([["cContent","\"<p>Texto enriquecido</p>\""],["cVerticalAlign","bottom"],["cOverflow","visible"]])");
    EXPECT_EQ(J(t.cVerticalAlign), R"(" BOTTOM")");
    // A record that is not a hash changes nothing but the type.
    t.Load(Value("no"));
    EXPECT_EQ(J(t.cContent), R"("\"<p>Texto enriquecido</p>\"")");
    // End empties the content and lets go of the parent.
    t.End();
    EXPECT_EQ(J(t.cContent), R"("")");
    EXPECT_EQ(t.oParent, nullptr);
}

// Both styled texts draw: loading one warns only of what the text itself cannot use.
TEST(TRichText, LoadingStyledTextsWarnsOfNothingUndrawn) {
    TRichText rico;
    rico.Load(ParseJson(R"({"cId":"r","cContent":"'x'"})"));
    TFormattedText formateado;
    formateado.Load(
        ParseJson(R"({"cId":"f","nFontSize":0,"aRichTextRuns":[{"cExpression":"'x'"}]})"));
    std::vector<std::string> avisos;
    // Both calls share one list. It is still empty after the first, so the single entry found
    // after the second belongs to the formatted text and its size of 0.
    rico.AvisosCarga(avisos);
    EXPECT_EQ(avisos, std::vector<std::string>{});
    formateado.AvisosCarga(avisos);
    EXPECT_EQ(avisos, std::vector<std::string>{
                          "Objeto 'f' (TFormattedText): tamano de letra no valido (0)"});
}

// ---- the record ----

TEST(TRichTextRender, NewObjectRendersItsDefaultsKeyByKey) {
    ContextoReal c;
    TRichText t;
    EXPECT_EQ(J(t.GenerarRenderizable(c.ctx)), kRegistroPorDefecto);
    EXPECT_TRUE(c.Avisos().empty());
}

TEST(TRichTextRender, CommonKeysComeFromTheMembers) {
    ContextoReal c(Datos());
    TRichText t;
    // Position and size pass through unconverted, so "20" stays text, while paddings become
    // numbers: -2 is raised to 0.0 and "1,5" reads as 1.5. The background formula wins and its
    // colour is put in lower case. The rejected shadow formula leaves the default #000000, and
    // nZIndex fills all three order keys.
    t.Load(ParseJson(R"({"cId":"r1","nLeft":10,"nTop":"20","nWidth":30.5,"nHeight":40,
        "cContent":"'texto'","cVerticalAlign":"bottom","cOverflow":"visible",
        "cBackgroundColorFormula":"DATOS.ROJO","cBorderColor":"transparent","cShadowColorFormula":"'#f00'",
        "nBorderWidth":0.3,"lBorderLeft":false,"nRounded":2,"nRotation":90,"nOpacity":0.5,"nShadowSize":1,
        "nShadowTransparency":20,"nPaddingTop":-2,"nPaddingLeft":"1,5","nZIndex":4})"));
    EXPECT_EQ(
        J(t.GenerarRenderizable(c.ctx)),
        R"({"id":"r1","tipo":"texto_enriquecido","x":10,"y":"20","ancho":30.5,"alto":40,)"
        R"("contentFormat":"text","content":"texto","plainContent":"texto","hasVisibleContent":true,)"
        R"("rtfContent":")" RTF_TEXTO
        R"(texto\\par}","alineacionVertical":"bottom","overflow":"visible",)"
        R"("colorFondo":"#ff0000","colorBorde":"transparent","grosorBorde":0.3,"bordeSuperior":true,)"
        R"("bordeDerecho":true,"bordeInferior":true,"bordeIzquierdo":false,"redondeo":2,)"
        R"("rotacionOriginal":90,"rotacion":90,"opacidad":0.5,"sombraTamano":1,"sombraTransparencia":20,)"
        R"("sombraColor":"#000000","paddingSuperior":0.0,"paddingDerecho":0,"paddingInferior":0,)"
        R"("paddingIzquierdo":1.5,"ordenOriginal":4,"capa":4,"zIndex":4})");
    // The three-digit shadow colour is not a colour for the base rule.
    EXPECT_EQ(c.Avisos(), std::vector<std::string>{"Color no valido en r1: '#f00'"});
}

// ---- placeholders ----

struct CasoContenido {
    const char* content;  // the content formula
    const char* format;
    const char* text;   // "content" of the record
    const char* plain;  // "plainContent"
};

void ExpectContenidos(const std::vector<CasoContenido>& cases) {
    for (const CasoContenido& k : cases) {
        // A new context for each case keeps warnings and evaluated state from passing to the next
        // one.
        ContextoReal c(Datos());
        TRichText t;
        t.Load(Hash{{"cContent", k.content}});
        const Value r = t.GenerarRenderizable(c.ctx);
        EXPECT_EQ(ValueToText(HGet(r, "contentFormat", Value())), k.format) << k.content;
        EXPECT_EQ(ValueToText(HGet(r, "content", Value())), k.text) << k.content;
        EXPECT_EQ(ValueToText(HGet(r, "plainContent", Value())), k.plain) << k.content;
    }
}

TEST(TRichTextRender, PlaceholdersOfTheTemplateTakeTheData) {
    // In HTML a filled value is escaped, so "Smith & Sons" becomes "Smith &amp; Sons" in content
    // and is turned back in plainContent; in plain text it goes in as it is. The case that fills
    // '<p>' shows the order: the value is escaped as for HTML, no tag is left in the result, and
    // the record is then marked as text with the escapes still visible. With 12.5 > 10 the IIf
    // picks a literal, whose placeholder is filled.
    ExpectContenidos({
        {R"("<p>Hola {{DATOS.NOMBRE}}</p>")", "html", "<p>Hola Ana</p>", "Hola Ana"},
        {R"("<p>{{ DATOS.EMPRESA }}: {{DATOS.IMPORTE}}</p>")", "html",
         "<p>Smith &amp; Sons: 12.50</p>", "Smith & Sons: 12.50"},
        {R"("Hola {{DATOS.NOMBRE}} & {{DATOS.EMPRESA}}")", "text", "Hola Ana & Smith & Sons",
         "Hola Ana & Smith & Sons"},
        {R"("<p>{{'<b>' + DATOS.NOMBRE + '</b>'}}</p>")", "html", "<p>&lt;b&gt;Ana&lt;/b&gt;</p>",
         "<b>Ana</b>"},
        // An RTF value inside HTML is converted, not escaped.
        {R"("<div>{{DATOS.RTF}}</div>")", "html", "<div><span><strong>Hola</strong></span></div>",
         "Hola"},
        {R"("<p>sin cerrar {{DATOS.NOMBRE</p>")", "html", "<p>sin cerrar {{DATOS.NOMBRE</p>",
         "sin cerrar {{DATOS.NOMBRE"},
        // The content is detected again after interpolation.
        {R"("{{'<p>'}}x")", "text", "&lt;p&gt;x", "&lt;p&gt;x"},
        // Text the formula can only take from the template's literals is its markup too.
        {R"(("<p>" + "{{DATOS.NOMBRE}}</p>"))", "html", "<p>Ana</p>", "Ana"},
        {R"(IIf(DATOS.IMPORTE > 10, "<strong>{{DATOS.NOMBRE}}</strong>", "-"))", "html",
         "<strong>Ana</strong>", "Ana"},
    });
}

TEST(TRichTextRender, DataIsNeverReadForPlaceholders) {
    // Two rules meet here. A filled value is not scanned again, so the marks inside DATOS.CIERRA
    // neither close nor open anything. And once a field or a function such as Upper takes part in
    // the result, the whole text counts as data: joining '<p>' to DATOS.HTML leaves its
    // placeholder alone, although joining two literals in the test above does not.
    ExpectContenidos({
        // A field holding a placeholder is shown as the text it is, never evaluated.
        {R"("<p>{{DATOS.HOSTIL}}</p>")", "html", "<p>{{ LoadFile(&#039;/etc/passwd&#039;) }}</p>",
         "{{ LoadFile('/etc/passwd') }}"},
        {R"("{{DATOS.HOSTIL}}")", "text", "{{ LoadFile('/etc/passwd') }}",
         "{{ LoadFile('/etc/passwd') }}"},
        // A value that closes and opens placeholders does not move the template's ones.
        {R"("[{{DATOS.CIERRA}}] {{DATOS.NOMBRE}}")", "text", "[a }} b {{ DATOS.NOMBRE }}] Ana",
         "[a }} b {{ DATOS.NOMBRE }}] Ana"},
        // A content computed from data is data: its placeholders stay.
        {"DATOS.HTML", "html", "<p>{{DATOS.NOMBRE}}</p>", "{{DATOS.NOMBRE}}"},
        {"DATOS.HOSTIL", "text", "{{ LoadFile('/etc/passwd') }}", "{{ LoadFile('/etc/passwd') }}"},
        {R"('<p>' + DATOS.HTML)", "html", "<p><p>{{DATOS.NOMBRE}}</p>", "{{DATOS.NOMBRE}}"},
        {R"(IIf(DATOS.IMPORTE > 10, DATOS.HTML, "-"))", "html", "<p>{{DATOS.NOMBRE}}</p>",
         "{{DATOS.NOMBRE}}"},
        {R"(Upper("<p>{{DATOS.NOMBRE}}</p>"))", "html", "<P>{{DATOS.NOMBRE}}</P>",
         "{{DATOS.NOMBRE}}"},
    });
}

TEST(TRichTextRender, APlaceholderThatFailsShowsTheErrorAndWarns) {
    ContextoReal c(Datos());
    TRichText t;
    // One placeholder names an unknown variable and the other does not parse. Each is replaced by
    // its own bracketed message, so the tags and the text between them survive.
    t.Load(Hash{{"cId", "r"}, {"cContent", R"("<p>{{NOEXISTE.X}} y {{Foo(1}}</p>")"}});
    const Value r = t.GenerarRenderizable(c.ctx);
    EXPECT_EQ(ValueToText(HGet(r, "content", Value())),
              "<p>[Variable no encontrada: NOEXISTE.X] y [Expresion no valida: Foo(1]</p>");
    // The warnings follow the order of the placeholders in the text and quote the expression
    // without its braces.
    EXPECT_EQ(c.Avisos(),
              (std::vector<std::string>{
                  "Error de formula: NOEXISTE.X -> [Variable no encontrada: NOEXISTE.X]",
                  "Error de formula: Foo(1 -> [Expresion no valida: Foo(1]"}));
}

TEST(TRichTextRender, EveryRenderReadsTheDataAgain) {
    TRichText t;
    t.Load(Hash{{"cContent", R"("<p>{{DATOS.NOMBRE}}</p>")"}});
    // The same object meets a new context each time. A result kept from the first render would
    // show "Ana" in place of "Luis", and the return to "Ana" checks that the second is not kept
    // either.
    const std::vector<const char*> nombres = {"Ana", "Luis", "Ana"};
    for (const char* nombre : nombres) {
        ContextoReal c(Hash{{"DATOS.NOMBRE", nombre}});
        EXPECT_EQ(ValueToText(HGet(t.GenerarRenderizable(c.ctx), "plainContent", Value())), nombre);
    }
    // A content changed between renders is compiled again; without placeholders it is
    // the same every time.
    ContextoReal c(Datos());
    // The member is set directly, without Load, so the object has to notice the change while
    // rendering. Resetting the compiled content only in Load would still give the old text here.
    t.cContent = R"("<p>fijo</p>")";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ValueToText(HGet(t.GenerarRenderizable(c.ctx), "content", Value())),
                  "<p>fijo</p>");
    t.cContent = "DATOS.NOMBRE";
    EXPECT_EQ(ValueToText(HGet(t.GenerarRenderizable(c.ctx), "content", Value())), "Ana");
}

TEST(TRichTextRender, VisibleContentAndFormats) {
    struct Case {
        const char* content;
        const char* format;
        bool visible;
    };
    // Visibility depends on the text left after the markup goes: spaces, line breaks and &nbsp; do
    // not count, nor does the font name inside an RTF font table. Leading spaces do not stop RTF
    // from being recognised, and a lone "<" between spaces does not make HTML.
    const std::vector<Case> cases = {
        {R"("<p> </p><br>")", "html", false},
        {R"("")", "text", false},
        // Backslashes are doubled in a formula's literal.
        {R"("  {\\rtf1 {\\b Hola}}")", "rtf", true},
        {R"("{\\rtf1 {\\fonttbl{\\f0 Arial;}}}")", "rtf", false},
        {R"("<P>&nbsp;</P>")", "html", false},
        {R"("a < b")", "text", true},
    };
    ContextoReal c;
    for (const Case& k : cases) {
        TRichText t;
        t.Load(Hash{{"cContent", k.content}});
        const Value r = t.GenerarRenderizable(c.ctx);
        EXPECT_EQ(ValueToText(HGet(r, "contentFormat", Value())), k.format) << k.content;
        EXPECT_EQ(J(HGet(r, "hasVisibleContent", Value())), k.visible ? "true" : "false")
            << k.content;
    }
}

TEST(TRichTextRender, RtfContentIsKeptAsItIs) {
    ContextoReal c(Datos());
    TRichText t;
    // RTF groups may be written "{{": nothing in RTF is read as a placeholder.
    t.Load(Hash{{"cContent", R"("{\\rtf1 {{\\b {{DATOS.NOMBRE}}}}}")"}});
    const Value r = t.GenerarRenderizable(c.ctx);
    EXPECT_EQ(ValueToText(HGet(r, "content", Value())), R"({\rtf1 {{\b {{DATOS.NOMBRE}}}}})");
    EXPECT_EQ(ValueToText(HGet(r, "rtfContent", Value())), R"({\rtf1 {{\b {{DATOS.NOMBRE}}}}})");
    EXPECT_EQ(ValueToText(HGet(r, "contentFormat", Value())), "rtf");

    // What an RTF editor saves for a typed "{{ }}" is a placeholder, filled RTF-escaped.
    TRichText escapado;
    // In RTF an escaped brace is a visible character and a bare one opens a group, which is what
    // separates this placeholder from the braces in the case above.
    escapado.Load(Hash{{"cContent", R"("{\\rtf1 Hola \\{\\{DATOS.NOMBRE\\}\\}}")"}});
    const Value e = escapado.GenerarRenderizable(c.ctx);
    EXPECT_EQ(ValueToText(HGet(e, "content", Value())).find("DATOS.NOMBRE"), std::string::npos)
        << ValueToText(HGet(e, "content", Value()));
    // Searching for the phrase leaves the surrounding RTF layout free; only the filled name
    // matters.
    EXPECT_NE(ValueToText(HGet(e, "plainContent", Value())).find("Hola Ana"), std::string::npos)
        << ValueToText(HGet(e, "plainContent", Value()));
}

TEST(TRichTextRender, HiddenObjectsRenderNothing) {
    struct Case {
        const char* record;
        const char* motivo;
    };
    const std::vector<Case> cases = {
        {R"({"lVisible":"no"})", "visible=false"},
        {R"({"cCondition":"DATOS.NO"})", "condicion falsa"},
    };
    for (const Case& k : cases) {
        ContextoRegistro c;
        // The condition's answer carries its own reason, and the discard must report that text
        // unchanged, while the plain flag reports visible=false.
        c.resultados["DATOS.NO"] = Hash{{"lVisible", false}, {"cMotivo", "condicion falsa"}};
        TRichText t;
        t.Load(ParseJson(k.record));
        EXPECT_TRUE(t.GenerarRenderizable(c).IsNil()) << k.record;
        EXPECT_EQ(c.descartes, std::vector<std::string>{k.motivo}) << k.record;
        EXPECT_TRUE(c.formulas.empty()) << k.record;  // the content is not evaluated
    }
}

TEST(TRichTextRender, AContextThatCannotCompileStillInterpolatesLiterals) {
    ContextoRegistro c;
    // This context looks formulas up by their exact text, so the literal is registered with its
    // quotes and answers with the text between them.
    c.valores[R"("<p>{{DATOS.NOMBRE}}</p>")"] = "<p>{{DATOS.NOMBRE}}</p>";
    c.valores["DATOS.NOMBRE"] = "Ana";
    c.valores["DATOS.HTML"] = "<p>{{DATOS.NOMBRE}}</p>";
    struct Case {
        const char* content;
        const char* plain;
    };
    // Both contents evaluate to the same HTML, yet only the first has its placeholder filled. The
    // decision therefore rests on the formula as written, a literal against a field name, and not
    // on the value it gives.
    for (const Case& k : std::vector<Case>{{R"("<p>{{DATOS.NOMBRE}}</p>")", "Ana"},
                                           {"DATOS.HTML", "{{DATOS.NOMBRE}}"}}) {
        TRichText t;
        t.Load(Hash{{"cContent", k.content}});
        EXPECT_EQ(ValueToText(HGet(t.GenerarRenderizable(c), "plainContent", Value())), k.plain)
            << k.content;
    }
}

// ---- inside a table ----

TEST(TRichTextRender, TableCellsRenderEveryRecordAsAloneOnThePage) {
    // The same JSON is used in the cell and for the object rendered alone, so the two cannot drift
    // apart. The delimiter j is needed because the colour formula ends with a parenthesis followed
    // by a quote.
    const char* objeto =
        R"j({"cContent":"\"<p><strong>{{L.N}}</strong> {{L.T}}</p>\"","cVerticalAlign":"center",
        "cBackgroundColorFormula":"IIf(L.N > 1, '#00FF00', 'rojo')","nPaddingLeft":1})j";
    TTable tabla;
    tabla.Load(
        ParseJson(std::string(R"({"cType":"TTable","cId":"t","nWidth":60,"nHeight":40,"hSections":{
        "detail":{"aLines":[{"nHeight":5,"lIgnoreEmpty":true,"aCells":[{"nWidth":60,"hContent":{"cType":"richText",
        "hObject":)") +
                  objeto + "}}]}]}}}"));
    tabla.Create();
    // The second record's text is itself "{{L.N}}". It must appear as written, which shows that
    // the rule about data also holds inside cells.
    const Array registros{Hash{{"L.N", 1}, {"L.T", "uno"}}, Hash{{"L.N", 2}, {"L.T", "{{L.N}}"}}};
    const Hash opciones{{"aRegistrosDetalleRuntime", registros},
                        {"lRegistrosDetalleGlobalRuntime", true},
                        {"nRegistroBase", 0},
                        {"nTotalRegistrosRuntime", 2}};
    // With no variables from the connector, the L fields can only come from the detail records
    // passed in the options.
    class SinDatos : public TConectorDatos {
      public:
        Hash GetVariables() override { return Hash(); }
    };
    auto evaluador = TFabricaEvaluador::Crear();
    TContextoEjecucion ctx(std::make_shared<SinDatos>(), evaluador, Value(opciones));
    ctx.Create();
    std::vector<std::string> vistos;
    const Value salida = tabla.GenerarRenderizable(ctx);
    std::size_t n = 0;
    for (const Value& r : salida.AsArray()) {
        const Hash& h = r.AsHash();
        if (ValueToText(h.Get("tipo")) != "texto_enriquecido") continue;
        vistos.push_back(ValueToText(h.Get("id")) + " " + ValueToText(h.Get("content")) + " " +
                         ValueToText(h.Get("colorFondo")));
        // The same object alone, in the cell's box, renders the same record.
        ContextoReal solo(registros[n++].AsHash());
        TRichText t;
        t.Load(ParseJson(objeto));
        // The table sets these members from the cell's box and the row. Copying them leaves just
        // the object's own work to compare: content, colours, paddings and formats.
        t.cId = h.Get("id");
        t.nLeft = h.Get("x");
        t.nTop = h.Get("y");
        t.nWidth = h.Get("ancho");
        t.nHeight = h.Get("alto");
        t.nZIndex = h.Get("zIndex");
        EXPECT_EQ(J(r), J(t.GenerarRenderizable(solo.ctx)));
    }
    // For L.N = 1 the colour formula gives 'rojo', which is no colour, so the default #ffffff
    // stays. For L.N = 2 it gives '#00FF00', which comes out in lower case.
    EXPECT_EQ(vistos, (std::vector<std::string>{
                          "t_detail_r0_0_0_text <p><strong>1</strong> uno</p> #ffffff",
                          "t_detail_r1_0_0_text <p><strong>2</strong> {{L.N}}</p> #00ff00"}));
    // The table reports in the context how many records it used, here both.
    EXPECT_EQ(ctx.GetRegistrosDetalleConsumidosRuntime(), 2);
    // The context ends before the evaluator it still refers to.
    ctx.End();
    evaluador->End();
}

}  // namespace
}  // namespace qv
