// Wall-clock times as output shows them.
#pragma once

#include <chrono>
#include <string>

namespace kqvexilbdu::tool {

// RFC 3339 in UTC with milliseconds: "2026-12-25T21:15:03.042Z". Needs no time zone data
// and keeps no state, so any thread may call it.
std::string rfc3339Utc(std::chrono::system_clock::time_point time);

}  // namespace kqvexilbdu::tool
