#include "ui/news/TNewsBrowser.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QVBoxLayout>

#include "app/ExternalLinks.h"
#include "common/KvlLogging.h"
#include "common/ShellTools.h"

// Qt's own set-up of the web engine makes this context at start-up; doing it only when the
// News view is first shown keeps a graphics driver out of a client that waits in the tray.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace korvel {

namespace {

const char* const kModuleName = "korvel_news_view";

void ShareGraphicsContext() {
  if (qt_gl_global_share_context() != nullptr) return;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  auto* context = new QOpenGLContext(QCoreApplication::instance());
  if (!context->create()) LogInfo("News view: no OpenGL context; the engine draws without one");
  qt_gl_set_global_share_context(context);
}

}  // namespace

TNewsBrowser::TNewsBrowser(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnlNewsDetail"));
  OpenLink = [](const std::string& url) { ShellLaunch(url); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void TNewsBrowser::EnsureCreated() {
  if (FWebBrowser != nullptr || FModule != nullptr) return;
  // The engine's own sandbox refuses to start as root; an ordinary user keeps it.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  ShareGraphicsContext();
  // Beside the program only: the module runs with the client's rights.
  QPluginLoader loader(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kModuleName));
  FModule = qobject_cast<INewsWebView*>(loader.instance());
  if (FModule == nullptr) {
    LogInfo("News view not available: " + loader.errorString().toStdString());
    return;
  }
  TNewsWebViewEvents events;
  events.HandOver = [this](const QUrl& target) { HandOver(target); };
  events.FrameRefused = [](const QUrl& target) {
    LogInfo("News page: frame not loaded: " + target.toString().toStdString());
  };
  events.NavigationRefused = [](const QUrl& target) {
    LogInfo("News page: navigation not started by the user refused: " +
            target.toString().toStdString());
  };
  events.LoadStarted = [this]() { FShown = false; };
  events.LoadFinished = [this]() {
    FShown = true;
    emit PageLoaded();
  };
  FWebBrowser = FModule->CreateView(this, events);
  FWebBrowser->setObjectName(QStringLiteral("FWebBrowser"));
  layout()->addWidget(FWebBrowser);
  // Written in one piece; the page counts as shown only when the view reports it loaded, never
  // by waiting in a loop that processes events (a refresh arriving there could free what is
  // being shown).
  if (!FHtml.isEmpty()) FModule->SetHtml(FWebBrowser, FHtml);
}

void TNewsBrowser::ShowHtml(const QString& html) {
  if (html == FHtml) return;
  FHtml = html;
  FShown = false;
  if (FWebBrowser != nullptr) FModule->SetHtml(FWebBrowser, FHtml);
}

void TNewsBrowser::HandOver(const QUrl& target) {
  const std::string url = target.toString(QUrl::FullyEncoded).toStdString();
  if (!IsExternalLinkAllowed(url)) {
    LogInfo("News page: link refused: " + url);
    return;
  }
  if (OpenLink) OpenLink(url);
}

}  // namespace korvel
