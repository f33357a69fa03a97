/*
 * Keeps the table of scene factories by name. Scene files fill it while their static constants are
 * initialised, and the program later lists the names or fetches one factory and calls it.
 */
#include "screenshot_scene.h"

#include <map>
#include <stdexcept>

namespace korvel::screenshots {

namespace {

// Function-local so registrations from other files' static initialisers find it built.
std::map<std::string, TSceneFactory>& Scenes() {
  static std::map<std::string, TSceneFactory> scenes;
  return scenes;
}

class TWidgetScene : public TScreenshotScene {
 public:
  explicit TWidgetScene(std::unique_ptr<QWidget> widget) : m_widget(std::move(widget)) {}
  QWidget* Widget() override { return m_widget.get(); }

 private:
  std::unique_ptr<QWidget> m_widget;
};

}  // namespace

QPixmap TScreenshotScene::Grab() { return Widget()->grab(); }

bool RegisterScene(const std::string& name, TSceneFactory factory) {
  // emplace keeps the first factory when the name is taken and returns false in second, which
  // exposes the duplicate.
  if (!Scenes().emplace(name, std::move(factory)).second) {
    throw std::logic_error("screenshot scene registered twice: " + name);
  }
  return true;
}

bool RegisterWidgetScene(const std::string& name, std::function<std::unique_ptr<QWidget>()> build) {
  return RegisterScene(name, [build = std::move(build)]() -> std::unique_ptr<TScreenshotScene> {
    // The widget is built when the factory is called, not at registration, because a QWidget needs
    // an existing QApplication.
    return std::make_unique<TWidgetScene>(build());
  });
}

std::vector<std::string> SceneNames() {
  std::vector<std::string> names;
  for (const auto& [name, factory] : Scenes()) names.push_back(name);
  return names;
}

const TSceneFactory* FindScene(const std::string& name) {
  const auto found = Scenes().find(name);
  // The pointer stays valid: nothing erases entries, and inserting into a std::map does not move
  // them.
  return found == Scenes().end() ? nullptr : &found->second;
}

}  // namespace korvel::screenshots
