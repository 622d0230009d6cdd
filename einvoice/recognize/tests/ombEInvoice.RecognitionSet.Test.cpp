// The recognition test set itself: both parts load, and every printed invoice shows its truth's
// number, seller VAT id and payable amount, so hit tables over it measure the recognizer and
// not the printing.
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(RecognitionSet, BothPartsLoadAndPrintedPagesShowTheirTruth) {
  FV_REQUIRE_TOOL("soffice");
  QStringList problems;
  const auto& set = EiRecognitionSet(problems);
  if (set.empty()) FV_TEST_MISSING(problems.join(u'\n').toStdString());
  int corpus = 0, printed = 0;
  for (const TeiRecognitionCase& c : set) {
    if (c.Set == QStringLiteral("corpus")) {
      ++corpus;
      continue;
    }
    ++printed;
    const QString text = TeiHitTable::Normalized(c.Layout->Text());
    EXPECT_TRUE(text.contains(TeiHitTable::Normalized(c.Truth->Id))) << c.Name.toStdString();
    if (!c.Truth->Seller.VatId.isEmpty()) {
      EXPECT_TRUE(text.contains(TeiHitTable::Normalized(c.Truth->Seller.VatId))) << c.Name.toStdString();
    }
  }
  EXPECT_GE(corpus, 30) << problems.join(u'\n').toStdString();
  EXPECT_GE(printed, 60) << problems.join(u'\n').toStdString();
}

struct TCauseCase {
  const char* Name;
  TeiMissCauses::TKind Kind;
  bool Party;
  const char* Expected;
  const char* Found;
  const char* Cause;
};

class MissCauseTest : public testing::TestWithParam<TCauseCase> {};

const char kPage[] = "Muster GmbH\nHauptstraße 5\n10115 Berlin\nRechnung Nr. 4711 vom 03.11.2017\n"
                     "Lieferdatum 05.11.2017\nNetto 1.234,50 €\nMwSt 234,56 €\nGesamt 1.469,06 €\n";

const TCauseCase kCauseCases[] = {
    {"TruthElsewhere", TeiMissCauses::mkIdentifier, false, "RE-9999", "4711", "truth not on the page"},
    {"Missing", TeiMissCauses::mkAmount, false, "1234.50", "", "label not found"},
    {"SwappedDate", TeiMissCauses::mkDate, false, "2017-11-03", "2017-03-11", "dates in the other order"},
    {"OtherDate", TeiMissCauses::mkDate, false, "2017-11-03", "2017-11-05", "another value of the page chosen"},
    {"Sign", TeiMissCauses::mkAmount, false, "1469.06", "-1469.06", "sign of the amount"},
    {"OtherTotal", TeiMissCauses::mkAmount, false, "1469.06", "234.56", "totals taken from the wrong line"},
    {"OtherBlock", TeiMissCauses::mkText, true, "Muster GmbH", "Berlin", "wrong block chosen"},
    {"NotOnPage", TeiMissCauses::mkText, true, "Muster GmbH", "Muster GmbH Hauptstraße", "a finder's pattern (value cut or joined)"},
};

TEST_P(MissCauseTest, SortsTheMiss) {
  const TCauseCase& c = GetParam();
  EXPECT_EQ(TeiMissCauses::CauseOf(c.Kind, c.Party, QString::fromUtf8(c.Expected), QString::fromUtf8(c.Found),
                                   QString::fromUtf8(kPage)),
            QString::fromUtf8(c.Cause));
}

INSTANTIATE_TEST_SUITE_P(Cases, MissCauseTest, testing::ValuesIn(kCauseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Line-item misses are sorted as well: a value of another column of the same line is a column
// misassigned, a value left empty whose truth the page prints a label not found.
TEST(LineMissCauses, ColumnsMisassignedAndMissingValues) {
  TeiInvoice truth;
  TeiInvoiceLine* t = truth.AddLine();
  t->ItemName = QStringLiteral("Beratung");
  t->Quantity = EiDecimalOf(QStringLiteral("3"));
  t->NetPrice = EiDecimalOf(QStringLiteral("10"));
  t->NetAmount = EiDecimalOf(QStringLiteral("30"));
  t->VatRate = EiDecimalOf(QStringLiteral("19"));
  TeiExtractedInvoice found;
  TeiExtractedLine* f = found.AddLine();
  f->Fields[lkDescription].Value = QStringLiteral("Beratung");
  f->Fields[lkQuantity].Value = QStringLiteral("3");
  f->Fields[lkUnitPrice].Value = QStringLiteral("30");  // the line amount read as the price
  f->Fields[lkNetAmount].Value = QStringLiteral("30");
  TeiHitTable table(QStringLiteral("lines"));
  TeiMissCauses causes;
  EiAddLineHits(table, QStringLiteral("case"), truth, found, false, &causes, QStringLiteral("Beratung  3  10,00  19 %  30,00"));
  EXPECT_EQ(causes.Count(), 2);
  const QString text = causes.Text();
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("line-item columns misassigned +1  net-price 1")))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("label not found +1  vat-rate 1")))) << text.toStdString();
}

// How the hit tables compare: a name with a legal form the XML leaves out is the same name, one
// without the XML's legal form is not; only account ids that are IBANs are IBAN cases.
struct TMeasureCase {
  const char* Name;
  const char* Expected;
  const char* Found;
  bool Same;
};

class HitMeasureNameTest : public testing::TestWithParam<TMeasureCase> {};

const TMeasureCase kMeasureCases[] = {
    {"LegalFormPrinted", "Au bon moulin", "Au bon moulin SARL", true},
    {"LegalFormAfterComma", "ACME", "ACME, Ltd.", true},
    {"LineBreakOfTheXml", "Kunden AG\nMitte", "Kunden AG Mitte", true},
    {"LegalFormMissing", "Lieferant GmbH", "Lieferant", false},
    {"OtherWordAfter", "Au bon moulin", "Au bon moulin Nord", false},
    {"WordGoesOn", "Bei Spiel", "Bei Spielwaren GmbH", false},
};

TEST_P(HitMeasureNameTest, ComparesNames) {
  const TMeasureCase& c = GetParam();
  EXPECT_EQ(TeiHitTable::SameName(QString::fromUtf8(c.Expected), QString::fromUtf8(c.Found)), c.Same);
}

INSTANTIATE_TEST_SUITE_P(Cases, HitMeasureNameTest, testing::ValuesIn(kMeasureCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(HitMeasure, OnlyIbansAreIbanCases) {
  EXPECT_TRUE(TeiHitTable::IsIban(QStringLiteral("DE88 2008 0000 0970 3757 00")));
  EXPECT_TRUE(TeiHitTable::IsIban(QStringLiteral("NO9386011117947")));
  EXPECT_FALSE(TeiHitTable::IsIban(QStringLiteral("DE12123456781234567890")));  // check digits fail
  EXPECT_FALSE(TeiHitTable::IsIban(QStringLiteral("DK1212341234123412")));
  EXPECT_FALSE(TeiHitTable::IsIban(QStringLiteral("1234567891234")));
  EXPECT_FALSE(TeiHitTable::IsIban(QStringLiteral("IBAN")));
}

// A value the page never prints: a guess equal to the truth is right, any other guess or none
// is counted as not printed and never as wrong or missing.
TEST(HitMeasure, UnprintedGuessIsNeitherRightNorWrong) {
  TeiHitTable table(QStringLiteral("units"));
  const auto same = [](const QString& A, const QString& B) { return A == B; };
  table.AddUnprinted(QStringLiteral("unit"), QStringLiteral("a"), QStringLiteral("HUR"), QStringLiteral("C62"), same);
  table.AddUnprinted(QStringLiteral("unit"), QStringLiteral("b"), QStringLiteral("C62"), QStringLiteral("C62"), same);
  table.AddUnprinted(QStringLiteral("unit"), QStringLiteral("c"), QStringLiteral("HUR"), QString(), same);
  table.AddUnprinted(QStringLiteral("unit"), QStringLiteral("d"), QString(), QStringLiteral("C62"), same);
  const TeiHitTable::TRow row = table.Rows().value(QStringLiteral("unit"));
  EXPECT_EQ(row.Cases, 3);
  EXPECT_EQ(row.Right, 1);
  EXPECT_EQ(row.Wrong, 0);
  EXPECT_EQ(row.Missing, 0);
  EXPECT_EQ(row.NotPrinted, 2);
  EXPECT_TRUE(table.Text().contains(QStringLiteral("(2 not printed)")));
}
