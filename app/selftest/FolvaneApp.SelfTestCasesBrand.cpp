// The brand and resource case (logo, title line, the two resource libraries and their
// entries), the start-up screen and trace case, and the legal-texts case.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Legal.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.LegalForm.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.Startup.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSvgRenderer>
#include <QSvgWidget>

#include <memory>

namespace {

QString YesNo(bool A) { return A ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

// Checks each brand asset twice over: once through the function the window uses, and once as a raw
// entry of the resource library. A failed check is only counted, so the later ones still run; an
// exception would end the case. The main window must still be alive, because Form() gives null
// once it is gone and the result is dereferenced here.
void FvCaseBrand(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  const QString svg = FvLogoSvgSource();
  T.Check(svg.contains(QLatin1String("<svg")), QStringLiteral("Logo als SVG"));
  {
    // The logo has two owners, the window as its Qt parent and the unique_ptr. Deleting it at the
    // end of this block also takes it off the parent's child list, so it is freed once and the
    // window does not keep an extra logo.
    std::unique_ptr<QSvgWidget> logo(FvCreateLogo(&F, 48));
    const bool shape = logo && logo->parentWidget() == &F && logo->width() == 48 && logo->height() == 48 &&
                       logo->testAttribute(Qt::WA_TransparentForMouseEvents);
    T.Check(shape, QStringLiteral("Logo-Steuerelement (48, ohne Maus)"));
    T.Check(logo && logo->renderer()->isValid(), QStringLiteral("Logo zeigt die SVG-Quelle"));
  }
  const QString title = FvTitleBase();
  // The year is filled in before the company name is appended, so a "%" in that name is not taken
  // for a placeholder. The comparison is exact, down to the space after the year.
  const QString expected = QStringLiteral("Folvane · © %1 ").arg(QDate::currentDate().year()) + FvCompanyName();
  T.Check(title == expected, QStringLiteral("Kopfzeile: ") + title);

  const QString languages = FvLibraryFile(lkLanguages);
  T.Check(!languages.isEmpty() && QFileInfo::exists(languages),
          QStringLiteral("Sprachbibliothek gefunden: ") + languages + QStringLiteral(" (") + FvLibraryProbe(lkLanguages) + u')');
  const QString resources = FvLibraryFile(lkResources);
  T.Check(!resources.isEmpty() && QFileInfo::exists(resources),
          QStringLiteral("Ressourcenbibliothek gefunden: ") + resources + QStringLiteral(" (") + FvLibraryProbe(lkResources) + u')');

  // Linux: the program ships the packs its language choice offers (German and English), not
  // the forty of the Windows product.
  const QStringList langNames = FvLibraryNames(lkLanguages);
  // Names are counted with a case-sensitive prefix, while the two required packs are looked up
  // ignoring case. LANG_DE, LANG_EN and HELP_ASSETS in the list would give 2, which is just
  // enough.
  int packs = 0;
  for (const QString& n : langNames)
    if (n.startsWith(QLatin1String("LANG_"))) ++packs;
  T.Check(packs >= 2 && langNames.contains(QStringLiteral("LANG_DE"), Qt::CaseInsensitive) &&
              langNames.contains(QStringLiteral("LANG_EN"), Qt::CaseInsensitive),
          QStringLiteral("Sprachpakete (%1)").arg(packs));
  // Linux: the styles are made from the palettes at run time; the library holds help assets,
  // logo and notices.
  const QStringList resNames = FvLibraryNames(lkResources);
  T.Check(resNames.contains(QStringLiteral("HELP_ASSETS")) && resNames.contains(QStringLiteral("LOGO_SVG")) &&
              resNames.contains(QStringLiteral("NOTICES")),
          QStringLiteral("Ressourcen: Hilfe, Logo, Lizenzhinweise"));
  QByteArray bytes;
  // The size counts only after a successful read; exactly 1000 bytes would still fail.
  const bool assets = FvLibraryRead(lkResources, QStringLiteral("HELP_ASSETS"), bytes) && bytes.size() > 1000;
  T.Check(assets, QStringLiteral("Hilfe-Ressourcen lesbar"));
  QByteArray none;
  // An unknown entry has to be reported by a false return; if it raised, the rest of the case
  // would be skipped.
  T.Check(!FvLibraryRead(lkResources, QStringLiteral("GIBT_ES_NICHT"), none), QStringLiteral("fehlender Eintrag"));
  T.Check(FvResourceText(QStringLiteral("LOGO_SVG")).contains(QLatin1String("<svg")), QStringLiteral("Logo als Text"));
  const QString notices = FvResourceText(QStringLiteral("NOTICES"));
  T.Check(!notices.trimmed().isEmpty(), QStringLiteral("Lizenzhinweise als Text"));
  // For the outside comparison with the file the build made.
  QFile out(T.OutFile(QStringLiteral("NOTICES.md")));
  // This copy is no check: when the file cannot be opened, the counts stay as they are.
  if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(notices.toUtf8());
}

// Walks the start-up screen through two closings, the regular finish and the immediate hide, then
// tests the trace receiver. Each closing is judged by both the visibility state and a search for
// the window itself.
void FvCaseStartupScreen(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  T.Check(!FvStartupVisible(), QStringLiteral("im Selbsttest kein Ladebildschirm"));
  FvStartupShow();
  T.Check(FvStartupVisible(), QStringLiteral("Ladebildschirm gezeigt"));
  T.Check(FindVisibleForm(QStringLiteral("TfvStartupForm")) != nullptr, QStringLiteral("Fenster des Ladebildschirms sichtbar"));
  FvStartupStep(QStringLiteral("Selbsttest-Schritt"), QStringLiteral("Selbsttest-Detail"), 0.5f);
  // Runs the event loop so that the step is processed before the texts are read and the picture is
  // taken.
  T.Wait(30);
  // The screen paints its texts itself; it shows what it holds.
  TfvStartupForm* screen = FvStartupForm();
  T.Check(screen && screen->Status() == u"Selbsttest-Schritt" && screen->Detail() == u"Selbsttest-Detail",
          QStringLiteral("Schritt angezeigt"));
  if (screen) screen->grab().save(T.OutFile(QStringLiteral("ladebildschirm.png")));
  FvStartupFinish(QStringLiteral("Selbsttest fertig"));
  // Polls for at most 80 times 50 ms, about 4 seconds, and stops as soon as the screen reports
  // itself closed. The extra 150 ms below leave time for the window to disappear too.
  for (int i = 0; i < 80 && FvStartupVisible(); ++i) T.Wait(50);
  T.Wait(150);
  T.Check(!FvStartupVisible() && !FindVisibleForm(QStringLiteral("TfvStartupForm")),
          QStringLiteral("Ladebildschirm geschlossen"));
  FvStartupShow();
  FvStartupHideNow();
  // There is no polling after the immediate hide: the screen has to be gone after one short wait.
  T.Wait(50);
  T.Check(!FvStartupVisible() && !FindVisibleForm(QStringLiteral("TfvStartupForm")),
          QStringLiteral("Ladebildschirm sofort ausgeblendet (Dokument mit eigenem Dialog)"));
  F.raise();
  F.activateWindow();

  // No getter exists for the receiver in place: a self-test run has none, and none is left.
  QStringList lines;
  // The receiver holds a reference to the local list, so it must be removed before this function
  // returns; a later trace would otherwise write into a destroyed object.
  FvSetTraceSink([&lines](const QString& ALine) { lines << ALine; });
  FvTrace(QStringLiteral("Spur aus dem Selbsttest"));
  T.Check(lines == QStringList{QStringLiteral("Spur aus dem Selbsttest")}, QStringLiteral("FvTrace schreibt ins Ablaufprotokoll"));
  FvSetTraceSink({});
  FvTrace(QStringLiteral("ohne Empfänger"));
  // Still one line means that the second trace did not reach the removed receiver.
  T.Check(lines.size() == 1, QStringLiteral("ohne Empfänger keine Wirkung"));
}

void FvCaseLegal(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  const QString versions = FvLegalVersions();
  // Linux: the texts are the owner's to supply; without them the program goes on without
  // asking (versions empty, nothing to accept).
  if (versions.isEmpty()) {
    T.Log() << QStringLiteral("  Rechtstexte mitgeliefert: ") + YesNo(false);
    // Without texts the case consists of these two checks and returns early, so a build lacking
    // them can pass.
    T.Check(FvLegalHtml(ldLicense, QStringLiteral("de")).isEmpty() && FvLegalHtml(ldTerms, QStringLiteral("en")).isEmpty(),
            QStringLiteral("ohne Rechtstexte: keine Texte"));
    T.Check(!FvLegalNeedsAcceptance(), QStringLiteral("ohne Rechtstexte: keine Zustimmung verlangt"));
    return;
  }
  T.Check(versions.contains(QLatin1String("lizenzbedingungen=")) && versions.contains(QLatin1String("agb=")),
          QStringLiteral("Fassungen eingebaut: ") + versions);
  T.Check(FvLegalHtml(ldLicense, QStringLiteral("de")).contains(QLatin1String("Folvane")) &&
              FvLegalHtml(ldTerms, QStringLiteral("en")).contains(QLatin1String("Folvane")),
          QStringLiteral("Texte Deutsch und Englisch vorhanden"));
  const QString terms = FvLegalHtml(ldTerms, QStringLiteral("de"));
  T.Check(!terms.contains(QLatin1String("{{")), QStringLiteral("Platzhalter ersetzt"));
  // The empty test comes first because contains() is true for an empty string, which would let a
  // missing address pass.
  T.Check(!FvProvider().Mail.isEmpty() && terms.contains(FvProvider().Mail), QStringLiteral("Kontaktadresse eingesetzt"));
  const QString problems = FvLegalDialogProblems();
  T.Check(problems.isEmpty(), QStringLiteral("Zustimmungsdialog vollständig ") + problems);
  // The acceptance stays in the saved settings after the case; nothing here takes it back.
  FvLegalRecordAcceptance();
  FvSettings().Save();
  T.Check(FvLegalAcceptedVersions() == FvLegalVersions(), QStringLiteral("Zustimmung gespeichert"));
}
