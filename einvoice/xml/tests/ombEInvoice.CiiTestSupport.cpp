/*
 * Lists the invoice files of the corpus and gets the invoice XML out of one of them. The list
 * functions return paths relative to the corpus folder, and that form is what EiTestInvoiceXml
 * takes as input and EiTestParamName turns into a test name. A PDF is unpacked by pdfdetach into a
 * folder, and the extracted files are parsed in turn until one has a CII root.
 */
#include "einvoice/xml/tests/ombEInvoice.CiiTestSupport.h"

#include "einvoice/xml/ombEInvoice.Xml.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

namespace {

QString CorpusPath(const QString& ARelative) { return FvTestCorpusDir() + QLatin1Char('/') + ARelative; }

// AName is matched against the bare file name, not the folders above it. The result is sorted
// because QDirIterator promises no order; a folder that does not exist gives an empty list.
QStringList FilesUnder(const QString& AFolder, const QRegularExpression& AName)
{
  QStringList r;
  const QDir base(FvTestCorpusDir());
  QDirIterator it(CorpusPath(AFolder), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (AName.match(QFileInfo(path).fileName()).hasMatch()) r << base.relativeFilePath(path);
  }
  r.sort();
  return r;
}

// Data that does not parse counts as "no", since a PDF may carry attachments that are not XML and
// the search must go on to the next one.
bool HasCiiRoot(const QByteArray& AData)
{
  try {
    const auto doc = TeiXmlDocument::Parse(AData);
    const QString& name = doc->Root()->LocalName();
    return name == u"CrossIndustryInvoice" || name == u"CrossIndustryDocument";
  } catch (const EeiXmlError&) {
    return false;
  }
}

}  // namespace

QStringList EiTestCiiCorpusFiles()
{
  static const QRegularExpression kXml(QStringLiteral("\\.xml$"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kXmlOrPdf(QStringLiteral("\\.(xml|pdf)$"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kUncefact(QStringLiteral("_uncefact\\.xml$"));
  // Each folder's files are sorted by themselves and the groups are appended in this order, so the
  // list as a whole is not sorted.
  QStringList r = FilesUnder(QStringLiteral("xrechnung-testsuite/src/test"), kUncefact);
  r << FilesUnder(QStringLiteral("zugferd-corpus/XML-Rechnung/CII"), kXml);
  r << FilesUnder(QStringLiteral("zugferd-corpus/XML-Rechnung/FX"), kXmlOrPdf);
  r << FilesUnder(QStringLiteral("zugferd-corpus/ZUGFeRDv2/correct"), kXmlOrPdf);
  r << FilesUnder(QStringLiteral("en16931-cen/cii/examples"), kXml);
  return r;
}

QStringList EiTestZugferd1CorpusFiles()
{
  static const QRegularExpression kPdf(QStringLiteral("\\.pdf$"), QRegularExpression::CaseInsensitiveOption);
  return FilesUnder(QStringLiteral("zugferd-corpus/ZUGFeRDv1/correct"), kPdf);
}

// AError is written on failure only and never cleared, so pass in an empty string. A plain file of
// zero bytes is reported as unreadable too.
QByteArray EiTestInvoiceXml(const QString& ARelative, QString& AError)
{
  const QString path = CorpusPath(ARelative);
  if (!ARelative.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
    const QByteArray data = FvTestReadFile(path);
    if (data.isEmpty()) AError = QStringLiteral("cannot read ") + path;
    return data;
  }
  const QString dir = FvTestTempDir();
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdfdetach"), {QStringLiteral("-saveall"), QStringLiteral("-o"), dir, path});
  if (r.ExitCode != 0) {
    AError = QStringLiteral("pdfdetach failed: ") + QString::fromUtf8(r.Stderr);
    return {};
  }
  const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
  for (const QString& n : names) {
    const QByteArray data = FvTestReadFile(dir + QLatin1Char('/') + n);
    if (HasCiiRoot(data)) return data;
  }
  // A lone attachment is returned whatever its root is, and the caller finds out when reading it.
  // With no attachment at all the error below ends in an empty list.
  if (names.size() == 1) return FvTestReadFile(dir + QLatin1Char('/') + names.front());
  AError = QStringLiteral("no CII attachment among: ") + names.join(QStringLiteral(", "));
  return {};
}

// "a/b-1.xml" becomes "a_b_1_xml". Paths that differ only in such characters get the same name,
// while gtest wants names unique within a suite.
std::string EiTestParamName(const QString& ARelative)
{
  std::string s = ARelative.toStdString();
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}
