/*
 * Checks invoices against Schematron rules by running Saxon in a Java process. EiTestPeppolXslt
 * compiles a rules file to a stylesheet and caches it; EiTestOfficialFailures applies a stylesheet
 * to a batch of documents and collects the ids of the failed assertions from the reports. Failure
 * is reported by the return value, an empty path from the first and false with an error text from
 * the second.
 */
#include "ombEInvoice.OfficialRules.TestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

const QString kEiTestSaxonJar = QStringLiteral("/usr/share/java/Saxon-HE.jar");
const QString kEiTestSchematronSkeleton =
    QStringLiteral("/usr/lib/python3/dist-packages/lxml/isoschematron/resources/xsl/iso-schematron-xslt1/iso_svrl_for_xslt1.xsl");

namespace {

TFvToolResult Saxon(const QStringList& AArgs)
{
  return FvTestRunTool(QStringLiteral("java"),
                       QStringList{QStringLiteral("-cp"), kEiTestSaxonJar, QStringLiteral("net.sf.saxon.Transform")} + AArgs, {}, 1800000);
}

}  // namespace

// The skeleton is the XSLT 1.0 one, so the query binding is declared as XSLT and the result is
// run as XSLT 2.0 (the rules use XPath 2.0 types).
QString EiTestPeppolXslt(bool ACii)
{
  const QString name = ACii ? QStringLiteral("PEPPOL-EN16931-CII") : QStringLiteral("PEPPOL-EN16931-UBL");
  const QString sch = FvTestCorpusDir() + QStringLiteral("/peppol-bis-invoice-3/rules/sch/") + name + QStringLiteral(".sch");
  const QString cache = QStringLiteral(FV_BINARY_DIR "/test-cache");
  QDir().mkpath(cache);
  const QString out = cache + u'/' + name + QStringLiteral(".xsl");
  // The cached stylesheet is used while it is at least as new as the rules file. Only that file's
  // time counts, so after a change to the steps below the cached file has to be deleted by hand.
  if (QFileInfo(out).exists() && QFileInfo(out).lastModified() >= QFileInfo(sch).lastModified()) return out;
  QByteArray source = FvTestReadFile(sch);
  source.replace("queryBinding=\"xslt2\"", "queryBinding=\"xslt\"");
  // Per process: tests running beside each other must not write the same file.
  const QString tmp = out + QStringLiteral(".%1.sch").arg(QCoreApplication::applicationPid());
  const QString compiled = out + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
  FvTestWriteFile(tmp, source);
  const TFvToolResult r = Saxon({QStringLiteral("-s:") + tmp, QStringLiteral("-xsl:") + kEiTestSchematronSkeleton,
                                 QStringLiteral("-o:") + compiled, QStringLiteral("allow-foreign=true")});
  QFile::remove(tmp);
  if (r.ExitCode != 0) return QString();
  QString xsl = QString::fromUtf8(FvTestReadFile(compiled));
  // The pattern stays inside the xsl:stylesheet start tag, so the version="1.0" of the XML
  // declaration is left alone.
  static const QRegularExpression version(QStringLiteral("(<xsl:stylesheet[^>]*?)version=\"1.0\""));
  xsl.replace(version, QStringLiteral("\\1version=\"2.0\""));
  FvTestWriteFile(compiled, xsl.toUtf8());
  // QFile::rename does not replace an existing file, so the outdated one must go first. Renaming
  // the finished file also keeps other processes from reading a half-written stylesheet.
  QFile::remove(out);
  QFile::rename(compiled, out);
  return out;
}

// Each name becomes a file name in the work folder, so names must be unique and valid as such.
// AFailures gets an entry for every document, an empty list if nothing failed; entries already in
// the hash are added to, not replaced.
bool EiTestOfficialFailures(const QString& AXslt, const QString& AWork, const QList<QPair<QString, QByteArray>>& ADocuments,
                            QHash<QString, QStringList>& AFailures, QByteArray& AError)
{
  const QString in = AWork + QStringLiteral("/in"), out = AWork + QStringLiteral("/out");
  // Files left from an earlier run would be transformed again or be taken for fresh reports.
  QDir(in).removeRecursively();
  QDir(out).removeRecursively();
  QDir().mkpath(in);
  QDir().mkpath(out);
  for (const auto& [name, xml] : ADocuments) FvTestWriteFile(in + u'/' + name + QStringLiteral(".xml"), xml);
  // Given a folder, Saxon handles all documents in one run, which saves starting Java for each of
  // them.
  const TFvToolResult r = Saxon({QStringLiteral("-s:") + in, QStringLiteral("-o:") + out, QStringLiteral("-xsl:") + AXslt});
  if (r.ExitCode != 0) {
    AError = r.Stderr.left(2000);
    return false;
  }
  static const QRegularExpression failed(QStringLiteral("<svrl:failed-assert\\b([^>]*)>"));
  static const QRegularExpression idAttr(QStringLiteral("\\bid=\"([^\"]+)\""));
  static const QRegularExpression flagAttr(QStringLiteral("\\bflag=\"([^\"]+)\""));
  for (const auto& [name, xml] : ADocuments) {
    QStringList& ids = AFailures[name];
    auto it = failed.globalMatch(QString::fromUtf8(FvTestReadFile(out + u'/' + name + QStringLiteral(".xml"))));
    while (it.hasNext()) {
      const QString attrs = it.next().captured(1);
      const QString flag = flagAttr.match(attrs).captured(1);
      const QString id = idAttr.match(attrs).captured(1);
      // A failed rule BR-01 flagged as warning becomes "BR-01:w", as information "BR-01:i"; with
      // another flag or none it is the bare "BR-01".
      const QString entry = flag == u"warning" ? id + QStringLiteral(":w") : flag == u"information" ? id + QStringLiteral(":i") : id;
      // A rule can fail at several places of one invoice, for example on each line, and is listed
      // once.
      if (!ids.contains(entry)) ids << entry;
    }
    ids.sort();
  }
  return true;
}
