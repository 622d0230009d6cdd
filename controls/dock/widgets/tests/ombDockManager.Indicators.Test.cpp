/*
 * Tests the overlay that shows docking buttons during a drag: where the buttons sit, which one a
 * point hits, when a repaint is asked for and what is painted. Configure sets the group rectangle
 * and which buttons are on, ButtonRect and HitTestAt work from that, and SetFeedback passes in the
 * hot button, the preview and the tab mark. The fixture uses an overlay of 300 x 240, on which the
 * expected coordinates rest.
 */
#include "controls/dock/widgets/ombDockManager.Indicators.h"
#include "controls/dock/widgets/tests/ombDockWidgets.TestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

class DockIndicatorTest : public testing::Test {
protected:
  TFakeDockManager Manager;
  TombDockIndicatorOverlay* Overlay = nullptr;
  void SetUp() override
  {
    Manager.resize(300, 240);
    Overlay = new TombDockIndicatorOverlay(&Manager, &Manager);
    Overlay->setGeometry(0, 0, 300, 240);
  }
};

TEST_F(DockIndicatorTest, ButtonsSitWhereExpected)
{
  // Buttons are 34 wide. The right site button ends 10 before the overlay's edge, 300 - 10 = 290.
  // The group's centre is x = 100.5, and 100.5 - 17 = 83.5 is taken down to the whole pixel 83.
  // The left neighbour ends 4 before that, at 79.
  Overlay->Configure(true, QRectF(QPointF(50.5, 30), QPointF(150.5, 130)), true, true);
  const QRectF right = Overlay->ButtonRect(ikSite, dkRight);
  EXPECT_EQ(right.left(), 256);
  EXPECT_EQ(right.right(), 290);
  EXPECT_EQ(Overlay->ButtonRect(ikGroup, dkCenter).left(), 83);
  EXPECT_EQ(Overlay->ButtonRect(ikGroup, dkCenter).right(), 117);
  EXPECT_EQ(Overlay->ButtonRect(ikGroup, dkLeft).left(), 45);
  EXPECT_EQ(Overlay->ButtonRect(ikGroup, dkLeft).right(), 79);
  // A site has no centre button, and the kind ikNone has no buttons, so both give an empty
  // rectangle.
  EXPECT_TRUE(Overlay->ButtonRect(ikSite, dkCenter).isEmpty());
  EXPECT_TRUE(Overlay->ButtonRect(ikNone, dkLeft).isEmpty());
}

struct THitCase {
  const char* Name;
  QPointF Point;
  TombDockIndicatorKind Kind;
  TombDockPosition Position;
};
class DockIndicatorHitTest : public DockIndicatorTest, public testing::WithParamInterface<THitCase> {};
TEST_P(DockIndicatorHitTest, FindsTheButtonUnderThePoint)
{
  // Group centred at (100, 80): centre button 83..117 x 63..97; site buttons of a 300 x 240 overlay.
  Overlay->Configure(true, QRectF(50, 30, 100, 100), true, true);
  const TombDockIndicatorHit hit = Overlay->HitTestAt(GetParam().Point);
  EXPECT_TRUE(hit.Equals(TombDockIndicatorHit::Make(GetParam().Kind, GetParam().Position)));
}
// The hit area is 2 larger than the button on each side, so the centre button's 83..117 reacts
// from 81 up to but not including 119. That closes the gap of 4 between neighbours. A miss is
// reported as ikNone with dkFloat.
const THitCase kHitCases[] = {
    {"Centre", {100, 80}, ikGroup, dkCenter},
    {"OnePixelLeftOfCentre", {82, 80}, ikGroup, dkCenter},
    {"InsideTheGrownEdge", {118.9, 80}, ikGroup, dkCenter},
    {"RightEdgeGrownExclusive", {119, 80}, ikNone, dkFloat},
    {"GroupBottom", {100, 119}, ikGroup, dkBottom},
    {"SiteRight", {280, 120}, ikSite, dkRight},
    {"SiteLeftBeatsNothing", {12, 120}, ikSite, dkLeft},
    {"Nowhere", {200, 200}, ikNone, dkFloat},
};
INSTANTIATE_TEST_SUITE_P(Dock, DockIndicatorHitTest, testing::ValuesIn(kHitCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(DockIndicatorTest, GroupWinsOverAnOverlappingSiteButton)
{
  // This group is centred at (27, 120), so its centre button covers 10..44 x 103..137, exactly the
  // place of the left site button. The group is preferred; with group buttons off, the same point
  // reaches the site button.
  Overlay->Configure(true, QRectF(0, 70, 54, 100), false, true);
  EXPECT_TRUE(Overlay->HitTestAt(QPointF(27, 120)).Equals(TombDockIndicatorHit::Make(ikGroup, dkCenter)));
  Overlay->Configure(false, QRectF(0, 70, 54, 100), false, true);
  EXPECT_TRUE(Overlay->HitTestAt(QPointF(27, 120)).Equals(TombDockIndicatorHit::Make(ikSite, dkLeft)));
}

TEST_F(DockIndicatorTest, UnchangedFeedbackDoesNotRepaint)
{
  const int before = Overlay->RepaintRequests();
  // For a hit of kind ikNone the position makes no difference, so dkLeft here still equals the
  // idle state.
  Overlay->SetFeedback(TombDockIndicatorHit::Make(ikNone, dkLeft), false, {}, false, {});
  EXPECT_EQ(Overlay->RepaintRequests(), before);
  Overlay->SetFeedback(TombDockIndicatorHit::Make(ikSite, dkLeft), false, {}, false, {});
  // The same feedback twice costs one repaint, which matters because a drag sends it with each
  // mouse move.
  Overlay->SetFeedback(TombDockIndicatorHit::Make(ikSite, dkLeft), false, {}, false, {});
  EXPECT_EQ(Overlay->RepaintRequests(), before + 1);
  // Nothing was configured before, so switching everything off is no change either.
  Overlay->Configure(false, {}, false, false);
  EXPECT_EQ(Overlay->RepaintRequests(), before + 1);
}

TEST_F(DockIndicatorTest, PaintsButtonsPreviewAndWritesPng)
{
  Overlay->Configure(true, QRectF(60, 40, 180, 160), true, true);
  Overlay->SetFeedback(TombDockIndicatorHit::Make(ikGroup, dkRight), true, QRectF(150, 40, 90, 160), true,
                       QRectF(60, 42, 3, 27));
  QImage image(Overlay->size(), QImage::Format_ARGB32);
  image.fill(0xFFEEF1F5);
  {
    // The painter lives in its own block so that it has finished before pixels are read or the
    // image is saved.
    QPainter canvas(&image);
    // DrawChildren without DrawWindowBackground keeps the image's fill visible wherever the
    // overlay paints nothing.
    Overlay->render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  const QRectF hot = Overlay->ButtonRect(ikGroup, dkRight);
  const QRectF cold = Overlay->ButtonRect(ikGroup, dkTop);
  // The top button's sample lies at x = 136, left of the preview that starts at 150, so it shows
  // the plain face. The right button's sample at x = 174 lies inside the preview.
  EXPECT_EQ(image.pixel(int(cold.left()) + 3, int(cold.top()) + 3), Manager.ThemeObject.IndicatorBackground());
  // The hot face over the preview is its own blend, not the plain face.
  EXPECT_NE(image.pixel(int(hot.left()) + 3, int(hot.top()) + 3), Manager.ThemeObject.IndicatorBackground());
  ASSERT_TRUE(image.save(DockPngPath("indicators-light")));
  // The same overlay is rendered again after the theme switch, with no new Configure or
  // SetFeedback.
  Manager.ThemeObject.SetMode(tmDark);
  image.fill(0xFF4A4A4A);
  {
    QPainter canvas(&image);
    Overlay->render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  ASSERT_TRUE(image.save(DockPngPath("indicators-dark")));
}

}  // namespace
