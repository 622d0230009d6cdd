/*
 * Divides a table's content width into columns and appends a constraint space and a fragment for
 * the cells of its rows to the kernel. EmitTableRowCells does this for one placed row, optionally
 * reusing the columns kept in a memo; EmitDetachedTableStructure walks all blocks and creates a
 * wrapper and sections where they are missing before it adds cells. Both take the columns from the
 * table's first row alone and pass over rows that already have cell fragments, so the second can
 * run after the first. Spaces and fragments refer to each other by list index, so a space is
 * appended before the fragment that names it.
 */
#include "html/kernel/FvHtml.Kernel.TableCells.h"

#include "html/kernel/FvHtml.Kernel.TableIntrinsic.h"

#include <algorithm>
#include <cmath>

namespace {

// NaN and infinity become 0 here and in Finite, so that one bad style value cannot spread through
// the width sums. Pos also cuts negatives; Finite lets them through.
float Pos(float AValue) { return std::isfinite(AValue) ? std::max(0.f, AValue) : 0.f; }
float Finite(float AValue) { return std::isfinite(AValue) ? AValue : 0.f; }

// The longest part between spaces, tabs and line breaks (each part trimmed), or the whole length.
int LongestPart(const QString& AText)
{
  // The loop runs one step past the end and reads a space there, which closes the last part: "ab
  // cdef" closes parts at 2 and 7 and gives 4. Text with nothing but separators leaves Best at 0
  // and counts with its full length.
  int Best = 0;
  qsizetype Start = 0;
  for (qsizetype I = 0; I <= AText.size(); ++I) {
    const char16_t C = I < AText.size() ? AText[I].unicode() : u' ';
    if (C != u' ' && C != u'\t' && C != u'\n' && C != u'\r') continue;
    Best = std::max(Best, int(QStringView(AText).mid(Start, I - Start).trimmed().size()));
    Start = I + 1;
  }
  return Best == 0 ? int(AText.size()) : Best;
}

float SpacingOf(const THtmlLayoutBlock& ARow) { return ARow.TableBorderCollapse ? 0.f : Pos(ARow.TableCellSpacing); }
// Between rows: the vertical spacing, which border-spacing with two values sets apart.
float RowSpacingOf(const THtmlLayoutBlock& ARow) { return ARow.TableBorderCollapse ? 0.f : Pos(TableRowSpacingOf(ARow)); }

// ASpacing lies between columns, ARowSpacing between the rows a cell spans.
void EmitCells(THtmlLayoutKernel& K, const QList<THtmlLayoutBlock>& ABlocks, int32_t ARow, int32_t AFragment,
               const THtmlKernelTableColumns& AColumns, float ASpacing, float ARowSpacing)
{
  const THtmlLayoutBlock& R = ABlocks[ARow];
  const auto N = int32_t(AColumns.Widths.size());
  if (N <= 0) return;
  for (qsizetype M = 0; M < R.CellItems.size(); ++M) {
    const THtmlLayoutCell& Cell = R.CellItems[M];
    // Continuations get no fragment, but M still counts them: the number in the path is the index
    // in CellItems, not the count of emitted cells.
    if (Cell.IsSpanContinuation) continue;
    // A copy, not a reference, because appending the cell fragment below can move the list's
    // storage.
    const TRectF Rr = K.Fragments[AFragment].ContentBox;
    // A column index outside the table lands in the nearest existing column. N is at least 1 here,
    // which the clamp needs.
    const int32_t Kc = std::clamp(Cell.ColumnIndex, 0, N - 1);
    const int32_t S = ClampCellColumnSpan(Cell.ColSpan);
    float W = 0;
    // A spanning cell also covers the gaps between its columns: widths 100 and 50 with spacing 4
    // give 154. A span running past the last column is cut there.
    for (int32_t C = Kc; C < Kc + S && C < N; ++C) W += AColumns.Widths[C] + (C > Kc ? ASpacing : 0);
    const float Rh = std::max(1.f, Rr.Height());
    // This row's height stands in for every row spanned: height 20, span 3 and row spacing 2 give
    // 64. A span of 0 or less counts as one row.
    const float H =
        Cell.RowSpan < 2 ? Rh : Rh * float(std::min(Cell.RowSpan, 65535)) + ARowSpacing * float(std::min(Cell.RowSpan, 65535) - 1);
    const float X = Rr.Left + AColumns.Offsets[Kc];
    const TRectF Cr{X, Rr.Top, X + std::max(1.f, W), Rr.Top + H};
    // Built in one piece: ten thousand cells a key make the arg() form show.
    QString Path;
    // The prefix takes 6 characters, the number at most 19 digits and the bracket 1, so 28 extra
    // characters avoid any regrowth.
    Path.reserve(R.SourceNodePath.size() + 28);
    Path += R.SourceNodePath;
    Path += u"/cell[";
    Path += QString::number(M);
    Path += u']';
    THtmlNgConstraintSpace Sp;
    Sp.ParentIndex = K.Fragments[AFragment].ConstraintSpaceIndex;
    Sp.OwnerBlockIndex = ARow;
    // The fragment does not exist yet: it needs this space's index, so the space has to be
    // appended first.
    Sp.OwnerFragmentIndex = -1;
    Sp.Kind = mncsTableCellFormattingContext;
    Sp.OwnerNodePath = Path;
    Sp.FormattingContextPath = R.FormattingContextPath;
    Sp.AvailableInlineSize = Cr.Width();
    Sp.OriginX = Cr.Left;
    Sp.OriginY = Cr.Top;
    Sp.IsFormattingContextRoot = true;
    K.ConstraintSpaces.append(Sp);
    const auto Space = int32_t(K.ConstraintSpaces.size() - 1);
    const int32_t F =
        AppendKernelFragment(K, AFragment, Space, -1, Path, R.FormattingContextPath, mnfTableCell, Cr, Cr.Width(), Cr.Height(), true);
    // The paddings as ResolveCellPaddingPercents gives them, without copying the whole cell.
    const float Cw = Cr.Width();
    const float Bw = Finite(Cell.BorderWidth);
    // Percent paddings are taken of the cell's own width on all four sides, top and bottom
    // included, and the uniform border width is added to each.
    K.Fragments[F].ContentBox =
        InsetRectClamped(Cr, Finite(PaddingWithPercent(Cell.PaddingLeft, Cell.PaddingLeftPercent, Cw)) + Bw,
                         Finite(PaddingWithPercent(Cell.PaddingTop, Cell.PaddingTopPercent, Cw)) + Bw,
                         Finite(PaddingWithPercent(Cell.PaddingRight, Cell.PaddingRightPercent, Cw)) + Bw,
                         Finite(PaddingWithPercent(Cell.PaddingBottom, Cell.PaddingBottomPercent, Cw)) + Bw);
  }
}

bool Valid(const THtmlLayoutKernel& K, int32_t F) { return F >= 0 && F < K.Fragments.size(); }

}  // namespace

// The lower bound of 1 keeps the column lists from ever being empty, so indexing with N - 1 stays
// valid even when a row states no columns.
int32_t ClampTableColumnCount(int32_t ACount) { return std::clamp(ACount, 1, kMaxKernelTableColumns); }
int32_t ClampCellColumnSpan(int32_t ASpan) { return std::clamp(ASpan, 1, kMaxKernelTableColumns); }

const char* TableSectionTagName(THtmlLayoutTableSectionKind AKind)
{
  return AKind == mtsHead ? "thead" : AKind == mtsFoot ? "tfoot" : "tbody";
}

// Takes the largest of several lower bounds: stated minimum, pixel width, image width, a nested
// table's width and the longest unbreakable part of the text. Text width is estimated from the
// font size, not measured.
float EstimateCellMinWidth(const THtmlLayoutCell& C, float AAvailableWidth)
{
  const float Insets = Finite(CellHorizontalChrome(C));
  float R = Pos(C.MinWidthPx);
  if (C.WidthPx > 0) R = std::max(R, Finite(C.WidthPx));
  if (C.ImageWidth > 0) R = std::max(R, Finite(C.ImageWidth));
  QString Html = C.NestedHtml.trimmed();
  if (Html.isEmpty()) Html = C.ContentHtml.trimmed();
  if (!Html.isEmpty()) {
    // The same nested-table width hint the cell intrinsic widths of painted tables read.
    const float B = ExtractExplicitTableWidth(Html);
    // The available width caps the hint with its insets: a nested table stated as 600 wide asks
    // for only 320 when 320 is available.
    if (B > 0) R = std::max(R, std::min(Finite(AAvailableWidth), B + Insets));
  }
  QString Text = C.Text.trimmed();
  if (Text.isEmpty()) Text = C.ContentHtml.trimmed();
  if (Text.isEmpty()) Text = C.NestedHtml.trimmed();
  if (!Text.isEmpty()) {
    // An average character is taken as 0.54 of the font size, and at least 4 wide. At size 16
    // without letter spacing that is 8.64, so a longest part of 10 characters needs 86.4 plus the
    // insets.
    const float Adv = std::max(4.f, 0.54f * Finite(C.FontSize) + Pos(C.LetterSpacing));
    R = std::max(R, float(LongestPart(Text)) * Adv + Insets);
  }
  return Finite(R);
}

// Keeps two values per column, a minimum and a wanted width. Hints set both, the cells of this row
// raise them, then spare width is handed out or an excess taken back without going below the
// minimums.
THtmlKernelTableColumns ComputeTableColumnWidths(const THtmlLayoutBlock& Row, float AAvailableWidth)
{
  const float Available = Finite(AAvailableWidth);
  // The list sizes are capped before they are narrowed to 32 bits, so a huge size cannot turn
  // negative; the clamp then limits the count to the column maximum.
  const int32_t N = ClampTableColumnCount(std::max({int32_t(std::min<qsizetype>(Row.TableColumnHints.size(), 1 << 20)),
                                                    int32_t(std::min<qsizetype>(Row.TableColumnPercentHints.size(), 1 << 20)),
                                                    int32_t(std::min<qsizetype>(Row.TableColumnMinHints.size(), 1 << 20)),
                                                    int32_t(std::min<qsizetype>(Row.TableColumnMinPercentHints.size(), 1 << 20)),
                                                    Row.TableColumnCount}));
  const float T = SpacingOf(Row);
  // Percent hints refer to the width left after the gaps: 600 with three columns and spacing 10
  // leaves 580. The floor of 24 keeps the later divisions and scaling on a positive number.
  const float U = std::max(24.f, Available - T * float(std::max(0, N - 1)));
  QList<float> Min(N, 0), Width(N, 0);
  for (int32_t K = 0; K < N; ++K) {
    if (K < Row.TableColumnMinHints.size()) Min[K] = Pos(Row.TableColumnMinHints[K]);
    if (K < Row.TableColumnMinPercentHints.size()) Min[K] = std::max(Min[K], Finite(U * Row.TableColumnMinPercentHints[K] * 0.01f));
    Width[K] = Min[K];
    if (K < Row.TableColumnHints.size()) Width[K] = std::max(Width[K], Finite(Row.TableColumnHints[K]));
    if (K < Row.TableColumnPercentHints.size()) Width[K] = std::max(Width[K], Finite(U * Row.TableColumnPercentHints[K] * 0.01f));
  }
  for (const THtmlLayoutCell& Cell : Row.CellItems) {
    if (Cell.IsSpanContinuation) continue;
    const int32_t S = ClampCellColumnSpan(Cell.ColSpan);
    const float W = EstimateCellMinWidth(Cell, Available);
    if (W <= 0) continue;
    const int32_t K = std::clamp(Cell.ColumnIndex, 0, N - 1);
    // The gaps inside a span already supply part of the cell's width: a need of 100 over three
    // columns with spacing 5 leaves 90 for the columns.
    float Need = std::max(0.f, W - T * float(std::max(0, S - 1)));
    if (S == 1) {
      Min[K] = std::max(Min[K], Need);
      Width[K] = std::max(Width[K], Min[K]);
      continue;
    }
    // Need becomes what the minimums of the spanned columns still lack, and Z counts those with no
    // width so far. Cells are taken in order, so a later cell sees what earlier ones have raised.
    const int32_t End = std::min(N, K + S);
    int Z = 0;
    for (int32_t C = K; C < End; ++C) {
      Need -= Min[C];
      Z += Width[C] <= 0;
    }
    if (Need <= 0) continue;
    // Columns without a width take the whole lack and the others keep theirs. A need of 100 over
    // columns of 40 and 0 leaves 60, all of it for the second column.
    const float Share = Z >= 1 ? Need / float(Z) : Need / float(S);
    for (int32_t C = K; C < End; ++C) {
      if (Z >= 1 && Width[C] > 0) continue;
      Min[C] += Share;
      Width[C] = std::max(Width[C], Min[C]);
    }
  }
  float P = 0;
  int Z = 0;
  for (const float W : Width) {
    if (W > 0) P += W;
    else ++Z;
  }
  // When every column has a width, the spare is split evenly, not in proportion: 300 and 100 in
  // 600 become 400 and 200. Otherwise the columns without a width share it, at least 24 each even
  // if nothing is left.
  const float D = U - P;
  if (Z == 0 && D > 0) {
    for (float& W : Width) W += D / float(N);
  } else if (Z >= 1) {
    for (int32_t K = 0; K < N; ++K)
      if (Width[K] <= 0) Width[K] = std::max(Min[K], std::max(24.f, D / float(Z)));
  }
  float Total = 0;
  for (const float W : Width) Total += W;
  if (Total > U && Total > 0) {
    // Scaling stops at the minimums, so the sum may still be too large; the second loop takes the
    // rest from left to right out of columns above their minimum. With 100 usable, widths 100 and
    // 100 and minimums 80 and 0, scaling gives 80 and 50, then the second is cut to 20. If the
    // minimums alone exceed the usable width, the table stays wider.
    for (int32_t K = 0; K < N; ++K) Width[K] = std::max(Min[K], Width[K] * U / Total);
    float E = -U;
    for (const float W : Width) E += W;
    for (int32_t K = 0; K < N && E > 0; ++K) {
      const float Cut = std::min(std::max(0.f, Width[K] - Min[K]), E);
      Width[K] -= Cut;
      E -= Cut;
    }
  }
  THtmlKernelTableColumns Out;
  Out.Widths = Width;
  Out.Offsets.resize(N);
  // The first offset stays 0 from the resize; widths 100 and 50 with spacing 4 give offsets 0 and
  // 104.
  for (int32_t K = 0; K + 1 < N; ++K) Out.Offsets[K + 1] = Out.Offsets[K] + Width[K] + T;
  return Out;
}

void EmitTableRowCells(THtmlLayoutKernel& K, const QList<THtmlLayoutBlock>& ABlocks, int32_t ARowIndex, int32_t ARowFragment,
                       int32_t AFirstRow, const TRectF& ATableContent, THtmlKernelTableColumnsMemo* AMemo)
{
  if (ARowIndex < 0 || ARowIndex >= ABlocks.size() || !Valid(K, ARowFragment)) return;
  // Makes a repeated call for the same row harmless: its cells are not added twice.
  if (FragmentHasChildOfKind(K, ARowFragment, mnfTableCell)) return;
  // Written as a negated comparison so that a NaN width is turned away as well; the height test
  // below does the same.
  if (AFirstRow < 0 || AFirstRow >= ABlocks.size() || !(ATableContent.Width() > 0)) return;
  if (!(K.Fragments[ARowFragment].ContentBox.Height() > 0)) return;
  const THtmlLayoutBlock& First = ABlocks[AFirstRow];
  const float Width = std::max(1.f, ATableContent.Width());
  if (!AMemo) {
    EmitCells(K, ABlocks, ARowIndex, ARowFragment, ComputeTableColumnWidths(First, Width), SpacingOf(First), RowSpacingOf(First));
    return;
  }
  // The key is only the first row's index and the width, so a memo must not be carried over to
  // another block list. Its initial FirstRow of -1 matches no row, since negative indexes have
  // returned above.
  if (AMemo->FirstRow != AFirstRow || AMemo->Width != Width) {
    AMemo->FirstRow = AFirstRow;
    AMemo->Width = Width;
    AMemo->Columns = ComputeTableColumnWidths(First, Width);
  }
  EmitCells(K, ABlocks, ARowIndex, ARowFragment, AMemo->Columns, SpacingOf(First), RowSpacingOf(First));
}

void EmitDetachedTableStructure(THtmlLayoutKernel& K, const QList<THtmlLayoutBlock>& ABlocks)
{
  const auto Count = int32_t(ABlocks.size());
  // Blocks beyond the mapping give -1, which Valid rejects.
  const auto FragmentOf = [&](int32_t B) { return B < K.BlockToFragmentIndexes.size() ? K.BlockToFragmentIndexes[B] : -1; };
  for (int32_t F = 0; F < Count;) {
    const THtmlLayoutBlock& Head = ABlocks[F];
    const QString Key = Head.TableKey.trimmed();
    if (Head.Kind != mlbTableRow || Key.isEmpty()) {
      ++F;
      continue;
    }
    int32_t Last = F;
    // A table is a run of neighbouring row blocks whose trimmed keys agree, ignoring case. Any
    // other block in between ends it, even if the same key follows later.
    while (Last + 1 < Count && ABlocks[Last + 1].Kind == mlbTableRow &&
           ABlocks[Last + 1].TableKey.trimmed().compare(Key, Qt::CaseInsensitive) == 0)
      ++Last;
    const int32_t G = FragmentOf(F);
    // Without a fragment for its first row there is no place to take the table's geometry from, so
    // the whole run is skipped.
    if (!Valid(K, G)) {
      F = Last + 1;
      continue;
    }
    const int32_t Q = K.Fragments[G].ParentIndex;
    int32_t Wrapper = -1, Space = -1;
    TRectF Tc;
    // The row already sits in a section inside a wrapper, so that wrapper's space and content box
    // are used and no second wrapper is made.
    if (Valid(K, Q) && K.Fragments[Q].Kind == mnfTableSection && Valid(K, K.Fragments[Q].ParentIndex) &&
        K.Fragments[K.Fragments[Q].ParentIndex].Kind == mnfTableWrapper) {
      Wrapper = K.Fragments[Q].ParentIndex;
      Space = K.Fragments[Wrapper].ConstraintSpaceIndex;
      Tc = K.Fragments[Wrapper].ContentBox;
    } else {
      // The new wrapper takes the first row's rectangle and the row's own parent. The bounds are
      // copied because the append below can move the fragments.
      const TRectF Fb = K.Fragments[G].Bounds;
      THtmlNgConstraintSpace Sp;
      Sp.ParentIndex = Valid(K, Q) ? K.Fragments[Q].ConstraintSpaceIndex : -1;
      Sp.OwnerBlockIndex = F;
      Sp.OwnerFragmentIndex = -1;
      Sp.Kind = mncsTableFormattingContext;
      Sp.OwnerNodePath = Key;
      Sp.FormattingContextPath = Head.FormattingContextPath;
      Sp.AvailableInlineSize = Fb.Width();
      Sp.OriginX = Fb.Left;
      Sp.OriginY = Fb.Top;
      Sp.IsFormattingContextRoot = true;
      K.ConstraintSpaces.append(Sp);
      Space = int32_t(K.ConstraintSpaces.size() - 1);
      Wrapper = AppendKernelFragment(K, Q, Space, -1, Key, Head.FormattingContextPath, mnfTableWrapper, Fb, Fb.Width(), Fb.Height(), true);
      const float Bw = Finite(Head.BorderWidth);
      Tc = InsetRectClamped(Fb, Finite(Head.PaddingLeft) + Bw, Finite(Head.PaddingTop) + Bw, Finite(Head.PaddingRight) + Bw,
                            Finite(Head.PaddingBottom) + Bw);
      K.Fragments[Wrapper].ContentBox = Tc;
    }
    // Worked out once for the run, so that the cells of all its rows line up.
    const THtmlKernelTableColumns Columns = ComputeTableColumnWidths(Head, std::max(1.f, Tc.Width()));
    const float T = SpacingOf(Head), Tv = RowSpacingOf(Head);
    int32_t Section = -1;
    THtmlLayoutTableSectionKind Kind = mtsBody;
    for (int32_t J = F; J <= Last; ++J) {
      const int32_t O = FragmentOf(J);
      if (!Valid(K, O) || FragmentHasChildOfKind(K, O, mnfTableCell)) continue;
      const int32_t P = K.Fragments[O].ParentIndex;
      // A row that is already in a section makes that section and its kind the current ones, and
      // these decide whether the next loose row opens a new section.
      if (Valid(K, P) && K.Fragments[P].Kind == mnfTableSection) {
        Section = P;
        Kind = ABlocks[J].TableSectionKind;
      } else if (Section < 0 || Kind != ABlocks[J].TableSectionKind) {
        Kind = ABlocks[J].TableSectionKind;
        const QString Path = Key + u'/' + QLatin1String(TableSectionTagName(Kind));
        const TRectF Ob = K.Fragments[O].Bounds;
        THtmlNgConstraintSpace Sp;
        Sp.ParentIndex = Space;
        Sp.OwnerBlockIndex = J;
        Sp.OwnerFragmentIndex = -1;
        Sp.Kind = mncsTableSectionFormattingContext;
        Sp.OwnerNodePath = Path;
        Sp.FormattingContextPath = Key;
        Sp.AvailableInlineSize = Tc.Width();
        Sp.OriginX = Tc.Left;
        Sp.OriginY = Ob.Top;
        Sp.IsFormattingContextRoot = true;
        K.ConstraintSpaces.append(Sp);
        Section = AppendKernelFragment(K, Wrapper, int32_t(K.ConstraintSpaces.size() - 1), -1, Path, Key, mnfTableSection, Ob, Tc.Width(),
                                       Ob.Height(), true);
        K.Fragments[O].ParentIndex = Section;
      }
      EmitCells(K, ABlocks, J, O, Columns, T, Tv);
    }
    F = Last + 1;
  }
}
