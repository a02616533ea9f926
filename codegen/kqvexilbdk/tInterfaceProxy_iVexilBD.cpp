#include "codegen/kqvexilbdk/tInterfaceProxy_iVexilBD.h"

#include <cstdint>

#include "codegen/kqvexilbdk/requests.h"
#include "status/statusCodes.h"

namespace kqvexilbdu {
namespace {

// The driver reads and fills the caller's memory through its address in the request.
uint64_t addressOf(const void* buffer) { return reinterpret_cast<uintptr_t>(buffer); }

// Default for request() when the caller needs no callback, either because the reply is a status
// alone or because the method reads its result from the output itself. The call operator is a
// template so that one type accepts any output structure.
struct tNoResults {
  template <typename Output>
  void operator()(const Output&) const noexcept {}
};

// One request of iVexilBD. Nothing is sent when the caller's record holds an error. The
// methods value-initialise their inputs, so reserved bytes go out as 0; this adds the
// caller's current code. The output is cleared first, so a reply the driver leaves short
// reads as zeros. A failure of the transport reaches the caller with the transport's own
// origin; a completed request first passes its results, then merges the driver's status.
// Returns whether the request completed.
template <typename Input, typename Output, typename PassResults = tNoResults>
bool request(nKQORVO000::iInterfaceProxy& transport, uint32_t requestCode, Input& input,
             Output& output, tStatusRecord& record, PassResults passResults = {}) {
  output = Output{};
  if (record.holdsError()) return false;
  input.statusIn = record.code;

  tStatusRecord transportRecord;
  transport.ioctl(requestCode, &input, sizeof(Input), &output, sizeof(Output), transportRecord);
  if (transportRecord.holdsError()) {
    record.mergeRecord(transportRecord);
    return false;
  }
  passResults(output);
  // A success merges into no record; the common answer is not worth the call.
  if (output.statusOut != kOrvoStatusSuccess) {
    KQVYRBD_MERGE(record, output.statusOut, kProxyFileName);
  }
  return true;
}

// readTemperature and readPower: the reading variable is sent as it stands and receives the
// reply's reading. A missing variable is sent as 0 and receives nothing.
void readSensor(nKQORVO000::iInterfaceProxy& transport, uint32_t requestCode, uint32_t channel,
                int32_t* reading, tStatusRecord& record) {
  tSensorReadingInput input{};
  input.channel = channel;
  // The variable is read before the request, so the caller must initialise it even though it looks
  // like a pure output.
  input.reading = reading != nullptr ? *reading : 0;
  tSensorReadingOutput output;
  request(transport, requestCode, input, output, record,
          [reading](const tSensorReadingOutput& reply) {
            if (reading != nullptr) *reading = reply.reading;
          });
}

}  // namespace

// Returns 0 when the request was not sent or the transport failed. A driver error still returns
// whatever rin the reply held, so the record, not the value, tells whether it is valid.
uint32_t tInterfaceProxy_iVexilBD::getRIN(tStatusRecord& record) {
  tGetRinInput input{};
  tGetRinOutput output;
  return request(*this, kGetRinRequestCode, input, output, record) ? output.rin : 0;
}

// The one request without a status: its transport record reaches nobody.
uint64_t tInterfaceProxy_iVexilBD::getSerialNum() {
  // Cleared here because this method bypasses request(), which does that for the others.
  tGetSerialNumOutput output{};
  tStatusRecord transportRecord;
  // The null pointer and length 0 match the table's inputLength of 0 for this request.
  ioctl(kGetSerialNumRequestCode, nullptr, 0, &output, sizeof(output), transportRecord);
  return transportRecord.holdsError() ? 0 : output.serialNumber;
}

// Follows getRIN's convention: 0 without a completed request, otherwise the reply's counter
// whatever its status.
uint32_t tInterfaceProxy_iVexilBD::readFpgaFrequencyCounter(uint32_t channel,
                                                            tStatusRecord& record) {
  tReadFpgaFrequencyCounterInput input{};
  input.channel = channel;
  tReadFpgaFrequencyCounterOutput output;
  return request(*this, kReadFpgaFrequencyCounterRequestCode, input, output, record)
             ? output.counterValue
             : 0;
}

// Differs from readPower only in the request code, since both share one input and one output
// layout.
void tInterfaceProxy_iVexilBD::readTemperature(uint32_t channel, int32_t* reading,
                                               tStatusRecord& record) {
  readSensor(*this, kReadTemperatureRequestCode, channel, reading, record);
}

void tInterfaceProxy_iVexilBD::readPower(uint32_t channel, int32_t* reading,
                                         tStatusRecord& record) {
  readSensor(*this, kReadPowerRequestCode, channel, reading, record);
}

// The digest is sent as the caller supplied it. Nothing here computes or checks it, and the same
// holds for the other methods that take one.
void tInterfaceProxy_iVexilBD::writeTemperatureShutdownThreshold(uint32_t threshold,
                                                                 uint32_t digest,
                                                                 tStatusRecord& record) {
  tWriteTemperatureShutdownThresholdInput input{};
  input.threshold = threshold;
  input.digest = digest;
  tWriteTemperatureShutdownThresholdOutput output;
  request(*this, kWriteTemperatureShutdownThresholdRequestCode, input, output, record);
}

// A register that really holds 0 looks the same as a failed request, so check the record before
// using the value.
uint32_t tInterfaceProxy_iVexilBD::readBar32(uint32_t offset, tStatusRecord& record) {
  tReadBar32Input input{};
  input.offset = offset;
  tReadBar32Output output;
  return request(*this, kReadBar32RequestCode, input, output, record) ? output.value : 0;
}

void tInterfaceProxy_iVexilBD::writeBar32(uint32_t offset, uint32_t value, uint32_t digest,
                                          tStatusRecord& record) {
  tWriteBar32Input input{};
  input.offset = offset;
  input.value = value;
  input.digest = digest;
  tWriteBar32Output output;
  request(*this, kWriteBar32RequestCode, input, output, record);
}

void tInterfaceProxy_iVexilBD::readFlash(uint32_t flashParam1, uint32_t flashParam2, void* buffer,
                                         uint32_t length, uint8_t flashFlag,
                                         tStatusRecord& record) {
  tReadFlashInput input{};
  input.flashParam1 = flashParam1;
  input.flashParam2 = flashParam2;
  // Only the address travels in the request, so the buffer must stay valid for length bytes until
  // the call returns. The length is forwarded unchecked. A 32-bit address is zero-extended:
  // 0x80001000 is sent as 0x0000000080001000.
  input.bufferAddress = addressOf(buffer);
  input.length = length;
  input.flashFlag = flashFlag;
  tReadFlashOutput output;
  request(*this, kReadFlashRequestCode, input, output, record);
}

void tInterfaceProxy_iVexilBD::writeFlash(uint32_t flashParam1, uint32_t flashParam2,
                                          const void* buffer, uint32_t length, uint8_t flashFlag,
                                          uint8_t flashFlag2, uint32_t digest,
                                          tStatusRecord& record) {
  tWriteFlashInput input{};
  input.flashParam1 = flashParam1;
  input.flashParam2 = flashParam2;
  // The conversion to an integer drops the const, so the request code alone determines that this
  // buffer is read and not filled.
  input.bufferAddress = addressOf(buffer);
  input.length = length;
  input.flashFlag = flashFlag;
  input.flashFlag2 = flashFlag2;
  input.digest = digest;
  tWriteFlashOutput output;
  request(*this, kWriteFlashRequestCode, input, output, record);
}

// No buffer is involved; the length goes out with the two parameters and the flag.
void tInterfaceProxy_iVexilBD::clearFlash(uint32_t flashParam1, uint32_t flashParam2,
                                          uint32_t length, uint8_t flashFlag, uint32_t digest,
                                          tStatusRecord& record) {
  tClearFlashInput input{};
  input.flashParam1 = flashParam1;
  input.flashParam2 = flashParam2;
  input.length = length;
  input.flashFlag = flashFlag;
  input.digest = digest;
  tClearFlashOutput output;
  request(*this, kClearFlashRequestCode, input, output, record);
}

// A missing count variable receives nothing.
void tInterfaceProxy_iVexilBD::readByteStream(uint32_t streamParam1, uint32_t streamParam2,
                                              uint32_t streamParam3, void* buffer, uint32_t length,
                                              uint32_t* bytesRead, tStatusRecord& record) {
  tReadByteStreamInput input{};
  input.streamParam1 = streamParam1;
  input.streamParam2 = streamParam2;
  input.streamParam3 = streamParam3;
  input.bufferAddress = addressOf(buffer);
  input.length = length;
  tReadByteStreamOutput output;
  // The count follows the same order as a sensor reading: if 64 bytes are asked for and the reply
  // says 16 with an error status, the variable becomes 16 before the error is merged. It stays
  // unchanged when nothing was sent or the transport failed.
  request(*this, kReadByteStreamRequestCode, input, output, record,
          [bytesRead](const tReadByteStreamOutput& reply) {
            if (bytesRead != nullptr) *bytesRead = reply.bytesRead;
          });
}

void tInterfaceProxy_iVexilBD::writeByteStream(uint32_t streamParam1, uint32_t streamParam2,
                                               uint32_t streamParam3, const void* buffer,
                                               uint32_t length, uint8_t streamFlag, uint32_t digest,
                                               tStatusRecord& record) {
  tWriteByteStreamInput input{};
  input.streamParam1 = streamParam1;
  input.streamParam2 = streamParam2;
  input.streamParam3 = streamParam3;
  input.bufferAddress = addressOf(buffer);
  input.length = length;
  input.streamFlag = streamFlag;
  input.digest = digest;
  tWriteByteStreamOutput output;
  request(*this, kWriteByteStreamRequestCode, input, output, record);
}

// The outcome is visible only in the record, because request()'s return value is dropped here as
// in the other methods without results.
void tInterfaceProxy_iVexilBD::reconfigurePCIeDeviceFromFlash(uint32_t reconfigParam1,
                                                              uint32_t reconfigParam2,
                                                              uint32_t digest,
                                                              tStatusRecord& record) {
  tReconfigurePCIeDeviceFromFlashInput input{};
  input.reconfigParam1 = reconfigParam1;
  input.reconfigParam2 = reconfigParam2;
  input.digest = digest;
  tReconfigurePCIeDeviceFromFlashOutput output;
  request(*this, kReconfigurePCIeDeviceFromFlashRequestCode, input, output, record);
}

void tInterfaceProxy_iVexilBD::flashCpld(const void* buffer, uint32_t length, uint32_t digest,
                                         tStatusRecord& record) {
  tFlashCpldInput input{};
  input.bufferAddress = addressOf(buffer);
  input.length = length;
  input.digest = digest;
  tFlashCpldOutput output;
  request(*this, kFlashCpldRequestCode, input, output, record);
}

void tInterfaceProxy_iVexilBD::writeSdram(uint32_t address, const void* buffer, uint32_t length,
                                          uint32_t digest, tStatusRecord& record) {
  tWriteSdramInput input{};
  input.address = address;
  input.bufferAddress = addressOf(buffer);
  input.length = length;
  input.digest = digest;
  tWriteSdramOutput output;
  request(*this, kWriteSdramRequestCode, input, output, record);
}

void tInterfaceProxy_iVexilBD::readSdram(uint32_t address, void* buffer, uint32_t length,
                                         tStatusRecord& record) {
  tReadSdramInput input{};
  // This address is sent as a plain number, unlike the caller's buffer, which is host memory and
  // goes through addressOf.
  input.address = address;
  input.bufferAddress = addressOf(buffer);
  input.length = length;
  tReadSdramOutput output;
  request(*this, kReadSdramRequestCode, input, output, record);
}

void tInterfaceProxy_iVexilBD::writeFpgaImageToSdram(const void* buffer, uint32_t length,
                                                     uint8_t imageFlag, uint32_t digest,
                                                     tStatusRecord& record) {
  tWriteFpgaImageToSdramInput input{};
  input.bufferAddress = addressOf(buffer);
  input.length = length;
  input.imageFlag = imageFlag;
  input.digest = digest;
  tWriteFpgaImageToSdramOutput output;
  request(*this, kWriteFpgaImageToSdramRequestCode, input, output, record);
}

void tInterfaceProxy_iVexilBD::reconfigurePCIeDeviceFromSdram(uint32_t reconfigParam,
                                                              uint32_t digest,
                                                              tStatusRecord& record) {
  // The braces matter: any field not assigned below, reserved ones included, goes out as 0 instead
  // of leftover stack bytes.
  tReconfigurePCIeDeviceFromSdramInput input{};
  input.reconfigParam = reconfigParam;
  input.digest = digest;
  tReconfigurePCIeDeviceFromSdramOutput output;
  request(*this, kReconfigurePCIeDeviceFromSdramRequestCode, input, output, record);
}

}  // namespace kqvexilbdu
