#include "support/PublishedRepository.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <stdexcept>

#include "support/TestEnvironment.h"

extern char** environ;

namespace korvel::test {

namespace {

// The tool's exit code, or -1 when it could not be run.
int RunTool(const std::string& program, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

PublishedRepository::PublishedRepository(std::filesystem::path folder) : m_folder(std::move(folder)) {
  std::filesystem::create_directories(Repository());
}

void PublishedRepository::Publish(const std::string& app, const std::string& version,
                                  const std::map<std::string, std::string>& files,
                                  const std::vector<std::string>& options) {
  const auto from = m_folder / "sources" / app / version;
  for (const auto& [path, content] : files) {
    std::filesystem::create_directories((from / path).parent_path());
    std::ofstream out(from / path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + (from / path).string());
  }
  const auto tool = BuildDirPath() / "KorvelPublish";
  if (!std::filesystem::exists(tool)) throw std::runtime_error("build the KorvelPublish target first: " + tool.string());
  std::vector<std::string> arguments{"add", Repository().string(), "--app", app, "--version", version,
                                     "--from", from.string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const int code = RunTool(tool.string(), arguments);
  if (code != 0) throw std::runtime_error("KorvelPublish add failed with exit code " + std::to_string(code));
}

void PublishedRepository::Serve() {
  if (!m_server) m_server = std::make_unique<NginxServer>(Repository(), m_folder / "nginx");
}

std::string PublishedRepository::BaseUrl() const { return m_server ? m_server->BaseUrl() : std::string(); }

std::filesystem::path DemoIconPath() { return TestDataPath("icons/korvel-demo.png"); }

}  // namespace korvel::test
