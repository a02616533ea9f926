// The simulated board as its driver presents it: the BAR register map, the memory map of
// SDRAM and flash, the sensor channels and the limits the driver enforces. sim/README.md
// describes the same in prose.
#pragma once

#include <cstdint>

namespace kqvexilbdu::emu::board {

// ---- BAR0: 4 KiB of 32-bit registers, byte offsets, multiples of 4 ---------------------
inline constexpr uint32_t kBarSize = 0x1000;

enum eRegister : uint32_t {
  kRegBoardId = 0x000,               // RO kBoardIdValue
  kRegFirmwareVersion = 0x004,       // RO kFirmwareVersionValue (major << 16 | minor)
  kRegRin = 0x008,                   // RO the board's RIN
  kRegSerialLow = 0x00C,             // RO serial number, bits 0-31
  kRegSerialHigh = 0x010,            // RO serial number, bits 32-63
  kRegBoardStatus = 0x014,           // RO kStatus* bits
  kRegShutdownThreshold = 0x018,     // RO set by writeTemperatureShutdownThreshold
  kRegCpldVersion = 0x01C,           // RO set by flashCpld from the CPLD data's header
  kRegImageSource = 0x020,           // RO kImageSource* of the running FPGA image
  kRegImageVersion = 0x024,          // RO version field of the running image's header
  kRegReconfigurationCount = 0x028,  // RO reconfigurations since the board was made
  kRegRequestCount = 0x02C,          // RO requests answered, bits 0-31 (the board's clock)
  kRegScratchFirst = 0x040,          // RW 16 scratch registers, 0x040 to 0x07C
  kRegScratchLast = 0x07C,
  kRegSensorFaults = 0x100,  // RW kSensorFault* bits: faults the sensors simulate on request
};
inline constexpr uint32_t kScratchCount = (kRegScratchLast - kRegScratchFirst) / 4 + 1;

inline constexpr uint32_t kBoardIdValue = 0x1D0FC0DE;
inline constexpr uint32_t kFirmwareVersionValue = 0x00010002;

inline constexpr uint32_t kStatusThermalShutdown = 1u << 0;
inline constexpr uint32_t kStatusUserImage = 1u << 1;  // running an image loaded by the user

// Sensor faults, off on a new board; set by a BAR write to kRegSensorFaults so that a
// program can show how the library reports them.
inline constexpr uint32_t kSensorFaultClockOutOfRange = 1u << 0;  // counter 3 at 400 MHz
inline constexpr uint32_t kSensorFaultClockLost = 1u << 1;        // counter 0 reads 0
inline constexpr uint32_t kSensorFaultMask = kSensorFaultClockOutOfRange | kSensorFaultClockLost;

inline constexpr uint32_t kImageSourceFactory = 0;
inline constexpr uint32_t kImageSourceFlash = 1;
inline constexpr uint32_t kImageSourceSdram = 2;

inline constexpr uint32_t kFactoryImageVersion = 0x00010000;
inline constexpr uint32_t kFactoryCpldVersion = 0x00000100;

// ---- memories -------------------------------------------------------------------------
inline constexpr uint64_t kMiB = 1024 * 1024;

// SDRAM: byte addresses 0 to kSdramSize - 1, no alignment rule.
inline constexpr uint64_t kSdramSize = 512 * kMiB;
// writeFpgaImageToSdram places the image here; it may fill the region up to the end.
inline constexpr uint32_t kFpgaImageAddress = 0x18000000;
inline constexpr uint64_t kFpgaImageRegionSize = kSdramSize - kFpgaImageAddress;

// Flash: four banks of 64 MiB. flashParam1 is a byte offset inside the bank that
// flashParam2 names; an operation stays inside its bank. Erased bytes read 0xFF.
inline constexpr uint64_t kFlashSize = 256 * kMiB;
inline constexpr uint32_t kFlashBankCount = 4;
inline constexpr uint64_t kFlashBankSize = kFlashSize / kFlashBankCount;
inline constexpr uint32_t kFlashSectorSize = 64 * 1024;  // the erase unit

// ---- sensors --------------------------------------------------------------------------
inline constexpr uint32_t kFrequencyChannelCount = 4;
inline constexpr uint32_t kTemperatureChannelCount = 3;
inline constexpr uint32_t kPowerChannelCount = 3;

inline constexpr uint32_t kDefaultShutdownThreshold = 100;  // degrees Celsius
inline constexpr uint32_t kMaxShutdownThreshold = 120;

// ---- byte streams and configuration data -----------------------------------------------
inline constexpr uint32_t kStreamCount = 8;             // streams holding data at once
inline constexpr uint32_t kStreamCapacity = 64 * 1024;  // bytes each
inline constexpr uint32_t kCpldMaxLength = 1024 * 1024;

}  // namespace kqvexilbdu::emu::board
