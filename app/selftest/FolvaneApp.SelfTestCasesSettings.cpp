// The settings, appearance and language cases of the main run. Each restores what it changes:
// the light design, the saved language choice.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.Startup.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.Styler.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include <memory>

namespace {

QString NoTrailingSlash(const QString& APath)
{
  // Both sides of a path comparison pass through here, so a relative part or a closing slash makes
  // no difference: "/tmp/x/../y/" becomes "/tmp/y". The loop stops at one character to keep the
  // root "/".
  QString p = QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  return p;
}

// Reads the colour set in the widget's palette; its rgba() has the same 0xAARRGGBB form as the
// theme palettes, so the two compare directly.
QColor WindowColor(const QWidget* AWidget) { return AWidget->palette().color(QPalette::Window); }

}  // namespace

// Three instances work on one file: the shared one saves first, s2 loads that state and adds test
// values, and s3 loads what s2 saved. The order of saves and loads is what the case tests.
void FvCaseSettings(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  auto P = [&T](const QString& AName) { return T.OutFile(AName); };
  // Compares addresses, so two calls have to return the same object, not merely equal ones.
  T.Check(&FvSettings() == &FvSettings(), QStringLiteral("gemeinsame Einstellungen (eine Instanz)"));
  const TfvSelfTestOptions options = TfvSelfTestOptions::FromArgs(FvArguments(), FvStartDir());
  const QString dir = NoTrailingSlash(FvSettings().Directory());
  // A relative configuration folder counts from the start folder, not from the current working
  // folder; an absolute one passes through unchanged.
  const QString config = NoTrailingSlash(QDir(FvStartDir()).absoluteFilePath(options.Config));
  T.Check(dir == config, QStringLiteral("Einstellungen im Testordner: ") + FvSettings().Directory());
  T.Log() << QStringLiteral("  Arbeitsordner: ") + QDir::currentPath() + QStringLiteral(", Einstellungen: ") + dir;
  // Written out before s2 loads, or s2 could read an older style than the shared instance holds.
  FvSettings().Save();

  {
    TfvSettings s2;
    s2.Load();
    T.Check(s2.GetString(QStringLiteral("ui.style"), QString()) ==
                FvSettings().GetString(QStringLiteral("ui.style"), QString()),
            QStringLiteral("zweite Instanz liest dieselbe Datei"));
    s2.SetString(QStringLiteral("endtest.text"), QStringLiteral("Grüße aus dem Endtest"));
    s2.SetInt(QStringLiteral("endtest.zahl"), 4711);
    // The list keeps ten entries, newest first: after twelve additions it runs from 12 down to 3.
    // Adding number 3 again moves it from the end to the front, and the size stays 10.
    for (int i = 1; i <= 12; ++i) s2.AddRecent(P(QStringLiteral("zuletzt-%1.pdf").arg(i)));
    s2.AddRecent(P(QStringLiteral("zuletzt-3.pdf")));
    const QStringList recent = s2.Recent();
    T.Check(recent.size() == 10 && recent.first() == P(QStringLiteral("zuletzt-3.pdf")),
            QStringLiteral("Liste begrenzt, zuletzt geöffnete vorn, ohne Doppel"));
    s2.Save();
  }
  {
    // A new instance with its own Load() shows that the values came from the file and not from the
    // memory of s2.
    TfvSettings s3;
    s3.Load();
    T.Check(s3.GetString(QStringLiteral("endtest.text"), QString()) == u"Grüße aus dem Endtest",
            QStringLiteral("Text gespeichert und gelesen"));
    T.Check(s3.GetInt(QStringLiteral("endtest.zahl"), 0) == 4711, QStringLiteral("Zahl gespeichert und gelesen"));
    // A missing key returns the default of the caller, for numbers and texts alike.
    T.Check(s3.GetInt(QStringLiteral("gibt.es.nicht"), 7) == 7 &&
                s3.GetString(QStringLiteral("gibt.es.nicht"), QStringLiteral("vorgabe")) == u"vorgabe",
            QStringLiteral("Vorgaben bei fehlenden Schlüsseln"));
    const QStringList recent = s3.Recent();
    T.Check(recent.size() == 10 && recent.first() == P(QStringLiteral("zuletzt-3.pdf")),
            QStringLiteral("zuletzt geöffnete gespeichert"));
  }
  T.Check(QFileInfo::exists(QDir(FvSettings().Directory()).filePath(QStringLiteral("settings.json"))),
          QStringLiteral("settings.json im Testordner"));
  FvSettings().Save();
  const int64_t t0 = FvElapsedMs();
  QThread::msleep(30);
  // After a sleep of 30 ms, more than 24 is enough, which leaves room for coarse timers.
  T.Check(FvElapsedMs() - t0 > 24, QStringLiteral("FvElapsedMs zählt"));
}

// The dark design is switched on for the whole application in the middle of this case, so both
// ways out, normal and by exception, go back to the light one.
void FvCaseAppearance(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  T.Exec(QStringLiteral("view.theme:hell"));
  T.Check(FvThemeAktuell() == vsHell && FvThemeGespeichert() == vsHell, QStringLiteral("Hell aktiv und gespeichert"));
  // The fixed designs map to themselves; vsSystem, tested next, resolves to one of the two by the
  // state of the desktop.
  T.Check(FvThemeEffektiv(vsHell) == vsHell && FvThemeEffektiv(vsDunkel) == vsDunkel, QStringLiteral("feste Designs"));
  if (FvSystemDunkel())
    T.Check(FvThemeEffektiv(vsSystem) == vsDunkel, QStringLiteral("Automatisch folgt dem dunklen System"));
  else
    T.Check(FvThemeEffektiv(vsSystem) == vsHell, QStringLiteral("Automatisch folgt dem hellen System"));
  // Without an argument FvPalette() gives the palette of the active design.
  T.Check(FvPalette().Inhalt == FvPalette(vsHell).Inhalt, QStringLiteral("aktuelle Palette = Hell"));
  T.Check(FvPalette(vsHell).Inhalt != FvPalette(vsDunkel).Inhalt, QStringLiteral("Paletten unterscheiden sich"));
  // This system has no style files: both styles are generated from their palettes.
  const QString light = FvThemeStyleSheet(FvPalette(vsHell));
  const QString dark = FvThemeStyleSheet(FvPalette(vsDunkel));
  T.Check(!light.isEmpty() && !dark.isEmpty() && light != dark,
          QStringLiteral("Styles Hell und Dunkel aus den Paletten erzeugt"));
  T.Check(FvBlend(0xFF000000u, 0xFFFFFFFFu, 0) == 0xFF000000u && FvBlend(0xFF000000u, 0xFFFFFFFFu, 1) == 0xFFFFFFFFu,
          QStringLiteral("Mischfarbe an den Enden"));
  const uint32_t mid = FvBlend(0xFF000000u, 0xFFFFFFFFu, 0.5);
  // Halfway between 0 and 255 lies 127.5, so either rounding is accepted for each colour channel;
  // alpha is 0xFF at both ends and has to stay exactly that.
  auto half = [](uint32_t AChannel) { return AChannel == 127 || AChannel == 128; };
  T.Check(half((mid >> 16) & 0xFF) && half((mid >> 8) & 0xFF) && half(mid & 0xFF) && (mid >> 24) == 0xFF,
          QStringLiteral("Mischfarbe in der Mitte"));
  T.Check(FvGlyphBase() == 0xFF1F3B5Au, QStringLiteral("Symbolfarbe Hell"));
  const TombDockPalette dock = FvDockPalette();
  T.Check(dock.Accent == FvPalette().Akzent && dock.Content == FvPalette().Inhalt && dock.Text == FvPalette().Text,
          QStringLiteral("Palette des Dock-Managers"));

  auto styler = std::make_unique<TOmbRibbonStyler>();
  auto form = std::make_unique<QWidget>();
  QWidget* thumbs = F.SidePanel(spThumbs);
  // The cast gives null for a missing panel as well as for one without the interface, so client is
  // tested before each use.
  auto* client = dynamic_cast<IfvThemeClient*>(thumbs);
  try {
    FvThemeRibbon(styler.get(), F.Ribbon());
    T.Check(styler->GlyphBaseColor() == 0xFF1F3B5Au && styler->HeaderColor() == FvPalette().Kopf,
            QStringLiteral("Ribbon-Farben Hell"));
    T.Check(F.Ribbon() && F.Ribbon()->UseStyleGlyphColors(), QStringLiteral("Ribbon nutzt die Style-Symbolfarben"));
    // The false applies the design without saving it; the check on ui.style below still has to
    // find "hell".
    const bool loaded = FvThemeAnwenden(vsDunkel, false);
    T.Check(loaded, QStringLiteral("Dunkel geladen ") + FvThemeFehler());
    T.Check(FvThemeIstDunkel() && FvThemeAktuell() == vsDunkel, QStringLiteral("Dunkel aktiv"));
    T.Check(FvSettings().GetString(QStringLiteral("ui.style"), QString()) == u"hell", QStringLiteral("nicht gespeichert"));
    T.Check(FvGlyphBase() == 0xFFF0F0F0u, QStringLiteral("Symbolfarbe Dunkel"));
    // A null ribbon is allowed: the styler takes its colours without one.
    FvThemeRibbon(styler.get(), nullptr);
    T.Check(styler->GlyphBaseColor() == 0xFFF0F0F0u && styler->FaceColor() == 0xFF3C3C3Cu,
            QStringLiteral("Ribbon-Farben Dunkel"));
    // The form owns the box as its parent and deletes it in form.reset().
    new QComboBox(form.get());
    FvThemeAufObjektAnwenden(form.get());
    T.Check(WindowColor(form.get()).rgba() == FvPalette(vsDunkel).Inhalt, QStringLiteral("Fenster in Dunkel umgefärbt"));
    // Drop-down lists take their look from the application's style sheet.
    T.Check(qApp->styleSheet() == FvThemeStyleSheet(FvPalette(vsDunkel)), QStringLiteral("Aufklappliste im Style"));
    T.Check(client != nullptr, QStringLiteral("Miniaturen unterstützen IfvThemeClient"));
    if (client) {
      // Calls the panel directly, so its own recolouring is tested apart from the switch of the
      // application's design.
      client->ApplyTheme(FvPalette(vsDunkel));
      T.Check(WindowColor(thumbs).rgba() == FvPalette(vsDunkel).Inhalt, QStringLiteral("IfvThemeClient.ApplyTheme färbt um"));
    }
  } catch (...) {
    // The test widgets go first, then the light design returns and the panel is recoloured, before
    // the exception travels on. Later cases would otherwise start in the dark design.
    form.reset();
    styler.reset();
    T.Exec(QStringLiteral("view.theme:hell"));
    if (client) client->ApplyTheme(FvPalette());
    throw;
  }
  form.reset();
  styler.reset();
  T.Exec(QStringLiteral("view.theme:hell"));
  // Has to follow the theme command, as FvPalette() gives the light colours only once that design
  // is active again.
  if (client) client->ApplyTheme(FvPalette());
  T.Check(!FvThemeIstDunkel() && (!thumbs || WindowColor(thumbs).rgba() == FvPalette(vsHell).Inhalt),
          QStringLiteral("zurück auf Hell"));
}

void FvCaseLanguages(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  T.Check(FvLanguageCurrent() == u"de", QStringLiteral("Selbsttest läuft deutsch"));
  // German source texts serve as the keys, so a lookup in German returns the key itself.
  T.Check(FvTr(QStringLiteral("Kennwort")) == u"Kennwort", QStringLiteral("Deutsch: Quelltext ist die Übersetzung"));
  T.Check(FvTrFmt(QStringLiteral("Seite %d von %d"), {1, 3}) == u"Seite 1 von 3", QStringLiteral("Deutsch: FvTrFmt"));
  const std::vector<TfvLanguage> languages = FvLanguages();
  bool de = false, en = false;
  // One pass finds both required languages and checks the order of each entry against the one
  // before it, hence i > 0. Names are compared in lower case by the rules of the locale; a
  // negative result means the later name belongs further up, while equal names pass.
  for (size_t i = 0; i < languages.size(); ++i) {
    de = de || languages[i].Tag == u"de";
    en = en || languages[i].Tag == u"en";
    if (i > 0 && QString::localeAwareCompare(languages[i].NativeName.toLower(),
                                             languages[i - 1].NativeName.toLower()) < 0)
      T.Check(false, QStringLiteral("nicht sortiert: ") + languages[i].NativeName);
  }
  // The language library as built holds German and English; the count is logged.
  T.Check(languages.size() >= 2 && de && en,
          QString::asprintf("%d Sprachen, Deutsch und Englisch dabei", int(languages.size())));
  const QString name = FvStartupLanguageName();
  T.Check(name == u"Deutsch", QStringLiteral("Name der aktiven Sprache: ") + name);
  const QString system = FvSystemLanguage();
  T.Check(system.size() == 2 && system == system.toLower(), QStringLiteral("Systemsprache als ISO-Kürzel: ") + system);
  // Remembered before the change; the catch block and the normal end both write it back.
  const QString saved = FvLanguageSaved();
  try {
    FvLanguageSave(QStringLiteral("fr"));
    T.Check(FvLanguageSaved() == u"fr", QStringLiteral("Sprache gespeichert"));
    // A fresh instance reads the file, so the choice must be on disk as soon as FvLanguageSave
    // returns.
    TfvSettings fresh;
    fresh.Load();
    T.Check(fresh.GetString(QStringLiteral("ui.sprache"), QString()) == u"fr", QStringLiteral("Sprache in settings.json"));
    // Saving the choice leaves the running language alone, so the checks with German texts keep
    // working.
    T.Check(FvLanguageCurrent() == u"de", QStringLiteral("Wechsel wirkt erst nach dem Neustart"));
  } catch (...) {
    FvLanguageSave(saved);
    throw;
  }
  FvLanguageSave(saved);
  T.Check(FvLanguageSaved() == saved, QStringLiteral("Sprachwahl zurückgesetzt"));
}
