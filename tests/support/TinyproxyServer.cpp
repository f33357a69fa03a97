#include "support/TinyproxyServer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "support/LoopbackPorts.h"

extern char** environ;

namespace korvel::test {

TinyproxyServer::TinyproxyServer(std::filesystem::path folder) : m_folder(std::move(folder)) {}

TinyproxyServer::~TinyproxyServer() {
  if (m_pid <= 0) return;
  // Killed, not asked to stop: tinyproxy can miss a SIGTERM that arrives between the turns of its
  // loop and then waits forever, and a test proxy has nothing to save.
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
}

bool TinyproxyServer::Start() {
  for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
    if (!StartOnFreePort()) return false;
  }
  return m_pid > 0;
}

bool TinyproxyServer::StartOnFreePort() {
  m_port = FindFreeLoopbackPort();
  const std::filesystem::path config = m_folder / "tinyproxy.conf";
  std::ofstream(config) << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nBasicAuth "
                        << kUser << ' ' << kPassword << "\nLogLevel Critical\nMaxClients 20\n";
  const std::string configPath = config.string();
  char* argv[] = {const_cast<char*>(kProgram), const_cast<char*>("-d"), const_cast<char*>("-c"),
                  const_cast<char*>(configPath.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, kProgram, nullptr, nullptr, argv, environ) != 0) return false;
  if (WaitForLoopbackPort(m_port, pid)) {
    m_pid = pid;
  } else if (::waitpid(pid, nullptr, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return true;
}

std::string TinyproxyServer::Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

}  // namespace korvel::test
