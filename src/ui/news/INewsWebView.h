// The web view of the News tab as the client sees it. The web engine lives in a module of its
// own (korvel_news_view) that is loaded the first time the News tab is on screen: a client
// waiting in the tray then carries neither the engine's libraries nor a graphics context.
#pragma once

#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <functional>

class QWidget;

namespace korvel {

// What the view reports back.
struct TNewsWebViewEvents {
  // A link the person followed, in the page or into a new window: its target, for the client
  // to hand to the default browser or refuse. The view itself never leaves the page it was given.
  std::function<void(const QUrl& target)> HandOver;
  // A navigation the person did not start (a refresh, a redirect, a form sent, a script, a
  // window opened by itself); it was not followed.
  std::function<void(const QUrl& target)> NavigationRefused;
  // A frame inside the page wanted to load something; it was not loaded.
  std::function<void(const QUrl& target)> FrameRefused;
  std::function<void()> LoadStarted;
  std::function<void()> LoadFinished;
};

class INewsWebView {
 public:
  virtual ~INewsWebView() = default;
  // A view in parent with scripts, plugins and local file access off.
  virtual QWidget* CreateView(QWidget* parent, const TNewsWebViewEvents& events) = 0;
  // Shows a whole page in a view that CreateView made.
  virtual void SetHtml(QWidget* view, const QString& html) = 0;
};

}  // namespace korvel

#define KORVEL_NEWS_WEB_VIEW_IID "korvel.INewsWebView/1"
Q_DECLARE_INTERFACE(korvel::INewsWebView, KORVEL_NEWS_WEB_VIEW_IID)
