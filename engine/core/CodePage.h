#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Windows-1252 and the Spanish letter table. The engine's strings are UTF-8; the
// case mappings work on whole UTF-8 sequences, so multi-byte characters such as
// the euro sign are never broken.
//
// The five bytes that Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// map to the C1 control characters with the same number (U+0081 ...), as Windows
// itself does; they convert back to the same bytes.

// Unicode code point of a Windows-1252 byte.
char32_t Win1252ToCodePoint(unsigned char byte) noexcept;
std::string Win1252ToUtf8(std::string_view bytes);
// Characters without a Windows-1252 byte, and invalid UTF-8 bytes, become `replacement`.
std::string Utf8ToWin1252(std::string_view utf8, char replacement = '?');
bool IsValidUtf8(std::string_view s) noexcept;
// The text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD;
// adds the number of replacements to *reemplazos when given.
std::string RepararUtf8(std::string_view s, std::int64_t* reemplazos = nullptr);
// At most maxBytes of the text, cut before a character and followed by "..." when cut:
// how a message quotes a value that may be huge.
std::string AbreviarUtf8(std::string_view s, std::size_t maxBytes);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);
// Decodes the sequence at s[pos]; advances pos. Invalid bytes decode as themselves
// plus 0x110000 (outside Unicode) and advance by one.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos) noexcept;

// a-z and á à ä ç é è ë í ì ï ñ ó ò ö ú ù ü to their capitals; everything else unchanged.
std::string UpperCase(std::string_view s);
// The inverse mapping.
std::string LowerCase(std::string_view s);

// Ordering for comparisons: Spanish order, where accented vowels sort with their base
// letter and ñ right after n; other characters by code point (ASCII order). Texts that
// sort alike are ordered by their bytes, so only identical texts compare equal.
int CollateCompare(std::string_view a, std::string_view b) noexcept;

}  // namespace qv
