/*
 * Builds colour spaces from PDF objects and converts component values either to sRGB or, for a
 * thread in plate mode, to the amount of one ink. TColorSpaceLoader walks the definition
 * recursively and answers unusable input with a simple device space, so loading yields a space
 * even for damaged definitions. Indexed, Separation and DeviceN spaces own a base space: they
 * translate their components into base values and pass the question on. ToRGB is the entry point
 * that looks at the plate state; ConvertToRGB and InkAmount work without it. PaintsInk answers the
 * separate overprint question, whether a paint touches a plate at all, even with an amount of 0.
 */
#include "pdf/text/Folvane.ColorSpace.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/text/Folvane.Functions.h"
#include "pdf/text/Folvane.Icc.h"
#include "pdf/text/Folvane.IccTransform.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double Clamp01(double V)
{
  if (!(V > 0)) return 0;  // also NaN
  return V > 1 ? 1 : V;
}

// Missing components read as 0, so a colour operator with too few operands cannot cause a read
// past the span.
double Comp(std::span<const double> AComps, size_t AIndex)
{
  return AIndex < AComps.size() ? AComps[AIndex] : 0.0;
}

// "All" and an empty name (one that did not resolve to a name object) count as spots too; only
// "None" and the four process inks do not.
bool IsSpotName(const QString& AName) { return AName != QLatin1StringView("None") && !PdfIsProcessInk(AName); }

const QString kNone = QStringLiteral("None");
const QString kAll = QStringLiteral("All");

}  // namespace

// Loads one definition; the depth counts nested spaces so that reference loops end.
struct TColorSpaceLoader {
  TpdfDocument* Doc;

  // Without a document a reference cannot be followed and counts as absent; direct objects still
  // work.
  TpdfObject* Res(TpdfObject* AObject)
  {
    if (!AObject) return nullptr;
    if (Doc) return Doc->Resolve(AObject);
    return AObject->Kind() == okRef ? nullptr : AObject;
  }

  QString Name(TpdfObject* AObject)
  {
    const TpdfName* name = PdfAs<TpdfName>(Res(AObject));
    return name ? name->Value() : QString();
  }

  static std::unique_ptr<TpdfColorSpace> Make(TpdfColorSpaceKind AKind, int32_t AComponents)
  {
    return std::unique_ptr<TpdfColorSpace>(new TpdfColorSpace(AKind, AComponents));
  }
  // Counts other than 1 and 4 give RGB, so the result can have a different number of components
  // than asked for: 2 yields a space of three.
  static std::unique_ptr<TpdfColorSpace> Device(int32_t AComponents)
  {
    if (AComponents == 1) return Make(csGray, 1);
    if (AComponents == 4) return Make(csCMYK, 4);
    return Make(csRGB, 3);
  }

  std::unique_ptr<TpdfColorSpace> Load(TpdfObject* AObject, TpdfDict* AResources, int ADepth);
  std::unique_ptr<TpdfColorSpace> LoadName(const QString& AName, TpdfDict* AResources, int ADepth);
  std::unique_ptr<TpdfColorSpace> LoadArray(TpdfArray* AArray, TpdfDict* AResources, int ADepth);
  std::unique_ptr<TpdfColorSpace> LoadIcc(TpdfArray* AArray, TpdfDict* AResources, int ADepth);
  void ReadLab(TpdfColorSpace& ASpace, TpdfObject* ADict);
};

std::unique_ptr<TpdfColorSpace> TColorSpaceLoader::Load(TpdfObject* AObject, TpdfDict* AResources, int ADepth)
{
  // An Alternate or base that leads back to its own definition ends here as RGB instead of
  // recursing without limit.
  if (ADepth > kPdfColorSpaceMaxDepth) return Make(csRGB, 3);
  TpdfObject* obj = Res(AObject);
  if (const TpdfName* name = PdfAs<TpdfName>(obj)) return LoadName(name->Value(), AResources, ADepth);
  if (TpdfArray* arr = PdfAs<TpdfArray>(obj); arr && arr->Count() > 0) return LoadArray(arr, AResources, ADepth);
  return Make(csRGB, 3);
}

std::unique_ptr<TpdfColorSpace> TColorSpaceLoader::LoadName(const QString& AName, TpdfDict* AResources, int ADepth)
{
  if (AName == QLatin1StringView("DeviceGray") || AName == QLatin1StringView("G") ||
      AName == QLatin1StringView("CalGray"))
    return Make(csGray, 1);
  if (AName == QLatin1StringView("DeviceRGB") || AName == QLatin1StringView("RGB") ||
      AName == QLatin1StringView("CalRGB"))
    return Make(csRGB, 3);
  if (AName == QLatin1StringView("DeviceCMYK") || AName == QLatin1StringView("CMYK")) return Make(csCMYK, 4);
  if (AName == QLatin1StringView("Pattern")) return Make(csPattern, 0);
  // A bare Indexed name carries no base or table, so there is nothing to index and RGB stands in.
  if (AName == QLatin1StringView("I") || AName == QLatin1StringView("Indexed")) return Make(csRGB, 3);
  if (AResources) {
    TpdfDict* spaces = PdfAs<TpdfDict>(Res(AResources->Get(QLatin1StringView("ColorSpace"))));
    // A resource space cannot refer by name to another resource space: no resources below.
    if (spaces && spaces->Has(AName)) return Load(spaces->Get(AName), nullptr, ADepth + 1);
  }
  return Make(csRGB, 3);
}

void TColorSpaceLoader::ReadLab(TpdfColorSpace& ASpace, TpdfObject* ADict)
{
  TpdfDict* dict = PdfAs<TpdfDict>(Res(ADict));
  if (!dict) return;
  // Copies an array into the space as a whole or not at all: a wrong length or one element that is
  // not a number leaves the values already in the space. The length check also keeps the loop
  // within values, whose four slots fit the longer of the two arrays.
  auto numbers = [this, dict](const char* AKey, size_t ACount, double* AOut) {
    const TpdfArray* arr = PdfAs<TpdfArray>(Res(dict->Get(QLatin1StringView(AKey))));
    if (!arr || arr->Count() != int32_t(ACount)) return;
    double values[4];
    for (int32_t i = 0; i < arr->Count(); ++i) {
      const TpdfNumber* num = PdfAs<TpdfNumber>(Res(const_cast<TpdfObject*>(arr->GetItem(i))));
      if (!num) return;
      values[i] = num->Value();
    }
    std::copy_n(values, ACount, AOut);
  };
  numbers("WhitePoint", 3, ASpace.FWhite.data());
  numbers("Range", 4, ASpace.FLabRange.data());
}

std::unique_ptr<TpdfColorSpace> TColorSpaceLoader::LoadArray(TpdfArray* AArray, TpdfDict* AResources, int ADepth)
{
  const QString family = Name(AArray->GetItem(0));
  const int32_t count = AArray->Count();
  // The calibrated families are read as their device counterparts; their dictionary with gamma and
  // white point is not used.
  if (family == QLatin1StringView("CalGray") || family == QLatin1StringView("DeviceGray")) return Make(csGray, 1);
  if (family == QLatin1StringView("CalRGB") || family == QLatin1StringView("DeviceRGB")) return Make(csRGB, 3);
  if (family == QLatin1StringView("DeviceCMYK")) return Make(csCMYK, 4);
  if (family == QLatin1StringView("ICCBased")) return LoadIcc(AArray, AResources, ADepth);

  if (family == QLatin1StringView("Lab")) {
    auto space = Make(csLab, 3);
    if (count >= 2) ReadLab(*space, AArray->GetItem(1));
    return space;
  }

  if (family == QLatin1StringView("Indexed") || family == QLatin1StringView("I")) {
    auto space = Make(csIndexed, 1);
    // An incomplete definition gets an RGB base and no lookup bytes, so its indices read as 0, 0,
    // 0, which is black.
    if (count < 4) {
      space->FBase = Make(csRGB, 3);
      return space;
    }
    space->FBase = Load(AArray->GetItem(1), AResources, ADepth + 1);
    const TpdfNumber* hival = PdfAs<TpdfNumber>(Res(AArray->GetItem(2)));
    // Ties go to the even number, as for the index itself in IndexedBaseValues: 2.5 becomes 2 and
    // 3.5 becomes 4.
    const double h = hival ? FvRoundHalfEven(hival->Value()) : 0.0;
    // A hival beyond 32 bits only selects entries past the table, which read as 0 anyway.
    if (std::isnan(h))
      space->FHiVal = 0;
    else
      space->FHiVal = int32_t(std::clamp(h, -2147483648.0, 2147483647.0));
    TpdfObject* lookup = Res(AArray->GetItem(3));
    if (const TpdfString* str = PdfAs<TpdfString>(lookup))
      space->FLookup = str->Bytes();
    else if (TpdfStream* stream = PdfAs<TpdfStream>(lookup))
      space->FLookup = Doc ? Doc->StreamData(stream) : PdfDecodeStreamData(stream);
    return space;
  }

  if (family == QLatin1StringView("Pattern")) {
    auto space = Make(csPattern, 0);
    // The base is the space of the colour given along with an uncoloured tiling pattern; a
    // coloured pattern needs none.
    if (count >= 2) space->FBase = Load(AArray->GetItem(1), AResources, ADepth + 1);
    return space;
  }

  const bool separation = family == QLatin1StringView("Separation");
  if (separation || family == QLatin1StringView("DeviceN")) {
    std::unique_ptr<TpdfColorSpace> space;
    if (separation) {
      space = Make(csSeparation, 1);
      if (count >= 2) {
        space->FNames = {Name(AArray->GetItem(1))};
        space->FNone = space->FNames.front() == kNone;
      }
    } else if (const TpdfArray* names = count >= 2 ? PdfAs<TpdfArray>(Res(AArray->GetItem(1))) : nullptr) {
      space = Make(csDeviceN, names->Count());
      // A DeviceN space counts as None only if it has names and each of them is None; one other
      // colorant is enough to make it paint. An empty list starts out false.
      bool allNone = names->Count() > 0;
      for (int32_t i = 0; i < names->Count(); ++i) {
        space->FNames.append(Name(const_cast<TpdfObject*>(names->GetItem(i))));
        allNone = allNone && space->FNames.back() == kNone;
      }
      space->FNone = allNone;
    } else {
      // With no array of names the number of colorants is unknown; one component is assumed and
      // FNames stays empty, so no ink matches by name.
      space = Make(csDeviceN, 1);
    }
    // Without a tint function FTint stays unset, and ConvertToRGB falls back to a grey of 1 minus
    // the first tint.
    if (count < 4) {
      space->FBase = Make(csGray, 1);
    } else {
      space->FBase = Load(AArray->GetItem(2), AResources, ADepth + 1);
      space->FTint = TpdfFunction::Load(Doc, AArray->GetItem(3));
    }
    return space;
  }
  return Make(csRGB, 3);
}

std::unique_ptr<TpdfColorSpace> TColorSpaceLoader::LoadIcc(TpdfArray* AArray, TpdfDict* AResources, int ADepth)
{
  TpdfStream* stream = AArray->Count() >= 2 ? PdfAs<TpdfStream>(Res(AArray->GetItem(1))) : nullptr;
  if (!stream) return Make(csRGB, 3);
  TpdfDict* dict = stream->Dict();
  // Separates a missing N, which takes the caller's default, from a number that FvTryToInt
  // refuses, which gives 0 and so matches no profile and no alternate.
  auto roundedN = [this, dict](int32_t ADefault) {
    const TpdfNumber* num = PdfAs<TpdfNumber>(Res(dict->Get(QLatin1StringView("N"))));
    if (!num) return ADefault;
    int32_t n = 0;
    return FvTryToInt(num->Value(), n, true) ? n : 0;
  };
  const int32_t n = roundedN(3);

  std::shared_ptr<const TpdfIccTransform> transform;
  try {
    transform = PdfGetIccTransform(Doc ? Doc->StreamData(stream) : PdfDecodeStreamData(stream));
  } catch (const Exception&) {
    transform.reset();
  }
  // The profile is used only if its channels agree with N, because content supplies N operands per
  // colour. The space keeps the device kind, so InkAmount and PaintsInk treat it as gray, RGB or
  // CMYK, while ConvertToRGB goes through the profile.
  if (transform && transform->Profile()->Channels() == n && (n == 1 || n == 3 || n == 4)) {
    auto space = Device(n);
    space->FIcc = std::move(transform);
    return space;
  }
  if (dict->Has(QLatin1StringView("Alternate"))) {
    auto alternate = Load(dict->Get(QLatin1StringView("Alternate")), AResources, ADepth + 1);
    // The alternate's own count is the default here, so a missing N accepts it: a DeviceCMYK
    // alternate gives 4 == 4. With N = 3 the same alternate is refused and DeviceRGB is used.
    if (roundedN(alternate->Components()) == alternate->Components()) return alternate;
  }
  return Device(n);
}

// --- TpdfColorSpace -------------------------------------------------------------------------

TpdfColorSpace::TpdfColorSpace(TpdfColorSpaceKind AKind, int32_t AComponents) : FKind(AKind), FComponents(AComponents)
{
}

TpdfColorSpace::~TpdfColorSpace() = default;

std::unique_ptr<TpdfColorSpace> TpdfColorSpace::Load(TpdfDocument* ADocument, TpdfObject* AObject, TpdfDict* AResources)
{
  TColorSpaceLoader loader{ADocument};
  return loader.Load(AObject, AResources, 0);
}

std::unique_ptr<TpdfColorSpace> TpdfColorSpace::Gray() { return TColorSpaceLoader::Make(csGray, 1); }
std::unique_ptr<TpdfColorSpace> TpdfColorSpace::RGB() { return TColorSpaceLoader::Make(csRGB, 3); }
std::unique_ptr<TpdfColorSpace> TpdfColorSpace::CMYK() { return TColorSpaceLoader::Make(csCMYK, 4); }

// Looks up one palette entry and returns it as components of the base space. Callers must have
// checked that FBase is set and AComps is not empty. With an RGB base, index 2 reads the bytes 6,
// 7 and 8.
std::vector<double> TpdfColorSpace::IndexedBaseValues(std::span<const double> AComps) const
{
  double rounded = FvRoundHalfEven(AComps[0]);
  // NaN has no integer value, so it must be replaced before the conversion below.
  if (std::isnan(rounded)) rounded = 0;
  rounded = std::min(rounded, double(FHiVal));
  // The cap at FHiVal comes first and the floor at 0 second, so a negative FHiVal also ends at
  // entry 0. 64 bits keep index * n from overflowing for an FHiVal near the 32-bit limit.
  const int64_t index = rounded < 0 ? 0 : int64_t(rounded);
  const int64_t n = FBase->Components();
  std::vector<double> values(size_t(std::max<int64_t>(n, 0)));
  for (int64_t k = 0; k < n; ++k) {
    const int64_t at = index * n + k;
    values[size_t(k)] = at < FLookup.size() ? uint8_t(FLookup[qsizetype(at)]) / 255.0 : 0.0;
  }
  // Lab components do not run from 0 to 1, so the scaled bytes are stretched to their ranges. With
  // a range of -100 to 100 for a, byte 0 gives -100 and byte 255 gives 100.
  if (FBase->FKind == csLab && values.size() >= 3) {
    const std::array<double, 4>& r = FBase->FLabRange;
    values[0] = values[0] * 100;
    values[1] = r[0] + values[1] * (r[1] - r[0]);
    values[2] = r[2] + values[2] * (r[3] - r[2]);
  }
  return values;
}

std::vector<double> TpdfColorSpace::TintOutputs(std::span<const double> AComps) const
{
  return FTint->Evaluate(AComps);
}

TpdfRGB TpdfColorSpace::ConvertToRGB(std::span<const double> AComps) const
{
  // The profile comes before the kind, since a space with a profile also has a device kind that
  // would match below.
  if (FIcc) {
    double r, g, b;
    FIcc->ToSRGB(AComps, r, g, b);
    return {Clamp01(r), Clamp01(g), Clamp01(b)};
  }
  switch (FKind) {
    case csGray: {
      const double g = Clamp01(Comp(AComps, 0));
      return {g, g, g};
    }
    case csRGB: return {Clamp01(Comp(AComps, 0)), Clamp01(Comp(AComps, 1)), Clamp01(Comp(AComps, 2))};
    case csCMYK: return PdfCmykToRgb(Comp(AComps, 0), Comp(AComps, 1), Comp(AComps, 2), Comp(AComps, 3));
    case csLab: {
      // L* = 100 with a* = b* = 0 makes all three values 1, which stands for the white point
      // itself; the inverse function then scales each white point coordinate. The matrix can leave
      // 0..1 for colours outside sRGB, and PdfLinearToSrgb clamps them.
      const double fy = (Comp(AComps, 0) + 16) / 116;
      const double fx = fy + Comp(AComps, 1) / 500;
      const double fz = fy - Comp(AComps, 2) / 200;
      const double x = FWhite[0] * PdfLabInverseF(fx), y = FWhite[1] * PdfLabInverseF(fy),
                   z = FWhite[2] * PdfLabInverseF(fz);
      return {PdfLinearToSrgb(3.2406 * x - 1.5372 * y - 0.4986 * z),
              PdfLinearToSrgb(-0.9689 * x + 1.8758 * y + 0.0415 * z),
              PdfLinearToSrgb(0.0557 * x - 0.2040 * y + 1.0570 * z)};
    }
    case csIndexed:
      if (!FBase || AComps.empty()) return {};
      return FBase->ConvertToRGB(IndexedBaseValues(AComps));
    case csSeparation:
    case csDeviceN: {
      if (FNone) return {};
      if (FTint && FBase) return FBase->ConvertToRGB(TintOutputs(AComps));
      // Tints are subtractive: 0 gives white and 1 gives black. Only the first colorant is looked
      // at.
      const double g = 1 - Clamp01(Comp(AComps, 0));
      return {g, g, g};
    }
    case csPattern: return {};
  }
  return {};
}

TpdfRGB TpdfColorSpace::ToRGB(std::span<const double> AComps) const
{
  if (!PdfPlateActive()) return ConvertToRGB(AComps);
  // Ink is shown as darkness: an amount of 0.25 gives the grey 0.75, and no ink gives white.
  const double t = InkAmount(AComps, PdfPlateInk(), PdfPlateSpotsToProcess(), PdfPlateOutput());
  return {1 - t, 1 - t, 1 - t};
}

double TpdfColorSpace::InkAmount(std::span<const double> AComps, const QString& AInk, bool ASpotsToProcess,
                                 const TpdfIccReverse* AOutput) const
{
  const int32_t p = PdfProcessInkIndex(AInk);
  switch (FKind) {
    // Gray is printed with black ink alone: a gray of 0.25 puts 0.75 on the Black plate and 0 on
    // the others.
    case csGray: return (p == 3 && !AComps.empty()) ? 1 - Clamp01(AComps[0]) : 0.0;
    case csCMYK: return p >= 0 ? Clamp01(Comp(AComps, size_t(p))) : 0.0;
    case csRGB:
    case csLab: {
      if (p < 0) return 0;
      // This must be ConvertToRGB: in plate mode ToRGB would call InkAmount again and never
      // return.
      const TpdfRGB rgb = ConvertToRGB(AComps);
      double cmyk[4];
      PdfRgbToCmyk(rgb.R, rgb.G, rgb.B, AOutput, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
      return cmyk[p];
    }
    case csIndexed:
      if (!FBase || AComps.empty()) return 0;
      return FBase->InkAmount(IndexedBaseValues(AComps), AInk, ASpotsToProcess, AOutput);
    case csSeparation:
    case csDeviceN: {
      if (FNone || AComps.empty()) return 0;
      // "All" marks every plate, spot plates included, so it is tested before any name is
      // compared.
      if (FKind == csSeparation && !FNames.isEmpty() && FNames.front() == kAll) return Clamp01(AComps[0]);
      // Names and components are paired by position; a surplus on either side has no partner and
      // is left out.
      const qsizetype compared = std::min<qsizetype>(FNames.size(), qsizetype(AComps.size()));
      bool spot = false;
      for (qsizetype i = 0; i < compared; ++i) {
        if (FNames[i] == AInk) return Clamp01(AComps[size_t(i)]);
        spot = spot || IsSpotName(FNames[i]);
      }
      // Reached when no colorant is the plate's own ink. The alternate can then supply the process
      // inks, but with a spot among the colorants only if spots are to be converted. For a
      // Separation "Orange" whose tint function yields CMYK (0, 0.5, 1, 0), the Magenta plate gets
      // 0.5 with ASpotsToProcess and 0 without it.
      if (p >= 0 && (ASpotsToProcess || !spot) && FTint && FBase) {
        // A process colorant of its own means the alternate does not stand for this plate.
        for (const QString& name : FNames)
          if (PdfIsProcessInk(name)) return 0;
        return FBase->InkAmount(TintOutputs(AComps), AInk, ASpotsToProcess, AOutput);
      }
      return 0;
    }
    case csPattern: return 0;
  }
  return 0;
}

bool TpdfColorSpace::PaintsInk(std::span<const double> AComps, const QString& AInk, bool ASpotsToProcess,
                               int32_t AOPM) const
{
  const int32_t p = PdfProcessInkIndex(AInk);
  switch (FKind) {
    case csGray:
    case csRGB:
    // These spaces paint all four process plates, also where InkAmount is 0: a gray object clears
    // the cyan beneath it. Spot plates stay untouched.
    case csLab: return p >= 0;
    case csCMYK:
      if (p < 0) return false;
      // In overprint mode 1 a component of 0 leaves its plate as it was: (0, 0, 0, 1) paints Black
      // only. A CMYK space with a profile does not get this treatment and paints all four.
      if (AOPM == 1 && !FIcc) return Comp(AComps, size_t(p)) != 0;
      return true;
    // The base is asked without components and with mode 0, so the answer depends on the ink and
    // not on the palette entry. Mode 1 would read the missing components as 0 and deny each CMYK
    // plate.
    case csIndexed: return FBase && FBase->PaintsInk({}, AInk, ASpotsToProcess, 0);
    case csSeparation:
    case csDeviceN: {
      if (FNone) return false;
      if (FKind == csSeparation && !FNames.isEmpty() && FNames.front() == kAll) return true;
      if (FNames.contains(AInk)) return true;
      // A spot that is converted to process inks reaches the process plates through its alternate,
      // so the alternate decides.
      if (p >= 0 && ASpotsToProcess && FBase && std::any_of(FNames.begin(), FNames.end(), IsSpotName))
        return FBase->PaintsInk({}, AInk, ASpotsToProcess, 0);
      return false;
    }
    // The components do not tell which inks a pattern uses, so it counts as painting on whatever
    // plate is asked for.
    case csPattern: return true;
  }
  return false;
}

// The colour in force after a space is selected and before components are set. Zeros would mean
// white in CMYK and no ink in a Separation, hence K = 1 and full tints there.
std::vector<double> TpdfColorSpace::InitialColor() const
{
  switch (FKind) {
    case csCMYK: return {0, 0, 0, 1};
    case csLab: return {0, 0, 0};
    case csIndexed: return {0};
    case csSeparation:
    case csDeviceN: return std::vector<double>(size_t(std::max(FComponents, 0)), 1.0);
    // Pattern has no components but still gets one 0, so the result is not empty.
    default: return std::vector<double>(size_t(std::max(FComponents, 1)), 0.0);
  }
}

std::vector<double> TpdfColorSpace::DefaultDecode(int32_t ABits) const
{
  // Samples of an indexed image are the indices themselves: 8 bits decode to 0..255, where the
  // general 0..1 would reach just the first two entries.
  if (FKind == csIndexed) return {0, std::ldexp(1.0, ABits) - 1};
  if (FKind == csLab) return {0, 100, FLabRange[0], FLabRange[1], FLabRange[2], FLabRange[3]};
  std::vector<double> decode;
  decode.reserve(size_t(std::max(FComponents, 0)) * 2);
  for (int32_t i = 0; i < FComponents; ++i) {
    decode.push_back(0);
    decode.push_back(1);
  }
  return decode;
}

bool TpdfColorSpace::IccIsSRgb() const { return FIcc && FIcc->Profile() && FIcc->Profile()->IsSRgbLike(); }

// True when overprint simulation must leave the current plate as it is under this paint. Outside
// plate mode, with overprint switched off or without a space, nothing is excluded.
bool PdfPlateExcludes(const TpdfColorSpace* ASpace, std::span<const double> AComps, int32_t AOPM)
{
  return PdfPlateActive() && !PdfPlateOverprintOff() && ASpace &&
         !ASpace->PaintsInk(AComps, PdfPlateInk(), PdfPlateSpotsToProcess(), AOPM);
}
