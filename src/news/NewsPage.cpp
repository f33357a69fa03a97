/*
 * Builds two HTML pages as strings: one around a feed item's content, the other a fixed start page
 * with a logo. The item page takes its stylesheet and menu links from the site address and
 * rewrites the content's links before putting the parts together in order. Both pages rely on the
 * same plain text replacement.
 */
#include "news/NewsPage.h"

#include "common/BuildSettings.h"

namespace korvel {

namespace {

// The setting may end in "/"; every link below adds a path that starts with one.
std::string SiteAddress() {
  std::string address = SiteUrl();
  while (!address.empty() && address.back() == '/') address.pop_back();
  // An address of slashes alone ends up empty, which leaves the links below as bare paths such as
  // "/contact/".
  return address;
}

// from must not be empty: find would then match at start again and again, and the loop would not
// end.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string result;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    result.append(text, start, at - start).append(to);
    // Searching goes on behind the match in the source text, so inserted text is not scanned
    // again. The link rewrite depends on this, as its replacement itself contains "href=".
    start = at + from.size();
  }
  result.append(text, start, std::string::npos);
  return result;
}

}  // namespace

std::string BuildNewsPage(const std::string& title, const std::string& content,
                          const std::string& pageName) {
  struct MenuEntry {
    const char* label;
    const char* path;
  };
  static const MenuEntry kMenu[] = {{"KORVEL", "/"},
                                    {"SUPPORT", "/contact/?category=support/"},
                                    {"VIDEOS", "/support/?category=854"}};

  const std::string site = SiteAddress();
  // Textual and case-sensitive, so an upper-case HREF= is left alone.
  const std::string body = ReplaceAll(content, "href=", "target=\"kvlconnect\" href=");

  std::string page;
  page += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
          "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n";
  page += "<html lang=\"en-US\" xml:lang=\"en-US\" xmlns=\"http://www.w3.org/1999/xhtml\">\r\n";
  page += "<head><link rel=\"stylesheet\" type=\"text/css\" media=\"screen\" href=\"" + site +
          "/content/uploads/import/kb/style-rss-new.css\"></head>";
  page += "<body class=\"" + pageName + "\">";
  page += "<div id=\"header\"><div id=\"header_column\"><div id=\"navigation\"><ul id=\"menu\">";
  for (const MenuEntry& entry : kMenu) {
    // The link rewrite ran on the content alone, so menu links keep their own target, "_blank".
    page += "<li><a href=\"" + site + entry.path + "\" target=\"_blank\">" + entry.label + "</a></li>";
  }
  page += "</ul></div>";
  page += "<div id=\"title\"><h1>" + pageName + "</h1></div>";
  page += "<div id=\"page_title\"><h1>" + title + "</h1></div>";
  page += "</div></div>";
  page += "<div id=\"body\">" + body + "</div>";
  page += "<div id=\"footer\"></div></body></html>";
  return page;
}

}  // namespace korvel

namespace korvel {

// The innermost call must handle "&" first; run later, it would turn a fresh "&quot;" into
// "&amp;quot;". In the order used, a"b&c becomes a&quot;b&amp;c.
std::string StartPageHtml() {
  // The logo address is a build setting or an environment value: quote it as attribute text.
  const std::string logo = ReplaceAll(ReplaceAll(ReplaceAll(LogoUrl(), "&", "&amp;"), "\"", "&quot;"), "<", "&lt;");
  return "<html><head><meta charset=\"utf-8\"></head>"
         "<body bgcolor=\"#00AEEF\" style=\"background-color:#00AEEF\">"
         "<p align=\"center\"><br><br><img src=\"" + logo + "\" alt=\"KORVEL logo\"></p>"
         "<p align=\"center\"><font face=\"Arial\" size=\"3\" color=\"#FFFFFF\"><b>Connect</b></font></p>"
         "</body></html>";
}

}  // namespace korvel
