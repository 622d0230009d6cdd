// The long case on the document operations, called directly on documents no tab shows: PDF/A
// and PDF/UA, redaction, form fields, signing, export, comments; then batch actions, booklet
// sheets printed to a file, optimisation, prepress and PDF/X, text to outlines, linearisation,
// the invoice editor, certificate encryption and e-invoices. Files the outside tools read are
// left in the output folder.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/commands/FolvaneApp.Actions.h"
#include "app/commands/FolvaneApp.Annotate.h"
#include "app/commands/FolvaneApp.DocSecurity.h"
#include "app/commands/FolvaneApp.DocTools.h"
#include "app/commands/FolvaneApp.Export.h"
#include "app/commands/FolvaneApp.FormFields.h"
#include "app/commands/FolvaneApp.InvoiceEditor.h"
#include "app/commands/FolvaneApp.InvoiceReports.h"
#include "app/commands/FolvaneApp.PageContent.h"
#include "app/commands/FolvaneApp.PdfA.h"
#include "app/commands/FolvaneApp.PdfUA.h"
#include "app/commands/FolvaneApp.PdfUAFigures.h"
#include "app/commands/FolvaneApp.Prepress.h"
#include "app/commands/FolvaneApp.Print.h"
#include "app/commands/FolvaneApp.Signing.h"
#include "app/commands/FolvaneApp.TextToPaths.h"
#include "app/document/FolvaneApp.Certs.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/report/ombReport.Rendering.DisplayList.h"
#include "app/report/ombReport.Rendering.Skia.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.Main.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "einvoice/xml/ombEInvoice.Xml.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/crypto/Folvane.CryptoPkcs12.h"
#include "pdf/crypto/Folvane.CryptoPubSec.h"
#include "pdf/crypto/Folvane.CryptoX509.h"
#include "pdf/pdfa/Folvane.PdfA.h"
#include "pdf/prepress/Folvane.PrintMarks.h"
#include "pdf/prepress/Folvane.XVersion.h"
#include "pdf/text/Folvane.Text.h"
#include "pdf/tools/Folvane.Optimize.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <functional>

namespace {

// Create, the signing step and the recipient encryption use this same password, so the ID file
// written once can be opened by each of them.
const QString kIdPassword = QStringLiteral("Wegwarte");

// A page without a text object yields an empty string, so callers can test for missing text
// without a null check. The pointer is not freed here.
QString PageText(TfvDocument& ADoc, int32_t APage)
{
  TpdfPageText* text = ADoc.PageText(APage);
  return text ? text->Text() : QString();
}

// The caller owns the document. A file that cannot be opened raises an Exception naming the path,
// and errors from LoadPdf pass through to the caller as well.
std::unique_ptr<TfvDocument> LoadFile(const QString& APath, const QString& APassword = QString())
{
  QFile file(APath);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("%1 lässt sich nicht lesen.").arg(APath));
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(APath, file.readAll(), APassword);
  return doc;
}

// A GLN: twelve digits and the GS1 check digit.
QString Gln(const QString& ATwelve)
{
  int sum = 0;
  // Counts from the right with weights 3, 1, 3 and so on. For 401234500000 the products are 5, 12,
  // 3, 6, 1 and 4, in sum 31, so the check digit is 9. The argument must hold twelve digits, as
  // the index starts at 11.
  for (int i = 0; i < 12; ++i) sum += (ATwelve[11 - i].digitValue()) * (i % 2 == 0 ? 3 : 1);
  // The outer remainder turns 10 into 0 when the sum is already a multiple of ten; without it two
  // digits would be appended.
  return ATwelve + QString::number((10 - sum % 10) % 10);
}

// The digital ID file of the case, owner-only while it exists and gone when the case ends.
class TfvIdFile {
public:
  // Stores just the path; the file appears with Create. The object can therefore stand before work
  // that may throw, because removing a file that does not exist does no harm.
  explicit TfvIdFile(QString APath) : FPath(std::move(APath)) {}
  ~TfvIdFile() { QFile::remove(FPath); }
  TfvIdFile(const TfvIdFile&) = delete;
  TfvIdFile& operator=(const TfvIdFile&) = delete;
  void Create()
  {
    // The mask takes away group and other rights at the moment the file is created, not
    // afterwards. It applies to the whole process, so both ways out of this method must put the
    // old one back.
    const mode_t old = umask(077);
    try {
      FvCreateDigitalId(QStringLiteral("Selbsttest Unterzeichner"), QStringLiteral("Erfundene Firma"),
                        QStringLiteral("selbsttest@example.org"), FPath, kIdPassword);
    } catch (...) {
      // Restored before the exception travels on; files written later in the run would otherwise
      // also be closed to group and others.
      umask(old);
      throw;
    }
    umask(old);
    // Sets the final rights explicitly, independent of the mode with which the file was created.
    QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  const QString& Path() const { return FPath; }

private:
  QString FPath;
};

void FirstHalf(TfvSelfTest& T, TfvDocument& D2, const TfvIdFile& AId, bool AGuarded);
void SecondHalf(TfvSelfTest& T, TfvDocument& D2, const TfvIdFile& AId);

// Hands the PDF/A-2u document back through AD2. Both later halves go on working with it, so the
// changes made here, including tags and alternative texts, are part of their starting point.
void PdfAAndAccessibility(TfvSelfTest& T, std::unique_ptr<TfvDocument>& AD2)
{
  const int choices = int(FvPdfAChoices().size());
  // Ties the list offered to the user to the list of flavours, so a new flavour without a choice
  // text shows up here.
  T.Check(choices == int(PdfAFlavours().size()), QString::asprintf("eine Auswahl je Variante (%d)", choices));
  const TpdfAFlavour f = TpdfAFlavour::Make(2, u'U');
  const QString choice = FvPdfAChoice(f);
  T.Check(choice.startsWith(f.Name()), QStringLiteral("Auswahltext beginnt mit dem Namen: ") + choice);
  TpdfAFlavour read;
  // Round trip: the text made from a flavour must lead back to the same code. The bare short code
  // is accepted as well, and unknown text must return false.
  T.Check(FvPdfAFlavourOf(choice, read) && read.Code() == f.Code(), QStringLiteral("Auswahltext -> Variante"));
  T.Check(FvPdfAFlavourOf(QStringLiteral("3b"), read) && read.Code() == u"3b", QStringLiteral("Kürzel 3b"));
  T.Check(!FvPdfAFlavourOf(QStringLiteral("keine Variante"), read), QStringLiteral("unbekannter Text abgelehnt"));
  {
    std::unique_ptr<TfvDocument> d1 = T.LoadTestPdf(QStringLiteral("pdfa-3b.pdf"));
    // The fresh test document names no flavour, so this establishes the default that the following
    // FvMakePdfA call without a flavour relies on.
    T.Check(FvPdfAFlavourOfDoc(*d1).Code() == u"3b", QStringLiteral("ohne Angabe: PDF/A-3b"));
    QString s = FvMakePdfA(*d1);
    T.Check(s.contains(QLatin1String("Keine Befunde (PDF/A-3b")), QStringLiteral("PDF/A-3b hergestellt: ") + s);
    TpdfAFlavour claimed;
    // Reads the claim from the metadata of the PDF itself, so it does not depend on the wording of
    // the report.
    T.Check(PdfAFlavourOfDocument(*d1->Pdf(), claimed) && claimed.Code() == u"3b",
            QStringLiteral("Metadaten nennen PDF/A-3b"));
    // No flavour is passed this time: the check has to follow what the metadata now claims.
    s = FvCheckPdfA(*d1);
    T.Check(s.contains(QLatin1String("Keine Befunde (PDF/A-3b")), QStringLiteral("Prüfung nach Metadaten: ") + s);
    FvWriteFileAtomic(T.OutFile(QStringLiteral("pdfa-3b.pdf")), d1->SaveToBytes());
  }
  AD2 = T.LoadTestPdf(QStringLiteral("pdfa-2u.pdf"));
  TfvDocument& d2 = *AD2;
  // Here the flavour is given, and it differs from the default 3b, so a call that ignored the
  // argument would be caught.
  QString s = FvMakePdfA(d2, f);
  T.Check(s.contains(QStringLiteral("Keine Befunde (") + f.Name()), f.Name() + QStringLiteral(" hergestellt: ") + s);
  T.Check(FvPdfAFlavourOfDoc(d2).Code() == f.Code(), QStringLiteral("Variante laut Metadaten: ") + f.Name());
  s = FvCheckPdfA(d2, f);
  T.Check(s.contains(QStringLiteral("Keine Befunde (") + f.Name()),
          QStringLiteral("Prüfung gegen ") + f.Name() + QStringLiteral(": ") + s);
  // The PDF/A-2u copy as made, for the outside readers of its metadata and fonts.
  FvWriteFileAtomic(T.OutFile(QStringLiteral("pdfa-2u.pdf")), d2.SaveToBytes());
  // Must run before FvMakePdfUA. The document still lacks a structure tree at this point, and the
  // check has to say so.
  s = FvCheckPdfUA(d2);
  T.Check(s.contains(QLatin1String("PDF/UA-1")) && s.contains(QLatin1String("/StructTreeRoot")),
          QStringLiteral("PDF/UA-Prüfung meldet fehlende Struktur: ") + s);
  const QStringList languages = FvPdfUALanguageChoices();
  T.Check(languages.size() > 19, QStringLiteral("Sprachen zur Auswahl"));
  // The test for an empty list comes first, because first() must not be called on an empty list.
  T.Check(!languages.isEmpty() && FvPdfUALanguageOf(languages.first()) == u"de-DE",
          QStringLiteral("Sprachkennung aus der Auswahl"));
  s = FvMakePdfUA(d2, QStringLiteral("de-DE"), QStringLiteral("Testtitel"));
  // Findings are tolerated here if figures still lack an alternative text, as nobody can derive
  // that text from the file. The next step supplies it, and the final check then allows no
  // findings at all.
  T.Check(s.contains(QLatin1String("Keine Befunde (PDF/UA-1")) || !FvFiguresWithoutAlt(d2).empty(),
          QStringLiteral("barrierefrei gemacht: ") + s);
  FvSetFigureAlts(d2, {QStringLiteral("Abbildung im Selbsttest")});
  T.Check(FvFiguresWithoutAlt(d2).empty(), QStringLiteral("Alternativtexte gesetzt"));
  s = FvCheckPdfUA(d2);
  T.Check(s.contains(QLatin1String("Keine Befunde (PDF/UA-1")), QStringLiteral("danach PDF/UA-1 ohne Befunde"));
}

// Runs one step of the first half. Unguarded, an exception ends the case (the normal run);
// guarded (a damaged file), it becomes a failed check with its message and the next step runs.
void Step(TfvSelfTest& T, bool AGuarded, const QString& AName, const std::function<void()>& AStep)
{
  if (!AGuarded) {
    AStep();
    return;
  }
  // Takes in the application's own Exception type. Anything else still leaves the step and ends
  // the run of this half, also in guarded mode.
  try {
    AStep();
  } catch (const Exception& e) {
    T.Check(false, AName + QStringLiteral(": ") + QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message());
  }
}

// The steps share D2 and run in a fixed order, each on the document the previous one left. Calls
// that do not touch D2 stand outside Step, since a damaged file cannot affect them. The lambdas
// capture by reference, which is fine because Step runs them at once.
void FirstHalf(TfvSelfTest& T, TfvDocument& D2, const TfvIdFile& AId, bool AGuarded)
{
  auto P = [&T](const QString& AName) { return T.OutFile(AName); };
  const TfvAnnotStyle style = TfvAnnotStyle::Default();
  // The damaged file's run leaves its own files.
  const QString tag = AGuarded ? QStringLiteral("beschaedigt-") : QString();

  T.Progress(QStringLiteral("    · Schwärzen"));
  Step(T, AGuarded, QStringLiteral("Suchen und schwärzen"), [&] {
    // A search without a hit must report 0 and not fail.
    T.Check(FvSearchRedact(D2, {QStringLiteral("zzz-nicht-vorhanden")}, 0) == 0,
            QStringLiteral("Suchen und schwärzen ohne Treffer"));
  });
  Step(T, AGuarded, QStringLiteral("Bereich schwärzen"), [&] {
    // The area holds the second line of the first page, so its text must be gone afterwards.
    const QString redacted =
        FvRedactContent(D2, 0, {TpdfRect::Create(0, 0, 50, 50), TpdfRect::Create(60, 690, 520, 712)});
    T.Check(redacted.contains(QStringLiteral("Geschwärzt")), QStringLiteral("Bereich geschwärzt: ") + redacted);
  });
  Step(T, AGuarded, QStringLiteral("Verborgenes entfernen"), [&] {
    T.Check(!FvSanitize(D2).isEmpty(), QStringLiteral("Verborgenes entfernt"));
    // Saved after both the redaction and the clean-up, so the file shows their combined result.
    FvWriteFileAtomic(P(tag + QStringLiteral("geschwaerzt.pdf")), D2.SaveToBytes());
  });

  T.Progress(QStringLiteral("    · Formulare"));
  Step(T, AGuarded, QStringLiteral("Formulare"), [&] {
    TpdfNewField field =
        TpdfNewField::Create(ftText, QStringLiteral("Selbsttest"), 0, TpdfRect::Create(50, 50, 200, 70));
    // Two decimals make this a number field, which is what the later test of the value conversion
    // depends on.
    field.Decimals = 2;
    FvAddFormField(D2, field);
    T.Check(FvFormFieldNames(D2).join(u';').contains(QLatin1String("Selbsttest")), QStringLiteral("Feld angelegt"));
    // The value is entered with a decimal comma, yet the exported XFDF must hold a point: "1234,5"
    // becomes a number beginning with "1234.5".
    FvSetField(D2, QStringLiteral("Selbsttest"), QStringLiteral("1234,5"), false);
    FvWriteFileAtomic(P(tag + QStringLiteral("formular.pdf")), D2.SaveToBytes());
    const QByteArray xfdf = FvExportFormData(D2, fdXfdf, QStringLiteral("test.pdf"));
    T.Check(QString::fromUtf8(xfdf).contains(QLatin1String("1234.5")), QStringLiteral("Zahlenwert und XFDF-Export"));
    // The update looks the field up by its old name and gives it the new one from the structure.
    field.Name = QStringLiteral("Selbsttest2");
    field.Tooltip = QStringLiteral("Hinweis");
    FvUpdateFormField(D2, QStringLiteral("Selbsttest"), field);
    FvSetFormTabOrder(D2, toRows);
    // The XFDF was exported before the renaming and still names "Selbsttest". No field has that
    // name now, so the import must report 0 filled fields.
    T.Check(FvImportFormData(D2, xfdf) == 0, QStringLiteral("Import ohne passendes Feld"));
    FvDeleteFormField(D2, QStringLiteral("Selbsttest2"));
    // Expects an empty list, so the document must not bring form fields of its own.
    T.Check(FvFormFieldNames(D2).isEmpty(), QStringLiteral("Feld gelöscht"));
  });
  // How many fields are recognised depends on the page content, so a result of 0 is accepted too.
  Step(T, AGuarded, QStringLiteral("Felder erkennen"),
       [&] { T.Check(FvDetectFormFields(D2) >= 0, QStringLiteral("Felder erkennen")); });

  T.Progress(QStringLiteral("    · Signatur"));
  Step(T, AGuarded, QStringLiteral("Signatur"), [&] {
    // Receives the content of the ID file during FvFileSigner. Its certificates are released at
    // the end of the step, after signing and verification.
    TpdfPkcs12 k;
    const TpdfSigner signer = FvFileSigner(AId.Path(), kIdPassword, k);
    // An unsigned field is added first, to the right of the later signature: it spans x from 300
    // to 500, the signature 50 to 250.
    T.Check(!FvAddSigField(D2, 0, TpdfRect::Create(300, 50, 500, 110)).isEmpty(),
            QStringLiteral("Signaturfeld angelegt"));
    TpdfSignOptions options = TpdfSignOptions::Default();
    options.Rect = TpdfRect::Create(50, 50, 250, 110);
    const QByteArray signedBytes = FvSignDocument(D2, signer, options);
    // Signing returns new bytes, so D2 has to be reloaded from them before it can be verified. The
    // file is likewise written from these bytes, because saving D2 anew could change what the
    // signature covers.
    D2.ReloadFrom(signedBytes, D2.Password());
    FvWriteFileAtomic(P(tag + QStringLiteral("signiert.pdf")), signedBytes);
    const std::vector<TpdfSignatureInfo> sigs = FvVerifySignatures(D2, false);
    // Exactly one signature is expected although the document also holds the empty field. Digest
    // and signature are separate tests: the first covers the content, the second the signature
    // value.
    T.Check(sigs.size() == 1 && sigs[0].DigestValid && sigs[0].SignatureValid, QStringLiteral("Signatur gültig"));
    T.Check(!FvSignatureSummary(sigs).isEmpty(), QStringLiteral("Signatur-Kurzfassung"));
    k.FreeCertificates();
  });
  T.Check(FvTrustedCertificates() != nullptr, QStringLiteral("Vertrauensanker geladen"));
  T.Check(FvIntermediateCertificates() != nullptr, QStringLiteral("Zwischenzertifikate geladen"));
  QString tokenError;
  // Missing softhsm2 is reported by the signature case; the store is read either way.
  FvSelfTestTokenFolder(T.OutFile(QStringLiteral("softhsm")), tokenError);
  // What the store holds differs between machines, so no number is checked. The call has to
  // succeed, and freeing must leave the list empty.
  std::vector<TfvStoreId> ids = FvStoreIds();
  FvFreeStoreIds(ids);
  T.Check(ids.empty(), QStringLiteral("Zertifikatsspeicher gelesen"));

  T.Progress(QStringLiteral("    · Umwandeln"));
  for (const char* format : {"docx", "xlsx", "pptx", "html", "txt", "png"}) {
    const QString f = QString::fromLatin1(format);
    // pptx is this system's own addition: LibreOffice reads all three office exports.
    Step(T, AGuarded, QStringLiteral("Export ") + f, [&] {
      // Page 0 alone is exported, hence one file per format. The file name carries the tag, so a
      // guarded run does not overwrite the files of the normal one.
      T.Check(FvExportDocument(D2, f, P(tag + QStringLiteral("export.") + f), 72, {0}).size() == 1,
              QStringLiteral("Export ") + f);
    });
  }
  T.Check(!FvConvertToPdf(QStringLiteral("notiz.txt"), QStringLiteral("Hallo Welt").toUtf8()).isEmpty(),
          QStringLiteral("Text in PDF"));
  Step(T, AGuarded, QStringLiteral("PDF bleibt PDF"), [&] {
    // An empty result tells the caller that the input is already a PDF and can be used as it is.
    T.Check(FvConvertToPdf(QStringLiteral("x.pdf"), D2.SaveToBytes()).isEmpty(), QStringLiteral("PDF bleibt PDF"));
  });
  Step(T, AGuarded, QStringLiteral("Bilder in PDF"), [&] {
    // Reads the image that the last round of the export loop wrote, so this step has to follow the
    // loop and use the same tag.
    T.Check(!FvImagesToPdf({P(tag + QStringLiteral("export.png"))}).isEmpty(), QStringLiteral("Bilder in PDF"));
  });

  T.Progress(QStringLiteral("    · Kommentare"));
  // The point (150, 101) lies just 1 away from the line between (100, 100) and (200, 100), less
  // than the limit of 3, and is dropped. The three corners remain.
  const std::vector<TpdfPoint> q =
      FvSimplifyPoints({TpdfPoint{100, 100}, TpdfPoint{150, 101}, TpdfPoint{200, 100}, TpdfPoint{150, 180}}, 3);
  T.Check(q.size() == 3, QStringLiteral("Linienzug vereinfacht"));
  Step(T, AGuarded, QStringLiteral("Kommentare"), [&] {
    // Centimetres per point: 2.54 / 72. The distance below runs from x = 50 to x = 122, which is
    // 72 points or 2.54 cm.
    constexpr double kCmPerPoint = 0.035277777777777776;
    // The returned value identifies this polygon; the reply and the review state further down are
    // attached to it.
    const int32_t poly = FvAddPolygon(D2, 0, q, true, true, style);
    FvAddPolygon(D2, 0, q, false, false, style);
    FvAddDistance(D2, 0, TpdfPoint{50, 50}, TpdfPoint{122, 50}, kCmPerPoint, QStringLiteral("cm"), style);
    FvAddAreaMeasure(D2, 0, q, kCmPerPoint, QStringLiteral("cm"), style);
    FvAddCallout(D2, 0, TpdfPoint{100, 300}, TpdfPoint{200, 350}, QStringLiteral("Legende"), style);
    FvAddCaret(D2, 0, TpdfPoint{100, 400}, QStringLiteral("eingefügt"), style);
    FvAddReplaceText(D2, 0, {TpdfRect::Create(100, 420, 200, 432)}, QStringLiteral("ersetzt"), style);
    T.Check(FvAddReply(D2, 0, poly, QStringLiteral("Antwort")) > 0, QStringLiteral("Antwort"));
    T.Check(FvSetReviewState(D2, 0, poly, rsAccepted) > 0, QStringLiteral("Status"));
    const QByteArray comments = FvExportComments(D2);
    T.Check(comments.size() > 100, QStringLiteral("Kommentare exportiert"));
    // The comments are imported into the document they came from, which shows that the export can
    // be read back.
    T.Check(FvImportComments(D2, comments) > 0, QStringLiteral("Kommentare importiert"));
    // Has to be the last comment step: flattening turns comments into page content, and the export
    // would then find none of them.
    T.Check(FvFlattenComments(D2) > 0, QStringLiteral("Kommentare fixiert"));
  });
  Step(T, AGuarded, QStringLiteral("Vergleich"), [&] {
    QByteArray report;
    // Comparing a document with itself finds no differences, but a report must still be produced.
    FvCompareDocuments(D2, D2, &report);
    T.Check(!report.isEmpty(), QStringLiteral("Vergleich"));
  });
}

// Needs D2 as the first half left it and the ID file on disk. Nothing is guarded here: an
// exception ends the case. Steps that would alter the document work on copies or on files of their
// own.
void SecondHalf(TfvSelfTest& T, TfvDocument& D2, const TfvIdFile& AId)
{
  auto P = [&T](const QString& AName) { return T.OutFile(AName); };
  TfvMainForm& F = *T.Form();

  T.Progress(QStringLiteral("    · Stapel"));
  FvWriteFileAtomic(P(QStringLiteral("aktion-ein.pdf")), D2.SaveToBytes());
  TfvAction a = TfvAction::Default();
  a.Name = QStringLiteral("Selbsttest-Aktion");
  a.PageNumbers = true;
  a.Watermark = QStringLiteral("TEST");
  a.Suffix = QStringLiteral("_aus");
  FvSaveAction(a);
  T.Check(FvActionNames().contains(QStringLiteral("Selbsttest-Aktion")), QStringLiteral("Aktion gespeichert"));
  // Loaded back by name before it runs, so the settings that take effect are the stored ones and
  // not those still in memory.
  a = FvLoadAction(QStringLiteral("Selbsttest-Aktion"));
  const QStringList inputs = FvActionInputs({P(QStringLiteral("aktion-ein.pdf"))});
  const QString summary = FvRunAction(a, inputs, P(QStringLiteral("aktion-aus")));
  // The suffix goes between base name and extension: aktion-ein.pdf becomes aktion-ein_aus.pdf in
  // the target folder.
  T.Check(QFile::exists(P(QStringLiteral("aktion-aus/aktion-ein_aus.pdf"))),
          QStringLiteral("Aktion ausgeführt: ") + summary);
  // Removes the stored action again, so the run leaves no entry in the list of actions.
  FvDeleteAction(QStringLiteral("Selbsttest-Aktion"));

  T.Progress(QStringLiteral("    · Broschüre"));
  TfvPrintLayout layout;
  layout.Arrange = paBooklet;
  {
    std::unique_ptr<TzrRenderedReport> sheets = FvBuildPrintReport(D2, 0, 0, 72, layout);
    // A booklet sheet has a front and a back, so the number of rendered sides must be even, with a
    // blank side where pages run out.
    T.Check(sheets && sheets->Count() >= 1 && sheets->Count() % 2 == 0,
            QStringLiteral("Broschüre: Blattseiten paarweise"));
    // No printer: the sheets are printed to a file.
    if (sheets) ZrWritePdf(*sheets, P(QStringLiteral("broschuere.pdf")), 150);
    // The source is saved next to the printed booklet, so the two can be compared from outside.
    FvWriteFileAtomic(P(QStringLiteral("broschuere-quelle.pdf")), D2.SaveToBytes());
  }
  TpdfOptimizeReport optimizeReport;
  const QByteArray optimized = FvOptimize(D2, TpdfOptimizeOptions{}, optimizeReport);
  T.Check(!optimized.isEmpty(), QStringLiteral("Optimieren"));

  T.Progress(QStringLiteral("    · Druckvorstufe"));
  {
    TfvDocument d3;
    // Loads a copy from the bytes of D2, because the boxes, colours and marks changed below must
    // not reach the later steps that use D2. The path merely names the document; druck.pdf is not
    // read.
    d3.LoadPdf(P(QStringLiteral("druck.pdf")), D2.SaveToBytes(), D2.Password());
    const QStringList versions = FvXVersionChoices();
    T.Check(!versions.isEmpty() && FvXVersionOf(versions.first()) == pxX1a, QStringLiteral("PDF/X-Auswahl"));
    T.Progress(QStringLiteral("      · Preflight"));
    T.Check(!FvPreflight(d3, pxNone, 300, 150).isEmpty(), QStringLiteral("Preflight"));
    T.Progress(QStringLiteral("      · Druckrahmen"));
    FvSetPrintBoxes(d3, 3);
    T.Progress(QStringLiteral("      · CMYK"));
    FvConvertCmyk(d3, false, {});
    T.Progress(QStringLiteral("      · Druckmarken"));
    FvAddPrinterMarks(d3, TpdfPrinterMarks{});
    T.Progress(QStringLiteral("      · PDF/X-4"));
    // Works on the result of the three changes before it, so boxes, CMYK colours and marks are
    // already in the document.
    QString s = FvMakePdfX(d3, pxX4, {}, 3.0, false);
    // Looks for a finding marked as an error, in the current interface language. Other findings
    // may appear in the report without failing the check.
    T.Check(!s.contains(FvTr(QStringLiteral("FEHLER")) + QStringLiteral(" [")),
            QStringLiteral("PDF/X-4 erzeugt: ") + s.replace(QStringLiteral("\r\n"), QStringLiteral(" | ")));
    T.Progress(QStringLiteral("      · PDF/X-Bytes"));
    const QByteArray x = FvPdfXBytes(d3);
    FvWriteFileAtomic(P(QStringLiteral("druck-x4.pdf")), x);
    // Parses the written bytes afresh, which shows that the version is in the file and not just in
    // the open document.
    const std::unique_ptr<TpdfDocument> reopened = TpdfDocument::LoadFromBytes(x);
    T.Check(PdfDetectXVersion(*reopened) == pxX4, QStringLiteral("PDF/X-4 gespeichert"));
  }

  T.Progress(QStringLiteral("      · Schriften in Pfade"));
  {
    FvWriteSelfTestPdf(P(QStringLiteral("pfade.pdf")));
    std::unique_ptr<TfvDocument> d4 = LoadFile(P(QStringLiteral("pfade.pdf")));
    // Makes sure there is text to lose; otherwise the empty page after the conversion would prove
    // nothing.
    T.Check(PageText(*d4, 0).contains(QLatin1String("Seite 1")), QStringLiteral("Pfade: vorher Text vorhanden"));
    // Page indexes start at 0: the list names the first page, and the second, index 1, serves as
    // the untouched counterpart.
    T.Check(!FvConvertTextToPaths(*d4, {0}).isEmpty(), QStringLiteral("Pfade: Bericht"));
    T.Check(PageText(*d4, 0).trimmed().isEmpty(), QStringLiteral("Pfade: Seite 1 ohne Text"));
    T.Check(PageText(*d4, 1).contains(QLatin1String("Seite 2")), QStringLiteral("Pfade: nicht gewählte Seite unverändert"));
    // A single undo step must bring the text back, so the conversion has to be recorded as one
    // change.
    d4->Undo();
    T.Check(PageText(*d4, 0).contains(QLatin1String("Seite 1")), QStringLiteral("Pfade: Rückgängig stellt den Text wieder her"));
  }
  FvWriteSelfTestPdf(P(QStringLiteral("pfade2.pdf")));
  T.Exec(QStringLiteral("file.openpath:") + P(QStringLiteral("pfade2.pdf")));
  // The command takes two entries in this order: the first confirms the conversion, the second
  // acknowledges its report.
  FvScriptAnswer({QStringLiteral("ja")});
  FvScriptAnswer({});  // the conversion's report
  T.Exec(QStringLiteral("prepress.textpaths"));
  T.Check(PageText(T.Doc(), 0).trimmed().isEmpty(), QStringLiteral("Pfade: Ribbon-Befehl wandelt um"));
  // With conversions made as a copy the source stays open beside the copy: close both.
  while (F.ActiveTab() && F.ActiveTab()->Doc && F.ActiveTab()->Doc->FileName().contains(QLatin1String("pfade2"))) {
    // With the mark for unsaved changes removed, closing has no reason to ask about saving, and no
    // scripted answer is waiting for such a question.
    T.Doc().SetModified(false);
    T.Exec(QStringLiteral("file.close"));
  }

  T.Progress(QStringLiteral("    · Linearisieren"));
  const QByteArray linear = FvLinearizeBytes(D2.SaveToBytes(), QString());
  FvWriteFileAtomic(P(QStringLiteral("linear.pdf")), linear);
  // The linearisation dictionary belongs in the first object of the file, so looking at the start
  // is enough.
  T.Check(QString::fromLatin1(linear.left(400)).contains(QLatin1String("/Linearized")), QStringLiteral("Linearisieren"));

  T.Progress(QStringLiteral("    · Rechnungs-Editor"));
  // The IDs differ in their last digit, which belongs to the two check digits, so the second one
  // must be refused.
  T.Check(FvLeitwegIdValid(QStringLiteral("991-33333TEST-33")) && !FvLeitwegIdValid(QStringLiteral("991-33333TEST-34")),
          QStringLiteral("Leitweg-ID"));
  const QString gln = Gln(QStringLiteral("401234500000"));
  QString wrongGln = gln;
  // Raises the check digit by one and wraps at ten: the 9 of 4012345000009 becomes 0. The rest
  // stays valid, so a refusal can come from the check digit alone.
  wrongGln[12] = QChar(u'0' + (gln[12].digitValue() + 1) % 10);
  // The prefix selects the rule for the rest: 0088 stands for a GLN and 0204 for a Leitweg-ID,
  // which is why the buyer reference can serve as an address.
  T.Check(FvPeppolIdValid(QStringLiteral("0088:") + gln) && !FvPeppolIdValid(QStringLiteral("0088:") + wrongGln) &&
              FvPeppolIdValid(QStringLiteral("0204:991-33333TEST-33")),
          QStringLiteral("Peppol-ID"));
  TfvInvoiceDraft e = TfvInvoiceDraft::Default();
  const double today = FvDaysOf(QDate::currentDate());
  // Dates are counted in days, so the due date is today plus 14. The number must be empty, as the
  // user has to assign it.
  T.Check(e.TypeCode == u"380" && e.Currency == u"EUR" && e.Seller.Country == u"DE" && e.Buyer.Country == u"DE" &&
              e.IssueDate == today && e.DueDate == today + 14 && e.Number.isEmpty(),
          QStringLiteral("Entwurf: Rechnung in EUR, Deutschland, heute, fällig in 14 Tagen"));
  // The entries go beyond a minimal invoice because XRechnung also demands the buyer reference, a
  // seller contact with phone and e-mail, and electronic addresses for both sides.
  e.Number = QStringLiteral("ST-2026-001");
  e.BuyerReference = QStringLiteral("991-33333TEST-33");
  e.Seller.Name = QStringLiteral("Erfundene Firma GmbH");
  e.Seller.Street = QStringLiteral("Musterweg 1");
  e.Seller.PostCode = QStringLiteral("10115");
  e.Seller.City = QStringLiteral("Berlin");
  e.Seller.VatId = QStringLiteral("DE136874250");
  e.Seller.Email = QStringLiteral("rechnung@example.org");
  e.Seller.Phone = QStringLiteral("+49 30 1234567");
  e.Seller.Contact = QStringLiteral("Erika Muster");
  e.Seller.ElectronicAddress = QStringLiteral("0088:") + gln;
  e.Iban = QStringLiteral("DE56120300001029384756");
  e.Buyer.Name = QStringLiteral("Beispielamt");
  e.Buyer.Street = QStringLiteral("Amtsplatz 2");
  e.Buyer.PostCode = QStringLiteral("20095");
  e.Buyer.City = QStringLiteral("Hamburg");
  e.Buyer.Email = QStringLiteral("eingang@example.org");
  e.Buyer.ElectronicAddress = QStringLiteral("0204:991-33333TEST-33");
  // One position per line, its parts separated by semicolons: description, quantity, unit code,
  // price and VAT rate. The price has a decimal comma, and the two different rates make the tax
  // breakdown more than a single entry.
  e.Lines = QStringLiteral("Beratung; 2; HUR; 95,50; 19\r\nFachbuch; 1; C62; 30; 7");
  T.Check(FvCheckDraftLines(e.Lines).isEmpty(), QStringLiteral("Positionen lesbar"));
  T.Check(!FvCheckDraftLines(QStringLiteral("nur Text")).isEmpty(), QStringLiteral("Positionen fehlerhaft erkannt"));
  // Inside the run's own folder: a fixed name in the shared temporary folder would be shared
  // by runs side by side.
  const QString folder = P(QStringLiteral("folvane-selftest-rechnungen"));
  // Clears what an aborted earlier run may have left, since the folder check below expects exactly
  // four files.
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  for (int i = 0; i < 4; ++i) {
    QString ext, validation;
    // The loop index selects the output kind, 0 to 3. The call fills in the matching file
    // extension and the validation text, which must be the message for a valid invoice.
    const QByteArray bytes = FvCreateInvoice(e, TfvInvoiceOutput(i), ext, validation);
    T.Check(!bytes.isEmpty() && validation == FvTr(QStringLiteral("Die Rechnung ist gültig (EN 16931).")),
            QStringLiteral("Rechnung erstellt: ") + validation);
    FvWriteFileAtomic(QDir(folder).filePath(QStringLiteral("r%1%2").arg(i).arg(ext)), bytes);
    // The invoices stay in the output folder for the outside validators.
    FvWriteFileAtomic(P(QStringLiteral("rechnung-%1%2").arg(i).arg(ext)), bytes);
  }
  int valid = 0, total = 0;
  FvBatchValidateInvoices(folder, false, valid, total);
  // Both counters are compared: total shows that each of the four files was recognised as an
  // invoice, valid that each passed.
  T.Check(valid == 4 && total == 4, QString::asprintf("Ordnerprüfung %d/%d", valid, total));
  {
    const std::unique_ptr<TeiInvoice> invoice = FvInvoiceFromDraft(e, ioXRechnungCii);
    // The way back from the finished invoice to a draft must keep the positions, so an existing
    // invoice can be edited again.
    T.Check(FvDraftFromInvoice(*invoice).Lines.contains(QLatin1String("Fachbuch")), QStringLiteral("Entwurf aus Rechnung"));
  }
  // The working folder goes, while the copies named rechnung-0 to rechnung-3 stay.
  QDir(folder).removeRecursively();

  T.Progress(QStringLiteral("    · Empfänger-Verschlüsselung"));
  {
    QFile idFile(AId.Path());
    if (!idFile.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Digitale ID fehlt."));
    TpdfPkcs12 k2 = PdfReadPkcs12(idFile.readAll(), kIdPassword);
    // The certificate pointer is borrowed from k2, which must keep its certificates until the
    // identity is no longer in use.
    const QByteArray b = FvEncryptForRecipients(D2, {k2.Certificates.front().get()}, {ppPrint});
    FvWriteFileAtomic(P(QStringLiteral("empfaenger.pdf")), b);
    // The recipient's certificate, for the outside reader of the envelope.
    FvWriteFileAtomic(P(QStringLiteral("empfaenger.cer")), k2.Certificates.front()->Raw());
    // Registers certificate and key for the whole program, so the load below can open the file
    // without being handed either. The registration must be cleared on each way out, or later
    // loads would still find an identity whose certificates have been freed.
    PdfUsePubSecIdentity(*k2.Certificates.front(), k2.Key);
    bool opened = false;
    try {
      const std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(b);
      opened = doc && doc->PageCount() > 0;
    } catch (...) {
      PdfClearRecipientDecryptors();
      throw;
    }
    // Cleared before the check is made and before the certificates are released; the result is
    // kept in a variable until then.
    PdfClearRecipientDecryptors();
    T.Check(opened, QStringLiteral("mit Zertifikat verschlüsselt und geöffnet"));
    k2.FreeCertificates();
  }
  // A recipient certificate that came with the test data gets a copy of its own: whoever
  // holds its key (never this run) opens it with an outside tool.
  QFile recipient(T.Data().isEmpty() ? QString() : QDir(T.Data()).filePath(QStringLiteral("empfaenger.cer")));
  // This input is optional. Without a test data folder the path is empty and opening fails, so the
  // block is skipped without a failed check.
  if (recipient.open(QIODevice::ReadOnly)) {
    const std::vector<std::unique_ptr<TpdfCertificate>> certs = PdfReadCertificates(recipient.readAll());
    T.Check(!certs.empty(), QStringLiteral("Empfängerzertifikat der Testdaten lesbar"));
    if (!certs.empty()) {
      // Encrypts for the first certificate of the file. The run cannot open the result, so it
      // checks just that bytes were produced.
      const QByteArray c = FvEncryptForRecipients(D2, {certs.front().get()}, {ppPrint});
      FvWriteFileAtomic(P(QStringLiteral("empfaenger-testdaten.pdf")), c);
      T.Check(!c.isEmpty(), QStringLiteral("für das Zertifikat der Testdaten verschlüsselt"));
    }
  }
}

// Independent of the document used by both halves: it works with a built-in invoice and a fresh
// test PDF.
void EInvoices(TfvSelfTest& T)
{
  T.Progress(QStringLiteral("    · E-Rechnung"));
  QStringList notes;
  const std::unique_ptr<TeiInvoice> invoice = FvSelfTestInvoice();
  QByteArray x = FvConvertInvoice(*invoice, epFacturXEN16931, &notes);
  {
    const std::unique_ptr<TeiXmlDocument> xml = TeiXmlDocument::Parse(x);
    T.Check(EiDetectSyntax(xml.get()) == esCii, QStringLiteral("umgewandelt nach CII"));
  }
  // The order of the two conversions matters: x ends up holding the UBL version, which is embedded
  // further down.
  x = FvConvertInvoice(*invoice, epXRechnungUbl, &notes);
  {
    const std::unique_ptr<TeiXmlDocument> xml = TeiXmlDocument::Parse(x);
    T.Check(EiDetectSyntax(xml.get()) == esUbl, QStringLiteral("umgewandelt nach UBL"));
  }
  std::unique_ptr<TfvDocument> d5 = T.LoadTestPdf(QStringLiteral("zugferd-direkt.pdf"));
  // Taken before anything is embedded, so the invoice found later must come from FvEmbedInvoice.
  T.Check(FvValidationReport(*d5).contains(QLatin1String("Keine E-Rechnung gefunden.")),
          QStringLiteral("Bericht ohne Rechnung"));
  // Both conversions above may have left notes. The list is emptied so that the note checked below
  // belongs to the embedding.
  notes.clear();
  FvEmbedInvoice(*d5, x, &notes);
  // The UBL input must have been converted on the way in, because a ZUGFeRD file carries its
  // invoice as CII.
  T.Check(d5->HasInvoice() && d5->Validation() && d5->Validation()->IsValid() && d5->InvoiceSyntax() == esCii,
          QStringLiteral("UBL als CII eingebettet, gültig"));
  T.Check(!notes.isEmpty(), QStringLiteral("Hinweis auf die Umwandlung"));
  FvWriteFileAtomic(T.OutFile(QStringLiteral("zugferd-direkt.pdf")), d5->SaveToBytes());
  const QString text = FvValidationReport(*d5);
  T.Check(text.contains(QStringLiteral("Ergebnis: gültig")) && text.contains(QLatin1String("ST-2026-001")),
          QStringLiteral("Prüfbericht (Text)"));
  const QString html = FvValidationReportHtml(*d5);
  T.Check(html.startsWith(QLatin1String("<!doctype html>")) && html.contains(QStringLiteral("Gültig")) &&
              html.contains(QLatin1String("ST-2026-001")),
          QStringLiteral("Prüfbericht (HTML)"));
}

}  // namespace

void FvCaseDocCommands(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  // Declared before any step that may throw, so the destructor removes the ID file however the
  // case ends.
  TfvIdFile id(T.OutFile(QStringLiteral("selbsttest-id.pfx")));
  std::unique_ptr<TfvDocument> d2;
  PdfAAndAccessibility(T, d2);
  // The ID has to exist before the first half signs with it, and the second half reads the same
  // file again.
  id.Create();
  FirstHalf(T, *d2, id, false);
  SecondHalf(T, *d2, id);
  // Releases the large working document, as the e-invoice part does not use it.
  d2.reset();
  EInvoices(T);
}

// Runs the first half alone on a damaged file. A file that does not open counts as one failed
// check, and the function returns without creating an ID.
void FvDocCommandsOnFile(TfvSelfTest& T, const QString& APdf)
{
  T.Progress(QStringLiteral("    · beschädigte Datei: ") + QFileInfo(APdf).fileName());
  std::unique_ptr<TfvDocument> doc;
  try {
    doc = LoadFile(APdf);
  } catch (const Exception& e) {
    T.Check(false, QStringLiteral("Öffnen: ") + QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message());
    return;
  }
  // A file name of its own keeps this ID apart from the one of the normal case, whose destructor
  // would otherwise remove the same file.
  TfvIdFile id(T.OutFile(QStringLiteral("beschaedigt-id.pfx")));
  id.Create();
  FirstHalf(T, *doc, id, true);
}
