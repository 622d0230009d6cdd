/*
 * Converts dates, decimals, note texts and Base64 between their text forms and the values the
 * model holds. Reading a date cuts digit groups out by position, turns a malformed group into 0
 * and leaves it to the final calendar check to refuse that 0; both date writers go through one
 * formatter. The Base64 decoder classifies characters by table, takes clean groups of four at once
 * and falls back to single characters around blanks and padding. The functions keep no state
 * between calls.
 */
#include "einvoice/model/ombEInvoice.Util.h"

#include "platform/rtl/FvRtl.DateTime.h"

#include <QDate>
#include <array>
#include <cstdint>
#include <cmath>

namespace {

// Integer of a short text: an optional sign and ASCII digits; 0 for anything else.
int IntOrZero(QStringView AText)
{
  qsizetype i = 0;
  bool negative = false;
  if (i < AText.size() && (AText[i] == u'+' || AText[i] == u'-')) {
    negative = AText[i] == u'-';
    ++i;
  }
  // Catches the empty text and a lone sign, which the loop would otherwise pass over without
  // seeing a digit.
  if (i == AText.size()) return 0;
  int value = 0;
  for (; i < AText.size(); ++i) {
    const char16_t c = AText[i].unicode();
    if (c < u'0' || c > u'9') return 0;
    value = value * 10 + (c - u'0');  // at most four digits: no overflow
  }
  return negative ? -value : value;
}

bool IsBlank(QChar C) { return C.unicode() <= 0x20; }

QString FormatDate(double ADate, const QString& AFormat)
{
  if (ADate == 0) return QString();
  const QDate date = FvDateOf(ADate);  // invalid for NaN, infinities and absurd values
  return date.isValid() ? date.toString(AFormat) : QString();
}

}  // namespace

double EiIsoToDate(const QString& AText)
{
  qsizetype b = 0, e = AText.size();
  while (b < e && IsBlank(AText[b])) ++b;
  while (e > b && IsBlank(AText[e - 1])) --e;
  const QStringView t = QStringView(AText).mid(b, e - b);

  int year = 0, month = 0, day = 0;
  // The dashed form must be tried first, because it starts with a digit too: read as compact,
  // "2024-03-15" would give the month "-0" and the day "3-", both 0, and be refused.
  if (t.size() >= 10 && t[4] == u'-' && t[7] == u'-') {
    year = IntOrZero(t.mid(0, 4));
    month = IntOrZero(t.mid(5, 2));
    day = IntOrZero(t.mid(8, 2));
  } else if (t.size() >= 8 && t[0] >= u'0' && t[0] <= u'9') {
    year = IntOrZero(t.mid(0, 4));
    month = IntOrZero(t.mid(4, 2));
    day = IntOrZero(t.mid(6, 2));
  } else {
    return 0;
  }
  // A group that was not a number arrives here as 0, so month 0 or day 0 is refused together with
  // real but impossible dates such as 20240230.
  if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) return 0;
  return FvDaysOf(QDate(year, month, day));
}

QString EiDateToIso(double ADate)
{
  return FormatDate(ADate, QStringLiteral("yyyy-MM-dd"));
}

QString EiDateToCompact(double ADate)
{
  return FormatDate(ADate, QStringLiteral("yyyyMMdd"));
}

TeiDecimal EiDecimalOf(const QString& AText)
{
  TeiDecimal value;
  TeiDecimal::TryParse(AText, value);
  return value;
}

QString EiDecimalText(const TeiDecimal& AValue)
{
  return AValue.ToString();
}

void EiSplitNote(const QString& ANote, QString& ASubjectCode, QString& AText)
{
  const QString note = ANote;  // the outputs may alias the input
  ASubjectCode.clear();
  AText = note;
  if (note.size() <= 4 || note[0] != u'#') return;
  const qsizetype second = note.indexOf(u'#', 1);
  // For "#AAI#text" the second "#" is at 4, so the code is the 3 characters from 1 and the text
  // starts at 5. "##" directly at the start is no code.
  if (second < 2 || second > 4) return;  // the code has 1 to 3 characters
  ASubjectCode = note.mid(1, second - 1);
  AText = note.mid(second + 1);
}

QString EiJoinNote(const QString& ASubjectCode, const QString& AText)
{
  if (ASubjectCode.isEmpty()) return AText;
  return QLatin1Char('#') + ASubjectCode + QLatin1Char('#') + AText;
}

bool EiDecodeBase64(QStringView AText, QByteArray& AData)
{
  // 0..63 digit value, 64 blank, 65 padding, 66 anything else.
  static constexpr auto kClass = [] {
    std::array<uint8_t, 128> t{};
    t.fill(66);
    for (int i = 0; i < 26; ++i) {
      t[size_t('A' + i)] = uint8_t(i);
      t[size_t('a' + i)] = uint8_t(26 + i);
    }
    for (int i = 0; i < 10; ++i) t[size_t('0' + i)] = uint8_t(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    t[' '] = t['\t'] = t['\r'] = t['\n'] = 64;
    t['='] = 65;
    return t;
  }();
  AData.clear();
  // Room for the whole groups plus one partial group; the bytes stay uninitialized, so the
  // truncate at the end must cut off what was not written.
  QByteArray out(AText.size() / 4 * 3 + 3, Qt::Uninitialized);
  char* o = out.data();
  uint32_t acc = 0;
  int digits = 0;  // digits in acc (0..3)
  int padding = 0;
  qsizetype total = 0;  // digits and padding seen
  const char16_t* p = reinterpret_cast<const char16_t*>(AText.data());
  const char16_t* const end = p + AText.size();
  auto classOf = [](char16_t C) { return C < 128 ? kClass[C] : uint8_t(66); };
  while (p < end) {
    // Fast path: four digits in a row at a quantum boundary.
    if (digits == 0 && padding == 0 && end - p >= 4) {
      const uint8_t a = classOf(p[0]), b = classOf(p[1]), c2 = classOf(p[2]), d = classOf(p[3]);
      // The classes 64 to 66 all have bit 6 set, so the combined value stays below 64 only if all
      // four are digits. "TWFu" gives 19, 22, 5, 46 and the bytes "Man".
      if ((a | b | c2 | d) < 64) {
        const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c2) << 6 | d;
        *o++ = char(v >> 16);
        *o++ = char(v >> 8);
        *o++ = char(v);
        total += 4;
        p += 4;
        continue;
      }
    }
    const char16_t c = *p++;
    const uint8_t k = classOf(c);
    if (k == 64) continue;
    if (k == 66) return false;
    ++total;
    if (k == 65) {
      ++padding;
      continue;
    }
    if (padding > 0) return false;  // digits after padding
    acc = (acc << 6) | k;
    if (++digits == 4) {
      *o++ = char(acc >> 16);
      *o++ = char(acc >> 8);
      *o++ = char(acc);
      acc = 0;
      digits = 0;
    }
  }
  // A single left-over digit has 6 bits, too few for a byte. Padding must complete the group:
  // "TQ==" and "TQ" pass, "TQ=" fails. Blanks are not in total, so line breaks do not disturb the
  // test.
  if (digits == 1 || padding > 2 || (padding > 0 && (total % 4 != 0 || padding + digits != 4))) return false;
  if (digits == 2) *o++ = char(acc >> 4);
  if (digits == 3) {
    *o++ = char(acc >> 10);
    *o++ = char(acc >> 2);
  }
  out.truncate(o - out.constData());
  AData = std::move(out);
  return true;
}
