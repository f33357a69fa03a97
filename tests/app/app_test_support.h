// A recording main view and frames, a manual refresh timer and a fixture that runs the
// controller against an in-process update server, for the controller's tests.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/TAppFrame.h"
#include "app/TMainController.h"
#include "app/TMainView.h"
#include "app/TRefreshTimer.h"
#include "common/TRecordingPresenter.h"
#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "workers/TDispatcher.h"

namespace korvel::test {

class TFakeFrame : public TAppFrame {
 public:
  explicit TFakeFrame(std::string name) : m_name(std::move(name)) {}
  std::string AppName() const override { return m_name; }
  TFrameRunMode AppRunMode() const override { return RunMode; }
  void SetAppRunMode(TFrameRunMode mode) override { RunMode = mode; }
  bool CancelState() const override { return Cancelled; }
  void SetSetupName(const std::string& text) override { SetupNames.push_back(text); }
  void ShowProgressBar(bool visible) override { ProgressVisible = visible; }
  void StepProgress(int step, int maxStep) override { Progress.emplace_back(step, maxStep); }
  void ShowValidationResult(int wrongCount, int missingCount) override {
    ValidationResults.push_back(wrongCount == 0 && missingCount == 0);
  }
  void ValidateAndRepair(const std::string& version) override {
    ValidateAndRepairCalls.push_back(version);
  }
  void AutoRepair(const std::string& version) override { AutoRepairCalls.push_back(version); }
  void UpdateUI(TUpdateType type) override { States.push_back(type); }

  TFrameRunMode RunMode = aFrameUpdate;
  bool Cancelled = false;
  bool ProgressVisible = false;
  std::vector<std::string> SetupNames;
  std::vector<std::pair<int, int>> Progress;
  std::vector<bool> ValidationResults;
  std::vector<std::string> ValidateAndRepairCalls;
  std::vector<std::string> AutoRepairCalls;
  std::vector<TUpdateType> States;

 private:
  std::string m_name;
};

class TFakeMainView : public TMainView {
 public:
  void ShowWindowAndRaise() override {
    Visible = true;
    ++ShowCount;
  }
  void HideWindow() override { Visible = false; }
  void SetTrayIconVisible(bool visible) override { TrayVisible = visible; }
  void UpdateTrayIcon(bool newItems) override { TrayNewItems.push_back(newItems); }
  void ShowNewItemsPopup() override { ++PopupCount; }
  void SetRefreshEnabled(bool enabled) override { RefreshEnabled = enabled; }
  void SetCaption(const std::string& caption) override { Caption = caption; }
  void SetServerStatus(const std::string& text) override { ServerStatus = text; }
  bool FillNewsList(TKorvelNews* news) override { return news != nullptr; }
  void SaveNewsReadState(bool) override {}
  void ClearNewsList() override {}
  std::vector<TAppFrame*> RebuildApplicationFrames(
      const std::vector<TKorvelApplication*>& applications, int captionCount) override;
  void ProcessPendingEvents() override {}
  void RestoreLayout() override {}
  void SaveLayout() override {}
  void QuitEventLoop(int exitCode) override { QuitCode = exitCode; }

  // The frame of that name, or null.
  TFakeFrame* Frame(const std::string& name) const;
  // Names of the frames in the order the last rebuild stacked them.
  std::vector<std::string> FrameNames() const;

  bool Visible = false;
  int ShowCount = 0;
  bool TrayVisible = false;
  std::vector<bool> TrayNewItems;
  int PopupCount = 0;
  std::optional<bool> RefreshEnabled;
  std::string Caption;
  std::string ServerStatus;
  int CaptionCount = -1;
  int RebuildCount = 0;
  std::optional<int> QuitCode;
  std::vector<std::unique_ptr<TFakeFrame>> Frames;
};

class TManualTimer : public TRefreshTimer {
 public:
  void Start() override { m_running = true; }
  void Stop() override { m_running = false; }
  bool IsRunning() const override { return m_running; }
  void SetInterval(int milliseconds) override { m_interval = milliseconds; }
  int Interval() const override { return m_interval; }
  void Fire() {
    if (OnTick) OnTick();
  }

 private:
  bool m_running = false;
  int m_interval = 0;
};

// The controller against an update server on a loopback port: every path is served from the
// folder Repository() unless a status was set for it; the feeds come from the same server.
class ControllerTest : public HermeticTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the controller (the configuration is read now, from this test's home).
  TMainController& Controller();
  // Pumps worker messages until predicate holds; the limit only ends a hung chain.
  bool PumpUntil(const std::function<bool()>& predicate);
  // Pumps until the controller asked the event loop to end.
  bool PumpUntilQuit();

  // Answers the path (without leading '/') with a bare status; 0 serves it again.
  void Answer(const std::string& path, int status);
  // Requests for the path (without leading '/') wait until ReleaseHeld; TearDown releases them.
  void Hold(const std::string& path);
  void ReleaseHeld();
  // The served folder (the update server's root).
  std::filesystem::path Repository() const { return Root() / "server"; }
  // Writes a file below the served folder.
  void Serve(const std::string& path, const std::string& content);
  // Creates a marker file for a runtime flag.
  void SetFlag(const std::string& name);
  // The default server's local copies (what a previous run left).
  std::filesystem::path UserDataFolder() const;

  TestHttpServer server;
  THeadlessDispatcher dispatcher;
  TFakeMainView view;
  TManualTimer timer;
  std::shared_ptr<TRecordingPresenter> presenter;

 private:
  std::unique_ptr<TMainController> m_controller;
  std::mutex m_mutex;
  std::map<std::string, int> m_statuses;
  std::set<std::string> m_held;
  bool m_released = false;
  std::condition_variable m_releasedChanged;
};

// A catalogue listing the given applications, each with its versions; ServerLocation of a version
// is "<App>/<Version>/".
std::string CatalogueXml(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& applications);

}  // namespace korvel::test
