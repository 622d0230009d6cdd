#pragma once
// What the picture tests of the viewer share: our picture of a page from `fvhtml render`,
// Chromium's screenshot of the same file at the same width, and their PSNR after both are
// scaled down by ImageMagick. Header-only; test code.
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Where the pictures go, so that a person can look at them: a folder of the build tree.
inline QString FvViewerOraclePictureDir(const QString& ASub)
{
  const QString dir = QStringLiteral(FV_BINARY_DIR "/html-viewer-pictures/") + ASub;
  QDir().mkpath(dir);
  return dir;
}

inline QString FvViewerOracleTool()
{
  return QStringLiteral(FV_BINARY_DIR "/fvhtml");
}

// Our picture of AFile at AWidth px: `fvhtml render`, prepared as the mail viewer does when
// AMail. The error text when it fails, else empty.
inline QString FvViewerRenderOurs(const QString& AFile, int AWidth, const QString& AOut, bool AMail = false)
{
  QFile::remove(AOut);
  QStringList args{QStringLiteral("render"), QStringLiteral("--width"), QString::number(AWidth), AFile, AOut};
  if (AMail) args.insert(1, QStringLiteral("--mail"));
  const TFvToolResult r = FvTestRunTool(FvViewerOracleTool(), args);
  if (r.ExitCode != 0 || !QFileInfo::exists(AOut))
    return QStringLiteral("fvhtml render exited %1: %2").arg(r.ExitCode).arg(QString::fromUtf8(r.Stderr.left(400)));
  return {};
}

// Chromium's screenshot of AFile in a window of AWidth x AHeight px at scale 1, without
// scroll bars; AProfile is a folder of its own per concurrent run.
inline bool FvViewerChromiumShot(const QString& AFile, int AWidth, int AHeight, const QString& AOut, const QString& AProfile)
{
  QFile::remove(AOut);
  const TFvToolResult r = FvTestRunTool(
      QStringLiteral("chromium"),
      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
       QStringLiteral("--hide-scrollbars"), QStringLiteral("--force-device-scale-factor=1"),
       QStringLiteral("--window-size=%1,%2").arg(AWidth).arg(AHeight), QStringLiteral("--user-data-dir=") + AProfile,
       QStringLiteral("--screenshot=") + AOut, QUrl::fromLocalFile(AFile).toString()});
  return r.ExitCode == 0 && QFileInfo::exists(AOut);
}

// Rows of the screenshot above the canvas colour that fills it below the document's end.
inline int FvViewerContentHeight(const QImage& AShot)
{
  const QImage img = AShot.convertToFormat(QImage::Format_RGB32);
  if (img.isNull()) return 0;
  const int w = img.width();
  const QRgb* last = reinterpret_cast<const QRgb*>(img.constScanLine(img.height() - 1));
  for (int y = img.height() - 1; y >= 0; --y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    if (!std::equal(row, row + w, last)) return y + 1;
  }
  return 1;
}

// AImage cut or lengthened to AHeight rows, new rows in the colour of its last row.
inline QImage FvViewerToHeight(const QImage& AImage, int AWidth, int AHeight)
{
  QImage src = AImage.convertToFormat(QImage::Format_RGB32);
  QImage out(AWidth, AHeight, QImage::Format_RGB32);
  out.fill(Qt::white);
  if (src.isNull()) return out;
  const int w = std::min(src.width(), AWidth);
  for (int y = 0; y < AHeight; ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(src.constScanLine(std::min(y, src.height() - 1)));
    std::copy(from, from + w, reinterpret_cast<QRgb*>(out.scanLine(y)));
  }
  return out;
}

// PSNR in dB of two PNG files, both scaled down by AFactor with ImageMagick; 99 for equal
// pictures, NaN when the tools failed.
inline double FvViewerScaledPsnr(const QString& AOurs, const QString& ATheirs, int AFactor)
{
  const QString percent = QString::number(100.0 / AFactor, 'f', 4) + QLatin1Char('%');
  const QString a = AOurs + QStringLiteral(".small.png"), b = ATheirs + QStringLiteral(".small.png");
  for (const auto& [from, to] : {std::pair{AOurs, a}, std::pair{ATheirs, b}}) {
    const TFvToolResult r = FvTestRunTool(QStringLiteral("convert"),
                                          {from, QStringLiteral("-alpha"), QStringLiteral("off"), QStringLiteral("-colorspace"),
                                           QStringLiteral("sRGB"), QStringLiteral("-scale"), percent, to});
    if (r.ExitCode != 0) return std::nan("");
  }
  const TFvToolResult r =
      FvTestRunTool(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("PSNR"), a, b, QStringLiteral("null:")});
  QFile::remove(a);
  QFile::remove(b);
  // 0 for equal pictures, 1 for different ones; the figure goes to stderr.
  if (r.ExitCode != 0 && r.ExitCode != 1) return std::nan("");
  const QString figure = QString::fromUtf8(r.Stderr).trimmed().section(u' ', 0, 0);
  if (figure == u"inf") return 99;
  bool ok = false;
  const double value = figure.toDouble(&ok);
  return ok ? value : std::nan("");
}

struct TFvViewerPicture {
  QString Error;      // empty when both pictures were made
  double Psnr = std::nan("");
  int OurHeight = 0;  // the document's height in our picture
  int TheirHeight = 0;  // where Chromium's screenshot turns into the canvas colour
  QImage Ours, Theirs;  // both at the compared size
};

// Writes AImage to AFile by a rename, so a reader never sees half a file.
inline bool FvViewerSaveAtomically(const QImage& AImage, const QString& AFile)
{
  const QString part = AFile + QStringLiteral(".part-") + QString::number(QCoreApplication::applicationPid());
  if (!AImage.save(part, "PNG")) return false;
  if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(AFile).constData()) == 0) return true;
  QFile::remove(part);
  return false;
}

// Renders AFile both ways at AWidth px and compares the top AMaxHeight px at most (down-scaled
// by AFactor); both pictures are kept as <AStem>-ours.png and <AStem>-chromium.png. AMail
// renders ours as the mail viewer prepares the file. The work files (and Chromium's profile)
// live in a folder of this call's own: test programs running side by side keep their pictures
// in one place, and must not meet there.
inline TFvViewerPicture FvViewerComparePage(const QString& AFile, int AWidth, int AFactor, int AMaxHeight, const QString& AStem,
                                            bool AMail = false)
{
  TFvViewerPicture out;
  const QString work = FvTestTempDir() + u'/';
  const QString ours = work + QStringLiteral("ours.png"), theirs = work + QStringLiteral("chromium.png");
  const QString raw = work + QStringLiteral("fvhtml.png"), shot = work + QStringLiteral("shot.png");
  out.Error = FvViewerRenderOurs(AFile, AWidth, raw, AMail);
  if (!out.Error.isEmpty()) return out;
  // A tall page is cut to the compared height as it is read (ImageMagick's policy refuses
  // pictures past 16,384 px).
  QImageReader reader(raw);
  const QSize size = reader.size();
  reader.setAllocationLimit(2048);
  if (size.height() > AMaxHeight) reader.setClipRect(QRect(0, 0, size.width(), AMaxHeight));
  const QImage mine = reader.read();
  QFile::remove(raw);
  if (mine.isNull()) {
    out.Error = QStringLiteral("cannot read our picture: ") + reader.errorString();
    return out;
  }
  out.OurHeight = size.height();
  // The window as tall as the most compared: a screenshot cannot tell whether the page goes on
  // below its window.
  if (!FvViewerChromiumShot(AFile, AWidth, AMaxHeight, shot, work + QStringLiteral("profile"))) {
    out.Error = QStringLiteral("chromium made no screenshot");
    return out;
  }
  const QImage chrome(shot);
  out.TheirHeight = FvViewerContentHeight(chrome);
  QFile::remove(shot);
  QDir(work + QStringLiteral("profile")).removeRecursively();
  const int height = std::clamp(std::max(out.OurHeight, out.TheirHeight), 1, AMaxHeight);
  out.Ours = FvViewerToHeight(mine, AWidth, height);
  out.Theirs = FvViewerToHeight(chrome, AWidth, height);
  if (!out.Ours.save(ours) || !out.Theirs.save(theirs)) {
    out.Error = QStringLiteral("cannot write the pictures");
    return out;
  }
  out.Psnr = FvViewerScaledPsnr(ours, theirs, AFactor);
  if (std::isnan(out.Psnr)) out.Error = QStringLiteral("ImageMagick failed");
  if (!FvViewerSaveAtomically(out.Ours, AStem + QStringLiteral("-ours.png")) ||
      !FvViewerSaveAtomically(out.Theirs, AStem + QStringLiteral("-chromium.png")))
    out.Error = QStringLiteral("cannot keep the pictures beside ") + AStem;
  QFile::remove(ours);
  QFile::remove(theirs);
  return out;
}

// A page's text with its linked sheets put inline (the engine reads style elements only), so
// both renderers see the same sheet.
inline QString FvViewerSheetText(const QString& APath, int ADepth = 0)
{
  QString text = QString::fromUtf8(FvTestReadFile(APath));
  if (ADepth > 8) return text;
  static const QRegularExpression importRule(QStringLiteral(R"(@import\s+url\(["']?([^"')]+)["']?\)\s*;)"));
  QRegularExpressionMatch m;
  while ((m = importRule.match(text)).hasMatch())
    text.replace(m.capturedStart(), m.capturedLength(),
                 FvViewerSheetText(QFileInfo(APath).dir().filePath(m.captured(1)), ADepth + 1));
  return text;
}

inline QString FvViewerInlineSheets(const QString& AHtml, const QString& AFolder)
{
  static const QRegularExpression link(QStringLiteral(R"(<link rel="stylesheet"[^>]*href="([^"?]+)[^"]*"[^>]*>)"));
  QString out = AHtml;
  QRegularExpressionMatch m;
  while ((m = link.match(out)).hasMatch())
    out.replace(m.capturedStart(), m.capturedLength(),
                QStringLiteral("<style>") + FvViewerSheetText(QDir(AFolder).filePath(m.captured(1))) + QStringLiteral("</style>"));
  return out;
}
