// "server_unreachable": the Applications tab after Refresh while the update server is down: the
// applications of the last good catalogue stay listed, the installed ones with their versions,
// under the line that names the server, the reason and the last good check.
// "server_unreachable_no_copy": the same after the catalogue copies are gone too (a cleared
// cache): the installed applications are listed from the client's records of them.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/InstallRegistration.h"
#include "app/TMainController.h"
#include "catalogue/TKorvelApplications.h"
#include "main_window_scene.h"

namespace korvel::screenshots {
namespace {

constexpr const char* kDemoApp = "Korvel Demo";
constexpr const char* kInstalledApp = "Beam Designer";

class TServerUnreachableScene : public TMainWindowScene {
 public:
  explicit TServerUnreachableScene(bool withoutCopies) : m_withoutCopies(withoutCopies) {
    for (const char* version : {"1.0.0.0", "2.0.0.0"}) {
      Repository().Publish(kDemoApp, version,
                           {{"demo-app", std::string("#!/bin/sh\necho ") + version + "\n"}},
                           {"--process", "demo-app", "--icon", test::DemoIconPath().string()});
      Repository().Publish(kInstalledApp, version, {{"beam", test::VersionedProgram(version)}},
                           {"--process", "beam"});
    }
    // The demo as a script without a version of its own, Beam Designer with a version note.
    std::filesystem::create_directories(Temporary() / "apps" / "demo");
    std::ofstream(Temporary() / "apps" / "demo" / "demo-app") << "#!/bin/sh\necho 1.0.0.0\n";
    std::filesystem::create_directories(Temporary() / "opt" / "beam");
    std::ofstream(Temporary() / "opt" / "beam" / "beam", std::ios::binary)
        << test::VersionedProgram("2.0.0.0");
    // The server being down must be what fails, not the probe for a network.
    ::setenv("KORVEL_TEST_CONNECTION_STATE", "present", 1);
    OpenWindow();
  }

  bool Ready() override {
    if (Controller().KorvelServerManager().RunState() != rsStandby) return false;
    if (!m_serverStopped) {
      const TKorvelApplications* applications = Controller().AppsManager();
      if (applications == nullptr) return false;
      TKorvelApplication* demo = applications->GetApplicationByName(kDemoApp);
      TKorvelApplication* beam = applications->GetApplicationByName(kInstalledApp);
      if (demo == nullptr || beam == nullptr) return false;
      // As the client records what it installed.
      RecordInstalledApplication(*demo, (Temporary() / "apps" / "demo").string(), "1.0.0.0",
                                 TRecordStore::User);
      RecordInstalledApplication(*beam, (Temporary() / "opt" / "beam").string(), "2.0.0.0",
                                 TRecordStore::User);
      Repository().Stop();
      if (m_withoutCopies) {
        for (const auto& server : Controller().KorvelServerManager().KorvelServers()) {
          std::filesystem::remove(server->AppXml());
          std::filesystem::remove(server->AppXmlBackup());
        }
        // A client that starts afresh has nothing of the catalogue in memory either.
        CloseWindow();
        StartWindow();
      }
      m_serverStopped = true;
      Controller().Refresh();
      return false;
    }
    return true;
  }

 private:
  const bool m_withoutCopies;
  bool m_serverStopped = false;
};

const bool kRegistered =
    RegisterScene("server_unreachable",
                  [] { return std::make_unique<TServerUnreachableScene>(false); }) &&
    RegisterScene("server_unreachable_no_copy",
                  [] { return std::make_unique<TServerUnreachableScene>(true); });

}  // namespace
}  // namespace korvel::screenshots
