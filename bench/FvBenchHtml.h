#pragma once
// What the HTML benchmarks share: page texts with their linked sheets put inline (the engine
// reads style elements only), best-of-three timing, and Chromium timing a script in frames of
// the same pages. Header-only, like FvBench.h.

#include "bench/FvBench.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

inline QString FvBenchSheetText(const QString& APath, int ADepth = 0)
{
  QString text = QString::fromUtf8(FvBenchReadFile(APath.toLocal8Bit().constData()));
  if (ADepth > 8) return text;
  static const QRegularExpression importRule(QStringLiteral(R"(@import\s+url\(["']?([^"')]+)["']?\)\s*;)"));
  QRegularExpressionMatch m;
  while ((m = importRule.match(text)).hasMatch())
    text.replace(m.capturedStart(), m.capturedLength(), FvBenchSheetText(QFileInfo(APath).dir().filePath(m.captured(1)), ADepth + 1));
  return text;
}

inline QString FvBenchInlineSheets(const QString& AHtml, const QString& AFolder)
{
  static const QRegularExpression link(QStringLiteral(R"(<link rel="stylesheet"[^>]*href="([^"?]+)[^"]*"[^>]*>)"));
  QString out = AHtml;
  QRegularExpressionMatch m;
  while ((m = link.match(out)).hasMatch())
    out.replace(m.capturedStart(), m.capturedLength(),
                QStringLiteral("<style>") + FvBenchSheetText(QDir(AFolder).filePath(m.captured(1))) + QStringLiteral("</style>"));
  return out;
}

// The page file with its sheets inline.
inline QString FvBenchReadPage(const char* APath)
{
  return FvBenchInlineSheets(QString::fromUtf8(FvBenchReadFile(APath)), QFileInfo(QString::fromLocal8Bit(APath)).path());
}

// Best wall time in seconds of three runs; the run number is passed in.
template <class F> double FvBenchBestOfThree(F AWork)
{
  double best = 1e30;
  for (int k = 0; k < 3; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    AWork(k);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Seconds Chromium reports for the pages, each in a frame of AFrameWidth px: AFrameScript runs
// once per frame with `d` its document and adds that frame's seconds to `total`. 0 when
// Chromium cannot run.
inline double FvBenchChromiumSeconds(const std::vector<QString>& APages, int AFrameWidth, const QString& AFrameScript)
{
  const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
  QTemporaryDir dir;
  if (chromium.isEmpty() || !dir.isValid()) return 0;
  double total = 0;
  const size_t batch = 40;
  for (size_t from = 0; from < APages.size(); from += batch) {
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>");
    for (size_t i = from; i < std::min(APages.size(), from + batch); ++i)
      html += QStringLiteral("<iframe sandbox=\"allow-same-origin\" style=\"width:%1px;height:600px\" srcdoc=\"%2\"></iframe>")
                  .arg(AFrameWidth)
                  .arg(APages[i].toHtmlEscaped());
    html += QStringLiteral("<script>window.onload = () => { let total = 0;"
                           " for (const f of document.querySelectorAll('iframe')) { const d = f.contentDocument; ") +
            AFrameScript +
            QStringLiteral(" }"
                           " const pre = document.createElement('pre'); pre.id = 'fvout'; pre.textContent = String(total);"
                           " document.body.appendChild(pre); };</script></body></html>");
    QFile file(dir.filePath(QStringLiteral("bench.html")));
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
