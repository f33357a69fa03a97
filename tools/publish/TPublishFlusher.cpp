/*
 * Opens a folder just long enough to hand its descriptor to syncfs or fsync, the one step in which
 * its two methods differ.
 */
#include "publish/TPublishFlusher.h"

#include <fcntl.h>
#include <unistd.h>

namespace korvel {

namespace {

bool WithFolder(const std::string& folder, int (*flush)(int)) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = flush(fd) == 0;
  // The descriptor is closed even after a failed flush.
  return ::close(fd) == 0 && flushed;
}

}  // namespace

bool TPublishFlusher::FlushFileSystem(const std::string& folder) { return WithFolder(folder, &::syncfs); }

bool TPublishFlusher::FlushFolder(const std::string& folder) { return WithFolder(folder, &::fsync); }

}  // namespace korvel
