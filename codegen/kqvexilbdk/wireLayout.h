// What a request or reply structure must be to travel to the driver as it stands.
#pragma once

#include <bit>
#include <type_traits>

namespace kqvexilbdu {

// The driver's buffers are little-endian; the structures are the bytes themselves.
static_assert(std::endian::native == std::endian::little,
              "request structures are laid out for a little-endian host");

// Plain bytes with no padding of the compiler's own: every gap is a named reserved field,
// so a value-initialised structure has every byte it sends defined.
template <typename T>
inline constexpr bool isWireLayout = std::is_standard_layout_v<T>&&
    std::is_trivially_copyable_v<T>&& std::has_unique_object_representations_v<T>;

}  // namespace kqvexilbdu
