// The structural and classification questions of the builder, one row per rule and per
// rejection. Each fixture is a body parsed by the project's parser; the element carrying the
// attribute data-t is asked. Shapes the parser would repair are made afterwards: an element with
// data-as="#text" becomes a text node holding its text, data-as="name" renames it, data-unwrap
// puts its children in its place. "{N}" in a fixture stands for N letters of text.
#include "html/layout/FvHtml.LayoutClassify.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Turns each "{N}" into N letters x, so a fixture can sit exactly on a length limit: "{48}"
// becomes 48 letters and "{0}" none. Text without such a mark comes back unchanged. It runs on the
// source text, before the parser sees it.
QString Expand(const char* AText)
{
  QString s = QString::fromUtf8(AText);
  static const QRegularExpression kRun(QStringLiteral("\\{(\\d+)\\}"));
  // Each replacement changes the length of the text, so the offsets of the last match no longer
  // hold and the search starts again from the front. It ends because the inserted letters can't
  // form a new "{N}".
  for (QRegularExpressionMatch m = kRun.match(s); m.hasMatch(); m = kRun.match(s))
    s.replace(m.capturedStart(), m.capturedLength(), QString(m.captured(1).toInt(), u'x'));
  return s;
}

// Changes the parsed tree in place, below the given node only; the node itself is neither renamed
// nor unwrapped. Children are dealt with before their parent, so marks inside an element that is
// about to become text or be unwrapped have already been applied. When an element has both marks,
// data-as wins.
void Reshape(THtmlNode* ANode)
{
  for (size_t i = 0; i < ANode->Children.size(); ++i) {
    THtmlNode* c = ANode->Children[i].get();
    Reshape(c);
    if (c->Kind != hnElement) continue;
    if (const THtmlAttribute* as = c->FindAttribute(u"data-as")) {
      if (as->Value == u"#text") {
        auto text = std::make_unique<THtmlNode>(hnText);
        // Gathers the text of the whole subtree in document order. The last entry is taken first,
        // so children are pushed from last to first; the same pattern serves the other tree walks
        // of these tests.
        std::vector<const THtmlNode*> stack{c};
        while (!stack.empty()) {
          const THtmlNode* n = stack.back();
          stack.pop_back();
          if (n->Kind == hnText) text->Text += n->Text;
          for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
        }
        text->Parent = ANode;
        // Assigning here destroys the element that c and as point to, so neither may be used after
        // this line in this turn of the loop.
        ANode->Children[i] = std::move(text);
      } else {
        // Only the tag name changes. The attributes and children stay, so a renamed element can
        // still carry data-t and be the one that is asked.
        c->TagName = as->Value;
      }
    } else if (c->FindAttribute(u"data-unwrap")) {
      // Ownership moves out of the parent's list before the slot is erased; otherwise erasing
      // would destroy the element together with the children still to be moved.
      std::unique_ptr<THtmlNode> gone = std::move(ANode->Children[i]);
      ANode->Children.erase(ANode->Children.begin() + qsizetype(i));
      for (size_t k = 0; k < gone->Children.size(); ++k) {
        gone->Children[k]->Parent = ANode;
        // Inserting at i + k keeps the children in their order: the children of an element at
        // place 2 land at 2, 3, 4, and what followed it moves behind them.
        ANode->Children.insert(ANode->Children.begin() + qsizetype(i + k), std::move(gone->Children[k]));
      }
      // Only emptied pointers are left in the list by now. They are dropped before the element
      // itself is destroyed at the end of this block.
      gone->Children.clear();
      // The slot now holds the first moved child or, if there was none, the next sibling, so the
      // same index must be visited again. At index 0 the unsigned value wraps round and the loop's
      // increment brings it back to 0. Moved children are reshaped a second time, which changes
      // nothing: a rename gives the same name again.
      --i;
    }
  }
}

// Gives the first element in document order that has data-t, whatever its value, or null when
// there is none. The start node is looked at too. A fixture with two marks would have its second
// one ignored.
const THtmlNode* FindMarked(const THtmlNode* ARoot)
{
  std::vector<const THtmlNode*> stack{ARoot};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement && n->FindAttribute(u"data-t")) return n;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

using TProbe = std::string (*)(const THtmlNode*);
// Makes a probe out of a yes/no question. The question is a template argument because a TProbe is
// a plain function pointer and could not carry it as captured state.
template <bool (*F)(const THtmlNode*)>
std::string Is(const THtmlNode* ANode)
{
  return F(ANode) ? "yes" : "no";
}
// Joins the text nodes as they stand, with no space put between them, and trims the whole. Null
// gives "-", which lets an expected value tell "nothing found" from an element without text, which
// gives an empty string.
std::string Text(const THtmlNode* ANode)
{
  if (!ANode) return "-";
  QString t;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) t += n->Text;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return t.trimmed().toStdString();
}
// The brackets make leading, trailing and doubled spaces part of the expected value, as in "[a
// b]" for an empty element between two letters.
std::string PlainText(const THtmlNode* ANode) { return "[" + NodePlainText(ANode).toStdString() + "]"; }
// Shows both results of the search, the answer and the row it left behind: "yes:a" for the row
// holding "a", "no:-" when it failed and the pointer is null.
std::string SingleRow(const THtmlNode* ANode)
{
  const THtmlNode* row = nullptr;
  // The call stands in a statement of its own because the operands of + may be evaluated in either
  // order; inside the expression, the text could be taken before the row was set.
  const bool ok = FindSingleTableRow(ANode, row);
  return (ok ? "yes:" : "no:") + Text(row);
}
// A refusal may still leave a cell behind, and the expected values pin that down: "no:a" for a row
// of two cells, where the first was found, against "no:-" when no single row was there to begin
// with.
std::string SingleCell(const THtmlNode* ANode)
{
  const THtmlNode* cell = nullptr;
  const bool ok = TrySingleCellTable(ANode, cell);
  return (ok ? "yes:" : "no:") + Text(cell);
}
// Rows and cells are printed after a refusal too, so "no rows=0 cells=0" also checks that a table
// without cells leaves the counts at zero. A flag adds its word only when set.
std::string Census(const THtmlNode* ANode)
{
  THtmlTableCensus c;
  const bool ok = TakeTableCensus(ANode, c);
  return std::string(ok ? "yes" : "no") + " rows=" + std::to_string(c.Rows) + " cells=" + std::to_string(c.MaxCells) + (c.HasImage ? " img" : "") +
         (c.HasNestedTable ? " nested" : "") + (c.HasLink ? " link" : "");
}
// The words appear in the fixed order written here, not in the order of the markup, and the
// expected values must follow it. A table with a caption text and one cell gives "rows=1 cells=1
// loose".
std::string LayoutCensus(const THtmlNode* ANode)
{
  const THtmlLayoutTableCensus c = TakeLayoutTableCensus(ANode);
  return "rows=" + std::to_string(c.Rows) + " cells=" + std::to_string(c.MaxCells) + (c.HasSpans ? " spans" : "") +
         (c.HasHeaderCells ? " th" : "") + (c.HasBlockContent ? " blocks" : "") + (c.HasBuilderBlock ? " builder" : "") +
         (c.HasLink ? " link" : "") + (c.HasImage ? " img" : "") + (c.HasLayoutStyle ? " style" : "") + (c.HasNestedTable ? " nested" : "") +
         (c.HasLooseText ? " loose" : "");
}

// One row of a table-driven test. The name becomes part of the test's name, so it must consist of
// letters, digits or underscores and be unique within its table. The probe turns an answer into
// text, which lets questions with different result types share one table; lambdas fit as long as
// they capture nothing.
struct TCase {
  const char* Name;
  TProbe Probe;
  const char* Body;
  const char* Expected;
};

// Twelve cells with a link and an image, for tables whose size is the point.
#define ROW2 "<tr><td>a</td><td>b</td></tr>"
// Five cells, one more than the four-column tables that still count as layout by shape alone; ROW6
// serves the cases in which zeroed spacing or a builder name has to make up for the width.
#define ROW5 "<tr><td>a</td><td>b</td><td>c</td><td>d</td><td>e</td></tr>"
#define ROW6 "<tr><td>a</td><td>b</td><td>c</td><td>d</td><td>e</td><td>f</td></tr>"
#define ROW1 "<tr><td>a</td></tr>"
// A row with a link in its cell, for tables that count as rich in content and are therefore
// allowed more rows than plain ones.
#define LROW1 "<tr><td><a href='/x'>a</a></td></tr>"
// These repeat a string literal, and the compiler joins neighbouring literals into one. X16(ROW1)
// X4(ROW1) is a single literal of 20 rows, so row counts next to a limit can be read off the
// fixture.
#define X4(R) R R R R
#define X8(R) X4(R) X4(R)
#define X16(R) X8(R) X8(R)

// Counting, plain text, table census and single-cell questions. Counts saturate: 20 rows asked
// with a limit of 8 answer 8, and 4 rows answer 4. Rows of nested tables count as well, so one
// outer row around four inner ones gives 5, while the asked node itself is left out. Limits come
// in pairs, one row on each side: a width of 120 is accepted and 119 is not.
const TCase kStructure[] = {
    // Saturating counts over descendants only.
    {"TrCountSaturates", [](const THtmlNode* n) { return std::to_string(CountDescendantTags(n, u"tr", 8)); }, "<table data-t>" X16(ROW1) X4(ROW1) "</table>", "8"},
    {"TrCountBelowLimit", [](const THtmlNode* n) { return std::to_string(CountDescendantTags(n, u"tr", 8)); }, "<table data-t>" X4(ROW1) "</table>", "4"},
    {"TrCountNestedRows", [](const THtmlNode* n) { return std::to_string(CountDescendantTags(n, u"tr", 8)); },
     "<div data-t><table><tr><td><table>" X4(ROW1) "</table></td></tr></table></div>", "5"},
    {"TagCountIgnoresCase", [](const THtmlNode* n) { return std::to_string(CountDescendantTags(n, u"TR", 8)); }, "<table data-t>" ROW1 ROW1 "</table>", "2"},
    {"TableCountLeavesNodeOut", [](const THtmlNode* n) { return std::to_string(CountDescendantTags(n, u"table", 8)); },
     "<table data-t><tr><td><table><tr><td>x</td></tr></table><table><tr><td>y</td></tr></table></td></tr></table>", "2"},
    {"ZeroLimitCountsNothing", [](const THtmlNode* n) { return std::to_string(CountDescendantTags(n, u"span", 0)); }, "<div data-t><span>a</span></div>", "0"},
    {"ElementCountSaturates", [](const THtmlNode* n) { return std::to_string(CountDescendantElements(n, 4)); },
     "<div data-t><span>a</span><span>b</span><span>c</span><span>d</span><span>e</span></div>", "4"},
    {"ElementCountSkipsText", [](const THtmlNode* n) { return std::to_string(CountDescendantElements(n, 40)); }, "<div data-t>a<b>x<i>y</i></b>c</div>", "2"},
    // The plain text: a space before each child's text, each element's trimmed.
    {"PlainTextSpacesChildren", PlainText, "<div data-t>a<b>b</b>c</div>", "[a b c]"},
    {"PlainTextTrimsEachElement", PlainText, "<div data-t> x <span>  y  </span>  <i> </i> z </div>", "[x  y      z]"},
    {"PlainTextEmptyElementsFirst", PlainText, "<div data-t><span> </span><b><i> a</i></b><u> </u></div>", "[a]"},
    {"PlainTextEmptyElementIsASpace", PlainText, "<div data-t>a<span></span>b</div>", "[a  b]"},
    {"PlainTextNoBreakSpaces", PlainText, "<div data-t>&nbsp;a&nbsp; <b>&nbsp;</b>b&amp;amp;c&nbsp;</div>", "[a    b&c]"},
    {"PlainTextOtherSpacesTrimmed", PlainText, "<div data-t>\xE2\x80\x83" "a\xE2\x80\x83<b>\xE2\x80\x83</b>\xE3\x80\x80</div>", "[a]"},
    {"PlainTextOfText", [](const THtmlNode* n) { return PlainText(n->Children.front().get()); }, "<div data-t> a&amp;amp;b </div>", "[ a&b ]"},
    {"TableBelow", Is<ContainsTableDescendant>, "<div data-t><p><span><table><tr><td>x</td></tr></table></span></p></div>", "yes"},
    {"TableItselfIsNotBelow", Is<ContainsTableDescendant>, "<table data-t><tr><td>x</td></tr></table>", "no"},
    // The table census counts nested rows and finds images, links and nested tables.
    {"CensusCountsNestedRows", Census,
     "<table data-t><tr><td><a href='/x'>a</a></td><td><table><tr><td>1</td><td>2</td><td>3</td></tr>" ROW1 "</table></td></tr></table>",
     "yes rows=3 cells=3 nested link"},
    {"CensusImage", Census, "<table data-t><tr><td><img src='a.png'></td></tr></table>", "yes rows=1 cells=1 img"},
    {"CensusNoCells", Census, "<table data-t><tr></tr></table>", "no rows=0 cells=0"},
    {"CensusNotATable", Census, "<div data-t><table><tr><td>x</td></tr></table></div>", "no rows=0 cells=0"},
    // Multi-column layout tables.
    {"MultiColumnImageAndLink", Is<ContainsMultiColumnLayoutTable>,
     "<table data-t><tr><td><img src='a.png'></td><td><a href='/x'>b</a></td><td>c</td></tr><tr><td>d</td><td>e</td><td>f</td></tr></table>", "yes"},
    {"MultiColumnImageWithoutLink", Is<ContainsMultiColumnLayoutTable>,
     "<table data-t><tr><td><img src='a.png'></td><td>b</td><td>c</td></tr><tr><td>d</td><td>e</td><td>f</td></tr></table>", "no"},
    {"MultiColumnNineRows", Is<ContainsMultiColumnLayoutTable>,
     "<table data-t><tr><td><img src='a.png'></td><td><a href='/x'>b</a></td></tr>" X8(ROW2) "</table>", "no"},
    {"MultiColumnFiveCells", Is<ContainsMultiColumnLayoutTable>,
     "<table data-t><tr><td><img src='a.png'></td><td><a href='/x'>b</a></td><td>c</td><td>d</td><td>e</td></tr></table>", "no"},
    {"MultiColumnOneColumn", Is<ContainsMultiColumnLayoutTable>, "<table data-t width=600><tr><td><img src='a.png'><a href='/x'>b</a></td></tr></table>", "no"},
    {"MultiColumnWidth600", Is<ContainsMultiColumnLayoutTable>, "<table data-t width=600>" ROW2 "</table>", "yes"},
    {"MultiColumnWidth120", Is<ContainsMultiColumnLayoutTable>, "<table data-t width=120>" ROW2 "</table>", "yes"},
    {"MultiColumnWidth119", Is<ContainsMultiColumnLayoutTable>, "<table data-t width=119>" ROW2 "</table>", "no"},
    {"MultiColumnWidth650px", Is<ContainsMultiColumnLayoutTable>, "<table data-t width=650px>" ROW2 "</table>", "yes"},
    {"MultiColumnWidth700", Is<ContainsMultiColumnLayoutTable>, "<table data-t width=700>" ROW2 "</table>", "no"},
    {"MultiColumnWidthPercent", Is<ContainsMultiColumnLayoutTable>, "<table data-t width='100%'>" ROW2 "</table>", "no"},
    {"MultiColumnCentredByAlign", Is<ContainsMultiColumnLayoutTable>, "<table data-t width=700 align=' Middle '>" ROW2 "</table>", "yes"},
    {"MultiColumnCentredByStyle", Is<ContainsMultiColumnLayoutTable>, "<table data-t style='Margin-Left: auto'>" ROW2 "</table>", "yes"},
    {"MultiColumnNestedTable", Is<ContainsMultiColumnLayoutTable>,
     "<table data-t width=700><tr><td><table><tr><td>x</td></tr></table></td><td>b</td></tr></table>", "yes"},
    {"MultiColumnFoundBelow", Is<ContainsMultiColumnLayoutTable>,
     "<div data-t><table>" X8(ROW1) ROW1 "<tr><td><table width=600>" ROW2 "</table></td></tr></table></div>", "yes"},
    {"MultiColumnWidestRowAtAnyDepth", Is<ContainsMultiColumnLayoutTable>,
     "<table data-t width=600><tr><td><table><tr><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td></tr></table></td></tr></table>", "no"},
    // Own text and the inherited-scope markers.
    {"NoBreakSpaceIsDirectText", Is<HasDirectText>, "<div data-t>\u00a0<b>x</b></div>", "yes"},
    {"ReferenceIsDirectText", Is<HasDirectText>, "<div data-t>&nbsp;<b>x</b></div>", "yes"},
    {"NestedTextIsNotDirect", Is<HasDirectText>, "<div data-t>  <b>x</b>\n</div>", "no"},
    {"ScopeMarkerWithInheritZero", Is<IsInheritScopeMarked>, "<div data-t data-htmlviewer-inherit=0 data-htmlviewer-scope=1></div>", "yes"},
    {"InheritMarkerTrimmed", Is<IsInheritScopeMarked>, "<div data-t data-htmlviewer-inherit=' 1 '></div>", "yes"},
    {"InheritMarkerOtherValue", Is<IsInheritScopeMarked>, "<div data-t data-htmlviewer-inherit=true></div>", "no"},
    // One row, one cell.
    {"SingleRowThroughBody", SingleRow, "<table data-t><caption>c</caption><colgroup><col></colgroup><tr><td>a</td></tr></table>", "yes:a"},
    {"SingleRowDirect", SingleRow, "<table data-t><tbody data-unwrap><tr><td>a</td></tr></tbody></table>", "yes:a"},
    {"SingleRowEmptyHead", SingleRow, "<table data-t><thead></thead><tbody><tr><td>a</td></tr></tbody></table>", "no:-"},
    {"SingleRowTwoGroups", SingleRow, "<table data-t><thead><tr><td>h</td></tr></thead><tbody><tr><td>a</td></tr></tbody></table>", "no:-"},
    {"SingleRowTwoRows", SingleRow, "<table data-t>" ROW1 ROW1 "</table>", "no:-"},
    {"SingleRowDirectAndGroup", SingleRow, "<table data-t><tbody data-unwrap><tr><td>a</td></tr></tbody><tbody><tr><td>b</td></tr></tbody></table>", "no:-"},
    {"SingleCell", SingleCell, "<table data-t><tr><td>a</td></tr></table>", "yes:a"},
    {"SingleHeaderCell", SingleCell, "<table data-t><tr><th>a</th></tr></table>", "yes:a"},
    {"SingleCellEmptyHead", SingleCell, "<table data-t><thead></thead><tbody><tr><td>a</td></tr></tbody></table>", "no:-"},
    {"SecondCellKeepsFirst", SingleCell, "<table data-t><tr><td>a</td><td>b</td></tr></table>", "no:a"},
    {"ColspanTwo", SingleCell, "<table data-t><tr><td colspan=2>a</td></tr></table>", "no:a"},
    {"RowspanThree", SingleCell, "<table data-t><tr><td rowspan=' 3 '>a</td></tr></table>", "no:a"},
    {"ColspanNotANumber", SingleCell, "<table data-t><tr><td colspan=abc>a</td></tr></table>", "yes:a"},
    {"ColspanOne", SingleCell, "<table data-t><tr><td colspan=1 rowspan=0>a</td></tr></table>", "yes:a"},
    {"TextBesideCell", SingleCell, "<table data-t><tr><td>a</td><td data-as='#text'>loose</td></tr></table>", "no:a"},
    {"BlankTextBesideCell", SingleCell, "<table data-t><tr><td>a</td><td data-as='#text'> </td></tr></table>", "yes:a"},
    {"SpanWithTextInRow", SingleCell, "<table data-t><tr><td>a</td><td data-as='span'>loose</td></tr></table>", "no:a"},
    {"SpanWithDeeperTextInRow", SingleCell, "<table data-t><tr><td>a</td><td data-as='span'><b>deep</b></td></tr></table>", "yes:a"},
    {"ScriptInRow", SingleCell, "<table data-t><tr><td data-as='script'>x()</td><td>a</td></tr></table>", "yes:a"},
    {"SingleCellOfADiv", SingleCell, "<div data-t><table><tr><td>a</td></tr></table></div>", "no:-"},
};

// Layout tables tell themselves from data tables by role, builder class or shape.
const TCase kLayoutTables[] = {
    {"RoleOnADiv", Is<IsPresentationTable>, "<div data-t role=presentation>x</div>", "yes"},
    {"RoleNoneIgnoresCase", Is<IsPresentationTable>, "<table data-t role=' None '><tr><th>h</th></tr></table>", "yes"},
    {"OtherRole", Is<IsPresentationTable>, "<table data-t role=grid><tr><th>h</th></tr></table>", "no"},
    {"DivWithoutRole", Is<IsPresentationTable>, "<div data-t class=container>x</div>", "no"},
    {"ClassContainer", Is<IsPresentationTable>, "<table data-t class='Main-Container'><tr><th>h</th></tr></table>", "yes"},
    {"ClassButtonBlock", Is<IsPresentationTable>, "<table data-t class='buttonblock'>" X16(ROW6) "</table>", "yes"},
    {"IdSection", Is<IsPresentationTable>, "<table data-t id=' Section-2 '><tr><th>h</th></tr></table>", "yes"},
    {"ClassSectionDoesNotCount", Is<IsPresentationTable>, "<table data-t class=section><tr><th>h</th></tr></table>", "no"},
    {"HeaderCellsMakeData", Is<IsPresentationTable>, "<table data-t width=600 border=0><tr><th>h</th></tr><tr><td><img src=a.png></td></tr></table>", "no"},
    {"FourPlainRows", Is<IsPresentationTable>, "<table data-t>" X4(ROW2) "</table>", "yes"},
    {"FivePlainRows", Is<IsPresentationTable>, "<table data-t>" X4(ROW2) ROW2 "</table>", "no"},
    {"EightRowsOfParagraphs", Is<IsPresentationTable>, "<table data-t>" X8("<tr><td><p>a</p></td></tr>") "</table>", "yes"},
    {"NineRowsOfParagraphs", Is<IsPresentationTable>, "<table data-t>" X8("<tr><td><p>a</p></td></tr>") ROW1 "</table>", "no"},
    {"FiveColumns", Is<IsPresentationTable>, "<table data-t>" ROW5 "</table>", "no"},
    {"FiveColumnsMaxWidth", Is<IsPresentationTable>, "<table data-t style='max-width:600px'>" X8(ROW5) X4(ROW5) ROW5 ROW5 "</table>", "yes"},
    {"FiveColumnsMaxWidthFifteenRows", Is<IsPresentationTable>, "<table data-t style='max-width:600px'>" X8(ROW5) X4(ROW5) ROW5 ROW5 ROW5 "</table>", "no"},
    {"TwoColumnsDeclaredTwentyFourRows", Is<IsPresentationTable>, "<table data-t style='WIDTH:100%'>" X16(ROW2) X8(ROW2) "</table>", "yes"},
    {"TwoColumnsDeclaredTwentyFiveRows", Is<IsPresentationTable>, "<table data-t style='width:100%'>" X16(ROW2) X8(ROW2) ROW2 "</table>", "no"},
    {"NestedTableStyleDeclares", Is<IsPresentationTable>,
     "<table data-t><tr><td><table style='background-color:#eee'><tr><td>x</td></tr></table></td><td>b</td><td>c</td><td>d</td><td>e</td><td>f</td></tr></table>",
     "yes"},
    {"BuilderBlockCell", Is<IsPresentationTable>, "<table data-t><tr><td class='x-ButtonBlock'>a</td><td>b</td><td>c</td><td>d</td><td>e</td></tr></table>", "yes"},
    {"ZeroedSpacingSixColumns", Is<IsPresentationTable>, "<table data-t border=0 cellpadding=0>" ROW6 ROW6 "</table>", "yes"},
    {"ZeroedSpacingSixColumnsThreeRows", Is<IsPresentationTable>, "<table data-t border=0 cellspacing=' 0 '>" ROW6 ROW6 ROW6 "</table>", "no"},
    {"BorderOneSixColumns", Is<IsPresentationTable>, "<table data-t border=1 cellpadding=0>" ROW6 ROW6 "</table>", "no"},
    {"RichSixteenRows", Is<IsPresentationTable>, "<table data-t>" X16(LROW1) "</table>", "yes"},
    {"RichSeventeenRows", Is<IsPresentationTable>, "<table data-t>" X16(LROW1) LROW1 "</table>", "no"},
    {"LayoutAttributeIsRich", Is<IsPresentationTable>, "<table data-t bgcolor='#ffffff'>" X8(ROW2) X4(ROW2) "</table>", "yes"},
    {"SpansInPlainTable", Is<IsPresentationTable>, "<table data-t><tr><td colspan=2>a</td></tr>" ROW2 "</table>", "no"},
    {"SpansWithLink", Is<IsPresentationTable>, "<table data-t><tr><td colspan=2><a href='/x'>a</a></td></tr>" ROW2 "</table>", "yes"},
    {"TextInRow", Is<IsPresentationTable>, "<table data-t width=600><tr><td>a</td><td data-as='#text'>loose</td></tr></table>", "no"},
    {"TextBeforeFirstRow", Is<IsPresentationTable>, "<table data-t width=600><tbody data-unwrap><tr data-as='#text'><td>loose</td></tr>" ROW1 "</tbody></table>", "no"},
    {"CaptionTextIsOutsideCells", Is<IsPresentationTable>, "<table data-t width=600><caption>Cap</caption>" ROW1 "</table>", "no"},
    {"NestedRowsAreNotCounted", Is<IsPresentationTable>, "<table data-t><tr><td><table>" X16(ROW1) X16(ROW1) "</table></td></tr></table>", "yes"},
    {"NoRows", Is<IsPresentationTable>, "<table data-t width=600 border=0></table>", "no"},
    {"ShapeWithoutAttributes", Is<LooksLikeLayoutTable>, "<table data-t>" ROW2 "</table>", "yes"},
    {"ShapeIsForTablesOnly", Is<LooksLikeLayoutTable>, "<div data-t>" "<table>" ROW2 "</table></div>", "no"},
    {"BuilderClassIsForTablesOnly", Is<HasBuilderTableClass>, "<div data-t class=wrapper></div>", "no"},
    {"LayoutCensus", LayoutCensus,
     "<table data-t style='border-collapse:collapse'><tr><th colspan=2>h</th></tr><tr><td><div class='StylingBlock-Content-Wrapper'><p>a</p></div></td>"
     "<td><a href='/x'><img src=a.png></a><table><tr><td>n</td><td>m</td><td>o</td></tr></table></td></tr></table>",
     "rows=2 cells=2 spans th blocks builder link img style nested"},
    {"LayoutCensusLooseText", LayoutCensus, "<table data-t><caption>c</caption><tr><td>a</td></tr></table>", "rows=1 cells=1 loose"},
    // Single-column tables, nested ones included.
    {"SingleColumn", Is<IsSingleColumnTable>, "<table data-t>" ROW1 ROW1 ROW1 "</table>", "yes"},
    {"SingleColumnNested", Is<IsSingleColumnTable>, "<table data-t><tr><td><table>" ROW1 "</table></td></tr></table>", "yes"},
    {"NestedTwoColumns", Is<IsSingleColumnTable>, "<table data-t>" ROW1 "<tr><td><table>" ROW2 "</table></td></tr></table>", "no"},
    {"OneCellColspanTwo", Is<IsSingleColumnTable>, "<table data-t><tr><td colspan=2>a</td></tr></table>", "no"},
    {"OneCellRowspanTwo", Is<IsSingleColumnTable>, "<table data-t><tr><td rowspan=2>a</td></tr>" ROW1 "</table>", "no"},
    {"SingleColumnWithoutRows", Is<IsSingleColumnTable>, "<table data-t><tr></tr></table>", "no"},
    {"SingleColumnOfADiv", Is<IsSingleColumnTable>, "<div data-t><table>" ROW1 "</table></div>", "no"},
    // Decorated rows and cells.
    {"DecoratedByEmptyBackground", Is<IsDecoratedRowOrCell>, "<table><tr><td data-t background=''>a</td></tr></table>", "yes"},
    {"DecoratedByBgcolor", Is<IsDecoratedRowOrCell>, "<table><tr data-t bgcolor=''><td>a</td></tr></table>", "yes"},
    {"DecoratedByPadding", Is<IsDecoratedRowOrCell>, "<table><tr><td data-t style='Padding-Top:4px'>a</td></tr></table>", "yes"},
    {"DecoratedByCentring", Is<IsDecoratedRowOrCell>, "<table><tr><td data-t style='text-align: center'>a</td></tr></table>", "yes"},
    {"NotDecoratedByLeftAlign", Is<IsDecoratedRowOrCell>, "<table><tr><td data-t style='text-align:left;color:red'>a</td></tr></table>", "no"},
};

// What kind of block a subtree is.
const TCase kBlocks[] = {
    {"HeadingIsStructure", Is<HasBlockTextStructure>, "<div data-t><h3>t</h3></div>", "yes"},
    {"ListItemIsStructure", Is<HasBlockTextStructure>, "<div data-t><li>t</li></div>", "yes"},
    {"OneShortParagraph", Is<HasBlockTextStructure>, "<div data-t><p>{30}</p></div>", "no"},
    {"ParagraphAndQuote", Is<HasBlockTextStructure>, "<div data-t><p>a</p><blockquote>b</blockquote></div>", "yes"},
    {"ParagraphAndDiv48", Is<HasBlockTextStructure>, "<table><tr><td data-t><p>{24}</p><div>{23}</div></td></tr></table>", "yes"},
    {"ParagraphAndDiv47", Is<HasBlockTextStructure>, "<table><tr><td data-t><p>{24}</p><div>{22}</div></td></tr></table>", "no"},
    {"TwoDivs80", Is<HasBlockTextStructure>, "<div data-t><div>{40}</div><center>{39}</center></div>", "yes"},
    {"TwoDivs79", Is<HasBlockTextStructure>, "<div data-t><div>{40}</div><center>{38}</center></div>", "no"},
    {"BlockLinkWithTwoTables", Is<HasBlockTextStructure>,
     "<div data-t><a href='/x' style='DISPLAY: block'><table><tr><td>one</td></tr></table><table><tr><td>two</td></tr></table></a></div>", "yes"},
    {"BlockLinkWithOneTable", Is<HasBlockTextStructure>, "<div data-t><a href='/x' style='display: block'><table><tr><td>one</td></tr></table></a></div>", "no"},
    {"InlineLinkWithTwoTables", Is<HasBlockLinkWithTextBlocks>,
     "<div data-t><a href='/x'><table><tr><td>one</td></tr></table><table><tr><td>two</td></tr></table></a></div>", "no"},
    {"BlockLinkSixLevelsDown", Is<HasBlockLinkWithTextBlocks>,
     "<div data-t><i><i><i><i><i><i><a href='/x' style='display:block'><h1>a</h1><h2>b</h2></a></i></i></i></i></i></i></div>", "yes"},
    {"BlockLinkSevenLevelsDown", Is<HasBlockLinkWithTextBlocks>,
     "<div data-t><i><i><i><i><i><i><i><a href='/x' style='display:block'><h1>a</h1><h2>b</h2></a></i></i></i></i></i></i></i></div>", "no"},
    {"BlockLinkInsideTableNotSought", Is<HasBlockLinkWithTextBlocks>,
     "<div data-t><table><tr><td><a href='/x' style='display:block'><h1>a</h1><h2>b</h2></a></td></tr></table></div>", "no"},
    {"TextBlockChildren", [](const THtmlNode* n) { return std::to_string(CountTextBlockChildren(n)); },
     "<div data-t><p>x</p><p> </p><span>y</span><table><tr><td>z</td></tr></table><h2>&nbsp;</h2><ul><li>&amp;amp;</li></ul></div>", "3"},
    // What settles an answer may come first; the counts stop there.
    {"ListBeforeParagraphs", Is<IsPlainParagraphGroup>, "<div data-t><ul><li>a</li></ul><p>b</p><p>c</p></div>", "no"},
    {"TwoParagraphsBeforeDivs", Is<HasBlockTextStructure>, "<div data-t><p>a</p><p>b</p><div>c</div><div>d</div></div>", "yes"},
    {"BreaksBeforeIcons", Is<IsImageLinkStrip>, "<div data-t><br><br><a href=1><img src=a></a><a href=2><img src=b></a></div>", "no"},
    {"ImagesBeforeParagraph", Is<IsLoneImageBlock>, "<div data-t><img src=a><img src=b><p>x</p></div>", "no"},
    {"SevenParagraphs", Is<IsPlainParagraphGroup>, "<div data-t><p>a</p><p>b</p><p>c</p><p>d</p><p>e</p><p>f</p><p>g</p></div>", "yes"},
    {"ParagraphWithImage", Is<IsPlainParagraphGroup>, "<div data-t><p>a<img src=a.png></p></div>", "no"},
    {"ParagraphsInADiv", Is<IsPlainParagraphGroup>, "<section data-t><div><p>a</p></div></section>", "no"},
    {"NoParagraph", Is<IsPlainParagraphGroup>, "<div data-t><span>a</span></div>", "no"},
    {"ParagraphOf800", Is<IsPlainParagraphGroup>, "<div data-t><p>{800}</p></div>", "yes"},
    {"ParagraphOf801", Is<IsPlainParagraphGroup>, "<div data-t><p>{801}</p></div>", "no"},
    {"ImageWithParagraph", Is<HasImageWithText>, "<div data-t><img src=a.png><p>a</p></div>", "yes"},
    {"ImageWithCentre", Is<HasImageWithText>, "<div data-t><img src=a.png><center></center></div>", "yes"},
    {"ImageWithDiv24", Is<HasImageWithText>, "<div data-t><img src=a.png><div>{24}</div></div>", "yes"},
    {"ImageWithDiv23", Is<HasImageWithText>, "<div data-t><img src=a.png><div>{23}</div></div>", "no"},
    {"ImageWithBreaks32", Is<HasImageWithText>, "<div data-t><img src=a.png>{16}<br>{16}<br></div>", "yes"},
    {"ImageWithOneBreak", Is<HasImageWithText>, "<div data-t><img src=a.png>{40}<br></div>", "no"},
    {"TextWithoutImage", Is<HasImageWithText>, "<div data-t><p>{40}</p></div>", "no"},
    {"ImageTextCard", Is<IsSingleImageTextCard>, "<div data-t><img src=a.png><p>{30}</p><h2>t</h2></div>", "yes"},
    {"CardOfTwoImages", Is<IsSingleImageTextCard>, "<div data-t><img src=a.png><img src=b.png><p>{30}</p></div>", "no"},
    {"CardWithTable", Is<IsSingleImageTextCard>, "<div data-t><img src=a.png><table><tr><td>{30}</td></tr></table></div>", "no"},
    {"CardText23", Is<IsSingleImageTextCard>, "<div data-t><img src=a.png><p>{23}</p></div>", "no"},
    {"CardText1201", Is<IsSingleImageTextCard>, "<div data-t><img src=a.png><p>{1201}</p></div>", "no"},
    {"CardTwoHeadings", Is<IsSingleImageTextCard>, "<div data-t><img src=a.png><h1>a</h1><h4>b</h4><p>{30}</p></div>", "no"},
    {"CardSevenBoxes", Is<IsSingleImageTextCard>, "<div data-t><img src=a.png><div><div><div><div></div></div></div></div><center><center><center>{30}</center></center></center></div>", "no"},
    {"CardTwoButtons", Is<IsSingleImageTextCard>, "<div data-t><img src=a.png><p>{30}</p><a class=cta>x</a><span id=cta-2>y</span></div>", "yes"},
    {"CardThreeButtons", Is<IsSingleImageTextCard>, "<div data-t><img src=a.png><p>{30}</p><a class=cta>x</a><a class=default-button>y</a><i class=buttonblock></i></div>", "no"},
    {"IconStrip", Is<IsImageLinkStrip>,
     "<div data-t><a href=1><img src=a></a><a href=2><img src=b></a><a href=3><img src=c></a><a href=4><img src=d></a> Follow</div>", "yes"},
    {"IconStripTwelveLetters", Is<IsImageLinkStrip>,
     "<div data-t><a href=1><img src=a></a><a href=2><img src=b></a><a href=3><img src=c></a><a href=4><img src=d></a> Follow us now</div>", "no"},
    {"IconStripInTable", Is<IsImageLinkStrip>,
     "<div data-t><table><tr><td><a href=1><img src=a></a><a href=2><img src=b></a><a href=3><img src=c></a></td></tr></table></div>", "no"},
    {"IconStripInTableMarked", Is<IsImageLinkStrip>,
     "<div data-t class='mcnFollowBlock'><table><tr><td><a href=1><img src=a></a><a href=2><img src=b></a><a href=3><img src=c></a></td></tr></table></div>", "yes"},
    {"IconStripMarkedById", Is<IsImageLinkStrip>,
     "<div data-t id=socialshare-1><table><tr><td><a href=1><img src=a></a><a href=2><img src=b></a></td></tr></table></div>", "yes"},
    {"OneIcon", Is<IsImageLinkStrip>, "<div data-t><a href=1><img src=a></a></div>", "no"},
    {"IconsWithoutLinks", Is<IsImageLinkStrip>, "<div data-t><a href=1><img src=a></a><img src=b><img src=c></div>", "no"},
    {"IconsInDivs", Is<IsImageLinkStrip>, "<span data-t><div><a href=1><img src=a></a><a href=2><img src=b></a></div></span>", "no"},
    {"IconsWithTwoBreaks", Is<IsImageLinkStrip>, "<div data-t><a href=1><img src=a></a><br><a href=2><img src=b></a><br></div>", "no"},
    {"PicturesCount", Is<IsImageLinkStrip>, "<div data-t><a href=1><picture><img src=a></picture></a><a href=2><img src=b></a><a href=3></a></div>", "yes"},
    {"TwoBuilderColumns", Is<HasBuilderStructureMarkers>, "<div data-t><div class='mj-column-per-50'>{15}</div><div class='mj-column-per-50'>{15}</div></div>", "yes"},
    {"TwoBuilderColumnsShort", Is<HasBuilderStructureMarkers>, "<div data-t><div class='mj-column-per-50'>{11}</div><div class='mj-column-per-50'>{11}</div></div>", "no"},
    {"ColumnAndHeader48", Is<HasBuilderStructureMarkers>, "<div data-t><div class='mj-column-per-100'>{48}</div><div id=header></div></div>", "yes"},
    {"ColumnAndHeader30", Is<HasBuilderStructureMarkers>, "<div data-t><div class='mj-column-per-100'>{30}</div><div id=header></div></div>", "no"},
    {"ButtonBlockMarker", Is<HasBuilderStructureMarkers>, "<div data-t><table class='ButtonBlock'><tr><td>a</td></tr></table></div>", "yes"},
    {"ShareWrapper", Is<HasBuilderStructureMarkers>, "<div data-t><div class='socialshare-wrapper'><p>share this</p></div></div>", "yes"},
    {"ShareWrapperOfAStrip", Is<HasBuilderStructureMarkers>,
     "<div data-t><span class='socialshare-wrapper'><a href=1><img src=a></a><a href=2><img src=b></a></span></div>", "no"},
    {"NodeOwnClassDoesNotCount", Is<HasBuilderStructureMarkers>, "<div data-t class=buttonblock>a</div>", "no"},
    {"ImageCellTable", Is<IsImageCellTable>, "<table data-t><tr><td><a href=1><img src=a></a><br>caption</td></tr></table>", "yes"},
    {"ImageCellTableWithParagraph", Is<IsImageCellTable>, "<table data-t><tr><td><img src=a><p>c</p></td></tr></table>", "no"},
    {"ImageCellTableTwoImages", Is<IsImageCellTable>, "<table data-t><tr><td><img src=a><img src=b></td></tr></table>", "no"},
    {"ImageCellTableTwoCells", Is<IsImageCellTable>, "<table data-t><tr><td><img src=a></td><td></td></tr></table>", "no"},
    {"ImageCellTableText25", Is<IsImageCellTable>, "<table data-t><tr><td><img src=a>{25}</td></tr></table>", "no"},
    {"ImageCellTableTwoBreaks", Is<IsImageCellTable>, "<table data-t><tr><td><img src=a><br><br></td></tr></table>", "no"},
    {"ImageCellTableThreeLinks", Is<IsImageCellTable>, "<table data-t><tr><td><a href=1><img src=a></a><a href=2></a><a href=3></a></td></tr></table>", "no"},
    {"AllImageCells", Is<AllTablesAreImageCells>,
     "<div data-t><table><tr><td><img src=a></td></tr></table><p><table><tr><td><img src=b></td></tr></table></p></div>", "yes"},
    {"NestedImageCells", Is<AllTablesAreImageCells>, "<div data-t><table><tr><td><table><tr><td><img src=a></td></tr></table></td></tr></table></div>", "yes"},
    {"OneTextTable", Is<AllTablesAreImageCells>, "<div data-t><table><tr><td><img src=a></td></tr></table><table><tr><td>text</td></tr></table></div>", "no"},
    {"NoTables", Is<AllTablesAreImageCells>, "<div data-t>text</div>", "yes"},
    {"LoneImage", Is<IsLoneImageBlock>, "<div data-t><a href=1><img src=a></a> {10}</div>", "yes"},
    {"LoneImageInImageCell", Is<IsLoneImageBlock>, "<div data-t><table><tr><td><img src=a></td></tr></table></div>", "yes"},
    {"LoneImageBesideTextTable", Is<IsLoneImageBlock>, "<div data-t><img src=a><table><tr><td></td><td></td></tr></table></div>", "no"},
    {"LoneImageWithParagraph", Is<IsLoneImageBlock>, "<div data-t><img src=a><p>x</p></div>", "no"},
    {"LoneImageText25", Is<IsLoneImageBlock>, "<div data-t><img src=a>{25}</div>", "no"},
    {"LoneImageSevenBoxes", Is<IsLoneImageBlock>, "<div data-t><img src=a><span></span><span></span><span></span><span></span><div></div><div></div><center></center></div>", "no"},
    {"ShrinkWrapInlineBlock", Is<IsShrinkWrapTable>, "<table data-t style='display:inline-block'><tr><td>{100}</td></tr></table>", "yes"},
    {"ShrinkWrapInlineBlockMaxWidth", Is<IsShrinkWrapTable>, "<table data-t style='display:inline-block;max-width:600px'><tr><td>a</td></tr></table>", "no"},
    {"ShrinkWrapInlineBlockWidthAttribute", Is<IsShrinkWrapTable>, "<table data-t width=300 style='display:inline-block'><tr><td>a</td></tr></table>", "no"},
    {"ShrinkWrapShareTable", Is<IsShrinkWrapTable>, "<table data-t class='SocialShare-InnerTable' width=600>" X16(ROW6) "</table>", "yes"},
    {"ShrinkWrapCentredButton", Is<IsShrinkWrapTable>, "<table data-t align=CENTER><tr><td><a href=1>Read more</a></td><td></td></tr></table>", "yes"},
    {"ShrinkWrapCentredTwoLinks", Is<IsShrinkWrapTable>, "<table data-t align=center><tr><td><a href=1>Read</a></td><td><a href=2>more</a></td></tr></table>", "no"},
    {"ShrinkWrapCentredDataTable", Is<IsShrinkWrapTable>, "<table data-t align=center><tr><th><a href=1>Read more</a></th></tr></table>", "no"},
    {"ShrinkWrapCentredLongText", Is<IsShrinkWrapTable>, "<table data-t align=center><tr><td><a href=1>{65}</a></td></tr></table>", "no"},
    {"ShrinkWrapCentredWithImage", Is<IsShrinkWrapTable>, "<table data-t align=center><tr><td><a href=1><img src=a>Go</a></td></tr></table>", "no"},
    {"ShrinkWrapCentredTwoRows", Is<IsShrinkWrapTable>, "<table data-t align=center><tr><td><a href=1>Go</a></td></tr><tr><td></td></tr></table>", "no"},
    {"ShrinkWrapNotCentred", Is<IsShrinkWrapTable>, "<table data-t><tr><td><a href=1>Go</a></td></tr></table>", "no"},
};

// Carries no state of its own. It gives the three case tables one common test body, and each table
// is added below as its own group.
class LayoutClassifyTest : public testing::TestWithParam<TCase> {};
TEST_P(LayoutClassifyTest, Answer)
{
  // Lengths are expanded first, then the text is parsed, and only then is the tree reshaped. Done
  // earlier, a renamed cell or loose text inside a row would go through the parser's repairs and
  // end up somewhere else.
  std::unique_ptr<THtmlNode> root = ParseHtmlTree(QStringLiteral("<!doctype html><html><body>") + Expand(GetParam().Body) + QStringLiteral("</body></html>"));
  Reshape(root.get());
  const THtmlNode* node = FindMarked(root.get());
  // A mark can get lost when the parser drops an element that stands in the wrong place. Many
  // questions answer false for null, so without this check such a fixture would pass as a correct
  // "no".
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(GetParam().Probe(node), GetParam().Expected);
}
// Generic over the parameter type, since all three case structs have a Name. It replaces the
// running number in the test's name, so a failure names its row and a single row can be picked by
// a filter.
auto CaseName = [](const auto& I) { return std::string(I.param.Name); };
// The group name comes first in the full test name, as in
// Structure/LayoutClassifyTest.Answer/SingleCell. Row names therefore only have to differ within
// one table.
INSTANTIATE_TEST_SUITE_P(Structure, LayoutClassifyTest, testing::ValuesIn(kStructure), CaseName);
// The row limit depends on what else speaks for a layout table, and these cases pin both sides of
// each: 4 plain rows pass and 5 fail, 8 rows of paragraphs pass and 9 fail, 16 rows with links
// pass and 17 fail. With a declared width, two columns may have 24 rows but not 25, and five
// columns 14 but not 15.
INSTANTIATE_TEST_SUITE_P(LayoutTables, LayoutClassifyTest, testing::ValuesIn(kLayoutTables), CaseName);
// Length limits are tested one letter apart. In ParagraphAndDiv48 the texts have 24 and 23
// letters, and the space that the plain text puts between two children makes 48; with 22 letters
// in the second it is 47 and the answer turns to no. TwoDivs80 works the same way: 40 + 1 + 39.
INSTANTIATE_TEST_SUITE_P(Blocks, LayoutClassifyTest, testing::ValuesIn(kBlocks), CaseName);

// Every question here has a defined answer for a null node, which callers can rely on: counts are
// 0 and predicates are false, with one exception at the end.
TEST(LayoutClassify, AbsentNodes)
{
  // A made-up pointer that is never followed. It starts as something other than null so that the
  // check below proves the search cleared it, rather than left it as it was.
  const THtmlNode* row = reinterpret_cast<const THtmlNode*>(1);
  EXPECT_EQ(CountDescendantTags(nullptr, u"p", 8), 0);
  EXPECT_EQ(CountDescendantElements(nullptr, 8), 0);
  EXPECT_EQ(CountClassIdDescendants(nullptr, QStringLiteral("x"), 8), 0);
  EXPECT_EQ(CountTextBlockChildren(nullptr), 0);
  EXPECT_FALSE(FindSingleTableRow(nullptr, row));
  EXPECT_EQ(row, nullptr);
  // All of these share one signature, so a new predicate of that kind only needs its name in this
  // list to have its null answer checked.
  for (bool (*f)(const THtmlNode*) :
       {ContainsTableDescendant, ContainsMultiColumnLayoutTable, HasDirectText, IsInheritScopeMarked, IsPresentationTable, IsSingleColumnTable,
        IsStyledArticleTable, IsDecoratedRowOrCell, HasBlockTextStructure, HasBlockLinkWithTextBlocks, IsPlainParagraphGroup, HasImageWithText,
        IsSingleImageTextCard, IsImageLinkStrip, HasBuilderStructureMarkers, IsImageCellTable, IsLoneImageBlock, IsShrinkWrapTable, LooksLikeLayoutTable,
        HasBuilderTableClass})
    EXPECT_FALSE(f(nullptr));
  // The answer is true because the question is about every table, and where there are none,
  // nothing speaks against it. The NoTables row expects the same of an element without tables.
  EXPECT_TRUE(AllTablesAreImageCells(nullptr));
}

// One text and the four answers expected for it. Center and Section read the text as an attribute
// value or a tag name; Undecorated and Formatting read it as a piece of markup. Each row is put to
// all four, so it also checks that a markup string is no alignment value and the other way round.
struct TTextCase {
  const char* Name;
  const char* Text;
  bool Center, Section, Undecorated, Formatting;
};
// The markup questions look for fragments of text and don't parse. "<P<p" counts as two paragraph
// marks though no tag is complete, and "<pre>" followed by "<p>" gives the formatting answer that
// "<pre>" alone does not. "padding:" counts as decoration, "padding-top:" does not. A fragment cut
// off at the end, such as "font-siz", must not match.
const TTextCase kTexts[] = {
    {"Center", " CENTER ", true, false, false, false},
    {"Middle", "Middle", true, false, false, false},
    {"Centre", "centre", false, false, false, false},
    {"Tbody", "TBody", false, true, false, false},
    {"Tfoot", "tfoot", false, true, false, false},
    {"Caption", "caption", false, false, false, false},
    {"Blank", " \t ", false, false, false, false},
    {"OneParagraph", "<p>a</p>", false, false, true, false},
    {"TwoParagraphs", "<P>a</P><p>b</p>", false, false, true, true},
    {"QuoteOnly", "<blockquote>a</blockquote>", false, false, true, false},
    {"PaddedSideParagraph", "<p style='padding-top:0'>a</p><br>", false, false, true, true},
    {"PaddingDeclaration", "<p style='padding:0'>a</p>", false, false, false, false},
    {"MarginDeclaration", "<ul style='margin:0'><li>a</li></ul>", false, false, false, false},
    {"BgcolorAttribute", "<p bgcolor=red>a</p>", false, false, false, false},
    {"SpanOnly", "<span style='font-size:12px'>a</span>", false, false, false, true},
    {"LineBreak", "a<BR>b", false, false, false, true},
    {"PreThenParagraph", "<pre>a</pre><p>b", false, false, true, true},
    {"PreOnly", "<pre>a</pre>", false, false, true, false},
    {"Direction", "<div style='direction:rtl'>a</div>", false, false, false, true},
    // Markup is read with ASCII case ignored, outside ASCII as lowered text.
    {"UpperCaseDecoration", "<H2 STYLE='BOX-SHADOW:none'>a</H2>", false, false, false, false},
    {"UpperCaseFormatting", "<DIV STYLE='WORD-BREAK:all'>a</DIV>", false, false, false, true},
    {"ParagraphMarksTouching", "<P<p", false, false, true, true},
    {"NonAsciiParagraphs", "<p>\xC3\xA9</p><P>\xC3\xBC", false, false, true, true},
    {"NonAsciiDecoration", "<li style='MARGIN:0'>\xC3\x9F</li>", false, false, false, false},
    // Fragments that share a first letter, cut short at the end, or follow a near miss.
    {"SecondFragmentOfALetter", "<ul><li style='Letter-Spacing:1px'>a</li></ul>", false, false, true, true},
    {"FragmentCutAtTheEnd", "<ol><li>a</li></ol> font-siz", false, false, true, false},
    {"NearMissThenMatch", "<h3>bord border-radiu border-RADIUS</h3>", false, false, false, false},
    {"MarkAtTheVeryEnd", "a<h1>b</h1>x<p", false, false, true, false},
};
// A separate fixture type because the parameter type differs; parameterised tests are tied to one.
class LayoutClassifyTextTest : public testing::TestWithParam<TTextCase> {};
TEST_P(LayoutClassifyTextTest, Answers)
{
  // The fixtures hold UTF-8 bytes written as escapes, so the conversion must be from UTF-8 for the
  // rows with letters outside ASCII to test what their names say.
  const QString t = QString::fromUtf8(GetParam().Text);
  EXPECT_EQ(IsCenterAlignValue(t), GetParam().Center);
  EXPECT_EQ(IsTableSectionTag(t), GetParam().Section);
  EXPECT_EQ(IsUndecoratedTextMarkup(t), GetParam().Undecorated);
  EXPECT_EQ(HasTextFormattingMarkup(t), GetParam().Formatting);
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutClassifyTextTest, testing::ValuesIn(kTexts), CaseName);

// A one-column article table, varied one property at a time from an accepted one.
struct TArticleCase {
  const char* Name;
  // Pasted unchanged into the table's start tag, next to data-t, so the quotes must balance within
  // the string.
  const char* TableAttributes;
  // Decorated rows and paragraphs are counted from the first row down, so with 5 rows, 3
  // paragraphs and 2 decorated rows, the first two rows have both and the third only a paragraph.
  // Neither number can take effect beyond the number of rows.
  int Rows, Paragraphs, TextLength, DecoratedRows, ImagesPerRow;
  bool TwoColumns, Expected;
};
// The first row is accepted, and most others change one property so that a refusal can be put down
// to it. Some refusals have an accepted partner: width 800 fails alone but passes when the table
// is centred by align or by an automatic margin, and 320 passes where 319 fails.
const TArticleCase kArticles[] = {
    {"Accepted", "width=600 bgcolor='#ffffff'", 5, 3, 200, 2, 0, false, true},
    {"Width800", "width=800 bgcolor='#ffffff'", 5, 3, 200, 2, 0, false, false},
    {"Width800Centred", "width=800 align=center bgcolor='#ffffff'", 5, 3, 200, 2, 0, false, true},
    {"Width800MarginAuto", "width=800 style='margin-left: auto; background:#fff'", 5, 3, 200, 2, 0, false, true},
    {"Width320", "width=320 style='background-color:#fff'", 5, 3, 200, 2, 0, false, true},
    {"Width319", "width=319 style='background-color:#fff'", 5, 3, 200, 2, 0, false, false},
    {"NoBackground", "width=600", 5, 3, 200, 2, 0, false, false},
    {"FourRows", "width=600 bgcolor='#ffffff'", 4, 3, 200, 2, 0, false, false},
    {"TwoParagraphs", "width=600 bgcolor='#ffffff'", 5, 2, 200, 2, 0, false, false},
    {"ShortText", "width=600 bgcolor='#ffffff'", 5, 3, 150, 2, 0, false, false},
    {"OneDecoratedRow", "width=600 bgcolor='#ffffff'", 5, 3, 200, 1, 0, false, false},
    {"TwoColumns", "width=600 bgcolor='#ffffff'", 5, 3, 200, 2, 0, true, false},
    {"FiveImages", "width=600 bgcolor='#ffffff'", 5, 3, 200, 2, 1, false, false},
};
// Builds its markup from numbers instead of holding it as text, because the fixtures differ in
// amounts and not in shape.
class LayoutClassifyArticleTest : public testing::TestWithParam<TArticleCase> {};
TEST_P(LayoutClassifyArticleTest, StyledArticle)
{
  const TArticleCase& a = GetParam();
  QString html = QStringLiteral("<table data-t %1>").arg(QString::fromUtf8(a.TableAttributes));
  // Each turn writes one complete row: its decoration, then image, paragraph and filler inside the
  // first cell, then the closing tags.
  for (int r = 0; r < a.Rows; ++r) {
    html += r < a.DecoratedRows ? QStringLiteral("<tr bgcolor='#eeeeee'><td>") : QStringLiteral("<tr><td>");
    // Any value other than zero puts one image into the row. FiveImages therefore has 1 here and
    // reaches its five through the five rows.
    if (a.ImagesPerRow) html += QStringLiteral("<img src=a.png>");
    if (r < a.Paragraphs) html += QStringLiteral("<p>p</p>");
    // The paragraphs bring one letter each, so the filler is the rest of the wanted length: 200
    // with 3 paragraphs needs 197 letters x. It all goes into the first row; the length must not
    // be below the number of paragraphs.
    if (r == 0) html += QString(a.TextLength - a.Paragraphs, u'x');
    // Only the last row gets a second cell, so a single wider row is enough to end the one-column
    // shape.
    html += a.TwoColumns && r == a.Rows - 1 ? QStringLiteral("</td><td>z</td></tr>") : QStringLiteral("</td></tr>");
  }
  html += QStringLiteral("</table>");
  std::unique_ptr<THtmlNode> root = ParseHtmlTree(QStringLiteral("<!doctype html><body>") + html);
  // The markup is added to the message because it is generated and can't be looked up in the table
  // of cases.
  EXPECT_EQ(IsStyledArticleTable(FindMarked(root.get())), a.Expected) << html.toStdString();
}
INSTANTIATE_TEST_SUITE_P(Layout, LayoutClassifyArticleTest, testing::ValuesIn(kArticles), CaseName);

}  // namespace

namespace {

// Every table of the generated newsletters in document order: why it is a layout table (its
// role, a builder class, its shape) or that it is a data table, whether it is one column wide,
// and the start of its text.
QStringList NewsletterTables(const QString& AFile)
{
  // The tree is owned here, and the stack holds plain pointers into it. What is returned is text
  // only, so nothing outlives the tree.
  std::unique_ptr<THtmlNode> root = ParseHtmlTree(QString::fromUtf8(FvTestReadFile(AFile)));
  QStringList out;
  std::vector<const THtmlNode*> stack{root.get()};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    // Children are pushed before the tag is tested, so tables nested in tables are reached and
    // each gets an entry of its own, after the table around it.
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
    if (n->Kind != hnElement || !HtmlSameText(n->TagName, u"table")) continue;
    // The reasons are tried in the order role, class, shape, and the first that holds is reported.
    // A table with a presentation role is listed as "role" even if its class or shape would do as
    // well.
    const QString role = n->Attr(u"role").toLower();
    const char* kind = role == u"presentation" || role == u"none" ? "role"
                       : HasBuilderTableClass(n)                  ? "class"
                       : LooksLikeLayoutTable(n)                  ? "shape"
                                                                  : "data";
    // Ties the reason found here to the overall answer: a table is a presentation table exactly
    // when one of the three reasons was found. It is an expectation, so the list is still
    // completed and compared after a failure.
    EXPECT_EQ(IsPresentationTable(n), std::string(kind) != "data");
    // The number is the table's place among all tables of the page. The page's own text is filled
    // in last, so a "%1" within it is not taken for a placeholder. The text is cut to 24
    // characters, and the final trim removes the space left by a table without text, which gives
    // "12 shape 1col".
    out << QStringLiteral("%1 %2%3 %4").arg(out.size()).arg(QString::fromLatin1(kind)).arg(IsSingleColumnTable(n) ? " 1col" : "")
               .arg(NodePlainText(n).simplified().left(24)).trimmed();
  }
  return out;
}

}  // namespace

// The expected lines for each newsletter, one per table in document order. The number at the front
// is also the index by which the comparison with Chromium names its known differences, so a table
// added to a newsletter moves those too. Of these entries, 13 are data tables: one in the first
// file and twelve in the second.
const std::pair<const char*, std::vector<const char*>> kNewsletterTables[] = {
    {"mjml-newsletter.html",
     {"0 role 1col Rundbrief Dezember", "1 role 1col Rundbrief Dezember", "2 role 1col Neues in diesem Monat: s", "3 role 1col Neues in diesem Monat: s",
      "4 role 1col Mehr lesen", "5 role 1col Suche Die Volltextsuche", "6 role 1col Suche Die Volltextsuche", "7 role 1col Formulare Felder rechnen",
      "8 role Jahr Version 2025 4.0 20", "9 role Jahr Version 2025 4.0 20", "10 data Jahr Version 2025 4.0 20"}},
    // Foundation's columns are th cells, so its rows and columns count as data tables; its body,
    // container, button, menu and spacer tables are layout tables.
    {"inky-newsletter.html",
     {"0 shape Rundbrief Neu im Dezembe", "1 class Rundbrief Neu im Dezembe", "2 data Rundbrief", "3 data Rundbrief", "4 data Neu im Dezember Schnelle",
      "5 data Neu im Dezember Schnelle", "6 data Die Volltextsuche findet", "7 shape 1col Mehr lesen", "8 shape 1col Mehr lesen",
      "9 data Suche Formulare Rechnung", "10 shape Suche Formulare Rechnung", "11 data Suche Formulare Rechnung", "12 shape 1col", "13 data Links Rechts",
      "14 data 1col Links", "15 data 1col Rechts", "16 data Abmelden", "17 data Abmelden"}},
};

TEST(LayoutClassify, NewsletterTables)
{
  for (const auto& [file, expected] : kNewsletterTables) {
    QStringList want;
    for (const char* t : expected) want << QString::fromUtf8(t);
    const QStringList tables = NewsletterTables(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/") + QString::fromLatin1(file));
    // Compared as one text of many lines, so that a failure shows which lines differ instead of
    // only that the lists do.
    EXPECT_EQ(tables.join(u'\n').toStdString(), want.join(u'\n').toStdString()) << file;
  }
}

namespace {

// The nested-container counts as separate saturating walks give them.
std::array<int, 10> SeparateNestedCounts(const THtmlNode* ANode)
{
  // The limits and their order are those that CountNestedContainerTags is expected to use for its
  // tags; the two results are compared place by place, so a change to one has to be made in the
  // other. The array returned has 16 places, of which the first nine are filled by these nine
  // tags.
  const std::array<int, 16> tags = CountDescendantTagsEach(ANode, {{u"table", 6}, {u"tr", 32}, {u"img", 16}, {u"a", 8}, {u"p", 16},
                                                                   {u"div", 24}, {u"center", 12}, {u"section", 12}, {u"article", 12}});
  // Place 0 holds the count of all elements, saturating at 96; the nine tag counts follow it in
  // places 1 to 9.
  std::array<int, 10> out{CountDescendantElements(ANode, 96)};
  std::copy(tags.begin(), tags.begin() + 9, out.begin() + 1);
  return out;
}

// Parents come before their descendants. The next test depends on it: read forwards, the list asks
// outer wrappers first, and read backwards, inner ones first.
std::vector<const THtmlNode*> ElementsInOrder(const THtmlNode* ARoot)
{
  std::vector<const THtmlNode*> out, stack{ARoot};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnElement) out.push_back(n);
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

}  // namespace

// Kept counts, table-below and multi-column answers answer as fresh walks do, whichever wrapper is asked
// first: outer ones first (as the layout walk asks), inner ones first, and with no scope at all;
// a tree outside the scope's is walked afresh.
TEST(LayoutClassify, NestedCountsMatchSeparateWalks)
{
  // Thirty nested wrappers, each with its own section, image, link and table. Seen from the
  // outside, the counts pass their limits (30 links against 8, 30 images against 16), while the
  // innermost wrapper holds one of each. Saturated and exact counts thus occur in one tree.
  QString nested = QStringLiteral("<!doctype html><body><div id=outer><p>a<p>b");
  for (int i = 0; i < 30; ++i) {
    nested += QStringLiteral("<div><section><img><a href=#>x</a><center><table><tr><td>c</table></center></section>");
    // A multi-column table midway: the wrappers above it hold one, those below do not.
    if (i == 15) nested += QStringLiteral("<span><table width=300><tr><td>e<td>f</table></span>");
  }
  // Each turn closes one wrapper and puts an article behind it, so wrappers also have content that
  // comes after their nested child, not only before it.
  for (int i = 0; i < 30; ++i) nested += QStringLiteral("</div><article><p>d</article>");
  QStringList sources{nested};
  for (const QString& file : QDir(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters")).entryList({QStringLiteral("*.html")}))
    sources << QString::fromUtf8(FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/") + file));
  // The nested page and at least nine newsletters. Listing a missing folder gives an empty list
  // without an error, and the test would then pass on the built page alone.
  ASSERT_GE(sources.size(), 10);
  for (const QString& html : sources) {
    const std::unique_ptr<THtmlNode> root = ParseHtmlTree(html);
    // Filled once and used with the same index as the lists of wanted answers, so the tree must
    // not change while the orders below are tried.
    std::vector<const THtmlNode*> elements = ElementsInOrder(root.get());
    std::vector<std::array<int, 10>> want;
    std::vector<bool> wantTable, wantMulti;
    for (const THtmlNode* n : elements) {
      // The wanted answers are taken while no scope exists, so they come from walks of their own
      // and can't have been drawn from the kept answers they are meant to check.
      want.push_back(SeparateNestedCounts(n));
      wantTable.push_back(ContainsTableDescendant(n));
      wantMulti.push_back(ContainsMultiColumnLayoutTable(n));
    }
    for (size_t i = 0; i < elements.size(); ++i) ASSERT_EQ(CountNestedContainerTags(elements[i]), want[i]) << "unscoped " << i;
    // The table answers asked first of all, before any counts, then after them.
    for (const char* order : {"tables first", "outer first", "inner first"}) {
      // A new scope for each order, gone at the end of the turn. With a shared one, the second and
      // third order would only read what the first had kept and would test no order at all.
      const THtmlNestedCountScope scope(root.get());
      const bool tablesFirst = order[0] == 't', outerFirst = order[0] == 'o';
      // The first letter tells the three orders apart. In "tables first" the table question is put
      // to every element before any count is taken; the main loop then runs from the inside out,
      // as for "inner first".
      for (size_t i = 0; tablesFirst && i < elements.size(); ++i)
        ASSERT_EQ(ContainsTableDescendant(elements[i]), wantTable[i]) << order << i;
      for (size_t k = 0; k < elements.size(); ++k) {
        // With 5 elements, k = 0 asks element 0 when the outer ones come first and element 4
        // otherwise.
        const size_t i = outerFirst ? k : elements.size() - 1 - k;
        // These stop the test at the first mismatch, since one wrong kept answer would make those
        // of all wrappers around it fail as well.
        ASSERT_EQ(CountNestedContainerTags(elements[i]), want[i]) << order << i;
        ASSERT_EQ(ContainsTableDescendant(elements[i]), wantTable[i]) << order << i;
        ASSERT_EQ(ContainsMultiColumnLayoutTable(elements[i]), wantMulti[i]) << order << i;
      }
      // Asked again, from what was kept.
      for (size_t i = 0; i < elements.size(); ++i) {
        // By now every element has been asked, so this pass checks that reading a kept answer
        // gives the same as working it out, and that later questions have not altered earlier
        // answers.
        ASSERT_EQ(CountNestedContainerTags(elements[i]), want[i]) << "again " << i;
        ASSERT_EQ(ContainsTableDescendant(elements[i]), wantTable[i]) << "again " << i;
        ASSERT_EQ(ContainsMultiColumnLayoutTable(elements[i]), wantMulti[i]) << "again " << i;
      }
      // Passing trees (a fragment parsed and dropped, another perhaps in its memory) are not kept.
      for (const bool withTable : {true, false, true}) {
        // Each tree is destroyed at the end of its turn while the scope lives on, and the next one
        // may get the same addresses. Since the answer changes from true to false and back, one
        // remembered by address alone would show up as wrong.
        const std::unique_ptr<THtmlNode> other =
            ParseHtmlTree(withTable ? QStringLiteral("<div><table><tr><td>x</table>") : QStringLiteral("<div><p>x"));
        // Starts from the last element, which lies inside the div (the cell in one fragment, the
        // paragraph in the other), and climbs until the div is reached.
        const THtmlNode* div = ElementsInOrder(other.get()).back();
        while (div && div->TagName != u"div") div = div->Parent;
        ASSERT_TRUE(div);
        EXPECT_EQ(ContainsTableDescendant(div), withTable);
      }
    }
  }
}

// The tables kept as data tables are grids in Chromium's rendering of the newsletter: shown as
// tables, with the rows and the widest row's cells that the census counts, each row's cells side
// by side on one line and the rows one below the other.
TEST(LayoutClassifyChromiumOracle, NewsletterDataTablesAreGrids)
{
  // Gives one line per table: display, rows, widest row, grid. The rows property lists a table's
  // own rows and not those of nested tables, and rows without cells are left out. Within a row, no
  // cell may start before the one to its left ends and all tops must agree; each row must start at
  // or below the lowest cell of the row before. One pixel is allowed for rounding.
  const QString script = QStringLiteral(
      "for (const t of document.querySelectorAll('table')) {"
      " const rows = [...t.rows].filter(r => r.cells.length > 0); let grid = true, lastBottom = -1e9;"
      " for (const r of rows) { const boxes = [...r.cells].map(c => c.getBoundingClientRect());"
      "  for (let i = 1; i < boxes.length; ++i) if (Math.abs(boxes[i].top - boxes[0].top) > 1 || boxes[i].left < boxes[i - 1].right - 1) grid = false;"
      "  if (boxes[0].top < lastBottom - 1) grid = false; lastBottom = Math.max(...boxes.map(b => b.bottom)); }"
      " fvOut.push([getComputedStyle(t).display, rows.length, Math.max(0, ...rows.map(r => r.cells.length)), grid].join('|')); }");
  // Differences of rendering the DOM alone cannot see; one that goes away fails until it is
  // dropped here.
  const std::tuple<const char*, size_t, const char*> kKnown[] = {
      {"inky-newsletter.html", 11, "the vertical menu's th cells are display:block in foundation's style sheet, so Chromium stacks them"},
  };
  // Counts the tables that were really compared, the known differences among them.
  int dataTables = 0;
  for (const auto& entry : kNewsletterTables) {
    const QString path = QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/") + QString::fromLatin1(entry.first);
    const QStringList chromium = FvTestChromiumRun(QString::fromUtf8(FvTestReadFile(path)), script, 800);
    if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
    std::unique_ptr<THtmlNode> root = ParseHtmlTree(QString::fromUtf8(FvTestReadFile(path)));
    // Collects the tables in document order, the order in which querySelectorAll lists them, so
    // that entry i on both sides is the same table.
    std::vector<const THtmlNode*> tables, stack{root.get()};
    while (!stack.empty()) {
      const THtmlNode* n = stack.back();
      stack.pop_back();
      if (n->Kind == hnElement && HtmlSameText(n->TagName, u"table")) tables.push_back(n);
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
    }
    // Must hold before the loop, which uses one index for both lists. If the two parsers saw a
    // different number of tables, every later comparison would be between unrelated ones.
    ASSERT_EQ(size_t(chromium.size()), tables.size()) << entry.first;
    for (size_t i = 0; i < tables.size(); ++i) {
      // Layout tables are left out because nothing is claimed about how they look; only those kept
      // as data have to appear as grids.
      if (IsPresentationTable(tables[i])) continue;
      const THtmlLayoutTableCensus c = TakeLayoutTableCensus(tables[i]);
      // The display and the last field are fixed, so a match means more than equal counts: a table
      // with 3 rows of 2 cells must come back as "table|3|2|true".
      const std::string ours = QStringLiteral("table|%1|%2|true").arg(c.Rows).arg(c.MaxCells).toStdString();
      const std::string theirs = chromium[qsizetype(i)].toStdString();
      const auto known = std::find_if(std::begin(kKnown), std::end(kKnown), [&](const auto& k) {
        return std::string(std::get<0>(k)) == entry.first && std::get<1>(k) == i;
      });
      // The entry is matched by file and by index among all tables of that file, layout tables
      // included, so index 11 is the line that starts with "11" in the expected list above.
      if (known != std::end(kKnown)) {
        EXPECT_NE(theirs, ours) << entry.first << " table " << i << " is a grid now: drop its known difference";
        std::printf("known difference, %s table %zu (%s): ours %s, chromium %s\n", entry.first, i, std::get<2>(*known), ours.c_str(), theirs.c_str());
      } else {
        EXPECT_EQ(theirs, ours) << entry.first << " table " << i;
      }
      ++dataTables;
    }
  }
  // One from the first newsletter and twelve from the second. Without a fixed number, the test
  // would also pass if every table were taken for layout and skipped.
  EXPECT_EQ(dataTables, 13);
}

namespace {

// Appends a new element and returns it, so calls can be nested to build a chain: Add(Add(body,
// "tr"), "td") puts a cell into a new row. The parent owns the node; the pointer returned is good
// only as long as the tree is.
THtmlNode* Add(THtmlNode* AParent, const char* ATag)
{
  auto n = std::make_unique<THtmlNode>(hnElement);
  n->TagName = QString::fromLatin1(ATag);
  return AParent->AppendChild(std::move(n));
}

}  // namespace

// Trees built directly, past the parser's depth cap: every walk keeps its own stack, and the
// counts stop at their limits.
TEST(LayoutClassify, DeepTreesAreWalkedWithoutRecursion)
{
  constexpr int kDepth = 10000;
  // Lives on the test's own stack and owns everything below it, so the whole depth is also torn
  // down when the test ends.
  THtmlNode root(hnDocument);
  THtmlNode* div = Add(&root, "div");
  THtmlNode* n = div;
  // Spans and divs take turns, starting with a span, so 5000 of the 10000 wrappers are divs.
  // Afterwards n is the innermost wrapper, a div.
  for (int i = 0; i < kDepth; ++i) n = Add(n, i % 2 ? "div" : "span");
  THtmlNode* table = Add(n, "table");
  THtmlNode* t = table;
  // Each turn adds four levels and leaves t at the new inner table, so there are 10000 tables
  // inside the first one, each the only content of its cell.
  for (int i = 0; i < kDepth; ++i) t = Add(Add(Add(Add(t, "tbody"), "tr"), "td"), "table");
  EXPECT_TRUE(ContainsTableDescendant(div));
  // The limit is far above the size of the tree, so this is an exact count: 10000 wrappers, the
  // first table and four elements for each of the 10000 turns, 50001 in all.
  EXPECT_EQ(CountDescendantElements(div, 1 << 30), kDepth + 1 + 4 * kDepth);
  EXPECT_EQ(CountDescendantTags(div, u"td", 40), 40);
  {
    const THtmlNestedCountScope scope(&root);
    // In the order of SeparateNestedCounts: elements, table, tr, img, a, p, div and the rest.
    // Elements, tables, rows and divs are present in their thousands and stand at their limits of
    // 96, 6, 32 and 24; the others don't occur and stay at 0.
    const std::array<int, 10> nested{96, 6, 32, 0, 0, 0, 24, 0, 0, 0};
    EXPECT_EQ(CountNestedContainerTags(div), nested);
    // The innermost wrapper has no div below it, so its div count must be 0 although the outer
    // one's is 24. An answer carried down from the outer wrapper would show here.
    EXPECT_EQ(CountNestedContainerTags(n), SeparateNestedCounts(n));
    EXPECT_FALSE(ContainsMultiColumnLayoutTable(div));
    EXPECT_FALSE(ContainsMultiColumnLayoutTable(n));
  }
  // None of these elements has a class or an id, yet a search for a single space is expected to
  // find enough of them to reach the limit of 7.
  EXPECT_EQ(CountClassIdDescendants(div, QStringLiteral(" "), 7), 7);
  EXPECT_TRUE(IsSingleColumnTable(table));
  // The same question as before, now that the scope has ended, so the answer comes from a fresh
  // walk of the full depth.
  EXPECT_FALSE(ContainsMultiColumnLayoutTable(div));
  // Rows of nested tables don't count towards this answer. The outer table has one row and one
  // cell of its own, which keeps it within the limits in spite of the 10000 rows below.
  EXPECT_TRUE(IsPresentationTable(table));
  THtmlTableCensus census;
  EXPECT_TRUE(TakeTableCensus(table, census));
  // This census does count nested rows, so it must reach all 10000 and not stop early.
  EXPECT_EQ(census.Rows, kDepth);
  // There is no link in the tree, so the answer is no whatever the depth; what matters is that the
  // question returns on a tree this deep.
  EXPECT_FALSE(HasBlockLinkWithTextBlocks(div));
  EXPECT_FALSE(HasBuilderStructureMarkers(div));

  THtmlNode groups(hnDocument);
  THtmlNode* g = Add(&groups, "table");
  // Table sections placed directly inside one another, 10000 of them, with the only row in the
  // innermost. The search for a single row has to go through all of them to find it.
  for (int i = 0; i < kDepth; ++i) g = Add(g, "tbody");
  Add(Add(g, "tr"), "td");
  const THtmlNode* row = nullptr;
  // Asked of the table itself, since g has moved on to the innermost section.
  EXPECT_TRUE(FindSingleTableRow(groups.Children[0].get(), row));
  const THtmlNode* cell = nullptr;
  EXPECT_TRUE(TrySingleCellTable(groups.Children[0].get(), cell));
  EXPECT_NE(cell, nullptr);
}

TEST(LayoutClassify, WideTreesStopAtTheirLimits)
{
  // Width is the other extreme: one parent with 100000 direct children, where a walk's list of
  // pending nodes grows long instead of its path.
  constexpr int kWidth = 100000;
  THtmlNode root(hnDocument);
  THtmlNode* div = Add(&root, "div");
  for (int i = 0; i < kWidth; ++i) Add(div, "span");
  EXPECT_EQ(CountDescendantTags(div, u"span", 40), 40);
  EXPECT_EQ(CountDescendantElements(div, 1 << 30), kWidth);
  // Spans alone, however many, are no block structure, and without an image there is no image
  // block.
  EXPECT_FALSE(HasBlockTextStructure(div));
  EXPECT_FALSE(IsLoneImageBlock(div));
  THtmlNode* table = Add(&root, "table");
  THtmlNode* body = Add(table, "tbody");
  for (int i = 0; i < kWidth; ++i) Add(Add(body, "tr"), "td");
  // Every row has to be looked at before the table can be called one column wide; a second cell in
  // the last one would change the answer.
  EXPECT_TRUE(IsSingleColumnTable(table));
  // The rows hold nothing that speaks for layout, and the cases above refuse such a table from the
  // fifth row on.
  EXPECT_FALSE(IsPresentationTable(table));
  EXPECT_FALSE(ContainsMultiColumnLayoutTable(table));
  // The layout census has no limit and gives the exact number of rows, unlike the tag count after
  // it, which stops at 8 of the same 100000.
  EXPECT_EQ(TakeLayoutTableCensus(table).Rows, kWidth);
  EXPECT_EQ(CountDescendantTags(table, u"tr", 8), 8);
}
