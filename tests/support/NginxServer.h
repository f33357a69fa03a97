// A real nginx serving a folder on a free loopback port, for end-to-end tests and benchmarks.
#pragma once

#include <sys/types.h>

#include "support/LoopbackPorts.h"

#include <filesystem>
#include <string>

namespace korvel::test {

class NginxServer {
 public:
  // Starts nginx in the foreground as a child process serving `root`; its configuration,
  // logs and temporary files live in `workFolder`. Throws std::runtime_error when nginx is
  // missing or does not answer: a test that needs it must fail, never skip.
  NginxServer(const std::filesystem::path& root, const std::filesystem::path& workFolder);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;

 private:
  pid_t m_pid = -1;
  int m_port = 0;
};

}  // namespace korvel::test
