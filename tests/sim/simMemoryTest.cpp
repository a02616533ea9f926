// SDRAM, flash and byte streams of the simulated board, at the request level: bulk data
// moves through the caller's buffer address, every address and length is checked, and a
// bad buffer gives a driver status, never a crash.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "sim/hardware/boardMap.h"
#include "tests/sim/simRequest.h"

namespace kqvexilbdu::emu::test {
namespace {

using namespace board;

// Pages of the process: `accessiblePages` readable and writable, then one neither, so
// that a buffer can run off the end of accessible memory.
class tGuardedPages {
 public:
  explicit tGuardedPages(size_t accessiblePages = 1)
      : size_(static_cast<size_t>(sysconf(_SC_PAGESIZE)) * accessiblePages),
        total_(size_ + static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    void* mapped =
        mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
    if (base_ != nullptr) mprotect(base_ + size_, total_ - size_, PROT_NONE);
  }
  ~tGuardedPages() {
    if (base_ != nullptr) munmap(base_, total_);
  }
  uint8_t* accessible() const { return base_; }
  uint8_t* guard() const { return base_ + size_; }
  size_t pageSize() const { return size_; }  // the accessible bytes
  void makeReadOnly() const { mprotect(base_, size_, PROT_READ); }

 private:
  size_t size_;
  size_t total_;
  uint8_t* base_;
};

class SimMemory : public tSimBoardTest {
 protected:
  // A read into `pages` made read-only is refused and leaves them as they were.
  void expectReadOnlyBufferLeftAlone(const tGuardedPages& pages, size_t length) const {
    std::memset(pages.accessible(), 0x5A, length);
    pages.makeReadOnly();
    EXPECT_EQ(readSdram(0, pages.accessible(), static_cast<uint32_t>(length)),
              kDriverStatusBufferNotAccessible);
    EXPECT_TRUE(std::all_of(pages.accessible(), pages.accessible() + length,
                            [](uint8_t byte) { return byte == 0x5A; }));
  }

  int32_t writeFlash(uint32_t offset, uint32_t bank, const void* buffer, uint32_t length,
                     bool verify = false, bool eraseFirst = false,
                     uint32_t digest = kTestKeyDigest) const {
    return device().status(
        kWriteFlashRequestCode,
        tWriteFlashInput{
            offset, bank, addressOf(buffer), length, verify, eraseFirst, {}, digest, 0});
  }
  int32_t readFlash(uint32_t offset, uint32_t bank, void* buffer, uint32_t length) const {
    return device().status(kReadFlashRequestCode,
                           tReadFlashInput{offset, bank, addressOf(buffer), length, 0, {}, 0, 0});
  }
  int32_t clearFlash(uint32_t offset, uint32_t bank, uint32_t length, bool wholeBank = false,
                     uint32_t digest = kTestKeyDigest) const {
    return device().status(kClearFlashRequestCode,
                           tClearFlashInput{offset, bank, length, wholeBank, {}, digest, 0});
  }
  int32_t writeStream(tStreamName name, const void* buffer, uint32_t length, bool discard = false,
                      uint32_t digest = kTestKeyDigest) const {
    return device().status(kWriteByteStreamRequestCode, tWriteByteStreamInput{name.param1,
                                                                              name.param2,
                                                                              name.param3,
                                                                              0,
                                                                              addressOf(buffer),
                                                                              length,
                                                                              discard,
                                                                              {},
                                                                              digest,
                                                                              0});
  }
  tReadByteStreamOutput readStream(tStreamName name, void* buffer, uint32_t length) const {
    return device().send<tReadByteStreamOutput>(
        kReadByteStreamRequestCode, tReadByteStreamInput{name.param1, name.param2, name.param3, 0,
                                                         addressOf(buffer), length, 0});
  }
  std::vector<uint8_t> flashBytes(uint64_t offset, size_t length) {
    std::vector<uint8_t> bytes(length);
    board().flash().read(offset, bytes.data(), length);
    return bytes;
  }
};

TEST_F(SimMemory, SdramKeepsWhatIsWrittenAcrossPagesUpToItsLastByte) {
  const std::vector<uint8_t> data = pattern(3 * tSparseMemory::kPageSize + 123, 1);
  const uint32_t address = tSparseMemory::kPageSize - 17;  // starts and ends inside pages
  ASSERT_EQ(writeSdram(address, data.data(), data.size()), kDriverStatusSuccess);
  std::vector<uint8_t> back(data.size());
  ASSERT_EQ(readSdram(address, back.data(), back.size()), kDriverStatusSuccess);
  EXPECT_EQ(back, data);
  EXPECT_EQ(board().sdram().pagesInUse(), 5u);

  const uint8_t last[2] = {0xC3, 0x3C};
  EXPECT_EQ(writeSdram(kSdramSize - 2, last, 2), kDriverStatusSuccess);
  uint8_t readBack[2] = {};
  EXPECT_EQ(readSdram(kSdramSize - 2, readBack, 2), kDriverStatusSuccess);
  EXPECT_EQ(std::memcmp(readBack, last, 2), 0);
  // Memory never written reads 0 and costs nothing.
  std::vector<uint8_t> blank(1000, 0xEE);
  EXPECT_EQ(readSdram(256 * kMiB, blank.data(), blank.size()), kDriverStatusSuccess);
  EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](uint8_t byte) { return byte == 0; }));
  EXPECT_EQ(board().sdram().allocatedBytes(), 6u * tSparseMemory::kPageSize);
}

// Runs of pages in use are moved as one piece: a blank page between two of them still
// reads blank (flash's 0xFF, not whatever its storage holds), and a write that stops part
// way keeps what it moved and what the pages held, and gives back the pages left blank.
TEST(SparseMemory, PiecesStopAtBlankPagesAndAStoppedWriteGivesBackOnlyBlankPages) {
  constexpr size_t kPage = tSparseMemory::kPageSize;
  tSparseMemory flash(4 * kPage, 0xFF);
  const std::vector<uint8_t> first = pattern(kPage, 3);
  const std::vector<uint8_t> third = pattern(kPage, 9);
  flash.write(0, first.data(), kPage);
  flash.write(2 * kPage, third.data(), kPage);
  flash.releasePages(2, 1);
  flash.write(2 * kPage, third.data(), kPage);  // storage once released, then used again

  std::vector<uint8_t> all(4 * kPage);
  flash.read(0, all.data(), all.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), all.begin()));
  EXPECT_TRUE(std::all_of(all.begin() + kPage, all.begin() + 2 * kPage,
                          [](uint8_t byte) { return byte == 0xFF; }));
  EXPECT_TRUE(std::equal(third.begin(), third.end(), all.begin() + 2 * kPage));
  EXPECT_TRUE(
      std::all_of(all.begin() + 3 * kPage, all.end(), [](uint8_t byte) { return byte == 0xFF; }));

  // A write over pages 0 to 3 that stops after 100 bytes.
  const bool moved = flash.visitForWriting(0, 4 * kPage, [](uint64_t, std::span<uint8_t> bytes) {
    std::fill_n(bytes.begin(), 100, uint8_t{0x11});
    return false;
  });
  EXPECT_FALSE(moved);
  EXPECT_EQ(flash.pagesInUse(), 2u);  // pages 1 and 3 were left blank and went back
  flash.read(0, all.data(), all.size());
  EXPECT_TRUE(
      std::all_of(all.begin(), all.begin() + 100, [](uint8_t byte) { return byte == 0x11; }));
  EXPECT_TRUE(std::equal(first.begin() + 100, first.end(), all.begin() + 100));
  EXPECT_TRUE(std::equal(third.begin(), third.end(), all.begin() + 2 * kPage));
}

TEST_F(SimMemory, BadSdramRangesAndBuffersGiveAStatusAndChangeNothing) {
  tGuardedPages pages;
  ASSERT_NE(pages.accessible(), nullptr);
  uint8_t* buffer = pages.accessible();
  std::memset(buffer, 0x77, pages.pageSize());
  struct tCase {
    const char* what;
    uint32_t address;
    uint64_t buffer;
    uint32_t length;
    int32_t status;
  };
  const uint64_t good = addressOf(buffer);
  const tCase cases[] = {
      {"one byte past the end", kSdramSize - 1, good, 2, kDriverStatusAddressOutOfRange},
      {"address past the end", kSdramSize, good, 1, kDriverStatusAddressOutOfRange},
      {"wraps 32 bits", 0xFFFFFFF0u, good, 0x20, kDriverStatusAddressOutOfRange},
      {"largest length", 0, good, 0xFFFFFFFFu, kDriverStatusAddressOutOfRange},
      {"null buffer", 0, 0, 16, kDriverStatusNullBuffer},
      {"buffer wraps 64 bits", 0, UINT64_MAX - 7, 16, kDriverStatusBufferNotAccessible},
      {"unmapped buffer", 0, addressOf(pages.guard()), 16, kDriverStatusBufferNotAccessible},
      {"low address", 0, 0x10, 16, kDriverStatusBufferNotAccessible},
  };
  for (const tCase& entry : cases) {
    SCOPED_TRACE(entry.what);
    EXPECT_EQ(device().status(kWriteSdramRequestCode,
                              tWriteSdramInput{entry.address, 0, entry.buffer, entry.length,
                                               kTestKeyDigest, 0, 0}),
              entry.status);
    EXPECT_EQ(device().status(kReadSdramRequestCode,
                              tReadSdramInput{entry.address, 0, entry.buffer, entry.length, 0}),
              entry.status);
  }
  EXPECT_EQ(board().sdram().pagesInUse(), 0u);
  EXPECT_EQ(writeSdram(0, buffer, 16, kWrongKeyDigest), kDriverStatusKeyRefused);
  EXPECT_EQ(board().sdram().pagesInUse(), 0u);

  // A buffer that runs into inaccessible memory part way moves what it can and reports.
  uint8_t* straddling = pages.guard() - 8;
  EXPECT_EQ(writeSdram(0, straddling, 16), kDriverStatusBufferNotAccessible);
  EXPECT_EQ(readSdram(0, straddling, 16), kDriverStatusBufferNotAccessible);
  // A read into memory the process may not write is refused, not a crash.
  pages.makeReadOnly();
  EXPECT_EQ(readSdram(0, buffer, 16), kDriverStatusBufferNotAccessible);
  EXPECT_EQ(buffer[0], 0x77);
}

// Large transfers take the plain copy for the memory the process' map vouches for; the
// rules stay those of the careful copy: a buffer running into inaccessible memory moves
// what lies before it and reports, a buffer the process may not write is left alone.
TEST_F(SimMemory, LargeTransfersKeepTheBufferRules) {
  const size_t systemPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  tGuardedPages pages((2 << 20) / systemPage);
  ASSERT_NE(pages.accessible(), nullptr);
  const size_t length = pages.pageSize();
  const std::vector<uint8_t> data = pattern(length, 5);
  std::memcpy(pages.accessible(), data.data(), length);

  ASSERT_EQ(writeSdram(0, pages.accessible(), length), kDriverStatusSuccess);
  std::vector<uint8_t> stored(length);
  board().sdram().read(0, stored.data(), length);
  EXPECT_EQ(stored, data);

  // One page more than is there: everything before the guard moved, then the refusal.
  const std::vector<uint8_t> other = pattern(length, 99);
  board().sdram().write(tSparseMemory::kPageSize, other.data(), length);
  EXPECT_EQ(writeSdram(tSparseMemory::kPageSize, pages.accessible(), length + systemPage),
            kDriverStatusBufferNotAccessible);
  board().sdram().read(tSparseMemory::kPageSize, stored.data(), length);
  EXPECT_EQ(stored, data);

  std::memset(pages.accessible(), 0, length);
  EXPECT_EQ(readSdram(tSparseMemory::kPageSize, pages.accessible(), length + systemPage),
            kDriverStatusBufferNotAccessible);
  EXPECT_EQ(std::memcmp(pages.accessible(), data.data(), length), 0);

  expectReadOnlyBufferLeftAlone(pages, length);
  // A read-only buffer is good to write from.
  EXPECT_EQ(writeSdram(0, pages.accessible(), length), kDriverStatusSuccess);
}

// Reads below the size where the process' map is asked probe the buffer with the kernel
// (the whole buffer up to a few pages, a byte of each page above): the rules stay those
// of the careful copy, also for a file's mapping that runs past the file's end (whose
// last page faults although the mapping allows the access).
TEST_F(SimMemory, SmallReadsKeepTheBufferRules) {
  const size_t systemPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (const size_t pagesRead : {size_t{1}, size_t{16}}) {
    SCOPED_TRACE(pagesRead);
    const size_t length = pagesRead * systemPage;
    const std::vector<uint8_t> data = pattern(length + systemPage, 7);
    board().sdram().write(0, data.data(), data.size());

    tGuardedPages pages(pagesRead);
    ASSERT_NE(pages.accessible(), nullptr);
    ASSERT_EQ(readSdram(0, pages.accessible(), length), kDriverStatusSuccess);
    EXPECT_EQ(std::memcmp(pages.accessible(), data.data(), length), 0);

    // Into the guard page: what lies before it arrives, then the refusal.
    std::memset(pages.accessible(), 0, length);
    EXPECT_EQ(readSdram(0, pages.accessible(), length + 8), kDriverStatusBufferNotAccessible);
    EXPECT_EQ(std::memcmp(pages.accessible(), data.data(), length), 0);

    expectReadOnlyBufferLeftAlone(pages, length);

    // A file of `length` bytes mapped one page longer.
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(ftruncate(fileno(file), static_cast<off_t>(length)), 0);
    void* mapped =
        mmap(nullptr, length + systemPage, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(file), 0);
    ASSERT_NE(mapped, MAP_FAILED);
    EXPECT_EQ(readSdram(0, mapped, length + systemPage), kDriverStatusBufferNotAccessible);
    EXPECT_EQ(std::memcmp(mapped, data.data(), length), 0);
    ASSERT_EQ(readSdram(0, mapped, length), kDriverStatusSuccess);
    munmap(mapped, length + systemPage);
    std::fclose(file);
  }
}

TEST_F(SimMemory, FlashWritesClearBitsOnlyAndClearsEraseWholeSectors) {
  std::vector<uint8_t> blank(64, 0);
  ASSERT_EQ(readFlash(100, 1, blank.data(), blank.size()), kDriverStatusSuccess);
  EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](uint8_t byte) { return byte == 0xFF; }));

  const uint64_t bank1 = kFlashBankSize;
  const uint8_t first[4] = {0xF0, 0x0F, 0xAA, 0xFF};
  const uint8_t second[4] = {0x3C, 0x3C, 0x55, 0x00};
  ASSERT_EQ(writeFlash(kFlashSectorSize - 2, 1, first, 4), kDriverStatusSuccess);
  // Without a clear in between, the second write can only clear more bits.
  ASSERT_EQ(writeFlash(kFlashSectorSize - 2, 1, second, 4), kDriverStatusSuccess);
  std::vector<uint8_t> both(4);
  ASSERT_EQ(readFlash(kFlashSectorSize - 2, 1, both.data(), 4), kDriverStatusSuccess);
  EXPECT_EQ(both, (std::vector<uint8_t>{0x30, 0x0C, 0x00, 0x00}));
  // With verify, the same write reports that the flash does not hold the data.
  EXPECT_EQ(writeFlash(kFlashSectorSize - 2, 1, first, 4, true), kDriverStatusFlashVerifyFailed);
  // A clear of one byte erases the whole sector that holds it, and only that sector.
  ASSERT_EQ(clearFlash(kFlashSectorSize, 1, 1), kDriverStatusSuccess);
  EXPECT_EQ(flashBytes(bank1 + kFlashSectorSize - 2, 4),
            (std::vector<uint8_t>{0x30, 0x0C, 0xFF, 0xFF}));
  // Erase-first writes as if the area was cleared just before.
  ASSERT_EQ(writeFlash(kFlashSectorSize - 2, 1, first, 4, true, true), kDriverStatusSuccess);
  EXPECT_EQ(flashBytes(bank1 + kFlashSectorSize - 2, 4), std::vector<uint8_t>(first, first + 4));
  // Erased sectors take no memory.
  ASSERT_EQ(clearFlash(0, 1, 1, true), kDriverStatusSuccess);
  EXPECT_EQ(board().flash().pagesInUse(), 0u);
}

TEST_F(SimMemory, FlashOperationsStayInsideTheirBankAndNeedTheKey) {
  const std::vector<uint8_t> data = pattern(256, 9);
  ASSERT_EQ(writeFlash(0, 2, data.data(), data.size()), kDriverStatusSuccess);
  const std::vector<uint8_t> stored = flashBytes(2 * kFlashBankSize, data.size());
  EXPECT_EQ(stored, data);

  const uint32_t end = static_cast<uint32_t>(kFlashBankSize);
  EXPECT_EQ(writeFlash(end - 128, 2, data.data(), data.size()), kDriverStatusAddressOutOfRange);
  EXPECT_EQ(writeFlash(0, kFlashBankCount, data.data(), data.size()),
            kDriverStatusAddressOutOfRange);
  EXPECT_EQ(clearFlash(end, 2, 1), kDriverStatusAddressOutOfRange);
  EXPECT_EQ(clearFlash(0, 0xFFFFFFFF, 1, true), kDriverStatusAddressOutOfRange);
  std::vector<uint8_t> back(data.size());
  EXPECT_EQ(readFlash(0xFFFFFFF0u, 2, back.data(), 32), kDriverStatusAddressOutOfRange);
  EXPECT_EQ(readFlash(0, 2, nullptr, 32), kDriverStatusNullBuffer);
  EXPECT_EQ(readFlash(0, 2, nullptr, 0), kDriverStatusSuccess);  // nothing to move

  EXPECT_EQ(clearFlash(0, 2, 1, false, kWrongKeyDigest), kDriverStatusKeyRefused);
  EXPECT_EQ(writeFlash(0, 2, back.data(), 16, false, true, kWrongKeyDigest),
            kDriverStatusKeyRefused);
  EXPECT_EQ(flashBytes(2 * kFlashBankSize, data.size()), data);
}

TEST_F(SimMemory, ByteStreamsLoopBackPerStreamFirstInFirstOut) {
  const tStreamName one{1, 2, 3};
  const tStreamName other{1, 2, 4};
  const std::vector<uint8_t> a = pattern(1000, 1);
  const std::vector<uint8_t> b = pattern(500, 2);
  ASSERT_EQ(writeStream(one, a.data(), 600), kDriverStatusSuccess);
  ASSERT_EQ(writeStream(other, b.data(), b.size()), kDriverStatusSuccess);
  ASSERT_EQ(writeStream(one, a.data() + 600, 400), kDriverStatusSuccess);

  std::vector<uint8_t> got(2000, 0);
  auto reply = readStream(one, got.data(), 300);
  EXPECT_EQ(reply.bytesRead, 300u);
  reply = readStream(one, got.data() + 300, 2000 - 300);
  EXPECT_EQ(reply.bytesRead, 700u);  // what was left
  EXPECT_EQ(reply.statusOut, kDriverStatusSuccess);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), got.begin()));
  reply = readStream(other, got.data(), 2000);
  EXPECT_EQ(reply.bytesRead, b.size());
  EXPECT_TRUE(std::equal(b.begin(), b.end(), got.begin()));

  reply = readStream(one, got.data(), 10);
  EXPECT_EQ(reply.statusOut, kDriverStatusStreamEmpty);
  EXPECT_EQ(reply.bytesRead, 0u);
  reply = readStream(one, nullptr, 0);  // a zero-length read asks for nothing
  EXPECT_EQ(reply.statusOut, kDriverStatusSuccess);
  EXPECT_EQ(readStream(one, nullptr, 10).statusOut, kDriverStatusNullBuffer);
}

TEST_F(SimMemory, ByteStreamsAreBoundedAndAllOrNothing) {
  const tStreamName name{7, 0, 0};
  const std::vector<uint8_t> data = pattern(kStreamCapacity, 3);
  // Fill, drain part, refill across the ring's end: order survives the wrap.
  ASSERT_EQ(writeStream(name, data.data(), 40'000), kDriverStatusSuccess);
  std::vector<uint8_t> got(kStreamCapacity);
  ASSERT_EQ(readStream(name, got.data(), 30'000).bytesRead, 30'000u);
  ASSERT_EQ(writeStream(name, data.data() + 40'000, kStreamCapacity - 40'000),
            kDriverStatusSuccess);
  ASSERT_EQ(writeStream(name, data.data(), 30'000), kDriverStatusSuccess);  // now full
  const uint8_t extra = 0;
  EXPECT_EQ(writeStream(name, &extra, 1), kDriverStatusStreamFull);
  ASSERT_EQ(readStream(name, got.data(), kStreamCapacity).bytesRead, kStreamCapacity);
  std::vector<uint8_t> expected(data.begin() + 30'000, data.end());
  expected.insert(expected.end(), data.begin(), data.begin() + 30'000);
  EXPECT_EQ(got, expected);

  // A write from memory that cannot be read leaves the stream as it was.
  ASSERT_EQ(writeStream(name, data.data(), 10), kDriverStatusSuccess);
  tGuardedPages pages;
  EXPECT_EQ(writeStream(name, pages.guard() - 4, 8), kDriverStatusBufferNotAccessible);
  EXPECT_EQ(writeStream(name, data.data(), 10, false, kWrongKeyDigest), kDriverStatusKeyRefused);
  EXPECT_EQ(readStream(name, got.data(), 100).bytesRead, 10u);
  // Discard drops what the stream holds before the write.
  ASSERT_EQ(writeStream(name, data.data(), 10), kDriverStatusSuccess);
  ASSERT_EQ(writeStream(name, data.data() + 100, 5, true), kDriverStatusSuccess);
  EXPECT_EQ(readStream(name, got.data(), 100).bytesRead, 5u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 5, data.begin() + 100));
}

TEST_F(SimMemory, OnlyALimitedNumberOfStreamsHoldData) {
  const uint8_t byte = 1;
  for (uint32_t stream = 0; stream < kStreamCount; ++stream) {
    ASSERT_EQ(writeStream({stream, 0, 0}, &byte, 1), kDriverStatusSuccess);
  }
  EXPECT_EQ(writeStream({kStreamCount, 0, 0}, &byte, 1), kDriverStatusTooManyStreams);
  uint8_t got = 0;
  ASSERT_EQ(readStream({0, 0, 0}, &got, 1).bytesRead, 1u);  // an emptied stream frees its slot
  EXPECT_EQ(writeStream({kStreamCount, 0, 0}, &byte, 1), kDriverStatusSuccess);
}

}  // namespace
}  // namespace kqvexilbdu::emu::test
