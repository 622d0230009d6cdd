/*
 * Signs PDF documents, adds time stamps and stores the certificates and revocation answers needed
 * to check signatures later. A signature is written in two passes: the document is saved with
 * fixed-width placeholders, the bytes around the reserved hex string are digested, and the
 * finished CMS or time-stamp token is patched into that string without moving a byte. Later
 * additions go into incremental updates, so bytes that are already signed stay as they are.
 * Long-term data is gathered by building a chain in a certificate pool, fetching OCSP answers or
 * CRLs for its members, and writing the result to the catalog's DSS dictionary.
 */
#include "pdf/crypto/Folvane.Signature.h"

#include "pdf/core/Folvane.Security.h"
#include "pdf/crypto/Folvane.CryptoRevocation.h"
#include "pdf/forms/Folvane.Fields.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QDateTime>

#include <algorithm>

namespace {

[[noreturn]] void Fail(const QString& AMessage) { throw EpdfError(AMessage); }

// Ten-digit numbers hold the room for the real offsets, which PdfPreparePlaceholders limits to
// INT32_MAX (2147483647, also ten digits). The written form has to match kSigByteRangePlaceholder,
// which is searched for byte by byte.
std::unique_ptr<TpdfArray> ByteRangePlaceholder()
{
  auto a = std::make_unique<TpdfArray>();
  a->AddInt(0).AddInt(1111111111).AddInt(2222222222).AddInt(3333333333);
  return a;
}

// Gives a PDF date in UTC, for example D:20240301120000Z for noon on 1 March 2024.
QString PdfDateUtc(double AUtc)
{
  return QStringLiteral("D:") + FvDateTimeToQt(AUtc).toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + u'Z';
}

// Accepts http and https in any case; certificates may also name ldap addresses, which the callers
// of this test pass over.
bool StartsWithHttp(const QString& AUrl) { return AUrl.startsWith(QLatin1String("http"), Qt::CaseInsensitive); }

// Skips PDF white space from APos.
qsizetype SkipSpace(const QByteArray& AData, qsizetype APos)
{
  while (APos < AData.size() && (AData[APos] == ' ' || AData[APos] == '\n' || AData[APos] == '\r' ||
                                 AData[APos] == '\t' || AData[APos] == '\f' || AData[APos] == '\0'))
    ++APos;
  return APos;
}

// A document for signing: one read from bytes as it is, one built in memory saved in full and
// read back, so that every signature lands in an incremental update. An encrypted document
// stays encrypted (the writer leaves a signature's Contents plain); opened with the user
// password, its permissions must allow filling in or annotating.
TpdfDocument* SigningDocument(TpdfDocument& ADoc, std::unique_ptr<TpdfDocument>& AOwn)
{
  if (const TpdfSecurity* security = ADoc.Security(); security && !security->IsOwner()) {
    const TpdfPermissions p = security->Permissions();
    if (!p.Has(ppFillForms) && !p.Has(ppAnnotate))
      Fail(QStringLiteral("Die Berechtigungen des Dokuments erlauben keine Signatur."));
  }
  // AOwn stays empty here. In the other case it owns the returned document and must outlive every
  // use of it, and the caller's ADoc does not receive the signature.
  if (!ADoc.OriginalData().isEmpty()) return &ADoc;
  AOwn = TpdfDocument::LoadFromBytes(ADoc.SaveToBytes());
  return AOwn.get();
}

// Returns nullptr only when the form is missing and ACreate is false; a document without a catalog
// raises.
TpdfDict* AcroForm(TpdfDocument& ADoc, bool ACreate)
{
  TpdfDict* catalog = ADoc.Catalog();
  if (!catalog) Fail(QStringLiteral("Dokument ohne Katalog."));
  TpdfDict* form = PdfDictDict(ADoc, catalog, u"AcroForm");
  if (!form && ACreate) form = catalog->Put(QStringLiteral("AcroForm"), std::make_unique<TpdfDict>());
  return form;
}

// The signing run's budget: every fetch of one run goes through one counter.
TpdfHttpFunc RunFetch(const TpdfHttpFunc& AHttp) { return PdfLimitFetches(AHttp, kSigMaxFetchesPerRun); }

// The chain points into APool, so the pool must live until the data is collected; TValidationData
// takes its own copies of the certificates.
void CollectForSigner(const TpdfCertificate* ASigner, TpdfCertificateList& APool, const TpdfHttpFunc& AHttp,
                      TValidationData& AData)
{
  const std::vector<const TpdfCertificate*> chain = PdfBuildCertificateChain(ASigner, APool, AHttp);
  PdfCollectValidationData(chain, AHttp, AData);
}

// Clones, because the pool owns its items and outlives the CMS object that the originals usually
// come from. Duplicates are freed by AddUnique.
void AddCopies(TpdfCertificateList& APool, const TpdfCertificateList& AFrom)
{
  for (const TpdfCertificate* c : AFrom) APool.AddUnique(c->Clone());
}

// Chain and revocation data of a time-stamp token's signer.
void CollectForToken(const QByteArray& AToken, TpdfCertificateList& APool, const TpdfHttpFunc& AHttp, TValidationData& AData)
{
  TpdfCms tst(AToken);
  // The token's own certificates go into the pool first, since both the search for the signer and
  // the chain building look there.
  AddCopies(APool, tst.Certificates());
  if (const TpdfCertificate* signer = tst.FindSigner(APool)) CollectForSigner(signer, APool, AHttp, AData);
}

}  // namespace

// ---- Signers and helpers ------------------------------------------------------------------------

TpdfSigner TpdfSigner::FromKey(const TpdfCertificate* ACertificate, const QList<const TpdfCertificate*>& AChain,
                               const TpdfPrivateKey& AKey)
{
  TpdfSigner s;
  s.Certificate = ACertificate;
  s.Chain = AChain;
  const TpdfPrivateKey key = AKey;
  s.Sign = [key](TpdfHashAlg AHash, const QByteArray& ADigest) { return PdfSignDigest(key, AHash, ADigest); };
  return s;
}

// The first certificate is taken as the one that belongs to the key, the others as its chain. The
// signer points into AId.Certificates, so AId must stay alive while it is used.
TpdfSigner TpdfSigner::FromPkcs12(const TpdfPkcs12& AId)
{
  if (AId.Certificates.empty() || !AId.Key.IsValid()) throw EpdfCrypto(QStringLiteral("Digitale ID ohne Schlüssel oder Zertifikat."));
  QList<const TpdfCertificate*> chain;
  for (size_t i = 1; i < AId.Certificates.size(); ++i) chain.append(AId.Certificates[i].get());
  return FromKey(AId.Certificates.front().get(), chain, AId.Key);
}

double PdfNowUtc() { return FvDateTimeFromQt(QDateTime::currentDateTimeUtc()); }

QString PdfBytesToHex(const QByteArray& ABytes) { return QString::fromLatin1(ABytes.toHex().toUpper()); }

// Compares the full field name exactly, including case. AField is left untouched when nothing is
// found.
bool PdfFindSignatureField(TpdfDocument& ADoc, const QString& AName, TpdfField& AField)
{
  for (TpdfField& f : PdfReadFields(ADoc))
    if (f.FieldType == ftSignature && f.FullName == AName) {
      AField = std::move(f);
      return true;
    }
  return false;
}

// Counts up from 1 to the first free number: with Signatur1 and Signatur3 present, the base
// "Signatur" gives Signatur2.
QString PdfUniqueSignatureFieldName(TpdfDocument& ADoc, const QString& ABase)
{
  QSet<QString> names;
  for (const TpdfField& f : PdfReadFields(ADoc))
    if (f.FieldType == ftSignature) names.insert(f.FullName);
  for (int n = 1;; ++n) {
    const QString name = ABase + QString::number(n);
    if (!names.contains(name)) return name;
  }
}

QString PdfAddSignatureField(TpdfDocument& ADoc, int32_t APageIndex, const TpdfRect& ARect, const QString& AName)
{
  const QString name = AName.isEmpty() ? PdfUniqueSignatureFieldName(ADoc, QStringLiteral("Signatur")) : AName;
  if (name.trimmed().isEmpty()) Fail(QStringLiteral("Das Feld braucht einen Namen."));
  // A dot separates the levels of a full field name, so inside a partial name it would read as a
  // parent and child.
  if (name.contains(u'.')) Fail(QStringLiteral("Feldnamen dürfen keinen Punkt enthalten."));
  // All fields are compared, not only signatures, and this happens before the document is changed.
  for (const TpdfField& f : PdfReadFields(ADoc))
    if (f.FullName == name) Fail(QStringLiteral("Ein Feld \"%1\" gibt es schon.").arg(name));
  TpdfPage* page = ADoc.GetPage(APageIndex);

  // The field is its own widget: one dictionary, referenced from the form and the page.
  auto dict = std::make_unique<TpdfDict>();
  dict->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
  dict->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
  dict->PutName(QStringLiteral("FT"), QStringLiteral("Sig"));
  dict->PutText(QStringLiteral("T"), name);
  // PDF rectangles run left, bottom, right, top. An empty TpdfRect gives a rectangle without area,
  // which is how an invisible signature field is made.
  dict->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({ARect.Left, ARect.Bottom, ARect.Right, ARect.Top}));
  if (page->Num() > 0) dict->PutRef(QStringLiteral("P"), page->Num(), page->Gen());
  const int32_t num = ADoc.AddObject(std::move(dict));

  TpdfDict* form = AcroForm(ADoc, true);
  TpdfArray* fields = PdfDictArray(ADoc, form, u"Fields");
  if (!fields) fields = form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
  // Both references are needed: the form's entry makes it a field, the page's entry makes it an
  // annotation.
  fields->Add(std::make_unique<TpdfRef>(num, 0));
  page->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
  ADoc.NoteEdit();
  return name;
}

// Returns the field's dictionary and puts its first widget into AWidget. For a field that is its
// own widget, as PdfAddSignatureField makes it, both are the same dictionary. Raises when no such
// signature field exists.
TpdfDict* PdfSignatureFieldDicts(TpdfDocument& ADoc, const QString& AName, TpdfDict*& AWidget)
{
  TpdfField field;
  if (!PdfFindSignatureField(ADoc, AName, field) || !field.Dict)
    Fail(QStringLiteral("Signaturfeld \"%1\" nicht gefunden.").arg(AName));
  AWidget = !field.Widgets.empty() && field.Widgets.front().Dict ? field.Widgets.front().Dict : field.Dict;
  return field.Dict;
}

void PdfSetSigFlags(TpdfDocument& ADoc)
{
  // 3 sets both flags: signatures exist (1), and the file should only be changed by appending (2).
  // Without a form nothing happens.
  if (TpdfDict* form = AcroForm(ADoc, false)) form->PutInt(QStringLiteral("SigFlags"), 3);
}

// Lists signed fields only: an empty signature field has no V, and a V without ByteRange does not
// count. Document time stamps are included, as they sit in signature fields too. The pointers
// belong to ADoc.
std::vector<TSigEntry> PdfSignatureEntries(TpdfDocument& ADoc)
{
  std::vector<TSigEntry> result;
  for (const TpdfField& f : PdfReadFields(ADoc)) {
    if (f.FieldType != ftSignature || !f.Dict) continue;
    TpdfDict* sig = PdfDictDict(ADoc, f.Dict, u"V");
    if (sig && sig->Has(u"ByteRange")) result.push_back({f.FullName, f.Dict, sig});
  }
  return result;
}

bool PdfHasSignatures(TpdfDocument& ADoc) { return !PdfSignatureEntries(ADoc).empty(); }

QByteArray PdfSaveForSigning(TpdfDocument& ADoc)
{
  // A document read from bytes gets an incremental update, which leaves earlier signed revisions
  // unchanged; one without original data is written in full.
  if (!ADoc.OriginalData().isEmpty()) return ADoc.SaveToBytes(TpdfSaveOptions::Incremental());
  return ADoc.SaveToBytes();
}

// ---- Placeholders -------------------------------------------------------------------------------

TPrepared PdfPreparePlaceholders(const QByteArray& AData, int64_t ASigOffset, int32_t ASize, TpdfHashAlg AHash)
{
  const QString noContents = QStringLiteral("Signatur: Platzhalter für /Contents nicht gefunden.");
  const QString noRange = QStringLiteral("Signatur: Platzhalter für /ByteRange nicht gefunden.");
  TPrepared p;
  p.Data = AData;
  // The dictionary is written with Type, Filter and SubFilter (fixed names) before ByteRange
  // and Contents, so the first keys of that name behind its header are the real ones; nothing
  // a signer can choose (Name, Reason) comes before them.
  const qsizetype objEnd = AData.indexOf("endobj", ASigOffset);
  // endobj bounds the searches below, so placeholders of a later object cannot be taken for this
  // one's.
  if (ASigOffset <= 0 || ASigOffset >= AData.size() || objEnd < 0) Fail(noRange);
  const qsizetype rangeKey = AData.indexOf("/ByteRange", ASigOffset);
  if (rangeKey < 0 || rangeKey > objEnd) Fail(noRange);
  const qsizetype rangePos = SkipSpace(AData, rangeKey + 10);
  const QByteArray placeholder(kSigByteRangePlaceholder);
  if (AData.mid(rangePos, placeholder.size()) != placeholder) Fail(noRange);
  const qsizetype contentsKey = AData.indexOf("/Contents", rangePos + placeholder.size());
  if (contentsKey < 0 || contentsKey > objEnd) Fail(noContents);
  const qsizetype start = SkipSpace(AData, contentsKey + 9);
  // Each reserved byte takes two hex digits, plus the two angle brackets. With start 1000 and
  // ASize 4096, end is 1000 + 8192 + 2 = 9194, one past the closing bracket.
  const qsizetype end = start + 2 * qsizetype(ASize) + 2;
  if (end > objEnd || AData[start] != '<' || AData[end - 1] != '>') Fail(noContents);
  // Only zeros may stand there; anything else means this is not the freshly written placeholder.
  for (qsizetype i = start + 1; i < end - 1; ++i)
    if (AData[i] != '0') Fail(noContents);
  if (end > INT32_MAX) Fail(QStringLiteral("Datei zu groß zum Signieren."));
  p.ContentsStart = int32_t(start);
  p.ContentsEnd = int32_t(end);

  // With start 1000, end 9194 and a file of 10000 bytes this gives [0 1000 9194 806], the last
  // number being the length of the second part.
  QByteArray range = QStringLiteral("[0 %1 %2 %3]").arg(start).arg(end).arg(AData.size() - end).toLatin1();
  // Padding with blanks keeps the length of the placeholder; a shorter text would shift all bytes
  // behind it and break the offsets.
  range = range.leftJustified(placeholder.size(), ' ');
  std::memcpy(p.Data.data() + rangePos, range.constData(), size_t(range.size()));
  // Two ranges hashed as one: the data around the hex string.
  QByteArray signedBytes;
  signedBytes.reserve(p.Data.size() - (end - start));
  // Taken from p.Data, not AData, so the digest covers the final ByteRange. The brackets of the
  // hex string fall into the gap and are not signed.
  signedBytes.append(p.Data.constData(), start);
  signedBytes.append(p.Data.constData() + end, p.Data.size() - end);
  p.Digest = PdfHash(AHash, signedBytes);
  return p;
}

// AData must have the layout of APrepared.Data, since the stored offsets are applied to it.
void PdfPatchContents(QByteArray& AData, const TPrepared& APrepared, const QByteArray& ASignature)
{
  if (APrepared.ContentsEnd - APrepared.ContentsStart - 2 < 2 * qsizetype(ASignature.size()))
    Fail(QStringLiteral("Signatur zu groß (%1 Bytes) für den reservierten Platz.").arg(ASignature.size()));
  const QByteArray hex = ASignature.toHex().toUpper();
  // The write starts behind the opening bracket. Digits the signature does not need stay zero, and
  // PdfCmsWithoutPadding removes them on reading.
  std::memcpy(AData.data() + APrepared.ContentsStart + 1, hex.constData(), size_t(hex.size()));
}

// ---- Signing ------------------------------------------------------------------------------------

QString PdfDefaultAppearanceText(const TpdfSigner& ASigner, const TpdfSignOptions& AOptions, double ATimeUtc)
{
  QString name = AOptions.SignerName;
  if (name.isEmpty() && ASigner.Certificate) name = ASigner.Certificate->DisplayName();
  QString text = QStringLiteral("Digital signiert von ") + name + QStringLiteral("\nDatum: ") +
                 FvDateTimeToQt(ATimeUtc).toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
  if (!AOptions.Reason.isEmpty()) text += QStringLiteral("\nGrund: ") + AOptions.Reason;
  if (!AOptions.Location.isEmpty()) text += QStringLiteral("\nOrt: ") + AOptions.Location;
  return text;
}

void PdfBuildSignatureAppearance(TpdfDocument& ADoc, TpdfDict* AWidget, const TpdfRect& ARect, const QString& AText,
                                 const QByteArray& AImage)
{
  const double w = ARect.Right - ARect.Left;
  const double h = ARect.Top - ARect.Bottom;
  TpdfWriterFonts fonts;
  int32_t form = 0;
  {
    // The form has its own origin at 0, 0 and only takes its size from ARect; the widget's
    // rectangle places it on the page.
    TpdfCanvas canvas(&fonts, &ADoc, TpdfRect::Create(0, 0, w, h));
    TpdfRect area = TpdfRect::Create(4, 2, w - 4, h - 2);
    if (!AImage.isEmpty()) {
      const TpdfImage image = PdfLoadImage(AImage);
      // The image takes the left 40 percent and the text the rest: at a width of 200 the image
      // spans 2 to 78 and the text starts at 84.
      canvas.Image(image, TpdfRect::Create(2, 2, 0.4 * w - 2, h - 2));
      area = TpdfRect::Create(0.4 * w + 4, 2, w - 4, h - 2);
    }
    const int n = std::max<int>(1, int(AText.count(u'\n')) + 1);
    // Divides the height by 1.25 font sizes per line and keeps the result between 5 and 10. A box
    // 50 high with four lines has an area of 46, so (46 - 2) / 5 = 8.8; a box 20 high would give
    // 2.8 and gets 5.
    const double size = std::clamp((area.Top - area.Bottom - 2) / (n * 1.25), 5.0, 10.0);
    canvas.SetFont(fonts.System(QStringLiteral("Arial")), size);
    canvas.SetFillColor(0, 0, 0);
    canvas.TextBox(area, AText, taLeft, 1.15);
    form = canvas.FinishForm();
  }
  auto ap = std::make_unique<TpdfDict>();
  ap->PutRef(QStringLiteral("N"), form, 0);
  AWidget->Put(QStringLiteral("AP"), std::move(ap));
  // Comes last, when the text has been drawn and the canvas that refers to these fonts is gone.
  fonts.Finish();
}

// Returns the bytes of the signed file. Each level builds on the one before: the signature, from
// slBT a time stamp inside it, from slBLT validation data in a further revision, and from slBLTA a
// document time stamp over everything so far.
QByteArray PdfSignDocument(TpdfDocument& ADoc, const TpdfSigner& ASigner, const TpdfSignOptions& AOptions)
{
  if (!ASigner.Certificate) Fail(QStringLiteral("Kein Zertifikat zum Signieren."));
  std::unique_ptr<TpdfDocument> own;
  TpdfDocument& doc = *SigningDocument(ADoc, own);
  const TpdfHashAlg hash = AOptions.Hash == haNone ? haSha256 : AOptions.Hash;
  const double time = AOptions.SigningTimeUtc != 0 ? AOptions.SigningTimeUtc : PdfNowUtc();
  const bool visible = AOptions.Rect.Right - AOptions.Rect.Left > 0;
  // One limited fetcher serves all steps below, the archive time stamp included, so they draw on
  // the same budget.
  const TpdfHttpFunc http = RunFetch(AOptions.Http);

  // 1. The field: the named one when it exists, else a new one.
  TpdfField existing;
  QString name = AOptions.FieldName;
  // A name that belongs to no signature field leads to a new field; if another kind of field has
  // it, PdfAddSignatureField raises.
  if (name.isEmpty() || !PdfFindSignatureField(doc, name, existing)) {
    if (name.isEmpty()) name = PdfUniqueSignatureFieldName(doc, QStringLiteral("Signatur"));
    if (visible) PdfAddSignatureField(doc, AOptions.PageIndex, AOptions.Rect, name);
    else PdfAddSignatureField(doc, std::max(AOptions.PageIndex, 0), TpdfRect(), name);
  }
  TpdfDict* widget = nullptr;
  TpdfDict* field = PdfSignatureFieldDicts(doc, name, widget);
  // A field holds one signature, and replacing its V would detach the earlier one.
  if (field->Has(u"V")) Fail(QStringLiteral("Das Feld \"%1\" ist bereits signiert.").arg(name));
  // 132 is 128 + 4, the annotation flags for locked and printed.
  widget->PutInt(QStringLiteral("F"), 132);

  // 2. The signature dictionary with its placeholders.
  int32_t size = AOptions.ContentsSize;
  if (size == 0) {
    size = int32_t(ASigner.Certificate->Raw().size()) + 4096;
    for (const TpdfCertificate* c : ASigner.Chain)
      if (c) size += int32_t(c->Raw().size());
    if (AOptions.Level >= slBT) size += 12000;
  }
  if (size <= 0) Fail(QStringLiteral("Signatur zu groß (0 Bytes) für den reservierten Platz."));
  auto sig = std::make_unique<TpdfDict>();
  sig->PutName(QStringLiteral("Type"), QStringLiteral("Sig"));
  sig->PutName(QStringLiteral("Filter"), QStringLiteral("Adobe.PPKLite"));
  sig->PutName(QStringLiteral("SubFilter"), AOptions.Level == slBasic ? QStringLiteral("adbe.pkcs7.detached")
                                                                      : QStringLiteral("ETSI.CAdES.detached"));
  // ByteRange has to be added before Contents, and both before the texts a signer can choose,
  // because PdfPreparePlaceholders searches for them in that order.
  sig->Put(QStringLiteral("ByteRange"), ByteRangePlaceholder());
  // Zero bytes written as a hex string become the run of 0 digits that PdfPreparePlaceholders
  // checks for.
  sig->Put(QStringLiteral("Contents"), std::make_unique<TpdfString>(QByteArray(size, '\0'), true));
  sig->Put(QStringLiteral("M"), TpdfString::FromAscii(PdfDateUtc(time)));
  sig->PutText(QStringLiteral("Name"), AOptions.SignerName.isEmpty() ? ASigner.Certificate->DisplayName() : AOptions.SignerName);
  if (!AOptions.Reason.isEmpty()) sig->PutText(QStringLiteral("Reason"), AOptions.Reason);
  if (!AOptions.Location.isEmpty()) sig->PutText(QStringLiteral("Location"), AOptions.Location);
  if (!AOptions.ContactInfo.isEmpty()) sig->PutText(QStringLiteral("ContactInfo"), AOptions.ContactInfo);
  if (AOptions.Certify != clNone) {
    auto params = std::make_unique<TpdfDict>();
    params->PutName(QStringLiteral("Type"), QStringLiteral("TransformParams"));
    // The enumerator's value is written directly as the DocMDP permission level, so its numbers
    // must stay those of the PDF standard.
    params->PutInt(QStringLiteral("P"), int(AOptions.Certify));
    params->PutName(QStringLiteral("V"), QStringLiteral("1.2"));
    auto ref = std::make_unique<TpdfDict>();
    ref->PutName(QStringLiteral("Type"), QStringLiteral("SigRef"));
    ref->PutName(QStringLiteral("TransformMethod"), QStringLiteral("DocMDP"));
    ref->Put(QStringLiteral("TransformParams"), std::move(params));
    auto refs = std::make_unique<TpdfArray>();
    refs->Add(std::move(ref));
    sig->Put(QStringLiteral("Reference"), std::move(refs));
  }
  const int32_t sigNum = doc.AddObject(std::move(sig));
  field->PutRef(QStringLiteral("V"), sigNum, 0);
  if (AOptions.Certify != clNone) {
    TpdfDict* perms = PdfDictDict(doc, doc.Catalog(), u"Perms");
    if (!perms) perms = doc.Catalog()->Put(QStringLiteral("Perms"), std::make_unique<TpdfDict>());
    // The catalog has to name the certifying signature as well; the Reference entry alone does not
    // make readers treat the document as certified.
    perms->PutRef(QStringLiteral("DocMDP"), sigNum, 0);
  }
  PdfSetSigFlags(doc);
  if (visible) {
    const QString text = AOptions.AppearanceText.isEmpty() ? PdfDefaultAppearanceText(ASigner, AOptions, time) : AOptions.AppearanceText;
    PdfBuildSignatureAppearance(doc, widget, AOptions.Rect, text, AOptions.AppearanceImage);
  }
  // Every change to the document must be made before the save below; anything later would be
  // missing from the signed bytes.
  doc.NoteEdit();

  // 3. Save, digest, sign.
  // The offset is known only once the update is written.
  QByteArray saved = PdfSaveForSigning(doc);
  TPrepared prepared = PdfPreparePlaceholders(saved, doc.Slots()[size_t(sigNum)].Offset, size, hash);
  // PdfPreparePlaceholders made its own modified copy, so this one can be released early; for
  // large files that matters.
  saved.clear();
  TpdfCmsSignParams params;
  params.Certificate = ASigner.Certificate;
  params.Chain = ASigner.Chain;
  params.Hash = hash;
  params.Sign = ASigner.Sign;
  // Only the basic level passes the time for the CMS; the other levels state it in the
  // dictionary's M entry.
  params.SigningTime = AOptions.Level == slBasic ? time : 0;
  QByteArray cms = PdfBuildSignedData(prepared.Digest, params);
  QByteArray token;
  if (AOptions.Level >= slBT) {
    const TpdfCms read(cms);
    // The time stamp covers the signature value, not the document, and so proves that this
    // signature existed at that time.
    token = PdfRequestTimeStampToken(AOptions.TimestampUrl, http, hash, PdfHash(hash, read.SignatureValue()));
    // An unsigned attribute is outside what the signature covers, so adding it afterwards leaves
    // the signature valid.
    cms = PdfCmsAddUnsignedAttr(cms, QString::fromLatin1(kOidTimeStampToken), token);
  }
  // Only Data is moved out of prepared; the offsets that PdfPatchContents reads remain in place.
  QByteArray result = std::move(prepared.Data);
  PdfPatchContents(result, prepared, cms);
  if (AOptions.Level < slBLT) return result;

  // 4. Long-term validation data in a revision of its own.
  std::unique_ptr<TpdfDocument> ltv = TpdfDocument::LoadFromBytes(result);
  TValidationData data;
  TpdfCertificateList pool(true);
  // Clones, as the pool frees its items while the signer's certificates belong to the caller.
  pool.AddUnique(ASigner.Certificate->Clone());
  for (const TpdfCertificate* c : ASigner.Chain)
    if (c) pool.AddUnique(c->Clone());
  CollectForSigner(ASigner.Certificate, pool, http, data);
  CollectForToken(token, pool, http, data);
  // The key is the SHA-1 of the CMS without its zero padding, the same value PdfAddLtv computes
  // from the stored Contents.
  PdfWriteDss(*ltv, data, {PdfBytesToHex(PdfHash(haSha1, cms))});
  result = PdfSaveForSigning(*ltv);
  if (AOptions.Level < slBLTA) return result;
  std::unique_ptr<TpdfDocument> archive = TpdfDocument::LoadFromBytes(result);
  // Must follow the validation data, so that the time stamp covers it too.
  return PdfAddDocTimeStamp(*archive, AOptions.TimestampUrl, http, hash);
}

// ---- Time stamps --------------------------------------------------------------------------------

QByteArray PdfRequestTimeStampToken(const QString& AUrl, const TpdfHttpFunc& AHttp, TpdfHashAlg AHash,
                                    const QByteArray& ADigest)
{
  if (AUrl.isEmpty()) Fail(QStringLiteral("Kein Zeitstempeldienst angegeben."));
  if (!AHttp) Fail(QStringLiteral("Kein Internetzugang für den Zeitstempel."));
  TpdfBig nonce;
  const QByteArray request = PdfBuildTimeStampRequest(AHash, ADigest, nonce);
  // nonce was filled while the request was built and is compared with the answer below.
  const QByteArray token = PdfParseTimeStampResponse(AHttp(AUrl, QStringLiteral("application/timestamp-query"), request));
  const TpdfCms cms(token);
  const TpdfTstInfo info = cms.TstInfo();
  if (!info.Valid || !BytesEqual(info.ImprintDigest, ADigest)) Fail(QStringLiteral("Zeitstempel passt nicht zur Anfrage."));
  if (!info.Nonce.IsZero() && !(info.Nonce == nonce)) Fail(QStringLiteral("Zeitstempel: Nonce stimmt nicht."));
  return token;
}

// Follows the same two passes as PdfSignDocument, but the token itself becomes the Contents: no
// signer's key is involved, and the time-stamp service's signature covers the file. The field is
// invisible and sits on the first page.
QByteArray PdfAddDocTimeStamp(TpdfDocument& ADoc, const QString& AUrl, const TpdfHttpFunc& AHttp, TpdfHashAlg AHash)
{
  std::unique_ptr<TpdfDocument> own;
  TpdfDocument& doc = *SigningDocument(ADoc, own);
  const TpdfHashAlg hash = AHash == haNone ? haSha256 : AHash;
  const QString name = PdfUniqueSignatureFieldName(doc, QStringLiteral("Zeitstempel"));
  PdfAddSignatureField(doc, 0, TpdfRect(), name);
  TpdfDict* widget = nullptr;
  TpdfDict* field = PdfSignatureFieldDicts(doc, name, widget);
  widget->PutInt(QStringLiteral("F"), 132);
  auto sig = std::make_unique<TpdfDict>();
  sig->PutName(QStringLiteral("Type"), QStringLiteral("DocTimeStamp"));
  sig->PutName(QStringLiteral("Filter"), QStringLiteral("Adobe.PPKLite"));
  sig->PutName(QStringLiteral("SubFilter"), QStringLiteral("ETSI.RFC3161"));
  sig->Put(QStringLiteral("ByteRange"), ByteRangePlaceholder());
  sig->Put(QStringLiteral("Contents"), std::make_unique<TpdfString>(QByteArray(kDocTimeStampSize, '\0'), true));
  const int32_t sigNum = doc.AddObject(std::move(sig));
  field->PutRef(QStringLiteral("V"), sigNum, 0);
  PdfSetSigFlags(doc);
  doc.NoteEdit();
  QByteArray saved = PdfSaveForSigning(doc);
  // The offset is read after saving, as it refers to the bytes just written. The size must equal
  // that of the Contents string above.
  TPrepared prepared = PdfPreparePlaceholders(saved, doc.Slots()[size_t(sigNum)].Offset, kDocTimeStampSize, hash);
  saved.clear();
  const QByteArray token = PdfRequestTimeStampToken(AUrl, AHttp, hash, prepared.Digest);
  QByteArray result = std::move(prepared.Data);
  PdfPatchContents(result, prepared, token);
  return result;
}

// ---- Long-term validation data ------------------------------------------------------------------

void TValidationData::AddCert(const TpdfCertificate* ACert)
{
  // Stores a clone, so the data does not depend on the pool or the signer the certificate came
  // from.
  if (ACert && !Certs.Contains(ACert)) Certs.Add(ACert->Clone());
}

void TValidationData::AddOcsp(const QByteArray& AData)
{
  // Answers are compared byte for byte, so two different answers about the same certificate are
  // both kept.
  if (!Ocsps.contains(AData)) Ocsps.append(AData);
}

void TValidationData::AddCrl(const QByteArray& AData)
{
  if (!Crls.contains(AData)) Crls.append(AData);
}

// Walks from ACert upwards, asking the pool first and fetching from the certificate's issuer
// addresses only when the pool has none. The result starts with ACert and may end before a root.
// Its other members belong to APool, which must outlive it; adding further certificates does not
// move them.
std::vector<const TpdfCertificate*> PdfBuildCertificateChain(const TpdfCertificate* ACert, TpdfCertificateList& APool,
                                                             const TpdfHttpFunc& AHttp)
{
  std::vector<const TpdfCertificate*> chain;
  if (!ACert) return chain;
  chain.push_back(ACert);
  const TpdfCertificate* current = ACert;
  // At most 12 certificates, which also ends the walk when certificates have issued each other in
  // a circle.
  while (chain.size() < 12) {
    const TpdfCertificate* issuer = APool.FindIssuerOf(current);
    if (!issuer && AHttp) {
      int tried = 0;
      for (const QString& url : current->CaIssuerUrls()) {
        if (!StartsWithHttp(url)) continue;
        // Only http addresses count towards the limit, as the others were skipped before the
        // counter.
        if (++tried > kSigMaxAddressesPerCert) break;
        try {
          // PdfReadCertificates raises before the loop starts, so an address with one bad
          // certificate adds none to the pool, and the next address is tried.
          for (auto& c : PdfReadCertificates(AHttp(url, QString(), QByteArray()))) APool.AddUnique(std::move(c));
        } catch (const std::exception&) {
          continue;
        }
        issuer = APool.FindIssuerOf(current);
        if (issuer) break;
      }
    }
    // FindIssuerOf returns the certificate itself for a self-signed root, which is already in the
    // chain.
    if (!issuer || issuer->SameAs(current)) break;
    chain.push_back(issuer);
    current = issuer;
  }
  return chain;
}

// Expects each certificate to be followed by its issuer, as PdfBuildCertificateChain returns them.
// Tries OCSP first and CRLs only when no usable answer came. Failed fetches are passed over, so
// the data may end up incomplete without an error.
void PdfCollectValidationData(const std::vector<const TpdfCertificate*>& AChain, const TpdfHttpFunc& AHttp,
                              TValidationData& AData)
{
  for (size_t i = 0; i < AChain.size(); ++i) {
    const TpdfCertificate* cert = AChain[i];
    AData.AddCert(cert);
    // The last certificate has no issuer in the chain to ask about, so only the certificate itself
    // is stored.
    if (i + 1 == AChain.size()) break;
    const TpdfCertificate* issuer = AChain[i + 1];
    // A certificate marked as needing no check, as OCSP responders often are, skips the CRLs as
    // well. Without a fetch function only certificates are collected.
    if (cert->OcspNoCheck() || !AHttp) continue;
    bool done = false;
    int tried = 0;
    for (const QString& url : cert->OcspUrls()) {
      if (++tried > kSigMaxAddressesPerCert) break;
      try {
        const QByteArray answer = AHttp(url, QStringLiteral("application/ocsp-request"), PdfBuildOcspRequest(*cert, *issuer));
        const TpdfOcspResult r = PdfParseOcspResponse(answer, *cert, *issuer);
        // Any definite status is stored, not only a good one; an unknown status moves on to the
        // next address.
        if (r.Valid && r.Status != csUnknown) {
          AData.AddOcsp(answer);
          done = true;
          break;
        }
      } catch (const std::exception&) {
      }
    }
    if (done) continue;
    tried = 0;
    for (const QString& url : cert->CrlUrls()) {
      if (!StartsWithHttp(url)) continue;
      if (++tried > kSigMaxAddressesPerCert) break;
      try {
        const QByteArray answer = AHttp(url, QString(), QByteArray());
        // A CRL in DER starts with the SEQUENCE tag 0x30, so an HTML error page, which starts with
        // another byte, is not stored.
        if (!answer.isEmpty() && uint8_t(answer[0]) == 0x30) {
          AData.AddCrl(answer);
          break;
        }
      } catch (const std::exception&) {
      }
    }
  }
}

// Adds to a DSS that is already there instead of replacing it, so data for earlier signatures is
// kept. AKeys names the signatures that get a VRI entry; with no keys, only the common arrays are
// filled.
void PdfWriteDss(TpdfDocument& ADoc, const TValidationData& AData, const QStringList& AKeys)
{
  TpdfDict* catalog = ADoc.Catalog();
  if (!catalog) Fail(QStringLiteral("Dokument ohne Katalog."));
  TpdfDict* dss = PdfDictDict(ADoc, catalog, u"DSS");
  if (!dss) {
    auto d = std::make_unique<TpdfDict>();
    d->PutName(QStringLiteral("Type"), QStringLiteral("DSS"));
    // The pointer is taken before the move, as d is empty once the document has the object.
    dss = d.get();
    catalog->PutRef(QStringLiteral("DSS"), ADoc.AddObject(std::move(d)), 0);
  }
  const auto list = [&](const QString& AKey) {
    TpdfArray* a = PdfDictArray(ADoc, dss, AKey);
    return a ? a : dss->Put(AKey, std::make_unique<TpdfArray>());
  };
  TpdfArray* certs = list(QStringLiteral("Certs"));
  TpdfArray* ocsps = list(QStringLiteral("OCSPs"));
  TpdfArray* crls = list(QStringLiteral("CRLs"));
  const auto addStreams = [&](TpdfArray* ATo, const QList<QByteArray>& AItems) {
    // The object numbers are returned so that the VRI entries below can refer to the same streams
    // instead of storing the data twice.
    std::vector<int32_t> nums;
    for (const QByteArray& b : AItems) {
      const int32_t n = ADoc.AddObject(std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), b));
      ATo->Add(std::make_unique<TpdfRef>(n, 0));
      nums.push_back(n);
    }
    return nums;
  };
  QList<QByteArray> certBytes;
  for (const TpdfCertificate* c : AData.Certs) certBytes.append(c->Raw());
  const std::vector<int32_t> certNums = addStreams(certs, certBytes);
  const std::vector<int32_t> ocspNums = addStreams(ocsps, AData.Ocsps);
  const std::vector<int32_t> crlNums = addStreams(crls, AData.Crls);
  if (!AKeys.isEmpty()) {
    TpdfDict* vri = PdfDictDict(ADoc, dss, u"VRI");
    if (!vri) vri = dss->Put(QStringLiteral("VRI"), std::make_unique<TpdfDict>());
    const auto refs = [](const std::vector<int32_t>& ANums) {
      auto a = std::make_unique<TpdfArray>();
      for (int32_t n : ANums) a->Add(std::make_unique<TpdfRef>(n, 0));
      return a;
    };
    // Every key gets references to all data added in this call, not just to what its own signature
    // needs. An existing entry with the same key is replaced.
    for (const QString& key : AKeys) {
      auto entry = std::make_unique<TpdfDict>();
      entry->Put(QStringLiteral("Cert"), refs(certNums));
      if (!ocspNums.empty()) entry->Put(QStringLiteral("OCSP"), refs(ocspNums));
      if (!crlNums.empty()) entry->Put(QStringLiteral("CRL"), refs(crlNums));
      vri->Put(key, std::move(entry));
    }
  }
  ADoc.NoteEdit();
}

// The counterpart of PdfWriteDss: certificates go into the pool, where chain building finds them,
// and revocation data into AData. VRI is not read, since its entries refer to streams that
// PdfWriteDss also lists in the arrays.
void PdfReadDss(TpdfDocument& ADoc, TpdfCertificateList& APool, TValidationData& AData)
{
  TpdfDict* dss = PdfDictDict(ADoc, ADoc.Catalog(), u"DSS");
  if (!dss) return;
  const auto each = [&](QAnyStringView AKey, const std::function<void(const QByteArray&)>& AUse) {
    TpdfArray* a = PdfDictArray(ADoc, dss, AKey);
    if (!a) return;
    for (int32_t i = 0; i < a->Count(); ++i)
      if (TpdfStream* s = PdfResolveStream(ADoc, a->GetItem(i))) {
        // The guard is inside the loop, so one unreadable stream or certificate costs only itself.
        try {
          AUse(ADoc.StreamData(s));
        } catch (const std::exception&) {
        }
      }
  };
  each(u"Certs", [&](const QByteArray& B) { APool.AddUnique(std::make_unique<TpdfCertificate>(B)); });
  each(u"OCSPs", [&](const QByteArray& B) { AData.AddOcsp(B); });
  each(u"CRLs", [&](const QByteArray& B) { AData.AddCrl(B); });
}

// Reads a SEQUENCE whose context element 0 holds a list of CRLs and element 1 a list of OCSP
// responses; other elements are ignored. What was read before malformed DER turns up stays in
// AData.
void PdfReadRevocationArchival(const QByteArray& AValue, TValidationData& AData)
{
  if (AValue.isEmpty()) return;
  try {
    const TpdfDer top = TpdfDer::Parse(AValue, 0);
    for (const TpdfDer& e : top.Children()) {
      if (!e.IsContext(0) && !e.IsContext(1)) continue;
      const TpdfDer inner = e.Inner();
      for (const TpdfDer& item : inner.Children()) {
        if (e.IsContext(0)) AData.AddCrl(item.Raw());
        else AData.AddOcsp(item.Raw());
      }
    }
  } catch (const std::exception&) {
  }
}

QByteArray PdfCmsWithoutPadding(const QByteArray& AContents)
{
  TpdfDer der;
  // The DER length says where the CMS ends, so the zeros filling the reserved space fall away.
  // Bytes that do not parse are returned unchanged.
  if (!TpdfDer::TryParse(AContents, der)) return AContents;
  return der.Raw();
}

// Covers every signature already in the document, time stamps included, and returns the file with
// the data appended. AFurther can supply certificates the signatures do not carry; they are copied
// into the pool.
QByteArray PdfAddLtv(TpdfDocument& ADoc, const TpdfHttpFunc& AHttp, const TpdfCertificateList* AFurther)
{
  std::unique_ptr<TpdfDocument> own;
  TpdfDocument& doc = *SigningDocument(ADoc, own);
  const TpdfHttpFunc http = RunFetch(AHttp);
  TpdfCertificateList pool(true);
  if (AFurther) AddCopies(pool, *AFurther);
  TValidationData data;
  QStringList keys;
  for (const TSigEntry& e : PdfSignatureEntries(doc)) {
    const TpdfString* contents = PdfAs<TpdfString>(PdfDictGet(doc, e.Sig, u"Contents"));
    if (!contents) continue;
    std::unique_ptr<TpdfCms> cms;
    try {
      cms = std::make_unique<TpdfCms>(contents->Bytes());
    } catch (const std::exception&) {
      continue;
    }
    keys.append(PdfBytesToHex(PdfHash(haSha1, PdfCmsWithoutPadding(contents->Bytes()))));
    // The pool is shared by all signatures, so a certificate found for one can complete the chain
    // of another.
    AddCopies(pool, cms->Certificates());
    if (const TpdfCertificate* signer = cms->FindSigner(pool)) CollectForSigner(signer, pool, http, data);
    for (const QByteArray& token : cms->TimestampTokens()) CollectForToken(token, pool, http, data);
  }
  PdfWriteDss(doc, data, keys);
  return PdfSaveForSigning(doc);
}
