/*
 * Supplies the news texts with their icons, labels and colours, and decides at start-up whether
 * they are due. FvWhatsNewStartDecision compares the stored version with the running one, and
 * stores the running one before it answers, so a second start with the same version stays quiet.
 */
#include "app/shell/FolvaneApp.WhatsNew.h"

#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"

QString FvProductVersion() { return QString::fromLatin1(kFvProductVersion); }

std::vector<TfvWhatsNewItem> FvWhatsNewItems()
{
  return {
      {wkFeature, FvTr("ZUGFeRD: Seiten und XML abgleichen"),
       FvTr("Folvane prüft, ob auf den PDF-Seiten dieselben Nummern, Daten und Beträge stehen wie in der "
            "eingebetteten XML, und zeigt jede Abweichung.")},
      {wkFeature, FvTr("Texterkennung jetzt auch auf dem Mac"),
       FvTr("Gescannte Seiten und Rechnungen werden unter macOS lokal erkannt – durchsuchbar und bereit für „Aus "
            "PDF erfassen“.")},
  };
}

QString FvWhatsNewKindIcon(TfvWhatsNewKind AKind)
{
  switch (AKind) {
    case wkFeature: return QStringLiteral("sparkle");
    case wkImprovement: return QStringLiteral("arrow_trending");
    case wkBugfix: return QStringLiteral("bug");
  }
  // Reached only by a value outside the enumeration; the label and colour functions have such a
  // fallback too.
  return {};
}

QString FvWhatsNewKindLabel(TfvWhatsNewKind AKind)
{
  switch (AKind) {
    case wkFeature: return FvTr("Neu");
    case wkImprovement: return FvTr("Verbessert");
    case wkBugfix: return FvTr("Behoben");
  }
  return {};
}

uint32_t FvWhatsNewKindColor(TfvWhatsNewKind AKind)
{
  switch (AKind) {
    case wkFeature: return 0xFF2E8B57;
    case wkImprovement: return 0xFF2F6FB5;
    case wkBugfix: return 0xFFD9822B;
  }
  return 0xFF000000;
}

bool FvFindSwitch(const QStringList& AArgs, const QString& ASwitch)
{
  for (const QString& arg : AArgs) {
    // One leading character is removed at most, so "--x" is found as the switch "-x" and not as
    // "x".
    if (arg.size() < 2 || (arg[0] != u'-' && arg[0] != u'/')) continue;
    if (arg.mid(1).compare(ASwitch, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

TfvWhatsNewStart FvWhatsNewStartDecision(const QStringList& AArgs, bool ANormalStart, TfvSettings& ASettings)
{
  if (!ANormalStart || FvScriptActive()) return wnNothing;
  for (const QString& arg : AArgs) {
    // Each prefix is tried with the whole remainder: "--neuerungen" matches at "--", while after
    // "-" it would leave "-neuerungen", which does not.
    for (const char* prefix : {"--", "-", "/"}) {
      if (arg.startsWith(QLatin1StringView(prefix)) &&
          arg.mid(int(strlen(prefix))).compare(QLatin1StringView("neuerungen"), Qt::CaseInsensitive) == 0)
        return wnForced;
    }
  }
  TfvSettings& s = ASettings;
  if (s.GetString(QStringLiteral("whatsnew.version"), QString()).compare(FvProductVersion(), Qt::CaseInsensitive) == 0)
    return wnNothing;
  // Must be read before Save, which can create the settings file and make a first start look like
  // a later one.
  const bool existed = s.Existed();
  s.SetString(QStringLiteral("whatsnew.version"), FvProductVersion());
  s.Save();
  // On a first start the version has been stored all the same, so the news of this version does
  // not appear on the second start either.
  return existed && !FvWhatsNewItems().empty() ? wnOnce : wnNothing;
}
