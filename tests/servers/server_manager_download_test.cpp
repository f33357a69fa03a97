// The server manager against a real batch download worker and an in-process HTTP server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/MessageDialogs.h"
#include "common/ParametersParser.h"
#include "common/TRecordingPresenter.h"
#include "config/Folders.h"
#include "servers/TKorvelServerManager.h"
#include "startup/HiddenSettings.h"
#include "support/TestEnvironment.h"
#include "transfer/TDownloadFilesTask.h"
#include "transfer/TProxyServer.h"
#include "transfer/TaskMessages.h"
#include "support/TestHttpServer.h"
#include "workers/TDispatcher.h"
#include "workers/TTaskMonitor.h"

namespace korvel {
namespace {

using test::ReadTextFile;
using test::TestDataPath;
using test::WriteTextFile;

std::string Fixture(const std::string& name) {
  return ReadTextFile(TestDataPath("servers/" + name));
}

// Connects a real worker to a local HTTP server. DownloadUpdates posts a batch, the worker fetches
// each item to its local path, and the answer comes back through the dispatcher to the monitor's
// callback, which stores it in answers. The dispatcher runs only while a test waits in AwaitAnswer
// or Drain. The HTTP handler shares its content and counters with the test body, so both go
// through m_mutex.
class ServerManagerDownloadTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    // Proxy settings from the surrounding environment would send the requests elsewhere instead of
    // to the local server.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
      SetVariable(name, std::nullopt);
    }
    TProxyServer::ResetInstanceForTesting();
    SetRuntimeFlagsFolderForTesting((Root() / "Toggles").string());
    SetFlags({});
    presenter = std::make_shared<TRecordingPresenter>();
    InstallMessagePresenter(presenter);

    Serve("/updater/KorvelApps.xml", Fixture("release_apps.xml"));
    Serve("/updater/Beta/KorvelApps.xml", Fixture("beta_apps.xml"));
    Serve("/feed/", Fixture("news_feed.xml"));
    Serve("/feed/?post_type=korvel-kb-article", Fixture("kb_feed.xml"));
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      std::string key = request.path;
      // The two feeds share the path "/feed/" and differ only in post_type, so that parameter
      // becomes part of the key. The skipcache parameter is counted but left out of the key, so it
      // does not affect which content is found.
      if (request.has_param("post_type")) key += "?post_type=" + request.get_param_value("post_type");
      std::lock_guard lock(m_mutex);
      m_requests.push_back(key);
      if (request.has_param("skipcache")) ++m_skipCacheQueries;
      const auto found = m_content.find(key);
      // The request has been recorded by now, so an unknown address still shows up in Requests().
      if (found == m_content.end()) {
        response.status = 404;
        return;
      }
      response.set_content(found->second, "application/xml");
    };
    server.Server.Get(R"(/.*)", handler);
    server.Start();
    // Both addresses must be in place before the first call to Manager(), which builds the
    // manager.
    SetVariable("KORVEL_DEFAULT_SERVER_URL", server.Url("/updater/"));
    SetVariable("KORVEL_SITE_URL", server.Url("/"));

    monitor = std::make_unique<TTaskMonitor>(dispatcher);
    // Replies to Drain are only counted, so answers holds real batches alone and its indexes and
    // size can be compared directly. TakePayload moves the list out of the message, which makes
    // the fixture its owner.
    monitor->OnTaskMessage = [this](TTaskControl&, TOmniMessage& message) {
      if (message.MsgID == kDrainMsgID) ++drained;
      if (message.MsgID != kMsgDownloadXMLFilesComplete) return;
      answers.push_back(TakePayload<TDownloadFileDataList>(message.Value));
    };
    batchWorker = CreateTask(std::make_unique<TDownloadFilesTask>(), "catalogues", *monitor);
  }

  // The order matters: the manager shares the worker and goes first, then the worker ends while
  // the monitor it reports to and the server it fetches from still exist.
  void TearDown() override {
    manager.reset();
    batchWorker->Terminate();
    batchWorker.reset();
    monitor.reset();
    server.Stop();
    InstallMessagePresenter(nullptr);
    TParametersParser::ResetForTesting();
    ResetStartFlagsForTesting();
    SetRuntimeFlagsFolderForTesting("");
    TProxyServer::ResetInstanceForTesting();
  }

  static void SetFlags(std::vector<std::string> args) {
    TParametersParser::ReplaceForTesting(std::move(args));
    ResetStartFlagsForTesting();
  }

  void Serve(const std::string& key, const std::string& body) {
    std::lock_guard lock(m_mutex);
    m_content[key] = body;
  }
  // Returns a copy made under the lock, so a test can compare it while the server keeps running.
  std::vector<std::string> Requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

  // Builds the manager on first use, which lets a test set flags and variables beforehand. After
  // manager.reset() the next call builds a new one with the same configuration and worker.
  // DownloadUpdates throws if no worker has been assigned.
  TKorvelServerManager& Manager() {
    if (!manager) {
      manager = std::make_unique<TKorvelServerManager>(&config);
      manager->DownloadManyFilesTaskController = batchWorker;
    }
    return *manager;
  }

  TKorvelServer& Server(const std::string& name) {
    for (const auto& candidate : Manager().KorvelServers()) {
      if (candidate->Credentials.ServerName == name) return *candidate;
    }
    throw std::runtime_error("no server " + name);
  }

  // Waits for the next answer of the batch worker, as the main window's message loop would.
  TDownloadFileDataList& AwaitAnswer() {
    // Waits for one answer more than is stored now, so it has to be called before the expected
    // answer is taken in; after a Drain it would wait for a further batch and time out. The
    // returned reference survives later growth of the vector, because the vector holds pointers.
    const std::size_t expected = answers.size() + 1;
    const bool arrived = dispatcher.RunUntil([&] { return answers.size() >= expected; },
                                             std::chrono::seconds(30));
    if (!arrived || !answers.back()) throw std::runtime_error("the batch worker did not answer");
    return *answers.back();
  }

  // Waits until the worker has handled everything posted before: it answers in order, so once an
  // empty batch sent now comes back, every earlier batch has been answered.
  void Drain() {
    auto empty = std::make_unique<TDownloadFileDataList>();
    // The worker answers with the id named in the batch, so a separate id tells this reply from a
    // real one.
    empty->RetMsgID = kDrainMsgID;
    const int expected = drained + 1;
    batchWorker->Send(kMsgDownloadXMLFiles, ObjectValue(std::move(empty)));
    if (!dispatcher.RunUntil([&] { return drained >= expected; }, std::chrono::seconds(30))) {
      throw std::runtime_error("the batch worker did not drain");
    }
  }

  // One refresh: post the batch, wait for its answer, load what it left on disk.
  TKorvelApplications& Refresh(TRunMode mode) {
    Manager().DownloadUpdates(mode);
    const TDownloadFileDataList& list = AwaitAnswer();
    bool allFetched = true;
    // Only 1 counts as fetched. One item with another result, such as -2 for a share that does not
    // exist, marks the whole batch as failed, but the load below runs anyway.
    for (const auto& entry : list.Items) allFetched = allFetched && entry->DownloadResult == 1;
    Manager().DownloadState = allFetched ? dsSuccessful : dsFailed;
    TKorvelApplications* applications = nullptr;
    TKorvelNews* news = nullptr;
    Manager().LoadUpdatesFromXML(applications, news, mode);
    if (applications == nullptr || news == nullptr) throw std::runtime_error("nothing loaded");
    return *applications;
  }

  static std::vector<std::string> Describe(const TKorvelApplications& applications) {
    std::vector<std::string> result;
    for (int i = 0; i < applications.ApplicationCount(); ++i) {
      result.push_back(applications.Items(i)->Name + "@" +
                       applications.Items(i)->Credentials.ServerName);
    }
    return result;
  }

  test::TestHttpServer server;
  THeadlessDispatcher dispatcher;
  std::unique_ptr<TTaskMonitor> monitor;
  std::shared_ptr<TTaskControl> batchWorker;
  // Must differ from kMsgDownloadXMLFilesComplete, or the callback would store drain replies as
  // batches.
  static constexpr std::uint16_t kDrainMsgID = 900;
  std::vector<std::unique_ptr<TDownloadFileDataList>> answers;
  int drained = 0;
  std::shared_ptr<TRecordingPresenter> presenter;
  // Declared before the manager, which keeps a pointer to it, so it is destroyed later.
  TConfiguration config;
  std::unique_ptr<TKorvelServerManager> manager;

 private:
  // The handler uses these members on the server's side. They are destroyed before the server
  // object, so TearDown has to stop the server first.
  std::mutex m_mutex;
  std::map<std::string, std::string> m_content;
  std::vector<std::string> m_requests;
  int m_skipCacheQueries = 0;

 protected:
  int SkipCacheQueries() {
    std::lock_guard lock(m_mutex);
    return m_skipCacheQueries;
  }
};

using Names = std::vector<std::string>;

TEST_F(ServerManagerDownloadTest, OneBatchFetchesEveryEnabledCatalogueAndBothFeeds) {
  SetFlags({"--KVL_BETA_USER"});
  TKorvelServerManager& manager = Manager();

  manager.DownloadUpdates(runBasic);
  EXPECT_EQ(manager.RunState(), rsDownloading);
  manager.DownloadUpdates(runBasic);  // ignored while the first batch runs
  // Draining, unlike waiting for one answer, also shows that the second call posted nothing: a
  // second batch would have been answered before the empty one, making the size 2.
  Drain();
  ASSERT_EQ(answers.size(), 1u);
  const TDownloadFileDataList& list = *answers[0];

  EXPECT_EQ(list.RetMsgID, kMsgDownloadXMLFilesComplete);
  // Two catalogues, the news feed and the knowledge base feed, in that order.
  ASSERT_EQ(list.Items.size(), 4u);
  const TKorvelDefaultServer& defaults = manager.DefaultServer();
  const std::string localPaths[] = {Server("Connect-Release").AppXml(),
                                    Server("Connect-Beta-External").AppXml(), defaults.NewsXml,
                                    defaults.KBXml};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list.Items[i]->ValidityData.InstallPath, localPaths[i]) << i;
    EXPECT_EQ(list.Items[i]->DownloadResult, 1) << i;
  }
  EXPECT_EQ(list.Items[1]->DownloadCredentials.ServerName, "Connect-Beta-External");
  // The feeds do not belong to a listed channel; they are fetched with the default server's
  // credentials, which carry this name.
  EXPECT_EQ(list.Items[2]->DownloadCredentials.ServerName, "Connect-Release");
  EXPECT_EQ(Requests(), (Names{"/updater/KorvelApps.xml", "/updater/Beta/KorvelApps.xml",
                               "/feed/", "/feed/?post_type=korvel-kb-article"}));
  // Each of the four requests asked to bypass caches.
  EXPECT_EQ(SkipCacheQueries(), 4);

  TKorvelApplications* applications = nullptr;
  TKorvelNews* news = nullptr;
  manager.LoadUpdatesFromXML(applications, news, runBasic);
  // The load returns the manager to standby. The Refresh below needs this, since DownloadUpdates
  // does nothing while a download is running.
  EXPECT_EQ(manager.RunState(), rsStandby);
  EXPECT_EQ(Describe(*applications),
            (Names{"KORVEL Connect@Connect-Release", "Beam Designer@Connect-Beta-External",
                   "Frame Analyst@Connect-Beta-External"}));
  ASSERT_EQ(news->Count(), 3);
  EXPECT_TRUE(manager.NewUpdatesAvailable);
  EXPECT_TRUE(manager.NewNewsAvailable);
  EXPECT_EQ(config.KorvelApplications.size(), 3u);

  Refresh(runBasic);
  // Four requests from the first batch and four from the second; unchanged content is still
  // requested again.
  EXPECT_EQ(Requests().size(), 8u);
  EXPECT_FALSE(manager.NewUpdatesAvailable) << "the same catalogues again";
  EXPECT_FALSE(manager.NewNewsAvailable);
  EXPECT_EQ(presenter->Count(), 0u);
}

TEST_F(ServerManagerDownloadTest, BackupsAreTakenJustBeforeADownloadOverwrites) {
  TKorvelServer& release = Server("Connect-Release");
  const TKorvelDefaultServer& defaults = Manager().DefaultServer();

  Refresh(runSilent);
  // Nothing had loaded before the first batch, so nothing was backed up.
  EXPECT_FALSE(std::filesystem::exists(release.AppXmlBackup()));
  EXPECT_FALSE(std::filesystem::exists(defaults.NewsXmlBackup));

  // The new content differs from the old, so the checks below can tell a backup of the previous
  // file from a copy of the new one.
  Serve("/updater/KorvelApps.xml", Fixture("beta_apps.xml"));
  Serve("/feed/", Fixture("kb_feed.xml"));
  Manager().DownloadUpdates(runSilent);
  // Checked before waiting for the answer: DownloadUpdates makes the copies itself before it
  // returns. Copies made after the transfer would already hold the new catalogue.
  EXPECT_EQ(ReadTextFile(release.AppXmlBackup()), Fixture("release_apps.xml"));
  EXPECT_EQ(ReadTextFile(defaults.NewsXmlBackup), Fixture("news_feed.xml"));
  EXPECT_EQ(ReadTextFile(defaults.KBXmlBackup), Fixture("kb_feed.xml"));
  AwaitAnswer();

  EXPECT_EQ(ReadTextFile(release.AppXml()), Fixture("beta_apps.xml"));
  EXPECT_EQ(ReadTextFile(release.AppXmlBackup()), Fixture("release_apps.xml"));
}

// A damaged catalogue falls back to the backup of the last good one; the user hears of it only
// in the basic mode.
TEST_F(ServerManagerDownloadTest, DamagedCatalogueFallsBackToTheLastGoodOne) {
  for (TRunMode mode : {runBasic, runSilent}) {
    SCOPED_TRACE(mode);
    // The second pass needs a manager that has loaded nothing yet, so that both modes start from
    // the same state.
    manager.reset();
    Serve("/updater/KorvelApps.xml", Fixture("release_apps.xml"));
    Refresh(mode);
    presenter->Clear();

    // The first Refresh left a catalogue that loaded well. The second one backs it up, overwrites
    // it with the truncated file, fails to parse that and restores the backup.
    Serve("/updater/KorvelApps.xml", Fixture("truncated_apps.xml"));
    TKorvelApplications& applications = Refresh(mode);

    EXPECT_EQ(Manager().DownloadState, dsSuccessful) << "the transfer itself worked";
    EXPECT_EQ(Describe(applications), Names{"KORVEL Connect@Connect-Release"});
    // The version is that of the restored release catalogue, not something read from the truncated
    // file.
    EXPECT_EQ(applications.Items(0)->LatestVersionFromXml(), "1.2.0.0");
    EXPECT_TRUE(Server("Connect-Release").ApplicationsLoaded);
    EXPECT_EQ(ReadTextFile(Server("Connect-Release").AppXml()), Fixture("release_apps.xml"));
    const std::size_t expected = mode == runBasic ? 1 : 0;
    ASSERT_EQ(presenter->Count(), expected);
    if (expected == 1) {
      EXPECT_NE(presenter->Boxes()[0].Text.find(Server("Connect-Release").AppXml()),
                std::string::npos);
    }
  }
}

TEST_F(ServerManagerDownloadTest, SilentUpdateChannelIsAppendedAndDownloaded) {
  // The channel takes the default server's address, so this one entry supplies both the release
  // catalogue and the channel's.
  Serve("/updater/KorvelApps.xml", Fixture("beta_apps.xml"));
  Manager().SetSilentUpdateConfig({"Frame Analyst", "Internal-RC", (Root() / "fa/").string()});
  TKorvelServer& channel = Server("Internal-RC");

  TKorvelApplications& applications = Refresh(runSilentUpdate);

  // Release, channel and two feeds make four; the channel is appended after the existing server,
  // hence index 1.
  ASSERT_EQ(answers.back()->Items.size(), 4u);
  EXPECT_EQ(answers.back()->Items[1]->ValidityData.InstallPath, channel.AppXml());
  EXPECT_EQ(answers.back()->Items[1]->DownloadResult, 1);
  EXPECT_EQ(ReadTextFile(channel.AppXml()), Fixture("beta_apps.xml"));
  TKorvelApplication* frame = applications.GetApplicationByName("Frame Analyst");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Credentials.ServerName, "Internal-RC");
  EXPECT_EQ(frame->SilentUpdateCredentials.ServerName, "Internal-RC");
  // The catalogue offers three applications, but an unattended update adds none of them to the
  // configuration.
  EXPECT_TRUE(config.KorvelApplications.empty());
}

// With CONNECT_FOR_TESTING a catalogue comes from the address registered for its server name:
// a silent update of the share-based beta channel then fetches from the default server.
TEST_F(ServerManagerDownloadTest, TestingToggleDownloadsWithTheRegisteredCredentials) {
  SetVariable("KORVEL_BETA_SHARE", (Root() / "no-such-share/").string());
  // The pass without the toggle has to come first, because the marker file written by the second
  // pass is not removed in between.
  for (bool testing : {false, true}) {
    SCOPED_TRACE(testing);
    manager.reset();
    if (testing) WriteTextFile(Root() / "Toggles" / "CONNECT_FOR_TESTING", "");
    Manager().SetSilentUpdateConfig({"Frame Analyst", "Connect-Beta", (Root() / "fa/").string()});

    Refresh(runSilentUpdate);

    const TDownloadFileData& channelEntry = *answers.back()->Items[1];
    EXPECT_EQ(channelEntry.ValidityData.InstallPath, Server("Connect-Beta").AppXml());
    // Without the toggle the missing share gives -2. With it the catalogue is fetched over HTTP
    // and gives 1, while the local path stays the channel's own in both passes.
    EXPECT_EQ(channelEntry.DownloadResult, testing ? 1 : -2);
    EXPECT_EQ(channelEntry.DownloadCredentials.ServerAddress,
              testing ? server.Url("/updater/") : (Root() / "no-such-share/").string());
  }
}

}  // namespace
}  // namespace korvel
