#include "sim/simulatedKey.h"

#include <cstdlib>

#include "source/user/keyDigest.h"

namespace kqvexilbdu::emu {

const char* simulatedBoardKey() {
  const char* key = std::getenv(kSimulatedKeyVariable);
  return key != nullptr && key[0] != '\0' ? key : kDefaultSimulatedKey;
}

uint32_t simulatedBoardKeyDigest() { return keyDigest(simulatedBoardKey()); }

}  // namespace kqvexilbdu::emu
