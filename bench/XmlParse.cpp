// deps: fv_einvoice_xml
// Parses an e-invoice XML file into the document tree (what opening an invoice does before
// reading it) and prints the number of elements. Compared against xmllint --noout.
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <cstdio>

static long CountElements(const TeiXmlNode& ANode)
{
  long n = 1;
  for (const auto& c : ANode.Children()) n += CountElements(*c);
  return n;
}

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: XmlParse file.xml\n");
    return 2;
  }
  try {
    const auto doc = TeiXmlDocument::LoadFromFile(QString::fromLocal8Bit(argv[1]));
    std::printf("%ld elements\n", CountElements(*doc->Root()));
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
