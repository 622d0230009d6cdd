/*
 * Drives the form state with small inline documents: a fixture loads the HTML, a CSS selector is
 * turned into a node id, the state is called with that id, and a snapshot or a built submission is
 * compared. The constraint rules run as one table whose rows check flags and message from the same
 * snapshot. The tests after it take one behaviour at a time, such as loading, owners, selects,
 * reset and script events. The fixture parses the HTML a second time for its selectors, so its ids
 * fit only while both parses number the nodes alike.
 */
#include "html/binding/FvHtml.FormEvents.h"
#include "html/binding/tests/FvHtml.FormTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Writes the set flags as one comma-joined string in flag order, so a single comparison also
// catches a flag that was set but not expected. Flags 0 and 9 give "valueMissing,customError"; an
// empty set gives an empty string.
QString FlagsText(const THtmlViewerFormValidity& AValidity)
{
  // The position of a name is the numeric value of its flag, so the order has to follow
  // THtmlViewerFormValidityFlag. A flag inserted in the enum would shift the names after it, and
  // the loop bound has to grow with the array.
  static const char* const kNames[] = {"valueMissing",   "typeMismatch",  "patternMismatch", "tooLong",  "tooShort",
                                       "rangeUnderflow", "rangeOverflow", "stepMismatch",    "badInput", "customError"};
  QStringList out;
  for (int i = 0; i < 10; ++i)
    if (AValidity.Has(THtmlViewerFormValidityFlag(i))) out << kNames[i];
  return out.join(u',');
}

// One row of the constraint table. Flags and Message are compared exactly, so "" means valid and
// without a message, not "unchecked".
struct TValidityCase {
  const char* Name;
  const char16_t* Html;  // the control under test has id c
  // Kept apart from the markup value because typing can trigger rules that a loaded value does
  // not: with minlength=3, value=ab passes, while the same text typed gives tooShort.
  const char16_t* Edit;  // typed through SetControlValue, or null
  const char* Flags;
  const char* Message;
};

// Several rows differ from a neighbour in one attribute, which ties the result to that attribute.
// With step=2 and value=1 the steps count from 1, so a typed 3 passes though it is no multiple of
// 2. A time field steps by 60 seconds unless told otherwise, so 10:00:30 fails until step=1 is
// given. A pattern has to cover the whole value: a|bc takes bc but refuses b. A pattern that
// cannot be compiled, such as a lone parenthesis, is ignored and the value passes.
const TValidityCase kValidityCases[] = {
    {"RequiredEmptyText", u"<input id=c required>", nullptr, "valueMissing", "Please fill out this field."},
    {"RequiredFilledText", u"<input id=c required value=x>", nullptr, "", ""},
    {"RequiredRangeNeverMissing", u"<input id=c type=range required>", nullptr, "", ""},
    {"RequiredColorNeverMissing", u"<input id=c type=color required>", nullptr, "", ""},
    {"RequiredCheckbox", u"<input id=c type=checkbox required>", nullptr, "valueMissing", "Please select this option."},
    {"RequiredFile", u"<input id=c type=file required>", nullptr, "valueMissing", "Please select a file."},
    {"RequiredSelectPlaceholder", u"<select id=c required><option value=''>--</option><option>a</option></select>", nullptr,
     "valueMissing", "Please select an item in the list."},
    {"RequiredSelectListBoxPlaceholder",
     u"<select id=c required size=2><option value='' selected>--</option><option>a</option></select>", nullptr, "", ""},
    {"RequiredTextarea", u"<textarea id=c required></textarea>", nullptr, "valueMissing", "Please fill out this field."},
    {"TooShortOnlyAfterEdit", u"<input id=c minlength=3 value=ab>", nullptr, "", ""},
    {"TooShortAfterEdit", u"<input id=c minlength=3>", u"ab", "tooShort", "Please lengthen this text to 3 characters or more."},
    {"EmailMismatch", u"<input id=c type=email value=nope>", nullptr, "typeMismatch", "Please enter an email address."},
    {"EmailMultipleTrailingComma", u"<input id=c type=email multiple value='a@b.c,'>", nullptr, "typeMismatch",
     "Please enter an email address."},
    {"UrlMailto", u"<input id=c type=url value='mailto:a@b'>", nullptr, "typeMismatch", "Please enter a URL."},
    {"PatternWhole", u"<input id=c pattern=a value=aa>", nullptr, "patternMismatch", "Please match the requested format."},
    {"PatternAlternativesWrapped", u"<input id=c pattern='a|bc' value=b>", nullptr, "patternMismatch",
     "Please match the requested format."},
    {"PatternAlternativeWhole", u"<input id=c pattern='a|bc' value=bc>", nullptr, "", ""},
    {"PatternOnTextareaIgnored", u"<textarea id=c pattern=x>a</textarea>", nullptr, "", ""},
    {"PatternBroken", u"<input id=c pattern='(' value=zz>", nullptr, "", ""},
    {"PatternStrayParen", u"<input id=c pattern='a)(b' value=zz>", nullptr, "", ""},
    {"NumberLetters", u"<input id=c type=number>", u"abc", "badInput", "Please enter a number."},
    {"NumberUnderflow", u"<input id=c type=number min=5 value=3>", nullptr, "rangeUnderflow",
     "Value must be greater than or equal to 5."},
    {"NumberOverflow", u"<input id=c type=number max=' 5' value=7>", nullptr, "rangeOverflow",
     "Value must be less than or equal to 5."},
    {"StepTenths", u"<input id=c type=number step=0.1 min=0 value=0.3>", nullptr, "", ""},
    {"StepTenthsMismatch", u"<input id=c type=number step=0.1 min=0 value=0.35>", nullptr, "stepMismatch",
     "Please enter a valid value."},
    {"StepBaseFromDefault", u"<input id=c type=number step=2 value=1>", u"3", "", ""},
    {"TimeDefaultStep", u"<input id=c type=time>", u"10:00:30", "stepMismatch", "Please enter a valid value."},
    {"TimeStepOne", u"<input id=c type=time step=1>", u"10:00:30", "", ""},
    {"RangeOutside", u"<input id=c type=range min=0 max=10>", nullptr, "", ""},
    {"CustomWins", u"<input id=c required>", nullptr, "valueMissing,customError", "custom"},
    {"ReadOnlyNeverInvalid", u"<input id=c required readonly>", nullptr, "", ""},
    {"DisabledNeverInvalid", u"<input id=c required disabled>", nullptr, "", ""},
    {"HiddenNeverInvalid", u"<input id=c type=hidden required>", nullptr, "", ""},
    {"ButtonNeverInvalid", u"<button id=c required>b</button>", nullptr, "", ""},
    {"ReadOnlyCheckboxStillValidates", u"<input id=c type=checkbox required readonly>", nullptr, "valueMissing",
     "Please select this option."},
    {"RadioGroupMissing", u"<form><input type=radio name=g required><input id=c type=radio name=G></form>", nullptr,
     "valueMissing", "Please select this option."},
    {"RadioGroupDisabledRequired", u"<form><input type=radio name=g required disabled><input id=c type=radio name=g></form>",
     nullptr, "", ""},
    {"RadioGroupOtherForm", u"<form><input type=radio name=g required></form><form><input id=c type=radio name=g></form>",
     nullptr, "", ""},
    {"DateMalformed", u"<input id=c type=date>", u"2024-02-30", "badInput", "Please enter a number."},
    {"MaxLengthCutsTyping", u"<input id=c maxlength=2>", u"abcd", "", ""},
};

// Carries only the table row. The document differs from row to row, so the fixture is built in the
// test body.
class FormValidityTest : public testing::TestWithParam<TValidityCase> {};

TEST_P(FormValidityTest, FlagsAndMessage)
{
  const TValidityCase& C = GetParam();
  TFormFixture f(QString::fromUtf16(C.Html));
  const uint64_t id = f.Id("#c");
  // The lookup gives 0 when the selector finds nothing. Stopping here reports a mistyped row as
  // such and not as a wrong flag.
  ASSERT_NE(id, 0u);
  // A row has no field for a custom message, so this case is picked by its name; renaming the row
  // would drop the call and with it customError. Both flags stay set, but the custom text is the
  // one shown.
  if (QString(C.Name) == u"CustomWins") f.State.SetCustomValidity(id, "custom");
  if (C.Edit) f.State.SetControlValue(id, QString::fromUtf16(C.Edit));
  THtmlViewerFormControlSnapshot s;
  ASSERT_TRUE(f.State.TryGetControl(id, s));
  EXPECT_EQ(FlagsText(s.Validity), QString(C.Flags));
  EXPECT_EQ(s.ValidationMessage, QString(C.Message));
  // Valid has to agree with the flags both ways, for rows with errors and for rows without.
  EXPECT_EQ(s.Valid, s.Validity.Empty());
}

// The row name becomes part of the test name, so it has to be unique in its table and made of
// letters, digits or underscores; gtest rejects other names. The same holds for the other tables.
INSTANTIATE_TEST_SUITE_P(FormState, FormValidityTest, testing::ValuesIn(kValidityCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace

// A document without controls hands no node tree to the dispatcher while script events are off.
// Once they are on, the tree is passed even for a page with no form at all.
TEST(FormState, PlainDocumentIsNotParsed)
{
  THtmlViewerFormState state;
  QStringList log;
  // Remembers whether a load passed a root. Before the first load, no call and a call with a null
  // root look alike, and the test accepts either.
  struct TLoadSpy : TRecordingDispatcher {
    using TRecordingDispatcher::TRecordingDispatcher;
    void LoadDocument(const QString&, const THtmlNode* ARoot) override { Loaded = ARoot != nullptr; }
    bool Loaded = false;
  };
  auto spy = std::make_unique<TLoadSpy>(&log);
  // Taken before the move, because the state owns the dispatcher afterwards. The pointer is good
  // only as long as the state keeps that dispatcher.
  TLoadSpy* raw = spy.get();
  state.SetEventDispatcher(std::move(spy));
  // The form element is there on purpose: a form alone is no control, so it must not cause the
  // tree to be handed over.
  state.LoadHtml("<p>text</p><form id=f></form>");
  EXPECT_EQ(state.ControlCount(), 0);
  EXPECT_FALSE(raw->Loaded);
  state.SetScriptEventsEnabled(true);
  state.LoadHtml("<p>text</p>");
  EXPECT_TRUE(raw->Loaded);
  // Blank text has to load as a document without controls. Loaded is not checked again, since it
  // may still hold the result of the load before.
  state.LoadHtml("   ");
  EXPECT_EQ(state.ControlCount(), 0);
}

TEST(FormState, FormOwnersAndLookups)
{
  TFormFixture f("<form id=A></form><form id=a></form><form id=x><input id=i1 form=a><input id=i2 form=missing>"
                 "<input id=i3></form><input id=i4 form=X>");
  // i1 stands inside form x but names a, and the attribute beats the ancestor. Ids are matched
  // without regard to case and the first form in the document wins, so A is taken before the exact
  // a.
  EXPECT_EQ(f.Snap("#i1").FormNodeId, f.Id("#A"));
  // A form attribute that names no form leaves the control without an owner. The surrounding form
  // x is not used as a fallback, so the reset below has nothing to act on and returns false.
  EXPECT_EQ(f.Snap("#i2").FormNodeId, 0u);
  EXPECT_FALSE(f.State.ResetFormForControl(f.Id("#i2")));
  EXPECT_EQ(f.Snap("#i3").FormNodeId, f.Id("#x"));
  EXPECT_EQ(f.Snap("#i4").FormNodeId, f.Id("#x"));
  EXPECT_TRUE(f.State.ResetFormForControl(f.Id("#i3")));
  THtmlViewerFormControlSnapshot s;
  // Id 0 stands for no node, and #x is a node but not a control; both lookups have to be refused.
  EXPECT_FALSE(f.State.TryGetControl(0, s));
  EXPECT_FALSE(f.State.TryGetControl(f.Id("#x"), s));
}

// Covers how the selected options are settled at load: a single select ends up with one, a
// multiple select keeps what the markup marks.
TEST(FormState, SelectsAtLoad)
{
  TFormFixture f("<select id=s><option selected>a<option selected>b<option selected disabled>c</select>"
                 "<select id=m multiple><option>x<option selected>y<option selected>z</select>"
                 "<select id=d><optgroup label=' G ' disabled><option>p</optgroup><option value=''>q</select>"
                 "<select id=v><option selected disabled value=dv>dis</option><option>ok</select>");
  const THtmlViewerFormControlSnapshot s = f.Snap("#s");
  ASSERT_EQ(s.Options.size(), 3u);
  // Three options claim the selection. The last enabled one wins, so b at index 1 stays, while a
  // and the disabled c are cleared.
  EXPECT_FALSE(s.Options[0].Selected);
  EXPECT_TRUE(s.Options[1].Selected);
  EXPECT_FALSE(s.Options[2].Selected);
  EXPECT_EQ(s.Value, QString("b"));
  EXPECT_EQ(s.ActiveOptionIndex, 1);
  const THtmlViewerFormControlSnapshot m = f.Snap("#m");
  EXPECT_TRUE(m.Options[1].Selected && m.Options[2].Selected);
  // With y and z both selected, the active option is the first of them, index 1.
  EXPECT_EQ(m.ActiveOptionIndex, 1);
  EXPECT_TRUE(m.ListBox);
  EXPECT_EQ(m.DisplayText, QString("y, z"));
  const THtmlViewerFormControlSnapshot d = f.Snap("#d");
  EXPECT_EQ(d.Options[0].GroupLabel, QString("G"));
  // The option has no disabled attribute itself; it takes the state from its optgroup, whose label
  // also loses its outer blanks.
  EXPECT_TRUE(d.Options[0].Disabled);
  // Nothing is marked selected here, so the select falls back to its first enabled option. p is
  // disabled through its group, which leaves q at index 1.
  EXPECT_TRUE(d.Options[1].Selected);
  // All options disabled but the second: the normalised selection moves off the disabled one.
  const THtmlViewerFormControlSnapshot v = f.Snap("#v");
  EXPECT_EQ(v.Value, QString("ok"));
}

// A multiple select is not moved off a disabled option as a single one is, so the snapshot still
// shows dv. The submission leaves disabled options out: it is built, but with no entries.
TEST(FormState, SnapshotOfSelectWithDisabledSelection)
{
  TFormFixture f("<form id=f><select id=s name=s multiple><option selected disabled value=dv>d<option>e</select></form>");
  EXPECT_EQ(f.Snap("#s").Value, QString("dv"));
  THtmlViewerFormSubmission sub;
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("#f"), "http://h/", sub));
  EXPECT_TRUE(sub.Entries.empty());
}

TEST(FormState, AdjacentControlsWrap)
{
  // Only a and c can be reached, as h is hidden and b disabled. The calls start at the last and
  // the first of them, so each has to wrap round: forward from c to a, backward from a to c.
  TFormFixture f("<input id=a><input type=hidden id=h><input id=b disabled><input id=c>");
  THtmlViewerFormControlSnapshot s;
  ASSERT_TRUE(f.State.TryGetAdjacentControl(f.Id("#c"), false, s));
  EXPECT_EQ(s.NodeId, f.Id("#a"));
  ASSERT_TRUE(f.State.TryGetAdjacentControl(f.Id("#a"), true, s));
  EXPECT_EQ(s.NodeId, f.Id("#c"));
  // Without a starting node the forward search begins at the first reachable control.
  ASSERT_TRUE(f.State.TryGetAdjacentControl(0, false, s));
  EXPECT_EQ(s.NodeId, f.Id("#a"));
  ASSERT_TRUE(f.State.TryGetFirstControl({hfckText}, s));
  EXPECT_EQ(s.NodeId, f.Id("#a"));
  // With no reachable control the search has to end with false instead of going round for ever.
  TFormFixture g("<input disabled><input type=hidden>");
  EXPECT_FALSE(g.State.TryGetAdjacentControl(0, false, s));
}

TEST(FormState, MergedHiddenControls)
{
  // The two source forms land on f1 and f2 in document order, although f2 writes its action and
  // method in another case.
  const QString shown = "<form action=/s method=post id=f1><input type=hidden name=t value=shown></form>"
                        "<form action=/S method=POST id=f2></form>";
  const QString source = "<form action=/s method=post><input type=hidden name=t value=src><input type=hidden name=k value=1></form>"
                         "<form action=/s method=post><input type=hidden name=k value=2></form>"
                         "<input type=hidden name=outside value=3>";
  TFormFixture f(shown);
  // Replaces the load made by the fixture. The shown text is the same, so ids from the fixture's
  // tree still fit.
  f.State.LoadHtml(shown, source);
  THtmlViewerFormSubmission sub;
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("#f1"), "", sub));
  // f1 already has a control named t, so its value stays and t=src is dropped. k is missing there
  // and is added.
  EXPECT_EQ(EntriesText(sub.Entries), QString("t=shown&k=1"));
  ASSERT_TRUE(f.State.BuildSubmission(f.Id("#f2"), "", sub));
  EXPECT_EQ(EntriesText(sub.Entries), QString("k=2"));
  // The shown t and the two merged k controls make three. The hidden input outside the source
  // forms is not taken over.
  EXPECT_EQ(f.State.ControlCount(), 3);
  THtmlViewerFormControlSnapshot s;
  ASSERT_TRUE(f.State.TryGetControl(0x7F00000000000000ull, s));
  EXPECT_EQ(s.Kind, hfckHidden);
  EXPECT_FALSE(f.State.TryGetFirstControl({}, s));
}

TEST(FormState, ResetKeepsCustomValidity)
{
  // The controls start from a known default: text a, a checked box, and x as the first option.
  // Each is changed before the reset, or the checks after it would prove nothing.
  TFormFixture f("<form><input id=t value=a><input id=c type=checkbox checked><input type=reset id=r>"
                 "<select id=s><option>x<option>y</select></form>");
  f.State.SetControlValue(f.Id("#t"), "b");
  THtmlViewerFormActivation act;
  f.State.ActivateControl(f.Id("#c"), act);
  f.State.SelectOption(f.Id("#s"), 1);
  f.State.SetCustomValidity(f.Id("#t"), "bad");
  // Activating the reset button performs the reset itself; act only tells the caller what
  // happened.
  ASSERT_TRUE(f.State.ActivateControl(f.Id("#r"), act));
  EXPECT_EQ(act, hfaReset);
  EXPECT_EQ(f.Snap("#t").Value, QString("a"));
  EXPECT_TRUE(f.Snap("#c").Checked);
  EXPECT_EQ(f.Snap("#s").Value, QString("x"));
  // The message was set from outside and is not part of the default state, so it outlives the
  // reset.
  EXPECT_EQ(f.Snap("#t").ValidationMessage, QString("bad"));
}

TEST(FormState, DisplayTexts)
{
  TFormFixture f("<input id=p type=password value=abc><input id=t placeholder=ph><input id=b type=submit>"
                 "<input id=f type=file multiple>");
  // One bullet for each character, so abc shows three and the text itself stays out of the
  // display.
  EXPECT_EQ(f.Snap("#p").DisplayText, QString(3, QChar(0x2022)));
  EXPECT_EQ(f.Snap("#t").DisplayText, QString("ph"));
  // The braces hold name, type and content. With two files the display gives a count in place of
  // the names.
  f.State.SetControlFiles(f.Id("#f"), {{"a", "", {}}, {"b", "", {}}});
  EXPECT_EQ(f.Snap("#f").DisplayText, QString("2 files"));
}

TEST(FormState, ScriptEventsApplyCustomValidity)
{
  TFormFixture f("<input id=t>");
  QStringList log;
  auto rec = std::make_unique<TRecordingDispatcher>(&log);
  // Set before the move, while the recorder is still at hand. It answers a change event with this
  // text as a custom validity for the target.
  rec->ValidityTarget = "from script";
  f.State.SetEventDispatcher(std::move(rec));
  f.State.SetControlValue(f.Id("#t"), "x");
  EXPECT_TRUE(log.isEmpty());  // events off: nothing dispatched
  f.State.SetScriptEventsEnabled(true);
  f.State.SetControlValue(f.Id("#t"), "xy");
  // The edit sends input; change waits for this commit. The recorder reacts to change alone, so
  // the message can appear only from here on.
  f.State.CommitControlChange(f.Id("#t"));
  const QString id = QString::number(f.Id("#t"));
  // The recorder adds "!" to an event that does not bubble or can be cancelled, so the plain
  // entries also check both properties.
  EXPECT_EQ(log, QStringList({"input@" + id, "change@" + id}));
  EXPECT_EQ(f.Snap("#t").ValidationMessage, QString("from script"));
}

TEST(FormState, PatternCompiledOncePerText)
{
  TFormFixture f("<input id=a pattern='[a-z]+' value=abc><input id=b pattern='[a-z]+' value=1><input id=c pattern='[0-9]'>");
  EXPECT_TRUE(f.Snap("#a").Valid);
  EXPECT_FALSE(f.Snap("#b").Valid);
  const auto* a = f.State.FindControl(f.Id("#a"));
  const auto* b = f.State.FindControl(f.Id("#b"));
  ASSERT_TRUE(a->PatternRegex && b->PatternRegex);
  // Compares addresses, not pattern text: controls with the same pattern have to share one
  // compiled object.
  EXPECT_EQ(a->PatternRegex.get(), b->PatternRegex.get());
  EXPECT_FALSE(f.State.FindControl(f.Id("#c"))->PatternCompiled);  // empty values never match
}

TEST(FormState, EventsThroughTheScriptRuntime)
{
  const QString html = "<form><input id=t name=t></form>";
  TFormFixture f(html);
  f.State.SetEventDispatcher(std::make_unique<THtmlViewerFormRuntimeDispatcher>());
  f.State.SetScriptEventsEnabled(true);
  // The fixture loaded the page before this dispatcher was set, so the page is loaded again to
  // give the runtime its document.
  f.State.LoadHtml(html);
  THtmlViewerDomEventResult r;
  EXPECT_TRUE(f.State.DispatchScriptEvent("input", f.Id("#t"), true, false, r));
  // The page has no node with this id, so the dispatch has to report false.
  EXPECT_FALSE(f.State.DispatchScriptEvent("input", 0x7F00000000000000ull, true, false, r));
  EXPECT_TRUE(f.State.SetControlValue(f.Id("#t"), "x"));
  f.State.SetScriptEventsEnabled(false);
  // Same event and target as in the first call, so only the switch can account for the refusal.
  EXPECT_FALSE(f.State.DispatchScriptEvent("input", f.Id("#t"), true, false, r));
}
