// "applications": the main window's Applications tab against a loopback nginx repository in
// which the demo application is published in two versions with an icon and change logs, as the
// window shows it after its start-up refresh.
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/TMainController.h"
#include "catalogue/TKorvelApplications.h"
#include "config/RegistryAccess.h"
#include "main_window_scene.h"
#include "ui/applications/TKvlAppFrame.h"
#include "ui/widgets/TKvlLinkLabel.h"

namespace korvel::screenshots {
namespace {

constexpr const char* kDemoApp = "Korvel Demo";
constexpr const char* kInstalledApp = "Beam Designer";

class TApplicationsScene : public TMainWindowScene {
 public:
  TApplicationsScene() {
    const std::filesystem::path notes = Temporary() / "notes";
    std::filesystem::create_directories(notes);
    for (const char* version : {"1.0.0.0", "2.0.0.0"}) {
      const std::filesystem::path changes = notes / (std::string("changes-") + version + ".txt");
      std::ofstream(changes) << kDemoApp << ' ' << version << "\n\n- Release notes.\n";
      Repository().Publish(kDemoApp, version,
                           {{"demo-app", std::string("#!/bin/sh\necho ") + version + "\n"}},
                           {"--process", "demo-app", "--changes", changes.string(), "--icon",
                            test::DemoIconPath().string()});
    }
    // A second application, installed in its older version, to show the rows of an installation.
    const std::filesystem::path installed = Temporary() / "opt" / "beam";
    for (const char* version : {"1.0.0.0", "2.0.0.0"}) {
      Repository().Publish(kInstalledApp, version, {{"beam", test::VersionedProgram(version)}},
                           {"--process", "beam"});
    }
    std::filesystem::create_directories(installed);
    std::ofstream(installed / "beam", std::ios::binary) << test::VersionedProgram("1.0.0.0");
    WriteUserRegistryString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\beam", "Path",
                            installed.string());
    OpenWindow();
  }

  bool Ready() override {
    const TKorvelApplications* applications = Controller().AppsManager();
    if (!Refreshed() || applications == nullptr ||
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
};

const bool kRegistered =
    RegisterScene("applications", [] { return std::make_unique<TApplicationsScene>(); });

}  // namespace
}  // namespace korvel::screenshots
