// Document type from the heading, the heading's invoice number, and the currency.
#include "einvoice/recognize/ombEInvoice.Recognize.Text.h"
#include "einvoice/recognize/tests/ombEInvoice.Recognize.StepFixture.h"

#include <gtest/gtest.h>

namespace {

// One page and the type expected from it. In the pieces the numbers after the text are x, y, font
// size and bold; a larger y is nearer the top of the page.
struct TDocTypeCase {
  const char* Name;
  std::vector<TTextPiece> Pieces;
  const char* Type;  // empty: no type
  // Rule and Confidence are compared only when Type is not empty, so the blank and the 0 in rows
  // without a type are mere fillers.
  const char* Rule;
  int Confidence;
};

class DocumentTypeTest : public testing::TestWithParam<TDocTypeCase> {};

// An ordinary line of size 10, not bold, that gives the pages running text beside titles of size
// 16 in bold.
const TTextPiece kBody{0, "Vielen Dank für Ihren Auftrag, wir berechnen wie folgt:", 50, 600, 10, false};

// 380 is an invoice, 381 a credit note and 389 a self-billed invoice; a title of an unsupported
// kind yields its own word instead of a code. Height matters: a credit note title at y 650 beats
// the invoice title at 700, but at y 200 it loses. An invoice title that low still counts when it
// is the only one, with 85 - 20 = 65. A word followed by a number label and a colon is a
// reference, not a title, even if the colon sits in the next cell.
const TDocTypeCase kDocTypeCases[] = {
    {"BoldInvoiceBeatsCreditWordInBody",
     {{0, "Rechnung", 50, 700, 16, true}, {0, "Eine Gutschrift folgt nach Eingang der Ware bei uns im Lager", 50, 300}, kBody},
     "380", "heading", 85},
    {"CreditNoteBeatsInvoiceInUpperPart",
     {{0, "Rechnung", 50, 700, 16, true}, {0, "Gutschrift", 300, 650, 16, true}, kBody}, "381", "heading", 90},
    {"CreditNoteLowOnPageLosesToInvoiceAtTop",
     {{0, "Rechnung", 50, 700, 16, true}, {0, "Gutschrift", 50, 200, 16, true}, kBody}, "380", "heading", 85},
    {"DeliveryNoteReferenceIsNoTitle",
     {{0, "Lieferschein-Nr.: LS-4711", 50, 700, 10, false}, kBody}, "", "", 0},
    {"ReferenceAfterAnotherReferenceIsNoTitle",
     {{0, "WEE-Reg-Nr.: DE87654321", 50, 700, 10, false}, {0, "Lieferschein-Nr.: L8765", 300, 700, 10, false}, kBody},
     "", "", 0},
    {"ReferenceWithItsColonInTheNextCell",
     {{0, "Lieferschein-Nr", 50, 700, 10, false}, {0, ": L87654321012", 160, 700, 10, false}, kBody}, "", "", 0},
    {"DeliveryNoteTitleIsUnsupported",
     {{0, "Lieferschein", 50, 700, 16, true}, kBody}, "Lieferschein", "heading-unsupported", 90},
    {"SelfBilledTitle",
     {{0, "Gutschrift (Selbst ausgestellte Rechnung) Nr. 471102", 50, 700, 16, true}, kBody}, "389", "heading", 90},
    {"CompoundInvoiceWord",
     {{0, "Handelsrechnung Nr. 471102 vom 05.03.2018", 50, 700, 16, true}, kBody}, "380", "heading", 85},
    {"TitleLowOnPageLosesTwenty",
     {{0, "Rechnung", 50, 200, 16, true}, kBody}, "380", "heading", 65},
    {"SpacedTitleInALaterCell",
     {{0, "Lieferant", 50, 780}, {0, "Käufer", 200, 780}, {0, "W A R E N R E C H N U N G", 360, 780},
      {0, "Seite", 520, 780}, {0, "1", 560, 780}, kBody},
     "380", "heading", 45},
    {"LabelInALaterCellIsNoTitle",
     {{0, "Kopie", 50, 700}, {0, "Rechnung Nr", 200, 700}, {0, ": 4711", 300, 700}, {0, "Seite 1", 520, 700}, kBody},
     "", "", 0},
};

TEST_P(DocumentTypeTest, HeadingDecides) {
  const auto layout = LayoutOfPieces(GetParam().Pieces);
  TStepRecognizer r(*layout);
  r.RecognizeDocumentType();
  const TeiField& f = r.Field(fkDocumentType);
  EXPECT_EQ(f.Value, QString::fromUtf8(GetParam().Type));
  // Without an expected type only the empty value is checked.
  if (*GetParam().Type) {
    EXPECT_EQ(f.Rule, QString::fromUtf8(GetParam().Rule));
    EXPECT_EQ(f.Confidence, GetParam().Confidence);
  }
}

// The prefix Headings is used again for other fixtures in this file. The full test name also
// contains the fixture's name, so they don't clash.
INSTANTIATE_TEST_SUITE_P(Headings, DocumentTypeTest, testing::ValuesIn(kDocTypeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The document type step sets the invoice number as a by-product when the title line carries one,
// so no number is preset here.
TEST(DocumentType, NumberInTheTitleLine) {
  const auto layout = LayoutOfPieces({{0, "Rechnung Nr. RE-2024-117", 50, 700, 16, true}, kBody});
  TStepRecognizer r(*layout);
  r.RecognizeDocumentType();
  EXPECT_EQ(r.Value(fkNumber), "RE-2024-117");
  EXPECT_EQ(r.Field(fkNumber).Rule, "heading-number");
  EXPECT_EQ(r.Field(fkNumber).Confidence, 72);
}

// The number is a separate piece in smaller type and 2 units higher than the title; it must still
// count as standing beside it.
TEST(DocumentType, NumberBesideTheTitle) {
  const auto layout = LayoutOfPieces({{0, "Rechnung", 50, 700, 16, true}, {0, "2024-0815", 300, 702, 10}, kBody});
  TStepRecognizer r(*layout);
  r.RecognizeDocumentType();
  EXPECT_EQ(r.Value(fkNumber), "2024-0815");
}

// The number from the weak label "nr" is confirmed by its place right under the title. The value
// stays, the confidence rises from 50 to 72, and the rule keeps its label with "+heading"
// appended.
TEST(DocumentType, GenericNumberUnderTheTitleGainsConfidence) {
  const auto layout = LayoutOfPieces({{0, "Rechnung", 50, 700, 16, true}, {0, "Nr. 4711", 50, 684}, kBody});
  TStepRecognizer r(*layout);
  r.Preset(fkNumber, "4711", "label-inline:nr", 50, LineWith(*layout, "4711"));
  r.RecognizeDocumentType();
  EXPECT_EQ(r.Field(fkNumber).Confidence, 72);
  EXPECT_EQ(r.Field(fkNumber).Rule, "label-inline:nr+heading");
}

// A bare "Nummer" label elsewhere (the buyer's customer number, an article's on page two) loses
// to the number in a compound title such as "Handelsrechnung Nr. 471102"; one beside the title keeps it.
struct TBareLabelCase {
  const char* Name;
  const char* Heading;
  // The label rule under which the competing number is preset. It decides the outcome, as the text
  // "Nummer : GE2020211" is the same in each row.
  const char* Rule;
  int Page;
  double Y;
  const char* Number;
};

class BareNumberLabelTest : public testing::TestWithParam<TBareLabelCase> {};

// The last row is the counter-check: "kundennummer" is a label with a meaning of its own, so its
// number stays although the title offers 471102.
const TBareLabelCase kBareLabelCases[] = {
    {"CustomerNumberInPartyBlock", "Handelsrechnung Nr. 471102 vom 05.03.2018", "label-right:nummer", 0, 400, "471102"},
    {"ArticleNumberOnPageTwo", "Rechnung Nr. 471102", "label-inline:nr", 1, 600, "471102"},
    {"CreditNoteToo", "Gutschrift Nr. G-17", "label-right:nummer", 0, 400, "G-17"},
    {"SelfBilledToo", "Gutschrift (Selbstfakturierung) Nr. G-18", "label-right:nummer", 0, 400, "G-18"},
    {"NamedLabelStays", "Rechnung Nr. 471102", "label-right:kundennummer", 0, 400, "GE2020211"},
};

TEST_P(BareNumberLabelTest, HeadingNumberWins) {
  const TBareLabelCase& c = GetParam();
  const auto layout = LayoutOfPieces({{0, c.Heading, 50, 700, 16, true}, {c.Page, "Nummer : GE2020211", 50, c.Y}, kBody});
  TStepRecognizer r(*layout);
  // Must run before the type step, which weighs the number already set against the one in the
  // title.
  r.Preset(fkNumber, "GE2020211", c.Rule, 47, LineWith(*layout, "GE2020211"));
  r.RecognizeDocumentType();
  EXPECT_EQ(r.Value(fkNumber), QString::fromUtf8(c.Number));
}

INSTANTIATE_TEST_SUITE_P(Headings, BareNumberLabelTest, testing::ValuesIn(kBareLabelCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A doubtful number an inline label found in a sentence loses to the title's; one right after
// its label keeps its place.
struct TRunningTextCase {
  const char* Name;
  const char* Line;
  // The value preset as the label's find, before the title is looked at.
  const char* Found;
  const char* Number;
};

class RunningTextNumberTest : public testing::TestWithParam<TRunningTextCase> {};

// In the first row the 4 is a quantity from the middle of a sentence, so the title's 471113
// replaces it. In the second row 4711 directly follows its label and stays, although the title
// holds a different number.
const TRunningTextCase kRunningTextCases[] = {
    {"Sentence", "Rechnung werden die nachgelieferten 4 kg Steaks", "4", "471113"},
    {"LabelledValue", "Rechnung Nr. : 4711", "4711", "4711"},
};

TEST_P(RunningTextNumberTest, TitleNumberWins) {
  const TRunningTextCase& c = GetParam();
  const auto layout =
      LayoutOfPieces({{0, "Handelsrechnung Nr. 471113 vom 13.06.2018", 50, 700, 16, true}, {0, c.Line, 50, 400}, kBody});
  TStepRecognizer r(*layout);
  // Rule and confidence are the same for both rows, so only the number and the line around it can
  // make the difference.
  r.Preset(fkNumber, c.Found, "label-inline:rechnung", 51, LineWith(*layout, c.Line));
  r.RecognizeDocumentType();
  EXPECT_EQ(r.Value(fkNumber), QString::fromUtf8(c.Number));
}

INSTANTIATE_TEST_SUITE_P(Headings, RunningTextNumberTest, testing::ValuesIn(kRunningTextCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// With no title on the page, the type is derived from the label that found the number: "gutschrift
// nr" points to a credit note. This indirect evidence gets 60, less than the 90 of a credit note
// title.
TEST(DocumentType, CreditNoteNumberLabelWithoutTitle) {
  const auto layout = LayoutOfPieces({kBody});
  TStepRecognizer r(*layout);
  r.Preset(fkNumber, "G-17", "label-inline:gutschrift nr");
  r.RecognizeDocumentType();
  EXPECT_EQ(r.Value(fkDocumentType), "381");
  EXPECT_EQ(r.Field(fkDocumentType).Rule, "number-label");
  EXPECT_EQ(r.Field(fkDocumentType).Confidence, 60);
}

struct TDocNumberCase {
  const char* Name;
  const char* Text;
  bool Expected;
};
class DocNumberTest : public testing::TestWithParam<TDocNumberCase> {};
// A trailing colon is tolerated, but a number needs a digit and more than two characters. Dates,
// amounts, IBANs, VAT IDs and a post code with its city contain digits too and must be refused, or
// they could pass for an invoice number.
const TDocNumberCase kDocNumberCases[] = {
    {"Plain", "RE-2024-117", true},  {"TrailingColon", "4711:", true}, {"TooShort", "12", false},
    {"Date", "03.05.2024", false},   {"Amount", "1.234,56", false},    {"NoDigit", "ABC-DEF", false},
    {"Iban", "DE89370400440532013000", false}, {"VatId", "DE123456789", false},
    {"PostCodeCity", "80331 München", false},
};
TEST_P(DocNumberTest, Shape) {
  EXPECT_EQ(EiLooksLikeDocNumber(QString::fromUtf8(GetParam().Text)), GetParam().Expected);
}
INSTANTIATE_TEST_SUITE_P(Words, DocNumberTest, testing::ValuesIn(kDocNumberCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The code EUR and the sign € count as the same currency, so the page is unanimous and gets the
// full 85.
TEST(Currency, OneCodeIsSure) {
  const auto layout = LayoutOfPieces({{0, "Summe 100,00 EUR", 50, 500}, {0, "Gesamt 119,00 €", 50, 480}});
  TStepRecognizer r(*layout);
  r.RecognizeCurrency();
  EXPECT_EQ(r.Value(fkCurrency), "EUR");
  EXPECT_EQ(r.Field(fkCurrency).Confidence, 85);
  EXPECT_EQ(r.Field(fkCurrency).Rule, "symbol");
}

// EUR on two lines outvotes USD on one, but the disagreement lowers the confidence from 85 to 60.
TEST(Currency, MajorityWinsWithLessConfidence) {
  const auto layout = LayoutOfPieces(
      {{0, "Kurs 1 USD", 50, 520}, {0, "Summe 100,00 EUR", 50, 500}, {0, "Gesamt 119,00 EUR", 50, 480}});
  TStepRecognizer r(*layout);
  r.RecognizeCurrency();
  EXPECT_EQ(r.Value(fkCurrency), "EUR");
  EXPECT_EQ(r.Field(fkCurrency).Confidence, 60);
  EXPECT_TRUE(r.Field(fkCurrency).SourceText.contains("USD"));  // the first line with any code
}

// A currency that is already set has priority: the page's only code is EUR, and CHF still remains.
TEST(Currency, LabelledCurrencyStays) {
  const auto layout = LayoutOfPieces({{0, "Summe 100,00 EUR", 50, 500}});
  TStepRecognizer r(*layout);
  r.Preset(fkCurrency, "CHF");
  r.RecognizeCurrency();
  EXPECT_EQ(r.Value(fkCurrency), "CHF");
}

}  // namespace
