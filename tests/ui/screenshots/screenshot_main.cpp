// KorvelScreenshots: builds the real widgets of one registered scene and saves their picture.
//   KorvelScreenshots --scene=NAME --output=FILE.png [--language=CODE]
//   KorvelScreenshots --list
// It needs a display (scripts/screenshot provides a private Xvfb) and runs in a private home,
// so nothing of the person's own settings is read or changed.
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/THeadlessPresenter.h"
#include "common/Translate.h"
#include "screenshot_scene.h"
#include "support/TestEnvironment.h"

namespace {

using korvel::screenshots::TScreenshotScene;

// A scene that waits for a server gets this long; a hang guard, not a measurement.
constexpr qint64 kReadyLimitMs = 60000;
// Lets layouts, fonts and late repaints settle before the picture is taken.
constexpr qint64 kSettleMs = 400;

std::string Value(const std::string& argument, const std::string& key) {
  const std::string prefix = "--" + key + "=";
  return argument.rfind(prefix, 0) == 0 ? argument.substr(prefix.size()) : std::string();
}

void RunEvents(qint64 milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

int Shoot(const std::string& sceneName, const std::string& output) {
  const auto* factory = korvel::screenshots::FindScene(sceneName);
  if (factory == nullptr) {
    std::fprintf(stderr, "KorvelScreenshots: no scene named \"%s\" (--list shows them)\n", sceneName.c_str());
    return 2;
  }
  std::unique_ptr<TScreenshotScene> scene = (*factory)();
  QWidget* widget = scene->Widget();
  if (widget->parentWidget() == nullptr) widget->show();
  QElapsedTimer waited;
  waited.start();
  while (!scene->Ready()) {
    if (waited.elapsed() > kReadyLimitMs) {
      std::fprintf(stderr, "KorvelScreenshots: the scene \"%s\" did not become ready\n", sceneName.c_str());
      return 1;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  RunEvents(kSettleMs);
  if (!scene->Grab().save(QString::fromStdString(output), "PNG")) {
    std::fprintf(stderr, "KorvelScreenshots: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("%s\n", output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sceneName;
  std::string output;
  std::string language = "en";
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--list") {
      for (const std::string& name : korvel::screenshots::SceneNames()) std::printf("%s\n", name.c_str());
      return 0;
    }
    if (!Value(argument, "scene").empty()) sceneName = Value(argument, "scene");
    if (!Value(argument, "output").empty()) output = Value(argument, "output");
    if (!Value(argument, "language").empty()) language = Value(argument, "language");
  }
  if (sceneName.empty() || output.empty()) {
    std::fprintf(stderr, "usage: KorvelScreenshots --scene=NAME --output=FILE.png [--language=CODE] | --list\n");
    return 2;
  }
  try {
    korvel::test::ScopedTestHome home;
    home.SetVariable("KORVEL_TEST_SHARED_CACHE_ROOT", (home.Root() / "shared").string() + "/");
    // Scenes talk to loopback servers only; the machine's own routes must not decide that.
    home.SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // English is the untranslated text; any other language is forced (and remembered only in
    // the private home).
    korvel::InitTranslation(language == "en" ? std::string() : language, language == "en");
    korvel::BuildMessageTexts();
    // A box would stop the scene with nobody to answer it; its text goes to standard error.
    korvel::InstallMessagePresenter(std::make_shared<korvel::THeadlessPresenter>());
    const int code = Shoot(sceneName, output);
    korvel::InstallMessagePresenter(nullptr);
    return code;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "KorvelScreenshots: %s\n", error.what());
    return 1;
  }
}
