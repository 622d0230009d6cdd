/*
 * Keeps one process-wide configuration, seeded from the build macros on first use and handed out
 * as copies, and turns a service call into one POST whose JSON envelope is unpacked into an
 * answer. A call takes its address as a parameter and does not read the configuration itself. The
 * two UI-thread helpers share one rule: work runs directly when the caller is already on the
 * application's thread, and otherwise goes through its event loop.
 */
#include "app/shell/FolvaneApp.MakerServices.h"

#include "pdf/crypto/Folvane.Certs.h"
#include "platform/rtl/FvRtl.Json.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <mutex>

#ifndef FV_LEARN_SERVICE_URL
// A value defined by the build wins. Each macro must expand to a plain string literal, because
// QStringLiteral turns it into UTF-16 at compile time.
#define FV_LEARN_SERVICE_URL ""
#endif
#ifndef FV_SUPPORT_SERVICE_URL
#define FV_SUPPORT_SERVICE_URL ""
#endif
#ifndef FV_UPDATE_SERVICE_URL
#define FV_UPDATE_SERVICE_URL ""
#endif
#ifndef FV_UPDATE_HOST
#define FV_UPDATE_HOST ""
#endif
#ifndef FV_BASE_MODEL_KEY_ID
#define FV_BASE_MODEL_KEY_ID ""
#endif
#ifndef FV_BASE_MODEL_KEY
#define FV_BASE_MODEL_KEY ""
#endif
#ifndef FV_SHARED_MODEL_KEY_ID
#define FV_SHARED_MODEL_KEY_ID ""
#endif
#ifndef FV_SHARED_MODEL_KEY
#define FV_SHARED_MODEL_KEY ""
#endif
#ifndef FV_RELEASE_KEY_ID
#define FV_RELEASE_KEY_ID ""
#endif
#ifndef FV_RELEASE_KEY
#define FV_RELEASE_KEY ""
#endif
#ifndef FV_APPLICATION_GUID
#define FV_APPLICATION_GUID ""
#endif

namespace {

std::mutex GConfigLock;

// Hands out a reference to the shared object, so callers hold GConfigLock for as long as they use
// it.
TfvMakerConfig& Config()
{
  static TfvMakerConfig config = FvMakerConfigBuilt();
  return config;
}

}  // namespace

TfvMakerConfig FvMakerConfigBuilt()
{
  return TfvMakerConfig{QStringLiteral(FV_LEARN_SERVICE_URL),  QStringLiteral(FV_SUPPORT_SERVICE_URL),
                        QStringLiteral(FV_UPDATE_SERVICE_URL), QStringLiteral(FV_UPDATE_HOST),
                        QStringLiteral(FV_BASE_MODEL_KEY_ID),  QStringLiteral(FV_BASE_MODEL_KEY),
                        QStringLiteral(FV_SHARED_MODEL_KEY_ID), QStringLiteral(FV_SHARED_MODEL_KEY),
                        QStringLiteral(FV_RELEASE_KEY_ID),     QStringLiteral(FV_RELEASE_KEY),
                        QStringLiteral(FV_APPLICATION_GUID)};
}

TfvMakerConfig FvMakerConfig()
{
  const std::lock_guard lock(GConfigLock);
  return Config();
}

void FvSetMakerConfig(const TfvMakerConfig& AConfig)
{
  const std::lock_guard lock(GConfigLock);
  Config() = AConfig;
}

TfvServiceAnswer FvServiceCall(const QString& AServiceUrl, const QString& AOperation, const QByteArray& ABody)
{
  TfvServiceAnswer answer;
  if (AServiceUrl.trimmed().isEmpty()) {
    answer.Message = QString::fromUtf8(kFvServiceNotConfigured);
    return answer;
  }
  QString url = AServiceUrl.trimmed();
  while (url.endsWith(u'/')) url.chop(1);
  // Trailing slashes are gone by now, so "base//" with operation "op" becomes "base/op".
  url += u'/' + AOperation;
  try {
    const QByteArray text = FvHttp(TfvHttpMode::hmSecure)(url, QStringLiteral("application/json"), ABody);
    const TFvJsonValue envelope = FvJsonParse(text);
    const TFvJsonValue* ok = envelope.IsObject() ? envelope.Find(QStringLiteral("ok")) : nullptr;
    if (!ok || !ok->IsBool()) throw Exception(QStringLiteral("ungültige Antwort des Dienstes"));
    if (ok->AsBool()) {
      const TFvJsonValue* result = envelope.Find(QStringLiteral("result"));
      answer.Success = true;
      // A success without a "result" still counts and yields an empty object, so Text is JSON in
      // either case.
      answer.Text = result ? FvJsonWrite(*result) : QByteArray("{}");
      return answer;
    }
    const TFvJsonValue* error = envelope.Find(QStringLiteral("error"));
    if (error && error->IsObject()) {
      if (const TFvJsonValue* code = error->Find(QStringLiteral("code"))) answer.Code = code->AsString();
      if (const TFvJsonValue* message = error->Find(QStringLiteral("message"))) answer.Message = message->AsString();
    }
    // The fallback text is set only when both fields are empty. An error with a code but no
    // message keeps Message empty, so callers must look at Code too.
    if (answer.Code.isEmpty() && answer.Message.isEmpty()) answer.Message = QStringLiteral("ungültige Antwort des Dienstes");
  } catch (const EFvJsonError&) {
    answer.Message = QStringLiteral("ungültige Antwort des Dienstes");
  } catch (const std::exception& e) {
    answer.Message = QString::fromUtf8(e.what());
  }
  return answer;
}

void FvRunOnUiThread(std::function<void()> AWork)
{
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    AWork();
    return;
  }
  // The work runs after this function has returned, so it must own what it uses; references to the
  // caller's locals would dangle.
  QMetaObject::invokeMethod(app, std::move(AWork), Qt::QueuedConnection);
}

void FvRunOnUiThreadAndWait(const std::function<void()>& AWork)
{
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call from the application's own thread would wait for itself forever, hence
  // the direct call.
  if (!app || QThread::currentThread() == app->thread()) {
    AWork();
    return;
  }
  QMetaObject::invokeMethod(app, AWork, Qt::BlockingQueuedConnection);
}
