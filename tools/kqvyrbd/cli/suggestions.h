// "Did you mean": the known words nearest to a mistyped one.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kqvexilbdu::tool {

// Edits (insert, delete, replace, swap of neighbours) that turn `from` into `to`.
size_t editDistance(std::string_view from, std::string_view to);

// The few candidates that `word` may have meant, best first: one that differs only in case,
// dashes, hyphens, underscores or spaces ("--RIN", "flash-update"); else those it is the
// start of ("--len", "reconfig"); else those within one edit (short words) or two. Among
// equals the candidates' order holds. Empty when none is near.
std::vector<std::string> nearestWords(std::string_view word,
                                      std::span<const std::string_view> candidates);

// True when the two differ only in case, dashes, hyphens, underscores or spaces.
bool sameWord(std::string_view typed, std::string_view known);

// The first of nearestWords, or empty.
std::string nearestWord(std::string_view word, std::span<const std::string_view> candidates);

// "'a'", "'a' or 'b'", "'a', 'b' or 'c'".
std::string quotedChoices(const std::vector<std::string>& words);

// " (did you mean 'x'?)", " (did you mean 'x' or 'y'?)", or nothing.
std::string didYouMean(std::string_view word, std::span<const std::string_view> candidates);

}  // namespace kqvexilbdu::tool
