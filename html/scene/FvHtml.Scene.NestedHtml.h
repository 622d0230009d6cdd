#pragma once
// HTML fragments of cells and container blocks laid out as documents of their own: the div that
// carries the text styles they inherit (written once; data-htmlviewer-inherit tells it is done),
// the CSS texts of the values it writes (a point as decimal separator whatever the locale), the
// removal of the enclosing document's collected style blocks, and small routines on cells and
// CSS values used by the table contexts and the mail heuristics. Pure functions, except that
// PrepareNestedHtmlWithEmbeddedStyles (and the wrappers through it) reads this thread's embedded
// styles; any thread; nothing raises.
//
// The style and colour readers of the same family live beside their first users and are
// included here: StyleDeclarationValue, ParsePositiveCssLength and HasPositiveCssLength
// (FvHtml.Scene.ImageRefs.h), TryParseCssColor and TryParseCssBackgroundColor
// (FvHtml.Scene.MailBackground.h), and ClampTableColumnCount (FvHtml.Kernel.TableCells.h).
#include "html/kernel/FvHtml.Kernel.TableCells.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "html/scene/FvHtml.Scene.ImageRefs.h"
#include "html/scene/FvHtml.Scene.MailBackground.h"

#include <QString>

// "#RRGGBB" when opaque, else "rgba(r,g,b,a)" with alpha/255 to three decimals.
QString ColorToCss(TAlphaColor AColor);
// Two decimals ("16.00", "-0.50").
QString FormatCssNumber(float AValue);
QString TextAlignToCss(THtmlTextAlign AAlign);
QString WordBreakToCss(THtmlWordBreakKind AKind);
QString OverflowWrapToCss(THtmlOverflowWrapKind AKind);
QString WhiteSpaceToCss(bool APreserveWhitespace, bool APreserveLineBreaks, bool ANoWrap);

// The text styles a fragment inherits from its cell or block.
struct THtmlInheritedTextStyle {
  QString FontFamily;
  float FontSize = 0;
  TAlphaColor FontColor = 0;
  float LineHeight = 0;
  // Above 0: the line height was unitless and is written as this factor, so that a heading inside
  // takes it on its own font size.
  float LineHeightMultiplier = 0;
  float LetterSpacing = 0;
  THtmlTextAlign TextAlign = mtaAuto;
  // TextAlign came from an align attribute: without quirks it is written as one, from which a
  // table inside starts its text over (a CSS edge is written as CSS, which the table inherits).
  bool TextAlignFromAttribute = false;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool NoWrapText = false;
  bool PreserveWhitespace = false;
  bool PreserveLineBreaks = false;
  THtmlWordBreakKind WordBreakKind = mwbNormal;
  THtmlOverflowWrapKind OverflowWrapKind = mowNormal;
  bool StrikeThrough = false;
  THtmlTextTransformKind TextTransform = mttNone;
  // mtaAuto: no box alignment attribute.
  THtmlTextAlign BoxAlign = mtaAuto;
  // The enclosing page has no quirks: the fragment's document gets a doctype, so its tables
  // keep the alignment around them.
  bool StandardsMode = false;
  // The fragment is a box's content in a quirks page, whose first margin the box's padding or
  // border holds, or passes on to the flow around: the quirk that drops a default margin at the
  // top of a body or cell does not apply to it.
  bool BoxContent = false;
};

// The empty text for a blank fragment; a fragment already wrapped is not wrapped again.
QString WrapNestedHtmlWithInheritedStyles(const QString& AFragment, const THtmlInheritedTextStyle& AStyle);
QString BuildBlockNestedHtml(const THtmlLayoutBlock& ABlock);
// In quirks mode a centred or right-aligned cell holding a table aligns the table as a box, its
// text at the left; without quirks the wrapper writes the edge as it came (attribute or CSS).
QString BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const QString& AFragment);
// The trimmed fragment without the collected style blocks of the enclosing document, while this
// thread carries that document's embedded styles.
QString PrepareNestedHtmlWithEmbeddedStyles(const QString& AFragment);
// The style blocks nested layouts of the document AHtml receive: this thread's embedded styles
// when a caller has set them, else the collected style blocks of AHtml.
QString DocumentEmbeddedStyles(const QString& AHtml);

// The cell's trimmed Text, else its non-blank run texts joined by single blanks.
QString BuildCellPlainText(const THtmlLayoutCell& ACell);
float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AAvailableWidth);
float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AAvailableWidth);
