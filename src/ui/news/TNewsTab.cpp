/*
 * Builds the News tab and carries the person's actions from the list to FState and back to the
 * screen. FState holds the filters, the date order and the row marks; FillNewsList makes one list
 * item per row it gives, in the same order, so a row number means the same in both. Selecting a
 * row asks FState which feed item to show, and ShowItem passes that item on to the browser. Code
 * that makes or removes rows sets FFilling, which keeps the selection handlers quiet meanwhile.
 */
#include "ui/news/TNewsTab.h"

#include <QCursor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/TMainController.h"
#include "common/MessageTexts.h"
#include "common/Translate.h"
#include "config/TextCompare.h"
#include "news/NewsPage.h"
#include "news/TKorvelNews.h"
#include "ui/news/TNewsBrowser.h"
#include "ui/widgets/TranslatedText.h"

namespace korvel {

namespace {

constexpr int kListHeight = 193;
constexpr int kMinimumWidth = 720;

// Column widths at design, and the least (and for the keep column also the most) a person may
// give them.
struct ColumnSize {
  int width;
  int minimum;
  // Zero sets no upper limit.
  int maximum;
};
constexpr ColumnSize kColumns[] = {{20, 20, 50}, {284, 100, 0}, {150, 50, 0}, {145, 50, 0}};
constexpr int kSubjectColumn = 1;
constexpr int kCategoryColumn = 2;
constexpr int kDateColumn = 3;


// A selected row arrives as one index per column, so row 2 may come four times; it is kept once,
// in the order first met.
QList<int> Rows(const QModelIndexList& indexes) {
  QList<int> rows;
  for (const QModelIndex& index : indexes) {
    if (!rows.contains(index.row())) rows.append(index.row());
  }
  return rows;
}

}  // namespace

// The menus' action pointers have no value until CreateMenus has run, so nothing before it may
// call UpdateFilterChecks or FillNewsList. Extra height goes to the browser through its stretch
// factor.
TNewsTab::TNewsTab(QWidget* parent) : QWidget(parent) {
  setMinimumWidth(kMinimumWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splNews = new QSplitter(Qt::Vertical, this);
  splNews->setObjectName(QStringLiteral("splNews"));
  splNews->setHandleWidth(3);
  splNews->setChildrenCollapsible(false);
  CreateList();
  Browser = new TNewsBrowser(splNews);
  Browser->setMinimumWidth(kMinimumWidth);
  splNews->addWidget(lvNews);
  splNews->addWidget(Browser);
  splNews->setStretchFactor(0, 0);
  splNews->setStretchFactor(1, 1);
  splNews->setSizes({kListHeight, 10000});
  layout->addWidget(splNews);
  CreateMenus();
}

void TNewsTab::CreateList() {
  lvNews = new QTreeWidget(splNews);
  lvNews->setObjectName(QStringLiteral("lvNews"));
  lvNews->setMinimumWidth(kMinimumWidth);
  lvNews->setRootIsDecorated(false);
  lvNews->setUniformRowHeights(true);
  lvNews->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvNews->setSelectionMode(QAbstractItemView::SingleSelection);
  lvNews->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvNews->setContextMenuPolicy(Qt::NoContextMenu);
  lvNews->setSortingEnabled(false);  // the list state orders the rows
  // The selection stays as visible when the list has no focus.
  QPalette palette = lvNews->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  lvNews->setPalette(palette);
  lvNews->setHeaderLabels({QString(), Tr("Subject"), Tr("Category"), Tr("Date")});
  QHeaderView* header = lvNews->header();
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  // The header takes one minimum for all its sections, so it gets the smallest, 20; the resize
  // handler below enforces the larger ones.
  header->setMinimumSectionSize(kColumns[0].minimum);
  for (int column = 0; column < 4; ++column) lvNews->setColumnWidth(column, kColumns[column].width);
  // Filter menus open on the Subject and Category headers; their arrows hint at that.
  const QIcon down = style()->standardIcon(QStyle::SP_ArrowDown);
  lvNews->headerItem()->setIcon(kSubjectColumn, down);
  lvNews->headerItem()->setIcon(kCategoryColumn, down);
  UpdateDateArrow();
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) { OnHeaderClicked(column); });
  // The design's widths assume a smaller font than this platform's: the date column is never
  // narrower than a whole date in the list's own font, so dates are not cut short.
  QFont bold = lvNews->font();
  bold.setBold(true);  // unread rows are bold
  const int dateMinimum = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Wed, 30 Sep 2026 00:00:00 GMT")) +
                          2 * style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
  if (lvNews->columnWidth(kDateColumn) < dateMinimum) lvNews->setColumnWidth(kDateColumn, dateMinimum);
  // Setting a width from here fires this handler again, and it ends there because a clamped width
  // passes unchanged. Dragging the first column to 70 sets 50, and the second call finds 50
  // allowed; Subject at 60 goes back to 100.
  connect(header, &QHeaderView::sectionResized, this, [this, dateMinimum](int column, int, int size) {
    if (column < 0 || column > 3) return;
    const ColumnSize& limits = kColumns[column];
    int allowed = std::max(size, column == kDateColumn ? std::max(limits.minimum, dateMinimum) : limits.minimum);
    if (limits.maximum > 0) allowed = std::min(allowed, limits.maximum);
    if (allowed != size) lvNews->setColumnWidth(column, allowed);
  });
  connect(lvNews->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            OnSelectionChanged(Rows(selected.indexes()), Rows(deselected.indexes()));
          });
  connect(lvNews->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            if (FFilling) return;
            FState.RowStateChanged(previous.row(), Loaded());
            FState.RowStateChanged(current.row(), Loaded());
          });
}

// Qt flips the check mark itself on a click, but the refill that follows sets it again from
// FState. The handler listens to triggered, which setChecked does not emit, so restoring the marks
// cannot start another refill.
QAction* TNewsTab::AddFilter(QMenu* menu, const char* text, TNewsFilter filter) {
  QAction* action = menu->addAction(Tr(text));
  action->setCheckable(true);
  action->setChecked(true);
  connect(action, &QAction::triggered, this, [this, filter]() { OnFilterClicked(filter); });
  return action;
}

void TNewsTab::CreateMenus() {
  mnuCategory = new QMenu(this);
  mnuCategory->setObjectName(QStringLiteral("mnuCategory"));
  mnuAllCategories = AddFilter(mnuCategory, "All items", nfAllCategories);
  mnuCategoryNews = AddFilter(mnuCategory, "News", nfNews);
  mnuCategoryKnowledgeBase = AddFilter(mnuCategory, "Knowledge base", nfKnowledgeBase);
  mnuReadState = new QMenu(this);
  mnuReadState->setObjectName(QStringLiteral("mnuReadState"));
  mnuAllReadStates = AddFilter(mnuReadState, "All items", nfAllReadStates);
  mnuRead = AddFilter(mnuReadState, "Read", nfRead);
  mnuUnread = AddFilter(mnuReadState, "Unread", nfUnread);
}

// Keeps the pointer without taking ownership, so the feed object must live as long as this tab
// uses it. Null is stored too, and then the caption, rows and page stay as they were.
bool TNewsTab::LoadNewsList(TKorvelNews* news) {
  FNewsManager = news;
  if (news == nullptr) return false;
  SetCaption(MessageTexts().NewsCaption);
  ShowStartPage();
  FillNewsList();
  // A feed with items can still give no rows when the filters hide them all; the start page then
  // stays.
  if (news->Count() > 0 && lvNews->topLevelItemCount() > 0) ShowFirstNewsItem();
  return true;
}

void TNewsTab::FillNewsList() {
  ClearNewsList();
  if (FNewsManager == nullptr) return;
  // Set only after ClearNewsList, which ends by resetting the flag to false.
  FFilling = true;
  FState.Fill(*FNewsManager, MessageTexts().NewsCaption);
  for (const TNewsRow& row : FState.Rows()) {
    auto* item = new QTreeWidgetItem(lvNews);
    item->setText(kSubjectColumn, QString::fromStdString(row.Subject));
    item->setText(kCategoryColumn, QString::fromStdString(row.CategoryText));
    item->setText(kDateColumn, QString::fromStdString(row.DateText));
  }
  // Cleared before the first row is made current below, so that OnSelectionChanged handles that
  // selection.
  FFilling = false;
  UpdateFilterChecks();
  SetCaption(FState.Caption());
  UpdateRowFonts();
  if (lvNews->topLevelItemCount() == 0) {
    ShowStartPage();
  } else {
    lvNews->setCurrentItem(lvNews->topLevelItem(0));
  }
}

// After FillNewsList row 0 is already selected, and selecting it again raises no selection change;
// the item is therefore marked and shown directly here.
void TNewsTab::ShowFirstNewsItem() {
  if (lvNews->topLevelItemCount() == 0) return;
  lvNews->setCurrentItem(lvNews->topLevelItem(0));
  ShowItem(FState.MarkFirstRowShown(FNewsManager));
  UpdateRowFonts();
}

void TNewsTab::SaveNewsState(bool keepReadItems) {
  if (FController == nullptr) return;
  FState.SaveNewsState(FNewsManager, Loaded(), keepReadItems,
                        FController->KorvelServerManager().DefaultServer().OldNewsXml);
}

// Empties widget and state together, so their row numbers keep matching. The flag keeps the
// deselection from reaching FState, and it is false on return whatever it was before.
void TNewsTab::ClearNewsList() {
  FFilling = true;
  lvNews->clearSelection();
  lvNews->clear();
  FState.Clear();
  FFilling = false;
}

void TNewsTab::RenderNewsContent(const std::string& content, const std::string& title,
                                 const std::string& pageName) {
  if (RunMode() == runSilent) return;
  const std::string startPage = StartPageHtml();
  // The start page goes out as it is; other content is first built into a page with its title and
  // category.
  const std::string page = SameTextTrimmed(content, startPage) ? startPage : BuildNewsPage(title, content, pageName);
  Browser->ShowHtml(QString::fromStdString(page));
}

void TNewsTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only now is the News view really on screen; a client waiting in the tray never gets here.
  Browser->EnsureCreated();
}

void TNewsTab::OnFilterClicked(TNewsFilter filter) {
  FState.ClickFilter(filter);
  FillNewsList();
}

// The check marks are refreshed before a menu opens. For the date column the order must be
// switched first, because FillNewsList takes the rows as FState orders them. The first column does
// nothing.
void TNewsTab::OnHeaderClicked(int column) {
  if (column == kSubjectColumn) {
    UpdateFilterChecks();
    mnuReadState->popup(QCursor::pos());
  } else if (column == kCategoryColumn) {
    UpdateFilterChecks();
    mnuCategory->popup(QCursor::pos());
  } else if (column == kDateColumn) {
    FState.ToggleDateSort();
    UpdateDateArrow();
    FillNewsList();
  }
}

// Rows left are handled before the row entered. They get runSilent instead of the real mode and
// their result is dropped, so leaving a row renders no page. Bold depends on the selection, so the
// fonts follow last.
void TNewsTab::OnSelectionChanged(const QList<int>& selected, const QList<int>& deselected) {
  if (FFilling) return;
  for (const int row : deselected) FState.RowSelectionChanged(row, FNewsManager, Loaded(), runSilent);
  for (const int row : selected) ShowItem(FState.RowSelectionChanged(row, FNewsManager, Loaded(), RunMode()));
  UpdateRowFonts();
}

// The index counts feed items, not list rows: with filters or another order, row 0 may be item 5.
// A negative or too large index leaves the page as it is.
void TNewsTab::ShowItem(int itemIndex) {
  if (FNewsManager == nullptr || itemIndex < 0 || itemIndex >= FNewsManager->Count()) return;
  const TNewsItem& item = FNewsManager->Items(itemIndex);
  RenderNewsContent(item.Description(), item.Title, TNewsListState::CategoryText(item.Category));
}

void TNewsTab::ShowStartPage() {
  const std::string startPage = StartPageHtml();
  RenderNewsContent(startPage, std::string(), std::string());
}

void TNewsTab::UpdateFilterChecks() {
  const std::pair<QAction*, TNewsFilter> entries[] = {
      {mnuAllCategories, nfAllCategories}, {mnuCategoryNews, nfNews},   {mnuCategoryKnowledgeBase, nfKnowledgeBase},
      {mnuAllReadStates, nfAllReadStates}, {mnuRead, nfRead},           {mnuUnread, nfUnread}};
  for (const auto& [action, filter] : entries) action->setChecked(FState.Checked(filter));
}

// Starts from the list's own font each time, so a row that is no longer bold loses it too.
void TNewsTab::UpdateRowFonts() {
  for (int row = 0; row < lvNews->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = lvNews->topLevelItem(row);
    QFont font = lvNews->font();
    font.setBold(FState.IsBold(row, item->isSelected()));
    for (int column = 0; column < 4; ++column) item->setFont(column, font);
  }
}

void TNewsTab::UpdateDateArrow() {
  lvNews->headerItem()->setIcon(
      kDateColumn, style()->standardIcon(FState.DateSort() == dsDescending ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp));
}

// FState is updated before the signal, so a slot that calls Caption() reads the new text.
void TNewsTab::SetCaption(const std::string& caption) {
  FState.SetCaption(caption);
  emit CaptionChanged(QString::fromStdString(caption));
}

bool TNewsTab::Loaded() const { return FController != nullptr && FController->NewsLoaded(); }

// Without a controller the mode is runBasic, so RenderNewsContent still draws.
TRunMode TNewsTab::RunMode() const { return FController == nullptr ? runBasic : FController->AppRunMode(); }

}  // namespace korvel
