// The simulation build of kqVyrBDu.dll registers the environment's boards as it loads.
// Where the DLL for the real board would find none without a driver, this one has two
// simulated boards when neither KQVYRBD_SIMULATE nor KQVYRBD_SIM_DIR is set.
#include "sim/environment/environmentBoards.h"

namespace kqvexilbdu::emu {
namespace {

struct tRegistration {
  tRegistration() { provideBoardsFromEnvironment(kDefaultSimulatedBoards); }
} registration;

}  // namespace
}  // namespace kqvexilbdu::emu
