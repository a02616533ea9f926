#include "base/driver/driverStatus.h"

#include <iterator>

namespace kqvexilbdu::emu {

#define KQVYRBD_SIM_TABLE_ENTRY(name, value, meaning) {name, #name, meaning},
const tDriverStatusInfo kDriverStatusTable[] = {KQVYRBD_SIM_DRIVER_STATUS(KQVYRBD_SIM_TABLE_ENTRY)};
#undef KQVYRBD_SIM_TABLE_ENTRY
const size_t kDriverStatusCount = std::size(kDriverStatusTable);

const tDriverStatusInfo* findDriverStatus(int32_t code) noexcept {
  for (const tDriverStatusInfo& info : kDriverStatusTable) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

}  // namespace kqvexilbdu::emu
