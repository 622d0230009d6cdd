// Form control classification: kinds, normalised input types, display texts, select rows and
// list-box mode, the longest option text, and the disabled state through fieldset, legend and
// optgroup.
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.FormControls.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Qt::StringLiterals;

// Walks the tree depth first and returns the first element with that id, or null. The node belongs
// to the document, which each test keeps in a local variable while it uses the result.
const THtmlNode* FindId(const THtmlNode* ARoot, const QString& AId)
{
  // Holds nodes still to be visited; the last one pushed is visited next.
  std::vector<const THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && n->Attr(u"id") == AId) return n;
    // Reverse pushing makes the pops come out in document order.
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

// One row of the classification table: a piece of markup and the three answers expected for it.
struct TControlCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores, as GoogleTest demands.
  const char* Name;
  const char* Html;  // the element under test has id "c"
  THtmlViewerFormControlKind Kind;
  // The normalised type, not the attribute as written; empty for an element that is no control.
  const char* Type;
  // The text the control shows; empty where it shows none, as for a checkbox or a hidden input.
  const char* Display;
};

// Has no state of its own; it only ties the row type to the parameterised test.
class FormControlCase : public testing::TestWithParam<TControlCase> {};

// Runs once per row, each time on a freshly parsed document, so rows cannot influence one another.
TEST_P(FormControlCase, Classifies)
{
  const auto doc = ParseHtmlDocument(QString::fromUtf8(GetParam().Html));
  const THtmlNode* c = FindId(doc->Root(), u"c"_s);
  // Stops here if the id was not found, since the calls below would otherwise be given null.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(FormControlKindOf(c), GetParam().Kind);
  EXPECT_EQ(FormInputTypeOf(c), QString::fromUtf8(GetParam().Type));
  // An empty and a null QString compare equal, so an empty expectation does not tell the two
  // apart.
  EXPECT_EQ(FormControlDisplayText(c), QString::fromUtf8(GetParam().Display));
}

// The rows fix these rules: a type is trimmed and lower-cased, so 'TEXT ' gives "text", and an
// unknown or empty one falls back to "text" for an input but to "submit" for a button. A password
// shows one bullet per character, "abc" giving three, while its placeholder stays readable.
// Submit, reset, image and file controls have default captions. Button, alt and option texts lose
// outer blanks, but a textarea keeps its line break and inner blank. A disabled option, or one in
// a disabled group, is passed over even when selected.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormControlCase,
    testing::Values(
        TControlCase{"TypeWithBlankAndCase", "<input id=c type='TEXT ' value=v>", hfckText, "text", "v"},
        TControlCase{"UnknownType", "<input id=c type=fancy placeholder=p>", hfckText, "text", "p"},
        TControlCase{"EmptyType", "<input id=c type=''>", hfckText, "text", ""},
        TControlCase{"NoType", "<input id=c>", hfckText, "text", ""},
        TControlCase{"Email", "<input id=c type=email value=a@b>", hfckText, "email", "a@b"},
        TControlCase{"Hidden", "<input id=c type=hidden value=x>", hfckHidden, "hidden", ""},
        TControlCase{"PasswordBullets", "<input id=c type=password value=abc>", hfckPassword, "password", "\u2022\u2022\u2022"},
        TControlCase{"PasswordPlaceholder", "<input id=c type=password placeholder=Kennwort>", hfckPassword, "password", "Kennwort"},
        TControlCase{"Checkbox", "<input id=c type=checkbox>", hfckCheckbox, "checkbox", ""},
        TControlCase{"Radio", "<input id=c type=Radio>", hfckRadio, "radio", ""},
        TControlCase{"SubmitDefault", "<input id=c type=submit>", hfckSubmit, "submit", "Submit"},
        TControlCase{"SubmitValue", "<input id=c type=submit value=Senden>", hfckSubmit, "submit", "Senden"},
        TControlCase{"ResetDefault", "<input id=c type=reset>", hfckReset, "reset", "Reset"},
        TControlCase{"InputButton", "<input id=c type=button value=Go>", hfckButton, "button", "Go"},
        TControlCase{"ImageAlt", "<input id=c type=image alt=' Los '>", hfckImageSubmit, "image", "Los"},
        TControlCase{"ImageNoAlt", "<input id=c type=image>", hfckImageSubmit, "image", "Submit"},
        TControlCase{"File", "<input id=c type=file>", hfckFile, "file", "Choose file"},
        TControlCase{"ButtonNoType", "<button id=c> OK </button>", hfckSubmit, "submit", "OK"},
        TControlCase{"ButtonTypeCase", "<button id=c type=BuTTon>x</button>", hfckButton, "button", "x"},
        TControlCase{"ButtonReset", "<button id=c type=reset></button>", hfckReset, "reset", "Reset"},
        TControlCase{"ButtonOddType", "<button id=c type=menu></button>", hfckSubmit, "submit", "Submit"},
        TControlCase{"Textarea", "<textarea id=c>line\n two</textarea>", hfckTextarea, "textarea", "line\n two"},
        TControlCase{"TextareaPlaceholder", "<textarea id=c placeholder=Hinweis></textarea>", hfckTextarea, "textarea", "Hinweis"},
        TControlCase{"SelectFirstEnabled", "<select id=c><option disabled>a<option> b <option>c</select>", hfckSelect, "select", "b"},
        TControlCase{"SelectSelected", "<select id=c><option>a<option selected>b</select>", hfckSelect, "select", "b"},
        TControlCase{"SelectSelectedInDisabledGroup",
                     "<select id=c><option>a<optgroup disabled><option selected>b</optgroup></select>", hfckSelect, "select", "a"},
        TControlCase{"NotAControl", "<div id=c>x</div>", hfckNone, "", ""}),
    [](const auto& I) { return std::string(I.param.Name); });

// Checks three answers per select. Without a usable size, a select has 4 rows if multiple and 1
// otherwise; zero, negative and non-numeric sizes count as unusable, and large ones stop at 1000.
// More than one row makes a list box, and so does multiple alone, even with size=1.
TEST(FormControls, SelectRowsListBoxAndLongestOption)
{
  const struct {
    const char* Html;
    int Rows;
    bool ListBox;
    // Expected after trimming. In the row with " Grp ", the lengths in order are 3, 3, 6 and 6:
    // "abcdef" replaces the shorter texts, and "uvwxyz" only ties with it.
    const char* Longest;
  } rows[] = {
      {"<select id=c><option>a<option>abc</select>", 1, false, "abc"},
      {"<select id=c multiple><option>a</select>", 4, true, "a"},
      {"<select id=c size=3><option>a</select>", 3, true, "a"},
      {"<select id=c size=1 multiple><option>a</select>", 1, true, "a"},
      {"<select id=c size=0><option>a</select>", 1, false, "a"},
      {"<select id=c size=-2 multiple><option>a</select>", 4, true, "a"},
      {"<select id=c size=x><option>a</select>", 1, false, "a"},
      {"<select id=c size=99999><option>a</select>", 1000, true, "a"},
      // Group labels count; among equally long texts the first stays; disabled options count.
      {"<select id=c><optgroup label=' Grp '><option>abc</optgroup><option disabled>abcdef<option>uvwxyz</select>", 1, false,
       "abcdef"},
      {"<select id=c><optgroup label='a long label'><option>x</optgroup></select>", 1, false, "a long label"},
  };
  for (const auto& r : rows) {
    const auto doc = ParseHtmlDocument(QString::fromUtf8(r.Html));
    const THtmlNode* c = FindId(doc->Root(), u"c"_s);
    // Ends the whole test, not just this row; the markup in the message tells which row it was.
    ASSERT_NE(c, nullptr) << r.Html;
    // These checks go on after a failure, so one run reports every wrong answer of every row.
    EXPECT_EQ(SelectVisibleRowCount(c), r.Rows) << r.Html;
    EXPECT_EQ(IsListBoxSelect(c), r.ListBox) << r.Html;
    EXPECT_EQ(SelectLongestOptionText(c), QString::fromUtf8(r.Longest)) << r.Html;
  }
  // The functions must also cope with an element that is no select: its size=5 is ignored, giving
  // 1 row, no list box and an empty longest text.
  const auto doc = ParseHtmlDocument(u"<div id=d size=5>x</div>"_s);
  EXPECT_EQ(SelectVisibleRowCount(FindId(doc->Root(), u"d"_s)), 1);
  EXPECT_FALSE(IsListBoxSelect(FindId(doc->Root(), u"d"_s)));
  EXPECT_EQ(SelectLongestOptionText(FindId(doc->Root(), u"d"_s)), QString());
}

// Looks up each element by id in one shared document and compares its disabled state with the
// table.
TEST(FormControls, DisabledThroughFieldsetLegendAndOptgroup)
{
  // A disabled fieldset spares only what is inside its first legend child. So secondLegend is
  // disabled, and so is notChildLegend, whose legend sits in a div. For innerLegend the inner
  // fieldset is enabled, but the outer one still disables it, because the outer's own first legend
  // is a different element. A div's disabled attribute means nothing. The u prefix on the first
  // literal applies to the whole joined string.
  const auto doc = ParseHtmlDocument(
      u"<input id=own disabled><input id=plain>"
      "<div disabled><input id=divIgnored></div>"
      "<fieldset disabled><legend><input id=inLegend></legend><legend><input id=secondLegend></legend>"
      "<input id=inFieldset></fieldset>"
      "<fieldset disabled><input id=noLegend></fieldset>"
      "<fieldset disabled><legend>a</legend><fieldset><legend><input id=innerLegend></legend></fieldset></fieldset>"
      "<fieldset disabled><div><legend><input id=notChildLegend></legend></div><legend>x</legend></fieldset>"
      "<fieldset><legend><input id=enabledFieldset></legend></fieldset>"
      "<select id=sel disabled><option id=optInDisabledSelect>a</select>"
      "<select><optgroup disabled><option id=optInGroup>a</optgroup><option id=optFree>b<option id=optOwn disabled>c</select>"_s);
  // Every id here must occur in the markup above. An option counts as disabled through its own
  // attribute, its group or its select; optFree has none of these and stays enabled.
  const struct {
    const char* Id;
    bool Disabled;
  } rows[] = {{"own", true},          {"plain", false},         {"divIgnored", false},      {"inLegend", false},
              {"secondLegend", true}, {"inFieldset", true},     {"noLegend", true},         {"innerLegend", true},
              {"notChildLegend", true}, {"enabledFieldset", false}, {"sel", true},          {"optInDisabledSelect", true},
              {"optInGroup", true},   {"optFree", false},       {"optOwn", true}};
  for (const auto& r : rows) {
    const THtmlNode* n = FindId(doc->Root(), QString::fromUtf8(r.Id));
    // A mistyped id ends the test here with its name, before null reaches IsFormControlDisabled.
    ASSERT_NE(n, nullptr) << r.Id;
    EXPECT_EQ(IsFormControlDisabled(n), r.Disabled) << r.Id;
  }
}

}  // namespace
