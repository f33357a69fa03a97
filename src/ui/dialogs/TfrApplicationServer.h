// One row of the configuration dialog's server panel: an application's name and the list of
// servers that offer it.
#pragma once

#include <QFrame>

#include <functional>
#include <string>

#include "app/TServerRow.h"

class QComboBox;
class QLabel;

namespace korvel {

class TfrApplicationServer : public QFrame {
  Q_OBJECT

 public:
  // (application name, chosen server's channel name)
  using TOnServerSelect = std::function<void(const std::string&, const std::string&)>;

  explicit TfrApplicationServer(QWidget* parent = nullptr);

  // Shows the application and its servers with the stored choice selected; a row without
  // servers hides itself.
  void SetRow(const TServerRow& row);
  const std::string& AppName() const { return m_appName; }

  // Raised when the person picks another server (not while the row is filled).
  TOnServerSelect OnServerSelect;

  QLabel* lbAppName = nullptr;
  QLabel* imgIcon = nullptr;
  QComboBox* cbServers = nullptr;

 private:
  void cbServersChange(int index);

  std::string m_appName;
  bool m_filling = false;
};

}  // namespace korvel
