// Table metrics keys (digests judged by md5sum, also as kept for the same rows), the group
// metrics cache with eviction, the cell widths cache (reuse at another width, its byte bound),
// the width arrays and the preferred-width rules of automatic tables.

#include "html/scene/FvHtml.Scene.TableMetrics.h"

#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.Paragraph.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.BlockItems.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Signatures.h"
#include "html/scene/FvHtml.Scene.TableSolve.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Signs small hand-built or laid-out tables and follows those signatures through the caches that
// BuildTableGroupMetrics and SolveAutoTableLayout fill and read. Digests are compared with
// md5sum's own, and cached or memoised figures with the same figures computed without a cache. The
// two caches and the font set generation outlive a single test, so a test that counts entries or
// expects a miss has to clear the cache before it starts. The memo scopes work by lifetime: the
// reference values are measured before a scope opens, the shared ones inside it.
QString Md5sum(const QString& AText)
{
  const TFvToolResult R = FvTestRunTool(QStringLiteral("md5sum"), {}, AText.toUtf8());
  // This has to be EXPECT: an ASSERT macro returns without a value and does not compile in a
  // function that returns a QString.
  EXPECT_EQ(R.ExitCode, 0);
  // md5sum prints 32 hex digits, then the input's name; only the digits are kept.
  return QString::fromLatin1(R.Stdout.left(32));
}

THtmlLayoutCell TextCell(const QString& AText, int32_t AColumn)
{
  THtmlLayoutCell C;
  C.Text = AText;
  C.ColumnIndex = AColumn;
  C.ColSpan = 1;
  C.RowSpan = 1;
  C.FontSize = 14;
  return C;
}

// Each text goes both into CellItems and into Cells at the same index. Code that edits a cell's
// text afterwards has to change both, as the tests below do, or the two disagree about what the
// cell shows.
THtmlLayoutBlock Row(const QString& AKey, int32_t AIndex, const QStringList& ATexts)
{
  THtmlLayoutBlock B;
  B.Kind = mlbTableRow;
  B.TableKey = AKey;
  B.TableRowIndex = AIndex;
  B.TableColumnCount = int32_t(ATexts.size());
  for (int I = 0; I < ATexts.size(); ++I) {
    B.CellItems.append(TextCell(ATexts[I], I));
    B.Cells.append(ATexts[I]);
  }
  return B;
}

// The table's own settings sit on the first row, and the second row is a foot row. AKey and ALast
// let a test vary just the key or just the last cell's text.
QList<THtmlLayoutBlock> TwoByTwo(const QString& AKey = QStringLiteral("t1"), const QString& ALast = QStringLiteral("d"))
{
  QList<THtmlLayoutBlock> Rows{Row(AKey, 0, {QStringLiteral("a"), QStringLiteral("b")}),
                               Row(AKey, 1, {QStringLiteral("c"), ALast})};
  Rows[0].TableCellSpacing = 2;
  Rows[0].TablePaddingLeft = 1.5f;
  Rows[0].TableIsPresentation = true;
  Rows[0].TableColumnHints = {300, 0.125f};
  Rows[1].TableSectionKind = mtsFoot;
  return Rows;
}

// Floats are compared exactly, since a cached or repeated solve has to give the same bits. The
// model is compared by its number of cells only, so a difference inside a cell passes here.
void ExpectSameMetrics(const THtmlTableGroupMetrics& A, const THtmlTableGroupMetrics& B)
{
  EXPECT_EQ(A.GridMinWidth, B.GridMinWidth);
  EXPECT_EQ(A.IntrinsicPreferredWidth, B.IntrinsicPreferredWidth);
  EXPECT_EQ(A.SoftPreferredWidth, B.SoftPreferredWidth);
  EXPECT_EQ(A.ContentPreferredWidth, B.ContentPreferredWidth);
  EXPECT_EQ(A.PreferredWidth, B.PreferredWidth);
  EXPECT_EQ(A.PreferredHeight, B.PreferredHeight);
  EXPECT_EQ(A.ColumnCount, B.ColumnCount);
  EXPECT_EQ(A.ColumnWidths, B.ColumnWidths);
  EXPECT_EQ(A.Model.Cells.size(), B.Model.Cells.size());
}

}  // namespace

// Pins the text's field order and separators. The key is passed with blanks around it and appears
// as t1, so it is trimmed before it is signed.
TEST(HtmlTableMetrics, SignatureTextAndDigestMatchGoldenAndMd5sum)
{
  const QList<THtmlLayoutBlock> Rows = TwoByTwo(QStringLiteral("  t1 "));
  // Lengths are written in hundredths of a pixel: spacing 2 gives 200, left padding 1.5 gives 150
  // in the first of four slots, the hint 300 gives 30000. The hint 0.125 is 12.5 hundredths and
  // gives 12, so the half is not rounded up. Empty lists keep their name with nothing after the
  // equals sign.
  QString Expected = QStringLiteral("key=t1|rows=2|spacing=200|tablepad=150/0/0/0|height=0|minheight=0|fixed=0|present=1|"
                                    "collapse=0|mins=|minpct=|hints=30000,12|hintpct=|r0:2:0:0");
  // The cell parts come from CellMeasureSignature itself, so this test fixes where they stand and
  // what separates them, not what they contain.
  Expected += QStringLiteral("|c") + CellMeasureSignature(Rows[0].CellItems[0], QStringLiteral("a"));
  Expected += QStringLiteral("|c") + CellMeasureSignature(Rows[0].CellItems[1], QStringLiteral("b"));
  // The two rows differ in TableRowIndex and TableSectionKind, and their tags show it: r0:2:0:0
  // above, r1:2:1:2 here.
  Expected += QStringLiteral("|r1:2:1:2");
  Expected += QStringLiteral("|c") + CellMeasureSignature(Rows[1].CellItems[0], QStringLiteral("c"));
  Expected += QStringLiteral("|c") + CellMeasureSignature(Rows[1].CellItems[1], QStringLiteral("d"));
  EXPECT_EQ(TableMetricsSignatureText(Rows), Expected);
  const QString Digest = Md5sum(Expected);
  EXPECT_EQ(TableMetricsSignature(Rows), Digest);
  // The key is the digest plus the offered width in hundredths: 600 becomes w=60000.
  EXPECT_EQ(TableMetricsKey(Rows, 600), QStringLiteral("table-metrics|") + Digest + QStringLiteral("|w=60000"));
  // An empty row list has an empty signature, not the digest of an empty text.
  EXPECT_TRUE(TableMetricsSignature({}).isEmpty());

  // A table's own border joins the text after its padding.
  QList<THtmlLayoutBlock> Bordered = Rows;
  // The border part appears only when border widths are set; the text expected above has none. 4.5
  // is written as 450.
  Bordered[0].TableBorderSideWidths = {1, 2, 3, 4.5f};
  // replace changes the string it is called on, so it works on a copy of Expected.
  EXPECT_EQ(TableMetricsSignatureText(Bordered),
            QString(Expected).replace(QStringLiteral("|tablepad=150/0/0/0|"), QStringLiteral("|tablepad=150/0/0/0|tableborder=100/200/300/450|")));
}

// The digest is taken without the whole text: texts of many buffers' length, and a key longer
// than one buffer with characters outside ASCII (a surrogate pair among them), digest as md5sum
// digests their text.
TEST(HtmlTableMetrics, LongSignatureTextDigestsAsMd5sum)
{
  // The last key puts its surrogate pair at UTF-16 units 1023 and 1024. The two halves have to
  // reach the UTF-8 encoder together: converted in separate pieces they would not give the
  // character's four bytes, and the digest would differ from md5sum's, which gets the text
  // converted as a whole.
  const struct {
    QString Key;
    int Rows;
  } Cases[] = {
      {QStringLiteral("t1"), 1},
      {QStringLiteral("t1"), 60},
      {QStringLiteral("Rechnungsübersicht \U0001F4C8 ") + QString(1100, u'ä') + QStringLiteral("\U0001F4C8"), 7},
      {QString(1023, u'k') + QStringLiteral("\U0001F4C8"), 9},
  };
  for (const auto& C : Cases) {
    QList<THtmlLayoutBlock> Rows;
    // The ß puts a character outside ASCII into each row, and the row number changes the first and
    // third cell, so long texts do not just repeat one row.
    for (int I = 0; I < C.Rows; ++I)
      Rows.append(Row(C.Key, I, {QStringLiteral("cell %1").arg(I), QStringLiteral("ß"), QString::number(I * 7)}));
    const QString Text = TableMetricsSignatureText(Rows);
    EXPECT_EQ(TableMetricsSignature(Rows), Md5sum(Text)) << C.Rows << " rows, " << Text.size() << " characters";
  }
}

// A table signed again is found under its very row lists: an edit that copies a row, other rows
// after the same first row, another font set and, for a cell with HTML, other styles or another
// image generation each digest their own text.
TEST(HtmlTableMetrics, SignatureKeptUnderItsRowListsDigestsWhatChanged)
{
  // Signs the rows and at once compares the digest with md5sum's for their text, so a kept digest
  // that no longer fits fails at the call that returned it.
  const auto Digests = [](const QList<THtmlLayoutBlock>& ARows) {
    const QString Signature = TableMetricsSignature(ARows);
    EXPECT_EQ(Signature, Md5sum(TableMetricsSignatureText(ARows)));
    return Signature;
  };
  QList<THtmlLayoutBlock> Rows = TwoByTwo();
  // Set before First is taken, so the digest covers the HTML. The two scopes further down change
  // the digest through this cell.
  Rows[1].CellItems[0].ContentHtml = QStringLiteral("<b>c</b><img src=\"p.png\" width=\"20\" height=\"10\">");
  const QString First = Digests(Rows);
  EXPECT_EQ(Digests(Rows), First);

  QList<THtmlLayoutBlock> Bolder = Rows;  // the cells copied, their texts not
  // Writing through operator[] detaches Bolder's row list and the cell list of its second row,
  // while the text strings still share their data with Rows. A digest looked up by the texts alone
  // would wrongly be First.
  Bolder[1].CellItems[1].Bold = true;
  EXPECT_NE(Digests(Bolder), First);
  EXPECT_EQ(Digests(Rows), First);
  QList<THtmlLayoutBlock> Edited = Rows;
  // The assignment runs from right to left and gives Cells and CellItems the same new text.
  Edited[1].CellItems[1].Text = Edited[1].Cells[1] = QStringLiteral("e");
  EXPECT_NE(Digests(Edited), First);
  QList<THtmlLayoutBlock> Other = Rows;
  // The first row still shares its cell lists with Rows, so a digest looked up by the first row
  // alone would come back as First. The new second row also lacks the HTML and the foot section.
  Other[1] = Row(QStringLiteral("t1"), 1, {QStringLiteral("c"), QStringLiteral("f")});
  EXPECT_NE(Digests(Other), First);
  EXPECT_EQ(Digests(Rows), First);

  QString Styled, Generation;
  {
    // The scope ends at the closing brace and takes its styles with it. The later check that Rows
    // digest to First again depends on that.
    const THtmlNestingContextScope Context(QStringLiteral("p{color:red}"), 0, nullptr);
    Styled = Digests(Rows);
  }
  {
    const THtmlThreadImageScope Images(nullptr, true, 9, nullptr);
    Generation = Digests(Rows);
  }
  EXPECT_NE(Styled, First);
  EXPECT_NE(Generation, First);
  EXPECT_EQ(Digests(Rows), First);
  BumpHtmlFontSetGeneration();
  // The result is not compared with First: what is checked is that the digest taken after the font
  // set's change still fits the text.
  Digests(Rows);
}

// The width counts in whole hundredths: 600.004 falls on 60000 like 600, while 600.01 gives 60001
// and so another key.
TEST(HtmlTableMetrics, KeyWidthRoundingContentAndImages)
{
  const QList<THtmlLayoutBlock> Rows = TwoByTwo();
  EXPECT_EQ(TableMetricsKey(Rows, 600), TableMetricsKey(Rows, 600.004f));
  EXPECT_NE(TableMetricsKey(Rows, 600), TableMetricsKey(Rows, 600.01f));
  EXPECT_NE(TableMetricsKey(Rows, 600), TableMetricsKey(TwoByTwo(QStringLiteral("t1"), QStringLiteral("e")), 600));
  EXPECT_FALSE(TableMetricsKey(Rows, 600).contains(QStringLiteral("|img=")));
  QList<THtmlLayoutBlock> WithImage = Rows;
  // The image part joins the key only when the rows show an image; the same rows without the URL
  // have no such part.
  WithImage[1].CellItems[0].ImageUrl = QStringLiteral("https://example.com/a.png");
  EXPECT_TRUE(TableMetricsKey(WithImage, 600).contains(QStringLiteral("|img=")));
}

TEST(HtmlTableMetrics, CacheKeepsFirstValueAndEvictsOldest)
{
  // Earlier tests may have left entries, and the counts below hold only from an empty cache.
  ClearTableGroupMetricsCache();
  THtmlTableGroupMetrics A, B, Out;
  A.PreferredWidth = 10;
  B.PreferredWidth = 20;
  StoreTableGroupMetrics(QStringLiteral("k0"), A);
  // Storing under a key already present changes nothing: the value read back is 10, not 20.
  StoreTableGroupMetrics(QStringLiteral("k0"), B);
  ASSERT_TRUE(TryGetTableGroupMetrics(QStringLiteral("k0"), Out));
  EXPECT_EQ(Out.PreferredWidth, 10);
  // Starting at 1 adds one entry fewer than the limit. With k0 the cache is then exactly full and
  // nothing has been evicted yet.
  for (int I = 1; I < kHtmlTableMetricsCacheLimit; ++I) StoreTableGroupMetrics(QStringLiteral("k%1").arg(I), B);
  EXPECT_EQ(TableGroupMetricsCacheCount(), kHtmlTableMetricsCacheLimit);
  // This read comes just before the store that evicts k0, which shows that eviction goes by the
  // order of storing and that reading an entry does not renew it.
  EXPECT_TRUE(TryGetTableGroupMetrics(QStringLiteral("k0"), Out));
  // The name has to be a key not stored yet, or the store would be ignored and nothing evicted.
  // With a limit of 256 the loop ended at k255.
  StoreTableGroupMetrics(QStringLiteral("k256"), B);
  EXPECT_FALSE(TryGetTableGroupMetrics(QStringLiteral("k0"), Out));
  EXPECT_TRUE(TryGetTableGroupMetrics(QStringLiteral("k1"), Out));
  EXPECT_EQ(TableGroupMetricsCacheCount(), kHtmlTableMetricsCacheLimit);
  ClearTableGroupMetricsCache();
}

TEST(HtmlTableMetrics, GroupMetricsAfterEvictionEqualAFreshSolve)
{
  const QList<THtmlLayoutBlock> Blocks = BuildHtmlLayout(
      QStringLiteral("<table role=presentation><tr><td>Invoice number</td><td style='padding:0 20px'>Amount due in full</td>"
                     "</tr><tr><td>2026-0042</td><td>1.234,56 EUR</td></tr></table>"),
      640, 0, QString());
  ClearTableGroupMetricsCache();
  // Solves with an empty cache, which makes this the reference for both later calls: the one
  // served from the cache and the one after eviction.
  const THtmlTableGroupMetricsMap Fresh = BuildTableGroupMetrics(Blocks, 640, false);
  ASSERT_EQ(Fresh.size(), 1);
  const THtmlTableGroupMetrics G = Fresh.begin().value();
  EXPECT_GT(G.PreferredWidth, 0);
  EXPECT_EQ(G.ColumnCount, 2);
  EXPECT_EQ(TableGroupMetricsCacheCount(), 1);
  ExpectSameMetrics(BuildTableGroupMetrics(Blocks, 640, false).begin().value(), G);  // served from the cache
  // Collects the rows as the group pass sees them, because the key is made from the table's rows
  // and the width. Other blocks in the list would give a key that is not found.
  QList<THtmlLayoutBlock> Rows;
  for (const THtmlLayoutBlock& B : Blocks)
    if (B.Kind == mlbTableRow) Rows.append(B);
  ASSERT_EQ(Rows.size(), 2);
  THtmlTableGroupMetrics Out;
  EXPECT_TRUE(TryGetTableGroupMetrics(TableMetricsKey(Rows, 640), Out));
  THtmlTableGroupMetrics Filler;
  // Storing as many new keys as the cache holds pushes out whatever was there before, the table's
  // entry included.
  for (int I = 0; I < kHtmlTableMetricsCacheLimit; ++I) StoreTableGroupMetrics(QStringLiteral("filler%1").arg(I), Filler);
  EXPECT_TRUE(TryGetTableGroupMetrics(QStringLiteral("filler255"), Out));
  EXPECT_FALSE(TryGetTableGroupMetrics(TableMetricsKey(Rows, 640), Out));
  // The entry is gone, so this call solves again and has to reach the reference figures exactly.
  ExpectSameMetrics(BuildTableGroupMetrics(Blocks, 640, false).begin().value(), G);
  ClearTableGroupMetricsCache();
}

TEST(HtmlTableMetrics, GroupPassRunsKeysAndForce)
{
  ClearTableGroupMetricsCache();
  QList<THtmlLayoutBlock> Blocks = TwoByTwo(QStringLiteral("g"));
  THtmlLayoutBlock Para;
  Para.Kind = mlbParagraph;
  Blocks.append(Para);
  // The second run mixes both spellings: its first row gets the key g below, its second keeps G.
  // That the map ends with one group shows that case does not separate keys and that a paragraph
  // between two runs does not split the group.
  QList<THtmlLayoutBlock> Second = TwoByTwo(QStringLiteral("G"), QStringLiteral("a much longer last cell text here"));
  Second[0].TableRowIndex = 2;
  Second[0].TableKey = QStringLiteral("g");
  Blocks += Second;
  // A key of blanks only counts as no key, so this row forms no group.
  THtmlLayoutBlock Blank = Row(QStringLiteral("  "), 0, {QStringLiteral("x")});
  Blocks.append(Blank);
  const THtmlTableGroupMetricsMap Map = BuildTableGroupMetrics(Blocks, 600, false);
  ASSERT_EQ(Map.size(), 1);
  const THtmlTableGroupMetricsMap FirstOnly = BuildTableGroupMetrics(TwoByTwo(QStringLiteral("g")), 600, false);
  const THtmlTableGroupMetrics& All = Map.value(QStringLiteral("g"));
  const THtmlTableGroupMetrics& One = FirstOnly.value(QStringLiteral("g"));
  // Merging the two runs must not lower a figure below what the first run has alone.
  EXPECT_GE(All.PreferredWidth, One.PreferredWidth);
  EXPECT_GE(All.ContentPreferredWidth, One.ContentPreferredWidth);
  EXPECT_GE(All.PreferredHeight, One.PreferredHeight);
  EXPECT_TRUE(BuildTableGroupMetrics({Para, Blank}, 600, false).isEmpty());

  // A sized one-column stack is left to the fast path unless forced.
  QList<THtmlLayoutBlock> Stack{Row(QStringLiteral("s"), 0, {QStringLiteral("hello")}),
                                Row(QStringLiteral("s"), 1, {QStringLiteral("world")})};
  // The stated width makes this stack of text cells qualify for the fast path; the third argument
  // of the calls below forces the group pass to handle it all the same.
  Stack[0].WidthPx = 600;
  EXPECT_TRUE(BuildTableGroupMetrics(Stack, 600, false).isEmpty());
  EXPECT_EQ(BuildTableGroupMetrics(Stack, 600, true).size(), 1);
  ClearTableGroupMetricsCache();
}

TEST(HtmlTableMetrics, WidthArrays)
{
  // The sum of 200 is scaled to 300 by 1.5, and the empty column is raised to 1. The result then
  // adds up to 301, so callers cannot count on the exact target.
  EXPECT_EQ(ScaleColumnWidths({100, 100, 0}, 300), QList<float>({150, 150, 1}));
  // A target of 0 leaves the widths alone instead of shrinking them to nothing.
  EXPECT_EQ(ScaleColumnWidths({100, 100}, 0), QList<float>({100, 100}));
  // Lists of different lengths are not blended: the first comes back unchanged.
  EXPECT_EQ(BlendColumnWidths({10, 20}, {30}, 0.5f), QList<float>({10, 20}));
  // The factor is the second list's share: 0.75 * 100 + 0.25 * 200 = 125, and 0.75 * 200 + 0 =
  // 150.
  EXPECT_EQ(BlendColumnWidths({100, 200}, {200, 0}, 0.25f), QList<float>({125, 150}));
  QList<float> T{5};
  // The target grows to the longer list: 5 stays over 3, and 7 fills the new second place. An
  // empty source changes nothing.
  MaxColumnWidthsInto(T, {3, 7});
  EXPECT_EQ(T, QList<float>({5, 7}));
  MaxColumnWidthsInto(T, {});
  EXPECT_EQ(T, QList<float>({5, 7}));
  EXPECT_EQ(ColumnWidthsText({1, 2.345f}), QStringLiteral("1.00,2.35"));
  THtmlLayoutCell Far;
  // Column and span would overflow 32 bits when added as they stand. The count has to come out at
  // the cap of 96, not negative or huge.
  Far.ColumnIndex = 2147483647;
  Far.ColSpan = 65535;
  EXPECT_EQ(RowCellsColumnCount({Far}, 1), 96);
  THtmlLayoutCell Two;
  Two.ColumnIndex = 1;
  // Column 1 with a span of 2 ends at 3, which is above the given least count of 1.
  Two.ColSpan = 2;
  EXPECT_EQ(RowCellsColumnCount({Two}, 1), 3);
  // Without cells and with a negative least count the answer is still one column.
  EXPECT_EQ(RowCellsColumnCount({}, -5), 1);
}

TEST(HtmlTableMetrics, PresentationCoverageAndAutoWidth)
{
  THtmlLayoutBlock B;
  B.Kind = mlbTableRow;
  B.TableIsPresentation = true;
  B.TableColumnPercentHints = {20, 10};
  // The hints add up to a fraction: 20 + 10 percent is 0.3, low enough for an automatic width,
  // while the 0.4 below is not.
  EXPECT_FLOAT_EQ(TablePercentCoverage(B), 0.3f);
  EXPECT_TRUE(IsAutoWidthPresentationTable(B, TablePercentCoverage(B)));
  B.TableColumnPercentHints = {20, 20};
  EXPECT_FALSE(IsAutoWidthPresentationTable(B, TablePercentCoverage(B)));
  // 80 + 70 would be 1.5; coverage stops at 1.
  B.TableColumnPercentHints = {80, 70};
  EXPECT_FLOAT_EQ(TablePercentCoverage(B), 1.0f);
  B.TableColumnPercentHints = {10};
  // The column has a hint of 10 and a minimum of 50. The larger one counts, giving 0.5, and they
  // are not added to 0.6.
  B.TableColumnMinPercentHints = {50};
  EXPECT_FLOAT_EQ(TablePercentCoverage(B), 0.5f);
}

// The figures in M are kept apart so that a result shows which one it came from: 100 and 300 for
// the grid, 120 as the minimum, 280 for the content, 500 used.
TEST(HtmlTableMetrics, PreferredWidthRules)
{
  THtmlTableWidthMetrics M;
  M.GridMinWidth = 100;
  M.GridMaxWidth = 300;
  M.MinimumWidth = 120;
  M.ContentPreferredWidth = 280;
  M.UsedWidth = 500;
  THtmlTableGroupMetrics None;

  THtmlLayoutBlock Fit;
  Fit.WidthIntrinsicSize.Kind = misFitContent;
  // Fit-content takes the grid's maximum of 300 plus 18 while that fits into the offered 600; the
  // next line offers 200 and gets 200.
  EXPECT_FLOAT_EQ(ComputeTablePreferredWidth(Fit, M, None, false, 600), 300 + 18);
  EXPECT_FLOAT_EQ(ComputeTablePreferredWidth(Fit, M, None, false, 200), 200);

  THtmlLayoutBlock Float;
  Float.FloatKind = mfLeft;
  Float.TableIsPresentation = true;
  EXPECT_FLOAT_EQ(ComputeTablePreferredWidth(Float, M, None, false, 250), 250);
  // A width of 10 is raised to a floor that depends on the table's role: 24 for a floated
  // presentation table, 80 once the flag is cleared.
  EXPECT_FLOAT_EQ(ClampTablePreferredWidth(Float, 600, 0, 10), 24);
  Float.TableIsPresentation = false;
  EXPECT_FLOAT_EQ(ClampTablePreferredWidth(Float, 600, 0, 10), 80);
  // With 0 offered, the 500 comes down to 90, the third argument, and not to 0: the minimum wins
  // over the offered width.
  EXPECT_FLOAT_EQ(ClampTablePreferredWidth(Float, 0, 90, 500), 90);

  THtmlLayoutBlock Wide;
  Wide.TableIsPresentation = true;
  Wide.WidthPercent = 95;
  // The bound is the used width of 500; 95 percent of 600 would be 570, so either source passes.
  EXPECT_GE(ComputeTablePreferredWidth(Wide, M, None, false, 600), 500);

  THtmlLayoutBlock Plain;
  const float P = ComputeTablePreferredWidth(Plain, M, None, false, 600);
  EXPECT_GE(P, 120);
  EXPECT_LE(P, 600);

  THtmlTableWidthMetrics Zero;
  EXPECT_FLOAT_EQ(TablePreferredWidth(Zero, None, true), 0);
  THtmlTableGroupMetrics G;
  G.PreferredWidth = 77;
  // The group's width stands in for empty metrics only when the last argument allows it; with
  // false the answer stays 0.
  EXPECT_FLOAT_EQ(TablePreferredWidth(Zero, G, true), 77);
  EXPECT_FLOAT_EQ(TablePreferredWidth(Zero, G, false), 0);
  // A preferred width alone is enough for the metrics to count as seeded.
  EXPECT_TRUE(IsSeededGroupMetrics(G));
  EXPECT_FALSE(IsSeededGroupMetrics(None));
}

// The text memo keeps each font and measure apart: the same words in other sizes, families,
// styles and letter spacings, met in any order, measure as without the memo.
TEST(HtmlTableMetrics, TextMemoKeepsEveryFontApart)
{
  // Holds 32 cells. The innermost loop moves fastest, so neighbours differ in spacing, and steps
  // of 2, 4, 8 and 16 change weight, family, size and text. The indexes 2 and 8 checked below rely
  // on this nesting.
  std::vector<THtmlLayoutCell> Cells;
  for (const QString& Text : {QStringLiteral("Rechnungsnummer 12,50"), QStringLiteral("net amount due")})
    for (float Size : {14.0f, 20.0f})
      for (const QString& Family : {QString(), QStringLiteral("Serif")})
        for (bool Bold : {false, true})
          for (float Spacing : {0.0f, 1.5f}) {
            THtmlLayoutCell C = TextCell(Text, 0);
            C.FontSize = Size;
            C.FontFamily = Family;
            C.Bold = Bold;
            C.LetterSpacing = Spacing;
            Cells.push_back(C);
          }
  std::vector<std::pair<float, float>> Expected;
  // Measured before the memo scope opens, so these are the values without it; moving the scope up
  // would compare the memo with itself.
  for (const THtmlLayoutCell& C : Cells) Expected.emplace_back(CellMinContentWidth(C), CellPreferredWidth(C));
  EXPECT_NE(Expected[0].second, Expected[8].second);  // 14 and 20 px
  EXPECT_NE(Expected[0].second, Expected[2].second);  // regular and bold

  const THtmlTableMeasureScope Memo;
  for (int Round = 0; Round < 2; ++Round)
    for (size_t K = 0; K < Cells.size(); ++K) {
      // The first round meets the cells from last to first and fills the memo, the second goes
      // forward over the filled memo. A key that leaves out a font property would return another
      // cell's width in one of the two orders.
      const size_t I = Round == 0 ? Cells.size() - 1 - K : K;
      EXPECT_EQ(CellMinContentWidth(Cells[I]), Expected[I].first) << I;
      EXPECT_EQ(CellPreferredWidth(Cells[I]), Expected[I].second) << I;
    }
}

// A solve outside a scene build gives its cells' paragraphs one word memo; inside a build it
// keeps the build's. Shared, the memo must not mix the fonts of the cells it serves.
TEST(HtmlTableMetrics, MeasureScopeSharesOneWordMemoOutsideAScene)
{
  // A memo left active here would also serve the layouts meant as the reference.
  ASSERT_EQ(SceneTextMemo(), nullptr);
  // Eight paragraphs, with weight changing fastest, then family, then size. Index 4 is therefore
  // the first one at 20 px.
  std::vector<std::vector<THtmlParagraph>> Paragraphs;
  for (float Size : {14.0f, 20.0f})
    for (const QString& Family : {QString(), QStringLiteral("Serif")})
      for (bool Bold : {false, true}) {
        THtmlLayoutRun R;
        // Two words come twice, so the memo is asked for the same word within one paragraph as
        // well as across fonts.
        R.Text = QStringLiteral("net amount due net Rechnungsnummer due");
        R.FontSize = Size;
        R.FontFamily = Family;
        R.Bold = Bold;
        Paragraphs.push_back(BuildParagraphsFromRuns({R}));
      }
  THtmlLineLayoutParams P;
  // The narrow width makes the words wrap, so a wrong word width shows in the line starts and
  // token rectangles too.
  P.Bounds = QRectF(0, 0, 90, 0);
  P.DefaultFontSize = 14;
  const auto Layout = [&](size_t I) { return LayoutParagraphLinesWithSharedMetrics(Paragraphs[I], P); };
  std::vector<THtmlLineLayoutResult> Alone;
  for (size_t I = 0; I < Paragraphs.size(); ++I) Alone.push_back(Layout(I));
  EXPECT_NE(Alone[0].ContentHeight, Alone[4].ContentHeight);  // 14 and 20 px

  {
    const THtmlTableMeasureScope Solve;
    THtmlLineLayoutMemo* const Own = SceneTextMemo();
    ASSERT_NE(Own, nullptr);
    {
      const THtmlTableMeasureScope Nested;
      // A nested scope takes over the memo already active. The paragraphs laid out after it closes
      // still use that memo, so its end must not clear it.
      EXPECT_EQ(SceneTextMemo(), Own);
    }
    for (size_t K = 0; K < Paragraphs.size(); ++K) {
      const size_t I = Paragraphs.size() - 1 - K;
      const THtmlLineLayoutResult Shared = Layout(I);
      EXPECT_EQ(Shared.ContentHeight, Alone[I].ContentHeight) << I;
      EXPECT_EQ(Shared.LineStarts, Alone[I].LineStarts) << I;
      // The sizes have to match before the loop below indexes both token lists.
      ASSERT_EQ(Shared.Tokens.size(), Alone[I].Tokens.size()) << I;
      for (size_t T = 0; T < Shared.Tokens.size(); ++T) EXPECT_EQ(Shared.Tokens[T].Rect, Alone[I].Tokens[T].Rect) << I;
    }
  }
  EXPECT_EQ(SceneTextMemo(), nullptr);

  // Opened after the checks above, since they need a thread without a build's memo. The solve
  // inside must use this memo and leave it in place when it ends.
  const THtmlSceneTextMemoScope Build;
  THtmlLineLayoutMemo* const BuildMemo = SceneTextMemo();
  {
    const THtmlTableMeasureScope Solve;
    EXPECT_EQ(SceneTextMemo(), BuildMemo);
  }
  EXPECT_EQ(SceneTextMemo(), BuildMemo);
}

namespace {

struct TSolved {
  THtmlSolvedTableLayout Layout;
  // A difference of two readings of a running counter, not the counter itself.
  uint64_t Measured = 0;  // cells whose content widths the group pass and the solve measured
};

// The group pass and the solve of the page's one table at AWidth, under one scene build's memo.
TSolved SolveAt(const QList<THtmlLayoutBlock>& ABlocks, float AWidth)
{
  TSolved R;
  // Read before the group pass, so that cells measured by the pass and by the solve both count.
  const uint64_t Before = MemoMeasuredCellCount();
  const THtmlTableMeasureScope Memo;
  const THtmlTableGroupMetricsMap Map = BuildTableGroupMetrics(ABlocks, AWidth, false);
  qsizetype First = 0;
  while (First < ABlocks.size() && ABlocks[First].Kind != mlbTableRow) ++First;
  // Takes the run of neighbouring table rows without looking at their keys, so the page must hold
  // one table only.
  qsizetype End = First;
  while (End < ABlocks.size() && ABlocks[End].Kind == mlbTableRow) ++End;
  SolveAutoTableLayout(R.Layout, ABlocks.mid(First, End - First), 0, 0, AWidth, 0, AWidth, &Map, nullptr,
                       THtmlLayoutKernel(), int32_t(First));
  R.Measured = MemoMeasuredCellCount() - Before;
  return R;
}

// The comparison is exact and includes the solver's trace, so a layout made from cached widths
// also has to name the same width source as the fresh one.
void ExpectSameLayout(const THtmlSolvedTableLayout& A, const THtmlSolvedTableLayout& B)
{
  EXPECT_EQ(A.Rect, B.Rect);
  EXPECT_EQ(A.TableColumnWidths, B.TableColumnWidths);
  EXPECT_EQ(A.TableRowRects, B.TableRowRects);
  EXPECT_EQ(A.CellRects, B.CellRects);
  EXPECT_EQ(A.SolverTrace.RowHeights, B.SolverTrace.RowHeights);
  EXPECT_EQ(A.SolverTrace.WidthSource, B.SolverTrace.WidthSource);
}

}  // namespace

// A table laid out again at another width (its metrics not cached there) or at the same width in
// a later build measures none of its cells again, and comes out as with both caches empty.
TEST(HtmlTableMetrics, CellWidthsServeAnotherWidthAndALaterBuild)
{
  const QList<THtmlLayoutBlock> Blocks = BuildHtmlLayout(
      QStringLiteral("<table border=1 cellpadding=4><tr><th>Invoice number</th><th>Customer</th><th>Amount</th></tr>"
                     "<tr><td>2026-0042</td><td>Lieferung an die Rechnungsanschrift, bitte mit Bemerkung</td>"
                     "<td style='text-align:right'>1.234,56</td></tr><tr><td colspan=2>Total due</td><td>9,99</td></tr>"
                     "</table>"),
      640, 0, QString());
  // Empties both caches first, so the solve has to measure the cells itself.
  const auto Fresh = [&](float AWidth) {
    ClearTableGroupMetricsCache();
    ClearTableCellWidthsCache();
    return SolveAt(Blocks, AWidth);
  };
  // The declarations run in order: Narrow is solved first, and clearing for Wide drops what it
  // left. Afterwards the caches hold only what the solve at 640 stored.
  const TSolved Narrow = Fresh(300), Wide = Fresh(640);
  ASSERT_GT(Narrow.Measured, 0u);
  // Three cells in each of the first two rows, and two in the last, where one spans two columns.
  ASSERT_EQ(Narrow.Layout.CellRects.size(), 8);
  EXPECT_EQ(TableCellWidthsCacheCount(), 1);

  ClearTableGroupMetricsCache();  // the cell widths of Wide stay
  // The metrics have to be worked out anew at 300, from cell widths measured during the solve at
  // 640.
  const TSolved Resized = SolveAt(Blocks, 300);
  EXPECT_EQ(Resized.Measured, 0u);
  ExpectSameLayout(Resized.Layout, Narrow.Layout);
  const TSolved Again = SolveAt(Blocks, 300);  // metrics cached: the solve takes the group's model
  EXPECT_EQ(Again.Measured, 0u);
  ExpectSameLayout(Again.Layout, Narrow.Layout);
  const TSolved Back = SolveAt(Blocks, 640);
  EXPECT_EQ(Back.Measured, 0u);
  ExpectSameLayout(Back.Layout, Wide.Layout);

  // Other text is another key; the font set's change empties the cache.
  QList<THtmlLayoutBlock> Rows;
  for (const THtmlLayoutBlock& B : Blocks)
    if (B.Kind == mlbTableRow) Rows.append(B);
  QList<THtmlCellWidthsEntry> Out;
  // A key made from the rows alone finds the entry. No width goes into it, which is why one entry
  // serves both 300 and 640.
  EXPECT_TRUE(TryGetTableCellWidths(TableCellWidthsKey(Rows), Out));
  EXPECT_EQ(Out.size(), Narrow.Layout.CellRects.size());
  EXPECT_TRUE(TableCellWidthsKey(Rows).startsWith(QStringLiteral("table-cell-widths|") + TableMetricsSignature(Rows)));
  QList<THtmlLayoutBlock> Edited = Rows;
  Edited[1].CellItems[0].Text = Edited[1].Cells[0] = QStringLiteral("2026-0043");
  EXPECT_NE(TableCellWidthsKey(Edited), TableCellWidthsKey(Rows));
  BumpHtmlFontSetGeneration();
  EXPECT_FALSE(TryGetTableCellWidths(TableCellWidthsKey(Rows), Out));
  // Zero bytes show that the entries themselves are gone, not merely missed under a changed key.
  EXPECT_EQ(TableCellWidthsCacheBytes(), 0);
  ClearTableGroupMetricsCache();
}

TEST(HtmlTableMetrics, CellWidthsCacheStaysWithinItsBytes)
{
  ClearTableCellWidthsCache();
  THtmlCellWidthsEntry E;
  E.Cell = 3;
  E.MeasureWidth = kHtmlTableMeasureWidth;
  E.Widths.MinWidth = 17;
  const QList<THtmlCellWidthsEntry> Table(1000, E), Other(1, E);
  StoreTableCellWidths(QStringLiteral("w0"), Table);
  // The second store under w0 has a different length, so the size read back tells which of the two
  // was kept.
  StoreTableCellWidths(QStringLiteral("w0"), Other);
  QList<THtmlCellWidthsEntry> Out;
  ASSERT_TRUE(TryGetTableCellWidths(QStringLiteral("w0"), Out));
  EXPECT_EQ(Out.size(), 1000);  // the first value stays
  EXPECT_EQ(Out[0].Widths.MinWidth, 17);
  // Twice the byte bound divided by the bytes of one table's entries: about double what fits, so
  // the loop is sure to evict.
  const int Stores = int(2 * kHtmlTableCellWidthsCacheBytes / (int64_t(sizeof(THtmlCellWidthsEntry)) * 1000));
  int64_t Most = 0;
  for (int I = 1; I < Stores; ++I) {
    StoreTableCellWidths(QStringLiteral("w%1").arg(I), Table);
    // Taken after each store, because the bound has to hold all along and not just at the end.
    Most = std::max(Most, TableCellWidthsCacheBytes());
  }
  // Guards against a cache that drops too much: evicting everything at each store would also stay
  // under the bound.
  EXPECT_GT(Most, kHtmlTableCellWidthsCacheBytes / 2);
  EXPECT_LE(Most, kHtmlTableCellWidthsCacheBytes);
  EXPECT_LT(TableCellWidthsCacheCount(), Stores);
  EXPECT_FALSE(TryGetTableCellWidths(QStringLiteral("w0"), Out));  // the oldest left first
  EXPECT_TRUE(TryGetTableCellWidths(QStringLiteral("w%1").arg(Stores - 1), Out));
  // A table larger than the whole cache is not kept, and leaves the others in place.
  const int Count = TableCellWidthsCacheCount();
  // The count is the bound divided by an entry's size, so the entries alone reach the bound to
  // within less than one entry. The store is refused before anything is evicted: the number of
  // tables stays as it was.
  StoreTableCellWidths(QStringLiteral("huge"),
                       QList<THtmlCellWidthsEntry>(qsizetype(kHtmlTableCellWidthsCacheBytes / sizeof(THtmlCellWidthsEntry)), E));
  EXPECT_FALSE(TryGetTableCellWidths(QStringLiteral("huge"), Out));
  EXPECT_EQ(TableCellWidthsCacheCount(), Count);
  ClearTableCellWidthsCache();
  EXPECT_EQ(TableCellWidthsCacheBytes(), 0);
}
