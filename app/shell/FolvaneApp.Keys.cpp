// The key-binding table, the overrides in the settings and key texts.
#include "app/shell/FolvaneApp.Keys.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Settings.h"

#include <QHash>

#include <optional>

namespace {

// One row per bindable command. Id is Latin-1 and serves three ends: FvCommandForKey returns it,
// the bindings map is keyed by it, and the settings name is built from it. Renaming an Id
// therefore cuts users off from their stored override. The other three texts are read as UTF-8.
struct TRow {
  const char* Id;
  const char* Default;
  const char* Name;
  const char* Group;
};

// Id and default key, then the German caption and category (the marked lines feed the
// language packs with the captions).
const TRow kTable[] = {
    {"file.open", "Strg+O",
     "Öffnen", "Datei"},  // fvtr
    {"file.save", "Strg+S",
     "Speichern", "Datei"},  // fvtr
    {"file.saveas", "Strg+Umschalt+S",
     "Speichern unter", "Datei"},  // fvtr
    {"file.printadv", "Strg+P",
     "Drucken (Dialog)", "Datei"},  // fvtr
    {"file.print", "",
     "Sofort drucken", "Datei"},  // fvtr
    {"file.close", "Strg+W",
     "Dokument schließen", "Datei"},  // fvtr
    {"doc.metadata", "Strg+D",
     "Dokumenteigenschaften", "Datei"},  // fvtr
    {"file.keys", "",
     "Tastenbelegung", "Datei"},  // fvtr
    {"file.exit", "Strg+Q",
     "Beenden", "Datei"},  // fvtr
    {"edit.copy", "Strg+C",
     "Kopieren", "Bearbeiten"},  // fvtr
    {"edit.selectall", "Strg+A",
     "Seite auswählen", "Bearbeiten"},  // fvtr
    {"edit.undo", "Strg+Z",
     "Rückgängig", "Bearbeiten"},  // fvtr
    {"edit.redo", "Strg+Umschalt+Z",
     "Wiederholen", "Bearbeiten"},  // fvtr
    {"annot.delete", "Entf",
     "Anmerkung löschen", "Bearbeiten"},  // fvtr
    {"search.focus", "Strg+F",
     "Suchfeld", "Suchen"},  // fvtr
    {"search.next", "Strg+G",
     "Nächster Treffer", "Suchen"},  // fvtr
    {"search.prev", "Strg+Umschalt+G",
     "Vorheriger Treffer", "Suchen"},  // fvtr
    {"view.panel:search", "Strg+Umschalt+F",
     "Erweiterte Suche", "Suchen"},  // fvtr
    {"view.zoomin", "Strg+Plus",
     "Vergrößern", "Ansicht"},  // fvtr
    {"view.zoomout", "Strg+Minus",
     "Verkleinern", "Ansicht"},  // fvtr
    {"view.zoom100", "Strg+1",
     "Originalgröße", "Ansicht"},  // fvtr
    {"view.fitwidth", "Strg+2",
     "Seitenbreite", "Ansicht"},  // fvtr
    {"view.fitpage", "Strg+0",
     "Ganze Seite", "Ansicht"},  // fvtr
    {"view.rotateright", "Strg+Umschalt+Plus",
     "Ansicht rechts drehen", "Ansicht"},  // fvtr
    {"view.rotateleft", "Strg+Umschalt+Minus",
     "Ansicht links drehen", "Ansicht"},  // fvtr
    {"view.fullscreen", "Strg+L",
     "Vollbild", "Ansicht"},  // fvtr
    {"view.reading", "Strg+H",
     "Lesemodus", "Ansicht"},  // fvtr
    {"view.present", "",
     "Präsentation", "Ansicht"},  // fvtr
    {"view.single", "",
     "Einzelseite", "Ansicht"},  // fvtr
    {"view.twopage", "",
     "Zwei Seiten", "Ansicht"},  // fvtr
    {"view.split", "",
     "Geteilte Ansicht", "Ansicht"},  // fvtr
    {"view.speak", "",
     "Vorlesen", "Ansicht"},  // fvtr
    {"view.panel:thumbs", "F4",
     "Miniaturen ein-/ausblenden", "Ansicht"},  // fvtr
    {"view.panel:outline", "",
     "Lesezeichen ein-/ausblenden", "Ansicht"},  // fvtr
    {"view.panel:annotations", "",
     "Kommentare ein-/ausblenden", "Ansicht"},  // fvtr
    {"view.panel:attachments", "",
     "Anhänge ein-/ausblenden", "Ansicht"},  // fvtr
    {"view.panel:invoice", "",
     "E-Rechnung ein-/ausblenden", "Ansicht"},  // fvtr
    {"view.first", "Strg+Umschalt+BildAuf",
     "Erste Seite", "Blättern"},  // fvtr
    {"view.prev", "",
     "Vorherige Seite", "Blättern"},  // fvtr
    {"view.next", "",
     "Nächste Seite", "Blättern"},  // fvtr
    {"view.last", "Strg+Umschalt+BildAb",
     "Letzte Seite", "Blättern"},  // fvtr
    {"view.gotopage", "Strg+Umschalt+N",
     "Gehe zu Seite", "Blättern"},  // fvtr
    {"tool:select", "",
     "Auswahlwerkzeug", "Werkzeuge"},  // fvtr
    {"tool:hand", "",
     "Handwerkzeug", "Werkzeuge"},  // fvtr
    {"tool:note", "",
     "Notiz", "Werkzeuge"},  // fvtr
    {"tool:highlight", "",
     "Hervorheben", "Werkzeuge"},  // fvtr
    {"tool:freetext", "",
     "Textfeld", "Werkzeuge"},  // fvtr
    {"tool:ink", "",
     "Freihand", "Werkzeuge"},  // fvtr
    {"tool:stamp", "",
     "Stempel", "Werkzeuge"},  // fvtr
    {"tool:text", "",
     "Text bearbeiten", "Werkzeuge"},  // fvtr
    {"tool:redact", "",
     "Schwärzen", "Werkzeuge"},  // fvtr
    {"tool:edit", "",
     "Inhalt bearbeiten", "Werkzeuge"},  // fvtr
    {"outline.add", "Strg+B",
     "Lesezeichen hinzufügen", "Seiten"},  // fvtr
    {"page.rotateleft", "",
     "Seite links drehen", "Seiten"},  // fvtr
    {"page.rotateright", "",
     "Seite rechts drehen", "Seiten"},  // fvtr
    {"page.insertfile", "",
     "Seiten einfügen", "Seiten"},  // fvtr
    {"page.delete", "",
     "Seite löschen", "Seiten"},  // fvtr
    {"doc.ocr", "",
     "Text erkennen (OCR)", "Dokument"},  // fvtr
    {"invoice.frompdf", "",
     "Aus PDF erfassen", "Dokument"},  // fvtr
    {"invoice.validate", "",
     "E-Rechnung prüfen", "Dokument"},  // fvtr
};

// Always in force after the effective bindings; neither listed nor changeable.
const std::pair<const char*, const char*> kSecondKeys[] = {
    {"F3", "search.next"},       {"Umschalt+F3", "search.prev"}, {"Strg+Y", "edit.redo"},
    {"Strg+Pos1", "view.first"}, {"Strg+Ende", "view.last"},     {"Strg+Umschalt+0", "view.fitwidth"},
    // Rotation keys every layout can type: on US, UK and French keyboards Shift is needed for
    // the "+" itself, so Ctrl+Shift+Plus exists only on the keypad there.
    {"Strg+Links", "view.rotateleft"}, {"Strg+Rechts", "view.rotateright"},
};

// Command id to its effective key text (empty: no key); built on first use.
std::optional<QHash<QString, QString>>& Bindings()
{
  // The optional tells "not loaded yet" from "loaded"; an empty map could not, because commands
  // without a key have entries too.
  static std::optional<QHash<QString, QString>> bindings;
  return bindings;
}

// FvKeysReload emplaces the map before it does anything else, so the dereference below is valid.
// It has to keep going through Bindings(): calling this function ahead of that emplace would
// recurse without end.
QHash<QString, QString>& EnsureBindings()
{
  if (!Bindings()) FvKeysReload();
  return *Bindings();
}

// Compares whole texts, so "strg+f" equals "Strg+F", but modifiers in another order do not match:
// "Umschalt+Strg+F" is not "Strg+Umschalt+F".
bool SameKey(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// Key words that need Ctrl or Alt.
bool NeedsCtrlOrAlt(const QString& AWord)
{
  // A single character is a letter or digit from KeyName, which bare or with Shift is ordinary
  // typing.
  if (AWord.size() == 1) return true;
  // Words left out here work without Ctrl or Alt, among them Entf, Pos1, BildAuf and the function
  // keys; the defaults "Entf" and "F4" rely on that.
  for (const char* w : {"Plus", "Minus", "Leer", "Rück", "Auf", "Ab", "Links", "Rechts"})
    if (SameKey(AWord, QString::fromUtf8(w))) return true;
  return false;
}

// The virtual-key code decides first; the character only helps with codes not handled here.
// Bindings are compared as text, so each word must be spelled exactly as in kTable, kSecondKeys
// and FvKeyParse. An empty result means the press cannot be a shortcut.
QString KeyName(int32_t AKey, char16_t AChar)
{
  switch (AKey) {
    case 8: return QStringLiteral("Rück");
    case 32: return QStringLiteral("Leer");
    case 33: return QStringLiteral("BildAuf");
    case 34: return QStringLiteral("BildAb");
    case 35: return QStringLiteral("Ende");
    case 36: return QStringLiteral("Pos1");
    case 37: return QStringLiteral("Links");
    case 38: return QStringLiteral("Auf");
    case 39: return QStringLiteral("Rechts");
    case 40: return QStringLiteral("Ab");
    case 45: return QStringLiteral("Einfg");
    case 46: return QStringLiteral("Entf");
    // The keypad key and the main-block key share one word, so a binding on Plus or Minus answers
    // to both.
    case 107:
    case 187: return QStringLiteral("Plus");
    case 109:
    case 189: return QStringLiteral("Minus");
    default: break;
  }
  // For digits and letters the virtual-key code equals the upper-case ASCII code: 70 gives "F".
  if ((AKey >= 48 && AKey <= 57) || (AKey >= 65 && AKey <= 90)) return QString(QChar(char16_t(AKey)));
  // Keypad digits lie 48 above the ASCII digits: 97 - 48 = 49, which is "1", so Ctrl with keypad 1
  // also reads "Strg+1".
  if (AKey >= 96 && AKey <= 105) return QString(QChar(char16_t(AKey - 48)));
  // 115 - 111 = 4 gives "F4".
  if (AKey >= 112 && AKey <= 123) return QStringLiteral("F") + QString::number(AKey - 111);
  // Plus and minus are spelled out because "+" already separates the parts of a key text.
  if (AChar == u'+') return QStringLiteral("Plus");
  if (AChar == u'-') return QStringLiteral("Minus");
  // Folds to upper case: 'f' is 102, and 102 - 32 = 70 is 'F'.
  if (AChar >= u'a' && AChar <= u'z') return QString(QChar(char16_t(AChar - 32)));
  if ((AChar >= u'0' && AChar <= u'9') || (AChar >= u'A' && AChar <= u'Z')) return QString(QChar(AChar));
  return {};
}

}  // namespace

// Built afresh on each call, so the captions follow whatever FvTr returns at that moment. Default
// comes from the table even when the user has an override; FvKeyOf gives the key in force.
std::vector<TfvKeyAction> FvKeyActions()
{
  std::vector<TfvKeyAction> actions;
  for (const TRow& row : kTable)
    actions.push_back({QString::fromLatin1(row.Id), FvTr(QString::fromUtf8(row.Name)),
                       FvTr(QString::fromUtf8(row.Group)), QString::fromUtf8(row.Default)});
  return actions;
}

QString FvKeyOf(const QString& AId) { return EnsureBindings().value(AId); }

// Ignores overrides. An unknown id and a command without a default key both give an empty text.
QString FvKeyDefault(const QString& AId)
{
  for (const TRow& row : kTable)
    if (AId == QLatin1String(row.Id)) return QString::fromUtf8(row.Default);
  return {};
}

// An empty value brings the default back and "-" takes the key away. Other values must be spelled
// the way FvKeyText builds them, since the lookup compares text. An id outside the table is
// stored, but the reload does not read it.
void FvSetKey(const QString& AId, const QString& AValue)
{
  FvSettings().SetString(QStringLiteral("tasten.") + AId, AValue);
  FvKeysReload();
}

// Rebuilds the map from the table and the settings. It is cleared in place, so references handed
// out by EnsureBindings stay valid while their contents change. Overrides changed by a route other
// than FvSetKey take effect only after this has run again.
void FvKeysReload()
{
  if (!Bindings()) Bindings().emplace();
  QHash<QString, QString>& map = *Bindings();
  map.clear();
  for (const TRow& row : kTable) {
    const QString id = QString::fromLatin1(row.Id);
    const QString stored = FvSettings().GetString(QStringLiteral("tasten.") + id, QString()).trimmed();
    // The text is trimmed by now, so blanks alone count as no override and " - " counts as "-". In
    // all three cases the id gets an entry; an empty value marks a command without a key.
    if (stored.isEmpty())
      map.insert(id, QString::fromUtf8(row.Default));
    else if (stored == u"-")
      map.insert(id, QString());
    else
      map.insert(id, stored);
  }
}

// Writes the modifiers in the fixed order Strg, Alt, Umschalt, which stored and default keys must
// share to be found. Code 70 with Ctrl and Shift becomes "Strg+Umschalt+F", the default of
// view.panel:search.
QString FvKeyText(int32_t AVirtualKey, char16_t AChar, Qt::KeyboardModifiers AShift)
{
  const QString word = KeyName(AVirtualKey, AChar);
  if (word.isEmpty()) return {};
  const bool ctrl = AShift & Qt::ControlModifier;
  const bool alt = AShift & Qt::AltModifier;
  // Shift alone does not lift the restriction: Shift+F gives nothing, while Shift+F3 goes on to
  // become "Umschalt+F3".
  if (NeedsCtrlOrAlt(word) && !ctrl && !alt) return {};
  QString text;
  if (ctrl) text += QStringLiteral("Strg+");
  if (alt) text += QStringLiteral("Alt+");
  if (AShift & Qt::ShiftModifier) text += QStringLiteral("Umschalt+");
  return text + word;
}

// Accepts more than FvKeyText writes: modifiers in another order, the names Ctrl, Cmd and Shift,
// and "Rueck". It does not apply the Ctrl-or-Alt rule, so "F" alone parses to 70 although pressing
// F alone has no key text.
bool FvKeyParse(const QString& AText, int32_t& AVirtualKey, Qt::KeyboardModifiers& AShift)
{
  AVirtualKey = 0;
  AShift = Qt::NoModifier;
  const QString text = AText.trimmed();
  if (text.isEmpty()) return false;
  QStringList parts = text.split(u'+');
  // A trailing "+" means the plus key itself: "Strg++" splits into "Strg", "" and "", and the
  // appended "Plus" becomes the last part. The loop skips the empty parts.
  if (text.endsWith(u'+')) parts.append(QStringLiteral("Plus"));
  // Everything before the last part has to be a modifier; one unknown word rejects the whole text.
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const QString& p = parts[i];
    if (p.isEmpty()) continue;
    if (SameKey(p, "Strg") || SameKey(p, "Ctrl") || SameKey(p, "Cmd"))
      AShift |= Qt::ControlModifier;
    else if (SameKey(p, "Alt"))
      AShift |= Qt::AltModifier;
    else if (SameKey(p, "Umschalt") || SameKey(p, "Shift"))
      AShift |= Qt::ShiftModifier;
    else
      return false;
  }
  const QString last = parts.last();
  // "F5" gives n = 5 and code 116. A lone "F" is too short for this test and is read as a letter
  // further down; "F13" matches nothing below and fails.
  if (last.size() >= 2 && (last[0] == u'F' || last[0] == u'f')) {
    bool ok = false;
    const int n = last.mid(1).toInt(&ok);
    if (ok && n >= 1 && n <= 12) {
      AVirtualKey = 111 + n;
      return true;
    }
  }
  static const std::pair<const char*, int32_t> kWords[] = {
      {"Entf", 46}, {"Einfg", 45}, {"Pos1", 36}, {"Ende", 35}, {"BildAuf", 33}, {"BildAb", 34},
      {"Leer", 32}, {"Rück", 8},   {"Rueck", 8}, {"Auf", 38},  {"Ab", 40},      {"Links", 37},
      {"Rechts", 39}, {"Plus", 107}, {"Minus", 109}};
  // Plus and Minus yield the keypad codes 107 and 109, which KeyName turns back into the same
  // words.
  for (const auto& [word, code] : kWords) {
    if (SameKey(last, QString::fromUtf8(word))) {
      AVirtualKey = code;
      return true;
    }
  }
  if (last.size() == 1) {
    const char16_t c = last[0].unicode();
    if (c >= u'0' && c <= u'9') {
      AVirtualKey = c;
      return true;
    }
    if (c >= u'a' && c <= u'z') {
      AVirtualKey = c - 32;
      return true;
    }
    if (c >= u'A' && c <= u'Z') {
      AVirtualKey = c;
      return true;
    }
  }
  return false;
}

// Rejects nothing, unlike FvKeyParse: an unknown part is shown as written. In "Strg+Umschalt+F"
// the first two parts are translated and "F" stays. The result is for display only, as parsing and
// lookup expect the German words.
QString FvKeyDisplay(const QString& AText)
{
  if (AText.trimmed().isEmpty()) return {};
  QStringList parts = AText.split(u'+');
  if (AText.endsWith(u'+')) parts.append(QStringLiteral("Plus"));
  // The words shown translated; everything else stays as written.
  static const char* const kWords[] = {
      "Strg", "Alt", "Umschalt", "Entf", "Einfg", "Pos1", "Ende", "BildAuf", "BildAb",  // fvtr
      "Leer", "Rück", "Auf", "Ab", "Links", "Rechts", "Plus", "Minus"};                   // fvtr
  QStringList shown;
  for (const QString& p : parts) {
    if (p.isEmpty()) continue;
    QString out = p;
    for (const char* w : kWords) {
      if (SameKey(p, QString::fromUtf8(w))) {
        out = FvTr(QString::fromUtf8(w));
        break;
      }
    }
    shown.append(out);
  }
  return shown.join(u'+');
}

QString FvCommandForKey(int32_t AVirtualKey, char16_t AChar, Qt::KeyboardModifiers AShift)
{
  const QString text =
      FvKeyText(AVirtualKey, AChar, AShift & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier));
  if (text.isEmpty()) return {};
  const QHash<QString, QString>& map = EnsureBindings();
  // Table order, so that a key stored twice by hand runs the first command.
  for (const TRow& row : kTable) {
    const QString id = QString::fromLatin1(row.Id);
    const QString key = map.value(id);
    // Commands without a key are passed over. A user who puts F3 on some command gets that
    // command, because kSecondKeys is searched only after this loop.
    if (!key.isEmpty() && SameKey(key, text)) return id;
  }
  // These keys still work when the command's own key was removed: with edit.redo set to "-",
  // Ctrl+Y still runs it.
  for (const auto& [key, command] : kSecondKeys)
    if (SameKey(QString::fromUtf8(key), text)) return QString::fromLatin1(command);
  return {};
}

int32_t FvVirtualKeyOfQt(int AQtKey)
{
  switch (AQtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    default: break;
  }
  // Qt's codes for digits and letters are the same numbers as the Windows codes, so they pass
  // through unchanged.
  if ((AQtKey >= Qt::Key_0 && AQtKey <= Qt::Key_9) || (AQtKey >= Qt::Key_A && AQtKey <= Qt::Key_Z)) return AQtKey;
  // F4 gives 112 + 3 = 115, which KeyName reads as "F4".
  if (AQtKey >= Qt::Key_F1 && AQtKey <= Qt::Key_F12) return 112 + (AQtKey - Qt::Key_F1);
  return 0;
}

char16_t FvCharOfQt(int AQtKey)
{
  // Leaves out the space (0x20), which FvVirtualKeyOfQt already covers, and Qt's named keys, whose
  // codes lie far above this range.
  return AQtKey > 0x20 && AQtKey < 0x7F ? char16_t(AQtKey) : char16_t(0);
}

TfvShortcutKey FvShortcutKeyOf(int AQtKey, Qt::KeyboardModifiers AModifiers, char32_t ABase, char32_t AShifted)
{
  auto upper = [](char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; };
  auto alnum = [](char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z'); };
  auto plusMinus = [](char32_t c) { return c == U'+' || c == U'-'; };
  // Brings the layout's letters to the form of Qt's codes: a first level of 'a' (97) becomes 65,
  // the value of Key_A.
  ABase = upper(ABase);
  AShifted = upper(AShifted);
  // Qt's codes of typed characters are their (upper-case) code points; named keys lie above.
  const bool typed = AQtKey > 0x20 && AQtKey < 0x01000000;
  // Keypad keys are not shifted characters of some other key, so their modifiers stand: Ctrl+Shift
  // with the keypad plus remains the key for turning the view right.
  if (!typed || (AModifiers & Qt::KeypadModifier)) return {AQtKey, AModifiers};
  const char32_t produced = char32_t(AQtKey);
  if (plusMinus(produced)) {
    // On a US layout Ctrl+Shift+= produces "+" from a key whose first level is "=". Dropping Shift
    // makes it "Strg+Plus" (zoom in); keeping it would make it "Strg+Umschalt+Plus" (rotate). With
    // an unknown first level (0) Shift is kept.
    const bool shiftSpent = ABase != 0 && ABase != produced && (AModifiers & Qt::ShiftModifier);
    return {AQtKey, shiftSpent ? AModifiers & ~Qt::ShiftModifier : AModifiers};
  }
  // Stands before the digit test on purpose of order: a key with "-" on its first level and "6" on
  // its shifted one counts as minus even when "6" was produced.
  if (plusMinus(ABase)) return {int(ABase), AModifiers};
  if (alnum(produced)) return {AQtKey, AModifiers};
  // US Ctrl+Shift+1 arrives as "!" and counts as 1 with Shift still set.
  if (alnum(ABase)) return {int(ABase), AModifiers};
  if (alnum(AShifted)) return {int(AShifted), AModifiers};
  if (AShifted == U'+') return {Qt::Key_Plus, AModifiers};
  return {AQtKey, AModifiers};
}
