// The paint after an edit: a key repaints only what it changed (the changed tokens of the edited
// items with room for their glyphs, the caret's old and new place), and what the window then
// shows equals a repaint of the whole canvas, pixel for pixel, after every key.
#include "html/viewer/control/tests/FvHtml.Viewer.EditCases.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditHarness.h"

#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The regions the canvas was asked to paint.
class TPaintRecorder : public QObject {
public:
  QList<QRect> Painted;
  bool eventFilter(QObject*, QEvent* AEvent) override
  {
    if (AEvent->type() == QEvent::Paint) Painted.append(static_cast<QPaintEvent*>(AEvent)->region().boundingRect());
    return false;
  }
};

// The paints the event loop would make now.
void FlushPaints() { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); }

// What the window shows: the offscreen screen's copy of its backing store.
QImage Shown(QWidget* AWindow)
{
  return AWindow->windowHandle()->screen()->grabWindow(AWindow->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

struct TRepaintCase {
  const char* Name;
  const char* Body;
  const char* Script;
  bool SomePartial;  // some key of the script repaints part of the canvas only
  bool SomeNarrow = false;  // some key repaints less than half the canvas's width
};

class ViewerEditRepaintTest : public testing::TestWithParam<TRepaintCase> {};

TEST_P(ViewerEditRepaintTest, DamagedPaintEqualsAWholeRepaint)
{
  const TRepaintCase& C = GetParam();
  TFvEditFixture F = FvEditOpen(FvEditDoc(C.Body), 400, 300);
  QApplication::setActiveWindow(F.Viewer.get());
  F.V->Canvas()->setFocus();
  ASSERT_TRUE(F.V->Canvas()->hasFocus());
  // The window is exposed (and its backing store shown) once its events have run.
  QCoreApplication::processEvents();
  F.V->Canvas()->repaint();
  ASSERT_FALSE(Shown(F.Viewer.get()).isNull());
  TPaintRecorder Recorder;
  F.V->Canvas()->installEventFilter(&Recorder);
  const int Visible = F.V->viewport()->height();
  int Partial = 0, Narrow = 0;
  const QStringList Keys = FvEditScriptKeys(QString::fromUtf8(C.Script));
  for (qsizetype K = 0; K < Keys.size(); ++K) {
    Recorder.Painted.clear();
    ASSERT_TRUE(FvEditRunScript(F.V, Keys[K]));
    FlushPaints();
    for (const QRect& R : Recorder.Painted) {
      if (R.height() < Visible / 2) ++Partial;
      if (R.width() < F.V->Canvas()->width() / 2) ++Narrow;
    }
    const QImage Damaged = Shown(F.Viewer.get());
    F.V->Canvas()->repaint();
    const QImage Whole = Shown(F.Viewer.get());
    ASSERT_TRUE(Damaged == Whole) << "key " << K << " " << Keys[K].toStdString();
  }
  if (C.SomePartial) {
    EXPECT_GT(Partial, 0);
  }
  if (C.SomeNarrow) {
    EXPECT_GT(Narrow, 0);
  }
  EXPECT_GT(F.Host->InPlaceCount(), 0) << F.Host->Log().join(u',').toStdString();
}

TEST(ViewerEditRepaint, HostPlacedCaretLeavesNoTrace)
{
  // The host moves the caret without a key: only its old and new places repaint.
  TFvEditFixture F = FvEditOpen(FvEditDoc("<div contenteditable><p>one two three four</p><p>five</p></div>"));
  QApplication::setActiveWindow(F.Viewer.get());
  F.V->Canvas()->setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{Right}")));
  THtmlTextSourceRange Range;
  ASSERT_TRUE(F.V->TryGetSelectionSourceRange(Range));
  F.V->Canvas()->repaint();
  TPaintRecorder Recorder;
  F.V->Canvas()->installEventFilter(&Recorder);
  for (const int Offset : {5, 9, 2, 14}) {
    Recorder.Painted.clear();
    ASSERT_TRUE(F.V->RestoreSelectionSourceRange({Range.StartNodeId, Offset, Range.StartNodeId, Offset}));
    FlushPaints();
    ASSERT_EQ(Recorder.Painted.size(), 1);
    EXPECT_LT(Recorder.Painted[0].width(), F.V->Canvas()->width() / 2) << Offset;
    const QImage Damaged = Shown(F.Viewer.get());
    F.V->Canvas()->repaint();
    ASSERT_TRUE(Damaged == Shown(F.Viewer.get())) << "caret at " << Offset;
  }
}

const TRepaintCase kRepaintCases[] = {
    {"TypeAtParagraphEnd", "<div contenteditable><p>one two</p><p>three four five</p><p>six</p></div>",
     "{Down}{End} and more words that wrap onto the next line of the paragraph", true},
    {"TypeInsideLineAndDelete", "<div contenteditable><p>alpha beta gamma delta</p><p>epsilon</p></div>",
     "{Right}{Right}{Right}xyz {BS}{BS}{Del}{Del}", true},
    {"GrowAndShrink", "<div contenteditable><p>short</p><p>below it</p><p>and below</p></div>",
     "{End} some words until the paragraph takes a second line{BS}{BS}{BS}{BS}{BS}{BS}{BS}{BS}{BS}{BS}{BS}{BS}",
     true},
    {"ItalicLargeText", "<div contenteditable><p style=\"font:italic 30px/24px serif\">fff jjj</p><p>x</p></div>",
     "{End}fjfj{Left}{Left}ff", true},
    // Typed words repaint their own boxes; glyphs of the lines around reaching into them are
    // drawn again.
    {"TypeBetweenOverhangingLines",
     "<div contenteditable><p style=\"font:italic 60px/4px serif;margin:0 0 30px\">gjpq gjpq gjpq</p>"
     "<p style=\"margin:30px 0\">alpha beta</p>"
     "<p style=\"font:italic 60px/4px serif;margin:30px 0\">\u00c9\u00c5fl \u00c9\u00c5fl \u00c9\u00c5fl</p></div>",
     "{Down}{End} gamma delta{Left}{Left}x{BS}", true, true},
    {"TypeInLongParagraph",
     "<div contenteditable><p>one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
     "fifteen sixteen seventeen eighteen nineteen twenty</p><p style=\"font-size:30px\">big jf</p></div>",
     "{Right}{Right}{Right}abc{BS}{End}{Left}{Left}zz {Del}", true, true},
    {"InlineBoxesAndDecorations",
     "<div contenteditable><p>one <span style=\"background:#fc0;border:3px solid red;padding:8px\">two three</span> "
     "four <u>five</u> <s>six</s> <i>seven</i></p><p>eight</p></div>",
     "{Right}{Right}{Right}{Right}{Right}ab{BS}{End} more{Up}{End}x", true, true},
    {"CaretMovesAndSelection", "<div contenteditable><p>one two three</p><p>four five</p></div>",
     "{Right}{Right}{Down}{ShiftRight}{ShiftRight}x{Left}{Up}y", true},
    {"ListAndCell",
     "<div contenteditable><ul><li>item one</li><li>item two</li></ul><table><tr><td>cell</td><td>b</td></tr>"
     "</table></div>",
     "{End}s{Down}{End}t{Down}{End}u", false},
};

INSTANTIATE_TEST_SUITE_P(Keys, ViewerEditRepaintTest, testing::ValuesIn(kRepaintCases),
                         [](const testing::TestParamInfo<TRepaintCase>& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
