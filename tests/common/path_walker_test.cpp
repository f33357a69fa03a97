/*
 * Checks the folder walker: the order of its entries, its options and name filter, the texts it
 * reports, and its handling of links and unreadable folders. Tests build a small tree under the
 * temporary root, then either collect all names through Walk or step with Next and inspect
 * Current. Next has to come before the first Current. Folders are told from files by the trailing
 * slash of their names.
 */
#include "common/PathWalker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/OrdinaryUser.h"
#include "common/StringUtils.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class PathWalkerTest : public test::HermeticTest {
 protected:
  // Only the path is set; the folder does not exist until a test creates it or writes a file below
  // it.
  void SetUp() override { m_start = Root() / "Tree"; }

  // Relative names in walk order.
  static std::vector<std::string> Walk(const std::string& start, TPWOptions options = {},
                                       const std::string& filter = "*") {
    TPathWalker walker(start, options, filter);
    std::vector<std::string> names;
    while (walker.Next()) names.push_back(walker.Current().RelativeName());
    EXPECT_FALSE(walker.Next()) << "walk went on after it ended";
    return names;
  }
  // Position of name in order; fails the test when missing.
  static std::size_t IndexOf(const std::vector<std::string>& order, const std::string& name) {
    // The expectation does not stop the test, so a missing name returns order.size() and the
    // comparisons that follow still run.
    auto it = std::find(order.begin(), order.end(), name);
    EXPECT_NE(it, order.end()) << name << " not reported";
    return static_cast<std::size_t>(it - order.begin());
  }
  std::string Start() const { return m_start.string(); }

  fs::path m_start;
};

TEST_F(PathWalkerTest, EmptyMissingOrBlankStartGivesNothing) {
  // The first case needs an existing folder without entries, as opposed to the missing one below
  // it.
  fs::create_directories(m_start);
  EXPECT_TRUE(Walk(Start()).empty());
  EXPECT_TRUE(Walk((Root() / "missing").string()).empty());
  EXPECT_TRUE(Walk("   ").empty());
}

TEST_F(PathWalkerTest, DefaultOrderReportsFolderAfterItsContents) {
  test::WriteTextFile(m_start / "a" / "x.txt", "x");
  test::WriteTextFile(m_start / "a" / "deep" / "y.txt", "yy");
  test::WriteTextFile(m_start / "b.txt", "b");

  const auto order = Walk(Start());
  // Three files plus the folders "a/" and "a/deep/"; the start folder itself is not reported.
  EXPECT_EQ(order.size(), 5u);
  EXPECT_LT(IndexOf(order, "a/deep/y.txt"), IndexOf(order, "a/deep/"));
  EXPECT_LT(IndexOf(order, "a/deep/"), IndexOf(order, "a/"));
  EXPECT_LT(IndexOf(order, "a/x.txt"), IndexOf(order, "a/"));
  // Everything inside a comes before the start folder's own entries.
  EXPECT_LT(IndexOf(order, "a/x.txt"), IndexOf(order, "b.txt"));
  EXPECT_LT(IndexOf(order, "a/deep/y.txt"), IndexOf(order, "b.txt"));
}

TEST_F(PathWalkerTest, FilesFirstReportsFolderBeforeItsContents) {
  test::WriteTextFile(m_start / "a" / "x.txt", "x");
  test::WriteTextFile(m_start / "a" / "deep" / "y.txt", "yy");
  test::WriteTextFile(m_start / "b.txt", "b");

  // With this option a folder's own entries all come before anything inside its subfolders, which
  // is why "b.txt" precedes "a/x.txt".
  const auto order = Walk(Start(), pwoFilesFirst);
  EXPECT_EQ(order.size(), 5u);
  EXPECT_LT(IndexOf(order, "a/"), IndexOf(order, "a/x.txt"));
  EXPECT_LT(IndexOf(order, "b.txt"), IndexOf(order, "a/x.txt"));
  EXPECT_LT(IndexOf(order, "a/deep/"), IndexOf(order, "a/deep/y.txt"));
}

TEST_F(PathWalkerTest, IgnoreDirsAndNonRecursiveAndFilter) {
  test::WriteTextFile(m_start / "a" / "x.txt", "x");
  test::WriteTextFile(m_start / "a" / "deep" / "y.xml", "yy");
  test::WriteTextFile(m_start / "b.txt", "b");
  fs::create_directories(m_start / "empty");

  auto files = Walk(Start(), pwoIgnoreDirs);
  // Sorted because the order among siblings comes from the file system and is not part of what is
  // checked.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a/deep/y.xml", "a/x.txt", "b.txt"}));

  auto top = Walk(Start(), pwoNonRecursive);
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"a/", "b.txt", "empty/"}));

  // The filter ignores case and applies to reported names only: "a/" and "a/deep/" do not match,
  // yet the walk enters them to reach y.xml.
  auto xml = Walk(Start(), {}, "*.XML");
  EXPECT_EQ(xml, std::vector<std::string>{"a/deep/y.xml"});
  EXPECT_EQ(Walk(Start(), pwoNonRecursive | pwoIgnoreDirs, "*.*"), std::vector<std::string>{"b.txt"});
}

TEST_F(PathWalkerTest, CurrentDescribesEntries) {
  test::WriteTextFile(m_start / "sub" / "Data.Bin", "12345");
  // The start text is trimmed and "sub/.." is resolved, so the walk begins at the tree folder and
  // StartPath gains a closing slash.
  TPathWalker walker("  " + Start() + "/sub/..  ", pwoFilesFirst | pwoPreserveCase);
  EXPECT_EQ(walker.StartPath(), Start() + "/");

  ASSERT_TRUE(walker.Next());
  const TPWResult& folder = walker.Current();
  EXPECT_TRUE(folder.IsDirectory());
  EXPECT_EQ(folder.Name(), Start() + "/sub/");
  // The relative path is the part between the start folder and the entry's own name, hence empty
  // for a direct child and "sub/" for the file below.
  EXPECT_EQ(folder.RelativePath(), "");
  EXPECT_EQ(folder.Size(), 0);

  ASSERT_TRUE(walker.Next());
  const TPWResult& file = walker.Current();
  EXPECT_FALSE(file.IsDirectory());
  EXPECT_TRUE(file.IsArchive());
  EXPECT_EQ(file.Path(), Start() + "/sub/");
  EXPECT_EQ(file.RelativePath(), "sub/");
  EXPECT_EQ(file.FileName(), "Data.Bin");
  EXPECT_EQ(file.Extension(), ".Bin");
  EXPECT_EQ(file.RelativeName(), "sub/Data.Bin");
  EXPECT_EQ(file.Size(), 5);
  EXPECT_EQ(file.SearchType(), stFiles);
  EXPECT_FALSE(walker.Next());
}

TEST_F(PathWalkerTest, TextsAreLowerCaseButSearchesUseStoredNames) {
  test::WriteTextFile(m_start / "MixedDir" / "File.TXT", "x");
  // Without pwoPreserveCase every reported text is lower-cased, including the start path, while
  // the disk still has to be searched under the stored names.
  TPathWalker walker(" " + Start() + " ");
  // The start folder itself is named "Tree": lower-casing it must not lose it on disk.
  EXPECT_EQ(walker.StartPath(), LowerAscii(Start()) + "/");
  ASSERT_TRUE(walker.Next());
  EXPECT_EQ(walker.Current().RelativeName(), "mixeddir/file.txt");
  EXPECT_EQ(walker.Current().Name(), walker.StartPath() + "mixeddir/file.txt");
  EXPECT_EQ(walker.Current().Extension(), ".txt");
  ASSERT_TRUE(walker.Next());
  EXPECT_EQ(walker.Current().RelativeName(), "mixeddir/");
  EXPECT_FALSE(walker.Next());
}

TEST_F(PathWalkerTest, LinkedFolderIsReportedButNotEntered) {
  test::WriteTextFile(Root() / "outside" / "precious.txt", "keep");
  fs::create_directories(m_start);
  fs::create_directory_symlink(Root() / "outside", m_start / "link");
  // Following the link would report "link/precious.txt", which lies outside the start folder. The
  // link instead appears once, without a slash and not as a directory.
  TPathWalker walker(Start(), pwoPreserveCase);
  ASSERT_TRUE(walker.Next());
  EXPECT_EQ(walker.Current().RelativeName(), "link");
  EXPECT_FALSE(walker.Current().IsDirectory());
  EXPECT_FALSE(walker.Next());
}

TEST_F(PathWalkerTest, UnreadableFolderIsLeftOut) {
  test::WriteTextFile(m_start / "open" / "a.txt", "a");
  test::WriteTextFile(m_start / "closed" / "secret.txt", "s");
  test::OpenForOrdinaryUser(Root(), m_start / "open" / "a.txt");
  ::chmod((m_start / "closed").c_str(), 0);
  // These paths are made before the lambda runs, so the child process only has to walk.
  const std::string start = Start();
  const std::string missingStart = (m_start / "closed" / "inner").string();

  // Exit code 0 only when exactly the readable part is walked.
  auto walkAsOrdinaryUser = [&] {
    // The superuser is not stopped by permission bits, so the walk needs an ordinary identity.
    // Code 3 separates a failed switch from a wrong walk, which gives 1.
    if (!test::BecomeOrdinaryUser()) ::_exit(3);
    std::vector<std::string> names;
    TPathWalker walker(start, pwoPreserveCase);
    while (walker.Next()) names.push_back(walker.Current().RelativeName());
    std::sort(names.begin(), names.end());
    // The closed folder is still listed, since its name belongs to the readable parent; only its
    // contents are left out.
    const std::vector<std::string> expected = {"closed/", "open/", "open/a.txt"};
    // A start folder below the closed one cannot be reached and must end the walk at once, without
    // an exception.
    TPathWalker blocked(missingStart);
    ::_exit(names == expected && !blocked.Next() ? 0 : 1);
  };
  // The lambda runs in a child process, so the change of user and the _exit do not affect the test
  // program.
  EXPECT_EXIT(walkAsOrdinaryUser(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvel
