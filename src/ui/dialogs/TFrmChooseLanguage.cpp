/*
 * Offers the languages as radio buttons and returns the code of the picked one. The constructor
 * creates a fixed set of hidden buttons, then names and shows one for each choice and stores its
 * code at the same index in m_codes. Pick uses that index to set m_choice and enable OK, whether
 * the person clicked or a choice came preselected. TQtLanguageChooser runs the dialog modally and
 * reads the result.
 */
#include "ui/dialogs/TFrmChooseLanguage.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/FormatText.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/Translate.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/TranslateForm.h"
#include "ui/widgets/TOKButton.h"

namespace korvel {

namespace {

constexpr int kGlobeWidth = 100;

}  // namespace

TFrmChooseLanguage::TFrmChooseLanguage(const std::vector<TLanguageChoice>& choices, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FrmChooseLanguage"));
  setWindowTitle(QStringLiteral("Choose language"));
  setModal(true);
  setFixedSize(369, 335);
  SetWhiteBackground(this);

  imgGlobe = new QLabel(this);
  imgGlobe->setObjectName(QStringLiteral("imgGlobe"));
  imgGlobe->setFixedWidth(kGlobeWidth);
  imgGlobe->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  imgGlobe->setPixmap(GlobePicture(kGlobeWidth - 8));
  // Labels have no click signal, so eventFilter watches the globe's mouse events instead.
  imgGlobe->installEventFilter(this);
  lbText = new QLabel(
      QStringLiteral(
          "Your Korvel version supports multiple languages. Select which one you wish to use."),
      this);
  lbText->setObjectName(QStringLiteral("lbText"));
  lbText->setWordWrap(true);

  auto* choicesColumn = new QVBoxLayout();
  choicesColumn->addWidget(lbText);
  choicesColumn->addSpacing(6);
  // The buttons exist before the layout is finished and the form translated; those without a
  // choice stay hidden. Their object names run from rbLang00.
  for (std::size_t index = 0; index < rbLang.size(); ++index) {
    auto* button = new QRadioButton(this);
    button->setObjectName(
        QString::fromStdString(FormatText("rbLang%02d", static_cast<int>(index))));
    button->hide();
    connect(button, &QRadioButton::clicked, this, [this, index]() { Pick(index); });
    choicesColumn->addWidget(button);
    rbLang[index] = button;
  }
  choicesColumn->addStretch();
  auto* top = new QHBoxLayout();
  top->addWidget(imgGlobe);
  top->addLayout(choicesColumn, 1);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  btnOK = new TOKButton(this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setEnabled(false);
  auto* bottom = new QHBoxLayout();
  bottom->addStretch();
  bottom->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(line);
  layout->addLayout(bottom);

  // Each language is named in itself, whatever the form's language: set after translating it.
  TranslateForm(this);
  for (std::size_t index = 0; index < choices.size() && index < rbLang.size(); ++index) {
    // The code must be stored before Pick is called below, because Pick ignores an index that
    // m_codes does not hold yet.
    m_codes.push_back(choices[index].Code);
    rbLang[index]->setText(QString::fromStdString(choices[index].Caption));
    rbLang[index]->show();
    if (choices[index].Selected) {
      rbLang[index]->setChecked(true);
      // setChecked does not emit clicked, so a preselected language has to be picked explicitly or
      // OK would stay disabled. If several choices are marked as selected, the last one wins.
      Pick(index);
    }
  }
  CenterOnScreen(this);
}

void TFrmChooseLanguage::closeEvent(QCloseEvent* event) {
  // Accepting the dialog sets this result. Any other attempt to close is ignored, which together
  // with the empty reject() keeps the dialog open.
  if (result() == QDialog::Accepted) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

bool TFrmChooseLanguage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgGlobe && event->type() == QEvent::MouseButtonRelease) {
    // Our own drawing: the credit says so rather than naming a picture we do not use.
    ShowAMessage(TranslateText("Globe drawn for KORVEL Connect; no outside image is used."),
                 MessageTexts().ApplicationTitle, MB_OK);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFrmChooseLanguage::Pick(std::size_t index) {
  if (index >= m_codes.size()) return;
  m_choice = m_codes[index];
  btnOK->setEnabled(true);
}

std::string TQtLanguageChooser::ChooseLanguage(const std::vector<TLanguageChoice>& choices) {
  TFrmChooseLanguage dialog(choices);
  dialog.exec();
  // The code is returned by value, so it outlives the local dialog.
  return dialog.Choice();
}

}  // namespace korvel
