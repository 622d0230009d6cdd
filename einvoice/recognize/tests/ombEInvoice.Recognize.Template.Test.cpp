// Applying a supplier template: field rules read at their places and locked, header data, and
// the preset table columns.
#include "einvoice/recognize/tests/ombEInvoice.Recognize.StepFixture.h"

#include <gtest/gtest.h>

namespace {

// A page whose first line is the marker the template knows the supplier by.
std::unique_ptr<TeiDocumentLayout> SupplierPage() {
  // The texts stand apart so that the region of one line holds no other. "Erste Zeile" and "Zweite
  // Zeile" are only 12 units apart, which lets a test join their two regions into one that covers
  // both.
  return LayoutOfPieces({{0, "Muster GmbH Rechnungswesen", 57, 800},
                         {0, "Deutschland", 57, 700},
                         {0, "D-80331 München", 57, 680},
                         {0, "Bahnhofstr. 12,", 300, 640},
                         {0, "Erste Zeile", 300, 600},
                         {0, "Zweite Zeile", 300, 588}});
}

// The normalised region of the page around the line that contains ANeedle.
TeiRect RegionOf(const TeiDocumentLayout& ALayout, const QString& ANeedle) {
  // EXPECT_TRUE does not end the test. When no line holds the needle the failure is logged and an
  // empty rectangle comes back, and a rule with an empty region sets nothing. The rectangle is
  // normalised by page 0, so the helper fits only lines of the first page.
  const TeiTextLine* line = LineWith(ALayout, ANeedle);
  EXPECT_TRUE(line) << ANeedle.toStdString();
  return line ? ALayout.Pages()[0]->Normalize(line->R) : TeiRect();
}

// The marker is a text together with a place: its region comes from ALayout, so a page needs these
// words at this spot to be known as the supplier's. Rules, columns and the table top are left for
// each test to add.
std::unique_ptr<TeiTemplate> MusterTemplate(const TeiDocumentLayout& ALayout) {
  auto t = std::make_unique<TeiTemplate>();
  t->Name = QStringLiteral("Muster");
  t->DecimalComma = false;
  t->UsDates = true;
  t->VatCategory = QStringLiteral("AE");
  t->VatExemptionReason = QStringLiteral("Reverse charge");
  t->Markers().push_back({mkText, QStringLiteral("Muster GmbH Rechnungswesen"), 0, RegionOf(ALayout, "Muster")});
  return t;
}

// Each rule reads the text in its region by the kind of its field. The line "D-80331 München"
// serves two rules and gives "DE" to the country and "München" to the city; "Bahnhofstr. 12,"
// loses its comma as a street.
TEST(TemplateRules, FieldsAreReadAtTheirPlacesAndLocked) {
  const auto layout = SupplierPage();
  auto t = MusterTemplate(*layout);
  t->Rules().push_back({fkSellerCountry, true, {}, 0, RegionOf(*layout, "Deutschland")});
  t->Rules().push_back({fkBuyerCountry, true, {}, 0, RegionOf(*layout, "D-80331")});
  t->Rules().push_back({fkBuyerStreet, true, {}, 0, RegionOf(*layout, "Bahnhofstr")});
  TeiRect twoLines = RegionOf(*layout, "Erste").Union(RegionOf(*layout, "Zweite"));
  t->Rules().push_back({fkSellerName, true, {}, 0, twoLines});
  t->Rules().push_back({fkBuyerCity, true, {}, 0, RegionOf(*layout, "D-80331")});
  t->Rules().push_back({fkNumber, true, {}, 3, RegionOf(*layout, "Erste")});         // no such page
  t->Rules().push_back({fkBuyerName, true, {}, 0, TeiRect()});                        // empty region
  t->Rules().push_back({fkPaymentTerms, false, {}, 0, RegionOf(*layout, "Erste")});  // disabled

  // Only the rules step runs, so a value found here can come from nothing but the template, and a
  // field without a working rule has to be unset.
  TStepRecognizer r(*layout, t.get());
  r.ApplyTemplateRules();
  ASSERT_TRUE(r.Match().Applicable);
  EXPECT_EQ(r.Inv().TemplateId, t->Id);
  EXPECT_EQ(r.Inv().TemplateName, "Muster");
  EXPECT_EQ(r.Inv().VatCategory, "AE");
  EXPECT_EQ(r.Inv().VatExemptionReason, "Reverse charge");
  EXPECT_FALSE(r.Inv().DecimalComma);
  EXPECT_EQ(r.Value(fkSellerCountry), "DE");
  EXPECT_EQ(r.Value(fkBuyerCountry), "DE");  // from the postcode prefix
  EXPECT_EQ(r.Value(fkBuyerStreet), "Bahnhofstr. 12");
  EXPECT_EQ(r.Value(fkBuyerCity), "München");
  // The region spans two lines, but a name takes the first of them. The source rectangle checked
  // below still covers the words of both.
  EXPECT_EQ(r.Value(fkSellerName), "Erste Zeile");
  EXPECT_EQ(r.Field(fkSellerName).SourceText, "Erste Zeile");
  EXPECT_EQ(r.Field(fkSellerName).Rule, "template");
  EXPECT_EQ(r.Field(fkSellerName).Confidence, 90);
  // The source hugs the words, not the widened region.
  const TeiRect hug = LineWith(*layout, "Erste")->R.Union(LineWith(*layout, "Zweite")->R);
  EXPECT_EQ(r.Field(fkSellerName).Source.R, hug);
  for (TeiFieldKey k : {fkSellerCountry, fkBuyerCountry, fkBuyerStreet, fkBuyerCity, fkSellerName})
    EXPECT_TRUE(r.Locked().test(k)) << EiFieldKeyName(k).toStdString();
  // The missing page, the empty region and the disabled rule must leave their keys unlocked as
  // well as unset; a locked key would keep the later steps from filling it from the page.
  for (TeiFieldKey k : {fkNumber, fkBuyerName, fkPaymentTerms}) {
    EXPECT_FALSE(r.Locked().test(k)) << EiFieldKeyName(k).toStdString();
    EXPECT_FALSE(r.Field(k).IsSet()) << EiFieldKeyName(k).toStdString();
  }
}

TEST(TemplateRules, LockedFieldsSurviveTheWholeRun) {
  // The page's own address block would give another seller name; the template's stays.
  const auto layout = LayoutOfPieces({{0, "Muster GmbH Rechnungswesen", 57, 800},
                                      {0, "Andere AG", 380, 780}, {0, "Hauptstraße 5", 380, 768},
                                      {0, "10115 Berlin", 380, 756}, {0, "Gutschrift", 57, 650, 16, true},
                                      {0, "Zahlbar innerhalb 10 Tagen", 57, 300}});
  auto t = MusterTemplate(*layout);
  t->Rules().push_back({fkSellerName, true, {}, 0, RegionOf(*layout, "Muster GmbH")});
  t->Rules().push_back({fkDocumentType, true, {}, 0, RegionOf(*layout, "Gutschrift")});
  // The whole recognition runs here, with the template's two locked fields competing with what the
  // other steps find.
  const auto inv = EiRecognize(*layout, t.get(), nullptr, nullptr, nullptr);
  EXPECT_EQ(inv->Get(fkSellerName), "Muster GmbH Rechnungswesen");
  EXPECT_EQ(inv->Fields[fkSellerName].Rule, "template");
  EXPECT_EQ(inv->Fields[fkDocumentType].Rule, "template");
  EXPECT_EQ(inv->Get(fkSellerCity), "Berlin");  // not fixed by the template: found on the page
}

TEST(TemplateRules, UnknownSupplierChangesNothing) {
  const auto layout = LayoutOfPieces({{0, "Ganz andere Firma", 57, 800}, {0, "Deutschland", 57, 700}});
  // The marker region is taken from the other page, where "Muster GmbH Rechnungswesen" starts at
  // the same point as "Ganz andere Firma" does here. The place fits and only the words differ, so
  // it is the text that refuses the match.
  auto t = MusterTemplate(*SupplierPage());
  t->Rules().push_back({fkSellerCountry, true, {}, 0, RegionOf(*layout, "Deutschland")});
  // These columns and this table top do preset columns for a known supplier, as the case
  // TwoColumns shows. Here they must have no effect because the marker was not found.
  t->Columns() = {{lkDescription, 0.1, 0.5}, {lkNetAmount, 0.8, 0.95}};
  t->TableTop = 0.4;
  TStepRecognizer r(*layout, t.get());
  r.ApplyTemplateRules();
  r.ApplyTemplateColumns();
  EXPECT_FALSE(r.Match().Applicable);
  EXPECT_TRUE(r.Inv().TemplateId.isEmpty());
  EXPECT_FALSE(r.Locked().any());
  EXPECT_FALSE(r.Field(fkSellerCountry).IsSet());
  EXPECT_FALSE(r.ColumnsPreset());
}

// Columns holds shares of the page width, Expected the same edges in page units. A TableTop of -1
// stands for a table top that is not known, and Expected is empty whenever Preset is false.
struct TColumnCase {
  const char* Name;
  std::vector<TeiTemplateColumn> Columns;
  double TableTop;
  bool Preset;
  std::vector<std::pair<TeiColumnRole, std::pair<double, double>>> Expected;  // role, from, to (page units)
};

class TemplateColumnsTest : public testing::TestWithParam<TColumnCase> {};

// Page width 595: 0.1 of it is 59.5 units.
const TColumnCase kColumnCases[] = {
    {"TwoColumns", {{lkDescription, 0.1, 0.5}, {lkNetAmount, 0.8, 0.95}}, 0.4, true,
     {{crDescription, {59.5, 297.5}}, {crAmount, {476, 565.25}}}},
    {"OneColumnPresetsNothing", {{lkNetAmount, 0.8, 0.95}}, 0.4, false, {}},
    {"UnknownTableTopPresetsNothing", {{lkDescription, 0.1, 0.5}, {lkNetAmount, 0.8, 0.95}}, -1, false, {}},
    {"WideAmountColumnPresetsNothing", {{lkDescription, 0.1, 0.5}, {lkNetAmount, 0.6, 0.95}}, 0.4, false, {}},
    {"UnitInsideQuantityIsFolded", {{lkQuantity, 0.5, 0.6}, {lkUnit, 0.52, 0.58}, {lkNetAmount, 0.8, 0.95}}, 0.4, true,
     {{crQuantity, {297.5, 357}}, {crAmount, {476, 565.25}}}},
    {"UnitOverlappingWidensQuantity", {{lkQuantity, 0.5, 0.6}, {lkUnit, 0.55, 0.62}, {lkNetAmount, 0.8, 0.95}}, 0.4, true,
     {{crQuantity, {297.5, 368.9}}, {crAmount, {476, 565.25}}}},
    {"UnitTouchingStays", {{lkQuantity, 0.5, 0.6}, {lkUnit, 0.6, 0.65}, {lkNetAmount, 0.8, 0.95}}, 0.4, true,
     {{crQuantity, {297.5, 357}}, {crUnit, {357, 386.75}}, {crAmount, {476, 565.25}}}},
};

TEST_P(TemplateColumnsTest, Preset) {
  const auto layout = SupplierPage();
  auto t = MusterTemplate(*layout);
  t->Columns() = GetParam().Columns;
  t->TableTop = GetParam().TableTop;
  TStepRecognizer r(*layout, t.get());
  r.ApplyTemplateRules();
  r.ApplyTemplateColumns();
  EXPECT_EQ(r.ColumnsPreset(), GetParam().Preset);
  const auto& expected = GetParam().Expected;
  // The sizes have to agree before the loop indexes both lists, so a mismatch ends the test here.
  ASSERT_EQ(r.Columns().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.Columns()[i].Role, expected[i].first) << i;
    EXPECT_NEAR(r.Columns()[i].XFrom, expected[i].second.first, 0.01) << i;
    EXPECT_NEAR(r.Columns()[i].XTo, expected[i].second.second, 0.01) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Template, TemplateColumnsTest, testing::ValuesIn(kColumnCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
