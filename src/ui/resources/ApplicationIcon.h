// The application icon of the client: the window, the tray's default image and the dialogs.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace korvel {

// The name of the icon in the hicolor theme, and of the menu entry that shows it.
inline constexpr char kApplicationIconName[] = "example.korvel.Connect";

// Every size found beside the program: "icons/korvel-connect-<size>.png" in the build tree, or
// the hicolor theme of the installation the program runs from ("../../share/icons/hicolor/").
// fallback stands in when neither has it (a program copied away from its files).
QIcon ApplicationIcon(const QPixmap& fallback);

// The same search below an explicit program folder (tests).
QIcon ApplicationIconBeside(const QString& programFolder, const QPixmap& fallback);

}  // namespace korvel
