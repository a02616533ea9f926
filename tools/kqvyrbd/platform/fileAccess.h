// Files as the operating system gives them: an input whose size is known before it is read
// and which is mapped, not copied, when it is a regular file; an output that replaces its
// file only once it is complete. Each platform has a file of its own (fileAccessPosix.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kqvexilbdu::tool {

class tInputFile {
 public:
  // Opens `path` ("-" for stdin). Throws tUsageError when it cannot be opened.
  explicit tInputFile(std::string_view path);
  ~tInputFile();
  tInputFile(const tInputFile&) = delete;
  tInputFile& operator=(const tInputFile&) = delete;

  // A regular file has a size before anything is read; a pipe or terminal does not.
  bool sizeKnown() const noexcept;
  uint64_t size() const noexcept;
  // The whole of a regular file, mapped read-only (pages are read as they are touched).
  // Throws tToolError when it cannot be mapped.
  std::span<const uint8_t> map();
  // Up to `buffer.size()` bytes, fewer only at the end of the input. Throws tUsageError
  // when the read fails.
  size_t read(std::span<uint8_t> buffer);

  // "'data.bin'" or "stdin", for messages.
  const std::string& displayName() const noexcept { return displayName_; }

 private:
  struct tPlatform;
  std::unique_ptr<tPlatform> platform_;
  std::string displayName_;
};

class tOutputFile {
 public:
  // "-" writes to stdout. A path that names no file, or a regular file, is written to a new
  // file beside it, which commit() puts in its place, so that a failure leaves the file as
  // it was; a replaced file keeps its mode and owner. A symbolic link is written through:
  // its target is replaced in the target's folder and the link stays. What is not a
  // regular file (a FIFO, a device, /dev/stdout) is written in place. Throws tUsageError
  // for a place in the folder that protectFromOutputs() named, or a link to nothing, and
  // tToolError when it cannot be made.
  explicit tOutputFile(std::string_view path);
  ~tOutputFile();  // without commit(): the new file is removed
  tOutputFile(const tOutputFile&) = delete;
  tOutputFile& operator=(const tOutputFile&) = delete;

  // Throws tToolError when the data cannot be written.
  void write(std::span<const uint8_t> data);
  void commit();

 private:
  struct tPlatform;
  std::unique_ptr<tPlatform> platform_;
  std::string path_;
};

// The state directory of the simulated boards in use (empty: none): no output of the tool
// lands in it or in a folder of it, where it would replace the boards' own files.
void protectFromOutputs(std::string folder);
// A tUsageError naming `shown` (the output as given) when `folder`, where an output would
// land, is the protected folder or a folder in it.
void checkOutputFolder(const std::string& folder, std::string_view shown);

// True for "-" and for the names of stdout itself ("/dev/stdout", "/dev/fd/1",
// "/proc/self/fd/1"): data for stdout, the report going to stderr then.
bool namesStandardOutput(std::string_view path);

// How messages name a file: "'data.bin'", or `standardStream` ("stdin", "stdout") for "-".
std::string fileDisplayName(std::string_view path, const char* standardStream);

// Writes `data` to a file made at `path`, which must not exist yet (a link there is not
// followed either): for bytes the tool keeps for the user, never in place of another file.
// False when something is at `path` already; throws tToolError when the file cannot be made
// or written (it is removed then), and returns only once the bytes are on the disk.
bool writeNewFile(const std::string& path, std::span<const uint8_t> data);

// True when `stream` is a terminal (progress is shown only there).
bool isTerminal(std::FILE* stream);

}  // namespace kqvexilbdu::tool
