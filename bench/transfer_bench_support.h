// Shared pieces of the transfer benchmarks: a real nginx serving a folder, running the standard
// tools, peak memory.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/NginxServer.h"

extern char** environ;

namespace korvel::bench {

// Runs a program with an argument vector and waits; its exit status.
inline int RunProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// nginx serving root/www; everything it writes stays below root.
class BenchNginx {
 public:
  explicit BenchNginx(const std::filesystem::path& root) : m_www(root / "www"), m_server(m_www, root / "nginx") {
    std::filesystem::create_directories(m_www);
  }
  std::filesystem::path Www() const { return m_www; }
  // The address of a path below www ("/pkg/a.bin").
  std::string Url(const std::string& path) const {
    return m_server.BaseUrl() + (!path.empty() && path.front() == '/' ? path.substr(1) : path);
  }

 private:
  std::filesystem::path m_www;
  test::NginxServer m_server;
};

inline std::filesystem::path MakeBenchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvel-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // nginx may serve from a folder only it can read when it runs as another user.
  std::filesystem::permissions(pattern, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec |
                                            std::filesystem::perms::group_exec);
  return pattern;
}

inline long PeakRssKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace korvel::bench
