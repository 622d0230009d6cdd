#pragma once
// What the program learns on this computer: one encrypted learning store (the learning
// library's, through TolRemoteStore) with the four learned models, their examples, meta
// records, adopted base and shared models, supplier templates and supplier-memory entries;
// the locked learners handed to recognition and the help chat; background learning from
// confirmed captures; and the orderly stop when the main window closes.
//
// The store key is no function of public facts: it derives from a random 256-bit secret made
// on first use and kept readable by the user only in the settings folder ("learn.secret").
// A store that cannot be opened is set aside (numbered copies "<file>.N.alt", never
// overwritten) only when it is damaged or was made with another key; a store in use by
// another process, or a missing library, leaves the file alone and learning off.
//
// Threads: one re-entrant learning lock guards the store, both caches and every call into the
// library; no other lock is taken while it is held. The process-wide instance lives until the
// process ends; FvLearnShutdown stops it for good.

#include "einvoice/model/ombEInvoice.Template.h"
#include "einvoice/recognize/ombLearn.Client.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The models of the store in opening order, with their resource entries ("" for none).
struct TfvLearnModelInfo {
  const char* Name;
  const char* Resource;
};
inline constexpr TfvLearnModelInfo kFvLearnModels[] = {
    {"parteien", "LERN_PARTEIEN"}, {"felder", "LERN_FELDER"}, {"hilfe", ""}, {"spalten", "LERN_SPALTEN"}};

// The learning lock: re-entrant, over one std::mutex (owner and depth kept beside it), so
// that thread checkers see plain mutex hand-overs.
class TfvReentrantLock {
public:
  void lock();
  void unlock();

private:
  std::mutex FMutex;
  std::atomic<std::thread::id> FOwner{};
  int32_t FDepth = 0;
};

// One learning sample of a confirmed capture: its features and class (weight and source are
// set by the learning run).
using TfvLearnSamples = std::vector<TolExample>;

// The secret behind the store key: 64 lower-case hex digits of a random 256-bit value in
// ASettingsDir/"learn.secret", mode 0600, made on first use (a malformed one is replaced).
// False with AError when it can be neither read nor made.
bool FvLearnSecret(const QString& ASettingsDir, QString& ASecret, QString& AError);
// The installation id, a GUID text derived one way from the secret.
QString FvLearnInstallationId(const QString& ASecret);
// The store password: lower-case hex SHA-256 of the store tag, the secret and the id.
QString FvLearnStoreKey(const QString& ASecret);

class TfvLearning {
public:
  struct TConfig {
    QString SettingsDir;                               // holds "learn.secret" and "Learning"
    std::function<bool()> Enabled;                     // "lernen.aktiv"; null: on
    std::function<QString(const QString&)> Resource;   // resource entry text; null: none
  };

  explicit TfvLearning(TConfig AConfig);
  // Waits for pending learning runs, then closes the store.
  ~TfvLearning();
  TfvLearning(const TfvLearning&) = delete;
  TfvLearning& operator=(const TfvLearning&) = delete;

  bool Enabled() const;
  QString File() const;
  QString LastError();
  QString Status();
  QString ModelJson(const QString& AName);
  int32_t ExampleCount(const QString& AName);
  QString OmbAiDocument(const QString& AName);
  QString OmbAiVersion(const QString& AName);
  QString OmbAiSha(const QString& AName);
  void SetOmbAiSha(const QString& AName, const QString& ADigest);
  QString BuiltinJson(const QString& AName);
  QString BuiltinId(const QString& AName);
  int32_t SharedVersion(const QString& AName);
  QString BaseJson(const QString& AName);
  bool AdoptBaseModel(const QString& AName, const QString& AJson, const QString& AVersion, QString& AError);
  bool AdoptShared(const QString& AName, const QString& AJson, int32_t AVersion, QString& AError);
  void Reset();

  std::shared_ptr<IeiTemplateStorage> TemplateStorage();
  std::shared_ptr<IeiTemplateStorage> SupplierStorage();
  std::shared_ptr<IolLearner> Learner(const QString& AName);

  // The learning part of a confirmed capture: returns at once; a thread of its own learns the
  // party samples (weight 2), field samples (3) and column samples (3), class "sonst" with
  // weight 1. Nothing when learning is off or stopped, no store is open, or all lists are
  // empty.
  void LearnFromSamples(TfvLearnSamples AParties, TfvLearnSamples AFields, TfvLearnSamples AColumns);
  // Learns the samples into the cached model and stores them; the caller holds the lock.
  void LearnSamples(const QString& AName, const TfvLearnSamples& ASamples, double AWeight);
  // Stops learning for good: waits until every started run has finished (a confirmed
  // capture's learning is never dropped), then closes the store.
  void Shutdown();
  bool Stopped() const noexcept { return FStopped.load(); }
  int32_t Running() const noexcept { return FRunning.load(); }

  // Internal to the locked learners and storages.
  TfvReentrantLock& Lock() noexcept { return FLock; }
  void EnsureStore();
  TolRemoteStore* Store() noexcept { return FStore.get(); }
  std::shared_ptr<TolRemoteModel> CachedModel(const QString& AName);

private:
  QString Secret(QString& AError);
  void OpenModel(const QString& AName, const QString& AResource);
  void CloseStore();
  bool SetAside(QString& AError);
  QString SharedJson(const QString& AName, const QString& ABuiltinVersion, int32_t& AVersion);
  QString Meta(const QString& AKey, const QString& ADefault = QString());
  QString Document(const QString& AKind, const QString& AKey);
  void CacheModel(const QString& AName, std::shared_ptr<TolRemoteModel> AModel);
  void RunFinished();

  TConfig FConfig;
  TfvReentrantLock FLock;
  std::unique_ptr<TolRemoteStore> FStore;
  std::map<QString, std::shared_ptr<TolRemoteModel>> FModels;
  std::map<QString, std::shared_ptr<IolLearner>> FLearners;
  bool FOpenAttempted = false;
  QString FLastError;
  std::atomic<bool> FStopped{false};
  std::atomic<int32_t> FRunning{0};
  std::mutex FRunLock;
  std::condition_variable FRunDone;
};

// An IolLearner over the model of that name in the cache, taking the learning lock around
// every call; inert (empty answers) while no such model is cached.
class TfvLockedLearner : public IolLearner {
public:
  TfvLockedLearner(TfvLearning* AOwner, const QString& AName) : FOwner(AOwner), FName(AName) {}
  TolPrediction Predict(const TolFeatureList& AFeatures) override;
  void Learn(const TolFeatureList& AFeatures, const QString& AClassName, double AWeight,
             const QString& ASource) override;
  std::vector<TolContribution> Explain(const TolFeatureList& AFeatures, const QString& AClassName) override;
  QStringList ClassNames() override;
  bool Ready() override;

private:
  TfvLearning* FOwner;
  QString FName;
};

// Documents of one kind ("vorlage", "lieferant") in whichever store is open at the call.
class TfvTemplateStorage : public IeiTemplateStorage {
public:
  TfvTemplateStorage(TfvLearning* AOwner, const QString& AKind) : FOwner(AOwner), FKind(AKind) {}
  QStringList Keys() override;
  bool Read(const QString& AKey, QString& AText) override;
  // Raises EolError when the store refuses the document.
  void Write(const QString& AKey, const QString& AText) override;
  void Delete(const QString& AKey) override;

private:
  TfvLearning* FOwner;
  QString FKind;
};

// The process-wide learning over the settings folder, "lernen.aktiv" and FolvaneResources.
TfvLearning& FvLearning();

bool FvLearnEnabled();
QString FvLearnFile();
QString FvLearnLastError();
QString FvLearnStatus();
QString FvLearnModelJson(const QString& AName);
int32_t FvLearnExampleCount(const QString& AName);
QString FvLearnOmbAiDocument(const QString& AName);
QString FvLearnOmbAiVersion(const QString& AName);
QString FvLearnOmbAiSha(const QString& AName);
void FvLearnSetOmbAiSha(const QString& AName, const QString& ADigest);
QString FvLearnBuiltinJson(const QString& AName);
QString FvLearnBuiltinId(const QString& AName);
int32_t FvLearnSharedVersion(const QString& AName);
QString FvLearnBaseJson(const QString& AName);
bool FvLearnAdoptBaseModel(const QString& AName, const QString& AJson, const QString& AVersion, QString& AError);
bool FvLearnAdoptShared(const QString& AName, const QString& AJson, int32_t AVersion, QString& AError);
void FvLearnReset();
std::shared_ptr<IeiTemplateStorage> FvTemplateStorage();
std::shared_ptr<IeiTemplateStorage> FvSupplierStorage();
std::shared_ptr<IolLearner> FvLearner(const QString& AName);
void FvLearnFromSamples(TfvLearnSamples AParties, TfvLearnSamples AFields, TfvLearnSamples AColumns);
void FvLearnShutdown();
