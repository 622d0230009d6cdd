#pragma once
// Applying the light and dark styles to widgets: the application's style sheet generated from
// the palette, the few metric adjustments of input fields and buttons, and IfvThemeClient for
// controls that paint themselves. Also the main window the dialogs and the busy window centre
// over.
//
// UI thread only. Nothing here raises.

#include "app/shell/FolvaneApp.Theme.h"
#include "controls/dock/widgets/ombDockManager.Theme.h"
#include "controls/ribbon/ombToolBar.h"

class QObject;
class QWidget;

// Makes AStyle the chosen style, styles the application and recolours every open window;
// stores the choice in "ui.style" when AStore. False (with FvThemeFehler) when no application.
bool FvThemeAnwenden(TfvVisualStyle AStyle, bool AStore);
// Recolours and adjusts one widget tree; dialogs call it on themselves before they show.
void FvThemeAufObjektAnwenden(QWidget* ARoot);
// Pushes the current palette into the ribbon's styler and the ribbon; each part applies only
// when its argument is a styler or a ribbon.
void FvThemeRibbon(QObject* AStyler, QObject* ARibbon);
// The docking manager's palette derived from the current program palette.
TombDockPalette FvDockPalette();
// The page and search bar's palette: in light the program palette, in dark the ribbon's dark
// chrome colours with the palette's accent and field colours.
TombToolBarPalette FvToolBarPalette();
// The style sheet of a dark or light strip of chrome (ribbon, bars): self-painted parts stay
// transparent over the strip's own fill, and labels take the strip's text colour instead of
// the content text colour of the application's sheet.
QString FvChromeStyleSheet(TAlphaColor AText);
// Installs the desktop colour-scheme probe behind FvSystemDunkel.
void FvThemeInstallDesktopProbe();

// The program's main window (borrowed; null before it exists or after it closed).
QWidget* FvMainWindow();
void FvSetMainWindow(QWidget* AWindow);
// Puts ADialog (its current size) centred over the main window, or over the screen.
void FvCenterOverMain(QWidget* ADialog);
// A button's width as designed, widened to what its text needs in its font and style (a larger
// display size or another language must not clip it).
int FvTextButtonWidth(const QWidget* AButton, int ADesigned);
