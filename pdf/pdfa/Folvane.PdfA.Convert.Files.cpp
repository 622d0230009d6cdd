// The PDF/A converter's steps for optional content, embedded files and tagging, with the small
// routines for MIME types and language tags they share.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/pdfa/Folvane.Attachments.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QDateTime>
#include <QFileInfo>

#include <set>
#include <unordered_set>

namespace {

// Limits how deep MakeNameTreeValuesIndirect follows Kids, which also ends a name tree that
// contains itself.
constexpr int32_t kMaxTreeDepth = 30;
constexpr int32_t kMaxOrderDepth = 20;
// Upper bound on items taken from the stack in ConvertTagging; elements beyond it are not looked
// at.
constexpr int32_t kMaxStructItems = 200000;
// A RoleMap can map names in a circle; the limit ends the chase.
constexpr int32_t kMaxRoleLookups = 20;

const QString kStandardTypes = QStringLiteral(
    ",Document,Part,Art,Sect,Div,BlockQuote,Caption,TOC,TOCI,Index,NonStruct,Private,P,H,H1,H2,H3,H4,H5,H6,L,LI,Lbl,"
    "LBody,Table,TR,TH,TD,THead,TBody,TFoot,Span,Quote,Note,Reference,BibEntry,Code,Link,Annot,Ruby,RB,RT,RP,Warichu,WT,"
    "WP,Figure,Formula,Form,");

// A stream is not turned into its dictionary here, so code that needs an embedded file's stream
// resolves it directly.
TpdfDict* DictOf(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  return o != nullptr ? o->As<TpdfDict>() : nullptr;
}

TpdfArray* ArrayOf(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  return o != nullptr ? o->As<TpdfArray>() : nullptr;
}

QString TextOf(TpdfDocument& ADoc, TpdfObject* AObject)
{
  // Text that is missing, empty or not a string looks the same to the caller.
  TpdfObject* o = ADoc.Resolve(AObject);
  return o != nullptr && o->As<TpdfString>() != nullptr ? o->As<TpdfString>()->AsText() : QString();
}

// Every dictionary reachable in AArray, nested arrays searched ADepth levels down.
void CollectDicts(TpdfDocument& ADoc, TpdfArray* AArray, int32_t ADepth, std::unordered_set<const TpdfDict*>& AOut)
{
  if (AArray == nullptr || ADepth > kMaxOrderDepth) return;
  for (int32_t i = 0; i < AArray->Count(); ++i) {
    TpdfObject* item = ADoc.Resolve(AArray->GetItem(i));
    if (item == nullptr) continue;
    // Dictionaries are collected by address after resolving, so two references to one group count
    // as the same.
    if (TpdfDict* d = item->As<TpdfDict>()) AOut.insert(d);
    else if (TpdfArray* a = item->As<TpdfArray>()) CollectDicts(ADoc, a, ADepth + 1, AOut);
  }
}

}  // namespace

QString PdfMimeTypeOf(const QString& AFileName)
{
  // The last dot decides and case does not matter: "report.final.PDF" is looked up as ".pdf". A
  // name without a dot has an empty extension and falls to application/octet-stream.
  const qsizetype dot = AFileName.lastIndexOf(u'.');
  const QString ext = dot >= 0 ? AFileName.mid(dot).toLower() : QString();
  static const QHash<QString, QString> kTypes = {
      {QStringLiteral(".xml"), QStringLiteral("text/xml")},
      {QStringLiteral(".pdf"), QStringLiteral("application/pdf")},
      {QStringLiteral(".txt"), QStringLiteral("text/plain")},
      {QStringLiteral(".csv"), QStringLiteral("text/csv")},
      {QStringLiteral(".htm"), QStringLiteral("text/html")},
      {QStringLiteral(".html"), QStringLiteral("text/html")},
      {QStringLiteral(".json"), QStringLiteral("application/json")},
      {QStringLiteral(".png"), QStringLiteral("image/png")},
      {QStringLiteral(".jpg"), QStringLiteral("image/jpeg")},
      {QStringLiteral(".jpeg"), QStringLiteral("image/jpeg")},
      {QStringLiteral(".tif"), QStringLiteral("image/tiff")},
      {QStringLiteral(".tiff"), QStringLiteral("image/tiff")},
      {QStringLiteral(".gif"), QStringLiteral("image/gif")},
      {QStringLiteral(".zip"), QStringLiteral("application/zip")},
      {QStringLiteral(".docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
      {QStringLiteral(".xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
  };
  return kTypes.value(ext, QStringLiteral("application/octet-stream"));
}

bool PdfIsMimeType(const QString& AText)
{
  const qsizetype slash = AText.indexOf(u'/');
  // Asks for exactly one slash with text on both sides and no space. "text/xml" passes; "/xml",
  // "text/" and "a/b/c" fail.
  return slash > 0 && slash < AText.size() - 1 && AText.indexOf(u'/', slash + 1) < 0 && !AText.contains(u' ');
}

QString PdfNormalizeLang(const QString& ATag)
{
  // Turns underscores into hyphens, drops characters that are not ASCII letters or digits, and
  // leaves out parts that end up empty. "de_DE" becomes "de-DE", and so does "de--DE!".
  QString tag = ATag;
  tag.replace(u'_', u'-');
  QStringList kept;
  const QStringList parts = tag.split(u'-');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    QString sub;
    for (const QChar c : parts[i]) {
      const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
      const bool digit = c >= u'0' && c <= u'9';
      // Digits count from the second part on, as in "es-419"; in the first part, which names the
      // language, they are dropped.
      if (letter || (i > 0 && digit)) sub += c;
    }
    if (!sub.isEmpty()) kept << sub.left(8);
  }
  return kept.join(u'-');
}

// A tag is valid if normalizing would not change it, so the check and the repair cannot disagree.
// An empty tag passes.
bool PdfIsValidLang(const QString& ATag) { return ATag.isEmpty() || ATag == PdfNormalizeLang(ATag); }

// --- optional content ------------------------------------------------------------------------

void TConverter::ConvertOptionalContent()
{
  if (FPart == 1) return;
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* props = catalog != nullptr ? DictOf(FDoc, catalog->Get(u"OCProperties")) : nullptr;
  if (props == nullptr) return;
  TpdfArray* groups = ArrayOf(FDoc, props->Get(u"OCGs"));
  if (groups != nullptr)
    for (int32_t i = 0; i < groups->Count(); ++i) {
      TpdfDict* group = DictOf(FDoc, groups->GetItem(i));
      // The number is the group's position in the array counted from 1, so an unnamed third group
      // is called "Ebene 3".
      if (group != nullptr && !group->Has(u"Name"))
        group->PutText(QStringLiteral("Name"), QStringLiteral("Ebene ") + QString::number(i + 1));
    }
  // Shared by all calls of fix, because names must be unique across the default configuration and
  // the others together.
  QStringList given;
  auto fix = [&](TpdfDict* AConfig, const QString& ABase) {
    const QString current = TextOf(FDoc, AConfig->Get(u"Name"));
    QString candidate = current.isEmpty() ? ABase : current;
    // Three unnamed entries in Configs become "Konfiguration", "Konfiguration 2" and
    // "Konfiguration 3". A repeated name is also replaced by the base name with a number, not by
    // the old name with one.
    for (int32_t n = 2; given.contains(candidate, Qt::CaseSensitive); ++n) candidate = ABase + u' ' + QString::number(n);
    if (candidate != current) AConfig->PutText(QStringLiteral("Name"), candidate);
    given << candidate;
    AConfig->Remove(u"AS");
    TpdfArray* order = ArrayOf(FDoc, AConfig->Get(u"Order"));
    // A configuration without an Order gets none; just an existing list is completed.
    if (order == nullptr || groups == nullptr) return;
    std::unordered_set<const TpdfDict*> listed;
    CollectDicts(FDoc, order, 0, listed);
    for (int32_t i = 0; i < groups->Count(); ++i) {
      TpdfDict* group = DictOf(FDoc, groups->GetItem(i));
      if (group != nullptr && !listed.contains(group)) {
        // Groups that the order leaves out are appended at its top level. Recording them at once
        // keeps a group that appears twice in OCGs from being added twice.
        order->Add(groups->GetItem(i)->Clone());
        listed.insert(group);
      }
    }
  };
  TpdfDict* d = DictOf(FDoc, props->Get(u"D"));
  // D must exist before fix runs, and it goes first so that its name has precedence over equal
  // ones in Configs.
  if (d == nullptr) d = props->Put(QStringLiteral("D"), std::make_unique<TpdfDict>());
  fix(d, QStringLiteral("Standard"));
  if (TpdfArray* configs = ArrayOf(FDoc, props->Get(u"Configs")))
    for (int32_t i = 0; i < configs->Count(); ++i)
      if (TpdfDict* config = DictOf(FDoc, configs->GetItem(i))) fix(config, QStringLiteral("Konfiguration"));
}

// --- embedded files ------------------------------------------------------------------------------

void TConverter::MakeNameTreeValuesIndirect(TpdfDict* ANode, int32_t ADepth)
{
  if (ANode == nullptr || ADepth > kMaxTreeDepth) return;
  // Names alternates keys and values, so the values sit at the odd indexes.
  if (TpdfArray* names = ArrayOf(FDoc, ANode->Get(u"Names")))
    for (int32_t i = 1; i < names->Count(); i += 2)
      if (names->GetItem(i)->As<TpdfDict>() != nullptr) {
        // The value leaves the array and a reference goes in at the same index, which keeps the
        // pairs in step. Values that are references already are skipped, since GetItem does not
        // resolve them.
        const int32_t num = FDoc.AddObject(names->Extract(i));
        names->Insert(i, std::make_unique<TpdfRef>(num, 0));
      }
  if (TpdfArray* kids = ArrayOf(FDoc, ANode->Get(u"Kids")))
    for (int32_t i = 0; i < kids->Count(); ++i) MakeNameTreeValuesIndirect(DictOf(FDoc, kids->GetItem(i)), ADepth + 1);
}

// Goes by the flavour the file declares and does not validate its content. Parts 1 and 2 are
// accepted for each target, part 4 only when converting to part 4. Data that cannot be loaded
// counts as not PDF/A.
bool TConverter::IsPdfAFile(const QByteArray& AData)
{
  try {
    auto doc = TpdfDocument::LoadFromBytes(AData);
    TpdfAFlavour claimed;
    if (!PdfAFlavourOfDocument(*doc, claimed)) return false;
    return claimed.Part == 1 || claimed.Part == 2 || (FPart == 4 && claimed.Part == 4);
  } catch (const Exception&) {
    return false;
  }
}

void TConverter::RepairFileSpec(TpdfDict* AFileSpec)
{
  if (AFileSpec == nullptr) return;
  TpdfDict* ef = DictOf(FDoc, AFileSpec->Get(u"EF"));
  // Without EF the specification points to a file outside the document, and nothing here applies
  // to it.
  if (ef == nullptr) return;
  TpdfObject* f = FDoc.Resolve(AFileSpec->Get(u"F"));
  // UF is filled from F first, then name is read from UF, then whatever is still missing is filled
  // from name. With only UF "a.xml", F becomes "a.xml"; with neither, both become "Anhang".
  if (!AFileSpec->Has(u"UF") && f != nullptr && f->As<TpdfString>() != nullptr)
    AFileSpec->PutText(QStringLiteral("UF"), f->As<TpdfString>()->AsText());
  TpdfObject* uf = FDoc.Resolve(AFileSpec->Get(u"UF"));
  const QString name =
      uf != nullptr && uf->As<TpdfString>() != nullptr ? uf->As<TpdfString>()->AsText() : QStringLiteral("Anhang");
  if (!AFileSpec->Has(u"F")) AFileSpec->PutText(QStringLiteral("F"), name);
  if (!AFileSpec->Has(u"UF")) AFileSpec->PutText(QStringLiteral("UF"), name);
  if (FPart < 3) return;
  if (!AFileSpec->Has(u"AFRelationship")) AFileSpec->PutName(QStringLiteral("AFRelationship"), QStringLiteral("Unspecified"));
  TpdfObject* embedded = FDoc.Resolve(ef->Get(u"F"));
  // The stream under F is preferred, and UF serves if F is missing or not a stream.
  if (embedded == nullptr || embedded->As<TpdfStream>() == nullptr) embedded = FDoc.Resolve(ef->Get(u"UF"));
  if (TpdfStream* stream = embedded != nullptr ? embedded->As<TpdfStream>() : nullptr) {
    TpdfDict* sd = stream->Dict();
    // An existing Subtype in the form of a MIME type is kept; otherwise the type is derived from
    // the file name.
    if (!PdfIsMimeType(sd->NameValue(u"Subtype"))) sd->PutName(QStringLiteral("Subtype"), PdfMimeTypeOf(name));
    TpdfDict* params = DictOf(FDoc, sd->Get(u"Params"));
    if (params == nullptr) params = sd->Put(QStringLiteral("Params"), std::make_unique<TpdfDict>());
    // The time of the conversion in UTC stands in when the file has no modification date of its
    // own.
    if (!params->Has(u"ModDate"))
      params->Put(QStringLiteral("ModDate"),
                  std::make_unique<TpdfString>(
                      DateTimeToPdfDate(FvDateTimeFromQt(QDateTime::currentDateTimeUtc())).toLatin1()));
  }
  if (FPart != 3) return;
  const int32_t num = FDoc.ObjectNumber(AFileSpec);
  // A direct dictionary has no number that AF could refer to. That is why ConvertEmbeddedFiles
  // makes direct specifications indirect before it calls this method.
  if (num <= 0) return;
  TpdfDict* catalog = FDoc.Catalog();
  TpdfArray* af = ArrayOf(FDoc, catalog->Get(u"AF"));
  if (af == nullptr) af = catalog->Put(QStringLiteral("AF"), std::make_unique<TpdfArray>());
  // One file specification can be reached from the name tree and from an annotation, so AF is
  // searched by object identity before an entry is added.
  for (int32_t i = 0; i < af->Count(); ++i)
    if (FDoc.Resolve(af->GetItem(i)) == AFileSpec) return;
  af->Add(std::make_unique<TpdfRef>(num, 0));
}

void TConverter::ConvertEmbeddedFiles()
{
  TpdfDict* catalog = FDoc.Catalog();
  if (catalog == nullptr) return;
  TpdfDict* names = DictOf(FDoc, catalog->Get(u"Names"));
  if (FPart == 1) {
    const QString message = QStringLiteral("Eingebettete Dateien entfernt (PDF/A-1 erlaubt keine).");
    if (names != nullptr && names->Has(u"EmbeddedFiles")) {
      names->Remove(u"EmbeddedFiles");
      Note(message);
    }
    catalog->Remove(u"AF");
    const int32_t last = FDoc.MaxObjectNumber();
    // File specifications can hang anywhere, for instance on annotations, so the objects are
    // searched by number and not by following the catalog. Numbers that cannot be read are
    // skipped.
    for (int32_t num = 1; num <= last; ++num) {
      TpdfObject* object = nullptr;
      try {
        object = FDoc.GetObject(num);
      } catch (const EpdfError&) {
        continue;
      }
      TpdfDict* dict = object != nullptr ? object->As<TpdfDict>() : nullptr;
      if (dict != nullptr && dict->Has(u"EF")) {
        dict->Remove(u"EF");
        Note(message);
      }
    }
    return;
  }
  // Has to run before the attachments are read and repaired, so that RepairFileSpec meets
  // specifications with an object number.
  if (names != nullptr) MakeNameTreeValuesIndirect(DictOf(FDoc, names->Get(u"EmbeddedFiles")), 0);
  const int32_t pages = FDoc.PageCount();
  for (int32_t p = 0; p < pages; ++p) {
    TpdfArray* annots = FDoc.GetPage(p)->Annotations(false);
    if (annots == nullptr) continue;
    for (int32_t i = 0; i < annots->Count(); ++i) {
      TpdfDict* annot = DictOf(FDoc, annots->GetItem(i));
      // Get is used without resolving, so an FS that is already a reference is passed over.
      if (annot == nullptr || annot->Get(u"FS") == nullptr || annot->Get(u"FS")->As<TpdfDict>() == nullptr) continue;
      const int32_t num = FDoc.AddObject(annot->Extract(u"FS"));
      annot->PutRef(QStringLiteral("FS"), num, 0);
    }
  }
  // Part 2 and part 4 without a level accept PDF/A files alone; part 3 and part 4 with a level
  // keep other files as well.
  const bool onlyPdfA = FPart == 2 || (FPart == 4 && FLevel.isNull());
  for (const TpdfAttachment& a : PdfReadAttachments(FDoc)) {
    if (onlyPdfA) {
      QByteArray data;
      // An attachment whose data cannot be read is removed just like one that is not PDF/A.
      if (!PdfAttachmentData(FDoc, a.Key, data) || !IsPdfAFile(data)) {
        PdfRemoveAttachment(FDoc, a.Key);
        Note(FPart == 2 ? QStringLiteral("Eingebettete Datei \"") + a.FileName +
                              QStringLiteral("\" entfernt (PDF/A-2 erlaubt nur PDF/A-Dateien; für beliebige Anhänge "
                                             "PDF/A-3 wählen).")
                        : QStringLiteral("Eingebettete Datei \"") + a.FileName +
                              QStringLiteral("\" entfernt (PDF/A-4 erlaubt nur PDF/A-Dateien; für beliebige Anhänge "
                                             "PDF/A-4f wählen)."));
        continue;
      }
    }
    RepairFileSpec(a.FileSpec);
  }
  for (int32_t p = 0; p < pages; ++p) {
    TpdfArray* annots = FDoc.GetPage(p)->Annotations(false);
    if (annots == nullptr) continue;
    // Runs backwards because Delete moves the later annotations down by one.
    for (int32_t i = annots->Count() - 1; i >= 0; --i) {
      TpdfDict* annot = DictOf(FDoc, annots->GetItem(i));
      if (annot == nullptr || annot->NameValue(u"Subtype") != u"FileAttachment") continue;
      TpdfDict* fs = DictOf(FDoc, annot->Get(u"FS"));
      if (fs == nullptr) continue;
      if (FPart == 2) {
        if (TpdfDict* ef = DictOf(FDoc, fs->Get(u"EF"))) {
          TpdfObject* f = FDoc.Resolve(ef->Get(u"F"));
          bool accepted = false;
          if (f != nullptr && f->As<TpdfStream>() != nullptr) {
            try {
              // The data comes straight from the annotation's own specification, as such a file
              // need not be listed in the name tree.
              accepted = IsPdfAFile(FDoc.StreamData(f->As<TpdfStream>()));
            } catch (const EpdfError&) {
              accepted = false;
            }
          }
          if (!accepted) {
            annots->Delete(i);
            Note(QStringLiteral("Dateianhang-Anmerkungen ohne PDF/A-Datei entfernt (PDF/A-2)."));
            continue;
          }
        }
      }
      // The specification may have been repaired above already. That does no harm, as the repair
      // fills in what is missing and tests AF for duplicates.
      RepairFileSpec(fs);
    }
  }
  if (FPart == 4 && FLevel == u'F' && PdfReadAttachments(FDoc).empty())
    Note(QStringLiteral("PDF/A-4f verlangt mindestens eine eingebettete Datei; das Dokument hat keine."));
}

// --- tagging -----------------------------------------------------------------------------------------

void TConverter::ConvertTagging()
{
  TpdfDict* catalog = FDoc.Catalog();
  if (catalog == nullptr) return;
  if (catalog->Has(u"Lang")) {
    const QString lang = TextOf(FDoc, catalog->Get(u"Lang"));
    if (!PdfIsValidLang(lang)) {
      const QString fixed = PdfNormalizeLang(lang);
      if (fixed.isEmpty())
        catalog->Remove(u"Lang");
      else
        catalog->PutText(QStringLiteral("Lang"), fixed);
      Note(QStringLiteral("Ungültige Sprachangabe korrigiert."));
    }
  }
  TpdfDict* root = DictOf(FDoc, catalog->Get(u"StructTreeRoot"));
  // Without a structure tree there is nothing to convert, and none is made up; level A gets a
  // note, the other levels return silently.
  if (root == nullptr) {
    if (FLevel == u'A')
      Note(QStringLiteral("Stufe A verlangt ein getaggtes PDF (Strukturbaum); das Dokument hat keinen. Bitte Stufe B "
                          "bzw. U wählen oder das Dokument vorher taggen."));
    return;
  }
  TpdfDict* markInfo = DictOf(FDoc, catalog->Get(u"MarkInfo"));
  if (markInfo == nullptr) markInfo = catalog->Put(QStringLiteral("MarkInfo"), std::make_unique<TpdfDict>());
  // Set whenever a structure tree exists, even if the document said false before.
  markInfo->PutBool(QStringLiteral("Marked"), true);
  std::set<QString> types;
  QSet<QString> typesLower;
  std::unordered_set<const TpdfObject*> visited;
  // An explicit stack replaces recursion, so a very deep structure tree cannot exhaust the call
  // stack.
  std::vector<TpdfObject*> stack;
  if (TpdfObject* k = root->Get(u"K")) stack.push_back(k);
  int32_t taken = 0;
  while (!stack.empty() && taken < kMaxStructItems) {
    TpdfObject* item = stack.back();
    stack.pop_back();
    ++taken;
    if (item->As<TpdfRef>() != nullptr) {
      item = FDoc.Resolve(item);
      // A cycle in the tree must pass through a reference, so it is enough to remember the objects
      // reached that way. Shared elements are also visited once.
      if (item == nullptr || !visited.insert(item).second) continue;
    }
    if (TpdfArray* a = item->As<TpdfArray>()) {
      for (int32_t i = 0; i < a->Count(); ++i) stack.push_back(a->GetItem(i));
    } else if (TpdfDict* d = item->As<TpdfDict>()) {
      const QString type = d->NameValue(u"Type");
      // Marked-content and object references are leaves that point to page content; they carry no
      // structure type.
      if (type == u"MCR" || type == u"OBJR") continue;
      const QString s = NameOfValue(d->Get(u"S"));
      if (!s.isEmpty() && !typesLower.contains(s.toLower())) {
        typesLower.insert(s.toLower());
        types.insert(s);
      }
      if (d->Has(u"Lang")) {
        const QString lang = TextOf(FDoc, d->Get(u"Lang"));
        if (!PdfIsValidLang(lang)) {
          const QString fixed = PdfNormalizeLang(lang);
          if (fixed.isEmpty())
            d->Remove(u"Lang");
          else
            d->PutText(QStringLiteral("Lang"), fixed);
        }
      }
      // K may be a single element, an array, a reference or a number. Numbers are content ids and
      // match neither branch when they are taken from the stack.
      if (TpdfObject* k = d->Get(u"K")) stack.push_back(k);
    }
  }
  for (const QString& s : types) {
    QString t = s;
    TpdfDict* roles = DictOf(FDoc, root->Get(u"RoleMap"));
    // Follows the mapping until a standard type turns up: with Chapter mapped to Sect, the loop
    // stops at Sect and nothing is changed. A circle from A to B and back ends at the lookup
    // limit, still without a standard type.
    for (int32_t n = 0; !PdfInCommaList(kStandardTypes, t) && roles != nullptr && roles->Has(t) && n < kMaxRoleLookups; ++n)
      t = NameOfValue(roles->Get(t));
    if (PdfInCommaList(kStandardTypes, t)) continue;
    if (roles == nullptr) roles = root->Put(QStringLiteral("RoleMap"), std::make_unique<TpdfDict>());
    // The entry is set for the type itself, replacing a mapping that led nowhere. Later types
    // whose chain passes through it then end at NonStruct too.
    roles->PutName(s, QStringLiteral("NonStruct"));
    Note(QStringLiteral("Eigene Strukturtypen ohne Zuordnung auf NonStruct abgebildet."));
  }
}

QString TConverter::NameOfValue(TpdfObject* AObject)
{
  TpdfObject* o = FDoc.Resolve(AObject);
  return o != nullptr && o->As<TpdfName>() != nullptr ? o->As<TpdfName>()->Value() : QString();
}
