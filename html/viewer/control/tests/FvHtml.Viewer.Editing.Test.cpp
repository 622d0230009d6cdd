// Editing in the viewer with the test host behind it: caret keys, typing, deleting, breaks, tabs
// in lists and tables, right-to-left text, emoji, placeholders and undo; what the viewport raises
// and refuses; caret scrolling.
#include "html/viewer/control/tests/FvHtml.Viewer.EditCases.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditHarness.h"

#include "html/dom/FvHtml.Dom.h"

#include <gtest/gtest.h>

namespace {

class ViewerEditKeysTest : public testing::TestWithParam<TFvEditKeyCase> {};

TEST_P(ViewerEditKeysTest, ShownText)
{
  const TFvEditKeyCase& C = GetParam();
  TFvEditFixture F = FvEditOpen(FvEditDoc(C.Body));
  ASSERT_TRUE(FvEditRunScript(F.V, QString::fromUtf8(C.Script)));
  EXPECT_EQ(FvEditShownText(F.V), QString::fromUtf8(C.Expected)) << F.Host->Log().join(u',').toStdString();
  if (C.HtmlContains) {
    EXPECT_TRUE(F.Host->Html().contains(QString::fromUtf8(C.HtmlContains))) << F.Host->Html().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerEditKeysTest, testing::ValuesIn(kFvEditKeyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// What the viewport raises, as the host records it.
TEST(ViewerEditCommands, ActionsRaised)
{
  TFvEditFixture F = FvEditOpen(FvEditDoc("<p>abc def</p>"));
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{ShiftEnd}{BS}")));
  // Backspace over a selection is a replacement with nothing, not a backward delete.
  EXPECT_EQ(F.Host->Log(), QStringList{QStringLiteral("replace ok")});
  // Undo with nothing left to undo is refused and changes nothing.
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{Undo}{Undo}")));
  EXPECT_EQ(F.Host->Log().last(), QStringLiteral("undo refused"));
  EXPECT_EQ(FvEditShownText(F.V), QStringLiteral("abc def"));
}

TEST(ViewerEditCommands, NothingWithoutEditableOrSource)
{
  TFvEditFixture F = FvEditOpen(FvEditDoc("<p>abc</p>"));
  // Without a selection nothing maps to the document: no action.
  F.V->ClearSelection();
  EXPECT_FALSE(F.V->InsertParagraphOrLineBreak(false));
  EXPECT_FALSE(F.V->InsertText(QStringLiteral("x")));
  EXPECT_FALSE(F.V->DeleteBackwardOrForward(true));
  EXPECT_TRUE(F.Host->Log().isEmpty());
  // A read-only viewer takes no editing key.
  F.V->SetEditable(false);
  int Key = Qt::Key_Left;
  char16_t Char = 0;
  EXPECT_FALSE(F.V->DispatchTextInput(Key, Char, Qt::NoModifier));
  EXPECT_FALSE(F.V->MoveCaret(hcmCharacterRight, false));
  EXPECT_FALSE(F.V->UndoOrRedo(heaUndo));
  F.V->SetEditable(true);
  // A dispatched key is consumed and cleared.
  Key = 0;
  Char = u'z';
  F.Host->Load(FvEditDoc("<p>abc</p>"));
  EXPECT_TRUE(F.V->DispatchTextInput(Key, Char, Qt::NoModifier));
  EXPECT_EQ(Char, 0);
  EXPECT_EQ(FvEditShownText(F.V), QStringLiteral("zabc"));
}

TEST(ViewerEditCommands, GoalXKeptAcrossShortLines)
{
  TFvEditFixture F = FvEditOpen(FvEditDoc("<p>abcdef</p><p>a</p><p>abcdef</p>"));
  // From after "abcd" down over the short line and down again: back in the fourth column.
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{Right}{Right}{Right}{Right}{Down}{Down}X")));
  EXPECT_EQ(FvEditShownText(F.V), QStringLiteral("abcdef\na\nabcdXef"));
}

TEST(ViewerEditCommands, CaretScrollsIntoView)
{
  QString Body;
  for (int I = 0; I < 60; ++I) Body += QStringLiteral("<p>line %1</p>").arg(I);
  TFvEditFixture F = FvEditOpen(FvEditDoc(Body.toUtf8().constData()), 300, 200);
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{CtrlEnd}")));
  QRectF Caret;
  ASSERT_TRUE(TryGetCaretRect(F.V->SelectionTokens(), F.V->Selection(), Caret));
  const float Top = F.V->ScrollPositionY();
  const float Height = float(F.V->viewport()->height());
  // The caret's bottom is 4 px inside the visible area.
  EXPECT_NEAR(Caret.bottom(), Top + Height - 4, 1.0);
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{CtrlHome}")));
  EXPECT_EQ(F.V->ScrollPositionY(), 0);
}

TEST(ViewerEditCommands, HostNodeIdsAreTheViewersIds)
{
  // The host edits a fresh parse of the shown HTML: its text nodes carry the tokens' ids.
  TFvEditFixture F = FvEditOpen(FvEditDoc("<p>ab <b>cd</b></p><table><tr><td>ef</td></tr></table>"));
  F.V->EnsureSelectionTokens();
  const std::unique_ptr<THtmlDomDocument> Parsed = THtmlDomDocument::Parse(F.Host->Html());
  int Checked = 0;
  for (const THtmlSelectableTextToken& T : F.V->SelectionTokens()) {
    if (T.SourceNodeId == 0) continue;
    const THtmlNode* N = Parsed->FindNodeById(T.SourceNodeId);
    ASSERT_NE(N, nullptr) << T.Text.toStdString();
    EXPECT_TRUE(N->Text.contains(T.Text.trimmed())) << T.Text.toStdString();
    ++Checked;
  }
  EXPECT_GE(Checked, 3);
}

}  // namespace
