#include "html/css/FvHtml.CssDefaults.h"

#include "html/css/FvHtml.CssBackgrounds.h"
#include "html/css/FvHtml.CssBoxes.h"
#include "html/css/FvHtml.CssColors.h"
#include "html/css/FvHtml.CssDeclarations.h"
#include "html/css/FvHtml.CssFonts.h"
#include "html/css/FvHtml.CssProperties.h"
#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.FormControls.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

using namespace FvCss;

namespace {

bool TagIn(const QString& ATag, std::initializer_list<QStringView> ATags)
{
  for (const QStringView t : ATags)
    if (ATag == t) return true;
  return false;
}

// h1 to h6: font size in em of the parent, margins above and below in em of the heading.
constexpr float kHeadingEmSizes[] = {2.0f, 1.5f, 1.17f, 1.0f, 0.83f, 0.67f};
constexpr float kHeadingEmMargins[] = {0.67f, 0.83f, 1.0f, 1.33f, 1.67f, 2.33f};

// 1 to 6 for h1 to h6 (the tag in lower case), else 0.
int HeadingTagLevel(QStringView ATag)
{
  return ATag.size() == 2 && ATag[0] == u'h' && ATag[1] >= u'1' && ATag[1] <= u'6' ? ATag[1].unicode() - '0' : 0;
}

// The inherited fields of the parent, every other field initial.
THtmlResolvedStyle Inherit(const THtmlResolvedStyle& P)
{
  THtmlResolvedStyle s;
  s.FontSize = P.FontSize;
  s.FontSizeFromLegacyFontTag = P.FontSizeFromLegacyFontTag;
  s.FontSizeKeyword = P.FontSizeKeyword;
  s.FontFamily = P.FontFamily;
  s.FontColor = P.FontColor;
  s.SvgFill = P.SvgFill;
  s.SvgStroke = P.SvgStroke;
  s.Bold = P.Bold;
  s.Italic = P.Italic;
  s.Underline = P.Underline;
  s.Overline = P.Overline;
  s.StrikeThrough = P.StrikeThrough;
  s.DecorationColor = P.DecorationColor;
  s.Monospace = P.Monospace;
  s.PreserveWhitespace = P.PreserveWhitespace;
  s.PreserveLineBreaks = P.PreserveLineBreaks;
  s.NoWrapText = P.NoWrapText;
  s.LetterSpacing = P.LetterSpacing;
  s.LineHeight = P.LineHeight;
  s.LineHeightIsUnitless = P.LineHeightIsUnitless;
  s.LineHeightMultiplier = P.LineHeightMultiplier;
  s.ListStyleType = P.ListStyleType;
  s.ListStyleInside = P.ListStyleInside;
  s.ListStyleImageUrl = P.ListStyleImageUrl;
  s.VisibilityHidden = P.VisibilityHidden;
  s.TextAlign = P.TextAlign;
  s.TextAlignEnd = P.TextAlignEnd;
  s.TextAlignFromAttribute = P.TextAlignFromAttribute;
  s.TextDirection = P.TextDirection;
  s.TextTransform = P.TextTransform;
  s.WordBreakKind = P.WordBreakKind;
  s.OverflowWrapKind = P.OverflowWrapKind;
  s.LinkHref = P.LinkHref;
  s.BaselineShift = P.Display == mdInline ? P.BaselineShift : 0;
  s.CustomPropertyNames = P.CustomPropertyNames;
  s.CustomPropertyValues = P.CustomPropertyValues;
  s.CustomPropertyIndex = P.CustomPropertyIndex;
  return s;
}

int WholeNumberOr(QStringView AText, int ADefault)
{
  bool ok = false;
  const int v = Trim(AText).toInt(&ok);
  return ok ? v : ADefault;
}

float RoundHalfEven(double AValue) { return float(FvRoundHalfEven(AValue)); }

void SetLegacyFontSize(const THtmlNode* ANode, THtmlResolvedStyle& S)
{
  const int k = LegacyFontSizeKeyword(ANode->Attr(u"size"));
  if (k < 0) return;
  // A keyword, as in browsers: in the bare monospace face it takes that face's smaller scale.
  S.FontSize = NormalKeywordSize(k);
  S.FontSizeFromLegacyFontTag = true;
  S.FontSizeKeyword = int8_t(k);
  S.FontSizeKeywordOwn = true;
}

void ApplyColourAttributes(const THtmlNode* ANode, THtmlResolvedStyle& S)
{
  const QString bgcolor = ANode->Attr(u"bgcolor");
  if (!bgcolor.isEmpty()) S.BackgroundColor = ParseCssColorValue(bgcolor, S.BackgroundColor);
  if (S.BackgroundImageUrl.isEmpty()) S.BackgroundImageUrl = BackgroundImageSourceOf(ANode);
  const QString color = ANode->Attr(u"color");
  if (!color.isEmpty()) S.FontColor = ParseCssColorValue(color, S.FontColor);
  const QString face = ANode->Attr(u"face");
  if (!face.isEmpty()) S.FontFamily = NormalizeCssFontFamilyList(face);
}

// Width, min-width or max-width from an attribute, when no size is set yet.
void SizeAttribute(const THtmlNode* ANode, const char16_t* AName, float AParentWidth, THtmlIntrinsicSizeSpec& ASpec,
                   float& APercent, float& APx)
{
  if (APx > 0 || APercent > 0 || ASpec.Kind != misNone) return;
  const QString a = ANode->Attr(AName);
  APercent = ParseCssPercentValue(a);
  APx = APercent > 0 ? 0 : ParseCssLength(a, 0, AParentWidth, 0);
}

}  // namespace

bool InQuirksMode(const THtmlNode* ANode)
{
  const THtmlNode* n = ANode;
  while (n && n->Parent) n = n->Parent;
  return n && n->QuirksMode == hqQuirks;
}

bool IsBlockLevelTag(QStringView ATag)
{
  static const char16_t* const kBlock[] = {
      u"address", u"article", u"aside",  u"blockquote", u"body",   u"br",     u"caption", u"center", u"col",  u"colgroup", u"dd",
      u"details", u"div",     u"dl",     u"dt",         u"fieldset", u"figcaption", u"figure", u"footer", u"form", u"h1", u"h2",
      u"h3",      u"h4",      u"h5",     u"h6",         u"header", u"hr",     u"html",    u"li",     u"main", u"nav",      u"ol",
      u"p",       u"pre",     u"section", u"table",     u"tbody",  u"td",     u"tfoot",   u"th",     u"thead", u"tr",      u"ul"};
  for (const char16_t* t : kBlock)
    if (SameText(ATag, t)) return true;
  return false;
}

bool IsHiddenContentStyle(QStringView ATag, QStringView AStyleText, const THtmlResolvedStyle& S)
{
  if (S.Display == mdHidden || !S.VisibilityHidden) return false;
  if (ATag == u"picture" || (ATag == u"img" && S.Display == mdImage)) return true;
  bool hint = S.HasMaxHeightPx && S.MaxHeightPx <= 0;
  for (const char16_t* h : {u"width:0", u"height:0", u"max-height:0", u"font-size:0", u"opacity:0", u"display:none"})
    hint = hint || AStyleText.contains(QStringView(h));
  return hint && S.BackgroundImageUrl.isEmpty() && S.BackgroundColor == 0 && S.BorderWidth <= 0;
}

QString AnchorLinkHref(const THtmlNode* ANode)
{
  QString href = ANode->Attr(u"href");
  return href.isEmpty() && ANode->FindAttribute(u"href") ? kHtmlSelfLinkHref.toString() : href;
}

bool HasBlockLevelDescendant(const THtmlNode* ANode)
{
  if (!ANode) return false;
  std::vector<const THtmlNode*> stack;
  for (auto it = ANode->Children.rbegin(); it != ANode->Children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const THtmlNode* n = stack.back();
    stack.pop_back();
    if (n->Kind != hnElement) continue;
    if (IsBlockLevelTag(Lower(Trim(n->TagName)))) return true;
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return false;
}

// The colour of a link: the body's link attribute, else the built-in one. vlink and alink colour
// visited and pressed links, which the viewer never shows.
TAlphaColor LinkColour(const THtmlNode* ANode)
{
  constexpr TAlphaColor kLinkColour = 0xFF4169E1;
  for (const THtmlNode* n = ANode->Parent; n; n = n->Parent) {
    if (n->Kind != hnElement || !SameText(n->TagName, u"body")) continue;
    const QString link = n->Attr(u"link");
    return link.isEmpty() ? kLinkColour : ParseHtmlLegacyColor(link, kLinkColour);
  }
  return kLinkColour;
}

// A list or definition list inside another (or inside a term or description) has no vertical
// margins, as in the browsers' own style sheet.
bool IsNestedList(const THtmlNode* ANode)
{
  for (const THtmlNode* n = ANode->Parent; n; n = n->Parent)
    if (n->Kind == hnElement && TagIn(Lower(n->TagName), {u"dir", u"dd", u"dl", u"dt", u"menu", u"ol", u"ul"})) return true;
  return false;
}

THtmlListStyleType NestedListBulletType(const THtmlNode* ANode)
{
  int count = 0;
  for (const THtmlNode* n = ANode; n; n = n->Parent)
    if (n->Kind == hnElement && TagIn(Lower(n->TagName), {u"ul", u"menu", u"dir"})) ++count;
  return count == 2 ? mlstCircle : count >= 3 ? mlstSquare : mlstDisc;
}

int ListContextKey(const THtmlNode* ANode)
{
  // Asked for every element: most are no list, and their names are not copied to say so.
  if (!ANode || ANode->Kind != hnElement || ANode->TagName.size() < 2 || ANode->TagName.size() > 4) return 0;
  // The first letter first (only D and d fold to d, and so on): td, tr, div and span are none.
  const char16_t first = ANode->TagName.front().unicode() | 0x20;
  if ((first != u'd' && first != u'm' && first != u'o' && first != u'u') ||
      !FastMatchText(ANode->TagName, {u"dir", u"dl", u"menu", u"ol", u"ul"}))
    return 0;
  const int bullets = NestedListBulletType(ANode);
  return 1 + (IsNestedList(ANode) ? 1 : 0) + 2 * bullets;
}

void ApplyListTypeAttribute(const THtmlNode* AList, const THtmlNode* ANode, THtmlResolvedStyle& S)
{
  if (!ANode) return;
  const QString t = ANode->Attr(u"type");
  if (t.isEmpty()) return;
  if (AList && AList->Kind == hnElement && TagIn(Lower(AList->TagName), {u"ul", u"menu", u"dir"})) {
    const QString l = Lower(t);
    if (l == u"disc") S.ListStyleType = mlstDisc;
    else if (l == u"circle") S.ListStyleType = mlstCircle;
    else if (l == u"square") S.ListStyleType = mlstSquare;
    return;
  }
  switch (t[0].unicode()) {
  case '1': S.ListStyleType = mlstDecimal; break;
  case 'A': S.ListStyleType = mlstUpperAlpha; break;
  case 'I': S.ListStyleType = mlstUpperRoman; break;
  case 'a': S.ListStyleType = mlstLowerAlpha; break;
  case 'i': S.ListStyleType = mlstLowerRoman; break;
  default: break;
  }
}

namespace {

// A table's border attribute as browsers read it: a value that is no width (or is empty) still
// means a border of 1 px; -1 without the attribute.
float TableBorderAttributeWidth(const THtmlNode* ATable)
{
  if (!ATable->FindAttribute(u"border")) return -1;
  const float w = ParseCssLengthEm16(ATable->Attr(u"border"), -1);
  return w < 0 ? 1 : w;
}

// A table's cellpadding as browsers read it: the leading whole number in px ("4.7" and "4px" give
// 4, "1em" 1, no number 0, a negative one 0); -1 when the attribute is missing or empty.
float TableCellPaddingAttribute(const THtmlNode* ATable)
{
  const QString a = ATable->Attr(u"cellpadding");
  const QStringView t = Trim(a);
  if (t.isEmpty()) return -1;
  qsizetype i = 0;
  const bool negative = t[0] == u'-';
  if (negative || t[0] == u'+') ++i;
  double v = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) v = std::min(v * 10 + (t[i].unicode() - '0'), 1.0e6);
  return negative ? 0 : float(v);
}

// A table's cellspacing as browsers read it: a number that starts with a digit, in px and cut to
// whole pixels ("3.7" and "3px" give 3, "7abc" 7); -1 when missing or not such a number ("5%",
// "-3", "+4", ".5", "abc"), which leaves the default spacing.
float TableCellSpacingAttribute(const THtmlNode* ATable)
{
  const QString a = ATable->Attr(u"cellspacing");
  const QStringView t = Trim(a);
  if (t.isEmpty() || t[0] < u'0' || t[0] > u'9') return -1;
  qsizetype i = 0;
  double v = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) v = std::min(v * 10 + (t[i].unicode() - '0'), 1.0e6);
  if (i < t.size() && t[i] == u'.')
    for (++i; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {}
  return i < t.size() && t[i] == u'%' ? -1 : float(v);
}

// The padding a table's cellpadding gives its cells, a presentational style under every rule;
// the table itself keeps none of it.
void ApplyTableCellPaddingHint(const THtmlNode* ACell, THtmlResolvedStyle& S)
{
  const THtmlNode* table = FindHtmlCellTable(ACell);
  const float p = table ? TableCellPaddingAttribute(table) : -1;
  if (p >= 0) {
    S.PaddingLeft = S.PaddingTop = S.PaddingRight = S.PaddingBottom = p;
    S.CellPaddingUnsetSides = 0;
  }
}

// Where rules=groups rules the table: the sides of a cell on the edges of its row group (thead,
// tbody, tfoot) and, where the table has column groups, of its column group. The table's own
// edges are among them, where the cells' rules collapse with its border as in browsers.
THtmlBorderEdges GroupRuleEdges(const THtmlNode* ACell, const THtmlNode* ATable)
{
  THtmlBorderEdges edges;
  const THtmlNode* row = ACell->Parent;
  const THtmlNode* group = row ? row->Parent : nullptr;
  if (!group) return edges;
  int index = -1, rows = 0;
  for (const auto& c : group->Children)
    if (c->Kind == hnElement && SameText(c->TagName, u"tr")) {
      if (c.get() == row) index = rows;
      ++rows;
    }
  const int rowSpan = WholeNumberOr(ACell->Attr(u"rowspan"), 1);
  if (index == 0) edges.Include(hbeTop);
  if (index >= 0 && (rowSpan == 0 || index + std::max(1, rowSpan) >= rows)) edges.Include(hbeBottom);
  constexpr int kMaxColumns = 1000;
  std::vector<int> starts;
  int total = 0;
  for (const auto& c : ATable->Children) {
    if (c->Kind != hnElement || !SameText(c->TagName, u"colgroup") || total >= kMaxColumns) continue;
    starts.push_back(total);
    int width = 0;
    for (const auto& k : c->Children)
      if (k->Kind == hnElement && SameText(k->TagName, u"col")) width += std::clamp(WholeNumberOr(k->Attr(u"span"), 1), 1, kMaxColumns);
    if (width == 0) width = std::clamp(WholeNumberOr(c->Attr(u"span"), 1), 1, kMaxColumns);
    total = std::min(kMaxColumns, total + width);
  }
  if (starts.empty()) return edges;
  int column = 0;
  for (const auto& c : row->Children) {
    if (c.get() == ACell) break;
    if (c->Kind == hnElement && (SameText(c->TagName, u"td") || SameText(c->TagName, u"th")))
      column = std::min(kMaxColumns, column + std::clamp(WholeNumberOr(c->Attr(u"colspan"), 1), 1, kMaxColumns));
  }
  const int end = column + std::clamp(WholeNumberOr(ACell->Attr(u"colspan"), 1), 1, kMaxColumns);
  if (std::find(starts.begin(), starts.end(), column) != starts.end()) edges.Include(hbeLeft);
  if (end == total || std::find(starts.begin(), starts.end(), end) != starts.end()) edges.Include(hbeRight);
  return edges;
}

// The borders a table's rules and border attributes give its cells, as a presentational
// style under every rule: 1 px on the sides the rules name, or on all sides of a bordered table.
void ApplyTableCellBorderHint(const THtmlNode* ACell, THtmlResolvedStyle& S)
{
  const THtmlNode* table = FindHtmlCellTable(ACell);
  if (!table) return;
  const QString rules = Lower(table->Attr(u"rules"));
  THtmlBorderEdges edges;
  if (rules == u"all") edges.Bits = 0x0F;
  else if (rules == u"rows") edges.Bits = (1u << hbeTop) | (1u << hbeBottom);
  else if (rules == u"cols") edges.Bits = (1u << hbeLeft) | (1u << hbeRight);
  else if (rules == u"groups") edges = GroupRuleEdges(ACell, table);
  else if (rules != u"none" && rules != u"groups" && TableBorderAttributeWidth(table) > 0) edges.Bits = 0x0F;
  if (edges.IsEmpty()) return;
  // A bordercolor attribute colours the cells' borders and draws them solid.
  const QString named = table->Attr(u"bordercolor").trimmed();
  const TAlphaColor colour = named.isEmpty() ? S.FontColor : ParseCssColorValue(named, S.FontColor);
  S.BorderWidth = 1;
  S.BorderDashed = false;
  S.BorderColor = colour;
  S.BorderEdges = S.BorderStyledEdges = edges;
  S.BorderStyleDeclaredEdges.Bits = S.BorderWidthDeclaredEdges.Bits = S.BorderColorDeclaredEdges.Bits = 0x0F;
  for (int e = 0; e < 4; ++e) {
    S.BorderSideWidths[e] = 1;
    S.BorderSideColors[e] = colour;
  }
  // Rules draw solid lines; the border attribute alone sinks each cell in, as browsers draw it.
  S.BorderInsetEdges.Bits = TagIn(rules, {u"all", u"rows", u"cols", u"groups"}) || !named.isEmpty() ? 0 : 0x0F;
  S.BorderOutsetEdges.Bits = 0;
}

}  // namespace

const THtmlNode* FindHtmlCellTable(const THtmlNode* ACell)
{
  const THtmlNode* row = ACell ? ACell->Parent : nullptr;
  if (!row || !SameText(row->TagName, u"tr")) return nullptr;
  const THtmlNode* up = row->Parent;
  if (up && (SameText(up->TagName, u"tbody") || SameText(up->TagName, u"thead") || SameText(up->TagName, u"tfoot"))) up = up->Parent;
  return up && up->Kind == hnElement && SameText(up->TagName, u"table") ? up : nullptr;
}

namespace {
std::atomic<THtmlFormTextMeasure> GFormTextMeasure{nullptr};
// Border (1 px a side), the painter's text inset (1 px more a side) and its 18 px arrow column.
constexpr float kSelectTextChrome = 22;
constexpr qsizetype kMeasuredSelectOptions = 256;
constexpr float kDefaultControlFontSize = 40.0f / 3.0f;

// A text field's content width for ASize characters of the default face at AFontSize, as
// Chromium sizes it: the face's average advance a character (rounded up where that rounds up)
// and the widest glyph once, less one average.
float TextFieldContentWidth(int ASize, float AFontSize)
{
  const double average = double(AFontSize) * 1188.0 / 2048.0;
  const double character = std::max(average, std::round(average));
  const double widest = std::round(double(AFontSize) * 3780.0 / 2048.0);
  return float(std::floor(std::ceil(ASize * character) + widest - character));
}

int TextFieldSize(const THtmlNode* ANode)
{
  const int size = WholeNumberOr(ANode->Attr(u"size"), 20);
  return std::clamp(size > 0 ? size : 20, 1, 1000);
}

// A text area's content width: its columns in the monospaced face's advance and a scroll bar.
float TextAreaContentWidth(const THtmlNode* ANode, float AFontSize)
{
  int cols = WholeNumberOr(ANode->Attr(u"cols"), 20);
  cols = std::clamp(cols > 0 ? cols : 20, 1, 1000);
  return float(std::floor(cols * double(AFontSize) * 1233.0 / 2048.0 + 16));
}

// A text area's rows in the monospaced face's normal line, its ascent and descent rounded apart.
float TextAreaContentHeight(const THtmlNode* ANode, float AFontSize)
{
  int rows = WholeNumberOr(ANode->Attr(u"rows"), 2);
  rows = std::clamp(rows > 0 ? rows : 2, 1, 1000);
  return float(rows) * (std::round(AFontSize * 1901.0f / 2048.0f) + std::round(AFontSize * 483.0f / 2048.0f));
}

// A drop-down's width: its widest option in the face at AFontSize and the arrow's column.
float SelectWidth(const THtmlNode* ANode, float AFontSize, const QString& AFamily)
{
  const QString longest = SelectLongestOptionText(ANode);
  const THtmlFormTextMeasure measure = GFormTextMeasure.load();
  // The character estimate runs narrow on wide letters and cuts the chosen option's text.
  if (!measure || IsListBoxSelect(ANode)) return std::max(30.0f, RoundHalfEven(longest.size() * 6.4 + 20));
  // The widest text wins, not the one with most characters; a huge list measures a bounded head.
  QStringList texts = SelectOptionTexts(ANode, kMeasuredSelectOptions);
  texts.append(longest);
  float text = 0;
  for (const QString& t : texts) {
    const float w = t.isEmpty() ? 0.0f : measure(t, AFontSize, AFamily);
    if (std::isfinite(w)) text = std::max(text, std::min(w, 1.0e6f));
  }
  return std::max(30.0f, std::ceil(text) + kSelectTextChrome);
}

constexpr TAlphaColor kFieldSetBorderColor = 0xFFEFEFEF;

void SetFieldSetPadding(THtmlResolvedStyle& S, float AEm)
{
  S.PaddingTop = 0.35f * AEm;
  S.PaddingLeft = S.PaddingRight = 0.75f * AEm;
  S.PaddingBottom = 0.625f * AEm;
}

// A drop-down's border box: its face's ascent and descent, rounded apart, without the line gap,
// and 4 px of border and inset.
float DropDownHeight(float AFontSize) { return std::round(AFontSize * 1854.0f / 2048.0f) + std::round(AFontSize * 434.0f / 2048.0f) + 4; }

bool IsTextFieldType(QStringView AType)
{
  for (const char16_t* t : {u"submit", u"reset", u"button", u"image", u"checkbox", u"radio", u"range", u"color", u"file", u"date",
                            u"month", u"week", u"time", u"datetime-local", u"hidden"})
    if (AType == t) return false;
  return true;
}
}  // namespace

void SetFormControlTextMeasure(THtmlFormTextMeasure AMeasure) { GFormTextMeasure.store(AMeasure); }

void ApplyFormControlDefaults(const THtmlNode* ANode, THtmlResolvedStyle& S)
{
  S.Display = mdButton;
  S.FontFamily = QStringLiteral("Arial");
  S.FontSize = kDefaultControlFontSize;
  S.FontSizeKeyword = -1;
  S.FontColor = 0xFF000000;
  // Normal: the line follows the control's own face and size (15 px in the default one).
  S.LineHeight = 0;
  S.LineHeightIsUnitless = false;
  S.LineHeightMultiplier = 0;
  S.LineHeightFontFactor = 0;
  S.TextAlign = mtaLeft;
  // Controls start from normal spacing, as in browsers' sheets: a paragraph's does not reach
  // their labels.
  S.LetterSpacing = 0;
  S.BackgroundColor = 0xFFFFFFFF;
  S.BorderColor = 0xFF767676;
  S.BorderRadius = 2;
  S.BorderWidth = 2;
  S.BorderEdges.Bits = 0x0F;
  S.BorderStyledEdges.Bits = 0x0F;
  S.PaddingLeft = S.PaddingRight = 2;
  S.PaddingTop = S.PaddingBottom = 1;
  S.BoxSizingKind = mbxContentBox;
  auto paddings = [&S](float AValue) { S.PaddingLeft = S.PaddingRight = S.PaddingTop = S.PaddingBottom = AValue; };
  const QString tag = Lower(ANode->TagName);
  const QString type = Lower(FormInputTypeOf(ANode));
  if (tag == u"button" || (tag == u"input" && TagIn(type, {u"submit", u"reset", u"button", u"image"}))) {
    S.BackgroundColor = kFormButtonFaceColor;
    S.BoxSizingKind = mbxBorderBox;
    S.WidthPx = S.HeightPx = 0;
    S.PaddingLeft = S.PaddingRight = 6;
    S.TextAlign = mtaCenter;
  } else if (tag == u"textarea") {
    S.FontFamily = QStringLiteral("monospace");
    S.Monospace = true;
    S.BorderWidth = 1;
    paddings(2);
    S.WidthPx = TextAreaContentWidth(ANode, S.FontSize);
    S.HeightPx = TextAreaContentHeight(ANode, S.FontSize);
  } else if (tag == u"select") {
    S.BoxSizingKind = mbxBorderBox;
    S.BorderWidth = 1;
    paddings(0);
    S.WidthPx = SelectWidth(ANode, S.FontSize, S.FontFamily);
    S.HeightPx = IsListBoxSelect(ANode) ? float(SelectVisibleRowCount(ANode) * 17 + 2) : DropDownHeight(S.FontSize);
  } else if (type == u"checkbox" || type == u"radio") {
    S.BoxSizingKind = mbxBorderBox;
    S.BackgroundColor = 0xFFFFFFFF;
    S.BorderWidth = 0;
    paddings(0);
    S.WidthPx = S.HeightPx = 13;
    // Browsers keep a small outer gap around these boxes; without it a label sits on the box.
    S.MarginTop = S.MarginRight = 3;
    S.MarginBottom = type == u"radio" ? 0 : 3;
    S.MarginLeft = type == u"radio" ? 5 : 4;
  } else if (type == u"range") {
    S.BorderWidth = 0;
    paddings(0);
    S.WidthPx = 129;
    S.HeightPx = 16;
    // Browsers' sheets give the slider a 2 px gap on every side.
    S.MarginTop = S.MarginRight = S.MarginBottom = S.MarginLeft = 2;
  } else if (type == u"color") {
    S.BoxSizingKind = mbxBorderBox;
    S.BorderWidth = 1;
    S.WidthPx = 50;
    S.HeightPx = 27;
  } else if (type == u"file") {
    S.BackgroundColor = 0;
    S.BorderWidth = 0;
    paddings(0);
    S.WidthPx = 259;
    S.HeightPx = 21;
  } else if (TagIn(type, {u"date", u"month", u"week", u"time", u"datetime-local"})) {
    S.FontFamily = QStringLiteral("monospace");
    S.Monospace = true;
    paddings(0);
    S.PaddingLeft = 1;
    S.WidthPx = type == u"date" ? 111.328125f : type == u"time" ? 69.0f : type == u"datetime-local" ? 159.328125f : 139.328125f;
    S.HeightPx = type == u"time" ? 20.0f : 17.328125f;
  } else {
    // Chromium's field for the default face: 8 px a character and 17 px for the widest glyph.
    S.WidthPx = TextFieldContentWidth(TextFieldSize(ANode), S.FontSize);
    // No height: the field's line is its face's normal one, whatever box-sizing a page gives it.
    S.HeightPx = 0;
    if (type == u"search") {
      S.BoxSizingKind = mbxBorderBox;
      S.WidthPx += 8;
    }
  }
}

namespace {

constexpr int32_t kListInlineSides = (1 << hbeLeft) | (1 << hbeRight);
constexpr float kListStartPadding = 40;

bool IsListTag(QStringView ATag) { return ATag == u"ul" || ATag == u"ol" || ATag == u"menu" || ATag == u"dir"; }

}  // namespace

// The marks borrow the cell's unset-sides bits: the padding declarations already clear them.
void MarkListDefaultPadding(QStringView ATag, THtmlResolvedStyle& AStyle)
{
  if (IsListTag(ATag)) AStyle.CellPaddingUnsetSides = kListInlineSides;
}

void PlaceListDefaultPadding(QStringView ATag, THtmlResolvedStyle& AStyle)
{
  if (!IsListTag(ATag)) return;
  const bool rtl = AStyle.TextDirection == mtdRtl;
  if (AStyle.CellPaddingUnsetSides & (1 << hbeLeft)) {
    AStyle.PaddingLeft = rtl ? 0 : kListStartPadding;
    AStyle.PaddingLeftPercent = 0;
  }
  if (AStyle.CellPaddingUnsetSides & (1 << hbeRight)) {
    AStyle.PaddingRight = rtl ? kListStartPadding : 0;
    AStyle.PaddingRightPercent = 0;
  }
  AStyle.CellPaddingUnsetSides = 0;
}

void PlaceBaselineShift(THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& AParent)
{
  const float inherited = AParent.Display == mdInline ? AParent.BaselineShift : 0;
  // A length moves inline boxes only (blocks and cells ignore it); a percentage of a normal line
  // height takes the usual 1.15 em for it.
  const float line = AStyle.LineHeight > 0 ? AStyle.LineHeight : AStyle.FontSize * 1.15f;
  const bool length = AStyle.BaselineShiftKind == 3 && AStyle.Display == mdInline;
  const float own = AStyle.BaselineShiftKind == 1   ? AParent.FontSize / 3 + 1
                    : AStyle.BaselineShiftKind == 2 ? -(AParent.FontSize / 5 + 1)
                    : length                        ? AStyle.BaselineShiftLength + line * AStyle.BaselineShiftPercent * 0.01f
                                                    : 0;
  AStyle.BaselineShift = inherited + own;
}

void PlaceTextAlignEnd(THtmlResolvedStyle& AStyle)
{
  if (AStyle.TextAlignEnd) AStyle.TextAlign = AStyle.TextDirection == mtdRtl ? mtaLeft : mtaRight;
}

namespace {

// The direction of the first letter of a strong direction in ANode's text, past the elements that
// set their own (bdi, a dir attribute) and those whose text is no content; mtdAuto without one.
THtmlTextDirectionKind FirstStrongTextDirection(const THtmlNode* ANode)
{
  for (const auto& child : ANode->Children) {
    const THtmlNode* n = child.get();
    if (n->Kind == hnText) {
      const QString& t = n->Text;
      for (qsizetype i = 0; i < t.size(); ++i) {
        char32_t u = t[i].unicode();
        if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
          u = QChar::surrogateToUcs4(t[i], t[i + 1]);
          ++i;
        }
        const QChar::Direction d = QChar::direction(u);
        if (d == QChar::DirL) return mtdLtr;
        if (d == QChar::DirR || d == QChar::DirAL) return mtdRtl;
      }
    } else if (n->Kind == hnElement) {
      const QString tag = Lower(n->TagName);
      const QString dir = Lower(n->Attr(u"dir"));
      if (TagIn(tag, {u"bdi", u"script", u"style", u"textarea"}) || dir == u"ltr" || dir == u"rtl" || dir == u"auto") continue;
      if (const THtmlTextDirectionKind d = FirstStrongTextDirection(n); d != mtdAuto) return d;
    }
  }
  return mtdAuto;
}

// The direction the dir attribute gives (auto, and bdi without one, from the element's own text);
// ACurrent otherwise.
THtmlTextDirectionKind DirAttributeDirection(const THtmlNode* ANode, QStringView ATag, THtmlTextDirectionKind ACurrent)
{
  const QString dir = Lower(ANode->Attr(u"dir"));
  if (dir == u"rtl") return mtdRtl;
  if (dir == u"ltr") return mtdLtr;
  if (dir == u"auto" || ATag == u"bdi") return FirstStrongTextDirection(ANode) == mtdRtl ? mtdRtl : mtdLtr;
  return ACurrent;
}

// The direction the element has once its style attribute and dir attribute are read.
THtmlTextDirectionKind ElementDirection(const THtmlNode* ANode, QStringView ATag, const QString& AStyleAttribute,
                                        const THtmlResolvedStyle& S, const THtmlResolvedStyle& AParent)
{
  if (!DeclarationListHasProperty(AStyleAttribute, u"direction")) return DirAttributeDirection(ANode, ATag, S.TextDirection);
  THtmlResolvedStyle d = S;
  ApplyCssDirectionDeclarations(d, AStyleAttribute, cssPhaseAll, &AParent);
  return d.TextDirection;
}

THtmlResolvedStyle DeriveStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, int AInlineDirection)
{
  THtmlResolvedStyle S = Inherit(AParent);
  if (!ANode || ANode->Kind != hnElement) return S;
  const QString tag = Lower(ANode->TagName);
  auto em16 = [&](const char16_t* AName, float& AField) {
    const QString a = ANode->Attr(AName);
    if (!a.isEmpty()) AField = ParseCssLengthEm16(a, AField);
  };
  if (TagIn(tag, {u"html", u"body", u"main", u"article", u"section", u"center"})) {
    S.Display = mdBlock;
    if (tag == u"body") {
      S.MarginTop = S.MarginBottom = S.MarginLeft = S.MarginRight = 8;
      const QString mw = ANode->Attr(u"marginwidth"), mh = ANode->Attr(u"marginheight");
      if (!mw.isEmpty()) S.MarginLeft = ParseCssLengthEm16(mw, S.MarginLeft), S.MarginRight = ParseCssLengthEm16(mw, S.MarginRight);
      if (!mh.isEmpty()) S.MarginTop = ParseCssLengthEm16(mh, S.MarginTop), S.MarginBottom = ParseCssLengthEm16(mh, S.MarginBottom);
      em16(u"leftmargin", S.MarginLeft);
      em16(u"rightmargin", S.MarginRight);
      em16(u"topmargin", S.MarginTop);
      em16(u"bottommargin", S.MarginBottom);
      // text= is the body's colour, under any rule that names one.
      const QString text = ANode->Attr(u"text");
      if (!text.isEmpty()) S.FontColor = ParseHtmlLegacyColor(text, S.FontColor);
    }
    if (tag == u"center") {
      S.TextAlign = mtaCenter;
      S.TextAlignEnd = false;
      S.TextAlignFromAttribute = true;
    }
  } else if (TagIn(tag, {u"head", u"style", u"script", u"meta", u"link", u"title"})) {
    S.Display = mdHidden;
  } else if (TagIn(tag, {u"div", u"header", u"footer", u"aside", u"nav", u"form", u"address", u"figcaption", u"hgroup",
                         u"details", u"summary"})) {
    // nav, form, address, figcaption, hgroup, details and summary are blocks in every browser,
    // as div is.
    S.Display = mdBlock;
  } else if (tag == u"figure") {
    S.Display = mdBlock;
    S.MarginTop = S.MarginBottom = S.FontSize;
    S.MarginLeft = S.MarginRight = 40;
  } else if (tag == u"p") {
    S.Display = mdBlock;
    S.MarginTop = S.MarginBottom = S.FontSize;
  } else if (TagIn(tag, {u"ul", u"ol", u"menu", u"dir"})) {
    S.Display = mdBlock;
    S.ListStyleType = tag == u"ol" ? mlstDecimal : NestedListBulletType(ANode);
    ApplyListTypeAttribute(ANode, ANode, S);
    S.MarginTop = S.MarginBottom = IsNestedList(ANode) ? 0 : S.FontSize;
    S.PaddingLeft = kListStartPadding;
    MarkListDefaultPadding(tag, S);
  } else if (tag == u"blockquote") {
    S.Display = mdBlock;
    // 1em above and below as in browsers: a quote's margin outweighs the ones it collapses with.
    S.MarginTop = S.MarginBottom = S.FontSize;
    S.MarginLeft = S.MarginRight = 40;
  } else if (tag == u"dl") {
    // Definition lists are blocks in every browser; inline, their terms ran into one line.
    S.Display = mdBlock;
    S.MarginTop = S.MarginBottom = IsNestedList(ANode) ? 0 : S.FontSize;
  } else if (tag == u"dt") {
    S.Display = mdBlock;
  } else if (tag == u"dd") {
    S.Display = mdBlock;
    S.MarginLeft = 40;
  } else if (tag == u"pre") {
    S.Display = mdBlock;
    S.Monospace = S.PreserveWhitespace = S.PreserveLineBreaks = S.NoWrapText = true;
    // 1em above and below as in browsers: a heading without margins still stands apart from it.
    S.MarginTop = S.MarginBottom = S.FontSize;
    // The flag alone chose no font: code listings came out in the body's proportional face.
    S.FontFamily = QStringLiteral("monospace");
  } else if (tag == u"table") {
    S.Display = mdTable;
    // Quirks mode starts a table's text style over, as the browsers' quirks sheet does; in
    // standards mode a table inherits the size of a font element around it.
    if (InQuirksMode(ANode))
      for (const char16_t* property : {u"font-size", u"line-height", u"font-weight", u"font-style", u"white-space"})
        ResetCssPropertyToInitial(S, property);
    // Only quirks mode starts a table's text over at the start edge; otherwise cells inherit it.
    // An edge from an align attribute around it places the table, not its text.
    if (InQuirksMode(ANode) || S.TextAlignFromAttribute) {
      S.TextAlign = mtaAuto;
      S.TextAlignEnd = S.TextAlignFromAttribute = false;
    }
    // cellpadding pads the cells, not the table; cellspacing is the spacing between and around
    // the cells, no margin of the table. Without either, browsers space the cells by 2 px.
    S.BorderSpacing = S.BorderSpacingVertical = 2;
    // Rules are drawn between collapsed cells, whatever they name.
    if (ANode->FindAttribute(u"rules")) S.BorderCollapse = true;
    if (const float spacing = TableCellSpacingAttribute(ANode); spacing >= 0) S.BorderSpacing = S.BorderSpacingVertical = spacing;
  } else if (tag == u"tr") {
    S.Display = mdTableRow;
  } else if (tag == u"td" || tag == u"th") {
    S.Display = mdTableCell;
    S.IsTableHeader = tag == u"th";
    S.CellPaddingUnsetSides = kCellPaddingAllSides;
    // Header cells are bold in every browser; a rule can still make them normal.
    if (S.IsTableHeader) S.Bold = true;
  } else if (tag == u"fieldset") {
    // Browsers box a field set in a 2 px groove (drawn solid here), padded 0.35em 0.75em 0.625em,
    // 2 px in from the sides.
    S.Display = mdBlock;
    S.MarginLeft = S.MarginRight = 2;
    SetFieldSetPadding(S, S.FontSize);
    S.BorderWidth = 2;
    S.BorderColor = kFieldSetBorderColor;
    S.BorderEdges.Bits = S.BorderStyledEdges.Bits = 0x0F;
  } else if (tag == u"legend") {
    S.Display = mdBlock;
    S.PaddingLeft = S.PaddingRight = 2;
  } else if (tag == u"li") {
    S.Display = mdListItem;
    ApplyListTypeAttribute(ANode->Parent, ANode, S);
  } else if (tag == u"button" || tag == u"textarea" || tag == u"select") {
    ApplyFormControlDefaults(ANode, S);
  } else if (tag == u"input") {
    if (SameText(ANode->Attr(u"type"), u"hidden")) S.Display = mdHidden;
    else ApplyFormControlDefaults(ANode, S);
  } else if (tag == u"img") {
    S.Display = mdImage;
  } else if (tag == u"hr") {
    S.Display = mdRule;
    // Browsers keep half an em above and below a rule, and draw it in grey: a border the page
    // gives it without a colour takes that grey.
    S.MarginTop = S.MarginBottom = S.FontSize / 2;
    S.FontColor = 0xFF808080u;
  } else if (tag == u"strong" || tag == u"b") {
    S.Bold = true;
  } else if (TagIn(tag, {u"em", u"i", u"cite", u"var", u"dfn"})) {
    S.Italic = true;
  } else if (TagIn(tag, {u"code", u"kbd", u"samp", u"tt"})) {
    // Every browser sets code and key names in a monospaced face.
    S.FontFamily = QStringLiteral("monospace");
    S.Monospace = true;
  } else if (tag == u"sup" || tag == u"sub") {
    // The browsers' sheet: vertical-align super or sub, font-size smaller.
    S.BaselineShiftKind = tag == u"sup" ? 1 : 2;
    S.FontSize = std::max(float(double(AParent.FontSize) / 1.2), 1.0f);
  } else if (tag == u"u") {
    S.Underline = true;
    S.DecorationColor = 0;  // a new decorating box draws in its own colour
  } else if ((tag == u"abbr" || tag == u"acronym") && FormElementHasAttribute(ANode, u"title")) {
    // Browsers mark an abbreviation that explains itself on hover.
    S.Underline = true;
  } else if (TagIn(tag, {u"s", u"strike", u"del"})) {
    S.StrikeThrough = true;
    S.DecorationColor = 0;
  } else if (tag == u"a") {
    S.LinkHref = AnchorLinkHref(ANode);
    // Only an anchor with an href is a link; one without is a plain inline element, as in browsers.
    if (HasBlockLevelDescendant(ANode)) {
      S.Display = mdBlock;
    } else if (ANode->FindAttribute(u"href")) {
      S.Underline = true;
      S.DecorationColor = 0;
      S.FontColor = LinkColour(ANode);
    }
  } else if (tag == u"font") {
    const QString color = ANode->Attr(u"color"), face = ANode->Attr(u"face");
    if (!color.isEmpty()) S.FontColor = ParseCssColorValue(color, S.FontColor);
    if (!face.isEmpty()) S.FontFamily = NormalizeCssFontFamilyList(face);
    if (!ANode->Attr(u"size").isEmpty()) SetLegacyFontSize(ANode, S);
  } else if (const int level = HeadingTagLevel(tag); level > 0) {
    S.Display = mdBlock;
    S.Bold = true;
    // Sizes in em of the parent and margins in em of the heading, as browsers' sheets have them;
    // an h1 inside article or section keeps its size, as current Chromium does.
    S.FontSize = AParent.FontSize * kHeadingEmSizes[level - 1];
    S.MarginTop = S.MarginBottom = S.FontSize * kHeadingEmMargins[level - 1];
    S.HeadingLevel = level;
  }
  if (tag == u"td" || tag == u"th") {
    ApplyTableCellBorderHint(ANode, S);
    ApplyTableCellPaddingHint(ANode, S);
  }
  const QString styleAttribute = ANode->Attr(u"style");
  {
    // Relative sizes refer to the inherited size, not to the tag's own default (h1 at 200 %).
    const THtmlFontSizeBaseScope fontBase(AParent.FontSize);
    const THtmlCssInlineDirectionScope sides(AInlineDirection >= 0 ? THtmlTextDirectionKind(AInlineDirection)
                                                                   : ElementDirection(ANode, tag, styleAttribute, S, AParent));
    ApplyCssDeclarations(S, styleAttribute, std::max(AParent.WidthPx, AParent.MaxWidthPx), AParent.HeightPx, -1, &AParent);
  }
  if (tag == u"img" && S.Display != mdHidden) {
    S.ReplacedIsBlock = S.Display == mdBlock && !S.IsInlineBlock;
    S.Display = mdImage;
  }
  ApplyColourAttributes(ANode, S);
  if (tag == u"font" && !ANode->Attr(u"size").isEmpty() && !DeclarationListHasProperty(styleAttribute, u"font-size"))
    SetLegacyFontSize(ANode, S);
  const QString align = Lower(ANode->Attr(u"align"));
  // Pictures, frames, controls and rules take align as a float or a side, never as a text edge.
  const bool alignsText = !TagIn(tag, {u"table", u"img", u"hr", u"iframe", u"input", u"object", u"embed", u"applet"});
  if (alignsText && !DeclarationListHasProperty(styleAttribute, u"text-align")) {
    const bool known = align == u"center" || align == u"middle" || align == u"right" || align == u"justify" || align == u"left";
    if (align == u"center" || align == u"middle") S.TextAlign = mtaCenter;
    else if (align == u"right") S.TextAlign = mtaRight;
    else if (align == u"justify") S.TextAlign = mtaJustify;
    else if (align == u"left") S.TextAlign = mtaLeft;
    if (known) {
      S.TextAlignEnd = false;
      // Only blocks and table parts take the edge that also places the blocks inside them; any
      // other element takes a plain text edge.
      S.TextAlignFromAttribute =
          align != u"justify" && TagIn(tag, {u"div", u"p", u"thead", u"tbody", u"tfoot", u"tr", u"td", u"th"});
    }
  }
  if (!DeclarationListHasProperty(styleAttribute, u"direction")) S.TextDirection = DirAttributeDirection(ANode, tag, S.TextDirection);
  PlaceListDefaultPadding(tag, S);
  PlaceTextAlignEnd(S);
  if (!DeclarationListHasProperty(styleAttribute, u"unicode-bidi")) {
    if (tag == u"bdo") S.UnicodeBidiKind = mubBidiOverride;
    else if (tag == u"bdi") S.UnicodeBidiKind = mubIsolate;
  }
  if (tag == u"table" && S.FloatKind == mfNone) {
    if (align == u"left") S.FloatKind = mfLeft;
    else if (align == u"right") S.FloatKind = mfRight;
    else if (align == u"center") S.MarginLeftAuto = S.MarginRightAuto = true;
  }
  // A rule's align gives its side margins: the named side none, the other auto; any other value centres it.
  if (tag == u"hr" && ANode->FindAttribute(u"align")) {
    S.MarginLeftAuto = align != u"left";
    S.MarginRightAuto = align != u"right";
    if (!S.MarginLeftAuto) S.MarginLeft = 0;
    if (!S.MarginRightAuto) S.MarginRight = 0;
  }
  // Pictures, frames and embedded objects float to the side align names.
  const bool replaced = TagIn(tag, {u"img", u"iframe", u"object", u"embed"}) ||
                        (tag == u"input" && Lower(ANode->Attr(u"type")) == u"image");
  if (replaced && S.FloatKind == mfNone) {
    if (align == u"left") S.FloatKind = mfLeft;
    else if (align == u"right") S.FloatKind = mfRight;
  }
  // The other values place them on the line, as browsers map them.
  if (replaced && !S.VerticalAlignDeclared) {
    if (align == u"absmiddle" || align == u"abscenter") S.InlineVerticalAlign = mivaMiddle;
    else if (align == u"middle" || align == u"center") S.InlineVerticalAlign = mivaBaselineMiddle;
    else if (align == u"top") S.InlineVerticalAlign = mivaTop;
    else if (align == u"texttop") S.InlineVerticalAlign = mivaTextTop;
    else if (align == u"absbottom") S.InlineVerticalAlign = mivaBottom;
  }
  // A cell's nowrap keeps its text on one line, as white-space:nowrap does in browsers.
  if ((tag == u"td" || tag == u"th") && ANode->FindAttribute(u"nowrap")) S.NoWrapText = true;
  const QString valign = Lower(ANode->Attr(u"valign"));
  if (valign == u"middle" || valign == u"center") S.VerticalAlign = mvaMiddle;
  else if (valign == u"bottom") S.VerticalAlign = mvaBottom;
  if (TagIn(valign, {u"top", u"middle", u"center", u"bottom", u"baseline"})) S.VerticalAlignDeclared = true;
  if (TagIn(tag, {u"canvas", u"col", u"colgroup", u"embed", u"iframe", u"img", u"input", u"object", u"table", u"td", u"th", u"video"})) {
    SizeAttribute(ANode, u"width", AParent.WidthPx, S.WidthIntrinsicSize, S.WidthPercent, S.WidthPx);
    SizeAttribute(ANode, u"max-width", AParent.WidthPx, S.MaxWidthIntrinsicSize, S.MaxWidthPercent, S.MaxWidthPx);
    SizeAttribute(ANode, u"min-width", AParent.WidthPx, S.MinWidthIntrinsicSize, S.MinWidthPercent, S.MinWidthPx);
  }
  if (S.MinWidthPx > 0 && S.MaxWidthPx > 0) S.MinWidthPx = std::min(S.MinWidthPx, S.MaxWidthPx);
  if (S.WidthPx > 0 && S.MaxWidthPx > 0) S.WidthPx = std::min(S.WidthPx, S.MaxWidthPx);
  if (S.WidthPx > 0 && S.MinWidthPx > 0) S.WidthPx = std::max(S.WidthPx, S.MinWidthPx);
  if (TagIn(tag, {u"canvas", u"embed", u"iframe", u"img", u"input", u"object", u"table", u"td", u"th", u"tr", u"video"})) {
    if (S.HeightPx <= 0 && S.HeightIntrinsicSize.Kind == misNone) S.HeightPx = ParseCssLengthEm16(ANode->Attr(u"height"), 0);
    if (S.MinHeightPx <= 0 && S.MinHeightIntrinsicSize.Kind == misNone) S.MinHeightPx = ParseCssLengthEm16(ANode->Attr(u"min-height"), 0);
  }
  const QString border = ANode->Attr(u"border");
  // Under the element's own declarations: a border style or width it names wins.
  if (S.BorderWidth <= 0 && S.BorderStyleDeclaredEdges.IsEmpty() && S.BorderWidthDeclaredEdges.IsEmpty() &&
      (!border.isEmpty() || tag == u"table")) {
    const float w = tag == u"table" ? TableBorderAttributeWidth(ANode) : ParseCssLengthEm16(border, 0);
    if (w > 0) {
      // A rule that names only the style keeps this width.
      S.BorderWidth = w;
      S.BorderSideWidths = {w, w, w, w};
      S.BorderEdges.Bits = S.BorderStyledEdges.Bits = 0x0F;
      S.BorderStyleDeclaredEdges.Bits = S.BorderWidthDeclaredEdges.Bits = 0x0F;
      // A table's border attribute raises the table out of the page, in shades of its text colour
      // unless a colour is named.
      if (tag == u"table") {
        const QString named = ANode->Attr(u"bordercolor").trimmed();
        S.BorderOutsetEdges.Bits = named.isEmpty() ? 0x0F : 0;
        S.BorderInsetEdges.Bits = 0;
        // A bordercolor attribute draws the border solid in its colour.
        if (S.BorderColorDeclaredEdges.IsEmpty() && !named.isEmpty()) {
          const TAlphaColor colour = ParseCssColorValue(named, S.FontColor);
          S.BorderColor = colour;
          S.BorderSideColors = {colour, colour, colour, colour};
        } else if (S.BorderColorDeclaredEdges.IsEmpty()) {
          S.BorderColor = S.FontColor;
          S.BorderColorIsCurrent = true;
          S.BorderColorCurrentEdges.Bits = 0x0F;
          S.BorderSideColors = {S.FontColor, S.FontColor, S.FontColor, S.FontColor};
        }
      }
    }
  }
  ApplyBorderStyles(S);
  const QString classText = Lower(ANode->Attr(u"class"));
  if (tag == u"a" && (S.BackgroundColor != 0 || S.PaddingLeft > 0 || S.PaddingRight > 0 || classText.contains(QLatin1String("button"))))
    S.Display = mdButton;
  if (classText.contains(QLatin1String("expander")) || classText.contains(QLatin1String("hidden_module")) ||
      classText.contains(QLatin1String("hiddenimg")))
    S.Display = mdHidden;
  // The hidden attribute hides the element, as the browsers' own style sheet says.
  if (ANode->FindAttribute(u"hidden")) S.Display = mdHidden;
  const QString styleText = Lower(styleAttribute);
  if (IsHiddenContentStyle(tag, styleText, S)) S.Display = mdHidden;
  if (S.Display == mdInline && styleText.contains(QLatin1String("inline-block"))) {
    S.Display = mdBlock;
    S.IsInlineBlock = true;
  }
  if (tag == u"table" && S.Display == mdBlock && styleText.contains(QLatin1String("inline-block"))) S.Display = mdTable;
  ResetTableRowBox(ANode, S);
  DropUnusedZIndex(AParent, S);
  PlaceBaselineShift(S, AParent);
  return S;
}

}  // namespace

THtmlResolvedStyle DeriveElementStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent)
{
  return DeriveStyle(ANode, AParent, -1);
}

THtmlResolvedStyle DeriveElementStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlTextDirectionKind AInlineDirection)
{
  return DeriveStyle(ANode, AParent, int(AInlineDirection));
}

void ApplyPresentationalAttributes(const THtmlNode* ANode, THtmlResolvedStyle& S)
{
  if (!ANode || ANode->Kind != hnElement) return;
  ApplyColourAttributes(ANode, S);
  if (SameText(ANode->TagName, u"font") && !ANode->Attr(u"size").isEmpty()) SetLegacyFontSize(ANode, S);
}

void ScaleFormControlDefaults(const THtmlNode* ANode, float AFontSize, THtmlResolvedStyle& AStyle)
{
  // The built-in sizes were taken at the built-in face's size, whatever the element's size is by now.
  if (AStyle.Display != mdButton || AFontSize == kDefaultControlFontSize || !(AFontSize > 0) || !std::isfinite(AFontSize)) return;
  const QString tag = Lower(ANode->TagName);
  if (tag == u"textarea") {
    AStyle.WidthPx = TextAreaContentWidth(ANode, AFontSize);
    AStyle.HeightPx = TextAreaContentHeight(ANode, AFontSize);
  } else if (tag == u"select" && !IsListBoxSelect(ANode)) {
    AStyle.WidthPx = SelectWidth(ANode, AFontSize, AStyle.FontFamily);
    AStyle.HeightPx = DropDownHeight(AFontSize);
  } else if (tag == u"input") {
    const QString type = Lower(FormInputTypeOf(ANode));
    if (!IsTextFieldType(type)) return;
    AStyle.WidthPx = TextFieldContentWidth(TextFieldSize(ANode), AFontSize) + (type == u"search" ? 8 : 0);
  }
}

void ScaleUserAgentEmMargins(QStringView ATag, float AInherited, float AFontSize, THtmlResolvedStyle& AStyle)
{
  if (const int level = HeadingTagLevel(ATag); level > 0) {
    // A rule that sizes the heading moves its built-in margins with it (h1 at 10px: 6.7px).
    const float builtIn = AInherited * kHeadingEmSizes[level - 1] * kHeadingEmMargins[level - 1];
    const float scaled = AFontSize * kHeadingEmMargins[level - 1];
    if (AStyle.MarginTop == builtIn) AStyle.MarginTop = scaled;
    if (AStyle.MarginBottom == builtIn) AStyle.MarginBottom = scaled;
    return;
  }
  if (AFontSize == AInherited) return;
  if (ATag == u"fieldset") {
    THtmlResolvedStyle builtIn;
    SetFieldSetPadding(builtIn, AInherited);
    if (AStyle.PaddingTop == builtIn.PaddingTop && AStyle.PaddingLeft == builtIn.PaddingLeft && AStyle.PaddingBottom == builtIn.PaddingBottom)
      SetFieldSetPadding(AStyle, AFontSize);
    return;
  }
  if (ATag == u"hr") {
    if (AStyle.MarginTop == AInherited / 2) AStyle.MarginTop = AFontSize / 2;
    if (AStyle.MarginBottom == AInherited / 2) AStyle.MarginBottom = AFontSize / 2;
    return;
  }
  if (!TagIn(ATag.toString(), {u"p", u"pre", u"blockquote", u"ul", u"ol", u"menu", u"dir", u"dl"})) return;
  if (AStyle.MarginTop == AInherited) AStyle.MarginTop = AFontSize;
  if (AStyle.MarginBottom == AInherited) AStyle.MarginBottom = AFontSize;
}
