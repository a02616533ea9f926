// A fixed-capacity record for one device interface path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqvexilbdu::nKQORVO000 {

struct tDeviceInterfacePath {
  static constexpr size_t kCapacity = 256;  // the terminating NUL included

  char text[kCapacity];
  uint64_t length = 0;  // bytes of `text` in use, the terminating NUL counted

  void clear() noexcept { length = 0; }
};

static_assert(sizeof(tDeviceInterfacePath) == 264);
static_assert(offsetof(tDeviceInterfacePath, text) == 0);
static_assert(offsetof(tDeviceInterfacePath, length) == 256);

}  // namespace kqvexilbdu::nKQORVO000
