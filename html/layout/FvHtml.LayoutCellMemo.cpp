#include "html/layout/FvHtml.LayoutCellMemo.h"

#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssSheet.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/layout/FvHtml.LayoutBuilder.h"

#include <algorithm>
#include <cstring>

namespace {

thread_local THtmlLayoutCellMemo* tMemo = nullptr;
thread_local bool tReading = false;

// Keys are put together in a std::string: a QByteArray's append is an out-of-line insert, and
// a key takes some fifty of them.
void PutWord(std::string& AKey, uint64_t AWord) { AKey.append(reinterpret_cast<const char*>(&AWord), sizeof AWord); }

void PutText(std::string& AKey, QStringView AText)
{
  PutWord(AKey, uint64_t(AText.size()));
  AKey.append(reinterpret_cast<const char*>(AText.data()), size_t(AText.size()) * sizeof(char16_t));
}

void PutFloat(std::string& AKey, float AValue)
{
  uint32_t bits = 0;
  std::memcpy(&bits, &AValue, sizeof bits);
  PutWord(AKey, bits);
}

void PutStyle(std::string& AKey, const THtmlResolvedStyle& AStyle)
{
  const THtmlResolvedStyleKeySeed seed = ComputeResolvedStyleKeySeed(AStyle);
  PutWord(AKey, seed.A);
  PutWord(AKey, seed.B);
}

// Case folding keeps the length; the parser's names are mostly lower case already.
bool SameName(QStringView A, QStringView B)
{
  return A.size() == B.size() && (std::memcmp(A.data(), B.data(), size_t(A.size()) * sizeof(char16_t)) == 0 ||
                                  A.compare(B, Qt::CaseInsensitive) == 0);
}

// Attributes whose node ids or editor marks reach beyond the element's subtree.
bool HasReachingAttribute(const THtmlNode* ANode)
{
  for (const THtmlAttribute& a : ANode->Attributes)
    if (SameName(a.Name, u"data-omb-layout-source-id") || SameName(a.Name, u"data-omb-editor-tab") ||
        SameName(a.Name, u"data-omb-editor-placeholder"))
      return true;
  return false;
}

// The phrasing and paragraph elements a cell of plain runs is made of: nothing that the cell
// recognisers turn into nested HTML, images or controls.
bool IsPlainCellContent(QStringView ATag)
{
  static constexpr QStringView kTags[] = {u"p",    u"div",  u"span", u"b",     u"strong", u"i",    u"em",  u"u",
                                          u"s",    u"strike", u"font", u"br",  u"a",      u"code", u"small", u"sub",
                                          u"sup",  u"mark"};
  return std::any_of(std::begin(kTags), std::end(kTags), [ATag](QStringView T) { return SameName(T, ATag); });
}

void PutElementHead(std::string& AKey, const THtmlNode* ANode)
{
  PutText(AKey, ANode->TagName);
  PutWord(AKey, uint64_t(ANode->Attributes.size()));
  for (const THtmlAttribute& a : ANode->Attributes) {
    PutText(AKey, a.Name);
    PutText(AKey, a.Value);
  }
}

bool PutSubtree(std::string& AKey, const THtmlNode* ANode, uint64_t ACellId, const THtmlComputedStyleMap& AMap,
                std::vector<uint64_t>& AIds, int ADepth)
{
  if (ADepth > 32) return false;
  PutWord(AKey, uint64_t(ANode->Kind));
  PutWord(AKey, ANode->NodeId - ACellId);
  AIds.push_back(ANode->NodeId);
  if (ANode->Kind == hnText) {
    // Its style is its parent's, which the key holds.
    PutText(AKey, ANode->Text);
    return true;
  }
  if (ANode->Kind != hnElement || HasReachingAttribute(ANode)) return false;
  if (ADepth > 0 && !IsPlainCellContent(ANode->TagName)) return false;
  PutElementHead(AKey, ANode);
  const THtmlResolvedStyle* style = AMap.Find(ANode);
  // The flex and inline-block rewrites read the viewport's width, which the key leaves out.
  if (!style || style->IsFlexContainer || style->IsGridContainer || style->IsInlineBlock) return false;
  // The cell's own is the style the key starts with (the map's record, whatever the parent).
  if (ADepth > 0) PutStyle(AKey, *style);
  PutWord(AKey, uint64_t(ANode->Children.size()));
  for (const auto& c : ANode->Children)
    if (!PutSubtree(AKey, c.get(), ACellId, AMap, AIds, ADepth + 1)) return false;
  return true;
}

bool IsTagged(const THtmlNode* ANode, QStringView ATag)
{
  return ANode && ANode->Kind == hnElement && SameName(ANode->TagName, ATag);
}

}  // namespace

void THtmlLayoutCellMemo::Clear()
{
  FEntries.clear();
  FNext.clear();
  FSheetKey.clear();
}

void THtmlLayoutCellMemo::BeginBuild(const QString& ASheetKey, bool AReading)
{
  // Another sheet decides every cell anew. Its widths stay out: what they change (rules for a
  // width, lengths relative to it) shows in the nodes' computed styles, which the keys hold, and
  // a load lays out before the scroll bar takes its room, the edits after.
  const QString key = ASheetKey.section(u'|', 3);
  if (key != FSheetKey) FEntries.clear();
  FSheetKey = key;
  FNext.clear();
  FNext.reserve(FEntries.size());
  FRow = FTable = FGroup = nullptr;
  FReading = AReading;
  FBuilding = true;
}

void THtmlLayoutCellMemo::EndBuild()
{
  if (!FBuilding) return;
  FEntries = std::move(FNext);
  FNext = {};
  FBuilding = false;
  FRow = FTable = FGroup = nullptr;
}

bool THtmlLayoutCellMemo::CellKey(const THtmlLayoutBuildContext& AContext, const THtmlNode* ACell, const THtmlResolvedStyle& AStyle,
                                  int AColumn, QByteArray& AKey, std::vector<uint64_t>& AIds,
                                  const THtmlResolvedStyleKeySeed* AStyleSeed) const
{
  if (!FBuilding || FSheetKey.isEmpty() || AContext.CollectingCellRuns || AContext.CellRunNesting != 0 ||
      !AContext.StyleMap || !AContext.Stylesheet || !AContext.DocumentRoot || !AContext.InlineBoxes.isEmpty() ||
      AContext.Stylesheet->MayGenerateContent(false) || AContext.Stylesheet->MayGenerateContent(true) || AColumn >= 96 ||
      !ACell || !ACell->Parent || ACell->FindAttribute(u"rowspan"))
    return false;
  const THtmlComputedStyleMap& map = *AContext.StyleMap;
  // The row's share of the key, made once for its cells.
  if (const THtmlNode* row = ACell->Parent; row != FRow) {
    FRow = row;
    FRowKey.clear();
    FRowKeeps = false;
    const THtmlNode* group =
        IsTagged(row->Parent, u"tbody") || IsTagged(row->Parent, u"thead") || IsTagged(row->Parent, u"tfoot") ? row->Parent
                                                                                                               : nullptr;
    const THtmlNode* table = group ? group->Parent : row->Parent;
    if (!IsTagged(row, u"tr") || !IsTagged(table, u"table")) return false;
    // The share of the row group and table, made once for their rows: the tree and its styles
    // stay for the build.
    if (table != FTable || group != FGroup) {
      FTable = table;
      FGroup = group;
      FTableKey.clear();
      const THtmlResolvedStyle* tableStyle = map.Find(table);
      // A table painted with a gradient or picture gives it to a sole cell: the table's cell
      // count would be part of the key.
      FTableKeeps = tableStyle && !tableStyle->HasLinearGradient && tableStyle->BackgroundImageUrl.trimmed().isEmpty();
      // Editor marks above the cell reach its runs.
      for (const THtmlNode* n = row->Parent; n && FTableKeeps; n = n->Parent)
        if (n->Kind == hnElement && HasReachingAttribute(n)) FTableKeeps = false;
      PutWord(FTableKey, uint64_t(AContext.DocumentRoot->QuirksMode));
      PutWord(FTableKey, uint64_t(AContext.HasDoctype));
      for (const THtmlNode* n : {group, table}) {
        if (!n || !FTableKeeps) {
          PutWord(FTableKey, 0);
          continue;
        }
        const THtmlResolvedStyle* style = map.Find(n);
        if (!style) {
          FTableKeeps = false;
          break;
        }
        PutElementHead(FTableKey, n);
        PutStyle(FTableKey, *style);
      }
    }
    const THtmlResolvedStyleKeySeed* rowSeed = nullptr;
    const THtmlResolvedStyle* rowStyle = map.Find(row, rowSeed);
    if (!FTableKeeps || HasReachingAttribute(row) || !rowStyle) return false;
    FRowKeeps = true;
    uint64_t cells = 0;
    for (const auto& c : row->Children) cells += IsTagged(c.get(), u"td") || IsTagged(c.get(), u"th");
    FRowKey = FTableKey;
    PutWord(FRowKey, cells);
    PutElementHead(FRowKey, row);
    // A row holds its cells, so the map mostly knows its seed; otherwise the rows of a table
    // mostly share their style too.
    if (rowSeed) {
      PutWord(FRowKey, rowSeed->A);
      PutWord(FRowKey, rowSeed->B);
    } else {
      if (!FLastRowStyleKnown || !(FLastRowStyle == *rowStyle)) {
        FLastRowStyle = *rowStyle;
        FLastRowSeed = ComputeResolvedStyleKeySeed(*rowStyle);
        FLastRowStyleKnown = true;
      }
      PutWord(FRowKey, FLastRowSeed.A);
      PutWord(FRowKey, FLastRowSeed.B);
    }
  }
  if (!FRowKeeps) return false;
  std::string& key = FCellKey;
  key.assign(FRowKey);
  AIds.clear();
  const THtmlLayoutBlock& b = AContext.PendingBlock;
  PutWord(key, uint64_t(AColumn));
  PutWord(key, uint64_t(b.TableIsPresentation) | uint64_t(b.TableLayoutFixed) << 1 | uint64_t(b.TableBorderCollapse) << 2 |
                   uint64_t(b.TableEdgesHidden) << 3);
  PutFloat(key, b.WidthPercent);
  PutFloat(key, b.MinWidthPercent);
  PutFloat(key, b.MaxWidthPercent);
  // The cells of a table mostly share their style: comparing is cheaper than hashing again, and
  // a seed at hand cheaper still.
  if (AStyleSeed) {
    PutWord(key, AStyleSeed->A);
    PutWord(key, AStyleSeed->B);
  } else {
    if (!FLastCellStyleKnown || !(FLastCellStyle == AStyle)) {
      FLastCellStyle = AStyle;
      FLastCellSeed = ComputeResolvedStyleKeySeed(AStyle);
      FLastCellStyleKnown = true;
    }
    PutWord(key, FLastCellSeed.A);
    PutWord(key, FLastCellSeed.B);
  }
  if (!PutSubtree(key, ACell, ACell->NodeId, map, AIds, 0)) return false;
  // Borrowed: most cells are found again, and a found cell's entry brings its own key.
  AKey = QByteArray::fromRawData(key.data(), qsizetype(key.size()));
  std::sort(AIds.begin(), AIds.end());
  return true;
}

bool THtmlLayoutCellMemo::Find(const QByteArray& AKey, uint64_t ACellId, THtmlLayoutCell& ACell)
{
  if (!FReading) return false;
  const auto it = FEntries.constFind(AKey);
  if (it == FEntries.constEnd()) return false;
  const TEntry& entry = **it;
  ACell = entry.Cell;
  // The key holds the ids relative to the cell's: the runs move with it.
  const uint64_t shift = ACellId - entry.CellId;
  if (shift != 0)
    for (THtmlLayoutRun& r : ACell.Runs)
      if (r.SourceNodeId != 0) r.SourceNodeId += shift;
  // One look-up for the running build; the entry's key, as AKey is borrowed.
  std::shared_ptr<const TEntry>& next = FNext[it.key()];
  if (!next) next = *it;
  ++FReused;
  return true;
}

void THtmlLayoutCellMemo::Keep(const QByteArray& AKey, uint64_t ACellId, const std::vector<uint64_t>& AIds, const THtmlLayoutCell& ACell)
{
  if (!FBuilding || ACell.RowSpan != 1 || ACell.IsSpanContinuation || !ACell.ContentHtml.isEmpty() || !ACell.NestedHtml.isEmpty() ||
      !ACell.ImageUrl.isEmpty() || !ACell.BackgroundImageUrl.isEmpty() || ACell.ImageSourceNodeId != 0)
    return;
  for (const THtmlLayoutRun& r : ACell.Runs)
    if (r.Kind != mlrText || !r.InlineBoxes.isEmpty() || !r.FormControlKey.isEmpty() ||
        (r.SourceNodeId != 0 && !std::binary_search(AIds.begin(), AIds.end(), r.SourceNodeId)))
      return;
  FNext.insert(AKey, std::make_shared<const TEntry>(TEntry{ACellId, ACell}));
}

THtmlLayoutCellMemoScope::THtmlLayoutCellMemoScope(THtmlLayoutCellMemo* AMemo, bool AReading)
    : FSaved(tMemo), FSavedReading(tReading)
{
  tMemo = AMemo;
  tReading = AReading;
}

THtmlLayoutCellMemoScope::~THtmlLayoutCellMemoScope()
{
  tMemo = FSaved;
  tReading = FSavedReading;
}

THtmlLayoutCellMemo* TakeThreadLayoutCellMemo(bool& AReading)
{
  AReading = tReading;
  return std::exchange(tMemo, nullptr);
}

void RestoreThreadLayoutCellMemo(THtmlLayoutCellMemo* AMemo, bool AReading)
{
  tMemo = AMemo;
  tReading = AReading;
}
