// Permission failures cannot be provoked as root, who may write anywhere. Tests that need
// them run their check in a child process that gives up root first.
#pragma once

#include <filesystem>
#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::test {

// In the current (child) process: become an ordinary user when running as root.
// Returns false when that fails.
inline bool BecomeOrdinaryUser() {
  if (::geteuid() != 0) return true;
  const gid_t nobodyGroup = 65534;
  const uid_t nobody = 65534;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(nobodyGroup, nobodyGroup, nobodyGroup) == 0 &&
         ::setresuid(nobody, nobody, nobody) == 0;
}

// Runs work in a forked child that has become an ordinary user (when running as root); true
// when work returned true there. The child may share the parent's locks with other threads
// that no longer exist in it: work should make plain system calls on prepared strings.
inline bool RunAsOrdinaryUser(const std::function<bool()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) ::_exit(BecomeOrdinaryUser() && work() ? 0 : 1);
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// When running as root, lets the ordinary user reach and read path and the folders above it
// up to root (the test's private temporary root). Nothing outside root is touched.
inline void OpenForOrdinaryUser(const std::filesystem::path& root, const std::filesystem::path& path) {
  if (::geteuid() != 0) return;
  const std::filesystem::path top = root.lexically_normal();
  for (std::filesystem::path p = path.lexically_normal();; p = p.parent_path()) {
    struct stat info {};
    if (::stat(p.c_str(), &info) == 0) {
      ::chmod(p.c_str(), (info.st_mode & 07777) | (S_ISDIR(info.st_mode) ? 0005 : 0004));
    }
    if (p == top || p == p.parent_path()) break;
  }
}

}  // namespace korvel::test
