/*
 * Runs the first-run choice as a modal dialog with three flat buttons, each of which ends the
 * dialog with accept(). Two of them go through a temporary TfrmConfiguration and copy its firewall
 * answer into m_firewallNoticeRefused, which the caller can read once this dialog has closed. The
 * other one calls TConfigurationLogic directly and leaves that flag false.
 */
#include "ui/dialogs/TfrmWelcome.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <cmath>

#include "app/TConfigurationLogic.h"
#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "common/Translate.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/TfrmConfiguration.h"
#include "ui/dialogs/TranslateForm.h"

namespace korvel {

namespace {

constexpr int kImageSize = 24;
constexpr int kImageCaptionGap = 10;

}  // namespace

TfrmWelcome::TfrmWelcome(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmWelcome"));
  setModal(true);
  setWindowIcon(QIcon(LogoPicture()));
  SetWhiteBackground(this);

  imgLogo = new QLabel(this);
  imgLogo->setObjectName(QStringLiteral("imgLogo"));
  imgLogo->setFixedSize(32, 32);
  imgLogo->setPixmap(LogoPicture());
  lbMessage = new QLabel(this);
  lbMessage->setObjectName(QStringLiteral("lbMessage"));
  lbMessage->setWordWrap(true);
  lbMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbMessage->setMinimumSize(439, 71);

  QStyle* style = QApplication::style();
  btnCheckAutomatically = AddChoice("btnCheckAutomatically", "&Check for updates and news automatically",
                                    style->standardIcon(QStyle::SP_BrowserReload));
  btnDoNotCheck = AddChoice("btnDoNotCheck", "Do &not check for updates and news",
                            style->standardIcon(QStyle::SP_DialogCancelButton));
  btnAdvanced = AddChoice("btnAdvanced", "&Advanced configuration...",
                          style->standardIcon(QStyle::SP_FileDialogDetailedView));
  connect(btnCheckAutomatically, &QPushButton::clicked, this, [this]() { CheckAutomaticallyClick(); });
  connect(btnDoNotCheck, &QPushButton::clicked, this, [this]() { DoNotCheckClick(); });
  connect(btnAdvanced, &QPushButton::clicked, this, [this]() { AdvancedClick(); });

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 8, 8, 4);
  layout->setHorizontalSpacing(6);
  layout->setVerticalSpacing(0);
  layout->addWidget(imgLogo, 0, 0, Qt::AlignTop);
  layout->addWidget(lbMessage, 0, 1);
  // Row 1 holds no widget; it is a 6 pixel gap between the message and the choices. Spare height
  // goes to row 0, so the buttons stay together at the bottom.
  layout->setRowMinimumHeight(1, 6);
  layout->addWidget(btnCheckAutomatically, 2, 1);
  layout->addWidget(btnDoNotCheck, 3, 1);
  layout->addWidget(btnAdvanced, 4, 1);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(0, 1);

  // Translates the three captions, which AddChoice set in English. The title and the message are
  // still empty here and are filled below with texts that are already translated.
  TranslateForm(this);
  // The format is translated before the title goes in, so a catalogue entry can match it.
  setWindowTitle(QtText(FormatText(TranslateText("Welcome to %s").c_str(), MessageTexts().ApplicationTitle)));
  lbMessage->setText(QtText(MessageTexts().WelcomeText + kBlankLine + MessageTexts().PrivacyText));

  // One font for all three: the first button's, half as large again, in navy.
  QFont font = btnCheckAutomatically->font();
  // The product is rounded to a whole point size, halves upwards: 9 points give 13.5 and so 14, 10
  // points give 15.
  font.setPointSize(static_cast<int>(std::lround(font.pointSizeF() * 1.5)));
  for (QPushButton* button : {btnCheckAutomatically, btnDoNotCheck, btnAdvanced}) {
    button->setFont(font);
  }
  resize(493, 209);
  adjustSize();
  CenterOnScreen(this);
}

// Makes one choice button, owned by the dialog; the caller connects it and places it in the
// layout. The caption must be Latin-1 English text, because TranslateForm later uses it as the
// source to look up.
QPushButton* TfrmWelcome::AddChoice(const char* name, const char* caption, const QIcon& image) {
  auto* button = new QPushButton(QString::fromLatin1(caption), this);
  button->setObjectName(QString::fromLatin1(name));
  button->setFlat(true);
  button->setMinimumSize(439, 40);
  button->setIcon(IconWithGap(image, kImageSize, kImageCaptionGap));
  // The icon box is the picture plus its gap, 24 + 10 = 34 wide and 24 high, the same numbers
  // IconWithGap was given. A box 24 wide would leave the gap no room.
  button->setIconSize(QSize(kImageSize + kImageCaptionGap, kImageSize));
  button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 6px; color: navy; }"));
  // Push buttons in a QDialog are auto-default, so without this the Enter key could trigger a
  // choice.
  button->setAutoDefault(false);
  return button;
}

// Saves through the configuration dialog without showing it: click() runs the Save handler before
// it returns, so the firewall answer can be read on the next line. It has to be read here, as the
// dialog is destroyed when this method ends.
void TfrmWelcome::CheckAutomaticallyClick() {
  TfrmConfiguration configuration(this);
  configuration.btnSave->click();
  m_firewallNoticeRefused = configuration.FirewallNoticeRefused();
  accept();
}

void TfrmWelcome::DoNotCheckClick() {
  TConfigurationLogic::DeclineAutomaticChecking();
  accept();
}

// Hides the welcome first so that the configuration does not open on top of it. The result of
// exec() is not looked at: cancelling the configuration closes the welcome as accepted too.
void TfrmWelcome::AdvancedClick() {
  hide();
  TfrmConfiguration configuration(this);
  configuration.exec();
  m_firewallNoticeRefused = configuration.FirewallNoticeRefused();
  accept();
}

}  // namespace korvel
