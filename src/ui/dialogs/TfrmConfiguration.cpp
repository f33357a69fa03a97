/*
 * Edits the settings through FLogic, which loads, checks and stores them while this class handles
 * the controls. The constructor builds and fills the controls, adapts them to a first run or a
 * busy client, and translates them before it fixes title and size. The server list and the cache
 * procedure are handed over after construction, so the server panel is decided on only when the
 * dialog is shown. Saving closes the dialog only on success.
 */
#include "ui/dialogs/TfrmConfiguration.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "common/Translate.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/TfrAppServerHeader.h"
#include "ui/dialogs/TfrApplicationServer.h"
#include "ui/dialogs/TfrmFirewall.h"
#include "ui/dialogs/TranslateForm.h"
#include "ui/widgets/TCancelButton.h"
#include "ui/widgets/TStandardBottomButton.h"
#include "ui/widgets/TStandardButton.h"

namespace korvel {

namespace {

constexpr int kDesignedWidth = 537;
constexpr int kDesignedHeight = 403;

}  // namespace

TfrmConfiguration::TfrmConfiguration(QWidget* parent, bool busy) : QDialog(parent) {
  setObjectName(QStringLiteral("frmConfiguration"));
  setModal(true);
  // btnSelectDirClick calls this function and takes an empty result as a cancelled choice.
  BrowseForFolder = [](QWidget* owner, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(owner, title, start);
  };
  // The notice counts as agreed to only when its dialog was accepted; closing it in another way
  // returns false.
  FLogic.ShowFirewallNotice = [this]() {
    TfrmFirewall notice(this);
    return notice.exec() == QDialog::Accepted;
  };
  CreateControls();
  LoadSettingsIntoControls();

  // Hidden widgets take no room in the layout, so the size computed below leaves out the panel.
  // ShowServerPanel brings it back.
  pnlNetworkConnection->hide();
  btnClearFileLocation->hide();
  resize(kDesignedWidth, kDesignedHeight);
  FOriginalHeight = kDesignedHeight;

  if (FLogic.FirstRun()) {
    // With these flags the window has a title but no close button. Changing the flags hides a
    // window that is already visible, so this belongs before the first show.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    btnCancel->hide();
    btnSave->setText(QStringLiteral("&Next"));
  } else {
    // While the client is busy the dialog can be looked at, but its settings cannot be saved nor
    // the cache cleared. The busy flag has no effect on a first run.
    btnSave->setEnabled(!busy);
    btnClearFileLocation->setEnabled(!busy);
    btnCancel->setEnabled(!busy);
    btnClearFileLocation->show();
  }
  // The form is translated after the caption of btnSave was chosen, so \"&Next\" is translated
  // too, and before the application's title is put in front of the window title. The translation
  // therefore sees plain \"Configuration\" and not the joined text.
  TranslateForm(this);
  setWindowTitle(QString::fromStdString(
      FormatText("%s - %s", MessageTexts().ApplicationTitle, windowTitle().toStdString())));
  // Without the panel the dialog is as tall as the rest needs.
  resize(kDesignedWidth, minimumSizeHint().height());
  // The size is fixed only after the height was fitted to the visible controls.
  if (FLogic.FirstRun()) setFixedSize(size());
  CenterOnScreen(this);
}

void TfrmConfiguration::CreateControls() {
  setWindowTitle(QStringLiteral("Configuration"));
  chkAutoUpdate = new QCheckBox(QStringLiteral("Check for news and updates automatically"), this);
  chkAutoUpdate->setObjectName(QStringLiteral("chkAutoUpdate"));
  lblLocation = new QLabel(QStringLiteral("Temporary file location"), this);
  lblLocation->setObjectName(QStringLiteral("lblLocation"));
  edRepositoryLocation = new QLineEdit(this);
  edRepositoryLocation->setObjectName(QStringLiteral("edRepositoryLocation"));
  edRepositoryLocation->setReadOnly(true);
  lblLocation->setBuddy(edRepositoryLocation);
  btnSelectDir = new TStandardButton(QStringLiteral("..."), this);
  btnSelectDir->setObjectName(QStringLiteral("btnSelectDir"));
  btnSelectDir->setMinimumWidth(32);
  btnSelectDir->setMaximumWidth(32);
  connect(btnSelectDir, &QPushButton::clicked, this, [this]() { btnSelectDirClick(); });

  pnlNetworkConnection = new QFrame(this);
  pnlNetworkConnection->setObjectName(QStringLiteral("pnlNetworkConnection"));
  lbNetworkConnection = new QLabel(QStringLiteral("Network Connection"), pnlNetworkConnection);
  lbNetworkConnection->setObjectName(QStringLiteral("lbNetworkConnection"));
  QFont bold = lbNetworkConnection->font();
  bold.setBold(true);
  lbNetworkConnection->setFont(bold);
  sbNetwork = new QScrollArea(pnlNetworkConnection);
  sbNetwork->setObjectName(QStringLiteral("sbNetwork"));
  // The scroll area resizes FRowsHost with its viewport, so the rows use the full width. Aligning
  // the layout to the top keeps a few rows from being spread over the height.
  sbNetwork->setWidgetResizable(true);
  FRowsHost = new QWidget(sbNetwork);
  FRowsLayout = new QVBoxLayout(FRowsHost);
  FRowsLayout->setAlignment(Qt::AlignTop);
  FRowsLayout->setContentsMargins(0, 0, 0, 0);
  FRowsLayout->setSpacing(0);
  sbNetwork->setWidget(FRowsHost);
  auto* panelLayout = new QVBoxLayout(pnlNetworkConnection);
  panelLayout->setContentsMargins(0, 8, 0, 0);
  FPanelTitleRow = new QHBoxLayout();
  FPanelTitleRow->addWidget(lbNetworkConnection);
  FPanelTitleRow->addStretch();
  panelLayout->addLayout(FPanelTitleRow);
  panelLayout->addWidget(sbNetwork, 1);

  btnClearFileLocation = new TStandardButton(QStringLiteral("Clear cache"), this);
  btnClearFileLocation->setObjectName(QStringLiteral("btnClearFileLocation"));
  connect(btnClearFileLocation, &QPushButton::clicked, this, [this]() { btnClearFileLocationClick(); });
  // Not the OK button: Save closes the dialog only when everything was stored.
  btnSave = new TStandardBottomButton(QStringLiteral("&Save"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setDefault(true);
  connect(btnSave, &QPushButton::clicked, this, [this]() { btnSaveClick(); });
  btnCancel = new TCancelButton(this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  auto* location = new QHBoxLayout();
  location->addWidget(edRepositoryLocation, 1);
  location->addWidget(btnSelectDir);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(btnClearFileLocation);
  buttons->addStretch();
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(chkAutoUpdate);
  layout->addSpacing(8);
  layout->addWidget(lblLocation);
  layout->addLayout(location);
  layout->addWidget(pnlNetworkConnection, 1);
  layout->addStretch();
  layout->addLayout(buttons);
}

void TfrmConfiguration::LoadSettingsIntoControls() {
  chkAutoUpdate->setChecked(FLogic.AutoUpdate());
  edRepositoryLocation->setText(QString::fromStdString(FLogic.RepositoryText()));
}

void TfrmConfiguration::SetKorvelServersList(const std::vector<std::unique_ptr<TKorvelServer>>* servers) {
  // Only the pointer is passed on, so the vector must stay alive while the dialog can still use
  // it.
  FLogic.KorvelServersList = servers;
}

void TfrmConfiguration::SetClearCacheProc(std::function<void(const std::string&)> clearCache) {
  FLogic.ClearCacheProc = std::move(clearCache);
}

void TfrmConfiguration::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FPanelShown stays true after the first time, so showing the dialog again does not add the rows
  // twice.
  if (!FPanelShown && FLogic.ServerPanelWanted()) ShowServerPanel();
}

void TfrmConfiguration::ShowServerPanel() {
  FPanelShown = true;
  // The constructor shrank the dialog to fit without the panel; this gives it back the designed
  // height of 403.
  resize(width(), FOriginalHeight);
  pnlNetworkConnection->show();
  // Above the panel, at the right, level with the panel's title.
  FPanelTitleRow->addWidget(btnClearFileLocation);
  BuildServerRows();
}

void TfrmConfiguration::BuildServerRows() {
  for (const TServerRow& row : FLogic.BuildServerRows()) {
    auto* frame = new TfrApplicationServer(FRowsHost);
    // The count is taken before the row is added and the header comes last, so the names start at
    // Frame0. Inserting the header first would shift them all by one.
    frame->setObjectName(QString::fromStdString(FormatText("Frame%d", FRowsLayout->count())));
    frame->SetRow(row);
    frame->OnServerSelect = [this](const std::string& appName, const std::string& serverName) {
      FLogic.ServerSelected(appName, serverName);
    };
    FRowsLayout->addWidget(frame);
  }
  // The header goes in front of the finished rows, at index 0.
  FRowsLayout->insertWidget(0, new TfrAppServerHeader(FRowsHost));
}

std::vector<TfrApplicationServer*> TfrmConfiguration::ServerRows() const {
  std::vector<TfrApplicationServer*> rows;
  for (int index = 0; index < FRowsLayout->count(); ++index) {
    // The layout also holds the header, which the cast leaves out: with two applications it has
    // three items and two are returned. Rows that hid themselves are included, and before the
    // panel was shown the list is empty.
    if (auto* row = qobject_cast<TfrApplicationServer*>(FRowsLayout->itemAt(index)->widget())) {
      rows.push_back(row);
    }
  }
  return rows;
}

void TfrmConfiguration::btnSelectDirClick() {
  // This platform has no drives: the browser starts at the current folder, below the root.
  const QString chosen = BrowseForFolder(this, Tr("Browse for directory"), edRepositoryLocation->text());
  if (!chosen.isEmpty()) edRepositoryLocation->setText(chosen);
}

void TfrmConfiguration::btnSaveClick() {
  // Only Saved closes the dialog. An invalid folder is cleared so that another can be chosen with
  // the browse button, since the field is read-only; if the cache could not be moved, the field
  // goes back to the folder FLogic reports.
  switch (FLogic.Save(chkAutoUpdate->isChecked(), edRepositoryLocation->text().toStdString())) {
    case TConfigurationSave::Saved:
      accept();
      break;
    case TConfigurationSave::InvalidRepository:
      edRepositoryLocation->clear();
      edRepositoryLocation->setFocus();
      break;
    case TConfigurationSave::CacheNotMoved:
      edRepositoryLocation->setText(QString::fromStdString(FLogic.RepositoryText()));
      break;
  }
}

void TfrmConfiguration::btnClearFileLocationClick() {
  // After a successful clearing the dialog closes as cancelled, so changes made in the controls
  // are not saved. Otherwise it stays open.
  if (FLogic.ClearCache()) reject();
}

}  // namespace korvel
