/*
 * Drives a ribbon that serves as the caption of a frameless window by sending it mouse events
 * directly, then checks what happens to the window: moving, maximising, closing and the visible
 * resize handles. Each test builds its own window, which is shown before the first event is sent.
 * Maximising and restoring are followed by a run of the event loop before the state is read.
 */
#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

void Send(QWidget* AWidget, QEvent::Type AType, QPointF APos, Qt::MouseButton AButton = Qt::LeftButton)
{
  // The global position is worked out at the time of sending, so it follows a window that has
  // moved in between. A release reports no held buttons, as Qt does when the last button goes up.
  QMouseEvent e(AType, APos, AWidget->mapToGlobal(APos), AButton,
                AType == QEvent::MouseButtonRelease ? Qt::NoButton : AButton, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &e);
}

void Click(QWidget* AWidget, QPointF APos)
{
  Send(AWidget, QEvent::MouseButtonPress, APos);
  Send(AWidget, QEvent::MouseButtonRelease, APos);
}

// A frameless window whose caption is its ribbon.
struct TCaptionWindow : QWidget {
  TOmbRibbon* Ribbon = new TOmbRibbon(this);
  int CloseQueries = 0;
  TCaptionWindow() : QWidget(nullptr, Qt::FramelessWindowHint)
  {
    setGeometry(40, 40, 900, 500);
    Ribbon->setGeometry(0, 0, 900, 166);
    Ribbon->SetUseAsFormCaption(true);
    Ribbon->SetShowWindowButtons(true);
    show();
    QApplication::processEvents();
  }
  // Refusing the close keeps the window open, so a test can count the requests and then go on
  // using it.
  void closeEvent(QCloseEvent* AEvent) override
  {
    ++CloseQueries;
    AEvent->ignore();
  }
  QPointF Centre(TOmbRibbonWindowButton AButton) const { return Ribbon->WindowButtonRect(AButton).center(); }
};

}  // namespace

// A drag point must lie below the top resize zone, inside the caption height and off the window
// buttons, and the ribbon must have the caption role. Each check breaks one of these conditions.
TEST(RibbonHeader, CaptionDragZone)
{
  TCaptionWindow w;
  const float x = 400;
  EXPECT_FALSE(w.Ribbon->IsCaptionDragPoint({x, 8}));  // top resize zone
  EXPECT_TRUE(w.Ribbon->IsCaptionDragPoint({x, 9}));
  EXPECT_FALSE(w.Ribbon->IsCaptionDragPoint({x, w.Ribbon->CaptionHeight() + 1}));
  EXPECT_FALSE(w.Ribbon->IsCaptionDragPoint(w.Centre(rwbClose)));
  w.Ribbon->SetUseAsFormCaption(false);
  EXPECT_FALSE(w.Ribbon->IsCaptionDragPoint({x, 9}));
}

TEST(RibbonHeader, DoubleClickTogglesMaximiseOnce)
{
  TCaptionWindow w;
  const QPointF p(400, 15);
  Click(w.Ribbon, p);
  // This is the order in which Qt reports a real double click. It must toggle once: if the ribbon
  // also paired the two presses itself, the second toggle would restore the window.
  Send(w.Ribbon, QEvent::MouseButtonDblClick, p);
  Send(w.Ribbon, QEvent::MouseButtonRelease, p);
  QApplication::processEvents();
  EXPECT_TRUE(IsRibbonFormMaximized(&w));
  Click(w.Ribbon, p);
  Click(w.Ribbon, p);  // own test pairs two presses
  QApplication::processEvents();
  EXPECT_FALSE(IsRibbonFormMaximized(&w));
  // Restoring must bring back the exact position and size from before.
  EXPECT_EQ(w.geometry(), QRect(40, 40, 900, 500));
}

TEST(RibbonHeader, DragMovesAndDoesNotPair)
{
  TCaptionWindow w;
  // Offscreen the window manager refuses the move, so the ribbon follows the mouse.
  Send(w.Ribbon, QEvent::MouseButtonPress, {400, 15});
  Send(w.Ribbon, QEvent::MouseMove, {430, 35});
  Send(w.Ribbon, QEvent::MouseButtonRelease, {430, 35});
  // The mouse went 30 right and 20 down, so the window goes from 40, 40 to 70, 60 and keeps its
  // size.
  EXPECT_EQ(w.geometry(), QRect(70, 60, 900, 500));
  // Must not pair with the press that began the drag, or the window would maximise.
  Click(w.Ribbon, {430, 35});
  QApplication::processEvents();
  EXPECT_FALSE(IsRibbonFormMaximized(&w));
}

TEST(RibbonHeader, WindowButtonsActOnReleaseOverThemselves)
{
  TCaptionWindow w;
  Send(w.Ribbon, QEvent::MouseButtonPress, w.Centre(rwbClose));
  Send(w.Ribbon, QEvent::MouseButtonRelease, {400, 100});
  Send(w.Ribbon, QEvent::MouseButtonPress, w.Centre(rwbClose));
  // Pressed on one button and released over another: neither of the two may act.
  Send(w.Ribbon, QEvent::MouseButtonRelease, w.Centre(rwbMinimize));
  EXPECT_EQ(w.CloseQueries, 0);
  EXPECT_FALSE(w.isMinimized());
  Click(w.Ribbon, w.Centre(rwbClose));
  EXPECT_EQ(w.CloseQueries, 1);
  Click(w.Ribbon, w.Centre(rwbMaximize));
  QApplication::processEvents();
  EXPECT_TRUE(IsRibbonFormMaximized(&w));
  w.Ribbon->SetUseAsFormCaption(false);  // buttons still work without the caption role
  Click(w.Ribbon, w.Centre(rwbMaximize));
  QApplication::processEvents();
  EXPECT_FALSE(IsRibbonFormMaximized(&w));
}

TEST(RibbonHeader, ResizeHandlesFollowStateAndEdges)
{
  TCaptionWindow w;
  auto visible = [&](TOmbRibbonResizeEdge e) { return w.Ribbon->ResizeHandle(e)->isVisible(); };
  for (auto e : {zreLeft, zreRight, zreTop, zreTopLeft, zreTopRight}) EXPECT_TRUE(visible(e)) << e;
  EXPECT_EQ(w.Ribbon->ResizeHandle(zreLeft)->width(), 7);
  w.Ribbon->SetResizeBorderThickness(2);
  // A thickness of 2 is raised to the minimum of 3. The corner handle still measures 10 by 10, so
  // it starts at 900 - 10 = 890.
  EXPECT_EQ(w.Ribbon->ResizeBorderThickness(), 3);
  EXPECT_EQ(w.Ribbon->ResizeHandle(zreTopRight)->geometry(), QRect(890, 0, 10, 10));
  w.Ribbon->ToggleFormMaximize();
  QApplication::processEvents();
  w.Ribbon->UpdateLayout();
  for (auto e : {zreLeft, zreRight, zreTop, zreTopLeft, zreTopRight}) EXPECT_FALSE(visible(e)) << e;
  w.Ribbon->ToggleFormMaximize();
  QApplication::processEvents();
  w.Ribbon->UpdateLayout();
  EXPECT_TRUE(visible(zreTop));
  // Not touching the right edge: no right handles.
  w.Ribbon->setGeometry(0, 0, 800, 166);
  w.Ribbon->UpdateLayout();
  EXPECT_FALSE(visible(zreRight));
  EXPECT_FALSE(visible(zreTopRight));
  EXPECT_TRUE(visible(zreTopLeft));
}
