#include "app/commands/FolvaneApp.Export.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "pdf/convert/Folvane.Docx.h"
#include "pdf/convert/Folvane.Export.h"
#include "pdf/convert/Folvane.Html.h"
#include "pdf/convert/Folvane.ImagePages.h"
#include "pdf/convert/Folvane.Tiff.h"
#include "pdf/convert/Folvane.Pptx.h"
#include "pdf/convert/Folvane.Xlsx.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/convert/Folvane.Office.h"
#include "pdf/convert/Folvane.TiffWrite.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "platform/rtl/FvRtl.Files.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

QByteArray FvImagesToPdf(const QList<QByteArray>& AImages)
{
  TpdfDocument doc;
  doc.SetMaxPages(FvSettings().GetInt(QStringLiteral("import.max_seiten"), PdfDefaultMaxPages));
  PdfAppendImages(doc, AImages, 0);
  return doc.SaveToBytes();
}

QByteArray FvImagesToPdf(const QStringList& AFiles)
{
  QList<QByteArray> images;
  for (const QString& file : AFiles) images.append(FvReadWholeFile(file));
  return FvImagesToPdf(images);
}

QByteArray FvConvertToPdf(const QString& AFileName, const QByteArray& AData)
{
  // Pictures by their signature, whatever the name says; then text by extension. Then the office
  // packages, by extension or content, and HTML by extension.
  const QString ext = QFileInfo(AFileName).suffix().toLower();
  TpdfDocument doc;
  // A small file can ask for any number of pages (form feeds, listed slides): the cap is the
  // user's to raise.
  doc.SetMaxPages(FvSettings().GetInt(QStringLiteral("import.max_seiten"), PdfDefaultMaxPages));
  if (PdfIsTiff(AData) || PdfIsJpeg(AData) || PdfIsPng(AData)) {
    PdfAppendImages(doc, {AData}, 0);
  } else if (ext == u"xlsx" || ext == u"xlsm" || PdfIsXlsx(AData)) {
    PdfImportXlsx(doc, AData, TxlsxLocale::FromSystem());
  } else if (ext == u"pptx" || ext == u"pptm" || ext == u"ppsx" || PdfIsPptx(AData)) {
    PdfImportPptx(doc, AData);
  } else if (ext == u"txt" || ext == u"text" || ext == u"log" || ext == u"csv") {
    PdfImportText(doc, QString::fromUtf8(AData), 11, 1);
  } else if (ext == u"docx" || ext == u"docm" || PdfIsDocx(AData)) {
    PdfImportDocx(doc, AData);
  } else if (ext == u"html" || ext == u"htm" || ext == u"xhtml") {
    // Relative pictures come from the file's own folder, and from nowhere else.
    PdfImportHtml(doc, HtmlBytesToString(AData), QFileInfo(AFileName).absolutePath());
  } else {
    return QByteArray();
  }
  return doc.SaveToBytes();
}

namespace {

// Pixels of one rendered band of a TIFF page (RGBA).
constexpr int64_t kTiffBandBytes = int64_t(32) << 20;

QString WithoutExtension(const QString& AName)
{
  const qsizetype dot = AName.lastIndexOf(u'.');
  return dot > 0 ? AName.left(dot) : AName;
}

}  // namespace

QStringList FvExportDocument(TfvDocument& ADoc, const QString& AFormat, const QString& AFileName, int32_t ADpi,
                             const std::vector<int32_t>& APages, QStringList* ANotes)
{
  TpdfDocument* pdf = ADoc.Pdf();
  if (!pdf) throw Exception(FvTr(QStringLiteral("Kein Dokument geöffnet.")));
  const QString format = AFormat.toLower();
  TpdfExportOptions options = TpdfExportOptions::Default();
  options.Pages = APages;
  options.ImageDpi = ADpi;
  options.Title = WithoutExtension(ADoc.Title());
  options.Render = PdfSkiaRegionRenderer(*pdf);
  options.Notes = ANotes;
  const std::vector<int32_t> pages = ExPageList(*pdf, options);
  const QByteArray bom("\xEF\xBB\xBF");
  if (format == u"pdf") {
    // The document itself, not page images under a PDF name.
    FvWriteFileAtomic(AFileName, pdf->SaveToBytes());
    return {AFileName};
  }
  if (format == u"txt") {
    FvWriteFileAtomic(AFileName, bom + PdfExportText(*pdf, options).toUtf8());
    return {AFileName};
  }
  if (format == u"html") {
    FvWriteFileAtomic(AFileName, bom + PdfExportHtml(*pdf, options).toUtf8());
    return {AFileName};
  }
  if (format == u"docx" || format == u"xlsx" || format == u"pptx") {
    const QByteArray package = format == u"docx"   ? PdfExportDocx(*pdf, options)
                               : format == u"xlsx" ? PdfExportXlsx(*pdf, options)
                                                   : PdfExportPptx(*pdf, options);
    FvWriteFileAtomic(AFileName, package);
    return {AFileName};
  }
  const double scale = ADpi / 72.0;
  // The pages share their fonts: each program is parsed once for the whole export.
  const auto programs = std::make_shared<TpdfFontProgramCache>(pdf);
  if (format == u"tif") {
    // Strips are written as their bands are rendered: a huge page never exists whole in memory.
    TpdfTiffWriter writer(0, 1);
    for (int32_t page : pages) {
      PdfSkiaPageBands(
          *pdf, page, scale, kTiffBandBytes,
          [&](int AWidth, int AHeight) { writer.BeginPage(AWidth, AHeight, double(ADpi)); },
          [&](int, int ARows, const QByteArray& APixels) { writer.AddStrip(APixels, ARows); }, programs);
      writer.EndPage();
    }
    FvWriteFileAtomic(AFileName, writer.Finish());
    return {AFileName};
  }
  const bool jpeg = format == u"jpg";
  QStringList written;
  const QFileInfo info(AFileName);
  const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
  for (int32_t page : pages) {
    const QImage image = PdfSkiaPageImage(*pdf, page, scale, nullptr, programs);
    QString name = AFileName;
    if (pages.size() > 1)
      name = info.dir().filePath(FvFormat("%s_%.3d%s", {WithoutExtension(info.fileName()), page + 1, suffix}));
    FvWriteFileAtomic(name, PdfSkiaEncodeImage(image, jpeg, 90));
    written << name;
  }
  return written;
}
