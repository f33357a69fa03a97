// The content of the Applications tab's scroll box: in release mode the header, then one frame
// per application, stacked from the top, each frame's buttons wired to the application
// operations.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "app/TAppFrame.h"

class QVBoxLayout;

namespace korvel {

class TApplicationOperations;
class TKorvelApplication;

class TApplicationsPanel : public QWidget {
  Q_OBJECT

 public:
  // operations answers the object that serves the frames' events; it may answer null (no
  // controller yet), and then a button does nothing.
  TApplicationsPanel(std::function<TApplicationOperations*()> operations, QWidget* parent);

  // Replaces the header and frames: a header first when withHeader, then one frame per
  // application in the given order, each named "Frame_%d" with the number of frames above it.
  // Sets every application's frame link and returns the frames in order.
  std::vector<TAppFrame*> Rebuild(const std::vector<TKorvelApplication*>& applications, bool withHeader);

 private:
  std::function<TApplicationOperations*()> m_operations;
  QVBoxLayout* m_layout;
  std::vector<QWidget*> m_panels;
};

}  // namespace korvel
