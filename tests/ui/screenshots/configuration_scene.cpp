// "configuration": the configuration dialog of an internal user after the first run, with the
// server panel listing three applications, one of them on the beta channel.
#include <memory>
#include <string>
#include <vector>

#include "common/ParametersParser.h"
#include "config/AppContext.h"
#include "screenshot_scene.h"
#include "servers/TKorvelServer.h"
#include "startup/HiddenSettings.h"
#include "support/ServerOffering.h"
#include "ui/dialogs/TfrmConfiguration.h"

namespace korvel::screenshots {
namespace {

// Initialised before main, but first read in the constructor below, which runs later through the
// registered factory.
const std::vector<std::string> kApplications = {"KORVEL Connect", "Korvel Designer", "Korvel Viewer"};

class TConfigurationScene : public TScreenshotScene {
 public:
  TConfigurationScene() {
    TParametersParser::ReplaceForTesting({"--KVL_INTERNALUSER"});
    ResetStartFlagsForTesting();
    // Both servers offer the same three names, so it is the ServerName of each entry below that
    // decides the channel: Korvel Designer gets "Connect-Beta", the other two get "Connect".
    for (const char* channel : {"Connect", "Connect-Beta"}) m_servers.push_back(test::ServerOffering(channel, kApplications));
    TConfiguration& config = AppContext::Configuration();
    config.FirstRun = false;
    std::vector<TConfiguredApplication> entries;
    for (const std::string& name : kApplications) {
      TConfiguredApplication entry;
      entry.Name = name;
      entry.Credentials.ServerName = name == "Korvel Designer" ? "Connect-Beta" : "Connect";
      entries.push_back(entry);
    }
    config.AddApplications(entries);
    m_dialog = std::make_unique<TfrmConfiguration>();
    // The dialog is handed the address of the member, so the vector must stay alive and in place
    // while the dialog may use it.
    m_dialog->SetKorvelServersList(&m_servers);
  }

  QWidget* Widget() override { return m_dialog.get(); }

 private:
  // Declared before m_dialog and therefore destroyed after it, because the dialog holds a pointer
  // that was taken from here.
  std::vector<std::unique_ptr<TKorvelServer>> m_servers;
  std::unique_ptr<TfrmConfiguration> m_dialog;
};

const bool kRegistered =
    RegisterScene("configuration", [] { return std::make_unique<TConfigurationScene>(); });

}  // namespace
}  // namespace korvel::screenshots
