// "install_done": the Applications tab right after Install put a version without a setup
// program into the folder the person chose, and the validation that follows found it correct.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/TMainController.h"
#include "common/MessageDialogs.h"
#include "common/TRecordingPresenter.h"
#include "main_window_scene.h"
#include "ui/applications/TKvlAppFrame.h"

namespace korvel::screenshots {
namespace {

constexpr const char* kDemoApp = "Korvel Demo";

class TInstallDoneScene : public TMainWindowScene {
 public:
  TInstallDoneScene() {
    Repository().Publish(
        kDemoApp, "1.0.0.0",
        {{"demo-app", "#!/bin/sh\necho 1.0.0.0\n"}, {"share/readme.txt", "Korvel Demo\n"}},
        {"--process", "demo-app", "--icon", test::DemoIconPath().string()});
    // The person's answer to the folder question: the proposed folder.
    InstallMessagePresenter(m_presenter);
    OpenWindow();
  }
  ~TInstallDoneScene() override {
    CloseWindow();
    InstallMessagePresenter(nullptr);
  }

  bool Ready() override {
    if (!Refreshed()) return false;
    TKvlAppFrame* demo = FrameOf(kDemoApp);
    if (demo == nullptr) return false;
    if (!m_clicked) {
      m_clicked = true;
      QTest::mouseClick(demo->btnUpdate, Qt::LeftButton);
      return false;
    }
    return !Controller().IsBusy() && demo->State().ControlsEnabled() &&
           !demo->State().ProgressShown() && demo->lbInstallationStatus->isVisible();
  }

 private:
  std::shared_ptr<TRecordingPresenter> m_presenter = std::make_shared<TRecordingPresenter>();
  bool m_clicked = false;
};

const bool kRegistered =
    RegisterScene("install_done", [] { return std::make_unique<TInstallDoneScene>(); });

}  // namespace
}  // namespace korvel::screenshots
