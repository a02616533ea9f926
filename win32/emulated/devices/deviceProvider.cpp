// The devices a process starts with: registered by the provider, once, at the platform's
// first use.
#include <atomic>

#include "win32/emulated/devices/control.h"

namespace kqvexilbdu::emu {

namespace {

std::atomic<tDeviceProvider> provider{nullptr};

void runProvider() {
  if (const tDeviceProvider registerDevices = provider.load(std::memory_order_acquire)) {
    registerDevices();
  }
}

}  // namespace

void setDeviceProvider(tDeviceProvider deviceProvider) {
  provider.store(deviceProvider, std::memory_order_release);
}

void provideDevices() {
  // A function-local static: threads that come at once wait until the one that runs the
  // provider is done, and later calls cost one check.
  static const bool provided = (runProvider(), true);
  (void)provided;
}

}  // namespace kqvexilbdu::emu
