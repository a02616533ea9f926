// The library's eighteen functions in the tool on Windows: each is defined here with the
// header's declaration (the compiler holds the two together) and calls the function of the
// same name in the DLL that bindLibrary loaded. The names come from the library's export
// list (source/user/exports.txt, made into libraryExports.h at configure time).
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/text/utf16Text.h"
#include "kqVyrBDu.h"
#include "libraryExports.h"
#include "tools/kqvyrbd/library/libraryBinding.h"
#include "tools/kqvyrbd/platform/windowsErrors.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace {

enum eExport : size_t {
#define KQVYRBD_EXPORT_INDEX(name) k_##name,
  KQVYRBD_LIBRARY_EXPORTS(KQVYRBD_EXPORT_INDEX)
#undef KQVYRBD_EXPORT_INDEX
      kExportCount
};
static_assert(kExportCount == 18, "the library exports eighteen functions");

constexpr const char* kExportNames[] = {
#define KQVYRBD_EXPORT_NAME(name) #name,
    KQVYRBD_LIBRARY_EXPORTS(KQVYRBD_EXPORT_NAME)
#undef KQVYRBD_EXPORT_NAME
};

// Filled once, before any command calls the library, and never changed after.
void* exportSlots[kExportCount] = {};

// A call before bindLibrary is a fault of the tool; it gets the library's code for a fault
// of its own instead of a jump to address 0.
template <typename tFunction, typename... tArguments>
int32_t forward(eExport index, tArguments... arguments) {
  void* slot = exportSlots[index];
  if (slot == nullptr) return KQVYRBD_STATUS_INTERNAL_ERROR;
  return reinterpret_cast<tFunction*>(slot)(arguments...);
}

}  // namespace

namespace kqvexilbdu::tool {
namespace {

bool bound = false;
eLibraryBuild boundBuild = eLibraryBuild::kShipped;
std::wstring boundPath;

// The folder of kqvyrbd.exe, without a trailing backslash.
std::wstring toolFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      throw tToolError("cannot find the folder of kqvyrbd.exe: " + systemMessage(::GetLastError()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/"));
}

// bin\kqVyrBDu.dll beside the tool, or sim\kqVyrBDu.dll beside its folder, as a full path.
std::wstring libraryPath(eLibraryBuild build) {
  const std::wstring relative =
      toolFolder() +
      (build == eLibraryBuild::kSimulation ? L"\\..\\sim\\kqVyrBDu.dll" : L"\\kqVyrBDu.dll");
  std::wstring full(MAX_PATH, L'\0');
  DWORD length =
      ::GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length);
    length =
        ::GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return relative;
  full.resize(length);
  return full;
}

}  // namespace

void bindLibrary(eLibraryBuild build) {
  if (bound) {
    if (build != boundBuild) throw tToolError("the library is already bound to the other build");
    return;
  }
  const std::wstring path = libraryPath(build);
  // The DLL's own imports are looked for in its folder first.
  HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    throw tToolError("cannot load '" + emu::shownUtf8Text(path) +
                     "': " + systemMessage(::GetLastError()));
  }
  void* found[kExportCount] = {};
  for (size_t index = 0; index < kExportCount; ++index) {
    found[index] = reinterpret_cast<void*>(::GetProcAddress(library, kExportNames[index]));
    if (found[index] == nullptr) {
      ::FreeLibrary(library);
      throw tToolError("'" + emu::shownUtf8Text(path) +
                       "' is not the kqVyrBDu library: it has no " + kExportNames[index]);
    }
  }
  // The DLL stays loaded until the process ends.
  for (size_t index = 0; index < kExportCount; ++index) exportSlots[index] = found[index];
  bound = true;
  boundBuild = build;
  boundPath = path;
}

std::wstring boundLibraryPath() { return bound ? boundPath : libraryPath(eLibraryBuild::kShipped); }

}  // namespace kqvexilbdu::tool

#define KQVYRBD_FORWARD(name, parameters, ...)             \
  extern "C" int32_t KQVYRBDU_CALL name parameters {       \
    return forward<decltype(name)>(k_##name, __VA_ARGS__); \
  }

KQVYRBD_FORWARD(kqVyrBD_getRINFromSerialNum, (uint64_t serialNum, uint32_t* rin), serialNum, rin)
KQVYRBD_FORWARD(kqVyrBD_readFpgaFrequencyCounter,
                (uint32_t rin, uint32_t channel, uint32_t* frequency, uint8_t* detected), rin,
                channel, frequency, detected)
KQVYRBD_FORWARD(kqVyrBD_readTemperature, (uint32_t rin, uint32_t channel, double* temperature), rin,
                channel, temperature)
KQVYRBD_FORWARD(kqVyrBD_readPower, (uint32_t rin, uint32_t channel, double* power), rin, channel,
                power)
KQVYRBD_FORWARD(kqVyrBD_writeTemperatureShutdownThreshold,
                (uint32_t rin, uint32_t threshold, const char* key), rin, threshold, key)
KQVYRBD_FORWARD(kqVyrBD_readBar32, (uint32_t rin, uint32_t offset, uint32_t* value), rin, offset,
                value)
KQVYRBD_FORWARD(kqVyrBD_writeBar32,
                (uint32_t rin, uint32_t offset, uint32_t value, const char* key), rin, offset,
                value, key)
KQVYRBD_FORWARD(kqVyrBD_readSdram, (uint32_t rin, uint32_t address, void* buffer, uint32_t length),
                rin, address, buffer, length)
KQVYRBD_FORWARD(kqVyrBD_writeSdram,
                (uint32_t rin, uint32_t address, const void* buffer, uint32_t length,
                 const char* key),
                rin, address, buffer, length, key)
KQVYRBD_FORWARD(kqVyrBD_readByteStream,
                (uint32_t rin, uint32_t streamParam1, uint32_t streamParam2, uint32_t streamParam3,
                 void* buffer, uint32_t length, uint32_t* bytesRead),
                rin, streamParam1, streamParam2, streamParam3, buffer, length, bytesRead)
KQVYRBD_FORWARD(kqVyrBD_writeByteStream,
                (uint32_t rin, uint32_t streamParam1, uint32_t streamParam2, uint32_t streamParam3,
                 const void* buffer, uint32_t length, uint8_t streamFlag, const char* key),
                rin, streamParam1, streamParam2, streamParam3, buffer, length, streamFlag, key)
KQVYRBD_FORWARD(kqVyrBD_readFlash,
                (uint32_t rin, uint32_t flashParam1, uint32_t flashParam2, void* buffer,
                 uint32_t length, uint8_t flashFlag),
                rin, flashParam1, flashParam2, buffer, length, flashFlag)
KQVYRBD_FORWARD(kqVyrBD_writeFlash,
                (uint32_t rin, uint32_t flashParam1, uint32_t flashParam2, const void* buffer,
                 uint32_t length, uint8_t flashFlag, uint8_t flashFlag2, const char* key),
                rin, flashParam1, flashParam2, buffer, length, flashFlag, flashFlag2, key)
KQVYRBD_FORWARD(kqVyrBD_clearFlash,
                (uint32_t rin, uint32_t flashParam1, uint32_t flashParam2, uint32_t length,
                 uint8_t flashFlag, const char* key),
                rin, flashParam1, flashParam2, length, flashFlag, key)
KQVYRBD_FORWARD(kqVyrBD_flashCpld,
                (uint32_t rin, const void* buffer, uint32_t length, const char* key), rin, buffer,
                length, key)
KQVYRBD_FORWARD(kqVyrBD_writeFpgaImageToSdram,
                (uint32_t rin, const void* buffer, uint32_t length, uint8_t imageFlag,
                 const char* key),
                rin, buffer, length, imageFlag, key)
KQVYRBD_FORWARD(kqVyrBD_reconfigurePCIeDeviceFromFlash,
                (uint32_t rin, uint32_t reconfigParam1, uint32_t reconfigParam2, const char* key),
                rin, reconfigParam1, reconfigParam2, key)
KQVYRBD_FORWARD(kqVyrBD_reconfigurePCIeDeviceFromSdram,
                (uint32_t rin, uint32_t reconfigParam, const char* key), rin, reconfigParam, key)
