/*
 * Builds the script's Date constructor and its methods on E->FDateProto, which must exist before
 * JsInstallDate runs. A date object holds one number in Prim, its time in epoch milliseconds, and
 * NaN marks an invalid date. Getters turn that number into local calendar fields on each call.
 * Setters take it through Naive, move the fields, and let FromNaive check the result and turn it
 * back before it is stored. Text that cannot be parsed gives an invalid date, while calendar
 * fields outside years 1 to 9999 raise a script error.
 */
#include "pdf/script/Folvane.Script.Library.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A local date-time as plain calendar fields: arithmetic on it ignores daylight-saving changes,
// so moving by hours keeps the wall clock, as scripts expect of these setters.
QDateTime Naive(double AMs)
{
  const QDateTime local = TjsEngine::EpochMsToLocal(AMs);
  // The local fields are only labelled UTC, a zone without clock changes, so adding 86400 seconds
  // always lands on the same wall time of the next day. The result is not a real instant and has
  // to go back through FromNaive.
  return QDateTime(local.date(), local.time(), QTimeZone::utc());
}

bool InYearRange(const QDateTime& ANaive)
{
  return ANaive.isValid() && ANaive.date().year() >= 1 && ANaive.date().year() <= 9999;
}

// Time value of calendar fields read as local time; an invalid date or a year outside 1 to 9999
// is the date error a script receives as an "Error".
double FromNaive(TjsEngine* E, const QDateTime& ANaive)
{
  if (!InYearRange(ANaive)) E->Throw(QStringLiteral("Ungültiges Datum"), QStringLiteral("Error"));
  return TjsEngine::LocalToEpochMs(ANaive);
}

// Moving by months far outside the calendar is slow on the platform: refuse it first.
QDateTime AddMonthsInRange(TjsEngine* E, const QDateTime& AFrom, int64_t AMonths)
{
  // Months are counted from year 0, so 12 is January of year 1 and 120000 is January 10000, the
  // first one refused. December 9999 plus one month gives 9999 * 12 + 11 + 1 = 120000 and raises
  // the error.
  const int64_t total = int64_t(AFrom.date().year()) * 12 + (AFrom.date().month() - 1) + AMonths;
  if (total < 12 || total >= int64_t(10000) * 12) E->Throw(QStringLiteral("Ungültiges Datum"), QStringLiteral("Error"));
  // The check has bounded the count, so the cast to int loses nothing. A day the target month
  // lacks becomes its last day: 31 January 2024 plus one month is 29 February.
  return AFrom.addMonths(int(AMonths));
}

double NowMs() { return double(QDateTime::currentMSecsSinceEpoch()); }

// month/day/year with an optional time, or a time alone (on 30 December 1899); NaN otherwise.
double ParseDateText(const QString& AText)
{
  // Groups 1 to 3 are month, day and year; 4 to 7 are hour, minute, second and the AM/PM mark, all
  // empty when no time is given.
  static const QRegularExpression full(QStringLiteral(
      R"(^\s*(\d{1,2})/(\d{1,2})/(\d{1,4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?)?\s*$)"));
  static const QRegularExpression timeOnly(QStringLiteral(
      R"(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?\s*$)"));
  QDate date;
  int h = 0, m = 0, s = 0;
  QString ampm;
  const QRegularExpressionMatch f = full.match(AText);
  if (f.hasMatch()) {
    int year = f.captured(3).toInt();
    // Years of one or two digits are windowed: 49 becomes 2049 and 50 becomes 1950. Longer ones
    // stand as written, so 0049 is the year 49.
    if (f.captured(3).size() <= 2) year += year < 50 ? 2000 : 1900;
    date = QDate(year, f.captured(1).toInt(), f.captured(2).toInt());
    if (f.capturedLength(4)) {
      h = f.captured(4).toInt();
      m = f.captured(5).toInt();
      // Missing seconds are an empty capture, which toInt turns into 0.
      s = f.captured(6).toInt();
      ampm = f.captured(7);
    }
  } else {
    const QRegularExpressionMatch t = timeOnly.match(AText);
    if (!t.hasMatch()) return kNaN;
    date = QDate(1899, 12, 30);
    h = t.captured(1).toInt();
    m = t.captured(2).toInt();
    s = t.captured(3).toInt();
    ampm = t.captured(4);
  }
  if (!ampm.isEmpty()) {
    if (h < 1 || h > 12) return kNaN;
    const bool pm = ampm.startsWith(QLatin1Char('P'), Qt::CaseInsensitive);
    // The remainder maps 12 to 0 first, so 12 AM is hour 0, 12 PM is 12 and 3 PM is 15.
    h = h % 12 + (pm ? 12 : 0);
  }
  const QTime time(h, m, s);
  // The patterns only check digit counts; 2/30/2024 or 25:00 matches and is turned away here.
  if (!date.isValid() || !time.isValid()) return kNaN;
  return TjsEngine::LocalToEpochMs(QDateTime(date, time, QTimeZone::utc()));
}

}  // namespace

void JsInstallDate(TjsEngine* E)
{
  using A = const TjsArgs&;
  using T = const TjsValue&;
  TjsObject* date = E->NewFunction(QStringLiteral("Date"), [E](T AThis, A AArgs) {
    // Called without new, Date ignores its arguments and returns the current time as text.
    if (!TjsEngine::IsConstructCall(AThis)) return TjsValue::Str(TjsValue::Obj(E->NewDate(NowMs())).ToStr());
    if (AArgs.empty()) return TjsValue::Obj(E->NewDate(NowMs()));
    if (AArgs.size() == 1) {
      // A single argument that is not a string is a time value, not a year: new Date(2024) lies
      // 2024 milliseconds after the epoch.
      if (AArgs[0].Kind != jkString) return TjsValue::Obj(E->NewDate(AArgs[0].ToNumber()));
      E->ChargeWork(AArgs[0].S.size());  // the parse scans the whole text
      return TjsValue::Obj(E->NewDate(ParseDateText(AArgs[0].S)));
    }
    const auto arg = [&](int AIndex, int ADefault) { return TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, AIndex), ADefault); };
    const int year = arg(0, 1970);
    if (year < 1 || year > 9999) E->Throw(QStringLiteral("Ungültiges Datum"), QStringLiteral("Error"));
    // Starting at 1 January and adding each part lets values beyond their range carry over: new
    // Date(2024, 0, 32) is 1 February and day 0 is the last day of the month before. Months go
    // first, while the day is still 1, so no day is cut to a shorter month.
    QDateTime t(QDate(year, 1, 1), QTime(0, 0), QTimeZone::utc());
    t = AddMonthsInRange(E, t, arg(1, 0));
    t = t.addSecs((qint64(arg(2, 1)) - 1) * 86400);
    // Widened before multiplying, since a large script value times 3600 would overflow an int.
    t = t.addSecs(qint64(arg(3, 0)) * 3600);
    t = t.addSecs(qint64(arg(4, 0)) * 60);
    t = t.addMSecs(qint64(arg(5, 0)) * 1000);
    // The year is checked again here because the added parts can carry the date out of range.
    return TjsValue::Obj(E->NewDate(FromNaive(E, t)));
  }, 7);
  date->Put(QStringLiteral("prototype"), TjsValue::Obj(E->FDateProto));
  JsRegister(E, date, QStringLiteral("now"), 0, [](T, A) { return TjsValue::Num(NowMs()); });

  TjsObject* dp = E->FDateProto;
  // The date check: This must be a Date object.
  const auto thisDate = [E](T AThis) -> TjsObject* {
    // The Prim test lets getters and setters read Prim.N without looking at its kind again.
    if (!AThis.IsObject() || AThis.O->ClassName != QLatin1String("Date") || AThis.O->Prim.Kind != jkNumber)
      E->Throw(QStringLiteral("Kein Datum"), QStringLiteral("TypeError"));
    return AThis.O;
  };
  const auto getter = [E, dp, thisDate](const char* AName, double (*AField)(double AMs)) {
    // Captured by value because the registered function outlives this call.
    JsRegister(E, dp, QString::fromLatin1(AName), 0, [thisDate, AField](T AThis, A) {
      const double ms = thisDate(AThis)->Prim.N;
      // An invalid date, or one beyond the calendar the platform handles, has no fields.
      if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15) return TjsValue::Num(kNaN);
      return TjsValue::Num(AField(ms));
    });
  };
  getter("getTime", [](double ms) { return ms; });
  getter("valueOf", [](double ms) { return ms; });
  getter("getFullYear", [](double ms) { return double(TjsEngine::EpochMsToLocal(ms).date().year()); });
  getter("getYear", [](double ms) { return double(TjsEngine::EpochMsToLocal(ms).date().year() - 1900); });
  getter("getMonth", [](double ms) { return double(TjsEngine::EpochMsToLocal(ms).date().month() - 1); });
  getter("getDate", [](double ms) { return double(TjsEngine::EpochMsToLocal(ms).date().day()); });
  // Qt numbers Monday 1 to Sunday 7; the remainder makes Sunday 0, as scripts expect.
  getter("getDay", [](double ms) { return double(TjsEngine::EpochMsToLocal(ms).date().dayOfWeek() % 7); });
  getter("getHours", [](double ms) { return double(TjsEngine::EpochMsToLocal(ms).time().hour()); });
  getter("getMinutes", [](double ms) { return double(TjsEngine::EpochMsToLocal(ms).time().minute()); });
  getter("getSeconds", [](double ms) { return double(TjsEngine::EpochMsToLocal(ms).time().second()); });
  getter("getMilliseconds", [](double ms) { return double(TjsEngine::EpochMsToLocal(ms).time().msec()); });
  // Qt counts seconds east of UTC as positive, scripts minutes west: two hours east is 7200 and
  // becomes -120.
  getter("getTimezoneOffset", [](double ms) { return -double(TjsEngine::EpochMsToLocal(ms).offsetFromUtc()) / 60; });

  // Setters move the local calendar fields and store the new time value.
  const auto setter = [E, dp, thisDate](const char* AName, std::function<QDateTime(const QDateTime&, A)> AMove) {
    JsRegister(E, dp, QString::fromLatin1(AName), 1, [E, thisDate, AMove](T AThis, A AArgs) {
      TjsObject* d = thisDate(AThis);
      const double ms = d->Prim.N;
      // An invalid date stays invalid under these setters; setTime can make it valid again.
      if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15) return TjsValue::Num(kNaN);
      const double r = FromNaive(E, AMove(Naive(ms), AArgs));
      d->Prim = TjsValue::Num(r);
      return TjsValue::Num(r);
    });
  };
  setter("setFullYear", [](const QDateTime& t, A AArgs) {
    const int year = TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 0), t.date().year());
    return QDateTime(QDate(year, t.date().month(), t.date().day()), t.time(), QTimeZone::utc());
  });
  setter("setMonth", [E](const QDateTime& t, A AArgs) {
    // The argument counts from 0 and month() from 1: setMonth(0) in March moves by 0 + 1 - 3 = -2
    // months.
    return AddMonthsInRange(E, t, int64_t(TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 0), 0)) + 1 - t.date().month());
  });
  setter("setDate", [](const QDateTime& t, A AArgs) {
    // Moves by the difference in days, so setDate(0) on 15 March goes back 15 days to the end of
    // February.
    return t.addSecs((qint64(TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 0), 1)) - t.date().day()) * 86400);
  });
  setter("setHours", [](const QDateTime& t, A AArgs) {
    // Hours beyond the day carry over: setHours(25) at 10:00 adds 15 hours and gives 1:00 the next
    // day.
    QDateTime r = t.addSecs((qint64(TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 0), 0)) - t.time().hour()) * 3600);
    if (AArgs.size() >= 2)
      r = r.addSecs((qint64(TjsEngine::ArgToInt(AArgs[1], 0)) - r.time().minute()) * 60);
    return r;
  });
  setter("setMinutes", [](const QDateTime& t, A AArgs) {
    return t.addSecs((qint64(TjsEngine::ArgToInt(TjsEngine::ArgAt(AArgs, 0), 0)) - t.time().minute()) * 60);
  });
  JsRegister(E, dp, QStringLiteral("setTime"), 1, [thisDate](T AThis, A AArgs) {
    TjsObject* d = thisDate(AThis);
    d->Prim = TjsValue::Num(TjsEngine::ArgAt(AArgs, 0).ToNumber());
    return d->Prim;
  });
  JsRegister(E, dp, QStringLiteral("toString"), 0, [](T AThis, A) { return TjsValue::Str(AThis.ToStr()); });
  E->SetGlobal(QStringLiteral("Date"), TjsValue::Obj(date));
}
