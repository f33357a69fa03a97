// The web page of the News browser with its navigation policy: only the pages the client sets
// are shown; a followed link goes to the user's default browser, and only when it is a web
// address or a mail link.
#pragma once

#include <QWebEnginePage>

#include <functional>
#include <string>

namespace korvel {

// Hands a link to the user's default browser (ShellLaunch; tests record instead).
using TLinkOpener = std::function<void(const std::string& url)>;

class TNewsPage : public QWebEnginePage {
  Q_OBJECT

 public:
  // showsPages: the visible page, which shows what setHtml gives it; the hidden page that
  // answers new-window requests shows nothing and hands every target over. opener must
  // outlive the page.
  TNewsPage(QWebEngineProfile* profile, const TLinkOpener& opener, bool showsPages, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  // A link with a window target ("kvlconnect", "_blank") lands in one hidden page, made once,
  // whose first navigation is handed over like any other.
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  void HandOver(const QUrl& url);

  const TLinkOpener& m_opener;
  bool m_showsPages;
  TNewsPage* FNewWindow2WebBrowser = nullptr;
};

}  // namespace korvel
