// deps: fv_pdf_pdfa
// Converts every PDF file under a folder to one PDF/A flavour (default PDF/A-2b) and writes each
// result into an output folder, the way a user converts an archive folder. Prints the files,
// failures and files per second. Usage: ConvertPdfA <folder> <output folder> [flavour]
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: ConvertPdfA <folder> <output folder> [flavour]\n");
    return 2;
  }
  TpdfAFlavour flavour = TpdfAFlavour::Make(2, u'B');
  if (argc == 4 && !TpdfAFlavour::TryParse(QString::fromLocal8Bit(argv[3]), flavour)) {
    std::fprintf(stderr, "unknown flavour %s\n", argv[3]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(out);
  QElapsedTimer timer;
  timer.start();
  int64_t files = 0, failed = 0;
  QDirIterator it(QString::fromLocal8Bit(argv[1]), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    try {
      auto doc = TpdfDocument::LoadFromFile(path);
      PdfAConvert(*doc, flavour);
      doc->SaveToFile(out + QStringLiteral("/%1.pdf").arg(files));
    } catch (const Exception&) {
      ++failed;
    }
    ++files;
  }
  const double secs = std::max<double>(timer.elapsed(), 1) / 1000.0;
  std::printf("%lld files (%lld failed) converted to %s, %.0f files/s\n", static_cast<long long>(files),
              static_cast<long long>(failed), flavour.Name().toUtf8().constData(), files / secs);
  return 0;
}
