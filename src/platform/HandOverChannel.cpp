/*
 * Passes one number between two processes of the same user over a Unix-domain stream socket, whose
 * path both ends derive from the same name. After Listen has bound the socket, AcceptOne takes one
 * connection, checks the peer's user before reading a byte, and closes the connection without an
 * answer. SendHandOver is the sending end and needs no object. An m_fd of -1 means not listening,
 * and AcceptOne then reports that nothing waits.
 */
#include "platform/HandOverChannel.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/InstanceLock.h"

namespace korvel {

namespace {

constexpr std::size_t kMaxRequestLength = 32;
constexpr int kReadWaitMs = 1000;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  // The path must leave room for its terminating zero. An empty one comes from InstanceRuntimePath
  // when there is no usable folder.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool ParseValue(const std::string& text, std::int64_t& value) {
  std::string line = text;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  // 20 characters hold a minus sign and the 19 digits of INT64_MAX.
  if (line.empty() || line.size() > 20) return false;
  std::size_t i = 0;
  const bool negative = line[0] == '-';
  if (negative) i = 1;
  if (i == line.size()) return false;
  std::int64_t result = 0;
  for (; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    // Tested before multiplying, since signed overflow is undefined. With result
    // 922337203685477580 a digit 7 still fits and gives INT64_MAX, while a digit 8 lowers the
    // bound to 922337203685477579 and is refused.
    if (result > (INT64_MAX - (line[i] - '0')) / 10) return false;
    result = result * 10 + (line[i] - '0');
  }
  value = negative ? -result : result;
  return true;
}

// Reads until end of stream, the line's end, or the time runs out.
bool ReadRequest(int fd, std::string& text) {
  char buffer[kMaxRequestLength + 1];
  while (text.size() <= kMaxRequestLength) {
    // The accepted socket is blocking, so without this wait a peer that connects and stays silent
    // would hold the caller in recv.
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, kReadWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    // The peer has finished sending; what arrived counts as the request even without a newline.
    if (count == 0) return true;
    text.append(buffer, static_cast<std::size_t>(count));
    if (text.find('\n') != std::string::npos) return true;
  }
  return false;
}

}  // namespace

THandOverListener::THandOverListener(std::string name) : m_name(std::move(name)) {}

THandOverListener::~THandOverListener() { Close(); }

bool THandOverListener::Listen() {
  if (m_fd >= 0) return true;
  const std::string path = InstanceRuntimePath(m_name, ".sock");
  sockaddr_un address{};
  if (!FillAddress(path, address)) return false;
  // Whatever socket is there was left by a copy that no longer holds the lock. Anything that
  // is not a socket is not ours to remove.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode) || ::unlink(path.c_str()) != 0) return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The folder is private already; the mode keeps the socket ours even if it is not.
  const mode_t previous = ::umask(077);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::umask(previous);
  if (!bound || ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_path = path;
  return true;
}

THandOverRequest THandOverListener::AcceptOne() {
  THandOverRequest request;
  if (m_fd < 0) return request;
  int peer;
  do {
    peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (peer < 0 && errno == EINTR);
  // The listening socket is non-blocking, so an empty queue fails here at once and the status
  // stays hoNone.
  if (peer < 0) return request;

  ucred credentials{};
  socklen_t length = sizeof(credentials);
  // The kernel supplies these credentials, not the peer's message. If they cannot be had, the peer
  // counts as foreign and PeerUid stays at -1.
  if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    ::close(peer);
    request.Status = THandOverStatus::hoForeignPeer;
    return request;
  }
  request.PeerUid = credentials.uid;
  if (credentials.uid != ::getuid()) {
    ::close(peer);
    request.Status = THandOverStatus::hoForeignPeer;
    return request;
  }
  std::string text;
  const bool read = ReadRequest(peer, text);
  ::close(peer);
  request.Status = read && ParseValue(text, request.Value) ? THandOverStatus::hoReceived
                                                           : THandOverStatus::hoMalformed;
  if (request.Status != THandOverStatus::hoReceived) request.Value = 0;
  return request;
}

void THandOverListener::Close() {
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
  // Only our own socket: a later copy may already have put its own there.
  struct stat info {};
  if (!m_path.empty() && ::lstat(m_path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
    ::unlink(m_path.c_str());
  }
  m_path.clear();
}

bool SendHandOver(const std::string& name, std::int64_t value) {
  const std::string path = InstanceRuntimePath(name, ".sock");
  sockaddr_un address{};
  if (!FillAddress(path, address)) return false;
  const std::string line = std::to_string(value) + "\n";
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      // True means the whole line was queued, not that the running copy has read or accepted it.
      // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
      const bool sent =
          ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
      ::close(fd);
      return sent;
    }
    const int error = errno;
    ::close(fd);
    // ENOENT means there is no socket file yet, ECONNREFUSED that nobody listens on it; both may
    // pass. 20 tries with pauses of 50 ms make about a second.
    if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace korvel
