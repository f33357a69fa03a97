/*
 * Stands in for the main window by making one windowless frame per application and handing
 * event-loop calls on. Frames reach the controller's operations through this view.
 */
#include "ui/windowless/TWindowlessView.h"

#include <QCoreApplication>

#include "app/TMainController.h"
#include "catalogue/TKorvelApplication.h"
#include "ui/EventLoop.h"
#include "ui/windowless/TWindowlessAppFrame.h"

namespace korvel {

TWindowlessView::TWindowlessView() = default;

TWindowlessView::~TWindowlessView() = default;

std::vector<TAppFrame*> TWindowlessView::RebuildApplicationFrames(
    const std::vector<TKorvelApplication*>& applications, int) {
  std::vector<TAppFrame*> frames;
  for (TKorvelApplication* application : applications) {
    // Null entries get no frame, so the result can be shorter than the input.
    if (application == nullptr) continue;
    // The lambda reads m_controller at each request, so frames follow a later SetController, and
    // nullptr yields no operations.
    m_frames.push_back(std::make_unique<TWindowlessAppFrame>(*application, [this]() {
      return m_controller != nullptr ? &m_controller->Operations() : nullptr;
    }));
    application->AppFrame = m_frames.back().get();
    frames.push_back(m_frames.back().get());
  }
  return frames;
}

void TWindowlessView::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TWindowlessView::QuitEventLoop(int exitCode) { QuitRunningEventLoop(exitCode); }

}  // namespace korvel
