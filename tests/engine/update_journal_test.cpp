/*
 * Recreates on disk what an interrupted update leaves behind and lets the recovery functions sort
 * it out from the journal in the roll-back folder. The Committed flag picks the direction: without
 * it the old files come back and the additions go, with it the new version is completed. A journal
 * is used up by either outcome, and one that is refused is deleted without touching the
 * installation. Tests adjust m_journal first and then write it, because recovery works from the
 * written journal.
 */
#include "engine/TUpdateJournal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine_test_support.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// An installation caught by a crash half-way through replacing a.txt, b.txt and c.txt and
// adding new/d.txt, with the old files in the roll-back folder.
class UpdateJournalTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    // Both folders end in a slash because names are appended by plain concatenation.
    m_root = (Root() / "app").string() + "/";
    m_rollBack = (Root() / "RollBackInfo" / "Demo").string() + "/";
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      test::WriteTextFile(m_rollBack + name, std::string(name) + " old");
      test::WriteTextFile(m_root + name, std::string(name) + " new");
    }
    test::WriteTextFile(m_root + "new/d.txt", "d new");
    test::WriteTextFile(m_root + "dropped.txt", "dropped");
    test::WriteTextFile(m_root + ".korvel-staged.new", "half a file");
    test::WriteTextFile(Root() / "lists" / "ValidityCheckNew.xml", "new list");
    test::WriteTextFile(Root() / "lists" / "ValidityCheck.xml", "old list");
    // The journal is only filled in here. Each list names files created above, so a test can tell
    // from the disk which lists were acted on.
    m_journal.Root = m_root;
    m_journal.Replaced = {"a.txt", "b.txt", "c.txt"};
    m_journal.Added = {"new/d.txt"};
    m_journal.Temporaries = {".korvel-staged.new"};
    m_journal.Obsolete = {"dropped.txt"};
    m_journal.CreatedFolders = {"new"};
    m_journal.NewList = (Root() / "lists" / "ValidityCheckNew.xml").string();
    m_journal.StoredList = (Root() / "lists" / "ValidityCheck.xml").string();
  }

  std::string m_root, m_rollBack;
  TUpdateJournal m_journal;
};

TEST_F(UpdateJournalTest, BeforeTheCommitEveryReplacedFileComesBackTheLastOneIncluded) {
  ASSERT_TRUE(m_journal.Write(m_rollBack));
  EXPECT_EQ(FinishInterruptedUpdate(m_rollBack), TRecovery::Finished);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    EXPECT_EQ(test::ReadTextFile(m_root + name), std::string(name) + " old") << name;
  }
  // The added file and the staged temporary are gone, while dropped.txt stays: obsolete files are
  // removed only on the committed path.
  EXPECT_EQ(test::FilesBelow(m_root), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "dropped.txt"}));
  EXPECT_FALSE(fs::exists(m_root + "new"));
  EXPECT_EQ(test::ReadTextFile(Root() / "lists" / "ValidityCheck.xml"), "old list");
  EXPECT_FALSE(fs::exists(Root() / "lists" / "ValidityCheckNew.xml"));
  EXPECT_FALSE(fs::exists(m_rollBack + kUpdateJournalName));
  // The first call deleted the journal, so recovery does not run twice over the same folder.
  EXPECT_EQ(FinishInterruptedUpdate(m_rollBack), TRecovery::NoJournal);
}

TEST_F(UpdateJournalTest, AfterTheCommitTheNewVersionIsCompleted) {
  // Must be set before Write, as the recovery sees only what was written.
  m_journal.Committed = true;
  ASSERT_TRUE(m_journal.Write(m_rollBack));
  // Takes the parent of the roll-back folders, finds the journal in Demo below it and returns the
  // root of the installation it finished.
  EXPECT_EQ(FinishInterruptedUpdates((Root() / "RollBackInfo").string() + "/"), std::vector<std::string>{m_root});
  EXPECT_EQ(test::FilesBelow(m_root), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "new/d.txt"}));
  EXPECT_EQ(test::ReadTextFile(m_root + "c.txt"), "c.txt new");
  EXPECT_EQ(test::ReadTextFile(Root() / "lists" / "ValidityCheck.xml"), "new list");
  EXPECT_FALSE(fs::exists(m_rollBack + kUpdateJournalName));
}

TEST_F(UpdateJournalTest, AJournalThatCouldReachOutsideTheInstallationChangesNothing) {
  test::WriteTextFile(Root() / "outside.txt", "outside");
  // A tab parts key from value and a newline ends a record. The header is acceptable by itself, so
  // the cases built on it fail through the line they add.
  const std::string header = "KORVEL-UPDATE-JOURNAL 1\nroot\t" + m_root + "\nstate\tchanging\n";
  const std::string cases[] = {
      header + "A\t../outside.txt\n",
      header + "A\t/etc/passwd\n",
      "KORVEL-UPDATE-JOURNAL 1\nroot\trelative/\nstate\tchanging\nA\ta.txt\n",
      header + "A\ta.txt",  // cut off
      header + "newlist\t" + m_root + "x\nstoredlist\t" + (Root() / "outside.txt").string() + "\n",
  };
  for (const auto& text : cases) {
    // Written anew in each round, because the refused journal is deleted.
    test::WriteTextFile(m_rollBack + kUpdateJournalName, text);
    EXPECT_EQ(FinishInterruptedUpdate(m_rollBack), TRecovery::NoJournal) << text;
    EXPECT_EQ(test::ReadTextFile(Root() / "outside.txt"), "outside") << text;
    // The old a.txt still lies in the roll-back folder, so the new text shows that nothing was
    // restored.
    EXPECT_EQ(test::ReadTextFile(m_root + "a.txt"), "a.txt new") << text;
    EXPECT_FALSE(fs::exists(m_rollBack + kUpdateJournalName)) << text;
  }
}

TEST_F(UpdateJournalTest, NamesWithSeparatorsOfTheJournalItselfSurviveTheRoundTrip) {
  // Tab and newline are the journal's own separators and have to be escaped on writing and
  // restored on reading. The backslash name comes last so that pop_back removes exactly that one.
  m_journal.Replaced = {"tab\there.txt", "line\nbreak.txt", "back\\slash"};
  ASSERT_TRUE(m_journal.Write(m_rollBack));
  TUpdateJournal read;
  ASSERT_FALSE(read.Read(m_rollBack));  // a backslash in a list path is refused like a list would
  m_journal.Replaced.pop_back();
  ASSERT_TRUE(m_journal.Write(m_rollBack));
  ASSERT_TRUE(read.Read(m_rollBack));
  // The same object was used for the failed Read, so equality also shows that no names were left
  // over from it.
  EXPECT_EQ(read.Replaced, m_journal.Replaced);
  EXPECT_EQ(read.Root, m_root);
}

}  // namespace
}  // namespace korvel
