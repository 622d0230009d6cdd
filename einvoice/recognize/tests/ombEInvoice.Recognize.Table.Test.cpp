// The line-item table step on small synthetic layouts: header search and its trace, columns,
// rows across pages, subtotals, group headers, continuation lines and the line fields.
#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// One cell of a layout line: left edge (or right edge when Right), text; words are 5 points a
// character wide and 3 points apart, so a cell is one segment.
struct TCell {
  double X;
  QString Text;
  bool Right = false;
};

class TLayoutBuilder {
public:
  explicit TLayoutBuilder(int APages = 1) {
    for (int i = 0; i < APages; ++i) FLayout->AddPage(595, 842);
  }
  // A line of cells on the page with its baseline at AY (font size 10).
  TLayoutBuilder& Line(int APage, double AY, const std::vector<TCell>& ACells) {
    for (const TCell& cell : ACells) {
      const QStringList words = cell.Text.split(u' ', Qt::SkipEmptyParts);
      double width = 0;
      for (const QString& w : words) width += 5.0 * w.size();
      width += 3.0 * (words.size() - 1);
      double x = cell.Right ? cell.X - width : cell.X;
      for (const QString& w : words) {
        FItems.push_back({APage, w, TeiRect::Create(x, AY - 2, x + 5.0 * w.size(), AY + 8), AY, 10, false});
        x += 5.0 * w.size() + 3;
      }
    }
    return *this;
  }
  std::unique_ptr<TeiDocumentLayout> Build() {
    FLayout->Build(FItems);
    return std::move(FLayout);
  }

private:
  std::unique_ptr<TeiDocumentLayout> FLayout = std::make_unique<TeiDocumentLayout>();
  std::vector<TeiTextItem> FItems;
};

// The usual German header; right edges of the number columns at 315 (quantity), 435 (price)
// and 530 (amount).
const std::vector<TCell> kHeader = {{50, "Pos"},           {80, "Bezeichnung"}, {290, "Menge"}, {330, "Einheit"},
                                    {380, "Einzelpreis"}, {450, "MwSt"},        {500, "Betrag"}};

std::vector<TCell> Row(const QString& APos, const QString& AText, const QString& AQty, const QString& AUnit,
                       const QString& APrice, const QString& AVat, const QString& AAmount) {
  std::vector<TCell> cells;
  if (!APos.isEmpty()) cells.push_back({52, APos});
  if (!AText.isEmpty()) cells.push_back({80, AText});
  if (!AQty.isEmpty()) cells.push_back({315, AQty, true});
  if (!AUnit.isEmpty()) cells.push_back({330, AUnit});
  if (!APrice.isEmpty()) cells.push_back({435, APrice, true});
  if (!AVat.isEmpty()) cells.push_back({450, AVat});
  if (!AAmount.isEmpty()) cells.push_back({530, AAmount, true});
  return cells;
}

// Runs the table step alone, with the decimal comma, collecting the trace.
class TTableRecognizer : public TRecognizer {
public:
  explicit TTableRecognizer(const TeiDocumentLayout* ALayout) : TRecognizer(ALayout, nullptr, nullptr, nullptr) {}
  std::unique_ptr<TeiExtractedInvoice> RunTable(QStringList& ATrace) {
    FInv = std::make_unique<TeiExtractedInvoice>();
    FStyle = dsComma;
    EiTableTrace = &ATrace;
    RecognizeTable();
    EiTableTrace = nullptr;
    return std::move(FInv);
  }
  bool Found() const { return FTableFound; }
  const std::vector<THeaderCell>& Cells() const { return FTableCells; }
  bool TableLine(const TeiTextLine* ALine) const { return IsTableLine(ALine); }
  using TRecognizer::SplitGluedWord;
};

QString Dec(const TeiExtractedLine& ALine, TeiLineKey AKey) {
  const TeiDecimal d = ALine.Fields[AKey].Decimal();
  return d.HasValue() ? d.Round(4).ToString() : QStringLiteral("-");
}

// "description|quantity|unit|price|amount|rate" per line.
QStringList Summary(const TeiExtractedInvoice& AInv) {
  QStringList out;
  for (const auto& l : AInv.Lines())
    out << QStringList{l->Description(), Dec(*l, lkQuantity), l->Fields[lkUnit].Value, Dec(*l, lkUnitPrice),
                       Dec(*l, lkNetAmount), Dec(*l, lkVatRate)}
               .join(u'|');
  return out;
}

bool HasTrace(const QStringList& ATrace, const QString& APrefix) {
  return std::any_of(ATrace.begin(), ATrace.end(), [&](const QString& t) { return t.startsWith(APrefix); });
}

TEST(RecognizeTable, ReadsHeaderColumnsAndLineFields) {
  TLayoutBuilder b;
  b.Line(0, 700, {{50, "Rechnung Nr. 4711"}})
      .Line(0, 600, kHeader)
      .Line(0, 586, Row("1", "Beratung Projekt", "2,5", "Std", "120,00", "19 %", "300,00"))
      .Line(0, 572, Row("2", "Lizenz Office", "3", "Stk", "10,00", "7 %", "30,00"))
      .Line(0, 558, {{80, "inkl. Installation"}})
      .Line(0, 520, {{380, "Nettobetrag"}, {530, "330,00", true}})
      .Line(0, 506, {{380, "Umsatzsteuer 19 %"}, {530, "57,00", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_TRUE(r.Found());
  EXPECT_EQ(Summary(*inv), QStringList({"Beratung Projekt|2.5|HUR|120|300|19", "Lizenz Office inkl. Installation|3|C62|10|30|7"}));
  const TeiExtractedLine& first = *inv->Lines()[0];
  EXPECT_EQ(first.Fields[lkPosition].Value, "1");
  EXPECT_EQ(first.Fields[lkNetAmount].Rule, "table");
  EXPECT_EQ(first.Fields[lkNetAmount].Confidence, 80);
  EXPECT_EQ(first.Fields[lkNetAmount].SourceText, "300,00");
  EXPECT_EQ(first.Fields[lkNetAmount].Source.Page, 0);
  EXPECT_DOUBLE_EQ(first.Fields[lkNetAmount].Source.R.Right, 530);
  EXPECT_FALSE(first.Uncertain);
  // Header and rows are table lines, the totals below and the title above are not.
  const auto lines = layout->AllLines();
  EXPECT_FALSE(r.TableLine(lines[0]));
  EXPECT_TRUE(r.TableLine(lines[1]));
  EXPECT_TRUE(r.TableLine(lines[4]));
  EXPECT_FALSE(r.TableLine(lines[5]));
  EXPECT_TRUE(HasTrace(trace, "Tabelle: Kopf Seite 1 Zeile 1"));
  EXPECT_TRUE(HasTrace(trace, "  Zelle 6 x=500..530 Betrag = 8"));
  EXPECT_TRUE(HasTrace(trace, "  Ende: Summenzeile 5"));
}

// ----- the header search fails, and the trace says so

struct THeaderCase {
  const char* Name;
  std::vector<TCell> Line;
  bool Found;
};

class RecognizeTableHeader : public testing::TestWithParam<THeaderCase> {};

TEST_P(RecognizeTableHeader, TraceNamesTheOutcome) {
  const THeaderCase& c = GetParam();
  TLayoutBuilder b;
  b.Line(0, 600, c.Line).Line(0, 586, Row("1", "Beratung", "2", "Std", "50,00", "19 %", "100,00"));
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(r.Found(), c.Found);
  EXPECT_EQ(HasTrace(trace, "Tabelle: kein Kopf gefunden"), !c.Found) << trace.join(u'\n').toStdString();
  EXPECT_EQ(HasTrace(trace, "Tabelle: Kopf Seite 1 Zeile 0"), c.Found);
  if (!c.Found) {
    EXPECT_EQ(trace.size(), 1);
    EXPECT_TRUE(inv->Lines().empty());
  }
}

const THeaderCase kHeaderCases[] = {
    {"LabelledHeader", {{80, "Bezeichnung"}, {290, "Menge"}, {500, "Betrag"}}, true},
    {"NoTableAtAll", {{80, "Vielen Dank für Ihren Auftrag"}}, false},
    {"OneSegmentOfSevenWords", {{80, "Bezeichnung Menge Einzelpreis Betrag und so weiter"}}, false},
    {"TimesSign", {{80, "Bezeichnung"}, {290, "Menge × Preis"}, {500, "Betrag"}}, false},
    {"EqualsSign", {{80, "Bezeichnung"}, {290, "Menge"}, {500, "= Betrag"}}, false},
    // Description and quantity, but neither amount nor price: the values below cannot make
    // up for it because the header's two cells are too few.
    {"NoAmountOrPriceColumn", {{80, "Bezeichnung"}, {290, "Menge"}}, false},
    // A total-label header line is no table header even where values stand below.
    {"TotalsLine", {{80, "Bezeichnung"}, {290, "Nettobetrag"}, {400, "Bruttobetrag"}, {500, "Zahlbetrag"}}, false},
    // An unlabelled third column: the amounts below it make it the amount column.
    {"AmountByValueKind", {{80, "Bezeichnung"}, {290, "Menge"}, {500, "Summe in Euro"}}, true},
    // A sentence set as one run of words that names one column is no header.
    {"SentenceNamingOneColumn", {{380, "Es bestehen Rabatt- und Bonusvereinbarungen."}}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecognizeTableHeader, testing::ValuesIn(kHeaderCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ----- rows below the usual header

struct TRowsCase {
  const char* Name;
  std::vector<std::vector<TCell>> Rows;  // 14 points apart, below the header at 600
  QStringList Expected;                  // Summary()
  const char* TraceLine;                 // a trace prefix that must appear, or nullptr
};

class RecognizeTableRows : public testing::TestWithParam<TRowsCase> {};

TEST_P(RecognizeTableRows, GiveTheExpectedLines) {
  const TRowsCase& c = GetParam();
  TLayoutBuilder b;
  b.Line(0, 600, kHeader);
  double y = 586;
  for (const auto& row : c.Rows) {
    if (!row.empty() && row.front().Text == u"<gap>") {
      y -= row.front().X;  // extra distance before the next row
      continue;
    }
    b.Line(0, y, row);
    y -= 14;
  }
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(Summary(*inv), c.Expected) << trace.join(u'\n').toStdString();
  if (c.TraceLine) {
    EXPECT_TRUE(HasTrace(trace, c.TraceLine)) << trace.join(u'\n').toStdString();
  }
}

std::vector<TCell> Gap(double APoints) { return {{APoints, "<gap>"}}; }

const TRowsCase kRowsCases[] = {
    {"TwoDigitAmountIsNoAmount", {Row("", "Artikel A", "", "", "", "", "12")}, {}, nullptr},
    {"SevenDigitAmountIsNoAmount", {Row("", "Artikel A", "", "", "", "", "1234567")}, {}, nullptr},
    {"CommaAmountIsAnAmount", {Row("", "Artikel A", "", "", "", "", "12,00")}, {"Artikel A|1||12|12|-"}, nullptr},
    // A price of three decimals reads as one where quantity times it gives the line amount; a
    // thousands group stays one where the group does.
    {"PriceOfThreeDecimals",
     {Row("", "Beratung", "30", "Stk", "158,125", "", "4.743,75"), Row("", "Strom", "2", "Stk", "12,500", "", "25.000,00")},
     {"Beratung|30|C62|158.125|4743.75|-", "Strom|2|C62|12500|25000|-"},
     nullptr},
    {"SubtotalIsSkipped",
     {Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00"), Row("", "Artikel B", "2", "Stk", "10,00", "", "20,00"),
      {{80, "Übertrag"}, {530, "30,00", true}}, Row("", "Artikel C", "1", "Stk", "5,00", "", "5,00")},
     {"Artikel A|1|C62|10|10|-", "Artikel B|2|C62|10|20|-", "Artikel C|1|C62|5|5|-"},
     "  Zwischensumme übersprungen: Zeile 3"},
    {"GroupHeaderIsRemoved",
     {{{80, "Gruppe Hardware"}, {530, "30,00", true}}, Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00"),
      Row("", "Artikel B", "2", "Stk", "10,00", "", "20,00")},
     {"Artikel A|1|C62|10|10|-", "Artikel B|2|C62|10|20|-"},
     "  Gruppenkopf übersprungen: Zeile 1"},
    // The carried-forward sum leaves out the group headers that still stand among the rows.
    {"GroupHeadersWithCarryForward",
     {{{80, "Gruppe Hardware"}, {530, "30,00", true}}, Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00"),
      Row("", "Artikel B", "2", "Stk", "10,00", "", "20,00"), {{80, "Übertrag"}, {530, "30,00", true}},
      {{80, "Gruppe Software"}, {530, "5,00", true}}, Row("", "Artikel C", "1", "Stk", "5,00", "", "5,00")},
     {"Artikel A|1|C62|10|10|-", "Artikel B|2|C62|10|20|-", "Artikel C|1|C62|5|5|-"},
     "  Zwischensumme übersprungen: Zeile 4"},
    {"TotalLabelWithoutDigitBeforeRowsBelongsToHeader",
     {{{500, "Nettobetrag"}}, Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00")},
     {"Artikel A|1|C62|10|10|-"},
     nullptr},
    {"TotalLineWithDigitEndsAtOnce",
     {{{80, "Nettobetrag"}, {530, "10,00", true}}, Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00")},
     {},
     "  Ende: Summenzeile 1"},
    // The tax table's heading shares the line of the net total right below the items.
    {"TotalBesideColumnWordsEndsTheTable",
     {Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00"), Row("", "Artikel B", "2", "Stk", "10,00", "", "20,00"),
      {{80, "Taxe"}, {200, "Base"}, {260, "Montant"}, {400, "Total HT"}, {530, "30,00", true}}},
     {"Artikel A|1|C62|10|10|-", "Artikel B|2|C62|10|20|-"},
     "  Ende: Summenzeile 3"},
    {"CloseDescriptionLineIsMerged",
     {Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00"), {{80, "mit Zubehör"}}},
     {"Artikel A mit Zubehör|1|C62|10|10|-"},
     nullptr},
    {"FarDescriptionLineEndsTheTable",
     {Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00"), Gap(30), {{80, "Zahlbar sofort"}},
      Row("", "Artikel B", "1", "Stk", "10,00", "", "10,00")},
     {"Artikel A|1|C62|10|10|-"},
     "  Ende: Abstand vor Zeile 2"},
    // A note between numbered items, far below the row before: the next item goes on the table.
    {"NoteBeforeTheNextNumberedItemKeepsTheTableGoing",
     {Row("1", "Artikel A", "1", "Stk", "10,00", "", "10,00"), Gap(30), {{80, "Hinweis zur Lieferung"}},
      Row("2", "Artikel B", "2", "Stk", "5,00", "", "10,00")},
     {"Artikel A|1|C62|10|10|-", "Artikel B|2|C62|5|10|-"},
     nullptr},
    {"MiddleDescriptionLineIsPassedOver",
     {Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00"), Gap(20), {{80, "Hinweis"}},
      Row("", "Artikel B", "1", "Stk", "10,00", "", "10,00")},
     {"Artikel A|1|C62|10|10|-", "Artikel B|1|C62|10|10|-"},
     nullptr},
    // Article numbers under a row's position keep the table going; single letters there are
    // margin text set upright and end it by their distance as before.
    {"ArticleNumbersUnderThePositionKeepTheTableGoing",
     {Row("1", "Artikel A", "1", "Stk", "10,00", "", "10,00"), {{52, "ZS997"}}, {{52, "GZ250"}}, {{52, "(GTIN)"}},
      Row("2", "Artikel B", "1", "Stk", "10,00", "", "10,00")},
     {"Artikel A|1|C62|10|10|-", "Artikel B|1|C62|10|10|-"},
     nullptr},
    {"MarginLettersUnderThePositionDoNot",
     {Row("1", "Artikel A", "1", "Stk", "10,00", "", "10,00"), {{52, "A"}}, {{52, "t"}}, {{52, "h"}},
      Row("2", "Artikel B", "1", "Stk", "10,00", "", "10,00")},
     {"Artikel A|1|C62|10|10|-"},
     "  Ende: Abstand vor Zeile 4"},
    {"QuantityWithUnitWord", {Row("", "Kabel", "2 Stk", "", "5,00", "", "10,00")}, {"Kabel|2|C62|5|10|-"}, nullptr},
    // The unit word followed by what the quantity cell took of the next column.
    {"QuantityWithPluralUnitAndPrice", {Row("", "Nougat", "50 Unit(s) 4,55", "", "", "", "227,50")}, {"Nougat|50|C62|-|227.5|-"}, nullptr},
    {"QuantityWithLitresPlural", {Row("", "Huile", "10 Liter(s)", "", "19,80", "", "198,00")}, {"Huile|10|LTR|19.8|198|-"}, nullptr},
    {"QuantityWithUnitAndRate", {Row("", "Kunstrasen", "3 m² 19", "", "4,00", "", "12,00")}, {"Kunstrasen|3|MTK|4|12|-"}, nullptr},
    {"QuantityWithUnitAndPercentRate", {Row("", "Trennblätter", "20 Stk 19 % VAT (S)", "", "9,90", "", "198,00")}, {"Trennblätter|20|C62|9.9|198|19"}, nullptr},
    {"QuantityWithRateBeforeItsPercentSign", {Row("", "Trennblätter", "20 Stk 19", "", "9,90", "% VAT", "198,00")}, {"Trennblätter|20|C62|9.9|198|19"}, nullptr},
    {"QuantityWithUnitAndGrossPriceIsNoRate", {Row("", "Kunstrasen", "3 m² 19 : 0,67", "", "4,00", "% VAT", "12,00")}, {"Kunstrasen|3|MTK|4|12|-"}, nullptr},
    {"QuantityBeforeASizeHasNoUnit", {Row("", "Rasen", "3 m x 2 m", "", "4,00", "", "12,00")}, {"Rasen|3||4|12|-"}, nullptr},
    {"UnitCellWithQuantity", {Row("", "Trennblätter", "", "20 Stk.", "9,90", "", "198,00")}, {"Trennblätter|20|C62|9.9|198|-"}, nullptr},
    {"FreeLine", {Row("", "Zugabe", "", "", "15,00", "", "0,00")}, {"Zugabe|1|C62|0|0|-"}, nullptr},
    {"AmountEqualToPriceImpliesOne", {Row("", "Pauschale", "", "", "50,00", "", "50,00")}, {"Pauschale|1||50|50|-"}, nullptr},
    {"AmountOnlyImpliesPrice", {Row("", "Pauschale", "", "", "", "", "50,00")}, {"Pauschale|1||50|50|-"}, nullptr},
    // Shipping billed as an item, with quantity and unit price, is a row; its label and an
    // amount alone still end the table.
    {"ShippingWithQuantityAndPriceIsARow",
     {Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00"), Row("", "Versandkosten", "1", "Stk", "4,90", "", "4,90")},
     {"Artikel A|1|C62|10|10|-", "Versandkosten|1|C62|4.9|4.9|-"},
     nullptr},
    {"ShippingLabelAndAmountEndsTheTable",
     {Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00"), {{80, "Versandkosten"}, {530, "4,90", true}}},
     {"Artikel A|1|C62|10|10|-"},
     "  Ende: Summenzeile 2"},
    // A reason under the price column and an amount, no description: the totals block.
    // A discount printed under its item, a negative amount without description or quantity:
    // the item's total and net price take it in, as the invoice's own XML states them.
    {"DiscountLineUnderItsItemLowersItsPrice",
     {Row("1", "Kunstrasen", "3", "m²", "4,00", "19 %", "12,00"), {{80, "300 cm x 100 cm"}},
      {{330, "abzgl."}, {395, "16,7% Rabatt"}, {530, "-2,00", true}}, Row("2", "Pfand", "20", "Stk", "2,77", "19 %", "55,40")},
     {"Kunstrasen 300 cm x 100 cm|3|MTK|3.3333|10|19", "Pfand|20|C62|2.77|55.4|19"},
     "  Nachlass der Position: Zeile 3"},
    // Without a percent it is no discount of the item above.
    {"NegativeAmountWithoutPercentStaysARow",
     {Row("1", "Kunstrasen", "3", "m²", "4,00", "19 %", "12,00"), Row("2", "Gutschrift", "", "", "", "", "-2,00")},
     {"Kunstrasen|3|MTK|4|12|19", "Gutschrift|1||-2|-2|-"},
     nullptr},
    {"ReasonUnderThePriceColumnEndsTheTable",
     {Row("", "Artikel A", "1", "Stk", "10,00", "", "10,00"), {{395, "Lieferpauschale"}, {530, "25,00", true}},
      Row("", "Artikel B", "1", "Stk", "10,00", "", "10,00")},
     {"Artikel A|1|C62|10|10|-"},
     "  Ende: Betrag ohne Bezeichnung"},
};

// A table without a unit column: the unit the description names, else pieces for a bare
// quantity; a word after the quantity is a unit the page prints, read or not.
TEST(RecognizeTable, UnitsOfATableWithoutUnitColumn) {
  TLayoutBuilder b;
  b.Line(0, 600, {{50, "Menge"}, {120, "Produkt"}, {380, "Preis"}, {500, "Gesamtbetrag"}})
      .Line(0, 586, {{75, "1,00", true}, {120, "Gestaltung (Stunde)"}, {435, "160,00", true}, {530, "160,00", true}})
      .Line(0, 572, {{75, "200,00", true}, {120, "Heiße Luft pro Liter"}, {435, "0,10", true}, {530, "20,00", true}})
      .Line(0, 558, {{75, "400,00", true}, {120, "Luftballon"}, {435, "0,79", true}, {530, "316,00", true}})
      .Line(0, 544, {{75, "1 ANN", true}, {120, "Grundpreis"}, {435, "29,51", true}, {530, "29,51", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(Summary(*inv), QStringList({"Gestaltung (Stunde)|1|HUR|160|160|-", "Heiße Luft pro Liter|200|LTR|0.1|20|-",
                                        "Luftballon|400|C62|0.79|316|-", "Grundpreis|1|ANN|29.51|29.51|-"}))
      << trace.join(u'\n').toStdString();
  EXPECT_EQ(inv->Lines()[0]->Fields[lkUnit].Rule, "description-unit");
  EXPECT_EQ(inv->Lines()[2]->Fields[lkUnit].Rule, "no-unit");
  EXPECT_EQ(inv->Lines()[2]->Fields[lkUnit].Confidence, 50);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecognizeTableRows, testing::ValuesIn(kRowsCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RecognizeTable, LineRulesAndConfidences) {
  TLayoutBuilder b;
  b.Line(0, 600, kHeader)
      .Line(0, 586, Row("", "Kabel", "2 Stk", "", "5,00", "", "10,00"))
      .Line(0, 572, Row("", "Pauschale", "", "", "50,00", "", "50,00"))
      .Line(0, 558, Row("", "Zugabe", "", "", "15,00", "", "0,00"))
      .Line(0, 544, Row("", "Sonderteil", "1", "Fass", "8,00", "", "8,00"));
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  ASSERT_EQ(inv->Lines().size(), 4u);
  const auto& l = inv->Lines();
  EXPECT_EQ(l[0]->Fields[lkUnit].Rule, "table-unit");
  EXPECT_EQ(l[0]->Fields[lkUnit].Confidence, 70);
  EXPECT_EQ(l[0]->Fields[lkUnit].SourceText, "Stk");
  EXPECT_EQ(l[1]->Fields[lkQuantity].Rule, "implied-qty");
  EXPECT_EQ(l[1]->Fields[lkQuantity].Confidence, 55);
  EXPECT_FALSE(l[1]->Fields[lkQuantity].Source.HasValue());
  EXPECT_EQ(l[2]->Fields[lkQuantity].Rule, "free-line");
  EXPECT_EQ(l[2]->Fields[lkUnitPrice].Value, "0");
  EXPECT_EQ(l[2]->Fields[lkUnit].Rule, "free-line");
  EXPECT_EQ(l[3]->Fields[lkUnit].Rule, "table-unknown-unit");
  EXPECT_EQ(l[3]->Fields[lkUnit].Confidence, 30);
  EXPECT_EQ(l[3]->Note, QStringLiteral("Einheit „Fass“ unbekannt"));
  EXPECT_TRUE(l[3]->Uncertain);
}

TEST(RecognizeTable, PercentDiscountFromQuantityAndPrice) {
  TLayoutBuilder b;
  b.Line(0, 600, {{80, "Bezeichnung"}, {290, "Menge"}, {380, "Einzelpreis"}, {450, "Rabatt"}, {500, "Betrag"}})
      .Line(0, 586, {{80, "Kabel"}, {315, "2", true}, {435, "5,00", true}, {450, "10 %"}, {530, "9,00", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  ASSERT_EQ(inv->Lines().size(), 1u);
  const TeiField& d = inv->Lines()[0]->Fields[lkDiscount];
  EXPECT_EQ(d.Decimal(), TeiDecimal::Parse("1.00"));
  EXPECT_EQ(d.Rule, "table-percent");
  EXPECT_EQ(d.Confidence, 65);
}

// The heading of a section after the items ends the table: the allowance rows under "Zu- und
// Abschläge:" are no items, though their rate and amount stand under the item columns.
TEST(RecognizeTable, SectionHeadingAfterTheItemsEndsTheTable) {
  for (const char* heading : {"Zu- und Abschläge:", "Steueraufschlüsselung:", "Zu- und Abschläge"}) {
    TLayoutBuilder b;
    b.Line(0, 600, {{80, "Bezeichnung"}, {290, "Menge"}, {380, "Einzelpreis"}, {450, "USt."}, {500, "Betrag"}})
        .Line(0, 586, {{80, "Kabel"}, {315, "2", true}, {435, "5,00", true}, {450, "19 %"}, {530, "10,00", true}})
        .Line(0, 560, {{40, heading}})
        .Line(0, 546, {{40, "Abschlag Rechnungsrabatt"}, {315, "19 % UST (S)"}, {530, "0,15", true}});
    const auto layout = b.Build();
    TTableRecognizer r(layout.get());
    QStringList trace;
    const auto inv = r.RunTable(trace);
    // Without a colon the line is text under the item, no heading.
    const bool colon = QString::fromUtf8(heading).endsWith(u':');
    EXPECT_EQ(inv->Lines().size(), colon ? 1u : 2u) << heading;
  }
}

TEST(RecognizeTable, GluedHeaderWordsAndCurrencyCell) {
  // "BezeichnungMenge" printed without a blank becomes two cells; "EUR" right of the amount
  // label folds into it.
  TLayoutBuilder b;
  b.Line(0, 600, {{50, "Pos"}, {80, "BezeichnungMenge"}, {380, "Einzelpreis"}, {480, "Betrag"}, {520, "EUR"}})
      .Line(0, 586, {{52, "1"}, {80, "Kabel"}, {165, "2", true}, {435, "5,00", true}, {530, "10,00", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  r.RunTable(trace);
  QStringList texts;
  for (const auto& cell : r.Cells()) texts << cell.Text + u'=' + QString::number(cell.Role);
  EXPECT_EQ(texts, QStringList({"Pos=1", "Bezeichnung=2", "Menge=3", "Einzelpreis=5", "Betrag=8"}));
  EXPECT_DOUBLE_EQ(r.Cells().back().R.Right, 535);
}

// A header of two lines whose upper line names a column over a gap of the lower one ("Menge"
// between "Artikelbeschreibung" and "einheit"); the quantity set close after the description
// under that heading is the quantity.
TEST(RecognizeTable, UpperHeaderLabelOverAGapIsAColumn) {
  TLayoutBuilder b;
  b.Line(0, 610, {{196, "Menge"}, {260, "Meng.-"}, {330, "Preis/"}})
      .Line(0, 600, {{50, "Pos"}, {80, "Artikelbeschreibung"}, {260, "einheit"}, {330, "Einheit"}, {450, "Betrag"}})
      .Line(0, 586, {{52, "1"}, {80, "Kunstrasen grün 3m breit 3,00"}, {260, "m²"}, {375, "4,00", true}, {480, "12,00", true}})
      .Line(0, 572, {{52, "2"}, {80, "Karton 3 x 20"}, {260, "Stk"}, {375, "2,00", true}, {480, "2,00", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  QStringList texts;
  for (const auto& cell : r.Cells()) texts << cell.Text + u'=' + QString::number(cell.Role);
  EXPECT_TRUE(texts.contains(QStringLiteral("Menge=3"))) << texts.join(u' ').toStdString();
  // A size ending the description stays in it, also under the heading.
  EXPECT_EQ(Summary(*inv), QStringList({"Kunstrasen grün 3m breit|3|MTK|4|12|-", "Karton 3 x 20|1|C62|2|2|-"}))
      << trace.join(u'\n').toStdString();
}

// A sentence above the header naming one column, over the price, rate and amount columns, is
// passed over for the header below it.
TEST(RecognizeTable, SentenceOverTheColumnsIsNoHeader) {
  for (const double x : {330.0, 353.0, 380.0}) {
    TLayoutBuilder b;
    b.Line(0, 640, {{x, "Es bestehen Rabatt- und Bonusvereinbarungen."}})
        .Line(0, 600, kHeader)
        .Line(0, 586, Row("1", "Beratung", "2", "Std", "50,00", "", "100,00"))
        .Line(0, 572, Row("2", "Montage", "3", "Std", "40,00", "", "120,00"));
    const auto layout = b.Build();
    TTableRecognizer r(layout.get());
    QStringList trace;
    const auto inv = r.RunTable(trace);
    EXPECT_TRUE(HasTrace(trace, "Tabelle: Kopf Seite 1 Zeile 1")) << x << trace.join(u'\n').toStdString();
    EXPECT_EQ(Summary(*inv), QStringList({"Beratung|2|HUR|50|100|-", "Montage|3|HUR|40|120|-"})) << x;
  }
}

TEST(RecognizeTable, GluedWordCutsAtCaseChanges) {
  const auto parts = [](const QString& AText) {
    bool cut = false;
    QStringList out;
    for (const auto& p : TTableRecognizer::SplitGluedWord({AText, TeiRect::Create(0, 0, 5.0 * AText.size(), 10), 10, false}, cut))
      out << p.Text;
    return out;
  };
  EXPECT_EQ(parts("MengeEinheit"), QStringList({"Menge", "Einheit"}));
  EXPECT_EQ(parts("MwSt"), QStringList({"MwSt"}));  // seven characters or fewer stay whole
  EXPECT_EQ(parts("Rabatt%Betrag"), QStringList({"Rabatt%", "Betrag"}));
  EXPECT_EQ(parts("USTIDNummer"), QStringList({"USTID", "Nummer"}));
  EXPECT_EQ(parts("Einzelpreis"), QStringList({"Einzelpreis"}));
}

TEST(RecognizeTable, LaterPagesWithAndWithoutRepeatedHeader) {
  TLayoutBuilder b(3);
  b.Line(0, 600, kHeader)
      .Line(0, 586, Row("1", "Artikel A", "1", "Stk", "10,00", "19 %", "10,00"))
      .Line(1, 800, {{50, "Fortsetzung der Rechnung 4711"}})
      .Line(1, 760, kHeader)
      .Line(1, 746, Row("2", "Artikel B", "2", "Stk", "10,00", "19 %", "20,00"))
      .Line(1, 732, {{80, "mit Zubehör"}})
      // No header on the last page: a description-only line is not merged there.
      .Line(2, 760, Row("3", "Artikel C", "3", "Stk", "10,00", "19 %", "30,00"))
      .Line(2, 746, {{80, "lose Zeile"}})
      .Line(2, 700, {{380, "Nettobetrag"}, {530, "60,00", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(Summary(*inv), QStringList({"Artikel A|1|C62|10|10|19", "Artikel B mit Zubehör|2|C62|10|20|19",
                                        "Artikel C|3|C62|10|30|19"}))
      << trace.join(u'\n').toStdString();
  EXPECT_EQ(inv->Lines()[2]->Source.Page, 2);
  EXPECT_TRUE(r.TableLine(layout->Pages()[1]->Lines()[1].get()));   // the repeated header
  EXPECT_FALSE(r.TableLine(layout->Pages()[1]->Lines()[0].get()));  // the running title
}

TEST(RecognizeTable, RightAlignedNumbersUnderLeftAlignedHeaders) {
  // The quantity ends at 326 and the price at 447, past the midpoints between the labels
  // (322.5 and 442.5) but short of the next labels.
  TLayoutBuilder b;
  b.Line(0, 600, kHeader);
  b.Line(0, 586, {{80, "Kabel"}, {326, "3", true}, {330, "Stk"}, {447, "5,00", true}, {450, "19 %"}, {530, "15,00", true}});
  b.Line(0, 572, {{80, "Dübel"}, {326, "12", true}, {330, "Stk"}, {447, "0,50", true}, {450, "7 %"}, {530, "6,00", true}});
  b.Line(0, 558, {{80, "Beratung"}, {326, "2,5", true}, {330, "Std"}, {447, "80,00", true}, {450, "19 %"}, {530, "200,00", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(Summary(*inv), QStringList({"Kabel|3|C62|5|15|19", "Dübel|12|C62|0.5|6|7", "Beratung|2.5|HUR|80|200|19"}))
      << trace.join(u'\n').toStdString();
}

// Headings set centred over their cells, as office programs print tables: the column edges at the
// midpoints of the headings cut through left-set descriptions, and a cell set centred upright puts
// the row's numbers beside the middle of its description.
const std::vector<TCell> kCentredHeader = {{55, "Pos."},          {150, "Bezeichnung"}, {290, "Menge"}, {330, "Einheit"},
                                           {380, "Einzelpreis"}, {450, "MwSt"},        {500, "Betrag"}};

std::vector<TCell> Numbers(const QString& APos, const QString& AText, const QString& AQty, const QString& AAmount) {
  std::vector<TCell> cells = {{52, AText.isEmpty() ? APos : APos + u' ' + AText}};
  for (const TCell& c : std::vector<TCell>{{315, AQty, true}, {330, "Stk"}, {435, AAmount, true}, {450, "19 %"}, {530, AAmount, true}})
    cells.push_back(c);
  return cells;
}

struct TCentredCase {
  const char* Name;
  std::vector<std::vector<TCell>> Rows;  // 14 points apart, below the header at 600
  QStringList Expected;
};

class RecognizeCentredTable : public testing::TestWithParam<TCentredCase> {};

TEST_P(RecognizeCentredTable, KeepsEachDescriptionWhole) {
  TLayoutBuilder b;
  b.Line(0, 600, kCentredHeader);
  double y = 586;
  for (const auto& row : GetParam().Rows) {
    b.Line(0, y, row);
    y -= 14;
  }
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(Summary(*inv), GetParam().Expected) << trace.join(u'\n').toStdString();
}

const TCentredCase kCentredCases[] = {
    // The first word stands under "Pos.", the last one under "Menge".
    {"DescriptionRunsUnderTheNeighbouringHeadings",
     {Numbers("0010", "Paketierung der Anwendung Kofax für 180 Geräte", "1", "6.048,00")},
     {"Paketierung der Anwendung Kofax für 180 Geräte|1|C62|6048|6048|19"}},
    {"ShortDescriptionBesideThePosition",
     {Numbers("0010", "Produkt 1", "2", "5,00"), Numbers("0020", "MX Master", "1", "8,00")},
     {"Produkt 1|2|C62|5|5|19", "MX Master|1|C62|8|8|19"}},
    // Set apart from its position, a one-word description is still text under the position heading.
    {"ShortDescriptionApartFromThePosition",
     {{{52, "30"}, {78, "Lieferkosten"}, {315, "1", true}, {330, "Stk"}, {435, "9,80", true}, {450, "19 %"},
       {530, "9,80", true}}},
     {"Lieferkosten|1|C62|9.8|9.8|19"}},
    // Digits under the position heading after the position stay there: an article number.
    {"ArticleNumberInThePositionCellStays",
     {Numbers("1", "Kunstrasen", "3", "4,00"), {{52, "4012345001235 breit"}}},
     {"Kunstrasen breit|3|C62|4|4|19"}},
    // Lines above a row whose number line holds no text are its own when nearer to it.
    {"DescriptionAroundTheNumberLine",
     {Numbers("0010", "Neumotor", "1", "1.000,00"), {{80, "Zentrale Administrationslösung"}},
      Numbers("0020", "", "12", "2.374,68"), {{80, "Werkzeugen zur Betreuung"}}, Numbers("0030", "Montage", "1", "500,00")},
     {"Neumotor|1|C62|1000|1000|19", "Zentrale Administrationslösung Werkzeugen zur Betreuung|12|C62|2374.68|2374.68|19",
      "Montage|1|C62|500|500|19"}},
    {"DescriptionAroundTheFirstNumberLine",
     {{{80, "Korrektur der Bemessungsgrundlage"}}, Numbers("3", "", "-1", "-100,00"), {{80, "Umsatzsteuer auf Altteil"}},
      Numbers("4", "Montage", "1", "500,00")},
     {"Korrektur der Bemessungsgrundlage Umsatzsteuer auf Altteil|-1|C62|-100|-100|19", "Montage|1|C62|500|500|19"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecognizeCentredTable, testing::ValuesIn(kCentredCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Labels set flush right over numbers set flush left, as an office program prints a table whose
// number cells lost their alignment; a blank groups the thousands.
TEST(RecognizeTable, LeftSetNumbersUnderRightSetLabelsAndBlankGroups) {
  TLayoutBuilder b;
  b.Line(0, 600, {{52, "Item"}, {145, "Qty"}, {242, "Price"}, {350, "VAT"}, {460, "Total"}})
      .Line(0, 586, {{52, "Laptop"}, {125, "1"}, {184, "1 273,00"}, {325, "25 %"}, {399, "1 273,00"}})
      .Line(0, 572, {{52, "Kabel"}, {125, "2"}, {184, "625743,54"}, {325, "25 %"}, {399, "1251487,08"}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(Summary(*inv), QStringList({"Laptop|1|C62|1273|1273|25", "Kabel|2|C62|625743.54|1251487.08|25"}))
      << trace.join(u'\n').toStdString();
}

// Tables that print the count of items first, under "Amount" or under a sign no label table
// knows, and the line total under "Total"/"Summe": the first column counts, the last one sums.
struct TCountFirstCase {
  const char* Name;
  std::vector<TCell> Header;
  QStringList Expected;
};

class RecognizeCountFirstTable : public testing::TestWithParam<TCountFirstCase> {};

TEST_P(RecognizeCountFirstTable, ReadsQuantityAndLineTotal) {
  const TCountFirstCase& c = GetParam();
  TLayoutBuilder b;
  b.Line(0, 600, c.Header)
      .Line(0, 586, {{90, "1,00", true}, {120, "Design (Stunde)"}, {300, "7 %"}, {400, "160,00", true}, {530, "160,00", true}})
      .Line(0, 572, {{90, "400,00", true}, {120, "Ballons"}, {300, "19 %"}, {400, "0,79", true}, {530, "316,00", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(Summary(*inv), c.Expected) << trace.join(u'\n').toStdString();
}

const TCountFirstCase kCountFirstCases[] = {
    {"AmountBeforeProductCounts",
     {{60, "Amount"}, {120, "Product"}, {300, "VAT"}, {360, "Price"}, {500, "Total"}},
     {"Design (Stunde)|1|HUR|160|160|7", "Ballons|400|C62|0.79|316|19"}},
    {"UnnamedNumbersBeforeProductCount",
     {{60, "#"}, {120, "Produkt"}, {300, "USt"}, {360, "Einzelpreis"}, {500, "Summe"}},
     {"Design (Stunde)|1|HUR|160|160|7", "Ballons|400|C62|0.79|316|19"}},
    // With a quantity column of its own the first amount column is no count.
    {"QuantityColumnKeepsItsRole",
     {{60, "Menge"}, {120, "Produkt"}, {300, "USt"}, {360, "Einzelpreis"}, {500, "Betrag"}},
     {"Design (Stunde)|1|HUR|160|160|7", "Ballons|400|C62|0.79|316|19"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecognizeCountFirstTable, testing::ValuesIn(kCountFirstCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The line total's label printed over the lines around the header ("Price w/o" / "Tax"): it
// makes a column when amounts stand below it; words over text make none.
TEST(RecognizeTable, LastLabelAroundTheHeaderLineMakesTheAmountColumn) {
  for (const bool amounts : {true, false}) {
    SCOPED_TRACE(amounts);
    TLayoutBuilder b;
    b.Line(0, 611, {{490, "Price w/o"}})
        .Line(0, 600, {{80, "Description"}, {280, "Quantity"}, {360, "Unit Price"}, {440, "Disc."}})
        .Line(0, 589, {{500, "Tax"}})
        .Line(0, 575, {{80, "Nougat"}, {315, "8 Unit(s)", true}, {415, "4,55", true}, {445, "10%"},
                       {530, amounts ? "32,76" : "lose", true}})
        .Line(0, 561, {{80, "Biscuits"}, {315, "20 Unit(s)", true}, {415, "3,20", true},
                       {530, amounts ? "64,00" : "fest", true}});
    const auto layout = b.Build();
    TTableRecognizer r(layout.get());
    QStringList trace;
    const auto inv = r.RunTable(trace);
    ASSERT_EQ(inv->Lines().size(), 2u) << trace.join(u'\n').toStdString();
    EXPECT_EQ(Dec(*inv->Lines()[1], lkNetAmount), amounts ? "64" : "-") << trace.join(u'\n').toStdString();
    EXPECT_EQ(HasTrace(trace, "  Spalte über mehrere Zeilen: Price w/o Tax"), amounts);
  }
}

// On a later page without a header, a row that printed only its numbers takes the description
// lines right below it; a row with a description of its own takes none.
TEST(RecognizeTable, NumbersOnlyRowOnALaterPageTakesItsDescriptionBelow) {
  TLayoutBuilder b(2);
  b.Line(0, 600, kHeader)
      .Line(0, 586, Row("1", "Artikel A", "1", "Stk", "10,00", "19 %", "10,00"))
      .Line(1, 760, Row("2", "", "50", "Stk", "5,50", "7 %", "275,00"))
      .Line(1, 746, {{80, "Joghurt"}})
      .Line(1, 732, {{80, "Banane"}})
      .Line(1, 718, Row("3", "Artikel C", "3", "Stk", "10,00", "19 %", "30,00"))
      .Line(1, 704, {{80, "lose Zeile"}})
      .Line(1, 660, {{380, "Nettobetrag"}, {530, "315,00", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(Summary(*inv), QStringList({"Artikel A|1|C62|10|10|19", "Joghurt Banane|50|C62|5.5|275|7",
                                        "Artikel C|3|C62|10|30|19"}))
      << trace.join(u'\n').toStdString();
}

// On a later page without a header, the rest of a wrapped description beside an article number
// under the position belongs to the row above; the identifier line below it and a loose text
// line do not.
TEST(RecognizeTable, WrappedDescriptionBesideItsArticleNumberOnALaterPage) {
  TLayoutBuilder b(2);
  b.Line(0, 600, kHeader)
      .Line(0, 586, Row("1", "Artikel A", "1", "Stk", "10,00", "19 %", "10,00"))
      .Line(1, 760, Row("2", "Joghurt", "50", "Stk", "5,50", "7 %", "275,00"))
      .Line(1, 746, {{45, "ARNR2"}, {80, "Banane"}})
      .Line(1, 732, {{45, "4000050986428"}})
      .Line(1, 718, {{80, "Natur"}})
      .Line(1, 704, Row("3", "Artikel C", "3", "Stk", "10,00", "19 %", "30,00"))
      .Line(1, 690, {{80, "lose Zeile"}})
      .Line(1, 650, {{380, "Nettobetrag"}, {530, "315,00", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(Summary(*inv), QStringList({"Artikel A|1|C62|10|10|19", "Joghurt Banane|50|C62|5.5|275|7",
                                        "Artikel C|3|C62|10|30|19"}))
      << trace.join(u'\n').toStdString();
  ASSERT_EQ(inv->Lines().size(), 3u);
  EXPECT_EQ(inv->Lines()[1]->Fields[lkPosition].Value, "2");
}

// There, a size or pack beside the identifier ("12 x 1,0l PET") is still the description's rest.
TEST(RecognizeTable, WrappedDescriptionWithItsPackOnALaterPage) {
  TLayoutBuilder b(2);
  b.Line(0, 600, kHeader)
      .Line(0, 586, Row("1", "Artikel A", "1", "Stk", "10,00", "19 %", "10,00"))
      .Line(1, 760, Row("2", "Mineralwasser", "20", "Stk", "5,49", "7 %", "109,80"))
      .Line(1, 746, {{45, "GTRWA5"}, {80, "Medium"}})
      .Line(1, 732, {{45, "G17"}, {80, "12 x 1,0l PET"}})
      .Line(1, 650, {{380, "Nettobetrag"}, {530, "119,80", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(Summary(*inv), QStringList({"Artikel A|1|C62|10|10|19", "Mineralwasser Medium 12 x 1,0l PET|20|C62|5.49|109.8|7"}))
      << trace.join(u'\n').toStdString();
}

TEST(RecognizeTable, UnlabelledColumnsByValueKind) {
  // "Einzelpreis" is known, the other headers are not: the values below decide (position
  // numbers counting from 1, text, percentages and amounts).
  TLayoutBuilder b;
  b.Line(0, 600, {{50, "Lfd"}, {80, "Was"}, {290, "Menge"}, {380, "Einzelpreis"}, {450, "Quote"}, {500, "Endwert"}});
  for (int i = 1; i <= 3; ++i)
    b.Line(0, 600 - 14 * i,
           {{52, QString::number(i)}, {80, QStringLiteral("Artikel %1").arg(i)}, {315, "2", true}, {435, "5,00", true},
            {450, "19 %"}, {530, "10,00", true}});
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  QStringList roles;
  for (const auto& cell : r.Cells()) roles << QString::number(cell.Role);
  EXPECT_EQ(roles, QStringList({"1", "2", "3", "5", "7", "8"})) << trace.join(u'\n').toStdString();
  EXPECT_EQ(inv->Lines().size(), 3u);
}

// ----- header and column layouts of printed invoices

struct TLayoutLine {
  double Y;
  std::vector<TCell> Cells;
};

struct TTableLayoutCase {
  const char* Name;
  std::vector<TLayoutLine> Lines;
  QStringList Expected;  // Summary()
};

class RecognizeTableLayout : public testing::TestWithParam<TTableLayoutCase> {};

TEST_P(RecognizeTableLayout, GivesTheLinesAsPrinted) {
  const TTableLayoutCase& c = GetParam();
  TLayoutBuilder b;
  for (const TLayoutLine& line : c.Lines) b.Line(0, line.Y, line.Cells);
  const auto layout = b.Build();
  TTableRecognizer r(layout.get());
  QStringList trace;
  const auto inv = r.RunTable(trace);
  EXPECT_EQ(Summary(*inv), c.Expected) << trace.join(u'\n').toStdString();
}

const TTableLayoutCase kTableLayoutCases[] = {
    // Left-set cells under centred labels: the price starts left of its label, close to the
    // quantity label's end, and is no second quantity.
    {"PriceLeftOfItsCentredLabel",
     {{600, {{50, "Désignation"}, {285, "Qté"}, {330, "Prix unitaire"}, {416, "TVA"}, {469, "Montant HT"}}},
      {586, {{50, "PATAT FRITES"}, {278, "2"}, {306, "9,95"}, {407, "6 %"}, {449, "19,90"}}}},
     {"PATAT FRITES|2|C62|9.95|19.9|6"}},
    // The first header line names no description; the second names it under its own label.
    {"DescriptionNamedOnTheSecondHeaderLine",
     {{600, {{40, "GTIN"}, {112, "Art-Nr-Lieferant"}, {242, "Menge"}, {347, "Nettopreis"}, {525, "Nettowert"}}},
      {591, {{40, "Art-Nr-Kunde"}, {112, "Artikelbezeichnung"}}},
      {570, {{40, "4123456000014"}, {112, "ZS997"}, {295, "100,0000 Stk.", true}, {391, "1,0000", true}, {568, "100,00", true}}},
      {561, {{112, "Zitronensäure 100ml"}}}},
     {"4123456000014 ZS997 Zitronensäure 100ml|100|C62|1|100|-"}},
    // A header of two lines whose upper one passes alone: the lower one names more columns.
    {"LowerHeaderLineNamesMore",
     {{610, {{60, "Unsere"}, {306, "Menge"}, {335, "Meng.-"}, {424, "Preis/"}}},
      {600, {{46, "Pos"}, {66, "Art.Nr."}, {187, "Artikelbeschreibung"}, {335, "einheit"}, {421, "Einheit"}, {522, "Betrag"}, {552, "USt. %"}}},
      {586, {{52, "1"}, {66, "TB100A4"}, {187, "Trennblätter A4"}, {312, "20"}, {335, "Stk."}, {442, "9,90", true}, {542, "198,00", true}, {573, "19", true}}}},
     {"Trennblätter A4 (TB100A4)|20|C62|9.9|198|19"}},
    // The unit set with its quantity reaches under a column read for nothing ("VKE/Geb").
    {"UnitUnderAnIgnoredColumn",
     {{600, {{80, "Bezeichnung"}, {242, "Menge"}, {290, "VKE/Geb"}, {347, "Nettopreis"}, {525, "Nettowert"}}},
      {586, {{80, "Wirkarbeit"}, {291, "10000,0000 KWh", true}, {314, "1"}, {391, "0,0520", true}, {568, "520,00", true}}}},
     {"Wirkarbeit|10000|KWH|0.052|520|-"}},
    // A unit printed as its UN/ECE code, as the readable view prints it; capitals that are no
    // code are no unit.
    {"UnitPrintedAsItsCode",
     {{600, {{80, "Bezeichnung"}, {290, "Menge"}, {380, "Einzelpreis"}, {500, "Betrag"}}},
      {586, {{80, "Laptop"}, {315, "1 NAR", true}, {435, "1.273,00", true}, {530, "1.273,00", true}}},
      {572, {{80, "Kabel"}, {315, "2 QQQ", true}, {435, "5,00", true}, {530, "10,00", true}}}},
     {"Laptop|1|NAR|1273|1273|-", "Kabel|2||5|10|-"}},
    // Labels of two lines centred beside one-line labels: their halves are lines of their own,
    // above and below the header, and name the price and rate columns.
    {"LabelsOfTwoLinesAroundTheHeader",
     {{606, {{330, "Unit"}, {385, "VAT"}}},
      {600, {{40, "No."}, {100, "Description"}, {250, "Quantity"}, {430, "Amount"}}},
      {594, {{328, "price"}, {390, "%"}}},
      {580, {{40, "0020"}, {100, "Servicegebühr"}, {290, "12", true}, {355, "197,89", true}, {400, "19", true}, {470, "2.374,68", true}}}},
     {"Servicegebühr|12|C62|197.89|2374.68|19"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecognizeTableLayout, testing::ValuesIn(kTableLayoutCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
