// What the core asks of whoever shows message boxes: the Qt user interface installs its own,
// the core falls back to a headless one.
#pragma once

#include <string>

namespace korvel {

class TMessagePresenter {
 public:
  virtual ~TMessagePresenter() = default;

  // Picks the window that owns the next box and logs the lines of that search (info level).
  // The default knows no windows: it logs "--- GetTopAppWindowHandle" and
  // "  Application has no MainForm" and returns nullptr (the application itself owns the box).
  // Called on the thread that asks for the box.
  virtual void* FindOwner();

  // Shows a box and blocks until it is answered; returns the pressed button (IDOK, IDYES, ...).
  // style already carries MB_SETFOREGROUND. Called on the thread that asks for the box (any
  // thread for a log alert).
  virtual int Show(void* owner, const std::string& text, const std::string& caption,
                   unsigned style) = 0;

  // Asks for a folder with text, proposing `proposed` (which need not exist yet), and blocks
  // until it is answered; returns the chosen folder, or "" when the person declined. Called on
  // the thread that asks.
  virtual std::string AskFolder(const std::string& text, const std::string& caption,
                                const std::string& proposed) = 0;
};

}  // namespace korvel
