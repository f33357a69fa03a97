// Message boxes for errors, warnings, information and questions, shown through the installed
// presenter (the headless one when the user interface has installed none).
#pragma once

#include <memory>
#include <string>

#include "common/TMessagePresenter.h"

namespace korvel {

// Style flags and button codes with the values the rest of the program knows them by.
constexpr unsigned MB_OK = 0, MB_OKCANCEL = 1, MB_YESNO = 4, MB_ICONHAND = 0x10,
                   MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONASTERISK = 0x40,
                   MB_SETFOREGROUND = 0x10000;
// Masks to take a style apart.
constexpr unsigned MB_TYPEMASK = 0x0F, MB_ICONMASK = 0xF0;
constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;

// Makes presenter the one every box goes through; nullptr returns to the headless presenter.
// Thread-safe.
void InstallMessagePresenter(std::shared_ptr<TMessagePresenter> presenter);
// The presenter in use (never nullptr). Thread-safe.
std::shared_ptr<TMessagePresenter> CurrentMessagePresenter();

// The owner window for the next box, as the current presenter finds it (logs its search).
void* GetTopAppWindowHandle();

// Shows a box with style plus MB_SETFOREGROUND, logging around it; returns the pressed button.
int ShowAMessage(const std::string& text, const std::string& caption, unsigned style);
// OK box with the error icon.
void ShowErrorMessage(const std::string& text, const std::string& caption);
// OK box with the warning icon.
void ShowWarningMessage(const std::string& text, const std::string& caption);
// OK box with the information icon.
void ShowInfoMessage(const std::string& text, const std::string& caption);
// Yes/No question; true when Yes was pressed.
bool AskYesNo(const std::string& text, const std::string& caption);
// OK/Cancel question with the warning icon; true when OK was pressed.
bool AskOkCancel(const std::string& text, const std::string& caption);

}  // namespace korvel
