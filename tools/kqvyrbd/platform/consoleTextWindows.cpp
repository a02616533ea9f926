// Text for a Windows console in UTF-16.
//
// The tool writes UTF-8 through the C runtime. To a pipe or a file those bytes go as they
// are; to a console, whose stream the runtime leaves unbuffered and writes to in pieces (under
// wine one byte at a time), the console decodes each piece on its own, so that a character
// of several bytes shows as several wrong ones ("outΩ.bin" as "out��.bin"). When stdout or
// stderr is a console, its file descriptor therefore writes into a pipe instead: a thread
// reads the pipe, keeps a character cut between two reads for the next one, and writes the
// text with WriteConsoleW, in the order it was written, from either stream. GetStdHandle still
// gives the console (isTerminal, progress). At exit the streams are flushed, the descriptors
// given back to the console, and the thread ends once it has written what the pipe held.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "tools/kqvyrbd/platform/consoleText.h"

namespace kqvexilbdu::tool {
namespace {

constexpr DWORD kChunk = 4096;

struct tConsoleRelay {
  HANDLE read = nullptr;
  HANDLE console = nullptr;  // the console the streams wrote to, a handle of the relay's own
  HANDLE thread = nullptr;
  int pipe = -1;                // the descriptor of the pipe's writing end
  int saved[3] = {-1, -1, -1};  // per descriptor (1, 2): its console, while the pipe has its place
};

tConsoleRelay relay;

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handle, &mode) != 0;
}

// The length of `bytes` up to the end of its last whole UTF-8 character: a character whose
// first bytes end the read waits for the rest. Bytes that are no UTF-8 count as whole (the
// console shows U+FFFD for them).
size_t wholeCharacters(const char* bytes, size_t length) {
  for (size_t back = 1; back <= 3 && back <= length; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[length - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    const size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? length - back : length;
  }
  return length;
}

void writeToConsole(const char* bytes, size_t length) {
  wchar_t text[kChunk + 4];
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), text,
                                          static_cast<int>(kChunk + 4));
  for (int done = 0; done < units;) {
    DWORD written = 0;
    if (::WriteConsoleW(relay.console, text + done, static_cast<DWORD>(units - done), &written,
                        nullptr) == 0 ||
        written == 0) {
      return;  // the console has gone: nothing is left to show it on
    }
    done += static_cast<int>(written);
  }
}

DWORD WINAPI relayText(void*) {
  char bytes[kChunk + 4];
  size_t kept = 0;
  for (;;) {
    DWORD got = 0;
    if (::ReadFile(relay.read, bytes + kept, kChunk, &got, nullptr) == 0 || got == 0) break;
    const size_t length = kept + got;
    const size_t whole = wholeCharacters(bytes, length);
    writeToConsole(bytes, whole);
    kept = length - whole;
    std::memmove(bytes, bytes + whole, kept);
  }
  if (kept > 0) writeToConsole(bytes, kept);
  return 0;
}

constexpr DWORD standardHandle(int descriptor) {
  return descriptor == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

// The descriptors' own consoles again; the pipe's last writing end closes, and the thread
// writes what is left.
void endRelay() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (int descriptor : {1, 2}) {
    if (relay.saved[descriptor] < 0) continue;
    _dup2(relay.saved[descriptor], descriptor);
    ::SetStdHandle(standardHandle(descriptor),
                   reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
    _close(relay.saved[descriptor]);
    relay.saved[descriptor] = -1;
  }
  _close(relay.pipe);
  ::WaitForSingleObject(relay.thread, 5000);
}

}  // namespace

void showTextOnConsoleInUtf16() {
  const bool consoles[3] = {false, isConsole(::GetStdHandle(STD_OUTPUT_HANDLE)),
                            isConsole(::GetStdHandle(STD_ERROR_HANDLE))};
  if (!consoles[1] && !consoles[2]) return;
  const HANDLE console = ::GetStdHandle(standardHandle(consoles[1] ? 1 : 2));
  HANDLE write = nullptr;
  if (::DuplicateHandle(::GetCurrentProcess(), console, ::GetCurrentProcess(), &relay.console, 0,
                        FALSE, DUPLICATE_SAME_ACCESS) == 0 ||
      ::CreatePipe(&relay.read, &write, nullptr, 0) == 0) {
    return;  // the bytes go to the console as they are
  }
  relay.pipe = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_BINARY);
  relay.thread = ::CreateThread(nullptr, 0, relayText, nullptr, 0, nullptr);
  if (relay.pipe < 0 || relay.thread == nullptr) return;
  // Unbuffered, as on the console: the runtime gives a stream on a pipe a buffer at its
  // first write, and a monitor's lines, or the line end after a key prompt, would then wait
  // for the flush at exit while the other stream's text went first.
  for (std::FILE* stream : {stdout, stderr}) {
    if (consoles[stream == stdout ? 1 : 2]) std::setvbuf(stream, nullptr, _IONBF, 0);
  }
  for (int descriptor : {1, 2}) {
    if (!consoles[descriptor]) continue;
    relay.saved[descriptor] = _dup(descriptor);
    if (relay.saved[descriptor] < 0 || _dup2(relay.pipe, descriptor) != 0) continue;
    // The runtime points the standard handle at the pipe; the console is what it names.
    ::SetStdHandle(standardHandle(descriptor),
                   reinterpret_cast<HANDLE>(_get_osfhandle(relay.saved[descriptor])));
  }
  std::atexit(endRelay);
}

}  // namespace kqvexilbdu::tool
