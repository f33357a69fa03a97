// Per-application operations and the handlers of their results, with frames of a recording view.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/TApplicationOperations.h"
#include "app/TMessageDispatch.h"
#include "app_test_support.h"
#include "catalogue/TKorvelApplications.h"
#include "common/MessageTexts.h"
#include "common/RecordingLogTarget.h"
#include "config/ProcessUtils.h"
#include "engine/TValidationTask.h"
#include "transfer/TProgressReport.h"
#include "transfer/TStringListPayload.h"
#include "transfer/TaskMessages.h"
#include "workers/TWorker.h"

namespace korvel::test {
namespace {

// The name has to match the catalogue entry written by Start, because the frame, the application
// object and the reports in these tests are looked up by it.
constexpr const char* kBeam = "Beam Designer";

// Builds one row of a validation result. FileName gets only the last part of the path, so
// /opt/beam/lib/a.dll becomes a.dll; the log test expects that short name, while the report test
// expects the full LocalFilePath. An empty found digest stands for a file that was not there.
std::unique_ptr<TFileCheck> Row(const std::string& path, const std::string& expected,
                                const std::string& found) {
  auto row = std::make_unique<TFileCheck>();
  row->FileName = std::filesystem::path(path).filename().string();
  row->LocalFilePath = path;
  row->ExpectedMD5 = expected;
  row->FoundMD5 = found;
  return row;
}

// Runs the operations against a real controller, with the view's fake frames and the presenter
// recording what a person would see. A test calls Start first, then either calls an operation or
// result handler directly or hands a task message to Deliver, and finally compares the boxes,
// frame states and tasks left behind. Beam and BeamFrame dereference what they look up, so they
// may be used only after Start has loaded the catalogues.
class ApplicationOperationsTest : public ControllerTest {
 protected:
  // Two channels on disk as a previous run left them; the client is current unless told.
  void Start(const std::string& clientVersion = "0.0.0.0") {
    // The flag and the three files come before GoMode, since the frame of Beam Designer is
    // expected as soon as that call returns. Moving them below it would leave nothing to build the
    // frame from.
    SetFlag("KVL_BETA_USER");
    WriteTextFile(UserDataFolder() / "KorvelApps.xml",
                  CatalogueXml({{"KORVEL Connect", {clientVersion}}}));
    WriteTextFile(UserDataFolder() / "KorvelNews.xml",
                  ReadTextFile(TestDataPath("servers/news_feed.xml")));
    WriteTextFile(UserDataFolder() / "Connect-Beta-External" / "KorvelApps.xml",
                  CatalogueXml({{kBeam, {"1.0.0.0", "2.0.0.0"}}}));
    Controller().GoMode(runBasic);
    ASSERT_NE(view.Frame(kBeam), nullptr);
    // Drops what was shown during the start, so that a test's box list holds just what its own
    // calls caused.
    presenter->Clear();
  }
  TApplicationOperations& Operations() { return Controller().Operations(); }
  TKorvelApplication& Beam() { return *Controller().AppsManager()->GetApplicationByName(kBeam); }
  TFakeFrame& BeamFrame() { return *view.Frame(kBeam); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : presenter->Boxes()) texts.push_back(box.Text);
    return texts;
  }
  // Hands a message straight to the controller's handler, with the single-file download task named
  // as its sender. The handler runs inside this call, so a test can check its effect on the next
  // line without pumping a message loop. The value is moved into the message and is gone for the
  // caller.
  void Deliver(std::uint16_t msgID, TMessageValue value) {
    TOmniMessage message{msgID, std::move(value)};
    Controller().OmniEventMonitorTaskMessage(*Controller().DownloadOneFileTaskController(),
                                             message);
  }
};

TEST_F(ApplicationOperationsTest, APendingSelfUpdateRefusesOtherUpdatesAndInstalls) {
  Start("1.0.0.0");
  TMainController& controller = Controller();
  ASSERT_TRUE(controller.IsSelfUpdatePending());
  // The client's own entry is never refused.
  EXPECT_TRUE(Operations().CanStartUpdate(
      *controller.AppsManager()->GetApplicationByName("KORVEL Connect"), "1.0.0.0"));
  presenter->Clear();

  const std::string refusal =
      "Version installing is disabled.\r\n\r\nPlease update KORVEL Connect prior to installing any "
      "other update.";
  Operations().StartUpdate(kBeam, "1.0.0.0", "2.0.0.0");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{refusal});
  // The whole list is compared, not just its end: the refusal is the first and only state the
  // frame has received since it was created.
  EXPECT_EQ(BeamFrame().States, std::vector<TUpdateType>{utCancelledUpdate});
  EXPECT_FALSE(Beam().InstallUpdateTask);

  // Hidden in the tray, an update is refused without a box, an install still says why.
  controller.HideToTray();
  // Three refusals follow one another in this test, so the boxes are cleared before the tray part.
  // The frame's state list is not cleared, which is why the last check looks at its back.
  presenter->Clear();
  Operations().StartUpdate(kBeam, "1.0.0.0", "2.0.0.0");
  EXPECT_TRUE(BoxTexts().empty());
  Operations().StartInstall(kBeam, "2.0.0.0");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{refusal});
  EXPECT_EQ(BeamFrame().States.back(), utCancelledInstall);
  EXPECT_FALSE(Beam().InstallUpdateTask);
  EXPECT_FALSE(Beam().DownloadFilesTask);
}

// The found list holds the rows of all files looked at, including those that are also in the wrong
// or missing list. The number of correct files is therefore what remains after taking the other
// two away: 4 found, 1 wrong and 1 missing leave 2.
TEST_F(ApplicationOperationsTest, ValidationReportIsFiveLinesWhenCleanAndListsProblemsOtherwise) {
  Start();
  TKorvelApplication& beam = Beam();
  std::vector<std::unique_ptr<TFileCheck>> found, wrong, missing;
  found.push_back(Row("/opt/beam/a", "AA", "AA"));
  found.push_back(Row("/opt/beam/b", "BB", "BB"));
  // The lists go in as wrong, found, missing. DoPublishValidationResult takes the same three types
  // as found, missing, wrong, so a mix-up of the two orders compiles without complaint.
  beam.SaveValidationResult(wrong, found, missing);
  const std::string clean = ReadTextFile(Operations().WriteValidationReport(kBeam));
  EXPECT_EQ(clean,
            "Validation result for application:  Beam Designer\r\n"
            "Correct file(s): 2\r\nInvalid file(s): 0\r\nMissing file(s): 0\r\nTotal validated "
            "files: 2\r\n");

  // These rows join the two already in found. The expected total of 4 relies on the first
  // SaveValidationResult having left the caller's list filled.
  found.push_back(Row("/opt/beam/c", "CC", "XX"));
  found.push_back(Row("/opt/beam/d", "DD", ""));
  wrong.push_back(Row("/opt/beam/c", "CC", "XX"));
  missing.push_back(Row("/opt/beam/d", "DD", ""));
  beam.SaveValidationResult(wrong, found, missing);
  const std::string path = Operations().WriteValidationReport(kBeam);
  EXPECT_EQ(std::filesystem::path(path).filename(), "ValidationResult.txt");
  // The second report replaces the first instead of being added to it. A list of problems appears
  // only when it has rows, and the missing file's empty digest still keeps its column, which gives
  // DD followed by two bars.
  EXPECT_EQ(
      ReadTextFile(path),
      "Validation result for application:  Beam Designer\r\n"
      "Correct file(s): 2\r\nInvalid file(s): 1\r\nMissing file(s): 1\r\nTotal validated files: "
      "4\r\n"
      "\r\nList of invalid files:\r\nFileName|Expected MD5|Found MD5|\r\n/opt/beam/c|CC|XX|\r\n"
      "\r\nList of missing files:\r\nFileName|Expected MD5|Found MD5|\r\n/opt/beam/d|DD||\r\n");
}

// One report object and one frame pass through five situations in turn. The outcome depends on the
// report's result together with the frame's run mode and Cancelled flag, so each part changes only
// what differs from the part before, and the lists of states and repair calls keep growing.
// Reordering the parts would break the counts.
TEST_F(ApplicationOperationsTest, UpdateResultsLeadToValidationOrTheFinalMessage) {
  Start();
  TFakeFrame& frame = BeamFrame();
  TInstallUpdateReport report;
  report.AppName = kBeam;
  report.AppSelectedVersion = "2.0.0.0";
  report.InstallUpdateResult = true;

  // An ordinary update goes on with a validation and repair of what was installed.
  Operations().DoPublishInstallOrUpdateResult(report);
  EXPECT_EQ(frame.States.back(), utUpdateComplete);
  EXPECT_EQ(frame.ValidateAndRepairCalls, std::vector<std::string>{"2.0.0.0"});
  EXPECT_TRUE(BoxTexts().empty());

  // The end of a repair says how it went.
  frame.RunMode = aRepair;
  Operations().DoPublishInstallOrUpdateResult(report);
  report.InstallUpdateResult = false;
  report.InstallOrUpdateResultMessage = "Could not restore files.";
  Operations().DoPublishInstallOrUpdateResult(report);
  // Both repair results are checked at once, the success first. The report names no AppRoot here,
  // and the failure text ends after the reason without a sentence about the folder.
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "You have correctly installed the selected version of Beam Designer.",
                "The repair of Beam Designer failed.\r\n\r\nCould not restore files."}));

  // A cancelled update ends in the frame's calm cancelled state: no box, no validation.
  presenter->Clear();
  frame.RunMode = aFrameUpdate;
  frame.Cancelled = true;
  // InstallUpdateResult is still false from the failed repair. With the reason emptied as well,
  // the frame's Cancelled flag is what separates this from a failure that needs a box.
  report.InstallOrUpdateResultMessage.clear();
  Operations().DoPublishInstallOrUpdateResult(report);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(frame.States.back(), utCancelledByUser);
  // Still the one call made by the ordinary update at the top; neither the repairs nor the cancel
  // added another.
  EXPECT_EQ(frame.ValidateAndRepairCalls.size(), 1u);
  // A cancel that came too late for the worker is no cancel: the update went through and is
  // validated like any other.
  report.InstallUpdateResult = true;
  Operations().DoPublishInstallOrUpdateResult(report);
  EXPECT_EQ(frame.States.back(), utUpdateComplete);
  EXPECT_EQ(frame.ValidateAndRepairCalls.size(), 2u);

  // From the internal beta share there is no validation, only the success text.
  presenter->Clear();
  frame.Cancelled = false;
  // Written in lower case with a blank on both sides, and still to be recognised as the share.
  Beam().Credentials.ServerName = " connect-beta ";
  report.InstallUpdateResult = true;
  Operations().DoPublishInstallOrUpdateResult(report);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{
                "You have successfully installed the selected version of Beam Designer."});
  // The count stays at 2, so the success text took the place of the validation instead of coming
  // on top of it.
  EXPECT_EQ(frame.ValidateAndRepairCalls.size(), 2u);
}

// The code passed to DoPublishValidationResult decides first: 1 means that the lists are a real
// verdict, while 0 and below mean that the validation could not be carried out. With code 1 the
// frame's run mode then chooses between going on to a repair and showing the verdict.
TEST_F(ApplicationOperationsTest, ValidationResultsRepairShowOrWarn) {
  Start();
  TFakeFrame& frame = BeamFrame();
  std::vector<std::unique_ptr<TFileCheck>> found, missing, wrong, none;
  found.push_back(Row("/opt/beam/a", "AA", "BB"));
  wrong.push_back(Row("/opt/beam/a", "AA", "BB"));

  // Validate-and-repair with something wrong goes straight on to the repair.
  frame.RunMode = aValidateAndRepair;
  Operations().DoPublishValidationResult(kBeam, 1, found, missing, wrong);
  EXPECT_EQ(frame.AutoRepairCalls.size(), 1u);
  // No state is set because the operation is not over yet: the frame passes from validating to
  // repairing without looking finished in between.
  EXPECT_TRUE(frame.States.empty());

  // A plain validation shows the verdict and keeps the lists for the report.
  frame.RunMode = aValidate;
  Operations().DoPublishValidationResult(kBeam, 1, found, missing, wrong);
  // False is the verdict for a list with one wrong file. The single entry also shows that the
  // validate-and-repair round before it published no verdict of its own.
  EXPECT_EQ(frame.ValidationResults, std::vector<bool>{false});
  EXPECT_EQ(frame.States, std::vector<TUpdateType>{utValidateComplete});
  EXPECT_EQ(Beam().WrongFileList.size(), 1u);
  EXPECT_TRUE(BoxTexts().empty());

  const TMessageTexts& texts = MessageTexts();
  // Pairs each failure code with the box it must raise. Code -5 has an empty text, which stands
  // for no box at all; the log test below treats the same code as a download cancelled by the
  // user.
  const std::pair<int, std::string> failures[] = {
      {0, texts.ValidationFileMissing},  {-1, texts.ConnectionFailed},
      {-2, texts.RepositoryNotFound},    {-3, "Cannot read the ValidityCheck.xml file."},
      {-4, texts.ProxyConnectionFailed}, {-5, ""}};
  for (const auto& [code, text] : failures) {
    presenter->Clear();
    Operations().DoPublishValidationResult(kBeam, code, none, none, none);
    // An empty text has to become an empty list here. A list holding one empty string would demand
    // a box without words.
    EXPECT_EQ(BoxTexts(),
              text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text})
        << code;
    EXPECT_EQ(frame.States.back(), utValidateComplete);
  }
  // Still the one verdict from the plain validation: a run that failed must not tell the frame
  // that the files are right or wrong.
  EXPECT_EQ(frame.ValidationResults.size(), 1u);

  presenter->Clear();
  // The cancel wins over the result. Code 1 arrives with a wrong file in the lists, yet the person
  // is told only of the cancellation.
  frame.Cancelled = true;
  Operations().DoPublishValidationResult(kBeam, 1, found, missing, wrong);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"Validation of Beam Designer has been cancelled."});
}

// Publishes a failed repair, a validation, a failed setup download and a cancelled update, then
// looks for the line each one leaves. The lines are searched for one by one, so other output
// between them and their order do not matter.
TEST_F(ApplicationOperationsTest, ResultsLeaveLogLinesWithApplicationVersionsAndReason) {
  Start();
  auto target = std::make_unique<RecordingLogTarget>();
  // AttachLogTarget takes over ownership, so this reference is the test's way back to the recorded
  // lines. It must not be used after ReleaseLogTarget, which is why the texts are copied out
  // before that call.
  RecordingLogTarget& log = *target;
  AttachLogTarget(std::move(target));
  // The switch is shared by the whole process. It is turned off again before the checks, so that a
  // failing check cannot leave it on for the tests that follow.
  DebugLogging.store(true);

  TInstallUpdateReport report;
  report.AppName = kBeam;
  report.AppSelectedVersion = "2.0.0.0";
  report.InstallOrUpdateResultMessage = "Could not restore files.";
  report.DownloadResult = -1;
  BeamFrame().RunMode = aRepair;
  Operations().DoPublishInstallOrUpdateResult(report);
  std::vector<std::unique_ptr<TFileCheck>> found, missing, wrong;
  // Only wrong gets a row while found stays empty. The expected line still counts 0 correct files,
  // not one fewer than none.
  wrong.push_back(Row("/opt/beam/lib/a.dll", "AA", "BB"));
  BeamFrame().RunMode = aValidate;
  Operations().DoPublishValidationResult(kBeam, 1, found, missing, wrong);
  Operations().DoInstallKorvelApp(kBeam, "2.0.0.0", false, "",
                                  "The setup program could not be downloaded.");
  // A cancelled download is logged as the person's cancel, not as a failure of the server.
  BeamFrame().RunMode = aFrameUpdate;
  BeamFrame().Cancelled = true;
  report.InstallOrUpdateResultMessage.clear();
  // With the reason cleared and Cancelled set, the line must say that the user cancelled, and the
  // code is still added in brackets for whoever reads the log.
  report.DownloadResult = -5;
  Operations().DoPublishInstallOrUpdateResult(report);
  DebugLogging.store(false);
  const std::vector<std::string> texts = log.Texts();
  ReleaseLogTarget();

  for (const std::string expected :
       {"Update of Beam Designer to 2.0.0.0 failed: Could not restore files. (download result -1)",
        "Validation of Beam Designer 0.0.0.0: 0 correct, 1 wrong, 0 missing (download result 1)",
        "  wrong: a.dll",
        "Install of Beam Designer 2.0.0.0: setup download failed: The setup program could not be "
        "downloaded.",
        "Update of Beam Designer to 2.0.0.0 cancelled by the user (download result -5)"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
  }
  // What the person was shown is in the log too.
  EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                         [](const std::string& line) {
                           // Searching backwards from position 0 can match only at the very start
                           // of the line, so this is a prefix test. The reason is looked for
                           // separately because it stands further on in the message.
                           return line.rfind(
                                      "--- ShowAMessage: msg=\"The repair of Beam Designer failed.",
                                      0) == 0 &&
                                  line.find("Could not restore files.") != std::string::npos;
                         }),
            texts.end());
}

TEST_F(ApplicationOperationsTest, AChangeLogWithoutExtensionIsNotDownloaded) {
  Start();
  Operations().ShowChangeLog(kBeam, "1.0.0.0", "2.0.0.0");
  Operations().ShowChangeLog(kBeam, "1.0.0.0", "9.0.0.0");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No change log found for this version.",
                                                  "No change log found for this version."}));
  EXPECT_FALSE(Beam().ViewVersionChangeTask);
  EXPECT_EQ(server.TotalHits(), 0);
}

TEST_F(ApplicationOperationsTest, ProgressReachesTheFrameOfItsApplicationOnly) {
  Start();
  // The application name has a leading blank and is in lower case, and the report must still find
  // its frame. The next one names an application that does not exist and has to be dropped without
  // touching any frame.
  Deliver(kMsgProgress, ObjectValue(std::make_unique<TProgressReport>(3, 7, "Step 2/2: Copying...",
                                                                      " beam designer")));
  Deliver(kMsgProgress,
          ObjectValue(std::make_unique<TProgressReport>(1, 2, "elsewhere", "No Such App")));
  EXPECT_EQ(BeamFrame().SetupNames, std::vector<std::string>{"Step 2/2: Copying..."});
  EXPECT_EQ(BeamFrame().Progress, (std::vector<std::pair<int, int>>{{3, 7}}));
  EXPECT_TRUE(view.Frame("KORVEL Connect")->Progress.empty());

  // A report that counts bytes shows its figures after the step's text.
  auto figures =
      std::make_unique<TProgressReport>(400, 1000, "Step 1/2: Downloading big.bin...", kBeam);
  // The byte figures are shown in millions: 21,400,000 of 64,000,000 becomes 21.4 of 64.0 MB, and
  // 2,100,000 a second becomes 2.1 MB/s. They feed the text alone. The bar keeps its own pair, 400
  // of 1000, which need not be the same share as the bytes.
  figures->FileNumber = 2;
  figures->FileCount = 3;
  figures->DoneBytes = 21'400'000;
  figures->TotalBytes = 64'000'000;
  figures->BytesPerSecond = 2'100'000;
  figures->SecondsLeft = 21;
  Deliver(kMsgProgress, ObjectValue(std::move(figures)));
  EXPECT_EQ(
      BeamFrame().SetupNames.back(),
      "Step 1/2: Downloading big.bin... · file 2 of 3 · 21.4 of 64.0 MB · 2.1 MB/s · 21 s left");
  EXPECT_EQ(BeamFrame().Progress.back(), std::make_pair(400, 1000));
}

// A worker that throws never publishes a result, so the controller has to clean up on its own: the
// frame gets the state that ends a validation, the task pointer is emptied, and the client neither
// shows a box nor quits.
TEST_F(ApplicationOperationsTest, AWorkerThatDiesReturnsTheFrameToIdleWithoutANewMessage) {
  Start();
  TMainController& controller = Controller();
  TFakeFrame& frame = BeamFrame();
  frame.RunMode = aValidate;
  Operations().StartValidation(kBeam, "2.0.0.0");
  ASSERT_TRUE(Beam().ValidationTask);
  // A request of the wrong kind makes the validation worker's handler throw.
  Beam().ValidationTask->Send(kMsgCheckValidity, TMessageValue(std::int64_t{5}));
  // The end of the worker reaches the controller through messages, so they have to be pumped
  // before anything is checked. Without this the frame could still be waiting and the task still
  // be set.
  ASSERT_TRUE(PumpUntil([&] { return !controller.IsBusy(); }));
  EXPECT_EQ(frame.States, std::vector<TUpdateType>{utValidateComplete});
  EXPECT_FALSE(Beam().ValidationTask);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(view.QuitCode.has_value());
}

// The text is put together from three parts: what failed, the reason from the worker, and what
// state the folder is in now. The last part is what tells the person whether something still has
// to be done.
TEST_F(ApplicationOperationsTest, AFailedOperationSaysSoWithItsReasonAndTheFolderState) {
  Start();
  TFakeFrame& frame = BeamFrame();
  const std::string reason =
      "There is not enough space on /opt/beam: 212 MB are needed, 95 MB are free.";
  // FrameMode and Mode are set separately because both shape the text. The first two rows share
  // aUpdate, and the frame's mode makes one an update and the other a repair. RestoreFailed
  // chooses between an unchanged folder and one that needs a repair, and aInstallFiles leads to
  // the sentence that nothing was installed.
  const struct {
    const char* Name;
    TFrameRunMode FrameMode;
    TAppRunMode Mode;
    bool RestoreFailed;
    std::string Text;
  } cases[] = {
      {"update", aFrameUpdate, aUpdate, false,
       "The update to 2.0.0.0 failed.\r\n\r\n" + reason +
           "\r\n\r\nThe installation in /opt/beam is unchanged."},
      {"repair that could not put the files back", aRepair, aUpdate, true,
       "The repair of Beam Designer failed.\r\n\r\n" + reason +
           "\r\n\r\nThe installation in /opt/beam could not be put back as it was. Please repair "
           "it."},
      {"install without setup", aFrameInstall, aInstallFiles, false,
       "The installation of Beam Designer 2.0.0.0 failed.\r\n\r\n" + reason +
           "\r\n\r\nNothing was installed in /opt/beam."},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    presenter->Clear();
    frame.RunMode = row.FrameMode;
    TInstallUpdateReport report;
    report.AppName = kBeam;
    report.AppSelectedVersion = "2.0.0.0";
    report.AppRunMode = row.Mode;
    // Given with a slash at the end, as a folder root, while the expected sentences name /opt/beam
    // without it.
    report.AppRoot = "/opt/beam/";
    report.RestoreFailed = row.RestoreFailed;
    report.InstallOrUpdateResultMessage = reason;
    Operations().DoPublishInstallOrUpdateResult(report);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{row.Text});
    // Validating the untouched folder against the version it did not reach would repair it back
    // to the installed one and then announce success.
    EXPECT_TRUE(frame.ValidateAndRepairCalls.empty());
    // A failed update or repair ends in the ordinary completed state, because an installed version
    // is still there. A failed installation goes back to the state of one that was never made.
    EXPECT_EQ(frame.States.back(),
              row.Mode == aInstallFiles ? utCancelledInstall : utUpdateComplete);
  }
}

// Goes through a declined folder question, a real run of the worker that fails, and a success that
// is handed in directly. The folder question is recorded as a box too, so it counts in the box
// lists.
TEST_F(ApplicationOperationsTest, AVersionWithoutSetupIsInstalledIntoTheFolderThePersonChooses) {
  Start();
  TFakeFrame& frame = BeamFrame();
  frame.RunMode = aFrameInstall;
  // Declining the folder question installs nothing.
  presenter->QueueFolderAnswer("");
  // The empty answer queued above is consumed by this call. An answer has to be queued before each
  // StartInstall, since the question is asked and answered within it.
  Operations().StartInstall(kBeam, "2.0.0.0");
  ASSERT_EQ(presenter->Count(), 1u);
  EXPECT_EQ(presenter->Boxes()[0].Text, "Install Beam Designer 2.0.0.0 into this folder:");
  EXPECT_EQ(presenter->Boxes()[0].ProposedFolder,
            (Root() / "home" / ".local" / "share" / "Beam Designer").string())
      << "a per-user folder of the application's name";
  EXPECT_EQ(frame.States.back(), utCancelledInstall);
  EXPECT_FALSE(Beam().InstallUpdateTask);

  // The chosen folder goes to the install worker; the server has no such version, so the
  // install fails and says where nothing was installed.
  presenter->Clear();
  const std::string folder = (Root() / "apps" / "Beam").string();
  presenter->QueueFolderAnswer(folder);
  Operations().StartInstall(kBeam, "2.0.0.0");
  EXPECT_TRUE(Beam().InstallUpdateTask);
  ASSERT_TRUE(PumpUntil([&] { return !Controller().IsBusy(); }));
  const std::vector<std::string> boxes = BoxTexts();
  // The first box is the folder question and the second the failure. The check is fatal because
  // the lines below read the second entry.
  ASSERT_EQ(boxes.size(), 2u);
  // Only the start and the sentence about the folder are fixed. The reason between them comes from
  // the failed download and is left open.
  EXPECT_EQ(boxes[1].rfind("The installation of Beam Designer 2.0.0.0 failed.", 0), 0u) << boxes[1];
  EXPECT_NE(boxes[1].find("Nothing was installed in " + folder + "."), std::string::npos)
      << boxes[1];
  EXPECT_EQ(frame.States.back(), utCancelledInstall);
  EXPECT_TRUE(frame.ValidateAndRepairCalls.empty());

  // A successful one ends as installed and is validated like an update.
  TInstallUpdateReport report;
  report.AppName = kBeam;
  report.AppSelectedVersion = "2.0.0.0";
  report.AppRunMode = aInstallFiles;
  report.AppRoot = folder + "/";
  report.InstallUpdateResult = true;
  Operations().DoPublishInstallOrUpdateResult(report);
  EXPECT_EQ(frame.States.back(), utInstallComplete);
  EXPECT_EQ(frame.ValidateAndRepairCalls, std::vector<std::string>{"2.0.0.0"});
}

// Adds a small shell script in place of the swapper, so that the tests can see the exact arguments
// it is started with. DeliverSwap sends the request as a worker would; SwapperArguments then waits
// for the script's file.
class SwapperTest : public ApplicationOperationsTest {
 protected:
  // A stand-in swapper that writes its arguments, one per line, into a file.
  std::string MakeSwapper() {
    const auto script = Root() / "swapper.sh";
    // The arguments go into args.tmp, which is renamed to args once it is complete. The waiting
    // side looks only for args, so it cannot read a half-written list.
    WriteTextFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (Root() / "args.tmp").string() +
                              "\"\nmv \"" + (Root() / "args.tmp").string() + "\" \"" +
                              (Root() / "args").string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script.string();
  }
  // The swapper runs on its own; wait for its file (the limit only ends a broken run).
  std::string SwapperArguments() {
    // At most 3000 rounds of 10 ms, about 30 seconds. A normal run leaves the loop as soon as the
    // file appears.
    for (int attempt = 0; attempt < 3000 && !std::filesystem::exists(Root() / "args"); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadTextFile(Root() / "args");
  }
  void DeliverSwap(const std::string& swapper) {
    auto paths = std::make_unique<TStringListPayload>();
    // The first string is the program to start, the other two are its arguments. Both contain a
    // blank and must each arrive as one argument; split at the blank, they would fill more lines
    // in the script's output.
    paths->Strings = {swapper, "/opt/korvel/Korvel Updater", "/var/cache/new updater"};
    Deliver(kMsgStartFileSwapper, ObjectValue(std::move(paths)));
  }
};

TEST_F(SwapperTest, InTheTrayTheSwapperIsToldToRestartSilently) {
  Start();
  Controller().HideToTray();
  DeliverSwap(MakeSwapper());
  // The extra third line, s, is what asks for the silent restart. It is there because the client
  // was hidden in the tray when the message came.
  EXPECT_EQ(SwapperArguments(), "/opt/korvel/Korvel Updater\n/var/cache/new updater\ns\n");
  ASSERT_TRUE(view.QuitCode.has_value());
  EXPECT_EQ(*view.QuitCode, 0);
}

TEST_F(SwapperTest, WithTheWindowShownTheSwapperGetsTwoArguments) {
  Start();
  DeliverSwap(MakeSwapper());
  EXPECT_EQ(SwapperArguments(), "/opt/korvel/Korvel Updater\n/var/cache/new updater\n");
  EXPECT_TRUE(view.QuitCode.has_value());
}

// The client may quit only once the swapper is running. If the start fails, it has to stay open
// and say so, or the person would be left without a client and without an update.
TEST_F(SwapperTest, ASwapperThatCannotStartKeepsTheClientRunning) {
  Start();
  DeliverSwap((Root() / "missing-swapper").string());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{MessageTexts().FileSwapperNotFound});
  EXPECT_FALSE(view.QuitCode.has_value());
}

}  // namespace
}  // namespace korvel::test
