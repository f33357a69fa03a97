#include "ui/news/TNewsPage.h"

#include <QWebEngineSettings>

#include "app/ExternalLinks.h"
#include "common/KvlLogging.h"

namespace korvel {

TNewsPage::TNewsPage(QWebEngineProfile* profile, const TLinkOpener& opener, bool showsPages, QObject* parent)
    : QWebEnginePage(profile, parent), m_opener(opener), m_showsPages(showsPages) {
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
  if (m_showsPages && isMainFrame && type == NavigationTypeTyped) return true;
  if (isMainFrame || !m_showsPages) {
    HandOver(url);
  } else {
    // A frame inside an item is not something the user asked to open.
    LogInfo("News page: frame not loaded: " + url.toString().toStdString());
  }
  return false;
}

QWebEnginePage* TNewsPage::createWindow(WebWindowType /*type*/) {
  if (FNewWindow2WebBrowser == nullptr) {
    FNewWindow2WebBrowser = new TNewsPage(profile(), m_opener, false, this);
  }
  return FNewWindow2WebBrowser;
}

void TNewsPage::HandOver(const QUrl& url) {
  const std::string target = url.toString(QUrl::FullyEncoded).toStdString();
  if (!IsExternalLinkAllowed(target)) {
    LogInfo("News page: link refused: " + target);
    return;
  }
  if (m_opener) m_opener(target);
}

}  // namespace korvel
