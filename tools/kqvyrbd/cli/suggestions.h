// "Did you mean": the known word nearest to a mistyped one.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kqvexilbdu::tool {

// Edits (insert, delete, replace, swap of neighbours) that turn `from` into `to`.
size_t editDistance(std::string_view from, std::string_view to);

// The candidate nearest to `word` when it is near enough to be a typo of it (one edit for
// short words, two for longer ones); empty otherwise. The first of equals wins.
std::string nearestWord(std::string_view word, std::span<const std::string_view> candidates);

// " (did you mean 'x'?)" for the nearest candidate, or nothing.
std::string didYouMean(std::string_view word, std::span<const std::string_view> candidates);

}  // namespace kqvexilbdu::tool
