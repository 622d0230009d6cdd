#include "html/layout/FvHtml.LayoutWrappers.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCellContent.h"
#include "html/layout/FvHtml.LayoutCellHtml.h"
#include "html/layout/FvHtml.LayoutClassify.h"
#include "html/layout/FvHtml.LayoutContainers.h"
#include "html/layout/FvHtml.LayoutText.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {


// Attribute values are read trimmed and lower-cased.
QString LowerAttr(const THtmlNode* ANode, QStringView AName) { return ANode ? ANode->Attr(AName).toLower() : QString(); }
bool ContainsAny(const QString& AText, std::initializer_list<const char*> AWords)
{
  for (const char* w : AWords)
    if (AText.contains(QLatin1String(w))) return true;
  return false;
}

int CountNonScriptElementChildren(const THtmlNode* ANode)
{
  int n = 0;
  for (const auto& c : ANode->Children)
    if (c->Kind == hnElement && !IsLayoutTag(c.get(), {u"style", u"script"})) ++n;
  return n;
}

// Draws nothing of its own: no border, radius, shadow, padding or background image.
bool IsPlainBox(const THtmlResolvedStyle& S)
{
  return S.BorderWidth <= 0 && S.BorderRadius <= 0 && !S.HasShadow && S.PaddingLeft <= 0 && S.PaddingTop <= 0 && S.PaddingRight <= 0 &&
         S.PaddingBottom <= 0 && IsLowBlank(S.BackgroundImageUrl);
}

bool DeclaresCenteredText(const THtmlNode* ANode)
{
  const QString st = LowerAttr(ANode, u"style");
  return st.contains(QLatin1String("text-align:center")) || st.contains(QLatin1String("text-align: center"));
}

}  // namespace

void MergeWrapperStyle(THtmlResolvedStyle& AOut, const THtmlResolvedStyle& AOuter, const THtmlResolvedStyle& AInner)
{
  AOut = AInner;
  const THtmlResolvedStyle& O = AOuter;
  THtmlResolvedStyle& R = AOut;
  if (R.FloatKind == mfNone) R.FloatKind = O.FloatKind;
  if (R.ClearKind == mcNone) R.ClearKind = O.ClearKind;
  if (R.PositionKind == mpStatic && O.PositionKind != mpStatic) {
    R.PositionKind = O.PositionKind;
    R.PositionFixed = O.PositionFixed;
    R.PositionLeftPx = O.PositionLeftPx;
    R.PositionTopPx = O.PositionTopPx;
    R.PositionRightPx = O.PositionRightPx;
    R.PositionBottomPx = O.PositionBottomPx;
    R.HasPositionLeft = O.HasPositionLeft;
    R.HasPositionTop = O.HasPositionTop;
    R.HasPositionRight = O.HasPositionRight;
    R.HasPositionBottom = O.HasPositionBottom;
    R.ZIndex = O.ZIndex;
  }
  if (R.BackgroundColor == 0) R.BackgroundColor = O.BackgroundColor;
  if (!R.HasLinearGradient && O.HasLinearGradient) {
    R.HasLinearGradient = true;
    R.LinearGradientAngleDeg = O.LinearGradientAngleDeg;
    R.LinearGradientStops = O.LinearGradientStops;
  }
  if (R.BackgroundImageUrl.isEmpty() && !O.BackgroundImageUrl.isEmpty()) {
    R.BackgroundImageUrl = O.BackgroundImageUrl;
    R.BackgroundSize = O.BackgroundSize;
    R.BackgroundRepeat = O.BackgroundRepeat;
    R.HasBackgroundWidthPercent = O.HasBackgroundWidthPercent;
    R.HasBackgroundHeightPercent = O.HasBackgroundHeightPercent;
    R.BackgroundWidthPercent = O.BackgroundWidthPercent;
    R.BackgroundHeightPercent = O.BackgroundHeightPercent;
    R.BackgroundWidthPx = O.BackgroundWidthPx;
    R.BackgroundHeightPx = O.BackgroundHeightPx;
    R.BackgroundPositionX = O.BackgroundPositionX;
    R.BackgroundPositionY = O.BackgroundPositionY;
    R.HasBackgroundPositionXPercent = O.HasBackgroundPositionXPercent;
    R.HasBackgroundPositionYPercent = O.HasBackgroundPositionYPercent;
    R.HasBackgroundPositionXPx = O.HasBackgroundPositionXPx;
    R.HasBackgroundPositionYPx = O.HasBackgroundPositionYPx;
    R.BackgroundPositionXPercent = O.BackgroundPositionXPercent;
    R.BackgroundPositionYPercent = O.BackgroundPositionYPercent;
    R.BackgroundPositionXPx = O.BackgroundPositionXPx;
    R.BackgroundPositionYPx = O.BackgroundPositionYPx;
  }
  if (R.BorderWidth <= 0 && O.BorderWidth > 0) {
    R.BorderWidth = O.BorderWidth;
    R.BorderColor = O.BorderColor;
    R.BorderDashed = O.BorderDashed;
    R.BorderEdges = O.BorderEdges;
    R.BorderSideWidths = O.BorderSideWidths;
    R.BorderSideColors = O.BorderSideColors;
  }
  R.BorderRadius = std::max(R.BorderRadius, O.BorderRadius);
  R.HasShadow = R.HasShadow || O.HasShadow;
  R.MarginLeftAuto = R.MarginLeftAuto || O.MarginLeftAuto;
  R.MarginRightAuto = R.MarginRightAuto || O.MarginRightAuto;
  R.OverflowHidden = R.OverflowHidden || O.OverflowHidden;
  R.VisibilityHidden = R.VisibilityHidden || O.VisibilityHidden;
  R.HasTransform = R.HasTransform || O.HasTransform;
  R.HasFilter = R.HasFilter || O.HasFilter;
  R.IsolationIsolate = R.IsolationIsolate || O.IsolationIsolate;
  R.HasClipPathInset = R.HasClipPathInset || O.HasClipPathInset;
  if (R.TextAlign == mtaAuto) R.TextAlign = O.TextAlign;
  if (TrimLowView(R.FontFamily).isEmpty()) R.FontFamily = O.FontFamily;
  if (R.FontSize <= 0) R.FontSize = O.FontSize;
  R.Opacity *= O.Opacity;
  R.TransformScaleX *= O.TransformScaleX;
  R.TransformScaleY *= O.TransformScaleY;
  R.FilterBrightness *= O.FilterBrightness;
  R.TransformTranslateX += O.TransformTranslateX;
  R.TransformTranslateY += O.TransformTranslateY;
  R.TransformRotationDeg += O.TransformRotationDeg;
  R.TransformSkewXDeg += O.TransformSkewXDeg;
  R.TransformSkewYDeg += O.TransformSkewYDeg;
  R.FilterBlurPx += O.FilterBlurPx;
  R.TransformOriginX = O.TransformOriginX;
  R.TransformOriginY = O.TransformOriginY;
  R.TransformOriginXIsPercent = O.TransformOriginXIsPercent;
  R.TransformOriginYIsPercent = O.TransformOriginYIsPercent;
  if (O.HasClipPathInset) {
    R.ClipPathInsetTop = O.ClipPathInsetTop;
    R.ClipPathInsetRight = O.ClipPathInsetRight;
    R.ClipPathInsetBottom = O.ClipPathInsetBottom;
    R.ClipPathInsetLeft = O.ClipPathInsetLeft;
    R.ClipPathInsetTopIsPercent = O.ClipPathInsetTopIsPercent;
    R.ClipPathInsetRightIsPercent = O.ClipPathInsetRightIsPercent;
    R.ClipPathInsetBottomIsPercent = O.ClipPathInsetBottomIsPercent;
    R.ClipPathInsetLeftIsPercent = O.ClipPathInsetLeftIsPercent;
  }
  R.FilterGrayscale = std::clamp(R.FilterGrayscale + O.FilterGrayscale, 0.0f, 1.0f);
  R.MarginTop += O.MarginTop;
  R.MarginBottom += O.MarginBottom;
  R.MarginLeft += O.MarginLeft;
  R.MarginRight += O.MarginRight;
  for (auto field : {&THtmlResolvedStyle::MinWidthPx, &THtmlResolvedStyle::MinWidthPercent, &THtmlResolvedStyle::MaxWidthPx,
                     &THtmlResolvedStyle::MaxWidthPercent, &THtmlResolvedStyle::PaddingLeft, &THtmlResolvedStyle::PaddingTop,
                     &THtmlResolvedStyle::PaddingRight, &THtmlResolvedStyle::PaddingBottom})
    if (R.*field <= 0) R.*field = O.*field;
  // The wrapper's width already includes the content's padding.
  for (auto field : {&THtmlResolvedStyle::WidthPx, &THtmlResolvedStyle::WidthPercent})
    if (R.*field <= 0) {
      R.*field = O.*field;
      if (R.*field > 0) MakeBorderBoxSized(R);
    }
}

void MakeBorderBoxSized(THtmlResolvedStyle& AStyle)
{
  if (AStyle.BoxSizingKind == mbxBorderBox) return;
  // Its heights were content heights: as border-box ones they hold the padding and border too.
  const float inset = std::max(0.0f, AStyle.PaddingTop) + std::max(0.0f, AStyle.PaddingBottom) + BorderSideWidth(AStyle, hbeTop) +
                      BorderSideWidth(AStyle, hbeBottom);
  if (std::isfinite(inset)) {
    if (AStyle.HeightPx > 0) AStyle.HeightPx += inset;
    if (AStyle.MinHeightPx > 0) AStyle.MinHeightPx += inset;
    if (AStyle.HasMaxHeightPx && AStyle.MaxHeightPx > 0) AStyle.MaxHeightPx += inset;
  }
  AStyle.BoxSizingKind = mbxBorderBox;
}

TAlphaColor InheritedBackdropColor(const THtmlNode* ANode, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return 0;
  std::vector<const THtmlNode*> chain;
  for (const THtmlNode* n = ANode->Parent; n; n = n->Parent)
    if (n->Kind == hnElement) chain.push_back(n);
  TAlphaColor result = 0;
  THtmlResolvedStyle parent = DefaultResolvedStyle();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    THtmlResolvedStyle own = ResolveNodeStyle(*it, parent, ASheet);
    if (own.BackgroundColor != 0 && IsLayoutTag(*it, {u"body", u"center", u"section", u"article", u"div", u"table", u"tbody", u"thead",
                                                         u"tfoot", u"tr", u"td", u"th"}))
      result = own.BorderRadius > 0 ? 0 : own.BackgroundColor;
    parent = std::move(own);
  }
  return result;
}

bool HasInheritScopeAncestor(const THtmlNode* ANode)
{
  for (const THtmlNode* n = ANode ? ANode->Parent : nullptr; n; n = n->Parent) {
    if (n->Kind != hnElement) continue;
    if (TrimLowView(n->Attr(u"data-htmlviewer-inherit")) == u"1" || TrimLowView(n->Attr(u"data-htmlviewer-scope")) == u"1") return true;
    if (IsLayoutTag(n, {u"body", u"html"})) return false;
  }
  return false;
}

int CountContentChildren(const THtmlNode* ANode)
{
  if (!ANode) return 0;
  int n = 0;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText && !IsLowBlank(c->Text)) ++n;
    else if (c->Kind == hnElement && !IsLayoutTag(c.get(), {u"script", u"style", u"meta", u"link"}) && ++n > 1)
      return n;
  }
  return n;
}

bool IsBodyLevelTable(const THtmlNode* ATable)
{
  if (!IsLayoutTag(ATable, {u"table"})) return false;
  int wrappers = 0;
  for (const THtmlNode* n = ATable->Parent; n; n = n->Parent) {
    if (n->Kind != hnElement) continue;
    if (IsLayoutTag(n, {u"body", u"html"})) return true;
    const bool wrapper =
        IsLayoutTag(n, {u"center"}) || (IsLayoutTag(n, {u"div", u"section", u"article", u"font"}) && CountContentChildren(n) == 1);
    if (!wrapper || ++wrappers > 4) return false;
  }
  return false;
}

bool IsTableOnlyWrapper(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet)
{
  if (!ANode) return false;
  const THtmlNode* visible = nullptr;
  int count = 0;
  for (const auto& c : ANode->Children) {
    if (c->Kind == hnText && !IsLowBlank(c->Text)) return false;
    if (c->Kind != hnElement || IsLayoutTag(c.get(), {u"style", u"script", u"meta", u"link"})) continue;
    if (ResolveNodeStyle(c.get(), AStyle, ASheet).Display == mdHidden) continue;
    if (++count > 1) return false;
    visible = c.get();
  }
  return count == 1 && IsLayoutTag(visible, {u"table"});
}

bool IsUnwrappableCellTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* ASheet,
                            const THtmlNode*& ACell, THtmlResolvedStyle& ACellStyle)
{
  ACell = nullptr;
  DefaultResolvedStyle(ACellStyle);
  if (ATableStyle.Display != mdTable || !TrySingleCellTable(ATable, ACell)) return false;
  // The cell lies below the table: the table's answer covers it.
  if (ContainsMultiColumnLayoutTable(ATable)) return false;
  const QString tableClass = LowerAttr(ATable, u"class"), cellClass = LowerAttr(ACell, u"class");
  if (tableClass.contains(QLatin1String("button"))) return false;
  ACellStyle = ResolveNodeStyle(ACell, ATableStyle, ASheet);
  if (ACellStyle.Display == mdHidden) return false;
  if (ContainsTableDescendant(ACell) || tableClass.contains(QLatin1String("stylingblock-content-wrapper")) ||
      ContainsAny(cellClass, {"stylingblock-content-wrapper", "responsive-td", "camarker-inner"}) ||
      ContainsAny(tableClass, {"mj-column-per-", "mj-outlook-group-fix", "socialshare-wrapper"}) ||
      ContainsAny(cellClass, {"mj-column-per-", "mj-outlook-group-fix"}))
    return true;
  return IsPresentationTable(ATable);
}

bool IsCenteredMediaCardTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* ASheet)
{
  if (!IsLayoutTag(ATable, {u"table"}) || !IsPresentationTable(ATable) || !IsSingleColumnTable(ATable) ||
      ContainsMultiColumnLayoutTable(ATable))
    return false;
  const THtmlNode* cell = nullptr;
  const THtmlResolvedStyle cellStyle = TrySingleCellTable(ATable, cell) ? ResolveNodeStyle(cell, ATableStyle, ASheet) : DefaultResolvedStyle();
  const float width = std::max({ParseLengthPx(ATable->Attr(u"width"), 0), ATableStyle.WidthPx, ATableStyle.MaxWidthPx, cellStyle.WidthPx,
                                cellStyle.MaxWidthPx});
  const int rows = CountDescendantTags(ATable, u"tr", 8), tables = CountDescendantTags(ATable, u"table", 4);
  const int media = CountDescendantTags(ATable, u"img", 6) + CountDescendantTags(ATable, u"picture", 4);
  const int links = CountDescendantTags(ATable, u"a", 8), paragraphs = CountDescendantTags(ATable, u"p", 6);
  int headings = 0;
  for (const char16_t* h : {u"h1", u"h2", u"h3", u"h4"}) headings += CountDescendantTags(ATable, QStringView(h), 2);
  const qsizetype textLength = TrimLowView(NodePlainText(ATable).replace(QChar(0xA0), u' ')).size();
  const QString tableStyleAttr = LowerAttr(ATable, u"style"), cellStyleAttr = LowerAttr(cell, u"style");
  const bool sized = width >= 240 || tableStyleAttr.contains(QLatin1String("width")) || cellStyleAttr.contains(QLatin1String("width"));
  const bool centred = LowerAttr(ATable, u"align") == u"center" || LowerAttr(cell, u"align") == u"center" || ATableStyle.MarginLeftAuto ||
                       ATableStyle.MarginRightAuto || cellStyle.MarginLeftAuto || cellStyle.MarginRightAuto ||
                       ATableStyle.TextAlign == mtaCenter || cellStyle.TextAlign == mtaCenter || DeclaresCenteredText(ATable) ||
                       DeclaresCenteredText(cell);
  const bool rowsFit = rows >= 1 && rows <= 4;
  const bool mediaCard =
      media >= 1 && links <= 2 && paragraphs == 0 && headings == 0 && textLength <= 64 && tables <= 1 && rowsFit;
  const bool linkCard = media == 0 && links >= 1 && links <= 4 && tables >= 1 && tables <= 2 && paragraphs == 0 && headings == 0 &&
                        textLength <= 48 && rowsFit;
  return centred && sized && (mediaCard || linkCard);
}

bool IsSingleColumnWrapperTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* ASheet)
{
  if (ATableStyle.Display != mdTable || !IsSingleColumnTable(ATable)) return false;
  const QString cls = LowerAttr(ATable, u"class");
  if (ContainsMultiColumnLayoutTable(ATable) || cls.contains(QLatin1String("button")) || IsStyledArticleTable(ATable)) return false;
  if (CountDescendantTags(ATable, u"table", 7) > 6 || CountDescendantTags(ATable, u"tr", 25) > 24) return false;
  if (IsBandedTable(ATable) && !(HasInheritScopeAncestor(ATable) && IsCenteredMediaCardTable(ATable, ATableStyle, ASheet))) return false;
  return IsPresentationTable(ATable) ||
         ContainsAny(cls, {"stylingblock-content-wrapper", "socialshare-wrapper", "mj-column-per-", "mj-outlook-group-fix", "tableblock",
                           "container", "wrapper", "content"}) ||
         LowerAttr(ATable, u"id").contains(QLatin1String("section")) || ContainsTableDescendant(ATable);
}

namespace {

// While the centring hook walks the content of a table found free of multi-column layout
// tables, that table: no table below it can hold one either, so deeply nested centring tables
// are not each searched to the bottom again.
thread_local const THtmlNode* tMultiColumnFreeTable = nullptr;

// ANode lies in the original tree below tMultiColumnFreeTable. A parsed rewrite hung below an
// element (a document node with a parent) is new markup and ends the search.
bool IsBelowMultiColumnFreeTable(const THtmlNode* ANode)
{
  if (!tMultiColumnFreeTable) return false;
  for (const THtmlNode* n = ANode->Parent; n; n = n->Parent) {
    if (n == tMultiColumnFreeTable) return true;
    if (n->Kind == hnDocument) return false;
  }
  return false;
}

// At least ALimit characters of ANode's plain text survive any trimming (neither white space
// nor below U+0021): a lower bound of the trimmed NodePlainText length that stops at the limit,
// so nested wrappers do not each join all the text below them.
bool HasPlainTextOfAtLeast(const THtmlNode* ANode, qsizetype ALimit)
{
  qsizetype count = 0;
  std::vector<const THtmlNode*> stack{ANode};
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind == hnText) {
      const QString t = n->Text.contains(u'&') ? DecodeHtmlTwice(n->Text) : n->Text;
      for (const QChar c : t)
        if (c.unicode() > 0x20 && !c.isSpace() && ++count >= ALimit) return true;
      continue;
    }
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return false;
}

bool UnwrapCenteringTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* ASheet,
                          const THtmlNode*& ACell, THtmlResolvedStyle& AMergedStyle, bool& AMultiColumnFree)
{
  AMultiColumnFree = false;
  DefaultResolvedStyle(AMergedStyle);
  ACell = nullptr;
  const THtmlNode* cell = nullptr;
  if (!IsLayoutTag(ATable, {u"table"}) || !TrySingleCellTable(ATable, cell)) return false;
  ACell = cell;
  if (!IsPresentationTable(ATable) || TrimLowView(LowerAttr(ATable, u"class")).contains(QLatin1String("button"))) return false;
  const THtmlResolvedStyle cellStyle = ResolveNodeStyle(cell, ATableStyle, ASheet);
  if (cellStyle.Display == mdHidden) return false;
  // Every condition must hold, so the cheap ones go first: whole-subtree walks (the text, the
  // multi-column and builder-class tests) run only for a table that passes the rest, which
  // keeps deeply nested wrappers from costing a walk of everything below them at each level.
  const bool bodyLevel = IsBodyLevelTable(ATable);
  const QString tableStyleAttr = LowerAttr(ATable, u"style");
  const bool fullWidth = ATableStyle.WidthPercent >= 95 || LowerAttr(ATable, u"width") == u"100%" || LowerAttr(ATable, u"height") == u"100%" ||
                         ContainsAny(tableStyleAttr, {"width:100%", "width: 100%", "height:100%", "height: 100%"});
  const bool sized = ATableStyle.WidthPx > 0 || ATableStyle.MaxWidthPx > 0 || cellStyle.WidthPx > 0 || cellStyle.MaxWidthPx > 0;
  const bool centred = LowerAttr(ATable, u"align") == u"center" || LowerAttr(cell, u"align") == u"center" || ATableStyle.MarginLeftAuto ||
                       ATableStyle.MarginRightAuto || cellStyle.MarginLeftAuto || cellStyle.MarginRightAuto || DeclaresCenteredText(cell);
  if (!centred || !(fullWidth || sized)) return false;
  if (!IsPlainBox(ATableStyle) || !IsPlainBox(cellStyle) || (cellStyle.BackgroundColor != 0 && !bodyLevel)) return false;

  const int tables = CountDescendantTags(cell, u"table", 8), elements = CountDescendantElements(cell, 260);
  // Past two tables neither card applies, and an absent tag would be searched to the bottom.
  const bool cardTables = tables <= 2;
  const int media = cardTables ? CountDescendantTags(cell, u"img", 4) + CountDescendantTags(cell, u"picture", 2) : 0;
  const int links = cardTables ? CountDescendantTags(cell, u"a", 6) : 0;
  const bool mayBeMediaCard = media >= 1 && tables == 0 && links <= 4;
  const bool mayBeLinkCard = media == 0 && links >= 1 && links <= 4 && tables >= 1 && tables <= 2;
  const bool tableOnly = bodyLevel && IsTableOnlyWrapper(cell, cellStyle, ASheet);
  if (tables < 1 && !mayBeMediaCard) return false;
  // The text is read only when a rule still depends on it.
  qsizetype textLength = -1;
  auto text = [&] {
    if (textLength < 0) textLength = TrimLowView(NodePlainText(cell)).size();
    return textLength;
  };
  const bool mediaCard = mayBeMediaCard && text() <= 64;
  const bool linkCard = mayBeLinkCard && text() <= 80;
  if (tables < 1 && !mediaCard) return false;
  if (!fullWidth && !(sized && (mediaCard || linkCard))) return false;
  if (!(mediaCard || linkCard || tableOnly || (elements >= 24 && (HasPlainTextOfAtLeast(cell, 120) || text() >= 120)))) return false;

  // A coloured band is only looked through when it is white on white: its colour would be lost.
  if (fullWidth && bodyLevel && ATableStyle.BackgroundColor != 0) {
    if (ATableStyle.BackgroundColor != 0xFFFFFFFFu) return false;
    const TAlphaColor backdrop = InheritedBackdropColor(ATable, ASheet);
    if (backdrop != 0 && backdrop != 0xFFFFFFFFu) return false;
  }
  // A grid of columns inside stays a table, unless a builder marks it as columns or the table
  // stands right below the body.
  // The cell lies below the table: the table's answer covers it.
  if (!bodyLevel) {
    AMultiColumnFree = IsBelowMultiColumnFreeTable(ATable) || !ContainsMultiColumnLayoutTable(ATable);
    if (!AMultiColumnFree && !HasBuilderColumnClass(ATable) && !HasBuilderColumnClass(cell)) return false;
  }

  MergeWrapperStyle(AMergedStyle, ATableStyle, cellStyle);
  // The outer table's centring does not spill into the text of the content.
  if (bodyLevel && !mediaCard) AMergedStyle.TextAlign = mtaAuto;
  return true;
}

}  // namespace

bool TryUnwrapCenteringTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle, THtmlCssStylesheet* ASheet,
                             const THtmlNode*& ACell, THtmlResolvedStyle& AMergedStyle)
{
  bool multiColumnFree = false;
  return UnwrapCenteringTable(ATable, ATableStyle, ASheet, ACell, AMergedStyle, multiColumnFree);
}

bool IsPassThroughSectionWrapper(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
  if (!IsLayoutTag(ANode, {u"center", u"div", u"section", u"article"}) || HasDirectText(ANode)) return false;
  const THtmlResolvedStyle& S = AStyle;
  const bool bare = S.BackgroundColor == 0 && S.BackgroundImageUrl.isEmpty() && S.BorderWidth <= 0 && S.BorderRadius <= 0 && !S.HasShadow &&
                    !S.OverflowHidden && S.ZIndex == 0 && S.PaddingLeft <= 0 && S.PaddingTop <= 0 && S.PaddingRight <= 0 &&
                    S.PaddingBottom <= 0 && S.MarginLeft <= 0 && S.MarginTop <= 0 && S.MarginRight <= 0 && S.MarginBottom <= 0 &&
                    S.WidthPx <= 0 && S.WidthPercent <= 0 && S.MinWidthPx <= 0 && S.MinWidthPercent <= 0 && S.MaxWidthPx <= 0 &&
                    S.MaxWidthPercent <= 0 && !S.HasMaxHeightPx;
  // A row or column box of a grid passes through whatever it draws.
  const bool gridBox = !bare && IsLayoutTag(ANode, {u"div"}) && (S.Display == mdTable || S.Display == mdTableCell) &&
                       CountNonScriptElementChildren(ANode) <= 1 &&
                       ContainsAny(LowerAttr(ANode, u"class"), {"u-row", "u-col", "column", "container"});
  // The walk below the element last: the style turns most elements away first.
  return (bare || gridBox) && ContainsTableDescendant(ANode);
}

namespace {

// A spacer of AHeight px for the padding of ANode, under a path of its own below the element's:
// a container claiming the element's path would box the blocks that follow it.
void AppendPaddingSpacer(THtmlLayoutBuildContext& C, const THtmlNode* ANode, const THtmlResolvedStyle& S, float AHeight, float AMarginTop,
                         float AMarginBottom, THtmlLayoutSectionKind ASection, const QString& ASide)
{
  THtmlResolvedStyle s = S;
  s.PaddingLeft = s.PaddingTop = s.PaddingRight = s.PaddingBottom = 0;
  s.MarginLeft = s.MarginRight = 0;
  s.MarginTop = AMarginTop;
  s.MarginBottom = AMarginBottom;
  s.MarginLeftAuto = s.MarginRightAuto = false;
  s.IsFlexContainer = s.IsGridContainer = false;
  s.HeightPx = s.MinHeightPx = AHeight;
  FlushPendingParagraph(C);
  THtmlLayoutBlock b;
  CopyStyleToBlock(s, b);
  b.Kind = mlbContainer;
  b.Level = 0;
  b.SectionKind = ASection;
  b.BackgroundLayerSpansTable = false;
  b.TableLayoutFixed = false;
  AppendFinishedLayoutBlock(C, std::move(b), ANode, s);
  THtmlLayoutBlock& last = C.Blocks.last();
  last.SourceNodePath += u'/' + ASide;
  last.EstablishesFormattingContext = false;
  last.FormattingContextPath = last.ParentNodePath;
  if (!C.OpenBlocks.empty() && C.OpenBlocks.back().first == C.Blocks.size() - 1) C.OpenBlocks.back().second = last.SourceNodePath;
}

}  // namespace

bool SplitLargePaddedWrapper(THtmlLayoutHookCall& A)
{
  THtmlLayoutBuildContext& C = A.Context;
  bool oversized = C.OversizedContainerNode && C.OversizedContainerNode == A.Node;
  C.OversizedContainerNode = nullptr;
  const THtmlResolvedStyle& S = A.Style;
  // The style first: it turns most elements away before the walks below them.
  if (!(S.PaddingTop > 0 || S.PaddingBottom > 0) || S.PaddingTop > 200 || S.PaddingBottom > 200 || S.PaddingLeft > 0 || S.PaddingRight > 0)
    return false;
  if (S.BackgroundColor != 0 || !IsLowBlank(S.BackgroundImageUrl) || S.HasLinearGradient || S.BorderWidth > 0 || S.HasShadow) return false;
  if (!IsLayoutTag(A.Node, {u"div", u"center", u"section", u"article"}) || HasDirectText(A.Node) || !ContainsTableDescendant(A.Node))
    return false;
  // The nested-container step may have declined before writing the HTML (a box with absolute
  // children, or too many elements to look through): its HTML is what it would have carried.
  if (!oversized && IsNestedContainerCandidate(A.Node, S, C.Stylesheet))
    oversized = HtmlLengthWithoutComments(SerializeChildrenRejoiningLinks(A.Node, S, C.Stylesheet)) > 24576;
  if (!oversized) return false;
  auto z = [](float v) { return std::max(0.0f, v); };
  // The wrapper's own vertical margins stay outside its padding: on the spacers, or carried to
  // the content when there is no spacer on that side.
  if (S.PaddingTop > 0) AppendPaddingSpacer(C, A.Node, S, S.PaddingTop, z(S.MarginTop), 0, A.SectionKind(), QStringLiteral("padding-top"));
  else C.CarriedMarginTop = std::max(C.CarriedMarginTop, z(S.MarginTop));
  // The content keeps the wrapper's side margins and width, as a block-only box gives them.
  THtmlLayoutInsetFrame f;
  f.Start = C.Blocks.size();
  f.Left = z(S.MarginLeft);
  f.Right = z(S.MarginRight);
  if (S.WidthPx > 0 && S.WidthPercent <= 0) f.MaxWidth = S.WidthPx;
  C.InsetFrames.push_back(f);
  for (const auto& c : A.Node->Children) WalkLayoutNode(C, c.get(), S, 0);
  FlushPendingParagraph(C);
  C.InsetFrames.pop_back();
  if (S.PaddingBottom > 0)
    AppendPaddingSpacer(C, A.Node, S, S.PaddingBottom, 0, z(S.MarginBottom), A.SectionKind(), QStringLiteral("padding-bottom"));
  else C.CarriedMarginTop = std::max(C.CarriedMarginTop, z(S.MarginBottom));
  return true;
}

void InstallWrapperLayoutHooks()
{
  static std::once_flag once;
  std::call_once(once, [] {
    SetHtmlLayoutHook(lhpCenteringTable, [](THtmlLayoutHookCall& ACall) {
      // Asked of every element: only a table is one, and a style record is dear to set up.
      if (!IsLayoutTag(ACall.Node, {u"table"})) return false;
      const THtmlNode* cell = nullptr;
      THtmlResolvedStyle merged;
      bool multiColumnFree = false;
      if (!UnwrapCenteringTable(ACall.Node, ACall.Style, ACall.Context.Stylesheet, cell, merged, multiColumnFree)) return false;
      struct TRestore {
        const THtmlNode* Saved;
        ~TRestore() { tMultiColumnFreeTable = Saved; }
      } restore{tMultiColumnFreeTable};
      if (multiColumnFree) tMultiColumnFreeTable = ACall.Node;
      // The table's vertical margins stay between its neighbours and its content; above, the
      // margin collapses with a paragraph's bottom margin, which the flow adds on its own.
      THtmlLayoutBuildContext& C = ACall.Context;
      if (ACall.Style.MarginTop > 0) {
        FlushPendingParagraph(C);
        float top = ACall.Style.MarginTop;
        if (!C.Blocks.isEmpty() && C.Blocks.last().Kind == mlbParagraph) top -= std::max(0.0f, C.Blocks.last().MarginBottom);
        C.CarriedMarginTop = std::max(C.CarriedMarginTop, top);
      }
      for (const auto& c : cell->Children) WalkLayoutNode(C, c.get(), merged, ACall.AlignmentHint);
      if (ACall.Style.MarginBottom > 0) {
        FlushPendingParagraph(C);
        C.CarriedMarginTop = std::max(C.CarriedMarginTop, ACall.Style.MarginBottom);
      }
      return true;
    });
    SetHtmlLayoutHook(lhpLargePaddedWrapper, SplitLargePaddedWrapper);
    SetHtmlLayoutHook(lhpPassThroughWrapper, [](THtmlLayoutHookCall& ACall) {
      if (!IsPassThroughSectionWrapper(ACall.Node, ACall.Style)) return false;
      for (const auto& c : ACall.Node->Children) WalkLayoutNode(ACall.Context, c.get(), ACall.Style, 0);
      return true;
    });
  });
}

namespace {
// Installed while the program starts, so that a hook set later (a test's own) is not replaced by
// the first build; BuildHtmlLayout's call keeps this unit linked.
const bool kHooksInstalled = (InstallWrapperLayoutHooks(), true);
}  // namespace
