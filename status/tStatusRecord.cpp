#include "status/tStatusRecord.h"

namespace kqvexilbdu {
namespace {

// The merge rule: a code enters a record that holds success, and an error enters a
// record that holds a warning. Success never clears a code; the first error and, among
// warnings, the first warning win.
bool takesCode(int32_t oldCode, int32_t newCode) {
  return (oldCode == 0 && newCode != 0) || (oldCode > 0 && newCode < 0);
}

// Length of `text`, counting at most `limit` characters.
size_t boundedLength(const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

// Copies up to `capacity` characters, fills the rest with NULs and always ends the
// field with one, so that a name of `capacity` or more characters keeps its first
// `capacity` - 1.
template <size_t capacity>
void storeName(char (&field)[capacity], const char* name, size_t length) {
  size_t i = 0;
  for (; i < capacity && i < length; ++i) field[i] = name[i];
  for (; i < capacity; ++i) field[i] = '\0';
  field[capacity - 1] = '\0';
}

// A file name too long for the field keeps its first and last characters around "..":
// the start says which tree it is in, the end which file.
void storeFileName(char (&field)[tStatusRecord::kFileCapacity], const char* name, size_t length) {
  constexpr size_t kStored = tStatusRecord::kFileCapacity - 1;  // 100 characters
  constexpr size_t kHead = 49;
  constexpr size_t kTail = 49;
  static_assert(kHead + 2 + kTail == kStored);
  storeName(field, name, length);
  if (length <= kStored) return;
  field[kHead] = '.';
  field[kHead + 1] = '.';
  const char* tail = name + length - kTail;
  for (size_t i = 0; i < kTail; ++i) field[kHead + 2 + i] = tail[i];
  field[kStored] = '\0';
}

// Writes a code that the record takes, with the site that raised it. The length of the
// file name is known beforehand, so that a name taken from another record is never read
// past its field.
void storeCode(tStatusRecord& record, int32_t newCode, const char* componentName,
               const char* fileName, size_t fileLength, int32_t lineNumber) {
  record.code = newCode;
  // A code-only record has no room beyond `size` and `code`: touch nothing else.
  if (!record.isFullSize()) return;
  storeName(record.component, componentName,
            boundedLength(componentName, tStatusRecord::kComponentCapacity));
  storeFileName(record.file, fileName, fileLength);
  record.line = lineNumber;
  record.extra[0] = 0;
}

}  // namespace

tStatusRecord::tStatusRecord() noexcept
    : size(kFullSize),
      code(0),
      component{},
      file{},
      reserved119(0),
      line(0),
      reserved124(0),
      extra{} {}

bool tStatusRecord::merge(int32_t newCode, const char* componentName, const char* fileName,
                          int32_t lineNumber) noexcept {
  if (!takesCode(code, newCode)) return false;
  if (componentName == nullptr) componentName = "";
  if (fileName == nullptr) fileName = "";
  size_t fileLength = 0;
  while (fileName[fileLength] != '\0') ++fileLength;
  storeCode(*this, newCode, componentName, fileName, fileLength, lineNumber);
  return true;
}

bool tStatusRecord::mergeRecord(const tStatusRecord& other) noexcept {
  if (!takesCode(code, other.code)) return false;
  // Of a code-only record only the code may be read.
  if (!other.isFullSize()) {
    storeCode(*this, other.code, "", "", 0, 0);
    return true;
  }
  // The other record's names are bounded by their fields, whether or not they end.
  storeCode(*this, other.code, other.component, other.file,
            boundedLength(other.file, kFileCapacity), other.line);
  if (isFullSize()) {
    for (size_t i = 0; i < kExtraCapacity; ++i) {
      extra[i] = other.extra[i];
      if (other.extra[i] == 0) break;
    }
  }
  return true;
}

}  // namespace kqvexilbdu
