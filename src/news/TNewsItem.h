// One item of the news or knowledge-base feed, and the feed a news list row belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace korvel {

// The feed an item comes from; icAllFiles is carried by no item (the news tab's "all" filter).
enum TCategory : std::uint8_t { icNews = 0, icKnowledgeBase = 1, icAllFiles = 2 };

// One feed item with its read and remember marks.
class TNewsItem {
 public:
  std::string Title;
  std::string Link;
  std::string Content;      // the item's full HTML body ("content:encoded")
  std::string PublishDate;  // as written in the feed; parsed only for display and sorting
  TCategory Category = icNews;
  bool Remember = false;
  bool AlreadyShown = false;
  std::string ID;  // identity within its feed: the guid, else derived from the link

  // The description, or Content when the stored description is empty or only blanks.
  std::string Description() const;
  // The description as stored, without the fall-back.
  const std::string& StoredDescription() const { return FDescription; }
  void SetDescription(std::string description) { FDescription = std::move(description); }

 private:
  std::string FDescription;
};

// The item number in a site news link: the path segment after the first "/news/", when another
// "/" follows it; otherwise empty ("…/news/1234/title" gives "1234", "…/news/1234" gives "").
std::string ParseNewsGUID(const std::string& link);

}  // namespace korvel
