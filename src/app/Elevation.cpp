/*
 * Judges by permissions, without writing anything, whether the effective user can change a folder,
 * and runs the elevated update as a child process. An existing folder is walked until the first
 * entry that is not writable; a new one is judged by its nearest existing parent.
 * RunElevatedUpdate takes the child's standard error through a pipe, alternates between reading it
 * and calling pumpEvents, and turns the exit status and last line into the result.
 */
#include "app/Elevation.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "catalogue/TKorvelApplication.h"
#include "common/BuildSettings.h"
#include "engine/InstallPreflight.h"
#include "platform/KnownFolders.h"

extern char** environ;

namespace korvel {

namespace {

constexpr int kPumpIntervalMs = 50;

bool Writable(const std::filesystem::path& path) { return ::euidaccess(path.c_str(), W_OK) == 0; }

// The last non-empty line of text.
std::string LastLine(const std::string& text) {
  // Trailing line ends are skipped first, so "a\nb\r\n" gives "b"; text of line ends alone gives
  // an empty string.
  const std::size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return std::string();
  const std::size_t before = text.find_last_of("\r\n", end);
  const std::size_t start = before == std::string::npos ? 0 : before + 1;
  return text.substr(start, end + 1 - start);
}

}  // namespace

bool IsElevationRequiredForFolder(const std::string& folder) {
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return false;
  if (!Writable(folder)) return true;
  std::filesystem::recursive_directory_iterator walk(folder, error);
  if (error) return true;
  for (; walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    if (error) return true;
    if (walk->is_symlink(error)) continue;
    if (!Writable(walk->path())) return true;
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops before its own
  // check and the error is reported here.
  return static_cast<bool>(error);
}

bool IsElevationRequiredToInstallInto(const std::string& folder) {
  std::error_code error;
  if (std::filesystem::exists(folder, error)) return IsElevationRequiredForFolder(folder);
  const std::string parent = NearestExistingFolder(folder);
  // Creating an entry in a folder takes search permission as well as write permission.
  return ::euidaccess(parent.c_str(), W_OK | X_OK) != 0;
}

bool IsElevationRequiredFor(const TKorvelApplication& application) {
  return IsElevationRequiredForFolder(application.InstalledFilesLocation());
}

TElevatedRun RunElevatedUpdate(const std::string& name, const std::string& server,
                               const std::string& folder, const std::string& version,
                               const std::function<void()>& pumpEvents) {
  TElevatedRun run;
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0) return run;
  std::vector<std::string> arguments{ElevateCommand(), ExecutablePath()};
  if (!version.empty()) arguments.push_back("--version=" + version);
  // A name that begins with a dash stays a name.
  arguments.insert(arguments.end(), {"--", name, server, folder});
  std::vector<char*> argv;
  // These pointers lead into the strings of arguments, which must not change until the spawn is
  // done.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 loses the close-on-exec flag, so standard error survives the exec while
  // the pipe's own ends do not.
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = -1;
  // Never through a shell; a bare command name is looked up on PATH as a person would type it.
  const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(channel[1]);
  if (spawned != 0) {
    ::close(channel[0]);
    return run;
  }
  // Reading never blocks: a helper the run leaves behind may keep the pipe open after it ends.
  ::fcntl(channel[0], F_SETFL, O_NONBLOCK);
  std::string errors;
  bool open = true;
  const auto drain = [&]() {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
      errors.append(buffer, static_cast<std::size_t>(got));
    // Zero means every write end is closed; -1, as when nothing is waiting, leaves the pipe open
    // for the next round.
    if (got == 0) open = false;
  };
  int status = 0;
  for (;;) {
    pollfd wanted{channel[0], POLLIN, 0};
    // The poll is also the loop's pause; once the pipe is closed, the sleep below keeps the same
    // pace.
    if (open && ::poll(&wanted, 1, kPumpIntervalMs) > 0) {
      drain();
    } else if (!open) {
      ::usleep(kPumpIntervalMs * 1000);
    }
    if (pumpEvents) pumpEvents();
    if (::waitpid(child, &status, WNOHANG) == child) {
      // Picks up what the child wrote between the last read and its end.
      drain();
      break;
    }
  }
  ::close(channel[0]);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Reason = LastLine(errors);
  return run;
}

}  // namespace korvel
