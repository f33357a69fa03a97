/*
 * Asks for one language out of a list and hands back its code. The constructor creates a fixed set
 * of hidden radio buttons, then captions and shows one per choice, keeping the codes in m_codes at
 * the same index. Pick turns a button index into m_choice and enables OK, and ChooseLanguage runs
 * the dialog modally and returns the result.
 */
#include "ui/TFrmChooseLanguage.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/FormatText.h"
#include "common/Translate.h"

namespace korvel {

namespace {

QString Tr(const char* text) { return QString::fromStdString(TranslateText(text)); }

}  // namespace

TFrmChooseLanguage::TFrmChooseLanguage(const std::vector<TLanguageChoice>& choices, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FrmChooseLanguage"));
  setWindowTitle(Tr("Choose language"));
  setModal(true);
  setFixedSize(369, 335);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(Tr("Your Korvel version supports multiple languages. Select which one you wish to use."), this);
  text->setWordWrap(true);
  layout->addWidget(text);
  for (std::size_t index = 0; index < rbLang.size(); ++index) {
    auto* button = new QRadioButton(this);
    button->setObjectName(QString::fromStdString(FormatText("rbLang%02d", static_cast<int>(index))));
    button->hide();
    // The index is captured by value, since the loop variable is gone by the time a click arrives.
    connect(button, &QRadioButton::clicked, this, [this, index]() { Pick(index); });
    layout->addWidget(button);
    rbLang[index] = button;
  }
  layout->addStretch();
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  layout->addWidget(line);
  auto* bottom = new QHBoxLayout();
  bottom->addStretch();
  btnOK = new QPushButton(Tr("&OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setEnabled(false);
  connect(btnOK, &QPushButton::clicked, this, [this]() { accept(); });
  bottom->addWidget(btnOK);
  layout->addLayout(bottom);

  // This must follow the creation of btnOK, which Pick enables. Choices beyond the number of radio
  // buttons are not shown.
  for (std::size_t index = 0; index < choices.size() && index < rbLang.size(); ++index) {
    m_codes.push_back(choices[index].Code);
    rbLang[index]->setText(QString::fromStdString(choices[index].Caption));
    rbLang[index]->show();
    // setChecked does not emit clicked, so Pick is called by hand; without it a preselected
    // language would leave OK disabled. If several choices are marked, the last one wins.
    if (choices[index].Selected) {
      rbLang[index]->setChecked(true);
      Pick(index);
    }
  }
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// A request to close the window is ignored until accept() has set the result, which the OK button
// does.
void TFrmChooseLanguage::closeEvent(QCloseEvent* event) {
  if (result() == QDialog::Accepted) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

void TFrmChooseLanguage::Pick(std::size_t index) {
  // Buttons without a choice have no entry in m_codes.
  if (index >= m_codes.size()) return;
  m_choice = m_codes[index];
  btnOK->setEnabled(true);
}

std::string TQtLanguageChooser::ChooseLanguage(const std::vector<TLanguageChoice>& choices) {
  TFrmChooseLanguage dialog(choices);
  dialog.exec();
  return dialog.Choice();
}

}  // namespace korvel
