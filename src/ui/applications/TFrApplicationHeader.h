// The panel above the client's own frame in release mode: one link to the maker's page of
// software releases and updates, opened in the default browser.
#pragma once

#include <QFrame>

#include <string>

namespace korvel {

class TKvlLinkLabel;

class TFrApplicationHeader : public QFrame {
  Q_OBJECT

 public:
  explicit TFrApplicationHeader(QWidget* parent = nullptr);

  // The web site address followed by "/support/?category=1099".
  static std::string ReleasePageAddress();

  QFrame* pnlUpdateInfo;
  TKvlLinkLabel* lbUpdateInfo;
};

}  // namespace korvel
