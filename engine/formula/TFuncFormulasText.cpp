// Text functions: trimming, case, searching, cutting and replacing.

#include <algorithm>

#include "engine/core/CodePage.h"
#include "engine/core/TextUtil.h"
#include "engine/formula/TFuncFormulas.h"
#include "engine/formula/TFuncFormulasInternal.h"

namespace qv {

using namespace funcformulas;

namespace {

// Byte offset of the 0-based character `chars` (the text's size when it has fewer).
std::size_t OffsetDeCaracter(std::string_view s, std::size_t chars) noexcept {
    // Walks whole characters so that a cut never falls inside a UTF-8 sequence. ASCII bytes are
    // stepped over directly; DecodeUtf8 moves pos past the others.
    std::size_t pos = 0;
    for (std::size_t k = 0; k < chars && pos < s.size(); ++k) {
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
        } else {
            DecodeUtf8(s, pos);
        }
    }
    return pos;
}

}  // namespace

// Counts characters, not bytes, so "ñu" has length 2 although it takes three bytes. The positions
// and widths used by Left, Right, SubStr and Relleno rest on this count.
std::size_t TFuncFormulas::LongitudTexto(std::string_view s) noexcept {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n) {
        if (static_cast<unsigned char>(s[pos]) < 0x80) {
            ++pos;
        } else {
            DecodeUtf8(s, pos);
        }
    }
    return n;
}

// The result is a view into s and lives only as long as that text. An offset past the end gives an
// empty view, and a count that is too large stops at the end.
std::string_view TFuncFormulas::SubTexto(std::string_view s, std::size_t offset,
                                         std::size_t count) noexcept {
    s.remove_prefix(OffsetDeCaracter(s, offset));
    return s.substr(0, OffsetDeCaracter(s, count));
}

Value TFuncFormulas::AllTrim(const Value& s) const {
    // The trimmed view points into a temporary string, which stays alive until the Value has been
    // built.
    return Value(TrimView(ValorAString(s)));
}

Value TFuncFormulas::LTrim(const Value& s) const {
    return Value(TrimLeftView(ValorAString(s)));
}

Value TFuncFormulas::RTrim(const Value& s) const {
    return Value(TrimRightView(ValorAString(s)));
}

Value TFuncFormulas::Lower(const Value& s) const {
    return Value(LowerCase(ValorAString(s)));
}

Value TFuncFormulas::Upper(const Value& s) const {
    return Value(UpperCase(ValorAString(s)));
}

Value TFuncFormulas::Len(const Value& s) const {
    if (s.IsString()) return Value::Int(static_cast<std::int64_t>(LongitudTexto(s.AsStringView())));
    return Value::Int(static_cast<std::int64_t>(LongitudTexto(ValorAString(s))));
}

Value TFuncFormulas::Left(const Value& s, const Value& n) const {
    if (!EsNumerico(n)) return Rechazo("Left");
    const std::int64_t count = EnteroDe(n);
    if (count <= 0) return Value("");
    const std::string text = ValorAString(s);
    return Value(SubTexto(text, 0, static_cast<std::size_t>(count)));
}

Value TFuncFormulas::Right(const Value& s, const Value& n) const {
    if (!EsNumerico(n)) return Rechazo("Right");
    const std::int64_t count = EnteroDe(n);
    if (count <= 0) return Value("");
    const std::string text = ValorAString(s);
    const std::size_t len = LongitudTexto(text);
    // This test must come before the subtraction below, which would wrap around for a count
    // greater than len.
    if (static_cast<std::uint64_t>(count) >= len) return Value(text);
    return Value(SubTexto(text, len - static_cast<std::size_t>(count), len));
}

Value TFuncFormulas::SubStr(const Value& s, const Value& start, const Value& length) const {
    if (!EsNumerico(start) || (!length.IsNil() && !EsNumerico(length))) return Rechazo("SubStr");
    const std::string text = ValorAString(s);
    const std::int64_t len = static_cast<std::int64_t>(LongitudTexto(text));
    const std::int64_t n = EnteroDe(start);
    // Positions start at 1, and negative ones count from the end: in "abcdef", 2 gives offset 1
    // and -2 gives offset 4, hence "ef". Zero, or a negative position beyond the start, is moved
    // to the first character.
    std::int64_t offset = n >= 0 ? n - 1 : len + n;
    if (offset < 0) offset = 0;
    if (offset >= len) return Value("");
    // A nil length takes everything up to the end; a given one can only shorten that.
    std::size_t count = static_cast<std::size_t>(len - offset);
    if (!length.IsNil()) {
        const std::int64_t want = EnteroDe(length);
        if (want <= 0) return Value("");
        count = std::min(count, static_cast<std::size_t>(want));
    }
    return Value(SubTexto(text, static_cast<std::size_t>(offset), count));
}

// Answers the 1-based byte position of the first match, or 0 when there is none or the needle is
// empty. RAt does the same for the last match.
Value TFuncFormulas::At(const Value& needle, const Value& haystack) const {
    const std::string what = ValorAString(needle);
    if (what.empty()) return Value::Int(0);
    const std::size_t pos = ValorAString(haystack).find(what);
    return Value::Int(pos == std::string::npos ? 0 : static_cast<std::int64_t>(pos) + 1);
}

Value TFuncFormulas::RAt(const Value& needle, const Value& haystack) const {
    const std::string what = ValorAString(needle);
    if (what.empty()) return Value::Int(0);
    const std::size_t pos = ValorAString(haystack).rfind(what);
    return Value::Int(pos == std::string::npos ? 0 : static_cast<std::int64_t>(pos) + 1);
}

// Unlike At, it takes the haystack first, counts from 0 and answers -1 on failure. The second "ab"
// in "abab" is at 2, while "aaa" has no second "aa".
Value TFuncFormulas::StrPos(const Value& haystack, const Value& needle, const Value& n) const {
    const std::string what = ValorAString(needle);
    if (what.empty() || !EsNumerico(n)) return Value::Int(-1);
    const std::int64_t wanted = EnteroDe(n);
    if (wanted < 1) return Value::Int(-1);
    const std::string text = ValorAString(haystack);
    std::size_t from = 0;
    std::size_t found = 0;
    for (std::int64_t k = 0; k < wanted; ++k) {
        found = text.find(what, from);
        if (found == std::string::npos) return Value::Int(-1);
        from = found + what.size();  // occurrences never overlap
    }
    return Value::Int(static_cast<std::int64_t>(found));
}

Value TFuncFormulas::Contains(const Value& s, const Value& part) const {
    if (s.IsNil() || part.IsNil()) return false;
    const std::string what = ValorAString(part);
    // Empty text is contained in everything except nil, which has already been answered with
    // false.
    if (what.empty()) return true;
    return ValorAString(s).find(what) != std::string::npos;
}

Value TFuncFormulas::StrTran(const Value& s, const Value& search, const Value& replace,
                             const Value& start, const Value& count) const {
    std::string text = ValorAString(s);
    const std::string what = ValorAString(search);
    // An empty search would match without moving pos forward, so the text is returned unchanged.
    if (what.empty()) return Value(std::move(text));
    std::int64_t limit = -1;  // every occurrence
    if (!count.IsNil()) {
        // Nil means no limit, whereas an explicit count of zero or less replaces nothing.
        limit = std::max<std::int64_t>(0, EnteroDe(count));
        if (limit == 0) return Value(std::move(text));
    }
    const std::string with = ValorAString(replace);
    const std::int64_t first = std::max<std::int64_t>(1, EnteroDe(start));
    // The start is a character position; what lies before it is kept as it is.
    std::size_t pos = OffsetDeCaracter(text, static_cast<std::size_t>(first - 1));
    std::string out(text, 0, pos);
    // Each pass copies the text up to the hit and then the replacement, and resumes after the hit,
    // so replacements are not searched again. Replacing "a" by "b" in "aaa" from position 2, once,
    // gives "aba".
    for (std::int64_t done = 0; limit < 0 || done < limit; ++done) {
        const std::size_t hit = text.find(what, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += with;
        pos = hit + what.size();
        // Tested inside the loop so that a growing result stops early; the test after the loop
        // adds the remaining tail before copying it.
        if (out.size() > kMaxTexto) return Value(TextoDemasiadoLargo("StrTran"));
    }
    if (out.size() + (text.size() - pos) > kMaxTexto) return Value(TextoDemasiadoLargo("StrTran"));
    out.append(text, pos, std::string::npos);
    return Value(std::move(out));
}

Value TFuncFormulas::Chr(const Value& n) const {
    if (!EsNumerico(n)) return Rechazo("Chr");
    const Number num = NumeroDe(n);
    // Negatives are refused first because their remainder could be negative. Other numbers wrap at
    // 256, so 321 gives byte 65, "A". The result is a single raw byte, even from 128 up.
    if (num.IsNegative()) return Rechazo("Chr");
    return Value(std::string(1, static_cast<char>(static_cast<unsigned char>(num.Trunc() % 256))));
}

Value TFuncFormulas::Val(const Value& s) const {
    if (s.IsString()) return Value(ExtraerNumeroInicial(s.AsStringView()));
    return Value(ExtraerNumeroInicial(ValorAString(s)));
}

Number TFuncFormulas::ExtraerNumeroInicial(std::string_view s) {
    return ReadLeadingNumber(s).value;
}

}  // namespace qv
