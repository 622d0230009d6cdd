// deps: fv_pdf_structure fv_pdf_core
// Tags an untagged PDF automatically (analysis of every page, marked content, structure tree)
// and saves it; prints the counts line.
// Usage: AutoTag <in.pdf> <out.pdf>
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.Tagger.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: AutoTag <in.pdf> <out.pdf>\n");
    return 2;
  }
  try {
    auto doc = TpdfDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    TpdfAutoTagOptions options;
    options.PdfA = false;
    const QStringList log = PdfAutoTag(*doc, options);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(doc->SaveToBytes()) < 0) return 1;
    for (const QString& l : log)
      if (l.startsWith(u"Automatisch")) std::printf("%s\n", qPrintable(l));
    return 0;
  } catch (const EpdfError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
