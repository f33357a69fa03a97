// A real nginx on a free loopback port, serving a folder of files, for transfer benchmarks.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace korvel::bench {

inline int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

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

class NginxServer {
 public:
  // Serves root/www; everything nginx writes stays below root.
  explicit NginxServer(const std::filesystem::path& root) : m_root(root), m_port(FreeLoopbackPort()) {
    std::filesystem::create_directories(root / "www");
    std::filesystem::create_directories(root / "temp");
    const std::string r = root.string();
    std::ofstream(root / "nginx.conf")
        << "daemon off; master_process off; worker_processes 1;\n"
        << "pid " << r << "/nginx.pid; error_log " << r << "/error.log;\n"
        << "events { worker_connections 1024; }\n"
        << "http { access_log off; sendfile on; keepalive_requests 100000;\n"
        << " client_body_temp_path " << r << "/temp; proxy_temp_path " << r << "/temp;\n"
        << " fastcgi_temp_path " << r << "/temp; uwsgi_temp_path " << r << "/temp; scgi_temp_path " << r << "/temp;\n"
        << " server { listen 127.0.0.1:" << m_port << "; root " << r << "/www; } }\n";
    const std::string conf = (root / "nginx.conf").string();
    const std::string errors = (root / "error.log").string();
    std::vector<std::string> arguments = {"/usr/sbin/nginx", "-p", r, "-e", errors, "-c", conf};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("nginx could not be started");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Accepts(m_port)) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("nginx did not come up");
      ::usleep(10000);
    }
  }
  ~NginxServer() {
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  std::filesystem::path Www() const { return m_root / "www"; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

 private:
  std::filesystem::path m_root;
  int m_port;
  pid_t m_pid = -1;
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
