// Editing in the viewer with the test host behind it: caret keys, typing, deleting, breaks, tabs
// in lists and tables, right-to-left text, emoji, placeholders and undo; what the viewport raises
// and refuses; caret scrolling.
#include "html/viewer/control/tests/FvHtml.Viewer.EditCases.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditHarness.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.SceneDump.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QInputMethodEvent>

#include <gtest/gtest.h>

namespace {

class ViewerEditKeysTest : public testing::TestWithParam<TFvEditKeyCase> {};

// Types AScript into AF key by key; after every key the viewer, updated in place or loaded anew
// by the host, shows what a fresh load of the host's HTML shows: the scene dump, byte for byte.
void ExpectEveryKeyEqualsAFreshLoad(TFvEditFixture& AF, const char* AScript)
{
  THtmlViewer Fresh;
  Fresh.resize(400, 300);
  Fresh.SetContentPadding(0);
  Fresh.show();
  Fresh.SetEditable(true);
  const QStringList Keys = FvEditScriptKeys(QString::fromUtf8(AScript));
  for (qsizetype K = 0; K < Keys.size(); ++K) {
    ASSERT_TRUE(FvEditRunScript(AF.V, Keys[K]));
    Fresh.Viewport()->LoadHtml(AF.Host->Html());
    const QByteArray Ours = FvJsonWrite(BuildViewportSceneDumpJson(*AF.V), TFvJsonWriteOptions{1, false});
    const QByteArray Theirs = FvJsonWrite(BuildViewportSceneDumpJson(*Fresh.Viewport()), TFvJsonWriteOptions{1, false});
    ASSERT_EQ(Ours.toStdString(), Theirs.toStdString()) << "key " << K << " " << Keys[K].toStdString();
  }
}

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

// After every key the viewer, updated in place or loaded anew by the host, shows what a fresh
// load of the host's HTML shows: the scene dump, byte for byte.
TEST_P(ViewerEditKeysTest, EveryKeyEqualsAFreshLoad)
{
  const TFvEditKeyCase& C = GetParam();
  TFvEditFixture F = FvEditOpen(FvEditDoc(C.Body));
  ExpectEveryKeyEqualsAFreshLoad(F, C.Script);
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
  // Room below the last line, or the page would end at the caret's bottom.
  Body += QStringLiteral("<div style='height:40px'></div>");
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

TEST(ViewerEditCommands, TypedTextIsAppliedInPlace)
{
  // Text typed inside a paragraph and a cell is patched in place, and so is Enter in the cell
  // (the table-structure update) and the letter typed into the line it leaves.
  TFvEditFixture F = FvEditOpen(FvEditDoc("<p>world</p><table><tr><td>ab</td></tr></table>"));
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("Hi {BS}{CtrlEnd}xy{Enter}z")));
  EXPECT_EQ(FvEditShownText(F.V), QStringLiteral("Hiworld\nabxy\nz"));
  EXPECT_EQ(F.Host->AcceptedCount(), 8) << F.Host->Log().join(u',').toStdString();
  EXPECT_EQ(F.Host->InPlaceCount(), 8) << F.Host->Log().join(u',').toStdString();
  EXPECT_EQ(F.Host->StructuralInPlaceCount(), 1);
}

TEST(ViewerEditCommands, DeletionsInsideATextNodeAreAppliedInPlace)
{
  // Backspace and Delete that take characters out of one text node only go to the in-place
  // update; one that joins paragraphs is a full load. Every key still equals a fresh load.
  TFvEditFixture F = FvEditOpen(FvEditDoc("<p>alpha beta gamma</p><p>delta</p>"));
  ExpectEveryKeyEqualsAFreshLoad(F, "{Right}{Right}{Right}{BS}{Del}{BS}{End}{BS}{BS}{Down}{Home}{BS}");
  EXPECT_EQ(FvEditShownText(F.V), QStringLiteral("aa beta gamdelta"));
  EXPECT_EQ(F.Host->InPlaceCount(), 5) << F.Host->Log().join(u',').toStdString();
}

// Breaks and tabs that change the document are patched in place by the structural update (the
// host's full load is the fallback); every key still equals a fresh load.
struct TFvStructuralCase {
  const char* Name;
  const char* Body;
  const char* Script;
  const char* Expected;
  int Structural;  // keys the structural update took
};

class ViewerEditStructuralTest : public testing::TestWithParam<TFvStructuralCase> {};

TEST_P(ViewerEditStructuralTest, TakenInPlaceAndEqualsAFreshLoad)
{
  const TFvStructuralCase& C = GetParam();
  TFvEditFixture F = FvEditOpen(FvEditDoc(C.Body));
  ExpectEveryKeyEqualsAFreshLoad(F, C.Script);
  EXPECT_EQ(FvEditShownText(F.V), QString::fromUtf8(C.Expected));
  EXPECT_EQ(F.Host->StructuralInPlaceCount(), C.Structural)
      << F.Host->Log().join(u',').toStdString() << " " << F.V->LastLoadTrace().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, ViewerEditStructuralTest,
    testing::Values(
        TFvStructuralCase{"EnterInsideParagraph", "<p>abcd</p><p>ef</p>", "{Right}{Right}{Enter}X", "ab\nXcd\nef", 1},
        TFvStructuralCase{"EnterAtParagraphEnd", "<p>ab</p><p>cd</p>", "{End}{Enter}X", "ab\nX\ncd", 1},
        TFvStructuralCase{"TwoEnters", "<p>abcd</p>", "{Right}{Enter}{Right}{Enter}", "a\nb\ncd", 2},
        TFvStructuralCase{"ShiftEnter", "<p>abcd</p><p>ef</p>", "{Right}{Right}{ShiftEnter}X", "ab\nXcd\nef", 1},
        // The items after a new one are numbered anew: the whole load shows them.
        TFvStructuralCase{"EnterInOrderedList", "<ol><li>a</li><li>b</li></ol>", "{End}{Enter}X", "a\n2. X\n3. b", 0},
        TFvStructuralCase{"TabIndentsListItem", "<ul><li>a</li><li>b</li></ul>", "{Down}{End}{Tab}X", "a\nbX", 1},
        TFvStructuralCase{"ShiftTabOutdents", "<ul><li>a<ul><li>b</li></ul></li></ul>", "{Down}{End}{ShiftTab}X",
                          "a\nbX", 1},
        TFvStructuralCase{"TabInTextInsertsTabSpan", "<p>ab</p>", "{Right}{Tab}", "a b", 1},
        // The layout shows one tab for whatever its span holds: text typed into the span is
        // not patched into the tab's run.
        TFvStructuralCase{"TextTypedIntoTabSpan", "<p>ab</p>", "{Right}{Tab}{ShiftLeft}x", "a b", 1},
        TFvStructuralCase{"TabInLastCellAddsRow", "<p>x</p><table><tr><td>a</td><td>b</td></tr></table><p>y</p>",
                          "{Down}{Tab}{Tab}X", "x\nab\nX\ny", 1},
        TFvStructuralCase{"EnterInTableCell", "<p>x</p><table><tr><td>ab</td></tr></table>", "{Down}{End}{Enter}X",
                          "x\nab\nX", 1},
        // A table above or below the edit is built again where it moves to, not loaded in full.
        TFvStructuralCase{"EnterAboveTable", "<p>ab</p><table><tr><td>c</td><td>d</td></tr><tr><td>f</td><td>g</td></tr></table><p>e</p>",
                          "{End}{Enter}X{Enter}Y", "ab\nX\nY\ncd\nfg\ne", 2},
        TFvStructuralCase{"EnterBelowTable", "<table><tr><td>a</td></tr></table><p>bc</p>", "{Down}{End}{Enter}X",
                          "a\nbc\nX", 1},
        TFvStructuralCase{"EnterInCellAboveTable",
                          "<table><tr><td>ab</td></tr></table><p>x</p><table><tr><td>c</td><td>d</td></tr></table>",
                          "{End}{Enter}X", "ab\nX\nx\ncd", 1},
        TFvStructuralCase{"TabAddsRowAboveTable",
                          "<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr><tr><td>c</td></tr></table>",
                          "{End}{Tab}X", "a\nX\nb\nc", 1},
        // The image's preload, queued by the load, stays queued as after a fresh load.
        TFvStructuralCase{"EnterAboveTableAndImage",
                          "<p>ab</p><table><tr><td>c</td></tr></table><p>d<img src='absent.png' width='40' height='20'></p>",
                          "{End}{Enter}X", "ab\nX\nc\nd", 1}),
    [](const auto& I) { return std::string(I.param.Name); });

// Text committed while a form control is active goes to that control's own editing, never into
// the document; a control that cannot take text takes nothing.
struct TFvActiveControlCase {
  const char* Name;
  const char* Body;
  THtmlViewerFormControlKind Kind;
  const char* Expected;  // the control's value afterwards
};

class ViewerEditActiveControlTest : public testing::TestWithParam<TFvActiveControlCase> {};

TEST_P(ViewerEditActiveControlTest, CommittedTextStaysOutOfTheDocument)
{
  const TFvActiveControlCase& C = GetParam();
  TFvEditFixture F = FvEditOpen(FvEditDoc(C.Body));
  const QString Before = F.Host->Html();
  THtmlViewerFormControls& Controls = F.V->FormControls();
  THtmlViewerFormControlSnapshot Control;
  for (const THtmlPaintItem& Item : F.V->Scene().Items)
    if (Item.FormControlKind == C.Kind && Controls.FormState().TryGetControl(Item.SourceNodeId, Control)) break;
  ASSERT_EQ(Control.Kind, C.Kind);
  Controls.SetActiveFormControl(Control.NodeId);
  QInputMethodEvent Commit(QString(), {});
  Commit.setCommitString(QStringLiteral("xy"));
  QCoreApplication::sendEvent(F.V->Canvas(), &Commit);
  ASSERT_TRUE(Controls.FormState().TryGetControl(Control.NodeId, Control));
  EXPECT_EQ(Control.EditValue, QString::fromUtf8(C.Expected));
  EXPECT_TRUE(F.Host->Log().isEmpty()) << F.Host->Log().join(u',').toStdString();
  EXPECT_EQ(F.Host->Html(), Before);
  const bool Takes = QString::fromUtf8(C.Expected).contains(QStringLiteral("xy"));
  EXPECT_EQ(F.V->InsertText(QStringLiteral("q")), Takes);
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, ViewerEditActiveControlTest,
    testing::Values(TFvActiveControlCase{"TextField", "<p>ab</p><input value='cd'>", hfckText, "cdxy"},
                    TFvActiveControlCase{"Password", "<p>ab</p><input type=password>", hfckPassword, "xy"},
                    TFvActiveControlCase{"TextAreaAppends", "<p>ab</p><textarea>cd</textarea>", hfckTextarea, "cdxy"},
                    TFvActiveControlCase{"DisabledField", "<p>ab</p><input value='cd' disabled>", hfckText, "cd"},
                    TFvActiveControlCase{"ReadOnlyField", "<p>ab</p><input value='cd' readonly>", hfckText, "cd"},
                    TFvActiveControlCase{"Checkbox", "<p>ab</p><input type=checkbox value='on'>", hfckCheckbox, "on"}),
    [](const auto& I) { return std::string(I.param.Name); });

// A viewer that takes the edit decisions itself, as a subclass of a host would.
class TDecidingViewer : public THtmlViewer {
public:
  QStringList Seen;

protected:
  void DoEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange&, const QString& AReplacement,
                     bool& AAccepted) override
  {
    Seen.append(QString::number(int(AAction)) + u':' + AReplacement);
    AAccepted = AAction == heaReplaceText;
  }
};

TEST(ViewerEditCommands, ViewerHooksAndEventsDecide)
{
  // An override sees every action before any event.
  TDecidingViewer D;
  D.resize(300, 200);
  D.SetEditable(true);
  D.SetOnEditCommand([](QObject*, THtmlViewerEditAction, const THtmlTextSourceRange&, const QString&, bool& A) {
    A = true;
  });
  D.LoadHtml(FvEditDoc("<p>ab</p>"));
  D.SelectAll();
  int Key = 0;
  char16_t Char = u'x';
  EXPECT_TRUE(D.DispatchTextInput(Key, Char, Qt::NoModifier));
  Key = Qt::Key_Return;
  EXPECT_FALSE(D.DispatchTextInput(Key, Char, Qt::NoModifier));
  EXPECT_EQ(D.Seen, (QStringList{QStringLiteral("0:x"), QStringLiteral("1:")}));
  EXPECT_TRUE(D.ActivateTextInput());

  // Without an override only a text replacement reaches OnTextEdit, with the viewer as sender.
  THtmlViewer V;
  V.resize(300, 200);
  V.SetEditable(true);
  QObject* Sender = nullptr;
  QStringList Edits;
  V.SetOnTextEdit([&](QObject* ASender, const THtmlTextSourceRange&, const QString& AText, bool& A) {
    Sender = ASender;
    Edits.append(AText);
    A = true;
  });
  V.LoadHtml(FvEditDoc("<p>ab</p>"));
  V.SelectAll();
  Key = 0;
  Char = u'y';
  EXPECT_TRUE(V.DispatchTextInput(Key, Char, Qt::NoModifier));
  EXPECT_EQ(Sender, &V);
  Key = Qt::Key_Return;
  EXPECT_FALSE(V.DispatchTextInput(Key, Char, Qt::NoModifier));
  EXPECT_EQ(Edits, QStringList{QStringLiteral("y")});

  // The edit handlers stay with their viewers in an exchange.
  V.ExchangeViewportWith(&D);
  EXPECT_TRUE(V.OnTextEdit() && !V.OnEditCommand());
  EXPECT_TRUE(D.OnEditCommand() && !D.OnTextEdit());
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
