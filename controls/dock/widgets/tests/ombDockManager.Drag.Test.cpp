/*
 * Drives panel drags through the manager as a caption or tab would: HandleDragBegin, an optional
 * HandleDragMove, then HandleDragEnd with a cancel flag. The start of a drag brings up the ghost
 * window and the overlay, and DropTargetAt tells what a release at a point would do. A drop is not
 * applied inside HandleDragEnd but queued, so the tests run the queue before they look at the
 * outcome. Tests for drops without effect compare the layout's saved text before and after.
 */
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/dock/widgets/tests/ombDockManager.ManagerTestSupport.h"

#include <gtest/gtest.h>

namespace {

class DockDragTest : public DockManagerTest {
protected:
  // Delivers queued calls for all objects and no other kind of event, so a posted drop is applied
  // without timers or input getting in between.
  static void RunQueued() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

  QPointF Global(QWidget* AWidget, QPointF ALocal) { return QPointF(AWidget->mapToGlobal(ALocal.toPoint())); }

  // The screen centre of an indicator button of the main area's overlay.
  QPointF ButtonCentre(TombDockIndicatorKind AKind, TombDockPosition APosition)
  {
    // The buttons are placed when a drag is over a group, so this gives a useful point only after
    // HandleDragBegin.
    TombDockIndicatorOverlay* overlay = M->Overlay("main");
    return Global(overlay, overlay->ButtonRect(AKind, APosition).center());
  }
};

}  // namespace

TEST_F(DockDragTest, OnlyPanelReleasedOutsideFloatsAtThePointer)
{
  Add("doc");
  // A known group size makes the size of the later floating window predictable.
  M->FindGroupControl("doc")->setGeometry(0, 0, 1000, 100);
  const QPointF far(3000, 2000);
  M->HandleDragBegin("doc", far);
  EXPECT_TRUE(M->IsDragging());
  EXPECT_TRUE(M->GhostWindow()->isVisible());
  M->HandleDragEnd(far, false);
  EXPECT_FALSE(M->IsDragging());
  EXPECT_FALSE(M->IsPanelFloating("doc"));  // applied on a later loop turn
  RunQueued();
  EXPECT_TRUE(M->IsPanelFloating("doc"));
  // The window is placed relative to the pointer, 40 to the left and 14 up: (3000, 2000) gives a
  // top left of (2960, 1986). The rectangle is read from the platform's clamp call, so it is the
  // wish before any fitting to a display.
  EXPECT_EQ(Platform.LastClamped, QRectF(far - QPointF(40, 14), QSizeF(900, 180)));
}

TEST_F(DockDragTest, OnlyPanelOverItsOwnCentreLeavesTheLayout)
{
  Add("doc");
  const QString before = M->Layout().SaveToString(false);
  TombDockTabGroup* group = M->FindGroupControl("doc");
  const QPointF centre = Global(group, QPointF(group->width() / 2.0, group->height() / 2.0));
  M->HandleDragBegin("doc", centre);
  const TombDockDropTarget target = M->DropTargetAt(ButtonCentre(ikGroup, dkCenter));
  EXPECT_FALSE(target.Float);
  EXPECT_EQ(target.GroupId, group->GroupId());
  // Docking a group's only panel beside its own group would change nothing, so the side button
  // does not react while the centre one does.
  EXPECT_EQ(M->Overlay("main")->HitTestAt(M->Overlay("main")->ButtonRect(ikGroup, dkLeft).center()).Kind, ikNone);
  M->HandleDragEnd(ButtonCentre(ikGroup, dkCenter), false);
  RunQueued();
  EXPECT_EQ(M->Layout().SaveToString(false), before);
}

TEST_F(DockDragTest, ReleaseBetweenSecondAndThirdTabMovesTheFirstToIndexOne)
{
  Add("a");
  Add("b");
  Add("c");
  TombDockTabGroup* group = M->FindGroupControl("a");
  const QRectF b = group->TabRectOf("b");
  // Two pixels inside the right edge of b is in its right half, which means "insert after b". With
  // a still in the row that is index 2; taking a out of index 0 shifts it to 1, hence b, a, c.
  const QPointF between = Global(group, QPointF(b.right() - 2, b.center().y()));
  M->HandleDragBegin("a", between);
  M->HandleDragEnd(between, false);
  RunQueued();
  EXPECT_EQ(M->FindGroupControl("a")->PanelIds(), QStringList({"b", "a", "c"}));
}

TEST_F(DockDragTest, PanelThatMayNotFloatReleasedOutsideDoesNothing)
{
  Add("doc");
  TombDockPanel* a = Add("a", dkLeft);
  a->CanFloat = false;
  const QString before = M->Layout().SaveToString(false);
  M->HandleDragBegin("a", QPointF(3000, 2000));
  EXPECT_FALSE(M->DropTargetAt(QPointF(3000, 2000)).Valid);
  // Both states are accepted: a ghost never created, or one that exists but is hidden.
  EXPECT_TRUE(M->GhostWindow() == nullptr || !M->GhostWindow()->isVisible());
  M->HandleDragEnd(QPointF(3000, 2000), false);
  RunQueued();
  EXPECT_EQ(M->Layout().SaveToString(false), before);
}

TEST_F(DockDragTest, CancelHidesFeedbackAndChangesNothing)
{
  Add("doc");
  Add("a", dkLeft);
  const QString before = M->Layout().SaveToString(false);
  TombDockTabGroup* doc = M->FindGroupControl("doc");
  M->HandleDragBegin("a", Global(doc, QPointF(doc->width() / 2.0, doc->height() / 2.0)));
  // Stops the test here if the overlay is missing, as the next lines dereference it.
  ASSERT_NE(M->Overlay("main"), nullptr);
  EXPECT_TRUE(M->Overlay("main")->isVisible());
  // With the cancel flag set the release point does not count, and the queue is still run to prove
  // that no drop was posted.
  M->HandleDragEnd(QPointF(0, 0), true);
  RunQueued();
  EXPECT_FALSE(M->Overlay("main")->isVisible());
  EXPECT_EQ(M->Layout().SaveToString(false), before);
}

TEST_F(DockDragTest, GroupLeftButtonDocksBesideTheGroup)
{
  Add("doc");
  Add("a", dkCenter);
  Add("tools", dkRight);
  TombDockTabGroup* doc = M->FindGroupControl("doc");
  // Starting over the middle of the doc group puts that group's buttons on the overlay, which
  // ButtonCentre needs in the next step.
  M->HandleDragBegin("tools", Global(doc, QPointF(doc->width() / 2.0, doc->height() / 2.0)));
  const QPointF left = ButtonCentre(ikGroup, dkLeft);
  M->HandleDragMove(left);
  EXPECT_TRUE(M->Overlay("main")->Hot().Equals(TombDockIndicatorHit::Make(ikGroup, dkLeft)));
  M->HandleDragEnd(left, false);
  RunQueued();
  // Both groups are looked up again after the queue has run, because applying a drop may rearrange
  // the controls.
  const QRect docRect = M->FindGroupControl("doc")->geometry();
  const QRect toolsRect = M->FindGroupControl("tools")->geometry();
  // QRect::right() is the last pixel inside, left + width - 1, so a strict comparison already
  // rules out overlap.
  EXPECT_LT(toolsRect.right(), docRect.left());
  EXPECT_EQ(toolsRect.left(), 0);
}

TEST_F(DockDragTest, InnerFloatingDropOverTheMainWindowMakesAnInnerWindow)
{
  Add("doc");
  Add("a", dkLeft);
  M->SetInnerFloating(true);
  TombDockTabGroup* doc = M->FindGroupControl("doc");
  // Far from every button: the doc group's lower right corner.
  const QPointF corner = Global(doc, QPointF(doc->width() - 20, doc->height() - 20));
  M->HandleDragBegin("a", corner);
  M->HandleDragEnd(corner, false);
  RunQueued();
  EXPECT_TRUE(M->IsPanelInner("a"));
  // Inner floating applies to drops over the main window; a release outside it still makes a real
  // floating window.
  M->HandleDragBegin("doc", QPointF(3000, 2000));
  M->HandleDragEnd(QPointF(3000, 2000), false);
  RunQueued();
  EXPECT_TRUE(M->IsPanelFloating("doc"));
  EXPECT_FALSE(M->IsPanelInner("doc"));
}
