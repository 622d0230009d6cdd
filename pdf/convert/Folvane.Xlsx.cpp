/*
 * Converts an Excel workbook into a flow document and renders numeric cell values as text through
 * their Excel number formats. PdfXlsxToFlow runs a TXlsxReader, which loads shared strings and
 * styles first because the sheets refer to them by index, then turns each listed sheet that is
 * visible and has content into one table. Numbers go through FormatCellValue, which picks a
 * section of the format code, translates it into an internal pattern and hands it to a date or a
 * number renderer. PdfImportXlsx lays the finished flow out into a PDF document.
 */
#include "pdf/convert/Folvane.Xlsx.h"

#include "pdf/convert/Folvane.Flow.h"
#include "pdf/convert/Folvane.Typesetter.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/xml/Folvane.MiniXml.h"
#include "platform/zip/FvZip.h"

#include <QDate>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <map>
#include <set>

// ---------------------------------------------------------------------------------------------
// Locales

TxlsxLocale TxlsxLocale::German()
{
  TxlsxLocale l;
  l.ShortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  l.LongMonthNames = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
                      "November", "Dezember"};
  // Day names start with Sunday, because RenderDate indexes them with dayOfWeek() % 7, which maps
  // Qt's 7 for Sunday to 0.
  l.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  l.LongDayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  // The slashes are placeholders: RenderDate writes DateSeparator in their place.
  l.ShortDatePattern = QStringLiteral("dd/mm/yyyy");
  return l;
}

TxlsxLocale TxlsxLocale::English()
{
  TxlsxLocale l;
  l.DecimalSeparator = u'.';
  l.ThousandSeparator = u',';
  l.CurrencySymbol = QStringLiteral("$");
  l.DateSeparator = u'/';
  l.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  l.LongMonthNames = {"January", "February", "March", "April", "May", "June", "July", "August", "September",
                      "October", "November", "December"};
  l.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  l.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  l.ShortDatePattern = QStringLiteral("m/d/yyyy");
  // Locale patterns go straight to RenderDate without translation, so minutes must be written as
  // n; an m would print the month. The ampm mark also switches h to the 12-hour clock.
  l.LongTimePattern = QStringLiteral("h:nn:ss ampm");
  return l;
}

TxlsxLocale TxlsxLocale::FromSystem()
{
  const QLocale q;
  // Names and patterns come from one of the two built-in tables, so a system language other than
  // German gets English month and day names. The separators and the currency symbol are then taken
  // from the system.
  TxlsxLocale l = q.language() == QLocale::German ? German() : English();
  l.DecimalSeparator = q.decimalPoint().at(0);
  // Some locales have no group separator, and at(0) on an empty string is not allowed, so a space
  // stands in.
  l.ThousandSeparator = q.groupSeparator().isEmpty() ? QChar(u' ') : q.groupSeparator().at(0);
  l.CurrencySymbol = q.currencySymbol();
  return l;
}

// ---------------------------------------------------------------------------------------------
// Number formats

namespace {

// Wraps text in quotes so that the renderers copy it through instead of reading its letters as
// placeholders. Empty text yields nothing rather than an empty pair of quotes.
QString Lit(const QString& S) { return S.isEmpty() ? QString() : u'"' + S + u'"'; }

// One translated section of a format code. Pattern uses the renderers' own notation: literals in
// quotes, n for minutes, z for fractions of a second and ddddd for the locale's short date. The
// flags tell FormatCellValue which renderer to use and how to prepare the value.
struct TSection {
  QString Pattern;
  bool IsDate = false;
  bool IsPercent = false;
  bool HasText = false;
  bool ElapsedHours = false;
};

bool IsDateLetter(QChar C)
{
  const QChar l = C.toLower();
  return l == u'd' || l == u'h' || l == u'm' || l == u's' || l == u'y';
}

// Works in two passes. The first decides whether the section is a date, and the second writes the
// pattern. They cannot be merged, because characters such as 0, comma and slash are translated
// differently in a date, and the letter that proves it is one may come later.
TSection TranslateFormatCode(const QString& S)
{
  TSection r;
  const qsizetype n = S.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = S[i];
    // Quoted text, escaped characters and brackets are skipped here, so the d in "[Red]" or in a
    // quoted word does not turn a number format into a date. An unclosed quote runs to the end of
    // the code.
    if (c == u'"') {
      const qsizetype e = S.indexOf(u'"', i + 1);
      i = e < 0 ? n : e;
    } else if (c == u'\\') {
      ++i;
    } else if (c == u'[') {
      qsizetype e = S.indexOf(u']', i + 1);
      if (e < 0) e = n;
      const QString b = S.mid(i + 1, e - i - 1).toLower();
      if (b == u"h" || b == u"hh" || b == u"m" || b == u"mm" || b == u"s" || b == u"ss" || b == u"$-short")
        r.IsDate = true;
      i = e;
    } else if (IsDateLetter(c)) {
      r.IsDate = true;
    }
  }
  const QString low = S.toLower();
  // An exponent mark overrules the letters h, m and s found above, unless the code also holds a y
  // or a d.
  if ((low.contains(u"e+") || low.contains(u"e-")) && !low.contains(u'y') && !low.contains(u'd')) r.IsDate = false;

  // Remembers the latest time letter, so that an m after an hour can be told from a month.
  QChar last;  // h, m or s
  qsizetype i = 0;
  while (i < n) {
    const QChar c = S[i];
    // "[$€-407]" leaves the literal € by taking the part before the hyphen, "[$-short]" becomes
    // the short date, and "[h]" is kept as a mark that FormatCellValue fills in. Other bracket
    // contents, such as colours or conditions, are left out of the pattern.
    if (c == u'[') {
      qsizetype e = S.indexOf(u']', i + 1);
      if (e < 0) e = n;
      const QString b = S.mid(i + 1, e - i - 1);
      if (b.startsWith(u'$')) {
        const QString rest = b.mid(1);
        if (rest == u"-short")
          r.Pattern += QStringLiteral("ddddd");
        else
          r.Pattern += Lit(rest.section(u'-', 0, 0));
      } else if (b.toLower() == u"h" || b.toLower() == u"hh") {
        r.ElapsedHours = true;
        r.Pattern += QStringLiteral("[h]");
        last = u'h';
      }
      i = e + 1;
    } else if (c == u'\\') {
      if (i + 1 < n) r.Pattern += Lit(QString(S[i + 1]));
      i += 2;
    } else if (c == u'_') {
      // In Excel an underscore reserves the width of the character after it. One space takes its
      // place, and that character is skipped.
      r.Pattern += Lit(QStringLiteral(" "));
      i += 2;
    } else if (c == u'@') {
      r.HasText = true;
      r.Pattern += u'@';
      ++i;
    } else if (c == u'"') {
      qsizetype e = S.indexOf(u'"', i + 1);
      if (e < 0) e = n;
      r.Pattern += Lit(S.mid(i + 1, e - i - 1));
      i = e + 1;
    } else if (c == u'%') {
      r.IsPercent = true;
      r.Pattern += Lit(QStringLiteral("%"));
      ++i;
    } else if (c == u'*') {
      // An asterisk asks Excel to fill the cell with the next character. Cell width is unknown
      // here, so both are dropped.
      i += 2;
    } else if (c == u'?') {
      // A question mark pads with a space in Excel; here it acts as an optional digit.
      r.Pattern += u'#';
      ++i;
    } else if (!r.IsDate) {
      // Characters that RenderNumber understands stay bare, and the rest are quoted so that it
      // copies them.
      if (QStringLiteral("#+,-.0Ee").contains(c))
        r.Pattern += c;
      else
        r.Pattern += Lit(QString(c));
      ++i;
    } else {
      qsizetype e = i + 1;
      while (e < n && S[e].toLower() == c.toLower()) ++e;
      const qsizetype run = e - i;
      const QChar l = c.toLower();
      // Both markers are tested before the single letters. Otherwise the M of AM/PM would be taken
      // for a month or a minute.
      if (S.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
        r.Pattern += QStringLiteral("ampm");
        i += 5;
        continue;
      }
      if (S.mid(i, 3).compare(u"A/P", Qt::CaseInsensitive) == 0) {
        r.Pattern += QStringLiteral("a/p");
        i += 3;
        continue;
      }
      if (l == u'0') {
        // Zeros in a date format are fractions of a second: "ss.000" becomes "ss.zzz".
        r.Pattern += QString(run, u'z');
      } else if (l == u'd') {
        r.Pattern += QString(run, u'd');
      } else if (l == u'h') {
        r.Pattern += QString(run, u'h');
        last = u'h';
      } else if (l == u'm') {
        QChar next;
        // An m or mm is a minute if the last time letter was h, or if the next date letter is s.
        // In "hh:mm dd.mm.yyyy" the first mm follows h and becomes nn. The second finds last set
        // to m and y coming next, so it stays a month.
        for (qsizetype k = e; k < n; ++k)
          if (QStringLiteral("dhsy").contains(S[k].toLower())) {
            next = S[k].toLower();
            break;
          }
        if (run <= 2 && (last == u'h' || next == u's'))
          r.Pattern += QString(run, u'n');
        else
          r.Pattern += QString(run, u'm');
        last = u'm';
      } else if (l == u's') {
        r.Pattern += QString(run, u's');
        last = u's';
      } else if (l == u'y') {
        r.Pattern += run > 2 ? QStringLiteral("yyyy") : QStringLiteral("yy");
      } else if (QStringLiteral(" ,-./:").contains(c)) {
        r.Pattern += c;
      } else {
        r.Pattern += Lit(QString(c));
      }
      i = e;
    }
  }
  return r;
}

QString Pad(int64_t V, int W) { return QString::number(V).rightJustified(W, u'0'); }

// Renders a date-time pattern; false when it cannot (an out-of-range date).
bool RenderDate(const QString& P, double D, const TxlsxLocale& L, QString& AOut)
{
  // The range check also keeps the conversion of the day count to int64_t defined for huge values,
  // and it comes before any date arithmetic.
  if (!std::isfinite(D) || D < -693593 || D > 2958466) return false;
  double whole = std::floor(D);
  int64_t ms = std::llround((D - whole) * 86400000.0);
  // Rounding to milliseconds can reach a full day: a fraction of 0.999999999 gives 86400000. The
  // carry makes that midnight of the next day instead of hour 24.
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += 1;
  }
  // Day 0 is 30 December 1899. FormatCellValue shifts Excel's serial numbers to this base before
  // calling.
  const QDate date = QDate(1899, 12, 30).addDays(int64_t(whole));
  if (!date.isValid()) return false;
  const int64_t hour = ms / 3600000, minute = ms / 60000 % 60, second = ms / 1000 % 60, milli = ms % 1000;
  // The marker usually stands behind the hour, so the whole pattern is searched before the first
  // hour is written.
  const bool hasAmPm = P.contains(u"ampm", Qt::CaseInsensitive) || P.contains(u"am/pm", Qt::CaseInsensitive) ||
                       P.contains(u"a/p", Qt::CaseInsensitive);
  QString out;
  const qsizetype n = P.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = P[i];
    if (c == u'"') {
      qsizetype e = P.indexOf(u'"', i + 1);
      if (e < 0) e = n;
      out += P.mid(i + 1, e - i - 1);
      i = e + 1;
      continue;
    }
    if (P.mid(i, 4).compare(u"ampm", Qt::CaseInsensitive) == 0 || P.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0) {
      out += hour < 12 ? L.TimeAmString : L.TimePmString;
      i += P.mid(i, 4).compare(u"ampm", Qt::CaseInsensitive) == 0 ? 4 : 5;
      continue;
    }
    if (P.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0) {
      out += hour < 12 ? QStringLiteral("a") : QStringLiteral("p");
      i += 3;
      continue;
    }
    qsizetype e = i + 1;
    while (e < n && P[e].toLower() == c.toLower()) ++e;
    const qsizetype run = e - i;
    const QChar l = c.toLower();
    // On the 12-hour clock hours 0 and 12 both print as 12, and 13 prints as 1.
    const int64_t h12 = hasAmPm ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
    if (l == u'd') {
      // Five or more d's stand for the locale's short date, rendered by a nested call on the whole
      // day. ShortDatePattern must not hold such a run itself, or the calls would not end.
      if (run >= 5) {
        QString sd;
        if (!RenderDate(L.ShortDatePattern, D - (D - whole) , L, sd)) return false;
        out += sd;
      } else if (run == 4) {
        out += L.LongDayNames.value(date.dayOfWeek() % 7);
      } else if (run == 3) {
        out += L.ShortDayNames.value(date.dayOfWeek() % 7);
      } else {
        out += Pad(date.day(), int(run));
      }
    } else if (l == u'm') {
      if (run >= 4)
        out += L.LongMonthNames.value(date.month() - 1);
      else if (run == 3)
        out += L.ShortMonthNames.value(date.month() - 1);
      else
        out += Pad(date.month(), int(run));
    } else if (l == u'y') {
      out += run > 2 ? Pad(date.year(), 4) : Pad(date.year() % 100, 2);
    } else if (l == u'h') {
      out += Pad(h12, run >= 2 ? 2 : 1);
    } else if (l == u'n') {
      out += Pad(minute, run >= 2 ? 2 : 1);
    } else if (l == u's') {
      out += Pad(second, run >= 2 ? 2 : 1);
    } else if (l == u'z') {
      // Milliseconds are padded first and then cut, not rounded: 7 ms is "007", so one z prints 0
      // and three print 007.
      out += Pad(milli, 3).left(int(std::min<qsizetype>(run, 3)));
    } else if (c == u'/') {
      out += QString(L.DateSeparator).repeated(run);
    } else if (c == u':') {
      out += QString(L.TimeSeparator).repeated(run);
    } else {
      out += P.mid(i, run);
    }
    i = e;
  }
  AOut = out;
  return true;
}

// Counts from the right end: "1234567" has seven digits, so separators go in before positions 1
// and 4, giving 1.234.567 with a point as separator.
QString GroupDigits(const QString& AInt, QChar ASep)
{
  QString r;
  for (qsizetype i = 0; i < AInt.size(); ++i) {
    if (i > 0 && (AInt.size() - i) % 3 == 0) r += ASep;
    r += AInt[i];
  }
  return r;
}

// Renders a number pattern (digits 0 and #, grouping, decimals, exponent, literals).
bool RenderNumber(const QString& P, double V, const TxlsxLocale& L, QString& AOut)
{
  // The renderer works on the absolute value and returns text without a sign for the mantissa;
  // FormatCellValue adds the minus. False makes the caller fall back to the general format.
  if (!std::isfinite(V)) return false;
  // Split into literal-free layout: the first digit placeholder to the last one.
  QString digits;  // the placeholders and . , E+ as written, literals removed
  // Literal text goes to one of these two, depending on whether a placeholder has been seen yet.
  // The number itself is later put between them in one piece.
  QString before, after;
  bool seenDigit = false;
  qsizetype i = 0;
  const qsizetype n = P.size();
  while (i < n) {
    const QChar c = P[i];
    if (c == u'"') {
      qsizetype e = P.indexOf(u'"', i + 1);
      if (e < 0) e = n;
      const QString t = P.mid(i + 1, e - i - 1);
      (seenDigit ? after : before) += t;
      i = e + 1;
      continue;
    }
    if (c == u'0' || c == u'#' || ((c == u'.' || c == u',') && seenDigit) || ((c == u'E' || c == u'e') && seenDigit)) {
      if (!after.isEmpty()) {
        // literals between placeholders land after the number; rare in practice
      }
      digits += c;
      if (c == u'0' || c == u'#') seenDigit = true;
      if ((c == u'E' || c == u'e') && i + 1 < n && (P[i + 1] == u'+' || P[i + 1] == u'-')) {
        digits += P[i + 1];
        ++i;
      }
    } else if (c == u'.' && !seenDigit) {
      // A point that comes before the first digit placeholder, as in ".00", opens the number too.
      digits += c;
      seenDigit = true;
    } else {
      (seenDigit ? after : before) += c;
    }
    ++i;
  }
  const qsizetype ePos = digits.indexOf(u'E', 0, Qt::CaseInsensitive);
  QString mant = ePos >= 0 ? digits.left(ePos) : digits;
  // The exponent's placeholders start two characters after the E, past the sign.
  const QString expo = ePos >= 0 ? digits.mid(ePos + 2) : QString();
  // Trailing commas scale by thousands.
  while (mant.endsWith(u',')) {
    // With "0.0,," the value 2500000 is divided twice and prints as 2.5.
    mant.chop(1);
    V /= 1000;
  }
  const qsizetype dot = mant.indexOf(u'.');
  const QString intPart = dot >= 0 ? mant.left(dot) : mant;
  const QString fracPart = dot >= 0 ? mant.mid(dot + 1) : QString();
  // Tested after the trailing commas are gone, so "0," scales the value without also turning
  // grouping on.
  const bool group = intPart.contains(u',');
  const int minInt = int(intPart.count(u'0'));
  const int maxFrac = int(fracPart.size());
  const int minFrac = int(fracPart.count(u'0'));
  int exponent = 0;
  double a = std::fabs(V);
  if (ePos >= 0 && a != 0) {
    // Several integer placeholders force the exponent to a multiple of their count. With
    // "##0.0E+0" the value 12345 has exponent 4, which floor(4 / 3) * 3 lowers to 3, and the
    // result is 12.3E+3. Rounding down also holds for small values: 0.00012 goes from -4 to -6 and
    // prints as 120.0E-6.
    const int intDigits = std::max<int>(1, int(intPart.count(u'0') + intPart.count(u'#')));
    exponent = int(std::floor(std::log10(a)));
    if (intDigits > 1) exponent = int(std::floor(double(exponent) / intDigits)) * intDigits;
    a /= std::pow(10.0, exponent);
  }
  if (a > 1e18) return false;
  QString fixed = QString::number(a, 'f', maxFrac);
  QString ip = fixed.section(u'.', 0, 0);
  QString fp = maxFrac > 0 ? fixed.section(u'.', 1, 1) : QString();
  while (fp.size() > minFrac && fp.endsWith(u'0')) fp.chop(1);
  // Without a 0 in the integer part a lone zero is not shown, so "#.00" prints 0.5 as ".50".
  // Padding and grouping follow in that order, so padded zeros are grouped too.
  if (ip == u"0" && minInt == 0) ip.clear();
  while (ip.size() < minInt) ip.prepend(u'0');
  if (group) ip = GroupDigits(ip, L.ThousandSeparator);
  QString num = ip;
  if (!fp.isEmpty() || (dot >= 0 && minFrac > 0)) num += L.DecimalSeparator + fp;
  if (ePos >= 0) {
    // A negative exponent shows its minus with either notation; a plus appears just where the
    // format says E+.
    const QChar sign = exponent < 0 ? QChar(u'-') : (digits[ePos + 1] == u'+' ? QChar(u'+') : QChar());
    num += digits[ePos];
    if (!sign.isNull()) num += sign;
    num += QString::number(std::abs(exponent)).rightJustified(std::max<qsizetype>(1, expo.size()), u'0');
  }
  AOut = before + num + after;
  return true;
}

}  // namespace

QString FormatGeneral(double AValue, const TxlsxLocale& ALocale)
{
  if (!std::isfinite(AValue)) return QString::number(AValue);
  // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3.
  QString s = QString::number(AValue, 'g', 15);
  if (s.contains(u'e')) {
    // 1.5e+20 -> 1.5E+20
    s.replace(u'e', u'E');
  }
  s.replace(u'.', ALocale.DecimalSeparator);
  return s;
}

// Supplies the codes for format ids that a workbook uses without spelling them out. An id that is
// not listed gives an empty string, which FormatCellValue treats as the general format.
QString BuiltinNumFmt(int32_t ANumFmtId, const TxlsxLocale& ALocale)
{
  // The currency symbol is quoted, so letters in it are not read as date or digit placeholders.
  const QString cur = Lit(u' ' + ALocale.CurrencySymbol);
  switch (ANumFmtId) {
  case 1: return QStringLiteral("0");
  case 2: return QStringLiteral("0.00");
  case 3: return QStringLiteral("#,##0");
  case 4: return QStringLiteral("#,##0.00");
  case 5: return QStringLiteral("#,##0") + cur + QStringLiteral(";-#,##0") + cur;
  case 6:
  case 7:
  case 8: return QStringLiteral("#,##0.00") + cur + QStringLiteral(";-#,##0.00") + cur;
  case 9: return QStringLiteral("0%");
  case 10: return QStringLiteral("0.00%");
  case 11: return QStringLiteral("0.00E+00");
  // An internal mark rather than a fixed date code: TranslateFormatCode turns it into ddddd, and
  // RenderDate resolves that with the locale's ShortDatePattern.
  case 14: return QStringLiteral("[$-short]");
  case 15: return QStringLiteral("d-mmm-yy");
  case 16: return QStringLiteral("d-mmm");
  case 17: return QStringLiteral("mmm-yy");
  case 18: return QStringLiteral("h:mm AM/PM");
  case 19: return QStringLiteral("h:mm:ss AM/PM");
  case 20: return QStringLiteral("h:mm");
  case 21: return QStringLiteral("h:mm:ss");
  case 22: return QStringLiteral("[$-short] h:mm");
  case 37:
  case 38: return QStringLiteral("#,##0 ;(#,##0)");
  case 39:
  case 40: return QStringLiteral("#,##0.00;(#,##0.00)");
  case 45: return QStringLiteral("mm:ss");
  case 46: return QStringLiteral("[h]:mm:ss");
  case 47: return QStringLiteral("mm:ss.0");
  case 48: return QStringLiteral("##0.0E+0");
  case 49: return QStringLiteral("@");
  default: return QString();
  }
}

// Splits a format code at its semicolons, except those in quotes, in brackets or after a
// backslash. Quotes and backslashes stay in the sections, because the translation still needs
// them. The result has at least one entry, even for an empty code, so callers may read the first
// without a check.
QStringList SplitSections(const QString& ACode)
{
  QStringList r;
  QString cur;
  bool quoted = false;
  int depth = 0;
  for (qsizetype i = 0; i < ACode.size(); ++i) {
    const QChar c = ACode[i];
    if (c == u'"') {
      quoted = !quoted;
    } else if (!quoted) {
      if (c == u'\\' && i + 1 < ACode.size()) {
        // The escaped character is taken along with its backslash, so an escaped quote does not
        // open a quoted stretch.
        cur += c;
        cur += ACode[++i];
        continue;
      }
      if (c == u'[') ++depth;
      if (c == u']' && depth > 0) --depth;
      if (c == u';' && depth == 0) {
        r << cur;
        cur.clear();
        continue;
      }
    }
    cur += c;
  }
  r << cur;
  return r;
}

QString FormatCellValue(double AValue, int32_t ANumFmtId, const QString& AFormatCode, bool ADate1904,
                        const TxlsxLocale& ALocale)
{
  // A code from the workbook takes precedence over the built-in one for the same id.
  const QString code = AFormatCode.isEmpty() ? BuiltinNumFmt(ANumFmtId, ALocale) : AFormatCode;
  if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0 ||
      code.compare(u"Standard", Qt::CaseInsensitive) == 0)
    return FormatGeneral(AValue, ALocale);
  const QStringList sections = SplitSections(code);
  QString section = sections[0];
  bool negative = false;
  // Excel orders sections as positive, negative, zero and text. A negative section states its own
  // sign, which is why the absolute value is rendered with it later. With fewer sections the first
  // also serves the missing cases.
  if (AValue < 0 && sections.size() >= 2) {
    section = sections[1];
    negative = true;
  } else if (AValue == 0 && sections.size() >= 3) {
    section = sections[2];
  }
  TSection t = TranslateFormatCode(section);
  if (t.IsDate) {
    // Both date systems are moved to the base of RenderDate. In the 1904 system day 0 becomes
    // 1462, which is 1 January 1904. In the 1900 system serial 1 means 1 January 1900 and needs
    // one day more. From 61 on no shift is needed, because Excel counts a 29 February 1900 as
    // serial 60; that serial prints as 1 March here.
    double d = ADate1904 ? AValue + 1462 : (AValue < 61 ? AValue + 1 : AValue);
    if (t.ElapsedHours) {
      // Uses the unshifted value, since the day added above would count as 24 hours. A value of
      // 1.5 under "[h]:mm" gives 36:00, with the hours put in as a quoted literal and the minutes
      // rendered from the time of day.
      const double h = std::trunc(AValue * 24);
      t.Pattern.replace(QStringLiteral("[h]"), Lit(QString::number(h, 'f', 0)));
    }
    t.Pattern.replace(QStringLiteral("ampm"), QStringLiteral("am/pm"));
    QString out;
    if (RenderDate(t.Pattern, d, ALocale, out)) return out;
    // If the pattern cannot be rendered, the short date is tried, with the time added for a value
    // that has one. If that fails too, the plain number is shown.
    QString date;
    if (!RenderDate(ALocale.ShortDatePattern, std::floor(d), ALocale, date)) return FormatGeneral(AValue, ALocale);
    QString time;
    if (d != std::floor(d) && RenderDate(ALocale.LongTimePattern, d, ALocale, time)) date += u' ' + time;
    return date;
  }
  const bool hasDigits = t.Pattern.contains(u'0') || t.Pattern.contains(u'#');
  // A text format shows the number in general form, with the literals around it freed of their
  // quotes.
  if (t.HasText && !hasDigits) {
    QString s = t.Pattern;
    s.replace(u'@', FormatGeneral(AValue, ALocale));
    s.remove(u'"');
    return s;
  }
  double v = negative ? std::fabs(AValue) : AValue;
  // Scaled before rendering, so rounding applies to the percentage: 0.125 under "0.0%" becomes
  // 12.5%.
  if (t.IsPercent) v *= 100;
  // A section without digit places shows just its literals. Under ";;;" the section is empty, and
  // so is the result, which hides the value.
  if (!hasDigits) return QString(t.Pattern).remove(u'"');
  QString out;
  if (!RenderNumber(t.Pattern, v, ALocale, out)) return FormatGeneral(AValue, ALocale);
  // With a single section the minus is added here, unless the pattern already starts with one. The
  // search for a digit from 1 to 9 prevents a negative zero: -0.001 under "0.00" prints as 0.00.
  if (AValue < 0 && !negative && sections.size() == 1 && !out.startsWith(u'-') &&
      std::any_of(out.begin(), out.end(), [](QChar c) { return c >= u'1' && c <= u'9'; }))
    out.prepend(u'-');
  return out;
}

// ---------------------------------------------------------------------------------------------
// Cell references

void ParseCellRef(const QString& ARef, int32_t& ARow, int32_t& ACol)
{
  // Counting stops at the sheet's limits, so long letter runs or digit runs cannot overflow.
  int64_t col = 0;
  // Letters are read as a base-26 number with A as 1: "BC12" gives 2 * 26 + 3 = 55, so ACol is 54
  // and ARow is 11, both counted from zero. Without letters ACol is -1.
  qsizetype i = 0;
  while (i < ARef.size() && ((ARef[i] >= u'A' && ARef[i] <= u'Z') || (ARef[i] >= u'a' && ARef[i] <= u'z'))) {
    col = std::min<int64_t>(col * 26 + (ARef[i].toUpper().unicode() - u'A' + 1), XlsxMaxColumns);
    ++i;
  }
  bool ok = false;
  const QString rest = ARef.mid(i);
  int64_t row = rest.toLongLong(&ok);
  // A digit run too long for 64 bits means the last row, while missing or unreadable digits mean
  // the first.
  if (!ok) row = rest.size() > 0 && std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isDigit(); }) ? XlsxMaxRows : 1;
  // Row 0 or a negative row ends up as -1, so callers must test both results before using them.
  row = std::clamp<int64_t>(row, 0, XlsxMaxRows);
  ACol = int32_t(col) - 1;
  ARow = int32_t(row) - 1;
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

struct TXFont {
  QString Name = QStringLiteral("Calibri");
  double Size = 11;
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  std::vector<double> Color;
};

// A cell format with its fill and border flags already resolved. Font remains an index into FFonts
// and must be checked against its size before use.
struct TXStyle {
  int32_t NumFmtId = 0;
  int32_t Font = 0;
  std::vector<double> Fill;
  int32_t Borders = 0;
  QString HAlign;
  bool Wrap = false;
};

struct TXCell {
  QString Text;
  int32_t Style = 0;
  bool IsNumber = false;
  bool IsBool = false;
};

const char* const Palette[8] = {"000000", "FFFFFF", "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF"};

// Turns six hex digits into three components from 0 to 1: "FF8000" gives 1, 0.502 and 0. An empty
// vector means no colour and is also the answer to malformed input.
std::vector<double> HexColor(const QString& H)
{
  bool ok = false;
  const uint v = H.toUInt(&ok, 16);
  if (!ok || H.size() != 6) return {};
  return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

int32_t ToInt(const QString& S, int32_t ADefault)
{
  bool ok = false;
  const int32_t v = S.toInt(&ok);
  return ok ? v : ADefault;
}

double ToDouble(const QString& S, double ADefault, bool* AOk = nullptr)
{
  bool ok = false;
  const double v = S.trimmed().toDouble(&ok);  // QString::toDouble always takes "."
  if (AOk) *AOk = ok;
  return ok ? v : ADefault;
}

// Packs a position into one map key, with the column in the low 20 bits. Both parts must be zero
// or more and the column below 1048576, or keys of different cells would collide.
int64_t Key(int32_t R, int32_t C) { return (int64_t(R) << 20) | int64_t(C); }

// Holds the state for reading one workbook. The tables filled by ReadSharedStrings and ReadStyles
// serve the sheets that follow, and FTextChars adds up over those sheets, so an instance is meant
// for a single call of Read.
class TXlsxReader {
public:
  TXlsxReader(const QByteArray& AData, const TxlsxLocale& ALocale) : FZip(AData), FFormat(ALocale) {}
  std::unique_ptr<TpdfFlowDocument> Read();

private:
  QByteArray EntryBytes(const QString& AName)
  {
    // A missing entry reads as empty, which LoadXml reports as null. That lets the callers treat
    // parts such as styles or shared strings as optional.
    return FZip.Contains(AName) ? FZip.Read(AName) : QByteArray();
  }
  std::unique_ptr<TpdfXmlNode> LoadXml(const QString& AName)
  {
    const QByteArray b = EntryBytes(AName);
    if (b.isEmpty()) return nullptr;
    return PdfXmlParse(QString::fromUtf8(b), true);
  }
  std::map<QString, QString> ReadRels(const QString& APart);
  void ReadSharedStrings();
  void ReadStyles();
  static std::vector<double> ReadColor(const TpdfXmlNode* ANode);
  static QString ItemText(const TpdfXmlNode& AItem);
  bool ReadSheet(const QString& APart, TpdfFlowDocument& AFlow, bool AIsFirst);
  TXStyle StyleAt(int32_t I) const { return I >= 0 && size_t(I) < FStyles.size() ? FStyles[size_t(I)] : TXStyle(); }

  TzipReader FZip;
  QStringList FStrings;
  std::vector<TXFont> FFonts;
  std::vector<std::vector<double>> FFills;
  std::vector<int32_t> FBorders;
  std::vector<TXStyle> FStyles;
  std::map<int32_t, QString> FNumFmts;
  bool FDate1904 = false;
  // Characters of cell text read so far, against XlsxMaxText.
  int64_t FTextChars = 0;
  TxlsxLocale FFormat;
};

std::map<QString, QString> TXlsxReader::ReadRels(const QString& APart)
{
  std::map<QString, QString> r;
  const qsizetype slash = APart.lastIndexOf(u'/');
  // For "xl/workbook.xml" the relationships are in "xl/_rels/workbook.xml.rels". A target
  // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", while one with a leading slash
  // counts from the root of the package.
  const QString dir = APart.left(slash + 1);
  const auto x = LoadXml(dir + QStringLiteral("_rels/") + APart.mid(slash + 1) + QStringLiteral(".rels"));
  if (!x) return r;
  std::vector<TpdfXmlNode*> rels = x->ChildrenOf(QStringLiteral("Relationship"));
  if (x->LocalName() != u"Relationships") {
    if (auto* root = x->Child(QStringLiteral("Relationships"))) rels = root->ChildrenOf(QStringLiteral("Relationship"));
  }
  for (const TpdfXmlNode* n : rels) {
    const QString t = n->Attr(QStringLiteral("Target"));
    r[n->Attr(QStringLiteral("Id"))] = t.startsWith(u'/') ? t.mid(1) : dir + t;
  }
  return r;
}

// Joins the plain text and the rich text runs of one item. Other child elements are passed over,
// so phonetic readings do not get into the cell text.
QString TXlsxReader::ItemText(const TpdfXmlNode& AItem)
{
  QString s;
  for (const TpdfXmlNode* c : AItem.Elements()) {
    if (c->LocalName() == u"t")
      s += c->InnerText();
    else if (c->LocalName() == u"r")
      for (const TpdfXmlNode* t : c->ChildrenOf(QStringLiteral("t"))) s += t->InnerText();
  }
  return s;
}

void TXlsxReader::ReadSharedStrings()
{
  const auto x = LoadXml(QStringLiteral("xl/sharedStrings.xml"));
  if (!x) return;
  const TpdfXmlNode* root = x->LocalName() == u"sst" ? x.get() : x->Find(QStringLiteral("sst"));
  if (!root) return;
  // An item without text still takes its place in the list, because cells refer to strings by
  // position.
  for (const TpdfXmlNode* si : root->ChildrenOf(QStringLiteral("si"))) FStrings << ItemText(*si);
}

std::vector<double> TXlsxReader::ReadColor(const TpdfXmlNode* ANode)
{
  if (!ANode) return {};
  const QString rgb = ANode->Attr(QStringLiteral("rgb"));
  if (rgb.size() == 8) {
    // The value is alpha, red, green, blue; the first two digits are the alpha and are dropped.
    // Explicit colours come first, then the indexed ones, then theme colour 1 as black. An empty
    // result leaves the colour unset.
    auto c = HexColor(rgb.mid(2));
    if (!c.empty()) return c;
  }
  const int32_t idx = ToInt(ANode->Attr(QStringLiteral("indexed")), -1);
  // Indexes 8 to 15 repeat the first eight colours, hence the remainder.
  if (idx >= 0 && idx <= 15) return HexColor(QString::fromLatin1(Palette[idx % 8]));
  if (ANode->Attr(QStringLiteral("theme")) == u"1") return {0, 0, 0};
  return {};
}

void TXlsxReader::ReadStyles()
{
  const auto x = LoadXml(QStringLiteral("xl/styles.xml"));
  if (!x) return;
  const TpdfXmlNode* root = x->LocalName() == u"styleSheet" ? x.get() : x->Find(QStringLiteral("styleSheet"));
  if (!root) return;
  if (auto* n = root->Child(QStringLiteral("numFmts")))
    for (const TpdfXmlNode* f : n->ChildrenOf(QStringLiteral("numFmt")))
      FNumFmts[ToInt(f->Attr(QStringLiteral("numFmtId")), 0)] = f->Attr(QStringLiteral("formatCode"));
  if (auto* n = root->Child(QStringLiteral("fonts")))
    for (const TpdfXmlNode* f : n->ChildrenOf(QStringLiteral("font"))) {
      TXFont font;
      if (auto* c = f->Child(QStringLiteral("name"))) font.Name = c->Attr(QStringLiteral("val"));
      if (auto* c = f->Child(QStringLiteral("sz"))) font.Size = ToDouble(c->Attr(QStringLiteral("val")), 11);
      // An element without a val attribute switches the property on: <b/> is bold, and <b
      // val="0"/> is not.
      const auto flag = [&](const char* AName) {
        const TpdfXmlNode* c = f->Child(QString::fromLatin1(AName));
        return c && c->Attr(QStringLiteral("val"), QStringLiteral("1")) != u"0";
      };
      font.Bold = flag("b");
      font.Italic = flag("i");
      font.Strike = flag("strike");
      if (auto* c = f->Child(QStringLiteral("u"))) font.Underline = c->Attr(QStringLiteral("val"), QStringLiteral("single")) != u"none";
      font.Color = ReadColor(f->Child(QStringLiteral("color")));
      FFonts.push_back(font);
    }
  if (auto* n = root->Child(QStringLiteral("fills")))
    for (const TpdfXmlNode* f : n->ChildrenOf(QStringLiteral("fill"))) {
      const TpdfXmlNode* p = f->Child(QStringLiteral("patternFill"));
      // An entry is added even for a fill that is not solid, so that fillId still matches the
      // position. In a solid fill the visible colour is the foreground one.
      FFills.push_back(p && p->Attr(QStringLiteral("patternType")) == u"solid" ? ReadColor(p->Child(QStringLiteral("fgColor")))
                                                                             : std::vector<double>());
    }
  if (auto* n = root->Child(QStringLiteral("borders")))
    for (const TpdfXmlNode* b : n->ChildrenOf(QStringLiteral("border"))) {
      int32_t flags = 0;
      const char* names[4] = {"left", "right", "top", "bottom"};
      for (int k = 0; k < 4; ++k) {
        const TpdfXmlNode* c = b->Child(QString::fromLatin1(names[k]));
        // Sides are bits in the order of names: left 1, right 2, top 4, bottom 8. A cell with left
        // and bottom lines gets 9.
        if (c && !c->Attr(QStringLiteral("style")).isEmpty()) flags |= 1 << k;
      }
      FBorders.push_back(flags);
    }
  // Must come after fills and borders, whose entries are copied into the style here. An index out
  // of range leaves the cell without fill or lines.
  if (auto* n = root->Child(QStringLiteral("cellXfs")))
    for (const TpdfXmlNode* f : n->ChildrenOf(QStringLiteral("xf"))) {
      TXStyle s;
      s.NumFmtId = ToInt(f->Attr(QStringLiteral("numFmtId")), 0);
      s.Font = ToInt(f->Attr(QStringLiteral("fontId")), 0);
      const int32_t fill = ToInt(f->Attr(QStringLiteral("fillId")), 0);
      const int32_t border = ToInt(f->Attr(QStringLiteral("borderId")), 0);
      if (fill >= 0 && size_t(fill) < FFills.size()) s.Fill = FFills[size_t(fill)];
      if (border >= 0 && size_t(border) < FBorders.size()) s.Borders = FBorders[size_t(border)];
      if (auto* a = f->Child(QStringLiteral("alignment"))) {
        s.HAlign = a->Attr(QStringLiteral("horizontal"));
        s.Wrap = a->Attr(QStringLiteral("wrapText")) == u"1";
      }
      FStyles.push_back(s);
    }
}

// Reads the cells into maps first and builds the table afterwards, since orientation, scale and
// merged areas depend on the whole sheet. Returns false if the part cannot be read or holds
// nothing to show, and then adds no block to AFlow. Exceeding the text or table limit throws
// EpdfError.
bool TXlsxReader::ReadSheet(const QString& APart, TpdfFlowDocument& AFlow, bool AIsFirst)
{
  const auto x = LoadXml(APart);
  if (!x) return false;
  const TpdfXmlNode* ws = x->LocalName() == u"worksheet" ? x.get() : x->Find(QStringLiteral("worksheet"));
  if (!ws) return false;
  bool landscape = false;
  int32_t paper = 9;
  if (auto* ps = ws->Child(QStringLiteral("pageSetup"))) {
    landscape = ps->Attr(QStringLiteral("orientation")) == u"landscape";
    paper = ToInt(ps->Attr(QStringLiteral("paperSize")), 9);
  }
  if (AIsFirst) {
    // Paper size 1 is US Letter, 8.5 by 11 inches at 72 points per inch. Other sizes keep the page
    // size that AFlow already has.
    if (paper == 1) {
      AFlow.PageWidth = 612;
      AFlow.PageHeight = 792;
    }
    if (auto* pm = ws->Child(QStringLiteral("pageMargins"))) {
      // Margins are given in inches, so 0.7 becomes 50.4 points. They are set for the first sheet
      // that is tried until one yields a table, and the later sheets share them.
      AFlow.MarginLeft = ToDouble(pm->Attr(QStringLiteral("left")), 0.7) * 72;
      AFlow.MarginRight = ToDouble(pm->Attr(QStringLiteral("right")), 0.7) * 72;
      AFlow.MarginTop = ToDouble(pm->Attr(QStringLiteral("top")), 0.75) * 72;
      AFlow.MarginBottom = ToDouble(pm->Attr(QStringLiteral("bottom")), 0.75) * 72;
    } else {
      AFlow.MarginLeft = AFlow.MarginRight = 50;
      AFlow.MarginTop = AFlow.MarginBottom = 54;
    }
  }
  double defWidth = 8.43;
  if (auto* f = ws->Child(QStringLiteral("sheetFormatPr"))) {
    bool ok = false;
    const double d = ToDouble(f->Attr(QStringLiteral("defaultColWidth")), 0, &ok);
    defWidth = ok ? d : ToDouble(f->Attr(QStringLiteral("baseColWidth")), 8) + 0.43;
  }
  std::map<int32_t, double> widths;
  std::set<int32_t> hiddenCols, hiddenRows;
  std::set<int64_t> covered;
  std::map<int64_t, int32_t> spans;
  std::map<int64_t, TXCell> cells;
  if (auto* cols = ws->Child(QStringLiteral("cols")))
    for (const TpdfXmlNode* c : cols->ChildrenOf(QStringLiteral("col"))) {
      const int32_t first = std::max(0, ToInt(c->Attr(QStringLiteral("min")), 1) - 1);
      const int32_t last = std::min(ToInt(c->Attr(QStringLiteral("max")), 1) - 1, XlsxMaxColumns - 1);
      bool stop = false;
      for (int32_t k = first; k <= last; ++k) {
        if (c->Attr(QStringLiteral("hidden")) == u"1") hiddenCols.insert(k);
        if (c->HasAttr(QStringLiteral("width"))) widths[k] = ToDouble(c->Attr(QStringLiteral("width")), defWidth);
        // One col element can span the whole sheet. Recording ends after zero-based column 1001
        // and the remaining elements are skipped; columns beyond that use the default width.
        if (k > 1000) {
          stop = true;
          break;
        }
      }
      if (stop) break;
    }
  int32_t maxRow = -1, maxCol = -1;
  if (auto* data = ws->Child(QStringLiteral("sheetData")))
    for (const TpdfXmlNode* rowNode : data->ChildrenOf(QStringLiteral("row"))) {
      // A row without a usable number becomes -1. Its cells are then dropped below, unless their
      // own references supply the row.
      int32_t row = int32_t(std::clamp<int64_t>(rowNode->Attr(QStringLiteral("r")).toLongLong(), 0, XlsxMaxRows)) - 1;
      if (rowNode->Attr(QStringLiteral("hidden")) == u"1") hiddenRows.insert(row);
      int32_t col = -1;
      for (const TpdfXmlNode* c : rowNode->ChildrenOf(QStringLiteral("c"))) {
        if (c->HasAttr(QStringLiteral("r")))
          ParseCellRef(c->Attr(QStringLiteral("r")), row, col);
        else
          col = std::min(col + 1, XlsxMaxColumns - 1);
        TXCell cell;
        cell.Style = ToInt(c->Attr(QStringLiteral("s")), 0);
        const QString type = c->Attr(QStringLiteral("t"), QStringLiteral("n"));
        const TpdfXmlNode* v = c->Child(QStringLiteral("v"));
        const QString value = v ? v->InnerText() : QString();
        if (type == u"s") {
          const int32_t i = ToInt(value, -1);
          // An index outside the table gives an empty text instead of an error.
          cell.Text = i >= 0 && i < FStrings.size() ? FStrings[i] : QString();
        } else if (type == u"inlineStr") {
          if (auto* is = c->Child(QStringLiteral("is"))) cell.Text = ItemText(*is);
        } else if (type == u"b") {
          cell.Text = value == u"1" ? QStringLiteral("WAHR") : QStringLiteral("FALSCH");
          cell.IsBool = true;
        } else if (type == u"str" || type == u"e") {
          cell.Text = value;
        } else if (!value.isEmpty()) {
          bool ok = false;
          const double d = ToDouble(value, 0, &ok);
          if (ok) {
            const TXStyle st = StyleAt(cell.Style);
            const auto f = FNumFmts.find(st.NumFmtId);
            // The text is made while reading, so styles, number formats and the date system must
            // be known before the first sheet.
            cell.Text = FormatCellValue(d, st.NumFmtId, f == FNumFmts.end() ? QString() : f->second, FDate1904, FFormat);
            cell.IsNumber = true;
          } else {
            cell.Text = value;
          }
        }
        const TXStyle st = StyleAt(cell.Style);
        if (row < 0 || col < 0) continue;
        // Empty cells without fill or lines are dropped before the bounds grow, so cells that
        // merely carry a format do not enlarge the table.
        if (cell.Text.isEmpty() && st.Fill.empty() && st.Borders == 0) continue;
        maxRow = std::max(maxRow, row);
        maxCol = std::max(maxCol, col);
        // One shared string may stand in any number of cells: the text is shared, but each
        // cell is laid out on its own, so the workbook's text is what costs.
        FTextChars += cell.Text.size();
        if (FTextChars > XlsxMaxText)
          throw EpdfError(QStringLiteral("Excel-Arbeitsmappe zu groß (mehr als %1 Zeichen Text).").arg(XlsxMaxText));
        cells[Key(row, col)] = std::move(cell);
      }
    }
  if (cells.empty()) return false;
  // The table gets an entry for blank positions too, so the enclosing rectangle counts, not the
  // number of cells: a lone value in Z1000 makes 26000. The product is formed in 64 bits and
  // checked before the table is built.
  const int64_t area = (int64_t(maxRow) + 1) * (int64_t(maxCol) + 1);
  if (area > XlsxMaxTableCells)
    throw EpdfError(QStringLiteral("Excel-Tabelle zu groß (%1 Zellen).").arg(area));
  if (auto* merges = ws->Child(QStringLiteral("mergeCells")))
    for (const TpdfXmlNode* m : merges->ChildrenOf(QStringLiteral("mergeCell"))) {
      const QStringList parts = m->Attr(QStringLiteral("ref")).split(u':');
      if (parts.size() != 2) continue;
      int32_t r1, c1, r2, c2;
      ParseCellRef(parts[0], r1, c1);
      ParseCellRef(parts[1], r2, c2);
      if (r1 < 0 || c1 < 0) continue;
      // "B2:D3" gives its first cell a span of 3 and marks the other five positions as covered.
      // The span counts sheet columns here and is reduced to the visible ones later.
      spans[Key(r1, c1)] = c2 - c1 + 1;
      // Only the part inside the table matters; the rest would only cost memory.
      for (int32_t r = r1; r <= std::min(r2, maxRow); ++r)
        for (int32_t c = c1; c <= std::min(c2, maxCol); ++c)
          if (r != r1 || c != c1) covered.insert(Key(r, c));
    }
  std::vector<int32_t> visible;
  for (int32_t c = 0; c <= maxCol; ++c)
    if (!hiddenCols.count(c)) visible.push_back(c);
  std::vector<double> colWidths;
  double total = 0;
  for (int32_t c : visible) {
    const auto w = widths.find(c);
    // Widths are in characters of 7 pixels plus 5 pixels of padding, and a pixel is 0.75 points:
    // 8.43 gives 64 pixels, or 48 points.
    const double pixels = std::trunc((w == widths.end() ? defWidth : w->second) * 7 + 5);
    colWidths.push_back(std::max(4.0, pixels * 0.75));
    total += colWidths.back();
  }
  // An earlier sheet may have left AFlow in landscape, so the sides are sorted by length before
  // this sheet's orientation is chosen.
  const double shortSide = std::min(AFlow.PageWidth, AFlow.PageHeight);
  const double longSide = std::max(AFlow.PageWidth, AFlow.PageHeight);
  // A table up to 15 percent too wide stays upright and is shrunk; a wider one turns the page.
  landscape = landscape || total > (shortSide - AFlow.MarginLeft - AFlow.MarginRight) * 1.15;
  const double pageW = landscape ? longSide : shortSide, pageH = landscape ? shortSide : longSide;
  if (AIsFirst) {
    AFlow.PageWidth = pageW;
    AFlow.PageHeight = pageH;
  } else {
    // The break carries the page size of the new sheet. It is added after the checks above, so a
    // sheet without content leaves no blank page.
    auto br = std::make_unique<TpdfFlowBlock>(fbPageBreak);
    br->PageWidth = pageW;
    br->PageHeight = pageH;
    AFlow.Blocks.push_back(std::move(br));
  }
  const double available = pageW - AFlow.MarginLeft - AFlow.MarginRight;
  // A table 1000 points wide on 800 available gets 0.8, which also shrinks an 11 point font to
  // 8.8. The factor stops at 0.35, and a table that needs less stays wider than the page area.
  const double scale = total <= available ? 1 : std::max(0.35, available / total);
  for (double& w : colWidths) w *= scale;
  auto table = std::make_unique<TpdfFlowBlock>(fbTable);
  table->Borders = false;
  table->ColumnWidths = colWidths;
  table->Rows = std::make_unique<std::vector<std::vector<std::unique_ptr<TpdfFlowCell>>>>();
  for (int32_t r = 0; r <= maxRow; ++r) {
    if (hiddenRows.count(r)) continue;
    auto& rowCells = table->Rows->emplace_back();
    size_t p = 0;
    while (p < visible.size()) {
      const int32_t c = visible[p];
      auto cell = std::make_unique<TpdfFlowCell>();
      cell->Borders = 0;
      // The reference survives the move below, because the cell lives on the heap and just its
      // pointer changes hands. The same holds for pb.
      TpdfFlowCell& fc = *cell;
      rowCells.push_back(std::move(cell));
      // A covered position still gets an empty cell, which keeps the columns in line in the lower
      // rows of a merged area.
      if (covered.count(Key(r, c))) {
        ++p;
        continue;
      }
      const auto sp = spans.find(Key(r, c));
      if (sp != spans.end()) {
        // Counts the visible columns within the merge: B to D with C hidden spans 2.
        int32_t n = 0;
        for (size_t q = p; q < visible.size() && int64_t(visible[q]) < int64_t(c) + sp->second; ++q) ++n;
        fc.ColSpan = std::max(1, n);
      }
      auto para = std::make_unique<TpdfFlowBlock>(fbParagraph);
      para->LineSpacing = 1.0;
      TpdfFlowBlock& pb = *para;
      fc.Blocks.push_back(std::move(para));
      const auto k = cells.find(Key(r, c));
      if (k != cells.end()) {
        const TXCell& xc = k->second;
        const TXStyle st = StyleAt(xc.Style);
        fc.Shading = st.Fill;
        fc.Borders = st.Borders;
        pb.NoWrap = !st.Wrap;
        TpdfFlowStyle ts;
        if (st.Font >= 0 && size_t(st.Font) < FFonts.size()) {
          const TXFont& f = FFonts[size_t(st.Font)];
          ts.Font = f.Name;
          ts.Size = f.Size;
          ts.Bold = f.Bold;
          ts.Italic = f.Italic;
          ts.Underline = f.Underline;
          ts.Strike = f.Strike;
          ts.Color = f.Color;
        }
        // Text shrinks with the columns but not below 5 points.
        ts.Size = std::max(5.0, ts.Size * scale);
        if (st.HAlign == u"center")
          pb.Align = faCenter;
        else if (st.HAlign == u"right")
          pb.Align = faRight;
        else if (st.HAlign == u"justify")
          pb.Align = faJustify;
        else if (st.HAlign.isEmpty() || st.HAlign == u"general")
          pb.Align = xc.IsNumber ? faRight : xc.IsBool ? faCenter : faLeft;
        QString text = xc.Text;
        if (text.contains(u'\r')) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Line breaks inside a cell become break runs in the same style, placed between the lines.
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
          if (i > 0) {
            TpdfFlowRun br;
            br.Kind = frBreak;
            br.Style = ts;
            pb.Runs.push_back(br);
          }
          pb.AddText(lines[i], ts);
        }
      }
      // Steps over the columns the span has used, so covered cells of the same row get no entry of
      // their own.
      p += size_t(std::max(1, fc.ColSpan));
    }
  }
  AFlow.Blocks.push_back(std::move(table));
  return true;
}

std::unique_ptr<TpdfFlowDocument> TXlsxReader::Read()
{
  auto flow = std::make_unique<TpdfFlowDocument>();
  ReadSharedStrings();
  ReadStyles();
  const auto wb = LoadXml(QStringLiteral("xl/workbook.xml"));
  if (!wb) throw EpdfError(QStringLiteral("Keine Excel-Arbeitsmappe (xl/workbook.xml fehlt)."));
  const TpdfXmlNode* root = wb->LocalName() == u"workbook" ? wb.get() : wb->Find(QStringLiteral("workbook"));
  const auto rels = ReadRels(QStringLiteral("xl/workbook.xml"));
  if (root) {
    if (auto* pr = root->Child(QStringLiteral("workbookPr"))) FDate1904 = pr->Attr(QStringLiteral("date1904")) == u"1";
    bool isFirst = true;
    // Each sheet part is read once, however often the workbook lists it.
    QSet<QString> read;
    if (auto* sheets = root->Child(QStringLiteral("sheets")))
      for (const TpdfXmlNode* s : sheets->ChildrenOf(QStringLiteral("sheet"))) {
        const QString state = s->Attr(QStringLiteral("state"));
        if (state == u"hidden" || state == u"veryHidden") continue;
        // The attribute carries a namespace prefix, commonly r:id, so it is looked up by local
        // name. Its value leads through the relationships to the name of the sheet part.
        const auto t = rels.find(s->AttrLocal(QStringLiteral("id")));
        if (t == rels.end()) continue;
        if (read.contains(t->second)) continue;
        read.insert(t->second);
        // The flag stays set until a sheet yields a table, so an empty leading sheet does not
        // cause a page break before the first real one.
        if (ReadSheet(t->second, *flow, isFirst)) isFirst = false;
      }
  }
  // A workbook with nothing to show still gives a flow with one empty paragraph.
  if (flow->Blocks.empty()) flow->AddParagraph();
  return flow;
}

}  // namespace

// Tests the zip signature first, which spares opening other data as an archive, and then looks for
// the workbook part, which tells a workbook from other zip-based formats. Exceptions from a
// damaged archive count as a no.
bool PdfIsXlsx(const QByteArray& AData)
{
  if (AData.size() < 4 || !AData.startsWith("PK")) return false;
  try {
    TzipReader zip(AData);
    return zip.Contains(QStringLiteral("xl/workbook.xml"));
  } catch (...) {
    return false;
  }
}

std::unique_ptr<TpdfFlowDocument> PdfXlsxToFlow(const QByteArray& AData, const TxlsxLocale& ALocale)
{
  TXlsxReader reader(AData, ALocale);
  return reader.Read();
}

void PdfImportXlsx(TpdfDocument& ADocument, const QByteArray& AData, const TxlsxLocale& ALocale)
{
  // The workbook is read completely before ADocument is touched, so an error while reading leaves
  // the document as it was.
  const std::unique_ptr<TpdfFlowDocument> flow = PdfXlsxToFlow(AData, ALocale);
  PdfFlowToDocument(*flow, ADocument);
}
