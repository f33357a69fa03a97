#include "ui/news/webview/TNewsPage.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include <utility>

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
  // A link with a window target ("kvlconnect", "_blank") lands in one hidden page, made once,
  // whose navigation is reported like any other; a window the page opens by itself is refused.
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) {
            if (!request.isUserInitiated()) {
              if (FEvents.NavigationRefused) FEvents.NavigationRefused(request.requestedUrl());
              return;
            }
            if (FNewWindow2WebBrowser == nullptr) {
              FNewWindow2WebBrowser = new TNewsPage(this->profile(), FEvents, false, this);
            }
            request.openIn(FNewWindow2WebBrowser);
          });
}

bool TNewsPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Typed navigations are the client's own (setHtml); page content cannot start one.
  if (FShowsPages && isMainFrame && type == NavigationTypeTyped) return true;
  if (FShowsPages && !isMainFrame) {
    // A frame inside an item is not something the user asked to open.
    if (FEvents.FrameRefused) FEvents.FrameRefused(url);
    return false;
  }
  // Only a link the person followed may leave: a refresh, a redirect or a form in an item would
  // otherwise open the desktop's browser as soon as the item is shown. (Scripts, which could
  // follow a link by themselves, do not run here.)
  if (type == NavigationTypeLinkClicked) {
    if (FEvents.HandOver) FEvents.HandOver(url);
  } else if (FEvents.NavigationRefused) {
    FEvents.NavigationRefused(url);
  }
  return false;
}

}  // namespace korvel
