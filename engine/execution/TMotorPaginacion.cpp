/*
 * Turns a flat list of renderable records into the pages of a document, splitting texts too tall
 * for their box into fragments that continue on later pages. A text is first broken into visual
 * lines, the lines are grouped by the height of the box, and each group becomes a copy of the
 * record. Page 1 holds the unsplit records and the first fragments; later pages hold continuations
 * alone. Formatted texts also have their styled runs cut, through a cursor kept per text, so the
 * fragments of one text must be made in order. Pages are emitted one at a time, which lets a
 * document spool them.
 */
#include "engine/execution/TMotorPaginacion.h"

#include <algorithm>
#include <utility>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"

namespace qv {
namespace {

// Keys this file names, hashed while compiling; some are read for every record.
constinit const Clave kClaveAjusteLinea{"ajusteLinea"};
constinit const Clave kClaveCText{"cText"};
constinit const Clave kClaveMargenInferiorContinuo{"margenInferiorContinuo"};
constinit const Clave kClavePermiteSaltoPagina{"permiteSaltoPagina"};
constinit const Clave kClaveRuns{"runs"};
constinit const Clave kClaveTexto{"texto"};
constinit const Clave kClaveTipo{"tipo"};

// A string is taken byte for byte; other values go through the general conversion.
std::string ValueText(const Value& v) {
    return v.IsString() ? v.AsStr().str() : ValueToText(v);
}

bool EsTextoDivisible(const Value& tipo) {
    return tipo.IsString() &&
           (tipo.AsStringView() == "texto" || tipo.AsStringView() == "texto_formateado");
}

// A byte that continues a UTF-8 sequence.
bool EsContinuacionUtf8(char c) {
    // The top two bits of a continuation byte are 10. In the pair C3 B1, C3 masks to C0 and is a
    // lead byte, B1 masks to 80 and continues it.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

// The spool limits are not reset here, nor in End: they stay as SetSpoolDocumentos left them.
TMotorPaginacion& TMotorPaginacion::Init(const Value& options) {
    const Hash* h = options.HashPtr();
    hOpciones = h ? *h : Hash();
    lCreated = false;
    lIgnorarSaltosPagina = false;
    return *this;
}

TMotorPaginacion& TMotorPaginacion::Create() {
    lCreated = true;
    return *this;
}

void TMotorPaginacion::End() {
    hOpciones = Hash();
    lCreated = false;
    lIgnorarSaltosPagina = false;
}

// Replaces the options whole, without merging; a value that is not a hash empties them.
TMotorPaginacion& TMotorPaginacion::SetOpciones(const Value& options) {
    const Hash* h = options.HashPtr();
    hOpciones = h ? *h : Hash();
    return *this;
}

// Zero switches a limit off, and negative values become zero. The two limits work apart: the
// record limit is handed to the document before its pages, the byte limit is checked after each
// page.
TMotorPaginacion& TMotorPaginacion::SetSpoolDocumentos(std::int64_t registros, std::int64_t bytes) {
    nSpoolRegistros = std::max<std::int64_t>(0, registros);
    nSpoolBytes = std::max<std::int64_t>(0, bytes);
    return *this;
}

// Nothing but a logical true turns the flag on; a number such as 1 turns it off.
TMotorPaginacion& TMotorPaginacion::SetIgnorarSaltosPagina(const Value& flag) {
    lIgnorarSaltosPagina = flag.IsLogical() && flag.AsBool();
    return *this;
}

Number TMotorPaginacion::ValueNumber(const Value& value) {
    return ValueToNumber(value);
}

// The default stands in for a missing key only; a value that is present is converted, whatever its
// type.
double TMotorPaginacion::Numero(const Hash& record, std::string_view key, double def) {
    const Value* v = record.Find(key);
    return v ? ValueNumber(*v).AsDouble() : def;
}

// ---- pages ----

std::shared_ptr<TDocumentoRenderizable> TMotorPaginacion::Paginar(const Value& page,
                                                                  const Value& records) {
    const Value width = ValueNumber(HGet(page, "ancho", Value()));
    const Value height = ValueNumber(HGet(page, "alto", Value()));
    auto document = std::make_shared<TDocumentoRenderizable>(width, height);
    document->Create();
    // The document reads the mode the same way wherever it is set.
    document->SetPaperHeightMode(HGet(page, "modoAlto", Value("fixed")));
    // The mode is read back from the document, not from the page hash, so its reading decides.
    // Content mode gives one page as tall as its records and returns before any spooling is set
    // up.
    if (document->cPaperHeightMode == "content") {
        const Value* margin =
            page.IsHash() ? page.HashPtr()->Find(kClaveMargenInferiorContinuo) : nullptr;
        document->SetTamano(
            width, CalcularAltoContenido(
                       records, margin ? ValueNumber(*margin).AsDouble() : kMargenContinuoDefecto));
        // Continuous paper never splits a text.
        document->AddPagina(records.IsArray() ? records : Value(Array()));
        return document;
    }
    PrepararSpool(*document);
    // One running total for the whole document: AgregarPagina keeps no state, so the same variable
    // must go into each call.
    std::int64_t bytes = 0;
    RecorrerPaginas(records, [&](Array&& objects) { AgregarPagina(*document, std::move(objects), bytes); });
    return document;
}

void TMotorPaginacion::PrepararSpool(TDocumentoRenderizable& document) const {
    if (nSpoolRegistros > 0) document.SetAutoPageSpooling(Value::Int(nSpoolRegistros));
}

// Adds one page and keeps an estimate of the text bytes held in memory. The count has to come
// before AddPagina, because the objects are moved away there. Once the document is spooling,
// counting stops.
void TMotorPaginacion::AgregarPagina(TDocumentoRenderizable& document, Array&& objects, std::int64_t& bytes) const {
    if (nSpoolBytes > 0 && !document.IsPageSpooling()) {
        auto largo = [](const Value* v) {
            return v && v->IsString() ? static_cast<std::int64_t>(v->AsStringView().size()) : 0;
        };
        for (const Value& r : objects) {
            const Hash* h = r.HashPtr();
            // A record costs a fixed amount plus its text: 200 bytes of "texto" add kBytesRegistro
            // + 200.
            bytes += kBytesRegistro + (h ? largo(h->Find(kClaveTexto)) : 0);
            // A formatted text's runs spell its text again: a split one holds it twice.
            const Value* runs = h ? h->Find(kClaveRuns) : nullptr;
            if (const Array* lista = runs ? runs->ArrayPtr() : nullptr) {
                for (const Value& run : *lista) {
                    const Hash* hr = run.HashPtr();
                    bytes += hr ? largo(hr->Find(kClaveCText)) : 0;
                }
            }
        }
    }
    document.AddPagina(Value(std::move(objects)));
    // Checked after the page is added, so the page that crosses the limit is already in the
    // document when spooling is switched on.
    if (nSpoolBytes > 0 && bytes >= nSpoolBytes) document.EnablePageSpooling();
}

// The lowest edge reached by a record, plus the margin, and never less than 1. With y 10, "alto"
// 20, shadow 2 and margin 5 the result is 37. Records that are not hashes are passed over.
double TMotorPaginacion::CalcularAltoContenido(const Value& records, double margin) {
    const Array* list = records.ArrayPtr();
    if (!list) return std::max(1.0, margin);
    double bottom = 0.0;
    for (const Value& v : *list) {
        const Hash* r = v.HashPtr();
        if (!r) continue;
        // Negative heights and shadows count as 0, but a negative y is kept, so a record starting
        // above the top reaches less far down.
        const double reach = Numero(*r, "y", 0) + std::max(0.0, Numero(*r, "alto", 0)) +
                             std::max(0.0, Numero(*r, "sombraTamano", 0));
        bottom = std::max(bottom, reach);
    }
    return std::max(1.0, bottom + std::max(0.0, margin));
}

// A text being split, kept until its last fragment is out. The groups are index ranges into lines,
// so the two belong together; cursor marks how far the fragments made so far have consumed the
// runs.
struct TMotorPaginacion::TextoPartido {
    Hash record;
    std::vector<LineaVisual> lines;
    std::vector<GrupoLineas> groups;
    CursorRuns cursor;
};

// Answers true only when the text needs two or more groups. On false, lines and groups may hold
// leftovers, which the next successful call overwrites. The cursor is not reset here, so the
// caller must supply a fresh one.
bool TMotorPaginacion::Partir(const Hash& record, TextoPartido& texto) const {
    if (lIgnorarSaltosPagina || !EsTextoDivisible(record.Get(kClaveTipo))) return false;
    const Value& permite = record.Get(kClavePermiteSaltoPagina);
    // Splitting has to be asked for with a logical true; any other value keeps the text whole.
    if (!(permite.IsLogical() && permite.AsBool())) return false;
    texto.lines = LineasVisuales(record);
    texto.groups = FragmentarLineas(record, texto.lines);
    if (texto.groups.size() <= 1) return false;
    texto.record = record;
    return true;
}

// Builds fragment k, counted from 1 up to the number of groups. The clone keeps the position and
// size of the original, so a continuation sits in the same place on its page. For formatted texts
// k must rise one by one, since each call moves the cursor on.
Hash TMotorPaginacion::Fragmento(TextoPartido& texto, std::size_t k) {
    const Hash& record = texto.record;
    const GrupoLineas& group = texto.groups[k - 1];
    const Value id = record.Get("id", Value(""));
    const std::string idText = ValueText(id);
    Hash fragment = record.Clone();
    std::string text = UnirLineas(texto.lines, group);
    if (record.Get(kClaveTipo).AsStringView() == "texto_formateado") {
        // Must run before text is moved into the fragment below, as it reads the same string.
        fragment.Set("runs", FragmentRichTextRuns(record.Get("runs", Value(Array())), text, texto.cursor));
    }
    fragment.Set("texto", std::move(text));
    // One flag per line of the fragment, telling real paragraph ends from wraps, which look alike
    // once joined by line feeds. A paragraph wrapped in two lines gives false, true.
    Array finales;
    finales.reserve(group.size());
    for (std::size_t i = group.inicio; i < group.fin; ++i) finales.Add(texto.lines[i].finParrafo);
    fragment.Set("finalesParrafo", finales);
    fragment.Set("idOrigenPaginacion", id);
    fragment.Set("nPaginaContinuacion", Value::Int(static_cast<std::int64_t>(k)));
    // The first fragment keeps the id and later ones get a suffix: "T1" becomes "T1__page_2" on
    // page 2. An empty id stays empty; "idOrigenPaginacion" links the fragments in either case.
    if (k >= 2 && !idText.empty()) fragment.Set("id", idText + "__page_" + std::to_string(k));
    return fragment;
}

// Emits at least one page, even an empty one when records is not an array or holds no hash.
// DividirObjetos relies on this, and so the label loop gets at least one group per label.
void TMotorPaginacion::RecorrerPaginas(const Value& records, const std::function<void(Array&&)>& emitir) {
    Array first;
    std::vector<TextoPartido> partidos;
    std::size_t paginas = 1;
    if (const Array* list = records.ArrayPtr()) {
        first.reserve(list->size());
        // One for every record that does not split (most): Partir fills it only for one that does.
        TextoPartido texto;
        for (const Value& v : *list) {
            const Hash* r = v.HashPtr();
            if (!r) continue;
            if (!Partir(*r, texto)) {
                first.Add(v);
                continue;
            }
            first.Add(Fragmento(texto, 1));
            paginas = std::max(paginas, texto.groups.size());
            partidos.push_back(std::move(texto));
            // The new object gives the next split text a cursor at its first run, which Partir
            // would not do.
            texto = TextoPartido();
        }
    }
    emitir(std::move(first));
    // The longest text sets the page count. With texts of 3 and 2 groups, page 2 holds two
    // fragments and page 3 one, in record order.
    for (std::size_t k = 2; k <= paginas; ++k) {
        Array page;
        for (TextoPartido& texto : partidos) {
            // Also skips texts already finished: resetting them below leaves zero groups.
            if (k > texto.groups.size()) continue;
            page.Add(Fragmento(texto, k));
            // A text whose last fragment is out needs its lines no more.
            if (k == texto.groups.size()) texto = TextoPartido();
        }
        emitir(std::move(page));
    }
}

Array TMotorPaginacion::DividirObjetos(const Value& records) {
    Array pages;
    RecorrerPaginas(records, [&pages](Array&& page) { pages.Add(Value(std::move(page))); });
    return pages;
}

// A text that does not split comes back as the single element, without the continuation keys.
Array TMotorPaginacion::DividirTexto(const Hash& record) {
    TextoPartido texto;
    if (!Partir(record, texto)) return Array{record};
    Array fragments;
    fragments.reserve(texto.groups.size());
    for (std::size_t k = 1; k <= texto.groups.size(); ++k) fragments.Add(Fragmento(texto, k));
    return fragments;
}

// ---- lines ----

std::vector<TMotorPaginacion::LineaVisual> TMotorPaginacion::LineasVisuales(const Hash& record) {
    // Line ends are unified first: "a\r\nb\rc" becomes "a\nb\nc". The runs keep their carriage
    // returns, so FragmentRichTextRuns has to step over them.
    const std::string source = ValueText(record.Get("texto", Value("")));
    std::string text;
    text.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '\r') {
            text += source[i];
        } else {
            text += '\n';
            if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
        }
    }
    const std::vector<std::string> paragraphs = SepararLineas(text);
    std::vector<LineaVisual> lines;
    const Value& ajuste = record.Get(kClaveAjusteLinea);
    // Wrapping is off only for a logical false. Each paragraph is then one line, however long, and
    // ends its paragraph.
    if (ajuste.IsLogical() && !ajuste.AsBool()) {
        lines.reserve(paragraphs.size());
        for (const std::string& p : paragraphs) lines.push_back({p, true});
        return lines;
    }
    const std::int64_t chars = CaracteresPorLinea(record);
    for (const std::string& p : paragraphs) {
        // Only the last piece of a paragraph is marked as its end; FragmentarLineas picks the
        // spacing by that mark.
        std::vector<std::string> pieces = PartirParrafo(p, chars);
        for (std::size_t i = 0; i < pieces.size(); ++i)
            lines.push_back({std::move(pieces[i]), i + 1 == pieces.size()});
    }
    return lines;
}

// An estimate from an average character width, not a measurement of glyphs. With 31 usable and 2
// per character it gives 15, the fraction dropped.
std::int64_t TMotorPaginacion::CaracteresPorLinea(const Hash& record) {
    const double usable = std::max(0.0, Numero(record, "ancho", 0)) -
                          std::max(0.0, Numero(record, "paddingIzquierdo", 0)) -
                          std::max(0.0, Numero(record, "paddingDerecho", 0));
    if (!(usable > 0)) return kCaracteresIlimitados;
    const double size = std::max(kTamanoMinimo, Numero(record, "tamano", kTamanoDefecto));
    const double chars = usable / (size * kPuntosAMm * kFactorAnchoCaracter);
    // A huge box would overflow the integer part.
    if (!(chars < static_cast<double>(kCaracteresIlimitados))) return kCaracteresIlimitados;
    // At least 1, so a very narrow box still takes a character per line.
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(chars));
}

// Breaks after the last blank or tab within chars characters, or at the limit when there is none.
// "uno dos tres" with 6 gives "uno ", "dos ", "tres"; "abcdef" with 4 gives "abcd", "ef". Blanks
// stay at the line end, so the pieces joined give the paragraph back.
std::vector<std::string> TMotorPaginacion::PartirParrafo(std::string_view paragraph,
                                                         std::int64_t chars) {
    std::vector<std::string> lines;
    // An empty paragraph still yields one line, so blank lines take up height.
    if (paragraph.empty()) {
        lines.emplace_back();
        return lines;
    }
    // With zero characters the scan would not advance and the loop would never end.
    chars = std::max<std::int64_t>(1, chars);
    std::size_t start = 0;
    while (true) {
        // Scan at most chars characters, remembering where the last blank or tab ends.
        std::size_t pos = start;
        std::size_t afterBlank = std::string_view::npos;
        for (std::int64_t count = 0; pos < paragraph.size() && count < chars; ++count) {
            const char c = paragraph[pos];
            // Moves pos past the whole character, so a limit counts characters rather than bytes
            // and a cut does not fall inside a sequence.
            DecodeUtf8(paragraph, pos);
            if (c == ' ' || c == '\t') afterBlank = pos;
        }
        if (pos >= paragraph.size()) {
            lines.emplace_back(paragraph.substr(start));
            return lines;
        }
        const std::size_t end = afterBlank != std::string_view::npos ? afterBlank : pos;
        lines.emplace_back(paragraph.substr(start, end - start));
        start = end;
    }
}

// Gives one line more than there are feeds: "a\n" yields "a" and "", and an empty text yields one
// empty line.
std::vector<std::string> TMotorPaginacion::SepararLineas(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

// Wraps and paragraph ends both become line feeds here; no feed follows the last line.
std::string TMotorPaginacion::UnirLineas(const std::vector<LineaVisual>& lines,
                                         const GrupoLineas& group) {
    std::string text;
    for (std::size_t i = group.inicio; i < group.fin && i < lines.size(); ++i) {
        if (i > group.inicio) text += '\n';
        text += lines[i].texto;
    }
    return text;
}

double TMotorPaginacion::AltoLinea(double size, double spacing) {
    return std::max(kAltoLineaMinimo, (size + spacing) * kPuntosAMm);
}

std::vector<TMotorPaginacion::GrupoLineas> TMotorPaginacion::FragmentarLineas(
    const Hash& record, const std::vector<LineaVisual>& lines) {
    const double usable = std::max(0.0, Numero(record, "alto", 0)) -
                          std::max(0.0, Numero(record, "paddingSuperior", 0)) -
                          std::max(0.0, Numero(record, "paddingInferior", 0));
    // Without usable height there is nothing to measure against, so all lines form one group and
    // Partir leaves the record whole.
    if (!(usable > 0) || lines.empty()) return {GrupoLineas{0, lines.size()}};
    const double size = std::max(kTamanoMinimo, Numero(record, "tamano", kTamanoDefecto));
    const double lineSpacing = Numero(record, "interlineado", 0);
    const double paragraphSpacing = Numero(record, "espaciadoParrafo", lineSpacing);
    // Groups are half-open ranges that follow each other and cover all lines. With 10 usable and
    // five lines of 4, the third line would reach 12, so the groups are 0-2, 2-4 and 4-5.
    std::vector<GrupoLineas> groups;
    std::size_t start = 0;
    double used = 0.0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double height = AltoLinea(size, lines[i].finParrafo ? paragraphSpacing : lineSpacing);
        // A group always takes its first line, so a line taller than the box still moves on.
        if (i > start && used + height > usable + kToleranciaAjuste) {
            groups.push_back({start, i});
            start = i;
            used = 0.0;
        }
        used += height;
    }
    groups.push_back({start, lines.size()});
    return groups;
}

// ---- styled runs ----

Array TMotorPaginacion::FragmentRichTextRuns(const Value& runs, std::string_view text,
                                             CursorRuns& cursor) {
    // Walks the fragment text and the run bytes in step, starting where the previous fragment
    // stopped. Runs "uno " and "dos" with text "uno \ndos" give "uno " and "\ndos": the wrap's
    // feed meets "d", consumes nothing and joins the run under the cursor.
    const Array* list = runs.ArrayPtr();
    if (!list) return Array();
    const std::size_t count = list->size();
    auto runText = [&](std::size_t i) -> std::string_view {
        const Hash* run = (*list)[i].HashPtr();
        const Value* t = run ? run->Find(kClaveCText) : nullptr;
        return t && t->IsString() ? t->AsStringView() : std::string_view();
    };
    // Moves the cursor onto the next run that still has a byte at or after it.
    auto settle = [&] {
        // Empty runs and entries without text are passed over too, so sourceByte does not index
        // beyond a run.
        while (cursor.nRun < count && cursor.nChar >= runText(cursor.nRun).size()) {
            ++cursor.nRun;
            cursor.nChar = 0;
        }
    };
    // -1 when the cursor is past the last run.
    auto sourceByte = [&]() -> int {
        return cursor.nRun < count ? static_cast<unsigned char>(runText(cursor.nRun)[cursor.nChar])
                                   : -1;
    };
    // Past the last run, bytes take the last run's attributes (none when there is none).
    const std::ptrdiff_t lastRun = static_cast<std::ptrdiff_t>(count) - 1;

    // A stretch of output bytes taken from one run; source is that run's index, or -1 when there
    // are no runs.
    struct Salida {
        std::ptrdiff_t source;
        std::string text;
    };
    std::vector<Salida> out;
    for (const char ch : text) {
        settle();
        int src = sourceByte();
        // Line breaks of the source that the fragment text does not hold lie between
        // fragments; carriage returns never reach fragment texts.
        while ((src == '\n' && ch != '\n') || (src == '\r' && ch != '\r')) {
            // When "a\nb" splits after "a", the next fragment starts with "b" while the cursor is
            // still on the feed, which is dropped here.
            ++cursor.nChar;
            settle();
            src = sourceByte();
        }
        const std::ptrdiff_t source =
            cursor.nRun < count ? static_cast<std::ptrdiff_t>(cursor.nRun) : lastRun;
        // The bytes of one character always stay in one run.
        if (!out.empty() && (out.back().source == source || EsContinuacionUtf8(ch)))
            out.back().text += ch;
        else
            out.push_back({source, std::string(1, ch)});
        // A line feed added by word wrapping consumes nothing.
        if (!(ch == '\n' && src != '\n')) ++cursor.nChar;
    }

    Array result;
    result.reserve(out.size());
    for (Salida& s : out) {
        const Hash* run =
            s.source >= 0 ? (*list)[static_cast<std::size_t>(s.source)].HashPtr() : nullptr;
        // Cloning carries over the run's attributes and leaves the source run unchanged; a run
        // that is not a hash gives a piece with text alone.
        Hash piece = run ? run->Clone() : Hash();
        piece.Set("cText", std::move(s.text));
        result.Add(piece);
    }
    return result;
}

}  // namespace qv
