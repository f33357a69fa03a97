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


bool IsWebAddress(const std::string& file) {
  return file.find("://") != std::string::npos || SameTextAscii(file.substr(0, 7), "mailto:");
}

int LaunchOnce(const std::string& file, const std::vector<std::string>& parameters) {
  struct stat info {};
  const bool exists = ::stat(file.c_str(), &info) == 0;
  if (!exists && !IsWebAddress(file)) return errno == EACCES ? kAccessDenied : kFileNotFound;
  int spawnError = 0;
  if (exists && S_ISREG(info.st_mode)) {
    if (::access(file.c_str(), X_OK) == 0) {
      std::vector<std::string> arguments{file};
      for (const std::string& parameter : parameters) {
        if (!parameter.empty()) arguments.push_back(parameter);
      }
      if (Spawn(arguments, false, spawnError) > 0) return kLaunchAccepted;
      // Folders shared with other systems often mark every file executable; a document
      // among them is still opened with its program below.
      if (spawnError != ENOEXEC) return CodeForSpawnError(spawnError);
    } else if (LooksLikeProgram(file)) {
      return kAccessDenied;
    }
  }
  // Documents, folders and addresses: the desktop's opener picks the program. It gets the
  // name as one argument, so nothing in it is ever read as an option of ours or a shell's.
  const std::string opened = (exists && file[0] == '-') ? "./" + file : file;
  if (Spawn({"xdg-open", opened}, true, spawnError) > 0) return kLaunchAccepted;
  return spawnError == ENOENT ? kNoAssociation : CodeForSpawnError(spawnError);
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

int ShellLaunch(const std::string& file, const std::vector<std::string>& parameters, int showCommand) {
  const std::string parameterText = JoinParameters(parameters);
  int code = LaunchOnce(file, parameters);
  struct stat info {};
  if (code == kAccessDenied || (code == kFileNotFound && ::stat(file.c_str(), &info) == 0)) {
    const std::string shortPath = GetShortPath(file);
    if (!shortPath.empty() && shortPath != file) code = ShellLaunch(shortPath, parameters, showCommand);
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
