// The language dialog shown at start when several catalogues exist and none was chosen yet.
// It closes only through OK, and OK is possible only once a language was picked.
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "common/ChooseLanguage.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace korvel {

class TFrmChooseLanguage : public QDialog {
  Q_OBJECT

 public:
  // choices: as LanguageChoicesFor gives them (at most ten are offered).
  explicit TFrmChooseLanguage(const std::vector<TLanguageChoice>& choices, QWidget* parent = nullptr);

  // The code of the chosen language; empty until a choice is made.
  const std::string& Choice() const { return m_choice; }

  QLabel* imgGlobe = nullptr;
  QLabel* lbText = nullptr;
  std::array<QRadioButton*, kMaxOfferedLanguages> rbLang{};
  QPushButton* btnOK = nullptr;

  // Escape and the window manager's close do nothing: a language must be chosen.
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A click on the globe names where the picture comes from.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Pick(std::size_t index);

  std::vector<std::string> m_codes;
  std::string m_choice;
};

// Asks through TFrmChooseLanguage; installed at start in the interactive modes.
class TQtLanguageChooser : public TLanguageChooser {
 public:
  std::string ChooseLanguage(const std::vector<TLanguageChoice>& choices) override;
};

}  // namespace korvel
