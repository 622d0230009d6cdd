#pragma once
// The front door of layout: BuildHtmlLayout parses an HTML text, builds its style sheet and
// computed styles, walks the tree and returns the ordered layout blocks. Also the seams that
// later layers fill in: the text measurer (the kernel's text services install theirs at
// start-up) and the table of recogniser hooks for newsletter markup, which answer "declined"
// until something installs them.
//
// A build runs on its caller's thread and keeps its state in its own context (and, for node
// paths and table facts, in a cache installed on that thread for the build's duration); only
// the style sheet of a long document is built on the global thread pool meanwhile. The measurer and the
// hook table are read without a lock and are meant to be installed before any build runs.
// BuildHtmlLayout raises EHtmlLayoutError when that pooled sheet build failed, and passes on
// what the parsers raise on the calling thread (nothing for ordinary input).

#include "html/css/FvHtml.CssStyle.h"
#include "html/layout/FvHtml.LayoutModel.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class THtmlNode;
class THtmlCssStylesheet;
class THtmlComputedStyleMap;
class THtmlLayoutCellMemo;

FV_DECLARE_EXCEPTION(EHtmlLayoutError, Exception);

// Documents of at least this many characters (without extra style text) build their style
// sheet on the thread pool while the tree is parsed.
inline constexpr int kParallelStylesheetThreshold = 32768;

// Width in px of one unwrapped line of text in the given font.
class IHtmlTextMeasurer {
public:
  virtual ~IHtmlTextMeasurer() = default;
  virtual float MeasureTextWidth(const QString& AText, float AFontSize, bool ABold, bool AItalic, const QString& AFamily,
                                 float ALetterSpacing) const = 0;
  // The face's ascent, descent and line gap in whole pixels, as a line of `line-height: normal`
  // takes them; false where the measurer has no fonts.
  virtual bool MeasureFontExtent(float AFontSize, bool ABold, bool AItalic, const QString& AFamily, float& AAscent, float& ADescent,
                                 float& AGap) const
  {
    (void)AFontSize, (void)ABold, (void)AItalic, (void)AFamily;
    AAscent = ADescent = AGap = 0;
    return false;
  }
};
// Borrowed; null uninstalls. Without a measurer, button widths use the character estimate.
void SetHtmlTextMeasurer(const IHtmlTextMeasurer* AMeasurer);
// The border-box width a form control's run takes: its own width, else its label or value measured.
float FormControlBoxWidth(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle);
const IHtmlTextMeasurer* HtmlTextMeasurer();

// A cell of an earlier row that still covers rows below.
struct TPendingRowSpan {
  int32_t ColumnIndex = 0;
  int32_t RemainingRows = 0;
  THtmlLayoutCell Cell;
};

// The sides of an element whose content breaks into blocks without a block of its own: they
// reach the blocks inside it, which would otherwise sit at its parent's edges.
struct THtmlLayoutInsetFrame {
  qsizetype Start = 0;  // Blocks.size() when the element was entered
  float Left = 0, Right = 0;
  float MaxWidth = 0;   // the element's border-box width in px, 0 for none
  float WidthShare = 0; // its width or max-width in percent of its parent's, 0 for none
  QString OwnPath;      // the element's own block, when it gets one, carries these sides itself
};

struct THtmlLayoutBuildContext {
  THtmlNode* DocumentRoot = nullptr;
  float ViewportWidth = 0;
  THtmlCssStylesheet* Stylesheet = nullptr;
  const THtmlComputedStyleMap* StyleMap = nullptr;
  THtmlResolvedStyle RootStyle;
  THtmlResolvedStyle BodyStyle;
  bool HasBodyStyle = false;
  bool HasDoctype = false;
  // The body stands for a box's content in a quirks page, not a body: no quirk at its top.
  bool BodyIsBoxContent = false;
  QList<THtmlLayoutBlock> Blocks;
  THtmlLayoutBlock PendingBlock;
  // The bytes of PendingBlock as the last reset left it: a reset that finds them again (most
  // find nothing pending) has nothing to copy.
  alignas(THtmlLayoutBlock) unsigned char FreshPendingBytes[sizeof(THtmlLayoutBlock)];
  bool HasFreshPendingBytes = false;
  QList<THtmlLayoutRun> PendingRuns;
  THtmlLayoutBlockKind PendingKind = mlbParagraph;
  int32_t PendingLevel = 0;
  bool PendingStyleApplied = false;
  qsizetype PendingFrameDepth = 0;  // inset frames open when the pending block began
  qsizetype PendingRunsSealed = 0;  // pending runs later text does not merge into
  QHash<const THtmlNode*, QList<TPendingRowSpan>> PendingRowSpans;
  std::vector<THtmlLayoutInsetFrame> InsetFrames;  // innermost last
  // The appended blocks enclosing the walk's place (index, source path), innermost last: a
  // block nested in one of them gets its insets through it.
  std::vector<std::pair<qsizetype, QString>> OpenBlocks;
  float CarriedMarginTop = 0;  // a block-less element's bottom margin, for the next block
  // Blocks before this index sit in a grid's cells: a later element's margin stays off them.
  qsizetype MarginBarrier = 0;
  // The grid whose children the walk is in: each child holding blocks is a box of its own, which
  // the kernel places in its cell as one.
  const THtmlNode* GridItemsOf = nullptr;
  // An outside marker held for the first line of its item's first block (the item's content
  // starts with a block): the item's block with the marker run, appended as it was when no text
  // block takes the marker.
  THtmlLayoutBlock HeldListItem;
  bool HoldingListMarker = false;
  // The element whose latest container attempt carried HTML too long for one container block:
  // the walk splits such a padded wrapper in the same visit instead.
  const THtmlNode* OversizedContainerNode = nullptr;
  THtmlInlineBoxes InlineBoxes;  // the padded or bordered inline elements around the walk
  // The walk collects a table cell's inline runs: the newsletter recognisers stay out (what
  // they would carry as nested HTML is the cell's own content decision).
  bool CollectingCellRuns = false;
  int CellRunNesting = 0;  // the cells around the walk whose runs it collects
  // Per parent, its first two children showing inline content (either null), found once a
  // parent though asked for each link of a row: those on a line with it (block-level ones left
  // out), and those showing anything.
  QHash<const THtmlNode*, std::pair<const THtmlNode*, const THtmlNode*>> InlineLevelChildren, ContentChildren;
  // Parsed rewrites walked in an element's place, shared with the cells' inner walks: the walk
  // keeps their node pointers until the build ends, and they end with it.
  std::shared_ptr<std::vector<std::unique_ptr<THtmlNode>>> RewriteTrees;
  // The cells of an earlier build of the document, for the top-level walk only (borrowed).
  THtmlLayoutCellMemo* CellMemo = nullptr;
};

// The points of the walk where a newsletter recogniser may take an element over.
enum THtmlLayoutHookPoint : int {
  lhpBlockQuoteContainer, lhpBlockLinkContainer, lhpHeroSection, lhpHeroCell, lhpBuilderCell, lhpDecoratedCell,
  lhpFlexFallback, lhpDecoratedBlockLink, lhpInlineBlockRow, lhpUnwrappableCellTable, lhpSingleColumnWrapper,
  lhpSectionContainer, lhpCenteringTable, lhpSideMarginWrapper, lhpNestedContainer, lhpLargePaddedWrapper,
  lhpPassThroughWrapper, lhpCssTableFallback, lhpButtonExtraction, lhpPromotedSingleCellTable, lhpInheritScope,
  lhpCount
};

// An element's section kind, detected when first asked: most elements (inline ones) never are.
// The style is borrowed and must outlive the record.
class THtmlLayoutSection {
public:
  THtmlLayoutSection(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle) : FElement(AElement), FStyle(&AStyle) {}
  explicit THtmlLayoutSection(THtmlLayoutSectionKind AKind) : FKind(AKind), FKnown(true) {}
  THtmlLayoutSectionKind Kind() const;

private:
  const THtmlNode* FElement = nullptr;
  const THtmlResolvedStyle* FStyle = nullptr;
  mutable THtmlLayoutSectionKind FKind = mlsNone;
  mutable bool FKnown = false;
};

struct THtmlLayoutHookCall {
  THtmlLayoutBuildContext& Context;
  const THtmlNode* Node;
  const THtmlResolvedStyle& Style;        // the element's style as the walk holds it
  const THtmlResolvedStyle& ParentStyle;
  int AlignmentHint;                      // 0 none, 2 centre, 3 right
  const THtmlLayoutSection& Section;
  THtmlLayoutSectionKind SectionKind() const { return Section.Kind(); }
};
// True: the hook handled the element (blocks appended, children visited as it chose); the
// walk's visit of the element ends. False: declined, the walk takes its ordinary road.
using THtmlLayoutHook = std::function<bool(THtmlLayoutHookCall&)>;
void SetHtmlLayoutHook(THtmlLayoutHookPoint APoint, THtmlLayoutHook AHook);

// The HTML producers a table cell's content decision consults: the cell's styled tables, its
// outer tables (an image over a table), its visible children with split links rejoined, and the
// flex, inline-block and aligned-tables rewrites. Each answers empty ("declined") until
// installed; a cell whose producers all decline is drawn from its runs. The setters return the
// hook they replace.
enum THtmlLayoutCellHtmlKind : int {
  lchStyledTables, lchOuterTables, lchChildrenRejoiningLinks, lchFlexFallback, lchInlineBlockFallback, lchAlignedTablesRow,
  lchCount
};
using THtmlLayoutCellHtmlHook =
    std::function<QString(THtmlLayoutBuildContext& AContext, const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle)>;
THtmlLayoutCellHtmlHook SetHtmlLayoutCellHtmlHook(THtmlLayoutCellHtmlKind AKind, THtmlLayoutCellHtmlHook AHook);

// A call-to-action button found in an element: its label, target and surface style, and whether
// it shrinks to its label.
struct THtmlLayoutButton {
  QString Label;
  QString Href;
  THtmlResolvedStyle Style;
  bool ShrinksToContent = false;
};
// False: no button (the answer until a button extractor is installed).
using THtmlLayoutButtonHook = std::function<bool(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode,
                                                 const THtmlResolvedStyle& AParentStyle, THtmlLayoutButton& AButton)>;
THtmlLayoutButtonHook SetHtmlLayoutButtonHook(THtmlLayoutButtonHook AHook);

// Visits ANode and its subtree into the context (public for the recognisers, which walk the
// parts of an element they keep).
void WalkLayoutNode(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
                    int AAlignmentHint);
void ResetPendingParagraph(THtmlLayoutBuildContext& AContext);
void FlushPendingParagraph(THtmlLayoutBuildContext& AContext);
// Finishes ABlock for ANode (source, paths, formatting context, centring) and appends it with the
// sides of the block-less elements around it.
void AppendFinishedLayoutBlock(THtmlLayoutBuildContext& AContext, THtmlLayoutBlock ABlock, const THtmlNode* ANode,
                               const THtmlResolvedStyle& AStyle);

// AMediaWidth <= 0 means the viewport width; AExtraStyle is HTML holding style elements placed
// before the document's own and never entering the tree.
QList<THtmlLayoutBlock> BuildHtmlLayout(const QString& AHtml, float AViewportWidth, float AMediaWidth, const QString& AExtraStyle);
// The same with ATree, when not null, taken as ParseHtmlTree(AHtml) (the build owns and may
// change it). AWarmSheet, when not null, is a sheet another pass built and used at the same width:
// taken in place of the build's own when both hold the same rules, its style cache already warm.
QList<THtmlLayoutBlock> BuildHtmlLayout(const QString& AHtml, float AViewportWidth, float AMediaWidth, const QString& AExtraStyle,
                                        std::unique_ptr<THtmlNode> ATree, std::unique_ptr<THtmlCssStylesheet> AWarmSheet = nullptr);

// The style-sheet builder a layout uses (BuildDocumentStylesheet unless replaced; tests replace
// it to see failures and which thread ran it). Null restores the default.
using THtmlLayoutSheetBuilder = std::function<std::unique_ptr<THtmlCssStylesheet>(const QString& ASource, float AViewportWidth)>;
void SetHtmlLayoutSheetBuilder(THtmlLayoutSheetBuilder ABuilder);

// Text helpers of the walk, shared with the recognisers. During a build NodePath costs the
// length of the path (ancestors' paths and child positions are kept); outside one it walks up.
// A URL whose scheme no image fetch serves (http, https, file, data; cid for mail parts): such a
// picture is broken before it is asked for. One-letter schemes are drive letters.
bool HasUnservedImageScheme(const QString& AUrl);
QString NodePath(const THtmlNode* ANode);
uint64_t NodeSourceId(const THtmlNode* ANode);
QString NodePlainText(const THtmlNode* ANode);
QString StyledDisplayText(const QString& AText, const THtmlResolvedStyle& AStyle);
THtmlLayoutSectionKind DetectSectionKind(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle);
QString ListMarkerText(const THtmlNode* AItem, const THtmlResolvedStyle& AStyle);
int ListItemNumber(const THtmlNode* AList, const THtmlNode* AItem);
QString AlphaListNumber(int AValue, bool AUpper);
QString RomanListNumber(int AValue, bool AUpper);

// The blocks as the developer command prints them: a JSON array, one object per block with
// kind, text, marker, href, nestedHtml and, for table rows, the table key, whether it is a
// layout table ("presentation") and the cells (text, spans, image, href and, as "html", the
// HTML the cell lays out as a nested document: its content HTML, else its nested HTML).
QString HtmlLayoutBlocksJson(const QList<THtmlLayoutBlock>& ABlocks);
// The same text as UTF-8, handed to AWrite a block at a time: a table of a million cells is
// never one JSON document in memory.
void WriteHtmlLayoutBlocksJson(const QList<THtmlLayoutBlock>& ABlocks, const std::function<void(const QByteArray&)>& AWrite);
// A block's runs' text in order (markers included, generated text left out).
QString HtmlLayoutBlockText(const THtmlLayoutBlock& ABlock);
