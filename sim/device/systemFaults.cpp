// The system's side of scripted faults: every system with a state directory follows its
// fault book, and the process's enumerations (through the emulated platform's call
// filter) bring each system's boards in line and meet the Win32 errors scripted for the
// enumeration step.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "base/text/shownText.h"
#include "sim/device/tSimulatedSystem.h"

namespace kqvexilbdu::emu {
namespace {

std::mutex systemsMutex;
std::vector<tSimulatedSystem*> systems;  // under systemsMutex

DWORD filterCall(eFunction function) {
  if (function != eFunction::SetupDiGetClassDevsA) return ERROR_SUCCESS;
  std::lock_guard guard(systemsMutex);
  DWORD error = ERROR_SUCCESS;
  for (tSimulatedSystem* system : systems) {
    system->followFaults();
    if (!system->faults()->hasRules()) continue;
    for (size_t index = 0; index < system->boardCount(); ++index) {
      const tFaultDecision decision = system->faults()->decide(
          eFaultStep::kEnumeration, system->board(index).identity(), kAnyRequest);
      if (error == ERROR_SUCCESS && decision.outcome == eFaultOutcome::kWin32Error) {
        error = static_cast<DWORD>(decision.value);
      }
    }
  }
  return error;
}

}  // namespace

void tSimulatedSystem::startFaults() {
  if (!directory_.isOpen()) return;
  auto book = std::make_unique<tFaultBook>();
  std::string error;
  if (!book->open(directory_, error)) {
    // A directory that may only be read has boards without scripted faults.
    if (directory_.entryOf(kFaultSharedName) != eEntry::kMissing) {
      std::fprintf(stderr, "kqVyrBDu: %s; no scripted faults\n", shownText(error).c_str());
    }
    return;
  }
  faults_ = std::move(book);
  for (auto& board : boards_) board->followFaults(faults_.get());
  followFaults();
  std::lock_guard guard(systemsMutex);
  systems.push_back(this);
  setCallFilter(filterCall);
}

void tSimulatedSystem::stopFaults() {
  std::lock_guard guard(systemsMutex);
  systems.erase(std::remove(systems.begin(), systems.end(), this), systems.end());
  if (systems.empty()) setCallFilter(nullptr);
}

void tSimulatedSystem::followFaults() {
  if (faults_ == nullptr) return;
  // Nothing changed since the last look: the common case, without the lock.
  if (faults_->changeCount() == followedChange_.load(std::memory_order_acquire) &&
      !timedUnplug_.load(std::memory_order_acquire)) {
    return;
  }
  std::lock_guard guard(followMutex_);
  const uint64_t change = faults_->changeCount();
  if (change == followedChange_.load() && !timedUnplug_.load()) return;
  // The boards are shared by every process on the directory: one of them makes them new.
  if (faults_->takeReset()) {
    for (auto& board : boards_) board->resetAsNew();
  }
  bool timed = false;
  for (auto& board : boards_) {
    const uint32_t rin = board->identity().rin;
    const uint64_t until = faults_->unpluggedUntil(rin);
    timed = timed || (until != 0 && until != kUnpluggedForGood);
    if (faults_->isUnplugged(rin)) {
      board->unplugByFault();
    } else {
      board->plugInAfterFault();
    }
  }
  timedUnplug_.store(timed, std::memory_order_release);
  followedChange_.store(change, std::memory_order_release);
}

}  // namespace kqvexilbdu::emu
