// One table for the handles of every kind of emulated object.
//
// A handle value carries a tag that no real Windows handle has (the top 16 bits), the
// slot and the slot's generation, so that a handle is recognised as ours and a stale one
// fails after its slot has been reused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/emulated/deviceRegistry.h"

namespace kqvexilbdu::emu {

enum class eObjectKind : uint8_t { kDeviceInfoSet, kDeviceFile, kEvent, kThread };

// A set of kinds, for the functions that take more than one.
using tKindMask = unsigned;
constexpr tKindMask kindBit(eObjectKind kind) { return 1u << static_cast<unsigned>(kind); }

struct tDeviceInfoSetObject {
  uint32_t serial;  // identifies the set in the Reserved field of its interface data
  uint32_t count;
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

struct tHandleSlot {
  enum class eState : uint8_t { kFree, kReserved, kOpen, kClosed };
  eState state;
  eObjectKind kind;
  uint32_t generation;
  // Users besides the handle (a waiter, the running thread): a closed slot is reused only
  // once they are gone.
  uint32_t holds;
  tDeviceInfoSetObject set;
  tDeviceFileObject file;
  tEventObject event;
  tThreadObject thread;
};

inline constexpr size_t kHandleCapacity = 1024;

bool isEmulatedHandle(HANDLE handle) noexcept;

// All of these need the platform lock.

// A new handle of `kind`, its object zeroed; null when the table is full. A reserved
// handle does not resolve until it is published.
HANDLE createHandle(eObjectKind kind, tHandleSlot*& slot);
HANDLE reserveHandle(eObjectKind kind, tHandleSlot*& slot);
void publishHandle(tHandleSlot& slot);

// The open handle's slot when it is of one of `kinds`; otherwise null, and the use is
// counted as a misuse.
tHandleSlot* findHandle(HANDLE handle, tKindMask kinds);
// The same without counting, for the control API.
tHandleSlot* peekHandle(HANDLE handle, tKindMask kinds);

// The handle stops resolving at once; the slot is reused when nothing holds it.
void closeHandleSlot(tHandleSlot& slot);
void holdSlot(tHandleSlot& slot);
void releaseSlot(tHandleSlot& slot);

size_t countOpenHandles();
// The handle of slot `index` (below kHandleCapacity) and its kind when it is open; else null.
HANDLE openHandleAt(size_t index, eObjectKind& kind);

}  // namespace kqvexilbdu::emu
