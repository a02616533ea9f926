// One table for the handles of every kind of emulated object.
//
// A handle value carries a tag that no real Windows handle has (the top 16 bits), the
// slot and the slot's generation, so that a handle is recognised as ours and a stale one
// fails after its slot has been reused.
//
// Each slot has its own lock and condition: a call locks only the slots of the handles it
// was given, and a waiter waits on the one object it waits for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "win32/emulated/devices/deviceRegistry.h"
#include "win32/emulated/devices/platformLock.h"

namespace kqvexilbdu::emu {

enum class eObjectKind : uint8_t { kDeviceInfoSet, kDeviceFile, kEvent, kThread };

// A set of kinds, for the functions that take more than one.
using tKindMask = unsigned;
constexpr tKindMask kindBit(eObjectKind kind) { return 1u << static_cast<unsigned>(kind); }

struct tDeviceInfoSetObject {
  uint64_t serial;  // identifies the set in the Reserved field of its interface data
  uint32_t count;
  uint8_t phase;                            // of its pin on the registry
  bool oneClass;                            // every interface listed is of the same class
  tInterfaceIndex interfaces[kMaxDevices];  // the snapshot, in registration order
};

struct tDeviceFileObject {
  tInterfaceIndex interfaceIndex;
  bool overlapped;  // opened with FILE_FLAG_OVERLAPPED
};

struct tEventObject {
  bool manualReset;
  bool signalled;
};

struct tThreadObject {
  bool ended;
  DWORD exitCode;
};

// What a slot holds for its current handle; cleared when the slot is taken (all but a
// set's interface list, which is read only up to the set's count).
struct tHandleObject {
  // Users besides the handle (a waiter, the running thread): a closed slot is reused only
  // once they are gone.
  uint32_t holds;
  tDeviceInfoSetObject set;
  tDeviceFileObject file;
  tEventObject event;
  tThreadObject thread;
};

struct alignas(kCacheLine) tHandleSlot {
  enum class eState : uint8_t { kFree, kReserved, kOpen, kClosed };
  std::mutex mutex;  // guards everything below but `published`
  // Notified when an event of the slot is set or its thread has ended.
  std::condition_variable changed;
  // Written with the mutex held, or by the one call that reserved the slot (a free slot
  // is reserved by a compare-exchange); read without it only to pass over slots in use.
  std::atomic<eState> state{eState::kFree};
  // While a handle made by reserveHandle and publishHandle is open: its value and kind
  // (publishedWord); 0 otherwise. Lets readPublished read without the mutex what stays
  // as it is for as long as the handle is open.
  std::atomic<uint64_t> published{0};
  eObjectKind kind = eObjectKind::kEvent;
  uint32_t generation = 0;
  size_t index = 0;
  tHandleObject object{};
};

using tSlotLock = std::unique_lock<std::mutex>;

// A slot found or taken, locked for as long as this lives; empty when there was none.
class tLockedSlot {
 public:
  tLockedSlot() = default;
  tLockedSlot(tHandleSlot& slot, tSlotLock lock) : slot_(&slot), lock_(std::move(lock)) {}
  explicit operator bool() const noexcept { return slot_ != nullptr; }
  tHandleSlot* operator->() const noexcept { return slot_; }
  tHandleSlot& operator*() const noexcept { return *slot_; }
  tSlotLock& lock() noexcept { return lock_; }
  void unlock() {
    lock_.unlock();
    slot_ = nullptr;
  }

 private:
  tHandleSlot* slot_ = nullptr;
  tSlotLock lock_;
};

inline constexpr size_t kHandleCapacity = 1024;

bool isEmulatedHandle(HANDLE handle) noexcept;

// A new handle of `kind`, its object cleared; an empty slot (and a null handle) when the
// table is full. A reserved handle does not resolve until it is published: until then the
// call that reserved it is its only user, which writes its object without the slot's
// lock, and publishes it (or abandons it, unused) without it too.
tLockedSlot createHandle(eObjectKind kind, HANDLE& handle);
tHandleSlot* reserveHandle(eObjectKind kind, HANDLE& handle);
void publishHandle(tHandleSlot& slot);
void abandonHandle(tHandleSlot& slot);

// The open handle's slot when it is of one of `kinds`; otherwise empty, and the use is
// counted as a misuse.
tLockedSlot findHandle(HANDLE handle, tKindMask kinds);
// The same without counting, for the control API and the platform's own signals.
tLockedSlot peekHandle(HANDLE handle, tKindMask kinds);

// Copies, with `read(object)`, what stays as it is while the handle is open (a device
// file's interface, a set's snapshot) from the open handle of `kind`: a published one
// without the slot's lock (readPublished), any other through findHandle. False, and the
// use counted, when it is no such handle.
template <typename tRead>
bool readOpenHandle(HANDLE handle, eObjectKind kind, tRead&& read);

// With the slot locked: the handle stops resolving at once (for readPublished too); the
// slot is reused when nothing holds it.
void closeHandleSlot(tHandleSlot& slot);
void holdSlot(tHandleSlot& slot);
void releaseSlot(tHandleSlot& slot);

size_t countOpenHandles();
// The handle of slot `index` (below kHandleCapacity) and its kind when it is open; else null.
HANDLE openHandleAt(size_t index, eObjectKind& kind);

// The slot that a handle value names, whether its handle is open or not; null for a value
// that names none.
tHandleSlot* slotNamed(HANDLE handle) noexcept;

inline uint64_t publishedWord(HANDLE handle, eObjectKind kind) noexcept {
  return reinterpret_cast<uint64_t>(handle) | static_cast<uint64_t>(kind);
}

// A published handle's object read without the slot's lock: true when the handle was
// open as `kind` before and after `read` copied what it needs, and else false, with
// nothing counted. A handle that another thread closes meanwhile is a misuse; its copy is
// then thrown away.
template <typename tRead>
inline bool readPublished(HANDLE handle, eObjectKind kind, tRead&& read) {
  tHandleSlot* slot = slotNamed(handle);
  if (slot == nullptr) return false;
  const uint64_t word = publishedWord(handle, kind);
  if (slot->published.load(std::memory_order_acquire) != word) return false;
  read(static_cast<const tHandleObject&>(slot->object));
  loadsBeforeLoads();  // the copy is read before the word is looked at again
  return slot->published.load(std::memory_order_relaxed) == word;
}

template <typename tRead>
bool readOpenHandle(HANDLE handle, eObjectKind kind, tRead&& read) {
  if (readPublished(handle, kind, read)) return true;
  const tLockedSlot slot = findHandle(handle, kindBit(kind));
  if (!slot) return false;
  read(static_cast<const tHandleObject&>(slot->object));
  return true;
}

}  // namespace kqvexilbdu::emu
