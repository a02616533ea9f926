// Finding a board among the driver's device interfaces, by RIN or by serial number. The
// exported functions' frame (client.h) builds on it; it knows nothing of that frame.
#pragma once

#include <cstdint>

#include "codegen/kqvexilbdk/tInterfaceProxy_iVexilBD.h"
#include "protons/enumeration/windows/tDeviceInterfaceIterator.h"
#include "status/tStatusRecord.h"

namespace kqvexilbdu {

// Source file name recorded with every code the exported functions raise themselves.
inline constexpr const char kClientFileName[] = "source\\user\\client";

// The board driver's device interface class; only its GUID is used to find the boards.
inline constexpr nKQORVO000::tInterfaceClass kBoardInterfaceClass{
    {0xEE4AB961, 0x4758, 0x44AF, {0x86, 0xEC, 0x44, 0x6A, 0x87, 0xE4, 0x57, 0x4A}},
    "kqvexilbdk_iVexilBD"};

// Leaves `proxy` (closed on entry) open on the first board that answers `rin`, or puts
// an error into `record`: -410019 when no board answers it, else the first system or
// driver error met on the way. A driver warning on the way stays in the record.
void openBoardByRIN(tInterfaceProxy_iVexilBD& proxy, uint32_t rin, tStatusRecord& record);

// Leaves `proxy` (closed on entry) open on the first board whose serial number is
// `serialNum`; leaves it closed when none is. A board whose serial request fails counts as
// serial number 0, and that failure never reaches the record; an interface that did not
// open is not asked.
void openBoardBySerialNum(tInterfaceProxy_iVexilBD& proxy, uint64_t serialNum,
                          tStatusRecord& record);

}  // namespace kqvexilbdu
