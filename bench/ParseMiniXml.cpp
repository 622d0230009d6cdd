// deps: fv_pdf_xml
// Parses one XML file into the small reader's tree (the file's bytes decoded as UTF-8 first,
// as the importers do) and prints the number of elements. Compared against xmllint --noout.
#include "pdf/xml/Folvane.MiniXml.h"

#include "platform/rtl/FvRtl.Exception.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ParseMiniXml file.xml\n");
    return 2;
  }
  QFile f(QString::fromLocal8Bit(argv[1]));
  if (!f.open(QIODevice::ReadOnly)) return 1;
  try {
    const auto root = PdfXmlParse(QString::fromUtf8(f.readAll()), false);
    long elements = 0;
    std::vector<const TpdfXmlNode*> stack{root.get()};
    while (!stack.empty()) {
      const TpdfXmlNode* n = stack.back();
      stack.pop_back();
      ++elements;
      for (const TpdfXmlNode* c : n->Elements()) stack.push_back(c);
    }
    std::printf("%ld elements\n", elements);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
