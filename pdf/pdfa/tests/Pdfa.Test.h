#pragma once
// Shared by the tests of this folder: texts print readably in failure messages, and small
// files are written from their pieces.

#include "platform/testing/FvTestUtil.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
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

// PDFBox Preflight's verdict on a PDF/A-1b file: empty when valid, else its output.
inline bool FvPreflightAvailable()
{
  return FvTestToolOnPath(QStringLiteral("java")) && QFile::exists(QStringLiteral("/usr/share/java/preflight.jar"));
}

inline QString FvPreflight(const QString& AFile)
{
  const QStringList jars = {QStringLiteral("preflight"), QStringLiteral("pdfbox2"),        QStringLiteral("fontbox2"),
                            QStringLiteral("xmpbox"),    QStringLiteral("commons-logging"), QStringLiteral("javax.activation"),
                            QStringLiteral("jaxb-api")};
  QStringList path;
  for (const QString& jar : jars) path << QStringLiteral("/usr/share/java/") + jar + QStringLiteral(".jar");
  const TFvToolResult r =
      FvTestRunTool(QStringLiteral("java"), {QStringLiteral("-cp"), path.join(u':'),
                                             QStringLiteral("org.apache.pdfbox.preflight.Validator_A1b"), AFile});
  const QString out = QString::fromUtf8(r.Stdout + r.Stderr);
  return r.ExitCode == 0 && out.contains(QStringLiteral("is a valid PDF/A-1b file")) ? QString() : out;
}
