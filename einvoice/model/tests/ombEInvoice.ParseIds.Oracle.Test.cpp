// The VAT-id and IBAN checks against npm's jsvat and ibantools on generated ids, and the
// country names against the names iso-codes gives each country in the EU's languages.
#include "einvoice/model/ombEInvoice.Parse.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Gives the full path of a globally installed module, or an empty string if its directory does not
// exist. The path is needed because node's require does not search the global folder by itself.
QString NpmModule(const char* AName)
{
  const TFvToolResult root = FvTestRunTool(QStringLiteral("npm"), {QStringLiteral("root"), QStringLiteral("-g")});
  const QString dir = QString::fromUtf8(root.Stdout).trimmed() + u'/' + QLatin1StringView(AName);
  return QDir(dir).exists() ? dir : QString();
}

// One verdict line ("1" or "0") per input line from a node script reading stdin.
QStringList NodeVerdicts(const QString& AScript, const QStringList& AInputs)
{
  // The ids are joined without a final line break, as that would make the script see one more,
  // empty id and print one verdict too many.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), {QStringLiteral("-e"), AScript}, AInputs.join(u'\n').toUtf8());
  // A failing script does not stop here; the size checks in the callers do that before any verdict
  // is read.
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  return QString::fromUtf8(r.Stdout).split(u'\n', Qt::SkipEmptyParts);
}

QString Digits(QRandomGenerator& ARandom, int ACount)
{
  QString s;
  for (int i = 0; i < ACount; ++i) s += QChar(u'0' + ARandom.bounded(10));
  return s;
}

// Makes a near miss of an id by moving its last digit up by one, with 9 wrapping to 0. The id must
// not be empty and has to end in a digit.
QString ChangeLastDigit(const QString& AId)
{
  QString s = AId;
  const char16_t c = s.back().unicode();
  s.back() = QChar(c == u'9' ? u'0' : c + 1);
  return s;
}

}  // namespace

TEST(EiIdOracles, VatIdChecksAgreeWithJsvat)
{
  FV_REQUIRE_TOOL("node");
  FV_REQUIRE_TOOL("npm");
  const QString jsvat = NpmModule("jsvat");
  if (jsvat.isEmpty()) FV_TEST_MISSING("npm jsvat missing");
  // The countries with a check-digit rule: prefix and number length.
  const std::vector<std::pair<QString, int>> countries = {{QStringLiteral("DE"), 9}, {QStringLiteral("ATU"), 8}, {QStringLiteral("BE0"), 9},
                                                          {QStringLiteral("DK"), 8}, {QStringLiteral("FI"), 8},  {QStringLiteral("PL"), 10},
                                                          {QStringLiteral("SE"), 10}, {QStringLiteral("IT"), 11}};
  // A fixed seed, so each run tests the same ids and a failure can be repeated.
  QRandomGenerator random(85);
  QStringList ids;
  for (const auto& [prefix, length] : countries) {
    int valid = 0, tries = 0;
    // Random numbers are drawn until 30 pass our own check. The limit on tries ends the loop for a
    // country whose check accepts hardly anything.
    while (valid < 30 && ++tries < 100000) {
      QString id = prefix + QChar(u'1' + random.bounded(8)) + Digits(random, length - 1);
      if (prefix == u"SE") id += QStringLiteral("01");
      // Replaces the id drawn above with a fixed pattern that still has eleven digits: 1 + 6 + 3 +
      // 1.
      if (prefix == u"IT") id = prefix + QStringLiteral("0") + Digits(random, 6) + QStringLiteral("001") + Digits(random, 1);
      if (!EiVatIdCheckOk(id)) continue;
      ++valid;
      // The accepted id shows whether jsvat accepts what we accept, and its altered copy probes
      // the rejections. That makes up to 480 ids for the eight countries.
      ids << id << ChangeLastDigit(id);
    }
  }
  const QStringList verdicts = NodeVerdicts(
      QStringLiteral("const j=require(%1);const l=require('fs').readFileSync(0,'utf8').split('\\n');"
                     "for(const id of l){console.log(j.checkVAT(id,j.countries).isValid?'1':'0');}")
          .arg(u'\'' + jsvat + u'\''),
      ids);
  // Fatal, since the loop below indexes the verdicts by the position of the id.
  ASSERT_EQ(verdicts.size(), ids.size());
  int agree = 0;
  for (qsizetype i = 0; i < ids.size(); ++i) {
    const bool ours = EiVatIdCheckOk(ids[i]);
    EXPECT_EQ(ours, verdicts[i] == u"1") << ids[i].toStdString();
    agree += ours == (verdicts[i] == u"1");
  }
  std::printf("VAT ids: %d of %d verdicts agree with jsvat\n", agree, int(ids.size()));
}

TEST(EiIdOracles, IbanChecksAgreeWithIbantools)
{
  FV_REQUIRE_TOOL("node");
  FV_REQUIRE_TOOL("npm");
  const QString ibantools = NpmModule("ibantools");
  if (ibantools.isEmpty()) FV_TEST_MISSING("npm ibantools missing");
  // Countries with all-digit account parts and their BBAN lengths. ibantools also tests the
  // national check digits of BE, ES and PL, which the mod-97 check does not know: there only
  // its acceptance must imply ours.
  const std::vector<std::pair<QString, int>> countries = {{QStringLiteral("DE"), 18}, {QStringLiteral("AT"), 16}, {QStringLiteral("BE"), 12},
                                                          {QStringLiteral("ES"), 20}, {QStringLiteral("PL"), 24}, {QStringLiteral("DK"), 14},
                                                          {QStringLiteral("FI"), 14}, {QStringLiteral("SE"), 20}};
  QRandomGenerator random(86);
  QStringList ibans;
  for (const auto& [country, length] : countries)
    for (int n = 0; n < 30; ++n) {
      const QString bban = Digits(random, length);
      // The numbers 2 to 98 are 97 values with 97 different remainders, so one of them satisfies
      // the mod-97 rule for any account part. Trying them through EiIbanCheckOk finds it without a
      // second copy of the calculation here.
      for (int check = 2; check <= 98; ++check) {
        // The check digits take two places, so 2 is written as 02.
        const QString iban = country + QString::number(check).rightJustified(2, u'0') + bban;
        if (!EiIbanCheckOk(iban)) continue;
        ibans << iban << ChangeLastDigit(iban);
        break;
      }
    }
  const QStringList verdicts = NodeVerdicts(
      QStringLiteral("const t=require(%1);const l=require('fs').readFileSync(0,'utf8').split('\\n');"
                     "for(const s of l){console.log(t.isValidIBAN(s)?'1':'0');}")
          .arg(u'\'' + ibantools + u'\''),
      ibans);
  ASSERT_EQ(verdicts.size(), ibans.size());
  int agree = 0;
  for (qsizetype i = 0; i < ibans.size(); ++i) {
    const bool ours = EiIbanCheckOk(ibans[i]), theirs = verdicts[i] == u"1";
    const bool national = ibans[i].startsWith(u"BE") || ibans[i].startsWith(u"ES") || ibans[i].startsWith(u"PL");
    // Fails only if ibantools accepts what we refuse. A Belgian number that passes mod 97 but has
    // wrong national digits gives true here and false there, which is allowed.
    if (national) EXPECT_TRUE(ours || !theirs) << ibans[i].toStdString();
    else EXPECT_EQ(ours, theirs) << ibans[i].toStdString();
    // Allowed differences for BE, ES and PL lower this count as well, so it may stay below the
    // total in a passing run.
    agree += ours == theirs;
  }
  std::printf("IBANs: %d of %d verdicts agree with ibantools\n", agree, int(ibans.size()));
}

namespace {

// msgid -> msgstr of a compiled catalogue, through gettext's msgunfmt.
QHash<QString, QString> Catalogue(const QString& AMoFile)
{
  QHash<QString, QString> out;
  const TFvToolResult r = FvTestRunTool(QStringLiteral("msgunfmt"), {AMoFile});
  // An unreadable or absent catalogue gives an empty table, which the caller takes as a sign to
  // skip that language.
  if (r.ExitCode != 0) return out;
  // Each quoted part accepts backslash escapes, so an escaped quote does not end the text early.
  // The escapes are kept as written.
  static const QRegularExpression pair(QStringLiteral("msgid \"((?:[^\"\\\\]|\\\\.)*)\"\\nmsgstr \"((?:[^\"\\\\]|\\\\.)*)\""));
  for (auto it = pair.globalMatch(QString::fromUtf8(r.Stdout)); it.hasNext();) {
    const auto m = it.next();
    out.insert(m.captured(1), m.captured(2));
  }
  return out;
}

}  // namespace

// Whatever a country's name is in one of these languages, the lookup gives that country's code
// or nothing, never another country's; the names in German, English, French, Italian, Spanish,
// Dutch and Polish of the main countries must be known.
TEST(EiIdOracles, CountryNamesAgreeWithIsoCodes)
{
  const QString json = QStringLiteral("/usr/share/iso-codes/json/iso_3166-1.json");
  if (!QFile::exists(json)) FV_TEST_MISSING("iso-codes missing");
  FV_REQUIRE_TOOL("msgunfmt");
  const QByteArray data = FvTestReadFile(json);
  // The part between code and name may not cross a closing brace, so a code is paired with a name
  // from its own entry. The quote directly before name keeps keys that merely end in that word
  // from matching.
  static const QRegularExpression entry(QStringLiteral("\"alpha_2\":\\s*\"([A-Z]{2})\"[^}]*?\"name\":\\s*\"([^\"]+)\""));
  // Maps the country code to the English name, which is also the key for looking up translations
  // in the catalogues.
  QHash<QString, QString> englishOf;
  for (auto it = entry.globalMatch(QString::fromUtf8(data)); it.hasNext();) {
    const auto m = it.next();
    englishOf.insert(m.captured(1), m.captured(2));
  }
  // Stops the test if the pattern no longer fits the file; with few or no names the loops below
  // would have little to check.
  ASSERT_GE(englishOf.size(), 240);
  const QStringList codes = QStringLiteral("AT BE BG CH CY CZ DE DK EE ES FI FR GB GR HR HU IE IS IT LI LT LU LV MT NL NO PL PT RO SE SI SK US").split(u' ');
  const QStringList languages = QStringLiteral("de en fr it es nl pl pt cs sk hu fi sv da lt lv hr sl et ro el bg ga mt is nb").split(u' ');
  const QStringList mustKnow = QStringLiteral("AT BE CH DE ES FR IT NL PL").split(u' ');
  int names = 0, known = 0;
  for (const QString& lang : languages) {
    const QHash<QString, QString> catalogue =
        lang == u"en" ? QHash<QString, QString>() : Catalogue(QStringLiteral("/usr/share/locale/%1/LC_MESSAGES/iso_3166-1.mo").arg(lang));
    if (lang != u"en" && catalogue.isEmpty()) continue;
    for (const QString& code : codes) {
      const QString english = englishOf.value(code);
      const QString name = lang == u"en" ? english : catalogue.value(english);
      if (name.isEmpty()) continue;
      ++names;
      const QString got = EiCountryCodeOfName(name);
      // A wrong code always fails, but an unknown name fails only for a main country in one of the
      // seven main languages.
      if (!got.isEmpty()) {
        ++known;
        EXPECT_EQ(got, code) << lang.toStdString() << ": " << name.toStdString();
      } else if (mustKnow.contains(code) && QStringLiteral("de en fr it es nl pl").split(u' ').contains(lang)) {
        ADD_FAILURE() << lang.toStdString() << ": " << name.toStdString() << " unknown";
      }
    }
  }
  std::printf("iso-codes country names: %d known of %d\n", known, names);
  // With 33 codes, 500 names need at least 16 languages, so a machine with only a few catalogues
  // installed does not pass.
  EXPECT_GE(names, 500);
}
