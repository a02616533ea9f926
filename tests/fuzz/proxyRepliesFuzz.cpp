// The driver's replies as the board interface proxy decodes them: each method of the proxy
// is answered with bytes, a byte count and an error of the input's choosing, on the
// emulated platform. The proxy must take any reply without reading or writing outside its
// buffers (the sanitizers see that), and a request that failed in the system must give an
// error and no delivered result.
#include <array>
#include <cstring>

#include "codegen/kqvexilbdk/tInterfaceProxy_iVexilBD.h"
#include "source/user/boardSelection.h"
#include "tests/fuzz/fuzzInput.h"
#include "tests/proxy/methodCases.h"
#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::fuzz {
namespace {

constexpr char kBoardPath[] = "\\\\?\\kqvyrbd#fuzz#0";

// Answers every request with the scripted reply: its bytes (cut to the request's output),
// the byte count it claims, or a Win32 error.
class tScriptedDriver final : public emu::iEmulatedDevice {
 public:
  void script(const std::string& reply, DWORD bytes, DWORD error) {
    reply_ = reply;
    bytes_ = bytes;
    error_ = error;
  }
  DWORD control(emu::tIoRequest& request) override {
    if (error_ != ERROR_SUCCESS) return error_;
    if (request.output != nullptr) {
      std::memcpy(request.output, reply_.data(),
                  reply_.size() < request.outputLength ? reply_.size() : request.outputLength);
    }
    request.bytesReturned = bytes_;
    return ERROR_SUCCESS;
  }

 private:
  std::string reply_;
  DWORD bytes_ = 0;
  DWORD error_ = ERROR_SUCCESS;
};

// Errors a request may fail with; the first means it completed.
constexpr DWORD kErrors[] = {ERROR_SUCCESS,          ERROR_GEN_FAILURE,    ERROR_ACCESS_DENIED,
                             ERROR_INVALID_HANDLE,   ERROR_DEVICE_REMOVED, ERROR_NOT_ENOUGH_MEMORY,
                             ERROR_INVALID_PARAMETER};

tScriptedDriver& driver() {
  static tScriptedDriver* const instance = [] {
    auto* made = new tScriptedDriver;
    if (!emu::addDevice(kBoardInterfaceClass.classGuid, kBoardPath, *made))
      fail("the board cannot be registered");
    return made;
  }();
  return *instance;
}

}  // namespace

void fuzzOne(tFuzzInput& input) {
  const auto& methods = test::methodCases();
  const test::tMethodCase& method = methods[input.take<uint8_t>() % methods.size()];
  const DWORD error = kErrors[input.take<uint8_t>() % std::size(kErrors)];
  const int32_t statusBefore = input.take<int32_t>();  // what the caller's record holds
  const DWORD bytes = input.take<uint32_t>();
  driver().script(input.rest(), bytes, error);

  tInterfaceProxy_iVexilBD proxy;
  tStatusRecord opened;
  proxy.open(kBoardPath, opened);
  if (opened.code != 0) fail("the board does not open");
  tStatusRecord record;
  if (statusBefore > 0) record.merge(statusBefore, "caller", "fuzz", 1);  // a warning only
  const uint64_t result = method.call(proxy, record);
  if (error != ERROR_SUCCESS) {
    if (!record.holdsError() && method.statusOutOffset >= 0) {
      fail("a failed request gave no error:", method.name);
    }
    if (result != method.undelivered) fail("a failed request delivered a result:", method.name);
  }
  if (std::memchr(record.component, '\0', sizeof record.component) == nullptr ||
      std::memchr(record.file, '\0', sizeof record.file) == nullptr) {
    fail("the record's names are not terminated after", method.name);
  }
  proxy.close();
  if (emu::openHandleCount() != 0) fail("a handle was left open by", method.name);
}

}  // namespace kqvexilbdu::fuzz
