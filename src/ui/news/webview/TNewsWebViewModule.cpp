/*
 * Creates web views and feeds them HTML. CreateView ties each view to its own copy of the events,
 * which lives in m_events until the view is destroyed.
 */
#include "ui/news/webview/TNewsWebViewModule.h"

#include <QQuickWindow>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "ui/news/webview/TNewsPage.h"

namespace korvel {

QWidget* TNewsWebViewModule::CreateView(QWidget* parent, const TNewsWebViewEvents& events) {
  // The engine draws through OpenGL with the context the client shared before loading us.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGLRhi);
  auto* view = new QWebEngineView(parent);
  view->setContextMenuPolicy(Qt::NoContextMenu);
  // The page and the handlers below hold this reference; a std::map keeps it valid while other
  // views come and go.
  const TNewsWebViewEvents& kept = m_events[view] = events;
  connect(view, &QObject::destroyed, this, [this](QObject* gone) { m_events.erase(gone); });
  auto* page = new TNewsPage(QWebEngineProfile::defaultProfile(), kept, true, view);
  view->setPage(page);
  connect(page, &QWebEnginePage::loadStarted, view, [&kept]() {
    if (kept.LoadStarted) kept.LoadStarted();
  });
  connect(page, &QWebEnginePage::loadFinished, view, [&kept](bool) {
    if (kept.LoadFinished) kept.LoadFinished();
  });
  return view;
}

void TNewsWebViewModule::SetHtml(QWidget* view, const QString& html) {
  // A null or foreign widget is ignored.
  if (auto* web = qobject_cast<QWebEngineView*>(view)) web->page()->setHtml(html);
}

}  // namespace korvel
