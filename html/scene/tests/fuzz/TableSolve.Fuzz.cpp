// libFuzzer harness of the automatic table solve over generated rows: the first byte picks the
// width and the table's switches, then every 8 bytes make one cell (new row, column, spans,
// width and padding hints, a text, an image, a fixed height). The group pass runs first, as in
// the viewer; then the solve must end with finite rectangles, one rectangle per row, equal cell
// arrays no longer than the model's cells and at most 96 columns; nothing may raise.
#include "html/kernel/FvHtml.Kernel.TableCells.h"
#include "html/scene/FvHtml.Scene.TableSolve.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace {

bool Finite(const QRectF& R)
{
  return std::isfinite(R.left()) && std::isfinite(R.top()) && std::isfinite(R.width()) && std::isfinite(R.height());
}

const float kSpecial[] = {0.0f, -1.0f, 1e30f, -1e30f, NAN, INFINITY, 0.5f, 600.0f};
const int32_t kSpans[] = {0, 1, 2, 3, 65535, -1, 2147483647, 96};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 9 || Size > 8 * 4096 + 1) return 0;
  const uint8_t Head = Data[0];
  const float Width = (Head & 7) == 7 ? kSpecial[(Head >> 3) & 7] : float(Head & 7) * 150 + 40;
  QList<THtmlLayoutBlock> Rows;
  for (size_t At = 1; At + 8 <= Size; At += 8) {
    const uint8_t* D = Data + At;
    if (Rows.isEmpty() || (D[0] & 1)) {
      THtmlLayoutBlock B;
      B.Kind = mlbTableRow;
      B.TableKey = QStringLiteral("fuzz");
      B.TableRowIndex = int32_t(Rows.size());
      B.TableIsPresentation = Head & 8;
      B.TableLayoutFixed = Head & 16;
      B.FloatKind = THtmlFloatKind((Head >> 5) % 3);
      B.MarginLeftAuto = B.MarginRightAuto = Head & 128;
      B.WidthPx = (D[0] & 2) ? kSpecial[D[1] & 7] : 0;
      B.WidthPercent = (D[0] & 4) ? float(D[1] >> 1) : 0;
      B.TableCellSpacing = float(D[0] >> 5);
      B.TablePaddingLeft = B.TablePaddingTop = float((D[0] >> 3) & 3) * 4;
      if (D[1] & 1) B.TableBorderSideWidths = {kSpecial[D[2] & 7], float(D[3] & 7), kSpecial[(D[2] >> 3) & 7], float(D[3] >> 5)};
      B.TableHeightPx = (D[1] & 8) ? kSpecial[(D[1] >> 4) & 7] : 0;
      B.TableColumnHints = {float(D[2]) * 3, kSpecial[D[3] & 7]};
      B.TableColumnPercentHints = {float(D[3] >> 3) * 4};
      Rows.append(B);
    }
    THtmlLayoutBlock& B = Rows.last();
    THtmlLayoutCell C;
    C.ColumnIndex = (D[4] & 128) ? kSpans[D[4] & 7] : int32_t(B.CellItems.size());
    C.ColSpan = kSpans[(D[4] >> 3) & 7];
    C.RowSpan = kSpans[D[5] & 7];
    C.WidthPx = (D[5] & 8) ? float(D[6]) * 2 : 0;
    C.WidthPercent = (D[5] & 16) ? float(D[6] & 127) : 0;
    C.PaddingLeft = C.PaddingRight = float(D[5] >> 5) * 8;
    C.PaddingLeftPercent = (D[7] & 64) ? 10 : 0;
    C.HeightPx = (D[7] & 1) ? kSpecial[(D[7] >> 1) & 7] : 0;
    C.FontSize = float(D[6] & 31);
    C.Text = QString(int(D[7] >> 4) * 3, QChar(u'a' + (D[6] % 26)));
    if (D[7] & 32) C.ImageUrl = QStringLiteral("https://example.com/i%1.png").arg(D[6]);
    C.ImageWidth = float(D[2]);
    C.ImageHeight = float(D[3]);
    B.CellItems.append(C);
    B.Cells.append(C.Text);
    B.TableColumnCount = int32_t(B.CellItems.size());
  }
  const THtmlTableGroupMetricsMap Map = BuildTableGroupMetrics(Rows, Width, Head & 64);
  THtmlSolvedTableLayout L;
  SolveAutoTableLayout(L, Rows, 0, 0, Width, 0, Width, &Map, nullptr, THtmlLayoutKernel(), -1);
  bool Ok = Finite(L.Rect) && L.TableRowRects.size() == Rows.size() && L.TableColumnWidths.size() <= kMaxKernelTableColumns &&
            L.CellRects.size() == L.Cells.size() && L.CellRects.size() == L.CellItems.size() &&
            L.CellRects.size() == L.TableCells.size() && L.CellRects.size() <= L.TableModel.Cells.size();
  for (const QRectF& R : L.TableRowRects) Ok = Ok && Finite(R);
  for (const QRectF& R : L.CellRects) Ok = Ok && Finite(R);
  if (!Ok) {
    std::fprintf(stderr, "%g %g %g %g\n", L.Rect.left(), L.Rect.top(), L.Rect.width(), L.Rect.height());
    std::fprintf(stderr, "rect %d rows %d/%d cols %d cells %d/%d/%d/%d model %d\n", int(Finite(L.Rect)),
                 int(L.TableRowRects.size()), int(Rows.size()), int(L.TableColumnWidths.size()), int(L.CellRects.size()),
                 int(L.Cells.size()), int(L.CellItems.size()), int(L.TableCells.size()), int(L.TableModel.Cells.size()));
    std::abort();
  }
  return 0;
}
