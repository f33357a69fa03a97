/*
 * Chooses the text that describes an item and cuts the item number out of a site link, without
 * changing any state.
 */
#include "news/TNewsItem.h"

#include "config/TextCompare.h"

namespace korvel {

std::string TNewsItem::Description() const {
  return SameTextTrimmed(FDescription, "") ? Content : FDescription;
}

std::string ParseNewsGUID(const std::string& link) {
  static const std::string kMarker = "/news/";
  const std::size_t marker = link.find(kMarker);
  if (marker == std::string::npos) return std::string();
  const std::size_t start = marker + kMarker.size();
  // The search begins behind the marker, so the marker's own closing slash cannot end the number.
  const std::size_t end = link.find('/', start);
  if (end == std::string::npos) return std::string();
  return link.substr(start, end - start);
}

}  // namespace korvel
