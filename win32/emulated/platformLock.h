// The one lock of the platform's tables and the one condition its waiters wait on.
#pragma once

#include <condition_variable>
#include <mutex>

namespace kqvexilbdu::emu {

// Guards the handle table, the device registry and the request pool. Nothing calls into
// a device, a thread's start routine or the debug listener while holding it, since those
// may block or call back into the platform.
std::mutex& platformMutex();

// Notified whenever something that a waiter may wait for has changed: an event set, a
// thread ended, a request completed.
std::condition_variable& platformChanged();

using tPlatformLock = std::unique_lock<std::mutex>;

}  // namespace kqvexilbdu::emu
