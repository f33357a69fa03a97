/*
 * Builds news pages and compares them byte for byte with a page the fixture spells out by hand, so
 * a change in markup, order or line endings shows up. The fixture sets the site address before
 * each test, and a test that needs another one replaces it before building. Where the builder
 * rewrites links, the expected side receives the body already rewritten. Tests that care about a
 * single address or block search the page for that fragment.
 */
#include "news/NewsPage.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestEnvironment.h"

namespace korvel {
namespace {

class BuildNewsPageTest : public test::HermeticTest {
 protected:
  // ExpectedPage uses the same address without the final slash, so each full comparison also
  // proves that the slash is dropped: "/contact/" must follow "8080" directly, not after a second
  // slash.
  void SetUp() override { SetVariable("KORVEL_SITE_URL", "http://site.test:8080/"); }

  // The page written out piece by piece, independent of how the builder assembles it.
  static std::string ExpectedPage(const std::string& title, const std::string& body,
                                  const std::string& pageName) {
    const std::string site = "http://site.test:8080";
    std::string page;
    page += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n";
    page += "<html lang=\"en-US\" xml:lang=\"en-US\" xmlns=\"http://www.w3.org/1999/xhtml\">\r\n";
    page += "<head><link rel=\"stylesheet\" type=\"text/css\" media=\"screen\" href=\"";
    page += site;
    page += "/content/uploads/import/kb/style-rss-new.css";
    page += "\"></head>";
    // The page name serves twice, as the body class and as the first heading. A name with a space,
    // such as "Knowledge base", therefore gives the body two classes.
    page += "<body class=\"" + pageName + "\">";
    page += "<div id=\"header\">";
    page += "<div id=\"header_column\">";
    page += "<div id=\"navigation\">";
    page += "<ul id=\"menu\">";
    page += "<li><a href=\"" + site + "/" + "\" target=\"_blank\">KORVEL</a></li>";
    page += "<li><a href=\"" + site + "/contact/?category=support/" + "\" target=\"_blank\">SUPPORT</a></li>";
    page += "<li><a href=\"" + site + "/support/?category=854" + "\" target=\"_blank\">VIDEOS</a></li>";
    page += "</ul>";
    page += "</div>";
    page += "<div id=\"title\">";
    page += "<h1>" + pageName + "</h1>";
    page += "</div>";
    page += "<div id=\"page_title\">";
    page += "<h1>" + title + "</h1>";
    page += "</div>";
    page += "</div>";
    page += "</div>";
    page += "<div id=\"body\">" + body + "</div>";
    page += "<div id=\"footer\">";
    page += "</div>";
    page += "</body>";
    page += "</html>";
    return page;
  }
};

TEST_F(BuildNewsPageTest, PageMatchesPieceByPiece) {
  // The entity and the tags must come through untouched; escaping the content again would turn
  // "&amp;" into "&amp;amp;".
  const std::string content = "<p>Größer &amp; <b>besser</b></p>";
  EXPECT_EQ(BuildNewsPage("Release 4.2 – notes", content, "Knowledge base"),
            ExpectedPage("Release 4.2 – notes", content, "Knowledge base"));
}

TEST_F(BuildNewsPageTest, EveryLowerCaseHrefAsksForTheNewsWindow) {
  struct Case {
    std::string content;
    std::string body;
  };
  // The target goes in front of the text "href=" without parsing HTML, so even prose is changed.
  // With an existing target the added one comes second, and HTML parsers keep the first of two
  // equal attributes, so "_self" still wins.
  const Case cases[] = {
      {"<p>No links here.</p>", "<p>No links here.</p>"},
      {"<a href=\"http://a.test/1\">one</a> and <a href='/2'>two</a>",
       "<a target=\"kvlconnect\" href=\"http://a.test/1\">one</a> and "
       "<a target=\"kvlconnect\" href='/2'>two</a>"},
      {"<A HREF=\"/upper\">kept</A>", "<A HREF=\"/upper\">kept</A>"},
      {"write href=x in text", "write target=\"kvlconnect\" href=x in text"},
      {"<a target=\"_self\" href=\"/t\">t</a>",
       "<a target=\"_self\" target=\"kvlconnect\" href=\"/t\">t</a>"},
      {"", ""},
  };
  // The menu links in ExpectedPage keep "_blank" alone, so these comparisons also fail if the
  // rewrite reaches beyond the content.
  for (const Case& c : cases) {
    EXPECT_EQ(BuildNewsPage("T", c.content, "News"), ExpectedPage("T", c.body, "News"))
        << "content: " << c.content;
  }
}

TEST_F(BuildNewsPageTest, EmptyTitleKeepsThePageTitleBlock) {
  const std::string page = BuildNewsPage("", "x", "News");
  EXPECT_EQ(page, ExpectedPage("", "x", "News"));
  EXPECT_NE(page.find("<div id=\"page_title\"><h1></h1></div>"), std::string::npos);
}

TEST_F(BuildNewsPageTest, SiteAddressWithoutTrailingSlashIsUsedAsIs) {
  SetVariable("KORVEL_SITE_URL", "https://other.test");
  const std::string page = BuildNewsPage("T", "", "News");
  EXPECT_NE(page.find("href=\"https://other.test/content/uploads/import/kb/style-rss-new.css\""),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"https://other.test/\" target=\"_blank\">KORVEL</a>"), std::string::npos);
}

TEST_F(BuildNewsPageTest, StartPageShowsTheLogoOnTheSiteBlueWithTheAddressQuoted) {
  SetVariable("KORVEL_LOGO_URL", "http://site.test/logo.png?a=1&b=\"2\"");
  const std::string page = StartPageHtml();
  EXPECT_NE(page.find("#00AEEF"), std::string::npos);
  // A raw quote in the address would end the src attribute early, so it has to arrive as an
  // entity.
  EXPECT_NE(page.find("<img src=\"http://site.test/logo.png?a=1&amp;b=&quot;2&quot;\" alt=\"KORVEL logo\">"),
            std::string::npos);
  EXPECT_NE(page.find("<b>Connect</b>"), std::string::npos);
}

}  // namespace
}  // namespace korvel
