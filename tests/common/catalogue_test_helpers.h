// Building message catalogues for tests with the real msgfmt, so the reader is checked against
// what the catalogue compiler really produces.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/TestEnvironment.h"

extern char** environ;

namespace korvel::test {

// The text of a .po file with a UTF-8 header and the given (source, translation) pairs.
inline std::string PoText(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto quote = [](const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  };
  std::string po =
      "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  for (const auto& [source, translation] : entries) {
    po += "msgid " + quote(source) + "\nmsgstr " + quote(translation) + "\n\n";
  }
  return po;
}

// Compiles poFile into moFile with msgfmt; fails the test when msgfmt is missing or refuses.
inline void CompileCatalogue(const std::filesystem::path& poFile,
                             const std::filesystem::path& moFile) {
  std::filesystem::create_directories(moFile.parent_path());
  std::vector<std::string> args{"msgfmt", "-o", moFile.string(), poFile.string()};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawnp(&child, "msgfmt", nullptr, nullptr, argv.data(), environ), 0)
      << "msgfmt (package gettext) is needed to build test catalogues";
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "msgfmt failed on " << poFile;
}

// Writes a catalogue for language below programFolder/locale/<language>/LC_MESSAGES/.
inline void InstallCatalogue(const std::filesystem::path& programFolder, const std::string& language,
                             const std::vector<std::pair<std::string, std::string>>& entries) {
  const auto po = programFolder / ("po-" + language + ".po");
  WriteTextFile(po, PoText(entries));
  CompileCatalogue(po, programFolder / "locale" / language / "LC_MESSAGES" / "default.mo");
}

}  // namespace korvel::test
