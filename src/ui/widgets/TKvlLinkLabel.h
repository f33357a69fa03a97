// A text label that behaves like a web link: blue, underlined with a hand cursor while the
// mouse is over it, purple once clicked. It can take the keyboard focus and is pressed with
// Space or Enter like a button.
#pragma once

#include <QColor>
#include <QLabel>

namespace korvel {

class TKvlLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TKvlLinkLabel(QWidget* parent = nullptr);
  TKvlLinkLabel(const QString& text, QWidget* parent = nullptr);

  bool Visited() const { return FVisited; }
  bool AutoColors() const { return FSetAutoColors; }
  QColor ColorUnvisited() const { return FColorUnvisited; }
  QColor ColorVisited() const { return FColorVisited; }

  // Each recolours only when the value really changes.
  void SetVisited(bool visited);
  void SetAutoColors(bool autoColors);
  // The custom colours show only while AutoColors is off.
  void SetColorUnvisited(const QColor& color);
  void SetColorVisited(const QColor& color);

  // The colour now in the label's palette (what a person sees while it is enabled).
  QColor ShownColor() const;

 signals:
  // After Visited has been set.
  void clicked();

 protected:
  // With AutoColors the standard link colours, otherwise the custom ones.
  virtual void ChangeColors();

  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Click();
  void SetUnderline(bool underline);

  bool FVisited = false;
  bool FSetAutoColors = true;
  QColor FColorUnvisited{0x00, 0x00, 0xFF};
  QColor FColorVisited{0x80, 0x00, 0x80};
};

}  // namespace korvel
