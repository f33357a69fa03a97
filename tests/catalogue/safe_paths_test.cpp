/*
 * Runs tables of folder names, file names, MD5 texts and whole download lists through the path
 * checks. Most of the tests feed one string at a time to a check, while the last builds
 * TValidityData entries and shows that AllEntriesSafe turns false as soon as one field of one
 * entry fails.
 */
#include "catalogue/SafePaths.h"

#include "catalogue/TValidityCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

TEST(SafePaths, RelativeFolders) {
  struct Case {
    std::string path;
    bool safe;
  };
  // Both slash and backslash separate folders, and dots count only as a whole segment: "a..b/"
  // passes while "a/../b" fails. A drive prefix fails even without a separator, as in "c:x". The
  // last row passes its length because a plain literal would end at the zero byte.
  const Case cases[] = {
      {"", true},           {"bin/", true},         {"a\\b\\", true},      {"a/b", true},
      {"./x/", true},       {"a..b/", true},        {"..x/", true},        {"../x", false},
      {"a/../b", false},    {"a\\..\\b", false},    {"..", false},         {"a/..", false},
      {"/abs", false},      {"\\abs", false},       {"C:\\x", false},      {"c:x", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeRelativeFolder(c.path), c.safe) << c.path;
}

TEST(SafePaths, FileNames) {
  struct Case {
    std::string name;
    bool safe;
  };
  const Case cases[] = {
      {"Designer.exe", true}, {"..data", true},  {"", false},          {".", false},
      {"..", false},          {"File/Name", false}, {"File\\Name", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
}

TEST(SafePaths, Digests) {
  EXPECT_TRUE(IsWellFormedMD5("d41d8cd98f00b204e9800998ecf8427e"));
  // Surrounding blanks and upper case are accepted, but the digit count must be exactly 32.
  EXPECT_TRUE(IsWellFormedMD5(" D41D8CD98F00B204E9800998ECF8427E\n"));
  EXPECT_FALSE(IsWellFormedMD5("d41d8cd98f00b204e9800998ecf8427"));    // 31 digits
  EXPECT_FALSE(IsWellFormedMD5("d41d8cd98f00b204e9800998ecf8427e0"));  // 33 digits
  EXPECT_FALSE(IsWellFormedMD5("g41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_FALSE(IsWellFormedMD5(""));
  EXPECT_EQ(NormaliseSeparators("a\\b/c\\"), "a/b/c/");
}

TEST(SafePaths, OneUnsafeEntryRejectsTheList) {
  TValidityCheck list;
  // An empty list passes, so the later failures come from the entries added.
  EXPECT_TRUE(AllEntriesSafe(list));
  auto add = [&list](const char* install, const char* server, const char* name, const char* md5) {
    auto entry = std::make_unique<TValidityData>();
    entry->InstallPath = install;
    entry->ServerPath = server;
    entry->FileName = name;
    entry->MD5 = md5;
    list.ValidityData.push_back(std::move(entry));
  };
  add("bin\\", "1.0/bin/", "a.dll", "d41d8cd98f00b204e9800998ecf8427e");
  add("", "1.0/", "b.txt", "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_TRUE(AllEntriesSafe(list));

  const char* md5 = "d41d8cd98f00b204e9800998ecf8427e";
  struct Bad {
    const char* install;
    const char* server;
    const char* name;
    const char* md5;
  };
  const Bad bad[] = {{"..\\", "1.0/", "c", md5}, {"", "../../", "c", md5},
                     {"", "1.0/", "../c", md5},  {"", "1.0/", "c", "123"}};
  for (const Bad& b : bad) {
    add(b.install, b.server, b.name, b.md5);
    EXPECT_FALSE(AllEntriesSafe(list)) << b.install << '|' << b.server << '|' << b.name << '|' << b.md5;
    // Removing the bad entry leaves two good ones, so each row is judged alone.
    list.ValidityData.pop_back();
  }
}

}  // namespace
}  // namespace korvel
