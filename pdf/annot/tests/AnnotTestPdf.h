#pragma once
// Small PDF files for the tests of this folder, built from numbered object bodies with a correct
// cross-reference table.

#include <QByteArray>
#include <QList>

// Object i + 1 is AObjects[i], stored with generation AGens[i] (0 when not given); object 1 is
// the catalog. ATrailer is added to the trailer dictionary.
inline QByteArray AnnotTestPdf(const QList<QByteArray>& AObjects, const QByteArray& ATrailer = {},
                               const QList<int>& AGens = {})
{
  QByteArray out("%PDF-1.7\n");
  QList<qsizetype> offsets;
  for (qsizetype i = 0; i < AObjects.size(); ++i) {
    offsets << out.size();
    const int gen = i < AGens.size() ? AGens[i] : 0;
    out += QByteArray::number(i + 1) + ' ' + QByteArray::number(gen) + " obj\n" + AObjects[i] + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(AObjects.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype i = 0; i < offsets.size(); ++i)
    out += QByteArray::number(offsets[i]).rightJustified(10, '0') + ' ' +
           QByteArray::number(i < AGens.size() ? AGens[i] : 0).rightJustified(5, '0') + " n \n";
  out += "trailer\n<< /Size " + QByteArray::number(AObjects.size() + 1) + " /Root 1 0 R " + ATrailer +
         " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

inline QByteArray AnnotTestStream(const QByteArray& ADict, const QByteArray& AData)
{
  return "<< " + ADict + " /Length " + QByteArray::number(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// One page that lists one content stream (1 MiB of blanks, Flate-compressed) 300 times: the
// file opens, and reading the page's text raises (the joined content passes the size cap).
inline QByteArray AnnotTestPdfUnreadablePage()
{
  const QByteArray packed = qCompress(QByteArray(1 << 20, ' '), 9).mid(4);  // zlib data without Qt's size
  QByteArray contents = "[";
  for (int i = 0; i < 300; ++i) contents += " 4 0 R";
  return AnnotTestPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + contents + "] >>",
                       AnnotTestStream("/Filter /FlateDecode", packed)});
}
