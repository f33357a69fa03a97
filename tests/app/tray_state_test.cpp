/*
 * Checks how the tray's picture, hint and status line are derived from plain values, and when the
 * program gives up on the tray icon in favour of notifications. The first two tests feed tables of
 * inputs to static functions that need no object. The last one drives a single TTrayState through
 * a series of attempts, where each result depends on the calls before it.
 */
#include "app/TTrayState.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "common/MessageTexts.h"

namespace korvel {
namespace {

TEST(TTrayState, ImageHintAndVisibilityByWindowFlagsAndUnreadRows) {
  BuildMessageTexts();
  const std::string title = "KORVEL Connect";
  struct Case {
    bool shown, news, updates, unread;
    TTrayImage image;
    std::string hint;
    bool showIcon;
  };
  // An open window wins over everything and hides the icon. With the window closed, news or
  // updates win over unread rows, as the row with both news and unread shows, and with nothing to
  // report the icon stays with the bare title.
  const Case cases[] = {
      {true, true, true, true, tiDefault, title, false},
      {true, false, false, false, tiDefault, title, false},
      {false, true, true, false, tiNewItemsAvailable,
       title + ": There are news and updates available.", true},
      {false, true, false, true, tiNewItemsAvailable, title + ": There is more news available.",
       true},
      {false, false, true, false, tiNewItemsAvailable, title + ": There are new updates available.",
       true},
      {false, false, false, true, tiUnreadNews, title + ": There are new items available.", true},
      {false, false, false, false, tiDefault, title, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shown << c.news << c.updates << c.unread);
    const TTrayDecision decision =
        TTrayState::UpdateTrayState(c.shown, c.news, c.updates, c.unread);
    EXPECT_EQ(decision.Image, c.image);
    EXPECT_EQ(decision.Hint, c.hint);
    EXPECT_EQ(decision.ShowIcon, c.showIcon);
  }
}

TEST(TTrayState, StatusLineTellsTheRunningWorkElseTheLastCheck) {
  BuildMessageTexts();
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 14;
  local.tm_hour = 9;
  local.tm_min = 5;
  // With -1 mktime works out daylight saving itself. The time is built from local fields, so 09:05
  // is expected in whatever time zone the test runs.
  local.tm_isdst = -1;
  const std::time_t morning = std::mktime(&local);
  struct Case {
    TTrayStatus status;
    std::string line;
  };
  // A named application wins over a running check and over an earlier failure. A percentage of -1
  // reads as "starting", and a time of 0 means that no check has succeeded yet.
  const Case cases[] = {
      {{}, "Not checked yet"},
      {{true, "", -1, morning, false}, "Checking for updates..."},
      {{true, "Beam Designer", 42, morning, true}, "Beam Designer: 42% done"},
      {{false, "Beam Designer", -1, 0, false}, "Beam Designer: starting"},
      {{false, "Beam Designer", 100, 0, false}, "Beam Designer: 100% done"},
      {{false, "", -1, morning, false}, "Last check: 2026-12-14 09:05, successful"},
      {{false, "", -1, morning, true},
       "Last check failed; last successful check: 2026-12-14 09:05"},
      {{false, "", -1, 0, true}, "Last check failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(TTrayState::StatusLine(c.status), c.line);
}

TEST(TTrayState, RetriesUntilShownAndFallsBackAfterHalfAMinute) {
  TTrayState state;
  // The loop stops one short of the limit, so the failed attempt after it is the one that switches
  // the fallback on. A later success switches it off again.
  for (int attempt = 1; attempt < TTrayState::kAttemptsBeforeFallback; ++attempt) {
    EXPECT_TRUE(state.ShowAttempt(false));
    EXPECT_FALSE(state.UseNotificationFallback());
  }
  EXPECT_TRUE(state.ShowAttempt(false)) << "the timer keeps trying";
  EXPECT_TRUE(state.UseNotificationFallback());
  EXPECT_FALSE(state.ShowAttempt(true)) << "a late notification area stops the timer";
  EXPECT_FALSE(state.UseNotificationFallback());
}

}  // namespace
}  // namespace korvel
