/*
 * Walks a window's widgets and actions and replaces their captions with translations.
 * TranslateForm visits the objects, TranslateWidget and TranslateAction pick the properties that
 * carry text, and TranslateProperty does the lookup and calls the setter. The shared state sits on
 * the objects themselves: Source stores each first-seen text as a dynamic property, and later
 * passes start from that.
 */
#include "ui/dialogs/TranslateForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>

#include <string>

#include "common/Translate.h"
#include "ui/dialogs/DialogSupport.h"

namespace korvel {

namespace {

// The English text of one property, remembered on the object the first time it is seen.
QString Source(QObject* object, const char* property, const QString& current) {
  // The key includes the property name, for example "korvelSource_text" beside
  // "korvelSource_toolTip", so one object can hold several sources.
  const QByteArray key = QByteArray("korvelSource_") + property;
  const QVariant stored = object->property(key.constData());
  // A stored text wins over the current one, which may already be a translation. An empty text
  // counts as stored too, so a caption set after the first pass is left alone by later ones.
  if (stored.isValid()) return stored.toString();
  object->setProperty(key.constData(), current);
  return current;
}

// Looks up the remembered source, not the text on screen, and hands the result to set. An empty
// source is skipped, so the setter is not called for it.
template <typename Setter>
void TranslateProperty(QObject* object, const char* property, const QString& current, Setter set) {
  const QString source = Source(object, property, current);
  if (!source.isEmpty()) set(Tr(source.toStdString()));
}

void TranslateWidget(QWidget* widget) {
  if (widget->isWindow()) {
    TranslateProperty(widget, "windowTitle", widget->windowTitle(),
                      [widget](const QString& text) { widget->setWindowTitle(text); });
  }
  TranslateProperty(widget, "toolTip", widget->toolTip(),
                    [widget](const QString& text) { widget->setToolTip(text); });
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    TranslateProperty(label, "text", label->text(), [label](const QString& text) { label->setText(text); });
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    TranslateProperty(button, "text", button->text(), [button](const QString& text) { button->setText(text); });
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    TranslateProperty(group, "title", group->title(), [group](const QString& text) { group->setTitle(text); });
  } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
    TranslateProperty(menu, "title", menu->title(), [menu](const QString& text) { menu->setTitle(text); });
  } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
    for (int index = 0; index < tabs->count(); ++index) {
      // Tabs have no object of their own to remember a text, so the sources are kept on the tab
      // widget by position ("tab0", "tab1"). Tabs must keep their order between two passes; the
      // columns below work the same way.
      const QByteArray name = "tab" + QByteArray::number(index);
      TranslateProperty(tabs, name.constData(), tabs->tabText(index),
                        [tabs, index](const QString& text) { tabs->setTabText(index, text); });
    }
  } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
    QTreeWidgetItem* header = tree->headerItem();
    for (int column = 0; header != nullptr && column < header->columnCount(); ++column) {
      const QByteArray name = "column" + QByteArray::number(column);
      TranslateProperty(tree, name.constData(), header->text(column),
                        [header, column](const QString& text) { header->setText(column, text); });
    }
  }
}

// With the text "&Save" and the derived tip "Save", the tip counts as empty and is skipped, so Qt
// goes on deriving it from the translated text.
void TranslateAction(QAction* action) {
  // An action without its own tool tip shows its text; only a tool tip of its own is a caption.
  const QString ownToolTip = action->toolTip() == QString(action->text()).remove(QLatin1Char('&'))
                                 ? QString()
                                 : action->toolTip();
  TranslateProperty(action, "toolTip", ownToolTip, [action](const QString& text) { action->setToolTip(text); });
  TranslateProperty(action, "text", action->text(), [action](const QString& text) { action->setText(text); });
}

}  // namespace

void TranslateForm(QWidget* form) {
  // Returning here also means that no source is stored while translation is off; the first active
  // pass records the texts it finds.
  if (form == nullptr || !TranslationActive()) return;
  TranslateWidget(form);
  // findChildren searches all levels below form but leaves out form itself, hence the separate
  // call above.
  for (QWidget* child : form->findChildren<QWidget*>()) TranslateWidget(child);
  for (QAction* action : form->findChildren<QAction*>()) TranslateAction(action);
}

}  // namespace korvel
