/*
 * Checks the table of update channels, the server object built from one of its entries, and the
 * mapping of a silent-update name to a table index. The channel constants are positions in the
 * table, so its order matters to the other two. Addresses come from settings that the fixture
 * supplies before each test.
 */
#include "servers/ChannelTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "config/Folders.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

class ChannelTableTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    // Two settings feed all five addresses: the share serves Connect-Beta, and the web address the
    // other four, with "Beta/" added for Connect-Beta-External.
    SetVariable("KORVEL_DEFAULT_SERVER_URL", "http://updates.test/updater/");
    SetVariable("KORVEL_BETA_SHARE", "/mnt/share/Connect-Beta/");
  }
};

TEST_F(ChannelTableTest, AddressesComeFromTheBuildSettings) {
  const auto table = ChannelTable();
  const TChannel expected[] = {
      {"Internal-RC", "http://updates.test/updater/"},
      {"Internal-Alpha", "http://updates.test/updater/"},
      {"Connect-Beta", "/mnt/share/Connect-Beta/"},
      {"Connect-Beta-External", "http://updates.test/updater/Beta/"},
      {"Connect-Release", "http://updates.test/updater/"},
  };
  // Compares position by position, so moving an entry fails here even if its content is right.
  for (int i = 0; i < kChannelCount; ++i) {
    EXPECT_EQ(table[i].ServerName, expected[i].ServerName) << i;
    EXPECT_EQ(table[i].ServerAddress, expected[i].ServerAddress) << i;
  }
}

TEST_F(ChannelTableTest, ChannelServerKeepsItsCatalogueInAFolderNamedAfterTheChannel) {
  // Creating the server also makes its folder, but does not load the catalogue yet.
  const auto server = CreateChannelServer(kChannelBetaExternal);
  const std::string folder = GetUserDataFolder() + "Connect-Beta-External/";

  EXPECT_EQ(server->Credentials.ServerName, "Connect-Beta-External");
  EXPECT_EQ(server->Credentials.ServerAddress, "http://updates.test/updater/Beta/");
  EXPECT_TRUE(server->Credentials.UserName.empty());
  EXPECT_TRUE(server->Credentials.Password.empty());
  EXPECT_EQ(server->AppXml(), folder + "KorvelApps.xml");
  EXPECT_EQ(server->AppXmlBackup(), folder + "KorvelBckpApps.xml");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(server->ApplicationsLoaded);

  // The valid range is 0 to kChannelCount - 1; these are the nearest values on either side of it.
  EXPECT_THROW(CreateChannelServer(-1), std::out_of_range);
  EXPECT_THROW(CreateChannelServer(kChannelCount), std::out_of_range);
}

TEST_F(ChannelTableTest, SilentUpdateNamesMapToChannels) {
  // Blanks at the edges and capitals are ignored. Any name without a match gives the release
  // channel, so a caller cannot tell an unknown name from a real request for it.
  const struct {
    const char* name;
    int index;
  } cases[] = {
      {"Internal-RC", kChannelInternalRC},
      {"  internal-alpha ", kChannelInternalAlpha},
      {"CONNECT-BETA", kChannelBeta},
      {"Connect-Beta-External", kChannelRelease},  // not a silent-update channel
      {"Connect-Release", kChannelRelease},
      {"", kChannelRelease},
      {"Somewhere-Else", kChannelRelease},
  };
  for (const auto& c : cases) EXPECT_EQ(SilentUpdateChannelIndex(c.name), c.index) << c.name;
}

}  // namespace
}  // namespace korvel
