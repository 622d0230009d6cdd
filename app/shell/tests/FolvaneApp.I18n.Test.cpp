#include "app/shell/FolvaneApp.I18n.h"

#include "app/shell/FolvaneApp.Modules.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// A binder over a program folder that holds the stand-in language library.
TfvLibraryBinder& LanguageLibrary()
{
  // Built on first use and never deleted, so it outlives each translator that holds a pointer to
  // it.
  static TfvLibraryBinder* binder = [] {
    const QString prog = FvTestTempDir() + "/prog";
    QDir().mkpath(prog);
    QFile::copy(FV_TESTLIB_GOOD, prog + "/libFolvaneLanguages.so");
    return new TfvLibraryBinder(prog);
  }();
  return *binder;
}

TfvLibraryBinder& NoLibrary()
{
  static TfvLibraryBinder* binder = new TfvLibraryBinder(FvTestTempDir());
  return *binder;
}

}  // namespace

TEST(FvTranslator, WithoutLibraryGermanPassesThrough)
{
  TfvTranslator t(&NoLibrary());
  EXPECT_EQ(t.Tr("Datei"), "Datei");  // before Init
  // French is asked for and the system says English, yet without packs German is the only language
  // on offer.
  t.Init({"--sprache=fr"}, "", "en");
  EXPECT_EQ(t.Current(), "de");
  EXPECT_EQ(t.Tr("Datei"), "Datei");
  EXPECT_EQ(t.Languages(), (std::vector<TfvLanguage>{{"de", "German", "Deutsch"}}));
}

TEST(FvTranslator, ProcessWideWithoutLibraryStaysGerman)
{
  QStandardPaths::setTestModeEnabled(true);  // the settings read below must not be the user's
  FvLanguageInit();
  EXPECT_EQ(FvLanguageCurrent(), "de");
  EXPECT_EQ(FvLanguages().size(), 1u);
  EXPECT_EQ(FvTr("Datei"), "Datei");
  EXPECT_EQ(FvTrFmt("%d von %d", {3, 7}), "3 von 7");
}

// Which language a start chooses.
struct TChooseCase { const char* Name; QStringList Args; const char* Saved; const char* System; const char* Expected; };
class FvLanguageChoiceTest : public testing::TestWithParam<TChooseCase> {};
TEST_P(FvLanguageChoiceTest, Chooses)
{
  const TChooseCase& c = GetParam();
  TfvTranslator t(&LanguageLibrary());
  t.Init(c.Args, c.Saved, c.System);
  EXPECT_EQ(t.Current(), c.Expected);
}
// The last --sprache switch beats everything, before or after --selftest. Next, --selftest and
// --screenshots force German, then the saved setting counts, then the system's language. A
// language that is not available ends in English: the saved "xx" does not fall through to the
// system's "fr".
const TChooseCase kChooseCases[] = {
  {"SelftestThenSwitch", {"--selftest", "--sprache=en"}, "", "fr", "en"},
  {"SwitchThenSelftest", {"--sprache=en", "--selftest"}, "", "fr", "en"},
  {"SelftestOverSetting", {"--selftest"}, "fr", "fr", "de"},
  {"ScreenshotsAnyCase", {"--ScreenShots"}, "fr", "fr", "de"},
  {"SwitchInCapitals", {"--SPRACHE=FR"}, "", "en", "fr"},
  {"LaterSwitchWins", {"--sprache=fr", "--sprache=br"}, "", "en", "br"},
  {"Setting", {"a.pdf"}, "fr", "en", "fr"},
  {"System", {}, "", "bg", "bg"},
  {"SystemNorwegian", {}, "", "nb", "nb"},
  {"SystemNynorskUnavailable", {}, "", "nn", "en"},
  {"UnknownSetting", {}, "xx", "fr", "en"},
  {"GermanAsked", {"--sprache=de"}, "", "fr", "de"},
};
INSTANTIATE_TEST_SUITE_P(Shell, FvLanguageChoiceTest, testing::ValuesIn(kChooseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Translation through the language's pack, then its fallback's pack, else German.
struct TTrCase { const char* Name; const char* Language; const char* Text; const char* Expected; };
class FvTrTest : public testing::TestWithParam<TTrCase> {};
TEST_P(FvTrTest, Translates)
{
  const TTrCase& c = GetParam();
  TfvTranslator t(&LanguageLibrary());
  t.Init({QStringLiteral("--sprache=") + c.Language}, "", "");
  // Stops here if the language was not available, as the text would then be checked against the
  // wrong pack.
  ASSERT_EQ(t.Current(), c.Language);
  EXPECT_EQ(t.Tr(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected));
}
// The lookup goes one step at most. "Nur Englisch" is found for French through the English pack,
// but Breton falls back to French and stops there, so the German text stays. An empty translation
// counts as missing, so "Leer" gives "Empty". Luxembourgish falls back to German, which has no
// table and returns the key itself.
const TTrCase kTrCases[] = {
  {"Own", "fr", "Datei", "Fichier"},
  {"FromFallback", "fr", "Nur Englisch", "English only"},
  {"EmptyTranslationUsesFallback", "fr", "Leer", "Empty"},
  {"NonTextSkipped", "fr", "Zahl", "Zahl"},
  {"Unknown", "fr", "Gibt es nicht", "Gibt es nicht"},
  {"KeyIsExact", "fr", "datei", "datei"},
  {"EmptyText", "fr", "", ""},
  {"BretonFromFrench", "br", "Speichern", "Enregistrer"},
  {"FallbackOfFallbackNotFollowed", "br", "Nur Englisch", "Nur Englisch"},
  {"LuxembourgishNoGermanTable", "lb", "Speichern", "Speichern"},
  {"LuxembourgishOwn", "lb", "Datei", "Fichier (lb)"},
  {"OwnFallbackIgnored", "cy", "Nur Englisch", "Nur Englisch"},
};
INSTANTIATE_TEST_SUITE_P(Shell, FvTrTest, testing::ValuesIn(kTrCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvTranslator, FormatAppliesArgumentsToTranslation)
{
  TfvTranslator t(&LanguageLibrary());
  t.Init({"--sprache=fr"}, "", "");
  // Translation comes first, because the pattern is the key: "3 von 7" would not be found in any
  // pack.
  EXPECT_EQ(FvFormat(t.Tr("%d von %d"), {3, 7}), "3 sur 7");
}

TEST(FvTranslator, InitRunsOnce)
{
  TfvTranslator t(&LanguageLibrary());
  t.Init({"--sprache=fr"}, "", "");
  // English is available, so only the earlier Init can be the reason that French stays.
  t.Init({"--sprache=en"}, "", "");
  EXPECT_EQ(t.Current(), "fr");
}

TEST(FvTranslator, LanguagesSortedByNativeName)
{
  TfvTranslator t(&LanguageLibrary());
  // No Init has run: the list does not need a chosen language.
  const std::vector<TfvLanguage> langs = t.Languages();
  QStringList native;
  for (const TfvLanguage& l : langs) native << l.NativeName;
  // The pack that is no JSON is left out; Welsh has no native name and shows its name.
  EXPECT_EQ(native, QStringList({"Brezhoneg", "Deutsch", "English", "Français", "Lëtzebuergesch",
                                 "Norsk bokmål", "Welsh", "Български"}));
  // A second call must give the same list in the same order.
  EXPECT_EQ(t.Languages(), langs);
  EXPECT_EQ(langs.front(), (TfvLanguage{"br", "Breton", "Brezhoneg"}));
}

struct TSystemCase { const char* Name; const char* Locale; const char* Expected; };
class FvSystemLanguageTest : public testing::TestWithParam<TSystemCase> {};
TEST_P(FvSystemLanguageTest, Maps)
{
  EXPECT_EQ(FvSystemLanguageOf(GetParam().Locale), GetParam().Expected);
}
// The code is cut at the first underscore, hyphen, dot or at sign and put in lower case, so
// en_GB.UTF-8 gives "en". "no" becomes "nb", and C, POSIX and an empty locale become English.
// Whether a pack exists plays no part: "cnr" is returned as it is.
const TSystemCase kSystemCases[] = {
  {"German", "de_DE", "de"},
  {"Norwegian", "no_NO", "nb"},
  {"Bokmal", "nb_NO", "nb"},
  {"CLocale", "C", "en"},
  {"Posix", "POSIX", "en"},
  {"Empty", "", "en"},
  {"UpperCase", "FR_fr", "fr"},
  {"ThreeLetters", "cnr_ME", "cnr"},
  {"Hyphen", "de-AT", "de"},
  {"Codeset", "en_GB.UTF-8", "en"},
  {"Modifier", "ca@valencia", "ca"},
};
INSTANTIATE_TEST_SUITE_P(Shell, FvSystemLanguageTest, testing::ValuesIn(kSystemCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvSystemLanguage, TakesTheEnvironmentsLocaleEvenWhereQtDoesNotKnowIt)
{
  const QByteArray saved = qgetenv("LC_ALL");
  // qgetenv returns an empty value both for unset and for empty, so the difference is kept
  // separately.
  const bool had = qEnvironmentVariableIsSet("LC_ALL");
  // LC_ALL overrides LANG and the other LC_ variables, so the machine's own locale cannot
  // interfere.
  qputenv("LC_ALL", "cnr_ME.UTF-8");
  const QString language = FvSystemLanguage();
  if (had) qputenv("LC_ALL", saved);
  else qunsetenv("LC_ALL");
  EXPECT_EQ(language, "cnr");
}
