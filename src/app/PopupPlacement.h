// Where the new-items popup goes: next to the task bar, whichever screen edge it is on.
#pragma once

#include <optional>

namespace korvel {

// A rectangle in screen pixels; right and bottom are left + width and top + height.
struct TScreenRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool operator==(const TScreenRect&) const = default;
};

struct TScreenPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TScreenPoint&) const = default;
};

// The task bar's rectangle as this platform reports it: the strip of the screen that its
// available area leaves out (a panel along one edge); none when the available area is the
// whole screen. Coordinates relative to the screen's top left corner.
std::optional<TScreenRect> TaskBarFromAvailableArea(const TScreenRect& screen, const TScreenRect& available);

// The popup's top left corner, relative to the screen's top left corner, for a screen of
// screenWidth x screenHeight, the task bar (none when there is none) and the popup's size. The
// rows are tried in order and a later match wins: none, top, bottom, left, right; a task bar
// that matches no row leaves the popup at the screen's top left corner.
TScreenPoint PlacePopup(int screenWidth, int screenHeight, const std::optional<TScreenRect>& taskBar,
                        int popupWidth, int popupHeight);

}  // namespace korvel
