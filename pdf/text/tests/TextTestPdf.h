#pragma once
// Small PDF files for the font, content and text tests: numbered objects written as given, a
// page tree of the pages added and a correct cross-reference table, so that the same bytes can
// be opened by the engine and by outside tools (pdftotext). Test-only.

#include "pdf/core/Folvane.Document.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TTestPdf {
public:
  // Object 1 is the catalog and object 2 the page tree; added objects count from 3.
  TTestPdf() : FObjects{QByteArray(), QByteArray()} {}

  int32_t Add(const QByteArray& ABody)
  {
    FObjects.push_back(ABody);
    return int32_t(FObjects.size());
  }
  // A stream object; ADict holds extra dictionary entries (without << >>).
  int32_t AddStream(const QByteArray& ADict, const QByteArray& AData)
  {
    return Add("<< /Length " + QByteArray::number(AData.size()) + " " + ADict + " >>\nstream\n" + AData +
               "\nendstream");
  }
  // A page with its own content stream; AResources is the resource dictionary as written.
  int32_t AddPage(const QByteArray& AContent, const QByteArray& AResources,
                  const QByteArray& AExtra = QByteArray())
  {
    const int32_t content = AddStream(QByteArray(), AContent);
    const int32_t page = Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + AResources +
                             " /Contents " + QByteArray::number(content) + " 0 R " + AExtra + " >>");
    FPages.push_back(page);
    return page;
  }
  // Replaces the body of an object added earlier (for objects that refer to later ones).
  void Set(int32_t ANum, const QByteArray& ABody) { FObjects[size_t(ANum - 1)] = ABody; }

  QByteArray Bytes() const
  {
    std::vector<QByteArray> objects = FObjects;
    objects[0] = "<< /Type /Catalog /Pages 2 0 R " + CatalogExtra + " >>";
    QByteArray kids;
    for (int32_t p : FPages) kids += QByteArray::number(p) + " 0 R ";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(FPages.size())) + " >>";

    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
      offsets.push_back(out.size());
      out += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(qsizetype(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(objects.size() + 1)) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
  }

  std::unique_ptr<TpdfDocument> Load() const { return TpdfDocument::LoadFromBytes(Bytes()); }

  // Further entries of the catalog, written as given.
  QByteArray CatalogExtra;

private:
  std::vector<QByteArray> FObjects;
  std::vector<int32_t> FPages;
};

// The standard Helvetica font without widths, as a font dictionary.
inline QByteArray TestHelvetica() { return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"; }
