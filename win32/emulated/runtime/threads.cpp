// Threads: _beginthreadex runs its routine on a detached std::thread; the handle's object
// records when it has ended and with what code.
#include <atomic>
#include <system_error>
#include <thread>

#include "win32/emulated/api/emulatedApi.h"
#include "win32/emulated/handles/callCounters.h"
#include "win32/emulated/handles/handleTable.h"
#include "win32/emulated/handles/lastError.h"

namespace kqvexilbdu::emu {

namespace {

// Thrown by _endthreadex and caught by the thread's own first frame, so that the frames
// in between unwind as C++ frames do.
struct tThreadExit {
  unsigned exitCode;
};

thread_local bool isEmulatedThread = false;
std::atomic<unsigned> lastThreadId{0x1000};

void runThread(tHandleSlot* slot, _beginthreadex_proc_type start, void* argument) {
  isEmulatedThread = true;
  unsigned exitCode = 0;
  try {
    exitCode = start(argument);
  } catch (const tThreadExit& exit) {
    exitCode = exit.exitCode;
  }
  const tSlotLock lock(slot->mutex);
  slot->object.thread = tThreadObject{true, exitCode};
  releaseSlot(*slot);  // the thread's own hold, taken when it was made
  slot->changed.notify_all();
}

}  // namespace

uintptr_t _beginthreadex(void*, unsigned, _beginthreadex_proc_type startAddress, void* argument,
                         unsigned initFlag, unsigned* threadId) {
  if (auto fault = countCall(eFunction::_beginthreadex)) return failWith(*fault, uintptr_t{0});
  if (startAddress == nullptr) return failWith(ERROR_INVALID_PARAMETER, uintptr_t{0});
  // Nothing resumes a suspended one.
  if (initFlag != 0) return failWith(ERROR_NOT_SUPPORTED, uintptr_t{0});

  HANDLE thread = nullptr;
  tLockedSlot slot = createHandle(eObjectKind::kThread, thread);
  if (!slot) return failWith(ERROR_NOT_ENOUGH_MEMORY, uintptr_t{0});
  holdSlot(*slot);  // released by the thread when it ends, whether the handle is open or not
  tHandleSlot& threadSlot = *slot;
  slot.unlock();

  try {
    std::thread(runThread, &threadSlot, startAddress, argument).detach();
  } catch (const std::system_error&) {
    const tSlotLock lock(threadSlot.mutex);
    releaseSlot(threadSlot);
    closeHandleSlot(threadSlot);
    return failWith(ERROR_NOT_ENOUGH_MEMORY, uintptr_t{0});
  }
  if (threadId != nullptr) *threadId = lastThreadId.fetch_add(4, std::memory_order_relaxed) + 4;
  return reinterpret_cast<uintptr_t>(thread);
}

// Ends an emulated thread by unwinding it; on any other thread there is nothing of ours to
// end, and the call returns.
void _endthreadex(unsigned exitCode) {
  countCall(eFunction::_endthreadex);
  if (isEmulatedThread) throw tThreadExit{exitCode};
}

bool threadExitCode(HANDLE thread, DWORD& exitCode) {
  const tLockedSlot slot = peekHandle(thread, kindBit(eObjectKind::kThread));
  if (!slot || !slot->object.thread.ended) return false;
  exitCode = slot->object.thread.exitCode;
  return true;
}

}  // namespace kqvexilbdu::emu
