// The first run's welcome: check automatically, never check, or open the full configuration.
// Closing it by the keyboard stores nothing, so it comes back at the next start.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace korvel {

class TfrmWelcome : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmWelcome(QWidget* parent = nullptr);

  // The first run's firewall notice was not confirmed (through the first or third choice).
  bool FirewallNoticeRefused() const { return m_firewallNoticeRefused; }

  QLabel* imgLogo = nullptr;
  QLabel* lbMessage = nullptr;
  QPushButton* btnCheckAutomatically = nullptr;
  QPushButton* btnDoNotCheck = nullptr;
  QPushButton* btnAdvanced = nullptr;

 private:
  QPushButton* AddChoice(const char* name, const char* caption, const QIcon& image);
  void CheckAutomaticallyClick();
  void DoNotCheckClick();
  void AdvancedClick();

  bool m_firewallNoticeRefused = false;
};

}  // namespace korvel
