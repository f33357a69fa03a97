/*
 * Exercises the manager that builds a list of update servers from start flags and merges their
 * catalogues into one application list. A test sets the flags, builds the manager, writes a
 * catalogue to the path a server reports and calls LoadUpdatesFromXML with a run mode. It then
 * compares "name@server" strings for the merged list and for the choices saved to config.xml.
 * Flags must be set before the manager is built, because its server list is already filled when
 * the constructor returns. Catalogues are put on disk directly, so no test here needs a download
 * to succeed.
 */
#include "servers/TKorvelServerManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/MessageDialogs.h"
#include "common/ParametersParser.h"
#include "common/TRecordingPresenter.h"
#include "config/Folders.h"
#include "startup/HiddenSettings.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

using test::ReadTextFile;
using test::TestDataPath;
using test::WriteTextFile;

class ServerManagerTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    SetVariable("KORVEL_DEFAULT_SERVER_URL", "http://127.0.0.1:9/updater/");
    SetRuntimeFlagsFolderForTesting((Root() / "Toggles").string());
    SetFlags({});
    presenter = std::make_shared<TRecordingPresenter>();
    InstallMessagePresenter(presenter);
  }
  // The presenter, the parsed arguments, the start flags and the flags folder are shared by the
  // whole process; without these resets the next test would inherit them.
  void TearDown() override {
    InstallMessagePresenter(nullptr);
    TParametersParser::ResetForTesting();
    ResetStartFlagsForTesting();
    SetRuntimeFlagsFolderForTesting("");
  }

  static void SetFlags(std::vector<std::string> args) {
    TParametersParser::ReplaceForTesting(std::move(args));
    ResetStartFlagsForTesting();
  }

  // Throws when the name is absent, so a test stops at once instead of using a null server. The
  // comparison is exact, unlike the manager's own, which ignores case and outer blanks. The
  // reference is into the manager's list and must not outlive it.
  static TKorvelServer& Server(TKorvelServerManager& manager, const std::string& name) {
    for (const auto& server : manager.KorvelServers()) {
      if (server->Credentials.ServerName == name) return *server;
    }
    throw std::runtime_error("no server " + name);
  }

  static void PlaceCatalogue(TKorvelServer& server, const std::string& fixture) {
    WriteTextFile(server.AppXml(), ReadTextFile(TestDataPath("servers/" + fixture)));
  }

  void Choose(const std::string& application, const std::string& serverName) {
    TConfiguredApplication entry;
    entry.Name = application;
    entry.Credentials.ServerName = serverName;
    config.AddApplications({entry});
  }

  // "name@server" for each application, in list order.
  static std::vector<std::string> Describe(const TKorvelApplications& applications) {
    std::vector<std::string> result;
    for (int i = 0; i < applications.ApplicationCount(); ++i) {
      const TKorvelApplication& application = *applications.Items(i);
      result.push_back(application.Name + "@" + application.Credentials.ServerName);
    }
    return result;
  }

  // The server choices config.xml holds, as a fresh configuration reads them.
  static std::vector<std::string> StoredChoices() {
    // Reading with a second configuration object shows that the load saved its choices to disk,
    // and did not just change the object the manager holds.
    TConfiguration stored;
    stored.LoadConfigData();
    std::vector<std::string> result;
    for (const auto& entry : stored.KorvelApplications) {
      result.push_back(entry->Name + "@" + entry->Credentials.ServerName);
    }
    return result;
  }

  std::shared_ptr<TRecordingPresenter> presenter;
  // The manager receives a pointer to this object. Tests keep the manager as a local variable, so
  // it is gone before the fixture destroys the configuration.
  TConfiguration config;
};

using Names = std::vector<std::string>;

TEST_F(ServerManagerTest, WithoutTogglesOnlyTheClientItselfIsManaged) {
  TKorvelServerManager manager(&config);
  ASSERT_EQ(manager.KorvelServers().size(), 1u);
  EXPECT_TRUE(manager.IsInReleaseMode());
  TKorvelServer& release = Server(manager, "Connect-Release");
  // The release entry shares its catalogue path with the default server, so a file placed for one
  // is read for the other.
  EXPECT_EQ(release.AppXml(), manager.DefaultServer().AppXml());
  EXPECT_EQ(release.Credentials.ServerAddress, "http://127.0.0.1:9/updater/");
  EXPECT_EQ(manager.RunState(), rsStandby);
  EXPECT_EQ(manager.DownloadState, dsSuccessful);

  PlaceCatalogue(release, "release_apps.xml");
  TKorvelApplications* applications = nullptr;
  TKorvelNews* news = nullptr;
  // Both pointers are filled in by the call. The news pointer refers to the default server's own
  // list, so the caller must not free it.
  manager.LoadUpdatesFromXML(applications, news, runSilent);

  ASSERT_NE(applications, nullptr);
  // The fixture lists two applications, but the release server passes on only the client, so one
  // remains.
  EXPECT_EQ(Describe(*applications), Names{"KORVEL Connect@Connect-Release"});
  EXPECT_EQ(news, &manager.DefaultServer().KorvelNews());
  EXPECT_TRUE(manager.NewUpdatesAvailable);
  EXPECT_EQ(manager.ServersFromConfig().size(), 1u);
  // The configuration started empty; the load has learned the application with the server it came
  // from and stored the pair.
  EXPECT_EQ(StoredChoices(), Names{"KORVEL Connect@Connect-Release"});
}

TEST_F(ServerManagerTest, BetaUserTakesEachApplicationFromTheFirstServerOfferingIt) {
  SetFlags({"--KVL_BETA_USER"});
  TKorvelServerManager manager(&config);
  ASSERT_EQ(manager.KorvelServers().size(), 2u);
  EXPECT_FALSE(manager.IsInReleaseMode());
  TKorvelServer& beta = Server(manager, "Connect-Beta-External");
  // The beta address is the default address with "Beta/" appended.
  EXPECT_EQ(beta.Credentials.ServerAddress, "http://127.0.0.1:9/updater/Beta/");
  PlaceCatalogue(Server(manager, "Connect-Release"), "release_apps.xml");
  PlaceCatalogue(beta, "beta_apps.xml");

  TKorvelApplications* applications = nullptr;
  TKorvelNews* news = nullptr;
  manager.LoadUpdatesFromXML(applications, news, runBasic);

  // The release server contributes only the client; the beta server everything it lists.
  EXPECT_EQ(Describe(manager.AppsFromServers()),
            (Names{"KORVEL Connect@Connect-Release", "Beam Designer@Connect-Beta-External",
                   "Frame Analyst@Connect-Beta-External",
                   "KORVEL Connect@Connect-Beta-External"}));
  // The client is offered twice; the dictionary keeps the copy from the server that comes first in
  // the list.
  EXPECT_EQ(manager.ApplicationDictionary().at("KORVEL Connect")->Credentials.ServerName,
            "Connect-Release");
  // One entry from release and three from beta make four. The second client copy is dropped, which
  // leaves three in server order.
  EXPECT_EQ(Describe(*applications),
            (Names{"KORVEL Connect@Connect-Release", "Beam Designer@Connect-Beta-External",
                   "Frame Analyst@Connect-Beta-External"}));
  EXPECT_EQ(StoredChoices(),
            (Names{"KORVEL Connect@Connect-Release", "Beam Designer@Connect-Beta-External",
                   "Frame Analyst@Connect-Beta-External"}));
  EXPECT_EQ(presenter->Count(), 0u);
}

TEST_F(ServerManagerTest, ConfiguredServerDecidesWhichCopyIsShown) {
  SetFlags({"--KVL_BETA_USER"});
  Choose("KORVEL Connect", "connect-beta-external ");  // names compare trimmed, any case
  Choose("Beam Designer", "Internal-Alpha");             // a server that is not in the list
  TKorvelServerManager manager(&config);
  PlaceCatalogue(Server(manager, "Connect-Release"), "release_apps.xml");
  PlaceCatalogue(Server(manager, "Connect-Beta-External"), "beta_apps.xml");

  TKorvelApplications* applications = nullptr;
  TKorvelNews* news = nullptr;
  manager.LoadUpdatesFromXML(applications, news, runBasic);

  // Beam Designer is configured for a server that is not in the list, so it disappears instead of
  // falling back to the beta copy. Frame Analyst has no entry and comes from the first server
  // offering it.
  EXPECT_EQ(Describe(*applications), (Names{"Frame Analyst@Connect-Beta-External",
                                            "KORVEL Connect@Connect-Beta-External"}));
  // This version comes from the beta catalogue, which shows that the configured choice beat the
  // earlier release copy.
  EXPECT_EQ(applications->GetApplicationByName("KORVEL Connect")->LatestVersionFromXml(),
            "1.3.0.0");
  // Names found in the configuration are kept in this map even when no server in the list matches,
  // so an entry here does not prove that such a server exists.
  EXPECT_EQ(manager.ServersFromConfig().count("Internal-Alpha"), 1u);
  EXPECT_TRUE(manager.IsChosenServer(*applications->Items(0)));
}

TEST_F(ServerManagerTest, ServersTheConfigurationDoesNotEnableAreNotLoaded) {
  SetFlags({"--KVL_INTERNALUSER=0"});  // the command line clears the marker file
  WriteTextFile(Root() / "Toggles" / "KVL_INTERNALUSER", "");
  // The marker file exists before the manager is built, so a single server shows that the argument
  // won and not that the marker was absent.
  TKorvelServerManager manager(&config);
  EXPECT_EQ(manager.KorvelServers().size(), 1u);

  // A silently added channel that no configuration entry names stays unloaded in basic mode.
  manager.SetSilentUpdateConfig({"Beam Designer", "Internal-RC", "/opt/beam/"});
  ASSERT_EQ(manager.KorvelServers().size(), 2u);
  TKorvelServer& channel = Server(manager, "Internal-RC");
  // With a readable catalogue in place, an empty application list can only mean that the channel
  // was skipped.
  PlaceCatalogue(channel, "beta_apps.xml");
  PlaceCatalogue(Server(manager, "Connect-Release"), "release_apps.xml");
  TKorvelApplications* applications = nullptr;
  TKorvelNews* news = nullptr;
  manager.LoadUpdatesFromXML(applications, news, runBasic);

  EXPECT_FALSE(channel.ApplicationsLoaded);
  EXPECT_EQ(channel.Applications.ApplicationCount(), 0);
  EXPECT_EQ(manager.ServersFromConfig().count("Internal-RC"), 0u);
}

// The channel named for an unattended update is appended and enabled, and the application is
// taken from the first server offering it even when the configuration names another one.
TEST_F(ServerManagerTest, SilentUpdateEnablesItsChannel) {
  // Both spellings must lead to the same server entry, named "Internal-RC".
  for (const char* channelName : {"Internal-RC", " internal-rc"}) {
    SCOPED_TRACE(channelName);
    // A new configuration and manager for each pass keep the channel appended in the first pass
    // from being found in the second.
    TConfiguration own;
    TKorvelServerManager manager(&own);
    {
      TConfiguredApplication entry;
      entry.Name = "Beam Designer";
      entry.Credentials.ServerName = "Connect-Beta-External";
      own.AddApplications({entry});
    }
    // The application name is given in lower case on purpose: it still has to match "Beam
    // Designer" from the catalogue.
    manager.SetSilentUpdateConfig({"beam designer", channelName, "/opt/beam/"});
    TKorvelServer& channel = Server(manager, "Internal-RC");
    // An appended channel gets a subfolder named after it, so its catalogue does not overwrite the
    // default server's file of the same name.
    EXPECT_EQ(channel.AppXml(), GetUserDataFolder() + "Internal-RC/KorvelApps.xml");
    EXPECT_EQ(channel.Credentials.ServerAddress, "http://127.0.0.1:9/updater/");
    EXPECT_FALSE(manager.IsInReleaseMode());
    PlaceCatalogue(channel, "beta_apps.xml");

    TKorvelApplications* applications = nullptr;
    TKorvelNews* news = nullptr;
    manager.LoadUpdatesFromXML(applications, news, runSilentUpdate);

    ASSERT_EQ(manager.ServersFromConfig().count("Internal-RC"), 1u);
    // The name is registered with the default server's credentials. Downloads under the
    // CONNECT_FOR_TESTING toggle use this entry in place of the channel's own address.
    EXPECT_TRUE(manager.ServersFromConfig().at("Internal-RC").IsSameAs(
        manager.DefaultServer().Credentials));
    EXPECT_TRUE(channel.ApplicationsLoaded);
    EXPECT_FALSE(manager.NewUpdatesAvailable) << "not reported during an unattended update";
    TKorvelApplication* beam = applications->GetApplicationByName("Beam Designer");
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->Credentials.ServerName, "Internal-RC");
    // Credentials carries the name from the server list, whereas SilentUpdateCredentials keeps the
    // name exactly as it was passed in, including blanks and case.
    EXPECT_EQ(beam->SilentUpdateCredentials.ServerName, channelName);
    EXPECT_EQ(beam->SilentUpdateCredentials.ServerAddress, "http://127.0.0.1:9/updater/");
    // The catalogue lists three applications, so a load that learned names would have raised this
    // count to 3.
    EXPECT_EQ(own.KorvelApplications.size(), 1u) << "an unattended update learns no names";
  }
}

TEST_F(ServerManagerTest, HostileCatalogueIsLoadedAsPlainData) {
  SetFlags({"--KVL_BETA_USER"});
  TKorvelServerManager manager(&config);
  PlaceCatalogue(Server(manager, "Connect-Beta-External"), "hostile_apps.xml");

  TKorvelApplications* applications = nullptr;
  TKorvelNews* news = nullptr;
  manager.LoadUpdatesFromXML(applications, news, runBasic);

  ASSERT_NE(applications, nullptr);
  // The lookup returns null for an unknown name, so it is asserted before the next line
  // dereferences it.
  ASSERT_NE(applications->GetApplicationByName("../../../etc/passwd"), nullptr);
  const TKorvelApplication& traversal = *applications->GetApplicationByName("../../../etc/passwd");
  EXPECT_EQ(traversal.Description.find("root:"), std::string::npos) << "no entity expansion";
  EXPECT_NE(applications->GetApplicationByName("%s%n%x <script>alert(1)</script>"), nullptr);
  // The names travel into config.xml as text and come back unchanged.
  const Names stored = StoredChoices();
  // Characters such as < and % have to survive being written to XML and read back, so the whole
  // string is compared.
  EXPECT_NE(std::find(stored.begin(), stored.end(), "../../../etc/passwd@Connect-Beta-External"),
            stored.end());
  EXPECT_NE(std::find(stored.begin(), stored.end(),
                      "%s%n%x <script>alert(1)</script>@Connect-Beta-External"),
            stored.end());
  // Nothing was written from the names or links.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Root())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name != "passwd" && name != "evil.png" && name != "etc") << entry.path();
  }
}

TEST_F(ServerManagerTest, DownloadWithoutBatchWorkerIsAProgrammingError) {
  TKorvelServerManager manager(&config);
  // No batch worker was assigned to this manager. The state must still be standby after the throw,
  // because a manager that counts as downloading ignores further DownloadUpdates calls.
  EXPECT_THROW(manager.DownloadUpdates(runBasic), std::runtime_error);
  EXPECT_EQ(manager.RunState(), rsStandby);
}

}  // namespace
}  // namespace korvel
