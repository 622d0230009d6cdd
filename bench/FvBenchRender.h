#pragma once
// Pages to painted PNGs at one width, for the page and newsletter render benchmarks: in the
// program cold (each run at a width no run has used, so no layout or scene is reused) and warm
// (after a filling pass), best of three each; QTextBrowser (setHtml, render, PNG) of the
// same texts beside. Then, per page, one process each of `fvhtml render --width W` and of
// `chromium --headless --screenshot` at W px (a window as tall as our picture) on the same
// files, their wall times summed (0 when a tool is missing, -1 when a run failed). Prints
// "cold warm qtextbrowser fvhtml-process chromium-process" in seconds. Needs a QApplication.
#include "bench/FvBenchHtml.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>
#include <vector>

inline size_t FvBenchEncodePng(const QImage& AImage)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  AImage.save(&buffer, "PNG");
  return size_t(bytes.size());
}

inline size_t FvBenchRenderOurs(const QString& AHtml, int AWidth)
{
  THtmlViewerViewport view;
  view.resize(AWidth, 600);
  view.SetCaptureSnapshotMode(true);
  view.LoadHtml(AHtml);
  return FvBenchEncodePng(view.RenderDocumentImage());
}

// Qt's own HTML viewer, as a user would pick it: the text laid out at the width, the whole
// widget (at most 32,000 px tall) rendered into a picture.
inline size_t FvBenchRenderQt(const QString& AHtml, int AWidth)
{
  QTextBrowser browser;
  browser.setFrameShape(QFrame::NoFrame);
  browser.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  browser.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  browser.resize(AWidth, 600);
  browser.setHtml(AHtml);
  browser.document()->setTextWidth(AWidth);
  const int height = std::clamp(int(browser.document()->size().height()), 1, 32000);
  browser.resize(AWidth, height);
  QImage image(AWidth, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  browser.render(&image);
  return FvBenchEncodePng(image);
}

// Wall seconds of one process run; negative when it failed.
inline double FvBenchProcessSeconds(const QString& AProgram, const QStringList& AArgs)
{
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  const auto t0 = std::chrono::steady_clock::now();
  p.start(AProgram, AArgs);
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The benchmark's whole run over the page files named in AArgv[1..]; the exit code.
inline int FvBenchRenderPages(int AArgc, char** AArgv, int AWidth, const char* AName)
{
  std::vector<QString> pages;
  QTemporaryDir dir;
  QStringList files;  // the inlined texts, for the two processes
  for (int i = 1; i < AArgc; ++i) {
    QString html = FvBenchReadPage(AArgv[i]);
    // The pages' own pictures stay where they are for both renderers.
    const qsizetype head = html.indexOf(QLatin1String("<head>"), 0, Qt::CaseInsensitive);
    if (head >= 0)
      html.insert(head + 6, QStringLiteral("<base href=\"%1/\">")
                                .arg(QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(AArgv[i])).absolutePath()).toString()));
    pages.push_back(html);
    QFile f(dir.filePath(QStringLiteral("page%1.html").arg(i)));
    if (f.open(QIODevice::WriteOnly)) f.write(html.toUtf8());
    files << f.fileName();
  }
  if (pages.empty() || !dir.isValid()) {
    std::fprintf(stderr, "usage: %s FILE...\n", AName);
    return 2;
  }
  size_t sink = 0;
  const double cold = FvBenchBestOfThree([&](int k) {
    for (const QString& p : pages) sink += FvBenchRenderOurs(p, AWidth + 1 + k);
  });
  for (const QString& p : pages) sink += FvBenchRenderOurs(p, AWidth);  // fills the caches
  const double warm = FvBenchBestOfThree([&](int) {
    for (const QString& p : pages) sink += FvBenchRenderOurs(p, AWidth);
  });
  const double qt = FvBenchBestOfThree([&](int) {
    for (const QString& p : pages) sink += FvBenchRenderQt(p, AWidth);
  });
  const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../fvhtml");
  const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
  const QString width = QString::number(AWidth);
  double ours = 0, theirs = 0;
  for (const QString& f : files) {
    const QString out = f + QStringLiteral(".png");
    if (QFileInfo::exists(tool)) {
      const double s = FvBenchProcessSeconds(tool, {QStringLiteral("render"), QStringLiteral("--width"), width, f, out});
      ours = (ours < 0 || s < 0) ? -1 : ours + s;
    }
    // Chromium's window as tall as our picture, so both paint the whole page.
    const int height = std::clamp(QImageReader(out).size().height(), 600, 16384);
    if (!chromium.isEmpty()) {
      const double s = FvBenchProcessSeconds(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                                        QStringLiteral("--disable-gpu"), QStringLiteral("--hide-scrollbars"),
                                                        QStringLiteral("--force-device-scale-factor=1"),
                                                        QStringLiteral("--window-size=%1,%2").arg(AWidth).arg(height),
                                                        QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
                                                        QStringLiteral("--screenshot=") + out, QUrl::fromLocalFile(f).toString()});
      theirs = (theirs < 0 || s < 0) ? -1 : theirs + s;
    }
  }
  std::printf("%.4f %.4f %.4f %.4f %.4f\n", cold, warm, qt + double(sink & 0), ours, theirs);
  return 0;
}
