// Build tool: writes a ZIP archive with the program's own ZIP writer, so the packs are read
// back by the same code that made them.
//
// Usage: fv_pack_zip OUT.zip NAME FILE [NAME FILE ...]; the entries keep the given order.
#include "platform/zip/FvZip.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc < 2 || argc % 2 != 0) {
    std::fputs("Aufruf: fv_pack_zip ziel.zip name datei [name datei ...]\n", stderr);
    return 2;
  }
  QStringList names;
  QList<QByteArray> datas;
  for (int i = 2; i + 1 < argc; i += 2) {
    QFile f(QString::fromLocal8Bit(argv[i + 1]));
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "fv_pack_zip: %s nicht lesbar\n", argv[i + 1]);
      return 1;
    }
    names << QString::fromUtf8(argv[i]);
    datas << f.readAll();
  }
  try {
    const QByteArray zip = ZipWrite(names, datas);
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(zip) != zip.size()) {
      std::fprintf(stderr, "fv_pack_zip: %s nicht schreibbar\n", argv[1]);
      return 1;
    }
  } catch (const EzipError& e) {
    std::fprintf(stderr, "fv_pack_zip: %s\n", e.Message().toUtf8().constData());
    return 1;
  }
  return 0;
}
