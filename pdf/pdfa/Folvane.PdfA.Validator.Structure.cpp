// The validator's first groups: the file's bytes, the trailer, the implementation limits of
// every reachable object with the stream entries and filters met on the way, and the catalog.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "platform/rtl/FvRtl.Format.h"

#include <cmath>

namespace {

// Nesting levels 0 to 64 are examined; CheckObjectLimits returns silently at level 65, which
// bounds the recursion on deeply nested direct objects.
constexpr int32_t kMaxDepth = 64;
// Nodes the object scan visits at most; a file past it is not examined further.
constexpr int64_t kObjectBudget = 20'000'000;

bool IsDigit(QChar AChar) { return AChar >= u'0' && AChar <= u'9'; }

}  // namespace

// The groups may call AddIssue without asking whether a rule applies to the current part, because
// AddIssue drops rules that have no clause in the active column. Tests on FPart are needed where
// the parts differ in what they accept.
void TValidator::CheckFileStructure()
{
  const QByteArray& data = FDoc.OriginalData();
  // A file of 16 bytes or fewer skips the byte checks, but the trailer and encryption checks below
  // still run.
  if (data.size() > 16) {
    // Header line: up to the first CR or LF, at most 1024 bytes, bytes before %PDF- included.
    qsizetype end = 0;
    const qsizetype limit = std::min<qsizetype>(data.size(), 1024);
    while (end < limit && data[end] != '\r' && data[end] != '\n') ++end;
    const QString header = QString::fromLatin1(data.constData(), end);
    bool headerOk = false;
    if (FPart == 1) {
      // PDF/A-1 accepts text after the version, so "%PDF-1.4 x" passes. The size test must come
      // before header[5] to header[7] are read. Since the line is taken from byte 0, bytes in
      // front of %PDF- make startsWith fail.
      headerOk = header.startsWith(QLatin1String("%PDF-")) && header.size() >= 8 && IsDigit(header[5]) &&
                 header[6] == u'.' && IsDigit(header[7]);
      if (!headerOk) AddIssue(0, QStringLiteral("Dateikopf ungültig: ") + header);
    } else if (FPart == 2 || FPart == 3) {
      // The length must be exactly 8, so even one trailing space after "%PDF-1.7" is a finding,
      // unlike in part 1.
      headerOk = header.size() == 8 && header.startsWith(QLatin1String("%PDF-1.")) && header[7] >= u'0' &&
                 header[7] <= u'7';
      if (!headerOk) AddIssue(0, QStringLiteral("Dateikopf muss %PDF-1.0 bis %PDF-1.7 sein: ") + header);
    } else {
      headerOk = header.size() == 8 && header.startsWith(QLatin1String("%PDF-2.")) && IsDigit(header[7]);
      if (!headerOk) AddIssue(0, QStringLiteral("Dateikopf muss %PDF-2.n sein: ") + header);
    }

    // Binary comment: one CR, then one LF may stand between the lines.
    qsizetype p = end;
    // The order matters: CR LF is skipped as a pair, while after LF CR the position stays on the
    // CR and the '%' test fails.
    if (p < data.size() && data[p] == '\r') ++p;
    if (p < data.size() && data[p] == '\n') ++p;
    bool binaryOk = p + 5 < data.size() && data[p] == '%';
    // The cast to uchar is needed because plain char may be signed, and bytes above 127 would then
    // compare as negative. The loop stops at the first low byte.
    for (qsizetype i = 1; binaryOk && i <= 4; ++i) binaryOk = uchar(data[p + i]) > 127;
    if (!binaryOk) AddIssue(1, QStringLiteral("Zweite Zeile ohne Binärkommentar (% und vier Bytes > 127)."));

    // Data after the last %%EOF, looked for in the file's last 2048 bytes.
    const qsizetype tailStart = std::max<qsizetype>(0, data.size() - 2048);
    const QByteArrayView tail(data.constData() + tailStart, data.size() - tailStart);
    // An incrementally updated file holds several markers, hence the search from the end. A tail
    // without a marker gives no finding here.
    const qsizetype eof = tail.lastIndexOf(QByteArrayView("%%EOF"));
    if (eof >= 0) {
      // The offset 5 is the length of the marker. What follows may be empty or one single line
      // break; "\n\n" is already reported.
      const QByteArrayView after = tail.sliced(eof + 5);
      if (!after.isEmpty() && after != "\n" && after != "\r" && after != "\r\n")
        AddIssue(4, QStringLiteral("Daten nach dem letzten %%EOF."));
    }

    // The cheap search for /XRef comes first, so that the whole file is copied just when a
    // cross-reference stream is possible. Removing the spaces lets "/Type /XRef" and "/Type/XRef"
    // match the same pattern.
    if (FPart == 1 && data.contains("/XRef")) {
      QByteArray squeezed = data;
      squeezed.replace(' ', QByteArray());
      if (squeezed.contains("/Type/XRef")) AddIssue(7, QStringLiteral("Querverweisströme sind in PDF/A-1 nicht erlaubt."));
    }
  }

  TpdfDict* trailer = FDoc.Trailer();
  TpdfArray* id = trailer ? PdfDictArray(FDoc, trailer, u"ID") : nullptr;
  // Both views must agree: the merged trailer needs a non-empty ID array, and the last section
  // must name /ID itself.
  if (!id || id->Count() == 0 || !LastTrailerHasId()) AddIssue(2, QStringLiteral("Trailer ohne /ID."));
  if (FDoc.IsEncrypted() || (trailer && trailer->Has(u"Encrypt")))
    AddIssue(3, QStringLiteral("Das Dokument ist verschlüsselt."));
  if (FDoc.ObjectCount() > 8388607) AddIssue(19, QStringLiteral("Mehr als 8388607 indirekte Objekte."));
}

// Returns true whenever the last section cannot be located, so in doubt the merged trailer alone
// decides and no finding is invented.
bool TValidator::LastTrailerHasId() const
{
  // The document merges the trailers of all updates, so an ID of an earlier revision would
  // hide that the last trailer lacks one: look at the last section's own dictionary.
  const QByteArray& data = FDoc.OriginalData();
  const int64_t start = FDoc.LastXref();
  // The range test on start also protects the sliced call below, whose offset must lie within the
  // data.
  if (data.size() <= 16 || FDoc.Repaired() || start <= 0 || start >= data.size()) return true;
  const QByteArrayView rest = QByteArrayView(data).sliced(qsizetype(start));
  qsizetype from = 0, to = -1;
  // A cross-reference stream carries the trailer entries in its own dictionary, so the text from
  // the section's offset (from stays 0) up to the keyword "stream" is searched. A classic section
  // is searched between "trailer" and the next "startxref".
  if (FDoc.LastXrefIsStream()) {
    to = rest.indexOf(QByteArrayView("stream"));
  } else {
    from = rest.indexOf(QByteArrayView("trailer"));
    to = from >= 0 ? rest.indexOf(QByteArrayView("startxref"), from) : -1;
  }
  if (from < 0 || to < 0) return true;
  return rest.sliced(from, to - from).contains(QByteArrayView("/ID"));
}

// Catalog and Info are walked with one shared budget and one visited set, so indirect objects
// already met below the catalog are not examined again from Info.
void TValidator::ScanObjects()
{
  FVisited.clear();
  FObjectBudget = kObjectBudget;
  TpdfDict* catalog = FDoc.Catalog();
  if (catalog) {
    // The catalog is passed as a direct pointer and so bypasses the reference branch that records
    // visits. Without this insert, a reference leading back to it would scan it a second time.
    FVisited.insert(catalog);
    CheckObjectLimits(catalog, 0);
  }
  if (TpdfDict* info = PdfInfoDict(FDoc, false)) CheckObjectLimits(info, 0);
}

// Walks the object graph depth first. Only targets of references enter FVisited, since cycles and
// sharing arise through references; direct objects are reached through their one container.
void TValidator::CheckObjectLimits(TpdfObject* AObject, int32_t ADepth)
{
  if (!AObject || ADepth > kMaxDepth || FObjectBudget <= 0) return;
  // The budget is charged per call, so a reference to an object already visited costs one unit
  // too.
  --FObjectBudget;
  if (AObject->Kind() == okRef) {
    AObject = FDoc.Resolve(AObject);
    if (!AObject || !FVisited.insert(AObject).second) return;
  }
  switch (AObject->Kind()) {
  case okNumber: {
    const auto* number = static_cast<const TpdfNumber*>(AObject);
    if (number->IsInt()) {
      const int64_t value = number->IntValue();
      // Both ends of the 32-bit range are allowed: 2147483647 passes and 2147483648 is reported.
      if (value < INT32_MIN || value > INT32_MAX)
        AddIssue(13, FvFormat("Ganzzahl außerhalb des Bereichs: %d", {static_cast<long long>(value)}));
    } else {
      const double value = number->Value();
      const double magnitude = std::fabs(value);
      // Part 1 has an upper bound alone. Parts 2 and 3 also bound tiny values, and zero is
      // exempted because its magnitude would fall below that lower bound: 1e-40 is reported, 0.0
      // is not.
      if (FPart == 1 && magnitude > 32767)
        AddIssue(14, FvFormat("Gleitzahl größer als 32767: %g", {value}));
      else if ((FPart == 2 || FPart == 3) && (magnitude > 3.403e38 || (value != 0 && magnitude < 1.175e-38)))
        AddIssue(14, FvFormat("Gleitzahl außerhalb des Bereichs: %g", {value}));
    }
    break;
  }
  case okString: {
    const qsizetype length = static_cast<const TpdfString*>(AObject)->Bytes().size();
    // The limit is lower in the later parts: a string of 40000 bytes passes in part 1 and is
    // reported in parts 2 and 3.
    if (FPart == 1 && length > 65535)
      AddIssue(15, QStringLiteral("Zeichenkette länger als 65535 Bytes."));
    else if ((FPart == 2 || FPart == 3) && length > 32767)
      AddIssue(15, QStringLiteral("Zeichenkette länger als 32767 Bytes."));
    break;
  }
  case okName:
    // The limit counts UTF-8 bytes, not characters: 64 letters "ä" make 128 bytes and are
    // reported.
    if (static_cast<const TpdfName*>(AObject)->Value().toUtf8().size() >= 128)
      AddIssue(16, QStringLiteral("Name länger als 127 Bytes."));
    break;
  case okArray: {
    auto* array = static_cast<TpdfArray*>(AObject);
    if (array->Count() > 8191) AddIssue(17, QStringLiteral("Feld mit mehr als 8191 Elementen."));
    // Testing the budget in the loop condition ends a huge array at once when it runs out, instead
    // of making one useless call per remaining element.
    for (int32_t i = 0; i < array->Count() && FObjectBudget > 0; ++i) CheckObjectLimits(array->GetItem(i), ADepth + 1);
    break;
  }
  case okStream:
  case okDict: {
    TpdfDict* dict = AObject->Kind() == okStream ? static_cast<TpdfStream*>(AObject)->Dict()
                                                 : static_cast<TpdfDict*>(AObject);
    if (!dict) break;
    if (AObject->Kind() == okStream) {
      // These keys are judged for streams alone, because /F has other, legitimate meanings in
      // ordinary dictionaries.
      if (dict->Has(u"F") || dict->Has(u"FFilter") || dict->Has(u"FDecodeParms"))
        AddIssue(8, QStringLiteral("Strom mit externen Daten (/F, /FFilter oder /FDecodeParms)."));
      QStringList filters;
      // /Filter may be one name or an array of names; both forms are flattened into one list so
      // that each filter of a chain is judged.
      TpdfObject* filter = FDoc.Resolve(dict->Get(u"Filter"));
      if (auto* name = PdfAs<TpdfName>(filter))
        filters << name->Value();
      else if (auto* array = PdfAs<TpdfArray>(filter))
        for (int32_t i = 0; i < array->Count(); ++i) filters << PdfResolveName(FDoc, array->GetItem(i), QString());
      static const QString kAllowed = QStringLiteral(
          ",ASCIIHexDecode,ASCII85Decode,FlateDecode,RunLengthDecode,CCITTFaxDecode,JBIG2Decode,DCTDecode,"
          "JPXDecode,");
      for (const QString& name : filters)
        if (name == u"LZWDecode" || (FPart >= 2 && !InCommaList(kAllowed, name)))
          AddIssue(9, QStringLiteral("Filter nicht erlaubt: ") + name);
    }
    if (dict->Count() > 4095) AddIssue(18, QStringLiteral("Verzeichnis mit mehr als 4095 Einträgen."));
    for (int32_t i = 0; i < dict->Count() && FObjectBudget > 0; ++i) {
      // Keys are plain strings here and do not pass through the okName case, so their length needs
      // a test of its own.
      if (dict->GetKey(i).toUtf8().size() >= 128) AddIssue(16, QStringLiteral("Name länger als 127 Bytes."));
      CheckObjectLimits(dict->GetValueAt(i), ADepth + 1);
    }
    break;
  }
  default:
    break;
  }
}

void TValidator::CheckCatalog()
{
  TpdfDict* catalog = FDoc.Catalog();
  if (!catalog) return;
  if (FPart == 1 && catalog->Has(u"OCProperties"))
    AddIssue(23, QStringLiteral("Optionale Inhalte (/OCProperties) sind in PDF/A-1 nicht erlaubt."));
  if (FPart == 4 && catalog->Has(u"Version")) {
    const QString version = PdfResolveName(FDoc, catalog->Get(u"Version"), QString());
    if (!(version.size() == 3 && version.startsWith(QLatin1String("2."))))
      AddIssue(25, QStringLiteral("Katalog /Version muss 2.n sein."));
  }
  // Rule 102 has no clause for part 4, so the finding is dropped there, yet the actions themselves
  // are still handed on for checking. Owner kind 0 marks the catalog.
  if (catalog->Has(u"AA")) {
    AddIssue(102, QStringLiteral("Zusatzaktionen (/AA) im Katalog."));
    CheckAdditionalActions(catalog->Get(u"AA"), 0);
  }
  // An absent entry, a value that is not a boolean and an explicit false all pass.
  if (auto* needs = PdfAs<TpdfBool>(FDoc.Resolve(catalog->Get(u"NeedsRendering"))); needs && needs->Value())
    AddIssue(107, QStringLiteral("Katalog /NeedsRendering true."));
  if (catalog->Has(u"Requirements")) AddIssue(143, QStringLiteral("Katalog /Requirements."));
  if (TpdfDict* names = AsDict(catalog->Get(u"Names")); names && names->Has(u"AlternatePresentations"))
    AddIssue(141, QStringLiteral("/AlternatePresentations im Namensverzeichnis."));
  if (TpdfDict* perms = AsDict(catalog->Get(u"Perms")))
    for (int32_t i = 0; i < perms->Count(); ++i) {
      const QString& key = perms->GetKey(i);
      // Several foreign keys share one finding: AddIssue raises its count and keeps the message
      // naming the first key.
      if (key != u"UR3" && key != u"DocMDP") AddIssue(24, QStringLiteral("Unzulässiger Eintrag in /Perms: ") + key);
    }
}
