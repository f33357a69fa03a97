// Small helpers the dialogs share: texts from the core, placement, and the pictures we draw
// ourselves (so no picture of unknown licence ships with the client).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <string>

class QWidget;

namespace korvel {

// A core text for a widget: the core's line breaks ("\r\n") become Qt's.
QString QtText(const std::string& text);
// The translation of an English text, ready for a widget.
QString Tr(const std::string& text);

// The white window background of the first-run and language dialogs.
void SetWhiteBackground(QWidget* window);

// Places a window in the middle of the primary screen.
void CenterOnScreen(QWidget* window);

// The client's logo (32 x 32).
QPixmap LogoPicture();
// A brick wall with a flame: the firewall notice's picture (32 x 32).
QPixmap FirewallPicture();
// A globe with meridians and parallels, width x width.
QPixmap GlobePicture(int width);
// icon at size x size followed by gap transparent pixels, so a button shows that much room
// between its image and its caption.
QIcon IconWithGap(const QIcon& icon, int size, int gap);

}  // namespace korvel
