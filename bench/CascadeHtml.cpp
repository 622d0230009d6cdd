// deps: fv_html_css fv_html_dom Qt6::Gui
// The computed style of every element of the pages named on the command line (their linked
// sheets put inline, as the engine reads style elements only), cold (every page at a width the
// parsed-sheet cache has not seen) and warm (one width, after a warm-up pass), against
// QTextDocument::setHtml of the same page texts, Qt's own HTML and CSS import, in this program.
// Prints "cold warm qtextdocument elements" in seconds, best of three.

#include "bench/FvBench.h"
#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextDocument>

#include <chrono>
#include <vector>

namespace {

QString SheetText(const QString& APath, int ADepth = 0)
{
  QString text = QString::fromUtf8(FvBenchReadFile(APath.toLocal8Bit().constData()));
  if (ADepth > 8) return text;
  static const QRegularExpression importRule(QStringLiteral(R"(@import\s+url\(["']?([^"')]+)["']?\)\s*;)"));
  QRegularExpressionMatch m;
  while ((m = importRule.match(text)).hasMatch())
    text.replace(m.capturedStart(), m.capturedLength(), SheetText(QFileInfo(APath).dir().filePath(m.captured(1)), ADepth + 1));
  return text;
}

QString InlineSheets(const QString& AHtml, const QString& AFolder)
{
  static const QRegularExpression link(QStringLiteral(R"(<link rel="stylesheet"[^>]*href="([^"?]+)[^"]*"[^>]*>)"));
  QString out = AHtml;
  QRegularExpressionMatch m;
  while ((m = link.match(out)).hasMatch())
    out.replace(m.capturedStart(), m.capturedLength(),
                QStringLiteral("<style>") + SheetText(QDir(AFolder).filePath(m.captured(1))) + QStringLiteral("</style>"));
  return out;
}

size_t StyleAll(const QString& AHtml, float AWidth)
{
  const std::unique_ptr<THtmlDomDocument> doc = ParseHtmlDocument(AHtml);
  const std::unique_ptr<THtmlCssStylesheet> sheet = BuildDocumentStylesheet(AHtml, AWidth);
  THtmlResolvedStyle base;
  base.WidthPx = AWidth;
  THtmlComputedStyleMap map;
  map.Build(doc->Root(), base, sheet.get());
  size_t n = 0;
  std::vector<const THtmlNode*> stack{doc->Root()};
  while (!stack.empty()) {
    const THtmlNode* node = stack.back();
    stack.pop_back();
    if (node->Kind == hnElement) {
      THtmlResolvedStyle s;
      if (map.TryGetStyle(node, base, s)) n += size_t(s.FontSize > 0) + 1;
    }
    for (const auto& c : node->Children) stack.push_back(c.get());
  }
  return n;
}

template <class F> double BestOfThree(F AWork)
{
  double best = 1e30;
  for (int k = 0; k < 3; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    AWork(k);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::vector<QString> pages;
  for (int i = 1; i < argc; ++i)
    pages.push_back(InlineSheets(QString::fromUtf8(FvBenchReadFile(argv[i])), QFileInfo(QString::fromLocal8Bit(argv[i])).path()));
  if (pages.empty()) {
    std::fprintf(stderr, "usage: CascadeHtml FILE...\n");
    return 2;
  }
  size_t sink = 0;
  // Cold: a width never used before for every page of every pass, so each sheet is parsed anew.
  const double cold = BestOfThree([&](int k) {
    for (size_t i = 0; i < pages.size(); ++i) sink += StyleAll(pages[i], float(2000 + 10000 * k + int(i)));
  });
  for (const QString& p : pages) sink += StyleAll(p, 1024);  // warm-up
  const double warm = BestOfThree([&](int) {
    for (const QString& p : pages) sink += StyleAll(p, 1024);
  });
  const double qt = BestOfThree([&](int) {
    for (const QString& p : pages) {
      QTextDocument doc;
      doc.setHtml(p);
      sink += size_t(doc.blockCount());
    }
  });
  std::printf("%.4f %.4f %.4f %zu\n", cold, warm, qt, sink);
  return 0;
}
