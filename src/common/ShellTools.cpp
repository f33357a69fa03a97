#include "common/ShellTools.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/FileUtils.h"
#include "common/KvlLogging.h"
#include "common/StringUtils.h"

extern char** environ;

namespace korvel {

namespace {

constexpr int kLaunchAccepted = 42;
constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kNoAssociation = 31;

int CodeForSpawnError(int error) {
  return (error == EACCES || error == EPERM) ? kAccessDenied : kFileNotFound;
}

// Starts argv[0] with argv, never through a shell. Descriptors beyond the standard three stay
// with us: a started program must not keep our lock files or sockets open. The child is reaped
// in the background so it never lingers as a zombie; we do not wait for it.
int Spawn(const std::vector<std::string>& arguments, bool searchPath, int& spawnError) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  spawnError = searchPath ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                          : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawnError != 0) return -1;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

// "scheme:" as an address begins: a letter, then letters, digits, "+", "-" or ".". A path never
// begins like that once only absolute paths are taken.
bool HasScheme(const std::string& file) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const std::size_t colon = file.find(':');
  if (colon == std::string::npos || colon == 0 || !letter(file[0])) return false;
  for (std::size_t at = 1; at < colon; ++at) {
    const char c = file[at];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// The desktop's opener picks the program. It gets the name as one argument, so nothing in it is
// ever read as an option of ours or a shell's.
int OpenWithDesktop(const std::string& file) {
  int spawnError = 0;
  if (Spawn({"xdg-open", file}, true, spawnError) > 0) return kLaunchAccepted;
  return spawnError == ENOENT ? kNoAssociation : CodeForSpawnError(spawnError);
}

int LaunchOnce(const std::string& file, const std::vector<std::string>& parameters) {
  // An address is never looked up as a file: the working folder (normally $HOME) may hold a
  // planted "https:/host/path" that would otherwise be started in its place.
  if (HasScheme(file)) return OpenWithDesktop(file);
  // A relative name would be found in whatever the working folder happens to be; the programs
  // and documents the client opens on purpose are always named by their absolute path.
  if (file.empty() || file[0] != '/') return kFileNotFound;
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return errno == EACCES ? kAccessDenied : kFileNotFound;
  if (S_ISREG(info.st_mode)) {
    if (::access(file.c_str(), X_OK) == 0) {
      std::vector<std::string> arguments{file};
      for (const std::string& parameter : parameters) {
        if (!parameter.empty()) arguments.push_back(parameter);
      }
      int spawnError = 0;
      if (Spawn(arguments, false, spawnError) > 0) return kLaunchAccepted;
      // Folders shared with other systems often mark every file executable; a document
      // among them is still opened with its program below.
      if (spawnError != ENOEXEC) return CodeForSpawnError(spawnError);
    } else if (LooksLikeProgram(file)) {
      return kAccessDenied;
    }
  }
  return OpenWithDesktop(file);
}

}  // namespace

std::string JoinParameters(const std::vector<std::string>& parameters) {
  std::string result;
  for (const std::string& parameter : parameters) {
    if (parameter.empty()) continue;
    if (parameter.find(' ') != std::string::npos) {
      result += '"' + parameter + '"';
    } else {
      result += parameter;
    }
    result += ' ';
  }
  return TrimBlanks(result);
}

int ShellLaunch(const std::string& file, const std::vector<std::string>& parameters,
                int showCommand) {
  const std::string parameterText = JoinParameters(parameters);
  int code = LaunchOnce(file, parameters);
  struct stat info {};
  if (!HasScheme(file) &&
      (code == kAccessDenied || (code == kFileNotFound && ::stat(file.c_str(), &info) == 0))) {
    const std::string shortPath = GetShortPath(file);
    if (!shortPath.empty() && shortPath != file)
      code = ShellLaunch(shortPath, parameters, showCommand);
  }
  LogDebugFmt("    ShellLaunch result = %d for command: %s", code, file);
  LogDebug("        with parameters: " + parameterText);
  return code;
}

int ShellLaunch(const std::string& file, const std::vector<std::string>& parameters) {
  return ShellLaunch(file, parameters, SW_SHOWNORMAL);
}

int ShellLaunch(const std::string& file) { return ShellLaunch(file, {}); }

}  // namespace korvel
