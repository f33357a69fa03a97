/*
 * Drives the install-and-update worker from end to end against a test server. Publish puts the
 * files and their list on the server, Run starts the worker and waits for its report, and the test
 * then looks at the folders, the package cache and the server's hit counts. The hit counts show
 * how early a refusal came, which the report alone cannot tell. What the server offers has to be
 * set before Run, and a test with several rounds clears the messages or rebuilds the fixture
 * between them.
 */
#include "engine/TInstallUpdateTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "common/ByteSizeText.h"
#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "common/Translate.h"
#include "install_chain_fixture.h"
#include "transfer/TInstallUpdateReport.h"
#include "transfer/TProgressReport.h"
#include "transfer/TStringListPayload.h"
#include "transfer/TaskMessages.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::TListedFile;

// Adds the server side to the chain fixture and turns a whole run into one call. The report that
// Run returns is held by the received message, so values needed after the messages are cleared
// must be copied first.
class InstallUpdateTaskTest : public test::InstallChainTest {
 protected:
  // Publishes the files as version 2.0 on the server.
  void Publish(std::vector<TListedFile> files) {
    // Works on its own copies, so shared constants such as kMain never keep a ServerPath from an
    // earlier test. The list is served last because it names the paths set here.
    for (auto& file : files) {
      file.ServerPath = "v2/" + file.InstallPath;
      Serve(file.ServerPath + file.FileName, file.Content);
    }
    Serve("v2/ValidityCheck.xml", test::ValidityListXml(files));
  }

  // Starts the chain for the application and waits for its report.
  TInstallUpdateReport* Run(TAppRunMode mode, const std::string& appName = "Demo",
                            std::unique_ptr<TInstallUpdateTask> worker = nullptr,
                            const TValidityData* setup = nullptr) {
    return PayloadOf<TInstallUpdateReport>(
        WaitFor(StartInstallOrUpdate(mode, appName, std::move(worker), setup)));
  }

  std::string Installed(const std::string& relative) {
    return test::ReadTextFile(m_root + relative);
  }
  // Counts requests for the package at the address Publish gave it. The server's counter wants a
  // leading slash, which Serve does without.
  int PackageHits(const TListedFile& file) {
    return server.Hits("/v2/" + file.InstallPath + file.FileName);
  }
};

// The literal is split because a hex escape takes in every hex digit that follows, and the E of
// ELF is one. The content is 12 bytes long, a size the tests on disk room add up.
const TListedFile kMain{"", "main.bin",
                        std::string("\x7f"
                                    "ELF main 2.0",
                                    12)};
const TListedFile kData{"data/", "table.dat", "table 2.0"};

TEST_F(InstallUpdateTaskTest, UpdateOfAnEmptyFolderDownloadsAndInstallsEverything) {
  Publish({kMain, kData});
  test::WriteTextFile(m_root + "user-notes.txt", "not ours");
  auto* report = Run(aUpdate);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->InstallUpdateResult) << report->InstallOrUpdateResultMessage;
  EXPECT_EQ(report->InstallOrUpdateResultMessage, "");
  EXPECT_EQ(report->AppName, "Demo");
  EXPECT_EQ(report->AppSelectedVersion, "2.0");
  EXPECT_EQ(Installed("main.bin"), kMain.Content);
  EXPECT_EQ(Installed("data/table.dat"), kData.Content);
  // Octal 0100 is the owner's execute bit: a program has to be runnable after the update, though
  // the package came over HTTP without any file mode.
  EXPECT_EQ(test::ModeOf(m_root + "main.bin") & 0100, 0100u);
  EXPECT_EQ(PackageHits(kMain), 1);
  // The cache keeps a package under its install path, named by its digest, so a later run can tell
  // from the name which bytes to expect.
  EXPECT_TRUE(fs::exists(m_cache + "data/" + test::ListedDigest(kData) + ".PUT"));
  EXPECT_TRUE(fs::is_directory(m_cache + "RollBackInfo/Demo"));
  // No earlier list: nothing to keep as the old one, and nothing is removed.
  EXPECT_FALSE(fs::exists(m_userData + kOldValidityListName));
  EXPECT_EQ(Installed("user-notes.txt"), "not ours");
  const auto progress = MessagesNumbered(kMsgProgress);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(dynamic_cast<TProgressReport*>(progress.front()->Payload.get())->SetupName,
            MessageTexts().StepDownloadingValidation);
}

TEST_F(InstallUpdateTaskTest, CachedPackagesAreUsedAndWrongOnesFetchedAgain) {
  Publish({kMain, kData});
  test::PutInCache(m_cache, kMain);
  // A package whose bytes do not match its digest name is worthless.
  test::WriteTextFile(m_cache + "data/" + test::ListedDigest(kData) + ".PUT", "damaged");
  auto* report = Run(aUpdate);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->InstallUpdateResult) << report->InstallOrUpdateResultMessage;
  EXPECT_EQ(PackageHits(kMain), 0);
  // Just one request shows that the damaged package was noticed before the copy and replaced,
  // while the good one for main.bin was used as it was.
  EXPECT_EQ(PackageHits(kData), 1);
  EXPECT_EQ(Installed("data/table.dat"), kData.Content);
}

TEST_F(InstallUpdateTaskTest, UpdateWithEverythingCachedNeedsNoPackageWorker) {
  Publish({kMain, kData});
  test::PutInCache(m_cache, kMain);
  test::PutInCache(m_cache, kData);
  auto* report = Run(aUpdate);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->InstallUpdateResult);
  EXPECT_EQ(server.TotalHits(), 1);  // the list only
  for (const auto* message : MessagesNumbered(kMsgProgress)) {
    const auto& text = dynamic_cast<TProgressReport*>(message->Payload.get())->SetupName;
    EXPECT_EQ(text.find("Step 1/2: Downloading main.bin"), std::string::npos);
  }
  EXPECT_EQ(Installed("main.bin"), kMain.Content);
}

TEST_F(InstallUpdateTaskTest, FailedDownloadsGiveTheTextOfTheirCodeWithTheAddressAndTheStatus) {
  struct TCase {
    const char* name;
    const char* failingPath;
    int status;
    std::string text;
    std::int32_t code;
  };
  // The code separates two kinds of failure. A 404 keeps code 0 and a text for the very thing that
  // is missing, while 500 and 503 give -5 and the general connection text. Either way the address
  // and the status follow after a blank line.
  const TCase cases[] = {
      {"package not found", "v2/data/table.dat", 404, MessageTexts().PackageDownloadFailed, 0},
      {"package server error", "v2/data/table.dat", 503, MessageTexts().ConnectionFailed, -5},
      {"list not found", "v2/ValidityCheck.xml", 404, MessageTexts().ValidationFileMissing, 0},
      {"list server error", "v2/ValidityCheck.xml", 500, MessageTexts().ConnectionFailed, -5},
  };
  for (const auto& c : cases) {
    // Drops the previous round's report, so that the one read below belongs to this row.
    messages.clear();
    Publish({kMain, kData});
    Answer(c.failingPath, c.status);
    auto* report = Run(aUpdate);
    ASSERT_NE(report, nullptr) << c.name;
    EXPECT_FALSE(report->InstallUpdateResult) << c.name;
    EXPECT_EQ(report->InstallOrUpdateResultMessage,
              c.text + kBlankLine + "Address: " + credentials.ServerAddress + c.failingPath +
                  " (HTTP status " + std::to_string(c.status) + ").")
        << c.name;
    EXPECT_EQ(report->DownloadResult, c.code) << c.name;
    EXPECT_FALSE(fs::exists(m_root + "data/table.dat")) << c.name;
    Answer(c.failingPath, 0);
    // Gives each row fresh folders. The test framework calls SetUp before the body and TearDown
    // after it, so the pair inside the loop must be in this order and end with SetUp.
    TearDown();
    SetUp();
  }
}

TEST_F(InstallUpdateTaskTest, ListRefusedByTheProxyGivesTheProxyText) {
  // A proxy that refuses every request: the refusal reaches us as a 407 answer.
  test::TestHttpServer proxy;
  proxy.Server.Get(R"(.*)", [](const httplib::Request&, httplib::Response& response) {
    response.status = 407;
    response.set_header("Proxy-Authenticate", "Basic realm=\"test\"");
  });
  proxy.Start();
  SetVariable("http_proxy", proxy.Url("/"));
  // The proxy settings sit in one shared instance, so it is reset after the variable is set and
  // before the worker starts, for the new address to be picked up.
  TProxyServer::ResetInstanceForTesting();
  Publish({kMain});
  auto* report = Run(aUpdate);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->DownloadResult, -4);
  // The text names the file that was asked for, not the proxy, although the 407 came from the
  // proxy.
  EXPECT_EQ(report->InstallOrUpdateResultMessage,
            MessageTexts().ProxyConnectionFailed + kBlankLine + "Address: " +
                credentials.ServerAddress + "v2/ValidityCheck.xml (HTTP status 407).");
  TearDown();
  // The proxy ends with this test body. Without a second reset, a later test could still be sent
  // to it.
  TProxyServer::ResetInstanceForTesting();
  SetUp();
}

TEST_F(InstallUpdateTaskTest, DroppedFilesAreRemovedAfterSuccessAndTheOldListKept) {
  const TListedFile oldOnly{"", "retired.dll", "retired"};
  test::PutInstalled(m_root, oldOnly);
  test::PutInstalled(m_root, {"", "main.bin", "main 1.0"});
  // Only a file that the stored list names and the new one leaves out is removed. Here that is
  // retired.dll, while main.bin is in both lists and is replaced.
  test::WriteTextFile(m_userData + "ValidityCheck.xml",
                      test::ValidityListXml({oldOnly, {"", "main.bin", "main 1.0"}}));
  Publish({kMain});
  auto* report = Run(aUpdate);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->InstallUpdateResult) << report->InstallOrUpdateResultMessage;
  EXPECT_FALSE(fs::exists(m_root + "retired.dll"));
  EXPECT_EQ(Installed("main.bin"), kMain.Content);
  EXPECT_NE(test::ReadTextFile(m_userData + kOldValidityListName).find("retired.dll"),
            std::string::npos);
  // The replaced file's former content stays in the application's roll-back folder even after a
  // successful update.
  EXPECT_EQ(test::ReadTextFile(m_cache + "RollBackInfo/Demo/main.bin"), "main 1.0");
}

TEST_F(InstallUpdateTaskTest, ADryRunTellsWhatTheUpdateChangesAndChangesNothing) {
  const TListedFile oldOnly{"", "retired.dll", "retired"};
  const TListedFile same{"", "same.txt", "unchanged"};
  const TListedFile oldMain{"", "main.bin", "main 1.0"};
  for (const auto& file : {oldOnly, same, oldMain}) test::PutInstalled(m_root, file);
  const std::string storedList = test::ValidityListXml({oldOnly, same, oldMain});
  test::WriteTextFile(m_userData + "ValidityCheck.xml", storedList);
  Publish({kMain, same, kData});
  // Writes a folder down as sorted text, a file as its path, an equals sign and its content, a
  // folder as its path and a slash. Two equal listings therefore mean that no content changed and
  // no empty folder appeared. Sorting is needed because directory iteration has no fixed order.
  const auto listing = [](const fs::path& folder) {
    std::vector<std::string> paths;
    if (!fs::exists(folder)) return paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      paths.push_back(entry.path().string() + (entry.is_regular_file()
                                                   ? "=" + test::ReadTextFile(entry.path().string())
                                                   : std::string("/")));
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  const auto before = std::make_tuple(listing(m_root), listing(m_cache), listing(m_userData));

  m_dryRun = true;
  auto* planned = Run(aUpdate);
  ASSERT_NE(planned, nullptr);
  EXPECT_TRUE(planned->InstallUpdateResult) << planned->InstallOrUpdateResultMessage;
  EXPECT_TRUE(planned->DryRun);
  EXPECT_EQ(planned->Changes.Added, std::vector<std::string>{"data/table.dat"});
  EXPECT_EQ(planned->Changes.Replaced, std::vector<std::string>{"main.bin"});
  EXPECT_EQ(planned->Changes.Removed, std::vector<std::string>{"retired.dll"});
  // Nothing is in the cache yet: the run would fetch every package of the version.
  EXPECT_EQ(planned->Changes.DownloadFiles, 3u);
  // same.txt is in none of the three change lists, yet its package counts here because the cache
  // lacks it: 12 + 9 + 9 = 30 bytes.
  EXPECT_EQ(planned->Changes.DownloadBytes, kMain.Content.size() + same.Content.size() +
                                                kData.Content.size());
  EXPECT_EQ(std::make_tuple(listing(m_root), listing(m_cache), listing(m_userData)), before)
      << "no file, folder, journal or list changed";
  EXPECT_EQ(PackageHits(kMain), 0);
  // Copied by value, because the planned report goes away with the messages cleared below.
  const TChangeSummary plan = planned->Changes;

  // The update itself then does what the dry run said.
  messages.clear();
  m_dryRun = false;
  auto* report = Run(aUpdate);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->InstallUpdateResult) << report->InstallOrUpdateResultMessage;
  EXPECT_FALSE(report->DryRun);
  EXPECT_EQ(report->Changes.Added, plan.Added);
  EXPECT_EQ(report->Changes.Replaced, plan.Replaced);
  EXPECT_EQ(report->Changes.Removed, plan.Removed);
  // The figures can only agree because the dry run left the cache empty; a package stored by it
  // would lower the second number.
  EXPECT_EQ(report->Changes.DownloadBytes, plan.DownloadBytes);
  EXPECT_FALSE(fs::exists(m_root + "retired.dll"));
}

TEST_F(InstallUpdateTaskTest, HostileListsTouchNothing) {
  struct TCase {
    const char* name;
    TListedFile file;
  };
  // Each row breaks one rule of the list. The fourth field, used only in the digest row, takes the
  // place of the computed digest and is one digit short of the 32 of an MD5.
  const TCase cases[] = {
      {"parent folder", {"../", "escaped.txt", "x"}},
      {"absolute folder", {(Root() / "elsewhere").string() + "/", "escaped.txt", "x"}},
      {"31-digit digest", {"", "short.txt", "x", "900150983CD24FB0D6963F7D28E17F7"}},
      {"slash in file name", {"", "sub/escaped.txt", "x"}},
  };
  for (const auto& c : cases) {
    messages.clear();
    // The valid kMain stands before the bad entry. That it is not requested either shows that one
    // bad entry refuses the whole list before the first package is fetched.
    Publish({kMain, c.file});
    auto* report = Run(aUpdate);
    ASSERT_NE(report, nullptr) << c.name;
    EXPECT_FALSE(report->InstallUpdateResult) << c.name;
    EXPECT_EQ(report->InstallOrUpdateResultMessage, MessageTexts().InvalidValidationXml) << c.name;
    EXPECT_EQ(server.Hits("/v2/main.bin"), 0) << c.name;
    EXPECT_TRUE(test::FilesBelow(m_root).empty()) << c.name;
    EXPECT_TRUE(test::FilesBelow(m_cache).empty()) << c.name;
    // This is where "../" would lead from the installation folder, which lies directly below the
    // root.
    EXPECT_FALSE(fs::exists(Root() / "escaped.txt")) << c.name;
    EXPECT_FALSE(fs::exists(Root() / "elsewhere")) << c.name;
    TearDown();
    SetUp();
  }
}

TEST_F(InstallUpdateTaskTest, UpdateWithoutAnAbsoluteInstallationFolderTouchesNothing) {
  Publish({kMain});
  // An empty root would put main.bin into the current directory, and a relative one would create
  // its folders there. The last checks look for exactly these two traces.
  for (const std::string root : {"", "relative/app/"}) {
    messages.clear();
    m_root = root;
    auto* report = Run(aUpdate);
    ASSERT_NE(report, nullptr) << root;
    EXPECT_FALSE(report->InstallUpdateResult) << root;
    EXPECT_EQ(report->InstallOrUpdateResultMessage,
              FormatText(MessageTexts().InstallationFolderUnknown.c_str(), std::string("Demo")))
        << root;
    // The folder is judged before the list is requested, so a wrong setting costs no network
    // traffic.
    EXPECT_EQ(server.Hits("/v2/ValidityCheck.xml"), 0) << root;
    EXPECT_FALSE(fs::exists("main.bin")) << root;
    EXPECT_FALSE(fs::exists("relative")) << root;
    EXPECT_TRUE(test::FilesBelow(m_cache).empty()) << root;
  }
}

TEST_F(InstallUpdateTaskTest, SelfUpdateHandsTheClientToTheSwapperBeforeTheReport) {
  const std::string clientFolder = m_root;
  // The swapper has to lie beside the client, because the worker hands over its path in that
  // folder.
  test::WriteTextFile(clientFolder + kSwapperProgramName, "swapper");
  const TListedFile client{"", kClientProgramName, "client 2.0"};
  test::PutInstalled(m_root, {"", kClientProgramName, "client 1.0"});
  Publish({kMain, client});
  auto* report = Run(aUpdate, kClientAppName);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->InstallUpdateResult) << report->InstallOrUpdateResultMessage;
  // The client's own program stays at its old content when the report comes, while every other
  // file, such as main.bin, is already replaced. The swapper is left to exchange it.
  EXPECT_EQ(Installed(kClientProgramName), "client 1.0");
  EXPECT_EQ(Installed("main.bin"), kMain.Content);
  const auto handOver = MessagesNumbered(kMsgStartFileSwapper);
  ASSERT_EQ(handOver.size(), 1u);
  // The order of the strings is the contract with the receiver: the swapper to start, the file to
  // replace, and the cached package that replaces it.
  EXPECT_EQ(
      dynamic_cast<TStringListPayload*>(handOver[0]->Payload.get())->Strings,
      (std::vector<std::string>{clientFolder + kSwapperProgramName, m_root + kClientProgramName,
                                m_cache + test::ListedDigest(client) + ".PUT"}));
  // Compares the addresses of the two messages, which gives their order of arrival as long as
  // received messages are stored one after another.
  EXPECT_LT(handOver[0], MessagesNumbered(kMsgUpdateResult)[0]);
  // The client keeps its roll-back copies directly in the roll-back folder.
  EXPECT_TRUE(fs::exists(m_cache + "RollBackInfo/" + kClientProgramName));
}

// A file system as the worker sees it: how much room is left and whether folders can be written.
// Tests run as root on a disk with room, where neither can be provoked.
std::unique_ptr<TInstallUpdateTask> WorkerSeeing(std::unique_ptr<TInstallUpdateTask> worker,
                                                 std::optional<std::uint64_t> freeBytes,
                                                 int writeError) {
  // Each folder asked about gets the same answer. An empty freeBytes stands for unknown room and a
  // writeError of 0 for a writable folder; other values are errno codes. The lambdas capture by
  // value because the worker calls them after this function has returned.
  TFileSystemProbe probe;
  probe.FreeBytes = [freeBytes](const std::string&) { return freeBytes; };
  probe.FolderWriteError = [writeError](const std::string&) { return writeError; };
  worker->SetFileSystemProbe(probe);
  return worker;
}

TEST_F(InstallUpdateTaskTest, AFullDiskOrAFolderThatCannotBeWrittenIsRefusedBeforeAnyDownload) {
  std::string root = m_root;
  // The messages show the folder without its closing slash, so the expected texts need it cut off.
  root.pop_back();
  // main.bin and table.dat change (21 bytes) and both packages are fetched (21 bytes) onto the
  // same file system; the roll-back copies there are second names and cost nothing.
  const struct {
    const char* Name;
    std::optional<std::uint64_t> Free;
    int WriteError;
    std::string Text;
  } cases[] = {
      {"too little room", 41, 0,
       FormatText(MessageTexts().NotEnoughSpace.c_str(), root, ByteSizeText(42), ByteSizeText(41))},
      {"folder not writable", std::nullopt, EACCES,
       FormatText(MessageTexts().FolderNotWritable.c_str(), root,
                  std::string("Permission denied"))},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    messages.clear();
    test::PutInstalled(m_root, {"", "main.bin", "main 1.0"});
    Publish({kMain, kData});
    auto* report = Run(aUpdate, "Demo", WorkerSeeing(NewWorker(), row.Free, row.WriteError));
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->InstallUpdateResult);
    EXPECT_EQ(report->InstallOrUpdateResultMessage, row.Text);
    // Nothing had been changed when the run was refused, so there was nothing to restore either.
    EXPECT_FALSE(report->RestoreFailed);
    EXPECT_EQ(report->AppRoot, m_root);
    EXPECT_EQ(PackageHits(kMain) + PackageHits(kData), 0) << "nothing but the list is downloaded";
    EXPECT_EQ(test::FilesBelow(m_root), std::vector<std::string>{"main.bin"});
    EXPECT_EQ(Installed("main.bin"), "main 1.0");
    TearDown();
    SetUp();
  }
  // Exactly enough room is enough.
  test::PutInstalled(m_root, {"", "main.bin", "main 1.0"});
  Publish({kMain, kData});
  // With need and room both at 42 the update goes ahead, which pins the comparison: only less room
  // than needed is refused.
  auto* report = Run(aUpdate, "Demo", WorkerSeeing(NewWorker(), 42, 0));
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->InstallUpdateResult) << report->InstallOrUpdateResultMessage;
}

TEST_F(InstallUpdateTaskTest, FilesKnownFromTheInstalledListDoNotCountAgainstTheRoom) {
  // Version 1 is installed as its kept list says; only table.dat changes (9 bytes, fetched too).
  test::PutInstalled(m_root, kMain);
  test::PutInstalled(m_root, {"data/", "table.dat", "table 1.0"});
  test::WriteTextFile(m_userData + "ValidityCheck.xml",
                      test::ValidityListXml({kMain, {"data/", "table.dat", "table 1.0"}}));
  Publish({kMain, kData});
  test::PutInCache(m_cache, kMain);
  std::string root = m_root;
  root.pop_back();
  // The need is 9 bytes for the new table.dat and 9 for its package, 18 in all. main.bin adds
  // nothing, as it is installed unchanged and its package is cached; counting its 12 bytes would
  // show in the text.
  auto* report = Run(aUpdate, "Demo", WorkerSeeing(NewWorker(), 17, 0));
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(
      report->InstallOrUpdateResultMessage,
      FormatText(MessageTexts().NotEnoughSpace.c_str(), root, ByteSizeText(18), ByteSizeText(17)));
  EXPECT_EQ(PackageHits(kData), 0);
}

TEST_F(InstallUpdateTaskTest, InstallWithoutSetupFillsANewFolderAndKeepsItsList) {
  // A list kept from an installation elsewhere names a file the new folder must not lose.
  test::WriteTextFile(m_userData + "ValidityCheck.xml",
                      test::ValidityListXml({{"", "other.txt", "elsewhere"}}));
  m_root = (Root() / "new" / "Demo").string() + "/";
  test::WriteTextFile(Root() / "new" / "Demo" / "other.txt", "the person's own file");
  Publish({kMain, kData});
  auto* report = Run(aInstallFiles);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->InstallUpdateResult) << report->InstallOrUpdateResultMessage;
  EXPECT_EQ(report->AppRunMode, aInstallFiles);
  EXPECT_EQ(report->AppRoot, m_root);
  EXPECT_EQ(Installed("main.bin"), kMain.Content);
  EXPECT_EQ(Installed("data/table.dat"), kData.Content);
  // An update would remove this file, since the old list names it and the new one does not. A
  // fresh install must not draw that conclusion from a list that describes another folder.
  EXPECT_EQ(Installed("other.txt"), "the person's own file");
  EXPECT_NE(test::ReadTextFile(m_userData + "ValidityCheck.xml").find("table.dat"),
            std::string::npos);
  // Only aInstall reports through kMsgInstallResult. Installing without a setup program answers
  // with the update's message, which is the one Run waited for.
  EXPECT_TRUE(MessagesNumbered(kMsgInstallResult).empty());

  // Into a folder whose parents do not exist yet either.
  messages.clear();
  m_root = (Root() / "deeper" / "still" / "Demo").string() + "/";
  report = Run(aInstallFiles);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->InstallUpdateResult) << report->InstallOrUpdateResultMessage;
  EXPECT_EQ(test::FilesBelow(m_root), (std::vector<std::string>{"data/table.dat", "main.bin"}));
}

// Covers the mode in which a setup program is fetched first and the packages are then laid out
// beside it.
class InstallModeTest : public InstallUpdateTaskTest {
 protected:
  // The digest is passed apart from the content, so a test can list one that does not fit.
  // ServerPath is the folder without a closing slash, whereas InstallPath is the full path of the
  // file, unlike the folder that a list entry holds.
  TValidityData SetupEntry(const std::string& content, const std::string& digest) {
    Serve("v2/setup/setup.sh", content);
    TValidityData setup;
    setup.FileName = "setup.sh";
    setup.ServerPath = "v2/setup";
    setup.InstallPath = (Root() / "tmpdata" / "Demo" / "setup.sh").string();
    setup.MD5 = digest;
    fs::create_directories(Root() / "tmpdata" / "Demo");
    return setup;
  }
  std::string Staged() const { return (Root() / "tmpdata" / "Demo" / "files").string() + "/"; }
};

TEST_F(InstallModeTest, SetupIsCheckedAndPackagesStagedBesideIt) {
  const std::string setupContent = "#!/bin/sh\nexit 0\n";
  const TValidityData setup = SetupEntry(setupContent, test::ListedDigest({"", "", setupContent}));
  // The listing below must match exactly, so this leftover has to be gone: the staging folder may
  // hold only files of the version being installed.
  test::WriteTextFile(Staged() + "stale.txt", "from an earlier run");
  Publish({kMain, kData});
  auto* report = Run(aInstall, "Demo", nullptr, &setup);
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->InstallUpdateResult) << report->InstallOrUpdateResultMessage;
  EXPECT_EQ(report->AppRunMode, aInstall);
  EXPECT_EQ(report->SetupFileDir, (Root() / "tmpdata" / "Demo").string());
  EXPECT_EQ(test::FilesBelow(Staged()), (std::vector<std::string>{"data/table.dat", "main.bin"}));
  EXPECT_EQ(test::ReadTextFile(setup.InstallPath), setupContent);
  // In this mode the worker stops at staging and leaves the installation folder alone.
  EXPECT_TRUE(test::FilesBelow(m_root).empty());
}

TEST_F(InstallModeTest, CorruptSetupStopsBeforeTheList) {
  // The server sends other bytes than the digest was made from, so the download succeeds and only
  // the check can fail.
  const TValidityData setup = SetupEntry("tampered", test::ListedDigest({"", "", "original"}));
  Publish({kMain});
  auto* report = Run(aInstall, "Demo", nullptr, &setup);
  ASSERT_NE(report, nullptr);
  EXPECT_FALSE(report->InstallUpdateResult);
  EXPECT_EQ(report->InstallOrUpdateResultMessage,
            FormatText(MessageTexts().SetupFileCorrupt.c_str(), std::string("setup.sh")));
  EXPECT_NE(report->InstallOrUpdateResultMessage.find("'setup.sh'"), std::string::npos);
  EXPECT_EQ(server.Hits("/v2/ValidityCheck.xml"), 0);
}

TEST_F(InstallModeTest, AListedSHA256OfTheSetupMustMatchToo) {
  const std::string setupContent = "#!/bin/sh\nexit 0\n";
  const struct {
    const char* Name;
    std::string SHA256;
    bool Accepted;
  } cases[] = {
      {"right", "306C6CA7407560340797866E077E053627AD409277D1B9DA58106FCE4CF717CB", true},
      {"wrong, MD5 still right", std::string(63, '0') + "1", false},
  };
  Publish({kMain});
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    TValidityData setup = SetupEntry(setupContent, test::ListedDigest({"", "", setupContent}));
    setup.SHA256 = row.SHA256;
    // The fixture is not rebuilt between these rows, so the worker of the previous round is ended
    // before Run makes a new one. In the first round there is none yet.
    if (workerTask) workerTask->Terminate();
    messages.clear();
    // The server goes on counting across the rows, so the check compares with the count before
    // this run instead of with zero.
    const int listHits = server.Hits("/v2/ValidityCheck.xml");
    auto* report = Run(aInstall, "Demo", nullptr, &setup);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->InstallUpdateResult, row.Accepted) << report->InstallOrUpdateResultMessage;
    if (!row.Accepted) {
      EXPECT_EQ(report->InstallOrUpdateResultMessage,
                FormatText(MessageTexts().SetupFileCorrupt.c_str(), std::string("setup.sh")));
      EXPECT_EQ(server.Hits("/v2/ValidityCheck.xml"), listHits)
          << "nothing is fetched after a refused setup";
    }
  }
}

TEST_F(InstallModeTest, MissingSetupGivesTheSetupDownloadText) {
  TValidityData setup = SetupEntry("x", test::ListedDigest({"", "", "x"}));
  // No list is published, because the chain has to end at the setup program before it would ask
  // for one.
  Answer("v2/setup/setup.sh", 404);
  auto* report = Run(aInstall, "Demo", nullptr, &setup);
  ASSERT_NE(report, nullptr);
  EXPECT_FALSE(report->InstallUpdateResult);
  EXPECT_EQ(report->InstallOrUpdateResultMessage,
            MessageTexts().SetupDownloadFailed + kBlankLine + "Address: " +
                credentials.ServerAddress + "v2/setup/setup.sh (HTTP status 404).");
}

TEST_F(InstallModeTest, SetupOrApplicationNamesThatLeaveTheirFolderAreRefused) {
  TValidityData setup = SetupEntry("x", test::ListedDigest({"", "", "x"}));
  setup.FileName = "../setup.sh";
  auto* report = Run(aInstall, "Demo", nullptr, &setup);
  ASSERT_NE(report, nullptr);
  EXPECT_FALSE(report->InstallUpdateResult);
  // No address follows the text here, in contrast to the 404 above, because the name was refused
  // before any request was made.
  EXPECT_EQ(report->InstallOrUpdateResultMessage, MessageTexts().SetupDownloadFailed);
  EXPECT_EQ(server.TotalHits(), 0);
  TearDown();
  SetUp();

  Publish({kMain});
  report = Run(aUpdate, "../Escaped");
  ASSERT_NE(report, nullptr);
  EXPECT_FALSE(report->InstallUpdateResult);
  EXPECT_EQ(report->InstallOrUpdateResultMessage, MessageTexts().CannotCreateRepository);
  // The application's name becomes a folder below RollBackInfo, so "../Escaped" would end up
  // directly in the cache folder.
  EXPECT_FALSE(fs::exists(m_cache + "Escaped"));
  EXPECT_TRUE(test::FilesBelow(m_root).empty());
}

// Code 0 keeps the text the caller gives, -4 and -2 have texts of their own, and the other codes
// tried, the positive 1 among them, fall back to the general connection text.
TEST(ComposeFailureMessage, ChoosesTheTextByCode) {
  const auto& texts = MessageTexts();
  EXPECT_EQ(ComposeFailureMessage(-4, "given"), texts.ProxyConnectionFailed);
  EXPECT_EQ(ComposeFailureMessage(-2, "given"), texts.RepositoryNotFound);
  EXPECT_EQ(ComposeFailureMessage(0, "given"), "given");
  for (int code : {-5, -3, -1, 1})
    EXPECT_EQ(ComposeFailureMessage(code, "given"), texts.ConnectionFailed) << code;
}

}  // namespace
}  // namespace korvel
