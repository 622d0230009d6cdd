/*
 * Builds the ink list by walking the resources of the pages and their annotation appearances, then
 * measures or previews plates in the order of that list. The collector recurses between resources,
 * XObjects and colour spaces; its set of visited objects lasts for the whole document, so shared
 * forms are read once and cycles end. Coverage asks the raster callback for one 8-bit plate per
 * ink and adds the plates up pixel by pixel. The preview needs no document: it multiplies ready
 * plates, matched to the inks by index.
 */
#include "pdf/prepress/Folvane.Inks.h"

#include "pdf/text/Folvane.ColorSpace.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// PdfCollectInks puts these in front of the spots. The colours are those of printed ink, not pure
// primaries, so full black previews as a dark grey.
const TpdfInk kProcessInks[4] = {
    {QStringLiteral("Cyan"), true, 0.0, 0.68, 0.94},
    {QStringLiteral("Magenta"), true, 0.93, 0.0, 0.55},
    {QStringLiteral("Yellow"), true, 1.0, 0.95, 0.0},
    {QStringLiteral("Black"), true, 0.14, 0.12, 0.13},
};

// Names that never become a spot: the process inks are listed already, and in PDF All means every
// plate and None no mark at all.
bool IsReservedInk(const QString& AName)
{
  return AName.isEmpty() || AName == u"All" || AName == u"None" || AName == u"Cyan" || AName == u"Magenta" ||
         AName == u"Yellow" || AName == u"Black";
}

// Rounds half to even, as the coverage and the preview are specified to.
double RoundEven(double AValue) { return std::nearbyint(AValue); }

// State of one collection run. Seen guards against walking an object twice, Names against listing
// an ink twice; Inks keeps the order in which they were met.
class TInkCollector {
public:
  explicit TInkCollector(TpdfDocument& ADoc) : Doc(ADoc) {}

  TpdfDocument& Doc;
  std::unordered_set<const TpdfObject*> Seen;
  std::vector<TpdfInk> Inks;
  QSet<QString> Names;

  // The first meeting of a name settles its preview, as later ones return at once. ACS may be
  // null, and the ink then keeps the grey of TpdfInk.
  void AddSpot(const QString& AName, TpdfObject* ACS)
  {
    if (IsReservedInk(AName) || Names.contains(AName)) return;
    Names.insert(AName);
    TpdfInk ink;
    ink.Name = AName;
    if (ACS) {
      try {
        std::unique_ptr<TpdfColorSpace> cs = TpdfColorSpace::Load(&Doc, ACS, nullptr);
        // The preview is the colour at tint 1. Other kinds are passed over, because a single
        // component is handed to ToRGB.
        if (cs->Kind() == csSeparation) {
          const double one[1] = {1.0};
          const TpdfRGB rgb = cs->ToRGB(one);
          ink.R = rgb.R;
          ink.G = rgb.G;
          ink.B = rgb.B;
        }
      } catch (const EpdfError&) {
        // The preview stays grey.
      }
    }
    Inks.push_back(ink);
  }

  // Looks at arrays; a space given as a plain name, such as DeviceCMYK, has no colorants to add.
  // The depth ends an Indexed or Pattern space that leads back to itself.
  void ColorSpace(TpdfObject* AObj, int32_t ADepth)
  {
    TpdfArray* a = PdfAs<TpdfArray>(Doc.Resolve(AObj));
    if (!a || a->Count() == 0 || ADepth > kPdfInkMaxSpaceDepth) return;
    const QString family = PdfResolveName(Doc, a->GetItem(0), QString());
    if (family == u"Separation" && a->Count() >= 2) {
      AddSpot(PdfResolveName(Doc, a->GetItem(1), QString()), a);
    } else if (family == u"DeviceN") {
      if (a->Count() < 2) return;
      TpdfDict* colorants = nullptr;
      // The optional fifth element may describe the colorants one by one as Separation spaces.
      // That is where a DeviceN ink gets its preview from.
      if (a->Count() >= 5) colorants = PdfDictDict(Doc, PdfResolveDict(Doc, a->GetItem(4)), u"Colorants");
      TpdfArray* names = PdfResolveArray(Doc, a->GetItem(1));
      if (!names) return;
      for (int32_t i = 0; i < names->Count(); ++i) {
        const QString name = PdfResolveName(Doc, names->GetItem(i), QString());
        TpdfObject* entry = colorants ? colorants->Get(name) : nullptr;
        AddSpot(name, entry);
      }
    } else if ((family == u"Indexed" || family == u"I" || family == u"Pattern") && a->Count() > 1) {
      // The second element is the base of an Indexed space or the underlying space of a Pattern;
      // either may name spots.
      ColorSpace(a->GetItem(1), ADepth + 1);
    }
  }

  // True on the first visit, so callers go on only then.
  bool Visit(const TpdfObject* AObj)
  {
    return Seen.insert(AObj).second;
  }

  // XObjects and tiling patterns are passed on with the same depth; it grows when their own
  // resources, or those of a Type 3 font, are entered.
  void Resources(TpdfDict* ARes, int32_t ADepth)
  {
    if (!ARes || ADepth > kPdfInkMaxResourceDepth || !Visit(ARes)) return;
    if (TpdfDict* spaces = PdfDictDict(Doc, ARes, u"ColorSpace"))
      for (int32_t i = 0; i < spaces->Count(); ++i) ColorSpace(spaces->Get(spaces->GetKey(i)), 0);
    if (TpdfDict* xobjects = PdfDictDict(Doc, ARes, u"XObject"))
      for (int32_t i = 0; i < xobjects->Count(); ++i)
        XObject(PdfResolveStream(Doc, xobjects->Get(xobjects->GetKey(i))), ADepth);
    if (TpdfDict* shadings = PdfDictDict(Doc, ARes, u"Shading"))
      for (int32_t i = 0; i < shadings->Count(); ++i)
        if (TpdfDict* sh = PdfResolveDict(Doc, shadings->Get(shadings->GetKey(i)))) ColorSpace(sh->Get(u"ColorSpace"), 0);
    if (TpdfDict* patterns = PdfDictDict(Doc, ARes, u"Pattern"))
      for (int32_t i = 0; i < patterns->Count(); ++i) {
        TpdfObject* p = Doc.Resolve(patterns->Get(patterns->GetKey(i)));
        // A tiling pattern is a stream with resources, handled like a form. A shading pattern is a
        // plain dictionary that holds its shading.
        if (auto* s = PdfAs<TpdfStream>(p))
          XObject(s, ADepth);
        else if (auto* d = PdfAs<TpdfDict>(p))
          if (TpdfDict* sh = PdfDictDict(Doc, d, u"Shading")) ColorSpace(sh->Get(u"ColorSpace"), 0);
      }
    if (TpdfDict* fonts = PdfDictDict(Doc, ARes, u"Font"))
      for (int32_t i = 0; i < fonts->Count(); ++i) {
        TpdfDict* f = PdfAs<TpdfDict>(Doc.Resolve(fonts->Get(fonts->GetKey(i))));
        if (f && PdfResolveName(Doc, f->Get(u"Subtype"), QString()) == u"Type3")
          Resources(PdfDictDict(Doc, f, u"Resources"), ADepth + 1);
      }
  }

  void XObject(TpdfStream* S, int32_t ADepth)
  {
    if (!S || ADepth > kPdfInkMaxResourceDepth || !Visit(S)) return;
    if (PdfResolveName(Doc, S->Dict()->Get(u"Subtype"), QString()) == u"Image")
      ColorSpace(S->Dict()->Get(u"ColorSpace"), 0);
    else
      Resources(PdfDictDict(Doc, S->Dict(), u"Resources"), ADepth + 1);
  }
};

}  // namespace

std::vector<TpdfInk> PdfCollectInks(TpdfDocument& ADocument)
{
  TInkCollector c(ADocument);
  c.Inks.assign(std::begin(kProcessInks), std::end(kProcessInks));
  const int32_t count = ADocument.PageCount();
  for (int32_t i = 0; i < count; ++i) {
    TpdfPage* page = ADocument.GetPage(i);
    c.Resources(page->Resources(), 0);
    TpdfArray* annots = PdfAs<TpdfArray>(ADocument.Resolve(page->Dict()->Get(u"Annots")));
    if (!annots) continue;
    for (int32_t k = 0; k < annots->Count(); ++k) {
      TpdfDict* annot = PdfAs<TpdfDict>(ADocument.Resolve(annots->GetItem(k)));
      TpdfObject* n = PdfDictGet(ADocument, PdfDictDict(ADocument, annot, u"AP"), u"N");
      // The normal appearance is one stream or a dictionary of states, as for a check box. The
      // states are all walked, not just the one now shown.
      if (auto* s = PdfAs<TpdfStream>(n)) {
        c.XObject(s, 0);
      } else if (auto* states = PdfAs<TpdfDict>(n)) {
        for (int32_t j = 0; j < states->Count(); ++j)
          c.XObject(PdfResolveStream(ADocument, states->Get(states->GetKey(j))), 0);
      }
    }
  }
  return std::move(c.Inks);
}

// Inks and Average have an entry for each ink even when its plate is skipped, so indexes match
// AInks. The first usable plate fixes the size, and plates of another size are left out.
TpdfInkCoverage PdfInkCoverageOf(const std::vector<TpdfInk>& AInks, int32_t APage, double ADpi, double ALimit,
                                 const TpdfPlateRaster& ARaster)
{
  TpdfInkCoverage r;
  if (!ARaster) return r;
  for (const TpdfInk& ink : AInks) r.Inks << ink.Name;
  r.Average.assign(AInks.size(), 0.0);
  std::vector<uint32_t> acc;
  const size_t plates = std::min(AInks.size(), size_t(kPdfInkMaxPlates));
  for (size_t i = 0; i < plates; ++i) {
    int w = 0;
    int h = 0;
    const QByteArray plate = ARaster(APage, ADpi, AInks[i].Name, false, w, h);
    const int64_t cells = int64_t(w) * h;
    // A plate shorter than its stated size would be read past its end below.
    if (w <= 0 || h <= 0 || plate.size() < cells) continue;
    if (acc.empty()) {
      r.Width = w;
      r.Height = h;
      acc.assign(size_t(cells), 0);
    } else if (w != r.Width || h != r.Height) {
      continue;
    }
    uint64_t sum = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(plate.constData());
    for (int64_t k = 0; k < cells; ++k) {
      // 32 bits are ample: 64 plates of 255 add up to 16320.
      acc[size_t(k)] += p[k];
      sum += p[k];
    }
    // Mean byte as a percentage: a plate of 255, 255, 0, 0 gives 510 / 4 / 255 * 100 = 50.
    r.Average[i] = double(sum) / double(cells) / 255.0 * 100.0;
  }
  if (acc.empty()) return r;
  r.Total.resize(acc.size());
  uint16_t maxTotal = 0;
  int64_t over = 0;
  for (size_t k = 0; k < acc.size(); ++k) {
    // A pixel with 255 on one plate and 128 on another has 383 / 255 * 100 = 150.2, stored as 150.
    // The limit below is compared with this rounded value, so 300.4 does not exceed a limit of
    // 300.
    const double v = RoundEven(double(acc[k]) / 255.0 * 100.0);
    const auto t = uint16_t(std::min(v, 65535.0));
    r.Total[k] = t;
    maxTotal = std::max(maxTotal, t);
    if (ALimit > 0 && t > ALimit) ++over;
  }
  r.MaxTotal = maxTotal;
  if (ALimit > 0) r.OverLimit = double(over) / double(acc.size()) * 100.0;
  return r;
}

TpdfInkCoverage PdfInkCoverage(TpdfDocument& ADocument, int32_t APage, double ADpi, double ALimit,
                               const TpdfPlateRaster& ARaster)
{
  // Checked here as well, to spare the walk through the document.
  if (!ARaster) return {};
  return PdfInkCoverageOf(PdfCollectInks(ADocument), APage, ADpi, ALimit, ARaster);
}

QByteArray PdfSimulateInks(const std::vector<QByteArray>& APlates, const std::vector<TpdfInk>& AInks, int32_t AWidth,
                           int32_t AHeight)
{
  if (AWidth <= 0 || AHeight <= 0) return {};
  const int64_t pixels = int64_t(AWidth) * AHeight;
  QByteArray out(qsizetype(pixels * 4), Qt::Uninitialized);
  auto* o = reinterpret_cast<uint8_t*>(out.data());
  const size_t n = std::min(APlates.size(), AInks.size());
  for (int64_t p = 0; p < pixels; ++p) {
    double r = 1;
    double g = 1;
    double b = 1;
    for (size_t j = 0; j < n; ++j) {
      if (p >= APlates[j].size()) continue;
      const double t = uint8_t(APlates[j][qsizetype(p)]) / 255.0;
      if (t == 0) continue;
      // An ink lets through its own colour at full tint and everything at tint 0, and the films
      // multiply. Full cyan alone gives 0, 173, 240; with full yellow on top, green is 0.68 * 0.95
      // * 255 = 165 and blue 0.
      r *= 1 - t * (1 - AInks[j].R);
      g *= 1 - t * (1 - AInks[j].G);
      b *= 1 - t * (1 - AInks[j].B);
    }
    o[p * 4] = uint8_t(RoundEven(r * 255));
    o[p * 4 + 1] = uint8_t(RoundEven(g * 255));
    o[p * 4 + 2] = uint8_t(RoundEven(b * 255));
    o[p * 4 + 3] = 255;
  }
  return out;
}
