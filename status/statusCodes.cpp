/*
 * Builds the table of status codes at compile time from the header's list and looks codes up in
 * it; success is put in by hand because the list leaves it out.
 */
#include "status/statusCodes.h"

#include <iterator>

namespace kqvexilbdu {

constexpr tStatusCodeInfo kStatusCodeTable[] = {{kOrvoStatusSuccess, "success", "success"},
#define KQVYRBD_STATUS_ENTRY(name, value, meaning) {name, #name, meaning},
                                                KQVYRBD_STATUS_CODES(KQVYRBD_STATUS_ENTRY)
#undef KQVYRBD_STATUS_ENTRY
};

namespace {

static_assert(std::size(kStatusCodeTable) == kStatusCodeCount,
              "one table entry for every status code");
static_assert(kStatusCodeTable[0].code == kOrvoStatusSuccess, "success comes first");

constexpr bool codesAreUnique() {
  for (size_t i = 0; i < std::size(kStatusCodeTable); ++i) {
    for (size_t j = i + 1; j < std::size(kStatusCodeTable); ++j) {
      if (kStatusCodeTable[i].code == kStatusCodeTable[j].code) return false;
    }
  }
  return true;
}
static_assert(codesAreUnique(), "every status code occurs once");

}  // namespace

// Scans the table from the front: -52006 yields the kOrvoStatusNotFound entry, -52001 yields null.
// The result points into static storage, so it stays valid and is not the caller's to free.
const tStatusCodeInfo* findStatusCode(int32_t code) noexcept {
  for (const auto& entry : kStatusCodeTable) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace kqvexilbdu
