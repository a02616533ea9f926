#include "win32/emulated/handles/handleTable.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace kqvexilbdu::emu {

namespace {

// Handle value: tag (bits 63..48) | generation (bits 47..20) | slot (bits 19..2) | 00.
// Real handles are small multiples of 4 and pointers are canonical user-mode addresses,
// so no real handle has this tag, and all bits set (INVALID_HANDLE_VALUE) never decodes.
constexpr uint64_t kTag = 0x4B56ull << 48;
constexpr uint64_t kTagMask = 0xFFFFull << 48;
constexpr unsigned kSlotShift = 2;
constexpr unsigned kGenerationShift = 20;
constexpr uint64_t kSlotMask = (1ull << (kGenerationShift - kSlotShift)) - 1;
constexpr uint32_t kGenerationMask = (1u << 28) - 1;
static_assert(kHandleCapacity <= kSlotMask + 1);
// Each thread starts looking for a free slot in its shard's part of the table, so that
// threads side by side do not take turns over the same slots.
constexpr size_t kSlotsPerShard = kHandleCapacity / kShardCount;

using eState = tHandleSlot::eState;

struct tTable {
  tTable() {
    for (size_t index = 0; index < kHandleCapacity; ++index) slots[index].index = index;
  }
  tHandleSlot slots[kHandleCapacity];
};

// Asked several times by every call: inline, so that only the test of its guard remains.
[[gnu::always_inline]] inline tHandleSlot* table() {
  static tImmortal<tTable> immortal;
  return immortal.get().slots;
}

std::atomic<size_t> misuses{0};

HANDLE encode(size_t index, uint32_t generation) noexcept {
  const uint64_t value = kTag | (static_cast<uint64_t>(generation) << kGenerationShift) |
                         (static_cast<uint64_t>(index) << kSlotShift);
  return reinterpret_cast<HANDLE>(value);
}

// The slot of `handle`, locked, while the handle is open.
tLockedSlot decode(HANDLE handle) {
  tHandleSlot* named = slotNamed(handle);
  if (named == nullptr) return {};
  tHandleSlot& slot = *named;
  const auto generation =
      static_cast<uint32_t>(reinterpret_cast<uint64_t>(handle) >> kGenerationShift) &
      kGenerationMask;
  tSlotLock lock(slot.mutex);
  if (slot.state.load(std::memory_order_acquire) != eState::kOpen ||
      slot.generation != generation) {
    return {};
  }
  return tLockedSlot(slot, std::move(lock));
}

// Zeroes `object` but for a set's interface list, of which only the first `count` entries
// are ever read: zeroing its 128 bytes would cost a handle more than the rest of its making.
void clearObject(tHandleObject& object) noexcept {
  static_assert(std::is_trivially_copyable_v<tHandleObject> &&
                std::is_standard_layout_v<tHandleObject>);
  constexpr size_t kListStart =
      offsetof(tHandleObject, set) + offsetof(tDeviceInfoSetObject, interfaces);
  constexpr size_t kListEnd = kListStart + sizeof(tDeviceInfoSetObject::interfaces);
  auto* bytes = reinterpret_cast<unsigned char*>(&object);
  std::memset(bytes, 0, kListStart);
  std::memset(bytes + kListEnd, 0, sizeof(tHandleObject) - kListEnd);
}

// Free with release, so that the next claim of the slot comes after every use of this one.
void freeIfDone(tHandleSlot& slot) noexcept {
  if (slot.state.load(std::memory_order_relaxed) == eState::kClosed && slot.object.holds == 0) {
    slot.state.store(eState::kFree, std::memory_order_release);
  }
}

}  // namespace

bool isEmulatedHandle(HANDLE handle) noexcept {
  return (reinterpret_cast<uint64_t>(handle) & kTagMask) == kTag;
}

// A free slot is taken by a compare-exchange; no other call reads or writes it until it
// is published (or made open by createHandle), so it is made ready without its lock.
tHandleSlot* reserveHandle(eObjectKind kind, HANDLE& handle) {
  const size_t first = threadShard() * kSlotsPerShard;
  for (size_t step = 0; step < kHandleCapacity; ++step) {
    tHandleSlot& slot = table()[(first + step) % kHandleCapacity];
    eState expected = eState::kFree;
    if (slot.state.load(std::memory_order_relaxed) != expected ||
        !slot.state.compare_exchange_strong(expected, eState::kReserved,
                                            std::memory_order_acquire)) {
      continue;
    }
    slot.generation = ((slot.generation + 1) & kGenerationMask) | 1u;  // never 0
    clearObject(slot.object);
    slot.kind = kind;
    handle = encode(slot.index, slot.generation);
    return &slot;
  }
  handle = nullptr;
  return nullptr;
}

tLockedSlot createHandle(eObjectKind kind, HANDLE& handle) {
  tHandleSlot* slot = reserveHandle(kind, handle);
  if (slot == nullptr) return {};
  tSlotLock lock(slot->mutex);
  slot->state.store(eState::kOpen, std::memory_order_relaxed);
  return tLockedSlot(*slot, std::move(lock));
}

void abandonHandle(tHandleSlot& slot) {
  slot.state.store(eState::kFree, std::memory_order_release);
}

// Open with release: decode, which sees it open, reads the slot's generation after it.
void publishHandle(tHandleSlot& slot) {
  slot.state.store(eState::kOpen, std::memory_order_release);
  slot.published.store(publishedWord(encode(slot.index, slot.generation), slot.kind),
                       std::memory_order_release);
}

tHandleSlot* slotNamed(HANDLE handle) noexcept {
  const auto value = reinterpret_cast<uint64_t>(handle);
  if ((value & kTagMask) != kTag || (value & 3u) != 0) return nullptr;
  const size_t index = (value >> kSlotShift) & kSlotMask;
  return index < kHandleCapacity ? &table()[index] : nullptr;
}

tLockedSlot peekHandle(HANDLE handle, tKindMask kinds) {
  tLockedSlot slot = decode(handle);
  if (!slot || (kindBit(slot->kind) & kinds) == 0) return {};
  return slot;
}

tLockedSlot findHandle(HANDLE handle, tKindMask kinds) {
  tLockedSlot slot = peekHandle(handle, kinds);
  if (!slot) misuses.fetch_add(1, std::memory_order_relaxed);
  return slot;
}

void closeHandleSlot(tHandleSlot& slot) {
  slot.published.store(0, std::memory_order_relaxed);
  // The word is cleared before anything of a later use of the slot is written, so that
  // a copy read meanwhile is thrown away.
  storesBeforeStores();
  slot.state.store(eState::kClosed, std::memory_order_relaxed);
  freeIfDone(slot);
}

void holdSlot(tHandleSlot& slot) { ++slot.object.holds; }

void releaseSlot(tHandleSlot& slot) {
  if (slot.object.holds > 0) --slot.object.holds;
  freeIfDone(slot);
}

size_t countOpenHandles() {
  size_t open = 0;
  for (size_t index = 0; index < kHandleCapacity; ++index) {
    tHandleSlot& slot = table()[index];
    const tSlotLock lock(slot.mutex);
    if (slot.state.load(std::memory_order_relaxed) == eState::kOpen) ++open;
  }
  return open;
}

HANDLE openHandleAt(size_t index, eObjectKind& kind) {
  tHandleSlot& slot = table()[index];
  const tSlotLock lock(slot.mutex);
  if (slot.state.load(std::memory_order_acquire) != eState::kOpen) return nullptr;
  kind = slot.kind;
  return encode(index, slot.generation);
}

size_t openHandleCount() { return countOpenHandles(); }

size_t handleMisuseCount() { return misuses.load(std::memory_order_relaxed); }

void resetHandleMisuseCount() { misuses.store(0, std::memory_order_relaxed); }

}  // namespace kqvexilbdu::emu
