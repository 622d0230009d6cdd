#include "app/shell/FolvaneApp.Branding.h"

#include <QDate>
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
  return QStringLiteral(
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">)svg"
      R"svg(<rect width="256" height="256" rx="48" ry="48" fill="#2B579A"/>)svg"
      R"svg(<path d="M0 48 A48 48 0 0 1 48 0 H208 A48 48 0 0 1 256 48 V60 H0 Z" fill="#00A7E1"/>)svg"
      R"svg(<path d="M64 36 H162 L200 74 V212 a8 8 0 0 1 -8 8 H64 a8 8 0 0 1 -8 -8 V44 a8 8 0 0 1 8 -8 Z" fill="#FFFFFF"/>)svg"
      R"svg(<path d="M162 36 V66 a8 8 0 0 0 8 8 H200 Z" fill="#BFD8F0"/>)svg"
      R"svg(<rect x="76" y="92" width="84" height="10" rx="5" fill="#2B579A"/>)svg"
      R"svg(<rect x="76" y="116" width="104" height="8" rx="4" fill="#2B579A" fill-opacity="0.75"/>)svg"
      R"svg(<rect x="76" y="136" width="96" height="8" rx="4" fill="#2B579A" fill-opacity="0.75"/>)svg"
      R"svg(<rect x="76" y="156" width="64" height="8" rx="4" fill="#2B579A" fill-opacity="0.75"/>)svg"
      R"svg(<circle cx="192" cy="192" r="40" fill="#2B579A"/><circle cx="192" cy="192" r="30" fill="#00A7E1"/>)svg"
      R"svg(<path d="M177 193 L188 204 L208 181" fill="none" stroke="#FFFFFF" stroke-width="8" )svg"
      R"svg(stroke-linecap="round" stroke-linejoin="round"/></svg>)svg");
}

bool FvStartupWanted(const QStringList& AArgs)
{
  return std::none_of(AArgs.begin(), AArgs.end(), [](const QString& AArg) {
    return AArg.startsWith(QLatin1String("--selftest"), Qt::CaseInsensitive) ||
           AArg.startsWith(QLatin1String("--screenshots"), Qt::CaseInsensitive);
  });
}

float TfvStartupProgress::Set(float AProgress)
{
  FValue = std::max(FValue, std::clamp(AProgress, 0.0f, 1.0f));
  return FValue;
}

int FvStartupCloseDelay(int64_t AShownMs)
{
  return int(std::max<int64_t>(2500 - AShownMs, 1200));
}

void FvTrace(const QString& AText)
{
  if (GTraceSink) GTraceSink(AText);
}

void FvSetTraceSink(std::function<void(const QString&)> ASink) { GTraceSink = std::move(ASink); }
