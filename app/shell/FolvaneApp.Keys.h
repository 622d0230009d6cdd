#pragma once
// Keyboard shortcuts of the main window: the fixed table of bindable commands with their
// default keys, the user's overrides in the settings ("tasten." + command id: empty = the
// default, "-" = no key), six fixed second keys plus Ctrl+Left/Right for rotation, key presses as key texts and back, and the
// translated display form of a key text.
//
// Key texts are German and stored as such ("Strg+Umschalt+F", "Entf", "BildAuf"); they are
// compared ignoring ASCII case, and only FvKeyDisplay translates. Key presses arrive as a
// Windows virtual-key code (FvVirtualKeyOfQt converts Qt's), the typed character (0 when
// none) and the Shift, Alt and Ctrl modifiers.
//
// Nothing raises. UI thread only: the effective bindings are one process-wide map.

#include <QString>
#include <Qt>

#include <cstdint>
#include <vector>

struct TfvKeyAction {
  QString Id;       // the command string the key runs
  QString Name;     // caption (translated by FvKeyActions)
  QString Group;    // category (translated by FvKeyActions)
  QString Default;  // default key text; empty: none
};

// The bindable commands in table order, Name and Group translated.
std::vector<TfvKeyAction> FvKeyActions();
// The effective key text of a command (override, else default); empty for none or unknown.
QString FvKeyOf(const QString& AId);
QString FvKeyDefault(const QString& AId);
// Stores the override in memory (the caller saves the settings file) and reloads.
void FvSetKey(const QString& AId, const QString& AValue);
void FvKeysReload();
// The key text of a press; empty when the press is no shortcut (letters, digits and the
// cursor keys need Ctrl or Alt; Escape, Enter and Tab never are).
QString FvKeyText(int32_t AVirtualKey, char16_t AChar, Qt::KeyboardModifiers AShift);
// Reads a key text; false when it is none. The outputs may hold what was read before.
bool FvKeyParse(const QString& AText, int32_t& AVirtualKey, Qt::KeyboardModifiers& AShift);
QString FvKeyDisplay(const QString& AText);
// The command a press runs: the effective bindings first, then the second keys; empty: none.
QString FvCommandForKey(int32_t AVirtualKey, char16_t AChar, Qt::KeyboardModifiers AShift);

// The virtual-key code of a Qt key (0 for keys without one) and the character Qt's key code
// stands for (0 when none).
int32_t FvVirtualKeyOfQt(int AQtKey);
char16_t FvCharOfQt(int AQtKey);

// The Qt key and modifiers a press counts as for shortcuts, from the key Qt reports (what the
// press produced) and the characters on the pressed key's first and shifted level in the
// active layout (0 when unknown). The produced "+" and "-" win, and the Shift spent on
// producing them is dropped (US Ctrl+Shift+= is Ctrl+Plus); else the key's own plus, minus,
// digit or letter counts with all modifiers (German Ctrl+Shift++ is Ctrl+Shift+Plus, French
// Ctrl+& is Ctrl+1); the key that gives "+" with Shift counts as Plus without it (Ctrl+=).
struct TfvShortcutKey {
  int Key = 0;
  Qt::KeyboardModifiers Modifiers;
};
TfvShortcutKey FvShortcutKeyOf(int AQtKey, Qt::KeyboardModifiers AModifiers, char32_t ABase, char32_t AShifted);
