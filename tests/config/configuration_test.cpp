/*
 * Checks the XML configuration from first use to rewriting: defaults, values read back, protected
 * passwords, unusable files and the list of applications merged by name. Tests either place a
 * handwritten file and load it, or fill a TConfiguration, write it and load it into a second
 * object, then compare fields or the text of the file. The configuration held by AppContext, the
 * presenter, the shared cache root and the mark that a write warning was shown outlive a test, so
 * the fixture resets them. The presenter records message boxes, and its count tells whether the
 * user would have been disturbed. The last test covers the singleton list by itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "common/MessageDialogs.h"
#include "common/TRecordingPresenter.h"
#include "config/AppContext.h"
#include "config/TConfiguration.h"
#include "platform/DataProtection.h"
#include "platform/KnownFolders.h"
#include "platform/LogonStart.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

// The default server comes from the environment, which gives the expected files a known address.
// Names ending in .test are reserved and belong to no real host.
const char kServer[] = "http://updates.test/updater/";

class ConfigurationTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    SetVariable("KORVEL_DEFAULT_SERVER_URL", kServer);
    SetSharedCacheRootForTesting((Root() / "shared").string() + "/");
    m_presenter = std::make_shared<TRecordingPresenter>();
    InstallMessagePresenter(m_presenter);
    // The write warning appears once per process. Without this reset, a failed write in an earlier
    // test would use it up and the test that counts it would find none.
    TConfiguration::ResetWriteWarningForTesting();
  }
  void TearDown() override {
    // Frees the shared object so that the next test loads a new one from its own root.
    AppContext::FreeConfiguration();
    InstallMessagePresenter(nullptr);
    SetSharedCacheRootForTesting("");
  }

  // Spelled out instead of asked from the folder functions, so a change of the location makes
  // these tests fail.
  std::filesystem::path ConfigFile() const {
    return Root() / "home/.local/share/Korvel/Connect/config.xml";
  }
  // Ends in a slash because the configuration keeps the repository in that form.
  std::string SharedCache() const { return (Root() / "shared/Connect/Cache").string() + "/"; }
  // Takes just the root element and replaces the file that is there, including one that an earlier
  // load has written.
  void WriteConfig(const std::string& body) {
    test::WriteTextFile(ConfigFile(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
  }
  bool RunsAtLogon() const { return IsRunAtLogonEnabled(ExecutablePath()); }

  std::shared_ptr<TRecordingPresenter> m_presenter;
};

// The file a fresh configuration writes, element by element in the order it must have.
std::string DefaultFile(const std::string& repository) {
  // The explicit std::string is needed: the literals before the plus sign merge into one array,
  // and an array cannot be added to kServer, which is an array too. Empty values are expected as
  // self-closed elements with a blank before the slash.
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<Configuration>\n"
             "  <NetConfiguration>\n"
             "    <News>\n"
             "      <ServerAddress>") + kServer + "</ServerAddress>\n"
         "      <UserName />\n"
         "      <Password />\n"
         "    </News>\n"
         "    <Applications>\n"
         "      <ServerAddress>" + kServer + "</ServerAddress>\n"
         "      <UserName />\n"
         "      <Password />\n"
         "      <ApplicationServers />\n"
         "    </Applications>\n"
         "    <NewsFile>KorvelNews.xml</NewsFile>\n"
         "    <ApplicationsFile>KorvelApps.xml</ApplicationsFile>\n"
         "    <KnowledgeBase>KnowledgeBase.xml</KnowledgeBase>\n"
         "  </NetConfiguration>\n"
         "  <AutoUpdate>True</AutoUpdate>\n"
         "  <Repository>" + repository + "</Repository>\n"
         "  <FirstRun>True</FirstRun>\n"
         "  <DisplayLayout>\n"
         "    <WindowX>150</WindowX>\n"
         "    <WindowY>150</WindowY>\n"
         "    <WindowWidth>600</WindowWidth>\n"
         "    <WindowHeight>480</WindowHeight>\n"
         "    <ColNewsKeep>50</ColNewsKeep>\n"
         "    <ColNewsSubject>270</ColNewsSubject>\n"
         "    <ColNewsCategory>150</ColNewsCategory>\n"
         "    <ColNewsDate>150</ColNewsDate>\n"
         "  </DisplayLayout>\n"
         "</Configuration>\n";
}

TEST_F(ConfigurationTest, FirstUseWritesEveryDefaultButNoLogonStart) {
  TConfiguration& configuration = AppContext::Configuration();

  // Asking for the configuration is enough to create the file; nothing here calls for a write.
  EXPECT_EQ(test::ReadTextFile(ConfigFile()), DefaultFile(SharedCache()));
  EXPECT_TRUE(configuration.FirstRun);
  EXPECT_TRUE(configuration.AutoUpdate);
  EXPECT_EQ(configuration.Repository, SharedCache());
  EXPECT_EQ(configuration.AppsConf.ServerAddress, kServer);
  EXPECT_EQ(configuration.LayoutCol_NewsSubject, 270);
  // Which binary starts at log-on is the interactive run's decision, not the loader's.
  EXPECT_FALSE(std::filesystem::exists(AutostartEntryPath(ExecutablePath())));
  // Later calls return the same object, so a reference to it stays good until FreeConfiguration.
  EXPECT_EQ(&AppContext::Configuration(), &configuration);
  // The download cache is a folder below the repository, so it moves when the repository does.
  EXPECT_EQ(GetKorvelCacheDir(), SharedCache() + "KorvelCache/");
  EXPECT_EQ(m_presenter->Count(), 0u);
}

TEST_F(ConfigurationTest, WriteReadWriteGivesTheSameFile) {
  TConfiguration original;
  // A new object starts with empty names and zero sizes; the defaults fill whatever the lines
  // below do not set.
  original.ResetToDefaults();
  // The four values are server address, user name, password and server name.
  original.NewsConf = {"http://news.test/", "reader", "news secret", ""};
  // Markup characters and umlauts must survive escaping and encoding, and the address may be a
  // plain folder.
  original.AppsConf = {"/srv/share/apps/", "Jörg", "p<&>ss wörd", ""};
  original.AutoUpdate = false;
  original.FirstRun = false;
  original.Repository = (Root() / "repo ä").string() + "/";
  // A window can lie partly left of the screen, so negative positions have to be kept.
  original.Layout_WindowX = -20;
  original.LayoutCol_NewsDate = 99;
  original.AddApplications({{"Modeler", {"http://a/", "u", "p", "Connect-Beta"}, {}},
                            {"Viewer & Tools", {"", "", "", "Connect-Release"}, {}}});
  ASSERT_TRUE(original.WriteConfigData());
  const std::string first = test::ReadTextFile(ConfigFile());
  // It holds protected passwords: the file is the user's alone, and its folder is closed to others.
  const auto mode = [](const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions());
  };
  // The file is compared with its full mode: reading and writing for the owner, nothing else. For
  // the folder, the mask 077 looks only at the bits of group and others.
  EXPECT_EQ(mode(ConfigFile()), 0600u);
  EXPECT_EQ(mode(ConfigFile().parent_path()) & 077u, 0u);

  TConfiguration reread;
  ASSERT_TRUE(reread.LoadConfigData());
  // The second file is written from what was loaded, so a value lost in reading or in writing
  // shows up as a difference.
  ASSERT_TRUE(reread.WriteConfigData());
  const std::string second = test::ReadTextFile(ConfigFile());

  // Protected passwords carry a fresh nonce each time; everything else must match exactly.
  const std::regex protectedPassword("<Password Protected=\"1\">[^<]*</Password>");
  EXPECT_EQ(std::regex_replace(first, protectedPassword, "<Password/>"),
            std::regex_replace(second, protectedPassword, "<Password/>"));
  EXPECT_EQ(first.find("secret"), std::string::npos) << "a password was written in clear";
  // Looks for the tail of the password because the part with the markup characters would be
  // escaped in the file, and a search for the whole would miss it.
  EXPECT_EQ(first.find("wörd"), std::string::npos) << "a password was written in clear";

  // The objects hold passwords in clear, so this comparison shows that protecting and unprotecting
  // gives back the original text.
  EXPECT_TRUE(reread.NewsConf.IsSameAs(original.NewsConf));
  EXPECT_TRUE(reread.AppsConf.IsSameAs(original.AppsConf));
  EXPECT_FALSE(reread.AutoUpdate);
  EXPECT_EQ(reread.Repository, original.Repository);
  EXPECT_EQ(reread.Layout_WindowX, -20);
  EXPECT_EQ(reread.LayoutCol_NewsDate, 99);
  // Stops the test before the index below could reach past the end of a shorter list.
  ASSERT_EQ(reread.KorvelApplications.size(), 2u);
  EXPECT_EQ(reread.KorvelApplications[1]->Name, "Viewer & Tools");
  EXPECT_EQ(reread.ApplicationDictionary.at("Modeler")->Credentials.ServerName, "Connect-Beta");
}

TEST_F(ConfigurationTest, AnUnreadableFileIsReplacedByTheDefaultsSilently) {
  // Each body has one fault that spoils the whole file. A NetConfiguration that is present must
  // contain both News and Applications, whereas leaving it out altogether is accepted, as the test
  // of missing elements shows.
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"not XML", "<Configuration><AutoUpdate>True</Configuration>"},
      {"net configuration without News",
       "<Configuration><NetConfiguration><Applications/></NetConfiguration></Configuration>"},
      {"net configuration without Applications",
       "<Configuration><NetConfiguration><News/></NetConfiguration></Configuration>"},
      {"boolean that is no boolean", "<Configuration><AutoUpdate>maybe</AutoUpdate></Configuration>"},
      {"empty boolean", "<Configuration><FirstRun></FirstRun></Configuration>"},
      {"integer with a unit",
       "<Configuration><DisplayLayout><WindowX>12px</WindowX></DisplayLayout></Configuration>"},
  };
  for (const auto& c : cases) {
    WriteConfig(c.body);
    // A new object for each case keeps the defaults set by one case from passing for those of the
    // next.
    TConfiguration configuration;
    EXPECT_FALSE(configuration.LoadConfigData()) << c.what;
    // A failed load also rewrites the file, so the next start finds a readable one.
    EXPECT_EQ(test::ReadTextFile(ConfigFile()), DefaultFile(SharedCache())) << c.what;
    EXPECT_TRUE(configuration.FirstRun) << c.what;
    EXPECT_EQ(configuration.Layout_WindowWidth, 600) << c.what;
  }
  EXPECT_EQ(m_presenter->Count(), 0u);
}

TEST_F(ConfigurationTest, AutoUpdateIsJudgedByItsFirstLetterAndOnlyApplyingItTouchesTheLogonStart) {
  const struct {
    const char* text;
    // Case does not matter, and "1" counts as true. An empty text and "maybe" are not accepted, as
    // the test above shows.
    bool expected;
  } cases[] = {{"False", false}, {"Yes", true}, {"no", false}, {"1", true}, {"t", true}};
  for (const auto& c : cases) {
    WriteConfig(std::string("<Configuration><AutoUpdate>") + c.text +
                "</AutoUpdate><FirstRun>N</FirstRun></Configuration>");
    // The log-on entry starts as the opposite of the expected value. Had it matched from the
    // beginning, neither a load that changes it nor an apply that does nothing would be noticed.
    ASSERT_TRUE(ApplyRunAtLogon(!c.expected, ExecutablePath()));
    TConfiguration configuration;
    ASSERT_TRUE(configuration.LoadConfigData()) << c.text;
    EXPECT_EQ(configuration.AutoUpdate, c.expected) << c.text;
    EXPECT_EQ(RunsAtLogon(), !c.expected) << c.text << ": loading left the entry as it was";
    EXPECT_FALSE(configuration.FirstRun);
    // Uses the value just loaded; this call, not the load, brings the entry in line with the file.
    configuration.ApplyRunAtLogon(configuration.AutoUpdate);
    EXPECT_EQ(RunsAtLogon(), c.expected) << c.text;
  }
}

TEST_F(ConfigurationTest, MissingElementsKeepTheValuesTheObjectHad) {
  WriteConfig("<Configuration><Repository>/data/repo</Repository></Configuration>");
  TConfiguration& configuration = AppContext::Configuration();
  // The slash missing in the file is added on loading.
  EXPECT_EQ(configuration.Repository, "/data/repo/");
  EXPECT_EQ(configuration.Layout_WindowWidth, 0);  // first load: nothing to keep
  EXPECT_TRUE(configuration.AutoUpdate);
  // The default file names are filled in only when the file has a NetConfiguration, as the
  // application server test shows; this one has none.
  EXPECT_EQ(configuration.NewsFileName, "");

  configuration.Layout_WindowWidth = 777;
  configuration.AutoUpdate = false;
  WriteConfig("<Configuration><FirstRun>F</FirstRun></Configuration>");
  // Loads into the same object. The new file mentions neither the repository nor the layout, so
  // 777 and the old repository must still be there.
  ASSERT_TRUE(configuration.LoadConfigData());
  EXPECT_EQ(configuration.Layout_WindowWidth, 777);
  EXPECT_FALSE(configuration.AutoUpdate);
  EXPECT_EQ(configuration.Repository, "/data/repo/");
}

TEST_F(ConfigurationTest, ApplicationServersKeepTheFirstOfANameAndOnlyTheServerName) {
  // "Modeler" appears twice, with Beta before Alpha, and "Viewer" sits in an element called Other:
  // entries are recognised by their Name attribute, not by the element's name.
  WriteConfig(
      "<Configuration><NetConfiguration>"
      "<News/><Applications><UserName>shared-user</UserName><ApplicationServers>"
      "<Applications Name=\"Modeler\"><ServerName>Connect-Beta</ServerName>"
      "<ServerAddress>http://beta/</ServerAddress><Password>plain</Password></Applications>"
      "<Other Name=\"Viewer\"><ServerName>Connect-Release</ServerName></Other>"
      "<Applications Name=\"Modeler\"><ServerName>Connect-Alpha</ServerName></Applications>"
      "</ApplicationServers></Applications>"
      "</NetConfiguration></Configuration>");
  TConfiguration configuration;
  ASSERT_TRUE(configuration.LoadConfigData());
  ASSERT_EQ(configuration.KorvelApplications.size(), 2u);
  const TConfiguredApplication& modeler = *configuration.ApplicationDictionary.at("Modeler");
  EXPECT_EQ(modeler.Credentials.ServerName, "Connect-Beta");
  EXPECT_EQ(modeler.Credentials.ServerAddress, "http://beta/");
  // The entry has no user name and takes the one from the Applications block around the list.
  EXPECT_EQ(modeler.Credentials.UserName, "shared-user");
  EXPECT_EQ(modeler.Credentials.Password, "plain");
  // The credentials for silent updates start out equal to the ordinary ones.
  EXPECT_TRUE(modeler.SilentUpdateCredentials.IsSameAs(modeler.Credentials));
  EXPECT_EQ(configuration.NewsFileName, "KorvelNews.xml");

  ASSERT_TRUE(configuration.WriteConfigData());
  TConfiguration reread;
  ASSERT_TRUE(reread.LoadConfigData());
  ASSERT_EQ(reread.KorvelApplications.size(), 2u);
  const TConfiguredApplication& again = *reread.ApplicationDictionary.at("Modeler");
  EXPECT_EQ(again.Credentials.ServerName, "Connect-Beta");
  // Of the entry's credentials only the server name survives a write. The address, the password
  // and even the user name taken from the surrounding block come back empty.
  EXPECT_EQ(again.Credentials.ServerAddress, "");
  EXPECT_EQ(again.Credentials.UserName, "");
  EXPECT_EQ(again.Credentials.Password, "");
  // The refused duplicate is not carried into the new file either.
  EXPECT_EQ(test::ReadTextFile(ConfigFile()).find("Connect-Alpha"), std::string::npos);
}

TEST_F(ConfigurationTest, AddingKnownApplicationsWritesNothingButUpdatingAlwaysWrites) {
  TConfiguration configuration;
  configuration.ResetToDefaults();
  configuration.AddApplications({{"Modeler", {"http://a/", "", "", "Connect-Release"}, {}}});
  // With the file gone, its presence after a later call shows whether that call wrote.
  std::filesystem::remove(ConfigFile());

  // "Modeler" is known already, so nothing is written and the entry keeps Connect-Release instead
  // of taking Connect-Beta.
  configuration.AddApplications({{"Modeler", {"http://b/", "", "", "Connect-Beta"}, {}}});
  EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
  EXPECT_EQ(configuration.ApplicationDictionary.at("Modeler")->Credentials.ServerName,
            "Connect-Release");

  // Updating changes known entries and does not add new ones: the count stays at one, but the file
  // is written all the same.
  configuration.UpdateApplicationsConfig({{"Unknown", {"", "", "", "X"}, {}}});
  EXPECT_TRUE(std::filesystem::exists(ConfigFile()));
  EXPECT_EQ(configuration.KorvelApplications.size(), 1u);

  // For a known name, updating replaces all four credentials, where adding left them alone.
  configuration.UpdateApplicationsConfig({{"Modeler", {"http://b/", "u", "p", "Connect-Beta"}, {}}});
  EXPECT_TRUE(configuration.ApplicationDictionary.at("Modeler")->Credentials.IsSameAs(
      {"http://b/", "u", "p", "Connect-Beta"}));
  EXPECT_NE(test::ReadTextFile(ConfigFile()).find("Connect-Beta"), std::string::npos);

  configuration.ResetToDefaults();
  // The defaults cover the settings; the list of applications is left as it is.
  EXPECT_EQ(configuration.KorvelApplications.size(), 1u);
}

TEST_F(ConfigurationTest, PasswordsInClearAreReadAndProtectedOnTheNextWrite) {
  WriteConfig(
      "<Configuration><NetConfiguration>"
      "<News><Password>open sesame</Password></News>"
      "<Applications><Password Protected=\"1\">bm90IGEgcGFzc3dvcmQ=</Password></Applications>"
      "</NetConfiguration></Configuration>");
  TConfiguration configuration;
  // A password that cannot be unprotected costs only that value; the load as a whole succeeds.
  ASSERT_TRUE(configuration.LoadConfigData());
  EXPECT_EQ(configuration.NewsConf.Password, "open sesame");
  EXPECT_EQ(configuration.AppsConf.Password, "");  // cannot be unprotected: read as empty

  ASSERT_TRUE(configuration.WriteConfigData());
  const std::string file = test::ReadTextFile(ConfigFile());
  EXPECT_EQ(file.find("open sesame"), std::string::npos);
  std::smatch match;
  // The dot stops at a line end, so [^]*? is used to cross the lines after News, and being lazy it
  // takes the nearest protected password. The match points into file, which therefore has to be a
  // variable that lives on.
  ASSERT_TRUE(std::regex_search(file, match,
                                std::regex("<News>[^]*?<Password Protected=\"1\">([^<]+)</Password>")));
  EXPECT_EQ(UnprotectText(match[1].str()), "open sesame");
  EXPECT_NE(file.find("<Password />"), std::string::npos);  // the empty one, no attribute
}

TEST_F(ConfigurationTest, AWriteFailureWarnsOnlyOnceAndKeepsTheValues) {
  TConfiguration configuration;
  configuration.ResetToDefaults();
  ASSERT_EQ(m_presenter->Count(), 0u);
  // A folder where the file belongs cannot be replaced by a rename.
  std::filesystem::remove(ConfigFile());
  // With a folder at its path the file can be neither replaced nor created, and this holds for
  // root as well, which a change of permissions would not achieve.
  std::filesystem::create_directories(ConfigFile() / "blocker");

  configuration.Layout_WindowX = 42;
  EXPECT_FALSE(configuration.WriteConfigData());
  EXPECT_FALSE(configuration.WriteConfigData());
  // The third failing write in a row; all three together may show a single box.
  configuration.UpdateApplicationsConfig({});

  ASSERT_EQ(m_presenter->Count(), 1u);
  EXPECT_EQ(m_presenter->Boxes()[0].Text, "Cannot save configuration.");
  EXPECT_EQ(m_presenter->Boxes()[0].Caption, "KORVEL Connect");
  EXPECT_EQ(configuration.Layout_WindowX, 42);
}

TEST_F(ConfigurationTest, WithoutAUserDataFolderTheDefaultsStayInMemory) {
  // A file where the data folder should be: nothing can be created below it.
  test::WriteTextFile(Root() / "home/.local/share/Korvel", "in the way");
  // The caller still gets a usable object with the default values, although nothing could be read
  // or stored.
  TConfiguration& configuration = AppContext::Configuration();
  EXPECT_TRUE(configuration.FirstRun);
  EXPECT_EQ(configuration.Layout_WindowHeight, 480);
  std::vector<std::string> texts;
  for (const auto& box : m_presenter->Boxes()) texts.push_back(box.Text);
  // Searches for the text instead of counting it, since the folder may be asked for more than
  // once; the save warning below must appear exactly once.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Cannot create user data folder."), texts.end());
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Cannot save configuration."), 1);
}

TEST(SingletonList, FindsByNameKeepsTheFirstAndFreesLastFirst) {
  // Static because a class declared inside a function cannot use that function's ordinary local
  // variables.
  static std::vector<std::string> freed;
  struct TNamed : TSingletonObject {
    explicit TNamed(std::string name) : Name(std::move(name)) {}
    ~TNamed() override { freed.push_back(Name); }
    std::string Name;
  };
  // The static list keeps its content if the test is repeated in the same process.
  freed.clear();
  {
    TSingletonList list;
    TSingletonObject* first = list.Register("TServerManager", std::make_unique<TNamed>("a"));
    list.Register("TLog", std::make_unique<TNamed>("b"));
    // The first object under a name stays and is returned, while the new one is destroyed during
    // the call, before the list itself goes away.
    EXPECT_EQ(list.Register("TServerManager", std::make_unique<TNamed>("c")), first);
    EXPECT_EQ(freed, std::vector<std::string>{"c"});  // the refused duplicate
    EXPECT_EQ(list.Find("TServerManager"), first);
    EXPECT_EQ(list.Find("TMissing"), nullptr);
  }
  // "b" was registered after "a" and is freed before it, so an object can still use those
  // registered earlier while it is being destroyed.
  EXPECT_EQ(freed, (std::vector<std::string>{"c", "b", "a"}));
}

}  // namespace
}  // namespace korvel
