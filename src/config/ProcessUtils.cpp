/*
 * Runs a child program to its end, either blocking or polling so that the caller's events keep
 * flowing, beside thin answers about the temporary folder and administrator rights.
 */
#include "config/ProcessUtils.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/KnownFolders.h"

extern char** environ;

namespace korvel {

std::string GetTempFolder() { return PrivateTempFolder(); }

bool IsElevationRequired() { return false; }

bool IsUacShieldNeeded() { return false; }

int RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
               const std::function<void()>& pumpEvents) {
  if (program.empty()) return -1;
  std::vector<std::string> argumentCopies;
  argumentCopies.reserve(arguments.size() + 1);
  argumentCopies.push_back(program);
  argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken only once argumentCopies is complete, because growing it could move the
  // strings they point into.
  for (auto& argument : argumentCopies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return -1;
  }

  int status = 0;
  for (;;) {
    // With WNOHANG a running child yields 0 and the loop goes on to pumpEvents; the blocking form
    // never gets that far, so an empty pumpEvents is not called.
    const pid_t done = waitpid(child, &status, pumpEvents ? WNOHANG : 0);
    if (done == child) break;
    if (done < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    pumpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Signal 9, for example, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace korvel
