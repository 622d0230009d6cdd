// The form controls of the viewport: focus and Tab order, keys and clicks on every kind, the
// select popup with its type-ahead, text field editing and clipboard, submission and the report
// of invalid controls. Real viewports on the offscreen platform, input sent to the canvas.
#include "html/load/FvHtml.Pipeline.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Sends mouse and key events to a viewport and reads the outcome back from its form state. Load
// builds a new viewport on a manual clock; the helpers then find a control by name among the
// scene's paint items and derive its node id and click point from there. A test therefore loads
// first, installs its host callbacks on that viewport, and then clicks, focuses or types.
// Parameterised suites reuse the fixture for tables of keys, type-ahead and field edits. The
// FormControlsViewer tests do without it and check whole viewers: exchange, page preparation and
// the script switch. The last test paints to images and counts pixels of known colours.
class FormControlsTest : public testing::Test {
protected:
  // The scene caches outlive a single viewport, so they are emptied to keep one test from starting
  // with what another has measured.
  void SetUp() override { ClearSceneCaches(); }

  void Load(const QString& AHtml, int AWidth = 600, int AHeight = 400)
  {
    // Each Load replaces the viewport. Node ids, paint item pointers and callbacks taken from the
    // previous one must not be used afterwards.
    V = std::make_unique<THtmlViewerViewport>(nullptr, &Clock);
    V->resize(AWidth, AHeight);
    V->LoadHtml(QStringLiteral("<!doctype html><html><body style='margin:8px;font-family:Arial'>") + AHtml +
                QStringLiteral("</body></html>"));
  }
  THtmlViewerFormControls& F() { return V->FormControls(); }

  // The control named AName (controls of the fixtures have unique names).
  THtmlViewerFormControlSnapshot Control(const QString& AName)
  {
    // Only controls with a paint item can be found this way. Names are compared case-sensitively,
    // which lets a test tell "g" from "G". An unknown name fails the test but returns an empty
    // snapshot, so the test runs on.
    for (const THtmlPaintItem& Item : V->Scene().Items) {
      THtmlViewerFormControlSnapshot S;
      if (Item.FormControlKind != hfckNone && F().FormState().TryGetControl(Item.SourceNodeId, S) && S.Name == AName) return S;
    }
    ADD_FAILURE() << "no control " << AName.toStdString();
    return {};
  }
  uint64_t Node(const QString& AName) { return Control(AName).NodeId; }
  QPointF Centre(const QString& AName)
  {
    const THtmlPaintItem* Item = F().TryGetFormControlPaintItem(Node(AName));
    // Without a paint item the point lies outside the canvas, so a click on it meets no control.
    return Item ? Item->Rect.center() : QPointF(-1, -1);
  }

  void Click(const QPointF& APoint, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
  {
    // sendEvent delivers at once, so the effect can be checked as soon as Click returns. It also
    // bypasses Qt's double-click detection: two Clicks in a row stay two single clicks.
    QMouseEvent Press(QEvent::MouseButtonPress, APoint, V->Canvas()->mapToGlobal(APoint), Qt::LeftButton, Qt::LeftButton, AModifiers);
    QCoreApplication::sendEvent(V->Canvas(), &Press);
    QMouseEvent Release(QEvent::MouseButtonRelease, APoint, V->Canvas()->mapToGlobal(APoint), Qt::LeftButton, Qt::NoButton,
                        AModifiers);
    QCoreApplication::sendEvent(V->Canvas(), &Release);
  }
  // A key as the canvas receives it; AText is what the key types. True when it was taken.
  bool Key(int AKey, const QString& AText = QString(), Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
  {
    QKeyEvent Event(QEvent::KeyPress, AKey, AModifiers, AText);
    // A new event counts as accepted. The flag is cleared so that the result tells whether some
    // handler took the key.
    Event.setAccepted(false);
    // While the popup is open its surface gets the keys instead of the canvas, so tests send keys
    // the same way in both states.
    QObject* Target = F().IsFormSelectPopupOpen() && F().SelectPopupSurface() ? static_cast<QObject*>(F().SelectPopupSurface())
                                                                                : static_cast<QObject*>(V->Canvas());
    QCoreApplication::sendEvent(Target, &Event);
    return Event.isAccepted();
  }
  // Printable ASCII keys have their upper-case code as key code.
  void Type(const QString& AText)
  {
    // For "b" this sends key code 66, which is Qt::Key_B, with the text "b". Other characters go
    // with key code 0 and count by their text alone; one beyond the basic plane would arrive as
    // two events.
    for (QChar C : AText) Key(C.unicode() < 128 ? C.toUpper().unicode() : 0, QString(C));
  }
  // Focuses without a mouse press, so a select stays closed where a click would open its popup.
  void Focus(const QString& AName) { F().SetActiveFormControl(Node(AName)); }
  QString ValueOf(const QString& AName) { return Control(AName).EditValue; }
  int SelectedIndex(const QString& AName)
  {
    // Gives the first selected option only, or -1 if there is none. Tests of multiple selection
    // collect the whole list themselves.
    for (const THtmlViewerFormOptionSnapshot& O : Control(AName).Options)
      if (O.Selected) return O.Index;
    return -1;
  }
  void RecordSubmissions()
  {
    // The callback sits on the current viewport's controls, so this must be called after Load.
    F().OnFormSubmit = [this](QObject*, const THtmlViewerFormSubmission& ASubmission) { Submissions.push_back(ASubmission); };
  }
  std::vector<THtmlViewerFormSubmission> Submissions;

  // Declared before V, which keeps a pointer to it: members are destroyed in reverse order, so the
  // clock outlives the viewport.
  THtmlViewerManualClock Clock;
  std::unique_ptr<THtmlViewerViewport> V;
};


QString Options(int ACount, const char* APrefix = "o")
{
  QString Html;
  // The end tags are left out, since the next option closes the one before. Options(3) gives o0,
  // o1 and o2, so the number in the text equals the option's index.
  for (int I = 0; I < ACount; ++I) Html += QStringLiteral("<option>%1%2").arg(QString::fromUtf8(APrefix)).arg(I);
  return Html;
}

// ---- Focus ----

TEST_F(FormControlsTest, TabWrapsAndSkipsHiddenAndDisabledControls)
{
  // Only a and c can take the focus here, so a single Tab from a has to pass over two controls,
  // and the next one wraps.
  Load("<form><input name=a> <input type=hidden name=h value=1> <input name=b disabled> <button name=c>C</button></form>");
  Click(Centre("a"));
  EXPECT_EQ(F().ActiveFormControlNodeId(), Node("a"));
  EXPECT_TRUE(Key(Qt::Key_Tab, "\t"));
  EXPECT_EQ(F().ActiveFormControlNodeId(), Node("c"));
  EXPECT_TRUE(Key(Qt::Key_Tab, "\t"));
  EXPECT_EQ(F().ActiveFormControlNodeId(), Node("a")) << "Tab from the last control goes to the first";
  // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
  EXPECT_TRUE(Key(Qt::Key_Backtab, QString(), Qt::ShiftModifier));
  EXPECT_EQ(F().ActiveFormControlNodeId(), Node("c")) << "Shift+Tab from the first goes to the last";
  // A press outside every control takes the focus away; keys then go to the document.
  Click(QPointF(590, 390));
  EXPECT_EQ(F().ActiveFormControlNodeId(), 0u);
  EXPECT_FALSE(Key(Qt::Key_Tab, "\t"));
}

TEST_F(FormControlsTest, LeavingAChangedFieldCommitsIt)
{
  Load("<form><input name=a value=x> <input name=b></form>");
  // The centre of the field lies to the right of its one-letter text, so the caret lands at the
  // end and typing appends.
  Click(Centre("a"));
  Type("yz");
  EXPECT_EQ(ValueOf("a"), "xyz");
  // This points at the live state, not at a snapshot, so the same pointer shows the value being
  // committed after the Tab. Until then EditValue runs ahead of CommittedEditValue.
  const THtmlViewerFormState::TControlState* A = F().FormState().FindControl(Node("a"));
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->CommittedEditValue, "x");
  Key(Qt::Key_Tab, "\t");
  EXPECT_EQ(A->CommittedEditValue, "xyz");
}

// ---- Space, Enter and clicks by kind ----

struct TKeyCase {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters,
  // digits and underscores.
  const char* Name;
  const char* Html;  // the control under test is named "c"
  int Key;
  const char* Text;
  // Whether the control takes the key, which is separate from whether anything changes: a
  // read-only field consumes "x" and keeps its value.
  bool Consumed;
  const char* Value;  // the control's state afterwards: EditValue, or "checked"/"unchecked"
  int Submissions;
};

class FormControlKeyTest : public FormControlsTest, public testing::WithParamInterface<TKeyCase> {};

TEST_P(FormControlKeyTest, KeyOnFocusedControl)
{
  const TKeyCase& C = GetParam();
  Load(QStringLiteral("<form action=/go><input type=checkbox name=other> ") + QString::fromUtf8(C.Html) + QStringLiteral("</form>"));
  RecordSubmissions();
  Focus("c");
  // Straight to the key map: a key it leaves goes on to the scroll area, which may take it.
  int Key = C.Key;
  // A case with empty text, such as an arrow key, passes a null character.
  QChar KeyChar = QString::fromUtf8(C.Text).isEmpty() ? QChar() : QString::fromUtf8(C.Text).front();
  EXPECT_EQ(F().DispatchFormControlKeyInput(Key, KeyChar, Qt::NoModifier), C.Consumed);
  // The key is passed by reference and set to 0 when consumed. This second signal must agree with
  // the return value.
  EXPECT_EQ(Key == 0, C.Consumed);
  const THtmlViewerFormControlSnapshot S = Control("c");
  const QString Expected = QString::fromUtf8(C.Value);
  // The words "checked" and "unchecked" select the Checked flag for the comparison; anything else
  // is compared with EditValue.
  if (Expected == u"checked" || Expected == u"unchecked") EXPECT_EQ(S.Checked, Expected == u"checked");
  else EXPECT_EQ(S.EditValue, Expected);
  EXPECT_EQ(int(Submissions.size()), C.Submissions);
}

// The text area rows edit at the end of the text: Enter turns "ab" into "ab\n", Backspace leaves
// "a", and Delete finds nothing behind the end, so it is consumed without a change. Space acts on
// a submit button but is left alone by reset and plain buttons, and Enter on a checkbox neither
// toggles it nor submits. Keys that are not taken must leave both value and submission count as
// they were.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FormControlKeyTest,
    testing::Values(TKeyCase{"SpaceTogglesCheckbox", "<input type=checkbox name=c>", Qt::Key_Space, " ", true, "checked", 0},
                    TKeyCase{"SpaceChecksRadio", "<input type=radio name=c>", Qt::Key_Space, " ", true, "checked", 0},
                    TKeyCase{"SpaceOnResetNotTaken", "<input type=reset name=c>", Qt::Key_Space, " ", false, "", 0},
                    TKeyCase{"SpaceOnButtonNotTaken", "<button type=button name=c>b</button>", Qt::Key_Space, " ", false, "", 0},
                    TKeyCase{"SpaceSubmits", "<input type=submit name=c value=Go>", Qt::Key_Space, " ", true, "Go", 1},
                    TKeyCase{"EnterOnSubmit", "<button name=c>Go</button>", Qt::Key_Return, "\r", true, "", 1},
                    TKeyCase{"EnterInFieldSubmitsImplicitly", "<input name=c value=v>", Qt::Key_Return, "\r", true, "v", 1},
                    TKeyCase{"EnterInTextAreaAppendsLineFeed", "<textarea name=c>ab</textarea>", Qt::Key_Return, "\r", true,
                             "ab\n", 0},
                    TKeyCase{"TypingAppendsToTextArea", "<textarea name=c>ab</textarea>", Qt::Key_C, "c", true, "abc", 0},
                    TKeyCase{"BackspaceInTextArea", "<textarea name=c>ab</textarea>", Qt::Key_Backspace, "\b", true, "a", 0},
                    TKeyCase{"DeleteIsTakenByTextArea", "<textarea name=c>ab</textarea>", Qt::Key_Delete, "\x7f", true, "ab", 0},
                    TKeyCase{"ReadOnlyFieldTakesNoText", "<input name=c value=r readonly>", Qt::Key_X, "x", true, "r", 0},
                    TKeyCase{"ArrowOnRadioNotTaken", "<input type=radio name=c>", Qt::Key_Down, "", false, "unchecked", 0},
                    TKeyCase{"EnterOnCheckboxNotTaken", "<input type=checkbox name=c>", Qt::Key_Return, "\r", false, "unchecked",
                             0}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST_F(FormControlsTest, ClicksActivateControls)
{
  // The two radios differ in name only by case. They form one group for the form state, yet the
  // test can still address each of them.
  Load("<form action=/go><input type=checkbox name=c> <input type=radio name=g value=1 checked> <input type=radio name=G value=2>"
       " <input type=image name=img alt=Go style='width:40px;height:20px'> <input type=reset name=rs></form>");
  RecordSubmissions();
  Click(Centre("c"));
  EXPECT_TRUE(Control("c").Checked);
  Click(Centre("c"));
  EXPECT_FALSE(Control("c").Checked);
  // Radio names match ignoring ASCII case: checking one unchecks the other.
  Click(Centre("G"));
  EXPECT_TRUE(Control("G").Checked);
  EXPECT_FALSE(Control("g").Checked);
  // The click offset inside an image button is floored.
  const THtmlPaintItem* Img = F().TryGetFormControlPaintItem(Node("img"));
  ASSERT_NE(Img, nullptr);
  Click(Img->Rect.topLeft() + QPointF(7.9, 3.2));
  // An assertion, because the first element is read next. It also shows that the clicks on the
  // checkbox and the radio submitted nothing.
  ASSERT_EQ(Submissions.size(), 1u);
  QStringList Entries;
  for (const THtmlViewerFormEntry& E : Submissions[0].Entries) Entries << E.Name + u'=' + E.Value;
  // Rounding to the nearest pixel would give 8 for the 7.9 clicked, so this value tells flooring
  // from rounding.
  EXPECT_TRUE(Entries.contains("img.x=7")) << Entries.join(u' ').toStdString();
  EXPECT_TRUE(Entries.contains("img.y=3")) << Entries.join(u' ').toStdString();
  // A click on a reset button resets the form (a key Space would not be taken).
  Click(Centre("rs"));
  // Reset goes back to the state in the markup, where g is the checked one, and not to an empty
  // group.
  EXPECT_TRUE(Control("g").Checked);
  EXPECT_FALSE(Control("G").Checked);
}

// ---- Selects ----

TEST_F(FormControlsTest, ArrowsChangeClosedSelectsAndListBoxes)
{
  Load("<form><select name=s><option>a<option disabled>b<option>c</select>"
       " <select name=m multiple size=4><option>w<option>x<option>y<option>z</select></form>");
  Focus("s");
  // With the popup closed an arrow changes the selection itself; with it open only the highlight
  // would move.
  EXPECT_TRUE(Key(Qt::Key_Down));
  EXPECT_EQ(SelectedIndex("s"), 2) << "the disabled option is skipped";
  EXPECT_TRUE(Key(Qt::Key_Home));
  EXPECT_EQ(SelectedIndex("s"), 0);
  Focus("m");
  // Down goes from option 0 to 1 and selects it; Shift+Down then extends from 1 to 2. This leaves
  // 1 and 2 selected and 2 as the active option.
  Key(Qt::Key_Down);
  Key(Qt::Key_Down, QString(), Qt::ShiftModifier);
  QList<int> Selected;
  for (const THtmlViewerFormOptionSnapshot& O : Control("m").Options)
    if (O.Selected) Selected << O.Index;
  EXPECT_EQ(Selected, (QList<int>{1, 2}));
  // Ctrl+A selects all; Space toggles the active option.
  EXPECT_TRUE(Key(Qt::Key_A, "\x01", Qt::ControlModifier));
  EXPECT_EQ(Control("m").Options[3].Selected, true);
  // Ctrl+A has left the active option at 2, so Space takes y out of the full selection.
  EXPECT_TRUE(Key(Qt::Key_Space, " "));
  EXPECT_EQ(Control("m").Options[2].Selected, false);
}

TEST_F(FormControlsTest, ListBoxClickPicksTheRowUnderThePointer)
{
  Load("<form><select name=l size=3 multiple>" + Options(5) + "</select></form>");
  const THtmlPaintItem* Item = F().TryGetFormControlPaintItem(Node("l"));
  ASSERT_NE(Item, nullptr);
  // The row height depends on the number of visible rows, so the 3 must match the select's size
  // attribute.
  const float H = FormListBoxRowHeight(*Item, 3);
  // The rows start 2 px below the top of the box. Adding 2.5 row heights reaches the middle of the
  // third row, which is index 2; below, 0.5 reaches the middle of row 0.
  const QPointF Row2 = QPointF(Item->Rect.center().x(), Item->Rect.top() + 2 + 2.5 * H);
  Click(Row2);
  EXPECT_EQ(SelectedIndex("l"), 2);
  Click(QPointF(Row2.x(), Item->Rect.top() + 2 + 0.5 * H), Qt::ControlModifier);
  QList<int> Selected;
  for (const THtmlViewerFormOptionSnapshot& O : Control("l").Options)
    if (O.Selected) Selected << O.Index;
  EXPECT_EQ(Selected, (QList<int>{0, 2})) << "Ctrl adds to the selection";
}

TEST_F(FormControlsTest, PopupOpensOnlyForEnabledSelectsWithOptions)
{
  // e has no options and d is disabled. Either condition alone must keep the popup shut and leave
  // Enter unconsumed.
  Load("<form><select name=e></select> <select name=d disabled><option>a</select> <select name=s><option>a</select></form>");
  for (const char* Name : {"e", "d"}) {
    Focus(Name);
    EXPECT_FALSE(Key(Qt::Key_Return, "\r")) << Name << ": Enter is not consumed";
    EXPECT_FALSE(F().IsFormSelectPopupOpen()) << Name;
  }
  Focus("s");
  EXPECT_TRUE(Key(Qt::Key_Return, "\r"));
  EXPECT_TRUE(F().IsFormSelectPopupOpen(Node("s")));
}

TEST_F(FormControlsTest, PopupRowWindowFollowsTheHighlight)
{
  Load("<form><select name=s>" + Options(20) + "</select></form>");
  Click(Centre("s"));
  ASSERT_TRUE(F().IsFormSelectPopupOpen(Node("s")));
  EXPECT_EQ(F().OpenSelectVisibleOptionCount(), 8);
  // Seven steps from option 0 reach 7, the last of the visible rows 0 to 7, so the window has no
  // reason to scroll yet. The next step needs rows 1 to 8.
  for (int I = 0; I < 7; ++I) Key(Qt::Key_Down);
  EXPECT_EQ(Control("s").ActiveOptionIndex, 7);
  EXPECT_EQ(F().OpenSelectTopOptionIndex(), 0);
  Key(Qt::Key_Down);
  EXPECT_EQ(F().OpenSelectTopOptionIndex(), 1) << "past the 8th row the window scrolls by one";
  EXPECT_EQ(SelectedIndex("s"), 0) << "only the highlight moves while open";
  // Esc: selection unchanged, the highlight back on the selected option.
  EXPECT_TRUE(Key(Qt::Key_Escape));
  EXPECT_FALSE(F().IsFormSelectPopupOpen());
  EXPECT_EQ(SelectedIndex("s"), 0);
  // The highlight had reached 8. Left there, it would be out of step with the selection, which is
  // still at 0.
  EXPECT_EQ(Control("s").ActiveOptionIndex, 0);
  // Enter selects the highlighted option.
  Key(Qt::Key_Space, " ");
  ASSERT_TRUE(F().IsFormSelectPopupOpen());
  // Space has reopened the popup, and End highlights the last of the twenty options, index 19. The
  // selection changes only with the Enter that follows.
  Key(Qt::Key_End);
  Key(Qt::Key_Return, "\r");
  EXPECT_FALSE(F().IsFormSelectPopupOpen());
  EXPECT_EQ(SelectedIndex("s"), 19);
}

TEST_F(FormControlsTest, PopupClosingItselfLeavesTheSelection)
{
  Load("<form><select name=s>" + Options(4) + "</select> <input name=t></form>");
  Click(Centre("s"));
  Key(Qt::Key_Down);
  ASSERT_TRUE(F().IsFormSelectPopupOpen());
  F().FormSelectPopupClosed();  // what a press outside the popup window does
  EXPECT_FALSE(F().IsFormSelectPopupOpen());
  EXPECT_EQ(SelectedIndex("s"), 0);
  // The Down above had moved the highlight to 1. Closing without a choice has to undo that as Esc
  // does.
  EXPECT_EQ(Control("s").ActiveOptionIndex, 0);
  // A press on another control closes an open popup the same way.
  Click(Centre("s"));
  ASSERT_TRUE(F().IsFormSelectPopupOpen());
  Click(Centre("t"));
  EXPECT_FALSE(F().IsFormSelectPopupOpen());
  // One press does both jobs: it closes the popup and focuses the control it hit, so no second
  // click is needed.
  EXPECT_EQ(F().ActiveFormControlNodeId(), Node("t"));
}

TEST_F(FormControlsTest, PopupRowClickSelects)
{
  Load("<form><select name=s><optgroup label=G><option>a<option>b</optgroup><option>c</select></form>");
  Click(Centre("s"));
  ASSERT_TRUE(F().IsFormSelectPopupOpen());
  // Rows from y = 1: the header (21), a, b, then c (25 each).
  EXPECT_FALSE(F().FormSelectPopupMouseDown(QPointF(20, 10))) << "a header is no row";
  // The point is at y = 59. The header ends at 22 and a at 47, so 59 falls into b, which ends at
  // 72. The selected index is 1, because the header does not count as an option.
  EXPECT_TRUE(F().FormSelectPopupMouseDown(QPointF(20, 1 + 21 + 25 + 12)));
  EXPECT_FALSE(F().IsFormSelectPopupOpen());
  EXPECT_EQ(SelectedIndex("s"), 1);
}

struct TTypeAheadCase {
  const char* Name;
  const char* Keys;     // characters typed; "|" is a pause of 1001 ms
  int Expected;         // selected option afterwards
};

class TypeAheadTest : public FormControlsTest, public testing::WithParamInterface<TTypeAheadCase> {};

TEST_P(TypeAheadTest, SelectsByTypedPrefix)
{
  Load("<form><select name=s><option>apple<option> banana<option>berry<option disabled>bz<option>brown<option>cherry"
       "</select></form>");
  // Focused rather than clicked, so the popup stays closed and typing changes the selection
  // directly.
  Focus("s");
  for (const char* K = GetParam().Keys; *K; ++K) {
    if (*K == '|') {
      // The manual clock makes the pause exact and costs no waiting. The 100 ms before each letter
      // keep the typed text together; 1001 ms end it.
      Clock.Advance(1001);
      continue;
    }
    Clock.Advance(100);
    EXPECT_TRUE(Key(QChar(*K).toUpper().unicode(), QString(QChar(*K))));
  }
  EXPECT_EQ(SelectedIndex("s"), GetParam().Expected);
}

// The options are apple 0, banana 1, berry 2, bz 3 (disabled), brown 4 and cherry 5. Repeating b
// walks through its matches: 1, 2, then 4 past the disabled bz, then back to 1. "br" is a real
// prefix and gives 4, while after a pause the r stands alone, matches nothing and leaves banana
// selected. No option starts with "bc", so the search begins again with c and finds 5.
INSTANTIATE_TEST_SUITE_P(Select, TypeAheadTest,
                         testing::Values(TTypeAheadCase{"OneLetter", "b", 1}, TTypeAheadCase{"SameLetterCycles", "bb", 2},
                                         TTypeAheadCase{"SameLetterSkipsDisabled", "bbb", 4},
                                         TTypeAheadCase{"SameLetterWraps", "bbbb", 1}, TTypeAheadCase{"Prefix", "br", 4},
                                         TTypeAheadCase{"CaseFolded", "BR", 4}, TTypeAheadCase{"PauseRestarts", "b|r", 1},
                                         TTypeAheadCase{"FailedPrefixRestartsWithLastLetter", "bc", 5},
                                         TTypeAheadCase{"NoMatchKeepsSelection", "z", 0}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(FormControlsTest, TypeAheadInOpenPopupMovesOnlyTheHighlight)
{
  // The twelve options a0 to a11 take the indexes 0 to 11, so zed is 12 and lies outside the first
  // window of rows.
  Load("<form><select name=s>" + Options(12, "a") + "<option>zed</select></form>");
  Click(Centre("s"));
  ASSERT_TRUE(F().IsFormSelectPopupOpen());
  EXPECT_TRUE(Key(Qt::Key_Z, "z"));
  EXPECT_EQ(Control("s").ActiveOptionIndex, 12);
  EXPECT_EQ(SelectedIndex("s"), 0);
  // Eight rows are visible, so bringing option 12 into the last one puts option 5 at the top.
  EXPECT_EQ(F().OpenSelectTopOptionIndex(), 5);
  // Enter turns the highlight into the selection and closes the popup.
  Key(Qt::Key_Return, "\r");
  EXPECT_EQ(SelectedIndex("s"), 12);
  EXPECT_TRUE(F().SelectTypeAheadText().isEmpty()) << "closing the popup ends the type-ahead";
}

// ---- Text fields ----

TEST_F(FormControlsTest, TypingBackspaceHomeEndInTextField)
{
  Load("<form><input name=t value=ac></form>");
  Click(Centre("t"));
  // The short text ends left of the field's centre, so the click puts the caret behind "ac". One
  // Left then brings it between the two letters.
  EXPECT_EQ(F().FieldCaret(), 2);
  Key(Qt::Key_Left);
  Type("b");
  EXPECT_EQ(ValueOf("t"), "abc");
  Key(Qt::Key_Home);
  Type("_");
  Key(Qt::Key_End);
  Type("d");
  EXPECT_EQ(ValueOf("t"), "_abcd");
  // Backspace at the end turns "_abcd" into "_abc"; Delete at the start then removes the
  // underscore.
  Key(Qt::Key_Backspace, "\b");
  Key(Qt::Key_Home);
  Key(Qt::Key_Delete, "\x7f");
  EXPECT_EQ(ValueOf("t"), "abc");
  // Shift+End selects to the end; typing replaces the selection.
  Key(Qt::Key_Right);
  Key(Qt::Key_End, QString(), Qt::ShiftModifier);
  // Right has moved the caret from 0 to 1, so the selection runs from there to the end and leaves
  // out the a.
  EXPECT_EQ(F().GetTextFieldSelectedText(), "bc");
  Type("Z");
  EXPECT_EQ(ValueOf("t"), "aZ");
  // Left with a selection collapses it to its start without moving further.
  Key(Qt::Key_A, "\x01", Qt::ControlModifier);
  Key(Qt::Key_Left);
  EXPECT_EQ(F().FieldCaret(), 0);
  // The anchor has to follow the caret. Left at the old end, it would keep the text selected.
  EXPECT_EQ(F().FieldAnchor(), 0);
}

struct TFieldEditCase {
  const char* Name;
  const char* Value;
  int MaxLength;     // -1: none
  // Positions count UTF-16 units, so an emoji takes two. Different values make a selection, and
  // the caret may be on either side of the anchor.
  int Caret, Anchor; // set before the key
  int Key;
  const char* Text;
  Qt::KeyboardModifiers Modifiers;
  const char* Clipboard;  // null: leave it
  const char* Expected;
  // Also in UTF-16 units, measured in the text after the edit.
  int ExpectedCaret;
};

class TextFieldEditTest : public FormControlsTest, public testing::WithParamInterface<TFieldEditCase> {};

TEST_P(TextFieldEditTest, Edits)
{
  const TFieldEditCase& C = GetParam();
  // With -1 the attribute is left out altogether; 0 would be a real limit.
  const QString MaxLength = C.MaxLength >= 0 ? QStringLiteral(" maxlength=%1").arg(C.MaxLength) : QString();
  // The value stands between single quotes in the markup, so a case's text must not contain one.
  Load(QStringLiteral("<form><input name=t value='%1'%2></form>").arg(QString::fromUtf8(C.Value), MaxLength));
  if (C.Clipboard) QGuiApplication::clipboard()->setText(QString::fromUtf8(C.Clipboard));
  Focus("t");
  THtmlViewerFormControlSnapshot Field;
  // The caret calls below apply to the field being edited, so the test stops here if focusing has
  // not made it one.
  ASSERT_TRUE(F().TryGetEditedTextField(Field));
  // The order matters: the first call drops any selection and sets both ends, and the second moves
  // only the caret. Anchor 2 and caret 5 thus select the units 2 to 4.
  F().SetTextFieldCaret(C.Anchor, false);
  F().SetTextFieldCaret(C.Caret, true);
  EXPECT_TRUE(Key(C.Key, QString::fromUtf8(C.Text), C.Modifiers));
  EXPECT_EQ(ValueOf("t"), QString::fromUtf8(C.Expected));
  EXPECT_EQ(F().FieldCaret(), C.ExpectedCaret);
}

// In PasteCutToMaxLength the selection "cde" goes first, leaving 5 of 10 characters, so just
// "01234" is pasted and the caret ends at 2 + 5 = 7. CR LF counts as one line break and becomes a
// single space. Ctrl+Delete from 2 in "ab cd" removes the space together with the word. An
// underscore belongs to a word, so Ctrl+Right passes all of "foo_bar". Ctrl and Alt together with
// a text are typing, not a shortcut, which is how AltGr characters get in.
INSTANTIATE_TEST_SUITE_P(
    Field, TextFieldEditTest,
    testing::Values(
        TFieldEditCase{"PasteLineBreaksBecomeSpaces", "", -1, 0, 0, Qt::Key_V, "\x16", Qt::ControlModifier, "a\r\nb\rc\nd",
                       "a b c d", 7},
        TFieldEditCase{"PasteCutToMaxLength", "abcdefgh", 10, 5, 2, Qt::Key_V, "\x16", Qt::ControlModifier,
                       "0123456789012345678901234567890123456789", "ab01234fgh", 7},
        TFieldEditCase{"BackspaceDeletesSurrogatePair", "a\xF0\x9F\x98\x80", -1, 3, 3, Qt::Key_Backspace, "\b", Qt::NoModifier,
                       nullptr, "a", 1},
        TFieldEditCase{"CtrlBackspaceDeletesWord", "hello world", -1, 11, 11, Qt::Key_Backspace, "\b", Qt::ControlModifier,
                       nullptr, "hello ", 6},
        TFieldEditCase{"CtrlBackspaceDeletesSpacesAndWord", "hello  ", -1, 7, 7, Qt::Key_Backspace, "\b",
                       Qt::ControlModifier, nullptr, "", 0},
        TFieldEditCase{"CtrlDeleteDeletesNextWord", "ab cd", -1, 2, 2, Qt::Key_Delete, "\x7f", Qt::ControlModifier, nullptr,
                       "ab", 2},
        TFieldEditCase{"RightStepsOverSurrogatePair", "\xF0\x9F\x98\x80x", -1, 0, 0, Qt::Key_Right, "", Qt::NoModifier,
                       nullptr, "\xF0\x9F\x98\x80x", 2},
        TFieldEditCase{"CtrlRightEndsAtWordEnd", "foo_bar baz", -1, 0, 0, Qt::Key_Right, "", Qt::ControlModifier, nullptr,
                       "foo_bar baz", 7},
        TFieldEditCase{"CutRemovesSelection", "abcd", -1, 3, 1, Qt::Key_X, "\x18", Qt::ControlModifier, nullptr, "ad", 1},
        TFieldEditCase{"AltGrTypesTheCharacter", "a", -1, 1, 1, Qt::Key_Q, "@", Qt::ControlModifier | Qt::AltModifier,
                       nullptr, "a@", 2},
        TFieldEditCase{"TypingStopsAtMaxLength", "abc", 3, 3, 3, Qt::Key_D, "d", Qt::NoModifier, nullptr, "abc", 3}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST_F(FormControlsTest, ClipboardCopyAndPasswordFields)
{
  Load("<form><input name=t value='copy me'> <input type=password name=p value=secret></form>");
  // A known text goes in first, so that a password reaching the clipboard would be noticed.
  QGuiApplication::clipboard()->setText("keep");
  Focus("p");
  Key(Qt::Key_A, "\x01", Qt::ControlModifier);
  EXPECT_TRUE(Key(Qt::Key_C, "\x03", Qt::ControlModifier)) << "consumed even though nothing is copied";
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep");
  Focus("t");
  Key(Qt::Key_A, "\x01", Qt::ControlModifier);
  // The same keys on a plain field do replace the text, which shows that the password type made
  // the difference above.
  Key(Qt::Key_C, "\x03", Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "copy me");
  // A text area pastes at its end.
}

TEST_F(FormControlsTest, DoubleClickSelectsTheWord)
{
  Load("<form><input name=t value='foo_bar-baz'></form>");
  const THtmlPaintItem* Item = F().TryGetFormControlPaintItem(Node("t"));
  ASSERT_NE(Item, nullptr);
  // Just right of the b of "bar".
  const double X = FormControlContentRect(*Item).left() + MeasureFormControlText(*Item, "foo_") + 1;
  const QPointF P(X, Item->Rect.center().y());
  Click(P);
  EXPECT_EQ(F().FieldCaret(), 4);
  // Sent by hand, because events sent straight to the canvas are not combined into a double click.
  // It follows a complete click, as it would with a real mouse.
  QMouseEvent Double(QEvent::MouseButtonDblClick, P, V->Canvas()->mapToGlobal(P), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(V->Canvas(), &Double);
  // The underscore joins the word and the hyphen ends it, so "baz" is not selected.
  EXPECT_EQ(F().GetTextFieldSelectedText(), "foo_bar");
}

TEST_F(FormControlsTest, CaretIndexIsTheNearestPrefixEnd)
{
  Load("<form><input name=t value='Wil\xF0\x9F\x98\x80lw'></form>");
  Focus("t");
  const THtmlPaintItem* Item = F().TryGetFormControlPaintItem(Node("t"));
  ASSERT_NE(Item, nullptr);
  // The text is 7 units long: "Wil", two units for the emoji, then "lw".
  const QString Text = Control("t").EditValue;
  const double Left = FormControlContentRect(*Item).left(), Y = Item->Rect.center().y();
  for (int I = 0; I <= Text.size(); ++I) {
    if (I == 4) continue;  // inside the surrogate pair: never a caret index
    // The point lies 0.3 px to the right of the prefix's end, so that end stays the nearest one
    // without the test relying on an exact tie.
    EXPECT_EQ(F().TextFieldCaretIndexAt(QPointF(Left + MeasureFormControlText(*Item, Text.left(I)) + 0.3, Y)), I) << I;
  }
  // Points beside the text are clamped to its nearer end, which lets a drag leave the field on
  // either side.
  EXPECT_EQ(F().TextFieldCaretIndexAt(QPointF(Left - 50, Y)), 0);
  EXPECT_EQ(F().TextFieldCaretIndexAt(QPointF(Left + 500, Y)), Text.size());
}

TEST_F(FormControlsTest, DragSelectsInTheField)
{
  Load("<form><input name=t value='abcdef'></form>");
  const THtmlPaintItem* Item = F().TryGetFormControlPaintItem(Node("t"));
  ASSERT_NE(Item, nullptr);
  const double Left = FormControlContentRect(*Item).left();
  const double Y = Item->Rect.center().y();
  // From is the end of "a", index 1, and To the end of "abcd", index 4, so the drag covers "bcd".
  const QPointF From(Left + MeasureFormControlText(*Item, "a"), Y), To(Left + MeasureFormControlText(*Item, "abcd"), Y);
  QMouseEvent Press(QEvent::MouseButtonPress, From, From, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(V->Canvas(), &Press);
  // A move has no button that caused it, so the first button argument is NoButton; the second says
  // that the left one is still held.
  QMouseEvent Move(QEvent::MouseMove, To, To, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(V->Canvas(), &Move);
  QMouseEvent Release(QEvent::MouseButtonRelease, To, To, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(V->Canvas(), &Release);
  EXPECT_EQ(F().GetTextFieldSelectedText(), "bcd");
  // The release must end the drag, or later moves would go on changing the selection.
  EXPECT_FALSE(F().FieldDragging());
}

TEST_F(FormControlsTest, TextAreaPastesAtItsEnd)
{
  Load("<form><textarea name=a>x</textarea></form>");
  QGuiApplication::clipboard()->setText("yz");
  Focus("a");
  // Nothing has placed a caret or a selection beforehand; the pasted text still goes behind the x.
  EXPECT_TRUE(Key(Qt::Key_V, "\x16", Qt::ControlModifier));
  EXPECT_EQ(ValueOf("a"), "xyz");
}

// ---- Submission and validation ----

TEST_F(FormControlsTest, InvalidFormIsReportedAndTheFirstControlFocused)
{
  Load("<form action=/go><input name=t> <input name=r1 required> <input name=r2 required> <button name=go>Go</button></form>");
  RecordSubmissions();
  QList<uint64_t> Invalid;
  // The third argument is left alone, so the host holds back nothing and a message is expected to
  // appear.
  F().OnFormInvalid = [&](QObject* ASender, const THtmlViewerFormControlSnapshot& AControl, bool&) {
    EXPECT_EQ(ASender, V.get());
    Invalid << AControl.NodeId;
  };
  Focus("t");
  // t itself is valid. Enter in it starts the implicit submission, which then checks the other
  // controls of the form.
  EXPECT_TRUE(Key(Qt::Key_Return, "\r"));
  EXPECT_TRUE(Submissions.empty());
  // Both invalid controls are reported, in document order, although only the first one gets the
  // focus and the message.
  EXPECT_EQ(Invalid, (QList<uint64_t>{Node("r1"), Node("r2")}));
  EXPECT_EQ(F().ActiveFormControlNodeId(), Node("r1"));
  THtmlViewerFormControlSnapshot Reported;
  QRectF Bounds;
  ASSERT_TRUE(F().TryGetFormValidationMessage(Reported, Bounds));
  EXPECT_EQ(Reported.NodeId, Node("r1"));
  EXPECT_FALSE(Reported.ValidationMessage.isEmpty());
  // Any key to the focused control hides the message.
  Type("x");
  // The report has moved the focus to r1, so the typed x went into that field and not into t.
  EXPECT_FALSE(F().TryGetFormValidationMessage(Reported, Bounds));
  // Once valid, the form submits.
  F().SetFormControlValue(Node("r2"), "y");
  // By now r1 holds the x typed above and r2 the y set by the program. The focus goes back to t so
  // that the same Enter as before submits.
  Focus("t");
  Key(Qt::Key_Return, "\r");
  EXPECT_EQ(Submissions.size(), 1u);
}

TEST_F(FormControlsTest, InvalidControlOutOfViewIsScrolledTo)
{
  Load("<form><button name=go>Go</button><div style='height:1500px'></div><input name=r required>"
       "<div style='height:600px'></div></form>", 600, 300);
  Click(Centre("go"));
  const THtmlPaintItem* Item = F().TryGetFormControlPaintItem(Node("r"));
  ASSERT_NE(Item, nullptr);
  // Makes sure that the control really starts below the 300 px high view; otherwise the scroll
  // check would prove nothing.
  ASSERT_GT(Item->Rect.top(), 1000);
  EXPECT_EQ(F().ReportedFormControlNodeId(), Node("r"));
  // The paint item's rectangle is in document coordinates and does not change with scrolling. The
  // control ends up the margin's height below the top of the view, give or take half a pixel.
  EXPECT_NEAR(V->ScrollPositionY(), Item->Rect.top() - kFormInvalidScrollMargin, 0.5);
  // A message already in view leaves the scroll position alone.
  Load("<form><button name=go>Go</button> <input name=r required><div style='height:1500px'></div></form>", 600, 300);
  Click(Centre("go"));
  EXPECT_EQ(F().ReportedFormControlNodeId(), Node("r"));
  EXPECT_EQ(V->ScrollPositionY(), 0);
}

TEST_F(FormControlsTest, HostCanPreventEveryMessage)
{
  Load("<form><input name=r required></form>");
  // Setting the flag holds back the message for that one control. As r is the only invalid control
  // here, nothing remains to be reported.
  F().OnFormInvalid = [](QObject*, const THtmlViewerFormControlSnapshot&, bool& APrevent) { APrevent = true; };
  Focus("r");
  Key(Qt::Key_Return, "\r");
  THtmlViewerFormControlSnapshot Reported;
  QRectF Bounds;
  EXPECT_FALSE(F().TryGetFormValidationMessage(Reported, Bounds));
  EXPECT_EQ(F().ReportedFormControlNodeId(), 0u);
}

TEST_F(FormControlsTest, ClearingCustomValidityHidesOnlyItsOwnMessage)
{
  Load("<form><input name=a> <input name=b> <button name=go>Go</button></form>");
  // Neither field has a constraint in the markup; the custom text alone makes it invalid.
  F().SetFormControlCustomValidity(Node("a"), "Bad a");
  F().SetFormControlCustomValidity(Node("b"), "Bad b");
  Click(Centre("go"));
  ASSERT_EQ(F().ReportedFormControlNodeId(), Node("a"));
  // b is still invalid at this point but is not the control whose message is shown, so clearing it
  // must not touch the report on a.
  F().SetFormControlCustomValidity(Node("b"), QString());
  EXPECT_EQ(F().ReportedFormControlNodeId(), Node("a")) << "another control's message stays";
  F().SetFormControlCustomValidity(Node("a"), QString());
  EXPECT_EQ(F().ReportedFormControlNodeId(), 0u);
}

TEST_F(FormControlsTest, ValidFormSubmitsWithScriptEventsOff)
{
  Load("<form action=/go method=post><input name=t value=v><button name=b value=1>Go</button></form>");
  RecordSubmissions();
  // Nothing in this test enables script events, so the submission has to work without an event
  // dispatcher.
  Click(Centre("b"));
  ASSERT_EQ(Submissions.size(), 1u);
  EXPECT_EQ(Submissions[0].Method, hfmPost);
  EXPECT_EQ(Submissions[0].Action, "/go");
  // The submission names the button that was clicked, which lets the host tell several submit
  // buttons apart.
  EXPECT_EQ(Submissions[0].SubmitterNodeId, Node("b"));
}

TEST_F(FormControlsTest, FileInputAsksTheHost)
{
  Load("<form><input type=file name=f> <input type=file name=g disabled></form>");
  QList<uint64_t> Requests;
  F().OnFormFileRequest = [&](QObject*, const THtmlViewerFormControlSnapshot& AControl) { Requests << AControl.NodeId; };
  Click(Centre("f"));
  Focus("f");
  Key(Qt::Key_Return, "\r");
  Click(Centre("g"));
  // One request comes from the click and one from Enter, both for f; the click on the disabled g
  // adds none.
  EXPECT_EQ(Requests, (QList<uint64_t>{Node("f"), Node("f")}));
  EXPECT_TRUE(F().SetFormControlFile(Node("f"), "C:\\dir\\a.txt", QString(), "data"));
  // Only the last part of the path is displayed, and a backslash counts as a separator whatever
  // the platform.
  EXPECT_EQ(Control("f").DisplayText, "a.txt");
}

TEST_F(FormControlsTest, NewDocumentForgetsFocusPopupAndReport)
{
  Load("<form><select name=s><option>a<option>b</select></form>");
  Click(Centre("s"));
  ASSERT_TRUE(F().IsFormSelectPopupOpen());
  // This loads into the same viewport, unlike the fixture's Load, so the viewport itself has to
  // drop the open popup and the focus that belong to the old nodes.
  V->LoadHtml("<p>plain</p>");
  EXPECT_FALSE(F().IsFormSelectPopupOpen());
  EXPECT_EQ(F().ActiveFormControlNodeId(), 0u);
  EXPECT_EQ(F().FormState().ControlCount(), 0);
}

TEST(FormControlsViewer, FormEventsStayWithTheViewerInAnExchange)
{
  THtmlViewer A, B;
  int Submitted = 0;
  A.FormControls().OnFormSubmit = [&](QObject*, const THtmlViewerFormSubmission&) { ++Submitted; };
  B.Viewport()->LoadHtml(QStringLiteral("<form action=/b><button name=go>Go</button></form>"));
  // The viewports change places, and the callbacks have to be put back with their viewers.
  // Otherwise A's handler would now sit on B and miss the submission.
  A.ExchangeViewportWith(&B);
  ASSERT_TRUE(bool(A.FormControls().OnFormSubmit));
  EXPECT_FALSE(bool(B.FormControls().OnFormSubmit));
  // The document came along: submitting it in A reaches A's handler.
  THtmlViewerFormControlSnapshot Go;
  QPointF At;
  // The search by kind also returns a point on the control, which is what ActivateFormControlAt
  // expects.
  ASSERT_TRUE(A.FormControls().TryGetFirstFormControl({hfckSubmit}, Go, At));
  EXPECT_TRUE(A.FormControls().ActivateFormControlAt(At));
  EXPECT_EQ(Submitted, 1);
}

// ---- Pages through the viewer ----

// A viewer's LoadHtml shows every page as mail: forms and their controls are gone, their text
// stays. A host that shows a web page prepares it as a page and hands it over prepared.
const QString kPageWithForm = QStringLiteral(
    "<!doctype html><html><body><form action=/go method=post><label>Name <input name=t value=v></label>"
    "<input type=hidden name=h value=secret><input type=checkbox name=c checked> <button name=go value=1>Go</button>"
    "</form></body></html>");

void ShowPrepared(THtmlViewer& AViewer, const QString& AHtml)
{
  // Width and script switch are read from the viewer here, so both have to be set before this
  // function is called.
  THtmlViewerPrepareOptions Options = DefaultHtmlViewerPrepareOptions(AViewer.Viewport()->DocumentViewportWidth());
  // The generic profile replaces the default one and is what keeps the forms in the page.
  Options.ContentProfile = hvcpGeneric;
  Options.EnableJavaScriptEngine = AViewer.EnableJavaScriptEngine();
  const THtmlPreparedDocument Prepared = PrepareHtmlDocument(AHtml, Options);
  // The hints are copied into a vector of the type the viewer takes, and the source travels along
  // with the prepared HTML.
  AViewer.LoadPreparedHtml(Prepared.PreparedHtml, Prepared.Blocks,
                           std::vector<THtmlBrowserPreloadHint>(Prepared.PreloadHints.begin(), Prepared.PreloadHints.end()),
                           Prepared.SourceHtml);
}

TEST(FormControlsViewer, LoadHtmlShowsPagesAsMailWithoutForms)
{
  THtmlViewer Viewer;
  Viewer.resize(600, 400);
  Viewer.LoadHtml(kPageWithForm);
  // The form state is checked as well as the HTML, because controls could otherwise live on there
  // without being shown.
  EXPECT_EQ(Viewer.FormControls().FormState().ControlCount(), 0);
  EXPECT_FALSE(Viewer.Html().contains(QLatin1String("<input"), Qt::CaseInsensitive));
  EXPECT_TRUE(Viewer.Html().contains(QLatin1String("Name")));
  THtmlViewerFormControlSnapshot Any;
  QPointF At;
  EXPECT_FALSE(Viewer.FormControls().TryGetFirstFormControl({}, Any, At));
}

TEST(FormControlsViewer, PagePreparedAsAPageKeepsItsFormAndSubmits)
{
  THtmlViewer Viewer;
  Viewer.resize(600, 400);
  ShowPrepared(Viewer, kPageWithForm);
  THtmlViewerFormControls& F = Viewer.FormControls();
  // The four are t, h, c and go: the hidden input counts although it is not shown.
  EXPECT_EQ(F.FormState().ControlCount(), 4);
  std::vector<THtmlViewerFormSubmission> Sent;
  F.OnFormSubmit = [&](QObject*, const THtmlViewerFormSubmission& ASubmission) { Sent.push_back(ASubmission); };
  THtmlViewerFormControlSnapshot Go;
  QPointF At;
  ASSERT_TRUE(F.TryGetFirstFormControl({hfckSubmit}, Go, At));
  EXPECT_TRUE(F.ActivateFormControlAt(At));
  // Exactly one submission is expected, and its first element is read next. The checkbox has no
  // value attribute and is therefore sent as "on"; the button that was activated contributes go=1.
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0].Action, "/go");
  EXPECT_EQ(Sent[0].Method, hfmPost);
  // The preparation leaves the hidden input out of the page shown; the form state takes it from
  // the page's source and submits it after the controls shown.
  EXPECT_EQ(QString::fromUtf8(Sent[0].Body).toStdString(), "t=v&c=on&go=1&h=secret");
}

// The viewer's script switch reaches the form state: a page's "invalid" listener that cancels
// the event leaves no message on screen, while the host still hears of the control.
TEST(FormControlsViewer, ScriptSwitchLetsPageListenersHandleInvalidControls)
{
  const QString Page = QStringLiteral(
      "<!doctype html><html><body><form action=/go><input id=a name=a required><button name=go>Go</button></form>"
      "<script>document.getElementById('a').addEventListener('invalid', function (e) { e.preventDefault(); });</script>"
      "</body></html>");
  for (const bool Scripts : {false, true}) {
    THtmlViewer Viewer;
    Viewer.resize(600, 400);
    // The switch comes before ShowPrepared, which reads it to prepare the page.
    Viewer.SetEnableJavaScriptEngine(Scripts);
    ShowPrepared(Viewer, Page);
    THtmlViewerFormControls& F = Viewer.FormControls();
    EXPECT_EQ(F.FormState().ScriptEventsEnabled(), Scripts);
    int Heard = 0;
    F.OnFormInvalid = [&](QObject*, const THtmlViewerFormControlSnapshot&, bool&) { ++Heard; };
    THtmlViewerFormControlSnapshot Go;
    QPointF At;
    ASSERT_TRUE(F.TryGetFirstFormControl({hfckSubmit}, Go, At));
    F.ActivateFormControlAt(At);
    // The host hears of the control once in both rounds, so cancelling in the page does not
    // silence the callback.
    EXPECT_EQ(Heard, 1) << Scripts;
    // Without scripts the listener never runs and the message stays; with scripts it cancels the
    // event and no node is reported.
    EXPECT_EQ(F.ReportedFormControlNodeId() != 0, !Scripts) << "scripts " << Scripts;
  }
  // An editable viewer never runs page listeners.
  THtmlViewer Edit;
  // The switch is on, so it is the editable state that keeps script events off in the check below.
  Edit.SetEnableJavaScriptEngine(true);
  Edit.SetEditable(true);
  Edit.LoadHtml(Page);
  EXPECT_FALSE(Edit.FormControls().FormState().ScriptEventsEnabled());
}

// ---- Pictures ----

// The canvas as it is painted now (controls, caret, validation message), with the open popup
// drawn where its window sits, below the select.
QImage PaintViewer(THtmlViewerViewport& AViewport)
{
  const QSize Size(AViewport.Canvas()->width(), AViewport.Canvas()->height());
  QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::white);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing, true);
  P.setRenderHint(QPainter::TextAntialiasing, true);
  AViewport.PaintCanvas(P, QRectF(QPointF(0, 0), QSizeF(Size)));
  THtmlViewerFormControls& F = AViewport.FormControls();
  // The popup has a surface of its own and is not part of what PaintCanvas draws, so it is added
  // here.
  if (F.IsFormSelectPopupOpen() && F.SelectPopupSurface()) {
    const THtmlPaintItem* Item = F.TryGetFormControlPaintItem(F.OpenSelectNodeId());
    // The popup paints from its own origin. Moving the painter needs no undoing, as nothing is
    // drawn after it.
    P.translate(Item->Rect.bottomLeft());
    F.PaintFormSelectPopup(&P, QSizeF(F.SelectPopupSurface()->size()));
  }
  return Image;
}

int CountColor(const QImage& AImage, QRgb AColor)
{
  // Colours must match exactly apart from alpha. Blended pixels on antialiased edges are not
  // counted, so callers ask for a minimum, not for an exact number.
  int N = 0;
  for (int Y = 0; Y < AImage.height(); ++Y)
    for (int X = 0; X < AImage.width(); ++X)
      if ((AImage.pixel(X, Y) & 0xFFFFFFu) == (AColor & 0xFFFFFFu)) ++N;
  return N;
}

TEST_F(FormControlsTest, PicturesOfPaintedControls)
{
  const QString Dir = QStringLiteral(FV_BINARY_DIR "/html-viewer-pictures/forms");
  QDir().mkpath(Dir);
  Load("<form style='font-family:Arial'><p><input name=t value='hello world'> <input type=password name=p value=abc>"
       " <input name=e placeholder='Your name'> <input name=dis value=disabled disabled></p>"
       "<p><input type=checkbox name=c checked> <input type=checkbox name=c2> <input type=radio name=r checked>"
       " <input type=radio name=r2> <input type=checkbox switch name=sw checked style='width:34px;height:20px'></p>"
       "<p><select name=s><optgroup label=Fruit><option>apple<option selected>banana</optgroup><option>cherry<option disabled>date"
       "</select> <select name=l size=3><option>one<option selected>two<option>three<option>four</select></p>"
       "<p><textarea name=ta>some text</textarea> <input type=file name=f> <input name=req required></p>"
       "<p><button name=b>Send</button> <input type=submit name=sb value=Go> <input type=reset name=rs></p></form>",
       640, 400);
  V->show();
  V->activateWindow();
  // Showing and activating only queue events; they are handled here, before the first picture is
  // painted.
  QCoreApplication::processEvents();

  const QImage Plain = PaintViewer(*V);
  EXPECT_TRUE(Plain.save(Dir + "/controls.png"));
  // A tick and a dot are small and mostly antialiased, so a handful of pure pixels is enough. The
  // switch's track is a filled area and has to give many more.
  EXPECT_GT(CountColor(Plain, 0xFF1769E0u), 4) << "the checked box's tick and the radio's dot";
  EXPECT_GT(CountColor(Plain, 0xFF0793C3u), 100) << "the switch's track";

  // An edited field with a selection; a focused list box.
  Click(Centre("t"));
  Key(Qt::Key_Home);
  // Ctrl moves by a word and Shift extends, so from the start this selects "hello" up to the
  // blank.
  Key(Qt::Key_Right, QString(), Qt::ShiftModifier | Qt::ControlModifier);
  ASSERT_EQ(F().GetTextFieldSelectedText(), "hello");
  const QImage Edited = PaintViewer(*V);
  EXPECT_TRUE(Edited.save(Dir + "/edited-field.png"));
  // The band may be painted in either of two colours, so both counts are added together.
  EXPECT_GT(CountColor(Edited, 0xFFB3D4FCu) + CountColor(Edited, 0xFFDCDFE4u), 40) << "the selection band";
  Focus("l");
  const QImage List = PaintViewer(*V);
  EXPECT_TRUE(List.save(Dir + "/focused-listbox.png"));

  // The open popup with its group header and highlight.
  Click(Centre("s"));
  ASSERT_TRUE(F().IsFormSelectPopupOpen());
  // Moves the highlight off the selected banana, so the picture shows selection and highlight on
  // different rows.
  Key(Qt::Key_Down);
  const QImage Popup = PaintViewer(*V);
  EXPECT_TRUE(Popup.save(Dir + "/open-popup.png"));
  EXPECT_GT(CountColor(Popup, 0xFFF1F3F4u), 200) << "the group header";
  Key(Qt::Key_Escape);

  // The validation message of the required field.
  Focus("b");
  // b has no type attribute and so submits the form. The empty required field req stops that and
  // brings up the message.
  Key(Qt::Key_Return, "\r");
  THtmlViewerFormControlSnapshot Reported;
  QRectF Bounds;
  ASSERT_TRUE(F().TryGetFormValidationMessage(Reported, Bounds));
  const QImage Bubble = PaintViewer(*V);
  EXPECT_TRUE(Bubble.save(Dir + "/validation-message.png"));
  // The message box: FF202124 at 98 % over the white canvas.
  const QColor Box(Bubble.pixel(int(Bounds.left()) + 4, int(Bounds.center().y())));
  // For red, 0.98 * 32 + 0.02 * 255 is about 36.5, which is 0x24. The tolerance of 3 allows for
  // rounding in the blend.
  EXPECT_NEAR(Box.red(), 0x24, 3);
  EXPECT_NEAR(Box.green(), 0x25, 3);
  EXPECT_NEAR(Box.blue(), 0x29, 3);
}

}  // namespace
