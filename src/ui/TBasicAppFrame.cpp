/*
 * Shows one application's progress and turns its requests into callbacks. An operation begins with
 * StartOperation, which clears the previous result and the cancel flag; ShowValidationResult or
 * FinishOperation hides the progress row again. The work itself is done by whoever fills
 * OnValidate, OnUpdate and OnCancel, and an unset callback is skipped. Cancelling only raises a
 * flag and tells the listener, so running work has to look at CancelState().
 */
#include "ui/TBasicAppFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "catalogue/TKorvelApplication.h"
#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "common/Translate.h"

namespace korvel {

TBasicAppFrame::TBasicAppFrame(TKorvelApplication& application, QWidget* parent)
    : QFrame(parent), m_appName(application.Name), m_installedVersion(application.InstalledVersion()) {
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  lbAppName = new QLabel(QString::fromStdString(m_appName), this);
  lbAppName->setObjectName(QStringLiteral("lbAppName"));
  lbAppName->setTextFormat(Qt::PlainText);
  QFont bold = lbAppName->font();
  bold.setBold(true);
  lbAppName->setFont(bold);
  lbStatus = new QLabel(this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setTextFormat(Qt::PlainText);
  lbStatus->hide();
  lbSetupName = new QLabel(this);
  lbSetupName->setObjectName(QStringLiteral("lbSetupName"));
  lbSetupName->setTextFormat(Qt::PlainText);
  auto* progressRow = new QHBoxLayout();
  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  btnCancel = new QPushButton(QString::fromStdString(TranslateText("Cancel")), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  progressRow->addWidget(pbProgress, 1);
  progressRow->addWidget(btnCancel);
  layout->addWidget(lbAppName);
  layout->addWidget(lbStatus);
  layout->addWidget(lbSetupName);
  layout->addLayout(progressRow);
  // The flag goes up before the callback, so a handler that reads CancelState() already sees true.
  // It stays up until an operation starts or ends.
  connect(btnCancel, &QPushButton::clicked, this, [this]() {
    m_cancelState = true;
    if (OnCancel) OnCancel(m_appName);
  });
  ShowProgressBar(false);
}

void TBasicAppFrame::SetSetupName(const std::string& text) {
  lbSetupName->setText(QString::fromStdString(TranslateText(text)));
}

void TBasicAppFrame::ShowProgressBar(bool visible) {
  lbSetupName->setVisible(visible);
  pbProgress->setVisible(visible);
  btnCancel->setVisible(visible);
}

// A maximum of zero or less becomes 1, because Qt draws a 0..0 range as an endless busy bar.
// StepProgress(12, 10) shows 10 of 10, and StepProgress(3, 0) shows 1 of 1.
void TBasicAppFrame::StepProgress(int step, int maxStep) {
  pbProgress->setRange(0, maxStep > 0 ? maxStep : 1);
  pbProgress->setValue(std::clamp(step, 0, maxStep > 0 ? maxStep : 1));
}

void TBasicAppFrame::ShowValidationResult(bool valid) {
  const TMessageTexts& texts = MessageTexts();
  lbStatus->setText(QString::fromStdString(valid ? texts.InstallationCorrect : texts.InstallationNotCorrect));
  lbStatus->show();
  ShowProgressBar(false);
  m_cancelState = false;
}

void TBasicAppFrame::StartOperation() {
  lbStatus->hide();
  m_cancelState = false;
}

// OnValidate runs with the mode at aValidate; whatever mode the handler sets is overwritten once
// it returns.
void TBasicAppFrame::ValidateAndRepair(const std::string& installedVersion) {
  m_installedVersion = installedVersion;
  StartOperation();
  m_runMode = aValidate;
  if (OnValidate) OnValidate(m_appName, m_installedVersion);
  // Set after the event: the validation result then knows to repair.
  m_runMode = aValidateAndRepair;
}

void TBasicAppFrame::AutoRepair(const std::string& installedVersion) {
  m_installedVersion = installedVersion;
  StartOperation();
  m_runMode = aRepair;
  if (OnUpdate) OnUpdate(m_appName, m_installedVersion, m_installedVersion);
}

// Leaves lbStatus alone, so a validation result stays readable until the next StartOperation.
void TBasicAppFrame::FinishOperation() {
  ShowProgressBar(false);
  m_cancelState = false;
}

// Each listed value returns from the switch, so only an unlisted one reaches the throw.
// utRepairComplete leaves the progress row and the cancel flag as they are.
void TBasicAppFrame::UpdateUI(TUpdateType updateType) {
  switch (updateType) {
    case utUpdateComplete:
    case utInstallComplete:
    case utValidateComplete:
    case utCancelledUpdate:
    case utCancelledInstall:
    case utBeforeInstall:
      FinishOperation();
      return;
    case utRepairComplete:
      return;
  }
  throw std::runtime_error(FormatText("Unexpected update type: %d", static_cast<int>(updateType)));
}

}  // namespace korvel
