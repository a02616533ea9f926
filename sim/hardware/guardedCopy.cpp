#include "sim/hardware/guardedCopy.h"

#if defined(__linux__) && defined(__x86_64__)

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <ucontext.h>

namespace {

// The copy: one `rep movsb`, which stores the bytes in order and, on a fault, stops with
// the instruction pointer on itself, every earlier byte stored. It is ours rather than
// memcpy so that the handler can tell its faults from any other by that address, and so
// that the sanitizers, which check a memcpy's range against their own picture of memory,
// leave the caller's range to the kernel's page tables.
asm(R"(
  .text
  .p2align 4
  .globl kqvyrbdCopyInOrder
  .hidden kqvyrbdCopyInOrder
  .type kqvyrbdCopyInOrder, @function
kqvyrbdCopyInOrder:
  movq %rdx, %rcx
  .globl kqvyrbdCopyInOrderMove
  .hidden kqvyrbdCopyInOrderMove
kqvyrbdCopyInOrderMove:
  rep movsb
  ret
  .size kqvyrbdCopyInOrder, .-kqvyrbdCopyInOrder
)");

}  // namespace

extern "C" void kqvyrbdCopyInOrder(void* destination, const void* source, size_t length);
extern "C" const char kqvyrbdCopyInOrderMove[];

namespace kqvexilbdu::emu {
namespace {

// A copy in progress on this thread; copies of nested signal handlers stack up.
struct tGuard {
  sigjmp_buf resume;
  sigset_t maskAtFault;
  tGuard* outer;
};

// Initial-exec: the handler reads it on threads that never copied, where a thread-local
// block made on first use would be allocated inside the signal handler.
[[gnu::tls_model("initial-exec")]] thread_local tGuard* tInnermostGuard = nullptr;

struct sigaction gFormerSegv {};
struct sigaction gFormerBus {};

// Hands a fault that is not ours to the handler that was there before, as the system
// would have: a function is called; for the default action it is put back, so that the
// fault happens again as this handler returns (or a signal sent by a program is sent
// again) and ends the process with its core dump.
void passOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& former = signal == SIGSEGV ? gFormerSegv : gFormerBus;
  // The default and ignoring are values of the handler whatever the flags say (SA_SIGINFO
  // with the default is the default).
  const bool isFunction = former.sa_handler != SIG_DFL && former.sa_handler != SIG_IGN;
  if (isFunction && (former.sa_flags & SA_SIGINFO) != 0) {
    former.sa_sigaction(signal, info, context);
    return;
  }
  if (isFunction) {
    former.sa_handler(signal);
    return;
  }
  const bool sent = info == nullptr || info->si_code <= 0;
  if (former.sa_handler == SIG_IGN && sent) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  if (sent) raise(signal);
}

bool faultedInTheCopy(const siginfo_t* info, const void* context) {
  if (info == nullptr || info->si_code <= 0 || context == nullptr) return false;  // sent
  const auto* machine = static_cast<const ucontext_t*>(context);
  return machine->uc_mcontext.gregs[REG_RIP] ==
         static_cast<greg_t>(reinterpret_cast<uintptr_t>(kqvyrbdCopyInOrderMove));
}

void onFault(int signal, siginfo_t* info, void* context) {
  tGuard* const guard = tInnermostGuard;
  if (guard == nullptr || !faultedInTheCopy(info, context)) {
    passOn(signal, info, context);
    return;
  }
  // The mask to go back to is the one the fault interrupted: a wrapper in between (a
  // sanitizer's) may have blocked more for the handler's sake.
  guard->maskAtFault = static_cast<const ucontext_t*>(context)->uc_sigmask;
  tInnermostGuard = guard->outer;
  siglongjmp(guard->resume, 1);
}

// The former handlers are read before ours is put in place, so that a fault in between
// already finds them.
bool installHandler() noexcept {
  if (sigaction(SIGSEGV, nullptr, &gFormerSegv) != 0 ||
      sigaction(SIGBUS, nullptr, &gFormerBus) != 0) {
    return false;
  }
  struct sigaction catcher {};
  catcher.sa_sigaction = onFault;
  // SA_NODEFER leaves the thread's mask as it was when the copy resumes after a fault.
  catcher.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&catcher.sa_mask);
  if (sigaction(SIGSEGV, &catcher, nullptr) != 0) return false;
  if (sigaction(SIGBUS, &catcher, nullptr) != 0) {
    sigaction(SIGSEGV, &gFormerSegv, nullptr);
    return false;
  }
  return true;
}

bool handlerInstalled() noexcept {
  static const bool installed = installHandler();
  return installed;
}

// Apart from guardedCopy, so that nothing of its frame lives in registers across the jump.
[[gnu::noinline]] bool copyUnderGuard(tGuard& guard, void* destination, const void* source,
                                      size_t length) noexcept {
  guard.outer = tInnermostGuard;
  if (sigsetjmp(guard.resume, 0) != 0) {
    pthread_sigmask(SIG_SETMASK, &guard.maskAtFault, nullptr);
    return false;
  }
  tInnermostGuard = &guard;
  kqvyrbdCopyInOrder(destination, source, length);
  tInnermostGuard = guard.outer;
  return true;
}

}  // namespace

eGuardedCopy guardedCopy(void* destination, const void* source, size_t length) noexcept {
  if (!handlerInstalled()) return eGuardedCopy::kUnavailable;
  if (length == 0) return eGuardedCopy::kCopied;
  tGuard guard;
  return copyUnderGuard(guard, destination, source, length) ? eGuardedCopy::kCopied
                                                            : eGuardedCopy::kFaulted;
}

}  // namespace kqvexilbdu::emu

#else

namespace kqvexilbdu::emu {

eGuardedCopy guardedCopy(void*, const void*, size_t) noexcept { return eGuardedCopy::kUnavailable; }

}  // namespace kqvexilbdu::emu

#endif
