// "install_progress": the Applications tab while an installed application is updated to its new
// version from a loopback nginx that sends slowly: the bar part-way, the step's label with the
// file, the bytes, the speed and the time left.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "config/RegistryAccess.h"
#include "main_window_scene.h"
#include "ui/applications/TKvlAppFrame.h"

namespace korvel::screenshots {
namespace {

constexpr const char* kApp = "Beam Designer";
// Slow enough that the bar is caught part-way, with a steady speed to show.
constexpr std::uint64_t kBytesPerSecond = 4 << 20;

std::string Filler(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 131 + (i >> 10));
  return content;
}

class TInstallProgressScene : public TMainWindowScene {
 public:
  TInstallProgressScene() {
    Repository().Publish(kApp, "1.0.0.0", {{"beam", test::VersionedProgram("1.0.0.0")}},
                         {"--process", "beam"});
    Repository().Publish(kApp, "2.0.0.0",
                         {{"beam", test::VersionedProgram("2.0.0.0")},
                          {"data/materials.db", Filler(40 << 20)},
                          {"data/sections.db", Filler(12 << 20)}},
                         {"--process", "beam"});
    const std::filesystem::path installed = Temporary() / "opt" / "beam";
    std::filesystem::create_directories(installed);
    std::ofstream(installed / "beam", std::ios::binary) << test::VersionedProgram("1.0.0.0");
    WriteUserRegistryString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\beam", "Path",
                            installed.string());
    OpenWindow(kBytesPerSecond);
  }

  bool Ready() override {
    if (!Refreshed()) return false;
    TKvlAppFrame* frame = FrameOf(kApp);
    if (frame == nullptr) return false;
    if (!m_started) {
      if (!frame->btnUpdate->isVisible()) return false;
      QTest::mouseClick(frame->btnUpdate, Qt::LeftButton);
      m_started = true;
      return false;
    }
    // Part-way through the download, once the speed is measured and the time left shown.
    const QProgressBar& bar = *frame->ProgressBar;
    return bar.maximum() > 0 && bar.value() * 4 > bar.maximum() &&
           frame->lbSetupName->text().contains(" s");
  }

 private:
  bool m_started = false;
};

const bool kRegistered =
    RegisterScene("install_progress", [] { return std::make_unique<TInstallProgressScene>(); });

}  // namespace
}  // namespace korvel::screenshots
