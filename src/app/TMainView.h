// What the main window controller asks of the window itself. The Qt main window implements
// it; tests and the windowless unattended update use their own implementations. Every call
// comes on the interface thread.
#pragma once

#include <string>
#include <vector>

#include "app/TAppFrame.h"

namespace korvel {

class TKorvelApplication;
class TKorvelNews;

class TMainView {
 public:
  virtual ~TMainView() = default;

  // Shows the window, restores it from the task bar and brings it to the front.
  virtual void ShowWindowAndRaise() = 0;
  // Hides the window and its task-bar entry (the client stays in the notification area).
  virtual void HideWindow() = 0;
  // The notification icon: shown or hidden, and whether it announces new items.
  virtual void SetTrayIconVisible(bool visible) = 0;
  virtual void UpdateTrayIcon(bool newItemsAvailable) = 0;
  // The popup that announces new items while the window is hidden.
  virtual void ShowNewItemsPopup() = 0;
  // The Refresh button and, with it, the Applications tab.
  virtual void SetRefreshEnabled(bool enabled) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // The line that says which server could not be reached, why, and since when; empty hides it.
  // A view without a window has nobody to show it to and ignores it.
  virtual void SetServerStatus(const std::string&) {}

  // Fills the News list from the feed object; false when nothing could be listed.
  virtual bool FillNewsList(TKorvelNews* news) = 0;
  // Stores the read marks of the News list (optionally marking read items as kept).
  virtual void SaveNewsReadState(bool keepReadItems) = 0;
  virtual void ClearNewsList() = 0;

  // Replaces every application frame by one frame per application, top to bottom in the given
  // order, and sets the tab caption "Applications (%d)" with `captionCount`. Returns the frames
  // it made, in the same order (each application also gets its AppFrame link set).
  virtual std::vector<TAppFrame*> RebuildApplicationFrames(
      const std::vector<TKorvelApplication*>& applications, int captionCount) = 0;

  // Lets pending interface events run (used while long synchronous work goes on).
  virtual void ProcessPendingEvents() = 0;

  // Window geometry and News column widths from and into the configuration's layout values.
  virtual void RestoreLayout() = 0;
  virtual void SaveLayout() = 0;

  // Ends the program's event loop with the given exit code; the controller has already run
  // the close protocol.
  virtual void QuitEventLoop(int exitCode) = 0;
};

}  // namespace korvel
