/*
 * Checks how the command line is turned into a run mode, a usage error or the settings of an
 * unattended update. Options are taken out first, wherever they stand, and the number of remaining
 * positional arguments then decides: none or one gives a mode for the window, the cache or
 * silence, and three give an unattended update. Any other number is an error. The parser and the
 * smaller helper functions are run on the same argument lists, since they have to agree.
 */
#include "startup/RunModeArguments.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvel {
namespace {

using Args = std::vector<std::string>;

// Brackets keep the borders between arguments visible in failure messages, even for arguments with
// spaces.
std::string Shown(const Args& arguments) {
  std::string shown;
  for (const std::string& a : arguments) shown += "[" + a + "]";
  return shown;
}

TEST(RunModeArguments, ModeFromTheCommandLine) {
  // handOver is the number passed on for the mode: 1 for silent, 2 for clearing the cache and 0
  // for the rest, the unattended update included.
  struct Case {
    Args arguments;
    TRunMode start;
    std::int64_t handOver;
  };
  // A single argument is judged by its second character in either letter case, so "xs" is silent
  // and "-Clear" clears the cache. In the row with "--wait=5", removing the three options leaves
  // App, Server and /opt/app, which makes it an unattended update.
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
      {{"App", "Server", "/opt/app"}, runSilentUpdate, 0},  // a second copy asks for the window
      // Options count wherever they stand and are never a mode or a positional value.
      {{"-s", "--KVL_BETA_USER"}, runSilent, 1},
      {{"--KVL_BETA_USER", "-s", "--language=de"}, runSilent, 1},
      {{"--debugupdater", "-c"}, runClearCache, 2},
      {{"--json", "App", "Server", "/opt/app", "--quiet"}, runSilentUpdate, 0},
      {{"App", "--dry-run", "Server", "/opt/app"}, runSilentUpdate, 0},
      {{"App", "--wait=5", "Server", "--quiet", "/opt/app", "--version=2.0.0.0"},
       runSilentUpdate,
       0},
      // After "--" everything is positional, dashes included.
      {{"--verbose", "--", "-App", "--Server", "/opt/app"}, runSilentUpdate, 0},
      {{"--", "-s"}, runSilent, 1},
  };
  // Each list goes through three entry points, so a change to one of them that the others lack
  // shows up here.
  for (const Case& c : cases) {
    const TCommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.UsageError, "") << Shown(c.arguments);
    EXPECT_EQ(line.Mode, c.start) << Shown(c.arguments);
    EXPECT_EQ(StartRunMode(c.arguments), c.start) << Shown(c.arguments);
    EXPECT_EQ(HandOverModeValue(c.arguments), c.handOver) << Shown(c.arguments);
  }
}

TEST(RunModeArguments, ArgumentsThatBreakTheRuleAreUsageErrors) {
  // errorPart needs to be only a piece of the message, which leaves the rest of the wording free
  // to change.
  struct Case {
    Args arguments;
    const char* errorPart;
  };
  // The first row has two flags among its four entries; without them "-s" and "x" remain, so the
  // message counts 2 arguments. The last two rows use known options that are wrong only because
  // the three positional arguments are absent.
  const Case cases[] = {
      // The lists that once created a folder named after a flag or opened the window.
      {{"-s", "--KVL_BETA_USER", "--DEFAULT_CHECK_INTERVAL_30_SEC", "x"}, "2 arguments"},
      {{"-s", "App", "Server", "/opt/app"}, "4 arguments"},
      {{"/s", "/s"}, "2 arguments"},
      {{"App", "Server"}, "2 arguments"},
      {{"App", "Server", "/opt/app", "more"}, "4 arguments"},
      {{"a", "b", "c", "d", "e"}, "5 arguments"},
      {{"--", "App", "Server"}, "2 arguments"},
      {{"App", "", "/opt/app"}, "must not be empty"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"App", "Server", "/opt/app", "--jsn"}, "unknown option --jsn"},
      {{"App", "Server", "/opt/app", "--colour=red"}, "unknown option --colour"},
      {{"App", "Server", "/opt/app", "--json=yes"}, "takes no value"},
      {{"App", "Server", "/opt/app", "--dry-run=1"}, "takes no value"},
      {{"App", "Server", "/opt/app", "--wait=soon"}, "--wait=SECONDS"},
      {{"App", "Server", "/opt/app", "--wait=-1"}, "--wait=SECONDS"},
      {{"App", "Server", "/opt/app", "--version"}, "--version=VERSION"},
      {{"App", "Server", "/opt/app", "--quiet", "--verbose"}, "exclude each other"},
      {{"-s", "--json"}, "belongs to the unattended update"},
      {{"--wait"}, "belongs to the unattended update"},
  };
  for (const Case& c : cases) {
    const TCommandLine line = ParseCommandLine(c.arguments);
    EXPECT_NE(line.UsageError.find(c.errorPart), std::string::npos)
        << Shown(c.arguments) << " gave: " << line.UsageError;
    // No mode that would act: a wrong line must not update, clear or hide anything.
    EXPECT_EQ(line.Mode, runBasic) << Shown(c.arguments);
    // The shortcut test has to refuse these lists too, even those with three positional arguments
    // and one bad option.
    EXPECT_FALSE(IsSilentUpdateArguments(c.arguments)) << Shown(c.arguments);
  }
}

TEST(RunModeArguments, UnattendedOptionsAreCarriedWithTheThreeArguments) {
  const TSilentUpdateConfig plain = SilentUpdateConfigFromArguments({"App", "Server", "/opt/app"});
  EXPECT_FALSE(plain.Json || plain.Wait || plain.DryRun);
  EXPECT_EQ(plain.Talk, TUnattendedTalk::Normal);
  EXPECT_EQ(plain.Version, "");

  // Mixes options between the positional arguments and writes one in capitals, to show that
  // neither changes the order of the three values or the meaning of the option.
  const TSilentUpdateConfig all = SilentUpdateConfigFromArguments(
      {"--JSON", "App", "Server", "--verbose", "/opt/app", "--wait=30", "--version=1.2.0.0",
       "--dry-run"});
  EXPECT_EQ(all.ApplicationName, "App");
  EXPECT_EQ(all.ServerName, "Server");
  EXPECT_EQ(all.UpdateLocation, "/opt/app/");
  EXPECT_TRUE(all.Json);
  EXPECT_EQ(all.Talk, TUnattendedTalk::Verbose);
  EXPECT_TRUE(all.Wait);
  EXPECT_EQ(all.WaitSeconds, 30);
  EXPECT_EQ(all.Version, "1.2.0.0");
  EXPECT_TRUE(all.DryRun);

  // A bare "--wait" sets Wait but gives no number; the negative WaitSeconds tells that apart from
  // a stated limit such as 30.
  const TSilentUpdateConfig unbounded =
      SilentUpdateConfigFromArguments({"--wait", "--quiet", "a", "b", "c"});
  EXPECT_TRUE(unbounded.Wait);
  EXPECT_LT(unbounded.WaitSeconds, 0);
  EXPECT_EQ(unbounded.Talk, TUnattendedTalk::Quiet);
}

TEST(RunModeArguments, SilentUpdateConfigAddsTheTrailingSeparatorOnce) {
  TSilentUpdateConfig config =
      SilentUpdateConfigFromArguments({"Korvel Draw", "Connect-Beta", "/opt/draw"});
  EXPECT_EQ(config.ApplicationName, "Korvel Draw");
  EXPECT_EQ(config.ServerName, "Connect-Beta");
  EXPECT_EQ(config.UpdateLocation, "/opt/draw/");
  // The folder already ends in a slash, so none is added. Code that appends file names to
  // UpdateLocation can count on exactly one.
  EXPECT_EQ(SilentUpdateConfigFromArguments({"a", "b", "/opt/draw/"}).UpdateLocation, "/opt/draw/");

  // A relative folder is the one below the folder the client started in.
  EXPECT_EQ(SilentUpdateConfigFromArguments({"a", "b", "apps/draw"}).UpdateLocation,
            (std::filesystem::current_path() / "apps/draw").string() + "/");

  const TSilentUpdateConfig none = SilentUpdateConfigFromArguments({"a", "", "/opt"});
  EXPECT_TRUE(none.ApplicationName.empty() && none.ServerName.empty() &&
              none.UpdateLocation.empty());
}

TEST(RunModeArguments, ArgumentsSkipTheProgramPath) {
  const char* argv[] = {"/usr/bin/KorvelUpdater", "-s", ""};
  // Entry 0 is the program path and is dropped; an empty argument after it is kept, since the
  // parser has to see it.
  EXPECT_EQ(ArgumentsOf(3, argv), (Args{"-s", ""}));
  // With a count of 1 the later entries are not read at all.
  EXPECT_TRUE(ArgumentsOf(1, argv).empty());
}

}  // namespace
}  // namespace korvel
