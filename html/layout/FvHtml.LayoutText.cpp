/*
 * Turns DOM text and attribute strings into what layout can use: run text, lengths, flags and
 * colours. White-space work goes from reference decoding to one of three outcomes, and the common
 * one, everything collapsed, takes a single-pass path that hands back the input when nothing would
 * change. The attribute readers walk up the parents or combine an element's resolved style with
 * its raw attributes. The colour readers reduce a gradient to one colour text before parsing it.
 * No function keeps state between calls, so they can be called in any order.
 */
#include "html/layout/FvHtml.LayoutText.h"

#include "html/css/FvHtml.CssColors.h"
#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Entities.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.StyleText.h"

#include <QChar>

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString UnifyLineBreaks(const QString& AText)
{
  // Finds the first break, so that the text before it is copied in one piece.
  qsizetype i = 0;
  while (i < AText.size() && AText[i] != u'\r' && AText[i] != u'\n') ++i;
  // Most texts hold no break and are their own result (an empty one is written anew, as before).
  if (i == AText.size() && i > 0) return AText;
  QString out;
  out.reserve(AText.size());
  out += QStringView(AText).first(i);
  for (; i < AText.size(); ++i) {
    const QChar c = AText[i];
    if (c == u'\r' || c == u'\n') {
      // CR LF and LF CR each count as one break.
      if (i + 1 < AText.size() && (AText[i + 1] == u'\r' || AText[i + 1] == u'\n') && AText[i + 1] != c) ++i;
      out += kCrLf;
    } else {
      out += c;
    }
  }
  return out;
}

// False means that AValue must not be used; callers test the result before they look at the
// number.
bool ReadInvariantNumber(const QString& AText, double& AValue) { return TryParseCssFloatText(AText.trimmed(), AValue); }

}  // namespace

QString DecodeHtmlTwice(const QString& AText)
{
  // A text without "&" holds no reference, so both passes can be skipped. Otherwise "&amp;lt;"
  // becomes "&lt;" in the first pass and "<" in the second.
  if (!AText.contains(u'&')) return AText;
  const QString once = HtmlDecodeCharRefs(AText);
  return once.contains(u'&') ? HtmlDecodeCharRefs(once) : once;
}

QString CollapseSpaces(const QString& AText)
{
  const QStringView in = AText;
  const qsizetype n = in.size();
  // Stops at the second space of the first pair. For "a  b" that is 2, so "a " is copied whole,
  // the space at 2 is skipped and the loop goes on with "b".
  qsizetype i = 1;
  while (i < n && !(in[i] == u' ' && in[i - 1] == u' ')) ++i;
  // Most texts hold no two spaces in a row and are their own result.
  if (i >= n && n > 0) return AText;
  QString out;
  out.reserve(n);
  out += in.first(std::min(i, n));
  // Here out already ends with the first space of the pair, so back() has a character to look at.
  for (++i; i < n; ++i)
    if (in[i] != u' ' || out.back() != u' ') out += in[i];
  return out;
}

QString TrimSpaces(const QString& AText)
{
  // Only U+0020 is trimmed; tabs and breaks at the ends stay, so callers that want them gone must
  // turn them into spaces first.
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b] == u' ') ++b;
  while (e > b && AText[e - 1] == u' ') --e;
  return AText.mid(b, e - b);
}

namespace {

bool IsBlankRunChar(char16_t C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n'; }

// The first place in AIn[0, AN) where a run to collapse starts (a tab, a line break or two
// spaces), or AN. Eight places a step where SSE2 is there: most texts hold only single spaces.
qsizetype FirstBlankRun(const char16_t* AIn, qsizetype AN)
{
  qsizetype i = 0;
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi16(short(u'\t')), cr = _mm_set1_epi16(short(u'\r')), lf = _mm_set1_epi16(short(u'\n')),
                space = _mm_set1_epi16(short(u' '));
  // A step reads nine characters, i to i + 8, because y is the same window moved on by one; the
  // bound keeps that load inside the text. What is left over goes to the plain loop below.
  for (; i + 9 <= AN; i += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AIn + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AIn + i + 1));
    const __m128i breaks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, tab), _mm_cmpeq_epi16(x, cr)), _mm_cmpeq_epi16(x, lf));
    // A place counts when it and its right neighbour are both spaces, which also finds a pair
    // lying across two steps.
    const __m128i pairs = _mm_and_si128(_mm_cmpeq_epi16(x, space), _mm_cmpeq_epi16(y, space));
    // The byte mask has two bits for each 16-bit character, hence the halving: a first hit at
    // character 3 sets bits 6 and 7, and 6 / 2 gives 3.
    if (const unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(breaks, pairs)))) return i + std::countr_zero(mask) / 2;
  }
#endif
  while (i < AN && !(AIn[i] == u'\t' || AIn[i] == u'\r' || AIn[i] == u'\n' || (AIn[i] == u' ' && i + 1 < AN && AIn[i + 1] == u' '))) ++i;
  return i;
}

// Each run of spaces, tabs and line breaks as one space: what unifying the breaks, making tabs
// and breaks spaces and collapsing the spaces gives, in one pass. AText itself when no run
// changes.
QString CollapseBlankRuns(const QString& AText)
{
  const char16_t* in = reinterpret_cast<const char16_t*>(AText.constData());
  const qsizetype n = AText.size();
  qsizetype i = FirstBlankRun(in, n);
  if (i == n) return AText;
  // The result can't be longer than the input, since each character read writes at most one; w
  // never passes i, and truncate cuts the unwritten rest.
  QString out(n, Qt::Uninitialized);
  char16_t* o = reinterpret_cast<char16_t*>(out.data());
  std::copy(in, in + i, o);
  qsizetype w = i;
  // A single space just before the first hit is already copied and belongs to the same run. In "a
  // \tb" the hit is the tab at 2, and without this the result would have two spaces.
  bool blank = i > 0 && in[i - 1] == u' ';
  for (; i < n; ++i) {
    const char16_t c = in[i];
    if (!IsBlankRunChar(c)) {
      o[w++] = c;
      blank = false;
    } else if (!blank) {
      o[w++] = u' ';
      blank = true;
    }
  }
  out.truncate(w);
  return out;
}

}  // namespace

QString NormalizeWhitespace(const QString& AText, bool APreserveWhitespace, bool APreserveLineBreaks)
{
  // Without an "&" the text decodes to itself: one search in place of two.
  const bool refs = AText.contains(u'&');
  QString t = refs ? DecodeHtmlTwice(AText) : AText;
  // A "&nbsp;" still spelled out after two passes, as from "&amp;amp;nbsp;", becomes the no-break
  // space itself. That character is not collapsed later.
  if (refs && t.contains(u'&')) t.replace(QStringLiteral("&nbsp;"), QString(QChar(0xA0)), Qt::CaseInsensitive);
  if (!APreserveWhitespace && !APreserveLineBreaks && !t.isEmpty()) return CollapseBlankRuns(t);
  // Must come before the split below, which knows only CR LF as a line end.
  t = UnifyLineBreaks(t);
  // Preserving white space wins when both flags are set; tabs and runs of spaces then stay.
  if (APreserveWhitespace) return t;
  t.replace(u'\t', u' ');
  if (APreserveLineBreaks) {
    QStringList lines = t.split(kCrLf);
    for (QString& l : lines) l = TrimSpaces(CollapseSpaces(l));
    return lines.join(kCrLf);
  }
  t.replace(kCrLf, QStringLiteral(" "));
  return CollapseSpaces(t);
}

QString NormalizePlainWhitespace(const QString& AText, bool APreserveWhitespace, bool APreserveLineBreaks)
{
  if (!APreserveWhitespace && !APreserveLineBreaks && !AText.isEmpty()) return CollapseBlankRuns(AText);
  return NormalizeWhitespace(AText, APreserveWhitespace, APreserveLineBreaks);
}

QString ApplyTextTransform(const QString& AText, THtmlTextTransformKind AKind)
{
  if (AKind != mttUppercase && AKind != mttLowercase && AKind != mttCapitalize) return AText;
  QString out = AText;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    // Capitalize shares the lower-casing branch, so "HELLO" is "hello" before the second loop
    // raises its first letter.
    if (AKind == mttUppercase) {
      if (u >= u'a' && u <= u'z') c = QChar(u - 32);
    } else if (u >= u'A' && u <= u'Z') {
      c = QChar(u + 32);
    }
  }
  if (AKind != mttCapitalize) return out;
  bool atWordStart = true;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    const QChar::Category cat = c.category();
    const bool letterOrDigit = cat == QChar::Letter_Lowercase || cat == QChar::Letter_Modifier || cat == QChar::Letter_Other ||
                               cat == QChar::Letter_Titlecase || cat == QChar::Letter_Uppercase || cat == QChar::Number_DecimalDigit;
    if (letterOrDigit) {
      // Any letter or digit ends the word start, even one that can't be raised here: "3d" stays
      // "3d", and a word starting with an accented letter stays lower-case.
      if (atWordStart && u >= u'a' && u <= u'z') c = QChar(u - 32);
      atWordStart = false;
    } else if (u <= 0xFF) {
      // Up to U+00FF only these characters start a word. An apostrophe does not, so "don't"
      // becomes "Don't", while "a-b" becomes "A-B".
      atWordStart = u == u'\t' || u == u'\n' || u == u'\r' || u == u' ' || u == u'(' || u == u'-' || u == u'/' || u == u'[';
    } else {
      atWordStart = false;
    }
  }
  return out;
}

bool EditorTabInfo(const THtmlNode* ANode, THtmlEditorTab& ATab)
{
  // Resets the result first, so a reused ATab carries nothing over from an earlier call.
  ATab = THtmlEditorTab();
  for (const THtmlNode* n = ANode; n; n = n->Parent) {
    if (n->Kind != hnElement || !HtmlSameText(n->Attr(u"data-omb-editor-tab"), u"1")) continue;
    double v = 0;
    // An unreadable interval, or one under 8, keeps the default of 48; a refused position likewise
    // stays 0.
    if (ReadInvariantNumber(n->Attr(u"data-omb-tab-interval-px"), v) && v >= 8) ATab.IntervalPx = float(v);
    if (ReadInvariantNumber(n->Attr(u"data-omb-tab-position-px"), v) && v >= 8) ATab.PositionPx = float(std::min(v, 100000.0));
    const QString align = n->Attr(u"data-omb-tab-alignment").toLower();
    ATab.Alignment = align == u"center" ? hetaCenter : align == u"right" ? hetaRight : align == u"decimal" ? hetaDecimal : hetaLeft;
    const QString leader = n->Attr(u"data-omb-tab-leader").toLower();
    ATab.Leader = leader == u"dots" ? hetlDots : leader == u"dashes" ? hetlDashes : leader == u"underline" ? hetlUnderline
                : leader == u"middle-dot" ? hetlMiddleDot : hetlNone;
    return true;
  }
  return false;
}

bool IsEditorPlaceholderNode(const THtmlNode* ANode)
{
  for (const THtmlNode* n = ANode; n; n = n->Parent)
    if (n->Kind == hnElement && HtmlSameText(n->Attr(u"data-omb-editor-placeholder"), u"1")) return true;
  return false;
}

float ParseLengthPx(const QString& AText, float ADefault)
{
  QString t = AText.trimmed();
  if (t.isEmpty()) return ADefault;
  const QString lower = t.toLower();
  // Keywords give 0 and not ADefault: the attribute says something, but no length.
  for (const char16_t* k : {u"auto", u"none", u"inherit", u"initial", u"unset", u"revert"})
    if (lower == QStringView(k)) return 0;
  const qsizetype px = lower.indexOf(u"px");
  if (px >= 0) t.remove(px, 2);
  // A percentage needs the container's width, which is not known here, so the caller's default
  // stands.
  if (t.contains(u'%')) return ADefault;
  // The engine's one length reader: a bare number counts as pixels, absolute units convert.
  double v = 0;
  if (!ParseCssLengthPx(t.trimmed(), v)) return 0;
  return float(std::clamp(v, 1.0, 32768.0));
}

float DeclaredHeightPx(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
  if (!ANode) return 0;
  if (AStyle.HeightPx > 0) return AStyle.HeightPx;
  // The tags whose height attribute the style already holds: a 0 there is a declared auto.
  for (const char16_t* t : {u"canvas", u"embed", u"iframe", u"img", u"input", u"object", u"video"})
    if (HtmlSameText(ANode->TagName, t)) return 0;
  // A height was declared but gave no pixels, so the attribute must not stand in for it.
  if (AStyle.HeightIntrinsicSize.Kind != misNone || DeclarationListHasProperty(ANode->Attr(u"style"), u"height")) return 0;
  const QString attr = ANode->Attr(u"height");
  return attr.isEmpty() ? 0 : ParseLengthPx(attr, 0);
}

float DeclaredWidthPx(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
  if (AStyle.WidthPx > 0 || !ANode) return std::max(0.0f, AStyle.WidthPx);
  // The style's width is zero or less here, and it comes back unchanged when the attribute is
  // empty or a percentage.
  return ParseLengthPx(ANode->Attr(u"width"), AStyle.WidthPx);
}

bool IsTrackingPixelSource(float AWidth, float AHeight, const QString& ASource, const QString& AAlt)
{
  const QString s = ASource.trimmed().toLower();
  // One side of at most 1 is enough to go on, and an unknown size of 0 counts as such; 600 x 1 is
  // still looked at, 20 x 20 is not.
  if (s.isEmpty() || (AWidth > 1 && AHeight > 1)) return false;
  if (!s.contains(u"track") && !s.contains(u"/q/") && !s.contains(u"open")) return false;
  return AAlt.trimmed().isEmpty();
}

bool IsPixelImage(float AWidth, float AHeight, const QString& AAlt)
{
  return AWidth > 0 && AWidth <= 1 && AHeight > 0 && AHeight <= 1 && AAlt.trimmed().isEmpty();
}

bool ContainsAnyFragment(const QString& AText, const QStringList& AFragments)
{
  // Case is ignored on both sides. An empty list matches nothing, but an empty fragment matches
  // every text.
  const QString lower = AText.toLower();
  for (const QString& f : AFragments)
    if (lower.contains(f.toLower())) return true;
  return false;
}

int HtmlLengthWithoutComments(const QString& AHtml)
{
  if (!AHtml.contains(u"<!--")) return int(AHtml.size());
  // The match is lazy and ends at the first "-->", so text between two comments still counts:
  // "<!--a-->x<!--b-->" gives 1. A comment that is never closed is counted in full.
  return int(CachedRegExReplace(AHtml, QStringLiteral("<!--.*?-->"), QString(), roIgnoreCase | roSingleLine | roNotEmpty).size());
}

bool StyleDeclarationValue(const QString& AStyleText, const QString& AProperty, QString& AValue)
{
  // Cleared before the inputs are read, so AValue must not be the same string object as AStyleText
  // or AProperty.
  AValue.clear();
  if (AStyleText.trimmed().isEmpty() || AProperty.trimmed().isEmpty()) return false;
  if (!GetStyleDeclaration(AStyleText, AProperty.trimmed(), AValue)) return false;
  AValue = AValue.trimmed();
  return !AValue.isEmpty();
}

QString GradientFallbackColorText(const QString& AText)
{
  const QString l = AText.trimmed().toLower();
  if (!l.startsWith(u"linear-gradient") || l.contains(u"transparent")) return {};
  // One colour with zero alpha, such as "rgba(0,0,0,0)", rules out the whole gradient; an alpha of
  // 0.5 does not match.
  if (CachedRegExIsMatch(l, QStringLiteral("rgba\\s*\\([^)]*,\\s*0(?:\\.0+)?\\s*\\)"))) return {};
  // The order of the patterns decides, not the order in the text: "linear-gradient(rgb(1,2,3),
  // #fff)" gives "#fff".
  for (const char* pattern : {"#[0-9a-f]{3,8}", "rgba?\\s*\\([^\\)]+\\)"}) {
    const TFvRegexMatch m = CachedRegExMatch(l, QString::fromLatin1(pattern));
    if (m.Start >= 0) return l.mid(m.Start, m.Length);
  }
  // Names are tried in list order, so "linear-gradient(blue, white)" gives "white".
  for (const char16_t* name : {u"white", u"black", u"red", u"green", u"blue", u"gray", u"grey", u"silver", u"maroon", u"navy",
                               u"teal", u"purple", u"orange", u"yellow", u"lime", u"aqua", u"fuchsia"})
    if (l.contains(QStringView(name))) return QString::fromUtf16(name);
  return {};
}

bool TryParseStyleColor(const QString& AText, TAlphaColor& AColor)
{
  AColor = 0;
  QString t = AText.trimmed().toLower();
  if (t.isEmpty()) return false;
  if (t.startsWith(u"linear-gradient")) {
    // A fallback that is a name, such as "white", fits neither form below and ends as false.
    t = GradientFallbackColorText(t);
    if (t.isEmpty()) return false;
  }
  if (t.startsWith(u'#')) {
    const qsizetype n = t.size() - 1;
    // The forms with an alpha digit, "#rgba" and "#rrggbbaa", are refused here.
    if (n != 3 && n != 6) return false;
    // A non-hex digit gives opaque black, not "no colour".
    AColor = ParseCssColorValue(t, 0xFF000000u) | 0xFF000000u;
    return true;
  }
  // The bracket must follow "rgb" directly, apart from spaces, so "rgba(" does not match. The
  // search is not tied to the start, so other words may stand around the colour.
  const TFvRegexMatch m = CachedRegExMatch(t, QStringLiteral("rgb\\s*\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*\\)"));
  if (m.Start < 0) return false;
  AColor = ParseCssColorValue(t.mid(m.Start, m.Length), 0xFF000000u) | 0xFF000000u;
  return true;
}

bool IsLayoutTag(const THtmlNode* ANode, std::initializer_list<QStringView> ATags)
{
  if (!ANode || ANode->Kind != hnElement) return false;
  for (const QStringView t : ATags)
    if (HtmlSameText(ANode->TagName, t)) return true;
  return false;
}

QStringView TrimLowView(QStringView AText)
{
  // The result points into the caller's text and must not outlive it. In an all-blank text b
  // reaches e and the view is empty.
  qsizetype b = 0, e = AText.size();
  while (b < e && AText[b].unicode() <= 0x20) ++b;
  while (e > b && AText[e - 1].unicode() <= 0x20) --e;
  return AText.mid(b, e - b);
}
