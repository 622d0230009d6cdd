// The learning library and its binding: the exported table, the load checks against broken
// builds, and the store file (round trip, encryption checked by an independent decryptor,
// wrong key, damage, the lock, a failed write).
#include "einvoice/recognize/ombLearn.Client.h"
#include "platform/learn/ombLearn.Model.h"
#include "platform/omblearn/ombLearn.StoreFile.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

#include <gtest/gtest.h>

namespace {

const QString kGood = QStringLiteral(FV_OMBLEARN_GOOD);

// Gives each key the value 1, so the tests differ only in which features are present.
TolFeatureList Features(std::initializer_list<const char*> AKeys)
{
  TolFeatureList list;
  for (const char* k : AKeys) list.push_back(OlFeature(QString::fromUtf8(k), 1));
  return list;
}

// An empty result means that nothing was thrown. Other exception types pass through and fail the
// test.
QString ErrorOf(const std::function<void()>& AWork)
{
  try {
    AWork();
  } catch (const EolError& e) {
    return e.Message();
  }
  return QString();
}

class OmbLearnStore : public testing::Test {
protected:
  // The path applies to the whole process and must be set before the first OlLoadLibrary, so it is
  // done once ahead of the suite's tests.
  static void SetUpTestSuite() { OlSetLibraryPath(kGood); }
  void SetUp() override
  {
    QString error;
    // A fatal failure in SetUp keeps the test body from running, so no test touches a store
    // without the library.
    ASSERT_TRUE(OlLoadLibrary(error)) << error.toStdString();
    // A directory per test keeps store and lock files of different tests apart.
    FDir = FvTestTempDir();
    FFile = FDir + QStringLiteral("/Folvane.learn");
  }
  QString FDir;
  QString FFile;
  const QString FKey = QStringLiteral("4f1c0e9a2b7d63e8a51f90c4d2b8e7a6135c9f0e2d4b6a8c7e1f3a5b9d0c2e4f");
};

}  // namespace

TEST(OmbLearnExports, NmListsTheFortyFunctions)
{
  FV_REQUIRE_TOOL("nm");
  // -D reads the dynamic symbol table, the one a loader sees, and --defined-only leaves out what
  // the library itself imports.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), kGood});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  QStringList exported;
  // "T" marks a global symbol in the code section. Other lines are skipped here, so stray C++
  // symbols need the separate check at the end.
  static const QRegularExpression kLine(QStringLiteral("^[0-9a-f]+ T (ol_\\w+)$"));
  for (const QString& line : QString::fromUtf8(r.Stdout).split(u'\n')) {
    const QRegularExpressionMatch m = kLine.match(line.trimmed());
    if (m.hasMatch()) exported.append(m.captured(1));
  }
  QStringList expected = OlFunctionNames();
  // Pins the size of the name list itself: adding or removing a function has to be followed here.
  ASSERT_EQ(expected.size(), 40);
  // Both lists are sorted because the table's order need not match that of nm. Comparing them
  // whole reports a missing function as well as a surplus ol_ one.
  expected.sort();
  exported.sort();
  EXPECT_EQ(exported, expected);
  // Nothing else of ours leaks out of the library.
  EXPECT_FALSE(r.Stdout.contains("TolClassifier")) << "C++ symbols exported";
}

struct TLoadCase {
  const char* Name;
  QString File;
  QString Error;  // empty: loads
};

class OmbLearnLoad : public testing::TestWithParam<TLoadCase> {};

// Uses its own TolLibrary object instead of the shared one, so a failed load here does not affect
// the store tests.
TEST_P(OmbLearnLoad, ChecksTheLibraryOnce)
{
  TolLibrary lib(GetParam().File);
  QString error;
  EXPECT_EQ(lib.Load(error), GetParam().Error.isEmpty());
  EXPECT_EQ(error, GetParam().Error);
  EXPECT_EQ(lib.Loaded(), GetParam().Error.isEmpty());
  EXPECT_EQ(lib.LastError(), GetParam().Error);
  // A second attempt repeats the verdict without looking again.
  EXPECT_EQ(lib.Load(error), GetParam().Error.isEmpty());
  EXPECT_EQ(error, GetParam().Error);
}

// Each variant stops at a different check: the file exists, it can be loaded, all functions are
// there, the ABI number fits. The Python script serves as a file that exists but is no library.
// The messages are compared in full, including the path.
INSTANTIATE_TEST_SUITE_P(
    Variants, OmbLearnLoad,
    testing::Values(
        TLoadCase{"Sound", kGood, QString()},
        TLoadCase{"FileMissing", QStringLiteral(FV_OMBLEARN_MISSING),
                  QStringLiteral("ombLearn: Bibliothek nicht gefunden: ") + QStringLiteral(FV_OMBLEARN_MISSING)},
        TLoadCase{"FeaturesClearMissing", QStringLiteral(FV_OMBLEARN_NOCLEAR),
                  QStringLiteral("ombLearn: Funktion fehlt: ol_features_clear")},
        TLoadCase{"Abi2", QStringLiteral(FV_OMBLEARN_ABI2), QStringLiteral("ombLearn: Bibliothek hat ABI 2, erwartet 1")},
        TLoadCase{"NotALibrary", QStringLiteral(FV_SOURCE_DIR "/platform/omblearn/tests/decrypt-store.py"),
                  QStringLiteral("ombLearn: Bibliothek lässt sich nicht laden: " FV_SOURCE_DIR
                                 "/platform/omblearn/tests/decrypt-store.py")}),
    [](const testing::TestParamInfo<TLoadCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(OmbLearnLoadOnce, AFileThatAppearsLaterIsNotLookedFor)
{
  const QString path = FvTestTempDir() + QStringLiteral("/libombLearn.so");
  TolLibrary lib(path);
  QString error;
  ASSERT_FALSE(lib.Load(error));
  // Must succeed, or the second failure would prove nothing: the file would simply still be
  // missing.
  ASSERT_TRUE(QFile::copy(kGood, path));
  EXPECT_FALSE(lib.Load(error));
  EXPECT_EQ(error, QStringLiteral("ombLearn: Bibliothek nicht gefunden: ") + path);
}

TEST_F(OmbLearnStore, KeepsModelsExamplesMetaAndDocumentsAcrossReopening)
{
  const TolFeatureList a = Features({"wort:rechnung", "zahl:b2"});
  const TolFeatureList b = Features({"wort:gutschrift"});
  {
    // The block closes the store before it is opened again below; while this object lives, a
    // second opener is refused. The model is declared later and so is released before its store.
    TolRemoteStore store(FFile, FKey, QStringLiteral("inst"));
    EXPECT_EQ(store.LoadModel(QStringLiteral("felder")), nullptr);
    auto model = store.NewModel(QStringLiteral("felder"), 65536, 0);
    // With automatic saving on, a Learn call also stores its example; the six calls after
    // switching it off change only the model in memory.
    model->SetAutoSave(true);
    model->Learn(a, QStringLiteral("nummer"), 3, QStringLiteral("bestaetigt"));
    model->SetAutoSave(false);
    // One step above plus 3 x 2 here makes the 7 steps expected after loading. Steps count the
    // calls, not their weight of 3.
    for (int i = 0; i < 3; ++i) {
      model->Learn(b, QStringLiteral("datum"), 3, QStringLiteral("bestaetigt"));
      model->Learn(a, QStringLiteral("nummer"), 3, QStringLiteral("bestaetigt"));
    }
    EXPECT_EQ(store.ExampleCount(QStringLiteral("felder")), 1);  // only the auto-saved step
    store.SaveModel(*model, QStringLiteral("felder/7"));
    store.SetMeta(QStringLiteral("felder.basis"), QStringLiteral("felder/7"));
    store.SetMeta(QStringLiteral("leer"), QString());
    store.PutDocument(QStringLiteral("vorlage"), QStringLiteral("k1"), QByteArray("{\"name\":\"Muster GmbH\"}"));
    // An empty document still exists: GetDocument returns true with empty data for k2 but false
    // for the unknown k3. Meta values differ, as an empty one reads back like a missing one and
    // gives the default.
    store.PutDocument(QStringLiteral("vorlage"), QStringLiteral("k2"), QByteArray());
    store.PutDocument(QStringLiteral("lieferant"), QStringLiteral("vat:DE1"), QByteArray("x"));
  }
  TolRemoteStore store(FFile, FKey, QStringLiteral("inst"));
  auto model = store.LoadModel(QStringLiteral("felder"));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Steps(), 7);
  // Classes come in the order in which they were first learned, not alphabetically.
  EXPECT_EQ(model->ClassNames(), (QStringList{QStringLiteral("nummer"), QStringLiteral("datum")}));
  EXPECT_EQ(model->Predict(a).Best, QStringLiteral("nummer"));
  EXPECT_EQ(store.ExampleCount(QStringLiteral("felder")), 1);
  EXPECT_EQ(store.GetMeta(QStringLiteral("felder.basis"), QStringLiteral("-")), QStringLiteral("felder/7"));
  EXPECT_EQ(store.GetMeta(QStringLiteral("leer"), QStringLiteral("-")), QStringLiteral("-"));
  EXPECT_EQ(store.GetMeta(QStringLiteral("fehlt"), QStringLiteral("-")), QStringLiteral("-"));
  QByteArray data;
  EXPECT_TRUE(store.GetDocument(QStringLiteral("vorlage"), QStringLiteral("k1"), data));
  EXPECT_EQ(data, QByteArray("{\"name\":\"Muster GmbH\"}"));
  EXPECT_TRUE(store.GetDocument(QStringLiteral("vorlage"), QStringLiteral("k2"), data));
  EXPECT_TRUE(data.isEmpty());
  EXPECT_FALSE(store.GetDocument(QStringLiteral("vorlage"), QStringLiteral("k3"), data));
  // Lists are separate for each kind, so the key stored under "lieferant" does not appear.
  EXPECT_EQ(store.ListDocuments(QStringLiteral("vorlage")), (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
  store.DeleteDocument(QStringLiteral("vorlage"), QStringLiteral("k1"));
  EXPECT_EQ(store.ListDocuments(QStringLiteral("vorlage")), QStringList{QStringLiteral("k2")});
  // Deleting a model forgets its examples too.
  store.DeleteModel(QStringLiteral("felder"));
  // The examples were stored under the model's name, not inside it, hence the separate count
  // below.
  EXPECT_EQ(store.LoadModel(QStringLiteral("felder")), nullptr);
  EXPECT_EQ(store.ExampleCount(QStringLiteral("felder")), 0);
}

TEST_F(OmbLearnStore, PredictsAndExplainsLikeTheInProcessClassifier)
{
  TolClassifier local(4096, 0);
  for (int i = 0; i < 20; ++i) {
    local.Learn(Features({"a", "b"}), QStringLiteral("eins"), 1);
    local.Learn(Features({"c", "d"}), QStringLiteral("zwei"), 1);
  }
  TolRemoteStore store(FFile, FKey, QStringLiteral("inst"));
  auto remote = store.ModelFromJson(QStringLiteral("x"), local.ToJson());
  // The reference is read from the same JSON as the remote model instead of using local directly,
  // so whatever the text form does to the numbers affects both sides alike.
  TolClassifier fromJson(16, 0);
  fromJson.LoadFromJson(local.ToJson());
  // "a" was learned only for "eins" and "d" only for "zwei", while "e" is unknown, so the probe
  // mixes opposing evidence with a feature without any.
  const TolFeatureList probe = Features({"a", "d", "e"});
  const TolPrediction want = fromJson.Predict(probe);
  const TolPrediction got = remote->Predict(probe);
  EXPECT_EQ(got.Best, want.Best);
  EXPECT_DOUBLE_EQ(got.Confidence, want.Confidence);
  // Fatal, because the loop below indexes by position.
  ASSERT_EQ(got.Scores.size(), want.Scores.size());
  // The binding lists scores in the library's class order.
  for (size_t i = 0; i < got.Scores.size(); ++i) {
    EXPECT_EQ(got.Scores[i].ClassName, remote->ClassNames().at(qsizetype(i)));
    // Looked up by class name, since the in-process prediction may list its scores in another
    // order.
    EXPECT_DOUBLE_EQ(got.Scores[i].Probability, want.Probability(got.Scores[i].ClassName));
  }
  const auto wantExplain = fromJson.Explain(probe, QStringLiteral("eins"));
  const auto gotExplain = remote->Explain(probe, QStringLiteral("eins"));
  ASSERT_EQ(gotExplain.size(), wantExplain.size());
  for (size_t i = 0; i < gotExplain.size(); ++i) {
    EXPECT_EQ(gotExplain[i].Key, wantExplain[i].Key);
    EXPECT_DOUBLE_EQ(gotExplain[i].Contribution, wantExplain[i].Contribution);
  }
  // Beyond equal predictions, the saved form has to match byte for byte.
  EXPECT_EQ(remote->ToBytes(), fromJson.SaveToBytes());
  // A model without classes: no scores, nothing best.
  auto empty = store.NewModel(QStringLiteral("leer"), 65536, 0);
  const TolPrediction none = empty->Predict(probe);
  EXPECT_TRUE(none.Best.isEmpty());
  EXPECT_TRUE(none.Scores.empty());
  EXPECT_FALSE(empty->Ready());
  // Only the 10 characters of the prefix are compared, so the wording of the parse error is left
  // open.
  EXPECT_EQ(ErrorOf([&] { store.ModelFromJson(QStringLiteral("x"), QStringLiteral("{kein json")); }).left(10),
            QStringLiteral("ombLearn: "));
}

TEST_F(OmbLearnStore, ReplayRelearnsTheStoredExamples)
{
  TolRemoteStore store(FFile, FKey, QStringLiteral("inst"));
  auto model = store.NewModel(QStringLiteral("parteien"), 65536, 0);
  for (int i = 0; i < 5; ++i) {
    store.AddExample(*model, Features({"oben", "links"}), QStringLiteral("verkaeufer"), 2, QStringLiteral("bestaetigt"));
    store.AddExample(*model, Features({"unten"}), QStringLiteral("sonst"), 1, QStringLiteral("bestaetigt"));
  }
  // A new model under the same name finds the stored examples, since they belong to the name and
  // not to the object.
  auto fresh = store.NewModel(QStringLiteral("parteien"), 65536, 0);
  // Returns the number of examples, 5 x 2 = 10, not of steps. Three passes over them give the 30
  // steps checked next.
  EXPECT_EQ(store.Replay(*fresh, 3), 10);
  EXPECT_EQ(fresh->Steps(), 30);
  EXPECT_EQ(fresh->Predict(Features({"oben"})).Best, QStringLiteral("verkaeufer"));
}

TEST_F(OmbLearnStore, TheFileHoldsNothingInTheClearAndDecryptsWithAnIndependentTool)
{
  FV_REQUIRE_TOOL("python3");
  const QByteArray templ("{\"lieferant\":\"Kontorbedarf Haselmann\"}");
  {
    // Closed at the end of the block, so that the file is complete before it is read as raw bytes.
    TolRemoteStore store(FFile, FKey, QStringLiteral("inst"));
    auto model = store.NewModel(QStringLiteral("felder"), 65536, 0);
    model->SetAutoSave(false);
    model->Learn(Features({"label:rechnungsnummer"}), QStringLiteral("nummer"), 3, QStringLiteral("bestaetigt"));
    store.SaveModel(*model, QString());
    // Puts the model in as JSON too, besides the saved binary form, so the contents carry both
    // format marks, "ombLearn/1" and "OLM1", that are searched for below.
    store.PutDocument(QStringLiteral("grundmodell"), QStringLiteral("felder"), model->ToJson().toUtf8());
    store.PutDocument(QStringLiteral("vorlage"), QStringLiteral("k"), templ);
  }
  const QByteArray file = FvTestReadFile(FFile);
  // The mark at the start stays readable. The strings checked next were all put into the store, so
  // finding one would mean that contents reached the file unencrypted.
  ASSERT_TRUE(file.startsWith("OLS1"));
  for (const QByteArray& plain : {templ, QByteArray("Haselmann"), QByteArray("ombLearn/1"), QByteArray("OLM1"),
                                  QByteArray("rechnungsnummer"), QByteArray("nummer"), QByteArray("vorlage")})
    EXPECT_FALSE(file.contains(plain)) << plain.toStdString();
  // Neither the group nor others may read the file, encrypted or not.
  EXPECT_EQ(QFile(FFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

  const QString script = QStringLiteral(FV_SOURCE_DIR "/platform/omblearn/tests/decrypt-store.py");
  const TFvToolResult r = FvTestRunTool(QStringLiteral("python3"), {script, FFile, QStringLiteral("--password"), FKey});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_TRUE(r.Stdout.startsWith("OLSP"));
  // The script shares no code with the library's decryption, so finding the document proves the
  // file format and not just that the library can read its own output.
  EXPECT_TRUE(r.Stdout.contains(templ));
  EXPECT_TRUE(r.Stdout.contains("OLM1"));
  EXPECT_TRUE(r.Stdout.contains("\"format\": \"ombLearn/1\"") || r.Stdout.contains("ombLearn/1"));
  // One appended character makes a different password, which must be refused with exit code 1
  // instead of yielding garbage.
  const TFvToolResult wrong =
      FvTestRunTool(QStringLiteral("python3"), {script, FFile, QStringLiteral("--password"), FKey + u'0'});
  EXPECT_EQ(wrong.ExitCode, 1);
}

TEST_F(OmbLearnStore, TellsAWrongKeyFromADamagedFile)
{
  { TolRemoteStore store(FFile, FKey, QStringLiteral("inst")); }
  const QByteArray good = FvTestReadFile(FFile);
  // The message carries the file's path after the fixed text, and it must differ from the one for
  // damage below.
  EXPECT_EQ(ErrorOf([&] { TolRemoteStore s(FFile, QStringLiteral("anderer"), QStringLiteral("inst")); }),
            QString::fromUtf16(kOlErrWrongKey) + FFile);
  EXPECT_EQ(FvTestReadFile(FFile), good) << "a refused store is left alone";

  struct TDamage {
    const char* Name;
    QByteArray Bytes;
  };
  QByteArray flipped = good;
  // Flips a single bit 20 bytes before the end; the next variant flips one in the very last byte.
  // Both keep the length, so only the integrity check can notice them.
  flipped[flipped.size() - 20] = char(flipped[flipped.size() - 20] ^ 1);
  QByteArray tagged = good;
  tagged[tagged.size() - 1] = char(tagged[tagged.size() - 1] ^ 0x80);
  // Whatever the damage, the answer is the same message, not the one for a wrong key. The empty
  // file counts as damaged too: an existing file without contents is not taken for a new store.
  for (const TDamage& d : {TDamage{"cipher bit", flipped}, TDamage{"tag bit", tagged},
                           TDamage{"truncated", good.left(good.size() - 1)}, TDamage{"short", good.left(10)},
                           TDamage{"magic", QByteArray("XLS1") + good.mid(4)}, TDamage{"empty", QByteArray()}}) {
    // Each round writes its own bytes, so the cases do not build on each other. A refused open
    // must also release the lock, or the next round would report the store as in use.
    ASSERT_TRUE(FvTestWriteFile(FFile, d.Bytes));
    EXPECT_EQ(ErrorOf([&] { TolRemoteStore s(FFile, FKey, QStringLiteral("inst")); }),
              QString::fromUtf16(kOlErrDamaged) + FFile)
        << d.Name;
  }
}

TEST_F(OmbLearnStore, ASecondOpenerIsToldTheStoreIsInUse)
{
  // Held by pointer so that reset() below can close it in the middle of the test. The lock also
  // works within one process, as both openers live in this one.
  auto first = std::make_unique<TolRemoteStore>(FFile, FKey, QStringLiteral("inst"));
  first->SetMeta(QStringLiteral("a"), QStringLiteral("1"));
  const QByteArray before = FvTestReadFile(FFile);
  EXPECT_EQ(ErrorOf([&] { TolRemoteStore s(FFile, FKey, QStringLiteral("inst")); }),
            QString::fromUtf16(kOlErrLocked) + FFile);
  // Even with another key: the lock is checked before the file is read.
  EXPECT_EQ(ErrorOf([&] { TolRemoteStore s(FFile, QStringLiteral("x"), QStringLiteral("inst")); }),
            QString::fromUtf16(kOlErrLocked) + FFile);
  EXPECT_EQ(FvTestReadFile(FFile), before);
  first.reset();
  // Opening succeeds once the first owner is gone, and the value written before the refusals is
  // still there.
  TolRemoteStore again(FFile, FKey, QStringLiteral("inst"));
  EXPECT_EQ(again.GetMeta(QStringLiteral("a"), QString()), QStringLiteral("1"));
}

TEST_F(OmbLearnStore, AFailedWriteKeepsTheOldFileAndTheOldContents)
{
  TolRemoteStore store(FFile, FKey, QStringLiteral("inst"));
  store.PutDocument(QStringLiteral("vorlage"), QStringLiteral("a"), QByteArray("alt"));
  const QByteArray before = FvTestReadFile(FFile);
  QString error;
  // The limit leaves 64 bytes above the present size. The 4096 byte document cannot fit, so the
  // write fails partway.
  const bool ran = FvTestWithFileSizeLimit(before.size() + 64, [&] {
    error = ErrorOf([&] { store.PutDocument(QStringLiteral("vorlage"), QStringLiteral("b"), QByteArray(4096, 'x')); });
  });
  // Without the limit the write would have succeeded, and the checks below would test nothing.
  if (!ran) GTEST_SKIP() << "no file size limit";
  EXPECT_TRUE(error.startsWith(QStringLiteral("ombLearn: Lernablage lässt sich nicht schreiben: "))) << error.toStdString();
  EXPECT_EQ(FvTestReadFile(FFile), before);
  QByteArray data;
  // The store object is still open and is asked itself: the failed document must be missing in
  // memory as well as in the file.
  EXPECT_FALSE(store.GetDocument(QStringLiteral("vorlage"), QStringLiteral("b"), data)) << "change rolled back";
  const QStringList left = QDir(FDir).entryList(QDir::Files);
  // No half-written file may remain beside the store. The lock file belongs there, as the store is
  // still open.
  EXPECT_EQ(left, (QStringList{QStringLiteral("Folvane.learn"), QStringLiteral("Folvane.learn.lock")}));
}

TEST(OmbLearnContents, TheKeptSeedParsesAndWritesBackUnchanged)
{
  // The seed holds plain contents, so neither a key nor the library is needed here.
  const QByteArray seed = FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/platform/omblearn/tests/fuzz/kept/small-store"));
  const std::unique_ptr<TolStoreFile> store = TolStoreFile::FromContents(seed);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Meta.at(QStringLiteral("felder.basis")), QStringLiteral("felder/1"));
  // Fatal, because the next line reads the first example.
  ASSERT_EQ(store->Examples.at(QStringLiteral("felder")).size(), 1u);
  EXPECT_EQ(store->Examples.at(QStringLiteral("felder"))[0].Weight, 3.0);
  // Parsing and writing must reproduce the seed exactly, so a change to the layout of the contents
  // shows up here. The prefixes tried next start at length 0, which covers empty input.
  EXPECT_EQ(store->Contents(), seed);
  // Every shorter prefix, and a trailing byte, is refused.
  for (qsizetype n = 0; n < seed.size(); ++n) EXPECT_FALSE(TolStoreFile::FromContents(seed.left(n))) << n;
  EXPECT_FALSE(TolStoreFile::FromContents(seed + '\0'));
}
