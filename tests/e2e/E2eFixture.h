// Shared pieces of the end-to-end tests: starting the built programs as separate processes in
// the test's hermetic environment (no display, a hard time limit, the whole process group
// killed afterwards), publishing versions with KorvelPublish, serving them with nginx, and
// comparing folders by content.
//
// Kept in a header: the e2e executable is built from the *_test.cpp files of this folder.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/Ed25519.h"
#include "engine/HashCalculator.h"
#include "support/NginxServer.h"
#include "support/TestEnvironment.h"

extern char** environ;

namespace korvel::e2e {

namespace fs = std::filesystem;

// Every program run by these tests must end within this time; it is killed otherwise.
inline constexpr std::chrono::seconds kRunLimit{30};

// The folder the programs under test were built into.
inline fs::path BinaryPath(const std::string& program) { return fs::path(KORVEL_BIN_DIR) / program; }

// One program started in its own process group, so that whatever it starts (the file swapper,
// the restarted client) can be found and ended with it.
class TChildProcess {
 public:
  // Starts argv[0] with the current environment less the display variables, changed by
  // overrides (a value of nullopt removes the variable). Standard output and error go to
  // files in logFolder named after logName.
  TChildProcess(const std::vector<std::string>& argv,
                const std::map<std::string, std::optional<std::string>>& overrides,
                const fs::path& logFolder, const std::string& logName)
      : m_outPath(logFolder / (logName + ".out")), m_errPath(logFolder / (logName + ".err")) {
    fs::create_directories(logFolder);
    std::map<std::string, std::optional<std::string>> changes = {
        {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};
    for (const auto& [name, value] : overrides) changes[name] = value;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (changes.count(name) == 0) environment.push_back(text);
    }
    for (const auto& [name, value] : changes) {
      if (value) environment.push_back(name + "=" + *value);
    }

    std::vector<std::string> arguments = argv;
    std::vector<char*> argvPointers;
    for (std::string& argument : arguments) argvPointers.push_back(argument.data());
    argvPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (std::string& entry : environment) envPointers.push_back(entry.data());
    envPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int error = posix_spawn(&m_pid, argvPointers[0], &actions, &attributes, argvPointers.data(),
                                  envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
      m_pid = -1;
      throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
  }

  ~TChildProcess() { KillGroup(); }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  pid_t Pid() const { return m_pid; }

  // Waits for the program to end; nullopt when it was still running at the limit (it is then
  // killed with everything it started).
  std::optional<int> Wait(std::chrono::milliseconds limit = kRunLimit) {
    if (m_exitCode) return m_exitCode;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_pid > 0) {
      int status = 0;
      const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_exitCode;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        KillGroup();
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_exitCode;
  }

  // The exit code when the program has ended; nullopt while it runs (it is left running).
  std::optional<int> Poll() {
    if (m_exitCode || m_pid <= 0) return m_exitCode;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return m_exitCode;
  }

  // Ends the program and every process of its group that is still running.
  void KillGroup() {
    if (m_pid <= 0) return;
    ::kill(-m_pid, SIGKILL);
    if (!m_exitCode) {
      int status = 0;
      ::waitpid(m_pid, &status, 0);
      m_exitCode = 128 + SIGKILL;
    }
    m_pid = -1;
  }

  std::string Out() const { return test::ReadTextFile(m_outPath); }
  std::string Err() const { return test::ReadTextFile(m_errPath); }

 private:
  pid_t m_pid = -1;
  std::optional<int> m_exitCode;
  fs::path m_outPath;
  fs::path m_errPath;
};

// Polls condition every 50 ms until it holds; false when it still does not at the limit.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = kRunLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A new signing key pair; the private key goes to path, the public key is returned.
inline std::string NewKey(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::string publicKey;
  std::string error;
  EXPECT_TRUE(GenerateEd25519Key(path.string(), publicKey, error)) << error;
  return publicKey;
}

// Relative path of every regular file below folder -> its MD5 digest.
inline std::map<std::string, std::string> FolderDigests(const fs::path& folder) {
  std::map<std::string, std::string> digests;
  if (!fs::is_directory(folder)) return digests;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      digests[fs::relative(entry.path(), folder).generic_string()] = GetFileMD5(entry.path().string());
    }
  }
  return digests;
}

// Every entry below folder (files, folders, links), as relative paths.
inline std::set<std::string> FolderEntries(const fs::path& folder) {
  std::set<std::string> entries;
  if (!fs::is_directory(folder)) return entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    entries.insert(fs::relative(entry.path(), folder).generic_string());
  }
  return entries;
}

inline bool IsExecutable(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

inline void WriteExecutable(const fs::path& path, const std::string& text) {
  test::WriteTextFile(path, text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// A small RSS 2.0 feed with one item, enough for the client to load its News.
inline std::string DemoFeed(const std::string& title) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<rss version=\"2.0\"><channel><title>" + title + "</title>"
         "<link>http://127.0.0.1/</link><description>feed</description>"
         "<item><title>" + title + " item</title><link>http://127.0.0.1/item</link>"
         "<category>General</category><pubDate>Mon, 07 Dec 2026 10:00:00 +0000</pubDate>"
         "<description>text</description></item></channel></rss>\n";
}

// The base of the end-to-end tests: a web root served by nginx with the update repository
// below "updates/" and the feeds at "feed/", and the environment that points the client at it.
class E2eTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    test::HermeticTest::SetUp();
    for (const char* program : {"KorvelUpdater", "FileSwapper", "KorvelPublish"}) {
      ASSERT_TRUE(fs::exists(BinaryPath(program))) << BinaryPath(program) << " was not built";
    }
    m_webRoot = Root() / "www";
    fs::create_directories(Repository());
    // nginx serves feed/index.html for "/feed/" whatever the query, so the news and the
    // knowledge-base addresses both answer.
    test::WriteTextFile(m_webRoot / "feed" / "index.html", DemoFeed("News"));
    // Programs we start keep the shared cache inside the test's folder too.
    SetVariable("KORVEL_TEST_SHARED_CACHE_ROOT", (Root() / "shared-cache").string() + "/");
  }

  void TearDown() override {
    m_nginx.reset();
    test::HermeticTest::TearDown();
  }

  fs::path Repository() const { return m_webRoot / "updates"; }

  fs::path Logs() const { return Root() / "logs"; }

  // Starts nginx (once) and points the client at it; with logAccess, Answers() lists what it
  // answered.
  void Serve(bool logAccess = false) {
    if (m_nginx) return;
    m_nginx = std::make_unique<test::NginxServer>(m_webRoot, Root() / "nginx", logAccess);
    ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"] = m_nginx->BaseUrl() + "updates/";
    ClientEnvironment["KORVEL_SITE_URL"] = m_nginx->BaseUrl();
    ClientEnvironment["KORVEL_PROBE_URL"] = m_nginx->BaseUrl();
  }
  std::string BaseUrl() const { return m_nginx ? m_nginx->BaseUrl() : std::string(); }
  std::vector<test::NginxAnswer> Answers() const {
    return m_nginx ? m_nginx->Answers() : std::vector<test::NginxAnswer>();
  }

  // Publishes a version of an application into the repository with the KorvelPublish program.
  void Publish(const std::string& app, const std::string& version, const fs::path& from,
               const std::string& process = "") {
    std::vector<std::string> argv = {BinaryPath("KorvelPublish").string(), "add", Repository().string(),
                                     "--app", app, "--version", version, "--from", from.string()};
    if (!process.empty()) {
      argv.push_back("--process");
      argv.push_back(process);
    }
    TChildProcess publish(argv, {}, Logs(), "publish");
    const std::optional<int> code = publish.Wait();
    ASSERT_EQ(code, 0) << publish.Err();
  }

  // Starts the client (or another built program) with the client environment.
  std::unique_ptr<TChildProcess> Start(const fs::path& program, const std::vector<std::string>& arguments,
                                       const std::string& logName) {
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<TChildProcess>(argv, ClientEnvironment, Logs(), logName);
  }

  // What a test adds to the environment of the programs it starts.
  std::map<std::string, std::optional<std::string>> ClientEnvironment = {
      {"KORVEL_TEST_CONNECTION_STATE", "present"}, {"KORVEL_SWAPPER_TICK_MS", "100"}};

 private:
  fs::path m_webRoot;
  std::unique_ptr<test::NginxServer> m_nginx;
};

}  // namespace korvel::e2e
