/*
 * Pins down two rules for news items. A blank description gives way to the content when read,
 * though the stored value stays as set, and a link yields an id only from the segment between the
 * first "/news/" and the next slash.
 */
#include "news/TNewsItem.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

TEST(TNewsItem, DescriptionFallsBackToContentWhenBlank) {
  TNewsItem item;
  item.Content = "<p>full body</p>";
  for (const std::string blank : {"", "   ", " \t\r\n "}) {
    item.SetDescription(blank);
    EXPECT_EQ(item.Description(), "<p>full body</p>") << "description: \"" << blank << "\"";
    EXPECT_EQ(item.StoredDescription(), blank);
  }
  // Blanks around real text do not make it blank, and they come back untrimmed.
  item.SetDescription(" short ");
  EXPECT_EQ(item.Description(), " short ");
}

TEST(ParseNewsGUID, SegmentAfterNewsNeedsAClosingSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://www.site.test/news/1234/", "1234"},
      {"https://www.site.test/news/1234/some-title", "1234"},
      {"https://www.site.test/news/77/title-text", "77"},
      {"https://www.site.test/news/1234", ""},
      {"https://www.site.test/blog/1234/", ""},
      {"https://www.site.test/News/1234/", ""},  // the marker is matched exactly
      {"/news//x", ""},
      {"/news/a/news/b/", "a"},  // the first marker counts
      {"", ""},
  };
  for (const auto& [link, id] : cases) {
    EXPECT_EQ(ParseNewsGUID(link), id) << "link: " << link;
  }
}

}  // namespace
}  // namespace korvel
