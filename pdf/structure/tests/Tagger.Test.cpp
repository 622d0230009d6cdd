// Page analysis: the thresholds as one table, the twin LibreOffice exports against pdfinfo,
// lines against pdftotext -bbox-layout, the work budget of table and marker search, and the
// page layout result.
#include "StructOracle.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.Layout.h"
#include "pdf/structure/Folvane.Tagger.h"
#include "pdf/text/Folvane.Text.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace fvtag;

namespace {

// Runs every stage over all pages of the document.
std::unique_ptr<TTagger> Analyse(TpdfDocument& ADoc)
{
  // The tagger, like the extractor below, is given the bare document pointer, so callers hold ADoc
  // for as long as they use the result.
  auto tagger = std::make_unique<TTagger>(&ADoc, TpdfAutoTagOptions::Default());
  TpdfTextExtractor extractor(&ADoc);
  for (int32_t i = 0; i < ADoc.PageCount(); ++i) {
    // The stages build on each other page by page: the scan records the operators, BuildLines
    // makes lines with the extractor's help, and BuildBlocks groups those lines.
    TPageInfo* page = tagger->AddPage(i);
    tagger->ScanPage(page, ADoc.GetPage(i));
    tagger->BuildLines(page, ADoc.GetPage(i), &extractor);
    tagger->BuildBlocks(page);
  }
  // Classify takes no page and runs once, after the last page has its blocks. Inside the loop it
  // would judge block kinds while later pages are still empty.
  tagger->Classify();
  return tagger;
}

// A page of Helvetica text pieces: each "x y size text".
std::unique_ptr<TpdfDocument> TextPage(const std::vector<std::tuple<double, double, double, QByteArray>>& APieces,
                                       const QByteArray& AExtra = QByteArray())
{
  // Extra content comes first, so rules are painted before the words. The pieces then keep the
  // order given, which matters: line building follows content order, as the BackwardsSplits case
  // shows.
  QByteArray content = AExtra;
  for (const auto& [x, y, size, text] : APieces)
    content += "BT /F1 " + QByteArray::number(size) + " Tf " + QByteArray::number(x) + " " + QByteArray::number(y) + " Td (" +
               text + ") Tj ET\n";
  TTestPdf pdf;
  pdf.AddPage(content, "<< /Font << /F1 " + TestHelvetica() + " >> >>");
  return pdf.Load();
}

// One line as BuildLines would leave it, reduced to what the block rules look at. Top is the upper
// edge in PDF space, where y grows upwards, so a following line has a smaller Top.
struct TSynthLine {
  double Top;
  double Left;
  double Size;
  bool Bold;
  const char* Text;
  double Height = 0;  // 0: the size
  double Width = 300;
};

// Blocks of synthetic lines on one 612 × 792 page, classified: "P H1 LI …".
QString SynthBlocks(const std::vector<TSynthLine>& ALines)
{
  // Scanning and line building are bypassed: the page is empty and its lines are put in by hand.
  // That lets a case set a gap or indent exactly, without font metrics in between.
  TTestPdf pdf;
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  TTagger tagger(doc.get(), TpdfAutoTagOptions::Default());
  TPageInfo* page = tagger.AddPage(0);
  for (const TSynthLine& s : ALines) {
    auto l = std::make_unique<TLine>();
    const double h = s.Height > 0 ? s.Height : s.Size;
    // The box hangs down from Top. A line at 700 with size 10 covers 690 to 700, so a next line
    // with Top 684 leaves a gap of 6, exactly 0.6 × size, and one at 683.5 leaves 6.5.
    l->Box = TpdfRect{s.Left, s.Top - h, s.Left + s.Width, s.Top};
    l->Size = s.Size;
    l->Bold = s.Bold;
    l->Text = QString::fromUtf8(s.Text);
    page->Lines.push_back(std::move(l));
  }
  tagger.BuildBlocks(page);
  tagger.Classify();
  QStringList out;
  // Indexed by b->Kind below, so the names must stand in the order of the block kind enumerators.
  // A new kind needs its entry here, or the lookup reads a wrong name or runs past the array.
  static const char* const kinds[] = {"P", "H", "LI", "Figure", "Artifact", "Table", "Cell"};
  for (const auto& b : page->Blocks)
    out << QString::fromLatin1(kinds[b->Kind]) + (b->Kind == bkH ? QString::number(b->Level) : QString());
  return out.join(u' ');
}

// Takes the document by value, which keeps it alive until the lines are counted. Only the first
// page is looked at.
QString LineCount(std::unique_ptr<TpdfDocument> ADoc)
{
  auto tagger = Analyse(*ADoc);
  return QStringLiteral("%1 lines").arg(tagger->Pages()[0]->Lines.size());
}

// A ruled 2 × 2 grid (rules as thin filled rectangles) with a word per cell and an extra
// vertical rule AExtra units right of the middle one.
QString GridColumns(double AExtra)
{
  // Horizontal rules are 200 × 0.5 at y 700, 650 and 600, vertical ones 0.5 × 100 at x 100, 200
  // and 300. Without the extra rule this bounds two columns and two rows.
  QByteArray rules;
  for (double y : {700.0, 650.0, 600.0}) rules += "100 " + QByteArray::number(y) + " 200 0.5 re f\n";
  for (double x : {100.0, 200.0, 300.0}) rules += QByteArray::number(x) + " 600 0.5 100 re f\n";
  // The rule is as thick as the middle one, so AExtra is the distance between both left edges and
  // both centres. At 201.5 the two merge and leave two columns; at 201.7 a third, very narrow
  // column appears, although no word stands in it.
  rules += QByteArray::number(200 + AExtra) + " 600 0.5 100 re f\n";
  auto doc = TextPage({{110, 680, 10, "Eins"}, {220, 680, 10, "Zwei"}, {110, 630, 10, "Drei"}, {220, 630, 10, "Vier"}}, rules);
  auto tagger = Analyse(*doc);
  const auto& tables = tagger->Pages()[0]->Tables;
  return tables.empty() ? QStringLiteral("no table") : QStringLiteral("cols %1").arg(tables[0]->Cols);
}

QString Label(const char* AText)
{
  int32_t length = 0;
  // The length comes back by reference and counts the label with its punctuation but not the space
  // after it: "1. Einleitung" gives 2, "12) Punkt" gives 3. It is printed only when a label was
  // found.
  const bool label = IsListLabel(QString::fromUtf8(AText), length);
  return label ? QStringLiteral("label %1").arg(length) : QStringLiteral("no label");
}

QString PageNumber(const char* AText) { return IsPageNumber(QString::fromUtf8(AText)) ? "page number" : "text"; }

// Long on purpose: the short titles in the heading cases must not outweigh it, so that its 10
// points become the size that headings are measured against.
const char* kBody = "Ein langer Absatz in der Grundschrift, der das Gewicht der Schriftgröße bestimmt und "
                    "damit die Größe des Fließtexts festlegt, an der Überschriften gemessen werden.";

// Run is a callable rather than a finished result, so the document is built and analysed inside
// the test body and not while the cases are being registered.
struct TThresholdCase {
  const char* Name;
  std::function<QString()> Run;
  const char* Expected;
};

class PdfTaggerThresholdTest : public testing::TestWithParam<TThresholdCase> {};

}  // namespace

// The left side is a std::string, so the comparison with the const char* goes by content and not
// by address.
TEST_P(PdfTaggerThresholdTest, Holds) { EXPECT_EQ(GetParam().Run().toStdString(), GetParam().Expected); }

// The last argument turns Name into the test name. GoogleTest wants such names unique and made of
// letters, digits and underscores, hence 3_9 for 3.9. In the gap cases 6.67 is the width of a
// Helvetica "A" at 10 points: the first piece ends at 78.67, so the second starts exactly 24 or 26
// units later, on either side of the limit of 25.
INSTANTIATE_TEST_SUITE_P(
    Tagger, PdfTaggerThresholdTest,
    testing::ValuesIn(std::vector<TThresholdCase>{
        // Lines: centres closer than 0.4 × size join; gaps below 2.5 × size join.
        {"CentreOffBy3_9Joins", [] { return LineCount(TextPage({{72, 700, 10, "A"}, {90, 703.9, 10, "B"}})); }, "1 lines"},
        {"CentreOffBy4Splits", [] { return LineCount(TextPage({{72, 700, 10, "A"}, {90, 704, 10, "B"}})); }, "2 lines"},
        {"Gap24Joins", [] { return LineCount(TextPage({{72, 700, 10, "A"}, {72 + 6.67 + 24, 700, 10, "B"}})); }, "1 lines"},
        {"Gap26Splits", [] { return LineCount(TextPage({{72, 700, 10, "A"}, {72 + 6.67 + 26, 700, 10, "B"}})); }, "2 lines"},
        {"BackwardsSplits", [] { return LineCount(TextPage({{90, 700, 10, "B"}, {72, 700, 10, "A"}})); }, "2 lines"},
        // Rules 1.5 apart are one edge, 1.7 apart two.
        {"Rules1_5OneEdge", [] { return GridColumns(1.5); }, "cols 2"},
        {"Rules1_7TwoEdges", [] { return GridColumns(1.7); }, "cols 3"},
        // Blocks: a vertical gap up to 0.6 × size continues, an indent up to 1.5 × size too.
        {"Gap6OneBlock", [] { return SynthBlocks({{700, 72, 10, false, "eins"}, {684, 72, 10, false, "zwei"}}); }, "P"},
        {"Gap6_5TwoBlocks", [] { return SynthBlocks({{700, 72, 10, false, "eins"}, {683.5, 72, 10, false, "zwei"}}); }, "P P"},
        {"Indent15OneBlock", [] { return SynthBlocks({{700, 72, 10, false, "eins"}, {688, 87, 10, false, "zwei"}}); }, "P"},
        {"Indent15_5TwoBlocks", [] { return SynthBlocks({{700, 72, 10, false, "eins"}, {688, 87.5, 10, false, "zwei"}}); }, "P P"},
        {"BoldStartsBlock", [] { return SynthBlocks({{700, 72, 10, true, "eins"}, {688, 72, 10, false, "zwei"}}); }, "H1 P"},
        {"LabelOpensListItem",
         [] { return SynthBlocks({{700, 72, 10, false, "1. Einleitung"}, {688, 72, 10, false, "weiter"}, {676, 72, 10, false, "2. Ende"}}); },
         "LI LI"},
        // A line that widens its column while its band is gathered must not leave a later line
        // of that band without a column (that indexed out of range on real pages).
        {"WidenedColumnKeepsLines",
         [] {
           // The boxes span 10–100 and 130–200 in the upper band, 50–128 and 127–180 in the lower.
           // Line x stretches the first column from 100 to 128, past the left edge of y at 127, so
           // y now touches both columns. It must still end up in a block, which makes four.
           return SynthBlocks({{700, 10, 10, false, "a", 0, 90}, {700, 130, 10, false, "b", 0, 70},
                               {680, 50, 10, false, "x", 0, 78}, {679, 127, 10, false, "y", 0, 53}});
         },
         "P P P P"},
        // Headings against a 10-point body.
        {"Size11_8IsHeading", [] { return SynthBlocks({{700, 72, 11.8, false, "Titel"}, {650, 72, 10, false, kBody}}); }, "H1 P"},
        {"Size11_7IsNot", [] { return SynthBlocks({{700, 72, 11.7, false, "Titel"}, {650, 72, 10, false, kBody}}); }, "P P"},
        {"BoldColonIsHeading", [] { return SynthBlocks({{700, 72, 9.8, true, "Titel:"}, {650, 72, 10, false, kBody}}); }, "H1 P"},
        {"BoldDotIsNot", [] { return SynthBlocks({{700, 72, 9.8, true, "Titel."}, {650, 72, 10, false, kBody}}); }, "P P"},
        {"FourLinesNeverHeading",
         [] {
           // The lines touch, since 700 − 20 = 680 and so on, and form a single block. At twice
           // the body size it would pass as a heading by size, but four lines rule that out.
           return SynthBlocks({{700, 72, 20, false, "a b"}, {680, 72, 20, false, "c d"}, {660, 72, 20, false, "e f"},
                               {640, 72, 20, false, "g h"}, {600, 72, 10, false, kBody}});
         },
         "P P"},
        {"LevelsNeverSkip",
         [] {
           // By size alone 24, 18 and 14 would rank 1, 2 and 3, and the page would open with level
           // 3. The first heading must start at level 1 instead, the largest is level 1 as well,
           // and the middle one follows as level 2.
           return SynthBlocks({{700, 72, 14, false, "Klein"}, {650, 72, 24, false, "Groß"}, {600, 72, 18, false, "Mittel"},
                               {550, 72, 10, false, kBody}});
         },
         "H1 H1 H2 P"},
        {"FooterPageNumberIsArtifact", [] { return SynthBlocks({{700, 72, 10, false, kBody}, {40, 72, 10, false, "12.03.2024"}}); },
         "P Artifact"},
        // Page-number texts.
        {"SeiteVon", [] { return PageNumber("Seite 3 von 12"); }, "page number"},
        {"PageOf", [] { return PageNumber("page 4 of 10"); }, "page number"},
        {"Dashes", [] { return PageNumber("- 5 -"); }, "page number"},
        {"Slash", [] { return PageNumber("12/40"); }, "page number"},
        {"Parens", [] { return PageNumber("(3)"); }, "page number"},
        {"Roman", [] { return PageNumber("Seite III"); }, "text"},
        {"Kapitel", [] { return PageNumber("Kapitel 3"); }, "text"},
        {"EmptyText", [] { return PageNumber(""); }, "text"},
        // List labels.
        {"Digit", [] { return Label("1. Einleitung"); }, "label 2"},
        {"TwoDigitsParen", [] { return Label("12) Punkt"); }, "label 3"},
        {"Letter", [] { return Label("a) Punkt"); }, "label 2"},
        {"Roman4", [] { return Label("iv. Punkt"); }, "label 3"},
        {"DigitLetter", [] { return Label("3a) Punkt"); }, "label 3"},
        {"Bullet", [] { return Label("\u2022 Punkt"); }, "label 1"},
        {"Decimal", [] { return Label("1.5 Liter"); }, "no label"},
        {"Year", [] { return Label("2024.Bericht"); }, "no label"},
        {"Abbreviation", [] { return Label("Nr. 5"); }, "no label"},
        {"Doctor", [] { return Label("Dr. Meier"); }, "no label"},
    }),
    [](const auto& I) { return std::string(I.param.Name); });

// ------------------------------------------------------------------------------ twins

namespace {

// Both sides of each text comparison go through this one function, so that spacing is levelled in
// the same way for our text and for the tools' text.
QString Fold(const QString& AText) { return FoldSpace(AText); }

// Walks the tree depth first and appends the text as it stands, with no separator between pieces.
// Kids that are neither text nor element add nothing.
void CollectNodeText(const TStructNode& ANode, QString& AOut)
{
  for (const auto& k : ANode.Kids) {
    if (k->Kind == TStructNode::nkText) AOut += k->Text;
    if (k->Kind == TStructNode::nkElement) CollectNodeText(*k, AOut);
  }
}

QString NodeText(const TStructNode& ANode)
{
  QString s;
  CollectNodeText(ANode, s);
  // Folding waits until the whole text is collected, so that spaces meeting at the border of two
  // pieces are folded together.
  return Fold(s);
}

// Entries have the form "name value". For "/RowSpan 2" the value starts at index 9, after the name
// and one space, which gives 2. The space in the prefix keeps a longer name with the same
// beginning from matching. A missing attribute gives 1, the default for both spans in PDF.
int Attribute(const TStructNode& ANode, const QString& AName)
{
  for (const QString& a : ANode.Attributes)
    if (a.startsWith(AName + u' ')) return a.mid(AName.size() + 1).toInt();
  return 1;
}

// The tagged twin as pdfinfo shows it, one line per block in reading order.
void ExpectedBlocks(const TStructNode& ANode, QStringList& AOut)
{
  static const QRegularExpression heading(QStringLiteral("^H([1-6])$"));
  for (const auto& k : ANode.Kids) {
    if (k->Kind != TStructNode::nkElement) continue;
    const QString& t = k->Type;
    if (heading.match(t).hasMatch() || t == u"P" || t == u"LI") {
      // An empty paragraph (a page break) shows nothing to analyse.
      if (t == u"P" && NodeText(*k).isEmpty()) continue;
      // The whole subtree goes into one entry and is not descended into again. Whatever is nested
      // in a list item, its label included, therefore shows up in that item's line and gets none
      // of its own.
      AOut << t + u':' + NodeText(*k);
    } else if (t == u"Figure") {
      AOut << QStringLiteral("Figure");
    } else if (t == u"Table") {
      std::vector<const TStructNode*> rows;
      // Rows may sit directly under the table or inside groups, so other elements are searched in
      // depth. A TR is not entered, which keeps the rows of a table nested in a cell out of this
      // one.
      std::function<void(const TStructNode&)> collect = [&](const TStructNode& N) {
        for (const auto& r : N.Kids)
          if (r->Type == u"TR")
            rows.push_back(r.get());
          else if (r->Kind == TStructNode::nkElement)
            collect(*r);
      };
      collect(*k);
      // Structure cells carry no column number, so it is worked out from the spans. taken[r][c] is
      // true once a cell covers that place. If the first cell of row 0 has RowSpan 2, taken[1][0]
      // is set too, and the first cell listed in row 1 moves on to column 1.
      std::vector<std::vector<bool>> taken(rows.size());
      for (size_t r = 0; r < rows.size(); ++r) {
        int c = 0;
        for (const auto& cell : rows[r]->Kids) {
          if (cell->Type != u"TH" && cell->Type != u"TD") continue;
          while (size_t(c) < taken[r].size() && taken[r][size_t(c)]) ++c;
          const int rs = Attribute(*cell, QStringLiteral("/RowSpan")), cs = Attribute(*cell, QStringLiteral("/ColSpan"));
          // A span reaching below the last row is cut off here, so no row outside the vector is
          // touched. The entry printed below still shows the span as the file gives it.
          for (int dr = 0; dr < rs && r + size_t(dr) < rows.size(); ++dr) {
            auto& row = taken[r + size_t(dr)];
            // Rows grow on demand, because the number of columns is not known beforehand and a row
            // span may reach a row before its own cells are read.
            if (row.size() < size_t(c + cs)) row.resize(size_t(c + cs), false);
            for (int dc = 0; dc < cs; ++dc) row[size_t(c + dc)] = true;
          }
          // A cell in the second row, first column, spanning two columns reads "TD 1,0 1x2:" and
          // then its text. OurBlocks must produce the same form, as the two lists are compared as
          // strings.
          AOut << QStringLiteral("%1 %2,%3 %4x%5:").arg(cell->Type).arg(r).arg(c).arg(rs).arg(cs) + NodeText(*cell);
          c += cs;
        }
      }
    } else {
      // Containers such as sections or lists leave no line of their own. Their kids are added in
      // place, which flattens the tree into reading order.
      ExpectedBlocks(*k, AOut);
    }
  }
}

// Our blocks of every page, tables in their place, artifacts left out.
QStringList OurBlocks(TTagger& ATagger)
{
  // Mirrors ExpectedBlocks entry by entry, so a change to the format of one needs the same change
  // in the other.
  QStringList out;
  for (const auto& page : ATagger.Pages())
    for (const auto& b : page->Blocks) {
      switch (b->Kind) {
      case bkP:
        out << QStringLiteral("P:") + Fold(b->Text);
        break;
      case bkH:
        out << QStringLiteral("H%1:").arg(b->Level) + Fold(b->Text);
        break;
      case bkListItem:
        out << QStringLiteral("LI:") + Fold(b->Text);
        break;
      case bkFigure:
        out << QStringLiteral("Figure");
        break;
      // The cells are blocks of the same page, tied to their table by its index. They are written
      // here, where the table stands, in the order in which they are stored, so that order has to
      // match the tagged rows and columns. A span below 1 is printed as 1, like the default in
      // Attribute.
      case bkTable:
        for (const auto& c : page->Blocks)
          if (c->Kind == bkCell && c->Table == b->Table)
            out << QStringLiteral("%1 %2,%3 %4x%5:")
                           .arg(c->IsTH ? "TH" : "TD")
                           .arg(c->Row)
                           .arg(c->Col)
                           .arg(std::max(1, c->RowSpan))
                           .arg(std::max(1, c->ColSpan)) +
                       Fold(c->Text);
        break;
      case bkArtifact:
      // Cells were already written with their table; adding them here would list them twice.
      case bkCell:
        break;
      }
    }
  return out;
}

}  // namespace

TEST(PdfTaggerTwinTest, UntaggedTwinMatchesTaggedStructure)
{
  FV_REQUIRE_TOOL("pdfinfo");
  const QString dir = QStringLiteral(FV_SOURCE_DIR "/pdf/structure/tests/data/twins/");
  const TFvToolResult info = FvTestRunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-struct-text"), dir + "twins-tagged.pdf"});
  // Stops the test at once, so that the output of a failed call is not parsed as an expected
  // structure.
  ASSERT_EQ(info.ExitCode, 0);
  QStringList expected;
  ExpectedBlocks(*ParsePdfinfoStruct(info.Stdout), expected);
  auto doc = TpdfDocument::LoadFromFile(dir + "twins-untagged.pdf");
  auto tagger = Analyse(*doc);
  // Joined into one string each, the lists show up as a line-by-line difference when they do not
  // match.
  EXPECT_EQ(OurBlocks(*tagger).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
  // The running header and the page numbers are artifacts on both pages.
  int artifacts = 0;
  // OurBlocks drops artifacts silently, so they are counted separately: a running header and a
  // page number on each of two pages make 4.
  for (const auto& page : tagger->Pages())
    for (const auto& b : page->Blocks) artifacts += b->Kind == bkArtifact;
  EXPECT_EQ(artifacts, 4);
}

// ------------------------------------------------------------------------------ pdftotext lines

namespace {

struct TToolLine {
  TpdfRect Box;
  QString Text;
};

std::vector<TToolLine> PdftotextLines(const QString& AFile)
{
  // Asks for page 1 only and for output on stdout. Output without any line element gives an empty
  // vector, which the caller rejects.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         QStringLiteral("-bbox-layout"), AFile, QStringLiteral("-")});
  static const QRegularExpression pageRe(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
  // The pattern is lazy, so each match ends at the first closing tag, and the dot also matches
  // line breaks because a line element holds its words on several rows.
  static const QRegularExpression lineRe(
      QStringLiteral("<line xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" xMax=\"([\\d.-]+)\" yMax=\"([\\d.-]+)\">(.*?)</line>"),
      QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression wordRe(QStringLiteral(">([^<]*)</word>"));
  const QString xml = QString::fromUtf8(r.Stdout);
  // pdftotext measures y from the top of the page, PDF from the bottom, so the height is needed to
  // flip the boxes.
  const double height = pageRe.match(xml).captured(2).toDouble();
  std::vector<TToolLine> lines;
  for (auto it = lineRe.globalMatch(xml); it.hasNext();) {
    const auto m = it.next();
    QString text;
    // The words are joined without a space between them; the comparison relies on Fold to level
    // the spacing with our own text.
    for (auto w = wordRe.globalMatch(m.captured(5)); w.hasNext();) text += w.next().captured(1);
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // The flip swaps the roles of the edges: yMax gives the bottom and yMin the top. On a page 792
    // high, yMin 80 and yMax 92 become bottom 700 and top 712.
    lines.push_back({TpdfRect{m.captured(1).toDouble(), height - m.captured(4).toDouble(), m.captured(3).toDouble(),
                              height - m.captured(2).toDouble()},
                     text});
  }
  return lines;
}

struct TLinesCase {
  const char* Name;
  const char* File;        // below the corpus, or "@" + a file below the structure test data
  double MinShare = 1.0;   // of pdftotext's lines that must have a match (accepted differences)
};

class PdfTaggerLinesTest : public testing::TestWithParam<TLinesCase> {};

}  // namespace

TEST_P(PdfTaggerLinesTest, AgreeWithPdftotext)
{
  FV_REQUIRE_TOOL("pdftotext");
  const QString name = QString::fromUtf8(GetParam().File);
  const QString file = name.startsWith(u'@') ? QStringLiteral(FV_SOURCE_DIR "/pdf/structure/tests/data/") + name.mid(1)
                                             : FvTestCorpusDir() + u'/' + name;
  if (!QFileInfo::exists(file)) FV_TEST_MISSING(file.toStdString() << " missing");
  auto doc = TpdfDocument::LoadFromFile(file);
  TTagger tagger(doc.get(), TpdfAutoTagOptions::Default());
  TpdfTextExtractor extractor(doc.get());
  // Only the first page is analysed, as in the pdftotext call, and only up to the lines.
  // BuildBlocks and Classify are left out because the lines themselves are under test.
  TPageInfo* page = tagger.AddPage(0);
  tagger.ScanPage(page, doc->GetPage(0));
  tagger.BuildLines(page, doc->GetPage(0), &extractor);
  // Lines in table cells count as lines too.
  std::vector<const TLine*> ours;
  // Lines marked as figure or assigned to a table are passed over here; text in tables is taken
  // from CellLines below.
  for (const auto& l : page->Lines)
    if (!l->Figure && l->Table < 0) ours.push_back(l.get());
  for (const auto& l : page->CellLines) ours.push_back(l.get());
  const auto tool = PdftotextLines(file);
  // An empty list would make the share below a division by zero and leave nothing to compare.
  ASSERT_FALSE(tool.empty());
  QStringList missing;
  for (const TToolLine& t : tool) {
    bool found = false;
    for (const TLine* l : ours)
      // Our heights come from the glyph quads, pdftotext's from ascent and descent: ours may
      // be up to a third taller but must enclose theirs within 1 pt.
      if (Fold(l->Text) == Fold(t.Text) && std::abs(l->Box.Left - t.Box.Left) <= 1 && std::abs(l->Box.Right - t.Box.Right) <= 1 &&
          l->Box.Bottom <= t.Box.Bottom + 1 && l->Box.Top >= t.Box.Top - 1 && l->Box.Height() <= 1.34 * t.Box.Height() + 1)
        found = true;
    if (!found) missing << QStringLiteral("\"%1\" at %2 %3 %4 %5").arg(t.Text).arg(t.Box.Left).arg(t.Box.Bottom).arg(t.Box.Right).arg(t.Box.Top);
  }
  // A limit of 0.33 accepts two unmatched lines out of three, since 1 − 2/3 is about 0.333. With
  // the default of 1.0 a single missing line fails the test.
  EXPECT_GE(1.0 - double(missing.size()) / double(tool.size()), GetParam().MinShare)
      << missing.size() << " of " << tool.size() << " pdftotext lines without a match:\n" << missing.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tagger, PdfTaggerLinesTest,
                         testing::ValuesIn(std::vector<TLinesCase>{
                             {"TwinUntagged", "@twins/twins-untagged.pdf"},
                             {"LibreOfficeStructure", "@libreoffice/structure.pdf"},
                             // pdftotext puts a bullet drawn by its own operator on a line of its own and a
                             // raised footnote mark too; our chaining joins both with the text beside them.
                             {"UaGeneral1", "veraPDF-corpus/PDF_UA-1/7.1 General/7.1-t01-pass-a.pdf", 0.5},
                             // A date and a page number drawn apart on one baseline: pdftotext joins them.
                             {"UaGeneral3", "veraPDF-corpus/PDF_UA-1/7.1 General/7.1-t03-pass-a.pdf", 0.33},
                         }),
                         [](const auto& I) { return std::string(I.param.Name); });

// ------------------------------------------------------------------------------ budgets

TEST(PdfTaggerBudgetTest, HundredThousandPathsEndWithNotes)
{
  // 50,000 horizontal and 50,000 vertical rules that all cross, and a line of text among them.
  QByteArray content;
  // Each pass adds two rules of 25 bytes, about 2.5 million bytes in all, so the buffer never has
  // to grow in the loop.
  content.reserve(4'000'000);
  for (int i = 0; i < 50000; ++i) {
    // The positions run from 100 to 349.995, inside the 100 to 400 that each rule covers, so every
    // horizontal rule crosses every vertical one. Three decimals keep neighbours 0.005 apart
    // distinct.
    const QByteArray p = QByteArray::number(100 + i * 0.005, 'f', 3);
    content += "100 " + p + " 300 0.5 re f\n";
    content += p + " 100 0.5 300 re f\n";
  }
  content += "BT /F1 10 Tf 120 250 Td (Text) Tj ET\n";
  TTestPdf pdf;
  pdf.AddPage(content, "<< /Font << /F1 " + TestHelvetica() + " >> >>");
  auto doc = pdf.Load();
  const auto layout = PdfAnalyzePageLayout(*doc, 0);
  // The text of the note is matched in full. It counts pages from 1, although the call above uses
  // index 0.
  EXPECT_TRUE(layout->Notes.contains(QStringLiteral("Seite 1: zu viele Linien; Tabellen wurden nicht erkannt.")))
      << layout->Notes.join(u'\n').toStdString();
  // Giving up on tables must not cost the page its text: the word between the rules still has to
  // arrive as a block.
  bool text = false;
  for (const TpdfLayoutBlock& b : layout->Blocks) text = text || b.Text == u"Text";
  EXPECT_TRUE(text);
}

TEST(PdfTaggerBudgetTest, MarkerSearchIsIndexedAndBudgeted)
{
  // 100,000 small squares in one column left of 40 lines: each line sees only its neighbours.
  QByteArray content;
  // The squares span x 60 to 64 and start at y 100 to just below 700. At steps of 0.006, a band 10
  // units high touches roughly 2,300 of the 100,000.
  for (int i = 0; i < 100000; ++i) content += "60 " + QByteArray::number(100 + i * 0.006, 'f', 3) + " 4 4 re f\n";
  // The words start at x 70, 6 units right of the squares, on baselines from 120 to 588, so each
  // line has squares beside it that can serve as its marker.
  for (int i = 0; i < 40; ++i) content += "BT /F1 10 Tf 70 " + QByteArray::number(120 + i * 12) + " Td (Punkt) Tj ET\n";
  TTestPdf pdf;
  pdf.AddPage(content, "<< /Font << /F1 " + TestHelvetica() + " >> >>");
  auto doc = pdf.Load();
  const auto layout = PdfAnalyzePageLayout(*doc, 0);
  int items = 0;
  for (const TpdfLayoutBlock& b : layout->Blocks) items += b.Kind == lkListItem;
  // Every line must find its marker and stay an item of its own; running out of budget on the way
  // or joining two lines would give fewer than 40.
  EXPECT_EQ(items, 40);
}

// ------------------------------------------------------------------------------ layout result

TEST(PdfLayoutTest, BlocksOpsAndBlockAt)
{
  // A heading, a paragraph on a background rectangle and a picture.
  TTestPdf pdf;
  // One pixel of 8-bit gray needs exactly one byte of data. The returned object number is what the
  // resources refer to as /Im1.
  const int32_t image = pdf.AddStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                      QByteArray(1, '\x80'));
  const QByteArray body = "BT /F1 10 Tf 72 600 Td (Ein Absatz mit genug Text fuer die Grundschrift der Seite.) Tj ET\n";
  // The gray rectangle covers 60 to 460 by 580 to 620 and so lies behind the paragraph at baseline
  // 600. The same image is drawn twice, at 200 × 100 and at 5 × 5, because only the large one
  // should count as a figure.
  pdf.AddPage("0.9 g 60 580 400 40 re f 0 g BT /F1 20 Tf 72 700 Td (Titel) Tj ET\n" + body +
                  "q 200 0 0 100 72 300 cm /Im1 Do Q\nq 5 0 0 5 500 50 cm /Im1 Do Q\n",
              "<< /Font << /F1 " + TestHelvetica() + " >> /XObject << /Im1 " + QByteArray::number(image) + " 0 R >> >>");
  auto doc = pdf.Load();
  const auto layout = PdfAnalyzePageLayout(*doc, 0);
  // The fixed indices below need at least five blocks, so a shorter list ends the test here.
  ASSERT_GE(layout->Blocks.size(), 5u);
  EXPECT_EQ(layout->Blocks[0].Kind, lkHeading);
  EXPECT_EQ(layout->Blocks[0].Level, 1);
  EXPECT_EQ(layout->Blocks[0].Text, QStringLiteral("Titel"));
  EXPECT_EQ(layout->Blocks[0].FontName, QStringLiteral("Helvetica"));
  EXPECT_EQ(layout->Blocks[1].Kind, lkParagraph);
  EXPECT_EQ(layout->Blocks[2].Kind, lkFigure);
  // An image fills the unit square, which the matrix scales by 200 × 100 and moves to 72, 300; the
  // far corner is therefore 272, 400.
  EXPECT_EQ(layout->Blocks[2].Box, (TpdfRect{72, 300, 272, 400}));
  // Loose graphics in content order: the background, then the small image.
  EXPECT_EQ(layout->Blocks[3].Kind, lkPath);
  EXPECT_EQ(layout->Blocks[4].Kind, lkImage);
  // Text wins over the background; 2 units outside still hit, 2.01 not.
  EXPECT_EQ(layout->BlockAt(TpdfPoint{100, 603}), 1);
  // This point is still inside the background but right of the words and below their baseline, so
  // the path is hit. BlockAt returns an index into Blocks, or -1 when nothing is near enough.
  EXPECT_EQ(layout->BlockAt(TpdfPoint{455, 585}), 3);
  const TpdfRect& fig = layout->Blocks[2].Box;
  EXPECT_EQ(layout->BlockAt(TpdfPoint{fig.Right + 2, 350}), 2);
  EXPECT_EQ(layout->BlockAt(TpdfPoint{fig.Right + 2.01, 350}), -1);
  // Every operator range is contiguous and covers the data.
  int32_t pos = 0;
  // Each operator has to start where the one before it ended, beginning at 0, so there is neither
  // a gap nor an overlap. Bytes may remain after the last operator.
  for (const TpdfPageOp& op : layout->Ops) {
    EXPECT_EQ(op.OpStart, pos);
    pos = op.OpEnd;
  }
  EXPECT_LE(pos, int32_t(layout->Data.size()));
  // A snapshot: the document may go.
  doc.reset();
  EXPECT_EQ(layout->Blocks[0].Text, QStringLiteral("Titel"));
}

TEST(PdfLayoutTest, EmptyPageAndBadIndex)
{
  TTestPdf pdf;
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  const auto layout = PdfAnalyzePageLayout(*doc, 0);
  EXPECT_TRUE(layout->Data.isEmpty());
  EXPECT_TRUE(layout->Ops.empty());
  EXPECT_TRUE(layout->Blocks.empty());
  // The document has one page, so index 1 is the first one out of range. It must throw, unlike the
  // empty page, which gives an empty result.
  EXPECT_THROW(PdfAnalyzePageLayout(*doc, 1), EpdfError);
}

// ------------------------------------------------------------------------------ content scan

TEST(PdfTaggerScanTest, RecordsStateKindsAndBoxes)
{
  TTestPdf pdf;
  const int32_t image = pdf.AddStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                      QByteArray(1, '\x80'));
  // 0 Q   1 EMC   2 g   3 k   4 /P1 scn   5 m   6 l   7 l   8 h   9 f   10 f   11 Do
  // 12 /Artifact BDC   13 EMC
  pdf.AddPage("Q EMC 0.5 g 0 0 0 1 k /P1 scn 10 10 m 50 10 l 50 40 l h f f /Im Do /Artifact <</MCID 3>> BDC EMC",
              "<< /XObject << /Im " + QByteArray::number(image) + " 0 R >> >>");
  auto doc = pdf.Load();
  TTagger tagger(doc.get(), TpdfAutoTagOptions::Default());
  TPageInfo* page = tagger.AddPage(0);
  tagger.ScanPage(page, doc->GetPage(0));
  const std::vector<TOpInfo>& ops = page->Ops;
  // Operands are not counted, only the 14 operators. The checks below address them by position, so
  // a wrong count has to stop the test.
  ASSERT_EQ(ops.size(), 14u);
  // The content opens with a Q and an EMC that have no partner. Each record holds the state before
  // its operator, so the effect of Q shows at index 1 and that of EMC at index 2; both depths must
  // stay at 0 and not turn negative.
  EXPECT_EQ(ops[1].QDepth, 0);
  EXPECT_EQ(ops[2].McDepth, 0);
  EXPECT_EQ(ops[3].Fill.R, 0.5);  // state before the operator
  EXPECT_EQ(ops[4].Fill.R, 0.0);  // 0 0 0 1 k is black
  EXPECT_EQ(ops[5].Fill.R, 0.0);  // a pattern name keeps the fill
  // The operators that build the path are recorded as okOther; only the operator that paints it
  // counts as okPaint.
  for (int i = 5; i <= 8; ++i) EXPECT_EQ(ops[size_t(i)].Kind, okOther);
  EXPECT_EQ(ops[9].Kind, okPaint);
  // The paint operator points back to the m that opened its path, and its box encloses the points
  // 10 10, 50 10 and 50 40.
  EXPECT_EQ(ops[9].PathStart, 5);
  EXPECT_EQ(ops[9].Box, (TpdfRect{10, 10, 50, 40}));
  // The first f used up the path, so the second has nothing to paint. Its PathStart is its own
  // index and it carries no box.
  EXPECT_EQ(ops[10].PathStart, 10);
  EXPECT_FALSE(ops[10].HasBox);
  EXPECT_EQ(ops[11].Kind, okImage);
  // No cm precedes the Do, so the image keeps the plain unit square.
  EXPECT_EQ(ops[11].Box, (TpdfRect{0, 0, 1, 1}));
  // The closing EMC still belongs to the artifact, again because the state is taken before the
  // operator acts.
  EXPECT_TRUE(ops[13].InArtifact);
  EXPECT_TRUE(page->Tagged);
}
