// The installed programs: the layout cmake --install writes (or, in the package check, the
// Debian package unpacked), its menu entry and metainfo as the desktop's validators see them,
// and the installed client updating a folder unattended from the launcher on the PATH.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BuildSettingsDefaults.h"
#include "E2eFixture.h"

namespace korvel::e2e {
namespace {

constexpr char kAppId[] = "example.korvel.Connect";

class InstallLayoutTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // The package check points here at the unpacked package; otherwise we install ourselves.
    const char* given = std::getenv("KORVEL_INSTALLED_ROOT");
    if (given != nullptr && given[0] != '\0') {
      m_root = given;
      return;
    }
    m_root = Root() / "destdir";
    TChildProcess install({KORVEL_CMAKE_COMMAND, "--install", KORVEL_BIN_DIR, "--prefix", "/usr"},
                          {{"DESTDIR", m_root.string()}}, Logs(), "install");
    ASSERT_EQ(install.Wait(), 0) << install.Err();
  }

  fs::path Usr() const { return m_root / "usr"; }

  // Runs a checking tool on an installed file; a missing tool fails the test.
  void ExpectValid(const std::vector<std::string>& command, const std::string& name) {
    ASSERT_TRUE(fs::exists(command[0])) << command[0] << " is missing (scripts/install-deps installs it)";
    TChildProcess check(command, {}, Logs(), name);
    EXPECT_EQ(check.Wait(), 0) << check.Out() << check.Err();
  }

  fs::path m_root;
};

TEST_F(InstallLayoutTest, ProgramsCataloguesMenuEntryAndIconsAreInPlace) {
  const fs::path programs = Usr() / "lib" / "korvel-connect";
  for (const char* program : {"KorvelUpdater", "FileSwapper"}) {
    EXPECT_TRUE(IsExecutable(programs / program)) << program;
  }
  EXPECT_TRUE(fs::is_regular_file(programs / "locale" / "de" / "LC_MESSAGES" / "default.mo"));
  EXPECT_TRUE(IsExecutable(Usr() / "bin" / "KorvelPublish"));
  // The launcher is a link, so the client still sees its own folder with FileSwapper and locale/.
  ASSERT_TRUE(fs::is_symlink(Usr() / "bin" / "korvel-updater"));
  EXPECT_TRUE(fs::equivalent(Usr() / "bin" / "korvel-updater", programs / "KorvelUpdater"));
  for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
    EXPECT_TRUE(fs::is_regular_file(Usr() / "share/icons/hicolor" / size / "apps" / (std::string(kAppId) + ".png")))
        << size;
  }
  EXPECT_TRUE(fs::is_regular_file(Usr() / "share/icons/hicolor/scalable/apps" / (std::string(kAppId) + ".svg")));
  EXPECT_TRUE(fs::is_regular_file(Usr() / "share/doc/korvel-connect/copyright"));
  for (const char* page : {"korvel-updater.1.gz", "KorvelPublish.1.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(Usr() / "share/man/man1" / page)) << page;
  }

  ExpectValid({"/usr/bin/desktop-file-validate",
               (Usr() / "share/applications" / (std::string(kAppId) + ".desktop")).string()},
              "desktop-file-validate");
  ExpectValid({"/usr/bin/appstreamcli", "validate", "--no-net", "--pedantic",
               (Usr() / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml")).string()},
              "appstreamcli");
  const std::string metainfo = test::ReadTextFile(Usr() / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml"));
  EXPECT_NE(metainfo.find("version=\"" + std::string(KORVEL_PROJECT_VERSION) + ".0\""), std::string::npos);
}

TEST_F(InstallLayoutTest, InstalledProgramsAnswerAndUpdateAFolderUnattended) {
  const std::string version = std::string(KORVEL_PROJECT_VERSION) + ".0";
  auto client = Start(Usr() / "bin" / "korvel-updater", {"--version"}, "client-version");
  EXPECT_EQ(client->Wait(), 0);
  EXPECT_EQ(client->Out(), "KORVEL Connect " + version + "\n");
  auto publish = Start(Usr() / "bin" / "KorvelPublish", {"--version"}, "publish-version");
  EXPECT_EQ(publish->Wait(), 0);
  EXPECT_EQ(publish->Out(), "KorvelPublish (KORVEL Connect) " + version + "\n");

  WriteExecutable(Root() / "v1" / "bin" / "demo.sh", "#!/bin/sh\necho demo\n");
  test::WriteTextFile(Root() / "v1" / "docs" / "readme.txt", "Demo\n");
  Publish("DemoApp", "1.0.0.0", Root() / "v1", "demo.sh");
  Serve();
  const fs::path install = Root() / "installed" / "DemoApp";
  auto update = Start(Usr() / "bin" / "korvel-updater", {"DemoApp", "Internal-RC", install.string()}, "update");
  ASSERT_EQ(update->Wait(), 0) << update->Err();
  EXPECT_EQ(FolderDigests(install), FolderDigests(Root() / "v1"));
  EXPECT_TRUE(IsExecutable(install / "bin" / "demo.sh"));
}

}  // namespace
}  // namespace korvel::e2e
