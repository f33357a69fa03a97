// The news and knowledge-base feeds as one list, with read and remember marks kept across runs.
#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

#include "news/TNewsItem.h"

namespace korvel {

// All items of both feeds: knowledge-base items first, then news items, each in feed order.
// Loaded and used on the interface thread only. Every load replaces all items, so callers keep
// an item's ID and category across a refresh, never a reference to it.
class TKorvelNews {
 public:
  TKorvelNews();
  virtual ~TKorvelNews();
  TKorvelNews(const TKorvelNews&) = delete;
  TKorvelNews& operator=(const TKorvelNews&) = delete;

  // Number of items.
  int Count() const { return static_cast<int>(FNewsItems.size()); }
  // The item at a 0-based index; throws std::out_of_range outside 0..Count()-1.
  TNewsItem& Items(int index);
  const TNewsItem& Items(int index) const;

  // The news feed file was read successfully on the last load.
  bool NewsLoaded() const { return FNewsLoaded; }
  // The last load produced more items than the list held before it.
  bool NewItemsAvailable() const { return FNewItemsAvailable; }

  // Replaces the list with the knowledge-base items and then the news items; when the news file
  // was read, applies the marks of the state file. Returns NewsLoaded().
  bool LoadNewsData(const std::string& newsFile, const std::string& knowledgeBaseFile);

  // Appends the items of one feed file with both marks clear. False when the file is missing,
  // or is unreadable (then it is deleted; items read before the damage stay listed).
  bool LoadFeedFile(const std::string& path, TCategory category);

  // The first item whose ID matches (trimmed, ignoring case) in that category; -1 when none.
  int IndexOf(const std::string& id, TCategory category) const;

  // The last item whose Link equals link ignoring case; -1 when none.
  int GetIndexByNewsLink(const std::string& link) const;

  // Writes the marks of the current items to the state file at path, through a temporary file
  // in the same folder renamed over it. Failures are silent: the marks are a convenience.
  void WriteOldNews(const std::string& path) const;

  // Applies the state file's marks for both feeds; results are ignored.
  void ReadOldNews();

  // Applies the state file's marks for one feed. True when there is no state file or it was
  // read; false when it was unreadable (then it is deleted; marks set so far stay).
  bool ReadCategoryState(TCategory category);

  // Fills a feed's state element with its "RememberNews" and "ShownNews" ID lists.
  void WriteCategoryState(pugi::xml_node categoryElement, TCategory category) const;

  // The state file both reading and the news tab use: the user data folder + "KorvelOldNews.xml".
  static std::string OldNewsFilePath();

 private:
  std::vector<std::unique_ptr<TNewsItem>> FNewsItems;
  bool FNewsLoaded = false;
  bool FNewItemsAvailable = false;
  std::string FNewsRootName = "News";
  std::string FKnowledgeBaseRootName = "KnowledgeBase";

  const std::string& RootName(TCategory category) const;
  void ApplyCategoryState(const pugi::xml_document& document, TCategory category);
};

}  // namespace korvel
