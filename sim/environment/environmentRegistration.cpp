// The simulation library registers the environment's boards as it loads, so that every
// program linked with the library (through libkqVyrBDu.so) has the boards its
// environment asks for. Without the variables there is no board.
#include "sim/environment/environmentBoards.h"

namespace kqvexilbdu::emu {
namespace {

struct tRegistration {
  tRegistration() { provideBoardsFromEnvironment(0); }
} registration;

}  // namespace
}  // namespace kqvexilbdu::emu
