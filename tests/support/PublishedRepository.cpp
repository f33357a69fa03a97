/*
 * Builds an update repository on disk through the real publishing tool and hands it to an nginx
 * child process. Publish writes the given files into a per-version source folder and has the tool
 * add them; Publish and Sign both go through RunOrThrow, which turns a failed run into an
 * exception carrying the tool's error text. CreateSigningKey affects only the Publish calls after
 * it. Serve and Stop own the server's lifetime, while the published folder exists independently of
 * it.
 */
#include "support/PublishedRepository.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "common/Ed25519.h"
#include "support/TestEnvironment.h"

// Passed on to the spawned tool, so it sees the variables a test has redirected, such as HOME and
// TMPDIR.
extern char** environ;

namespace korvel::test {

namespace {

// A file for one of the tool's output streams; removed with the object.
class CapturedStream {
 public:
  CapturedStream() {
    const char* folder = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp. mkstemp replaces the six X in place, so
    // m_path holds the real name afterwards.
    m_path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/korvel-publish-XXXXXX";
    const int fd = ::mkstemp(m_path.data());
    if (fd < 0) throw std::runtime_error("cannot create " + m_path);
    ::close(fd);
  }
  ~CapturedStream() { ::unlink(m_path.c_str()); }
  const std::string& Path() const { return m_path; }
  std::string Text() const { return ReadTextFile(m_path); }

 private:
  std::string m_path;
};

// Checked before spawning, so a target that was not built gives a clear message instead of a bare
// exit code of -1.
std::filesystem::path PublishTool() {
  const auto tool = BuildDirPath() / "KorvelPublish";
  if (!std::filesystem::exists(tool)) throw std::runtime_error("build the KorvelPublish target first: " + tool.string());
  return tool;
}

// The command only labels the message; arguments must already start with it. An exit code of -1,
// from a tool that could not be spawned or was killed by a signal, throws as well.
void RunOrThrow(const std::string& command, const std::vector<std::string>& arguments) {
  const ToolRun run = RunPublishTool(arguments);
  if (run.ExitCode != 0) {
    throw std::runtime_error("KorvelPublish " + command + " failed with exit code " + std::to_string(run.ExitCode) +
                             ": " + run.Err);
  }
}

}  // namespace

ToolRun RunPublishTool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), PublishTool().string());
  std::vector<char*> argv;
  // These pointers refer to the strings' own buffers, so arguments must not change between here
  // and the spawn. That is why the program path is inserted first.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Files rather than pipes: the tool can write any amount without blocking while nobody reads,
  // and both streams can be read after it has ended.
  CapturedStream out;
  CapturedStream err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // No O_CREAT is needed, because the CapturedStream constructor has already created the file.
  posix_spawn_file_actions_addopen(&actions, 1, out.Path().c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.Path().c_str(), O_WRONLY | O_TRUNC, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ToolRun run;
  int status = 0;
  // The status is meaningful only once waitpid has returned this pid; otherwise ExitCode keeps its
  // -1.
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  run.Out = out.Text();
  run.Err = err.Text();
  return run;
}

PublishedRepository::PublishedRepository(std::filesystem::path folder) : m_folder(std::move(folder)) {
  std::filesystem::create_directories(Repository());
}

void PublishedRepository::Publish(const std::string& app, const std::string& version,
                                  const std::map<std::string, std::string>& files,
                                  const std::vector<std::string>& options) {
  const auto from = m_folder / "sources" / app / version;
  // Files from an earlier call with the same app and version stay in this folder unless they are
  // overwritten here.
  for (const auto& [path, content] : files) {
    std::filesystem::create_directories((from / path).parent_path());
    std::ofstream out(from / path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + (from / path).string());
  }
  std::vector<std::string> arguments{"add", Repository().string(), "--app", app, "--version", version,
                                     "--from", from.string()};
  if (!m_signingKey.empty()) arguments.insert(arguments.end(), {"--sign", m_signingKey.string()});
  arguments.insert(arguments.end(), options.begin(), options.end());
  RunOrThrow("add", arguments);
}

std::string PublishedRepository::CreateSigningKey(const std::string& name) {
  std::string publicKey;
  std::string error;
  if (!GenerateEd25519Key((m_folder / name).string(), publicKey, error)) throw std::runtime_error(error);
  // Set only after the key was generated, so a failure leaves the previous key, or unsigned
  // publishing, in force.
  m_signingKey = m_folder / name;
  return publicKey;
}

void PublishedRepository::Sign(const std::filesystem::path& privateKey, const std::vector<std::string>& options) {
  std::vector<std::string> arguments{"sign", Repository().string(), "--key", privateKey.string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  RunOrThrow("sign", arguments);
}

void PublishedRepository::PublishFeed() {
  std::filesystem::create_directories(Repository() / "feed");
  std::ofstream out(Repository() / "feed" / "index.html", std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>News</title>"
         "<item><title>Korvel Demo 2.0 is out</title><link>http://127.0.0.1/news/1</link>"
         "<pubDate>Mon, 07 Dec 2026 10:00:00 +0000</pubDate><description>Colours.</description></item>"
         "</channel></rss>";
  if (!out) throw std::runtime_error("cannot write the feed");
}

// Relative to each file's current time, so calls add up: two calls with 10 seconds move a file
// back by 20. Folders keep their times.
void PublishedRepository::Backdate(std::chrono::seconds age) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Repository())) {
    if (!entry.is_regular_file()) continue;
    std::filesystem::last_write_time(entry.path(), entry.last_write_time() - age);
  }
}

// While a server runs, a further call changes nothing, not even the rate. After Stop a new server
// is started, so ask BaseUrl again.
void PublishedRepository::Serve(std::uint64_t bytesPerSecond) {
  if (!m_server) {
    m_server = std::make_unique<NginxServer>(Repository(), m_folder / "nginx", false, bytesPerSecond);
  }
}

void PublishedRepository::Stop() { m_server.reset(); }

// Empty before Serve and after Stop.
std::string PublishedRepository::BaseUrl() const { return m_server ? m_server->BaseUrl() : std::string(); }

// Lays out a 64-byte ELF header, one 56-byte program header and the note it points to; fields not
// set stay zero. For version "10.0" the JSON has 48 bytes, 49 with its terminating zero, padded to
// 52; with 12 bytes of note header and 4 of name the note takes 68, and the file 120 + 68 = 188.
std::string VersionedProgram(const std::string& version) {
  const std::string json = "{\"type\":\"korvel\",\"name\":\"test\",\"version\":\"" + version + "\"}";
  // Writes the lowest byte first, whatever the host's byte order: 56 in two bytes becomes 0x38,
  // 0x00.
  auto put = [](std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int index = 0; index < width; ++index) bytes[at + index] = static_cast<char>((value >> (8 * index)) & 0xFF);
  };
  const std::size_t noteAt = 64 + 56;
  const std::size_t descSize = json.size() + 1;
  const std::size_t noteSize = 12 + 4 + (descSize + 3) / 4 * 4;
  std::string bytes(noteAt + noteSize, '\0');
  // The literal is split because E is a hex digit and would otherwise be read as part of the
  // escape.
  bytes.replace(0, 4, "\x7f" "ELF");
  bytes[4] = 2;  // 64-bit
  bytes[5] = 1;  // little-endian
  bytes[6] = 1;
  put(bytes, 0x20, 64, 8);    // program headers right after the file header
  put(bytes, 0x36, 56, 2);
  put(bytes, 0x38, 1, 2);
  put(bytes, 64, 4, 4);       // PT_NOTE
  put(bytes, 64 + 0x08, noteAt, 8);
  put(bytes, 64 + 0x20, noteSize, 8);
  put(bytes, 64 + 0x30, 4, 8);
  put(bytes, noteAt, 4, 4);
  // The unpadded length, terminating zero included; only noteSize counts the padding.
  put(bytes, noteAt + 4, descSize, 4);
  put(bytes, noteAt + 8, 0xcafe1a7eu, 4);
  // The explicit length keeps the zero byte, which belongs to the four-byte name.
  bytes.replace(noteAt + 12, 4, std::string("FDO\0", 4));
  bytes.replace(noteAt + 16, json.size(), json);
  return bytes;
}

std::filesystem::path DemoIconPath() { return TestDataPath("icons/korvel-demo.png"); }

}  // namespace korvel::test
