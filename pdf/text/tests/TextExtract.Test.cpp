/*
 * Checks what the text extractor makes of small PDF pages written as content streams inside the
 * tests. TPage builds a document in memory, extracts page 0 and keeps document and result
 * together, so a test can read characters, joined text or query answers from one object. The first
 * groups cover geometry, line layout, ActualText, marked content and forms; the later ones query a
 * page text for matches, quads, points and rectangles. Object numbers stand as literals in the PDF
 * sources, so the order in which objects are added matters throughout.
 */
#include "pdf/text/Folvane.Text.h"

#include "pdf/text/Folvane.Font.h"
#include "pdf/text/tests/TextTestPdf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The 3 is a fixed object number: it holds because the font is the first object added, both in
// TPage and in the form feed test.
const QByteArray kResources = "<< /Font << /F1 3 0 R >> >>";

// A document whose object 3 is Helvetica, AMore the objects from 4, and one page.
struct TPage {
  // Declared before Text, so it is destroyed after it.
  std::unique_ptr<TpdfDocument> Doc;
  std::unique_ptr<TpdfPageText> Text;

  // The font must be added first and AMore next, in order, because the callers write references
  // such as "4 0 R" and "5 0 R" by hand. The extractor is a local and is gone when the constructor
  // ends, while the page text lives on in Text.
  explicit TPage(const QByteArray& AContent, const QByteArray& AResources = kResources,
                 const std::vector<QByteArray>& AMore = {})
  {
    TTestPdf pdf;
    pdf.Add(TestHelvetica());
    for (const QByteArray& o : AMore) pdf.Add(o);
    pdf.AddPage(AContent, AResources);
    Doc = pdf.Load();
    TpdfTextExtractor extractor(Doc.get());
    Text = extractor.Extract(Doc->GetPage(0));
  }
  // Returns a reference into Text, so it must not outlive this object; Str below returns a copy
  // and may be called on a temporary.
  const std::vector<TpdfTextChar>& Chars() const { return Text->Chars(); }
  std::string Str() const { return Text->Text().toStdString(); }
};

// Length counts the data bytes alone, not the line break put before endstream. ADict takes further
// dictionary entries without the surrounding brackets.
QByteArray Stream(const QByteArray& AData, const QByteArray& ADict = QByteArray())
{
  return "<< /Length " + QByteArray::number(AData.size()) + " " + ADict + " >>\nstream\n" + AData + "\nendstream";
}

// Rounding to three decimals lets two rectangles be compared as strings without tripping over
// floating-point noise.
std::string BoxText(const TpdfRect& R)
{
  return QString::asprintf("%.3f %.3f %.3f %.3f", R.Left, R.Bottom, R.Right, R.Top).toStdString();
}

}  // namespace

// ---- geometry of glyphs ----------------------------------------------------------------------

TEST(PdfTextExtract, HelveticaOriginsAndBoxes)
{
  TPage p("BT /F1 12 Tf 72 700 Td (Hello) Tj ET");
  EXPECT_EQ(p.Str(), "Hello");
  ASSERT_EQ(p.Chars().size(), 5u);
  // Helvetica's widths at 12 pt give the steps: H is 722, so 72 + 8.664 = 80.664; e is 556, adding
  // 6.672; each l is 222, adding 2.664.
  const double origins[] = {72, 80.664, 87.336, 90, 92.664};
  for (size_t i = 0; i < 5; ++i) {
    const TpdfTextChar& c = p.Chars()[i];
    EXPECT_NEAR(c.Origin.X, origins[i], 1e-9) << i;
    EXPECT_NEAR(c.Origin.Y, 700, 1e-9);
    // The box reaches from 0.2 em below the baseline to 0.8 em above it: 700 - 2.4 and 700 + 9.6.
    EXPECT_NEAR(c.Quad.P1.Y, 697.6, 1e-9);
    EXPECT_NEAR(c.Quad.P4.Y, 709.6, 1e-9);
    EXPECT_NEAR(c.Quad.P1.X, origins[i], 1e-9);
    EXPECT_DOUBLE_EQ(c.FontSize, 12);
    EXPECT_EQ(c.FontName, QStringLiteral("Helvetica"));
    // Operators are counted from 0 and operands are not: BT 0, Tf 1, Td 2, Tj 3.
    EXPECT_EQ(c.OpIndex, 3);
    EXPECT_EQ(c.MCID, -1);
    EXPECT_FALSE(c.Synthetic);
  }
  // Advance is a point on the page, not a length: the o starts at 92.664 and is 6.672 wide, so the
  // pen ends at 99.336.
  EXPECT_NEAR(p.Chars()[4].Advance.X, 99.336, 1e-9);
}

TEST(PdfTextExtract, TextStateParameters)
{
  // Tz 50 halves advances, Tc adds after every glyph, Tw after the byte 32, Ts raises the origin;
  // a scaled CTM scales the effective size.
  TPage p("2 0 0 2 0 0 cm BT /F1 10 Tf 50 Tz 1 Tc 3 Tw 2 Ts 10 100 Td (A A) Tj ET");
  ASSERT_EQ(p.Chars().size(), 3u);
  const TpdfTextChar& a = p.Chars()[0];
  EXPECT_NEAR(a.Origin.X, 20, 1e-9);
  // The rise is added before the CTM applies: (100 + 2) × 2 = 204.
  EXPECT_NEAR(a.Origin.Y, 204, 1e-9);
  EXPECT_NEAR(a.FontSize, 20, 1e-9);
  // A = 667/1000 · 10 = 6.67, + Tc 1, × 0.5 = 3.835; × CTM 2.
  EXPECT_NEAR(p.Chars()[1].Origin.X, 20 + 2 * 3.835, 1e-9);
  // space = 2.78 + 1 + 3, × 0.5 = 3.39.
  EXPECT_NEAR(p.Chars()[2].Origin.X, 20 + 2 * (3.835 + 3.39), 1e-9);
}

TEST(PdfTextExtract, RotatedTextFollowsItsBaseline)
{
  // The matrix turns the x axis upwards, so advances show up in Y. A adds 6.67, giving 106.67, and
  // the -300 adds another 3, giving 109.67 for B.
  TPage p("BT /F1 10 Tf 0 1 -1 0 100 100 Tm [(A) -300 (B)] TJ ET");
  EXPECT_EQ(p.Str(), "A B");
  const TpdfTextChar& a = p.Chars()[0];
  EXPECT_NEAR(a.Advance.X, 100, 1e-9);
  EXPECT_NEAR(a.Advance.Y, 106.67, 1e-9);
  EXPECT_NEAR(a.Quad.P4.X, 92, 1e-9);  // ascent to the left of a baseline that runs upwards
  EXPECT_NEAR(p.Chars()[1].Origin.Y, 109.67, 1e-9);
}

// ---- spaces and line breaks ------------------------------------------------------------------

struct TLayoutCase {
  const char* Name;
  const char* Content;
  const char* Text;
};
class PdfTextLayoutTest : public testing::TestWithParam<TLayoutCase> {};

// Gaps are judged against the font size: -300 at 10 pt opens 3 pt and yields a space, -100 opens 1
// pt and does not. Td counts from the start of the line, so "-20 0 Td" puts D at 52, left of the A
// at 72, and that breaks the line although the baseline is the same. TD also sets the leading,
// which is why the T* after it moves down by 12.
const TLayoutCase kLayoutCases[] = {
  {"KerningGapGivesSpace", "BT /F1 10 Tf 72 700 Td [(A) -300 (B)] TJ ET", "A B"},
  {"SmallKerningNoSpace", "BT /F1 10 Tf 72 700 Td [(A) -100 (B)] TJ ET", "AB"},
  {"NextLineByTd", "BT /F1 10 Tf 72 700 Td (A) Tj 0 -14 Td (B) Tj ET", "A\r\nB"},
  {"BackToMarginSameBaseline", "BT /F1 10 Tf 72 700 Td (ABC) Tj -20 0 Td (D) Tj ET", "ABC\r\nD"},
  {"RealSpaceNoExtraSpace", "BT /F1 10 Tf 72 700 Td [(A ) -500 (B)] TJ ET", "A B"},
  {"QuoteOperators", "BT /F1 10 Tf 14 TL 72 700 Td (A) Tj (B) ' 1 2 (C) \" ET", "A\r\nB\r\nC"},
  {"TdWithLeading", "BT /F1 10 Tf 72 700 Td (A) Tj 0 -12 TD (B) Tj T* (C) Tj ET", "A\r\nB\r\nC"},
  {"NoFontShowsNothing", "BT 72 700 Td (A) Tj /F1 10 Tf (B) Tj ET", "B"},
  {"UnknownFontShowsNothing", "BT /F9 10 Tf 72 700 Td (A) Tj ET", ""},
  {"InvisibleTextExtracted", "BT /F1 10 Tf 3 Tr 72 700 Td (Hidden) Tj ET", "Hidden"},
  {"SaveRestoreKeepsFont", "BT /F1 10 Tf q /F9 10 Tf Q 72 700 Td (A) Tj ET", "A"},
  {"UnbalancedRestoreIgnored", "Q Q BT /F1 10 Tf (A) Tj ET", "A"},
  {"TextWithoutBT", "/F1 10 Tf 72 700 Td (A) Tj", "A"},
  {"MissingOperandsTakeDefaults", "BT /F1 Tf Td (AB) Tj ET", "AB"},
  {"EmptyPage", "", ""},
};

TEST_P(PdfTextLayoutTest, Text)
{
  // The temporary page lives until the end of the statement, and Str hands out a string of its
  // own.
  EXPECT_EQ(TPage(GetParam().Content).Str(), GetParam().Text);
}

// The names become part of the test names, so they must be unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Text, PdfTextLayoutTest, testing::ValuesIn(kLayoutCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- ligatures and ActualText ----------------------------------------------------------------

TEST(PdfTextExtract, LigatureIsOneCharacter)
{
  // Only code 01 is mapped, to the two characters U+0066 U+0069. The codes for n and d are not in
  // the map and have to get their text from the font's encoding.
  const QByteArray toUnicode =
      Stream("1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <01> <00660069> endbfchar");
  TPage p("BT /F2 10 Tf 72 700 Td (\001nd) Tj ET", "<< /Font << /F1 3 0 R /F2 4 0 R >> >>",
          {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>", toUnicode});
  EXPECT_EQ(p.Str(), "find");
  ASSERT_EQ(p.Chars().size(), 3u);
  EXPECT_EQ(p.Chars()[0].Text, QStringLiteral("fi"));
  const std::vector<TpdfTextMatch> m = p.Text->Find(QStringLiteral("fi"), true);
  ASSERT_EQ(m.size(), 1u);
  // Start and Length count positions in the joined text, where the ligature takes two, whereas
  // Chars has one entry for it. The match therefore has length 2 but the quad of a single glyph.
  EXPECT_EQ(m[0].Start, 0);
  EXPECT_EQ(m[0].Length, 2);
  ASSERT_EQ(m[0].Quads.size(), 1u);
  EXPECT_EQ(m[0].Quads[0], p.Chars()[0].Quad);
}

TEST(PdfTextExtract, ActualTextReplacesItsGlyphs)
{
  // The inner span lies within the outer one, so its text is dropped, but its glyph d still widens
  // the box of the outer replacement. The byte \337 is the sharp s.
  TPage p("BT /F1 10 Tf 72 700 Td (x) Tj /Span << /ActualText (Stra\337e) >> BDC (abc) Tj "
          "/Span << /ActualText (ignored) >> BDC (d) Tj EMC EMC (y) Tj ET");
  EXPECT_EQ(p.Text->Text(), QStringLiteral("xStraßey"));
  ASSERT_EQ(p.Chars().size(), 3u);
  const TpdfTextChar& s = p.Chars()[1];
  EXPECT_EQ(s.Text, QStringLiteral("Straße"));
  EXPECT_FALSE(s.Synthetic);
  // The x before the span is 500 units wide, so the replacement starts 5 pt to the right of 72.
  EXPECT_NEAR(s.Quad.P1.X, 72 + 5, 1e-9);
  EXPECT_NEAR(s.Quad.P2.X, 72 + 5 + 5.56 + 5.56 + 5 + 5.56, 1e-9);  // a b c d
  EXPECT_NEAR(s.Advance.X, s.Quad.P2.X, 1e-9);
}

TEST(PdfTextExtract, ActualTextFromPropertiesAndSpansWithoutGlyphs)
{
  // P0 is looked up in the Properties resource, and its ActualText is itself a reference to object
  // 4. The second span shows no glyph, so there is no box to attach "lost" to and it leaves no
  // character.
  TPage p("BT /F1 10 Tf 72 700 Td /Span /P0 BDC (ab) Tj EMC /Span << /ActualText (lost) >> BDC EMC (c) Tj ET",
          "<< /Font << /F1 3 0 R >> /Properties << /P0 << /ActualText 4 0 R >> >> >>", {"(Ersatz)"});
  EXPECT_EQ(p.Str(), "Ersatzc");
}

TEST(PdfTextExtract, UnclosedActualTextLeavesPlaceholders)
{
  TPage p("BT /F1 10 Tf 72 700 Td (a) Tj /Span << /ActualText (never) >> BDC (bc) Tj ET");
  ASSERT_EQ(p.Chars().size(), 3u);
  EXPECT_FALSE(p.Chars()[0].Synthetic);
  // The replacement text is attached when the span closes. Without an EMC the glyphs b and c stay
  // in the list as synthetic characters with empty text, so indexes into Chars still count them.
  EXPECT_TRUE(p.Chars()[1].Synthetic);
  EXPECT_TRUE(p.Chars()[1].Text.isEmpty());
  EXPECT_TRUE(p.Chars()[2].Synthetic);
  EXPECT_EQ(p.Str(), "a");
}

TEST(PdfTextExtract, FormWithUnclosedActualTextLeavesThePageAlone)
{
  const QByteArray form = Stream("BT /F1 10 Tf /Span << /ActualText (open) >> BDC (ab) Tj ET", "/Subtype /Form");
  TPage p("/Fm Do BT /F1 10 Tf 72 700 Td (after) Tj ET", "<< /Font << /F1 3 0 R >> /XObject << /Fm 4 0 R >> >>",
          {form});
  // Two placeholders from the form and five letters from the page. A span left open in the form
  // must not swallow the text the page shows afterwards.
  ASSERT_EQ(p.Chars().size(), 7u);
  EXPECT_TRUE(p.Chars()[0].Synthetic);
  EXPECT_EQ(p.Str(), "\r\nafter");  // the placeholders still take their line
}

// ---- marked content and forms --------------------------------------------------------------

TEST(PdfTextExtract, ArtifactsAndMarkedContentIds)
{
  // The ids nest like a stack: c takes 4 from the inner span, d falls back to the 3 of the
  // enclosing one, and e is outside both. The last EMC has nothing left to close and must do no
  // harm.
  TPage p("BT /F1 10 Tf 72 700 Td /Artifact BMC (a) Tj EMC /P << /MCID 3 >> BDC (b) Tj "
          "/Span << /MCID 4 >> BDC (c) Tj EMC (d) Tj EMC (e) Tj EMC ET");
  ASSERT_EQ(p.Chars().size(), 5u);
  EXPECT_TRUE(p.Chars()[0].Artifact);
  EXPECT_EQ(p.Chars()[0].MCID, -1);
  EXPECT_FALSE(p.Chars()[1].Artifact);
  const int32_t mcids[] = {-1, 3, 4, 3, -1};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(p.Chars()[i].MCID, mcids[i]) << i;
}

TEST(PdfTextExtract, FormsCarryOwnerAndOperatorIndex)
{
  // Object 4 is a form with StructParents drawn by reference; object 5 an inline-dictionary
  // form without it. The form's own marked content sets MCID inside the form only.
  const QByteArray form = Stream("BT /F1 10 Tf (f) Tj /P << /MCID 7 >> BDC (g) Tj EMC ET",
                                 "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /StructParents 2 "
                                 "/Matrix [1 0 0 1 100 0]");
  const QByteArray plain = Stream("BT /F1 10 Tf (h) Tj ET", "/Subtype /Form /Resources << /Font << /F1 3 0 R >> >>");
  // Img is an image and None is not in the resources, so neither adds characters. Fm has no
  // Resources of its own and finds F1 in those of the page.
  TPage p("/P << /MCID 1 >> BDC BT /F1 10 Tf 72 700 Td (a) Tj ET /Fm Do EMC /Pl Do /Img Do /None Do",
          "<< /Font << /F1 3 0 R >> /XObject << /Fm 4 0 R /Pl 5 0 R /Img 6 0 R >> >>",
          {form, plain, Stream("xyz", "/Subtype /Image /Width 1 /Height 1")});
  EXPECT_EQ(p.Str(), "a\r\nfg\r\nh");
  ASSERT_EQ(p.Chars().size(), 4u);
  const TpdfTextChar& a = p.Chars()[0];
  const TpdfTextChar& f = p.Chars()[1];
  const TpdfTextChar& g = p.Chars()[2];
  const TpdfTextChar& h = p.Chars()[3];
  EXPECT_EQ(a.MCOwner, 0);
  EXPECT_EQ(a.MCID, 1);
  EXPECT_EQ(f.MCOwner, 4);
  // The page's MCID 1 is still open around this Do, but ids count per owner, so it must not leak
  // into a form that has its own StructParents.
  EXPECT_EQ(f.MCID, -1);
  EXPECT_EQ(g.MCOwner, 4);
  EXPECT_EQ(g.MCID, 7);
  EXPECT_EQ(f.OpIndex, 6);  // the page's Do
  EXPECT_NEAR(f.Origin.X, 100, 1e-9);  // form matrix; the text matrix starts afresh in BT
  EXPECT_EQ(h.MCOwner, 0);
  EXPECT_EQ(h.MCID, -1);
  // The page's operators run BDC 0, BT 1, Tf 2, Td 3, Tj 4, ET 5, Do 6, EMC 7, Do 8; characters of
  // a form carry the index of the Do that drew it.
  EXPECT_EQ(h.OpIndex, 8);
}

// A form that draws itself is drawn once; forms that draw each other twice down a long chain
// stop at the depth limit and within the page's work budget.
TEST(PdfTextExtract, SelfDrawingFormIsDrawnOnce)
{
  const QByteArray form = Stream("BT /F1 10 Tf (x) Tj ET /Me Do /Me Do",
                                 "/Subtype /Form /Resources << /Font << /F1 3 0 R >> /XObject << /Me 4 0 R >> >>");
  TPage p("/Me Do /Me Do", "<< /XObject << /Me 4 0 R >> >>", {form});
  // One x for each of the page's two Do operators: the guard covers a form while it is being
  // drawn, not for the rest of the page.
  EXPECT_EQ(p.Chars().size(), 2u);
}

TEST(PdfTextExtract, ExponentialFormTreeStaysWithinBudget)
{
  // Form k draws form k+1 twice and one glyph: 2^20 drawings at the depth limit.
  std::vector<QByteArray> objects;
  constexpr int kForms = 30;
  for (int k = 0; k < kForms; ++k) {
    // Form k is object 4 + k. The last one, object 33, has no successor and names itself.
    const QByteArray next = QByteArray::number(4 + std::min(k + 1, kForms - 1));
    objects.push_back(Stream("/N Do /N Do BT /F1 1 Tf (x) Tj ET",
                             "/Subtype /Form /Resources << /Font << /F1 3 0 R >> /XObject << /N " + next + " 0 R >> >>"));
  }
  TPage p("/N Do", "<< /XObject << /N 4 0 R >> >>", objects);
  // The lower bound shows that the tree is really walked and not refused at the start, the upper
  // one that the budget holds.
  EXPECT_GT(p.Chars().size(), 100000u);
  EXPECT_LT(int64_t(p.Chars().size()), PdfTextWorkBudget);
}

TEST(PdfTextExtract, DeepSavesStayPaired)
{
  // More saves than the walker keeps: the restores still pair with them.
  QByteArray content = "1 0 0 1 100 0 cm ";
  for (int i = 0; i < 3000; ++i) content += "q ";
  content += "1 0 0 1 50 0 cm ";
  for (int i = 0; i < 3000; ++i) content += "Q ";
  content += "BT /F1 10 Tf (A) Tj ET";
  TPage p(content);
  ASSERT_EQ(p.Chars().size(), 1u);
  EXPECT_NEAR(p.Chars()[0].Origin.X, 100, 1e-9);
}

TEST(PdfTextExtract, FormCannotRestoreThePagesStates)
{
  const QByteArray form = Stream("Q Q Q", "/Subtype /Form");
  TPage p("1 0 0 1 100 0 cm q 2 0 0 2 0 0 cm /Fm Do Q BT /F1 10 Tf (B) Tj ET",
          "<< /Font << /F1 3 0 R >> /XObject << /Fm 4 0 R >> >>", {form});
  ASSERT_EQ(p.Chars().size(), 1u);
  EXPECT_NEAR(p.Chars()[0].Origin.X, 100, 1e-9);
  // This is the telling check. Had the form used up the page's saved state, the scale by 2 would
  // remain and give 20, while the origin would still be 100 because the text starts at 0.
  EXPECT_NEAR(p.Chars()[0].FontSize, 10, 1e-9);
}

// ---- questions asked of a page text ----------------------------------------------------------

namespace {

// Offsets in the joined text: the first line takes 0 to 8, the line break 9 and 10, and "world"
// starts at 11.
const char* const kTwoLines = "BT /F1 10 Tf 72 700 Td (Say Hello) Tj 0 -14 Td (world again) Tj ET";

}  // namespace

TEST(PdfPageText, FindStaysWithinLines)
{
  TPage p(kTwoLines);
  EXPECT_EQ(p.Str(), "Say Hello\r\nworld again");
  EXPECT_TRUE(p.Text->Find(QStringLiteral("hello world"), false).empty());
  EXPECT_TRUE(p.Text->Find(QStringLiteral("HELLO"), true).empty());
  const std::vector<TpdfTextMatch> hello = p.Text->Find(QStringLiteral("HELLO"), false);
  ASSERT_EQ(hello.size(), 1u);
  EXPECT_EQ(hello[0].Start, 4);
  EXPECT_EQ(hello[0].Length, 5);
  // A match may end at a line end with a space, never cross it.
  EXPECT_EQ(p.Text->Find(QStringLiteral("hello "), false).size(), 1u);
  EXPECT_TRUE(p.Text->Find(QString(), false).empty());
  const std::vector<TpdfTextMatch> a = p.Text->Find(QStringLiteral("a"), true);
  ASSERT_EQ(a.size(), 3u);  // "Say", "again" twice; no overlap
  EXPECT_EQ(p.Text->Find(QStringLiteral("aa"), true).size(), 0u);
}

TEST(PdfPageText, FindDoesNotOverlap)
{
  TPage p("BT /F1 10 Tf 72 700 Td (aaaa) Tj ET");
  const std::vector<TpdfTextMatch> m = p.Text->Find(QStringLiteral("aa"), true);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].Start, 2);
}

TEST(PdfPageText, QuadsForLinesAndSpaces)
{
  TPage p(kTwoLines);
  // Five letters, two for the line break and two of the next line make 9. The break itself has no
  // glyph and adds no quad, so there is one quad per line.
  const std::vector<TpdfQuad> both = p.Text->QuadsFor(4, 9);  // "Hello\r\nwo"
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NEAR(both[0].P1.X, p.Chars()[4].Quad.P1.X, 1e-9);
  EXPECT_NEAR(both[0].P2.X, p.Chars()[8].Quad.P2.X, 1e-9);
  EXPECT_NEAR(both[1].P1.Y, 700 - 14 - 2, 1e-9);
  const std::vector<TpdfQuad> one = p.Text->QuadsFor(0, 9);  // "Say Hello"
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(BoxText(one[0].Bounds()), BoxText(p.Chars()[0].Quad.Bounds().Union(p.Chars()[8].Quad.Bounds())));
  // A range that starts before the text still yields the part inside it; one that starts past the
  // end yields nothing.
  EXPECT_EQ(p.Text->QuadsFor(-5, 8).size(), 1u);
  EXPECT_TRUE(p.Text->QuadsFor(100, 5).empty());
}

TEST(PdfPageText, SpaceInsertedFromGeometry)
{
  TPage p("BT /F1 10 Tf 72 700 Td [(ab) -400 (cd)] TJ 0 -14 Td (e) Tj ET");
  EXPECT_EQ(p.Str(), "ab cd\r\ne");
  // One entry per position of the text: -1 marks the inserted space and the two characters of the
  // line break, which stand for no glyph.
  const std::vector<int32_t> expected = {0, 1, -1, 2, 3, -1, -1, 4};
  EXPECT_EQ(p.Text->CharIndex(), expected);
  // The inserted space must not split the quad of its line.
  EXPECT_EQ(p.Text->QuadsFor(0, 5).size(), 1u);
}

TEST(PdfPageText, CharAtTakesTheFirstOnASharedEdge)
{
  TPage p("BT /F1 10 Tf 72 700 Td (AB) Tj ET");
  // A ends where B starts, at 72 + 6.67 = 78.67, so both boxes contain this point.
  const double edge = p.Chars()[0].Quad.P2.X;
  EXPECT_EQ(p.Text->CharAt(TpdfPoint{edge, 700}), 0);
  EXPECT_EQ(p.Text->CharAt(TpdfPoint{edge + 0.01, 700}), 1);
  EXPECT_EQ(p.Text->CharAt(TpdfPoint{10, 10}), -1);
}

TEST(PdfPageText, TextInRect)
{
  TPage lines(kTwoLines);
  EXPECT_EQ(lines.Text->TextInRect(TpdfRect{0, 0, 612, 792}), QStringLiteral("Say Hello\r\nworld again"));
  // The columns start at 72 and 272 and are drawn row by row, so each rectangle has to pick its
  // words out of mixed drawing order.
  TPage columns("BT /F1 10 Tf 72 700 Td (left) Tj 200 0 Td (right) Tj -200 -14 Td (more) Tj 200 0 Td (text) Tj ET");
  EXPECT_EQ(columns.Text->TextInRect(TpdfRect{60, 600, 200, 720}), QStringLiteral("left\r\nmore"));
  EXPECT_EQ(columns.Text->TextInRect(TpdfRect{260, 600, 400, 720}), QStringLiteral("right\r\ntext"));
}

TEST(PdfPageText, FromCharsBuildsTheSameText)
{
  TPage p(kTwoLines);
  // Only the characters are handed over, so the spaces and line breaks must be worked out again
  // and land in the same places.
  const std::unique_ptr<TpdfPageText> copy = TpdfPageText::FromChars(p.Chars());
  EXPECT_EQ(copy->Text(), p.Text->Text());
  EXPECT_EQ(copy->CharIndex(), p.Text->CharIndex());
  EXPECT_TRUE(TpdfPageText().Text().isEmpty());
}

TEST(PdfDocumentTextTest, PagesSeparatedByFormFeeds)
{
  TTestPdf pdf;
  pdf.Add(TestHelvetica());
  pdf.AddPage("", kResources);
  pdf.AddPage("BT /F1 10 Tf (two) Tj ET", kResources);
  pdf.AddPage("", kResources);
  auto doc = pdf.Load();
  // The form feed stands between pages, not after each: three pages give two, even where the pages
  // are empty.
  EXPECT_EQ(PdfDocumentText(doc.get()), QStringLiteral("\ftwo\f"));

  TpdfFontCache cache(doc.get());
  TpdfTextExtractor extractor(doc.get(), &cache);
  EXPECT_EQ(extractor.PageText(doc->GetPage(1)), QStringLiteral("two"));
  // One font was met by the extractor that was given this cache; the call to PdfDocumentText above
  // leaves no trace in it.
  EXPECT_EQ(cache.Count(), 1);
}
