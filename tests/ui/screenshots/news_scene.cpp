// "news": the main window's News tab over the demo feeds (five news and three knowledge-base
// items, some read), as the window shows it after its start-up load, the newest item open.
#include <QElapsedTimer>

#include <cstdlib>
#include <memory>

#include "app/TMainController.h"
#include "common/ParametersParser.h"
#include "config/Folders.h"
#include "screenshot_scene.h"
#include "startup/HiddenSettings.h"
#include "support/DemoFeeds.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/news/TNewsBrowser.h"
#include "ui/news/TNewsTab.h"

namespace korvel::screenshots {
namespace {

class TNewsScene : public TScreenshotScene {
 public:
  TNewsScene() {
    // Nothing is fetched: the feeds are on disk, and the page's site links lead nowhere.
    ::setenv("KORVEL_DEFAULT_SERVER_URL", "http://127.0.0.1:9/", 1);
    ::setenv("KORVEL_SITE_URL", "http://127.0.0.1:9", 1);
    TParametersParser::ReplaceForTesting({"--AUTOREFRESH_OFF"});
    ResetStartFlagsForTesting();
    test::InstallDemoFeeds(GetUserDataFolder());
    m_controller = std::make_unique<TMainController>(m_window, m_timer, m_dispatcher);
    m_window.SetController(m_controller.get());
    m_controller->GoMode(runBasic);
  }
  ~TNewsScene() override {
    m_window.SetController(nullptr);
    m_controller.reset();
  }

  QWidget* Widget() override { return &m_window; }
  bool Ready() override {
    if (!m_window.NewsTab->Browser->PageShown()) return false;
    // The engine paints a moment after it reports the page loaded.
    if (!m_shownFor.isValid()) m_shownFor.start();
    return m_shownFor.elapsed() > 700;
  }

 private:
  TQtDispatcher m_dispatcher;
  TQtRefreshTimer m_timer;
  TfrmMain m_window;
  std::unique_ptr<TMainController> m_controller;
  QElapsedTimer m_shownFor;
};

const bool kRegistered = RegisterScene("news", [] { return std::make_unique<TNewsScene>(); });

}  // namespace
}  // namespace korvel::screenshots
