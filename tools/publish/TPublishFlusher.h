// How a publication makes what it wrote durable before anything points at it.
#pragma once

#include <string>

namespace korvel {

// The real one flushes to disk; tests derive from it to see in what state of the repository
// each flush happens.
class TPublishFlusher {
 public:
  virtual ~TPublishFlusher() = default;
  // Writes every file and folder changed on the file system that holds folder to disk (one
  // syncfs: cheaper than an fsync per file for a version of thousands). False on a write error.
  virtual bool FlushFileSystem(const std::string& folder);
  // Makes the entries of folder durable (a rename into it). False on a write error.
  virtual bool FlushFolder(const std::string& folder);
};

}  // namespace korvel
