// The key-binding case: the command table and its default keys, key presses as key texts
// and back, second keys, the user's overrides, the shortcut editor through its test hooks and
// a rebound key pressed in the main window. The case ends on the default bindings.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"

#include "app/shell/FolvaneApp.Keys.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.KeysForm.h"
#include "app/window/FolvaneApp.Main.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSet>

namespace {

// Used by the key-to-text and the text-to-key check alike, so both directions are held to the same
// modifier set.
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

}  // namespace

// The steps build on each other through the stored bindings: the editor saves F7 for view.zoomout,
// and the key press near the end relies on exactly that entry. Each block that changes bindings
// clears them again with empty texts, so a new step has to keep that pairing.
void FvCaseKeys(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  const std::vector<TfvKeyAction> actions = FvKeyActions();
  // A lower bound, so new commands don't break the check; 50 is the smallest count that passes.
  T.Check(actions.size() > 49, QStringLiteral("%1 belegbare Befehle").arg(actions.size()));
  QSet<QString> seen;
  QString duplicates;
  for (const TfvKeyAction& a : actions) {
    T.Check(!a.Id.isEmpty() && !a.Name.isEmpty() && !a.Group.isEmpty(), QStringLiteral("Befehl ") + a.Id);
    // A command may have no default key. Skipping it keeps such commands from counting as
    // duplicates of each other and from reaching FvKeyParse, which has to refuse an empty text.
    if (a.Default.isEmpty()) continue;
    // Compared in lower case, so "Strg+O" and "strg+o" would clash. Clashes are collected and
    // checked once after the loop, so the message names them together.
    const QString key = a.Default.toLower();
    if (seen.contains(key)) duplicates += a.Default + u' ';
    seen.insert(key);
    int32_t vk = 0;
    Qt::KeyboardModifiers shift;
    T.Check(FvKeyParse(a.Default, vk, shift), QStringLiteral("Vorgabe lesbar: ") + a.Default);
  }
  T.Check(duplicates.isEmpty(), QStringLiteral("Vorgabetasten eindeutig: ") + duplicates);
  // An unknown command id has to give an empty text, the same answer as for a command without a
  // default.
  T.Check(FvKeyDefault(QStringLiteral("file.open")) == u"Strg+O" &&
              FvKeyDefault(QStringLiteral("file.saveas")) == u"Strg+Umschalt+S" &&
              FvKeyDefault(QStringLiteral("view.fitpage")) == u"Strg+0" &&
              FvKeyDefault(QStringLiteral("view.fullscreen")) == u"Strg+L" &&
              FvKeyDefault(QStringLiteral("unbekannt")).isEmpty(),
          QStringLiteral("Vorgaben wie in PDF-Programmen üblich"));

  T.Check(FvKeyText(83, 0, kCtrlShift) == u"Strg+Umschalt+S", QStringLiteral("Tastentext Strg+Umschalt+S"));
  // The same key code 83 with the character s but no modifier gives no text; otherwise plain
  // typing could trigger commands.
  T.Check(FvKeyText(83, u's', Qt::NoModifier).isEmpty(), QStringLiteral("Buchstabe ohne Strg/Alt nicht belegbar"));
  T.Check(FvKeyText(116, 0, Qt::NoModifier) == u"F5" && FvKeyText(46, 0, Qt::NoModifier) == u"Entf",
          QStringLiteral("F5 und Entf ohne Umschalter"));
  // Plus can arrive as the character with key code 0 or as key code 107 without a character. Both
  // give "Strg+Plus", and parsing that text gives 107.
  T.Check(FvKeyText(0, u'+', Qt::ControlModifier) == u"Strg+Plus" &&
              FvKeyText(107, 0, Qt::ControlModifier) == u"Strg+Plus",
          QStringLiteral("Plus als Zeichen und als Taste"));

  int32_t vk = 0;
  Qt::KeyboardModifiers shift;
  T.Check(FvKeyParse(QStringLiteral("Strg+Umschalt+F2"), vk, shift) && vk == 113 && shift == kCtrlShift,
          QStringLiteral("Text → Taste"));
  T.Check(FvKeyParse(QStringLiteral("Strg+Plus"), vk, shift) && vk == 107 && shift == Qt::ControlModifier,
          QStringLiteral("Strg+Plus"));
  // Only the result is checked; after a refused text nothing reads vk or shift.
  T.Check(!FvKeyParse(QStringLiteral("Foo+Bar"), vk, shift) && !FvKeyParse(QString(), vk, shift),
          QStringLiteral("Unsinn abgelehnt"));

  T.Check(FvCommandForKey(79, 0, Qt::ControlModifier) == u"file.open", QStringLiteral("Strg+O → Öffnen"));
  T.Check(FvCommandForKey(79, u'o', Qt::NoModifier).isEmpty(), QStringLiteral("O allein → nichts"));
  // F3 (114) belongs to search.next in addition to its default Strg+G, which is checked further
  // down.
  T.Check(FvCommandForKey(114, 0, Qt::NoModifier) == u"search.next" &&
              FvCommandForKey(89, 0, Qt::ControlModifier) == u"edit.redo",
          QStringLiteral("Zweittasten F3 und Strg+Y gelten weiter"));
  const QString display = FvKeyDisplay(QStringLiteral("Strg+Umschalt+S"));
  T.Check(!display.isEmpty(), QStringLiteral("Anzeige: ") + display);

  // An override replaces the default: F6 (117) now finds file.open and Ctrl+O (79) finds nothing.
  FvSetKey(QStringLiteral("file.open"), QStringLiteral("F6"));
  T.Check(FvKeyOf(QStringLiteral("file.open")) == u"F6" && FvCommandForKey(117, 0, Qt::NoModifier) == u"file.open" &&
              FvCommandForKey(79, 0, Qt::ControlModifier).isEmpty(),
          QStringLiteral("F6 statt Strg+O"));
  // "-" stores a deliberate "no key", unlike an empty text, which stands for the default. Ctrl+G
  // (71) goes dead, while the second key F3 is not touched by the override.
  FvSetKey(QStringLiteral("search.next"), QStringLiteral("-"));
  T.Check(FvKeyOf(QStringLiteral("search.next")).isEmpty() && FvCommandForKey(71, 0, Qt::ControlModifier).isEmpty() &&
              FvCommandForKey(114, 0, Qt::NoModifier) == u"search.next",
          QStringLiteral("bewusst keine Taste; Zweittaste bleibt"));
  FvSetKey(QStringLiteral("file.open"), QString());
  FvSetKey(QStringLiteral("search.next"), QString());
  FvKeysReload();
  T.Check(FvKeyOf(QStringLiteral("file.open")) == u"Strg+O" && FvKeyOf(QStringLiteral("search.next")) == u"Strg+G",
          QStringLiteral("Vorgaben wiederhergestellt"));

  FvShowKeysDialog(false);
  TfvKeysForm* editor = FvKeysDialog();
  T.Check(editor != nullptr, QStringLiteral("Dialog geöffnet"));
  T.Wait(60);
  // Fetched again because events ran during the wait and the dialog may have gone; the test below
  // skips the editor steps in that case.
  editor = FvKeysDialog();
  if (editor) {
    T.Check(editor->TestRowCount() == int(actions.size()), QStringLiteral("Liste mit %1 Zeilen").arg(editor->TestRowCount()));
    editor->TestAssign(QStringLiteral("view.zoomin"), QStringLiteral("F7"));
    T.Check(editor->TestKeyOf(QStringLiteral("view.zoomin")) == u"F7", QStringLiteral("F7 zugeordnet"));
    // Giving F7 to a second command has to take it from the first. This is checked in the editor's
    // own rows before anything is saved.
    editor->TestAssign(QStringLiteral("view.zoomout"), QStringLiteral("F7"));
    T.Check(editor->TestKeyOf(QStringLiteral("view.zoomout")) == u"F7" &&
                editor->TestKeyOf(QStringLiteral("view.zoomin")).isEmpty(),
            QStringLiteral("eine Taste gilt nur für einen Befehl"));
    editor->TestSave();
    TfvSettings& s = FvSettings();
    // Three stored forms are checked: a key text, "-" for the command that lost its key, and empty
    // for the default. The fallback "x" tells an empty entry from a missing one.
    T.Check(FvKeyOf(QStringLiteral("view.zoomout")) == u"F7" &&
                s.GetString(QStringLiteral("tasten.view.zoomin"), QString()) == u"-" &&
                s.GetString(QStringLiteral("tasten.file.open"), QStringLiteral("x")).isEmpty(),
            QStringLiteral("gespeichert: F7, keine Taste, Vorgabe"));
    delete editor;
  }
  T.Check(FvKeysDialog() == nullptr, QStringLiteral("Dialog freigegeben"));

  // F7 through the window's own key handling, as a press on the focused control arrives.
  const qsizetype n = F.CommandLog().size();
  QWidget* target = QApplication::focusWidget();
  // With no focus, or with the focus in another window, the main window itself gets the event.
  if (!target || target->window() != &F) target = &F;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
  const bool handled = QApplication::sendEvent(target, &press);
  T.Wait(60);
  const QStringList& log = F.CommandLog();
  T.Check(handled && log.size() > n && log.last() == u"view.zoomout",
          QStringLiteral("F7 im Hauptfenster → Verkleinern"));

  // Both commands need clearing: the editor stored "-" for zoomin and F7 for zoomout. Save then
  // writes the cleared entries.
  FvSetKey(QStringLiteral("view.zoomin"), QString());
  FvSetKey(QStringLiteral("view.zoomout"), QString());
  FvSettings().Save();
}
