#pragma once
// The C interface of the learning library libombLearn.so, as the program binds it. Texts are
// NUL-terminated UTF-16 (char16_t) and never null. A text result is fetched in two calls: a
// null buffer and capacity 0 give its length without the terminator (0 or less: none), a
// buffer of length + 1 units receives it. Byte results likewise, with capacity = length.
// Handles are opaque; 0 or a null handle means failure and ol_last_error says why.
//
// The library's failure texts start with "ombLearn: ". Opening a store fails with one of the
// prefixes below, so that the program can tell a store in use from one it cannot read.

#include <cstdint>

inline constexpr int32_t kOlAbiVersion = 1;

// ol_store_open: another process (or handle) holds the store. Nothing is wrong with the file.
inline constexpr char16_t kOlErrLocked[] = u"ombLearn: Lernablage ist in Benutzung: ";
// ol_store_open: the file is a store, but of another key (another account or installation).
inline constexpr char16_t kOlErrWrongKey[] = u"ombLearn: falscher Schlüssel für die Lernablage: ";
// ol_store_open: the file is no readable store (truncated, altered, foreign).
inline constexpr char16_t kOlErrDamaged[] = u"ombLearn: Lernablage beschädigt: ";

extern "C" {
typedef struct ol_store_s* ol_store;
typedef struct ol_model_s* ol_model;
typedef struct ol_features_s* ol_features;

int32_t ol_abi(void);
int32_t ol_last_error(char16_t* buffer, int32_t capacity);
ol_store ol_store_open(const char16_t* file_name, const char16_t* password, const char16_t* installation);
void ol_store_close(ol_store store);
int32_t ol_store_get_meta(ol_store store, const char16_t* key, char16_t* buffer, int32_t capacity);
void ol_store_set_meta(ol_store store, const char16_t* key, const char16_t* value);
int32_t ol_store_delete_model(ol_store store, const char16_t* model_name);
int32_t ol_store_add_example(ol_store store, ol_model model, const char16_t* model_name, const char16_t* class_name,
                             ol_features features, double weight, const char16_t* source);
int32_t ol_store_example_count(ol_store store, const char16_t* model_name);
int32_t ol_store_replay(ol_store store, ol_model model, const char16_t* model_name, int32_t epochs);
void ol_store_clear_examples(ol_store store, const char16_t* model_name);
void ol_store_note(ol_store store, const char16_t* model_name, const char16_t* class_name, uint8_t corrected);
int32_t ol_store_put_doc(ol_store store, const char16_t* kind, const char16_t* key, const uint8_t* data, int32_t count);
int32_t ol_store_get_doc(ol_store store, const char16_t* kind, const char16_t* key, uint8_t* buffer, int32_t capacity);
void ol_store_delete_doc(ol_store store, const char16_t* kind, const char16_t* key);
int32_t ol_store_list_docs(ol_store store, const char16_t* kind, char16_t* buffer, int32_t capacity);
ol_model ol_model_create(int32_t dimension);
ol_model ol_model_create_net(int32_t dimension, int32_t hidden);
int32_t ol_model_hidden(ol_model model);
void ol_model_free(ol_model model);
ol_model ol_model_load(ol_store store, const char16_t* model_name);
int32_t ol_model_save(ol_store store, ol_model model, const char16_t* model_name, const char16_t* base_version);
ol_model ol_model_from_json(const char16_t* json);
int32_t ol_model_to_json(ol_model model, char16_t* buffer, int32_t capacity);
ol_model ol_model_from_bytes(const uint8_t* data, int32_t count);
int32_t ol_model_to_bytes(ol_model model, uint8_t* buffer, int32_t capacity);
int32_t ol_model_class_count(ol_model model);
int32_t ol_model_class_name(ol_model model, int32_t index, char16_t* buffer, int32_t capacity);
int64_t ol_model_steps(ol_model model);
int32_t ol_model_version(ol_model model, char16_t* buffer, int32_t capacity);
void ol_model_set_version(ol_model model, const char16_t* version);
void ol_model_set_rate(ol_model model, double rate);
ol_features ol_features_create(void);
void ol_features_free(ol_features features);
void ol_features_clear(ol_features features);
void ol_features_add(ol_features features, const char16_t* key, double value);
double ol_predict(ol_model model, ol_features features, char16_t* buffer, int32_t capacity);
double ol_predict_prob(ol_model model, ol_features features, const char16_t* class_name);
int32_t ol_learn(ol_model model, ol_features features, const char16_t* class_name, double weight);
int32_t ol_explain(ol_model model, ol_features features, const char16_t* class_name, char16_t* buffer, int32_t capacity);
}
