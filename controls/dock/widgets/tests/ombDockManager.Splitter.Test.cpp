/*
 * Sends mouse events to a splitter bar and compares the calls that reach a fake manager. A press
 * asks the manager for the start lengths, moves report the distance from the press point, and the
 * release ends the drag. The bar belongs to the gap after the child index it was assigned, here
 * the first of two. The last test checks painting by reading single pixels.
 */
#include "controls/dock/widgets/ombDockManager.Splitter.h"
#include "controls/dock/widgets/tests/ombDockWidgets.TestSupport.h"

#include <QEnterEvent>
#include <gtest/gtest.h>

namespace {

class DockSplitterTest : public testing::Test {
protected:
  TFakeDockManager Manager;
  TombDockSplitNode Split{doHorizontal};
  TombDockSplitter* Bar = nullptr;

  void SetUp() override
  {
    Split.Add(std::make_unique<TombDockTabNode>("a"));
    Split.Add(std::make_unique<TombDockTabNode>("b"));
    Manager.resize(400, 300);
    Bar = new TombDockSplitter(&Manager, &Manager);
    Bar->setGeometry(100, 0, 3, 200);
    Bar->Assign(&Split, 0);
  }
  void Hover()
  {
    // A synthetic enter event lights the bar without a real pointer over it.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(Bar, &enter);
  }
};

TEST_F(DockSplitterTest, DeltasAreMeasuredFromTheStartOfTheDrag)
{
  SendMouse(Bar, QEvent::MouseButtonPress, QPointF(1, 50));
  EXPECT_TRUE(Bar->Dragging());
  SendMouse(Bar, QEvent::MouseMove, QPointF(31, 50));
  // Measured from the press at x = 1, the moves give 31 - 1 = 30 and 21 - 1 = 20, not a step of
  // -10. The change in y is ignored.
  SendMouse(Bar, QEvent::MouseMove, QPointF(21, 60));
  SendMouse(Bar, QEvent::MouseButtonRelease, QPointF(21, 60));
  EXPECT_FALSE(Bar->Dragging());
  EXPECT_EQ(Manager.Calls, QStringList({"splitbegin", "splitmove 0 30", "splitmove 0 20", "splitend"}));
}

TEST_F(DockSplitterTest, WrongNumberOfStartLengthsLeavesItIdle)
{
  // The split now has three children, which no longer matches the lengths the fake manager
  // returns. The press has asked for them, but no drag starts, so neither moves nor an end are
  // reported.
  Split.Add(std::make_unique<TombDockTabNode>("c"));
  SendMouse(Bar, QEvent::MouseButtonPress, QPointF(1, 50));
  SendMouse(Bar, QEvent::MouseMove, QPointF(31, 50));
  EXPECT_FALSE(Bar->Dragging());
  EXPECT_EQ(Manager.Calls, QStringList({"splitbegin"}));
}

TEST_F(DockSplitterTest, DoubleClickOnlyResets)
{
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(1, 50), Bar->mapToGlobal(QPointF(1, 50)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Bar, &dbl);
  // The button is down after the double click, yet a move must not turn into a drag.
  SendMouse(Bar, QEvent::MouseMove, QPointF(31, 50));
  EXPECT_FALSE(Bar->Dragging());
  EXPECT_EQ(Manager.Calls, QStringList({"splitreset 0"}));
}

TEST_F(DockSplitterTest, VerticalSplitMeasuresAlongY)
{
  TombDockSplitNode vertical(doVertical);
  vertical.Add(std::make_unique<TombDockTabNode>("a"));
  vertical.Add(std::make_unique<TombDockTabNode>("b"));
  Bar->Assign(&vertical, 0);
  EXPECT_EQ(Bar->cursor().shape(), Qt::SplitVCursor);
  SendMouse(Bar, QEvent::MouseButtonPress, QPointF(1, 1));
  // Only y counts: -7 - 1 = -8, while the 39 pixels sideways are dropped.
  SendMouse(Bar, QEvent::MouseMove, QPointF(40, -7));
  EXPECT_EQ(Manager.Calls.last(), "splitmove 0 -8");
}

TEST_F(DockSplitterTest, ThinBarIsLitWithoutGripDots)
{
  Bar->setGeometry(0, 0, 2, 200);
  Hover();
  const QImage thin = Bar->grab().toImage();
  EXPECT_EQ(thin.pixel(1, 100), Manager.ThemeObject.SplitterHover());
  // At 9 x 60 the centre is (4, 30), so dots lie at y = 25, 30 and 35, and y = 20 shows the plain
  // hover colour.
  Bar->setGeometry(0, 0, 9, 60);
  const QImage wide = Bar->grab().toImage();
  // Grip dots are drawn around the centre and 5 pixels before and after it.
  EXPECT_GT(qGreen(wide.pixel(4, 30)), qGreen(Manager.ThemeObject.SplitterHover()) + 20);
  EXPECT_GT(qGreen(wide.pixel(4, 35)), qGreen(Manager.ThemeObject.SplitterHover()) + 20);
  EXPECT_EQ(wide.pixel(4, 20), Manager.ThemeObject.SplitterHover());
  QImage big = wide.scaled(wide.width() * 8, wide.height() * 8);
  ASSERT_TRUE(big.save(DockPngPath("splitter-hover")));
}

}  // namespace
