// The start-up services without widgets: legal texts and their acceptance, the what's-new
// decision, the learning fetch schedule and the menu-information file.
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.LearnFetch.h"
#include "app/shell/FolvaneApp.Legal.h"
#include "app/shell/FolvaneApp.MacMenuInfo.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.WhatsNew.h"
#include "platform/testing/FvTestUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

// The process-wide settings of this test binary live in a private folder.
class TPrivateSettings : public testing::Environment {
public:
  // Runs before the first test. The tests below write through FvSettings, and without a private
  // folder they would change the settings of whoever runs them.
  void SetUp() override { FvSetArguments({QStringLiteral("--config=") + FvTestTempDir()}); }
};
// The initialiser registers the environment before main starts the tests, and GoogleTest then owns
// and deletes it. The variable itself is not read anywhere, hence maybe_unused.
[[maybe_unused]] testing::Environment* const kPrivateSettings =
    testing::AddGlobalTestEnvironment(new TPrivateSettings);

// A resource library of legal texts given as a table.
class LegalTexts : public testing::Test {
protected:
  // The reader set in SetUp looks names up here at the moment of the call, so a test changes the
  // legal texts by editing this table.
  QHash<QString, QString> Entries;
  void SetUp() override
  {
    // The gaps matter: there is no English licence and no French AGB, and the language test relies
    // on both.
    Entries = {
        {"LEGAL_INFO", R"({"lizenzbedingungen":{"version":"2024-01"},"agb":{"version":"2024-02"}})"},
        {"LEGAL_LIZENZBEDINGUNGEN_DE", "<h1>Lizenz</h1>"},
        {"LEGAL_AGB_DE", "<h1>AGB</h1>"},
        {"LEGAL_LIZENZBEDINGUNGEN_FR", "<h1>Licence</h1>"},
        {"LEGAL_AGB_EN", "<h1>Terms</h1>"},
    };
    // A name that is not in the table answers an empty string. The lambda holds this fixture's
    // address, so TearDown has to take the reader out again.
    FvLegalSetReader([this](const QString& AName) { return Entries.value(AName); });
    // The acceptance record lies in the process-wide settings and would carry over from one test
    // to the next; empty strings bring back the state in which nothing was accepted.
    for (const char* key : {"rechtliches.akzeptiert", "rechtliches.akzeptiert.zeit", "rechtliches.akzeptiert.sha256"})
      FvSettings().SetString(QString::fromLatin1(key), QString());
  }
  void TearDown() override { FvLegalSetReader({}); }
};

QString Sha(const char* AText)
{
  return QString::fromLatin1(QCryptographicHash::hash(QByteArray(AText), QCryptographicHash::Sha256).toHex());
}

}  // namespace

struct TVersionsCase {
  const char* Name;
  const char* Info;  // nullptr: the entry is missing
  const char* Expected;
};
class LegalVersions : public LegalTexts, public testing::WithParamInterface<TVersionsCase> {};
TEST_P(LegalVersions, ListTheDocumentsOfTheInfoEntry)
{
  if (GetParam().Info) Entries["LEGAL_INFO"] = QString::fromUtf8(GetParam().Info);
  else Entries.remove("LEGAL_INFO");
  EXPECT_EQ(FvLegalVersions(), QString::fromUtf8(GetParam().Expected));
  // SetUp cleared the record, so acceptance is needed exactly when some document is listed. The
  // first character of the expected text is zero just for the empty string.
  EXPECT_EQ(FvLegalNeedsAcceptance(), *GetParam().Expected != 0);
}
// The licence comes first in the result whatever the order in the JSON. An object without a
// textual version is still listed, with nothing after the equals sign, whereas a member that is no
// object is left out.
const TVersionsCase kVersionsCases[] = {
    {"Both", R"({"agb":{"version":"2024-02"},"lizenzbedingungen":{"version":"2024-01"}})",
     "lizenzbedingungen=2024-01;agb=2024-02"},
    {"LicenceOnly", R"({"lizenzbedingungen":{"version":"7"}})", "lizenzbedingungen=7"},
    {"VersionMissingOrNotText", R"({"lizenzbedingungen":{},"agb":{"version":3}})", "lizenzbedingungen=;agb="},
    {"MemberNotAnObject", R"({"lizenzbedingungen":"7","agb":{"version":"1"}})", "agb=1"},
    {"NotAnObject", "[1,2]", ""},
    {"Missing", nullptr, ""},
};
INSTANTIATE_TEST_SUITE_P(Shell, LegalVersions, testing::ValuesIn(kVersionsCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(LegalTexts, AcceptanceIsAskedAgainOnlyWhenAVersionChanges)
{
  ASSERT_TRUE(FvLegalNeedsAcceptance());
  FvLegalRecordAcceptance();
  EXPECT_EQ(FvLegalAcceptedVersions(), "lizenzbedingungen=2024-01;agb=2024-02");
  EXPECT_FALSE(FvLegalNeedsAcceptance());
  const QString time = FvSettings().GetString("rechtliches.akzeptiert.zeit", QString());
  EXPECT_TRUE(QDateTime::fromString(time, Qt::ISODateWithMs).isValid()) << time.toStdString();
  EXPECT_TRUE(time.endsWith('Z'));
  // The record holds two digests for each document, equal here because both are of the German
  // text. A semicolon also follows the last entry, unlike in the version text above.
  EXPECT_EQ(FvSettings().GetString("rechtliches.akzeptiert.sha256", QString()),
            "lizenzbedingungen=" + Sha("<h1>Lizenz</h1>") + "/de:" + Sha("<h1>Lizenz</h1>") + ";agb=" +
                Sha("<h1>AGB</h1>") + "/de:" + Sha("<h1>AGB</h1>") + ";");
  // One version moves from 2024-02 to 2025-01 and the other stays; a single difference is enough
  // to ask again.
  Entries["LEGAL_INFO"] = R"({"lizenzbedingungen":{"version":"2024-01"},"agb":{"version":"2025-01"}})";
  EXPECT_TRUE(FvLegalNeedsAcceptance());
}

TEST_F(LegalTexts, LanguageFollowsTheLicenceTextAndFallsBack)
{
  EXPECT_EQ(FvLegalLanguage("de"), "de");
  EXPECT_EQ(FvLegalLanguage("FR"), "fr");  // the licence exists in French
  // A language without a licence text becomes English even though this table has no English
  // licence. The step to German is made later, when FvLegalHtml finds the text missing.
  EXPECT_EQ(FvLegalLanguage("it"), "en");
  // The terms follow the licence's language; missing there, German is shown.
  EXPECT_EQ(FvLegalHtml(ldLicense, "fr"), "<h1>Licence</h1>");
  EXPECT_EQ(FvLegalHtml(ldTerms, "fr"), "<h1>AGB</h1>");
  EXPECT_EQ(FvLegalHtml(ldTerms, "it"), "<h1>Terms</h1>");
  EXPECT_EQ(FvLegalHtml(ldLicense, "it"), "<h1>Lizenz</h1>");
}

// --- What's new ---

class WhatsNewStart : public testing::Test {
protected:
  // Scripted answers outlive a test and silence the start decision, so a leftover from another
  // test would turn an expected wnOnce into wnNothing.
  void SetUp() override { FvScriptResetForTests(); }
  void TearDown() override { FvScriptResetForTests(); }
  // A store over a folder whose settings.json holds AStored (nullptr: no file).
  static TfvSettings Store(const char* AStored)
  {
    const QString dir = FvTestTempDir();
    // The file object lives in this block, so its destructor has flushed and closed the file
    // before the store loads it.
    if (AStored) {
      QFile f(dir + "/settings.json");
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(AStored);
    }
    TfvSettings s({QStringLiteral("--config=") + dir}, "/", "/nirgends");
    s.Load();
    return s;
  }
  static QString StoredOnDisk(const TfvSettings& AStore)
  {
    // A second store reads the folder anew, so the answer comes from disk and not from the memory
    // of AStore. "(fehlt)" would show that nothing was saved.
    TfvSettings again({QStringLiteral("--config=") + AStore.Directory()}, "/", "/nirgends");
    again.Load();
    return again.GetString("whatsnew.version", "(fehlt)");
  }
};

TEST_F(WhatsNewStart, FirstStartRecordsSilentlyThenAnOlderVersionShowsOnce)
{
  TfvSettings first = Store(nullptr);
  EXPECT_EQ(FvWhatsNewStartDecision({}, true, first), wnNothing);
  EXPECT_EQ(StoredOnDisk(first), "1.1.1.12");

  TfvSettings older = Store(R"({"whatsnew.version":"1.1.0.3"})");
  EXPECT_EQ(FvWhatsNewStartDecision({"a.pdf"}, true, older), wnOnce);
  EXPECT_EQ(StoredOnDisk(older), "1.1.1.12");
  EXPECT_EQ(FvWhatsNewStartDecision({}, true, older), wnNothing);  // the next start
}

TEST_F(WhatsNewStart, SwitchForcesWithoutTouchingAndSpecialStartsShowNothing)
{
  for (const char* sw : {"--neuerungen", "-NEUERUNGEN", "/Neuerungen"}) {
    // The stored version is already the running one, so nothing but the switch can bring up the
    // news here.
    TfvSettings current = Store(R"({"whatsnew.version":"1.1.1.12"})");
    EXPECT_EQ(FvWhatsNewStartDecision({sw}, true, current), wnForced) << sw;
  }
  TfvSettings older = Store(R"({"whatsnew.version":"0.9"})");
  EXPECT_EQ(FvWhatsNewStartDecision({"--neuerungen"}, true, older), wnForced);
  // With false as second argument even the switch that forced the news a line earlier has no
  // effect.
  EXPECT_EQ(FvWhatsNewStartDecision({"--neuerungen"}, false, older), wnNothing);
  EXPECT_EQ(FvWhatsNewStartDecision({"--neuerungenx"}, false, older), wnNothing);
  FvScriptAnswer({});
  EXPECT_EQ(FvWhatsNewStartDecision({}, true, older), wnNothing);
  // Neither the forced nor the silent starts may record the version, or the news would be lost for
  // the next ordinary start.
  EXPECT_EQ(StoredOnDisk(older), "0.9");
}

// One leading dash or slash is taken off, and the rest must equal the switch text apart from case.
// "--rechtstexte" leaves "-rechtstexte" and matches, "-rechtstexte" leaves too little,
// "---rechtstexte" too much, and "=1" is not cut off.
TEST(RtlSwitch, OneLeadingDashOrSlashThenTheSwitchText)
{
  EXPECT_TRUE(FvFindSwitch({"x.pdf", "--rechtstexte"}, "-rechtstexte"));
  EXPECT_TRUE(FvFindSwitch({"/-RechtsTexte"}, "-rechtstexte"));
  EXPECT_FALSE(FvFindSwitch({"-rechtstexte"}, "-rechtstexte"));
  EXPECT_FALSE(FvFindSwitch({"---rechtstexte", "--rechtstexte=1"}, "-rechtstexte"));
}

// --- Learning data ---

TEST(LearnFetch, DueAfterADayAndOnlyWithAFetcherAndLearningOn)
{
  const QDateTime now = QDateTime::fromString("2026-03-02T12:00:00.000Z", Qt::ISODateWithMs);
  FvSettings().SetString("lernen.abholen.zuletzt", QString());
  EXPECT_TRUE(FvLearnFetchDue(now));
  // This is 23:59:59 before now and not yet due; one second earlier, at exactly 24 hours, the
  // fetch is due. A time that cannot be read counts like none.
  FvSettings().SetString("lernen.abholen.zuletzt", "2026-03-01T12:00:01.000Z");
  EXPECT_FALSE(FvLearnFetchDue(now));
  FvSettings().SetString("lernen.abholen.zuletzt", "2026-03-01T12:00:00.000Z");
  EXPECT_TRUE(FvLearnFetchDue(now));
  FvSettings().SetString("lernen.abholen.zuletzt", "gestern");
  EXPECT_TRUE(FvLearnFetchDue(now));

  FvLearnSetFetcher({});
  EXPECT_FALSE(FvLearnFetchDaily());  // no service bound: nothing starts
  EXPECT_FALSE(FvLearnFetchTick(true));

  // The counters are atomic because the fetcher is run on threads of the global pool.
  std::atomic<int> full{0}, base{0};
  FvLearnSetFetcher([&](bool AFull) { ++(AFull ? full : base); });
  FvSettings().SetString("lernen.aktiv", "0");
  EXPECT_FALSE(FvLearnFetchTick(true));
  FvSettings().SetString("lernen.aktiv", "1");
  FvSettings().SetString("lernen.abholen.zuletzt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  EXPECT_FALSE(FvLearnFetchTick(false));  // an hourly tick fetches only when due
  EXPECT_TRUE(FvLearnFetchTick(true));    // the first one fetches the base models
  // The pool has to be idle before the counters are compared, since a tick returns without waiting
  // for its fetch.
  QThreadPool::globalInstance()->waitForDone();
  FvSettings().SetString("lernen.abholen.zuletzt", QString());
  EXPECT_TRUE(FvLearnFetchTick(false));
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(base.load(), 1);
  EXPECT_EQ(full.load(), 1);
  EXPECT_TRUE(FvLearnFetchDaily());
  FvLearnSetFetcher({});
}

// --- Menu information ---

TEST(MacMenuInfo, TwoLinesWithBomAndTheSecondName)
{
  const QString file = FvTestTempDir() + "/menu.txt";
  ASSERT_TRUE(FvWriteMacMenuInfo(file, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The literal is split after \xBF because a hex escape takes in as many hex digits as follow,
  // and the 2026 would become part of it.
  EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF" "2026-01-02 03:04:05\r\nnicht macOS\r\n"));
  EXPECT_FALSE(FvWriteMacMenuInfo(FvTestTempDir() + "/fehlt/menu.txt"));
  // The "-2" goes before the last dot of the file name. A dot in a folder name does not count, and
  // a name that merely starts with a dot has no ending to keep.
  EXPECT_EQ(FvMacMenuInfoSecondName("/a/b.c/menu.txt"), "/a/b.c/menu-2.txt");
  EXPECT_EQ(FvMacMenuInfoSecondName("/a/b.c/menu"), "/a/b.c/menu-2");
  EXPECT_EQ(FvMacMenuInfoSecondName("/a/.info"), "/a/.info-2");
}
