// "server_unreachable": the Applications tab after Refresh while the update server is down: the
// applications of the last good catalogue stay listed, the installed ones with their versions,
// under the line that names the server, the reason and the last good check.
#include <QTabWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/InstallRegistration.h"
#include "app/TMainController.h"
#include "catalogue/TKorvelApplications.h"
#include "common/ParametersParser.h"
#include "screenshot_scene.h"
#include "startup/HiddenSettings.h"
#include "support/PublishedRepository.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"

namespace korvel::screenshots {
namespace {

constexpr const char* kDemoApp = "Korvel Demo";
constexpr const char* kInstalledApp = "Beam Designer";

class TServerUnreachableScene : public TScreenshotScene {
 public:
  TServerUnreachableScene()
      : m_temporary(std::getenv("TMPDIR")), m_repository(m_temporary / "server") {
    for (const char* version : {"1.0.0.0", "2.0.0.0"}) {
      m_repository.Publish(kDemoApp, version,
                           {{"demo-app", std::string("#!/bin/sh\necho ") + version + "\n"}},
                           {"--process", "demo-app", "--icon", test::DemoIconPath().string()});
      m_repository.Publish(kInstalledApp, version, {{"beam", test::VersionedProgram(version)}},
                           {"--process", "beam"});
    }
    // The demo as a script without a version of its own, Beam Designer with a version note.
    std::filesystem::create_directories(m_temporary / "apps" / "demo");
    std::ofstream(m_temporary / "apps" / "demo" / "demo-app") << "#!/bin/sh\necho 1.0.0.0\n";
    std::filesystem::create_directories(m_temporary / "opt" / "beam");
    std::ofstream(m_temporary / "opt" / "beam" / "beam", std::ios::binary)
        << test::VersionedProgram("2.0.0.0");
    m_repository.PublishFeed();
    std::filesystem::create_directory_symlink(".", m_repository.Repository() / "Beta");
    m_repository.Serve();
    ::setenv("KORVEL_DEFAULT_SERVER_URL", m_repository.BaseUrl().c_str(), 1);
    ::setenv("KORVEL_SITE_URL", m_repository.BaseUrl().c_str(), 1);
    // The server being down must be what fails, not the probe for a network.
    ::setenv("KORVEL_TEST_CONNECTION_STATE", "present", 1);
    TParametersParser::ReplaceForTesting({"--KVL_BETA_USER"});
    ResetStartFlagsForTesting();

    m_controller = std::make_unique<TMainController>(m_window, m_timer, m_dispatcher);
    m_window.SetController(m_controller.get());
    m_controller->GoMode(runBasic);
    m_window.pcMain->setCurrentWidget(m_window.tsApplications);
  }
  ~TServerUnreachableScene() override {
    m_window.SetController(nullptr);
    m_controller.reset();
  }

  QWidget* Widget() override { return &m_window; }
  bool Ready() override {
    if (m_controller->KorvelServerManager().RunState() != rsStandby) return false;
    if (!m_serverStopped) {
      const TKorvelApplications* applications = m_controller->AppsManager();
      if (applications == nullptr) return false;
      TKorvelApplication* demo = applications->GetApplicationByName(kDemoApp);
      TKorvelApplication* beam = applications->GetApplicationByName(kInstalledApp);
      if (demo == nullptr || beam == nullptr) return false;
      // As the client records what it installed.
      RecordInstalledApplication(*demo, (m_temporary / "apps" / "demo").string(), "1.0.0.0",
                                 TRecordStore::User);
      RecordInstalledApplication(*beam, (m_temporary / "opt" / "beam").string(), "2.0.0.0",
                                 TRecordStore::User);
      m_repository.Stop();
      m_serverStopped = true;
      m_controller->Refresh();
      return false;
    }
    return true;
  }

 private:
  std::filesystem::path m_temporary;
  test::PublishedRepository m_repository;
  TQtDispatcher m_dispatcher;
  TQtRefreshTimer m_timer;
  TfrmMain m_window;
  std::unique_ptr<TMainController> m_controller;
  bool m_serverStopped = false;
};

const bool kRegistered =
    RegisterScene("server_unreachable", [] { return std::make_unique<TServerUnreachableScene>(); });

}  // namespace
}  // namespace korvel::screenshots
