#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The candidate nearest to `word` when it is near enough to be a slip of the keyboard
// (at most a third of the word's length, at least 1, at most 3 edits); "" otherwise.
std::string Nearest(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace qv
