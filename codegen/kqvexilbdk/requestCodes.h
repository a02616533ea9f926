// The I/O control codes of the board driver's interface iVexilBD.
//
// Every method of the interface is one buffered I/O control request of device type
// 0x8007; its function number is 0x801 plus the method's slot, and each method has the
// required-access value the driver checks it against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqvexilbdu {

// The methods of iVexilBD in slot order: the order of the virtual table of
// iInterfaceProxy_iVexilBD and of the function numbers.
enum class eVexilSlot : uint32_t {
  kGetRin = 0,
  kGetSerialNum = 1,
  kReadFpgaFrequencyCounter = 2,
  kReadTemperature = 3,
  kReadPower = 4,
  kWriteTemperatureShutdownThreshold = 5,
  kReadBar32 = 6,
  kWriteBar32 = 7,
  kReadFlash = 8,
  kWriteFlash = 9,
  kClearFlash = 10,
  kReadByteStream = 11,
  kWriteByteStream = 12,
  kReconfigurePCIeDeviceFromFlash = 13,
  kFlashCpld = 14,
  kWriteSdram = 15,
  kReadSdram = 16,
  kWriteFpgaImageToSdram = 17,
  kReconfigurePCIeDeviceFromSdram = 18,
};

inline constexpr size_t kVexilSlotCount = 19;

// Required access of an I/O control code (bits 14 and 15).
enum class eRequestAccess : uint32_t {
  kAny = 0,
  kRead = 1,
  kWrite = 2,
};

inline constexpr uint32_t kVexilDeviceType = 0x8007;
inline constexpr uint32_t kVexilFirstFunction = 0x801;
inline constexpr uint32_t kTransferBuffered = 0;

// A Windows I/O control code: device type in bits 16-31, access in bits 14-15, function
// in bits 2-13, transfer type in bits 0-1.
constexpr uint32_t makeRequestCode(uint32_t deviceType, uint32_t function, eRequestAccess access,
                                   uint32_t transferType) {
  return (deviceType << 16) | ((static_cast<uint32_t>(access) & 0x3u) << 14) |
         ((function & 0xFFFu) << 2) | (transferType & 0x3u);
}

constexpr uint32_t requestDeviceType(uint32_t code) { return code >> 16; }
constexpr eRequestAccess requestAccess(uint32_t code) {
  return static_cast<eRequestAccess>((code >> 14) & 0x3u);
}
constexpr uint32_t requestFunction(uint32_t code) { return (code >> 2) & 0xFFFu; }
constexpr uint32_t requestTransferType(uint32_t code) { return code & 0x3u; }

constexpr uint32_t vexilRequestCode(eVexilSlot slot, eRequestAccess access) {
  return makeRequestCode(kVexilDeviceType, kVexilFirstFunction + static_cast<uint32_t>(slot),
                         access, kTransferBuffered);
}

inline constexpr uint32_t kGetRinRequestCode =
    vexilRequestCode(eVexilSlot::kGetRin, eRequestAccess::kRead);
inline constexpr uint32_t kGetSerialNumRequestCode =
    vexilRequestCode(eVexilSlot::kGetSerialNum, eRequestAccess::kRead);
inline constexpr uint32_t kReadFpgaFrequencyCounterRequestCode =
    vexilRequestCode(eVexilSlot::kReadFpgaFrequencyCounter, eRequestAccess::kAny);
inline constexpr uint32_t kReadTemperatureRequestCode =
    vexilRequestCode(eVexilSlot::kReadTemperature, eRequestAccess::kRead);
inline constexpr uint32_t kReadPowerRequestCode =
    vexilRequestCode(eVexilSlot::kReadPower, eRequestAccess::kRead);
inline constexpr uint32_t kWriteTemperatureShutdownThresholdRequestCode =
    vexilRequestCode(eVexilSlot::kWriteTemperatureShutdownThreshold, eRequestAccess::kWrite);
inline constexpr uint32_t kReadBar32RequestCode =
    vexilRequestCode(eVexilSlot::kReadBar32, eRequestAccess::kRead);
inline constexpr uint32_t kWriteBar32RequestCode =
    vexilRequestCode(eVexilSlot::kWriteBar32, eRequestAccess::kWrite);
inline constexpr uint32_t kReadFlashRequestCode =
    vexilRequestCode(eVexilSlot::kReadFlash, eRequestAccess::kAny);
inline constexpr uint32_t kWriteFlashRequestCode =
    vexilRequestCode(eVexilSlot::kWriteFlash, eRequestAccess::kAny);
inline constexpr uint32_t kClearFlashRequestCode =
    vexilRequestCode(eVexilSlot::kClearFlash, eRequestAccess::kWrite);
inline constexpr uint32_t kReadByteStreamRequestCode =
    vexilRequestCode(eVexilSlot::kReadByteStream, eRequestAccess::kAny);
inline constexpr uint32_t kWriteByteStreamRequestCode =
    vexilRequestCode(eVexilSlot::kWriteByteStream, eRequestAccess::kAny);
inline constexpr uint32_t kReconfigurePCIeDeviceFromFlashRequestCode =
    vexilRequestCode(eVexilSlot::kReconfigurePCIeDeviceFromFlash, eRequestAccess::kWrite);
inline constexpr uint32_t kFlashCpldRequestCode =
    vexilRequestCode(eVexilSlot::kFlashCpld, eRequestAccess::kAny);
inline constexpr uint32_t kWriteSdramRequestCode =
    vexilRequestCode(eVexilSlot::kWriteSdram, eRequestAccess::kWrite);
inline constexpr uint32_t kReadSdramRequestCode =
    vexilRequestCode(eVexilSlot::kReadSdram, eRequestAccess::kRead);
inline constexpr uint32_t kWriteFpgaImageToSdramRequestCode =
    vexilRequestCode(eVexilSlot::kWriteFpgaImageToSdram, eRequestAccess::kWrite);
inline constexpr uint32_t kReconfigurePCIeDeviceFromSdramRequestCode =
    vexilRequestCode(eVexilSlot::kReconfigurePCIeDeviceFromSdram, eRequestAccess::kWrite);

// The codes as the driver knows them.
static_assert(kGetRinRequestCode == 0x80076004);
static_assert(kGetSerialNumRequestCode == 0x80076008);
static_assert(kReadFpgaFrequencyCounterRequestCode == 0x8007200C);
static_assert(kReadTemperatureRequestCode == 0x80076010);
static_assert(kReadPowerRequestCode == 0x80076014);
static_assert(kWriteTemperatureShutdownThresholdRequestCode == 0x8007A018);
static_assert(kReadBar32RequestCode == 0x8007601C);
static_assert(kWriteBar32RequestCode == 0x8007A020);
static_assert(kReadFlashRequestCode == 0x80072024);
static_assert(kWriteFlashRequestCode == 0x80072028);
static_assert(kClearFlashRequestCode == 0x8007A02C);
static_assert(kReadByteStreamRequestCode == 0x80072030);
static_assert(kWriteByteStreamRequestCode == 0x80072034);
static_assert(kReconfigurePCIeDeviceFromFlashRequestCode == 0x8007A038);
static_assert(kFlashCpldRequestCode == 0x8007203C);
static_assert(kWriteSdramRequestCode == 0x8007A040);
static_assert(kReadSdramRequestCode == 0x80076044);
static_assert(kWriteFpgaImageToSdramRequestCode == 0x8007A048);
static_assert(kReconfigurePCIeDeviceFromSdramRequestCode == 0x8007A04C);

}  // namespace kqvexilbdu
