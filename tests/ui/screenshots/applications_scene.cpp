// "applications": the main window's Applications tab against a loopback nginx repository in
// which the demo application is published in two versions with an icon and change logs, as the
// window shows it after its start-up refresh.
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/TMainController.h"
#include "catalogue/TKorvelApplications.h"
#include "common/ParametersParser.h"
#include "config/RegistryAccess.h"
#include "screenshot_scene.h"
#include "startup/HiddenSettings.h"
#include "support/PublishedRepository.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/applications/TKvlAppFrame.h"
#include "ui/widgets/TKvlLinkLabel.h"

namespace korvel::screenshots {
namespace {

constexpr const char* kDemoApp = "Korvel Demo";
constexpr const char* kInstalledApp = "Beam Designer";

class TApplicationsScene : public TScreenshotScene {
 public:
  TApplicationsScene() : m_repository(std::filesystem::path(std::getenv("TMPDIR")) / "server") {
    const std::filesystem::path notes = std::filesystem::path(std::getenv("TMPDIR")) / "notes";
    std::filesystem::create_directories(notes);
    for (const char* version : {"1.0.0.0", "2.0.0.0"}) {
      const std::filesystem::path changes = notes / (std::string("changes-") + version + ".txt");
      std::ofstream(changes) << kDemoApp << ' ' << version << "\n\n- Release notes.\n";
      m_repository.Publish(kDemoApp, version,
                           {{"demo-app", std::string("#!/bin/sh\necho ") + version + "\n"}},
                           {"--process", "demo-app", "--changes", changes.string(), "--icon",
                            test::DemoIconPath().string()});
    }
    // A second application, installed in its older version, to show the rows of an installation.
    const std::filesystem::path installed =
        std::filesystem::path(std::getenv("TMPDIR")) / "opt" / "beam";
    for (const char* version : {"1.0.0.0", "2.0.0.0"}) {
      m_repository.Publish(kInstalledApp, version, {{"beam", test::VersionedProgram(version)}},
                           {"--process", "beam"});
    }
    std::filesystem::create_directories(installed);
    std::ofstream(installed / "beam", std::ios::binary) << test::VersionedProgram("1.0.0.0");
    WriteUserRegistryString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\beam", "Path",
                            installed.string());
    m_repository.PublishFeed();
    // The beta channel below Beta/ of the update server offers the same catalogue.
    std::filesystem::create_directory_symlink(".", m_repository.Repository() / "Beta");
    m_repository.Serve();
    ::setenv("KORVEL_DEFAULT_SERVER_URL", m_repository.BaseUrl().c_str(), 1);
    ::setenv("KORVEL_SITE_URL", m_repository.BaseUrl().c_str(), 1);
    // Without a channel beyond the release channel the tab lists only the client itself.
    TParametersParser::ReplaceForTesting({"--KVL_BETA_USER"});
    ResetStartFlagsForTesting();

    m_controller = std::make_unique<TMainController>(m_window, m_timer, m_dispatcher);
    m_window.SetController(m_controller.get());
    m_controller->GoMode(runBasic);
    m_window.pcMain->setCurrentWidget(m_window.tsApplications);
  }
  ~TApplicationsScene() override {
    m_window.SetController(nullptr);
    m_controller.reset();
  }

  QWidget* Widget() override { return &m_window; }
  bool Ready() override {
    const TKorvelApplications* applications = m_controller->AppsManager();
    if (m_controller->KorvelServerManager().RunState() != rsStandby ||
        !m_controller->ApplicationsLoaded() || applications == nullptr ||
        applications->GetApplicationByName(kDemoApp) == nullptr) {
      return false;
    }
    TKvlAppFrame* demo = FrameOf(kDemoApp);
    TKvlAppFrame* installed = FrameOf(kInstalledApp);
    if (demo == nullptr || installed == nullptr) return false;
    // Both versions in view: the row of available versions open, as after a click on its link.
    if (!demo->State().AllVersionsShown())
      QTest::mouseClick(demo->KvllbAllVersions, Qt::LeftButton);
    // The installed one as after a validation that found a damaged file: status, result, Repair.
    if (!installed->btnRepair->isVisible()) {
      installed->ShowValidationResult(1, 0);
      // And as if installed below a folder only root may write: its update needs administrator
      // rights.
      installed->SetUACElevationRequiredState(true);
    }
    return demo->State().AllVersionsShown();
  }

  TKvlAppFrame* FrameOf(const char* name) const {
    for (auto* frame : m_window.findChildren<TKvlAppFrame*>()) {
      if (frame->AppName() == name && !frame->isHidden()) return frame;
    }
    return nullptr;
  }

 private:
  test::PublishedRepository m_repository;
  TQtDispatcher m_dispatcher;
  TQtRefreshTimer m_timer;
  TfrmMain m_window;
  std::unique_ptr<TMainController> m_controller;
};

const bool kRegistered =
    RegisterScene("applications", [] { return std::make_unique<TApplicationsScene>(); });

}  // namespace
}  // namespace korvel::screenshots
