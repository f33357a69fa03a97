/*
 * Keeps the rows of the News list apart from the feed they come from. Fill copies the items that
 * pass the filters into rows and sorts them; selecting or changing a row then sets marks on the
 * row, and SaveNewsState carries them back to the feed items, matched by ID and category together.
 * A refill reads the marks from the items again, so row marks not saved before it are lost.
 */
#include "app/TNewsListState.h"

#include <algorithm>

#include "common/FormatText.h"
#include "config/TextCompare.h"
#include "news/FeedDates.h"
#include "news/TKorvelNews.h"

namespace korvel {

std::string TNewsListState::DateText(const std::string& publishDate) {
  // Other forms of offset stay in the text: "Tue, 03 Feb 2015 08:05:09 GMT" and a date ending in
  // "-0500" come back whole.
  const std::size_t plus = publishDate.find('+');
  if (plus == std::string::npos || plus == 0) return TrimText(publishDate);
  return TrimText(publishDate.substr(0, plus));
}

// Every category other than icKnowledgeBase reads "News".
std::string TNewsListState::CategoryText(TCategory category) {
  return category == icKnowledgeBase ? "Knowledge base" : "News";
}

void TNewsListState::ClickFilter(TNewsFilter filter) {
  m_checked[filter] = !m_checked[filter];
  if (filter == nfAllCategories || filter == nfAllReadStates) {
    // Relies on the order of TNewsFilter, where each "All items" entry is directly followed by its
    // two others: 0 sets 1 and 2, and 3 sets 4 and 5. Reordering the enum breaks this.
    m_checked[filter + 1] = m_checked[filter];
    m_checked[filter + 2] = m_checked[filter];
  }
}

bool TNewsListState::Passes(const TNewsItem& item) const {
  // "All items" stands for icAllFiles, which no item carries: only the two feeds' entries
  // decide, and "All items" merely follows them.
  const bool categoryChosen = (item.Category == icNews && m_checked[nfNews]) ||
                              (item.Category == icKnowledgeBase && m_checked[nfKnowledgeBase]) ||
                              (item.Category == icAllFiles && m_checked[nfAllCategories]);
  if (!categoryChosen) return false;
  // Both menus have to agree: an unread news item is dropped when nfUnread is off, even with
  // nfNews on.
  return item.AlreadyShown ? m_checked[nfRead] : m_checked[nfUnread];
}

void TNewsListState::Fill(const TKorvelNews& news, const std::string& newsCaption) {
  Clear();
  // Brings "All items" in line after a click on a single entry, which ClickFilter leaves alone.
  // Unchecking nfNews, for example, clears nfAllCategories here.
  m_checked[nfAllCategories] = m_checked[nfNews] && m_checked[nfKnowledgeBase];
  m_checked[nfAllReadStates] = m_checked[nfRead] && m_checked[nfUnread];
  for (int index = 0; index < news.Count(); ++index) {
    const TNewsItem& item = news.Items(index);
    if (!Passes(item)) continue;
    TNewsRow row;
    row.Subject = item.Title;
    row.CategoryText = CategoryText(item.Category);
    row.DateText = DateText(item.PublishDate);
    row.Data.ID = item.ID;
    row.Data.Link = item.Link;
    // The parsed date is what Sort compares; DateText is for display and would order by weekday
    // name.
    row.Data.Date = ParseFeedDate(item.PublishDate);
    row.Data.Category = item.Category;
    row.Data.Remember = item.Remember;
    row.Data.AlreadyShown = item.AlreadyShown;
    m_rows.push_back(std::move(row));
  }
  if (!m_rows.empty()) m_caption = FormatText("%s (%d)", newsCaption, static_cast<int>(m_rows.size()));
  Sort();
}

void TNewsListState::ToggleDateSort() {
  m_dateSort = m_dateSort == dsDescending ? dsAscending : dsDescending;
  Sort();
}

void TNewsListState::Sort() {
  // Stable, so that equal dates keep feed order in both directions.
  std::stable_sort(m_rows.begin(), m_rows.end(), [this](const TNewsRow& left, const TNewsRow& right) {
    // The operands are swapped rather than the result negated: equal dates must compare as false
    // both ways, or std::stable_sort loses the strict ordering it requires.
    return m_dateSort == dsDescending ? right.Data.Date < left.Data.Date : left.Data.Date < right.Data.Date;
  });
}

bool TNewsListState::IsBold(int row, bool selected) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
  return !selected && !m_rows[static_cast<std::size_t>(row)].Data.AlreadyShown;
}

int TNewsListState::RowSelectionChanged(int row, TKorvelNews* news, bool loaded, TRunMode mode) {
  if (news == nullptr || !loaded || row < 0 || row >= static_cast<int>(m_rows.size())) return -1;
  TListItemData& data = m_rows[static_cast<std::size_t>(row)].Data;
  // The row is marked before the lookup, so it turns read even when -1 is returned because the
  // item is gone or the mode is not runBasic. SaveNewsState then passes the mark on if the item
  // exists.
  data.AlreadyShown = true;
  const int index = news->IndexOf(data.ID, data.Category);
  if (index < 0 || mode != runBasic) return -1;
  news->Items(index).AlreadyShown = true;
  return index;
}

void TNewsListState::RowStateChanged(int row, bool loaded) {
  if (!loaded || row < 0 || row >= static_cast<int>(m_rows.size())) return;
  m_rows[static_cast<std::size_t>(row)].Data.Remember = true;
}

int TNewsListState::MarkFirstRowShown(const TKorvelNews* news) {
  if (m_rows.empty()) return -1;
  // The front row follows the current sort: the newest item when descending, the oldest when
  // ascending.
  TListItemData& data = m_rows.front().Data;
  data.AlreadyShown = true;
  data.Remember = true;
  return news == nullptr ? -1 : news->IndexOf(data.ID, data.Category);
}

void TNewsListState::SaveNewsState(TKorvelNews* news, bool loaded, bool keepReadItems,
                                   const std::string& path) const {
  if (news == nullptr || !loaded) return;
  for (const TNewsRow& row : m_rows) {
    const int index = news->IndexOf(row.Data.ID, row.Data.Category);
    // Items hidden by the filters have no row and keep the marks they had. The file is written
    // even when no row is listed.
    if (index < 0) continue;
    TNewsItem& item = news->Items(index);
    item.AlreadyShown = row.Data.AlreadyShown;
    item.Remember = row.Data.Remember;
    if (keepReadItems && item.AlreadyShown) item.Remember = true;
  }
  news->WriteOldNews(path);
}

bool TNewsListState::HasUnreadNews() const {
  // Looks at listed rows alone, so an unread item that a filter hides does not count, and an empty
  // list gives false.
  return std::any_of(m_rows.begin(), m_rows.end(), [](const TNewsRow& row) { return !row.Data.AlreadyShown; });
}

}  // namespace korvel
