/*
 * Turns the text of box-related CSS values into fields of a resolved style or into plain out
 * parameters, and keeps no state between calls. Keyword readers pass their text through Clean
 * first and then compare with lower-case literals. The margin, padding and inset shorthands cut
 * the text with SplitAtSpaces, spread the parts with BoxSides and hand each to a one-side routine;
 * a blank one changes nothing. The flex-basis and grid placement routines instead reset their
 * targets before reading. The table and z-index routines read no text: they correct a style whose
 * declarations have been applied, and ApplyTableDisplayByTag has to come before ResetTableRowBox,
 * which tests the display it sets.
 */
#include "html/css/FvHtml.CssBoxes.h"

#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.Dom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace FvCss;

namespace {

QString Clean(QStringView AValue) { return Lower(Trim(NormalizeCssValue(AValue))); }

// Runs of spaces give no empty parts, so an empty list means a blank value; the callers rely on
// that test.
QStringList SplitAtSpaces(QStringView AText)
{
  QStringList parts;
  for (const QStringView p : AText.split(u' ', Qt::SkipEmptyParts)) parts << p.toString();
  return parts;
}

// The CSS box rule: one, two, three or four values to top, right, bottom, left.
std::array<QString, 4> BoxSides(const QStringList& AParts)
{
  // AParts must hold at least one entry, because an empty list would reach the default case and be
  // indexed out of range. "1px 2px 3px" gives top 1px, right 2px, bottom 3px and left 2px. Parts
  // after the fourth are ignored.
  switch (AParts.size()) {
  case 1: return {AParts[0], AParts[0], AParts[0], AParts[0]};
  case 2: return {AParts[0], AParts[1], AParts[0], AParts[1]};
  case 3: return {AParts[0], AParts[1], AParts[2], AParts[1]};
  default: return {AParts[0], AParts[1], AParts[2], AParts[3]};
  }
}

// A decimal whole number with an optional sign; ADefault for anything else.
int32_t WholeNumber(QStringView AText, int32_t ADefault)
{
  bool ok = false;
  // The whole text has to be a number: "2.5", "2 x" and a value too large for an int all give
  // ADefault.
  const int v = Trim(AText).toInt(&ok);
  return ok ? v : ADefault;
}

}  // namespace

float ParseCssLengthEm16(QStringView AText, float AFallback)
{
  return ParseCssLength(AText, AFallback, 0, 16);
}

void ApplyCssMarginShorthand(QStringView AValue, THtmlResolvedStyle& S)
{
  const QStringList parts = SplitAtSpaces(NormalizeCssValue(AValue));
  if (parts.isEmpty()) return;
  const std::array<QString, 4> side = BoxSides(parts);
  // Each side is judged on its own, so one unreadable part leaves that side as it was while the
  // others change. Top and bottom have no auto flag, hence the null pointer.
  ApplyCssMarginSide(side[0], nullptr, S.MarginTop, S.MarginTopPercent);
  ApplyCssMarginSide(side[1], &S.MarginRightAuto, S.MarginRight, S.MarginRightPercent);
  ApplyCssMarginSide(side[2], nullptr, S.MarginBottom, S.MarginBottomPercent);
  ApplyCssMarginSide(side[3], &S.MarginLeftAuto, S.MarginLeft, S.MarginLeftPercent);
}

void ApplyCssMarginSide(QStringView AValue, bool* AIsAuto, float& ALength, float& APercent)
{
  const QString t = Lower(Trim(NormalizeCssValue(AValue)));
  // Results are gathered in locals and written only at the end, so that an early return leaves all
  // three outputs untouched.
  float px = 0, percent = 0;
  const bool isAuto = t == u"auto";
  if (isAuto) {
    // Top and bottom auto margins are 0.
  } else if (t.endsWith(u'%')) {
    // A plain percentage stays one: the containing block's width is known only to the layout.
    percent = ParseCssNumber(QStringView(t).chopped(1), std::numeric_limits<float>::quiet_NaN());
    if (!std::isfinite(percent)) return;
  } else {
    // NaN is the fallback because every finite number, 0 and negatives included, can be a real
    // margin; only a non-finite result shows that the text could not be read.
    px = ParseCssLengthEm(t, std::numeric_limits<float>::quiet_NaN());
    if (!std::isfinite(px)) return;
  }
  // The flag is written for lengths and percentages too, so a later "10px" cancels an earlier
  // auto. "10%" ends as length 0, percent 10, auto false.
  if (AIsAuto) *AIsAuto = isAuto;
  ALength = px;
  APercent = percent;
}

void ApplyCssPaddingShorthand(QStringView AValue, THtmlResolvedStyle& S)
{
  const QStringList parts = SplitAtSpaces(NormalizeCssValue(AValue));
  if (parts.isEmpty()) return;
  const std::array<QString, 4> side = BoxSides(parts);
  ApplyCssPaddingSide(side[0], S.PaddingTop, S.PaddingTopPercent);
  ApplyCssPaddingSide(side[1], S.PaddingRight, S.PaddingRightPercent);
  ApplyCssPaddingSide(side[2], S.PaddingBottom, S.PaddingBottomPercent);
  ApplyCssPaddingSide(side[3], S.PaddingLeft, S.PaddingLeftPercent);
}

void ApplyCssPaddingSide(QStringView AValue, float& APixels, float& APercent)
{
  const QString t = NormalizeCssValue(AValue);
  if (t.endsWith(u'%')) {
    APixels = 0;
    APercent = std::max(0.0f, ParseCssPercentValue(t));
  } else {
    APercent = 0;
    // The present pixel value serves as the parser's fallback. The clamp is needed because, unlike
    // a margin, a padding cannot be negative.
    APixels = std::max(0.0f, ParseCssLengthEm(t, APixels));
  }
}

void ApplyTableDisplayByTag(const THtmlNode* ANode, THtmlResolvedStyle& S)
{
  // Called after the cascade, this overrides a display that a rule gave to one of these tags; only
  // hidden survives. Other tags keep what the rules gave them.
  if (!ANode || S.Display == mdHidden) return;
  const QString& tag = ANode->TagName;
  if (SameText(tag, u"table")) S.Display = mdTable;
  else if (SameText(tag, u"tr")) S.Display = mdTableRow;
  else if (SameText(tag, u"td") || SameText(tag, u"th")) S.Display = mdTableCell;
}

void ResetTableRowBox(const THtmlNode* ANode, THtmlResolvedStyle& S)
{
  // The test is on the display, not the tag, so any element that ended as a table row is reset.
  // Height is left alone. Since the padding is lost here, the cascade works it out again from the
  // rules when a cell inherits it.
  if (!ANode || S.Display != mdTableRow) return;
  S.MarginTop = S.MarginBottom = S.MarginLeft = S.MarginRight = 0;
  S.MarginLeftAuto = S.MarginRightAuto = false;
  S.MarginTopPercent = S.MarginRightPercent = S.MarginBottomPercent = S.MarginLeftPercent = 0;
  S.PaddingLeft = S.PaddingTop = S.PaddingRight = S.PaddingBottom = 0;
  S.PaddingLeftPercent = S.PaddingTopPercent = S.PaddingRightPercent = S.PaddingBottomPercent = 0;
  S.MinWidthPx = S.MinWidthPercent = S.WidthPx = S.WidthPercent = S.MaxWidthPx = S.MaxWidthPercent = 0;
  S.BoxSizingKind = mbxContentBox;
  S.FloatKind = mfNone;
  S.ClearKind = mcNone;
}

void DropUnusedZIndex(const THtmlResolvedStyle& AParent, THtmlResolvedStyle& S)
{
  // Sticky has a flag of its own, so it must be tested beside PositionKind. AParent has to be the
  // style of the direct parent, whose container flags make this box a flex or grid item.
  if (S.PositionKind == mpStatic && !S.PositionSticky && !AParent.IsFlexContainer && !AParent.IsGridContainer) S.ZIndex = 0;
}

void ClearIntrinsicSizeSpec(THtmlIntrinsicSizeSpec& ASpec)
{
  ASpec = THtmlIntrinsicSizeSpec();
}

bool TryParseIntrinsicSizeSpec(QStringView AValue, float APercentBase, THtmlIntrinsicSizeSpec& ASpec)
{
  // Cleared first, so a false return leaves an empty spec rather than the limits of an earlier
  // value.
  ClearIntrinsicSizeSpec(ASpec);
  const QString v = Clean(AValue);
  if (v == u"min-content") ASpec.Kind = misMinContent;
  else if (v == u"max-content") ASpec.Kind = misMaxContent;
  else if (v == u"fit-content") ASpec.Kind = misFitContent;
  if (ASpec.Kind != misNone) return true;
  if (!v.startsWith(QLatin1String("fit-content(")) || !v.endsWith(u')')) return false;
  // The prefix with its bracket is 12 characters and the closing bracket one more:
  // "fit-content(200px)" has 18, so 18 - 13 = 5 characters remain, "200px". An empty argument
  // gives length 0, which is still a valid slice.
  const QStringView argument = Trim(QStringView(v).sliced(12, v.size() - 13));
  ASpec.Kind = misFitContent;
  ASpec.LimitPercent = ParseCssPercentValue(argument);
  // Only a percentage above 0 counts as a percentage limit; anything else is read as a length, at
  // least 0. The value is accepted even if that limit comes out as 0.
  ASpec.HasPercentLimit = ASpec.LimitPercent > 0;
  if (!ASpec.HasPercentLimit) ASpec.LimitPx = std::max(0.0f, ParseCssLength(argument, 0, APercentBase, 0));
  return true;
}

void ApplyFlexBasis(QStringView AValue, THtmlResolvedStyle& S)
{
  ClearIntrinsicSizeSpec(S.FlexBasisIntrinsicSize);
  S.FlexBasisPx = S.FlexBasisPercent = 0;
  // This flag tells an explicit basis of 0 from auto, since both have zero pixels and zero
  // percent.
  S.FlexBasisSet = false;
  const QString v = Clean(AValue);
  if (v.isEmpty() || v == u"auto" || v == u"content") return;
  // An intrinsic size leaves FlexBasisSet false: readers have to look at the Kind of the spec as
  // well.
  if (TryParseIntrinsicSizeSpec(v, 0, S.FlexBasisIntrinsicSize)) return;
  S.FlexBasisSet = true;
  if (v.contains(u'%')) S.FlexBasisPercent = std::max(0.0f, ParseCssNumber(ExtractCssNumberText(v), 0));
  else S.FlexBasisPx = std::max(0.0f, ParseCssLengthEm(v, 0));
}

bool TryParseFlexNumber(QStringView AText, float& ANumber)
{
  const QString t = Clean(AText);
  if (t.isEmpty()) return false;
  // Letters and "%" are refused, which is how the flex shorthand tells the number "2" from the
  // basis "200px" or "50%". ANumber is not written on failure.
  for (const QChar c : t)
    if (!((c.unicode() >= '0' && c.unicode() <= '9') || c == u'+' || c == u'-' || c == u'.')) return false;
  ANumber = ParseCssLengthNoBase(t, 0);
  return true;
}

void ApplyFlexShorthand(QStringView AValue, THtmlResolvedStyle& S)
{
  auto clearBasis = [&] {
    ClearIntrinsicSizeSpec(S.FlexBasisIntrinsicSize);
    S.FlexBasisPx = S.FlexBasisPercent = 0;
    S.FlexBasisSet = false;
  };
  // Grow (and shrink) numbers alone give the basis 0%.
  auto zeroBasis = [&] {
    clearBasis();
    S.FlexBasisSet = true;
  };
  // The keywords stand for fixed triples: none is 0 0 auto, auto is 1 1 auto and initial is 0 1
  // auto. They are taken before the number forms, which would read them as a basis.
  const QStringView trimmed = Trim(AValue);
  if (SameText(trimmed, u"none") || SameText(trimmed, u"auto") || SameText(trimmed, u"initial")) {
    S.FlexGrow = SameText(trimmed, u"auto") ? 1 : 0;
    S.FlexShrink = SameText(trimmed, u"none") ? 0 : 1;
    clearBasis();
    return;
  }
  const QStringList t = SplitAtSpaces(NormalizeCssValue(AValue));
  float a = 0, b = 0;
  // "2" means grow 2, shrink 1, basis 0; "200px" means grow 1, shrink 1, basis 200px. A blank
  // value matches no branch and changes nothing.
  if (t.size() == 1) {
    if (TryParseFlexNumber(t[0], a)) {
      S.FlexGrow = std::max(0.0f, a);
      S.FlexShrink = 1;
      zeroBasis();
    } else {
      S.FlexGrow = S.FlexShrink = 1;
      ApplyFlexBasis(t[0], S);
    }
  } else if (t.size() == 2) {
    // The second part is a shrink factor only if both parts are numbers: "2 3" is grow 2, shrink
    // 3, basis 0, while "2 200px" is grow 2, shrink 1, basis 200px.
    const bool firstNumber = TryParseFlexNumber(t[0], a);
    if (firstNumber && TryParseFlexNumber(t[1], b)) {
      S.FlexGrow = std::max(0.0f, a);
      S.FlexShrink = std::max(0.0f, b);
      zeroBasis();
    } else {
      S.FlexGrow = firstNumber ? std::max(0.0f, a) : 1;
      S.FlexShrink = 1;
      ApplyFlexBasis(t[1], S);
    }
  } else if (t.size() >= 3) {
    // The order is fixed as grow, shrink, basis. A factor that is no number keeps its present
    // value, and parts after the third are ignored.
    if (TryParseFlexNumber(t[0], a)) S.FlexGrow = std::max(0.0f, a);
    if (TryParseFlexNumber(t[1], b)) S.FlexShrink = std::max(0.0f, b);
    ApplyFlexBasis(t[2], S);
  }
}

void ApplyFlexFlow(QStringView AValue, THtmlResolvedStyle& S)
{
  // Direction and wrap may come in either order, and the one not named keeps its value. Reverse
  // forms are stored as their plain axis or wrap.
  for (const QString& raw : SplitAtSpaces(NormalizeCssValue(AValue))) {
    const QString t = Lower(Trim(raw));
    if (t == u"row" || t == u"row-reverse") S.FlexDirection = mfdRow;
    else if (t == u"column" || t == u"column-reverse") S.FlexDirection = mfdColumn;
    else if (t == u"wrap" || t == u"wrap-reverse") S.FlexWrap = mfwWrap;
    else if (t == u"nowrap") S.FlexWrap = mfwNoWrap;
  }
}

THtmlFlexAlignItemsKind ParseAlignKeyword(QStringView AValue, THtmlFlexAlignItemsKind ACurrent)
{
  const QString v = Clean(AValue);
  if (v.isEmpty()) return ACurrent;
  const QStringList tokens = SplitCssValueTokens(v, false);
  // The first recognised token decides; "safe center" skips the modifier and gives center.
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    const QString& t = tokens[i];
    if (t.isEmpty() || t == u"safe" || t == u"unsafe") continue;
    if (t == u"normal") return mfaStretch;
    if (t == u"center") return mfaCenter;
    if (t == u"baseline") return mfaBaseline;
    if ((t == u"first" || t == u"last") && i + 1 < tokens.size() && tokens[i + 1] == u"baseline") return mfaBaseline;
    if (t == u"flex-end" || t == u"end" || t == u"self-end" || t == u"right") return mfaEnd;
    if (t == u"flex-start" || t == u"start" || t == u"self-start" || t == u"left") return mfaStart;
  }
  // "stretch" itself ends here, as do unknown words; only an empty value keeps ACurrent.
  return mfaStretch;
}

THtmlFlexJustifyKind ParseJustifyKeyword(QStringView AValue, THtmlFlexJustifyKind ACurrent)
{
  const QString v = Clean(AValue);
  if (v.isEmpty()) return ACurrent;
  for (const QString& t : SplitCssValueTokens(v, false)) {
    if (t.isEmpty() || t == u"safe" || t == u"unsafe") continue;
    if (t == u"normal") return mfjStart;
    if (t == u"center") return mfjCenter;
    if (t == u"flex-end" || t == u"end" || t == u"right" || t == u"bottom") return mfjEnd;
    if (t == u"flex-start" || t == u"start" || t == u"left") return mfjStart;
    if (t == u"space-between") return mfjSpaceBetween;
    if (t == u"space-around") return mfjSpaceAround;
    if (t == u"space-evenly") return mfjSpaceEvenly;
  }
  // Unlike the align keywords, "stretch" and unknown words fall back to start here.
  return mfjStart;
}

void SplitPlaceValue(QStringView AValue, QString& AFirst, QString& ASecond)
{
  AFirst.clear();
  ASecond.clear();
  const QString v = Clean(AValue);
  if (v.isEmpty()) return;
  const QStringList tokens = SplitCssValueTokens(v, true);
  const qsizetype slash = tokens.indexOf(QStringLiteral("/"));
  if (slash < 0) {
    AFirst = tokens.value(0);
    // A single value serves both axes: "center" gives center twice, "center end" gives one to
    // each.
    ASecond = tokens.size() >= 2 && !tokens[1].isEmpty() ? tokens[1] : AFirst;
    return;
  }
  // Around a slash the last token of each side wins, so "safe center / end" gives "center" and
  // "end".
  for (qsizetype i = 0; i < slash; ++i)
    if (!tokens[i].isEmpty() && tokens[i] != u"/") AFirst = tokens[i];
  for (qsizetype i = slash + 1; i < tokens.size(); ++i)
    if (!tokens[i].isEmpty() && tokens[i] != u"/") ASecond = tokens[i];
  // A side with nothing in it takes the other's value.
  if (AFirst.isEmpty()) AFirst = ASecond;
  if (ASecond.isEmpty()) ASecond = AFirst;
}

void ApplyGridAutoFlow(QStringView AValue, THtmlResolvedStyle& S)
{
  const QString v = Clean(AValue);
  // Both fields are set each time: "dense" alone means row order with dense packing, and any text
  // without "column" means row.
  S.GridAutoFlow = v.contains(QLatin1String("column")) ? mgafColumn : mgafRow;
  S.GridAutoFlowDense = v.contains(QLatin1String("dense"));
}

void ParseGridLineSide(QStringView AValue, int32_t& ALine, bool& AIsSpan)
{
  ALine = 0;
  AIsSpan = false;
  const QString v = Clean(AValue);
  if (v.isEmpty() || v == u"auto") return;
  if (v.startsWith(QLatin1String("span "))) {
    AIsSpan = true;
    // With AIsSpan set, ALine holds a count of tracks, not a line. "span 2" gives 2; "span 0" and
    // "span x" give 1, so a span is at least one track.
    ALine = WholeNumber(QStringView(v).sliced(5), 1);
    if (ALine <= 0) ALine = 1;
    return;
  }
  ALine = WholeNumber(v, 0);
}

void ParseGridLinePair(QStringView AValue, int32_t& AStart, int32_t& AEnd, bool& AEndIsSpan, int32_t& ASpan)
{
  AStart = AEnd = 0;
  AEndIsSpan = false;
  ASpan = 1;
  const QString v = Clean(AValue);
  if (v.isEmpty()) return;
  const qsizetype slash = v.indexOf(u'/');
  if (slash < 0) {
    // Without a slash only one of start and span is set, and the end stays 0.
    if (v.startsWith(QLatin1String("span "))) {
      ASpan = WholeNumber(QStringView(v).sliced(5), 1);
      if (ASpan <= 0) ASpan = 1;
    } else {
      AStart = WholeNumber(v, 0);
    }
    return;
  }
  const QStringView leftText = Trim(QStringView(v).first(slash)), rightText = Trim(QStringView(v).sliced(slash + 1));
  int32_t left = 0, right = 0;
  bool leftSpan = false, rightSpan = false;
  ParseGridLineSide(leftText, left, leftSpan);
  // A span on the left leaves AStart at 0: "span 2 / 5" ends with start 0, end 5 and span 2.
  if (leftSpan) ASpan = std::max(1, left);
  else AStart = left;
  if (rightText.isEmpty()) return;
  ParseGridLineSide(rightText, right, rightSpan);
  // AEnd is a line or, with AEndIsSpan, a count. "2 / 5" gives end 5 and span 5 - 2 = 3; "2 / span
  // 3" gives end 3 as a count and span 3. An end at or before the start, as in "3 / 1", or an auto
  // end gives span 1.
  AEnd = right;
  AEndIsSpan = rightSpan;
  if (rightSpan) ASpan = std::max(1, right);
  else if (AStart > 0) ASpan = AEnd - AStart > 0 ? AEnd - AStart : 1;
  else if (leftSpan) ASpan = std::max(1, left);
}

bool IsGridAreaName(QStringView AValue)
{
  const QString v = Clean(AValue);
  bool number = false;
  v.toInt(&number);
  // Whatever the line parsers understand is no name: "header" is one, while "2", "-1", "auto" and
  // "span 2" are not.
  return !v.isEmpty() && v != u"auto" && !v.startsWith(QLatin1String("span ")) && !number && !v.contains(u'/');
}

void ApplyGridArea(QStringView AValue, THtmlResolvedStyle& S)
{
  // An area replaces the whole placement, so name, lines and spans from earlier declarations go
  // first, even when the new value proves unusable.
  S.GridAreaName.clear();
  S.GridRowStart = S.GridRowEnd = S.GridColumnStart = S.GridColumnEnd = 0;
  S.GridRowEndIsSpan = S.GridColumnEndIsSpan = false;
  S.GridRowSpan = S.GridColumnSpan = 1;
  // The pieces below are views into this string, so it must outlive them.
  const QString cleaned = NormalizeCssValue(AValue);
  const QList<QStringView> pieces = QStringView(cleaned).split(u'/', Qt::SkipEmptyParts);
  if (pieces.size() == 1) {
    if (IsGridAreaName(pieces[0])) S.GridAreaName = Clean(pieces[0]);
    return;
  }
  if (pieces.size() < 2) return;
  // The CSS order is row start, column start, row end, column end, so pieces 0 and 2 pair up, as
  // do 1 and 3. "1 / 2 / 3 / 4" becomes the row "1 / 3" and the column "2 / 4", each spanning 2
  // tracks.
  QString rowText = Trim(pieces[0]).toString(), columnText = Trim(pieces[1]).toString();
  if (pieces.size() > 2) rowText += QStringLiteral(" / ") + Trim(pieces[2]).toString();
  if (pieces.size() > 3) columnText += QStringLiteral(" / ") + Trim(pieces[3]).toString();
  ParseGridLinePair(rowText, S.GridRowStart, S.GridRowEnd, S.GridRowEndIsSpan, S.GridRowSpan);
  ParseGridLinePair(columnText, S.GridColumnStart, S.GridColumnEnd, S.GridColumnEndIsSpan, S.GridColumnSpan);
}

QString TextOutsideQuotes(QStringView AText)
{
  QString kept;
  // Holds the quote character that is open, or 0. Only the same character closes it, so an
  // apostrophe inside double quotes is plain content; a quote left open drops the rest.
  char16_t quote = 0;
  for (const QChar c : AText) {
    if (quote != 0) {
      if (c.unicode() == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c.unicode();
    } else {
      kept += c;
    }
  }
  // Removing a quoted part leaves the spaces on both sides of it: "a b" 40px "c d" auto, with its
  // quotes, leaves two spaces between 40px and auto, which become one.
  QString t = NormalizeCssValue(kept);
  while (t.contains(QLatin1String("  "))) t.replace(QLatin1String("  "), QLatin1String(" "));
  return t;
}

void ApplyGridTemplate(QStringView AValue, THtmlResolvedStyle& S)
{
  const QString t = Trim(NormalizeCssValue(AValue)).toString();
  if (t.isEmpty()) return;
  // The areas are dropped by every non-blank value, while the row and column texts stay until
  // replaced.
  S.GridTemplateAreasText.clear();
  const qsizetype slash = t.indexOf(u'/');
  if (slash < 0) {
    S.GridTemplateColumnsText = t;
    return;
  }
  QString rows = Trim(QStringView(t).first(slash)).toString();
  const QString columns = Trim(QStringView(t).sliced(slash + 1)).toString();
  if (rows.contains(u'"') || rows.contains(u'\'')) {
    // The areas text keeps the whole row part, quotes and row sizes together; the rows text then
    // takes just the sizes. With names only, as in "a b" / 1fr 2fr, no sizes remain and the
    // earlier rows text stays.
    S.GridTemplateAreasText = rows;
    rows = TextOutsideQuotes(rows);
  }
  if (!rows.isEmpty()) S.GridTemplateRowsText = rows;
  if (!columns.isEmpty()) S.GridTemplateColumnsText = columns;
}

void SplitLogicalPair(QStringView AValue, QString& AFirst, QString& ASecond)
{
  AFirst.clear();
  ASecond.clear();
  const QStringList t = SplitAtSpaces(NormalizeCssValue(AValue));
  if (t.isEmpty()) return;
  AFirst = Trim(t[0]).toString();
  // A single value serves both ends: "10px" gives 10px twice. Parts after the second are ignored,
  // and a blank value leaves both strings empty.
  ASecond = t.size() >= 2 ? Trim(t[1]).toString() : AFirst;
}

void ParseInsetSide(QStringView AValue, bool& AHas, float& ALength)
{
  if (SameText(Trim(AValue), u"auto")) {
    // Auto is recorded as no offset at all, which differs from an offset of 0: there AHas is true.
    AHas = false;
    ALength = 0;
  } else {
    AHas = true;
    ALength = ParseCssLengthEm(AValue, ALength);
  }
}

void ApplyInsetShorthand(QStringView AValue, THtmlResolvedStyle& S)
{
  const QStringList t = SplitAtSpaces(NormalizeCssValue(AValue));
  if (t.isEmpty()) return;
  // "0 auto" sets top and bottom to 0 and clears right and left.
  const std::array<QString, 4> side = BoxSides(t);
  ParseInsetSide(side[0], S.HasPositionTop, S.PositionTopPx);
  ParseInsetSide(side[1], S.HasPositionRight, S.PositionRightPx);
  ParseInsetSide(side[2], S.HasPositionBottom, S.PositionBottomPx);
  ParseInsetSide(side[3], S.HasPositionLeft, S.PositionLeftPx);
}

bool TryParseAspectRatio(QStringView AValue, float& AWidth, float& AHeight)
{
  AWidth = AHeight = 0;
  const QString v = Clean(AValue);
  if (v.isEmpty() || v == u"auto") return false;
  const qsizetype slash = v.indexOf(u'/');
  if (slash < 0) {
    // The fallback 0 makes unreadable text fail the same test as zero and negative numbers. A lone
    // "1.5" becomes 1.5 to 1.
    const float a = ParseCssLengthNoBase(v, 0);
    if (a <= 0) return false;
    AWidth = a;
    AHeight = 1;
    return true;
  }
  AWidth = ParseCssLengthNoBase(Trim(QStringView(v).first(slash)), 0);
  AHeight = ParseCssLengthNoBase(QStringView(v).sliced(slash + 1), 0);
  // "16 / 9" gives 16 and 9. On failure one output may still be non-zero, as 16 is for "16 / 0",
  // so callers have to go by the return value.
  return AWidth > 0 && AHeight > 0;
}
