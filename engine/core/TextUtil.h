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

}  // namespace qv
