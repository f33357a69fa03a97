// The refresh cycle: first download, intervals after failure and success, the no-network and
// busy refusals, the texts of failed catalogue downloads and the order of the application list.
#include <gtest/gtest.h>

#include "app/TRefreshCycle.h"
#include "app_test_support.h"
#include "catalogue/TKorvelApplications.h"
#include "common/MessageTexts.h"
#include "engine/TValidationTask.h"
#include "workers/TWorker.h"

namespace korvel::test {
namespace {

class RefreshCycleTest : public ControllerTest {
 protected:
  bool WaitForStandby() {
    return PumpUntil([this] { return Controller().KorvelServerManager().RunState() == rsStandby; });
  }
  // Leaves a catalogue and the news as a previous run would have.
  void LeaveCopiesOnDisk(const std::string& catalogue) {
    WriteTextFile(UserDataFolder() / "KorvelApps.xml", catalogue);
    WriteTextFile(UserDataFolder() / "KorvelNews.xml", ReadTextFile(TestDataPath("servers/news_feed.xml")));
  }
};

TEST_F(RefreshCycleTest, WithoutCopiesOnDiskTheFirstDownloadStartsAtOnce) {
  Serve("KorvelApps.xml", CatalogueXml({{"KORVEL Connect", {"1.0.0.0"}}, {"Beam Designer", {"2.0.0.0"}}}));
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsDownloading);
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

TEST_F(RefreshCycleTest, AutoRefreshOffLeavesTheFirstDownloadToTheUser) {
  SetFlag("AUTOREFRESH_OFF");
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsStandby);
  EXPECT_EQ(server.TotalHits(), 0);
}

TEST_F(RefreshCycleTest, CopiesOnDiskAreShownWithoutADownload) {
  LeaveCopiesOnDisk(CatalogueXml({{"KORVEL Connect", {"0.0.0.0"}}}));
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsStandby);
  EXPECT_EQ(server.TotalHits(), 0);
  EXPECT_EQ(view.FrameNames(), std::vector<std::string>{"KORVEL Connect"});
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
    std::filesystem::remove_all(Root() / "Toggles");
    for (const std::string& flag : entry.flags) SetFlag(flag);
    EXPECT_EQ(controller.RefreshCycle().DefaultInterval(), entry.interval) << entry.flags.size();
  }
}

TEST_F(RefreshCycleTest, FailedCatalogueDownloadTextsByCode) {
  const TMessageTexts& texts = MessageTexts();
  const std::pair<int, std::string> cases[] = {
      {0, "Could not retrieve file from the server.\r\n\r\nPlease refresh your content and try again, or "
          "contact Korvel support."},
      {-1, texts.ConnectionFailed},
      {-2, "Repository directory not found. Please check your configuration."},
      {-4, texts.ProxyConnectionFailed},
      {-3, ""},
      {-5, ""},
  };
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
  Answer("probe", 404);
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  controller.Refresh();
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsStandby);
  EXPECT_EQ(server.Hits("/KorvelApps.xml"), 0);
  const auto boxes = presenter->Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text,
            "The attempt to connect to the server has failed.\r\n\r\nPlease check your Internet connection and try again.");
}

TEST_F(RefreshCycleTest, NothingRefreshesWhileAnApplicationIsBusy) {
  LeaveCopiesOnDisk(CatalogueXml({{"KORVEL Connect", {"0.0.0.0"}}}));
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  ASSERT_NE(controller.AppsManager(), nullptr);
  TKorvelApplication* client = controller.AppsManager()->GetApplicationByName("KORVEL Connect");
  ASSERT_NE(client, nullptr);
  client->ValidationTask = CreateTask(std::make_unique<TValidationTask>(), "idle", controller.Monitor());
  EXPECT_TRUE(controller.IsBusy());

  controller.Refresh();
  timer.Fire();
  EXPECT_FALSE(controller.CanOpenConfiguration());
  EXPECT_EQ(controller.KorvelServerManager().RunState(), rsStandby);
  EXPECT_EQ(server.TotalHits(), 0);
  // The list is not rebuilt under a running operation either.
  const int rebuilds = view.RebuildCount;
  controller.RefreshContent();
  EXPECT_EQ(view.RebuildCount, rebuilds);
  EXPECT_EQ(controller.AppsManager()->GetApplicationByName("KORVEL Connect"), client);

  client->TerminateRunningTasks();
  EXPECT_FALSE(controller.IsBusy());
}

TEST_F(RefreshCycleTest, OutsideReleaseModeTheClientLeadsAndTheOthersKeepCatalogueOrder) {
  SetFlag("KVL_BETA_USER");
  Serve("KorvelApps.xml", CatalogueXml({{"Other", {"1.0.0.0"}}}));
  Serve("Beta/KorvelApps.xml", CatalogueXml({{"Beam Designer", {"1.0.0.0"}},
                                              {"KORVEL Connect", {"0.0.0.1"}},
                                              {"Truss Checker", {"1.0.0.0"}}}));
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  ASSERT_TRUE(WaitForStandby());
  EXPECT_EQ(view.FrameNames(), (std::vector<std::string>{"KORVEL Connect", "Beam Designer", "Truss Checker"}));
  EXPECT_EQ(view.CaptionCount, 3);
  EXPECT_NE(controller.FindFrame(" beam designer "), nullptr);
}

}  // namespace
}  // namespace korvel::test
