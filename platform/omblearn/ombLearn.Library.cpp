// The stand-in learning library: the exported C interface over TolClassifier models and the
// encrypted store file. No C++ exception leaves an export: each one catches, records the
// message for ol_last_error (per thread) and reports failure the interface's way.

#include "platform/learn/ombLearn.Model.h"
#include "platform/omblearn/ombLearn.Abi.h"
#include "platform/omblearn/ombLearn.StoreFile.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

// C linkage keeps the exported names unmangled, and default visibility keeps them in the symbol
// table even when a build hides symbols by default.
#define OL_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef OL_ABI_NUMBER
// A build can set another number from outside; the default has to stay equal to kOlAbiVersion,
// against which the program can compare the result of ol_abi.
#define OL_ABI_NUMBER 1
#endif

struct ol_store_s {
  // The handle owns the store, so deleting the handle runs the destructor of TolStoreFile and
  // thereby gives up the lock.
  std::unique_ptr<TolStoreFile> File;
};
struct ol_model_s {
  TolClassifier Model;
};
struct ol_features_s {
  TolFeatureList List;
};

namespace {

// Holds the text of the latest failure of this thread, so it has to be fetched on the thread that
// made the failing call. A successful call such as ol_learn leaves an older text in place; the
// text therefore means something only right after a call has reported failure.
thread_local QString tLastError;

void Fail(const QString& AText) { tLastError = AText; }

// A null pointer becomes an empty string, so the exports pass their text arguments through here
// without testing them first.
QString Text(const char16_t* AText) { return AText ? QString::fromUtf16(AText) : QString(); }

// Returns the full length even when the text was cut, so a caller can detect a short buffer. For
// "abc", capacity 4 receives everything, while capacity 3 receives "ab" and the terminator; both
// calls return 3.
int32_t PutText(const QString& AText, char16_t* ABuffer, int32_t ACapacity)
{
  // The ceiling is one below INT32_MAX so that the caller can still compute length + 1 in an
  // int32_t.
  const int32_t len = int32_t(std::min<qsizetype>(AText.size(), INT32_MAX - 1));
  if (ABuffer && ACapacity > 0) {
    const int32_t n = std::min(len, ACapacity - 1);
    std::memcpy(ABuffer, AText.utf16(), size_t(n) * sizeof(char16_t));
    ABuffer[n] = 0;
  }
  return len;
}

// Unlike PutText, a call with a buffer returns the number of bytes copied, not the full length.
// With 10 bytes of data, a null buffer gives 10 and a buffer of capacity 4 gives 4, with no
// terminator added.
int32_t PutBytes(const QByteArray& AData, uint8_t* ABuffer, int32_t ACapacity)
{
  const int32_t len = int32_t(std::min<qsizetype>(AData.size(), INT32_MAX));
  if (!ABuffer || ACapacity <= 0) return len;
  const int32_t n = std::min(len, ACapacity);
  std::memcpy(ABuffer, AData.constData(), size_t(n));
  return n;
}

// Runs AWork; any exception becomes the last error and AFailed is returned.
template <typename T, typename F>
T Guard(T AFailed, F&& AWork) noexcept
{
  // Since Guard is noexcept, an exception thrown inside one of the handlers ends the process
  // instead of unwinding into the C caller.
  try {
    return AWork();
  } catch (const Exception& e) {
    Fail(e.Message());
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, the base class of bad_alloc, or
    // it would never be reached. The literal is static data, so reporting exhausted memory needs
    // no new text buffer.
    Fail(QStringLiteral("ombLearn: Speicher erschöpft"));
  } catch (const std::exception& e) {
    Fail(QStringLiteral("ombLearn: ") + QString::fromLocal8Bit(e.what()));
  } catch (...) {
    Fail(QStringLiteral("ombLearn: unbekannter Fehler"));
  }
  return AFailed;
}

bool NeedStore(ol_store AStore)
{
  if (AStore && AStore->File) return true;
  Fail(QStringLiteral("ombLearn: keine Lernablage"));
  return false;
}

bool NeedModel(ol_model AModel)
{
  if (AModel) return true;
  Fail(QStringLiteral("ombLearn: kein Modell"));
  return false;
}

// A null handle counts as an empty feature list. The empty list is static because callers receive
// a reference that must outlive this call.
const TolFeatureList& Features(ol_features AFeatures)
{
  static const TolFeatureList kEmpty;
  return AFeatures ? AFeatures->List : kEmpty;
}

// Persists after a change; on failure AUndo puts the change back, so memory and file agree.
template <typename F>
int32_t Commit(ol_store AStore, F&& AUndo)
{
  QString error;
  // Persist rewrites the whole store, not just the changed entry, so the cost of each small change
  // grows with everything the store holds.
  if (AStore->File->Persist(error)) return 1;
  AUndo();
  Fail(error);
  return 0;
}

ol_model NewModel(int32_t ADimension, int32_t AHidden)
{
  // The product is formed in 64 bits because two int32_t factors could overflow before the
  // comparison. With AHidden 0 there is no product to limit, and only the dimension is checked.
  if (ADimension <= 0 || ADimension > kOlMaxDimension || AHidden < 0 || AHidden > kOlMaxHidden ||
      (AHidden > 0 && int64_t(ADimension) * AHidden > kOlMaxWeights)) {
    Fail(QStringLiteral("ombLearn: Modellgröße unzulässig"));
    return nullptr;
  }
  return new ol_model_s{TolClassifier(ADimension, AHidden)};
}

}  // namespace

OL_EXPORT int32_t ol_abi(void) { return OL_ABI_NUMBER; }

// Reading does not clear the text, which lets the caller ask for the length first and fetch the
// same text with a second call.
OL_EXPORT int32_t ol_last_error(char16_t* buffer, int32_t capacity)
{
  return Guard<int32_t>(0, [&] { return PutText(tLastError, buffer, capacity); });
}

OL_EXPORT ol_store ol_store_open(const char16_t* file_name, const char16_t* password, const char16_t* installation)
{
  (void)installation;  // the password alone keys the store
  return Guard<ol_store>(nullptr, [&]() -> ol_store {
    QString error;
    std::unique_ptr<TolStoreFile> file = TolStoreFile::Open(Text(file_name), Text(password), error);
    if (!file) {
      Fail(error);
      return nullptr;
    }
    // Clears what an earlier failure on this thread left behind, so a successful open is not
    // followed by an old message.
    tLastError.clear();
    return new ol_store_s{std::move(file)};
  });
}

// Nothing is written here, because each changing export has already persisted its change. Deleting
// a null handle does nothing.
OL_EXPORT void ol_store_close(ol_store store) { delete store; }

// An absent key and a key with an empty value both give 0.
OL_EXPORT int32_t ol_store_get_meta(ol_store store, const char16_t* key, char16_t* buffer, int32_t capacity)
{
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedStore(store)) return 0;
    const auto it = store->File->Meta.find(Text(key));
    return it == store->File->Meta.end() ? 0 : PutText(it->second, buffer, capacity);
  });
}

// An empty value is stored as an entry and does not remove the key. The undo therefore needs the
// flag as well as the old text: without it, a key that was absent before would come back as an
// empty entry.
OL_EXPORT void ol_store_set_meta(ol_store store, const char16_t* key, const char16_t* value)
{
  Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedStore(store)) return 0;
    const QString k = Text(key);
    auto& meta = store->File->Meta;
    const auto old = meta.find(k);
    const bool had = old != meta.end();
    const QString before = had ? old->second : QString();
    meta[k] = Text(value);
    return Commit(store, [&] {
      if (had) meta[k] = before;
      else meta.erase(k);
    });
  });
}

// Succeeds without touching the file when there is neither a model nor an example list of that
// name. Notes and documents are left alone.
OL_EXPORT int32_t ol_store_delete_model(ol_store store, const char16_t* model_name)
{
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedStore(store)) return 0;
    const QString name = Text(model_name);
    auto& models = store->File->Models;
    auto& examples = store->File->Examples;
    const auto m = models.find(name);
    const auto e = examples.find(name);
    if (m == models.end() && e == examples.end()) return 1;
    // A deleted model takes its examples along: forgetting means forgetting both.
    std::optional<TolStoredModel> oldModel;
    std::optional<std::vector<TolStoredExample>> oldExamples;
    if (m != models.end()) {
      // Moving the old content out avoids copying a possibly large stream. The optional also
      // records whether there was an entry at all, so the undo restores just what existed.
      oldModel = std::move(m->second);
      models.erase(m);
    }
    if (e != examples.end()) {
      oldExamples = std::move(e->second);
      examples.erase(e);
    }
    return Commit(store, [&] {
      if (oldModel) models[name] = std::move(*oldModel);
      if (oldExamples) examples[name] = std::move(*oldExamples);
    });
  });
}

// Only records the example; no model learns from it here. ol_store_replay later feeds the recorded
// list to a model.
OL_EXPORT int32_t ol_store_add_example(ol_store store, ol_model model, const char16_t* model_name,
                                       const char16_t* class_name, ol_features features, double weight,
                                       const char16_t* source)
{
  (void)model;
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedStore(store)) return 0;
    TolStoredExample e;
    e.ClassName = Text(class_name);
    e.Weight = weight;
    e.Source = Text(source);
    for (const TolFeature& f : Features(features)) e.Features.emplace_back(f.Key, f.Value);
    std::vector<TolStoredExample>& list = store->File->Examples[Text(model_name)];
    list.push_back(std::move(e));
    return Commit(store, [&] { list.pop_back(); });
  });
}

OL_EXPORT int32_t ol_store_example_count(ol_store store, const char16_t* model_name)
{
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedStore(store)) return 0;
    const auto it = store->File->Examples.find(Text(model_name));
    return it == store->File->Examples.end() ? 0 : int32_t(std::min<size_t>(it->second.size(), INT32_MAX));
  });
}

// Rebuilds training examples from the stored keys and values and trains the given model in memory.
// The store is not changed, so the result lasts only if ol_model_save follows. It returns -1 on
// failure and 0 when there is nothing to train.
OL_EXPORT int32_t ol_store_replay(ol_store store, ol_model model, const char16_t* model_name, int32_t epochs)
{
  return Guard<int32_t>(-1, [&]() -> int32_t {
    if (!NeedStore(store) || !NeedModel(model)) return -1;
    const auto it = store->File->Examples.find(Text(model_name));
    if (it == store->File->Examples.end() || it->second.empty() || epochs <= 0) return 0;
    std::vector<TolExample> examples;
    examples.reserve(it->second.size());
    for (const TolStoredExample& s : it->second) {
      auto list = std::make_shared<TolFeatureList>();
      list->reserve(s.Features.size());
      for (const auto& [key, value] : s.Features) list->push_back(OlFeature(key, value));
      examples.push_back(OlExample(std::move(list), s.ClassName, s.Weight, s.Source));
    }
    model->Model.Train(examples, epochs, 1);
    // Counts the examples, not the training passes: 40 examples over 5 epochs give 40.
    return int32_t(std::min<size_t>(examples.size(), INT32_MAX));
  });
}

OL_EXPORT void ol_store_clear_examples(ol_store store, const char16_t* model_name)
{
  Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedStore(store)) return 0;
    auto& examples = store->File->Examples;
    const auto it = examples.find(Text(model_name));
    if (it == examples.end()) return 1;
    // Copied before the erase, because the undo needs the key after the map entry that held it is
    // gone.
    const QString name = it->first;
    std::vector<TolStoredExample> old = std::move(it->second);
    examples.erase(it);
    return Commit(store, [&] { examples[name] = std::move(old); });
  });
}

// Count rises with every note that is persisted, Corrected only with those flagged as corrected.
// Two notes for one pair, one of them flagged, raise Count by 2 and Corrected by 1.
OL_EXPORT void ol_store_note(ol_store store, const char16_t* model_name, const char16_t* class_name, uint8_t corrected)
{
  Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedStore(store)) return 0;
    TolNote& note = store->File->Notes[{Text(model_name), Text(class_name)}];
    const TolNote before = note;
    ++note.Count;
    if (corrected) ++note.Corrected;
    return Commit(store, [&] { note = before; });
  });
}

// A count of 0 is valid even with null data and stores an empty document, which ol_store_get_doc
// reports as 0 bytes, unlike an absent one.
OL_EXPORT int32_t ol_store_put_doc(ol_store store, const char16_t* kind, const char16_t* key, const uint8_t* data,
                                   int32_t count)
{
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedStore(store)) return 0;
    if (count < 0 || (count > 0 && !data)) {
      Fail(QStringLiteral("ombLearn: Dokument ungültig"));
      return 0;
    }
    const std::pair<QString, QString> id{Text(kind), Text(key)};
    auto& docs = store->File->Documents;
    const auto old = docs.find(id);
    const bool had = old != docs.end();
    const QByteArray before = had ? old->second : QByteArray();
    // This QByteArray constructor copies the bytes, so the caller may reuse its buffer as soon as
    // the call returns.
    docs[id] = count > 0 ? QByteArray(reinterpret_cast<const char*>(data), count) : QByteArray();
    return Commit(store, [&] {
      if (had) docs[id] = before;
      else docs.erase(id);
    });
  });
}

OL_EXPORT int32_t ol_store_get_doc(ol_store store, const char16_t* kind, const char16_t* key, uint8_t* buffer,
                                   int32_t capacity)
{
  return Guard<int32_t>(-1, [&]() -> int32_t {
    if (!NeedStore(store)) return -1;
    const auto it = store->File->Documents.find({Text(kind), Text(key)});
    if (it == store->File->Documents.end()) {
      // Absence and failure both return -1. Emptying the error text tells them apart:
      // ol_last_error then gives length 0 for an absent document.
      Fail(QString());
      return -1;
    }
    return PutBytes(it->second, buffer, capacity);
  });
}

// A document that is not there is left at that, without rewriting the file.
OL_EXPORT void ol_store_delete_doc(ol_store store, const char16_t* kind, const char16_t* key)
{
  Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedStore(store)) return 0;
    const std::pair<QString, QString> id{Text(kind), Text(key)};
    auto& docs = store->File->Documents;
    const auto it = docs.find(id);
    if (it == docs.end()) return 1;
    QByteArray before = it->second;
    docs.erase(it);
    return Commit(store, [&] { docs[id] = before; });
  });
}

// Returns the keys of one kind in map order, joined by newlines: the keys "a" and "b" give a text
// of length 3.
OL_EXPORT int32_t ol_store_list_docs(ol_store store, const char16_t* kind, char16_t* buffer, int32_t capacity)
{
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedStore(store)) return 0;
    const QString k = Text(kind);
    QString keys;
    // The pairs are ordered by kind first, so the keys of one kind lie next to each other. The
    // loop starts at the first of them and stops at the next kind instead of walking through all
    // documents.
    for (auto it = store->File->Documents.lower_bound({k, QString()});
         it != store->File->Documents.end() && it->first.first == k; ++it) {
      if (!keys.isEmpty()) keys += u'\n';
      keys += it->first.second;
    }
    return PutText(keys, buffer, capacity);
  });
}

OL_EXPORT ol_model ol_model_create(int32_t dimension)
{
  return Guard<ol_model>(nullptr, [&] { return NewModel(dimension, 0); });
}

OL_EXPORT ol_model ol_model_create_net(int32_t dimension, int32_t hidden)
{
  return Guard<ol_model>(nullptr, [&] { return NewModel(dimension, hidden); });
}

OL_EXPORT int32_t ol_model_hidden(ol_model model) { return model ? model->Model.Hidden() : 0; }

OL_EXPORT void ol_model_free(ol_model model) { delete model; }

// Null has two meanings here: with an empty error text the model is not in the store, with a
// message the load failed.
OL_EXPORT ol_model ol_model_load(ol_store store, const char16_t* model_name)
{
  return Guard<ol_model>(nullptr, [&]() -> ol_model {
    if (!NeedStore(store)) return nullptr;
    const auto it = store->File->Models.find(Text(model_name));
    if (it == store->File->Models.end()) {
      tLastError.clear();  // absent is no failure
      return nullptr;
    }
    // The size 1 and 0 only serves to construct an object for LoadFromBytes to fill. Until release
    // hands it to the caller, the unique_ptr frees it should loading throw.
    auto model = std::make_unique<ol_model_s>(ol_model_s{TolClassifier(1, 0)});
    model->Model.LoadFromBytes(it->second.Stream);
    return model.release();
  });
}

// Stores a snapshot of the model; what it learns afterwards stays in memory until the next save.
// The base version is kept beside the stream.
OL_EXPORT int32_t ol_model_save(ol_store store, ol_model model, const char16_t* model_name,
                                const char16_t* base_version)
{
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedStore(store) || !NeedModel(model)) return 0;
    const QString name = Text(model_name);
    auto& models = store->File->Models;
    const auto old = models.find(name);
    std::optional<TolStoredModel> before;
    // The previous entry is copied before it is overwritten, as the undo must bring back both its
    // stream and its base version.
    if (old != models.end()) before = old->second;
    models[name] = TolStoredModel{model->Model.SaveToBytes(), Text(base_version)};
    return Commit(store, [&] {
      if (before) models[name] = std::move(*before);
      else models.erase(name);
    });
  });
}

OL_EXPORT ol_model ol_model_from_json(const char16_t* json)
{
  return Guard<ol_model>(nullptr, [&] {
    auto model = std::make_unique<ol_model_s>(ol_model_s{TolClassifier(1, 0)});
    model->Model.LoadFromJson(Text(json));
    return model.release();
  });
}

// Both calls of a two-call fetch build the JSON anew, so the model must not change in between, or
// the length from the first call may no longer fit.
OL_EXPORT int32_t ol_model_to_json(ol_model model, char16_t* buffer, int32_t capacity)
{
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedModel(model)) return 0;
    return PutText(model->Model.ToJson(), buffer, capacity);
  });
}

OL_EXPORT ol_model ol_model_from_bytes(const uint8_t* data, int32_t count)
{
  return Guard<ol_model>(nullptr, [&]() -> ol_model {
    if (!data || count <= 0) {
      Fail(QStringLiteral("ombLearn: keine Modelldaten"));
      return nullptr;
    }
    auto model = std::make_unique<ol_model_s>(ol_model_s{TolClassifier(1, 0)});
    model->Model.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), count));
    return model.release();
  });
}

// The model is serialised on each call, and a buffer that is too small receives only the leading
// bytes. Keep the model unchanged between the length call and the fetch.
OL_EXPORT int32_t ol_model_to_bytes(ol_model model, uint8_t* buffer, int32_t capacity)
{
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedModel(model)) return 0;
    return PutBytes(model->Model.SaveToBytes(), buffer, capacity);
  });
}

OL_EXPORT int32_t ol_model_class_count(ol_model model) { return model ? model->Model.ClassCount() : 0; }

// Valid indexes run from 0 to ol_model_class_count - 1; any other index, or a null model, gives
// -1.
OL_EXPORT int32_t ol_model_class_name(ol_model model, int32_t index, char16_t* buffer, int32_t capacity)
{
  return Guard<int32_t>(-1, [&]() -> int32_t {
    if (!NeedModel(model) || index < 0 || index >= model->Model.ClassCount()) return -1;
    return PutText(model->Model.ClassNames().at(index), buffer, capacity);
  });
}

OL_EXPORT int64_t ol_model_steps(ol_model model) { return model ? model->Model.Steps() : 0; }

OL_EXPORT int32_t ol_model_version(ol_model model, char16_t* buffer, int32_t capacity)
{
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedModel(model)) return 0;
    return PutText(model->Model.Version(), buffer, capacity);
  });
}

OL_EXPORT void ol_model_set_version(ol_model model, const char16_t* version)
{
  Guard<int32_t>(0, [&] {
    if (model) model->Model.SetVersion(Text(version));
    return 1;
  });
}

OL_EXPORT void ol_model_set_rate(ol_model model, double rate)
{
  if (model) model->Model.SetLearningRate(rate);
}

// The new list is empty and belongs to the caller, who returns it through ol_features_free.
OL_EXPORT ol_features ol_features_create(void)
{
  return Guard<ol_features>(nullptr, [] { return new ol_features_s(); });
}

OL_EXPORT void ol_features_free(ol_features features) { delete features; }

#ifndef OL_OMIT_FEATURES_CLEAR
// Empties the list but keeps the handle, so one handle can serve many predictions. A build with
// OL_OMIT_FEATURES_CLEAR lacks this symbol although the header declares it.
OL_EXPORT void ol_features_clear(ol_features features)
{
  if (features) features->List.clear();
}
#endif

// Appends without looking for the key, so a key added twice stands in the list twice.
OL_EXPORT void ol_features_add(ol_features features, const char16_t* key, double value)
{
  Guard<int32_t>(0, [&] {
    if (features) features->List.push_back(OlFeature(Text(key), value));
    return 1;
  });
}

// The return value is the confidence, with -1 for failure, so the length of the class name is not
// reported. The buffer has to be large enough for the longest class name plus the terminator from
// the start.
OL_EXPORT double ol_predict(ol_model model, ol_features features, char16_t* buffer, int32_t capacity)
{
  return Guard<double>(-1, [&]() -> double {
    if (!NeedModel(model)) return -1;
    const TolPrediction p = model->Model.Predict(Features(features));
    PutText(p.Best, buffer, capacity);
    return p.Confidence;
  });
}

// Runs a full prediction for one class, so asking for several classes repeats the work each time.
// A failure gives 0.
OL_EXPORT double ol_predict_prob(ol_model model, ol_features features, const char16_t* class_name)
{
  return Guard<double>(0, [&]() -> double {
    if (!NeedModel(model)) return 0;
    return model->Model.Predict(Features(features)).Probability(Text(class_name));
  });
}

// Changes the model in memory only. It neither records the example nor saves the model;
// ol_store_add_example and ol_model_save do that.
OL_EXPORT int32_t ol_learn(ol_model model, ol_features features, const char16_t* class_name, double weight)
{
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedModel(model)) return 0;
    model->Model.Learn(Features(features), Text(class_name), weight);
    return 1;
  });
}

// Gives one line per contribution, with key, value, weight and contribution separated by tabs.
OL_EXPORT int32_t ol_explain(ol_model model, ol_features features, const char16_t* class_name, char16_t* buffer,
                             int32_t capacity)
{
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!NeedModel(model)) return 0;
    QString text;
    for (const TolContribution& c : model->Model.Explain(Features(features), Text(class_name))) {
      if (!text.isEmpty()) text += u'\n';
      // 17 significant digits let a double be read back exactly; 0.1 appears as
      // 0.10000000000000001. QString::number writes a decimal point whatever the locale.
      text += c.Key + u'\t' + QString::number(c.Value, 'g', 17) + u'\t' + QString::number(c.Weight, 'g', 17) +
              u'\t' + QString::number(c.Contribution, 'g', 17);
    }
    return PutText(text, buffer, capacity);
  });
}
