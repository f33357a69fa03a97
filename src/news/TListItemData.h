// What one row of the news list carries: enough to find its item again after a reload.
#pragma once

#include <string>

#include "news/FeedDates.h"
#include "news/TNewsItem.h"

namespace korvel {

// One row of the news list, owned by that row. Items are new objects after every reload, so a
// row keeps the item's ID and category, never a pointer to it.
class TListItemData {
 public:
  TListItemData();

  std::string ID;
  std::string AppName;     // unused by the news list
  std::string AppVersion;  // unused by the news list
  std::string AppRoot;     // unused by the news list
  LocalDateTime Date;      // the publish date as ParseFeedDate reads it
  bool Remember;
  bool AlreadyShown;
  std::string Link;
  TCategory Category;
};

}  // namespace korvel
