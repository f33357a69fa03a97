/*
 * Runs TFileApplier on real files below Root() and checks the files left behind, the result
 * message and the progress reports. A test first installs the old files, then NewVersion writes
 * and loads the list and fills the cache, and after that ApplyUpdate or StageSetupFiles runs.
 * Failures come from the overridden hooks (a cancel flag, a refused rename) or from obstacles put
 * on the disk. SelfUpdateTest and StagingTest extend the same fixture with a running client and
 * its swapper, and with a setup folder.
 */
#include "engine/TFileApplier.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>

#include "common/MessageTexts.h"
#include "engine/ValidationTool.h"
#include "engine_test_support.h"
#include "platform/FileIo.h"
#include "platform/KnownFolders.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::TListedFile;

// Records what the install worker would send, and cancels after a chosen progress report.
class TRecordingApplier : public TFileApplier {
 public:
  // Counts reports, not step numbers: 2 cancels during the second report, whose text begins with
  // "1/". A negative value switches this off.
  int CancelAfterProgress = -1;
  // Nothing in this class clears the flag again, so a test that goes on with the same applier has
  // to do it.
  bool Cancelled = false;
  std::vector<std::string> Progress;
  std::vector<std::vector<std::string>> SwapperCalls;

 protected:
  bool ApplyCancelled() override { return Cancelled; }
  void ReportApplyProgress(int step, int maxStep, const std::string& text) override {
    // The report is stored before the count is compared, so the one that cancels is itself in
    // Progress.
    Progress.push_back(std::to_string(step) + "/" + std::to_string(maxStep) + " " + text);
    if (CancelAfterProgress >= 0 && static_cast<int>(Progress.size()) >= CancelAfterProgress) {
      Cancelled = true;
    }
  }
  void SendSelfReplace(const std::string& swapper, const std::string& target,
                       const std::string& source) override {
    // The call is only recorded and no swapper is started, so the target keeps its old bytes in
    // these tests.
    SwapperCalls.push_back({swapper, target, source});
  }
  bool PlaceStagedFile(const std::string& staged, const std::string& target) override {
    // Only the file name is compared, so the folder does not matter. errno must be set before
    // returning, because the result message is worded after it.
    if (FileNameOf(target) == FailPlacing) {
      errno = FailPlacingError;
      return false;
    }
    return TFileApplier::PlaceStagedFile(staged, target);
  }

 public:
  std::string FailPlacing;  // the file whose rename into place fails
  int FailPlacingError = EBUSY;
};

class FileApplierTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    // Folder strings end with '/', since paths are made by plain concatenation here and in the
    // support functions.
    m_root = (Root() / "app").string() + "/";
    m_cache = (Root() / "cache").string() + "/";
    fs::create_directories(m_root);
    // Without this folder ApplyUpdate gives up with the RepositoryNotFound text.
    fs::create_directories(m_cache);
    applier.FRootPath = m_root;
    applier.FAppDataDir = m_cache;
    // Named but not created: tests use its absence to show that no file was saved.
    applier.FConfigRollBackDir = m_cache + "RollBackInfo/Demo/";
    applier.FAppName = "Demo";
    // This path lies outside m_root, so no installed file counts as the running client unless a
    // test sets another path.
    applier.SetClientExecutable((Root() / "client" / kClientProgramName).string());
  }

  // Lists the files as the new version and puts their packages into the cache.
  void NewVersion(const std::vector<TListedFile>& files) {
    const auto listPath = Root() / "ValidityCheck.xml";
    test::WriteTextFile(listPath, test::ValidityListXml(files));
    // The loader adds to the list it is given; a test that sets up several versions in turn
    // must not hand the applier every earlier version's entries as well.
    applier.FFileObjects.ValidityData.clear();
    ASSERT_EQ(LoadCheckedValidityList(listPath.string(), applier.FFileObjects), TListLoad::Loaded);
    // Every listed file gets a correct package. A test that wants one missing or damaged must
    // change the cache after this call.
    for (const auto& file : files) test::PutInCache(m_cache, file);
  }

  std::string Installed(const std::string& relative) {
    return test::ReadTextFile(m_root + relative);
  }

  std::string m_root, m_cache;
  TRecordingApplier applier;
};

TEST_F(FileApplierTest, UpdateReplacesAddsAndBacksUpOnlyWhatChanges) {
  test::PutInstalled(m_root, {"", "changed.txt", "old"});
  test::PutInstalled(m_root, {"", "same.txt", "same"});
  // Content alone could not show whether same.txt was rewritten with equal bytes. A rename would
  // give it another inode, so the number is noted before the update.
  const auto sameInode = test::InodeOf(m_root + "same.txt");
  NewVersion(
      {{"", "changed.txt", "new"}, {"", "same.txt", "same"}, {"sub/", "added.txt", "added"}});

  ASSERT_TRUE(applier.ApplyUpdate());
  EXPECT_EQ(test::InodeOf(m_root + "same.txt"), sameInode);
  EXPECT_EQ(applier.FInstallOrUpdateResultMessage, "");
  EXPECT_EQ(Installed("changed.txt"), "new");
  EXPECT_EQ(Installed("same.txt"), "same");
  EXPECT_EQ(Installed("sub/added.txt"), "added");
  // same.txt needs no saving because it does not change, and added.txt has no old version to save.
  EXPECT_EQ(test::FilesBelow(applier.FConfigRollBackDir), std::vector<std::string>{"changed.txt"});
  EXPECT_EQ(test::ReadTextFile(applier.FConfigRollBackDir + "changed.txt"), "old");
  // added.txt is the one file without an installed counterpart. The overwrite list holds both
  // changed.txt and same.txt, although same.txt is left as it is.
  EXPECT_EQ(applier.FFileDataListToAdd.Count(), 1);
  EXPECT_EQ(applier.FFileDataListToOverwrite.Count(), 2);
  // Steps count from 0, so three files run from 0/2 to 2/2. The unchanged file is reported too,
  // and added.txt appears without its folder.
  EXPECT_EQ(applier.Progress, (std::vector<std::string>{"0/2 Step 2/2: Installing changed.txt...",
                                                        "1/2 Step 2/2: Installing same.txt...",
                                                        "2/2 Step 2/2: Installing added.txt..."}));
  // Nothing half-written is left beside the files.
  EXPECT_EQ(test::FilesBelow(m_root),
            (std::vector<std::string>{"changed.txt", "same.txt", "sub/added.txt"}));
}

TEST_F(FileApplierTest, CopyFailingHalfWayRestoresTheInstallation) {
  test::PutInstalled(m_root, {"", "first.txt", "first old"});
  // The length is given because the text starts with a zero byte, where a plain string constructor
  // would stop: 2 control bytes and 10 characters make 12. It shows that binary content is
  // restored whole.
  test::PutInstalled(m_root, {"", "second.bin", std::string("\0\1second old", 12)});
  // A regular file where the new version needs a folder: no owner rights get past that.
  test::WriteTextFile(m_root + "blocked", "in the way");
  // The entry that cannot land is the fourth of five. Before it stand two replacements and one new
  // file, after it one more new file, so each kind is checked after the failure.
  NewVersion({{"", "first.txt", "first new"},
              {"new/", "added.txt", "added"},
              {"", "second.bin", "second new"},
              {"blocked/", "inside.dll", "cannot land"},
              {"", "never.txt", "never"}});

  EXPECT_FALSE(applier.ApplyUpdate());
  EXPECT_EQ(Installed("first.txt"), "first old");
  EXPECT_EQ(Installed("second.bin"), std::string("\0\1second old", 12));
  // A new file has no earlier content to return to, so restoring the installation means that it is
  // absent.
  EXPECT_FALSE(fs::exists(m_root + "new/added.txt"));
  EXPECT_FALSE(fs::exists(m_root + "never.txt"));
  EXPECT_EQ(Installed("blocked"), "in the way");
  EXPECT_TRUE(applier.FWarningReceived);
  // A path below a regular file fails with ENOTDIR, whose system text forms the middle of the
  // message.
  EXPECT_EQ(applier.FInstallOrUpdateResultMessage,
            "Could not copy file: " + m_root +
                "blocked/inside.dll\r\n\r\nNot a directory. Close any programs "
                "that might be using the file and try again.");
}

TEST_F(FileApplierTest, CopyFailingForARunningProgramNamesIt) {
  // This test program is certainly running; its name stands for a locked program file.
  const std::string running = FileNameOf(ExecutablePath());
  test::PutInstalled(m_root, {"", "a.txt", "a old"});
  test::WriteTextFile(m_root + "blocked", "in the way");
  // The failure itself comes from the obstacle, not from a lock. The name of the target is enough
  // for the message to speak of a running program.
  NewVersion({{"", "a.txt", "a new"}, {"blocked/", running, "new program"}});

  EXPECT_FALSE(applier.ApplyUpdate());
  EXPECT_EQ(applier.FInstallOrUpdateResultMessage,
            "An instance of " + running +
                " was found running.\r\n\r\nPlease close the application and try again.");
  EXPECT_EQ(Installed("a.txt"), "a old");

  // The client itself is never told to close itself.
  applier.FAppName = kClientAppName;
  // The first run restored the old state and the list is still loaded, so the same applier can
  // simply run again under the client's name.
  EXPECT_FALSE(applier.ApplyUpdate());
  // rfind with position 0 tests only how the message begins; the system's reason after it is not
  // compared.
  EXPECT_EQ(applier.FInstallOrUpdateResultMessage.rfind(
                "Could not copy file: " + m_root + "blocked/" + running, 0),
            0u);
}

TEST_F(FileApplierTest, CancelDuringCopyRestoresWithoutText) {
  test::PutInstalled(m_root, {"", "a.txt", "a old"});
  NewVersion({{"", "a.txt", "a new"}, {"", "b.txt", "b new"}, {"", "c.txt", "c new"}});
  // The second report is the one for b.txt, so c.txt is never reached and Progress ends with two
  // entries.
  applier.CancelAfterProgress = 2;

  EXPECT_FALSE(applier.ApplyUpdate());
  EXPECT_EQ(applier.Progress.size(), 2u);
  EXPECT_EQ(Installed("a.txt"), "a old");
  EXPECT_EQ(test::FilesBelow(m_root), std::vector<std::string>{"a.txt"});
  // A cancelled run leaves the message empty, whereas a failed copy fills it.
  EXPECT_EQ(applier.FInstallOrUpdateResultMessage, "");
}

TEST_F(FileApplierTest, CancelAfterTheLastFileStillChangesNothing) {
  test::PutInstalled(m_root, {"", "a.txt", "a old"});
  test::PutInstalled(m_root, {"", "c.txt", "c old"});
  NewVersion({{"", "a.txt", "a new"}, {"", "b.txt", "b new"}, {"", "c.txt", "c new"}});
  applier.CancelAfterProgress = 3;  // after the last listed file, one that would be replaced

  // All three files have been reported when the flag is set, so this run shows that the flag still
  // counts after the last one.
  EXPECT_FALSE(applier.ApplyUpdate());
  EXPECT_EQ(applier.Progress.size(), 3u);
  EXPECT_EQ(Installed("a.txt"), "a old");
  EXPECT_EQ(Installed("c.txt"), "c old");
  EXPECT_EQ(test::FilesBelow(m_root), (std::vector<std::string>{"a.txt", "c.txt"}));
}

TEST_F(FileApplierTest, APackageThatIsNotWhatTheListSaysChangesNothing) {
  struct TCase {
    const char* name;
    std::string package;  // what the cache holds under the listed digest of "b new"
  };
  // The listed content has 5 bytes. "b NEW" has 5 as well, so its size gives nothing away and the
  // digest must tell; the others have 3 and 14 bytes, and the longest even begins with the right
  // ones.
  const TCase cases[] = {{"other content of the same length", "b NEW"},
                         {"cut short", "b n"},
                         {"longer", "b new and more"}};
  for (const auto& c : cases) {
    // A new applier for each case starts with an empty message and an empty list, so no case sees
    // the result of the one before.
    TRecordingApplier fresh;
    fresh.FRootPath = m_root;
    fresh.FAppDataDir = m_cache;
    fresh.FConfigRollBackDir = applier.FConfigRollBackDir;
    fresh.FAppName = "Demo";
    test::PutInstalled(m_root, {"", "a.txt", "a old"});
    test::PutInstalled(m_root, {"", "b.txt", "b old"});
    const TListedFile b{"", "b.txt", "b new"};
    const auto listPath = Root() / "list.xml";
    // The damaged package belongs to the middle entry, with good ones on both sides. The checks
    // below can thus show that neither a.txt nor c.sh was installed.
    test::WriteTextFile(
        listPath, test::ValidityListXml({{"", "a.txt", "a new"}, b, {"", "c.sh", "#!/bin/sh\n"}}));
    ASSERT_EQ(LoadCheckedValidityList(listPath.string(), fresh.FFileObjects), TListLoad::Loaded);
    test::PutInCache(m_cache, {"", "a.txt", "a new"});
    test::PutInCache(m_cache, {"", "c.sh", "#!/bin/sh\n"});
    // The name is built from the listed entry, not from the bytes written. PutInCache with the
    // wrong content would choose another name, and the package would be missing instead of
    // damaged.
    const std::string package = m_cache + test::ListedDigest(b) + ".PUT";
    test::WriteTextFile(package, c.package);

    EXPECT_FALSE(fresh.ApplyUpdate()) << c.name;
    EXPECT_EQ(
        fresh.FInstallOrUpdateResultMessage,
        "Unexpected hash value: b.txt\r\n\r\nPlease refresh your content and try again, or contact "
        "Korvel support.")
        << c.name;
    EXPECT_EQ(Installed("a.txt"), "a old") << c.name;
    EXPECT_EQ(Installed("b.txt"), "b old") << c.name;
    EXPECT_EQ(test::FilesBelow(m_root), (std::vector<std::string>{"a.txt", "b.txt"})) << c.name;
    EXPECT_FALSE(fs::exists(package)) << c.name << ": a damaged package is fetched again next time";
    EXPECT_FALSE(fs::exists(fresh.FConfigRollBackDir + ".korvel-journal")) << c.name;
  }
}

TEST_F(FileApplierTest, OnlyTheClientsOwnUpdateMayReplaceTheRunningClient) {
  // Another application shipping a file named like the client, and the client's application
  // listing one in a place other than the running program: both are ordinary files.
  applier.SetClientExecutable(m_root + kClientProgramName);
  // Extra is the last member, so the empty digest override and the default server path have to be
  // written out before it.
  const TListedFile named{"",     kClientProgramName, "#!/bin/sh\necho other\n", "",
                          "pkg/", "<Mode>755</Mode>"};
  NewVersion({named, {"", "a.txt", "a"}});
  // Here the path is that of the running client but the application is another one. In the second
  // half the application is the client's and the path differs, so each half lacks one of the two
  // conditions.
  applier.FAppName = "Other";
  ASSERT_TRUE(applier.ApplyUpdate());
  EXPECT_TRUE(applier.SwapperCalls.empty());
  EXPECT_EQ(Installed(kClientProgramName), named.Content);
  // All three execute bits must be set, for owner, group and others.
  EXPECT_EQ(test::ModeOf(m_root + kClientProgramName) & 0111u, 0111u);

  TRecordingApplier client;
  client.FRootPath = m_root;
  client.FAppDataDir = m_cache;
  client.FConfigRollBackDir = m_cache + "RollBackInfo/";
  client.FAppName = kClientAppName;
  client.SetClientExecutable((Root() / "elsewhere" / kClientProgramName).string());
  // A swapper lies beside the running program, so the empty SwapperCalls below cannot be put down
  // to a missing one.
  test::WriteTextFile(Root() / "elsewhere" / kSwapperProgramName, "swapper");
  const TListedFile newer{"", kClientProgramName, "#!/bin/sh\necho newer\n"};
  const auto listPath = Root() / "client-list.xml";
  test::WriteTextFile(listPath, test::ValidityListXml({newer}));
  ASSERT_EQ(LoadCheckedValidityList(listPath.string(), client.FFileObjects), TListLoad::Loaded);
  test::PutInCache(m_cache, newer);
  ASSERT_TRUE(client.ApplyUpdate());
  EXPECT_TRUE(client.SwapperCalls.empty());
  // The first half left "echo other" in this place, so the new content proves that the file was
  // replaced directly.
  EXPECT_EQ(Installed(kClientProgramName), newer.Content);
}

TEST_F(FileApplierTest, AFailingRenameAfterTheLastReplacedFilePutsEveryFileBack) {
  test::PutInstalled(m_root, {"", "a.txt", "a old"});
  test::PutInstalled(m_root, {"", "c.txt", "c old"});
  test::PutInstalled(m_root, {"", "z.txt", "z old"});
  // b.txt goes into a folder that does not exist yet, which lets the test check that folders are
  // undone as well as files.
  NewVersion({{"", "a.txt", "a new"},
              {"new/", "b.txt", "b new"},
              {"", "c.txt", "c new"},
              {"", "z.txt", "z new"}});
  applier.FailPlacing = "z.txt";  // every other file is in place by then, c.txt the last replaced

  EXPECT_FALSE(applier.ApplyUpdate());
  // FailPlacingError is still EBUSY here, and for that error the message does advise closing
  // programs.
  EXPECT_EQ(applier.FInstallOrUpdateResultMessage,
            "Could not copy file: " + m_root +
                "z.txt\r\n\r\nDevice or resource busy. Close any programs that "
                "might be using the file and try again.");
  EXPECT_EQ(Installed("a.txt"), "a old");
  EXPECT_EQ(Installed("c.txt"), "c old");
  EXPECT_EQ(Installed("z.txt"), "z old");
  EXPECT_EQ(test::FilesBelow(m_root), (std::vector<std::string>{"a.txt", "c.txt", "z.txt"}));
  // FilesBelow lists only files and would not show an empty folder left behind, so the folder is
  // checked by itself.
  EXPECT_FALSE(fs::exists(m_root + "new"));
  EXPECT_FALSE(fs::exists(applier.FConfigRollBackDir + ".korvel-journal"));
}

TEST_F(FileApplierTest, AFullDiskOrAForeignFolderIsNamedWithoutAdviceToClosePrograms) {
  // The two errors for lack of space name the file being written. The two for missing rights name
  // its folder, without a trailing '/'.
  const struct {
    int Error;
    std::string Text;
  } cases[] = {
      {ENOSPC, "There was no space left on the disk while writing " + m_root + "sub/z.txt."},
      {EDQUOT, "There was no space left on the disk while writing " + m_root + "sub/z.txt."},
      {EACCES, "The folder " + m_root + "sub cannot be changed: Permission denied."},
      {EROFS, "The folder " + m_root + "sub cannot be changed: Read-only file system."},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Error);
    // The applier is shared by all rows, so the installation is wiped and built again to give each
    // row the same old files.
    fs::remove_all(m_root);
    test::PutInstalled(m_root, {"", "a.txt", "a old"});
    test::PutInstalled(m_root, {"sub/", "z.txt", "z old"});
    NewVersion({{"", "a.txt", "a new"}, {"sub/", "z.txt", "z new"}});
    applier.FailPlacing = "z.txt";
    applier.FailPlacingError = row.Error;
    EXPECT_FALSE(applier.ApplyUpdate());
    EXPECT_EQ(applier.FInstallOrUpdateResultMessage, row.Text);
    // A refused rename makes the update fail, but putting the old files back must still succeed.
    EXPECT_FALSE(applier.FRestoreFailed);
    EXPECT_EQ(Installed("a.txt"), "a old");
    EXPECT_EQ(Installed("sub/z.txt"), "z old");
  }
}

TEST_F(FileApplierTest, AFailedInstallIntoANewFolderTakesAwayTheFoldersItMade) {
  // None of these three folders exists yet, so the applier has to make the whole chain before it
  // can place a file.
  applier.FRootPath = (Root() / "made" / "for" / "Demo").string() + "/";
  NewVersion({{"", "a.txt", "a new"}, {"sub/", "z.txt", "z new"}});
  applier.FailPlacing = "z.txt";
  EXPECT_FALSE(applier.ApplyUpdate());
  // Checking the topmost folder covers the two below it.
  EXPECT_FALSE(fs::exists(Root() / "made"));

  // An empty name matches no listed file, so the same applier now succeeds and makes the folders
  // again.
  applier.FailPlacing.clear();
  EXPECT_TRUE(applier.ApplyUpdate()) << applier.FInstallOrUpdateResultMessage;
  EXPECT_EQ(test::FilesBelow(applier.FRootPath), (std::vector<std::string>{"a.txt", "sub/z.txt"}));
}

TEST_F(FileApplierTest, NothingChangesWhenCancelledBeforeOrWithoutCache) {
  test::PutInstalled(m_root, {"", "a.txt", "a old"});
  NewVersion({{"", "a.txt", "a new"}});
  applier.Cancelled = true;
  EXPECT_FALSE(applier.ApplyUpdate());
  EXPECT_EQ(applier.FInstallOrUpdateResultMessage, "");

  applier.Cancelled = false;
  // Only the cache path changes. The roll-back path was set in SetUp and still points into
  // m_cache, so the last check looks where saved files would have gone.
  applier.FAppDataDir = (Root() / "no-cache").string() + "/";
  EXPECT_FALSE(applier.ApplyUpdate());
  EXPECT_EQ(applier.FInstallOrUpdateResultMessage, MessageTexts().RepositoryNotFound);
  EXPECT_EQ(Installed("a.txt"), "a old");
  EXPECT_FALSE(fs::exists(applier.FConfigRollBackDir));
}

TEST_F(FileApplierTest, AFileThatCannotBeSavedStopsTheUpdateBeforeAnyChange) {
  // a.txt must be installed already: without an old file to replace, nothing would need saving and
  // the obstacle would not matter.
  test::PutInstalled(m_root, {"", "a.txt", "a old"});
  NewVersion({{"", "a.txt", "a new"}, {"", "b.txt", "b new"}});
  // The roll-back folder cannot be made when a file sits where one of its parents should be.
  test::WriteTextFile(m_cache + "RollBackInfo", "not a folder");

  EXPECT_FALSE(applier.ApplyUpdate());
  EXPECT_EQ(Installed("a.txt"), "a old");
  EXPECT_FALSE(fs::exists(m_root + "b.txt"));
  // Saving comes before the first progress report, so a failure there leaves Progress empty.
  EXPECT_TRUE(applier.Progress.empty());
}

TEST_F(FileApplierTest, PermissionBitsOfReplacedAndNewFiles) {
  test::PutInstalled(m_root, {"", "kept-mode.sh", "#!/bin/sh\necho old\n"});
  // 0750 is neither of the modes new files get below (0644 and 0755), so finding it afterwards
  // proves that it came from the old file.
  fs::permissions(m_root + "kept-mode.sh", fs::perms(0750));
  // The ELF start is split after \x7f because the hex escape would otherwise take in the E as a
  // further digit. Its length is 1 + 3 + 3 = 7 bytes.
  NewVersion({{"", "kept-mode.sh", "#!/bin/sh\necho new\n"},
              {"", "program",
               std::string("\x7f"
                           "ELF\2\1\1",
                           7)},
              {"", "script.sh", "#!/bin/sh\n"},
              {"", "readme.txt", "text"},
              {"", "private.bin", "data", "", "pkg/", "<Mode>700</Mode>"},
              {"", "no-setuid", "data", "", "pkg/", "<Mode>4755</Mode>"}});
  ::umask(022);
  // The umask is fixed just before, so the expected modes do not depend on the environment the
  // tests are started from.
  ASSERT_TRUE(applier.ApplyUpdate());
  struct TCase {
    const char* file;
    unsigned mode;
  };
  // An old file's mode wins over its content: kept-mode.sh stays 0750 though it is a script. New
  // files get 0755 for an ELF or "#!" start and 0644 otherwise, unless the list gives a mode. From
  // 4755 the setuid bit is dropped, which ModeOf would show.
  const TCase cases[] = {{"kept-mode.sh", 0750}, {"program", 0755},     {"script.sh", 0755},
                         {"readme.txt", 0644},   {"private.bin", 0700}, {"no-setuid", 0755}};
  for (const auto& c : cases) EXPECT_EQ(test::ModeOf(m_root + c.file), c.mode) << c.file;
}

TEST_F(FileApplierTest, ObsoleteFilesGoOnlyAfterSuccessAndOnlyInsideTheInstallation) {
  test::PutInstalled(m_root, {"", "kept.txt", "kept"});
  test::PutInstalled(m_root, {"old/", "dropped.txt", "dropped"});
  test::WriteTextFile(Root() / "outside.txt", "outside");
  const auto oldList = Root() / "ValidityCheckOld.xml";
  // The names differ only in case and count as two files. Their folder and content are equal, so
  // both are installed from one package.
  NewVersion({{"", "KEPT.txt", "kept"}, {"", "kept.txt", "kept"}});

  // An old list that could reach outside the installation deletes nothing.
  test::WriteTextFile(oldList, test::ValidityListXml({{"old/", "dropped.txt", "dropped"},
                                                      {"../", "outside.txt", "outside"}}));
  applier.FOldValidityXml = oldList.string();
  ASSERT_TRUE(applier.ApplyUpdate());
  // dropped.txt would be obsolete by itself, but the "../" entry makes the whole old list
  // unusable, so it stays.
  EXPECT_TRUE(fs::exists(m_root + "old/dropped.txt"));
  EXPECT_TRUE(fs::exists(Root() / "outside.txt"));

  test::WriteTextFile(oldList, test::ValidityListXml(
                                   {{"old/", "dropped.txt", "dropped"}, {"", "kept.txt", "kept"}}));
  // The old list is rewritten under the same path, and the new version is still loaded.
  // dropped.txt is only in the old list and goes; kept.txt is in both and stays.
  applier.RemoveObsoleteFiles();
  EXPECT_FALSE(fs::exists(m_root + "old/dropped.txt"));
  EXPECT_TRUE(fs::exists(m_root + "kept.txt"));
}

// Fixture in which both conditions for a self-update hold: the application is the client's, and
// the listed program is the one that is running. The swapper lies beside it.
class SelfUpdateTest : public FileApplierTest {
 protected:
  void SetUp() override {
    // The base must run first, because m_root and the applier's folders are set there.
    FileApplierTest::SetUp();
    applier.FAppName = kClientAppName;
    // The running client is the program installed in the folder being updated.
    m_client = m_root + kClientProgramName;
    applier.SetClientExecutable(m_client);
    m_swapper = m_root + kSwapperProgramName;
    test::WriteTextFile(m_swapper, "swapper");
    test::PutInstalled(m_root, {"", "helper.txt", "helper old"});
    test::PutInstalled(m_root, {"", kClientProgramName, "client old"});
  }
  std::string m_client, m_swapper;
};

TEST_F(SelfUpdateTest, ClientProgramIsHandedToTheSwapper) {
  const TListedFile client{"", kClientProgramName, "client new"};
  NewVersion({{"", "helper.txt", "helper new"}, client});

  ASSERT_TRUE(applier.ApplyUpdate());
  EXPECT_EQ(Installed("helper.txt"), "helper new");
  // ApplyUpdate succeeds although the client is still the old one: replacing it is left to the
  // swapper, which this applier only records.
  EXPECT_EQ(Installed(kClientProgramName), "client old");
  ASSERT_EQ(applier.SwapperCalls.size(), 1u);
  // The order is swapper, target, source. The source is the package in the cache itself, so it
  // must still be there when the swapper runs.
  EXPECT_EQ(applier.SwapperCalls[0],
            (std::vector<std::string>{m_swapper, m_root + kClientProgramName,
                                      m_cache + test::ListedDigest(client) + ".PUT"}));
  // Two files are listed but only helper.txt is reported; the client's program gets no progress
  // report.
  EXPECT_EQ(applier.Progress.size(), 1u);
}

TEST_F(SelfUpdateTest, MissingSwapperOrDamagedPackageRollsBack) {
  struct TCase {
    const char* name;
    bool removeSwapper;
    bool damagePackage;
    std::string text;
  };
  const TCase cases[] = {
      {"swapper missing", true, false, MessageTexts().FileSwapperNotFound},
      {"wrong digest", false, true, MessageTexts().UnexpectedHashValue},
  };
  // Both cases fail on the client's program while helper.txt has a good package, so its old
  // content afterwards shows that the ordinary files are not left updated.
  for (const auto& c : cases) {
    TRecordingApplier fresh;
    fresh.FRootPath = m_root;
    fresh.FAppDataDir = m_cache;
    fresh.FConfigRollBackDir = m_cache + "RollBackInfo/";
    fresh.FAppName = kClientAppName;
    fresh.SetClientExecutable(m_client);
    const TListedFile client{"", kClientProgramName, "client new"};
    const auto listPath = Root() / "list.xml";
    test::WriteTextFile(listPath,
                        test::ValidityListXml({{"", "helper.txt", "helper new"}, client}));
    ASSERT_EQ(LoadCheckedValidityList(listPath.string(), fresh.FFileObjects), TListLoad::Loaded);
    test::PutInCache(m_cache, {"", "helper.txt", "helper new"});
    test::PutInCache(m_cache, client);
    const std::string package = m_cache + test::ListedDigest(client) + ".PUT";
    if (c.removeSwapper) fs::remove(m_swapper);
    // The package keeps the name made from the right digest and only its bytes change, so it is
    // found and then refused.
    if (c.damagePackage) test::WriteTextFile(package, "tampered");

    EXPECT_FALSE(fresh.ApplyUpdate()) << c.name;
    EXPECT_EQ(fresh.FInstallOrUpdateResultMessage, c.text) << c.name;
    EXPECT_TRUE(fresh.SwapperCalls.empty()) << c.name;
    EXPECT_EQ(Installed("helper.txt"), "helper old") << c.name;
    // The damaged package must be gone, while a missing swapper is no reason to discard a good
    // one.
    EXPECT_EQ(fs::exists(package), !c.damagePackage) << c.name;
    // Puts back what the first case removed; otherwise the second would fail for the missing
    // swapper and never test the digest.
    test::WriteTextFile(m_swapper, "swapper");
  }
}

class StagingTest : public FileApplierTest {
 protected:
  void SetUp() override {
    FileApplierTest::SetUp();
    m_setupFolder = (Root() / "tmpdata" / "Demo").string() + "/";
    // The setup program's path also decides where files are staged: in "files/" beside it.
    applier.FSetupInstallPath = m_setupFolder + "setup.sh";
    test::WriteTextFile(applier.FSetupInstallPath, "#!/bin/sh\n");
  }
  std::string Staged() const { return m_setupFolder + "files/"; }
  std::string m_setupFolder;
};

TEST_F(StagingTest, StagingFolderIsEmptiedAndRefilled) {
  // One leftover lies at the top and one in a subfolder, so emptying has to reach folders too.
  test::WriteTextFile(Staged() + "left-over.txt", "old run");
  test::WriteTextFile(Staged() + "old-folder/deep.txt", "old run");
  NewVersion({{"", "a.txt", "a"}, {"lib/", "b.so", "b"}});

  ASSERT_TRUE(applier.StageSetupFiles());
  EXPECT_EQ(test::FilesBelow(Staged()), (std::vector<std::string>{"a.txt", "lib/b.so"}));
  // An empty leftover folder would not show in FilesBelow, hence this separate check.
  EXPECT_FALSE(fs::exists(Staged() + "old-folder"));
  EXPECT_EQ(test::ReadTextFile(Staged() + "lib/b.so"), "b");
  // Two spaces after "Copying" are part of the expected text, and b.so is named without its
  // folder.
  EXPECT_EQ(applier.Progress, (std::vector<std::string>{"0/1 Step 2/2: Copying  a.txt...",
                                                        "1/1 Step 2/2: Copying  b.so..."}));
}

TEST_F(StagingTest, CancelStopsAfterTheFileBeingCopied) {
  NewVersion({{"", "a.txt", "a"}, {"", "b.txt", "b"}, {"", "c.txt", "c"}});
  // The flag is set during the report for a.txt, yet that file is still staged: the run stops
  // before the next file, not in the middle of one.
  applier.CancelAfterProgress = 1;
  EXPECT_FALSE(applier.StageSetupFiles());
  EXPECT_EQ(test::FilesBelow(Staged()), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(applier.FInstallOrUpdateResultMessage, "");
}

TEST_F(StagingTest, FailedStagedCopyGivesTheSystemReason) {
  NewVersion({{"", "a.txt", "a"}, {"blocked/", "b.txt", "b"}});
  // The staging folder is emptied first, so the obstacle must come from the package itself.
  fs::remove(m_cache + "blocked/" + test::ListedDigest({"blocked/", "b.txt", "b"}) + ".PUT");
  EXPECT_FALSE(applier.StageSetupFiles());
  EXPECT_TRUE(applier.FWarningReceived);
  // Unlike a failed copy in ApplyUpdate, the message here is the bare system text, without the
  // path or any advice.
  EXPECT_EQ(applier.FInstallOrUpdateResultMessage, "No such file or directory");
}

}  // namespace
}  // namespace korvel
