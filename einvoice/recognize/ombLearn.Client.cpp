/*
 * Loads the learning library with dlopen, fills a table of function pointers from it and wraps its
 * raw handles in C++ objects. A store's constructor triggers the load; the store then creates
 * models, and each model keeps its own handle plus a plain pointer back to the store for saving.
 * Calls reach the library through the table from OlApi, so a successful load has to come first.
 * Feature lists are copied into a short-lived library object for each call, and texts or bytes
 * come back by asking for the length and then fetching. Failures that are checked become EolError.
 */
#include "einvoice/recognize/ombLearn.Client.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <mutex>
#include <vector>

namespace {

// Size of the class name buffer in Predict, in UTF-16 units and including the terminator.
constexpr int32_t kPredictCapacity = 256;

// A text result in the library's two-call convention; empty when the length is 0 or less.
template <typename F>
QString FetchText(F&& ACall)
{
  // The first call passes no buffer and only asks for the length without terminator; the second
  // fills the buffer. A length of 5 gives 6 units, and 6 is also the capacity passed on.
  const int32_t len = ACall(nullptr, 0);
  if (len <= 0) return {};
  std::vector<char16_t> buffer(size_t(len) + 1, 0);
  ACall(buffer.data(), len + 1);
  // fromUtf16 without a length reads up to a zero, so the terminator is set here whatever the
  // second call wrote.
  buffer[size_t(len)] = 0;
  return QString::fromUtf16(buffer.data());
}

// The byte form of the two-call fetch, without room for a terminator. A negative second result
// gives an empty array, and a shorter one cuts the array to the bytes really delivered.
template <typename F>
QByteArray FetchBytes(F&& ACall)
{
  const int32_t len = ACall(nullptr, 0);
  if (len <= 0) return {};
  QByteArray data(len, '\0');
  const int32_t got = ACall(reinterpret_cast<uint8_t*>(data.data()), len);
  if (got < 0) return {};
  if (got < len) data.truncate(got);
  return data;
}

// The pointer refers to AText's own buffer, so it is valid only while that string lives unchanged.
// Use it inside the call expression and do not keep it.
const char16_t* U(const QString& AText) { return reinterpret_cast<const char16_t*>(AText.utf16()); }

// A feature set for one call, freed afterwards in every case.
class TFeatureSet {
public:
  // FApi must stay declared before FHandle, because members are initialised in declaration order
  // and the handle is created through FApi. When creation fails the constructor throws, the
  // destructor does not run and there is nothing to free.
  explicit TFeatureSet(const TolFeatureList& AFeatures) : FApi(OlApi()), FHandle(FApi.ol_features_create())
  {
    if (!FHandle) throw EolError(OlLastError());
    for (const TolFeature& f : AFeatures) FApi.ol_features_add(FHandle, U(f.Key), f.Value);
  }
  ~TFeatureSet() { FApi.ol_features_free(FHandle); }
  TFeatureSet(const TFeatureSet&) = delete;
  TFeatureSet& operator=(const TFeatureSet&) = delete;
  ol_features Handle() const noexcept { return FHandle; }

private:
  const TolApi& FApi;
  ol_features FHandle;
};

QString ProgramDir()
{
  // The link is resolved to the real program file, which works before a QCoreApplication exists.
  // Qt's own answer is used only when the link gives nothing.
  const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (!exe.isEmpty()) return QFileInfo(exe).absolutePath();
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QString();
}

// Guards the path override and the library pointer below. It is not recursive, so code that holds
// it must not call a function that locks it again.
std::mutex gLoadLock;
QString gPathOverride;
TolLibrary* gLibrary = nullptr;  // never freed: a loaded library stays for the process

TolLibrary& GlobalLibrary()
{
  if (!gLibrary) gLibrary = new TolLibrary(OlLibraryPath());
  return *gLibrary;
}

}  // namespace

// Built from the same macro list as the TolApi slots and the resolving in Load, so names, slots
// and order stay in step.
QStringList OlFunctionNames()
{
  QStringList names;
#define OL_NAME(name) names.append(QStringLiteral(#name));
  OL_FUNCTIONS(OL_NAME)
#undef OL_NAME
  return names;
}

TolLibrary::TolLibrary(const QString& AFileName) : FFileName(AFileName) {}

TolLibrary::~TolLibrary()
{
  if (FHandle) dlclose(FHandle);
}

// The first attempt decides: later calls return true for a loaded library or repeat the stored
// error without touching the file again.
bool TolLibrary::Load(QString& AError)
{
  AError.clear();
  if (FHandle) return true;
  if (FTried) {
    AError = FError;
    return false;
  }
  // Set before the first check, so that every failure exit below is final.
  FTried = true;
  if (!QFileInfo(FFileName).isFile()) {
    FError = QStringLiteral("ombLearn: Bibliothek nicht gefunden: ") + FFileName;
    AError = FError;
    return false;
  }
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL keeps
  // the library's symbols out of the look-up for libraries loaded afterwards.
  void* handle = dlopen(QFile::encodeName(FFileName).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    FError = QStringLiteral("ombLearn: Bibliothek lässt sich nicht laden: ") + FFileName;
    AError = FError;
    return false;
  }
  // The table is filled locally and copied to FApi only after all checks, so Loaded never answers
  // true for a partly resolved library.
  TolApi api;
  QString missing;
// Once a name is missing the remaining expansions do nothing, so the error names the first missing
// function. ol_abi is called only when every function was found.
#define OL_RESOLVE(name)                                                                   \
  if (missing.isEmpty()) {                                                                 \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name));                 \
    if (!api.name) missing = QStringLiteral(#name);                                        \
  }
  OL_FUNCTIONS(OL_RESOLVE)
#undef OL_RESOLVE
  if (!missing.isEmpty()) {
    FError = QStringLiteral("ombLearn: Funktion fehlt: ") + missing;
  } else if (const int32_t abi = api.ol_abi(); abi != kOlAbiVersion) {
    FError = QStringLiteral("ombLearn: Bibliothek hat ABI %1, erwartet %2").arg(abi).arg(kOlAbiVersion);
  }
  // FError was still empty when this only attempt began, so any text in it comes from the two
  // checks above. The handle is closed again because FHandle does not own it yet.
  if (!FError.isEmpty()) {
    dlclose(handle);
    AError = FError;
    return false;
  }
  FApi = api;
  FHandle = handle;
  return true;
}

// Without a loaded library there is no function to ask, so the stored load error is the answer; it
// is empty before the first attempt.
QString TolLibrary::LastError() const
{
  if (!FHandle) return FError;
  return FetchText([&](char16_t* b, int32_t c) { return FApi.ol_last_error(b, c); });
}

QString OlLibraryPath()
{
  {
    std::lock_guard<std::mutex> lock(gLoadLock);
    if (!gPathOverride.isEmpty()) return gPathOverride;
  }
  return ProgramDir() + QStringLiteral("/libombLearn.so");
}

void OlSetLibraryPath(const QString& APath)
{
  std::lock_guard<std::mutex> lock(gLoadLock);
  gPathOverride = APath;
}

bool OlLoadLibrary(QString& AError)
{
  // Fetched before locking, because OlLibraryPath takes the same mutex.
  const QString path = OlLibraryPath();
  std::lock_guard<std::mutex> lock(gLoadLock);
  // The path is fixed when the object is created, so a later OlSetLibraryPath no longer changes
  // which file is used. The lock is held through Load, so a second thread waits and then sees the
  // finished result.
  if (!gLibrary) gLibrary = new TolLibrary(path);
  return gLibrary->Load(AError);
}

QString OlLastError()
{
  std::lock_guard<std::mutex> lock(gLoadLock);
  return gLibrary ? gLibrary->LastError() : QString();
}

void OlRequireLibrary()
{
  QString error;
  if (!OlLoadLibrary(error)) throw EolError(error);
}

// The lock covers only fetching the reference, not the library calls made through it. The
// reference stays valid because the library object is never freed.
const TolApi& OlApi()
{
  std::lock_guard<std::mutex> lock(gLoadLock);
  return GlobalLibrary().Api();
}

// ------------------------------------------------------------------------------ store

TolRemoteStore::TolRemoteStore(const QString& AFileName, const QString& APassword, const QString& AInstallation)
    : FFileName(AFileName)
{
  // Has to come before OlApi, whose function pointers are null until a load has succeeded.
  OlRequireLibrary();
  FHandle = OlApi().ol_store_open(U(AFileName), U(APassword), U(AInstallation));
  if (!FHandle) throw EolError(OlLastError());
}

TolRemoteStore::~TolRemoteStore()
{
  if (FHandle) OlApi().ol_store_close(FHandle);
}

std::shared_ptr<TolRemoteModel> TolRemoteStore::LoadModel(const QString& AName)
{
  ol_model handle = OlApi().ol_model_load(FHandle, U(AName));
  if (handle) return std::make_shared<TolRemoteModel>(handle, this, AName);
  // A null handle can mean an absent model or a failure; only the library's error text tells them
  // apart. An empty text means absent and gives a null pointer.
  const QString error = OlLastError();
  if (!error.isEmpty()) throw EolError(error);
  return nullptr;
}

// The new model is only tied to this store and name; nothing is written to the store until it is
// saved.
std::shared_ptr<TolRemoteModel> TolRemoteStore::ModelFromJson(const QString& AName, const QString& AJson)
{
  ol_model handle = OlApi().ol_model_from_json(U(AJson));
  if (!handle) throw EolError(OlLastError());
  return std::make_shared<TolRemoteModel>(handle, this, AName);
}

std::shared_ptr<TolRemoteModel> TolRemoteStore::ModelFromBytes(const QString& AName, const QByteArray& ABytes)
{
  ol_model handle = nullptr;
  // Empty data is not passed to the library; the handle stays null and the call ends in the
  // EolError below.
  if (!ABytes.isEmpty())
    handle = OlApi().ol_model_from_bytes(reinterpret_cast<const uint8_t*>(ABytes.constData()), int32_t(ABytes.size()));
  if (!handle) throw EolError(OlLastError());
  return std::make_shared<TolRemoteModel>(handle, this, AName);
}

std::shared_ptr<TolRemoteModel> TolRemoteStore::NewModel(const QString& AName, int32_t ADimension, int32_t AHidden)
{
  // A positive AHidden selects the network form of the model; zero or a negative value selects the
  // form that takes only a dimension.
  ol_model handle = AHidden > 0 ? OlApi().ol_model_create_net(ADimension, AHidden) : OlApi().ol_model_create(ADimension);
  if (!handle) throw EolError(OlLastError());
  return std::make_shared<TolRemoteModel>(handle, this, AName);
}

void TolRemoteStore::SaveModel(TolRemoteModel& AModel, const QString& ABaseVersion)
{
  if (OlApi().ol_model_save(FHandle, AModel.Handle(), U(AModel.Name()), U(ABaseVersion)) == 0)
    throw EolError(OlLastError());
}

void TolRemoteStore::DeleteModel(const QString& AName)
{
  if (OlApi().ol_store_delete_model(FHandle, U(AName)) == 0) throw EolError(OlLastError());
}

void TolRemoteStore::AddExample(TolRemoteModel& AModel, const TolFeatureList& AFeatures, const QString& AClassName,
                                double AWeight, const QString& ASource)
{
  // The set frees its library handle on scope exit, also when the failure below throws.
  TFeatureSet set(AFeatures);
  if (OlApi().ol_store_add_example(FHandle, AModel.Handle(), U(AModel.Name()), U(AClassName), set.Handle(), AWeight,
                                   U(ASource)) == 0)
    throw EolError(OlLastError());
}

int32_t TolRemoteStore::ExampleCount(const QString& AName)
{
  return OlApi().ol_store_example_count(FHandle, U(AName));
}

int32_t TolRemoteStore::Replay(TolRemoteModel& AModel, int32_t AEpochs)
{
  const int32_t n = OlApi().ol_store_replay(FHandle, AModel.Handle(), U(AModel.Name()), AEpochs);
  // Only a negative result is a failure; 0 is a valid answer and is returned as it is.
  if (n < 0) throw EolError(OlLastError());
  return n;
}

void TolRemoteStore::ClearExamples(const QString& AName) { OlApi().ol_store_clear_examples(FHandle, U(AName)); }

void TolRemoteStore::NotePrediction(const QString& AName, const QString& AClassName, bool ACorrected)
{
  OlApi().ol_store_note(FHandle, U(AName), U(AClassName), ACorrected ? 1 : 0);
}

QString TolRemoteStore::GetMeta(const QString& AKey, const QString& ADefault)
{
  const TolApi& api = OlApi();
  // Asks for the length alone first, so that a missing or empty value can be replaced by ADefault;
  // FetchText then runs its own two calls.
  const int32_t len = api.ol_store_get_meta(FHandle, U(AKey), nullptr, 0);
  if (len <= 0) return ADefault;
  return FetchText([&](char16_t* b, int32_t c) { return api.ol_store_get_meta(FHandle, U(AKey), b, c); });
}

void TolRemoteStore::SetMeta(const QString& AKey, const QString& AValue)
{
  OlApi().ol_store_set_meta(FHandle, U(AKey), U(AValue));
}

void TolRemoteStore::PutDocument(const QString& AKind, const QString& AKey, const QByteArray& AData)
{
  // An empty document is passed as a null pointer with size 0.
  const uint8_t* data = AData.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(AData.constData());
  if (OlApi().ol_store_put_doc(FHandle, U(AKind), U(AKey), data, int32_t(AData.size())) == 0)
    throw EolError(OlLastError());
}

// The length call separates three cases: negative gives false, 0 is an existing empty document,
// and a positive value sizes the buffer for the second call. AData is cleared at the start and
// after a failed second call, so false always comes with empty data.
bool TolRemoteStore::GetDocument(const QString& AKind, const QString& AKey, QByteArray& AData)
{
  AData.clear();
  const TolApi& api = OlApi();
  const int32_t n = api.ol_store_get_doc(FHandle, U(AKind), U(AKey), nullptr, 0);
  if (n < 0) return false;
  if (n == 0) return true;
  AData.resize(n);
  const int32_t got = api.ol_store_get_doc(FHandle, U(AKind), U(AKey), reinterpret_cast<uint8_t*>(AData.data()), n);
  if (got < 0) {
    AData.clear();
    return false;
  }
  if (got < n) AData.truncate(got);
  return true;
}

void TolRemoteStore::DeleteDocument(const QString& AKind, const QString& AKey)
{
  OlApi().ol_store_delete_doc(FHandle, U(AKind), U(AKey));
}

// The library returns one text with a line per document. Skipping empty parts makes an empty text
// an empty list, not a list with one empty name.
QStringList TolRemoteStore::ListDocuments(const QString& AKind)
{
  const TolApi& api = OlApi();
  const QString text = FetchText([&](char16_t* b, int32_t c) { return api.ol_store_list_docs(FHandle, U(AKind), b, c); });
  return text.split(u'\n', Qt::SkipEmptyParts);
}

// ------------------------------------------------------------------------------ model

TolRemoteModel::TolRemoteModel(ol_model AHandle, TolRemoteStore* AStore, const QString& AName)
    : FHandle(AHandle), FStore(AStore), FName(AName)
{
}

// The model owns its handle and frees it here; the store it points to is left alone.
TolRemoteModel::~TolRemoteModel()
{
  if (FHandle) OlApi().ol_model_free(FHandle);
}

TolPrediction TolRemoteModel::Predict(const TolFeatureList& AFeatures)
{
  TolPrediction result;
  const TolApi& api = OlApi();
  TFeatureSet set(AFeatures);
  char16_t best[kPredictCapacity] = {0};
  // A negative confidence signals failure, so it is checked before the name buffer is read.
  const double confidence = api.ol_predict(FHandle, set.Handle(), best, kPredictCapacity);
  if (confidence < 0) throw EolError(OlLastError());
  best[kPredictCapacity - 1] = 0;
  result.Confidence = confidence;
  result.Best = QString::fromUtf16(best);
  // The same feature set serves every class, so the scores belong to one input and follow the
  // order of ClassNames.
  for (const QString& name : ClassNames())
    result.Scores.push_back({name, api.ol_predict_prob(FHandle, set.Handle(), U(name))});
  return result;
}

void TolRemoteModel::Learn(const TolFeatureList& AFeatures, const QString& AClassName, double AWeight,
                           const QString& ASource)
{
  {
    // The inner block frees this set before AddExample builds its own from the same list. A failed
    // learning step throws here, before anything reaches the store.
    TFeatureSet set(AFeatures);
    if (OlApi().ol_learn(FHandle, set.Handle(), U(AClassName), AWeight) == 0) throw EolError(OlLastError());
  }
  // With automatic saving the example is recorded first and the changed model saved after it, with
  // an empty base version. A model without a store learns in memory only.
  if (FAutoSave && FStore) {
    FStore->AddExample(*this, AFeatures, AClassName, AWeight, ASource);
    FStore->SaveModel(*this, QString());
  }
}

std::vector<TolContribution> TolRemoteModel::Explain(const TolFeatureList& AFeatures, const QString& AClassName)
{
  std::vector<TolContribution> result;
  const TolApi& api = OlApi();
  QString text;
  {
    TFeatureSet set(AFeatures);
    text = FetchText([&](char16_t* b, int32_t c) { return api.ol_explain(FHandle, set.Handle(), U(AClassName), b, c); });
  }
  for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(u'\t');
    if (fields.size() < 4) continue;
    auto number = [&](const QString& AText) {
      bool ok = false;
      const double v = AText.toDouble(&ok);
      if (!ok) throw EolError(QStringLiteral("ombLearn: keine Zahl: ") + AText);
      return v;
    };
    result.push_back({fields[0], number(fields[1]), number(fields[2]), number(fields[3])});
  }
  return result;
}

QStringList TolRemoteModel::ClassNames()
{
  QStringList names;
  const TolApi& api = OlApi();
  const int32_t count = api.ol_model_class_count(FHandle);
  // Class indexes run from 0 to count - 1, and each name is fetched on its own.
  for (int32_t i = 0; i < count; ++i)
    names.append(FetchText([&](char16_t* b, int32_t c) { return api.ol_model_class_name(FHandle, i, b, c); }));
  return names;
}

// Ready means that at least one class is known; a null handle answers false without calling the
// library.
bool TolRemoteModel::Ready() { return FHandle && OlApi().ol_model_class_count(FHandle) > 0; }

int64_t TolRemoteModel::Steps() { return OlApi().ol_model_steps(FHandle); }

int32_t TolRemoteModel::Hidden() { return OlApi().ol_model_hidden(FHandle); }

QString TolRemoteModel::Version()
{
  const TolApi& api = OlApi();
  return FetchText([&](char16_t* b, int32_t c) { return api.ol_model_version(FHandle, b, c); });
}

void TolRemoteModel::SetVersion(const QString& AVersion) { OlApi().ol_model_set_version(FHandle, U(AVersion)); }

void TolRemoteModel::SetLearningRate(double ARate) { OlApi().ol_model_set_rate(FHandle, ARate); }

QString TolRemoteModel::ToJson()
{
  const TolApi& api = OlApi();
  return FetchText([&](char16_t* b, int32_t c) { return api.ol_model_to_json(FHandle, b, c); });
}

QByteArray TolRemoteModel::ToBytes()
{
  const TolApi& api = OlApi();
  return FetchBytes([&](uint8_t* b, int32_t c) { return api.ol_model_to_bytes(FHandle, b, c); });
}

void TolRemoteModel::Save(const QString& ABaseVersion)
{
  // Does nothing for a model that was created without a store.
  if (FStore) FStore->SaveModel(*this, ABaseVersion);
}
