/*
 * Runs a private nginx on a loopback port for the lifetime of one object. The constructor writes a
 * configuration into the work folder, starts the process and waits for its port, trying again with
 * a new port if that fails. The access log is written in a fixed format that Answers reads back,
 * and the destructor ends the process.
 */
#include "support/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace korvel::test {

namespace {

const char* FindNginx() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return nullptr;
}

}  // namespace

NginxServer::NginxServer(const std::filesystem::path& root, const std::filesystem::path& workFolder, bool logAccess,
                         std::uint64_t limitRate)
    : m_accessLog(workFolder / "logs/access.log") {
  const char* nginx = FindNginx();
  if (nginx == nullptr) throw std::runtime_error("nginx is not installed (scripts/install-deps installs it)");
  std::filesystem::create_directories(workFolder / "logs");
  // A port found free can be taken by a parallel test before nginx binds it; nginx then ends
  // at once and we try another port.
  for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
    m_port = FindFreeLoopbackPort();
    const std::filesystem::path config = workFolder / "nginx.conf";
    {
      // The inner block closes the stream, so the configuration is complete on disk before nginx
      // reads it.
      std::ofstream out(config, std::ios::trunc);
      // Run as root, nginx would hand its workers to "nobody", who cannot read the tests'
      // private folders; keep the workers as the user that started us.
      if (geteuid() == 0) out << "user root;\n";
      // "daemon off" keeps nginx in the process we spawn; otherwise it would detach and our pid
      // would no longer be the server's.
      out << "worker_processes 1;\n"
          << "daemon off;\n"
          << "pid " << (workFolder / "nginx.pid").string() << ";\n"
          << "error_log " << (workFolder / "logs/error.log").string() << ";\n"
          << "events { worker_connections 256; }\n"
          << "http {\n"
          << "  log_format counted '$status $body_bytes_sent $bytes_sent $request_uri';\n"
          << "  access_log " << (logAccess ? m_accessLog.string() + " counted" : std::string("off")) << ";\n"
          << "  types { text/xml xml; }\n"
          << "  default_type application/octet-stream;\n"
          << "  sendfile on;\n"
          // A package batch keeps one connection for all its requests.
          << "  keepalive_requests 100000;\n"
          << "  limit_rate " << limitRate << ";\n"
          << "  client_body_temp_path " << (workFolder / "body").string() << ";\n"
          << "  proxy_temp_path " << (workFolder / "proxy").string() << ";\n"
          << "  fastcgi_temp_path " << (workFolder / "fastcgi").string() << ";\n"
          << "  uwsgi_temp_path " << (workFolder / "uwsgi").string() << ";\n"
          << "  scgi_temp_path " << (workFolder / "scgi").string() << ";\n"
          << "  server {\n"
          << "    listen 127.0.0.1:" << m_port << ";\n"
          << "    root " << std::filesystem::absolute(root).string() << ";\n"
          << "  }\n"
          << "}\n";
    }
    std::vector<std::string> args = {nginx, "-p", workFolder.string(), "-c", config.string()};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, nginx, nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start nginx");
    }
    // On false there are two cases. If nginx ended, the wait has already reaped it, so the next
    // waitpid returns -1 and nothing is killed; if it is still running after the timeout, waitpid
    // returns 0 and it is killed and collected before the next attempt.
    if (WaitForLoopbackPort(m_port, pid)) {
      m_pid = pid;
    } else if (waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  if (m_pid <= 0) {
    throw std::runtime_error("nginx did not start; see " + (workFolder / "logs/error.log").string());
  }
}

NginxServer::~NginxServer() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    // Waiting keeps a zombie from remaining and makes sure nginx is gone before its folders can be
    // removed.
    waitpid(m_pid, nullptr, 0);
  }
}

// Each line holds status, body bytes, total bytes and URI, in the order of the "counted" log
// format, so both have to change together. If the log cannot be opened, the list is empty.
std::vector<NginxAnswer> NginxServer::Answers() const {
  std::vector<NginxAnswer> answers;
  std::ifstream log(m_accessLog);
  NginxAnswer answer;
  while (log >> answer.Status >> answer.BodyBytes >> answer.BytesSent >> answer.Uri) answers.push_back(answer);
  return answers;
}

std::string NginxServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

}  // namespace korvel::test
