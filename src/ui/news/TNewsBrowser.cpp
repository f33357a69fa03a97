#include "ui/news/TNewsBrowser.h"

#include <unistd.h>

#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "common/ShellTools.h"

namespace korvel {

TNewsBrowser::TNewsBrowser(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnlNewsDetail"));
  OpenLink = [](const std::string& url) { ShellLaunch(url); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void TNewsBrowser::EnsureCreated() {
  if (FWebBrowser != nullptr) return;
  // The engine's own sandbox refuses to start as root; an ordinary user keeps it.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  FWebBrowser = new QWebEngineView(this);
  FWebBrowser->setObjectName(QStringLiteral("FWebBrowser"));
  FWebBrowser->setContextMenuPolicy(Qt::NoContextMenu);
  m_page = new TNewsPage(QWebEngineProfile::defaultProfile(), OpenLink, true, FWebBrowser);
  FWebBrowser->setPage(m_page);
  connect(m_page, &QWebEnginePage::loadStarted, this, [this]() { m_shown = false; });
  connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool) {
    m_shown = true;
    emit PageLoaded();
  });
  layout()->addWidget(FWebBrowser);
  if (!m_html.isEmpty()) Load();
}

void TNewsBrowser::ShowHtml(const QString& html) {
  if (html == m_html) return;
  m_html = html;
  m_shown = false;
  if (FWebBrowser != nullptr) Load();
}

void TNewsBrowser::Load() {
  // Written in one piece; the page counts as shown only at loadFinished, never by waiting in
  // a loop that processes events (a refresh arriving there could free what is being shown).
  m_page->setHtml(m_html);
}

}  // namespace korvel
