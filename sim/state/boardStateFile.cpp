#include "sim/state/boardStateFile.h"

#include <utility>

#include "base/text/shownText.h"
#include "sim/memory/pageFile.h"
#include "sim/state/boardStateText.h"

namespace kqvexilbdu::emu {
namespace {

constexpr const char* kSdramFileName = "sdram.memory";
constexpr const char* kFlashFileName = "flash.memory";
constexpr const char* kFormerSdramFileName = "sdram.pages";
constexpr const char* kFormerFlashFileName = "flash.pages";
constexpr const char* kRecordFileName = "board.shared";
constexpr const char* kMakingSuffix = ".new";
// Changes with the layout of tBoardState, so that a record of another build is refused.
constexpr uint32_t kStateLayout = 0x0001'0000u | static_cast<uint32_t>(sizeof(tBoardState));

// The files a board's folder may hold, with the temporary names they are made under.
constexpr const char* kBoardFileNames[] = {
    kStateFileName,       "board.txt.new",     kSdramFileName,  "sdram.memory.new",
    kFlashFileName,       "flash.memory.new",  kRecordFileName, "board.shared.new",
    kFormerSdramFileName, kFormerFlashFileName};

bool fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

// A memory of the earlier format is read from its page file (a missing one is blank).
bool loadFormerPages(const tStateFolder& folder, const char* name, tSparseMemory& memory,
                     std::string& error) {
  return folder.entryOf(name) == eEntry::kMissing || loadPages(folder, name, memory, error);
}

// Puts both memories in their files, those missing made blank. When either cannot be, the
// files made here go again, so that a refused state is left as it was.
bool keepMemories(const tStateFolder& folder, tSparseMemory& sdram, tSparseMemory& flash,
                  std::string& error) {
  const bool sdramExisted = folder.entryOf(kSdramFileName) != eEntry::kMissing;
  const bool flashExisted = folder.entryOf(kFlashFileName) != eEntry::kMissing;
  if (sdram.keepInFile(folder, kSdramFileName, error) &&
      flash.keepInFile(folder, kFlashFileName, error)) {
    return true;
  }
  std::string ignored;
  if (!sdramExisted) folder.remove(kSdramFileName, ignored);
  if (!flashExisted) folder.remove(kFlashFileName, ignored);
  return false;
}

// Empties and removes the folder `name` of what a board's creation puts there; anything
// else in it keeps it (the removal of the folder then fails with the reason).
bool removeBoardFolder(const tStateFolder& directory, const std::string& name, std::string& error) {
  tStateFolder folder;
  if (directory.entryOf(name) == eEntry::kFolder && directory.openFolder(name, folder, error)) {
    for (const char* file : kBoardFileNames) {
      if (!folder.remove(file, error)) return false;
    }
  }
  if (directory.entryOf(name) != eEntry::kFolder) return directory.remove(name, error);
  return directory.removeFolder(name, error);
}

// A folder board<N> that stands without board.txt may be made into the board only when it
// holds none of a board's files: those would be a damaged state, not a new board. Temporary
// files that an earlier version of this program left in it go.
bool clearWayForBoard(const tStateFolder& directory, const std::string& boardName,
                      std::string& error) {
  const eEntry entry = directory.entryOf(boardName);
  if (entry == eEntry::kMissing) return true;
  tStateFolder folder;
  if (entry != eEntry::kFolder || !directory.openFolder(boardName, folder, error)) {
    if (entry != eEntry::kFolder) {
      error = shownPath(directory.pathOf(boardName)) + ": not a folder; a board cannot be made";
    }
    return false;
  }
  for (const char* name : {kSdramFileName, kFlashFileName, kRecordFileName, kFormerSdramFileName,
                           kFormerFlashFileName}) {
    if (folder.entryOf(name) != eEntry::kMissing) {
      error = shownPath(folder.pathOf(name)) + ": a board's file without its " + kStateFileName;
      return false;
    }
  }
  for (const char* name :
       {"board.txt.new", "sdram.memory.new", "flash.memory.new", "board.shared.new"}) {
    if (!folder.remove(name, error)) return false;
  }
  return true;
}

// The whole board in the new folder `name`: both memory files, then board.txt.
// The memories' new files, mapped as they were made, where they may stay mapped while
// their folder is moved into place (POSIX; Windows moves no folder with files open in it).
struct tMadeMemories {
  tMemoryMapping sdram;
  tMemoryMapping flash;
};

bool makeBoardFolder(const tStateFolder& directory, const std::string& name,
                     const tBoardState& state, const tSparseMemory& sdram,
                     const tSparseMemory& flash, tMadeMemories* made, std::string& error) {
  tStateFolder folder;
  return directory.makeFolder(name, error) && directory.openFolder(name, folder, error) &&
         sdram.storeInNewFile(folder, kSdramFileName, error,
                              made != nullptr ? &made->sdram : nullptr) &&
         flash.storeInNewFile(folder, kFlashFileName, error,
                              made != nullptr ? &made->flash : nullptr) &&
         tSharedRecord::create(folder, kRecordFileName, recordBytes(state), kStateLayout,
                               state.clock, error) &&
         writeStateText(folder, state, error);
}

// A board just made and moved into place, taken as it was made: its memories keep the
// files they were stored in, its record is opened. Nothing else has seen the board yet
// (it is made under the directory's lock), so its files hold what was made.
bool takeMadeBoard(const tStateFolder& directory, const std::string& boardName,
                   tMadeMemories&& made, tSparseMemory& sdram, tSparseMemory& flash,
                   tSharedRecord& record, tStateFolder& boardFolder, std::string& error) {
  tStateFolder folder;
  tSparseMemory madeSdram = tSparseMemory::forFile(sdram.size(), sdram.blankByte());
  tSparseMemory madeFlash = tSparseMemory::forFile(flash.size(), flash.blankByte());
  // The record last: a record that fails to open stays as it was.
  if (!directory.openFolder(boardName, folder, error) ||
      !madeSdram.keepMadeFile(std::move(made.sdram), folder, kSdramFileName, error) ||
      !madeFlash.keepMadeFile(std::move(made.flash), folder, kFlashFileName, error) ||
      !record.open(folder, kRecordFileName, sizeof(tBoardState), kStateLayout, error)) {
    return false;
  }
  sdram = std::move(madeSdram);
  flash = std::move(madeFlash);
  boardFolder = std::move(folder);
  return true;
}

// The board's record, made from `state` where a board of an earlier version has none; a
// folder that may only be read gets a record of this process alone. The record's state
// goes into `state`.
bool openRecord(const tStateFolder& folder, bool writable, tBoardState& state,
                tSharedRecord& record, std::string& error) {
  if (folder.entryOf(kRecordFileName) == eEntry::kMissing) {
    if (!writable) {
      record.makePrivate(recordBytes(state), state.clock);
      return true;
    }
    const std::string made = std::string(kRecordFileName) + kMakingSuffix;
    std::string ignored;
    if (!tSharedRecord::create(folder, made, recordBytes(state), kStateLayout, state.clock,
                               error) ||
        !folder.rename(made, kRecordFileName, error)) {
      folder.remove(made, ignored);
      return false;
    }
  }
  uint64_t sequence = 0;
  if (!record.open(folder, kRecordFileName, sizeof(tBoardState), kStateLayout, error)) {
    return false;
  }
  if (!record.read(recordBytes(state), sequence)) {
    error = shownPath(folder.pathOf(kRecordFileName)) + ": a damaged shared board record";
    return false;
  }
  return true;
}

}  // namespace

std::span<const uint8_t> recordBytes(const tBoardState& state) {
  return std::span(reinterpret_cast<const uint8_t*>(&state), sizeof state);
}

std::span<uint8_t> recordBytes(tBoardState& state) {
  return std::span(reinterpret_cast<uint8_t*>(&state), sizeof state);
}

std::string boardFolderName(unsigned boardNumber) { return "board" + std::to_string(boardNumber); }

bool hasSavedBoardState(const tStateFolder& directory, const std::string& boardName) {
  tStateFolder folder;
  std::string ignored;
  return directory.entryOf(boardName) == eEntry::kFolder &&
         directory.openFolder(boardName, folder, ignored) &&
         folder.entryOf(kStateFileName) != eEntry::kMissing;
}

bool hasSharedBoardState(const tStateFolder& directory, const std::string& boardName) {
  tStateFolder folder;
  std::string ignored;
  return hasSavedBoardState(directory, boardName) &&
         directory.openFolder(boardName, folder, ignored) &&
         folder.entryOf(kRecordFileName) != eEntry::kMissing;
}

bool hasRecordOfAnotherBoot(const tStateFolder& directory, const std::string& boardName) {
  tStateFolder folder;
  std::string ignored;
  return directory.openFolder(boardName, folder, ignored) &&
         tSharedRecord::isFileFromAnotherBoot(folder, kRecordFileName);
}

bool loadBoardState(const tStateFolder& directory, const std::string& boardName, tBoardState& state,
                    tBoardState& textState, tSparseMemory& sdram, tSparseMemory& flash,
                    tSharedRecord& record, tStateFolder& boardFolder, std::string* error) {
  tStateFolder folder;
  tBoardState loaded;
  std::string message;
  eStateFormat format = eStateFormat::kChecked;
  // Every file is read before any is written: a state refused for any of them is left as it
  // was.
  if (!directory.openFolder(boardName, folder, message) ||
      !readStateText(folder, loaded, format, message)) {
    return fail(error, message);
  }
  const bool pageFiles = format == eStateFormat::kPageFiles;
  // The memories take their files' contents; only the former page files are read into
  // memories of their own first. Made before the board's lock is taken: making them may
  // throw.
  tSparseMemory loadedSdram = pageFiles ? tSparseMemory(sdram.size(), sdram.blankByte())
                                        : tSparseMemory::forFile(sdram.size(), sdram.blankByte());
  tSparseMemory loadedFlash = pageFiles ? tSparseMemory(flash.size(), flash.blankByte())
                                        : tSparseMemory::forFile(flash.size(), flash.blankByte());
  // A board in use by other processes changes under their requests: its memories are
  // checked under its lock, so that no change is seen half made. One whose holder died
  // has its page maps mended by the check and board.txt written from its record.
  const bool shared = folder.entryOf(kRecordFileName) != eEntry::kMissing;
  tBoardState text = loaded;
  if (shared && !openRecord(folder, true, loaded, record, message)) return fail(error, message);
  const bool locking = shared && record.writable();
  const auto taken = locking ? record.lock() : tSharedRecord::eTaken::kClean;
  if (taken == tSharedRecord::eTaken::kFailed) {
    return fail(error, shownPath(folder.pathOf(kRecordFileName)) + ": its lock is damaged");
  }
  const bool kept =
      (!pageFiles || loadFormerPages(folder, kFormerSdramFileName, loadedSdram, message)) &&
      (!pageFiles || loadFormerPages(folder, kFormerFlashFileName, loadedFlash, message)) &&
      keepMemories(folder, loadedSdram, loadedFlash, message);
  if (kept && taken == tSharedRecord::eTaken::kOwnerDied &&
      writeStateText(folder, loaded, message)) {
    text = loaded;
  }
  if (taken == tSharedRecord::eTaken::kOwnerDied) record.markConsistent();
  if (locking) record.unlock();
  if (!kept) return fail(error, message);
  if (pageFiles) {
    if (!writeStateText(folder, loaded, message)) {
      return fail(error, "cannot convert the state: " + message);
    }
    text = loaded;
    folder.remove(kFormerSdramFileName, message);
    folder.remove(kFormerFlashFileName, message);
  }
  if (!shared && !openRecord(folder, loadedSdram.isWritable(), loaded, record, message)) {
    return fail(error, message);
  }
  state = loaded;
  textState = text;
  sdram = std::move(loadedSdram);
  flash = std::move(loadedFlash);
  boardFolder = std::move(folder);
  return true;
}

bool createBoardState(const tStateFolder& directory, const std::string& boardName,
                      const tBoardState& state, tSparseMemory& sdram, tSparseMemory& flash,
                      tSharedRecord& record, tStateFolder& boardFolder, std::string* error) {
  const std::string making = boardName + kMakingSuffix;
  std::string message;
  // What an interrupted creation left goes first; then the board is made aside and moved
  // into place whole.
  if (!removeBoardFolder(directory, making, message) ||
      !clearWayForBoard(directory, boardName, message)) {
    return fail(error, message);
  }
  std::string ignored;
#if defined(_WIN32)
  tMadeMemories* const keptMapped = nullptr;
#else
  tMadeMemories made;
  tMadeMemories* const keptMapped = &made;
#endif
  if (!makeBoardFolder(directory, making, state, sdram, flash, keptMapped, message) ||
      !directory.rename(making, boardName, message)) {
    removeBoardFolder(directory, making, ignored);
    return fail(error, message);
  }
  if (keptMapped != nullptr) {
    return takeMadeBoard(directory, boardName, std::move(*keptMapped), sdram, flash, record,
                         boardFolder, message) ||
           fail(error, message);
  }
  tBoardState loaded;
  tBoardState text;
  return loadBoardState(directory, boardName, loaded, text, sdram, flash, record, boardFolder,
                        error);
}

bool saveBoardState(const tStateFolder& boardFolder, const tBoardState& state, std::string* error) {
  std::string message;
  if (writeStateText(boardFolder, state, message)) return true;
  return fail(error, message);
}

}  // namespace kqvexilbdu::emu
