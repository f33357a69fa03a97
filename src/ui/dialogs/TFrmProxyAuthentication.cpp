/*
 * Collects a user name and a password for a proxy and keeps them for the caller to read after
 * exec(). Each showing starts with empty fields, and btnOKClick copies the fields into the members
 * before it decides whether to accept. The dialog stays open while either value is blank.
 */
#include "ui/dialogs/TFrmProxyAuthentication.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "common/StringUtils.h"
#include "common/Translate.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/TranslateForm.h"
#include "ui/widgets/TCancelButton.h"
#include "ui/widgets/TStandardBottomButton.h"

namespace korvel {

TFrmProxyAuthentication::TFrmProxyAuthentication(const std::string& proxyAddress, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FrmProxyAuthentication"));
  setWindowTitle(QStringLiteral("Authentication required"));
  setModal(true);

  lbInfo = new QLabel(this);
  lbInfo->setObjectName(QStringLiteral("lbInfo"));
  lbInfo->setWordWrap(true);
  lbInfo->setMinimumSize(353, 38);
  lbUserName = new QLabel(QStringLiteral("Username"), this);
  lbUserName->setObjectName(QStringLiteral("lbUserName"));
  edUserName = new QLineEdit(this);
  edUserName->setObjectName(QStringLiteral("edUserName"));
  lbUserName->setBuddy(edUserName);
  lbPassword = new QLabel(QStringLiteral("Password"), this);
  lbPassword->setObjectName(QStringLiteral("lbPassword"));
  edPassword = new QLineEdit(this);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  lbPassword->setBuddy(edPassword);
  // Not the OK button: "&Log in" closes the dialog only with both fields filled.
  btnOK = new TStandardBottomButton(QStringLiteral("&Log in"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setMinimumSize(104, 25);
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, [this]() { btnOKClick(); });
  btnCancel = new TCancelButton(this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // A button with auto-default takes over as the default when it gets the focus. Switching it off
  // here keeps Enter on \"&Log in\".
  btnCancel->setAutoDefault(false);

  auto* fields = new QGridLayout();
  fields->setContentsMargins(25, 0, 25, 0);
  fields->addWidget(lbUserName, 0, 0);
  fields->addWidget(edUserName, 0, 1);
  fields->addWidget(lbPassword, 1, 0);
  fields->addWidget(edPassword, 1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 11, 8, 8);
  layout->addWidget(lbInfo);
  layout->addLayout(fields);
  layout->addStretch();
  layout->addLayout(buttons);

  TranslateForm(this);
  // The text is put together after TranslateForm from parts translated one by one, because a
  // sentence with the address already filled in would match no fixed source text.
  std::string info = TranslateText(
      "You are using a proxy server that requires username and password. Please provide correct "
      "authentication.");
  if (!proxyAddress.empty()) {
    info += kBlankLine + FormatText(TranslateText("Proxy server: %s").c_str(), proxyAddress);
  }
  lbInfo->setText(QtText(info));
  resize(400, 148);
  // The layout decides the final size, so the text must be set before this step and the centring
  // must come after it.
  adjustSize();
  CenterOnScreen(this);
}

void TFrmProxyAuthentication::showEvent(QShowEvent* event) {
  // This replaces the translated title from the constructor with the application's title.
  setWindowTitle(QString::fromStdString(MessageTexts().ApplicationTitle));
  edUserName->clear();
  edPassword->clear();
  edUserName->setFocus();
  QDialog::showEvent(event);
}

void TFrmProxyAuthentication::btnOKClick() {
  // Both values are stored before the check, so the accessors also return those of a refused
  // attempt. Blanks count as empty only for the check: a password of two spaces is refused, while
  // \" abc\" is accepted and kept with its leading space.
  m_password = edPassword->text().toStdString();
  m_username = edUserName->text().toStdString();
  if (TrimBlanks(m_username).empty() || TrimBlanks(m_password).empty()) {
    edUserName->setFocus();
    return;
  }
  accept();
}

}  // namespace korvel
