#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/pdfa/Folvane.PdfA.Icc.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include <unordered_set>
#include <vector>

namespace {

constexpr int32_t kMaxActionDepth = 32;
constexpr int32_t kMaxOutlineItems = 100000;
constexpr int32_t kMaxFieldDepth = 32;
constexpr int32_t kMaxFields = 100000;

const QString kActions1 = QStringLiteral(",GoTo,GoToR,Thread,URI,Named,SubmitForm,");
const QString kActions23 = QStringLiteral(",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,");
const QString kActions4 =
    QStringLiteral(",GoTo,GoToR,GoToE,Thread,URI,Named,SubmitForm,JavaScript,RichMediaExecute,GoToDp,");
const QString kSrgbName = QStringLiteral("sRGB IEC61966-2.1");
const QString kIccRegistry = QStringLiteral("http://www.color.org");

TpdfDict* DictOf(TpdfDocument& ADoc, TpdfObject* AObject)
{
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

TConverter::TConverter(TpdfDocument& ADocument, const TpdfAConvertOptions& AOptions)
    : FDoc(ADocument), FOpt(AOptions), FPart(AOptions.Flavour.Part), FLevel(AOptions.Flavour.Level)
{
}

QStringList TConverter::Run()
{
  // Steps of the converter that are not built yet run as no-ops: the object pass, forms,
  // annotations, pages, fonts, colour defaults, optional content, files, tagging, metadata.
  NoteSignatures();
  FixEncryption();
  FixCatalog();
  FixOutputIntents();
  FixOutlines();
  return FNotes;
}

void TConverter::Note(const QString& AMessage)
{
  if (!FNotes.contains(AMessage, Qt::CaseInsensitive)) FNotes.append(AMessage);
}

std::unique_ptr<TpdfArray> TConverter::IccColorSpace(int32_t ANumComps)
{
  const int32_t n = ANumComps == 1 || ANumComps == 3 ? ANumComps : 4;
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
  if (FDoc.IsEncrypted() || FDoc.Trailer()->Has(u"Encrypt")) {
    FDoc.RemoveEncryption();
    Note(QStringLiteral("Verschlüsselung entfernt."));
  }
  if (FPart == 4) {
    FDoc.SetVersion(QStringLiteral("2.0"));
  } else {
    const QString v = FDoc.Version();
    if (v.isEmpty() || !v.startsWith(u'1') || QString::compare(v, QStringLiteral("1.7"), Qt::CaseSensitive) > 0)
      FDoc.SetVersion(QStringLiteral("1.7"));
  }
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
  if (catalog->Has(u"OpenAction") && DictOf(FDoc, catalog->Get(u"OpenAction")) != nullptr &&
      !FilterAction(catalog->Get(u"OpenAction"), 0))
    catalog->Remove(u"OpenAction");
  if (TpdfDict* names = DictOf(FDoc, catalog->Get(u"Names"))) {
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

bool TConverter::FilterAction(TpdfObject* AAction, int32_t ADepth)
{
  TpdfDict* action = DictOf(FDoc, AAction);
  if (action == nullptr || ADepth > kMaxActionDepth) return true;
  const QString s = action->NameValue(u"S");
  if (!s.isEmpty()) {
    const QString& allowed = FPart == 1 ? kActions1 : FPart == 4 ? kActions4 : kActions23;
    if (!PdfInCommaList(allowed, s)) {
      Note(QStringLiteral("Unzulässige Aktionen (") + s + QStringLiteral(") entfernt."));
      return false;
    }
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
  std::unordered_set<const TpdfDict*> visited;
  std::vector<TpdfDict*> stack;
  if (TpdfDict* first = DictOf(FDoc, root->Get(u"First"))) stack.push_back(first);
  while (!stack.empty() && static_cast<int32_t>(visited.size()) < kMaxOutlineItems) {
    TpdfDict* item = stack.back();
    stack.pop_back();
    if (!visited.insert(item).second) continue;
    if (item->Has(u"A") && !FilterAction(item->Get(u"A"), 0)) item->Remove(u"A");
    item->Remove(u"AA");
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
      if (!PdfIccProfileAllowed(data, FPart, true, space)) continue;
      profileNum = ref->Num();
      FOutputCS = space;
      profile->Dict()->PutInt(QStringLiteral("N"), space == u"RGB " ? 3 : space == u"CMYK" ? 4 : 1);
    }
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
  for (int32_t i = 0; i < intents->Count(); ++i) {
    TpdfDict* intent = DictOf(FDoc, intents->GetItem(i));
    if (intent == nullptr) continue;
    intent->Remove(u"DestOutputProfileRef");
    if (intent->Has(u"DestOutputProfile")) intent->PutRef(QStringLiteral("DestOutputProfile"), profileNum, 0);
  }
}

// --- entry points and shared routines --------------------------------------------------------

QStringList PdfAConvertDocument(TpdfDocument& ADocument, const TpdfAConvertOptions& AOptions)
{
  if (!AOptions.Flavour.IsValid()) throw EpdfError(QStringLiteral("Ungültige PDF/A-Variante."));
  TConverter converter(ADocument, AOptions);
  return converter.Run();
}

QStringList PdfAConvert(TpdfDocument& ADocument, const TpdfAFlavour& AFlavour)
{
  return PdfAConvertDocument(ADocument, TpdfAConvertOptions::Create(AFlavour));
}

void PdfAConvertWithOptions(TpdfDocument& ADocument, const TpdfAOptions& AOptions)
{
  QChar level;
  if (!AOptions.Conformance.isEmpty())
    level = AOptions.Conformance.at(0).toUpper();
  else if (AOptions.Part != 4)
    level = u'B';
  TpdfAConvertOptions options = TpdfAConvertOptions::Create(TpdfAFlavour::Make(AOptions.Part, level));
  options.XmpExtra = AOptions.XmpExtra;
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
    AR = (1 - v[0]) * (1 - v[3]);
    AG = (1 - v[1]) * (1 - v[3]);
    AB = (1 - v[2]) * (1 - v[3]);
  }
  return true;
}
