// The validator against the official artefacts: every published valid invoice stays free of
// errors under the rule sets its specification identifier selects, and on the unit tests of
// the CEN and Peppol rule sets (each <test> names the rules it must trigger or pass) our
// findings agree for every rule the validator implements.

#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Ubl.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>

namespace {

QString Corpus(const QString& ASub) { return FvTestCorpusDir() + QLatin1Char('/') + ASub; }

void RegisterReaders()
{
  static const bool once = [] {
    EiRegisterCiiFormats();
    EiRegisterUblFormat();
    return true;
  }();
  (void)once;
}

// Rule ids this validator produces.
bool Implemented(const QString& ARule)
{
  static const QSet<QString> rules = [] {
    QSet<QString> s;
    auto nn = [](int AN) { return QStringLiteral("%1").arg(AN, 2, 10, QLatin1Char('0')); };
    for (int n : {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                  26, 27, 28, 29, 30, 31, 32, 33, 36, 37, 38, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54,
                  55, 56, 57, 61, 62, 63, 64, 65})
      s << QStringLiteral("BR-") + nn(n);
    for (int n : {3, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26}) s << QStringLiteral("BR-CO-") + nn(n);
    for (int n : {1, 2, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23, 24, 25, 27, 28})
      s << QStringLiteral("BR-DEC-") + nn(n);
    for (int n : {1, 4, 5, 6, 7, 8, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26})
      s << QStringLiteral("BR-CL-") + nn(n);
    for (const char* c : {"S", "Z", "E", "AE", "K", "G", "O", "L", "M", "B"})
      for (int n = 1; n <= 10; ++n) s << QStringLiteral("BR-%1-%2").arg(QLatin1StringView(c), nn(n));
    s << QStringLiteral("BR-O-11") << QStringLiteral("BR-K-11") << QStringLiteral("BR-K-12");
    for (int n : {1, 2, 3, 5, 10, 20, 40, 41, 42, 46, 61, 110, 111, 120, 121})
      s << QStringLiteral("PEPPOL-EN16931-R%1").arg(n, 3, 10, QLatin1Char('0'));
    s << QStringLiteral("PEPPOL-EN16931-CL008");
    for (int n : {40, 41, 42, 43}) s << QStringLiteral("PEPPOL-COMMON-R0%1").arg(n);
    return s;
  }();
  return rules.contains(ARule);
}

// Unit-test cases whose verdict rests on XML the model has no place for (the file says why).
QSet<QString> KnownDifferences()
{
  QSet<QString> out;
  const QString text = QString::fromUtf8(FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/tests/data/validation-unit-differences.txt")));
  for (const QString& line : text.split(u'\n'))
    if (!line.isEmpty() && !line.startsWith(u'#')) out << line;
  return out;
}

QStringList XmlFilesUnder(const QString& ADir, const QStringList& AExclude = {})
{
  QStringList out;
  QDirIterator it(ADir, {QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    bool skip = false;
    for (const QString& e : AExclude) skip = skip || f.contains(e);
    if (!skip) out << f;
  }
  out.sort();
  return out;
}

// Errors that published valid files get from us as from the official rule sets, with the reason
// the publisher still counts them valid.
const QHash<QString, QStringList> kAcceptedErrors{
    // The XRechnung configuration accepts the extension's own scheme codes that the CEN code-list
    // rules report.
    {QStringLiteral("04.05a-INVOICE_uncefact.xml"), {QStringLiteral("BR-CL-10"), QStringLiteral("BR-CL-21")}},
    // A Swedish organisation number with a wrong Luhn digit: the Peppol rules report it too.
    {QStringLiteral("issue116.xml"), {QStringLiteral("PEPPOL-COMMON-R049")}},
    // Same for the CVD classification scheme.
    {QStringLiteral("02.01a-cvd_INVOICE_ubl.xml"), {QStringLiteral("BR-CL-13")}},
    {QStringLiteral("02.01a-cvd_INVOICE_uncefact.xml"), {QStringLiteral("BR-CL-13")}},
    // A payment by a third party (extension): the CEN rules' payable amount leaves it out.
    {QStringLiteral("05.01a-INVOICE_ubl.xml"), {QStringLiteral("BR-CO-16")}},
    // An empty payment-terms description element: present for the XML rule, absent in the model.
    {QStringLiteral("ZUGFeRD-invoice_rabatte_3_abschlag_duepayableamount.xml"), {QStringLiteral("BR-CO-25")}},
    {QStringLiteral("ZUGFeRD-invoice_rabatte_4_abschlag_taxbasistotalamount.xml"), {QStringLiteral("BR-CO-25")}},
};

// Every file reads and has no error under the rule sets of its own specification identifier.
QStringList InvalidOnes(const QStringList& AFiles, int& AChecked)
{
  RegisterReaders();
  QStringList bad;
  for (const QString& file : AFiles) {
    std::unique_ptr<TeiInvoice> inv;
    try {
      inv = EiReadInvoiceBytes(FvTestReadFile(file));
    } catch (const Exception& e) {
      bad << file + QStringLiteral(": not read: ") + e.Message();
      continue;
    }
    ++AChecked;
    auto r = EiValidateInvoice(*inv);
    const QStringList accepted = kAcceptedErrors.value(QFileInfo(file).fileName());
    bool invalid = false;
    for (const TeiFinding& f : r->Findings()) invalid = invalid || (f.Severity == svError && !accepted.contains(f.RuleId));
    if (invalid) bad << file + QStringLiteral(" [") + inv->Specification + QStringLiteral("]:\n") + r->Report();
  }
  return bad;
}

// Unit-test files in the VEFA form: <test> elements, each with <success>, <error> or <warning>
// rule ids and then the invoice fragment.
QStringList UnitTestMismatches(const QString& ASet, const QStringList& AFiles, TeiRuleSets ASets, int& ACompared)
{
  static const QSet<QString> known = KnownDifferences();
  QSet<QString> seen;
  RegisterReaders();
  static const QRegularExpression testRe(QStringLiteral("<test>(.*?)</test>"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression expectRe(QStringLiteral("<(success|error|warning)>\\s*([^<\\s]+)\\s*</"));
  QStringList mismatches;
  for (const QString& file : AFiles) {
    const QString text = QString::fromUtf8(FvTestReadFile(file));
    auto tests = testRe.globalMatch(text);
    int index = 0;
    while (tests.hasNext()) {
      const QString body = tests.next().captured(1);
      const QString name = QStringLiteral("%1 #%2").arg(QFileInfo(file).fileName()).arg(++index);
      const qsizetype end = body.indexOf(QStringLiteral("</assert>"));
      std::unique_ptr<TeiInvoice> inv;
      try {
        inv = EiReadInvoiceBytes(body.mid(end + 9).toUtf8());
      } catch (const Exception& e) {
        mismatches << name + QStringLiteral(": not read: ") + e.Message();
        continue;
      }
      auto r = EiValidate(*inv, ASets);
      auto expects = expectRe.globalMatch(body.left(end));
      while (expects.hasNext()) {
        const auto m = expects.next();
        const QString rule = m.captured(2);
        if (!Implemented(rule)) continue;
        ++ACompared;
        // A tolerated difference is our warning: it passes a fatal rule.
        const bool wanted = m.captured(1) != u"success";
        const TeiSeverity worst = m.captured(1) == u"warning" ? svInfo : svError;
        bool found = false;
        for (const TeiFinding& f : r->Findings()) found = found || (f.RuleId == rule && f.Severity <= worst);
        if (found == wanted) continue;
        const QString key = ASet + u' ' + name + (wanted ? QStringLiteral(" missed ") : QStringLiteral(" wrongly ")) + rule;
        if (known.contains(key))
          seen << key;
        else
          mismatches << key;
      }
    }
  }
  // A listed case that now agrees is taken off the list.
  for (const QString& k : known)
    if (k.startsWith(ASet + u' ') && !seen.contains(k)) mismatches << k + QStringLiteral(" (listed, but agrees now)");
  return mismatches;
}

}  // namespace

struct TValidSet {
  const char* Name;
  const char* Dir;
  int Minimum;  // at least this many files must be read
};

class EiValidationValidCorpusTest : public testing::TestWithParam<TValidSet> {};

TEST_P(EiValidationValidCorpusTest, NoErrors)
{
  int checked = 0;
  const QStringList bad = InvalidOnes(XmlFilesUnder(Corpus(QLatin1StringView(GetParam().Dir)), {QStringLiteral("not_validating")}), checked);
  EXPECT_GE(checked, GetParam().Minimum);
  EXPECT_TRUE(bad.isEmpty()) << bad.size() << " invalid:\n" << bad.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Validation, EiValidationValidCorpusTest,
    testing::Values(TValidSet{"CenCiiExamples", "en16931-cen/cii/examples", 15},
                    TValidSet{"CenUblExamples", "en16931-cen/ubl/examples", 10},
                    TValidSet{"XRechnungTestSuite", "xrechnung-testsuite/src/test", 80},
                    TValidSet{"PeppolExamples", "peppol-bis-invoice-3/rules/examples", 9},
                    TValidSet{"ZugferdCorrectXml", "zugferd-corpus/ZUGFeRDv2/correct", 1}),
    [](const auto& I) { return std::string(I.param.Name); });

struct TUnitSet {
  const char* Name;
  const char* Dir;
  TeiRuleSets Sets;
};

class EiValidationUnitTest : public testing::TestWithParam<TUnitSet> {};

TEST_P(EiValidationUnitTest, AgreesOnImplementedRules)
{
  int compared = 0;
  const QStringList bad = UnitTestMismatches(QLatin1StringView(GetParam().Name), XmlFilesUnder(Corpus(QLatin1StringView(GetParam().Dir))), GetParam().Sets, compared);
  EXPECT_GT(compared, 0);
  EXPECT_TRUE(bad.isEmpty()) << bad.size() << " of " << compared << ":\n" << bad.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Validation, EiValidationUnitTest,
    testing::Values(TUnitSet{"CenCii", "en16931-cen/test/cii", {rsEN16931}},
                    TUnitSet{"CenUblInvoice", "en16931-cen/test/Invoice-unit-UBL", {rsEN16931}},
                    TUnitSet{"CenUblCreditNote", "en16931-cen/test/CreditNote-unit-UBL", {rsEN16931}},
                    TUnitSet{"PeppolUbl", "peppol-bis-invoice-3/rules/unit-UBL-PEPPOL", {rsEN16931, rsPeppol}},
                    TUnitSet{"PeppolCii", "peppol-bis-invoice-3/rules/unit-CII-PEPPOL", {rsEN16931, rsPeppol}}),
    [](const auto& I) { return std::string(I.param.Name); });
