/*
 * Turns the text of CSS background and object-position declarations into fields of
 * THtmlResolvedStyle, and finds the image source a node carries in its attributes. The parsers
 * read one word or value into a small result with a validity flag, and the Apply functions split a
 * declaration at white space, run the parsers and store what they gave. Positions take one shared
 * path: each word becomes a THtmlPositionToken, ApplyPosition decides which token belongs to which
 * axis, and a THtmlPositionAxis bound to the style's fields carries the result there. Text that
 * yields no usable position leaves the style as it was, whereas a background size is reset before
 * it is read.
 */
#include "html/css/FvHtml.CssBackgrounds.h"

#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.StyleText.h"

#include <algorithm>
#include <cmath>

using namespace FvCss;

namespace {

bool IsLineBreak(QChar AChar) { return AChar == u'\n' || AChar == u'\r'; }

// Whether AText from AAt reads ['"]?\s*\) .
// The shortest run from AStart up to a closing "['"]?\s*)", no line break inside. It ends
// before the first ")" (less the white space and one quote in front of it). On failure AStop is
// where every later attempt before it fails too: the line break, or the end.
bool UrlCapture(QStringView AText, qsizetype AStart, QStringView& ACapture, qsizetype& AStop)
{
  // The capture cannot go past the first ")", so a quoted address that contains a parenthesis ends
  // there as well.
  const qsizetype close = AText.indexOf(u')', AStart);
  qsizetype end = close < 0 ? AText.size() : close;
  if (close >= 0) {
    while (end > AStart && IsPatternSpace(AText[end - 1])) --end;
    // Takes off one quote at most, of either kind, whether or not it matches the opening one.
    // White space in front of that quote stays in the capture, and the caller trims it.
    if (end > AStart && (AText[end - 1] == u'\'' || AText[end - 1] == u'"')) --end;
  }
  // The scan stops at end, so a line break in the white space already cut off in front of the ")"
  // does no harm.
  for (qsizetype k = AStart; k < end; ++k)
    if (IsLineBreak(AText[k])) {
      AStop = k;
      return false;
    }
  if (close < 0) {
    // With no ")" left in the text, no later "url(" can succeed either, so the caller's search is
    // sent to the end.
    AStop = AText.size();
    return false;
  }
  ACapture = AText.sliced(AStart, end - AStart);
  return true;
}

// Runs of white space give no empty parts, and blank text gives an empty list, which callers must
// rule out before they read parts[0]. Parentheses are not tracked: "calc(1px + 2px)" falls into
// three parts.
QStringList SplitAtWhite(QStringView AText)
{
  QStringList parts;
  QString part;
  for (const QChar c : AText) {
    if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      if (!part.isEmpty()) parts << part;
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.isEmpty()) parts << part;
  return parts;
}

}  // namespace

// Gives the trimmed content of the first "url(" that can be closed. For "url( 'a.png' )" the white
// space and the quote are skipped, UrlCapture cuts the tail and a.png remains. No match and an
// empty "url()" both give an empty string.
QString ExtractCssUrl(QStringView AText)
{
  for (qsizetype p = PosText(u"url(", AText); p >= 0;) {
    qsizetype i = p + 4;
    while (i < AText.size() && IsPatternSpace(AText[i])) ++i;
    QStringView capture;
    qsizetype stop = 0;
    // With the optional quote taken first, then without it, as the expression backtracks.
    if (i < AText.size() && (AText[i] == u'\'' || AText[i] == u'"') && UrlCapture(AText, i + 1, capture, stop))
      return Trim(capture).toString();
    if (UrlCapture(AText, i, capture, stop)) return Trim(capture).toString();
    // Every "url(" before the stop fails the same way: search on behind it.
    p = PosText(u"url(", AText, std::max(p + 1, stop));
  }
  return {};
}

// Looks for a "url(...)" value in one round over the attributes and accepts plain values only in a
// second one. So data-bg="url(a.png)" wins over background="b.png", although the second list names
// background first.
QString BackgroundImageSourceOf(const THtmlNode* ANode)
{
  if (!ANode) return {};
  for (const char16_t* name : {u"background-image", u"data-bg", u"data-background"}) {
    const QString url = ExtractCssUrl(ANode->Attr(name));
    if (!url.isEmpty()) return url;
  }
  for (const char16_t* name : {u"background", u"data-bg", u"data-background"}) {
    const QString value = ANode->Attr(name);
    if (!value.isEmpty()) return value;
  }
  return {};
}

// HasValue stays false for text that is neither "auto" nor contains a number, which lets callers
// tell a bad word from a size of 0. Negative sizes become 0 and percentages are capped at 1000.
THtmlBackgroundSizeAxis ParseCssBackgroundSizeAxis(QStringView AText)
{
  THtmlBackgroundSizeAxis a;
  const QString t = Lower(NormalizeCssValue(AText));
  if (t.isEmpty()) return a;
  if (t == u"auto") {
    a.HasValue = a.IsAuto = true;
    return a;
  }
  const QString num = ExtractCssNumberText(t);
  if (num.isEmpty()) return a;
  const float n = ParseCssNumber(num, 0);
  a.HasValue = true;
  if (t.contains(u'%')) {
    a.IsPercent = true;
    a.Percent = std::clamp(n, 0.0f, 1000.0f);
  } else {
    a.Px = std::max(0.0f, n);
  }
  return a;
}

// The keywords cover and contain set the mode alone and leave the width and height fields
// untouched; every other value first clears them all.
void ApplyCssBackgroundSize(QStringView AValue, THtmlResolvedStyle& AStyle)
{
  const QString t = Lower(NormalizeCssValue(AValue));
  if (t == u"cover" || t == u"contain") {
    AStyle.BackgroundSize = t == u"cover" ? mbsCover : mbsContain;
    return;
  }
  // The mode remains mbsAuto for explicit sizes too, which show only in the percent and pixel
  // fields: "50% 20px" sets a width of 50 percent and a height of 20 pixels. The reset keeps
  // values of an earlier declaration from mixing with the new ones.
  AStyle.BackgroundSize = mbsAuto;
  AStyle.HasBackgroundWidthPercent = AStyle.HasBackgroundHeightPercent = false;
  AStyle.BackgroundWidthPercent = AStyle.BackgroundHeightPercent = 0;
  AStyle.BackgroundWidthPx = AStyle.BackgroundHeightPx = 0;
  const QStringList parts = SplitAtWhite(t);
  if (parts.isEmpty()) return;
  const THtmlBackgroundSizeAxis w = ParseCssBackgroundSizeAxis(parts[0]);
  // An unreadable first word drops the second one too, and the size stays automatic.
  if (!w.HasValue) return;
  if (w.IsPercent) {
    AStyle.HasBackgroundWidthPercent = true;
    AStyle.BackgroundWidthPercent = w.Percent;
  } else if (!w.IsAuto) {
    AStyle.BackgroundWidthPx = w.Px;
  }
  THtmlBackgroundSizeAxis h;
  // A missing second word means an automatic height. If it is there but unreadable, the width
  // already stored is kept.
  h.HasValue = h.IsAuto = true;
  if (parts.size() > 1) h = ParseCssBackgroundSizeAxis(parts[1]);
  if (!h.HasValue) return;
  if (h.IsPercent) {
    AStyle.HasBackgroundHeightPercent = true;
    AStyle.BackgroundHeightPercent = h.Percent;
  } else if (!h.IsAuto) {
    AStyle.BackgroundHeightPx = h.Px;
  }
}

bool IsBackgroundSizeToken(QStringView AToken)
{
  return SameText(AToken, u"cover") || SameText(AToken, u"contain") || ParseCssBackgroundSizeAxis(AToken).HasValue;
}

// For "url(a/b.png) center / 50% auto no-repeat" the slash inside the parentheses is passed over,
// and the words behind the outer slash give "50% auto".
QString ExtractBackgroundSizeFromShorthand(QStringView AValue)
{
  TStyleTextScanner scan;
  qsizetype slash = -1;
  // The scanner follows quotes and parentheses from character to character, so it has to see each
  // one in order: its call must stay in front of the comparison with the slash.
  for (qsizetype i = 0; i < AValue.size() && slash < 0; ++i)
    if (scan.TopLevel(AValue[i]) && AValue[i] == u'/') slash = i;
  if (slash < 0) return {};
  const QStringList parts = SplitAtWhite(Trim(AValue.sliced(slash + 1)));
  if (parts.isEmpty() || !IsBackgroundSizeToken(parts[0])) return {};
  // cover and contain stand alone, so a word after them is never joined on. After a length or
  // percentage, the second word counts only if it is a size itself.
  if (!SameText(parts[0], u"cover") && !SameText(parts[0], u"contain") && parts.size() > 1 && IsBackgroundSizeToken(parts[1]))
    return parts[0] + u' ' + parts[1];
  return parts[0];
}

THtmlBackgroundRepeatKind ParseCssBackgroundRepeat(QStringView AValue, THtmlBackgroundRepeatKind AFallback)
{
  const QString t = Lower(NormalizeCssValue(AValue));
  if (t.isEmpty()) return AFallback;
  const QStringList parts = SplitAtWhite(t);
  // In a pair the first word is the horizontal axis: "repeat no-repeat" repeats along x only.
  // Pairs with other words fall through to the search below.
  if (parts.size() >= 2) {
    const bool firstRepeat = parts[0] == u"repeat", firstNo = parts[0] == u"no-repeat";
    const bool secondRepeat = parts[1] == u"repeat", secondNo = parts[1] == u"no-repeat";
    if (firstRepeat && secondNo) return mbrRepeatX;
    if (firstNo && secondRepeat) return mbrRepeatY;
    if (firstRepeat && secondRepeat) return mbrRepeat;
    if (firstNo && secondNo) return mbrNoRepeat;
  }
  // "repeat" is part of all the other keywords, so it must be tested last, or "no-repeat" would
  // come out as mbrRepeat.
  if (t.contains(QLatin1String("repeat-x"))) return mbrRepeatX;
  if (t.contains(QLatin1String("repeat-y"))) return mbrRepeatY;
  if (t.contains(QLatin1String("no-repeat"))) return mbrNoRepeat;
  if (t.contains(QLatin1String("repeat"))) return mbrRepeat;
  return AFallback;
}

THtmlPositionToken ParseCssPositionToken(QStringView AToken)
{
  THtmlPositionToken r;
  QString t = Lower(NormalizeCssValue(AToken));
  // A position may be written against the size, as in "center/cover"; only the part before the
  // slash counts. A lone "/" becomes empty and thus invalid.
  const qsizetype slash = t.indexOf(u'/');
  if (slash >= 0) t.truncate(slash);
  t = Trim(t).toString();
  if (t.isEmpty()) return r;
  const struct {
    const char* Word;
    bool H;
    bool V;
    THtmlBackgroundPositionKind Kind;
  } kWords[] = {{"left", true, false, mbpLeft},
                {"right", true, false, mbpRight},
                {"top", false, true, mbpTop},
                {"bottom", false, true, mbpBottom},
                {"center", true, true, mbpCenter}};
  for (const auto& w : kWords)
    if (t.contains(QLatin1String(w.Word))) {
      r.Valid = true;
      r.CanBeHorizontal = w.H;
      r.CanBeVertical = w.V;
      r.Kind = w.Kind;
      return r;
    }
  const QString num = ExtractCssNumberText(t);
  if (num.isEmpty()) return r;
  const float n = ParseCssNumber(num, 0);
  // A number fits either axis, just like "center"; its place in the declaration decides.
  r.Valid = r.CanBeHorizontal = r.CanBeVertical = true;
  if (!t.contains(u'%')) {
    r.HasPx = true;
    r.Px = n;
    r.Kind = mbpAuto;
  } else {
    r.HasPercent = true;
    r.Percent = std::clamp(n, 0.0f, 100.0f);
    // Percentages within one point of 0, 50 or 100 also get the matching keyword kind: 100% gives
    // mbpRight, 30% gives mbpAuto. Percent is stored in both cases.
    r.Kind = r.Percent <= 1 ? mbpLeft : (r.Percent >= 99 ? mbpRight : (std::fabs(r.Percent - 50) <= 1 ? mbpCenter : mbpAuto));
  }
  return r;
}

// The axis comes by value, but its members are bound to the style's fields, so the assignments
// reach the style. Flags and numbers are rewritten together, so a keyword also wipes an offset
// left by an earlier declaration.
void ApplyPositionToken(THtmlPositionAxis AAxis, const THtmlPositionToken& AToken, bool AHorizontal)
{
  if (!AToken.Valid) return;
  AAxis.Kind = AToken.Kind == mbpAuto ? (AHorizontal ? mbpLeft : mbpTop) : AToken.Kind;
  AAxis.HasPercent = AToken.HasPercent;
  AAxis.Percent = AToken.HasPercent ? AToken.Percent : 0;
  AAxis.HasPx = AToken.HasPx;
  AAxis.Px = AToken.HasPx ? AToken.Px : 0;
}

void ApplyPositionTokenWithOffset(THtmlPositionAxis AAxis, const THtmlPositionToken& AToken,
                                  const THtmlPositionToken& AOffset, bool AHorizontal)
{
  // Has to come first: it sets the Kind that the far-edge test reads and clears the fields that
  // the offset then fills.
  ApplyPositionToken(AAxis, AToken, AHorizontal);
  if (!AOffset.Valid) return;
  if (AOffset.HasPercent) {
    // A percentage always counts from the left or top: right P% is the point (100 - P)% across.
    const bool farEdge = AAxis.Kind == (AHorizontal ? mbpRight : mbpBottom);
    // For example "right 10%" stores 90, while "left 10%" stores 10.
    AAxis.HasPercent = true;
    AAxis.Percent = farEdge ? 100.0f - AOffset.Percent : AOffset.Percent;
    AAxis.HasPx = false;
    AAxis.Px = 0;
  } else if (AOffset.HasPx) {
    // Pixels are stored as written, with Kind still naming the edge: "right 20px" gives mbpRight
    // and 20.
    AAxis.HasPx = true;
    AAxis.Px = AOffset.Px;
    AAxis.HasPercent = false;
    AAxis.Percent = 0;
  }
}

namespace {

bool HorizontalOnly(const THtmlPositionToken& T) { return T.CanBeHorizontal && !T.CanBeVertical; }
bool VerticalOnly(const THtmlPositionToken& T) { return T.CanBeVertical && !T.CanBeHorizontal; }
bool OffsetLike(const THtmlPositionToken& T) { return T.HasPercent || T.HasPx; }
// True for left, right, top and bottom. Meant for valid tokens only, which is why callers drop the
// others first.
bool EdgeKeyword(const THtmlPositionToken& T) { return !OffsetLike(T) && T.Kind != mbpCenter; }

void Centre(THtmlPositionAxis AAxis)
{
  AAxis.Kind = mbpCenter;
  AAxis.HasPercent = AAxis.HasPx = false;
  AAxis.Percent = AAxis.Px = 0;
}

void ApplyPosition(QStringView AValue, THtmlPositionAxis AX, THtmlPositionAxis AY)
{
  std::vector<THtmlPositionToken> t;
  for (const QString& part : SplitAtWhite(NormalizeCssValue(AValue))) {
    const THtmlPositionToken token = ParseCssPositionToken(part);
    // Unknown words are dropped before counting, so they do not shift the roles of the words that
    // follow.
    if (token.Valid) t.push_back(token);
    if (t.size() == 8) break;
  }
  if (t.empty()) return;
  // One word leaves the other axis centred: "top" gives center top, and "30%" gives 30% across and
  // centred down. "center" itself goes to both axes.
  if (t.size() == 1) {
    if (VerticalOnly(t[0])) {
      Centre(AX);
      ApplyPositionToken(AY, t[0], false);
    } else if (HorizontalOnly(t[0])) {
      ApplyPositionToken(AX, t[0], true);
      Centre(AY);
    } else {
      ApplyPositionToken(AX, t[0], true);
      if (!OffsetLike(t[0])) ApplyPositionToken(AY, t[0], false);
      else Centre(AY);
    }
    return;
  }
  const bool four = t.size() >= 4;
  // Edge and offset pairs, horizontal first: "right 10px bottom 20px" gives 10 from the right and
  // 20 from the bottom. With three words, as in "left 10px top", the second axis has no offset.
  if (t.size() >= 3 && HorizontalOnly(t[0]) && OffsetLike(t[1]) && t[2].CanBeVertical) {
    ApplyPositionTokenWithOffset(AX, t[0], t[1], true);
    if (four && OffsetLike(t[3])) ApplyPositionTokenWithOffset(AY, t[2], t[3], false);
    else ApplyPositionToken(AY, t[2], false);
  } else if (t.size() >= 3 && VerticalOnly(t[0]) && OffsetLike(t[1]) && t[2].CanBeHorizontal) {
    ApplyPositionTokenWithOffset(AY, t[0], t[1], false);
    if (four && OffsetLike(t[3])) ApplyPositionTokenWithOffset(AX, t[2], t[3], true);
    else ApplyPositionToken(AX, t[2], true);
  } else if (t.size() == 3 && !OffsetLike(t[0]) && EdgeKeyword(t[1]) && OffsetLike(t[2]) &&
             (VerticalOnly(t[1]) ? t[0].CanBeHorizontal : t[0].CanBeVertical)) {
    // The offset belongs to the second keyword: left bottom 20px, center right 10%.
    const bool secondIsHorizontal = HorizontalOnly(t[1]);
    // For "left bottom 20px" the second keyword is vertical, so y gets bottom with 20 and x gets
    // left.
    ApplyPositionTokenWithOffset(secondIsHorizontal ? AX : AY, t[1], t[2], secondIsHorizontal);
    ApplyPositionToken(secondIsHorizontal ? AY : AX, t[0], !secondIsHorizontal);
  } else if (VerticalOnly(t[0]) && t[1].CanBeHorizontal) {
    // The words came in reverse order, as in "top left", and are swapped.
    ApplyPositionToken(AX, t[1], true);
    ApplyPositionToken(AY, t[0], false);
  } else {
    ApplyPositionToken(AX, t[0], true);
    ApplyPositionToken(AY, t[1], false);
  }
}

}  // namespace

// The fields must be listed in the member order of THtmlPositionAxis: kind, percent flag, percent,
// pixel flag, pixels.
void ApplyCssBackgroundPosition(QStringView AValue, THtmlResolvedStyle& S)
{
  ApplyPosition(AValue,
                {S.BackgroundPositionX, S.HasBackgroundPositionXPercent, S.BackgroundPositionXPercent, S.HasBackgroundPositionXPx,
                 S.BackgroundPositionXPx},
                {S.BackgroundPositionY, S.HasBackgroundPositionYPercent, S.BackgroundPositionYPercent, S.HasBackgroundPositionYPx,
                 S.BackgroundPositionYPx});
}

void ApplyCssBackgroundPositionAxis(QStringView AValue, THtmlResolvedStyle& S, bool AHorizontal)
{
  std::vector<THtmlPositionToken> t;
  for (const QString& part : SplitAtWhite(NormalizeCssValue(AValue))) {
    const THtmlPositionToken token = ParseCssPositionToken(part);
    if (token.Valid) t.push_back(token);
    if (t.size() == 2) break;
  }
  if (t.empty()) return;
  const THtmlPositionAxis axis =
      AHorizontal ? THtmlPositionAxis{S.BackgroundPositionX, S.HasBackgroundPositionXPercent, S.BackgroundPositionXPercent,
                                      S.HasBackgroundPositionXPx, S.BackgroundPositionXPx}
                  : THtmlPositionAxis{S.BackgroundPositionY, S.HasBackgroundPositionYPercent, S.BackgroundPositionYPercent,
                                      S.HasBackgroundPositionYPx, S.BackgroundPositionYPx};
  // The second word counts only as the offset of an edge keyword, as in "right 10%", which stores
  // 90; otherwise the first word alone decides. The other axis is not touched.
  if (t.size() == 2 && EdgeKeyword(t[0]) && OffsetLike(t[1])) ApplyPositionTokenWithOffset(axis, t[0], t[1], AHorizontal);
  else ApplyPositionToken(axis, t[0], AHorizontal);
}

void ApplyCssObjectPosition(QStringView AValue, THtmlResolvedStyle& S)
{
  ApplyPosition(AValue,
                {S.ObjectPositionX, S.HasObjectPositionXPercent, S.ObjectPositionXPercent, S.HasObjectPositionXPx, S.ObjectPositionXPx},
                {S.ObjectPositionY, S.HasObjectPositionYPercent, S.ObjectPositionYPercent, S.HasObjectPositionYPx, S.ObjectPositionYPx});
}
