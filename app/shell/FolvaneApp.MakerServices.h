#pragma once
// The maker's online services as the program reaches them: their build-time configuration
// (addresses, key identifiers, public keys, the application GUID, the update host) and the
// one transport of every service call.
//
// Every value is empty unless the build sets it; an empty service address means "not
// configured": calls fail with kFvServiceNotConfigured and nothing is sent. The program holds
// no credentials.
//
// Transport: an operation is a POST of its JSON body to <service address>/<operation> over
// FvHttp's secure form (https only, redirects within the host only, 20 s time-outs). The
// answer is one JSON object, {"ok":true,"result":{…}} or
// {"ok":false,"error":{"code":"…","message":"…"}}.
//
// Threads: any thread may call; the configuration is copied under a lock. Nothing raises.

#include <QByteArray>
#include <QString>

#include <functional>

struct TfvMakerConfig {
  QString LearnServiceUrl;    // learning-data and base-model service
  QString SupportServiceUrl;  // feedback and crash reports
  QString UpdateServiceUrl;   // update offers
  QString UpdateHost;         // the only host setup files may come from
  QString BaseModelKeyId;     // signed base-model artifacts: key identifier …
  QString BaseModelKey;       // … and public key (Base64 of a P-256 SubjectPublicKeyInfo)
  QString SharedModelKeyId;   // signed shared-model artifacts
  QString SharedModelKey;
  QString ReleaseKeyId;       // update manifests: key identifier …
  QString ReleaseKey;         // … and public point X‖Y as 128 hex digits
  QString ApplicationGuid;    // the GUID update manifests must carry
};

// The build's values, or those set by FvSetMakerConfig.
TfvMakerConfig FvMakerConfig();
// Replaces the configuration for the rest of the process (tests, self-test).
void FvSetMakerConfig(const TfvMakerConfig& AConfig);
// The build's own values.
TfvMakerConfig FvMakerConfigBuilt();

inline constexpr const char* kFvServiceNotConfigured = "Dienst nicht eingerichtet";

struct TfvServiceAnswer {
  bool Success = false;
  QByteArray Text;  // the "result" object's JSON text on success
  QString Code;     // the service's error code ("client.invalid_request" …), else empty
  QString Message;  // the service's or the transport's error text
};

// One call. Failures (not configured, network, HTTP status, an answer that is no envelope)
// come back as Success false with a message.
TfvServiceAnswer FvServiceCall(const QString& AServiceUrl, const QString& AOperation, const QByteArray& ABody);

// Runs AWork on the UI thread: at once when called there (or without an application
// object), else queued without waiting. The settings store has no lock; background runs hand
// their writes over through this.
void FvRunOnUiThread(std::function<void()> AWork);
// Runs AWork on the UI thread and waits for it (at once when called there). For reads of the
// settings from background runs; never call it from a thread the UI thread waits for.
void FvRunOnUiThreadAndWait(const std::function<void()>& AWork);
