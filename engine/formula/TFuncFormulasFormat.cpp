// Number and mask formatting: NumeroATexto, Str and Transform with its plan cache.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/core/ValueConvert.h"
#include "engine/formula/TFuncFormulas.h"
#include "engine/formula/TFuncFormulasInternal.h"

namespace qv {

using namespace funcformulas;

namespace {

// Str pads to the width it is asked for; a width past this is a runaway formula.
constexpr std::int64_t kMaxAnchoStr = 1 << 20;

// The rounded integer of a mask without decimals fits in this many characters.
constexpr std::size_t kMaxAnchoEntero = 12;

// Stack buffer for Transform's fast path. A number there takes at most 19 integer digits, 20
// decimals, six separators, a sign and a decimal mark, 47 bytes, and padding stops at half the
// buffer.
constexpr std::size_t kBufTransform = 128;

bool EmpiezaConArrobaE(std::string_view mask) noexcept {
    return mask.size() >= 2 && mask[0] == '@' && (mask[1] == 'E' || mask[1] == 'e');
}

// Pads on the left, counting characters rather than bytes. Text already as wide as asked comes
// back whole, never cut.
std::string Relleno(std::string_view text, std::size_t width) {
    const std::size_t len = TFuncFormulas::LongitudTexto(text);
    if (len >= width) return std::string(text);
    std::string out(width - len, ' ');
    out += text;
    return out;
}

// Fixed-decimal digits of n, rounded half away from zero from its shortest decimal form
// as NumeroATexto rounds: the `len` digits without sign or point start at dig[first],
// `intLen` of them before the point. False outside the range this fast path covers.
bool DigitosFijos(const Number& n, int decimals, char (&dig)[64], std::size_t& first,
                  std::size_t& len, std::size_t& intLen, bool& negative) {
    if (decimals > 20) return false;
    char tmp[64];
    std::to_chars_result r;
    if (n.isInt) {
        r = std::to_chars(tmp, tmp + sizeof tmp, n.i);
    } else {
        const double a = std::fabs(n.d);
        // NaN passes both comparisons, so isfinite has to be tested as well. Zero is let through
        // although it lies below the lower bound.
        if (!std::isfinite(n.d) || a >= 1e15 || (a != 0.0 && a < 1e-6)) return false;
        // Without a precision, to_chars gives the shortest text that reads back as the same
        // double. 2.675 is therefore rounded from "2.675" and gives 2.68, although the stored
        // binary value lies slightly below it.
        r = std::to_chars(tmp, tmp + sizeof tmp, n.d, std::chars_format::fixed);
    }
    if (r.ec != std::errc()) return false;
    const std::string_view text(tmp, static_cast<std::size_t>(r.ptr - tmp));
    negative = text[0] == '-';
    const std::string_view body = text.substr(negative ? 1 : 0);
    const std::size_t point = body.find('.');
    const std::string_view entera = body.substr(0, point);
    const std::string_view fraccion =
        point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
    const std::size_t dec = static_cast<std::size_t>(decimals);
    // Room for the integer digits, the decimals and the spare carry digit, checked before anything
    // is written to dig.
    if (entera.size() + dec + 1 > sizeof dig) return false;
    // One spare digit in front for a carry that adds a digit.
    std::size_t k = 1;
    dig[0] = '0';
    for (char c : entera) dig[k++] = c;
    for (std::size_t i = 0; i < dec; ++i) dig[k++] = i < fraccion.size() ? fraccion[i] : '0';
    // Only the first dropped digit decides. For 9.99 with one decimal, dig holds "099"; the carry
    // turns it into "100", first becomes 0 and intLen 2, which reads as 10.0. The carry always
    // stops at the spare '0' in front, if not sooner.
    if (fraccion.size() > dec && fraccion[dec] >= '5') {
        std::size_t i = k;
        while (i-- > 0) {
            if (dig[i] == '9') {
                dig[i] = '0';
            } else {
                ++dig[i];
                break;
            }
        }
    }
    first = dig[0] == '0' ? 1 : 0;
    intLen = entera.size() + 1 - first;
    len = k - first;
    bool zero = true;
    for (std::size_t i = first; i < k; ++i) zero = zero && dig[i] == '0';
    // A negative number that rounds to zero loses its sign: -0.004 with two decimals is 0.00.
    if (zero) negative = false;
    return true;
}

// Transform's numeric text written right-aligned at the end of `out` (kBufTransform
// bytes): sign, grouped integer part, decimal part, padding. Answers its length, or 0
// when the general path has to do it (overflow stars, huge numbers, wide pictures).
std::size_t EscribirNumeroMascara(const Number& n, int decimals, char cDecimal, char cThousands,
                                  std::size_t width, char* out) {
    char dig[64];
    std::size_t first = 0, len = 0, intLen = 0;
    bool negative = false;
    if (!DigitosFijos(n, decimals, dig, first, len, intLen, negative)) return 0;
    // The sign counts towards the limit, as it does in Transform's general path, which turns
    // longer integers into stars.
    if (decimals == 0 && intLen + (negative ? 1 : 0) > kMaxAnchoEntero) return 0;
    if (width > kBufTransform / 2) return 0;
    char* end = out + kBufTransform;
    char* p = end;
    const char* d = dig + first;
    // Everything is written backwards from the end of the buffer, so the length need not be known
    // beforehand. Decimals go first, then the mark, integer digits, sign and padding.
    for (std::size_t i = len; i > intLen;) *--p = d[--i];
    if (decimals > 0) *--p = cDecimal;
    // A separator is placed only when another digit still follows to its left, so 123456 becomes
    // 123,456 with no leading comma.
    for (std::size_t i = intLen, done = 0; i > 0; ++done) {
        if (cThousands && done > 0 && done % 3 == 0) *--p = cThousands;
        *--p = d[--i];
    }
    if (negative) *--p = '-';
    while (static_cast<std::size_t>(end - p) < width) *--p = ' ';
    // At least one integer digit has been written by now, so a length of 0 can only mean a
    // refusal.
    return static_cast<std::size_t>(end - p);
}

}  // namespace

std::string TFuncFormulas::NumeroATexto(const Number& n, int decimals) {
    return NumberTextFixed(n, decimals);
}

// Whichever of '.' and ',' comes last is the decimal mark: "9,999.99" and "9.999,99" both give 2.
// Without a mark there are no decimals.
int TFuncFormulas::ContarDecimalesMascara(std::string_view picture) noexcept {
    const std::size_t mark = picture.find_last_of(".,");
    if (mark == std::string_view::npos) return 0;
    int count = 0;
    for (char c : picture.substr(mark + 1)) {
        if (c == '0' || c == '#' || c == '9') ++count;
    }
    return count;
}

// Grouping needs both marks in the picture, since a single one is read as the decimal mark.
bool TFuncFormulas::MascaraUsaMiles(std::string_view picture) noexcept {
    return picture.find('.') != std::string_view::npos &&
           picture.find(',') != std::string_view::npos;
}

std::string TFuncFormulas::ExtraerPlantillaNumericaTransform(std::string_view mask) {
    mask = TrimView(mask);
    if (EmpiezaConArrobaE(mask)) mask = TrimView(mask.substr(2));
    return std::string(mask);
}

std::string TFuncFormulas::AplicarSeparadorMiles(std::string_view text, std::string_view decimal,
                                                 std::string_view thousands) {
    std::string out;
    // The sign is set aside before counting digits; otherwise "-123456" would come out as
    // "-,123,456".
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        out.push_back(text[0]);
        text.remove_prefix(1);
    }
    // Searching for an empty mark would match at 0 and leave no integer part, so that case takes
    // the whole text as integer.
    const std::size_t cut = decimal.empty() ? std::string_view::npos : text.find(decimal);
    const std::string_view entera = text.substr(0, cut);
    const std::string_view fraccion = cut == std::string_view::npos ? "" : text.substr(cut);
    out.reserve(out.size() + text.size() + entera.size() / 3 * thousands.size());
    for (std::size_t i = 0; i < entera.size(); ++i) {
        // Groups are counted from the right by the digits still to come: in "1234567" a separator
        // falls before the '2' (six left) and the '5' (three left).
        if (i > 0 && (entera.size() - i) % 3 == 0) out += thousands;
        out.push_back(entera[i]);
    }
    out += fraccion;
    return out;
}

std::string TFuncFormulas::AjustarAnchoMascaraNumerica(std::string_view text,
                                                       std::string_view picture) {
    return Relleno(text, LongitudTexto(picture));
}

bool TFuncFormulas::EsMascaraFecha(std::string_view mask) noexcept {
    return mask == "99/99/99" || mask == "99/99/9999";
}

std::string TFuncFormulas::FormatearFechaConMascara(qv::Date d, std::string_view mask) {
    return mask == "99/99/9999" ? FormatearFechaVisibleLarga(d) : FormatearFechaVisible(d);
}

// Builds a mask's plan once and keeps it in plans_. lastMask_ and lastPlan_ point into the latest
// entry used, to skip the lookup when a mask repeats, so code that removes entries from plans_
// must reset both.
const TFuncFormulas::TransformPlan& TFuncFormulas::PlanTransform(std::string_view mask) {
    if (lastMask_ && *lastMask_ == mask) return *lastPlan_;
    auto it = plans_.find(mask);
    if (it == plans_.end()) {
        TransformPlan plan;
        const bool arrobaE = UpperCase(mask).find("@E") != std::string::npos;
        plan.cMask = ExtraerPlantillaNumericaTransform(mask);
        plan.nDecimals = ContarDecimalesMascara(plan.cMask);
        // With @E the grouping dot is used even if the picture has none: 1234.5 under "@E 9999,99"
        // gives "1.234,50".
        if (arrobaE) {
            plan.cDecimal = ',';
            plan.cThousands = '.';
        } else {
            plan.cThousands = MascaraUsaMiles(plan.cMask) ? ',' : '\0';
        }
        plan.lDateMask = EsMascaraFecha(mask);
        plan.nWidth = LongitudTexto(plan.cMask);
        // The hash copy must be filled before the emplace below, which moves the plan's contents
        // away.
        hTransformPlanCache.Set(
            qv::Str(mask),
            Hash{{"cMask", plan.cMask},
                 {"nDecimals", plan.nDecimals},
                 {"cDecimal", std::string(1, plan.cDecimal)},
                 {"cThousands", plan.cThousands ? std::string(1, plan.cThousands) : std::string()},
                 {"lDateMask", plan.lDateMask}});
        it = plans_.emplace(std::string(mask), std::move(plan)).first;
    }
    lastMask_ = &it->first;
    lastPlan_ = &it->second;
    return it->second;
}

Value TFuncFormulas::Transform(const Value& value, const Value& mask) {
    if (value.IsNil() || mask.IsNil()) return Rechazo("Transform");
    // Declared outside the branch because trimmed may point into it for the rest of the call.
    std::string maskText;
    std::string_view trimmed;
    if (mask.IsString()) {
        trimmed = TrimView(mask.AsStringView());
    } else {
        maskText = ValorAString(mask);
        trimmed = TrimView(maskText);
    }
    if (trimmed.empty()) return Value(ValorAString(value));
    const TransformPlan& plan = PlanTransform(trimmed);
    // A value that yields no date falls through, to be formatted as a number or returned as plain
    // text.
    if (plan.lDateMask) {
        const qv::Date d = FechaDesdeValor(value);
        if (!d.IsEmpty()) return Value(FormatearFechaConMascara(d, trimmed));
    }
    if (!EsNumerico(value)) return Value(ValorAString(value));
    const Number n = value.IsNumber() ? value.AsNumber() : NumericValue(value);
    char buf[kBufTransform];
    const std::size_t len =
        EscribirNumeroMascara(n, plan.nDecimals, plan.cDecimal, plan.cThousands, plan.nWidth, buf);
    if (len > 0) return Value(std::string_view(buf + kBufTransform - len, len));

    std::string text;
    if (plan.nDecimals > 0) {
        text = NumeroATexto(n, plan.nDecimals);
    } else {
        text = NumeroATexto(n, 0);
        // Only pictures without decimals overflow into stars.
        if (text.size() > kMaxAnchoEntero) text.assign(kMaxAnchoEntero, '*');
    }
    // The decimal mark is swapped before grouping. Under @E the separators are dots, and a later
    // replace would turn them into commas too.
    if (plan.cDecimal != '.') std::replace(text.begin(), text.end(), '.', plan.cDecimal);
    if (plan.cThousands) {
        text = AplicarSeparadorMiles(text, std::string_view(&plan.cDecimal, 1),
                                     std::string_view(&plan.cThousands, 1));
    }
    // Padding comes last so that the separators count towards the width.
    return Value(Relleno(text, plan.nWidth));
}

// Right-aligns a number in exactly the given width: 123.456 with width 6 and one decimal gives "
// 123.5", and with width 4 gives "****". A width of zero or less gives "" before x is looked at.
Value TFuncFormulas::Str(const Value& x, const Value& width, const Value& dec) const {
    const std::int64_t ancho = std::min(EnteroDe(width), kMaxAnchoStr);
    const int decimales =
        static_cast<int>(std::clamp<std::int64_t>(EnteroDe(dec), 0, Number::kMaxDecimals));
    if (ancho <= 0) return Value("");
    const std::size_t w = static_cast<std::size_t>(ancho);
    // Nil and blank text become a blank column; other non-numeric values are rejected.
    if (x.IsNil() || (x.IsString() && IsBlankText(x.AsStringView()))) {
        return Value(std::string(w, ' '));
    }
    if (!EsNumerico(x)) return Rechazo("Str");
    const std::string text = NumeroATexto(NumeroDe(x), decimales);
    if (text.size() > w) return Value(std::string(w, '*'));
    return Value(Relleno(text, w));
}

}  // namespace qv
