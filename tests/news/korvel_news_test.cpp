/*
 * Exercises the news list from feed files on disk through to the saved marks. Loading reads a news
 * feed and a knowledge base feed into one list, knowledge base first, and then applies the
 * remember and shown marks from the state file. WriteOldNews stores those marks, and a second
 * TKorvelNews object loads them again to prove the round trip. Other tests feed in damaged, oddly
 * encoded or entity-laden XML and check which items survive and whether the file is deleted. All
 * files lie in the user data folder, whose contents some tests compare as a whole.
 */
#include "news/TKorvelNews.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/Folders.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// An absent guid leaves the element out of the feed, while an empty string writes an empty
// element. The reader treats the two differently: only an absent guid is replaced by a number from
// the link.
struct FeedItem {
  std::string title;
  std::string link;
  std::optional<std::string> guid;
};

// The texts are inserted without escaping, so a caller who wants markup characters in a value must
// pass them as entities, such as "&lt;".
std::string FeedText(const std::vector<FeedItem>& items) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>\n"
      "<title>Feed</title><link>https://site.test</link>\n";
  for (const FeedItem& item : items) {
    text += "<item><title>" + item.title + "</title><link>" + item.link + "</link>";
    if (item.guid) text += "<guid>" + *item.guid + "</guid>";
    text += "<pubDate>Tue, 03 Feb 2015 08:05:09 +0000</pubDate></item>\n";
  }
  return text + "</channel></rss>\n";
}

// Puts a zero byte after each character, which is right for ASCII only. Other characters have to
// be added as raw byte pairs, low byte first.
std::string Utf16LittleEndian(const std::string& ascii) {
  std::string bytes;
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

class TKorvelNewsTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    // The folder path is used as a prefix for file names, so it is expected to end with a
    // separator.
    m_folder = GetUserDataFolder();
    ASSERT_FALSE(m_folder.empty());
  }

  std::string NewsPath() const { return m_folder + "KorvelNews.xml"; }
  std::string KnowledgeBasePath() const { return m_folder + "KnowledgeBase.xml"; }
  std::string StatePath() const { return m_folder + "KorvelOldNews.xml"; }

  void WriteFeeds(const std::vector<FeedItem>& news, const std::vector<FeedItem>& knowledgeBase) {
    test::WriteTextFile(NewsPath(), FeedText(news));
    test::WriteTextFile(KnowledgeBasePath(), FeedText(knowledgeBase));
  }

  // Both feeds are read from disk on each call, so a test can rewrite them and load again with the
  // same object.
  bool Load(TKorvelNews& news) { return news.LoadNewsData(NewsPath(), KnowledgeBasePath()); }

  // Returns names only, of files and folders alike, so that a leftover temporary file shows up as
  // an extra entry.
  std::set<std::string> FilesInDataFolder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::string m_folder;
};

TEST_F(TKorvelNewsTest, ReadsABlogStyleFeed) {
  fs::copy_file(test::TestDataPath("news/blog_feed.xml"), NewsPath());
  TKorvelNews news;
  EXPECT_TRUE(Load(news));
  EXPECT_TRUE(news.NewsLoaded());
  // An assertion, so that the index accesses below stay within the list.
  ASSERT_EQ(news.Count(), 3);  // the item with a blank title is not listed

  const TNewsItem& release = news.Items(0);
  EXPECT_EQ(release.Title, "Größenänderung & Übersicht: Release 4.2");
  EXPECT_EQ(release.Link, "https://www.korvel.example/news/1234/release-4-2/");
  EXPECT_EQ(release.ID, "https://www.korvel.example/?p=1234");
  EXPECT_EQ(release.PublishDate, "Tue, 03 Feb 2015 08:05:09 +0000");
  // The description keeps its inner markup and the reference "&#8230;" as text, whereas the title
  // above has its entities resolved to plain characters.
  EXPECT_EQ(release.Description(), "Release 4.2 brings <b>faster</b> solving &#8230;");
  EXPECT_EQ(release.Content,
            "<p>Release 4.2 brings <a href=\"https://www.korvel.example/download/\">faster</a> "
            "solving.</p>\n<p>Ümlaut &amp; “quotes” stay as written.</p>");
  EXPECT_EQ(release.Category, icNews);
  EXPECT_FALSE(release.Remember);
  EXPECT_FALSE(release.AlreadyShown);

  const TNewsItem& webinar = news.Items(1);
  EXPECT_EQ(webinar.Title, "Webinar: meshing <tips>");
  // The fallback ID is the number found in the link, not the whole link.
  EXPECT_EQ(webinar.ID, "77");  // no guid: taken from the link
  EXPECT_EQ(webinar.Description(), "<p>Join us.</p>");

  const TNewsItem& maintenance = news.Items(2);
  EXPECT_EQ(maintenance.ID, "");  // an empty guid is not replaced by the link's number
  EXPECT_EQ(maintenance.Content, "");
  EXPECT_EQ(maintenance.Description(), "Servers are down on Sunday.");
}

TEST_F(TKorvelNewsTest, KnowledgeBaseComesFirstAndNewItemsAreCounted) {
  // Both feeds use the IDs 1 and 2. The knowledge base items still appear as entries of their own
  // and do not merge with the news.
  WriteFeeds({{"N1", "l/n1", "1"}, {"N2", "l/n2", "2"}, {"N3", "l/n3", "3"}},
             {{"K1", "l/k1", "1"}, {"K2", "l/k2", "2"}});
  TKorvelNews news;
  EXPECT_TRUE(Load(news));
  EXPECT_TRUE(news.NewItemsAvailable());
  ASSERT_EQ(news.Count(), 5);
  const char* titles[] = {"K1", "K2", "N1", "N2", "N3"};
  const TCategory categories[] = {icKnowledgeBase, icKnowledgeBase, icNews, icNews, icNews};
  for (int index = 0; index < 5; ++index) {
    EXPECT_EQ(news.Items(index).Title, titles[index]);
    EXPECT_EQ(news.Items(index).Category, categories[index]);
  }

  // The same object is loaded again on purpose, because new items are judged against what it held
  // before. A fresh object would have nothing to compare with.
  EXPECT_TRUE(Load(news));
  EXPECT_FALSE(news.NewItemsAvailable());  // an unchanged feed brings nothing new

  // One item is added at the top of the news feed, giving six items in all.
  WriteFeeds({{"N0", "l/n0", "0"}, {"N1", "l/n1", "1"}, {"N2", "l/n2", "2"}, {"N3", "l/n3", "3"}},
             {{"K1", "l/k1", "1"}, {"K2", "l/k2", "2"}});
  EXPECT_TRUE(Load(news));
  EXPECT_TRUE(news.NewItemsAvailable());
  // Valid indexes now run from 0 to 5, so 6 is the first one past the end. Both sides of the range
  // throw instead of returning an item.
  EXPECT_THROW(news.Items(6), std::out_of_range);
  EXPECT_THROW(news.Items(-1), std::out_of_range);
}

TEST_F(TKorvelNewsTest, SameIdInBothFeedsKeepsMarksApart) {
  // ID 1 occurs in both feeds, and the links differ in letter case only. Only the category can
  // tell the two items apart.
  WriteFeeds(
      {{"News one", "https://site.test/n/1", "1"}, {"News two", "https://site.test/n/2", "2"}},
      {{"KB one", "https://site.test/N/1", "1"}});
  TKorvelNews news;
  ASSERT_TRUE(Load(news));
  // The knowledge base item takes index 0 and the news follow from 1. Blanks around the ID are
  // ignored in the lookup.
  EXPECT_EQ(news.IndexOf("1", icKnowledgeBase), 0);
  EXPECT_EQ(news.IndexOf(" 1 ", icNews), 1);
  // icAllFiles is compared like any other category and does not work as a wildcard, so no item has
  // it.
  EXPECT_EQ(news.IndexOf("1", icAllFiles), -1);
  EXPECT_EQ(news.IndexOf("3", icNews), -1);

  // The marks are set crosswise, one kind for each feed. If the feeds or the two marks were mixed
  // up in the file, at least one of the four checks after the reload would fail.
  news.Items(news.IndexOf("1", icNews)).Remember = true;
  news.Items(news.IndexOf("1", icKnowledgeBase)).AlreadyShown = true;
  news.WriteOldNews(TKorvelNews::OldNewsFilePath());

  TKorvelNews reloaded;
  ASSERT_TRUE(Load(reloaded));
  const TNewsItem& newsOne = reloaded.Items(reloaded.IndexOf("1", icNews));
  const TNewsItem& baseOne = reloaded.Items(reloaded.IndexOf("1", icKnowledgeBase));
  EXPECT_TRUE(newsOne.Remember);
  EXPECT_FALSE(newsOne.AlreadyShown);
  EXPECT_FALSE(baseOne.Remember);
  EXPECT_TRUE(baseOne.AlreadyShown);
  // The news item without marks must stay unmarked, although it shares its feed with a remembered
  // one.
  EXPECT_FALSE(reloaded.Items(reloaded.IndexOf("2", icNews)).Remember);
}

TEST_F(TKorvelNewsTest, LinkLookupTakesTheLastMatchIgnoringCaseOnly) {
  // The two links are equal apart from case, at index 0 for the knowledge base and index 1 for the
  // news. The lookup returns 1, so a later match replaces an earlier one. A trailing blank is not
  // trimmed here, unlike in IndexOf.
  WriteFeeds({{"News one", "https://site.test/n/1", "1"}},
             {{"KB one", "HTTPS://SITE.TEST/n/1", "1"}});
  TKorvelNews news;
  ASSERT_TRUE(Load(news));
  EXPECT_EQ(news.GetIndexByNewsLink("https://Site.Test/n/1"), 1);
  EXPECT_EQ(news.GetIndexByNewsLink("https://site.test/n/1 "), -1);
  EXPECT_EQ(news.GetIndexByNewsLink("https://site.test/n/2"), -1);
}

TEST_F(TKorvelNewsTest, StateFileHoldsOnlyMarkedItemsInListOrder) {
  WriteFeeds({{"A", "l/a", "a"}, {"B", "l/b", "b"}, {"C", "l/c", "c"}}, {{"K", "l/k", "k"}});
  TKorvelNews news;
  ASSERT_TRUE(Load(news));
  // Without any marks, the complete skeleton is still written, with each empty group as a
  // self-closing element.
  news.WriteOldNews(StatePath());
  EXPECT_EQ(test::ReadTextFile(StatePath()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<OldNews>\n"
            "  <News>\n"
            "    <RememberNews />\n"
            "    <ShownNews />\n"
            "  </News>\n"
            "  <KnowledgeBase>\n"
            "    <RememberNews />\n"
            "    <ShownNews />\n"
            "  </KnowledgeBase>\n"
            "</OldNews>\n");

  // The knowledge base item K sits at index 0, so A, B and C are 1, 2 and 3. C is marked before A,
  // yet the file must list a before c: the order comes from the list and not from the marking.
  news.Items(3).Remember = true;      // c
  news.Items(1).Remember = true;      // a
  news.Items(1).AlreadyShown = true;  // a
  news.Items(2).AlreadyShown = true;  // b
  news.Items(0).AlreadyShown = true;  // k
  news.WriteOldNews(StatePath());
  EXPECT_EQ(test::ReadTextFile(StatePath()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<OldNews>\n"
            "  <News>\n"
            "    <RememberNews>\n"
            "      <ID>a</ID>\n"
            "      <ID>c</ID>\n"
            "    </RememberNews>\n"
            "    <ShownNews>\n"
            "      <ID>a</ID>\n"
            "      <ID>b</ID>\n"
            "    </ShownNews>\n"
            "  </News>\n"
            "  <KnowledgeBase>\n"
            "    <RememberNews />\n"
            "    <ShownNews>\n"
            "      <ID>k</ID>\n"
            "    </ShownNews>\n"
            "  </KnowledgeBase>\n"
            "</OldNews>\n");
  // Replaced through a renamed temporary file: nothing else is left in the folder.
  EXPECT_EQ(FilesInDataFolder(),
            (std::set<std::string>{"KorvelNews.xml", "KnowledgeBase.xml", "KorvelOldNews.xml"}));
}

TEST_F(TKorvelNewsTest, RememberMatchesLooselyReadMarksExactly) {
  // Two items share the ID "b", which shows whether a stored mark applies to one item or to all
  // with that ID.
  WriteFeeds({{"A", "l/a", "a"}, {"B", "l/b", "b"}, {"C", "l/c", "c"}, {"B again", "l/b2", "b"}},
             {});
  // The first News element has no RememberNews, so A is not shown. The second, accepted despite
  // its lower-case name, supplies the marks: " B " is trimmed and matches "b" regardless of case,
  // but only for the first item with that ID. The shown mark "B" must match exactly and so finds
  // nothing, while "c" does. The third element comes too late to make C remembered, and the
  // knowledge base mark for "a" does not reach the news item A.
  test::WriteTextFile(StatePath(),
                      "<OldNews>\n"
                      // Without RememberNews an element is passed over, its read marks too.
                      "  <News><ShownNews><ID>a</ID></ShownNews></News>\n"
                      "  <news><RememberNews><ID> B </ID></RememberNews>\n"
                      "        <ShownNews><ID>B</ID><ID>c</ID></ShownNews></news>\n"
                      // The feed is done after the first complete element.
                      "  <News><RememberNews><ID>c</ID></RememberNews></News>\n"
                      "  <KnowledgeBase><RememberNews><ID>a</ID></RememberNews></KnowledgeBase>\n"
                      "</OldNews>\n");
  TKorvelNews news;
  ASSERT_TRUE(Load(news));
  struct Expected {
    const char* title;
    bool remember;
    bool shown;
  };
  const Expected expected[] = {
      {"A", false, false}, {"B", true, false}, {"C", false, true}, {"B again", false, false}};
  ASSERT_EQ(news.Count(), 4);
  for (int index = 0; index < 4; ++index) {
    EXPECT_EQ(news.Items(index).Title, expected[index].title);
    EXPECT_EQ(news.Items(index).Remember, expected[index].remember) << expected[index].title;
    EXPECT_EQ(news.Items(index).AlreadyShown, expected[index].shown) << expected[index].title;
  }
  // A readable state file is kept, even when parts of it were passed over.
  EXPECT_TRUE(fs::exists(StatePath()));
}

TEST_F(TKorvelNewsTest, MissingNewsFileListsKnowledgeBaseWithoutMarks) {
  // The state file holds marks for K, but the news feed is missing. The knowledge base is still
  // listed, and its marks are not applied until the news feed loads.
  test::WriteTextFile(KnowledgeBasePath(), FeedText({{"K", "l/k", "k"}}));
  test::WriteTextFile(StatePath(),
                      "<OldNews><News><RememberNews/><ShownNews/></News>"
                      "<KnowledgeBase><RememberNews><ID>k</ID></RememberNews>"
                      "<ShownNews><ID>k</ID></ShownNews></KnowledgeBase></OldNews>");
  TKorvelNews news;
  EXPECT_FALSE(Load(news));
  EXPECT_FALSE(news.NewsLoaded());
  ASSERT_EQ(news.Count(), 1);
  EXPECT_FALSE(news.Items(0).Remember);
  EXPECT_FALSE(news.Items(0).AlreadyShown);

  // A feed without items is enough for the load to succeed. With no news in the list, index 0 is
  // still K, now with both its marks.
  test::WriteTextFile(NewsPath(), FeedText({}));
  EXPECT_TRUE(Load(news));
  EXPECT_TRUE(news.Items(0).Remember);
  EXPECT_TRUE(news.Items(0).AlreadyShown);
}

// A feed that fails to parse is removed from disk, yet the items closed before the damage remain
// in the list. Success and file survival go together in each case.
TEST_F(TKorvelNewsTest, UnreadableFeedIsDeletedAndKeepsOnlyCompleteItems) {
  // The cut positions below are found by searching these texts, so the titles and links must stay
  // distinct.
  const std::string threeItems =
      FeedText({{"First", "l/1", "1"}, {"Second", "l/2", "2"}, {"Third", "l/3", "3"}});
  const std::string twoItems = FeedText({{"First", "l/1", "1"}, {"Second", "l/2", "2"}});
  struct Case {
    std::string name;
    std::string text;
    bool result;
    std::vector<std::string> titles;
    bool fileKept;
  };
  // An item counts once its end tag has been read. Cutting before the third link loses "Third"
  // although its title was complete, and cutting inside "Second" leaves only "First". An inner
  // item closed inside an open outer one yields nothing. The binary text needs its explicit length
  // of 5, since its first byte is zero and would end a C string. The cut in the root's end tag
  // keeps four characters, "</rs". In the encoding cases the expected titles are UTF-8: byte A1 in
  // ISO-8859-2 becomes C4 84, and 80 in windows-1252 becomes E2 82 AC.
  const Case cases[] = {
      {"not XML", "This is not a feed.\n", false, {}, false},
      {"empty file", "", false, {}, false},
      {"binary", std::string("\x00\x01\xff\xfe<", 5), false, {}, false},
      {"cut inside the third item",
       threeItems.substr(0, threeItems.find("<link>l/3")),
       false,
       {"First", "Second"},
       false},
      {"cut inside a title",
       threeItems.substr(0, threeItems.find("cond</title>")),
       false,
       {"First"},
       false},
      {"cut after the last item",
       threeItems.substr(0, threeItems.find("</channel>")),
       false,
       {"First", "Second", "Third"},
       false},
      {"cut after the channel",
       twoItems.substr(0, twoItems.find("</rss>")),
       false,
       {"First", "Second"},
       false},
      {"cut inside the root's end tag",
       twoItems.substr(0, twoItems.find("</rss>") + 4),
       false,
       {"First", "Second"},
       false},
      {"cut after the items and blanks",
       twoItems.substr(0, twoItems.find("</channel>")) + "\n ",
       false,
       {"First", "Second"},
       false},
      {"cut inside a comment after the last item",
       "<rss><channel><item><title>A</title></item><item><title>B</title></item><!-- end of",
       false,
       {"A", "B"},
       false},
      {"cut right after one item",
       "<rss><channel><item><title>A</title></item>",
       false,
       {"A"},
       false},
      {"cut inside a nested item",
       "<rss><channel><item><title>A</title><item></item>",
       false,
       {},
       false},
      {"cut inside the end tag", "<rss><channel><item><title>A</title></ite", false, {}, false},
      {"bare ampersand in the second title",
       "<rss><channel><item><title>A</title></item><item><title>B & C</title></item>"
       "<item><title>D</title></item></channel></rss>",
       false,
       {"A"},
       false},
      {"invalid character reference",
       "<rss><channel><item><title>A</title></item><item><title>&#0;</title></item></channel></"
       "rss>",
       false,
       {"A"},
       false},
      {"repeated attribute",
       "<rss><channel><item><title>A</title></item><item a='1' a='2'><title>B</title></item>"
       "</channel></rss>",
       false,
       {"A"},
       false},
      {"declared ISO-8859-2",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><rss><channel><item><title>\xA1</title>"
       "</item></channel></rss>",
       true,
       {"\xC4\x84"},
       true},
      {"declared windows-1252",
       "<?xml version='1.0' encoding='windows-1252'?><rss><channel><item><title>\x80 \xE9</title>"
       "</item></channel></rss>",
       true,
       {"\xE2\x82\xAC \xC3\xA9"},
       true},
      {"declared ISO-8859-1",
       "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><rss><channel><item>"
       "<title>\xFC</title></item></channel></rss>",
       true,
       {"\xC3\xBC"},
       true},
      {"UTF-16 with a byte order mark",
       "\xFF\xFE" + Utf16LittleEndian("<rss><channel><item><title>") + std::string("\x04\x01", 2) +
           Utf16LittleEndian("</title></item></channel></rss>"),
       true,
       {"\xC4\x84"},
       true},
      {"encoding that cannot be converted",
       "<?xml version=\"1.0\" encoding=\"x-no-such-set\"?><rss><channel><item><title>A</title>"
       "</item></channel></rss>",
       false,
       {},
       false},
      {"invalid UTF-8 in the second item",
       "<rss><channel><item><title>A</title></item><item><title>\xA1</title></item></channel></"
       "rss>",
       false,
       {"A"},
       false},
      {"web page instead of a feed", "<html><body><p>Sign in</p></body></html>", false, {}, false},
      {"root without children", "<rss version=\"2.0\"/>", true, {}, true},
      {"root holding only white space", "<rss version=\"2.0\">\n</rss>", true, {}, true},
      {"root holding only white space after a document type",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE rss SYSTEM \"rss.dtd\">\n"
       "<rss version=\"0.91\">\n \n</rss>\n",
       true,
       {},
       true},
      {"root holding only a comment",
       "<rss version=\"2.0\"> <!-- nothing yet --> </rss>",
       true,
       {},
       true},
      {"channel without items", "<rss><channel><title>t</title></channel></rss>", true, {}, true},
      {"item element in other capitals",
       "<rss><channel><ITEM><title>Loud</title></ITEM></channel></rss>",
       true,
       {"Loud"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written anew for each case, because a refused feed was deleted in the case
    // before.
    test::WriteTextFile(NewsPath(), c.text);
    TKorvelNews news;
    // Loads one feed directly, without the state file, so the result depends on this file alone.
    EXPECT_EQ(news.LoadFeedFile(NewsPath(), icNews), c.result);
    std::vector<std::string> titles;
    for (int index = 0; index < news.Count(); ++index) titles.push_back(news.Items(index).Title);
    EXPECT_EQ(titles, c.titles);
    // Deletion is tied to unreadable content: a well-formed feed that merely has no items is kept.
    EXPECT_EQ(fs::exists(NewsPath()), c.fileKept);
  }
  // A file that does not exist is a plain failure with an empty list and no exception.
  TKorvelNews news;
  EXPECT_FALSE(news.LoadFeedFile(m_folder + "absent.xml", icNews));
  EXPECT_EQ(news.Count(), 0);
}

// The conversion works through the text in pieces; every piece must arrive, not only the first.
TEST_F(TKorvelNewsTest, ALongFeedInASingleByteEncodingIsConvertedWhole) {
  // Each item takes about 165 bytes, so 300 of them make roughly 49,000 bytes. The accented
  // letters and the euro sign are single bytes here but two and three bytes in UTF-8, so the
  // converted text is longer than its source.
  constexpr int kItems = 300;
  std::string feed = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><rss><channel>";
  for (int index = 0; index < kItems; ++index) {
    feed += "<item><title>Caf\xE9 " + std::to_string(index) + " \x80</title><description>" +
            std::string(100, '\xE9') + "</description></item>";
  }
  feed += "</channel></rss>";
  // Guards the premise of the test: if someone shortens the items, it fails here instead of
  // passing with a text that fits into one piece.
  ASSERT_GT(feed.size(), 32u * 1024);
  test::WriteTextFile(NewsPath(), feed);

  TKorvelNews news;
  ASSERT_TRUE(news.LoadFeedFile(NewsPath(), icNews));
  ASSERT_EQ(news.Count(), kItems);
  // The first item alone would pass even if the conversion stopped early; the middle and last ones
  // show that the rest arrived, with the characters converted in each.
  for (const int index : {0, kItems / 2, kItems - 1}) {
    EXPECT_EQ(news.Items(index).Title, "Caf\xC3\xA9 " + std::to_string(index) + " \xE2\x82\xAC");
  }
}

TEST_F(TKorvelNewsTest, EntitiesOfTheInternalSubsetAreExpandedWithinBoundsOrTheFeedIsRefused) {
  // Places the declarations in the document type's internal subset and the reference in the guid,
  // so the item's ID shows exactly what the expansion produced.
  auto feed = [](const std::string& declarations, const std::string& guid) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [\n" + declarations +
           "\n]>\n<rss version=\"2.0\"><channel>" + "<item><title>A</title><guid>" + guid +
           "</guid></item></channel></rss>\n";
  };
  // Each level refers ten times to the one below. Level 12 would thus expand to 10 to the power of
  // 12 copies of "ha", two trillion bytes from a feed of little more than a kilobyte.
  std::string laughs = "<!ENTITY l0 \"ha\">";
  for (int level = 1; level <= 12; ++level) {
    laughs += "<!ENTITY l" + std::to_string(level) + " \"";
    for (int copy = 0; copy < 10; ++copy) laughs += "&l" + std::to_string(level - 1) + ";";
    laughs += "\">";
  }
  // Here each entity refers just once to the next, from c0 to c200. The full expansion would be
  // only "end", so a limit on size would not stop it and the depth has to be bounded as well.
  std::string chain;
  for (int level = 0; level < 200; ++level) {
    chain += "<!ENTITY c" + std::to_string(level) + " \"&c" + std::to_string(level + 1) + ";\">";
  }
  chain += "<!ENTITY c200 \"end\">";
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> id;  // none: refused as unreadable and deleted
  };
  // In the nested case the commented-out declaration is ignored, the first real one wins over the
  // second, and inner may be declared after its use. With "&#x21;" as "!" and "&amp;" as "&", each
  // reference gives "a<i>! & [b]". An external entity does no harm while unused, but a reference
  // to it refuses the feed. After a parameter entity reference, general entities can no longer be
  // relied on, even one declared right behind it, because the unread part might have declared it
  // first. The predefined "&amp;" still works there.
  const Case cases[] = {
      {"declared tag prefix", feed("<!ENTITY id \"tag:korvel.example,2015:\">", "&id;77"),
       "tag:korvel.example,2015:77"},
      {"single quotes, nested, and references the parser resolves",
       feed("<!ENTITY % unused \"x\"><!-- <!ENTITY id \"no\"> --><!ENTITY id 'a&inner;&#x21; &amp; "
            "[b]'>"
            "<!ENTITY inner \"&lt;i&gt;\"><!ENTITY id \"second declaration loses\">",
            "&id;&id;"),
       "a<i>! & [b]a<i>! & [b]"},
      {"no expansion inside a CDATA section", feed("<!ENTITY id \"x\">", "<![CDATA[&id;]]>"),
       "&id;"},
      {"declared but unused external entity",
       feed("<!ENTITY ext SYSTEM \"file:///etc/hostname\">", "1"), "1"},
      {"external entity", feed("<!ENTITY ext SYSTEM \"file:///etc/hostname\">", "&ext;"),
       std::nullopt},
      {"public external entity",
       feed("<!ENTITY ext PUBLIC \"-//K//E\" \"https://127.0.0.1:9/e\">", "&ext;"), std::nullopt},
      {"entity that refers to itself", feed("<!ENTITY a \"x&a;\">", "&a;"), std::nullopt},
      {"two entities that refer to each other",
       feed("<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">", "&a;"), std::nullopt},
      {"exponential expansion", feed(laughs, "&l12;"), std::nullopt},
      {"chain deeper than the expansion allows", feed(chain, "&c0;"), std::nullopt},
      {"unused parameter entity reference",
       feed("<!ENTITY % lat1 SYSTEM \"lat1.ent\"> %lat1;", "1&amp;2"), "1&2"},
      {"entity a parameter entity may declare",
       feed("<!ENTITY % p \"<!ENTITY id 'x'>\"> %p;", "&id;"), std::nullopt},
      {"entity declared after a parameter entity reference",
       feed("<!ENTITY % p \"<!ENTITY id 'x'>\"> %p; <!ENTITY id \"y\">", "&id;"), std::nullopt},
      {"undeclared entity beside declared ones", feed("<!ENTITY id \"x\">", "&id;&nbsp;"),
       std::nullopt},
      {"unterminated declaration", feed("<!ENTITY id \"x>", "&id;"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteTextFile(NewsPath(), c.text);
    TKorvelNews news;
    // The optional ID decides all three outcomes: the return value, whether the file is kept and
    // whether the one item is listed.
    EXPECT_EQ(news.LoadFeedFile(NewsPath(), icNews), c.id.has_value());
    EXPECT_EQ(fs::exists(NewsPath()), c.id.has_value());
    if (c.id) {
      ASSERT_EQ(news.Count(), 1);
      EXPECT_EQ(news.Items(0).ID, *c.id);
    } else {
      // The item comes before any damage in the markup but holds the refused reference, so not
      // even its title is kept.
      EXPECT_EQ(news.Count(), 0);
    }
  }
}

TEST_F(TKorvelNewsTest, UnreadableStateFileIsDeletedAndLoadStillSucceeds) {
  WriteFeeds({{"A", "l/a", "a"}}, {});
  // The first text is cut off after a complete ID. That mark must not be applied, so the state
  // file counts as a whole, unlike a feed, which keeps its complete items.
  for (const std::string state : {"<OldNews><News><RememberNews><ID>a</ID>", "not xml", ""}) {
    SCOPED_TRACE(state);
    test::WriteTextFile(StatePath(), state);
    TKorvelNews news;
    // Losing the marks does not make the load fail, since the news themselves are readable.
    EXPECT_TRUE(Load(news));
    EXPECT_FALSE(news.Items(0).Remember);
    EXPECT_FALSE(fs::exists(StatePath()));
  }
}

TEST_F(TKorvelNewsTest, HostileIdsAndLinksStayData) {
  // The IDs look like paths, markup or very long text. The third is written with entities because
  // FeedText does not escape, and it must reach the list as the plain characters checked below.
  const std::vector<FeedItem> items = {
      {"Traversal", "file:///etc/passwd", "../../../../evil-file"},
      {"Absolute", "/etc/passwd", "/tmp/evil-absolute"},
      {"Markup", "javascript:alert(1)", "&lt;ID&gt;&amp;\"'"},
      {"Long", "l/long", std::string(20000, 'x')},
  };
  WriteFeeds(items, {});
  TKorvelNews news;
  ASSERT_TRUE(Load(news));
  ASSERT_EQ(news.Count(), 4);
  EXPECT_EQ(news.Items(2).ID, "<ID>&\"'");
  // Marking all items sends each ID through the state file twice, once in each group.
  for (int index = 0; index < news.Count(); ++index) {
    news.Items(index).Remember = true;
    news.Items(index).AlreadyShown = true;
  }
  news.WriteOldNews(StatePath());

  TKorvelNews reloaded;
  // The marks return only if the writer escaped the markup characters and kept the
  // 20,000-character ID whole; otherwise the ID read back would not equal the one from the feed.
  ASSERT_TRUE(Load(reloaded));
  for (int index = 0; index < reloaded.Count(); ++index) {
    EXPECT_TRUE(reloaded.Items(index).Remember) << reloaded.Items(index).Title;
    EXPECT_TRUE(reloaded.Items(index).AlreadyShown) << reloaded.Items(index).Title;
  }
  // IDs are used as text inside the state file and never as file names, so the folder holds just
  // the two feeds and the state file.
  EXPECT_EQ(FilesInDataFolder(),
            (std::set<std::string>{"KorvelNews.xml", "KnowledgeBase.xml", "KorvelOldNews.xml"}));
  EXPECT_FALSE(fs::exists("/tmp/evil-absolute"));
  // A link with a file scheme is looked up like any other, ignoring case.
  EXPECT_EQ(reloaded.GetIndexByNewsLink("FILE:///etc/passwd"), 0);
}

TEST_F(TKorvelNewsTest, FailedStateWriteIsSilentAndLeavesNothing) {
  WriteFeeds({{"A", "l/a", "a"}}, {});
  TKorvelNews news;
  ASSERT_TRUE(Load(news));
  news.Items(0).Remember = true;
  // The parent folder does not exist. The write must give up without creating it and without
  // throwing.
  const std::string missingFolder = m_folder + "gone/KorvelOldNews.xml";
  EXPECT_NO_THROW(news.WriteOldNews(missingFolder));
  EXPECT_FALSE(fs::exists(m_folder + "gone"));

  // A file cannot take the place of a folder by renaming, so this write gets further than the one
  // above before it fails and has to clear away its temporary file.
  fs::create_directory(StatePath());  // a folder where the file should go
  EXPECT_NO_THROW(news.WriteOldNews(StatePath()));
  EXPECT_TRUE(fs::is_directory(StatePath()));
  // KorvelOldNews.xml in this set is the folder created above; any leftover temporary file would
  // appear as a fourth name.
  EXPECT_EQ(FilesInDataFolder(),
            (std::set<std::string>{"KorvelNews.xml", "KnowledgeBase.xml", "KorvelOldNews.xml"}));
}

}  // namespace
}  // namespace korvel
