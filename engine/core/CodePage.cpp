/*
 * Converts text between Windows-1252 and UTF-8, checks, repairs and shortens UTF-8, changes letter
 * case and orders texts the Spanish way. Validation, repair, conversion to Windows-1252 and
 * comparison walk their input through DecodeUtf8, which moves the caller's position by at least
 * one byte per call, so their loops end even on broken input. It reports a bad byte in its return
 * value, at or above kInvalid, and each caller decides what that means. The functions share only
 * constant tables and keep no state between calls.
 */
#include "engine/core/CodePage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qv {
namespace {

// Windows-1252 bytes 0x80-0x9F; the unassigned ones keep their C1 code point.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One past U+10FFFF, the last code point, so a single >= test tells a bad byte from a character.
constexpr char32_t kInvalid = 0x110000;

// Lower-case Latin-1 letters of the Spanish table, all of them U+00E0-U+00FC.
constexpr bool InSpanishTable(char32_t lower) noexcept {
    // Letters left out, such as ã (U+00E3), keep their case in both directions.
    switch (lower) {
        case 0xE1: case 0xE0: case 0xE4: case 0xE7: case 0xE9: case 0xE8: case 0xEB: case 0xED:
        case 0xEC: case 0xEF: case 0xF1: case 0xF3: case 0xF2: case 0xF6: case 0xFA: case 0xF9:
        case 0xFC:
            return true;
        default:
            return false;
    }
}

// Maps one character; the table letters are all C3-prefixed two-byte sequences whose
// capital differs by 0x20 in the second byte.
template <bool kUpper>
std::string MapCase(std::string_view s) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            if (kUpper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) out[i] = static_cast<char>(c ^ 0x20);
            continue;
        }
        if (c == 0xC3 && i + 1 < out.size()) {
            const unsigned char c2 = static_cast<unsigned char>(out[i + 1]);
            if (c2 >= 0x80 && c2 <= 0xBF) {
                // The second byte's low six bits count from U+00C0: é is C3 A9, giving 0xC0 + 0x29
                // = 0xE9, and its capital É is C3 89. The length never changes, so the text is
                // edited in place.
                const char32_t cp = 0xC0 + (c2 & 0x3F);
                const char32_t lower = kUpper ? cp : cp + 0x20;
                if ((kUpper ? cp >= 0xE0 : cp < 0xE0) && InSpanishTable(lower)) {
                    out[i + 1] = static_cast<char>(kUpper ? c2 - 0x20 : c2 + 0x20);
                }
                ++i;
            }
        }
    }
    return out;
}

// Primary weight of a code point for the Spanish order.
std::uint32_t PrimaryWeight(char32_t cp) noexcept {
    // Doubling leaves an odd weight free after each ASCII character: n is 220, ñ takes 221 and o
    // is 222.
    if (cp < 0x80) return cp * 2;
    switch (cp) {
        case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: return 'a' * 2;
        case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC5: return 'A' * 2;
        case 0xE8: case 0xE9: case 0xEA: case 0xEB: return 'e' * 2;
        case 0xC8: case 0xC9: case 0xCA: case 0xCB: return 'E' * 2;
        case 0xEC: case 0xED: case 0xEE: case 0xEF: return 'i' * 2;
        case 0xCC: case 0xCD: case 0xCE: case 0xCF: return 'I' * 2;
        case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF6: return 'o' * 2;
        case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: return 'O' * 2;
        case 0xF9: case 0xFA: case 0xFB: case 0xFC: return 'u' * 2;
        case 0xD9: case 0xDA: case 0xDB: case 0xDC: return 'U' * 2;
        case 0xF1: return 'n' * 2 + 1;
        case 0xD1: return 'N' * 2 + 1;
        // ASCII weights end at 254 and these start at 0x180, so the two ranges cannot collide. Bad
        // bytes also land here and sort after real characters.
        default: return 0x100 + static_cast<std::uint32_t>(cp);
    }
}

}  // namespace

char32_t Win1252ToCodePoint(unsigned char byte) noexcept {
    return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : static_cast<char32_t>(byte);
}

// The value is not checked, so the caller must pass a real code point. U+20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Win1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            AppendUtf8(out, Win1252ToCodePoint(c));
        }
    }
    return out;
}

// pos must be below s.size(), as the first byte is read without a check.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos) noexcept {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    int len;
    char32_t cp;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        // Reached by stray continuation bytes, by C0 and C1, which could only begin overlong
        // forms, and by F5 and up, which would pass U+10FFFF.
        ++pos;
        return kInvalid + c;
    }
    // A sequence cut off by the end of the text gives up only its first byte; the bytes after it
    // are decoded again on their own.
    if (pos + static_cast<std::size_t>(len) > s.size()) {
        ++pos;
        return kInvalid + c;
    }
    for (int k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(k)]);
        if ((cc & 0xC0) != 0x80) {
            ++pos;
            return kInvalid + c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, values past Unicode and surrogates. E0 80 80 decodes to 0, below the
    // 0x800 minimum for three bytes, so it counts as three bad bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalid + c;
    }
    pos += static_cast<std::size_t>(len);
    return cp;
}

bool IsValidUtf8(std::string_view s) noexcept {
    std::size_t pos = 0;
    // ASCII runs eight bytes at a time: most texts, and every Base64 picture, are ASCII.
    while (pos < s.size()) {
        while (pos + 8 <= s.size()) {
            std::uint64_t ocho;
            std::memcpy(&ocho, s.data() + pos, 8);
            // A set top bit in one of the eight bytes means non-ASCII; the decoder then takes one
            // character and the fast loop resumes.
            if (ocho & 0x8080808080808080ull) break;
            pos += 8;
        }
        // The fast loop may have consumed the whole text, and DecodeUtf8 must not be called at its
        // end.
        if (pos >= s.size()) break;
        if (DecodeUtf8(s, pos) >= kInvalid) return false;
    }
    return true;
}

std::string AbreviarUtf8(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return std::string(s);
    // s[fin] is the first byte dropped, in range because the text is longer than maxBytes. With
    // "añb" and a limit of 2 it is the second byte of ñ, so the cut moves back to 1 and gives
    // "a...". The dots come on top of maxBytes.
    std::size_t fin = maxBytes;
    // Back over continuation bytes so no character is split.
    while (fin > 0 && (static_cast<unsigned char>(s[fin]) & 0xC0) == 0x80) --fin;
    return std::string(s.substr(0, fin)) + "...";
}

std::string RepararUtf8(std::string_view s, std::int64_t* reemplazos) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t inicio = pos;
        if (DecodeUtf8(s, pos) < kInvalid) {
            out.append(s, inicio, pos - inicio);
            continue;
        }
        // U+FFFD takes three bytes, so the result can outgrow the reserved size.
        out += "\xEF\xBF\xBD";
        if (reemplazos) ++*reemplazos;
    }
    return out;
}

std::string Utf8ToWin1252(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = DecodeUtf8(utf8, pos);
        // U+0080 to U+009F must go through the table: U+0081 is found there and returns to byte
        // 0x81, while U+0080 has no entry and becomes the replacement. Bad bytes match nothing
        // either.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        char mapped = replacement;
        for (int k = 0; k < 32; ++k) {
            if (kHigh[k] == cp) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        out.push_back(mapped);
    }
    return out;
}

std::string UpperCase(std::string_view s) { return MapCase<true>(s); }

std::string LowerCase(std::string_view s) { return MapCase<false>(s); }

int CollateCompare(std::string_view a, std::string_view b) noexcept {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::uint32_t wa = PrimaryWeight(DecodeUtf8(a, i));
        const std::uint32_t wb = PrimaryWeight(DecodeUtf8(b, j));
        // The first differing weight decides: "árbol" comes before "arco" because á weighs the
        // same as a, r equals r, and b is below c.
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    // All weights matched so far, so the text with characters left over is the greater.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // Same weights throughout, as with "a" and "á": the bytes decide, and 61 sorts before C3.
    const int c = a.compare(b);
    return (c > 0) - (c < 0);
}

}  // namespace qv
