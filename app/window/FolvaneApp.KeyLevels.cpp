// The layout levels of a pressed key, asked of the X server at the moment of the press.
#include "app/window/FolvaneApp.KeyLevels.h"

#include <QGuiApplication>
#include <QKeyEvent>

#if FV_HAVE_X11
#include <X11/XKBlib.h>
#endif

namespace {

#if FV_HAVE_X11
// Latin-1 and Unicode keysyms to their character; 0 for the rest.
char32_t CharOfKeySym(KeySym ASym)
{
  if ((ASym >= 0x20 && ASym <= 0x7E) || (ASym >= 0xA0 && ASym <= 0xFF)) return char32_t(ASym);
  if ((ASym & 0xFF000000) == 0x01000000) return char32_t(ASym & 0x00FFFFFF);
  return 0;
}
#endif

// The characters of the key's first and shifted level, in the group the press used.
void KeyLevels(const QKeyEvent& AEvent, char32_t& ABase, char32_t& AShifted)
{
  ABase = AShifted = 0;
#if FV_HAVE_X11
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  const quint32 code = AEvent.nativeScanCode();
  if (!display || code < 8 || code > 255) return;
  // Asked afresh: the layout may have changed since the last press (setxkbmap, layout switch).
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (!xkb) return;
  const unsigned group = XkbGroupForCoreState(AEvent.nativeModifiers());
  unsigned modsOut = 0;
  KeySym sym = NoSymbol;
  if (XkbTranslateKeyCode(xkb, KeyCode(code), XkbBuildCoreState(0, group), &modsOut, &sym))
    ABase = CharOfKeySym(sym);
  sym = NoSymbol;
  if (XkbTranslateKeyCode(xkb, KeyCode(code), XkbBuildCoreState(ShiftMask, group), &modsOut, &sym))
    AShifted = CharOfKeySym(sym);
  XkbFreeKeyboard(xkb, 0, True);
#else
  Q_UNUSED(AEvent);
#endif
}

}  // namespace

TfvShortcutKey FvShortcutKeyOf(const QKeyEvent& AEvent)
{
  char32_t base = 0, shifted = 0;
  // Only presses with Ctrl or Alt can be shortcuts whose meaning depends on the layout.
  if (AEvent.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) KeyLevels(AEvent, base, shifted);
  return FvShortcutKeyOf(AEvent.key(), AEvent.modifiers(), base, shifted);
}
