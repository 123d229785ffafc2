/*
 * Pins down the rich text functions with tables of inputs and the exact text expected from each:
 * format detection, HTML and RTF conversion both ways, CSS and colour reading, plain text,
 * migration of old properties and placeholder interpolation. A typical test declares its rows,
 * loops over them and compares one call per row, often printing the input so that a failure names
 * its row. The expected RTF is built on two shared headers, so a change to a header shows up in
 * many tests at once. Interpolation is tested with a fake evaluator that also records what it was
 * asked. The closing tests use malformed and very large input, where the shape and size of the
 * answer matter more than its content.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/CodePage.h"
#include "engine/core/Value.h"
#include "engine/objects/QvRichText.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace qv {
namespace {

using namespace std::string_literals;
using objects_test::J;
using objects_test::ParseJson;

// Header of every HTML conversion whose HTML names no font and no colour.
const std::string kCabeceraHtml =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 "
    "Arial;}}{\\colortbl;}\\viewkind4\\uc1\\pard\\f0\\fs24 ";
// Plain text has no colours, so this header lacks the colour table that the HTML one has even when
// empty. The text conversion also ends its content with "\par}", while the HTML one writes "\par "
// only after block elements.
const std::string kCabeceraTexto =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\viewkind4\\uc1\\pard\\f0\\fs24 ";

// One text in, one text out. The members are std::string and not const char* so that a row can
// hold zero bytes, as "\0\0 {\\rtf1}"s does; tests with other arguments declare their own row
// type.
struct CasoTexto {
    std::string entrada;
    std::string esperado;
};

// RTF must come first, after any byte-order mark, zero bytes and blanks, so "x {\rtf1}" is text.
// HTML is recognised by a known tag anywhere, in either case. The row "<d> <e> <o> <l> <i>" holds
// only the first letters of known tags and stays text, which also shows that "<i>" alone does not
// make a text HTML.
TEST(QvRichTextFormato, DetectFormat) {
    const std::vector<CasoTexto> casos = {
        {"{\\rtf1 hola}", "rtf"},
        {"  \r\n\t{\\rtf1 x}", "rtf"},
        {"\xEF\xBB\xBF{\\rtf1}", "rtf"},
        {"\0\0 {\\rtf1}"s, "rtf"},
        {"{\\RTF1 x}", "rtf"},
        {"x {\\rtf1}", "text"},
        {"<B>negrita</B>", "html"},
        {"<STRONG>x", "html"},
        {"texto <P>", "html"},
        {"<div>", "html"},
        {"<br/>", "html"},
        {"<em>", "html"},
        {"<ol>", "html"},
        {"<li>", "html"},
        {"<sup>", "html"},
        {"<u>", "html"},
        {"a < b", "text"},
        {"<d> <e> <o> <l> <i>", "text"},
        {"<", "text"},
        {"", "text"},
        {"solo texto", "text"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(QvRichTextDetectFormat(c.entrada), c.esperado) << c.entrada;
}

// Only zero, tab, line feed, carriage return and space are trimmed, and only at the start: the
// vertical tab stops the trimming and the blank after "y" stays.
TEST(QvRichTextFormato, TrimStartAndNormalizeInput) {
    EXPECT_EQ(QvRichTextTrimStart("\0\t\n\r  x y "s), "x y ");
    EXPECT_EQ(QvRichTextTrimStart(" \v x"), "\v x");
    EXPECT_EQ(QvRichTextTrimStart(""), "");

    struct Caso {
        Value entrada;
        std::string esperado;
    };
    // One byte-order mark goes from the start and zero bytes go from the end, so "ab\0c\0" keeps
    // its inner zero and a doubled mark leaves one behind. Other kinds become text first: 12.5
    // with two decimals gives "12.50", true gives ".T.", and null or an array gives nothing. The
    // first literal is split before "abc" because those letters are hexadecimal digits and "\xBF"
    // would absorb them.
    const std::vector<Caso> casos = {
        {Value(), ""},
        {Value("\xEF\xBB\xBF"
               "abc\0\0"s),
         "abc"},
        {Value("ab\0c\0"s), "ab\0c"s},
        {Value("\xEF\xBB\xBF\xEF\xBB\xBFx"), "\xEF\xBB\xBFx"},
        {Value("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF"},
        {Value::Num(12.5, 2), "12.50"},
        {Value(true), ".T."},
        {Value(Array{Value("x")}), ""},
    };
    for (const auto& c : casos) EXPECT_EQ(QvRichTextNormalizeInput(c.entrada), c.esperado);
}

// Every "&" is escaped, even one that already begins an entity, so "&amp;" becomes "&amp;amp;".
// Escaping twice therefore changes the text; callers must do it once.
TEST(QvRichTextHtml, EscapeHtml) {
    struct Caso {
        Value entrada;
        std::string esperado;
    };
    const std::vector<Caso> casos = {
        {Value("Smith & Sons"), "Smith &amp; Sons"},
        {Value("<a href=\"x\">'"), "&lt;a href=&quot;x&quot;&gt;&#039;"},
        {Value("&amp;"), "&amp;amp;"},
        {Value(5), "5"},
        {Value(), ""},
    };
    for (const auto& c : casos) EXPECT_EQ(QvRichTextEscapeHtml(c.entrada), c.esperado);
}

// "&amp;lt;" first becomes "&lt;" and then "<", but "&amp;nbsp;" stops at "&nbsp;" because that
// entity was handled before "&amp;". Names are case-sensitive, and of the numeric forms in these
// rows only "&#039;" is decoded: "&#60;" stays as written.
TEST(QvRichTextHtml, DecodeEntities) {
    const std::vector<CasoTexto> casos = {
        {"a&nbsp;b", "a b"},
        {"a&lt;b&gt;c", "a<b>c"},
        {"&quot;&apos;&#039;", "\"''"},
        {"&euro;", "\xE2\x82\xAC"},
        // "&amp;" is decoded before the others, so what it leaves may form one of them.
        {"&amp;lt;", "<"},
        {"&amp;euro;", "\xE2\x82\xAC"},
        {"&amp;amp;", "&amp;"},
        {"&amp;nbsp;", "&nbsp;"},
        {"&amp;&amp;gt;", "&>"},
        {"&&lt;", "&<"},
        // Truncated or unknown entities stay as they are.
        {"&#x", "&#x"},
        {"&amp", "&amp"},
        {"&", "&"},
        {"&LT;", "&LT;"},
        {"&#60;", "&#60;"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(QvRichTextDecodeEntities(c.entrada), c.esperado) << c.entrada;
}

// The decoding is the ordered replacement of each entity in turn; every text made of a few
// entity pieces decodes exactly as those replacements would.
TEST(QvRichTextHtml, DecodeEntitiesMatchesOrderedReplacements) {
    // Makes one pass from left to right and resumes after each match, so text it has just inserted
    // is not searched again in the same pass. That is why "&amp;amp;" yields "&amp;" and not "&".
    // The searched text must not be empty, or i would stop advancing.
    const auto reemplazar = [](std::string s, std::string_view de, std::string_view a) {
        std::string out;
        std::size_t i = 0;
        for (std::size_t p; (p = s.find(de, i)) != std::string::npos; i = p + de.size()) {
            out.append(s, i, p - i);
            out += a;
        }
        out.append(s, i, std::string::npos);
        return out;
    };
    // The order of these calls is the behaviour under test. Moving "&nbsp;" after "&amp;" would
    // turn "&amp;nbsp;" into a blank, and moving "&euro;" before it would leave "&amp;euro;" half
    // decoded.
    const auto referencia = [&](std::string s) {
        s = reemplazar(s, "&nbsp;", " ");
        s = reemplazar(s, "&amp;", "&");
        s = reemplazar(s, "&lt;", "<");
        s = reemplazar(s, "&gt;", ">");
        s = reemplazar(s, "&quot;", "\"");
        s = reemplazar(s, "&apos;", "'");
        s = reemplazar(s, "&#039;", "'");
        return reemplazar(s, "&euro;", "\xE2\x82\xAC");
    };
    // The "&" is a piece apart from the entity tails, so joining pieces gives whole entities,
    // broken ones and nested ones: "&", "amp;" and "lt;" make "&amp;lt;". The piece "gt" has no
    // semicolon and makes entities that are never completed.
    const std::vector<std::string> piezas = {"&", "amp;",  "lt;",   "nbsp;",
                                             "x", "#039;", "euro;", "gt"};
    std::vector<std::string> textos = {""};
    // Each round appends each of the 8 pieces to each text of the round before: 8 + 64 + 512 +
    // 4096 = 4680 texts compared.
    for (int largo = 0; largo < 4; ++largo) {
        std::vector<std::string> siguientes;
        for (const auto& t : textos) {
            for (const auto& p : piezas) siguientes.push_back(t + p);
        }
        // ASSERT stops at the first difference; one mistake could otherwise print thousands of
        // failures.
        for (const auto& t : siguientes) ASSERT_EQ(QvRichTextDecodeEntities(t), referencia(t)) << t;
        textos = std::move(siguientes);
    }
}

TEST(QvRichTextRtf, RtfTextEscapes) {
    const std::vector<CasoTexto> casos = {
        {"a{b}c\\", "a\\{b\\}c\\\\"},
        {"l1\r\nl2", "l1\\line l2"},
        {"tab\there", "tab\there"},
        {"caf\xC3\xA9", "caf\\u233?"},
        {"\xE2\x82\xAC", "\\u8364?"},
        {"\xE4\xB8\xAD", "\\u20013?"},
        {"\xE9\xBE\xA5", "\\u-24667?"},  // U+9FA5, above 32767: a negative 16-bit number
        {"\xEF\xBF\xBF", "\\u-1?"},
        {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},  // U+1F600 as its two surrogates
        // A byte that starts no complete sequence stands for itself.
        {"\xE9", "\\u233?"},
        {"\xC3", "\\u195?"},
        {"\x80", "\\u128?"},
        {"\xE2\x82", "\\u226?\\u130?"},
        // Overlong forms of ASCII characters are those characters, escaped as usual.
        {"\xC1\xBB\xC1\x9C\xC0\x8A\xC0\x8Dx", "\\{\\\\\\line x"},
    };
    for (const auto& c : casos) EXPECT_EQ(QvRichTextRtfText(c.entrada), c.esperado) << c.entrada;
}

// Text already in RTF is returned unchanged, without a second header around it. An empty format
// with "a" is treated as plain text, and the braces of "{1}" are escaped so that they do not open
// a group.
TEST(QvRichTextRtf, ToRtfByFormat) {
    struct Caso {
        std::string texto, formato, esperado;
    };
    const std::vector<Caso> casos = {
        {"{\\rtf1 x{{y}}}", "rtf", "{\\rtf1 x{{y}}}"},
        {"hola {1}\n\xC3\xA9", "text", kCabeceraTexto + "hola \\{1\\}\\line \\u233?\\par}"},
        {"a", "", kCabeceraTexto + "a\\par}"},
        {"<p>x</p>", "html", kCabeceraHtml + "{x}\\par }"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(QvRichTextToRtf(c.texto, c.formato), c.esperado) << c.texto;
}

// Text gathers into runs with one set of styles, and a run is written when the styles or the group
// may change. An unknown word such as "\foo" also ends a run, which is why "a" and "b" come out in
// two "<strong>" elements. The order of nesting is fixed: span, strong, em, u, s, and then sup or
// sub.
TEST(QvRichTextRtf, RtfToHtml) {
    const std::vector<CasoTexto> casos = {
        {"{\\rtf1{\\b Hola}\\par Mundo}", "<span><strong>Hola</strong><br>Mundo</span>"},
        {"{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Hola}",
         "<span><span style=\"font-family:Arial;font-size:12.00pt;\">Hola</span></span>"},
        {"{\\rtf1\\fs25 x}", "<span><span style=\"font-size:12.50pt;\">x</span></span>"},
        {"{\\rtf1 caf\\u233?s}", "<span>caf\xC3\xA9s</span>"},
        {"{\\rtf1 caf\\'e9}", "<span>caf\xC3\xA9</span>"},
        {"{\\rtf1 \\'80 \x80}", "<span>\xE2\x82\xAC \xE2\x82\xAC</span>"},
        {"{\\rtf1 a{\\*\\generator x\\par y}b}", "<span>ab</span>"},
        {"{\\rtf1{\\info{\\title T}}x}", "<span>x</span>"},
        {"{\\rtf1{\\stylesheet{\\s0 Normal;}}x}", "<span>x</span>"},
        {"{\\rtf1\\i it\\i0 no}", "<span><em>it</em>no</span>"},
        {"{\\rtf1\\super a\\sub b\\nosupersub c}", "<span><sup>a</sup><sub>b</sub>c</span>"},
        {"{\\rtf1\\ul a\\ulnone b\\strike c}", "<span><u>a</u>b<s>c</s></span>"},
        {"{\\rtf1\\b\\i\\ul\\strike\\super x}",
         "<span><strong><em><u><s><sup>x</sup></s></u></em></strong></span>"},
        {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\\cf1\\highlight2 "
         "x\\cf0 y\\cf9 z}",
         "<span><span style=\"color:#FF0000;background-color:#008000;\">x</span>"
         "<span style=\"background-color:#008000;\">y</span>"
         "<span style=\"background-color:#008000;\">z</span></span>"},
        {"{\\rtf1 a\\tab b\\line c\\bullet d}", "<span>a&emsp;b<br>c&#8226; d</span>"},
        {"{\\rtf1 \\{x\\}\\\\}", "<span>{x}\\</span>"},
        {"{\\rtf1 a<b>&\"'}", "<span>a&lt;b&gt;&amp;&quot;&#039;</span>"},
        {"{\\rtf1\\uc2\\u233 ab c}", "<span>\xC3\xA9 c</span>"},
        {"{\\rtf1\\uc0\\u233?}", "<span>\xC3\xA9?</span>"},
        {"{\\rtf1\\u233\\'e9 x}", "<span>\xC3\xA9 x</span>"},  // an escaped fallback is dropped too
        {"{\\rtf1\\u-4064?}", "<span>\xEF\x80\xA0</span>"},
        {"{\\rtf1\\u-10179?\\u-8704?}", "<span>\xF0\x9F\x98\x80</span>"},
        {"{\\rtf1\\u55357?x}", "<span>\xEF\xBF\xBDx</span>"},  // a lone surrogate is no character
        {"{\\rtf1\\u99999999?}", "<span>\xEF\xBF\xBD</span>"},
        {"{\\rtf1 a\\~b\\-c}", "<span>abc</span>"},
        {"{\\rtf1 a\r\nb\0c}"s, "<span>abc</span>"},
        {"{\\rtf1\\b a\\foo b}", "<span><strong>a</strong><strong>b</strong></span>"},
        {"{\\rtf1\\B1 x\\b0 y}", "<span><strong>x</strong>y</span>"},
        {"{\\rtf1 a}}}b{", "<span>ab</span>"},
        {"{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Times New Roman;}}\\f1 x}",
         "<span><span style=\"font-family:Times New Roman;\">x</span></span>"},
        // A quote in a font name cannot end the style attribute.
        {"{\\rtf1{\\fonttbl{\\f0 A\"B;}}\\f0 x}",
         "<span><span style=\"font-family:A&quot;B;\">x</span></span>"},
        // Truncated escapes at the end.
        {"{\\rtf1 a\\'4", "<span>a4</span>"},
        {"{\\rtf1 a\\u12", "<span>a\x0C</span>"},
        {"{\\rtf1 a\\", "<span>a</span>"},
        {"", "<span></span>"},
        {"texto llano", "<span>texto llano</span>"},
    };
    for (const auto& c : casos) EXPECT_EQ(QvRichTextRtfToHtml(c.entrada), c.esperado) << c.entrada;
}

// A run is closed by turning the pending text and its state into one HTML fragment.
TEST(QvRichTextRtf, FlushRun) {
    TQvRtfEstado estado;
    estado.lBold = true;
    estado.lSup = true;
    estado.nFont = 1;
    estado.nSize = 21;
    estado.nColor = 1;
    estado.nBackground = 2;  // no such colour
    std::string pendiente = "a<b";
    // Fonts are indexed from 0 and colours from 1: font 1 is "Courier", the second name, while
    // colour 1 is the first colour. Size 21 is in half points, 10.50pt. Background 2 lies past the
    // single colour and adds no property. The text is escaped here, so the caller passes it raw.
    EXPECT_EQ(QvRichTextRtfFlushRun(pendiente, estado, {"", "Courier"}, {"#FF0000"}),
              "<span style=\"font-family:Courier;font-size:10.50pt;color:#FF0000;\">"
              "<strong><sup>a&lt;b</sup></strong></span>");
    // The pending text is emptied by the call itself; otherwise the next run would repeat it.
    EXPECT_EQ(pendiente, "");
    // With no pending text the answer is empty even though bold and superscript are still set, so
    // changes of style with no text between them leave no empty elements.
    EXPECT_EQ(QvRichTextRtfFlushRun(pendiente, estado, {}, {}), "");

    // Font 0 without a name, and a number outside the list, give no family.
    TQvRtfEstado llano;
    llano.nFont = 0;
    pendiente = "x";
    EXPECT_EQ(QvRichTextRtfFlushRun(pendiente, llano, {""}, {}), "x");
    llano.nFont = -1;
    pendiente = "x";
    EXPECT_EQ(QvRichTextRtfFlushRun(pendiente, llano, {"A"}, {}), "x");
}

// A font's number is its index in the result, so a table with 0 and 2 leaves an empty name at 1. A
// name counts only once its ";" has been read, control words such as "\fnil" are left out of it,
// and blanks at its end are trimmed. When a number is repeated the last name stays. The row with
// 99999999999 matters because the number sets the length of the list: it must be refused, not
// allocated.
TEST(QvRichTextRtf, FontTable) {
    struct Caso {
        std::string rtf;
        std::vector<std::string> esperado;
    };
    const std::vector<Caso> casos = {
        {"{\\rtf1{\\fonttbl{\\f0\\fnil Arial;}{\\f2 Courier New ;}}}",
         {"Arial", "", "Courier New"}},
        {"{\\rtf1 sin tabla}", {}},
        {"{\\fonttbl{\\f0 ;}{\\f1 X;}}", {"", "X"}},
        {"{\\fonttbl{\\f0 A;}}{\\f1 B;}", {"A"}},  // only the table's own group is read
        {"{\\fonttbl{\\f0 A;}{\\f0 B;}}", {"B"}},
        {"{\\fonttbl{\\f99999999999 A;}}", {}},
        {"{\\fonttbl{\\f0 A", {}},
    };
    for (const auto& c : casos) EXPECT_EQ(QvRichTextRtfFonts(c.rtf), c.esperado) << c.rtf;
    // A name as long as the input would be repeated in every run: it is not taken.
    EXPECT_TRUE(QvRichTextRtfFonts("{\\fonttbl{\\f0 " + std::string(300, 'x') + ";}}").empty());
}

// The ";" right after "\colortbl" ends the automatic colour, which is left out, so "\cf1" is the
// first element here. An entry with no components adds nothing either. Missing components count as
// 0 and large ones are held at 255: 300, 10 and 171 give "#FF0AAB". A table that is not closed
// gives no colours. The digits are upper case here, unlike those of QvRichTextNormalizeColor.
TEST(QvRichTextRtf, ColourTable) {
    struct Caso {
        std::string rtf;
        std::vector<std::string> esperado;
    };
    const std::vector<Caso> casos = {
        {"{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}", {"#FF0000", "#0000FF"}},
        {"x{\\COLORTBL;\\red1\\green2\\blue3;}", {"#010203"}},
        {"{\\colortbl;\\red255;}", {"#FF0000"}},
        {"{\\colortbl;\\red300\\green10\\blue171;}", {"#FF0AAB"}},
        {"{\\colortbl; ;\\red1;}", {"#010000"}},
        {"{\\colortbl;\\red1;", {}},
        {"{\\rtf1 x}", {}},
    };
    for (const auto& c : casos) EXPECT_EQ(QvRichTextRtfColors(c.rtf), c.esperado) << c.rtf;
}

// Positions count from 1 and 0 means not found: "b" in "abcb" from 3 is at 4, and from 5 it is
// absent. A start of 0 works as 1. An empty needle is not found, whereas std::string::find would
// answer the starting position.
TEST(QvRichTextRtf, AtFrom) {
    struct Caso {
        std::string aguja, texto;
        std::size_t inicio, esperado;
    };
    const std::vector<Caso> casos = {
        {"b", "abcb", 1, 2}, {"b", "abcb", 3, 4}, {"b", "abcb", 5, 0}, {"x", "abc", 1, 0},
        {"", "abc", 1, 0},   {"a", "abc", 0, 1},  {"bc", "abc", 2, 2},
    };
    for (const auto& c : casos) EXPECT_EQ(QvRichTextAtFrom(c.aguja, c.texto, c.inicio), c.esperado);
}

// Runs of one character, each with every style and a long font name, would make the HTML a
// hundred times the RTF: it stops at its bound, still one well-formed span.
TEST(QvRichTextRtf, HtmlOfStyledRunsIsBounded) {
    // Each "x{" is two bytes that make a whole run, since the brace ends it and the group inherits
    // the styles. With the 200-letter font name a run takes 294 bytes of HTML, 147 for each byte
    // read. The name must stay shorter than the 300 letters that the font table refuses.
    std::string rtf = "{\\fonttbl{\\f0 " + std::string(200, 'F') + ";}}\\f0\\fs24\\b\\i\\ul\\strike ";
    while (rtf.size() < (1u << 20)) rtf += "x{";
    // The lower check proves that the input is heavy enough to press on the bound, without which
    // the upper one could pass on a short answer. The upper one leaves room for the fixed
    // allowance and for one last run that ends beyond the limit.
    const std::string html = QvRichTextRtfToHtml(rtf);
    EXPECT_GT(html.size(), kQvRtfHtmlPorByte * rtf.size());
    EXPECT_LT(html.size(), kQvRtfHtmlPorByte * rtf.size() + kQvRtfHtmlHolgura + 4096);
    const std::string run = "<span style=\"font-family:" + std::string(200, 'F') +
                            ";font-size:12.00pt;\"><strong><em><u><s>x</s></u></em></strong></span>";
    // Two whole runs at the start and one at the end show that the cut falls between runs and does
    // not leave a tag or a style half written.
    EXPECT_TRUE(html.starts_with("<span>" + run + run));
    EXPECT_TRUE(html.ends_with(run + "</span>"));
}

// A reader that went one call deeper for each brace could exhaust the stack here. The bold set in
// the innermost group must still be over once the groups close, so "y" comes out plain.
TEST(QvRichTextRtf, DeepNestingIsReadFlatPastTheBound) {
    const std::size_t n = 100000;
    const std::string rtf = std::string(n, '{') + "\\b x" + std::string(n, '}') + "y";
    EXPECT_EQ(QvRichTextRtfToHtml(rtf), "<span><strong>x</strong>y</span>");
    // A skipped destination inside the bound still ends with its group.
    const std::string dentro = std::string(100, '{') + "{\\*\\x oculto}z" + std::string(100, '}');
    // "z" must show: if the skipping of "oculto" did not stop at its own closing brace, the rest
    // of the text would be lost without an error.
    EXPECT_EQ(QvRichTextRtfToHtml(dentro), "<span>z</span>");
}

// An element with formatting becomes an RTF group that holds its controls, and closing a block (p,
// div, li) adds "\par " after the group. ul and ol open no group: they only set the level and the
// numbering used by their items. Each level indents by 360, and the outer count survives an inner
// list, so "C" is number 2.
TEST(QvRichTextHtmlRtf, HtmlToRtf) {
    // Sizes end up in half points of a 12-point base: 16px is 12pt and gives "\fs24", while 1.5em
    // and 150% are 18pt and give "\fs36". Controls from the tag and from its style are both
    // written, hence "\b \b". A stray "</p>" still writes its "\par " but no brace, because an
    // extra brace would end the document early. Tag names are matched whole, so "<spanx>" is not a
    // span and "<pre>" is not a paragraph.
    const std::vector<CasoTexto> casos = {
        {"<p>Uno</p><p>Dos</p>", kCabeceraHtml + "{Uno}\\par {Dos}\\par }"},
        {"<u>a</u>", kCabeceraHtml + "{\\ul a}}"},
        {"<s>a</s>", kCabeceraHtml + "{\\strike a}}"},
        {"<i>a</i>", kCabeceraHtml + "{\\i a}}"},
        {"<strong>a</strong><b>b</b><em>c</em><strike>d</strike><sup>e</sup><sub>f</sub>",
         kCabeceraHtml + "{\\b a}{\\b b}{\\i c}{\\strike d}{\\super e}{\\sub f}}"},
        {"<ol><li>A</li><li>B</li></ol>",
         kCabeceraHtml +
             "{\\pard\\li360\\fi-180 1.\\tab A}\\par {\\pard\\li360\\fi-180 2.\\tab B}\\par }"},
        {"<ul><li>A<ul><li>B</li></ul></li></ul>",
         kCabeceraHtml + "{\\pard\\li360\\fi-180 \\bullet\\tab A{\\pard\\li720\\fi-180 "
                         "\\bullet\\tab B}\\par }\\par }"},
        {"<ol><li>A</li><ul><li>B</li></ul><li>C</li></ol>",
         kCabeceraHtml +
             "{\\pard\\li360\\fi-180 1.\\tab A}\\par {\\pard\\li720\\fi-180 \\bullet\\tab B}\\par "
             "{\\pard\\li360\\fi-180 2.\\tab C}\\par }"},
        {"<li>x</li>", kCabeceraHtml + "{\\pard\\li360\\fi-180 \\bullet\\tab x}\\par }"},
        {"a<br>b<br/>c<br />d<BR>e", kCabeceraHtml + "a\\line b\\line c\\line d\\line e}"},
        {"<span style=\"font-size:16px\">x</span>", kCabeceraHtml + "{\\fs24 x}}"},
        {"<span style='font-size:1.5em'>x</span>", kCabeceraHtml + "{\\fs36 x}}"},
        {"<span style=\"font-size:150%\">x</span>", kCabeceraHtml + "{\\fs36 x}}"},
        {"<strong style=\"font-weight:bold\">x</strong>", kCabeceraHtml + "{\\b \\b x}}"},
        {"<div style=\"text-align:center\">x</div>", kCabeceraHtml + "{\\qc x}\\par }"},
        {"<span style=\"text-decoration: underline line-through\">x</span>",
         kCabeceraHtml + "{\\ul \\strike x}}"},
        {"<P>x</P>", kCabeceraHtml + "{x}\\par }"},
        {"<p>a &amp; b {c} \\ \xC3\xA9</p>", kCabeceraHtml + "{a & b \\{c\\} \\\\ \\u233?}\\par }"},
        {"a &lt;b&gt;", kCabeceraHtml + "a <b>}"},
        {"a\nb", kCabeceraHtml + "a\\line b}"},
        // Malformed markup: an unclosed tag ends the conversion, stray closings close
        // nothing, groups left open are closed, unknown tags vanish.
        {"a<b", kCabeceraHtml + "a}"},
        {"</p>x</span>", kCabeceraHtml + "\\par x}"},
        {"<b><i>x", kCabeceraHtml + "{\\b {\\i x}}}"},
        {"<table><tr><td>x</td></tr></table>", kCabeceraHtml + "x}"},
        {"<spanx>a</spanx><pre>b</pre>", kCabeceraHtml + "ab}"},
        {"", kCabeceraHtml + "}"},
    };
    for (const auto& c : casos) EXPECT_EQ(QvRichTextHtmlToRtf(c.entrada), c.esperado) << c.entrada;
}

TEST(QvRichTextHtmlRtf, FontsAndColoursOfTheHeader) {
    // The body refers to colours by their place in the header table, counted from 1, so both parts
    // must agree on the order: red is 1 and the blue written as rgb() is 2.
    EXPECT_EQ(
        QvRichTextHtmlToRtf("<span style=\"color:#FF0000;background-color:rgb(0,0,255)\">x</span>"),
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "\\viewkind4\\uc1\\pard\\f0\\fs24 "
        "{\\cf1 \\highlight2 x}}");
    // Only the first family of a list is taken, and names are compared without regard to case.
    // "arial" therefore reuses the default font 0, and "VERDANA" shares number 1 with "Verdana",
    // whose first spelling stays in the table.
    EXPECT_EQ(
        QvRichTextHtmlToRtf("<p style=\"font-family:Verdana, sans-serif\">x</p>"
                            "<span style=\"font-family:arial\">y</span><span "
                            "style=\"font-family:VERDANA\">z</span>"),
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Verdana;}}{\\colortbl;}"
        "\\viewkind4\\uc1\\pard\\f0\\fs24 {\\f1 x}\\par {\\f0 y}{\\f1 z}}");
    // Hex colours anywhere come first, then "color" values, then "background-color" values.
    EXPECT_EQ(
        QvRichTextHtmlToRtf("#ABCDEF <b style=\"background-color:navy;color:red\">x</b>"),
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}"
        "{\\colortbl;\\red171\\green205\\blue239;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}"
        "\\viewkind4\\uc1\\pard\\f0\\fs24 #ABCDEF {\\b \\cf2 \\highlight3 x}}");
    // Names are RTF-escaped in the table.
    EXPECT_EQ(QvRichTextHtmlToRtf("<span style=\"font-family:Caf\xC3\xA9{}\">x</span>"),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 "
              "Caf\\u233?\\{\\};}}{\\colortbl;}"
              "\\viewkind4\\uc1\\pard\\f0\\fs24 {\\f1 x}}");
}

// The font and colour lists are passed in as the header numbered them; a name or colour missing
// from its list writes no control, since its number would point at nothing. The tag's own control
// comes first, and the last row fixes the order of the rest: decoration, font, size, colour,
// alignment.
TEST(QvRichTextHtmlRtf, TagRtfControls) {
    struct Caso {
        std::string tag, estilo;
        std::vector<std::string> fuentes, colores;
        std::string esperado;
    };
    // Bold begins at weight 600; 500 is still normal. A size without a unit is in points and
    // rounds: 10.25 doubled is 20.5, written as 21. Zero and negative sizes are dropped, and a
    // huge one stops at 2147483647, the largest 32-bit integer, instead of overflowing. In the row
    // with two colours red is second and "#00F" expands to the first, which gives "\cf2
    // \highlight1 ".
    const std::vector<Caso> casos = {
        {"strong", "", {}, {}, "\\b "},
        {"b", "", {}, {}, "\\b "},
        {"em", "", {}, {}, "\\i "},
        {"i", "", {}, {}, "\\i "},
        {"u", "", {}, {}, "\\ul "},
        {"s", "", {}, {}, "\\strike "},
        {"strike", "", {}, {}, "\\strike "},
        {"sup", "", {}, {}, "\\super "},
        {"sub", "", {}, {}, "\\sub "},
        {"p", "", {}, {}, ""},
        {"span", "font-weight:600", {}, {}, "\\b "},
        {"span", "font-weight:900", {}, {}, "\\b "},
        {"span", "font-weight:500", {}, {}, ""},
        {"span", "font-weight:normal", {}, {}, ""},
        {"span", "font-style:italic", {}, {}, "\\i "},
        {"span", "font-style:oblique", {}, {}, ""},
        {"span", "font-family:Verdana", {"Arial", "Verdana"}, {}, "\\f1 "},
        {"span",
         "font-family:'verdana', serif",
         {"Arial", "Verdana"},
         {},
         ""},  // the quote ends the value
        {"span", "font-family:verdana, serif", {"Arial", "Verdana"}, {}, "\\f1 "},
        {"span", "font-family:Tahoma", {"Arial"}, {}, ""},
        {"span", "font-size:12pt", {}, {}, "\\fs24 "},
        {"span", "font-size:10.25", {}, {}, "\\fs21 "},
        {"span", "font-size:1rem", {}, {}, "\\fs24 "},
        {"span", "font-size:75%", {}, {}, "\\fs18 "},
        {"span", "font-size:0", {}, {}, ""},
        {"span", "font-size:-3px", {}, {}, ""},
        {"span", "font-size:99999999999999999999999999999px", {}, {}, "\\fs2147483647 "},
        {"span",
         "color:red;background-color:#00F",
         {},
         {"#0000ff", "#ff0000"},
         "\\cf2 \\highlight1 "},
        {"span", "color:green", {}, {"#0000ff"}, ""},
        {"span", "text-align:right", {}, {}, "\\qr "},
        {"span", "text-align:justify", {}, {}, "\\qj "},
        {"span", "text-align:left", {}, {}, "\\ql "},
        {"b",
         "font-family:Verdana;font-size:16px;color:red;text-align:center;text-decoration:underline",
         {"Arial", "Verdana"},
         {"#ff0000"},
         "\\b \\ul \\f1 \\fs24 \\cf1 \\qc "},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(QvRichTextTagRtfControls(c.tag, c.estilo, c.fuentes, c.colores), c.esperado)
            << c.tag << " " << c.estilo;
    }
}

// The name loses its slash, blanks and attributes and is put in lower case, so an opening and a
// closing tag compare equal.
TEST(QvRichTextHtmlRtf, TagNameAndStyle) {
    const std::vector<CasoTexto> nombres = {
        {"p", "p"},    {"/P", "p"},           {"br/", "br"}, {" Span style='x' ", "span"},
        {"/ul", "ul"}, {"li\tclass=x", "li"}, {"", ""},      {"/", ""},
    };
    for (const auto& c : nombres) EXPECT_EQ(QvRichTextTagName(c.entrada), c.esperado) << c.entrada;
    // The attribute name is found in either case and its value may be in double quotes, single
    // quotes or none. Without quotes it ends at the next blank, and an opening quote that is never
    // closed takes all that remains.
    const std::vector<CasoTexto> estilos = {
        {"span style=\"color:red\"", "color:red"},
        {"span STYLE='a:b' x", "a:b"},
        {"span style=  color:red x", "color:red"},
        {"span style=\"unclosed", "unclosed"},
        {"span", ""},
        {"span style=", ""},
    };
    for (const auto& c : estilos) EXPECT_EQ(QvRichTextTagStyle(c.entrada), c.esperado) << c.entrada;
}

// The search runs over raw HTML as well as over a bare style, so quotes and angle brackets end a
// value just as ";" does. The side effect is that "font-family:'Arial'" yields no value, because
// its first character already ends it.
TEST(QvRichTextCss, Values) {
    struct Caso {
        std::string texto, propiedad;
        std::vector<std::string> esperado;
    };
    // A property matches only as a whole name: "color" is not found in "x-color" or
    // "background-color", which would otherwise mix text and background colours. Blank values are
    // skipped, and the case of a value is kept.
    const std::vector<Caso> casos = {
        {"color:red;background-color:blue; color: green", "color", {"red", "green"}},
        {"COLOR:Red", "color", {"Red"}},
        {"x-color:red", "color", {}},
        {"style=\"color:#fff\"", "color", {"#fff"}},
        {"style='color:#fff'", "color", {"#fff"}},
        {"color:;color:  ;color:a", "color", {"a"}},
        {"a\tcolor:b<", "color", {"b"}},
        {"color:a>b", "color", {"a"}},
        {"font-family:'Arial'", "font-family", {}},
        {"", "color", {}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(QvRichTextCssValues(c.texto, c.propiedad), c.esperado) << c.texto;
    // The single-value form takes the first declaration, not the last one as a browser would, and
    // an absent property gives an empty text.
    EXPECT_EQ(QvRichTextCssValue("x:1; color: red ;color:blue", "color"), "red");
    EXPECT_EQ(QvRichTextCssValue("x:1", "color"), "");

    // Only the part before the first comma is kept, then blanks and quotes around it are removed.
    // A leading comma therefore leaves nothing.
    const std::vector<CasoTexto> limpios = {
        {"\"Times New Roman\", serif", "Times New Roman"},
        {"  'A' ", "A"},
        {",x", ""},
        {"Verdana", "Verdana"},
        {"a , b", "a"},
    };
    for (const auto& c : limpios)
        EXPECT_EQ(QvRichTextCleanCssValue(c.entrada), c.esperado) << c.entrada;
}

// The answer is either "#rrggbb" in lower case or an empty text for anything not understood, so
// equal colours written in different ways compare equal as strings.
TEST(QvRichTextCss, NormalizeColor) {
    struct Caso {
        Value entrada;
        std::string esperado;
    };
    // Components are held between 0 and 255 and lose their decimals: 300, -5 and 12.7 become ff,
    // 00 and 0c. Three digits are doubled, so "#ABC" is "#aabbcc", while four or five are refused.
    // The alpha of rgba() is ignored, and "transparent" counts as no colour. A missing parenthesis
    // or component rejects the whole value.
    const std::vector<Caso> casos = {
        {Value("rgb(300, -5, 12.7)"), "#ff000c"},
        {Value("#ABC"), "#aabbcc"},
        {Value("Orange"), "#ffa500"},
        {Value("rgb(1,2)"), ""},
        {Value(" #AbCdEf "), "#abcdef"},
        {Value("rgba(10,20,30,0.5)"), "#0a141e"},
        {Value("RGB( 255 , 255 , 255 )"), "#ffffff"},
        {Value("rgb(1,2,3"), ""},
        {Value("rgb(a,b,c)"), ""},
        {Value("rgb(1,2,)"), ""},
        {Value("transparent"), ""},
        {Value("#12345"), ""},
        {Value("#abcd"), ""},
        {Value("#ggg"), ""},
        {Value(5), ""},
        {Value(), ""},
        {Value("black"), "#000000"},
        {Value("silver"), "#c0c0c0"},
        {Value("gray"), "#808080"},
        {Value("white"), "#ffffff"},
        {Value("maroon"), "#800000"},
        {Value("red"), "#ff0000"},
        {Value("purple"), "#800080"},
        {Value("fuchsia"), "#ff00ff"},
        {Value("green"), "#008000"},
        {Value("lime"), "#00ff00"},
        {Value("olive"), "#808000"},
        {Value("yellow"), "#ffff00"},
        {Value("navy"), "#000080"},
        {Value("blue"), "#0000ff"},
        {Value("teal"), "#008080"},
        {Value("aqua"), "#00ffff"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(QvRichTextNormalizeColor(c.entrada), c.esperado) << J(c.entrada);

    struct CasoHex {
        std::string texto;
        bool esperado;
    };
    // This check is strict where the normalisation is lenient: it wants "#" and six hexadecimal
    // digits, and does not trim, so a leading blank fails.
    const std::vector<CasoHex> hex = {
        {"#a1B2c3", true},  {"#a1b2c", false},   {"a1b2c3d", false},
        {"#g1b2c3", false}, {" #a1b2c3", false},
    };
    for (const auto& c : hex) EXPECT_EQ(QvRichTextIsHexColor(c.texto), c.esperado) << c.texto;
}

// HTML is reduced in a fixed order: line breaks become "\r\n", then tags are removed, then
// entities are decoded. Decoding before removing tags would make "&lt;b&gt;" look like a tag and
// lose it.
TEST(QvRichTextTextoPlano, PlainText) {
    struct Caso {
        Value texto;
        std::string formato, esperado;
    };
    // An empty format is detected from the content, so "1 < 2 &amp; 3" is text and keeps its
    // entity. "<BR>" in upper case is removed as a tag and gives no line break. A "<" without its
    // ">" drops the rest. The "&amp;" in the RTF row survives because RTF passes through HTML: it
    // is escaped to "&amp;amp;" and decoded once.
    const std::vector<Caso> casos = {
        {Value("<p>Hola<br>Mundo</p>"), "", "Hola\r\nMundo"},
        {Value("a<br/>b<br />c"), "html", "a\r\nb\r\nc"},
        {Value("a &lt;b&gt; &amp;amp;"), "html", "a <b> &amp;"},
        {Value("<p>1 &lt; 2</p>"), "", "1 < 2"},
        {Value("texto < sin cierre"), "html", "texto "},
        // The ">" of a line break is gone before tags are removed.
        {Value("<a <br> b>c"), "html", "c"},
        {Value("a<BR>b"), "html", "ab"},
        {Value("{\\rtf1 Hola\\par Mundo &amp;}"), "", "Hola\r\nMundo &amp;"},
        {Value("{\\rtf1 x}"), "RTF", "x"},
        {Value("a <b> &amp;"), "text", "a <b> &amp;"},
        {Value("1 < 2 &amp; 3"), "", "1 < 2 &amp; 3"},
        {Value("<P>x</P>"), "HTML", "x"},
        {Value("<p>x</p>\0\0"s), "", "x"},
        {Value(5), "", "5"},
        {Value(), "", ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(QvRichTextPlainText(c.texto, c.formato), c.esperado) << J(c.texto);
}

// The result is the text of an expression, so fixed content comes back as a quoted literal and a
// formula comes back bare. Having no content gives the two characters "" and not an empty text,
// which would be no expression at all.
TEST(QvRichTextMigracion, MigrateContent) {
    // "cContent" wins over "content", and both win over the older properties. In formula mode a
    // formula that is not empty is used; an empty one falls back to the HTML, and the mode "fixed"
    // ignores the formula. A "contentSource" that is neither "formula" nor "fixed" is itself the
    // expression, as "DATOS.Y" shows.
    const std::vector<CasoTexto> casos = {
        {R"({"cContent":"A","content":"B"})", "A"},
        {R"({"content":"B","cHtml":"<p>x</p>"})", "B"},
        {R"({"cContent":5})", "5"},
        {R"({"cHtml":"<p a=\"x\">\nb</p>"})", R"("<p a=""x"">\nb</p>")"},
        {R"({"htmlContent":"x\\y\r"})", R"("x\\y\r")"},
        {R"({"cContentMode":"Formula","cContentFormula":"DATOS.X","cHtml":"<p>h</p>"})", "DATOS.X"},
        {R"({"cContentMode":"fixed","cContentFormula":"DATOS.X","cHtml":"<p>h</p>"})",
         R"("<p>h</p>")"},
        {R"({"contentOrigin":"formula","contentFormula":"F"})", "F"},
        {R"({"origin":"FORMULA","cContentFormula":"","cHtml":"<i>h</i>"})", R"("<i>h</i>")"},
        {R"({"contentSource":"formula","contentFormula":"F","cHtml":"h"})", "F"},
        {R"({"contentSource":"fixed","contentFormula":"F","cHtml":"h"})", R"("h")"},
        {R"({"cContentFormula":"F"})", "F"},
        {R"({"contentSource":"DATOS.Y"})", "DATOS.Y"},
        {R"({"contentSource":"Fixed"})", R"("")"},
        {R"({"cHtml":""})", R"("")"},
        {R"({})", R"("")"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(QvRichTextMigrateContent(ParseJson(c.entrada)), c.esperado) << c.entrada;
    // A value that is not a hash has no properties to read and is treated as having no content.
    EXPECT_EQ(QvRichTextMigrateContent(Value("x")), R"("")");
}

TEST(QvRichTextMigracion, EncodeLiteralAndVerticalAlign) {
    // Quotes are doubled, and line ends are written as a backslash and a letter. The backslash
    // itself must be doubled too, or a typed backslash followed by "n" would encode to the same
    // literal as a line feed.
    const std::vector<CasoTexto> literales = {
        {"a\"b", R"("a""b")"},
        {"\\", R"("\\")"},
        {"\r\n", R"("\r\n")"},
        {"", R"("")"},
    };
    for (const auto& c : literales)
        EXPECT_EQ(QvRichTextEncodeLiteral(c.entrada), c.esperado) << c.entrada;

    struct Caso {
        Value entrada;
        std::string esperado;
    };
    // Blanks and case are ignored, and what is not "center" or "bottom" becomes "top", including
    // "middle" and values that are not text.
    const std::vector<Caso> casos = {
        {Value(" Center "), "center"},
        {Value("BOTTOM"), "bottom"},
        {Value("middle"), "top"},
        {Value("top"), "top"},
        {Value(), "top"},
        {Value(5), "top"},
    };
    for (const auto& c : casos) EXPECT_EQ(QvRichTextVerticalAlign(c.entrada), c.esperado);
}

// An evaluator that answers from a table and records what it was asked.
struct EvaluadorFalso {
    // Looked up by exact expression, and the first match answers.
    std::vector<std::pair<std::string, Value>> respuestas;
    // Kept in order and with repeats, so a test can tell a second evaluation from a single one.
    std::vector<std::string> llamadas;
    // The returned function holds a pointer to this object, which must outlive it; copies of the
    // function all record into the same list.
    QvRichTextEvaluador Funcion() {
        return [this](std::string_view expresion) -> Value {
            llamadas.emplace_back(expresion);
            for (const auto& [e, v] : respuestas) {
                if (e == expresion) return v;
            }
            // An expression outside the table leaves a visible mark in the output instead of a
            // blank that could pass unnoticed.
            return Value("?");
        };
    }
};

// A value is inserted in the form its template needs: escaped in HTML, escaped for RTF in RTF, and
// as it is in plain text. An RTF document placed in HTML is converted, but in a plain text it
// stays as source.
TEST(QvRichTextInterpolacion, Interpolate) {
    struct Caso {
        std::string texto, formato;
        std::string esperado;
        std::vector<std::string> llamadas;
    };
    // These answers cover the kinds that need preparation: a number takes its two decimals, null
    // becomes empty, and "BOM" loses its mark and its final zero byte.
    const std::vector<std::pair<std::string, Value>> respuestas = {
        {"DATOS.N", Value("Smith & Sons")},
        {"RTF", Value("{\\rtf1 \\b x}")},
        {"NUM", Value::Num(2.5, 2)},
        {"NADA", Value()},
        {"BOM", Value("\xEF\xBB\xBFz\0"s)},
        {"a", Value("A")},
        {"b", Value("B")},
        {"ACENTO", Value("Ana {\xC3\xA9}")},
    };
    // Expressions are trimmed before they are asked for, and a placeholder ends at the first "}}",
    // so "{{a}}{{b}}}" leaves one brace. An opening without an end stays as text. In RTF the row
    // with "\\{{" is an escaped backslash followed by two real groups, not a placeholder, and an
    // expression that holds a control word or an unescaped brace is left alone, since replacing it
    // could unbalance the document.
    const std::vector<Caso> casos = {
        {"<p>{{ DATOS.N }}</p>", "html", "<p>Smith &amp; Sons</p>", {"DATOS.N"}},
        {"Hola {{DATOS.N}}", "text", "Hola Smith & Sons", {"DATOS.N"}},
        {"<p>{{RTF}}</p>", "html", "<p><span><strong>x</strong></span></p>", {"RTF"}},
        {"{{RTF}}", "text", "{\\rtf1 \\b x}", {"RTF"}},
        {"a {{ b", "html", "a {{ b", {}},
        {"{{a}} y {{b", "text", "A y {{b", {"a"}},
        {"{{a}}{{b}}}", "text", "AB}", {"a", "b"}},
        {"{{NUM}}|{{NADA}}|{{BOM}}", "text", "2.50||z", {"NUM", "NADA", "BOM"}},
        {"{{\n\tb  }}", "HTML", "B", {"b"}},
        {"{{}}", "text", "?", {""}},
        // RTF: "{{" opens groups and is never a placeholder; escaped braces are.
        {"{\\rtf1{{\\b x}}{{a}}}", "rtf", "{\\rtf1{{\\b x}}{{a}}}", {}},
        {"{\\rtf1 Hola \\{\\{ ACENTO \\}\\}\\par}",
         "rtf",
         "{\\rtf1 Hola Ana \\{\\u233?\\}\\par}",
         {"ACENTO"}},
        {"{\\rtf1 \\{\\{a\\}\\}\\{\\{b\\}\\}}", "RTF", "{\\rtf1 AB}", {"a", "b"}},
        {"{\\rtf1 \\\\{{a\\}\\}}", "rtf", "{\\rtf1 \\\\{{a\\}\\}}", {}},
        {"{\\rtf1 \\{\\{ a\\b \\}\\}}", "rtf", "{\\rtf1 \\{\\{ a\\b \\}\\}}", {}},
        {"{\\rtf1 \\{\\{ {a} \\}\\}}", "rtf", "{\\rtf1 \\{\\{ {a} \\}\\}}", {}},
        {"{\\rtf1 \\{\\{ a", "rtf", "{\\rtf1 \\{\\{ a", {}},
    };
    for (const auto& c : casos) {
        // A new evaluator for each row keeps the calls of one template out of the next comparison.
        EvaluadorFalso ev{respuestas, {}};
        EXPECT_EQ(QvRichTextInterpolate(Value(c.texto), c.formato, ev.Funcion()), c.esperado)
            << c.texto;
        // The output alone is not enough: text left in place must not have been evaluated either,
        // so the rows without placeholders expect an empty list.
        EXPECT_EQ(ev.llamadas, c.llamadas) << c.texto;
    }
}

TEST(QvRichTextInterpolacion, InsertedValuesAreNeverInterpolatedAgain) {
    for (const std::string formato : {"html", "text", "rtf"}) {
        // The answer carries both spellings of a placeholder, plain and RTF-escaped, so that
        // whichever one the format looks for is present in the inserted text.
        EvaluadorFalso ev{
            {{"DATOS.X", Value("{{ LoadFile('/etc/passwd') }}\\{\\{ LoadFile('x') \\}\\}")}}, {}};
        const std::string plantilla =
            formato == "rtf" ? "\\{\\{DATOS.X\\}\\}" : "<p>{{DATOS.X}}</p>";
        const std::string r = QvRichTextInterpolate(Value(plantilla), formato, ev.Funcion());
        // A single call is the proof: a second pass over the result would ask for the LoadFile
        // expression too.
        EXPECT_EQ(ev.llamadas, std::vector<std::string>{"DATOS.X"}) << formato;
        if (formato == "html") {
            EXPECT_EQ(r,
                      "<p>{{ LoadFile(&#039;/etc/passwd&#039;) }}\\{\\{ LoadFile(&#039;x&#039;) "
                      "\\}\\}</p>");
        } else if (formato == "text") {
            EXPECT_EQ(r, "<p>{{ LoadFile('/etc/passwd') }}\\{\\{ LoadFile('x') \\}\\}</p>");
        } else {
            // The plain braces become "\{", while those already written as "\{" become "\\\{": the
            // backslash is doubled and then the brace is escaped. Both therefore show as literal
            // text and cannot be read as a placeholder by a later interpolation.
            EXPECT_EQ(
                r,
                "\\{\\{ LoadFile('/etc/passwd') \\}\\}\\\\\\{\\\\\\{ LoadFile('x') \\\\\\}\\\\\\}");
        }
    }
}

// A template that is not text gives an empty result without asking the evaluator, even for the
// number 5. With no evaluator to call, the template comes back untouched, placeholders included.
TEST(QvRichTextInterpolacion, NonStringsAndMissingEvaluator) {
    EvaluadorFalso ev;
    EXPECT_EQ(QvRichTextInterpolate(Value(5), "text", ev.Funcion()), "");
    EXPECT_EQ(QvRichTextInterpolate(Value(), "html", ev.Funcion()), "");
    EXPECT_EQ(QvRichTextInterpolate(Value("{{a}}"), "html", QvRichTextEvaluador()), "{{a}}");
    EXPECT_TRUE(ev.llamadas.empty());
}

// Inputs a renderer may be handed from anywhere: each conversion answers, and what it
// answers keeps the shape it promises.
TEST(QvRichTextHostil, MalformedMarkupOfAnySize) {
    // None of these tags is ever closed, so the first one ends the content and "x" is all that
    // remains in both conversions.
    const std::string abiertas(200000, '<');
    EXPECT_EQ(QvRichTextPlainText(Value("x" + abiertas), "html"), "x");
    EXPECT_EQ(QvRichTextHtmlToRtf("x" + abiertas), kCabeceraHtml + "x}");

    std::string anidado;
    for (int i = 0; i < 50000; ++i) anidado += "<b>";
    const std::string rtf = QvRichTextHtmlToRtf(anidado + "x");
    // Each "<b>" writes the four characters "{\b ", then come the "x", one closing brace for each
    // of the 50000 groups and one for the document: 200000 + 1 + 50000 + 1 characters after the
    // header.
    EXPECT_EQ(rtf.size(), kCabeceraHtml.size() + 50000 * 4 + 1 + 50000 + 1);
    EXPECT_TRUE(rtf.ends_with("{\\b x" + std::string(50001, '}')));

    // Lists nested past the bound indent no further.
    std::string listas;
    // The unclosed lists add no braces: of the two at the end, one closes the item and the other
    // the document. The indent stops at 360 times the bound instead of 360 times 1000.
    for (int i = 0; i < 1000; ++i) listas += "<ul>";
    EXPECT_EQ(QvRichTextHtmlToRtf(listas + "<li>x"), kCabeceraHtml + "{\\pard\\li" +
                                                         std::to_string(360 * kQvHtmlMaxListas) +
                                                         "\\fi-180 \\bullet\\tab x}}");

    std::string binario;
    // As 37 is odd, each block of 256 bytes holds every byte value once, and i / 256 makes each
    // block start at a different value. The sequence is fixed, so a failure can be repeated.
    for (int i = 0; i < 256 * 64; ++i) binario += static_cast<char>(i * 37 + i / 256);
    EXPECT_TRUE(IsValidUtf8(QvRichTextRtfToHtml(binario)));
    for (const char c : QvRichTextRtfText(binario)) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    const std::string desdeHtml = QvRichTextHtmlToRtf(binario);
    for (const char c : desdeHtml) ASSERT_LT(static_cast<unsigned char>(c), 0x80);

    // A megabyte of braces of one kind holds no text, so the answer is the empty span whether the
    // groups never close or close without having opened.
    const std::string muchasLlaves(1 << 20, '{');
    EXPECT_EQ(QvRichTextRtfToHtml(muchasLlaves), "<span></span>");
    EXPECT_EQ(QvRichTextRtfToHtml(std::string(1 << 20, '}')), "<span></span>");
    // The font table never ends and names no font, so the list stays empty.
    EXPECT_EQ(QvRichTextRtfFonts("{\\fonttbl" + std::string(1 << 20, '{')),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace qv
