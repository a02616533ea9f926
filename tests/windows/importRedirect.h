// Rewrites the import address table of a loaded module, so that the calls the module
// makes to system DLLs land in functions of the test program instead.
//
// A module calls every imported function through its own table of addresses (one slot
// per function, filled by the loader). Writing another address into a slot redirects
// every call the module makes through it, its statically linked runtime's included,
// without touching the module's code or any other module. Nothing but that one slot
// changes, so a replacement can reach the real function through the address it
// replaced.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kqvexilbdu::test {

// One imported function as the module's import directory lists it.
struct tImportSlot {
  const char* dll;       // the DLL name as the module spells it ("KERNEL32.dll")
  const char* function;  // null for an import by ordinal
  uint16_t ordinal;      // meaningful only when function is null
  void** address;        // the slot the module calls through
};

// Visits every imported function of `module` in the order of its import directory.
// Returns false, visiting nothing, when `module` is not a loaded 64-bit PE image.
bool forEachImport(HMODULE module, const std::function<void(const tImportSlot&)>& visit);

// Compares two DLL names as Windows does, without regard to ASCII case.
bool sameDllName(const char* left, const char* right);

// One row of a redirection table: calls `module` makes to `dll`!`function` go to
// `replacement`. When `original` is not null, it receives the address that was in the
// slot (the real function), for a replacement that passes calls on.
struct tImportReplacement {
  const char* dll;
  const char* function;
  void* replacement;
  void** original = nullptr;
};

// Applies a redirection table to a module for the object's lifetime: the constructor
// rewrites every matching slot, the destructor puts the original addresses back.
class tImportRedirect {
 public:
  tImportRedirect(HMODULE module, std::span<const tImportReplacement> table);
  ~tImportRedirect();
  tImportRedirect(const tImportRedirect&) = delete;
  tImportRedirect& operator=(const tImportRedirect&) = delete;

  // False when the module was no PE image or a slot could not be written.
  bool ok() const { return ok_; }
  size_t redirectedCount() const { return patched_.size(); }
  // "dll!function" of every row that matched no import of the module: a function the
  // module does not call, or a misspelt row.
  const std::vector<std::string>& unmatched() const { return unmatched_; }

 private:
  struct tPatchedSlot {
    void** address;
    void* original;
  };

  std::vector<tPatchedSlot> patched_;
  std::vector<std::string> unmatched_;
  bool ok_ = true;
};

// Writes `value` into an import slot: makes its page writable, writes, and restores
// the page's protection. Returns false when the protection could not be changed.
bool writeImportSlot(void** address, void* value);

// The address of `function` in a table's replacement column, for the rows.
template <typename tFunction>
void* replacementAddress(tFunction* function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace kqvexilbdu::test
