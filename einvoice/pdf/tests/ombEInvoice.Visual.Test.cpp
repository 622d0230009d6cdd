// The readable invoice PDF: number and name tables, layout positions read back through
// pdftotext's word boxes, continuation over pages, and every corpus invoice rendered and read
// back by pdftotext and pdffonts.
#include "einvoice/pdf/ombEInvoice.Visual.h"

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Hybrid.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/rtl/FvRtl.Exception.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// ------------------------------------------------------------------------------ tables

struct TNumberCase {
  // Becomes part of the generated test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* Name;
  const char* Text;
  // The least number of decimals shown, not a rounding limit: 1234567.891 with 2 keeps its third
  // decimal.
  int MinDecimals;
  const char* Expected;
};

// Trailing zeros go down to MinDecimals and missing ones are filled up: "2.000" with 0 gives "2",
// "0.5" with 2 gives "0,50". Text that is no number comes back unchanged, and empty text stays
// empty.
const TNumberCase kNumberCases[] = {
    {"NegativeGrouped", "-1234.5", 2, "-1.234,50"},
    {"QuantityNoDecimals", "2.000", 0, "2"},
    {"Rate", "19.00", 0, "19"},
    {"Millions", "1234567.891", 2, "1.234.567,891"},
    {"SmallKeepsDigits", "0.5", 2, "0,50"},
    {"ThreeDigits", "999", 2, "999,00"},
    {"NotANumber", "abc", 2, "abc"},
    {"Empty", "", 2, ""},
};

class EiVisualNumberTest : public testing::TestWithParam<TNumberCase> {};

TEST_P(EiVisualNumberTest, GermanForm)
{
  const TNumberCase& c = GetParam();
  EXPECT_EQ(EiVisualNumber(QString::fromUtf8(c.Text), c.MinDecimals), QString::fromUtf8(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Visual, EiVisualNumberTest, testing::ValuesIn(kNumberCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Codes without a name must stay visible to the reader: an unknown unit is returned as it is, an
// unknown document type is put in brackets after "Rechnung", even when it is empty.
TEST(EiVisualNames, UnitsTypesAndDates)
{
  EXPECT_EQ(EiUnitName(QStringLiteral("C62")), QStringLiteral("Stk"));
  EXPECT_EQ(EiUnitName(QStringLiteral("MTK")), QStringLiteral("m²"));
  EXPECT_EQ(EiUnitName(QStringLiteral("HUR")), QStringLiteral("Std"));
  EXPECT_EQ(EiUnitName(QStringLiteral("XYZ")), QStringLiteral("XYZ"));
  EXPECT_EQ(EiUnitName(QStringLiteral("c62")), QStringLiteral("c62"));  // exact comparison
  EXPECT_EQ(EiDocumentTypeName(QStringLiteral("381")), QStringLiteral("Gutschrift"));
  EXPECT_EQ(EiDocumentTypeName(QStringLiteral("876")), QStringLiteral("Teilrechnung (Bau)"));
  EXPECT_EQ(EiDocumentTypeName(QStringLiteral("999")), QStringLiteral("Rechnung (999)"));
  EXPECT_EQ(EiDocumentTypeName(QString()), QStringLiteral("Rechnung ()"));
  double d = 0;
  ASSERT_TRUE(FvEncodeDateTime(2024, 3, 7, 0, 0, 0, d));
  EXPECT_EQ(EiVisualDate(d), QStringLiteral("07.03.2024"));
  // Zero stands for no date and a default TeiDecimal for no amount; both give an empty string. The
  // corpus test relies on this to pass over values an invoice does not have.
  EXPECT_EQ(EiVisualDate(0), QString());
  EXPECT_EQ(EiVisualAmount(TeiDecimal(), 2), QString());
}

// ------------------------------------------------------------------------------ rendered pages

double Date(int Y, int M, int D)
{
  double d = 0;
  EXPECT_TRUE(FvEncodeDateTime(Y, M, D, 0, 0, 0, d));
  return d;
}

// A small German invoice: one line of 2 pieces at 50.00, 19 % VAT.
void FillInvoice(TeiInvoice& I)
{
  I.Id = QStringLiteral("4711");
  I.IssueDate = Date(2024, 3, 7);
  I.DueDate = Date(2024, 4, 6);
  I.Seller.Name = QStringLiteral("Muster GmbH");
  I.Seller.VatId = QStringLiteral("DE123456789");
  I.Seller.Address = {QStringLiteral("Hauptstraße 1"), {}, {}, QStringLiteral("Berlin"), QStringLiteral("10115"), {}, QStringLiteral("DE")};
  I.Buyer.Name = QStringLiteral("Kunde AG");
  I.Buyer.Address = {QStringLiteral("Ringweg 5"), {}, {}, QStringLiteral("Wien"), QStringLiteral("1010"), {}, QStringLiteral("AT")};
  TeiInvoiceLine* l = I.AddLine();
  l->ItemName = QStringLiteral("Schrauben");
  l->Quantity = TeiDecimal::Parse(QStringLiteral("2.000"));
  l->UnitCode = QStringLiteral("C62");
  l->NetPrice = TeiDecimal::Parse(QStringLiteral("50.00"));
  l->VatCategory = QStringLiteral("S");
  l->VatRate = TeiDecimal::Parse(QStringLiteral("19"));
  // Calculate comes last because it works from the line set up above: 2 * 50.00 = 100.00 net,
  // 19.00 VAT and 119.00 to pay, the figures the layout test looks for. A test that changes
  // quantities or prices and checks totals has to call it again.
  I.Calculate();
}

struct TWord {
  QString Text;
  int Page;          // from 1
  double X0, X1;     // PDF points from the left
  double Top, Bottom;  // PDF points from the bottom
};

// The words of a rendered document as pdftotext places them.
std::vector<TWord> Words(TpdfDocument& ADoc, QString* AText = nullptr)
{
  std::vector<TWord> r;
  // Without pdftotext the result is empty and AText stays untouched. Callers either require the
  // tool first or return on an empty list, so what they check before that point still runs.
  if (!FvTestHaveTool(QStringLiteral("pdftotext"))) return r;
  // Each call overwrites the same file, which is harmless because the output is read before the
  // function returns.
  const QString file = FvTestTempDir() + QStringLiteral("/visual.pdf");
  EXPECT_TRUE(FvTestWriteFile(file, ADoc.SaveToBytes()));
  const TFvToolResult out = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
  EXPECT_EQ(out.ExitCode, 0) << out.Stderr.toStdString();
  // Relies on pdftotext writing one word element per line with its attributes in this order;
  // static, so the pattern is compiled once for the many corpus documents.
  static const QRegularExpression kWord(
      QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  int page = 0;
  const QString xml = QString::fromUtf8(out.Stdout);
  QStringList texts;
  for (const QString& line : xml.split(QLatin1Char('\n'))) {
    // Counted before the word match, so words after the first page element get page 1.
    if (line.contains(QLatin1String("<page "))) ++page;
    const auto m = kWord.match(line);
    if (!m.hasMatch()) continue;
    // pdftotext measures y from the top; taking it from 841.89, the height of an A4 page in
    // points, turns it into the PDF direction. A box with yMin 310 and yMax 320 gets Top 531.89
    // and Bottom 521.89. A page of another height would need its own value here.
    r.push_back({m.captured(5).replace(QLatin1String("&amp;"), QLatin1String("&")), page, m.captured(1).toDouble(),
                 m.captured(3).toDouble(), 841.89 - m.captured(2).toDouble(), 841.89 - m.captured(4).toDouble()});
    texts << r.back().Text;
  }
  // Words are joined by single spaces in pdftotext's order, across lines and pages, so a phrase
  // can be searched for even where the page wraps it. No space follows the last word.
  if (AText) *AText = texts.join(QLatin1Char(' '));
  return r;
}

// Compares whole words, so "DE" does not find "DE123456789". Page 0 means any page, and the first
// hit in pdftotext's order wins. The pointer goes into AWords and is valid as long as that vector
// is; it is null when nothing matches.
const TWord* Find(const std::vector<TWord>& AWords, const QString& AText, int APage = 0)
{
  for (const TWord& w : AWords)
    if (w.Text == AText && (APage == 0 || w.Page == APage)) return &w;
  return nullptr;
}

// Whether two words stand on one baseline of one page (label and value of a row).
bool SameRow(const std::vector<TWord>& AWords, const QString& A, const QString& B)
{
  // Tries each pair of occurrences, because an amount such as "100,00" stands in several places of
  // the page. The second word must lie to the right of the first, with box bottoms less than 1 pt
  // apart.
  for (const TWord& a : AWords)
    if (a.Text == A)
      for (const TWord& b : AWords)
        if (b.Text == B && b.Page == a.Page && std::abs(b.Bottom - a.Bottom) < 1 && b.X0 > a.X0) return true;
  return false;
}

// The highest page number that carries a word, so 0 for an empty list; trailing pages without
// words would not count.
int PageCount(const std::vector<TWord>& AWords)
{
  int n = 0;
  for (const TWord& w : AWords) n = std::max(n, w.Page);
  return n;
}

// A baseline lies a little above the bottom of pdftotext's box (by the descent).
void ExpectBaseline(const TWord* W, double ABaseline, const char* AWhat)
{
  // A failing ASSERT leaves just this helper, and the calling test goes on.
  ASSERT_NE(W, nullptr) << AWhat;
  // For a baseline of 531.89 the bottom of the box has to lie between 528.39 and 532.39.
  EXPECT_LT(W->Bottom, ABaseline + 0.5) << AWhat;
  EXPECT_GT(W->Bottom, ABaseline - 3.5) << AWhat;
}

TEST(EiVisualRender, OneShortLineGivesOnePageWithTheLayout)
{
  TeiInvoice inv;
  FillInvoice(inv);
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(inv);
  // Checked on the document itself, before the word list, so it holds on machines without
  // pdftotext too.
  ASSERT_EQ(doc->PageCount(), 1);
  const std::vector<TWord> w = Words(*doc);
  if (w.empty()) return;
  ExpectBaseline(Find(w, QStringLiteral("Pos.")), 531.89, "table header");
  // Table text is expected 2 pt inside the margins: it starts at 58.7 where the address starts at
  // 56.7, and ends at 536.6 where the reference values end at 538.6.
  EXPECT_NEAR(Find(w, QStringLiteral("Pos."))->X0, 58.7, 0.5);
  EXPECT_NEAR(Find(w, QStringLiteral("Betrag"))->X1, 536.6, 0.5);
  ExpectBaseline(Find(w, QStringLiteral("Seite")), 42, "footer");
  // Seller name, two address lines, then the title and the first reference row.
  const double title = 785.89 - 13 + 8 - (2 * 10.2 + 0.35 * 8.5) - 14;
  // The sum above comes to 743.515 for the title, which puts the first reference row at 725.515.
  ExpectBaseline(Find(w, QStringLiteral("Rechnung")), title, "title");
  ExpectBaseline(Find(w, QStringLiteral("Nummer")), title - 18, "first reference row");
  EXPECT_NEAR(Find(w, QStringLiteral("4711"))->X1, 538.6, 0.5);
  // Quantity "2 Stk", price "50,00", rate "19 %", amount "100,00" on the row's baseline.
  const TWord* stk = Find(w, QStringLiteral("Stk"));
  ASSERT_NE(stk, nullptr);
  // pdftotext splits "2 Stk" into two words, so the right edge of the unit is the right edge of
  // the quantity cell.
  EXPECT_NEAR(stk->X1, 356.7, 0.5);
  EXPECT_NEAR(Find(w, QStringLiteral("100,00"))->X1, 536.6, 0.5);
  EXPECT_NE(Find(w, QStringLiteral("07.03.2024")), nullptr);
  EXPECT_NE(Find(w, QStringLiteral("06.04.2024")), nullptr);
  // The buyer lives abroad: the country closes the address.
  const TWord* at = Find(w, QStringLiteral("AT"));
  ASSERT_NE(at, nullptr);
  EXPECT_NEAR(at->X0, 56.7, 0.5);
  // Totals: the VAT row's label and its amount on one baseline, the amount ending at the rule.
  QString text;
  // The first call asked for word boxes alone; this one renders the same document again for the
  // joined text.
  Words(*doc, &text);
  EXPECT_TRUE(text.contains(QStringLiteral("USt 19 % (S) auf 100,00"))) << text.toStdString();
  EXPECT_TRUE(SameRow(w, QStringLiteral("(S)"), QStringLiteral("19,00")));
  EXPECT_TRUE(SameRow(w, QStringLiteral("Zahlbetrag"), QStringLiteral("119,00")));
  EXPECT_TRUE(SameRow(w, QStringLiteral("Nettobetrag"), QStringLiteral("100,00")));
  EXPECT_TRUE(text.contains(QStringLiteral("Muster GmbH · USt-IdNr. DE123456789"))) << text.toStdString();
}

TEST(EiVisualRender, LongPositionIdStaysInItsColumn)
{
  TeiInvoice inv;
  FillInvoice(inv);
  inv.Lines()[0]->Id = QStringLiteral("Zeitschrift-Abonnement-Nummer-12345");
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(inv);
  const std::vector<TWord> w = Words(*doc);
  if (w.empty()) return;
  for (const TWord& x : w) {
    if (x.Text.startsWith(QLatin1String("Zeitschrift"))) {
      // The description's text starts at 88.7, so a piece of the id that reached 88 would run into
      // it. Whether the id is wrapped or cut is left open; the word that begins with its first
      // part is what gets measured.
      EXPECT_LT(x.X1, 88.0) << x.Text.toStdString();
    }
  }
  EXPECT_NEAR(Find(w, QStringLiteral("Schrauben"))->X0, 88.7, 0.5);
}

// A long description wraps before the quantity's text, however wide a long unit name makes it:
// no word of the description reaches into the quantity column's row.
TEST(EiVisualRender, DescriptionStopsBeforeTheQuantity)
{
  FV_REQUIRE_TOOL("pdftotext");
  TeiInvoice inv;
  FillInvoice(inv);
  TeiInvoiceLine& line = *inv.Lines()[0];
  line.ItemName = QStringLiteral("Wartungsvertrag");
  line.ItemDescription = QStringLiteral(
      "Regelmäßige Inspektion sämtlicher Lüftungsanlagen einschließlich Filterwechsel Dokumentation Prüfprotokolle "
      "Messwerte Kalibrierung Reinigung Abnahme");
  line.Quantity = TeiDecimal::Parse(QStringLiteral("12345"));
  line.UnitCode = QStringLiteral("MON");  // "Monat", the longest unit name
  // Needed again after the new quantity, so that line amount and totals follow from 12345 pieces
  // instead of 2.
  inv.Calculate();
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(inv);
  const std::vector<TWord> w = Words(*doc);
  // The grouped German form of 12345; its left edge is the limit for the description.
  const TWord* qty = Find(w, QStringLiteral("12.345"));
  ASSERT_NE(qty, nullptr);
  const TWord* header = Find(w, QStringLiteral("Bezeichnung"));
  ASSERT_NE(header, nullptr);
  int described = 0;
  for (const TWord& x : w) {
    // Keeps words on the quantity's page that lie below the table header and start between the
    // description's left edge and the quantity.
    if (x.Page != qty->Page || x.Bottom > header->Bottom - 2 || x.X0 < 88 || x.X0 >= qty->X0) continue;
    // Limits the check to 60 pt below the quantity: with its bottom at 510, words whose top is
    // under 450 are passed over.
    if (x.Top < qty->Bottom - 60) continue;  // the rows of the totals below
    ++described;
    EXPECT_LT(x.X1, qty->X0 - 2) << x.Text.toStdString();
  }
  // Guards the loop above: if the filters dropped every word, its expectation would never run and
  // the test would pass without checking anything.
  EXPECT_GT(described, 8);
}

TEST(EiVisualRender, MetadataAndTitleOption)
{
  TeiInvoice inv;
  FillInvoice(inv);
  TeiVisualOptions options;
  options.Title = QStringLiteral("Proforma");
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoiceWith(inv, options);
  TpdfMetadata meta;
  // Reads the metadata from the document in memory, so this test needs no external tool.
  meta.Load(*doc);
  // The title option takes the place of the document type's name, and the invoice number still
  // follows it. The subject below does not change with the option.
  EXPECT_EQ(meta.Title, QStringLiteral("Proforma 4711"));
  EXPECT_EQ(meta.Author, QStringLiteral("Muster GmbH"));
  EXPECT_EQ(meta.Subject, QStringLiteral("E-Rechnung 4711"));
  EXPECT_EQ(meta.Creator, QStringLiteral("ombEInvoice"));
  EXPECT_EQ(meta.Producer, QStringLiteral("Folvane"));
}

TEST(EiVisualRender, DomesticBuyerHasNoCountryLineAndBaseQuantityShows)
{
  TeiInvoice inv;
  FillInvoice(inv);
  // Seller and buyer now share a country, which must drop the closing country line that the buyer
  // in Austria gets in the layout test.
  inv.Buyer.Address.CountryCode = QStringLiteral("DE");
  inv.Lines()[0]->PriceBaseQuantity = TeiDecimal::Parse(QStringLiteral("100"));
  inv.Lines()[0]->NetPrice = TeiDecimal::Parse(QStringLiteral("12.5"));
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(inv);
  QString text;
  const std::vector<TWord> w = Words(*doc, &text);
  if (w.empty()) return;
  EXPECT_EQ(Find(w, QStringLiteral("DE")), nullptr);
  // The price cell names the base quantity when it is set: 12.5 per 100 reads "12,50 / 100", with
  // the price filled up to two decimals.
  EXPECT_TRUE(text.contains(QStringLiteral("12,50 / 100"))) << text.toStdString();
}

TEST(EiVisualRender, RowsContinueOnNewPagesWithHeadingAndTableHeader)
{
  TeiInvoice inv;
  FillInvoice(inv);
  // With the line from FillInvoice this makes 81 rows, each with a text long enough to wrap, which
  // is enough for at least three pages.
  for (int i = 0; i < 80; ++i) {
    TeiInvoiceLine* l = inv.AddLine();
    l->ItemName = QStringLiteral("Artikel %1 mit einer Beschreibung, die sich über mehrere Zeilen erstreckt, "
                                 "weil sie lang genug ist, um die Spalte zweimal zu füllen, und noch etwas mehr")
                      .arg(i);
    l->Quantity = TeiDecimal::FromInt(1);
    l->NetPrice = TeiDecimal::FromInt(i + 1);
    l->VatCategory = QStringLiteral("S");
    l->VatRate = TeiDecimal::FromInt(19);
  }
  inv.Calculate();
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(inv);
  ASSERT_GE(doc->PageCount(), 3);
  const std::vector<TWord> w = Words(*doc);
  if (w.empty()) return;
  // Page 2 must be given: on a continued page the heading sits at 785.89 and the table header 20
  // pt below it, not at the 531.89 of the first page.
  ExpectBaseline(Find(w, QStringLiteral("(Fortsetzung)"), 2), 785.89, "continuation heading");
  ExpectBaseline(Find(w, QStringLiteral("Pos."), 2), 765.89, "table header of page 2");
  // Nothing but the footer below the bottom margin.
  for (const TWord& x : w) {
    // The footer's baseline is 42, so its boxes end below 44. A word whose bottom falls between 44
    // and 60 is body text that ran into the bottom margin.
    if (x.Bottom < 60) {
      EXPECT_LT(x.Bottom, 44) << x.Text.toStdString() << " on page " << x.Page;
    }
  }
}

// Blocks longer than a page flow over pages instead of running off the bottom; many VAT and
// third-party rows do the same; deep sub-lines keep a positive description width.
TEST(EiVisualRender, NothingRunsOffThePage)
{
  TeiInvoice inv;
  FillInvoice(inv);
  QString note;
  // Numbered words make a lost piece of text traceable, and the space after each one ends it for
  // the search below.
  for (int i = 0; i < 400; ++i) note += QStringLiteral("Wort%1 ").arg(i);
  inv.AddNote(note, {});
  inv.Lines()[0]->ItemDescription = note;
  for (int i = 0; i < 60; ++i) inv.ThirdPartyPayments.push_back({QStringLiteral("T%1").arg(i), TeiDecimal::FromInt(1), {}});
  // A plain pointer that walks down the chain. Each new line is owned by the SubLines of the one
  // before, and since a level gets a single child, the object pointed to stays in place.
  TeiInvoiceLine* parent = inv.Lines()[0].get();
  for (int depth = 0; depth < 40; ++depth) {
    parent->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
    parent = parent->SubLines.back().get();
    parent->Id = QStringLiteral("1.%1").arg(depth);
    // The tab must come out as a gap between words: the count of 40 below finds the name in the
    // joined text with single spaces.
    parent->ItemName = QStringLiteral("Unterposition\tmit Tab");
  }
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(inv);
  QString text;
  const std::vector<TWord> w = Words(*doc, &text);
  if (w.empty()) return;
  for (const TWord& x : w) {
    if (x.Bottom < 60) {
      EXPECT_LT(x.Bottom, 44) << x.Text.toStdString() << " on page " << x.Page;
    }
    // Deep nesting and long words must not push text past the right edge either; the table's text
    // ends near 537, so 560 leaves some slack.
    EXPECT_LT(x.X1, 560) << x.Text.toStdString();
  }
  int seen = 0;
  // The trailing space keeps "Wort1 " from matching inside "Wort12 ", which would hide a missing
  // word.
  for (int i = 0; i < 400; ++i) seen += text.count(QStringLiteral("Wort%1 ").arg(i)) >= 2 ? 1 : 0;
  EXPECT_EQ(seen, 400);  // once in the description, once in the notes
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(SameRow(w, QStringLiteral("T%1").arg(i), QStringLiteral("1,00"))) << i;
  EXPECT_EQ(text.count(QStringLiteral("Unterposition mit Tab")), 40);
  EXPECT_GE(PageCount(w), 3);
}

TEST(EiVisualRender, FontFileServesBothWeights)
{
  TeiInvoice inv;
  FillInvoice(inv);
  TeiVisualOptions options;
  options.FontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!QFileInfo::exists(options.FontFile)) FV_TEST_MISSING("fonts-dejavu-core missing");
  const std::unique_ptr<TpdfDocument> doc = EiRenderInvoiceWith(inv, options);
  if (!FvTestHaveTool(QStringLiteral("pdffonts"))) return;
  const QString file = FvTestTempDir() + QStringLiteral("/dejavu.pdf");
  ASSERT_TRUE(FvTestWriteFile(file, doc->SaveToBytes()));
  const TFvToolResult out = FvTestRunTool(QStringLiteral("pdffonts"), {file});
  ASSERT_EQ(out.ExitCode, 0);
  // pdffonts prints a title row and a row of dashes before the fonts, so the first two rows are
  // cut.
  const QStringList rows = QString::fromUtf8(out.Stdout).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
  // One row means regular and bold text share a single embedded font; a second font, such as a
  // built-in bold, would add a row.
  ASSERT_EQ(rows.size(), 1) << out.Stdout.toStdString();
  // Searched with contains because an embedded subset has a tag in front of its font name.
  EXPECT_TRUE(rows[0].contains(QLatin1String("DejaVuSans"))) << rows[0].toStdString();
}

TEST(EiVisualRender, MissingFontFileRaisesAndReturnsNothing)
{
  TeiInvoice inv;
  FillInvoice(inv);
  TeiVisualOptions options;
  options.FontFile = FvTestTempDir() + QStringLiteral("/gibtsnicht.ttf");
  EXPECT_THROW(EiRenderInvoiceWith(inv, options), Exception);
}

// ------------------------------------------------------------------------------ corpus

QStringList CorpusInvoices()
{
  // Ends in a slash, so cutting root.size() characters leaves a path relative to the corpus. The
  // caller adds the same prefix again to read the file.
  const QString root = FvTestCorpusDir() + QLatin1Char('/');
  QStringList r;
  auto walk = [&](const QString& ADir, const QRegularExpression& AName) {
    // A folder that does not exist yields no files, so a missing corpus gives an empty list rather
    // than an error.
    QDirIterator it(root + ADir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      if (AName.match(QFileInfo(f).fileName()).hasMatch()) r << f.mid(root.size());
    }
  };
  walk(QStringLiteral("xrechnung-testsuite/src/test"), QRegularExpression(QStringLiteral("\\.xml$")));
  walk(QStringLiteral("en16931-cen/cii/examples"), QRegularExpression(QStringLiteral("\\.xml$")));
  walk(QStringLiteral("en16931-cen/ubl/examples"), QRegularExpression(QStringLiteral("\\.xml$")));
  walk(QStringLiteral("zugferd-corpus/ZUGFeRDv2/correct"), QRegularExpression(QStringLiteral("\\.pdf$"), QRegularExpression::CaseInsensitiveOption));
  // Directory iteration has no fixed order; sorting keeps the choice of files for the font check
  // the same from run to run.
  r.sort();
  return r;
}

// The invoice of a corpus file, or nullptr for files that hold none (attachments, extras).
std::unique_ptr<TeiInvoice> ReadCorpusInvoice(const QString& APath)
{
  // The formats have to be registered before EiReadInvoice below can find a reader for the syntax;
  // doing it here spares callers that step.
  EiRegisterCiiFormats();
  EiRegisterUblFormat();
  // Holds the bytes of the file first; for a PDF they are replaced by the embedded XML, so both
  // kinds of file share the parsing below.
  QByteArray xml = FvTestReadFile(APath);
  if (APath.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
    std::unique_ptr<TpdfDocument> pdf = TpdfDocument::LoadFromBytes(xml, QString());
    const TeiHybridInfo info = EiReadHybridInfo(*pdf);
    if (!info.Found) return nullptr;
    xml = info.Xml;
  }
  const std::unique_ptr<TeiXmlDocument> doc = TeiXmlDocument::Parse(xml);
  // XML of an unknown syntax is sorted out before reading and returns nullptr, so the caller can
  // tell it from a file the reader refuses with an exception.
  if (EiDetectSyntax(doc.get()) == esUnknown) return nullptr;
  return EiReadInvoice(*doc);
}

TEST(EiVisualCorpus, EveryInvoiceRendersWithItsNumbersInGermanForm)
{
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("pdffonts");
  const QStringList files = CorpusInvoices();
  if (files.isEmpty()) FV_TEST_MISSING("corpus missing");
  int rendered = 0;
  int index = 0;
  for (const QString& rel : files) {
    SCOPED_TRACE(rel.toStdString());
    std::unique_ptr<TeiInvoice> inv;
    try {
      inv = ReadCorpusInvoice(FvTestCorpusDir() + QLatin1Char('/') + rel);
    } catch (const Exception&) {
      continue;  // readers' own tests cover files they refuse
    }
    if (!inv) continue;
    const std::unique_ptr<TpdfDocument> doc = EiRenderInvoice(*inv);
    ++rendered;
    QString text;
    Words(*doc, &text);
    // Runs of white space are collapsed here and in the expected value, so an id with double
    // spaces still matches its printed form.
    const QString simple = text.simplified();
    auto expect = [&](const QString& AWhat) {
      // An absent date or amount formats as an empty string, and there is nothing to look for.
      if (!AWhat.trimmed().isEmpty()) {
        EXPECT_TRUE(simple.contains(AWhat.simplified())) << AWhat.toStdString();
      }
    };
    expect(inv->Id);
    expect(EiVisualDate(inv->IssueDate));
    expect(EiVisualDate(inv->DueDate));
    expect(EiVisualAmount(inv->PayableAmount, 2));
    expect(EiVisualAmount(inv->TaxInclusiveAmount, 2));
    expect(EiVisualAmount(inv->TaxExclusiveAmount, 2));
    for (const auto& v : inv->VatBreakdown) expect(EiVisualAmount(v->TaxAmount, 2));
    // Looks at the top-level lines; nested SubLines are not followed.
    for (const auto& l : inv->Lines()) expect(EiVisualAmount(l->NetAmount, 2));
    // The font check runs on rendered invoices 0, 8, 16 and so on, which saves a pdffonts run for
    // the others. The index does not move for skipped files.
    if (index++ % 8 == 0) {
      const QString file = FvTestTempDir() + QStringLiteral("/fonts.pdf");
      ASSERT_TRUE(FvTestWriteFile(file, doc->SaveToBytes()));
      const TFvToolResult f = FvTestRunTool(QStringLiteral("pdffonts"), {file});
      ASSERT_EQ(f.ExitCode, 0);
      // After the two title rows, the three columns looked for say that a font is embedded, is a
      // subset and has a Unicode map.
      for (const QString& row : QString::fromUtf8(f.Stdout).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2))
        EXPECT_TRUE(row.contains(QRegularExpression(QStringLiteral("\\byes\\s+yes\\s+yes\\b")))) << row.toStdString();
    }
  }
  // Refused and empty files are skipped without a failure, so this minimum is what notices when a
  // reader starts refusing many of them.
  EXPECT_GE(rendered, 140);
}

}  // namespace
