#pragma once
// The shortcut a key event stands for: what the press produced plus the characters on the
// pressed key's first and shifted level in the active keyboard layout, read from the X server
// (zero on other platforms and when there is no such key), so that Ctrl++ means the same on
// German, US, UK and French keyboards.

#include "app/shell/FolvaneApp.Keys.h"

class QKeyEvent;

TfvShortcutKey FvShortcutKeyOf(const QKeyEvent& AEvent);
