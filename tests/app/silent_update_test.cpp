// The unattended update through the controller: a real published repository updated by the
// real workers, and every way the run can fail ending with exit code 1 and one line on
// standard error instead of waiting for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/TApplicationOperations.h"
#include "app/TUnattendedOutcome.h"
#include "app_test_support.h"
#include "catalogue/TKorvelApplications.h"
#include "common/MessageTexts.h"
#include "config/AppContext.h"
#include "config/ProcessUtils.h"
#include "platform/KnownFolders.h"
#include "platform/LogonStart.h"
#include "transfer/TaskMessages.h"

namespace korvel::test {
namespace {

constexpr const char* kApp = "Beam Designer";
constexpr const char* kChannel = "Internal-RC";

// The tests share one pattern. They set up the repository or the server's answers, call
// RunUnattended with the values from Arguments, and give the captured text to ExpectFailure when
// the run should fail. The controller, view, presenter, timer and server doubles come from
// ControllerTest, so the checks after a run read the state that this run left in them.
class SilentUpdateTest : public ControllerTest {
 protected:
  // Publishes a version of kApp with the given files (relative path -> content) with the
  // publishing tool, as an administrator of an update server would.
  void Publish(const std::string& version, const std::map<std::string, std::string>& files) {
    const auto from = Root() / "versions" / version;
    for (const auto& [path, content] : files) WriteTextFile(from / path, content);
    const auto tool = BuildDirPath() / "KorvelPublish";
    // An ASSERT in a helper returns from the helper only. The calling test goes on after a failed
    // Publish, so its later failures may just follow from this one.
    ASSERT_TRUE(std::filesystem::exists(tool)) << "build the KorvelPublish target first: " << tool;
    ASSERT_EQ(RunAndWait(tool.string(), {"add", Repository().string(), "--app", kApp, "--version",
                                         version, "--from", from.string()}),
              0);
  }

  TSilentUpdateConfig Arguments(const std::string& app = kApp) const {
    // The values are given by position: application, channel, installation folder. Tests that need
    // a version, JSON output or another folder or channel change those fields on the returned
    // copy.
    return {app, kChannel, (Root() / "install").string()};
  }

  // Runs the unattended update to its end; returns what it wrote to standard error.
  std::string RunUnattended(const TSilentUpdateConfig& arguments) {
    // Capturing has to start before GoMode, since a run that fails early may write its line before
    // the first message is pumped. The result of the pumping is checked only after the capture is
    // closed, so that a run that hangs still gives standard error back to the test program.
    testing::internal::CaptureStderr();
    Controller().GoMode(runSilentUpdate, arguments);
    const bool ended = PumpUntilQuit();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ended) << "the unattended update did not end";
    return errors;
  }

  // The one line the run wrote for text.
  static std::string LineFor(const std::string& text) {
    // Builds the expected line by folding each run of line breaks into one space: "a\r\n\r\nb"
    // becomes "KORVEL Connect: a b" plus a newline. Breaks at the end of the text vanish, because
    // the space is added only when another character follows.
    std::string line = "KORVEL Connect: ";
    bool blank = false;
    for (char c : text) {
      if (c == '\r' || c == '\n') {
        blank = true;
        continue;
      }
      // A break followed by a space adds nothing here, as the space itself is appended below; "a\n
      // b" gives "a b" and not two spaces.
      if (blank && c != ' ') line += ' ';
      blank = false;
      line += c;
    }
    return line + "\n";
  }

  // Checks one failure in all the places it shows: the view's quit code, the controller's exit
  // code, the outcome and standard error. Call it only after the run has ended, because the
  // outcome and the boxes are read as they stand at that moment.
  void ExpectFailure(const std::string& errors, const std::string& text,
                     const std::string& kind = "") {
    // The quit code is dereferenced further down, so the helper stops here when the view was never
    // told to quit.
    ASSERT_TRUE(view.QuitCode.has_value());
    // An empty kind skips this check, for tests that care only about the text.
    if (!kind.empty()) EXPECT_EQ(Controller().UnattendedOutcome().Kind, kind);
    EXPECT_EQ(Controller().UnattendedOutcome().Status, TUnattendedStatus::Failed);
    EXPECT_EQ(*view.QuitCode, 1);
    EXPECT_EQ(Controller().ExitCode(), 1);
    EXPECT_NE(errors.find(LineFor(text)), std::string::npos) << errors;
    // The outcome keeps the text with its line breaks, while standard error carries the folded
    // form. That is why the same text is compared directly here and through LineFor above.
    EXPECT_EQ(Controller().UnattendedOutcome().Message, text);
    // Never a box, though a presenter that could show one is installed: nobody would answer it.
    EXPECT_TRUE(presenter->Boxes().empty()) << presenter->Boxes().front().Text;
  }
};

TEST_F(SilentUpdateTest, UpdatesAPublishedVersionIntoTheGivenFolderAndEndsWithZero) {
  Publish("2.0.0.0", {{"beam", "program v2"}, {"data/table.txt", "table v2"}});
  // The folder already holds an old beam but no data/table.txt, so one run covers both replacing a
  // file and adding one in a new subfolder.
  WriteTextFile(Root() / "install" / "beam", "program v1");

  const std::string errors = RunUnattended(Arguments());
  ASSERT_TRUE(view.QuitCode.has_value());
  EXPECT_EQ(*view.QuitCode, 0) << errors;
  EXPECT_EQ(Controller().ExitCode(), 0);
  EXPECT_EQ(ReadTextFile(Root() / "install" / "beam"), "program v2");
  EXPECT_EQ(ReadTextFile(Root() / "install" / "data" / "table.txt"), "table v2");
  EXPECT_EQ(errors.find("KORVEL Connect:"), std::string::npos) << errors;
  EXPECT_EQ(Controller().UnattendedOutcome().Status, TUnattendedStatus::Updated);
  EXPECT_EQ(Controller().UnattendedOutcome().NewVersion, "2.0.0.0");
  EXPECT_TRUE(presenter->Boxes().empty());
  // Nothing stays resident: no tray icon, no timer.
  EXPECT_FALSE(view.TrayVisible);
  EXPECT_FALSE(timer.IsRunning());
  // The channel's catalogue came from the server into its own folder.
  EXPECT_TRUE(std::filesystem::exists(UserDataFolder() / kChannel / "KorvelApps.xml"));
}

TEST_F(SilentUpdateTest, AnUpdateWhoseReportSaysFailureEndsWithOneAndItsMessage) {
  Publish("2.0.0.0", {{"beam", "program v2"}});
  // Only the program file answers 404. The catalogue still arrives, so the run gets as far as the
  // installation and fails there.
  Answer("Beam Designer/2.0.0.0/files/beam", 404);
  const std::string errors = RunUnattended(Arguments());
  const std::string message = Controller().UnattendedOutcome().Message;
  EXPECT_FALSE(message.empty());
  // The expected text is taken from the outcome itself, so this proves that outcome and standard
  // error agree, not what the wording is. The check for an empty message before it keeps the
  // comparison from passing on a bare prefix.
  ExpectFailure(errors, message);
  EXPECT_FALSE(std::filesystem::exists(Root() / "install" / "beam"));
}

TEST_F(SilentUpdateTest, AnInstallationFolderThatCannotBeMadeEndsWithOne) {
  Publish("2.0.0.0", {{"beam", "program v2"}});
  WriteTextFile(Root() / "blocker", "a file where a folder should be");
  TSilentUpdateConfig arguments = Arguments();
  // A regular file as the parent makes creating the folder fail for every user. Taking away write
  // permission would not do so when the tests run as root.
  arguments.UpdateLocation = (Root() / "blocker" / "install").string();
  const std::string errors = RunUnattended(arguments);
  EXPECT_FALSE(Controller().UnattendedOutcome().Message.empty());
  ExpectFailure(errors, Controller().UnattendedOutcome().Message);
}

TEST_F(SilentUpdateTest, WithoutNetworkTheRunEndsAtOnce) {
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "absent");
  Answer("probe", 404);
  const std::string errors = RunUnattended(Arguments());
  ExpectFailure(errors, MessageTexts().ConnectionFailedNoNetwork, ErrorKind::kNetwork);
  // No request for the catalogue shows that the run stopped at the connection check and did not
  // fail later in the download.
  EXPECT_EQ(server.Hits("/KorvelApps.xml"), 0);
}

TEST_F(SilentUpdateTest, AnApplicationTheServerDoesNotOfferEndsTheRun) {
  Publish("2.0.0.0", {{"beam", "program v2"}});
  // The catalogue does offer Beam Designer, so the download succeeds and it is the lookup by name
  // that fails.
  const std::string errors = RunUnattended(Arguments("Truss Checker"));
  ExpectFailure(errors,
                "Nothing to update: the server Internal-RC offers no application Truss Checker.");
}

TEST_F(SilentUpdateTest, AnApplicationWithoutVersionsEndsTheRun) {
  // The catalogue is served by hand because the publishing tool adds a version each time, and this
  // case needs an application whose version list is empty.
  Serve("KorvelApps.xml", CatalogueXml({{kApp, {}}}));
  const std::string errors = RunUnattended(Arguments());
  ExpectFailure(errors,
                "Nothing to update: the server Internal-RC lists no version of Beam Designer.");
}

TEST_F(SilentUpdateTest, AFailedCatalogueDownloadWithoutAnEarlierCopyNamesTheFailure) {
  Answer("KorvelApps.xml", 404);
  const std::string errors = RunUnattended(Arguments());
  // Whoever runs it learns which address answered what.
  ExpectFailure(errors,
                MessageTexts().CatalogueDownloadFailed +
                    "\nThe update server could not be reached: " + server.Url("/KorvelApps.xml") +
                    " (HTTP status 404). It has not answered yet.");
}

TEST_F(SilentUpdateTest, AnInstallWorkerThatDiesEndsTheRun) {
  Publish("2.0.0.0", {{"beam", "program v2"}});
  // The version's list stays in transit, so the worker is between two steps when it dies.
  Hold("Beam Designer/2.0.0.0/ValidityCheck.xml");
  // Capture and pumping are done by hand here because RunUnattended would pump to the end and
  // leave no point at which to disturb the worker.
  testing::internal::CaptureStderr();
  TMainController& controller = Controller();
  controller.GoMode(runSilentUpdate, Arguments());
  TKorvelApplication* application = nullptr;
  // The manager, the application and its task appear one after the other while messages are
  // pumped, so each is tested for null on every pass. The pointer is kept for the checks after the
  // run.
  ASSERT_TRUE(PumpUntil([&] {
    application =
        controller.AppsManager() ? controller.AppsManager()->GetApplicationByName(kApp) : nullptr;
    return application != nullptr && application->InstallUpdateTask != nullptr;
  }));
  // A request of the wrong kind makes its handler throw, which ends the worker's thread.
  application->InstallUpdateTask->Send(kMsgInstallOrUpdateApplication,
                                       TMessageValue(std::int64_t{1}));
  const bool ended = PumpUntilQuit();
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  ExpectFailure(errors, "The update of Beam Designer stopped unexpectedly. Please try again.",
                ErrorKind::kInternal);
  // Both task pointers must be empty after the worker's death, so that nothing can send further
  // messages to a thread that has ended.
  EXPECT_FALSE(application->InstallUpdateTask);
  EXPECT_FALSE(application->DownloadFilesTask);
}

TEST_F(SilentUpdateTest, TheRunKeepsToItsJobWhateverOtherCopiesAskAndLeavesTheLogonStartAlone) {
  Publish("2.0.0.0", {{"beam", "program v2"}});
  // Another installation's log-on start: an unattended run must not make itself the one started.
  const std::filesystem::path entry = AutostartEntryPath(ExecutablePath());
  // The entry starts a different executable. It is written before the run and compared as a whole
  // at the end, so even a rewrite with small changes would be noticed.
  const std::string entryText =
      "[Desktop Entry]\nType=Application\nExec=/opt/other/KorvelUpdater -s\n";
  WriteTextFile(entry, entryText);
  const std::filesystem::path cached =
      std::filesystem::path(GetKorvelCacheDir()) / "Other" / "kept.PUT";
  WriteTextFile(cached, "cached");
  Hold("Beam Designer/2.0.0.0/ValidityCheck.xml");

  testing::internal::CaptureStderr();
  TMainController& controller = Controller();
  controller.GoMode(runSilentUpdate, Arguments());
  ASSERT_TRUE(PumpUntil([&] {
    const TKorvelApplication* application =
        controller.AppsManager() ? controller.AppsManager()->GetApplicationByName(kApp) : nullptr;
    return application != nullptr && application->InstallUpdateTask != nullptr;
  }));
  // Mid-update, second copies ask for the window, the tray, the cache to be cleared, nonsense.
  for (const bool startupComplete : {false, true}) {
    for (const std::int64_t value : {0, 1, 2, 3, 7}) {
      EXPECT_NO_THROW(controller.HandOver(value, startupComplete)) << value;
    }
  }
  EXPECT_EQ(controller.AppRunMode(), runSilentUpdate);
  EXPECT_EQ(view.ShowCount, 0);
  EXPECT_FALSE(view.TrayVisible);
  EXPECT_FALSE(timer.IsRunning());
  // The run cannot finish while the version's list is held, so it must be released before pumping
  // to the end.
  ReleaseHeld();
  const bool ended = PumpUntilQuit();
  const std::string errors = testing::internal::GetCapturedStderr();

  ASSERT_TRUE(ended);
  EXPECT_EQ(controller.ExitCode(), 0) << errors;
  EXPECT_EQ(ReadTextFile(Root() / "install" / "beam"), "program v2");
  EXPECT_EQ(ReadTextFile(cached), "cached");
  EXPECT_TRUE(presenter->Boxes().empty());
  EXPECT_EQ(ReadTextFile(entry), entryText);
}

TEST_F(SilentUpdateTest, ABatchWorkerThatDiesCountsAsAFailedCatalogueDownload) {
  Publish("2.0.0.0", {{"beam", "program v2"}});
  TMainController& controller = Controller();
  const auto original = controller.DownloadManyFilesTaskController();
  // The bad request is queued before the run starts, so the batch worker meets it ahead of the
  // catalogue download that the run needs.
  original->Send(kMsgDownloadXMLFiles, TMessageValue(std::int64_t{1}));
  const std::string errors = RunUnattended(Arguments());
  ExpectFailure(errors, MessageTexts().CatalogueDownloadFailed);
  // The dead worker must have been replaced by a new one, and the server manager must hold that
  // same replacement. A manager still holding the old one would send its next download to a worker
  // that no longer answers.
  EXPECT_NE(controller.DownloadManyFilesTaskController(), original);
  EXPECT_EQ(controller.KorvelServerManager().DownloadManyFilesTaskController,
            controller.DownloadManyFilesTaskController());
}

TEST_F(SilentUpdateTest, AChannelThatDoesNotExistIsToldApartFromAMissingApplication) {
  Publish("2.0.0.0", {{"beam", "program v2"}});
  TSilentUpdateConfig arguments = Arguments();
  arguments.ServerName = "Internal-RX";
  // This folder has a parent that does not exist either, so the last check can tell that a wrong
  // channel name is refused before any folder is made.
  arguments.UpdateLocation = (Root() / "new" / "install").string();
  const std::string errors = RunUnattended(arguments);
  ExpectFailure(errors,
                "There is no channel Internal-RX. The channels are: Internal-RC, Internal-Alpha, "
                "Connect-Beta, Connect-Release.",
                ErrorKind::kNoSuchChannel);
  EXPECT_EQ(server.Hits("/KorvelApps.xml"), 0);
  EXPECT_FALSE(std::filesystem::exists(Root() / "new"));
}

TEST_F(SilentUpdateTest, AFailedRunTakesAwayTheFoldersItMadeAndNothingElse) {
  Answer("Beam Designer/2.0.0.0/files/beam", 404);
  Publish("2.0.0.0", {{"beam", "program v2"}});
  std::filesystem::create_directories(Root() / "apps");
  WriteTextFile(Root() / "apps" / "other.txt", "not ours");
  TSilentUpdateConfig arguments = Arguments();
  // Of this path only apps exists beforehand. The run has to make beam and current, and after the
  // failure both must be gone while apps and its file stay.
  arguments.UpdateLocation = (Root() / "apps" / "beam" / "current").string();
  const std::string errors = RunUnattended(arguments);
  ExpectFailure(errors, Controller().UnattendedOutcome().Message, ErrorKind::kServer);
  EXPECT_FALSE(std::filesystem::exists(Root() / "apps" / "beam")) << errors;
  EXPECT_EQ(ReadTextFile(Root() / "apps" / "other.txt"), "not ours");
}

TEST_F(SilentUpdateTest, ANamedVersionIsInstalledInsteadOfTheLatest) {
  Publish("1.0.0.0", {{"beam", "program v1"}});
  Publish("2.0.0.0", {{"beam", "program v2"}});
  TSilentUpdateConfig arguments = Arguments();
  // Both versions are published, so without this line the run would take 2.0.0.0. The old program
  // text and the reported version both show that the name decided.
  arguments.Version = "1.0.0.0";
  const std::string errors = RunUnattended(arguments);
  EXPECT_EQ(Controller().ExitCode(), 0) << errors;
  EXPECT_EQ(ReadTextFile(Root() / "install" / "beam"), "program v1");
  EXPECT_EQ(Controller().UnattendedOutcome().NewVersion, "1.0.0.0");
}

TEST_F(SilentUpdateTest, AVersionTheChannelDoesNotListEndsTheRunWithoutChangingAnything) {
  Publish("2.0.0.0", {{"beam", "program v2"}});
  TSilentUpdateConfig arguments = Arguments();
  arguments.Version = "3.0.0.0";
  const std::string errors = RunUnattended(arguments);
  ExpectFailure(errors, "The server Internal-RC lists no version 3.0.0.0 of Beam Designer.",
                ErrorKind::kNoSuchVersion);
  // The version is looked up before the installation folder is made, so a refused version leaves
  // no empty folder behind.
  EXPECT_FALSE(std::filesystem::exists(Root() / "install"));
}

TEST_F(SilentUpdateTest, JsonOnStandardOutputTellsTheUpdate) {
  Publish("2.0.0.0", {{"beam", "program v2"}});
  TSilentUpdateConfig arguments = Arguments();
  arguments.Json = true;
  // Standard output is captured here while RunUnattended captures standard error; the two captures
  // are independent and may overlap.
  testing::internal::CaptureStdout();
  RunUnattended(arguments);
  const std::string first = testing::internal::GetCapturedStdout();
  EXPECT_NE(first.find("\"status\":\"updated\""), std::string::npos) << first;
  // The installation folder did not exist before the run, so there is no earlier version to name
  // and the field is null instead of an empty string.
  EXPECT_NE(first.find("\"previous_version\":null,\"new_version\":\"2.0.0.0\""), std::string::npos)
      << first;
  EXPECT_EQ(first.find("\"error\""), std::string::npos) << first;
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1) << "one object, one line";
}

}  // namespace
}  // namespace korvel::test
