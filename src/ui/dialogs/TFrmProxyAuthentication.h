// Asks for the user name and password of a proxy that demands a log-in. The values stay in
// memory only.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvel {

class TFrmProxyAuthentication : public QDialog {
  Q_OBJECT

 public:
  // proxyAddress ("host:port") is named in the text; empty leaves it out.
  explicit TFrmProxyAuthentication(const std::string& proxyAddress, QWidget* parent = nullptr);

  // What the last "&Log in" found in the fields (untrimmed); empty when it was never pressed.
  const std::string& Username() const { return m_username; }
  const std::string& Password() const { return m_password; }

  QLabel* lbInfo = nullptr;
  QLabel* lbUserName = nullptr;
  QLineEdit* edUserName = nullptr;
  QLabel* lbPassword = nullptr;
  QLineEdit* edPassword = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void btnOKClick();

  std::string m_username;
  std::string m_password;
};

}  // namespace korvel
