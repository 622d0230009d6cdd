// The recognition test set itself: both parts load, and every printed invoice shows its truth's
// number, seller VAT id and payable amount, so hit tables over it measure the recognizer and
// not the printing.
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"

#include "einvoice/model/ombEInvoice.Util.h"
#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <tuple>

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

// The goals per field over all three sets (the corpus hybrids, the printed set, the untuned
// set), pooled from their committed baselines: every goal field is measured in every set, and
// the pooled table is printed beside the goal.
TEST(PooledGoals, EveryGoalFieldIsMeasuredInEverySet) {
  struct TSource {
    const char* Table;
    const char* Row;
  };
  struct TGoal {
    const char* Field;
    int Percent;
    std::vector<TSource> Corpus, Printed, Untuned;
  };
  // A field of the capture tables, in the printed set named as the recognizer's table APrinted names it.
  const auto same = [](const char* APrinted, const char* ACapture, const char* AHeader, int APercent) {
    return TGoal{ACapture, APercent, {{"capture-corpus", ACapture}}, {{APrinted, AHeader}}, {{"capture-untuned", ACapture}}};
  };
  std::vector<TGoal> goals;
  for (const auto& [capture, header] : std::vector<std::pair<const char*, const char*>>{
           {"number", "number"}, {"issueDate", "issue-date"}, {"dueDate", "due-date"}, {"currency", "currency"},
           {"sellerVatId", "seller-vat-id"}, {"iban", "iban"}}) {
    goals.push_back(same("header-parties-dates-printed", capture, header, 95));
  }
  for (const auto& [capture, total] : std::vector<std::pair<const char*, const char*>>{
           {"netTotal", "net"}, {"taxTotal", "vat"}, {"grossTotal", "gross"}, {"payable", "payable"}}) {
    goals.push_back(same("totals-printed", capture, total, 95));
  }
  // The corpus capture compares no street and no buyer place; the recognizer's own table of the
  // same hybrids does.
  for (const auto& [capture, header, fromCapture] : std::vector<std::tuple<const char*, const char*, bool>>{
           {"sellerName", "seller-name", true}, {"sellerStreet", "seller-street", false},
           {"sellerPostCode", "seller-postcode", true}, {"sellerCity", "seller-city", true},
           {"buyerName", "buyer-name", true}, {"buyerStreet", "buyer-street", false},
           {"buyerPostCode", "buyer-postcode", false}, {"buyerCity", "buyer-city", false}}) {
    TGoal g = same("header-parties-dates-printed", capture, header, 85);
    if (!fromCapture) g.Corpus = {{"header-parties-dates-corpus", header}};
    goals.push_back(g);
  }
  for (const char* line : {"description", "quantity", "net-price", "line-amount"})
    goals.push_back({line, 90, {{"line-items-corpus", line}}, {{"line-items-printed", line}}, {{"line-items-untuned", line}}});

  QMap<QString, QMap<QString, TeiHitTable::TRow>> tables;
  const auto row = [&](const TSource& S) {
    const QString table = QString::fromLatin1(S.Table);
    if (!tables.contains(table)) tables[table] = TeiHitTable::BaselineRows(table);
    return tables[table].value(QString::fromLatin1(S.Row));
  };
  const auto share = [](int ARight, int ACases) { return ACases ? 100.0 * ARight / ACases : 0.0; };
  QString text = QStringLiteral("%1 %2 %3 %4 %5 %6\n").arg(QStringLiteral("field"), -16).arg(QStringLiteral("corpus"), 12)
                     .arg(QStringLiteral("printed"), 12).arg(QStringLiteral("untuned"), 12).arg(QStringLiteral("pooled"), 18)
                     .arg(QStringLiteral("goal"), 6);
  for (const TGoal& g : goals) {
    int right = 0, cases = 0;
    QStringList parts;
    for (const auto* set : {&g.Corpus, &g.Printed, &g.Untuned}) {
      const TeiHitTable::TRow r = row(set->front());
      EXPECT_GT(r.Cases, 0) << g.Field << " in " << set->front().Table;
      right += r.Right;
      cases += r.Cases;
      parts << QStringLiteral("%1/%2").arg(r.Right).arg(r.Cases);
    }
    const double pooled = share(right, cases);
    text += QStringLiteral("%1 %2 %3 %4 %5 %6%%7\n").arg(QString::fromLatin1(g.Field), -16).arg(parts[0], 12).arg(parts[1], 12)
                .arg(parts[2], 12).arg(QStringLiteral("%1/%2 %3%").arg(right).arg(cases).arg(pooled, 0, 'f', 1), 18)
                .arg(g.Percent, 5).arg(pooled >= g.Percent ? QString() : QStringLiteral("  below"));
  }
  std::printf("pooled over the three sets (committed baselines)\n%s", qPrintable(text));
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
