/*
 * Checks the pagination engine from its smallest measures up to whole documents. Line height and
 * characters per line come first, then word wrap, the grouping of lines into fragments, the split
 * of one record, the spread of records over pages and finally the paginated document in fixed,
 * continuous and spooled form. The expected values of later tests rest on the numbers of the
 * earlier ones: a 12 mm box holds three 10 pt lines, so seven lines make three fragments and so
 * three pages. Most tests run a table of cases, written as JSON, through one call and compare the
 * result as JSON text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/ValueConvert.h"
#include "engine/execution/TDocumentoRenderizable.h"
#include "engine/execution/TMotorPaginacion.h"
#include "tests/tools/SpoolDirTest.h"

namespace qv {
namespace {

using Linea = TMotorPaginacion::LineaVisual;
using Grupo = TMotorPaginacion::GrupoLineas;

// Values are compared through their JSON text, which shows kinds, key order and decimals.
std::string J(const Value& v) {
    // Key order counts in such a comparison, so a field set at another position in a record fails
    // a test even when its value is right.
    return JsonWrite(v);
}

Value P(std::string_view json) {
    JsonReadResult r = JsonRead(json);
    // EXPECT and not ASSERT, because an ASSERT macro can only be used in a function that returns
    // void. A typo in a case therefore marks the test as failed, and the test goes on with
    // whatever value was read.
    EXPECT_TRUE(r.ok) << r.error.Describe() << " in " << json;
    return r.value;
}

Hash H(std::string_view json) {
    // Meant for texts that hold a JSON object; the engine's record functions take a Hash and not a
    // Value.
    return P(json).AsHash();
}

// ---- line height and characters per line ----

struct AltoLineaCase {
    // Size and spacing are in points and the expected height is in millimetres, at 25.4 / 72 mm
    // per point: (10 + 2) * 25.4 / 72 = 4.2333.
    double size;
    double spacing;
    double expected;
};

// Spacing is added to the size before the conversion, so 12 with -2 gives the same height as a
// plain 10. The sum may be negative: 10 with -20 would give -3.53 mm and ends at the 0.1 floor,
// which keeps later divisions by the height valid.
TEST(TMotorPaginacionTest, AltoLinea) {
    const AltoLineaCase cases[] = {
        {10, 0, 3.52777777777778},  // three lines 10.58 mm
        {10, 2, 4.23333333333333},  // two lines 8.47 mm, three 12.7 mm
        {12, -2, 3.52777777777778},
        {0.1, 0, 0.1},  // floor of every line height
        {10, -20, 0.1},
    };
    for (const AltoLineaCase& c : cases) {
        EXPECT_NEAR(TMotorPaginacion::AltoLinea(c.size, c.spacing), c.expected, 1e-9)
            << c.size << " " << c.spacing;
    }
    // These products are what the fragment tests depend on: in 12 mm, three lines fit without
    // spacing (10.58), while with spacing 2 the third line (12.7) goes over and two remain.
    EXPECT_NEAR(3 * TMotorPaginacion::AltoLinea(10, 0), 10.5833333333333, 1e-9);
    EXPECT_NEAR(2 * TMotorPaginacion::AltoLinea(10, 2), 8.46666666666667, 1e-9);
    EXPECT_NEAR(3 * TMotorPaginacion::AltoLinea(10, 2), 12.7, 1e-9);
}

// The record is the JSON text of an object, so that a case can also give numbers as text or leave
// a field out.
struct CaracteresCase {
    const char* record;
    std::int64_t expected;
};

TEST(TMotorPaginacionTest, CaracteresPorLinea) {
    const CaracteresCase cases[] = {
        {R"({"ancho": 50, "tamano": 10})", 27},  // 50 / 1.834444 = 27.26
        {R"({"ancho": 50})", 27},                // size 10 by default
        {R"({"ancho": "50,0", "tamano": "10"})", 27},
        {R"({"ancho": 50, "paddingIzquierdo": 5, "paddingDerecho": 5})", 21},
        {R"({"ancho": 50, "paddingIzquierdo": -5, "paddingDerecho": -5})", 27},
        {R"({"ancho": 50, "tamano": 20})", 13},
        {R"({"ancho": 50, "tamano": "abc"})", 2725},  // size floor 0.1
        {R"({"ancho": 1, "tamano": 10})", 1},         // at least one character
        {R"({"ancho": 0})", 2147483647},
        {R"({})", 2147483647},
        {R"({"ancho": 10, "paddingIzquierdo": 6, "paddingDerecho": 4})", 2147483647},
        {R"({"ancho": -50})", 2147483647},
        {R"({"ancho": 1000000000000, "tamano": 10})", 2147483647},
    };
    // The record goes into the failure message because the cases have no name of their own.
    for (const CaracteresCase& c : cases) {
        EXPECT_EQ(TMotorPaginacion::CaracteresPorLinea(H(c.record)), c.expected) << c.record;
    }
}

// ---- word wrap and line splitting ----

struct PartirCase {
    // A paragraph holds no line feed here; breaking at line feeds is the task of SepararLineas.
    const char* paragraph;
    std::int64_t chars;
    std::vector<std::string> expected;
};

// A line takes as many characters as fit and, if text remains, goes back to just after the last
// space or tab in that window. With 5, "abc def" offers "abc d", which is cut to "abc ", and "def"
// follows. With no blank in the window the word itself is cut, as "abcdefgh" is at 3. The blank
// stays at the end of its line, and an empty paragraph still gives one empty line.
TEST(TMotorPaginacionTest, PartirParrafo) {
    const PartirCase cases[] = {
        {"abc def", 5, {"abc ", "def"}},
        {"abcdefgh", 3, {"abc", "def", "gh"}},
        {"", 5, {""}},
        {"abc", 3, {"abc"}},
        {"abc", 2147483647, {"abc"}},
        {"abc def ghi", 8, {"abc def ", "ghi"}},
        {"ab  cd", 3, {"ab ", " cd"}},
        {"a\tb c", 3, {"a\t", "b c"}},
        {"   ", 1, {" ", " ", " "}},
        {"abc", 0, {"a", "b", "c"}},  // at least one character per line
        // Characters, not bytes: a multi-byte sequence is never cut.
        {"ñañaña", 2, {"ña", "ña", "ña"}},
        {"año €uro", 4, {"año ", "€uro"}},
        {"€€€€€", 2, {"€€", "€€", "€"}},
        {"xx\xff\xfeyy", 3, {"xx\xff", "\xfeyy"}},  // invalid bytes count one each
    };
    for (const PartirCase& c : cases) {
        const std::vector<std::string> lines =
            TMotorPaginacion::PartirParrafo(c.paragraph, c.chars);
        EXPECT_EQ(lines, c.expected) << c.paragraph << " / " << c.chars;
        // Joining the lines must give back the paragraph byte for byte. The runs of styled text
        // are later matched against these lines, so a dropped blank would shift the styles after
        // it.
        std::string joined;
        for (const std::string& l : lines) joined += l;
        EXPECT_EQ(joined, c.paragraph);
    }
}

TEST(TMotorPaginacionTest, SepararLineas) {
    using V = std::vector<std::string>;
    // The line feed separates lines and does not end them, so n feeds give n + 1 lines: "a\n" has
    // an empty second line and the empty text has one line.
    EXPECT_EQ(TMotorPaginacion::SepararLineas(""), V{""});
    EXPECT_EQ(TMotorPaginacion::SepararLineas("a"), V{"a"});
    // The parentheses are needed: the preprocessor does not treat braces as grouping, so the comma
    // in the list would otherwise split the macro argument.
    EXPECT_EQ(TMotorPaginacion::SepararLineas("a\nb"), (V{"a", "b"}));
    EXPECT_EQ(TMotorPaginacion::SepararLineas("a\n"), (V{"a", ""}));
    EXPECT_EQ(TMotorPaginacion::SepararLineas("\n\n"), (V{"", "", ""}));
}

struct LineasCase {
    // A record may lack the text or hold a number as text; the number 12.50 must keep its last
    // zero.
    const char* record;
    std::vector<Linea> expected;
};

// The flag in a line tells whether it ends a paragraph, so a line cut by word wrap carries false
// and the last piece of its paragraph true. The three kinds of line end, \r\n, \r and \n, count as
// one break each. Wrapping is turned off only by the boolean false: the number 0 in "ajusteLinea"
// leaves it on.
TEST(TMotorPaginacionTest, LineasVisuales) {
    const LineasCase cases[] = {
        {R"({"texto": "uno\r\ndos\rtres\n"})",
         {{"uno", true}, {"dos", true}, {"tres", true}, {"", true}}},
        {R"({})", {{"", true}}},
        {R"({"texto": ""})", {{"", true}}},
        // 10 characters per line at 10 pt in a box 20 mm wide (20 / 1.834444 = 10.9).
        {R"({"texto": "alfa beta gamma\nsi", "ancho": 20})",
         {{"alfa beta ", false}, {"gamma", true}, {"si", true}}},
        {R"({"texto": "alfa beta gamma\nsi", "ancho": 20, "ajusteLinea": false})",
         {{"alfa beta gamma", true}, {"si", true}}},
        {R"({"texto": "alfa beta gamma", "ancho": 20, "ajusteLinea": 0})",
         {{"alfa beta ", false}, {"gamma", true}}},
        {R"({"texto": "alfa beta gamma", "ancho": 0})", {{"alfa beta gamma", true}}},
        {R"({"texto": 12.50, "ancho": 0})", {{"12.50", true}}},
    };
    for (const LineasCase& c : cases) {
        EXPECT_EQ(TMotorPaginacion::LineasVisuales(H(c.record)), c.expected) << c.record;
    }
}

// ---- fragmenting lines ----

std::vector<Linea> Lineas(int n, bool finParrafo = true) {
    // The texts are numbered from l1, so that a test can tell which lines a group took. With
    // finParrafo false, the lines behave as if they all came from word wrap.
    std::vector<Linea> lines;
    for (int i = 1; i <= n; ++i) lines.push_back({"l" + std::to_string(i), finParrafo});
    return lines;
}

std::vector<std::size_t> Sizes(const std::vector<Grupo>& groups) {
    // The number of lines in each group is enough for most cases; the exact bounds are checked
    // once, after the table.
    std::vector<std::size_t> sizes;
    for (const Grupo& g : groups) sizes.push_back(g.size());
    return sizes;
}

// The lines are given ready made, so the width and text of the record play no part here.
struct FragmentarCase {
    const char* record;
    std::vector<Linea> lines;
    std::vector<std::size_t> expected;
};

// Lines are added to a group while the sum of their heights fits the box less its paddings: with 1
// and 1.5, 9.5 mm remain and two lines (7.06) fit, not three (10.58). For a line that ends a
// paragraph, "espaciadoParrafo" takes the place of "interlineado" and falls back to it when
// missing: with 2 and 0 the lines are 3.53 mm high again, hence 3 and 1. No lines at all give one
// empty group, not an empty list.
TEST(TMotorPaginacionTest, FragmentarLineas) {
    const FragmentarCase cases[] = {
        {R"({"alto": 12, "tamano": 10})", Lineas(7), {3, 3, 1}},
        {R"({"alto": 12})", Lineas(3), {3}},
        {R"({"alto": 12, "tamano": 10, "interlineado": 2})", Lineas(7), {2, 2, 2, 1}},
        // Paragraph spacing applies to lines that end a paragraph only.
        {R"({"alto": 12, "interlineado": 2, "espaciadoParrafo": 0})", Lineas(4), {3, 1}},
        {R"({"alto": 12, "espaciadoParrafo": 2})", Lineas(4, false), {3, 1}},
        {R"({"alto": 12, "paddingSuperior": 1, "paddingInferior": 1.5})", Lineas(4), {2, 2}},
        {R"({"alto": 12, "paddingSuperior": -1, "paddingInferior": -1})", Lineas(4), {3, 1}},
        // Exactly three lines of 12 pt; within the fit tolerance.
        {R"({"alto": 12.7, "tamano": 12})", Lineas(4), {3, 1}},
        // A line taller than the box still makes progress, one per group.
        {R"({"alto": 2, "tamano": 10})", Lineas(3), {1, 1, 1}},
        // No usable height: never split.
        {R"({"alto": 0})", Lineas(5), {5}},
        {R"({"alto": 5, "paddingSuperior": 3, "paddingInferior": 2})", Lineas(5), {5}},
        {R"({"alto": 12})", {}, {0}},
    };
    for (const FragmentarCase& c : cases) {
        EXPECT_EQ(Sizes(TMotorPaginacion::FragmentarLineas(H(c.record), c.lines)), c.expected)
            << c.record;
    }
    const std::vector<Grupo> groups =
        TMotorPaginacion::FragmentarLineas(H(R"({"alto": 12})"), Lineas(7));
    // Groups are ranges of line indexes that start at 0 and leave out their end, so each one
    // begins where the one before it stops.
    EXPECT_EQ(groups, (std::vector<Grupo>{{0, 3}, {3, 6}, {6, 7}}));
    // The range {3, 6} selects the fourth to the sixth line, which are joined with line feeds and
    // no feed at the end.
    EXPECT_EQ(TMotorPaginacion::UnirLineas(Lineas(7), groups[1]), "l4\nl5\nl6");
}

// ---- content height ----

struct AltoContenidoCase {
    // Not every text here is a list of records: null and elements that are no object must be
    // accepted too.
    const char* records;
    double margin;
    double expected;
};

// The height is the lowest bottom edge, y + alto + sombraTamano, plus the margin, and at least 1.
// In the first case B ends at 100 + 19 + 2 = 121, below A at 120, and the margin of 5 gives 126.
// Negative heights, shadows and margins count as 0, and so does a bottom edge above the page: -30
// + 10 leaves the minimum of 1.
TEST(TMotorPaginacionTest, CalcularAltoContenido) {
    const AltoContenidoCase cases[] = {
        {R"([{"y": 100, "alto": 20}, {"y": 100, "alto": 19, "sombraTamano": 2}])", 5, 126},
        {R"([{"y": 100, "alto": 20}, {"y": 100, "alto": 19, "sombraTamano": 2}])", -3, 121},
        {R"([{"y": 100, "alto": -20, "sombraTamano": -2}])", 0, 100},
        {R"([{"y": "10,5", "alto": "2"}, 7, "x", null])", 0, 12.5},
        {R"([{"y": -30, "alto": 10}])", 0, 1},
        {R"([])", 5, 5},
        {R"([])", 0, 1},
        {R"(null)", 5, 5},
        {R"(null)", 0.5, 1},
    };
    for (const AltoContenidoCase& c : cases) {
        EXPECT_DOUBLE_EQ(TMotorPaginacion::CalcularAltoContenido(P(c.records), c.margin),
                         c.expected)
            << c.records << " / " << c.margin;
    }
}

// ---- splitting texts ----

// Seven lines of 10 pt in a 12 mm box: fragments of 3, 3 and 1 lines.
constexpr const char* kTextoLargo =
    R"({"id": "T", "tipo": "texto", "x": 10, "y": 20, "ancho": 100, "alto": 12,
        "texto": "a\nb\nc\nd\ne\nf\ng", "tamano": 10, "permiteSaltoPagina": true})";

TEST(TMotorPaginacionTest, DividirTextoFragments) {
    TMotorPaginacion motor;
    const Array fragments = motor.DividirTexto(H(kTextoLargo));
    // ASSERT stops the test here on a wrong count, since the loop below reads three elements by
    // index.
    ASSERT_EQ(fragments.size(), 3u);
    const char* expected[] = {
        R"({"id":"T","tipo":"texto","x":10,"y":20,"ancho":100,"alto":12,"texto":"a\nb\nc",)"
        R"("tamano":10,"permiteSaltoPagina":true,"finalesParrafo":[true,true,true],)"
        R"("idOrigenPaginacion":"T","nPaginaContinuacion":1})",
        R"({"id":"T__page_2","tipo":"texto","x":10,"y":20,"ancho":100,"alto":12,)"
        R"("texto":"d\ne\nf","tamano":10,"permiteSaltoPagina":true,)"
        R"("finalesParrafo":[true,true,true],"idOrigenPaginacion":"T","nPaginaContinuacion":2})",
        R"({"id":"T__page_3","tipo":"texto","x":10,"y":20,"ancho":100,"alto":12,"texto":"g",)"
        R"("tamano":10,"permiteSaltoPagina":true,"finalesParrafo":[true],)"
        R"("idOrigenPaginacion":"T","nPaginaContinuacion":3})",
    };
    // The fragments keep y and alto of the record, since each one stands at the same place on its
    // own page. The first keeps the id; the later ones add "__page_" and their number, counted
    // from 1. The fields that the split adds come after those of the record.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(J(fragments[i]), expected[i]);
}

TEST(TMotorPaginacionTest, DividirTextoWrappedFragmentsKeepParagraphEnds) {
    // 10 characters per line, 3 lines per fragment.
    TMotorPaginacion motor;
    // The first paragraph wraps into "alfa beta ", "gamma " and "delta", which fill the first
    // fragment, and "uno" goes to the second.
    const Array fragments = motor.DividirTexto(H(
        R"({"id": "W", "tipo": "texto", "ancho": 20, "alto": 12, "permiteSaltoPagina": true,
            "texto": "alfa beta gamma delta\nuno"})"));
    ASSERT_EQ(fragments.size(), 2u);
    // Breaks made by word wrap are written as line feeds too, so the text alone no longer shows
    // where a paragraph ends. The flags in "finalesParrafo", one per line, keep that difference.
    EXPECT_EQ(J(fragments[0].AsHash().Get("texto")), R"("alfa beta \ngamma \ndelta")");
    EXPECT_EQ(J(fragments[0].AsHash().Get("finalesParrafo")), "[false,false,true]");
    EXPECT_EQ(J(fragments[1].AsHash().Get("texto")), R"("uno")");
    EXPECT_EQ(J(fragments[1].AsHash().Get("finalesParrafo")), "[true]");
}

struct SinDividirCase {
    const char* record;
    bool ignorarSaltos;
};

// Splitting needs a text type, the boolean true in "permiteSaltoPagina", a usable height, more
// lines than fit and an engine that does not ignore page breaks. Each case breaks one of these
// conditions; the text "true" and the number 1 do not count as permission.
TEST(TMotorPaginacionTest, DividirTextoLeavesRecordAlone) {
    const SinDividirCase cases[] = {
        // Fits its box.
        {R"({"id": "T", "tipo": "texto", "alto": 12, "texto": "a\nb\nc",
             "permiteSaltoPagina": true})",
         false},
        {R"({"id": "T", "tipo": "texto", "alto": 12, "texto": "a\nb\nc\nd"})", false},
        {R"({"id": "T", "tipo": "texto", "alto": 12, "texto": "a\nb\nc\nd",
             "permiteSaltoPagina": "true"})",
         false},
        {R"({"id": "T", "tipo": "texto", "alto": 12, "texto": "a\nb\nc\nd",
             "permiteSaltoPagina": 1})",
         false},
        {R"({"id": "T", "tipo": "texto_enriquecido", "alto": 12, "texto": "a\nb\nc\nd",
             "permiteSaltoPagina": true})",
         false},
        {R"({"id": "T", "tipo": "rectangulo", "alto": 12, "texto": "a\nb\nc\nd",
             "permiteSaltoPagina": true})",
         false},
        {R"({"id": "T", "alto": 12, "texto": "a\nb\nc\nd", "permiteSaltoPagina": true})", false},
        {R"({"id": "T", "tipo": "texto", "alto": 0, "texto": "a\nb\nc\nd",
             "permiteSaltoPagina": true})",
         false},
        // Label sheets never split.
        {R"({"id": "T", "tipo": "texto", "alto": 12, "texto": "a\nb\nc\nd",
             "permiteSaltoPagina": true})",
         true},
    };
    for (const SinDividirCase& c : cases) {
        // A new engine for each case, so that the flag of one case cannot reach the next.
        TMotorPaginacion motor;
        motor.SetIgnorarSaltosPagina(c.ignorarSaltos);
        const Hash record = H(c.record);
        // Taken before the call, so that a change made to the record in place is noticed;
        // comparing the fragment with the record afterwards would not show it.
        const std::string before = J(record);
        const Array fragments = motor.DividirTexto(record);
        ASSERT_EQ(fragments.size(), 1u) << c.record;
        EXPECT_TRUE(fragments[0].AsHash().SameAs(record)) << c.record;
        EXPECT_EQ(J(fragments[0]), before);
    }
}

// The id is a JSON text as well, so "7" stands for a number and the inner quotes mark a string.
struct IdCase {
    const char* id;
    std::vector<std::string> expected;
};

// An empty id stays empty in every fragment instead of becoming "__page_2". A numeric id stays a
// number in the first fragment and turns into text in the later ones, where the suffix is added.
TEST(TMotorPaginacionTest, DividirTextoIds) {
    const IdCase cases[] = {
        {R"("T")", {R"("T")", R"("T__page_2")", R"("T__page_3")"}},
        {R"("")", {R"("")", R"("")", R"("")"}},
        {"7", {"7", R"("7__page_2")", R"("7__page_3")"}},
    };
    for (const IdCase& c : cases) {
        Hash record = H(kTextoLargo);
        record.Set("id", P(c.id));
        const Array fragments = TMotorPaginacion().DividirTexto(record);
        ASSERT_EQ(fragments.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const Hash f = fragments[i].AsHash();
            EXPECT_EQ(J(f.Get("id")), c.expected[i]) << c.id;
            // The origin keeps the kind of the id: for 7 it is the number, not the text "7", in
            // each of the three fragments.
            EXPECT_EQ(J(f.Get("idOrigenPaginacion")), J(P(c.id)));
            EXPECT_EQ(J(f.Get("nPaginaContinuacion")), std::to_string(i + 1));
        }
    }
    // A record without an id: fragments carry an empty origin and keep no id.
    Hash record = H(kTextoLargo);
    // Has is checked on the second fragment because that is where a suffix would otherwise have
    // created an id.
    record.Remove("id");
    const Array fragments = TMotorPaginacion().DividirTexto(record);
    ASSERT_EQ(fragments.size(), 3u);
    EXPECT_FALSE(fragments[1].AsHash().Has("id"));
    EXPECT_EQ(J(fragments[1].AsHash().Get("idOrigenPaginacion")), R"("")");
}

// ---- styled runs ----

struct RunsCase {
    // Shown in the failure message; the fragment texts and expected runs beside it go in pairs by
    // index.
    const char* name;
    const char* runs;
    std::vector<std::string> texts;     // consecutive fragment texts
    std::vector<std::string> expected;  // runs of each fragment
};

// The fragment text is walked along the runs, and each stretch takes the attributes of its run. In
// the first case "Hola mundo" ends before the feed in the second run; the next call skips that
// feed and builds "adios" from "adi" and "os". A feed found in the fragment but not in the runs
// comes from word wrap: it is written out under the current run and the cursor stays. In the last
// case the two bytes of ñ reach over b and c, and the character goes whole to the first run.
TEST(TMotorPaginacionTest, FragmentRichTextRuns) {
    const RunsCase cases[] = {
        {"fragments continue at the cursor, skipping the line feeds between them",
         R"([{"cText": "Hola ", "b": true}, {"cText": "mundo\nadi", "i": true},
             {"cText": "os\nfin", "u": true}])",
         {"Hola mundo", "adios", "fin"},
         {R"([{"cText":"Hola ","b":true},{"cText":"mundo","i":true}])",
          R"([{"cText":"adi","i":true},{"cText":"os","u":true}])",
          R"([{"cText":"fin","u":true}])"}},
        {"a line feed of word wrapping consumes nothing",
         R"([{"cText": "abc ", "b": 1}, {"cText": "def", "b": 2}])",
         {"abc \ndef"},
         {R"([{"cText":"abc ","b":1},{"cText":"\ndef","b":2}])"}},
        {"a line feed of word wrapping inside one run",
         R"([{"cText": "abc def", "b": 1}, {"cText": "!", "b": 2}])",
         {"abc \ndef!"},
         {R"([{"cText":"abc \ndef","b":1},{"cText":"!","b":2}])"}},
        {"a line feed of the text keeps its run",
         R"([{"cText": "ab\ncd", "k": 1}])",
         {"ab\ncd"},
         {R"([{"cText":"ab\ncd","k":1}])"}},
        {"carriage returns of the source are skipped",
         R"([{"cText": "ab\r\ncd", "k": 1}, {"cText": "\r\nef", "k": 2}])",
         {"ab\ncd", "ef"},
         {R"([{"cText":"ab\ncd","k":1}])", R"([{"cText":"ef","k":2}])"}},
        {"runs without text are skipped",
         R"([{"cText": "", "k": 1}, {"k": 2}, 5, {"cText": "ab", "k": 3}])",
         {"ab"},
         {R"([{"cText":"ab","k":3}])"}},
        {"past the last run the last run's attributes go on",
         R"([{"cText": "ab", "k": 1}])",
         {"ab", "cd"},
         {R"([{"cText":"ab","k":1}])", R"([{"cText":"cd","k":1}])"}},
        {"no runs at all", R"([])", {"ab"}, {R"([{"cText":"ab"}])"}},
        {"not an array", R"({"cText": "ab"})", {"ab"}, {"[]"}},
        {"multi-byte characters follow their runs",
         R"([{"cText": "a", "k": 1}, {"cText": "ñ€", "k": 2}])",
         {"añ€"},
         {R"([{"cText":"a","k":1},{"cText":"ñ€","k":2}])"}},
        {"a character is never split between runs, even when the runs disagree",
         R"([{"cText": "ab", "k": 1}, {"cText": "c", "k": 2}])",
         {"añ"},
         {R"([{"cText":"añ","k":1}])"}},
    };
    for (const RunsCase& c : cases) {
        const Value runs = P(c.runs);
        // One cursor serves the fragments of a case and must be passed to them in order, since
        // each call starts where the previous one stopped. A new cursor per fragment would give
        // each one the styles of the first run again.
        TMotorPaginacion::CursorRuns cursor;
        ASSERT_EQ(c.texts.size(), c.expected.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(J(TMotorPaginacion::FragmentRichTextRuns(runs, c.texts[i], cursor)),
                      c.expected[i])
                << c.name << " / fragment " << i + 1;
        }
    }
}

TEST(TMotorPaginacionTest, DividirTextoFormateadoSplitsRuns) {
    // A height of 4 mm holds one line of 3.53 mm, so each paragraph becomes a fragment. The feed
    // between them lies inside the second run, which has to be cut in two.
    const Hash record = H(R"({"id": "F", "tipo": "texto_formateado", "ancho": 100, "alto": 4,
        "texto": "Hola mundo\nadios", "permiteSaltoPagina": true,
        "runs": [{"cText": "Hola ", "b": true}, {"cText": "mundo\nadios", "i": true}]})");
    const Array fragments = TMotorPaginacion().DividirTexto(record);
    ASSERT_EQ(fragments.size(), 2u);
    // The runs of the fragment replace the old ones at the same position in the record, while the
    // added fields go to the end.
    EXPECT_EQ(J(fragments[0]),
              R"({"id":"F","tipo":"texto_formateado","ancho":100,"alto":4,"texto":"Hola mundo",)"
              R"("permiteSaltoPagina":true,"runs":[{"cText":"Hola ","b":true},)"
              R"({"cText":"mundo","i":true}],"finalesParrafo":[true],)"
              R"("idOrigenPaginacion":"F","nPaginaContinuacion":1})");
    EXPECT_EQ(J(fragments[1]),
              R"({"id":"F__page_2","tipo":"texto_formateado","ancho":100,"alto":4,)"
              R"("texto":"adios","permiteSaltoPagina":true,"runs":[{"cText":"adios","i":true}],)"
              R"("finalesParrafo":[true],"idOrigenPaginacion":"F","nPaginaContinuacion":2})");
    // The record itself is not changed.
    EXPECT_EQ(J(record.Get("runs")),
              R"([{"cText":"Hola ","b":true},{"cText":"mundo\nadios","i":true}])");
}

// ---- pages ----

std::vector<std::string> Ids(const Value& page) {
    std::vector<std::string> ids;
    // A record without an id gives the text null here, and string ids keep their quotes.
    for (const Value& r : page.AsArray()) ids.push_back(J(HGet(r, "id", Value())));
    return ids;
}

TEST(TMotorPaginacionTest, DividirObjetos) {
    TMotorPaginacion motor;
    // Page 1 takes the records that are not split and the first fragments, in their original
    // order; fragment n goes to page n. The number and the string are dropped, and the rectangle
    // stays whole although it is 200 high, since only texts are split.
    const Array pages = motor.DividirObjetos(
        Value(Array{P(R"({"id": "R", "tipo": "rectangulo", "y": 5, "alto": 200})"), P(kTextoLargo),
                    Value(3), Value("x"), P(R"({"id": "L", "tipo": "linea"})")}));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(Ids(pages[0]), (std::vector<std::string>{R"("R")", R"("T")", R"("L")"}));
    EXPECT_EQ(Ids(pages[1]), (std::vector<std::string>{R"("T__page_2")"}));
    EXPECT_EQ(Ids(pages[2]), (std::vector<std::string>{R"("T__page_3")"}));

    // There is at least one page, even if it is empty, and a value that is no array counts as an
    // empty list.
    EXPECT_EQ(J(motor.DividirObjetos(Value(Array()))), "[[]]");
    EXPECT_EQ(J(motor.DividirObjetos(Value())), "[[]]");
    EXPECT_EQ(J(motor.DividirObjetos(P(R"({"id": "R"})"))), "[[]]");
}

TEST(TMotorPaginacionTest, PaginarFixedRectangleAndThreeFragmentText) {
    TMotorPaginacion motor;
    const Value rect = P(R"({"id": "R", "tipo": "rectangulo", "x": 0, "y": 0, "alto": 50})");
    auto doc = motor.Paginar(P(R"({"ancho": 210, "alto": 297, "modoAlto": "fixed"})"),
                             Value(Array{rect, P(kTextoLargo)}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->cPaperHeightMode, "fixed");
    // Writing the number through a Value makes a whole size appear as 210, without decimals.
    EXPECT_EQ(J(Value(doc->nAncho)), "210");
    EXPECT_EQ(J(Value(doc->nAlto)), "297");
    ASSERT_EQ(doc->TotalPaginas(), 3);
    // Counts fragments and not source records: the rectangle and three pieces of one text make 4.
    EXPECT_EQ(doc->TotalObjetos(), 4);
    // Pages are numbered from 1, unlike the array of records inside them.
    EXPECT_EQ(Ids(doc->GetPagina(1).Get("objetos")),
              (std::vector<std::string>{R"("R")", R"("T")"}));
    EXPECT_EQ(Ids(doc->GetPagina(2).Get("objetos")), (std::vector<std::string>{R"("T__page_2")"}));
    EXPECT_EQ(Ids(doc->GetPagina(3).Get("objetos")), (std::vector<std::string>{R"("T__page_3")"}));
    EXPECT_EQ(J(doc->GetPagina(3).Get("objetos").AsArray()[0].AsHash().Get("texto")), R"("g")");
}

struct PaginarCase {
    const char* name;
    const char* page;
    const char* records;
    // The mode as the document reports it, after trimming and lower-casing; width and height are
    // compared as JSON text.
    const char* mode;
    const char* width;
    const char* height;
    std::int64_t pages;
    std::int64_t objects;
};

// Fixed paper takes its height from the page description and ignores the content, which is why the
// shadows leave it at 297. Continuous paper takes the content height and the margin instead: 121 +
// 5 = 126, also when no margin is given, so the default is 5. The long text on continuous paper
// ends at 20 + 12 = 32, because the height of its box counts and not that of its seven lines.
TEST(TMotorPaginacionTest, Paginar) {
    constexpr const char* kShadows =
        R"([{"id": "A", "tipo": "rectangulo", "y": 100, "alto": 20},
            {"id": "B", "tipo": "rectangulo", "y": 100, "alto": 19, "sombraTamano": 2}])";
    const PaginarCase cases[] = {
        {"empty fixed template", R"({"ancho": 210, "alto": 297})", "[]", "fixed", "210", "297", 1,
         0},
        {"records not an array", R"({"ancho": 210, "alto": 297})", "null", "fixed", "210", "297", 1,
         0},
        {"no page description", "null", "[]", "fixed", "0", "0", 1, 0},
        {"text sizes", R"({"ancho": "210,5", "alto": "297"})", "[]", "fixed", "210.5", "297", 1, 0},
        {"unknown mode is fixed", R"({"ancho": 210, "alto": 297, "modoAlto": "auto"})", kShadows,
         "fixed", "210", "297", 1, 2},
        {"continuous paper with shadows and margin",
         R"({"ancho": 80, "alto": 297, "modoAlto": " Content ", "margenInferiorContinuo": 5})",
         kShadows, "content", "80", "126", 1, 2},
        {"continuous paper, margin by default",
         R"({"ancho": 80, "alto": 297, "modoAlto": "content"})", kShadows, "content", "80", "126",
         1, 2},
        {"continuous paper, no margin",
         R"({"ancho": 80, "modoAlto": "content", "margenInferiorContinuo": 0})", kShadows,
         "content", "80", "121", 1, 2},
        {"empty continuous page",
         R"({"ancho": 80, "modoAlto": "content", "margenInferiorContinuo": 5})", "[]", "content",
         "80", "5", 1, 0},
        {"empty continuous page without margin",
         R"({"ancho": 80, "modoAlto": "content", "margenInferiorContinuo": 0})", "null", "content",
         "80", "1", 1, 0},
        // No text is split on continuous paper.
        {"continuous paper keeps long texts whole",
         R"({"ancho": 80, "modoAlto": "content", "margenInferiorContinuo": 0})",
         R"([{"id": "T", "tipo": "texto", "y": 20, "alto": 12, "permiteSaltoPagina": true,
              "texto": "a\nb\nc\nd\ne\nf\ng"}])",
         "content", "80", "32", 1, 1},
    };
    for (const PaginarCase& c : cases) {
        // A temporary engine is enough: the returned document is read after the engine is gone,
        // and neither Init nor Create is called first.
        auto doc = TMotorPaginacion().Paginar(P(c.page), P(c.records));
        ASSERT_TRUE(doc) << c.name;
        EXPECT_EQ(doc->cPaperHeightMode, c.mode) << c.name;
        EXPECT_EQ(J(Value(doc->nAncho)), c.width) << c.name;
        EXPECT_EQ(J(Value(doc->nAlto)), c.height) << c.name;
        EXPECT_EQ(doc->TotalPaginas(), c.pages) << c.name;
        EXPECT_EQ(doc->TotalObjetos(), c.objects) << c.name;
    }
}

TEST(TMotorPaginacionTest, PaginarContinuousKeepsTheRecordList) {
    const Value records = P(R"([{"id": "A", "y": 1}])");
    auto doc = TMotorPaginacion().Paginar(P(R"({"modoAlto": "content"})"), records);
    // Compared with SameAs on the arrays and not through JSON text, which a rebuilt list with
    // equal records would pass as well.
    EXPECT_TRUE(doc->GetPagina(1).Get("objetos").AsArray().SameAs(records.AsArray()));
}

// ---- lifecycle ----

TEST(TMotorPaginacionTest, Lifecycle) {
    // The constructor only stores the options; lCreated stays false until Create.
    TMotorPaginacion motor(P(R"({"a": 1})"));
    EXPECT_EQ(J(Value(motor.hOpciones)), R"({"a":1})");
    EXPECT_FALSE(motor.lCreated);
    EXPECT_FALSE(motor.lIgnorarSaltosPagina);
    EXPECT_TRUE(motor.Create().lCreated);

    // Only the boolean true turns the flag on. A 1, the text "true" and null turn it off, even
    // right after a true.
    const struct {
        Value flag;
        bool expected;
    } flags[] = {{true, true}, {false, false}, {1, false}, {"true", false}, {Value(), false}};
    for (const auto& f : flags) {
        EXPECT_EQ(motor.SetIgnorarSaltosPagina(f.flag).lIgnorarSaltosPagina, f.expected)
            << J(f.flag);
    }

    // Options that are no object become an empty set. Replacing them leaves the flag and lCreated
    // as they are, unlike End and Init below.
    motor.SetIgnorarSaltosPagina(true).SetOpciones(Value(7));
    EXPECT_EQ(J(Value(motor.hOpciones)), "{}");
    EXPECT_TRUE(motor.lIgnorarSaltosPagina);
    EXPECT_TRUE(motor.lCreated);
    motor.End();
    EXPECT_EQ(J(Value(motor.hOpciones)), "{}");
    EXPECT_FALSE(motor.lCreated);
    EXPECT_FALSE(motor.lIgnorarSaltosPagina);
    // The flag is set just before Init so that the check can show that Init clears it.
    motor.SetIgnorarSaltosPagina(true).Init(P(R"({"b": 2})"));
    EXPECT_FALSE(motor.lIgnorarSaltosPagina);
    EXPECT_EQ(J(Value(motor.hOpciones)), R"({"b":2})");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A long text splits in one pass over its lines: every line lands in exactly one fragment.
TEST(TMotorPaginacionTest, LongTextSplitsIntoManyFragments) {
    std::string text;
    for (int i = 1; i <= 30000; ++i) text += (i > 1 ? "\nlinea " : "linea ") + std::to_string(i);
    Hash record = H(R"({"id": "L", "tipo": "texto_formateado", "ancho": 100, "alto": 12,
                        "permiteSaltoPagina": true})");
    record.Set("texto", text);
    // A single run covers the whole text, so the cursor has to move through it over all the
    // fragments.
    record.Set("runs", Array{Hash{{"cText", text}, {"b", true}}});
    auto doc =
        TMotorPaginacion().Paginar(P(R"({"ancho": 210, "alto": 297})"), Value(Array{record}));
    // Three lines per fragment give 30000 / 3 = 10000 pages. No line wraps, since 100 mm hold 54
    // characters and the longest line has 11.
    ASSERT_EQ(doc->TotalPaginas(), 10000);
    const Hash last = doc->GetPagina(10000).Get("objetos").AsArray()[0].AsHash();
    EXPECT_EQ(J(last.Get("id")), R"("L__page_10000")");
    EXPECT_EQ(J(last.Get("texto")), R"("linea 29998\nlinea 29999\nlinea 30000")");
    EXPECT_EQ(J(last.Get("runs")),
              R"([{"cText":"linea 29998\nlinea 29999\nlinea 30000","b":true}])");
}

// One execution of a long text spools once its pages hold the set memory, and the pages
// read back are the ones an in-memory document holds.
using TMotorPaginacionSpool = test::SpoolDirTest;

TEST_F(TMotorPaginacionSpool, DocumentsSpoolOnceTheirPagesHoldTheSetMemory) {
    std::string text;
    for (int i = 1; i <= 300; ++i) text += (i > 1 ? "\nlinea " : "linea ") + std::to_string(i);
    Hash record = H(R"({"id": "L", "tipo": "texto", "ancho": 100, "alto": 12, "permiteSaltoPagina": true})");
    record.Set("texto", text);
    const Value records(Array{Value(record), Value(H(R"({"id": "R", "tipo": "rectangulo"})"))});
    const Value page = P(R"({"ancho": 210, "alto": 297})");

    // The same input without spooling serves as the reference for the pages read back.
    auto memoria = TMotorPaginacion().Paginar(page, records);
    TMotorPaginacion spool;
    // The second argument is the memory limit, here the size of ten records. The 101 objects go
    // well past it, so spooling must begin while the document is being built.
    spool.SetSpoolDocumentos(0, 10 * TMotorPaginacion::kBytesRegistro);
    {
        // The inner block ends the life of this document before the last check, which expects its
        // spool files to be gone by then.
        auto doc = spool.Paginar(page, records);
        EXPECT_FALSE(memoria->IsPageSpooling());
        EXPECT_TRUE(doc->IsPageSpooling());
        ASSERT_EQ(doc->TotalPaginas(), 100);
        // One file per page, including the pages that were still in memory before the limit was
        // reached.
        EXPECT_EQ(SpoolFiles().size(), 100u);
        for (std::int64_t i = 1; i <= 100; ++i) ASSERT_EQ(J(doc->GetPagina(i)), J(memoria->GetPagina(i))) << i;
        // The 300 lines make 100 fragments, and the rectangle on page 1 adds one.
        EXPECT_EQ(doc->TotalObjetos(), 101);
    }
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qv
