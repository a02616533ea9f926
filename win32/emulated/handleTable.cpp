#include "win32/emulated/handleTable.h"

#include <atomic>

#include "win32/emulated/platformLock.h"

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

tHandleSlot slots[kHandleCapacity];
std::atomic<size_t> misuses{0};

HANDLE encode(size_t index, uint32_t generation) noexcept {
  const uint64_t value = kTag | (static_cast<uint64_t>(generation) << kGenerationShift) |
                         (static_cast<uint64_t>(index) << kSlotShift);
  return reinterpret_cast<HANDLE>(value);
}

tHandleSlot* decode(HANDLE handle) noexcept {
  const auto value = reinterpret_cast<uint64_t>(handle);
  if ((value & kTagMask) != kTag || (value & 3u) != 0) return nullptr;
  const size_t index = (value >> kSlotShift) & kSlotMask;
  const auto generation = static_cast<uint32_t>(value >> kGenerationShift) & kGenerationMask;
  if (index >= kHandleCapacity) return nullptr;
  tHandleSlot& slot = slots[index];
  if (slot.state != tHandleSlot::eState::kOpen || slot.generation != generation) return nullptr;
  return &slot;
}

HANDLE allocate(eObjectKind kind, tHandleSlot::eState state, tHandleSlot*& found) {
  for (size_t index = 0; index < kHandleCapacity; ++index) {
    tHandleSlot& slot = slots[index];
    if (slot.state != tHandleSlot::eState::kFree) continue;
    const uint32_t generation = ((slot.generation + 1) & kGenerationMask) | 1u;  // never 0
    slot = tHandleSlot{};
    slot.state = state;
    slot.kind = kind;
    slot.generation = generation;
    found = &slot;
    return encode(index, generation);
  }
  found = nullptr;
  return nullptr;
}

void freeIfDone(tHandleSlot& slot) noexcept {
  if (slot.state == tHandleSlot::eState::kClosed && slot.holds == 0) {
    slot.state = tHandleSlot::eState::kFree;
  }
}

}  // namespace

bool isEmulatedHandle(HANDLE handle) noexcept {
  return (reinterpret_cast<uint64_t>(handle) & kTagMask) == kTag;
}

HANDLE createHandle(eObjectKind kind, tHandleSlot*& slot) {
  return allocate(kind, tHandleSlot::eState::kOpen, slot);
}

HANDLE reserveHandle(eObjectKind kind, tHandleSlot*& slot) {
  return allocate(kind, tHandleSlot::eState::kReserved, slot);
}

void publishHandle(tHandleSlot& slot) { slot.state = tHandleSlot::eState::kOpen; }

tHandleSlot* peekHandle(HANDLE handle, tKindMask kinds) {
  tHandleSlot* slot = decode(handle);
  if (slot == nullptr || (kindBit(slot->kind) & kinds) == 0) return nullptr;
  return slot;
}

tHandleSlot* findHandle(HANDLE handle, tKindMask kinds) {
  tHandleSlot* slot = peekHandle(handle, kinds);
  if (slot == nullptr) misuses.fetch_add(1, std::memory_order_relaxed);
  return slot;
}

void closeHandleSlot(tHandleSlot& slot) {
  slot.state = tHandleSlot::eState::kClosed;
  freeIfDone(slot);
}

void holdSlot(tHandleSlot& slot) { ++slot.holds; }

void releaseSlot(tHandleSlot& slot) {
  if (slot.holds > 0) --slot.holds;
  freeIfDone(slot);
}

size_t countOpenHandles() {
  size_t open = 0;
  for (const auto& slot : slots) {
    if (slot.state == tHandleSlot::eState::kOpen) ++open;
  }
  return open;
}

HANDLE openHandleAt(size_t index, eObjectKind& kind) {
  const tHandleSlot& slot = slots[index];
  if (slot.state != tHandleSlot::eState::kOpen) return nullptr;
  kind = slot.kind;
  return encode(index, slot.generation);
}

size_t openHandleCount() {
  tPlatformLock lock(platformMutex());
  return countOpenHandles();
}

size_t handleMisuseCount() { return misuses.load(std::memory_order_relaxed); }

void resetHandleMisuseCount() { misuses.store(0, std::memory_order_relaxed); }

}  // namespace kqvexilbdu::emu
