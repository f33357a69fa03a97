/*
 * Shows one application with its servers and reports a new selection through OnServerSelect,
 * together with the application name that SetRow stored.
 */
#include "ui/dialogs/TfrApplicationServer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace korvel {

TfrApplicationServer::TfrApplicationServer(QWidget* parent) : QFrame(parent) {
  imgIcon = new QLabel(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setFixedSize(25, 25);
  imgIcon->hide();
  lbAppName = new QLabel(this);
  lbAppName->setObjectName(QStringLiteral("lbAppName"));
  cbServers = new QComboBox(this);
  cbServers->setObjectName(QStringLiteral("cbServers"));
  cbServers->setMinimumWidth(200);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->addWidget(imgIcon);
  layout->addWidget(lbAppName, 1);
  layout->addWidget(cbServers, 1);
  connect(cbServers, &QComboBox::currentIndexChanged, this, [this](int index) { cbServersChange(index); });
}

void TfrApplicationServer::SetRow(const TServerRow& row) {
  m_appName = row.AppName;
  lbAppName->setText(QString::fromStdString(row.AppName));
  // Clearing the list, adding the first item and setting the index all emit currentIndexChanged.
  // The flag keeps these from being reported as the person's choice.
  m_filling = true;
  cbServers->clear();
  for (const std::string& name : row.ServerNames) cbServers->addItem(QString::fromStdString(name));
  cbServers->setCurrentIndex(row.SelectedIndex);
  m_filling = false;
  setVisible(row.Visible());
}

void TfrApplicationServer::cbServersChange(int index) {
  // An index of -1 means that nothing is selected, and calling an empty std::function would throw.
  if (m_filling || index < 0 || !OnServerSelect) return;
  OnServerSelect(m_appName, cbServers->itemText(index).toStdString());
}

}  // namespace korvel
