#include "sim/hardware/requestDispatch.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "base/driver/driverStatus.h"
#include "sim/hardware/sensorModel.h"

namespace kqvexilbdu::emu {
namespace {

struct tNoInput {};

// Runs `operation(input, reply)` on the decoded input and encodes the reply; the
// operation returns the driver status, which also goes into `statusOut` when the reply
// has one.
template <typename tInput, typename tOutput, typename tOperation>
int32_t answer(std::span<const uint8_t> input, std::span<uint8_t> output, tOperation&& operation) {
  tInput decoded{};
  if constexpr (!std::is_same_v<tInput, tNoInput>) {
    static_assert(sizeof(tInput) <= 40);
    std::memcpy(&decoded, input.data(), std::min(input.size(), sizeof decoded));
  }
  tOutput reply{};
  const int32_t status = operation(decoded, reply);
  if constexpr (requires { reply.statusOut; }) reply.statusOut = status;
  std::memcpy(output.data(), &reply, std::min(output.size(), sizeof reply));
  return status;
}

}  // namespace

int32_t answerVexilRequest(tBoardHardware& board, eVexilSlot slot, std::span<const uint8_t> in,
                           std::span<uint8_t> out) {
  const tBoardState& state = board.state();
  switch (slot) {
    case eVexilSlot::kGetRin:
      return answer<tGetRinInput, tGetRinOutput>(in, out, [&](auto&, auto& reply) {
        reply.rin = state.identity.rin;
        return kDriverStatusSuccess;
      });
    case eVexilSlot::kGetSerialNum:
      return answer<tNoInput, tGetSerialNumOutput>(in, out, [&](auto&, auto& reply) {
        reply.serialNumber = state.identity.serialNumber;
        return kDriverStatusSuccess;
      });
    case eVexilSlot::kReadFpgaFrequencyCounter:
      return answer<tReadFpgaFrequencyCounterInput, tReadFpgaFrequencyCounterOutput>(
          in, out, [&](auto& request, auto& reply) {
            return readFrequencyCounter(state, request.channel, reply.counterValue);
          });
    case eVexilSlot::kReadTemperature:
      return answer<tReadTemperatureInput, tReadTemperatureOutput>(
          in, out, [&](auto& request, auto& reply) {
            return readTemperature(state, request.channel, reply.reading);
          });
    case eVexilSlot::kReadPower:
      return answer<tReadPowerInput, tReadPowerOutput>(in, out, [&](auto& request, auto& reply) {
        return readPower(state, request.channel, reply.reading);
      });
    case eVexilSlot::kWriteTemperatureShutdownThreshold:
      return answer<tWriteTemperatureShutdownThresholdInput, tStatusOnlyOutput>(
          in, out, [&](auto& request, auto&) {
            return board.writeShutdownThreshold(request.threshold, request.digest);
          });
    case eVexilSlot::kReadBar32:
      return answer<tReadBar32Input, tReadBar32Output>(in, out, [&](auto& request, auto& reply) {
        return board.readBar32(request.offset, reply.value);
      });
    case eVexilSlot::kWriteBar32:
      return answer<tWriteBar32Input, tStatusOnlyOutput>(in, out, [&](auto& request, auto&) {
        return board.writeBar32(request.offset, request.value, request.digest);
      });
    case eVexilSlot::kReadFlash:
      return answer<tReadFlashInput, tStatusOnlyOutput>(in, out, [&](auto& request, auto&) {
        return board.readFlash(request.flashParam1, request.flashParam2, request.bufferAddress,
                               request.length);
      });
    case eVexilSlot::kWriteFlash:
      return answer<tWriteFlashInput, tStatusOnlyOutput>(in, out, [&](auto& request, auto&) {
        return board.writeFlash(request.flashParam1, request.flashParam2, request.bufferAddress,
                                request.length, request.flashFlag != 0, request.flashFlag2 != 0,
                                request.digest);
      });
    case eVexilSlot::kClearFlash:
      return answer<tClearFlashInput, tStatusOnlyOutput>(in, out, [&](auto& request, auto&) {
        return board.clearFlash(request.flashParam1, request.flashParam2, request.length,
                                request.flashFlag != 0, request.digest);
      });
    case eVexilSlot::kReadByteStream:
      return answer<tReadByteStreamInput,
                    tReadByteStreamOutput>(in, out, [&](auto& request, auto& reply) {
        const tStreamName name{request.streamParam1, request.streamParam2, request.streamParam3};
        return board.readByteStream(name, request.bufferAddress, request.length, reply.bytesRead);
      });
    case eVexilSlot::kWriteByteStream:
      return answer<tWriteByteStreamInput, tStatusOnlyOutput>(in, out, [&](auto& request, auto&) {
        const tStreamName name{request.streamParam1, request.streamParam2, request.streamParam3};
        return board.writeByteStream(name, request.bufferAddress, request.length,
                                     request.streamFlag != 0, request.digest);
      });
    case eVexilSlot::kReconfigurePCIeDeviceFromFlash:
      return answer<tReconfigurePCIeDeviceFromFlashInput, tStatusOnlyOutput>(
          in, out, [&](auto& request, auto&) {
            return board.reconfigureFromFlash(request.reconfigParam1, request.reconfigParam2,
                                              request.digest);
          });
    case eVexilSlot::kFlashCpld:
      return answer<tFlashCpldInput, tStatusOnlyOutput>(in, out, [&](auto& request, auto&) {
        return board.flashCpld(request.bufferAddress, request.length, request.digest);
      });
    case eVexilSlot::kWriteSdram:
      return answer<tWriteSdramInput, tStatusOnlyOutput>(in, out, [&](auto& request, auto&) {
        return board.writeSdram(request.address, request.bufferAddress, request.length,
                                request.digest);
      });
    case eVexilSlot::kReadSdram:
      return answer<tReadSdramInput, tStatusOnlyOutput>(in, out, [&](auto& request, auto&) {
        return board.readSdram(request.address, request.bufferAddress, request.length);
      });
    case eVexilSlot::kWriteFpgaImageToSdram:
      return answer<tWriteFpgaImageToSdramInput, tStatusOnlyOutput>(
          in, out, [&](auto& request, auto&) {
            return board.writeFpgaImageToSdram(request.bufferAddress, request.length,
                                               request.imageFlag != 0, request.digest);
          });
    case eVexilSlot::kReconfigurePCIeDeviceFromSdram:
      return answer<tReconfigurePCIeDeviceFromSdramInput, tStatusOnlyOutput>(
          in, out, [&](auto& request, auto&) {
            return board.reconfigureFromSdram(request.reconfigParam, request.digest);
          });
  }
  return kDriverStatusSuccess;
}

}  // namespace kqvexilbdu::emu
