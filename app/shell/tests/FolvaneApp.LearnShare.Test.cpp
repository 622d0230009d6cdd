// Learning-data exchange against keys made by openssl and a fake HTTPS service: artifacts are
// adopted only when every check passes (each check refused in its order), request bodies are
// judged by jq and their deltas decoded by numpy, opt-out sends nothing but the status, an
// older service is asked again without optional members, and hostile answers adopt nothing.
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.LearnShare.h"
#include "app/shell/FolvaneApp.MakerServices.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/tests/services/FakeService.h"
#include "platform/learn/ombLearn.Model.h"
#include "platform/rtl/FvRtl.Json.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

const QString kLib = QStringLiteral(FV_OMBLEARN_GOOD);
const QString kBaseKeyId = QStringLiteral("folvane-grundmodell-2026q4");
// The two kinds of artifact have a key each. The row SharedKeyId shows that a base model is
// refused under the id of the shared key.
const QString kSharedKeyId = QStringLiteral("folvane-gesamtmodell-2026q4");

// More rounds move the weights further from a model of fewer rounds with the same classes. The
// tests use this to get a delta that is not empty.
QString Model(const QString& AName, const QString& AVersion, const QString& AClass, int ARounds = 5)
{
  TolClassifier c(65536, 0);
  // Name and version are set apart because an artifact is checked for both: parteien/3 with the
  // name "felder" is refused.
  c.SetName(AName);
  c.SetVersion(AVersion);
  for (int i = 0; i < ARounds; ++i) {
    c.Learn({OlFeature(QStringLiteral("anders"), 1)}, QStringLiteral("sonst"), 1);
    c.Learn({OlFeature(QStringLiteral("grund"), 1)}, AClass, 1);
  }
  return c.ToJson();
}

struct TKey {
  QString Pem;   // private key file
  QString Spki;  // Base64 of the public key's SubjectPublicKeyInfo
};

TKey MakeKey(const QString& ADir, const QString& AName)
{
  TKey key{ADir + u'/' + AName + QStringLiteral(".pem"), {}};
  EXPECT_EQ(FvTestRunTool("openssl", {"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key.Pem}).ExitCode, 0);
  const TFvToolResult pub = FvTestRunTool("openssl", {"ec", "-in", key.Pem, "-pubout", "-outform", "DER"});
  // 91 bytes is the fixed length of such a public key in DER: 26 bytes of header and the 65 bytes
  // of an uncompressed P-256 point. Another length would mean that openssl wrote something else.
  EXPECT_EQ(pub.Stdout.size(), 91);
  key.Spki = QString::fromLatin1(pub.Stdout.toBase64());
  return key;
}

// The data goes through a file in ADir that each call overwrites. openssl hashes it with SHA-256
// itself, so the bytes are passed whole and not as a digest. The result is the DER signature as
// raw bytes.
QByteArray Sign(const QString& ADir, const QByteArray& AData, const TKey& AKey)
{
  const QString file = ADir + QStringLiteral("/data.bin");
  FvTestWriteFile(file, AData);
  const TFvToolResult r = FvTestRunTool("openssl", {"dgst", "-sha256", "-sign", AKey.Pem, file});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  return r.Stdout;
}

// Size and digest are computed from the bytes, so a new artifact agrees with itself and a test can
// spoil one member at a time. The feature version is left out for shared artifacts, which carry it
// inside the signed bytes.
TFvJsonValue Artifact(const QByteArray& ABytes, const QByteArray& ASignature, const QString& AKeyId,
                      const QString& AFeatureVersion = {})
{
  TFvJsonValue a = TFvJsonValue::Object();
  a.Add("key_id", TFvJsonValue::String(AKeyId));
  a.Add("signature_algorithm", TFvJsonValue::String("ecdsa-p256-sha256-der"));
  a.Add("artifact_base64", TFvJsonValue::String(QString::fromLatin1(ABytes.toBase64())));
  a.Add("size", TFvJsonValue::Number(int64_t(ABytes.size())));
  a.Add("sha256", TFvJsonValue::String(QString::fromLatin1(QCryptographicHash::hash(ABytes, QCryptographicHash::Sha256).toHex())));
  a.Add("signature", TFvJsonValue::String(QString::fromLatin1(ASignature.toBase64())));
  if (!AFeatureVersion.isEmpty()) a.Add("feature_version", TFvJsonValue::String(AFeatureVersion));
  return a;
}

// The test rows overwrite members with this that Artifact has already added.
void Set(TFvJsonValue& AObject, const char* AKey, TFvJsonValue AValue) { AObject.Put(QString::fromUtf8(AKey), std::move(AValue)); }

// The shared artifact's bytes: the delta from the built-in base to ALearned.
QByteArray SharedBytes(const QString& AModel, const QString& ABase, const QString& ALearned, int32_t AVersion,
                       int32_t ABaseVersion, const QString& AFeatureVersion)
{
  QString indices, values;
  int32_t count = 0;
  double norm = 0;
  // The delta is rebuilt in the sharing test with the same two numbers, 262144 and 9.9.
  EXPECT_TRUE(OlBuildDelta(ABase, ALearned, 262144, 9.9, indices, values, count, norm));
  TFvJsonValue d = TFvJsonValue::Object();
  d.Add("schema", TFvJsonValue::String("ombreg-learning-delta/1"));
  d.Add("encoding", TFvJsonValue::String("sparse-f16-base64"));
  d.Add("model", TFvJsonValue::String(AModel));
  // This names the base the delta was made for. A delta of parteien/1 is refused when the built-in
  // base is parteien/2.
  d.Add("feature_version", TFvJsonValue::String(AFeatureVersion));
  d.Add("version", TFvJsonValue::Number(int64_t(AVersion)));
  // 0 means that the delta builds on the base itself, any other number that it builds on that
  // adopted shared version.
  d.Add("base_version", TFvJsonValue::Number(int64_t(ABaseVersion)));
  d.Add("indices", TFvJsonValue::String(indices));
  d.Add("values", TFvJsonValue::String(values));
  d.Add("contributors", TFvJsonValue::Number(int64_t(17)));
  // Digest and signature are taken over exactly these bytes, so the JSON must not be written anew
  // after signing.
  return FvJsonWrite(d);
}

QString GKeys;
// GOtherKey is never entered in the configuration, so its signatures are well formed but match no
// known key.
TKey GBaseKey, GSharedKey, GOtherKey;

// Every settings write while a test watches, with the thread that made it.
std::mutex GWritesLock;
// Guarded by GWritesLock, since a write may come from the thread of a sharing run.
std::vector<std::pair<QString, QThread*>> GWrites;
// The watch has to note the thread during the write itself, as the writer cannot be told
// afterwards.
void RecordWrite(const QString& AKey)
{
  const std::lock_guard<std::mutex> lock(GWritesLock);
  GWrites.emplace_back(AKey, QThread::currentThread());
}

class FolvaneLearnShare : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    OlSetLibraryPath(kLib);
    GKeys = FvTestTempDir();
    GBaseKey = MakeKey(GKeys, "base");
    GSharedKey = MakeKey(GKeys, "shared");
    GOtherKey = MakeKey(GKeys, "other");
  }

  void SetUp() override
  {
    // Settings and learning store get separate temporary folders. The four sharing entries are
    // emptied as well, so that no counter or time of an earlier test decides whether a share is
    // due.
    FvSetArguments({QStringLiteral("--config=") + FvTestTempDir()});
    FvSettings().SetString("lernen.teilen", QString());
    FvSettings().SetString("lernen.teilen.belege", QString());
    FvSettings().SetString("lernen.teilen.zuletzt", QString());
    FvSettings().SetString("lernen.abholen.zuletzt", QString());
    FSettings = FvTestTempDir();
    FResources["LERN_PARTEIEN"] = Model("parteien", "parteien/2", "verkaeufer");
    FResources["LERN_FELDER"] = Model("felder", "felder/2", "nummer");
    FLearning = std::make_unique<TfvLearning>(TfvLearning::TConfig{
        FSettings, [] { return true; }, [this](const QString& AEntry) { return FResources.value(AEntry); }});
    // The sharing code gets a bare pointer while FLearning stays the owner, hence the order in
    // TearDown.
    FvLearnShareSetLearning(FLearning.get());
    TfvMakerConfig config;
    config.BaseModelKeyId = kBaseKeyId;
    config.BaseModelKey = GBaseKey.Spki;
    config.SharedModelKeyId = kSharedKeyId;
    config.SharedModelKey = GSharedKey.Spki;
    // No service address is set here, so a test that does not call UseService meets a service that
    // is not configured.
    FvSetMakerConfig(config);
  }

  void TearDown() override
  {
    // The pointer is taken back before the object is destroyed. The other way round the sharing
    // code would hold a dead pointer for a moment.
    FvLearnShareSetLearning(nullptr);
    FLearning.reset();
    FvSetMakerConfig(TfvMakerConfig{});
  }

  void UseService(const TFakeService& AService)
  {
    // Starting from the current configuration keeps the two keys of SetUp. A new one would know no
    // key and refuse every artifact.
    TfvMakerConfig config = FvMakerConfig();
    config.LearnServiceUrl = AService.Url();
    FvSetMakerConfig(config);
  }

  // Teaches the party model a new class for the feature "neu" through the locked learner.
  void Learn(int ARounds = 6)
  {
    // Six rounds by default make 6 examples, the number of samples the contribution reports later.
    auto learner = FLearning->Learner("parteien");
    for (int i = 0; i < ARounds; ++i) learner->Learn({OlFeature("neu", 1)}, "kaeufer", 2, "bestaetigt");
  }

  double Probability(const QString& AModelJson, const QString& AFeature, const QString& AClass)
  {
    // The JSON is loaded into a classifier of its own, so measuring does not touch the store or
    // its learner.
    TolClassifier c(65536, 0);
    c.LoadFromJson(AModelJson);
    return c.Predict({OlFeature(AFeature, 1)}).Probability(AClass);
  }

  QString FSettings;
  QHash<QString, QString> FResources;
  std::unique_ptr<TfvLearning> FLearning;
};

// ------------------------------------------------------------------------------ artifacts

TEST_F(FolvaneLearnShare, AnOpensslSignedBaseModelIsAdoptedOnceAndNeverReplacedByAnOlderOne)
{
  const QByteArray bytes = Model("parteien", "parteien/3", "verkaeufer").toUtf8();
  // The version is given twice, inside the signed model and beside it as feature_version.
  TFvJsonValue a = Artifact(bytes, Sign(GKeys, bytes, GBaseKey), kBaseKeyId, "parteien/3");
  QString message;
  ASSERT_TRUE(FvLearnApplyBaseModelArtifact("parteien", &a, message)) << message.toStdString();
  EXPECT_EQ(message, "Grundmodell parteien/3 von ombAI übernommen");
  EXPECT_EQ(FLearning->OmbAiVersion("parteien"), "parteien/3");
  // Both digests are brought to upper case, because only their value matters here and not their
  // spelling.
  EXPECT_EQ(FLearning->OmbAiSha("parteien").toUpper(),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()).toUpper());
  // Version and digest are both the same as the adopted ones, so the second attempt changes
  // nothing and returns false.
  EXPECT_FALSE(FvLearnApplyBaseModelArtifact("parteien", &a, message));
  EXPECT_EQ(message, "Grundmodell parteien/3 ist bereits übernommen");

  // This older model is signed correctly, so only the comparison of versions can stop it: 2.9 is
  // below the adopted 3.
  const QByteArray older = Model("parteien", "parteien/2.9", "kaeufer").toUtf8();
  TFvJsonValue replay = Artifact(older, Sign(GKeys, older, GBaseKey), kBaseKeyId, "parteien/2.9");
  EXPECT_FALSE(FvLearnApplyBaseModelArtifact("parteien", &replay, message));
  EXPECT_EQ(message, "Grundmodell parteien/2.9 ist älter als das übernommene");
  EXPECT_EQ(FLearning->OmbAiVersion("parteien"), "parteien/3");

  // The same version with another digest is taken again.
  const QByteArray again = Model("parteien", "parteien/3", "kaeufer").toUtf8();
  TFvJsonValue other = Artifact(again, Sign(GKeys, again, GBaseKey), kBaseKeyId, "parteien/3");
  EXPECT_TRUE(FvLearnApplyBaseModelArtifact("parteien", &other, message)) << message.toStdString();
}

struct TArtifactCase {
  const char* Name;
  // Called twice per test. On the first call the value is null and the bytes can still be changed
  // before they are signed, on the second it is the finished artifact.
  std::function<void(TFvJsonValue&, QByteArray&)> Change;  // may change bytes (re-signed) or members
  const char* Message;  // empty: adopted
};

class FolvaneLearnShareArtifact : public FolvaneLearnShare, public testing::WithParamInterface<TArtifactCase> {};

TEST_P(FolvaneLearnShareArtifact, EachCheckRefusesInItsOrder)
{
  QByteArray bytes = Model("parteien", "parteien/3", "verkaeufer").toUtf8();
  TFvJsonValue a;
  GetParam().Change(a, bytes);
  // The bytes are signed after the row has changed them, so a row with odd bytes still has a
  // matching size, digest and signature. A row that built its own value on the first pass keeps
  // it.
  if (a.IsNull()) a = Artifact(bytes, Sign(GKeys, bytes, GBaseKey), kBaseKeyId, "parteien/3");
  // A second pass lets a row change members of the finished artifact.
  GetParam().Change(a, bytes);
  QString message;
  const bool adopted = FvLearnApplyBaseModelArtifact("parteien", a.IsNull() ? nullptr : &a, message);
  EXPECT_EQ(message.toStdString(), std::string(GetParam().Message));
  // Success is read off the message: in these rows the word "übernommen" appears only when the
  // model is adopted.
  EXPECT_EQ(adopted, QString::fromUtf8(GetParam().Message).contains("übernommen"));
  if (!adopted) {
    // A refused artifact must leave no version behind, whichever check stopped it.
    EXPECT_EQ(FLearning->OmbAiVersion("parteien"), QString()) << "the store changed";
  }
}

// Rows change members only on the second pass (a is an object then), bytes only on the first.
#define MEMBER(body) [](TFvJsonValue& a, QByteArray&) { if (a.IsObject()) { body; } }
// Changing the bytes before signing lets a row get past the digest and signature checks, so that
// "kein JSON" is refused for its content.
#define BYTES(body) [](TFvJsonValue& a, QByteArray& b) { if (a.IsNull()) { body; } }


// The checks run in the order key id and algorithm, Base64, size, digest, signature, JSON,
// version, model name. The key id must match in case, while algorithm and digest need not.
// SizeZero is refused although 0 declared and 0 decoded agree, and 8388609 is one byte above 8
// MiB.
const TArtifactCase kArtifactCases[] = {
  {"Sound", MEMBER((void)a), "Grundmodell parteien/3 von ombAI übernommen"},
  {"AlgorithmInUpperCase", MEMBER(Set(a, "signature_algorithm", TFvJsonValue::String("ECDSA-P256-SHA256-DER"))),
   "Grundmodell parteien/3 von ombAI übernommen"},
  {"NoArtifact", [](TFvJsonValue& a, QByteArray&) { if (a.IsObject()) a = TFvJsonValue(); else a = TFvJsonValue::Array(); },
   "kein Artefakt"},
  {"KeyIdInOtherCase", MEMBER(Set(a, "key_id", TFvJsonValue::String(kBaseKeyId.toUpper()))), "unbekannter Signaturschlüssel"},
  {"SharedKeyId", MEMBER(Set(a, "key_id", TFvJsonValue::String(kSharedKeyId))), "unbekannter Signaturschlüssel"},
  {"OtherAlgorithm", MEMBER(Set(a, "signature_algorithm", TFvJsonValue::String("ecdsa-p256-sha256"))), "unbekannter Signaturschlüssel"},
  {"BadBase64", MEMBER(Set(a, "artifact_base64", TFvJsonValue::String("e30=!"))), "Artefakt nicht lesbar"},
  {"SizeZero", MEMBER(Set(a, "artifact_base64", TFvJsonValue::String("")); Set(a, "size", TFvJsonValue::Number(int64_t(0)))),
   "Größe passt nicht"},
  {"SizeOffByOne", MEMBER(Set(a, "size", TFvJsonValue::Number(a.Find("size")->AsDouble() + 1))), "Größe passt nicht"},
  {"SizeNegative", MEMBER(Set(a, "size", TFvJsonValue::Number(int64_t(-1)))), "Größe passt nicht"},
  {"EightMiBPlusOne", BYTES(b = QByteArray(8388609, ' ')), "Größe passt nicht"},
  {"WrongSha256", MEMBER(Set(a, "sha256", TFvJsonValue::String(QString(64, u'0')))), "SHA-256 passt nicht"},
  {"Sha256InUpperCase", MEMBER(Set(a, "sha256", TFvJsonValue::String(a.Find("sha256")->AsString().toUpper()))),
   "Grundmodell parteien/3 von ombAI übernommen"},
  {"SignatureOf7Bytes", MEMBER(Set(a, "signature", TFvJsonValue::String(QByteArray(7, 'x').toBase64()))), "Signatur ungültig"},
  {"SignatureOf81Bytes", MEMBER(Set(a, "signature", TFvJsonValue::String(QByteArray(81, 'x').toBase64()))), "Signatur ungültig"},
  {"SignedByAnotherKey", [](TFvJsonValue& a, QByteArray& b) {
     // Only the signer differs here; the key id still names the known key. The artifact is built
     // on the first pass, so the second leaves it alone.
     if (a.IsNull()) a = Artifact(b, Sign(GKeys, b, GOtherKey), kBaseKeyId, "parteien/3"); },
   "Signatur ungültig"},
  {"NotJson", BYTES(b = "kein JSON"), "Artefakt ist kein JSON"},
  {"AnotherModelsVersion", BYTES(b = Model("felder", "felder/3", "nummer").toUtf8()), "Kennung passt nicht zur Datei"},
  {"AnotherModelsName", BYTES(b = Model("felder", "parteien/3", "nummer").toUtf8()), "Format oder Modell passt nicht"},
};
#undef MEMBER
#undef BYTES

INSTANTIATE_TEST_SUITE_P(Rows, FolvaneLearnShareArtifact, testing::ValuesIn(kArtifactCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// All rows run against one store and build on each other, so their order must not be changed.
TEST_F(FolvaneLearnShare, SharedArtifactsFollowTheirBaseAndVersion)
{
  const QString base = FResources["LERN_PARTEIEN"];
  struct TRow {
    const char* Name;
    int32_t Version, BaseVersion;
    QString FeatureVersion;
    const char* Message;
  };
  // Version 3 on base 0 is taken and then refused when it comes again. Version 5 expects version 4
  // while 3 is adopted, so it is refused, and version 4 on 3 follows on. The store ends at version
  // 4.
  const TRow rows[] = {
    {"OtherBase", 3, 0, "parteien/1", "gehört zu einem anderen Grundmodell (parteien/1)"},
    {"Adopted", 3, 0, "parteien/2", "Gesamtmodell Version 3 übernommen"},
    {"SameVersion", 3, 0, "parteien/2", "Version 3 ist bereits übernommen"},
    {"BuildsOnAnother", 5, 4, "parteien/2", "baut auf Version 4 auf, übernommen ist 3"},
    {"BuildsOnAdopted", 4, 3, "parteien/2", "Gesamtmodell Version 4 übernommen"},
  };
  int rounds = 10;
  for (const TRow& row : rows) {
    // Each row learns further, so that every delta has something to carry.
    const QString learned = Model("parteien", "parteien/2", "verkaeufer", rounds += 6);
    // BaseJson returns the shared model once one is adopted, so each delta starts from what the
    // store holds at that moment.
    const QByteArray bytes = SharedBytes("parteien", FLearning->BaseJson("parteien"), learned, row.Version, row.BaseVersion, row.FeatureVersion);
    TFvJsonValue a = Artifact(bytes, Sign(GKeys, bytes, GSharedKey), kSharedKeyId);
    QString message;
    FvLearnApplyArtifact("parteien", &a, message);
    // Only the beginning is compared, because a message may go on with details after this text.
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(row.Message))) << row.Name << ": " << message.toStdString();
  }
  EXPECT_EQ(FLearning->SharedVersion("parteien"), 4);
}

TEST_F(FolvaneLearnShare, HostileDeltasAdoptNothing)
{
  // The values are n zeros of two bytes each, the size of a half float, so every list of indices
  // gets the matching number of values.
  auto halfs = [](int n) { return QString::fromLatin1(QByteArray(n * 2, '\0').toBase64()); };
  auto indices = [](std::vector<uint32_t> AList) {
    QByteArray b;
    for (uint32_t i : AList) b.append(reinterpret_cast<const char*>(&i), 4);
    return QString::fromLatin1(b.toBase64());
  };
  std::vector<uint32_t> many(1000000);
  for (uint32_t i = 0; i < many.size(); ++i) many[i] = i;
  // The first delta has its indices in falling order, 5 before 3. The second has them in order but
  // lists a million of them.
  const std::pair<QString, QString> deltas[] = {{indices({5, 3}), halfs(2)}, {indices(many), halfs(1000000)}};
  for (const auto& [idx, vals] : deltas) {
    TFvJsonValue d = TFvJsonValue::Object();
    d.Add("schema", TFvJsonValue::String("ombreg-learning-delta/1"));
    d.Add("encoding", TFvJsonValue::String("sparse-f16-base64"));
    d.Add("model", TFvJsonValue::String("parteien"));
    d.Add("feature_version", TFvJsonValue::String("parteien/2"));
    d.Add("version", TFvJsonValue::Number(int64_t(1)));
    d.Add("base_version", TFvJsonValue::Number(int64_t(0)));
    d.Add("indices", TFvJsonValue::String(idx));
    d.Add("values", TFvJsonValue::String(vals));
    const QByteArray bytes = FvJsonWrite(d);
    // Signature, size and digest are all correct, so what gets refused is the delta inside. The
    // test asks for some message, not for a certain one.
    TFvJsonValue a = Artifact(bytes, Sign(GKeys, bytes, GSharedKey), kSharedKeyId);
    QString message;
    EXPECT_FALSE(FvLearnApplyArtifact("parteien", &a, message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(FLearning->SharedVersion("parteien"), 0) << message.toStdString();
  }
}

// ------------------------------------------------------------------------------ exchange

TEST_F(FolvaneLearnShare, WithoutAConfiguredServiceNothingIsSentAndTheReportSaysSo)
{
  EXPECT_EQ(FvLearnShareRun(), "ombReg: Lerndatendienst nicht erreichbar (Dienst nicht eingerichtet)\r\n");
  const QStringList lines = FvLearnFetchShared().split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], "parteien: Grundmodell-Abfrage fehlgeschlagen (Dienst nicht eingerichtet)");
  EXPECT_EQ(lines[5], "felder: Abfrage fehlgeschlagen (Dienst nicht eingerichtet)");
  EXPECT_FALSE(FvLearnShareEnabled()) << "sharing is off until the user turns it on";
}

// Compact output keeps each answer on one line for comparison with a literal. With keys_unsorted
// the members come in the order they were written, so their order is tested too.
QByteArray Jq(const QString& AFilter, const QString& AFile)
{
  const TFvToolResult r = FvTestRunTool("jq", {"-c", AFilter, AFile});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
  return r.Stdout.trimmed();
}

TEST_F(FolvaneLearnShare, ASharingRunSendsTheBodiesItReportsAndTheDeltaDecodesToWhatWasBuilt)
{
  FV_REQUIRE_TOOL("jq");
  TFakeService service;
  UseService(service);
  // The service writes the name as "Parteien" with a capital letter, while the report and the
  // contribution use "parteien".
  service.Script(R"({"status":[{"result":{"accepting":true,"templates_version":4,"models":[{"name":"Parteien","current_version":2}]}}],
    "base-model":[{"result":{"version":0}}],
    "model":[{"result":{"version":2,"available":false}}],
    "contributions":[{"result":{"contribution_status":"angenommen"}}],
    "templates":[{"result":{}}]})");
  FvSettings().SetString("lernen.teilen", "1");
  FvSettings().SetString("lernen.teilen.belege", "12");
  // Without new examples the party model would equal its base, and there would be nothing to
  // share. "felder" is left untouched to show that case.
  Learn();
  TeiTemplate t;
  t.Id = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
  // Two markers are stored, but only the VAT id may be sent, and only as a hash.
  t.Markers().push_back({mkVatId, "DE123456789", 0, {}});
  t.Markers().push_back({mkIban, "DE89370400440532013000", 0, {}});
  FLearning->TemplateStorage()->Write("t1", t.SaveToString());

  const QStringList lines = FvLearnShareRun().split("\r\n", Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 10) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], "parteien: noch kein Grundmodell von ombAI veröffentlicht");
  EXPECT_EQ(lines[4], "parteien: Gesamtmodell Version 2 ist aktuell");
  EXPECT_EQ(lines[6], "ombReg: Teilnahme an, nimmt Beiträge an: True, Vorlagenbündel Version 4");
  // The weight count and the norm depend on what was learned, so only the parts around them are
  // fixed. The ending is the contribution_status of the scripted answer.
  EXPECT_TRUE(lines[7].startsWith("parteien: ") && lines[7].contains(" Gewichte geteilt (Norm ") && lines[7].endsWith("– angenommen"))
      << lines[7].toStdString();
  EXPECT_EQ(lines[8], "felder: keine bestätigten Beispiele – nichts zu teilen");
  EXPECT_EQ(lines[9], "Vorlagen: 1 geteilt – ok");
  EXPECT_EQ(lines.last(), "felder: Gesamtmodell Version 2 übernommen");
  // After a successful share the counter starts again at 0 and the time of the share is stored,
  // from which the next one is reckoned.
  EXPECT_EQ(FvSettings().GetString("lernen.teilen.belege", ""), "0");
  EXPECT_TRUE(QDateTime::fromString(FvSettings().GetString("lernen.teilen.zuletzt", ""), Qt::ISODateWithMs).isValid());

  const QString contribution = service.Last("contributions");
  EXPECT_EQ(Jq("keys_unsorted", contribution),
            R"(["product","contribution_id","model","schema","feature_version","base_version","samples","confirmed_documents","delta"])");
  // The counter stood at 12 but the body says 6 confirmed documents, no more than its 6 samples.
  // In the export test 3 documents against 6 samples are sent as 3.
  EXPECT_EQ(Jq("[.product,.model,.schema,.feature_version,.base_version,.samples,.confirmed_documents]", contribution),
            R"(["folvane","parteien","omblearn-delta/1","parteien/2",0,6,6])");
  EXPECT_EQ(Jq(".delta|keys_unsorted", contribution), R"(["encoding","indices","values","l2_norm"])");
  // The pattern is that of a random UUID: a 4 opens the third group, and one of 8, 9, a or b opens
  // the fourth.
  EXPECT_EQ(Jq(R"(.contribution_id|test("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))", contribution), "true");
  // The delta is what OlBuildDelta makes of the same two models, and numpy reads it back.
  QString indices, values;
  int32_t count = 0;
  double norm = 0;
  // The run must not have altered base or model, or the delta rebuilt here would differ from the
  // one that was sent.
  ASSERT_TRUE(OlBuildDelta(FLearning->BaseJson("parteien"), FLearning->ModelJson("parteien"), 262144, 9.9, indices, values, count, norm));
  EXPECT_EQ(Jq(".delta.indices", contribution), '"' + indices.toLatin1() + '"');
  EXPECT_EQ(Jq(".delta.values", contribution), '"' + values.toLatin1() + '"');
  // numpy decodes the body without any code of the application: indices as 32-bit little-endian
  // numbers, values as half floats. The indices must rise strictly, and the norm may be off by
  // less than 0.002, which leaves room for the rounding to half floats.
  const TFvToolResult numpy = FvTestRunTool("/usr/bin/python3", {"-c", R"(
import base64, json, sys
import numpy as np
d = json.load(open(sys.argv[1]))["delta"]
i = np.frombuffer(base64.b64decode(d["indices"]), "<u4")
v = np.frombuffer(base64.b64decode(d["values"]), "<f2").astype(np.float64)
assert len(i) == len(v) and np.all(np.diff(i.astype(np.int64)) > 0), "indices ascending, one value each"
assert abs(np.linalg.norm(v) - d["l2_norm"]) < 2e-3, (np.linalg.norm(v), d["l2_norm"])
print(len(i))
)", contribution});
  EXPECT_EQ(numpy.ExitCode, 0) << numpy.Stderr.constData();
  EXPECT_EQ(numpy.Stdout.trimmed().toInt(), count);
  const QString templates = service.Last("templates");
  EXPECT_EQ(Jq("[.templates[0].markers[].kind]", templates), R"(["vatid-sha256"])") << "no IBAN hash leaves the machine";
  // Even with sharing on, the status request carries only the product and the choice of the user.
  EXPECT_EQ(Jq("keys_unsorted", service.Last("status")), R"(["product","opt_in"])");
}

// An export counts the confirmed document; only with sharing on and the last share a day or
// more back does it start a run, on a thread of its own whose settings writes arrive through
// the UI thread's event loop. Exports that must not share come first: a run they started would
// show as a second status request or as a contribution of fewer documents.
TEST_F(FolvaneLearnShare, AnExportSharesInTheBackgroundOnlyWhenOnAndDue)
{
  FV_REQUIRE_TOOL("jq");
  TFakeService service;
  UseService(service);
  service.Script(R"({"status":[{"result":{"accepting":true,"models":[]}}],"base-model":[{"result":{"version":0}}],
    "model":[{"result":{"version":0}}],"contributions":[{"result":{"contribution_status":"angenommen"}}],
    "templates":[{"result":{}}]})");
  // With a delay of 0 the run need not be waited for. The value holds for the whole process, so it
  // is set to 5000 again after the loop.
  FvLearnShareSetAfterExportDelay(0);
  Learn();
  // One hour and two days lie on either side of the one-day limit.
  const QString recent = QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODateWithMs);
  const QString old = QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODateWithMs);
  FvSettings().SetString("lernen.teilen", "1");
  FvSettings().SetString("lernen.teilen.zuletzt", recent);
  // Sharing is on, but the last share is only an hour old, so this export is counted and nothing
  // more.
  FvLearnShareAfterExport();
  EXPECT_EQ(FvSettings().GetString("lernen.teilen.belege", ""), "1");
  FvSettings().SetString("lernen.teilen", "0");
  FvSettings().SetString("lernen.teilen.zuletzt", old);
  // Now a share would be due, but sharing is off. The document is counted all the same.
  FvLearnShareAfterExport();
  EXPECT_EQ(FvSettings().GetString("lernen.teilen.belege", ""), "2");
  FvSettings().SetString("lernen.teilen", "1");
  // Emptied before the watch is set, while nothing can be adding to the list.
  GWrites.clear();
  FvSettingsSetWriteWatch(RecordWrite);
  FvLearnShareAfterExport();
  // The count still reads 3 although the run is due, because the run can reset it only through
  // this thread's event loop, which has not turned yet.
  EXPECT_EQ(FvSettings().GetString("lernen.teilen.belege", ""), "3");
  // The run reads and writes the settings through this thread's event loop.
  QElapsedTimer guard;
  guard.start();
  // Both conditions are needed: the new time shows that the share was stored, and the busy flag
  // that the run has ended. Merely sleeping here would leave the run waiting for its settings.
  // After 60 seconds the loop gives up and the checks below fail.
  while ((FvSettings().GetString("lernen.teilen.zuletzt", "") == old || FvLearnShareBusy()) && !guard.hasExpired(60000))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  FvSettingsSetWriteWatch(nullptr);
  FvLearnShareSetAfterExportDelay(5000);
  {
    const std::lock_guard<std::mutex> lock(GWritesLock);
    // Without this the check of the threads below would also pass on an empty list.
    EXPECT_TRUE(std::any_of(GWrites.begin(), GWrites.end(), [](const auto& W) { return W.first == "lernen.teilen.zuletzt"; }))
        << "the run's own write was seen";
    for (const auto& [key, thread] : GWrites)
      EXPECT_EQ(thread, QCoreApplication::instance()->thread())
          << "written off the UI thread: " << (key.isEmpty() ? "Save" : key.toStdString());
  }
  const QDateTime shared = QDateTime::fromString(FvSettings().GetString("lernen.teilen.zuletzt", ""), Qt::ISODateWithMs);
  ASSERT_TRUE(shared.isValid());
  EXPECT_GT(shared, QDateTime::fromString(old, Qt::ISODateWithMs));
  EXPECT_EQ(FvSettings().GetString("lernen.teilen.belege", ""), "0");
  // A second status request would mean that one of the first two exports had started a run as
  // well.
  EXPECT_EQ(service.Operations().count("status"), 1) << service.Operations().join(' ').toStdString();
  const QString contribution = service.Last("contributions");
  ASSERT_FALSE(contribution.isEmpty()) << service.Operations().join(' ').toStdString();
  // All three exports are in the one contribution, also those made while sharing was off or not
  // yet due.
  EXPECT_EQ(Jq(".confirmed_documents", contribution), "3");
}

TEST_F(FolvaneLearnShare, WithSharingOffNothingButTheStatusIsSent)
{
  FV_REQUIRE_TOOL("jq");
  TFakeService service;
  UseService(service);
  service.Script(R"({"status":[{"result":{"accepting":true}}],"base-model":[{"result":{"version":0}}],
    "model":[{"result":{"version":0}}]})");
  // There is something to share, so if no contribution is sent, it is because of the setting and
  // not for lack of data.
  Learn();
  const QString report = FvLearnShareRun();
  EXPECT_TRUE(report.contains("Teilen ist ausgeschaltet (Datei > Optionen > „E-Rechnung aus PDF“).\r\n")) << report.toStdString();
  EXPECT_EQ(Jq(".opt_in", service.Last("status")), "false");
  // Fetching models goes on without taking part, so these three operations may appear and no
  // other.
  for (const QString& op : service.Operations()) EXPECT_TRUE(op == "status" || op == "model" || op == "base-model") << op.toStdString();
  // "indices" is a member of every delta, so no request body may contain it.
  for (const QString& f : service.Requests())
    EXPECT_FALSE(FvTestReadFile(service.RequestFile(f)).contains("indices")) << f.toStdString();
}

TEST_F(FolvaneLearnShare, AnOlderServiceIsAskedOnceMoreWithoutOptionalMembersAndASharedModelRaisesItsClass)
{
  FV_REQUIRE_TOOL("jq");
  TFakeService service;
  UseService(service);
  const QString base = FLearning->BaseJson("parteien");
  // 40 rounds against the 5 of the base, so that adopting the delta clearly raises the probability
  // of "verkaeufer".
  const QString learned = Model("parteien", "parteien/2", "verkaeufer", 40);
  const QByteArray bytes = SharedBytes("parteien", base, learned, 1, 0, "parteien/2");
  TFvJsonValue result = TFvJsonValue::Object();
  result.Add("version", TFvJsonValue::Number(int64_t(1)));
  result.Add("available", TFvJsonValue::Bool(true));
  result.Add("artifact", Artifact(bytes, Sign(GKeys, bytes, GSharedKey), kSharedKeyId));
  // The answers to "model" are used in turn. The first request is refused, its repetition gets the
  // artifact for "parteien", and the request for "felder" gets the third answer.
  service.Script(R"({"base-model":[{"result":{"version":0}}],
    "model":[{"error":{"code":"client.invalid_request","message":"feature_version unbekannt"}},{"result":)" +
                 FvJsonWrite(result) + R"(},{"result":{"version":1,"available":false}}]})");
  // Measured before the fetch, since adopting the shared model changes this model.
  const double before = Probability(FLearning->ModelJson("parteien"), "grund", "verkaeufer");
  const QStringList lines = FvLearnFetchShared().split("\r\n", Qt::SkipEmptyParts);
  // Four lines for the base models, two for the shared ones and one closing note about the older
  // service.
  ASSERT_EQ(lines.size(), 7) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[4].startsWith("parteien: Gesamtmodell Version 1 übernommen (")) << lines[4].toStdString();
  EXPECT_EQ(lines[6], "ombReg: älterer Serverstand – ohne optionale Felder abgefragt");
  EXPECT_EQ(FLearning->SharedVersion("parteien"), 1);
  EXPECT_GT(Probability(FLearning->ModelJson("parteien"), "grund", "verkaeufer"), before + 0.01);
  const QStringList models = [&] {
    QStringList files;
    for (const QString& f : service.Requests())
      if (f.mid(5) == "model.json") files << service.RequestFile(f);
    return files;
  }();
  ASSERT_GE(models.size(), 2);
  EXPECT_EQ(Jq("keys_unsorted", models[0]).toStdString(), R"(["product","model","have_version","feature_version"])");
  // The repeated request drops only feature_version, so have_version still tells the service what
  // is there already.
  EXPECT_EQ(Jq("keys_unsorted", models[1]).toStdString(), R"(["product","model","have_version"])") << "one retry without it";
  EXPECT_TRUE(QDateTime::fromString(FvSettings().GetString("lernen.abholen.zuletzt", ""), Qt::ISODateWithMs).isValid());
}

struct THostileCase {
  const char* Name;
  QByteArray Answer;  // the model operation's scripted answer
  const char* Line;   // the "parteien" line of the shared fetch begins so …
  const char* Also;   // … and holds this
};

class FolvaneLearnShareHostile : public FolvaneLearnShare, public testing::WithParamInterface<THostileCase> {};

TEST_P(FolvaneLearnShareHostile, AHostileAnswerGivesAClearLineAndAdoptsNothing)
{
  TFakeService service;
  UseService(service);
  service.Script(R"({"base-model":[{"result":{"version":0}}],"model":[)" + GetParam().Answer + "]}");
  const QStringList lines = FvLearnFetchShared().split("\r\n", Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 5);
  EXPECT_TRUE(lines[4].startsWith(QString::fromUtf8(GetParam().Line))) << lines[4].toStdString();
  EXPECT_TRUE(lines[4].contains(QString::fromUtf8(GetParam().Also))) << lines[4].toStdString();
  EXPECT_EQ(FLearning->SharedVersion("parteien"), 0);
}

// A version of 1e308 fits no version number and counts as not published. The artifact of size -1
// has neither digest nor signature and is refused at the size, which is checked first. A redirect
// within the host is followed, as the error names "elsewhere", while one to another host is
// refused.
const THostileCase kHostileCases[] = {
  {"TenMegabytes", R"({"raw_size":10485760})", "parteien: Abfrage fehlgeschlagen (ungültige Antwort des Dienstes)", ""},
  {"InvalidUtf8", R"({"raw_base64":"eyJvayI6dHJ1ZSwicmVzdWx0Ijp7InZlcnNpb24iOiL/In19"})",
   "parteien: Abfrage fehlgeschlagen (ungültige Antwort des Dienstes)", ""},
  {"ArrayInsteadOfObject", R"({"raw_base64":"WzEsMl0="})", "parteien: Abfrage fehlgeschlagen (ungültige Antwort des Dienstes)", ""},
  {"HugeVersion", R"({"result":{"version":1e308,"available":true}})", "parteien: noch kein Gesamtmodell veröffentlicht", ""},
  {"NegativeSize", R"({"result":{"version":1,"available":true,"artifact":{"key_id":"folvane-gesamtmodell-2026q4","signature_algorithm":"ecdsa-p256-sha256-der","artifact_base64":"e30=","size":-1}}})",
   "parteien: Größe passt nicht", ""},
  {"RedirectWithinTheHostIsFollowed", R"({"redirect":"/api/elsewhere","status":307})",
   "parteien: Abfrage fehlgeschlagen (server.unknown: elsewhere)", ""},
  {"RedirectToAnotherHost", R"({"redirect":"https://localhost:1/api/model","status":307})",
   "parteien: Abfrage fehlgeschlagen (", "Weiterleitung auf einen anderen Server abgelehnt"},
};

INSTANTIATE_TEST_SUITE_P(Rows, FolvaneLearnShareHostile, testing::ValuesIn(kHostileCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
