#include "tools/kqvyrbd/validate/keptArea.h"

#include <cstddef>
#include <cstring>

#include "base/text/shownText.h"
#include "tools/kqvyrbd/library/boardModel.h"
#include "tools/kqvyrbd/output/progress.h"
#include "tools/kqvyrbd/platform/interrupt.h"
#include "tools/kqvyrbd/toolErrors.h"
#include "tools/kqvyrbd/validate/checks.h"
#include "tools/kqvyrbd/validate/sdramTest.h"

namespace kqvexilbdu::tool {
namespace {

// The file: this header (little-endian), then the area's bytes. The CRC-32 covers the
// header (with `crc` 0) and the bytes.
struct tAreaHeader {
  char magic[8];  // "KQVAREA1"
  uint32_t rin;
  uint32_t address;
  uint32_t length;
  uint32_t crc;
};
static_assert(sizeof(tAreaHeader) == 24);
static_assert(offsetof(tAreaHeader, address) == 12);
static_assert(offsetof(tAreaHeader, crc) == 20);

constexpr char kMagic[8] = {'K', 'Q', 'V', 'A', 'R', 'E', 'A', '1'};

std::string rinText(uint32_t rin) { return std::to_string(rin); }

}  // namespace

tKeptAreaFile::tKeptAreaFile(const tKeptFolder& folder, uint32_t rin)
    : folder_(folder), rin_(rin), name_("validate-sdram-rin" + rinText(rin) + ".kept") {}

std::optional<tKeptArea> tKeptAreaFile::load() const {
  const auto loaded = folder_.load(name_, sizeof(tAreaHeader) + emu::board::kSdramSize);
  if (!loaded) return std::nullopt;
  const std::vector<uint8_t>& bytes = *loaded;
  tAreaHeader header{};
  if (bytes.size() >= sizeof header) std::memcpy(&header, bytes.data(), sizeof header);
  const auto kept = std::span(bytes).subspan(std::min(bytes.size(), sizeof header));
  if (bytes.size() < sizeof header || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
      header.rin != rin_ || header.length != kept.size() ||
      uint64_t{header.address} + header.length > emu::board::kSdramSize ||
      keptChecksumOf(header, kept) != header.crc) {
    throw tToolError(emu::shownText(path()) +
                     " is damaged or not the file of an interrupted validate; it is left as it "
                     "is: if the SDRAM area it kept holds nothing you need, remove the file");
  }
  return tKeptArea{header.address, std::vector<uint8_t>(kept.begin(), kept.end())};
}

void tKeptAreaFile::store(uint32_t address, std::span<const uint8_t> bytes) const {
  if (!enabled()) return;
  tAreaHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.rin = rin_;
  header.address = address;
  header.length = static_cast<uint32_t>(bytes.size());
  header.crc = keptChecksumOf(header, bytes);
  std::vector<uint8_t> file(reinterpret_cast<const uint8_t*>(&header),
                            reinterpret_cast<const uint8_t*>(&header) + sizeof header);
  file.insert(file.end(), bytes.begin(), bytes.end());
  std::string error;
  if (folder_.store(name_, file, error)) return;
  throw tToolError("the area's bytes could not be kept in a file before the test: " + error);
}

std::string describe(const tKeptArea& kept) {
  return mebibytes(kept.bytes.size()) + " at " + hexWord(kept.address);
}

std::optional<std::string> putBackArea(uint32_t rin, const char* key, const tKeptArea& kept) {
  const tInterruptsDeferred deferred;
  tSdramTest test(rin, key, {kept.address, static_cast<uint32_t>(kept.bytes.size())}, 0);
  return test.restore(kept.bytes);
}

void putBackKeptAreaFirst(tCommandContext& context, uint32_t rin, const char* key, uint64_t address,
                          uint64_t length) {
  const tKeptFolder folder(context.simulatedBoards(), "validate");
  const tKeptAreaFile file(folder, rin);
  const auto kept = file.load();
  if (!kept) return;
  const uint64_t end = kept->address + kept->bytes.size();
  if (address >= end || address + length <= kept->address) return;  // elsewhere in SDRAM
  const std::string where = describe(*kept);
  if (key == nullptr) {
    throw tToolError("an interrupted validate left its test patterns in SDRAM (" + where +
                     ") and the bytes that were there in " + emu::shownText(file.path()) +
                     ": run 'kqvyrbd validate --rin " + rinText(rin) +
                     "' with the board's key to put them back first");
  }
  if (const auto failure = putBackArea(rin, key, *kept)) {
    throw tToolError("the bytes an interrupted validate kept in " + emu::shownText(file.path()) +
                     " could not be put back (" + *failure + "); they stay in the file");
  }
  file.remove();
  context.report().note("Put back first the " + where +
                        " of SDRAM that an interrupted validate kept in " +
                        emu::shownText(file.path()) + ".");
}

}  // namespace kqvexilbdu::tool
