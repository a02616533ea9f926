// Simulated boards on Windows live inside the simulation DLL (sim\kqVyrBDu.dll), with the
// emulated platform that registers them; the tool reaches them only through the DLL's
// eighteen exports. It sets the variables the DLL reads, loads it, and knows the boards
// from the same settings: board N of the setting has the interface path and the serial
// number that the simulation documents (tSimulatedSystem::interfacePath,
// defaultSerialNumber), and each is confirmed by looking its serial number up through the
// DLL, which also gives its RIN. A board of a state directory whose saved identity was
// changed by hand is therefore not found by its default serial number, and shows as such.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text/environmentText.h"
#include "kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "tools/kqvyrbd/library/boardListing.h"
#include "tools/kqvyrbd/library/libraryBinding.h"
#include "tools/kqvyrbd/library/simulatedBoards.h"
#include "tools/kqvyrbd/library/simulationOptions.h"
#include "tools/kqvyrbd/library/tourSystem.h"
#include "tools/kqvyrbd/output/statusText.h"
#include "tools/kqvyrbd/platform/hostPlatform.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

// What the DLL prints when it cannot set its boards up, as its README gives it.
constexpr std::string_view kProblemStart = "kqVyrBDu: ";
constexpr std::string_view kProblemEnd = "; no simulated boards\n";

void askForBoards() {
  uint32_t rin = 0;
  kqVyrBD_getRINFromSerialNum(0, &rin);
}

// The DLL sets its boards up at its first call and prints a problem with them on stderr,
// as it does in any application: the tool takes the message and stops with it as a tool
// error (exit code, JSON "error"), as on Linux, instead of listing boards that are not
// there. Anything else the DLL printed goes on to stderr as it was.
void stopOnSetupProblem() {
  const std::string printed = standardErrorOf(askForBoards);
  const size_t separator = printed.find("=\"");
  const size_t reasonAt = printed.find("\": ", separator);
  if (printed.starts_with(kProblemStart) && printed.ends_with(kProblemEnd) &&
      separator != std::string::npos && reasonAt != std::string::npos) {
    const size_t valueAt = separator + 2;
    throw tToolError(simulationProblemMessage(
        {printed.substr(kProblemStart.size(), separator - kProblemStart.size()),
         printed.substr(valueAt, reasonAt - valueAt),
         printed.substr(reasonAt + 3, printed.size() - kProblemEnd.size() - reasonAt - 3)}));
  }
  std::fputs(printed.c_str(), stderr);
}

// Boards in memory cannot fail to be made once the tool has checked their setting; boards
// of a state directory can, and are asked for at once (a request the boards see, which a
// tour in memory must not have, so that it stays the same as on Linux).
void useSimulationDll(bool inStateDirectory) {
  bindLibrary(eLibraryBuild::kSimulation);
  setBoardsInUse(eBoards::kSimulated);
  if (inStateDirectory) stopOnSetupProblem();
}

// Board `number` of the setting, looked up by its serial number through the DLL.
tBoardInterface simulatedBoard(unsigned number) {
  tBoardInterface board;
  board.path = emu::tSimulatedSystem::interfacePath(number);
  board.serialNumber = emu::tSimulatedSystem::defaultSerialNumber(number);
  board.status = kqVyrBD_getRINFromSerialNum(board.serialNumber, &board.rin);
  return board;
}

}  // namespace

tSimulatedBoards::tSimulatedBoards(const tArguments& arguments) {
  applySimulationOptions(arguments);
  // Read as the DLL reads them (UTF-8 from the UTF-16 environment).
  const emu::tEnvironmentText count = emu::environmentText(emu::kSimulateVariable);
  const emu::tEnvironmentText directory = emu::environmentText(emu::kSimDirectoryVariable);
  const emu::tSettingOrProblem setting =
      emu::resolveSimulationSetting(count.value(), directory.value(), emu::kDefaultSimulatedBoards);
  if (!directory.wellFormed) {
    throw tToolError(simulationProblemMessage(
        {emu::kSimDirectoryVariable, directory.text, "not valid Unicode (a lone surrogate)"}));
  }
  if (setting.problem) throw tToolError(simulationProblemMessage(*setting.problem));
  count_ = setting.setting->boardCount;
  directory_ = setting.setting->directory;
  useSimulationDll(!directory_.empty());
}

void tSimulatedBoards::leaveOutEnvironmentBoards() { clearSimulationVariables(); }

size_t tSimulatedBoards::boardCount() const { return count_; }

std::string tSimulatedBoards::description() const {
  return simulatedBoardsText(count_, directory_);
}

// The DLL keeps the state directory up to date itself, and saves it when it is unloaded.
void tSimulatedBoards::save() {}

std::string tSimulatedBoards::stateDirectory() const { return directory_; }

std::string tSimulatedBoards::storageProblem() const { return {}; }

std::vector<tBoardInterface> listBoards(const tSimulatedBoards* simulated, int32_t* listingStatus) {
  if (simulated == nullptr) return listBoardInterfaces(listingStatus);
  if (listingStatus != nullptr) *listingStatus = 0;
  std::vector<tBoardInterface> boards;
  for (unsigned number = 1; number <= simulated->boardCount(); ++number) {
    boards.push_back(simulatedBoard(number));
  }
  return boards;
}

// The tour's two boards: the simulation DLL's, with the variables asking for two in memory.
struct tTourSystem::tBoards {};

tTourSystem::tTourSystem() {
  clearSimulationVariables();
  setEnvironmentVariable(emu::kSimulateVariable, std::to_string(kBoardCount));
  useSimulationDll(false);
}

tTourSystem::~tTourSystem() = default;

std::vector<uint64_t> tTourSystem::serialNumbers() const {
  std::vector<uint64_t> serials;
  for (unsigned number = 1; number <= kBoardCount; ++number) {
    serials.push_back(emu::tSimulatedSystem::defaultSerialNumber(number));
  }
  return serials;
}

}  // namespace kqvexilbdu::tool
