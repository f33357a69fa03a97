// Translating the captions of a window or frame after it was built with its English texts.
#pragma once

class QWidget;

namespace korvel {

// When translation is active, translates every caption of form and its children: window
// titles, tool tips, label, button and group-box texts, tab titles, list-column titles, actions
// and menu titles. Each widget keeps its English text, so a second call translates from it
// again (a window can be translated anew, and no translated text is ever looked up).
void TranslateForm(QWidget* form);

}  // namespace korvel
