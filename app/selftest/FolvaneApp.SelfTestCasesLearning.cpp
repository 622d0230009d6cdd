// The learning cases: the supplier memory and sharing of learning data with the learning
// service (reached only at the run's local server), the assistant's small talk and the
// acceptance of signed, base and shared models, and the chat pack, knowledge, learning store,
// own-company setting and learning from a confirmed capture.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"
#include "app/selftest/FolvaneApp.SelfTestKeys.h"
#include "app/selftest/FolvaneApp.SelfTestServer.h"

#include "app/commands/FolvaneApp.InvoiceCapture.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/help/FolvaneApp.Help.h"
#include "app/help/FolvaneApp.HelpChat.h"
#include "app/help/ombHelp.ChatPack.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Learn.h"
#include "app/shell/FolvaneApp.LearnCapture.h"
#include "app/shell/FolvaneApp.LearnFetch.h"
#include "app/shell/FolvaneApp.LearnShare.h"
#include "app/shell/FolvaneApp.MakerServices.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Main.h"
#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/pdf/ombEInvoice.Visual.h"
#include "pdf/crypto/Folvane.CryptoPk.h"
#include "platform/learn/ombLearn.Model.h"
#include "platform/rtl/FvRtl.Files.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Guards GReplies, which a case sets and the local server's handler reads for each request. While
// GReplies is empty, StandInReply answers.
std::mutex GRepliesLock;
TfvHttpReplyHandler GReplies;

// AResult is inserted as it is, without escaping or checking, so it must already be a complete
// JSON value. With {"version":0} the body becomes {"ok":true,"result":{"version":0}}.
TfvHttpReply Envelope(const QByteArray& AResult)
{
  TfvHttpReply r;
  r.ContentType = "application/json";
  r.Body = "{\"ok\":true,\"result\":" + AResult + '}';
  return r;
}

// The stand-in of the maker's learning service: it takes part, accepts contributions and has
// no shared or base model to hand out.
TfvHttpReply StandInReply(const QString& APath)
{
  // Only the last part of the path picks the answer, so the prefix in the configured address
  // doesn't matter: "/lernen/status" gives "status".
  const QString op = APath.section(u'/', -1);
  if (op == u"status") return Envelope("{\"accepting\":true,\"templates_version\":0,\"models\":[]}");
  if (op == u"contributions" || op == u"templates") return Envelope("{\"contribution_status\":\"angenommen\"}");
  if (op == u"model") return Envelope("{\"version\":0,\"available\":false}");
  // For any other operation the refusal is in the body, as ok false with an error code; no HTTP
  // status is set here.
  TfvHttpReply r;
  r.ContentType = "application/json";
  r.Body = "{\"ok\":false,\"error\":{\"code\":\"client.not_found\",\"message\":\"unbekannt\"}}";
  return r;
}

// The service addresses point at a local HTTPS server of the run while a case runs, and back
// afterwards: nothing goes to the network. The server's certificate is made by the run and
// trusted through SSL_CERT_FILE for the case's duration, so the program's https-only service
// transport reaches it unchanged. Every request the server gets is kept in the output folder
// for outside checks.
class TfvLocalServices {
public:
  // FSaved takes the current configuration before the body changes it, so the destructor has the
  // earlier addresses to put back.
  TfvLocalServices(TfvSelfTest& ATest, const QString& AName) : FSaved(FvMakerConfig())
  {
    const QString dir = ATest.OutFile(AName);
    QDir().mkpath(dir);
    const TfvTlsIdentity identity = FvMakeLocalTlsIdentity();
    const QString ca = QDir(dir).filePath(QStringLiteral("testserver.pem"));
    // The certificate file has to exist before the next line names it as trusted, and the trust
    // has to stand before the service addresses lead to the server.
    FvWriteFileAtomic(ca, identity.CertificatePem);
    FTrust = std::make_unique<TfvCaFileScope>(ca);
    // The handler captures its own shared pointer to the counter and a copy of the folder, not
    // this object, so both stay valid for as long as the handler exists.
    auto count = FCount;
    FServer = std::make_unique<TfvLocalHttp>(
        [dir, count](const QString& APath, const QByteArray& ABody) {
          // Incremented and read in one atomic step, so two requests at the same time still get
          // different numbers and thus different file names.
          const int n = ++*count;
          // Named by arrival and operation: anfrage-001-status.json.
          QString op = APath.section(u'/', -1).section(u'?', 0, 0);
          // The name comes from the request and becomes part of a file name, so only 1 to 40
          // lower-case letters, underscores and hyphens are kept. "status?a=1" is cut to "status"
          // first; "Model2" becomes "x".
          if (op.isEmpty() || !QRegularExpression(QStringLiteral("^[a-z_-]{1,40}$")).match(op).hasMatch()) op = QStringLiteral("x");
          QFile f(QDir(dir).filePath(QStringLiteral("anfrage-%1-%2.json").arg(n, 3, 10, QChar(u'0')).arg(op)));
          // A file that can't be opened is passed over, and the request still gets its answer.
          if (f.open(QIODevice::WriteOnly)) f.write(ABody);
          TfvHttpReplyHandler replies;
          {
            // The handler is copied under the lock and called after its release. A slow handler
            // then doesn't hold up FvSelfTestSetServiceReplies, and a handler that calls that
            // function doesn't lock itself out.
            std::scoped_lock lock(GRepliesLock);
            replies = GReplies;
          }
          return replies ? replies(APath, ABody) : StandInReply(APath);
        },
        &identity);
    // Starts from the saved configuration and changes only the two addresses, so key ids and keys
    // stay as they were.
    TfvMakerConfig config = FSaved;
    config.LearnServiceUrl = FServer->Url(QStringLiteral("/lernen"));
    config.SupportServiceUrl = FServer->Url(QStringLiteral("/support"));
    FvSetMakerConfig(config);
  }
  // The body runs before the members are destroyed, so the old addresses are back before the
  // server goes away.
  ~TfvLocalServices() { FvSetMakerConfig(FSaved); }
  TfvLocalServices(const TfvLocalServices&) = delete;
  TfvLocalServices& operator=(const TfvLocalServices&) = delete;

  // Requests counted since construction, whichever handler answered them.
  int Requests() const { return FCount->load(); }

private:
  TfvMakerConfig FSaved;
  // Created by the member initializer, so it already exists when the constructor body copies the
  // pointer into the handler.
  std::shared_ptr<std::atomic<int>> FCount = std::make_shared<std::atomic<int>>(0);
  // Members are destroyed in reverse order of declaration, so the server declared below ends while
  // its certificate is still trusted. Keep this order.
  std::unique_ptr<TfvCaFileScope> FTrust;
  std::unique_ptr<TfvLocalHttp> FServer;
};

// Builds an artifact with all the usual fields that still has to be refused: "00" is far short of
// the 64 hex digits of a SHA-256 and can't match any payload.
TFvJsonValue Artifact(const QString& AKeyId, const QString& AFeatureVersion = {})
{
  TFvJsonValue a = TFvJsonValue::Object();
  a.Add(QStringLiteral("key_id"), TFvJsonValue::String(AKeyId));
  a.Add(QStringLiteral("signature_algorithm"), TFvJsonValue::String(QStringLiteral("ecdsa-p256-sha256-der")));
  a.Add(QStringLiteral("artifact_base64"), TFvJsonValue::String(QStringLiteral("eyJzY2hlbWEiOiJ4In0=")));
  a.Add(QStringLiteral("size"), TFvJsonValue::Number(int64_t(16)));
  a.Add(QStringLiteral("sha256"), TFvJsonValue::String(QStringLiteral("00")));
  a.Add(QStringLiteral("signature"), TFvJsonValue::String(QStringLiteral("MEUCIQ==")));
  // The feature version is added only when given. In this file the base model artifacts carry one
  // and the shared ones don't.
  if (!AFeatureVersion.isEmpty()) a.Add(QStringLiteral("feature_version"), TFvJsonValue::String(AFeatureVersion));
  return a;
}

// An artifact as the learning service hands it out, signed with the case's own key.
TFvJsonValue SignedArtifact(const TfvTestKeyPair& AKey, const QString& AKeyId, const QByteArray& ABytes,
                            const QString& AFeatureVersion = {})
{
  TFvJsonValue a = TFvJsonValue::Object();
  a.Add(QStringLiteral("key_id"), TFvJsonValue::String(AKeyId));
  a.Add(QStringLiteral("signature_algorithm"), TFvJsonValue::String(QStringLiteral("ecdsa-p256-sha256-der")));
  a.Add(QStringLiteral("artifact_base64"), TFvJsonValue::String(QString::fromLatin1(ABytes.toBase64())));
  // Size, hash and signature all refer to the raw bytes, not to their base64 text. For the three
  // bytes "abc" the text is "YWJj" but the size is 3.
  a.Add(QStringLiteral("size"), TFvJsonValue::Number(int64_t(ABytes.size())));
  a.Add(QStringLiteral("sha256"), TFvJsonValue::String(QString::fromLatin1(PdfHash(haSha256, ABytes).toHex())));
  a.Add(QStringLiteral("signature"), TFvJsonValue::String(QString::fromLatin1(AKey.SignDer(ABytes).toBase64())));
  if (!AFeatureVersion.isEmpty()) a.Add(QStringLiteral("feature_version"), TFvJsonValue::String(AFeatureVersion));
  return a;
}

// The model JSON as a named base model of that version.
QString AsBaseModel(const QString& AJson, const QString& AName, const QString& AVersion)
{
  // Text that is not a JSON object gives an empty object here, and the result then holds only name
  // and version. Existing values of the two are replaced. The text is written anew, so it must be
  // signed after this step, not before.
  QJsonObject o = QJsonDocument::fromJson(AJson.toUtf8()).object();
  o.insert(QStringLiteral("name"), AName);
  o.insert(QStringLiteral("version"), AVersion);
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Keeps an id that is already configured and uses the fallback only for an empty one, so the
// configuration and the test artifacts share a key id that is not empty.
QString KeyIdOr(const QString& AId, const char* AFallback)
{
  return AId.isEmpty() ? QString::fromLatin1(AFallback) : AId;
}

// Keeps check messages short; a text shorter than the limit comes back whole.
QString Head(const QString& AText, int AChars) { return AText.left(AChars); }

}  // namespace

void FvSelfTestSetServiceReplies(TfvHttpReplyHandler AReplies)
{
  std::scoped_lock lock(GRepliesLock);
  GReplies = std::move(AReplies);
}

// The local services live until the function returns, so every share and fetch call below runs
// against them. The sharing choice goes through undecided, on, declined and on again, has to be on
// for the report, and is cleared at the end.
void FvCaseLearnShare(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvSettings& S = FvSettings();
  const TfvLocalServices services(T, QStringLiteral("lernen-teilen"));
  T.Check(FvSupplierStorage() != nullptr, QStringLiteral("Lieferanten-Gedächtnis in der verschlüsselten Ablage"));
  const QString b = FvLearnBaseJson(QStringLiteral("parteien"));
  const QString m = FvLearnModelJson(QStringLiteral("parteien"));
  // Linux: the build ships base models only when the maker supplied them; without them the
  // model starts empty and the delta is taken over the current model.
  if (b.isEmpty() && FvResourceText(QStringLiteral("LERN_PARTEIEN")).isEmpty()) {
    T.Log() << QStringLiteral("  Grundmodelle mitgeliefert: False");
    T.Check(FvLearnBuiltinId(QStringLiteral("parteien")).isEmpty(), QStringLiteral("ohne mitgeliefertes Grundmodell: keine Kennung"));
  } else {
    T.Check(b.contains(QLatin1String("\"hidden\"")), QStringLiteral("Grundmodell parteien aus der Ressource"));
  }
  // Without a base model the current model takes its place, so the check below has a model to
  // compare in both kinds of build.
  const QString d = b.isEmpty() ? m : b;
  T.Check(m.contains(QLatin1String("\"hidden\"")), QStringLiteral("aktuelles Modell parteien als JSON"));
  T.Check(FvLearnBaseJson(QStringLiteral("gibtesnicht")).isEmpty(), QStringLiteral("kein Grundmodell für unbekannten Namen"));
  QString indices, values;
  int32_t count = 0;
  double norm = 0;
  // Starts as true so that only a refusal clears it. Comparing a model with itself may end in a
  // false result or in an Exception; both count as "no delta".
  bool built = true;
  try {
    built = OlBuildDelta(d, d, 1000, 9.9, indices, values, count, norm);
  } catch (const Exception&) {
    built = false;
  }
  T.Check(!built, QStringLiteral("kein Delta ohne Änderung"));

  // Sharing is the user's choice: off until turned on.
  S.SetString(QStringLiteral("lernen.teilen"), QString());
  T.Check(!FvLearnShareEnabled(), QStringLiteral("Gelerntes teilen erst nach Zustimmung"));
  T.Check(FvLearnShareStatus() == FvTr(QStringLiteral("noch nicht geteilt")), QStringLiteral("Zustand: noch nicht geteilt"));
  FvSetLearnShare(true);
  T.Check(FvLearnShareEnabled(), QStringLiteral("Teilen eingeschaltet"));
  // "0" is a stored refusal, unlike the empty text above, which means no choice yet. Both have to
  // read as off.
  S.SetString(QStringLiteral("lernen.teilen"), QStringLiteral("0"));
  T.Check(!FvLearnShareEnabled(), QStringLiteral("Teilen abgeschaltet"));
  // Leaves sharing switched on for the counting and the report that follow.
  FvSetLearnShare(true);
  T.Check(FvLearnShareEnabled(), QStringLiteral("Teilen wieder an"));

  // Supplies a last-shared time, whose year the status check below looks for.
  S.SetString(QStringLiteral("lernen.teilen.zuletzt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  // The counter is stored as text, and a missing one counts as 0. Comparing before and after keeps
  // counts from earlier use out of the result: 3 has to become 4.
  const int k = S.GetString(QStringLiteral("lernen.teilen.belege"), QStringLiteral("0")).toInt();
  FvLearnShareAfterExport();
  T.Wait(50);
  const int k1 = S.GetString(QStringLiteral("lernen.teilen.belege"), QStringLiteral("0")).toInt();
  T.Check(k1 == k + 1, QStringLiteral("bestätigter Beleg gezählt"));
  const QString status = FvLearnShareStatus();
  T.Check(status.contains(QString::number(QDate::currentDate().year())), QStringLiteral("Zustand: zuletzt geteilt mit Datum"));
  const QString report = FvLearnShareRun();
  // The report separates its lines with CR LF. They are joined for the log on a copy, because
  // replace changes the string it is called on and the checks below still need the original.
  T.Log() << QStringLiteral("  Teilen: ") + QString(report).replace(QLatin1String("\r\n"), QLatin1String(" | "));
  T.Check(report.contains(QLatin1String("ombReg")), QStringLiteral("Teilen liefert einen Bericht: ") + Head(report, 120));
  // The stand-in takes part and accepts: a report without that line never reached it.
  T.Check(report.contains(QStringLiteral("ombReg: Teilnahme an, nimmt Beiträge an: True")),
          QStringLiteral("Lerndatendienst erreicht: ") + Head(report, 200));
  // Proof from the server's side: the count rises only when a request has really arrived there.
  T.Check(services.Requests() > 0, QStringLiteral("Anfragen beim lokalen Lerndatendienst: %1").arg(services.Requests()));
  // Clears the time stamp set above, so it doesn't stay behind in the settings as this case made
  // it.
  S.SetString(QStringLiteral("lernen.teilen.zuletzt"), QString());
  const QString base = FvLearnFetchBaseModels();
  T.Check(base.contains(QLatin1String("parteien:")) && base.contains(QLatin1String("spalten:")) &&
              base.contains(QLatin1String("kalibrierung:")),
          QStringLiteral("Grundmodelle abholen liefert je Modell eine Zeile: ") + Head(base, 160));
  const QString shared = FvLearnFetchShared();
  T.Check(shared.contains(QLatin1String("parteien:")) && shared.contains(QLatin1String("felder:")),
          QStringLiteral("Abholen liefert Grundmodelle und gemeinsame Modelle: ") + Head(shared, 160));
  // Times only the call itself, with a limit of two seconds; what the background fetch brings is
  // not checked here.
  const int64_t t0 = FvElapsedMs();
  FvLearnFetchDaily();
  T.Check(FvElapsedMs() - t0 < 2000, QStringLiteral("tägliches Abholen blockiert nicht (läuft im Hintergrund)"));
  // Sharing stays the user's choice after the run.
  S.SetString(QStringLiteral("lernen.teilen"), QString());
  S.Save();
}

// First the small talk, then the models: refused artifacts, an adopted base model, a shared model
// adopted directly and the same delta adopted as a signed artifact. The later steps depend on the
// state the earlier ones leave, above all on the shared version of "parteien", which is 0 before
// each adoption and again at the end.
void FvCaseLearnModels(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TOmbHelpChatPack* pack = FvChatPack();
  // Without a chat pack the count is 0 and the check fails, instead of the case reading through a
  // null pointer.
  const int talks = pack ? int(pack->Talk.size()) : 0;
  T.Check(talks >= 80, QStringLiteral("Gesprächsthemen geladen: %1").arg(talks));
  // The conversation is state kept between calls, so it has to be cleared before the first
  // question; an older topic could change how a short answer is taken.
  FvHelpTalkReset();
  // The questions and the expected topics are German, so in other languages this part is skipped.
  if (FvLanguageCurrent() == u"de") {
    QString a = FvHelpSmallTalk(QStringLiteral("Wie bist du eigentlich aufgebaut?"));
    T.Check(!a.isEmpty() && FvHelpTalkTopic() == u"aufbau", QStringLiteral("Thema Aufbau: ") + FvHelpTalkTopic());
    T.Check(!FvHelpTalkSuggestions().isEmpty(), QStringLiteral("Vorschläge zum Weiterfragen"));
    a = FvHelpSmallTalk(QStringLiteral("Hilfst du bei neuen Erkennungen?"));
    T.Check(!a.isEmpty() && FvHelpTalkTopic() == u"neue-erkennung", QStringLiteral("Thema neue Erkennung: ") + FvHelpTalkTopic());
    a = FvHelpSmallTalk(QStringLiteral("Bist du wirklich eine KI?"));
    T.Check(!a.isEmpty() && FvHelpTalkTopic() == u"ki-echt", QStringLiteral("Thema echte KI: ") + FvHelpTalkTopic());
    FvHelpSmallTalk(QStringLiteral("Wie geht es dir?"));
    T.Check(FvHelpTalkTopic() == u"wiegehts", QStringLiteral("Thema Befinden"));
    // "gut" has a meaning only right after "Wie geht es dir?". A question put between the two
    // would break the check; "noch einer" depends on the joke before it in the same way.
    a = FvHelpSmallTalk(QStringLiteral("gut"));
    T.Check(!a.isEmpty() && FvHelpTalkTopic() == u"mir-gut", QStringLiteral("Anschluss „gut“ nach „Wie geht es dir?“"));
    FvHelpSmallTalk(QStringLiteral("Erzähl mir einen Witz"));
    a = FvHelpSmallTalk(QStringLiteral("noch einer"));
    T.Check(!a.isEmpty() && FvHelpTalkTopic().startsWith(QLatin1String("witz-noch")), QStringLiteral("Anschluss „noch einer“"));
    // An empty answer means that small talk doesn't take the question and leaves it to the help
    // search.
    T.Check(FvHelpSmallTalk(QStringLiteral("Wie exportiere ich eine XRechnung?")).isEmpty(),
            QStringLiteral("Anleitung bleibt bei der Hilfe"));
    T.Check(FvHelpSmallTalk(QStringLiteral("Was ist eine XRechnung?")).isEmpty(), QStringLiteral("Fachfrage bleibt bei der Hilfe"));
    // The topic has to be empty after a question on the subject itself, so that a later short
    // answer is not tied to talk from before it.
    T.Check(FvHelpTalkTopic().isEmpty(), QStringLiteral("Thema nach einer Fachfrage vergessen"));
    FvHelpSmallTalk(QStringLiteral("Ich heiße Testa"));
    a = FvHelpSmallTalk(QStringLiteral("Wie heiße ich?"));
    T.Check(a.contains(QLatin1String("Testa")), QStringLiteral("Name gemerkt: ") + a);
  }
  FvHelpTalkReset();

  // Base and shared models are signed with key pairs of the case, installed for its duration.
  const TfvTestKeyPair sharedPair = FvMakeTestKeyPair();
  const TfvTestKeyPair basePair = FvMakeTestKeyPair();
  TfvMakerConfig config = FvMakerConfig();
  const QString sharedKey = KeyIdOr(config.SharedModelKeyId, "folvane-gemeinsam-selbsttest");
  const QString baseKey = KeyIdOr(config.BaseModelKeyId, "folvane-grundmodell-selbsttest");
  config.SharedModelKeyId = sharedKey;
  config.SharedModelKey = sharedPair.SpkiBase64();
  config.BaseModelKeyId = baseKey;
  config.BaseModelKey = basePair.SpkiBase64();
  // Needed up to the end of the function: the signed artifacts below can only be accepted while
  // the case's public keys are installed.
  const TfvMakerConfigScope scope(config);
  QString msg;
  TFvJsonValue art = Artifact(sharedKey);
  bool ok = FvLearnApplyArtifact(QStringLiteral("parteien"), &art, msg);
  T.Check(!ok && !msg.isEmpty(), QStringLiteral("Artefakt mit falschem Hash abgelehnt: ") + msg);
  // A key id that matches neither configured key; it has to be refused whatever the rest of the
  // artifact says.
  art = Artifact(QStringLiteral("anderer-schluessel"));
  ok = FvLearnApplyArtifact(QStringLiteral("parteien"), &art, msg);
  T.Check(!ok && !msg.isEmpty(), QStringLiteral("fremder Schlüssel abgelehnt: ") + msg);
  // Read before the two base model attempts and compared after them, so a refusal that still
  // changed the version in force would be noticed.
  const QString v = FvLearnOmbAiVersion(QStringLiteral("felder"));
  art = Artifact(baseKey, QStringLiteral("felder/9/test"));
  ok = FvLearnApplyBaseModelArtifact(QStringLiteral("felder"), &art, msg);
  T.Check(!ok && !msg.isEmpty(), QStringLiteral("Grundmodell mit falschem Hash abgelehnt: ") + msg);
  art = Artifact(sharedKey, QStringLiteral("felder/9/test"));
  ok = FvLearnApplyBaseModelArtifact(QStringLiteral("felder"), &art, msg);
  T.Check(!ok && !msg.isEmpty(), QStringLiteral("Grundmodell mit Delta-Schlüssel abgelehnt: ") + msg);
  T.Check(FvLearnOmbAiVersion(QStringLiteral("felder")) == v, QStringLiteral("abgelehntes Grundmodell nicht übernommen"));

  QString s = FvLearnBuiltinJson(QStringLiteral("spalten"));
  // Linux: without a shipped base model the current (empty) model stands for it.
  if (s.isEmpty()) s = FvLearnModelJson(QStringLiteral("spalten"));
  // The first part of the id has to name the model: "felder/1/falsch" is refused for "spalten",
  // while "spalten/1/selbsttest" is accepted for the same JSON.
  ok = FvLearnAdoptBaseModel(QStringLiteral("spalten"), s, QStringLiteral("felder/1/falsch"), msg);
  T.Check(!ok, QStringLiteral("Kennung eines anderen Modells abgelehnt: ") + msg);
  msg.clear();
  ok = FvLearnAdoptBaseModel(QStringLiteral("spalten"), s, QStringLiteral("spalten/1/selbsttest"), msg);
  T.Check(ok, QStringLiteral("Grundmodell übernommen: ") + msg);
  T.Check(FvLearnOmbAiVersion(QStringLiteral("spalten")) == u"spalten/1/selbsttest",
          QStringLiteral("Kennung des übernommenen Grundmodells"));
  // The document has to come back character for character as it was handed in, not merely as equal
  // JSON.
  T.Check(FvLearnOmbAiDocument(QStringLiteral("spalten")) == s, QStringLiteral("übernommenes Grundmodell als Dokument"));
  // The hash is stored in lower case, so "ABCDEF" comes back as "abcdef". Compare it with
  // lower-case hex only.
  FvLearnSetOmbAiSha(QStringLiteral("spalten"), QStringLiteral("ABCDEF"));
  T.Check(FvLearnOmbAiSha(QStringLiteral("spalten")) == u"abcdef", QStringLiteral("SHA-256 des Grundmodells gemerkt (klein)"));

  if (FvLearnBuiltinJson(QStringLiteral("parteien")).isEmpty()) {
    // Linux: no base model shipped; the case's own signed base model stands for it and comes
    // in as the service hands base models out.
    QString empty = FvLearnModelJson(QStringLiteral("parteien"));
    // The text is replaced only by the last statement of the block. If loading or adding a class
    // throws, it keeps the unchanged model, and the checks that follow show the result.
    try {
      // The party classes the capture learns, with no weights yet.
      TolClassifier classifier(65536, 0);
      classifier.LoadFromJson(empty);
      for (const char* name : {"verkaeufer", "kaeufer", "sonst"}) classifier.AddClass(QString::fromLatin1(name));
      empty = classifier.ToJson();
    } catch (const Exception& e) {
      T.Log() << QStringLiteral("  Klassifikator: ") + e.Message();
    }
    const QByteArray bytes =
        AsBaseModel(empty, QStringLiteral("parteien"), QStringLiteral("parteien/1/selbsttest")).toUtf8();
    // The same version stands in the model JSON and in the artifact's feature version. Its first
    // part also meets the check for an id beginning with "parteien/" below.
    art = SignedArtifact(basePair, baseKey, bytes, QStringLiteral("parteien/1/selbsttest"));
    msg.clear();
    ok = FvLearnApplyBaseModelArtifact(QStringLiteral("parteien"), &art, msg);
    T.Check(ok, QStringLiteral("signiertes Grundmodell parteien übernommen: ") + msg);
  }
  // Read only after the block above, so the text and the id describe the base model now in force,
  // whether it was already there or has just been adopted.
  const QString p = FvLearnBuiltinJson(QStringLiteral("parteien"));
  const QString builtinId = FvLearnBuiltinId(QStringLiteral("parteien"));
  T.Check(builtinId.startsWith(QLatin1String("parteien/")), QStringLiteral("Kennung des Grundmodells"));
  // The steps below count from version 0, so a shared model left over from earlier would spoil
  // them.
  T.Check(FvLearnSharedVersion(QStringLiteral("parteien")) == 0, QStringLiteral("noch kein gemeinsames Modell"));
  // A single feature made for this case. Its probability is measured before training and again
  // after the shared model is adopted, to show that the learned weights arrive.
  const TolFeatureList feature = {OlFeature(QStringLiteral("selbsttest:gemeinsam"), 1)};
  double q0 = 0;
  QString t;
  try {
    TolClassifier classifier(65536, 0);
    classifier.LoadFromJson(p);
    q0 = classifier.Predict(feature).Probability(QStringLiteral("verkaeufer"));
    // Twenty repetitions on a separate classifier built from the base JSON; the program's own
    // learner is not touched. The trained JSON is then compared with the base to get the delta.
    for (int i = 0; i < 20; ++i) classifier.Learn(feature, QStringLiteral("verkaeufer"), 1);
    t = classifier.ToJson();
  } catch (const Exception& e) {
    T.Log() << QStringLiteral("  Klassifikator: ") + e.Message();
  }
  QString indices, values;
  int32_t count = 0;
  double norm = 0;
  // Starts as false, the reverse of the sharing case: here success is expected, so an Exception
  // has to fail the check.
  bool built = false;
  try {
    built = OlBuildDelta(p, t, 262144, 9.9, indices, values, count, norm);
  } catch (const Exception& e) {
    T.Log() << QStringLiteral("  Delta: ") + e.Message();
  }
  T.Check(built, QStringLiteral("Delta gebildet"));
  QString n, error;
  int32_t applied = 0;
  bool applyOk = false;
  try {
    // Applied only if the delta was built. The new version joins the base id and a suffix, for
    // instance "parteien/1/selbsttest+ombreg/1", and the suffix is what the check on the new base
    // looks for below.
    applyOk = built && OlApplyDelta(p, indices, values, builtinId + QStringLiteral("+ombreg/1"), 10, n, applied, error);
  } catch (const Exception& e) {
    error = e.Message();
  }
  T.Check(applyOk && !n.isEmpty(), QStringLiteral("Delta angewendet: ") + error);
  // The user's own example count before adoption; taking over a shared model must not change it.
  const int32_t e = FvLearnExampleCount(QStringLiteral("parteien"));
  msg.clear();
  ok = FvLearnAdoptShared(QStringLiteral("parteien"), n, 1, msg);
  T.Check(ok, QStringLiteral("gemeinsames Modell übernommen: ") + msg);
  T.Check(FvLearnSharedVersion(QStringLiteral("parteien")) == 1, QStringLiteral("Version 1 vermerkt"));
  T.Check(FvLearnBaseJson(QStringLiteral("parteien")).contains(QLatin1String("+ombreg/1")),
          QStringLiteral("Grundmodell für neue Beiträge ist das gemeinsame"));
  T.Check(FvLearnExampleCount(QStringLiteral("parteien")) == e, QStringLiteral("eigene Beispiele bleiben erhalten"));
  double q1 = 0;
  // If no learner is available, q1 stays 0 and the comparison below fails rather than crashes.
  if (auto learner = FvLearner(QStringLiteral("parteien"))) q1 = learner->Predict(feature).Probability(QStringLiteral("verkaeufer"));
  // The margin of 0.05 rules out mere rounding: from 0.333 the probability has to rise above
  // 0.383.
  T.Check(q1 > q0 + 0.05, QStringLiteral("Erkennung nutzt das gemeinsame Modell (%1 → %2)").arg(q0, 0, 'f', 3).arg(q1, 0, 'f', 3));
  msg.clear();
  // The base JSON with version 0 takes the shared model back. The signed path below needs this
  // start, because it checks for 0 after the refusal and for 1 after the adoption.
  ok = FvLearnAdoptShared(QStringLiteral("parteien"), p, 0, msg);
  T.Check(ok && FvLearnSharedVersion(QStringLiteral("parteien")) == 0, QStringLiteral("zurück zum mitgelieferten Grundmodell"));

  // The same delta as the service's signed shared model: a changed payload under the old
  // signature is refused, the signed one adopted.
  QJsonObject delta{{QStringLiteral("schema"), QStringLiteral("ombreg-learning-delta/1")},
                    {QStringLiteral("encoding"), QStringLiteral("sparse-f16-base64")},
                    {QStringLiteral("model"), QStringLiteral("parteien")},
                    {QStringLiteral("feature_version"), builtinId},
                    {QStringLiteral("version"), 1},
                    {QStringLiteral("base_version"), 0},
                    {QStringLiteral("contributors"), 1},
                    {QStringLiteral("indices"), indices},
                    {QStringLiteral("values"), values}};
  // A signature holds for exact bytes, so this array is written once and used both for the valid
  // artifact and for the old signature on the changed one.
  const QByteArray signedDelta = QJsonDocument(delta).toJson(QJsonDocument::Compact);
  art = SignedArtifact(sharedPair, sharedKey, signedDelta);
  // Changed only after the valid artifact was built, so that one keeps the contributor count of 1.
  delta.insert(QStringLiteral("contributors"), 2);
  const QByteArray changed = QJsonDocument(delta).toJson(QJsonDocument::Compact);
  // Size and hash are made for the changed bytes and are therefore right. Only the signature
  // belongs to the earlier bytes, so the refusal has to come from the signature check and not from
  // the hash.
  TFvJsonValue forged = SignedArtifact(sharedPair, sharedKey, changed);
  // Removed before the other one is added, so the object holds a single signature.
  forged.RemoveFirst(QStringLiteral("signature"));
  forged.Add(QStringLiteral("signature"), TFvJsonValue::String(QString::fromLatin1(sharedPair.SignDer(signedDelta).toBase64())));
  msg.clear();
  ok = FvLearnApplyArtifact(QStringLiteral("parteien"), &forged, msg);
  T.Check(!ok && !msg.isEmpty() && FvLearnSharedVersion(QStringLiteral("parteien")) == 0,
          QStringLiteral("verändertes Gesamtmodell unter alter Signatur abgelehnt: ") + msg);
  msg.clear();
  ok = FvLearnApplyArtifact(QStringLiteral("parteien"), &art, msg);
  T.Check(ok && FvLearnSharedVersion(QStringLiteral("parteien")) == 1, QStringLiteral("signiertes Gesamtmodell übernommen: ") + msg);
  // For outside checks: the base model, the signed delta artifact and the model the program
  // adopted from it, as its store holds it.
  FvWriteFileAtomic(T.OutFile(QStringLiteral("modell-parteien-grund.json")), p.toUtf8());
  FvWriteFileAtomic(T.OutFile(QStringLiteral("delta-parteien-artefakt.json")), FvJsonWrite(art));
  // Has to be written before the next step: FvLearnBaseJson gives the shared model only while
  // version 1 is in force.
  FvWriteFileAtomic(T.OutFile(QStringLiteral("modell-parteien-gemeinsam.json")),
                    FvLearnBaseJson(QStringLiteral("parteien")).toUtf8());
  msg.clear();
  // Leaves the shared version at 0, which this case itself expects near its beginning if it runs
  // again.
  ok = FvLearnAdoptShared(QStringLiteral("parteien"), p, 0, msg);
  T.Check(ok && FvLearnSharedVersion(QStringLiteral("parteien")) == 0, QStringLiteral("wieder beim Grundmodell: ") + msg);
}

// Goes from the loaded help texts to the learning store and ends by shutting learning down, after
// which FvLearner returns null. Steps that need a learner or the learned examples have to stay
// above the reset and the shutdown.
void FvCaseLearnStore(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  {
    const std::unique_ptr<TOmbHelpChatPack> empty = TOmbHelpChatPack::Parse(QStringLiteral("{}"), QStringLiteral("de"));
    // Both outcomes are accepted for an empty object: no pack at all, or a pack without small
    // talk.
    T.Check(!empty || empty->Smalltalk.isEmpty(), QStringLiteral("leeres Sprachpaket"));
  }
  const size_t knowledge = FvKnowledge().size();
  T.Check(knowledge > 99, QStringLiteral("Wissensbasis geladen: %1").arg(knowledge));
  TOmbHelpChatPack* pack = FvChatPack();
  // Without a pack the language is empty, so the message below can still be built while its check
  // fails.
  const QString lang = pack ? pack->Language : QString();
  T.Check(pack && lang == FvLanguageCurrent(), QStringLiteral("Sprachpaket der eingestellten Sprache: ") + lang);
  T.Check(FvHelpPages().size() > 29, QStringLiteral("Hilfeseiten der Sprache"));
  T.Check(FvHelpPrepareHtml(QStringLiteral("<p>Text</p>")).contains(QLatin1String("Text")), QStringLiteral("Hilfe-HTML aufbereitet"));
  if (FvLanguageCurrent() == u"de") {
    const QString creator = FvHelpSmallTalk(QStringLiteral("Wer hat dich gemacht?"));
    T.Check(creator.contains(QLatin1String("Folvane-Projekt")), QStringLiteral("Schöpfer: Folvane-Projekt"));
    T.Check(!FvHelpSmallTalk(QStringLiteral("Hallo")).isEmpty(), QStringLiteral("Begrüßung beantwortet"));
    T.Check(FvHelpSmallTalk(QStringLiteral("Wie drehe ich eine Seite?")).isEmpty(), QStringLiteral("Fachfrage ist kein Smalltalk"));
    bool follow = false;
    // The second text is the previous question. A follow-up has to bring its words along, which is
    // why "drucke" must turn up in the combined question.
    const QString combined = FvHelpFollowUp(QStringLiteral("und unter macOS?"), QStringLiteral("Wie drucke ich?"), follow);
    T.Check(follow && combined.contains(QLatin1String("drucke")),
            QStringLiteral("Anschlussfrage bezieht die vorige Frage ein: ") + combined);
    // The flag is still true from the call before, so this check also shows that the function
    // clears it for a question that stands on its own.
    FvHelpFollowUp(QStringLiteral("Wie verschlüssele ich ein PDF?"), QStringLiteral("Wie drucke ich?"), follow);
    T.Check(!follow, QStringLiteral("neue Frage ist keine Anschlussfrage"));
    bool wissen = false;
    // Any of the three best hits may come from the knowledge base; it doesn't have to be the
    // first.
    for (const TOmbHelpHit& hit : FvHelpAsk(QStringLiteral("Was ist eine E-Rechnung?"), 3))
      wissen = wissen || hit.Key.startsWith(QLatin1String("wissen#"));
    T.Check(wissen, QStringLiteral("Fachfrage aus der Wissensbasis"));
    FvHelpTalkReset();
  }
  const std::vector<TOmbHelpHit> rotate = FvHelpAsk(QStringLiteral("Seite drehen"), 2);
  // Feeds the best hit back as the right answer to the question; with no hits there is nothing to
  // learn from.
  if (!rotate.empty()) FvHelpLearn(QStringLiteral("Seite drehen"), rotate.front().Key);

  const QString file = FvLearnFile();
  T.Check(file.startsWith(FvSettings().Directory()), QStringLiteral("Lernablage im Einstellungsordner: ") + file);
  T.Check(FvLearnEnabled(), QStringLiteral("Lernen ist Vorgabe"));
  T.Check(FvLearner(QStringLiteral("parteien")) != nullptr, QStringLiteral("Modell parteien bereit: ") + FvLearnLastError());
  T.Check(FvLearner(QStringLiteral("felder")) != nullptr, QStringLiteral("Modell felder bereit: ") + FvLearnLastError());
  T.Check(FvTemplateStorage() != nullptr, QStringLiteral("verschlüsselte Vorlagenablage"));
  T.Check(!FvLearnStatus().isEmpty(), QStringLiteral("Zustandstext"));
  TfvSettings& S = FvSettings();
  // Names are separated by a semicolon, so this text stands for two companies.
  S.SetString(QStringLiteral("erfassen.eigene_firma"), QStringLiteral("Beispiel GmbH; Muster AG"));
  T.Check(FvOwnPartyNames().size() == 2, QStringLiteral("zwei eigene Firmen"));
  FvApplyOwnParty();
  // Emptied and applied again, so the two test companies play no part in the capture below.
  S.SetString(QStringLiteral("erfassen.eigene_firma"), QString());
  FvApplyOwnParty();

  const QString path = T.OutFile(QStringLiteral("lernen.pdf"));
  {
    // The inner block closes the file before the program opens it by its path. If no invoice or
    // PDF comes about, nothing is written, and the failure shows in the capture check.
    const std::unique_ptr<TeiInvoice> invoice = FvSelfTestInvoice();
    const std::unique_ptr<TpdfDocument> pdf = invoice ? EiRenderInvoice(*invoice) : nullptr;
    QFile f(path);
    if (pdf && f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(pdf->SaveToBytes());
  }
  T.Exec(QStringLiteral("file.openpath:") + path);
  std::unique_ptr<TeiDocumentLayout> layout;
  std::unique_ptr<TeiExtractedInvoice> x;
  QString note;
  TfvDocTab* tab = T.Form()->ActiveTab();
  // Each step down to the PDF may be missing, so all are tested. A missing document or an
  // Exception leaves x empty, and the check below reports it.
  if (tab && tab->Doc && tab->Doc->Pdf()) {
    try {
      x = FvCaptureInvoice(*tab->Doc->Pdf(), path, layout, note);
    } catch (const Exception& e) {
      T.Log() << QStringLiteral("  Erfassen: ") + e.Message();
    }
  }
  T.Check(x && layout, QStringLiteral("Rechnung erfasst"));
  // The count before learning. It also serves as the start value of e1, so the check fails if
  // nothing is learned.
  const int32_t e0 = FvLearnExampleCount(QStringLiteral("felder"));
  int32_t e1 = e0;
  if (x && layout) {
    // Stands in for the user's confirmation, which the case sets itself before learning from the
    // capture.
    x->Confirmed = true;
    FvLearnFromExtraction(layout.get(), x.get());
    // The count may rise some time after the call, so it is polled up to 50 times at 100 ms, about
    // five seconds, and the loop stops at the first increase. The layout and the invoice stay
    // owned by this function throughout.
    for (int i = 0; i < 50 && e1 <= e0; ++i) {
      T.Wait(100);
      e1 = FvLearnExampleCount(QStringLiteral("felder"));
    }
  }
  T.Check(e1 > e0, QStringLiteral("Beispiele aus der Bestätigung: %1 → %2").arg(e0).arg(e1));
  // With nothing captured the name stays empty and the check below fails without a call on null
  // pointers.
  const QString name = x && layout ? FvAutoTemplate(x.get(), layout.get()) : QString();
  T.Check(!name.isEmpty() && FvTemplateLastError().isEmpty(), QStringLiteral("Lieferantenvorlage angelegt: ") + FvTemplateLastError());
  // The store as learning left it, for a reader in another process.
  if (!file.isEmpty()) QFile::copy(file, T.OutFile(QStringLiteral("lernablage-nach-lernen.bin")));
  FvLearnReset();
  // Only fewer examples than before are required, not zero.
  T.Check(FvLearnExampleCount(QStringLiteral("felder")) < e1, QStringLiteral("Zurücksetzen verwirft Gelerntes"));
  FvLearnShutdown();
  T.Check(FvLearner(QStringLiteral("parteien")) == nullptr, QStringLiteral("nach dem Beenden geschlossen (kein Lernen mehr)"));
  // Closes the document opened above; the tab pointer must not be used after this.
  T.Exec(QStringLiteral("file.close"));
}
