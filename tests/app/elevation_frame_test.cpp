// Administrator rights for an installation the user cannot write: the decision, taken as an
// ordinary user, and the frame's update run through a stand-in for the elevating command.
#include "app/Elevation.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/TApplicationOperations.h"
#include "app_test_support.h"
#include "catalogue/TKorvelApplications.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/OrdinaryUser.h"
#include "config/RegistryAccess.h"
#include "platform/KnownFolders.h"
#include "support/PublishedRepository.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

// Must equal the AppName in the catalogue written by SetUp, because the frame and the application
// are looked up by this text.
constexpr const char* kBeam = "Beam Designer";
// Serves both as the folder of the channel's catalogue below UserDataFolder() and as an argument
// of the elevated run.
constexpr const char* kChannel = "Connect-Beta-External";

TEST(ElevationDecision, AFolderOrFileTheUserCannotWriteNeedsAdministratorRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "folders of another user need root to make";
  ScopedTestHome home;
  struct Case {
    const char* what;
    // The cases use 0 for root and 65534 for the user; chown below gets each number as owner and
    // as group.
    uid_t folderOwner;
    uid_t subfolderOwner;
    uid_t fileOwner;
    bool required;
  };
  // Writable files are not enough: an update creates and renames names in their folders.
  const Case cases[] = {
      {"a folder owned by root", 0, 0, 0, true},
      {"the user's own folder and files", 65534, 65534, 65534, false},
      {"the user's folder with a file owned by root", 65534, 65534, 0, true},
      {"a folder owned by root holding the user's folder and files", 0, 65534, 65534, true},
      {"the user's folder with a subfolder owned by root holding the user's file", 65534, 0, 65534,
       true},
  };
  for (const Case& c : cases) {
    // The case text doubles as the folder name, so each case has a tree of its own and no
    // ownership carries over.
    const fs::path folder = home.Root() / "opt" / c.what;
    WriteTextFile(folder / "lib" / "table.txt", "table");
    ::chown(folder.c_str(), c.folderOwner, c.folderOwner);
    ::chown((folder / "lib").c_str(), c.subfolderOwner, c.subfolderOwner);
    ::chown((folder / "lib" / "table.txt").c_str(), c.fileOwner, c.fileOwner);
    // Lets the ordinary user reach the tree. If a folder above it barred the way, the answer would
    // no longer depend on the owners set here.
    OpenForOrdinaryUser(home.Root(), folder / "lib" / "table.txt");
    const std::string text = folder.string();
    // Root can write almost anywhere, so the question only has meaning when it is asked with the
    // ordinary user's rights. The comparison happens inside the lambda, and a single bool comes
    // back.
    EXPECT_TRUE(RunAsOrdinaryUser([&] { return IsElevationRequiredForFolder(text) == c.required; }))
        << c.what;
  }
  // A folder that does not exist asks for no administrator rights.
  EXPECT_TRUE(RunAsOrdinaryUser(
      [&] { return !IsElevationRequiredForFolder((home.Root() / "missing").string()); }));
}

// Sets up a program file, its catalogue and its registration, forces the elevation decision to yes
// and lets a shell script take the place of the elevating command. The tests can then follow
// StartUpdate from the question to the frame's final state without real administrator rights.
class ElevationFrameTest : public ControllerTest {
 protected:
  // Beam Designer 1.0 installed in a folder of its own, offered in 2.0 by the beta channel.
  void SetUp() override {
    ControllerTest::SetUp();
    // Has to come before GoMode, so that the start already runs with the beta channel that offers
    // this application.
    SetFlag("KVL_BETA_USER");
    WriteTextFile(UserDataFolder() / "KorvelApps.xml",
                  CatalogueXml({{"KORVEL Connect", {"0.0.0.0"}}}));
    // With the feed on disk too the start loads from disk.
    WriteTextFile(UserDataFolder() / "KorvelNews.xml",
                  ReadTextFile(TestDataPath("servers/news_feed.xml")));
    WriteTextFile(
        UserDataFolder() / kChannel / "KorvelApps.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Applications><Application><AppName>Beam "
        "Designer</AppName><AppProcess>beam</AppProcess><Versions><Version value=\"1.0.0.0\"/>"
        "<Version value=\"2.0.0.0\"/></Versions></Application></Applications>\n");
    WriteTextFile(Install() / "beam", VersionedProgram("1.0.0.0"));
    WriteTextFile(Root() / "beam-2", VersionedProgram("2.0.0.0"));
    // Links the program name from AppProcess to its folder; this is how the application counts as
    // installed there.
    ASSERT_TRUE(
        WriteUserRegistryString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\beam",
                                "Path", Install().string()));
    // Copies whose last check is unknown are fetched again at start when the network is there;
    // that download would race with the catalogues the tests rewrite.
    SetVariable("KORVEL_TEST_CONNECTION_STATE", "absent");
    Controller().GoMode(runBasic);
    SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
    ASSERT_NE(view.Frame(kBeam), nullptr);
    // Makes the result independent of the account that runs the tests. It applies to the client
    // itself too, which the last test relies on.
    Controller().Operations().SetElevationCheckForTesting(
        [](const TKorvelApplication&) { return true; });
    // Boxes from the start are dropped, so the tests count only their own.
    presenter->Clear();
  }
  fs::path Install() const { return Root() / "opt" / "beam"; }

  // The stand-in elevating command: notes its arguments, does what the run would and ends so.
  void StandIn(const std::string& body) {
    const fs::path script = Root() / "elevate";
    // printf writes each argument on a line of its own, so "Beam Designer" stays in one piece. The
    // body comes after it and decides the exit code.
    WriteTextFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                              (Root() / "arguments.txt").string() + "'\n" + body);
    // Without the execute bit the script could not be started as a command.
    fs::permissions(script, fs::perms::owner_all);
    SetVariable("KORVEL_ELEVATE_COMMAND", script.string());
  }
  std::vector<std::string> Arguments() const {
    std::vector<std::string> lines;
    // Reverses the printf of the script, one argument for each line; an argument with a line break
    // in it would come back as two.
    std::istringstream in(ReadTextFile(Root() / "arguments.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : presenter->Boxes()) texts.push_back(box.Text);
    return texts;
  }
};

TEST_F(ElevationFrameTest, AgreedUpdateRunsTheUnattendedUpdateElevatedAndEndsAsItsExitCodeSays) {
  const std::string update =
      "cp '" + (Root() / "beam-2").string() + "' '" + (Install() / "beam").string() + "'\n";
  struct Case {
    const char* what;
    std::string body;
    std::vector<TUpdateType> states;
    std::vector<std::string> boxes;
    const char* installedAfter;
  };
  const std::string question = MessageTexts().RestartElevatedQuestion;
  // Exit code 0 completes the update, and the other two end it as cancelled. With code 1 the
  // second of the two error lines becomes the text of a box, while "starting" is not shown. With
  // code 126 no box follows the question.
  const Case cases[] = {
      {"updated", update + "exit 0\n", {utUpdateComplete}, {question}, "2.0.0.0"},
      {"failed with its reason",
       "echo 'starting' >&2\necho 'The disk is full.' >&2\nexit 1\n",
       {utCancelledUpdate},
       {question, "The disk is full."},
       "1.0.0.0"},
      {"authentication refused", "exit 126\n", {utCancelledUpdate}, {question}, "1.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTextFile(Install() / "beam", VersionedProgram("1.0.0.0"));
    StandIn(c.body);
    TFakeFrame& frame = *view.Frame(kBeam);
    frame.States.clear();
    frame.Progress.clear();
    presenter->Clear();
    presenter->QueueAnswer(IDOK);
    Controller().Operations().StartUpdate(kBeam, "1.0.0.0", "2.0.0.0");
    // The elevated program is the client's own executable. The "--" ends the options, so that a
    // name or folder starting with a dash is still taken as a plain argument.
    EXPECT_EQ(Arguments(), (std::vector<std::string>{ExecutablePath(), "--version=2.0.0.0", "--",
                                                     kBeam, kChannel, Install().string() + "/"}));
    EXPECT_EQ(frame.States, c.states);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(frame.Progress, (std::vector<std::pair<int, int>>{{0, 0}})) << "busy while it runs";
    EXPECT_EQ(Controller().AppsManager()->GetApplicationByName(kBeam)->InstalledVersion(),
              c.installedAfter);
    EXPECT_FALSE(Controller().IsBusy()) << "no worker of the client's own took part";
  }
}

TEST_F(ElevationFrameTest, TheElevatedRunInstallsTheChosenVersionNotTheLatest) {
  StandIn("exit 0\n");
  presenter->QueueAnswer(IDOK);
  // 2.0.0.0 is the latest; the person chose 1.0.0.0 again (a repair of the installed version).
  Controller().Operations().StartUpdate(kBeam, "1.0.0.0", "1.0.0.0");
  const std::vector<std::string> arguments = Arguments();
  // Stops the test when the script noted fewer than two arguments, since arguments[1] would then
  // read past the end.
  ASSERT_GE(arguments.size(), 2u);
  EXPECT_EQ(arguments[1], "--version=1.0.0.0");
}

TEST_F(ElevationFrameTest, DeclinedOrUnavailableElevationChangesNothing) {
  StandIn("exit 0\n");
  TFakeFrame& frame = *view.Frame(kBeam);
  presenter->QueueAnswer(IDCANCEL);
  Controller().Operations().StartUpdate(kBeam, "1.0.0.0", "1.0.0.0");
  EXPECT_FALSE(fs::exists(Root() / "arguments.txt")) << "nothing runs without the person's yes";
  EXPECT_EQ(frame.States, std::vector<TUpdateType>{utCancelledUpdate});

  SetVariable("KORVEL_ELEVATE_COMMAND", (Root() / "no-such-command").string());
  presenter->Clear();
  presenter->QueueAnswer(IDOK);
  Controller().Operations().StartUpdate(kBeam, "1.0.0.0", "1.0.0.0");
  // The states were not cleared in between, so the failed start adds a second entry to the one
  // from the declined question.
  EXPECT_EQ(frame.States, (std::vector<TUpdateType>{utCancelledUpdate, utCancelledUpdate}));
  // The first box is the question, the second the error that names the command.
  ASSERT_EQ(BoxTexts().size(), 2u);
  EXPECT_NE(BoxTexts()[1].find("no-such-command"), std::string::npos) << BoxTexts()[1];
  EXPECT_EQ(ReadTextFile(Install() / "beam"), VersionedProgram("1.0.0.0"));
}

TEST_F(ElevationFrameTest, TheClientItselfIsNeverUpdatedWithAdministratorRights) {
  // Nothing should call this script. It is there so that an elevated run started by mistake would
  // leave arguments.txt behind.
  StandIn("exit 0\n");
  Controller().Operations().StartUpdate("KORVEL Connect", "0.0.0.0", "0.0.0.0");
  EXPECT_FALSE(fs::exists(Root() / "arguments.txt"))
      << "no run as root that would restart the client";
  EXPECT_EQ(view.Frame("KORVEL Connect")->States, std::vector<TUpdateType>{utCancelledUpdate});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "KORVEL Connect is installed in a folder you cannot change. Please "
                            "ask an administrator to update it."});

  // Nor does it start its own update from the timer then: it waits for an administrator.
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
  WriteTextFile(UserDataFolder() / "KorvelApps.xml",
                CatalogueXml({{"KORVEL Connect", {"9.0.0.0"}}}));
  Controller().LoadUpdatesFromXML();
  // Without a pending update TrySelfUpdate would have nothing to do, and the silence checked below
  // would prove nothing.
  ASSERT_TRUE(Controller().IsSelfUpdatePending());
  presenter->Clear();
  Controller().Operations().TrySelfUpdate();
  // The attempt from the timer stays quiet, unlike the one started by hand above, which explains
  // itself in a box.
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(Controller().IsBusy());
}

}  // namespace
}  // namespace korvel::test
