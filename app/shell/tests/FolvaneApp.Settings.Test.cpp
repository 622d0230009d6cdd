/*
 * Runs the settings store on real folders and compares both what its getters answer and the exact
 * bytes it writes. Cases that need a prepared file write settings.json first, open a store on that
 * folder, call Load and then read. Cases about writing go through Save and read the file back from
 * disk. Tables drive the folder choice, the kinds of values and the damaged files, while single
 * tests cover the recent list, failed writes and the copying of an older folder.
 */
#include "app/shell/FolvaneApp.Settings.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The explicit length takes exactly the three bytes of the UTF-8 byte order mark, which Save is
// expected to put before the opening brace.
const QByteArray kBom("\xEF\xBB\xBF", 3);

// A store on ADir itself. Since --config= decides the folder, the third argument, the base of the
// default folder, plays no part in the choice.
TfvSettings InFolder(const QString& ADir)
{
  return TfvSettings({QStringLiteral("--config=") + ADir}, QStringLiteral("/"), QStringLiteral("/nirgends"));
}

}  // namespace

// Which folder a command line selects.
struct TFolderCase { const char* Name; QStringList Args; const char* Expected; };
class FvSettingsFolderTest : public testing::TestWithParam<TFolderCase> {};
TEST_P(FvSettingsFolderTest, Selects)
{
  bool fromArgs = false;
  const QString dir = FvSettingsFolder(GetParam().Args, "/start/A", "/home/u/.config", &fromArgs);
  EXPECT_EQ(dir, QString::fromUtf8(GetParam().Expected));
  // The expected flag is derived from the arguments: "--CONFIG=/x" contains the text in another
  // case and counts, while "datei.pdf" does not and must leave the flag false.
  EXPECT_EQ(fromArgs, !GetParam().Args.filter("onfig=", Qt::CaseInsensitive).isEmpty());
}
// A relative path is resolved against the start folder and then cleaned: "../B/./c" from
// "/start/A" gives "/start/B/c". Quotes around the path are removed, and of two switches the later
// one counts.
const TFolderCase kFolderCases[] = {
  {"Default", {"datei.pdf"}, "/home/u/.config/Ombrel Software GmbH/Folvane"},
  {"Relative", {"--config=rel/dir"}, "/start/A/rel/dir"},
  {"QuotedWithBlank", {"--config=\"/My Settings\""}, "/My Settings"},
  {"PrefixInCapitals", {"--CONFIG=/x"}, "/x"},
  {"SecondWins", {"--config=/first", "a.pdf", "--config=/second"}, "/second"},
  {"DotsCleaned", {"--config=../B/./c"}, "/start/B/c"},
};
// The row name becomes part of the test name, so GoogleTest needs it unique within the table and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Shell, FvSettingsFolderTest, testing::ValuesIn(kFolderCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvSettings, SaveWritesBomIndentAndKeyOrderAndLoadKeepsThem)
{
  // Neither level of this path has been created, so Save has to make both folders.
  const QString dir = FvTestTempDir() + "/neu/cfg";
  TfvSettings s = InFolder(dir);
  s.Load();
  EXPECT_FALSE(s.Existed());
  s.SetString("ui.sprache", "fr");
  s.SetInt("druck.kopien", 2);
  s.AddRecent("/docs/b.pdf");
  s.AddRecent("/docs/ä.pdf");
  // Set before "recent" and then set again, the key must be listed after it in the file;
  // "version", which the test does not set, comes last.
  s.SetString("ui.sprache", "en");  // moves to the end
  ASSERT_TRUE(s.Save());

  // The literal fixes the layout byte for byte: two blanks per level, a bare \n as line end, ä as
  // C3 A4 and no line end after the last brace.
  const QByteArray expected = kBom +
      "{\n"
      "  \"druck.kopien\": 2,\n"
      "  \"recent\": [\n"
      "    \"/docs/\xC3\xA4.pdf\",\n"
      "    \"/docs/b.pdf\"\n"
      "  ],\n"
      "  \"ui.sprache\": \"en\",\n"
      "  \"version\": 1\n"
      "}";
  EXPECT_EQ(FvTestReadFile(s.FileName()), expected);

  TfvSettings t = InFolder(dir);
  t.Load();
  EXPECT_TRUE(t.Existed());
  EXPECT_EQ(t.GetString("ui.sprache", "x"), "en");
  EXPECT_EQ(t.GetInt("druck.kopien", 0), 2);
  EXPECT_EQ(t.Recent(), QStringList({"/docs/ä.pdf", "/docs/b.pdf"}));
  // Saving what was just loaded must neither double the byte order mark nor change the order of
  // the keys.
  ASSERT_TRUE(t.Save());
  EXPECT_EQ(FvTestReadFile(t.FileName()), expected);  // unchanged settings, unchanged file
}

// Each getter answers its default for a value of the wrong kind; none stops the program.
struct TValueCase { const char* Name; const char* Json; const char* Key; bool IsInt; int32_t Int; const char* Str; };
// Both getters are asked for the same key, so a row also shows that one kind is not converted into
// the other: 5 is an integer but no string, "1" a string but no integer.
class FvSettingsValueTest : public testing::TestWithParam<TValueCase> {};
TEST_P(FvSettingsValueTest, FallsBackToDefault)
{
  const TValueCase& c = GetParam();
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + "/settings.json", QByteArray("{") + c.Json + "}"));
  TfvSettings s = InFolder(dir);
  s.Load();
  // Where IsInt is false the row's Int is ignored and the caller's -1 is expected, so turning "1"
  // into 1 would fail here.
  EXPECT_EQ(s.GetInt(c.Key, -1), c.IsInt ? c.Int : -1);
  EXPECT_EQ(s.GetString(c.Key, "default"), QString::fromUtf8(c.Str));
}
// A number counts as an integer when it is written without fraction or exponent and fits 32 bits:
// 5.0 and 1e3 give the default, and so does 3000000000, which is above 2147483647.
const TValueCase kValueCases[] = {
  {"Integer", R"("a":5)", "a", true, 5, "default"},
  {"StringIsNoInt", R"("b":"1")", "b", false, 0, "1"},
  {"Fraction", R"("c":5.5)", "c", false, 0, "default"},
  {"WholeFraction", R"("c":5.0)", "c", false, 0, "default"},
  {"Exponent", R"("d":1e3)", "d", false, 0, "default"},
  {"OutOfRange", R"("e":3000000000)", "e", false, 0, "default"},
  {"Boolean", R"("f":true)", "f", false, 0, "default"},
  {"Null", R"("g":null)", "g", false, 0, "default"},
  {"Array", R"("h":[1])", "h", false, 0, "default"},
  {"FirstOfTwoWins", R"("k":"eins","k":"zwei")", "k", false, 0, "eins"},
  {"KeyCaseMatters", R"("K":"gross")", "k", false, 0, "default"},
  {"Missing", R"("x":1)", "y", false, 0, "default"},
};
INSTANTIATE_TEST_SUITE_P(Shell, FvSettingsValueTest, testing::ValuesIn(kValueCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TBadFileCase { const char* Name; QByteArray Content; };
class FvSettingsBadFileTest : public testing::TestWithParam<TBadFileCase> {};
TEST_P(FvSettingsBadFileTest, IgnoredAndReplacedBySave)
{
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + "/settings.json", GetParam().Content));
  TfvSettings s = InFolder(dir);
  s.Load();
  // Existed reports that the file was there, not that its content could be used.
  EXPECT_TRUE(s.Existed());
  EXPECT_EQ(s.GetString("a", "d"), "d");
  EXPECT_TRUE(s.Recent().isEmpty());
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(FvTestReadFile(s.FileName()), kBom + "{\n  \"version\": 1\n}");
}
// Valid JSON that is no object, such as "[]", is treated like broken text. "Truncated" breaks off
// inside the value of "a", and no part of that value may reach the getter.
const TBadFileCase kBadFiles[] = {
  {"EmptyArray", "[]"},
  {"NotJson", "kein JSON"},
  {"Empty", ""},
  {"Scalar", "\"a\""},
  {"Truncated", "{\"a\": \"b"},
  {"BadUtf8", "{\"a\": \"\xFF\"}"},
};
INSTANTIATE_TEST_SUITE_P(Shell, FvSettingsBadFileTest, testing::ValuesIn(kBadFiles),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvSettings, BomIsOptionalWhenReading)
{
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + "/settings.json", R"({"a":"ohne"})"));
  TfvSettings s = InFolder(dir);
  s.Load();
  EXPECT_EQ(s.GetString("a", ""), "ohne");
}

TEST(FvSettings, RecentKeepsTenNewestAndComparesPathsExactly)
{
  TfvSettings s = InFolder(FvTestTempDir());
  s.AddRecent("/docs/a.pdf");
  for (int i = 1; i <= 10; ++i) s.AddRecent(QStringLiteral("/docs/%1.pdf").arg(i));
  // Now: 10, 9, ..., 1 (a.pdf fell off). Re-adding 5 moves it to the front without a copy.
  s.AddRecent("/docs/5.pdf");
  QStringList expected{"/docs/5.pdf", "/docs/10.pdf", "/docs/9.pdf", "/docs/8.pdf", "/docs/7.pdf",
                       "/docs/6.pdf", "/docs/4.pdf", "/docs/3.pdf", "/docs/2.pdf", "/docs/1.pdf"};
  EXPECT_EQ(s.Recent(), expected);
  // A name differing only in case is another file here: it stays, the oldest drops.
  s.AddRecent("/Docs/5.pdf");
  expected.prepend("/Docs/5.pdf");
  expected.removeLast();
  EXPECT_EQ(s.Recent(), expected);
}

TEST(FvSettings, RecentSkipsItemsThatAreNoText)
{
  const QString dir = FvTestTempDir();
  // The number and the null stand between two paths, so the list must go on after an unusable item
  // instead of ending there.
  ASSERT_TRUE(FvTestWriteFile(dir + "/settings.json", R"({"recent":["/a.pdf",3,null,"/b.pdf"]})"));
  TfvSettings s = InFolder(dir);
  s.Load();
  EXPECT_EQ(s.Recent(), QStringList({"/a.pdf", "/b.pdf"}));
}

TEST(FvSettings, InterruptedWriteLeavesOldFile)
{
  const QString dir = FvTestTempDir();
  TfvSettings s = InFolder(dir);
  s.SetString("alt", "1");
  ASSERT_TRUE(s.Save());
  const QByteArray before = FvTestReadFile(s.FileName());

  // Let the disk "fill up" after 1 KiB: the write of the new file fails half-way.
  s.SetString("gross", QString(8192, u'x'));
  // Starts as true, so the check for false below also proves that the callback ran and stored the
  // result of Save.
  bool saved = true;
  ASSERT_TRUE(FvTestWithFileSizeLimit(1024, [&] { saved = s.Save(); }));

  EXPECT_FALSE(saved);
  EXPECT_EQ(FvTestReadFile(s.FileName()), before);
  // Hidden entries are listed too, because a temporary file with a leading dot would otherwise go
  // unnoticed.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});  // no leftovers
}

TEST(FvSettings, UnwritableFolderIsSwallowed)
{
  const QString base = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(base + "/datei", "x"));
  TfvSettings s = InFolder(base + "/datei/cfg");  // a file stands where a folder must be
  s.SetString("a", "b");
  EXPECT_FALSE(s.Save());
  EXPECT_EQ(s.GetString("a", ""), "b");  // memory state remains
}

TEST(FvSettings, OlderFolderIsCopiedOnce)
{
  const QString root = FvTestTempDir();
  const QString old = root + "/Ombrel/Folvane";
  ASSERT_TRUE(QDir().mkpath(old + "/Layouts"));
  ASSERT_TRUE(FvTestWriteFile(old + "/settings.json", R"({"ui.sprache":"fr"})"));
  // A file in a subfolder is prepared as well, since the whole tree has to arrive and not
  // settings.json alone.
  ASSERT_TRUE(FvTestWriteFile(old + "/Layouts/a.json", "{}"));

  TfvSettings s({"x.pdf"}, "/", root);
  EXPECT_EQ(s.Directory(), root + "/Ombrel Software GmbH/Folvane");
  s.Load();
  EXPECT_EQ(s.GetString("ui.sprache", ""), "fr");
  EXPECT_EQ(FvTestReadFile(s.Directory() + "/Layouts/a.json"), "{}");
  EXPECT_TRUE(QFileInfo::exists(old + "/settings.json"));  // the old folder stays
  EXPECT_EQ(QDir(root + "/Ombrel Software GmbH").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"Folvane"});  // no staging folder left behind

  // Once the new folder exists, nothing is copied again.
  ASSERT_TRUE(FvTestWriteFile(old + "/settings.json", R"({"ui.sprache":"it"})"));
  // The old file now says "it" and the copy still "fr", so reading "fr" shows that the copy was
  // neither refreshed nor bypassed.
  TfvSettings t({}, "/", root);
  t.Load();
  EXPECT_EQ(t.GetString("ui.sprache", ""), "fr");

  // A --config= folder never migrates.
  const QString root2 = FvTestTempDir();
  ASSERT_TRUE(QDir().mkpath(root2 + "/Ombrel/Folvane"));
  TfvSettings u({"--config=" + root2 + "/eigen"}, "/", root2);
  EXPECT_FALSE(QFileInfo::exists(root2 + "/eigen"));
  EXPECT_FALSE(QFileInfo::exists(root2 + "/Ombrel Software GmbH"));
}

TEST(FvSettings, UptimeAndStartFolder)
{
  const int64_t a = FvElapsedMs();
  EXPECT_GE(a, 0);
  // Two readings may fall into the same millisecond, so the second one may equal the first.
  EXPECT_GE(FvElapsedMs(), a);
  EXPECT_FALSE(FvStartDir().isEmpty());
}
