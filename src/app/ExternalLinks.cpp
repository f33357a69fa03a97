/*
 * Judges a link by its scheme, the text before the first colon, and by whether anything follows.
 */
#include "app/ExternalLinks.h"

#include "config/TextCompare.h"

namespace korvel {

bool IsExternalLinkAllowed(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  const std::string scheme = FoldCase(url.substr(0, colon));
  const std::string rest = url.substr(colon + 1);
  if (scheme == "mailto") return rest.size() > 0;
  return (scheme == "http" || scheme == "https") && rest.size() > 2 && rest.starts_with("//");
}

}  // namespace korvel
