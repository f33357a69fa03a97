/*
 * Works through the geometry that puts a popup of 309 x 95 pixels beside the task bar.
 * TaskBarFromAvailableArea() finds the strip between the screen and its available area, and
 * PlacePopup() takes that strip, or none, with the screen size and returns the popup's top left
 * corner. Rectangles are written as x, y, width, height. Screen and available area are in desktop
 * coordinates, the bar and the place relative to the screen's corner.
 */
#include "app/PopupPlacement.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvel {
namespace {

TEST(PlacePopup, BesideTheTaskBarOnEachEdge) {
  struct Case {
    const char* name;
    std::optional<TScreenRect> bar;
    TScreenPoint place;
  };
  // The popup touches the bar but keeps 2 pixels from a bare screen edge: with the bar at the
  // bottom x = 1920 - 309 - 2 = 1609 and y = 1040 - 95 = 945, without a bar y = 1080 - 95 - 2 =
  // 983. A strip that doesn't span a whole side fits no rule and gives {0, 0}.
  const Case cases[] = {
      {"bottom, 40 high", TScreenRect{0, 1040, 1920, 40}, {1609, 945}},
      {"top, 30 high", TScreenRect{0, 0, 1920, 30}, {1609, 30}},
      {"left, 60 wide", TScreenRect{0, 0, 60, 1080}, {60, 983}},
      {"right, 60 wide", TScreenRect{1860, 0, 60, 1080}, {1551, 983}},
      {"no task bar", std::nullopt, {1609, 983}},
      {"partial strip", TScreenRect{500, 1040, 800, 40}, {0, 0}},
      // A bar covering the whole screen matches top, bottom and left rows: the last one wins.
      {"whole screen", TScreenRect{0, 0, 1920, 1080}, {1920, 983}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlacePopup(1920, 1080, c.bar, 309, 95), c.place) << c.name;
  }
}

TEST(TaskBarFromAvailableArea, TheStripTheAvailableAreaLeavesOut) {
  const TScreenRect screen{0, 0, 1920, 1080};
  struct Case {
    const char* name;
    TScreenRect screen;
    TScreenRect available;
    std::optional<TScreenRect> bar;
  };
  // On the second screen 1024 - 990 leaves a strip of 34 pixels, and its x of 1920 becomes 0.
  // Equal areas leave no strip, hence std::nullopt.
  const Case cases[] = {
      {"bottom", screen, {0, 0, 1920, 1040}, TScreenRect{0, 1040, 1920, 40}},
      {"top", screen, {0, 30, 1920, 1050}, TScreenRect{0, 0, 1920, 30}},
      {"left", screen, {60, 0, 1860, 1080}, TScreenRect{0, 0, 60, 1080}},
      {"right", screen, {0, 0, 1860, 1080}, TScreenRect{1860, 0, 60, 1080}},
      {"none", screen, screen, std::nullopt},
      {"second screen to the right",
       {1920, 0, 1280, 1024},
       {1920, 0, 1280, 990},
       TScreenRect{0, 990, 1280, 34}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TaskBarFromAvailableArea(c.screen, c.available), c.bar) << c.name;
  }
  // The Part's example end to end: a 40-pixel panel at the bottom of 1920 x 1080.
  EXPECT_EQ(PlacePopup(1920, 1080, TaskBarFromAvailableArea(screen, {0, 0, 1920, 1040}), 309, 95),
            (TScreenPoint{1609, 945}));
}

// A second screen beside, above or left of the first reports its areas in desktop coordinates;
// the bar and the popup's place must still come out relative to that screen's own corner.
TEST(PopupPlacement, BesideTheTaskBarOfAScreenAwayFromTheOrigin) {
  struct Case {
    const char* name;
    TScreenRect screen;
    TScreenRect available;
    std::optional<TScreenRect> bar;
    TScreenPoint place;
  };
  const TScreenRect right{1920, 0, 1280, 1024};
  const TScreenRect above{0, -1080, 1920, 1080};
  const TScreenRect leftLower{-1280, 200, 1280, 1024};
  // For the screen at x = -1280 a left panel moves the available area to -1220, so the bar starts
  // at 0 and is -1220 + 1280 = 60 wide. The popup then sits at x = 60, y = 1024 - 95 - 2 = 927.
  const Case cases[] = {
      {"right: left panel", right, {1968, 0, 1232, 1024}, TScreenRect{0, 0, 48, 1024}, {48, 927}},
      {"right: right panel",
       right,
       {1920, 0, 1232, 1024},
       TScreenRect{1232, 0, 48, 1024},
       {923, 927}},
      {"right: top panel", right, {1920, 30, 1280, 994}, TScreenRect{0, 0, 1280, 30}, {969, 30}},
      {"right: no panel", right, right, std::nullopt, {969, 927}},
      {"above: top panel", above, {0, -1050, 1920, 1050}, TScreenRect{0, 0, 1920, 30}, {1609, 30}},
      {"above: bottom panel",
       above,
       {0, -1080, 1920, 1040},
       TScreenRect{0, 1040, 1920, 40},
       {1609, 945}},
      {"left and lower: left panel",
       leftLower,
       {-1220, 200, 1220, 1024},
       TScreenRect{0, 0, 60, 1024},
       {60, 927}},
      {"left and lower: bottom panel",
       leftLower,
       {-1280, 200, 1280, 984},
       TScreenRect{0, 984, 1280, 40},
       {969, 889}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TScreenRect> bar = TaskBarFromAvailableArea(c.screen, c.available);
    EXPECT_EQ(bar, c.bar);
    EXPECT_EQ(PlacePopup(c.screen.Width, c.screen.Height, bar, 309, 95), c.place);
  }
}

}  // namespace
}  // namespace korvel
