/*
 * Optimises a PDF and compares two PDFs, each as a function on open documents and as a command
 * around it. Optimising works on a reloaded copy, while comparing reads both documents and gets
 * page pixels through a callback built on the Skia renderer. The commands open their files, call
 * the function, write any resulting bytes and print a summary.
 */
#include "app/commands/FolvaneApp.DocTools.h"

#include "app/commands/FolvaneApp.Cli.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/tools/Folvane.Compare.h"
#include "platform/rtl/FvRtl.Files.h"

#include <QFile>
#include <QImage>

QByteArray FvOptimize(TfvDocument& ADocument, const TpdfOptimizeOptions& AOptions, TpdfOptimizeReport& AReport)
{
  TpdfDocument* pdf = ADocument.Pdf();
  // Saving and reloading yields a copy that includes edits made since opening and that PdfOptimize
  // can alter without touching the open document.
  const std::unique_ptr<TpdfDocument> copy = TpdfDocument::LoadFromBytes(pdf->SaveToBytes(), ADocument.Password());
  const QByteArray result = PdfOptimize(*copy, AOptions, AReport);
  AReport.BytesBefore = pdf->OriginalData().size();
  AReport.BytesAfter = result.size();
  return result;
}

int FvCliOptimize()
{
  if (FvCliArg(1).isEmpty() || FvCliArg(2).isEmpty())
    throw Exception(QStringLiteral("Aufruf: --optimieren <ein.pdf> <aus.pdf> [dpi] [qualität]"));
  const std::unique_ptr<TfvDocument> doc = FvCliOpen(FvCliArg(1));
  TpdfOptimizeOptions options = TpdfOptimizeOptions::Default();
  bool ok = false;
  if (!FvCliArg(3).isEmpty()) {
    options.ImageDpi = FvCliArg(3).toInt(&ok);
    // A failed toInt returns 0, so "abc" would ask for 0 dpi without this fallback. Without the
    // argument the default option stays.
    if (!ok) options.ImageDpi = 150;
  }
  if (!FvCliArg(4).isEmpty()) {
    options.JpegQuality = FvCliArg(4).toInt(&ok);
    if (!ok) options.JpegQuality = 75;
  }
  TpdfOptimizeReport report;
  const QByteArray result = FvOptimize(*doc, options, report);
  FvWriteFileAtomic(FvCliArg(2), result);
  report.BytesAfter = result.size();
  FvCliOut(QStringLiteral("geschrieben: ") + FvCliArg(2));
  FvCliOut(report.Summary());
  // The open document is still the input as it was read, so its signatures are found here even
  // though the result is a rewrite.
  const QString note = FvSignatureLossNote(*doc->Pdf());
  if (!note.isEmpty()) FvCliOut(note);
  return 0;
}

QString FvCompareDocuments(TfvDocument& AOld, TfvDocument& ANew, QByteArray* AReport)
{
  const TpdfPageRaster raster = [](TpdfDocument& ADoc, int32_t APage, int32_t ADpi, int32_t& AWidth, int32_t& AHeight) {
    // PDF units are 1/72 inch, so 144 dpi gives scale 2 and a page 595 units wide becomes about
    // 1190 pixels. The conversion fixes the byte order at R, G, B, A.
    const QImage image = PdfSkiaPageImage(ADoc, APage, ADpi / 72.0).convertToFormat(QImage::Format_RGBA8888);
    AWidth = image.width();
    AHeight = image.height();
    if (image.isNull()) return QByteArray();
    QByteArray pixels;
    // Widening before multiplying avoids int overflow: 30000 x 20000 x 4 is 2,400,000,000, above
    // the 32-bit limit of 2,147,483,647.
    pixels.reserve(qsizetype(AWidth) * AHeight * 4);
    // Copying row by row takes exactly width x 4 bytes from each scan line, so the result is
    // packed whatever the image's stride.
    for (int y = 0; y < AHeight; ++y)
      pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(AWidth) * 4);
    return pixels;
  };
  const TpdfCompareResult result = PdfCompare(*AOld.Pdf(), *ANew.Pdf(), raster);
  if (AReport)
    *AReport = PdfCompareReport(*AOld.Pdf(), *ANew.Pdf(), result, AOld.Title(), ANew.Title())->SaveToBytes();
  return PdfCompareSummary(result);
}

int FvCliCompare()
{
  if (FvCliArg(1).isEmpty() || FvCliArg(2).isEmpty())
    throw Exception(QStringLiteral("Aufruf: --vergleichen <alt.pdf> <neu.pdf> [bericht.pdf]"));
  const std::unique_ptr<TfvDocument> oldDoc = FvCliOpen(FvCliArg(1));
  const std::unique_ptr<TfvDocument> newDoc = FvCliOpen(FvCliArg(2));
  QByteArray report;
  // A null pointer skips building the report document when no file was named for it.
  const QString summary = FvCompareDocuments(*oldDoc, *newDoc, FvCliArg(3).isEmpty() ? nullptr : &report);
  FvCliOut(summary);
  if (!FvCliArg(3).isEmpty()) {
    FvWriteFileAtomic(FvCliArg(3), report);
    FvCliOut(QStringLiteral("geschrieben: ") + FvCliArg(3));
  }
  // The exit code hangs on the German opening words of the summary; rewording or translating them
  // in PdfCompareSummary would turn equal documents into exit 1.
  return summary.startsWith(QStringLiteral("Keine Unterschiede")) ? 0 : 1;
}
