#include "ui/news/webview/TNewsPage.h"

#include <QWebEngineSettings>

namespace korvel {

TNewsPage::TNewsPage(QWebEngineProfile* profile, const TNewsWebViewEvents& events, bool showsPages, QObject* parent)
    : QWebEnginePage(profile, parent), FEvents(events), FShowsPages(showsPages) {
  // Feed HTML renders as HTML, but nothing in it runs, plugs in, reads local files or opens
  // windows of its own; a file dropped onto the view must not replace the page either.
  QWebEngineSettings* page = settings();
  page->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  page->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  page->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  page->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  page->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  page->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  page->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

bool TNewsPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Typed navigations are the client's own (setHtml); page content cannot start one.
  if (FShowsPages && isMainFrame && type == NavigationTypeTyped) return true;
  if (isMainFrame || !FShowsPages) {
    if (FEvents.HandOver) FEvents.HandOver(url);
  } else if (FEvents.FrameRefused) {
    // A frame inside an item is not something the user asked to open.
    FEvents.FrameRefused(url);
  }
  return false;
}

QWebEnginePage* TNewsPage::createWindow(WebWindowType /*type*/) {
  if (FNewWindow2WebBrowser == nullptr) FNewWindow2WebBrowser = new TNewsPage(profile(), FEvents, false, this);
  return FNewWindow2WebBrowser;
}

}  // namespace korvel
