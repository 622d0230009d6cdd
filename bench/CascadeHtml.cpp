// deps: fv_html_css fv_html_dom Qt6::Gui
// The computed style of every element of the pages named on the command line (their linked
// sheets put inline, as the engine reads style elements only), cold (every page at a width the
// parsed-sheet cache has not seen) and warm (one width, after a warm-up pass), against
// QTextDocument::setHtml of the same page texts, Qt's own HTML and CSS import, in this program,
// and, when chromium is on PATH, Chromium's style recalculation of the same pages: each page in a
// frame, a class on the root element toggled that a descendant rule depends on, which makes every
// element's style recalculated, then every element's computed style read, timed in the page (best of three per page, summed; 0 without chromium).
// Prints "cold warm qtextdocument elements chromium" in seconds.

#include "bench/FvBench.h"
#include "html/css/FvHtml.CssCascade.h"
#include "html/css/FvHtml.CssDocument.h"
#include "html/dom/FvHtml.Dom.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// Seconds Chromium spends on style recalculation of the pages, or 0 when it cannot run.
double ChromiumRecalcSeconds(const std::vector<QString>& APages)
{
  const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
  QTemporaryDir dir;
  if (chromium.isEmpty() || !dir.isValid()) return 0;
  double total = 0;
  const size_t batch = 40;
  for (size_t from = 0; from < APages.size(); from += batch) {
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>");
    for (size_t i = from; i < std::min(APages.size(), from + batch); ++i)
      html += QStringLiteral("<iframe sandbox=\"allow-same-origin\" style=\"width:1024px;height:600px\" srcdoc=\"%1\"></iframe>").arg(APages[i].toHtmlEscaped());
    html += QStringLiteral(
        "<script>window.onload = () => { let total = 0;"
        " for (const f of document.querySelectorAll('iframe')) { const d = f.contentDocument; const all = [...d.getElementsByTagName('*')];"
        "  const s = d.createElement('style'); s.textContent = '.fv-bench * { --fv-bench: 1 }'; d.head.appendChild(s);"
        "  for (const e of all) getComputedStyle(e).color;"
        "  let best = 1e30;"
        "  for (let k = 0; k < 3; ++k) { const t0 = performance.now(); d.documentElement.classList.toggle('fv-bench'); let n = 0;"
        "   for (const e of all) n += getComputedStyle(e).color.length;"
        "   best = Math.min(best, performance.now() - t0); }"
        "  total += best; }"
        " const pre = document.createElement('pre'); pre.id = 'fvout'; pre.textContent = String(total / 1000); document.body.appendChild(pre); };"
        "</script></body></html>");
    QFile file(dir.filePath(QStringLiteral("recalc.html")));
    if (!file.open(QIODevice::WriteOnly)) return 0;
    file.write(html.toUtf8());
    file.close();
    QProcess p;
    p.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                       QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")), QStringLiteral("--dump-dom"),
                       QStringLiteral("file://") + file.fileName()});
    if (!p.waitForFinished(-1)) return 0;
    const QString dom = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype open = dom.indexOf(QLatin1String("<pre id=\"fvout\">"));
    if (open < 0) return 0;
    total += dom.mid(open + 16, dom.indexOf(QLatin1String("</pre>"), open) - open - 16).toDouble();
  }
  return total;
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
  const double chromium = ChromiumRecalcSeconds(pages);
  std::printf("%.4f %.4f %.4f %zu %.4f\n", cold, warm, qt, sink, chromium);
  return 0;
}
