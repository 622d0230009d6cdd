// Templates learned from a confirmed capture: markers, rules with their labels, columns.
#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Template.h"

#include <gtest/gtest.h>

namespace {

// X is the left edge and Y the baseline, counted upward from the bottom of the page, so 760 is
// near the top.
struct TPiece {
  double X, Y;
  const char* Text;
};

// A 600 x 800 page; pieces 6 points a character, 10 high.
std::unique_ptr<TeiDocumentLayout> PageOf(const std::vector<TPiece>& APieces)
{
  auto layout = std::make_unique<TeiDocumentLayout>();
  layout->AddPage(600, 800);
  std::vector<TeiTextItem> items;
  for (const TPiece& p : APieces) {
    // The texts hold ß and the middle dot, which take two bytes in UTF-8. The width must be
    // reckoned from the converted string, or such a line would come out too wide.
    const QString s = QString::fromUtf8(p.Text);
    items.push_back({0, s, {p.X, p.Y - 2, p.X + 6.0 * s.size(), p.Y + 8}, p.Y, 10, false});
  }
  layout->Build(items);
  return layout;
}

// The same geometry as in PageOf, so that a captured source covers the printed piece. AChars is
// the length of the text: 9 for R-2025-17 at 420 gives 420 to 474.
TeiRect Box(double X, double Y, int AChars) { return {X, Y - 2, X + 6.0 * AChars, Y + 8}; }

}  // namespace

TEST(EiTemplateBuild, MarkersRulesLabelsAndColumns)
{
  // The seller's name stands both in the head and in the footer, and the label and the invoice
  // number are separate pieces on one baseline; the checks on markers and labels below rest on
  // this.
  const auto layout = PageOf({{40, 760, "Muster GmbH"},
                              {300, 700, "Rechnungsnummer:"},
                              {420, 700, "R-2025-17"},
                              {40, 680, "USt-IdNr.: DE 123 456 789"},
                              {40, 400, "Menge Stk"},
                              {40, 380, "3 Stk"},
                              {200, 380, "Beratung"},
                              {500, 380, "300,00"},
                              {40, 40, "Muster GmbH · Hauptstraße 1 · 12345 Musterstadt"}});
  TeiExtractedInvoice capture;
  capture.SetRecognized(fkSellerName, QStringLiteral("Muster GmbH"), EiSource(0, Box(40, 760, 11)), QString(), QString(), 90);
  capture.SetRecognized(fkNumber, QStringLiteral("R-2025-17"), EiSource(0, Box(420, 700, 9)), QString(), QString(), 90);
  capture.SetRecognized(fkSellerVatId, QStringLiteral("DE 123 456 789"), EiSource(0, Box(112, 680, 14)), QString(), QString(), 90);
  // A value typed by hand has no place on the page. It still becomes a marker, but one with an
  // empty box, and yields no rule.
  capture.SetManual(fkIban, QStringLiteral("DE89 3704 0044 0532 0130 00"));
  TeiExtractedLine* line = capture.AddLine();
  line->Source = EiSource(0, {40, 378, 540, 390});
  line->Fields[lkQuantity] = TeiField::Recognized(QStringLiteral("3"), EiSource(0, Box(40, 380, 5)), {}, {}, 90);
  // Lies from 50 to 62, inside the quantity's 40 to 70, as when a page prints "3 Stk" in one
  // piece.
  line->Fields[lkUnit] = TeiField::Recognized(QStringLiteral("Stk"), EiSource(0, {50, 378, 62, 388}), {}, {}, 90);
  line->Fields[lkDescription] = TeiField::Recognized(QStringLiteral("Beratung"), EiSource(0, Box(200, 380, 8)), {}, {}, 90);
  line->Fields[lkNetAmount] = TeiField::Recognized(QStringLiteral("300,00"), EiSource(0, Box(500, 380, 6)), {}, {}, 90);

  const auto t = EiTemplateFromExtraction(capture, *layout, QStringLiteral("Muster"));
  // ASSERT, because the next lines read indexes 0 to 3. Their order is fixed: VAT id, IBAN, seller
  // name, footer.
  ASSERT_GE(t->Markers().size(), 4u);
  EXPECT_EQ(t->Markers()[0].Kind, mkVatId);
  EXPECT_EQ(t->Markers()[0].Value, QStringLiteral("DE123456789"));
  EXPECT_FALSE(t->Markers()[0].R.IsEmpty());
  EXPECT_EQ(t->Markers()[1].Kind, mkIban);
  EXPECT_EQ(t->Markers()[1].R, TeiRect::Empty());
  EXPECT_EQ(t->Markers()[2].Value, QStringLiteral("Muster GmbH"));  // the letter head, not the footer
  EXPECT_EQ(t->Markers()[3].Value, layout->Pages()[0]->Lines().back()->Text);  // the footer line

  TeiTemplateFieldRule rule;
  ASSERT_TRUE(t->RuleFor(fkNumber, rule));
  // The label is taken from the piece to the left of the value and stored in normal form, the form
  // in which matching compares it.
  EXPECT_EQ(rule.LabelText, QStringLiteral("rechnungsnummer"));
  EXPECT_NEAR(rule.Region.Left, 420.0 / 600, 1e-9);
  EXPECT_FALSE(t->RuleFor(fkIban, rule));  // no source

  // The unit lies inside the quantity column and is dropped; gaps are split in the middle.
  ASSERT_EQ(t->Columns().size(), 3u);
  EXPECT_EQ(t->Columns()[0].Key, lkQuantity);
  EXPECT_EQ(t->Columns()[1].Key, lkDescription);
  EXPECT_EQ(t->Columns()[2].Key, lkNetAmount);
  // Neighbours share one edge, so no strip between them belongs to neither column.
  EXPECT_DOUBLE_EQ(t->Columns()[0].XTo, t->Columns()[1].XFrom);
  // Measured from the top: the line's upper edge at 390 gives (800 - 390) / 800 = 0.5125, while
  // that of the heading at 408 would give 0.49.
  EXPECT_GT(t->TableTop, 0.5);

  // The learned template recognises its own document.
  const TeiTemplateMatch m = EiMatchTemplate(*t, *layout);
  EXPECT_TRUE(m.Applicable);
  EXPECT_EQ(m.Found, m.Total - 1);  // the IBAN typed by hand is not printed on the page
}

// A text with digits is no label, because it would change from one invoice to the next; a blank
// one offers nothing to look for.
TEST(EiTemplateBuild, LabelHelpers)
{
  EXPECT_TRUE(EiIsLabelCandidate(QStringLiteral("Rechnungsnummer:")));
  EXPECT_FALSE(EiIsLabelCandidate(QStringLiteral("Nr. 12")));
  EXPECT_FALSE(EiIsLabelCandidate(QStringLiteral("  ")));
  TeiTemplate t;
  EiAddMarkerOnce(t, {mkText, QStringLiteral("A"), 0, {}});
  EiAddMarkerOnce(t, {mkText, QStringLiteral("A"), 1, {}});
  EiAddMarkerOnce(t, {mkText, QStringLiteral("a"), 0, {}});
  // Three adds leave two markers, so exactly one of the two later ones counts as a repeat of the
  // first.
  EXPECT_EQ(t.Markers().size(), 2u);
}
