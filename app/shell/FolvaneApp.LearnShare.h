#pragma once
// Exchange of learning data with the maker's learning-data service: sharing this computer's
// model changes (sparse weight deltas against the base model) and supplier templates (VAT-id
// markers only), fetching signed base models and signed shared models, and verifying those
// signed artifacts before anything reaches the learning store.
//
// Sharing is off until the user turns it on ("lernen.teilen" "1", FvSetLearnShare); fetching
// runs whenever learning is on. Every operation returns German report lines, each ended by
// CR LF. The service is reached through FvServiceCall (FolvaneApp.MakerServices.h); with no
// service configured each report says so and nothing is sent.
//
// Threads: the UI thread, the command line and background runs call in; one share run and
// one fetch run at a time (atomic flags). Settings are read and written on the UI thread
// (FvRunOnUiThread…). Errors of the learning store or the delta routines propagate to the
// caller after the running flag is cleared; background runs swallow them.

#include "platform/rtl/FvRtl.Json.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class TfvLearning;

// ---- Signed artifacts ----

inline constexpr int64_t kFvArtifactMaxBytes = 8388608;

// Whether ASignatureBase64 (DER ECDSA, 8 to 80 bytes) signs the SHA-256 of ABytes under the
// P-256 key given as Base64 of its SubjectPublicKeyInfo. Never raises.
bool FvLearnVerifyArtifactSignature(const QByteArray& ABytes, const QString& ASignatureBase64,
                                    const QString& APublicKeyBase64);
// Checks and adopts a signed base model; false with the reason in AMessage (nothing changed).
bool FvLearnApplyBaseModelArtifact(const QString& AModel, const TFvJsonValue* AArtifact, QString& AMessage);
// Checks and adopts a signed shared model; false with the reason in AMessage.
bool FvLearnApplyArtifact(const QString& AModel, const TFvJsonValue* AArtifact, QString& AMessage);

// ---- Exchange ----

struct TfvLearnAnswer {
  bool Success = false;
  std::optional<TFvJsonValue> Response;  // only when the answer is a JSON object
  QString Error;                         // "code: message", or the message
};

bool FvLearnShareEnabled();
void FvSetLearnShare(bool AOn);
QString FvLearnShareRun();
// After a confirmed export: counts the document, and when sharing is on and the last share
// is a day or more back, starts a share run on a background thread after a short wait.
void FvLearnShareAfterExport();
// Tests: the wait before that run (5 s unless set; the export finishes first).
void FvLearnShareSetAfterExportDelay(int AMs);
QString FvLearnShareStatus();
QString FvLearnFetchBaseModels();
QString FvLearnFetchShared();
// Installs the two fetches above as the daily schedule's fetcher (FolvaneApp.LearnFetch.h).
void FvLearnShareInstallFetcher();

TfvLearnAnswer FvLearnRequest(const QString& AOperation, TFvJsonValue ABody);
TfvLearnAnswer FvLearnRequestOptional(const QString& AOperation, TFvJsonValue ABody, const QStringList& AOptional);
QString FvLearnShareModel(const QString& AModel, const QString& ADefaultFeatureVersion, const TFvJsonValue& AStatus,
                          int32_t AExported);
QString FvLearnShareTemplates();
QString FvLearnModelStatus(const QString& AModel);
QString FvLearnFetchBaseModel(const QString& AModel);
QString FvLearnFetchSharedModel(const QString& AModel);
QString FvLearnFeatureVersion(const QString& AModel, const QString& ADefault);

// The learning store the exchange works on; null restores the process-wide one (tests).
void FvLearnShareSetLearning(TfvLearning* ALearning);
