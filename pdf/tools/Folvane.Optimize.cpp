/*
 * Shrinks a document in memory and returns the saved bytes. PdfOptimize walks the pages first:
 * CollectPlacements follows the content to learn how large images are drawn and which resource
 * names are used, and PruneResources deletes the names not seen. The sizes gathered over the whole
 * document then drive OptimizeImages, which replaces image streams under their old object numbers.
 * Metadata removal and the merging of equal streams follow, and the save comes last. The two
 * collecting steps share one key form for resource names, "Category/Name", which has to stay the
 * same in both.
 */
#include "pdf/tools/Folvane.Optimize.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Geometry.h"
#include "pdf/core/Folvane.Progress.h"
#include "pdf/image/Folvane.Jpeg.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/text/Folvane.Content.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QSet>

#include <cmath>
#include <map>
#include <unordered_map>

namespace {

// The largest size, in points, at which one image object is drawn anywhere in the document. The
// map is keyed by object number, so an image used on ten pages is recoded once, with enough pixels
// for its biggest use.
struct TPlacement {
  int32_t Num = 0;
  double Width = 0;
  double Height = 0;
};
using TPlacements = std::map<int32_t, TPlacement>;

// The page content is depth 0 and forms are followed down to depth 8. The limit also ends the
// recursion when a form draws itself.
constexpr int32_t kMaxFormDepth = 8;

TpdfDict* DictOf(TpdfDocument& ADoc, TpdfObject* AObject) { return PdfAs<TpdfDict>(ADoc.Resolve(AObject)); }

// Runs the content's q, Q, cm and Do operators with its own matrix stack, going into forms, so
// that the matrix at an image's Do gives its size on the page. AUsed, when not null, collects
// names looked up in the page's resources. Stream errors pass through to the caller; placements
// found before the error stay in the map.
void CollectPlacements(TpdfDocument& ADoc, const QByteArray& AData, TpdfDict* AResources, const TpdfMatrix& AMatrix,
                       TPlacements& APlacements, int32_t ADepth, QSet<QString>* AUsed)
{
  if (ADepth > kMaxFormDepth) return;
  TpdfMatrix ctm = AMatrix;
  std::vector<TpdfMatrix> stack;
  TpdfContentParser parser(AData);
  while (parser.Next()) {
    const std::string_view op = parser.Operator();
    if (op == "q") {
      stack.push_back(ctm);
    } else if (op == "Q") {
      // A surplus Q is ignored and leaves the matrix as it is.
      if (!stack.empty()) {
        ctm = stack.back();
        stack.pop_back();
      }
    } else if (op == "cm") {
      if (parser.OperandCount() >= 6) {
        const TpdfMatrix m{parser.Number(0, 1), parser.Number(1, 0), parser.Number(2, 0), parser.Number(3, 1),
                           parser.Number(4, 0), parser.Number(5, 0)};
        // The new matrix goes on the left, because cm applies before the transformations already
        // in force.
        ctm = m.Multiply(ctm);
      }
    } else if (op == "Tf") {
      if (AUsed && parser.OperandCount() >= 1) AUsed->insert(QStringLiteral("Font/") + parser.Name(0));
    } else if (op == "gs") {
      if (AUsed && parser.OperandCount() >= 1) AUsed->insert(QStringLiteral("ExtGState/") + parser.Name(0));
    } else if (op == "Do" && parser.OperandCount() >= 1) {
      const QString name = parser.Name(0);
      if (AUsed) AUsed->insert(QStringLiteral("XObject/") + name);
      TpdfDict* xobjects = AResources ? DictOf(ADoc, AResources->Get(u"XObject")) : nullptr;
      if (!xobjects) continue;
      TpdfObject* entry = xobjects->Get(name);
      auto* stream = PdfAs<TpdfStream>(ADoc.Resolve(entry));
      if (!stream) continue;
      // An image is recorded only when reached through a reference, since the object number is
      // what OptimizeImages later uses to replace it.
      const auto* ref = PdfAs<TpdfRef>(entry);
      const QString subtype = stream->Dict()->NameValue(u"Subtype");
      if (subtype == u"Image" && ref) {
        // An image fills the unit square, so its drawn width and height are the lengths of the
        // transformed unit edges. With A=200, B=0 the width is 200 points; turned by 90 degrees,
        // A=0, B=200, it is still 200.
        const double sx = std::hypot(ctm.A, ctm.B);
        const double sy = std::hypot(ctm.C, ctm.D);
        auto [it, fresh] = APlacements.try_emplace(ref->Num(), TPlacement{ref->Num(), sx, sy});
        // Width and height grow separately, so the result may combine the width of one use with
        // the height of another.
        if (!fresh) {
          it->second.Width = std::max(it->second.Width, sx);
          it->second.Height = std::max(it->second.Height, sy);
        }
      } else if (subtype == u"Form") {
        TpdfMatrix formMatrix;
        if (const auto* m = PdfAs<TpdfArray>(ADoc.Resolve(stream->Dict()->Get(u"Matrix"))); m && m->Count() >= 6)
          formMatrix = TpdfMatrix{m->NumberAt(0, 1), m->NumberAt(1, 0), m->NumberAt(2, 0), m->NumberAt(3, 1),
                                  m->NumberAt(4, 0), m->NumberAt(5, 0)};
        const QByteArray data = ADoc.StreamData(stream);
        // A form with its own resources resolves names there, so they must not count as used on
        // the page: the same "F1" may be another font. Without its own it falls back to the
        // resources of its caller, and AUsed goes along.
        if (TpdfDict* own = DictOf(ADoc, stream->Dict()->Get(u"Resources")))
          CollectPlacements(ADoc, data, own, formMatrix.Multiply(ctm), APlacements, ADepth + 1, nullptr);
        else
          CollectPlacements(ADoc, data, AResources, formMatrix.Multiply(ctm), APlacements, ADepth + 1, AUsed);
      }
    }
  }
}

// Deletes the entries whose "Category/Name" key is not in AUsed and returns their number. Only the
// three categories that CollectPlacements records may be listed here; adding one it does not
// record would delete resources in use.
int32_t PruneResources(TpdfDict* APage, const QSet<QString>& AUsed)
{
  // Get does not follow references, so only dictionaries held directly are pruned. One that is an
  // object of its own may also serve other pages, whose names are not in AUsed.
  auto* resources = PdfAs<TpdfDict>(APage->Get(u"Resources"));
  if (!resources) return 0;
  int32_t removed = 0;
  for (const QString& category : {QStringLiteral("XObject"), QStringLiteral("Font"), QStringLiteral("ExtGState")}) {
    auto* dict = PdfAs<TpdfDict>(resources->Get(category));
    if (!dict) continue;
    // Counts down, so that removing an entry does not shift those still to be visited.
    for (int32_t i = dict->Count() - 1; i >= 0; --i) {
      const QString key = dict->GetKey(i);
      if (!AUsed.contains(category + u'/' + key)) {
        dict->Remove(key);
        ++removed;
      }
    }
  }
  return removed;
}

// Missing metadata and metadata that cannot be decoded both give an empty text, in which the
// callers find no claim.
QString XmpText(TpdfDocument& ADoc)
{
  TpdfDict* catalog = ADoc.Catalog();
  auto* meta = catalog ? PdfAs<TpdfStream>(ADoc.Resolve(catalog->Get(u"Metadata"))) : nullptr;
  if (!meta) return QString();
  try {
    return QString::fromUtf8(ADoc.StreamData(meta));
  } catch (const EpdfError&) {
    return QString();
  }
}

// Decides whether an image may be replaced by an 8-bit JPEG in DeviceGray or DeviceRGB. When in
// doubt the answer is false and the image stays as it is.
bool CanRecompress(TpdfDocument& ADoc, TpdfStream* AImage, bool APdfA)
{
  TpdfDict* d = AImage->Dict();
  // The replacement dictionary carries neither Mask nor Decode. A colour key mask would not
  // survive JPEG either, as the lossy coding shifts the exact sample values it compares.
  if (d->BoolValue(u"ImageMask") || d->Has(u"Mask") || d->Has(u"Decode")) return false;
  if (d->IntValue(u"BitsPerComponent", 8) != 8) return false;
  const TpdfObject* filter = ADoc.Resolve(d->Get(u"Filter"));
  if (const auto* name = PdfAs<TpdfName>(filter)) {
    const QString f = name->Value();
    if (f == u"JPXDecode" || f == u"JBIG2Decode" || f == u"CCITTFaxDecode") return false;
  }
  TpdfObject* cs = ADoc.Resolve(d->Get(u"ColorSpace"));
  QString family;
  TpdfArray* csArray = PdfAs<TpdfArray>(cs);
  if (const auto* name = PdfAs<TpdfName>(cs)) family = name->Value();
  else if (csArray && csArray->Count() > 0)
    if (const auto* first = PdfAs<TpdfName>(ADoc.Resolve(csArray->GetItem(0)))) family = first->Value();
  if (family == u"DeviceRGB" || family == u"DeviceGray") return true;
  // A PDF/A file keeps calibrated, ICC and indexed images as they are: their replacement would
  // be in a device space, which its output intent may not allow.
  if (APdfA) return false;
  if (family == u"CalRGB" || family == u"CalGray" || family == u"Indexed") return true;
  if (family == u"ICCBased" && csArray && csArray->Count() > 1) {
    auto* profile = PdfAs<TpdfStream>(ADoc.Resolve(csArray->GetItem(1)));
    if (!profile) return false;
    const int64_t n = profile->Dict()->IntValue(u"N", 3);
    // Only profiles with one or three components are taken. A CMYK profile has N = 4 and is
    // refused, because the replacement is written as grey or RGB.
    return n == 1 || n == 3;
  }
  return false;
}

// Rounds ties to the even neighbour under the default floating-point rounding mode: 2.5 becomes 2
// and 3.5 becomes 4.
int64_t RoundHalfEven(double AValue) { return static_cast<int64_t>(std::nearbyint(AValue)); }

// Decodes each placed image, reduces it if it is too fine for its drawn size, and stores it again
// as JPEG. Each continue leaves the image object as it was, so a failed decode costs only that one
// saving. Errors of the encoder are not caught here.
void OptimizeImages(TpdfDocument& ADoc, const TPlacements& APlacements, const TpdfOptimizeOptions& AOptions,
                    TpdfOptimizeReport& AReport, bool APdfA)
{
  for (const auto& [num, placement] : APlacements) {
    auto* image = PdfAs<TpdfStream>(ADoc.GetObject(num));
    if (!image || !CanRecompress(ADoc, image, APdfA)) continue;
    TpdfBitmap bitmap;
    try {
      bitmap = PdfImageToBitmap(&ADoc, image, nullptr);
    } catch (const Exception&) {
      continue;
    }
    if (bitmap.IsEmpty() || bitmap.Placeholder || bitmap.IsStencil) continue;
    int32_t width = bitmap.Width, height = bitmap.Height;
    QByteArray pixels = bitmap.Pixels;
    // 72 points are one inch: 1200 pixels drawn 144 points wide give 600 pixels per inch. The
    // lower bound of 0.01 inch avoids a division by zero for an image drawn with no width.
    const double ppi = width / std::max(0.01, placement.Width / 72);
    bool downsampled = false;
    // The factor 1.5 spares images only slightly above the target, where resampling would cost
    // sharpness for little gain. For a target of 150 the limit is 225, so the 600 ppi image gets
    // ratio 0.25 and shrinks from 1200 to 300 pixels.
    if (AOptions.ImageDpi > 0 && ppi > 1.5 * AOptions.ImageDpi && width > 16) {
      const double ratio = AOptions.ImageDpi / ppi;
      const int32_t w2 = int32_t(std::max<int64_t>(1, RoundHalfEven(width * ratio)));
      const int32_t h2 = int32_t(std::max<int64_t>(1, RoundHalfEven(height * ratio)));
      pixels = PdfResampleRgba(pixels, width, height, w2, h2);
      width = w2;
      height = h2;
      downsampled = true;
    }
    if (!downsampled && !AOptions.RecompressImages) continue;
    // One pixel with differing red, green and blue ends the scan. An image that is grey throughout
    // is stored with one component, even if its source was RGB.
    bool grey = true;
    const auto* p = reinterpret_cast<const uint8_t*>(pixels.constData());
    const int64_t count = int64_t(width) * height;
    for (int64_t i = 0; i < count && grey; ++i)
      grey = p[i * 4] == p[i * 4 + 1] && p[i * 4] == p[i * 4 + 2];
    QByteArray jpeg;
    if (grey) {
      QByteArray plane(qsizetype(count), Qt::Uninitialized);
      for (int64_t i = 0; i < count; ++i) plane[qsizetype(i)] = char(p[i * 4]);
      jpeg = PdfEncodeJpeg(plane, width, height, 1, AOptions.JpegQuality);
    } else {
      jpeg = PdfEncodeJpeg(pixels, width, height, 4, AOptions.JpegQuality);
    }
    if (jpeg.isEmpty()) continue;
    // Without downsampling the JPEG has to save more than a tenth: against 100000 bytes, one of
    // 90000 is dropped. This also avoids another lossy pass for next to no gain. A downsampled
    // image is not held to this test.
    if (!downsampled && jpeg.size() >= 0.9 * image->Data().size()) continue;

    // The dictionary is built anew, because old entries such as DecodeParms describe the former
    // encoding. Whatever has to survive must be copied explicitly, as is done for the soft mask
    // and the keys further down.
    auto dict = std::make_unique<TpdfDict>();
    dict->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
    dict->PutName(QStringLiteral("Subtype"), QStringLiteral("Image"));
    dict->PutInt(QStringLiteral("Width"), width);
    dict->PutInt(QStringLiteral("Height"), height);
    dict->PutName(QStringLiteral("ColorSpace"), grey ? QStringLiteral("DeviceGray") : QStringLiteral("DeviceRGB"));
    dict->PutInt(QStringLiteral("BitsPerComponent"), 8);
    dict->PutName(QStringLiteral("Filter"), QStringLiteral("DCTDecode"));
    if (TpdfObject* smask = image->Dict()->Get(u"SMask")) {
      auto* smaskStream = PdfAs<TpdfStream>(ADoc.Resolve(smask));
      // At unchanged image size the existing mask entry still fits and is copied. After
      // downsampling the mask is resampled to the image's new size as well.
      if (!downsampled || !smaskStream) {
        dict->Put(QStringLiteral("SMask"), smask->Clone());
      } else {
        try {
          const TpdfBitmap maskBitmap = PdfImageToBitmap(&ADoc, smaskStream, nullptr);
          // This continue, like the one in the handler, belongs to the loop over the images: if
          // the mask cannot be rebuilt, the whole image stays untouched and does not lose its
          // transparency.
          if (maskBitmap.IsEmpty()) continue;
          const QByteArray scaled = PdfResampleRgba(maskBitmap.Pixels, maskBitmap.Width, maskBitmap.Height, width, height);
          QByteArray plane(qsizetype(count), Qt::Uninitialized);
          // The decoded mask is grey, so the first of its four channels serves as the mask value.
          for (int64_t i = 0; i < count; ++i) plane[qsizetype(i)] = scaled[qsizetype(i * 4)];
          auto maskDict = std::make_unique<TpdfDict>();
          maskDict->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
          maskDict->PutName(QStringLiteral("Subtype"), QStringLiteral("Image"));
          maskDict->PutInt(QStringLiteral("Width"), width);
          maskDict->PutInt(QStringLiteral("Height"), height);
          maskDict->PutName(QStringLiteral("ColorSpace"), QStringLiteral("DeviceGray"));
          maskDict->PutInt(QStringLiteral("BitsPerComponent"), 8);
          maskDict->PutName(QStringLiteral("Filter"), QStringLiteral("FlateDecode"));
          const int32_t maskNum =
              ADoc.AddObject(std::make_unique<TpdfStream>(std::move(maskDict), PdfDeflate(plane, 9)));
          dict->PutRef(QStringLiteral("SMask"), maskNum, 0);
        } catch (const Exception&) {
          continue;
        }
      }
    }
    for (const char16_t* key : {u"Interpolate", u"Intent", u"OC", u"Metadata", u"StructParent", u"Alt"})
      if (const TpdfObject* value = image->Dict()->Get(QStringView(key))) dict->Put(QString::fromUtf16(key), value->Clone());
    // The object number stays the same, so existing references reach the new image without being
    // rewritten.
    ADoc.ReplaceObject(num, std::make_unique<TpdfStream>(std::move(dict), jpeg));
    if (downsampled) ++AReport.ImagesDownsampled;
    else ++AReport.ImagesRecompressed;
  }
}

// Builds a comparison key from the hash of the dictionary, the data size and the hash of the data.
// Two streams count as equal only if their dictionaries agree too, since the same bytes mean
// something else under another Width or Filter.
QString StreamKey(TpdfStream* AStream)
{
  // Length is removed from a copy, leaving the stream itself alone. It may be a reference to a
  // separate number object, which would make otherwise equal streams differ.
  std::unique_ptr<TpdfObject> dict = AStream->Dict()->Clone();
  static_cast<TpdfDict*>(dict.get())->Remove(u"Length");
  QByteArray text;
  QBuffer device(&text);
  device.open(QIODevice::WriteOnly);
  TpdfOutput out(&device);
  dict->WriteTo(out);
  device.close();
  return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()) + u':' +
         QString::number(AStream->Data().size()) + u':' +
         QString::fromLatin1(QCryptographicHash::hash(AStream->Data(), QCryptographicHash::Sha256).toHex());
}

// Rewrites references in place inside one object. It does not follow them to their targets, so
// cycles between objects, such as page and parent, cannot make it run forever.
void RemapRefs(TpdfObject* AObject, const std::unordered_map<int32_t, int32_t>& AMap)
{
  if (!AObject) return;
  if (auto* ref = AObject->As<TpdfRef>()) {
    if (auto it = AMap.find(ref->Num()); it != AMap.end()) {
      ref->SetNum(it->second);
      ref->SetGen(0);
    }
  } else if (auto* a = AObject->As<TpdfArray>()) {
    for (int32_t i = 0; i < a->Count(); ++i) RemapRefs(a->GetItem(i), AMap);
  } else if (auto* d = AObject->As<TpdfDict>()) {
    for (int32_t i = 0; i < d->Count(); ++i) RemapRefs(d->GetValueAt(i), AMap);
  } else if (auto* s = AObject->As<TpdfStream>()) {
    RemapRefs(s->Dict(), AMap);
  }
}

// Redirects references from later copies of a stream to the first one and returns the number of
// copies found.
int32_t MergeDuplicateStreams(TpdfDocument& ADoc)
{
  std::unordered_map<int32_t, int32_t> map;
  QHash<QString, int32_t> first;
  for (int32_t i = 1; i <= ADoc.MaxObjectNumber(); ++i) {
    auto* s = PdfAs<TpdfStream>(ADoc.GetObject(i));
    if (!s || s->Dict()->NameValue(u"Type") == u"XRef") continue;
    const QString key = StreamKey(s);
    // Numbers are visited in ascending order and the lowest is kept. With equal streams 4, 9 and
    // 12 the map holds 9 to 4 and 12 to 4; a target is never itself a key, so one pass over the
    // references is enough.
    if (auto it = first.constFind(key); it != first.constEnd()) map[i] = *it;
    else first.insert(key, i);
  }
  if (map.empty()) return 0;
  for (int32_t i = 1; i <= ADoc.MaxObjectNumber(); ++i) RemapRefs(ADoc.GetObject(i), map);
  // The trailer is not a numbered object, so the loop above does not reach it.
  RemapRefs(ADoc.Trailer(), map);
  ADoc.NoteEdit();
  ADoc.InvalidatePages();
  return int32_t(map.size());
}

}  // namespace

// Averages the block of source pixels that falls on each target pixel, channel by channel. APixels
// must hold AW x AH x 4 bytes; this is not checked. Enlarging works too and repeats pixels, which
// a mask smaller than its image needs.
QByteArray PdfResampleRgba(const QByteArray& APixels, int32_t AW, int32_t AH, int32_t AW2, int32_t AH2)
{
  QByteArray out(qsizetype(int64_t(AW2) * AH2 * 4), Qt::Uninitialized);
  const auto* src = reinterpret_cast<const uint8_t*>(APixels.constData());
  auto* dst = reinterpret_cast<uint8_t*>(out.data());
  // Gives the first and last source index, both inclusive, for one target index. From 10 to 4
  // pixels the spans are 0-1, 2-4, 5-6 and 7-9, without gaps or overlap. The maximum keeps at
  // least one source pixel when enlarging.
  auto span = [](int32_t AIndex, int32_t ASrc, int32_t ADst, int32_t& AFrom, int32_t& ATo) {
    AFrom = int32_t(int64_t(AIndex) * ASrc / ADst);
    ATo = std::min(ASrc - 1, std::max(AFrom + 1, int32_t(int64_t(AIndex + 1) * ASrc / ADst)) - 1);
    AFrom = std::min(AFrom, ASrc - 1);
  };
  for (int32_t y = 0; y < AH2; ++y) {
    int32_t y0, y1;
    span(y, AH, AH2, y0, y1);
    for (int32_t x = 0; x < AW2; ++x) {
      int32_t x0, x1;
      span(x, AW, AW2, x0, x1);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int32_t sy = y0; sy <= y1; ++sy)
        for (int32_t sx = x0; sx <= x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += src[(int64_t(sy) * AW + sx) * 4 + c];
      const uint64_t n = uint64_t(y1 - y0 + 1) * uint64_t(x1 - x0 + 1);
      for (int c = 0; c < 4; ++c) dst[(int64_t(y) * AW2 + x) * 4 + c] = uint8_t(sum[c] / std::max<uint64_t>(1, n));
    }
  }
  return out;
}

bool PdfOptimizeIsPdfA(TpdfDocument& ADocument) { return XmpText(ADocument).contains(u"pdfaid:part"); }

bool PdfClaimsStandard(TpdfDocument& ADocument)
{
  const QString xmp = XmpText(ADocument);
  for (const char16_t* id : {u"pdfaid:", u"pdfuaid:", u"pdfxid:", u"pdfx:GTS_PDFXVersion", u"pdfe_id:", u"pdfeid:",
                             u"pdfvtid:"})
    if (xmp.contains(QStringView(id))) return true;
  // PDF/X files may carry their claim in the document information instead of the XMP, so both
  // places are searched.
  const TpdfDict* info = PdfAs<TpdfDict>(ADocument.Resolve(ADocument.Trailer()->Get(u"Info")));
  return info && info->Has(u"GTS_PDFXVersion");
}

// The order matters: all pages are measured before an image is changed, because a later page may
// draw it larger, and merging comes after recoding, so that images that become equal are merged
// too.
QByteArray PdfOptimize(TpdfDocument& ADocument, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport)
{
  AReport = TpdfOptimizeReport();
  AReport.BytesBefore = ADocument.OriginalData().size();
  const bool pdfA = PdfOptimizeIsPdfA(ADocument);
  TPlacements placements;
  const int32_t pages = ADocument.PageCount();
  for (int32_t p = 0; p < pages; ++p) {
    PdfProgress(p, pages);
    TpdfPage* page = ADocument.GetPage(p);
    // A fresh set for each page, since resource names are local to it: "F1" may be different fonts
    // on two pages.
    QSet<QString> used;
    // A page whose content cannot be read (damaged, or decoding past the size limit) keeps
    // its resources as they are: what it uses is unknown.
    bool read = true;
    try {
      CollectPlacements(ADocument, page->ContentData(), page->Resources(), TpdfMatrix(), placements, 0, &used);
    } catch (const EpdfError&) {
      read = false;
    }
    if (AOptions.RemoveUnusedResources && read) AReport.ResourcesRemoved += PruneResources(page->Dict(), used);
    if (AOptions.RemoveThumbnails) page->Dict()->Remove(u"Thumb");
    if (AOptions.RemovePieceInfo) page->Dict()->Remove(u"PieceInfo");
  }
  OptimizeImages(ADocument, placements, AOptions, AReport, pdfA);
  TpdfDict* catalog = ADocument.Catalog();
  if (AOptions.RemovePieceInfo && catalog) catalog->Remove(u"PieceInfo");
  // Any claimed standard (PDF/A, PDF/UA, PDF/X…) lives in the metadata: keep it then.
  if (AOptions.RemoveMetadata && catalog && !PdfClaimsStandard(ADocument)) {
    catalog->Remove(u"Metadata");
    if (auto* info = PdfAs<TpdfDict>(ADocument.Resolve(ADocument.Trailer()->Get(u"Info"))))
      for (const char16_t* key : {u"Creator", u"Producer", u"Keywords", u"Subject", u"CreationDate", u"ModDate"})
        info->Remove(QStringView(key));
  }
  if (AOptions.Dedupe) AReport.Duplicates = MergeDuplicateStreams(ADocument);
  TpdfSaveOptions save;
  save.CompressStreams = true;
  save.ObjectStreams = true;
  // Object streams exist only from PDF 1.5 on.
  save.MinVersion = QStringLiteral("1.5");
  const QByteArray bytes = ADocument.SaveToBytes(save);
  AReport.BytesAfter = bytes.size();
  return bytes;
}

QString TpdfOptimizeReport::Summary() const
{
  QString s = FvFormat("Bilder verkleinert: %d, neu komprimiert: %d, doppelte Objekte: %d, unbenutzte Ressourcen: %d",
                       {ImagesDownsampled, ImagesRecompressed, Duplicates, ResourcesRemoved});
  // Without a starting size the percentage would divide by zero. It states what remains, not what
  // was saved: 400000 bytes reduced to 100000 give 25 %.
  if (BytesBefore > 0)
    s += FvFormat("; Größe: %.0n KB → %.0n KB (%d %%)",
                  {BytesBefore / 1024.0, BytesAfter / 1024.0, int64_t(std::llround(BytesAfter * 100.0 / BytesBefore))});
  return s;
}
