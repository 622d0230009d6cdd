/*
 * Turns the text of a CSS declaration block into changes on a THtmlResolvedStyle. ParseBlock
 * splits the text, ParsedBlock keeps the result per thread, and ApplyBlock walks it for one phase,
 * settles var(), logical sides and the CSS-wide keywords, then calls the function that Handlers
 * holds for the property name. Values that depend on the final font size or text colour are
 * settled after that walk, whatever the order in the block. Two thread-local values, set by scope
 * objects, supply the target of revert and the inline direction. ApplyBorderStyles and then
 * ApplyBorderBevels finish the borders from the edge sets the handlers leave behind.
 */
#include "html/css/FvHtml.CssDeclarations.h"

#include "html/css/FvHtml.CssBackgrounds.h"
#include "html/css/FvHtml.CssBoxes.h"
#include "html/css/FvHtml.CssColors.h"
#include "html/css/FvHtml.CssEffects.h"
#include "html/css/FvHtml.CssFonts.h"
#include "html/css/FvHtml.CssGradients.h"
#include "html/css/FvHtml.CssProperties.h"
#include "html/css/FvHtml.CssText.h"
#include "html/css/FvHtml.CssValues.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace FvCss;

namespace {

// The cell padding sides a padding property names (THtmlBorderEdge bits).
int32_t CellPaddingSides(QStringView AName)
{
  // One bit per side, so sides combine with | and clear with & ~. The inline names are read left
  // to right here, because ApplyBlock has already mirrored a right-to-left name before asking. 0
  // means the name is not a padding property, and ApplyBlock uses that as its test.
  constexpr int32_t top = 1 << hbeTop, right = 1 << hbeRight, bottom = 1 << hbeBottom, left = 1 << hbeLeft;
  if (AName == u"padding") return kCellPaddingAllSides;
  if (AName == u"padding-inline") return left | right;
  if (AName == u"padding-block") return top | bottom;
  if (AName == u"padding-left" || AName == u"padding-inline-start") return left;
  if (AName == u"padding-right" || AName == u"padding-inline-end") return right;
  if (AName == u"padding-top" || AName == u"padding-block-start") return top;
  if (AName == u"padding-bottom" || AName == u"padding-block-end") return bottom;
  return 0;
}

// What one declaration's handler sees.
struct TDecl {
  // The caller's own record, so a handler that returns early leaves what earlier declarations set.
  THtmlResolvedStyle& S;
  QString Value;  // normalised, var() resolved, case kept
  QString Lower;  // the same, ASCII lower-cased
  // The reference sizes ApplyBlock picked for this block; 0 when neither the caller nor the record
  // had one.
  float W;
  float H;
  // Null when the caller gave no parent, so it goes on to the font helpers as a pointer.
  const THtmlResolvedStyle* Parent = nullptr;
  // Compares the whole value, and against Lower, so the word passed in must be lower case. Has
  // looks for a substring instead and therefore also matches inside longer words.
  bool Is(const char16_t* AWord) const { return Lower == QStringView(AWord); }
  bool Has(const char* AText) const { return Lower.contains(QLatin1String(AText)); }
};

using THandler = std::function<void(TDecl&)>;

// A set bit means the side still has no padding of its own. Handlers clear it even when the value
// is 0, so that a declared 0 can be told from a side nobody named.
void SetCellPadding(TDecl& D, QStringView AName) { D.S.CellPaddingUnsetSides &= ~CellPaddingSides(AName); }

// toInt wants the whole text to be a number in int range: "7" gives 7, while "7px", "1.5", an
// empty text or an overflowing number give ADefault.
int WholeNumberOr(QStringView AText, int ADefault)
{
  bool ok = false;
  const int v = Trim(AText).toInt(&ok);
  return ok ? v : ADefault;
}

// Leaves at most one of the three forms standing: the intrinsic spec, the percentage or the pixel
// length. The others are cleared, so that a later "width: 200px" does not leave the 50 of an
// earlier "width: 50%" behind. AAutoOrNone is worked out by the caller, because "none" means no
// limit for the minimum and maximum but is no value for width.
void SetSize(TDecl& D, THtmlIntrinsicSizeSpec& ASpec, float& APercent, float& APx, bool AAutoOrNone)
{
  if (AAutoOrNone) {
    ClearIntrinsicSizeSpec(ASpec);
    APercent = APx = 0;
    return;
  }
  if (TryParseIntrinsicSizeSpec(D.Value, D.W, ASpec)) {
    APercent = APx = 0;
    return;
  }
  ClearIntrinsicSizeSpec(ASpec);
  APercent = ParseCssPercentValue(D.Value);
  // A percentage stays a percentage, to be worked out later; the pixel field is 0 then, so that a
  // reader does not see two sizes.
  APx = APercent > 0 ? 0 : ParseCssLength(D.Value, 0, D.W, CssEmBase());
}

// auto only drops the flag and leaves the old keyword in FlexAlignSelf, so a reader has to look at
// HasFlexAlignSelf first. The helper is shared by align-self and place-self.
void SetAlignSelf(THtmlResolvedStyle& S, const QString& AValue)
{
  if (SameText(Trim(AValue), u"auto")) {
    S.HasFlexAlignSelf = false;
  } else {
    S.HasFlexAlignSelf = true;
    S.FlexAlignSelf = ParseAlignKeyword(AValue, S.FlexAlignSelf);
  }
}

// Works like SetAlignSelf for the other axis: the flag decides whether GridJustifySelf counts at
// all.
void SetJustifySelf(THtmlResolvedStyle& S, const QString& AValue)
{
  if (SameText(Trim(AValue), u"auto")) {
    S.HasGridJustifySelf = false;
  } else {
    S.HasGridJustifySelf = true;
    S.GridJustifySelf = ParseAlignKeyword(AValue, S.GridJustifySelf);
  }
}

// The side index of a border property (top, right, bottom, left), or -1.
int BorderSide(QStringView AName)
{
  // Looks for the side anywhere in the name, so "border-left", "border-left-color" and
  // "border-left-width" give the same index. The index also serves as subscript into the side
  // arrays and as THtmlBorderEdge.
  if (AName.contains(u"-top")) return hbeTop;
  if (AName.contains(u"-right")) return hbeRight;
  if (AName.contains(u"-bottom")) return hbeBottom;
  if (AName.contains(u"-left")) return hbeLeft;
  return -1;
}

// A border shorthand's parts; what it leaves out takes its initial value (medium, none,
// currentcolor), so a shorthand without a style removes the border.
struct TBorderParts {
  // In pixels, and the same 3 that border-width gives for medium and ApplyBorderStyles for a style
  // without a width.
  float Width = 3;
  bool Shown = false;
  bool Dashed = false;
  TAlphaColor Color = 0;
  bool CurrentColor = true;  // left out or currentcolor
  bool Inset = false;
  bool Outset = false;
};

// Marks one side inset, outset or neither by its style word.
void PlaceBorderBevel(THtmlResolvedStyle& S, THtmlBorderEdge AEdge, QStringView AStyle)
{
  // Both sets are written on each call, so a side cannot end up in the two at once. Any other
  // word, the empty one included, takes the side out of both: that is how a later "solid" undoes
  // an earlier "inset".
  if (AStyle == u"inset") S.BorderInsetEdges.Include(AEdge);
  else S.BorderInsetEdges.Exclude(AEdge);
  if (AStyle == u"outset") S.BorderOutsetEdges.Include(AEdge);
  else S.BorderOutsetEdges.Exclude(AEdge);
}

// A border style that draws (none and hidden do not; an unknown word does not either).
bool IsShownBorderStyle(QStringView AStyle)
{
  // The comparison is case-sensitive, so callers pass lower-cased text.
  for (const char16_t* k : {u"dotted", u"dashed", u"solid", u"double", u"groove", u"ridge", u"inset", u"outset"})
    if (AStyle == QStringView(k)) return true;
  return false;
}

// False when the value is not a width, a style and a colour, each at most once, in any order.
bool TryParseBorderParts(const TDecl& D, TBorderParts& AParts)
{
  const QStringList tokens = SplitCssValueTokens(D.Value, false);
  if (tokens.isEmpty() || tokens.size() > 3) return false;
  // Starts from the initial values rather than from the record, since a shorthand also resets the
  // parts it leaves out. "2px dashed" thus gives width 2, shown, dashed and the text colour with
  // CurrentColor still true. On a false return AParts may be half filled, so callers must not read
  // it.
  AParts = TBorderParts();
  AParts.Color = D.S.FontColor;
  bool width = false, style = false, color = false;
  for (const QString& token : tokens) {
    const QString t = Lower(token);
    const bool isStyle = t == u"none" || t == u"hidden" || t == u"dotted" || t == u"dashed" || t == u"solid" || t == u"double" ||
                         t == u"groove" || t == u"ridge" || t == u"inset" || t == u"outset";
    // Styles are tested first because a style word can be neither a width nor a colour. A second
    // one makes the whole value invalid, as in "solid dashed".
    if (isStyle) {
      if (style) return false;
      style = true;
      AParts.Shown = t != u"none" && t != u"hidden";
      AParts.Dashed = t == u"dotted" || t == u"dashed";
      AParts.Inset = t == u"inset";
      AParts.Outset = t == u"outset";
      continue;
    }
    const char16_t first = t.front().unicode();
    // The first character decides whether a token may be a width at all. "#123" or "rgb(1, 2, 3)"
    // hold digits too and have to reach the colour test below. A percentage is kept out, since
    // border widths take none.
    const bool lengthLike = (first >= '0' && first <= '9') || first == '.' || first == '+' || first == '-' || t.startsWith(QLatin1String("calc("));
    float w = 0;
    if ((t == u"thin" || t == u"medium" || t == u"thick" || (lengthLike && !t.contains(u'%'))) && FindBorderWidthInValue(t, 0, w)) {
      // A second width or a negative one refuses the declaration as a whole rather than just this
      // token.
      if (width || w < 0) return false;
      width = true;
      AParts.Width = w;
      continue;
    }
    TAlphaColor c = 0;
    // What is neither a style nor a width has to be the one colour; an unknown word therefore
    // fails the whole shorthand, and the border set before stays.
    if (color || !TryParseColorOrCurrentColor(t, D.S.FontColor, c)) return false;
    color = true;
    AParts.Color = c;
    // Remembered apart from the colour itself, because the text colour may still change after this
    // declaration; ApplyBlock then puts the final one in.
    AParts.CurrentColor = t == u"currentcolor";
  }
  return true;
}

// The table from property name to handler, built on the first call and not changed afterwards.
// Parsed declarations keep pointers to its values, so it must stay constant once it is returned:
// inserting later could move the values and leave those pointers dangling.
const QHash<QString, THandler>& Handlers()
{
  static const QHash<QString, THandler> table = [] {
    QHash<QString, THandler> t;
    // Stores a copy of the handler under each name, which is how aliases such as overflow-wrap and
    // word-wrap share one body. It captures the table by reference and so may only run while the
    // table is being built; the handlers themselves must not capture it.
    auto on = [&t](std::initializer_list<const char*> ANames, THandler AHandler) {
      for (const char* n : ANames) t.insert(QLatin1String(n), AHandler);
    };
    // Display
    on({"display"}, [](TDecl& D) {
      auto& S = D.S;
      S.IsInlineBlock = false;
      auto plain = [&](THtmlDisplayKind AKind) {
        // Clears both container flags along with the kind, so that "display: block" after
        // "display: flex" really ends the flex container.
        S.Display = AKind;
        S.IsFlexContainer = S.IsGridContainer = false;
      };
      if (D.Is(u"none")) plain(mdHidden);
      else if (D.Is(u"block")) plain(mdBlock);
      else if (D.Is(u"flex") || D.Is(u"inline-flex")) {
        // A flex or grid container is a block plus a flag, and the two flags exclude each other.
        // The inline variants are stored the same way as the block ones.
        S.Display = mdBlock;
        S.IsFlexContainer = true;
        S.IsGridContainer = false;
        S.FlexDirection = mfdRow;
      } else if (D.Is(u"grid") || D.Is(u"inline-grid")) {
        S.Display = mdBlock;
        S.IsFlexContainer = false;
        S.IsGridContainer = true;
      } else if (D.Is(u"inline")) plain(mdInline);
      else if (D.Is(u"inline-block")) {
        plain(mdBlock);
        S.IsInlineBlock = true;
      } else if (D.Is(u"table")) plain(mdTable);
      else if (D.Is(u"table-row")) plain(mdTableRow);
      else if (D.Is(u"table-cell")) plain(mdTableCell);
    });
    // Flexible boxes and grids
    on({"flex-direction"}, [](TDecl& D) { D.S.FlexDirection = D.Is(u"column") || D.Is(u"column-reverse") ? mfdColumn : mfdRow; });
    // The substring test lets "wrap-reverse" count as wrapping, and the exact test takes out
    // "nowrap", which contains "wrap" as well.
    on({"flex-wrap"}, [](TDecl& D) { D.S.FlexWrap = D.Has("wrap") && !D.Is(u"nowrap") ? mfwWrap : mfwNoWrap; });
    on({"flex-flow"}, [](TDecl& D) { ApplyFlexFlow(D.Value, D.S); });
    // Flex and grid keep separate gaps and both are written, because the display that decides
    // which one counts may come from another declaration.
    on({"column-gap"}, [](TDecl& D) {
      D.S.FlexGap = ParseCssLengthEm(D.Value, D.S.FlexGap);
      D.S.GridColumnGap = ParseCssLengthEm(D.Value, D.S.GridColumnGap);
    });
    on({"gap"}, [](TDecl& D) {
      D.S.FlexGap = ParseCssLengthEm(D.Value, D.S.FlexGap);
      D.S.GridColumnGap = ParseCssLengthEm(D.Value, D.S.GridColumnGap);
      D.S.GridRowGap = ParseCssLengthEm(D.Value, D.S.GridRowGap);
    });
    on({"row-gap"}, [](TDecl& D) { D.S.GridRowGap = ParseCssLengthEm(D.Value, D.S.GridRowGap); });
    on({"justify-content"}, [](TDecl& D) { D.S.FlexJustify = ParseJustifyKeyword(D.Value, D.S.FlexJustify); });
    on({"align-content"}, [](TDecl& D) { D.S.GridAlignContent = ParseJustifyKeyword(D.Value, D.S.GridAlignContent); });
    on({"align-items"}, [](TDecl& D) { D.S.FlexAlignItems = ParseAlignKeyword(D.Value, D.S.FlexAlignItems); });
    on({"justify-items"}, [](TDecl& D) { D.S.GridJustifyItems = ParseAlignKeyword(D.Value, D.S.GridJustifyItems); });
    on({"grid-auto-flow"}, [](TDecl& D) { ApplyGridAutoFlow(D.Value, D.S); });
    on({"grid-auto-columns"}, [](TDecl& D) { D.S.GridAutoColumnsText = Trim(D.Value).toString(); });
    on({"grid-auto-rows"}, [](TDecl& D) { D.S.GridAutoRowsText = Trim(D.Value).toString(); });
    on({"align-self"}, [](TDecl& D) { SetAlignSelf(D.S, D.Value); });
    on({"justify-self"}, [](TDecl& D) { SetJustifySelf(D.S, D.Value); });
    // In the place- shorthands the first part is the align value and the second the justify value;
    // the two go to the same fields as the longhands.
    on({"place-content"}, [](TDecl& D) {
      QString a, b;
      SplitPlaceValue(D.Value, a, b);
      D.S.GridAlignContent = ParseJustifyKeyword(a, D.S.GridAlignContent);
      D.S.FlexJustify = ParseJustifyKeyword(b, D.S.FlexJustify);
    });
    on({"place-items"}, [](TDecl& D) {
      QString a, b;
      SplitPlaceValue(D.Value, a, b);
      D.S.FlexAlignItems = ParseAlignKeyword(a, D.S.FlexAlignItems);
      D.S.GridJustifyItems = ParseAlignKeyword(b, D.S.GridJustifyItems);
    });
    on({"place-self"}, [](TDecl& D) {
      QString a, b;
      SplitPlaceValue(D.Value, a, b);
      SetAlignSelf(D.S, a);
      SetJustifySelf(D.S, b);
    });
    // A negative factor is raised to 0, as it is for flex-shrink.
    on({"flex-grow"}, [](TDecl& D) { D.S.FlexGrow = std::max(0.0f, ParseCssLengthNoBase(D.Value, D.S.FlexGrow)); });
    on({"flex-shrink"}, [](TDecl& D) { D.S.FlexShrink = std::max(0.0f, ParseCssLengthNoBase(D.Value, D.S.FlexShrink)); });
    on({"flex-basis"}, [](TDecl& D) { ApplyFlexBasis(D.Value, D.S); });
    on({"order"}, [](TDecl& D) { D.S.FlexOrder = WholeNumberOr(D.Value, D.S.FlexOrder); });
    on({"flex"}, [](TDecl& D) { ApplyFlexShorthand(D.Value, D.S); });
    on({"grid-template-columns"}, [](TDecl& D) { D.S.GridTemplateColumnsText = Trim(D.Value).toString(); });
    on({"grid-template-rows"}, [](TDecl& D) { D.S.GridTemplateRowsText = Trim(D.Value).toString(); });
    on({"grid-template-areas"}, [](TDecl& D) { D.S.GridTemplateAreasText = Trim(D.Value).toString(); });
    on({"grid-template"}, [](TDecl& D) { ApplyGridTemplate(D.Value, D.S); });
    on({"grid-column"}, [](TDecl& D) {
      ParseGridLinePair(D.Value, D.S.GridColumnStart, D.S.GridColumnEnd, D.S.GridColumnEndIsSpan, D.S.GridColumnSpan);
    });
    on({"grid-row"}, [](TDecl& D) { ParseGridLinePair(D.Value, D.S.GridRowStart, D.S.GridRowEnd, D.S.GridRowEndIsSpan, D.S.GridRowSpan); });
    on({"grid-column-start"}, [](TDecl& D) {
      bool span = false;
      ParseGridLineSide(D.Value, D.S.GridColumnStart, span);
    });
    on({"grid-column-end"}, [](TDecl& D) { ParseGridLineSide(D.Value, D.S.GridColumnEnd, D.S.GridColumnEndIsSpan); });
    on({"grid-row-start"}, [](TDecl& D) {
      bool span = false;
      ParseGridLineSide(D.Value, D.S.GridRowStart, span);
    });
    on({"grid-row-end"}, [](TDecl& D) { ParseGridLineSide(D.Value, D.S.GridRowEnd, D.S.GridRowEndIsSpan); });
    on({"grid-area"}, [](TDecl& D) { ApplyGridArea(D.Value, D.S); });
    // Fonts and text
    on({"font-size"}, [](TDecl& D) {
      // The size is kept within 1 to 144 pixels, so "font-size: 200px" ends as 144. The keyword
      // note two lines down comes after the size is stored and also sees the parent.
      D.S.FontSize = std::clamp(ParseCssFontSize(D.Value, D.S.FontSize, CssRelativeFontSizeBase(D.S.FontSize)), 1.0f, 144.0f);
      D.S.FontSizeFromLegacyFontTag = false;
      NoteCssFontSizeKeyword(D.S, D.Value, D.Parent);
    });
    on({"font-family"}, [](TDecl& D) { D.S.FontFamily = NormalizeCssFontFamilyList(D.Value); });
    // A number counts as bold from 600 on: "700" is bold, "500" is not, and "normal" reads as 0
    // and is not either.
    on({"font-weight"}, [](TDecl& D) { D.S.Bold = D.Is(u"bold") || WholeNumberOr(D.Value, 0) >= 600; });
    on({"font-style"}, [](TDecl& D) { D.S.Italic = D.Is(u"italic"); });
    on({"font"}, [](TDecl& D) {
      ApplyCssFontShorthand(D.Value, D.S, D.Parent);
      D.S.FontSizeFromLegacyFontTag = false;
    });
    // Shared by the longhand and the shorthand. The value may name several lines at once, as in
    // "underline overline", so each is looked for as a substring. "none" clears the three flags,
    // and naming one line drops those named earlier.
    const auto decorationLines = [](TDecl& D) {
      if (D.Has("none")) {
        D.S.Underline = D.S.Overline = D.S.StrikeThrough = false;
      } else {
        D.S.Underline = D.Has("underline");
        D.S.Overline = D.Has("overline");
        D.S.StrikeThrough = D.Has("line-through");
      }
    };
    on({"text-decoration-line"}, decorationLines);
    // The shorthand sets the colour too: its colour token, else the text's own colour.
    on({"text-decoration"}, [decorationLines](TDecl& D) {
      decorationLines(D);
      // 0 stands for the text's own colour. Clearing it first drops the colour of an earlier
      // declaration, and currentcolor is skipped in the loop, since it means that same 0.
      D.S.DecorationColor = 0;
      for (const QString& t : SplitCssValueTokens(D.Value, false)) {
        TAlphaColor c = 0;
        if (!SameText(t, u"currentcolor") && TryParseCssColorToken(t, c)) D.S.DecorationColor = c;
      }
    });
    on({"text-decoration-color"}, [](TDecl& D) {
      D.S.DecorationColor = D.Is(u"currentcolor") ? 0 : ParseCssColorValue(D.Value, D.S.DecorationColor);
    });
    on({"white-space"}, [](TDecl& D) {
      // The three flags split the keywords into their effects: "pre" sets them all, "pre-wrap"
      // keeps spaces and breaks but still wraps, "pre-line" keeps just the breaks, "nowrap" just
      // forbids wrapping, and "normal" clears the three.
      D.S.PreserveWhitespace = D.Is(u"pre") || D.Is(u"pre-wrap");
      D.S.PreserveLineBreaks = D.Is(u"pre") || D.Is(u"pre-wrap") || D.Is(u"pre-line");
      D.S.NoWrapText = D.Is(u"nowrap") || D.Is(u"pre");
    });
    on({"text-transform"}, [](TDecl& D) {
      D.S.TextTransform = D.Is(u"uppercase") ? mttUppercase : D.Is(u"lowercase") ? mttLowercase : D.Is(u"capitalize") ? mttCapitalize : mttNone;
    });
    on({"letter-spacing"}, [](TDecl& D) { D.S.LetterSpacing = D.Is(u"normal") ? 0 : ParseCssLengthEm(D.Value, D.S.LetterSpacing); });
    on({"word-break"}, [](TDecl& D) {
      if (D.Is(u"break-all")) D.S.WordBreakKind = mwbBreakAll;
      else if (D.Is(u"keep-all")) D.S.WordBreakKind = mwbKeepAll;
      else if (D.Is(u"break-word")) {
        // break-word is an old value of word-break that acts through overflow-wrap, so it writes
        // both fields.
        D.S.WordBreakKind = mwbNormal;
        D.S.OverflowWrapKind = mowBreakWord;
      } else D.S.WordBreakKind = mwbNormal;
    });
    on({"overflow-wrap", "word-wrap"}, [](TDecl& D) {
      D.S.OverflowWrapKind = D.Is(u"anywhere") ? mowAnywhere : D.Is(u"break-word") ? mowBreakWord : mowNormal;
    });
    on({"color"}, [](TDecl& D) { D.S.FontColor = ParseCssColorValue(D.Value, D.S.FontColor); });
    // Paint of SVG shapes: kept as written (a colour, none, a url), handed to the picture.
    on({"fill"}, [](TDecl& D) { D.S.SvgFill = Trim(D.Value).toString(); });
    on({"stroke"}, [](TDecl& D) { D.S.SvgStroke = Trim(D.Value).toString(); });
    on({"text-align"}, [](TDecl& D) {
      D.S.TextAlignEnd = D.Is(u"end");
      // The alignment now comes from CSS and no longer from an HTML attribute.
      D.S.TextAlignFromAttribute = false;
      if (D.S.TextAlignEnd) D.S.TextAlign = mtaRight;  // until the direction is known
      else if (D.Is(u"center")) D.S.TextAlign = mtaCenter;
      else if (D.Is(u"right")) D.S.TextAlign = mtaRight;
      else if (D.Is(u"justify")) D.S.TextAlign = mtaJustify;
      else if (D.Is(u"left")) D.S.TextAlign = mtaLeft;
      // The start edge is our unset value, so it stops an edge inherited from above.
      else if (D.Is(u"start")) D.S.TextAlign = mtaAuto;
    });
    // Any value but the two directions falls back to mtdAuto, which ApplyBlock treats as not right
    // to left when it places inline sides.
    on({"direction"}, [](TDecl& D) { D.S.TextDirection = D.Is(u"rtl") ? mtdRtl : D.Is(u"ltr") ? mtdLtr : mtdAuto; });
    on({"unicode-bidi"}, [](TDecl& D) {
      D.S.UnicodeBidiKind = D.Is(u"embed")            ? mubEmbed
                            : D.Is(u"bidi-override")    ? mubBidiOverride
                            : D.Is(u"isolate")          ? mubIsolate
                            : D.Is(u"isolate-override") ? mubIsolateOverride
                            : D.Is(u"plaintext")        ? mubPlainText
                                                        : mubNormal;
    });
    on({"vertical-align"}, [](TDecl& D) {
      // One property feeds two fields with different fallbacks: VerticalAlign falls to the top,
      // InlineVerticalAlign to the baseline. "sub", for example, gives mvaTop and mivaBaseline,
      // and the shift below does the rest.
      D.S.VerticalAlign = D.Is(u"middle") || D.Is(u"center") ? mvaMiddle : D.Is(u"bottom") ? mvaBottom : mvaTop;
      D.S.InlineVerticalAlign = D.Is(u"middle")        ? mivaMiddle
                                : D.Is(u"top")         ? mivaTop
                                : D.Is(u"bottom")      ? mivaBottom
                                : D.Is(u"text-top")    ? mivaTextTop
                                : D.Is(u"text-bottom") ? mivaTextBottom
                                                       : mivaBaseline;
      // 1 raises as superscript, 2 lowers as subscript, 3 below is a measured shift and 0 is none.
      // Length and percentage are cleared here, so that a keyword after "4px" does not keep the 4.
      D.S.BaselineShiftKind = D.Is(u"super") ? 1 : D.Is(u"sub") ? 2 : 0;
      D.S.BaselineShiftLength = D.S.BaselineShiftPercent = 0;
      // A length raises the box by itself, a percentage by that much of its own line height.
      if (!ExtractCssNumberText(D.Value).isEmpty()) {
        const QStringView value = QStringView(D.Value).trimmed();
        D.S.BaselineShiftKind = 3;
        // Just one of the two amounts is filled: "25%" sets the percentage to 25 and leaves the
        // length 0, "4px" does the opposite.
        if (value.endsWith(u'%')) D.S.BaselineShiftPercent = ParseCssNumber(ExtractCssNumberText(value), 0);
        else D.S.BaselineShiftLength = ParseCssLengthEm(value, 0);
      }
    });
    on({"text-indent"}, [](TDecl& D) { D.S.TextIndent = ParseCssLengthEm(D.Value, D.S.TextIndent); });
    // Backgrounds and replaced content
    on({"background"}, [](TDecl& D) {
      auto& S = D.S;
      // The shorthand drops the picture and the gradient of earlier declarations before it reads
      // its own, so "background: red" removes a background image.
      S.BackgroundImageUrl.clear();
      S.LinearGradientStops.clear();
      S.HasLinearGradient = ParseCssLinearGradient(D.Value, S.LinearGradientAngleDeg, S.LinearGradientStops);
      // A failed parse puts the angle back to 180 and empties the stops, so that nothing the
      // parser may have written is left for a record without a gradient.
      if (!S.HasLinearGradient) {
        S.LinearGradientAngleDeg = 180;
        S.LinearGradientStops.clear();
      }
      if (D.Has("url(")) S.BackgroundImageUrl = ExtractCssUrl(D.Value);
      // The fallback is 0 and not the old colour: a shorthand that names no colour takes away the
      // one before. Through the last argument the call also tells whether the colour is
      // currentcolor, which ApplyBlock needs at its end.
      S.BackgroundColor = ParseCssBackgroundColor(D.Value, S.FontColor, 0, &S.BackgroundColorIsCurrent);
      S.BackgroundRepeat = ParseCssBackgroundRepeat(D.Value, S.BackgroundRepeat);
      const QString size = ExtractBackgroundSizeFromShorthand(D.Value);
      if (!size.isEmpty()) ApplyCssBackgroundSize(size, S);
      ApplyCssBackgroundPosition(D.Value, S);
    });
    on({"background-color"}, [](TDecl& D) {
      // The flag has to be set first, as the next line reads it. With currentcolor the text colour
      // stored here is provisional; ApplyBlock replaces it once the block has been read.
      D.S.BackgroundColorIsCurrent = D.Is(u"currentcolor");
      D.S.BackgroundColor = D.S.BackgroundColorIsCurrent ? D.S.FontColor : ParseCssColorValue(D.Value, D.S.BackgroundColor);
    });
    on({"background-image"}, [](TDecl& D) {
      auto& S = D.S;
      S.LinearGradientStops.clear();
      S.HasLinearGradient = ParseCssLinearGradient(D.Value, S.LinearGradientAngleDeg, S.LinearGradientStops);
      // A gradient and a picture exclude each other in this property, so whichever one is read
      // clears the other.
      if (S.HasLinearGradient) {
        S.BackgroundImageUrl.clear();
      } else {
        S.LinearGradientAngleDeg = 180;
        S.LinearGradientStops.clear();
        S.BackgroundImageUrl = ExtractCssUrl(D.Value);
      }
    });
    on({"background-size"}, [](TDecl& D) { ApplyCssBackgroundSize(D.Value, D.S); });
    on({"background-repeat"}, [](TDecl& D) { D.S.BackgroundRepeat = ParseCssBackgroundRepeat(D.Value, D.S.BackgroundRepeat); });
    on({"background-position"}, [](TDecl& D) { ApplyCssBackgroundPosition(D.Value, D.S); });
    on({"background-position-x"}, [](TDecl& D) {
      ApplyCssBackgroundPositionAxis(D.Value, D.S, true);
      D.S.BackgroundPositionY = mbpAuto;
      D.S.HasBackgroundPositionYPercent = D.S.HasBackgroundPositionYPx = false;
      D.S.BackgroundPositionYPercent = D.S.BackgroundPositionYPx = 0;
    });
    on({"background-position-y"}, [](TDecl& D) {
      ApplyCssBackgroundPositionAxis(D.Value, D.S, false);
      D.S.BackgroundPositionX = mbpAuto;
      D.S.HasBackgroundPositionXPercent = D.S.HasBackgroundPositionXPx = false;
      D.S.BackgroundPositionXPercent = D.S.BackgroundPositionXPx = 0;
    });
    on({"object-fit"}, [](TDecl& D) {
      D.S.ObjectFit = D.Is(u"contain") ? mofContain : D.Is(u"cover") ? mofCover : D.Is(u"none") ? mofNone : D.Is(u"scale-down") ? mofScaleDown : mofFill;
    });
    on({"object-position"}, [](TDecl& D) { ApplyCssObjectPosition(D.Value, D.S); });
    on({"object-position-x"}, [](TDecl& D) {
      ApplyCssObjectPosition(D.Value, D.S);
      D.S.ObjectPositionY = mbpCenter;
      D.S.HasObjectPositionYPercent = true;
      D.S.HasObjectPositionYPx = false;
      D.S.ObjectPositionYPercent = 50;
      D.S.ObjectPositionYPx = 0;
    });
    on({"object-position-y"}, [](TDecl& D) {
      ApplyCssObjectPosition(D.Value, D.S);
      D.S.ObjectPositionX = mbpCenter;
      D.S.HasObjectPositionXPercent = true;
      D.S.HasObjectPositionXPx = false;
      D.S.ObjectPositionXPercent = 50;
      D.S.ObjectPositionXPx = 0;
    });
    // Padding and margins
    on({"padding-left", "padding-inline-start"}, [](TDecl& D) { SetCellPadding(D, u"padding-left"); ApplyCssPaddingSide(D.Value, D.S.PaddingLeft, D.S.PaddingLeftPercent); });
    on({"padding-top", "padding-block-start"}, [](TDecl& D) { SetCellPadding(D, u"padding-top"); ApplyCssPaddingSide(D.Value, D.S.PaddingTop, D.S.PaddingTopPercent); });
    on({"padding-right", "padding-inline-end"}, [](TDecl& D) { SetCellPadding(D, u"padding-right"); ApplyCssPaddingSide(D.Value, D.S.PaddingRight, D.S.PaddingRightPercent); });
    on({"padding-bottom", "padding-block-end"}, [](TDecl& D) { SetCellPadding(D, u"padding-bottom"); ApplyCssPaddingSide(D.Value, D.S.PaddingBottom, D.S.PaddingBottomPercent); });
    on({"padding"}, [](TDecl& D) { SetCellPadding(D, u"padding"); ApplyCssPaddingShorthand(D.Value, D.S); });
    // Start goes to the left and end to the right without a look at the direction: for right to
    // left, MirrorInlineSides has already swapped the pair in the value.
    on({"padding-inline"}, [](TDecl& D) { SetCellPadding(D, u"padding-inline");
      QString a, b;
      SplitLogicalPair(D.Value, a, b);
      ApplyCssPaddingSide(a, D.S.PaddingLeft, D.S.PaddingLeftPercent);
      ApplyCssPaddingSide(b, D.S.PaddingRight, D.S.PaddingRightPercent);
    });
    on({"padding-block"}, [](TDecl& D) { SetCellPadding(D, u"padding-block");
      QString a, b;
      SplitLogicalPair(D.Value, a, b);
      ApplyCssPaddingSide(a, D.S.PaddingTop, D.S.PaddingTopPercent);
      ApplyCssPaddingSide(b, D.S.PaddingBottom, D.S.PaddingBottomPercent);
    });
    // The vertical margins pass no auto flag, while left and right do, because auto side margins
    // are what centres or pushes a box.
    on({"margin-top", "margin-block-start"}, [](TDecl& D) { ApplyCssMarginSide(D.Value, nullptr, D.S.MarginTop, D.S.MarginTopPercent); });
    on({"margin-bottom", "margin-block-end"}, [](TDecl& D) { ApplyCssMarginSide(D.Value, nullptr, D.S.MarginBottom, D.S.MarginBottomPercent); });
    on({"margin-left", "margin-inline-start"}, [](TDecl& D) { ApplyCssMarginSide(D.Value, &D.S.MarginLeftAuto, D.S.MarginLeft, D.S.MarginLeftPercent); });
    on({"margin-right", "margin-inline-end"}, [](TDecl& D) { ApplyCssMarginSide(D.Value, &D.S.MarginRightAuto, D.S.MarginRight, D.S.MarginRightPercent); });
    on({"margin"}, [](TDecl& D) { ApplyCssMarginShorthand(D.Value, D.S); });
    on({"margin-inline"}, [](TDecl& D) {
      QString a, b;
      SplitLogicalPair(D.Value, a, b);
      ApplyCssMarginSide(a, &D.S.MarginLeftAuto, D.S.MarginLeft, D.S.MarginLeftPercent);
      ApplyCssMarginSide(b, &D.S.MarginRightAuto, D.S.MarginRight, D.S.MarginRightPercent);
    });
    on({"margin-block"}, [](TDecl& D) {
      QString a, b;
      SplitLogicalPair(D.Value, a, b);
      ApplyCssMarginSide(a, nullptr, D.S.MarginTop, D.S.MarginTopPercent);
      ApplyCssMarginSide(b, nullptr, D.S.MarginBottom, D.S.MarginBottomPercent);
    });
    // Sizes
    on({"width"}, [](TDecl& D) { SetSize(D, D.S.WidthIntrinsicSize, D.S.WidthPercent, D.S.WidthPx, D.Is(u"auto")); });
    // "none" is accepted like auto and clears the limit, so 0 in both fields without an intrinsic
    // spec means there is no minimum.
    on({"min-width"}, [](TDecl& D) {
      SetSize(D, D.S.MinWidthIntrinsicSize, D.S.MinWidthPercent, D.S.MinWidthPx, D.Is(u"auto") || D.Is(u"none"));
    });
    on({"max-width"}, [](TDecl& D) {
      SetSize(D, D.S.MaxWidthIntrinsicSize, D.S.MaxWidthPercent, D.S.MaxWidthPx, D.Is(u"auto") || D.Is(u"none"));
    });
    // Height has no percentage field in the record, unlike width, so the value is resolved against
    // D.H at once. The old HeightPx goes in as the fallback.
    on({"height"}, [](TDecl& D) {
      auto& S = D.S;
      if (D.Is(u"auto")) {
        ClearIntrinsicSizeSpec(S.HeightIntrinsicSize);
        S.HeightPx = 0;
      } else if (TryParseIntrinsicSizeSpec(D.Value, D.H, S.HeightIntrinsicSize)) {
        S.HeightPx = 0;
      } else {
        ClearIntrinsicSizeSpec(S.HeightIntrinsicSize);
        S.HeightPx = ParseCssLength(D.Value, S.HeightPx, D.H, CssEmBase());
      }
    });
    on({"min-height"}, [](TDecl& D) {
      auto& S = D.S;
      if (D.Is(u"auto") || D.Is(u"none")) {
        ClearIntrinsicSizeSpec(S.MinHeightIntrinsicSize);
        S.MinHeightPx = 0;
      } else if (TryParseIntrinsicSizeSpec(D.Value, D.H, S.MinHeightIntrinsicSize)) {
        S.MinHeightPx = 0;
      } else {
        ClearIntrinsicSizeSpec(S.MinHeightIntrinsicSize);
        S.MinHeightPx = std::max(0.0f, ParseCssLength(D.Value, S.MinHeightPx, D.H, CssEmBase()));
      }
    });
    on({"max-height"}, [](TDecl& D) {
      auto& S = D.S;
      if (D.Is(u"auto") || D.Is(u"none")) {
        ClearIntrinsicSizeSpec(S.MaxHeightIntrinsicSize);
        S.MaxHeightPx = 0;
        // The flag tells "no maximum" from a maximum of 0: "max-height: none" gives 0 without the
        // flag, "max-height: 0" gives 0 with it.
        S.HasMaxHeightPx = false;
      } else if (TryParseIntrinsicSizeSpec(D.Value, D.H, S.MaxHeightIntrinsicSize)) {
        S.MaxHeightPx = 0;
        S.HasMaxHeightPx = true;
      } else {
        ClearIntrinsicSizeSpec(S.MaxHeightIntrinsicSize);
        S.MaxHeightPx = std::max(0.0f, ParseCssLength(D.Value, 0, D.H, CssEmBase()));
        S.HasMaxHeightPx = true;
      }
    });
    on({"aspect-ratio"}, [](TDecl& D) { D.S.HasAspectRatio = TryParseAspectRatio(D.Value, D.S.AspectRatioWidth, D.S.AspectRatioHeight); });
    on({"border-radius"}, [](TDecl& D) {
      // The record holds one plain radius and the box size is not known here, so a percentage of
      // 50 or more is stored as the fixed radius 10000.
      D.S.BorderRadius = Trim(D.Value).endsWith(u'%') && ParseCssPercentValue(D.Value) >= 50 ? 10000
                                                                                             : ParseCssLengthEm(D.Value, D.S.BorderRadius);
    });
    on({"box-sizing"}, [](TDecl& D) { D.S.BoxSizingKind = D.Is(u"border-box") ? mbxBorderBox : mbxContentBox; });
    // Overflow, visibility and effects
    on({"overflow"}, [](TDecl& D) { D.S.OverflowHidden = D.Has("hidden"); });
    // Both axes share one flag, so the old value is kept with ||: "overflow-y: visible" does not
    // undo "overflow-x: hidden".
    on({"overflow-x", "overflow-y"}, [](TDecl& D) { D.S.OverflowHidden = D.S.OverflowHidden || D.Is(u"hidden") || D.Is(u"clip"); });
    on({"mso-hide"}, [](TDecl&) {});
    // An unreadable value passes 1 as the fallback, so it leaves the box fully opaque; numbers
    // outside 0 to 1 are pulled to the nearer end.
    on({"opacity"}, [](TDecl& D) { D.S.Opacity = std::clamp(ParseCssLengthNoBase(D.Value, 1), 0.0f, 1.0f); });
    on({"transform"}, [](TDecl& D) {
      THtmlTransformSummary t;
      auto& S = D.S;
      S.HasTransform = TryParseTransform(D.Value, t);
      // The parser may have filled part of the summary before it failed, so a fresh one is taken
      // and no piece of a refused transform reaches the record.
      if (!S.HasTransform) t = THtmlTransformSummary();
      S.TransformTranslateX = t.TranslateX;
      S.TransformTranslateY = t.TranslateY;
      S.TransformScaleX = t.ScaleX;
      S.TransformScaleY = t.ScaleY;
      S.TransformRotationDeg = t.Rotation;
      S.TransformSkewXDeg = t.SkewX;
      S.TransformSkewYDeg = t.SkewY;
    });
    on({"transform-origin"}, [](TDecl& D) {
      TryParseTransformOrigin(D.Value, D.S.TransformOriginX, D.S.TransformOriginY, D.S.TransformOriginXIsPercent,
                              D.S.TransformOriginYIsPercent);
    });
    on({"filter"}, [](TDecl& D) {
      float blur = 0, brightness = 1, gray = 0;
      D.S.HasFilter = TryParseFilter(D.Value, blur, brightness, gray);
      // The values of no filter at all: no blur, full brightness, no grey. Without the reset a
      // failed parse could leave partial amounts behind.
      if (!D.S.HasFilter) blur = 0, brightness = 1, gray = 0;
      D.S.FilterBlurPx = blur;
      D.S.FilterBrightness = brightness;
      D.S.FilterGrayscale = gray;
    });
    on({"isolation"}, [](TDecl& D) { D.S.IsolationIsolate = D.Is(u"isolate"); });
    on({"clip-path"}, [](TDecl& D) {
      THtmlClipInset c;
      auto& S = D.S;
      S.HasClipPathInset = TryParseClipPathInset(D.Value, c);
      // As for the transform, a refused shape leaves the insets of a default-made record and not
      // partial ones.
      if (!S.HasClipPathInset) c = THtmlClipInset();
      S.ClipPathInsetTop = c.Top;
      S.ClipPathInsetRight = c.Right;
      S.ClipPathInsetBottom = c.Bottom;
      S.ClipPathInsetLeft = c.Left;
      S.ClipPathInsetTopIsPercent = c.TopIsPercent;
      S.ClipPathInsetRightIsPercent = c.RightIsPercent;
      S.ClipPathInsetBottomIsPercent = c.BottomIsPercent;
      S.ClipPathInsetLeftIsPercent = c.LeftIsPercent;
    });
    on({"visibility"}, [](TDecl& D) {
      // Any other word leaves the inherited or earlier state alone.
      if (D.Is(u"hidden") || D.Is(u"collapse")) D.S.VisibilityHidden = true;
      else if (D.Is(u"visible")) D.S.VisibilityHidden = false;
    });
    on({"box-shadow"}, [](TDecl& D) {
      // HasShadow says that some visible shadow is declared, HardShadow that it could also be read
      // into offsets, spread, blur and colour. The detail fields are zeroed when it could not, so
      // the values of an earlier shadow do not survive.
      D.S.HasShadow = HasVisibleBoxShadow(D.Value);
      THtmlHardShadow h;
      D.S.HardShadow = D.S.HasShadow && TryParseHardBoxShadow(D.Value, D.S.FontColor, h, true);
      D.S.HardShadowX = D.S.HardShadow ? h.X : 0;
      D.S.HardShadowY = D.S.HardShadow ? h.Y : 0;
      D.S.HardShadowSpread = D.S.HardShadow ? h.Spread : 0;
      D.S.HardShadowBlur = D.S.HardShadow ? h.Blur : 0;
      D.S.HardShadowColor = D.S.HardShadow ? h.Color : 0;
      // Kept so that ApplyBlock can give the shadow the final text colour when "color" comes after
      // "box-shadow".
      D.S.HardShadowColorIsCurrent = D.S.HardShadow && h.CurrentColor;
    });
    // Tables
    on({"border-collapse"}, [](TDecl& D) { D.S.BorderCollapse = D.Is(u"collapse"); });
    on({"border-spacing"}, [](TDecl& D) {
      // One length for both directions or two (columns, then rows); a negative one or a third
      // makes the declaration invalid, which leaves the spacing before.
      const QStringList parts = D.Value.simplified().split(u' ', Qt::SkipEmptyParts);
      if (parts.isEmpty() || parts.size() > 2) return;
      // The fallback of -1 makes an unreadable length look negative, so the next line turns down
      // both cases with one test. With a single part first() and last() are the same, so "4px"
      // gives 4 and 4, while "4px 8px" gives 4 and 8.
      const float h = ParseCssLengthEm(parts.first(), -1), v = ParseCssLengthEm(parts.last(), -1);
      if (h < 0 || v < 0) return;
      D.S.BorderSpacing = h;
      D.S.BorderSpacingVertical = v;
    });
    on({"table-layout"}, [](TDecl& D) { D.S.TableLayoutFixed = D.Is(u"fixed"); });
    // Floats and positioning
    on({"float"}, [](TDecl& D) { D.S.FloatKind = D.Is(u"left") ? mfLeft : D.Is(u"right") ? mfRight : mfNone; });
    on({"clear"}, [](TDecl& D) {
      D.S.ClearKind = D.Is(u"left") ? mcLeft : D.Is(u"right") ? mcRight : D.Is(u"both") || D.Is(u"all") ? mcBoth : mcNone;
    });
    on({"position"}, [](TDecl& D) {
      // fixed is stored as absolute plus a flag, sticky as static plus a flag, so code that reads
      // just the kind sees a plain absolute or static box.
      D.S.PositionKind = D.Is(u"absolute") || D.Is(u"fixed") ? mpAbsolute : D.Is(u"relative") ? mpRelative : mpStatic;
      D.S.PositionFixed = D.Is(u"fixed");
      D.S.PositionSticky = D.Is(u"sticky") || D.Is(u"-webkit-sticky");
    });
    on({"inset"}, [](TDecl& D) { ApplyInsetShorthand(D.Value, D.S); });
    on({"inset-inline"}, [](TDecl& D) {
      QString a, b;
      SplitLogicalPair(D.Value, a, b);
      ParseInsetSide(a, D.S.HasPositionLeft, D.S.PositionLeftPx);
      ParseInsetSide(b, D.S.HasPositionRight, D.S.PositionRightPx);
    });
    on({"inset-block"}, [](TDecl& D) {
      QString a, b;
      SplitLogicalPair(D.Value, a, b);
      ParseInsetSide(a, D.S.HasPositionTop, D.S.PositionTopPx);
      ParseInsetSide(b, D.S.HasPositionBottom, D.S.PositionBottomPx);
    });
    on({"inset-inline-start"}, [](TDecl& D) { ParseInsetSide(D.Value, D.S.HasPositionLeft, D.S.PositionLeftPx); });
    on({"inset-inline-end"}, [](TDecl& D) { ParseInsetSide(D.Value, D.S.HasPositionRight, D.S.PositionRightPx); });
    on({"inset-block-start"}, [](TDecl& D) { ParseInsetSide(D.Value, D.S.HasPositionTop, D.S.PositionTopPx); });
    on({"inset-block-end"}, [](TDecl& D) { ParseInsetSide(D.Value, D.S.HasPositionBottom, D.S.PositionBottomPx); });
    // The flag is needed next to the number because 0 is a real offset, while auto is none. Left
    // and right are measured against the width, top and bottom against the height. The lambda
    // captures nothing, so each handler can keep its own copy.
    auto offset = [](bool& AHas, float& APx, TDecl& D, float ABase) {
      if (D.Is(u"auto")) {
        AHas = false;
        APx = 0;
      } else {
        AHas = true;
        APx = ParseCssLength(D.Value, APx, ABase, CssEmBase());
      }
    };
    on({"left"}, [offset](TDecl& D) { offset(D.S.HasPositionLeft, D.S.PositionLeftPx, D, D.W); });
    on({"right"}, [offset](TDecl& D) { offset(D.S.HasPositionRight, D.S.PositionRightPx, D, D.W); });
    on({"top"}, [offset](TDecl& D) { offset(D.S.HasPositionTop, D.S.PositionTopPx, D, D.H); });
    on({"bottom"}, [offset](TDecl& D) { offset(D.S.HasPositionBottom, D.S.PositionBottomPx, D, D.H); });
    // auto is the record's 0, so a later "auto" undoes an earlier number.
    on({"z-index"}, [](TDecl& D) { D.S.ZIndex = SameText(Trim(D.Value), u"auto") ? 0 : WholeNumberOr(D.Value, D.S.ZIndex); });
    // Borders
    on({"border"}, [](TDecl& D) {
      auto& S = D.S;
      TBorderParts p;
      // Returns before anything is written, so an invalid shorthand leaves the earlier border
      // whole.
      if (!TryParseBorderParts(D, p)) return;
      // A border that does not show keeps neither widths nor colours.
      const bool shown = p.Shown && p.Width > 0;
      const float w = shown ? p.Width : 0;
      const TAlphaColor c = shown ? p.Color : 0;
      S.BorderWidth = w;
      S.BorderDashed = shown && p.Dashed;
      // 0x0F is the four edge bits together. BorderEdges holds the sides that really draw; the
      // next set holds those with a visible style, even at width 0.
      S.BorderEdges.Bits = shown ? 0x0F : 0;
      S.BorderStyledEdges.Bits = p.Shown ? 0x0F : 0;
      // Lets ApplyBorderStyles see that the width was spoken for: after "border: 0 solid" the
      // sides are styled and 0 wide, and without the width bits they would be raised to the medium
      // 3.
      if (p.Shown) S.BorderStyleDeclaredEdges.Bits = S.BorderWidthDeclaredEdges.Bits = S.BorderColorDeclaredEdges.Bits = 0x0F;
      if (shown) {
        S.BorderColor = c;
        S.BorderColorIsCurrent = p.CurrentColor;
      }
      S.BorderSideWidths = {w, w, w, w};
      S.BorderSideColors = {c, c, c, c};
      S.BorderColorCurrentEdges.Bits = shown && p.CurrentColor ? 0x0F : 0;
      S.BorderInsetEdges.Bits = p.Inset ? 0x0F : 0;
      S.BorderOutsetEdges.Bits = p.Outset ? 0x0F : 0;
    });
    // The side is worked out once, while the table is built, and each handler keeps its own copy
    // of the index.
    for (const char* side : {"border-top", "border-right", "border-bottom", "border-left"}) {
      const int s = BorderSide(QString::fromLatin1(side));
      t.insert(QLatin1String(side), [s](TDecl& D) {
        auto& S = D.S;
        TBorderParts p;
        if (!TryParseBorderParts(D, p)) return;
        const auto edge = THtmlBorderEdge(s);
        const bool shown = p.Shown && p.Width > 0;
        const float w = shown ? p.Width : 0;
        S.BorderSideWidths[s] = w;
        S.BorderSideColors[s] = shown ? p.Color : 0;
        if (shown && p.CurrentColor) S.BorderColorCurrentEdges.Include(edge);
        else S.BorderColorCurrentEdges.Exclude(edge);
        // The empty word clears both bevel sets for this side, so "border-top: 1px solid" ends an
        // earlier inset there.
        PlaceBorderBevel(S, edge, p.Inset ? u"inset" : p.Outset ? u"outset" : u"");
        if (p.Shown) S.BorderStyledEdges.Include(edge);
        else S.BorderStyledEdges.Exclude(edge);
        if (p.Shown) {
          S.BorderStyleDeclaredEdges.Include(edge);
          S.BorderWidthDeclaredEdges.Include(edge);
          S.BorderColorDeclaredEdges.Include(edge);
        }
        // A side that goes away takes just its own bit along. The summary width, colour and dash
        // stay, because the other sides may still rely on them.
        if (!shown) {
          S.BorderEdges.Exclude(edge);
          return;
        }
        S.BorderDashed = S.BorderDashed || p.Dashed;
        // The summary width is the widest side met so far: 1 px on top and then 4 px on the left
        // give 4.
        S.BorderWidth = std::max(S.BorderWidth, w);
        S.BorderEdges.Include(edge);
        S.BorderColor = p.Color;
        S.BorderColorIsCurrent = p.CurrentColor;
      });
    }
    on({"border-color"}, [](TDecl& D) {
      // Works on a copy, so a list that turns out invalid halfway does not change the record's
      // colours.
      THtmlBorderSideColors c = D.S.BorderSideColors;
      uint8_t current = 0;
      if (TryParseBorderColorList(D.Value, D.S.FontColor, c, &current)) {
        D.S.BorderSideColors = c;
        D.S.BorderColor = c[hbeTop];
        D.S.BorderColorCurrentEdges.Bits = current;
        // The summary colour is the top side's, so its currentcolor flag is the top bit.
        D.S.BorderColorIsCurrent = (current >> hbeTop) & 1;
        D.S.BorderColorDeclaredEdges.Bits = 0x0F;
      }
    });
    on({"border-style"}, [](TDecl& D) {
      D.S.BorderDashed = D.Has("dashed") || D.Has("dotted");
      // One to four styles, top, right, bottom, left as for margins.
      const QStringList styles = SplitCssValueTokens(D.Lower, false);
      // No style or more than four leaves the edge sets as they were.
      if (!styles.isEmpty() && styles.size() <= 4) {
        const qsizetype n = styles.size();
        // Fills up the sides that are not given: one value goes to all four, two mean top and
        // bottom, then right and left, and with three the left side takes the right one's. "solid
        // none" thus gives solid, none, solid, none.
        const QString sides[4] = {styles[0], styles[std::min<qsizetype>(1, n - 1)], styles[n > 2 ? 2 : 0], styles[n > 3 ? 3 : (n > 1 ? 1 : 0)]};
        for (int e = 0; e < 4; ++e) {
          if (IsShownBorderStyle(sides[e])) D.S.BorderStyledEdges.Include(THtmlBorderEdge(e));
          else D.S.BorderStyledEdges.Exclude(THtmlBorderEdge(e));
          PlaceBorderBevel(D.S, THtmlBorderEdge(e), sides[e]);
        }
        D.S.BorderStyleDeclaredEdges.Bits = 0x0F;
      }
      // A lone none also takes away the widths at once, so that a later style without a width
      // starts from the medium one in ApplyBorderStyles and not from an old number.
      if (SameText(Trim(D.Value), u"none")) {
        D.S.BorderWidth = 0;
        D.S.BorderEdges = THtmlBorderEdges();
        D.S.BorderSideWidths = {};
      }
    });
    for (const char* name : {"border-top-style", "border-right-style", "border-bottom-style", "border-left-style"}) {
      const int s = BorderSide(QString::fromLatin1(name));
      t.insert(QLatin1String(name), [s](TDecl& D) {
        if (IsShownBorderStyle(Trim(D.Lower))) D.S.BorderStyledEdges.Include(THtmlBorderEdge(s));
        else D.S.BorderStyledEdges.Exclude(THtmlBorderEdge(s));
        PlaceBorderBevel(D.S, THtmlBorderEdge(s), Trim(D.Lower));
        D.S.BorderStyleDeclaredEdges.Include(THtmlBorderEdge(s));
      });
    }
    on({"border-width"}, [](TDecl& D) {
      auto& S = D.S;
      S.BorderWidthDeclaredEdges.Bits = 0x0F;
      const QStringList widths = SplitCssValueTokens(D.Lower, false);
      // Two to four values are set side by side; a single one goes to the shorter path at the end,
      // which writes the same width to the four sides.
      if (widths.size() >= 2 && widths.size() <= 4) {
        // Top, right, bottom, left as for margins.
        const qsizetype n = widths.size();
        const QString sides[4] = {widths[0], widths[1], widths[n > 2 ? 2 : 0], widths[n > 3 ? 3 : 1]};
        // Starts again from 0, so the summary is the maximum of the new sides and not of the old
        // ones. "1px 4px" gives sides 1, 4, 1, 4 and a summary of 4.
        S.BorderWidth = 0;
        for (int e = 0; e < 4; ++e) {
          const QString& t = sides[e];
          // The keywords are 1, 3 and 5 pixels. A negative length becomes 0, and the side is then
          // taken out of BorderEdges below.
          const float w = t == u"thin" ? 1 : t == u"medium" ? 3 : t == u"thick" ? 5 : std::max(0.0f, ParseCssLengthEm(t, S.BorderSideWidths[e]));
          S.BorderSideWidths[e] = w;
          S.BorderWidth = std::max(S.BorderWidth, w);
          if (w > 0) S.BorderEdges.Include(THtmlBorderEdge(e));
          else S.BorderEdges.Exclude(THtmlBorderEdge(e));
        }
        return;
      }
      S.BorderWidth = ParseCssLengthEm(D.Value, S.BorderWidth);
      S.BorderEdges.Bits = S.BorderWidth > 0 ? 0x0F : 0;
      S.BorderSideWidths = {S.BorderWidth, S.BorderWidth, S.BorderWidth, S.BorderWidth};
    });
    for (const char* name : {"border-top-width", "border-right-width", "border-bottom-width", "border-left-width"}) {
      const int s = BorderSide(QString::fromLatin1(name));
      t.insert(QLatin1String(name), [s](TDecl& D) {
        auto& S = D.S;
        const float w = ParseCssLengthEm(D.Value, S.BorderSideWidths[s]);
        S.BorderSideWidths[s] = std::max(0.0f, w);
        S.BorderWidthDeclaredEdges.Include(THtmlBorderEdge(s));
        S.BorderWidth = std::max(S.BorderWidth, w);
        if (w > 0) S.BorderEdges.Include(THtmlBorderEdge(s));
        else S.BorderEdges.Exclude(THtmlBorderEdge(s));
      });
    }
    for (const char* name : {"border-top-color", "border-right-color", "border-bottom-color", "border-left-color"}) {
      const int s = BorderSide(QString::fromLatin1(name));
      t.insert(QLatin1String(name), [s](TDecl& D) {
        const bool current = D.Is(u"currentcolor");
        // The old colour of this side is the fallback for an unreadable value. For currentcolor
        // the bit set below matters more than the colour stored here, since ApplyBlock fills the
        // text colour in again at its end.
        const TAlphaColor c = current ? D.S.FontColor : ParseCssColorValue(D.Value, D.S.BorderSideColors[s]);
        D.S.BorderSideColors[s] = c;
        D.S.BorderColor = c;
        D.S.BorderColorIsCurrent = current;
        if (current) D.S.BorderColorCurrentEdges.Include(THtmlBorderEdge(s));
        else D.S.BorderColorCurrentEdges.Exclude(THtmlBorderEdge(s));
        D.S.BorderColorDeclaredEdges.Include(THtmlBorderEdge(s));
      });
    }
    // Lists
    on({"list-style-type"}, [](TDecl& D) {
      // The parse result goes into a local first, so an unknown keyword keeps the marker set
      // before.
      THtmlListStyleType k = mlstDisc;
      if (ParseCssListStyleType(D.Value, k)) D.S.ListStyleType = k;
    });
    on({"list-style"}, [](TDecl& D) { ParseCssListStyleValue(D.Value, D.S.ListStyleType, D.S.ListStyleInside, D.S.ListStyleImageUrl); });
    on({"list-style-image"}, [](TDecl& D) { ParseCssListStyleImage(D.Value, D.S.ListStyleImageUrl); });
    on({"list-style-position"}, [](TDecl& D) {
      bool inside = false;
      if (ParseCssListStylePosition(D.Value, inside)) D.S.ListStyleInside = inside;
    });
    return t;
  }();
  return table;
}

// Has to run when the font size of the block is final, since the height is worked out from
// S.FontSize; ApplyBlock therefore calls it after its loop. For "1.5" at 16 pixels it stores a
// height of 24 and the multiplier 1.5, from which the height can be worked out again when a later
// rule changes the size.
void ApplyLineHeight(THtmlResolvedStyle& S, const QString& AValue)
{
  if (SameText(Trim(NormalizeCssValue(AValue)), u"normal")) {
    // 0 is the record's value for normal. The multiplier and the font factor have to go as well,
    // or the next block would compute a height from them again.
    S.LineHeight = 0;
    S.LineHeightIsUnitless = false;
    S.LineHeightMultiplier = 0;
    S.LineHeightFontFactor = 0;
    return;
  }
  S.LineHeight = ParseCssLineHeight(AValue, S.FontSize, S.LineHeight);
  S.LineHeightIsUnitless = ParseCssLineHeightMultiplier(AValue, S.LineHeightMultiplier);
  S.LineHeightFontFactor = CssLineHeightFontFactor(AValue);
}

}  // namespace

// Brings widths and styles together once the declarations are in, as the two may arrive in any
// order and from different rules. The first loop gives a width to the sides that have a visible
// style but none declared; the second takes away the sides without a visible style, whatever their
// width. It has to come before ApplyBorderBevels, which shades the side colours set here.
void ApplyBorderStyles(THtmlResolvedStyle& S)
{
  for (int e = 0; e < 4; ++e) {
    const auto edge = THtmlBorderEdge(e);
    // A declared width is respected even when it is 0, so "border-style: solid; border-width: 0"
    // stays without a border, while "border-style: solid" alone gets the medium 3.
    if (!S.BorderStyleDeclaredEdges.Has(edge) || !S.BorderStyledEdges.Has(edge) || S.BorderWidthDeclaredEdges.Has(edge) ||
        S.BorderSideWidths[e] > 0)
      continue;
    S.BorderSideWidths[e] = 3;
    S.BorderWidth = std::max(S.BorderWidth, 3.0f);
    S.BorderEdges.Include(edge);
    if (!S.BorderColorDeclaredEdges.Has(edge)) {
      S.BorderSideColors[e] = S.FontColor;
      // The summary colour is touched just when no side has declared a colour; otherwise it
      // already holds one that was asked for.
      if (S.BorderColorDeclaredEdges.IsEmpty()) S.BorderColor = S.FontColor;
    }
  }
  if (S.BorderStyledEdges.Bits == 0x0F) return;
  for (int e = 0; e < 4; ++e) {
    if (S.BorderStyledEdges.Has(THtmlBorderEdge(e))) continue;
    S.BorderEdges.Exclude(THtmlBorderEdge(e));
    // A width without a visible style does not draw: after "border-width: 2px" alone the four
    // sides end at 0.
    S.BorderSideWidths[e] = 0;
  }
  // The summary width and dash are dropped once no side is styled; while one still is, they stay
  // for it.
  if (S.BorderStyledEdges.IsEmpty()) {
    S.BorderWidth = 0;
    S.BorderDashed = false;
  }
}

// Replaces the colour of inset and outset sides by a shade. The result goes back into
// BorderSideColors, so the pass must run once per finished record: a second run would take the
// shade for the base colour.
void ApplyBorderBevels(THtmlResolvedStyle& S)
{
  if (S.BorderInsetEdges.IsEmpty() && S.BorderOutsetEdges.IsEmpty()) return;
  for (int e = 0; e < 4; ++e) {
    const auto edge = THtmlBorderEdge(e);
    const bool inset = S.BorderInsetEdges.Has(edge);
    if (!inset && !S.BorderOutsetEdges.Has(edge)) continue;
    // A side left without its own colour paints in the summary one.
    const TAlphaColor c = S.BorderSideColors[e] != 0 ? S.BorderSideColors[e] : S.BorderColor;
    // The top byte is the alpha; a fully transparent side has nothing to shade.
    if ((c >> 24) == 0) continue;
    const bool topOrLeft = edge == hbeTop || edge == hbeLeft;
    // The flag is true for the top and left of an inset border and for the bottom and right of an
    // outset one, so the two pairs of sides get opposite shades.
    S.BorderSideColors[e] = BevelBorderColor(c, topOrLeft == inset);
  }
}

namespace {

// The record that revert copies from. It is borrowed and not owned, so it must live as long as the
// THtmlCssRevertScope that set it. Null outside a scope, and revert then goes to the initial
// value.
thread_local const THtmlResolvedStyle* tRevertTo = nullptr;
thread_local int tInlineDirection = -1;  // a THtmlTextDirectionKind while a scope is open

// The shorthand counts too, since it sets the size along with the family and the rest.
bool NamesFontSize(QStringView AName) { return AName == u"font-size" || AName == u"font"; }

// Which declarations a block application reads (with the custom properties they may use).
enum TBlockFilter { bfAll, bfFontSize, bfDirection };

bool InFilter(TBlockFilter AFilter, QStringView AName)
{
  // Custom properties pass the narrow filters as well: a "font-size: var(--x)" can be resolved
  // just when --x from the same block has been stored.
  if (AFilter == bfAll || AName.startsWith(QLatin1String("--"))) return true;
  return AFilter == bfFontSize ? NamesFontSize(AName) : AName == u"direction";
}

// Right to left, an inline-start property names the right side and an inline-end one the left:
// the name is turned into its mirror, and a start-end pair is read in the other order.
void MirrorInlineSides(QString& AName, QString& AValue)
{
  if (AName.endsWith(QLatin1String("-inline-start"))) {
    // Swaps the last word of the name: "padding-inline-start" becomes "padding-inline-end", whose
    // handler writes the right side.
    AName.chop(5);
    AName += QLatin1String("end");
  } else if (AName.endsWith(QLatin1String("-inline-end"))) {
    AName.chop(3);
    AName += QLatin1String("start");
  } else if (AName == u"padding-inline" || AName == u"margin-inline" || AName == u"inset-inline") {
    QString start, end;
    SplitLogicalPair(AValue, start, end);
    // "margin-inline: 1px 2px" becomes "2px 1px", so the handler, which puts the first value on
    // the left, gives the left side the end margin of 2.
    if (!start.isEmpty()) AValue = end + u' ' + start;
  }
}

bool IsInlineLogicalName(QStringView AName) { return AName.contains(QLatin1String("-inline")); }

// border-inline and its width, style and colour pairs stand for one declaration per inline side.
QStringList SplitInlineBorderPair(const QString& ADeclaration)
{
  // A declaration that is not one of the four names comes back as the single, unchanged entry, so
  // ParseBlock can pass each one through here.
  const qsizetype colon = ADeclaration.indexOf(u':');
  if (colon < 0 || !ADeclaration.contains(QLatin1String("border-inline"), Qt::CaseInsensitive)) return {ADeclaration};
  const QString name = Lower(Trim(QStringView(ADeclaration).first(colon)));
  const bool shorthand = name == u"border-inline";
  if (!shorthand && name != u"border-inline-width" && name != u"border-inline-style" && name != u"border-inline-color")
    return {ADeclaration};
  QString value = ADeclaration.mid(colon + 1), important;
  // The mark is cut off before the value is split and put back on both halves; otherwise it would
  // stick to the end side alone and the start side would be applied in the other phase.
  if (const qsizetype bang = value.indexOf(u'!'); bang >= 0) {
    important = value.mid(bang);
    value.truncate(bang);
  }
  QString start = value, end = value;
  if (!shorthand) SplitLogicalPair(value, start, end);
  // 13 is the length of "border-inline", so "-width" is left, or nothing for the shorthand.
  // "border-inline-width: 1px 2px" gives border-inline-start-width with 1px and
  // border-inline-end-width with 2px. The shorthand gives its whole value to both sides.
  const QString longhand = name.mid(13);
  return {QStringLiteral("border-inline-start") + longhand + u':' + start + important,
          QStringLiteral("border-inline-end") + longhand + u':' + end + important};
}

// The physical side an inline-start or -end border property names, for its element's direction.
void PlaceInlineBorderSide(QString& AName, bool ARtl)
{
  // Unlike the other inline names these are turned into physical ones, as the table has no inline
  // border entries. 19 and 17 are the lengths of the two prefixes: right to left,
  // "border-inline-start-color" becomes "border-right-color".
  if (AName.startsWith(QLatin1String("border-inline-start")))
    AName = (ARtl ? QStringLiteral("border-right") : QStringLiteral("border-left")) + AName.mid(19);
  else if (AName.startsWith(QLatin1String("border-inline-end")))
    AName = (ARtl ? QStringLiteral("border-left") : QStringLiteral("border-right")) + AName.mid(17);
}

// One declaration as its block's text alone decides it, read once per text.
struct TParsedDeclaration {
  QString Name;   // lower case, trimmed
  QString Value;  // normalised, var() not yet resolved
  bool Important = false;
  // Neither var() nor an inline side can change the value or the name: the lower-cased value
  // and the handler (null for none) are read here too.
  bool Fixed = false;
  // Filled just when Fixed is true; for the rest ApplyBlock lower-cases the value after it has
  // been resolved.
  QString LowerValue;
  // Points into the constant table of Handlers and is not owned.
  const THandler* Handler = nullptr;
};
using TParsedBlock = std::vector<TParsedDeclaration>;

// Reads what the text alone settles, without a record or a direction, so that the result can be
// shared between elements. Order and duplicates are kept, since the later of two equal names has
// to win when they are applied.
TParsedBlock ParseBlock(QStringView ABlock)
{
  QStringList declarations = SplitCssDeclarations(ABlock);
  // The pairs are split before parsing, because one of them becomes two declarations. The search
  // over the whole block spares the usual one that second list.
  if (ABlock.contains(QLatin1String("border-inline"), Qt::CaseInsensitive)) {
    QStringList sides;
    for (const QString& d : std::as_const(declarations)) sides += SplitInlineBorderPair(d);
    declarations = std::move(sides);
  }
  TParsedBlock parsed;
  parsed.reserve(size_t(declarations.size()));
  for (const QString& declaration : std::as_const(declarations)) {
    const qsizetype colon = declaration.indexOf(u':');
    // A piece without a colon is no declaration and is left out.
    if (colon < 0) continue;
    TParsedDeclaration& d = parsed.emplace_back();
    d.Name = Lower(Trim(QStringView(declaration).first(colon)));
    // Cut at the first colon only, so later colons, such as the one in a url(), stay in the value.
    const QStringView raw = QStringView(declaration).sliced(colon + 1);
    d.Important = Lower(raw).contains(QLatin1String("!important"));
    d.Value = NormalizeCssValue(raw);
    // Custom properties, values with var() and inline names depend on the element and stay open.
    // For the rest the lower-cased value and the table lookup are done once here and not for each
    // element.
    d.Fixed = !d.Name.startsWith(QLatin1String("--")) && PosText(u"var(", d.Value) < 0 && !IsInlineLogicalName(d.Name);
    if (d.Fixed) {
      d.LowerValue = Lower(d.Value);
      const auto it = Handlers().constFind(d.Name);
      d.Handler = it == Handlers().cend() ? nullptr : &it.value();
    }
  }
  return parsed;
}

// The parsed form of ABlock, read once for each text: the rules of a sheet and the style
// attributes of a page come back for element after element. Found by where the text lies and
// then compared, so a text freed and another put in its place is read again.
std::shared_ptr<const TParsedBlock> ParsedBlock(QStringView ABlock)
{
  struct TEntry {
    QString Text;
    std::shared_ptr<const TParsedBlock> Parsed;
  };
  struct TKeyHash {
    // Hashes the address and the length of the text, not its characters, so a lookup costs the
    // same for long and short blocks; the full comparison comes just on a hit.
    size_t operator()(const std::pair<const QChar*, qsizetype>& AKey) const noexcept
    {
      return std::hash<const void*>()(AKey.first) ^ (size_t(AKey.second) * 0x9E3779B97F4A7C15ull);
    }
  };
  // Bounded in entries and in text kept, since the entries outlive the page: a long block is
  // read each time rather than kept.
  constexpr size_t kKept = 4096;
  // At most 4194304 UTF-16 units are kept in total and 65536 for one block, so 64 blocks of the
  // longest kept size fill the cache.
  constexpr qsizetype kKeptUnits = qsizetype(1) << 22, kLongestKept = qsizetype(1) << 16;
  // One cache per thread, so it needs no lock. The key's pointer may outlive the text it came
  // from; it is just compared and hashed and must not be read through.
  thread_local std::unordered_map<std::pair<const QChar*, qsizetype>, TEntry, TKeyHash> known;
  thread_local qsizetype knownUnits = 0;
  if (ABlock.size() > kLongestKept) return std::make_shared<const TParsedBlock>(ParseBlock(ABlock));
  const std::pair<const QChar*, qsizetype> key(ABlock.data(), ABlock.size());
  if (const auto it = known.find(key); it != known.end() && QStringView(it->second.Text) == ABlock) return it->second.Parsed;
  // When either bound is reached, the cache is emptied as a whole instead of picking out old
  // entries. Blocks still in use survive, because their readers hold a shared_ptr.
  if (known.size() >= kKept || knownUnits + ABlock.size() > kKeptUnits) {
    known.clear();
    knownUnits = 0;
  }
  knownUnits += ABlock.size();
  TEntry& entry = known[key];
  // The entry owns a copy of the text, which is what a later lookup at the same address is
  // compared with.
  entry.Text = ABlock.toString();
  entry.Parsed = std::make_shared<const TParsedBlock>(ParseBlock(ABlock));
  return entry.Parsed;
}

// Applies the declarations of one phase, in their order in the text, so that a later one overrides
// an earlier one. Each goes through the same steps: phase and filter, var(), inline sides, the
// CSS-wide keywords, the line heights that have to wait, and last the handler. What depends on the
// final font size or colour follows the loop.
void ApplyBlock(THtmlResolvedStyle& S, QStringView ABlock, float AWidthBase, float AHeightBase, int APhase,
                const THtmlResolvedStyle* AParent, TBlockFilter AFilter)
{
  // Without a base from the caller, the record's own size serves. It is read before the loop, so a
  // width declared in this block does not change the base for its neighbours.
  const float w = AWidthBase > 0 ? AWidthBase : std::max(S.WidthPx, S.MaxWidthPx);
  const float h = AHeightBase > 0 ? AHeightBase : S.HeightPx;
  // Held back until the loop ends, because "line-height: 1.5; font-size: 20px" must use the 20.
  // Just the last line-height of the block counts.
  QString lineHeight, msoLineHeight;
  bool hasLineHeight = false, hasMso = false;
  // Without a colon the block declares nothing, and without a mark no declaration is important:
  // most style attributes are empty, and most blocks read in the important phase have no mark.
  const bool none = !ABlock.contains(u':') || (APhase == cssPhaseImportant && !ABlock.contains(u'!'));
  // The pointer is held for the whole loop, so the block stays alive even if the cache drops its
  // entry.
  const std::shared_ptr<const TParsedBlock> parsed = none ? nullptr : ParsedBlock(ABlock);
  // Gives the loop an empty list to refer to when nothing was parsed; both sides of the choice
  // must be the same lasting object type to avoid a copy.
  static const TParsedBlock kNoDeclarations;
  for (const TParsedDeclaration& declaration : parsed ? *parsed : kNoDeclarations) {
    const bool important = declaration.Important;
    // A phase that is neither of the two lets normal and important declarations through together.
    if ((APhase == cssPhaseNormal && important) || (APhase == cssPhaseImportant && !important)) continue;
    if (!InFilter(AFilter, declaration.Name)) continue;
    // A copy, because the name may be turned into another side below and the parsed block is
    // shared between elements.
    QString name = declaration.Name;
    if (name.startsWith(QLatin1String("--"))) {
      // Stored at once, so the declarations that follow in this block can already use it. A value
      // is kept with the case it was written in.
      SetCustomProperty(S, name, ResolveCssVarReferences(declaration.Value, S));
      continue;
    }
    QString value = declaration.Fixed ? declaration.Value : ResolveCssVarReferences(declaration.Value, S);
    if (IsInlineLogicalName(name)) {
      // An open THtmlCssInlineDirectionScope wins over the record's own direction, which may not
      // be final while its rules are still being applied.
      const bool rtl = (tInlineDirection >= 0 ? tInlineDirection : int(S.TextDirection)) == mtdRtl;
      if (name.startsWith(QLatin1String("border-inline"))) PlaceInlineBorderSide(name, rtl);
      else if (rtl) MirrorInlineSides(name, value);
    }
    const QString lower = declaration.Fixed ? declaration.LowerValue : Lower(value);
    // revert goes back to the defaults, where a header cell centres.
    if (name == u"text-align" && lower != u"revert") S.TextAlignDeclared = true;
    // Records that the author chose a value; revert takes the mark away again, since it returns to
    // the default.
    if (name == u"box-sizing") S.BoxSizingDeclared = lower != u"revert";
    if (name == u"vertical-align") S.VerticalAlignDeclared = lower != u"revert";
    // For the color property itself, currentcolor is the inherited colour.
    // A cell's padding named by a keyword is set: initial and unset give 0, inherit the row's,
    // none of them the 1 px a cell has by default.
    const int32_t paddingSides = CellPaddingSides(name);
    // unset behaves as inherit for a property that is inherited by nature and as initial for one
    // that is not; the branches below follow that split. Without a parent an inherited property
    // keeps the value the record already holds.
    if (lower == u"inherit" || lower == u"unset" || (name == u"color" && lower == u"currentcolor")) {
      if (IsInheritedCssProperty(name)) {
        if (AParent) CopyCssPropertyFrom(S, *AParent, name);
      } else if (lower == u"unset") {
        ResetCssPropertyToInitial(S, name);
        S.CellPaddingUnsetSides &= ~paddingSides;
      } else if (paddingSides) {
        if (AParent) CopyCssPropertyFrom(S, *AParent, name);
        S.CellPaddingUnsetSides &= ~paddingSides;
      }
      continue;
    }
    if (lower == u"revert" && tRevertTo) {
      CopyCssPropertyFrom(S, *tRevertTo, name);
      // The bits of the named sides come from the record reverted to and the other sides keep
      // theirs. Reverting padding-left thus brings back the default cell padding on the left
      // alone.
      S.CellPaddingUnsetSides = (S.CellPaddingUnsetSides & ~paddingSides) | (tRevertTo->CellPaddingUnsetSides & paddingSides);
      continue;
    }
    if (lower == u"initial" || lower == u"revert") {
      ResetCssPropertyToInitial(S, name);
      // Just initial counts as a declared padding. A revert that lands here keeps the unset bits,
      // so a cell still gets its default padding.
      if (lower == u"initial") S.CellPaddingUnsetSides &= ~paddingSides;
      // The initial size is the keyword medium, named here: the bare monospace face takes it
      // from its own scale (13 px), as browsers do.
      if (lower == u"initial" && name == u"font-size") S.FontSizeKeywordOwn = true;
      continue;
    }
    if (name == u"line-height") {
      lineHeight = value;
      hasLineHeight = true;
      continue;
    }
    if (name == u"mso-line-height-alt") {
      msoLineHeight = value;
      hasMso = true;
      continue;
    }
    const THandler* handler = declaration.Handler;
    if (!declaration.Fixed) {
      // The name may have been turned into a physical or mirrored one since parsing, so the lookup
      // has to use the final name.
      const auto it = Handlers().constFind(name);
      handler = it == Handlers().cend() ? nullptr : &it.value();
    }
    // A property without an entry in the table is ignored, and the declarations after it are still
    // read.
    if (!handler) continue;
    TDecl d{S, value, lower, w, h, AParent};
    (*handler)(d);
  }
  // A line-height from this block comes first. The mso-line-height-alt value steps in just when
  // the record has no height yet. Otherwise a height from an earlier rule is adjusted to the new
  // size: 1.5 at 16 pixels was 24 and becomes 30 when this block sets 20.
  if (hasLineHeight) ApplyLineHeight(S, lineHeight);
  else if (hasMso && S.LineHeight <= 0) ApplyLineHeight(S, msoLineHeight);
  else if (S.LineHeightIsUnitless) S.LineHeight = S.FontSize * S.LineHeightMultiplier;
  // A later rule's font size changes a percentage or em line height of the same element.
  else if (S.LineHeightFontFactor > 0) S.LineHeight = S.FontSize * S.LineHeightFontFactor;
  // A color after the shadow, in this block or a later one, is the colour it takes.
  if (S.HardShadowColorIsCurrent) {
    S.HardShadowColor = S.FontColor;
    // With fully transparent text the shadow would not show either, so it is switched off; a later
    // visible colour switches it on again.
    S.HardShadow = S.HasShadow && (S.FontColor >> 24) != 0;
  }
  // The same for borders and the background colour.
  if (S.BackgroundColorIsCurrent) S.BackgroundColor = S.FontColor;
  // Repeated for each block, since the flags stay on the record and "color" may come from a later
  // rule. The loop below stops at once when no side uses currentcolor.
  if (S.BorderColorIsCurrent) S.BorderColor = S.FontColor;
  for (int e = 0; e < 4 && !S.BorderColorCurrentEdges.IsEmpty(); ++e)
    if (S.BorderColorCurrentEdges.Has(THtmlBorderEdge(e))) S.BorderSideColors[e] = S.FontColor;
}

}  // namespace

// Remembers the former target and restores it on destruction, so scopes may be nested. They must
// end in reverse order on the thread that opened them, as objects on the stack do. Passing null
// makes revert act without a target inside the scope.
THtmlCssRevertScope::THtmlCssRevertScope(const THtmlResolvedStyle* AUserAgent) : FSaved(tRevertTo) { tRevertTo = AUserAgent; }

THtmlCssRevertScope::~THtmlCssRevertScope() { tRevertTo = FSaved; }

THtmlCssInlineDirectionScope::THtmlCssInlineDirectionScope(THtmlTextDirectionKind ADirection) : FSaved(tInlineDirection)
{
  // Stored as an int so that -1 can mean no scope; the destructor puts back the outer direction or
  // that -1.
  tInlineDirection = int(ADirection);
}

THtmlCssInlineDirectionScope::~THtmlCssInlineDirectionScope() { tInlineDirection = FSaved; }

bool CssTextMayNameDirection(QStringView AText)
{
  // A cheap test of the raw text that spares parsing. It may say yes without need, for instance
  // for "flex-direction", but a plain direction declaration does not slip past it. Custom
  // properties count because they have to be stored for later var() references.
  return AText.contains(QLatin1String("direction"), Qt::CaseInsensitive) || AText.contains(QLatin1String("--"));
}

// Reads the direction before the rest of the block, so it is known when inline sides are placed.
// The bases are 0, since no lengths are involved; custom properties from the block are stored on
// AStyle too.
void ApplyCssDirectionDeclarations(THtmlResolvedStyle& AStyle, QStringView ABlock, int APhase, const THtmlResolvedStyle* AParent)
{
  if (CssTextMayNameDirection(ABlock)) ApplyBlock(AStyle, ABlock, 0, 0, APhase, AParent, bfDirection);
}

bool CssTextMayNameFontSize(QStringView AText)
{
  if (AText.contains(QLatin1String("--"))) return true;
  // font-size or the font shorthand; font-family and font-weight, in nearly every mail rule, are not.
  for (qsizetype at = AText.indexOf(QLatin1String("font"), 0, Qt::CaseInsensitive); at >= 0;
       at = AText.indexOf(QLatin1String("font"), at + 4, Qt::CaseInsensitive)) {
    // Looks at what follows the word: "-size" or, after spaces, a colon. "font : 12px Arial" is
    // found by its colon, while "font-family: Arial" leaves "-family" and the search goes on
    // behind the word.
    QStringView rest = AText.sliced(at + 4);
    if (rest.startsWith(QLatin1String("-size"), Qt::CaseInsensitive)) return true;
    while (!rest.isEmpty() && rest.front().isSpace()) rest = rest.sliced(1);
    if (rest.startsWith(u':')) return true;
  }
  return false;
}

// The same narrow pass as for the direction: of the ordinary properties just font-size and font
// are applied. Finding a text that names neither costs one search and no parsing.
void ApplyCssFontSizeDeclarations(THtmlResolvedStyle& AStyle, QStringView ABlock, int APhase, const THtmlResolvedStyle* AParent)
{
  if (CssTextMayNameFontSize(ABlock)) ApplyBlock(AStyle, ABlock, 0, 0, APhase, AParent, bfFontSize);
}

// The entry point for a whole block in one phase. It makes sure that an em base exists while
// lengths are read, because the handlers ask CssEmBase for it and do not know the record they
// belong to.
void ApplyCssDeclarations(THtmlResolvedStyle& AStyle, QStringView ABlock, float AWidthBase, float AHeightBase, int APhase,
                          const THtmlResolvedStyle* AParent)
{
  // One pass is enough when a caller has already opened an em base, or when the block cannot
  // change the font size.
  if (HasCssEmBase() || !CssTextMayNameFontSize(ABlock)) {
    // Outside a scope em refers to the record's own size.
    const THtmlCssFontLengthScope em(HasCssEmBase() ? 0 : AStyle.FontSize, 0);
    ApplyBlock(AStyle, ABlock, AWidthBase, AHeightBase, APhase, AParent, bfAll);
    return;
  }
  // A block read on its own: its em lengths refer to the size it ends with.
  THtmlResolvedStyle sized = AStyle;
  // A trial pass on a copy, just to learn the final size; AStyle itself still has its old one. For
  // "width: 2em; font-size: 20px" on a 16 pixel record the copy ends at 20, so the pass below
  // reads the width as 40 and not 32.
  ApplyBlock(sized, ABlock, 0, 0, APhase, AParent, bfFontSize);
  // Must stay alive until the pass below is done, as the destructor closes the em base again.
  const THtmlCssFontLengthScope em(sized.FontSize, 0);
  ApplyBlock(AStyle, ABlock, AWidthBase, AHeightBase, APhase, AParent, bfAll);
}
