#pragma once
// The starting style of an element before any style-sheet rule: what it inherits, the built-in
// look of its tag, its own style attribute, the old presentational attributes and the class
// conventions of mail HTML. Nothing raises; any thread (the records are the caller's).

#include "html/css/FvHtml.CssStyle.h"

#include <QStringView>

class THtmlNode;

THtmlResolvedStyle DeriveElementStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent);
// The same with the style attribute's inline-start and inline-end sides read for AInlineDirection,
// the direction the cascade found the element to end with (a rule may set it).
THtmlResolvedStyle DeriveElementStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlTextDirectionKind AInlineDirection);
// bgcolor, background images, color, face and the size of font elements, again, inside the
// cascade just before the rules.
void ApplyPresentationalAttributes(const THtmlNode* ANode, THtmlResolvedStyle& AStyle);
// The face browsers give an unstyled push button.
inline constexpr TAlphaColor kFormButtonFaceColor = 0xFFEFEFEFu;
void ApplyFormControlDefaults(const THtmlNode* ANode, THtmlResolvedStyle& AStyle);
// The width of a text in a font (size in px, CSS family list). With one installed, a drop-down
// select is as wide as its longest option measured plus the room its painter keeps around the
// text; without, the width is estimated from the number of characters. Install once at start-up,
// before any style is derived (the text services do); null uninstalls.
using THtmlFormTextMeasure = float (*)(const QString& AText, float AFontSize, const QString& AFamily);
void SetFormControlTextMeasure(THtmlFormTextMeasure AMeasure);
THtmlListStyleType NestedListBulletType(const THtmlNode* ANode);
// What a list's own defaults take from its ancestors (whether it is nested, its bullet's depth),
// as a small number; 0 for other elements. Equal parents' styles do not tell a list inside a
// description (no margins) from one outside, so the style cache key takes this too.
int ListContextKey(const THtmlNode* ANode);
void ApplyListTypeAttribute(const THtmlNode* AList, const THtmlNode* ANode, THtmlResolvedStyle& AStyle);
// A list's default padding is on its start side, and the direction may come from its parent, an
// attribute or any rule, so it is placed after the cascade: Mark notes both inline sides as
// unset (the padding declarations clear them again), Place puts the default on the unset sides
// for the final direction and clears the marks. Both leave other tags alone.
void MarkListDefaultPadding(QStringView ATag, THtmlResolvedStyle& AStyle);
void PlaceListDefaultPadding(QStringView ATag, THtmlResolvedStyle& AStyle);
// The 1em block margins of paragraphs and lists (half an em of rules), set from the inherited size AInherited, follow
// the element's own final size AFontSize; the cascade calls it before the rules.
void ScaleUserAgentEmMargins(QStringView ATag, float AInherited, float AFontSize, THtmlResolvedStyle& AStyle);
// A form control's built-in size (a field's characters, a text area's columns and rows, a
// drop-down's widest option) follows the control's own final font size AFontSize; the cascade
// calls it before the rules, which may still size the control.
void ScaleFormControlDefaults(const THtmlNode* ANode, float AFontSize, THtmlResolvedStyle& AStyle);
// Whether the document ANode belongs to was parsed in quirks mode.
bool InQuirksMode(const THtmlNode* ANode);
// text-align: end names the right or the left edge by the element's final direction.
void PlaceTextAlignEnd(THtmlResolvedStyle& AStyle);
// The element's baseline shift from its final vertical-align and the parent's font, as Chromium
// raises super by a third of the parent's size and a pixel and lowers sub by a fifth and a pixel.
void PlaceBaselineShift(THtmlResolvedStyle& AStyle, const THtmlResolvedStyle& AParent);
// The table whose rules and border attributes style a cell: its row's parent, or that row
// group's parent; null for a cell outside a table. Borrowed from the cell's document.
const THtmlNode* FindHtmlCellTable(const THtmlNode* ACell);
bool HasBlockLevelDescendant(const THtmlNode* ANode);
// The link target an anchor's style carries: its href attribute trimmed, or kHtmlSelfLinkHref for
// an href that is empty or blank, a link to the document itself (an empty LinkHref means no link).
inline constexpr QStringView kHtmlSelfLinkHref = u"about:self";
QString AnchorLinkHref(const THtmlNode* ANode);
bool IsBlockLevelTag(QStringView ATag);
// Whether an element that is visibility-hidden also takes no room: pictures and images, or a
// zero size, opacity or display none written in its style text (lower case) with no background
// and no border.
bool IsHiddenContentStyle(QStringView ATag, QStringView AStyleText, const THtmlResolvedStyle& AStyle);
