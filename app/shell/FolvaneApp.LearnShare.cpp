/*
 * Exchanges learned models with the learning service and applies what comes back. A fetch asks
 * model by model, checks the signed artifact and hands its content to the learning store. A share
 * run asks for the service status, fetches first, and then sends weight differences and templates
 * if the user opted in and the service accepts them. Outcomes and failures of these runs come back
 * as text lines. Two flags keep fetches and share runs from overlapping with their own kind, and
 * settings are reached through the UI thread.
 */
#include "app/shell/FolvaneApp.LearnShare.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.LearnFetch.h"
#include "app/shell/FolvaneApp.MakerServices.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "einvoice/model/ombEInvoice.Template.h"
#include "pdf/core/Folvane.Random.h"
#include "pdf/crypto/Folvane.CryptoPk.h"
#include "platform/learn/ombLearn.Model.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Models that also have a shared version: only these carry a feature_version in ModelBody and get
// the second query in FvLearnFetchShared.
const QStringList kSharedModels = {QStringLiteral("parteien"), QStringLiteral("felder")};
// "kalibrierung" is fetched as a base model only; it is checked against a schema of its own and
// reports the adopted version instead of a built-in id.
const QStringList kBaseModels = {QStringLiteral("parteien"), QStringLiteral("felder"), QStringLiteral("spalten"),
                                 QStringLiteral("kalibrierung")};

// Null selects the process-wide learning. The pointer is not owned, so a learning set here must
// outlive every run that uses it.
std::atomic<TfvLearning*> GLearning{nullptr};
// Separate from GShareRunning because a share run calls FvLearnFetchShared while it holds its own
// flag; with a single flag that inner fetch would find itself already running.
std::atomic<int> GFetchRunning{0};
std::atomic<int> GShareRunning{0};
// Set when a request was repeated without its optional fields; FvLearnFetchShared clears it at the
// start and reports it at the end.
std::atomic<bool> GOlderService{false};

TfvLearning& Learning()
{
  TfvLearning* learning = GLearning.load();
  return learning ? *learning : FvLearning();
}

// Releases a running flag however the run ends.
class TFlagGuard {
public:
  // Create the guard only after TakeFlag succeeded; one made after a failed attempt would clear
  // the flag of the run that holds it.
  explicit TFlagGuard(std::atomic<int>& AFlag) : FFlag(AFlag) {}
  ~TFlagGuard() { FFlag.exchange(0); }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
  std::atomic<int>& FFlag;
};

// Tests and sets in one atomic step, so of two threads starting together just one gets true. A
// failed exchange writes the found value into its first argument, hence the local variable.
bool TakeFlag(std::atomic<int>& AFlag)
{
  int idle = 0;
  return AFlag.compare_exchange_strong(idle, 1);
}

// Reads on the UI thread and waits for the result, which is what makes the captures by reference
// valid. A background caller must not hold a lock the UI thread may need meanwhile.
QString SettingGet(const QString& AKey, const QString& ADefault)
{
  QString value;
  FvRunOnUiThreadAndWait([&] { value = FvSettings().GetString(AKey, ADefault); });
  return value;
}

// Stores and saves on the UI thread; from a background run the write is queued.
void SettingSet(std::initializer_list<std::pair<QString, QString>> AValues)
{
  // The list's backing array ends with the caller's statement, while the queued write may run
  // later, so the pairs are copied into a vector the lambda owns.
  std::vector<std::pair<QString, QString>> values(AValues);
  FvRunOnUiThread([values] {
    for (const auto& [key, value] : values) FvSettings().SetString(key, value);
    FvSettings().Save();
  });
}

QString NowUtcText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// The last line ends with CRLF too, and an empty list gives an empty text.
QString Lines(const QStringList& ALines)
{
  QString text;
  for (const QString& line : ALines) text += line + kCrLf;
  return text;
}

// A random GUID of version 4: byte 6 keeps its low four bits and gets 4 as the high digit (0xAB
// becomes 0x4B), byte 8 keeps its low six bits under the variant bits 10 (0xFF becomes 0xBF).
QString NewGuid()
{
  QByteArray b = PdfRandomBytes(16);
  b[6] = char((uchar(b[6]) & 0x0F) | 0x40);
  b[8] = char((uchar(b[8]) & 0x3F) | 0x80);
  const QString hex = QString::fromLatin1(b.toHex());
  return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20, 12);
}

TFvJsonValue Str(const QString& AText) { return TFvJsonValue::String(AText); }
TFvJsonValue Int(int64_t AValue) { return TFvJsonValue::Number(AValue); }

// A number member gives its number text, so a version sent as 2 or as "2" compares alike. An
// absent member gives an empty text, which callers treat as a mismatch or as nothing.
QString MemberText(const TFvJsonValue& AObject, const QString& AKey)
{
  const TFvJsonValue* v = AObject.Find(AKey);
  if (!v) return QString();
  if (v->IsNumber()) return v->NumberText();
  return v->AsString();
}

// A whole number member; 0 when absent, no whole number or out of the 32-bit range.
int32_t MemberInt(const TFvJsonValue& AObject, const QString& AKey)
{
  const TFvJsonValue* v = AObject.Find(AKey);
  int32_t n = 0;
  if (!v || !v->TryAsInt32(n)) return 0;
  return n;
}

bool MemberBool(const TFvJsonValue& AObject, const QString& AKey)
{
  const TFvJsonValue* v = AObject.Find(AKey);
  return v && v->AsBool();
}

const TFvJsonValue* MemberObject(const TFvJsonValue& AObject, const QString& AKey)
{
  const TFvJsonValue* v = AObject.Find(AKey);
  return v && v->IsObject() ? v : nullptr;
}

// The dotted numbers after "name/"; empty when any part is no number.
std::vector<int64_t> VersionNumbers(const QString& AFeatureVersion)
{
  std::vector<int64_t> numbers;
  const qsizetype slash = AFeatureVersion.indexOf(u'/');
  if (slash < 0) return numbers;
  // "felder/2.10" gives {2, 10} and "felder/2.9" gives {2, 9}, so the vectors order 2.10 after
  // 2.9, which a text comparison would not. "felder/2b" gives an empty vector.
  for (const QString& part : AFeatureVersion.mid(slash + 1).split(u'.')) {
    bool ok = false;
    const int64_t n = part.toLongLong(&ok);
    if (!ok || n < 0) return {};
    numbers.push_back(n);
  }
  return numbers;
}

// The checks both artifact kinds share, in this order: key id and algorithm, Base64, size,
// SHA-256, signature. AMessage names the first one that failed. ABytes is filled from the decoding
// step on, so use it only when the result is true.
bool CommonChecks(const TFvJsonValue* AArtifact, const QString& AKeyId, const QString& AKey, QByteArray& ABytes,
                  QString& AMessage)
{
  if (!AArtifact || !AArtifact->IsObject()) {
    AMessage = QStringLiteral("kein Artefakt");
    return false;
  }
  const TFvJsonValue& a = *AArtifact;
  // The key id must match the configured one exactly, and an empty configured id refuses every
  // artifact. The algorithm name is compared without regard to case.
  if (AKeyId.isEmpty() || MemberText(a, QStringLiteral("key_id")) != AKeyId ||
      MemberText(a, QStringLiteral("signature_algorithm")).compare(u"ecdsa-p256-sha256-der", Qt::CaseInsensitive) != 0) {
    AMessage = QStringLiteral("unbekannter Signaturschlüssel");
    return false;
  }
  const TFvJsonValue* data = a.Find(QStringLiteral("artifact_base64"));
  // "!" is not a Base64 character, so an absent or non-text member fails the strict decoding and
  // is reported as unreadable.
  const auto decoded = QByteArray::fromBase64Encoding(data && data->IsString() ? data->AsString().toLatin1() : QByteArray("!"),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    AMessage = QStringLiteral("Artefakt nicht lesbar");
    return false;
  }
  ABytes = *decoded;
  // -1 stands for a missing or non-integer size and can equal no byte count, so such an artifact
  // is refused below.
  int64_t size = -1;
  const TFvJsonValue* sizeValue = a.Find(QStringLiteral("size"));
  if (!sizeValue || !sizeValue->TryAsInt64(size)) size = -1;
  if (ABytes.isEmpty() || ABytes.size() > kFvArtifactMaxBytes || ABytes.size() != size) {
    AMessage = QStringLiteral("Größe passt nicht");
    return false;
  }
  const QString digest = QString::fromLatin1(PdfHash(haSha256, ABytes).toHex()).toUpper();
  if (digest.compare(MemberText(a, QStringLiteral("sha256")), Qt::CaseInsensitive) != 0) {
    AMessage = QStringLiteral("SHA-256 passt nicht");
    return false;
  }
  if (!FvLearnVerifyArtifactSignature(ABytes, MemberText(a, QStringLiteral("signature")), AKey)) {
    AMessage = QStringLiteral("Signatur ungültig");
    return false;
  }
  return true;
}

// Malformed JSON and valid JSON of another type, such as an array, both give nullopt, so callers
// need one test only.
std::optional<TFvJsonValue> ParseObject(const QByteArray& ABytes)
{
  try {
    TFvJsonValue v = FvJsonParse(ABytes);
    if (v.IsObject()) return v;
  } catch (const EFvJsonError&) {
  }
  return std::nullopt;
}

TFvJsonValue StatusBody(bool AOptIn)
{
  TFvJsonValue body = TFvJsonValue::Object();
  body.Add(QStringLiteral("product"), Str(QStringLiteral("folvane")));
  body.Add(QStringLiteral("opt_in"), TFvJsonValue::Bool(AOptIn));
  return body;
}

// have_version tells the service which shared version is adopted here. The feature version is an
// optional field: callers that ask for it send the body through FvLearnRequestOptional, while the
// plain status query leaves it out.
TFvJsonValue ModelBody(const QString& AModel, bool AWithFeatureVersion)
{
  TFvJsonValue body = TFvJsonValue::Object();
  body.Add(QStringLiteral("product"), Str(QStringLiteral("folvane")));
  body.Add(QStringLiteral("model"), Str(AModel));
  body.Add(QStringLiteral("have_version"), Int(Learning().SharedVersion(AModel)));
  if (AWithFeatureVersion && kSharedModels.contains(AModel))
    body.Add(QStringLiteral("feature_version"), Str(FvLearnFeatureVersion(AModel, AModel + QStringLiteral("/2"))));
  return body;
}

bool LearningOn() { return Learning().Enabled(); }

}  // namespace

void FvLearnShareSetLearning(TfvLearning* ALearning) { GLearning = ALearning; }

// ------------------------------------------------------------------------------ artifacts

bool FvLearnVerifyArtifactSignature(const QByteArray& ABytes, const QString& ASignatureBase64,
                                    const QString& APublicKeyBase64)
{
  try {
    // Trimmed first, because the strict decoding would stop at a line break or space around the
    // text.
    const auto signature =
        QByteArray::fromBase64Encoding(ASignatureBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A DER signature holds two integers. With one byte each it takes 2 + 2 * 3 = 8 bytes; with 33
    // bytes each, the most for P-256, it takes 2 + 2 * 35 = 72, which fits below the limit of 80.
    if (!signature || (*signature).size() < 8 || (*signature).size() > 80) return false;
    const auto spki = QByteArray::fromBase64Encoding(APublicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!spki || (*spki).isEmpty()) return false;
    const TpdfPublicKey key = TpdfPublicKey::FromSpki(*spki);
    // The algorithm name in the artifact promises ECDSA on P-256, so a key of another type or
    // curve is refused before it is used.
    if (key.KeyType != pkEc || key.Curve != ecP256) return false;
    return key.VerifySignature(haSha256, PdfHash(haSha256, ABytes), *signature);
  } catch (...) {
    return false;
  }
}

bool FvLearnApplyBaseModelArtifact(const QString& AModel, const TFvJsonValue* AArtifact, QString& AMessage)
{
  // Base models and shared models are checked against different configured keys, so an artifact
  // signed for one kind does not pass as the other unless the configuration gives both the same
  // key.
  const TfvMakerConfig config = FvMakerConfig();
  QByteArray bytes;
  if (!CommonChecks(AArtifact, config.BaseModelKeyId, config.BaseModelKey, bytes, AMessage)) return false;
  const QString featureVersion = MemberText(*AArtifact, QStringLiteral("feature_version"));
  const std::optional<TFvJsonValue> doc = ParseObject(bytes);
  if (!doc) {
    AMessage = QStringLiteral("Artefakt ist kein JSON");
    return false;
  }
  // The signature covers only the decoded bytes, not the fields around them, so the outer
  // feature_version counts only when the signed document repeats it. The prefix keeps a
  // "felder/..." model from being adopted under "parteien".
  if (featureVersion.isEmpty() || featureVersion != MemberText(*doc, QStringLiteral("version")) ||
      !featureVersion.startsWith(AModel + u'/')) {
    AMessage = QStringLiteral("Kennung passt nicht zur Datei");
    return false;
  }
  if (AModel == u"kalibrierung") {
    if (MemberText(*doc, QStringLiteral("schema")) != u"ombEInvoice-calibration/1") {
      AMessage = QStringLiteral("kein Kalibrierungs-Schema");
      return false;
    }
  } else if (MemberText(*doc, QStringLiteral("format")) != u"ombLearn/1" || MemberText(*doc, QStringLiteral("name")) != AModel) {
    AMessage = QStringLiteral("Format oder Modell passt nicht");
    return false;
  }
  TfvLearning& learning = Learning();
  const QString digest = QString::fromLatin1(PdfHash(haSha256, bytes).toHex()).toUpper();
  const QString adopted = learning.OmbAiVersion(AModel);
  // Version and digest must both match to count as a repeat; the same version with different
  // content goes on to adoption.
  if (featureVersion == adopted && learning.OmbAiSha(AModel).compare(digest, Qt::CaseInsensitive) == 0) {
    AMessage = FvFormat("Grundmodell %s ist bereits übernommen", {featureVersion});
    return false;
  }
  // A replayed older signed model must not replace a newer one.
  const std::vector<int64_t> offered = VersionNumbers(featureVersion), have = VersionNumbers(adopted);
  // The vectors compare part by part: with 2.10 adopted, 2.9 is refused and 2.11 passes. Equal
  // numbers pass as well, which lets changed content under the same version through.
  if (!offered.empty() && !have.empty() && offered < have) {
    AMessage = FvFormat("Grundmodell %s ist älter als das übernommene", {featureVersion});
    return false;
  }
  QString text = QString::fromUtf8(bytes);
  // A leading byte order mark is dropped from the text to be adopted; the digest above is still
  // that of the signed bytes.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QString error;
  if (!learning.AdoptBaseModel(AModel, text, featureVersion, error)) {
    AMessage = error;
    return false;
  }
  // Recorded only after the adoption succeeded, since the repeat check above reads the digest
  // together with the adopted version.
  learning.SetOmbAiSha(AModel, digest);
  AMessage = FvFormat("Grundmodell %s von ombAI übernommen", {featureVersion});
  return true;
}

bool FvLearnApplyArtifact(const QString& AModel, const TFvJsonValue* AArtifact, QString& AMessage)
{
  const TfvMakerConfig config = FvMakerConfig();
  QByteArray bytes;
  if (!CommonChecks(AArtifact, config.SharedModelKeyId, config.SharedModelKey, bytes, AMessage)) return false;
  const std::optional<TFvJsonValue> doc = ParseObject(bytes);
  if (!doc) {
    AMessage = QStringLiteral("Artefakt ist kein JSON");
    return false;
  }
  if (MemberText(*doc, QStringLiteral("schema")) != u"ombreg-learning-delta/1" ||
      MemberText(*doc, QStringLiteral("encoding")) != u"sparse-f16-base64" || MemberText(*doc, QStringLiteral("model")) != AModel) {
    AMessage = QStringLiteral("Format oder Modell passt nicht");
    return false;
  }
  TfvLearning& learning = Learning();
  const QString builtinId = learning.BuiltinId(AModel);
  const QString featureVersion = MemberText(*doc, QStringLiteral("feature_version"));
  // A delta holds changes to the weights of one particular built-in model, so it is applied only
  // when its feature version is exactly the id of the model here.
  if (featureVersion != builtinId) {
    AMessage = FvFormat("gehört zu einem anderen Grundmodell (%s)", {featureVersion});
    return false;
  }
  const int32_t a = learning.SharedVersion(AModel);
  const int32_t v = MemberInt(*doc, QStringLiteral("version"));
  // With version 3 adopted, an offered 3 or 2 stops here and 4 goes on. A document without a
  // readable version counts as 0 and is therefore never newer than an adopted one.
  if (a >= v) {
    AMessage = FvFormat("Version %d ist bereits übernommen", {a});
    return false;
  }
  const int32_t baseVersion = MemberInt(*doc, QStringLiteral("base_version"));
  QString base;
  // Base version 0 means the delta starts from the built-in model and fits whatever is adopted.
  // Otherwise it must start from exactly the adopted version: with 3 adopted, base 3 is applied to
  // the stored base model, while base 2 or 4 is refused.
  if (baseVersion == 0) {
    base = learning.BuiltinJson(AModel);
  } else if (baseVersion != a) {
    AMessage = FvFormat("baut auf Version %d auf, übernommen ist %d", {baseVersion, a});
    return false;
  } else {
    base = learning.BaseJson(AModel);
  }
  QString model, error;
  int32_t count = 0;
  try {
    // The new model is built in memory and the store is touched only by AdoptShared below, so a
    // failed delta leaves the adopted model as it was. Its id joins both versions, for example
    // "felder/2+ombreg/5".
    if (!OlApplyDelta(base, MemberText(*doc, QStringLiteral("indices")), MemberText(*doc, QStringLiteral("values")),
                      builtinId + QStringLiteral("+ombreg/") + QString::number(v), 10.0, model, count, error)) {
      AMessage = error;
      return false;
    }
  } catch (const std::exception& e) {
    AMessage = QString::fromUtf8(e.what());
    return false;
  }
  if (!learning.AdoptShared(AModel, model, v, error)) {
    AMessage = error;
    return false;
  }
  AMessage = FvFormat("Gesamtmodell Version %d übernommen (%d Gewichte, %d Rechner)",
                      {v, count, MemberInt(*doc, QStringLiteral("contributors"))});
  return true;
}

// ------------------------------------------------------------------------------ requests

TfvLearnAnswer FvLearnRequest(const QString& AOperation, TFvJsonValue ABody)
{
  TFvJsonWriteOptions options;
  options.AsciiOnly = true;
  const QByteArray text = FvJsonWrite(ABody, options);
  // The body has been serialised, so its tree is released before the service call; with model
  // differences or templates it can be large.
  ABody = TFvJsonValue();
  const TfvServiceAnswer answer = FvServiceCall(FvMakerConfig().LearnServiceUrl, AOperation, text);
  TfvLearnAnswer result;
  result.Success = answer.Success;
  // Success speaks for the call only. An answer that is not a JSON object leaves Response empty,
  // and callers then go on with an empty object or a default text.
  if (answer.Success) result.Response = ParseObject(answer.Text);
  // The code comes first, which FvLearnRequestOptional relies on when it looks for
  // "client.invalid_request" at the start.
  if (!answer.Success) result.Error = answer.Code.isEmpty() ? answer.Message : answer.Code + QStringLiteral(": ") + answer.Message;
  return result;
}

// Sends the body as it is and, if the service rejects it as invalid, once more without the
// optional fields. Other errors are returned at once, as dropping fields would not help there.
TfvLearnAnswer FvLearnRequestOptional(const QString& AOperation, TFvJsonValue ABody, const QStringList& AOptional)
{
  bool holds = false;
  for (const QString& name : AOptional) holds = holds || ABody.Find(name);
  if (!holds) return FvLearnRequest(AOperation, std::move(ABody));
  // Copied before the first request takes the body over; the repeat needs it.
  TFvJsonValue copy = ABody;
  TfvLearnAnswer answer = FvLearnRequest(AOperation, std::move(ABody));
  if (answer.Success || !answer.Error.startsWith(u"client.invalid_request")) return answer;
  GOlderService = true;
  for (const QString& name : AOptional)
    while (copy.RemoveFirst(name)) {
    }
  return FvLearnRequest(AOperation, std::move(copy));
}

// ------------------------------------------------------------------------------ sharing

bool FvLearnShareEnabled()
{
  // Off until the user chooses it: nothing leaves the machine unasked.
  return SettingGet(QStringLiteral("lernen.teilen"), QStringLiteral("0")) == u"1";
}

void FvSetLearnShare(bool AOn)
{
  // An empty setting means no choice was made yet. A first "off" is therefore still stored and
  // reported, although sharing already reads as off by default.
  if (!SettingGet(QStringLiteral("lernen.teilen"), QString()).isEmpty() && FvLearnShareEnabled() == AOn) return;
  SettingSet({{QStringLiteral("lernen.teilen"), AOn ? QStringLiteral("1") : QStringLiteral("0")}});
  // The service is told on a thread of its own, so the caller does not wait for the network. AOn
  // travels by value because the setting written above may still be queued.
  std::thread([AOn] {
    try {
      FvLearnRequest(QStringLiteral("status"), StatusBody(AOn));
    } catch (...) {
      // the service learns of it with the next run
    }
  }).detach();
}

QString FvLearnFeatureVersion(const QString& AModel, const QString& ADefault)
{
  const QString id = Learning().BuiltinId(AModel);
  // The built-in id is sent only if it has at most 32 characters and belongs to this model;
  // anything else is replaced by the caller's default.
  if (!id.isEmpty() && id.size() <= 32 && id.startsWith(AModel + u'/')) return id;
  return ADefault;
}

QString FvLearnShareModel(const QString& AModel, const QString& ADefaultFeatureVersion, const TFvJsonValue& AStatus,
                          int32_t AExported)
{
  TfvLearning& learning = Learning();
  const int32_t n = learning.ExampleCount(AModel);
  if (n <= 0) return FvFormat("%s: keine bestätigten Beispiele – nichts zu teilen", {AModel});
  // Stays 0 when the status does not list the model, and the lag check below then lets the
  // contribution pass.
  int32_t c = 0;
  if (const TFvJsonValue* models = AStatus.Find(QStringLiteral("models")); models && models->IsArray())
    for (int i = 0; i < models->Count(); ++i) {
      const TFvJsonValue& entry = models->At(i);
      if (entry.IsObject() && MemberText(entry, QStringLiteral("name")).compare(AModel, Qt::CaseInsensitive) == 0) {
        c = MemberInt(entry, QStringLiteral("current_version"));
        break;
      }
    }
  const int32_t v = learning.SharedVersion(AModel);
  // A lag of up to two versions is tolerated: with version 5 published, 3 adopted goes on and 2
  // adopted waits. The 64-bit difference cannot overflow, whatever number the service sent.
  if (int64_t(c) - int64_t(v) >= 3)
    return FvFormat("%s: Gesamtmodell Version %d noch nicht übernommen – Beitrag folgt danach", {AModel, c});
  const QString featureVersion = FvLearnFeatureVersion(AModel, ADefaultFeatureVersion);
  const QString base = learning.BaseJson(AModel);
  const QString current = learning.ModelJson(AModel);
  // Both texts are needed, as the contribution is the difference between the adopted base and the
  // model as learned here.
  if (base.isEmpty() || current.isEmpty()) return FvFormat("%s: Modell nicht verfügbar", {AModel});
  QString indices, values;
  int32_t count = 0;
  double norm = 0;
  // False ends the contribution here, so no request goes out when there is nothing to send.
  if (!OlBuildDelta(base, current, 262144, 9.9, indices, values, count, norm))
    return FvFormat("%s: keine Änderung gegenüber dem Grundmodell", {AModel});
  // Samples are capped at 5000 and the confirmed documents lie between 0 and samples. With 12
  // examples and 30 exports both are 12; with 8000 examples and 30 exports they are 5000 and 30.
  const int32_t samples = std::min(n, 5000);
  const int32_t confirmed = std::min(samples, std::max(AExported, 0));
  TFvJsonValue delta = TFvJsonValue::Object();
  delta.Add(QStringLiteral("encoding"), Str(QStringLiteral("sparse-f16-base64")));
  delta.Add(QStringLiteral("indices"), Str(indices));
  delta.Add(QStringLiteral("values"), Str(values));
  // Rounded to four decimals, so 1.23456 is sent as 1.2346.
  delta.Add(QStringLiteral("l2_norm"), TFvJsonValue::Number(std::round(norm * 10000) / 10000));
  TFvJsonValue body = TFvJsonValue::Object();
  body.Add(QStringLiteral("product"), Str(QStringLiteral("folvane")));
  body.Add(QStringLiteral("contribution_id"), Str(NewGuid()));
  body.Add(QStringLiteral("model"), Str(AModel));
  body.Add(QStringLiteral("schema"), Str(QStringLiteral("omblearn-delta/1")));
  body.Add(QStringLiteral("feature_version"), Str(featureVersion));
  body.Add(QStringLiteral("base_version"), Int(v));
  body.Add(QStringLiteral("samples"), Int(samples));
  body.Add(QStringLiteral("confirmed_documents"), Int(confirmed));
  body.Add(QStringLiteral("delta"), std::move(delta));
  const TfvLearnAnswer answer = FvLearnRequest(QStringLiteral("contributions"), std::move(body));
  if (!answer.Success) return FvFormat("%s: nicht geteilt (%s)", {AModel, answer.Error});
  QString status = answer.Response ? MemberText(*answer.Response, QStringLiteral("contribution_status")) : QString();
  if (status.isEmpty()) status = QStringLiteral("ok");
  return FvFormat("%s: %d Gewichte geteilt (Norm %.2f) – %s", {AModel, count, norm, status});
}

QString FvLearnShareTemplates()
{
  const std::shared_ptr<IeiTemplateStorage> storage = Learning().TemplateStorage();
  if (!storage) return QStringLiteral("Vorlagen: Ablage nicht verfügbar");
  TFvJsonValue templates = TFvJsonValue::Array();
  for (const QString& key : storage->Keys()) {
    // The limit counts the templates taken into the bundle, not the keys read, so skipped ones do
    // not use up places.
    if (templates.Count() >= 100) break;
    QString text;
    if (!storage->Read(key, text)) continue;
    try {
      TeiTemplate t;
      t.LoadFromString(text);
      // ToShareJson may give nothing for a template; that one is left out without a message.
      if (std::optional<TFvJsonValue> share = t.ToShareJson(); share && share->IsObject()) templates.Append(std::move(*share));
    } catch (const std::exception&) {
      // a template that does not load is skipped
    }
  }
  if (templates.Count() == 0) return QStringLiteral("Vorlagen: keine Vorlage mit USt-IdNr. oder IBAN – nichts zu teilen");
  // The count goes into the text now, because the array is moved into the body below and must not
  // be read afterwards.
  QString line = FvFormat("Vorlagen: %d ", {templates.Count()});
  TFvJsonValue body = TFvJsonValue::Object();
  body.Add(QStringLiteral("product"), Str(QStringLiteral("folvane")));
  body.Add(QStringLiteral("contribution_id"), Str(NewGuid()));
  body.Add(QStringLiteral("templates"), std::move(templates));
  const TfvLearnAnswer answer = FvLearnRequest(QStringLiteral("templates"), std::move(body));
  if (!answer.Success) return line + QStringLiteral("nicht geteilt (") + answer.Error + u')';
  QString status = answer.Response ? MemberText(*answer.Response, QStringLiteral("contribution_status")) : QString();
  if (status.isEmpty()) status = QStringLiteral("ok");
  return line + QStringLiteral("geteilt – ") + status;
}

QString FvLearnModelStatus(const QString& AModel)
{
  const TfvLearnAnswer answer = FvLearnRequest(QStringLiteral("model"), ModelBody(AModel, false));
  if (!answer.Success) return FvFormat("%s: Abfrage fehlgeschlagen (%s)", {AModel, answer.Error});
  const TFvJsonValue response = answer.Response.value_or(TFvJsonValue::Object());
  const int32_t version = MemberInt(response, QStringLiteral("version"));
  if (version == 0) return FvFormat("%s: noch kein Gesamtmodell veröffentlicht", {AModel});
  if (MemberBool(response, QStringLiteral("available"))) return FvFormat("%s: Gesamtmodell Version %d verfügbar", {AModel, version});
  return FvFormat("%s: Gesamtmodell Version %d übernommen", {AModel, version});
}

QString FvLearnShareRun()
{
  // The flag is taken before the guard exists, so a refused second run returns without releasing
  // the first one's flag.
  if (!TakeFlag(GShareRunning)) return QStringLiteral("Teilen läuft bereits.") + kCrLf;
  const TFlagGuard guard(GShareRunning);
  const bool optIn = FvLearnShareEnabled();
  const TfvLearnAnswer status = FvLearnRequest(QStringLiteral("status"), StatusBody(optIn));
  if (!status.Success) return QStringLiteral("ombReg: Lerndatendienst nicht erreichbar (") + status.Error + u')' + kCrLf;
  const TFvJsonValue response = status.Response.value_or(TFvJsonValue::Object());
  QStringList lines;
  // The fetch comes before the contributions, so that they build on the newest shared version and
  // pass the lag check in FvLearnShareModel. Its text is trimmed because Lines adds a line end to
  // every entry.
  if (LearningOn()) lines << FvLearnFetchShared().trimmed();
  const bool accepting = MemberBool(response, QStringLiteral("accepting"));
  lines << FvFormat("ombReg: Teilnahme %s, nimmt Beiträge an: %s, Vorlagenbündel Version %d",
                    {optIn ? "an" : "aus", accepting ? "True" : "False", MemberInt(response, QStringLiteral("templates_version"))});
  if (optIn && accepting) {
    bool ok = false;
    // Documents exported since the last contribution, counted up by FvLearnShareAfterExport. Text
    // that is no number counts as 0.
    int32_t exported = SettingGet(QStringLiteral("lernen.teilen.belege"), QStringLiteral("0")).toInt(&ok);
    if (!ok) exported = 0;
    lines << FvLearnShareModel(QStringLiteral("parteien"), QStringLiteral("parteien/2"), response, exported);
    lines << FvLearnShareModel(QStringLiteral("felder"), QStringLiteral("felder/2"), response, exported);
    lines << FvLearnShareTemplates();
    // Reached only with opt-in and an accepting service; in the other cases the count and the time
    // stay as they are for a later run.
    SettingSet({{QStringLiteral("lernen.teilen.zuletzt"), NowUtcText()}, {QStringLiteral("lernen.teilen.belege"), QStringLiteral("0")}});
  } else if (!optIn) {
    lines << QStringLiteral("Teilen ist ausgeschaltet (Datei > Optionen > „E-Rechnung aus PDF“).");
  }
  lines << FvLearnModelStatus(QStringLiteral("parteien")) << FvLearnModelStatus(QStringLiteral("felder"));
  return Lines(lines);
}

namespace {
std::atomic<int> GAfterExportDelayMs{5000};
}  // namespace

void FvLearnShareSetAfterExportDelay(int AMs) { GAfterExportDelayMs = std::max(0, AMs); }

void FvLearnShareAfterExport()
{
  bool ok = false;
  int32_t count = SettingGet(QStringLiteral("lernen.teilen.belege"), QStringLiteral("0")).toInt(&ok);
  if (!ok) count = 0;
  // Counted before the switches are looked at, so exports made while sharing is off are included
  // once it is turned on. The sum is formed in 64 bits because the largest 32-bit count plus one
  // would overflow.
  SettingSet({{QStringLiteral("lernen.teilen.belege"), QString::number(int64_t(count) + 1)}});
  if (!FvLearnShareEnabled() || !LearningOn()) return;
  const QDateTime last =
      QDateTime::fromString(SettingGet(QStringLiteral("lernen.teilen.zuletzt"), QString()), Qt::ISODateWithMs);
  // At most one automatic run in 24 hours: after 86399 seconds the export only counts, from 86400
  // on it starts a run. A missing or unreadable time does not hold it back.
  if (last.isValid() && last.secsTo(QDateTime::currentDateTimeUtc()) < 24 * 3600) return;
  // The delay is read here, on the caller's thread, so a later change does not affect a run
  // already waiting. The wait and the requests stay off the caller's thread.
  std::thread([delay = GAfterExportDelayMs.load()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    try {
      FvLearnShareRun();
    } catch (...) {
      // a failed share waits for the next export
    }
  }).detach();
}

QString FvLearnShareStatus()
{
  const QDateTime last =
      QDateTime::fromString(SettingGet(QStringLiteral("lernen.teilen.zuletzt"), QString()), Qt::ISODateWithMs);
  // Only the display uses local time; the stored value is UTC.
  if (!last.isValid()) return FvTr(QStringLiteral("noch nicht geteilt"));
  return FvTrFmt(QStringLiteral("zuletzt geteilt: %s"), {last.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))});
}

// ------------------------------------------------------------------------------ fetching

QString FvLearnFetchBaseModel(const QString& AModel)
{
  TfvLearning& learning = Learning();
  const QString adopted = learning.OmbAiVersion(AModel);
  // The calibration reports the adopted version, the other models their built-in id.
  const QString have = AModel == u"kalibrierung" ? adopted : learning.BuiltinId(AModel);
  TFvJsonValue body = TFvJsonValue::Object();
  body.Add(QStringLiteral("product"), Str(QStringLiteral("folvane")));
  body.Add(QStringLiteral("model"), Str(AModel));
  body.Add(QStringLiteral("have_feature_version"), Str(have));
  const QString sha = learning.OmbAiSha(AModel);
  // The digest lets the service tell apart two contents with the same version. When a version is
  // adopted but no digest is recorded, a 64-character filler keeps the field present; with
  // neither, the field is left out.
  if (!sha.isEmpty()) body.Add(QStringLiteral("have_sha256"), Str(sha));
  else if (!adopted.isEmpty()) body.Add(QStringLiteral("have_sha256"), Str(QString(64, u'0')));
  const TfvLearnAnswer answer = FvLearnRequestOptional(QStringLiteral("base-model"), std::move(body), {QStringLiteral("have_sha256")});
  if (!answer.Success) return FvFormat("%s: Grundmodell-Abfrage fehlgeschlagen (%s)", {AModel, answer.Error});
  const TFvJsonValue response = answer.Response.value_or(TFvJsonValue::Object());
  if (MemberInt(response, QStringLiteral("version")) == 0) return FvFormat("%s: noch kein Grundmodell von ombAI veröffentlicht", {AModel});
  if (MemberBool(response, QStringLiteral("available"))) {
    if (const TFvJsonValue* artifact = MemberObject(response, QStringLiteral("artifact"))) {
      QString message;
      // The result is not needed: the message is set on success and on refusal alike and becomes
      // the line for this model.
      FvLearnApplyBaseModelArtifact(AModel, artifact, message);
      return AModel + QStringLiteral(": ") + message;
    }
  }
  return FvFormat("%s: Grundmodell %s ist aktuell", {AModel, MemberText(response, QStringLiteral("feature_version"))});
}

QString FvLearnFetchSharedModel(const QString& AModel)
{
  // The feature version is optional here, so a service that rejects it is asked again without it.
  const TfvLearnAnswer answer =
      FvLearnRequestOptional(QStringLiteral("model"), ModelBody(AModel, true), {QStringLiteral("feature_version")});
  if (!answer.Success) return FvFormat("%s: Abfrage fehlgeschlagen (%s)", {AModel, answer.Error});
  const TFvJsonValue response = answer.Response.value_or(TFvJsonValue::Object());
  const int32_t version = MemberInt(response, QStringLiteral("version"));
  if (version == 0) return FvFormat("%s: noch kein Gesamtmodell veröffentlicht", {AModel});
  if (MemberBool(response, QStringLiteral("available"))) {
    if (const TFvJsonValue* artifact = MemberObject(response, QStringLiteral("artifact"))) {
      QString message;
      FvLearnApplyArtifact(AModel, artifact, message);
      return AModel + QStringLiteral(": ") + message;
    }
  }
  return FvFormat("%s: Gesamtmodell Version %d ist aktuell", {AModel, version});
}

// Fetches the base models only and does not write the time of the last fetch, so a due shared
// fetch stays due.
QString FvLearnFetchBaseModels()
{
  if (!LearningOn()) return QStringLiteral("Lernen ist ausgeschaltet – nichts abgeholt.") + kCrLf;
  if (!TakeFlag(GFetchRunning)) return QStringLiteral("Abholen läuft bereits.") + kCrLf;
  const TFlagGuard guard(GFetchRunning);
  QStringList lines;
  for (const QString& model : kBaseModels) lines << FvLearnFetchBaseModel(model);
  return Lines(lines);
}

QString FvLearnFetchShared()
{
  if (!LearningOn()) return QStringLiteral("Lernen ist ausgeschaltet – nichts abgeholt.") + kCrLf;
  if (!TakeFlag(GFetchRunning)) return QStringLiteral("Abholen läuft bereits.") + kCrLf;
  const TFlagGuard guard(GFetchRunning);
  GOlderService = false;
  QStringList lines;
  for (const QString& model : kBaseModels) lines << FvLearnFetchBaseModel(model);
  // One model's failure comes back as its text line and does not keep the following models from
  // being asked.
  for (const QString& model : kSharedModels) lines << FvLearnFetchSharedModel(model);
  if (GOlderService) lines << QStringLiteral("ombReg: älterer Serverstand – ohne optionale Felder abgefragt");
  // FvLearnFetchDue reads this time, so it must be written in the same ISO format and in UTC.
  SettingSet({{QStringLiteral("lernen.abholen.zuletzt"), NowUtcText()}});
  return Lines(lines);
}

void FvLearnShareInstallFetcher()
{
  // Needed before FvLearnFetchDaily, which starts no schedule without a fetcher. A due tick passes
  // true and gets base and shared models; a first tick that is not due gets the base models alone.
  FvLearnSetFetcher([](bool AFull) {
    if (AFull) FvLearnFetchShared();
    else FvLearnFetchBaseModels();
  });
}
