/*
 * Runs a real main window and controller on a locally served repository for the scenes that derive
 * from it. OpenWindow writes the feed, starts the server and sets the client's addresses before
 * StartWindow creates the controller, so a scene publishes its applications first. After that the
 * scene polls Refreshed and FrameOf until CloseWindow takes the controller away.
 */
#include "main_window_scene.h"

#include <QTabWidget>

#include <cstdlib>

#include "app/TMainController.h"
#include "common/ParametersParser.h"
#include "startup/HiddenSettings.h"
#include "ui/applications/TKvlAppFrame.h"

namespace korvel::screenshots {

TMainWindowScene::TMainWindowScene() : m_repository(Temporary() / "server") {}

TMainWindowScene::~TMainWindowScene() { CloseWindow(); }

std::filesystem::path TMainWindowScene::Temporary() {
  return std::filesystem::path(std::getenv("TMPDIR"));
}

// Call this once per scene: creating the Beta link throws if the link already exists.
void TMainWindowScene::OpenWindow(std::uint64_t bytesPerSecond) {
  m_repository.PublishFeed();
  // The beta channel below Beta/ of the update server offers the same catalogue.
  std::filesystem::create_directory_symlink(".", m_repository.Repository() / "Beta");
  m_repository.Serve(bytesPerSecond);
  ::setenv("KORVEL_DEFAULT_SERVER_URL", m_repository.BaseUrl().c_str(), 1);
  ::setenv("KORVEL_SITE_URL", m_repository.BaseUrl().c_str(), 1);
  StartWindow();
}

void TMainWindowScene::StartWindow() {
  // Without a channel beyond the release channel the tab lists only the client itself.
  TParametersParser::ReplaceForTesting({"--KVL_BETA_USER"});
  ResetStartFlagsForTesting();

  // A second start needs CloseWindow first, or this assignment destroys the old controller while
  // the window still points to it.
  m_controller = std::make_unique<TMainController>(m_window, m_timer, m_dispatcher);
  m_window.SetController(m_controller.get());
  m_controller->GoMode(runBasic);
  m_window.pcMain->setCurrentWidget(m_window.tsApplications);
}

void TMainWindowScene::CloseWindow() {
  // Detach before destroying, so that the window is not left with a dangling pointer.
  m_window.SetController(nullptr);
  m_controller.reset();
}

bool TMainWindowScene::Refreshed() const {
  return m_controller->KorvelServerManager().RunState() == rsStandby &&
         m_controller->ApplicationsLoaded();
}

TKvlAppFrame* TMainWindowScene::FrameOf(const char* name) const {
  for (auto* frame : m_window.findChildren<TKvlAppFrame*>()) {
    // isHidden is false for a frame that merely sits on a tab not in front, where isVisible would
    // be false too.
    if (frame->AppName() == name && !frame->isHidden()) return frame;
  }
  return nullptr;
}

}  // namespace korvel::screenshots
