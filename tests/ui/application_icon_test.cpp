// The application icon: found beside the program in the build tree and in an installation,
// a stand-in only where neither has it, and shown by the window, the dialogs and the tray.
#include "ui/resources/ApplicationIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>

#include "ui/TfrmMain.h"
#include "ui/tray/TTrayIcon.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class ApplicationIconTest : public test::UiTest {
 protected:
  void WritePng(const fs::path& path, int size, Qt::GlobalColor colour) {
    fs::create_directories(path.parent_path());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
  }

  QPixmap Fallback() {
    QPixmap picture(20, 20);
    picture.fill(Qt::green);
    return picture;
  }
};

TEST_F(ApplicationIconTest, FoundBesideTheProgramOrInItsInstallation) {
  // Build tree: icons/ beside the program.
  const fs::path build = Root() / "build";
  WritePng(build / "icons" / "korvel-connect-16.png", 16, Qt::red);
  WritePng(build / "icons" / "korvel-connect-256.png", 256, Qt::red);
  // Installation: <prefix>/lib/korvel-connect/ and the hicolor theme of the same prefix.
  const fs::path programs = Root() / "usr" / "lib" / "korvel-connect";
  fs::create_directories(programs);
  WritePng(Root() / "usr/share/icons/hicolor/48x48/apps" / (std::string(kApplicationIconName) + ".png"), 48, Qt::blue);

  struct Case {
    fs::path folder;
    QList<QSize> sizes;
    QRgb colour;
  };
  const Case cases[] = {
      {build, {QSize(16, 16), QSize(256, 256)}, qRgb(255, 0, 0)},
      {programs, {QSize(48, 48)}, qRgb(0, 0, 255)},
      {Root() / "elsewhere", {QSize(20, 20)}, qRgb(0, 255, 0)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.folder.string());
    const QIcon icon = ApplicationIconBeside(QString::fromStdString(test.folder.string()), Fallback());
    EXPECT_EQ(icon.availableSizes(), test.sizes);
    const QImage image = icon.pixmap(test.sizes.first()).toImage();
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF, test.colour & 0xFFFFFF);
  }
}

TEST_F(ApplicationIconTest, WindowDialogsAndTrayShowTheApplicationIcon) {
  // The test program has the rendered sizes beside it, as the client has in the build tree.
  const QIcon expected = ApplicationIcon(QPixmap());
  ASSERT_TRUE(expected.availableSizes().contains(QSize(256, 256))) << "icons/ beside the test program";
  EXPECT_EQ(TTrayIcon::Picture(tiDefault).availableSizes(), expected.availableSizes());
  TfrmMain window;
  EXPECT_EQ(QApplication::windowIcon().availableSizes(), expected.availableSizes());
  EXPECT_EQ(window.windowIcon().availableSizes(), expected.availableSizes());
}

}  // namespace
}  // namespace korvel
