#include "tools/kqvyrbd/board/keySource.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text/environmentText.h"
#include "tools/kqvyrbd/platform/fileAccess.h"
#include "tools/kqvyrbd/platform/hiddenTerminal.h"
#include "tools/kqvyrbd/platform/hostPlatform.h"
#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool {
namespace {

// Bytes the key is made of may sit in this buffer; it is wiped whatever happens.
class tWipedBuffer {
 public:
  ~tWipedBuffer() { wipeBytes(bytes_.data(), bytes_.size()); }
  char* data() noexcept { return bytes_.data(); }
  size_t size() const noexcept { return bytes_.size(); }

 private:
  std::array<char, tKey::kMaxLength + 2> bytes_{};
};

// The length of the first line of `buffer` (without "\n" or "\r\n"), or of all of it.
size_t firstLineLength(const char* buffer, size_t length) {
  size_t line = 0;
  while (line < length && buffer[line] != '\n') ++line;
  if (line > 0 && buffer[line - 1] == '\r') --line;
  return line;
}

void assignChecked(tKey& key, const char* text, size_t length, const std::string& source) {
  // An empty key is never a board's: refused here, before a request carries its digest.
  if (length == 0) {
    throw tUsageError("the key from " + source + " is empty: give the board's key");
  }
  if (std::memchr(text, '\0', length) != nullptr) {
    throw tUsageError("the key from " + source + " contains a NUL byte");
  }
  if (!key.assign(text, length)) {
    throw tUsageError("the key from " + source + " is longer than " +
                      std::to_string(tKey::kMaxLength) + " bytes");
  }
}

// An editor's byte order mark, or a file saved in UTF-16, would put bytes into the key that
// its owner never typed: named as such, with the fix, before anything is sent.
void checkEncoding(const char* bytes, size_t length, const std::string& name) {
  const auto starts = [&](std::string_view mark) {
    return length >= mark.size() && std::memcmp(bytes, mark.data(), mark.size()) == 0;
  };
  if (starts("\xEF\xBB\xBF")) {
    throw tUsageError("key file " + name +
                      " starts with a UTF-8 byte order mark, which is no part of a key: save "
                      "it as UTF-8 without a byte order mark (or plain ASCII)");
  }
  const bool utf16 = starts("\xFF\xFE") || starts("\xFE\xFF") ||
                     (length >= 2 && (bytes[0] == '\0' || bytes[1] == '\0'));
  if (utf16) {
    throw tUsageError("key file " + name +
                      " is in UTF-16, whose bytes are not the key's: save it as UTF-8 (or plain "
                      "ASCII)");
  }
}

// The file is read as bytes ("rb": on Windows no CR LF translation, so a key file from
// either platform gives the same key) and unbuffered, so that no copy of the key is left
// in a stdio buffer: the bytes go straight into the wiped buffer.
// "-" is stdin, as for --in: `vault read … | kqvyrbd … --key-file -`.
void readKeyFile(std::string_view path, tKey& key) {
  const bool standardInput = path == "-";
  // Typed at a terminal, the key would show as it is typed.
  if (standardInput && isTerminal(stdin)) {
    throw tUsageError(
        "--key-file - reads the key from stdin, which is a terminal here: use "
        "--key-prompt to type it without echo, or pipe it in");
  }
  std::string name = "stdin";
  if (!standardInput) name.assign("'").append(path).append("'");
  std::FILE* file = standardInput ? stdin : openFile(path, "rb");
  if (file == nullptr) {
    throw tUsageError("cannot read key file " + name + ": " + std::strerror(errno));
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  tWipedBuffer buffer;
  size_t length = 0;
  while (length < buffer.size()) {
    const size_t got = std::fread(buffer.data() + length, 1, buffer.size() - length, file);
    length += got;
    if (got == 0 || std::memchr(buffer.data(), '\n', length) != nullptr) break;
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  if (!standardInput) std::fclose(file);
  if (failed) throw tUsageError("cannot read key file " + name + ": " + std::strerror(error));
  checkEncoding(buffer.data(), length, name);
  assignChecked(key, buffer.data(), firstLineLength(buffer.data(), length), "key file " + name);
}

// As UTF-8 on Windows too (the environment is UTF-16 there), as the simulation DLL reads
// KQVYRBD_SIM_KEY: one key typed in any script is the same bytes for both.
// A name of the shell's kind: letters, digits and '_', not starting with a digit.
bool isVariableName(std::string_view text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  for (const char c : text) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && c != '_' && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

void readKeyVariable(std::string_view variable, tKey& key) {
  // `--key-env 'my board key'` puts the key where its variable's name belongs: not echoed.
  if (!isVariableName(variable)) {
    throw tUsageError(
        "--key-env takes the name of an environment variable, and what was given is none "
        "(it is not shown, as it may be the key itself): export the key and give its name");
  }
  const std::string name(variable);
  emu::tEnvironmentText value = emu::environmentText(name.c_str());
  struct tWipe {
    std::string& text;
    ~tWipe() { wipeBytes(text.data(), text.size()); }
  } wipe{value.text};
  if (!value.set) throw tUsageError("environment variable " + name + " is not set");
  if (!value.wellFormed) {
    throw tUsageError("environment variable " + name + " is not valid Unicode");
  }
  assignChecked(key, value.text.data(), value.text.size(), "environment variable " + name);
}

void promptForKey(tKey& key) {
  tHiddenTerminal terminal;
  terminal.prompt("key: ");
  tWipedBuffer buffer;
  const tTypedLine line = terminal.readLine(buffer.data(), buffer.size());
  if (line.tooLong) {
    throw tUsageError("the key is longer than " + std::to_string(tKey::kMaxLength) + " bytes");
  }
  assignChecked(key, buffer.data(), firstLineLength(buffer.data(), line.length), "the prompt");
}

}  // namespace

tKey::~tKey() { wipeBytes(bytes_.data(), bytes_.size()); }

bool tKey::assign(const char* text, size_t length) noexcept {
  wipeBytes(bytes_.data(), bytes_.size());
  if (length > kMaxLength) return false;
  std::memcpy(bytes_.data(), text, length);
  return true;
}

void readKey(const tArguments& arguments, tKey& key) {
  keepKeysOutOfCrashDumps();  // also done as soon as the command line names a key source
  if (const auto path = arguments.text(opt::kKeyFile)) return readKeyFile(*path, key);
  if (const auto variable = arguments.text(opt::kKeyEnv)) return readKeyVariable(*variable, key);
  if (arguments.has(opt::kKeyPrompt)) return promptForKey(key);
  throw tUsageError("no key source: give --key-file FILE, --key-env NAME or --key-prompt");
}

}  // namespace kqvexilbdu::tool
