#pragma once
// Text selection in the viewer: the viewport's paint items flattened into selectable tokens (in
// reading order, nested HTML and table cells included, nested scenes offset by their origin),
// the selection state a viewport keeps, and the headless drag that makes the selection a
// pointer drag between two document points would make. The viewport's selection operations
// (pointer selection, overlay, queries and ranges) are its methods, in
// FvHtml.Viewer.Selection.cpp and FvHtml.Viewer.SelectionQueries.cpp.
//
// The token list is owned by the viewport's state and replaced as a whole; nothing keeps
// references into it across a rebuild, so a reload leaves nothing stale. UI thread (the token
// build resolves nested scenes through the scene cache, which locks for itself).
#include "html/scene/FvHtml.Scene.Caret.h"
#include "html/scene/FvHtml.Scene.Model.h"
#include "html/scene/FvHtml.Scene.Selection.h"
#include "html/scene/FvHtml.Scene.SelectionIndex.h"

#include <QList>
#include <QPointF>

#include <cstdint>
#include <unordered_map>
#include <vector>

class IHtmlSceneViewport;

// Nested HTML deeper than this is not collected: its text cannot be selected.
inline constexpr int kHtmlSelectionMaxNestingDepth = 40;
// The logical text node list is cached only for documents with at least this many text nodes.
inline constexpr int kHtmlLogicalTextNodeCacheMin = 128;

// Per table item of a scene (by its index in the scene's items): where each of its cells' tokens
// start in the token list, one entry more for where the last cell's end.
using THtmlCellTokenStarts = std::unordered_map<int32_t, std::vector<qsizetype>>;

// Everything the viewport keeps for selection; reset as a whole by loads and clears.
struct THtmlViewerSelectionState {
  THtmlSelectableTextTokens Tokens;
  THtmlSelectionTokenIndex TokenIndex;  // of Tokens, rebuilt or patched with them
  // Of Tokens, built and spliced with them: a table's edited cells are found without laying
  // out the others again.
  THtmlCellTokenStarts CellTokenStarts;
  THtmlTextSelection Selection{EmptySelectionPoint(), EmptySelectionPoint()};
  bool Active = false;  // a pointer drag extends the selection
  uint64_t TokenBuildCount = 0;
  uint64_t TokenIndexPatchCount = 0;  // in-place edits whose index followed the patched tokens
  uint64_t CellTokenSpliceCount = 0;  // table splices that laid out only the changed cells
  std::vector<uint64_t> LogicalTextNodeIds;
  bool LogicalTextNodeIdsValid = false;
  uint64_t SelectedObjectNodeId = 0;  // an editable object selected as a whole
  bool NavigationGoalXValid = false;  // the remembered x of vertical caret moves
  float NavigationGoalX = -1;
};

// The tokens of AItems (document coordinates); AViewport resolves nested scenes (prepared with
// AEmbeddedStyles) and cell bitmaps; null: nested HTML is skipped. Items with VisibilityHidden
// contribute nothing.
// ACellStarts, when given, gets where the cells of each table item start in the result.
THtmlSelectableTextTokens BuildSelectableTextTokens(const QList<THtmlPaintItem>& AItems,
                                                    const IHtmlSceneViewport* AViewport,
                                                    const QString& AEmbeddedStyles = QString(),
                                                    THtmlCellTokenStarts* ACellStarts = nullptr);
// The tokens of cells AFirst..ALast of the table item AItem, as BuildSelectableTextTokens gives
// them for these cells; with AOnly, of the cells it marks alone. AStarts, when given, gets
// where each cell's tokens start in the result (the cells left out start where the next does),
// one entry more for the end.
THtmlSelectableTextTokens BuildTableCellSelectableTokens(const THtmlPaintItem& AItem, qsizetype AFirst, qsizetype ALast,
                                                         const IHtmlSceneViewport* AViewport,
                                                         const QString& AEmbeddedStyles = QString(),
                                                         const std::vector<bool>* AOnly = nullptr,
                                                         std::vector<qsizetype>* AStarts = nullptr);
// The selection of a primary-button drag from AFrom to ATo over ATokens, without a window: the
// press (an image under it is selected as a whole and no drag follows), the move and the release.
THtmlTextSelection SelectDragBetweenPoints(const THtmlSelectableTextTokens& ATokens, const QPointF& AFrom,
                                           const QPointF& ATo);
// The ordered distinct source node ids of the text (objects other than placeholders left out).
std::vector<uint64_t> CollectLogicalTextNodeIds(const THtmlSelectableTextTokens& ATokens);
// The text as the clipboard takes it: object replacement characters removed.
QString SelectionClipboardText(const QString& ASelectedText);
