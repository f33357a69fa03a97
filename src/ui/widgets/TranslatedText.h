// The translated form of a window text, as Qt wants it.
#pragma once

#include <QString>

#include "common/Translate.h"

namespace korvel {

// The text through the message catalogue of the chosen language.
inline QString Tr(const char* text) { return QString::fromStdString(TranslateText(text)); }

}  // namespace korvel
