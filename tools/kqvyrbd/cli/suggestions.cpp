#include "tools/kqvyrbd/cli/suggestions.h"

#include <algorithm>

namespace kqvexilbdu::tool {
namespace {

// No more suggestions than a reader takes in at a glance.
constexpr size_t kMostSuggestions = 4;
// A typed start of a word shorter than this matches too much to be a suggestion.
constexpr size_t kShortestPrefix = 3;

// The word as compared: without its leading dashes (so that the dashes do not make every
// option look alike), in lower case, with '_' and ' ' as '-' (so that "flash-update" is
// the command "flash update").
std::string normalised(std::string_view word) {
  while (!word.empty() && word.front() == '-') word.remove_prefix(1);
  std::string text;
  for (const char c : word) {
    if (c >= 'A' && c <= 'Z') {
      text += static_cast<char>(c - 'A' + 'a');
    } else {
      text += c == '_' || c == ' ' ? '-' : c;
    }
  }
  return text;
}

}  // namespace

size_t editDistance(std::string_view from, std::string_view to) {
  // Optimal string alignment: Levenshtein with transpositions of neighbours.
  const size_t columns = to.size() + 1;
  std::vector<size_t> previous2(columns), previous(columns), current(columns);
  for (size_t j = 0; j < columns; ++j) previous[j] = j;
  for (size_t i = 1; i <= from.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j < columns; ++j) {
      const size_t cost = from[i - 1] == to[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
        current[j] = std::min(current[j], previous2[j - 2] + 1);
      }
    }
    previous2.swap(previous);
    previous.swap(current);
  }
  return previous[to.size()];
}

std::vector<std::string> nearestWords(std::string_view word,
                                      std::span<const std::string_view> candidates) {
  const std::string typed = normalised(word);
  std::vector<std::string> found;
  auto keep = [&found](std::string_view candidate) {
    if (found.size() < kMostSuggestions &&
        std::find(found.begin(), found.end(), candidate) == found.end()) {
      found.emplace_back(candidate);
    }
  };
  for (const std::string_view candidate : candidates) {
    if (normalised(candidate) == typed) keep(candidate);
  }
  if (!found.empty()) return found;
  if (typed.size() >= kShortestPrefix) {
    for (const std::string_view candidate : candidates) {
      if (normalised(candidate).starts_with(typed)) keep(candidate);
    }
    if (!found.empty()) return found;
  }
  size_t best = typed.size() <= 4 ? 1 : 2;  // the edits allowed, then the fewest found
  for (const std::string_view candidate : candidates) {
    const std::string known = normalised(candidate);
    const size_t distance = editDistance(typed, known);
    // A word that every letter would have to change to reach is no typo of it.
    if (distance >= known.size() || distance > best) continue;
    if (distance < best) found.clear();
    best = distance;
    keep(candidate);
  }
  return found;
}

bool sameWord(std::string_view typed, std::string_view known) {
  return normalised(typed) == normalised(known);
}

std::string nearestWord(std::string_view word, std::span<const std::string_view> candidates) {
  const auto found = nearestWords(word, candidates);
  return found.empty() ? std::string() : found.front();
}

std::string quotedChoices(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i != 0) text += i + 1 == words.size() ? " or " : ", ";
    text += "'" + words[i] + "'";
  }
  return text;
}

std::string didYouMean(std::string_view word, std::span<const std::string_view> candidates) {
  const auto found = nearestWords(word, candidates);
  return found.empty() ? std::string() : " (did you mean " + quotedChoices(found) + "?)";
}

}  // namespace kqvexilbdu::tool
