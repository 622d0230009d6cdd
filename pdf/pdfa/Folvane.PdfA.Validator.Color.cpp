// The validator's colour rules: output intents and the PDF/A output profile, ICC profiles of
// ICCBased spaces, Default colour spaces, device colours against the output intent, and the
// spaces built on others.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"

namespace {

// Indexed, Separation and Pattern spaces nest; a file can make them loop.
constexpr int32_t kMaxColorSpaceDepth = 16;

}  // namespace

// Applies the same class, space and version rules as PdfIccProfileAllowed, so a change to one
// belongs in both. ASignature is filled even when the answer is false, and both callers use it
// then; it stays empty when the data are shorter than a header.
bool IccProfileUsable(const QByteArray& AProfile, int32_t APart, bool AForOutputIntent, QString& ASignature)
{
  ASignature.clear();
  if (AProfile.size() < 128) return false;
  const QString deviceClass = QString::fromLatin1(AProfile.constData() + 12, 4);
  ASignature = QString::fromLatin1(AProfile.constData() + 16, 4);
  const bool classOk = deviceClass == u"prtr" || deviceClass == u"mntr" ||
                       (!AForOutputIntent && (deviceClass == u"scnr" || deviceClass == u"spac"));
  const bool spaceOk = ASignature == u"RGB " || ASignature == u"CMYK" || ASignature == u"GRAY" ||
                       (!AForOutputIntent && ASignature == u"Lab ");
  const int32_t major = uchar(AProfile[8]);
  const bool versionOk = APart == 1 ? major < 3 : major < 5;
  return classOk && spaceOk && versionOk;
}

// Sets FOutputCS and FOutputProfile, which CheckDeviceColor and CheckIccProfile read, so it has to
// run before colours are checked. FOutputCS is emptied first: without a PDF/A intent, device
// colours find no output space to match.
void TValidator::CheckOutputIntents()
{
  FOutputCS.clear();
  TpdfArray* intents = PdfDictArray(FDoc, FDoc.Catalog(), u"OutputIntents");
  if (!intents) return;
  TpdfStream* first = nullptr;
  for (int32_t i = 0; i < intents->Count(); ++i) {
    TpdfDict* intent = AsDict(intents->GetItem(i));
    if (!intent) continue;
    const QString subtype = PdfResolveName(FDoc, intent->Get(u"S"), QString());
    // In part 4 the key is reported on any intent, in the other parts on PDF/X intents alone.
    if (intent->Has(u"DestOutputProfileRef") && (FPart == 4 || subtype == u"GTS_PDFX"))
      AddIssue(31, QStringLiteral("OutputIntent mit /DestOutputProfileRef."));
    TpdfStream* profile = PdfResolveStream(FDoc, intent->Get(u"DestOutputProfile"));
    if (!profile) continue;
    // Profiles are compared as stream objects, not by content. Two intents pointing to one stream
    // pass, while two streams with equal bytes raise issue 30.
    if (!first)
      first = profile;
    else if (profile != first)
      AddIssue(30, QStringLiteral("Mehrere OutputIntents mit verschiedenen Profilen."));
    // Intents of other subtypes take part in the comparison above but do not define the output
    // space.
    if (subtype != u"GTS_PDFA1") continue;
    const QByteArray data = DecodedData(profile);
    QString signature;
    if (!IccProfileUsable(data, FPart, true, signature))
      AddIssue(29, QStringLiteral("Profil des OutputIntents ist kein gültiges Ausgabe- oder Monitorprofil."));
    // The signature is kept even after issue 29, so a rejected CMYK profile does not also bring an
    // issue for each DeviceCMYK use. With several PDF/A intents the last one counts.
    FOutputCS = signature;
    FOutputProfile = data;
  }
}

// AN is the /N of the profile stream, and FChecked limits the work to one pass per stream, however
// many colour spaces share it. Data too short for a header leave the signature empty and so raise
// both 32 and 33.
void TValidator::CheckIccProfile(TpdfStream* AProfile, int64_t AN)
{
  if (!AProfile || !FChecked.insert(AProfile).second) return;
  const QByteArray data = DecodedData(AProfile);
  // Compares the decoded bytes, so a separate copy of the output profile is found as well as the
  // same stream.
  if (FPart == 4 && AN == 4 && !FOutputProfile.isEmpty() && data == FOutputProfile)
    AddIssue(34, QStringLiteral("ICC-CMYK-Farbraum mit dem Profil des OutputIntents."));
  QString signature;
  if (!IccProfileUsable(data, FPart, false, signature)) AddIssue(32, QStringLiteral("ICC-Profil ungültig oder nicht unterstützt."));
  const bool fits = (AN == 1 && signature == u"GRAY") || (AN == 3 && (signature == u"RGB " || signature == u"Lab ")) ||
                    (AN == 4 && signature == u"CMYK");
  if (!fits) AddIssue(33, QStringLiteral("ICC-Profil passt nicht zu /N."));
}

// Starts from the defaults in force outside and lets an entry in these resources replace its own
// family. The replacement works both ways: a DefaultRGB that is not device-independent turns an
// inherited true into false, while a missing key leaves the inherited value.
TDefaultSpaces TValidator::DefaultSpacesOf(TpdfDict* AResources, const TDefaultSpaces& AInForce)
{
  TDefaultSpaces result = AInForce;
  TpdfDict* spaces = AsDict(PdfDictGet(FDoc, AResources, u"ColorSpace"));
  if (!spaces) return result;
  // Any device-independent space of the family will do: ICCBased, or the calibrated space of
  // the same family (there is none for CMYK).
  auto isIndependent = [&](TpdfObject* AValue, const char16_t* ACalibrated) {
    TpdfArray* array = PdfResolveArray(FDoc, AValue);
    if (!array || array->Count() < 2) return false;
    const QString family = PdfResolveName(FDoc, array->GetItem(0), QString());
    return family == u"ICCBased" || (ACalibrated && family == ACalibrated);
  };
  if (spaces->Has(u"DefaultRGB")) result.DefaultRGB = isIndependent(spaces->Get(u"DefaultRGB"), u"CalRGB");
  if (spaces->Has(u"DefaultCMYK")) result.DefaultCMYK = isIndependent(spaces->Get(u"DefaultCMYK"), nullptr);
  if (spaces->Has(u"DefaultGray")) result.DefaultGray = isIndependent(spaces->Get(u"DefaultGray"), u"CalGray");
  return result;
}

// RGB and CMYK need an output profile of the same space, grey is content with any. With a CMYK
// output profile, DeviceGray passes but DeviceRGB needs DefaultRGB.
void TValidator::CheckDeviceColor(TColorFamily AFamily, const TDefaultSpaces& ADefaults)
{
  switch (AFamily) {
  case cfRGB:
    if (!ADefaults.DefaultRGB && FOutputCS != u"RGB ")
      AddIssue(35, QStringLiteral("DeviceRGB ohne passenden OutputIntent oder DefaultRGB."));
    break;
  case cfCMYK:
    if (!ADefaults.DefaultCMYK && FOutputCS != u"CMYK")
      AddIssue(36, QStringLiteral("DeviceCMYK ohne passenden OutputIntent oder DefaultCMYK."));
    break;
  case cfGray:
    if (!ADefaults.DefaultGray && FOutputCS.isEmpty())
      AddIssue(37, QStringLiteral("DeviceGray ohne OutputIntent oder DefaultGray."));
    break;
  }
}

void TValidator::CheckColorSpace(TpdfObject* AColorSpace, TpdfDict* AResources, const TDefaultSpaces& ADefaults)
{
  CheckColorSpaceAt(AColorSpace, AResources, ADefaults, 0);
}

// Follows a space down to the ones it is built on. Names end in CheckDeviceColor or one look-up in
// the resources, arrays are handled by family, and the base or alternate space goes through this
// method again one level deeper. Unknown families raise nothing here.
void TValidator::CheckColorSpaceAt(TpdfObject* AColorSpace, TpdfDict* AResources, const TDefaultSpaces& ADefaults,
                                   int32_t ADepth)
{
  // Levels 0 to 16 are examined; beyond that the walk stops without an issue, which also ends
  // spaces that refer to themselves.
  if (ADepth > kMaxColorSpaceDepth) return;
  TpdfObject* space = FDoc.Resolve(AColorSpace);
  if (!space) return;
  if (auto* name = PdfAs<TpdfName>(space)) {
    const QString& family = name->Value();
    if (family == u"DeviceRGB" || family == u"RGB")
      CheckDeviceColor(cfRGB, ADefaults);
    else if (family == u"DeviceCMYK" || family == u"CMYK")
      CheckDeviceColor(cfCMYK, ADefaults);
    else if (family == u"DeviceGray" || family == u"G")
      CheckDeviceColor(cfGray, ADefaults);
    else if (family != u"Pattern" && AResources) {
      // A named space is followed one level only.
      TpdfDict* spaces = AsDict(PdfDictGet(FDoc, AResources, u"ColorSpace"));
      // Passing null for the resources stops a name that leads to another name, such as A to B and
      // B to A. Device names found this way are still checked.
      if (spaces && spaces->Has(family)) CheckColorSpaceAt(spaces->Get(family), nullptr, ADefaults, ADepth + 1);
    }
    return;
  }
  auto* array = PdfAs<TpdfArray>(space);
  if (!array || array->Count() < 1) return;
  const QString family = PdfResolveName(FDoc, array->GetItem(0), QString());
  const int32_t count = array->Count();
  if (family == u"ICCBased") {
    if (count < 2) return;
    // Without a usable /N the value is 0, which fits no signature and so leads to issue 33.
    if (TpdfStream* profile = PdfResolveStream(FDoc, array->GetItem(1)))
      CheckIccProfile(profile, profile->Dict() ? PdfResolveNumber(FDoc, profile->Dict()->Get(u"N"), 0) : 0);
  } else if (family == u"Indexed" || family == u"I") {
    if (count >= 2) CheckColorSpaceAt(array->GetItem(1), AResources, ADefaults, ADepth + 1);
  } else if (family == u"Separation") {
    if (count < 3) return;
    const QString colorant = PdfResolveName(FDoc, array->GetItem(1), QString());
    // The colorants None and All leave the alternate space unchecked.
    if (colorant != u"None" && colorant != u"All") CheckColorSpaceAt(array->GetItem(2), AResources, ADefaults, ADepth + 1);
  } else if (family == u"DeviceN") {
    if (TpdfArray* names = count >= 2 ? PdfResolveArray(FDoc, array->GetItem(1)) : nullptr) {
      // Part 1 allows 8 colorants and parts 2 and 3 allow 32; no limit is tested for part 4.
      if ((FPart == 1 && names->Count() > 8) || ((FPart == 2 || FPart == 3) && names->Count() > 32))
        AddIssue(21, QStringLiteral("DeviceN mit zu vielen Farbmitteln."));
      // The attributes are the optional fifth element. Without them, or without /Colorants, the
      // four process names and None are the accepted colorants.
      TpdfDict* attributes = count >= 5 ? AsDict(array->GetItem(4)) : nullptr;
      TpdfDict* colorants = attributes ? AsDict(attributes->Get(u"Colorants")) : nullptr;
      for (int32_t i = 0; i < names->Count(); ++i) {
        const QString colorant = PdfResolveName(FDoc, names->GetItem(i), QString());
        if (colorant == u"Cyan" || colorant == u"Magenta" || colorant == u"Yellow" || colorant == u"Black" ||
            colorant == u"None" || (colorants && colorants->Has(colorant)))
          continue;
        AddIssue(38, QStringLiteral("DeviceN: Schmuckfarbe ohne /Colorants-Eintrag: ") + colorant);
        // One missing entry is enough: the issue names the first such colorant, and the check goes
        // on to the alternate space.
        break;
      }
    }
    if (count >= 3) CheckColorSpaceAt(array->GetItem(2), AResources, ADefaults, ADepth + 1);
  } else if (family == u"Pattern") {
    if (count >= 2) CheckColorSpaceAt(array->GetItem(1), AResources, ADefaults, ADepth + 1);
  } else if (family == u"DeviceRGB" || family == u"DeviceCMYK" || family == u"DeviceGray") {
    // An array such as [/DeviceRGB] is passed on as its bare name, so the name branch above
    // decides it.
    CheckColorSpaceAt(array->GetItem(0), AResources, ADefaults, ADepth + 1);
  }
}
