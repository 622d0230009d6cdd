/*
 * Turns a page into drawing calls on a device. Render derives the pixel size and the matrix from
 * page space to pixels, opens the page and passes on to RenderContent, which interprets the
 * content stream and then the annotations with one TRun and one work budget. The renderer also
 * keeps what drawing asks for on the way: a byte-limited cache of decoded images and the list of
 * hidden layers, read from the catalog on construction. Image decoders are set process-wide and
 * copied by each renderer when it is constructed, so a later change does not reach existing
 * renderers.
 */
#include "pdf/render/Folvane.Renderer.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/render/Folvane.AnnotDraw.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/render/Folvane.Run.h"
#include "platform/fonts/FvFonts.SystemFonts.h"
#include "pdf/text/Folvane.Cmyk.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.FontProgram.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

std::atomic<int64_t> GBitmapIds{0};
std::atomic<TpdfBitmapDroppedFunc> GBitmapDropped{nullptr};
std::mutex GDecoderLock;
TpdfImageToBitmapFunc GDecoder;
TpdfImageHalvedFunc GHalved;

// Annotation flags.
constexpr int64_t kAnnotHidden = 2;
// Tested only when printing, as kAnnotNoView is only for the screen: flags 36 (4 + 32) print but
// do not show, flags 0 show but do not print.
constexpr int64_t kAnnotPrint = 4;
constexpr int64_t kAnnotNoView = 32;

void NoteDropped(const TpdfBitmap& ABitmap)
{
  // The hook is loaded once, so the pointer tested is the pointer called even if another thread
  // replaces it. Bitmaps without an identity were never cached and are not reported.
  if (const TpdfBitmapDroppedFunc f = GBitmapDropped.load(); f && ABitmap.Id > 0) f(ABitmap.Id);
}

int NormalRotation(TpdfPage* APage, const TpdfRenderOptions& AOptions)
{
  // The option comes from callers; reduce it first so the sum cannot overflow.
  const int r = (APage->Rotate() + AOptions.Rotation % 360) % 360;
  // The remainder can be negative in C++: -90 becomes 270 here.
  return (r + 360) % 360;
}

// The scale actually used: the requested one, reduced where the surface would pass the edge
// or area limits. Raises for a scale that is not a positive finite number.
double EffectiveScale(const TpdfRect& ACrop, double AScale)
{
  if (!std::isfinite(AScale) || AScale <= 0)
    throw EpdfError(QStringLiteral("Ungültiger Darstellungsmaßstab."));
  const double w = std::max(ACrop.Width(), 0.0), h = std::max(ACrop.Height(), 0.0);
  double s = AScale;
  const double longest = std::max(w, h);
  // The edge limit is applied first and the area limit to the result. The area grows with the
  // square of the scale, hence the root: a page at four times the allowed area ends at half the
  // scale.
  if (longest * s > PdfMaxPagePixels) s = PdfMaxPagePixels / longest;
  if (w * h * s * s > double(PdfMaxPageArea)) s = std::sqrt(double(PdfMaxPageArea) / (w * h));
  return s;
}

// Rounds an edge up to whole pixels, but forgives an excess of up to 0.01 so that rounding noise
// adds no extra row: 100.005 gives 100, 100.02 gives 101. An empty page still gets one pixel, and
// a value that does not fit an int gets the maximum.
int PixelEdge(double AValue)
{
  int r = 1;
  if (!FvTryToInt(std::ceil(AValue - 0.01), r)) r = PdfMaxPagePixels;
  return std::clamp(r, 1, PdfMaxPagePixels);
}

}  // namespace

void PdfSetImageToBitmap(TpdfImageToBitmapFunc AFunc, TpdfImageHalvedFunc AHalved)
{
  std::scoped_lock lock(GDecoderLock);
  GDecoder = std::move(AFunc);
  GHalved = std::move(AHalved);
}

int64_t PdfNextBitmapId()
{
  // Counts from 1, which leaves 0 to mean "no identity".
  return ++GBitmapIds;
}

void PdfSetBitmapDropped(TpdfBitmapDroppedFunc AFunc)
{
  GBitmapDropped = AFunc;
}

TpdfRenderer::TpdfRenderer(TpdfDocument* ADocument)
    : FDocument(ADocument), FFonts(std::make_unique<TpdfFontCache>(ADocument, true))
{
  {
    std::scoped_lock lock(GDecoderLock);
    FDecoder = GDecoder;
    FHalved = GHalved;
  }
  ReadOCProperties();
}

TpdfRenderer::~TpdfRenderer()
{
  // Must run while the cache still holds its bitmaps, because each one is reported to the
  // dropped-bitmap hook.
  ClearImageCache();
  // Boxes may point at substitutes: free them first.
  FPrograms.clear();
  FSubstitutes.clear();
}

// Keeps the list sorted and free of duplicates, so a problem met on every glyph or image appears
// once. The order is alphabetical, not that of occurrence.
void TpdfRenderer::AddWarning(const QString& AText)
{
  const auto it = std::lower_bound(FWarnings.begin(), FWarnings.end(), AText);
  if (it != FWarnings.end() && *it == AText) return;
  FWarnings.insert(it, AText);
}

void TpdfRenderer::PageSize(TpdfPage* APage, const TpdfRenderOptions& AOptions, int& AWidthPx, int& AHeightPx)
{
  const TpdfRect crop = APage->CropBox();
  const int r = NormalRotation(APage, AOptions);
  const double s = EffectiveScale(crop, AOptions.Scale);
  double w = crop.Width(), h = crop.Height();
  // A quarter turn exchanges the sides; PageMatrix uses the same rotation and scale, so size and
  // matrix agree.
  if (r % 180 == 90) std::swap(w, h);
  AWidthPx = PixelEdge(s * w);
  AHeightPx = PixelEdge(s * h);
}

// Maps page space (y up, origin anywhere) to device pixels (y down, origin top left). The crop
// corner is moved to the origin, the page turned, and the scale applied last, so the offsets in
// the switch are unscaled page units. At 90 degrees x and y simply change places: the bottom-left
// corner lands at the top left.
TpdfMatrix TpdfRenderer::PageMatrix(TpdfPage* APage, const TpdfRenderOptions& AOptions)
{
  const TpdfRect crop = APage->CropBox();
  const int r = NormalRotation(APage, AOptions);
  const double s = EffectiveScale(crop, AOptions.Scale);
  const double w = crop.Width(), h = crop.Height();
  TpdfMatrix m;
  switch (r) {
    case 90: m = TpdfMatrix::Create(0, 1, 1, 0, 0, 0); break;
    case 180: m = TpdfMatrix::Create(-1, 0, 0, 1, w, 0); break;
    case 270: m = TpdfMatrix::Create(0, -1, -1, 0, h, w); break;
    default: m = TpdfMatrix::Create(1, 0, 0, -1, 0, h); break;
  }
  return TpdfMatrix::Translate(-crop.Left, -crop.Bottom).Multiply(m).Multiply(TpdfMatrix::Scale(s, s));
}

double TpdfRenderer::RenderScale(TpdfPage* APage, const TpdfRenderOptions& AOptions)
{
  return EffectiveScale(APage->CropBox(), AOptions.Scale);
}

void TpdfRenderer::Render(TpdfPage* APage, TpdfDevice* ADevice, const TpdfRenderOptions& AOptions)
{
  int w = 0, h = 0;
  // Raises for an invalid scale before BeginPage, so the device is not left with an open page.
  PageSize(APage, AOptions, w, h);
  // Scale 1 is 72 dpi. The small tolerance keeps rounding noise from counting as a reduction.
  if (const double s = RenderScale(APage, AOptions); s < AOptions.Scale * (1 - 1e-9))
    AddWarning(FvFormat("Hinweis: Seite zu groß für %d dpi, dargestellt mit %d dpi.",
                        {int(std::lround(AOptions.Scale * 72)), int(std::floor(s * 72))}));
  ADevice->BeginPage(w, h, AOptions.Background);
  RenderContent(APage, ADevice, PageMatrix(APage, AOptions), AOptions);
  ADevice->EndPage();
}

void TpdfRenderer::RenderContent(TpdfPage* APage, TpdfDevice* ADevice, const TpdfMatrix& AMatrix,
                                 const TpdfRenderOptions& AOptions)
{
  TRun run(this, ADevice);
  // A fresh copy for each call; content and annotations draw on the same amount.
  int64_t budget = FWorkBudget;
  run.SetBudget(&budget);
  run.State().CTM = AMatrix;
  run.SetBaseCTM(AMatrix);

  const TpdfRect crop = APage->CropBox();
  TpdfPath clip;
  clip.Rect(crop.Left, crop.Bottom, crop.Width(), crop.Height());
  run.SetBaseClip(clip);
  // Remembered before the Save, so that depth + 1 below means "with the page clip still in place".
  const int depth = ADevice->FrameDepth();
  ADevice->Save();
  ADevice->ClipPath(clip, AMatrix, false);
  try {
    run.Run(APage->ContentData(), APage->Resources());
  } catch (const EpdfRenderBudget&) {
    AddWarning(QString::fromUtf16(PdfPageBudgetWarning));
  } catch (const Exception& e) {
    AddWarning(QStringLiteral("Seiteninhalt fehlerhaft: ") + e.Message());
  }
  // Content may end, or fail, with states and groups still open. These are closed down to the page
  // clip, which Restore then removes; the annotations are therefore not cut by it on the device.
  ADevice->UnwindTo(depth + 1);
  ADevice->Restore();

  if (!AOptions.Annotations || budget <= 0) return;
  TpdfArray* annots = APage->Annotations(false);
  if (!annots) return;
  TpdfDocument* doc = FDocument;
  for (int32_t i = 0; i < annots->Count(); ++i) {
    TpdfDict* annot = PdfResolveDict(*doc, annots->GetItem(i));
    if (!annot) continue;
    if (PdfResolveName(*doc, PdfDictGet(*doc, annot, u"Subtype"), QString()) == u"Popup") continue;
    int64_t flags = 0;
    FvTryToInt(PdfResolveNumber(*doc, PdfDictGet(*doc, annot, u"F"), 0), flags, true);
    if (flags & kAnnotHidden) continue;
    if (AOptions.ForPrint ? !(flags & kAnnotPrint) : (flags & kAnnotNoView) != 0) continue;
    TpdfDict* ap = PdfDictDict(*doc, annot, u"AP");
    TpdfObject* n = PdfDictGet(*doc, ap, u"N");
    if (!n) {
      // False means the budget is used up, which ends the loop; a drawing that merely failed does
      // not.
      if (!DrawWithoutAppearance(run, ADevice, annot, AMatrix)) break;
      continue;
    }
    TpdfStream* stream = PdfAs<TpdfStream>(n);
    if (!stream) {
      TpdfDict* states = PdfAs<TpdfDict>(n);
      if (!states) continue;
      // The normal appearance can be a dictionary of states, as for check boxes: AS "Yes" picks
      // the stream under "Yes". A missing AS means "Off", and a state without a stream draws
      // nothing.
      const QString as = PdfResolveName(*doc, PdfDictGet(*doc, annot, u"AS"), QStringLiteral("Off"));
      stream = PdfResolveStream(*doc, PdfDictGet(*doc, states, as));
      if (!stream) continue;
    }
    const TpdfRect rect = TpdfRect::FromArray(PdfDictArray(*doc, annot, u"Rect"), TpdfRect{});
    // Without a box of its own an appearance has no size to fit to the rectangle: viewers draw
    // nothing (a unit box would blow a check box up to many times its size).
    const TpdfRect bbox = TpdfRect::FromArray(PdfDictArray(*doc, stream->Dict(), u"BBox"), TpdfRect{});
    const TpdfMatrix matrix = TpdfMatrix::FromArray(PdfDictArray(*doc, stream->Dict(), u"Matrix"));
    const TpdfRect t = matrix.ApplyRect(bbox);
    // Written as a negated test so that NaN sizes are rejected along with empty ones; the
    // divisions below rely on it.
    if (!(t.Width() > 0 && t.Height() > 0 && rect.Width() > 0 && rect.Height() > 0)) continue;
    // Fits the transformed box to the annotation's rectangle. With t from (5,5) to (15,25) and
    // rect from (100,200) to (120,220), the scale is 2 and 1, and the corner (15,25) goes through
    // (10,20) and (20,20) to (120,220).
    const TpdfMatrix a = TpdfMatrix::Translate(-t.Left, -t.Bottom)
                             .Multiply(TpdfMatrix::Scale(rect.Width() / t.Width(), rect.Height() / t.Height()))
                             .Multiply(TpdfMatrix::Translate(rect.Left, rect.Bottom));
    const double ca = PdfResolveNumber(*doc, PdfDictGet(*doc, annot, u"CA"), 1);
    // All annotations share one run, so what the page or the previous annotation set must be
    // cleared first.
    run.ResetStateForAnnotation();
    TGState& st = run.State();
    st.CTM = a.Multiply(AMatrix);
    st.Stroke.Width = 1;
    st.Stroke.MiterLimit = 10;
    st.HScale = 1;
    st.FillAlpha = st.StrokeAlpha = ca;
    if (const QString blend = PdfAnnotBlend(*doc, annot); !blend.isEmpty()) st.Blend = blend;
    const int annotDepth = ADevice->FrameDepth();
    try {
      run.PaintForm(stream, APage->Resources(), TpdfMatrix::Identity(), ca);
    } catch (const EpdfRenderBudget&) {
      AddWarning(QString::fromUtf16(PdfPageBudgetWarning));
      ADevice->UnwindTo(annotDepth);
      // An exhausted budget ends all remaining annotations; any other error costs only the one
      // being drawn.
      break;
    } catch (const Exception& e) {
      AddWarning(QStringLiteral("Anmerkung fehlerhaft: ") + e.Message());
    }
    ADevice->UnwindTo(annotDepth);
  }
}

namespace {

// Resources of drawings made for annotations without appearance streams: Helvetica for free
// text, as viewers draw it. One dictionary for the process, never freed and never changed: the
// fonts the renderers of a document share are kept by dictionary, so one per renderer would
// leave a font behind for every page, under the address of a dictionary gone.
TpdfDict* AnnotResources()
{
  // The language runs this initialiser once even when several threads arrive together.
  static TpdfDict* const resources = [] {
    auto res = std::make_unique<TpdfDict>();
    auto font = std::make_unique<TpdfDict>();
    font->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
    font->PutName(QStringLiteral("Subtype"), QStringLiteral("Type1"));
    font->PutName(QStringLiteral("BaseFont"), QStringLiteral("Helvetica"));
    font->PutName(QStringLiteral("Encoding"), QStringLiteral("WinAnsiEncoding"));
    auto fonts = std::make_unique<TpdfDict>();
    fonts->Put(QString::fromLatin1(kPdfAnnotFontName), std::move(font));
    res->Put(QStringLiteral("Font"), std::move(fonts));
    return res.release();
  }();
  return resources;
}

}  // namespace

// Draws an annotation that has no normal appearance from content generated for it. Returns false
// only when the work budget ran out, so that the caller stops; a faulty annotation is noted as a
// warning and returns true.
bool TpdfRenderer::DrawWithoutAppearance(TRun& ARun, TpdfDevice* ADevice, TpdfDict* AAnnot, const TpdfMatrix& AMatrix)
{
  TpdfDocument* doc = FDocument;
  TpdfDict* resources = AnnotResources();
  const int depth = ADevice->FrameDepth();
  try {
    TpdfDict* font = PdfDictDict(*doc, PdfDictDict(*doc, resources, u"Font"), kPdfAnnotFontName);
    const TpdfAnnotDrawing drawing = PdfAnnotDrawing(*doc, AAnnot, FFonts->Get(font));
    // Nothing has been saved on the device yet, so there is nothing to unwind.
    if (drawing.Content.isEmpty()) return true;
    const double ca = std::clamp(PdfResolveNumber(*doc, PdfDictGet(*doc, AAnnot, u"CA"), 1), 0.0, 1.0);
    ARun.ResetStateForAnnotation();
    TGState& st = ARun.State();
    // Unlike an appearance stream, the generated content needs no fitting and runs directly under
    // the page matrix.
    st.CTM = AMatrix;
    st.Stroke.Width = 1;
    st.Stroke.MiterLimit = 10;
    st.HScale = 1;
    st.FillAlpha = st.StrokeAlpha = ca;
    st.Blend = drawing.Blend.isEmpty() ? QStringLiteral("Normal") : drawing.Blend;
    ADevice->Save();
    ARun.Run(drawing.Content, resources);
  } catch (const EpdfRenderBudget&) {
    AddWarning(QStringLiteral("Seite zu aufwendig: Darstellung abgebrochen."));
    ADevice->UnwindTo(depth);
    return false;
  } catch (const Exception& e) {
    AddWarning(QStringLiteral("Anmerkung fehlerhaft: ") + e.Message());
  }
  // Also ends the Save made above, along with anything the content left open.
  ADevice->UnwindTo(depth);
  return true;
}

// --- Images -------------------------------------------------------------------------------

TpdfBitmap TpdfRenderer::DecodeImage(TpdfStream* AImage, TpdfDict* AResources, bool ACacheable, int32_t ANum,
                                     int ALevelX, int ALevelY, bool APremultiplied)
{
  const bool halved = FHalved && (ALevelX > 0 || ALevelY > 0);
  auto decode = [&]() -> TpdfBitmap {
    if (!AImage) return {};
    TpdfBitmap r;
    if (halved)
      r = FHalved(FDocument, AImage, AResources, ALevelX, ALevelY);
    else if (FDecoder)
      r = FDecoder(FDocument, AImage, AResources);
    // In place: the device draws these pixels and keeps no converted copy of them.
    if (APremultiplied) PdfPremultiplyBitmap(r);
    return r;
  };
  // These cases bypass the cache altogether: while a plate is active, with caching switched off,
  // or without an image.
  if (!ACacheable || PdfPlateActive() || FImageLimit < 1 || !AImage) return decode();
  if (ANum < 1) ANum = FDocument->ObjectNumber(AImage);
  if (ANum < 1) return decode();  // a direct stream has no stable identity
  // The edit count is part of the key, so after a change to the document old entries are no longer
  // found; they age out as the least recently used.
  const uint64_t edit = FDocument->EditCount();
  // The entry at the level asked for, else a full-size one, which the device halves itself.
  for (const TImageKey& key : {TImageKey{ANum, edit, halved ? ALevelX : 0, halved ? ALevelY : 0, APremultiplied},
                               TImageKey{ANum, edit, 0, 0, APremultiplied}}) {
    if (auto it = FImageCache.find(key); it != FImageCache.end()) {
      // A hit moves to the recent end, so the front of the list stays the next to be evicted.
      FImageOrder.splice(FImageOrder.end(), FImageOrder, it->second.Order);
      return it->second.Bitmap;
    }
  }
  TpdfBitmap bitmap = decode();
  // Failures are not stored, so the next use tries again.
  if (bitmap.IsEmpty()) return bitmap;
  const TImageKey key{ANum, edit, bitmap.LevelX, bitmap.LevelY, APremultiplied};
  const int64_t size = bitmap.Pixels.size();
  if (size > FImageLimit) return bitmap;
  // Identities go to bitmaps about to be cached, since their later removal is what the hook
  // reports.
  bitmap.Id = PdfNextBitmapId();
  // Evicts from the oldest until the new bitmap fits: with a limit of 100, 90 held and 30 to come,
  // it goes on until at most 70 remain. The hook is told before the entry is erased.
  while (FImageBytes + size > FImageLimit && !FImageOrder.empty()) {
    const TImageKey oldest = FImageOrder.front();
    FImageOrder.pop_front();
    if (auto it = FImageCache.find(oldest); it != FImageCache.end()) {
      FImageBytes -= it->second.Bitmap.Pixels.size();
      NoteDropped(it->second.Bitmap);
      FImageCache.erase(it);
    }
  }
  FImageOrder.push_back(key);
  FImageCache.emplace(key, TImageEntry{bitmap, std::prev(FImageOrder.end())});
  FImageBytes += size;
  return bitmap;
}

void TpdfRenderer::ClearImageCache()
{
  for (const auto& [key, entry] : FImageCache) NoteDropped(entry.Bitmap);
  FImageCache.clear();
  FImageOrder.clear();
  FImageBytes = 0;
}

// --- Optional content ---------------------------------------------------------------------

int TpdfRenderer::HiddenIndex(TpdfObject* AObject) const
{
  const auto it = std::find(FHiddenOCGs.begin(), FHiddenOCGs.end(), AObject);
  return it == FHiddenOCGs.end() ? -1 : int(it - FHiddenOCGs.begin());
}

// Builds the initial list from the default configuration. With BaseState OFF all groups start
// hidden and those in ON are taken out again. OFF is applied last in either case, so a group in
// both lists ends up hidden.
void TpdfRenderer::ReadOCProperties()
{
  TpdfDocument* doc = FDocument;
  TpdfDict* props = PdfDictDict(*doc, doc->Catalog(), u"OCProperties");
  TpdfDict* d = PdfDictDict(*doc, props, u"D");
  auto add = [&](TpdfObject* AItem) {
    // Each group is entered once; showing a layer later erases a single entry and relies on that.
    if (TpdfObject* o = doc->Resolve(AItem); o && HiddenIndex(o) < 0) FHiddenOCGs.push_back(o);
  };
  if (d && PdfResolveName(*doc, PdfDictGet(*doc, d, u"BaseState"), QString()) == u"OFF") {
    if (TpdfArray* ocgs = PdfDictArray(*doc, props, u"OCGs"))
      for (int32_t i = 0; i < ocgs->Count(); ++i) add(ocgs->GetItem(i));
    if (TpdfArray* on = PdfDictArray(*doc, d, u"ON"))
      for (int32_t i = 0; i < on->Count(); ++i)
        if (const int k = HiddenIndex(doc->Resolve(on->GetItem(i))); k >= 0) FHiddenOCGs.erase(FHiddenOCGs.begin() + k);
  }
  if (TpdfArray* off = PdfDictArray(*doc, d, u"OFF"))
    for (int32_t i = 0; i < off->Count(); ++i) add(off->GetItem(i));
}

// Tells whether content marked with a group or a membership dictionary is to be left out. A group
// is hidden if listed; a membership dictionary (OCMD) combines the states of its groups by its
// policy P. Anything else is visible.
bool TpdfRenderer::IsOCHidden(TpdfObject* AOC)
{
  TpdfDocument* doc = FDocument;
  TpdfObject* oc = doc->Resolve(AOC);
  if (!oc) return false;
  if (HiddenIndex(oc) >= 0) return true;
  TpdfDict* dict = PdfAs<TpdfDict>(oc);
  if (!dict || PdfResolveName(*doc, PdfDictGet(*doc, dict, u"Type"), QString()) != u"OCMD") return false;
  TpdfObject* g = PdfDictGet(*doc, dict, u"OCGs");
  int n = 0, on = 0;
  if (TpdfArray* arr = PdfAs<TpdfArray>(g)) {
    n = arr->Count();
    for (int32_t i = 0; i < n; ++i)
      if (HiddenIndex(doc->Resolve(arr->GetItem(i))) < 0) ++on;
  } else if (g) {
    n = 1;
    on = HiddenIndex(g) < 0 ? 1 : 0;
  }
  // A membership without groups has no condition to fail, so it stays visible.
  if (n == 0) return false;
  // With 2 of 3 groups on, AllOn hides (2 < 3), AnyOff shows (2 is not 3), AllOff hides (2 > 0)
  // and AnyOn shows. An unknown policy is handled as AnyOn.
  const QString p = PdfResolveName(*doc, PdfDictGet(*doc, dict, u"P"), QStringLiteral("AnyOn"));
  if (p == u"AllOn") return on < n;
  if (p == u"AnyOff") return on == n;
  if (p == u"AllOff") return on > 0;
  return on == 0;
}

// Changes this renderer's list and not the document. Repeating a call has no further effect.
void TpdfRenderer::SetLayerVisible(TpdfObject* AOcg, bool AVisible)
{
  TpdfObject* o = FDocument->Resolve(AOcg);
  if (!o) return;
  const int k = HiddenIndex(o);
  if (AVisible && k >= 0) FHiddenOCGs.erase(FHiddenOCGs.begin() + k);
  if (!AVisible && k < 0) FHiddenOCGs.push_back(o);
}

bool TpdfRenderer::LayerVisible(TpdfObject* AOcg)
{
  // An object that resolves to null is reported as visible, because null is never entered in the
  // list.
  return HiddenIndex(FDocument->Resolve(AOcg)) < 0;
}
