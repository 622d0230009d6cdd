/*
 * Supplies the fixed brand texts, the caption line and the timing rules of the start-up screen.
 * The only shared state is the trace sink, which FvSetTraceSink replaces and FvTrace reads without
 * a lock, so both belong on one thread.
 */
#include "app/shell/FolvaneApp.Branding.h"

#include <QDate>
#include <QFile>
#include <algorithm>

namespace {

std::function<void(const QString&)> GTraceSink;

}  // namespace

QString FvCompanyName() { return QStringLiteral("Ombrel Software GmbH"); }
QString FvBrandFont() { return QStringLiteral("Ombrel Sans"); }

TfvProvider FvProvider()
{
  return {QStringLiteral("Musterstraße 1, 10115 Berlin"), QStringLiteral("info@example.com"),
          QStringLiteral("Max Mustermann"), QStringLiteral("Amtsgericht Berlin-Charlottenburg HRB 000000"),
          QStringLiteral("DE000000000"), QStringLiteral("https://example.com")};
}

QString FvTitleBaseFor(int AYear)
{
  return QStringLiteral("Folvane \u00B7 \u00A9 %1 %2").arg(AYear).arg(FvCompanyName());
}

QString FvTitleBase() { return FvTitleBaseFor(QDate::currentDate().year()); }

QString FvLogoSvgSource()
{
  // The same file the resource library serves as LOGO_SVG.
  QFile f(QStringLiteral(":/folvane/logo.svg"));
  // A resource that cannot be opened gives an empty string, not an error.
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool FvStartupWanted(const QStringList& AArgs)
{
  // Only the beginning is compared, so "--screenshots=dir" counts as well.
  return std::none_of(AArgs.begin(), AArgs.end(), [](const QString& AArg) {
    return AArg.startsWith(QLatin1String("--selftest"), Qt::CaseInsensitive) ||
           AArg.startsWith(QLatin1String("--screenshots"), Qt::CaseInsensitive);
  });
}

float TfvStartupProgress::Set(float AProgress)
{
  // Clamped first, then held at the maximum: 0.3 after 0.6 stays 0.6, and 1.7 gives 1.
  FValue = std::max(FValue, std::clamp(AProgress, 0.0f, 1.0f));
  return FValue;
}

int FvStartupCloseDelay(int64_t AShownMs)
{
  // Shown 500 ms ago gives 2000; from 1300 ms on it stays at 1200.
  return int(std::max<int64_t>(2500 - AShownMs, 1200));
}

void FvTrace(const QString& AText)
{
  if (GTraceSink) GTraceSink(AText);
}

void FvSetTraceSink(std::function<void(const QString&)> ASink) { GTraceSink = std::move(ASink); }
