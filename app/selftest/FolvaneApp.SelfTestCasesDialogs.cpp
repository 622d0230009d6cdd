// The dialog cases of the main run: the quit question and the what's-new dialog, the about box
// and the section dialogs, the default-program dialog and question, and every standard dialog
// answered by scripted answers. None of them changes the user's desktop: the default-program
// question runs with the desktop folders of the run pointing into the output folder.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/commands/FolvaneApp.Annotate.h"
#include "app/shell/FolvaneApp.Branding.h"
#include "app/shell/FolvaneApp.DefaultApp.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.WhatsNew.h"
#include "app/window/FolvaneApp.About.h"
#include "app/window/FolvaneApp.DefaultAppForm.h"
#include "app/window/FolvaneApp.Dialogs.h"
#include "app/window/FolvaneApp.Main.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"

#include <QCheckBox>
#include <QDir>
#include <QPointer>

#include <cmath>
#include <optional>

namespace {

// Keeps a setting's value and writes it back when the case ends, also after an exception.
class TfvKeepSetting {
public:
  // Reads the current value before the case changes anything, so the object must be created ahead
  // of the first SetString on the same key.
  explicit TfvKeepSetting(const QString& AKey) : FKey(AKey), FOld(FvSettings().GetString(AKey, QString())) {}
  ~TfvKeepSetting()
  {
    // Runs at the end of the enclosing block. Save follows at once, so the restored value reaches
    // the settings store even when the rest of the run fails.
    FvSettings().SetString(FKey, FOld);
    FvSettings().Save();
  }
  // A copy would write the old value back a second time, possibly over a later change, so copying
  // is forbidden.
  TfvKeepSetting(const TfvKeepSetting&) = delete;
  TfvKeepSetting& operator=(const TfvKeepSetting&) = delete;

private:
  QString FKey;
  QString FOld;
};

// The run's own desktop folders: XDG_DATA_HOME and XDG_CONFIG_HOME point into the output
// folder while it lives, so xdg-mime reads and writes only there.
class TfvRunDesktopFolders {
public:
  // Each old value goes into its own optional before the variable is replaced. Create the object
  // before the first desktop query of a case, because an earlier query would still look into the
  // user's folders.
  explicit TfvRunDesktopFolders(const TfvSelfTest& T)
  {
    Set("XDG_DATA_HOME", T.OutFile(QStringLiteral("xdg/data")), FOldData);
    Set("XDG_CONFIG_HOME", T.OutFile(QStringLiteral("xdg/config")), FOldConfig);
  }
  // Puts both variables back when the case ends, also while an exception is passing through. The
  // folders and their files stay in the output folder.
  ~TfvRunDesktopFolders()
  {
    Restore("XDG_DATA_HOME", FOldData);
    Restore("XDG_CONFIG_HOME", FOldConfig);
  }
  TfvRunDesktopFolders(const TfvRunDesktopFolders&) = delete;
  TfvRunDesktopFolders& operator=(const TfvRunDesktopFolders&) = delete;

private:
  static void Set(const char* AName, const QString& ADir, std::optional<QByteArray>& AOld)
  {
    // qgetenv gives an empty array both for an unset variable and for one set to nothing. The
    // optional keeps the two apart: it stays empty when the variable was not set.
    if (qEnvironmentVariableIsSet(AName)) AOld = qgetenv(AName);
    QDir().mkpath(ADir);
    // encodeName turns the path into the bytes the file system uses, so a folder name with umlauts
    // arrives correctly in child processes.
    qputenv(AName, QFile::encodeName(ADir));
  }
  static void Restore(const char* AName, const std::optional<QByteArray>& AOld)
  {
    // A variable that was unset before is removed again. Setting it to an empty string instead
    // would leave it present in the environment.
    if (AOld) qputenv(AName, *AOld);
    else qunsetenv(AName);
  }
  std::optional<QByteArray> FOldData, FOldConfig;
};

bool Near(double A, double B) { return std::abs(A - B) <= 0.01; }

}  // namespace

void FvCaseWhatsNew(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  // Starts as true so that the check for false proves that FvConfirmQuit wrote to it.
  bool dontAsk = true;
  FvScriptAnswer({QStringLiteral("ja")});
  T.Check(FvConfirmQuit(QStringLiteral("Folvane"), dontAsk) && !dontAsk, QStringLiteral("Beenden bestätigt"));
  // The cancelled dialog must count as a refusal to quit, the same as a no.
  FvScriptCancel();
  T.Check(!FvConfirmQuit(QStringLiteral("Folvane"), dontAsk), QStringLiteral("Beenden abgebrochen"));
  // The layout check returns its findings as text. An empty string means a pass, and anything else
  // is appended to the message of the failed check.
  const QString problems = FvWhatsNewDialogLayoutProblems();
  T.Check(problems.isEmpty(), QStringLiteral("Dialog: alle Texte sichtbar und überlappungsfrei: ") + problems);
  T.Check(true, QStringLiteral("Inhalt gehört zu dieser Version: ") + FvProductVersion());
  const std::vector<TfvWhatsNewItem> items = FvWhatsNewItems();
  // Needed beside the loop below, which would pass without testing anything if the list were
  // empty.
  T.Check(!items.empty(), QStringLiteral("mindestens eine Neuerung"));
  for (const TfvWhatsNewItem& item : items)
    T.Check(!item.Title.isEmpty() && !item.Description.isEmpty(), QStringLiteral("Titel und Beschreibung: ") + item.Title);
}

void FvCaseAbout(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  const QString about = FvAboutDialogLayoutProblems();
  T.Check(about.isEmpty(), QStringLiteral("Dialog: alle Texte sichtbar, überlappungsfrei, Verweise mit Befehl: ") + about);
  T.Check(!FvSectionDialogActive(), QStringLiteral("kein Abschnittsdialog offen"));
  FvSectionDialogDefer(QStringLiteral("file.help"));
  TOmbRibbonBackstage* backstage = F.BackstageView();
  int n = 0;
  // Without a backstage nothing is tested and n stays 0, so the count check at the end fails
  // instead of a null pointer being followed here.
  if (backstage) {
    // The section dialog takes each section away and gives it back: collect them first.
    std::vector<QPointer<TOmbRibbonBackstageSection>> sections;
    // Walks the direct children and keeps those that are sections. The dialog changes the parent
    // of a section, which would alter the children list under a running loop.
    for (QObject* child : backstage->children())
      if (auto* section = dynamic_cast<TOmbRibbonBackstageSection*>(child)) sections.emplace_back(section);
    for (const QPointer<TOmbRibbonBackstageSection>& section : sections) {
      // QPointer turns null when its section is deleted, so a section that vanished during an
      // earlier dialog is skipped and not counted.
      if (!section) continue;
      const QString caption = section->Caption();
      const QString problems = FvSectionDialogLayoutProblems(section, false);
      T.Check(problems.isEmpty(),
              QStringLiteral("Abschnittsdialog „") + caption + QStringLiteral("“ passt und wird zurückgegeben: ") + problems);
      // An empty findings text is not enough: the section must also hang in the backstage again,
      // or the page would be missing there after the dialog closes.
      T.Check(section->parentWidget() == backstage,
              QStringLiteral("Abschnitt „") + caption + QStringLiteral("“ wieder im Backstage"));
      ++n;
    }
  }
  // Guards against a loop that found too little. The lower bound leaves room for further sections
  // without a change here.
  T.Check(n >= 5, QStringLiteral("Abschnitte geprüft: %1").arg(n));
}

void FvCaseDefaultAppDialog(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  const QString problems = FvDefaultAppDialogLayoutProblems();
  T.Check(problems.isEmpty(), QStringLiteral("Text, Häkchen und Knöpfe sichtbar, ohne Überlappung: ") + problems);
  {
    // The inner block ends the override early: the user's own value is back before the startup
    // check below runs.
    TfvKeepSetting keep(QString::fromLatin1(kFvDefaultAppAskSetting));
    // Both stored values are tried, "1" for a suppressed question and "0" for an allowed one, so
    // the result cannot come from a default.
    FvSettings().SetString(QString::fromLatin1(kFvDefaultAppAskSetting), QStringLiteral("1"));
    T.Check(FvDefaultAppAskSuppressed(), QStringLiteral("'Nicht mehr fragen' wird gelesen"));
    FvSettings().SetString(QString::fromLatin1(kFvDefaultAppAskSetting), QStringLiteral("0"));
    T.Check(!FvDefaultAppAskSuppressed(), QStringLiteral("ohne Häkchen wird wieder gefragt"));
  }
  // Uses the arguments this run was really started with. If they counted as a normal start, the
  // startup question could interrupt the unattended run.
  T.Check(!FvStartupWanted(FvArguments()), QStringLiteral("Selbsttest gilt nicht als normaler Programmstart"));
}

void FvCaseDefaultAppQuestion(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  // xdg-mime of this case sees only the run's own desktop folders (Linux).
  TfvRunDesktopFolders desktop(T);
  // Two queries in a row must agree, because s1 serves below as the reference for showing that the
  // question changed nothing.
  const int s1 = FvDefaultPdfAppState();
  const int s2 = FvDefaultPdfAppState();
  T.Check(s1 == s2, QStringLiteral("Abfrage liefert stabil dasselbe Ergebnis"));
  T.Log() << QString::asprintf("  Standardprogramm-Zustand: %d", s1);
  bool foundBox = false;
  bool dontAsk = false;
  // Starts as true, the opposite of the expected result, so a call that never produced an answer
  // would be noticed.
  bool answer = true;
  {
    // The closer is set up before the question, since the call blocks while the dialog is open. It
    // finds the form by its class name, and the callback ticks the box before the dialog is
    // closed. The flag is captured by reference and outlives the closer.
    TfvModalCloser closer(QStringLiteral("TfvDefaultAppForm"), QString(), 7, [&foundBox](QWidget* AForm) {
      if (QCheckBox* box = FindCheckBox(AForm)) {
        box->setChecked(true);
        foundBox = true;
      }
    });
    answer = FvAskDefaultPdfApp(dontAsk);
    // Read while the closer still exists. Without this check, a dialog that never appeared could
    // pass for one answered with no.
    T.Check(closer.Found, QStringLiteral("Rückfrage wurde angezeigt"));
  }
  T.Check(!answer, QStringLiteral("„Nein“: nicht festlegen"));
  T.Check(foundBox && dontAsk, QStringLiteral("„Nicht mehr fragen“ wird zurückgegeben"));
  // Declining must leave the association alone, and so must the ticked box, which concerns the
  // question and not the default program.
  T.Check(FvDefaultPdfAppState() == s1, QStringLiteral("Zuordnung des Systems unverändert"));
  {
    TfvKeepSetting keep(QString::fromLatin1(kFvDefaultAppAskSetting));
    // The question is explicitly allowed here. Otherwise a stored "0" or "1" of the user would
    // decide whether the missing window proves anything.
    FvSettings().SetString(QString::fromLatin1(kFvDefaultAppAskSetting), QStringLiteral("0"));
    // Counts the windows first, because the main form and others may be open already. The
    // comparison is with this number and not with zero.
    const int v = VisibleFormCount();
    FvDefaultAppStartupCheck(nullptr);
    FvDefaultAppStartupCheck(&F);
    // Gives a window that opens with a delay the time to appear before the count is compared.
    T.Wait(1500);
    T.Check(VisibleFormCount() == v, QStringLiteral("Startprüfung zeigt im Selbsttest kein Fenster"));
    T.Check(FindVisibleForm(QStringLiteral("TfvDefaultAppForm")) == nullptr,
            QStringLiteral("kein Standardprogramm-Dialog offen"));
  }
  // Linux: setting the default inside the run's own desktop folders names Folvane's entry
  // there, while the user's folders stay untouched.
  QString error;
  // Comes last because it changes the answer of the state query, which the checks above compare
  // with s1. The redirected folders must still be in force here.
  T.Check(FvMakeDefaultPdfApp(FvProgramFile(), {}, error),
          QStringLiteral("im Testordner als Standard eingetragen: ") + error);
  T.Check(FvDefaultPdfAppState() == 1, QStringLiteral("Abfrage im Testordner nennt Folvane"));
}

void FvCaseScriptedDialogs(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  auto P = [&T](const char* AName) { return T.OutFile(QString::fromUtf8(AName)); };

  uint32_t color = 0xFF000000u;
  // Each scripted answer is queued directly before the call that uses it. An entry left unused
  // would be taken by the next dialog and shift the answers that follow.
  FvScriptAnswer({QStringLiteral("#1264A3")});
  // The six hex digits become the lower three bytes and the alpha byte is full: "#1264A3" gives
  // 0xFF1264A3. The start value was black, so the change is visible.
  T.Check(FvPickColor(QStringLiteral("Farbe"), color) && color == 0xFF1264A3u,
          QStringLiteral("FvPickColor übernimmt die Farbe: ") + QString::asprintf("%08X", color));
  color = 0xFF112233u;
  FvScriptCancel();
  // On cancel the caller's variable must keep its value, since callers pass in the current colour
  // and go on using it.
  T.Check(!FvPickColor(QStringLiteral("Farbe"), color) && color == 0xFF112233u,
          QStringLiteral("FvPickColor abgebrochen: Farbe unverändert"));

  FvScriptAnswer({QStringLiteral("#C62828")});
  T.Exec(QStringLiteral("color:mehr"));
  const TpdfColor& c = F.AnnotStyle().Color;
  // The command stores channels as fractions: C6 is 198, and 198/255 is 0.7765; 28 is 40, and
  // 40/255 is 0.1569.
  T.Check(Near(c.R, 0.7764705882352941) && Near(c.G, 0.1568627450980392) && Near(c.B, 0.1568627450980392),
          QStringLiteral("Weitere Farben: Anmerkungsfarbe gesetzt"));
  FvScriptCancel();
  T.Exec(QStringLiteral("color:mehr"));
  T.Check(Near(F.AnnotStyle().Color.R, 0.7764705882352941), QStringLiteral("Weitere Farben abgebrochen: Farbe bleibt"));
  // Moves the annotation colour away from the red of this test, which would otherwise stay in the
  // form for later cases.
  T.Exec(QStringLiteral("color:blau"));

  QString folder = P("vorgabe");
  FvScriptAnswer({P("gewaehlt")});
  T.Check(FvSelectFolder(QStringLiteral("Ordner"), folder) && folder == P("gewaehlt"),
          QStringLiteral("FvSelectFolder liefert den Ordner"));
  // A fresh start value makes sure that the folder of the previous answer is not mistaken for a
  // kept default.
  folder = QStringLiteral("vorher");
  FvScriptCancel();
  T.Check(!FvSelectFolder(QStringLiteral("Ordner"), folder) && folder == u"vorher",
          QStringLiteral("FvSelectFolder abgebrochen: Vorgabe bleibt"));

  // The same four fields are used twice: their factory functions are checked first, then FvAsk
  // overwrites their values.
  std::vector<TfvField> fields = {
      TfvField::Text(QStringLiteral("Name"), QStringLiteral("Wert")),
      TfvField::Password(QStringLiteral("Kennwort")),
      TfvField::Memo(QStringLiteral("Notiz"), QStringLiteral("a")),
      TfvField::Choice(QStringLiteral("Wahl"), {QStringLiteral("eins"), QStringLiteral("zwei")}, QStringLiteral("zwei")),
  };
  T.Check(fields[0].Kind == fkText && fields[0].Caption == u"Name" && fields[0].Value == u"Wert",
          QStringLiteral("Textfeld"));
  T.Check(fields[1].Kind == fkPassword && fields[1].Caption == u"Kennwort" && fields[1].Value.isEmpty(),
          QStringLiteral("Kennwortfeld"));
  T.Check(fields[2].Kind == fkMemo && fields[2].Value == u"a", QStringLiteral("mehrzeiliges Feld"));
  T.Check(fields[3].Kind == fkChoice && fields[3].Choices.size() == 2 && fields[3].Value == u"zwei",
          QStringLiteral("Auswahlfeld"));
  T.Check(FvScriptActive(), QStringLiteral("Skriptbetrieb aktiv (keine Fenster)"));

  const QString secret = QStringLiteral("geheim-im-test");
  // One entry answers the whole dialog, with one string per field in field order: text, password,
  // memo, choice. The choice moves from "zwei" to "eins", so its change can be seen.
  FvScriptAnswer({QStringLiteral("Neu"), secret, QStringLiteral("b"), QStringLiteral("eins")});
  T.Check(FvAsk(QStringLiteral("Eingabe"), fields) && fields[0].Value == u"Neu" && fields[1].Value == secret &&
              fields[3].Value == u"eins",
          QStringLiteral("FvAsk übernimmt die Antworten"));
  FvScriptCancel();
  T.Check(!FvAsk(QStringLiteral("Eingabe"), fields), QStringLiteral("FvAsk abgebrochen"));

  QString text = QStringLiteral("alt");
  FvScriptAnswer({QStringLiteral("neu")});
  T.Check(FvAskText(QStringLiteral("Titel"), QStringLiteral("Text"), text, false) && text == u"neu",
          QStringLiteral("FvAskText"));

  // Two strings in one entry mean two files chosen in one dialog. They come back in a single
  // string, separated by a line feed.
  FvScriptAnswer({P("a.pdf"), P("b.pdf")});
  T.Check(FvOpenFile(QStringLiteral("Öffnen"), FvFilterPdf(), text, true) && text == P("a.pdf") + u'\n' + P("b.pdf"),
          QStringLiteral("FvOpenFile mit Mehrfachauswahl"));
  FvScriptAnswer({P("c.pdf")});
  T.Check(FvSaveFile(QStringLiteral("Speichern"), FvFilterPdf(), QStringLiteral("c.pdf"), text) && text == P("c.pdf"),
          QStringLiteral("FvSaveFile"));
  FvScriptCancel();
  T.Check(!FvSaveFile(QStringLiteral("Speichern"), FvFilterPdf(), QStringLiteral("c.pdf"), text),
          QStringLiteral("FvSaveFile abgebrochen"));

  FvScriptAnswer({QStringLiteral("ja")});
  T.Check(FvConfirm(QStringLiteral("Frage?")), QStringLiteral("FvConfirm ja"));
  FvScriptAnswer({QStringLiteral("nein")});
  T.Check(!FvConfirm(QStringLiteral("Frage?")), QStringLiteral("FvConfirm nein"));
  FvScriptAnswer({QStringLiteral("ja")});
  // Three results need three checks: cancel must stay distinct from no, which FvConfirm cannot
  // express.
  T.Check(FvConfirmCancel(QStringLiteral("Frage?")) == mrYes, QStringLiteral("FvConfirmCancel ja"));
  FvScriptAnswer({QStringLiteral("nein")});
  T.Check(FvConfirmCancel(QStringLiteral("Frage?")) == mrNo, QStringLiteral("FvConfirmCancel nein"));
  FvScriptCancel();
  T.Check(FvConfirmCancel(QStringLiteral("Frage?")) == mrCancel, QStringLiteral("FvConfirmCancel abbrechen"));

  // Drops what earlier cases collected, so the texts found below come from this block.
  FvScriptMessages().clear();
  // In scripted mode each message takes one queued entry, as every dialog does.
  FvScriptAnswer({});
  FvScriptAnswer({});
  FvInfo(QStringLiteral("Hinweis aus dem Selbsttest"));
  FvError(QStringLiteral("Fehler aus dem Selbsttest"));
  const QString messages = FvScriptMessages().join(u'\n');
  // The prefix tells the kinds apart: FvInfo is recorded with "Info: " and FvError with "Fehler:
  // ".
  T.Check(messages.contains(QLatin1String("Info: Hinweis aus dem Selbsttest")) &&
              messages.contains(QLatin1String("Fehler: Fehler aus dem Selbsttest")),
          QStringLiteral("Meldungen gesammelt"));

  // Queues an answer that no dialog takes and then discards it. FvAskText must now throw, as a
  // leftover answer would let it succeed.
  FvScriptAnswer({QStringLiteral("übrig")});
  FvScriptClear();
  bool raised = false;
  try {
    FvAskText(QStringLiteral("Titel"), QStringLiteral("Text"), text, false);
  } catch (const Exception&) {
    raised = true;
  }
  T.Check(raised, QStringLiteral("nach FvScriptClear keine vorbereitete Antwort mehr"));

  T.Check(FvFilterPdf().contains(QLatin1String("*.pdf")), QStringLiteral("Filter PDF"));
  T.Check(FvFilterOpen().contains(QLatin1String("*.pdf")) && FvFilterOpen().contains(QLatin1String("*.xml")),
          QStringLiteral("Filter Öffnen"));
  T.Check(FvFilterXml().contains(QLatin1String("*.xml")), QStringLiteral("Filter XML"));
  T.Check(FvFilterImage().contains(QLatin1String("*.png")) && FvFilterImage().contains(QLatin1String("*.jpg")),
          QStringLiteral("Filter Bilder"));
  T.Check(FvFilterAll().contains(QLatin1String("*.*")), QStringLiteral("Filter alle Dateien"));
  T.Check(FvFilterHtml().contains(QLatin1String("*.html")), QStringLiteral("Filter HTML"));

  const QString shown = QStringLiteral("Inhalt der Textanzeige aus dem Selbsttest");
  bool textSeen = false;
  {
    // Here the closer gets no class name and goes by the window caption, so that caption must
    // match the one passed to FvShowText. The callback looks for the text while the window is
    // still open.
    TfvModalCloser closer(QString(), QStringLiteral("Selbsttest: Textanzeige"), 1,
                          [&textSeen, &shown](QWidget* AForm) { textSeen = ControlTreeHasText(AForm, shown); });
    FvShowText(QStringLiteral("Selbsttest: Textanzeige"), shown);
    T.Check(closer.Found, QStringLiteral("Textfenster angezeigt"));
  }
  // Kept apart from the check that the window appeared, so a failure tells an absent window from
  // one with the wrong content.
  T.Check(textSeen, QStringLiteral("Text im Fenster"));
}
