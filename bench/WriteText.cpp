// deps: fv_pdf_write
// Writes a text document the way reports and converted flow text are written: the paragraphs
// of a UTF-8 text file wrapped to the line width in one embedded font, 66 lines a page, until
// the page count is reached; then the font subset is embedded and the file saved.
// Usage: WriteText <font file> <text file> <out.pdf> [pages]
#include "pdf/core/Folvane.Document.h"
#include "pdf/write/Folvane.Writer.h"

#include "bench/FvBench.h"

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: WriteText <font> <text> <out.pdf> [pages]\n");
    return 2;
  }
  const int pages = argc == 5 ? std::atoi(argv[4]) : 100;
  constexpr int kLines = 66;
  try {
    const QString text = QString::fromUtf8(FvBenchReadFile(argv[2]));
    TpdfDocument doc;
    TpdfWriterFonts fonts;
    TpdfWriterFont* font = fonts.FromFile(QString::fromLocal8Bit(argv[1]));
    // Lines are wrapped once, on a canvas of the first page.
    TpdfPage* page = doc.InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
    auto canvas = std::make_unique<TpdfCanvas>(&fonts, page);
    canvas->SetFont(font, 10);
    const QStringList lines = canvas->WrapText(text, 495);
    qsizetype next = 0;
    for (int p = 0; p < pages && next < lines.size(); ++p) {
      if (p > 0) {
        canvas->Finish();
        page = doc.InsertPage(-1, TpdfRect::Create(0, 0, 595, 842));
        canvas = std::make_unique<TpdfCanvas>(&fonts, page);
        canvas->SetFont(font, 10);
      }
      for (int l = 0; l < kLines && next < lines.size(); ++l) canvas->Text(50, 800 - 12 * l, lines[next++]);
    }
    canvas->Finish();
    fonts.Finish();
    doc.SaveToFile(QString::fromLocal8Bit(argv[3]));
    std::printf("%d pages, %lld lines\n", doc.PageCount(), static_cast<long long>(next));
  } catch (const Exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
  return 0;
}
