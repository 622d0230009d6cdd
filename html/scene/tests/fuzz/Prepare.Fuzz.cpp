// libFuzzer harness of scene preparation over generated block arrays: the first byte picks the
// width, then every 12 bytes make one block (kind, float, clear, position, margins, paddings,
// sizes, border, transform scale, a short text, escaping z-index, a form control). The kernel
// runs over the blocks first, as in the viewer. Preparation must end with finite rectangles and
// height and at most one item per block plus split containers and form controls; nothing may
// raise.
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/scene/FvHtml.Scene.Prepare.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

float Signed(uint8_t AByte, float AScale) { return (float(AByte) - 128) * AScale; }

bool Finite(const QRectF& R)
{
  return std::isfinite(R.left()) && std::isfinite(R.top()) && std::isfinite(R.width()) && std::isfinite(R.height());
}

const float kSpecial[] = {0.0f, -1.0f, 1e30f, -1e30f, NAN, INFINITY, 0.5f, 2.0f};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size < 13 || Size > 12 * 4096 + 1) return 0;
  const float Width = Data[0] == 255 ? NAN : float(Data[0]) * 4;
  QList<THtmlLayoutBlock> Blocks;
  int Controls = 0;
  for (size_t At = 1; At + 12 <= Size; At += 12) {
    const uint8_t* D = Data + At;
    THtmlLayoutBlock B;
    B.Kind = THtmlLayoutBlockKind(D[0] % 10);
    B.FloatKind = THtmlFloatKind((D[0] >> 4) % 3);
    B.ClearKind = THtmlClearKind((D[0] >> 6) % 4);
    B.PositionKind = THtmlPositionKind(D[1] % 3);
    B.Opacity = 1;
    B.MarginTop = Signed(D[2], 0.5f);
    B.MarginBottom = Signed(D[3], 0.5f);
    B.MarginLeft = Signed(D[4], 0.25f);
    B.PaddingTop = float(D[5] & 15);
    B.PaddingLeft = float(D[5] >> 4);
    B.WidthPx = (D[6] & 1) ? float(D[6]) * 8 : 0;
    B.HeightPx = (D[7] & 1) ? float(D[7]) * 2 : 0;
    B.BorderWidth = float(D[8] & 3);
    B.BackgroundColor = (D[8] & 4) ? 0xFF808080u : 0;
    B.HasTransform = D[8] & 8;
    B.TransformScaleX = kSpecial[(D[8] >> 4) & 7];
    B.TransformScaleY = kSpecial[D[9] & 7];
    B.HasPositionLeft = D[9] & 8;
    B.PositionLeftPx = Signed(D[10], 4);
    B.HasPositionTop = D[9] & 16;
    B.PositionTopPx = Signed(D[11], 4);
    B.HasEscapingPositiveZIndex = D[9] & 32;
    B.EscapingPositiveZIndex = 1;
    B.TableKey = (D[9] & 64) ? QStringLiteral("t") : QString();
    B.MetaText = QStringLiteral("ok");
    if (D[10] & 1) {
      THtmlLayoutRun R;
      R.Kind = mlrText;
      R.Text = QString(QChar(u'a' + D[11] % 26)).repeated(1 + D[10] % 12) + QStringLiteral(" word");
      R.SourceTextLength = int32_t(R.Text.size());
      B.Runs.append(R);
      if (!B.Cells.isEmpty() || B.Kind == mlbTableRow) B.Cells.append(R.Text);
    }
    if (D[9] & 128) {
      THtmlLayoutRun F;
      F.Kind = mlrFormControl;
      F.FormControlKind = hfckText;
      F.SourceNodeId = At;
      F.FormControlWidth = float(D[11]);
      F.FormControlHeight = 20;
      B.Runs.append(F);
      ++Controls;
    }
    Blocks.append(B);
  }
  const THtmlLayoutKernel Kernel = BuildHtmlLayoutKernel(Blocks, std::isfinite(Width) ? Width : 0);
  QList<THtmlPaintItem> Items;
  const float Height = BuildSceneItems(Blocks, Width, true, nullptr, Kernel, Items);
  if (!std::isfinite(Height)) std::abort();
  if (Items.size() > 2 * Blocks.size() + Controls) std::abort();
  for (int I = 0; I < Items.size(); ++I) {
    if (!Finite(Items[I].Rect) || Items[I].PaintOrder != I) std::abort();
    for (const THtmlTextLayoutToken& T : Items[I].TextTokens)
      if (!Finite(T.Rect)) std::abort();
  }
  return 0;
}
