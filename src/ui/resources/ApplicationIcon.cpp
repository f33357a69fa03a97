#include "ui/resources/ApplicationIcon.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace korvel {

namespace {

// The sizes rendered from the icon's drawing (packaging/render-icons).
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

QIcon ApplicationIconBeside(const QString& programFolder, const QPixmap& fallback) {
  QIcon icon;
  const QString name = QString::fromLatin1(kApplicationIconName);
  for (const int size : kSizes) {
    const QString pixels = QString::number(size);
    // Looked up relative to the program, not in /usr/share: an installation under any prefix,
    // or a package unpacked anywhere, shows its own icon.
    const QString candidates[] = {
        programFolder + QStringLiteral("/icons/korvel-connect-") + pixels + QStringLiteral(".png"),
        programFolder + QStringLiteral("/../../share/icons/hicolor/") + pixels + QLatin1Char('x') + pixels +
            QStringLiteral("/apps/") + name + QStringLiteral(".png")};
    for (const QString& candidate : candidates) {
      if (QFileInfo::exists(candidate)) {
        icon.addFile(candidate, QSize(size, size));
        break;
      }
    }
  }
  if (icon.isNull()) icon.addPixmap(fallback);
  return icon;
}

QIcon ApplicationIcon(const QPixmap& fallback) {
  return ApplicationIconBeside(QCoreApplication::applicationDirPath(), fallback);
}

}  // namespace korvel
