// The XHTML page the news tab shows for one feed item.
#pragma once

#include <string>

namespace korvel {

// Wraps an item's HTML content in a complete page with the site's header, menu, the page name
// and the item's title. Every "href=" in the content gains target="kvlconnect" so that the news
// tab sees each followed link as a new-window request. Title, content and page name go in as
// they are: the content is HTML meant to render. Links point at SiteUrl() without trailing "/".
std::string BuildNewsPage(const std::string& title, const std::string& content,
                          const std::string& pageName);

}  // namespace korvel

namespace korvel {

// The page shown before any item: the site's blue (#00AEEF), the logo from LogoUrl() centred,
// and below it "Connect" in bold white.
std::string StartPageHtml();

}  // namespace korvel
