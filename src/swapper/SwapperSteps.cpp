/*
 * Holds the decisions of the file swapper as separate steps that keep no state between calls.
 * TryReplaceFile checks the target, copies over it and reports the new file's device and inode;
 * IsStillWrittenFile later compares the same pair, so the caller must keep that record from the
 * attempt until the start.
 */
#include "swapper/SwapperSteps.h"

#include <sys/stat.h>

#include "common/FileUtils.h"
#include "common/WholeNumber.h"
#include "platform/ProcessSnapshot.h"

namespace korvel {

namespace {

constexpr int kDefaultTickMs = 1000;

// A regular, executable file under this very name (a link is not followed).
bool IsExecutableFile(const std::string& path, struct stat& info) {
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

}  // namespace

TSwapperArguments ParseSwapperArguments(const std::vector<std::string>& arguments) {
  TSwapperArguments result;
  if (arguments.size() > 0) result.Target = arguments[0];
  if (arguments.size() > 1) result.Source = arguments[1];
  result.Silent = arguments.size() > 2 && arguments[2] == "s";
  return result;
}

std::string SwapperText(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  // Starts at 1 to skip a leading ^; a ^ further on is kept, and so is a backslash at the very
  // end.
  size_t i = (!text.empty() && text[0] == '^') ? 1 : 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
      result += text[i + 1] == 'n' ? '\n' : '\t';
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

bool TryReplaceFile(const std::string& target, const std::string& source, TWrittenFile* written) {
  if (target.empty() || source.empty()) return false;
  struct stat info {};
  if (!IsExecutableFile(target, info)) return false;
  if (IsProcessRunning(target)) return false;
  // The second check reads info again after the copy, so the identity recorded below is that of
  // the new file and not of the one it replaced.
  if (!CopyFileTo(source, target, false) || !IsExecutableFile(target, info)) return false;
  if (written != nullptr) *written = TWrittenFile{info.st_dev, info.st_ino};
  return true;
}

bool IsStillWrittenFile(const std::string& target, const TWrittenFile& written) {
  struct stat info {};
  return IsExecutableFile(target, info) && info.st_dev == written.Device && info.st_ino == written.Inode;
}

std::vector<std::string> RestartParameters(bool silent) {
  if (silent) return {"-s"};
  return {};
}

int SwapperTickMs() {
  const std::string text = ReadEnvironmentVariable("KORVEL_SWAPPER_TICK_MS");
  const std::optional<int> value = WholeNumber<int>(text);
  // 250 is taken as it is; 0, 1001 and text that is no number all give 1000.
  return value && *value >= 1 && *value <= kDefaultTickMs ? *value : kDefaultTickMs;
}

}  // namespace korvel
