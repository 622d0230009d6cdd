// The application's learning store: first start, status, the key from the settings folder's
// secret (checked by an independent decryptor), setting aside damaged and foreign stores but
// never a store in use (also by a second program) or one behind a missing library, base and
// shared models, reset, the storages, and background learning beside locked predictions.
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.LearnCapture.h"
#include "platform/learn/ombLearn.Model.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <map>
#include <thread>

#include <gtest/gtest.h>

namespace {

const QString kLib = QStringLiteral(FV_OMBLEARN_GOOD);

// Five rounds of two Learn calls make 10 steps, the "10 Lernschritte" of the status texts. "sonst"
// is learned first and AClass second, which is also the order ClassNames gives later. Predicting
// the feature "grund" answers AClass, so a test can tell by it which base a model was built from.
QString BaseModel(const QString& AVersion, const QString& AClass)
{
  TolClassifier c(65536, 0);
  c.SetVersion(AVersion);
  for (int i = 0; i < 5; ++i) {
    c.Learn({OlFeature(QStringLiteral("anders"), 1)}, QStringLiteral("sonst"), 1);
    c.Learn({OlFeature(QStringLiteral("grund"), 1)}, AClass, 1);
  }
  return c.ToJson();
}

// Every pair becomes one example with a single feature, weight 1 and an empty last text. The
// weights that count are set by LearnFromSamples, as SamplesAreStoredWithTheirModelsWeights shows.
TfvLearnSamples Samples(std::initializer_list<std::pair<const char*, const char*>> AItems)
{
  TfvLearnSamples list;
  for (const auto& [feature, cls] : AItems)
    list.push_back(OlExample(std::make_shared<TolFeatureList>(TolFeatureList{OlFeature(QString::fromUtf8(feature), 1)}),
                             QString::fromUtf8(cls), 1, QString()));
  return list;
}

// The list holds every file of the folder sorted by name, so comparing it with a fixed list also
// catches a stray copy.
QStringList LearningFiles(const QString& ASettings)
{
  return QDir(ASettings + QStringLiteral("/Learning")).entryList(QDir::Files, QDir::Name);
}

class FolvaneLearn : public testing::Test {
protected:
  // gtest runs this ahead of the suite's first SetUp, so the library path is set before any
  // TfvLearning is made.
  static void SetUpTestSuite() { OlSetLibraryPath(kLib); }

  void SetUp() override
  {
    FSettings = FvTestTempDir();
    // Only these two models get a built-in base. For other entries the lookup in FResources gives
    // a null string, and those models start empty.
    FResources[QStringLiteral("LERN_PARTEIEN")] = BaseModel(QStringLiteral("parteien/1"), QStringLiteral("verkaeufer"));
    FResources[QStringLiteral("LERN_FELDER")] = BaseModel(QStringLiteral("felder/1"), QStringLiteral("nummer"));
  }

  // Both callbacks read the fixture's members at the moment they are called. A test can therefore
  // flip FEnabled while the object lives, or change FResources ahead of the next Make. The object
  // must not outlive the fixture.
  std::unique_ptr<TfvLearning> Make(const QString& ASettings = QString())
  {
    return std::make_unique<TfvLearning>(TfvLearning::TConfig{
        ASettings.isEmpty() ? FSettings : ASettings, [this] { return FEnabled.load(); },
        [this](const QString& AEntry) { return FResources.value(AEntry); }});
  }

  // This is the store in FSettings, also when Make was given another folder.
  QString StoreFile() const { return FSettings + QStringLiteral("/Learning/Folvane.learn"); }

  QString FSettings;
  QHash<QString, QString> FResources;
  // Atomic because the callback may be asked from a thread other than the one the test runs on.
  std::atomic<bool> FEnabled{true};
};

}  // namespace

TEST_F(FolvaneLearn, FirstStartBuildsEachModelFromItsBase)
{
  auto learning = Make();
  // The status lists four models in a fixed order. The steps of a base count as steps but not as
  // examples, and the two models without a base show the plain "ombLearn/1" with 0 steps.
  EXPECT_EQ(learning->Status(), QStringLiteral("parteien/1: 10 Lernschritte, 0 Beispiele; "
                                               "felder/1: 10 Lernschritte, 0 Beispiele; "
                                               "ombLearn/1: 0 Lernschritte, 0 Beispiele; "
                                               "ombLearn/1: 0 Lernschritte, 0 Beispiele"));
  EXPECT_TRUE(learning->LastError().isEmpty());
  EXPECT_EQ(learning->ExampleCount(QStringLiteral("felder")), 0);
  EXPECT_EQ(learning->BuiltinId(QStringLiteral("parteien")), QStringLiteral("parteien/1"));
  EXPECT_EQ(learning->BuiltinId(QStringLiteral("hilfe")), QString());
  ASSERT_TRUE(learning->Learner(QStringLiteral("parteien")));
  EXPECT_EQ(learning->Learner(QStringLiteral("parteien"))->Predict({OlFeature(QStringLiteral("grund"), 1)}).Best,
            QStringLiteral("verkaeufer"));
  // "hilfe" has a learner, but without a single class it is not ready. "kalibrierung" has no
  // learner at all, although AdoptBaseModel accepts a base for it.
  EXPECT_FALSE(learning->Learner(QStringLiteral("hilfe"))->Ready());
  EXPECT_EQ(learning->Learner(QStringLiteral("kalibrierung")), nullptr);
  // The store has to be released first, because it is opened a second time below and a store in
  // use is refused as locked.
  learning->Shutdown();

  // What the store keeps: each model with the version of its base in ".basis".
  const QString secretFile = FSettings + QStringLiteral("/learn.secret");
  // Masking out the read and write bits of the owner must leave nothing, so any execute, group or
  // other permission on the secret fails here.
  EXPECT_EQ(QFileInfo(secretFile).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFile::Permissions());
  QString secret, error;
  // The call finds the secret made at the first start and returns it again. Store key and
  // installation id are both derived from it, so a new secret could not open this store.
  ASSERT_TRUE(FvLearnSecret(FSettings, secret, error));
  TolRemoteStore store(StoreFile(), FvLearnStoreKey(secret), FvLearnInstallationId(secret));
  EXPECT_EQ(store.GetMeta(QStringLiteral("parteien.basis"), QStringLiteral("-")), QStringLiteral("parteien/1"));
  // "spalten" has no built-in base, so no entry was written and GetMeta answers with the fallback
  // "-".
  EXPECT_EQ(store.GetMeta(QStringLiteral("spalten.basis"), QStringLiteral("-")), QStringLiteral("-"));
  auto hilfe = store.LoadModel(QStringLiteral("hilfe"));
  ASSERT_TRUE(hilfe);
  EXPECT_EQ(hilfe->ClassNames(), QStringList());
  // Even the empty model is stored with the full dimension of 65536, the same as that of the base
  // models.
  EXPECT_EQ(QJsonDocument::fromJson(hilfe->ToJson().toUtf8()).object().value(QStringLiteral("dimension")).toInt(), 65536);
}

TEST_F(FolvaneLearn, StatusTexts)
{
  FEnabled = false;
  auto learning = Make();
  // "aus" depends on the callback at the time of the question, so switching on needs no new
  // object: the next Status already shows the models.
  EXPECT_EQ(learning->Status(), QStringLiteral("aus"));
  FEnabled = true;
  EXPECT_TRUE(learning->Status().startsWith(QStringLiteral("parteien/1: 10 Lernschritte, 0 Beispiele; ")));
  learning->Shutdown();
  EXPECT_EQ(learning->Status(), QStringLiteral("-"));
  // -1 says that there is no open store to count in, which differs from 0 for an open store
  // without examples.
  EXPECT_EQ(learning->ExampleCount(QStringLiteral("felder")), -1);
}

TEST_F(FolvaneLearn, TheSecretIsMadeOnceAndAMalformedOneIsReplaced)
{
  QString a, b, error;
  ASSERT_TRUE(FvLearnSecret(FSettings, a, error)) << error.toStdString();
  ASSERT_TRUE(FvLearnSecret(FSettings, b, error));
  // The second call must read the file back. A fresh secret on each call would make the store
  // unreadable at the next start.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 64);
  QString other;
  ASSERT_TRUE(FvLearnSecret(FvTestTempDir(), other, error));
  EXPECT_NE(a, other);
  EXPECT_NE(FvLearnStoreKey(a), FvLearnStoreKey(other));
  // Six characters instead of 64 make the file malformed. It is then replaced without an error,
  // and the new secret differs from the old one.
  ASSERT_TRUE(FvTestWriteFile(FSettings + QStringLiteral("/learn.secret"), "kaputt"));
  ASSERT_TRUE(FvLearnSecret(FSettings, b, error));
  EXPECT_NE(a, b);
  EXPECT_EQ(b.size(), 64);
}

TEST_F(FolvaneLearn, TheStoreDecryptsOnlyWithTheKeyFromTheSecret)
{
  FV_REQUIRE_TOOL("python3");
  const QString templ = QStringLiteral("{\"name\":\"Büromöbel Quendt KG\",\"felder\":[]}");
  {
    auto learning = Make();
    learning->TemplateStorage()->Write(QStringLiteral("0b3c"), templ);
    // The single sample goes in as the second list, the fields, so the store holds a template, an
    // example and the models once learning is done.
    learning->LearnFromSamples({}, Samples({{"label:rechnungsnr", "nummer"}}), {});
    // Samples are learned in the background, so the store is shut down before the file is read.
    // Otherwise the search below might run over a file that does not hold the example yet.
    learning->Shutdown();
  }
  const QByteArray file = FvTestReadFile(StoreFile());
  ASSERT_FALSE(file.isEmpty());
  // Names, JSON members and features must not show up as plain bytes. The decryptor below finds
  // the template and the feature in the same file, which proves that they were written and that
  // this search is not passing on missing data.
  for (const QByteArray& plain : {templ.toUtf8(), QByteArray("Quendt"), QByteArray("\"format\""),
                                  QByteArray("ombLearn/1"), QByteArray("rechnungsnr"), QByteArray("parteien")})
    EXPECT_FALSE(file.contains(plain)) << plain.toStdString();
  const TFvToolResult r = FvTestRunTool(
      QStringLiteral("python3"), {QStringLiteral(FV_SOURCE_DIR "/platform/omblearn/tests/decrypt-store.py"), StoreFile(),
                                  QStringLiteral("--secret"), FSettings + QStringLiteral("/learn.secret")});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  EXPECT_TRUE(r.Stdout.contains(templ.toUtf8()));
  EXPECT_TRUE(r.Stdout.contains("label:rechnungsnr"));
  EXPECT_TRUE(r.Stdout.contains("OLM1"));
}

TEST_F(FolvaneLearn, AStoreOfAnotherAccountIsSetAsideAsNumberedCopies)
{
  {
    auto learning = Make();
    learning->TemplateStorage()->Write(QStringLiteral("k"), QStringLiteral("{}"));
  }
  // The learning object is gone by now, so the store is closed and these bytes are complete.
  const QByteArray foreign = FvTestReadFile(StoreFile());
  // Another account: its own settings folder, so its own secret, and our store file.
  const QString other = FvTestTempDir();
  QDir().mkpath(other + QStringLiteral("/Learning"));
  // In the second round the foreign file overwrites the new store of the first round. The copy
  // ".1.alt" already exists then, so the number has to move on to 2 instead of replacing it. Each
  // round's object ends with the round, which frees the store before it is overwritten.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(FvTestWriteFile(other + QStringLiteral("/Learning/Folvane.learn"), foreign));
    auto learning = Make(other);
    ASSERT_TRUE(learning->TemplateStorage()) << learning->LastError().toStdString();
    EXPECT_EQ(learning->TemplateStorage()->Keys(), QStringList()) << "a new, empty store";
    // Setting a foreign store aside is no error to report: learning simply goes on with an empty
    // store.
    EXPECT_TRUE(learning->LastError().isEmpty());
  }
  // The lock file stays in the folder after the store is closed, so it belongs to the expected
  // list.
  EXPECT_EQ(LearningFiles(other), (QStringList{QStringLiteral("Folvane.learn"), QStringLiteral("Folvane.learn.1.alt"),
                                               QStringLiteral("Folvane.learn.2.alt"), QStringLiteral("Folvane.learn.lock")}));
  EXPECT_EQ(FvTestReadFile(other + QStringLiteral("/Learning/Folvane.learn.1.alt")), foreign);
  EXPECT_EQ(FvTestReadFile(other + QStringLiteral("/Learning/Folvane.learn.2.alt")), foreign);
  // Back home the copy still opens: nothing was lost.
  auto home = Make();
  EXPECT_EQ(home->TemplateStorage()->Keys(), QStringList{QStringLiteral("k")});
}

TEST_F(FolvaneLearn, ADamagedStoreIsSetAside)
{
  QDir().mkpath(FSettings + QStringLiteral("/Learning"));
  ASSERT_TRUE(FvTestWriteFile(StoreFile(), "OLS1 kein Inhalt"));
  auto learning = Make();
  // Asking for the learner comes first, so that the store has been opened and the damaged file
  // moved by the time the copy is read.
  EXPECT_TRUE(learning->Learner(QStringLiteral("felder")));
  EXPECT_EQ(FvTestReadFile(StoreFile() + QStringLiteral(".1.alt")), QByteArray("OLS1 kein Inhalt"));
}

TEST_F(FolvaneLearn, AStoreInUseIsLeftAloneAndLearningStaysOff)
{
  auto holder = Make();
  holder->TemplateStorage()->Write(QStringLiteral("k"), QStringLiteral("{}"));
  // The bytes are taken while the first object holds the store. Neither they nor the list of files
  // may change through the second attempt.
  const QByteArray before = FvTestReadFile(StoreFile());
  auto second = Make();
  EXPECT_EQ(second->Learner(QStringLiteral("parteien")), nullptr);
  EXPECT_EQ(second->TemplateStorage(), nullptr);
  EXPECT_EQ(second->ExampleCount(QStringLiteral("parteien")), -1);
  // The message is the library's text for a locked store followed by the path, and Status repeats
  // it as long as the store cannot be opened.
  EXPECT_EQ(second->LastError(), QString::fromUtf16(kOlErrLocked) + StoreFile());
  EXPECT_EQ(second->Status(), second->LastError());
  EXPECT_EQ(FvTestReadFile(StoreFile()), before);
  // No ".1.alt" may appear. A locked store must not be taken for a damaged one, since moving it
  // would pull the file away from the object that is using it.
  EXPECT_EQ(LearningFiles(FSettings), (QStringList{QStringLiteral("Folvane.learn"), QStringLiteral("Folvane.learn.lock")}));
}

// An empty Library stands for the plain build. The Error "locked" stands for the full message,
// which contains the store's path and so can only be put together while the test runs.
struct TProbeCase {
  const char* Name;
  bool Hold;            // this test process holds the store meanwhile
  QString Library;
  QString Error;        // what the second program reports
};

class FolvaneLearnProbe : public FolvaneLearn, public testing::WithParamInterface<TProbeCase> {};

TEST_P(FolvaneLearnProbe, ASecondProgramLearnsNothingAndMovesNothing)
{
  // A holder is made in both cases, so a sound store with something learned in it exists before
  // the second program starts.
  auto holder = Make();
  holder->Learner(QStringLiteral("parteien"))->Learn({OlFeature(QStringLiteral("a"), 1)}, QStringLiteral("verkaeufer"), 2,
                                                    QStringLiteral("bestaetigt"));
  // Without Hold the store is free again, which leaves the missing library as the only reason for
  // a refusal.
  if (!GetParam().Hold) holder.reset();
  const QByteArray before = FvTestReadFile(StoreFile());
  // The second program is never instrumented: it takes the plain build of the library.
  const QString library = GetParam().Library.isEmpty() ? QStringLiteral(FV_OMBLEARN_PLAIN) : GetParam().Library;
  const TFvToolResult r = FvTestRunTool(QStringLiteral(FV_LEARN_PROBE), {FSettings, library});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QString out = QString::fromUtf8(r.Stdout);
  const QString error = GetParam().Error == QStringLiteral("locked") ? QString::fromUtf16(kOlErrLocked) + StoreFile()
                                                                       : GetParam().Error;
  // The probe prints one answer per line: no learner, no templates, -1 examples and the error. The
  // closing line break makes the error match to its end.
  EXPECT_TRUE(out.contains(QStringLiteral("learner=nein\nvorlagen=nein\nbeispiele=-1\nfehler=") + error + u'\n'))
      << out.toStdString();
  EXPECT_EQ(FvTestReadFile(StoreFile()), before);
  // A missing library says nothing about the store, so the file must stay under its own name here
  // too.
  EXPECT_EQ(LearningFiles(FSettings), (QStringList{QStringLiteral("Folvane.learn"), QStringLiteral("Folvane.learn.lock")}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolvaneLearnProbe,
    testing::Values(TProbeCase{"StoreHeldByThisProcess", true, QString(), QStringLiteral("locked")},
                    TProbeCase{"LibraryMissing", false, QStringLiteral("/nonexistent/libombLearn.so"),
                               QStringLiteral("ombLearn: Bibliothek nicht gefunden: /nonexistent/libombLearn.so")}),
    [](const testing::TestParamInfo<TProbeCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(FolvaneLearn, TwoHundredCapturesLearnedBesideLockedPredictionsLoseNothing)
{
  constexpr int kRuns = 200;
  auto learning = Make();
  // The readers below use this one shared learner throughout, also beyond Shutdown, so it must
  // stay callable after the store is closed.
  std::shared_ptr<IolLearner> felder = learning->Learner(QStringLiteral("felder"));
  ASSERT_TRUE(felder);
  std::atomic<bool> stop{false};
  std::atomic<int> predictions{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 2; ++t)
    readers.emplace_back([&] {
      // Two threads predict and list classes without a pause while captures are being learned, so
      // reading and learning compete for the same model.
      while (!stop.load()) {
        const TolPrediction p = felder->Predict({OlFeature(QStringLiteral("label:datum"), 1)});
        // Only answers with a class are counted. As the learner answers nothing once it is inert,
        // a count above 0 proves that predictions ran while it was live.
        if (!p.Best.isEmpty()) predictions.fetch_add(1);
        felder->ClassNames();
      }
    });
  // The lists are parties, fields and columns in this order, with 2, 3 and 2 samples per run.
  for (int i = 0; i < kRuns; ++i)
    learning->LearnFromSamples(Samples({{"block:oben", "verkaeufer"}, {"block:unten", "sonst"}}),
                               Samples({{"label:datum", "datum"}, {"label:nr", "nummer"}, {"label:x", "sonst"}}),
                               Samples({{"kopf:menge", "menge"}, {"kopf:preis", "preis"}}));
  // Shutdown comes while the readers are still running, and stop is set only afterwards. All
  // learning that was started has to be finished on return, which Running() and the counts below
  // confirm.
  learning->Shutdown();
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(learning->Running(), 0);
  EXPECT_GT(predictions.load(), 0);
  EXPECT_TRUE(learning->LastError().isEmpty()) << learning->LastError().toStdString();
  EXPECT_EQ(felder->Predict({OlFeature(QStringLiteral("label:datum"), 1)}).Best, QString()) << "inert after the stop";
  EXPECT_EQ(learning->Learner(QStringLiteral("felder")), nullptr);
  EXPECT_EQ(learning->TemplateStorage(), nullptr);

  auto reopened = Make();
  // 200 runs give 400 party, 600 field and 400 column examples. One lost or doubled sample changes
  // a count.
  EXPECT_EQ(reopened->ExampleCount(QStringLiteral("parteien")), 2 * kRuns);
  EXPECT_EQ(reopened->ExampleCount(QStringLiteral("felder")), 3 * kRuns);
  EXPECT_EQ(reopened->ExampleCount(QStringLiteral("spalten")), 2 * kRuns);
  const QJsonObject felderJson = QJsonDocument::fromJson(reopened->ModelJson(QStringLiteral("felder")).toUtf8()).object();
  // The base brings 10 steps and the samples 600, so 610 are expected.
  EXPECT_EQ(felderJson.value(QStringLiteral("steps")).toInt(), 10 + 3 * kRuns);  // base + every sample once
  EXPECT_EQ(reopened->Learner(QStringLiteral("felder"))->Predict({OlFeature(QStringLiteral("label:datum"), 1)}).Best,
            QStringLiteral("datum"));
}

TEST_F(FolvaneLearn, SamplesAreStoredWithTheirModelsWeights)
{
  // Relearning the stored examples must equal training on the expected weights: party
  // samples 2, field and column samples 3, any "sonst" sample 1.
  const TfvLearnSamples parties = Samples({{"oben", "verkaeufer"}, {"mitte", "sonst"}, {"unten", "kaeufer"}});
  const TfvLearnSamples fields = Samples({{"nr", "nummer"}, {"rest", "sonst"}});
  const TfvLearnSamples columns = Samples({{"menge", "menge"}, {"preis", "preis"}});
  auto learning = Make();
  // The samples are handed over with weight 1, so any other weight found in the store was set by
  // LearnFromSamples.
  learning->LearnFromSamples(parties, fields, columns);
  learning->Shutdown();
  QString secret, error;
  ASSERT_TRUE(FvLearnSecret(FSettings, secret, error));
  TolRemoteStore store(StoreFile(), FvLearnStoreKey(secret), FvLearnInstallationId(secret));
  struct TList {
    const char* Model;
    const TfvLearnSamples& Samples;
    // The weight for every class but "sonst", which counts 1 in each model.
    double Weight;
  };
  for (const TList& list : {TList{"parteien", parties, 2}, TList{"felder", fields, 3}, TList{"spalten", columns, 3}}) {
    std::vector<TolExample> expected;
    for (const TolExample& e : list.Samples)
      expected.push_back(OlExample(e.Features, e.ClassName, e.ClassName == QStringLiteral("sonst") ? 1 : list.Weight,
                                   QStringLiteral("bestaetigt")));
    TolClassifier local(65536, 0);
    // The 2 given to Train has to match the 2 given to Replay, or the two models could not come
    // out equal.
    local.Train(expected, 2, 1);
    auto replayed = store.NewModel(QString::fromUtf8(list.Model), 65536, 0);
    // Replay returns how many stored examples it used: 3 for the parties, 2 for the fields and 2
    // for the columns.
    EXPECT_EQ(store.Replay(*replayed, 2), int32_t(expected.size()));
    // Comparing the whole saved model is stricter than comparing predictions: a wrong weight shows
    // even where the best class stays the same.
    EXPECT_EQ(replayed->ToBytes(), local.SaveToBytes()) << list.Model;
  }
}

TEST_F(FolvaneLearn, NothingIsLearnedWhenOffOrWithoutSamples)
{
  FEnabled = false;
  auto learning = Make();
  learning->LearnFromSamples(Samples({{"a", "verkaeufer"}}), {}, {});
  EXPECT_EQ(learning->Running(), 0);
  // Switched off, the learner is withheld as well, while the template storage stays usable.
  EXPECT_EQ(learning->Learner(QStringLiteral("parteien")), nullptr);
  ASSERT_TRUE(learning->TemplateStorage()) << "templates are kept regardless";
  FEnabled = true;
  // With learning on, three empty lists must not start any work.
  learning->LearnFromSamples({}, {}, {});
  EXPECT_EQ(learning->Running(), 0);
  // The sample offered while learning was off was dropped and not kept for later, so the count is
  // still 0.
  EXPECT_EQ(learning->ExampleCount(QStringLiteral("parteien")), 0);
}

TEST_F(FolvaneLearn, LockedLearnerLearnsStoresAndSaves)
{
  auto learning = Make();
  auto hilfe = learning->Learner(QStringLiteral("hilfe"));
  // Three rounds of two calls make the 6 examples counted below. The learner stores each one
  // itself, without going through LearnFromSamples.
  for (int i = 0; i < 3; ++i) {
    hilfe->Learn({OlFeature(QStringLiteral("wie drucken"), 1)}, QStringLiteral("drucken"), 1, QStringLiteral("chat"));
    hilfe->Learn({OlFeature(QStringLiteral("wie signieren"), 1)}, QStringLiteral("signieren"), 1, QStringLiteral("chat"));
  }
  // The first two classes make "hilfe" ready, which it is not in a fresh store.
  EXPECT_TRUE(hilfe->Ready());
  EXPECT_EQ(learning->ExampleCount(QStringLiteral("hilfe")), 6);
  // No Shutdown is called here on purpose: destroying the object alone must save what was learned.
  learning.reset();
  auto again = Make();
  EXPECT_EQ(again->Learner(QStringLiteral("hilfe"))->Predict({OlFeature(QStringLiteral("wie drucken"), 1)}).Best,
            QStringLiteral("drucken"));
}

struct TAdoptCase {
  const char* Name;
  QString Model;
  QString Version;
  bool Json;  // a readable model JSON
  // Empty means that the model is adopted. A text ending in a blank is only the beginning of the
  // message, since the reason follows it.
  QString Error;
};

class FolvaneLearnAdopt : public FolvaneLearn, public testing::WithParamInterface<TAdoptCase> {};

TEST_P(FolvaneLearnAdopt, BaseModel)
{
  auto learning = Make();
  QString error;
  // "{]" is no JSON, so this row fails at reading the model and not at its id.
  const QString json = GetParam().Json ? BaseModel(GetParam().Version, QStringLiteral("kaeufer")) : QStringLiteral("{]");
  EXPECT_EQ(learning->AdoptBaseModel(GetParam().Model, json, GetParam().Version, error), GetParam().Error.isEmpty());
  if (GetParam().Error.endsWith(u' ')) {
    EXPECT_TRUE(error.startsWith(GetParam().Error)) << error.toStdString();
  } else {
    EXPECT_EQ(error, GetParam().Error);
  }
  // The checks below hold only for an adopted model, so the refused rows end here.
  if (!GetParam().Error.isEmpty()) return;
  EXPECT_EQ(learning->OmbAiVersion(GetParam().Model), GetParam().Version);
  EXPECT_EQ(learning->OmbAiDocument(GetParam().Model), json);
  // The adopted model takes the place of the packaged one: "parteien" reports parteien/9 and no
  // longer parteien/1.
  EXPECT_EQ(learning->BuiltinId(GetParam().Model), GetParam().Version);
}

// An id has to begin with the name of the model it is offered for: "felder/9" for "parteien" is
// refused, and so is an empty id. "rabatte/1" fits its name but belongs to no known model and gets
// another message.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolvaneLearnAdopt,
    testing::Values(
        TAdoptCase{"Parteien", QStringLiteral("parteien"), QStringLiteral("parteien/9"), true, QString()},
        TAdoptCase{"Kalibrierung", QStringLiteral("kalibrierung"), QStringLiteral("kalibrierung/2"), true, QString()},
        TAdoptCase{"OtherModelsId", QStringLiteral("parteien"), QStringLiteral("felder/9"), true,
                   QStringLiteral("Kennung passt nicht zum Modell")},
        TAdoptCase{"EmptyId", QStringLiteral("parteien"), QString(), true, QStringLiteral("Kennung passt nicht zum Modell")},
        TAdoptCase{"Unknown", QStringLiteral("rabatte"), QStringLiteral("rabatte/1"), true,
                   QStringLiteral("unbekanntes Grundmodell")},
        TAdoptCase{"Unreadable", QStringLiteral("felder"), QStringLiteral("felder/2"), false,
                   QStringLiteral("Modell nicht lesbar: ")}),
    [](const testing::TestParamInfo<TAdoptCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(FolvaneLearn, SharedModelHoldsUntilItsBuiltInBaseChanges)
{
  QString error;
  {
    auto learning = Make();
    // "hilfe" has no built-in base, and a shared model is accepted only on top of one.
    EXPECT_FALSE(learning->AdoptShared(QStringLiteral("hilfe"), BaseModel(QString(), QStringLiteral("x")), 1, error));
    EXPECT_EQ(error, QStringLiteral("kein mitgeliefertes Grundmodell"));
    // The shared model carries the id of the present base, felder/1, but teaches "datum" where the
    // base teaches "nummer". The prediction for "grund" thus shows which of the two is at work.
    const QString shared = BaseModel(QStringLiteral("felder/1"), QStringLiteral("datum"));
    ASSERT_TRUE(learning->AdoptShared(QStringLiteral("felder"), shared, 5, error)) << error.toStdString();
    EXPECT_EQ(learning->SharedVersion(QStringLiteral("felder")), 5);
    EXPECT_EQ(learning->BaseJson(QStringLiteral("felder")), shared);
    EXPECT_EQ(learning->Learner(QStringLiteral("felder"))->Predict({OlFeature(QStringLiteral("grund"), 1)}).Best,
              QStringLiteral("datum"));
  }
  // The block above has closed the store. The next start finds felder/2 where the shared version 5
  // was adopted on felder/1, so the shared model is dropped and its version is 0 again.
  FResources[QStringLiteral("LERN_FELDER")] = BaseModel(QStringLiteral("felder/2"), QStringLiteral("nummer"));
  auto learning = Make();
  EXPECT_EQ(learning->SharedVersion(QStringLiteral("felder")), 0);
  EXPECT_EQ(learning->BaseJson(QStringLiteral("felder")), FResources.value(QStringLiteral("LERN_FELDER")));
  EXPECT_EQ(learning->Learner(QStringLiteral("felder"))->Predict({OlFeature(QStringLiteral("grund"), 1)}).Best,
            QStringLiteral("nummer"));
}

TEST_F(FolvaneLearn, ResetForgetsLearningAndSuppliersButKeepsTemplates)
{
  auto learning = Make();
  learning->Learner(QStringLiteral("felder"))->Learn({OlFeature(QStringLiteral("y"), 1)}, QStringLiteral("datum"), 3,
                                                     QStringLiteral("bestaetigt"));
  learning->TemplateStorage()->Write(QStringLiteral("t"), QStringLiteral("{\"v\":1}"));
  learning->SupplierStorage()->Write(QStringLiteral("vat:DE123"), QStringLiteral("{}"));
  // This learner is taken before the reset and used after it, to show that a caller may go on
  // holding it.
  auto learner = learning->Learner(QStringLiteral("felder"));
  learning->Reset();
  EXPECT_EQ(learning->ExampleCount(QStringLiteral("felder")), 0);
  EXPECT_EQ(learning->SupplierStorage()->Keys(), QStringList());
  QString text;
  EXPECT_TRUE(learning->TemplateStorage()->Read(QStringLiteral("t"), text));
  EXPECT_EQ(text, QStringLiteral("{\"v\":1}"));
  // "datum", learned above, is gone. What remains are the two classes of the base in the order in
  // which it learned them.
  EXPECT_EQ(learner->ClassNames(), (QStringList{QStringLiteral("sonst"), QStringLiteral("nummer")}))
      << "an earlier learner works on the rebuilt model";
  // text still holds the template read before. A missing key must return false and also empty it,
  // so that no old value passes for an answer.
  EXPECT_FALSE(learning->TemplateStorage()->Read(QStringLiteral("fehlt"), text));
  EXPECT_TRUE(text.isEmpty());
}

// A confirmed capture: its supplier is remembered and its party and field samples are learned
// on a thread of their own; an unconfirmed one teaches nothing.
TEST_F(FolvaneLearn, ConfirmedCaptureIsLearned)
{
  auto learning = Make();
  // Each recognized value below points at a place in this layout. Number and name use the
  // rectangle of their whole text item, while the VAT id covers only the right part, from 440 to
  // 500, of the item that starts at 360.
  TeiDocumentLayout layout;
  layout.AddPage(595, 842);
  std::vector<TeiTextItem> items = {
      {0, QStringLiteral("Muster GmbH"), TeiRect::Create(60, 760, 160, 772), 762, 11, true},
      {0, QStringLiteral("Hauptstraße 5"), TeiRect::Create(60, 746, 150, 758), 748, 10, false},
      {0, QStringLiteral("10115 Berlin"), TeiRect::Create(60, 732, 140, 744), 734, 10, false},
      {0, QStringLiteral("Rechnungsnummer:"), TeiRect::Create(360, 700, 450, 712), 702, 10, false},
      {0, QStringLiteral("RE-2024-17"), TeiRect::Create(470, 700, 530, 712), 702, 10, false},
      {0, QStringLiteral("USt-IdNr.: DE123456789"), TeiRect::Create(360, 686, 500, 698), 688, 10, false},
  };
  layout.Build(items);
  TeiExtractedInvoice capture;
  capture.SetRecognized(fkNumber, QStringLiteral("RE-2024-17"), EiSource(0, TeiRect::Create(470, 700, 530, 712)), {}, {}, 90);
  capture.SetRecognized(fkSellerName, QStringLiteral("Muster GmbH"), EiSource(0, TeiRect::Create(60, 760, 160, 772)), {}, {}, 90);
  capture.SetRecognized(fkSellerVatId, QStringLiteral("DE123456789"), EiSource(0, TeiRect::Create(440, 686, 500, 698)), {}, {}, 90);
  const int32_t partiesBefore = learning->ExampleCount(QStringLiteral("parteien"));
  const int32_t fieldsBefore = learning->ExampleCount(QStringLiteral("felder"));

  // The capture is complete but not confirmed. It must add nothing, even though all its values
  // have a place on the page.
  FvLearnFromExtraction(*learning, &layout, &capture);
  // Learning runs in the background, so the store is shut down and opened again before counting.
  // An example learned by mistake would then be in the count.
  learning->Shutdown();
  auto again = Make();
  EXPECT_EQ(again->ExampleCount(QStringLiteral("parteien")), partiesBefore);
  EXPECT_EQ(again->ExampleCount(QStringLiteral("felder")), fieldsBefore);

  // Nothing but this flag changes between the two calls, so it alone accounts for the new
  // examples.
  capture.Confirmed = true;
  FvLearnFromExtraction(*again, &layout, &capture);
  again->Shutdown();
  auto third = Make();
  EXPECT_GT(third->ExampleCount(QStringLiteral("parteien")), partiesBefore);
  EXPECT_GT(third->ExampleCount(QStringLiteral("felder")), fieldsBefore);
  QString entry;
  // The supplier is stored under "vat:" followed by the seller's VAT id.
  EXPECT_TRUE(third->SupplierStorage()->Read(QStringLiteral("vat:DE123456789"), entry));
  EXPECT_TRUE(entry.contains(QStringLiteral("Muster GmbH"))) << entry.toStdString();
}
