// Paragraph formatting of editor ranges: alignment, spacing, indents, stepwise changes and the
// paragraph style. Every False result is checked to leave ToHtml and Revision as they were, and
// every True result of an idempotent operation to be followed by a False repeat.

#include "html/dom/FvHtml.EditorParagraphs.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.StyleText.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Checks paragraph formatting in two ways: against literal HTML and against the styles a browser
// computes. The table tests parse a small document, locate the range's end nodes by name, run one
// operation or style query through node ids and offsets, and compare the serialised result with
// the row. RunParaOp is the shared way into the operations, so the row tests and the Chromium
// comparison describe a run with the same TParaRun. The plain tests cover the helper routines at
// their edges, then very wide and very deep trees. The Chromium test first collects its edited
// documents, renders them in one browser run and only then judges them by index.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Selects the operation and, with it, which fields of TParaRun are read; the remaining fields are
// ignored.
enum TParaOp { poAlign, poLineHeight, poSpacing, poLayout, poAdjustLine, poAdjustIndent, poStyle };

// One operation with its arguments in a uniform shape, so that tables can hold calls whose
// signatures differ.
struct TParaRun {
  TParaOp Op;
  std::array<float, 6> Args;  // line height, before, after, left, right, first line; or the delta
  // Kept as a plain int and cast on use, so one field serves three meanings and a row can also
  // pass a value outside the enum, as AlignUnknownValue does with 7.
  int Choice;                 // alignment, style or indent delta
};

// Unpacks the run into the matching call and hands back that call's own result. The end points go
// through unchanged, so a reversed range or an invalid offset reaches the operation as the row
// states it.
bool RunParaOp(THtmlDomDocument& ADoc, uint64_t AS, int ASO, uint64_t AE, int AEO, const TParaRun& ARun)
{
  const auto& A = ARun.Args;
  switch (ARun.Op) {
  case poAlign: return ApplyParagraphAlignmentById(ADoc, AS, ASO, AE, AEO, THtmlEditorParagraphAlignment(ARun.Choice));
  // Only the first argument is used here. The expected rows show that this operation also sets the
  // spacing before and after to zero, whatever stands in A[1] and A[2].
  case poLineHeight: return ApplyParagraphLineHeightById(ADoc, AS, ASO, AE, AEO, A[0]);
  case poSpacing: return ApplyParagraphSpacingById(ADoc, AS, ASO, AE, AEO, A[0], A[1], A[2]);
  case poLayout: return ApplyParagraphLayoutById(ADoc, AS, ASO, AE, AEO, A[0], A[1], A[2], A[3], A[4], A[5]);
  case poAdjustLine: return AdjustParagraphLineHeightById(ADoc, AS, ASO, AE, AEO, A[0]);
  case poAdjustIndent: return AdjustParagraphIndentById(ADoc, AS, ASO, AE, AEO, ARun.Choice);
  case poStyle: return ApplyParagraphStyleById(ADoc, AS, ASO, AE, AEO, THtmlEditorParagraphStyle(ARun.Choice));
  }
  // Reached only when Op holds a value outside the enum; the run then counts as refused.
  return false;
}

// One row of the formatting table: the document, the range, the operation and the outcome. The
// offsets belong to the located nodes, characters for a text and 0 or 1 for an image.
struct TParaCase {
  const char* Name;
  const char* Html;
  const char* Start;  // EdLocate name ("t:TEXT", "e:TAG"); "" names no node
  int StartOffset;
  const char* End;
  int EndOffset;
  TParaRun Run;
  bool Result;
  const char* Expected;  // ToHtml afterwards (unused when Result is false)
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure
// messages; without it the struct would be dumped as raw bytes.
void PrintTo(const TParaCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Arguments for operations that read only Choice.
constexpr std::array<float, 6> kNo{};
// Omitted values become zero, so L(1.5f) means line height 1.5 with no spacing and no indents, and
// a row lists only what matters to it.
constexpr std::array<float, 6> L(float A, float B = 0, float C = 0, float D = 0, float E = 0, float F = 0)
{
  return {A, B, C, D, E, F};
}

// The limits appear as pairs of rows: line height 0.5 and 4 pass while 0.49 and 4.01 are refused.
// Some expected values need arithmetic. A line height of 1 plus 0.25 is 1.25 and is written 1.2,
// half to even. A margin of 20pt is about 26.667px, so a step of -40 is held at 0px. 1cm is
// 37.795px, and 5 more gives 42.795px. 0.5in is 48px, and 2000 more is held at 1920px. Expected
// strings also fix the order of declarations: an existing one is replaced where it stands, new
// ones are appended.
const TParaCase kParaCases[] = {
    // Alignment and the targets a range reaches.
    {"AlignMiddleToMiddle", "<p>ab</p><p>cd</p><p>ef</p>", "t:ab", 1, "t:cd", 1, {poAlign, kNo, hepaCenter}, true,
     "<p style=\"text-align:center\">ab</p><p style=\"text-align:center\">cd</p><p>ef</p>"},
    {"AlignReversedReplacesInPlace", "<p style=\"color:red; text-align: left\">ab</p><div>c<b>d</b></div>", "t:d", 1,
     "t:ab", 0, {poAlign, kNo, hepaJustify}, true,
     "<p style=\"color:red; text-align:justify\">ab</p><div style=\"text-align:justify\">c<b>d</b></div>"},
    {"AlignTextInCellFormatsCell", "<table><tr><td>ab</td><td>cd</td></tr></table>", "t:ab", 0, "t:ab", 2,
     {poAlign, kNo, hepaRight}, true, "<table><tr><td style=\"text-align:right\">ab</td><td>cd</td></tr></table>"},
    {"AlignImageOnly", "<p>ab</p><p><img src=x></p>", "e:img", 0, "e:img", 1, {poAlign, kNo, hepaCenter}, true,
     "<p>ab</p><p style=\"text-align:center\"><img src=x></p>"},
    {"AlignAlreadySet", "<p style=\"text-align:center\">ab</p>", "t:ab", 0, "t:ab", 1, {poAlign, kNo, hepaCenter},
     false, ""},
    {"AlignTextOutsideBlocks", "<span>ab</span>", "t:ab", 0, "t:ab", 1, {poAlign, kNo, hepaLeft}, false, ""},
    {"AlignOffsetBeyondText", "<p>ab</p>", "t:ab", 0, "t:ab", 3, {poAlign, kNo, hepaLeft}, false, ""},
    {"AlignNoNode", "<p>ab</p>", "", 0, "t:ab", 1, {poAlign, kNo, hepaLeft}, false, ""},
    {"AlignUnknownValue", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poAlign, kNo, 7}, false, ""},
    // Line height and spacing.
    {"LineHeightZeroesMargins", "<p style=\"margin-top: 12px\">ab</p>", "t:ab", 0, "t:ab", 1,
     {poLineHeight, L(1.5f), 0}, true,
     "<p style=\"margin-top:0;line-height:1.5;mso-line-height-rule:auto;height:auto;min-height:0;margin-bottom:0\">ab"
     "</p>"},
    {"LineHeightLowest", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poLineHeight, L(0.5f), 0}, true,
     "<p style=\"line-height:0.5;mso-line-height-rule:auto;height:auto;min-height:0;margin-top:0;margin-bottom:0\">ab"
     "</p>"},
    {"LineHeightHighest", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poLineHeight, L(4.0f), 0}, true,
     "<p style=\"line-height:4;mso-line-height-rule:auto;height:auto;min-height:0;margin-top:0;margin-bottom:0\">ab"
     "</p>"},
    {"LineHeightTooLow", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poLineHeight, L(0.49f), 0}, false, ""},
    {"LineHeightTooHigh", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poLineHeight, L(4.01f), 0}, false, ""},
    {"LineHeightNaN", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poLineHeight, L(kNaN), 0}, false, ""},
    {"SpacingInlineDescendants",
     "<p>a<b>b</b><span style=\"LINE-HEIGHT:3\">c</span><code>d</code><q style=\"x:1\">e</q></p>", "t:a", 0, "t:a", 1,
     {poSpacing, L(2.0f, 1.25f, 0.0004f), 0}, true,
     "<p style=\"line-height:2;mso-line-height-rule:auto;height:auto;min-height:0;margin-top:1.25px;margin-bottom:0\">"
     "a<b style=\"line-height:2;mso-line-height-rule:auto\">b</b><span style=\"LINE-HEIGHT:2;mso-line-height-rule:auto"
     "\">c</span><code>d</code><q style=\"x:1\">e</q></p>"},
    {"SpacingTextInCell", "<table><tr height=20><td height=30 style=\"height:30px\">ab</td></tr></table>", "t:ab", 0,
     "t:ab", 1, {poSpacing, L(1.2f, 4.0f, 6.0f), 0}, true,
     "<table><tr height=\"20\" style=\"height:auto;min-height:0\"><td style=\"height:auto;line-height:1.2;"
     "mso-line-height-rule:auto;min-height:0;padding-top:4px;padding-bottom:6px\">ab</td></tr></table>"},
    {"SpacingParagraphInCell", "<table><tr><td><p>ab</p></td></tr></table>", "t:ab", 0, "t:ab", 1,
     {poSpacing, L(1.0f, 0, 32767.0f), 0}, true,
     "<table><tr style=\"height:auto;min-height:0\"><td style=\"height:auto;min-height:0\"><p style=\"line-height:1;"
     "mso-line-height-rule:auto;height:auto;min-height:0;margin-top:0;margin-bottom:32767px\">ab</p></td></tr></table>"},
    {"SpacingOnlyCellHeightLeft",
     "<table><tr style=\"height:auto;min-height:0\"><td height=5 style=\"line-height:1;mso-line-height-rule:auto;"
     "height:auto;min-height:0;padding-top:0;padding-bottom:0\">ab</td></tr></table>",
     "t:ab", 0, "t:ab", 1, {poLineHeight, L(1.0f), 0}, true,
     "<table><tr style=\"height:auto;min-height:0\"><td style=\"line-height:1;mso-line-height-rule:auto;height:auto;"
     "min-height:0;padding-top:0;padding-bottom:0\">ab</td></tr></table>"},
    {"SpacingBeforeTooLarge", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poSpacing, L(1.0f, 32768.0f, 0), 0}, false, ""},
    {"SpacingAfterNegative", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poSpacing, L(1.0f, 0, -1.0f), 0}, false, ""},
    {"SpacingAfterInfinite", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poSpacing, L(1.0f, 0, kInf), 0}, false, ""},
    {"SpacingNoTarget", "<span>ab</span>", "t:ab", 0, "t:ab", 1, {poSpacing, L(1.0f), 0}, false, ""},
    // Layout: four independent steps.
    {"LayoutAll", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poLayout, L(1.0f, 0, 0, 10.5f, -3.0f, 0.0004f), 0}, true,
     "<p style=\"line-height:1;mso-line-height-rule:auto;height:auto;min-height:0;margin-top:0;margin-bottom:0;"
     "margin-left:10.5px;margin-right:-3px;text-indent:0\">ab</p>"},
    {"LayoutSpacingRefusedIndentsApply", "<p>ab</p>", "t:ab", 0, "t:ab", 1,
     {poLayout, L(9.0f, 0, 0, 12.3456f, 0, -32767.0f), 0}, true,
     "<p style=\"margin-left:12.346px;margin-right:0;text-indent:-32767px\">ab</p>"},
    {"LayoutIndentTooLarge", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poLayout, L(1.0f, 0, 0, 0, 32768.0f, 0), 0}, false,
     ""},
    {"LayoutIndentNaN", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poLayout, L(1.0f, 0, 0, 0, 0, kNaN), 0}, false, ""},
    // Stepwise line height.
    {"AdjustLineHalfToEven", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poAdjustLine, L(0.25f), 0}, true,
     "<p style=\"line-height:1.2;margin-top:0;margin-bottom:0\">ab</p>"},
    {"AdjustLineHeldAtThree", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poAdjustLine, L(5.0f), 0}, true,
     "<p style=\"line-height:3.0;margin-top:0;margin-bottom:0\">ab</p>"},
    {"AdjustLineFromUnitCountsAsOne", "<p style=\"line-height:24px\">ab</p><p style=\"line-height:1.5\">cd</p>",
     "t:ab", 0, "t:cd", 1, {poAdjustLine, L(0.3f), 0}, true,
     "<p style=\"line-height:1.3;margin-top:0;margin-bottom:0\">ab</p><p style=\"line-height:1.8;margin-top:0;"
     "margin-bottom:0\">cd</p>"},
    {"AdjustLineHeldAtOne", "<p style=\"line-height:1.0;margin-top:0;margin-bottom:0\">ab</p>", "t:ab", 0, "t:ab", 1,
     {poAdjustLine, L(-1.0f), 0}, false, ""},
    {"AdjustLineTinyDelta", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poAdjustLine, L(0.0005f), 0}, false, ""},
    // Stepwise indent.
    {"AdjustIndentFromPoints", "<p style=\"margin-left:20pt\">ab</p>", "t:ab", 0, "t:ab", 1,
     {poAdjustIndent, kNo, -40}, true, "<p style=\"margin-left:0px\">ab</p>"},
    {"AdjustIndentHeld", "<p>ab</p><p style=\"margin-left:0.5in\">cd</p>", "t:ab", 0, "t:cd", 1,
     {poAdjustIndent, kNo, 2000}, true,
     "<p style=\"margin-left:1920px\">ab</p><p style=\"margin-left:1920px\">cd</p>"},
    {"AdjustIndentFraction", "<p style=\"margin-left:1cm\">ab</p>", "t:ab", 0, "t:ab", 1, {poAdjustIndent, kNo, 5},
     true, "<p style=\"margin-left:42.795px\">ab</p>"},
    {"AdjustIndentAutoRefusesAll", "<p>ab</p><p style=\"margin-left:auto\">cd</p>", "t:ab", 0, "t:cd", 1,
     {poAdjustIndent, kNo, 40}, false, ""},
    {"AdjustIndentAtZero", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poAdjustIndent, kNo, -10}, false, ""},
    {"AdjustIndentZeroDelta", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poAdjustIndent, kNo, 0}, false, ""},
    // Paragraph style.
    {"StyleRenamesParagraphInItem", "<ul><li><p class=k>ab</p></li></ul>", "t:ab", 0, "t:ab", 1,
     {poStyle, kNo, hepsHeading2}, true, "<ul><li><h2 class=\"k\">ab</h2></li></ul>"},
    {"StyleDivBecomesParagraph", "<div id=x>ab</div><h3>cd</h3><p>ef</p>", "t:ab", 1, "t:ef", 1,
     {poStyle, kNo, hepsNormal}, true, "<p id=\"x\">ab</p><p>cd</p><p>ef</p>"},
    {"StyleSameTagWithBlockChild", "<blockquote>ab<p>cd</p></blockquote><p>ef</p>", "t:ab", 0, "t:ab", 1,
     {poStyle, kNo, hepsQuote}, false, ""},
    {"StyleDivHoldingTable", "<div>ab<table><tr><td>x</td></tr></table></div>", "t:ab", 0, "t:ab", 1,
     {poStyle, kNo, hepsHeading2}, false, ""},
    {"StyleTextDirectlyInItem", "<ul><li>ab</li></ul>", "t:ab", 0, "t:ab", 1, {poStyle, kNo, hepsHeading1}, false, ""},
    {"StyleNestedTargets", "<blockquote>ab<blockquote>cd</blockquote></blockquote>", "t:ab", 0, "t:cd", 1,
     {poStyle, kNo, hepsQuote}, false, ""},
    {"StyleCellHasNoStyle", "<p>ab</p><table><tr><td>cd</td></tr></table>", "t:ab", 0, "t:cd", 1,
     {poStyle, kNo, hepsPreformatted}, false, ""},
    {"StyleMixedIsNoStyle", "<p>ab</p>", "t:ab", 0, "t:ab", 1, {poStyle, kNo, hepsMixed}, false, ""},
};

class EditorParagraphTest : public testing::TestWithParam<TParaCase> {};

// Runs one row on a freshly parsed document. A refused row ends after the checks that nothing
// moved; a successful one is compared with its expected HTML and, where the operation sets
// absolute values, run a second time.
TEST_P(EditorParagraphTest, Apply)
{
  const TParaCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  const THtmlNode* S = EdLocate(*Doc, QString::fromUtf8(C.Start));
  const THtmlNode* E = EdLocate(*Doc, QString::fromUtf8(C.End));
  // A missing start node is accepted only when the row names none. Otherwise a misspelt locator
  // would send id 0 and let a row that expects a refusal pass for the wrong reason.
  ASSERT_TRUE(S || !*C.Start);
  ASSERT_TRUE(E);
  // Id 0 stands for the absent start node.
  const uint64_t SId = S ? S->NodeId : 0, EId = E->NodeId;
  // Both renderings are taken before the call, so a change that shows in only one of them still
  // fails a refused row.
  const QString Before = Doc->ToHtml(), BeforeTree = EdTreeHtml(*Doc);
  const uint64_t Revision = Doc->Revision();
  // Stops the test on a mismatch, because the checks below depend on which outcome really
  // happened.
  ASSERT_EQ(RunParaOp(*Doc, SId, C.StartOffset, EId, C.EndOffset, C.Run), C.Result);
  if (!C.Result) {
    EXPECT_EQ(Doc->ToHtml(), Before);
    EXPECT_EQ(EdTreeHtml(*Doc), BeforeTree);
    EXPECT_EQ(Doc->Revision(), Revision);
    EXPECT_FALSE(Doc->Modified());
    return;
  }
  EXPECT_EQ(Doc->ToHtml(), QString::fromUtf8(C.Expected));
  // The revision must rise, but by how much is left open, since one operation may edit several
  // nodes.
  EXPECT_GT(Doc->Revision(), Revision);
  // Stepwise operations are relative to the current value, so a repeat may rightly move it again:
  // 37.795px plus 5 is 42.795px, and a second step would give 47.795px.
  if (C.Run.Op == poAdjustLine || C.Run.Op == poAdjustIndent) return;
  // The same operation again finds nothing to change.
  const QString After = Doc->ToHtml();
  const uint64_t AfterRevision = Doc->Revision();
  // Uses the ids taken before the first run, so the repeat addresses the same texts even when
  // their block has been renamed in between.
  EXPECT_FALSE(RunParaOp(*Doc, SId, C.StartOffset, EId, C.EndOffset, C.Run));
  EXPECT_EQ(Doc->ToHtml(), After);
  EXPECT_EQ(Doc->Revision(), AfterRevision);
}

// The row's name becomes part of the test name, so it must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorParagraphTest, testing::ValuesIn(kParaCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// One row of the style query table. It has no offsets, because the test runs from offset 0 of the
// start node to the end of the end node.
struct TQueryCase {
  const char* Name;
  const char* Html;
  const char* Start;
  const char* End;
  bool Result;
  // Checked for refused rows too, which expect hepsNormal in the output.
  THtmlEditorParagraphStyle Style;
};

void PrintTo(const TQueryCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The order of blocks decides the answer when one of them has no paragraph style. A p followed by
// an li is refused, but p, h2, li answers hepsMixed, because the first two already disagree before
// the li is reached. A div counts as hepsNormal just as a p does, and the case of the tag does not
// matter.
const TQueryCase kQueryCases[] = {
    {"HeadingThenParagraph", "<h1>ab</h1><p>cd</p>", "t:ab", "t:cd", true, hepsMixed},
    {"ParagraphThenItem", "<p>ab</p><ul><li>cd</li></ul>", "t:ab", "t:cd", false, hepsNormal},
    {"MixedBeforeItem", "<p>ab</p><h2>cd</h2><ul><li>ef</li></ul>", "t:ab", "t:ef", true, hepsMixed},
    {"DivAndParagraphAgree", "<div>ab</div><P>cd</P>", "t:cd", "t:ab", true, hepsNormal},
    {"Preformatted", "<pre>ab</pre>", "t:ab", "t:ab", true, hepsPreformatted},
    {"Heading6", "<h6>ab<b>cd</b></h6>", "t:ab", "t:cd", true, hepsHeading6},
    {"QuoteOfImage", "<blockquote><img src=x></blockquote>", "e:img", "e:img", true, hepsQuote},
    {"CellOnly", "<table><tr><td>ab</td></tr></table>", "t:ab", "t:ab", false, hepsNormal},
    {"NoNode", "<p>ab</p>", "", "t:ab", false, hepsNormal},
};

class EditorParagraphQueryTest : public testing::TestWithParam<TQueryCase> {};

TEST_P(EditorParagraphQueryTest, Query)
{
  const TQueryCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  const THtmlNode* S = EdLocate(*Doc, QString::fromUtf8(C.Start));
  const THtmlNode* E = EdLocate(*Doc, QString::fromUtf8(C.End));
  ASSERT_TRUE(E);
  // An atom such as an image has no text to measure; the position after it is offset 1.
  const bool Atom = IsEditableAtomNode(E);
  // Starts at a value that refused rows do not expect, so a query that returns false without
  // writing its output fails here.
  THtmlEditorParagraphStyle Style = hepsMixed;
  EXPECT_EQ(QueryParagraphStyleById(*Doc, S ? S->NodeId : 0, 0, E->NodeId, Atom ? 1 : int(E->Text.size()), Style),
            C.Result);
  EXPECT_EQ(Style, C.Style);
  // A freshly parsed document is at revision 0, and asking for the style must not raise it.
  EXPECT_EQ(Doc->Revision(), 0u);
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorParagraphQueryTest, testing::ValuesIn(kQueryCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Pins down what counts as content. Ordinary and no-break spaces, tabs and comments do not; a br,
// a list, a table or a script does, even when empty of text. A placeholder span hides everything
// inside it, an image included, but only when its attribute is 1: with 0 it is an ordinary span.
TEST(EditorParagraphRoutines, HasEditorContent)
{
  const struct {
    const char* Html;
    bool Content;
  } kCases[] = {
      {"<p><span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>\xC2\xA0</p>", false},
      {"<p><span data-omb-editor-placeholder=\"1\">x<img src=y></span></p>", false},
      {"<p><ul></ul></p>", false},  // the parser closes the p before a list
      {"<div><ul></ul></div>", true},
      {"<div><table></table></div>", true},
      {"<p> <b>\t</b><!--x--></p>", false},
      {"<p><i><br></i></p>", true},
      {"<p>\xC2\xA0x</p>", true},
      {"<p><span DATA-OMB-EDITOR-PLACEHOLDER=\"0\">x</span></p>", true},
      {"<p>\xE3\x80\x80</p>", true},  // an ideographic space is not trimmed
      {"<div><script>s</script></div>", true},
  };
  for (const auto& C : kCases) {
    const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
    const THtmlNode* Body = EdElement(*Doc, u"body");
    // The routine is given the first child of the body only, so the element under test has to come
    // first in the row's HTML.
    ASSERT_TRUE(Body && !Body->Children.empty()) << C.Html;
    EXPECT_EQ(HasEditorContent(Body->Children.front().get()), C.Content) << C.Html;
  }
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>x</p>"));
  // The document root gives false although the paragraph below it holds text, so callers must pass
  // an element from inside the document.
  EXPECT_FALSE(HasEditorContent(Doc->Root()));
  EXPECT_FALSE(HasEditorContent(nullptr));
}

TEST(EditorParagraphRoutines, StylesTagsAndLengths)
{
  // Relies on the style values being consecutive with hepsMixed last. A style added after
  // hepsMixed would not be visited.
  for (int S = hepsNormal; S < hepsMixed; ++S) {
    THtmlNode N(hnElement);
    // Upper case makes the round trip from style to tag and back prove that the lookup ignores
    // case.
    N.TagName = ParagraphStyleTag(THtmlEditorParagraphStyle(S)).toUpper();
    THtmlEditorParagraphStyle Read = hepsMixed;
    EXPECT_TRUE(ParagraphStyleOfBlock(&N, Read)) << S;
    EXPECT_EQ(Read, S);
  }
  // Neither the mixed answer nor a value outside the enum names a block, so both yield an empty
  // tag.
  EXPECT_TRUE(ParagraphStyleTag(hepsMixed).isEmpty());
  EXPECT_TRUE(ParagraphStyleTag(THtmlEditorParagraphStyle(42)).isEmpty());
  for (const char* Tag : {"li", "td", "h7", "h0", "span", ""}) {
    THtmlNode N(hnElement);
    N.TagName = QString::fromUtf8(Tag);
    THtmlEditorParagraphStyle Read = hepsMixed;
    EXPECT_FALSE(ParagraphStyleOfBlock(&N, Read)) << Tag;
  }
  THtmlNode Text(hnText);
  // A text node carrying a block's tag name must still be refused, which shows that the node type
  // counts and not the name alone.
  Text.TagName = QStringLiteral("p");
  THtmlEditorParagraphStyle Read = hepsMixed;
  EXPECT_FALSE(ParagraphStyleOfBlock(&Text, Read));
  EXPECT_FALSE(ParagraphStyleOfBlock(nullptr, Read));

  // Lengths are rounded to three decimals without trailing zeros: 12.3456 gives 12.346px and
  // 0.0016 gives 0.002px. The test for zero comes before the rounding, since 0.0009 would
  // otherwise round up to 0.001px; it gives a bare 0 without a unit, and so does -0.0009.
  const std::pair<float, const char*> kLengths[] = {{0.0f, "0"},       {0.0009f, "0"},     {-0.0009f, "0"},
                                                    {1.5f, "1.5px"},    {2.0f, "2px"},      {-3.25f, "-3.25px"},
                                                    {12.3456f, "12.346px"}, {0.0016f, "0.002px"}, {32767.0f, "32767px"}};
  for (const auto& [Value, Text] : kLengths) EXPECT_EQ(FormatSpacingLength(Value), QString::fromUtf8(Text)) << Value;

  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<div>a<p>b<i>c</i></p><hr><span>d</span></div><p>e</p>"));
  THtmlNode* Div = EdElement(*Doc, u"div");
  THtmlNode* I = EdElement(*Doc, u"i");
  EXPECT_TRUE(IsAncestorOf(Div, I));
  EXPECT_TRUE(IsAncestorOf(Doc->Root(), I));
  EXPECT_FALSE(IsAncestorOf(I, Div));
  // The relation is strict: a node is not its own ancestor.
  EXPECT_FALSE(IsAncestorOf(Div, Div));
  EXPECT_FALSE(IsAncestorOf(nullptr, I));
  EXPECT_FALSE(IsAncestorOf(Div, nullptr));
  EXPECT_TRUE(HasBlockLevelChild(Div));
  EXPECT_FALSE(HasBlockLevelChild(EdElement(*Doc, u"p")));  // only the i below it
  EXPECT_FALSE(HasBlockLevelChild(nullptr));
  // With no targets there is nothing to restyle, and the answer is false rather than vacuously
  // true.
  EXPECT_FALSE(CanApplyParagraphStyle({}, u"p"));
}

// Bounded work on hostile shapes: a range over 10^4 paragraphs, and a chain of 10^4 nested
// blocks (built by hand, past the parser's depth cap) formatted from its innermost text.
TEST(EditorParagraphRoutines, LargeAndDeepDocuments)
{
  QString Html;
  for (int I = 0; I < 10000; ++I) Html += QStringLiteral("<p>t%1</p>").arg(I);
  const auto Wide = THtmlDomDocument::Parse(Html);
  const uint64_t First = EdText(*Wide, u"t0")->NodeId, Last = EdText(*Wide, u"t9999")->NodeId;
  std::vector<THtmlNode*> Targets;
  // The range is given from last to first, yet has to reach all 10000 paragraphs.
  ASSERT_TRUE(CollectParagraphTargets(*Wide, Last, 1, First, 0, Targets));
  EXPECT_EQ(Targets.size(), 10000u);
  EXPECT_TRUE(ApplyParagraphSpacingById(*Wide, First, 0, Last, 1, 1.5f, 2.0f, 2.0f));
  EXPECT_TRUE(ApplyParagraphStyleById(*Wide, First, 0, Last, 1, hepsHeading3));
  // The prefix shows that both edits took effect on every paragraph: the rename to h3 kept the
  // style attribute written by the spacing call before it.
  EXPECT_EQ(Wide->ToHtml().count(QStringLiteral("<h3 style=\"line-height:1.5;")), 10000);

  const auto Deep = THtmlDomDocument::Parse(QStringLiteral("<div id=top></div>"));
  THtmlNode* Node = EdElement(*Deep, u"div");
  // Alternates span and div, starting with span at 0. Index 9999 is odd, so Node ends as a div,
  // the innermost block, and its parent is a span.
  for (int I = 0; I < 10000; ++I) {
    auto Child = std::make_unique<THtmlNode>(hnElement);
    Child->TagName = (I % 2) ? QStringLiteral("div") : QStringLiteral("span");
    Node = Node->AppendChild(std::move(Child));
  }
  auto Span = std::make_unique<THtmlNode>(hnElement);
  Span->TagName = QStringLiteral("span");
  THtmlNode* Inner = Node->AppendChild(std::move(Span));
  THtmlNode* Leaf = Inner->AppendChild(CreateTextNode(QStringLiteral("x"), Inner));
  // The hand-built nodes were attached without going through the parser, and the calls below
  // address the leaf by its id, so ids must be assigned first.
  Deep->AssignNodeIds(Deep->Root());
  Deep->MarkModified();
  EXPECT_TRUE(HasEditorContent(EdElement(*Deep, u"div")));
  EXPECT_TRUE(ApplyParagraphSpacingById(*Deep, Leaf->NodeId, 0, Leaf->NodeId, 1, 2.0f, 0.0f, 0.0f));
  // An inline descendant gets the line height only; margins and height belong to the block around
  // it.
  EXPECT_EQ(Inner->Attr(u"style"), QStringLiteral("line-height:2;mso-line-height-rule:auto"));
  EXPECT_TRUE(Node->Attr(u"style").startsWith(u"line-height:2;"));
  // Nothing above the nearest block may be touched, however deep the chain is.
  EXPECT_TRUE(Node->Parent->Attr(u"style").isEmpty());
  EXPECT_TRUE(ApplyParagraphStyleById(*Deep, Leaf->NodeId, 0, Leaf->NodeId, 1, hepsNormal));
  // The rename happens in place, so the pointer held since the build still refers to the block.
  EXPECT_EQ(Node->TagName, QStringLiteral("p"));
}

}  // namespace

// Chromium judges the formats: for documents x ranges x operations, every text of a formatted
// paragraph gets the computed alignment, line height (as a factor of its font size), margins,
// paddings, indents and block tag asked for, every other text keeps all of them, and innerText
// stays (up to the number of blank lines between blocks when a paragraph style changes).
TEST(EditorParagraphOracle, ComputedStylesAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  // The documents mix blocks with and without a paragraph style, cells holding bare text and cells
  // holding a paragraph, nested line heights, and left margins in pt, cm and in, which puts unit
  // conversion to the test as well.
  const char* const kDocs[] = {
      "<p>ab</p><p style=\"margin-left:20pt;text-align:right\">cd<b>ef</b></p><div>gh<span style=\"line-height:3\">ij"
      "</span></div><h1>kl</h1>",
      "<table><tr><td>ab</td><td><p>cd</p></td></tr></table><ul><li>ef</li><li><p style=\"margin-left:1cm\">gh</p></li>"
      "</ul><blockquote>ij</blockquote>",
      "<pre>ab</pre><dl><dt>cd</dt><dd>ef</dd></dl><p>g<img src=x>h</p><h3 style=\"margin-left:0.25in\">i</h3>",
  };
  // The first entry has a second role: the style query is checked only on results of run 0. It
  // must therefore be an operation that changes every range, or the query check for that range
  // would drop out. Centring does so, as no document is centred to begin with.
  const TParaRun kRuns[] = {
      {poAlign, kNo, hepaCenter},
      {poAlign, kNo, hepaJustify},
      {poLineHeight, L(1.5f), 0},
      {poSpacing, L(2.0f, 6.0f, 10.5f), 0},
      {poLayout, L(1.25f, 0, 4.0f, 30.0f, 12.0f, -8.5f), 0},
      {poAdjustIndent, kNo, 40},
      {poAdjustIndent, kNo, -10},
      {poStyle, kNo, hepsHeading2},
      {poStyle, kNo, hepsNormal},
      {poStyle, kNo, hepsQuote},
  };
  // What must be remembered about one successful edit until the browser has answered. The vectors
  // share one index, the position of the text among the non-empty texts.
  struct TExpect {
    QString Orig, Ours;
    int Run;
    std::vector<bool> Inside;           // per non-empty text: its paragraph is formatted
    std::vector<double> IndentFrom;     // per text: a left margin the target's style sets, or NaN
    std::vector<bool> InCell;           // per text: its target is a td or th
    QString Tag;                        // the renamed block's tag
    bool QueryOk;                       // the style query over the range, before the change
    THtmlEditorParagraphStyle QueryStyle;
  };
  std::vector<TExpect> Expects;
  QJsonArray Cases;
  for (const char* Html : kDocs) {
    const QString Source = QString::fromUtf8(Html);
    const auto Probe = THtmlDomDocument::Parse(Source);
    std::vector<int> Lengths;
    // Empty texts are left out because the script skips them too; otherwise the text indexes of
    // the two sides would drift apart.
    for (const THtmlNode* N : EditableTextNodes(*Probe))
      if (!N->Text.isEmpty()) Lengths.push_back(int(N->Text.size()));
    const int Count = int(Lengths.size());
    // Tries every range of texts from S to E with every run. The three documents have 6, 5 and 6
    // texts, which gives 21 + 15 + 21 = 57 ranges and, with ten runs, 570 attempts.
    for (int S = 0; S < Count; ++S)
      for (int E = S; E < Count; ++E)
        for (int R = 0; R < int(std::size(kRuns)); ++R) {
          // Each attempt parses anew, so no edit carries over into the next one.
          const auto Doc = THtmlDomDocument::Parse(Source);
          std::vector<THtmlNode*> Texts(size_t(Count), nullptr);
          // Sorts the nodes by logical index. Texts[K] and Lengths[K] must describe the same text,
          // because ids come from the one and offsets from the other.
          for (THtmlNode* N : EditableTextNodes(*Doc))
            if (const int K = EditableTextNodeLogicalIndex(*Doc, N->NodeId); K >= 0) Texts[size_t(K)] = N;
          // Odd cases run backwards, starting inside the text.
          const bool Back = (S + E + R) % 2;
          const uint64_t A = Texts[size_t(Back ? E : S)]->NodeId, B = Texts[size_t(Back ? S : E)]->NodeId;
          // Forward, the start is offset 1 but stays before the last character, so "ab" starts at
          // 1 and the single letter "g" at 0, and some of the text is always inside. With S = 0, E
          // = 1 and R = 0 the sum is odd: the range starts at offset 2 of "cd" and ends at offset
          // 0 of "ab".
          const int AO = Back ? Lengths[size_t(E)] : std::min(1, Lengths[size_t(S)] - 1), BO = Back ? 0 : Lengths[size_t(E)];
          std::vector<THtmlNode*> Targets;
          ASSERT_TRUE(CollectParagraphTargets(*Doc, A, AO, B, BO, Targets));
          // The tag is worked out for every run but read only for poStyle; elsewhere Choice is an
          // alignment or a delta and the result is ignored.
          TExpect X{Source, QString(), R, {}, {}, {}, ParagraphStyleTag(THtmlEditorParagraphStyle(kRuns[R].Choice)),
                    false, hepsNormal};
          // Must come before the edit, since a change of style would alter the answer.
          X.QueryOk = QueryParagraphStyleById(*Doc, A, AO, B, BO, X.QueryStyle);
          for (THtmlNode* T : Texts) {
            THtmlNode* Target = FindParagraphTarget(T);
            X.Inside.push_back(std::find(Targets.begin(), Targets.end(), Target) != Targets.end());
            QString Margin;
            // Serves as a flag only: 0.0 says that the style declares a left margin, NaN that it
            // does not. The amount itself is taken later from what Chromium computes.
            X.IndentFrom.push_back(Target && GetStyleDeclaration(Target->Attr(u"style"), u"margin-left", Margin)
                                       ? 0.0 : std::numeric_limits<double>::quiet_NaN());
            X.InCell.push_back(Target && (Target->IsElement(u"td") || Target->IsElement(u"th")));
          }
          const QString Before = Doc->ToHtml();
          const uint64_t Revision = Doc->Revision();
          // A refusal is legitimate here, for instance a style change that reaches a list item. It
          // must leave the document alone, and the case is not sent to the browser.
          if (!RunParaOp(*Doc, A, AO, B, BO, kRuns[R])) {
            EXPECT_EQ(Doc->ToHtml(), Before);
            EXPECT_EQ(Doc->Revision(), Revision);
            continue;
          }
          X.Ours = Doc->ToHtml();
          Cases.append(QJsonObject{{QStringLiteral("orig"), X.Orig}, {QStringLiteral("ours"), X.Ours}});
          Expects.push_back(std::move(X));
        }
  }
  // Guards against an empty success: if most operations were refused, few comparisons would remain
  // and the loops below would pass without proving much.
  ASSERT_GT(Cases.size(), 300);
  // Renders both versions of a case in a temporary section and reports the visible text and one
  // record per text. Alignment and line height come from the text's parent element, the other
  // values from its nearest block. The records are read by position below: 0 alignment, 1 line
  // height, 2 to 5 margins top, bottom, left and right, 6 indent, 7 and 8 paddings top and bottom,
  // 9 tag. A line height of 30px at a font size of 20px is reported as 1.5, and normal as -1.
  const QString Script =
      QStringLiteral("const cases = ") + QString::fromUtf8(QJsonDocument(Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nconst blocks='p,div,li,blockquote,pre,h1,h2,h3,h4,h5,h6,td,th,dd,dt';\n"
          "function rec(root){const w=document.createTreeWalker(root,NodeFilter.SHOW_TEXT);const out=[];let n;"
          "while((n=w.nextNode())){if(!n.data.length)continue;const p=n.parentElement;const cs=getComputedStyle(p);"
          "const b=p.closest(blocks)||p;const bs=getComputedStyle(b);const fs=parseFloat(cs.fontSize);"
          "const lh=cs.lineHeight;const r=lh.endsWith('px')?parseFloat(lh)/fs:(lh==='normal'?-1:parseFloat(lh));"
          "out.push([cs.textAlign,r.toFixed(4),bs.marginTop,bs.marginBottom,bs.marginLeft,bs.marginRight,"
          "bs.textIndent,bs.paddingTop,bs.paddingBottom,b.tagName.toLowerCase()]);}return out;}\n"
          "for(const c of cases)for(const h of [c.orig,c.ours]){const s=document.createElement('section');"
          "document.body.appendChild(s);s.innerHTML=h;fvOut.push(JSON.stringify({t:s.innerText,r:rec(s)}));s.remove();}");
  const QStringList Out = FvTestChromiumRun(QString(), Script);
  // Two answers per case are needed before the pairwise indexing below can hold.
  ASSERT_EQ(Out.size(), Cases.size() * 2) << "no answer from chromium";
  // Cuts the two characters of the px unit, so "10.5px" becomes 10.5. A value without that unit
  // would not be read correctly.
  auto Px = [](const QJsonValue& AValue) { return AValue.toString().chopped(2).toDouble(); };
  for (size_t I = 0; I < Expects.size(); ++I) {
    const TExpect& X = Expects[I];
    const TParaRun& Run = kRuns[X.Run];
    const QJsonObject O = QJsonDocument::fromJson(Out[qsizetype(2 * I)].toUtf8()).object();
    const QJsonObject N = QJsonDocument::fromJson(Out[qsizetype(2 * I + 1)].toUtf8()).object();
    const std::string Where = X.Ours.toStdString();
    QString OT = O.value(u"t").toString(), NT = N.value(u"t").toString();
    // Blocks differ in their default margins, and innerText writes blank lines accordingly; a div
    // turned into a p gains some. Runs of line breaks are therefore reduced to one on both sides.
    if (Run.Op == poStyle) {
      OT.replace(QRegularExpression(QStringLiteral("\n+")), QStringLiteral("\n"));
      NT.replace(QRegularExpression(QStringLiteral("\n+")), QStringLiteral("\n"));
    }
    EXPECT_EQ(NT, OT) << Where;
    const QJsonArray OR = O.value(u"r").toArray(), NR = N.value(u"r").toArray();
    // Both sides must have counted the same texts, or Inside, IndentFrom and InCell would be
    // applied to the wrong ones.
    ASSERT_EQ(OR.size(), qsizetype(X.Inside.size())) << Where;
    if (X.Run == 0) {
      // The query answers from the block tags Chromium shows for the range's texts.
      bool Ok = false, Done = false;
      THtmlEditorParagraphStyle Want = hepsNormal;
      for (qsizetype K = 0; K < OR.size() && !Done; ++K) {
        if (!X.Inside[size_t(K)]) continue;
        THtmlNode Block(hnElement);
        Block.TagName = OR[K].toArray()[9].toString();
        THtmlEditorParagraphStyle Style = hepsNormal;
        // Follows the query's own order. A block without a style ends the search as a refusal,
        // even after blocks that agreed, while a disagreement ends it as hepsMixed, so that an li
        // further on no longer matters.
        if (!ParagraphStyleOfBlock(&Block, Style)) Ok = false, Done = true;
        else if (!Ok) Ok = true, Want = Style;
        else if (Style != Want) Want = hepsMixed, Done = true;
      }
      EXPECT_EQ(X.QueryOk, Ok) << X.Orig.toStdString() << " query " << I;
      if (Ok) {
        EXPECT_EQ(X.QueryStyle, Want) << X.Orig.toStdString() << " query " << I;
      }
    }
    ASSERT_EQ(NR.size(), OR.size()) << Where;
    for (qsizetype K = 0; K < OR.size(); ++K) {
      const QJsonArray Was = OR[K].toArray(), Is = NR[K].toArray();
      const std::string At = Where + " text " + std::to_string(K);
      // Compares the whole record exactly, without tolerance, since nothing about a text outside
      // the range may move.
      if (!X.Inside[size_t(K)]) {
        EXPECT_EQ(Is, Was) << At;
        continue;
      }
      const auto& A = Run.Args;
      // In cells the spacing before and after is written as padding, so it is looked up in fields
      // 7 and 8 instead of margins 2 and 3.
      const bool Cell = X.InCell[size_t(K)];
      switch (Run.Op) {
      case poAlign:
        // Knows only the two alignments present in kRuns; any other choice would be compared with
        // justify.
        EXPECT_EQ(Is[0].toString(), Run.Choice == hepaCenter ? u"center" : u"justify") << At;
        break;
      case poLineHeight:
      case poSpacing:
      case poLayout:
        // The factor has to reach the text itself, even inside a span that had a line height of 3
        // of its own.
        EXPECT_NEAR(Is[1].toString().toDouble(), A[0], 0.01) << At;
        EXPECT_NEAR(Px(Is[Cell ? 7 : 2]), Run.Op == poLineHeight ? 0 : A[1], 0.01) << At;
        EXPECT_NEAR(Px(Is[Cell ? 8 : 3]), Run.Op == poLineHeight ? 0 : A[2], 0.01) << At;
        if (Run.Op == poLayout) {
          EXPECT_NEAR(Px(Is[4]), A[3], 0.01) << At;
          EXPECT_NEAR(Px(Is[5]), A[4], 0.01) << At;
          EXPECT_NEAR(Px(Is[6]), A[5], 0.01) << At;
        }
        break;
      case poAdjustIndent: {
        // A margin the style set is read as Chromium reads it; any other counts as none.
        const double From = std::isnan(X.IndentFrom[size_t(K)]) ? 0.0 : Px(Was[4]);
        // Mirrors the limits of the operation. A margin of 20pt plus 40 gives about 66.667px. A dd
        // indented only by the browser's default starts from 0, so a step of 40 gives 40px, and a
        // step of -10 stays at 0 and leaves that default in place.
        const double To = std::clamp(From + Run.Choice, 0.0, 1920.0);
        // A target whose indent does not move keeps its style, and so any margin of its own.
        if (std::fabs(To - From) <= 0.001) {
          EXPECT_EQ(Is, Was) << At;
        } else {
          EXPECT_NEAR(Px(Is[4]), To, 0.01) << At;
        }
        break;
      }
      case poStyle:
        EXPECT_EQ(Is[9].toString(), X.Tag) << At;
        break;
      // No entry in kRuns uses this operation; its results are covered by the literal rows of
      // kParaCases.
      case poAdjustLine:
        break;
      }
    }
  }
}
