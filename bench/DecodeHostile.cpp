// deps: fv_pdf_text fv_pdf_image fv_pdf_core
// Runs one input found by mutation through the part it was found in: a PDF through text
// extraction, a .j2k through the JPEG 2000 decoder, anything else as a JBIG2 fuzz input (a
// length byte, the global segments, the page stream). Prints how it ended: an image, the
// text's length, or the area's error. Any other exception ends the program with a failure.
// Usage: DecodeHostile <file>
#include "pdf/core/Folvane.Document.h"
#include "pdf/image/Folvane.Jbig2.h"
#include "pdf/image/Folvane.Jpx.h"
#include "pdf/text/Folvane.Text.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: DecodeHostile <file>\n");
    return 2;
  }
  const QString name = QString::fromLocal8Bit(argv[1]);
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const QByteArray data = f.readAll();
  try {
    if (name.endsWith(QLatin1String(".pdf"))) {
      const std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromBytes(data);
      const QString text = PdfDocumentText(doc.get());
      std::printf("text: %lld characters\n", static_cast<long long>(text.size()));
    } else if (name.endsWith(QLatin1String(".j2k"))) {
      const TpdfJpxImage img = PdfDecodeJpx(data);
      std::printf("image: %d x %d\n", img.Width, img.Height);
    } else {
      if (data.isEmpty()) throw EpdfJbig2Error(QStringLiteral("leer"));
      const qsizetype globals = std::min<qsizetype>(uint8_t(data[0]), data.size() - 1);
      const TpdfJbig2Image img = PdfDecodeJbig2(data.mid(1 + globals), data.mid(1, globals));
      std::printf("image: %d x %d\n", img.Width, img.Height);
    }
  } catch (const EpdfError& E) {
    std::printf("refused: %s\n", qPrintable(E.Message()));
  }
  return 0;
}
