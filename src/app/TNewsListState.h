// What the News list shows and remembers, decided without the toolkit: the filters of its two
// header menus, the rows and their order, the tab caption, and the read and keep marks that go
// back into the feed items. The News tab widget draws what this class says.
#pragma once

#include <string>
#include <vector>

#include "news/TListItemData.h"
#include "startup/TRunMode.h"

namespace korvel {

class TKorvelNews;
class TNewsItem;

// Order of the News list by publish date.
enum TDataSortMode { dsAscending, dsDescending };

// The check items of the two filter menus: the category menu opened on the "Category" header
// and the read-state menu opened on the "Subject" header.
enum TNewsFilter { nfAllCategories, nfNews, nfKnowledgeBase, nfAllReadStates, nfRead, nfUnread };

// One row of the list: its data and the texts of columns 1 to 3.
struct TNewsRow {
  TListItemData Data;
  std::string Subject;
  std::string CategoryText;
  std::string DateText;
};

class TNewsListState {
 public:
  // The date column's text: cut before the first "+" when it stands at the second position or
  // later, then trimmed ("Tue, 03 Feb 2015 08:05:09 +0100" gives "Tue, 03 Feb 2015 08:05:09").
  static std::string DateText(const std::string& publishDate);
  // "News" or "Knowledge base": the category column's fixed text and the news page's name.
  static std::string CategoryText(TCategory category);

  bool Checked(TNewsFilter filter) const { return m_checked[filter]; }
  // A menu click: toggles the entry; "All items" also gives both other entries of its menu its
  // new state. The caller refills the list afterwards.
  void ClickFilter(TNewsFilter filter);

  // Replaces the rows by one per item that the filters let through, in sorted order, and sets
  // "All items" of each menu exactly when both other entries are checked. The caption becomes
  // "<newsCaption> (<rows>)" when at least one row is listed and stays as it was otherwise.
  void Fill(const TKorvelNews& news, const std::string& newsCaption);
  void Clear() { m_rows.clear(); }
  const std::vector<TNewsRow>& Rows() const { return m_rows; }

  // The tab caption; LoadNewsList resets it to the bare caption before a fill.
  const std::string& Caption() const { return m_caption; }
  void SetCaption(const std::string& caption) { m_caption = caption; }

  TDataSortMode DateSort() const { return m_dateSort; }
  // A click on the "Date" header: the other order, then sorted again.
  void ToggleDateSort();

  // Rows are bold while unread and not selected, so unread items stand out.
  bool IsBold(int row, bool selected) const;

  // A row's selection changed. Once the list is loaded, marks the row read and returns the
  // index of its feed item when it is to be shown (found, and the window runs in runBasic,
  // which also marks the item read); -1 otherwise.
  int RowSelectionChanged(int row, TKorvelNews* news, bool loaded, TRunMode mode);
  // Any other state change the list reports for a row (focus, selection) keeps it, once the
  // list is loaded.
  void RowStateChanged(int row, bool loaded);
  // ShowFirstNewsItem after the first row was selected: marks it read and kept, and returns its
  // feed item's index whatever the run mode (-1 without rows or item). The item's own read mark
  // follows at the next save.
  int MarkFirstRowShown(const TKorvelNews* news);

  // Copies the rows' marks into their feed items (with keepReadItems, read items are also kept)
  // and writes the state file at path; nothing unless the list is loaded.
  void SaveNewsState(TKorvelNews* news, bool loaded, bool keepReadItems, const std::string& path) const;
  // True when a listed row is unread.
  bool HasUnreadNews() const;

 private:
  bool Passes(const TNewsItem& item) const;
  void Sort();

  bool m_checked[6] = {true, true, true, true, true, true};
  std::vector<TNewsRow> m_rows;
  std::string m_caption;
  TDataSortMode m_dateSort = dsDescending;
};

}  // namespace korvel
