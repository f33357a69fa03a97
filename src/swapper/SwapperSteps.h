// The non-visual steps of the file swapper: its arguments, its texts, one replacement attempt
// and how the client is started again.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvel {

// The swapper's command line: the client's executable, the new file, and whether the client
// ran hidden in the tray.
struct TSwapperArguments {
  std::string Target;
  std::string Source;
  bool Silent = false;
  // Both paths were given.
  bool Complete() const { return !Target.empty() && !Source.empty(); }
};

// Reads the arguments after the program name. Silent only when the third one is exactly "s":
// "S" or "-s" keep the window visible.
TSwapperArguments ParseSwapperArguments(const std::vector<std::string>& arguments);

// The swapper has no translation; every text it shows passes through this step: a leading "^"
// is dropped and the two-character sequences backslash-n and backslash-t become a line break
// and a tab.
std::string SwapperText(const std::string& text);

// Which file a path named right after we put it there.
struct TWrittenFile {
  dev_t Device = 0;
  ino_t Inode = 0;
};

// One attempt to put source in place of target. The target must be the client we were asked to
// replace: an existing regular file (not a link) that is executable; anything else is refused,
// so no server data becomes a program here. It fails while any process runs the target
// program: this platform lets a running executable be renamed over, which would leave the old
// client running on a file that is gone and the new one never started by us. The copy goes
// through a temporary sibling renamed over the target and keeps the target's permission bits,
// so the client stays executable. On success, written (when given) identifies the new file.
bool TryReplaceFile(const std::string& target, const std::string& source, TWrittenFile* written = nullptr);

// Whether target still is the file we wrote, as a regular executable file: checked right before
// it is started, so a file put there by anybody else in the meantime is not.
bool IsStillWrittenFile(const std::string& target, const TWrittenFile& written);

// The arguments the client is started with once it has been replaced. The client takes the
// tray mode from the second character of a single argument, so a silent run restarts it with
// "-s"; otherwise with none.
std::vector<std::string> RestartParameters(bool silent);

// The pace of the swapper in milliseconds: the delay before the first attempt and between
// attempts. 1000 by default. Tests shorten it with the environment variable
// KORVEL_SWAPPER_TICK_MS (1 to 1000; anything else is ignored); the final waits (3 ticks after
// missing parameters, 5 ticks after giving up) scale with it.
int SwapperTickMs();

}  // namespace korvel
