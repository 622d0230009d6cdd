// Input methods on the canvas: preedit drawn underlined at the caret, commit as one insertion,
// cancel with the characters that follow it collected for the next turn, the candidate rectangle
// following the caret, surrogate pairs from two key events, the flat text and its selection.
#include "html/viewer/control/FvHtml.Viewer.Composition.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditHarness.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const char* const kDoc =
    "<style>body{margin:0;font:16px/20px 'Liberation Sans'}p{margin:0}</style><p>abc</p><p>def</p>";

void SendIm(THtmlViewerViewport* AV, const QString& APreedit, const QString& ACommit = QString(),
            const QList<QInputMethodEvent::Attribute>& AAttributes = {})
{
  QInputMethodEvent E(APreedit, AAttributes);
  if (!ACommit.isEmpty()) E.setCommitString(ACommit);
  QCoreApplication::sendEvent(AV->Canvas(), &E);
}

THtmlViewerTextInput* Input(THtmlViewerViewport* AV) { return AV->Canvas()->TextInput(); }

QRectF CaretRect(THtmlViewerViewport* AV)
{
  QRectF R;
  TryGetCaretRect(AV->SelectionTokens(), AV->Selection(), R);
  return R;
}

TEST(ViewerComposition, PreeditShownThenCommittedAsOneInsertion)
{
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kDoc));
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{Right}")));
  SendIm(F.V, QStringLiteral("n"));
  SendIm(F.V, QStringLiteral("ni"));
  EXPECT_TRUE(Input(F.V)->CompositionActive());
  EXPECT_EQ(Input(F.V)->CompositionText(), QStringLiteral("ni"));
  // Nothing reaches the host before the commit.
  EXPECT_TRUE(F.Host->Log().isEmpty());
  // The preedit starts at the caret, as high as the caret.
  const QRectF Caret = CaretRect(F.V);
  const QRectF Pre = Input(F.V)->CompositionRect();
  EXPECT_EQ(Pre.left(), Caret.left());
  EXPECT_EQ(Pre.top(), Caret.top());
  EXPECT_EQ(Pre.height(), Caret.height());
  EXPECT_GT(Pre.width(), 5);
  // Its underline: dark pixels along bottom - 1.
  QImage Shot(F.V->Canvas()->size(), QImage::Format_ARGB32);
  Shot.fill(Qt::white);
  {
    QPainter P(&Shot);
    Input(F.V)->PaintComposition(P);
  }
  const int Y = int(Pre.bottom() - 1);
  int Dark = 0;
  for (int X = int(Pre.left()) + 1; X < int(Pre.right()) - 1; ++X) Dark += qGray(Shot.pixel(X, Y)) < 80;
  EXPECT_GE(Dark, int(Pre.width()) - 3);
  Shot.save(QStringLiteral(FV_BINARY_DIR "/html-viewer-preedit.png"));

  SendIm(F.V, QString(), QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD"));
  EXPECT_FALSE(Input(F.V)->CompositionActive());
  EXPECT_TRUE(Input(F.V)->CompositionText().isEmpty());
  EXPECT_EQ(F.Host->Log(), QStringList{QStringLiteral("replace ok")});
  EXPECT_EQ(FvEditShownText(F.V), QString::fromUtf8("a\xE4\xBD\xA0\xE5\xA5\xBD" "bc\ndef"));
}

TEST(ViewerComposition, CancelThenKeysInsertTogetherOnNextTurn)
{
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kDoc));
  SendIm(F.V, QStringLiteral("x"));
  SendIm(F.V, QString());
  EXPECT_FALSE(Input(F.V)->CompositionActive());
  EXPECT_TRUE(Input(F.V)->AwaitingPostEndText());
  EXPECT_TRUE(F.Host->Log().isEmpty());
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("pqr")));
  EXPECT_TRUE(F.Host->Log().isEmpty());
  EXPECT_TRUE(Input(F.V)->FlushQueued());
  QCoreApplication::processEvents();
  EXPECT_EQ(F.Host->Log(), QStringList{QStringLiteral("replace ok")});
  EXPECT_EQ(FvEditShownText(F.V), QStringLiteral("pqrabc\ndef"));
  // Back to plain typing: one insertion per key.
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("s")));
  EXPECT_EQ(F.Host->Log().size(), 2);
}

TEST(ViewerComposition, NewCompositionFlushesCollectedText)
{
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kDoc));
  SendIm(F.V, QStringLiteral("x"));
  SendIm(F.V, QString());
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("k")));
  SendIm(F.V, QStringLiteral("y"));
  // The collected "k" went in when the new composition began; the queued flush is withdrawn.
  EXPECT_EQ(F.Host->Log(), QStringList{QStringLiteral("replace ok")});
  EXPECT_FALSE(Input(F.V)->FlushQueued());
  QCoreApplication::processEvents();
  EXPECT_EQ(F.Host->Log().size(), 1);
}

TEST(ViewerComposition, FocusLossEndsCompositionAndFlushes)
{
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kDoc));
  SendIm(F.V, QStringLiteral("x"));
  Input(F.V)->InsertTypedChar(u'w');
  Input(F.V)->FocusLost();
  // The committed part goes in; nothing waits for a later turn.
  EXPECT_FALSE(Input(F.V)->CompositionActive());
  EXPECT_FALSE(Input(F.V)->AwaitingPostEndText());
  EXPECT_FALSE(Input(F.V)->FlushQueued());
  EXPECT_EQ(FvEditShownText(F.V), QStringLiteral("wabc\ndef"));
}

TEST(ViewerComposition, CursorRectangleFollowsCaret)
{
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kDoc));
  QWidget* C = F.V->Canvas();
  EXPECT_TRUE(C->inputMethodQuery(Qt::ImEnabled).toBool());
  const QRectF First = C->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
  EXPECT_EQ(First, CaretRect(F.V));
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{Right}{Right}")));
  const QRectF Second = C->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
  EXPECT_EQ(Second, CaretRect(F.V));
  EXPECT_GT(Second.left(), First.left() + 10);
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{Down}")));
  EXPECT_GT(C->inputMethodQuery(Qt::ImCursorRectangle).toRectF().top(), Second.top() + 10);
  EXPECT_EQ(C->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("abcdef"));
  EXPECT_EQ(C->inputMethodQuery(Qt::ImCursorPosition).toInt(), 5);
}

TEST(ViewerComposition, SurrogatePairsFromTwoKeyEvents)
{
  struct TCase {
    const char* Name;
    std::vector<char16_t> Units;
    const char* Inserted;
  };
  const TCase kCases[] = {
      {"PairJoins", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"HighThenLetter", {0xD83D, u'a'}, "\xEF\xBF\xBD" "a"},
      {"LoneLow", {0xDE00}, "\xEF\xBF\xBD"},
  };
  for (const TCase& K : kCases) {
    TFvEditFixture F = FvEditOpen(QString::fromUtf8(kDoc));
    for (char16_t U : K.Units) FvEditKey(F.V, Qt::Key_unknown, Qt::NoModifier, QString(QChar(U)));
    EXPECT_EQ(FvEditShownText(F.V), QString::fromUtf8(K.Inserted) + QStringLiteral("abc\ndef")) << K.Name;
  }
  // A composition that ends with a high surrogate pending commits U+FFFD at its end.
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kDoc));
  Input(F.V)->StartComposition();
  Input(F.V)->InsertTypedChar(u'z');
  Input(F.V)->InsertTypedChar(0xD83D);
  Input(F.V)->EndComposition();
  EXPECT_EQ(FvEditShownText(F.V), QString::fromUtf8("z\xEF\xBF\xBD" "abc\ndef"));
}

TEST(ViewerComposition, FlatTextSelection)
{
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kDoc));
  THtmlViewerTextInput* T = Input(F.V);
  // Start 5, length -3: flat 2 to 5 with the anchor at 2.
  SendIm(F.V, QString(), QString(), {QInputMethodEvent::Attribute(QInputMethodEvent::Selection, 5, -3)});
  EXPECT_EQ(T->SelectionPointToTextIndex(F.V->Selection().Anchor), 2);
  EXPECT_EQ(T->SelectionPointToTextIndex(F.V->Selection().Active), 5);
  EXPECT_EQ(SelectionClipboardText(F.V->GetSelectedText()), QStringLiteral("c\r\nde"));
  // A start past the end is clamped to it.
  T->SetSelection(99, 0);
  EXPECT_EQ(T->SelectionPointToTextIndex(F.V->Selection().Active), 6);
  // A boundary is the next token's start for a start, the previous token's end for an end.
  EXPECT_EQ(T->TextIndexToSelectionPoint(3, true), (THtmlTextSelectionPoint{1, 0}));
  EXPECT_EQ(T->TextIndexToSelectionPoint(3, false), (THtmlTextSelectionPoint{0, 3}));
  // A detached canvas answers empty values and takes no characters.
  F.V->Canvas()->DetachViewport();
  EXPECT_FALSE(T->InsertTypedChar(u'a'));
  EXPECT_TRUE(T->FlatText().isEmpty());
  EXPECT_FALSE(F.V->Canvas()->inputMethodQuery(Qt::ImEnabled).toBool());
}

}  // namespace
