/*
 * Syncs a path's file system on a thread that the destructor joins, and compares two paths by
 * device number.
 */
#include "platform/TBackgroundSync.h"

#include <sys/stat.h>

#include "platform/FileIo.h"

namespace korvel {

// The lambda holds its own copy of the path, since the caller's string may be gone before the
// thread reads it.
TBackgroundSync::TBackgroundSync(const std::string& path)
    : m_thread([path] { SyncFileSystemOf(path); }) {}

TBackgroundSync::~TBackgroundSync() { m_thread.join(); }

bool OnSameFileSystem(const std::string& left, const std::string& right) {
  struct stat a {};
  struct stat b {};
  return ::stat(left.c_str(), &a) == 0 && ::stat(right.c_str(), &b) == 0 && a.st_dev == b.st_dev;
}

}  // namespace korvel
