/*
 * Turns a text object's stored members into a render record and moves those members to and from
 * persisted hashes. Load and Save pass the fit mode through the same normaliser, so the two ends
 * agree on its values. Rendering evaluates the text formula, tidies blank paragraphs, then takes
 * one of two paths: a full record built with the run's context, or, inside a table without style
 * formulas, a cheap derivation from a cached prototype. The formula plan and the prototypes are
 * state kept between calls, and Load and End both drop them.
 */
#include "engine/objects/TText.h"

#include <cmath>
#include <tuple>
#include <utility>

#include "engine/core/CodePage.h"
#include "engine/core/Json.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/core/ValueSerializer.h"

namespace qv {
namespace {

using Member = Value TText::*;

// Record keys after the base ones, in persisted order.
constexpr std::array<std::pair<std::string_view, Member>, 34> kMembers{{
    {"cText", &TText::cText},
    {"cFontFamily", &TText::cFontFamily},
    {"nFontSize", &TText::nFontSize},
    {"cFontSizeFormula", &TText::cFontSizeFormula},
    {"nFontOutPrecision", &TText::nFontOutPrecision},
    {"nFontPitchAndFamily", &TText::nFontPitchAndFamily},
    {"lFontBold", &TText::lFontBold},
    {"cFontBoldFormula", &TText::cFontBoldFormula},
    {"lFontItalic", &TText::lFontItalic},
    {"cFontItalicFormula", &TText::cFontItalicFormula},
    {"lFontUnderline", &TText::lFontUnderline},
    {"cFontUnderlineFormula", &TText::cFontUnderlineFormula},
    {"lFontStrikeout", &TText::lFontStrikeout},
    {"cFontStrikeoutFormula", &TText::cFontStrikeoutFormula},
    {"cTextFitMode", &TText::cTextFitMode},
    {"lTextWrap", &TText::lTextWrap},
    {"lForceWrap", &TText::lForceWrap},
    {"lAllowPageBreak", &TText::lAllowPageBreak},
    {"nLineSpacing", &TText::nLineSpacing},
    {"nParagraphSpacing", &TText::nParagraphSpacing},
    {"lKeepEmptyParagraphs", &TText::lKeepEmptyParagraphs},
    {"lTextAdjusted", &TText::lTextAdjusted},
    {"lTrimSpaces", &TText::lTrimSpaces},
    {"cTextFlowGroup", &TText::cTextFlowGroup},
    {"nTextFlowOrder", &TText::nTextFlowOrder},
    {"nTextFlowLineHeight", &TText::nTextFlowLineHeight},
    {"cTextColor", &TText::cTextColor},
    {"cTextColorFormula", &TText::cTextColorFormula},
    {"nTextOpacity", &TText::nTextOpacity},
    {"cTextAlign", &TText::cTextAlign},
    {"nTextDecimalPosition", &TText::nTextDecimalPosition},
    {"cTextVerticalAlign", &TText::cTextVerticalAlign},
    {"cQv12SourceType", &TText::cQv12SourceType},
    {"cQv12SourceJson", &TText::cQv12SourceJson},
}};

// Members read the same way when their key is present.
constexpr std::array<std::pair<std::string_view, Member>, 5> kLogicos{{
    {"lForceWrap", &TText::lForceWrap},
    {"lAllowPageBreak", &TText::lAllowPageBreak},
    {"lKeepEmptyParagraphs", &TText::lKeepEmptyParagraphs},
    {"lTextAdjusted", &TText::lTextAdjusted},
    {"lTrimSpaces", &TText::lTrimSpaces},
}};
constexpr std::array<std::pair<std::string_view, Member>, 4> kNumeros{{
    {"nLineSpacing", &TText::nLineSpacing},
    {"nParagraphSpacing", &TText::nParagraphSpacing},
    {"nTextFlowLineHeight", &TText::nTextFlowLineHeight},
    {"nTextDecimalPosition", &TText::nTextDecimalPosition},
}};
constexpr std::array<std::pair<std::string_view, Member>, 3> kTextos{{
    {"cTextFlowGroup", &TText::cTextFlowGroup},
    {"cTextColorFormula", &TText::cTextColorFormula},
    {"cTextAlign", &TText::cTextAlign},
}};
// Style flags with their formulas.
struct EstiloFuente {
    std::string_view flagKey;
    Member flag;
    std::string_view formulaKey;
    Member formula;
};
// Load walks this table so that the four styles share one rule: a missing flag key leaves the
// member as it was, while a missing formula key empties the formula.
constexpr std::array<EstiloFuente, 4> kEstilos{{
    {"lFontBold", &TText::lFontBold, "cFontBoldFormula", &TText::cFontBoldFormula},
    {"lFontItalic", &TText::lFontItalic, "cFontItalicFormula", &TText::cFontItalicFormula},
    {"lFontUnderline", &TText::lFontUnderline, "cFontUnderlineFormula",
     &TText::cFontUnderlineFormula},
    {"lFontStrikeout", &TText::lFontStrikeout, "cFontStrikeoutFormula",
     &TText::cFontStrikeoutFormula},
}};

// The keys a table writes per row into a copy of the prototype, by TText::Fila.
constexpr std::array<std::string_view, 13> kNombresFila{"id",
                                                        "x",
                                                        "y",
                                                        "ancho",
                                                        "alto",
                                                        "texto",
                                                        "formula",
                                                        "alturaSuprimidaFlujoTexto",
                                                        "ordenOriginal",
                                                        "capa",
                                                        "zIndex",
                                                        "formulaError",
                                                        "formulaErrorMessage"};

// Accepts lower-case digits only, so the caller must lower-case the text first, as
// NormalizarTextColor does.
bool EsHex(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Folds ASCII letters alone; bytes outside A-Z must match exactly, which keeps the comparison
// independent of code page and locale.
bool IgualSinMayusculas(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Calls f on every line, CR LF and lone CR counting as LF.
template <class F>
void PorLineas(std::string_view texto, F&& f) {
    // The text after the last break is also passed on, even when empty: "a\r\nb\n" yields "a", "b"
    // and "", and an empty text yields one empty line.
    std::size_t inicio = 0;
    for (std::size_t i = 0;; ++i) {
        if (i == texto.size()) {
            f(texto.substr(inicio));
            return;
        }
        const char c = texto[i];
        if (c != '\n' && c != '\r') continue;
        f(texto.substr(inicio, i - inicio));
        // Skips the LF of a CR LF pair; without this the pair would count as two breaks and
        // produce a blank line that isn't in the text.
        if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
        inicio = i + 1;
    }
}

}  // namespace

TText& TText::Init(TObject* parent) {
    // The base initialises first, so the name, type and border setting below are the values that
    // remain.
    TObjectBase::Init(parent);
    cName = "Texto";
    cType = "TText";
    EstablecerBordes(false);
    return *this;
}

void TText::End() {
    TObjectBase::End();
    LimpiarCaches();
}

// Clears each plan or prototype together with the value it was keyed on. The plan's source text
// has to go with the plan, or EvaluarContenido would see an unchanged formula and not compile it
// again. The usable answer goes too, because it depends on the parent and on formulas that Load
// may have replaced.
void TText::LimpiarCaches() {
    uTextFormulaPlan.reset();
    cTextFormulaPlanSource.clear();
    hStaticRenderPrototype.reset();
    lPrototipoUsable_.reset();
    hPrototipoFila_.reset();
    aFijosFila_ = {};
}

// ---- persistence ----

Hash TText::Save() {
    // Saving writes the normalised mode back to the object, not just to the record. An
    // unrecognised mode falls back on the wrap flag, and the flag is then derived from the mode,
    // so the pair can't be saved in disagreement.
    cTextFitMode = NormalizarTextFitMode(cTextFitMode, ValorALogico(lTextWrap));
    lTextWrap = cTextFitMode.AsStringView() == "wrap";
    Hash h = TObjectBase::Save();
    h.reserve(h.size() + kMembers.size());
    for (const auto& [key, member] : kMembers) h.Append(Str(key), this->*member);
    // These three go over the raw values appended by the loop. Unlike the fit mode, the members
    // themselves keep what they held.
    h.Set("cTextColor", NormalizarTextColor(cTextColor));
    h.Set("nTextOpacity", NormalizarOpacity(nTextOpacity));
    h.Set("cTextVerticalAlign", NormalizarTextVerticalAlign(cTextVerticalAlign));
    return h;
}

// Tries the exact key, then its upper-case form, and scans the record only when both miss. If keys
// differ only in case, the exact one wins, then the upper-case one, then the first in record
// order. The result points into the record, so it is usable only while the record lives unchanged;
// null means absent.
const Value* TText::HashGet(const Hash& record, std::string_view key) {
    if (const Value* v = record.Find(key)) return v;
    if (const Value* v = record.Find(UpperCase(key))) return v;
    for (const Hash::Entry& e : record) {
        if (IgualSinMayusculas(e.key.view(), key)) return &e.value;
    }
    return nullptr;
}

// Absent keys fall into two groups. Those read through texto and entero are reset to empty or 0,
// while the others keep the member's current value. A record that isn't a hash reaches only the
// base load and the cache reset.
TText& TText::Load(const Value& record) {
    const Hash* h = record.HashPtr();
    std::string cFormula;
    if (h) {
        if (const Value* v = HashGet(*h, "cFormula")) cFormula = ValorAString(*v);
    }
    TObjectBase::Load(record);
    if (h) {
        auto texto = [h](std::string_view key) {
            const Value* v = HashGet(*h, key);
            return Value(v ? ValorAString(*v) : std::string());
        };
        auto entero = [h](std::string_view key) {
            const Value* v = HashGet(*h, key);
            return Value::Int(v ? ValorAEntero(*v) : 0);
        };

        // A formula that isn't blank takes precedence over cText, and both end in the same member:
        // cText holds the expression that EvaluarContenido later evaluates. A blank cFormula
        // counts as absent.
        if (!IsBlankText(cFormula)) {
            cText = cFormula;
        } else if (const Value* v = HashGet(*h, "cText")) {
            cText = ValorAString(*v);
        }
        if (const Value* v = HashGet(*h, "cFontFamily")) {
            // cFontName is consulted only when cFontFamily is missing, so a record with both uses
            // the family.
            cFontFamily = ValorAString(*v);
        } else if (const Value* n = HashGet(*h, "cFontName")) {
            cFontFamily = ValorAString(*n);
        }
        // Stored without conversion, so text or an invalid size survives loading and AvisosCarga
        // can report it as it was written.
        if (const Value* v = HashGet(*h, "nFontSize")) nFontSize = *v;
        cFontSizeFormula = texto("cFontSizeFormula");
        nFontOutPrecision = entero("nFontOutPrecision");
        nFontPitchAndFamily = entero("nFontPitchAndFamily");
        for (const EstiloFuente& e : kEstilos) {
            if (const Value* v = HashGet(*h, e.flagKey)) this->*e.flag = ValorALogico(*v);
            this->*e.formula = texto(e.formulaKey);
        }

        // Only a real logical true asks for wrapping; the fit mode then decides.
        if (const Value* v = HashGet(*h, "lTextWrap")) lTextWrap = v->IsLogical() && v->AsBool();
        // A missing mode is passed as an empty value, which makes the wrap flag decide: true gives
        // "wrap", false gives "truncate".
        const Value* modo = HashGet(*h, "cTextFitMode");
        cTextFitMode = NormalizarTextFitMode(modo ? *modo : Value(), ValorALogico(lTextWrap));
        // The mode wins over the flag that was read. A record with "shrink" and a true lTextWrap
        // ends with lTextWrap false.
        lTextWrap = cTextFitMode.AsStringView() == "wrap";

        for (const auto& [key, member] : kLogicos) {
            if (const Value* v = HashGet(*h, key)) this->*member = ValorALogico(*v);
        }
        for (const auto& [key, member] : kNumeros) {
            if (const Value* v = HashGet(*h, key)) this->*member = ValorANumero(*v);
        }
        // Kept out of kNumeros because the order is converted to an integer, while the members in
        // that table keep a general number.
        if (const Value* v = HashGet(*h, "nTextFlowOrder")) nTextFlowOrder = ValorAEntero(*v);
        for (const auto& [key, member] : kTextos) {
            if (const Value* v = HashGet(*h, key)) this->*member = ValorAString(*v);
        }
        if (const Value* v = HashGet(*h, "cTextColor")) cTextColor = NormalizarTextColor(*v);
        if (const Value* v = HashGet(*h, "nTextOpacity")) nTextOpacity = NormalizarOpacity(*v);
        const Value* vertical = HashGet(*h, "cTextVerticalAlign");
        // The second key is an alternative spelling, looked up only when the first is absent; with
        // neither, the member stays as it is.
        if (!vertical) vertical = HashGet(*h, "cVerticalAlign");
        if (vertical) cTextVerticalAlign = NormalizarTextVerticalAlign(*vertical);
        cQv12SourceType = texto("cQv12SourceType");
        cQv12SourceJson = texto("cQv12SourceJson");
    }
    // Runs after all members are in place, so the next render compiles and builds from the loaded
    // values. It also runs for a record that isn't a hash.
    LimpiarCaches();
    return *this;
}

// ---- normalisation ----

std::string TText::NormalizarTextColor(const Value& value) {
    // Empty, "transparent" and fully transparent colours (#rrggbb00, rgba(..., 0)) all
    // end in black, like every other text that is not a hex colour.
    const std::string c = LowerCase(TrimView(ValorAString(value)));
    // Takes the number of digits after the "#": hex(6) needs exactly seven characters. An
    // eight-digit colour therefore fails both checks below and comes out black.
    auto hex = [&c](std::size_t n) {
        if (c.size() != n + 1 || c[0] != '#') return false;
        for (std::size_t i = 1; i < c.size(); ++i) {
            if (!EsHex(c[i])) return false;
        }
        return true;
    };
    if (hex(6)) return c;
    // Doubles each digit of the short form: "#1af" becomes "#11aaff".
    if (hex(3)) return std::string{'#', c[1], c[1], c[2], c[2], c[3], c[3]};
    return "#000000";
}

// Accepts English and Spanish words in either case and with surrounding blanks; anything else,
// empty included, means "top".
std::string TText::NormalizarTextVerticalAlign(const Value& value) {
    const std::string v = LowerCase(TrimView(ValorAString(value)));
    if (v == "bottom" || v == "inferior") return "bottom";
    if (v == "center" || v == "middle" || v == "centro") return "center";
    return "top";
}

// Returns one of four modes whatever the input. The wrap flag matters only when the text is none
// of them.
std::string TText::NormalizarTextFitMode(const Value& value, bool lWrap) {
    std::string modo = LowerCase(TrimView(ValorAString(value)));
    if (modo == "truncate" || modo == "wrap" || modo == "shrink" || modo == "condense") {
        return modo;
    }
    return lWrap ? "wrap" : "truncate";
}

Value TText::NormalizarOpacity(const Value& value) {
    Number n;
    if (value.IsNumber()) {
        n = value.AsNumber();
    } else {
        // A text reads with "," as the decimal mark.
        n = ReadLeadingNumber(ValorAString(value), value.IsString()).value;
    }
    // Clamps to the range 0 to 1, with NaN treated as 0. A value of 50 is not read as a
    // percentage: it becomes 1. The double is inspected only when the number isn't held as an
    // integer.
    if (n.IsNegative() || (!n.isInt && std::isnan(n.d))) return Value::Num(0.0, 1);
    if (CompareNumbers(n, Number::Int(1)) > 0) return Value::Num(1.0, 1);
    return n;
}

std::string TText::NormalizarParrafosVacios(std::string_view texto) {
    std::string out;
    out.reserve(texto.size());
    bool primera = true;
    // Separators go before each kept line after the first, so there is no leading or trailing
    // break: "a\n\nb\n" becomes "a\nb", and a text of blank lines becomes empty.
    PorLineas(texto, [&](std::string_view linea) {
        if (IsBlankText(linea)) return;
        if (!primera) out += '\n';
        out.append(linea);
        primera = false;
    });
    return out;
}

// Must see the text before NormalizarParrafosVacios does, since that removes the lines counted
// here. A wholly empty text counts as one blank line.
std::int64_t TText::ContarParrafosVacios(std::string_view texto) {
    std::int64_t n = 0;
    PorLineas(texto, [&n](std::string_view linea) {
        if (IsBlankText(linea)) ++n;
    });
    return n;
}

// ---- rendering ----

Value TText::GenerarRenderizable(IContextoObjeto& oContexto) {
    // An invisible object answers an empty value before its text formula is evaluated.
    if (!EsVisibleEnEjecucion(oContexto)) return Value();
    std::int64_t nVacias = 0;
    const Contenido contenido = ContenidoRenderizable(oContexto, nVacias);
    // The prototype is built on the first visible row and reused until the caches are dropped. The
    // text is evaluated beforehand on both paths, so an error in the text formula reaches the
    // record either way.
    if (CanUseStaticRenderPrototype()) {
        if (!hStaticRenderPrototype) BuildStaticRenderPrototype();
        return ApplyDynamicRenderValues(contenido, nVacias);
    }
    return ConstruirRegistro(&oContexto, contenido, nVacias);
}

TText::Contenido TText::EvaluarContenido(IContextoObjeto& oContexto) {
    std::string copia;
    const std::string_view cFormula =
        cText.IsString() ? cText.AsStringView() : std::string_view(copia = ValorAString(cText));
    // The plan is keyed on the source text, so a changed cText compiles again and an unchanged one
    // doesn't. The source is remembered even when the compile answers null, which avoids a new
    // attempt on every row. An empty formula equals the cleared source and is not compiled.
    if (cFormula != cTextFormulaPlanSource) {
        // Contexts that cannot compile answer null and evaluate plainly below.
        uTextFormulaPlan = oContexto.CompilarPlanFormula(cFormula);
        cTextFormulaPlanSource = cFormula;
    }

    Contenido c;
    // A plan that is a plain constant needs no evaluation, so its value is taken directly and the
    // error fields keep their defaults.
    if (uTextFormulaPlan && uTextFormulaPlan->tipo == PlanNode::Tipo::Value) {
        c.cTexto = ValorAString(uTextFormulaPlan->valor);
    } else {
        const IContextoObjeto::ResultadoFormula r = oContexto.EvaluarPlanFormulaResultado(uTextFormulaPlan, cFormula);
        c.cTexto = ValorAString(r.valor);
        c.lError = ValorALogico(r.lError);
        c.cError = ValorAString(r.cError);
    }
    return c;
}

TText::Contenido TText::ContenidoRenderizable(IContextoObjeto& oContexto, std::int64_t& nVacias) {
    Contenido c = EvaluarContenido(oContexto);
    // Trimming comes before counting and removal, so both work on the trimmed text.
    if (ValorALogico(lTrimSpaces)) c.cTexto = Trim(c.cTexto);
    nVacias = 0;
    if (!ValorALogico(lKeepEmptyParagraphs)) {
        // The count is wanted only for a text in a flow group; elsewhere nVacias stays 0. For
        // "a\n\nb" in a group it becomes 1 and the text becomes "a\nb".
        if (!ValorAString(cTextFlowGroup).empty()) nVacias = ContarParrafosVacios(c.cTexto);
        c.cTexto = NormalizarParrafosVacios(c.cTexto);
    }
    return c;
}

// Gives the height that the removed blank lines would have taken, capped at the box. With 3 lines
// of 12 the result is 36, but a box of 20 limits it to 20.
Value TText::AlturaSuprimida(std::int64_t nVacias) const {
    const double giro = std::fmod(ValorANumero(nRotation).AsDouble(), 360.0);
    // At a quarter turn the box's width is its vertical extent. Full turns are taken off first, so
    // 450 behaves like 90.
    const Number caja = ValorANumero(giro == 90.0 || giro == 270.0 ? nWidth : nHeight);
    Number linea = ValorANumero(nTextFlowLineHeight);
    if (linea.IsNegative()) linea = Number::Int(0);
    const Number suprimida = NumberMul(Number::Int(nVacias), linea);
    return CompareNumbers(suprimida, caja) < 0 ? suprimida : caja;
}

bool TText::CanUseStaticRenderPrototype() const {
    // Answered once per run, like the prototype it allows (both are dropped at End).
    if (!lPrototipoUsable_) lPrototipoUsable_ = PrototipoUsable();
    return *lPrototipoUsable_;
}

bool TText::PrototipoUsable() const {
    // A parent that is missing or isn't a table means the full record is built each time.
    const auto* padre = dynamic_cast<const TObjectBase*>(oParent);
    if (!padre || !padre->cType.IsString() || padre->cType.AsStringView() != "TTable") {
        return false;
    }
    // The prototype is built without a context and can't evaluate formulas, so a single one that
    // isn't blank rules it out. A new style formula used by ConstruirRegistro must be added here
    // too, or table rows would silently ignore it.
    for (const Value* f : {&cTextColorFormula, &cFontSizeFormula, &cBackgroundColorFormula,
                           &cBorderColorFormula, &cShadowColorFormula, &cFontBoldFormula,
                           &cFontItalicFormula, &cFontUnderlineFormula, &cFontStrikeoutFormula}) {
        // A text member is looked at in place.
        if (f->IsString() ? !IsBlankText(f->AsStringView()) : !IsBlankText(ValorAString(*f))) {
            return false;
        }
    }
    return true;
}

// Call only when CanUseStaticRenderPrototype holds: the null context makes the record take the
// stored styles and skip their formulas.
void TText::BuildStaticRenderPrototype() {
    // Checks only that the counts agree. The order of the names must also match the position
    // constants, because those index the array filled below.
    static_assert(kNombresFila.size() == kClavesFila);
    Hash proto = ConstruirRegistro(nullptr, Contenido{}, 0);
    // A row's formula error goes last, in room the prototype keeps for it.
    proto.Append("formulaError", false);
    proto.Append("formulaErrorMessage", "");
    // Looks the positions up once so that rows can write by index instead of by name. They stay
    // valid for the clones and derived records, which keep this key order.
    for (std::size_t i = 0; i < kClavesFila; ++i) {
        aPosicionesFila_[i] = static_cast<std::size_t>(proto.IndexOf(kNombresFila[i]));
    }
    hStaticRenderPrototype = std::move(proto);
    // The row prototype was cloned from the previous static one, so it has to be made again from
    // the new one.
    hPrototipoFila_.reset();
}

// Works in two layers: values that tend to repeat from row to row sit in a second prototype, and
// only what differs is written per row. It needs the static prototype to exist. Members outside
// the list below are fixed in that prototype, so changing one during a run has no effect until
// LimpiarCaches.
Hash TText::ApplyDynamicRenderValues(const Contenido& contenido, std::int64_t nVacias) {
    const auto& pos = aPosicionesFila_;
    // The order must stay the same between comparing and storing, as aFijosFila_ is matched by
    // index. Rotation and line height aren't written as row values themselves; they are listed
    // because AlturaSuprimida depends on them.
    const std::array<const Value*, 7> fijos{&nLeft, &nWidth, &nHeight, &cText, &nZIndex, &nRotation, &nTextFlowLineHeight};
    static_assert(fijos.size() == std::tuple_size_v<decltype(aFijosFila_)>);
    bool vigente = hPrototipoFila_.has_value();
    // Stops at the first difference; a missing row prototype skips the comparison and is built
    // below.
    for (std::size_t i = 0; vigente && i < fijos.size(); ++i) vigente = SameScalar(*fijos[i], aFijosFila_[i]);
    if (!vigente) {
        // Starts from a clone so the static prototype keeps its blank row values for later
        // rebuilds.
        Hash p = hStaticRenderPrototype->Clone();
        p.SetAt(pos[kX], nLeft);
        p.SetAt(pos[kAncho], nWidth);
        p.SetAt(pos[kAlto], nHeight);
        p.SetAt(pos[kFormula], cText);
        p.SetAt(pos[kOrden], nZIndex);
        p.SetAt(pos[kCapa], nZIndex);
        p.SetAt(pos[kZIndex], nZIndex);
        // This is the value for a row with no blank lines; rows that removed some override it
        // further down.
        p.SetAt(pos[kAltura], AlturaSuprimida(0));
        for (std::size_t i = 0; i < fijos.size(); ++i) aFijosFila_[i] = *fijos[i];
        hPrototipoFila_ = std::move(p);
    }
    // The row's record reads everything else from that prototype; room for exactly the
    // values it sets (a cell's record is made for every row).
    const bool conError = contenido.lError || !contenido.cError.empty();
    // The argument counts the writes that follow: id, y and text make 3, a suppressed height adds
    // 1 and a formula error adds 2, so a row with both needs 6. Adding another SetAt below means
    // raising this count.
    Hash r = hPrototipoFila_->Derivado(3 + (nVacias != 0 ? 1 : 0) + (conError ? 2 : 0));
    r.SetAt(pos[kId], cId);
    r.SetAt(pos[kY], nTop);
    r.SetAt(pos[kTexto], contenido.cTexto);
    if (nVacias != 0) r.SetAt(pos[kAltura], AlturaSuprimida(nVacias));
    // The prototype's false and "" stand for a row without a formula error.
    if (conError) {
        r.SetAt(pos[kError], contenido.lError);
        r.SetAt(pos[kMensajeError], contenido.cError);
    }
    return r;
}

std::string TText::Color(IContextoObjeto* oContexto, const Value& formula, const Value& fallback,
                         bool lColorTexto) {
    // With a context the formula may replace the colour; without one the stored value is used,
    // normalised only when it is a text colour.
    if (oContexto) return EvaluarColor(*oContexto, formula, fallback, lColorTexto);
    return lColorTexto ? NormalizarColorTexto(fallback) : ValorAString(fallback);
}

// A formula that isn't blank overrides the flag and yields a logical. Otherwise the flag comes
// back as stored, without conversion.
Value TText::Estilo(IContextoObjeto* oContexto, const Value& flag, const Value& formula) const {
    if (!oContexto) return flag;
    const std::string cFormula = Trim(ValorAString(formula));
    if (cFormula.empty()) return flag;
    return ValorALogico(oContexto->EvaluarFormula(cFormula));
}

// The minimum of 1 applies to a formula's result only; a stored nFontSize is passed on unchanged.
// A formula giving 0.5 prints at 1.
Value TText::Tamano(IContextoObjeto* oContexto) const {
    if (!oContexto) return nFontSize;
    const std::string cFormula = Trim(ValorAString(cFontSizeFormula));
    if (cFormula.empty()) return nFontSize;
    const Number n = ValorANumero(oContexto->EvaluarFormula(cFormula));
    // Anything below 1 (nothing usable included) prints at size 1.
    if ((!n.isInt && std::isnan(n.d)) || CompareNumbers(n, Number::Int(1)) < 0) return 1;
    return n;
}

Hash TText::ConstruirRegistro(IContextoObjeto* oContexto, const Contenido& contenido,
                              std::int64_t nVacias) {
    // Styles are resolved before the record is started, each falling back on its stored member
    // when there is no context or its formula is blank.
    const std::string cColor = Color(oContexto, cTextColorFormula, cTextColor, true);
    const std::string cFondo = Color(oContexto, cBackgroundColorFormula, cBackgroundColor, false);
    const std::string cBorde = Color(oContexto, cBorderColorFormula, cBorderColor, false);
    const std::string cSombra = Color(oContexto, cShadowColorFormula, cShadowColor, false);
    const Value negrita = Estilo(oContexto, lFontBold, cFontBoldFormula);
    const Value cursiva = Estilo(oContexto, lFontItalic, cFontItalicFormula);
    const Value subrayado = Estilo(oContexto, lFontUnderline, cFontUnderlineFormula);
    const Value tachado = Estilo(oContexto, lFontStrikeout, cFontStrikeoutFormula);
    const Value tamano = Tamano(oContexto);

    // The prototype leaves the per-row values blank; a table fills them in per row.
    const bool fila = oContexto != nullptr;
    const Value cero = 0;
    Hash r;
    r.reserve(57);
    r.Append("id", fila ? cId : Value(""));
    r.Append("tipo", "texto");
    r.Append("x", fila ? nLeft : cero);
    r.Append("y", fila ? nTop : cero);
    r.Append("ancho", fila ? nWidth : cero);
    r.Append("alto", fila ? nHeight : cero);
    r.Append("texto", contenido.cTexto);
    r.Append("formula", fila ? cText : Value(""));
    // The prototype omits these two at this point because BuildStaticRenderPrototype appends them
    // at the end; adding them here as well would duplicate the keys.
    if (fila) {
        r.Append("formulaError", contenido.lError);
        r.Append("formulaErrorMessage", contenido.cError);
    }
    r.Append("fuente", cFontFamily);
    r.Append("tamano", tamano);
    r.Append("precisionFuente", nFontOutPrecision);
    r.Append("familiaPitchFuente", nFontPitchAndFamily);
    // Normalised once more after the formula, so the record holds "#rrggbb" even when a formula
    // yields some other text.
    r.Append("color", NormalizarTextColor(cColor));
    r.Append("opacidadTexto", NormalizarOpacity(nTextOpacity));
    r.Append("alineacion", cTextAlign);
    r.Append("posicionDecimal", nTextDecimalPosition);
    r.Append("alineacionVertical", NormalizarTextVerticalAlign(cTextVerticalAlign));
    r.Append("negrita", negrita);
    r.Append("cursiva", cursiva);
    r.Append("subrayado", subrayado);
    r.Append("tachado", tachado);
    r.Append("modoAjusteTexto", cTextFitMode);
    r.Append("ajusteLinea", lTextWrap);
    r.Append("forzarParticionPalabra", lForceWrap);
    r.Append("permiteSaltoPagina", lAllowPageBreak);
    r.Append("interlineado", nLineSpacing);
    r.Append("espaciadoParrafo", nParagraphSpacing);
    r.Append("conservarParrafosVacios", lKeepEmptyParagraphs);
    r.Append("ajustado", lTextAdjusted);
    r.Append("optimizarEspacios", lTrimSpaces);
    r.Append("grupoFlujoTexto", cTextFlowGroup);
    r.Append("ordenFlujoTexto", nTextFlowOrder);
    r.Append("alturaLineaFlujoTexto", nTextFlowLineHeight);
    r.Append("alturaSuprimidaFlujoTexto", fila ? AlturaSuprimida(nVacias) : cero);
    AppendDecoracion(r, cFondo, cBorde, cSombra);
    // The three ordering keys start from the same nZIndex, and the table path writes the same
    // three.
    r.Append("ordenOriginal", fila ? nZIndex : cero);
    r.Append("capa", fila ? nZIndex : cero);
    r.Append("zIndex", fila ? nZIndex : cero);
    for (const Hash::Entry& e : PaddingRenderizable()) r.Append(e);
    return r;
}

void TText::AvisosCarga(std::vector<std::string>& avisos) const {
    TObjectBase::AvisosCarga(avisos);
    // Accepts a number or a text that reads as one, so "12" passes, while "abc", an empty value, 0
    // or a negative size gives a warning. The size itself is not corrected here.
    const bool numero = nFontSize.IsNumber() || (nFontSize.IsString() && IsNumericText(nFontSize.AsStringView()));
    if (!numero || NumericValue(nFontSize).AsDouble() <= 0.0) {
        // The offending value is quoted as JSON, which shows text and numbers differently, and is
        // shortened so that a long value can't swamp the message.
        avisos.push_back(NombreEnAviso() + ": tamano de letra no valido (" + AbreviarUtf8(JsonWrite(nFontSize), 40) + ")");
    }
}

}  // namespace qv
