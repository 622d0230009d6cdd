// Invoice drafts: the identifier and position checks, drafts of existing invoices, the seller
// defaults, and invoices and e-invoice files made of a draft, judged by xmllint and pdfdetach.
#include "app/commands/FolvaneApp.InvoiceEditor.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Xml.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/testing/FvTestUtil.h"

#include <QDate>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// Table-driven checks of the validators for identifiers, line texts and dates, followed by tests
// that turn a deliberately untidy draft into an invoice, an existing invoice into a draft, and a
// draft into finished files. Each table row carries its own name, which becomes the test's suffix.
// SampleDraft feeds the conversion and file tests, which change single fields of their copy. The
// seller defaults go through the stored settings, so that test puts default values back at its
// end.
struct TIdCase {
  const char* Name;
  const char* Text;
  bool Valid;
};

class LeitwegId : public testing::TestWithParam<TIdCase> {};

// The check digits are right when the whole identifier, read as one number without dashes, leaves
// remainder 1 on division by 97. For 992-32 that is 99232 = 97 × 1023 + 1; for 992-33 the
// remainder is 2, so it is refused. Letters count as two-digit numbers, A as 10 and B as 11, in
// either case.
TEST_P(LeitwegId, FollowsStructureAndMod97)
{
  EXPECT_EQ(FvLeitwegIdValid(QString::fromUtf8(GetParam().Text)), GetParam().Valid);
}

// The valid rows show that the middle part may be absent and that outer blanks are ignored. Among
// the invalid ones, the first part is too short with one digit and too long with thirteen, and the
// check part must have exactly two digits.
INSTANTIATE_TEST_SUITE_P(Rows, LeitwegId,
                         testing::Values(TIdCase{"Long", "04011000-1234512345-06", true},
                                         TIdCase{"Short", "991-12345-73", true},
                                         TIdCase{"CoarseOnly", "992-32", true},
                                         TIdCase{"LowerCaseLetters", "04011000-ab12-08", true},
                                         TIdCase{"Blanks", "  992-32 ", true},
                                         TIdCase{"WrongRemainder", "992-33", false},
                                         TIdCase{"CheckNotTwoDigits", "99-1", false},
                                         TIdCase{"CoarseTooShort", "1-AB-12", false},
                                         TIdCase{"CoarseThirteenDigits", "1234567890123-45", false},
                                         TIdCase{"Underscore", "04011000-12_45-06", false},
                                         TIdCase{"FullStop", "0401.1000-06", false},
                                         TIdCase{"NoDash", "99232", false}),
                         [](const testing::TestParamInfo<TIdCase>& AInfo) { return std::string(AInfo.param.Name); });

class PeppolId : public testing::TestWithParam<TIdCase> {};

// The part before the colon selects the check. Scheme 0204 goes by the Leitweg-ID rules, 9930 by
// the form of a German VAT ID and 0088 by the GLN check digit; for 0192 the rows only test the
// length.
TEST_P(PeppolId, ChecksBySchemeWhatItCan)
{
  EXPECT_EQ(FvPeppolIdValid(QString::fromUtf8(GetParam().Text)), GetParam().Valid);
}

// For the GLN 4000001000005 the weighted digits add up to 4 + 1 = 5, and 5 more reach the next
// ten, so the last digit must be 5 and 6 is refused. Fifty characters are the longest accepted
// value for 0192. A blank before the scheme is refused, although a bare Leitweg-ID may have one.
INSTANTIATE_TEST_SUITE_P(Rows, PeppolId,
                         testing::Values(TIdCase{"LeitwegId", "0204:991-12345-73", true},
                                         TIdCase{"BlankBeforeScheme", " 0204:991-12345-73", false},
                                         TIdCase{"GermanVatLower", "9930:de123456789", true},
                                         TIdCase{"GermanVatWithBlank", "9930:DE 12345678", true},
                                         TIdCase{"GermanVatShort", "9930:DE1234567", false},
                                         TIdCase{"Gln", "0088:4000001000005", true},
                                         TIdCase{"GlnBadCheck", "0088:4000001000006", false},
                                         TIdCase{"OtherFifty", "0192:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
                                         TIdCase{"OtherFiftyOne", "0192:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
                                         TIdCase{"NoColon", "0204991-12345-73", false},
                                         TIdCase{"ColonFirst", ":991-12345-73", false},
                                         TIdCase{"EmptyId", "0204:  ", false}),
                         [](const testing::TestParamInfo<TIdCase>& AInfo) { return std::string(AInfo.param.Name); });

// Lines holds the whole text field, one invoice line per text line with fields divided by
// semicolons. An empty Message means that the text is accepted.
struct TLineCase {
  const char* Name;
  const char* Lines;
  const char* Message;
};

class DraftLines : public testing::TestWithParam<TLineCase> {};

TEST_P(DraftLines, TheFirstProblemIsReported)
{
  EXPECT_EQ(FvCheckDraftLines(QString::fromUtf8(GetParam().Lines)), QString::fromUtf8(GetParam().Message));
}

// Blank lines between entries are skipped, the unit may be left empty, and both decimal comma and
// decimal point are read. A thousands separator is not: 1.000,00 counts as no number. Text made
// only of blanks and line breaks gets the same answer as an empty one. Positions in the messages
// count from one.
INSTANTIATE_TEST_SUITE_P(
    Rows, DraftLines,
    testing::Values(TLineCase{"Good", "Beratung; 2; HUR; 95,00; 19\r\n\r\n  \nReise;1;;12.5;7", ""},
                    TLineCase{"FourFields", "Beratung; 2; HUR; 95,00; 19\nReise; 1; C62; 10",
                              "Position 2: erwartet „Bezeichnung; Menge; Einheit; Einzelpreis; USt-%“."},
                    TLineCase{"NoName", "  ; 2; HUR; 95; 19", "Position 1: Bezeichnung fehlt."},
                    TLineCase{"WordQuantity", "Beratung; zwei; HUR; 95; 19",
                              "Position 1: Menge, Einzelpreis und USt-Satz müssen Zahlen sein."},
                    TLineCase{"ThousandsSeparator", "Beratung; 1; HUR; 1.000,00; 19",
                              "Position 1: Menge, Einzelpreis und USt-Satz müssen Zahlen sein."},
                    TLineCase{"Empty", "", "Die Rechnung hat keine Positionen."},
                    TLineCase{"Blank", " \r\n \n", "Die Rechnung hat keine Positionen."}),
    [](const testing::TestParamInfo<TLineCase>& AInfo) { return std::string(AInfo.param.Name); });

struct TDateCase {
  const char* Name;
  const char* Text;
  int Year, Month, Day;  // 0: no date
};

class DraftDate : public testing::TestWithParam<TDateCase> {};

// A result of 0 stands for no date, the same value the draft uses for a date that is not set. The
// other rows are compared as calendar dates.
TEST_P(DraftDate, ReadsDayMonthYearOrYearFirst)
{
  const TDateCase& c = GetParam();
  const double date = FvParseDraftDate(QString::fromUtf8(c.Text));
  if (c.Year == 0) EXPECT_EQ(date, 0);
  else EXPECT_EQ(FvDateOf(date), QDate(c.Year, c.Month, c.Day));
}

// The separator may be a dot, a dash or a slash, and a four-digit first part marks year-first
// order. The short year 25 is read as 2025. 31.02.2025 gives no date instead of rolling over into
// March.
INSTANTIATE_TEST_SUITE_P(Rows, DraftDate,
                         testing::Values(TDateCase{"Dots", "31.12.2025", 2025, 12, 31}, TDateCase{"DashesShortYear", "31-12-25", 2025, 12, 31},
                                         TDateCase{"Slashes", " 31/12/2025 ", 2025, 12, 31}, TDateCase{"Iso", "2025-12-31", 2025, 12, 31},
                                         TDateCase{"YearFirstDots", "2025.12.31", 2025, 12, 31}, TDateCase{"TwoParts", "31.12", 0, 0, 0},
                                         TDateCase{"Impossible", "31.02.2025", 0, 0, 0}, TDateCase{"Words", "eins.zwei.drei", 0, 0, 0},
                                         TDateCase{"Empty", "", 0, 0, 0}),
                         [](const testing::TestParamInfo<TDateCase>& AInfo) { return std::string(AInfo.param.Name); });

// A draft as a hurried user might type it, with stray blanks and small letters in number, country,
// VAT ID, IBAN, BIC and unit. The conversion test relies on each of these being tidied up, so
// correcting them here would weaken it.
TfvInvoiceDraft SampleDraft()
{
  TfvInvoiceDraft d = TfvInvoiceDraft::Default();
  d.Number = " RE-2024-17 ";
  d.IssueDate = FvDaysOf(QDate(2024, 3, 5));
  d.DueDate = FvDaysOf(QDate(2024, 4, 4));
  d.BuyerReference = "04011000-1234512345-06";
  // The values are assigned by position, so their order has to follow the struct. The last one,
  // the electronic address, is left empty for the seller to force the fallback to the e-mail
  // address; the buyer gives one explicitly.
  d.Seller = {"Lieferant GmbH", "Lieferantenstraße 20", "80333", "München", "de", "DE 123456789", "", "rechnung@lieferant.de",
              "+49 89 123456", "Hans Muster", ""};
  d.Buyer = {"Kunden AG", "Kundenstraße 15", "69876", "Frankfurt", "DE", "", "", "einkauf@kunde.de", "", "", "0204:04011000-1234512345-06"};
  d.Iban = "de02 1203 0000 0000 2020 51";
  d.Bic = "byladem1001";
  // Three kinds of line: one whose amount needs rounding, one with only three fields, and one
  // without a unit at a rate of 0.
  d.Lines = "Beratung; 3; hur; 33,335; 19\nMuster; 1; x\nBuch; 1; ; 10; 0";
  return d;
}

// An unset delivery date is 0 and not today's date, so an invoice does not claim a delivery day
// nobody entered.
TEST(InvoiceDraft, DefaultIsTodayDueInTwoWeeks)
{
  const TfvInvoiceDraft d = TfvInvoiceDraft::Default();
  EXPECT_EQ(FvDateOf(d.IssueDate), QDate::currentDate());
  EXPECT_EQ(FvDateOf(d.DueDate), QDate::currentDate().addDays(14));
  EXPECT_EQ(d.DeliveryDate, 0);
  EXPECT_EQ(d.TypeCode, "380");
  EXPECT_EQ(d.Currency, "EUR");
  EXPECT_EQ(d.Seller.Country, "DE");
  EXPECT_EQ(d.Buyer.Country, "DE");
}

TEST(InvoiceDraft, InvoiceOfADraftMapsPaymentLinesAndParties)
{
  const std::unique_ptr<TeiInvoice> inv = FvInvoiceFromDraft(SampleDraft(), ioXRechnungCii);
  EXPECT_EQ(inv->Id, "RE-2024-17");
  // 58 is the code for a SEPA credit transfer; it is used because the draft has an IBAN. The draft
  // without one falls back to code 1 further down.
  EXPECT_EQ(inv->Payment.MeansCode, "58");
  ASSERT_EQ(inv->Payment.CreditTransfers.size(), 1u);
  EXPECT_EQ(inv->Payment.CreditTransfers[0].AccountId, "DE02120300000000202051");
  EXPECT_EQ(inv->Payment.CreditTransfers[0].ServiceProviderId, "BYLADEM1001");
  // The invoice number doubles as the payment reference, already trimmed.
  EXPECT_EQ(inv->Payment.RemittanceInfo, "RE-2024-17");
  EXPECT_EQ(inv->PaymentTermsText, "Zahlbar bis 04.04.2024 ohne Abzug.");
  EXPECT_EQ(inv->Specification, EiProfileInfo(epXRechnungCii).Specification);
  EXPECT_EQ(inv->Seller.VatId, "DE123456789");
  EXPECT_EQ(inv->Seller.Address.CountryCode, "DE");
  EXPECT_EQ(inv->Seller.ElectronicAddress.Value, "rechnung@lieferant.de");  // from the e-mail
  EXPECT_EQ(inv->Seller.ElectronicAddress.Scheme, "EM");
  // An address with a colon is divided at it into scheme and value, while an e-mail address used
  // as fallback gets the scheme EM.
  EXPECT_EQ(inv->Buyer.ElectronicAddress.Scheme, "0204");
  EXPECT_EQ(inv->Buyer.ElectronicAddress.Value, "04011000-1234512345-06");
  // The line with three fields is left out; the others are numbered without a gap.
  ASSERT_EQ(inv->Lines().size(), 2u);
  const TeiInvoiceLine& a = *inv->Lines()[0];
  EXPECT_EQ(a.Id, "1");
  EXPECT_EQ(a.UnitCode, "HUR");
  // The category follows from the rate: 19 gives S, the standard rate, and 0 gives Z, the zero
  // rate.
  EXPECT_EQ(a.VatCategory, "S");
  // 3 × 33.335 is 100.005, which is rounded up to 100.01. Binary floating point or rounding half
  // to even could give 100.00 here.
  EXPECT_EQ(FvDecimalText(a.NetAmount), "100.01");
  const TeiInvoiceLine& b = *inv->Lines()[1];
  EXPECT_EQ(b.Id, "2");
  // The unit was left empty in the draft, and C62, the code for a single piece, takes its place.
  EXPECT_EQ(b.UnitCode, "C62");
  EXPECT_EQ(b.VatCategory, "Z");
  // Without IBAN and due date: means "1", no transfer, no terms.
  TfvInvoiceDraft plain = SampleDraft();
  plain.Iban.clear();
  plain.DueDate = 0;
  const std::unique_ptr<TeiInvoice> other = FvInvoiceFromDraft(plain, ioZugferdPdf);
  EXPECT_EQ(other->Payment.MeansCode, "1");
  EXPECT_TRUE(other->Payment.CreditTransfers.empty());
  EXPECT_EQ(other->PaymentTermsText, QString());
  // The hybrid PDF names the plain European standard and no business process, unlike the XRechnung
  // output above, whose specification comes from its profile.
  EXPECT_EQ(other->Specification, "urn:cen.eu:en16931:2017");
  EXPECT_EQ(other->BusinessProcess, QString());
}

TEST(InvoiceDraft, DraftOfAnInvoiceReadsBackIntoTheSameLines)
{
  const QString file = FvTestCorpusDir() + "/en16931-cen/ubl/examples/ubl-tc434-example1.xml";
  const std::unique_ptr<TeiXmlDocument> xml = TeiXmlDocument::Parse(FvTestReadFile(file));
  FvRegisterInvoiceFormats();
  std::unique_ptr<TeiInvoice> inv = EiReadInvoice(*xml);
  // The next statement changes the first line, so an invoice without lines has to end the test
  // here.
  ASSERT_FALSE(inv->Lines().empty());
  // The semicolon divides the fields of a draft line. Copied as it is, this name would split into
  // two fields and shift quantity, unit and price; the draft therefore gets a comma in its place.
  inv->Lines()[0]->ItemName = "Stift; blau";
  const TfvInvoiceDraft d = FvDraftFromInvoice(*inv);
  EXPECT_EQ(d.Number, inv->Id);
  EXPECT_EQ(d.Seller.Name, inv->Seller.Name);
  // The draft's own checker must accept the text produced from the invoice, otherwise an opened
  // invoice could not be saved again without manual repair.
  EXPECT_EQ(FvCheckDraftLines(d.Lines), QString());
  EXPECT_TRUE(d.Lines.startsWith("Stift, blau; "));
  // The cast brings the unsigned vector size to Qt's signed size type, so the comparison does not
  // mix signs.
  EXPECT_EQ(FvDraftLineTexts(d.Lines).size(), qsizetype(inv->Lines().size()));
}

TEST(InvoiceDraft, SellerDefaultsRoundTripAndMissingKeysKeepTheDraft)
{
  TfvInvoiceDraft fresh = TfvInvoiceDraft::Default();
  // Nothing stored yet for the country in a new settings folder: "DE" stays.
  FvLoadSellerDraft(fresh);
  EXPECT_EQ(fresh.Seller.Country, "DE");
  // The blanks around the name are intended: saving and loading must return the text exactly as
  // entered. Country and electronic address differ from the defaults, so a value that was not
  // loaded would be noticed.
  TfvPartyDraft seller{" Firma ", "Weg 1", "12345", "Ort", "AT", "ATU1", "St1", "a@b.de", "01", "Kontakt", "0088:1"};
  FvSaveSellerDraft(seller, "IBAN", "BIC", "Inhaber");
  // Index 0 is the name, the first member of the party.
  EXPECT_EQ(FvSellerSetting(0, "-"), " Firma ");
  TfvInvoiceDraft loaded = TfvInvoiceDraft::Default();
  FvLoadSellerDraft(loaded);
  EXPECT_EQ(loaded.Seller.Name, " Firma ");
  EXPECT_EQ(loaded.Seller.Country, "AT");
  EXPECT_EQ(loaded.Seller.ElectronicAddress, "0088:1");
  EXPECT_EQ(loaded.Iban, "IBAN");
  EXPECT_EQ(loaded.AccountName, "Inhaber");
  // Overwrites the stored seller with default values, so that later users of these settings do not
  // find this made-up company.
  FvSaveSellerDraft(TfvInvoiceDraft::Default().Seller, {}, {}, {});
}

// Hint says whether the report must end with the note on the wrong check digits; false means that
// the note must be absent.
struct TOutputCase {
  const char* Name;
  TfvInvoiceOutput Output;
  const char* BuyerReference;
  const char* Ext;
  bool Hint;
};

class InvoiceFile : public testing::TestWithParam<TOutputCase> {};

TEST_P(InvoiceFile, IsWrittenForItsOutputWithTheLeitwegHintOnlyForXRechnung)
{
  const TOutputCase& c = GetParam();
  TfvInvoiceDraft d = SampleDraft();
  d.BuyerReference = QString::fromLatin1(c.BuyerReference);
  // Both start with a dummy value, so the comparison of the extension shows that the call really
  // sets it and does not merely leave a fitting one behind.
  QString ext = "alt", text = "alt";
  const QByteArray bytes = FvCreateInvoice(d, c.Output, ext, text);
  EXPECT_EQ(ext, QString::fromLatin1(c.Ext));
  // Comparing the search result with the flag tests both directions at once: a missing hint fails
  // and so does an unwanted one.
  EXPECT_EQ(text.endsWith("Hinweis: Die Leitweg-ID hat eine ungültige Prüfziffer."), c.Hint) << text.toStdString();
  const QString file = FvTestTempDir() + "/rechnung" + ext;
  ASSERT_TRUE(FvTestWriteFile(file, bytes));
  if (ext == ".xml") {
    FV_REQUIRE_TOOL("xmllint");
    // With --noout the tool prints no document and only reports problems; without a schema it
    // tests that the file is well-formed XML, not that the invoice follows its rules.
    EXPECT_EQ(FvTestRunTool("xmllint", {"--noout", file}).ExitCode, 0);
    EXPECT_TRUE(bytes.contains("RE-2024-17"));
  } else {
    FV_REQUIRE_TOOL("pdfdetach");
    // An independent PDF tool has to list the attachment, so the test does not depend on this
    // program's own reader.
    EXPECT_TRUE(FvTestRunTool("pdfdetach", {"-list", file}).Stdout.contains("factur-x.xml"));
  }
}

// The ending 07 instead of 06 spoils only the check digits. That earns the hint in both XRechnung
// syntaxes, but not for Peppol or ZUGFeRD. ABC has no dash and does not look like a Leitweg-ID, so
// it is treated as some other buyer reference and passes without a hint.
INSTANTIATE_TEST_SUITE_P(
    Rows, InvoiceFile,
    testing::Values(TOutputCase{"CiiBadCheck", ioXRechnungCii, "04011000-1234512345-07", ".xml", true},
                    TOutputCase{"UblBadCheck", ioXRechnungUbl, "04011000-1234512345-07", ".xml", true},
                    TOutputCase{"CiiNoDash", ioXRechnungCii, "ABC", ".xml", false},
                    TOutputCase{"CiiGood", ioXRechnungCii, "04011000-1234512345-06", ".xml", false},
                    TOutputCase{"PeppolBadCheck", ioPeppolBis, "04011000-1234512345-07", ".xml", false},
                    TOutputCase{"ZugferdBadCheck", ioZugferdPdf, "04011000-1234512345-07", ".pdf", false}),
    [](const testing::TestParamInfo<TOutputCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(InvoiceDraft, AValidDraftSaysSoExactly)
{
  TfvInvoiceDraft d = SampleDraft();
  // Replaces the sample's lines, one of which is incomplete, with a single good one. The reference
  // from the sample has correct check digits, so the report must be this one sentence with nothing
  // after it.
  d.Lines = "Beratung; 2; HUR; 50; 19";
  QString ext, text;
  FvCreateInvoice(d, ioXRechnungUbl, ext, text);
  EXPECT_EQ(text, "Die Rechnung ist gültig (EN 16931).");
}

}  // namespace
