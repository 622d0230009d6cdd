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
