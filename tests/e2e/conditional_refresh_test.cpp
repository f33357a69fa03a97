// Refreshes of catalogues and feeds against a real nginx: a second refresh of an unchanged
// repository is answered with headers only (304) and shows exactly what the first showed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/TTimestamp.h"
#include "common/MessageDialogs.h"
#include "common/TRecordingPresenter.h"
#include "servers/TKorvelServerManager.h"
#include "support/NginxServer.h"
#include "support/PublishedRepository.h"
#include "support/TestEnvironment.h"
#include "transfer/TDownloadFilesTask.h"
#include "transfer/TProxyServer.h"
#include "transfer/TaskMessages.h"
#include "workers/TDispatcher.h"
#include "workers/TTaskMonitor.h"

namespace korvel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kApp = "Korvel Demo";

class ConditionalRefreshTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
      SetVariable(name, std::nullopt);
    TProxyServer::ResetInstanceForTesting();
    presenter = std::make_shared<TRecordingPresenter>();
    InstallMessagePresenter(presenter);
    repository = std::make_unique<test::PublishedRepository>(Root() / "server");
    repository->Publish(kApp, "1.0.0.0", {{"demo.txt", "version one"}});
    repository->PublishFeed();
    // Published a while ago: validators of files written in the last seconds are not kept.
    repository->Backdate(std::chrono::minutes(1));
    nginx = std::make_unique<test::NginxServer>(repository->Repository(), Root() / "nginx", true);
    SetVariable("KORVEL_DEFAULT_SERVER_URL", nginx->BaseUrl());
    SetVariable("KORVEL_SITE_URL", nginx->BaseUrl());

    monitor = std::make_unique<TTaskMonitor>(dispatcher);
    monitor->OnTaskMessage = [this](TTaskControl&, TOmniMessage& message) {
      if (message.MsgID == kMsgDownloadXMLFilesComplete)
        answers.push_back(TakePayload<TDownloadFileDataList>(message.Value));
    };
    batchWorker = CreateTask(std::make_unique<TDownloadFilesTask>(), "catalogues", *monitor);
    manager = std::make_unique<TKorvelServerManager>(&config);
    manager->DownloadManyFilesTaskController = batchWorker;
  }

  void TearDown() override {
    manager.reset();
    batchWorker->Terminate();
    batchWorker.reset();
    monitor.reset();
    nginx.reset();
    InstallMessagePresenter(nullptr);
    TProxyServer::ResetInstanceForTesting();
  }

  // One refresh as the window runs it: the batch, then loading what it left. Returns what the
  // client then shows: every server's applications with their versions, and the news titles.
  std::vector<std::string> Refresh() {
    const std::size_t expected = answers.size() + 1;
    manager->DownloadUpdates(runBasic);
    if (!dispatcher.RunUntil([&] { return answers.size() >= expected; },
                             std::chrono::seconds(30)) ||
        !answers.back()) {
      throw std::runtime_error("the batch worker did not answer");
    }
    for (const auto& entry : answers.back()->Items) {
      // This repository has no timestamp: its 404s are no failure, the refresh drops them.
      if (entry->ValidityData.ServerPath.starts_with(kTimestampFileName)) continue;
      EXPECT_EQ(entry->DownloadResult, 1) << entry->ValidityData.InstallPath;
    }
    manager->DownloadState = dsSuccessful;
    TKorvelApplications* applications = nullptr;
    TKorvelNews* news = nullptr;
    manager->LoadUpdatesFromXML(applications, news, runBasic);
    std::vector<std::string> shown;
    for (const auto& server : manager->KorvelServers()) {
      for (int i = 0; i < server->Applications.ApplicationCount(); ++i) {
        const TKorvelApplication& application = *server->Applications.Items(i);
        std::string line = server->Credentials.ServerName + ": " + application.Name;
        for (int v = 0; v < application.VersionCount(); ++v)
          line += " " + application.Items(v)->Value;
        shown.push_back(line);
      }
    }
    for (int i = 0; news != nullptr && i < news->Count(); ++i)
      shown.push_back("news: " + news->Items(i).Title);
    return shown;
  }

  // Status of every answer logged since the last call, with the body bytes they carried.
  // nginx writes a line after its answer went out, so the client may be done before the last
  // line is: the expected number of lines is waited for, up to a few seconds.
  std::vector<test::NginxAnswer> NewAnswers(std::size_t expected) {
    std::vector<test::NginxAnswer> all = nginx->Answers();
    for (int wait = 0; all.size() < m_seen + expected && wait < 300; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      all = nginx->Answers();
    }
    std::vector<test::NginxAnswer> fresh(all.begin() + static_cast<std::ptrdiff_t>(m_seen),
                                         all.end());
    m_seen = all.size();
    return fresh;
  }

  THeadlessDispatcher dispatcher;
  std::unique_ptr<TTaskMonitor> monitor;
  std::shared_ptr<TTaskControl> batchWorker;
  std::vector<std::unique_ptr<TDownloadFileDataList>> answers;
  std::shared_ptr<TRecordingPresenter> presenter;
  TConfiguration config;
  std::unique_ptr<TKorvelServerManager> manager;
  std::unique_ptr<test::PublishedRepository> repository;
  std::unique_ptr<test::NginxServer> nginx;

 private:
  std::size_t m_seen = 0;
};

TEST_F(ConditionalRefreshTest, AnUnchangedRepositoryIsConfirmedWithHeadersOnly) {
  const std::vector<std::string> first = Refresh();
  const std::string shown = testing::PrintToString(first);
  ASSERT_NE(shown.find(std::string(kApp) + " 1.0.0.0"), std::string::npos) << shown;
  ASSERT_NE(shown.find("news: Korvel Demo 2.0 is out"), std::string::npos) << shown;
  const std::vector<test::NginxAnswer> full = NewAnswers(3);
  ASSERT_EQ(full.size(), 3u);  // the catalogue and both feeds
  for (const auto& answer : full) {
    EXPECT_EQ(answer.Status, 200) << answer.Uri;
    EXPECT_GT(answer.BodyBytes, 0u) << answer.Uri;
  }

  const std::vector<std::string> second = Refresh();
  EXPECT_EQ(second, first);
  const std::vector<test::NginxAnswer> confirmed = NewAnswers(3);
  ASSERT_EQ(confirmed.size(), 3u);
  for (const auto& answer : confirmed) {
    EXPECT_EQ(answer.Status, 304) << answer.Uri;
    EXPECT_EQ(answer.BodyBytes, 0u) << answer.Uri;
  }

  // A new version changes the catalogue only: it alone comes whole, and the client shows it.
  repository->Publish(kApp, "2.0.0.0", {{"demo.txt", "version two"}});
  const std::vector<std::string> third = Refresh();
  EXPECT_NE(third, first);
  bool listed = false;
  for (const std::string& line : third)
    listed = listed || line.find(" 2.0.0.0") != std::string::npos;
  EXPECT_TRUE(listed);
  int whole = 0;
  for (const auto& answer : NewAnswers(3)) {
    const bool catalogue = answer.Uri.find("KorvelApps.xml") != std::string::npos;
    EXPECT_EQ(answer.Status, catalogue ? 200 : 304) << answer.Uri;
    whole += answer.Status == 200;
  }
  EXPECT_EQ(whole, 1);
  EXPECT_TRUE(presenter->Boxes().empty());
}

// A signature has the same size in every version, so a server's size-and-second validators could
// call a new one unchanged and leave the new catalogue checked against the old signature.
TEST_F(ConditionalRefreshTest, TheCatalogueSignatureIsFetchedWholeOnEveryRefresh) {
  SetVariable("KORVEL_TRUSTED_KEYS", repository->CreateSigningKey());
  repository->Sign(Root() / "server" / "publisher.pem");
  repository->Backdate(std::chrono::minutes(1));

  for (int refresh = 0; refresh < 2; ++refresh) {
    SCOPED_TRACE(refresh);
    const std::string shown = testing::PrintToString(Refresh());
    EXPECT_NE(shown.find(std::string(kApp) + " 1.0.0.0"), std::string::npos) << shown;
    int signatures = 0;
    // The catalogue, the feeds, the signature, and the timestamp with its signature (404 here).
    for (const auto& answer : NewAnswers(6)) {
      if (answer.Uri.find("KorvelApps.xml.sig?") == std::string::npos) continue;
      ++signatures;
      EXPECT_EQ(answer.Status, 200) << answer.Uri;
      EXPECT_GT(answer.BodyBytes, 0u) << answer.Uri;
    }
    EXPECT_EQ(signatures, 1);
  }
  EXPECT_TRUE(presenter->Boxes().empty());
}

}  // namespace
}  // namespace korvel::e2e
