#pragma once
// Format-style message building: FvFormat("Kein indirektes Objekt an Position %d.", {Pos}).
// Directives: %[index:][-][width][.precision]type with the types d u x X s f e g n p and %%.
//   d/u   integer; precision = minimum number of digits (zero padded)
//   x/X   hexadecimal (upper-case digits for both); precision = minimum digits
//   s     text; precision = maximum number of characters
//   f     fixed, precision decimals (default 2); e scientific; g shortest of 15 digits
//   n     like f with "," thousands separators
// "*" as width or precision takes the next argument. Numbers use "." as the decimal
// separator whatever the locale. A directive whose argument is missing or of the wrong kind
// raises Exception: that is a programming fault, not bad input.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

class TFvFormatArg {
public:
  TFvFormatArg(int v) : FValue(int64_t(v)) {}
  TFvFormatArg(long v) : FValue(int64_t(v)) {}
  TFvFormatArg(long long v) : FValue(int64_t(v)) {}
  TFvFormatArg(unsigned v) : FValue(uint64_t(v)) {}
  TFvFormatArg(unsigned long v) : FValue(uint64_t(v)) {}
  TFvFormatArg(unsigned long long v) : FValue(uint64_t(v)) {}
  TFvFormatArg(double v) : FValue(v) {}
  TFvFormatArg(const QString& v) : FValue(v) {}
  TFvFormatArg(const char* v) : FValue(QString::fromUtf8(v)) {}
  TFvFormatArg(QChar v) : FValue(QString(v)) {}

  const std::variant<int64_t, uint64_t, double, QString>& Value() const { return FValue; }

private:
  std::variant<int64_t, uint64_t, double, QString> FValue;
};

QString FvFormat(const QString& AFormat, std::initializer_list<TFvFormatArg> AArgs = {});
QString FvFormat(const char* AFormat, std::initializer_list<TFvFormatArg> AArgs = {});

// FormatFloat-style helper: AValue with exactly ADecimals decimals, "." separator.
QString FvFormatFixed(double AValue, int ADecimals);
