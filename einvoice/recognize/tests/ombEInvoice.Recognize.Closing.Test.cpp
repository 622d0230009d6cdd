// The closing steps one at a time: VAT exemption wording, supplier memory, plausibility,
// the number confirmed by the file name, OCR damping and the finishing touches.
#include "einvoice/recognize/ombEInvoice.Calibration.h"
#include "einvoice/recognize/ombEInvoice.Recognize.h"
#include "einvoice/recognize/ombEInvoice.SupplierMemory.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it must stand in the global namespace,
// where QString lives, and not in the unnamed one below. With it a failed comparison prints
// readable text.
static void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Pages of lines, one segment each, 14 points apart from the top.
std::unique_ptr<TeiDocumentLayout> LayoutOf(const std::vector<QStringList>& APages) {
  // The y axis points up: the first line sits at 780, the next at 766. Boxes are 5 points wide per
  // character, so "Rechnung" (8 characters) spans x 50 to 90 and y 778 to 788. The items of all
  // pages are collected first and built in one call.
  auto layout = std::make_unique<TeiDocumentLayout>();
  std::vector<TeiTextItem> items;
  for (size_t p = 0; p < APages.size(); ++p) {
    layout->AddPage(595, 842);
    double y = 780;
    for (const QString& text : APages[p]) {
      items.push_back({int(p), text, TeiRect::Create(50, y - 2, 50 + 5.0 * text.size(), y + 8), y, 10, false});
      y -= 14;
    }
  }
  layout->Build(items);
  return layout;
}

// Lets a test call one closing step by itself, on fields it has set by hand, without a full
// recognition run. The layout is passed as a raw pointer, so each test keeps it alive as long as
// the recognizer.
class TStepRecognizer : public TRecognizer {
public:
  explicit TStepRecognizer(const TeiDocumentLayout* ALayout) : TRecognizer(ALayout, nullptr, nullptr, nullptr) {
    // The steps read and write this invoice, and no recognition run creates it here, so it must
    // exist before the first Set or step.
    FInv = std::make_unique<TeiExtractedInvoice>();
  }
  TeiExtractedInvoice& Inv() { return *FInv; }
  void Lock(TeiFieldKey AKey) { FLocked.set(AKey); }
  // Each value gets the same box on the first page and the rule "label". Tests in which the rule
  // or the place matters call SetRecognized themselves.
  void Set(TeiFieldKey AKey, const QString& AValue, int AConfidence, const QString& ASourceText = QString()) {
    FInv->SetRecognized(AKey, AValue, EiSource(0, TeiRect::Create(50, 700, 150, 710)), ASourceText, "label", AConfidence);
  }
  void MarkTableLine(TeiTextLine* ALine) { FRowLines.push_back(ALine); }
  void OwnIsBuyer() { FOwnIsBuyer = true; }
  using TRecognizer::ApplySupplierMemory;
  using TRecognizer::CheckPlausibility;
  using TRecognizer::ConfirmNumber;
  using TRecognizer::DampOcrConfidence;
  using TRecognizer::FinishExtraction;
  using TRecognizer::RecognizeVatExemption;
};

// ----- VAT exemption wording

struct TExemptionCase {
  // Becomes part of the test name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* Name;
  std::vector<QStringList> Pages;
  // Empty when the step is expected to recognise nothing; Reason is then empty too.
  QString Category;
  QString Reason;
};

class VatExemption : public testing::TestWithParam<TExemptionCase> {};

TEST_P(VatExemption, SetsCategoryAndReason) {
  const auto layout = LayoutOf(GetParam().Pages);
  TStepRecognizer r(layout.get());
  r.RecognizeVatExemption();
  EXPECT_EQ(r.Inv().VatCategory, GetParam().Category);
  EXPECT_EQ(r.Inv().VatExemptionReason, GetParam().Reason);
}

// 45 characters of wording plus 260 of filling make 305, well over the limit of 250. It must be
// defined before the case table, which copies it during initialisation.
const QString kLong = QStringLiteral("Steuerfreie innergemeinschaftliche Lieferung ") + QString(260, u'x');

// The reason is the whole line in which the wording stands, not just the matching words. Lines are
// taken from the top and the first hit decides; the second page is still searched, the third is
// not. In ReasonCutTo250 the first 250 characters remain: the 45 of wording and 205 of the
// filling.
const TExemptionCase kExemptionCases[] = {
    {"SmallBusinessParagraph",
     {{"Rechnung", "Gemäß § 19 UStG wird keine Umsatzsteuer berechnet."}},
     "E",
     "Gemäß § 19 UStG wird keine Umsatzsteuer berechnet."},
    {"SmallBusinessWord", {{"Als Kleinunternehmer keine USt."}}, "E", "Als Kleinunternehmer keine USt."},
    {"ReverseChargeGerman",
     {{"Steuerschuldnerschaft des Leistungsempfängers"}},
     "AE",
     "Steuerschuldnerschaft des Leistungsempfängers"},
    {"ReverseChargeEnglish", {{"VAT: reverse charge applies"}}, "AE", "VAT: reverse charge applies"},
    {"ReverseChargeParagraph", {{"Nach § 13b UStG"}}, "AE", "Nach § 13b UStG"},
    {"IntraCommunityGerman", {{"Innergemeinschaftliche Lieferung"}}, "K", "Innergemeinschaftliche Lieferung"},
    {"IntraCommunityEnglish", {{"Intra-Community supply, exempt"}}, "K", "Intra-Community supply, exempt"},
    {"Export", {{"Steuerfreie Ausfuhr"}}, "G", "Steuerfreie Ausfuhr"},
    {"NotTaxable", {{"Nicht steuerbar"}}, "O", "Nicht steuerbar"},
    {"FirstLineWins", {{"Reverse charge", "Kleinunternehmer"}}, "AE", "Reverse charge"},
    {"SecondPageCounts", {{"Rechnung"}, {"Reverse charge"}}, "AE", "Reverse charge"},
    {"ThirdPageDoesNot", {{"Rechnung"}, {"Seite 2"}, {"Reverse charge"}}, "", ""},
    {"ReasonCutTo250", {{kLong}}, "K", kLong.left(250)},
    {"NoWording", {{"Rechnung", "Umsatzsteuer 19 %"}}, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, VatExemption, testing::ValuesIn(kExemptionCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(VatExemptionStep, SkipsTableLinesAndKeepsAPresetCategory) {
  const auto layout = LayoutOf({{"Position Reverse charge Beratung", "Rechnung"}});
  TStepRecognizer r(layout.get());
  // An item description may contain the same words as a tax notice, so lines that belong to the
  // item table must not set the category of the invoice.
  r.MarkTableLine(layout->Pages()[0]->Lines()[0].get());
  r.RecognizeVatExemption();
  EXPECT_EQ(r.Inv().VatCategory, "");
  const auto layout2 = LayoutOf({{"Reverse charge"}});
  TStepRecognizer r2(layout2.get());
  // A category that is already set ends the step before the reason is written, so the two values
  // cannot come from different sources.
  r2.Inv().VatCategory = "S";  // as an applied template sets it
  r2.RecognizeVatExemption();
  EXPECT_EQ(r2.Inv().VatCategory, "S");
  EXPECT_EQ(r2.Inv().VatExemptionReason, "");
}

// ----- plausibility

TEST(Plausibility, DatesIdentifiersAndBankData) {
  const auto layout = LayoutOf({{"Rechnung"}});
  TStepRecognizer r(layout.get());
  r.Set(fkIssueDate, "2024-01-15", 80);
  // One day before the issue date. The plain rule "label" given by Set does not count as printed
  // under a label here, so the field is dropped and not just lowered.
  r.Set(fkDueDate, "2024-01-14", 80);
  // More than fifteen months before the issue date: doubtful but possible, so the value stays and
  // only its confidence falls to 40.
  r.Set(fkDeliveryDate, "2022-10-01", 80);
  r.Set(fkSellerVatId, "DE123456789", 80);  // wrong check digit
  r.Set(fkBuyerVatId, "DE136695976", 80);
  r.Set(fkIban, "DE02120300000000202051", 80);
  // The BIC is well formed but carries the country code AT, while the IBAN starts with DE. Its
  // confidence falls to 45 and the IBAN is not what gets lowered in this check.
  r.Set(fkBic, "BYLAATMM", 80);
  r.CheckPlausibility();
  EXPECT_FALSE(r.Inv().Fields[fkDueDate].IsSet());
  EXPECT_EQ(r.Inv().Fields[fkDeliveryDate].Confidence, 40);
  EXPECT_EQ(r.Inv().Fields[fkSellerVatId].Confidence, 45);
  EXPECT_EQ(r.Inv().Fields[fkBuyerVatId].Confidence, 80);
  EXPECT_EQ(r.Inv().Fields[fkBic].Confidence, 45);
  EXPECT_EQ(r.Inv().Fields[fkIssueDate].Confidence, 80);
}

// A due date before the issue date: kept, doubtful, when printed under its label; dropped when
// derived.
TEST(Plausibility, DueDateBeforeIssueKeptOnlyUnderItsLabel) {
  const auto layout = LayoutOf({{"Rechnung"}});
  struct TRow {
    const char* Rule;
    bool Kept;
  };
  // The rule tells where the date came from. The two label rules stand for a date read next to or
  // below its label, which is kept with its confidence cut from 95 to 40; the other three are
  // dropped.
  for (const TRow& row : {TRow{"label-right:faellig", true}, TRow{"label-below:payment due", true},
                          TRow{"terms-days", false}, TRow{"supplier-terms", false}, TRow{"pattern", false}}) {
    // A fresh recognizer for each row, because the step changes or clears the field.
    TStepRecognizer r(layout.get());
    r.Set(fkIssueDate, "2013-08-25", 80);
    r.Inv().SetRecognized(fkDueDate, "2013-05-10", EiSource(0, TeiRect::Create(50, 700, 150, 710)), "Fällig 10.05.2013",
                          row.Rule, 95);
    r.CheckPlausibility();
    const TeiField& due = r.Inv().Fields[fkDueDate];
    EXPECT_EQ(due.IsSet(), row.Kept) << row.Rule;
    if (row.Kept) {
      EXPECT_EQ(due.Value, "2013-05-10") << row.Rule;
      EXPECT_EQ(due.Confidence, 40) << row.Rule;
    }
  }
}

// An issue date in 1989 is kept with its confidence lowered to 35. The due date lies a month
// before it and would be dropped, but a locked field is left alone.
TEST(Plausibility, OldIssueDateAndLockedDueDate) {
  const auto layout = LayoutOf({{"Rechnung"}});
  TStepRecognizer r(layout.get());
  r.Set(fkIssueDate, "1989-06-01", 80);
  r.Set(fkDueDate, "1989-05-01", 80);
  r.Lock(fkDueDate);
  r.CheckPlausibility();
  EXPECT_EQ(r.Inv().Fields[fkIssueDate].Confidence, 35);
  EXPECT_EQ(r.Inv().Fields[fkDueDate].Value, "1989-05-01");
}

TEST(Plausibility, BuyerAccountLineDropsIbanAndBic) {
  const auto layout = LayoutOf({{"Rechnung"}});
  TStepRecognizer r(layout.get());
  // The source text decides here, not the number: the line speaks of the customer's own account,
  // so this IBAN is not where the seller wants the money.
  r.Set(fkIban, "DE02120300000000202051", 75, "Wir buchen den Betrag von Ihrem Konto DE02 1203 0000 0000 2020 51 ab");
  // Has no source text of its own and goes only because the IBAN it belongs to is dropped.
  r.Set(fkBic, "BYLADEM1001", 75);
  r.CheckPlausibility();
  EXPECT_FALSE(r.Inv().Fields[fkIban].IsSet());
  EXPECT_FALSE(r.Inv().Fields[fkBic].IsSet());
}

// ----- the invoice number confirmed

struct TNumberCase {
  const char* Name;
  QString FileName;
  QString Number;
  int Before;
  // Lines printed below the heading that holds the number; they are the places where a second
  // mention can confirm it.
  QStringList OtherLines;
  int After;
};

class ConfirmNumber : public testing::TestWithParam<TNumberCase> {};

// The number is given the box of the heading line as its source, so the step can tell that line
// from a second mention. OtherFileName, with no other line, shows that the number's own line does
// not confirm it.
TEST_P(ConfirmNumber, RaisesConfidence) {
  const TNumberCase& c = GetParam();
  QStringList lines{QStringLiteral("Rechnung ") + c.Number};
  lines << c.OtherLines;
  auto layout = LayoutOf({lines});
  layout->FileName = c.FileName;
  TStepRecognizer r(layout.get());
  // The number's source is the first line.
  r.Inv().SetRecognized(fkNumber, c.Number, EiSource(0, layout->Pages()[0]->Lines()[0]->R), lines[0], "heading", c.Before);
  r.ConfirmNumber();
  EXPECT_EQ(r.Inv().Fields[fkNumber].Confidence, c.After);
}

// A match with the file name lifts 70 to 90, with at least 85 and at most 97 as the result;
// folder, extension and the kind of separator do not matter. A second mention on the page lifts 70
// to 82, at most to 90. When both apply the higher result counts, 90 here, and the raises are not
// added up. A three-character number such as R12 is too short for either.
const TNumberCase kNumberCases[] = {
    {"FileNameConfirms", "/tmp/RE_2024_0815.pdf", "RE-2024-0815", 70, {}, 90},
    {"FileNameRaisesToAtLeast85", "RE_2024_0815.pdf", "RE-2024-0815", 50, {}, 85},
    {"FileNameCapsAt97", "RE_2024_0815.pdf", "RE-2024-0815", 90, {}, 97},
    {"OtherFileName", "scan.pdf", "RE-2024-0815", 70, {}, 70},
    {"ShortNumberNeverConfirmed", "R12.pdf", "R12", 70, {"Ihre Rechnung R12"}, 70},
    {"OtherLineConfirms", "scan.pdf", "RE-2024-0815", 70, {"Verwendungszweck RE-2024-0815"}, 82},
    {"OtherLineCapsAt90", "scan.pdf", "RE-2024-0815", 85, {"Verwendungszweck RE-2024-0815"}, 90},
    {"PartOfALongerNumberDoesNotCount", "scan.pdf", "RE-2024-0815", 70, {"RE-2024-08150"}, 70},
    {"BothKeepTheHigher", "RE_2024_0815.pdf", "RE-2024-0815", 70, {"RE-2024-0815"}, 90},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfirmNumber, testing::ValuesIn(kNumberCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ----- OCR damping and the last step

TEST(DampOcr, FactorFromQualityWithFloorAndLockedKeys) {
  auto layout = LayoutOf({{"Rechnung"}});
  layout->FromOcr = true;
  layout->OcrQuality = 0.68;  // factor 0.8
  TStepRecognizer r(layout.get());
  // 81 x 0.8 = 64.8, rounded to 65. The locked seller name would fall to 72 but stays at 90.
  r.Set(fkNumber, "4711", 81);
  r.Set(fkSellerName, "Muster GmbH", 90);
  r.Lock(fkSellerName);
  r.DampOcrConfidence();
  EXPECT_EQ(r.Inv().Fields[fkNumber].Confidence, 65);
  EXPECT_EQ(r.Inv().Fields[fkSellerName].Confidence, 90);

  layout->OcrQuality = 0.34;  // floor 0.5: 81 x 0.5 = 40.5 goes to the even 40
  // Damping overwrites the stored confidence, so each quality needs a new recognizer that starts
  // from 81 again.
  TStepRecognizer r2(layout.get());
  r2.Set(fkNumber, "4711", 81);
  r2.DampOcrConfidence();
  EXPECT_EQ(r2.Inv().Fields[fkNumber].Confidence, 40);

  // The low quality of 0.34 is still set, which shows that it is ignored unless the text came from
  // OCR.
  layout->FromOcr = false;
  TStepRecognizer r3(layout.get());
  r3.Set(fkNumber, "4711", 81);
  r3.DampOcrConfidence();
  EXPECT_EQ(r3.Inv().Fields[fkNumber].Confidence, 81);
}

TEST(FinishExtraction, NotesTrailingPunctuationAndPageCount) {
  const auto layout = LayoutOf({{"Rechnung Nr. 4711 vom 05.03.2024"}, {"Seite 2"}});
  TStepRecognizer r(layout.get());
  // Ends in a comma and a space; both must go, not just the last character.
  r.Set(fkSellerName, "Muster GmbH, ", 80);
  r.Set(fkBuyerCity, "Berlin;", 80);
  r.Inv().SetManual(fkBuyerName, "Kunde AG,");
  // Neither line has a description. Only the one without a note gets the standard note, so an
  // earlier and more specific note is not overwritten.
  TeiExtractedLine* noText = r.Inv().AddLine();
  TeiExtractedLine* noted = r.Inv().AddLine();
  noted->Note = "Einheit unbekannt";
  r.FinishExtraction();
  EXPECT_EQ(r.Inv().Fields[fkSellerName].Value, "Muster GmbH");
  EXPECT_EQ(r.Inv().Fields[fkBuyerCity].Value, "Berlin");
  EXPECT_EQ(r.Inv().Fields[fkBuyerName].Value, "Kunde AG,");  // a manual value is not touched
  EXPECT_EQ(noText->Note, "keine Bezeichnung erkannt");
  EXPECT_EQ(noted->Note, "Einheit unbekannt");
  EXPECT_EQ(r.Inv().PageCount, 2);
  EXPECT_FALSE(r.Inv().NeedsOcr);
}

// ----- calibration in the last step

class FinishCalibration : public testing::Test {
protected:
  // The calibration is shared by the whole process. Without this reset, later tests that call
  // FinishExtraction would get calibrated confidences.
  void TearDown() override { EiLoadCalibration(QString()); }
};

TEST_F(FinishCalibration, AppliesToUnlockedRecognisedFieldsOnly) {
  // A row has eleven entries, one per ten points of confidence, the last for 100. The seller
  // name's row would turn 85 into 50, so an unchanged 85 proves that the lock holds. If loading
  // fails the rest means nothing, hence the assertion that stops the test.
  ASSERT_TRUE(EiLoadCalibration(
      R"({"schema":"ombEInvoice-calibration/1","fields":{"number":[0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.875,0.95,0.99],
          "sellerName":[0,0,0,0,0,0,0,0,0.5,0.5,0.5]}})"));
  const auto layout = LayoutOf({{"Rechnung"}});
  TStepRecognizer r(layout.get());
  r.Set(fkNumber, "4711", 87);       // bucket 8: 0.875 gives 87.5, to the even 88
  r.Set(fkSellerName, "Muster", 85);  // locked: stays
  r.Lock(fkSellerName);
  r.Set(fkBuyerName, "Kunde", 85);  // no row for the field: stays
  r.FinishExtraction();
  EXPECT_EQ(r.Inv().Fields[fkNumber].Confidence, 88);
  EXPECT_EQ(r.Inv().Fields[fkSellerName].Confidence, 85);
  EXPECT_EQ(r.Inv().Fields[fkBuyerName].Confidence, 85);
}

TEST_F(FinishCalibration, MissingOrBrokenDocumentKeepsConfidences) {
  // No document, text that is not JSON, and a readable document with another schema name. The row
  // in the last one would turn 87 into 10 if the schema were not checked.
  for (const QString& doc : {QString(), QStringLiteral("{nicht json"),
                             QStringLiteral(R"({"schema":"other/1","fields":{"number":[0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1]}})")}) {
    EiLoadCalibration(doc);
    EXPECT_FALSE(EiCalibrationLoaded());
    const auto layout = LayoutOf({{"Rechnung"}});
    TStepRecognizer r(layout.get());
    r.Set(fkNumber, "4711", 87);
    r.FinishExtraction();
    EXPECT_EQ(r.Inv().Fields[fkNumber].Confidence, 87);
  }
}

// ----- supplier memory in recognition

class SupplierMemoryStep : public testing::Test {
protected:
  void SetUp() override {
    // The storage is set for the whole process, so TearDown has to remove it again. Filling it
    // here keeps the tests independent of suppliers remembered elsewhere.
    FStorage = std::make_shared<TeiMemorySupplierStorage>();
    EiSetSupplierStorage(FStorage);
    TeiSupplierInfo info;
    info.VatId = "DE136695976";
    info.Iban = "DE02120300000000202051";
    info.Bic = "BYLADEM1001";
    info.Name = "Muster Handel GmbH";
    info.Street = "Hauptstr. 1";
    info.City = "Berlin";
    info.TermsDays = 30;
    info.Seen = 2;
    // The same entry is stored under both keys, so a supplier can be found by VAT id or by IBAN
    // alone; the tests below use one way each.
    FStorage->Write("vat:DE136695976", info.ToJson());
    FStorage->Write("iban:DE02120300000000202051", info.ToJson());
  }
  void TearDown() override {
    EiSetSupplierStorage(nullptr);
    // One test sets own names, which would otherwise stay in force for the tests that follow.
    EiSetOwnPartyNames({});
  }
  std::shared_ptr<TeiMemorySupplierStorage> FStorage;
};

TEST_F(SupplierMemoryStep, CompletesSellerBankDataAndDueDate) {
  const auto layout = LayoutOf({{"Rechnung"}});
  TStepRecognizer r(layout.get());
  // Written with spaces while the storage key has none, so the lookup must compare a normalised
  // form; the field itself keeps its printed form.
  r.Set(fkSellerVatId, "DE 136 695 976", 80);
  r.Set(fkSellerName, "Muster Handel", 65);  // weak address value: replaced
  r.Set(fkSellerCity, "BERLIN", 50);         // equal but for case: confirmed
  r.Set(fkIssueDate, "2024-01-15", 80);
  r.ApplySupplierMemory();
  const auto& f = r.Inv().Fields;
  EXPECT_EQ(f[fkIban].Value, "DE02120300000000202051");
  EXPECT_EQ(f[fkIban].Rule, "supplier");
  EXPECT_EQ(f[fkIban].Confidence, 85);
  // The value was not read from the document, so it has no page to point to.
  EXPECT_EQ(f[fkIban].Source.Page, -1);
  EXPECT_EQ(f[fkBic].Value, "BYLADEM1001");
  EXPECT_EQ(f[fkSellerName].Value, "Muster Handel GmbH");
  EXPECT_EQ(f[fkSellerCity].Value, "BERLIN");
  EXPECT_EQ(f[fkSellerCity].Confidence, 90);
  EXPECT_EQ(f[fkSellerVatId].Value, "DE 136 695 976");  // a recognised identifier stays
  // No due date or payment terms were recognised, so the remembered 30 days are added to the issue
  // date: 15 January plus 30 days is 14 February.
  EXPECT_EQ(f[fkDueDate].Value, "2024-02-14");
  EXPECT_EQ(f[fkDueDate].Rule, "supplier-terms");
  EXPECT_EQ(f[fkDueDate].Confidence, 60);
}

TEST_F(SupplierMemoryStep, KeepsStrongNamesLockedKeysAndTerms) {
  const auto layout = LayoutOf({{"Rechnung"}});
  TStepRecognizer r(layout.get());
  // The only key to the entry in this test, and in lower case. It equals the stored IBAN apart
  // from that, so its confidence rises from 70 to 90.
  r.Set(fkIban, "de02120300000000202051", 70);
  // At 75 the name is strong enough to stay, although the stored name is longer; at 65, in the
  // test above, it was replaced.
  r.Set(fkSellerName, "Muster Handel", 75);
  r.Set(fkIssueDate, "2024-01-15", 80);
  // Printed terms take precedence over the remembered 30 days, so no due date is derived from
  // memory.
  r.Set(fkPaymentTerms, "14 Tage netto", 80);
  // Locked while still empty: the lock also keeps memory from filling a field, not just from
  // changing one.
  r.Lock(fkBic);
  r.ApplySupplierMemory();
  const auto& f = r.Inv().Fields;
  EXPECT_EQ(f[fkIban].Confidence, 90);
  EXPECT_EQ(f[fkSellerName].Value, "Muster Handel");
  EXPECT_FALSE(f[fkBic].IsSet());
  EXPECT_FALSE(f[fkDueDate].IsSet());
}

TEST_F(SupplierMemoryStep, OwnCompanyEntryAndNoStorageDoNothing) {
  const auto layout = LayoutOf({{"Rechnung"}});
  // The remembered supplier is now the user's own company. As that company is the buyer on this
  // invoice, the entry cannot describe the seller, and its bank data must not be filled in.
  EiSetOwnPartyNames({"Muster Handel GmbH"});
  TStepRecognizer r(layout.get());
  r.OwnIsBuyer();
  r.Set(fkSellerVatId, "DE136695976", 80);
  r.ApplySupplierMemory();
  EXPECT_FALSE(r.Inv().Fields[fkIban].IsSet());

  // Without a storage the step has to leave the invoice as it is, even with a VAT id that was
  // known before.
  EiSetSupplierStorage(nullptr);
  TStepRecognizer r2(layout.get());
  r2.Set(fkSellerVatId, "DE136695976", 80);
  r2.ApplySupplierMemory();
  EXPECT_FALSE(r2.Inv().Fields[fkIban].IsSet());
}

}  // namespace
