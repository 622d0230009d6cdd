#pragma once
// Ordered JSON values, their writer and an order-keeping reader.
//
// TFvJsonValue is a plain value (copyable, no sharing): objects keep their members in
// insertion order and may hold a key twice (lookups take the first), numbers keep the text
// they were read or written with, so a file read and written again keeps its key order and
// its number spellings. QJsonObject sorts its keys and cannot do either; code that only needs
// to look values up may keep reading with QJsonDocument.
//
// The writer produces compact output or one line per member with the indent asked for, and
// escapes every character outside ASCII as \uXXXX when asked. Nothing here raises except
// FvJsonParse (EFvJsonError with a German message) and the checked accessors named below.
// Values are used by one thread at a time; distinct values are independent.

#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>

FV_DECLARE_EXCEPTION(EFvJsonError, Exception);

enum class TFvJsonKind { jkNull, jkFalse, jkTrue, jkNumber, jkString, jkArray, jkObject };

struct TFvJsonMember;

class TFvJsonValue {
public:
  TFvJsonValue() = default;  // null

  static TFvJsonValue Null();
  static TFvJsonValue Bool(bool AValue);
  static TFvJsonValue Number(int64_t AValue);
  static TFvJsonValue Number(double AValue);  // NaN and infinities are written as null
  // A number given by its JSON text; raises EFvJsonError when the text is no JSON number.
  static TFvJsonValue NumberText(const QString& AText);
  static TFvJsonValue String(const QString& AValue);
  static TFvJsonValue Array();
  static TFvJsonValue Object();

  TFvJsonKind Kind() const noexcept { return FKind; }
  bool IsNull() const noexcept { return FKind == TFvJsonKind::jkNull; }
  bool IsBool() const noexcept { return FKind == TFvJsonKind::jkFalse || FKind == TFvJsonKind::jkTrue; }
  bool IsNumber() const noexcept { return FKind == TFvJsonKind::jkNumber; }
  bool IsString() const noexcept { return FKind == TFvJsonKind::jkString; }
  bool IsArray() const noexcept { return FKind == TFvJsonKind::jkArray; }
  bool IsObject() const noexcept { return FKind == TFvJsonKind::jkObject; }

  // Lenient accessors: the value when the kind fits, else the default.
  bool AsBool(bool ADefault = false) const noexcept;
  QString AsString(const QString& ADefault = {}) const;
  double AsDouble(double ADefault = 0) const noexcept;
  // The number's text when it is a number, else empty.
  QString NumberText() const { return IsNumber() ? FText : QString(); }
  // True only for a number written as a whole decimal (no fraction, no exponent) that fits.
  bool TryAsInt64(int64_t& AResult) const noexcept;
  bool TryAsInt32(int32_t& AResult) const noexcept;

  // Arrays (no effect / empty on other kinds; At raises EInternalError out of range).
  int Count() const noexcept;
  const TFvJsonValue& At(int AIndex) const;
  TFvJsonValue& At(int AIndex);
  void Append(TFvJsonValue AValue);

  // Objects. Keys compare exactly, case included.
  const std::vector<TFvJsonMember>& Members() const noexcept { return FMembers; }
  const TFvJsonValue* Find(const QString& AKey) const noexcept;  // first member of that name
  TFvJsonValue* Find(const QString& AKey) noexcept;
  void Add(const QString& AKey, TFvJsonValue AValue);  // appends, even when the key exists
  bool RemoveFirst(const QString& AKey);                 // false when there was none
  // Removes the first member of that name and appends the new one at the end.
  void Put(const QString& AKey, TFvJsonValue AValue);

  bool operator==(const TFvJsonValue& AOther) const;

private:
  TFvJsonKind FKind = TFvJsonKind::jkNull;
  QString FText;                        // string value or number text
  std::vector<TFvJsonValue> FItems;     // array items
  std::vector<TFvJsonMember> FMembers;  // object members in order
};

struct TFvJsonMember {
  QString Key;
  TFvJsonValue Value;
  bool operator==(const TFvJsonMember&) const = default;
};

// Defined here, where TFvJsonMember is complete (clang insists for the member vector).
inline TFvJsonValue TFvJsonValue::Null() { return TFvJsonValue(); }

struct TFvJsonWriteOptions {
  int Indent = 0;          // blanks per level; 0 writes everything on one line without blanks
  bool AsciiOnly = false;  // escape every character outside ASCII as \uXXXX
};

// The value as UTF-8 JSON text, without a byte-order mark or a final line break.
QByteArray FvJsonWrite(const TFvJsonValue& AValue, const TFvJsonWriteOptions& AOptions = {});

// Parses UTF-8 JSON text (a leading byte-order mark is skipped) into an ordered value.
// Raises EFvJsonError on malformed text, invalid UTF-8 or nesting deeper than AMaxDepth.
inline constexpr int kFvJsonMaxDepth = 256;
TFvJsonValue FvJsonParse(QByteArrayView AText, int AMaxDepth = kFvJsonMaxDepth);
