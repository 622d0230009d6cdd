// deps: fv_pdf_text
// Subsets a TrueType font the way the PDF writer embeds it: the listed glyph ids (and their
// components) kept, ids unchanged, no cmap.
//   SubsetFont <font file> <glyph ids, comma separated> <output file>
#include "pdf/text/Folvane.TrueType.h"

#include <QFile>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
  if (argc != 4) {
    std::fprintf(stderr, "usage: SubsetFont <font> <gid,gid,...> <out>\n");
    return 2;
  }
  try {
    const std::unique_ptr<TpdfTrueType> font = TpdfTrueType::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    std::vector<uint16_t> gids;
    for (const QByteArray& item : QByteArray(argv[2]).split(',')) {
      bool ok = false;
      const uint v = item.trimmed().toUInt(&ok);
      if (ok && v <= 0xFFFF) gids.push_back(uint16_t(v));
    }
    const QByteArray subset = font->Subset(gids);
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(subset) != subset.size()) {
      std::fprintf(stderr, "cannot write %s\n", argv[3]);
      return 1;
    }
    std::printf("%zu glyph ids, %lld bytes\n", gids.size(), static_cast<long long>(subset.size()));
  } catch (const Exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
  return 0;
}
