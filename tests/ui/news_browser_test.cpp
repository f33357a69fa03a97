#include "ui/news/TNewsBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <string>
#include <vector>

#include "common/RecordingLogTarget.h"
#include "news/NewsPage.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

// A real web view: pages written with setHtml, links clicked with the mouse.
class NewsBrowserTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    browser.resize(800, 500);
    browser.OpenLink = [this](const std::string& url) { opened.push_back(url); };
    browser.show();
    browser.EnsureCreated();
    ASSERT_NE(Web(), nullptr) << "the web view module is built beside the tests";
  }
  void Show(const std::string& html) {
    browser.ShowHtml(QString::fromStdString(html));
    ASSERT_TRUE(test::ProcessEventsUntil([this] { return browser.PageShown(); }));
  }
  // Runs a script in the client's own world (the page's scripts are off) and waits for its value.
  QVariant Evaluate(const QString& script) {
    QVariant value;
    bool done = false;
    Web()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& result) {
      value = result;
      done = true;
    });
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return done; }));
    return value;
  }
  // Clicks the centre of the link with that text.
  void ClickLink(const QString& text) {
    const QJsonArray centre = QJsonDocument::fromJson(
        Evaluate("(() => { const a = [...document.links].find(l => l.textContent === '" + text +
                 "'); const r = a.getBoundingClientRect(); return JSON.stringify([r.x + r.width / 2, r.y + r.height / 2]); })()")
            .toString()
            .toUtf8()).array();
    ASSERT_EQ(centre.size(), 2) << text.toStdString();
    QWidget* target = Web()->focusProxy();
    const QPoint point(static_cast<int>(centre[0].toDouble()), static_cast<int>(centre[1].toDouble()));
    // The engine reads a hover before the press, as from a real mouse.
    QTest::mouseMove(target, point);
    QTest::mousePress(target, Qt::LeftButton, {}, point, 20);
    QTest::mouseRelease(target, Qt::LeftButton, {}, point, 20);
  }

  // The module's view is the engine's own.
  QWebEngineView* Web() const { return qobject_cast<QWebEngineView*>(browser.View()); }

  TNewsBrowser browser;
  std::vector<std::string> opened;
};

TEST_F(NewsBrowserTest, StartPageRendersOnTheSiteBlue) {
  Show(StartPageHtml());
  const QColor blue(0x00, 0xAE, 0xEF);
  EXPECT_TRUE(test::ProcessEventsUntil([&] {
    const QImage image = Web()->grab().toImage();
    return !image.isNull() && image.pixelColor(image.width() / 2, image.height() - 10) == blue &&
           image.pixelColor(10, 10) == blue;
  }));
}

TEST_F(NewsBrowserTest, ItemShowsItsTitleAndOnlyWebAndMailLinksLeaveForTheDefaultBrowser) {
  const std::string content =
      "<p><a href=\"file:///etc/passwd\">local file</a></p>"
      "<p><a href=\"javascript:document.title='ran'\">script</a></p>"
      "<p><a href=\"mailto:support@korvel.example\">mail</a></p>"
      "<p><a href=\"http://127.0.0.1:9/release-notes/\">release notes</a></p>"
      "<p><A HREF=\"https://127.0.0.1:9/plain/\">plain link</A></p>";
  Show(BuildNewsPage("Korvel Demo 2.0 is coming", content, "News"));
  EXPECT_EQ(Evaluate("document.querySelector('#page_title h1').textContent").toString().toStdString(),
            "Korvel Demo 2.0 is coming");

  ClickLink("local file");
  ClickLink("script");
  ClickLink("release notes");
  ASSERT_TRUE(test::ProcessEventsUntil([this] { return !opened.empty(); }));
  ClickLink("mail");
  ClickLink("plain link");  // no window target: refused in the page itself, handed over too
  ASSERT_TRUE(test::ProcessEventsUntil([this] { return opened.size() >= 3; }));
  // The two later clicks travel through the engine's processes and may arrive in either order.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1:9/release-notes/", "https://127.0.0.1:9/plain/",
                                              "mailto:support@korvel.example"}));
  // The item is still what the view shows.
  EXPECT_EQ(Web()->url().scheme(), QStringLiteral("data"));
  EXPECT_EQ(Evaluate("document.querySelector('#page_title h1').textContent").toString().toStdString(),
            "Korvel Demo 2.0 is coming");
  EXPECT_NE(Evaluate("document.title").toString(), QStringLiteral("ran"));
}

TEST_F(NewsBrowserTest, PagesThatNavigateByThemselvesStayShownAndOnlyAClickLeaves) {
  test::ScopedProcessLog log;
  auto refusals = [&log] {
    std::vector<std::string> lines;
    for (const std::string& text : log.Target().Texts()) {
      if (text.starts_with("News page: navigation not started by the user refused: "))
        lines.push_back(text);
    }
    return lines;
  };
  // A refresh in the item's own text, one in a frame (which is never loaded at all), and the
  // scripted ways, which must not run.
  const std::string content =
      "<meta http-equiv=\"refresh\" content=\"0;url=http://127.0.0.1:9/refreshed/\">"
      "<iframe srcdoc=\"<meta http-equiv='refresh' "
      "content='0;url=http://127.0.0.1:9/framed/'>\"></iframe>"
      "<script>window.location = 'http://127.0.0.1:9/scripted/';</script>"
      "<script>window.open('http://127.0.0.1:9/window/');</script>"
      "<form id=\"sent\" action=\"http://127.0.0.1:9/form/\"></form><script>sent.submit();</script>"
      "<img src=\"x\" onerror=\"location.href = 'http://127.0.0.1:9/handler/'\">"
      "<p><a href=\"http://127.0.0.1:9/clicked/\">read on</a></p>";
  Show(BuildNewsPage("Moved", content, "News"));
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return !opened.empty() || !refusals().empty(); }));
  EXPECT_EQ(opened, std::vector<std::string>{});
  EXPECT_EQ(
      refusals(),
      std::vector<std::string>{
          "News page: navigation not started by the user refused: http://127.0.0.1:9/refreshed/"});

  ClickLink("read on");
  ASSERT_TRUE(test::ProcessEventsUntil([this] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:9/clicked/"});
  EXPECT_EQ(
      Evaluate("document.querySelector('#page_title h1').textContent").toString().toStdString(),
      "Moved");
}

}  // namespace
}  // namespace korvel
