/*
 * Builds a framed panel around one word-wrapped link and opens the release page when the link is
 * clicked. The address is put together from the site setting at each click, not when the panel is
 * built.
 */
#include "ui/applications/TFrApplicationHeader.h"

#include <QVBoxLayout>

#include <cmath>

#include "common/BuildSettings.h"
#include "common/ShellTools.h"
#include "ui/widgets/TKvlLinkLabel.h"
#include "ui/widgets/TranslatedText.h"

namespace korvel {

namespace {

constexpr double kLinkScale = 1.35;

}  // namespace

TFrApplicationHeader::TFrApplicationHeader(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("FrApplicationHeader"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  pnlUpdateInfo = new QFrame(this);
  pnlUpdateInfo->setObjectName(QStringLiteral("pnlUpdateInfo"));
  pnlUpdateInfo->setFrameShape(QFrame::StyledPanel);
  lbUpdateInfo =
      new TKvlLinkLabel(Tr("Software releases and updates are available in the Korvel Knowledge "
                           "Base. Click here to open the page in your browser."),
                        pnlUpdateInfo);
  lbUpdateInfo->setObjectName(QStringLiteral("lbUpdateInfo"));
  lbUpdateInfo->setAlignment(Qt::AlignCenter);
  lbUpdateInfo->setWordWrap(true);
  QFont larger = pnlUpdateInfo->font();
  // Rounded to a whole point size: 9 points times 1.35 is 12.15, which becomes 12.
  larger.setPointSizeF(std::round(larger.pointSizeF() * kLinkScale));
  lbUpdateInfo->setFont(larger);
  auto* panel = new QVBoxLayout(pnlUpdateInfo);
  panel->addWidget(lbUpdateInfo);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(pnlUpdateInfo);
  connect(lbUpdateInfo, &TKvlLinkLabel::clicked, this, []() { ShellLaunch(ReleasePageAddress()); });
}

// Strips however many slashes end the site address, so the page path never follows a doubled one.
// The empty test must come first, because back() on an empty string is undefined.
std::string TFrApplicationHeader::ReleasePageAddress() {
  std::string site = SiteUrl();
  // The site address is written with or without its closing slash; the page path brings one.
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site + "/support/?category=1099";
}

}  // namespace korvel
