// The web page of the News view with its navigation policy: only the pages the client sets are
// shown; every other navigation is refused and its target reported for the client to decide.
#pragma once

#include <QWebEnginePage>

#include "ui/news/INewsWebView.h"

namespace korvel {

class TNewsPage : public QWebEnginePage {
  Q_OBJECT

 public:
  // showsPages: the visible page, which shows what setHtml gives it; the hidden page that
  // answers new-window requests shows nothing and reports every target. events must outlive
  // the page.
  TNewsPage(QWebEngineProfile* profile, const TNewsWebViewEvents& events, bool showsPages, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

 private:
  const TNewsWebViewEvents& FEvents;
  bool FShowsPages;
  TNewsPage* FNewWindow2WebBrowser = nullptr;
};

}  // namespace korvel
