// Writing one part of a trace line under the room rule of the prefix formatters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqvexilbdu::nKQORVO000 {

// Puts characters at a write position while room is left and ends the part with a NUL:
// after the part when it fits, over its last character when the room ran out, and one
// byte before the start when there was no room at all.
class tTraceFieldWriter {
 public:
  tTraceFieldWriter(char* position, uint32_t room) noexcept : position_(position), room_(room) {}

  void put(char character) noexcept {
    if (room_ == 0) return;
    *position_++ = character;
    --room_;
  }
  void put(const char* text, size_t length) noexcept {
    for (size_t i = 0; i < length && room_ != 0; ++i) put(text[i]);
  }
  void putRepeated(char character, size_t count) noexcept {
    for (size_t i = 0; i < count && room_ != 0; ++i) put(character);
  }
  // Writes the NUL and returns its position.
  char* finish() noexcept {
    if (room_ == 0) --position_;
    *position_ = '\0';
    return position_;
  }

 private:
  char* position_;
  uint32_t room_;
};

// `text` as a part of its own.
char* writeTracePart(char* position, uint32_t room, const char* text) noexcept;

// `text` right-aligned in `width` characters: spaces before a shorter text, the last
// `width` characters of a longer one.
char* writeRightAligned(char* position, uint32_t room, const char* text, size_t width) noexcept;

}  // namespace kqvexilbdu::nKQORVO000
