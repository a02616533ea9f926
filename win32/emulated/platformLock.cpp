#include "win32/emulated/platformLock.h"

#include <new>

namespace kqvexilbdu::emu {

namespace {

// Built on first use and never destroyed: detached emulated threads may still wait on the
// condition while the process runs its static destructors.
template <typename tObject>
class tImmortal {
 public:
  tImmortal() { new (storage_) tObject(); }
  tObject& get() { return *std::launder(reinterpret_cast<tObject*>(storage_)); }

 private:
  alignas(tObject) unsigned char storage_[sizeof(tObject)];
};

}  // namespace

std::mutex& platformMutex() {
  static tImmortal<std::mutex> mutex;
  return mutex.get();
}

std::condition_variable& platformChanged() {
  static tImmortal<std::condition_variable> changed;
  return changed.get();
}

}  // namespace kqvexilbdu::emu
