#include "platform/rtl/FvRtl.Format.h"

#include "platform/rtl/FvRtl.Exception.h"

#include <cmath>
#include <vector>

namespace {

[[noreturn]] void BadFormat(const QString& AFormat)
{
  throw Exception(QStringLiteral("Format \"%1\" ungültig oder mit den Argumenten nicht verträglich.").arg(AFormat));
}

QString Digits(uint64_t AValue, int ABase, int AMinDigits)
{
  QString s = QString::number(AValue, ABase).toUpper();
  if (s.size() < AMinDigits) s.prepend(QString(AMinDigits - s.size(), QLatin1Char('0')));
  return s;
}

QString GroupThousands(const QString& AFixed)
{
  const qsizetype dot = AFixed.indexOf(QLatin1Char('.'));
  const qsizetype intEnd = dot < 0 ? AFixed.size() : dot;
  const qsizetype intStart = AFixed.startsWith(QLatin1Char('-')) ? 1 : 0;
  QString out = AFixed.left(intStart);
  for (qsizetype i = intStart; i < intEnd; ++i) {
    out += AFixed[i];
    const qsizetype left = intEnd - i - 1;
    if (left > 0 && left % 3 == 0) out += QLatin1Char(',');
  }
  out += AFixed.mid(intEnd);
  return out;
}

bool AsDouble(const TFvFormatArg& A, double& D)
{
  const auto& v = A.Value();
  if (auto p = std::get_if<double>(&v)) { D = *p; return true; }
  if (auto p = std::get_if<int64_t>(&v)) { D = double(*p); return true; }
  if (auto p = std::get_if<uint64_t>(&v)) { D = double(*p); return true; }
  return false;
}

} // namespace

QString FvFormatFixed(double AValue, int ADecimals)
{
  if (std::isnan(AValue)) return QStringLiteral("NAN");
  if (std::isinf(AValue)) return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  QString s = QString::number(AValue, 'f', ADecimals);
  // "-0.00" reads as a fault to users; a value that rounds to zero has no sign.
  if (s.startsWith(QLatin1Char('-')) && s.mid(1).count(QLatin1Char('0')) + s.count(QLatin1Char('.')) == s.size() - 1)
    s.remove(0, 1);
  return s;
}

QString FvFormat(const char* AFormat, std::initializer_list<TFvFormatArg> AArgs)
{
  return FvFormat(QString::fromUtf8(AFormat), AArgs);
}

QString FvFormat(const QString& AFormat, std::initializer_list<TFvFormatArg> AArgs)
{
  const std::vector<TFvFormatArg> args(AArgs);
  size_t next = 0;
  QString out;
  out.reserve(AFormat.size() + 16 * qsizetype(args.size()));
  const qsizetype n = AFormat.size();
  auto readInt = [&](qsizetype& i, int& value) {
    bool any = false;
    value = 0;
    if (i < n && AFormat[i] == QLatin1Char('*')) {
      if (next >= args.size()) BadFormat(AFormat);
      auto p = std::get_if<int64_t>(&args[next++].Value());
      if (!p) BadFormat(AFormat);
      value = int(*p);
      ++i;
      return true;
    }
    while (i < n && AFormat[i].isDigit()) {
      value = value * 10 + AFormat[i].digitValue();
      if (value > 10000) BadFormat(AFormat);
      ++i;
      any = true;
    }
    return any;
  };

  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = AFormat[i];
    if (c != QLatin1Char('%')) { out += c; continue; }
    if (++i >= n) BadFormat(AFormat);
    if (AFormat[i] == QLatin1Char('%')) { out += QLatin1Char('%'); continue; }

    // Optional argument index "N:".
    {
      qsizetype j = i;
      int index = 0;
      while (j < n && AFormat[j].isDigit() && index < 10000) index = index * 10 + AFormat[j++].digitValue();
      if (j > i && j < n && AFormat[j] == QLatin1Char(':')) {
        next = size_t(index);
        i = j + 1;
      }
    }
    bool leftAlign = false;
    if (i < n && AFormat[i] == QLatin1Char('-')) { leftAlign = true; ++i; }
    int width = 0;
    readInt(i, width);
    int prec = -1;
    if (i < n && AFormat[i] == QLatin1Char('.')) {
      ++i;
      readInt(i, prec);
    }
    if (i >= n || next >= args.size()) BadFormat(AFormat);
    const TFvFormatArg& arg = args[next++];
    const auto& v = arg.Value();
    QString piece;
    switch (AFormat[i].toLower().unicode()) {
      case 'd':
      case 'u': {
        if (auto p = std::get_if<int64_t>(&v)) {
          const bool neg = *p < 0;
          const uint64_t mag = neg ? uint64_t(0) - uint64_t(*p) : uint64_t(*p);
          piece = (neg ? QStringLiteral("-") : QString()) + Digits(mag, 10, prec);
        } else if (auto q = std::get_if<uint64_t>(&v)) {
          piece = Digits(*q, 10, prec);
        } else {
          BadFormat(AFormat);
        }
        break;
      }
      case 'x': {
        if (auto p = std::get_if<int64_t>(&v)) piece = Digits(uint64_t(*p), 16, prec);
        else if (auto q = std::get_if<uint64_t>(&v)) piece = Digits(*q, 16, prec);
        else BadFormat(AFormat);
        break;
      }
      case 'p': {
        if (auto q = std::get_if<uint64_t>(&v)) piece = Digits(*q, 16, 16);
        else if (auto p = std::get_if<int64_t>(&v)) piece = Digits(uint64_t(*p), 16, 16);
        else BadFormat(AFormat);
        break;
      }
      case 's': {
        auto p = std::get_if<QString>(&v);
        if (!p) BadFormat(AFormat);
        piece = prec >= 0 ? p->left(prec) : *p;
        break;
      }
      case 'f':
      case 'n':
      case 'e':
      case 'g': {
        double d = 0;
        if (!AsDouble(arg, d)) BadFormat(AFormat);
        const char t = char(AFormat[i].toLower().unicode());
        if (t == 'f') piece = FvFormatFixed(d, prec < 0 ? 2 : prec);
        else if (t == 'n') piece = GroupThousands(FvFormatFixed(d, prec < 0 ? 2 : prec));
        else if (t == 'e') piece = QString::number(d, 'E', prec < 0 ? 14 : std::max(prec - 1, 0));
        else piece = QString::number(d, 'g', prec < 0 ? 15 : prec);
        break;
      }
      default:
        BadFormat(AFormat);
    }
    if (piece.size() < width) {
      const QString pad(width - piece.size(), QLatin1Char(' '));
      piece = leftAlign ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}
