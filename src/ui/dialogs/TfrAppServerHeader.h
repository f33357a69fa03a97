// The header above the server panel's rows.
#pragma once

#include <QFrame>

class QLabel;

namespace korvel {

class TfrAppServerHeader : public QFrame {
  Q_OBJECT

 public:
  explicit TfrAppServerHeader(QWidget* parent = nullptr);

  QLabel* lbApplicationHeader = nullptr;
  QLabel* lbConfiguration = nullptr;
};

}  // namespace korvel
