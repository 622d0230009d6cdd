// Rule parity with the official validators: for every invoice instance of the corpus (files and
// the instances inside the VEFA unit-test sets) the set of rule ids our rules report as errors
// equals the ids of the failed fatal/error asserts that Saxon-HE gives with the official
// compiled rules (CEN EN 16931, XRechnung 3.0, Peppol BIS 3). Saxon runs once per rule set over
// all instances. Differences the official rule sets explain are listed below with the reason.
#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Schema.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "ombEInvoice.OfficialRules.TestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

QString Corpus(const QString& APath) { return FvTestCorpusDir() + u'/' + APath; }

const QString& kSaxonJar = kEiTestSaxonJar;
const QString& kSkeleton = kEiTestSchematronSkeleton;

struct TInstance {
  QString Name;  // corpus path, with "#n" for the n-th instance of a unit-test set
  QByteArray Xml;
  bool Cii = false;
  QString Specification;
  QString File;  // where Saxon reads it
  QSet<QString> Ours, Theirs;
};

// Where the official rule sets and we differ for a reason we keep: the newest CEN rules have no
// BR-CO-25 any more, but the CEN unit tests and Peppol's copy of the CEN rules still assert it,
// and we keep it (an empty payment-terms element counts as none in the model). Sub-invoice lines
// outside the XRechnung extension are only a warning (UBL-CR-646) in the Schematron, but the
// XRechnung validator configuration raises it to an error and rejects the invoice; we reject it
// too, as BR-DEX-01.
struct TExplained {
  const char* NamePart;
  const char* Rule;
};
const TExplained kExplained[] = {
  {"ZUGFeRD-invoice_rabatte_3_abschlag_duepayableamount.xml", "BR-CO-25"},
  {"ZUGFeRD-invoice_rabatte_4_abschlag_taxbasistotalamount.xml", "BR-CO-25"},
  {"ubl-cr-646-sub-invoice-lines-cius.xml", "BR-DEX-01"},
};

bool Explained(const TInstance& AInstance, const QString& ARule)
{
  for (const TExplained& e : kExplained)
    if (AInstance.Name.contains(QLatin1StringView(e.NamePart)) && ARule == QLatin1StringView(e.Rule)) return true;
  return false;
}

// Differences not yet mended (unit-test fragments of the Peppol sets that the official rules
// read with other rules than a whole invoice, and a few where the model merges what the
// document keeps apart): one line each, as the test prints them. A line that appears or
// disappears fails the test, so the list stays exact.
const char* kOpenList = FV_SOURCE_DIR "/einvoice/xml/tests/data/validation-parity-open.txt";

void RegisterFormats()
{
  static const bool done = [] {
    EiRegisterCiiFormats();
    EiRegisterUblFormat();
    return true;
  }();
  (void)done;
}

// The invoice elements of a VEFA test set, each with the namespaces it declares itself.
QList<QByteArray> UnitTestInstances(const QByteArray& AData)
{
  QList<QByteArray> out;
  static const QRegularExpression start(QStringLiteral("<((?:[A-Za-z_][\\w.-]*:)?(?:Invoice|CreditNote|CrossIndustryInvoice))[\\s>]"));
  const QString text = QString::fromUtf8(AData);
  qsizetype from = 0;
  while (true) {
    const QRegularExpressionMatch m = start.match(text, from);
    if (!m.hasMatch()) break;
    const QString closing = QStringLiteral("</") + m.captured(1) + u'>';
    const qsizetype end = text.indexOf(closing, m.capturedStart());
    if (end < 0) break;
    out << text.mid(m.capturedStart(), end + closing.size() - m.capturedStart()).toUtf8();
    from = end + closing.size();
  }
  return out;
}

std::vector<TInstance> CollectInstances(const QString& ADir)
{
  RegisterFormats();
  std::vector<TInstance> out;
  const QStringList folders = {QStringLiteral("en16931-cen"), QStringLiteral("xrechnung-testsuite"),
                               QStringLiteral("xrechnung-schematron/test"), QStringLiteral("peppol-bis-invoice-3"),
                               QStringLiteral("kosit-validator-config-xrechnung"), QStringLiteral("zugferd-corpus")};
  QStringList files;
  for (const QString& folder : folders) {
    QDirIterator it(Corpus(folder), {QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
  }
  files.sort();
  const qsizetype corpusPrefix = FvTestCorpusDir().size() + 1;
  for (const QString& file : files) {
    const QByteArray data = FvTestReadFile(file);
    QList<QByteArray> pieces;
    const bool unitSet = data.contains("<testSet");
    if (unitSet) pieces = UnitTestInstances(data);
    else pieces << data;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      TInstance inst;
      inst.Name = file.mid(corpusPrefix) + (unitSet ? QStringLiteral("#%1").arg(i + 1) : QString());
      inst.Xml = pieces[i];
      std::unique_ptr<TeiXmlDocument> doc;
      std::unique_ptr<TeiInvoice> invoice;
      try {
        doc = TeiXmlDocument::Parse(inst.Xml);
        const TeiSyntax syntax = EiDetectSyntax(doc.get());
        if (syntax != esUbl && syntax != esCii) continue;
        inst.Cii = syntax == esCii;
        invoice = EiReadInvoice(*doc);
      } catch (const Exception&) {
        continue;
      }
      inst.Specification = invoice->Specification;
      const QString spec = inst.Specification.toLower();
      // The CEN rules judge EN 16931 invoices; MINIMUM and BASIC WL are none.
      if (!spec.startsWith(u"urn:cen.eu:en16931:2017")) continue;
      const std::unique_ptr<TeiValidationResult> result = EiValidateDocument(inst.Xml, *doc, *invoice);
      // Saxon runs the Schematron only; the schema stage has its own test against xmllint.
      for (const TeiFinding& f : result->Findings())
        if (f.Severity == svError && f.RuleId != u"XSD") inst.Ours.insert(f.RuleId);
      inst.File = QDir(ADir).filePath(QStringLiteral("i%1.xml").arg(out.size(), 5, 10, QLatin1Char('0')));
      FvTestWriteFile(inst.File, inst.Xml);
      out.push_back(std::move(inst));
    }
  }
  return out;
}

TFvToolResult Saxon(const QStringList& AArgs)
{
  return FvTestRunTool(QStringLiteral("java"),
                       QStringList{QStringLiteral("-cp"), kSaxonJar, QStringLiteral("net.sf.saxon.Transform")} + AArgs, {}, 1800000);
}

// One Saxon run of a rule set over the instances: their failed fatal/error assert ids.
void RunRuleSet(const QString& AXslt, const std::vector<TInstance*>& AInstances, const QString& AWork)
{
  if (AInstances.empty()) return;
  const QString in = AWork + QStringLiteral("/in"), out = AWork + QStringLiteral("/out");
  QDir(in).removeRecursively();
  QDir(out).removeRecursively();
  QDir().mkpath(in);
  QDir().mkpath(out);
  for (const TInstance* i : AInstances) QFile::link(i->File, QDir(in).filePath(QFileInfo(i->File).fileName()));
  const TFvToolResult r = Saxon({QStringLiteral("-s:") + in, QStringLiteral("-o:") + out, QStringLiteral("-xsl:") + AXslt});
  ASSERT_EQ(r.ExitCode, 0) << AXslt.toStdString() << ": " << r.Stderr.left(2000).constData();
  static const QRegularExpression failed(QStringLiteral("<svrl:failed-assert\\b([^>]*)>"));
  static const QRegularExpression idAttr(QStringLiteral("\\bid=\"([^\"]+)\""));
  static const QRegularExpression flagAttr(QStringLiteral("\\bflag=\"([^\"]+)\""));
  for (TInstance* i : AInstances) {
    const QString svrl = QString::fromUtf8(FvTestReadFile(QDir(out).filePath(QFileInfo(i->File).fileName())));
    auto it = failed.globalMatch(svrl);
    while (it.hasNext()) {
      const QString attrs = it.next().captured(1);
      const QString flag = flagAttr.match(attrs).captured(1);
      if (flag != u"fatal" && flag != u"error") continue;
      i->Theirs.insert(idAttr.match(attrs).captured(1));
    }
  }
}

TEST(EiValidationParity, FatalRuleIdsEqualTheOfficialRules)
{
  if (!QDir(FvTestCorpusDir()).exists()) FV_TEST_MISSING("corpus");
  if (!QFile::exists(kSaxonJar) || !FvTestHaveTool(QStringLiteral("java"))) FV_TEST_MISSING("Saxon (libsaxonhe-java) missing");
  if (!QFile::exists(kSkeleton)) FV_TEST_MISSING("ISO Schematron skeleton (python3-lxml) missing");
  const QString work = FvTestTempDir();
  QDir().mkpath(work + QStringLiteral("/instances"));
  std::vector<TInstance> instances = CollectInstances(work + QStringLiteral("/instances"));
  ASSERT_GT(instances.size(), 500u);

  const QString peppolUbl = EiTestPeppolXslt(false), peppolCii = EiTestPeppolXslt(true);
  ASSERT_FALSE(peppolUbl.isEmpty() || peppolCii.isEmpty()) << "Peppol Schematron does not compile";
  const struct {
    QString Xslt;
    bool Cii;
    const char* SpecPart;  // nullptr: every instance of the syntax
  } ruleSets[] = {
      {Corpus(QStringLiteral("en16931-cen/ubl/xslt/EN16931-UBL-validation.xslt")), false, nullptr},
      {Corpus(QStringLiteral("en16931-cen/cii/xslt/EN16931-CII-validation.xslt")), true, nullptr},
      {Corpus(QStringLiteral("xrechnung-schematron/compiled/XRechnung-UBL-validation.xsl")), false, "xrechnung"},
      {Corpus(QStringLiteral("xrechnung-schematron/compiled/XRechnung-CII-validation.xsl")), true, "xrechnung"},
      {peppolUbl, false, "peppol"},
      {peppolCii, true, "peppol"},
  };
  for (const auto& set : ruleSets) {
    std::vector<TInstance*> chosen;
    for (TInstance& i : instances)
      if (i.Cii == set.Cii && (!set.SpecPart || i.Specification.toLower().contains(QLatin1StringView(set.SpecPart))))
        chosen.push_back(&i);
    RunRuleSet(set.Xslt, chosen, work + QStringLiteral("/run"));
  }

  int agree = 0, explained = 0;
  QStringList differences;
  for (const TInstance& i : instances) {
    QStringList missing, extra;
    bool usedExplanation = false;
    for (const QString& id : i.Theirs)
      if (!i.Ours.contains(id)) (Explained(i, id) ? usedExplanation = true : (missing << id, true));
    for (const QString& id : i.Ours)
      if (!i.Theirs.contains(id)) (Explained(i, id) ? usedExplanation = true : (extra << id, true));
    if (missing.isEmpty() && extra.isEmpty()) {
      ++agree;
      explained += usedExplanation;
      continue;
    }
    missing.sort();
    extra.sort();
    differences << (i.Name + QStringLiteral(": missed ") + missing.join(u' ') + QStringLiteral("; extra ") + extra.join(u' ')).trimmed();
  }
  std::printf("rule parity: %d of %d corpus instances agree with the official rules (%d by a listed exception), %d open\n",
              agree, int(instances.size()), explained, int(differences.size()));
  QStringList open;
  for (const QString& line : QString::fromUtf8(FvTestReadFile(QString::fromUtf8(kOpenList))).split(u'\n'))
    if (!line.trimmed().isEmpty() && !line.startsWith(u'#')) open << line.trimmed();
  for (const QString& d : differences)
    if (!open.contains(d)) ADD_FAILURE() << "new difference: " << d.toStdString();
  for (const QString& o : open)
    if (!differences.contains(o)) ADD_FAILURE() << "mended (remove from the open list): " << o.toStdString();
}

}  // namespace
