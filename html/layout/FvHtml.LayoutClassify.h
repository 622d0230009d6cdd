#pragma once
// Structural questions the layout builder asks of DOM subtrees: saturating descendant counts,
// one-row and one-cell tables, the table censuses, the layout-table (presentation) and
// single-column tests, and the block classification tests that tell running text, image cards,
// icon strips and mail-builder wrappers apart. Pure functions of the tree (attributes and inline
// style text only, never computed styles); an absent node is allowed everywhere and answers
// false or 0. Nothing raises; any thread, as long as nobody changes the tree meanwhile.
//
// Every walk is iterative (no recursion along the tree's depth) and every count stops at its
// limit, so a deep or wide tree costs at most one pass per question.

#include <QString>
#include <QStringView>

#include <array>
#include <initializer_list>
#include <utility>

class THtmlNode;

// ---- Table structure ----

// An element named "table" lies below ANode (ANode itself is not looked at). Inside a
// THtmlNestedCountScope of ANode's tree the answer is kept for the next asker.
bool ContainsTableDescendant(const THtmlNode* ANode);
// Descendant elements named ATag (ASCII case ignored), in document order, saturating at ALimit.
int CountDescendantTags(const THtmlNode* ANode, QStringView ATag, int ALimit);
// Several such counts in one walk (at most 16): entry i is min(descendants named ATags[i].first,
// ATags[i].second).
std::array<int, 16> CountDescendantTagsEach(const THtmlNode* ANode, std::initializer_list<std::pair<QStringView, int>> ATags);
// Descendant elements of any name, saturating at ALimit.
int CountDescendantElements(const THtmlNode* ANode, int ALimit);
// The nested-container test's counts of ANode's descendants, each saturating: elements (96),
// then table (6), tr (32), img (16), a (8), p (16), div (24), center (12), section (12) and
// article (12). Inside a THtmlNestedCountScope of ANode's tree the counts of the div-like
// elements met are kept, so nested wrappers asked in turn cost a walk of what lies between them.
std::array<int, 10> CountNestedContainerTags(const THtmlNode* ANode);

// Keeps those counts, and the table-below answers, for the tree under ARoot on this thread while
// it lives (a layout build: the tree must stay unchanged and alive meanwhile). Scopes nest; the
// innermost one answers.
class THtmlNestedCountScope {
public:
  explicit THtmlNestedCountScope(const THtmlNode* ARoot);
  ~THtmlNestedCountScope();
  THtmlNestedCountScope(const THtmlNestedCountScope&) = delete;
  THtmlNestedCountScope& operator=(const THtmlNestedCountScope&) = delete;
  struct TMemo;

private:
  TMemo* FMemo;
  TMemo* FSaved;
};
// Trimmed and lower-cased, "center" or "middle".
bool IsCenterAlignValue(const QString& AText);

struct THtmlTableCensus {
  int Rows = 0;      // tr elements at any depth (nested tables too) with a td or th child
  int MaxCells = 0;  // the most td/th children of one such row
  bool HasImage = false;
  bool HasNestedTable = false;
  bool HasLink = false;
};
// True when ATable is a table element with at least one row of cells.
bool TakeTableCensus(const THtmlNode* ATable, THtmlTableCensus& ACensus);
// ANode or an element below it is a table of 2 to 4 columns and at most 8 rows that holds an
// image and a link, a nested table, is centred, or is 120 to 650 px wide by its attribute.
bool ContainsMultiColumnLayoutTable(const THtmlNode* ANode);
// A direct text child that is not blank (a no-break space is not blank).
bool HasDirectText(const THtmlNode* ANode);
// data-htmlviewer-inherit or data-htmlviewer-scope is "1".
bool IsInheritScopeMarked(const THtmlNode* ANode);
// "tbody", "thead", "tfoot".
bool IsTableSectionTag(QStringView AName);
// The table holds exactly one row, directly or through row groups each holding exactly one;
// ARow is that row (null on false).
bool FindSingleTableRow(const THtmlNode* ATable, const THtmlNode*& ARow);
// A table of one row holding exactly one cell without a colspan or rowspan above 1 and without
// text beside it. ACell is the first cell found, also when the answer is false because of a
// second cell, a span or text after it; null when no cell was reached.
bool TrySingleCellTable(const THtmlNode* ATable, const THtmlNode*& ACell);

// ---- Layout tables ----

struct THtmlLayoutTableCensus {
  int Rows = 0;
  int MaxCells = 0;
  bool HasSpans = false;
  bool HasHeaderCells = false;
  bool HasBlockContent = false;
  bool HasBuilderBlock = false;
  bool HasLink = false;
  bool HasImage = false;
  bool HasLayoutStyle = false;
  bool HasNestedTable = false;
  bool HasLooseText = false;
};
// One walk over the table's own content (nested tables are noted, not entered).
THtmlLayoutTableCensus TakeLayoutTableCensus(const THtmlNode* ATable);
// A mail-builder class on the table, or "section" in its id.
bool HasBuilderTableClass(const THtmlNode* ATable);
// The shape of a layout table: no header cells or loose text, few columns and rows (more when
// builder blocks, layout styles or layout attributes say so), and rich or block content.
bool LooksLikeLayoutTable(const THtmlNode* ATable);
// Role presentation or none (any element), or a table with a builder class or a layout shape.
bool IsPresentationTable(const THtmlNode* ANode);
// Every row of the table and of the tables inside it holds at most one cell, none spanning.
bool IsSingleColumnTable(const THtmlNode* ANode);
// A decorated one-column table of several paragraphs at a newsletter width or centred.
bool IsStyledArticleTable(const THtmlNode* ANode);
// An element with a background attribute, a bgcolor, or background, border, padding or centring
// in its style attribute.
bool IsDecoratedRowOrCell(const THtmlNode* ANode);

// ---- Block classification ----

// Element children with a text block tag (div, p, h1-h6, ul, ol, table) whose plain text is not
// blank.
int CountTextBlockChildren(const THtmlNode* ANode);
// Descendant elements whose class-id text (class and id, trimmed and lower-cased, joined by one
// space) contains AName, saturating at ALimit.
int CountClassIdDescendants(const THtmlNode* ANode, const QString& AName, int ALimit);
bool HasBlockTextStructure(const THtmlNode* ANode);
bool HasBlockLinkWithTextBlocks(const THtmlNode* ANode);
bool IsPlainParagraphGroup(const THtmlNode* ANode);
bool HasImageWithText(const THtmlNode* ANode);
bool IsSingleImageTextCard(const THtmlNode* ANode);
bool IsImageLinkStrip(const THtmlNode* ANode);
bool HasBuilderStructureMarkers(const THtmlNode* ANode);
bool IsImageCellTable(const THtmlNode* ATable);
bool AllTablesAreImageCells(const THtmlNode* ANode);
bool IsLoneImageBlock(const THtmlNode* ANode);
bool IsUndecoratedTextMarkup(const QString& AHtml);
bool HasTextFormattingMarkup(const QString& AHtml);
bool IsShrinkWrapTable(const THtmlNode* ATable);
