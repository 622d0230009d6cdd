/*
 * Turns RGB-like colours, and spot colours on request, into DeviceCMYK by changing the document in
 * place. The run goes page by page: first the resources, then the page content, then the
 * annotation appearances, and forms, patterns, soft masks and Type 3 glyphs recurse through the
 * same pair of resource and content steps. Colour spaces that can be rebuilt on their own are
 * replaced in the dictionaries, while plain RGB spaces stay there so that the content operators,
 * images and shadings using them can still be read and converted. Sets of visited pointers and a
 * depth counter are shared by the whole run, so shared or cyclic objects are handled once. What
 * stays unconverted for a reason worth reporting is collected as notes.
 */
#include "pdf/prepress/Folvane.CmykConvert.h"

#include "pdf/core/Folvane.Progress.h"
#include "pdf/prepress/Folvane.XVersion.h"
#include "pdf/render/Folvane.ImageDecode.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/text/Folvane.ColorSpace.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Functions.h"
#include "pdf/text/Folvane.Icc.h"
#include "pdf/text/Folvane.IccTransform.h"
#include "platform/rtl/FvRtl.Format.h"

#include <algorithm>
#include <cmath>

namespace {

// Both the names asked for when inks are computed or plates drawn, and the order C, M, Y, K in
// which palettes, samples and operands are written; reordering them would swap inks in the output.
const QString kInks[4] = {QStringLiteral("Cyan"), QStringLiteral("Magenta"), QStringLiteral("Yellow"),
                          QStringLiteral("Black")};

// Spaces whose colour values themselves have to be recalculated.
constexpr uint16_t kRgbLike = pcfRgb | pcfCalRgb | pcfLab | pcfIccOther;
// Also takes in ICC CMYK and ICC gray, which NeedsConversion leaves alone but which are replaced
// when they are the base of a palette or the alternate of a spot colour.
constexpr uint16_t kConvertible = kRgbLike | pcfIccCmyk | pcfIccGray;

// Clamping first keeps the cast in range for inks slightly outside 0 to 1. With the default
// rounding mode 0.5 gives 127.5 and so 128.
uint8_t ToByte(double AValue) { return uint8_t(std::nearbyint(std::clamp(AValue, 0.0, 1.0) * 255)); }

// The leading space keeps the operands apart from whatever was written before them. K sets the
// stroke colour and k the fill colour, and both select DeviceCMYK themselves.
QString CmykText(const std::array<double, 4>& AInks, bool AStroke)
{
  return u' ' + PdfPrepressNumber(AInks[0]) + u' ' + PdfPrepressNumber(AInks[1]) + u' ' + PdfPrepressNumber(AInks[2]) +
         u' ' + PdfPrepressNumber(AInks[3]) + (AStroke ? QStringLiteral(" K") : QStringLiteral(" k"));
}

// A name that is no abbreviation comes back unchanged; callers compare the result with their input
// to see whether anything was expanded.
QString DeviceAbbreviation(const QString& AName)
{
  if (AName == u"RGB") return QStringLiteral("DeviceRGB");
  if (AName == u"G") return QStringLiteral("DeviceGray");
  if (AName == u"CMYK") return QStringLiteral("DeviceCMYK");
  return AName;
}

// Full filter names and unknown ones pass through unchanged, so it can be applied to a filter that
// is already spelled out.
QString FilterAbbreviation(const QString& AName)
{
  static const std::pair<const char*, const char*> kFilters[] = {
      {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"}, {"LZW", "LZWDecode"},     {"Fl", "FlateDecode"},
      {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}};
  for (const auto& [shortName, full] : kFilters)
    if (AName == QLatin1StringView(shortName)) return QString::fromLatin1(full);
  return AName;
}

// Expands the abbreviations of an inline image's colour space, inside arrays too: the family,
// an Indexed base and a Separation or DeviceN alternate.
void ExpandSpace(TpdfObject* ASpace, int32_t ADepth)
{
  // A plain name ends here too; the caller expands that case itself.
  auto* a = PdfAs<TpdfArray>(ASpace);
  if (!a || a->Count() == 0 || ADepth > kPdfColorFlagsMaxDepth) return;
  auto* family = PdfAs<TpdfName>(a->GetItem(0));
  if (!family) return;
  QString f = family->Value() == u"I" ? QStringLiteral("Indexed") : DeviceAbbreviation(family->Value());
  if (f != family->Value()) a->Put(0, std::make_unique<TpdfName>(f));
  // Position of the nested space: an Indexed base is item 1, a Separation or DeviceN alternate is
  // item 2. So [/I /RGB 255 ...] becomes [/Indexed /DeviceRGB 255 ...]. Other families have
  // nothing nested to expand.
  const int32_t inner = f == u"Indexed" ? 1 : (f == u"Separation" || f == u"DeviceN") ? 2 : -1;
  if (inner < 0 || inner >= a->Count()) return;
  if (auto* n = PdfAs<TpdfName>(a->GetItem(inner))) {
    const QString full = DeviceAbbreviation(n->Value());
    if (full != n->Value()) a->Put(inner, std::make_unique<TpdfName>(full));
  } else {
    // The nested space is an array of its own, for example a Separation used as an Indexed base.
    ExpandSpace(a->GetItem(inner), ADepth + 1);
  }
}

// Counts one nesting level for as long as it lives, so the level is given back on early returns
// and exceptions as well. It holds a reference and must not outlive the counter; build it after
// Enter has agreed.
class TDepthGuard {
public:
  explicit TDepthGuard(int32_t& ADepth) : FDepth(ADepth) { ++FDepth; }
  ~TDepthGuard() { --FDepth; }

private:
  int32_t& FDepth;
};

}  // namespace

TCmykConverter::TCmykConverter(TpdfDocument& ADocument, bool ASpots, const QByteArray& AProfile)
    : FDoc(ADocument), FSpots(ASpots)
{
  // Without a profile FOut stays null, which the conversion calls receive as it is. That is a
  // normal choice and leaves no note, unlike a profile that was given but cannot be used.
  if (AProfile.isEmpty()) return;
  std::unique_ptr<TpdfIccProfile> profile = TpdfIccProfile::Load(AProfile);
  // The profile must be for CMYK and offer the direction from XYZ to ink, since colours are
  // converted towards it.
  if (profile && profile->ColorSpace() == u"CMYK" && profile->CanFromXYZ())
    FOut = std::make_unique<TpdfIccReverse>(std::move(profile));
  else
    Note(QStringLiteral("Ausgabeprofil ohne CMYK-Rückrichtung; einfache Umrechnung verwendet."));
}

TCmykConverter::~TCmykConverter() = default;

void TCmykConverter::Note(const QString& AText)
{
  // The same cause can occur in many images or forms; it is reported once, at the place of its
  // first occurrence.
  if (!FNotes.contains(AText)) FNotes << AText;
}

// Tests the depth without changing it; the caller raises it with a TDepthGuard. Callers ask before
// they mark an object as done, so something refused here can still be converted when it is reached
// again by a shorter path.
bool TCmykConverter::Enter()
{
  if (FDepth < kPdfCmykMaxDepth) return true;
  Note(QStringLiteral("Zu tief verschachtelte Inhalte bleiben unverändert."));
  return false;
}

// Tells whether colour values given in this space must be recalculated where they are used.
// ConvertSpace deals with the spaces whose definition alone has to change.
bool TCmykConverter::NeedsConversion(TpdfObject* ASpace, TpdfDict* AResources)
{
  const uint16_t flags = PdfColorSpaceFlags(FDoc, ASpace, AResources, 0);
  // Values in these spaces are pattern names or palette indexes, not colours. An Indexed palette
  // is rewritten by ConvertSpace and the indexes stay valid.
  if (flags & (pcfPattern | pcfIndexed)) return false;
  const bool spot = flags & pcfSpot;
  // A spot colour with an RGB alternate carries both flags. It must not be taken for RGB here, or
  // it would lose its separation although spots are to be kept.
  if ((flags & kRgbLike) && !spot) return true;
  return FSpots && spot;
}

// Asks the space for one ink at a time, in the order of kInks.
std::array<double, 4> TCmykConverter::InkAmounts(const TpdfColorSpace& ASpace, std::span<const double> AComps) const
{
  std::array<double, 4> r{};
  for (int k = 0; k < 4; ++k) r[size_t(k)] = ASpace.InkAmount(AComps, kInks[k], true, FOut.get());
  return r;
}

// Tabulates AFunction followed by the conversion of its result from ASpace to inks, as a sampled
// function with four outputs. It serves tint transforms and shadings. AInputs must be 1 or 2, the
// two cases the grid is built for.
std::unique_ptr<TpdfStream> TCmykConverter::SampleFunction(const TpdfColorSpace& ASpace, TpdfFunction& AFunction,
                                                           int32_t AInputs, std::vector<double> ADomain) const
{
  // A missing or short domain is replaced by 0 to 1 for each input; callers pass an empty one to
  // ask for that.
  if (ADomain.size() < size_t(2 * AInputs)) ADomain = AInputs == 1 ? std::vector<double>{0, 1} : std::vector<double>{0, 1, 0, 1};
  // One input gets 256 steps, which makes 1024 bytes; two get a grid of 33 by 33, which makes
  // 4356. The Size entry below repeats these numbers and must change with them.
  const int32_t s = AInputs == 1 ? 256 : 33;
  const int32_t outer = AInputs == 1 ? 1 : s;
  QByteArray samples;
  samples.reserve(qsizetype(s) * outer * 4);
  // The first input runs fastest, as the sample order of a type 0 function demands.
  for (int32_t j = 0; j < outer; ++j)
    for (int32_t i = 0; i < s; ++i) {
      // Dividing by s - 1 puts the first and last sample exactly on the ends of the domain. For 0
      // to 1 and 256 steps, i = 51 samples at 0.2.
      std::vector<double> in{ADomain[0] + (ADomain[1] - ADomain[0]) * i / (s - 1)};
      if (AInputs == 2) in.push_back(ADomain[2] + (ADomain[3] - ADomain[2]) * j / (s - 1));
      const std::vector<double> out = AFunction.Evaluate(in);
      for (double v : InkAmounts(ASpace, out)) samples += char(ToByte(v));
    }
  auto stream = std::make_unique<TpdfStream>();
  TpdfDict* d = stream->Dict();
  d->PutInt(QStringLiteral("FunctionType"), 0);
  d->Put(QStringLiteral("Domain"), TpdfArray::FromNumbers(std::span<const double>(ADomain.data(), size_t(2 * AInputs))));
  d->Put(QStringLiteral("Range"), TpdfArray::FromNumbers({0, 1, 0, 1, 0, 1, 0, 1}));
  d->Put(QStringLiteral("Size"), AInputs == 1 ? TpdfArray::FromNumbers({256}) : TpdfArray::FromNumbers({33, 33}));
  d->PutInt(QStringLiteral("BitsPerSample"), 8);
  PdfSetStreamData(stream.get(), samples, true);
  return stream;
}

// Returns the replacement for a space, or null when its definition is to stay. Null also covers
// device names and three-component ICC spaces: swapping those for DeviceCMYK here would leave
// three operands or samples where four are expected.
std::unique_ptr<TpdfObject> TCmykConverter::ConvertSpace(TpdfObject* ASpace)
{
  auto* a = PdfAs<TpdfArray>(FDoc.Resolve(ASpace));
  if (!a || a->Count() == 0) return nullptr;
  const QString family = PdfResolveName(FDoc, a->GetItem(0), QString());
  if (family == u"ICCBased") {
    TpdfStream* s = a->Count() > 1 ? PdfResolveStream(FDoc, a->GetItem(1)) : nullptr;
    // A missing N counts as 3, so the space is left for the conversion of its values.
    const int64_t n = s ? std::llround(PdfResolveNumber(FDoc, s->Dict()->Get(u"N"), 3)) : 3;
    // With four or one component the numbers already fit the device space, so dropping the profile
    // is enough and no content has to change.
    if (n == 4) return std::make_unique<TpdfName>(QStringLiteral("DeviceCMYK"));
    if (n == 1) return std::make_unique<TpdfName>(QStringLiteral("DeviceGray"));
    return nullptr;
  }
  if (family == u"CalGray") return std::make_unique<TpdfName>(QStringLiteral("DeviceGray"));
  if ((family == u"Indexed" || family == u"I") && a->Count() >= 4) {
    const uint16_t base = PdfColorSpaceFlags(FDoc, a->GetItem(1), nullptr, 0);
    // With spots converted to process, a palette over a spot base is rebuilt too; otherwise it is
    // left with its base.
    if (!((base & kConvertible) || (FSpots && (base & pcfSpot)))) return nullptr;
    std::unique_ptr<TpdfColorSpace> cs = TpdfColorSpace::Load(&FDoc, a->GetItem(1), nullptr);
    // The highest index is held to 0 to 255, which bounds the palette built below to 256 entries
    // of four bytes.
    const int64_t hival = std::clamp<int64_t>(std::llround(PdfResolveNumber(FDoc, a->GetItem(2), 0)), 0, 255);
    QByteArray lookup;
    TpdfObject* l = FDoc.Resolve(a->GetItem(3));
    if (auto* str = PdfAs<TpdfString>(l))
      lookup = str->Bytes();
    else if (auto* st = PdfAs<TpdfStream>(l))
      lookup = FDoc.StreamData(st);
    else
      return nullptr;
    const int32_t n = cs->Components();
    QByteArray palette;
    std::vector<double> comps(size_t(n), 0.0);
    for (int64_t i = 0; i <= hival; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        const qsizetype p = qsizetype(i * n + j);
        // Entry i starts at byte i * n: with three components, the second one of entry 2 is byte
        // 7. A table shorter than hival promises is filled up with zeros instead of being read
        // past its end.
        comps[size_t(j)] = p < lookup.size() ? uint8_t(lookup[p]) / 255.0 : 0.0;
      }
      if (cs->Kind() == csLab && n == 3) {
        comps[0] *= 100;
        comps[1] = comps[1] * 200 - 100;
        comps[2] = comps[2] * 200 - 100;
      }
      for (double v : InkAmounts(*cs, comps)) palette += char(ToByte(v));
    }
    // The number and order of entries stay the same, so images and operators using the palette
    // keep their indexes.
    auto r = std::make_unique<TpdfArray>();
    r->AddName(QStringLiteral("Indexed")).AddName(QStringLiteral("DeviceCMYK")).AddInt(hival);
    r->Add(std::make_unique<TpdfString>(palette, true));
    return r;
  }
  // Spots that are kept retain their names and tints and get a new alternate. When spots go to
  // process, this is skipped because the tints themselves are converted where they are used.
  if ((family == u"Separation" || family == u"DeviceN") && a->Count() >= 4 && !FSpots) {
    const uint16_t alt = PdfColorSpaceFlags(FDoc, a->GetItem(2), nullptr, 0);
    if (!(alt & kConvertible)) return nullptr;
    // Work on a copy: the original is still needed to load the old alternate and tint transform,
    // and any further items of the array are carried over.
    auto copy = std::unique_ptr<TpdfArray>(static_cast<TpdfArray*>(a->Clone().release()));
    // The tint transform already yields four CMYK numbers, so naming the device space is enough
    // and its precision is kept. The same holds for gray below, with one number.
    if ((alt & pcfIccCmyk) && !(alt & (kRgbLike | pcfIccGray))) {
      copy->Put(2, std::make_unique<TpdfName>(QStringLiteral("DeviceCMYK")));
      return copy;
    }
    if ((alt & pcfIccGray) && !(alt & (kRgbLike | pcfIccCmyk))) {
      copy->Put(2, std::make_unique<TpdfName>(QStringLiteral("DeviceGray")));
      return copy;
    }
    std::unique_ptr<TpdfColorSpace> cs = TpdfColorSpace::Load(&FDoc, a->GetItem(2), nullptr);
    std::unique_ptr<TpdfFunction> fn = TpdfFunction::Load(&FDoc, a->GetItem(3));
    if (!fn) return nullptr;
    int32_t inputs = 1;
    if (family == u"DeviceN")
      if (TpdfArray* names = PdfResolveArray(FDoc, a->GetItem(1))) inputs = names->Count();
    // SampleFunction handles one or two inputs, and a grid grows by a power with each further one.
    if (inputs > 2) {
      Note(QStringLiteral("DeviceN-Farbraum mit mehr als zwei Farben und RGB-Ersatzfarbe bleibt unverändert."));
      return nullptr;
    }
    copy->Put(2, std::make_unique<TpdfName>(QStringLiteral("DeviceCMYK")));
    // The tint transform now yields inks, so it has to change together with the alternate. A
    // stream must be an indirect object, hence the reference.
    copy->Put(3, PdfAddRef(FDoc, SampleFunction(*cs, *fn, std::max(inputs, 1), {})));
    return copy;
  }
  return nullptr;
}

// Replaces the space stored under AKey when ConvertSpace offers a replacement. A missing
// dictionary or entry is no error.
void TCmykConverter::ConvertSpaceEntry(TpdfDict* ADict, const QString& AKey)
{
  if (!ADict) return;
  TpdfObject* entry = ADict->Get(AKey);
  if (!entry) return;
  if (auto* ref = PdfAs<TpdfRef>(entry)) {
    const int32_t num = ref->Num();
    TpdfObject* held = FDoc.GetObject(num);
    if (!held || FObjDone.count(held)) return;
    std::unique_ptr<TpdfObject> r = ConvertSpace(entry);
    if (!r) {
      // Remembers that there is nothing to replace, so further references to the object end at the
      // check above.
      FObjDone.insert(held);
    } else if (r->Kind() == okName) {
      // A plain name goes straight into this dictionary and the shared object stays as it is. It
      // is not marked, so the other dictionaries that refer to it get the name in their turn.
      ADict->Put(AKey, std::move(r));
    } else {
      // Replacing the object under its number changes it for all its users at once. The new object
      // is then marked, or the next reference would convert it a second time.
      FDoc.ReplaceObject(num, std::move(r));
      FObjDone.insert(FDoc.GetObject(num));
    }
    return;
  }
  if (std::unique_ptr<TpdfObject> r = ConvertSpace(entry)) ADict->Put(AKey, std::move(r));
}

// Returns false when a needed conversion was given up, and true when the image is converted, needs
// nothing or was visited before. InlineToXObject relies on this to keep a declined image inline.
bool TCmykConverter::ConvertImage(TpdfStream* AImage, TpdfDict* AResources)
{
  if (!AImage || !FObjDone.insert(AImage).second) return true;
  TpdfDict* d = AImage->Dict();
  // A stencil mask has no colours of its own; it is painted in the current colour.
  if (auto* mask = PdfAs<TpdfBool>(FDoc.Resolve(d->Get(u"ImageMask"))); mask && mask->Value()) return true;
  // Comes before the check below: an Indexed image gets a CMYK palette here and keeps its samples,
  // so that it needs no decoding.
  ConvertSpaceEntry(d, QStringLiteral("ColorSpace"));
  if (!d->Has(u"ColorSpace")) {
    if (PdfResolveName(FDoc, d->Get(u"Filter"), QString()) == u"JPXDecode")
      Note(QStringLiteral("JPEG-2000-Bild ohne Farbraum bleibt unverändert."));
    return true;
  }
  if (!NeedsConversion(d->Get(u"ColorSpace"), AResources)) return true;
  std::vector<QByteArray> plates;
  TpdfBitmap bitmap;
  // The image is decoded four times, once for each ink, and each pass leaves one plate. The old
  // samples are not replaced until all four have succeeded.
  for (const QString& ink : kInks) {
    PdfBeginPlate(ink, true, FOut.get());
    try {
      bitmap = PdfImageToBitmap(&FDoc, AImage, AResources);
    } catch (...) {
      // Plate mode is set outside this object and would stay on for later decoding if an exception
      // passed by.
      PdfEndPlate();
      throw;
    }
    PdfEndPlate();
    if (bitmap.IsEmpty()) {
      Note(QStringLiteral("Ein Bild konnte nicht umgewandelt werden."));
      return false;
    }
    // The decoder may deliver a smaller bitmap than the image declares. Such an image is left
    // alone rather than stored with fewer pixels. A missing size counts as a match.
    const int64_t w = std::llround(PdfResolveNumber(FDoc, d->Get(u"Width"), bitmap.Width));
    const int64_t h = std::llround(PdfResolveNumber(FDoc, d->Get(u"Height"), bitmap.Height));
    if (w != bitmap.Width || h != bitmap.Height) {
      Note(QStringLiteral("Ein sehr großes Bild wurde nicht umgewandelt."));
      return false;
    }
    if (bitmap.Placeholder) {
      Note(QStringLiteral("Ein Bild konnte nicht umgewandelt werden."));
      return false;
    }
    const qsizetype pixels = qsizetype(bitmap.Width) * bitmap.Height;
    QByteArray plate(pixels, Qt::Uninitialized);
    // A plate shows full ink as dark: a pixel value of 0 becomes 255 and 255 becomes 0. The first
    // of the four bytes of a pixel is enough.
    for (qsizetype p = 0; p < pixels; ++p) plate[p] = char(255 - uint8_t(bitmap.Pixels[p * 4]));
    plates.push_back(std::move(plate));
  }
  const qsizetype pixels = qsizetype(bitmap.Width) * bitmap.Height;
  QByteArray data(pixels * 4, Qt::Uninitialized);
  // Interleaves the plates, four bytes to a pixel: the black of pixel 2 lands at byte 11.
  for (qsizetype p = 0; p < pixels; ++p)
    for (int k = 0; k < 4; ++k) data[p * 4 + k] = plates[size_t(k)][p];
  // These entries describe the old samples. Keeping them would make a reader decode the plain
  // 8-bit data wrongly, and they must go before the new data is set.
  d->Remove(u"DecodeParms");
  d->Remove(u"Decode");
  d->Remove(u"Filter");
  // An array here gives ranges of the old colour components, which mean nothing for CMYK samples.
  // A mask held as a stream is independent of them and stays.
  if (PdfAs<TpdfArray>(FDoc.Resolve(d->Get(u"Mask")))) {
    d->Remove(u"Mask");
    Note(QStringLiteral("Farbschlüssel-Maske eines umgewandelten Bildes entfernt."));
  }
  d->PutName(QStringLiteral("ColorSpace"), QStringLiteral("DeviceCMYK"));
  d->PutInt(QStringLiteral("BitsPerComponent"), 8);
  d->PutInt(QStringLiteral("Width"), bitmap.Width);
  d->PutInt(QStringLiteral("Height"), bitmap.Height);
  PdfSetStreamData(AImage, data, true);
  return true;
}

void TCmykConverter::ConvertShading(TpdfDict* AShading)
{
  if (!AShading || !FObjDone.insert(AShading).second) return;
  ConvertSpaceEntry(AShading, QStringLiteral("ColorSpace"));
  if (!NeedsConversion(AShading->Get(u"ColorSpace"), nullptr)) return;
  const int64_t type = std::llround(PdfResolveNumber(FDoc, AShading->Get(u"ShadingType"), 0));
  std::unique_ptr<TpdfColorSpace> cs = TpdfColorSpace::Load(&FDoc, AShading->Get(u"ColorSpace"), nullptr);
  // Without a function the colours lie in the mesh data itself, which is not rewritten here.
  if (!AShading->Has(u"Function")) {
    Note(QStringLiteral("Verlaufsgitter mit RGB-Farben je Punkt bleibt unverändert."));
    return;
  }
  std::unique_ptr<TpdfFunction> fn = TpdfFunction::Load(&FDoc, AShading->Get(u"Function"));
  if (!fn) return;
  // A function-based shading, type 1, depends on x and y; the others use a single parameter.
  const int32_t inputs = type == 1 ? 2 : 1;
  std::vector<double> domain;
  // A domain that is missing or too short leaves the vector empty, and SampleFunction falls back
  // to 0 to 1.
  if (TpdfArray* d = PdfDictArray(FDoc, AShading, u"Domain")) {
    const int32_t need = type == 1 ? 4 : 2;
    if (d->Count() >= need)
      for (int32_t i = 0; i < need; ++i) domain.push_back(PdfResolveNumber(FDoc, d->GetItem(i), 0));
  }
  // In meshes the range of the parameter is the last pair of Decode, after those for x and y:
  // items 4 and 5 of six.
  if (type > 3)
    if (TpdfArray* dec = PdfDictArray(FDoc, AShading, u"Decode"); dec && dec->Count() > 5)
      domain = {PdfResolveNumber(FDoc, dec->GetItem(dec->Count() - 2), 0), PdfResolveNumber(FDoc, dec->GetItem(dec->Count() - 1), 1)};
  AShading->Put(QStringLiteral("Function"), PdfAddRef(FDoc, SampleFunction(*cs, *fn, inputs, domain)));
  // The background is given in the old space, so it has to be converted along with it; its
  // component count would no longer fit otherwise.
  if (TpdfArray* bg = PdfDictArray(FDoc, AShading, u"Background")) {
    std::vector<double> comps;
    for (int32_t i = 0; i < bg->Count(); ++i) comps.push_back(PdfResolveNumber(FDoc, bg->GetItem(i), 0));
    const std::array<double, 4> inks = InkAmounts(*cs, comps);
    AShading->Put(QStringLiteral("Background"), TpdfArray::FromNumbers(std::span<const double>(inks.data(), 4)));
  }
  AShading->PutName(QStringLiteral("ColorSpace"), QStringLiteral("DeviceCMYK"));
}

// A group's CS names the space it blends in and carries no colour values, so a new name is enough.
// A group without CS is left alone.
void TCmykConverter::ConvertGroup(TpdfDict* AOwner)
{
  TpdfDict* group = PdfDictDict(FDoc, AOwner, u"Group");
  if (group && group->Has(u"CS") && NeedsConversion(group->Get(u"CS"), nullptr))
    group->PutName(QStringLiteral("CS"), QStringLiteral("DeviceCMYK"));
}

void TCmykConverter::ConvertResources(TpdfDict* AResources)
{
  if (!AResources || FResDone.count(AResources)) return;
  if (!Enter()) return;
  TDepthGuard guard(FDepth);
  // Marked before descending, so that a form whose resources lead back here ends the recursion.
  FResDone.insert(AResources);
  if (TpdfDict* spaces = PdfDictDict(FDoc, AResources, u"ColorSpace"))
    for (int32_t i = 0; i < spaces->Count(); ++i) ConvertSpaceEntry(spaces, spaces->GetKey(i));
  if (TpdfDict* xobjects = PdfDictDict(FDoc, AResources, u"XObject"))
    for (int32_t i = 0; i < xobjects->Count(); ++i) {
      TpdfStream* s = PdfResolveStream(FDoc, xobjects->Get(xobjects->GetKey(i)));
      if (!s) continue;
      const QString subtype = PdfResolveName(FDoc, s->Dict()->Get(u"Subtype"), QString());
      if (subtype == u"Image")
        ConvertImage(s, AResources);
      else if (subtype == u"Form")
        ConvertForm(s, AResources);
    }
  if (TpdfDict* shadings = PdfDictDict(FDoc, AResources, u"Shading"))
    for (int32_t i = 0; i < shadings->Count(); ++i) ConvertShading(PdfResolveDict(FDoc, shadings->Get(shadings->GetKey(i))));
  if (TpdfDict* patterns = PdfDictDict(FDoc, AResources, u"Pattern"))
    for (int32_t i = 0; i < patterns->Count(); ++i) {
      TpdfObject* p = FDoc.Resolve(patterns->Get(patterns->GetKey(i)));
      // A tiling pattern is a stream with content and resources and is treated like a form; a
      // shading pattern is a dictionary that points to its shading.
      if (auto* s = PdfAs<TpdfStream>(p))
        ConvertForm(s, AResources);
      else if (auto* d = PdfAs<TpdfDict>(p))
        ConvertShading(PdfDictDict(FDoc, d, u"Shading"));
    }
  if (TpdfDict* states = PdfDictDict(FDoc, AResources, u"ExtGState"))
    for (int32_t i = 0; i < states->Count(); ++i) {
      TpdfDict* mask = PdfDictDict(FDoc, PdfResolveDict(FDoc, states->Get(states->GetKey(i))), u"SMask");
      if (mask) ConvertForm(PdfResolveStream(FDoc, mask->Get(u"G")), nullptr);
    }
  if (TpdfDict* fonts = PdfDictDict(FDoc, AResources, u"Font"))
    for (int32_t i = 0; i < fonts->Count(); ++i) {
      TpdfDict* f = PdfAs<TpdfDict>(FDoc.Resolve(fonts->Get(fonts->GetKey(i))));
      // Glyphs of a Type 3 font are content streams that can set colours; other fonts need nothing
      // here.
      if (!f || PdfResolveName(FDoc, f->Get(u"Subtype"), QString()) != u"Type3") continue;
      TpdfDict* fontRes = PdfDictDict(FDoc, f, u"Resources");
      ConvertResources(fontRes);
      if (TpdfDict* procs = PdfDictDict(FDoc, f, u"CharProcs"))
        for (int32_t k = 0; k < procs->Count(); ++k) ConvertForm(PdfResolveStream(FDoc, procs->Get(procs->GetKey(k))), fontRes);
    }
}

// Converts a stream with content of its own: a form, tiling pattern, soft mask, glyph or
// appearance. Resources come before the content, so that RewriteContent sees the spaces in their
// final state.
void TCmykConverter::ConvertForm(TpdfStream* AStream, TpdfDict* AParentResources)
{
  if (!AStream || FObjDone.count(AStream)) return;
  if (!Enter()) return;
  TDepthGuard guard(FDepth);
  FObjDone.insert(AStream);
  TpdfDict* d = AStream->Dict();
  TpdfDict* res = PdfDictDict(FDoc, d, u"Resources");
  // A stream without resources uses those of its parent. It gets its own copy, since rewriting may
  // add images under new names and these must be found from this stream.
  if (!res) {
    auto fresh = std::make_unique<TpdfDict>();
    if (AParentResources)
      for (int32_t i = 0; i < AParentResources->Count(); ++i) {
        const QString& key = AParentResources->GetKey(i);
        fresh->Put(key, AParentResources->Get(key)->Clone());
      }
    res = d->Put(QStringLiteral("Resources"), std::move(fresh));
  }
  ConvertGroup(d);
  ConvertResources(res);
  // A failure in the content becomes a note and the run goes on. The data is set after the rewrite
  // has finished, so the stream is not left half rewritten.
  try {
    bool changed = false;
    const QByteArray out = RewriteContent(FDoc.StreamData(AStream), res, changed);
    if (changed) PdfSetStreamData(AStream, out, true);
  } catch (const Exception& e) {
    Note(QStringLiteral("Inhalt nicht umwandelbar: ") + e.Message());
  }
}

// Converts an inline image as an image object and registers it in AResources. Returns its name
// there, or an empty string when the caller should keep the inline form.
QString TCmykConverter::InlineToXObject(TpdfStream* AInline, TpdfDict* AResources)
{
  if (!AResources) return QString();
  // Works on a copy, because the inline image must stay untouched if the conversion is declined.
  auto image = std::unique_ptr<TpdfStream>(static_cast<TpdfStream*>(AInline->Clone().release()));
  TpdfDict* d = image->Dict();
  static const std::pair<const char*, const char*> kKeys[] = {
      {"W", "Width"},  {"H", "Height"},     {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},
      {"F", "Filter"}, {"DP", "DecodeParms"}, {"IM", "ImageMask"},       {"I", "Interpolate"}};
  // Moves each value from its short key to the full one, since abbreviations are valid in inline
  // images alone.
  for (const auto& [shortKey, full] : kKeys)
    if (d->Has(QLatin1StringView(shortKey))) d->Put(QString::fromLatin1(full), d->Extract(QLatin1StringView(shortKey)));
  d->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
  d->PutName(QStringLiteral("Subtype"), QStringLiteral("Image"));
  if (auto* n = PdfAs<TpdfName>(d->Get(u"ColorSpace"))) {
    const QString full = DeviceAbbreviation(n->Value());
    TpdfDict* spaces = PdfDictDict(FDoc, AResources, u"ColorSpace");
    // Device abbreviations go first; another name may stand for an entry of the resources. That
    // entry is copied in, because an image object cannot look up names in the page's resources.
    if (full != n->Value())
      d->PutName(QStringLiteral("ColorSpace"), full);
    else if (spaces && spaces->Has(n->Value()))
      d->Put(QStringLiteral("ColorSpace"), spaces->Get(n->Value())->Clone());
  } else {
    ExpandSpace(d->Get(u"ColorSpace"), 0);
  }
  if (auto* f = PdfAs<TpdfName>(d->Get(u"Filter"))) {
    d->PutName(QStringLiteral("Filter"), FilterAbbreviation(f->Value()));
  } else if (auto* fa = PdfAs<TpdfArray>(d->Get(u"Filter"))) {
    for (int32_t i = 0; i < fa->Count(); ++i)
      if (auto* fn = PdfAs<TpdfName>(fa->GetItem(i))) fa->Put(i, std::make_unique<TpdfName>(FilterAbbreviation(fn->Value())));
  }
  // An image whose conversion declines stays inline, as it was.
  const bool converted = ConvertImage(image.get(), AResources);
  // The set holds plain addresses. If a declined image is freed, a later object at the same
  // address would otherwise pass for converted.
  FObjDone.erase(image.get());
  if (!converted) return QString();
  TpdfDict* xobjects = PdfDictDict(FDoc, AResources, u"XObject");
  if (!xobjects) xobjects = AResources->Put(QStringLiteral("XObject"), std::make_unique<TpdfDict>());
  QString name;
  // The counter runs through the whole document, and names already taken are skipped. The first
  // candidate is FvInl1.
  do name = QStringLiteral("FvInl%1").arg(++FInline);
  while (xobjects->Has(name));
  const int32_t num = FDoc.AddObject(std::move(image));
  xobjects->PutRef(name, num, 0);
  return name;
}

// Returns the content with its colour operators converted; operations without a replacement are
// copied byte for byte. AChanged tells the caller whether the result is worth storing.
QByteArray TCmykConverter::RewriteContent(const QByteArray& AData, TpdfDict* AResources, bool& AChanged)
{
  AChanged = false;
  QByteArray out;
  out.reserve(AData.size());
  // The old spaces of fill and stroke while theirs is being converted; null means that the
  // operands of sc and the like are copied.
  TTracked tracked;
  std::vector<TTracked> stack;
  TpdfContentParser parser(AData);
  int32_t copied = 0;
  auto replace = [&](const QString& AText) {
    out += AText.toLatin1();
    AChanged = true;
  };
  while (parser.Next()) {
    const std::string_view op = parser.Operator();
    const int32_t n = parser.OperandCount();
    const int32_t start = parser.OpStart();
    const int32_t end = parser.OpEnd();
    bool done = false;
    auto copy = [&] { out.append(AData.constData() + start, end - start); };
    if (op == "q") {
      stack.push_back(tracked);
    } else if (op == "Q") {
      // q and Q save and restore the tracked spaces as they do the graphics state. A Q without its
      // q is ignored here and still copied.
      if (!stack.empty()) {
        tracked = stack.back();
        stack.pop_back();
      }
    } else if ((op == "rg" || op == "RG") && n >= 3) {
      double c = 0, m = 0, y = 0, k = 0;
      PdfRgbToCmyk(parser.Number(0, 0), parser.Number(1, 0), parser.Number(2, 0), FOut.get(), c, m, y, k);
      replace(CmykText({c, m, y, k}, op == "RG"));
      done = true;
    } else if ((op == "cs" || op == "CS") && n >= 1) {
      // Stays null for a space that needs no conversion, which ends the tracking of an earlier
      // one.
      const TpdfColorSpace* loaded = nullptr;
      if (NeedsConversion(parser.Operand(0), AResources)) {
        // FSpaces keeps the loaded space alive, since tracked and the saved states hold bare
        // pointers to it.
        FSpaces.push_back(TpdfColorSpace::Load(&FDoc, parser.Operand(0), AResources));
        loaded = FSpaces.back().get();
        replace(op == "cs" ? QStringLiteral(" /DeviceCMYK cs") : QStringLiteral(" /DeviceCMYK CS"));
        done = true;
      }
      (op == "cs" ? tracked.Fill : tracked.Stroke) = loaded;
    } else if (op == "sc" || op == "scn" || op == "SC" || op == "SCN") {
      const bool fill = op[0] == 's';
      const TpdfColorSpace* space = fill ? tracked.Fill : tracked.Stroke;
      // A name as last operand selects a pattern and is no colour. Otherwise, after selecting an
      // RGB space, the three operands of sc become four inks with k.
      if (space && n >= 1 && !PdfAs<TpdfName>(parser.Operand(n - 1))) {
        std::vector<double> comps;
        for (int32_t i = 0; i < n; ++i) comps.push_back(parser.Number(i, 0));
        replace(CmykText(InkAmounts(*space, comps), !fill));
        done = true;
      }
    } else if (op == "BI") {
      if (auto* inl = PdfAs<TpdfStream>(parser.Operand(0))) {
        TpdfDict* d = inl->Dict();
        const QString key = d->Has(u"ColorSpace") ? QStringLiteral("ColorSpace") : d->Has(u"CS") ? QStringLiteral("CS") : QString();
        if (!key.isEmpty()) {
          const uint16_t flags = PdfColorSpaceFlags(FDoc, d->Get(key), AResources, 0);
          // Indexed and ICC spaces are included although their values need no conversion: their
          // definition is replaced by ConvertSpace, which InlineToXObject reaches through
          // ConvertImage.
          if (NeedsConversion(d->Get(key), AResources) || (flags & (pcfIndexed | pcfIccCmyk | pcfIccGray))) {
            const QString name = InlineToXObject(inl, AResources);
            if (!name.isEmpty()) {
              replace(QStringLiteral(" /") + name + QStringLiteral(" Do"));
              done = true;
            }
          }
        }
      }
    }
    if (!done) copy();
    copied = end;
  }
  // Keeps whatever follows the last operation the parser reported.
  if (copied < AData.size()) out.append(AData.constData() + copied, AData.size() - copied);
  return out;
}

QStringList TCmykConverter::Run()
{
  PdfSkiaInstall();
  const int32_t count = FDoc.PageCount();
  for (int32_t i = 0; i < count; ++i) {
    PdfProgress(i, count);
    TpdfPage* page = FDoc.GetPage(i);
    TpdfDict* res = page->ResourcesForWrite();
    ConvertGroup(page->Dict());
    ConvertResources(res);
    // Replacing a shared colour-space object may rebuild the page list.
    page = FDoc.GetPage(i);
    try {
      bool changed = false;
      const QByteArray out = RewriteContent(page->ContentData(), res, changed);
      // Rewriting can replace shared objects as well, through inline images, so the page is
      // fetched again before it is written.
      page = FDoc.GetPage(i);
      if (changed) page->SetContentData(out, true);
    } catch (const Exception& e) {
      // Pages are counted from 1 in the note. The page keeps its content, and its annotations are
      // still converted.
      Note(FvFormat(QStringLiteral("Seite %d: Inhalt nicht umwandelbar (%s)."), {i + 1, e.Message()}));
    }
    page = FDoc.GetPage(i);
    TpdfArray* annots = PdfAs<TpdfArray>(FDoc.Resolve(page->Dict()->Get(u"Annots")));
    if (!annots) continue;
    for (int32_t k = 0; k < annots->Count(); ++k) {
      TpdfDict* ap = PdfDictDict(FDoc, PdfAs<TpdfDict>(FDoc.Resolve(annots->GetItem(k))), u"AP");
      if (!ap) continue;
      // An appearance entry is either a stream or a dictionary of streams, one for each state,
      // such as on and off of a check box.
      for (int32_t j = 0; j < ap->Count(); ++j) {
        TpdfObject* v = FDoc.Resolve(ap->Get(ap->GetKey(j)));
        if (auto* s = PdfAs<TpdfStream>(v)) {
          ConvertForm(s, res);
        } else if (auto* states = PdfAs<TpdfDict>(v)) {
          for (int32_t m = 0; m < states->Count(); ++m) ConvertForm(PdfResolveStream(FDoc, states->Get(states->GetKey(m))), res);
        }
      }
    }
  }
  FDoc.NoteEdit();
  return FNotes;
}

// The converter lives for one call, so its sets of visited addresses cannot be carried over to
// another document. The result lists the notes and is empty when there was nothing to report.
QStringList PdfConvertCmyk(TpdfDocument& ADocument, bool ASpotsToProcess, const QByteArray& AProfile)
{
  TCmykConverter c(ADocument, ASpotsToProcess, AProfile);
  return c.Run();
}
