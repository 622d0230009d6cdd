/*
 * Checks the free functions that move, resize, maximise and restore a frameless window, plus the
 * resize handle and the size grip. Most tests build a shown form with known bounds, call one
 * function or send mouse events to a handle, and compare the resulting geometry. The active resize
 * is state kept outside the form, so a test that starts one also has to end it, by call or by
 * button release, before the next test runs.
 */
#include "controls/ribbon/ombRibbon.WindowSupport.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// The left button counts as held for everything but a release, so a move sent here looks like part
// of a drag.
void Send(QWidget* AWidget, QEvent::Type AType, QPointF APos)
{
  QMouseEvent e(AType, APos, AWidget->mapToGlobal(APos), Qt::LeftButton,
                AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &e);
}

// Frameless because framed windows can be neither resized nor moved by these functions. The bounds
// 50, 60, 500 x 300 are repeated as literals in the tests, so they have to change together.
struct TForm {
  QWidget Form{nullptr, Qt::FramelessWindowHint};
  TForm()
  {
    Form.setGeometry(50, 60, 500, 300);
    Form.show();
  }
};

}  // namespace

struct TVisibilityCase {
  const char* Name;
  bool Frameless;
  Qt::WindowState State;
  bool Resizable, Movable;
};
class RibbonWindowVisibilityTest : public testing::TestWithParam<TVisibilityCase> {};

TEST_P(RibbonWindowVisibilityTest, ResizableAndMovable)
{
  const TVisibilityCase& c = GetParam();
  QWidget form(nullptr, c.Frameless ? Qt::FramelessWindowHint : Qt::Window);
  // The form is not shown; the state set on it is enough for both answers.
  form.setWindowState(c.State);
  EXPECT_EQ(IsRibbonFormResizable(&form), c.Resizable);
  EXPECT_EQ(CanMoveRibbonForm(&form), c.Movable);
}

// The two answers are independent: a maximised frameless form can be moved but not resized, a
// minimised one the other way round. A framed window gets no for both.
const TVisibilityCase kVisibilityCases[] = {
  {"FramelessNormal", true, Qt::WindowNoState, true, true},
  {"FramelessMaximised", true, Qt::WindowMaximized, false, true},
  {"FramelessMinimised", true, Qt::WindowMinimized, true, false},
  {"FramedNormal", false, Qt::WindowNoState, false, false},
  {"FramedMaximised", false, Qt::WindowMaximized, false, false},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonWindowVisibilityTest, testing::ValuesIn(kVisibilityCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RibbonWindowSupport, NullFormIsHarmless)
{
  EXPECT_FALSE(IsRibbonFormResizable(nullptr));
  EXPECT_FALSE(StartRibbonFormMove(nullptr));
  EXPECT_FALSE(StartRibbonFormResize(nullptr, zreLeft));
  QRect r;
  EXPECT_FALSE(GetRestoreBounds(nullptr, r));
  // These three return nothing, so the check is simply that a null form gets through them.
  SetRibbonFormWindowState(nullptr, Qt::WindowMaximized);
  ToggleRibbonFormMaximized(nullptr);
  FitFormToWorkArea(nullptr);
}

TEST(RibbonWindowSupport, ActiveResizeTellsEdgeAndForm)
{
  TForm a, b;
  // Offscreen the window manager refuses, so the resize stays active until it is ended.
  StartRibbonFormResize(&a.Form, zreLeft);
  EXPECT_TRUE(IsRibbonResizeActive(&a.Form));
  EXPECT_TRUE(IsRibbonWidthResizeActive(&a.Form));
  // The resize belongs to one form; a second form must not see itself as being resized.
  EXPECT_FALSE(IsRibbonResizeActive(&b.Form));
  EndRibbonFormResize();
  StartRibbonFormResize(&a.Form, zreTop);
  EXPECT_TRUE(IsRibbonResizeActive(&a.Form));
  // The top edge changes only the height, so the resize is active without being a width resize.
  EXPECT_FALSE(IsRibbonWidthResizeActive(&a.Form));
  EndRibbonFormResize();
  EXPECT_FALSE(IsRibbonResizeActive(&a.Form));
}

TEST(RibbonWindowSupport, MaximiseFillsWorkAreaAndRestoreReturns)
{
  TForm f;
  SetRibbonFormWindowState(&f.Form, Qt::WindowMaximized);
  // Lets pending window events arrive before the geometry is read.
  QApplication::processEvents();
  EXPECT_EQ(f.Form.geometry(), f.Form.screen()->availableGeometry());
  ToggleRibbonFormMaximized(&f.Form);
  QApplication::processEvents();
  EXPECT_FALSE(IsRibbonFormMaximized(&f.Form));
  EXPECT_EQ(f.Form.geometry(), QRect(50, 60, 500, 300));
}

TEST(RibbonWindowSupport, RestoreWithoutRememberedBoundsKeepsWhatItHas)
{
  TForm f;
  // Set through Qt directly, so the support code had no chance to remember the normal bounds.
  f.Form.setWindowState(Qt::WindowMaximized);
  SetRibbonFormWindowState(&f.Form, Qt::WindowNoState);
  EXPECT_FALSE(IsRibbonFormMaximized(&f.Form));
  EXPECT_EQ(RibbonRestoreStateOf(&f.Form, false), nullptr);
}

TEST(RibbonWindowSupport, MoveByShiftsOnlyANormalForm)
{
  TForm f;
  // The pointer travels by 30.4 and -9.4, applied as 30 and -9: x is 50 + 30 = 80 and y is 60 - 9
  // = 51.
  MoveRibbonFormBy(&f.Form, {100, 100}, {130.4, 90.6}, QRect(50, 60, 500, 300));
  EXPECT_EQ(f.Form.geometry(), QRect(80, 51, 500, 300));
  f.Form.setWindowState(Qt::WindowMaximized);
  const QRect maxed = f.Form.geometry();
  MoveRibbonFormBy(&f.Form, {0, 0}, {10, 10}, QRect(50, 60, 500, 300));
  EXPECT_EQ(f.Form.geometry(), maxed);
}

TEST(RibbonWindowSupport, HandleFallsBackToTrackingTheMouse)
{
  TForm f;
  auto* h = new TOmbRibbonResizeHandle(&f.Form);
  h->SetResizeEdge(zreRight);
  // A strip of 5 pixels along the right edge of the 500 wide form.
  h->setGeometry(495, 0, 5, 300);
  h->show();
  Send(h, QEvent::MouseButtonPress, {2, 100});
  EXPECT_TRUE(IsRibbonResizeActive(&f.Form));
  Send(h, QEvent::MouseMove, {42, 130});
  Send(h, QEvent::MouseButtonRelease, {42, 130});
  EXPECT_FALSE(IsRibbonResizeActive(&f.Form));
  // The pointer went 40 to the right, so 500 becomes 540. Its 30 pixels downwards do not count for
  // the right edge.
  EXPECT_EQ(f.Form.geometry(), QRect(50, 60, 540, 300));
}

TEST(RibbonWindowSupport, HandleCursorFollowsResizability)
{
  TForm f;
  // A handle without an edge starts no resize and keeps the arrow cursor.
  auto* none = new TOmbRibbonResizeHandle(&f.Form);
  Send(none, QEvent::MouseButtonPress, {1, 1});
  EXPECT_FALSE(IsRibbonResizeActive(&f.Form));
  EXPECT_EQ(none->cursor().shape(), Qt::ArrowCursor);
  Send(none, QEvent::MouseButtonRelease, {1, 1});

  auto* left = new TOmbRibbonResizeHandle(&f.Form);
  left->SetResizeEdge(zreLeft);
  f.Form.setWindowState(Qt::WindowMaximized);
  // The handle is sent a move after each change of state, because that is when the cursor is
  // expected to be brought up to date.
  Send(left, QEvent::MouseMove, {1, 1});
  EXPECT_EQ(left->cursor().shape(), Qt::ArrowCursor);
  Send(left, QEvent::MouseButtonPress, {1, 1});
  EXPECT_FALSE(IsRibbonResizeActive(&f.Form));
  Send(left, QEvent::MouseButtonRelease, {1, 1});
  f.Form.setWindowState(Qt::WindowNoState);
  Send(left, QEvent::MouseMove, {1, 1});
  EXPECT_EQ(left->cursor().shape(), Qt::SizeHorCursor);
}

TEST(RibbonWindowSupport, GripDrawsFourDiagonals)
{
  QImage img(20, 20, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  PaintRibbonSizeGrip(&p, 20, 20, 0xFF000000);
  p.end();
  // Lines lie on x + y = 30, 26, 22 and 18 (pixel centres + 1).
  for (int s : {30, 26, 22, 18}) EXPECT_GT(qAlpha(img.pixel(s / 2 - 1, s / 2)), 0x60) << s;
  // Pixel (2, 2) has a centre sum of 5 and (19, 19) one of 39. Both lie outside the strokes from
  // 18 to 30 and must stay fully transparent.
  EXPECT_EQ(qAlpha(img.pixel(2, 2)), 0);
  EXPECT_EQ(qAlpha(img.pixel(19, 19)), 0);
  EXPECT_LT(qAlpha(img.pixel(12, 11)), 0x10);  // between the 22 and 26 strokes
}
