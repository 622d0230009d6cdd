// --erfassen over the corpus hybrids with their invoice XML removed (qpdf): drafts that report
// their open errors right, a field-by-field comparison with the removed XML, corrected captures
// whose XML passes the schemas and the CEN XSLT and whose ZUGFeRD PDF pdfdetach, exiftool, qpdf
// and our PDF/A-3 check accept, the OCR road through Tesseract, a learning store held by another
// process, and a set of XML invoices printed in layouts nobody tuned to, captured back.
#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "einvoice/recognize/ombEInvoice.Recognize.Labels.h"
#include "einvoice/recognize/ombLearn.Client.h"
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/ocr/FolvaneApp.Ocr.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Set up once by googletest before the first test runs. Both settings are process-wide, so the
// tests of this program share one configuration directory and one learning store.
class TPrivateConfig : public testing::Environment {
public:
  void SetUp() override
  {
    // The variable belongs to the process environment, which a child process inherits unless it is
    // given another. That is how a started folvane comes to use the same learning store as this
    // test program, and the locked-store test rests on it.
    qputenv("XDG_CONFIG_HOME", FvTestTempDir().toUtf8());
    // The program finds the learning library beside itself; this test program is elsewhere.
    OlSetLibraryPath(QStringLiteral(FV_BINARY_DIR "/libombLearn.so"));
  }
};
// Registering happens while globals are initialised, before the tests start. googletest takes
// ownership of the object and deletes it, so it must not be deleted here.
const auto* const kConfig = testing::AddGlobalTestEnvironment(new TPrivateConfig);

// Run as a separate process for --erfassen and --convert. The other captures call the capture
// functions inside this test program.
const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

// Truth is the invoice read from the PDF before its attachments were removed. Since it is a
// unique_ptr, a THybrid can be moved but not copied.
struct THybrid {
  QString Name;
  QString Plain;  // the PDF without its invoice attachment
  std::unique_ptr<TeiInvoice> Truth;
};

// The corpus hybrids (correct folders), each copied without its attachments by qpdf.
std::vector<THybrid> PlainHybrids(const QString& ADir)
{
  // Done before the loop below, which parses the first embedded invoice.
  FvRegisterInvoiceFormats();
  QStringList paths;
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/zugferd-corpus"), {QStringLiteral("*.pdf")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    // The match is on the whole path, so a PDF counts at whatever depth below a "correct" folder
    // it lies.
    if (p.contains(QStringLiteral("/correct/"))) paths << p;
  }
  // QDirIterator promises no order. Sorting keeps the result the same from run to run, which
  // matters to the OCR test: it takes the first eight files whose names match.
  paths.sort();
  std::vector<THybrid> out;
  for (const QString& path : paths) {
    THybrid h;
    // The name without its last suffix serves three purposes: it names the stripped copy, it
    // labels the case in the hit tables, and the OCR test selects files by its prefix.
    h.Name = QFileInfo(path).completeBaseName();
    try {
      auto doc = TpdfDocument::LoadFromFile(path);
      TeiHybridInfo info;
      h.Truth = EiInvoiceFromPdf(*doc, info);
    } catch (const Exception&) {
      // A PDF that cannot be loaded, or whose embedded invoice cannot be read, is left out without
      // failing. The callers therefore check that at least 20 hybrids remain.
      continue;
    }
    if (!h.Truth) continue;
    QStringList args = {path};
    // qpdf prints one line per attachment, the key first, as in "factur-x.xml -> 8,0". The part
    // before the first arrow is the key that --remove-attachment expects, here "factur-x.xml".
    // Lines without an arrow are not attachments and are passed over.
    const QString list = QString::fromUtf8(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--list-attachments"), path}).Stdout);
    for (const QString& line : list.split(u'\n', Qt::SkipEmptyParts))
      if (line.contains(QStringLiteral(" -> "))) args << QStringLiteral("--remove-attachment=") + line.section(QStringLiteral(" -> "), 0, 0);
    h.Plain = ADir + u'/' + h.Name + QStringLiteral(".pdf");
    // The output path must come last: qpdf reads the input, then the options, then the file to
    // write.
    args << h.Plain;
    // Any exit code but 0 drops the hybrid, including the 3 with which qpdf reports mere warnings.
    if (FvTestRunTool(QStringLiteral("qpdf"), args).ExitCode != 0) continue;
    out.push_back(std::move(h));
  }
  return out;
}

// A date of 0 or below means "not given" and becomes an empty string, which the comparisons read
// as "the XML has no such value".
QString Iso(double ADate) { return ADate > 0 ? EiDateToIso(ADate) : QString(); }
// Brings amounts to two decimals, so 12.5 becomes "12.50". An amount without a value gives an
// empty string and not a zero, which keeps "missing" apart from "0.00".
QString Amount(const TeiDecimal& A) { return A.HasValue() ? A.Round(2).WithScale(2).ToString(2) : QString(); }

// The removed XML's value of a field, as the capture writes it.
QString TruthOf(const TeiInvoice& T, TeiFieldKey AKey)
{
  // An empty result means there is nothing to compare or to fill in: AddCompared then asks for no
  // correction, and Correct leaves the field alone. A key added to one of the compared lists needs
  // a case here, or the default makes it look absent from each invoice.
  switch (AKey) {
    case fkNumber: return T.Id;
    case fkIssueDate: return Iso(T.IssueDate);
    case fkDueDate: return Iso(T.DueDate);
    case fkCurrency: return T.CurrencyCode;
    case fkSellerName: return T.Seller.Name;
    // A VAT id is compared compact: "NL8200.98.395.B.01" is NL820098395B01.
    case fkSellerVatId: return QString(T.Seller.VatId).remove(u' ').remove(u'.').remove(u'-');
    case fkSellerCity: return T.Seller.Address.City;
    case fkSellerPostCode: return T.Seller.Address.PostCode;
    case fkSellerStreet: return T.Seller.Address.Line1;
    case fkBuyerName: return T.Buyer.Name;
    case fkBuyerStreet: return T.Buyer.Address.Line1;
    case fkBuyerPostCode: return T.Buyer.Address.PostCode;
    case fkBuyerCity: return T.Buyer.Address.City;
    // Only the first credit transfer is compared. Its spaces are removed, so an account id written
    // in groups of four equals the compact one.
    case fkIban: return T.Payment.CreditTransfers.empty() ? QString() : QString(T.Payment.CreditTransfers[0].AccountId).remove(u' ');
    case fkNetTotal: return Amount(T.TaxExclusiveAmount);
    case fkTaxTotal: return Amount(T.TaxTotal);
    case fkGrossTotal: return Amount(T.TaxInclusiveAmount);
    case fkPayable: return Amount(T.PayableAmount);
    default: return QString();
  }
}

// Correct also runs over this list, both to fill gaps and to overrule wrong values. A change here
// therefore alters the compared rows and the corrected exports alike. Buyer street, post code and
// city are left out; kUntunedCompared has them.
constexpr TeiFieldKey kCompared[] = {fkNumber,  fkIssueDate, fkDueDate,   fkCurrency,  fkSellerName, fkSellerVatId, fkSellerCity,
                                     fkSellerPostCode, fkBuyerName, fkIban, fkNetTotal, fkTaxTotal, fkGrossTotal, fkPayable};

// Sorts a field for the miss statistics. Currency, names and address parts, post codes included,
// fall under the default and count as text.
TeiMissCauses::TKind KindOf(TeiFieldKey AKey)
{
  switch (AKey) {
    case fkIssueDate:
    case fkDueDate: return TeiMissCauses::mkDate;
    case fkNetTotal:
    case fkTaxTotal:
    case fkGrossTotal:
    case fkPayable: return TeiMissCauses::mkAmount;
    case fkNumber:
    case fkSellerVatId:
    case fkIban: return TeiMissCauses::mkIdentifier;
    default: return TeiMissCauses::mkText;
  }
}

// True for the names and addresses of both parties. The seller's VAT id is not among them,
// although it belongs to a party: KindOf treats it as an identifier.
bool IsPartyField(TeiFieldKey AKey)
{
  return AKey == fkSellerName || AKey == fkSellerStreet || AKey == fkSellerCity || AKey == fkSellerPostCode ||
         AKey == fkBuyerName || AKey == fkBuyerStreet || AKey == fkBuyerPostCode || AKey == fkBuyerCity;
}

// Two texts are equal as numbers or as normalized text. "12.5" and "12.50" agree through the first
// test, which needs both sides to parse; if either does not, as with a date or a city, the
// normalized texts decide.
bool SameValue(const QString& A, const QString& B)
{
  TeiDecimal a, b;
  if (TeiDecimal::TryParse(A, a) && TeiDecimal::TryParse(B, b) && a.Round(2) == b.Round(2)) return true;
  return TeiHitTable::Normalized(A) == TeiHitTable::Normalized(B);
}

// One compared field of a capture into its row; names compare as printed, with a legal form the
// XML leaves out, and an account id that is no IBAN is right when no IBAN is reported ("noIban").
// False when the field needs a correction.
bool AddCompared(TeiHitTable& ATable, TeiFieldKey AKey, const QString& ACase, const QString& ATruth,
                 const QString& AFound)
{
  // An account number such as "12345" is not an IBAN, so the right outcome is an empty field. The
  // row then expects "none", and anything found counts against it. The early return keeps such a
  // case out of the ordinary IBAN row.
  if (AKey == fkIban && !ATruth.isEmpty() && !TeiHitTable::IsIban(ATruth)) {
    ATable.Add(QStringLiteral("noIban"), ACase, QStringLiteral("none"),
               AFound.isEmpty() ? QStringLiteral("none") : AFound);
    return AFound.isEmpty();
  }
  // Only the two name fields are compared by SameName; the others go through SameValue. The same
  // choice is made for the table and for the return value, so both judge alike.
  const bool name = AKey == fkSellerName || AKey == fkBuyerName;
  ATable.Add(EiFieldKeyName(AKey), ACase, ATruth, AFound, name ? TeiHitTable::SameName : SameValue);
  // A field the XML leaves empty never asks for a correction, whatever was found. This answer has
  // to agree with what the table counts as wrong or missing, because the corpus test compares the
  // two totals.
  return ATruth.trimmed().isEmpty() || (name ? TeiHitTable::SameName(ATruth, AFound) : SameValue(ATruth, AFound));
}

// Each stripped PDF goes through the real command. The draft file it writes is then loaded here,
// its open errors are set against the printed ones, and its fields against the XML that was
// removed. Single misses do not fail the test; they go into the two tables, whose baselines are
// checked at the end.
TEST(FolvaneCaptureCorpus, DraftsReportTheirOpenErrorsAndAreComparedWithTheRemovedXml)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftotext");
  const QString dir = FvTestTempDir() + QStringLiteral("/erfassen");
  QDir().mkpath(dir);
  const std::vector<THybrid> hybrids = PlainHybrids(dir);
  // Hit rates over a handful of files would say little, so fewer than 20 usable hybrids count as a
  // missing corpus.
  if (hybrids.size() < 20) FV_TEST_MISSING("corpus hybrids missing");
  // Two tables with a baseline each: one holds the hits per field, the other whether a whole file
  // could be exported without any help.
  TeiHitTable hits(QStringLiteral("capture-corpus")), exportable(QStringLiteral("capture-corpus-export"));
  TeiMissCauses causes;
  int withoutErrors = 0;
  QStringList corrections;
  for (const THybrid& h : hybrids) {
    const QString json = dir + u'/' + h.Name + QStringLiteral(".json");
    const TFvToolResult r = FvTestRunTool(kProgram, {QStringLiteral("--erfassen"), h.Plain, json});
    ASSERT_EQ(r.ExitCode, 0) << h.Name.toStdString() << r.Stdout.toStdString();
    const QString printed = QString::fromUtf8(r.Stdout);
    // Picks the number out of a line such as "geschrieben: a.json (3 Fehler offen)", here 3. The
    // pattern is tied to the German wording of the command's output.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("geschrieben: .*\\((\\d+) Fehler offen\\)")).match(printed);
    // Must stop the test: without a match captured(1) is empty, toInt() gives 0, and a draft
    // without errors would seem to confirm a count that was never printed.
    ASSERT_TRUE(m.hasMatch()) << printed.toStdString();
    // The draft reads back, and its open errors are the ones the command counted and listed.
    TeiExtractedInvoice draft;
    draft.LoadFromString(QString::fromUtf8(FvTestReadFile(json)));
    int errors = 0;
    // The command's count is checked under the XRechnung UBL rules. The ZUGFeRD rules are asked
    // separately below, and the two sets of issues may differ. Issues of lesser severity are not
    // counted in either.
    for (const TeiIssue& issue : draft.Issues(etXRechnungUbl))
      if (issue.Severity == isError) {
        ++errors;
        EXPECT_TRUE(printed.contains(QStringLiteral("Fehler: ") + FvIssueText(issue))) << h.Name.toStdString();
      }
    EXPECT_EQ(m.captured(1).toInt(), errors) << h.Name.toStdString();
    // What the user still corrects before a ZUGFeRD export, file by file.
    QStringList open;
    for (const TeiIssue& issue : draft.Issues(etZugferd))
      if (issue.Severity == isError) open << FvIssueText(issue);
    withoutErrors += open.isEmpty() ? 1 : 0;
    exportable.Add(QStringLiteral("withoutCorrection"), h.Name, QStringLiteral("yes"),
                   open.isEmpty() ? QStringLiteral("yes") : QStringLiteral("no"));
    // The number in brackets is the full count, while only the first three messages follow. A file
    // with five errors prints "(5)" and three texts.
    if (!open.isEmpty()) corrections << QStringLiteral("  %1 (%2): %3").arg(h.Name).arg(open.size()).arg(open.mid(0, 3).join(QStringLiteral(" | ")));
    // The text pdftotext finds on the page goes along with each miss, so its cause can be judged
    // against what is really printed there.
    const QString page = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {h.Plain, QStringLiteral("-")}).Stdout);
    QStringList off;
    for (const TeiFieldKey key : kCompared) {
      const QString truth = TruthOf(*h.Truth, key), found = draft.Get(key);
      if (!AddCompared(hits, key, h.Name, truth, found)) {
        // Called exactly when AddCompared reports a miss. The totals are compared after the loop,
        // so a miss must not be recorded at any other place.
        causes.Add(EiFieldKeyName(key), KindOf(key), IsPartyField(key), truth, found, page);
        off << EiFieldKeyName(key);
      }
    }
    // Exportable as the user wants it: no open error and every compared field as in the XML.
    exportable.Add(QStringLiteral("everyFieldRight"), h.Name, QStringLiteral("yes"),
                   open.isEmpty() && off.isEmpty() ? QStringLiteral("yes") : QStringLiteral("no"));
    // The cases the checks cannot see: the draft passes them, yet a value differs from the XML. A
    // user would get no hint of these.
    if (open.isEmpty() && !off.isEmpty()) corrections << QStringLiteral("  %1: no error, but %2").arg(h.Name, off.join(u' '));
  }
  std::printf("%s%d of %zu captures without an error for ZUGFeRD; the others need:\n%s\n%s%s", qPrintable(hits.Text()),
              withoutErrors, hybrids.size(), qPrintable(corrections.join(u'\n')), qPrintable(causes.Text()),
              qPrintable(exportable.Text()));
  // Cross-check of the bookkeeping: each wrong or missing value in the table must have one
  // recorded cause. A difference means AddCompared and the table no longer agree on what a miss
  // is.
  int misses = 0;
  for (const auto& row : hits.Rows()) misses += row.Wrong + row.Missing;
  EXPECT_EQ(causes.Count(), misses);
  hits.CheckBaseline();
  exportable.CheckBaseline();
}

// A capture as the user leaves it after correcting: every field the checks miss, and the line
// items when they have errors, taken from the removed XML.
void Correct(TeiExtractedInvoice& C, const TeiInvoice& T)
{
  // Fills gaps only. A field that is already set keeps its value here even when it is wrong, and
  // an empty XML value never creates a field.
  const auto fill = [&](TeiFieldKey K, const QString& V) {
    if (!V.isEmpty() && !C.Fields[K].IsSet()) C.SetManual(K, V);
  };
  fill(fkDocumentType, T.TypeCode);
  for (const TeiFieldKey key : kCompared) fill(key, TruthOf(T, key));
  fill(fkSellerStreet, T.Seller.Address.Line1);
  fill(fkSellerCountry, T.Seller.Address.CountryCode);
  fill(fkBuyerStreet, T.Buyer.Address.Line1);
  fill(fkBuyerPostCode, T.Buyer.Address.PostCode);
  fill(fkBuyerCity, T.Buyer.Address.City);
  fill(fkBuyerCountry, T.Buyer.Address.CountryCode);
  fill(fkSellerTaxNumber, T.Seller.TaxRegistrationId);
  fill(fkAllowanceTotal, Amount(T.AllowanceTotal));
  fill(fkChargeTotal, Amount(T.ChargeTotal));
  fill(fkPrepaid, Amount(T.PrepaidAmount));
  fill(fkRounding, Amount(T.RoundingAmount));
  // Recognised values that contradict the XML are corrected too.
  for (const TeiFieldKey key : kCompared) {
    // Runs after the filling, so what still differs is a recognised value that is wrong. Names are
    // compared by SameValue here and not by SameName, so a printed name that differs from the
    // XML's is replaced even where the hit table would accept it. Fields outside kCompared, such
    // as the streets, are filled but not overruled.
    const QString truth = TruthOf(T, key);
    if (!truth.isEmpty() && !SameValue(truth, C.Get(key))) C.SetManual(key, truth);
  }
  // A helper capture that only carries the line items until their JSON is moved over. The lines
  // are rebuilt from the XML for each invoice, whether or not the recognised ones had errors.
  TeiExtractedInvoice fresh;
  for (const auto& l : T.Lines()) {
    TeiExtractedLine* line = fresh.AddLine();
    // An empty value leaves the column unset and does not create a manual field with no content.
    const auto col = [&](TeiLineKey K, const QString& V) {
      if (!V.isEmpty()) line->Fields[K] = TeiField::Manual(V);
    };
    col(lkDescription, l->ItemName);
    col(lkQuantity, l->Quantity.ToString());
    col(lkUnit, l->UnitCode);
    col(lkUnitPrice, l->NetPrice.ToString());
    col(lkVatRate, l->VatRate.ToString());
    col(lkNetAmount, l->NetAmount.ToString());
  }
  // The recognised tax rows are dropped and not replaced, so none of them can contradict the
  // corrected totals and lines.
  C.Taxes().clear();
  // Cleared before the loop adds the XML's entries; otherwise a recognised allowance would stand
  // beside its own corrected copy and count twice.
  C.Allowances().clear();
  for (const auto& ac : T.AllowanceCharges) {
    TeiExtractedAllowance a;
    a.IsCharge = ac->IsCharge;
    a.Amount = TeiField::Manual(Amount(ac->Amount));
    a.Reason = ac->Reason;
    a.VatRate = TeiField::Manual(ac->VatRate.ToString());
    C.Allowances().push_back(a);
  }
  // Lines are replaced as a whole: recognised rows and the XML's lines cannot be matched up.
  QJsonObject json = QJsonDocument::fromJson(C.SaveToString().toUtf8()).object();
  // Only "lines" is exchanged; the rest of the JSON is the capture as corrected so far. This must
  // stay the last step, since whatever is set after SaveToString would be overwritten by FromJson.
  json[QStringLiteral("lines")] = QJsonDocument::fromJson(fresh.SaveToString().toUtf8()).object()[QStringLiteral("lines")];
  C.FromJson(json);
}

// Captures each stripped hybrid in this process, corrects it from its XML and exports it as
// ZUGFeRD. The PDF tools check each export inside the loop. The embedded XML files are collected
// on disk, and the schema and the CEN rules run over them together afterwards.
TEST(FolvaneCaptureCorpus, CorrectedCapturesExportFilesOutsideToolsAccept)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("xmllint");
  FV_REQUIRE_TOOL("pdfdetach");
  FV_REQUIRE_TOOL("exiftool");
  // Both the jar and a Java runtime are needed, since Saxon is started through the java command.
  const bool saxon = QFile::exists(QStringLiteral("/usr/share/java/Saxon-HE.jar")) && FvTestHaveTool(QStringLiteral("java"));
  if (!saxon) FV_TEST_MISSING("Saxon (libsaxonhe-java) missing");
  const QString dir = FvTestTempDir() + QStringLiteral("/export");
  // Saxon is given this directory as a whole and writes its reports to the one made next, under
  // the names of the inputs. Only extracted invoices may therefore be written here.
  QDir().mkpath(dir + QStringLiteral("/xml"));
  QDir().mkpath(dir + QStringLiteral("/svrl"));
  const std::vector<THybrid> hybrids = PlainHybrids(dir);
  if (hybrids.size() < 20) FV_TEST_MISSING("corpus hybrids missing");
  QStringList xmlFiles, problems;
  int zugferd = 0, selfBilled = 0;
  for (const THybrid& h : hybrids) {
    // Self-billed invoices (389) are ordinary invoices to the capture check and export alike.
    if ((h.Truth->TypeCode != u"380" && h.Truth->TypeCode != u"389") || h.Truth->Lines().empty()) continue;
    // The same bytes are used twice: the capture reads the page from them, and the export receives
    // them as the PDF that gets the new invoice.
    const QByteArray bytes = FvTestReadFile(h.Plain);
    auto doc = TpdfDocument::LoadFromBytes(bytes);
    std::unique_ptr<TeiDocumentLayout> layout;
    QString note;
    std::unique_ptr<TeiExtractedInvoice> capture = FvCaptureInvoice(*doc, h.Plain, layout, note);
    Correct(*capture, *h.Truth);
    capture->Confirmed = true;
    // A capture that still has errors after correcting is passed over, not failed. The minimum
    // counts after the loop keep this from hiding a general breakdown.
    if (capture->HasErrors(etZugferd)) continue;
    try {
      const TfvCaptureResult cii = FvExportCapturedInvoice(*capture, etXRechnungCii, {}, {});
      (void)cii;
    } catch (const Exception&) {
    }
    TfvCaptureResult pdf;
    try {
      pdf = FvExportCapturedInvoice(*capture, etZugferd, bytes, {});
    } catch (const Exception& e) {
      // An invoice the corrected capture cannot carry (rules the capture has no field for).
      std::printf("not exported: %s: %s\n", qPrintable(h.Name), qPrintable(e.Message().left(200)));
      continue;
    }
    ++zugferd;
    if (h.Truth->TypeCode == u"389") ++selfBilled;
    const QString out = dir + u'/' + h.Name + QStringLiteral("_ZUGFeRD.pdf");
    ASSERT_TRUE(FvTestWriteFile(out, pdf.Bytes));
    QString reason;
    // The program's own check comes first; the three tools after it look at the written file
    // without relying on the program's code.
    EXPECT_TRUE(FvCheckHybrid(pdf.Bytes, reason)) << h.Name.toStdString() << ": " << reason.toStdString();
    EXPECT_TRUE(FvTestRunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), out}).Stdout.contains("factur-x.xml"))
        << h.Name.toStdString();
    // Asks for the Factur-X group of the XMP metadata. ConformanceLevel belongs to that group, so
    // its absence shows that the PDF does not declare itself a hybrid invoice.
    const QString tags = QString::fromUtf8(FvTestRunTool(QStringLiteral("exiftool"), {QStringLiteral("-xmp-fx:all"), QStringLiteral("-s"), out}).Stdout);
    EXPECT_TRUE(tags.contains(QStringLiteral("ConformanceLevel"))) << h.Name.toStdString() << tags.toStdString();
    EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}).ExitCode, 0) << h.Name.toStdString();
    // The embedded CII as a file of its own for the schema and the CEN rules.
    auto hybrid = TpdfDocument::LoadFromBytes(pdf.Bytes);
    // The XML is read back out of the finished PDF and not taken from the export step, so the
    // rules are applied to what a recipient would extract.
    TeiHybridInfo info = EiReadHybridInfo(*hybrid);
    const QString xml = dir + QStringLiteral("/xml/") + h.Name + QStringLiteral(".xml");
    ASSERT_TRUE(FvTestWriteFile(xml, info.Xml));
    xmlFiles << xml;
  }
  std::printf("%d corrected captures exported as ZUGFeRD, %d of them self-billed\n", zugferd, selfBilled);
  // The loop skips quietly in several places, and with nothing exported the checks below would
  // have nothing to reject. At least ten exports, one of them self-billed, must have come through.
  EXPECT_GE(zugferd, 10);
  EXPECT_GE(selfBilled, 1);
  const QHash<QString, QString> schema = FvTestXmlSchemaErrors(
      FvTestCorpusDir() + QStringLiteral("/en16931-cen/cii/schema/D16B SCRDM (Subset)/uncoupled clm/CII/uncefact/data/standard/"
                                         "CrossIndustryInvoice_100pD16B.xsd"),
      xmlFiles);
  // Schema errors are collected and not asserted one by one, so that a single message at the end
  // lists them together with the findings of the CEN rules.
  for (auto it = schema.begin(); it != schema.end(); ++it) problems << it.key() + QStringLiteral(": xsd ") + it.value();
  const TFvToolResult r = FvTestRunTool(
      QStringLiteral("java"),
      {QStringLiteral("-cp"), QStringLiteral("/usr/share/java/Saxon-HE.jar"), QStringLiteral("net.sf.saxon.Transform"),
       QStringLiteral("-s:") + dir + QStringLiteral("/xml"), QStringLiteral("-o:") + dir + QStringLiteral("/svrl"),
       QStringLiteral("-xsl:") + FvTestCorpusDir() + QStringLiteral("/en16931-cen/cii/xslt/EN16931-CII-validation.xslt")},
      {}, 1200000);
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  for (const QString& file : xmlFiles) {
    // The report bears the same file name as its XML, which is how the two are matched.
    const QByteArray report = FvTestReadFile(dir + QStringLiteral("/svrl/") + QFileInfo(file).fileName());
    // Reports mark broken rules with a flag, and only "fatal" counts; warnings pass. An empty
    // report is a problem too, because it proves nothing about the invoice.
    if (report.isEmpty() || report.contains("flag=\"fatal\"")) problems << QFileInfo(file).fileName() + QStringLiteral(": CEN XSLT");
  }
  EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// Every page rasterised by pdftoppm and joined by img2pdf into an image-only PDF: the capture
// reads them through Tesseract. Its fields are compared with the text road's and, beside the text
// road on the same files, with the removed XML.
TEST(FolvaneCaptureCorpus, ImageOnlyPagesAreCapturedThroughTesseract)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftoppm");
  FV_REQUIRE_TOOL("img2pdf");
  if (!FvOcrAvailable()) FV_TEST_MISSING("tesseract missing");
  const QString dir = FvTestTempDir() + QStringLiteral("/ocr");
  QDir().mkpath(dir);
  std::vector<THybrid> hybrids = PlainHybrids(dir);
  if (hybrids.size() < 20) FV_TEST_MISSING("corpus hybrids missing");
  // The first table takes the text road as the expected value; the other two measure each road
  // against the XML, over the same files and fields, so that their shares can be compared.
  TeiHitTable hits(QStringLiteral("capture-ocr")), ocrTruth(QStringLiteral("capture-ocr-truth")),
      textTruth(QStringLiteral("capture-ocr-text-truth"));
  int n = 0;
  for (const THybrid& h : hybrids) {
    if (!h.Name.startsWith(QStringLiteral("zugferd_2p0_"))) continue;
    // Only files with the prefix are counted, so this takes the first eight of them in sorted
    // order.
    if (++n > 8) break;
    const QString stem = dir + u'/' + h.Name;
    // pdftoppm writes one image per page, named after the stem with a page number, such as
    // "-1.png". It pads the numbers to equal width in longer documents, so sorting by name keeps
    // the pages in order.
    ASSERT_EQ(FvTestRunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), h.Plain, stem}).ExitCode, 0);
    QStringList pngs = QDir(dir).entryList({h.Name + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(pngs.isEmpty());
    // entryList gives bare file names, while img2pdf needs paths it can open from the current
    // directory.
    for (QString& p : pngs) p = dir + u'/' + p;
    const QString scan = stem + QStringLiteral("-scan.pdf");
    ASSERT_EQ(FvTestRunTool(QStringLiteral("img2pdf"), pngs + QStringList{QStringLiteral("-o"), scan}).ExitCode, 0);

    auto textDoc = TpdfDocument::LoadFromFile(h.Plain);
    std::unique_ptr<TeiDocumentLayout> textLayout;
    QString note;
    const auto byText = FvCaptureInvoice(*textDoc, h.Plain, textLayout, note);

    auto scanDoc = TpdfDocument::LoadFromFile(scan);
    std::unique_ptr<TeiDocumentLayout> plainLayout;
    // First the scan without OCR: its pages hold no text, and the capture has to say so through
    // NeedsOcr. The OCR road is then taken explicitly in two steps, layout first and recognition
    // second.
    const auto empty = FvCaptureInvoice(*scanDoc, scan, plainLayout, note);
    EXPECT_TRUE(empty->NeedsOcr) << h.Name.toStdString();
    std::unique_ptr<TeiDocumentLayout> ocrLayout = FvCaptureOcrLayout(*scanDoc, QStringLiteral("de"));
    // Has to stop the test, since the layout is dereferenced right after.
    ASSERT_TRUE(ocrLayout);
    EXPECT_TRUE(ocrLayout->FromOcr);
    const auto byOcr = FvRecognizeLayout(*ocrLayout, scan, note);
    EXPECT_FALSE(byOcr->NeedsOcr);
    for (const TeiFieldKey key : kCompared) {
      // The agreement of both roads is kept over the first four files, as it was first measured.
      if (n <= 4) hits.Add(EiFieldKeyName(key), h.Name, byText->Get(key), byOcr->Get(key), SameValue);
      AddCompared(ocrTruth, key, h.Name, TruthOf(*h.Truth, key), byOcr->Get(key));
      AddCompared(textTruth, key, h.Name, TruthOf(*h.Truth, key), byText->Get(key));
    }
  }
  // Pools the cases of the rows before dividing, so a row with many cases weighs more. Rows with 7
  // of 8 and 5 of 8 right give 12 of 16, or 75 percent. A table without cases gives 0 and avoids a
  // division by zero.
  const auto share = [](const TeiHitTable& T) {
    int right = 0, cases = 0;
    for (const auto& row : T.Rows()) {
      right += row.Right;
      cases += row.Cases;
    }
    return cases ? 100.0 * right / cases : 0.0;
  };
  std::printf("%s%s%sright against the XML: OCR road %.1f %%, text road %.1f %%\n", qPrintable(hits.Text()),
              qPrintable(ocrTruth.Text()), qPrintable(textTruth.Text()), share(ocrTruth), share(textTruth));
  // The OCR road stays within five points of the text road.
  EXPECT_GE(share(ocrTruth), share(textTruth) - 5);
  hits.CheckBaseline();
  ocrTruth.CheckBaseline();
  textTruth.CheckBaseline();
}

// While another process holds the learning store, --erfassen says so, and the store is left as
// it was: nothing learned, nothing set aside.
TEST(FolvaneCaptureCommand, ALockedLearningStoreIsReportedAndLeftAlone)
{
  FV_REQUIRE_TOOL("qpdf");
  const QString library = QStringLiteral(FV_BINARY_DIR "/libombLearn.so");
  if (!QFile::exists(library)) FV_TEST_MISSING("libombLearn.so not built");
  // This test program plays the other process: opening the learner here creates the store and
  // keeps it in use while the command runs below.
  ASSERT_TRUE(FvLearner(QStringLiteral("felder"))) << FvLearnLastError().toStdString();
  const QString store = FvLearnFile();
  ASSERT_TRUE(QFile::exists(store));
  const QByteArray before = FvTestReadFile(store);
  // The directory listing is kept beside the content, because a store that was set aside or copied
  // would show as a new or renamed file even if the content still matched.
  const QStringList around = QFileInfo(store).dir().entryList(QDir::Files, QDir::Name);

  const QString dir = FvTestTempDir();
  const QString pdf = FvTestCorpusDir() + QStringLiteral("/zugferd-corpus/ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Einfach.pdf");
  if (!QFile::exists(pdf)) FV_TEST_MISSING("corpus missing");
  const TFvToolResult r = FvTestRunTool(kProgram, {QStringLiteral("--erfassen"), pdf, dir + QStringLiteral("/a.json")});
  // A busy store is no failure of the capture itself: the command still ends with 0 and only
  // reports it.
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.toStdString();
  EXPECT_TRUE(r.Stdout.contains("Lernablage wird gerade von einem anderen Programm benutzt")) << r.Stdout.toStdString();
  EXPECT_EQ(FvTestReadFile(store), before);
  EXPECT_EQ(QFileInfo(store).dir().entryList(QDir::Files, QDir::Name), around);
}

// ---------------------------------------------------------------------------------------------
// A set nobody tuned the recognizer to: the CEN example invoices, national samples (converted
// by --convert) and the XRechnung test suite's invoices, each printed by the program's own
// readable view and through LibreOffice from HTML in layouts the other sets do not use: the
// parties in two columns, an item table without rules, English and French labels, amounts with
// and without thousands separators.

struct TUntunedLayout {
  // Becomes part of the HTML and PDF file names, so it must be usable there. It must not end in
  // "-view", because the test recognises the program's own renderings by that ending.
  const char* Name;
  const char* Lang;     // "en", "fr", "de"
  QChar Group;          // thousands separator, or none
  QChar Decimal;
  bool TwoColumns;      // seller and buyer side by side
  bool Rules;           // the item table with rules
};

// The test picks entries by index modulo 4, so the number of entries and that 4 belong together.
// Reordering them gives the invoices other layouts and so changes what the baselines measure.
const TUntunedLayout kUntunedLayouts[] = {
    {"fr-two-columns", "fr", u' ', u',', true, true},
    {"en-no-rules", "en", QChar(), u'.', false, false},
    {"en-two-columns", "en", u',', u'.', true, false},
    {"de-no-rules", "de", QChar(), u',', false, false},
};

QString UntunedLabel(const char* ALang, const char* AKey)
{
  // Built once, on the first call. Each list holds its words in the order en, fr, de, and the
  // index below depends on that order. An unknown key yields an empty label and no error, so a
  // mistyped key shows only as a blank on the page.
  static const QHash<QString, QStringList> labels = {
      // key: en, fr, de
      {QStringLiteral("title"), {QStringLiteral("Invoice"), QStringLiteral("Facture"), QStringLiteral("Rechnung")}},
      {QStringLiteral("number"), {QStringLiteral("Invoice No."), QStringLiteral("N° de facture"), QStringLiteral("Rechnungs-Nr.")}},
      {QStringLiteral("issue"), {QStringLiteral("Date of issue"), QStringLiteral("Date de facture"), QStringLiteral("Datum")}},
      {QStringLiteral("due"), {QStringLiteral("Payment due"), QStringLiteral("Date d'échéance"), QStringLiteral("Zahlbar bis")}},
      {QStringLiteral("currency"), {QStringLiteral("Currency"), QStringLiteral("Devise"), QStringLiteral("Währung")}},
      {QStringLiteral("seller"), {QStringLiteral("Supplier"), QStringLiteral("Fournisseur"), QStringLiteral("Lieferant")}},
      {QStringLiteral("buyer"), {QStringLiteral("Customer"), QStringLiteral("Client"), QStringLiteral("Kunde")}},
      {QStringLiteral("vat"), {QStringLiteral("VAT No."), QStringLiteral("N° TVA"), QStringLiteral("USt-IdNr.")}},
      {QStringLiteral("desc"), {QStringLiteral("Item"), QStringLiteral("Désignation"), QStringLiteral("Artikel")}},
      {QStringLiteral("qty"), {QStringLiteral("Qty"), QStringLiteral("Qté"), QStringLiteral("Anzahl")}},
      {QStringLiteral("price"), {QStringLiteral("Price"), QStringLiteral("Prix unitaire"), QStringLiteral("Preis")}},
      {QStringLiteral("rate"), {QStringLiteral("VAT"), QStringLiteral("TVA"), QStringLiteral("MwSt.")}},
      {QStringLiteral("amount"), {QStringLiteral("Total"), QStringLiteral("Montant HT"), QStringLiteral("Gesamt")}},
      {QStringLiteral("net"), {QStringLiteral("Net total"), QStringLiteral("Total HT"), QStringLiteral("Summe netto")}},
      {QStringLiteral("tax"), {QStringLiteral("Total VAT"), QStringLiteral("Total TVA"), QStringLiteral("MwSt. gesamt")}},
      {QStringLiteral("gross"), {QStringLiteral("Total incl. VAT"), QStringLiteral("Total TTC"), QStringLiteral("Gesamtbetrag")}},
      {QStringLiteral("payable"), {QStringLiteral("Amount due"), QStringLiteral("Net à payer"), QStringLiteral("Zu zahlen")}},
      {QStringLiteral("iban"), {QStringLiteral("IBAN"), QStringLiteral("IBAN"), QStringLiteral("IBAN")}},
  };
  // Any language other than "en" and "fr" gets the German words.
  const int at = QByteArray(ALang) == "en" ? 0 : QByteArray(ALang) == "fr" ? 1 : 2;
  return labels.value(QString::fromLatin1(AKey)).value(at);
}

// AAllDecimals: a unit price as invoices print it, with every decimal it has ("0,1212").
QString UntunedAmount(const TeiDecimal& A, const TUntunedLayout& L, bool AAllDecimals = false)
{
  if (!A.HasValue()) return {};
  // A unit price of 0.1212 stays "0.1212" with AAllDecimals and becomes "0.12" without. Two
  // decimals are printed at least either way, so the part after the point is never empty.
  QString plain = AAllDecimals ? A.ToString(2) : A.Round(2).WithScale(2).ToString(2);
  // The sign is taken off before grouping, as it would otherwise count as a digit: "-123" has four
  // characters and would come out as "-,123".
  const bool negative = plain.startsWith(u'-');
  if (negative) plain.remove(0, 1);
  QString whole = plain.section(u'.', 0, 0);
  const QString cents = plain.section(u'.', 1, 1);
  // Inserts from the right, so the positions still to come stay valid. For 1234567 separators go
  // in at 4 and then at 1, giving "1,234,567"; three digits or fewer get none.
  if (!L.Group.isNull())
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, L.Group);
  return (negative ? QStringLiteral("-") : QString()) + whole + L.Decimal + cents;
}

QString UntunedDate(double ADate, const TUntunedLayout& L)
{
  if (ADate <= 0) return {};
  const QDate d = QDate::fromString(EiDateToIso(ADate), Qt::ISODate);
  // The English date spells out the month, as in "5 March 2024". The explicit locale keeps the
  // month name English on any system; the other two formats are purely numeric.
  if (QByteArray(L.Lang) == "en") return QLocale(QLocale::English).toString(d, QStringLiteral("d MMMM yyyy"));
  if (QByteArray(L.Lang) == "fr") return d.toString(QStringLiteral("dd/MM/yyyy"));
  return d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString Esc(const QString& A) { return A.toHtmlEscaped(); }

QString PartyHtml(const TeiParty& P, const char* ALang)
{
  // Trimming handles a missing post code or city: " Berlin" becomes "Berlin", and if both are
  // missing the lone space becomes empty and is removed below with the other empty rows.
  QStringList rows = {P.Name, P.Address.Line1,
                      (P.Address.PostCode + u' ' + P.Address.City).trimmed(), P.Address.CountryCode};
  if (!P.VatId.isEmpty()) rows << UntunedLabel(ALang, "vat") + QStringLiteral(": ") + P.VatId;
  rows.removeAll(QString());
  // Escaping comes before joining, so the line breaks added afterwards remain markup while a name
  // such as "A & B" is printed as it is.
  for (QString& r : rows) r = Esc(r);
  return rows.join(QStringLiteral("<br>"));
}

QString UntunedHtml(const TeiInvoice& T, const TUntunedLayout& L)
{
  // Labels are returned already escaped, so they go into the markup directly; values from the
  // invoice are escaped where they are inserted.
  const auto lab = [&](const char* K) { return Esc(UntunedLabel(L.Lang, K)); };
  QString h = QStringLiteral("<html><head><meta charset='utf-8'><style>@page{size:A4;margin:18mm}"
                             "body{font-family:'Liberation Serif',serif;font-size:10pt}td,th{padding:2px 8px;vertical-align:top}"
                             ".num{text-align:right}</style></head><body>");
  h += QStringLiteral("<h2>") + lab("title") + QStringLiteral("</h2>");
  const QString seller = QStringLiteral("<b>") + lab("seller") + QStringLiteral("</b><br>") + PartyHtml(T.Seller, L.Lang);
  const QString buyer = QStringLiteral("<b>") + lab("buyer") + QStringLiteral("</b><br>") + PartyHtml(T.Buyer, L.Lang);
  if (L.TwoColumns)
    h += QStringLiteral("<table width='100%'><tr><td width='50%'>") + seller + QStringLiteral("</td><td>") + buyer +
         QStringLiteral("</td></tr></table>");
  else
    h += QStringLiteral("<p>") + seller + QStringLiteral("</p><p>") + buyer + QStringLiteral("</p>");
  QList<std::pair<QString, QString>> head = {{lab("number"), Esc(T.Id)}, {lab("issue"), UntunedDate(T.IssueDate, L)}};
  // The due date row is left out when the invoice has none, so no label stands there without a
  // value.
  if (T.DueDate > 0) head.append({lab("due"), UntunedDate(T.DueDate, L)});
  head.append({lab("currency"), Esc(T.CurrencyCode)});
  h += QStringLiteral("<table>");
  for (const auto& [k, v] : head) h += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(k, v);
  h += QStringLiteral("</table><br>");
  const QString border = L.Rules ? QStringLiteral(" border='1' style='border-collapse:collapse'") : QString();
  h += QStringLiteral("<table width='100%'") + border + QStringLiteral("><tr><th align='left'>") + lab("desc") +
       QStringLiteral("</th><th class='num'>") + lab("qty") + QStringLiteral("</th><th class='num'>") + lab("price") +
       QStringLiteral("</th><th class='num'>") + lab("rate") + QStringLiteral("</th><th class='num'>") + lab("amount") +
       QStringLiteral("</th></tr>");
  // The five values go in through one arg call, which substitutes in a single pass. An item name
  // that happens to contain "%2" therefore stays as it is. The lone percent sign after the rate
  // has no digit behind it and is printed literally.
  for (const auto& l : T.Lines())
    h += QStringLiteral("<tr><td>%1</td><td class='num'>%2</td><td class='num'>%3</td><td class='num'>%4 %</td><td class='num'>%5</td></tr>")
             .arg(Esc(l->ItemName), Esc(l->Quantity.ToString()), UntunedAmount(l->NetPrice, L, true), Esc(l->VatRate.ToString()),
                  UntunedAmount(l->NetAmount, L));
  h += QStringLiteral("</table><br><table align='right'>");
  const QList<std::pair<QString, TeiDecimal>> totals = {{lab("net"), T.TaxExclusiveAmount},
                                                         {lab("tax"), T.TaxTotal},
                                                         {lab("gross"), T.TaxInclusiveAmount},
                                                         {lab("payable"), T.PayableAmount}};
  // A total the invoice does not state gets no row. The others print the currency code beside the
  // amount.
  for (const auto& [k, v] : totals)
    if (v.HasValue())
      h += QStringLiteral("<tr><td>%1</td><td class='num'>%2 %3</td></tr>").arg(k, UntunedAmount(v, L), Esc(T.CurrencyCode));
  h += QStringLiteral("</table><br clear='all'>");
  // Prints the same first account that TruthOf compares.
  if (!T.Payment.CreditTransfers.empty())
    h += QStringLiteral("<p>") + lab("iban") + QStringLiteral(": ") + Esc(T.Payment.CreditTransfers[0].AccountId) + QStringLiteral("</p>");
  return h + QStringLiteral("</body></html>");
}

// The untuned set's pages print both parties' addresses, so their rows are compared too.
constexpr TeiFieldKey kUntunedCompared[] = {fkNumber,       fkIssueDate,   fkDueDate,       fkCurrency,  fkSellerName,
                                            fkSellerVatId,  fkSellerStreet, fkSellerCity,    fkSellerPostCode,
                                            fkBuyerName,    fkBuyerStreet, fkBuyerPostCode, fkBuyerCity, fkIban,
                                            fkNetTotal,     fkTaxTotal,    fkGrossTotal,    fkPayable};

// The XRechnung test suite fills parties with placeholders ("[Seller city]") and some invoice
// numbers with the label's own word ("Rechnungsnummer"), which no real invoice holds: such a
// value, and the post code on a placeholder city's line, is counted in a row of its own.
bool IsPlaceholder(const TeiInvoice& T, TeiFieldKey AKey)
{
  // Both ends must be brackets: "[Seller city]" is a placeholder, a city with brackets inside its
  // name is not.
  const auto bracketed = [](const QString& A) { return A.startsWith(u'[') && A.endsWith(u']'); };
  if (bracketed(TruthOf(T, AKey))) return true;
  // Needs both conditions: "Rechnungsnummer" has no digit and reads as a label, while a number
  // such as "RE-1" has a digit and is compared normally.
  if (AKey == fkNumber && !EiHasDigit(T.Id) && EiIsLabelText(T.Id)) return true;
  // The post code may look real by itself, but it is printed on one line with the placeholder
  // city, so the city decides for both.
  if (AKey == fkSellerPostCode) return bracketed(T.Seller.Address.City);
  if (AKey == fkBuyerPostCode) return bracketed(T.Buyer.Address.City);
  return false;
}

// The XML invoices of the set as files any reader takes: CEN examples as they are, national
// samples converted to EN 16931 UBL by --convert, the XRechnung test suite's invoices (UBL and
// CII) as they are. New sources go last, so the earlier ones keep their layouts.
QStringList UntunedSources(const QString& ADir)
{
  QStringList out;
  const QString cen = FvTestCorpusDir() + QStringLiteral("/en16931-cen");
  for (const QString& sub : {QStringLiteral("/ubl/examples"), QStringLiteral("/cii/examples")})
    for (const QString& f : QDir(cen + sub).entryList({QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files, QDir::Name))
      out << cen + sub + u'/' + f;
  const QString national = FvTestCorpusDir() + QStringLiteral("/national");
  for (const QString& folder : {QStringLiteral("finvoice-gobl"), QStringLiteral("oioubl-gobl"), QStringLiteral("facturae-gobl"),
                                QStringLiteral("fatturapa-gobl"), QStringLiteral("ksef-fa3-ksefuj"), QStringLiteral("isdoc")}) {
    QStringList files;
    QDirIterator it(national + u'/' + folder, {QStringLiteral("*.xml"), QStringLiteral("*.isdoc")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString p = it.next();
      // The test is on the whole path, so a folder with one of these words in its name excludes
      // what lies below it.
      if (!p.contains(QStringLiteral("schema")) && !p.contains(QStringLiteral("error")) && !p.contains(QStringLiteral("invalid")))
        files << p;
    }
    // Sorted before four are taken, so each run uses the same samples.
    files.sort();
    int taken = 0;
    for (const QString& f : files) {
      // Counts successful conversions only: a file that --convert refuses is replaced by the next
      // one, and a folder gives fewer than four only when its files run out.
      if (taken == 4) break;
      // The folder name in front keeps equally named samples of different folders apart.
      const QString xml = ADir + QStringLiteral("/") + folder + u'-' + QFileInfo(f).completeBaseName() + QStringLiteral(".xml");
      if (FvTestRunTool(kProgram, {QStringLiteral("--convert"), f, xml, QStringLiteral("EN16931Ubl")}).ExitCode != 0) continue;
      out << xml;
      ++taken;
    }
  }
  QStringList suite;
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/xrechnung-testsuite/src/test"), {QStringLiteral("*.xml")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) suite << it.next();
  suite.sort();
  return out + suite;
}

// Works in three stages: render each invoice to a PDF in up to three ways, print the HTML pages
// through LibreOffice in batches, then capture each PDF and compare it with the invoice it was
// made from.
TEST(FolvaneCaptureUntuned, OwnViewAndLibreOfficeLayoutsAreCapturedBack)
{
  FV_REQUIRE_TOOL("soffice");
  FV_REQUIRE_TOOL("pdftotext");
  FvRegisterInvoiceFormats();
  const QString dir = FvTestTempDir() + QStringLiteral("/untuned");
  QDir().mkpath(dir + QStringLiteral("/html"));
  QDir().mkpath(dir + QStringLiteral("/pdf"));
  QDir().mkpath(dir + QStringLiteral("/xml"));
  struct TCase {
    QString Name, Pdf;
    // Shared, because the up to three renderings of one invoice are compared with the same parsed
    // original.
    std::shared_ptr<TeiInvoice> Truth;
  };
  std::vector<TCase> cases;
  int index = 0, sources = 0;
  QStringList unread, unviewed;  // sources the program cannot read, or not draw in its own view
  for (const QString& source : UntunedSources(dir + QStringLiteral("/xml"))) {
    std::shared_ptr<TeiInvoice> truth;
    ++sources;
    try {
      truth = EiReadInvoiceBytes(FvTestReadFile(source));
    } catch (const Exception&) {
      unread << QFileInfo(source).fileName();
      continue;
    }
    // Without an invoice number the source is treated as unread, even if parsing raised no
    // exception.
    if (!truth || truth->Id.isEmpty()) {
      unread << QFileInfo(source).fileName();
      continue;
    }
    const QString stem = QFileInfo(source).completeBaseName();
    // The program's own readable view.
    try {
      const std::unique_ptr<TpdfDocument> view = EiRenderInvoice(*truth);
      const QString pdf = dir + QStringLiteral("/pdf/") + stem + QStringLiteral("-view.pdf");
      view->SaveToFile(pdf);
      cases.push_back({stem + QStringLiteral("-view"), pdf, truth});
    } catch (const Exception&) {
      // A failure of the own view costs only that rendering; the invoice still gets its two
      // LibreOffice layouts.
      unviewed << stem;
    }
    // Two LibreOffice layouts per invoice, in turn.
    for (const TUntunedLayout& L : {kUntunedLayouts[index % 4], kUntunedLayouts[(index + 1) % 4]}) {
      const QString name = stem + u'-' + QString::fromLatin1(L.Name);
      ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/html/") + name + QStringLiteral(".html"), UntunedHtml(*truth, L).toUtf8()));
      // The PDF does not exist yet at this point. soffice names its output after the HTML file, so
      // both paths must be built from the same name.
      cases.push_back({name, dir + QStringLiteral("/pdf/") + name + QStringLiteral(".pdf"), truth});
    }
    // Only sources that were read advance the turn. Index 5 takes layouts 1 and 2 (5 % 4 and 6 %
    // 4), and any four consecutive invoices use each layout twice. A source that becomes readable
    // or unreadable shifts the layouts of those after it.
    ++index;
  }
  ASSERT_GE(index, 30);
  QStringList html;
  for (const QString& f : QDir(dir + QStringLiteral("/html")).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name))
    html << dir + QStringLiteral("/html/") + f;
  // In batches: one soffice call quietly leaves the files after about 250 unconverted.
  for (qsizetype from = 0; from < html.size(); from += 100) {
    // The profile of its own keeps this run apart from a LibreOffice the user may have open. The
    // input filter loads the HTML as a Writer document, which the Writer PDF export requires.
    const TFvToolResult printed = FvTestRunTool(
        QStringLiteral("soffice"),
        QStringList{QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/profile"), QStringLiteral("--headless"),
                    QStringLiteral("--infilter=HTML (StarWriter)"), QStringLiteral("--convert-to"), QStringLiteral("pdf:writer_pdf_Export"),
                    QStringLiteral("--outdir"), dir + QStringLiteral("/pdf")} + html.mid(from, 100),
        {}, 900000);
    ASSERT_EQ(printed.ExitCode, 0) << printed.Stderr.toStdString();
  }

  TeiHitTable hits(QStringLiteral("capture-untuned")), lineHits(QStringLiteral("line-items-untuned"));
  TeiMissCauses causes, lineCauses;
  int captured = 0;
  QStringList unprinted;
  for (const TCase& c : cases) {
    // An exit code of 0 from soffice does not prove that each file was converted, so a missing PDF
    // is noted here and weighs on the minimum at the end.
    if (!QFile::exists(c.Pdf)) {
      unprinted << c.Name;
      continue;
    }
    auto doc = TpdfDocument::LoadFromFile(c.Pdf);
    std::unique_ptr<TeiDocumentLayout> layout;
    QString note;
    const auto draft = FvCaptureInvoice(*doc, c.Pdf, layout, note);
    ++captured;
    const QString page = QString::fromUtf8(FvTestRunTool(QStringLiteral("pdftotext"), {c.Pdf, QStringLiteral("-")}).Stdout);
    for (const TeiFieldKey key : kUntunedCompared) {
      const QString truth = TruthOf(*c.Truth, key), found = draft->Get(key);
      // Placeholders share one row and are left out of the cause statistics, so they distort
      // neither the field rows nor the reasons for misses. The field name in the case label tells
      // them apart.
      if (IsPlaceholder(*c.Truth, key)) {
        hits.Add(QStringLiteral("placeholder"), c.Name + u'/' + EiFieldKeyName(key), truth, found, SameValue);
        continue;
      }
      if (!AddCompared(hits, key, c.Name, truth, found))
        causes.Add(EiFieldKeyName(key), KindOf(key), IsPartyField(key), truth, found, page);
    }
    // The LibreOffice layouts print no unit column; the program's own view does.
    EiAddLineHits(lineHits, c.Name, *c.Truth, *draft, c.Name.endsWith(QStringLiteral("-view")), &lineCauses, page);
  }
  std::printf("%d sources, %d not read (%s), %d not drawn by the own view (%s)\n", sources, int(unread.size()),
              qPrintable(unread.join(QStringLiteral(", "))), int(unviewed.size()), qPrintable(unviewed.join(QStringLiteral(", "))));
  std::printf("%s%d of %zu renderings captured%s%s\n%s%s", qPrintable(hits.Text()), captured, cases.size(),
              unprinted.isEmpty() ? "" : ", not printed: ", qPrintable(unprinted.join(QStringLiteral(", "))), qPrintable(causes.Text()),
              qPrintable(lineHits.Text()));
  std::printf("line items: %s", qPrintable(lineCauses.Text()));
  // Allows a tenth of the renderings to be missing, in whole numbers: 95 cases require 855 / 10 =
  // 85 captures.
  EXPECT_GE(captured, int(cases.size()) * 9 / 10);
  hits.CheckBaseline();
  lineHits.CheckBaseline();
}

}  // namespace
