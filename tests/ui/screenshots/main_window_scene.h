// The main window on its Applications tab against a loopback repository that the scene publishes
// with the real tool, as a person sees it after the start-up refresh. A scene derives from it,
// publishes its applications into Repository() and then calls OpenWindow().
#pragma once

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "screenshot_scene.h"
#include "support/PublishedRepository.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"

namespace korvel {
class TKvlAppFrame;
class TMainController;
}  // namespace korvel

namespace korvel::screenshots {

class TMainWindowScene : public TScreenshotScene {
 public:
  ~TMainWindowScene() override;

  QWidget* Widget() override { return &m_window; }

 protected:
  TMainWindowScene();

  // The scene's private temporary folder (TMPDIR); the repository lives in its "server".
  static std::filesystem::path Temporary();

  // Serves the repository (each answer at most bytesPerSecond when above 0) with its feed and
  // the beta channel, makes it the client's server and site, and starts the window on it as a
  // beta user, whose tab lists more than the client itself.
  void OpenWindow(std::uint64_t bytesPerSecond = 0);
  // Starts the window's controller on the server OpenWindow chose, as a program start does.
  void StartWindow();
  // Lets go of the window's controller; for a scene that must undo something after it.
  void CloseWindow();

  // The start-up refresh (or the last one) is over and the applications are loaded.
  bool Refreshed() const;
  // The shown frame of the application, or null.
  TKvlAppFrame* FrameOf(const char* name) const;

  test::PublishedRepository& Repository() { return m_repository; }
  TMainController& Controller() { return *m_controller; }

 private:
  test::PublishedRepository m_repository;
  TQtDispatcher m_dispatcher;
  TQtRefreshTimer m_timer;
  TfrmMain m_window;
  std::unique_ptr<TMainController> m_controller;
};

}  // namespace korvel::screenshots
