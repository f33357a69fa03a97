// The detail panel of the News tab: the embedded web view, made only when first needed.
#pragma once

#include <QString>
#include <QWidget>

#include "ui/news/TNewsPage.h"

class QWebEngineView;

namespace korvel {

class TNewsBrowser : public QWidget {
  Q_OBJECT

 public:
  explicit TNewsBrowser(QWidget* parent = nullptr);

  // Makes the web view, which starts the engine's processes (about 1.5 s and 250 MB), so it
  // happens only once the News tab is really on screen; later calls do nothing.
  void EnsureCreated();
  bool IsCreated() const { return FWebBrowser != nullptr; }

  // Shows a whole page, now or as soon as the view exists.
  void ShowHtml(const QString& html);
  // The page last given has been loaded in full.
  bool PageShown() const { return m_shown; }
  const QString& CurrentHtml() const { return m_html; }
  QWebEngineView* View() const { return FWebBrowser; }

  // Where followed links go: the desktop's opener unless a test replaces it.
  TLinkOpener OpenLink;

 signals:
  // The page given last finished loading.
  void PageLoaded();

 private:
  void Load();

  QWebEngineView* FWebBrowser = nullptr;
  TNewsPage* m_page = nullptr;
  QString m_html;
  bool m_shown = false;
};

}  // namespace korvel
