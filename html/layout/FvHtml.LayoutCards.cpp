/*
 * Judges whether a table is a small self-contained card by testing the shape of its markup first,
 * resolving styles next and counting tags and text last, so the later steps run only for tables
 * that passed the earlier ones. The scoped and wrapped tests exclude each other: one needs a
 * marked scope above the table, the other refuses it. Both accept size and centring from
 * attributes, raw style text or resolved styles, whichever states them.
 */
#include "html/layout/FvHtml.LayoutCards.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutClassify.h"
#include "html/layout/FvHtml.LayoutText.h"

#include <algorithm>
#include <climits>
#include <initializer_list>

namespace {

// A null node gives an empty string, so callers may pass a cell that the single-cell look-up did
// not find.
QString LowerAttr(const THtmlNode* ANode, QStringView AName) { return ANode ? ANode->Attr(AName).toLower() : QString(); }
bool HasAttr(const THtmlNode* ANode, QStringView AName) { return ANode && !ANode->Attr(AName).isEmpty(); }
// Reads the raw declaration with no space or one space after the colon; the resolved style, where
// a caller has one, covers other spellings.
bool DeclaresCentredText(const THtmlNode* ANode)
{
  const QString st = LowerAttr(ANode, u"style");
  return st.contains(QLatin1String("text-align:center")) || st.contains(QLatin1String("text-align: center"));
}
bool AlignIsCenter(const THtmlNode* ANode) { return ANode && HtmlSameText(ANode->Attr(u"align"), u"center"); }
bool StyleCentres(const THtmlResolvedStyle& S) { return S.MarginLeftAuto || S.MarginRightAuto || S.TextAlign == mtaCenter; }
bool IsSkippedChild(const THtmlNode* ANode) { return IsLayoutTag(ANode, {u"style", u"script", u"meta", u"link"}); }

// The counts a card is judged by, over the table's descendants.
struct TCardCounts {
  int Rows = 0, Tables = 0, Images = 0, Links = 0, Paragraphs = 0, Headings = 0;
  qsizetype TextLength = 0;
  explicit TCardCounts(const THtmlNode* T)
  {
    // One walk for all ten counts: a card candidate is asked for each of them.
    const std::array<int, 16> c = CountDescendantTagsEach(
        T, {{u"tr", 8}, {u"table", 4}, {u"img", 6}, {u"picture", 4}, {u"a", 8}, {u"p", 6}, {u"h1", 2}, {u"h2", 2}, {u"h3", 2}, {u"h4", 2}});
    // Each limit in the walk lies above the highest bound tested against its count: rows stop at 8
    // while the tests allow at most 6, so a capped count still fails.
    Rows = c[0];
    Tables = c[1];
    Images = c[2] + c[3];
    Links = c[4];
    Paragraphs = c[5];
    Headings = c[6] + c[7] + c[8] + c[9];
    // No-break spaces become plain ones first, so a cell padded out with them adds no length of
    // its own.
    TextLength = TrimLowView(NodePlainText(T).replace(QChar(0xA0), u' ')).size();
  }
  bool RowsFit(int AMax) const { return Rows >= 1 && Rows <= AMax; }
};

// A single-column presentation table free of multi-column layout: the shape every card has.
bool IsCardShapedTable(const THtmlNode* ANode)
{
  return IsLayoutTag(ANode, {u"table"}) && IsPresentationTable(ANode) && IsSingleColumnTable(ANode) &&
         !ContainsMultiColumnLayoutTable(ANode);
}

}  // namespace

bool IsPlainTableWrapperCell(const THtmlNode* ANode, THtmlCssStylesheet* ASheet)
{
  if (!IsLayoutTag(ANode, {u"td", u"th"})) return false;
  // Any mention of a background in the inline style disqualifies the cell, even background:none,
  // and this is settled before its style is resolved.
  if (HasAttr(ANode, u"background") || HasAttr(ANode, u"bgcolor") || LowerAttr(ANode, u"style").contains(QLatin1String("background")))
    return false;
  const THtmlResolvedStyle cs = ResolveNodeStyle(ANode, DefaultResolvedStyle(), ASheet);
  if (!IsLowBlank(cs.BackgroundImageUrl) || cs.BorderWidth > 0 || cs.BorderRadius > 0 || cs.HasShadow) return false;
  const THtmlNode* only = nullptr;
  int visible = 0;
  for (const auto& child : ANode->Children) {
    const THtmlNode* c = child.get();
    if (c->Kind == hnText) {
      if (!IsLowBlank(c->Text)) return false;
      continue;
    }
    if (c->Kind != hnElement || IsSkippedChild(c)) continue;
    // A hidden child, resolved under the cell's style, neither counts nor disqualifies, so a
    // hidden block beside the table changes nothing.
    if (ResolveNodeStyle(c, cs, ASheet).Display == mdHidden) continue;
    if (++visible >= 2) return false;
    only = c;
  }
  return visible == 1 && IsLayoutTag(only, {u"table"});
}

bool IsCenteredCardTable(const THtmlNode* ANode, THtmlCssStylesheet* ASheet)
{
  if (!IsLayoutTag(ANode, {u"table"}) || !IsPresentationTable(ANode) || !IsSingleColumnTable(ANode)) return false;
  const THtmlNode* cell = nullptr;
  // The look-up fills in the cell, so it must stand before the test that reads it.
  if (!TrySingleCellTable(ANode, cell) || ContainsMultiColumnLayoutTable(ANode) || ContainsMultiColumnLayoutTable(cell)) return false;
  const THtmlResolvedStyle ts = ResolveNodeStyle(ANode, DefaultResolvedStyle(), ASheet);
  const THtmlResolvedStyle cs = ResolveNodeStyle(cell, ts, ASheet);
  if (cs.Display == mdHidden) return false;
  auto paints = [](const THtmlResolvedStyle& S) {
    return S.BackgroundColor != 0 || !IsLowBlank(S.BackgroundImageUrl) || S.BorderWidth > 0 || S.BorderRadius > 0 || S.HasShadow ||
           S.PaddingLeft > 0 || S.PaddingTop > 0 || S.PaddingRight > 0 || S.PaddingBottom > 0;
  };
  auto declares = [](const THtmlNode* N) {
    const QString st = LowerAttr(N, u"style");
    return HasAttr(N, u"background") || HasAttr(N, u"bgcolor") || st.contains(QLatin1String("background")) ||
           st.contains(QLatin1String("border")) || st.contains(QLatin1String("padding"));
  };
  // Either the resolved look or the raw markup suffices: padding:0 paints nothing, yet its mention
  // of padding counts as decoration.
  if (!paints(ts) && !paints(cs) && !declares(ANode) && !declares(cell)) return false;
  const bool centred = AlignIsCenter(ANode) || AlignIsCenter(cell) || StyleCentres(ts) || StyleCentres(cs) || DeclaresCentredText(ANode) ||
                       DeclaresCentredText(cell);
  if (!centred) return false;
  const TCardCounts k(ANode);
  // Without an image the text must reach 24 characters: a one-row table that says only "Shop now"
  // has 8 and is refused.
  return (k.Images > 0 || k.TextLength >= 24) && k.RowsFit(4);
}

const THtmlNode* FindInheritScopeAncestor(const THtmlNode* ANode)
{
  for (const THtmlNode* n = ANode; n; n = n->Parent) {
    if (n->Kind != hnElement) continue;
    // The mark is tested before the body check, so a marked body is itself returned.
    if (IsInheritScopeMarked(n)) return n;
    if (IsLayoutTag(n, {u"body", u"html"})) return nullptr;
  }
  return nullptr;
}

int CountVisibleElementChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return 0;
  int count = 0;
  for (const auto& child : ANode->Children) {
    const THtmlNode* c = child.get();
    if (c->Kind == hnText) {
      // The scoped test wants exactly 1, so loose text rules the scope out as surely as a second
      // element does.
      if (!IsLowBlank(c->Text)) return INT_MAX;
      continue;
    }
    if (c->Kind != hnElement || IsSkippedChild(c)) continue;
    if (ResolveNodeStyle(c, AStyle, ASheet).Display != mdHidden && ++count >= 2) return 2;
  }
  return count;
}

bool IsScopedCardTable(const THtmlNode* ANode, THtmlCssStylesheet* ASheet)
{
  if (!IsCardShapedTable(ANode)) return false;
  // The search starts at the parent, so a mark on the table itself does not make it scoped.
  const THtmlNode* scope = FindInheritScopeAncestor(ANode->Parent);
  if (!scope) return false;
  // Only the scope's direct children are counted; the table may lie deeper inside that one child.
  if (CountVisibleElementChildren(scope, ResolveNodeStyle(scope, DefaultResolvedStyle(), ASheet), ASheet) != 1) return false;
  const THtmlNode* cell = nullptr;
  const bool single = TrySingleCellTable(ANode, cell);
  const THtmlResolvedStyle cs = single && cell ? ResolveNodeStyle(cell, DefaultResolvedStyle(), ASheet) : DefaultResolvedStyle();
  const float width = std::max({ParseLengthPx(ANode->Attr(u"width"), 0), cs.WidthPx, cs.MaxWidthPx});
  // The word width in either style text is enough, whatever its value, max-width included.
  const bool sized = width >= 240 || LowerAttr(ANode, u"style").contains(QLatin1String("width")) ||
                     LowerAttr(cell, u"style").contains(QLatin1String("width"));
  const bool centred =
      AlignIsCenter(ANode) || AlignIsCenter(cell) || StyleCentres(cs) || DeclaresCentredText(ANode) || DeclaresCentredText(cell);
  if (!sized || !centred) return false;
  const TCardCounts k(ANode);
  const bool textFree = k.Paragraphs == 0 && k.Headings == 0;
  // An image with one link and a 40-character caption over 2 rows passes; a caption of 65
  // characters, a paragraph or a heading fails it.
  const bool imageCard = k.Images > 0 && k.Links <= 2 && textFree && k.TextLength <= 64 && k.Tables <= 1 && k.RowsFit(4);
  const bool linkCard = k.Images == 0 && k.Links >= 1 && k.Links <= 4 && k.Tables >= 1 && k.Tables <= 2 && textFree && k.TextLength <= 48 &&
                        k.RowsFit(4);
  return imageCard || linkCard;
}

bool IsWrappedCardTable(const THtmlNode* ANode, THtmlCssStylesheet* ASheet)
{
  if (!IsCardShapedTable(ANode) || FindInheritScopeAncestor(ANode->Parent)) return false;
  const THtmlNode* wrapper = ANode->Parent;
  if (!IsPlainTableWrapperCell(wrapper, ASheet)) return false;
  const THtmlResolvedStyle ws = ResolveNodeStyle(wrapper, DefaultResolvedStyle(), ASheet);
  // Resolving the table under its wrapper lets alignment inherited from the wrapper count towards
  // centring.
  const THtmlResolvedStyle ts = ResolveNodeStyle(ANode, ws, ASheet);
  const float width = std::max({ParseLengthPx(ANode->Attr(u"width"), 0), ts.WidthPx, ts.MaxWidthPx, ws.WidthPx, ws.MaxWidthPx});
  const bool sized = width >= 240 || LowerAttr(ANode, u"style").contains(QLatin1String("width")) ||
                     LowerAttr(wrapper, u"style").contains(QLatin1String("width"));
  const bool centred = AlignIsCenter(wrapper) || AlignIsCenter(ANode) || StyleCentres(ws) || StyleCentres(ts) ||
                       DeclaresCentredText(wrapper) || DeclaresCentredText(ANode);
  if (!sized || !centred) return false;
  const TCardCounts k(ANode);
  return k.Rows >= 2 && k.Rows <= 6 && k.Links <= 6 && k.Tables <= 2 &&
         (k.Images > 0 || k.Paragraphs > 0 || k.Headings > 0 || k.TextLength >= 48);
}
