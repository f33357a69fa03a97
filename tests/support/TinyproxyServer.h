// A real proxy for tests: tinyproxy on a free loopback port that demands Basic authentication
// (user kUser, password kPassword), stopped by its process id.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace korvel::test {

class TinyproxyServer {
 public:
  static constexpr const char* kProgram = "/usr/bin/tinyproxy";
  static constexpr const char* kUser = "korvel";
  static constexpr const char* kPassword = "s3cret";

  // Its configuration file goes into folder.
  explicit TinyproxyServer(std::filesystem::path folder);
  ~TinyproxyServer();
  TinyproxyServer(const TinyproxyServer&) = delete;
  TinyproxyServer& operator=(const TinyproxyServer&) = delete;

  // Starts it, trying other ports when a parallel test took the one found free; false when it
  // would not start.
  bool Start();
  // "http://127.0.0.1:<port>", for http_proxy.
  std::string Url() const;
  int Port() const { return m_port; }

 private:
  bool StartOnFreePort();

  std::filesystem::path m_folder;
  int m_port = 0;
  pid_t m_pid = -1;
};

}  // namespace korvel::test
