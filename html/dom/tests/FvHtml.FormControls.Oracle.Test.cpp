// Form control classification against headless Chromium on a table of controls: the kind and
// normalised type (from the DOM's `type`), a select's visible rows and list-box mode (from its
// drawn height and its list-box style), the selected-option text and the disabled state
// (`:disabled`). Rows where our rules deliberately differ are listed with the reason and
// compared against our own answer instead.
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.FormControls.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Qt::StringLiterals;

// Returns the first element in document order whose id is AId, or null when no element has it. The
// pointer refers to a node the tree owns, so the parsed document must stay alive as long as the
// result is used.
const THtmlNode* FindId(const THtmlNode* ARoot, const QString& AId)
{
  // An explicit stack replaces recursion, so deep nesting costs heap rather than call stack.
  std::vector<const THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    // Text and document nodes are passed over before their attributes are asked for; only an
    // element can match.
    if (n->Kind == hnElement && n->Attr(u"id") == AId) return n;
    // Children go on in reverse so that the first child is popped first. Pushed in forward order,
    // the walk would visit later siblings first and a repeated id would give the last match.
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

// The element under test has the id "c"; each case sits in a div of its own.
const char* const kControls[] = {
    "<input id=c type='TEXT ' value=v>", "<input id=c type=fancy>", "<input id=c type=''>", "<input id=c>",
    "<input id=c type=email>", "<input id=c type=SEARCH>", "<input id=c type=date>", "<input id=c type=range>",
    "<input id=c type=color>", "<input id=c type=hidden>", "<input id=c type=password>", "<input id=c type=checkbox>",
    "<input id=c type=Radio>", "<input id=c type=submit>", "<input id=c type=reset>", "<input id=c type=button>",
    "<input id=c type=image>", "<input id=c type=file>", "<button id=c>OK</button>", "<button id=c type=BuTTon>x</button>",
    "<button id=c type=reset></button>", "<button id=c type=menu></button>",
    "<textarea id=c>t</textarea>", "<select id=c><option>a</select>",
    // Rows and list-box mode.
    "<select id=c multiple><option>a</select>", "<select id=c size=3><option>a</select>",
    "<select id=c size=' 3 '><option>a</select>",     "<select id=c size=2><option>a</select>", "<select id=c size=0><option>a</select>",
    "<select id=c size=0 multiple><option>a</select>", "<select id=c size=-2 multiple><option>a</select>",
    "<select id=c size=x><option>a</select>", "<select id=c size=12><option>a</select>",
    // Selected-option text.
    "<select id=c><option disabled>a<option> b <option>c</select>",
    "<select id=c><option>a<option selected>b</select>",
    "<select id=c><optgroup label=g><option>x</optgroup><option>y</select>",
    // Disabled state.
    "<input id=c disabled>", "<div disabled><input id=c></div>",
    "<fieldset disabled><legend><input id=c></legend></fieldset>",
    "<fieldset disabled><legend>a</legend><legend><input id=c></legend></fieldset>",
    "<fieldset disabled><input id=c></fieldset>",
    "<fieldset disabled><legend>a</legend><fieldset><legend><input id=c></legend></fieldset></fieldset>",
    "<fieldset disabled><div><legend><input id=c></legend></div><legend>x</legend></fieldset>",
    "<fieldset><legend><input id=c></legend></fieldset>", "<select><optgroup disabled><option id=c>a</optgroup></select>",
    "<select><option id=c disabled>a</select>", "<select><option id=c>a</select>",
    "<fieldset disabled><legend><select><option id=c>a</select></legend></fieldset>",
    "<select disabled><option id=c>a</select>",
};

// Where our rules differ on purpose: the case, what Chromium answers, why.
struct TIntended {
  // As in kControls, the element under test has the id "c".
  const char* Html;
  // Only printed beside the two answers; no check reads it.
  const char* Reason;
};
// These rows follow kControls in the list sent to the browser, and the test finds a reason again
// by its distance from the end of kControls. Both tables must therefore be appended whole and in
// order.
const TIntended kIntended[] = {
    {"<select id=c><option>a<optgroup disabled><option selected>b</optgroup></select>",
     "a selected option inside a disabled group is not shown; the first enabled option is"},
    {"<button id=c type=' button '></button>", "attribute values are read trimmed"},
    {"<select id=c size=1 multiple><option>a</select>", "a one-row multiple select is a list box"},
    {"<select id=c size=99999><option>a</select>", "rows are clamped to 1000"},
    {"<select id=c size='3x'><option>a</select>", "a size with trailing letters is no number (Chromium reads its digits)"},
    {"<select id=c><option>a<option selected>b<option selected>c</select>", "the first selected option wins, not the last"},
    {"<select id=c><option disabled selected>a<option>b</select>", "a disabled option is never the shown one"},
};

// One line per case: kind|type|rows|listbox|selected text|disabled, as Chromium reports them.
const char* const kScript = R"(
const probe = (n) => {
  const s = document.createElement('select'); s.size = n; s.appendChild(document.createElement('option')).text = 'a';
  document.body.appendChild(s); return s.clientHeight;
};
const ten = probe(10), row = (probe(20) - ten) / 10, pad = ten - 10 * row;
for (const box of document.querySelectorAll('div.case')) {
  const e = box.querySelector('#c');
  const tag = e.localName;
  let type = '', kind = 'none', rows = 1, list = false, text = '';
  if (tag === 'input') { type = e.type; kind = type; }
  else if (tag === 'button') { type = e.type; kind = type; }
  else if (tag === 'textarea') { type = kind = 'textarea'; }
  else if (tag === 'select') {
    type = kind = 'select';
    list = getComputedStyle(e).overflowY === 'scroll';
    rows = Math.round((e.clientHeight - pad) / row);
    // A list box shows no chosen text; only a drop-down's is compared.
    if (!list) text = e.selectedOptions.length ? e.selectedOptions[0].text.trim() : '';
  }
  fvOut.push([kind, type, rows, list, text, e.matches(':disabled')].join('|'));
}
)";

// Turns our kind into the word kScript puts in its first field. The script uses the DOM type as
// the kind of an input or button, so the names here must be spelled like DOM types:
// hfckImageSubmit becomes "image", not a name of its own.
QString KindName(THtmlViewerFormControlKind AKind, const QString& AType)
{
  // There is no default label, so a compiler that warns about unhandled enumerators can point at a
  // kind added later.
  switch (AKind) {
    // The script starts with kind 'none' and keeps it for tags it has no branch for, such as the
    // option elements in the disabled rows.
    case hfckNone: return u"none"_s;
    case hfckText: return AType;  // every single-line text type; the type tells them apart
    case hfckPassword: return u"password"_s;
    case hfckHidden: return u"hidden"_s;
    case hfckCheckbox: return u"checkbox"_s;
    case hfckRadio: return u"radio"_s;
    case hfckSubmit: return u"submit"_s;
    case hfckReset: return u"reset"_s;
    case hfckButton: return u"button"_s;
    case hfckImageSubmit: return u"image"_s;
    case hfckFile: return u"file"_s;
    case hfckTextarea: return u"textarea"_s;
    case hfckSelect: return u"select"_s;
  }
  // Reached only by a value outside the cases above. The empty name matches no script line, since
  // the script's kind is never empty there.
  return {};
}

// Our answer for one case, in the field order of kScript, so that the two can be compared as plain
// strings. An enabled email input should read "email|email|1|false||false": kind, type, one row,
// no list box, no compared text, not disabled.
QString Ours(const QString& AHtml)
{
  const auto doc = ParseHtmlDocument(AHtml);
  const THtmlNode* c = FindId(doc->Root(), u"c"_s);
  // Keeps null away from the classifiers below and leaves a readable line in the failure message.
  if (!c) return u"(no element)"_s;
  const QString type = FormInputTypeOf(c);
  // The script fills its text field for drop-downs alone. FormControlDisplayText also answers for
  // other controls, for example "v" for a text input with value=v, so without this condition such
  // rows would differ although the classification agrees.
  const bool dropDown = FormControlKindOf(c) == hfckSelect && !IsListBoxSelect(c);
  // The booleans are spelled out because join in the script writes them as "true" and "false". The
  // row count is asked for controls of every kind; where the element is no select, the script
  // reports its initial 1.
  return QStringList{KindName(FormControlKindOf(c), type), type, QString::number(SelectVisibleRowCount(c)),
                     IsListBoxSelect(c) ? u"true"_s : u"false"_s, dropDown ? FormControlDisplayText(c) : QString(),
                     IsFormControlDisabled(c) ? u"true"_s : u"false"_s}
      .join(u'|');
}

// Loads all cases in one browser page and compares its lines with ours by position. The first
// table must agree in every field, the second must disagree somewhere.
TEST(FormControlsOracle, ClassificationMatchesChromium)
{
  QStringList cases;
  for (const char* html : kControls) cases << QString::fromUtf8(html);
  for (const TIntended& row : kIntended) cases << QString::fromUtf8(row.Html);
  QString body;
  // The repeated id "c" does no harm, because the script looks it up inside one div.case at a
  // time. Ours parses the case without this wrapper.
  for (const QString& html : cases) body += u"<div class=case>"_s + html + u"</div>"_s;
  const QStringList theirs = FvTestChromiumRun(body, QString::fromUtf8(kScript));
  // An empty answer skips the test instead of failing it.
  if (theirs.isEmpty()) GTEST_SKIP() << "no chromium";
  // Must stop the test on a mismatch: the loops below index theirs with positions in cases, and a
  // missing line would pair later answers with the wrong markup.
  ASSERT_EQ(theirs.size(), cases.size());
  // Splits the joined list: indexes below this are kControls rows, and i - plain is the row in
  // kIntended.
  const qsizetype plain = qsizetype(std::size(kControls));
  for (qsizetype i = 0; i < plain; ++i) EXPECT_EQ(Ours(cases[i]).toStdString(), theirs[i].toStdString()) << qPrintable(cases[i]);
  // The intended rows must really differ, or they belong to the table above.
  for (qsizetype i = plain; i < cases.size(); ++i) {
    // One differing field is enough. With two selected options our line ends in "b|false" and
    // Chromium's in "c|false", while the kind, type, rows and list-box fields agree.
    EXPECT_NE(Ours(cases[i]).toStdString(), theirs[i].toStdString()) << "no longer differs: " << qPrintable(cases[i]);
    // Printed on a passing run too, so the log shows each deliberate difference with both answers.
    std::printf("intended: %s\n  chromium %s, ours %s: %s\n", qPrintable(cases[i]), qPrintable(theirs[i]),
                qPrintable(Ours(cases[i])), kIntended[i - plain].Reason);
  }
}

}  // namespace
