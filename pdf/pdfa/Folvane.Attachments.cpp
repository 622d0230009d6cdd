// Embedded files: listing, reading, removing and adding.

#include "pdf/pdfa/Folvane.Attachments.h"

#include "pdf/core/Folvane.Ciphers.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "pdf/pdfa/Folvane.NameTree.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QDateTime>
#include <array>
#include <cmath>

namespace {

// Indexed by the ordinal of TpdfAFRelationship in both directions, so this order and the enum's
// must stay the same: "Data" at index 2 pairs with afrData.
const std::array<const char*, 8> kRelationshipNames = {"Unspecified", "Source", "Data", "Alternative",
                                                       "Supplement", "EncryptedPayload", "FormData", "Schema"};

// Follows an indirect reference before testing the type; anything that is not a string gives an
// empty QString.
QString TextOf(TpdfDocument& ADoc, TpdfObject* AObject)
{
  if (auto* s = PdfAs<TpdfString>(ADoc.Resolve(AObject))) return s->AsText();
  return QString();
}

// A UF string wins even when it is empty, because only the object's type is tested here.
// ReadAttachment falls back to the key when the result is empty.
QString FileSpecName(TpdfDocument& ADoc, TpdfDict* ASpec)
{
  if (auto* uf = PdfAs<TpdfString>(PdfDictGet(ADoc, ASpec, "UF"))) return uf->AsText();
  if (auto* f = PdfAs<TpdfString>(PdfDictGet(ADoc, ASpec, "F"))) return f->AsText();
  return QString();
}

// F is tried only when UF leads to no stream. The result is null when EF is absent or neither key
// resolves, so callers have to test it.
TpdfStream* EmbeddedFileStream(TpdfDocument& ADoc, TpdfDict* ASpec)
{
  TpdfDict* ef = PdfDictDict(ADoc, ASpec, "EF");
  if (!ef) return nullptr;
  if (TpdfStream* s = PdfResolveStream(ADoc, ef->Get("UF"))) return s;
  return PdfResolveStream(ADoc, ef->Get("F"));
}

// Compares resolved dictionaries by address: a file counts as associated only when AF leads to the
// very same object, not to an equal copy.
bool InCatalogAF(TpdfDocument& ADoc, TpdfDict* ASpec)
{
  TpdfArray* af = PdfDictArray(ADoc, ADoc.Catalog(), "AF");
  if (!af) return false;
  for (int32_t i = 0; i < af->Count(); ++i)
    if (PdfResolveDict(ADoc, af->GetItem(i)) == ASpec) return true;
  return false;
}

// Whatever is missing leaves the default of TpdfAttachment in place, so even a bare file
// specification yields a record. InNameTree stays false here; PdfReadAttachments sets it for tree
// entries.
TpdfAttachment ReadAttachment(TpdfDocument& ADoc, TpdfDict* ASpec, const QString& AKey)
{
  TpdfAttachment a;
  a.Key = AKey;
  a.FileSpec = ASpec;
  a.FileName = FileSpecName(ADoc, ASpec);
  if (a.FileName.isEmpty()) a.FileName = AKey;
  a.Description = TextOf(ADoc, ASpec->Get("Desc"));
  if (auto* rel = PdfAs<TpdfName>(PdfDictGet(ADoc, ASpec, "AFRelationship"))) {
    a.Relationship = PdfAFRelationshipFromName(rel->Value());
    // Needed beside Relationship because an unknown name also gives afrUnspecified, which could
    // not be told from an absent key.
    a.HasRelationship = true;
  }
  if (TpdfStream* s = EmbeddedFileStream(ADoc, ASpec)) {
    a.MimeType = PdfResolveName(ADoc, s->Dict()->Get("Subtype"), QString());
    if (TpdfDict* params = PdfDictDict(ADoc, s->Dict(), "Params")) {
      const double size = PdfResolveNumber(ADoc, params->Get("Size"), -1);
      // The range is checked before rounding: 9e18 lies below the int64_t limit of about 9.22e18,
      // so the conversion cannot overflow. NaN, infinities and larger values give -1, and a
      // missing Size arrives as -1 already.
      a.Size = std::isfinite(size) && std::fabs(size) < 9e18 ? int64_t(std::llround(size)) : -1;
      if (auto* d = PdfAs<TpdfString>(PdfDictGet(ADoc, params, "ModDate"))) {
        double t = 0;
        if (PdfDateToDateTime(QString::fromLatin1(d->Bytes()), t)) a.ModDate = t;
      }
      if (auto* c = PdfAs<TpdfString>(PdfDictGet(ADoc, params, "CheckSum"))) a.Checksum = c->Bytes();
    }
  }
  a.InAF = InCatalogAF(ADoc, ASpec);
  return a;
}

// Callers stop at the first match in the order of PdfReadAttachments, so a name-tree entry wins
// over a file listed only in AF.
bool Matches(const TpdfAttachment& A, const QString& AName)
{
  return A.FileName.compare(AName, Qt::CaseInsensitive) == 0 || A.Key.compare(AName, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString PdfAFRelationshipName(TpdfAFRelationship ARelationship)
{
  // An ordinal outside the table, such as 8 or -1, is mapped to index 0 and gives "Unspecified".
  const int i = int(ARelationship);
  return QString::fromLatin1(kRelationshipNames[size_t(i >= 0 && i < int(kRelationshipNames.size()) ? i : 0)]);
}

TpdfAFRelationship PdfAFRelationshipFromName(const QString& AName)
{
  for (size_t i = 0; i < kRelationshipNames.size(); ++i)
    if (AName.compare(QLatin1StringView(kRelationshipNames[i]), Qt::CaseInsensitive) == 0) return TpdfAFRelationship(i);
  return afrUnspecified;
}

std::vector<TpdfAttachment> PdfReadAttachments(TpdfDocument& ADocument)
{
  std::vector<TpdfAttachment> out;
  TpdfDict* catalog = ADocument.Catalog();
  if (!catalog) return out;
  TpdfDict* tree = PdfDictDict(ADocument, PdfDictDict(ADocument, catalog, "Names"), "EmbeddedFiles");
  if (tree)
    for (const TpdfNameEntry& e : PdfNameTreeEntries(ADocument, tree))
      if (TpdfDict* spec = PdfResolveDict(ADocument, e.Value)) {
        // A specification reachable under two keys gives two records here; duplicates are filtered
        // in the AF pass only.
        out.push_back(ReadAttachment(ADocument, spec, e.KeyText()));
        out.back().InNameTree = true;
      }
  if (TpdfArray* af = PdfDictArray(ADocument, catalog, "AF")) {
    for (int32_t i = 0; i < af->Count(); ++i) {
      TpdfDict* spec = PdfResolveDict(ADocument, af->GetItem(i));
      if (!spec) continue;
      bool listed = false;
      // The records already taken from AF are searched too, so a file referenced twice in the
      // array is listed once.
      for (const TpdfAttachment& a : out) listed = listed || a.FileSpec == spec;
      if (!listed) out.push_back(ReadAttachment(ADocument, spec, FileSpecName(ADocument, spec)));
    }
  }
  return out;
}

bool PdfAttachmentData(TpdfDocument& ADocument, const QString& AName, QByteArray& AData)
{
  AData.clear();
  for (const TpdfAttachment& a : PdfReadAttachments(ADocument)) {
    if (!Matches(a, AName)) continue;
    // A match without an embedded stream does not end the search; a later match may still supply
    // the bytes.
    if (TpdfStream* s = EmbeddedFileStream(ADocument, a.FileSpec)) {
      AData = ADocument.StreamData(s);
      return true;
    }
  }
  return false;
}

bool PdfRemoveAttachment(TpdfDocument& ADocument, const QString& AName)
{
  // The specification is remembered by address and names are not compared again below, so a
  // different file with the same name stays.
  TpdfDict* found = nullptr;
  for (const TpdfAttachment& a : PdfReadAttachments(ADocument))
    if (Matches(a, AName)) {
      found = a.FileSpec;
      break;
    }
  if (!found) return false;
  TpdfDict* catalog = ADocument.Catalog();
  TpdfDict* names = PdfDictDict(ADocument, catalog, "Names");
  if (TpdfDict* tree = PdfDictDict(ADocument, names, "EmbeddedFiles")) {
    std::vector<QByteArray> keys;
    std::vector<std::unique_ptr<TpdfObject>> values;
    for (const TpdfNameEntry& e : PdfNameTreeEntries(ADocument, tree)) {
      TpdfDict* spec = PdfResolveDict(ADocument, e.Value);
      // Drops each entry that leads to the found specification, whatever its key, and also entries
      // that resolve to no dictionary.
      if (!spec || spec == found) continue;
      keys.push_back(e.Key);
      // The rebuilt tree takes ownership of its values, so it gets copies while the old tree still
      // holds the originals.
      values.push_back(e.Value->Clone());
    }
    // With nothing left, the EmbeddedFiles key goes away instead of holding an empty tree. The
    // Names dictionary itself stays, as it may carry other trees.
    if (keys.empty())
      names->Remove("EmbeddedFiles");
    else
      names->Put(QStringLiteral("EmbeddedFiles"), PdfBuildNameTree(keys, std::move(values)));
  }
  if (TpdfArray* af = PdfDictArray(ADocument, catalog, "AF")) {
    // Runs from the end because a deletion moves the later items down; going forward, the second
    // of two neighbouring references would be skipped.
    for (int32_t i = af->Count() - 1; i >= 0; --i)
      if (PdfResolveDict(ADocument, af->GetItem(i)) == found) af->Delete(i);
    if (af->Count() == 0) catalog->Remove("AF");
  }
  return true;
}

void PdfAddAttachment(TpdfDocument& ADocument, const QString& AFileName, const QByteArray& AData,
                      const QString& AMimeType, const QString& ADescription, TpdfAFRelationship ARelationship,
                      bool AAddToAF)
{
  // Has to run before the tree is read below, or the old entry would be copied into the new tree.
  // The result is ignored because having nothing to replace is normal.
  PdfRemoveAttachment(ADocument, AFileName);
  const double modDate = FvDateTimeFromQt(QDateTime::currentDateTimeUtc());

  auto stream = std::make_unique<TpdfStream>();
  PdfSetStreamData(stream.get(), AData, true);
  stream->Dict()->PutName(QStringLiteral("Type"), QStringLiteral("EmbeddedFile"));
  if (!AMimeType.isEmpty()) stream->Dict()->PutName(QStringLiteral("Subtype"), AMimeType);
  auto params = std::make_unique<TpdfDict>();
  // Size and CheckSum are taken from AData itself, so they describe the decoded bytes and not the
  // compressed stream.
  params->PutInt(QStringLiteral("Size"), AData.size());
  params->Put(QStringLiteral("ModDate"), std::make_unique<TpdfString>(DateTimeToPdfDate(modDate).toLatin1()));
  params->Put(QStringLiteral("CheckSum"), std::make_unique<TpdfString>(PdfMD5(AData), true));
  stream->Dict()->Put(QStringLiteral("Params"), std::move(params));

  auto spec = std::make_unique<TpdfDict>();
  spec->PutName(QStringLiteral("Type"), QStringLiteral("Filespec"));
  spec->PutText(QStringLiteral("F"), AFileName);
  // UF is written as UTF-16BE behind a byte order mark: the name "A" becomes FE FF 00 41.
  // Characters beyond U+FFFF go out as their two surrogate units.
  QByteArray uf("\xFE\xFF", 2);
  for (QChar c : AFileName) {
    uf.append(char(c.unicode() >> 8));
    uf.append(char(c.unicode() & 0xFF));
  }
  spec->Put(QStringLiteral("UF"), std::make_unique<TpdfString>(uf));
  if (!ADescription.isEmpty()) spec->PutText(QStringLiteral("Desc"), ADescription);
  spec->PutName(QStringLiteral("AFRelationship"), PdfAFRelationshipName(ARelationship));
  // The stream becomes a document object first because both EF references need its number. After
  // the move the local pointer is empty.
  const int32_t streamNum = ADocument.AddObject(std::move(stream));
  auto ef = std::make_unique<TpdfDict>();
  ef->PutRef(QStringLiteral("F"), streamNum, 0);
  ef->PutRef(QStringLiteral("UF"), streamNum, 0);
  spec->Put(QStringLiteral("EF"), std::move(ef));
  const int32_t specNum = ADocument.AddObject(std::move(spec));

  TpdfDict* catalog = ADocument.Catalog();
  TpdfDict* names = PdfDictDict(ADocument, catalog, "Names");
  if (!names) names = catalog->Put(QStringLiteral("Names"), std::make_unique<TpdfDict>());
  // Keys and values run in parallel: the same index must describe the same entry, so both are
  // always appended together.
  std::vector<QByteArray> keys;
  std::vector<std::unique_ptr<TpdfObject>> values;
  if (TpdfDict* tree = PdfDictDict(ADocument, names, "EmbeddedFiles"))
    for (const TpdfNameEntry& e : PdfNameTreeEntries(ADocument, tree)) {
      keys.push_back(e.Key);
      values.push_back(e.Value->Clone());
    }
  keys.push_back(PdfEncodeText(AFileName));
  values.push_back(std::make_unique<TpdfRef>(specNum, 0));
  names->Put(QStringLiteral("EmbeddedFiles"), PdfBuildNameTree(keys, std::move(values)));

  // AF gets a reference to the same object as the tree, which lets PdfReadAttachments recognise
  // the two as one file.
  if (AAddToAF) {
    TpdfArray* af = PdfDictArray(ADocument, catalog, "AF");
    if (!af) af = catalog->Put(QStringLiteral("AF"), std::make_unique<TpdfArray>());
    af->Add(std::make_unique<TpdfRef>(specNum, 0));
  }
  // Compared as text, which orders versions with single digits correctly: "1.4" is raised, "1.7"
  // and "2.0" stay.
  if (QString::compare(ADocument.Version(), QStringLiteral("1.7")) < 0) ADocument.SetVersion(QStringLiteral("1.7"));
}
