// A real nginx serving a folder on a free loopback port, for end-to-end tests and benchmarks.
#pragma once

#include <sys/types.h>

#include "support/LoopbackPorts.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel::test {

// One answer as the access log records it.
struct NginxAnswer {
  int Status = 0;
  std::uint64_t BodyBytes = 0;
  std::uint64_t BytesSent = 0;  // headers included
  std::string Uri;
};

class NginxServer {
 public:
  // Starts nginx in the foreground as a child process serving `root`; its configuration,
  // logs and temporary files live in `workFolder`. Throws std::runtime_error when nginx is
  // missing or does not answer: a test that needs it must fail, never skip. With logAccess,
  // every answer is logged as "<status> <body bytes> <bytes sent> <uri>". A limitRate above 0
  // sends every answer at most that many bytes a second (per connection), so that a download
  // takes long enough to be watched or cancelled in the middle.
  NginxServer(const std::filesystem::path& root, const std::filesystem::path& workFolder, bool logAccess = false,
              std::uint64_t limitRate = 0);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;
  // The answers logged so far (logAccess), oldest first.
  std::vector<NginxAnswer> Answers() const;

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  std::filesystem::path m_accessLog;
};

}  // namespace korvel::test
