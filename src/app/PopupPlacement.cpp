/*
 * Derives the task bar's strip from the screen and its available area, then puts the popup against
 * that strip. Both steps use coordinates relative to the screen's corner, so the first result fits
 * the second as it is.
 */
#include "app/PopupPlacement.h"

namespace korvel {

std::optional<TScreenRect> TaskBarFromAvailableArea(const TScreenRect& screen, const TScreenRect& available) {
  const int top = available.Top - screen.Top;
  const int left = available.Left - screen.Left;
  const int bottom = screen.Bottom() - available.Bottom();
  const int right = screen.Right() - available.Right();
  // The first edge with a gap wins. A 1920x1080 screen with 1040 rows available from the top gives
  // {0, 1040, 1920, 40}.
  if (top > 0) return TScreenRect{0, 0, screen.Width, top};
  if (bottom > 0) return TScreenRect{0, screen.Height - bottom, screen.Width, bottom};
  if (left > 0) return TScreenRect{0, 0, left, screen.Height};
  if (right > 0) return TScreenRect{screen.Width - right, 0, right, screen.Height};
  return std::nullopt;
}

TScreenPoint PlacePopup(int screenWidth, int screenHeight, const std::optional<TScreenRect>& taskBar,
                        int popupWidth, int popupHeight) {
  if (!taskBar) return {screenWidth - popupWidth - 2, screenHeight - popupHeight - 2};
  const TScreenRect& bar = *taskBar;
  TScreenPoint place;
  if (bar.Top == 0 && bar.Left == 0 && bar.Width == screenWidth) place = {screenWidth - popupWidth - 2, bar.Bottom()};
  // With that bar, a 200x100 popup lands at {1718, 940}, its lower edge touching the bar.
  if (bar.Top != 0 && bar.Left == 0 && bar.Width == screenWidth) place = {screenWidth - popupWidth - 2, bar.Top - popupHeight};
  if (bar.Top == 0 && bar.Left == 0 && bar.Height == screenHeight) place = {bar.Right(), screenHeight - popupHeight - 2};
  if (bar.Top == 0 && bar.Left != 0 && bar.Height == screenHeight) {
    place = {screenWidth - popupWidth - bar.Width, screenHeight - popupHeight - 2};
  }
  return place;
}

}  // namespace korvel
