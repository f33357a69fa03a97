// The News tab: the list of feed items with its filter menus and date order, and the browser
// that shows the selected item. The rules are TNewsListState's; this widget draws them and
// reports the person's clicks.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

#include "app/TNewsListState.h"

class QAction;
class QMenu;
class QSplitter;
class QTreeWidget;

namespace korvel {

class TKorvelNews;
class TMainController;
class TNewsBrowser;

class TNewsTab : public QWidget {
  Q_OBJECT

 public:
  explicit TNewsTab(QWidget* parent = nullptr);

  // The controller that knows the run mode, whether the list is loaded and the state file.
  void SetController(TMainController* controller) { FController = controller; }

  // Takes the feed object of the last load: caption "News", start page, the rows, the first
  // item shown. False without a feed object.
  bool LoadNewsList(TKorvelNews* news);
  // Lists the items the filters let through, newest first unless the order was switched.
  void FillNewsList();
  // Selects the first row and shows its item (whatever the run mode; the browser still
  // renders nothing in runSilent).
  void ShowFirstNewsItem();
  // Copies the rows' marks into the feed items and writes the state file.
  void SaveNewsState(bool keepReadItems);
  bool HasUnreadNews() const { return FState.HasUnreadNews(); }
  void ClearNewsList();
  // Shows an item's page, or the start page when content is the start page; nothing in
  // runSilent.
  void RenderNewsContent(const std::string& content, const std::string& title, const std::string& pageName);
  // The tab's caption as the list decided it last.
  QString Caption() const { return QString::fromStdString(FState.Caption()); }
  const TNewsListState& State() const { return FState; }

  // Controls by their design names.
  QTreeWidget* lvNews;
  QSplitter* splNews;
  TNewsBrowser* Browser;
  QMenu* mnuCategory;
  QMenu* mnuReadState;
  QAction* mnuAllCategories;
  QAction* mnuCategoryNews;
  QAction* mnuCategoryKnowledgeBase;
  QAction* mnuAllReadStates;
  QAction* mnuRead;
  QAction* mnuUnread;

 signals:
  // The tab caption changed ("News (%d)").
  void CaptionChanged(const QString& caption);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateList();
  void CreateMenus();
  QAction* AddFilter(QMenu* menu, const char* text, TNewsFilter filter);
  void OnFilterClicked(TNewsFilter filter);
  void OnHeaderClicked(int column);
  void OnSelectionChanged(const QList<int>& selected, const QList<int>& deselected);
  void ShowItem(int itemIndex);
  void ShowStartPage();
  void UpdateFilterChecks();
  void UpdateRowFonts();
  void UpdateDateArrow();
  void SetCaption(const std::string& caption);
  bool Loaded() const;
  TRunMode RunMode() const;

  TMainController* FController = nullptr;
  TKorvelNews* FNewsManager = nullptr;
  TNewsListState FState;
  // Set while rows are made or removed: that is not the person changing rows.
  bool FFilling = false;
};

}  // namespace korvel
