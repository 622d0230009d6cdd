#pragma once
// The visible serialiser of layout: writes a subtree back as HTML without the elements whose
// display computes to none, each text behind a comment carrying its source id, so a rewrite or
// a nested fragment parsed again still names the nodes it came from. Reads the tree and the
// style sheet's caches only; one thread at a time per tree; nothing raises.

#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssStyle.h"

#include <QString>

#include <utility>
#include <vector>

class THtmlNode;

// Around the values a fragment's element keeps from rules on ancestors it left behind: custom
// properties the cascade ignores, so that what reads the markup for its own decoration can skip
// them (HtmlWithoutSheetValues).
inline constexpr QLatin1String kSheetValuesOpen{"--fv-sheet:1;"};
inline constexpr QLatin1String kSheetValuesClose{"--fv-sheet:0;"};
// AHtml without the kept sheet values; AHtml itself when it holds none.
QString HtmlWithoutSheetValues(const QString& AHtml);

// What SerializeVisibleChildrenHtml can build beside the text: under Parent, the nodes a lean
// parse of the written text would make (before the lean pass), each with the number of "<"
// written up to where its source begins (its own "<" included), counted from where the writing
// began. Refused when something written would not read back as it was built (raw-text
// elements, "<" in text, references in values, odd names, unmarked text...); the nodes built
// are then not to be used.
struct THtmlVisibleTree {
  THtmlNode* Parent = nullptr;
  std::vector<std::pair<THtmlNode*, size_t>> Starts;
  size_t LessThans = 0;  // all "<" written so far
  bool Refused = false;
  THtmlNode* LastText = nullptr;
  qsizetype LastTextEnd = -1;
  // What the lean pass has to look at in the built tree, lean otherwise: the elements given a
  // text that may be blank (a hidden neighbour left out may leave it between blocks), and the
  // parent of the text the end trim cut.
  std::vector<THtmlNode*> BlankParents;
  THtmlNode* TrimmedParent = nullptr;
  // The block the built markers' texts are slices of, and how much of it they fill.
  QString Markers;
  qsizetype MarkersUsed = 0;
  // The cascade's notes of the elements built, in document order, for the layout's style map
  // (THtmlCssStylesheet::KeepStyleNotes): an element whose context the selectors read the same
  // in the built tree as in the source keeps its note valid.
  std::vector<THtmlStyleNote> Notes;
  THtmlSelectorReach Reach;
  bool NoteStyles = false;
  // Some child of the starting node was left out or written with other attributes, where the
  // selectors could tell.
  bool TopAltered = false;
  // Ranges of Notes voided so, in order and apart.
  std::vector<std::pair<size_t, size_t>> VoidNotes;
};

// True when ACell (a td or th) is made a plain block or a list item by its rules or style
// attribute, which the cascade overrides with the table-cell display of its tag.
bool HtmlCellDeclaredAsBlock(const THtmlNode* ACell, THtmlCssStylesheet* ASheet);
// "<", the tag name as stored, the attributes (values escaped, quotes included), ">"; empty for
// a node that is not an element.
QString NodeOpenTagHtml(const THtmlNode* ANode);
// The same with AStyle (escaped here) as its style attribute, written last in place of its own;
// attributes named with ADropPrefix (caselessly) are left out too.
QString NodeOpenTagHtmlWithStyle(const THtmlNode* ANode, const QString& AStyle, QStringView ADropPrefix = {});
// "</", the tag name, ">" for every element, void ones included; empty otherwise.
QString NodeCloseTagHtml(const THtmlNode* ANode);
// The visible outer HTML of ANode (its style resolved against AParentStyle) appended to AOut:
// nothing for a subtree whose display computes to none; text behind its source-id comment; an
// element shown over a display:none rule that matches it with its display inline.
void AppendVisibleNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet,
                           QString& AOut);
// The same for HTML laid out without any of ANode's ancestors: what rules through them give
// ANode and its subtree goes inline.
void AppendDetachedNodeHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* ASheet,
                            QString& AOut);
// The children of ANode in document order, trimmed, leaving out every element whose style
// (resolved against ANodeStyle down the tree) has display none, with its subtree. Text is
// written as stored, each text node behind a comment that carries its source id. Unless ANode is
// a body, an element shown over a display:none rule that matches it carries its display inline.
QString SerializeVisibleChildrenHtml(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle,
                                     THtmlCssStylesheet* AStylesheet, THtmlVisibleTree* ATree = nullptr);
// The same appended to AOut, ATree's starts counted from the beginning of AOut.
void AppendVisibleChildrenHtml(const THtmlNode* ANode, const THtmlResolvedStyle& ANodeStyle, THtmlCssStylesheet* AStylesheet,
                               QString& AOut, THtmlVisibleTree* ATree = nullptr);
