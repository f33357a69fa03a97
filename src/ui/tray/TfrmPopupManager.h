// The small always-on-top window that tells a person in the tray about new items for a few
// seconds; a click on it asks for the main window.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;

namespace korvel {

class TfrmPopupManager : public QWidget {
  Q_OBJECT

 public:
  // Placed beside the task bar of the primary screen, with the hint message in its panel.
  explicit TfrmPopupManager(const QString& hintMessage, QWidget* parent = nullptr);

  // The person clicked the popup (not its close cross): the main window is wanted.
  bool BringBack = false;
  QString HintMessage;

  QLabel* imgIcon;
  QLabel* pnlHeader;
  QToolButton* btnClose;
  QLabel* pnlMessage;
  QTimer* tmrDisplay;

 signals:
  // The popup closed (by its timer, its cross or a click); emitted once.
  void Closed(bool bringBack);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void PlaceBesideTaskBar();
  void ClickedToBringBack();

  bool m_closed = false;
};

}  // namespace korvel
