// Writes out the changed data of a file system on a thread of its own.
#pragma once

#include <string>
#include <thread>

namespace korvel {

// Started ahead of a flush that has to wait for the same data, so that the disk works while the
// processors do something else and the flush finds less left to write. It promises nothing
// itself: whatever must be on disk still needs its own flush.
class TBackgroundSync {
 public:
  explicit TBackgroundSync(const std::string& path);
  // Waits for the write-out to end.
  ~TBackgroundSync();
  TBackgroundSync(const TBackgroundSync&) = delete;
  TBackgroundSync& operator=(const TBackgroundSync&) = delete;

 private:
  std::thread m_thread;
};

// Whether both paths lie on the same file system (false when either cannot be read).
bool OnSameFileSystem(const std::string& left, const std::string& right);

}  // namespace korvel
