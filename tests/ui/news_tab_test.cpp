/*
 * Drives the News tab inside a real main window with a real controller. A test picks the run mode
 * with GoMode, acts on the list, the menus, the header or the window, and reads back the rows, the
 * tab caption and the HTML held by the browser. Showing a row marks it as read, and these marks
 * build up during a test, so later expectations depend on which rows were shown earlier. What was
 * saved is checked through a separate feed container, not through the tab's own rows.
 */
#include "ui/news/TNewsTab.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "app/TMainController.h"
#include "config/AppContext.h"
#include "config/Folders.h"
#include "news/NewsPage.h"
#include "news/TKorvelNews.h"
#include "support/DemoFeeds.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/news/TNewsBrowser.h"
#include "ui/tray/TTrayIcon.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

// The News tab of a real main window and controller over the demo feeds (five news and three
// knowledge-base items; three read, one of them kept).
class NewsTabTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    test::InstallDemoFeeds(GetUserDataFolder());
    // The feeds are put in the user data folder before the controller exists. GoMode is left to
    // each test, because the run mode decides whether the window comes up.
    controller = std::make_unique<TMainController>(window, timer, dispatcher);
    window.SetController(controller.get());
    tab = window.NewsTab;
  }
  void TearDown() override {
    // The window outlives the controller here, so it has to let go of its pointer before the
    // controller is destroyed.
    window.SetController(nullptr);
    controller.reset();
    window.hide();
    test::UiTest::TearDown();
  }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (int row = 0; row < tab->lvNews->topLevelItemCount(); ++row) {
      texts.push_back(tab->lvNews->topLevelItem(row)->text(column).toStdString());
    }
    return texts;
  }
  void ClickHeader(int column) {
    QHeaderView* header = tab->lvNews->header();
    // Mouse events of a header go to its viewport. The click lands 5 pixels inside the section,
    // away from the boundary where a press would start a resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  }
  // The marks the state file holds now, as the feed container reads them back.
  std::pair<bool, bool> SavedMarks(const char* id, TCategory category) {
    // A fresh container knows nothing of the marks the tab holds in memory, so a mark that was set
    // but not yet saved shows up as a difference.
    TKorvelNews news;
    // The fixture's own copies: a refresh may be replacing the downloaded ones.
    EXPECT_TRUE(news.LoadNewsData(test::TestDataPath("news/demo_news.xml").string(),
                                  test::TestDataPath("news/demo_kb.xml").string()));
    const int index = news.IndexOf(id, category);
    if (index < 0) {
      // ASSERT macros need a function that returns void, so the failure is recorded by hand. The
      // pair returned then is false, false, which looks the same as an unread item.
      ADD_FAILURE() << "no item " << id;
      return {};
    }
    const TNewsItem& item = news.Items(index);
    // First whether the item was read, then whether it is kept.
    return {item.AlreadyShown, item.Remember};
  }
  std::string CaptionOnTab() const {
    return window.pcMain->tabText(window.pcMain->indexOf(window.tsNews)).toStdString();
  }

  TQtDispatcher dispatcher;
  TQtRefreshTimer timer;
  TfrmMain window;
  std::unique_ptr<TMainController> controller;
  TNewsTab* tab = nullptr;
};

TEST_F(NewsTabTest, ListsTheFeedsNewestFirstAndShowsTheFirstItem) {
  controller->GoMode(runBasic);
  ASSERT_EQ(tab->lvNews->topLevelItemCount(), 8);
  EXPECT_EQ(CaptionOnTab(), "News (8)");
  EXPECT_EQ(Column(1)[0], "Korvel Demo 2.0 is coming");
  EXPECT_EQ(Column(2)[1], "Knowledge base");
  EXPECT_EQ(Column(3)[0], "Mon, 02 Mar 2026 09:30:00") << "the +0100 zone is cut";
  // The -0500 zone stays in the text, unlike the +0100 of row 0.
  EXPECT_EQ(Column(3)[5], "Sun, 04 Jan 2026 22:00:00 -0500");
  EXPECT_EQ(tab->lvNews->header()->sectionSize(1), AppContext::Configuration().LayoutCol_NewsSubject);
  EXPECT_EQ(tab->lvNews->selectionBehavior(), QAbstractItemView::SelectRows);

  // Filling the list selects row 0. Bold needs a row that is both unread and not selected, which
  // is why rows 0 and 2 are plain for different reasons.
  EXPECT_TRUE(tab->lvNews->topLevelItem(0)->isSelected());
  EXPECT_FALSE(tab->lvNews->topLevelItem(0)->font(1).bold()) << "selected";
  EXPECT_TRUE(tab->lvNews->topLevelItem(1)->font(1).bold()) << "unread";
  EXPECT_FALSE(tab->lvNews->topLevelItem(2)->font(1).bold()) << "read";
  EXPECT_TRUE(tab->Browser->IsCreated()) << "the window and its News tab are on screen";
  EXPECT_TRUE(tab->Browser->CurrentHtml().contains(QStringLiteral("<h1>Korvel Demo 2.0 is coming</h1>")));

  // Selecting another row shows it and leaves the first one read (no longer bold).
  tab->lvNews->setCurrentItem(tab->lvNews->topLevelItem(1));
  EXPECT_TRUE(tab->Browser->CurrentHtml().contains(QStringLiteral("<h1>How updates are rolled back</h1>")));
  EXPECT_TRUE(tab->Browser->CurrentHtml().contains(QStringLiteral("<body class=\"Knowledge base\">")));
  // Row 0 is no longer selected, so its plain font can now come only from its having been read.
  EXPECT_FALSE(tab->lvNews->topLevelItem(0)->font(1).bold());
}

TEST_F(NewsTabTest, FilterMenusAndDateOrderRefillTheList) {
  controller->GoMode(runBasic);
  const std::vector<std::string> newestFirst = Column(1);

  // The list goes from 8 rows to 3 and then to 0. The step in between matters: it sets the caption
  // to 3, which the empty list then keeps, and it shows item 201, which is therefore read further
  // down.
  tab->mnuCategoryNews->trigger();
  tab->mnuCategoryKnowledgeBase->trigger();
  EXPECT_EQ(tab->lvNews->topLevelItemCount(), 0);
  EXPECT_EQ(CaptionOnTab(), "News (3)") << "an empty list keeps the caption";
  EXPECT_FALSE(tab->mnuAllCategories->isChecked());
  EXPECT_EQ(tab->Browser->CurrentHtml().toStdString(), StartPageHtml());

  tab->mnuAllCategories->trigger();
  EXPECT_TRUE(tab->mnuCategoryNews->isChecked());
  EXPECT_EQ(tab->lvNews->topLevelItemCount(), 8);

  // Only unread: of the demo's five, every refill showed its first row (101 and, with news
  // unchecked, 201), so three are left; one opened now stays listed until the next refill.
  tab->mnuRead->trigger();
  EXPECT_FALSE(tab->mnuAllReadStates->isChecked());
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Größere Modelle: Übersicht der Neuerungen", "Korvel Demo 1.5 released",
                                                  "Working through a proxy server"}));
  EXPECT_EQ(CaptionOnTab(), "News (3)");
  // This row becomes read and no longer fits the filter, yet the count stays at 3 because
  // selecting a row does not refill the list.
  tab->lvNews->setCurrentItem(tab->lvNews->topLevelItem(2));
  EXPECT_EQ(tab->lvNews->topLevelItemCount(), 3);
  tab->mnuAllReadStates->trigger();
  EXPECT_TRUE(tab->mnuRead->isChecked());
  EXPECT_EQ(tab->lvNews->topLevelItemCount(), 8);

  // Column 3 is the date. The list starts in descending order, so the first click turns it to
  // ascending and the second one back.
  ClickHeader(3);
  std::vector<std::string> oldestFirst = newestFirst;
  std::reverse(oldestFirst.begin(), oldestFirst.end());
  EXPECT_EQ(Column(1), oldestFirst);
  ClickHeader(3);
  EXPECT_EQ(Column(1), newestFirst);
  EXPECT_EQ(tab->State().DateSort(), dsDescending);
  ClickHeader(0);
  EXPECT_EQ(Column(1), newestFirst) << "the keep column's header does nothing";
}

TEST_F(NewsTabTest, MarksAreWrittenOnCloseAndOnRefresh) {
  // Replaces the check for a system tray, so that closing takes the path that hides the window
  // whatever desktop the test runs on.
  window.Tray->TrayAvailable = [] { return true; };
  controller->GoMode(runBasic);
  tab->lvNews->setCurrentItem(tab->lvNews->topLevelItem(1));  // 201, knowledge base
  window.close();  // automatic checking is on: the window only hides, but marks are saved
  EXPECT_FALSE(window.isVisible());
  // Item 101 was shown by the first fill and 201 by the selection, and showing sets both marks.
  // Item 104 was already read in the demo state but not kept, and closing leaves it so.
  EXPECT_EQ(SavedMarks("101", icNews), std::make_pair(true, true));
  EXPECT_EQ(SavedMarks("201", icKnowledgeBase), std::make_pair(true, true));
  EXPECT_EQ(SavedMarks("104", icNews), std::make_pair(true, false));
  EXPECT_EQ(SavedMarks("103", icNews), std::make_pair(false, false));

  // The Refresh action saves too, and keeps every read item.
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
  controller->ShowMainWindow();
  controller->Refresh();
  // Read back with no events processed since the call, so the marks must be on disk by the time
  // Refresh returns. Item 104 goes from not kept to kept, while the unread 103 stays untouched.
  EXPECT_EQ(SavedMarks("104", icNews), std::make_pair(true, true));
  EXPECT_EQ(SavedMarks("202", icKnowledgeBase), std::make_pair(true, true));
  EXPECT_EQ(SavedMarks("103", icNews), std::make_pair(false, false));
}

TEST_F(NewsTabTest, InTheTrayRowsAreMarkedButNothingIsRenderedOrStarted) {
  controller->GoMode(runSilent);
  ASSERT_EQ(tab->lvNews->topLevelItemCount(), 8);
  EXPECT_FALSE(window.isVisible());
  tab->lvNews->setCurrentItem(tab->lvNews->topLevelItem(3));
  EXPECT_TRUE(tab->State().Rows()[3].Data.AlreadyShown);
  EXPECT_TRUE(tab->State().Rows()[3].Data.Remember);
  EXPECT_FALSE(tab->Browser->IsCreated()) << "no web engine for a client waiting in the tray";
  EXPECT_TRUE(tab->Browser->CurrentHtml().isEmpty());
  // Five items start unread and at most two were marked here, so unread ones remain.
  EXPECT_TRUE(tab->HasUnreadNews());

  controller->ShowMainWindow();
  EXPECT_TRUE(tab->Browser->IsCreated());
  // Showing the window renders the first item, not row 3, which was selected while the window was
  // hidden.
  EXPECT_TRUE(tab->Browser->CurrentHtml().contains(QStringLiteral("<h1>Korvel Demo 2.0 is coming</h1>")));
}

}  // namespace
}  // namespace korvel
