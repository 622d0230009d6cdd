// Page places of values typed by hand: synthetic pages for the rules, and the printed test
// invoices judged by the word boxes of pdftotext -bbox.
#include "einvoice/recognize/ombEInvoice.FieldSources.h"

#include "einvoice/recognize/tests/ombEInvoice.Recognize.StepFixture.h"
#include "einvoice/recognize/tests/support/ombEInvoice.RecognitionSet.h"
#include "platform/regex/FvRegex.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

// A hand-typed field carries its value but no place, which is the state EiFindFieldSources looks
// for.
TeiField Typed(const char* AValue) { return TeiField::Manual(QString::fromUtf8(AValue)); }

// Each piece has a page index from 0, a text, x and y, with y growing upwards, so the piece at 60
// is the footer. The street and the invoice number each occur twice, to show which place is taken.
// Page index 3 is the fourth page.
std::unique_ptr<TeiDocumentLayout> HeaderPage() {
  return LayoutOfPieces({{0, QStringLiteral("Müller & Söhne GmbH"), 50, 760},
                         {0, QStringLiteral("Hauptstraße 5"), 50, 748},
                         {0, QStringLiteral("Rechnung RE-2024-17"), 50, 700},
                         {0, QStringLiteral("Hauptstraße 5"), 300, 600},
                         {0, QStringLiteral("Summe"), 300, 300},
                         {0, QStringLiteral("1.234,50"), 480, 300},
                         {0, QStringLiteral("RE-2024-17"), 50, 60},
                         {3, QStringLiteral("Nur auf Seite vier"), 50, 700}},
                        4);
}

TEST(FieldSources, HeaderValuesFindTheirSegment) {
  const auto layout = HeaderPage();
  TeiExtractedInvoice inv;
  inv.DecimalComma = true;
  inv.Fields[fkSellerName] = Typed("MUELLER UND SOEHNE GMBH");  // no match: "&" is no "und"
  // Case does not matter, and "ue" matches "ü" just as "ss" matches "ß" in the street below.
  inv.Fields[fkBuyerName] = Typed("mueller & soehne gmbh");
  inv.Fields[fkSellerStreet] = Typed("Hauptstrasse 5");
  inv.Fields[fkNumber] = Typed("RE-2024-17");
  inv.Fields[fkBuyerReference] = Typed("Nur auf Seite vier");
  inv.Fields[fkCurrency] = Typed("EUR");
  inv.Fields[fkSellerCountry] = Typed("Hauptstraße 5");
  // A place set beforehand. "Summe" does stand on the page, so only the rule that an existing
  // place is kept explains why it stays.
  const TeiFieldSource kept = EiSource(0, TeiRect::Create(1, 1, 2, 2));
  inv.Fields[fkOrderReference] = Typed("Summe");
  inv.Fields[fkOrderReference].Source = kept;

  const int count = EiFindFieldSources(layout.get(), &inv);

  EXPECT_FALSE(inv.Fields[fkSellerName].Source.HasValue());
  const TeiTextLine* name = LineWith(*layout, QStringLiteral("Müller"));
  EXPECT_EQ(inv.Fields[fkBuyerName].Source, EiSource(0, name->Segments[0].R));
  EXPECT_EQ(inv.Fields[fkBuyerName].SourceText, QStringLiteral("Müller & Söhne GmbH"));
  // The street stands twice: the first place wins.
  EXPECT_EQ(inv.Fields[fkSellerStreet].Source, EiSource(0, LineWith(*layout, QStringLiteral("Hauptstraße"))->R));
  // Inside the heading the number only scores as contained; the exact footer segment wins.
  EXPECT_TRUE(inv.Fields[fkNumber].Source.HasValue());
  EXPECT_EQ(inv.Fields[fkNumber].SourceText, QStringLiteral("RE-2024-17"));
  EXPECT_FALSE(inv.Fields[fkBuyerReference].Source.HasValue()) << "page 4 is not searched";
  EXPECT_FALSE(inv.Fields[fkCurrency].Source.HasValue());
  // The country gets no place although its text stands on the page twice.
  EXPECT_FALSE(inv.Fields[fkSellerCountry].Source.HasValue());
  EXPECT_EQ(inv.Fields[fkOrderReference].Source, kept);
  // The buyer name, the seller street and the invoice number. The place that was already there is
  // not counted.
  EXPECT_EQ(count, 3);
}

// Two equally good places are settled differently by field. The invoice number stays without a
// place because neither spot can be preferred, while the street with the same text takes one.
// Hence the count of 1.
TEST(FieldSources, NumberStandingTwiceAloneGetsNoPlace) {
  const auto layout = LayoutOfPieces({{0, QStringLiteral("RE-77"), 50, 700}, {0, QStringLiteral("RE-77"), 50, 60}});
  TeiExtractedInvoice inv;
  inv.Fields[fkNumber] = Typed("RE-77");
  inv.Fields[fkSellerStreet] = Typed("RE-77");
  EXPECT_EQ(EiFindFieldSources(layout.get(), &inv), 1);
  EXPECT_FALSE(inv.Fields[fkNumber].Source.HasValue());
  EXPECT_TRUE(inv.Fields[fkSellerStreet].Source.HasValue());
}

// Both values are contained in "ABC Handel KG", but the three letters of "ABC" are too few for a
// partial match and "Handel" is long enough. The source text is then the whole segment, not the
// part that matched.
TEST(FieldSources, ShortNamesOnlyMatchWhole) {
  const auto layout = LayoutOfPieces({{0, QStringLiteral("ABC Handel KG"), 50, 700}, {0, QStringLiteral("Kunde XY"), 50, 600}});
  TeiExtractedInvoice inv;
  inv.Fields[fkSellerName] = Typed("ABC");
  inv.Fields[fkBuyerName] = Typed("Handel");
  EXPECT_EQ(EiFindFieldSources(layout.get(), &inv), 1);
  EXPECT_FALSE(inv.Fields[fkSellerName].Source.HasValue());
  EXPECT_EQ(inv.Fields[fkBuyerName].SourceText, QStringLiteral("ABC Handel KG"));
}

// One row holds 12,50 twice. The net amount has to take the right one, word 4, and the unit price
// the left one, word 2, so the two fields do not share a place. The description gets none, which
// leaves three.
TEST(FieldSources, LineValuesFindTheirWords) {
  const auto layout = LayoutOfPieces({{0, QStringLiteral("Kaffee"), 50, 500},
                                      {0, QStringLiteral("1"), 250, 500},
                                      {0, QStringLiteral("12,50"), 300, 500},
                                      {0, QStringLiteral("19%"), 380, 500},
                                      {0, QStringLiteral("12,50"), 480, 500}});
  const TeiTextLine* row = LineWith(*layout, QStringLiteral("Kaffee"));
  TeiExtractedInvoice inv;
  inv.DecimalComma = true;
  TeiExtractedLine* line = inv.AddLine();
  // The line needs its own place first: it ties the extracted line to this row of the page.
  line->Source = EiSource(0, row->R);
  // Compared as numbers, not as text: the typed 12.5 finds the printed "12,50", and 19 finds
  // "19%".
  line->Fields[lkNetAmount] = Typed("12.5");
  line->Fields[lkUnitPrice] = Typed("12.50");
  line->Fields[lkVatRate] = Typed("19");
  line->Fields[lkDescription] = Typed("Kaffee");
  EXPECT_EQ(EiFindFieldSources(layout.get(), &inv), 3);
  EXPECT_EQ(line->Fields[lkNetAmount].Source.R.Left, row->Words[4].R.Left);
  EXPECT_EQ(line->Fields[lkUnitPrice].Source.R.Left, row->Words[2].R.Left);
  EXPECT_EQ(line->Fields[lkVatRate].SourceText, QStringLiteral("19%"));
  EXPECT_FALSE(line->Fields[lkDescription].Source.HasValue());
  // A missing layout or invoice is answered with 0 and not with a crash.
  EXPECT_EQ(EiFindFieldSources(nullptr, &inv), 0);
  EXPECT_EQ(EiFindFieldSources(layout.get(), nullptr), 0);
}

// ---------------------------------------------------------------------------------------------
// Against pdftotext -bbox

struct TBoxWord {
  QString Text;
  double XMin, YMin, XMax, YMax;  // from the top of the page
};

// Runs pdftotext and collects its words page by page. AHeights gets one entry for each page, in
// step with the result, because the boxes count from the top and BoxMatches needs the height to
// turn them over. If the tool fails the result is empty, which the caller notices by the page
// count.
std::vector<std::vector<TBoxWord>> BoxWords(const QString& APdf, std::vector<double>& AHeights) {
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), APdf, QStringLiteral("-")});
  std::vector<std::vector<TBoxWord>> pages;
  if (r.ExitCode != 0) return pages;
  static const TFvRegex page(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""));
  static const TFvRegex word(QStringLiteral(
      "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">(.*)</word>"));
  for (const QString& line : QString::fromUtf8(r.Stdout).split(u'\n')) {
    TFvRegexMatch m;
    if (page.Match(line, &m)) {
      pages.emplace_back();
      AHeights.push_back(m.Captured(2).toDouble());
    } else if (word.Match(line, &m) && !pages.empty()) {
      QString text = m.Captured(5);
      text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
      text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&#39;"), QStringLiteral("'"));
      // The ampersand has to be decoded last. Otherwise "&amp;lt;", which stands for the text
      // "&lt;", would be decoded twice and end up as "<".
      text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
      pages.back().push_back({text, m.Captured(1).toDouble(), m.Captured(2).toDouble(), m.Captured(3).toDouble(),
                              m.Captured(4).toDouble()});
    }
  }
  return pages;
}

// Whether a run of pdftotext words spells AText and its box lies within 2 pt of ARect.
bool BoxMatches(const std::vector<TBoxWord>& AWords, double AHeight, const QString& AText, const TeiRect& ARect,
                QString& ANearest) {
  const QStringList want = AText.split(u' ', Qt::SkipEmptyParts);
  double nearest = 1e9;
  // Tries each start at which the wanted words still fit. The text can stand on the page several
  // times, so a run in the wrong place does not end the search.
  for (size_t i = 0; i + want.size() <= AWords.size(); ++i) {
    bool same = true;
    for (qsizetype k = 0; k < want.size() && same; ++k) same = AWords[i + size_t(k)].Text == want[k];
    if (!same) continue;
    // The limits start inverted, so the first word sets all four and the following words widen the
    // box to their union.
    double xMin = 1e9, yMin = 1e9, xMax = -1e9, yMax = -1e9;
    for (qsizetype k = 0; k < want.size(); ++k) {
      const TBoxWord& w = AWords[i + size_t(k)];
      xMin = std::min(xMin, w.XMin);
      yMin = std::min(yMin, w.YMin);
      xMax = std::max(xMax, w.XMax);
      yMax = std::max(yMax, w.YMax);
    }
    // Measures the worst of the four edges. The vertical ones are converted to the layout's upward
    // y: on a page 842 high, yMin 82 and yMax 92 become a top of 760 and a bottom of 750.
    const double off = std::max({std::abs(xMin - ARect.Left), std::abs(xMax - ARect.Right),
                                 std::abs((AHeight - yMax) - ARect.Bottom), std::abs((AHeight - yMin) - ARect.Top)});
    if (off <= 2) return true;
    // Remembers the closest miss for the failure message. If no run spells the text, ANearest
    // keeps what the caller put in.
    if (off < nearest) {
      nearest = off;
      ANearest = QStringLiteral("%1 pt off").arg(off);
    }
  }
  return false;
}

// Replaces recognised values with the true ones as if typed, has them placed, and compares each
// place with the word boxes of an independent tool. Values without a place do not fail one by one;
// they only lower the count checked at the end.
TEST(FieldSourcesPrinted, TypedValuesGetThePlacePdftotextShows) {
  FV_REQUIRE_TOOL("soffice");
  FV_REQUIRE_TOOL("pdftotext");
  QStringList problems;
  const auto& set = EiRecognitionSet(problems);
  ASSERT_FALSE(set.empty()) << problems.join(u'\n').toStdString();
  int typed = 0, placed = 0, checked = 0;
  for (const TeiRecognitionCase& c : set) {
    if (c.Set != QStringLiteral("printed")) continue;
    auto found = EiRecognize(*c.Layout, nullptr, nullptr, nullptr, nullptr);
    const TeiInvoice& t = *c.Truth;
    const std::pair<TeiFieldKey, QString> values[] = {
        {fkNumber, t.Id},
        {fkSellerName, t.Seller.Name},
        {fkSellerStreet, t.Seller.Address.Line1},
        {fkSellerPostCode, t.Seller.Address.PostCode},
        {fkBuyerName, t.Buyer.Name},
        {fkBuyerStreet, t.Buyer.Address.Line1},
        {fkBuyerCity, t.Buyer.Address.City},
    };
    std::vector<TeiFieldKey> keys;
    for (const auto& [key, value] : values) {
      if (value.trimmed().isEmpty()) continue;
      // Replacing the whole field also discards the place the recogniser found, which the search
      // would otherwise keep.
      found->Fields[key] = TeiField::Manual(value);  // typed by hand: no place yet
      keys.push_back(key);
    }
    typed += int(keys.size());
    EiFindFieldSources(c.Layout.get(), found.get());
    std::vector<double> heights;
    const auto words = BoxWords(c.PdfPath, heights);
    // The page of a source indexes both words and heights below, so the two page counts must agree
    // before the loop starts.
    ASSERT_EQ(words.size(), c.Layout->Pages().size()) << c.Name.toStdString();
    for (const TeiFieldKey key : keys) {
      const TeiField& f = found->Fields[key];
      if (!f.Source.HasValue()) continue;
      ++placed;
      QString nearest = QStringLiteral("not spelled so");
      const size_t page = size_t(f.Source.Page);
      // Looks for the source text and not for the typed value, since that is the spelling printed
      // on the page.
      const bool ok = BoxMatches(words[page], heights[page], f.SourceText, f.Source.R, nearest);
      checked += ok ? 1 : 0;
      EXPECT_TRUE(ok) << c.Name.toStdString() << " " << EiFieldKeyName(key).toStdString() << " \""
                      << f.SourceText.toStdString() << "\": " << nearest.toStdString();
    }
  }
  std::printf("%d typed values, %d given a place, %d of them within 2 pt of pdftotext's words\n", typed, placed,
              checked);
  // Guards against an empty success: with hardly any value placed, the box checks above would pass
  // without proving anything.
  EXPECT_GT(placed, typed / 2);
}

}  // namespace
