#pragma once
// One declaration block written into a style record: the fixed set of properties the viewer
// knows, custom properties with var(), and the CSS-wide keywords. Unknown properties and
// unreadable values are ignored; nothing raises; any thread (the record is the caller's).

#include "html/css/FvHtml.CssStyle.h"

#include <QStringView>

enum THtmlCssPhase : int { cssPhaseNormal = 0, cssPhaseImportant = 1, cssPhaseAll = -1 };

// AWidthBase/AHeightBase: what percentages of widths and heights refer to (0 or less: the
// record's own width and height). APhase: normal declarations only, important only, or all.
// AParent: the parent's computed style, which "inherit" (and "unset", color: currentcolor) of an
// inherited property copies, since a tag default such as the link colour may have replaced it;
// without one those keep what the record holds.
// Em lengths refer to the font size of the open THtmlCssFontLengthScope; without one, to the size
// the record has once this block's own font declarations are read.
void ApplyCssDeclarations(THtmlResolvedStyle& AStyle, QStringView ABlock, float AWidthBase, float AHeightBase, int APhase,
                          const THtmlResolvedStyle* AParent = nullptr);
// Only the font-size and font declarations of ABlock (and the custom properties they may read),
// which decide the size every em length of the element refers to.
void ApplyCssFontSizeDeclarations(THtmlResolvedStyle& AStyle, QStringView ABlock, int APhase,
                                  const THtmlResolvedStyle* AParent = nullptr);
// While alive, "revert" on this thread gives a property its value in AUserAgent (the element's
// style before any author rule) instead of the initial value; null (or no scope) keeps initial.
class THtmlCssRevertScope {
public:
  explicit THtmlCssRevertScope(const THtmlResolvedStyle* AUserAgent);
  ~THtmlCssRevertScope();
  THtmlCssRevertScope(const THtmlCssRevertScope&) = delete;
  THtmlCssRevertScope& operator=(const THtmlCssRevertScope&) = delete;

private:
  const THtmlResolvedStyle* FSaved;
};
// A cheap test, never a miss: whether ABlock may hold a font size (or a custom property one may use).
bool CssTextMayNameFontSize(QStringView AText);
// Only the direction declarations of ABlock (and the custom properties they may read), which
// decide the sides the inline-start and inline-end properties stand for.
void ApplyCssDirectionDeclarations(THtmlResolvedStyle& AStyle, QStringView ABlock, int APhase,
                                   const THtmlResolvedStyle* AParent = nullptr);
// A cheap test, never a miss: whether ABlock may set the direction.
bool CssTextMayNameDirection(QStringView AText);
// While alive, the logical inline properties (padding-inline-start, margin-inline, inset-inline-end,
// ...) read on this thread stand for the sides of an element of direction ADirection, the one it
// ends with after all its rules; without a scope, for the record's direction when they are read.
class THtmlCssInlineDirectionScope {
public:
  explicit THtmlCssInlineDirectionScope(THtmlTextDirectionKind ADirection);
  ~THtmlCssInlineDirectionScope();
  THtmlCssInlineDirectionScope(const THtmlCssInlineDirectionScope&) = delete;
  THtmlCssInlineDirectionScope& operator=(const THtmlCssInlineDirectionScope&) = delete;

private:
  int FSaved;
};

// The computed border widths: a side whose border-style is none or hidden has no border, whatever
// width was declared, and a side given only a drawing style gets the medium width (3 px) in the
// text colour. The cascade calls it once per element after all declarations.
void ApplyBorderStyles(THtmlResolvedStyle& AStyle);
// Shades the colours of inset and outset sides; once per element, after ApplyBorderStyles.
void ApplyBorderBevels(THtmlResolvedStyle& AStyle);
