/*
 * Checks where the default server object keeps its files and how it turns a news feed and a
 * knowledge base feed into one list. The tests write fixture feeds to the paths that the object
 * itself reports, call LoadNewsFromXml and then inspect the returned list and the NewsLoaded flag.
 * The object takes its address from an environment variable, so that has to be set before
 * construction.
 */
#include "servers/TKorvelDefaultServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/Folders.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

using test::ReadTextFile;
using test::TestDataPath;
using test::WriteTextFile;

class KorvelDefaultServerTest : public test::HermeticTest {
 protected:
  static std::string Fixture(const std::string& name) {
    return ReadTextFile(TestDataPath("servers/" + name));
  }
};

TEST_F(KorvelDefaultServerTest, KeepsItsFilesInTheUserDataFolder) {
  SetVariable("KORVEL_DEFAULT_SERVER_URL", "http://127.0.0.1:9/updater/");
  TKorvelDefaultServer server;
  const std::string folder = GetUserDataFolder();
  // With an empty folder the comparisons below would still pass on bare file names, so the test
  // stops here. The names are appended without a separator, so the folder string must end with
  // one.
  ASSERT_FALSE(folder.empty());

  EXPECT_EQ(server.Credentials.ServerName, "Connect-Release");
  EXPECT_EQ(server.Credentials.ServerAddress, "http://127.0.0.1:9/updater/");
  EXPECT_TRUE(server.Credentials.UserName.empty());
  EXPECT_TRUE(server.Credentials.Password.empty());
  EXPECT_EQ(server.AppXml(), folder + "KorvelApps.xml");
  EXPECT_EQ(server.AppXmlBackup(), folder + "KorvelBckpApps.xml");
  EXPECT_EQ(server.NewsXml, folder + "KorvelNews.xml");
  EXPECT_EQ(server.NewsXmlBackup, folder + "KorvelBckpNews.xml");
  EXPECT_EQ(server.KBXml, folder + "KnowledgeBase.xml");
  EXPECT_EQ(server.KBXmlBackup, folder + "KorvelBckpKB.xml");
  EXPECT_EQ(server.OldNewsXml, folder + "KorvelOldNews.xml");
  EXPECT_FALSE(server.ApplicationsLoaded);
  EXPECT_FALSE(server.NewsLoaded);
}

TEST_F(KorvelDefaultServerTest, LoadsBothFeeds) {
  TKorvelDefaultServer server;
  WriteTextFile(server.NewsXml, Fixture("news_feed.xml"));
  WriteTextFile(server.KBXml, Fixture("kb_feed.xml"));

  TKorvelNews* news = server.LoadNewsFromXml();

  // The result points at the server's own list, so callers must not delete it or use it after the
  // server is gone.
  ASSERT_EQ(news, &server.KorvelNews());
  EXPECT_TRUE(server.NewsLoaded);
  // Both feeds land in one list: two news entries plus one knowledge base article make 3.
  ASSERT_EQ(news->Count(), 3);
  EXPECT_EQ(news->Items(0).Category, icKnowledgeBase);
  EXPECT_TRUE(news->NewItemsAvailable());
}

// A feed that fails to load is restored from its backup only where the file is missing
// (a damaged one has been removed by the loader); a feed that is present stays as it is.
TEST_F(KorvelDefaultServerTest, FailedFeedLoadRestoresMissingFilesFromBackups) {
  struct Case {
    const char* name;
    const char* news;     // content of NewsXml, nullptr = missing
    const char* kb;       // content of KBXml, nullptr = missing
    bool newsBackup;
    bool kbBackup;
    bool loaded;
    int count;
  };
  // NewsLoaded and the count are separate results. In the last row the article is restored from
  // its backup and counts 1, yet the flag stays false because the news feed is still missing.
  const Case cases[] = {
      {"damaged news, both backups", "<rss><channel><item><title>x", nullptr, true, true, true, 3},
      {"both missing, both backups", nullptr, nullptr, true, true, true, 3},
      {"news missing, knowledge base kept", nullptr, "kb", true, false, true, 3},
      {"both missing, no backups", nullptr, nullptr, false, false, false, 0},
      {"news missing, only a knowledge-base backup", nullptr, nullptr, false, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKorvelDefaultServer server;
    // Every pass uses the same four paths, so files left or restored by the previous case would
    // decide the next one if they stayed.
    for (const std::string& path :
         {server.NewsXml, server.KBXml, server.NewsXmlBackup, server.KBXmlBackup}) {
      std::filesystem::remove(path);
    }
    if (c.news != nullptr) WriteTextFile(server.NewsXml, c.news);
    // Here the kb text only says whether the file exists; what gets written is the fixture.
    if (c.kb != nullptr) WriteTextFile(server.KBXml, Fixture("kb_feed.xml"));
    if (c.newsBackup) WriteTextFile(server.NewsXmlBackup, Fixture("news_feed.xml"));
    if (c.kbBackup) WriteTextFile(server.KBXmlBackup, Fixture("kb_feed.xml"));

    TKorvelNews* news = server.LoadNewsFromXml();

    EXPECT_EQ(server.NewsLoaded, c.loaded);
    EXPECT_EQ(news->Count(), c.count);
    if (c.newsBackup) {
      EXPECT_EQ(ReadTextFile(server.NewsXml), Fixture("news_feed.xml"));
    }
  }
}

}  // namespace
}  // namespace korvel
