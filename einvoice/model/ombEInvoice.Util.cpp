#include "einvoice/model/ombEInvoice.Util.h"

#include "platform/rtl/FvRtl.DateTime.h"

#include <QDate>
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
  if (second < 2 || second > 4) return;  // the code has 1 to 3 characters
  ASubjectCode = note.mid(1, second - 1);
  AText = note.mid(second + 1);
}

QString EiJoinNote(const QString& ASubjectCode, const QString& AText)
{
  if (ASubjectCode.isEmpty()) return AText;
  return QLatin1Char('#') + ASubjectCode + QLatin1Char('#') + AText;
}
