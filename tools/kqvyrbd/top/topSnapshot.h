// What `top` shows, as it stands at one moment: for each board its identity, its health and
// every reading with its recent history. The screen is drawn from this alone
// (topScreen.h), so that it can be tested without a terminal or a board; a source
// (iTopSource) fills it from the boards.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kqvyrbd/board/readings.h"

namespace kqvexilbdu::tool {

// One sample of a reading: its value, or none when the call failed (a gap in the history,
// never a 0), and the status the call answered.
struct tTopPoint {
  std::optional<double> value;
  int32_t status = 0;
  // The driver's reading that came with a status saying it is out of the library's range
  // (a frequency counter that runs away): shown with that status, kept out of the history.
  std::optional<double> outOfRange;
};

struct tTopSeries {
  tChannel source{};
  std::string label;               // "temperature 0"
  std::vector<tTopPoint> history;  // oldest first; the last one is the current reading
  bool detected = true;            // frequency counters: a clock was seen at the last reading
  std::optional<double> minimum;   // over the samples with a value
  std::optional<double> maximum;
};

// The board's health as its registers and readings tell it; what could not be read is
// left empty.
struct tTopHealth {
  std::optional<bool> thermalShutdown;
  std::optional<uint32_t> shutdownThreshold;  // degrees Celsius
  std::optional<uint32_t> sensorFaults;       // the fault bits, 0 for none
};

struct tTopBoard {
  uint32_t rin = 0;
  std::optional<uint64_t> serialNumber;
  // A board that stopped answering stays in the view, shown as gone with the status of the
  // call that missed it and the time it was last seen.
  bool present = true;
  int32_t goneStatus = 0;
  std::string lastSeen;  // "21:04:07", empty when never seen
  tTopHealth health;
  std::vector<tTopSeries> series;
};

struct tTopSnapshot {
  std::vector<tTopBoard> boards;
};

// Where `top` gets its snapshots. snapshot() reads the boards when its last reading is
// older than `interval`, and otherwise answers from what it has, so that a redraw (a key,
// a resize) costs no call to the driver.
class iTopSource {
 public:
  virtual ~iTopSource() = default;
  virtual tTopSnapshot snapshot(std::chrono::milliseconds interval) = 0;
};

}  // namespace kqvexilbdu::tool
