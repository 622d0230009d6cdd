// libFuzzer harness of the layout kernel: the bytes become a block array (16 bytes a block: kind,
// flags, parent choice, lengths picked from a table that holds NaN, infinities, huge and negative
// values) and a viewport width. Every block must get a fragment, every box must be finite and
// every child list must match the parent links.
#include "html/kernel/FvHtml.Kernel.Driver.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// Bytes 0 to 7 pick a special value, the rest count up in steps of 4 from zero: 8 gives 0, 9 gives
// 4 and 255 gives 988.
float Length(uint8_t AByte)
{
  static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 65535, -1, 0};
  return AByte < 8 ? kSpecial[AByte] : float(AByte - 8) * 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  // Byte 0 is the viewport, so one byte is enough for a run with no blocks; the upper limit keeps
  // a run to 4095 blocks.
  if (Size < 1 || Size > (1u << 16)) return 0;
  QList<THtmlLayoutBlock> Blocks;
  // A tail shorter than 16 bytes is ignored, so D[0] to D[15] stay inside the input.
  for (size_t At = 1; At + 16 <= Size; At += 16) {
    const uint8_t* D = Data + At;
    THtmlLayoutBlock B;
    B.Kind = THtmlLayoutBlockKind(D[0] % 10);
    B.IsFlexContainer = D[1] & 1;
    B.IsGridContainer = D[1] & 2;
    B.FlexDirection = D[1] & 4 ? mfdColumn : mfdRow;
    B.FlexWrap = D[1] & 8 ? mfwWrap : mfwNoWrap;
    // The float kind takes the whole upper half of the byte and so shares bits 6 and 7 with the
    // position kind: 0x50 gives 5 % 3 = 2 here and 1 below.
    B.FloatKind = THtmlFloatKind((D[1] >> 4) % 3);
    B.PositionKind = THtmlPositionKind((D[1] >> 6) % 3);
    B.FlexJustify = THtmlFlexJustifyKind(D[2] % 6);
    B.FlexAlignItems = THtmlFlexAlignItemsKind((D[2] >> 3) % 5);
    B.PositionCenterX = D[2] & 0x40;
    B.HasPositionLeft = B.HasPositionTop = D[2] & 0x80;
    // Parent: one of the earlier blocks, or none.
    const int Parent = Blocks.isEmpty() || D[3] == 255 ? -1 : int(D[3] % Blocks.size());
    // The parent is an earlier block, so the paths cannot form a cycle. The block's own index ends
    // its path and keeps it unique, as in x[0]/x[2].
    B.ParentNodePath = Parent >= 0 ? Blocks[Parent].SourceNodePath : QString();
    B.SourceNodePath = (Parent >= 0 ? B.ParentNodePath + u'/' : QString()) + QStringLiteral("x[%1]").arg(Blocks.size());
    // The top three bits name the table, so blocks can share one of eight keys, t0 to t7, whatever
    // their parents are.
    B.TableKey = D[4] & 1 ? QStringLiteral("t%1").arg(D[4] >> 5) : QString();
    B.TableSectionKind = THtmlLayoutTableSectionKind((D[4] >> 1) % 3);
    B.TableColumnCount = D[4] & 0x10 ? 65535 : D[4] % 5;
    B.WidthPx = Length(D[5]);
    B.WidthPercent = Length(D[6]) / 4;
    B.MinWidthPx = B.MaxWidthPx = Length(D[7]);
    B.HeightPx = Length(D[8]);
    B.MarginTop = B.MarginBottom = Length(D[9]);
    B.MarginLeft = B.MarginRight = Length(D[10]);
    B.PaddingLeft = B.PaddingTop = Length(D[11]);
    B.PaddingLeftPercent = Length(D[12]) / 8;
    B.BorderWidth = Length(D[13]) / 8;
    B.FlexGrow = Length(D[14]) / 16;
    B.FlexShrink = Length(D[15]) / 16;
    B.FlexBasisPx = Length(D[14]);
    B.FlexGap = Length(D[15]);
    B.FontSize = Length(D[12]);
    B.LineHeight = Length(D[13]);
    B.PositionLeftPx = B.PositionTopPx = Length(D[9]);
    B.MetaText = QString(D[5] % 40, u'w');
    if (D[6] & 1) {
      // The span runs from 0 to 255 and the column from -128 to 127, so zero spans and negative
      // columns reach the kernel too.
      THtmlLayoutCell C;
      C.Text = QStringLiteral("cell text");
      C.ColSpan = D[7];
      C.ColumnIndex = int(D[8]) - 128;
      C.FontSize = Length(D[9]);
      B.CellItems.append(C);
    }
    Blocks.append(B);
  }
  const THtmlLayoutKernel K = RunLayoutKernel(Blocks, Length(Data[0]) * 4);
  if (K.BlockToFragmentIndexes.size() != Blocks.size()) std::abort();
  // Index 0 is refused as well: a block must have a fragment other than the first one.
  for (const int F : K.BlockToFragmentIndexes)
    if (F < 1 || F >= K.Fragments.size()) std::abort();
  for (qsizetype I = 0; I < K.Fragments.size(); ++I) {
    const THtmlNgFragment& F = K.Fragments[I];
    for (const float V : {F.Bounds.Left, F.Bounds.Top, F.Bounds.Right, F.Bounds.Bottom, F.BorderBox.Left, F.BorderBox.Bottom,
                          F.ContentBox.Right, F.ContentBox.Bottom, F.InlineSize, F.BlockSize})
      if (!std::isfinite(V)) std::abort();
    // Fragment 0 alone may lack a parent. The sign is tested first, so a negative index never
    // reaches the lookup.
    if (I > 0 && (F.ParentIndex < 0 || !K.Fragments[F.ParentIndex].ChildIndexes.contains(int32_t(I)))) std::abort();
  }
  if (!std::isfinite(K.EstimatedContentHeight)) std::abort();
  return 0;
}
