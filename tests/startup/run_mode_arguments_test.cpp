#include "startup/RunModeArguments.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvel {
namespace {

using Args = std::vector<std::string>;

TEST(RunModeArguments, ModeFromTheCommandLine) {
  struct Case {
    Args arguments;
    TRunMode start;
    std::int64_t handOver;
  };
  const Case cases[] = {
      {{}, runBasic, 0},
      {{"/S"}, runSilent, 1},
      {{"-s"}, runSilent, 1},
      {{"xs"}, runSilent, 1},
      {{"/c"}, runClearCache, 2},
      {{"-Clear"}, runClearCache, 2},
      {{"/b"}, runBasic, 0},
      {{"/x"}, runBasic, 0},
      {{"s"}, runBasic, 0},  // only the second character counts
      {{""}, runBasic, 0},
      {{"--KVL_BETA_USER"}, runBasic, 0},
      {{"/s", "/s"}, runBasic, 0},
      {{"App", "", "/opt/app"}, runBasic, 0},  // three arguments with an empty one
      {{"App", "Server", "/opt/app", "/s"}, runBasic, 0},
      {{"App", "Server", "/opt/app"}, runSilentUpdate, 0},  // a second copy asks for the window
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    EXPECT_EQ(StartRunMode(c.arguments), c.start) << shown;
    EXPECT_EQ(HandOverModeValue(c.arguments), c.handOver) << shown;
  }
}

TEST(RunModeArguments, SilentUpdateConfigAddsTheTrailingSeparatorOnce) {
  TSilentUpdateConfig config = SilentUpdateConfigFromArguments({"Korvel Draw", "Connect-Beta", "/opt/draw"});
  EXPECT_EQ(config.ApplicationName, "Korvel Draw");
  EXPECT_EQ(config.ServerName, "Connect-Beta");
  EXPECT_EQ(config.UpdateLocation, "/opt/draw/");
  EXPECT_EQ(SilentUpdateConfigFromArguments({"a", "b", "/opt/draw/"}).UpdateLocation, "/opt/draw/");

  // A relative folder is the one below the folder the client started in.
  EXPECT_EQ(SilentUpdateConfigFromArguments({"a", "b", "apps/draw"}).UpdateLocation,
            (std::filesystem::current_path() / "apps/draw").string() + "/");

  const TSilentUpdateConfig none = SilentUpdateConfigFromArguments({"a", "", "/opt"});
  EXPECT_TRUE(none.ApplicationName.empty() && none.ServerName.empty() && none.UpdateLocation.empty());
}

TEST(RunModeArguments, ArgumentsSkipTheProgramPath) {
  const char* argv[] = {"/usr/bin/KorvelUpdater", "-s", ""};
  EXPECT_EQ(ArgumentsOf(3, argv), (Args{"-s", ""}));
  EXPECT_TRUE(ArgumentsOf(1, argv).empty());
}

}  // namespace
}  // namespace korvel
