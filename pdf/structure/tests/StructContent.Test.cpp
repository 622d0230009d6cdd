// The marked-content map: bounds from the graphics walk on small hand-made pages, the walk's
// work budget, and sequence bounds against pdftotext -bbox-layout word boxes.
#include "StructOracle.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// One page and one key to look up on it. Bounds are left, bottom, right, top, and all zeros is the
// expected answer when nothing was painted under the key.
struct TWalkCase {
  const char* Name;
  const char* Content;  // page content; /Fm0 … are the forms below
  int Forms;            // a chain of forms Fm0 → Fm1 → …, each drawing a 10 × 10 square
  bool StructParents;   // the forms carry StructParents
  int32_t Owner;        // expected key: owner (-1: the first form's number) and MCID
  int32_t Mcid;
  TpdfRect Bounds;
};

class PdfStructWalkTest : public testing::TestWithParam<TWalkCase> {};

}  // namespace

TEST_P(PdfStructWalkTest, RecordsPaintedBounds)
{
  const TWalkCase& c = GetParam();
  TTestPdf pdf;
  // The references between forms are written by hand before the target exists, so this must be the
  // number the first added stream receives, with the following ones counting up from it.
  const int32_t first = 3;  // forms come first
  for (int i = 0; i < c.Forms; ++i) {
    const QByteArray next = i + 1 < c.Forms ? " /Resources << /XObject << /Fm" + QByteArray::number(i + 1) + " " +
                                                  QByteArray::number(first + i + 1) + " 0 R >> >>"
                                            : QByteArray();
    // Forms with StructParents tag their square themselves.
    const QByteArray square = c.StructParents ? "/P <</MCID 0>> BDC 0 0 10 10 re f EMC" : "0 0 10 10 re f";
    // Each form paints its square, moves 10 to the right and draws the next, so the squares form a
    // row: the form at level k covers x from 10k to 10k + 10. The last form has no successor and
    // paints only its square.
    const QByteArray body = i + 1 < c.Forms ? square + " 1 0 0 1 10 0 cm /Fm" + QByteArray::number(i + 1) + " Do" : square;
    pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000]" + next +
                      (c.StructParents ? " /StructParents " + QByteArray::number(i + 1) : QByteArray()),
                  body);
  }
  const QByteArray res = c.Forms ? "<< /XObject << /Fm0 " + QByteArray::number(first) + " 0 R >> >>" : "<< >>";
  pdf.AddPage(c.Content, res);
  auto doc = pdf.Load();
  TpdfStructTree tree(doc.get());
  const int32_t owner = c.Owner < 0 ? first : c.Owner;
  EXPECT_EQ(tree.ContentBounds(0, c.Mcid, owner), c.Bounds);
  // Holds for the chain of fourteen forms too: stopping at the depth limit leaves no warning,
  // unlike running out of budget.
  EXPECT_TRUE(tree.Warnings().isEmpty());
}

// In the first case the corner (5, 5) lands at 2 * 5 + 10 = 20 and 2 * 5 + 20 = 30. The inline
// image fills the unit square, scaled to 30 × 20 and moved by 5, hence 5, 5, 35, 25. The stroked
// line counts by its end points, without its line width. Twelve walked forms of width 10 end at x
// = 120; walking all fourteen would give 140.
INSTANTIATE_TEST_SUITE_P(
    Struct, PdfStructWalkTest,
    testing::ValuesIn(std::vector<TWalkCase>{
        {"FilledRectUnderCtm", "q 2 0 0 2 10 20 cm /P <</MCID 3>> BDC 0 0 5 5 re f EMC Q", 0, false, 0, 3, {10, 20, 20, 30}},
        {"PathEndedByN", "/P <</MCID 3>> BDC 0 0 5 5 re n EMC", 0, false, 0, 3, {0, 0, 0, 0}},
        {"BmcKeepsOuterMcid", "/P <</MCID 2>> BDC /X BMC 1 1 m 4 5 l S EMC EMC", 0, false, 0, 2, {1, 1, 4, 5}},
        {"InlineImage", "/Figure <</MCID 1>> BDC q 30 0 0 20 5 5 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q EMC", 0, false, 0, 1,
         {5, 5, 35, 25}},
        {"FormWithoutStructParentsCountsForPage", "/Span <</MCID 5>> BDC /Fm0 Do EMC", 1, false, 0, 5, {0, 0, 10, 10}},
        {"FormWithStructParentsOwnsItsContent", "/Span <</MCID 5>> BDC /Fm0 Do EMC", 1, true, -1, 0, {0, 0, 10, 10}},
        {"FormContentNotGivenToPageSequence", "/Span <</MCID 5>> BDC /Fm0 Do EMC", 1, true, 0, 5, {0, 0, 0, 0}},
        // Fourteen nested forms: the first twelve below the page are walked.
        {"TwelveFormLevels", "/Span <</MCID 5>> BDC /Fm0 Do EMC", 14, false, 0, 5, {0, 0, 120, 10}},
    }),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfStructWalkBudgetTest, RepeatedNestedFormsStopAtTheBudget)
{
  // Each level draws the next one 64 times: 64^5 paintings unless the walk is budgeted.
  TTestPdf pdf;
  const int levels = 5;
  for (int i = 0; i < levels; ++i) {
    QByteArray body;
    if (i + 1 < levels) {
      for (int k = 0; k < 64; ++k) body += "/F Do ";
    } else {
      body = "0 0 1 1 re f";
    }
    // Every form calls its child /F and resolves the name in its own resources, so the same body
    // leads to a different object at each level: form i points to object 4 + i.
    const QByteArray res = i + 1 < levels ? " /Resources << /XObject << /F " + QByteArray::number(3 + i + 1) + " 0 R >> >>"
                                          : QByteArray();
    pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]" + res, body);
  }
  // The text comes before the expensive sequence, so it shows that content gathered before the
  // walk stops is kept. All squares fall on the same spot, so even a partial walk yields the full
  // bounds 0, 0, 1, 1.
  pdf.AddPage("/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Kept) Tj ET EMC /P <</MCID 1>> BDC /F Do EMC",
              "<< /Font << /F1 " + TestHelvetica() + " >> /XObject << /F 3 0 R >> >>");
  auto doc = pdf.Load();
  TpdfStructTree tree(doc.get());
  EXPECT_EQ(tree.ContentText(0, 0, 0), QStringLiteral("Kept"));
  EXPECT_EQ(tree.ContentBounds(0, 1, 0), (TpdfRect{0, 0, 1, 1}));
  // Two queries on the same page leave a single warning, because the second one uses the map built
  // by the first. The message counts pages from one, the calls from zero.
  ASSERT_EQ(tree.Warnings().size(), 1);
  EXPECT_TRUE(tree.Warnings()[0].startsWith(QStringLiteral("Seite 1: Inhalt nicht auswertbar ("))) << tree.Warnings()[0].toStdString();
  // A cached map is not walked again until invalidated.
  (void)tree.ContentKeys(0);
  EXPECT_EQ(tree.Warnings().size(), 1);
  // An argument of -1 covers page 0 as well. The new walk adds its warning to the earlier one, so
  // the count rises from 1 to 2.
  tree.InvalidateContent(-1);
  (void)tree.ContentKeys(0);
  EXPECT_EQ(tree.Warnings().size(), 2);
}

// ------------------------------------------------------------------------------ pdftotext words

namespace {

struct TWord {
  TpdfRect Box;  // PDF user space
  QString Text;
};

// Returns one list of words per page, in page order. If the tool prints nothing, the result is
// empty and the caller's page count check fails.
std::vector<std::vector<TWord>> PdftotextWords(const QString& AFile)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), AFile, QStringLiteral("-")});
  std::vector<std::vector<TWord>> pages;
  static const QRegularExpression pageRe(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
  static const QRegularExpression wordRe(
      QStringLiteral("<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" xMax=\"([\\d.-]+)\" yMax=\"([\\d.-]+)\">([^<]*)</word>"));
  const QString xml = QString::fromUtf8(r.Stdout);
  // Splitting removes the separator, so it is put back for pageRe to match. The part before the
  // first page is skipped by starting at 1.
  const QStringList parts = xml.split(QStringLiteral("<page "));
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString page = QStringLiteral("<page ") + parts[i];
    const double height = pageRe.match(page).captured(2).toDouble();
    std::vector<TWord>& words = pages.emplace_back();
    for (auto it = wordRe.globalMatch(page); it.hasNext();) {
      const auto m = it.next();
      // pdftotext measures y downwards from the top of the page, PDF upwards from the bottom, so
      // yMax becomes the bottom edge. On a page 792 high, yMin 72 and yMax 84 turn into bottom 708
      // and top 720.
      words.push_back(TWord{TpdfRect{m.captured(1).toDouble(), height - m.captured(4).toDouble(), m.captured(3).toDouble(),
                                     height - m.captured(2).toDouble()},
                            m.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&"))});
    }
  }
  return pages;
}

// The tolerance widens the outer box on all four sides; with 1.0 a word may stick out by up to one
// unit at each edge.
bool Encloses(const TpdfRect& AOuter, const TpdfRect& AInner, double ATolerance)
{
  return AInner.Left >= AOuter.Left - ATolerance && AInner.Right <= AOuter.Right + ATolerance &&
         AInner.Bottom >= AOuter.Bottom - ATolerance && AInner.Top <= AOuter.Top + ATolerance;
}

}  // namespace

TEST(PdfStructBoundsTest, SequencesEnclosePdftotextWords)
{
  FV_REQUIRE_TOOL("pdftotext");
  const QString file = QStringLiteral(FV_SOURCE_DIR "/pdf/structure/tests/data/libreoffice/structure.pdf");
  auto doc = TpdfDocument::LoadFromFile(file);
  TpdfStructTree tree(doc.get());
  const auto pages = PdftotextWords(file);
  // Must stop the test on a mismatch, since the loop below uses the index into pages as the page
  // number for the tree.
  ASSERT_EQ(int32_t(pages.size()), doc->PageCount());
  int checked = 0;
  for (int32_t p = 0; p < int32_t(pages.size()); ++p) {
    const std::vector<int64_t> keys = tree.ContentKeys(p);
    for (const TWord& w : pages[size_t(p)]) {
      bool found = false;
      for (int64_t key : keys) {
        // A key holds the owner in its upper 32 bits and the MCID in its lower 32. Owner 3 with
        // MCID 5 is 3 * 2^32 + 5 = 12884901893.
        const int32_t mcid = int32_t(uint32_t(key & 0xFFFFFFFF)), owner = int32_t(key >> 32);
        // The same word can occur in several sequences, so text alone does not settle the match:
        // at least one sequence that contains the word must also enclose its box.
        if (!FoldSpace(tree.ContentText(p, mcid, owner)).contains(FoldSpace(w.Text))) continue;
        if (Encloses(tree.ContentBounds(p, mcid, owner), w.Box, 1.0)) found = true;
      }
      EXPECT_TRUE(found) << "page " << p + 1 << " word \"" << w.Text.toStdString() << "\" at " << w.Box.Left << ' '
                         << w.Box.Bottom << ' ' << w.Box.Right << ' ' << w.Box.Top;
      ++checked;
    }
  }
  // Keeps the test from passing when few or no words were read from the output.
  EXPECT_GT(checked, 50);
}
