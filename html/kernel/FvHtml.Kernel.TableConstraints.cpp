#include "html/kernel/FvHtml.Kernel.TableConstraints.h"

#include "html/dom/FvHtml.RegexPool.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// ---- Per-thread memo of the cells' content widths ----

struct TCellWidthsKey {
  const THtmlLayoutCell* Cell;
  quint32 WidthBits;
  bool operator==(const TCellWidthsKey& O) const { return Cell == O.Cell && WidthBits == O.WidthBits; }
};

size_t qHash(const TCellWidthsKey& K, size_t ASeed = 0) { return qHashMulti(ASeed, quintptr(K.Cell), K.WidthBits); }

// Constraints built of a held cell list that read nothing of the table's width: the same at
// every width the solve asks them for. The hints as they count: positive ones, to the columns.
struct TKeptConstraints {
  const THtmlTableModelCell* Cells = nullptr;
  qsizetype Count = 0;
  int32_t Columns = 0;
  quint32 MeasureBits = 0;
  QList<float> MinHints, Hints;
  THtmlColumnConstraints Result;
};

struct TCellWidthsMemo {
  // Open addressing: a solve looks every cell up several times and seeds a table's worth at once.
  QHash<TCellWidthsKey, THtmlCellContentWidths> Widths;
  std::vector<TKeptConstraints> Constraints;  // newest last, a few
  // The cell lists the keys point into: held, they are neither freed nor changed.
  std::vector<QList<THtmlTableModelCell>> Held;
  std::unordered_set<const THtmlTableModelCell*> HeldData;  // Held's lists by their data
  qsizetype HeldCells = 0;
  const THtmlTableModelCell* LastHeld = nullptr;
  std::vector<quint32> MeasureWidths;  // the latest measure widths of the keys, newest first
  // The lists MemoizedCellWidths gave of held cells, with the keys made and the measure widths
  // as they stood: asked again with neither changed it gives the same list, and seeded with one
  // of them the memo holds its entries already (a solve takes its group pass's).
  struct TExported {
    const THtmlTableModelCell* Cells = nullptr;
    qsizetype Count = 0;
    QList<THtmlCellWidthsEntry> Entries;
    uint64_t Inserts = 0;
    std::vector<quint32> MeasureWidths;
  };
  std::vector<TExported> Exported;  // newest last, a few
  uint64_t Inserts = 0;             // keys made, ever
  void Clear()
  {
    Exported.clear();
    Widths.clear();
    Constraints.clear();
    MeasureWidths.clear();
    Held.clear();
    HeldData.clear();
    HeldCells = 0;
    LastHeld = nullptr;
  }
};

constexpr qsizetype kCellWidthsMemoLimit = 65536;
thread_local TCellWidthsMemo* GCellWidthsMemo = nullptr;
thread_local uint64_t GMemoMeasuredCells = 0;

// A few widths only: each miss looks through them, and each export looks every cell up at each.
// A table's own widths are the latest when its solve exports them; an older width left out only
// means its cells are measured again.
constexpr size_t kMeasureWidthsKept = 16;
constexpr size_t kExportsKept = 4;

void NoteMeasureWidth(TCellWidthsMemo& M, quint32 AWidthBits)
{
  std::vector<quint32>& W = M.MeasureWidths;
  auto It = std::find(W.begin(), W.end(), AWidthBits);
  if (It == W.end()) {
    if (W.size() >= kMeasureWidthsKept) W.pop_back();
    It = W.insert(W.begin(), AWidthBits);
  }
  std::rotate(W.begin(), It, It + 1);
}

void HoldCells(TCellWidthsMemo& M, const QList<THtmlTableModelCell>& ACells)
{
  if (ACells.constData() == M.LastHeld) return;
  // A page of many small tables holds many lists: looked up, not walked.
  if (M.HeldData.contains(ACells.constData())) {
    M.LastHeld = ACells.constData();
    return;
  }
  if (M.HeldCells + ACells.size() > kCellWidthsMemoLimit) M.Clear();
  M.Held.push_back(ACells);
  M.HeldData.insert(ACells.constData());
  M.HeldCells += ACells.size();
  M.LastHeld = ACells.constData();
}

constexpr size_t kConstraintsKept = 4;

// A column's hint counts only where it is positive, and only for the table's columns.
QList<float> CountingHints(const QList<float>& AHints, int32_t AColumns)
{
  QList<float> Out(AColumns, 0.0f);
  for (int32_t i = 0; i < AColumns && i < AHints.size(); ++i)
    if (AHints[i] > 0) Out[i] = AHints[i];
  return Out;
}

bool NoPercentHints(const QList<float>& AHints, int32_t AColumns)
{
  for (int32_t i = 0; i < AColumns && i < AHints.size(); ++i)
    if (AHints[i] != 0) return false;
  return true;
}

bool SameFloats(const QList<float>& A, const QList<float>& B)
{
  return A.size() == B.size() && (A.isEmpty() || std::memcmp(A.constData(), B.constData(), sizeof(float) * A.size()) == 0);
}

const TKeptConstraints* FindKeptConstraints(const TCellWidthsMemo& M, const QList<THtmlTableModelCell>& ACells,
                                            int32_t AColumns, const QList<float>& AMinHints, const QList<float>& AHints,
                                            float AMeasureWidth)
{
  if (!M.HeldData.contains(ACells.constData())) return nullptr;
  for (const TKeptConstraints& K : M.Constraints)
    if (K.Cells == ACells.constData() && K.Count == ACells.size() && K.Columns == AColumns &&
        K.MeasureBits == std::bit_cast<quint32>(AMeasureWidth) && SameFloats(K.MinHints, AMinHints) &&
        SameFloats(K.Hints, AHints))
      return &K;
  return nullptr;
}

// Presentation mode (a layout table in automatic layout) trusts a spanning cell's pixel width a
// little less the more columns there are. Percentages stand as stated, as in browsers: scaled
// down, a layout table's columns missed theirs and two columns of 60 % split wrongly.
struct TMode {
  bool Presentation = false;
  float Floor = 24;
  float PixelScale = 1;
  float TableWidth = 0;
  float MeasureWidth = 0;

  float ScalePixels(float W, int32_t ASpan) const
  {
    if (!Presentation || W <= 0) return W;
    return ASpan <= 1 ? std::max(Floor, W) : std::max(Floor, W * PixelScale);
  }
  float ClampToMeasure(float W) const { return W > 0 ? std::min(MeasureWidth, W) : W; }
};

TMode ModeOf(bool APresentation, bool ALayoutFixed, int32_t AColumns, float ATableWidth, float AMeasureWidth)
{
  TMode m;
  m.Presentation = APresentation && !ALayoutFixed;
  m.TableWidth = ATableWidth;
  m.MeasureWidth = AMeasureWidth;
  // An automatic data table's column is as narrow as its content, as in browsers: a floor of its
  // own widened a column of short numbers and took the width from the text beside it.
  if (!ALayoutFixed) m.Floor = 1;
  if (m.Presentation) {
    m.PixelScale = AColumns == 1 ? 0.96f : AColumns == 2 ? 0.95f : 0.92f;
  }
  return m;
}

// Columns with an explicit width of their own (presentation mode, single-column cells).
struct TExplicitTracker {
  QList<float> Entries;
  int32_t Count = 0;
  double Total = 0;

  void Offer(const THtmlLayoutCell& ACell, qsizetype AColumn, float ATableWidth)
  {
    float w = 0;
    if (ACell.WidthPx > 0) w = std::min(ATableWidth, ACell.WidthPx);
    else if (ACell.WidthPercent > 0 && ATableWidth > 0) w = std::min(ATableWidth, ATableWidth * ACell.WidthPercent / 100);
    if (!(w > 0) || w <= Entries[AColumn]) return;
    if (Entries[AColumn] == 0) ++Count;
    else Total -= Entries[AColumn];
    Entries[AColumn] = w;
    Total += w;
  }
};

void PromoteExplicitSpanWidths(THtmlColumnConstraints& AColumns, const TExplicitTracker& ATracker, const TMode& AMode)
{
  const qsizetype n = AColumns.size();
  const float tw = AMode.TableWidth;
  if (!AMode.Presentation || ATracker.Count != n || !(ATracker.Total > 0) || !(tw > 0)) return;
  if (!(ATracker.Total >= tw * 0.94 || std::abs(ATracker.Total - tw) <= std::max(12.0f, tw * 0.04f))) return;
  ComponentLog(QStringLiteral("MAILHTML"), QString::asprintf("table explicit-span promote target=%.2f total=%.2f cols=%d",
                                                              double(tw), ATracker.Total, int(n)));
  for (qsizetype i = 0; i < n; ++i) {
    const float e = ATracker.Entries[i];
    if (e <= 0) continue;
    AColumns[i].SpecifiedWidth = std::max(AColumns[i].SpecifiedWidth, e);
    AColumns[i].MaxContentWidth = std::max(AColumns[i].MaxContentWidth, e);
    AColumns[i].Seeded = true;
  }
}

// AFragments are the cell's intrinsic fragments: a spanning cell spreads them in up to three
// tiers and builds them once.
void DistributeCellFragments(const QList<THtmlCellIntrinsicFragment>& AFragments, THtmlColumnConstraints& AColumns,
                             int32_t AColumn, int32_t ASpan, const THtmlLayoutCell& ACell, int ATier, bool AUsePreferred)
{
  if (ASpan <= 1 || AColumns.isEmpty()) return;
  const auto widthOf = [AUsePreferred](const THtmlCellIntrinsicFragment& F) { return AUsePreferred ? F.PreferredWidth : F.MinWidth; };
  qsizetype widest = -1;
  for (qsizetype i = 0; i < AFragments.size(); ++i)
    if (widthOf(AFragments[i]) > 0 && (widest < 0 || widthOf(AFragments[i]) > widthOf(AFragments[widest]))) widest = i;
  for (qsizetype i = 0; i < AFragments.size(); ++i) {
    const float w = widthOf(AFragments[i]);
    if (w > 0) DistributeSpanWidth(AColumns, AColumn, ASpan, i == widest ? w + CellHorizontalChrome(ACell) : w, ATier);
  }
}

bool IsWideCompactActionCell(IHtmlTableIntrinsicContext& AContext, const THtmlLayoutCell& C, float AMin, float APreferred,
                             const TMode& AMode)
{
  if (!AMode.Presentation) return false;
  if (C.WidthPx > 0 || C.WidthPercent > 0 || C.MinWidthPx > 0 || C.MinWidthPercent > 0 || C.MaxWidthPx > 0 || C.MaxWidthPercent > 0)
    return false;
  if (!AContext.IsCompactActionCell(C) && !AContext.HasCompactActionLinkChrome(C)) return false;
  return APreferred - AMin > 12;
}

float BlockHorizontalChrome(const THtmlLayoutBlock& ABlock) { return ABlock.PaddingLeft + ABlock.PaddingRight + 2 * ABlock.BorderWidth; }

// The size of AText.trimmed(), without the copy: every cell of a table asks it.
qsizetype TrimmedSize(QStringView AText)
{
  qsizetype start = 0, end = AText.size();
  while (start < end && AText[start].isSpace()) ++start;
  while (end > start && AText[end - 1].isSpace()) --end;
  return end - start;
}

bool HasText(QStringView AText) { return TrimmedSize(AText) > 0; }

bool HasCellContent(const THtmlTableModelCell& ACell)
{
  const THtmlLayoutCell& c = ACell.Cell();
  return !c.Runs.isEmpty() || HasText(ACell.CellText()) || HasText(c.ImageUrl) || HasText(c.ContentHtml) ||
         HasText(c.NestedHtml);
}

}  // namespace

float ToBorderBoxWidth(float AWidth, float AChrome, THtmlBoxSizingKind ABoxSizing)
{
  if (ABoxSizing == mbxBorderBox) return AWidth;
  return AWidth > 0 ? AWidth + std::max(0.0f, AChrome) : AWidth;
}

// Whether the cell holds a text run that may not wrap: a stated width cannot make it narrower,
// the column holds it as browsers do.
bool HoldsNoWrapText(const THtmlLayoutCell& ACell)
{
  return std::any_of(ACell.Runs.begin(), ACell.Runs.end(),
                     [](const THtmlLayoutRun& ARun) { return ARun.Kind == mlrText && ARun.NoWrapText && !ARun.Text.trimmed().isEmpty(); });
}

bool HasImageWiderThan(const THtmlLayoutCell& ACell, float AWidth)
{
  if (ACell.ImageWidth > AWidth + 0.5f && ACell.ImageWidthPercent <= 0) return true;
  for (const THtmlLayoutRun& run : ACell.Runs)
    if (run.Kind == mlrImage && run.ImageWidth > AWidth + 0.5f && run.ImageWidthPercent <= 0) return true;
  return false;
}

THtmlCellWidthsMemoScope::THtmlCellWidthsMemoScope() : FOwner(GCellWidthsMemo == nullptr)
{
  if (FOwner) GCellWidthsMemo = new TCellWidthsMemo;
}

THtmlCellWidthsMemoScope::~THtmlCellWidthsMemoScope()
{
  if (FOwner) {
    delete GCellWidthsMemo;
    GCellWidthsMemo = nullptr;
  }
}

THtmlCellContentWidths ModelCellContentWidths(IHtmlTableIntrinsicContext& AContext, const QList<THtmlTableModelCell>& ACells,
                                              qsizetype AIndex, float AAvailableWidth)
{
  const THtmlLayoutCell& cell = ACells[AIndex].Cell();
  if (!GCellWidthsMemo) return ResolveCellContentWidths(AContext, cell, AAvailableWidth);
  TCellWidthsMemo& m = *GCellWidthsMemo;
  HoldCells(m, ACells);
  const TCellWidthsKey key{&cell, std::bit_cast<quint32>(AAvailableWidth)};
  const auto it = m.Widths.constFind(key);
  if (it != m.Widths.constEnd()) return it.value();
  ++GMemoMeasuredCells;
  const THtmlCellContentWidths widths = ResolveCellContentWidths(AContext, cell, AAvailableWidth);
  // A nested layout measured meanwhile may have started the memo over: hold the list again.
  HoldCells(m, ACells);
  if (!m.Widths.contains(key)) {
    m.Widths.emplace(key, widths);
    ++m.Inserts;
  }
  NoteMeasureWidth(m, key.WidthBits);
  return widths;
}

uint64_t MemoMeasuredCellCount() { return GMemoMeasuredCells; }

QList<THtmlCellWidthsEntry> MemoizedCellWidths(const QList<THtmlTableModelCell>& ACells)
{
  QList<THtmlCellWidthsEntry> Out;
  if (!GCellWidthsMemo || ACells.isEmpty() || !GCellWidthsMemo->HeldData.contains(ACells.constData())) return Out;
  TCellWidthsMemo& m = *GCellWidthsMemo;
  for (const TCellWidthsMemo::TExported& E : m.Exported)
    if (E.Cells == ACells.constData() && E.Count == ACells.size() && E.Inserts == m.Inserts &&
        E.MeasureWidths == m.MeasureWidths)
      return E.Entries;
  // Looked up cell by cell (the memo may hold many other tables' cells).
  Out.reserve(ACells.size());
  for (qsizetype I = 0; I < ACells.size(); ++I)
    for (const quint32 Bits : m.MeasureWidths) {
      const auto It = m.Widths.constFind(TCellWidthsKey{&ACells[I].Cell(), Bits});
      if (It != m.Widths.constEnd())
        Out.append({int32_t(I), ACells[I].RowIndex, ACells[I].ColumnIndex, std::bit_cast<float>(Bits), It.value()});
    }
  if (m.Exported.size() >= kExportsKept) m.Exported.erase(m.Exported.begin());
  m.Exported.push_back({ACells.constData(), ACells.size(), Out, m.Inserts, m.MeasureWidths});
  return Out;
}

void SeedCellWidths(const QList<THtmlTableModelCell>& ACells, const QList<THtmlCellWidthsEntry>& AEntries,
                    int32_t ASkipRow)
{
  if (!GCellWidthsMemo || AEntries.isEmpty()) return;
  if (GCellWidthsMemo->HeldCells + ACells.size() > kCellWidthsMemoLimit) return;
  TCellWidthsMemo& m = *GCellWidthsMemo;
  HoldCells(m, ACells);
  // The very list this memo gave of these cells (held with it, so no other list shares its data):
  // every entry is held already.
  const bool held = std::any_of(m.Exported.begin(), m.Exported.end(), [&](const TCellWidthsMemo::TExported& E) {
    return E.Cells == ACells.constData() && E.Count == ACells.size() && E.Entries.constData() == AEntries.constData() &&
           E.Entries.size() == AEntries.size();
  });
  // The width noted last stands first already: noting it again changes nothing.
  bool noted = false;
  quint32 lastNoted = 0;
  const auto Note = [&](quint32 ABits) {
    if (noted && ABits == lastNoted) return;
    NoteMeasureWidth(m, ABits);
    noted = true;
    lastNoted = ABits;
  };
  // Its entries are of these very cells, at their places (and no model cell lies in row -1):
  // only their widths are noted, and the table is not grown for keys it holds.
  if (held && ASkipRow < 0) {
    for (const THtmlCellWidthsEntry& E : AEntries) Note(std::bit_cast<quint32>(E.MeasureWidth));
    return;
  }
  // A table's entries come in at once: grown for them once, not rehashed along the way.
  m.Widths.reserve(m.Widths.size() + AEntries.size());
  for (const THtmlCellWidthsEntry& E : AEntries) {
    if (E.Cell < 0 || E.Cell >= ACells.size()) continue;
    const THtmlTableModelCell& C = ACells[E.Cell];
    if (C.RowIndex != E.Row || C.ColumnIndex != E.Column || C.RowIndex == ASkipRow || C.LastRowIndex == ASkipRow)
      continue;
    const quint32 bits = std::bit_cast<quint32>(E.MeasureWidth);
    const TCellWidthsKey key{&C.Cell(), bits};
    // Found or made in one lookup; a key found keeps its widths.
    if (!held) {
      const qsizetype before = m.Widths.size();
      THtmlCellContentWidths& slot = m.Widths[key];
      if (m.Widths.size() != before) {
        slot = E.Widths;
        ++m.Inserts;
      }
    }
    Note(bits);
  }
}

QList<int32_t> OrderCellsBySpan(const THtmlTableModel& AModel)
{
  const auto spanOf = [&](int32_t I) { return AModel.Cells[I].Cell().ColSpan < 2 ? 1 : AModel.Cells[I].Cell().ColSpan; };
  // Most cells span one column: those come first in their order, only the few others are sorted.
  QList<int32_t> order, spanning;
  order.reserve(AModel.Cells.size());
  for (int32_t i = 0; i < AModel.Cells.size(); ++i) (spanOf(i) == 1 ? order : spanning).append(i);
  std::stable_sort(spanning.begin(), spanning.end(), [&](int32_t A, int32_t B) { return spanOf(A) < spanOf(B); });
  order.append(spanning);
  return order;
}

THtmlColumnConstraints BuildColumnConstraints(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                              const QList<float>& AMinHints, const QList<float>& AMinPercentHints,
                                              const QList<float>& AHints, const QList<float>& APercentHints, bool ALayoutFixed,
                                              bool APresentation, float ATableWidth, float AMeasureWidth)
{
  const int32_t n = ResolveTableColumnCount(AModel, 0);
  const TMode mode = ModeOf(APresentation, ALayoutFixed, n, ATableWidth, AMeasureWidth);
  // Whether the result reads the table's width: where it does not, a solve asking again at
  // another width is given the constraints kept of the first ask (each a walk over every cell).
  bool readsWidth = mode.Presentation || ALayoutFixed || !NoPercentHints(AMinPercentHints, n) ||
                    !NoPercentHints(APercentHints, n);
  QList<float> countingMin, counting;
  if (!readsWidth && GCellWidthsMemo) {
    countingMin = CountingHints(AMinHints, n);
    counting = CountingHints(AHints, n);
    if (const TKeptConstraints* K =
            FindKeptConstraints(*GCellWidthsMemo, AModel.Cells, n, countingMin, counting, AMeasureWidth))
      return K->Result;
  }
  THtmlColumnConstraints cols(n);
  const float tw = ATableWidth;
  QList<bool> covered(n, false);
  for (THtmlTableColumnConstraint& c : cols) c.LayoutMinWidthFloor = mode.Floor;

  for (int32_t i = 0; i < n; ++i) {
    THtmlTableColumnConstraint& c = cols[i];
    if (i < AMinHints.size()) c.MinWidth = std::max(c.MinWidth, mode.Presentation ? AMinHints[i] * 0.82f : AMinHints[i]);
    if (i < AMinPercentHints.size()) c.MinWidth = std::max(c.MinWidth, tw * AMinPercentHints[i] / 100);
    if (i < AHints.size()) {
      const float h = AHints[i];
      if (h > 0) {
        c.MaxContentWidth = mode.Presentation ? std::max(c.MaxContentWidth, std::max(c.MinWidth, std::min(tw, h * 0.9f)))
                                              : std::max(c.MaxContentWidth, h);
        if (ALayoutFixed) {
          c.SpecifiedWidth = std::max(c.SpecifiedWidth, h);
          c.MinWidth = std::max(c.MinWidth, h);
          c.FixedWidth = std::max(c.FixedWidth, h);
          c.HasFixedWidth = true;
        }
        c.Seeded = true;
      }
      // Percentages count only for columns that have a width hint.
      if (i < APercentHints.size()) {
        const float p = APercentHints[i];
        c.PercentWidth = std::max(c.PercentWidth, p);
        if (tw > 0) c.IntrinsicPercentWidth = std::max(c.IntrinsicPercentWidth, tw * p / 100);
        // A col's percentage asks for the column as a cell's does: the free width goes to the others.
        if (p > 0) c.Seeded = true;
      }
    }
    const auto positive = [i](const QList<float>& AHintsOf) { return i < AHintsOf.size() && AHintsOf[i] > 0; };
    covered[i] = positive(AMinHints) || positive(AMinPercentHints) || positive(AHints) || positive(APercentHints);
  }

  // Columns where some cell has content or a width: a column of empty cells is as narrow as
  // their padding, as in browsers, below the floor of a data table's columns.
  QList<bool> filled = covered;

  TExplicitTracker tracker;
  tracker.Entries = QList<float>(n, 0);
  const int32_t referenceRow = ReferenceRowIndex(AModel);
  for (int32_t index : OrderCellsBySpan(AModel)) {
    const THtmlTableModelCell& modelCell = AModel.Cells[index];
    if (ALayoutFixed && modelCell.RowIndex != referenceRow) continue;
    const THtmlLayoutCell& cell = modelCell.Cell();
    const int32_t span = std::clamp(std::max(1, cell.ColSpan), 1, 96);
    const int32_t col = std::clamp(modelCell.ColumnIndex, 0, n - 1);
    covered[col] = true;
    if (HasCellContent(modelCell) || cell.WidthPx > 0 || cell.WidthPercent > 0 || cell.MinWidthPx > 0 ||
        cell.MinWidthPercent > 0)
      for (int32_t i = col; i < std::min(n, col + span); ++i) filled[i] = true;
    const float chrome = CellHorizontalChrome(cell);
    const THtmlBoxSizingKind sizing = cell.BoxSizingKind;
    if (span == 1 && mode.Presentation) tracker.Offer(cell, col, tw);
    if (cell.MinWidthPercent > 0) {
      const float p = cell.MinWidthPercent;
      DistributeSpanPercent(cols, col, span, p, tw);
      if (sizing == mbxContentBox) DistributeSpanWidth(cols, col, span, ToBorderBoxWidth(tw * p / 100, chrome, sizing), 1);
    }
    if (ALayoutFixed) {
      if (cell.WidthPercent > 0) {
        DistributeSpanPercent(cols, col, span, cell.WidthPercent, tw);
        if (sizing == mbxContentBox)
          DistributeSpanWidth(cols, col, span, ToBorderBoxWidth(tw * cell.WidthPercent / 100, chrome, sizing), 1);
        cols[col].Seeded = true;
      }
      if (cell.WidthPx > 0) {
        const float w = std::min(tw, cell.WidthPx);
        DistributeSpanFixedWidth(cols, col, span, w, false, span == 1);
        DistributeSpanFixedWidth(cols, col, span, w, true, span == 1);
        if (span == 1) {
          cols[col].FixedWidth = std::max(cols[col].FixedWidth, w);
          cols[col].SpecifiedWidth = std::max(cols[col].SpecifiedWidth, w);
          cols[col].HasFixedWidth = true;
        }
        cols[col].Seeded = true;
      }
      continue;
    }
    if (cell.MinWidthPercent > 0 || cell.WidthPercent > 0 || cell.MinWidthPx > 0) readsWidth = true;
    float minW = 0, prefW = 0, pref2 = 0, contentMinW = 0;
    const bool large = TrimmedSize(cell.ContentHtml) >= 256 || TrimmedSize(cell.NestedHtml) >= 256;
    if (mode.Presentation && span == 1 && large && (cell.WidthPx > 0 || cell.WidthPercent > 0)) {
      // Large content with a stated width is taken at its word, but a percentage column is
      // still as wide as its longest unbreakable entry, as in browsers.
      const float w = cell.WidthPx > 0 ? std::min(tw, mode.ScalePixels(cell.WidthPx, span))
                                       : tw * cell.WidthPercent / 100;
      minW = std::max(mode.Floor, std::min(w, std::max(mode.Floor, cell.MinWidthPx)));
      if (cell.WidthPx <= 0) {
        const float least = ModelCellContentWidths(AContext, AModel.Cells, index, AMeasureWidth).MinWidth;
        if (least > w) {
          minW = tw > 0 ? std::min(tw, least) : least;
        }
      }
      prefW = pref2 = std::max(w, minW);
    } else {
      const THtmlCellContentWidths widths = ModelCellContentWidths(AContext, AModel.Cells, index, AMeasureWidth);
      minW = contentMinW = widths.MinWidth;
      prefW = widths.PreferredWidth;
      pref2 = std::max(prefW, widths.FragmentPreferredWidth);
    }
    if (cell.MinWidthPx > 0) minW = std::max(minW, std::min(tw, cell.MinWidthPx));
    bool isExplicit = false;
    float p = 0, b = 0;
    if (cell.WidthPercent > 0) {
      p = cell.WidthPercent;
      isExplicit = true;
      DistributeSpanPercent(cols, col, span, p, tw);
      // A column asked for in percent is a column with a width: the free width goes to the others.
      if (span == 1) cols[col].Seeded = true;
    }
    if (cell.WidthPx > 0) {
      b = mode.ClampToMeasure(mode.ScalePixels(cell.WidthPx, span));
      isExplicit = true;
      // A lone column's pixel width is its widest too, as in browsers: longer text wraps inside
      // it, and the longest text does not draw all of a wider table's spare width to itself.
      prefW = span == 1 ? std::max(minW, b) : std::max(prefW, b);
      pref2 = span == 1 ? prefW : std::max(pref2, b);
    }
    if (mode.Presentation && span == 1) {
      if (b > 0) {
        if (!HasImageWiderThan(cell, b) && !HoldsNoWrapText(cell)) {
          minW = std::min(minW, std::max(mode.Floor, b));
          contentMinW = std::min(contentMinW, minW);
        }
      }
    }
    if (span == 1) {
      DistributeSpanWidth(cols, col, 1, minW, 0);
      DistributeSpanWidth(cols, col, 1, pref2, 3);
      cols[col].ContentMinWidth = std::max(cols[col].ContentMinWidth, contentMinW);
      cols[col].ContentMaxWidth = std::max({cols[col].ContentMaxWidth, minW, pref2});
    } else {
      const QList<THtmlCellIntrinsicFragment> fragments =
          cols.isEmpty() ? QList<THtmlCellIntrinsicFragment>() : BuildCellIntrinsicFragments(AContext, cell, AMeasureWidth);
      if (!(isExplicit && mode.Presentation)) {
        DistributeCellFragments(fragments, cols, col, span, cell, 0, false);
        if (cell.MinWidthPercent > 0 || p > 0) DistributeCellFragments(fragments, cols, col, span, cell, 1, false);
      }
      DistributeCellFragments(fragments, cols, col, span, cell, 3, true);
      if (cell.MinWidthPx > 0) DistributeSpanWidth(cols, col, span, minW, 0);
    }
    // A cell's percentage is of the columns' width and gives its border box, padding included,
    // whatever its box sizing, as in browsers.
    if (cell.WidthPercent > 0) DistributeSpanWidth(cols, col, span, tw * cell.WidthPercent / 100, 1);
    if (cell.WidthPx > 0) {
      const float b2 = mode.ClampToMeasure(mode.ScalePixels(cell.WidthPx, span));
      if (span == 1) DistributeSpanWidth(cols, col, 1, b2, 2);
      DistributeSpanWidth(cols, col, span, b2, 3);
    }
    if (span == 1 && cell.WidthPx > 0) {
      const float b3 = mode.ClampToMeasure(mode.ScalePixels(cell.WidthPx, 1));
      cols[col].SpecifiedWidth = std::max(cols[col].SpecifiedWidth, b3);
      cols[col].MaxContentWidth = std::max(cols[col].MaxContentWidth, b3);
      cols[col].Seeded = true;
    }
    if (span == 1 && IsWideCompactActionCell(AContext, cell, minW, prefW, mode)) {
      cols[col].SpecifiedWidth = std::max(cols[col].SpecifiedWidth, prefW);
      cols[col].MaxContentWidth = std::max(cols[col].MaxContentWidth, prefW);
      cols[col].Seeded = true;
    }
  }

  // A col's percentage gives the column's border box, as a cell's does.
  if (!ALayoutFixed)
    for (int32_t i = 0; i < n && i < APercentHints.size(); ++i)
      if (APercentHints[i] > 0) DistributeSpanWidth(cols, i, 1, tw * APercentHints[i] / 100, 1);

  PromoteExplicitSpanWidths(cols, tracker, mode);

  // A column reached only inside spans takes no width of its own.
  const bool someCovered = std::find(covered.begin(), covered.end(), true) != covered.end();
  const bool allCovered = std::find(covered.begin(), covered.end(), false) == covered.end();
  if (!ALayoutFixed && someCovered && !allCovered)
    for (int32_t i = 0; i < n; ++i)
      if (!covered[i]) {
        cols[i].IsPhantom = true;
        cols[i].LayoutMinWidthFloor = 0;
      }

  for (int32_t i = 0; i < n; ++i) {
    THtmlTableColumnConstraint& c = cols[i];
    if (c.IsPhantom) {
      c.MinWidth = std::max(0.0f, c.MinWidth);
      c.MaxContentWidth = std::max(c.MinWidth, c.SpecifiedWidth);
      continue;
    }
    if (covered[i] && !filled[i] && !ALayoutFixed && !c.Seeded && !c.HasFixedWidth) {
      c.LayoutMinWidthFloor = std::max(1.0f, c.MinWidth);
      c.MinWidth = c.LayoutMinWidthFloor;
      c.IntrinsicPercentWidth = std::max(c.MinWidth, c.IntrinsicPercentWidth);
      c.SpecifiedWidth = std::max(c.MinWidth, c.SpecifiedWidth);
      c.MaxContentWidth = std::max({c.MinWidth, c.SpecifiedWidth, c.MaxContentWidth});
      continue;
    }
    c.MinWidth = std::max(mode.Floor, c.MinWidth);
    c.IntrinsicPercentWidth = std::max(c.MinWidth, c.IntrinsicPercentWidth);
    c.SpecifiedWidth = std::max(c.MinWidth, c.SpecifiedWidth);
    c.MaxContentWidth = std::max({c.MinWidth, c.SpecifiedWidth, c.MaxContentWidth});
    if (c.HasFixedWidth) {
      c.SpecifiedWidth = std::max(c.SpecifiedWidth, c.FixedWidth);
      c.MaxContentWidth = std::max(c.MaxContentWidth, c.FixedWidth);
    }
    if (!c.Seeded) {
      c.MinWidth = std::max(c.MinWidth, mode.Floor);
      if (ALayoutFixed) c.MaxContentWidth = std::max(c.MaxContentWidth, std::max(mode.Floor, tw / float(std::max(1, n))));
    }
  }
  if (!readsWidth && GCellWidthsMemo) {
    TCellWidthsMemo& m = *GCellWidthsMemo;
    // Held again: a nested layout measured meanwhile may have started the memo over.
    HoldCells(m, AModel.Cells);
    if (m.Constraints.size() >= kConstraintsKept) m.Constraints.erase(m.Constraints.begin());
    m.Constraints.push_back({AModel.Cells.constData(), AModel.Cells.size(), n, std::bit_cast<quint32>(AMeasureWidth),
                             std::move(countingMin), std::move(counting), cols});
  }
  return cols;
}

float SumWidthsWithSpacing(const THtmlColumnWidths& AWidths, float ACellSpacing)
{
  float s = SumPositiveWidths(AWidths);
  if (AWidths.size() >= 2) s += float(AWidths.size() - 1) * std::max(0.0f, ACellSpacing);
  return s;
}

float PercentGridMaxWidth(const THtmlColumnConstraints& AColumns, float ACellSpacing, float AMeasureWidth)
{
  double percent = 0, fromPercent = 0, others = 0, least = 0;
  for (const THtmlTableColumnConstraint& c : AColumns) {
    if (c.IsPhantom) continue;
    least += std::max(0.0f, c.MinWidth);
    if (c.PercentWidth > 0 && !c.HasFixedWidth) {
      percent += c.PercentWidth;
      const float w = std::max({0.0f, c.MinWidth, c.ContentMaxWidth});
      fromPercent = std::max(fromPercent, double(w) * 100 / c.PercentWidth);
    } else {
      others += std::max({0.0f, c.MinWidth, c.MaxContentWidth});
    }
  }
  if (!(percent > 0)) return 0;
  double grid = std::max(least, fromPercent);
  if (others > 0) grid = std::max(grid, percent < 99.99 ? others * 100 / (100 - percent) : double(AMeasureWidth));
  // The spacing as SumWidthsWithSpacing counts it.
  if (AColumns.size() > 1) grid += double(AColumns.size() - 1) * std::max(0.0f, ACellSpacing);
  return float(std::min(grid, double(std::max(AMeasureWidth, float(least)))));
}

bool IsStackedPresentationTable(const THtmlTableModel& AModel)
{
  if (AModel.Rows.size() < 2 || AModel.ColumnCount < 2) return false;
  QList<bool> rowHasContent(AModel.Rows.size(), false);
  int rowsWithContent = 0;
  bool fullWidth = false, mixed = false;
  for (const THtmlTableModelCell& mc : AModel.Cells) {
    const THtmlLayoutCell& c = mc.Cell();
    if (HasCellContent(mc) && mc.RowIndex >= 0 && mc.RowIndex < rowHasContent.size() && !rowHasContent[mc.RowIndex]) {
      rowHasContent[mc.RowIndex] = true;
      ++rowsWithContent;
    }
    const bool text = HasText(mc.CellText()) || !c.Runs.isEmpty();
    const bool media = HasText(c.ImageUrl) || HasText(c.ContentHtml);
    if (std::max(1, c.ColSpan) >= AModel.ColumnCount &&
        (HasText(mc.CellText()) || c.Runs.size() > 1 || media || HasText(c.NestedHtml)))
      fullWidth = true;
    if (text && media) mixed = true;
  }
  int multiCellRows = 0;
  for (int32_t r = 0; r < AModel.Rows.size(); ++r)
    if (RowOriginCellIndexes(AModel, r).size() > 1) ++multiCellRows;
  return fullWidth && (rowsWithContent > 1 || mixed || multiCellRows > 0);
}

float FixedLayoutColumnsWidth(const THtmlColumnConstraints& AColumns, float ACellSpacing)
{
  double sum = 0;
  for (const THtmlTableColumnConstraint& c : AColumns)
    if (c.HasFixedWidth && !c.IsPhantom && std::isfinite(c.FixedWidth)) sum += std::max(0.0f, c.FixedWidth);
  if (AColumns.size() > 1 && std::isfinite(ACellSpacing)) sum += double(AColumns.size() - 1) * std::max(0.0f, ACellSpacing);
  return float(std::min(sum, 1e7));
}

THtmlTableWidthMetrics ComputeTableWidthMetrics(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                                const THtmlLayoutBlock& ABlock, float AAvailableWidth, float AMeasureWidth)
{
  const float a = AAvailableWidth;
  const bool pres = ABlock.TableIsPresentation, fixed = ABlock.TableLayoutFixed;
  const float chrome = BlockHorizontalChrome(ABlock);
  const THtmlBoxSizingKind sizing = ABlock.BoxSizingKind;
  float cap = std::max(pres ? 80.0f : 120.0f, a);
  if (ABlock.MaxWidthPx > 0) cap = std::min(cap, ABlock.MaxWidthPx);
  if (ABlock.MaxWidthPercent > 0) {
    const float v = ToBorderBoxWidth(a * ABlock.MaxWidthPercent / 100, chrome, sizing);
    if (v > 0) cap = std::min(cap, v);
  }
  THtmlColumnConstraints cols =
      BuildColumnConstraints(AContext, AModel, ABlock.TableColumnMinHints, ABlock.TableColumnMinPercentHints,
                             ABlock.TableColumnHints, ABlock.TableColumnPercentHints, fixed, pres, cap, AMeasureWidth);
  if (!fixed) NormalizeColumnPercents(cols, cap);
  double pctSum = 0;
  for (const THtmlTableColumnConstraint& c : cols) pctSum += c.PercentWidth;
  const float pct = float(std::clamp(pctSum / 100, 0.0, 1.0));
  const bool stacked = pres && !fixed && ABlock.WidthPx <= 0 && ABlock.WidthPercent <= 0 && IsStackedPresentationTable(AModel);
  const bool wide95 = pres && (ABlock.WidthPercent >= 95 || pct >= 0.95f);
  const bool wide80 = pres && (wide95 || ABlock.WidthPercent >= 80 || pct >= 0.8f);

  THtmlColumnWidths g0, g1, g2, g5, preferred, g3;
  BuildColumnSizingGuesses(cols, cap, fixed, g0, g1, g2, g5);
  BuildPreferredGuess(cols, g0, preferred);
  BuildPartialGrowthGuess(cols, g0, g1, g2, g3);
  const float spacing = ABlock.TableCellSpacing;
  THtmlTableWidthMetrics m;
  m.GridMinWidth = SumWidthsWithSpacing(g0, spacing);
  m.GridMaxWidth = SumWidthsWithSpacing(g5, spacing);
  if (!fixed) m.PercentGridMaxWidth = PercentGridMaxWidth(cols, spacing, AMeasureWidth);
  m.IntrinsicPreferredWidth = std::min(SumWidthsWithSpacing(preferred, spacing), cap);
  m.SoftPreferredWidth = std::min(SumWidthsWithSpacing(g2, spacing), cap);
  m.ContentPreferredWidth = std::min(SumWidthsWithSpacing(g3, spacing), cap);
  m.MinimumWidth = m.GridMinWidth;
  if (ABlock.MinWidthPercent > 0) m.MinimumWidth = std::max(m.MinimumWidth, ToBorderBoxWidth(a * ABlock.MinWidthPercent / 100, chrome, sizing));
  if (ABlock.MinWidthPx > 0) m.MinimumWidth = std::max(m.MinimumWidth, ABlock.MinWidthPx);

  float target = 0;
  if (ABlock.WidthPercent > 0) target = ToBorderBoxWidth(a * ABlock.WidthPercent / 100, chrome, sizing);
  else if (ABlock.WidthPx > 0) target = ABlock.WidthPx;
  if (target > 0) {
    m.UsedWidth = std::max(target, m.MinimumWidth);
  } else if (fixed) {
    m.UsedWidth = std::max(std::min(m.GridMaxWidth, a), m.MinimumWidth);
  } else if (!pres && std::none_of(cols.begin(), cols.end(), [](const THtmlTableColumnConstraint& c) {
               return c.Seeded || c.HasFixedWidth || c.PercentWidth > 0;
             })) {
    // A data table with no widths anywhere is as wide as its content wants, within the room.
    m.UsedWidth = std::max(m.MinimumWidth, std::min(a, m.GridMaxWidth));
    const float preferred = std::min(m.UsedWidth, cap);
    m.IntrinsicPreferredWidth = std::max(m.IntrinsicPreferredWidth, preferred);
    m.SoftPreferredWidth = std::max(m.SoftPreferredWidth, preferred);
    m.ContentPreferredWidth = std::max(m.ContentPreferredWidth, preferred);
  } else {
    const float base = std::max(m.SoftPreferredWidth, m.IntrinsicPreferredWidth);
    int k = 0;
    for (const THtmlTableColumnConstraint& c : cols)
      if (!c.HasFixedWidth && c.SpecifiedWidth <= 0 && c.PercentWidth <= 0 && c.IntrinsicPercentWidth <= 0) ++k;
    const int total = std::max(1, int(cols.size()));
    float pref = base + (m.ContentPreferredWidth - base) * (float(k) / float(total) * 0.75f + 0.25f);
    if (pres && pct > 0) pref = std::max(pref, cap * (pct * 0.18f + 0.78f));
    if (wide80) pref = std::max(pref, cap * (pct * 0.08f + 0.9f));
    if (wide95) pref = std::max(pref, cap);
    if (stacked && base < m.ContentPreferredWidth) pref = std::max(pref, base + (m.ContentPreferredWidth - base) * 0.9f);
    m.UsedWidth = std::max(m.MinimumWidth, std::min(a, std::max(base, pref)));
  }
  if (ABlock.MaxWidthPx > 0) m.UsedWidth = std::min(m.UsedWidth, ABlock.MaxWidthPx);
  if (ABlock.MaxWidthPercent > 0) m.UsedWidth = std::min(m.UsedWidth, ToBorderBoxWidth(a * ABlock.MaxWidthPercent / 100, chrome, sizing));
  m.UsedWidth = std::clamp(m.UsedWidth, m.MinimumWidth, std::max(m.MinimumWidth, a));
  if (wide80) m.UsedWidth = std::max(m.UsedWidth, std::min(a, cap * (pct * 0.06f + 0.92f)));
  if (wide95) m.UsedWidth = std::max(m.UsedWidth, std::min(a, cap));
  m.ColumnBudget = std::max(80.0f, m.UsedWidth - float(std::max<qsizetype>(0, cols.size() - 1)) * std::max(0.0f, spacing));
  return m;
}

THtmlColumnWidths ResolveTableColumnWidths(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
                                           float AAvailableWidth, int32_t AMinimumColumns, const QList<float>& ASeedWidths,
                                           float ACellSpacing, bool ALayoutFixed, bool APresentation, float AMeasureWidth,
                                           bool AFillWidth)
{
  const float a = AAvailableWidth;
  const int32_t n = std::max(ResolveTableColumnCount(AModel, AMinimumColumns), int32_t(ASeedWidths.size()));
  bool usable = n >= 1 && a > 0 && ASeedWidths.size() >= n;
  double sum = 0;
  for (int32_t i = 0; usable && i < n; ++i) {
    if (!(ASeedWidths[i] > 0)) usable = false;
    sum += ASeedWidths[i];
  }
  const double content = std::max(0.0, double(a) - double(std::max(0, n - 1)) * std::max(0.0f, ACellSpacing));
  const double tolerance = std::max(4.0, content * 0.04);
  if (usable && sum > 0 && std::abs(sum - content) <= tolerance) {
    THtmlColumnWidths out(n);
    for (int32_t i = 0; i < n; ++i) out[i] = std::max(1.0f, float(ASeedWidths[i] * content / sum));
    return out;
  }
  THtmlLayoutBlock block;
  block.TableColumnMinHints = AModel.ColumnMinHints;
  block.TableColumnMinPercentHints = AModel.ColumnMinPercentHints;
  block.TableColumnPercentHints = AModel.ColumnPercentHints;
  block.TableColumnHints = ASeedWidths;
  block.TableCellSpacing = ACellSpacing;
  block.TableLayoutFixed = ALayoutFixed;
  block.TableIsPresentation = APresentation;
  const THtmlTableWidthMetrics metrics = ComputeTableWidthMetrics(AContext, AModel, block, a, AMeasureWidth);
  QList<float> hints(n, 0);
  for (int32_t i = 0; i < n && i < ASeedWidths.size(); ++i) hints[i] = ASeedWidths[i];
  // The budget's floor of 80 px must not hand a small table's spacing to its columns: their sum
  // stays below the offered width less the spacing between them.
  float used = std::min(float(content), metrics.ColumnBudget);
  if (used <= 0) used = std::max(0.0f, metrics.ColumnBudget);
  // A table with a width of its own (and every fixed one) has its columns fill it, as in CSS; the
  // metrics above know nothing of that width and would give the columns their preferred share.
  if ((ALayoutFixed || AFillWidth) && a > 0)
    used = std::max(used, float(std::max(0.0, double(a) - double(std::max(0, n - 1)) * std::max(0.0f, ACellSpacing))));
  THtmlColumnConstraints cols =
      BuildColumnConstraints(AContext, AModel, AModel.ColumnMinHints, AModel.ColumnMinPercentHints, hints,
                             AModel.ColumnPercentHints, ALayoutFixed, APresentation, used, AMeasureWidth);
  // Content that cannot wrap narrower than the room (a nested table of no-wrap text) makes the
  // table overflow, as in browsers, instead of being squeezed into it; trusted cell widths still
  // give way.
  if (!ALayoutFixed) {
    double least = 0;
    for (const THtmlTableColumnConstraint& c : cols) least += c.ContentMinWidth;
    if (least > used + 0.5) {
      used = float(std::min(least, 1e7));
      cols = BuildColumnConstraints(AContext, AModel, AModel.ColumnMinHints, AModel.ColumnMinPercentHints, hints,
                                    AModel.ColumnPercentHints, ALayoutFixed, APresentation, used, AMeasureWidth);
    }
  }
  return SolveTableColumnWidths(cols, used, ALayoutFixed);
}
