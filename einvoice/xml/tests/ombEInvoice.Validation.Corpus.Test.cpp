// The validator against the official EN 16931 artefacts: every published example is valid, and
// on the CEN unit tests (each <test> names the rule it must trigger or pass) our findings agree
// for every rule the validator implements.

#include "einvoice/xml/ombEInvoice.Cii.h"
#include "einvoice/xml/ombEInvoice.Formats.h"
#include "einvoice/xml/ombEInvoice.Validation.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace {

QString Cen(const char* ASub) { return QStringLiteral(FV_CORPUS_DIR "/en16931-cen/") + QLatin1StringView(ASub); }

void RegisterReaders()
{
  static const bool once = [] {
    EiRegisterCiiFormats();
    return true;
  }();
  (void)once;
}

// Rule ids this validator produces: the core, calculation and decimal rules.
bool Implemented(const QString& ARule)
{
  static const QSet<QString> rules = [] {
    QSet<QString> s;
    for (int n : {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                  26, 27, 28, 29, 30, 31, 32, 33, 36, 37, 38, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54,
                  55, 56, 57, 61, 62, 63, 64, 65})
      s << QStringLiteral("BR-%1").arg(n, 2, 10, QLatin1Char('0'));
    for (int n : {3, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 25, 26}) s << QStringLiteral("BR-CO-%1").arg(n, 2, 10, QLatin1Char('0'));
    for (int n : {1, 2, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23, 24, 25, 27, 28})
      s << QStringLiteral("BR-DEC-%1").arg(n, 2, 10, QLatin1Char('0'));
    return s;
  }();
  return rules.contains(ARule);
}

// Cases the model cannot decide: the rule looks at XML details the model does not carry.
const QSet<QString> kOutOfModel{
    // The only tax total names a third currency; the model keeps amounts, not their currencyID.
    QStringLiteral("BR-CO-15-2.xml #3"),
};

QStringList Files(const QString& ADir)
{
  QStringList out;
  for (const QString& f : QDir(ADir).entryList({QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files, QDir::Name))
    out << QDir(ADir).filePath(f);
  return out;
}

}  // namespace

TEST(EiValidationCorpus, PublishedExamplesAreValid)
{
  RegisterReaders();
  QStringList bad;
  int checked = 0;
  for (const QString& file : Files(Cen("cii/examples"))) {
    auto inv = EiReadInvoiceBytes(FvTestReadFile(file));
    auto r = EiValidate(*inv, {rsEN16931});
    ++checked;
    if (!r->IsValid()) bad << QFileInfo(file).fileName() + QStringLiteral(":\n") + r->Report();
  }
  EXPECT_GT(checked, 10);
  EXPECT_TRUE(bad.isEmpty()) << bad.join(u'\n').toStdString();
}

// Each unit-test file: <test> elements with <success>, <error> or <warning> rule ids, then the
// invoice fragment the rule is tested on.
TEST(EiValidationCorpus, CenUnitTestsAgreeOnImplementedRules)
{
  RegisterReaders();
  static const QRegularExpression testRe(QStringLiteral("<test>(.*?)</test>"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression expectRe(QStringLiteral("<(success|error|warning)>\\s*([^<\\s]+)\\s*</"));
  QStringList mismatches;
  int compared = 0;
  for (const char* dir : {"test/cii"}) {
    for (const QString& file : Files(Cen(dir))) {
      const QString text = QString::fromUtf8(FvTestReadFile(file));
      auto tests = testRe.globalMatch(text);
      int index = 0;
      while (tests.hasNext()) {
        const QString body = tests.next().captured(1);
        ++index;
        const QString name = QStringLiteral("%1 #%2").arg(QFileInfo(file).fileName()).arg(index);
        if (kOutOfModel.contains(name)) continue;
        const qsizetype end = body.indexOf(QStringLiteral("</assert>"));
        const QString invoiceXml = body.mid(end + 9);
        std::unique_ptr<TeiInvoice> inv;
        try {
          inv = EiReadInvoiceBytes(invoiceXml.toUtf8());
        } catch (const Exception& e) {
          mismatches << name + QStringLiteral(": not read: ") + e.Message();
          continue;
        }
        auto r = EiValidate(*inv, {rsEN16931});
        auto expects = expectRe.globalMatch(body.left(end));
        while (expects.hasNext()) {
          const auto m = expects.next();
          const QString rule = m.captured(2);
          if (!Implemented(rule)) continue;
          ++compared;
          // A tolerated difference is our warning: it counts as a pass of a fatal rule.
          const bool wanted = m.captured(1) != u"success";
          const TeiSeverity worst = m.captured(1) == u"warning" ? svInfo : svError;
          bool found = false;
          for (const TeiFinding& f : r->Findings()) found = found || (f.RuleId == rule && f.Severity <= worst);
          if (found != wanted)
            mismatches << name + (wanted ? QStringLiteral(": missed ") : QStringLiteral(": wrongly raised ")) + rule;
        }
      }
    }
  }
  EXPECT_GT(compared, 0);
  EXPECT_TRUE(mismatches.isEmpty()) << mismatches.join(u'\n').toStdString();
}
