// "install_progress": the Applications tab while an installed application is updated to its new
// version from a loopback nginx that sends slowly: the bar part-way, the step's label with the
// file, the bytes, the speed and the time left.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/TMainController.h"
#include "common/ParametersParser.h"
#include "config/RegistryAccess.h"
#include "screenshot_scene.h"
#include "startup/HiddenSettings.h"
#include "support/NginxServer.h"
#include "support/PublishedRepository.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/applications/TKvlAppFrame.h"

namespace korvel::screenshots {
namespace {

constexpr const char* kApp = "Beam Designer";
// Slow enough that the bar is caught part-way, with a steady speed to show.
constexpr std::uint64_t kBytesPerSecond = 4 << 20;

std::string Filler(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 131 + (i >> 10));
  return content;
}

class TInstallProgressScene : public TScreenshotScene {
 public:
  TInstallProgressScene() : m_repository(Temp() / "server") {
    m_repository.Publish(kApp, "1.0.0.0", {{"beam", test::VersionedProgram("1.0.0.0")}},
                         {"--process", "beam"});
    m_repository.Publish(kApp, "2.0.0.0",
                         {{"beam", test::VersionedProgram("2.0.0.0")},
                          {"data/materials.db", Filler(40 << 20)},
                          {"data/sections.db", Filler(12 << 20)}},
                         {"--process", "beam"});
    const std::filesystem::path installed = Temp() / "opt" / "beam";
    std::filesystem::create_directories(installed);
    std::ofstream(installed / "beam", std::ios::binary) << test::VersionedProgram("1.0.0.0");
    WriteUserRegistryString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\beam", "Path",
                            installed.string());
    m_repository.PublishFeed();
    std::filesystem::create_directory_symlink(".", m_repository.Repository() / "Beta");
    m_server = std::make_unique<test::NginxServer>(m_repository.Repository(), Temp() / "nginx",
                                                   false, kBytesPerSecond);
    ::setenv("KORVEL_DEFAULT_SERVER_URL", m_server->BaseUrl().c_str(), 1);
    ::setenv("KORVEL_SITE_URL", m_server->BaseUrl().c_str(), 1);
    TParametersParser::ReplaceForTesting({"--KVL_BETA_USER"});
    ResetStartFlagsForTesting();

    m_controller = std::make_unique<TMainController>(m_window, m_timer, m_dispatcher);
    m_window.SetController(m_controller.get());
    m_controller->GoMode(runBasic);
    m_window.pcMain->setCurrentWidget(m_window.tsApplications);
  }
  ~TInstallProgressScene() override {
    m_window.SetController(nullptr);
    m_controller.reset();
  }

  QWidget* Widget() override { return &m_window; }

  bool Ready() override {
    if (m_controller->KorvelServerManager().RunState() != rsStandby ||
        !m_controller->ApplicationsLoaded()) {
      return false;
    }
    TKvlAppFrame* frame = Frame();
    if (frame == nullptr) return false;
    if (!m_started) {
      if (!frame->btnUpdate->isVisible()) return false;
      QTest::mouseClick(frame->btnUpdate, Qt::LeftButton);
      m_started = true;
      return false;
    }
    // Part-way through the download, once the speed is measured and the time left shown.
    const QProgressBar& bar = *frame->ProgressBar;
    return bar.maximum() > 0 && bar.value() * 4 > bar.maximum() &&
           frame->lbSetupName->text().contains(" s");
  }

 private:
  static std::filesystem::path Temp() { return std::filesystem::path(std::getenv("TMPDIR")); }

  TKvlAppFrame* Frame() const {
    for (auto* frame : m_window.findChildren<TKvlAppFrame*>()) {
      if (frame->AppName() == kApp && !frame->isHidden()) return frame;
    }
    return nullptr;
  }

  test::PublishedRepository m_repository;
  std::unique_ptr<test::NginxServer> m_server;
  TQtDispatcher m_dispatcher;
  TQtRefreshTimer m_timer;
  TfrmMain m_window;
  std::unique_ptr<TMainController> m_controller;
  bool m_started = false;
};

const bool kRegistered =
    RegisterScene("install_progress", [] { return std::make_unique<TInstallProgressScene>(); });

}  // namespace
}  // namespace korvel::screenshots
