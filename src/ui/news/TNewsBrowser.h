// The detail panel of the News tab: the embedded web view, made only when first needed.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "ui/news/INewsWebView.h"

namespace korvel {

// Hands a link to the user's default browser (ShellLaunch; tests record instead).
using TLinkOpener = std::function<void(const std::string& url)>;

class TNewsBrowser : public QWidget {
  Q_OBJECT

 public:
  explicit TNewsBrowser(QWidget* parent = nullptr);

  // Loads the web view module and makes the view, which starts the engine's processes (about
  // 1.5 s and 250 MB), so it happens only once the News tab is really on screen; later calls do
  // nothing. Without the module the panel stays empty (logged).
  void EnsureCreated();
  bool IsCreated() const { return FWebBrowser != nullptr; }

  // Shows a whole page, now or as soon as the view exists.
  void ShowHtml(const QString& html);
  // The page last given has been loaded in full.
  bool PageShown() const { return FShown; }
  const QString& CurrentHtml() const { return FHtml; }
  // The web engine's view (a QWebEngineView), or null before EnsureCreated.
  QWidget* View() const { return FWebBrowser; }

  // Where followed web and mail links go: the desktop's opener unless a test replaces it.
  TLinkOpener OpenLink;

 signals:
  // The page given last finished loading.
  void PageLoaded();

 private:
  void HandOver(const QUrl& target);

  INewsWebView* FModule = nullptr;
  QWidget* FWebBrowser = nullptr;
  QString FHtml;
  bool FShown = false;
};

}  // namespace korvel
