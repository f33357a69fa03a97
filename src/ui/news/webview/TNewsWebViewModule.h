// The module's entry: makes News views on the web engine.
#pragma once

#include <QObject>

#include <map>

#include "ui/news/INewsWebView.h"

namespace korvel {

class TNewsWebViewModule : public QObject, public INewsWebView {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID KORVEL_NEWS_WEB_VIEW_IID)
  Q_INTERFACES(korvel::INewsWebView)

 public:
  QWidget* CreateView(QWidget* parent, const TNewsWebViewEvents& events) override;
  void SetHtml(QWidget* view, const QString& html) override;

 private:
  // Each view's events, kept here because its pages refer to them.
  std::map<QObject*, TNewsWebViewEvents> m_events;
};

}  // namespace korvel
