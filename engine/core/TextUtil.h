#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv {

// Hash of texts for maps keyed by std::string that are looked up by string_view, so that
// a hit allocates nothing.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

// Blanks are the ASCII white-space characters: space, tab, line feed, carriage
// return, form feed and vertical tab.
constexpr bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

inline std::string_view TrimLeftView(std::string_view s) noexcept {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

inline std::string_view TrimRightView(std::string_view s) noexcept {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

inline std::string_view TrimView(std::string_view s) noexcept { return TrimRightView(TrimLeftView(s)); }

inline std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

inline bool IsBlankText(std::string_view s) noexcept { return TrimLeftView(s).empty(); }

inline bool StartsWith(std::string_view s, std::string_view prefix) noexcept {
    return s.substr(0, prefix.size()) == prefix;
}

inline bool EndsWith(std::string_view s, std::string_view suffix) noexcept {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// ASCII-only case folding, for markup, MIME types and keywords, which are ASCII: the
// bytes of other characters stay as they are.
constexpr char MinusculaAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string MinusculasAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = MinusculaAscii(c);
    return out;
}

// Whether s begins with `prefijo` (given in lower case), ignoring ASCII case.
inline bool EmpiezaSinCaso(std::string_view s, std::string_view prefijo) noexcept {
    if (s.size() < prefijo.size()) return false;
    for (std::size_t i = 0; i < prefijo.size(); ++i) {
        if (MinusculaAscii(s[i]) != prefijo[i]) return false;
    }
    return true;
}

}  // namespace qv
