#include "app/shell/FolvaneApp.Modules.h"

#include "app/shell/FolvaneApp.Process.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A program folder "prog" with a sibling "Frameworks"; the library goes into one of them.
struct TLayout {
  QString Root = FvTestTempDir();
  QString Prog = Root + "/prog";
  QString First = Prog + "/libFolvaneLanguages.so";
  QString Second = Prog + "/../Frameworks/libFolvaneLanguages.so";
  TLayout()
  {
    QDir().mkpath(Prog);
    QDir().mkpath(Root + "/Frameworks");
  }
  QString BothProbed() const { return First + "; " + Second + "; "; }
};

bool Place(const QString& ALibrary, const QString& ATarget)
{
  QFile::remove(ATarget);
  return QFile::copy(ALibrary, ATarget);
}

}  // namespace

TEST(FvLibraryBinder, WithoutLibraryProbeNamesBothFolders)
{
  TLayout l;
  TfvLibraryBinder b(l.Prog);
  EXPECT_FALSE(b.Bind(lkLanguages));
  EXPECT_EQ(b.Probe(lkLanguages), l.BothProbed());
  EXPECT_EQ(b.File(lkLanguages), "");
  QByteArray bytes("x");
  EXPECT_FALSE(b.Read(lkLanguages, "DATA", bytes));
  EXPECT_TRUE(bytes.isEmpty());
  EXPECT_TRUE(b.Names(lkLanguages).isEmpty());
  EXPECT_EQ(b.Probe(lkResources), l.Prog + "/libFolvaneResources.so; " + l.Prog +
                                      "/../Frameworks/libFolvaneResources.so; ");
}

TEST(FvLibraryBinder, FoundInFrameworksFolder)
{
  TLayout l;
  ASSERT_TRUE(Place(FV_TESTLIB_GOOD, l.Root + "/Frameworks/libFolvaneLanguages.so"));
  TfvLibraryBinder b(l.Prog);
  EXPECT_TRUE(b.Bind(lkLanguages));
  EXPECT_EQ(b.Probe(lkLanguages), l.BothProbed());
  EXPECT_EQ(b.File(lkLanguages), l.Second);
  EXPECT_FALSE(b.Bind(lkResources));  // the kinds are bound independently
}

// What a library file in the program folder leads to.
struct TBindCase { const char* Name; const char* Library; const char* ProbeTail; bool Bound; };
class FvLibraryBindTest : public testing::TestWithParam<TBindCase> {};
TEST_P(FvLibraryBindTest, ReportsInProbe)
{
  const TBindCase& c = GetParam();
  TLayout l;
  if (c.Library) ASSERT_TRUE(Place(c.Library, l.First));
  else ASSERT_TRUE(FvTestWriteFile(l.First, "kein ELF"));
  TfvLibraryBinder b(l.Prog);
  EXPECT_EQ(b.Bind(lkLanguages), c.Bound);
  EXPECT_EQ(b.Probe(lkLanguages), l.First + "; " + c.ProbeTail);
  EXPECT_EQ(b.File(lkLanguages), c.Bound ? l.First : QString());

  // Tried once: a sound library put in place afterwards is not picked up, and the probe
  // does not grow.
  ASSERT_TRUE(Place(FV_TESTLIB_GOOD, l.First));
  EXPECT_EQ(b.Bind(lkLanguages), c.Bound);
  EXPECT_EQ(b.Probe(lkLanguages), l.First + "; " + c.ProbeTail);
}
const TBindCase kBindCases[] = {
  {"Sound", FV_TESTLIB_GOOD, "", true},
  {"NotLoadable", nullptr, "nicht ladbar", false},
  {"WrongAbi", FV_TESTLIB_ABI2, "ABI falsch", false},
  {"FunctionMissing", FV_TESTLIB_NOREAD, "ABI falsch", false},
};
INSTANTIATE_TEST_SUITE_P(Shell, FvLibraryBindTest, testing::ValuesIn(kBindCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TReadCase { const char* Name; const char* Entry; bool Ok; QByteArray Bytes; };
class FvLibraryReadTest : public testing::TestWithParam<TReadCase> {};
TEST_P(FvLibraryReadTest, Reads)
{
  static TLayout l;
  static bool placed = Place(FV_TESTLIB_GOOD, l.First);
  ASSERT_TRUE(placed);
  static TfvLibraryBinder b(l.Prog);
  QByteArray bytes("vorher");
  EXPECT_EQ(b.Read(lkLanguages, GetParam().Entry, bytes), GetParam().Ok);
  if (GetParam().Ok) {
    EXPECT_EQ(bytes, GetParam().Bytes);
  }
}
const TReadCase kReadCases[] = {
  {"Entry", "DATA", true, "0123456789"},
  {"EmptyEntry", "EMPTY", true, ""},
  {"ShortRead", "SHORT", false, ""},
  {"Missing", "FEHLT", false, ""},
  {"NameIsExact", "data", false, ""},
};
INSTANTIATE_TEST_SUITE_P(Shell, FvLibraryReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(FvLibraryBinder, NamesInLibraryOrderWithLongNamesCut)
{
  TLayout l;
  ASSERT_TRUE(Place(FV_TESTLIB_GOOD, l.First));
  TfvLibraryBinder b(l.Prog);
  const QStringList names = b.Names(lkLanguages);
  ASSERT_EQ(names.size(), 14);  // 15 listed, the empty one left out
  EXPECT_EQ(names.mid(0, 3), QStringList({"LANG_DE", "LANG_EN", "LANG_FR"}));
  EXPECT_EQ(names.at(12), QString(255, u'N'));  // exactly 255: whole
  EXPECT_EQ(names.at(13), QString(255, u'L'));  // 300: cut to 255
}

TEST(FvLibraryBinder, ProcessWideBinderLooksBesideTheProgram)
{
  const QString dir = FvProgramDir();
  EXPECT_TRUE(FvLibraryProbe(lkResources).startsWith(dir + "/libFolvaneResources.so; "));
  EXPECT_EQ(FvResourceText("STYLE_HELL"), "");
}
