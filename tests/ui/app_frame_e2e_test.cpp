// The application frame end to end: real clicks on a real frame of the main window, the real
// workers, and an update server that is a loopback nginx serving a repository published with
// KorvelPublish (two versions, change logs, an icon and a setup program). Every test checks the
// installation folder by digests and what the frame shows afterwards.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include <spawn.h>
#include <sys/wait.h>
#include <map>
#include <sstream>
#include <stdexcept>

#include "app/TMainController.h"
#include "catalogue/TKorvelApplications.h"
#include "common/MessageTexts.h"
#include "common/ParametersParser.h"
#include "config/RegistryAccess.h"
#include "engine/HashCalculator.h"
#include "startup/HiddenSettings.h"
#include "support/NginxServer.h"
#include "support/PublishedRepository.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/applications/TKvlAppFrame.h"
#include "ui/widgets/TKvlLinkLabel.h"
#include "ui_test_support.h"

extern char** environ;

namespace korvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kApp = "Beam Designer";
constexpr const char* kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\beam";

using Files = std::map<std::string, std::string>;

Files VersionFiles(const std::string& version, const std::string& table) {
  return {{"beam", test::VersionedProgram(version)}, {"data/table.txt", table}};
}

class AppFrameEndToEndTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    repository = std::make_unique<test::PublishedRepository>(Root() / "server");
    m_v1 = VersionFiles("1.0.0.0", "table v1");
    m_v2 = VersionFiles("2.0.0.0", std::string(4 << 20, 't'));
    for (const auto& [version, files] : {std::pair{"1.0.0.0", m_v1}, std::pair{"2.0.0.0", m_v2}}) {
      const fs::path changes = Root() / "notes" / (std::string("changes-") + version + ".txt");
      test::WriteTextFile(changes, std::string("Changes of ") + version);
      const fs::path setup = Root() / "notes" / (std::string("setup-") + version + ".sh");
      // What a setup program does: put the staged files in place and register the program.
      test::WriteTextFile(
          setup,
          "#!/bin/sh\n"
          "touch '" +
              (Root() / "setup-started").string() +
              "'\n"
              "while [ -e '" +
              (Root() / "setup-hold").string() +
              "' ]; do sleep 0.05; done\n"
              "mkdir -p '" +
              Install().string() +
              "' \"$XDG_CONFIG_HOME/Korvel\" && cp -R \"$(dirname \"$0\")/files/.\" '" +
              Install().string() + "' && printf '[%s]\\nPath=%s\\n' '" + kAppPaths + "' '" +
              Install().string() + "' >> \"$XDG_CONFIG_HOME/Korvel/settings.ini\"\n");
      repository->Publish(kApp, version, files,
                          {"--process", "beam", "--changes", changes.string(), "--icon",
                           test::DemoIconPath().string(), "--setup", setup.string()});
    }
    repository->PublishFeed();
    fs::create_directory_symlink(".", repository->Repository() / "Beta");
    repository->Serve();
    SetVariable("KORVEL_DEFAULT_SERVER_URL", repository->BaseUrl());
    SetVariable("KORVEL_SITE_URL", repository->BaseUrl());
    SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
    // The desktop's opener is a stand-in that notes what it was asked to open.
    test::WriteTextFile(Root() / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" +
                                                         (Root() / "opened.txt").string() + "'\n");
    fs::permissions(Root() / "bin" / "xdg-open", fs::perms::owner_all);
    SetVariable("PATH", (Root() / "bin").string() + ":" + std::getenv("PATH"));
    // A channel beyond the release channel, so the tab lists every application.
    TParametersParser::ReplaceForTesting({"--AUTOREFRESH_OFF", "--KVL_BETA_USER"});
    ResetStartFlagsForTesting();
  }
  void TearDown() override {
    if (controller) {
      window.SetController(nullptr);
      controller.reset();
    }
    test::UiTest::TearDown();
  }

  fs::path Install() const { return Root() / "install" / "Beam"; }

  // Puts a version in place as an earlier installation would have.
  void PreInstall(const Files& files) {
    for (const auto& [path, content] : files) test::WriteTextFile(Install() / path, content);
    ASSERT_TRUE(WriteUserRegistryString(kAppPaths, "Path", Install().string()));
  }

  // The window on its Applications tab after a refresh, and the frame of the application.
  TKvlAppFrame& OpenWindow() {
    controller = std::make_unique<TMainController>(window, timer, dispatcher);
    window.SetController(controller.get());
    controller->GoMode(runBasic);
    window.pcMain->setCurrentWidget(window.tsApplications);
    controller->Refresh();
    if (!test::ProcessEventsUntil([this] { return Frame() != nullptr; })) {
      throw std::runtime_error("no frame after the refresh: " + BoxTexts());
    }
    return *Frame();
  }
  TKvlAppFrame* Frame() const {
    if (controller->KorvelServerManager().RunState() != rsStandby) return nullptr;
    for (auto* frame : window.findChildren<TKvlAppFrame*>()) {
      if (frame->AppName() == kApp && !frame->isHidden()) return frame;
    }
    return nullptr;
  }
  // Runs events until the operation and its follow-ups are over.
  void WaitUntilIdle(TKvlAppFrame& frame) {
    EXPECT_TRUE(test::ProcessEventsUntil([&] {
      return !controller->IsBusy() && frame.State().ControlsEnabled() &&
             !frame.State().ProgressShown();
    }));
  }
  void ExpectInstalled(const Files& files) {
    for (const auto& [path, content] : files) {
      EXPECT_EQ(GetFileMD5((Install() / path).string()),
                GetBufferMD5(content.data(), content.size()))
          << path;
    }
  }
  std::vector<std::string> Opened() const {
    std::vector<std::string> lines;
    std::istringstream in(test::ReadTextFile(Root() / "opened.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string BoxTexts() const {
    std::string texts;
    for (const auto& box : presenter->Boxes()) texts += box.Text + "\n";
    return texts;
  }

  std::unique_ptr<test::PublishedRepository> repository;
  TQtDispatcher dispatcher;
  TQtRefreshTimer timer;
  TfrmMain window;
  std::unique_ptr<TMainController> controller;

 private:
  Files m_v1;
  Files m_v2;

 protected:
  const Files& V1() const { return m_v1; }
  const Files& V2() const { return m_v2; }
};

TEST_F(AppFrameEndToEndTest, InstallsTheLatestVersionIntoAnEmptyFolderThroughItsSetup) {
  TKvlAppFrame& frame = OpenWindow();
  ASSERT_EQ(frame.btnUpdate->text(), QStringLiteral("Install"));
  EXPECT_FALSE(frame.imgApplication->pixmap().isNull());
  QTest::mouseClick(frame.btnUpdate, Qt::LeftButton);
  WaitUntilIdle(frame);
  ExpectInstalled(V2());
  EXPECT_EQ(frame.lbInstalledAppVersion->text(), QStringLiteral("2.0.0.0")) << BoxTexts();
  EXPECT_TRUE(frame.lbUpToDate->isVisible());
  EXPECT_TRUE(frame.btnValidate->isVisible());
  EXPECT_EQ(frame.lbInstallationStatus->text().toStdString(), MessageTexts().InstallationCorrect)
      << "the install is validated afterwards";
}

// Runs the unattended update of this build (name, server, folder) and returns its exit code.
int RunUnattendedUpdate(const std::string& name, const std::string& server,
                        const std::string& folder) {
  const std::string program = (test::BuildDirPath() / "KorvelUpdater").string();
  std::vector<std::string> arguments{program, name, server, folder};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AppFrameEndToEndTest, AVersionWithoutSetupIsInstalledIntoTheChosenFolderAndKeptTrackOf) {
  // A program without a version note: the client's own record says which version it is.
  constexpr const char* kPlain = "Plain Tool";
  const Files v1{{"plain", "#!/bin/sh\necho plain 1\n"}, {"share/notes.txt", "notes v1"}};
  const Files v2{{"plain", "#!/bin/sh\necho plain 2\n"}, {"share/notes.txt", "notes v2"}};
  repository->Publish(kPlain, "1.0.0.0", v1, {"--process", "plain"});
  const fs::path folder = Root() / "chosen" / "Plain Tool";
  const auto expectInstalled = [&folder](const Files& files) {
    for (const auto& [path, content] : files) {
      EXPECT_EQ(GetFileMD5((folder / path).string()), GetBufferMD5(content.data(), content.size()))
          << path;
    }
  };
  const auto frameOf = [this]() -> TKvlAppFrame* {
    for (auto* frame : window.findChildren<TKvlAppFrame*>()) {
      if (frame->AppName() == kPlain && !frame->isHidden()) return frame;
    }
    return nullptr;
  };
  OpenWindow();
  TKvlAppFrame* frame = frameOf();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->btnUpdate->text(), QStringLiteral("Install"));

  // The person is asked for the folder and chooses another one than proposed.
  presenter->QueueFolderAnswer(folder.string());
  QTest::mouseClick(frame->btnUpdate, Qt::LeftButton);
  WaitUntilIdle(*frame);
  ASSERT_FALSE(presenter->Boxes().empty());
  EXPECT_EQ(presenter->Boxes()[0].ProposedFolder,
            (Root() / "home" / ".local" / "share" / kPlain).string());
  expectInstalled(v1);
  EXPECT_EQ(frame->lbInstalledAppVersion->text(), QStringLiteral("1.0.0.0")) << BoxTexts();
  EXPECT_TRUE(frame->btnValidate->isVisible());
  EXPECT_TRUE(frame->btnValidate->isEnabled());
  EXPECT_EQ(frame->lbInstallationStatus->text().toStdString(), MessageTexts().InstallationCorrect)
      << BoxTexts();
  EXPECT_EQ(ReadAppPathsRecord("", "plain").Folder, folder.string() + "/");
  EXPECT_EQ(ReadAppPathsRecord("", "plain").Version, "1.0.0.0");

  // A new window finds it again.
  window.SetController(nullptr);
  controller.reset();
  OpenWindow();
  ASSERT_NE(frameOf(), nullptr);
  EXPECT_EQ(frameOf()->lbInstalledAppVersion->text(), QStringLiteral("1.0.0.0"));

  // The unattended command updates the same folder; a refresh shows the new version.
  repository->Publish(kPlain, "2.0.0.0", v2, {"--process", "plain"});
  // The command's channel serves the same repository as the window's channels here.
  ASSERT_EQ(RunUnattendedUpdate(kPlain, "Internal-RC", folder.string()), 0);
  expectInstalled(v2);
  controller->Refresh();
  ASSERT_TRUE(test::ProcessEventsUntil([&] {
    return frameOf() != nullptr &&
           frameOf()->lbInstalledAppVersion->text() == QStringLiteral("2.0.0.0");
  })) << frameOf()->lbInstalledAppVersion->text().toStdString();

  // Removed by hand, it is no longer installed.
  fs::remove_all(folder);
  controller->Refresh();
  ASSERT_TRUE(test::ProcessEventsUntil([&] {
    return frameOf() != nullptr && frameOf()->btnUpdate->text() == QStringLiteral("Install");
  }));
  EXPECT_EQ(frameOf()->lbInstalledAppVersion->text().toStdString(),
            "This product is not installed.");
}

TEST_F(AppFrameEndToEndTest, ARefreshWhileTheSetupRunsLeavesTheInstallToFinish) {
  test::WriteTextFile(Root() / "setup-hold", "");
  OpenWindow();
  // The window waits for the setup program inside its handler, running events meanwhile: the
  // person's Refresh comes from there. Nothing counts as busy then, so it goes ahead.
  int step = 0;
  QTimer person;
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&person, &QTimer::timeout, [&] {
    if (step == 0 && fs::exists(Root() / "setup-started")) {
      controller->Refresh();
      step = 1;
    } else if (step == 1 && controller->KorvelServerManager().RunState() == rsStandby) {
      fs::remove(Root() / "setup-hold");
      step = 2;
    } else if (step < 2 && waited.elapsed() > 30000) {
      // The setup program is let go anyway, so that a refresh that never settles fails the
      // test instead of holding the window's wait for the setup for ever.
      fs::remove(Root() / "setup-hold");
      step = 3;
    }
  });
  person.start(20);
  QTest::mouseClick(Frame()->btnUpdate, Qt::LeftButton);
  ASSERT_TRUE(test::ProcessEventsUntil([&] {
    return step == 2 && Frame() != nullptr && !controller->IsBusy();
  })) << BoxTexts();
  WaitUntilIdle(*Frame());
  ExpectInstalled(V2());
  EXPECT_EQ(Frame()->lbInstalledAppVersion->text(), QStringLiteral("2.0.0.0")) << BoxTexts();
}

TEST_F(AppFrameEndToEndTest, InstallsTheOlderVersionChosenInTheList) {
  TKvlAppFrame& frame = OpenWindow();
  QTest::mouseClick(frame.KvllbAllVersions, Qt::LeftButton);
  ASSERT_EQ(frame.cbAllVersions->itemText(0), QStringLiteral("1.0.0.0"));
  frame.cbAllVersions->setCurrentIndex(0);
  QTest::mouseClick(frame.btnInstallVersion, Qt::LeftButton);
  WaitUntilIdle(frame);
  ExpectInstalled(V1());
  EXPECT_EQ(frame.lbInstalledAppVersion->text(), QStringLiteral("1.0.0.0")) << BoxTexts();
  EXPECT_EQ(frame.btnUpdate->text(), QStringLiteral("Update"));
  EXPECT_EQ(frame.cbAllVersions->itemText(0), QStringLiteral("2.0.0.0"))
      << "the installed version is not offered";
}

TEST_F(AppFrameEndToEndTest, UpdatesAnInstalledVersionFileByFile) {
  PreInstall(V1());
  TKvlAppFrame& frame = OpenWindow();
  ASSERT_EQ(frame.btnUpdate->text(), QStringLiteral("Update"));
  QTest::mouseClick(frame.btnUpdate, Qt::LeftButton);
  WaitUntilIdle(frame);
  ExpectInstalled(V2());
  EXPECT_EQ(frame.lbInstalledAppVersion->text(), QStringLiteral("2.0.0.0")) << BoxTexts();
  EXPECT_EQ(frame.lbInstallationStatus->text().toStdString(), MessageTexts().InstallationCorrect);
}

TEST_F(AppFrameEndToEndTest, ValidationFindsACorruptedFileAndRepairMendsIt) {
  PreInstall(V2());
  test::WriteTextFile(Install() / "data" / "table.txt", "damaged");
  TKvlAppFrame& frame = OpenWindow();
  QTest::mouseClick(frame.btnValidate, Qt::LeftButton);
  WaitUntilIdle(frame);
  EXPECT_EQ(frame.lbInstallationStatus->text().toStdString(),
            "Installation is not correct: 1 wrong, 0 missing.")
      << BoxTexts();
  ASSERT_TRUE(frame.btnRepair->isVisible());

  QTest::mouseClick(frame.btnViewResult, Qt::LeftButton);
  ASSERT_TRUE(test::ProcessEventsUntil([this] { return !Opened().empty(); })) << BoxTexts();
  EXPECT_EQ(fs::path(Opened()[0]).filename(), "ValidationResult.txt");
  EXPECT_NE(test::ReadTextFile(Opened()[0]).find("data/table.txt|"), std::string::npos)
      << test::ReadTextFile(Opened()[0]);

  QTest::mouseClick(frame.btnRepair, Qt::LeftButton);
  WaitUntilIdle(frame);
  ExpectInstalled(V2());
  EXPECT_NE(BoxTexts().find("You have correctly installed the selected version of Beam Designer."),
            std::string::npos);
  EXPECT_FALSE(frame.btnRepair->isVisible());
  QTest::mouseClick(frame.btnValidate, Qt::LeftButton);
  WaitUntilIdle(frame);
  EXPECT_EQ(frame.lbInstallationStatus->text().toStdString(), MessageTexts().InstallationCorrect)
      << BoxTexts();
}

TEST_F(AppFrameEndToEndTest, ViewChangesOpensTheDownloadedChangeLog) {
  PreInstall(V1());
  TKvlAppFrame& frame = OpenWindow();
  QTest::mouseClick(frame.btnViewLatestVersionChange, Qt::LeftButton);
  ASSERT_TRUE(test::ProcessEventsUntil([this] { return !Opened().empty(); })) << BoxTexts();
  EXPECT_EQ(test::ReadTextFile(Opened()[0]), "Changes of 2.0.0.0");
}

TEST_F(AppFrameEndToEndTest, CancelDuringTheDownloadLeavesTheFolderUnchanged) {
  PreInstall(V1());
  TKvlAppFrame& frame = OpenWindow();
  QTest::mouseClick(frame.btnUpdate, Qt::LeftButton);
  ASSERT_TRUE(frame.btnCancel->isVisible());
  QTest::mouseClick(frame.btnCancel, Qt::LeftButton);
  WaitUntilIdle(frame);
  ExpectInstalled(V1());
  // A cancel is what the person asked for: the frame says so calmly, no box interrupts.
  EXPECT_EQ(BoxTexts(), "");
  EXPECT_TRUE(frame.lbSetupName->isVisible());
  EXPECT_EQ(frame.lbSetupName->text(), QStringLiteral("Cancelled — nothing was changed."));
  EXPECT_EQ(frame.lbInstalledAppVersion->text(), QStringLiteral("1.0.0.0"));
  EXPECT_TRUE(frame.btnUpdate->isEnabled());
}

TEST_F(AppFrameEndToEndTest, TheBarMovesWithTheBytesAndACancelInTheMiddleEndsCalmly) {
  PreInstall(V1());
  // The same repository from a server that sends 1 MiB a second: the 4 MiB file of the new
  // version takes long enough to watch.
  test::NginxServer slow(repository->Repository(), Root() / "slow-nginx", false, 1 << 20);
  SetVariable("KORVEL_DEFAULT_SERVER_URL", slow.BaseUrl());
  SetVariable("KORVEL_SITE_URL", slow.BaseUrl());
  TKvlAppFrame& frame = OpenWindow();
  QTest::mouseClick(frame.btnUpdate, Qt::LeftButton);
  // The bar is seen at two places part-way, the second further on, with the step and its figures.
  std::vector<int> seen;
  ASSERT_TRUE(test::ProcessEventsUntil([&] {
    const int value = frame.ProgressBar->value();
    const bool partWay =
        frame.ProgressBar->maximum() > 0 && value > 0 && value < frame.ProgressBar->maximum();
    if (partWay && (seen.empty() || value > seen.back())) seen.push_back(value);
    return seen.size() >= 2;
  })) << frame.lbSetupName->text().toStdString();
  const std::string label = frame.lbSetupName->text().toStdString();
  EXPECT_EQ(label.rfind("Step 1/2: Downloading ", 0), 0u) << label;
  EXPECT_NE(label.find(" MB"), std::string::npos) << label;
  EXPECT_NE(label.find("file "), std::string::npos) << label;

  QTest::mouseClick(frame.btnCancel, Qt::LeftButton);
  WaitUntilIdle(frame);
  ExpectInstalled(V1());
  EXPECT_EQ(BoxTexts(), "");
  EXPECT_FALSE(frame.ProgressBar->isVisible());
  EXPECT_EQ(frame.lbSetupName->text(), QStringLiteral("Cancelled — nothing was changed."));
  EXPECT_EQ(frame.lbInstalledAppVersion->text(), QStringLiteral("1.0.0.0"));
}

}  // namespace
}  // namespace korvel
