// The capture workflow's own rules: own company names, output names, the target setting, the
// export's refusals and its ZUGFeRD road (a captured PDF that cannot carry the invoice gives a
// generated one), the texts of fields and issues, and the --erfassen command's call checks.
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Security.h"
#include "einvoice/model/tests/support/ombEInvoice.CaptureFixture.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The settings and template folders of this test program live in a private folder.
class TPrivateConfig : public testing::Environment {
public:
  // GoogleTest sets up its environments before the first test body runs, so the variable already
  // points to the temporary folder when a test first asks for the settings.
  void SetUp() override { qputenv("XDG_CONFIG_HOME", FvTestTempDir().toUtf8()); }
};
// The initialiser runs before main, which is how the environment gets registered without a main of
// its own. GoogleTest takes ownership of the object, so nothing here may delete it; the constant
// exists only to make the call happen.
const auto* const kConfig = testing::AddGlobalTestEnvironment(new TPrivateConfig);

const QString kProgram = QStringLiteral(FV_BINARY_DIR "/folvane");

// The stored text is split at semicolons and line ends, each piece is trimmed, and blank pieces
// are dropped. The lone blank between two semicolons and the trailing newline therefore add no
// entry, and three names remain.
TEST(FvCaptureSettings, OwnPartyNamesSplitAtSemicolonsAndLines)
{
  FvSettings().SetString(QStringLiteral("erfassen.eigene_firma"), QStringLiteral(" Alpha GmbH ; ;Beta AG\r\nGamma KG \n"));
  EXPECT_EQ(FvOwnPartyNames(), QStringList({"Alpha GmbH", "Beta AG", "Gamma KG"}));
  // Settings are shared by all tests of this program, so the value is emptied again; that also
  // shows that an empty setting gives an empty list rather than one empty name.
  FvSettings().SetString(QStringLiteral("erfassen.eigene_firma"), QString());
  EXPECT_TRUE(FvOwnPartyNames().isEmpty());
}

// Stored numbers outside the range of targets are pulled to the nearest end: 7 reads as etZugferd,
// -1 as etXRechnungUbl. The setter and getter are then checked as a pair with a value from
// between.
TEST(FvCaptureSettings, TargetIsClampedAndStored)
{
  FvSettings().SetInt(QStringLiteral("erfassen.ziel"), 7);
  EXPECT_EQ(FvCaptureTarget(), etZugferd);
  FvSettings().SetInt(QStringLiteral("erfassen.ziel"), -1);
  EXPECT_EQ(FvCaptureTarget(), etXRechnungUbl);
  FvSetCaptureTarget(etXRechnungCii);
  EXPECT_EQ(FvCaptureTarget(), etXRechnungCii);
}

TEST(FvCaptureOutputNameTest, NamesFollowTheCapturedFileThenTheNumber)
{
  const QString dir = FvTestTempDir();
  // With no folder set, the result goes next to the captured file, as the next expectations show.
  FvSettings().SetString(QStringLiteral("erfassen.ordner"), QString());
  const QString captured = dir + QStringLiteral("/sicht.pdf");
  // The captured file's base name wins over the invoice number: RE-1 is passed but does not appear
  // in the result.
  EXPECT_EQ(FvCaptureOutputName(captured, QStringLiteral("RE-1"), QStringLiteral(".pdf")), dir + QStringLiteral("/sicht_ZUGFeRD.pdf"));
  // The file is really created, because the name is chosen by looking at what already exists in
  // the folder.
  ASSERT_TRUE(FvTestWriteFile(dir + QStringLiteral("/sicht_ZUGFeRD.pdf"), "x"));
  // The extension is judged without regard to case, so .PDF still gets the ZUGFeRD suffix, but it
  // is kept as given. On a case-sensitive file system that name is still free, hence no counter.
  EXPECT_EQ(FvCaptureOutputName(captured, QStringLiteral("RE-1"), QStringLiteral(".PDF")), dir + QStringLiteral("/sicht_ZUGFeRD.PDF"));
  // The plain .pdf name is now taken, so counting starts at _2.
  EXPECT_EQ(FvCaptureOutputName(captured, QString(), QStringLiteral(".pdf")), dir + QStringLiteral("/sicht_ZUGFeRD_2.pdf"));

  const QString folder = dir + QStringLiteral("/neu/tiefer");
  // The blanks around the path must be trimmed away, and neither level of the folder exists yet.
  FvSettings().SetString(QStringLiteral("erfassen.ordner"), QStringLiteral("  ") + folder + QStringLiteral(" "));
  // Without a captured file the name is built from the invoice number. The blank and the slash in
  // RE 2024/17 both become hyphens; a slash left in place would point into another folder.
  EXPECT_EQ(FvCaptureOutputName(QString(), QStringLiteral("RE 2024/17"), QStringLiteral(".xml")),
            folder + QStringLiteral("/Rechnung-RE-2024-17_XRechnung.xml"));
  // Asking for a name has already created the whole folder path, so the caller can write straight
  // away.
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // With neither file nor number the hyphen goes as well, leaving plain Rechnung before the
  // suffix.
  EXPECT_EQ(FvCaptureOutputName(QString(), QString(), QStringLiteral(".xml")), folder + QStringLiteral("/Rechnung_XRechnung.xml"));
  // Emptied again so that later tests do not inherit this folder.
  FvSettings().SetString(QStringLiteral("erfassen.ordner"), QString());
}

// Two gates are tested in their order. The first capture is confirmed but empty, so confirmation
// does not override errors; the second is free of errors but unconfirmed, so a clean check does
// not replace the user's confirmation.
TEST(FvExportCapturedInvoiceTest, RefusesErrorsThenUnconfirmedCaptures)
{
  TeiExtractedInvoice empty;
  empty.Confirmed = true;
  try {
    FvExportCapturedInvoice(empty, etXRechnungUbl, {}, {});
    FAIL() << "exported";
  } catch (const Exception& e) {
    // The message is a heading followed by one dashed line per problem, separated by CRLF. Only
    // the start and one entry are compared, so further problems may be listed without breaking the
    // test.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Der Export ist gesperrt, bis diese Punkte behoben sind:\r\n– ")));
    EXPECT_TRUE(e.Message().contains(QStringLiteral("– Rechnungsnummer fehlt.\r\n")));
  }
  const std::unique_ptr<TeiExtractedInvoice> full = EiTestFullCapture();
  TeiExtractedInvoice& capture = *full;
  // If the fixture had errors of its own, the refusal below would come from the first gate and say
  // nothing about the missing confirmation.
  ASSERT_FALSE(capture.HasErrors(etXRechnungUbl));
  try {
    FvExportCapturedInvoice(capture, etXRechnungUbl, {}, {});
    FAIL() << "exported";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Bitte die Daten prüfen und die Bestätigung setzen, bevor die E-Rechnung erzeugt wird."));
  }
}

// The same confirmed capture is exported twice, so the first export must leave it usable for the
// second. Apart from the syntax of the bytes, both results are held to the same expectations.
TEST(FvExportCapturedInvoiceTest, XmlTargetsWriteXRechnung)
{
  const std::unique_ptr<TeiExtractedInvoice> full = EiTestFullCapture();
  TeiExtractedInvoice& capture = *full;
  capture.Confirmed = true;
  for (const TeiTarget target : {etXRechnungUbl, etXRechnungCii}) {
    const TfvCaptureResult r = FvExportCapturedInvoice(capture, target, {}, {});
    EXPECT_EQ(r.Ext, QStringLiteral(".xml"));
    EXPECT_FALSE(r.VisualReplaced);
    EXPECT_TRUE(r.Report.startsWith(QStringLiteral("Gültig"))) << r.Report.toStdString();
    EXPECT_EQ(r.SuggestedName, QStringLiteral("RE-2024-17.xml"));
    // Each syntax is recognised by its root element. The CII name is searched without the opening
    // bracket, so a namespace prefix in front of it does not matter.
    EXPECT_TRUE(r.Bytes.contains(target == etXRechnungUbl ? "<Invoice" : "CrossIndustryInvoice"));
    EXPECT_TRUE(r.Bytes.contains("urn:xeinkauf.de:kosit:xrechnung_3.0"));
  }
}

// Without a captured PDF, and with one that is encrypted, the hybrid is generated from the
// data, passes our PDF/A-3 check, carries the invoice, and the report ends with the note.
TEST(FvExportCapturedInvoiceTest, ZugferdWithoutAUsableOriginalIsGenerated)
{
  const std::unique_ptr<TeiExtractedInvoice> full = EiTestFullCapture();
  TeiExtractedInvoice& capture = *full;
  capture.Confirmed = true;
  TpdfDocument plain;
  plain.InsertPage(0, TpdfRect{0, 0, 595, 842});
  TpdfDocument locked;
  locked.InsertPage(0, TpdfRect{0, 0, 595, 842});
  // The first password is empty and only the second is set. Such a file counts as encrypted all
  // the same, which is what the warning in the table below expects.
  locked.SetEncryption(QString(), QStringLiteral("eigner"), TpdfPermissions());
  // Warning is the extra report line a case must produce; nullptr means that no such line is asked
  // for.
  struct {
    const char* Name;
    QByteArray Pdf;
    const char* Warning;
  } cases[] = {
      {"none", {}, nullptr},
      {"encrypted", locked.SaveToBytes(), "Das Original-PDF ist verschlüsselt und kann nicht als ZUGFeRD-Träger dienen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TfvCaptureResult r = FvExportCapturedInvoice(capture, etZugferd, c.Pdf, {});
    EXPECT_EQ(r.Ext, QStringLiteral(".pdf"));
    // True says that the page the reader sees was made from the captured data and is not the
    // original's.
    EXPECT_TRUE(r.VisualReplaced);
    QString reason;
    EXPECT_TRUE(FvCheckHybrid(r.Bytes, reason)) << reason.toStdString();
    // Trimming first removes a trailing line break; otherwise the last element could be an empty
    // string and the check on the closing note would fail.
    const QStringList lines = r.Report.trimmed().split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.last(), QStringLiteral("Hinweis: Die sichtbare Rechnung wurde aus den bestätigten Daten neu erzeugt; das "
                                           "Original-PDF ist nicht enthalten."));
    if (c.Warning) {
      // The list is searched for a whole line, so the warning has to stand on its own and not
      // inside another sentence.
      EXPECT_TRUE(lines.contains(QString::fromUtf8(c.Warning))) << r.Report.toStdString();
    }
  }
  // An ordinary PDF can carry the invoice itself.
  const TfvCaptureResult own = FvExportCapturedInvoice(capture, etZugferd, plain.SaveToBytes(), {});
  QString reason;
  // False here is the counterpart of the loop above: the page of the original was kept and only
  // the invoice was added to it.
  EXPECT_FALSE(own.VisualReplaced) << own.Report.toStdString();
  EXPECT_TRUE(FvCheckHybrid(own.Bytes, reason)) << reason.toStdString();
}

// A refusal has to come with an explanation: the function returns false and also fills the reason,
// whose wording is left open here.
TEST(FvCheckHybridTest, PlainPdfIsNoHybrid)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect{0, 0, 100, 100});
  QString reason;
  EXPECT_FALSE(FvCheckHybrid(doc.SaveToBytes(), reason));
  EXPECT_FALSE(reason.isEmpty());
}

// One row of the table below: Name becomes the test's suffix and so must be unique and
// alphanumeric, Issue is the input, Text the full German sentence expected for it.
struct TIssueCase {
  const char* Name;
  TeiIssue Issue;
  const char* Text;
};

// Builds an issue for the table. ALine counts from zero, and -1 means that the issue belongs to no
// line. The field defaults to fkNumber, which is why the rows that name no field can speak of the
// Rechnungsnummer.
TeiIssue Issue(const char* ACode, const char* ADetail, int ALine, QStringList AArgs = {}, TeiFieldKey AField = fkNumber)
{
  TeiIssue i;
  i.Code = QString::fromLatin1(ACode);
  i.Detail = QString::fromLatin1(ADetail);
  i.Line = ALine;
  i.Args = std::move(AArgs);
  i.Field = AField;
  // Every issue carries this marker as its own text. A row that expects it proves that FvIssueText
  // found no wording for the code and fell back to the issue's text.
  i.Text = QStringLiteral("eigener Text");
  return i;
}

class FvIssueTextTest : public testing::TestWithParam<TIssueCase> {};

TEST_P(FvIssueTextTest, Text) { EXPECT_EQ(FvIssueText(GetParam().Issue), QString::fromUtf8(GetParam().Text)); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, FvIssueTextTest,
    testing::Values(
        TIssueCase{"Ocr", Issue("ocr", "", -1), "Das Dokument enthält keine Textebene. Texterkennung (OCR) oder manuelle Erfassung nötig."},
        TIssueCase{"Unsupported", Issue("unsupported", "", -1, {"384"}),
                   "Dokumentart 384 wird nicht unterstützt (nur Rechnung 380 und Gutschrift 381). Anzahlungs-, Schluss- und "
                   "Korrekturrechnungen bitte manuell behandeln."},
        TIssueCase{"LineUncertain", Issue("uncertain", "", 0, {"Spalten"}), "Position 1: Zuordnung unsicher – Spalten."},
        TIssueCase{"LineUncertainBare", Issue("uncertain", "", 1), "Position 2: Zuordnung unsicher."},
        TIssueCase{"LineMismatch", Issue("mismatch", "", 0, {"10.00", "12.00"}), "Position 1: Netto erkannt 10.00, berechnet 12.00 (Menge × Preis)."},
        TIssueCase{"LineFormat", Issue("format", "", 2, {"unitPrice"}), "Position 3: Einzelpreis ist keine Zahl."},
        TIssueCase{"LineFormatUnknown", Issue("format", "", 2, {"foo"}), "eigener Text"},
        TIssueCase{"LineUnit", Issue("missing", "unit", 0), "Position 1: Einheit fehlt (z. B. C62 Stück, HUR Stunde)."},
        TIssueCase{"Field", Issue("missing", "field", -1, {}, fkIban), "IBAN fehlt."},
        TIssueCase{"UnknownDetail", Issue("missing", "weather", -1), "eigener Text"},
        TIssueCase{"Payment", Issue("missing", "xrPayment", -1), "XRechnung: Zahlungsangaben fehlen (IBAN oder Zahlungsart, BR-DE-1)."},
        TIssueCase{"Uncertain", Issue("uncertain", "", -1, {"RE-1", "45"}), "Rechnungsnummer: unsicher erkannt („RE-1“, 45 %)."},
        TIssueCase{"Date", Issue("format", "date", -1, {}, fkDueDate), "Fällig am: kein gültiges Datum (JJJJ-MM-TT)."},
        TIssueCase{"VatShort", Issue("format", "vatShort", -1), "Verkäufer: USt-IdNr. ist zu kurz."}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(FvCaptureTextsTest, StatesUnitsAndTargets)
{
  EXPECT_EQ(FvStateText(TeiField::Unset()), QStringLiteral("nicht erkannt"));
  EXPECT_EQ(FvStateText(TeiField::Manual(QStringLiteral("x"))), QStringLiteral("manuell"));
  // The rule name decides the word: template gives Vorlage, while pattern gives the general
  // erkannt. The confidence follows as a percentage.
  EXPECT_EQ(FvStateText(TeiField::Recognized(QStringLiteral("x"), {}, {}, QStringLiteral("template"), 87)), QStringLiteral("Vorlage, 87 %"));
  EXPECT_EQ(FvStateText(TeiField::Recognized(QStringLiteral("x"), {}, {}, QStringLiteral("pattern"), 87)), QStringLiteral("erkannt, 87 %"));
  const QStringList units = FvUnitChoices();
  // Asserted rather than expected, because first() on an empty list would be undefined behaviour.
  // Adding or removing a unit means changing this number.
  ASSERT_EQ(units.size(), 18);
  EXPECT_EQ(units.first(), QStringLiteral("C62 – Stk"));
  // A code without a label of its own is repeated as the label, so an unusual unit from a document
  // can still be shown and chosen.
  EXPECT_EQ(FvUnitChoiceOfCode(QStringLiteral("WEE")), QStringLiteral("WEE – WEE"));
  EXPECT_EQ(FvUnitChoiceOfCode(QString()), QString());
  // The way back takes what stands before the dash, trims it and raises it to capitals, so text
  // typed by hand is accepted too.
  EXPECT_EQ(FvUnitCodeOfChoice(QStringLiteral("  hur – Std")), QStringLiteral("HUR"));
  EXPECT_EQ(FvUnitCodeOfChoice(QString()), QString());
  EXPECT_EQ(FvTargetName(etXRechnungCii), QStringLiteral("XRechnung (CII)"));
  EXPECT_EQ(FvLineCaption(lkVatRate), QStringLiteral("USt-%"));
}

// Wrong calls end with exit code 2 before anything is read or written.
TEST(FolvaneCaptureCommand, WrongCallsWriteNothing)
{
  const QString dir = FvTestTempDir();
  // This file is never created. Exit code 2 must therefore come from checking the call itself,
  // before the input is opened.
  const QString in = dir + QStringLiteral("/fehlt.pdf");
  // The first call lacks an output name, so there is no file to look for and Out is nullptr. The
  // others pair a target with the wrong kind of file: an XML target with .pdf or .PDF, and zugferd
  // with .xml.
  const struct {
    QStringList Args;
    const char* Out;
  } calls[] = {
      {{"--erfassen", in}, nullptr},
      {{"--erfassen", in, dir + "/a.pdf", "--ziel=cii"}, "a.pdf"},
      {{"--erfassen", in, dir + "/a.xml", "--ziel=zugferd"}, "a.xml"},
      {{"--erfassen", in, dir + "/b.PDF", "--ziel=ubl"}, "b.PDF"},
  };
  for (const auto& c : calls) {
    const TFvToolResult r = FvTestRunTool(kProgram, c.Args);
    EXPECT_EQ(r.ExitCode, 2) << c.Args.join(u' ').toStdString() << r.Stdout.toStdString();
    if (c.Out) {
      EXPECT_FALSE(QFile::exists(dir + u'/' + QLatin1StringView(c.Out)));
    }
  }
}

}  // namespace

namespace {

// A template saved from a capture applies to the same layout with its name and version in the
// note; saved again under the name in other letters, it keeps its id and counts up.
TEST(FvCaptureTemplates, SavedTemplateAppliesAndCountsItsVersions)
{
  const QString pdf = FvTestCorpusDir() + QStringLiteral("/zugferd-corpus/ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Einfach.pdf");
  if (!QFile::exists(pdf)) FV_TEST_MISSING("corpus missing");
  auto doc = TpdfDocument::LoadFromFile(pdf);
  std::unique_ptr<TeiDocumentLayout> layout;
  QString note;
  std::unique_ptr<TeiExtractedInvoice> capture = FvCaptureInvoice(*doc, pdf, layout, note);
  ASSERT_TRUE(layout);
  // The check further down asks whether the template supplied this very field, which needs a value
  // that was recognised in the first place.
  ASSERT_FALSE(capture->Get(fkSellerVatId).isEmpty());
  EXPECT_EQ(FvAutoTemplate(capture.get(), layout.get()), QString());  // not confirmed

  EXPECT_EQ(FvSaveTemplate(*capture, *layout, QStringLiteral("Selbsttest-Lieferant")), QStringLiteral("Selbsttest-Lieferant"));
  // The id is on the capture once the template has been saved. It is kept for the comparison after
  // the second save and for the clean-up at the end.
  const QString id = capture->TemplateId;
  // Recognition runs again on the layout already obtained, so the PDF is not read a second time,
  // and the same note variable is overwritten.
  const auto again = FvRecognizeLayout(*layout, pdf, note);
  EXPECT_EQ(note, QStringLiteral("Belegvorlage „Selbsttest-Lieferant“ (Version 1) angewandt."));
  // The note only says that a template was applied; the field's rule shows that the value really
  // came from it.
  EXPECT_EQ(again->Fields[fkSellerVatId].Rule, QStringLiteral("template"));

  // Names are matched without regard to case. The second save replaces the stored template instead
  // of adding one: same id, new spelling, version 2.
  FvSaveTemplate(*capture, *layout, QStringLiteral("SELBSTTEST-LIEFERANT"));
  EXPECT_EQ(capture->TemplateId, id);
  FvRecognizeLayout(*layout, pdf, note);
  EXPECT_EQ(note, QStringLiteral("Belegvorlage „SELBSTTEST-LIEFERANT“ (Version 2) angewandt."));

  // This capture is confirmed but empty, so confirmation alone is not enough for an automatic
  // template; there is no seller to name it after.
  TeiExtractedInvoice nameless;
  nameless.Confirmed = true;
  EXPECT_EQ(FvAutoTemplate(&nameless, layout.get()), QString());
  // The template store outlives this test, so the entry is removed to keep it from being applied
  // to captures elsewhere.
  FvTemplateStore()->Delete(id);
}

}  // namespace

namespace {

// The texts in English, as the English pack gives them for the German sources above.
TEST(FvCaptureTextsEnglish, TheEnglishPackHoldsEveryCaptureText)
{
  const QJsonObject pack =
      QJsonDocument::fromJson(FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/langpack/packs/LANG_EN.json"))).object();
  // The German source text itself is the key. If the pack were missing or not valid JSON, this
  // object would be empty and every row below would fail.
  const QJsonObject messages = pack.value(QStringLiteral("messages")).toObject();
  // Placeholders are part of the key and must appear in the translation in the same order and
  // type, since the arguments are filled in by position. A literal percent sign stays doubled, as
  // in the template row.
  const struct {
    const char* German;
    const char* English;
  } rows[] = {
      {"%s fehlt.", "%s is missing."},
      {"Position %d: %s ist keine Zahl.", "Line %d: %s is not a number."},
      {"XRechnung: Käuferreferenz (Leitweg-ID) fehlt (BR-DE-15).", "XRechnung: buyer reference (Leitweg-ID) is missing (BR-DE-15)."},
      {"Vorlage, %d %%", "template, %d %%"},
      {"nicht erkannt", "not recognised"},
      {"Verkäufer: USt-IdNr.", "Seller: VAT ID"},
      {"Der Export ist gesperrt, bis diese Punkte behoben sind:", "Export is blocked until these points are resolved:"},
      {"Abweichung – %s: XML %s, Sichtdarstellung %s", "Difference – %s: XML %s, visible invoice %s"},
  };
  // Both sides are compared as std::string so that a failure prints readable text, and the German
  // key is added to tell which row it was.
  for (const auto& r : rows)
    EXPECT_EQ(messages.value(QString::fromUtf8(r.German)).toString().toStdString(), std::string(r.English)) << r.German;
}

}  // namespace
