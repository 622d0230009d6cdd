// The learners' feature lists, key by key and in order: a changed character is another feature
// for the hashed learners, so every row lists the whole list.
#include "einvoice/recognize/tests/ombEInvoice.RecognizeTestKit.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Reduces a feature list to its keys in their order, so that a row can be compared as one list.
// The value of each feature is checked here because the returned keys no longer show it.
QStringList Keys(const TolFeatureList& AFeatures) {
  QStringList keys;
  for (const TolFeature& f : AFeatures) {
    // An EXPECT, since the fatal ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(f.Value, 1.0) << f.Key.toStdString();
    keys << f.Key;
  }
  return keys;
}

// Skipping empty parts lets the expected lists be broken over several string literals without a
// doubled or trailing blank turning into an empty key.
QStringList Split(const char* AKeys) { return QString::fromUtf8(AKeys).split(u' ', Qt::SkipEmptyParts); }

// ------------------------------------------------------------------------------ blocks

struct TBlockCase {
  const char* Name;
  TeiLearnBlock Block;
  double W, H, Median;
  const char* Keys;  // blank-separated, "_" stands for a blank inside a key
};

// Fills what most rows vary. Page and the flags such as Bold or Boxed keep their defaults, and a
// row that needs them sets them afterwards, as Flagged does.
TeiLearnBlock Block(TeiRect R, QStringList ATexts, double AFont, double AMax, QString ALabel = {}) {
  TeiLearnBlock b;
  b.R = R;
  b.Texts = std::move(ATexts);
  b.FontSize = AFont;
  b.MaxFontSize = AMax;
  b.LabelText = std::move(ALabel);
  return b;
}

class BlockFeatures : public ::testing::TestWithParam<TBlockCase> {};

TEST_P(BlockFeatures, Row) {
  const TBlockCase& c = GetParam();
  QStringList want = Split(c.Keys);
  // The underscores become blanks only after the split. Done earlier, a key with a blank inside
  // would fall into two keys.
  for (QString& k : want) k.replace(u'_', u' ');
  EXPECT_EQ(Keys(EiBlockFeatures(c.Block, c.W, c.H, c.Median)), want);
}

// Sets the flags together with texts for an e-mail address, a phone number, a VAT number and an
// "Attn." line, so that one row covers the optional keys the letterhead rows lack. Its rectangle
// gives x = 330/595 = 0.55, bucket 3, once the missing page size has been replaced.
TeiLearnBlock Flagged() {
  TeiLearnBlock b = Block(TeiRect::Create(330, 600, 560, 700), {"Kontakt: Tel. +49 30 1234567", "info@example.com",
                                                                "DE123456789", "Attn. Buchhaltung"},
                          8, 8, u"Lieferant"_s);
  b.Page = 1;
  b.Bold = true;
  b.Repeated = true;
  b.Boxed = true;
  b.HasPostCode = true;  // told by the caller though no line shows one
  return b;
}

// The distance from the top is measured at the block's upper edge: 1 - 700/842 = 0.17 falls into
// bucket 2 and 1 - 20/842 = 0.98 into bucket 7. The left edge 89.25 of "NoLines" is 0.15 of the
// page width, the lower bound of x bucket 1, which belongs to that bucket. The "plz&" combinations
// appear only where a post code is found or flagged, so "NoLines" ends with its label key.
INSTANTIATE_TEST_SUITE_P(
    Rows, BlockFeatures,
    ::testing::Values(
        // y = 1 - 780/842 = 0.074 and x = 60/595 = 0.10: both bucket 0.
        TBlockCase{"TopLeftLetterhead",
                   Block(TeiRect::Create(60, 740, 250, 780), {"Muster GmbH", "Hauptstr. 5", "10115 Berlin"}, 10, 12),
                   595, 842, 10,
                   "y:b0 x:b0 y:b0&x:b0 seite:erste lage:links breite:b1 hoehe:b1 zeilen:b2 schrift:b2 maxschrift:b1 "
                   "hat:plz hat:strasse hat:firma ziffern:b2 erste:firma letzte:plz label:keine plz&y:b0 plz&links"},
        // The window area of a letter, introduced by a buyer word.
        TBlockCase{"WindowBlockOfTheBuyer",
                   Block(TeiRect::Create(60, 640, 260, 700), {"Kunde AG", "Postfach 12", "80331 München"}, 10, 10,
                         u"Rechnung AN"_s),  // compared without regard to case
                   595, 842, 10,
                   "y:b2 x:b0 y:b2&x:b0 seite:erste lage:links breite:b1 hoehe:b2 zeilen:b2 anschriftfeld schrift:b2 "
                   "maxschrift:b0 hat:plz hat:strasse hat:firma ziffern:b2 erste:firma letzte:plz label:kaeufer plz&y:b2 "
                   "plz&links plz&anschriftfeld"},
        // Page 0 x 0 counts as A4, a median font of 0 as 9 (8 / 9 = 0.89: bucket 1).
        TBlockCase{"FlagsContactsAndFallbacks", Flagged(), 0, 0, 0,
                   "y:b2 x:b3 y:b2&x:b3 seite:weitere lage:rechts breite:b2 hoehe:b3 zeilen:b3 schrift:b1 maxschrift:b0 "
                   "erste:fett wiederholt kasten hat:plz hat:ustid hat:email hat:telefon hat:zuhanden ziffern:b3 "
                   "label:verkaeufer plz&y:b2 plz&rechts plz&kontakt plz&wiederholt"},
        TBlockCase{"NoLines", Block(TeiRect::Create(89.25, 10, 100, 20), {}, 9, 9, u"Irgendwas"_s), 595, 842, 9,
                   "y:b7 x:b1 y:b7&x:b1 seite:erste lage:links breite:b0 hoehe:b0 zeilen:b0 schrift:b2 maxschrift:b0 "
                   "ziffern:b0 label:andere"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ------------------------------------------------------------------------------ segments

struct TSegmentCase {
  const char* Name;
  TeiLearnSegment Segment;
  const char* Keys;
};

// The font size equals the median of 10 that the test passes, so a row with schrift:b2 has a ratio
// of 1. The page stays at its default, which yields "seite:erste".
TeiLearnSegment Segment(const char* AText, TeiRect R, int AIndex, int ACount, const char* ALeft = "",
                        const char* AAbove = "") {
  TeiLearnSegment s;
  s.Text = QString::fromUtf8(AText);
  s.R = R;
  s.SegmentIndex = AIndex;
  s.SegmentCount = ACount;
  s.LeftLabel = QString::fromUtf8(ALeft);
  s.AboveLabel = QString::fromUtf8(AAbove);
  s.FontSize = 10;
  return s;
}

// Index 0 of a count of 1 makes the segment the first and the only one, hence both segment keys.
// The two ruling lines, the cell and the bold print are set in one chain because the row wants
// their keys side by side.
TeiLearnSegment Boxed() {
  TeiLearnSegment s = Segment("Rechnungsnummer: RE-2024/17", TeiRect::Create(300, 690, 420, 700), 0, 1, "",
                              "Angaben zur Rechnung");
  s.LineAbove = s.LineBelow = s.InCell = s.Bold = true;
  return s;
}

// Index 2 of a count of 3 is the last segment, which together with the amount gives
// "betrag&letztes". Font size 12 over the median 10 is 1.2 and moves the font key from bucket 2 to
// bucket 3.
TeiLearnSegment BoldAmount() {
  TeiLearnSegment s = Segment(" 1.234,50 EUR ", TeiRect::Create(480, 200, 560, 210), 2, 3, "Summe brutto inkl. der MwSt",
                              "Betrag 2024");
  s.Bold = s.Repeated = s.InTable = true;
  s.FontSize = 12;
  return s;
}

class SegmentFeatures : public ::testing::TestWithParam<TSegmentCase> {};

// Runs each row on the same A4 page of 595 x 842 with a median font of 10, so the buckets in the
// table can be worked out from the rectangle alone.
TEST_P(SegmentFeatures, Row) {
  QStringList want = Split(GetParam().Keys);
  for (QString& k : want) k.replace(u'_', u' ');
  EXPECT_EQ(Keys(EiSegmentFeatures(GetParam().Segment, 595, 842, 10)), want);
}

// As for blocks, y starts at the top: 1 - 750/842 = 0.11 is bucket 1 and 1 - 700/842 = 0.17 is
// bucket 2. A label that is found adds a second key joined with the kind of value, such as
// "links:datum&wert:datum". A label counted as none adds just its "keine" key.
INSTANTIATE_TEST_SUITE_P(
    Rows, SegmentFeatures,
    ::testing::Values(
        // The only segment of its line: first and only; an inline label of two words; in a box.
        TSegmentCase{"InlineLabelInACell", Boxed(),
                     "wert:gemischt laenge:b4 ziffern:b1 hat:doppelpunkt inline:rechnungsnummer "
                     "inline:rechnungsnummer&wert:gemischt links:keine oben:angaben_zur_rechnung "
                     "oben:angaben_zur_rechnung&wert:gemischt y:b2 x:b3 y:b2&wert:gemischt seite:erste lage:rechts "
                     "schrift:b2 fett segment:erstes segment:einziges linie:oben linie:oben&wert:gemischt "
                     "linie:unten linie:unten&wert:gemischt zelle zelle&wert:gemischt zelle&oben:angaben_zur_rechnung"},
        // A left label of five words and an above label with a digit count as none.
        TSegmentCase{"BoldLastAmount", BoldAmount(),
                     "wert:betrag laenge:b3 ziffern:b2 hat:betrag links:keine oben:keine y:b6 x:b5 y:b6&wert:betrag "
                     "seite:erste lage:rechts schrift:b3 fett wiederholt tabelle segment:letztes betrag&fett "
                     "betrag&letztes"},
        // A numeric date also has the shape of an amount ("05.03").
        TSegmentCase{"DateInTheMiddle",
                     Segment("05.03.2024", TeiRect::Create(200, 740, 260, 750), 1, 3, "Datum:"),
                     "wert:datum laenge:b2 ziffern:b3 hat:betrag links:datum links:datum&wert:datum oben:keine y:b1 x:b2 "
                     "y:b1&wert:datum seite:erste lage:links schrift:b2 segment:mitte"},
        // The first word with a digit comes after five words: no inline label.
        TSegmentCase{"NoInlineLabelAfterFiveWords",
                     Segment("bitte zahlen sie bis zum 5", TeiRect::Create(50, 100, 200, 110), 0, 2),
                     "wert:gemischt laenge:b4 ziffern:b0 links:keine oben:keine y:b6 x:b0 y:b6&wert:gemischt "
                     "seite:erste lage:links schrift:b2 segment:erstes"},
        TSegmentCase{"IbanAndPercent",
                     Segment("DE89 3704 0044 0532 0130 00", TeiRect::Create(400, 50, 560, 60), 1, 2, "IBAN"),
                     "wert:iban laenge:b4 ziffern:b4 links:iban links:iban&wert:iban oben:keine y:b7 x:b4 "
                     "y:b7&wert:iban seite:erste lage:rechts schrift:b2 segment:letztes"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ------------------------------------------------------------------------------ columns

struct TColumnCase {
  const char* Name;
  const char* Header;
  std::vector<const char*> Cells;
  // Horizontal place of the column as a share, not in points: 0.15 is already bucket 1 and 0.82 is
  // bucket 4.
  double X;
  // Set for the rightmost column. It adds "rechts" and "rechts&" with the kind of value, and the
  // rows without it have neither key.
  bool Last;
  const char* Keys;
};

class ColumnFeatures : public ::testing::TestWithParam<TColumnCase> {};

// The cells are kept as C strings in the table and converted here, empty ones included, so that
// the function under test decides what an empty cell means.
TEST_P(ColumnFeatures, Row) {
  const TColumnCase& c = GetParam();
  QStringList cells;
  for (const char* cell : c.Cells) cells << QString::fromUtf8(cell);
  QStringList want = Split(c.Keys);
  for (QString& k : want) k.replace(u'_', u' ');
  EXPECT_EQ(Keys(EiColumnFeatures(QString::fromUtf8(c.Header), cells, c.X, c.Last)), want);
}

// A "kopf6:" key holds the first five letters of a longer header word, counted after umlauts are
// spelled out: "Stück" becomes "stueck" with six letters and yields "stuec", while "menge" yields
// none. The share of a kind is bucketed too: one cell of four is 0.25, bucket 0, and one of three
// is 0.33, bucket 1. A blank header and blank cells leave only "kopf:leer", "wertart:keine" and
// the place.
INSTANTIATE_TEST_SUITE_P(
    Rows, ColumnFeatures,
    ::testing::Values(
        TColumnCase{"LastAmountColumn", "Gesamtpreis EUR", {"119,00", "1.234,50", "", "4,99"}, 0.82, true,
                    "kopf:gesamtpreis kopf6:gesam kopf:eur kopftext:gesamtpreis_eur anteil:betrag:b2 wertart:betrag "
                    "x:b4 rechts rechts&wertart:betrag kopf:gesamtpreis&wertart:betrag kopf:eur&wertart:betrag"},
        TColumnCase{"EmptyCells", "  ", {"", " "}, 0.15, false, "kopf:leer wertart:keine x:b1"},
        // A tie between two kinds goes to the one counted first; a header word of 5 letters has no
        // "kopf6:" key, a number word no "kopf:" key.
        TColumnCase{"TieAndShortWords", "Menge Stück 10", {"2 Stk", "10", "Schrauben M4", "#"}, 0.3, false,
                    "kopf:menge kopf:stueck kopf6:stuec kopftext:menge_stueck_10 anteil:mengeeinheit:b0 "
                    "anteil:ganz:b0 anteil:text:b0 anteil:sonst:b0 wertart:mengeeinheit x:b1 "
                    "kopf:menge&wertart:mengeeinheit kopf:stueck&wertart:mengeeinheit"},
        TColumnCase{"KindsOfCells", "Pos. Datum Rabatt Art.-Nr. Beschreibung", {"05.03.2024", "10 %", "AB-1234"},
                    0.0, false,
                    "kopf:pos kopf:datum kopf:rabatt kopf6:rabat kopf:art kopf:nr kopf:beschreibung kopf6:besch "
                    "anteil:datum:b1 anteil:prozent:b1 anteil:kennung:b1 wertart:datum x:b0 kopf:pos&wertart:datum "
                    "kopf:datum&wertart:datum kopf:rabatt&wertart:datum kopf:art&wertart:datum kopf:nr&wertart:datum "
                    "kopf:beschreibung&wertart:datum"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ------------------------------------------------------------------------------ helpers

TEST(FeatureHelpers, LabelsKindsAndShares) {
  // A label is lower-cased, "ß" becomes "ss", punctuation goes and runs of blanks shrink to one.
  // The three cases after it come back empty: too many words, a digit, and nothing left after the
  // punctuation.
  EXPECT_EQ(EiFeatureLabel(u"  Straße / Nr. "_s), u"strasse nr"_s);
  EXPECT_EQ(EiFeatureLabel(u"eins zwei drei vier fünf"_s), QString());
  EXPECT_EQ(EiFeatureLabel(u"Seite 2"_s), QString());
  EXPECT_EQ(EiFeatureLabel(u" - "_s), QString());
  // Blanks do not count towards the length: two digits among four visible characters are 0.5. Text
  // of blanks alone gives 0 and not a division by zero.
  EXPECT_DOUBLE_EQ(EiDigitShare(u"ab 12"_s), 0.5);
  EXPECT_DOUBLE_EQ(EiDigitShare(u"٣٤ x"_s), 2.0 / 3);  // any decimal digit counts
  EXPECT_DOUBLE_EQ(EiDigitShare(u" \t"_s), 0.0);
  EXPECT_TRUE(EiHasLegalForm(u"Muster Oy, Helsinki"_s));
  // The legal form has to stand as a word of its own. "Agentur" merely begins with the letters of
  // "AG".
  EXPECT_FALSE(EiHasLegalForm(u"Agentur"_s));
  EXPECT_TRUE(EiHasPhone(u"+49 30 123456"_s));
  // The same holds for phone words: "Telefonie" contains "Telefon" but announces no number.
  EXPECT_FALSE(EiHasPhone(u"Telefonie"_s));
  EXPECT_TRUE(EiHasAmount(u"Summe 12,50 EUR"_s));
  // One decimal is not enough for an amount, whereas "12,50" above is one.
  EXPECT_FALSE(EiHasAmount(u"12,5"_s));
  EXPECT_EQ(EiCellKind(u"  "_s), QString());
  // The sign here is the typographic minus, not the ASCII hyphen, and the cell must still count as
  // an amount. The next case adds a currency sign in front and a blank as thousands separator.
  EXPECT_EQ(EiCellKind(u"−12,00"_s), u"betrag"_s);
  EXPECT_EQ(EiCellKind(u"€ 1 234,00"_s), u"betrag"_s);
}

// Walks through the field keys and checks that class name and key convert into each other. Keys
// without a class of their own share "sonst", which cannot be turned back and is therefore
// skipped.
TEST(FeatureHelpers, LearnedFieldClassNames) {
  QStringList names;
  for (int k = 0; k < kEiFieldKeyCount; ++k) {
    const QString name = EiFieldClassName(TeiFieldKey(k));
    if (name == u"sonst"_s) continue;
    names << name;
    TeiFieldKey back;
    ASSERT_TRUE(EiFieldOfClassName(name, back));
    EXPECT_EQ(back, TeiFieldKey(k));
  }
  // Pins the learned classes and their key order. A field that becomes learnable, or stops being
  // so, has to be changed here as well.
  EXPECT_EQ(names, Split("number issueDate buyerReference orderReference customerNumber deliveryDate dueDate iban "
                         "sellerVatId sellerTaxNumber netTotal taxTotal grossTotal prepaid payable"));
  // The key starts with a value that is not learned, so the last check can tell that a failed
  // lookup leaves the output argument untouched. The lookup is case-sensitive, and it refuses
  // "bic" and "sonst" alike.
  TeiFieldKey key = fkBic;
  EXPECT_FALSE(EiFieldOfClassName(u"Number"_s, key));
  EXPECT_FALSE(EiFieldOfClassName(u"bic"_s, key));
  EXPECT_FALSE(EiFieldOfClassName(u"sonst"_s, key));
  EXPECT_EQ(key, fkBic);
}

// The segment description read from a layout: labels left and above, ruling lines, the cell.
TEST(LearnSegmentOf, LabelsAndRulesFromTheLayout) {
  TLayoutKit k;
  // The two upper lines are 12 pt apart, near enough for a label above. The third lies 108 pt
  // below the second and must not take its label from there.
  k.Line(0, 720, {{"Rechnungsdatum", 300}, {"Kunde 7", 420}});
  k.Line(0, 708, {{"Datum", 50}, {"05.03.2024", 300}, {"K-1", 420}});
  k.Line(0, 600, {{"Weit darunter 2024", 300}});
  // These rules close the date's cell below, left and right but not above. InCell is still
  // expected to be true while LineAbove is false.
  k.Rule(0, 290, 698, 380, 698);   // under the date
  k.Rule(0, 285, 690, 285, 730);   // left of it
  k.Rule(0, 400, 690, 400, 730);   // right of it
  TTestRecognizer r(k.Build());
  // Lines are indexed from the top of the page: lines[1] is the row at 708 and lines[2] the one at
  // 600.
  const auto& lines = r.Layout().Pages()[0]->Lines();
  const TeiLearnSegment date = r.LearnSegmentOf(*lines[1], 1);
  EXPECT_EQ(date.Text, u"05.03.2024"_s);
  EXPECT_EQ(date.LeftLabel, u"Datum"_s);
  EXPECT_EQ(date.AboveLabel, u"Rechnungsdatum"_s);
  EXPECT_EQ(date.SegmentCount, 3);
  EXPECT_FALSE(date.LineAbove);
  EXPECT_TRUE(date.LineBelow);
  EXPECT_TRUE(date.InCell);
  const TeiLearnSegment id = r.LearnSegmentOf(*lines[1], 2);
  EXPECT_EQ(id.LeftLabel, QString());  // the segment before it has a digit
  // The segment above it, "Kunde 7", has a digit and so is no label either.
  EXPECT_EQ(id.AboveLabel, QString());
  // The rule at x = 400 lies to its left, but nothing bounds the segment at 420 on the right or
  // below.
  EXPECT_FALSE(id.InCell);
  const TeiLearnSegment far = r.LearnSegmentOf(*lines[2], 0);
  EXPECT_EQ(far.AboveLabel, QString());  // the line above is too far away
  EXPECT_EQ(far.LeftLabel, QString());
  EXPECT_EQ(far.SegmentIndex, 0);
}

}  // namespace
