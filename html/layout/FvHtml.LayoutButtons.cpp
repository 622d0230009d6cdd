/*
 * Decides whether an HTML element can be drawn as one button, and folds the look of a link, its
 * cell and its table into one style with a label and an address. TryExtractButton enters Extract,
 * which tests a node itself and otherwise goes down through its children until the first hit. For
 * a link, the box around it is gathered first, the link's own paint and the shrink rules then
 * correct it, and the label's font goes on last. These steps write to the same style, so their
 * order decides which source wins. Styles are resolved anew from the tree and the sheet; the one
 * lasting state is the hook, installed once per process.
 */
#include "html/layout/FvHtml.LayoutButtons.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutClassify.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/layout/FvHtml.LayoutTableWidths.h"
#include "html/layout/FvHtml.LayoutText.h"
#include "html/layout/FvHtml.LayoutWrappers.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

// Mail markup nests buttons shallowly; deeper searches are hostile input.
constexpr int kMaxSearchDepth = 96;
// Counted in UTF-16 code units and tested on the text of cells and tables. IsButtonLink asks of a
// link's own label just that it is not empty.
constexpr int kMaxLabelLength = 64;

bool IsA(const THtmlNode* ANode) { return IsLayoutTag(ANode, {u"a"}); }
QString ClassText(const THtmlNode* ANode) { return ANode->Attr(u"class").toLower(); }
bool ClassHasButtonOrCta(const THtmlNode* ANode)
{
  const QString c = ClassText(ANode);
  return c.contains(QLatin1String("button")) || c.contains(QLatin1String("cta"));
}
QString TrimmedHref(const THtmlNode* ANode) { return ANode->Attr(u"href").trimmed(); }

// A corner radius alone paints nothing (a link rounded inside its painted cell).
bool HasSurface(const THtmlResolvedStyle& S)
{
  // Colour 0 counts as no background, and a border counts only with all four edges, so a link with
  // a mere bottom rule has no surface.
  return S.BackgroundColor != 0 || !IsLowBlank(S.BackgroundImageUrl) || HasFullBorder(S) || S.HasShadow;
}
bool HasShape(const THtmlResolvedStyle& S) { return HasFullBorder(S) || S.BorderRadius > 0 || S.HasShadow; }
bool IsPainted(const THtmlResolvedStyle& S)
{
  // Looser than HasSurface: a border on some edges or a bare radius is enough here.
  return S.BackgroundColor != 0 || !IsLowBlank(S.BackgroundImageUrl) || S.BorderWidth > 0 || S.BorderRadius > 0 || S.HasShadow;
}
bool HasWidth(const THtmlResolvedStyle& S) { return S.WidthPx > 0 || S.WidthPercent > 0; }
// HasWidth looks at the numbers alone; a width given as an intrinsic size has to be ruled out as
// well.
bool HasNoWidthAtAll(const THtmlResolvedStyle& S) { return !HasWidth(S) && S.WidthIntrinsicSize.Kind == misNone; }

// The label's text as a browser's innerText reads it: inline elements join their texts as they
// stand (a footnote link's bracket spans read "[1]"), block-level boxes and line breaks part
// them, hidden elements give nothing.
void AppendLabelText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet, QString& AOut, int ADepth)
{
  for (const auto& child : ANode->Children) {
    const THtmlNode* c = child.get();
    if (c->Kind == hnText) {
      // Decoding comes first, because a no-break space may be written as an entity until then.
      AOut += DecodeHtmlTwice(c->Text).replace(QChar(0xA0), u' ');
      continue;
    }
    if (c->Kind != hnElement || IsLayoutTag(c, {u"style", u"script"})) continue;
    if (IsLayoutTag(c, {u"br"})) {
      AOut += u' ';
      continue;
    }
    // Elements past the limit are left out of the label, while text nodes and line breaks at this
    // level are still read.
    if (ADepth >= kMaxSearchDepth) continue;
    const THtmlResolvedStyle cs = ResolveNodeStyle(c, AStyle, ASheet);
    if (cs.Display == mdHidden) continue;
    // The text "Buy" followed by a block holding "now" gives "Buy now " here, whereas an inline
    // element in its place gives "Buynow".
    const bool parts = cs.Display != mdInline && cs.Display != mdImage && !cs.IsInlineBlock;
    if (parts) AOut += u' ';
    AppendLabelText(c, cs, ASheet, AOut, ADepth + 1);
    if (parts) AOut += u' ';
  }
}

}  // namespace

QString ButtonLabelText(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return {};
  QString text;
  if (ANode->Kind == hnText) text = DecodeHtmlTwice(ANode->Text).replace(QChar(0xA0), u' ');
  else AppendLabelText(ANode, AStyle, ASheet, text, 0);
  return StyledDisplayText(text, AStyle);
}

namespace {

QString Label(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet) { return ButtonLabelText(ANode, AStyle, ASheet); }

THtmlResolvedStyle Merged(const THtmlResolvedStyle& AOuter, const THtmlResolvedStyle& AInner)
{
  // The result is built in a fresh style, so a caller may assign it to one of the arguments, as in
  // AButton = Merged(frame, AButton).
  THtmlResolvedStyle out;
  MergeWrapperStyle(out, AOuter, AInner);
  return out;
}

bool DeclaresWidth(const THtmlNode* ANode, QString& AValue)
{
  // Reads the inline style attribute alone; widths from the sheet or from a width attribute do not
  // count. "auto" counts as declared, so callers that need a real width test for it themselves.
  return StyleDeclarationValue(ANode->Attr(u"style"), QStringLiteral("width"), AValue) && !IsLowBlank(AValue);
}

// An inline width declaration decides (only "auto" shrinks); without one, inline-block display
// or a button table without a width does.
bool ShrinksToContent(const THtmlNode* ANode, const THtmlResolvedStyle& S, bool ANoWidthTable)
{
  QString width;
  // "width: 200px; display: inline-block" ends here with false, and the display is not asked.
  if (DeclaresWidth(ANode, width)) return HtmlSameText(width.trimmed(), u"auto");
  return S.IsInlineBlock || ANode->Attr(u"style").toLower().contains(QLatin1String("inline-block")) || ANoWidthTable;
}

// The outermost td/th between ANode and ATable.
const THtmlNode* OutermostCellBelow(const THtmlNode* ANode, const THtmlNode* ATable)
{
  // Later hits replace earlier ones on the way up, so the cell closest to ATable remains. For a
  // link inside a nested table this is ATable's own cell, not the inner one.
  const THtmlNode* cell = nullptr;
  for (const THtmlNode* p = ANode->Parent; p && p != ATable; p = p->Parent)
    if (IsLayoutTag(p, {u"td", u"th"})) cell = p;
  return cell;
}
const THtmlNode* NearestCellBelow(const THtmlNode* ANode, const THtmlNode* ATable)
{
  // Stops at the first cell on the way up; it differs from OutermostCellBelow when tables are
  // nested between the two.
  for (const THtmlNode* p = ANode->Parent; p && p != ATable; p = p->Parent)
    if (IsLayoutTag(p, {u"td", u"th"})) return p;
  return nullptr;
}

// Whether the link's cell is the only one of its row (or it is in no table row). Only then is
// the table's width the button's: a link among other cells fills its own cell, not the table.
bool AloneInItsRow(const THtmlNode* ALink)
{
  for (const THtmlNode* p = ALink ? ALink->Parent : nullptr; p && p->Kind == hnElement; p = p->Parent) {
    if (IsLayoutTag(p, {u"table"})) return true;
    if (!IsLayoutTag(p, {u"tr"})) continue;
    int cells = 0;
    // The link's own cell is one of those counted, and an empty spacer cell beside it counts too,
    // so it makes the answer false.
    for (const auto& c : p->Children)
      if (IsLayoutTag(c.get(), {u"td", u"th"}) && ++cells > 1) return false;
    return true;
  }
  return true;
}

// The button table of a link, with the style its width is judged by.
const THtmlNode* ButtonTableOf(const THtmlNode* ALink, THtmlCssStylesheet* ASheet, THtmlResolvedStyle& ATableStyle)
{
  const THtmlNode *table = nullptr, *cell = nullptr;
  THtmlResolvedStyle cellStyle;
  // A decorated table wins at whatever level it lies; the nearest table is tried only after that.
  // When the result is null, ATableStyle has not been written.
  if (FindDecoratedLinkCell(ALink, ASheet, table, cell, ATableStyle, cellStyle)) return table;
  table = EnclosingTable(ALink);
  if (table && IsButtonTable(table)) {
    ATableStyle = ResolveNodeStyle(table, DefaultResolvedStyle(), ASheet);
    return table;
  }
  return nullptr;
}

void TakeButtonWidth(const THtmlResolvedStyle& ATable, const THtmlResolvedStyle& ACell, THtmlResolvedStyle& AFrame)
{
  // The table's percentage comes first, then its pixels, then the cell's pixels. The other field
  // is cleared when the table decides, so that a percentage and a pixel width do not compete.
  if (ATable.WidthPercent > 0) {
    AFrame.WidthPx = 0;
    AFrame.WidthPercent = ATable.WidthPercent;
  } else if (ATable.WidthPx > 0) {
    AFrame.WidthPx = ATable.WidthPx;
    AFrame.WidthPercent = 0;
  } else if (ACell.WidthPx > 0) {
    AFrame.WidthPx = ACell.WidthPx;
    // A content-box width leaves out padding and border, but the frame is marked border-box below.
    // A cell width of 160 with paddings of 20 and 20 becomes 200 before the border's share is
    // added.
    if (ACell.BoxSizingKind == mbxContentBox)
      AFrame.WidthPx += ACell.PaddingLeft + ACell.PaddingRight + BoxInsetExtent(0, 0, ACell.BorderWidth);
  } else {
    // Neither source has a usable width, a percentage on the cell included: the frame keeps the
    // width and box sizing the merge gave it.
    return;
  }
  AFrame.BoxSizingKind = mbxBorderBox;
}

// Layers the styles from the outside in: a decorated outer table and cell, the button table and
// its cell, then the caller's AButton innermost. The widths are corrected afterwards, by rules
// that look at the link itself. AButton stays as it was when the node is no link or no button
// table is found.
void ApplyButtonBoxGeometry(const THtmlNode* ALink, THtmlCssStylesheet* ASheet, THtmlResolvedStyle& AButton)
{
  if (!IsA(ALink)) return;
  const THtmlNode* table = EnclosingTable(ALink);
  const THtmlNode* cell = table && IsButtonTable(table) ? NearestCellBelow(ALink, table) : nullptr;
  // The table around the link is preferred. The opposite nesting, a table inside the link, is
  // searched only when the first gives no cell, and that search sets both pointers anew.
  if (!cell && !FindButtonTableInsideLink(ALink, ASheet, table, cell)) return;
  if (!cell) return;
  const THtmlResolvedStyle tableStyle = ResolveNodeStyle(table, DefaultResolvedStyle(), ASheet);
  const THtmlResolvedStyle cellStyle = ResolveNodeStyle(cell, tableStyle, ASheet);
  const THtmlResolvedStyle linkStyle = ResolveNodeStyle(ALink, DefaultResolvedStyle(), ASheet);
  THtmlResolvedStyle frame = Merged(tableStyle, cellStyle);
  if (AloneInItsRow(ALink)) TakeButtonWidth(tableStyle, cellStyle, frame);
  else frame.WidthPx = frame.WidthPercent = 0;
  const THtmlNode *outer = nullptr, *outerCell = nullptr;
  THtmlResolvedStyle outerTable, outerCellStyle;
  // The search may return the very table already used; merging it a second time is avoided.
  if (FindDecoratedLinkCell(ALink, ASheet, outer, outerCell, outerTable, outerCellStyle) && outer != table) {
    frame = Merged(Merged(outerTable, outerCellStyle), frame);
    // An outer table without a width takes its size from its content, so a width of the inner
    // table must not fix the button. The caller's width is dropped too, unless the link's own
    // style states one.
    if (IsLowBlank(outer->Attr(u"width")) && !HasWidth(outerTable)) {
      frame.WidthPx = frame.WidthPercent = 0;
      if (HasNoWidthAtAll(linkStyle)) AButton.WidthPx = AButton.WidthPercent = 0;
    }
  }
  const bool linkHasWidth = HasWidth(linkStyle);
  // A painted inline-block link without a width is as wide as its text, so the frame's width must
  // not be put on it below.
  const bool linkIsChip = linkStyle.IsInlineBlock && !linkHasWidth && IsPainted(linkStyle);
  AButton = Merged(frame, AButton);
  // The link's percentage replaces pixels from the merge: a link at 100% in a frame 300 wide ends
  // with WidthPx 0 and WidthPercent 100.
  if (linkStyle.WidthPercent > 0) {
    AButton.WidthPx = 0;
    AButton.WidthPercent = linkStyle.WidthPercent;
    AButton.BoxSizingKind = mbxBorderBox;
  }
  // The frame's heights only fill gaps; a height already in the merged style stays.
  if (AButton.HeightPx <= 0) AButton.HeightPx = frame.HeightPx;
  if (AButton.MinHeightPx <= 0) AButton.MinHeightPx = frame.MinHeightPx;
  // Comes after the merge, which may have brought a width back. In a frame 240 wide, a chip ends
  // with 0 and another link without a width ends with 240.
  if (linkIsChip) {
    AButton.WidthPx = AButton.WidthPercent = 0;
  } else if (!linkHasWidth && HasWidth(frame)) {
    AButton.WidthPx = frame.WidthPx;
    AButton.WidthPercent = frame.WidthPercent;
    AButton.BoxSizingKind = mbxBorderBox;
  }
}

// The text properties of the last element holding text (the label's own look).
void ApplyButtonTextStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet,
                          THtmlResolvedStyle& AButton, int ADepth)
{
  // AParentStyle has to be the parent's style, since the node is resolved here; passing the node's
  // own style would apply relative values such as a font size twice.
  if (!ANode || ANode->Kind != hnElement || ADepth > kMaxSearchDepth) return;
  const THtmlResolvedStyle S = ResolveNodeStyle(ANode, AParentStyle, ASheet);
  if (S.Display == mdHidden) return;
  bool hasText = false;
  // Looks at direct text children, and text that StyledDisplayText reduces to nothing does not
  // count.
  for (const auto& child : ANode->Children)
    if (child->Kind == hnText && !StyledDisplayText(NodePlainText(child.get()), S).isEmpty()) {
      hasText = true;
      break;
    }
  // The descent ends at an element with text of its own, so one bold word inside a plain label
  // does not make the label bold. Otherwise the children are visited in order, and a later one
  // with text overwrites what an earlier one set.
  if (!hasText) {
    for (const auto& child : ANode->Children) ApplyButtonTextStyle(child.get(), S, ASheet, AButton, ADepth + 1);
    return;
  }
  AButton.FontColor = S.FontColor;
  AButton.FontFamily = S.FontFamily;
  AButton.FontSize = S.FontSize;
  AButton.LineHeight = S.LineHeight;
  AButton.LetterSpacing = S.LetterSpacing;
  AButton.Bold = S.Bold;
  AButton.Italic = S.Italic;
  AButton.Underline = S.Underline;
  AButton.StrikeThrough = S.StrikeThrough;
  AButton.TextTransform = S.TextTransform;
  AButton.TextDirection = S.TextDirection;
  AButton.UnicodeBidiKind = S.UnicodeBidiKind;
  // A span directly in the link may carry the side paddings, which fill in where the button has
  // none. Vertical padding is not taken over, as on an inline box it does not raise the line.
  if (IsA(ANode->Parent) && S.Display == mdInline) {
    if (AButton.PaddingLeft <= 0) AButton.PaddingLeft = S.PaddingLeft;
    if (AButton.PaddingRight <= 0) AButton.PaddingRight = S.PaddingRight;
  }
}

// AButton becomes the link's style ALink, keeping the background and the border gathered from
// its cell and table where the link has none of its own.
void TakeOwnSurface(const THtmlResolvedStyle& ALink, THtmlResolvedStyle& AButton)
{
  // Copied first, because the next assignment overwrites all gathered fields. Width, paddings and
  // radius are from then on the link's; Extract may fill a missing width again from the table
  // constraints.
  const THtmlResolvedStyle gathered = AButton;
  AButton = ALink;
  // The background is kept or replaced as a whole: a colour on the link also drops the cell's
  // image and gradient instead of mixing with them.
  const bool ownBackground = ALink.BackgroundColor != 0 || !IsLowBlank(ALink.BackgroundImageUrl) || ALink.HasLinearGradient;
  if (!ownBackground) {
    AButton.BackgroundColor = gathered.BackgroundColor;
    AButton.BackgroundImageUrl = gathered.BackgroundImageUrl;
    AButton.HasLinearGradient = gathered.HasLinearGradient;
    AButton.LinearGradientAngleDeg = gathered.LinearGradientAngleDeg;
    AButton.LinearGradientStops = gathered.LinearGradientStops;
  }
  // A border on even one edge of the link keeps the gathered one out, and a gathered border that
  // does not go all round is not the button's outline.
  if (ALink.BorderWidth <= 0 && HasFullBorder(gathered)) {
    AButton.BorderColor = gathered.BorderColor;
    AButton.BorderWidth = gathered.BorderWidth;
    AButton.BorderDashed = gathered.BorderDashed;
    AButton.BorderEdges = gathered.BorderEdges;
    AButton.BorderSideWidths = gathered.BorderSideWidths;
    AButton.BorderSideColors = gathered.BorderSideColors;
  }
}

bool IsButtonTableElement(const THtmlNode* ATable, const THtmlResolvedStyle& S, THtmlCssStylesheet* ASheet)
{
  // Any of these admits the table without a look at its paint. The steps below serve other tables
  // and demand a lone link, no image, a single cell and a short label.
  if (S.Display == mdButton || ClassText(ATable).contains(QLatin1String("button")) || IsButtonTable(ATable)) return true;
  if (CountDescendantTags(ATable, u"a", 8) != 1 || CountDescendantTags(ATable, u"img", 8) != 0) return false;
  const THtmlNode* cell = nullptr;
  if (!TrySingleCellTable(ATable, cell) || !cell) return false;
  const THtmlResolvedStyle cellStyle = ResolveNodeStyle(cell, S, ASheet);
  const QString label = Label(cell, cellStyle, ASheet);
  // A background alone is not enough, as a coloured box around a link can be ordinary content; a
  // full border, a radius or a shadow must be there as well.
  return !label.isEmpty() && label.size() <= kMaxLabelLength && (HasShape(S) || HasShape(cellStyle));
}

// Tests the node as a button display, then as a button link, then tries its children. The
// recursion shares the result parameters, so the first child that succeeds leaves its values in
// them for the caller.
bool Extract(THtmlCssStylesheet* ASheet, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, QString& AText, QString& AHref,
             THtmlResolvedStyle& AButton, bool& AShrinks, int ADepth)
{
  // Reset before any test, so the early returns below leave the documented empty results.
  AText.clear();
  AHref.clear();
  DefaultResolvedStyle(AButton);
  AShrinks = false;
  if (!ANode || ANode->Kind != hnElement || ADepth > kMaxSearchDepth) return false;
  const THtmlResolvedStyle S = ResolveNodeStyle(ANode, AParentStyle, ASheet);
  if (S.Display == mdHidden) return false;
  // A link with two or more text blocks, such as a heading above a paragraph, is a content card,
  // and one label would run its texts together.
  if (IsA(ANode) && !S.IsInlineBlock && CountTextBlockChildren(ANode) >= 2) return false;
  // Returns instead of descending: a link inside a table that fails this test is not reached
  // through it.
  if (IsLayoutTag(ANode, {u"table"}) && !IsButtonTableElement(ANode, S, ASheet)) return false;

  // This branch needs no link; an element without an address succeeds with an empty AHref, and the
  // box geometry then changes nothing.
  if (S.Display == mdButton) {
    AText = Label(ANode, S, ASheet);
    AHref = TrimmedHref(ANode);
    AButton = S;
    ApplyButtonBoxGeometry(ANode, ASheet, AButton);
    AShrinks = ShrinksToContent(ANode, S, ButtonTableHasNoWidth(ANode, ASheet));
    ApplyButtonTextStyle(ANode, AParentStyle, ASheet, AButton, 0);
    return true;
  }

  if (IsButtonLink(ANode, S, AParentStyle, ASheet)) {
    AText = Label(ANode, S, ASheet);
    AHref = TrimmedHref(ANode);
    const bool ownSurface = HasSurface(S);
    // A chip has its own paint, inline-block display and no width of any kind, so it may stay
    // narrow inside a sized table.
    const bool chip = ownSurface && S.IsInlineBlock && HasNoWidthAtAll(S);
    AButton = Merged(AParentStyle, S);
    ApplyButtonBoxGeometry(ANode, ASheet, AButton);
    // The cell and table around the link, painted on their own.
    THtmlResolvedStyle around = AParentStyle;
    // The same gathering, started from the parent's style, tells whether the frame shows a
    // surface. AButton cannot tell, because the link's paint is already merged into it.
    ApplyButtonBoxGeometry(ANode, ASheet, around);
    const bool paintedFrame = HasSurface(around);
    // The link's own paint wins over everything gathered from around it; what it leaves unpainted
    // (a bordered link in a painted cell, a painted link in a bordered cell) the cell still shows.
    if (ownSurface) TakeOwnSurface(S, AButton);
    const bool noWidthTable = ButtonTableHasNoWidth(ANode, ASheet);
    AShrinks = ShrinksToContent(ANode, S, noWidthTable);
    // Neither the table nor the link states a width, so one left in AButton was gathered from
    // around the link, from a sized cell for instance, and would stretch the button.
    if (noWidthTable && HasNoWidthAtAll(S)) {
      AButton.WidthPx = AButton.WidthPercent = 0;
      AShrinks = true;
    }
    // A chip shrinks inside a sized table, unless the table's painted cell shows that width.
    if (AShrinks && (!chip || paintedFrame) && !noWidthTable && ButtonTableHasDefiniteWidth(ANode, ASheet)) AShrinks = false;
    // A sized, painted cell is the button.
    if (AShrinks && !noWidthTable && HasWidth(AParentStyle) && IsPainted(AParentStyle)) AShrinks = false;
    THtmlTableWidthConstraints limits;
    // Limits of the surrounding tables hold for the button only when no other cell shares its row.
    if (AloneInItsRow(ANode) && ResolveTableWidthConstraints(ANode, AParentStyle, ASheet, limits)) {
      // A shrinking button takes no width or maximum from the tables. Otherwise gaps alone are
      // filled, pixels before percentage.
      if (!AShrinks) {
        if (!HasWidth(AButton)) {
          if (limits.WidthPx > 0) AButton.WidthPx = limits.WidthPx;
          else if (limits.WidthPercent > 0) AButton.WidthPercent = limits.WidthPercent;
        }
        if (AButton.MaxWidthPx <= 0) AButton.MaxWidthPx = limits.MaxWidthPx;
        if (AButton.MaxWidthPercent <= 0) AButton.MaxWidthPercent = limits.MaxWidthPercent;
      }
      // Auto margins place the button rather than size it, so they are taken for a shrinking one
      // too.
      AButton.MarginLeftAuto = AButton.MarginLeftAuto || limits.MarginLeftAuto;
      AButton.MarginRightAuto = AButton.MarginRightAuto || limits.MarginRightAuto;
    }
    // Runs last so that the label's own font wins over what the wrappers gave, and so that side
    // paddings are filled only if still missing.
    ApplyButtonTextStyle(ANode, AParentStyle, ASheet, AButton, 0);
    return true;
  }

  for (const auto& child : ANode->Children) {
    const THtmlNode* c = child.get();
    // A nested table is entered only if its class or its structure marks it as a button. The test
    // by paint in IsButtonTableElement thus decides just for a table the caller passed in.
    if (IsLayoutTag(c, {u"table"}) && !ClassText(c).contains(QLatin1String("button")) && !IsButtonTable(c)) continue;
    if (Extract(ASheet, c, S, AText, AHref, AButton, AShrinks, ADepth + 1)) return true;
  }
  AText.clear();
  AHref.clear();
  DefaultResolvedStyle(AButton);
  AShrinks = false;
  return false;
}

}  // namespace

bool HasFullBorder(const THtmlResolvedStyle& AStyle)
{
  const THtmlBorderEdges& e = AStyle.BorderEdges;
  // All four edges are asked for, so a divider line under a cell does not pass as an outline.
  return AStyle.BorderWidth > 0 && e.Has(hbeTop) && e.Has(hbeRight) && e.Has(hbeBottom) && e.Has(hbeLeft);
}

bool IsButtonTable(const THtmlNode* ATable)
{
  // Structure comes first: no nested table, at most one row and at most two cells, td and th taken
  // together.
  if (!ATable || ContainsTableDescendant(ATable)) return false;
  if (CountDescendantTags(ATable, u"tr", 3) > 1) return false;
  if (CountDescendantTags(ATable, u"td", 3) + CountDescendantTags(ATable, u"th", 3) > 2) return false;
  // A presentation table passes without a look at its content, so a true result promises neither a
  // link nor a short label.
  if (IsPresentationTable(ATable)) return true;
  return CountDescendantTags(ATable, u"a", 5) == 1 && CountDescendantTags(ATable, u"img", 5) == 0 &&
         NodePlainText(ATable).trimmed().size() <= kMaxLabelLength;
}

bool HasDecorationHints(const THtmlNode* AElement)
{
  if (!AElement) return false;
  if (!IsLowBlank(AElement->Attr(u"bgcolor")) || !IsLowBlank(AElement->Attr(u"background"))) return true;
  // Matched as plain text, so "border-collapse" or "border: 0" is a hint as well. A hint only says
  // that paint is possible; FindDecoratedLinkCell also requires a resolved surface.
  const QString st = AElement->Attr(u"style").trimmed().toLower();
  if (st.contains(QLatin1String("background")) || st.contains(QLatin1String("border")) || st.contains(QLatin1String("box-shadow")))
    return true;
  // A class or an id is a hint because a sheet rule can paint through it.
  return !IsLowBlank(AElement->Attr(u"class")) || !IsLowBlank(AElement->Attr(u"id"));
}

bool FindDecoratedLinkCell(const THtmlNode* ALink, THtmlCssStylesheet* ASheet, const THtmlNode*& ATable, const THtmlNode*& ACell,
                           THtmlResolvedStyle& ATableStyle, THtmlResolvedStyle& ACellStyle)
{
  // On failure both pointers are null and the two styles are left as passed in.
  ATable = ACell = nullptr;
  if (!ALink) return false;
  int guard = 0;
  // Goes outward from the nearest table and takes the first that fits. A table that fails does not
  // end the search, since the paint may be on one further out.
  for (const THtmlNode* T = EnclosingTable(ALink); T && guard < kMaxSearchDepth; T = EnclosingTable(T), ++guard) {
    const THtmlNode* X = OutermostCellBelow(ALink, T);
    if (!X) continue;
    const THtmlResolvedStyle ts = ResolveNodeStyle(T, DefaultResolvedStyle(), ASheet);
    THtmlResolvedStyle cs = ResolveNodeStyle(X, ts, ASheet);
    // The cell's height attribute is used only when its style gave no height.
    if (cs.HeightPx <= 0 && !IsLowBlank(X->Attr(u"height"))) cs.HeightPx = ParseLengthPx(X->Attr(u"height"), 0);
    const bool decorated = HasSurface(ts) || HasSurface(cs);
    const bool hinted = decorated && (HasDecorationHints(T) || HasDecorationHints(X));
    // The further out the table, the more its cell holds, so a cell around larger content drops
    // out by a second link, an image or a label over the limit.
    if (!hinted || CountDescendantTags(X, u"a", 8) != 1 || CountDescendantTags(X, u"img", 8) != 0) continue;
    const qsizetype length = Label(X, cs, ASheet).size();
    if (length < 1 || length > kMaxLabelLength) continue;
    // Paint without a shape needs more evidence. A coloured cell in a button table is accepted
    // with centred text; with left-aligned text it takes "button" or "cta" in the table's class.
    const bool accept = HasShape(ts) || HasShape(cs) ||
                        (IsButtonTable(T) && (cs.TextAlign == mtaCenter || ClassHasButtonOrCta(T)));
    if (accept) {
      ATable = T;
      ACell = X;
      ATableStyle = ts;
      ACellStyle = cs;
      return true;
    }
  }
  return false;
}

bool IsButtonLink(const THtmlNode* ALink, const THtmlResolvedStyle& ALinkStyle, const THtmlResolvedStyle& AParentStyle,
                  THtmlCssStylesheet* ASheet)
{
  // Required of any button link, whatever its look: an address, no image and a label that is not
  // empty.
  if (!IsA(ALink) || TrimmedHref(ALink).isEmpty() || CountDescendantTags(ALink, u"img", 1) != 0 || Label(ALink, ALinkStyle, ASheet).isEmpty())
    return false;
  const THtmlResolvedStyle& L = ALinkStyle;
  if (HasSurface(L) || L.PaddingLeft > 0 || L.PaddingTop > 0 || L.PaddingRight > 0 || L.PaddingBottom > 0) return true;
  // The parent's look can stand in for the link's: a plain link in a rounded cell, or in a cell
  // with a height and centred text, is a button.
  if (HasShape(AParentStyle) || (AParentStyle.HeightPx > 0 && AParentStyle.TextAlign == mtaCenter)) return true;
  // The walk over the tables comes after the tests that need just the two styles; the class name
  // alone decides last.
  const THtmlNode *table = nullptr, *cell = nullptr;
  THtmlResolvedStyle ts, cs;
  if (FindDecoratedLinkCell(ALink, ASheet, table, cell, ts, cs)) return true;
  return ClassHasButtonOrCta(ALink);
}

bool ButtonTableHasNoWidth(const THtmlNode* ALink, THtmlCssStylesheet* ASheet)
{
  THtmlResolvedStyle ts;
  const THtmlNode* table = ButtonTableOf(ALink, ASheet, ts);
  QString width;
  // Not the opposite of ButtonTableHasDefiniteWidth: a link without a button table gets false from
  // both. An inline "auto" counts as a declared width here.
  return table && IsLowBlank(table->Attr(u"width")) && !DeclaresWidth(table, width);
}

bool ButtonTableHasDefiniteWidth(const THtmlNode* ALink, THtmlCssStylesheet* ASheet)
{
  THtmlResolvedStyle ts;
  const THtmlNode* table = ButtonTableOf(ALink, ASheet, ts);
  if (!table) return false;
  // The resolved style covers sheet rules; a width attribute counts by being there, even if it
  // gave no number.
  if (HasWidth(ts) || !IsLowBlank(table->Attr(u"width"))) return true;
  QString width;
  return DeclaresWidth(table, width) && !HtmlSameText(width.trimmed(), u"auto");
}

bool FindButtonTableInsideLink(const THtmlNode* ALink, THtmlCssStylesheet* ASheet, const THtmlNode*& ATable, const THtmlNode*& ACell)
{
  ATable = ACell = nullptr;
  if (!ALink) return false;
  const QString href = TrimmedHref(ALink);
  // The search is meant for links with a percentage width, which a table inside them fills; others
  // end here.
  if (href.isEmpty() || ResolveNodeStyle(ALink, DefaultResolvedStyle(), ASheet).WidthPercent <= 0) return false;
  int counted = 0;
  std::vector<std::pair<const THtmlNode*, int>> stack;
  // Children are pushed in reverse so that they are popped in document order, which makes the
  // first table found the first in the text.
  for (auto it = ALink->Children.rbegin(); it != ALink->Children.rend(); ++it) stack.emplace_back(it->get(), 1);
  // A second match makes the choice ambiguous, so the walk can stop there.
  while (!stack.empty() && counted < 2) {
    const auto [n, depth] = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    if (IsLayoutTag(n, {u"table"}) && IsButtonTable(n) && CountDescendantTags(n, u"img", 1) == 0) {
      const THtmlNode* cell = nullptr;
      // Links with an address inside the cell must share the outer link's target, otherwise one
      // button would hide a second destination.
      if (TrySingleCellTable(n, cell) && cell && AllLinksTarget(cell, href)) {
        const THtmlResolvedStyle ts = ResolveNodeStyle(n, DefaultResolvedStyle(), ASheet);
        const THtmlResolvedStyle cs = ResolveNodeStyle(cell, ts, ASheet);
        const qsizetype length = Label(cell, cs, ASheet).size();
        if (length >= 1 && length <= kMaxLabelLength && (HasSurface(ts) || HasSurface(cs))) {
          if (++counted == 1) {
            ATable = n;
            ACell = cell;
          }
          continue;
        }
      }
    }
    // Direct children have depth 1, so tables are looked at down to depth 6 and nothing below that
    // is pushed.
    if (depth >= 6) continue;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.emplace_back(it->get(), depth + 1);
  }
  if (counted == 1) return true;
  // After two matches the pointers still hold the first one and must be cleared.
  ATable = ACell = nullptr;
  return false;
}

bool AllLinksTarget(const THtmlNode* ASubtree, const QString& AHref)
{
  const QString href = AHref.trimmed();
  if (!ASubtree || href.isEmpty()) return false;
  bool found = false;
  std::vector<const THtmlNode*> stack{ASubtree};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    if (IsA(n)) {
      const QString h = TrimmedHref(n);
      // Links without an address are skipped; a subtree with no others gives false, because found
      // stays unset.
      if (!h.isEmpty()) {
        if (!HtmlSameText(h, href)) return false;
        found = true;
      }
    }
    for (const auto& child : n->Children) stack.push_back(child.get());
  }
  return found;
}

bool TryExtractButton(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, QString& AText,
                      QString& AHref, THtmlResolvedStyle& AButtonStyle, bool& AShrinksToContent)
{
  return Extract(AContext.Stylesheet, ANode, AParentStyle, AText, AHref, AButtonStyle, AShrinksToContent, 0);
}

void InstallButtonLayoutHooks()
{
  // A second call does nothing, so it cannot replace a hook set in the meantime. A thread that
  // arrives during the first call waits until the hook is in place.
  static std::once_flag once;
  std::call_once(once, [] {
    SetHtmlLayoutButtonHook([](THtmlLayoutBuildContext& C, const THtmlNode* N, const THtmlResolvedStyle& P, THtmlLayoutButton& B) {
      return TryExtractButton(C, N, P, B.Label, B.Href, B.Style, B.ShrinksToContent);
    });
  });
}

namespace {
// Installed while the program starts, so that a hook set later (a test's own) is not replaced by
// the first build; BuildHtmlLayout's call keeps this unit linked.
const bool kHooksInstalled = (InstallButtonLayoutHooks(), true);
}  // namespace
