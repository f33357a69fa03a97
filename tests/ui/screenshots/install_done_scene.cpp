// "install_done": the Applications tab right after Install put a version without a setup
// program into the folder the person chose, and the validation that follows found it correct.
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/TMainController.h"
#include "catalogue/TKorvelApplications.h"
#include "common/MessageDialogs.h"
#include "common/ParametersParser.h"
#include "common/TRecordingPresenter.h"
#include "screenshot_scene.h"
#include "startup/HiddenSettings.h"
#include "support/PublishedRepository.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/applications/TKvlAppFrame.h"

namespace korvel::screenshots {
namespace {

constexpr const char* kDemoApp = "Korvel Demo";

class TInstallDoneScene : public TScreenshotScene {
 public:
  TInstallDoneScene() : m_repository(std::filesystem::path(std::getenv("TMPDIR")) / "server") {
    m_repository.Publish(
        kDemoApp, "1.0.0.0",
        {{"demo-app", "#!/bin/sh\necho 1.0.0.0\n"}, {"share/readme.txt", "Korvel Demo\n"}},
        {"--process", "demo-app", "--icon", test::DemoIconPath().string()});
    m_repository.PublishFeed();
    std::filesystem::create_directory_symlink(".", m_repository.Repository() / "Beta");
    m_repository.Serve();
    ::setenv("KORVEL_DEFAULT_SERVER_URL", m_repository.BaseUrl().c_str(), 1);
    ::setenv("KORVEL_SITE_URL", m_repository.BaseUrl().c_str(), 1);
    TParametersParser::ReplaceForTesting({"--KVL_BETA_USER"});
    ResetStartFlagsForTesting();
    // The person's answer to the folder question: the proposed folder.
    InstallMessagePresenter(m_presenter);

    m_controller = std::make_unique<TMainController>(m_window, m_timer, m_dispatcher);
    m_window.SetController(m_controller.get());
    m_controller->GoMode(runBasic);
    m_window.pcMain->setCurrentWidget(m_window.tsApplications);
  }
  ~TInstallDoneScene() override {
    m_window.SetController(nullptr);
    m_controller.reset();
    InstallMessagePresenter(nullptr);
  }

  QWidget* Widget() override { return &m_window; }
  bool Ready() override {
    if (m_controller->KorvelServerManager().RunState() != rsStandby ||
        !m_controller->ApplicationsLoaded()) {
      return false;
    }
    TKvlAppFrame* demo = FrameOf(kDemoApp);
    if (demo == nullptr) return false;
    if (!m_clicked) {
      m_clicked = true;
      QTest::mouseClick(demo->btnUpdate, Qt::LeftButton);
      return false;
    }
    return !m_controller->IsBusy() && demo->State().ControlsEnabled() &&
           !demo->State().ProgressShown() && demo->lbInstallationStatus->isVisible();
  }

  TKvlAppFrame* FrameOf(const char* name) const {
    for (auto* frame : m_window.findChildren<TKvlAppFrame*>()) {
      if (frame->AppName() == name && !frame->isHidden()) return frame;
    }
    return nullptr;
  }

 private:
  test::PublishedRepository m_repository;
  std::shared_ptr<TRecordingPresenter> m_presenter = std::make_shared<TRecordingPresenter>();
  TQtDispatcher m_dispatcher;
  TQtRefreshTimer m_timer;
  TfrmMain m_window;
  std::unique_ptr<TMainController> m_controller;
  bool m_clicked = false;
};

const bool kRegistered =
    RegisterScene("install_done", [] { return std::make_unique<TInstallDoneScene>(); });

}  // namespace
}  // namespace korvel::screenshots
