#pragma once
// Shared by the tests of this folder: texts print readably in failure messages, and small
// files are written from their pieces.

#include <QByteArray>
#include <QList>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& AText, std::ostream* AOut)
{
  *AOut << '"' << AText.toStdString() << '"';
}

// A file from its pieces: header line, what follows it, object bodies 1..n, extra trailer
// entries and what follows %%EOF. Object 1 is the catalog and 2 the page tree by default.
struct TRawPdf {
  QByteArray Header = "%PDF-1.7";
  QByteArray AfterHeader = "\n%\xE2\xE3\xCF\xD3\n";
  QList<QByteArray> Objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
  QByteArray Trailer = "/ID [<01><01>]";
  QByteArray Tail = "\n";

  QByteArray Bytes() const
  {
    QByteArray out = Header + AfterHeader;
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < Objects.size(); ++i) {
      offsets << out.size();
      out += QByteArray::number(i + 1) + " 0 obj\n" + Objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(Objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(Objects.size() + 1) + " /Root 1 0 R " + Trailer +
           " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF" + Tail;
    return out;
  }
};
