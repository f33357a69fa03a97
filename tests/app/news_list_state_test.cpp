/*
 * Puts the list state through filling, sorting, filtering, marking and saving, with demo feeds
 * installed in the user data folder. Data goes from the two feed files and the saved state file
 * into m_news, and from there through Fill() into the rows of m_list; marks travel back by way of
 * SaveNewsState(). A row and its item each carry their own marks, so a mark can be set in one and
 * not yet in the other, and the tests look at both places.
 */
#include "app/TNewsListState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/Folders.h"
#include "news/TKorvelNews.h"
#include "support/DemoFeeds.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

// Newest first: the demo feeds' items by date, whatever their feed, with the read ones marked.
const std::vector<std::string> kNewestFirst = {
    "Korvel Demo 2.0 is coming",          "How updates are rolled back",
    "Webinar: meshing tips and tricks",   "Größere Modelle: Übersicht der Neuerungen",
    "Validating an installation",         "Maintenance window on Sunday",
    "Korvel Demo 1.5 released",           "Working through a proxy server"};
// The order of kNewestFirst without its three read subjects, so 8 - 3 = 5 rows; the two lists must
// stay in step.
const std::vector<std::string> kUnreadNewestFirst = {
    "Korvel Demo 2.0 is coming", "How updates are rolled back", "Größere Modelle: Übersicht der Neuerungen",
    "Korvel Demo 1.5 released", "Working through a proxy server"};

// A test starts with freshly installed feeds, loaded items in m_news and an unfilled m_list, so it
// must call Fill() before it reads rows.
class NewsListStateTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    m_folder = GetUserDataFolder();
    test::InstallDemoFeeds(m_folder);
    Reload();
  }
  // Loads both feeds into the same m_news again, so an item index taken earlier has to be looked
  // up anew with IndexOf(). It returns void because ASSERT_TRUE leaves the function with a plain
  // return.
  void Reload() { ASSERT_TRUE(m_news.LoadNewsData(m_folder + "KorvelNews.xml", m_folder + "KnowledgeBase.xml")); }
  std::vector<std::string> Subjects() const {
    std::vector<std::string> subjects;
    for (const TNewsRow& row : m_list.Rows()) subjects.push_back(row.Subject);
    return subjects;
  }
  // Gives the first row with this subject, or -1 if it isn't listed. The number holds until the
  // next Fill() or change of sort.
  int RowOf(const std::string& subject) const {
    for (std::size_t row = 0; row < m_list.Rows().size(); ++row) {
      if (m_list.Rows()[row].Subject == subject) return static_cast<int>(row);
    }
    return -1;
  }

  std::string m_folder;
  TKorvelNews m_news;
  TNewsListState m_list;
};

// The text is cut at a plus sign past the first position and then trimmed: " x+1" becomes "x",
// while a plus at position 0 leaves the text whole. Zones written with a minus or as a name stay.
TEST(NewsListStateDateText, CutsAZoneWrittenWithAPlusOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"Tue, 03 Feb 2015 08:05:09 +0100", "Tue, 03 Feb 2015 08:05:09"},
      {"Tue, 03 Feb 2015 08:05:09 +0000 extra", "Tue, 03 Feb 2015 08:05:09"},
      {"Tue, 03 Feb 2015 08:05:09 -0500", "Tue, 03 Feb 2015 08:05:09 -0500"},
      {"Tue, 03 Feb 2015 08:05:09 GMT", "Tue, 03 Feb 2015 08:05:09 GMT"},
      {"+0100 at the first position", "+0100 at the first position"},
      {" x+1", "x"},
      {"", ""},
  };
  for (const auto& [date, text] : cases) EXPECT_EQ(TNewsListState::DateText(date), text) << date;
}

TEST_F(NewsListStateTest, FillsNewestFirstWithColumnTextsAndCaption) {
  m_list.Fill(m_news, "News");
  EXPECT_EQ(Subjects(), kNewestFirst);
  EXPECT_EQ(m_list.Caption(), "News (8)");
  const TNewsRow& first = m_list.Rows()[0];
  EXPECT_EQ(first.CategoryText, "News");
  EXPECT_EQ(first.DateText, "Mon, 02 Mar 2026 09:30:00");
  EXPECT_EQ(first.Data.ID, "101");
  EXPECT_EQ(first.Data.Link, "http://127.0.0.1/news/101/demo-2-0/");
  EXPECT_EQ(m_list.Rows()[1].CategoryText, "Knowledge base");
  EXPECT_EQ(m_list.Rows()[5].DateText, "Sun, 04 Jan 2026 22:00:00 -0500");
  EXPECT_TRUE(m_list.Rows()[2].Data.AlreadyShown);  // marks come from the state file
  EXPECT_TRUE(m_list.Rows()[2].Data.Remember);
  EXPECT_TRUE(m_list.IsBold(0, false));
  EXPECT_FALSE(m_list.IsBold(0, true)) << "a selected row is drawn normally";
  EXPECT_FALSE(m_list.IsBold(2, false)) << "a read row is drawn normally";
  EXPECT_TRUE(m_list.HasUnreadNews());

  m_list.ToggleDateSort();
  EXPECT_EQ(m_list.DateSort(), dsAscending);
  // No Fill() runs after the toggle, so the existing rows themselves must now be in exactly the
  // reverse order.
  EXPECT_EQ(Subjects(), std::vector<std::string>(kNewestFirst.rbegin(), kNewestFirst.rend()));
  m_list.ToggleDateSort();
  EXPECT_EQ(m_list.DateSort(), dsDescending);
  EXPECT_EQ(Subjects(), kNewestFirst);
}

TEST_F(NewsListStateTest, FilterMenusFollowTheirRules) {
  struct Case {
    const char* name;
    std::vector<TNewsFilter> clicks;
    std::size_t rows;
    std::string caption;
    bool allCategories;
    bool allReadStates;
  };
  // The caption follows the last fill that had rows. With both feeds unchecked the fills give 8, 3
  // and 0 rows, and "News (3)" stays. An all-items click unchecks both entries when both are on,
  // which empties the list under "News (8)", and checks both when both are off.
  const Case cases[] = {
      {"nothing clicked", {}, 8, "News (8)", true, true},
      {"news unchecked", {nfNews}, 3, "News (3)", false, true},
      {"both feeds unchecked keep the caption", {nfNews, nfKnowledgeBase}, 0, "News (3)", false, true},
      {"all items brings both back", {nfNews, nfKnowledgeBase, nfAllCategories}, 8, "News (8)", true, true},
      {"all items clears both", {nfAllCategories}, 0, "News (8)", false, true},
      {"read unchecked: only unread", {nfRead}, 5, "News (5)", true, false},
      {"unread unchecked: only read", {nfUnread}, 3, "News (3)", true, false},
      {"read-state all items", {nfAllReadStates}, 0, "News (8)", true, false},
      {"read items of the knowledge base", {nfNews, nfUnread}, 1, "News (1)", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filters and caption carry over from one fill to the next, so each case needs a list of its
    // own.
    TNewsListState list;
    list.Fill(m_news, "News");
    for (const TNewsFilter filter : c.clicks) {
      list.ClickFilter(filter);
      list.Fill(m_news, "News");
    }
    EXPECT_EQ(list.Rows().size(), c.rows);
    EXPECT_EQ(list.Caption(), c.caption);
    EXPECT_EQ(list.Checked(nfAllCategories), c.allCategories);
    EXPECT_EQ(list.Checked(nfAllReadStates), c.allReadStates);
  }
  m_list.ClickFilter(nfRead);
  m_list.Fill(m_news, "News");
  EXPECT_EQ(Subjects(), kUnreadNewestFirst);
  // Opening an unread item leaves it listed until the next fill.
  EXPECT_GE(m_list.RowSelectionChanged(0, &m_news, true, runBasic), 0);
  EXPECT_EQ(Subjects(), kUnreadNewestFirst);
  // This fill sees the mark that the selection set on the item, so 5 - 1 = 4 unread rows remain.
  m_list.Fill(m_news, "News");
  EXPECT_EQ(m_list.Rows().size(), 4u);
}

// Shows where a selection leaves its mark. While the list isn't loaded nothing is marked and -1
// comes back; with runSilent the row is marked but not the item; with runBasic the item is marked
// and its index in m_news returned.
TEST_F(NewsListStateTest, SelectionMarksRowsAndItemsByRunMode) {
  m_list.Fill(m_news, "News");
  const int demo = RowOf("Korvel Demo 2.0 is coming");
  const int rollback = RowOf("How updates are rolled back");

  EXPECT_EQ(m_list.RowSelectionChanged(demo, &m_news, false, runBasic), -1) << "not loaded yet";
  EXPECT_FALSE(m_list.Rows()[demo].Data.AlreadyShown);

  EXPECT_EQ(m_list.RowSelectionChanged(demo, &m_news, true, runSilent), -1) << "nothing is shown";
  EXPECT_TRUE(m_list.Rows()[demo].Data.AlreadyShown);
  EXPECT_FALSE(m_news.Items(m_news.IndexOf("101", icNews)).AlreadyShown);

  const int item = m_list.RowSelectionChanged(rollback, &m_news, true, runBasic);
  ASSERT_EQ(item, m_news.IndexOf("201", icKnowledgeBase));
  EXPECT_TRUE(m_news.Items(item).AlreadyShown);
  // Opening an item doesn't set Remember; the RowStateChanged() call below does, provided the list
  // is loaded.
  EXPECT_FALSE(m_list.Rows()[rollback].Data.Remember);
  m_list.RowStateChanged(rollback, true);
  EXPECT_TRUE(m_list.Rows()[rollback].Data.Remember);
  m_list.RowStateChanged(demo, false);
  EXPECT_FALSE(m_list.Rows()[demo].Data.Remember) << "nothing is kept before the list is loaded";
  EXPECT_EQ(m_list.RowSelectionChanged(99, &m_news, true, runBasic), -1);
  EXPECT_EQ(m_list.RowSelectionChanged(0, nullptr, true, runBasic), -1);
}

// Follows marks from the rows into the state file and back into newly loaded items.
// MarkFirstRowShown() and a runSilent selection leave the items alone, so their marks depend on
// the save.
TEST_F(NewsListStateTest, SavedMarksSurviveAReloadAndRowsFindTheirNewItems) {
  m_list.Fill(m_news, "News");
  EXPECT_EQ(m_list.MarkFirstRowShown(&m_news), m_news.IndexOf("101", icNews));
  EXPECT_TRUE(m_list.Rows()[0].Data.Remember);
  EXPECT_FALSE(m_news.Items(m_news.IndexOf("101", icNews)).AlreadyShown) << "follows at the next save";
  m_list.RowSelectionChanged(RowOf("Validating an installation"), &m_news, true, runSilent);

  // A reload replaces every item object; the rows still find theirs by ID and feed.
  Reload();
  const std::string path = TKorvelNews::OldNewsFilePath();
  m_list.SaveNewsState(&m_news, false, true, path);
  EXPECT_EQ(test::ReadTextFile(path), test::ReadTextFile(test::TestDataPath("news/demo_old_news.xml")))
      << "nothing is saved before the list is loaded";
  // In this ordinary save 104 comes back as shown but without Remember, unlike 101, whose row had
  // it set.
  m_list.SaveNewsState(&m_news, true, false, path);
  Reload();
  auto marks = [this](const char* id, TCategory category) {
    const TNewsItem& item = m_news.Items(m_news.IndexOf(id, category));
    return std::make_pair(item.AlreadyShown, item.Remember);
  };
  EXPECT_EQ(marks("101", icNews), std::make_pair(true, true));
  EXPECT_EQ(marks("102", icNews), std::make_pair(true, true));
  EXPECT_EQ(marks("104", icNews), std::make_pair(true, false));
  EXPECT_EQ(marks("202", icKnowledgeBase), std::make_pair(true, false));
  EXPECT_EQ(marks("103", icNews), std::make_pair(false, false));

  m_list.Fill(m_news, "News");
  m_list.SaveNewsState(&m_news, true, true, path);  // the Refresh action keeps every read item
  Reload();
  EXPECT_EQ(marks("104", icNews), std::make_pair(true, true));
  EXPECT_EQ(marks("202", icKnowledgeBase), std::make_pair(true, true));
  EXPECT_EQ(marks("103", icNews), std::make_pair(false, false));

  m_list.Fill(m_news, "News");
  for (int row = 0; row < static_cast<int>(m_list.Rows().size()); ++row) {
    m_list.RowSelectionChanged(row, &m_news, true, runSilent);
  }
  EXPECT_FALSE(m_list.HasUnreadNews());
  // Clearing drops the marks just set in the rows before they are saved. That is why 103 is still
  // unread at the end, while 101 keeps what m_news had loaded from the file.
  m_list.Clear();
  EXPECT_EQ(m_list.MarkFirstRowShown(&m_news), -1);
  std::filesystem::remove(path);
  m_list.SaveNewsState(&m_news, true, false, path);  // written also without rows, marks as loaded
  Reload();
  EXPECT_EQ(marks("101", icNews), std::make_pair(true, true));
  EXPECT_EQ(marks("103", icNews), std::make_pair(false, false));
}

}  // namespace
}  // namespace korvel
