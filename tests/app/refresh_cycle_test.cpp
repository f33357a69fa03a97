// The refresh cycle: first download, intervals after failure and success, the no-network and
// busy refusals, the texts of failed catalogue downloads and the order of the application list.
#include <gtest/gtest.h>

#include "app/TRefreshCycle.h"
#include "app_test_support.h"
#include "catalogue/TKorvelApplications.h"
#include "common/MessageTexts.h"
#include "engine/TValidationTask.h"
#include "servers/TKorvelServer.h"
#include "transfer/DownloadTask.h"
#include "workers/TWorker.h"

#include <ctime>

namespace korvel::test {
namespace {

// Runs the controller against a test server, a timer fired by hand, and a presenter and view that
// record what they are told. Files, flags and server answers have to be in place before GoMode(),
// because that call decides at once whether to download.
class RefreshCycleTest : public ControllerTest {
 protected:
  // Pumps until the cycle is idle. It succeeds at once if no download has begun, which is why
  // several tests check for rsDownloading first.
  bool WaitForStandby() {
    return PumpUntil([this] { return Controller().KorvelServerManager().RunState() == rsStandby; });
  }
  // Leaves a catalogue and the news as a previous run would have.
  void LeaveCopiesOnDisk(const std::string& catalogue) {
    WriteTextFile(UserDataFolder() / "KorvelApps.xml", catalogue);
    WriteTextFile(UserDataFolder() / "KorvelNews.xml",
                  ReadTextFile(TestDataPath("servers/news_feed.xml")));
  }
  // The controller, its server's catalogue last confirmed ageSeconds ago.
  TMainController& ControllerCheckedAgo(std::time_t ageSeconds) {
    // The check is noted on the controller's own server and must be there before GoMode() compares
    // its age with the interval. A negative age would put it in the future.
    TMainController& controller = Controller();
    controller.KorvelServerManager().DefaultServer().NoteCatalogueFetch(
        kDownloadFetched, "", {}, std::time(nullptr) - ageSeconds);
    return controller;
  }
};

// The download starts inside GoMode() itself, so the state is rsDownloading before any pumping,
// and the configuration stays locked until the cycle is idle again.
TEST_F(RefreshCycleTest, WithoutCopiesOnDiskTheFirstDownloadStartsAtOnce) {
  Serve("KorvelApps.xml",
        CatalogueXml({{"KORVEL Connect", {"1.0.0.0"}}, {"Beam Designer", {"2.0.0.0"}}}));
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsDownloading);
  // The optional tells "set to false" from "never set", so the view must really have been told.
  EXPECT_EQ(view.RefreshEnabled, std::optional<bool>(false));

  EXPECT_FALSE(controller.CanOpenConfiguration());
  ASSERT_TRUE(WaitForStandby());
  EXPECT_TRUE(controller.CanOpenConfiguration());
  EXPECT_EQ(server.Hits("/KorvelApps.xml"), 1);
  EXPECT_EQ(controller.KorvelServerManager().DownloadState, dsSuccessful);
  EXPECT_EQ(view.RefreshEnabled, std::optional<bool>(true));
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_EQ(timer.Interval(), kDefaultRefreshInterval);
  // Release mode: only the client itself, and the caption counts one.
  EXPECT_EQ(view.FrameNames(), std::vector<std::string>{"KORVEL Connect"});
  EXPECT_EQ(view.CaptionCount, 1);
  EXPECT_TRUE(presenter->Boxes().empty());
}

// Nothing is on disk, which starts a download in the test above; here the flag holds it back, and
// 0 hits in total rule out any other request too.
TEST_F(RefreshCycleTest, AutoRefreshOffLeavesTheFirstDownloadToTheUser) {
  SetFlag("AUTOREFRESH_OFF");
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsStandby);
  EXPECT_EQ(server.TotalHits(), 0);
}

// A check 60 s old is well inside the 3600 s interval, so the list is built from the disk alone.
TEST_F(RefreshCycleTest, CopiesCheckedWithinTheIntervalAreShownWithoutADownload) {
  LeaveCopiesOnDisk(CatalogueXml({{"KORVEL Connect", {"0.0.0.0"}}}));
  TMainController& controller = ControllerCheckedAgo(60);
  controller.GoMode(runBasic);
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsStandby);
  EXPECT_EQ(server.TotalHits(), 0);
  EXPECT_EQ(view.FrameNames(), std::vector<std::string>{"KORVEL Connect"});
}

TEST_F(RefreshCycleTest, CopiesOlderThanTheIntervalAreFetchedAgainAtStart) {
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
  struct Case {
    const char* what;
    std::time_t ageSeconds;
  };
  // An hour is the interval; a check "in the future" is a clock set back, not a fresh copy.
  const Case cases[] = {
      {"two hours ago", 7200}, {"exactly one interval ago", 3600}, {"an hour ahead", -3600}};
  Serve("KorvelApps.xml", CatalogueXml({{"KORVEL Connect", {"0.0.0.0"}}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LeaveCopiesOnDisk(CatalogueXml({{"KORVEL Connect", {"0.0.0.0"}}}));
    // Each round sets the last check back again, because the download of the round before has
    // noted a fresh one.
    TKorvelServerManager& manager = Controller().KorvelServerManager();
    manager.DefaultServer().NoteCatalogueFetch(kDownloadFetched, "", {},
                                               std::time(nullptr) - c.ageSeconds);
    // Hits add up over the rounds, so the new download is measured against the count before it.
    const int before = server.Hits("/KorvelApps.xml");
    // The decision goes by age: 3600 s, exactly the interval, already counts as old, and so does
    // -3600 s.
    Controller().RefreshContent();
    EXPECT_EQ(manager.RunState(), rsDownloading);
    ASSERT_TRUE(WaitForStandby());
    EXPECT_EQ(server.Hits("/KorvelApps.xml"), before + 1);
  }
  EXPECT_TRUE(Controller().KorvelServerManager().CataloguesCheckedWithin(60, std::time(nullptr)))
      << "the answer counts as the new check";
}

TEST_F(RefreshCycleTest, APendingSelfUpdateStartsInsteadOfARefresh) {
  // The client is not installed here, so any listed version is newer.
  LeaveCopiesOnDisk(CatalogueXml({{"KORVEL Connect", {"1.0.0.0"}}}));
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  EXPECT_TRUE(controller.IsSelfUpdatePending());
  TKorvelApplication* client = controller.AppsManager()->GetApplicationByName("KORVEL Connect");
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(client->InstallUpdateTask);
  EXPECT_TRUE(controller.IsBusy());
  // The controller is busy with the client's own update, not with a catalogue download.
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsStandby);
  TFakeFrame* frame = view.Frame("KORVEL Connect");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->SetupNames, std::vector<std::string>{"Step 1/2: Downloading..."});
  EXPECT_TRUE(frame->ProgressVisible);
}

TEST_F(RefreshCycleTest, AFailedDownloadWaitsTwelveHoursAndASuccessBringsTheDefaultBack) {
  Answer("KorvelApps.xml", 500);
  TMainController& controller = Controller();
  controller.GoMode(runSilent);
  ASSERT_TRUE(WaitForStandby());
  EXPECT_EQ(controller.KorvelServerManager().DownloadState, dsFailed);
  EXPECT_EQ(timer.Interval(), 43200000);  // 12 hours
  EXPECT_TRUE(timer.IsRunning());
  // Silent: no box, no popup.
  EXPECT_TRUE(presenter->Boxes().empty());
  EXPECT_EQ(view.PopupCount, 0);

  // A status of 0 lifts the forced 500, so the catalogue served next gets through.
  Answer("KorvelApps.xml", 0);
  Serve("KorvelApps.xml", CatalogueXml({{"KORVEL Connect", {"1.0.0.0"}}}));
  timer.Fire();
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsDownloading);
  ASSERT_TRUE(WaitForStandby());
  EXPECT_EQ(controller.KorvelServerManager().DownloadState, dsSuccessful);
  EXPECT_EQ(timer.Interval(), 3600000);  // one hour
  // New versions arrived while the window is hidden: the popup says so.
  EXPECT_EQ(view.PopupCount, 1);
}

// One controller serves all the cases, so DefaultInterval() has to follow the flags as they are at
// each call. With both flags set KVL_INTERNALUSER wins: 1800000 ms, not 30000.
TEST_F(RefreshCycleTest, DefaultIntervalFollowsTheFlags) {
  struct Case {
    std::vector<std::string> flags;
    int interval;
  };
  // Milliseconds written out, not the constants, so that a wrong constant shows.
  const Case cases[] = {
      {{}, 3600000},                               // one hour
      {{"DEFAULT_CHECK_INTERVAL_30_SEC"}, 30000},  // 30 seconds
      {{"KVL_INTERNALUSER"}, 1800000},             // 30 minutes
      {{"KVL_INTERNALUSER", "DEFAULT_CHECK_INTERVAL_30_SEC"}, 1800000},
  };
  TMainController& controller = Controller();
  for (const Case& entry : cases) {
    // Removes the flags of the previous case, which would otherwise add to this one.
    std::filesystem::remove_all(Root() / "Toggles");
    for (const std::string& flag : entry.flags) SetFlag(flag);
    EXPECT_EQ(controller.RefreshCycle().DefaultInterval(), entry.interval) << entry.flags.size();
  }
}

TEST_F(RefreshCycleTest, FailedCatalogueDownloadTextsByCode) {
  const TMessageTexts& texts = MessageTexts();
  // An empty text stands for no box at all. Codes -3 and -5 stay quiet, 0 gets the general text
  // and the others their own.
  const std::pair<int, std::string> cases[] = {
      {0,
       "Could not retrieve file from the server.\r\n\r\nPlease refresh your content and try again, "
       "or "
       "contact Korvel support."},
      {-1, texts.ConnectionFailed},
      {-2, "Repository directory not found. Please check your configuration."},
      {-4, texts.ProxyConnectionFailed},
      {-3, ""},
      {-5, ""},
  };
  // Without the flag GoMode() would start a download, whose own messages could mix with the boxes
  // counted here.
  SetFlag("AUTOREFRESH_OFF");
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  for (const auto& [code, text] : cases) {
    presenter->Clear();
    controller.RefreshCycle().HandleDownloadError(code);
    const auto boxes = presenter->Boxes();
    if (text.empty()) {
      EXPECT_TRUE(boxes.empty()) << code;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << code;
      EXPECT_EQ(boxes[0].Text, text) << code;
      EXPECT_EQ(boxes[0].Caption, "KORVEL Connect");
    }
  }
  // The loop compares this text only with itself, so a piece of its wording is pinned here.
  EXPECT_NE(texts.ConnectionFailed.find("If you are connected"), std::string::npos);
  // Only a shown window tells the user.
  controller.HideToTray();
  presenter->Clear();
  controller.RefreshCycle().HandleDownloadError(-1);
  EXPECT_TRUE(presenter->Boxes().empty());
}

TEST_F(RefreshCycleTest, RefreshWithoutNetworkWarnsAndDownloadsNothing) {
  SetFlag("AUTOREFRESH_OFF");
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "absent");
  // Both signs of a network are missing: the state variable says absent, and the probe gets a 404.
  Answer("probe", 404);
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  controller.Refresh();
  // No wait is needed, since the refusal happens inside Refresh().
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsStandby);
  EXPECT_EQ(server.Hits("/KorvelApps.xml"), 0);
  const auto boxes = presenter->Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text,
            "The attempt to connect to the server has failed.\r\n\r\nPlease check your Internet "
            "connection and try again.");
}

TEST_F(RefreshCycleTest, NothingRefreshesWhileAnApplicationIsBusy) {
  LeaveCopiesOnDisk(CatalogueXml({{"KORVEL Connect", {"0.0.0.0"}}}));
  TMainController& controller = ControllerCheckedAgo(60);
  controller.GoMode(runBasic);
  ASSERT_NE(controller.AppsManager(), nullptr);
  TKorvelApplication* client = controller.AppsManager()->GetApplicationByName("KORVEL Connect");
  ASSERT_NE(client, nullptr);
  // A task held by one application is enough to make the controller busy. TerminateRunningTasks()
  // at the end ends it, and IsBusy() falls back to false.
  client->ValidationTask =
      CreateTask(std::make_unique<TValidationTask>(), "idle", controller.Monitor());
  EXPECT_TRUE(controller.IsBusy());

  // The user's refresh and the timer's must both be turned away, without a single request to the
  // server.
  controller.Refresh();
  timer.Fire();
  EXPECT_FALSE(controller.CanOpenConfiguration());
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsStandby);
  EXPECT_EQ(server.TotalHits(), 0);
  // The list is not rebuilt under a running operation either.
  const int rebuilds = view.RebuildCount;
  controller.RefreshContent();
  EXPECT_EQ(view.RebuildCount, rebuilds);
  // The same address means that the object holding the task was not replaced, so the running
  // operation still belongs to a listed application.
  EXPECT_EQ(controller.AppsManager()->GetApplicationByName("KORVEL Connect"), client);

  client->TerminateRunningTasks();
  EXPECT_FALSE(controller.IsBusy());
}

// With KVL_BETA_USER the list comes from the Beta catalogue, so "Other", which is only in the
// release one, doesn't appear. The client is second in that catalogue but first in the list.
TEST_F(RefreshCycleTest, OutsideReleaseModeTheClientLeadsAndTheOthersKeepCatalogueOrder) {
  SetFlag("KVL_BETA_USER");
  Serve("KorvelApps.xml", CatalogueXml({{"Other", {"1.0.0.0"}}}));
  Serve("Beta/KorvelApps.xml", CatalogueXml({{"Beam Designer", {"1.0.0.0"}},
                                             {"KORVEL Connect", {"0.0.0.1"}},
                                             {"Truss Checker", {"1.0.0.0"}}}));
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  ASSERT_TRUE(WaitForStandby());
  EXPECT_EQ(view.FrameNames(),
            (std::vector<std::string>{"KORVEL Connect", "Beam Designer", "Truss Checker"}));
  EXPECT_EQ(view.CaptionCount, 3);
  // The lookup ignores case and the blanks around the name.
  EXPECT_NE(controller.FindFrame(" beam designer "), nullptr);
}

TEST_F(RefreshCycleTest, AnUnreachableServerKeepsTheListAndTheStatusLineSaysWhereWhyAndSince) {
  SetFlag("KVL_BETA_USER");
  Serve("KorvelApps.xml", CatalogueXml({{"Other", {"1.0.0.0"}}}));
  Serve("Beta/KorvelApps.xml",
        CatalogueXml({{"Beam Designer", {"1.0.0.0"}}, {"KORVEL Connect", {"0.0.0.1"}}}));
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  ASSERT_TRUE(WaitForStandby());
  const std::vector<std::string> listed = view.FrameNames();
  ASSERT_EQ(listed, (std::vector<std::string>{"KORVEL Connect", "Beam Designer"}));
  EXPECT_EQ(view.ServerStatus, "");

  Answer("Beta/KorvelApps.xml", 503);
  controller.Refresh();  // F5
  ASSERT_TRUE(WaitForStandby());
  EXPECT_EQ(view.FrameNames(), listed) << "the last good catalogue stays listed";
  EXPECT_EQ(view.CaptionCount, 2);
  const std::string status = view.ServerStatus;
  EXPECT_NE(status.find(server.Url("/Beta/KorvelApps.xml")), std::string::npos) << status;
  EXPECT_NE(status.find("(HTTP status 503)"), std::string::npos) << status;
  EXPECT_NE(status.find("Last successful check: "), std::string::npos) << status;

  Answer("Beta/KorvelApps.xml", 0);
  controller.Refresh();
  ASSERT_TRUE(WaitForStandby());
  EXPECT_EQ(view.ServerStatus, "") << "an answer clears the line";
}

// Notes a failed fetch for each case on one shared server and checks the line built from it. The
// order matters: the success noted in the fourth case stays with the server, so the fifth shows a
// last check although its own lastCheck is 0.
TEST_F(RefreshCycleTest, TheStatusLineNamesWhatTheServerOrTheTransferAnswered) {
  struct Case {
    long status;
    int transferError;
    bool timedOut;
    std::time_t lastCheck;
    const char* expected;
  };
  const std::time_t noon = 1765800000;  // 2025-12-15 12:00 UTC
  // The line shows local time, so the expected text goes through the same conversion and holds in
  // any time zone.
  std::tm local{};
  ASSERT_NE(::localtime_r(&noon, &local), nullptr);
  // The finished text takes 59 characters and a closing null, 60 of the 64 bytes; strftime leaves
  // no usable text if it doesn't fit.
  char shown[64] = "";
  std::strftime(shown, sizeof shown, "(HTTP status 404). Last successful check: %Y-%m-%d %H:%M.",
                &local);
  // In order: the server never answered until the fourth case.
  const Case cases[] = {
      {0, 6, false, 0, "(server name not found). It has not answered yet."},
      {0, 28, true, 0, "(no answer in time)."},
      {0, 35, false, 0, "(transfer error 35)."},
      {404, 0, false, noon, shown},
      {0, 7, false, 0, "(connection refused). Last successful check: "},
  };
  TKorvelServer server;
  server.Credentials.ServerAddress = "https://updates.example/";
  for (const Case& c : cases) {
    THttpOutcome outcome;
    outcome.Status = c.status;
    // These are libcurl's codes: 6, 7 and 28 are put into words, while 35 has no wording of its
    // own and appears as a number.
    outcome.CurlCode = c.transferError;
    outcome.TimedOut = c.timedOut;
    if (c.lastCheck != 0) server.NoteCatalogueFetch(kDownloadFetched, "", {}, c.lastCheck);
    // The failure is noted one minute after noon, so a line that took this time for the last
    // successful check would show a different minute.
    server.NoteCatalogueFetch(-1, "https://updates.example/KorvelApps.xml", outcome, noon + 60);
    const std::string text = TRefreshCycle::UnreachableServerText(server);
    // With position 0 rfind() matches only at the start, so the address must directly follow the
    // opening words.
    EXPECT_EQ(
        text.rfind(
            "The update server could not be reached: https://updates.example/KorvelApps.xml (", 0),
        0u)
        << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace korvel::test
