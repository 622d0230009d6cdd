// The text half of the content interpreter: text operators, matrices, showing strings glyph by
// glyph, render modes with text clipping, and Type 3 glyph procedures.

#include "pdf/render/Folvane.Run.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Font.h"
#include "platform/rtl/FvRtl.Math.h"

#include <optional>

// Steps from the line matrix rather than FTm, so the width of text already shown on the line has
// no effect. The offset is multiplied in front and so counts in line space: a leading of 12 under
// a line matrix that scales by 2 moves down by 24 user units.
void TRun::NextLine()
{
  FTlm = TpdfMatrix::Translate(0, -FState.Leading).Multiply(FTlm);
  FTm = FTlm;
}

void TRun::TextOperator(const TpdfContentParser& P, std::string_view Op, TpdfDict* ARes)
{
  const std::vector<double>& n = FNumbers;  // filled by Execute for this operator
  if (Op == "BT") {
    FTm = FTlm = TpdfMatrix::Identity();
    FTextClip.Clear();
    FHasTextClip = false;
  } else if (Op == "ET") {
    // Clip modes only collect outlines while strings are shown. The clip takes effect here, so
    // strings within one text object do not cut each other. If no glyph was collected, the flag is
    // still false and the device clip stays as it was.
    if (FHasTextClip) FDev->ClipPath(FTextClip, FState.CTM, false);
    FHasTextClip = false;
  } else if (Op == "Tf") {
    FState.Font = FR->Fonts().Get(PdfDictDict(*FDoc, PdfDictDict(*FDoc, ARes, u"Font"), P.Name(0)));
    FState.FontSize = P.Number(1, 12);
  } else if (Op == "Tc") {
    FState.CharSpace = P.Number(0, 0);
  } else if (Op == "Tw") {
    FState.WordSpace = P.Number(0, 0);
  } else if (Op == "Tz") {
    FState.HScale = P.Number(0, 100) / 100;
  } else if (Op == "TL") {
    FState.Leading = P.Number(0, 0);
  } else if (Op == "Ts") {
    FState.Rise = P.Number(0, 0);
  } else if (Op == "Tr") {
    int mode = 0;
    if (!FvTryToInt(P.Number(0, 0), mode, true)) mode = -1;  // draws nothing, like any other bad mode
    FState.RenderMode = mode;
  } else if (Op == "Td" || Op == "TD") {
    const double tx = P.Number(0, 0), ty = P.Number(1, 0);
    // "0 -14 TD" stores a leading of 14, so a following T* repeats the same downward step.
    if (Op == "TD") FState.Leading = -ty;
    FTlm = TpdfMatrix::Translate(tx, ty).Multiply(FTlm);
    FTm = FTlm;
  } else if (Op == "Tm") {
    if (n.size() >= 6) FTlm = FTm = TpdfMatrix::Create(n[0], n[1], n[2], n[3], n[4], n[5]);
  } else if (Op == "T*") {
    NextLine();
  } else if (Op == "Tj") {
    if (const auto* s = PdfAs<TpdfString>(P.Operand(0))) ShowText(s->Bytes(), ARes);
  } else if (Op == "TJ") {
    auto* arr = PdfAs<TpdfArray>(P.Operand(0));
    if (!arr) return;
    // Numbers between strings are thousandths of the font size and are subtracted: 120 at size 10
    // with a horizontal scale of 1 shifts FTm by -1.2.
    for (int32_t i = 0; i < arr->Count(); ++i) {
      TpdfObject* item = arr->GetItem(i);
      if (const auto* s = PdfAs<TpdfString>(item))
        ShowText(s->Bytes(), ARes);
      else if (const auto* num = PdfAs<TpdfNumber>(item))
        FTm = TpdfMatrix::Translate(-num->Value() / 1000 * FState.FontSize * FState.HScale, 0).Multiply(FTm);
    }
  } else if (Op == "'" || Op == "\"") {
    if (Op == "\"") {
      FState.WordSpace = P.Number(0, 0);
      FState.CharSpace = P.Number(1, 0);
    }
    NextLine();
    if (P.OperandCount() > 0)
      if (const auto* s = PdfAs<TpdfString>(P.Operand(P.OperandCount() - 1))) ShowText(s->Bytes(), ARes);
  }
  // Everything else (BX, EX, MP, DP, ri, i, d0, d1, unknown operators) is skipped.
}

void TRun::ShowText(const QByteArray& ABytes, TpdfDict* AResources)
{
  TpdfFont* font = FState.Font;
  if (!font) return;
  const std::vector<TpdfCharCode> codes = font->ReadCodes(ABytes);
  // Charged before the mask is opened, so running out of budget here leaves nothing to undo.
  Charge(int64_t(codes.size()));
  const bool mask = FHiddenDepth == 0 && BeginMaskUse();
  // Plain filled glyphs outside the clip change nothing; the clip is fixed for this string.
  std::optional<TpdfRect> visible;
  if (FState.RenderMode == 0 && FHiddenDepth == 0 && font->Kind() != fkType3) visible = FDev->ClipBounds().Inflate(2);
  try {
    for (const TpdfCharCode& c : codes) {
      const double w = font->Width(c.Code);
      // Read from left to right: glyph units are scaled by size and horizontal scale and raised by
      // Rise, then go through the text matrix to user space and through the CTM to the device. It
      // is rebuilt for each code because FTm moves after every glyph.
      const TpdfMatrix trm = TpdfMatrix::Create(FState.FontSize * FState.HScale, 0, 0, FState.FontSize, 0, FState.Rise)
                                 .Multiply(FTm)
                                 .Multiply(FState.CTM);
      // Mode 3 and hidden content draw nothing, yet the advance below still runs, so that
      // following text lands in the right place.
      if (FState.RenderMode != 3) DrawGlyph(font, c.Code, trm, w, AResources, visible ? &*visible : nullptr);
      // Width 500 at size 12 with character spacing 1 advances by 0.5 * 12 + 1 = 7, or by 3.5 when
      // the horizontal scale is 0.5, since the scale covers the spacing too.
      const double tx = (w / 1000 * FState.FontSize + FState.CharSpace + (c.IsWordSpace ? FState.WordSpace : 0))
                      * FState.HScale;
      FTm = TpdfMatrix::Translate(tx, 0).Multiply(FTm);
    }
  } catch (...) {
    EndMaskUse(mask);
    throw;
  }
  EndMaskUse(mask);
}

void TRun::DrawGlyph(TpdfFont* AFont, uint32_t ACode, const TpdfMatrix& ATrm, double AWidth, TpdfDict* AResources,
                     const TpdfRect* AVisible)
{
  if (AFont->Kind() == fkType3) {
    if (FType3Depth > kMaxType3Depth || FHiddenDepth > 0) return;
    const QString name = AFont->GlyphName(ACode);
    if (name.isEmpty()) return;
    TpdfStream* proc = PdfResolveStream(*FDoc, PdfDictGet(*FDoc, PdfDictDict(*FDoc, AFont->Dict(), u"CharProcs"), name));
    if (!proc) return;
    Charge(64);
    TpdfDict* resources = PdfDictDict(*FDoc, AFont->Dict(), u"Resources");
    if (!resources) resources = AResources;
    // A glyph procedure must not disturb the text state it is drawn from.
    const TpdfMatrix tm = FTm, tlm = FTlm;
    const TpdfPath textClip = FTextClip;
    const bool hasTextClip = FHasTextClip;
    // Pushed before Run notes its stack base, so an unmatched Q in the glyph procedure cannot pop
    // this entry. The fill colour stays in FState and is what the procedure starts with.
    FStack.push_back(FState);
    ++FType3Depth;
    // ShowText has already opened the mask around the whole string; keeping it here would apply it
    // a second time inside the glyph.
    FState.SoftMask = nullptr;
    FState.CTM = AFont->FontMatrix().Multiply(ATrm);
    bool saved = false;
    auto finish = [&] {
      if (saved) FDev->Restore();
      --FType3Depth;
      FState = std::move(FStack.back());
      FStack.pop_back();
      FTm = tm;
      FTlm = tlm;
      FTextClip = textClip;
      FHasTextClip = hasTextClip;
    };
    try {
      FDev->Save();
      saved = true;
      Run(FDoc->StreamData(proc), resources);
    } catch (...) {
      try {
        finish();
      } catch (...) {
      }
      throw;
    }
    finish();
    return;
  }

  const TpdfRenderer::TGlyph* glyph = FR->CachedGlyph(AFont, ACode, AWidth);
  if (glyph == nullptr || FHiddenDepth > 0) return;
  const TpdfMatrix g = glyph->Matrix.Multiply(ATrm);
  if (AVisible != nullptr && AVisible->Intersect(g.ApplyRect(glyph->Bounds)).IsEmpty()) return;
  // A drawn glyph costs about as much as a few operators.
  Charge(4);
  const TpdfPath& path = glyph->Path;
  const int mode = FState.RenderMode;
  const bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6;
  const bool stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
  const bool clip = mode >= 4 && mode <= 7;
  if (fill) FDev->FillGlyph(path, glyph->Shape, g, FillColor(), FState.Blend);
  if (stroke || clip) {
    // g leads to device space, so the inverse CTM brings the outline back to user space.
    // StrokePath and the ClipPath call at ET both apply the CTM themselves, and the line width is
    // then scaled as for any other path.
    const TpdfPath user = path.Transformed(g.Multiply(FState.CTM.Invert()));
    if (stroke) FDev->StrokePath(user, FState.CTM, FState.Stroke, StrokeColor(), FState.Blend);
    if (clip) {
      FTextClip.Append(user);
      FHasTextClip = true;
    }
  }
}
