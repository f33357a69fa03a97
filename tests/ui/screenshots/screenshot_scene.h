// Scenes for the screenshot program: each scene builds the real widgets of one window, tab or
// dialog so that scripts/screenshot can save its picture. A scene lives in its own .cpp file in
// this folder and registers itself at namespace scope:
//
//   const bool kRegistered = korvel::screenshots::RegisterWidgetScene("language", [] {
//     return std::make_unique<korvel::TFrmChooseLanguage>(...);
//   });
//
// The program runs in a private home (HOME, XDG folders, TMPDIR below a fresh temporary
// folder), with translation started in the requested language before the scene is built.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvel::screenshots {

class TScreenshotScene {
 public:
  virtual ~TScreenshotScene() = default;
  // The widget whose picture is saved. A widget without a parent is shown as a window first.
  virtual QWidget* Widget() = 0;
  // Polled with events running until true (or the program gives up): for scenes that wait for a
  // server, a worker or a timer before they look like the real thing.
  virtual bool Ready() { return true; }
  // The picture; by default the widget's own rendering. Override to grab the screen instead
  // (for example a tray icon and its popup).
  virtual QPixmap Grab();
};

using TSceneFactory = std::function<std::unique_ptr<TScreenshotScene>()>;

// Registers a scene under name; returns true so that it can initialise a namespace-scope
// constant. A second registration of the same name throws std::logic_error at start.
bool RegisterScene(const std::string& name, TSceneFactory factory);
// A scene that is just a widget built by a function.
bool RegisterWidgetScene(const std::string& name, std::function<std::unique_ptr<QWidget>()> build);

// The registered names, sorted; the factory of a name, or null.
std::vector<std::string> SceneNames();
const TSceneFactory* FindScene(const std::string& name);

}  // namespace korvel::screenshots
