#pragma once
// The binding of the learning library libombLearn.so (loaded at run time from the program's
// folder, checked once per process: every function present, ABI 1) and the two wrappers over
// its handles: TolRemoteStore, an open learning store, and TolRemoteModel, a model of it that
// is usable as an IolLearner. Every checked failure raises EolError with the library's text.
//
// Threads: no lock of its own (apart from the one-time load); the program makes every call
// under its learning lock. A model must not outlive the store it saves into.

#include "platform/learn/ombLearn.Types.h"
#include "platform/omblearn/ombLearn.Abi.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// The 40 functions in the order they are resolved.
#define OL_FUNCTIONS(X)                                                                            \
  X(ol_abi) X(ol_last_error) X(ol_store_open) X(ol_store_close) X(ol_store_get_meta)                \
  X(ol_store_set_meta) X(ol_store_delete_model) X(ol_store_add_example) X(ol_store_example_count)   \
  X(ol_store_replay) X(ol_store_clear_examples) X(ol_store_note) X(ol_store_put_doc)                \
  X(ol_store_get_doc) X(ol_store_delete_doc) X(ol_store_list_docs) X(ol_model_create)               \
  X(ol_model_create_net) X(ol_model_hidden) X(ol_model_free) X(ol_model_load) X(ol_model_save)      \
  X(ol_model_from_json) X(ol_model_to_json) X(ol_model_from_bytes) X(ol_model_to_bytes)             \
  X(ol_model_class_count) X(ol_model_class_name) X(ol_model_steps) X(ol_model_version)              \
  X(ol_model_set_version) X(ol_model_set_rate) X(ol_features_create) X(ol_features_free)            \
  X(ol_features_clear) X(ol_features_add) X(ol_predict) X(ol_predict_prob) X(ol_learn) X(ol_explain)

struct TolApi {
#define OL_API_SLOT(name) decltype(&::name) name = nullptr;
  OL_FUNCTIONS(OL_API_SLOT)
#undef OL_API_SLOT
};

// The names of the 40 functions in resolving order.
QStringList OlFunctionNames();

// One library file, loaded at most once: a failed load is final and keeps its error text,
// even when the file appears later. Unloaded again on destruction.
class TolLibrary {
public:
  explicit TolLibrary(const QString& AFileName);
  ~TolLibrary();
  TolLibrary(const TolLibrary&) = delete;
  TolLibrary& operator=(const TolLibrary&) = delete;

  bool Load(QString& AError);
  bool Loaded() const noexcept { return FHandle != nullptr; }
  // ol_last_error when loaded, else the load error.
  QString LastError() const;
  const TolApi& Api() const noexcept { return FApi; }
  const QString& FileName() const noexcept { return FFileName; }

private:
  QString FFileName;
  void* FHandle = nullptr;
  bool FTried = false;
  QString FError;
  TolApi FApi;
};

// The program file's folder joined with "libombLearn.so" (unless set below).
QString OlLibraryPath();
// Another library path for this process; only before the first load (tests, probes).
void OlSetLibraryPath(const QString& APath);
// Loads and checks the process-wide library once; true with an empty AError, else the reason.
bool OlLoadLibrary(QString& AError);
QString OlLastError();
// OlLoadLibrary, raising EolError with the load error when it fails.
void OlRequireLibrary();
// The process-wide library's functions; only after a successful load.
const TolApi& OlApi();

class TolRemoteModel;

class TolRemoteStore {
public:
  // Loads the library when needed and opens the store; raises EolError on failure.
  TolRemoteStore(const QString& AFileName, const QString& APassword, const QString& AInstallation);
  ~TolRemoteStore();
  TolRemoteStore(const TolRemoteStore&) = delete;
  TolRemoteStore& operator=(const TolRemoteStore&) = delete;

  ol_store Handle() const noexcept { return FHandle; }
  const QString& FileName() const noexcept { return FFileName; }

  // None when the store has no such model; raises on a failure.
  std::shared_ptr<TolRemoteModel> LoadModel(const QString& AName);
  std::shared_ptr<TolRemoteModel> ModelFromJson(const QString& AName, const QString& AJson);
  std::shared_ptr<TolRemoteModel> ModelFromBytes(const QString& AName, const QByteArray& ABytes);
  std::shared_ptr<TolRemoteModel> NewModel(const QString& AName, int32_t ADimension, int32_t AHidden);
  void SaveModel(TolRemoteModel& AModel, const QString& ABaseVersion);
  void DeleteModel(const QString& AName);
  void AddExample(TolRemoteModel& AModel, const TolFeatureList& AFeatures, const QString& AClassName,
                  double AWeight, const QString& ASource);
  int32_t ExampleCount(const QString& AName);
  int32_t Replay(TolRemoteModel& AModel, int32_t AEpochs);
  void ClearExamples(const QString& AName);
  void NotePrediction(const QString& AName, const QString& AClassName, bool ACorrected);
  // ADefault also for an empty stored value.
  QString GetMeta(const QString& AKey, const QString& ADefault);
  void SetMeta(const QString& AKey, const QString& AValue);
  void PutDocument(const QString& AKind, const QString& AKey, const QByteArray& AData);
  // False when absent or unreadable; true with empty data for an empty document.
  bool GetDocument(const QString& AKind, const QString& AKey, QByteArray& AData);
  void DeleteDocument(const QString& AKind, const QString& AKey);
  QStringList ListDocuments(const QString& AKind);

private:
  ol_store FHandle = nullptr;
  QString FFileName;
};

class TolRemoteModel : public IolLearner {
public:
  // Takes over the handle; AStore (not owned) may be null.
  TolRemoteModel(ol_model AHandle, TolRemoteStore* AStore, const QString& AName);
  ~TolRemoteModel() override;
  TolRemoteModel(const TolRemoteModel&) = delete;
  TolRemoteModel& operator=(const TolRemoteModel&) = delete;

  ol_model Handle() const noexcept { return FHandle; }
  const QString& Name() const noexcept { return FName; }
  bool AutoSave() const noexcept { return FAutoSave; }
  void SetAutoSave(bool AValue) noexcept { FAutoSave = AValue; }

  TolPrediction Predict(const TolFeatureList& AFeatures) override;
  void Learn(const TolFeatureList& AFeatures, const QString& AClassName, double AWeight,
             const QString& ASource) override;
  std::vector<TolContribution> Explain(const TolFeatureList& AFeatures, const QString& AClassName) override;
  QStringList ClassNames() override;
  bool Ready() override;

  int64_t Steps();
  int32_t Hidden();
  QString Version();
  void SetVersion(const QString& AVersion);
  void SetLearningRate(double ARate);
  QString ToJson();
  QByteArray ToBytes();
  void Save(const QString& ABaseVersion);

private:
  ol_model FHandle = nullptr;
  TolRemoteStore* FStore = nullptr;
  QString FName;
  bool FAutoSave = true;
};
