#pragma once
// Newsletter cards that stay ordinary tables: a small single-column layout table (an image
// with a caption, a centred button or link strip, a short teaser) held alone by a plain cell
// or by a scope written for nested layout. Promotion asks these tests first and leaves such a
// card alone; the centred-card test also keeps decorated, centred one-cell cards promotable.
//
// Styles are resolved against the default style, not the real parent's, so a card is judged
// the same wherever it sits; ASheet may be null. Pure apart from the style caches; nothing
// raises; the thread of the layout build. Every count saturates at a small limit.

#include "html/css/FvHtml.CssStyle.h"

class THtmlNode;
class THtmlCssStylesheet;

// A td or th that paints nothing and holds exactly one visible element, a table, and no text.
bool IsPlainTableWrapperCell(const THtmlNode* ANode, THtmlCssStylesheet* ASheet);
// A decorated, centred one-cell presentation table with an image or some text, 1 to 4 rows.
bool IsCenteredCardTable(const THtmlNode* ANode, THtmlCssStylesheet* ASheet);
// ANode or its nearest ancestor marked as an inherit scope, up to the body; null when none.
const THtmlNode* FindInheritScopeAncestor(const THtmlNode* ANode);
// Visible element children other than style, script, meta and link, stopping at 2; a text
// child with text before that gives INT32_MAX.
int CountVisibleElementChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* ASheet);
// A centred, sized image or link card that is the only visible content of a marked scope.
bool IsScopedCardTable(const THtmlNode* ANode, THtmlCssStylesheet* ASheet);
// A centred, sized card of 2 to 6 rows held by a plain wrapper cell outside any marked scope.
bool IsWrappedCardTable(const THtmlNode* ANode, THtmlCssStylesheet* ASheet);
