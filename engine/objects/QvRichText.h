#pragma once

// Format work of rich texts: detection, placeholders, RTF <-> HTML, plain text, CSS and
// colours. Plain functions over byte strings (UTF-8 in the engine); none throws, and each
// runs in time linear in its input, whatever the markup holds.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Value.h"

namespace qv {

// Reader state of one RTF group; the enclosing group's state comes back at "}".
struct TQvRtfEstado {
    bool lBold = false;
    bool lItalic = false;
    bool lUnderline = false;
    bool lStrike = false;
    bool lSup = false;
    bool lSub = false;
    bool lSkip = false;  // destinations whose text is not shown (font table, "\*" groups)
    int nFont = 0;
    int nSize = 0;   // half-points
    int nColor = 0;  // colour numbers; 0 is none
    int nBackground = 0;
    int nUc = 1;  // fallback characters after a "\u" escape
};

// Groups deeper than this are read flat: their "{" and "}" change no state, so hostile
// nesting costs neither memory nor time beyond the input's own length.
inline constexpr std::size_t kQvRtfMaxGrupos = 256;
// Lists open in HTML deeper than this count as this deep (indent and numbering stay sane).
inline constexpr std::size_t kQvHtmlMaxListas = 256;
// RTF font numbers above this are not listed.
inline constexpr int kQvRtfMaxFuente = 4095;
// The HTML of an RTF text stops growing past this many bytes per input byte (plus a fixed
// allowance): a run of one character may carry a hundred bytes of styles, so input made of
// such runs would otherwise turn megabytes into gigabytes. Documents stay far below it.
inline constexpr std::size_t kQvRtfHtmlPorByte = 16;
inline constexpr std::size_t kQvRtfHtmlHolgura = 64 * 1024;

// Evaluates one placeholder's expression (the trimmed text between "{{" and "}}").
using QvRichTextEvaluador = std::function<Value(std::string_view cExpresion)>;

// "rtf", "html" or "text".
std::string QvRichTextDetectFormat(std::string_view cTexto);

// Replaces the template's "{{ expression }}" placeholders in one pass. Inserted values
// are never scanned for placeholders again. In "rtf" content nothing is replaced (its
// groups may be written "{{"); in "html" a value is HTML-escaped (RTF values converted);
// in any other format inserted as it is. A non-string text gives ""; an empty evaluator
// leaves the text as it is (taken as text).
std::string QvRichTextInterpolate(const Value& uTexto, std::string_view cFormato,
                                  const QvRichTextEvaluador& bEvaluador);

// Any value as text, without a leading UTF-8 byte-order mark and trailing NULs.
std::string QvRichTextNormalizeInput(const Value& uValor);
// Without leading NUL, tab, LF, CR and blanks.
std::string QvRichTextTrimStart(std::string_view cTexto);

// RTF to HTML ("<span>" ... "</span>"); past the size bound above, the rest is not read.
std::string QvRichTextRtfToHtml(std::string_view cRtf);
// The HTML of one run of pending text in the given state; empties the pending text.
std::string QvRichTextRtfFlushRun(std::string& cPendiente, const TQvRtfEstado& hEstado,
                                  const std::vector<std::string>& aFuentes,
                                  const std::vector<std::string>& aColores);
// The same, appended to cHtml.
void QvRichTextRtfFlushRun(std::string& cPendiente, const TQvRtfEstado& hEstado,
                           const std::vector<std::string>& aFuentes,
                           const std::vector<std::string>& aColores, std::string& cHtml);
// Font names of the font table; element N names font N ("" where none is named).
std::vector<std::string> QvRichTextRtfFonts(std::string_view cRtf);
// Colours of the colour table ("#RRGGBB", upper-case hex); element 0 is colour number 1.
std::vector<std::string> QvRichTextRtfColors(std::string_view cRtf);

// 1-based position of cBuscar in cTexto at or after the 1-based nInicio; 0 when absent
// (or when cBuscar is empty).
std::size_t QvRichTextAtFrom(std::string_view cBuscar, std::string_view cTexto,
                             std::size_t nInicio);

// "&", "<", ">", double quote and "'" as entities; a non-string is taken as its text.
std::string QvRichTextEscapeHtml(const Value& uValor);

// Plain text of rich content; an empty format is detected.
std::string QvRichTextPlainText(const Value& uTexto, std::string_view cFormato = "");

// The content formula of an object record, older record layouts included.
std::string QvRichTextMigrateContent(const Value& hRegistro);
// A string-literal formula holding the text.
std::string QvRichTextEncodeLiteral(std::string_view cTexto);
// "top", "center" or "bottom".
std::string QvRichTextVerticalAlign(const Value& uValor);

// The content as RTF: RTF as it is, HTML converted, anything else as plain text.
std::string QvRichTextToRtf(std::string_view cTexto, std::string_view cFormato);
std::string QvRichTextHtmlToRtf(std::string_view cHtml);
// RTF control words for an opening tag: by its name, then by its style text. aFuentes is
// the document's font list (position 0 is \f0); aColores its colour list (position 0 is
// colour number 1), lower-case "#rrggbb".
std::string QvRichTextTagRtfControls(std::string_view cTag, std::string_view cEstilo,
                                     const std::vector<std::string>& aFuentes,
                                     const std::vector<std::string>& aColores);

// Every non-empty value of a CSS property in the text, as written, in order.
std::vector<std::string> QvRichTextCssValues(std::string_view cTexto, std::string_view cPropiedad);
// The first one, or "".
std::string QvRichTextCssValue(std::string_view cTexto, std::string_view cPropiedad);
// Without quotes; the first of a comma list, trimmed.
std::string QvRichTextCleanCssValue(std::string_view cValor);
// Lower-case "#rrggbb", or "" when the value reads as no colour.
std::string QvRichTextNormalizeColor(const Value& uValor);

// Name of a tag given as its inner text ("/P class=x" gives "p").
std::string QvRichTextTagName(std::string_view cTag);
// Text of the tag's style attribute, or "".
std::string QvRichTextTagStyle(std::string_view cTag);
// The few entities rich content uses, decoded.
std::string QvRichTextDecodeEntities(std::string_view cTexto);
// UTF-8 text as RTF: braces and backslashes escaped, non-ASCII as "\uN?".
std::string QvRichTextRtfText(std::string_view cTexto);
// "#" and six hex digits of either case.
bool QvRichTextIsHexColor(std::string_view cTexto);

}  // namespace qv
