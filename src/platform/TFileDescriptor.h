// An open file descriptor that is closed when it goes out of scope.
#pragma once

#include <unistd.h>

namespace korvel {

class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : m_fd(fd) {}
  ~TFileDescriptor() { Close(); }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return m_fd; }
  // False when close reports an error, which for a written file can be a lost write.
  bool Close() {
    if (m_fd < 0) return true;
    const int result = ::close(m_fd);
    m_fd = -1;
    return result == 0;
  }

 private:
  int m_fd;
};

}  // namespace korvel
