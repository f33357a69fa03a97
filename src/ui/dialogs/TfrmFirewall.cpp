/*
 * Builds a small modal notice with a picture, a wrapped text and one button, all created in the
 * constructor and owned by the dialog. The controls exist before TranslateForm runs over them; the
 * notice text is put together afterwards from translated pieces and ProgramLabel.
 */
#include "ui/dialogs/TfrmFirewall.h"

#include <QGridLayout>
#include <QLabel>

#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "common/Translate.h"
#include "platform/FileIo.h"
#include "platform/KnownFolders.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/TranslateForm.h"
#include "ui/widgets/TOKButton.h"

namespace korvel {

TfrmFirewall::TfrmFirewall(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmFirewall"));
  setWindowTitle(QString::fromStdString(MessageTexts().ApplicationTitle));
  setModal(true);

  imgFirewall = new QLabel(this);
  imgFirewall->setObjectName(QStringLiteral("imgFirewall"));
  imgFirewall->setFixedSize(32, 32);
  imgFirewall->setPixmap(FirewallPicture());
  lbText = new QLabel(this);
  lbText->setObjectName(QStringLiteral("lbText"));
  lbText->setWordWrap(true);
  lbText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbText->setMinimumSize(340, 75);
  btnOK = new TOKButton(this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setMinimumSize(90, 24);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 8, 3, 4);
  layout->setHorizontalSpacing(6);
  layout->addWidget(imgFirewall, 0, 0, Qt::AlignTop);
  layout->addWidget(lbText, 0, 1);
  layout->addWidget(btnOK, 1, 1, Qt::AlignRight | Qt::AlignBottom);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(0, 1);

  TranslateForm(this);
  // The format is looked up with its %s still in place, and the program's label goes in
  // afterwards. A translation must keep that one %s.
  const std::string notice = FormatText(
      TranslateText("Your firewall may warn about %s trying to access the internet. Please ensure you allow this.").c_str(),
      ProgramLabel());
  lbText->setText(QtText(notice + kBlankLine + MessageTexts().PrivacyText));
  // adjustSize fits the window to its contents, so a longer translation gets room. Centring comes
  // last because it depends on the final size.
  resize(389, 117);
  adjustSize();
  CenterOnScreen(this);
}

// The name in brackets follows the running file: started from /opt/tools/updater, the label ends
// in "(updater)".
std::string TfrmFirewall::ProgramLabel() {
  return FormatText("%s (%s)", MessageTexts().ApplicationTitle, FileNameOf(ExecutablePath()));
}

}  // namespace korvel
