// What one scrape of the exporter costs on 16 simulated boards: a sweep of every reading of
// every board (the sampler's interval passed) and the Prometheus text of it; beside it a
// scrape served from the kept readings. The last one runs 10,000 sweeping scrapes and
// reports how much the resident memory grew over them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "sim/device/tSimulatedSystem.h"
#include "sim/environment/simulatedKey.h"
#include "tools/kqvyrbd/exporter/exporter.h"

namespace {

using namespace kqvexilbdu;
using namespace std::chrono_literals;

constexpr unsigned kBoards = 16;

struct tScrapeBench {
  explicit tScrapeBench(std::chrono::milliseconds interval)
      : system(kBoards, "", emu::simulatedBoardKeyDigest()),
        sampler(optionsFor(interval), tool::watch::boardSourceFor(nullptr)),
        exporter(sampler, {"bench", "", true}) {}

  static tool::watch::tSamplerOptions optionsFor(std::chrono::milliseconds interval) {
    tool::watch::tSamplerOptions options;
    options.interval = interval;
    return options;
  }

  emu::tSimulatedSystem system;
  tool::watch::tSampler sampler;
  tool::watch::tExporter exporter;
};

// Resident memory (KiB) less the boards' memories, the mappings of 256 MiB and more that
// the simulation reserves whole and touches as it pleases.
long residentKib() {
  std::ifstream maps("/proc/self/smaps");
  long total = 0;
  unsigned long long size = 0;
  std::string first;
  while (maps >> first) {
    const size_t dash = first.find('-');
    if (dash != std::string::npos && first.back() != ':') {
      size = std::stoull(first.substr(dash + 1), nullptr, 16) - std::stoull(first, nullptr, 16);
    } else if (first == "Rss:") {
      long kib = 0;
      maps >> kib;
      if (size < 256ull * 1024 * 1024) total += kib;
    }
    maps.ignore(1 << 20, '\n');
  }
  return total;
}

void BM_ScrapeSixteenBoards(benchmark::State& state) {
  tScrapeBench bench(0ms);  // every scrape reads every board
  for (auto _ : state) benchmark::DoNotOptimize(bench.exporter.scrape());
  state.counters["boards"] = kBoards;
  state.counters["bytes"] = static_cast<double>(bench.exporter.scrape().size());
}
BENCHMARK(BM_ScrapeSixteenBoards)->Unit(benchmark::kMillisecond);

void BM_ScrapeSixteenBoardsFromKeptReadings(benchmark::State& state) {
  tScrapeBench bench(1h);
  bench.exporter.scrape();
  for (auto _ : state) benchmark::DoNotOptimize(bench.exporter.scrape());
}
BENCHMARK(BM_ScrapeSixteenBoardsFromKeptReadings)->Unit(benchmark::kMicrosecond);

void BM_TenThousandScrapesMemory(benchmark::State& state) {
  tScrapeBench bench(0ms);
  for (int warm = 0; warm < 100; ++warm) bench.exporter.scrape();
  const long before = residentKib();
  for (auto _ : state) {
    for (int scrape = 0; scrape < 10000; ++scrape)
      benchmark::DoNotOptimize(bench.exporter.scrape());
  }
  state.counters["rss_growth_kib"] = static_cast<double>(residentKib() - before);
}
BENCHMARK(BM_TenThousandScrapesMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
