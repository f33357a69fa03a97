/*
 * Checks the search for running programs, using the test program as the one process certain to be
 * running. The text asked for must equal a process's file name or its whole path, ignoring
 * capitals.
 */
#include "platform/ProcessSnapshot.h"

#include "platform/KnownFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace korvel {
namespace {

// Flips each letter instead of lowering it, so the result differs from the real name whatever
// capitals that has.
std::string Swapcase(std::string text) {
  for (char& c : text) {
    c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                    : static_cast<char>(std::toupper(c));
  }
  return text;
}

TEST(ProcessSnapshot, FindsThisProcessByFileNameOrWholePathInAnyCapitals) {
  const std::string self = ExecutablePath();
  ASSERT_FALSE(self.empty());
  const std::string fileName = std::filesystem::path(self).filename().string();
  EXPECT_TRUE(IsProcessRunning(fileName));
  EXPECT_TRUE(IsProcessRunning(Swapcase(fileName)));
  EXPECT_TRUE(IsProcessRunning(self));
  EXPECT_TRUE(IsProcessRunning(Swapcase(self)));
}

TEST(ProcessSnapshot, PartsOfANameOrPathDoNotMatch) {
  const std::string self = ExecutablePath();
  const std::string fileName = std::filesystem::path(self).filename().string();
  EXPECT_FALSE(IsProcessRunning(""));
  // One character short and one too many: neither a prefix nor an extension counts.
  EXPECT_FALSE(IsProcessRunning(fileName.substr(0, fileName.size() - 1)));
  EXPECT_FALSE(IsProcessRunning(fileName + "x"));
  // The file name is right but the folder is not. A path must match as a whole and may not fall
  // back to its last part.
  EXPECT_FALSE(IsProcessRunning("/no/such/folder/" + fileName));
  EXPECT_FALSE(IsProcessRunning("surely-no-such-program-korvel.exe"));
}

}  // namespace
}  // namespace korvel
