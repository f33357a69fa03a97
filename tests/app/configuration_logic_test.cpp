/*
 * Exercises TConfigurationLogic, the rules behind the settings dialog, against a configuration
 * file and cache folders below the test's Root(). The fixture stores a configuration whose
 * repository is Root()/old; tests change things through Save and mostly read them back through
 * Reloaded, which drops the live object so that the file alone answers. Server choices take a
 * longer path: BuildServerRows prepares a working copy, ServerSelected changes it and Save stores
 * it. Message boxes end up in the recording presenter, and folders handed to the clear callback
 * end up in the cleared list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/TConfigurationLogic.h"
#include "common/MessageTexts.h"
#include "common/ParametersParser.h"
#include "config/AppContext.h"
#include "platform/KnownFolders.h"
#include "platform/LogonStart.h"
#include "servers/TKorvelServer.h"
#include "startup/HiddenSettings.h"
#include "support/ScopedRecordingPresenter.h"
#include "support/ServerOffering.h"
#include "support/TestEnvironment.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

class ConfigurationLogicTest : public HermeticTest {
 protected:
  void SetUp() override {
    SetSharedCacheRootForTesting((Root() / "shared").string() + "/");
    SetRuntimeFlagsFolderForTesting((Root() / "Toggles").string() + "/");
    ResetStartFlagsForTesting();
    // Drops an instance left from before, so that the Configuration() call below builds one under
    // the folders set above.
    AppContext::FreeConfiguration();
    BuildMessageTexts();
    TConfiguration& config = AppContext::Configuration();
    config.FirstRun = false;
    config.Repository = (Root() / "old").string() + "/";
    // Written out at once because Reloaded discards the live object; FirstRun and the repository
    // set here would otherwise be lost at the first reload.
    config.WriteConfigData();
  }
  // The overrides are process-wide, so leaving them set would carry this test's folders and
  // arguments into the next test.
  void TearDown() override {
    AppContext::FreeConfiguration();
    TParametersParser::ResetForTesting();
    SetRuntimeFlagsFolderForTesting("");
    SetSharedCacheRootForTesting("");
    ResetStartFlagsForTesting();
  }

  // Follows the live configuration: after a Save that changes the repository it names the new
  // cache, so a test that needs the old path must take it before saving.
  static fs::path OldCache() { return fs::path(AppContext::Configuration().Repository) / "KorvelCache"; }

  // The configuration as the file holds it now.
  static TConfiguration& Reloaded() {
    // A reference from an earlier Configuration() call must be treated as stale after this and
    // fetched again.
    AppContext::FreeConfiguration();
    return AppContext::Configuration();
  }

  void AddServer(const std::string& channel, const std::vector<std::string>& applications) {
    servers.push_back(ServerOffering(channel, applications));
  }

  static void Configure(const std::vector<std::pair<std::string, std::string>>& choices) {
    std::vector<TConfiguredApplication> entries;
    for (const auto& [name, server] : choices) {
      TConfiguredApplication entry;
      entry.Name = name;
      // Only the server name is filled in, as in an entry loaded from the file; the other
      // credential fields keep their defaults.
      entry.Credentials.ServerName = server;
      entries.push_back(entry);
    }
    AppContext::Configuration().AddApplications(entries);
  }

  ScopedRecordingPresenter presenter;
  // Owns the servers. Tests hand the logic the address of this vector, so it has to outlive the
  // logic that uses it.
  std::vector<std::unique_ptr<TKorvelServer>> servers;
  // Filled by the ClearCacheProc callbacks in the order of their calls; while it is empty, no
  // callback has run since it was last emptied.
  std::vector<std::string> cleared;
};

TEST_F(ConfigurationLogicTest, SaveStoresAutomaticCheckingAndSwitchesTheLogonStart) {
  // The third round repeats false after true, so the logon entry has to be removed again and not
  // merely left unwritten.
  for (bool autoUpdate : {false, true, false}) {
    SCOPED_TRACE(autoUpdate);
    TConfigurationLogic logic;
    EXPECT_EQ(logic.Save(autoUpdate, logic.RepositoryText()), TConfigurationSave::Saved);
    EXPECT_TRUE(logic.NeedsUpdate());
    EXPECT_EQ(Reloaded().AutoUpdate, autoUpdate);
    EXPECT_EQ(IsRunAtLogonEnabled(ExecutablePath()), autoUpdate);
  }
  EXPECT_FALSE(fs::exists(AutostartEntryPath(ExecutablePath())));
}

TEST_F(ConfigurationLogicTest, ANewRepositoryMovesTheCacheAndClearsTheOldOne) {
  WriteTextFile(OldCache() / "RollBackInfo" / "App" / "App.exe", "saved copy");
  // Taken before Save, because OldCache follows the Repository setting that Save is about to
  // change.
  const std::string oldCache = OldCache().string() + "/";
  TConfigurationLogic logic;
  logic.ClearCacheProc = [this](const std::string& folder) {
    cleared.push_back(folder);
    // The callback has to delete the folder itself. Save only names it, which is why the old cache
    // stays when no callback is set.
    fs::remove_all(folder);
  };

  // Passed without a trailing slash to show that Save adds one: Root()/new is stored as
  // Root()/new/.
  const std::string target = (Root() / "new").string();
  EXPECT_EQ(logic.Save(true, target), TConfigurationSave::Saved);

  EXPECT_EQ(ReadTextFile(Root() / "new" / "KorvelCache" / "RollBackInfo" / "App" / "App.exe"), "saved copy");
  EXPECT_EQ(cleared, std::vector<std::string>{oldCache});
  EXPECT_FALSE(fs::exists(oldCache));
  EXPECT_EQ(Reloaded().Repository, target + "/");
}

TEST_F(ConfigurationLogicTest, TheSameRepositoryInOtherCapitalsMovesNothing) {
  WriteTextFile(OldCache() / "App.exe.0123.PUT", "package");
  std::string sameInCapitals = AppContext::Configuration().Repository;
  // The repository ends in "old/", so size() - 4 is the position of the "o". Replacing three
  // characters turns ".../old/" into ".../OLD/" and keeps the slash.
  sameInCapitals.replace(sameInCapitals.size() - 4, 3, "OLD");
  TConfigurationLogic logic;
  logic.ClearCacheProc = [this](const std::string& folder) { cleared.push_back(folder); };

  EXPECT_EQ(logic.Save(true, sameInCapitals), TConfigurationSave::Saved);

  EXPECT_TRUE(cleared.empty());
  // Where file names are case-sensitive, a move started by mistake would have made a second folder
  // under this spelling.
  EXPECT_FALSE(fs::exists(fs::path(sameInCapitals) / "KorvelCache"));
  EXPECT_EQ(ReadTextFile(Root() / "old" / "KorvelCache" / "App.exe.0123.PUT"), "package");
}

TEST_F(ConfigurationLogicTest, WithoutClearCallbackTheCacheIsCopiedAndTheOldStays) {
  WriteTextFile(OldCache() / "App.exe.0123.PUT", "package");
  TConfigurationLogic logic;  // as the welcome dialog makes it: no servers, no callback
  EXPECT_EQ(logic.Save(true, (Root() / "new").string()), TConfigurationSave::Saved);
  EXPECT_EQ(ReadTextFile(Root() / "new" / "KorvelCache" / "App.exe.0123.PUT"), "package");
  EXPECT_EQ(ReadTextFile(Root() / "old" / "KorvelCache" / "App.exe.0123.PUT"), "package");
}

TEST_F(ConfigurationLogicTest, ACacheThatCannotMoveKeepsTheOldSettingAndSaysWhy) {
  WriteTextFile(OldCache() / "RollBackInfo" / "App" / "App.exe", "saved copy");
  const std::string oldRepository = AppContext::Configuration().Repository;
  struct Case {
    const char* name;
    std::string target;
    const char* expectedInText;
  } cases[] = {
      // A regular file where a folder must go fails for root too.
      {"copy fails", (Root() / "blocked").string(), "RollBackInfo"},
      {"inside the old cache", (OldCache() / "Inner").string(), "lie inside one another"},
  };
  // The old cache holds RollBackInfo/App/App.exe, so the copy needs RollBackInfo as a folder below
  // blocked/KorvelCache and runs into this file instead.
  WriteTextFile(Root() / "blocked" / "KorvelCache" / "RollBackInfo", "in the way");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share the presenter and the cleared list. Without emptying them, Count() would be
    // 2 in the second round.
    presenter->Clear();
    cleared.clear();
    TConfigurationLogic logic;
    logic.ClearCacheProc = [this](const std::string& folder) { cleared.push_back(folder); };

    EXPECT_EQ(logic.Save(false, c.target), TConfigurationSave::CacheNotMoved);

    EXPECT_TRUE(cleared.empty());
    EXPECT_EQ(ReadTextFile(OldCache() / "RollBackInfo" / "App" / "App.exe"), "saved copy");
    ASSERT_EQ(presenter->Count(), 1u);
    EXPECT_NE(presenter->Boxes()[0].Text.find(c.expectedInText), std::string::npos) << presenter->Boxes()[0].Text;
    // The other choices are stored; the repository is not.
    EXPECT_EQ(Reloaded().Repository, oldRepository);
    EXPECT_FALSE(AppContext::Configuration().AutoUpdate);
  }
}

TEST_F(ConfigurationLogicTest, AnEmptyRepositoryIsRefusedWithTheSystemsText) {
  TConfigurationLogic logic;
  // Blanks alone count as empty. The refusal leaves the stored repository as it was.
  EXPECT_EQ(logic.Save(true, "  "), TConfigurationSave::InvalidRepository);
  ASSERT_EQ(presenter->Count(), 1u);
  EXPECT_EQ(presenter->Boxes()[0].Text, MessageTexts().RepositoryPathInvalid);
  EXPECT_EQ(Reloaded().Repository, (Root() / "old").string() + "/");
}

TEST_F(ConfigurationLogicTest, TheFirstRunAsksAboutTheFirewallAndEndsTheFirstRun) {
  // Refusing the notice does not stop the save: the result is still Saved and the first run still
  // ends, and only FirewallNoticeRefused tells the difference. In the third case the notice is not
  // shown at all, so the false prepared as its answer must not turn into a refusal.
  struct Case {
    bool firstRun;
    bool noticeConfirmed;
    int expectedNotices;
    bool expectedRefused;
  } cases[] = {{true, true, 1, false}, {true, false, 1, true}, {false, false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstRun << c.noticeConfirmed);
    // Set again in each round, because the Save of the round before left FirstRun false.
    AppContext::Configuration().FirstRun = c.firstRun;
    int notices = 0;
    TConfigurationLogic logic;
    logic.ShowFirewallNotice = [&] {
      ++notices;
      return c.noticeConfirmed;
    };
    EXPECT_EQ(logic.Save(true, logic.RepositoryText()), TConfigurationSave::Saved);
    EXPECT_EQ(notices, c.expectedNotices);
    EXPECT_EQ(logic.FirewallNoticeRefused(), c.expectedRefused);
    EXPECT_FALSE(Reloaded().FirstRun);
  }
}

TEST_F(ConfigurationLogicTest, DecliningAutomaticCheckingEndsTheFirstRunAndTheLogonStart) {
  AppContext::Configuration().FirstRun = true;
  // The entry has to exist first, or its absence at the end would prove nothing.
  AppContext::Configuration().ApplyRunAtLogon(true);
  TConfigurationLogic::DeclineAutomaticChecking();
  EXPECT_FALSE(Reloaded().FirstRun);
  EXPECT_FALSE(AppContext::Configuration().AutoUpdate);
  EXPECT_FALSE(fs::exists(AutostartEntryPath(ExecutablePath())));
}

// The first run outranks the flags: the same internal user who gets the panel in the second case
// does not get it in the last one.
TEST_F(ConfigurationLogicTest, TheServerPanelIsForInternalAndBetaUsersAfterTheFirstRun) {
  struct Case {
    std::vector<std::string> arguments;
    bool firstRun;
    bool wanted;
  } cases[] = {
      {{}, false, false},
      {{"--KVL_INTERNALUSER"}, false, true},
      {{"--KVL_BETA_USER"}, false, true},
      {{"--KVL_INTERNALUSER"}, true, false},
  };
  for (const Case& c : cases) {
    TParametersParser::ReplaceForTesting(c.arguments);
    // Drops flags taken from the arguments of the previous case, so that the next query goes by
    // the new ones.
    ResetStartFlagsForTesting();
    AppContext::Configuration().FirstRun = c.firstRun;
    EXPECT_EQ(TConfigurationLogic().ServerPanelWanted(), c.wanted)
        << testing::PrintToString(c.arguments) << " first run " << c.firstRun;
  }
}

TEST_F(ConfigurationLogicTest, RowsListTheServersOfferingEachApplication) {
  AddServer("Connect", {"Designer", "Viewer"});
  AddServer("Connect-Beta", {"Designer"});
  // Each entry covers one rule. CONNECT-BETA has to match Connect-Beta despite its capitals,
  // Unlisted is offered by no server, and Viewer is stored with a server that is not in the list.
  Configure({{"Designer", "CONNECT-BETA"}, {"Unlisted", "Connect"}, {"Viewer", "Gone"}});
  TConfigurationLogic logic;
  logic.KorvelServersList = &servers;

  const std::vector<TServerRow> rows = logic.BuildServerRows();

  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].ServerNames, (std::vector<std::string>{"Connect", "Connect-Beta"}));
  EXPECT_EQ(rows[0].SelectedIndex, 1);
  // An application without a server keeps its place among the rows but is hidden, with -1 for no
  // selection.
  EXPECT_FALSE(rows[1].Visible());
  EXPECT_EQ(rows[1].SelectedIndex, -1);
  // A stored server that no longer offers the application falls back to the first entry.
  EXPECT_EQ(rows[2].ServerNames, std::vector<std::string>{"Connect"});
  EXPECT_EQ(rows[2].SelectedIndex, 0);
}

TEST_F(ConfigurationLogicTest, AServerChoiceIsStoredBySave) {
  AddServer("Connect", {"Designer"});
  AddServer("Connect-Beta", {"Designer"});
  Configure({{"Designer", "Connect"}});
  TConfigurationLogic logic;
  logic.KorvelServersList = &servers;
  // Comes before the choice, since it prepares the working copy that ServerSelected changes.
  logic.BuildServerRows();

  // The name is matched without regard to capitals or surrounding blanks. The working copy then
  // takes the server's own spelling, Connect-Beta, together with its address.
  logic.ServerSelected("Designer", " connect-beta ");
  const TCredentials& chosen = logic.TempKorvelApplications().at(0).Credentials;
  EXPECT_EQ(chosen.ServerName, "Connect-Beta");
  EXPECT_EQ(chosen.ServerAddress, "http://Connect-Beta.example/updater/");
  // Not stored before Save.
  EXPECT_EQ(AppContext::Configuration().KorvelApplications.at(0)->Credentials.ServerName, "Connect");

  logic.Save(true, logic.RepositoryText());
  EXPECT_EQ(Reloaded().KorvelApplications.at(0)->Credentials.ServerName, "Connect-Beta");
}

// The expected results run in this order: false with nothing built, true while Viewer still has
// its stored server, false once both applications have a new one, and true again after Save has
// brought the two sides together.
TEST_F(ConfigurationLogicTest, AppCredentialsChangedComparesTheWorkingCopyWithTheConfiguration) {
  AddServer("Connect", {"Designer", "Viewer"});
  AddServer("Connect-Beta", {"Designer", "Viewer"});
  Configure({{"Designer", "Connect"}, {"Viewer", "Connect"}});
  // Loaded entries carry only the server name; the working copy of a choice carries all four.
  TConfigurationLogic notBuilt;
  EXPECT_FALSE(notBuilt.AppCredentialsChanged());

  TConfigurationLogic oneChanged;
  oneChanged.KorvelServersList = &servers;
  oneChanged.BuildServerRows();
  EXPECT_TRUE(oneChanged.AppCredentialsChanged());
  oneChanged.ServerSelected("Designer", "Connect-Beta");
  EXPECT_TRUE(oneChanged.AppCredentialsChanged());
  oneChanged.ServerSelected("Viewer", "Connect-Beta");
  EXPECT_FALSE(oneChanged.AppCredentialsChanged());
  oneChanged.Save(true, oneChanged.RepositoryText());
  EXPECT_TRUE(oneChanged.AppCredentialsChanged());
}

TEST_F(ConfigurationLogicTest, ClearCacheAsksFirst) {
  for (int answer : {IDNO, IDYES}) {
    cleared.clear();
    presenter->QueueAnswer(answer);
    TConfigurationLogic logic;
    logic.ClearCacheProc = [this](const std::string& folder) { cleared.push_back(folder); };
    EXPECT_EQ(logic.ClearCache(), answer == IDYES);
    EXPECT_EQ(cleared, answer == IDYES ? std::vector<std::string>{GetKorvelCacheDir()} : std::vector<std::string>{});
  }
  // The presenter is not cleared between the rounds, so the first box is the question that was
  // answered with No.
  EXPECT_EQ(presenter->Boxes().at(0).Text, MessageTexts().ClearCacheQuestion);
  // A fresh object needs no update; the first test shows that a successful Save sets it.
  EXPECT_FALSE(TConfigurationLogic().NeedsUpdate());
}

}  // namespace
}  // namespace korvel::test
