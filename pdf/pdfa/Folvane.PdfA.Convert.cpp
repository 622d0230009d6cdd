/*
 * Rewrites a loaded PDF in place so that it meets a chosen PDF/A flavour, and returns the messages
 * for the user. The public functions build options and end in PdfAConvertDocument, which rejects
 * an invalid flavour or the loss of an embedded invoice before a TConverter is created. Its Run
 * method calls the passes in a fixed order over one shared document. FixOutputIntents settles the
 * output colour space, the walk over the numbered objects repairs streams and records device
 * colours in flags, and the later colour default step compares the two. Size limits are applied
 * last, to what the earlier passes wrote.
 */
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/image/Folvane.Jpx.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/Folvane.PdfA.Icc.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/write/Folvane.Writer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

namespace {

// These caps bound the walks over actions, outlines and form fields, whose links come from the
// document and may run in circles or be very deep.
constexpr int32_t kMaxActionDepth = 32;
constexpr int32_t kMaxOutlineItems = 100000;
constexpr int32_t kMaxFieldDepth = 32;
constexpr int32_t kMaxFields = 100000;

// Each name stands between two commas, the first and last included, so that a whole name can be
// told from a part of another, such as GoTo from GoToR.
const QString kActions1 = QStringLiteral(",GoTo,GoToR,Thread,URI,Named,SubmitForm,");
const QString kActions23 = QStringLiteral(",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,");
const QString kActions4 =
    QStringLiteral(",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,JavaScript,RichMediaExecute,GoToDp,");
constexpr int32_t kMaxTreeDepth = 30;
constexpr int32_t kMaxLimitsDepth = 60;
// The 32-bit bounds are held as 64-bit values, so that FixLimits can compare and clamp larger
// integers without overflow.
constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
const QString kAllowedFilters =
    QStringLiteral(",ASCIIHexDecode,ASCII85Decode,FlateDecode,RunLengthDecode,CCITTFaxDecode,JBIG2Decode,DCTDecode,JPXDecode,");
const QString kSrgbName = QStringLiteral("sRGB IEC61966-2.1");
const QString kIccRegistry = QStringLiteral("http://www.color.org");

TpdfDict* DictOf(TpdfDocument& ADoc, TpdfObject* AObject)
{
  // Callers get null both for a missing value and for one of another type, and so need a single
  // test.
  TpdfObject* o = ADoc.Resolve(AObject);
  return o != nullptr ? o->As<TpdfDict>() : nullptr;
}

// A new stream holding AProfile, Flate-compressed, with N; returns its object number.
int32_t AddProfileStream(TpdfDocument& ADoc, const QByteArray& AProfile, int32_t AN)
{
  auto stream = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
  PdfSetStreamData(stream.get(), AProfile, true);
  stream->Dict()->PutInt(QStringLiteral("N"), AN);
  return ADoc.AddObject(std::move(stream));
}

}  // namespace

TpdfAConvertOptions TpdfAConvertOptions::Create(const TpdfAFlavour& AFlavour)
{
  TpdfAConvertOptions o;
  o.Flavour = AFlavour;
  o.Producer = QStringLiteral("Folvane");
  o.EmbedFonts = true;
  return o;
}

// The converter works on the caller's document through a reference, and the font cache holds its
// address, so the document must outlive the converter.
TConverter::TConverter(TpdfDocument& ADocument, const TpdfAConvertOptions& AOptions)
    : FDoc(ADocument), FOpt(AOptions), FPart(AOptions.Flavour.Part), FLevel(AOptions.Flavour.Level),
      FFontCache(std::make_unique<TpdfFontCache>(&ADocument))
{
}

// Defined here because unique_ptr needs the complete font cache type to delete it.
TConverter::~TConverter() = default;

QStringList TConverter::Run()
{
  if (FOpt.FontsOnly) {
    // The page pass only collects fonts, codes and owners here; the log keeps the font step.
    FixPages();
    FNotes.clear();
    ConvertFonts();
    return FNotes;
  }
  NoteSignatures();
  FixEncryption();
  FixCatalog();
  // Sets FOutputCS, which AddDefaultColorSpaces needs further down.
  FixOutputIntents();
  // Records the device colours found in the objects, so it too must run before
  // AddDefaultColorSpaces.
  FixObjects();
  FixOutlines();
  ConvertForm();
  ConvertAnnotations();
  FixPages();
  ConvertFonts();
  FindMissingGlyphs();
  RemoveNotdefs();
  AddDefaultColorSpaces();
  ConvertOptionalContent();
  ConvertEmbeddedFiles();
  RemoveOrphanPopups();
  ConvertTagging();
  ConvertMetadata();
  // Runs last so that values written by the other passes are held to the limits as well.
  // ConvertMetadata has cut the Info texts itself by then, which keeps Info and XMP equal.
  FixAllLimits();
  return FNotes;
}

void TConverter::Note(const QString& AMessage)
{
  // Passes may report once per image or action; a text that is already listed, ignoring case, is
  // not added again. The list keeps the order of first occurrence.
  if (!FNotes.contains(AMessage, Qt::CaseInsensitive)) FNotes.append(AMessage);
}

std::unique_ptr<TpdfArray> TConverter::IccColorSpace(int32_t ANumComps)
{
  // Any count other than 1 or 3 is treated as 4, so the index into FIccNum is 1, 3 or 4.
  const int32_t n = ANumComps == 1 || ANumComps == 3 ? ANumComps : 4;
  // Zero means that no stream has been made for this count yet, as object number 0 is never a
  // usable object in PDF. Later calls reuse the stored number, so a profile is embedded once
  // however many arrays refer to it.
  if (FIccNum[n] == 0) {
    const QByteArray profile = n == 1 ? PdfGrayIccProfile() : n == 3 ? PdfSrgbIccProfile() : PdfCmykIccProfile();
    FIccNum[n] = AddProfileStream(FDoc, profile, n);
  }
  auto array = std::make_unique<TpdfArray>();
  array->AddName(QStringLiteral("ICCBased"));
  array->Add(std::make_unique<TpdfRef>(FIccNum[n], 0));
  return array;
}

// --- document structure --------------------------------------------------------------------

void TConverter::NoteSignatures()
{
  // Removing encryption, rewriting objects and the full save break every signature's byte
  // range; the user must hear it.
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* form = catalog != nullptr ? DictOf(FDoc, catalog->Get(u"AcroForm")) : nullptr;
  if (form == nullptr) return;
  TpdfObject* fields = FDoc.Resolve(form->Get(u"Fields"));
  if (fields == nullptr || fields->As<TpdfArray>() == nullptr) return;
  // The field tree is walked with an explicit stack of items and their depths. The set of visited
  // dictionaries stops loops through Kids and also serves as the counter for the field cap.
  std::vector<std::pair<TpdfObject*, int32_t>> stack;
  std::unordered_set<const TpdfDict*> seen;
  TpdfArray* top = fields->As<TpdfArray>();
  for (int32_t i = 0; i < top->Count(); ++i) stack.emplace_back(top->GetItem(i), 0);
  while (!stack.empty() && static_cast<int32_t>(seen.size()) < kMaxFields) {
    auto [item, depth] = stack.back();
    stack.pop_back();
    TpdfDict* field = DictOf(FDoc, item);
    if (field == nullptr || !seen.insert(field).second) continue;
    TpdfDict* value = DictOf(FDoc, field->Get(u"V"));
    // A signature value is recognised by its ByteRange entry. One is enough for the message, so
    // the walk ends there.
    if (value != nullptr && value->Has(u"ByteRange")) {
      Note(QStringLiteral("Signaturen werden durch die Umwandlung ungültig."));
      return;
    }
    TpdfObject* kids = FDoc.Resolve(field->Get(u"Kids"));
    if (kids != nullptr && kids->As<TpdfArray>() != nullptr && depth < kMaxFieldDepth)
      for (int32_t i = 0; i < kids->As<TpdfArray>()->Count(); ++i)
        stack.emplace_back(kids->As<TpdfArray>()->GetItem(i), depth + 1);
  }
}

void TConverter::FixEncryption()
{
  // Either sign is enough: the document's own state or an Encrypt entry in the trailer.
  if (FDoc.IsEncrypted() || FDoc.Trailer()->Has(u"Encrypt")) {
    FDoc.RemoveEncryption();
    Note(QStringLiteral("Verschlüsselung entfernt."));
  }
  if (FPart == 4) {
    FDoc.SetVersion(QStringLiteral("2.0"));
  } else {
    const QString v = FDoc.Version();
    // For parts 1 to 3 a version from 1.0 to 1.7 stays. "1.4" is kept, while "2.0" or an empty
    // version becomes "1.7".
    if (v.isEmpty() || !v.startsWith(u'1') || QString::compare(v, QStringLiteral("1.7"), Qt::CaseSensitive) > 0)
      FDoc.SetVersion(QStringLiteral("1.7"));
  }
  // A Version entry in the catalog can override the one in the file header, so it is removed to
  // let the version set above count.
  if (TpdfDict* catalog = FDoc.Catalog()) catalog->Remove(u"Version");
}

void TConverter::FixCatalog()
{
  TpdfDict* catalog = FDoc.Catalog();
  if (catalog == nullptr) return;
  if (catalog->Has(u"AA")) {
    catalog->Remove(u"AA");
    Note(QStringLiteral("Zusatzaktionen (/AA) entfernt."));
  }
  // OpenAction may also be a destination array. That is no action and stays, which is why the
  // value must be a dictionary before it is filtered.
  if (catalog->Has(u"OpenAction") && DictOf(FDoc, catalog->Get(u"OpenAction")) != nullptr &&
      !FilterAction(catalog->Get(u"OpenAction"), 0))
    catalog->Remove(u"OpenAction");
  if (TpdfDict* names = DictOf(FDoc, catalog->Get(u"Names"))) {
    // Document-level scripts are removed for parts 1 to 3; part 4 keeps them, in line with
    // JavaScript in its action list.
    if (FPart <= 3 && names->Has(u"JavaScript")) {
      names->Remove(u"JavaScript");
      Note(QStringLiteral("JavaScript entfernt."));
    }
    if (names->Has(u"AlternatePresentations")) {
      names->Remove(u"AlternatePresentations");
      Note(QStringLiteral("Alternative Darstellungen entfernt."));
    }
  }
  catalog->Remove(u"Requirements");
  catalog->Remove(u"NeedsRendering");
  // Of the permissions, UR3 and DocMDP stay. The loop counts down because each removal shifts the
  // entries behind it.
  if (TpdfDict* perms = DictOf(FDoc, catalog->Get(u"Perms")))
    for (int32_t i = perms->Count() - 1; i >= 0; --i) {
      const QString key = perms->GetKey(i);
      if (key != u"UR3" && key != u"DocMDP") perms->Remove(key);
    }
  if (FPart == 1 && catalog->Has(u"OCProperties")) {
    catalog->Remove(u"OCProperties");
    Note(QStringLiteral("Optionale Inhalte (Ebenen) entfernt; alle Inhalte sind sichtbar."));
  }
}

// Returns false when the caller must remove the action, and true when it may stay. Only the caller
// can remove it, as it holds the entry or array slot. Follow-up actions under Next are filtered
// here in place: for part 2, a GoTo followed by JavaScript returns true and merely loses its Next.
bool TConverter::FilterAction(TpdfObject* AAction, int32_t ADepth)
{
  TpdfDict* action = DictOf(FDoc, AAction);
  // A value that is not a dictionary is nothing to judge, so it counts as kept. The depth cap ends
  // the recursion on a Next chain that leads back to itself.
  if (action == nullptr || ADepth > kMaxActionDepth) return true;
  const QString s = action->NameValue(u"S");
  if (!s.isEmpty()) {
    const QString& allowed = FPart == 1 ? kActions1 : FPart == 4 ? kActions4 : kActions23;
    if (!PdfInCommaList(allowed, s)) {
      Note(QStringLiteral("Unzulässige Aktionen (") + s + QStringLiteral(") entfernt."));
      return false;
    }
    // Of the named actions, the four page-turning ones are accepted; a missing or non-name N
    // yields an empty string and is refused.
    if (s == u"Named") {
      TpdfObject* nObj = FDoc.Resolve(action->Get(u"N"));
      const QString n = nObj != nullptr && nObj->As<TpdfName>() != nullptr ? nObj->As<TpdfName>()->Value() : QString();
      static const QStringList kNamed = {QStringLiteral("NextPage"), QStringLiteral("PrevPage"),
                                         QStringLiteral("FirstPage"), QStringLiteral("LastPage")};
      if (!PdfInList(kNamed, n)) {
        Note(QStringLiteral("Unzulässige benannte Aktion (") + n + QStringLiteral(") entfernt."));
        return false;
      }
    }
  }
  TpdfObject* next = FDoc.Resolve(action->Get(u"Next"));
  if (next != nullptr) {
    if (TpdfArray* list = next->As<TpdfArray>()) {
      // Deleting from the end keeps the indexes still to be visited valid. If no follow-up is
      // left, the empty array goes too.
      for (int32_t i = list->Count() - 1; i >= 0; --i)
        if (!FilterAction(list->GetItem(i), ADepth + 1)) list->Delete(i);
      if (list->Count() == 0) action->Remove(u"Next");
    } else if (next->As<TpdfDict>() != nullptr) {
      if (!FilterAction(action->Get(u"Next"), ADepth + 1)) action->Remove(u"Next");
    }
  }
  return true;
}

void TConverter::FixOutlines()
{
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* root = catalog != nullptr ? DictOf(FDoc, catalog->Get(u"Outlines")) : nullptr;
  if (root == nullptr) return;
  // Outline items are linked by First and Next, and a damaged file can link them in a circle; each
  // dictionary is handled once.
  std::unordered_set<const TpdfDict*> visited;
  std::vector<TpdfDict*> stack;
  if (TpdfDict* first = DictOf(FDoc, root->Get(u"First"))) stack.push_back(first);
  while (!stack.empty() && static_cast<int32_t>(visited.size()) < kMaxOutlineItems) {
    TpdfDict* item = stack.back();
    stack.pop_back();
    if (!visited.insert(item).second) continue;
    if (item->Has(u"A") && !FilterAction(item->Get(u"A"), 0)) item->Remove(u"A");
    item->Remove(u"AA");
    // First is pushed after Next and so popped before it: an item's children are handled ahead of
    // its siblings. A long sibling chain costs no recursion.
    if (TpdfDict* next = DictOf(FDoc, item->Get(u"Next"))) stack.push_back(next);
    if (TpdfDict* first = DictOf(FDoc, item->Get(u"First"))) stack.push_back(first);
  }
}

void TConverter::FixOutputIntents()
{
  FOutputCS.clear();
  TpdfDict* catalog = FDoc.Catalog();
  if (catalog == nullptr) return;
  TpdfObject* intentsObj = FDoc.Resolve(catalog->Get(u"OutputIntents"));
  TpdfArray* intents = intentsObj != nullptr ? intentsObj->As<TpdfArray>() : nullptr;
  int32_t profileNum = 0;
  if (intents != nullptr)
    for (int32_t i = 0; i < intents->Count() && profileNum == 0; ++i) {
      TpdfDict* intent = DictOf(FDoc, intents->GetItem(i));
      if (intent == nullptr || intent->NameValue(u"S") != u"GTS_PDFA1") continue;
      // The profile must be an indirect reference, because its object number is later written into
      // the other intents.
      TpdfRef* ref = intent->Get(u"DestOutputProfile") != nullptr ? intent->Get(u"DestOutputProfile")->As<TpdfRef>()
                                                                   : nullptr;
      TpdfObject* target = ref != nullptr ? FDoc.GetObject(ref->Num()) : nullptr;
      TpdfStream* profile = target != nullptr ? target->As<TpdfStream>() : nullptr;
      if (profile == nullptr) continue;
      QByteArray data;
      try {
        data = FDoc.StreamData(profile);
      } catch (const EpdfError&) {
        continue;  // an undecodable profile is unusable and gets replaced
      }
      QString space;
      // An accepted profile also yields its colour space in the last argument. The first usable
      // one sets profileNum and ends the loop; a rejected one lets the search go on.
      if (!PdfIccProfileAllowed(data, FPart, true, space)) continue;
      profileNum = ref->Num();
      FOutputCS = space;
      // N is rewritten to agree with the profile itself: 3 for RGB, 4 for CMYK, otherwise 1.
      profile->Dict()->PutInt(QStringLiteral("N"), space == u"RGB " ? 3 : space == u"CMYK" ? 4 : 1);
    }
  // With no usable profile, the GTS_PDFA1 intents and entries that are not dictionaries are
  // deleted, and an sRGB intent is put first. Intents of other kinds stay in the array.
  if (profileNum == 0) {
    if (intents != nullptr)
      for (int32_t i = intents->Count() - 1; i >= 0; --i) {
        TpdfDict* intent = DictOf(FDoc, intents->GetItem(i));
        if (intent == nullptr || intent->NameValue(u"S") == u"GTS_PDFA1") intents->Delete(i);
      }
    profileNum = AddProfileStream(FDoc, PdfSrgbIccProfile(), 3);
    auto intent = std::make_unique<TpdfDict>();
    intent->PutName(QStringLiteral("Type"), QStringLiteral("OutputIntent"));
    intent->PutName(QStringLiteral("S"), QStringLiteral("GTS_PDFA1"));
    intent->PutText(QStringLiteral("OutputConditionIdentifier"), kSrgbName);
    intent->PutText(QStringLiteral("Info"), kSrgbName);
    intent->PutText(QStringLiteral("RegistryName"), kIccRegistry);
    intent->PutRef(QStringLiteral("DestOutputProfile"), profileNum, 0);
    if (intents == nullptr) {
      intents = catalog->Put(QStringLiteral("OutputIntents"), std::make_unique<TpdfArray>());
    }
    intents->Insert(0, std::move(intent));
    FOutputCS = QStringLiteral("RGB ");
  }
  // From here on intents is not null: either a profile was found in it or the array was created
  // above. All intents that name a profile are pointed at the same object, so they cannot
  // disagree.
  for (int32_t i = 0; i < intents->Count(); ++i) {
    TpdfDict* intent = DictOf(FDoc, intents->GetItem(i));
    if (intent == nullptr) continue;
    intent->Remove(u"DestOutputProfileRef");
    if (intent->Has(u"DestOutputProfile")) intent->PutRef(QStringLiteral("DestOutputProfile"), profileNum, 0);
  }
}

// --- streams, images and colour ------------------------------------------------------------

void TConverter::FixObjects()
{
  // The upper bound is taken before the loop, so objects added on the way, such as a soft mask
  // made by FixJpx, are not visited themselves.
  const int32_t last = FDoc.MaxObjectNumber();
  for (int32_t num = 1; num <= last; ++num) {
    TpdfObject* object = nullptr;
    try {
      object = FDoc.GetObject(num);
    } catch (const EpdfError&) {
      continue;
    }
    if (object == nullptr) continue;
    // The stream is repaired first so that the colour scan sees its final dictionary: a DeviceRGB
    // that FixJpx enters must still set FUseRGB.
    if (TpdfStream* stream = object->As<TpdfStream>()) FixStream(stream);
    FixIccProfiles(object, 0);
    ScanDeviceSpaces(object, 0);
  }
}

void TConverter::FixStream(TpdfStream* AStream)
{
  TpdfDict* dict = AStream->Dict();
  // F makes a stream take its data from another file. Its own filter and parameter entries have no
  // meaning without it and go along.
  if (dict->Has(u"F")) {
    dict->Remove(u"F");
    dict->Remove(u"FFilter");
    dict->Remove(u"FDecodeParms");
    Note(QStringLiteral("Verweise auf externe Stromdaten (/F) entfernt."));
  }
  QStringList filters;
  if (TpdfObject* f = FDoc.Resolve(dict->Get(u"Filter"))) {
    if (TpdfName* name = f->As<TpdfName>()) {
      filters << name->Value();
    } else if (TpdfArray* list = f->As<TpdfArray>()) {
      for (int32_t i = 0; i < list->Count(); ++i) {
        TpdfObject* item = FDoc.Resolve(list->GetItem(i));
        filters << (item != nullptr && item->As<TpdfName>() != nullptr ? item->As<TpdfName>()->Value() : QString());
      }
    }
  }
  const bool disallowed =
      std::any_of(filters.begin(), filters.end(), [](const QString& F) { return !PdfInCommaList(kAllowedFilters, F); });
  if (disallowed) {
    try {
      // Decoding can stop at an image codec, which ImageFilter then names. For LZW around DCT, the
      // LZW layer is undone and the JPEG data is stored again with DCTDecode alone; data with no
      // codec left is stored with Flate instead.
      const TpdfDecodeResult decoded = FDoc.DecodeStream(AStream);
      if (!decoded.ImageFilter.isEmpty() && PdfInCommaList(kAllowedFilters, decoded.ImageFilter)) {
        // The parameters are cloned before the old DecodeParms entry is removed, so they survive
        // even if they belong to it.
        std::unique_ptr<TpdfObject> params = decoded.ImageParams != nullptr ? decoded.ImageParams->Clone() : nullptr;
        AStream->SetData(decoded.Data);
        dict->Remove(u"DecodeParms");
        dict->PutName(QStringLiteral("Filter"), decoded.ImageFilter);
        dict->PutInt(QStringLiteral("Length"), decoded.Data.size());
        if (params) dict->Put(QStringLiteral("DecodeParms"), std::move(params));
        // The list is brought up to date because the JPEG 2000 test below reads its last entry.
        filters = QStringList{decoded.ImageFilter};
      } else {
        PdfSetStreamData(AStream, decoded.Data, true);
        filters = QStringList{QStringLiteral("FlateDecode")};
      }
      Note(QStringLiteral("Unzulässige Filter (z. B. LZW) durch Flate ersetzt."));
    } catch (const EpdfError&) {
      Note(QStringLiteral("Ein Strom mit unzulässigem Filter ließ sich nicht dekodieren."));
    }
  }
  // For part 1 a metadata stream is stored again without compression, so that its XMP can be read
  // as plain text.
  if (FPart == 1 && dict->NameValue(u"Type") == u"Metadata" && dict->Has(u"Filter")) {
    try {
      PdfSetStreamData(AStream, FDoc.StreamData(AStream), false);
    } catch (const EpdfError&) {
      // An undecodable packet stays as it is; the metadata step replaces it.
    }
  }
  const QString subtype = dict->NameValue(u"Subtype");
  if (subtype == u"Image" && !filters.isEmpty() && filters.last() == u"JPXDecode") {
    // Parts 2 to 4 allow JPEG 2000, so only images the check finds fault with are converted.
    try {
      // Part 1 converts in any case, and the short-circuit then skips the check along with its
      // decoding.
      if (FPart == 1 || Jp2Problems(FDoc.DecodeStream(AStream).Data, dict->Has(u"ColorSpace")) != 0) FixJpx(AStream);
    } catch (const EpdfError&) {
      Note(QStringLiteral("JPEG-2000-Bild nicht lesbar."));
    }
  }
  if (subtype == u"Image") {
    // Must follow FixJpx, which changes sample depth and may add an SMask from the image's alpha.
    // For part 1 that mask is then handled here like any other.
    FixImage(AStream);
  } else if (subtype == u"Form") {
    FixForm(AStream);
  } else if (subtype == u"PS" && (!dict->Has(u"Type") || dict->NameValue(u"Type") == u"XObject")) {
    // The object is kept as an empty form with a zero-sized box, so that pages naming it still
    // find an XObject, which draws nothing.
    dict->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));
    dict->Put(QStringLiteral("BBox"), TpdfArray::FromNumbers({0, 0, 0, 0}));
    PdfSetStreamData(AStream, QByteArray(), false);
    Note(QStringLiteral("PostScript-XObjects durch leere Formen ersetzt."));
  }
}

void TConverter::FixJpx(TpdfStream* AStream)
{
  TpdfDict* dict = AStream->Dict();
  TpdfJpxImage image;
  const bool ok = PdfTryDecodeJpx(FDoc.StreamData(AStream), image);
  // Computed in 64 bits: 50000 by 50000 pixels is 2.5 billion, more than a 32-bit integer holds.
  // The sample count is checked against it before the data is cut to size.
  const int64_t pixels = int64_t(image.Width) * image.Height;
  if (!ok || image.Width <= 0 || image.Height <= 0 || image.Samples.size() < pixels * image.Components) {
    Note(QStringLiteral("JPEG-2000-Bild nicht dekodierbar; es bleibt unverändert."));
    return;
  }
  // JPEG 2000 data may carry its own colour space, but plain samples cannot, so a missing entry is
  // filled in. If the decoder names none, the component count decides: 1 is grey, 4 is CMYK,
  // anything else RGB.
  if (!dict->Has(u"ColorSpace")) {
    QString space = image.ColorSpace;
    if (space.isEmpty())
      space = image.Components == 1   ? QStringLiteral("DeviceGray")
              : image.Components == 4 ? QStringLiteral("DeviceCMYK")
                                      : QStringLiteral("DeviceRGB");
    dict->PutName(QStringLiteral("ColorSpace"), space);
    dict->Remove(u"Decode");
  }
  PdfSetStreamData(AStream, image.Samples.left(pixels * image.Components), true);
  // Once the codec is gone, readers rely on these entries alone to lay out the samples, so they
  // must match what was decoded.
  dict->PutInt(QStringLiteral("Width"), image.Width);
  dict->PutInt(QStringLiteral("Height"), image.Height);
  dict->PutInt(QStringLiteral("BitsPerComponent"), 8);
  // Alpha becomes a separate mask only if the dictionary asked for it through SMaskInData and no
  // explicit SMask exists.
  if (image.Alpha.size() >= pixels && dict->NumberValue(u"SMaskInData") > 0 && !dict->Has(u"SMask")) {
    auto mask = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
    TpdfDict* m = mask->Dict();
    m->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
    m->PutName(QStringLiteral("Subtype"), QStringLiteral("Image"));
    m->PutInt(QStringLiteral("Width"), image.Width);
    m->PutInt(QStringLiteral("Height"), image.Height);
    m->PutName(QStringLiteral("ColorSpace"), QStringLiteral("DeviceGray"));
    m->PutInt(QStringLiteral("BitsPerComponent"), 8);
    PdfSetStreamData(mask.get(), image.Alpha.left(pixels), true);
    dict->PutRef(QStringLiteral("SMask"), FDoc.AddObject(std::move(mask)), 0);
  }
  dict->Remove(u"SMaskInData");
  // The decoder delivers 8 bits per sample: deeper images lose precision, and the log must
  // not call that lossless.
  if (image.BitDepth > 8)
    Note(QStringLiteral("JPEG-2000-Bilder mit mehr als 8 Bit je Farbe in Flate umgewandelt und dabei auf 8 Bit "
                        "verringert."));
  else
    Note(QStringLiteral("JPEG-2000-Bilder verlustfrei in Flate umgewandelt."));
}

void TConverter::FixImage(TpdfStream* AStream)
{
  TpdfDict* dict = AStream->Dict();
  if (dict->Has(u"Alternates")) {
    dict->Remove(u"Alternates");
    Note(QStringLiteral("Alternative Bilder (/Alternates) entfernt."));
  }
  dict->Remove(u"OPI");
  // Only a value of true is taken out; an explicit false may stay.
  if (TpdfObject* interpolate = FDoc.Resolve(dict->Get(u"Interpolate")))
    if (interpolate->As<TpdfBool>() != nullptr && interpolate->As<TpdfBool>()->Value()) dict->Remove(u"Interpolate");
  if (dict->Has(u"Intent")) {
    static const QStringList kIntents = {QStringLiteral("RelativeColorimetric"), QStringLiteral("AbsoluteColorimetric"),
                                         QStringLiteral("Perceptual"), QStringLiteral("Saturation")};
    TpdfObject* intent = FDoc.Resolve(dict->Get(u"Intent"));
    const QString name = intent != nullptr && intent->As<TpdfName>() != nullptr ? intent->As<TpdfName>()->Value() : QString();
    if (!PdfInList(kIntents, name)) dict->Remove(u"Intent");
  }
  const bool mask = dict->BoolValue(u"ImageMask");
  const double bpc = std::round(dict->NumberValue(u"BitsPerComponent"));
  // A stencil mask has one bit per sample by definition, so a different value is corrected. A
  // missing entry is left missing.
  if (mask && dict->Has(u"BitsPerComponent") && bpc != 1) dict->PutInt(QStringLiteral("BitsPerComponent"), 1);
  if (!mask && bpc == 16 && FPart == 1) {
    const TpdfDecodeResult decoded = FDoc.DecodeStream(AStream);
    if (!decoded.ImageFilter.isEmpty()) {
      Note(QStringLiteral("Bild mit 16 Bit je Farbe in einem Bildformat: nicht umwandelbar."));
    } else {
      // PDF stores 16-bit samples with the high byte first, so every second byte, starting at 0,
      // gives the 8-bit value: 0x1234 becomes 0x12, and the data halves.
      QByteArray high(decoded.Data.size() / 2, '\0');
      for (qsizetype i = 0; i < high.size(); ++i) high[i] = decoded.Data[2 * i];
      PdfSetStreamData(AStream, high, true);
      dict->PutInt(QStringLiteral("BitsPerComponent"), 8);
      Note(QStringLiteral("Bilder mit 16 Bit je Farbe auf 8 Bit verringert."));
    }
  }
  // Comes after the reduction from 16 to 8 bits, because blending requires 8-bit samples.
  if (FPart == 1 && dict->Has(u"SMask")) FixSoftMask(AStream);
}

// Part 1 allows no soft masks, so SMask is removed on every path that reaches the end. Where the
// formats permit, the mask is first blended into the samples against white, which keeps the look
// on a white page.
void TConverter::FixSoftMask(TpdfStream* AStream)
{
  TpdfDict* dict = AStream->Dict();
  auto compose = [&]() -> bool {
    TpdfObject* maskObj = FDoc.Resolve(dict->Get(u"SMask"));
    TpdfStream* mask = maskObj != nullptr ? maskObj->As<TpdfStream>() : nullptr;
    if (mask == nullptr) return false;
    const int64_t w = std::llround(dict->NumberValue(u"Width"));
    const int64_t h = std::llround(dict->NumberValue(u"Height"));
    const int64_t mw = std::llround(mask->Dict()->NumberValue(u"Width"));
    const int64_t mh = std::llround(mask->Dict()->NumberValue(u"Height"));
    // Blending needs plain 8-bit samples on both sides. A Decode array on the image would change
    // what the sample values mean, so such an image is not blended.
    if (std::llround(dict->NumberValue(u"BitsPerComponent")) != 8 ||
        std::llround(mask->Dict()->NumberValue(u"BitsPerComponent")) != 8 || w <= 0 || h <= 0 || mw <= 0 || mh <= 0 ||
        dict->Has(u"Decode"))
      return false;
    int32_t comps = 0;
    TpdfObject* cs = FDoc.Resolve(dict->Get(u"ColorSpace"));
    if (cs != nullptr && cs->As<TpdfName>() != nullptr) {
      const QString n = cs->As<TpdfName>()->Value();
      // Zero stands for a colour space whose samples cannot be blended channel by channel here,
      // such as an indexed one, and makes compose give up.
      comps = n == u"DeviceGray" ? 1 : n == u"DeviceRGB" ? 3 : n == u"DeviceCMYK" ? 4 : 0;
    } else if (cs != nullptr && cs->As<TpdfArray>() != nullptr && cs->As<TpdfArray>()->Count() >= 2) {
      TpdfArray* a = cs->As<TpdfArray>();
      TpdfObject* first = FDoc.Resolve(a->GetItem(0));
      TpdfObject* profile = FDoc.Resolve(a->GetItem(1));
      if (first != nullptr && first->As<TpdfName>() != nullptr && first->As<TpdfName>()->Value() == u"ICCBased" &&
          profile != nullptr && profile->As<TpdfStream>() != nullptr) {
        const int64_t n = profile->As<TpdfStream>()->Dict()->IntValue(u"N");
        comps = n == 1 || n == 3 || n == 4 ? int32_t(n) : 0;
      }
    }
    if (comps == 0) return false;
    const TpdfDecodeResult image = FDoc.DecodeStream(AStream);
    const TpdfDecodeResult alpha = FDoc.DecodeStream(mask);
    if (!image.ImageFilter.isEmpty() || !alpha.ImageFilter.isEmpty()) return false;
    // Short data is refused here, which keeps the indexes in the loops below in range.
    if (image.Data.size() < w * h * comps || alpha.Data.size() < mw * mh) return false;
    // White is 0 in CMYK, meaning no ink, and 255 in grey and RGB.
    const int32_t background = comps == 4 ? 0 : 255;
    QByteArray out = image.Data.left(w * h * comps);
    for (int64_t i = 0; i < h; ++i)
      for (int64_t j = 0; j < w; ++j) {
        // The mask may differ in size from the image, so the nearest mask sample is picked by
        // integer scaling. With an image 4 wide and a mask 2 wide, columns 0 to 3 read mask
        // columns 0, 0, 1, 1.
        const int32_t a = uint8_t(alpha.Data[qsizetype((i * mh / h) * mw + j * mw / w)]);
        for (int32_t c = 0; c < comps; ++c) {
          const qsizetype at = (i * w + j) * comps + c;
          // Weighted mean of sample and background, where adding 127 rounds to nearest. Sample 100
          // with alpha 128 on white gives (12800 + 32385 + 127) / 255 = 177; alpha 255 leaves the
          // sample unchanged and alpha 0 gives the background.
          out[at] = char((uint8_t(out[at]) * a + background * (255 - a) + 127) / 255);
        }
      }
    PdfSetStreamData(AStream, out, true);
    return true;
  };
  bool composed = false;
  try {
    composed = compose();
  } catch (const EpdfError&) {
    composed = false;  // an undecodable image or mask loses the mask
  }
  if (composed) {
    Note(QStringLiteral("Weiche Masken von Bildern auf weißen Hintergrund verrechnet (PDF/A-1 erlaubt keine Transparenz)."));
  } else if (dict->Has(u"SMask")) {
    const bool anyComposed =
        std::any_of(FNotes.begin(), FNotes.end(), [](const QString& L) { return L.contains(u"verrechnet"); });
    if (!anyComposed) Note(QStringLiteral("Weiche Masken von Bildern entfernt (PDF/A-1 erlaubt keine Transparenz)."));
  }
  dict->Remove(u"SMask");
}

void TConverter::FixForm(TpdfStream* AStream)
{
  TpdfDict* dict = AStream->Dict();
  if (dict->Has(u"OPI") || dict->Has(u"PS") || dict->NameValue(u"Subtype2") == u"PS") {
    dict->Remove(u"OPI");
    dict->Remove(u"PS");
    dict->Remove(u"Subtype2");
    Note(QStringLiteral("PostScript- und OPI-Angaben in Formen entfernt."));
  }
  if (dict->Has(u"Ref")) {
    dict->Remove(u"Ref");
    Note(QStringLiteral("Referenz-XObjects: es bleibt der eingebettete Ersatzinhalt."));
  }
  if (FPart == 1) {
    TpdfDict* group = DictOf(FDoc, dict->Get(u"Group"));
    if (group != nullptr && group->NameValue(u"S") == u"Transparency") {
      dict->Remove(u"Group");
      Note(QStringLiteral("Transparenzgruppen entfernt (PDF/A-1)."));
    }
  }
}

void TConverter::FixIccProfiles(TpdfObject* AObject, int32_t ADepth)
{
  // Walks direct values only. References are not followed, since FixObjects visits each numbered
  // object itself; the exception is the profile behind an ICCBased array.
  if (AObject == nullptr || ADepth > kMaxTreeDepth) return;
  if (TpdfArray* array = AObject->As<TpdfArray>()) {
    TpdfObject* first = array->Count() >= 2 ? array->GetItem(0) : nullptr;
    if (first != nullptr && first->As<TpdfName>() != nullptr && first->As<TpdfName>()->Value() == u"ICCBased") {
      TpdfObject* target = FDoc.Resolve(array->GetItem(1));
      TpdfStream* profile = target != nullptr ? target->As<TpdfStream>() : nullptr;
      // Many arrays can share one profile stream; FStreamDone makes sure it is examined and
      // replaced once.
      if (profile == nullptr || !FStreamDone.insert(profile).second) return;
      int64_t n = profile->Dict()->IntValue(u"N");
      QByteArray data;
      try {
        data = FDoc.StreamData(profile);
      } catch (const EpdfError&) {
        data.clear();  // an unreadable profile is replaced
      }
      QString space;
      const bool allowed = PdfIccProfileAllowed(data, FPart, false, space);
      // The profile must fit the number of components: N = 3 accepts RGB and Lab, while N = 4 with
      // an RGB profile does not match.
      const bool matches = (n == 1 && space == u"GRAY") || (n == 3 && (space == u"RGB " || space == u"Lab ")) ||
                           (n == 4 && space == u"CMYK");
      if (allowed && matches) return;
      // A valid N wins over the profile, because the colour values in the document are written
      // with that many components. Only an invalid N, such as 2, is derived from the profile's
      // space: 1 for grey, 4 for CMYK, otherwise 3.
      if (n != 1 && n != 3 && n != 4) n = space == u"GRAY" ? 1 : space == u"CMYK" ? 4 : 3;
      PdfSetStreamData(profile, n == 1 ? PdfGrayIccProfile() : n == 3 ? PdfSrgbIccProfile() : PdfCmykIccProfile(), true);
      profile->Dict()->PutInt(QStringLiteral("N"), n);
      // Alternate and Range described the old profile and might contradict the new one.
      profile->Dict()->Remove(u"Alternate");
      profile->Dict()->Remove(u"Range");
      Note(QStringLiteral("Ungültige oder unpassende ICC-Profile durch eigene ersetzt."));
      return;
    }
    for (int32_t i = 0; i < array->Count(); ++i) FixIccProfiles(array->GetItem(i), ADepth + 1);
  } else if (TpdfDict* dict = AObject->As<TpdfDict>()) {
    for (int32_t i = 0; i < dict->Count(); ++i) FixIccProfiles(dict->GetValueAt(i), ADepth + 1);
  } else if (TpdfStream* stream = AObject->As<TpdfStream>()) {
    FixIccProfiles(stream->Dict(), ADepth + 1);
  }
}

void TConverter::ScanDeviceSpaces(TpdfObject* AObject, int32_t ADepth)
{
  if (AObject == nullptr || ADepth > kMaxTreeDepth) return;
  if (TpdfName* name = AObject->As<TpdfName>()) {
    // Names are taken wherever they occur as values, not just in colour space entries. A name that
    // is no colour use can at worst lead to a default colour space that nothing needs.
    if (name->Value().startsWith(u"Device")) NoteDeviceSpace(name->Value());
  } else if (TpdfArray* array = AObject->As<TpdfArray>()) {
    for (int32_t i = 0; i < array->Count(); ++i) ScanDeviceSpaces(array->GetItem(i), ADepth + 1);
  } else if (TpdfDict* dict = AObject->As<TpdfDict>()) {
    for (int32_t i = 0; i < dict->Count(); ++i) ScanDeviceSpaces(dict->GetValueAt(i), ADepth + 1);
  } else if (TpdfStream* stream = AObject->As<TpdfStream>()) {
    ScanDeviceSpaces(stream->Dict(), ADepth + 1);
  }
}

void TConverter::NoteDeviceSpace(const QString& AName)
{
  // The short forms RGB, CMYK and G are those used by inline images. Names such as DeviceN match
  // nothing and set no flag.
  if (AName == u"DeviceRGB" || AName == u"RGB")
    FUseRGB = true;
  else if (AName == u"DeviceCMYK" || AName == u"CMYK")
    FUseCMYK = true;
  else if (AName == u"DeviceGray" || AName == u"G")
    FUseGray = true;
}

void TConverter::FixLimits(TpdfObject* AObject, int32_t ADepth)
{
  // Part 4 has none of these limits, so nothing is changed for it.
  if (AObject == nullptr || FPart >= 4 || ADepth > kMaxLimitsDepth) return;
  // A number out of range, clamped; nullptr when it may stay.
  auto clamped = [this](TpdfNumber* ANumber) -> std::unique_ptr<TpdfNumber> {
    if (ANumber->IsInt()) {
      const int64_t v = ANumber->IntValue();
      // For example, 3000000000 becomes 2147483647. The 32767 limit for reals below applies to
      // part 1 alone, where 40000.5 becomes 32767.
      if (v < kIntMin || v > kIntMax) return TpdfNumber::CreateInt(std::clamp<int64_t>(v, -kIntMax, kIntMax));
    } else if (FPart == 1 && std::fabs(ANumber->Value()) > 32767.0) {
      return TpdfNumber::CreateReal(std::clamp(ANumber->Value(), -32767.0, 32767.0));
    }
    return nullptr;
  };
  // An over-long name value is cut as content names are; keys of resources were given short
  // names by the page pass, and other values refer to nothing by name.
  auto shortened = [this](TpdfObject* AItem) -> std::unique_ptr<TpdfName> {
    TpdfName* name = AItem->As<TpdfName>();
    // The limit counts UTF-8 bytes, not characters: 100 letters "ä" make 200 bytes and are too
    // long.
    if (name == nullptr || name->Value().toUtf8().size() <= 127) return nullptr;
    return std::make_unique<TpdfName>(ShortName(name->Value(), nullptr));
  };
  if (TpdfString* string = AObject->As<TpdfString>()) {
    const qsizetype limit = FPart == 1 ? 65535 : 32767;
    if (string->Bytes().size() > limit) {
      string->SetBytes(string->Bytes().left(limit));
      Note(QStringLiteral("Überlange Zeichenketten gekürzt."));
    }
  } else if (TpdfArray* array = AObject->As<TpdfArray>()) {
    // Numbers and names are replaced by new objects, which only the container holding the slot can
    // do. Strings, by contrast, are shortened in place when the recursion reaches them.
    for (int32_t i = 0; i < array->Count(); ++i) {
      TpdfObject* item = array->GetItem(i);
      if (TpdfNumber* number = item->As<TpdfNumber>()) {
        if (auto fixed = clamped(number)) array->Put(i, std::move(fixed));
      } else if (auto name = shortened(item)) {
        array->Put(i, std::move(name));
      } else {
        FixLimits(item, ADepth + 1);
      }
    }
  } else if (TpdfDict* dict = AObject->As<TpdfDict>()) {
    for (int32_t i = 0; i < dict->Count(); ++i) {
      TpdfObject* value = dict->GetValueAt(i);
      if (TpdfNumber* number = value->As<TpdfNumber>()) {
        if (auto fixed = clamped(number)) dict->Put(dict->GetKey(i), std::move(fixed));
      } else if (auto name = shortened(value)) {
        dict->Put(dict->GetKey(i), std::move(name));
      } else {
        FixLimits(value, ADepth + 1);
      }
    }
  } else if (TpdfStream* stream = AObject->As<TpdfStream>()) {
    FixLimits(stream->Dict(), ADepth + 1);
  }
}

void TConverter::FixAllLimits()
{
  const int32_t last = FDoc.MaxObjectNumber();
  for (int32_t num = 1; num <= last; ++num) {
    TpdfObject* object = nullptr;
    try {
      object = FDoc.GetObject(num);
    } catch (const EpdfError&) {
      continue;
    }
    FixLimits(object, 0);
  }
  // The trailer is not a numbered object, so the loop does not reach it.
  FixLimits(FDoc.Trailer(), 0);
}

// --- entry points and shared routines --------------------------------------------------------

QString PdfEmbeddedInvoiceName(TpdfDocument& ADocument)
{
  static const QStringList kNames = {QStringLiteral("factur-x.xml"), QStringLiteral("xrechnung.xml"),
                                     QStringLiteral("zugferd-invoice.xml")};
  // Both the file name and the key of each attachment are compared, ignoring case. The result is
  // the name as the document spells it, for use in the error message, or an empty string if there
  // is no invoice.
  for (const TpdfAttachment& a : PdfReadAttachments(ADocument))
    for (const QString& name : {a.FileName, a.Key})
      if (kNames.contains(name, Qt::CaseInsensitive)) return name;
  return QString();
}

QStringList PdfAConvertDocument(TpdfDocument& ADocument, const TpdfAConvertOptions& AOptions)
{
  if (!AOptions.Flavour.IsValid()) throw EpdfError(QStringLiteral("Ungültige PDF/A-Variante."));
  // Parts 1, 2 and plain 4 delete attachments that are no PDF/A files: a hybrid e-invoice
  // would lose its invoice, so such a conversion is refused before anything changes.
  const TpdfAFlavour& f = AOptions.Flavour;
  // Part 3 and part 4 with a level pass without this check. Embedding fonts alone passes too,
  // because that run leaves out ConvertEmbeddedFiles.
  if (!AOptions.FontsOnly && (f.Part <= 2 || (f.Part == 4 && f.Level.isNull()))) {
    const QString invoice = PdfEmbeddedInvoiceName(ADocument);
    if (!invoice.isEmpty())
      throw EpdfError(QStringLiteral("Die Datei ist eine E-Rechnung: %1 würde die eingebettete Rechnung \"%2\" "
                                     "entfernen. Bitte PDF/A-3b wählen.")
                          .arg(f.Name(), invoice));
  }
  TConverter converter(ADocument, AOptions);
  return converter.Run();
}

QStringList PdfAConvert(TpdfDocument& ADocument, const TpdfAFlavour& AFlavour)
{
  return PdfAConvertDocument(ADocument, TpdfAConvertOptions::Create(AFlavour));
}

QStringList PdfEmbedFonts(TpdfDocument& ADocument)
{
  // The flavour has to be a valid one to get past the check in PdfAConvertDocument. FontsOnly then
  // limits the run to the page and font passes, so the result does not become PDF/A.
  TpdfAConvertOptions options = TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B'));
  options.FontsOnly = true;
  return PdfAConvertDocument(ADocument, options);
}

void PdfAConvertWithOptions(TpdfDocument& ADocument, const TpdfAOptions& AOptions)
{
  QChar level;
  // Only the first letter counts, so "b" gives 'B'. Without one, parts other than 4 fall back to
  // level B, while part 4 keeps a null level, which stands for plain PDF/A-4.
  if (!AOptions.Conformance.isEmpty())
    level = AOptions.Conformance.at(0).toUpper();
  else if (AOptions.Part != 4)
    level = u'B';
  TpdfAConvertOptions options = TpdfAConvertOptions::Create(TpdfAFlavour::Make(AOptions.Part, level));
  options.XmpExtra = AOptions.XmpExtra;
  // This replaces the default producer set by Create. An empty value therefore leaves a missing
  // Producer missing in ConvertMetadata.
  options.Producer = AOptions.Producer;
  PdfAConvertDocument(ADocument, options);
}

bool PdfInCommaList(const QString& AList, const QString& AName)
{
  return InCommaList(AList, AName);
}

bool PdfInList(const QStringList& AValues, const QString& AName)
{
  return AValues.contains(AName, Qt::CaseSensitive);
}

bool PdfColorToRgb(const TpdfArray* AColor, double& AR, double& AG, double& AB)
{
  if (AColor == nullptr) return false;
  const int32_t n = AColor->Count();
  // The component count selects the colour model: 1 grey, 3 RGB, 4 CMYK. Any other count, an empty
  // array included, returns false and leaves the outputs untouched.
  if (n != 1 && n != 3 && n != 4) return false;
  double v[4] = {};
  for (int32_t i = 0; i < n; ++i) v[i] = AColor->NumberAt(i, 0);
  if (n == 1) {
    AR = AG = AB = v[0];
  } else if (n == 3) {
    AR = v[0];
    AG = v[1];
    AB = v[2];
  } else {
    // Simple conversion without a profile: each ink and black reduce the light in turn. CMYK 0,
    // 0.5, 1, 0.2 gives red 0.8, green 0.4 and blue 0.
    AR = (1 - v[0]) * (1 - v[3]);
    AG = (1 - v[1]) * (1 - v[3]);
    AB = (1 - v[2]) * (1 - v[3]);
  }
  return true;
}
