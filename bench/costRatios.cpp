// The ratios of the costs that must stay near their floor, in one run: a call on the last
// of 64 boards against a call on the only board, a 4 KiB SDRAM read against a register
// read, and 16 MiB SDRAM reads and writes against a memcpy of the same bytes. Each ratio
// is the median over rounds in which both sides are timed in turns, so that both see the
// same machine (a shared host drifts between separate measurements).
//
//   kqvyrbd_cost_ratios [rounds]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "include/kqVyrBDu.h"
#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"

namespace {

using kqvexilbdu::emu::tSimulatedSystem;
using tClock = std::chrono::steady_clock;

// Seconds per call of `call`, repeated until about `budget` has passed.
double secondsPerCall(const std::function<bool()>& call, std::chrono::microseconds budget) {
  uint64_t calls = 0;
  const auto start = tClock::now();
  auto now = start;
  do {
    for (int repeat = 0; repeat < 8; ++repeat, ++calls) {
      if (!call()) {
        std::fprintf(stderr, "a measured call failed\n");
        std::exit(1);
      }
    }
    now = tClock::now();
  } while (now - start < budget);
  return std::chrono::duration<double>(now - start).count() / static_cast<double>(calls);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct tRatio {
  const char* name;
  const char* limit;
  std::function<bool()> measured;
  std::function<bool()> yardstick;
  std::chrono::microseconds budget;
  std::vector<double> ratios;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const uint32_t keyDigest = kqvexilbdu::emu::simulatedBoardKeyDigest();
  const std::string key = kqvexilbdu::emu::simulatedBoardKey();

  // One process holds one set of boards at a time: the lone board's call and the 64th
  // board's call are timed with a system of each, made anew in every round.
  constexpr unsigned kBoards = 64;
  constexpr uint32_t kBulk = 16u << 20;
  constexpr uint32_t kSmall = 4096;
  std::vector<uint8_t> source(kBulk);
  for (size_t index = 0; index < source.size(); ++index) {
    source[index] = static_cast<uint8_t>(index * 131);
  }
  std::vector<uint8_t> destination(kBulk);
  uint32_t value = 0;

  std::vector<double> lastOfMany;
  std::vector<double> onlyOne;
  std::vector<tRatio> ratios;
  ratios.push_back({"4 KiB readSdram / readBar32",
                    "2",
                    [&] { return kqVyrBD_readSdram(1, 0, destination.data(), kSmall) == 0; },
                    [&] { return kqVyrBD_readBar32(1, 0, &value) == 0; },
                    std::chrono::microseconds(20000),
                    {}});
  ratios.push_back({"memcpy / 16 MiB readSdram",
                    "0.9 (at least)",
                    [&] { return kqVyrBD_readSdram(1, 0, destination.data(), kBulk) == 0; },
                    [&] {
                      std::memcpy(destination.data(), source.data(), kBulk);
                      return true;
                    },
                    std::chrono::microseconds(20000),
                    {}});
  ratios.push_back(
      {"memcpy / 16 MiB writeSdram",
       "0.9 (at least)",
       [&] { return kqVyrBD_writeSdram(1, 0, source.data(), kBulk, key.c_str()) == 0; },
       [&] {
         std::memcpy(destination.data(), source.data(), kBulk);
         return true;
       },
       std::chrono::microseconds(20000),
       {}});

  for (int round = 0; round < rounds; ++round) {
    {
      const tSimulatedSystem one(1, "", keyDigest);
      if (kqVyrBD_writeSdram(1, 0, source.data(), kBulk, key.c_str()) != 0) {
        std::fprintf(stderr, "writeSdram failed\n");
        return 1;
      }
      onlyOne.push_back(secondsPerCall([&] { return kqVyrBD_readBar32(1, 0, &value) == 0; },
                                       std::chrono::microseconds(10000)));
      for (tRatio& ratio : ratios) {
        const double measured = secondsPerCall(ratio.measured, ratio.budget);
        const double yardstick = secondsPerCall(ratio.yardstick, ratio.budget);
        // The bulk ratios are speeds (memcpy's time over the transfer's), the others costs.
        const bool speed = std::strncmp(ratio.name, "memcpy", 6) == 0;
        ratio.ratios.push_back(speed ? yardstick / measured : measured / yardstick);
      }
    }
    const tSimulatedSystem many(kBoards, "", keyDigest);
    lastOfMany.push_back(secondsPerCall([&] { return kqVyrBD_readBar32(kBoards, 0, &value) == 0; },
                                        std::chrono::microseconds(10000)));
  }

  std::vector<double> boardRatios;
  for (size_t round = 0; round < lastOfMany.size(); ++round) {
    boardRatios.push_back(lastOfMany[round] / onlyOne[round]);
  }
  std::printf("%-34s %10s  %s\n", "ratio (median of rounds)", "value", "limit");
  std::printf("%-34s %10.2f  %s   (%.0f ns / %.0f ns)\n", "board 64 of 64 / board 1 of 1",
              median(boardRatios), "30", median(lastOfMany) * 1e9, median(onlyOne) * 1e9);
  for (const tRatio& ratio : ratios) {
    std::printf("%-34s %10.2f  %s\n", ratio.name, median(ratio.ratios), ratio.limit);
  }
  return 0;
}
