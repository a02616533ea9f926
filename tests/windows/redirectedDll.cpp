// For the whole run of a test program that links the shipped kqVyrBDu.dll: its system
// imports point at the emulated platform compiled into the program, and its heap imports
// at counting replacements. A GoogleTest environment makes the redirection before the
// first test and ends it after the last, while the program's static objects, which the
// replacements use, still exist: at process exit the DLL's runtime calls through its slots
// once more (DeleteCriticalSection, free), after those objects are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/windows/emulatedImports.h"
#include "tests/windows/heapImports.h"
#include "tests/windows/importRedirect.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::test {
namespace {

constexpr char kDllName[] = "kqVyrBDu.dll";

bool isEmulatedFunction(std::string_view name) {
  for (unsigned index = 0; index < static_cast<unsigned>(emu::eFunction::kCount); ++index) {
    if (name == emu::functionName(static_cast<emu::eFunction>(index))) return true;
  }
  return false;
}

bool isLeftToTheSystem(std::string_view name) {
  return std::ranges::any_of(kImportsLeftToTheSystem,
                             [&](const char* left) { return name == left; });
}

bool isReplacement(void* address) {
  return std::ranges::any_of(emulatedPlatformImports(), [&](const tImportReplacement& row) {
    return row.replacement == address;
  });
}

// Every emulated function the DLL imports, but those deliberately left to the system,
// whose slot does not hold its replacement: a function missing from the table, or a row
// whose name is misspelt.
std::vector<std::string> importsStillOnTheSystem(HMODULE dll) {
  std::vector<std::string> missed;
  forEachImport(dll, [&](const tImportSlot& slot) {
    if (slot.function == nullptr || !isEmulatedFunction(slot.function) ||
        isLeftToTheSystem(slot.function) || isReplacement(*slot.address)) {
      return;
    }
    missed.push_back(std::string(slot.dll) + "!" + slot.function);
  });
  return missed;
}

class tRedirectedDll : public ::testing::Environment {
 public:
  void SetUp() override {
    HMODULE dll = GetModuleHandleA(kDllName);
    ASSERT_NE(dll, nullptr) << kDllName << " is not loaded";
    platform_.emplace(dll, emulatedPlatformImports());
    heap_.emplace(dll, countedHeapImports());
    ASSERT_TRUE(platform_->ok()) << "the import table of " << kDllName << " was not rewritten";
    ASSERT_TRUE(heap_->ok()) << "the heap imports of " << kDllName << " were not rewritten";
    ASSERT_EQ(importsStillOnTheSystem(dll), std::vector<std::string>{});
  }

  void TearDown() override {
    heap_.reset();
    platform_.reset();
  }

 private:
  std::optional<tImportRedirect> platform_;
  std::optional<tImportRedirect> heap_;
};

[[maybe_unused]] const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new tRedirectedDll);

}  // namespace
}  // namespace kqvexilbdu::test
