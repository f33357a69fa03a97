// The link label's colours, hover look and click.
#include "ui/widgets/TKvlLinkLabel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ui_test_support.h"

namespace korvel {
namespace {

// Blue and purple are the automatic colours for unvisited and visited. Green and red serve as
// custom ones and differ from both, so a check can tell which source a shown colour came from.
const QColor kBlue{0x00, 0x00, 0xFF};
const QColor kPurple{0x80, 0x00, 0x80};
const QColor kRed{0xFF, 0x00, 0x00};
const QColor kGreen{0x00, 0x80, 0x00};

class TKvlLinkLabelTest : public test::UiTest {
 protected:
  TKvlLinkLabel label{QStringLiteral("Available versions")};
};

TEST_F(TKvlLinkLabelTest, NewLabelIsBlueAndPlainAndTurnsPurpleWhenClicked) {
  QSignalSpy clicks(&label, &TKvlLinkLabel::clicked);
  EXPECT_EQ(label.ShownColor(), kBlue);
  EXPECT_FALSE(label.font().underline());
  EXPECT_FALSE(label.Visited());
  label.show();
  QTest::mouseClick(&label, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_TRUE(label.Visited());
  EXPECT_EQ(label.ShownColor(), kPurple);
  // Space presses the label as it does a button, which brings the count from 1 to 2.
  QTest::keyClick(&label, Qt::Key_Space);
  EXPECT_EQ(clicks.count(), 2) << "the keyboard presses it too";
}

TEST_F(TKvlLinkLabelTest, CustomColoursShowOnlyWithoutAutoColors) {
  // The colour is stored even while it has no effect; it shows up below once AutoColors is turned
  // off.
  label.SetColorUnvisited(kGreen);
  EXPECT_EQ(label.ShownColor(), kBlue) << "with AutoColors on a custom colour changes nothing visible";

  label.SetAutoColors(false);
  EXPECT_EQ(label.ShownColor(), kGreen) << "turning AutoColors off shows the custom colour at once";
  label.SetColorVisited(kRed);
  label.show();
  QTest::mouseClick(&label, Qt::LeftButton);
  EXPECT_EQ(label.ShownColor(), kRed) << "a click shows the custom visited colour";

  // The label was clicked before, and switching the colour source keeps that state: purple comes
  // back, not blue.
  label.SetAutoColors(true);
  EXPECT_EQ(label.ShownColor(), kPurple);
}

TEST_F(TKvlLinkLabelTest, HoverUnderlinesAndShowsTheHand) {
  // The events are sent straight to the label, so the test does not depend on where the real
  // pointer is. The three points are the local, scene and global positions.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(&label, &enter);
  EXPECT_TRUE(label.font().underline());
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&label, &leave);
  EXPECT_FALSE(label.font().underline());
  EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(TKvlLinkLabelTest, ServerTextIsNeverMarkup) {
  // With QLabel's default AutoText format this string would be taken for rich text; PlainText
  // shows the tags as typed.
  label.setText(QStringLiteral("<b>Beam</b> <a href='x'>x</a>"));
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace korvel
