/*
 * Passes each request to an inner board and turns a successful answer into a delayed completion.
 * control() keeps the reply in the single slot late_, and the completer thread waits until it is
 * due and hands it to the emulation. mutex_ guards the slot and ending_; changed_ wakes the thread
 * when a reply is stored or the board ends.
 */
#include "tests/api/pendingBoard.h"

namespace kqvexilbdu::test {

// The thread starts within the initialiser list, which works because completer_ is declared last:
// the mutex, slot and flag it uses already exist.
tPendingBoard::tPendingBoard(uint32_t rin, uint64_t serialNum,
                             std::chrono::milliseconds completionDelay)
    : answers_(rin, serialNum),
      completionDelay_(completionDelay),
      completer_([this] { completeLateReply(); }) {}

tPendingBoard::~tPendingBoard() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  completer_.join();  // its every wait is woken by ending_
}

DWORD tPendingBoard::open(DWORD desiredAccess, DWORD shareMode, DWORD flagsAndAttributes) {
  return answers_.open(desiredAccess, shareMode, flagsAndAttributes);
}

DWORD tPendingBoard::control(emu::tIoRequest& request) {
  if (request.code == kGetRinCode || request.code == kGetSerialNumCode ||
      request.outputLength > kReplyCapacity) {
    return answers_.control(request);
  }
  // The reply is made now, into the board's own buffer, and delivered later.
  tLateReply late;
  // The output pointer is redirected in a copy, so `request` still names the caller's buffer when
  // it is left pending.
  emu::tIoRequest answered = request;
  answered.output = late.reply.data();
  const DWORD error = answers_.control(answered);
  if (error != ERROR_SUCCESS) return error;
  late.length = request.outputLength;
  late.bytes = answered.bytesReturned;
  late.due = std::chrono::steady_clock::now() + completionDelay_;
  std::lock_guard lock(mutex_);
  if (late_.token != 0) return ERROR_BUSY;  // a second request while one is kept
  late.token = emu::pendRequest(request);
  late_ = late;
  changed_.notify_all();
  return ERROR_IO_PENDING;
}

void tPendingBoard::completeLateReply() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (late_.token == 0) {
      changed_.wait(lock);
      continue;
    }
    if (std::chrono::steady_clock::now() < late_.due) {
      changed_.wait_until(lock, late_.due);
      continue;
    }
    // Copied and cleared under the lock, so the slot is free before the completion runs unlocked.
    const tLateReply late = late_;
    late_.token = 0;
    lock.unlock();
    // A request cancelled meanwhile takes nothing (ERROR_OPERATION_ABORTED).
    emu::completePendingRequest(late.token, late.reply.data(), late.length, late.bytes,
                                ERROR_SUCCESS);
    lock.lock();
  }
}

}  // namespace kqvexilbdu::test
