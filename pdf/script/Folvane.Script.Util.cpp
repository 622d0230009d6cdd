// util.printf, printd, scand and printx as plain text routines.
#include "pdf/script/Folvane.Script.Util.h"

#include "pdf/script/Folvane.Script.Engine.h"
#include "pdf/script/Folvane.Script.Library.h"

#include <cmath>

namespace {

// Fixed-point decimals are bounded by the Number formatting underneath.
constexpr int kUtilMaxPrecision = 100;

const char* const kTokens[] = {"yyyy", "yy", "mmmm", "mmm", "mm", "m", "dddd", "ddd", "dd", "d",
                               "HH",   "H",  "hh",   "h",   "MM", "M", "ss",   "s",   "tt", "t"};

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The first picture token at APos, or an empty text.
QString TokenAt(const QString& APicture, qsizetype APos)
{
  // Every token begins with one of these letters; other characters are copied, and a long
  // picture of them must not cost twenty comparisons each.
  if (APos >= APicture.size() || !QStringView(u"ymdHhMst").contains(APicture[APos])) return QString();
  for (const char* t : kTokens) {
    const QLatin1StringView tok(t);
    if (QStringView(APicture).mid(APos).startsWith(tok)) return tok.toString();
  }
  return QString();
}

QString Pad2(int AValue) { return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0')); }

// A bounded run of digits read from AText at APos into AValue; false without a digit.
bool ReadDigits(const QString& AText, qsizetype& APos, int AMax, int& AValue)
{
  int n = 0;
  AValue = 0;
  while (n < AMax && APos < AText.size() && AText[APos] >= u'0' && AText[APos] <= u'9') {
    AValue = AValue * 10 + (AText[APos].unicode() - u'0');
    ++APos;
    ++n;
  }
  return n > 0;
}

qsizetype SkipLetters(const QString& AText, qsizetype APos)
{
  while (APos < AText.size() && AText[APos].isLetter()) ++APos;
  return APos;
}

QString Group(const QString& ADigits, QChar ASep)
{
  QString out;
  out.reserve(ADigits.size() + ADigits.size() / 3);
  for (qsizetype i = 0; i < ADigits.size(); ++i) {
    if (i > 0 && (ADigits.size() - i) % 3 == 0) out += ASep;
    out += ADigits[i];
  }
  return out;
}

int ReadNumber(const QString& AFormat, qsizetype& APos, bool& ATooBig)
{
  int64_t v = 0;
  while (APos < AFormat.size() && AFormat[APos] >= u'0' && AFormat[APos] <= u'9') {
    if (v <= kUtilMaxWidth) v = v * 10 + (AFormat[APos].unicode() - u'0');
    ++APos;
  }
  if (v > kUtilMaxWidth) ATooBig = true;
  return int(std::min<int64_t>(v, kUtilMaxWidth + 1));
}

}  // namespace

QString UtilPrintf(TjsEngine& AEngine, const QString& AFormat, const TjsArgs& AValues)
{
  QString out;
  size_t next = 0;
  qsizetype i = 0;
  const qsizetype n = AFormat.size();
  while (i < n) {
    const QChar c = AFormat[i];
    if (c != u'%' || i + 1 == n) {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (AFormat[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    int style = 1;
    if (AFormat[i] == u',') {
      ++i;
      if (i < n && AFormat[i] >= u'0' && AFormat[i] <= u'4') style = AFormat[i++].unicode() - u'0';
    }
    bool plus = false, zero = false;
    while (i < n && (AFormat[i] == u'+' || AFormat[i] == u'0' || AFormat[i] == u' ' || AFormat[i] == u'#')) {
      if (AFormat[i] == u'+') plus = true;
      if (AFormat[i] == u'0') zero = true;
      ++i;
    }
    bool tooBig = false;
    const int width = ReadNumber(AFormat, i, tooBig);
    int precision = -1;
    if (i < n && AFormat[i] == u'.') {
      ++i;
      precision = ReadNumber(AFormat, i, tooBig);
    }
    if (tooBig)
      AEngine.Throw(QStringLiteral("printf: Breite oder Genauigkeit über %1").arg(kUtilMaxWidth),
                    QStringLiteral("RangeError"));
    if (i >= n) return out;
    const QChar conv = AFormat[i++];
    const TjsValue v = next < AValues.size() ? AValues[next] : TjsValue::Undef();
    ++next;
    QString text;
    if (conv == u'd' || conv == u'f') {
      double x = v.ToNumber();
      if (std::isnan(x)) x = 0;
      int prec = 0;
      if (conv == u'd') x = std::trunc(x);
      else prec = precision < 0 ? 6 : precision;
      if (prec > kUtilMaxPrecision)
        AEngine.Throw(QStringLiteral("printf: Genauigkeit über %1").arg(kUtilMaxPrecision),
                      QStringLiteral("RangeError"));
      const QString fixed = JsToFixed(std::fabs(x), prec);
      const qsizetype point = fixed.indexOf(u'.');
      QString whole = point < 0 ? fixed : fixed.left(point);
      const QString decimals = point < 0 ? QString() : fixed.mid(point + 1);
      if (style == 0) whole = Group(whole, u',');
      else if (style == 2) whole = Group(whole, u'.');
      else if (style == 4) whole = Group(whole, u'\'');
      text = whole;
      if (!decimals.isEmpty()) text += QChar(style == 2 || style == 3 ? u',' : u'.') + decimals;
      if (x < 0) text.prepend(u'-');
      else if (plus) text.prepend(u'+');
    } else if (conv == u'x') {
      text = QString::number(uint32_t(v.ToInt32()), 16);
    } else {
      text = v.ToStr();
      if (precision >= 0 && text.size() > precision) text.truncate(precision);
    }
    if (text.size() < width) text.prepend(QString(width - text.size(), zero && conv != u's' ? u'0' : u' '));
    AEngine.CheckLength(out.size() + text.size());
    out += text;
  }
  return out;
}

QString UtilPrintd(const QString& APicture, const QDateTime& ALocal)
{
  const QDate d = ALocal.date();
  const QTime t = ALocal.time();
  QString out;
  qsizetype i = 0;
  while (i < APicture.size()) {
    if (APicture[i] == u'\\') {
      if (i + 1 < APicture.size()) out += APicture[i + 1];
      i += 2;
      continue;
    }
    const QString tok = TokenAt(APicture, i);
    if (tok.isEmpty()) {
      out += APicture[i++];
      continue;
    }
    i += tok.size();
    const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    const QLatin1StringView month(kMonths[d.month() - 1]);
    const QLatin1StringView day(kDays[d.dayOfWeek() % 7]);
    if (tok == u"yyyy") out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
    else if (tok == u"yy") out += Pad2(((d.year() % 100) + 100) % 100);
    else if (tok == u"mmmm") out += month;
    else if (tok == u"mmm") out += month.left(3);
    else if (tok == u"mm") out += Pad2(d.month());
    else if (tok == u"m") out += QString::number(d.month());
    else if (tok == u"dddd") out += day;
    else if (tok == u"ddd") out += day.left(3);
    else if (tok == u"dd") out += Pad2(d.day());
    else if (tok == u"d") out += QString::number(d.day());
    else if (tok == u"HH") out += Pad2(t.hour());
    else if (tok == u"H") out += QString::number(t.hour());
    else if (tok == u"hh") out += Pad2(h12);
    else if (tok == u"h") out += QString::number(h12);
    else if (tok == u"MM") out += Pad2(t.minute());
    else if (tok == u"M") out += QString::number(t.minute());
    else if (tok == u"ss") out += Pad2(t.second());
    else if (tok == u"s") out += QString::number(t.second());
    else if (tok == u"tt") out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
    else out += t.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
  }
  return out;
}

bool UtilScand(const QString& APicture, const QString& AText, QDateTime& ALocal)
{
  int year = QDate::currentDate().year(), month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool pm = false, am = false;
  qsizetype p = 0, s = 0;
  while (p < APicture.size()) {
    const QString tok = TokenAt(APicture, p);
    if (tok.isEmpty()) {
      if (s < AText.size() && AText[s] == APicture[p]) {
        ++p;
        ++s;
      } else if (APicture[p] == u' ') {
        ++p;
      } else {
        return false;
      }
      continue;
    }
    p += tok.size();
    if (tok == u"yyyy") {
      if (!ReadDigits(AText, s, 4, year)) return false;
    } else if (tok == u"yy") {
      if (!ReadDigits(AText, s, 2, year)) return false;
      year += year < 50 ? 2000 : 1900;
    } else if (tok == u"mmmm" || tok == u"mmm") {
      const qsizetype e = SkipLetters(AText, s);
      const QString run = AText.mid(s, e - s);
      s = e;
      int found = 0;
      if (run.size() > 2)
        for (int m = 1; m <= 12; ++m)
          if (QLatin1StringView(kMonths[m - 1]).startsWith(run, Qt::CaseInsensitive)) found = m;
      if (found == 0) return false;
      month = found;
    } else if (tok == u"mm" || tok == u"m") {
      if (!ReadDigits(AText, s, 2, month)) return false;
    } else if (tok == u"dd" || tok == u"d") {
      if (!ReadDigits(AText, s, 2, day)) return false;
    } else if (tok == u"dddd" || tok == u"ddd") {
      s = SkipLetters(AText, s);
    } else if (tok == u"HH" || tok == u"H" || tok == u"hh" || tok == u"h") {
      if (!ReadDigits(AText, s, 2, hour)) return false;
    } else if (tok == u"MM" || tok == u"M") {
      if (!ReadDigits(AText, s, 2, minute)) return false;
    } else if (tok == u"ss" || tok == u"s") {
      if (!ReadDigits(AText, s, 2, second)) return false;
    } else {
      if (s < AText.size() && (AText[s] == u'P' || AText[s] == u'p')) pm = true;
      if (s < AText.size() && (AText[s] == u'A' || AText[s] == u'a')) am = true;
      s = SkipLetters(AText, s);
    }
  }
  if (s < AText.size()) return false;
  if (pm && hour < 12) hour += 12;
  if (am && hour == 12) hour = 0;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid()) return false;
  ALocal = QDateTime(date, time);
  return ALocal.isValid();
}

QString UtilPrintx(const QString& AMask, const QString& ASource)
{
  QString out;
  qsizetype q = 0;
  auto copyWhere = [&](auto APred) {
    while (q < ASource.size() && !APred(ASource[q])) ++q;
    if (q < ASource.size()) out += ASource[q++];
  };
  for (qsizetype i = 0; i < AMask.size(); ++i) {
    const QChar m = AMask[i];
    if (m == u'9') copyWhere([](QChar c) { return c.isDigit(); });
    else if (m == u'A') copyWhere([](QChar c) { return c.isLetter(); });
    else if (m == u'O' || m == u'X') copyWhere([](QChar c) { return c.isLetter() || c.isDigit(); });
    else if (m == u'?') {
      if (q < ASource.size()) out += ASource[q++];
    } else if (m == u'*') {
      out += ASource.mid(q);
      q = ASource.size();
    } else if (m == u'\\') {
      if (i + 1 < AMask.size()) out += AMask[++i];
    } else if (m == u'<' || m == u'>' || m == u'=') {
    } else {
      out += m;
    }
  }
  return out;
}
