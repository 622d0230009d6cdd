// The capture form on a corpus hybrid whose invoice XML was removed (qpdf): recognised fields
// with their states and the issue list, typed corrections, positions and allowances, drafts,
// templates, the recognition report and the export, checked as a PDF/A-3 hybrid and as XML.
#include "app/window/FolvaneApp.InvoiceCaptureForm.h"

#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/document/FolvaneApp.CaptureTexts.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/help/FolvaneApp.Help.h"
#include "app/help/FolvaneApp.HelpCaption.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.HelpForm.h"
#include "app/window/FolvaneApp.PageView.h"
#include "einvoice/model/ombEInvoice.Util.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/zip/FvZip.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Relative to the corpus folder. PlainHybrid strips this file and Truth reads it as it is, so both
// must use the same path for the corrections to fit the recognised page.
const QString kEinfach = QStringLiteral("/zugferd-corpus/ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Einfach.pdf");

// The corpus hybrid without its attachments, made once per program run.
QString PlainHybrid()
{
  // Only a successful run is remembered. Every early return leaves path empty, so the next call
  // tries again instead of passing on an old failure.
  static QString path;
  if (!path.isEmpty()) return path;
  const QString src = FvTestCorpusDir() + kEinfach;
  if (!QFile::exists(src)) return QString();
  QStringList args = {src};
  const QString list = QString::fromUtf8(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--list-attachments"), src}).Stdout);
  // qpdf prints an attachment as "key -> object", so "a.xml -> 12,0" becomes
  // --remove-attachment=a.xml. Lines without the arrow name no attachment and are skipped.
  for (const QString& line : list.split(u'\n', Qt::SkipEmptyParts))
    if (line.contains(QStringLiteral(" -> "))) args << QStringLiteral("--remove-attachment=") + line.section(QStringLiteral(" -> "), 0, 0);
  const QString out = FvTestTempDir() + QStringLiteral("/Rechnung_42.pdf");
  // The output file has to be the last argument, after the input and the remove options.
  args << out;
  // Any exit code but 0 counts as failure, including the 3 that qpdf returns for mere warnings.
  // SetUp then reports the corpus file as missing.
  if (FvTestRunTool(QStringLiteral("qpdf"), args).ExitCode != 0) return QString();
  path = out;
  return path;
}

// The invoice of the removed XML.
std::unique_ptr<TeiInvoice> Truth()
{
  FvRegisterInvoiceFormats();
  // Reads the untouched corpus file and not the copy made by PlainHybrid, which no longer carries
  // the XML.
  auto doc = TpdfDocument::LoadFromFile(FvTestCorpusDir() + kEinfach);
  TeiHybridInfo info;
  return EiInvoiceFromPdf(*doc, info);
}

// Confirmed exports since the last share.
int ExportCount()
{
  // The count is stored as text, and a missing or unreadable value reads as 0. The settings may
  // already hold a count, so the tests compare with a figure taken beforehand and not with a fixed
  // number.
  return FvSettings().GetString(QStringLiteral("lernen.teilen.belege"), QStringLiteral("0")).toInt();
}

// grab() paints the widget into a picture even if it is not on the screen. A picture that can't be
// written marks the test as failed but lets it run on.
void SavePng(QWidget& AWidget, const char* AName)
{
  const QString dir = FvTestTempDir() + QStringLiteral("/png");
  QDir().mkpath(dir);
  EXPECT_TRUE(AWidget.grab().save(dir + u'/' + QLatin1String(AName) + QStringLiteral(".png")));
}

// Gives each test a fresh form on the stripped hybrid. Dialogs are answered through
// FvScriptAnswer, which must be called before the action that opens the dialog. Files the form
// wants opened and texts it wants shown are collected in lists instead of reaching the screen.
class CaptureFormTest : public testing::Test {
protected:
  void SetUp() override
  {
    FV_REQUIRE_TOOL("qpdf");
    FvScriptResetForTests();
    FvSettings().SetString(QStringLiteral("erfassen.ordner"), FvTestTempDir());
    // Set again for every test because IssuesLeadToTheirFieldsAndTheTargetIsStored changes the
    // stored target, while the export test expects a file name with ZUGFeRD in it.
    FvSettings().SetInt(QStringLiteral("erfassen.ziel"), int(etZugferd));
    FDir = FvTestTempDir();
    FPath = PlainHybrid();
    if (FPath.isEmpty()) FV_TEST_MISSING("corpus hybrid missing");
    FBytes = FvTestReadFile(FPath);
    FDoc.LoadPdf(FPath, FBytes, QString());
    // The fixture owns the returned form. The callback holds this and writes to FOpened, so the
    // form must not outlive the fixture.
    FForm.reset(FvShowInvoiceCapture(FDoc, FBytes, QString(), [this](const QString& F, const QByteArray&) { FOpened << F; },
                                     false));
    // Joins title and text as "title: text", which is the shape the tests compare, for example
    // "Prüfung: Es gibt noch Fehler …".
    FForm->OnShowText = [this](const QString& T, const QString& X) { FTexts << T + QStringLiteral(": ") + X; };
  }
  void TearDown() override
  {
    // FOpened and FTexts are declared after FForm and would therefore be destroyed before it.
    // Dropping the form here means its callbacks can't reach lists that are already gone.
    FForm.reset();
    FvScriptResetForTests();
  }

  // Asks the form on each call instead of keeping a reference, and dereferences the result
  // unchecked, so the form must hold an extracted invoice.
  TeiExtractedInvoice& X() { return *FForm->Extract(); }
  // Queues the answers for the position dialog and then opens it. Their order is description,
  // quantity, unit, unit price, base quantity, discount, charge, VAT rate, net amount. The text
  // returned is that of the last position, which relies on NewLine adding at the end.
  QString LineFromScript(const QStringList& AAnswers)
  {
    FvScriptAnswer(AAnswers);
    FForm->NewLine();
    return FForm->TestLineText(int(X().Lines().size()) - 1);
  }
  // Leaves exactly one position with known values, so that totals and list texts do not depend on
  // what was recognised.
  void OneLine(const QStringList& AAnswers)
  {
    // DeleteLine works on the current row, so row 0 is selected anew before each call. The loop
    // ends only because each deletion shortens Lines().
    while (!X().Lines().empty()) {
      FForm->LinesList()->setCurrentRow(0);
      FForm->DeleteLine();
    }
    LineFromScript(AAnswers);
  }

  QString FDir;  // this test's own folder
  QString FPath;
  // Handed to the form together with FDoc and compared later with the attachment of the
  // recognition report, so it must stay as read from FPath.
  QByteArray FBytes;
  TfvDocument FDoc;
  std::unique_ptr<TfvInvoiceCaptureForm> FForm;
  // FOpened holds the paths the form asked to open, FTexts the messages it wanted to show, both in
  // the order they came.
  QStringList FOpened, FTexts;
};

// The recognised fields show their values and state texts, the issues are listed with their
// symbols, and a form corrected from the removed XML exports a hybrid that passes our checks.
TEST_F(CaptureFormTest, RecognisesCorrectsAndExportsAHybrid)
{
  const auto truth = Truth();
  ASSERT_TRUE(truth);
  EXPECT_FALSE(X().Get(fkNumber).isEmpty());
  EXPECT_EQ(FForm->EditText(fkNumber), X().Get(fkNumber));
  EXPECT_TRUE(FForm->TestStateText(fkNumber).startsWith(QStringLiteral("erkannt, "))) << FForm->TestStateText(fkNumber).toStdString();
  // Together with the check above this fixes the shape "erkannt, NN %" without fixing the
  // confidence itself.
  EXPECT_TRUE(FForm->TestStateText(fkNumber).endsWith(QStringLiteral(" %")));
  EXPECT_FALSE(FForm->IssueTexts().isEmpty());
  for (const QString& t : FForm->IssueTexts())
    EXPECT_TRUE(t.startsWith(QStringLiteral("✖ ")) || t.startsWith(QStringLiteral("⚠ ")) || t.startsWith(QStringLiteral("ℹ ")) ||
                t.startsWith(QStringLiteral("✔ ")))
        << t.toStdString();
  EXPECT_GT(FForm->LinesList()->count(), 0);
  FForm->show();
  FForm->View()->RenderVisibleNow();
  SavePng(*FForm, "capture-recognised");

  // Corrections from the removed XML, typed as a user would.
  FForm->TestSetField(fkNumber, truth->Id);
  FForm->TestSetField(fkIssueDate, EiDateToIso(truth->IssueDate));
  EXPECT_FALSE(FForm->InReview(fkIssueDate));
  // Positions whose description was not recognised get it from the removed XML. The two lists are
  // matched by index, so this needs the same order in both and a true position for each gap.
  for (int i = 0; i < int(X().Lines().size()); ++i)
    if (X().Lines()[size_t(i)]->Description().isEmpty()) {
      FForm->LinesList()->setCurrentRow(i);
      const TeiExtractedLine& l = *X().Lines()[size_t(i)];
      const auto v = [&](TeiLineKey K) { return l.Fields[K].Value; };
      // All nine columns must be answered, so the values the position already has are fed back and
      // only the description is new.
      FvScriptAnswer({truth->Lines()[size_t(i)]->ItemName, v(lkQuantity),
                      FvUnitChoiceOfCode(v(lkUnit)), v(lkUnitPrice), v(lkBaseQuantity), v(lkDiscount), v(lkCharge),
                      v(lkVatRate), v(lkNetAmount)});
      FForm->EditSelectedLine();
    }
  FForm->TestSetField(fkBuyerReference, QStringLiteral("04011000-12345-03"));
  EXPECT_EQ(FForm->TestStateText(fkBuyerReference), QStringLiteral("manuell"));
  // The same data goes out as XRechnung further down, which wants an electronic address with its
  // scheme for both parties.
  FForm->TestSetField(fkSellerElectronicAddress, QStringLiteral("rechnung@lieferant.de"));
  FForm->TestSetField(fkSellerElectronicScheme, QStringLiteral("EM"));
  FForm->TestSetField(fkBuyerElectronicAddress, QStringLiteral("einkauf@kunde.de"));
  FForm->TestSetField(fkBuyerElectronicScheme, QStringLiteral("EM"));
  // Filled only where recognition found nothing, so recognised contact data goes into the export
  // as it is. XRechnung asks for name, phone and e-mail of the seller contact.
  if (X().Get(fkSellerEmail).isEmpty()) FForm->TestSetField(fkSellerEmail, QStringLiteral("rechnung@lieferant.de"));
  if (X().Get(fkSellerPhone).isEmpty()) FForm->TestSetField(fkSellerPhone, QStringLiteral("+49 89 123456"));
  if (X().Get(fkSellerContact).isEmpty()) FForm->TestSetField(fkSellerContact, QStringLiteral("Hans Muster"));
  // The account number in the XML may be written in groups; the blanks are removed before it is
  // typed.
  if (!truth->Payment.CreditTransfers.empty() && X().Get(fkIban).isEmpty())
    FForm->TestSetField(fkIban, QString(truth->Payment.CreditTransfers[0].AccountId).remove(u' '));
  if (X().Get(fkIban).isEmpty()) {  // XRechnung asks for payment data the sample does not carry
    FForm->TestSetField(fkIban, QStringLiteral("DE02120300000000202051"));
    FForm->TestSetField(fkPaymentMeans, QStringLiteral("58"));
  }
  // Changes the data without going through the form, so RefreshStates has to follow before states
  // and issues are read again.
  for (const auto& l : X().Lines()) l->Uncertain = false;
  FForm->RefreshStates();
  // ASSERT and not EXPECT, because ExportInvoice refuses to write while this count is above 0 and
  // the checks after it would have no file to look at.
  ASSERT_EQ(FForm->TestIssueCount(true), 0) << FForm->IssueTexts().join(u'\n').toStdString();

  FvScriptAnswer({QStringLiteral("ja")});  // the confirmation question
  FvScriptAnswer({});                      // a possible information box about the visible invoice
  FvSettings().SetString(QStringLiteral("lernen.teilen"), QStringLiteral("0"));  // counted, never sent
  const int exported = ExportCount();
  FForm->ExportInvoice();
  // The checks below read this file, so the test stops here if nothing was written.
  ASSERT_FALSE(FForm->LastExport().isEmpty());
  EXPECT_EQ(ExportCount(), exported + 1) << "the confirmed export counts for the learning exchange";
  // The name is built from the source file: Rechnung_42.pdf gives Rechnung_42_ZUGFeRD and so on.
  // The rest of the name is left open.
  EXPECT_TRUE(FForm->StatusText().startsWith(QStringLiteral("Gespeichert: Rechnung_42_ZUGFeRD")));
  EXPECT_TRUE(X().Confirmed);
  // Compares the whole list, so the export must be opened exactly once and under the path that was
  // written.
  ASSERT_EQ(FOpened, QStringList{FForm->LastExport()});
  const QByteArray out = FvTestReadFile(FForm->LastExport());
  QString reason;
  EXPECT_TRUE(FvCheckHybrid(out, reason)) << reason.toStdString();
  // Checks the file's structure with a tool that shares no code with the writer. Warnings fail as
  // well, since they also give an exit code other than 0.
  EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), FForm->LastExport()}).ExitCode, 0);

  // The same data as XRechnung CII: valid against the CII schema (xmllint), read back with the
  // number and the typed buyer reference, no EN 16931 errors.
  const QString xml = FDir + QStringLiteral("/form.xml");
  FForm->TestExport(etXRechnungCii, xml);
  EXPECT_EQ(FForm->LastExport(), xml);
  const QString xsd = FvTestCorpusDir() + QStringLiteral("/en16931-cen/cii/schema/D16B SCRDM (Subset)/uncoupled clm/CII/uncefact/"
                                                         "data/standard/CrossIndustryInvoice_100pD16B.xsd");
  // An empty result means the file is valid. The second call belongs to the failure message and
  // runs only if the check fails.
  EXPECT_TRUE(FvTestXmlSchemaErrors(xsd, {xml}).isEmpty()) << FvTestXmlSchemaErrors(xsd, {xml}).value(xml).toStdString();
  const auto back = EiReadInvoiceBytes(FvTestReadFile(xml));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Id, truth->Id);
  EXPECT_EQ(back->BuyerReference, QStringLiteral("04011000-12345-03"));
  EXPECT_TRUE(EiValidateInvoice(*back)->IsValid());
}

// Covers both ways an export can stop: errors end it with a message before any question is asked,
// and with no errors left the answer "nein" ends it. Neither may write a file, set the
// confirmation or raise the count.
TEST_F(CaptureFormTest, ExportWithErrorsOrWithoutConfirmationWritesNothing)
{
  const int exported = ExportCount();
  // An empty invoice number is enough to raise an error, whatever else was recognised.
  FForm->TestSetField(fkNumber, QString());
  ASSERT_GT(FForm->TestIssueCount(true), 0);
  EXPECT_TRUE(FForm->InReview(fkNumber));
  FForm->ExportInvoice();
  ASSERT_EQ(FTexts.size(), 1);
  EXPECT_TRUE(FTexts[0].startsWith(QStringLiteral("E-Rechnung erzeugen: Es gibt noch Fehler")));
  EXPECT_TRUE(FForm->LastExport().isEmpty());
  EXPECT_TRUE(FForm->StatusText().contains(QStringLiteral("Fehler – der Export ist gesperrt")));

  FForm->TestSetField(fkNumber, QStringLiteral("471102"));
  FForm->TestSetField(fkBuyerReference, QStringLiteral("04011000-12345-03"));
  // Recognition may leave other errors behind. In that case the export would stop before its
  // question and the queued "nein" would stay unused, so this part runs only when no errors are
  // left.
  if (FForm->TestIssueCount(true) == 0) {
    FvScriptAnswer({QStringLiteral("nein")});
    FForm->ExportInvoice();
    EXPECT_TRUE(FForm->LastExport().isEmpty());
    EXPECT_FALSE(X().Confirmed);
  }
  EXPECT_EQ(ExportCount(), exported) << "a refused export is not counted";
}

// One row of the table below. Name becomes the end of the test's name, so it must be unique and
// consist of letters, digits or underscores.
struct TTypedCase {
  const char* Name;
  TeiFieldKey Key;
  // The text as entered; the edit must still show it unchanged afterwards.
  QString Typed;
  // The value expected in the extracted invoice: amounts with a decimal point and no grouping,
  // codes in capitals.
  QString Stored;
};

// Inherits the whole fixture, so each row of the table runs on a newly built form.
class CaptureTypedTest : public CaptureFormTest, public testing::WithParamInterface<TTypedCase> {};

// What a typed value is stored as; the edit keeps what was typed.
TEST_P(CaptureTypedTest, StoresTheNormalisedValue)
{
  const TTypedCase& c = GetParam();
  // Set by hand so that the reading of "1.234,56" does not depend on what recognition decided for
  // this document.
  X().DecimalComma = true;
  FForm->TestSetField(c.Key, c.Typed);
  EXPECT_EQ(X().Get(c.Key), c.Stored);
  EXPECT_EQ(FForm->EditText(c.Key), c.Typed);
  EXPECT_EQ(X().Fields[c.Key].State, fsManual);
  EXPECT_FALSE(X().Confirmed);
}

// A known country name becomes its code, while an unknown one is kept and only put in capitals.
// With the decimal comma on, "1.234,56" is read as 1234.56, yet "12.50" stays twelve and a half
// and does not turn into 1250.
INSTANTIATE_TEST_SUITE_P(
    Fields, CaptureTypedTest,
    testing::Values(TTypedCase{"CountryName", fkSellerCountry, QStringLiteral("Frankreich"), QStringLiteral("FR")},
                    TTypedCase{"UnknownCountry", fkBuyerCountry, QStringLiteral("atlantis"), QStringLiteral("ATLANTIS")},
                    TTypedCase{"Currency", fkCurrency, QStringLiteral("chf"), QStringLiteral("CHF")},
                    TTypedCase{"CommaAmount", fkNetTotal, QStringLiteral("1.234,56"), QStringLiteral("1234.56")},
                    TTypedCase{"InvariantAmount", fkPrepaid, QStringLiteral("12.50"), QStringLiteral("12.50")}),
    [](const testing::TestParamInfo<TTypedCase>& I) { return std::string(I.param.Name); });

// Blanks count as empty, and emptying an empty field is no change. The confirmation is set first,
// because only then would a wrongly noticed change show up as its loss.
TEST_F(CaptureFormTest, ClearingAnUnsetFieldChangesNothing)
{
  ASSERT_FALSE(X().Fields[fkPeriodStart].IsSet());
  FForm->TestConfirm(true);
  FForm->TestSetField(fkPeriodStart, QStringLiteral("  "));
  EXPECT_FALSE(X().Fields[fkPeriodStart].IsSet());
  EXPECT_TRUE(X().Confirmed);
}

TEST_F(CaptureFormTest, UnknownDocumentTypeIsAnExtraEntryAndVatCategoryBringsItsReason)
{
  // The box has 7 listed entries. An unlisted code such as 999 is added as an eighth, and the
  // count of 7 after the next choice shows that the extra entry is taken away again.
  FForm->TestSetField(fkDocumentType, QStringLiteral("999"));
  EXPECT_EQ(FForm->TypeBox()->currentText(), QStringLiteral("999"));
  EXPECT_EQ(FForm->TypeBox()->count(), 8);
  FForm->TestSetField(fkDocumentType, QStringLiteral("381"));
  EXPECT_EQ(FForm->TypeBox()->currentText(), QStringLiteral("381 – Gutschrift"));
  EXPECT_EQ(FForm->TypeBox()->count(), 7);
  // a recognised self-billed invoice is a listed entry, not a bare code
  FForm->TestSetField(fkDocumentType, QStringLiteral("389"));
  EXPECT_EQ(FForm->TypeBox()->currentText(), QStringLiteral("389 – Gutschrift (Selbstfakturierung)"));
  EXPECT_EQ(FForm->TypeBox()->count(), 7);

  // The order of these choices matters. E puts its default reason into the edit, AE may replace it
  // because it is still a default, and the text written after that must survive the third choice.
  FForm->VatBox()->setCurrentIndex(1);  // E
  EXPECT_EQ(X().VatCategory, QStringLiteral("E"));
  EXPECT_EQ(FForm->VatReasonEdit()->text(), FvDefaultExemptionReason(QStringLiteral("E")));
  FForm->VatBox()->setCurrentIndex(2);  // the default reason follows the category
  EXPECT_EQ(X().VatExemptionReason, FvDefaultExemptionReason(QStringLiteral("AE")));
  // setText emits textChanged but not textEdited, so this holds only if the form notices or reads
  // changes made by code too.
  FForm->VatReasonEdit()->setText(QStringLiteral("eigener Grund"));
  FForm->VatBox()->setCurrentIndex(3);  // a reason the user wrote stays
  EXPECT_EQ(X().VatExemptionReason, QStringLiteral("eigener Grund"));
  EXPECT_EQ(FvVatCategoryLabel(QStringLiteral("K")), QStringLiteral("K – innergemeinschaftliche Lieferung"));
  EXPECT_EQ(FvDocumentTypeLabel(QStringLiteral("875")), QStringLiteral("875 – Abschlagsrechnung"));
}

TEST_F(CaptureFormTest, ReviewFramesFollowConfidenceAndComputedTotals)
{
  // 69 and 70 lie on either side of the review limit: a confidence below 70 gets the frame, 70
  // itself does not. Both are written straight into the data, hence the RefreshStates below.
  X().SetRecognized(fkSellerCity, QStringLiteral("Berlin"), EiNoSource(), QString(), QStringLiteral("label"), 69);
  X().SetRecognized(fkBuyerCity, QStringLiteral("Köln"), EiNoSource(), QString(), QStringLiteral("label"), 70);
  FForm->RefreshStates();
  EXPECT_TRUE(FForm->InReview(fkSellerCity));
  EXPECT_FALSE(FForm->InReview(fkBuyerCity));
  EXPECT_EQ(FForm->TestStateText(fkBuyerCity), QStringLiteral("erkannt, 70 %"));

  OneLine({QStringLiteral("Beratung"), QStringLiteral("2"), FvUnitChoiceOfCode(QStringLiteral("HUR")), QStringLiteral("50"),
           QString(), QString(), QString(), QStringLiteral("19"), QString()});
  // Allowances would shift the computed total away from 2 × 50 = 100. They are cleared in the
  // data, so FillFields has to bring the form back in line.
  X().Allowances().clear();
  FForm->FillFields();
  // The typed total is compared with the computed 100.00 to the cent: 0.004 more still counts as
  // equal and shows "=", 0.01 more shows "≠" and asks for review.
  FForm->TestSetField(fkNetTotal, QStringLiteral("100.004"));
  EXPECT_EQ(FForm->TestStateText(fkNetTotal), QStringLiteral("= 100,00"));
  EXPECT_FALSE(FForm->InReview(fkNetTotal));
  FForm->TestSetField(fkNetTotal, QStringLiteral("100.01"));
  EXPECT_EQ(FForm->TestStateText(fkNetTotal), QStringLiteral("≠ 100,00"));
  EXPECT_TRUE(FForm->InReview(fkNetTotal));
}

TEST_F(CaptureFormTest, PositionsAreListedEditedSplitMergedAndMoved)
{
  OneLine({QStringLiteral("Beratung"), QStringLiteral("2"), FvUnitChoiceOfCode(QStringLiteral("HUR")), QStringLiteral("50"),
           QString(), QString(), QString(), QString(), QString()});
  // The brackets mark an amount worked out from quantity and price because none was entered.
  // Without a VAT rate the text ends there.
  EXPECT_EQ(FForm->TestLineText(0), QStringLiteral("1  Beratung   2 HUR × 50,00 = (100,00)"));
  EXPECT_THROW(FForm->TestLineText(1), Exception);

  FForm->LinesList()->setCurrentRow(0);
  // With a net amount entered the brackets go, and the VAT rate appears at the end.
  FvScriptAnswer({QStringLiteral("Beratung"), QStringLiteral("10"), FvUnitChoiceOfCode(QStringLiteral("HUR")),
                  QStringLiteral("50"), QString(), QString(), QString(), QStringLiteral("19"), QStringLiteral("500,00")});
  FForm->EditSelectedLine();
  EXPECT_EQ(FForm->TestLineText(0), QStringLiteral("1  Beratung   10 HUR × 50,00 = 500,00  19 %"));

  // The answers are the description of the new position and the quantity that stays with the first
  // one: of 10, 4 stay and 6 move to "Reise".
  FvScriptAnswer({QStringLiteral("Reise"), QStringLiteral("4")});
  FForm->SplitLine();
  ASSERT_EQ(X().Lines().size(), 2u);
  EXPECT_EQ(X().Lines()[0]->Fields[lkQuantity].Value, QStringLiteral("4"));
  EXPECT_EQ(X().Lines()[1]->Fields[lkQuantity].Value, QStringLiteral("6"));
  // The entered 500.00 belonged to all 10 units, so it is dropped and not carried over to a part.
  EXPECT_FALSE(X().Lines()[0]->Fields[lkNetAmount].IsSet());
  // The leading "?" marks a position as uncertain.
  EXPECT_TRUE(FForm->TestLineText(1).startsWith(QStringLiteral("? 2  Reise   6 HUR")));

  FForm->LinesList()->setCurrentRow(0);
  FvScriptAnswer({QStringLiteral("Rest"), QStringLiteral("viel")});  // no number: quantities stay
  FForm->SplitLine();
  ASSERT_EQ(X().Lines().size(), 3u);
  // The new position goes directly behind the one that was split, so the order is now Beratung,
  // Rest, Reise, and Rest has the full quantity of 4.
  EXPECT_EQ(X().Lines()[1]->Fields[lkQuantity].Value, QStringLiteral("4"));
  EXPECT_TRUE(X().Lines()[1]->Uncertain);

  FForm->LinesList()->setCurrentRow(1);
  // The argument is a step, not a target row: 1 moves the selected position down by one, giving
  // Beratung, Reise, Rest. The selection moves with it.
  FForm->MoveLine(1);
  EXPECT_EQ(X().Lines()[2]->Description(), QStringLiteral("Rest"));
  EXPECT_EQ(FForm->LinesList()->currentRow(), 2);

  // Gives the two positions sources on different pages. Rectangles from two pages can't form one
  // area, so merging must keep the first source as it is.
  X().Lines()[0]->Source = EiSource(0, TeiRect::Create(0.1, 0.5, 0.2, 0.6));
  X().Lines()[1]->Source = EiSource(1, TeiRect::Create(0.1, 0.1, 0.2, 0.2));
  FForm->LinesList()->setCurrentRow(0);
  // Merges the selected position with the one below it and joins the descriptions with a blank.
  FForm->MergeLines();
  ASSERT_EQ(X().Lines().size(), 2u);
  EXPECT_EQ(X().Lines()[0]->Description(), QStringLiteral("Beratung Reise"));
  EXPECT_EQ(X().Lines()[0]->Source.R, TeiRect::Create(0.1, 0.5, 0.2, 0.6));  // other page: unchanged

  // Confirmed first, so that the check after DeleteLine shows that removing a position takes the
  // confirmation back.
  FForm->TestConfirm(true);
  FForm->LinesList()->setCurrentRow(1);
  FForm->DeleteLine();
  EXPECT_EQ(X().Lines().size(), 1u);
  EXPECT_FALSE(X().Confirmed);

  // Without a selected row StartLinePick has no position to fill and must answer with a hint.
  FForm->LinesList()->setCurrentRow(-1);
  FForm->StartLinePick();
  EXPECT_EQ(FForm->StatusText(), QStringLiteral("Bitte zuerst eine Position in der Liste wählen."));
}

TEST_F(CaptureFormTest, AllowancesTakeTheAbsoluteAmountAndRefuseNonsense)
{
  X().Allowances().clear();
  // The answers are kind, amount, reason and VAT rate. The kind already says whether the amount is
  // taken off or added, so the minus sign is dropped and 10 is stored.
  FvScriptAnswer({QStringLiteral("Abschlag"), QStringLiteral("-10"), QStringLiteral("Skonto"), QStringLiteral("19")});
  FForm->NewAllowance();
  ASSERT_EQ(X().Allowances().size(), 1u);
  EXPECT_FALSE(X().Allowances()[0].IsCharge);
  EXPECT_EQ(X().Allowances()[0].Amount.Value, QStringLiteral("10"));
  EXPECT_EQ(X().Allowances()[0].VatRate.Value, QStringLiteral("19"));
  EXPECT_EQ(FForm->AllowancesList()->item(0)->text(), QStringLiteral("Abschlag: Skonto  10,00  (19 %)"));

  FvScriptAnswer({QStringLiteral("Zuschlag"), QStringLiteral("viel"), QStringLiteral("Fracht"), QString()});
  // "viel" is no number, so the entry is refused with an exception. The unchanged size below shows
  // that nothing half-filled was added.
  EXPECT_THROW(FForm->NewAllowance(), Exception);
  EXPECT_EQ(X().Allowances().size(), 1u);

  FForm->AllowancesList()->setCurrentRow(0);
  FForm->DeleteAllowance();
  EXPECT_TRUE(X().Allowances().empty());
}

// A draft saved and loaded back shows the same values; a file that is no draft leaves the form.
TEST_F(CaptureFormTest, DraftRoundTripKeepsTheValues)
{
  FForm->TestSetField(fkBuyerReference, QStringLiteral("LEITWEG-1"));
  FvScriptAnswer({QStringLiteral("Skonto"), QStringLiteral("5"), QStringLiteral("Treue"), QString()});
  FForm->NewAllowance();
  const QString file = FDir + QStringLiteral("/Rechnung_42.rechnungsentwurf.json");
  FvScriptAnswer({file});
  FForm->SaveDraft();
  EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf gespeichert: Rechnung_42.rechnungsentwurf.json"));
  // The draft is JSON with a UTF-8 byte order mark in front, so a reader must accept or skip these
  // three bytes before the brace.
  EXPECT_TRUE(FvTestReadFile(file).startsWith("\xEF\xBB\xBF{"));
  // Taken before the changes below and compared as a whole after loading, which covers everything
  // the draft stores and not just the fields named here.
  const QString saved = X().SaveToString();
  const int lines = int(X().Lines().size());

  FForm->TestSetField(fkBuyerReference, QStringLiteral("anders"));
  // A value and the list are both changed, so a load that restored only one of them would be
  // noticed. This needs at least one recognised position.
  FForm->LinesList()->setCurrentRow(0);
  FForm->DeleteLine();
  FvScriptAnswer({file});
  FForm->LoadDraft();
  EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf geladen: Rechnung_42.rechnungsentwurf.json"));
  EXPECT_EQ(FForm->EditText(fkBuyerReference), QStringLiteral("LEITWEG-1"));
  EXPECT_EQ(FForm->TestStateText(fkBuyerReference), QStringLiteral("manuell"));
  EXPECT_EQ(FForm->LinesList()->count(), lines);
  EXPECT_EQ(FForm->AllowancesList()->count(), X().Allowances().size());
  EXPECT_EQ(X().SaveToString(), saved);

  const QString bad = FDir + QStringLiteral("/kein-entwurf.json");
  // Well-formed JSON with a foreign schema name, so it is the schema check that has to refuse it
  // and not the parser.
  ASSERT_TRUE(FvTestWriteFile(bad, "{\"schema\":\"anderes/1\"}"));
  TeiExtractedInvoice* before = FForm->Extract();
  FvScriptAnswer({bad});
  EXPECT_THROW(FForm->LoadDraft(), Exception);
  // Compares addresses, not contents: after a failed load the form must still hold the very same
  // invoice object.
  EXPECT_EQ(FForm->Extract(), before);
  EXPECT_EQ(FForm->EditText(fkBuyerReference), QStringLiteral("LEITWEG-1"));
}

TEST_F(CaptureFormTest, TemplatesAreSavedListedAndDeletedOnlyAfterYes)
{
  // Templates of earlier tests would change the list and the first message, so the store is
  // emptied before anything is checked.
  for (const auto& t : FvTemplateStore()->List()) FvTemplateStore()->Delete(t->Id);
  FvScriptAnswer({});
  FForm->ManageTemplates();
  ASSERT_FALSE(FvScriptMessages().isEmpty());
  EXPECT_TRUE(FvScriptMessages().last().startsWith(QStringLiteral("Info: Es sind noch keine Belegvorlagen gespeichert.")));

  FvScriptAnswer({QStringLiteral("Formtest GmbH")});
  FForm->SaveTemplate();
  EXPECT_TRUE(FForm->StatusText().startsWith(QStringLiteral("Vorlage „Formtest GmbH“ gespeichert.")));
  auto list = FvTemplateStore()->List();
  ASSERT_EQ(list.size(), 1u);
  // The answer must match the entry offered by the dialog, so it is built from the date the store
  // recorded and not from today's date, which could change at midnight.
  const QString entry = QStringLiteral("Formtest GmbH (v1, %1)").arg(list[0]->Modified.toString(QStringLiteral("yyyy-MM-dd")));

  FvScriptAnswer({entry, QStringLiteral("Auf dieses Dokument anwenden")});
  FForm->ManageTemplates();
  EXPECT_EQ(FForm->StatusText(), QStringLiteral("Vorlage „Formtest GmbH“ angewandt."));
  // Applying a template must leave the invoice tied to the document it came from.
  EXPECT_EQ(X().SourceFile, FPath);

  // Two dialogs follow each other: the choice of template and action, then the question. Each
  // takes one FvScriptAnswer call, in the order they open.
  FvScriptAnswer({entry, QStringLiteral("Löschen")});
  FvScriptAnswer({QStringLiteral("nein")});
  FForm->ManageTemplates();
  EXPECT_EQ(FvTemplateStore()->List().size(), 1u);
  FvScriptAnswer({entry, QStringLiteral("Löschen")});
  FvScriptAnswer({QStringLiteral("ja")});
  FForm->ManageTemplates();
  EXPECT_TRUE(FvTemplateStore()->List().empty());
}

TEST_F(CaptureFormTest, ReportCarriesIssuesCountsAndThePdf)
{
  TfvCaptureReport got;
  // The lambda refers to a local variable while the form lives on until TearDown, so no report may
  // be sent after this test body has ended.
  FForm->OnReport = [&](const TfvCaptureReport& R) { got = R; };
  FForm->SendReport();
  EXPECT_EQ(got.Subject, QStringLiteral("Erkennung verbessern: Rechnung_42.pdf"));
  EXPECT_TRUE(got.Description.startsWith(QStringLiteral("Rechnung „Rechnung_42.pdf“ wird nicht vollständig erkannt.\r\n")));
  EXPECT_TRUE(got.Description.endsWith(QStringLiteral("\r\nBitte beschreiben Sie Aufbau und Beschriftungen der Rechnung "
                                                      "(Absender, Sprache, Besonderheiten):\r\n")));
  EXPECT_EQ(got.AttachmentName, QStringLiteral("Rechnung_42.pdf"));
  EXPECT_EQ(got.Attachment, FBytes);
  QStringList keys;
  for (const auto& [k, v] : got.Context) keys << k;
  // The order is fixed too; the checks below reach the entries by index.
  EXPECT_EQ(keys, QStringList({"feature", "pages", "text_layer", "fields_recognized", "fields_unset", "lines", "issues", "template"}));
  EXPECT_EQ(got.Context[0].second, QStringLiteral("invoice.frompdf"));
  EXPECT_EQ(got.Context[1].second, QString::number(FDoc.Pdf()->PageCount()));
  EXPECT_EQ(got.Context[2].second, QStringLiteral("yes"));
  int recognized = 0;
  // Adds 1 for each field whose state is recognised, since the comparison gives a bool. Fields set
  // by hand are not counted.
  for (const TeiField& f : X().Fields) recognized += f.State == fsRecognized;
  EXPECT_EQ(got.Context[3].second, QString::number(recognized));
  EXPECT_EQ(got.Context[5].second, QString::number(X().Lines().size()));
  // Each issue stands on its own line starting with "- ". The count is compared for the form's
  // current target, because Issues depends on the target format.
  const int issueLines = int(got.Description.count(QStringLiteral("\r\n- ")));
  EXPECT_EQ(issueLines, int(X().Issues(FForm->Target()).size()));
}

TEST_F(CaptureFormTest, PickingTakesTheSelectionIntoTheField)
{
  FForm->StartPick(fkBuyerReference);
  EXPECT_TRUE(FForm->StatusText().startsWith(QStringLiteral("Markieren Sie im PDF den Wert für „")));
  // Selecting is what completes a pick: StartPick has named the field, and the text of the whole
  // page now becomes its value, with line breaks removed.
  FForm->View()->SelectAllOnPage();
  EXPECT_FALSE(X().Get(fkBuyerReference).isEmpty());
  EXPECT_EQ(X().Fields[fkBuyerReference].State, fsManual);
  // Pages are counted from 0, so this is the first page.
  EXPECT_EQ(X().Fields[fkBuyerReference].Source.Page, 0);
  EXPECT_FALSE(FForm->View()->HasSelection());
  EXPECT_TRUE(FForm->StatusText().endsWith(QStringLiteral(" aus dem PDF übernommen.")));
  EXPECT_FALSE(X().Get(fkBuyerReference).contains(u'\n'));
}

TEST_F(CaptureFormTest, F1OpensItsHelpTopicAndNarrowSettingsCentre)
{
  // F1 in a field of the form goes through the program's one key filter to the form's topic;
  // nothing else is reported.
  FvHelpShutdown();
  FvHelpSetLanguageSource([] { return QStringLiteral("de"); });
  // Serves a tiny help archive made in memory, so the test does not need the built language
  // library. Requests for anything but HELP_DE are answered with false.
  FvHelpSetLibraryReader([](TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes) {
    if (AKind != lkLanguages || AName != u"HELP_DE") return false;
    const QJsonArray index{QJsonObject{{"id", "start"}, {"titel", "Willkommen"}},
                           QJsonObject{{"id", "erechnung"}, {"titel", "E-Rechnung"}}};
    // Names and contents are two parallel lists, so they must have the same length and order.
    ABytes = ZipWrite({"index.json", "start.html", "erechnung.html"},
                      {QJsonDocument(index).toJson(), "<html><body><h1>Start</h1></body></html>",
                       "<html><body><h1>E-Rechnung</h1></body></html>"});
    return true;
  });
  // Pages read earlier must be forgotten, or the reader set above might not be asked.
  FvHelpResetCache();
  FvHelpInstall();
  FvScriptAnswer({});
  FvScriptClear();
  // Emptied directly before the key press, so the check below sees only messages caused by F1.
  FvScriptMessages().clear();
  FForm->show();
  QLineEdit* field = FForm->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  // sendEvent also passes through event filters installed on the application, so the key takes the
  // same way as one typed by the user.
  QApplication::sendEvent(field, &key);
  // The form's caption decides the topic, as in every dialog; without a row it is "start".
  const QString topic = FvHelpTopicForCaption(FForm->windowTitle());
  ASSERT_NE(FvHelpForm(), nullptr);
  EXPECT_TRUE(FvHelpForm()->isVisible());
  EXPECT_EQ(FvHelpForm()->Current(), topic.isEmpty() ? QStringLiteral("start") : topic) << FForm->windowTitle().toStdString();
  EXPECT_TRUE(FvScriptMessages().isEmpty());
  // The help window is closed before its reader and language source are taken away, and the cache
  // is emptied so that the made-up pages don't reach later tests.
  FvHelpShutdown();
  FvHelpSetLibraryReader({});
  FvHelpSetLanguageSource({});
  FvHelpResetCache();
  FForm->hide();

  FvSettings().SetInt(QStringLiteral("erfassen.breite"), 800);
  FvSettings().SetInt(QStringLiteral("erfassen.links"), 10);
  FvSettings().SetInt(QStringLiteral("erfassen.oben"), 10);
  TfvInvoiceCaptureForm narrow(FBytes, QString(), FPath, nullptr);
  // The stored 800 is below the form's smallest width and is raised to 900.
  EXPECT_EQ(narrow.width(), 900);
  FvSettings().SetInt(QStringLiteral("erfassen.breite"), 1320);
}

}  // namespace

namespace {

// The editor works on copies of the sources: a pick shows in the edit, reaches the position only
// through Apply, and a typed comma amount is stored invariant.
TEST_F(CaptureFormTest, LineEditorPicksIntoItsEditsAndAppliesOnlyOnRequest)
{
  OneLine({QStringLiteral("Beratung"), QStringLiteral("2"), FvUnitChoiceOfCode(QStringLiteral("HUR")), QStringLiteral("50"),
           QString(), QString(), QString(), QStringLiteral("19"), QString()});
  // This reference stays usable through both editors because no position is added or removed in
  // between.
  TeiExtractedLine& line = *X().Lines()[0];
  {
    TfvLineEditForm editor(&FDoc, &X(), &line, QStringLiteral("Position 1 bearbeiten"));
    EXPECT_EQ(editor.Edit(lkQuantity)->text(), QStringLiteral("2"));
    EXPECT_EQ(editor.UnitBox()->currentText(), FvUnitChoiceOfCode(QStringLiteral("HUR")));
    editor.StartPick(lkDescription);
    EXPECT_EQ(editor.Hint(), QStringLiteral("Markieren Sie im Ausschnitt den Wert für „%1“.").arg(FvLineCaption(lkDescription)));
    editor.View()->SelectAllOnPage();
    EXPECT_NE(editor.Edit(lkDescription)->text(), QStringLiteral("Beratung"));
    // The editor shows the picked text, but Apply has not been called, so the position still has
    // its old description.
    EXPECT_EQ(line.Description(), QStringLiteral("Beratung"));  // cancelled: unchanged
    editor.show();
    editor.View()->RenderVisibleNow();
    SavePng(editor, "capture-line-editor");
  }
  // -1 means no place in the document. The position was typed, and the abandoned pick must not
  // have left its source behind.
  EXPECT_EQ(line.Fields[lkDescription].Source.Page, -1);
  {
    TfvLineEditForm editor(&FDoc, &X(), &line, QStringLiteral("Position 1 bearbeiten"));
    editor.StartPick(lkDescription);
    editor.View()->SelectAllOnPage();
    // A grouping dot and a decimal comma together: stored as 1250.5 once Apply runs.
    editor.Edit(lkUnitPrice)->setText(QStringLiteral("1.250,5"));
    editor.Apply();
  }
  EXPECT_EQ(line.Fields[lkDescription].State, fsManual);
  EXPECT_EQ(line.Fields[lkDescription].Source.Page, 0);
  EXPECT_FALSE(line.Fields[lkDescription].SourceText.isEmpty());
  EXPECT_EQ(line.Fields[lkUnitPrice].Value, QStringLiteral("1250.5"));
  EXPECT_EQ(line.Fields[lkUnitPrice].Rule, QStringLiteral("manual"));
  EXPECT_EQ(line.Fields[lkQuantity].State, fsManual);  // untouched columns keep their fields
}

TEST_F(CaptureFormTest, LowerPartOfTheFormShowsPositionsTotalsAndIssues)
{
  FForm->show();
  auto* scroll = FForm->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  scroll->ensureWidgetVisible(FForm->IssuesList());
  FForm->View()->RenderVisibleNow();
  SavePng(*FForm, "capture-lower");
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);  // nothing sticks out sideways
}

}  // namespace

namespace {

TEST(CaptureFormTexts, DraftNameOcrChoicesAndLabels)
{
  EXPECT_EQ(FvCaptureDraftName(QStringLiteral("/tmp/a/Rechnung_42.pdf")), QStringLiteral("Rechnung_42.rechnungsentwurf.json"));
  // An empty path gives only the ending, with no made-up base name.
  EXPECT_EQ(FvCaptureDraftName(QString()), QStringLiteral(".rechnungsentwurf.json"));
  // With no languages given there is still one choice, "de"; a list that is not empty comes back
  // unchanged.
  EXPECT_EQ(FvCaptureOcrChoices({}), QStringList{QStringLiteral("de")});
  EXPECT_EQ(FvCaptureOcrChoices({QStringLiteral("deu"), QStringLiteral("eng")}), QStringList({"deu", "eng"}));
  EXPECT_EQ(FvDocumentTypeLabel(QStringLiteral("123")), QStringLiteral("123"));
  EXPECT_EQ(FvVatCategoryLabel(QString()), QStringLiteral("mit Umsatzsteuer – Sätze aus den Positionen"));
  EXPECT_EQ(FvVatCategoryLabel(QStringLiteral("X")), QStringLiteral("X"));
  EXPECT_EQ(FvDefaultExemptionReason(QStringLiteral("Z")), QString());
  // Amounts are stored with a decimal point and shown the German way with two places, 1234.5 as
  // 1.234,50. Text that is no number is shown as it is.
  TeiField amount = TeiField::Manual(QStringLiteral("1234.5"));
  EXPECT_EQ(FvFieldDisplayText(amount), QStringLiteral("1.234,50"));
  EXPECT_EQ(FvFieldDisplayText(TeiField::Manual(QStringLiteral("Stück"))), QStringLiteral("Stück"));
  EXPECT_EQ(FvFieldDisplayText(TeiField::Unset()), QString());
}

// The attachment limit is 10 MiB exactly; a result without issues reports only the frame text.
TEST(CaptureFormTexts, ReportAttachesUpToTenMebibytes)
{
  TeiExtractedInvoice empty;
  // The content is just the letter x, which shows that the report is built from the size alone and
  // does not parse the PDF.
  const QByteArray limit(kFvReportAttachmentLimit, 'x');
  TfvCaptureReport r = FvBuildCaptureReport(empty, etXRechnungUbl, limit, QString(), 1, false);
  EXPECT_EQ(r.Attachment.size(), kFvReportAttachmentLimit);
  EXPECT_FALSE(r.Description.contains(QStringLiteral("10 MB")));
  EXPECT_EQ(r.AttachmentName, QStringLiteral("rechnung.pdf"));
  EXPECT_EQ(r.Context[2].second, QStringLiteral("no"));
  // One byte above the limit drops the attachment and adds the note, while the file name is still
  // reported.
  r = FvBuildCaptureReport(empty, etXRechnungUbl, limit + 'x', QStringLiteral("/a/b.pdf"), 1, true);
  EXPECT_TRUE(r.Attachment.isEmpty());
  EXPECT_TRUE(r.Description.endsWith(QStringLiteral("\r\n(Die PDF ist größer als 10 MB und wird nicht angehängt.)\r\n")));
  EXPECT_EQ(r.AttachmentName, QStringLiteral("b.pdf"));
  EXPECT_EQ(r.Context[4].second, QString::number(kEiFieldKeyCount));  // every field unset
}

TEST_F(CaptureFormTest, IssuesLeadToTheirFieldsAndTheTargetIsStored)
{
  // Starts without hits, so the count checked after ClickIssue can only come from that click.
  FForm->View()->ClearSearch();
  // The first issue that names a field found on the page.
  int row = -1;
  for (int i = 0; i < FForm->IssuesList()->count() && row < 0; ++i) {
    // The list stores the field key plus 1. An issue without a field gives 0 and so ends up as -1
    // here, which keeps it apart from the field with key 0.
    const int key = FForm->IssuesList()->item(i)->data(Qt::UserRole).toInt() - 1;
    // A field without a place in the document has nothing to mark on the page, so issues of such
    // fields are passed over.
    if (key >= 0 && key < kEiFieldKeyCount && X().Fields[TeiFieldKey(key)].Source.HasValue()) row = i;
  }
  ASSERT_GE(row, 0);
  FForm->ClickIssue(row);
  EXPECT_GE(FForm->View()->HitCount(), 1);

  FForm->TargetBox()->setCurrentIndex(1);
  // The choice is stored at once, without closing the form or exporting. The default of -1 would
  // show a missing value.
  EXPECT_EQ(FvSettings().GetInt(QStringLiteral("erfassen.ziel"), -1), 1);
  EXPECT_EQ(FForm->Target(), etXRechnungCii);

  FForm->Check();
  // Exactly one text: neither the click on the issue nor the change of target may have shown a
  // message.
  ASSERT_EQ(FTexts.size(), 1);
  EXPECT_TRUE(FTexts[0].startsWith(QStringLiteral("Prüfung: Es gibt noch Fehler (siehe Hinweise).")));
}

TEST_F(CaptureFormTest, PositionRowPicksAKnownUnitOnlyAndKeepsConfirmation)
{
  FForm->LinesList()->setCurrentRow(0);
  // The key is used directly as an index, so the box must list the columns in the order of the
  // enum.
  FForm->LineKeyBox()->setCurrentIndex(lkUnit);
  FForm->TestConfirm(true);
  FForm->StartLinePick();
  EXPECT_EQ(FForm->StatusText(), QStringLiteral("Markieren Sie im PDF den Wert „%1“ für Position 1 – er wird beim Loslassen übernommen.")
                                     .arg(FvLineCaption(lkUnit)));
  FForm->View()->SelectAllOnPage();  // a whole page is no unit word
  // The pick still counts as made by hand: the value is emptied because the text is no known unit,
  // but its source is kept.
  EXPECT_EQ(X().Lines()[0]->Fields[lkUnit].State, fsManual);
  EXPECT_EQ(X().Lines()[0]->Fields[lkUnit].Value, QString());
  EXPECT_EQ(X().Lines()[0]->Fields[lkUnit].Source.Page, 0);
  EXPECT_EQ(FForm->StatusText(), QStringLiteral("Position 1: %1 aus dem PDF übernommen.").arg(FvLineCaption(lkUnit)));
  // Unlike deleting a position, picking a value into one leaves the confirmation in place.
  EXPECT_TRUE(X().Confirmed);
}

TEST_F(CaptureFormTest, ClosingInTheNormalStateStoresThePlace)
{
  FForm->show();
  FForm->setGeometry(40, 30, 1000, 700);
  FForm->reject();
  EXPECT_EQ(FvSettings().GetInt(QStringLiteral("erfassen.breite"), 0), 1000);
  EXPECT_EQ(FvSettings().GetInt(QStringLiteral("erfassen.hoehe"), 0), 700);
  // A second form built from the same settings shows that the stored size is also read back.
  TfvInvoiceCaptureForm again(FBytes, QString(), FPath, nullptr);
  EXPECT_EQ(again.width(), 1000);
  EXPECT_EQ(again.height(), 700);
  FvSettings().SetInt(QStringLiteral("erfassen.links"), -1);
}

}  // namespace

namespace {

TEST(CaptureFormConstruction, BytesThatAreNoPdfRaiseAndShowNothing)
{
  // The exception comes from the constructor itself, so no form object exists afterwards.
  EXPECT_THROW(TfvInvoiceCaptureForm(QByteArray("kein PDF"), QString(), QStringLiteral("x.pdf"), nullptr), Exception);
}

}  // namespace

namespace {

// A field that got the focus takes the selection through "Auswahl übernehmen"; the button is
// enabled only while there is a selection and a focused field.
TEST_F(CaptureFormTest, TakeSelectionFillsTheFocusedField)
{
  // The button is found by its caption, so a changed caption makes this test stop at the ASSERT
  // below.
  QPushButton* take = nullptr;
  for (QPushButton* b : FForm->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Auswahl übernehmen")) take = b;
  ASSERT_TRUE(take);
  EXPECT_FALSE(take->isEnabled());
  QLineEdit* edit = nullptr;
  // Each field's edit carries its key in the property fvKey. An edit without the property reads as
  // 0.
  for (QLineEdit* e : FForm->findChildren<QLineEdit*>())
    if (e->property("fvKey").toInt() == int(fkOrderReference)) edit = e;
  ASSERT_TRUE(edit);
  // The event is sent directly because setFocus depends on an active window, which a test run
  // can't count on.
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &focus);
  FForm->View()->SelectAllOnPage();
  EXPECT_TRUE(take->isEnabled());
  take->click();
  EXPECT_EQ(X().Fields[fkOrderReference].State, fsManual);
  EXPECT_EQ(edit->text(), X().Get(fkOrderReference));
  EXPECT_FALSE(edit->text().isEmpty());
  EXPECT_FALSE(FForm->View()->HasSelection());
  // The field has not lost the focus, so it is the cleared selection that disables the button
  // again.
  EXPECT_FALSE(take->isEnabled());
}

}  // namespace
