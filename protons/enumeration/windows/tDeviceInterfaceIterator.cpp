#include "protons/enumeration/windows/tDeviceInterfaceIterator.h"

#include <cstring>

#include "status/mapWin32Status.h"
#include "status/statusCodes.h"
#include "trace/trace.h"

namespace kqvexilbdu::nKQORVO000 {

namespace {

constexpr DWORD kPresentInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;

// The path record's text doubles as the detail buffer: the system writes a 4-byte size
// field and then the path, which is moved to the start afterwards.
constexpr DWORD kDetailBufferSize = tDeviceInterfacePath::kCapacity;
constexpr DWORD kDetailHeaderSize = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
constexpr DWORD kDetailStructureSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
static_assert(kDetailBufferSize == 256);
static_assert(kDetailHeaderSize == 4);
static_assert(kDetailStructureSize == 8);
static_assert(alignof(tDeviceInterfacePath) >= alignof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));

// Moves the path that the system wrote behind the size field to the start of the record.
// The longest path that fits has 251 characters; the result always ends with a NUL.
void movePathToStart(tDeviceInterfacePath& path) noexcept {
  constexpr size_t kMaxCharacters = kDetailBufferSize - kDetailHeaderSize - 1;
  const char* const source = path.text + kDetailHeaderSize;
  const void* const end = std::memchr(source, '\0', kMaxCharacters);
  const size_t characters =
      end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - source) : kMaxCharacters;
  std::memmove(path.text, source, characters);
  path.text[characters] = '\0';
  path.length = characters + 1;
}

}  // namespace

tDeviceInterfaceIterator::tDeviceInterfaceIterator(const tInterfaceClass& interfaceClass,
                                                   tStatusRecord& record)
    : classGuid_{},
      deviceInfoSet_(INVALID_HANDLE_VALUE),
      index_(0),
      interfaceData_{},
      hasInterface_(FALSE) {
  if (record.holdsError()) return;
  interfaceData_.cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);
  classGuid_ = interfaceClass.classGuid;

  deviceInfoSet_ = SetupDiGetClassDevsA(&classGuid_, nullptr, nullptr, kPresentInterfaces);
  if (deviceInfoSet_ == INVALID_HANDLE_VALUE) {
    KQVYRBD_MAP_FAILED_CALL(GetLastError(), record, kEnumerationFileName);
    return;
  }
  hasInterface_ =
      SetupDiEnumDeviceInterfaces(deviceInfoSet_, nullptr, &classGuid_, index_, &interfaceData_);
}

tDeviceInterfaceIterator::~tDeviceInterfaceIterator() {
  if (deviceInfoSet_ != INVALID_HANDLE_VALUE) {
    SetupDiDestroyDeviceInfoList(deviceInfoSet_);
    deviceInfoSet_ = INVALID_HANDLE_VALUE;
  }
  index_ = 0xFFFFFFFF;
}

// The end of the list and every other failed step only end the walk; nothing is reported.
void tDeviceInterfaceIterator::next() {
  ++index_;
  if (deviceInfoSet_ == INVALID_HANDLE_VALUE) {  // an empty iterator has nothing to walk
    hasInterface_ = FALSE;
    return;
  }
  hasInterface_ =
      SetupDiEnumDeviceInterfaces(deviceInfoSet_, nullptr, &classGuid_, index_, &interfaceData_);
}

void tDeviceInterfaceIterator::getInterfacePath(tDeviceInterfacePath& path, tStatusRecord& record) {
  if (record.holdsError()) return;
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(path.text);
  detail->cbSize = kDetailStructureSize;

  DWORD requiredSize = 0;
  const BOOL found = SetupDiGetDeviceInterfaceDetailA(deviceInfoSet_, &interfaceData_, detail,
                                                      kDetailBufferSize, &requiredSize, nullptr);
  // The size test comes first: a path longer than the record is never delivered.
  if (requiredSize > kDetailBufferSize) {
    KQVYRBD_MERGE(record, kOrvoStatusBufferTooSmall, kEnumerationFileName);
    return;
  }
  if (found) {
    movePathToStart(path);
    return;
  }
  const DWORD error = GetLastError();
  traceDebug(kTraceLevel, "getInterfacePath() failed. error: %d", static_cast<int>(error));
  KQVYRBD_MAP_FAILED_CALL(error, record, kEnumerationFileName);
}

}  // namespace kqvexilbdu::nKQORVO000
