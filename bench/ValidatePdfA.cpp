// deps: fv_pdf_pdfa
// Validates every PDF file under a folder against one PDF/A flavour (default PDF/A-2b), the way
// a user checks an archive folder. Prints the files, findings and files per second; a file the
// document layer cannot open counts as unreadable. Usage: ValidatePdfA <folder> [flavour]
#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include <QDirIterator>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: ValidatePdfA <folder> [flavour]\n");
    return 2;
  }
  TpdfAFlavour flavour = TpdfAFlavour::Make(2, u'B');
  if (argc == 3 && !TpdfAFlavour::TryParse(QString::fromLocal8Bit(argv[2]), flavour)) {
    std::fprintf(stderr, "unknown flavour %s\n", argv[2]);
    return 2;
  }
  QElapsedTimer timer;
  timer.start();
  int64_t files = 0, findings = 0, unreadable = 0;
  QDirIterator it(QString::fromLocal8Bit(argv[1]), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    ++files;
    try {
      auto doc = TpdfDocument::LoadFromFile(path);
      for (const TpdfAIssue& issue : PdfAValidate(*doc, flavour)) findings += issue.Count;
    } catch (const Exception&) {
      ++unreadable;
    }
  }
  const double secs = std::max<double>(timer.elapsed(), 1) / 1000.0;
  std::printf("%lld files (%lld unreadable), %lld findings as %s, %.0f files/s\n", static_cast<long long>(files),
              static_cast<long long>(unreadable), static_cast<long long>(findings), flavour.Name().toUtf8().constData(),
              files / secs);
  return 0;
}
