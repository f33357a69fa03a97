// The main window's part when the client runs without a screen (an unattended update over ssh
// or from a script): the controller drives the same operations, and nothing is drawn, so the
// program does not load fonts, icons or a window system's plug-in for a window nobody sees.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/TMainView.h"

namespace korvel {

class TMainController;
class TWindowlessAppFrame;

class TWindowlessView : public TMainView {
 public:
  TWindowlessView();
  ~TWindowlessView() override;

  // The controller the frames hand their requests to; nullptr detaches it.
  void SetController(TMainController* controller) { m_controller = controller; }

  void ShowWindowAndRaise() override {}
  void HideWindow() override {}
  void SetTrayIconVisible(bool) override {}
  void UpdateTrayIcon(bool) override {}
  void ShowNewItemsPopup() override {}
  void SetRefreshEnabled(bool) override {}
  void SetCaption(const std::string&) override {}
  // No list to fill: the news are read, nobody reads them here.
  bool FillNewsList(TKorvelNews* news) override { return news != nullptr; }
  void SaveNewsReadState(bool) override {}
  void ClearNewsList() override {}
  std::vector<TAppFrame*> RebuildApplicationFrames(
      const std::vector<TKorvelApplication*>& applications, int captionCount) override;
  void ProcessPendingEvents() override;
  void RestoreLayout() override {}
  void SaveLayout() override {}
  void QuitEventLoop(int exitCode) override;

 private:
  TMainController* m_controller = nullptr;
  // Every frame made stays until the end: a rebuild can run from inside a request of a frame
  // it replaces.
  std::vector<std::unique_ptr<TWindowlessAppFrame>> m_frames;
};

}  // namespace korvel
