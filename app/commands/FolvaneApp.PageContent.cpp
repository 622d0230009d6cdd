/*
 * Edits the content of pages in an open document: redacting, covering, sanitizing, and adding text
 * or pictures. The editing functions take the engine document from FvPdfOf and do their writing
 * inside one FvInChange bracket. Steps that may refuse the request, such as looking up the page,
 * decoding a picture or searching for terms, run before that bracket. Drawing goes through a
 * TpdfCanvas on the page, which has to be finished before the bracket ends.
 */
#include "app/commands/FolvaneApp.PageContent.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "pdf/tools/Folvane.Redact.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/write/Folvane.Writer.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// 8-bit RGBA rows, top first, of a rendered page.
QByteArray RgbaPixels(const QImage& AImage)
{
  // The conversion fixes the byte order to R, G, B, A, whatever format the renderer delivered.
  const QImage rgba = AImage.convertToFormat(QImage::Format_RGBA8888);
  QByteArray out;
  out.reserve(qsizetype(rgba.width()) * rgba.height() * 4);
  // Copies exactly width * 4 bytes of each row, so the result has no row padding whatever the
  // stride of the image; 100 x 50 pixels give 20,000 bytes.
  for (int y = 0; y < rgba.height(); ++y)
    out.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), qsizetype(rgba.width()) * 4);
  return out;
}

}  // namespace

QString FvRedactContent(TfvDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ARects)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // The returned page is not needed; the call lets a wrong index fail while no change is open.
  pdf.GetPage(APage);
  TpdfRedactResult r;
  FvInChange(ADoc, [&] { r = PdfRedactPage(pdf, APage, ARects); });
  return FvTrFmt("Geschwärzt: %d Zeichen, %d Bilder entfernt, %d Bilder teilweise, %d Grafiken, %d Anmerkungen.",
                 {r.Glyphs, r.Images, r.ImagesCut, r.Paths, r.Annotations});
}

int32_t FvSearchRedact(TfvDocument& ADoc, const QStringList& ATerms, uint8_t APatterns)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  QStringList terms;
  for (const QString& t : ATerms)
    if (!t.trimmed().isEmpty()) terms.append(t.trimmed());
  if (terms.isEmpty() && APatterns == 0) return 0;
  // The search finishes before the first removal, so its rectangles all refer to the untouched
  // pages.
  const std::vector<TpdfRedactArea> areas = PdfFindRedactAreas(pdf, terms, APatterns, false);
  if (areas.empty()) return 0;
  FvInChange(ADoc, [&] {
    for (const TpdfRedactArea& a : areas) PdfRedactPage(pdf, a.PageIndex, a.Rects);
  });
  // Counts areas, not rectangles: one area can carry several in its Rects.
  return int32_t(areas.size());
}

QString FvSanitize(TfvDocument& ADoc)
{
  const QStringList notes = FvInChange(ADoc, [&] { return PdfSanitize(FvPdfOf(ADoc), PdfSanitizeDefaultParts); });
  if (notes.isEmpty()) return FvTr("Keine verborgenen Informationen gefunden.");
  return QStringLiteral("- ") + notes.join(QStringLiteral("\r\n- "));
}

void FvRedact(TfvDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ARects, bool ARasterize, int32_t ADpi)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  TpdfPage* page = pdf.GetPage(APage);
  FvInChange(ADoc, [&] {
    {
      // This block finishes the boxes and ends their canvas before the page is rendered below, so
      // the picture already shows them.
      TpdfWriterFonts fonts;
      TpdfCanvas canvas(&fonts, page);
      canvas.SetFillColor(0, 0, 0);
      for (const TpdfRect& r : ARects) canvas.Rectangle(r, true, false);
      canvas.Finish();
    }
    if (!ARasterize) return;
    // The picture is later placed into the unrotated CropBox, so it must be rendered unrotated
    // too.
    page->SetRotate(0);
    TpdfRenderOptions options;
    // PDF units are 1/72 inch: 144 dpi gives scale 2.0. Values outside 10..1200 are pulled to the
    // nearer limit, here and for the PNG below.
    options.Scale = std::clamp(ADpi, 10, 1200) / 72.0;
    // Annotations are painted into the picture because the Annots entry is removed afterwards.
    options.Annotations = true;
    options.ForPrint = true;
    QImage picture;
    {
      TpdfRenderer renderer(&pdf);
      picture = PdfSkiaRenderPage(renderer, APage, options);
    }
    // Thrown while the page still has its content; the clearing starts only once a picture exists.
    if (picture.isNull()) throw Exception(FvTr("Die Seite ließ sich nicht als Bild erzeugen."));
    const TpdfImage image =
        PdfLoadImage(PdfEncodePng(picture.width(), picture.height(), RgbaPixels(picture), std::clamp(ADpi, 10, 1200)));
    // Content, annotations and resources are emptied before the new canvas opens. A PDF page finds
    // its images through its resources, so replacing them after drawing would lose the picture.
    page->SetContentData(QByteArray(), true);
    page->Dict()->Remove(QStringLiteral("Annots"));
    page->Dict()->Put(QStringLiteral("Resources"), std::make_unique<TpdfDict>());
    TpdfWriterFonts fonts;
    TpdfCanvas canvas(&fonts, page);
    canvas.Image(image, page->CropBox());
    canvas.Finish();
  });
}

void FvAddPageText(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect, const QString& AText, double ASize,
                   const TpdfColor& AColor)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  TpdfPage* page = pdf.GetPage(APage);
  FvInChange(ADoc, [&] {
    TpdfWriterFonts fonts;
    TpdfCanvas canvas(&fonts, page);
    canvas.SetFont(fonts.System(QStringLiteral("Helvetica"), false, false), ASize);
    canvas.SetFillColor(AColor.R, AColor.G, AColor.B);
    canvas.TextBox(ARect, AText, taLeft, 1.2);
    canvas.Finish();
    // The fonts are finished after the canvas, when all text that uses them has been written.
    fonts.Finish();
  });
}

TpdfRect FvFitImageRect(int32_t AWidth, int32_t AHeight, const TpdfRect& ARect)
{
  if (AWidth <= 0 || AHeight <= 0) return ARect;
  const double w = ARect.Right - ARect.Left;
  const double h = ARect.Top - ARect.Bottom;
  // The smaller ratio makes both sides fit, and small pictures are enlarged as well. A 400 x 200
  // picture in a 100 x 100 box gets s = min(0.25, 0.5) = 0.25, so it measures 100 x 50 and sits 25
  // above the bottom edge.
  const double s = std::min(w / AWidth, h / AHeight);
  const double dw = AWidth * s;
  const double dh = AHeight * s;
  const double left = ARect.Left + (w - dw) / 2;
  const double bottom = ARect.Bottom + (h - dh) / 2;
  return TpdfRect::Create(left, bottom, left + dw, bottom + dh);
}

void FvAddPageImage(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect, const QByteArray& AImage)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  TpdfPage* page = pdf.GetPage(APage);
  const TpdfImage image = PdfLoadImage(AImage);  // refused before the change begins
  FvInChange(ADoc, [&] {
    TpdfWriterFonts fonts;
    TpdfCanvas canvas(&fonts, page);
    canvas.Image(image, FvFitImageRect(image.Width, image.Height, ARect));
    canvas.Finish();
  });
}
