// The first run's notice that the firewall may ask about the client's network access.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace korvel {

class TfrmFirewall : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmFirewall(QWidget* parent = nullptr);

  // "<application title> (<file name of the running executable>)".
  static std::string ProgramLabel();

  QLabel* imgFirewall = nullptr;
  QLabel* lbText = nullptr;
  QPushButton* btnOK = nullptr;
};

}  // namespace korvel
