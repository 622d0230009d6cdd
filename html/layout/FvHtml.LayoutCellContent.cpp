/*
 * Answers questions about what a cell or subtree holds: images alone, a spacer, a single button
 * link, blocks that share one alignment, or an image with insets around it. Tests of appearance
 * carry styles down from the one passed in and pass over hidden subtrees, while two link look-ups
 * resolve against the default style and the structural tests read tags and attributes alone. Trees
 * are mostly walked with explicit stacks, children pushed in reverse where document order matters.
 * Results handed back by reference are reset on entry, except in MeasureSpacerLines, which adds to
 * what its caller holds; IsButtonCell joins it with the link and text look-ups.
 */
#include "html/layout/FvHtml.LayoutCellContent.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutClassify.h"
#include "html/layout/FvHtml.LayoutText.h"
#include "html/layout/FvHtml.StyledWalk.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace {

bool IsElement(const THtmlNode* ANode) { return ANode && ANode->Kind == hnElement; }



// As direct children of a cell these never count as content beside its tables: they are either
// table structure or elements that show nothing.
bool IsStructureOrHead(const THtmlNode* ANode)
{
  return IsLayoutTag(ANode, {u"table", u"tbody", u"thead", u"tfoot", u"tr", u"td", u"th", u"caption", u"colgroup", u"col", u"script", u"style",
                       u"meta", u"link", u"head"});
}

// Qt's trimmed also strips no-break spaces, so a paragraph holding nothing else reads as empty
// here; IsSpacerBox is what recognises such a paragraph.
QString PlainText(const THtmlNode* ANode) { return NodePlainText(ANode).trimmed(); }

QString ClassIdText(const THtmlNode* ANode)
{
  return ANode->Attr(u"class").trimmed().toLower() + u' ' + ANode->Attr(u"id").trimmed().toLower();
}

// The text must already be in lower case, or a reference written as &#xA0; would be missed.
bool HasNoBreakSpace(const QString& ALowerText)
{
  return ALowerText.contains(QChar(0xA0)) || ALowerText.contains(u"&nbsp;") || ALowerText.contains(u"&#160;") ||
         ALowerText.contains(u"&#xa0;");
}

// Without a line height of its own the style gets 1.2 times its font size, so 16 px gives 19.2,
// and never less than 1.
float LineHeightOf(const THtmlResolvedStyle& S) { return S.LineHeight > 0 ? S.LineHeight : std::max(1.0f, S.FontSize * 1.2f); }

// A missing, malformed, zero or negative span counts as one column.
int ColSpanOf(const THtmlNode* ACell)
{
  bool ok = false;
  const int v = ACell->Attr(u"colspan").trimmed().toInt(&ok);
  return ok && v >= 1 ? v : 1;
}

// The climb starts at the parent, so a table asked about itself gets the table around it.
const THtmlNode* EnclosingTableOf(const THtmlNode* ANode)
{
  for (const THtmlNode* p = ANode ? ANode->Parent : nullptr; p; p = p->Parent)
    if (IsLayoutTag(p, {u"table"})) return p;
  return nullptr;
}

// The rows of a table reached without entering nested tables or cells.
void TableRows(const THtmlNode* ANode, std::vector<const THtmlNode*>& ARows)
{
  std::vector<const THtmlNode*> stack;
  auto pushChildren = [&](const THtmlNode* N) {
    // Reversed pushing makes the stack yield children in document order, so the rows come out from
    // top to bottom.
    for (auto it = N->Children.rbegin(); it != N->Children.rend(); ++it) stack.push_back(it->get());
  };
  pushChildren(ANode);
  while (!stack.empty()) {
    const THtmlNode* c = stack.back();
    stack.pop_back();
    // A row is recorded but not entered, and nested tables and stray cells are passed over, so
    // rows of an inner table never mix with these.
    if (IsLayoutTag(c, {u"tr"})) ARows.push_back(c);
    else if (IsElement(c) && !IsLayoutTag(c, {u"table", u"td", u"th"})) pushChildren(c);
  }
}

// A child element with content of its own, as the alignment walk counts it.
bool HasDirectContent(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet, int ADepth);

bool HasDirectContentChild(const THtmlNode* AChild, const THtmlResolvedStyle& AParent, THtmlCssStylesheet* ASheet, int ADepth)
{
  if (AChild->Kind == hnText) return !IsLowBlank(AChild->Text);
  if (!IsElement(AChild)) return false;
  std::optional<THtmlResolvedStyle> own;
  const THtmlResolvedStyle& cs = ReadNodeStyle(AChild, AParent, ASheet, own);
  if (cs.Display == mdHidden) return false;
  if (IsLayoutTag(AChild, {u"br", u"img", u"button", u"input"})) return true;
  // Only inline children are searched further. Content inside a nested block belongs to that
  // block, which the alignment walk judges when it reaches it.
  return cs.Display == mdInline && HasDirectContent(AChild, cs, ASheet, ADepth + 1);
}

bool HasDirectContent(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet, int ADepth)
{
  // Bounds the recursion: content wrapped in more than 64 levels of inline elements counts as
  // none.
  if (ADepth > 64) return false;
  for (const auto& c : ANode->Children)
    if (HasDirectContentChild(c.get(), S, ASheet, ADepth)) return true;
  return false;
}

// Non-blank text below ANode outside tables and hidden elements.
bool HasVisibleTextOutsideTables(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet)
{
  bool found = false;
  WalkStyledTree(ANode, S, [&](const THtmlNode* c, const THtmlResolvedStyle& parent, THtmlResolvedStyle& cs, const auto&) {
    if (c->Kind == hnText) {
      // Plain assignment is enough, since the walk stops at the first non-blank text and the flag
      // cannot be cleared afterwards.
      found = !IsLowBlank(c->Text);
      return found ? hwsStop : hwsSkip;
    }
    if (!IsElement(c) || IsLayoutTag(c, {u"table"})) return hwsSkip;
    // Storing the style in the walk's slot is what makes it the parent style for the children
    // visited next.
    cs = ResolveNodeStyle(c, parent, ASheet);
    return cs.Display == mdHidden ? hwsSkip : hwsDescend;
  });
  return found;
}

}  // namespace

bool HasImageDescendant(const THtmlNode* ANode)
{
  // The node itself is not tested, only what lies below it, and no style is resolved, so a hidden
  // picture counts too.
  if (!ANode) return false;
  // One walk that ends at the first picture of either kind.
  std::vector<const THtmlNode*> stack;
  for (const auto& c : ANode->Children) stack.push_back(c.get());
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    if (IsLayoutTag(n, {u"img", u"picture"})) return true;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return false;
}

bool HasContentBesideTables(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  if (!ACell) return false;
  for (const auto& c : ACell->Children) {
    if (c->Kind == hnText) {
      if (!IsLowBlank(c->Text)) return true;
      continue;
    }
    if (!IsElement(c.get()) || IsStructureOrHead(c.get())) continue;
    if (ResolveNodeStyle(c.get(), AStyle, ASheet).Display == mdHidden) continue;
    // Tables are excluded only as direct children: a div around a table with text in it still
    // counts as content, because its plain text includes the table's.
    if (IsLayoutTag(c.get(), {u"img", u"picture"}) || HasImageDescendant(c.get()) || !PlainText(c.get()).isEmpty()) return true;
  }
  return false;
}

bool HasNonImageContent(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  if (!ACell) return false;
  for (const auto& c : ACell->Children) {
    if (c->Kind == hnText) {
      if (!IsLowBlank(c->Text)) return true;
      continue;
    }
    if (!IsElement(c.get()) || IsStructureOrHead(c.get())) continue;
    const THtmlResolvedStyle cs = ResolveNodeStyle(c.get(), AStyle, ASheet);
    if (cs.Display == mdHidden || cs.Display == mdImage || IsImageOnlyContent(c.get(), cs, ASheet)) continue;
    // A link around nothing but an image was passed over above, while a paragraph holding only a
    // no-break space is content: its trimmed text is empty, but the spacer test accepts it.
    if (!PlainText(c.get()).isEmpty() || HasImageDescendant(c.get()) || IsSpacerBox(c.get(), cs, ASheet)) return true;
  }
  return false;
}

bool IsSingleImageTable(const THtmlNode* ATable)
{
  if (!IsLayoutTag(ATable, {u"table"})) return false;
  // Each limit passed below exceeds the number it is compared with, so counting can stop early
  // without changing an answer: images stop at 3, and 2 already fails the test for exactly 1.
  auto count = [ATable](const char16_t* ATag, int ALimit) { return CountDescendantTags(ATable, ATag, ALimit); };
  if (count(u"img", 3) != 1) return false;
  if (count(u"p", 3) + count(u"ul", 2) + count(u"ol", 2) + count(u"li", 4) > 0) return false;
  for (const char16_t* h : {u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"})
    if (count(h, 2) > 0) return false;
  if (count(u"br", 6) > 1 || count(u"a", 4) > 2) return false;
  // A short label of up to 24 characters is tolerated here, though IsImageOnlyContent refuses any
  // text before it asks this test.
  if (PlainText(ATable).size() > 24) return false;
  return count(u"td", 4) + count(u"th", 4) <= 1 && count(u"tr", 4) <= 1;
}

// Every wrapper on the way holds a visible element, and each of those is image-only in turn.
bool IsImageOnlyContent(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  // Hidden children are dropped before they are pushed, so only the starting node needs this test;
  // a hidden one that has text fails at the text check in the loop.
  if (AStyle.Display == mdHidden && IsElement(ANode) && PlainText(ANode).isEmpty()) return false;
  struct TItem {
    const THtmlNode* Node;
    THtmlResolvedStyle Style;
  };
  std::vector<TItem> stack;
  stack.push_back({ANode, AStyle});
  while (!stack.empty()) {
    const TItem item = std::move(stack.back());
    stack.pop_back();
    const THtmlNode* n = item.Node;
    if (!IsElement(n) || !PlainText(n).isEmpty()) return false;
    if (item.Style.Display == mdImage) continue;
    // A table is judged by its counts instead of being walked, since rows and cells are not among
    // the wrappers accepted below.
    if (IsLayoutTag(n, {u"table"})) {
      if (!IsSingleImageTable(n)) return false;
      continue;
    }
    if (!IsLayoutTag(n, {u"a", u"div", u"span", u"center", u"picture"})) return false;
    bool tested = false;
    for (const auto& c : n->Children) {
      if (c->Kind == hnText) {
        if (!IsLowBlank(c->Text)) return false;
        continue;
      }
      if (!IsElement(c.get())) continue;
      THtmlResolvedStyle cs = ResolveNodeStyle(c.get(), item.Style, ASheet);
      if (cs.Display == mdHidden) continue;
      stack.push_back({c.get(), std::move(cs)});
      tested = true;
    }
    // An empty wrapper fails the whole subtree even beside an image: a div holding an empty span
    // and an img pushes both, and the span then ends here with nothing tested.
    if (!tested) return false;
  }
  return true;
}

bool IsSpacerBox(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet*)
{
  if (!IsElement(ANode)) return false;
  const QString st = ANode->Attr(u"style").trimmed().toLower();
  if (AStyle.Display == mdRule || AStyle.BorderWidth > 0 || AStyle.BorderRadius > 0 || AStyle.PaddingLeft > 0 || AStyle.PaddingTop > 0 ||
      AStyle.PaddingRight > 0 || AStyle.PaddingBottom > 0 || AStyle.HeightPx > 0 || AStyle.BackgroundColor != 0 ||
      !IsLowBlank(AStyle.BackgroundImageUrl))
    return true;
  // These are looked for as plain fragments of the style text, so the value does not matter and
  // "height:" is also found inside "line-height:".
  for (const char* f : {"min-height", "height:", "background", "border", "padding"})
    if (st.contains(QLatin1String(f))) return true;
  // Other elements need a painted or sized box to count as spacers; a bare span with a no-break
  // space is not one.
  if (!IsLayoutTag(ANode, {u"div", u"p", u"center"})) return false;
  // What its serialised HTML would show: a no-break space in any text (as a character or a
  // reference) or a line-break element.
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText && HasNoBreakSpace(n->Text.toLower())) return true;
    if (n != ANode && IsLayoutTag(n, {u"br"})) return true;
    for (const auto& c : n->Children) stack.push_back(c.get());
  }
  return false;
}

// ---- Builder cell tests ----

bool CollectLinkTarget(const THtmlNode* ANode, THtmlCssStylesheet* ASheet, int& ACount, bool& AHasPercentWidth)
{
  // Succeeds when the links with an href all share one target, compared without regard to case.
  // Two links to the same address give a count of 2; a second, different address ends the walk at
  // once, so the outputs are complete only on success.
  ACount = 0;
  AHasPercentWidth = false;
  if (!ANode) return false;
  QString first;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (IsLayoutTag(n, {u"a"})) {
      const QString href = n->Attr(u"href").trimmed();
      if (!IsLowBlank(href)) {
        ++ACount;
        // Resolved against the default style, so a percentage width must come from the link's own
        // rules, not from its surroundings.
        if (ResolveNodeStyle(n, DefaultResolvedStyle(), ASheet).WidthPercent > 0) AHasPercentWidth = true;
        if (ACount == 1) first = href;
        else if (href.compare(first, Qt::CaseInsensitive) != 0) return false;
      }
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return ACount > 0;
}

QString TextOutsideLinks(const THtmlNode* ANode)
{
  QString out;
  std::vector<const THtmlNode*> stack;
  if (ANode) stack.push_back(ANode);
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    // Pieces are joined without separators, which is enough for a caller that asks only whether
    // anything is left. Every a element is left out, with or without an href.
    if (n->Kind == hnText) out += n->Text;
    else if (!IsLayoutTag(n, {u"a"}))
      for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

void MeasureSpacerLines(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet, bool& AAfterLink,
                        float& ASpaceAbove, float& ASpaceBelow)
{
  if (!ANode) return;
  auto measure = [&](const THtmlResolvedStyle& S) {
    float& target = AAfterLink ? ASpaceBelow : ASpaceAbove;
    // The tallest line wins and lines are not added up: three line breaks at a line height of 20
    // before the link give 20 above, not 60.
    target = std::max(target, LineHeightOf(S));
  };
  WalkStyledTree(ANode, AStyle, [&](const THtmlNode* n, const THtmlResolvedStyle& AParent, THtmlResolvedStyle& s, const auto&) {
    // Tested before any style is resolved, so even a hidden link switches the measuring from above
    // to below. Its own contents are never measured.
    if (IsLayoutTag(n, {u"a"})) {
      AAfterLink = true;
      return hwsSkip;
    }
    if (n->Kind == hnText) {
      if (HasNoBreakSpace(n->Text.toLower())) measure(AParent);
      return hwsSkip;
    }
    if (!IsElement(n)) return hwsSkip;
    s = ResolveNodeStyle(n, AParent, ASheet);
    if (s.Display == mdHidden) return hwsSkip;
    if (!IsLayoutTag(n, {u"br"})) return hwsDescend;
    // A line break takes the height of the line it stands in, hence the parent's style and not its
    // own.
    measure(AParent);
    return hwsSkip;
  });
}

bool InButtonContainer(const THtmlNode* ANode)
{
  int seen = 0;
  // The node itself is the first of at most 12 looked at, and nodes that are not elements use up
  // the allowance too.
  for (const THtmlNode* n = ANode; n && seen < 12; n = n->Parent, ++seen) {
    if (!IsElement(n)) continue;
    const QString t = ClassIdText(n);
    if (t.contains(u"cta-button-container") || t.contains(u"button-container") || t.contains(u"button-wrapper")) return true;
  }
  return false;
}

bool SpansFullWidthChain(const THtmlNode* ACell)
{
  if (!IsLayoutTag(ACell, {u"td", u"th"})) return false;
  const THtmlNode* cell = ACell;
  // Each round moves from a cell to its table and then to the cell around that table. Running out
  // of tables or cells means nothing narrower was found; after 16 rounds the answer is also true.
  for (int i = 0; i < 16; ++i) {
    const THtmlNode* table = EnclosingTableOf(cell);
    if (!cell || !table) return true;
    std::vector<const THtmlNode*> rows;
    TableRows(table, rows);
    int widest = 0;
    for (const THtmlNode* row : rows) {
      int width = 0;
      for (const auto& c : row->Children)
        if (IsLayoutTag(c.get(), {u"td", u"th"})) width += ColSpanOf(c.get());
      widest = std::max(widest, width);
    }
    // In a table whose widest row spans 2 columns, a cell without colspan fails and one with
    // colspan 2 passes. A table one column wide constrains nothing.
    if (widest > 1 && ColSpanOf(cell) < widest) return false;
    cell = nullptr;
    for (const THtmlNode* p = table->Parent; p; p = p->Parent)
      if (IsLayoutTag(p, {u"td", u"th"})) {
        cell = p;
        break;
      }
    if (!cell) return true;
  }
  return true;
}

namespace {

// A thead comes before the table's bodies and rows: the look ends at the first of those.
bool TableHasHead(const THtmlNode* ATable)
{
  if (!ATable) return false;
  for (const auto& c : ATable->Children) {
    if (IsLayoutTag(c.get(), {u"thead"})) return true;
    if (IsLayoutTag(c.get(), {u"tbody", u"tr", u"tfoot"})) return false;
  }
  return false;
}

}  // namespace

bool IsButtonCell(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* ASheet, float& ASpaceAbove,
                  float& ASpaceBelow)
{
  ASpaceAbove = ASpaceBelow = 0;
  if (!IsElement(ACell)) return false;
  // Every cell is asked: the counts first, the walks over text and styles only for candidates.
  const std::array<int, 16> counts =
      CountDescendantTagsEach(ACell, {{u"tr", 4}, {u"td", 4}, {u"th", 4}, {u"img", 2}, {u"table", 3}});
  const int rows = counts[0];
  const int cells = counts[1] + counts[2];
  const int images = counts[3];
  // The counts cover only what is nested in the cell, so a button built as an inner table of up to
  // two rows and two cells still qualifies.
  if (rows > 2 || cells > 2 || images != 0) return false;
  const int tables = counts[4];
  int links = 0;
  bool percent = false;
  if (!CollectLinkTarget(ACell, ASheet, links, percent)) return false;
  if (StyledDisplayText(NodePlainText(ACell), ACellStyle).size() > 64) return false;
  // Any displayed text beside the link makes the cell prose with a link in it, not a button.
  if (!StyledDisplayText(TextOutsideLinks(ACell), ACellStyle).isEmpty()) return false;
  // A table with a head row is data: a link alone in its bordered cell is an entry, not a call
  // to action, and wraps like the text around it.
  if (TableHasHead(EnclosingTableOf(ACell))) return false;
  bool afterLink = false;
  // Measured only once the cheaper tests have passed; until then both outputs stay 0. The last
  // condition can still fail after this, so the spaces mean something only with a true result.
  MeasureSpacerLines(ACell, ACellStyle, ASheet, afterLink, ASpaceAbove, ASpaceBelow);
  if (tables <= 1 && links == 1) return true;
  // The second accepted form has the same target linked twice across two nested tables. It must
  // also have a percentage width, a button container around it and full-width cells all the way
  // out.
  return tables == 2 && links == 2 && percent && InButtonContainer(ACell) && SpansFullWidthChain(ACell);
}

bool HasBuilderColumnClass(const THtmlNode* ANode)
{
  if (!IsElement(ANode)) return false;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    // Without either attribute the text is a lone space, which holds none of the names.
    if (n->FindAttribute(u"class") || n->FindAttribute(u"id")) {
      // The space that joins class and id also ends the class text, so a class of just "u-row"
      // becomes "u-row " and matches. " u-col" needs a space before it: "x u-col" matches, a class
      // that begins with "u-col" does not.
      const QString t = ClassIdText(n);
      for (const char* f : {"mj-column-per-", "mj-outlook-group-fix", "u-row-container", "u-row ", " u-col"})
        if (t.contains(QLatin1String(f))) return true;
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it)
      if (IsElement(it->get())) stack.push_back(it->get());
  }
  return false;
}

bool UniformBlockAlignment(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* ASheet,
                           THtmlTextAlign& AAlign)
{
  AAlign = mtaAuto;
  if (!IsElement(ACell)) return false;
  bool set = false, uniform = true;
  // The first alignment offered sets the result and later ones must equal it. Center followed by
  // left puts the result back to auto and returns false, which ends the walk.
  const auto agrees = [&](THtmlTextAlign AOne) {
    if (!set) {
      AAlign = AOne;
      set = true;
    } else if (AOne != AAlign) {
      AAlign = mtaAuto;
      uniform = false;
    }
    return uniform;
  };
  WalkReadElements(ACell, ACellStyle, ASheet, [&](const THtmlNode* node, const THtmlResolvedStyle& s, const THtmlResolvedStyle& parentStyle) {
    if (s.Display == mdHidden || IsLayoutTag(node, {u"table"})) return hwsSkip;
    // An inline block of the cell's own stands where the cell's edge puts it, whatever edge its
    // text takes.
    if (s.IsInlineBlock && node->Parent == ACell && parentStyle.TextAlign != mtaAuto && !agrees(parentStyle.TextAlign)) return hwsStop;
    if (IsLayoutTag(node, {u"p", u"div", u"center", u"li", u"blockquote", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6"})) {
      // Blocks without direct content have no say: in a left-aligned div that holds only a centred
      // paragraph, the paragraph alone decides and the result is center. A center element also has
      // a say through text deeper inside it.
      const bool considered =
          HasDirectContent(node, s, ASheet, 0) || (IsLayoutTag(node, {u"center"}) && HasVisibleTextOutsideTables(node, s, ASheet));
      if (considered && s.TextAlign != mtaAuto && !agrees(s.TextAlign)) return hwsStop;
    }
    return hwsDescend;
  });
  // With no block or inline block to decide, the answer is false and the alignment stays auto.
  return uniform && set;
}

bool LinkHasOwnSurface(const THtmlNode* ANode, const QString& AHref, THtmlCssStylesheet* ASheet)
{
  std::vector<const THtmlNode*> stack;
  if (ANode) stack.push_back(ANode);
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    // A blank address matches every link. A matching link is judged by its own style and not
    // entered, while a link to another target is searched like any other element.
    if (IsLayoutTag(n, {u"a"}) && (IsLowBlank(AHref) || n->Attr(u"href").trimmed().compare(AHref.trimmed(), Qt::CaseInsensitive) == 0)) {
      const THtmlResolvedStyle s = ResolveNodeStyle(n, DefaultResolvedStyle(), ASheet);
      if (s.BackgroundColor != 0 || s.HasLinearGradient || !IsLowBlank(s.BackgroundImageUrl)) return true;
      continue;
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return false;
}

bool SpacerCellHeight(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* ASheet, float& AHeight)
{
  AHeight = 0;
  if (!IsElement(ACell)) return false;
  // The added spaces make this a whole-word match, so a longer class name that merely begins with
  // the same letters does not count.
  if (!(u' ' + ACell->Attr(u"class").trimmed().toLower() + u' ').contains(u" rio-spacer ")) return false;
  if (HasImageDescendant(ACell) || CountDescendantTags(ACell, u"table", 1) > 0) return false;
  // No-break spaces are allowed, since a spacer often holds one to keep its box open; any other
  // text disqualifies the cell.
  if (!NormalizeWhitespace(NodePlainText(ACell).replace(QChar(0xA0), u' '), false, false).trimmed().isEmpty()) return false;
  struct TItem {
    const THtmlNode* Node;
    THtmlResolvedStyle Parent;
  };
  std::vector<TItem> stack;
  for (auto it = ACell->Children.rbegin(); it != ACell->Children.rend(); ++it)
    if (IsElement(it->get())) stack.push_back({it->get(), ACellStyle});
  while (!stack.empty()) {
    const TItem item = std::move(stack.back());
    stack.pop_back();
    const THtmlResolvedStyle s = ResolveNodeStyle(item.Node, item.Parent, ASheet);
    if (s.Display == mdHidden) continue;
    // The tallest box decides, nested or not: boxes of 20 and 30 one after the other give 30, and
    // a 10 inside a 40 gives 40. The cell's own height is not read.
    if (s.HeightPx > 0) AHeight = std::max(AHeight, s.HeightPx);
    for (auto it = item.Node->Children.rbegin(); it != item.Node->Children.rend(); ++it)
      if (IsElement(it->get())) stack.push_back({it->get(), s});
  }
  return AHeight > 0;
}

float BorderSideWidth(const THtmlResolvedStyle& AStyle, THtmlBorderEdge AEdge)
{
  if (!AStyle.BorderEdges.Has(AEdge)) return 0;
  const float own = std::max(0.0f, AStyle.BorderSideWidths[AEdge]);
  // A side's own width comes before the shared one: with a shared width of 1 and a left width of
  // 3, left gives 3 and a drawn top side without its own width gives 1. A side not marked as drawn
  // was already given 0.
  return own > 0 ? own : std::max(0.0f, AStyle.BorderWidth);
}

THtmlCellImageInsets FindCellImageInsets(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* ASheet)
{
  THtmlCellImageInsets out;
  if (!IsElement(ACell)) return out;
  // Margins and paddings add up over the image and its wrappers, and a negative margin counts as
  // 0: an image margin of 5 inside a div padding of 10 insets that side by 15.
  auto addBox = [&out](const THtmlResolvedStyle& s) {
    out.Left += std::max(0.0f, s.MarginLeft) + std::max(0.0f, s.PaddingLeft);
    out.Top += std::max(0.0f, s.MarginTop) + std::max(0.0f, s.PaddingTop);
    out.Right += std::max(0.0f, s.MarginRight) + std::max(0.0f, s.PaddingRight);
    out.Bottom += std::max(0.0f, s.MarginBottom) + std::max(0.0f, s.PaddingBottom);
  };
  // When the image is found, the walk's ancestors are its wrappers.
  WalkStyledTree(ACell, ACellStyle, [&](const THtmlNode* child, const THtmlResolvedStyle& AParent, THtmlResolvedStyle& s,
                                        const std::vector<THtmlStyledFrame>& stack) {
    if (!IsElement(child)) return hwsSkip;
    s = ResolveNodeStyle(child, AParent, ASheet);
    if (s.Display == mdHidden) return hwsSkip;
    if (s.Display != mdImage && !IsLayoutTag(child, {u"img"})) return hwsDescend;
    // A block image is placed by its auto side margins, which text-align does not move.
    if ((s.Display == mdBlock || (s.Display == mdImage && s.ReplacedIsBlock)) && s.MarginLeftAuto) out.Align = s.MarginRightAuto ? mtaCenter : mtaRight;
    else if (s.TextAlign != mtaAuto) out.Align = s.TextAlign;
    // The image's own box goes in first; its alignment, settled just above, keeps the wrappers
    // from changing it unless it is still auto.
    addBox(s);
    // The innermost wrapper's alignment comes before the outer ones'; the cell itself is no wrapper.
    for (size_t i = stack.size(); i-- > 1;) {
      // The index runs from the innermost frame down to 1 and never reaches 0, the cell: with
      // three frames it visits 2 and then 1.
      const THtmlStyledFrame& w = stack[i];
      if (!IsLayoutTag(w.Node, {u"a", u"div", u"p", u"center", u"span", u"picture", u"table", u"thead", u"tbody", u"tfoot", u"tr",
                                u"td", u"th"}))
        continue;
      if (out.Align == mtaAuto) out.Align = w.Style.TextAlign;
      addBox(w.Style);
    }
    // Only the first visible image in document order is measured; a cell without one returns the
    // untouched defaults.
    return hwsStop;
  });
  return out;
}
