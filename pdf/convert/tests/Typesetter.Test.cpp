/*
 * Checks the flow typesetter from two sides: through finished PDF files and through its own
 * measuring calls. The file-based tests build a flow document, have SaveFlow set and save it, and
 * read the result back with command line tools, so positions and line breaks are judged by
 * programs independent of the typesetter. Expected line breaks come from GreedyLines, which
 * repeats the fill in a Python script using the widths in the font file. The remaining tests call
 * the setter or the frame setter directly and compare pieces, lines, heights and page counts. The
 * tests share helpers but no state, except that saved files go into one temporary folder and
 * therefore need different names.
 */
#include "pdf/convert/Folvane.FlowFrame.h"
#include "pdf/convert/Folvane.Typesetter.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/write/Folvane.Writer.h"
#include "platform/testing/FvTestUtil.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The words are parted by single blanks because GreedyLines splits on whitespace and joins with
// one blank; a double blank would make the expected lines differ from this text. The umlauts and ß
// take the comparison beyond ASCII.
const QString kWords = QStringLiteral(
    "The quick brown fox jumps over the lazy dog while seven wizards quietly hex bold jam "
    "pickles; Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich und weiter.");

TpdfFlowStyle Style(const QString& AFont, double ASize) {
  TpdfFlowStyle s = TpdfFlowStyle::Default();
  s.Font = AFont;
  s.Size = ASize;
  return s;
}

// The document lives only in this function, so callers work on the saved file and get its path
// back. A second call with the same name would write to the same path.
QString SaveFlow(TpdfFlowDocument& AFlow, const QString& AName) {
  TpdfDocument doc;
  PdfFlowToDocument(AFlow, doc);
  const QString path = FvTestTempDir() + QLatin1Char('/') + AName;
  doc.SaveToFile(path);
  return path;
}

// A failed run is recorded but does not end the test: the function returns a value, which gtest's
// ASSERT macros do not permit. Callers go on with whatever the tool printed, possibly nothing.
QString Tool(const QString& AProgram, const QStringList& AArgs) {
  const TFvToolResult r = FvTestRunTool(AProgram, AArgs);
  EXPECT_EQ(r.ExitCode, 0) << AProgram.toStdString() << ": " << r.Stderr.toStdString();
  return QString::fromUtf8(r.Stdout);
}

// Lines of pdftotext -bbox-layout: words joined, with the top of each line.
struct TToolLine {
  QString Text;
  // Measured downwards from the top edge of the page, as pdftotext reports it, unlike PDF's own
  // upward coordinates.
  double YMin = 0;
  double XMin = 0;
};
std::vector<TToolLine> ToolLines(const QString& APdf) {
  const QString html = Tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), APdf, QStringLiteral("-")});
  std::vector<TToolLine> out;
  // The dot must also match newlines because a line element spreads its words over several rows of
  // output. The lazy group stops at the first closing tag, so two lines never merge into one
  // match.
  static const QRegularExpression line(QStringLiteral(R"re(<line xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>(.*?)</line>)re"),
                                       QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression word(QStringLiteral(R"re(<word[^>]*>([^<]*)</word>)re"));
  for (auto m = line.globalMatch(html); m.hasNext();) {
    const auto lm = m.next();
    QStringList words;
    for (auto w = word.globalMatch(lm.captured(3)); w.hasNext();) words << w.next().captured(1);
    // The captures are swapped on purpose: the pattern finds xMin first, while the struct holds
    // YMin before XMin.
    out.push_back({words.join(QLatin1Char(' ')).replace(QStringLiteral("&amp;"), QStringLiteral("&")),
                   lm.captured(2).toDouble(), lm.captured(1).toDouble()});
  }
  return out;
}

// The greedy fill computed from the font file's advance widths with fontTools.
QStringList GreedyLines(const QString& AFamily, double ASize, double AWidth, const QString& AText) {
  const QString file = Tool(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"), AFamily});
  const QString script = QStringLiteral(
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f=TTFont(sys.argv[1]); cmap=f.getBestCmap(); hm=f['hmtx']; upm=f['head'].unitsPerEm\n"
      "size=float(sys.argv[2]); width=float(sys.argv[3])\n"
      "w=lambda s: sum(hm[cmap[ord(c)]][0] for c in s)*size/upm\n"
      "lines=[]; cur=[]; run=0.0\n"
      "for word in sys.argv[4].split():\n"
      "  ww=w(word)\n"
      "  if cur and run+ww>width: lines.append(' '.join(cur)); cur=[]; run=0.0\n"
      "  cur.append(word); run+=ww+w(' ')\n"
      "lines.append(' '.join(cur))\n"
      "print('\\n'.join(lines))\n");
  // The system interpreter: the packaged fontTools lives there.
  const QString out = Tool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file, QString::number(ASize),
                                                       QString::number(AWidth), AText});
  // Without trimming, the newline that print adds would count as one more, empty line.
  return out.trimmed().split(QLatin1Char('\n'));
}

struct TBreakCase {
  const char* Name;
  const char* Family;
  double Size;
  // Width of the text column, not of the page; the test adds the margins.
  double Width;
};

class FlowBreaking : public ::testing::TestWithParam<TBreakCase> {};

TEST_P(FlowBreaking, MatchesGreedyFillAndPositions) {
  FV_REQUIRE_TOOL("pdftotext");
  FV_REQUIRE_TOOL("python3");
  FV_REQUIRE_TOOL("fc-match");
  const TBreakCase& c = GetParam();
  TpdfFlowDocument flow;
  // Makes the space between the margins exactly c.Width, the same number GreedyLines receives.
  flow.PageWidth = c.Width + flow.MarginLeft + flow.MarginRight;
  TpdfFlowBlock* p = flow.AddParagraph();
  // With a factor of 1 the distance between lines is the bare font height, which is compared
  // below.
  p->LineSpacing = 1.0;
  p->AddText(kWords, Style(QString::fromUtf8(c.Family), c.Size));
  const QString pdf = SaveFlow(flow, QStringLiteral("break-%1.pdf").arg(QString::fromUtf8(c.Name)));
  const QStringList expected = GreedyLines(QString::fromUtf8(c.Family), c.Size, c.Width, kWords);
  const std::vector<TToolLine> lines = ToolLines(pdf);
  // Has to stop the test on a mismatch, since the loop uses one index for both lists and the last
  // check reads lines[0]. Splitting always yields at least one expected line, so equal sizes also
  // mean that lines is not empty.
  ASSERT_EQ(lines.size(), size_t(expected.size()));

  // Line pitch from the font's own metrics; every line starts at the left margin.
  TpdfWriterFonts fonts;
  TpdfWriterFont* f = fonts.System(QString::fromUtf8(c.Family));
  // The greater of the font's line height and its ascent plus descent. The descent may be stored
  // as a negative number, hence the absolute value.
  const double h = std::max(f->LineHeight(c.Size), f->Ascent(c.Size) + std::abs(f->Descent(c.Size)));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].Text, expected[qsizetype(i)]) << i;
    EXPECT_NEAR(lines[i].XMin, flow.MarginLeft, 1.0) << i;
    if (i > 0) {
      EXPECT_NEAR(lines[i].YMin - lines[i - 1].YMin, h, 0.6) << i;
    }
  }
  // Space left over in the line height is halved above and below the text. With h 13, ascent 10
  // and descent 2, the first line starts 0.5 below the margin. The tolerance is wider than for the
  // pitch because this compares an absolute position with the box top the tool reports.
  EXPECT_NEAR(lines[0].YMin, flow.MarginTop + (h - f->Ascent(c.Size) - std::abs(f->Descent(c.Size))) / 2, 3.0);
}

// The names serve as gtest suffixes, which allow no blanks, and also keep the four saved files
// apart.
INSTANTIATE_TEST_SUITE_P(Fonts, FlowBreaking,
                         ::testing::Values(TBreakCase{"LiberationSans11", "Liberation Sans", 11, 250},
                                           TBreakCase{"LiberationSans14", "Liberation Sans", 14, 330},
                                           TBreakCase{"Carlito11", "Carlito", 11, 200},
                                           TBreakCase{"Carlito9", "Carlito", 9, 310}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A document using most features: judged by qpdf, pdffonts and the link annotations.
TEST(Flow, DocumentPassesTools) {
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdffonts");
  TpdfFlowDocument flow;
  flow.Title = QStringLiteral("Flusstext");
  TpdfFlowBlock* p = flow.AddParagraph();
  p->Align = faJustify;
  p->Shading = {0.9, 0.9, 1};
  // The blank after each copy keeps the last word of one from joining the first word of the next.
  for (int i = 0; i < 40; ++i) p->AddText(kWords + QLatin1Char(' '), Style(QStringLiteral("Carlito"), 11));
  TpdfFlowStyle link = Style(QStringLiteral("Liberation Sans"), 11);
  link.Link = QStringLiteral("https://example.org/a");
  link.Underline = true;
  TpdfFlowBlock* q = flow.AddParagraph();
  q->ListLabel = QStringLiteral("1.");
  q->AddText(QStringLiteral("zwei Wörter"), link);
  flow.Blocks.push_back(std::make_unique<TpdfFlowBlock>(fbRule));
  auto table = std::make_unique<TpdfFlowBlock>(fbTable);
  table->Rows->emplace_back();
  for (int c = 0; c < 3; ++c) {
    auto cell = std::make_unique<TpdfFlowCell>();
    cell->Blocks.push_back(std::make_unique<TpdfFlowBlock>(fbParagraph));
    cell->Blocks.back()->AddText(QStringLiteral("Zelle %1").arg(c), Style(QStringLiteral("Liberation Serif"), 10));
    table->Rows->back().push_back(std::move(cell));
  }
  flow.Blocks.push_back(std::move(table));
  const QString pdf = SaveFlow(flow, QStringLiteral("tools.pdf"));

  Tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
  const QStringList fontLines = Tool(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_GE(fontLines.size(), 5);  // header, rule, at least three fonts
  // The first two lines are the heading and its rule, so five lines mean three fonts.
  for (qsizetype i = 2; i < fontLines.size(); ++i) {
    // Columns are counted from the end because a font type such as "CID TrueType" contains a blank
    // and shifts those after it. The last two are the object number and generation, which puts uni
    // at size - 3.
    const QStringList cols = fontLines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(cols.size(), 7);
    EXPECT_TRUE(cols[0].contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")))) << fontLines[i].toStdString();
    // emb sub uni are the three yes/no columns before the object number
    EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")) << fontLines[i].toStdString();
    EXPECT_EQ(cols[cols.size() - 4], QStringLiteral("yes")) << fontLines[i].toStdString();
    EXPECT_EQ(cols[cols.size() - 3], QStringLiteral("yes")) << fontLines[i].toStdString();
  }
  const QByteArray json = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), pdf}).Stdout;
  // The link was added as one run of two words, and each word gets its own annotation. The u: is
  // the mark qpdf's JSON puts before text strings.
  EXPECT_EQ(json.count("\"/URI\": \"u:https://example.org/a\""), 2) << "one link per word";
  EXPECT_TRUE(Tool(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Flusstext")));
}

TEST(Flow, EmptyFlowGivesOnePageAndPageBreakSizes) {
  TpdfFlowDocument flow;
  TpdfDocument doc;
  PdfFlowToDocument(flow, doc);
  EXPECT_EQ(doc.PageCount(), 1);

  TpdfFlowDocument sized;
  auto br = std::make_unique<TpdfFlowBlock>(fbPageBreak);
  br->PageWidth = 300;
  br->PageHeight = 400;
  sized.Blocks.push_back(std::move(br));
  // Only the width is given here. The last page is still expected at 300 x 400, so half a size
  // does not replace the one in force.
  auto half = std::make_unique<TpdfFlowBlock>(fbPageBreak);
  half->PageWidth = 100;
  sized.Blocks.push_back(std::move(half));
  TpdfDocument doc2;
  PdfFlowToDocument(sized, doc2);
  // One page before the first break and one after each of the two.
  ASSERT_EQ(doc2.PageCount(), 3);
  EXPECT_DOUBLE_EQ(doc2.GetPage(2)->MediaBox().Right, 300);
  EXPECT_DOUBLE_EQ(doc2.GetPage(2)->MediaBox().Top, 400);
}

TEST(Flow, PiecesLinesAndHeights) {
  TpdfFlowDocument flow;
  TpdfDocument doc;
  TSetter s(&flow, &doc);
  TpdfFlowBlock p(fbParagraph);
  TpdfFlowRun tab;
  tab.Kind = frTab;
  tab.Style = Style(QStringLiteral("Liberation Sans"), 10);
  p.Runs.push_back(tab);
  // The first run was copied into the list, so it keeps size 10. The expected widths do not simply
  // scale with the size: 24 at 10 points, 28 at 14.
  tab.Style.Size = 14;
  p.Runs.push_back(tab);
  p.AddText(QStringLiteral("  a"), Style(QStringLiteral("Liberation Sans"), 10));
  auto pieces = s.BuildPieces(p);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_DOUBLE_EQ(pieces[0].Width, 24);
  EXPECT_DOUBLE_EQ(pieces[1].Width, 28);
  EXPECT_FALSE(pieces[1].Space);  // blanks after a tab are dropped

  // Two breaks in a row give one line break; a trailing break leaves an empty last line.
  TpdfFlowBlock b(fbParagraph);
  b.AddText(QStringLiteral("x"), TpdfFlowStyle::Default());
  TpdfFlowRun br;
  br.Kind = frBreak;
  b.Runs.push_back(br);
  b.Runs.push_back(br);
  b.AddText(QStringLiteral("y"), TpdfFlowStyle::Default());
  b.Runs.push_back(br);
  const auto lines = s.BreakLines(s.BuildPieces(b), 500, 0);
  ASSERT_EQ(lines.size(), 3u);
  // First and Last are both inclusive, so a line without pieces has Last one below First. Code
  // that walks a line must cope with that.
  EXPECT_EQ(lines[2].Last, lines[2].First - 1);
  EXPECT_TRUE(lines[2].EndsParagraph);

  // An empty paragraph measures one default line at 11 points.
  TpdfFlowBlock empty(fbParagraph);
  empty.SpaceBefore = 2;
  empty.SpaceAfter = 3;
  TpdfWriterFonts fonts;
  const double lh = s.FontFor(TpdfFlowStyle::Default())->LineHeight(11);
  // The 5 is the space before and after, 2 + 3, and 1.15 is the spacing of a paragraph that sets
  // none. A line height of 12 would give 5 + 13.8 = 18.8.
  EXPECT_NEAR(s.BlockHeight(empty, 400), 5 + lh * 1.15, 1e-9);

  // An unreadable picture of unknown size is left out, not fatal.
  TpdfFlowBlock pic(fbParagraph);
  TpdfFlowRun img;
  img.Kind = frImage;
  img.Image = QByteArray("GIF89a not supported");
  pic.Runs.push_back(img);
  EXPECT_TRUE(s.BuildPieces(pic).empty());
}

// Each cell starts with one paragraph as Blocks[0]; tests that nest a table push it behind that
// paragraph. The caller owns the result.
std::unique_ptr<TpdfFlowBlock> TableOf(int ARows, int ACols, const QString& AText) {
  auto t = std::make_unique<TpdfFlowBlock>(fbTable);
  for (int r = 0; r < ARows; ++r) {
    t->Rows->emplace_back();
    for (int c = 0; c < ACols; ++c) {
      auto cell = std::make_unique<TpdfFlowCell>();
      cell->Blocks.push_back(std::make_unique<TpdfFlowBlock>(fbParagraph));
      cell->Blocks.back()->AddText(AText, Style(QStringLiteral("Liberation Sans"), 10));
      t->Rows->back().push_back(std::move(cell));
    }
  }
  return t;
}

// A nested table is drawn inside its cell; a row taller than the page continues on later pages.
TEST(Flow, NestedTablesAndTallRows) {
  FV_REQUIRE_TOOL("pdftotext");
  TpdfFlowDocument flow;
  auto outer = TableOf(1, 2, QStringLiteral("aussen"));
  (*outer->Rows)[0][1]->Blocks.push_back(TableOf(1, 1, QStringLiteral("innen")));
  outer->ColumnWidths = {300, 300};  // scaled down to the content width
  flow.Blocks.push_back(std::move(outer));
  QString longText;
  // The numbered words make the end recognisable: finding Wort1999 shows that the one tall row was
  // carried on to its last word.
  for (int i = 0; i < 2000; ++i) longText += QStringLiteral("Wort%1 ").arg(i);
  flow.Blocks.push_back(TableOf(1, 1, longText));
  const QString pdf = SaveFlow(flow, QStringLiteral("tables.pdf"));
  const std::vector<TToolLine> lines = ToolLines(pdf);
  bool inner = false, last = false;
  const double content = flow.PageWidth - flow.MarginLeft - flow.MarginRight;
  for (const TToolLine& l : lines) {
    if (l.Text == QStringLiteral("innen")) {
      inner = true;
      // The outer columns are equal, so after scaling the second begins at half the content width.
      // Each cell padding is 4, one from the outer cell and one from the inner.
      EXPECT_NEAR(l.XMin, flow.MarginLeft + content / 2 + 8, 1.0);  // two cell paddings in
    }
    if (l.Text.contains(QStringLiteral("Wort1999"))) last = true;
    EXPECT_LT(l.YMin, flow.PageHeight) << l.Text.toStdString();
  }
  EXPECT_TRUE(inner);
  EXPECT_TRUE(last);
  EXPECT_GE(TpdfDocument::LoadFromFile(pdf)->PageCount(), 2);
}

TEST(Flow, HostileNestingEndsQuickly) {
  TpdfFlowDocument flow;
  auto root = TableOf(1, 1, QStringLiteral("x"));
  TpdfFlowBlock* cur = root.get();
  // Builds a chain 5000 tables deep, each inside the only cell of the one before. The raw pointer
  // is taken before the move, because next is empty afterwards, and it stays valid as the parent
  // cell now owns the table.
  for (int i = 0; i < 5000; ++i) {
    auto next = TableOf(1, 1, QStringLiteral("y"));
    TpdfFlowBlock* raw = next.get();
    (*cur->Rows)[0][0]->Blocks.push_back(std::move(next));
    cur = raw;
  }
  flow.Blocks.push_back(std::move(root));
  TpdfDocument doc;
  PdfFlowToDocument(flow, doc);
  EXPECT_EQ(doc.PageCount(), 1);
}

TEST(Flow, FrameSetterMeasuresAndDraws) {
  TpdfDocument doc;
  TpdfWriterFonts fonts;
  TpdfPage* page = doc.InsertPage(0, TpdfRect::Create(0, 0, 400, 400));
  TpdfCanvas canvas(&fonts, page);
  TpdfFlowFrameSetter frame(&doc, &fonts);
  TpdfFlowBlock para(fbParagraph), rule(fbRule), empty(fbParagraph);
  para.AddText(QStringLiteral("Hallo Rahmen"), Style(QStringLiteral("Liberation Sans"), 12));
  EXPECT_EQ(frame.Measure({}, 200), 0);
  const double withRule = frame.Measure({&para, &rule}, 200);
  // A rule adds exactly 12 to the height, whatever stands before it.
  EXPECT_DOUBLE_EQ(withRule - frame.Measure({&para}, 200), 12);
  EXPECT_GT(frame.Measure({&empty}, 200), 0);
  frame.Draw(&canvas, 0, 400, {&para, &rule}, 20, 30, 200);
  // Tj and TJ are PDF's two common operators for showing text; either proves that the paragraph
  // was drawn.
  EXPECT_TRUE(canvas.Content().contains("Tj") || canvas.Content().contains("TJ"));
  canvas.Line(0, 0, 1, 1);  // still usable
  frame.Finish();
  // Finish closes the frame setter: drawing after it must raise an error instead of adding
  // content.
  EXPECT_THROW(frame.Draw(&canvas, 0, 400, {&para}, 20, 30, 200), EpdfError);
}

}  // namespace
