/*
 * Builds the texts for the two information options and prints the one asked for; the caller exits
 * with the returned code or, on nullopt, carries on.
 */
#include "common/ProgramInfo.h"

#include <cstdio>

#include "BuildSettingsDefaults.h"

namespace korvel {

std::string ProductVersion() { return std::string(KORVEL_PROJECT_VERSION) + ".0"; }

std::string InfoOptionsUsage() {
  return "  --help       print this text and exit\n"
         "  --version    print the version and exit\n";
}

std::optional<int> AnswerInfoOption(const std::string& argument, const std::string& versionName,
                                    const std::string& usage) {
  std::string text;
  if (argument == "--help") {
    text = usage;
  } else if (argument == "--version") {
    text = versionName + " " + ProductVersion() + "\n";
  } else {
    return std::nullopt;
  }
  // A full disk or a closed pipe must not pass for a printed answer.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // Output is buffered, so fwrite can succeed on a full disk and the error shows up at the flush.
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace korvel
