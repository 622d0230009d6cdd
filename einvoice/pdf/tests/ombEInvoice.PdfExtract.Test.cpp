// Layouts of PDF pages: the words and their boxes against pdftotext -bbox-layout, the line
// order against pdftotext -layout, ruling lines on small tables and the view transform.
#include "einvoice/pdf/ombEInvoice.PdfExtract.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QXmlStreamReader>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct TToolWord {
  int Page;
  QString Text;
  double X0, Y0, X1, Y1;  // top-left origin, y downward
};

std::vector<TToolWord> BboxWords(const QString& APath, std::vector<double>& AHeights)
{
  std::vector<TToolWord> words;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), QStringLiteral("-cropbox"), APath, QStringLiteral("-")});
  if (r.ExitCode != 0) return words;
  QXmlStreamReader xml(r.Stdout);
  int page = -1;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto a = xml.attributes();
    if (xml.name() == u"page") {
      ++page;
      AHeights.push_back(a.value(QLatin1StringView("height")).toDouble());
    } else if (xml.name() == u"word") {
      words.push_back({page, QString(), a.value(QLatin1StringView("xMin")).toDouble(), a.value(QLatin1StringView("yMin")).toDouble(), a.value(QLatin1StringView("xMax")).toDouble(),
                       a.value(QLatin1StringView("yMax")).toDouble()});
      words.back().Text = xml.readElementText();
    }
  }
  return words;
}

QStringList CorpusInvoicePdfs()
{
  QStringList paths;
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/zugferd-corpus"), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) paths << it.next();
  paths.sort();
  return paths;
}

QString Collapsed(const QString& AText) { return AText.simplified().remove(u' '); }

}  // namespace

// Every word of our layout whose text pdftotext also has as one word on that page must have a
// box within 1 pt of it; most words must be found so; lines come in pdftotext's reading order.
TEST(EiPdfExtract, CorpusLayoutsAgreeWithPdftotext)
{
  FV_REQUIRE_TOOL("pdftotext");
  const QStringList paths = CorpusInvoicePdfs();
  if (paths.size() < 20) FV_TEST_MISSING("corpus invoice PDFs missing");
  long ours = 0, textMatched = 0, boxMatched = 0, lines = 0, linesInOrder = 0;
  int files = 0;
  for (const QString& path : paths) {
    std::unique_ptr<TpdfDocument> doc;
    try {
      doc = TpdfDocument::LoadFromFile(path);
    } catch (const Exception&) {
      continue;
    }
    std::vector<double> heights;
    const std::vector<TToolWord> tool = BboxWords(path, heights);
    const auto layout = EiLayoutOfDocument(doc.get());
    if (heights.size() != layout->Pages().size()) continue;
    ++files;
    long fileOurs = 0, fileBox = 0;
    for (const auto& page : layout->Pages()) {
      const double h = page->Height;
      for (const auto& line : page->Lines())
        for (const TeiTextWord& w : line->Words) {
          ++ours;
          ++fileOurs;
          bool text = false, box = false;
          for (const TToolWord& t : tool) {
            if (t.Page != page->Index || t.Text != w.Text) continue;
            text = true;
            if (std::abs(t.X0 - w.R.Left) <= 1 && std::abs(t.X1 - w.R.Right) <= 1 && std::abs((h - t.Y1) - w.R.Bottom) <= 1 &&
                std::abs((h - t.Y0) - w.R.Top) <= 1) {
              box = true;
              break;
            }
          }
          textMatched += text;
          boxMatched += box;
          fileBox += box;
        }
    }
    // Line order: lines whose first segment stands on exactly one row of the -layout
    // rendering must come in the order of those rows.
    const TFvToolResult plain = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-cropbox"), path, QStringLiteral("-")});
    const QStringList pages = QString::fromUtf8(plain.Stdout).split(QChar(0x0C));
    for (const auto& page : layout->Pages()) {
      if (page->Index >= pages.size()) break;
      QStringList rows = pages[page->Index].split(u'\n');
      for (QString& row : rows) row = Collapsed(row);
      int previous = -1;
      for (const auto& line : page->Lines()) {
        const QString first = Collapsed(line->Segments.front().Text);
        int row = -1, hits = 0;
        for (int r = 0; r < rows.size(); ++r)
          if (rows[r].contains(first)) {
            row = r;
            ++hits;
          }
        if (hits != 1) continue;
        if (previous >= 0) {
          ++lines;
          linesInOrder += row >= previous;
        }
        previous = row;
      }
    }
    EXPECT_GE(fileBox * 10, fileOurs * 7) << path.toStdString() << ": " << fileBox << "/" << fileOurs << " boxes";
  }
  std::printf("layouts of %d PDFs: %ld words, text as a pdftotext word %ld, box within 1 pt %ld; lines in order %ld/%ld\n", files,
              ours, textMatched, boxMatched, linesInOrder, lines);
  EXPECT_GE(files, 40);
  EXPECT_GE(boxMatched * 100, ours * 85);
  EXPECT_GE(linesInOrder * 100, lines * 95);
}

namespace {

// A one-page PDF: the page's content, its /Rotate, and form XObjects F0..Fn given by content.
QByteArray MiniPdf(const QByteArray& AContent, int ARotate = 0, const std::vector<QByteArray>& AForms = {})
{
  std::vector<QByteArray> objects;
  QByteArray xobjects;
  for (size_t i = 0; i < AForms.size(); ++i) xobjects += "/F" + QByteArray::number(qulonglong(i)) + " " + QByteArray::number(qulonglong(6 + i)) + " 0 R ";
  const QByteArray resources = "<< /Font << /H 5 0 R >> /XObject << " + xobjects + ">> >>";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Rotate " + QByteArray::number(ARotate) +
                    " /Resources " + resources + " /Contents 4 0 R >>");
  objects.push_back("<< /Length " + QByteArray::number(AContent.size()) + " >>\nstream\n" + AContent + "\nendstream");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
  for (const QByteArray& form : AForms)
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 400 300] /Resources " + resources + " /Length " +
                      QByteArray::number(form.size()) + " >>\nstream\n" + form + "\nendstream");
  QByteArray pdf = "%PDF-1.7\n";
  std::vector<qsizetype> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
  for (const qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

struct TRuleCase {
  const char* Name;
  const char* Content;
  std::vector<const char*> Forms;
  int Horizontal;
  int Vertical;
};

const TRuleCase kRuleCases[] = {
    {"StrokedLine", "0 10 m 100 10 l S", {}, 1, 0},
    {"ThinRectFilled", "10 10 100 0.5 re f", {}, 1, 0},
    {"NarrowRectIsVertical", "10 10 0.5 50 re f", {}, 0, 1},
    {"BoxGivesFourSides", "10 10 100 50 re S", {}, 2, 2},
    {"ClosedPathSlantedBack", "10 10 m 110 10 l 110 60 l h S", {}, 1, 1},
    {"ShortDropped", "0 10 m 10 10 l S", {}, 0, 0},
    {"SlantedDropped", "0 0 m 100 100 l S", {}, 0, 0},
    {"NoPaintNoRule", "0 10 m 100 10 l n", {}, 0, 0},
    {"ScaledByCtm", "q 2 0 0 2 0 0 cm 0 10 m 10 10 l S Q", {}, 1, 0},
    {"CurvesIgnored", "0 0 m 10 10 20 10 100 0 c S", {}, 0, 0},
    {"InsideForm", "/F0 Do", {"0 10 m 100 10 l S"}, 1, 0},
    {"FormMatrixApplied", "q 1 0 0 1 0 50 cm /F0 Do Q", {"0 0 m 0 30 l S"}, 0, 1},
    {"HugeNumbersDropped", "0 1e38 m 100 -1e38 l S 0 10 m 99999999999999999999 10 l S", {}, 1, 0},
};

class EiPageRulesTest : public testing::TestWithParam<TRuleCase> {};

TEST_P(EiPageRulesTest, Rules)
{
  std::vector<QByteArray> forms;
  for (const char* f : GetParam().Forms) forms.emplace_back(f);
  auto doc = TpdfDocument::LoadFromBytes(MiniPdf(GetParam().Content, 0, forms));
  TpdfPage* page = doc->GetPage(0);
  const std::vector<TeiRule> rules = EiPageRules(doc.get(), page, EiPageViewMatrix(page));
  int h = 0, v = 0;
  for (const TeiRule& r : rules) (r.Horizontal ? h : v)++;
  EXPECT_EQ(h, GetParam().Horizontal);
  EXPECT_EQ(v, GetParam().Vertical);
}

INSTANTIATE_TEST_SUITE_P(Rows, EiPageRulesTest, testing::ValuesIn(kRuleCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Forms that draw the next form a hundred times per level: 100^8 lines without a budget.
TEST(EiPageRules, FormFanOutEndsWithinTheBudget)
{
  std::vector<QByteArray> forms;
  for (int level = 0; level < 8; ++level) {
    QByteArray content;
    for (int i = 0; i < 100; ++i) content += "/F" + QByteArray::number(level + 1) + " Do\n";
    forms.push_back(content);
  }
  forms.push_back("0 10 m 1 10 l S");  // too short to count: the walk never stops early for rules
  auto doc = TpdfDocument::LoadFromBytes(MiniPdf("/F0 Do", 0, forms));
  TpdfPage* page = doc->GetPage(0);
  EXPECT_TRUE(EiPageRules(doc.get(), page, EiPageViewMatrix(page)).empty());
}

// A word on pages turned by each /Rotate: the box in view space matches pdftotext's.
class EiRotatedPageTest : public testing::TestWithParam<int> {};

TEST_P(EiRotatedPageTest, WordBoxMatchesPdftotext)
{
  FV_REQUIRE_TOOL("pdftotext");
  const QString path = FvTestTempDir() + QStringLiteral("/rot%1.pdf").arg(GetParam());
  ASSERT_TRUE(FvTestWriteFile(path, MiniPdf("BT /H 12 Tf 50 200 Td (Rechnung) Tj ET 10 20 m 200 20 l S", GetParam())));
  auto doc = TpdfDocument::LoadFromFile(path);
  const auto layout = EiLayoutOfDocument(doc.get());
  std::vector<double> heights;
  const std::vector<TToolWord> tool = BboxWords(path, heights);
  ASSERT_EQ(tool.size(), 1u);
  ASSERT_EQ(layout->LineCount(), 1);
  const TeiTextLine& line = *layout->Pages()[0]->Lines()[0];
  ASSERT_EQ(line.Words.size(), 1u);
  const TeiRect& r = line.Words[0].R;
  // pdftotext's y runs down the page as displayed; its page element keeps the unturned size.
  const double h = layout->Pages()[0]->Height;
  EXPECT_DOUBLE_EQ(h, GetParam() % 180 == 0 ? 300 : 400);
  EXPECT_EQ(line.Words[0].Text, tool[0].Text);
  EXPECT_NEAR(r.Left, tool[0].X0, 1);
  EXPECT_NEAR(r.Right, tool[0].X1, 1);
  EXPECT_NEAR(r.Top, h - tool[0].Y0, 1);
  EXPECT_NEAR(r.Bottom, h - tool[0].Y1, 1);
  EXPECT_TRUE(line.Bold);
  // The stroked line becomes a rule in view space, horizontal only on upright pages.
  ASSERT_EQ(layout->Pages()[0]->Rules.size(), 1u);
  EXPECT_EQ(layout->Pages()[0]->Rules[0].Horizontal, GetParam() % 180 == 0);
  // Layout and PDF rectangles convert back and forth.
  const TpdfRect back = EiPdfRectOfLayout(doc.get(), 0, r);
  const TeiRect again = EiLayoutRectOfPdf(doc.get(), 0, back);
  EXPECT_NEAR(again.Left, r.Left, 1e-6);
  EXPECT_NEAR(again.Top, r.Top, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Rows, EiRotatedPageTest, testing::Values(0, 90, 180, 270));

// Letters set upright down a margin of an unturned page are left out of the lines; the text
// across the page stays whole.
TEST(EiUprightText, MarginLettersAreNoWordsOfTheLines)
{
  auto doc = TpdfDocument::LoadFromBytes(
      MiniPdf("BT /H 12 Tf 50 200 Td (Rechnung 4711) Tj ET BT /H 12 Tf 0 1 -1 0 20 40 Tm (Beispielrechnung) Tj ET"));
  const auto layout = EiLayoutOfDocument(doc.get());
  ASSERT_EQ(layout->LineCount(), 1);
  EXPECT_EQ(layout->Pages()[0]->Lines()[0]->Text, "Rechnung 4711");
}

}  // namespace
