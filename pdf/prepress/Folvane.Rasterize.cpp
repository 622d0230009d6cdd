/*
 * Finds transparency and flattens pages to CMYK images. A page is judged by running the preflight
 * on it, a bare content stream by a recursive scan that stops at the first hit. Flattening is a
 * chain: the page is rendered once per process ink, the four plates are interleaved into CMYK
 * pixels, these become an image object, and the page's content and resources are replaced by a
 * single drawing of it. The page's own content is touched only after rendering has succeeded.
 */
#include "pdf/prepress/Folvane.Rasterize.h"

#include "pdf/prepress/Folvane.Preflight.h"
#include "pdf/text/Folvane.Content.h"

#include <unordered_map>

namespace {

// This order is also the byte order of a pixel in PdfRasterPlates and must match the DeviceCMYK
// channels.
const char* const kProcess[4] = {"Cyan", "Magenta", "Yellow", "Black"};

// Walks content and the forms it draws, remembering an answer per pair of form and resources. The
// keys are raw pointers, so a scan must not outlive a change to the document;
// PdfContentHasTransparency makes a new one per call.
class TTransparencyScan {
public:
  explicit TTransparencyScan(TpdfDocument& ADoc) : Doc(ADoc) {}

  bool Content(const QByteArray& AContent, TpdfDict* AResources, int32_t ADepth)
  {
    if (ADepth > kPdfTransparencyMaxDepth) return false;
    TpdfContentParser parser(AContent);
    while (parser.Next()) {
      const std::string_view op = parser.Operator();
      // Both operators of interest take a name, so one without operands is skipped before Name(0)
      // is read.
      if (parser.OperandCount() < 1) continue;
      if (op == "gs") {
        TpdfDict* states = PdfDictDict(Doc, AResources, u"ExtGState");
        if (PdfIsTransparentGState(Doc, PdfResolveDict(Doc, PdfDictGet(Doc, states, parser.Name(0))))) return true;
      } else if (op == "Do") {
        TpdfStream* x = PdfResolveStream(Doc, PdfDictGet(Doc, PdfDictDict(Doc, AResources, u"XObject"), parser.Name(0)));
        if (x && XObject(x, AResources, ADepth)) return true;
      }
    }
    return false;
  }

private:
  bool XObject(TpdfStream* AStream, TpdfDict* AResources, int32_t ADepth)
  {
    TpdfDict* d = AStream->Dict();
    const QString subtype = PdfResolveName(Doc, d->Get(u"Subtype"), QString());
    // An image counts through a separate soft mask stream or through mask data embedded in its own
    // samples (SMaskInData above 0).
    if (subtype == u"Image")
      return PdfResolveStream(Doc, d->Get(u"SMask")) != nullptr || PdfResolveNumber(Doc, d->Get(u"SMaskInData"), 0) > 0;
    if (subtype != u"Form") return false;
    if (PdfResolveName(Doc, PdfDictGet(Doc, PdfDictDict(Doc, d, u"Group"), u"S"), QString()) == u"Transparency") return true;
    // The group test above still applies at the limit; only the descent ends. Starting at depth 1,
    // form contents are scanned at depths 2 to 8.
    if (ADepth + 1 > kPdfTransparencyMaxDepth) return false;
    TpdfDict* res = d->Has(u"Resources") ? PdfDictDict(Doc, d, u"Resources") : AResources;
    // The answer of a form depends on the resources it is drawn with when it has none itself.
    const auto key = std::make_pair(static_cast<const void*>(AStream), static_cast<const void*>(res));
    auto it = Answers.find(key);
    if (it != Answers.end()) return it->second;
    Answers[key] = false;  // a form that draws itself ends here
    const bool r = Content(Doc.StreamData(AStream), res, ADepth + 1);
    // Looked up again instead of through the iterator, because nested forms may have added entries
    // and rehashed the map.
    Answers[key] = r;
    return r;
  }

  // The standard library has no hash for pairs; the factor 31 makes the order of the two pointers
  // count.
  struct TKeyHash {
    size_t operator()(const std::pair<const void*, const void*>& K) const
    {
      return std::hash<const void*>()(K.first) * 31 + std::hash<const void*>()(K.second);
    }
  };

  TpdfDocument& Doc;
  std::unordered_map<std::pair<const void*, const void*>, bool, TKeyHash> Answers;
};

}  // namespace

bool PdfPageHasTransparency(TpdfDocument& ADocument, int32_t APage)
{
  TpdfPreflightOptions o = TpdfPreflightOptions::Create(pxX1a);
  o.MaxInk = 0;
  TPreflight p(ADocument, o);
  p.CheckPage(APage);
  // Matches by prefix, so this result depends on how the preflight names its codes.
  for (const TpdfPreflightIssue& i : p.Issues())
    if (i.Code.startsWith(QLatin1StringView("TRANSP"))) return true;
  return false;
}

bool PdfIsTransparentGState(TpdfDocument& ADocument, TpdfDict* AState)
{
  if (!AState) return false;
  if (PdfResolveNumber(ADocument, AState->Get(u"ca"), 1) < 1 || PdfResolveNumber(ADocument, AState->Get(u"CA"), 1) < 1)
    return true;
  if (TpdfObject* bm = PdfDictGet(ADocument, AState, u"BM")) {
    QString name;
    // For an array only the first mode counts: [/Multiply /Normal] is transparent, an empty array
    // is Normal.
    if (auto* a = PdfAs<TpdfArray>(bm))
      name = a->Count() > 0 ? PdfResolveName(ADocument, a->GetItem(0), QStringLiteral("Normal")) : QStringLiteral("Normal");
    else
      name = PdfResolveName(ADocument, bm, QStringLiteral("Normal"));
    if (name != u"Normal" && name != u"Compatible") return true;
  }
  if (TpdfObject* sm = PdfDictGet(ADocument, AState, u"SMask")) {
    auto* n = PdfAs<TpdfName>(sm);
    // The name None switches masking off; a dictionary or another name counts as a soft mask.
    if (!n || n->Value() != u"None") return true;
  }
  return false;
}

bool PdfContentHasTransparency(TpdfDocument& ADocument, const QByteArray& AContent, TpdfDict* AResources, int32_t ADepth)
{
  TTransparencyScan scan(ADocument);
  return scan.Content(AContent, AResources, ADepth);
}

QByteArray PdfRasterPlates(TpdfDocument& ADocument, int32_t APage, double ADpi, const TpdfPlateRaster& ARaster,
                           int32_t& AWidth, int32_t& AHeight)
{
  AWidth = AHeight = 0;
  TpdfPage* page = ADocument.GetPage(APage);
  TpdfDict* dict = page->Dict();
  const TpdfRect media = page->MediaBox();
  // Copies of the page's own entries; putting them back under the same keys keeps their place.
  std::unique_ptr<TpdfObject> crop = dict->Has(u"CropBox") ? dict->Get(u"CropBox")->Clone() : nullptr;
  std::unique_ptr<TpdfObject> rotate = dict->Has(u"Rotate") ? dict->Get(u"Rotate")->Clone() : nullptr;
  // Moves the saved copies back, so it may run only once per call. An entry the page did not have
  // is removed again, which lets an inherited value apply as before.
  auto restore = [&] {
    if (crop)
      dict->Put(QStringLiteral("CropBox"), std::move(crop));
    else
      dict->Remove(u"CropBox");
    if (rotate)
      dict->Put(QStringLiteral("Rotate"), std::move(rotate));
    else
      dict->Remove(u"Rotate");
  };
  dict->Put(QStringLiteral("CropBox"), media.ToArray());
  // An explicit 0 is needed: merely removing the entry would let an inherited rotation through.
  dict->PutInt(QStringLiteral("Rotate"), 0);
  std::vector<QByteArray> plates;
  int w = 0;
  int h = 0;
  try {
    for (const char* ink : kProcess) {
      int pw = 0;
      int ph = 0;
      QByteArray plate = ARaster(APage, ADpi, QString::fromLatin1(ink), true, pw, ph);
      if (plates.empty()) {
        w = pw;
        h = ph;
      }
      // The first plate sets the size for the others. The product is computed as qsizetype, since
      // 50000 x 50000 pixels would overflow an int.
      if (pw != w || ph != h || w <= 0 || h <= 0 || plate.size() < qsizetype(w) * h)
        throw EpdfError(QStringLiteral("Rastern fehlgeschlagen."));
      plates.push_back(std::move(plate));
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  const qsizetype pixels = qsizetype(w) * h;
  QByteArray cmyk(pixels * 4, Qt::Uninitialized);
  char* o = cmyk.data();
  // Fills every byte of the uninitialized buffer: the black value of pixel 1 lands at 1 * 4 + 3 =
  // byte 7.
  for (qsizetype p = 0; p < pixels; ++p)
    for (int k = 0; k < 4; ++k) o[p * 4 + k] = plates[size_t(k)][p];
  AWidth = w;
  AHeight = h;
  return cmyk;
}

// ACmyk must hold AWidth * AHeight * 4 bytes to match the entries written here; the length is not
// checked.
int32_t PdfAddCmykImage(TpdfDocument& ADocument, const QByteArray& ACmyk, int32_t AWidth, int32_t AHeight)
{
  auto stream = std::make_unique<TpdfStream>();
  TpdfDict* d = stream->Dict();
  d->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
  d->PutName(QStringLiteral("Subtype"), QStringLiteral("Image"));
  d->PutInt(QStringLiteral("Width"), AWidth);
  d->PutInt(QStringLiteral("Height"), AHeight);
  d->PutName(QStringLiteral("ColorSpace"), QStringLiteral("DeviceCMYK"));
  d->PutInt(QStringLiteral("BitsPerComponent"), 8);
  d->PutBool(QStringLiteral("Interpolate"), true);
  PdfSetStreamData(stream.get(), ACmyk, true);
  return ADocument.AddObject(std::move(stream));
}

void PdfRasterizePage(TpdfDocument& ADocument, int32_t APage, double ADpi, const TpdfPlateRaster& ARaster)
{
  const TpdfRect media = ADocument.GetPage(APage)->MediaBox();
  int32_t w = 0;
  int32_t h = 0;
  // Rendering comes before any lasting change, so a failing raster leaves the page's content in
  // place and adds no image.
  const QByteArray cmyk = PdfRasterPlates(ADocument, APage, ADpi, ARaster, w, h);
  const int32_t image = PdfAddCmykImage(ADocument, cmyk, w, h);
  TpdfPage* page = ADocument.GetPage(APage);
  auto resources = std::make_unique<TpdfDict>();
  auto xobjects = std::make_unique<TpdfDict>();
  xobjects->PutRef(QStringLiteral("FvFlat"), image, 0);
  resources->Put(QStringLiteral("XObject"), std::move(xobjects));
  page->Dict()->Put(QStringLiteral("Resources"), std::move(resources));
  page->Dict()->Remove(u"Group");
  // An image fills the unit square, so the matrix scales it to the MediaBox and moves it to the
  // lower left corner. A box from (10, 20) to (110, 220) gives 100 0 0 200 10 20. The raster was
  // unrotated, so the page's remaining Rotate entry turns the image as it turned the old content.
  const QString content = QStringLiteral("q %1 0 0 %2 %3 %4 cm /FvFlat Do Q")
                              .arg(PdfPrepressNumber(media.Width()), PdfPrepressNumber(media.Height()),
                                   PdfPrepressNumber(media.Left), PdfPrepressNumber(media.Bottom));
  page->SetContentData(content.toLatin1(), true);
  ADocument.NoteEdit();
}
