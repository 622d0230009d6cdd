/*
 * Drives the form state through the operations a user's input would cause, such as activating,
 * selecting, typing, deleting and choosing files, and checks the resulting snapshots. The fixture
 * records the script events in a log shared by all steps of a test, so the checks on it also cover
 * the order and number of events. Most tests go on from the state left by the step before, which
 * makes the order of their lines matter. A refused operation shows as a false return.
 */
#include "html/binding/tests/FvHtml.FormTestUtil.h"

#include <gtest/gtest.h>

namespace {

// A fixture with script events on and every event recorded.
struct TOpsFixture : TFormFixture {
  explicit TOpsFixture(const QString& AHtml) : TFormFixture(AHtml)
  {
    // The dispatcher writes through a pointer to this object's Log, so the log has to stay in
    // place while the state can fire events.
    State.SetEventDispatcher(std::make_unique<TRecordingDispatcher>(&Log));
    State.SetScriptEventsEnabled(true);
  }
  // Builds the form in which the log names an event, the type and the target's node id, such as
  // input@12.
  QString Ev(const char* AType, const char* ASelector) const { return QStringLiteral("%1@%2").arg(AType).arg(Id(ASelector)); }
  QStringList Log;
};

}  // namespace

TEST(FormOperations, RadioActivation)
{
  // The names g and G count as one group, so checking b has to clear a.
  TOpsFixture f("<form><input type=radio id=a name=g checked><input type=radio id=b name=G>"
                "<input type=radio id=c name=g disabled checked></form><input type=radio id=o name=g checked>");
  THtmlViewerFormActivation act;
  ASSERT_TRUE(f.State.ActivateControl(f.Id("#a"), act));
  EXPECT_EQ(act, hfaChanged);
  // hfaChanged is answered although nothing is logged, so the answer alone does not prove that
  // events were fired.
  EXPECT_TRUE(f.Log.isEmpty());
  ASSERT_TRUE(f.State.ActivateControl(f.Id("#b"), act));
  EXPECT_EQ(f.Log, QStringList({f.Ev("input", "#b"), f.Ev("change", "#b")}));
  EXPECT_FALSE(f.Snap("#a").Checked);
  EXPECT_FALSE(f.Snap("#c").Checked);  // disabled members are unchecked too
  EXPECT_TRUE(f.Snap("#o").Checked);   // another form (none) is another group
  EXPECT_FALSE(f.State.ActivateControl(f.Id("#c"), act));
  // The refused call also overwrites act, which still held the kind of the step before.
  EXPECT_EQ(act, hfaNone);
}

TEST(FormOperations, ActivationKinds)
{
  TOpsFixture f("<input id=t><input id=cb type=checkbox><input id=s type=submit><input id=f type=file>"
                "<input id=h type=hidden><select id=l size=3><option>a</select>");
  struct {
    const char* Selector;
    THtmlViewerFormActivation Expected;
  } const kRows[] = {{"#t", hfaFocus}, {"#cb", hfaChanged}, {"#s", hfaSubmit}, {"#f", hfaRequestFile},
                     {"#h", hfaNone},  {"#l", hfaFocus}};
  for (const auto& row : kRows) {
    // No row expects hfaReset, so a call that leaves act untouched fails the comparison.
    THtmlViewerFormActivation act = hfaReset;
    // Even the hidden input returns true, with the kind hfaNone; a false return is for a control
    // that refuses activation, such as a disabled one.
    EXPECT_TRUE(f.State.ActivateControl(f.Id(row.Selector), act)) << row.Selector;
    EXPECT_EQ(act, row.Expected) << row.Selector;
  }
  EXPECT_TRUE(f.Snap("#cb").Checked);
}

TEST(FormOperations, DropDownSteps)
{
  // Activating a drop-down moves to the next enabled option and wraps at the end: first, then
  // third because second is disabled, then first again.
  TOpsFixture f("<select id=s><option selected>first<option disabled>second<option>third</select>");
  THtmlViewerFormActivation act;
  f.State.ActivateControl(f.Id("#s"), act);
  EXPECT_EQ(f.Snap("#s").Value, QString("third"));
  f.State.ActivateControl(f.Id("#s"), act);
  EXPECT_EQ(f.Snap("#s").Value, QString("first"));
  // Two changes with an input and a change event each.
  EXPECT_EQ(f.Log.size(), 4);
}

TEST(FormOperations, ListBoxSelection)
{
  TOpsFixture f("<select id=m multiple size=2><option>a<option disabled>b<option>c<option>d<option>e</select>");
  const uint64_t id = f.Id("#m");
  EXPECT_FALSE(f.State.SelectOption(id, 1));  // disabled option
  // The list has five options, so index 9 is out of range and is refused like the disabled option.
  EXPECT_FALSE(f.State.SelectOption(id, 9));
  ASSERT_TRUE(f.State.SelectOption(id, 0));
  ASSERT_TRUE(f.State.SelectOption(id, 3, false, true));  // extend from the anchor 0
  // Takes a new snapshot on each call and writes one digit per option, so 10110 means that options
  // 0, 2 and 3 are selected.
  auto sel = [&] {
    QString t;
    for (const auto& o : f.Snap("#m").Options) t += o.Selected ? u'1' : u'0';
    return t;
  };
  EXPECT_EQ(sel(), QString("10110"));
  // Two rows are visible, so option 3 in the lower row puts option 2 at the top.
  EXPECT_EQ(f.Snap("#m").TopOptionIndex, 2);
  ASSERT_TRUE(f.State.SelectOption(id, 2, true));  // toggle
  EXPECT_EQ(sel(), QString("10010"));
  ASSERT_TRUE(f.State.NavigateSelect(id, hfsnFirst));
  EXPECT_EQ(sel(), QString("10000"));
  EXPECT_EQ(f.Snap("#m").TopOptionIndex, 0);
  ASSERT_TRUE(f.State.NavigateSelect(id, hfsnNext));  // skips the disabled option
  EXPECT_EQ(sel(), QString("00100"));
  // With the last flag set only the active option moves, to 4. The selection stays on option 2
  // until the toggle below adds option 4.
  ASSERT_TRUE(f.State.NavigateSelect(id, hfsnLast, false, true));
  EXPECT_EQ(f.Snap("#m").ActiveOptionIndex, 4);
  EXPECT_EQ(sel(), QString("00100"));
  ASSERT_TRUE(f.State.ToggleActiveSelectOption(id));
  EXPECT_EQ(sel(), QString("00101"));
  ASSERT_TRUE(f.State.SelectAllOptions(id));
  // Selecting all leaves out the disabled option 1.
  EXPECT_EQ(sel(), QString("10111"));
  const int before = int(f.Log.size());
  ASSERT_TRUE(f.State.SelectAllOptions(id));
  EXPECT_EQ(f.Log.size(), before);  // nothing changed, no events
  EXPECT_TRUE(f.State.MoveSelectActiveOption(id, 0));
  // The active option cannot be moved onto a disabled one either.
  EXPECT_FALSE(f.State.MoveSelectActiveOption(id, 1));
}

TEST(FormOperations, TextEditing)
{
  TOpsFixture f("<input id=n type=number><input id=r type=range min=0 max=10><input id=m maxlength=3>"
                "<input id=e type=email><textarea id=ta></textarea><input id=ro readonly><input id=u>");
  // Text that is no number is kept as the edit text while the value is empty, and the control
  // reports bad input.
  ASSERT_TRUE(f.State.SetControlValue(f.Id("#n"), "abc"));
  THtmlViewerFormControlSnapshot n = f.Snap("#n");
  EXPECT_TRUE(n.Value.isEmpty());
  EXPECT_EQ(n.EditValue, QString("abc"));
  EXPECT_TRUE(n.Validity.Has(hfvBadInput));
  // An edit fires only the input event; change waits for the commit at the end of this test.
  EXPECT_EQ(f.Log, QStringList({f.Ev("input", "#n")}));
  f.State.SetControlValue(f.Id("#r"), "20");
  // 20 is clamped to the maximum of 10, and the edit text follows the value.
  EXPECT_EQ(f.Snap("#r").Value, QString("10"));
  EXPECT_EQ(f.Snap("#r").EditValue, QString("10"));
  f.State.AppendControlText(f.Id("#m"), "abcd");
  // maxlength=3 cuts the appended text instead of refusing it.
  EXPECT_EQ(f.Snap("#m").Value, QString("abc"));
  f.State.SetControlValue(f.Id("#e"), " a@b.c\n ");
  // An email value loses its line breaks and outer blanks, while the textarea below keeps its line
  // break.
  EXPECT_EQ(f.Snap("#e").Value, QString("a@b.c"));
  f.State.AppendControlText(f.Id("#ta"), "x\ny");
  EXPECT_EQ(f.Snap("#ta").Value, QString("x\ny"));
  EXPECT_FALSE(f.State.SetControlValue(f.Id("#ro"), "z"));
  // The emoji takes two UTF-16 units. Deleting one character has to remove both, or half a
  // surrogate pair would stay behind the a.
  f.State.SetControlValue(f.Id("#u"), QString::fromUtf16(u"a\U0001F600"));
  ASSERT_TRUE(f.State.DeleteLastControlCharacter(f.Id("#u")));
  EXPECT_EQ(f.Snap("#u").Value, QString("a"));
  ASSERT_TRUE(f.State.DeleteLastControlCharacter(f.Id("#u")));
  // The value is empty by now, so there is nothing to delete.
  EXPECT_FALSE(f.State.DeleteLastControlCharacter(f.Id("#u")));
  f.Log.clear();
  EXPECT_TRUE(f.State.CommitControlChange(f.Id("#m")));
  // The first commit used up the pending edit of m, so the second has nothing to report and fires
  // no event.
  EXPECT_FALSE(f.State.CommitControlChange(f.Id("#m")));
  EXPECT_EQ(f.Log, QStringList({f.Ev("change", "#m")}));
}

TEST(FormOperations, Files)
{
  TOpsFixture f("<input id=f type=file><input id=m type=file multiple><input id=d type=file disabled>");
  // File names are cut to the part after the last slash or backslash, types are trimmed, and an
  // empty type becomes application/octet-stream.
  const std::vector<THtmlViewerFormFile> two{{"C:\\dir\\a.txt", " text/plain ", "A"}, {"b/c.bin", "", "B"}};
  ASSERT_TRUE(f.State.SetControlFiles(f.Id("#f"), two));
  const auto* c = f.State.FindControl(f.Id("#f"));
  // Without multiple only the first of the two files is kept.
  ASSERT_EQ(c->Files.size(), 1u);
  EXPECT_EQ(c->Files[0].FileName, QString("a.txt"));
  EXPECT_EQ(c->Files[0].ContentType, QString("text/plain"));
  EXPECT_EQ(f.Snap("#f").Value, QString("a.txt"));
  ASSERT_TRUE(f.State.SetControlFiles(f.Id("#m"), two));
  const auto* m = f.State.FindControl(f.Id("#m"));
  ASSERT_EQ(m->Files.size(), 2u);
  EXPECT_EQ(m->Files[1].FileName, QString("c.bin"));
  EXPECT_EQ(m->Files[1].ContentType, QString("application/octet-stream"));
  f.Log.clear();
  ASSERT_TRUE(f.State.SetControlFile(f.Id("#f"), "a.txt", "text/plain", "A"));
  EXPECT_EQ(f.Log.size(), 2);  // the same file again still fires both events
  // A disabled file control refuses files just as it refuses other input.
  EXPECT_FALSE(f.State.SetControlFiles(f.Id("#d"), two));
}
