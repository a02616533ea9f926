#include "tools/kqvyrbd/cli/suggestions.h"

#include <algorithm>
#include <vector>

namespace kqvexilbdu::tool {
namespace {

// Options are compared without their dashes, so that "--sim-dri" is one swap from
// "--sim-dir" and the dashes do not make every option look alike.
std::string_view bare(std::string_view word) {
  while (!word.empty() && word.front() == '-') word.remove_prefix(1);
  return word;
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

std::string nearestWord(std::string_view word, std::span<const std::string_view> candidates) {
  const std::string_view typed = bare(word);
  const size_t allowed = typed.size() <= 4 ? 1 : 2;
  std::string_view best;
  size_t bestDistance = allowed + 1;
  for (const std::string_view candidate : candidates) {
    const size_t distance = editDistance(typed, bare(candidate));
    if (distance < bestDistance && distance < bare(candidate).size()) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return std::string(best);
}

std::string didYouMean(std::string_view word, std::span<const std::string_view> candidates) {
  const std::string nearest = nearestWord(word, candidates);
  return nearest.empty() ? std::string() : " (did you mean '" + nearest + "'?)";
}

}  // namespace kqvexilbdu::tool
