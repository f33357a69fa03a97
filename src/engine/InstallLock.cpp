/*
 * Provides one process-wide mutex, constructed on the first call, even when threads race to make
 * it.
 */
#include "engine/InstallLock.h"

namespace korvel {

std::mutex& InstallLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace korvel
