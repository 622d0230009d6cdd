/*
 * Turns pictures and plain text into new pages at the end of an open document. PdfAppendImages
 * decodes each blob and hands the pictures to ExImagePage, which works out page size and
 * placement; PdfImportText breaks and places its lines itself. Both routes draw through a canvas
 * that points to a font set, so the canvas is finished first and the font set last.
 */
#include "pdf/convert/Folvane.ImagePages.h"

#include "pdf/convert/Folvane.Tiff.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/write/Folvane.Images.h"
#include "pdf/write/Folvane.Writer.h"

#include <algorithm>
#include <memory>

TpdfRect ExPaperRect(int32_t APaper) {
  if (APaper == 2) return TpdfRect{0, 0, 612, 792};
  return TpdfRect{0, 0, 595.28, 841.89};
}

void ExImagePage(TpdfDocument& ADocument, const TpdfImage& AImage, double ADpiX, double ADpiY, int32_t APaper) {
  // A resolution of 1 or less counts as unusable: the horizontal one becomes 72, making a pixel
  // one point, and the vertical one copies the horizontal.
  const double dx = ADpiX <= 1 ? 72 : ADpiX;
  const double dy = ADpiY <= 1 ? dx : ADpiY;
  const double w = AImage.Width * 72.0 / dx;
  const double h = AImage.Height * 72.0 / dy;
  TpdfRect media{0, 0, w, h};
  TpdfRect place = media;
  if (APaper != 0) {
    media = ExPaperRect(APaper);
    if (w > h) media = TpdfRect{0, 0, media.Top, media.Right};
    const double W = media.Right, H = media.Top;
    // Leaves at least 18 points at each edge and never enlarges. A 960 by 480 picture at 96 dpi is
    // 720 by 360 points; on Letter turned to 792 by 612 the factor is 1 and place is 36, 126, 756,
    // 486.
    const double s = std::min({(W - 36) / w, (H - 36) / h, 1.0});
    place = TpdfRect{(W - w * s) / 2, (H - h * s) / 2, (W + w * s) / 2, (H + h * s) / 2};
  }
  TpdfPage* page = ADocument.InsertPage(ADocument.PageCount(), media);
  TpdfWriterFonts fonts;
  TpdfCanvas canvas(&fonts, page);
  canvas.Image(AImage, place);
  canvas.Finish();
  fonts.Finish();
}

void PdfAppendImages(TpdfDocument& ADocument, const QList<QByteArray>& AImages, int32_t APaper) {
  for (const QByteArray& data : AImages) {
    if (PdfIsTiff(data)) {
      for (const TpdfTiffPage& p : PdfReadTiff(data)) ExImagePage(ADocument, p.Image, p.DpiX, p.DpiY, APaper);
    } else {
      ExImagePage(ADocument, PdfLoadImage(data), 96, 96, APaper);
    }
  }
}

void PdfImportText(TpdfDocument& ADocument, const QString& AText, double AFontSize, int32_t APaper) {
  const TpdfRect paper = ExPaperRect(APaper == 0 ? 1 : APaper);
  const double margin = 56.7;
  const double pitch = AFontSize * 1.3;
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = fonts.System(QStringLiteral("Arial"));
  QString text = AText;
  // Pairs go first; otherwise each CR LF would count as two line ends.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  if (text.isEmpty()) return;
  std::unique_ptr<TpdfCanvas> canvas;
  double y = 0;
  auto newPage = [&] {
    if (canvas) canvas->Finish();
    TpdfPage* page = ADocument.InsertPage(ADocument.PageCount(), paper);
    canvas = std::make_unique<TpdfCanvas>(&fonts, page);
    canvas->SetFont(font, AFontSize);
    canvas->SetFillColor(0, 0, 0);
    y = paper.Top - margin - AFontSize;
  };
  for (const QString& piece : text.split(QChar(0x0C))) {
    newPage();
    for (const QString& line : piece.split(u'\n')) {
      QStringList lines;
      if (line.isEmpty()) lines << QString();
      else {
        const QString expanded = QString(line).replace(u'\t', QStringLiteral("    "));
        // A line that fits is drawn as it is: wrapping would drop its leading blanks.
        if (canvas->TextWidth(expanded) <= paper.Right - 2 * margin) lines << expanded;
        else lines = canvas->WrapText(expanded, paper.Right - 2 * margin);
      }
      for (const QString& l : lines) {
        // With size 10 on A4, y starts at 775.19 and drops by 13, so 56 lines fit before a new
        // page.
        if (y < margin) newPage();
        canvas->Text(margin, y, l);
        y -= pitch;
      }
    }
  }
  canvas->Finish();
  fonts.Finish();
}
