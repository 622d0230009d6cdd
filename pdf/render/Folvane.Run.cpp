/*
 * Interprets a PDF content stream: Run parses operators one by one, handles q, Q and colour
 * locking itself, and passes the rest to Execute, which changes FState, builds FPath or paints,
 * and leaves what it does not know to TextOperator. Forms and Type 3 glyphs come back into Run
 * with their own data, sharing the state stack, the number buffer and the work budget. Each level
 * therefore has to unwind exactly what it pushed, also when an exception passes through. Painting
 * is bracketed by BeginMaskUse and EndMaskUse, and hidden marked content suppresses drawing while
 * state changes continue.
 */
#include "pdf/render/Folvane.Run.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/text/Folvane.ColorSpace.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Font.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>

namespace {

// Maps a cap or join number to 0..2, the range the enum casts rely on. 7 becomes 2 and -3 becomes
// 0; where the conversion fails, a huge positive value gives 2, and a negative one or NaN gives 0.
int ClampedEnum(double AValue)
{
  int v = 0;
  if (!FvTryToInt(AValue, v, true)) v = AValue > 0 ? 2 : 0;
  return std::clamp(v, 0, 2);
}

// Needs at least six entries; the caller checks the count, as nothing is checked here.
TpdfMatrix MatrixOf(const std::vector<double>& N)
{
  return TpdfMatrix::Create(N[0], N[1], N[2], N[3], N[4], N[5]);
}

// Lists the operators that Run drops while colours are locked. Setting a pattern goes through scn
// and SCN, so it is covered as well.
bool IsColorOperator(std::string_view Op)
{
  return Op == "g" || Op == "G" || Op == "rg" || Op == "RG" || Op == "k" || Op == "K" || Op == "cs"
      || Op == "CS" || Op == "sc" || Op == "scn" || Op == "SC" || Op == "SCN";
}

}  // namespace

TRun::TRun(TpdfRenderer* ARenderer, TpdfDevice* ADevice)
    : FR(ARenderer), FDev(ADevice), FDoc(ARenderer->Document())
{
}

TRun::~TRun() = default;

// The units are deducted before the test, so a budget of exactly 0 is still fine and the next unit
// throws. Once negative, the counter makes further charges throw too, which ends nested streams as
// well as the outer one. FBudget must point to a counter before the first call.
void TRun::Charge(int64_t AUnits)
{
  *FBudget -= AUnits;
  if (*FBudget < 0) throw EpdfRenderBudget(QStringLiteral("Arbeitsbudget der Seite erschöpft."));
}

// Returns a reference to a shared member that the next operator overwrites, including operators of
// a nested Run. Use the values before painting anything, or copy them. Operands that are not
// numbers are left out, so indexes can differ from those of P.Number: for "/F1 12 Tf" the size is
// entry 0 here but operand 1 there.
const std::vector<double>& TRun::NumberOperands(const TpdfContentParser& P)
{
  FNumbers.clear();
  for (const auto& o : P.Operands())
    if (const auto* n = PdfAs<TpdfNumber>(o.get())) FNumbers.push_back(n->Value());
  return FNumbers;
}

void TRun::ResetStateForAnnotation()
{
  FState = TGState{};
  FState.CTM = TpdfMatrix{0, 0, 0, 0, 0, 0};
  FState.Stroke = TpdfStrokeStyle{0, lcButt, ljMiter, 0, {}, 0};
  FState.FillAlpha = FState.StrokeAlpha = 0;
  FState.HScale = 0;
  FState.Blend.clear();
}

void TRun::Run(const QByteArray& AData, TpdfDict* ARes)
{
  if (FDepth > kMaxRunDepth) return;
  Charge(1);
  // Entries below this mark belong to the caller. Q never pops past it, and cleanUp pops back down
  // to it, so a stream with too many or too few Q operators leaves the caller's state and the
  // device's save level balanced.
  const size_t base = FStack.size();
  bool tookLock = false;
  TpdfContentParser parser(AData);
  auto cleanUp = [&] {
    if (tookLock) --FColorLocked;
    while (FStack.size() > base) {
      FState = std::move(FStack.back());
      FStack.pop_back();
      FDev->Restore();
    }
  };
  try {
    while (parser.Next()) {
      const std::string_view op = parser.Operator();
      if (op.empty()) continue;
      Charge(1);
      if (op == "q") {
        // State stack and device stack move in step: every push here has its Save, and every pop
        // its Restore. FPath and the text matrices are not part of FState and so are not saved by
        // q.
        FStack.push_back(FState);
        FDev->Save();
        continue;
      }
      if (op == "Q") {
        if (FStack.size() > base) {
          FState = std::move(FStack.back());
          FStack.pop_back();
          FDev->Restore();
        }
        continue;
      }
      if (FColorLocked > 0 && IsColorOperator(op)) continue;
      // After d1 a Type 3 glyph is painted in the colour of the text, so its own colour operators
      // are ignored from here on. The lock is a counter because it must also hold in forms the
      // glyph draws; tookLock makes sure that this level releases it once, however often d1
      // occurs.
      if (op == "d1" && FType3Depth > 0 && !tookLock) {
        tookLock = true;
        ++FColorLocked;
        continue;
      }
      Execute(parser, op, ARes, tookLock);
    }
  } catch (...) {
    try {
      cleanUp();
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
  cleanUp();
}

// Dispatches by operator length first, then by name. A case that returns has dealt with the
// operator, even when it ignored it for lack of operands; a case that breaks hands it on to
// TextOperator, which is how ' and " get there from the one-letter switch.
void TRun::Execute(TpdfContentParser& P, std::string_view Op, TpdfDict* ARes, bool&)
{
  const std::vector<double>& n = NumberOperands(P);
  const size_t count = n.size();
  switch (Op.size()) {
    case 1:
      switch (Op[0]) {
        case 'm': if (count >= 2) FPath.MoveTo(n[0], n[1]); return;
        case 'l': if (count >= 2) FPath.LineTo(n[0], n[1]); return;
        case 'c': if (count >= 6) FPath.CurveTo(n[0], n[1], n[2], n[3], n[4], n[5]); return;
        case 'v':
          if (count >= 4) {
            // v has no first control point of its own; the current point serves as one, so it must
            // be read before the curve is added.
            const TpdfPoint p = FPath.CurrentPoint();
            FPath.CurveTo(p.X, p.Y, n[0], n[1], n[2], n[3]);
          }
          return;
        case 'y': if (count >= 4) FPath.CurveTo(n[0], n[1], n[2], n[3], n[2], n[3]); return;
        case 'h': FPath.Close(); return;
        case 'f': case 'F': PaintPath(true, false, false, ARes); return;
        case 'S': PaintPath(false, true, false, ARes); return;
        case 's': FPath.Close(); PaintPath(false, true, false, ARes); return;
        case 'B': PaintPath(true, true, false, ARes); return;
        case 'b': FPath.Close(); PaintPath(true, true, false, ARes); return;
        case 'n': PaintPath(false, false, false, ARes); return;
        // Only notes the rule, 1 for nonzero and 2 for even-odd. The clip itself is set by
        // PaintPath when the path ends.
        case 'W': FPendingClip = 1; return;
        case 'w': FState.Stroke.Width = P.Number(0, 1); return;
        case 'J': FState.Stroke.Cap = TpdfLineCap(ClampedEnum(P.Number(0, 0))); return;
        case 'j': FState.Stroke.Join = TpdfLineJoin(ClampedEnum(P.Number(0, 0))); return;
        case 'M': FState.Stroke.MiterLimit = P.Number(0, 10); return;
        case 'd': {
          FState.Stroke.Dash.clear();
          if (const auto* arr = PdfAs<TpdfArray>(P.Operand(0)))
            for (int32_t i = 0; i < arr->Count(); ++i) FState.Stroke.Dash.push_back(arr->NumberAt(i, 0));
          FState.Stroke.DashPhase = P.Number(1, 0);
          return;
        }
        case 'g': case 'G': case 'k': case 'K': {
          const bool fill = Op[0] == 'g' || Op[0] == 'k';
          TpdfColorSpace* cs = DeviceSpace(Op[0] == 'g' || Op[0] == 'G' ? 1 : 4);
          (fill ? FState.FillCS : FState.StrokeCS) = cs;
          (fill ? FState.FillComps : FState.StrokeComps) = n;
          (fill ? FState.FillPattern : FState.StrokePattern) = nullptr;
          return;
        }
        default: break;
      }
      break;
    case 2:
      if (Op == "cm") {
        // The new matrix goes in front, so it acts on coordinates before the transformations
        // already in force.
        if (count >= 6) FState.CTM = MatrixOf(n).Multiply(FState.CTM);
        return;
      }
      if (Op == "re") {
        if (count >= 4) FPath.Rect(n[0], n[1], n[2], n[3]);
        return;
      }
      if (Op == "f*") return PaintPath(true, false, true, ARes);
      if (Op == "B*") return PaintPath(true, true, true, ARes);
      if (Op == "b*") {
        FPath.Close();
        return PaintPath(true, true, true, ARes);
      }
      if (Op == "W*") {
        FPendingClip = 2;
        return;
      }
      if (Op == "gs") {
        TpdfDict* gs = PdfDictDict(*FDoc, PdfDictDict(*FDoc, ARes, u"ExtGState"), P.Name(0));
        if (gs) ApplyExtGState(gs, ARes);
        return;
      }
      if (Op == "rg" || Op == "RG") {
        const bool fill = Op[0] == 'r';
        (fill ? FState.FillCS : FState.StrokeCS) = DeviceSpace(3);
        (fill ? FState.FillComps : FState.StrokeComps) = n;
        (fill ? FState.FillPattern : FState.StrokePattern) = nullptr;
        return;
      }
      if (Op == "cs" || Op == "CS") {
        const bool fill = Op[0] == 'c';
        TpdfColorSpace* cs = NamedColorSpace(P.Name(0), ARes);
        (fill ? FState.FillCS : FState.StrokeCS) = cs;
        (fill ? FState.FillComps : FState.StrokeComps) = cs->InitialColor();
        (fill ? FState.FillPattern : FState.StrokePattern) = nullptr;
        return;
      }
      if (Op == "sc" || Op == "SC") {
        const bool fill = Op[0] == 's';
        (fill ? FState.FillComps : FState.StrokeComps) = n;
        TpdfObject* pattern = nullptr;
        // A trailing name selects a pattern, and any numbers before it stay as components. Without
        // a name the pattern becomes null, which returns painting to the plain colour.
        if (P.OperandCount() > 0)
          if (const auto* name = PdfAs<TpdfName>(P.Operand(P.OperandCount() - 1)))
            pattern = PdfDictGet(*FDoc, PdfDictDict(*FDoc, ARes, u"Pattern"), name->Value());
        (fill ? FState.FillPattern : FState.StrokePattern) = pattern;
        return;
      }
      if (Op == "sh") return PaintShading(P.Name(0), ARes);
      if (Op == "Do") {
        TpdfDict* xobjects = PdfDictDict(*FDoc, ARes, u"XObject");
        const QString name = P.Name(0);
        if (!xobjects || name.isEmpty()) return;
        // Fetched unresolved on purpose: the reference carries the object number that is passed on
        // for images. A direct object has none and gets -1.
        TpdfObject* raw = xobjects->Get(name);
        const auto* ref = PdfAs<TpdfRef>(raw);
        if (TpdfStream* xo = PdfResolveStream(*FDoc, raw)) DoXObject(xo, ARes, ref ? ref->Num() : -1);
        return;
      }
      if (Op == "BI") {
        // The parser delivers an inline image as a stream operand. It has no object number, so it
        // is decoded as not cacheable.
        if (auto* image = PdfAs<TpdfStream>(P.Operand(0))) PaintImage(image, ARes, false, -1);
        return;
      }
      break;
    case 3:
      if (Op == "scn" || Op == "SCN") {
        const bool fill = Op[0] == 's';
        (fill ? FState.FillComps : FState.StrokeComps) = n;
        TpdfObject* pattern = nullptr;
        if (P.OperandCount() > 0)
          if (const auto* name = PdfAs<TpdfName>(P.Operand(P.OperandCount() - 1)))
            pattern = PdfDictGet(*FDoc, PdfDictDict(*FDoc, ARes, u"Pattern"), name->Value());
        (fill ? FState.FillPattern : FState.StrokePattern) = pattern;
        return;
      }
      if (Op == "BDC") return BeginMarked(P, true, ARes);
      if (Op == "BMC") return BeginMarked(P, false, ARes);
      if (Op == "EMC") return EndMarked();
      break;
    default: break;
  }
  TextOperator(P, Op, ARes);
}

// --- Colour -------------------------------------------------------------------------------

TpdfColorSpace* TRun::LoadColorSpace(TpdfObject* AObject, TpdfDict* AResources)
{
  // The list owns the colour spaces. States, saved states and the lookup tables hold raw pointers
  // into it, which survive growth of the list because the objects themselves do not move; entries
  // must not be removed while a run is in progress.
  FColorSpaces.push_back(TpdfColorSpace::Load(FDoc, AObject, AResources));
  return FColorSpaces.back().get();
}

TpdfColorSpace* TRun::NamedColorSpace(const QString& AName, TpdfDict* AResources)
{
  // The same name can mean different spaces in different resource dictionaries, so the
  // dictionary's address is part of the key: CS0 in a dictionary at 0x1f40 becomes
  // "CS0#0000000000001f40".
  const QString key = AName + u'#'
                    + QStringLiteral("%1").arg(quintptr(AResources), 16, 16, QLatin1Char('0'));
  if (TpdfColorSpace* cs = FNamedSpaces.value(key)) return cs;
  TpdfName name(AName);
  TpdfColorSpace* cs = LoadColorSpace(&name, AResources);
  FNamedSpaces.insert(key, cs);
  return cs;
}

// 1 gives gray, 3 gives RGB, and any other count gives CMYK. Each space is created at first use
// and then shared.
TpdfColorSpace* TRun::DeviceSpace(int AComponents)
{
  const int i = AComponents == 1 ? 0 : AComponents == 3 ? 1 : 2;
  if (!FDeviceSpaces[i]) {
    FColorSpaces.push_back(i == 0 ? TpdfColorSpace::Gray() : i == 1 ? TpdfColorSpace::RGB() : TpdfColorSpace::CMYK());
    FDeviceSpaces[i] = FColorSpaces.back().get();
  }
  return FDeviceSpaces[i];
}

// ASpace is a reference into the state, so a space that was never set is filled in as DeviceGray
// and found there next time. Colours that must leave no mark, such as the None colorant or a plate
// excluded by overprint, come back with alpha 0 instead of being skipped by the callers.
TpdfRGBA TRun::Color(TpdfColorSpace*& ASpace, const std::vector<double>& AComps, double AAlpha, bool AOP)
{
  if (!ASpace) ASpace = NamedColorSpace(QStringLiteral("DeviceGray"), nullptr);
  const TpdfRGB rgb = ASpace->ToRGB(AComps);
  double a = AAlpha;
  if (ASpace->IsNone() || (AOP && PdfPlateExcludes(ASpace, AComps, FState.OPM))) a = 0;
  return TpdfRGBA{rgb.R, rgb.G, rgb.B, a};
}

TpdfRGBA TRun::FillColor()
{
  return Color(FState.FillCS, FState.FillComps, FState.FillAlpha, FState.FillOP);
}

TpdfRGBA TRun::StrokeColor()
{
  return Color(FState.StrokeCS, FState.StrokeComps, FState.StrokeAlpha, FState.StrokeOP);
}

// --- ExtGState ----------------------------------------------------------------------------

void TRun::ApplyExtGState(TpdfDict* AGS, TpdfDict* AResources)
{
  if (!AGS) return;
  TpdfDocument* doc = FDoc;
  // Only keys present in the dictionary change the state; the defaults apply when a present key
  // does not hold a usable number.
  auto num = [&](const char16_t* AKey, double ADefault) { return PdfResolveNumber(*doc, PdfDictGet(*doc, AGS, AKey), ADefault); };
  if (AGS->Has(u"LW")) FState.Stroke.Width = num(u"LW", 1);
  if (AGS->Has(u"LC")) FState.Stroke.Cap = TpdfLineCap(ClampedEnum(num(u"LC", 0)));
  if (AGS->Has(u"LJ")) FState.Stroke.Join = TpdfLineJoin(ClampedEnum(num(u"LJ", 0)));
  if (AGS->Has(u"ML")) FState.Stroke.MiterLimit = num(u"ML", 10);
  if (AGS->Has(u"CA")) FState.StrokeAlpha = num(u"CA", 1);
  if (AGS->Has(u"ca")) FState.FillAlpha = num(u"ca", 1);
  auto boolOf = [&](const char16_t* AKey) {
    const auto* b = PdfAs<TpdfBool>(PdfDictGet(*doc, AGS, AKey));
    return b && b->Value();
  };
  if (AGS->Has(u"OP")) {
    FState.StrokeOP = boolOf(u"OP");
    // OP alone governs strokes and fills; a separate op then decides for fills. With OP true and
    // op false, only strokes overprint.
    if (!AGS->Has(u"op")) FState.FillOP = FState.StrokeOP;
  }
  if (AGS->Has(u"op")) FState.FillOP = boolOf(u"op");
  if (AGS->Has(u"OPM")) {
    int opm = 0;
    FvTryToInt(num(u"OPM", 0), opm, true);
    FState.OPM = opm;
  }
  if (TpdfObject* bm = PdfDictGet(*doc, AGS, u"BM")) {
    if (const auto* name = PdfAs<TpdfName>(bm))
      FState.Blend = name->Value();
    else if (auto* arr = PdfAs<TpdfArray>(bm); arr && arr->Count() > 0)
      FState.Blend = PdfResolveName(*doc, arr->GetItem(0), QStringLiteral("Normal"));
  }
  if (TpdfArray* d = PdfDictArray(*doc, AGS, u"D"); d && d->Count() >= 2) {
    FState.Stroke.Dash.clear();
    if (TpdfArray* dash = PdfResolveArray(*doc, d->GetItem(0)))
      for (int32_t i = 0; i < dash->Count(); ++i) FState.Stroke.Dash.push_back(PdfResolveNumber(*doc, dash->GetItem(i), 0));
    FState.Stroke.DashPhase = PdfResolveNumber(*doc, d->GetItem(1), 0);
  }
  if (TpdfArray* f = PdfDictArray(*doc, AGS, u"Font"); f && f->Count() >= 2) {
    FState.Font = FR->Fonts().Get(PdfResolveDict(*doc, f->GetItem(0)));
    FState.FontSize = PdfResolveNumber(*doc, f->GetItem(1), 12);
  }
  if (AGS->Has(u"SMask")) {
    // Any value that is not a dictionary, such as the name None, switches the current mask off.
    if (TpdfDict* sm = PdfDictDict(*doc, AGS, u"SMask"))
      FState.SoftMask = BuildSoftMask(sm, AResources);
    else
      FState.SoftMask = nullptr;
  }
}

// --- Paths, images, forms -----------------------------------------------------------------

void TRun::PaintPath(bool AFill, bool AStroke, bool AEvenOdd, TpdfDict* AResources)
{
  // Hidden or empty paths skip the drawing but still reach the clip and the clear below, so hidden
  // content keeps its effect on later clipping.
  if (FHiddenDepth == 0 && (AFill || AStroke) && !FPath.IsEmpty()) {
    // One unit per 64 path verbs on top of the operator's own unit: 640 verbs cost 10, fewer than
    // 64 cost nothing extra.
    Charge(FPath.VerbCount / 64);
    const bool mask = BeginMaskUse();
    try {
      if (AFill) {
        if (FState.FillPattern)
          PaintPattern(FPath, AEvenOdd, FState.FillPattern, AResources, true);
        else
          FDev->FillPath(FPath, FState.CTM, AEvenOdd, FillColor(), FState.Blend);
      }
      if (AStroke) {
        if (FState.StrokePattern)
          PaintPattern(FPath, false, FState.StrokePattern, AResources, false);
        else
          FDev->StrokePath(FPath, FState.CTM, FState.Stroke, StrokeColor(), FState.Blend);
      }
    } catch (...) {
      EndMaskUse(mask);
      throw;
    }
    EndMaskUse(mask);
  }
  // Comes after painting, because W must not clip the very path it is given with. "W n" arrives
  // here without having drawn anything.
  if (FPendingClip > 0) {
    FDev->ClipPath(FPath, FState.CTM, FPendingClip == 2);
    FPendingClip = 0;
  }
  FPath.Clear();
}

void TRun::PaintImage(TpdfStream* AImage, TpdfDict* AResources, bool ACacheable, int32_t ANum)
{
  if (FHiddenDepth > 0) return;
  Charge(16);
  TpdfDict* dict = AImage->Dict();
  // The mip level the device will sample from, so that a large image drawn small can be
  // decoded small.
  int levelX = 0, levelY = 0;
  if (FR->FHalved) {
    // The full key wins; the short form is looked up for inline images, which may abbreviate it.
    auto size = [&](const char16_t* AKey, const char16_t* AShort) {
      TpdfObject* o = PdfDictGet(*FDoc, dict, AKey);
      const double v = PdfResolveNumber(*FDoc, o ? o : PdfDictGet(*FDoc, dict, AShort), 0);
      // The bounds keep the conversion to int in range: 0.4, negative values and NaN give 0, and
      // so does anything from INT32_MAX upwards.
      return v >= 0.5 && v < double(INT32_MAX) ? int(std::nearbyint(v)) : 0;  // rounded as the decoder does
    };
    FDev->ImageLevels(size(u"Width", u"W"), size(u"Height", u"H"), FState.CTM, levelX, levelY);
  }
  const TpdfBitmap bitmap =
    FR->DecodeImage(AImage, AResources, ACacheable, ANum, levelX, levelY, FDev->TakesPremultiplied());
  if (bitmap.IsEmpty()) return;
  if (bitmap.Placeholder) FR->AddWarning(QStringLiteral("Bild nicht dekodierbar (JPEG 2000/JBIG2): Platzhalter."));
  TpdfObject* interp = PdfDictGet(*FDoc, dict, u"Interpolate");
  if (!interp) interp = PdfDictGet(*FDoc, dict, u"I");  // inline images abbreviate it
  const auto* b = PdfAs<TpdfBool>(interp);
  const bool interpolate = b && b->Value();
  const bool mask = BeginMaskUse();
  try {
    FDev->DrawImage(bitmap, FState.CTM, FillColor(), FState.FillAlpha, interpolate, FState.Blend);
  } catch (...) {
    EndMaskUse(mask);
    throw;
  }
  EndMaskUse(mask);
}

void TRun::DoXObject(TpdfStream* AXObject, TpdfDict* AResources, int32_t ANum)
{
  TpdfDict* dict = AXObject->Dict();
  // A hidden optional content group on the object itself stops it before any decoding, whatever
  // its subtype.
  if (TpdfObject* oc = PdfDictGet(*FDoc, dict, u"OC"); oc && FR->IsOCHidden(oc)) return;
  const QString subtype = PdfResolveName(*FDoc, PdfDictGet(*FDoc, dict, u"Subtype"), QString());
  if (subtype == u"Image")
    PaintImage(AXObject, AResources, true, ANum);
  else if (subtype == u"Form" && FHiddenDepth == 0)
    PaintForm(AXObject, AResources, TpdfMatrix::Identity(), FState.FillAlpha);
}

void TRun::PaintForm(TpdfStream* AForm, TpdfDict* AResources, const TpdfMatrix& AMatrix, double AAlpha)
{
  // Ends forms that draw themselves, directly or through others; the form is left out without an
  // error. The counter goes up only after Charge, so an exhausted budget does not leave it raised.
  if (FDepth > kMaxFormDepth) return;
  // A form costs a stream decode and a parser besides its operators.
  Charge(64);
  ++FDepth;
  TpdfDict* dict = AForm->Dict();
  const bool mask = BeginMaskUse();
  FStack.push_back(FState);
  // The mask was opened just above around the whole form, so the content inside must not apply it
  // again.
  FState.SoftMask = nullptr;
  const TpdfMatrix savedBase = FBaseCTM;
  bool saved = false, group = false;
  // Undoes the setup in reverse. The group's inner Restore has to precede EndGroup, and FState has
  // to be back before EndMaskUse, which reads the soft mask from it. The flags tell how far the
  // setup got when an exception arrives.
  auto finish = [&] {
    if (group) {
      FDev->Restore();
      FDev->EndGroup();
    }
    FBaseCTM = savedBase;
    if (saved) FDev->Restore();
    FState = std::move(FStack.back());
    FStack.pop_back();
    EndMaskUse(mask);
    --FDepth;
  };
  try {
    FDev->Save();
    saved = true;
    const TpdfMatrix formMatrix = TpdfMatrix::FromArray(PdfDictArray(*FDoc, dict, u"Matrix"));
    // Form space goes through the form's own Matrix, then the caller's matrix, then the CTM in
    // force at the call.
    FState.CTM = formMatrix.Multiply(AMatrix).Multiply(FState.CTM);
    FBaseCTM = FState.CTM;
    const TpdfRect bbox = TpdfRect::FromArray(PdfDictArray(*FDoc, dict, u"BBox"), TpdfRect{});
    // A missing or degenerate BBox means no clip here, rather than one that hides everything.
    if (bbox.Width() > 0 && bbox.Height() > 0) {
      TpdfPath clip;
      clip.Rect(bbox.Left, bbox.Bottom, bbox.Width(), bbox.Height());
      FDev->ClipPath(clip, FState.CTM, false);
    }
    TpdfDict* resources = PdfDictDict(*FDoc, dict, u"Resources");
    if (!resources) resources = AResources;
    if (TpdfDict* g = PdfDictDict(*FDoc, dict, u"Group");
        g && PdfResolveName(*FDoc, PdfDictGet(*FDoc, g, u"S"), QString()) == u"Transparency") {
      const auto* k = PdfAs<TpdfBool>(PdfDictGet(*FDoc, g, u"K"));
      const bool knockout = k && k->Value();
      // A separate group is opened only when alpha, blend mode or knockout calls for it; otherwise
      // the content is painted straight onto the page.
      if (AAlpha < 1 || FState.Blend != u"Normal" || knockout) {
        FDev->BeginGroup(AAlpha, FState.Blend, knockout);
        // The group's own Save keeps clips of the form's content inside the group.
        FDev->Save();
        group = true;
        // EndGroup composites with the alpha and blend mode given to BeginGroup. Left in the
        // state, an alpha of 0.5 would count twice and give 0.25.
        FState.FillAlpha = FState.StrokeAlpha = 1;
        FState.Blend = QStringLiteral("Normal");
      }
    }
    Run(FDoc->StreamData(AForm), resources);
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // Keep the first error.
    }
    throw;
  }
  finish();
}

// --- Marked content -------------------------------------------------------------------------

void TRun::BeginMarked(const TpdfContentParser& P, bool AWithProperties, TpdfDict* ARes)
{
  bool hides = false;
  if (AWithProperties && P.OperandCount() >= 2 && P.Name(0) == u"OC") {
    // The property list is either a dictionary in the stream itself or a name to look up under
    // Properties.
    TpdfObject* props = P.Operand(1);
    if (const auto* name = PdfAs<TpdfName>(props))
      props = PdfDictGet(*FDoc, PdfDictDict(*FDoc, ARes, u"Properties"), name->Value());
    if (TpdfObject* o = FDoc->Resolve(props); o && FR->IsOCHidden(o)) hides = true;
  }
  // Sequences that hide nothing are recorded too, so that each EMC closes its own. For a hidden OC
  // block with a BMC inside, FHiddenDepth stays 1 after the first EMC and drops to 0 at the
  // second.
  FMarkedHidden.push_back(hides);
  if (hides) ++FHiddenDepth;
}

void TRun::EndMarked()
{
  // An EMC without an open sequence is ignored.
  if (FMarkedHidden.empty()) return;
  if (FMarkedHidden.back()) --FHiddenDepth;
  FMarkedHidden.pop_back();
}

// --- Soft masks in use (patterns, shadings and building masks: Folvane.Run.Paint.cpp) ------

bool TRun::BeginMaskUse()
{
  // The result must be handed to EndMaskUse, and FState.SoftMask must be the same again by then,
  // as the mask is read from the state both times. False means nothing was opened, either for lack
  // of a mask or because the device does not support them.
  if (!FState.SoftMask || !FDev->SupportsSoftMask()) return false;
  FDev->BeginMasked(FState.SoftMask);
  return true;
}

void TRun::EndMaskUse(bool AOpened)
{
  if (AOpened) FDev->EndMasked(FState.SoftMask);
}
