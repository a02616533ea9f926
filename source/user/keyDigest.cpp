#include "source/user/keyDigest.h"

#include <cstring>

namespace kqvexilbdu {
namespace {

constexpr uint32_t kC1 = 0xcc9e2d51u;
constexpr uint32_t kC2 = 0x1b873593u;
constexpr uint32_t kMixAdd = 0xe6546b64u;

// Little-endian 32-bit load from any alignment.
uint32_t load32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t rotateRight(uint32_t value, int shift) {
  return shift == 0 ? value : (value >> shift) | (value << (32 - shift));
}

uint32_t byteSwap(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000ff00u) | ((value << 8) & 0x00ff0000u) |
         (value << 24);
}

// The final avalanche of the 32-bit Murmur3 hash.
uint32_t finalMix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// One Murmur3-style step that folds `a` into the running hash `h`.
uint32_t mur(uint32_t a, uint32_t h) {
  a *= kC1;
  a = rotateRight(a, 17);
  a *= kC2;
  h ^= a;
  h = rotateRight(h, 19);
  return h * 5 + kMixAdd;
}

// The scrambled form of a word as the long-input rounds take it in.
uint32_t scramble(uint32_t word) { return rotateRight(word * kC1, 17) * kC2; }

uint32_t hashLength0to4(const unsigned char* s, size_t length) {
  uint32_t b = 0;
  uint32_t c = 9;
  for (size_t i = 0; i < length; ++i) {
    // Each byte enters as a signed 8-bit value, sign-extended: 0x80 adds 0xffffff80.
    const auto value = static_cast<int8_t>(s[i]);
    b = b * kC1 + static_cast<uint32_t>(static_cast<int32_t>(value));
    c ^= b;
  }
  return finalMix(mur(b, mur(static_cast<uint32_t>(length), c)));
}

uint32_t hashLength5to12(const unsigned char* s, size_t length) {
  const auto len = static_cast<uint32_t>(length);
  uint32_t a = len;
  uint32_t b = len * 5;
  uint32_t c = 9;
  const uint32_t d = b;
  a += load32(s);
  b += load32(s + length - 4);
  c += load32(s + ((length >> 1) & 4));
  return finalMix(mur(c, mur(b, mur(a, d))));
}

uint32_t hashLength13to24(const unsigned char* s, size_t length) {
  const uint32_t a = load32(s - 4 + (length >> 1));
  const uint32_t b = load32(s + 4);
  const uint32_t c = load32(s + length - 8);
  const uint32_t d = load32(s + (length >> 1));
  const uint32_t e = load32(s);
  const uint32_t f = load32(s + length - 4);
  const auto h = static_cast<uint32_t>(length);
  return finalMix(mur(f, mur(e, mur(d, mur(c, mur(b, mur(a, h)))))));
}

// h = rotate(h, shift) * 5 + constant: the mixing step the long-input path repeats.
uint32_t mixStep(uint32_t h, int shift) { return rotateRight(h, shift) * 5 + kMixAdd; }

uint32_t hashLongerThan24(const unsigned char* s, size_t length) {
  // The 32-bit length wraps for inputs of 4 GiB and more, as in the published function.
  const auto len = static_cast<uint32_t>(length);
  uint32_t h = len;
  uint32_t g = kC1 * len;
  uint32_t f = g;

  // The last 20 bytes seed the three lanes.
  h = mixStep(h ^ scramble(load32(s + length - 4)), 19);
  h = mixStep(h ^ scramble(load32(s + length - 16)), 19);
  g = mixStep(g ^ scramble(load32(s + length - 8)), 19);
  g = mixStep(g ^ scramble(load32(s + length - 12)), 19);
  f = mixStep(f + scramble(load32(s + length - 20)), 19);

  // Blocks of 20 bytes from the start; the last block may overlap the seed bytes.
  for (size_t blocks = (length - 1) / 20; blocks != 0; --blocks, s += 20) {
    const uint32_t a0 = scramble(load32(s));
    const uint32_t a1 = load32(s + 4);
    const uint32_t a2 = scramble(load32(s + 8));
    const uint32_t a3 = scramble(load32(s + 12));
    const uint32_t a4 = load32(s + 16);
    h = mixStep(h ^ a0, 18);
    f = rotateRight(f + a1, 19) * kC1;
    g = mixStep(g + a2, 18);
    h = mixStep(h ^ (a3 + a1), 19);
    g = byteSwap(g ^ a4) * 5;
    h = byteSwap(h + a4 * 5);
    f += a0;
    // Rotate the lanes: f takes g, h takes f, g takes h.
    const uint32_t previousF = f;
    f = g;
    g = h;
    h = previousF;
  }

  g = rotateRight(rotateRight(g, 11) * kC1, 17) * kC1;
  f = rotateRight(rotateRight(f, 11) * kC1, 17) * kC1;
  h = mixStep(h + g, 19);
  h = rotateRight(h, 17) * kC1;
  h = mixStep(h + f, 19);
  h = rotateRight(h, 17) * kC1;
  return h;
}

}  // namespace

uint32_t cityHash32(const void* data, size_t length) noexcept {
  if (data == nullptr) length = 0;
  const auto* s = static_cast<const unsigned char*>(data);
  if (length <= 4) return hashLength0to4(s, length);
  if (length <= 12) return hashLength5to12(s, length);
  if (length <= 24) return hashLength13to24(s, length);
  return hashLongerThan24(s, length);
}

uint32_t keyDigest(const char* key) noexcept {
  if (key == nullptr) return cityHash32(nullptr, 0);
  return cityHash32(key, std::strlen(key));
}

}  // namespace kqvexilbdu
