/*
 * Fills the Applications tab with an optional header and one frame per application, taking down
 * the previous stack on each rebuild. A button press travels from a frame through its OnRequest
 * callback to whatever operations object the supplier answers at that moment. The header and the
 * frames are kept together in m_panels, so the next rebuild knows what to remove.
 */
#include "ui/applications/TApplicationsPanel.h"

#include <QVBoxLayout>

#include "app/Elevation.h"
#include "app/TApplicationOperations.h"
#include "catalogue/TKorvelApplication.h"
#include "common/FormatText.h"
#include "ui/applications/TFrApplicationHeader.h"
#include "ui/applications/TKvlAppFrame.h"

namespace korvel {

TApplicationsPanel::TApplicationsPanel(std::function<TApplicationOperations*()> operations, QWidget* parent)
    : QWidget(parent), m_operations(std::move(operations)), m_layout(new QVBoxLayout(this)) {
  m_layout->setAlignment(Qt::AlignTop);
}

std::vector<TAppFrame*> TApplicationsPanel::Rebuild(const std::vector<TKorvelApplication*>& applications,
                                                    bool withHeader) {
  for (QWidget* panel : m_panels) {
    m_layout->removeWidget(panel);
    // Deletion waits for the event loop, and until then the old panel is still a child here;
    // hiding it keeps it from showing among the new ones.
    panel->hide();
    // Later: the rebuild may run from inside a handler of one of these frames.
    panel->deleteLater();
  }
  m_panels.clear();
  if (withHeader) {
    auto* header = new TFrApplicationHeader(this);
    m_layout->addWidget(header);
    m_panels.push_back(header);
  }
  std::vector<TAppFrame*> frames;
  for (TKorvelApplication* application : applications) {
    // A null entry leaves no gap in the numbering: A, null, B gives Frame_0 and Frame_1.
    if (application == nullptr) continue;
    auto* frame = new TKvlAppFrame(*application, this);
    // The header is added after the frames are made, so it does not count.
    frame->setObjectName(QString::fromStdString(FormatText("Frame_%d", static_cast<int>(frames.size()))));
    frame->SetUACElevationRequiredState(IsElevationRequiredFor(*application));
    frame->OnRequest = [this](const std::string& name, const TFrameRequest& request) {
      if (TApplicationOperations* operations = m_operations())
        operations->HandleFrameRequest(name, request);
    };
    frame->InitializeControls();
    m_layout->addWidget(frame);
    application->AppFrame = frame;
    m_panels.push_back(frame);
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace korvel
