// The tour's first steps: finding boards, readings, keys, registers, SDRAM, byte streams.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/driver/driverStatus.h"
#include "kqVyrBDu.h"
#include "sim/hardware/boardMap.h"
#include "tools/kqvyrbd/demo/demoSteps.h"

namespace kqvexilbdu::tool {
namespace {

using namespace emu;

std::string realText(double value, const char* unit) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f %s", value, unit);
  return text;
}

// `text` in double quotes.
std::string quoted(std::string_view text) {
  std::string shown = "\"";
  shown.append(text);
  shown += '"';
  return shown;
}

// A test pattern that differs from byte to byte and from run to run of the same length.
std::vector<uint8_t> pattern(size_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  uint32_t state = seed | 1;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state >> 8);
  }
  return bytes;
}

}  // namespace

void tourBoards(tTour& tour, tTourBoards& boards) {
  tour.step("Find the boards",
            {"The tour made two simulated boards. Each sits behind a device interface of the "
             "board driver, as a real board does, and the library finds a board by asking every "
             "interface for its RIN (the number by which the API names a board) or its serial "
             "number.",
             "Nothing is kept between calls: every call below enumerates the interfaces, opens "
             "its board, sends one request to the driver and closes the board again."});
  for (const uint64_t serial : boards.serialNumbers) {
    uint32_t rin = 0;
    const int32_t status = kqVyrBD_getRINFromSerialNum(serial, &rin);
    tour.call("kqVyrBD_getRINFromSerialNum", hexText(serial, 16), "RIN " + std::to_string(rin),
              status);
  }
  uint32_t rin = 0;
  const int32_t status = kqVyrBD_getRINFromSerialNum(0x1234, &rin);
  tour.call("kqVyrBD_getRINFromSerialNum", "0x1234", "RIN " + hexText(rin), status,
            KQVYRBD_STATUS_BOARD_NOT_FOUND);
  tour.remark("A serial number that no board has gives the library's -410019 and RIN 0xFFFFFFFF.");
}

void tourSensors(tTour& tour, tTourBoards& boards) {
  tour.step("Read the sensors",
            {"Temperatures and power figures arrive in thousandths from the driver; the library "
             "turns them into degrees Celsius and watts."});
  for (uint32_t channel = 0; channel < 3; ++channel) {
    double temperature = 0.0;
    const int32_t status = kqVyrBD_readTemperature(1, channel, &temperature);
    tour.call("kqVyrBD_readTemperature", "1, " + std::to_string(channel),
              realText(temperature, "°C"), status);
  }
  for (uint32_t rin = 1; rin <= 2; ++rin) {
    double power = 0.0;
    const int32_t status = kqVyrBD_readPower(rin, 0, &power);
    tour.call("kqVyrBD_readPower", std::to_string(rin) + ", 0", realText(power, "W"), status);
  }
  auto readCounter = [&tour](uint32_t channel, int32_t expected) {
    uint32_t frequency = 0;
    uint8_t detected = 0;
    const int32_t status = kqVyrBD_readFpgaFrequencyCounter(1, channel, &frequency, &detected);
    tour.call("kqVyrBD_readFpgaFrequencyCounter", "1, " + std::to_string(channel),
              std::to_string(frequency) + " Hz" + (detected != 0 ? "" : ", not detected"), status,
              expected);
  };
  for (uint32_t channel = 0; channel < 4; ++channel) readCounter(channel, 0);
  // A new simulated board is healthy; its sensor-fault register makes counter 3 run away.
  int32_t status = kqVyrBD_writeBar32(1, emu::board::kRegSensorFaults,
                                      emu::board::kSensorFaultClockOutOfRange, boards.key);
  tour.call("kqVyrBD_writeBar32", "1, 0x100, 1, key", "sensor fault on", status);
  readCounter(3, KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE);
  status = kqVyrBD_writeBar32(1, emu::board::kRegSensorFaults, 0, boards.key);
  tour.call("kqVyrBD_writeBar32", "1, 0x100, 0, key", "sensor fault off", status);
  tour.remark(
      "A counter that reads 0 has nothing connected: no error, just not detected. Then the "
      "simulated board's sensor-fault register (0x100) drove counter 3 to 400 MHz: a reading "
      "outside 2000 Hz to 333.33 MHz is the library's own error -410011, which still delivers "
      "the reading.");
}

void tourKeys(tTour& tour, tTourBoards& boards) {
  tour.step("Keys and the shutdown threshold",
            {"Every call that changes a board carries a digest of a key; the board refuses a "
             "digest that is not its own. The tour uses the simulated boards' key setting "
             "(KQVYRBD_SIM_KEY, or its default). kqvyrbd never prints a key."});
  int32_t status = kqVyrBD_writeTemperatureShutdownThreshold(1, 90, boards.key);
  tour.call("kqVyrBD_writeTemperatureShutdownThreshold", "1, 90, key", "threshold 90", status);
  status = kqVyrBD_writeTemperatureShutdownThreshold(1, 70, boards.wrongKey.c_str());
  tour.call("kqVyrBD_writeTemperatureShutdownThreshold", "1, 70, wrong key", "refused", status,
            kDriverStatusKeyRefused);
  status = kqVyrBD_writeTemperatureShutdownThreshold(1, 121, boards.key);
  tour.call("kqVyrBD_writeTemperatureShutdownThreshold", "1, 121, key", "refused by the library",
            status, KQVYRBD_STATUS_INVALID_PARAMETER);
  uint32_t threshold = 0;
  status = kqVyrBD_readBar32(1, 0x018, &threshold);
  tour.call("kqVyrBD_readBar32", "1, 0x018", "threshold " + std::to_string(threshold), status);
  tour.check("the threshold is still 90", threshold == 90);
  tour.remark(
      "Codes from -420001 down are the board's own answers; -52005 comes from the library, which "
      "tests its arguments before anything is sent.");
}

void tourRegisters(tTour& tour, tTourBoards& boards) {
  tour.step("Registers behind the BAR",
            {"kqVyrBD_readBar32 and kqVyrBD_writeBar32 move one 32-bit register. A simulated board "
             "shows its id, versions and state in read-only registers and has 16 scratch "
             "registers from 0x040."});
  uint32_t value = 0;
  int32_t status = kqVyrBD_readBar32(1, 0x000, &value);
  tour.call("kqVyrBD_readBar32", "1, 0x000", "board id " + hexText(value), status);
  status = kqVyrBD_readBar32(1, 0x004, &value);
  tour.call("kqVyrBD_readBar32", "1, 0x004", "firmware " + hexText(value), status);
  status = kqVyrBD_writeBar32(1, 0x040, 0xCAFEF00D, boards.key);
  tour.call("kqVyrBD_writeBar32", "1, 0x040, 0xCAFEF00D, key", "written", status);
  status = kqVyrBD_readBar32(1, 0x040, &value);
  tour.call("kqVyrBD_readBar32", "1, 0x040", hexText(value), status);
  tour.check("the scratch register holds 0xCAFEF00D", value == 0xCAFEF00D);
  status = kqVyrBD_writeBar32(1, 0x000, 0, boards.key);
  tour.call("kqVyrBD_writeBar32", "1, 0x000, 0, key", "refused", status,
            kDriverStatusReadOnlyRegister);
  status = kqVyrBD_readBar32(1, 0x042, &value);
  tour.call("kqVyrBD_readBar32", "1, 0x042", "refused", status, kDriverStatusMisaligned);
}

void tourSdram(tTour& tour, tTourBoards& boards) {
  tour.step("SDRAM",
            {"Bulk data never passes through the library's own buffers: the request carries the "
             "address of the application's buffer and the driver reads or fills it during the "
             "call. One call moves the whole block."});
  constexpr uint32_t kAddress = 0x00100000;
  const auto written = pattern(1 << 20, 0x5EED);
  int32_t status = kqVyrBD_writeSdram(1, kAddress, written.data(),
                                      static_cast<uint32_t>(written.size()), boards.key);
  tour.call("kqVyrBD_writeSdram", "1, 0x00100000, 1 MiB, key", "written", status);
  std::vector<uint8_t> read(written.size());
  status = kqVyrBD_readSdram(1, kAddress, read.data(), static_cast<uint32_t>(read.size()));
  tour.call("kqVyrBD_readSdram", "1, 0x00100000, 1 MiB", "read", status);
  tour.check("board 1 gave back the same 1 MiB", read == written);

  const auto other = pattern(4096, 0xBAD);
  status = kqVyrBD_writeSdram(1, kAddress, other.data(), static_cast<uint32_t>(other.size()),
                              boards.wrongKey.c_str());
  tour.call("kqVyrBD_writeSdram", "1, 0x00100000, 4 KiB, wrong key", "refused", status,
            kDriverStatusKeyRefused);
  status = kqVyrBD_readSdram(1, kAddress, read.data(), 4096);
  tour.call("kqVyrBD_readSdram", "1, 0x00100000, 4 KiB", "read", status);
  tour.check("the refused write changed nothing",
             std::equal(read.begin(), read.begin() + 4096, written.begin()));

  status = kqVyrBD_readSdram(2, kAddress, read.data(), static_cast<uint32_t>(read.size()));
  tour.call("kqVyrBD_readSdram", "2, 0x00100000, 1 MiB", "read", status);
  tour.check("board 2 is untouched (blank)",
             std::all_of(read.begin(), read.end(), [](uint8_t byte) { return byte == 0; }));
}

void tourStreams(tTour& tour, tTourBoards& boards) {
  tour.step("Byte streams",
            {"A byte stream of the driver is chosen by three parameters. A simulated board loops "
             "each stream back: what is written comes back out, first in first out."});
  constexpr char kMessage[] = "hello from the tour";
  const auto length = static_cast<uint32_t>(std::strlen(kMessage));
  int32_t status = kqVyrBD_writeByteStream(1, 7, 0, 0, kMessage, length, 0, boards.key);
  tour.call("kqVyrBD_writeByteStream", "1, 7, 0, 0, " + quoted(kMessage) + ", key",
            std::to_string(length) + " bytes written", status);
  char reply[256] = {};
  uint32_t bytesRead = 0;
  status = kqVyrBD_readByteStream(1, 7, 0, 0, reply, sizeof reply, &bytesRead);
  tour.call("kqVyrBD_readByteStream", "1, 7, 0, 0, 256 bytes",
            quoted(std::string_view(reply, std::min<size_t>(bytesRead, sizeof reply))), status);
  tour.check("the stream gave the message back",
             bytesRead == length && std::memcmp(reply, kMessage, length) == 0);
  status = kqVyrBD_readByteStream(1, 7, 0, 0, reply, sizeof reply, &bytesRead);
  tour.call("kqVyrBD_readByteStream", "1, 7, 0, 0, 256 bytes", std::to_string(bytesRead) + " bytes",
            status, kDriverStatusStreamEmpty);
  tour.remark("An empty stream answers with a warning: a positive code, the call still worked.");
}

}  // namespace kqvexilbdu::tool
