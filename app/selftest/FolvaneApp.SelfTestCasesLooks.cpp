// The file-menu looks case: a backstage on a form of its own, measured and sampled pixel by
// pixel in the classic look and in the macOS-style look (light and dark), the settings
// shortcut of the macOS menu, and the main window's file menu and design choice.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"

#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "controls/ribbon/ombRibbon.Backstage.h"
#include "controls/ribbon/ombRibbon.BackstageSection.h"
#include "controls/ribbon/ombRibbon.MacMenu.h"
#include "controls/ribbon/ombRibbon.MacTheme.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>

#include <cmath>
#include <memory>

namespace {

// The backstage's pixel at a backstage point, from a screenshot of it.
QRgb Pixel(QWidget& AControl, double AX, double AY)
{
  // grab() paints the widget at device resolution, so on a scaled screen the shot has more pixels
  // than the widget has points. At scale 2 a 900 point wide backstage gives 1800 pixels, and point
  // (5, 400) is read at pixel (10, 800).
  const QImage shot = AControl.grab().toImage();
  const double scale = double(shot.width()) / std::max(1, AControl.width());
  const int x = int(std::lround(AX * scale)), y = int(std::lround(AY * scale));
  // A point outside the shot gives 0, transparent black, instead of an out-of-range read.
  if (x < 0 || y < 0 || x >= shot.width() || y >= shot.height()) return 0;
  return shot.pixel(x, y);
}

QString Hex(QRgb A) { return QString::number(A, 16); }

}  // namespace

// One form goes through classic, macOS light, macOS dark and back to classic. Each block builds on
// the mode and theme the one before it left, so the blocks can't be reordered freely.
void FvCaseBackstageLooks(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  {
    // The form is the single object held by a smart pointer here. The ribbon and the backstage are
    // built on the form, the sections on the backstage, and nothing below deletes them.
    auto form = std::make_unique<QWidget>();
    form->resize(900, 600);
    auto* rb = new TOmbRibbon(form.get());
    rb->SetPresentationMode(rpmClassic);
    auto* bs = new TOmbRibbonBackstage(form.get());
    rb->SetBackstage(bs);
    auto* info = new TOmbRibbonBackstageSection(bs);
    info->SetCaption(QStringLiteral("Info"));
    auto* options = new TOmbRibbonBackstageSection(bs);
    options->SetCaption(QStringLiteral("Optionen"));
    auto* tile = new TOmbRibbonBackstageAction(info);
    tile->SetCaption(QStringLiteral("Kachel"));
    tile->SetHeading(QStringLiteral("Überschrift"));
    tile->SetDescription(QStringLiteral("Beschreibung"));
    tile->setGeometry(20, 20, 600, 100);
    bs->SetBottomMenuItemCount(0);
    // Switched on so that the macOS look has a button to leave out; the pixel near the lower edge
    // is tested for that further down.
    bs->SetBottomButtonVisible(true);
    bs->setGeometry(0, 0, 900, 600);
    bs->setVisible(true);
    // Geometry is measured and pixels are read right after this, so the layout is brought up to
    // date and pending events are handled first.
    bs->UpdateLayout();
    form->show();
    QApplication::processEvents();

    QRectF item0 = bs->ItemRect(0);
    T.Check(!bs->MacStyleActive() && bs->MacTitleInset() == 0, QStringLiteral("klassisch: kein Mac-Modus"));
    T.Check(item0.top() == 88 && item0.left() == 0 && item0.height() == 48, QStringLiteral("klassisch: Zeilen wie bisher (48 px ab 88)"));
    T.Check(bs->ContentRect().top() == 0 && bs->BackButtonRect().height() == 54,
            QStringLiteral("klassisch: Inhalt ab oben, breiter Zurück-Bereich"));
    // Height 400 is far below the two menu rows, so this reads the bare bar. Blue must exceed red
    // by more than 30, which no grey or white can meet.
    QRgb px = Pixel(*bs, 5, 400);
    T.Check(qRed(px) + 30 < qBlue(px), QStringLiteral("klassisch: blaue Leiste (%1)").arg(Hex(px)));
    form->grab().save(T.OutFile(QStringLiteral("backstage-klassisch.png")));

    // The theme is set before the mode, so the macOS look comes up with the light palette that the
    // accent comparison below uses.
    rb->SetMacTheme(rmtLight);
    rb->SetPresentationMode(rpmMacToolbar);
    bs->UpdateLayout();
    QApplication::processEvents();
    T.Check(bs->MacStyleActive(), QStringLiteral("Mac-Modus folgt dem Ribbon"));
    // The rectangle is a copy taken in the classic layout, so it has to be fetched again after the
    // switch.
    item0 = bs->ItemRect(0);
    T.Check(item0.height() == 30 && item0.left() == 10 && bs->ItemRect(1).top() > item0.bottom(),
            QStringLiteral("Mac: schmale, eingerückte Zeilen"));
    T.Check(bs->BackButtonRect().width() == 30, QStringLiteral("Mac: runder Zurück-Knopf"));
    // Widget positions are whole pixels, so the inset is rounded before the two are compared.
    T.Check(bs->ContentRect().top() == bs->MacTitleInset() && info->y() == std::lround(bs->MacTitleInset()),
            QStringLiteral("Mac: Inhalt unter der Titelleiste"));
    px = Pixel(*bs, 5, 400);
    T.Check(qRed(px) > 200 && qGreen(px) > 200 && qBlue(px) > 200, QStringLiteral("Mac: helle Seitenleiste (%1)").arg(Hex(px)));
    // Five points inside the right end of the first row. The test never selects a section, so the
    // check also relies on the first one being selected by itself.
    px = Pixel(*bs, item0.right() - 5, item0.center().y());
    const QRgb accent = OmbRibbonMacPalette(rmtLight).Accent;
    // The mask drops the alpha byte, so only red, green and blue have to match.
    T.Check((px & 0xFFFFFF) == (accent & 0xFFFFFF), QStringLiteral("Mac: Auswahl in Akzentfarbe (%1)").arg(Hex(px)));
    px = Pixel(*bs, 5, bs->height() - 10);
    T.Check(qRed(px) > 200, QStringLiteral("Mac: kein Beenden-Knopf unten (%1)").arg(Hex(px)));
    form->grab().save(T.OutFile(QStringLiteral("backstage-mac-hell.png")));

    rb->SetMacTheme(rmtDark);
    // Only colours change between light and dark, so a repaint is requested and no new layout.
    bs->update();
    QApplication::processEvents();
    px = Pixel(*bs, 5, 400);
    T.Check(qRed(px) < 80, QStringLiteral("Mac dunkel: dunkle Seitenleiste (%1)").arg(Hex(px)));
    const QImage tileShot = tile->grab().toImage();
    T.Check(!tileShot.isNull() && tileShot.width() > 0, QStringLiteral("Mac: Kachel zeichnet"));
    form->grab().save(T.OutFile(QStringLiteral("backstage-mac-dunkel.png")));

    // The dark theme stays set, which shows that the classic row position does not depend on it.
    rb->SetPresentationMode(rpmClassic);
    bs->UpdateLayout();
    T.Check(!bs->MacStyleActive() && bs->ItemRect(0).top() == 88, QStringLiteral("zurück auf klassisch"));
    form->hide();
  }
  // The caption decides: the German and the English settings caption give the same code, and
  // another caption gives 0 for no shortcut.
  T.Check(SettingsShortCutFor(QStringLiteral("Optionen")) == 4284, QStringLiteral("⌘, für Optionen"));
  T.Check(SettingsShortCutFor(QStringLiteral("Settings")) == 4284, QStringLiteral("⌘, für Settings"));
  T.Check(SettingsShortCutFor(QStringLiteral("Info")) == 0, QStringLiteral("kein Kürzel für Info"));

  T.Check(F.BackstageView() && !F.BackstageView()->MacStyleActive(), QStringLiteral("Windows/Linux: Datei-Menü klassisch"));
  QComboBox* design = F.DesignCombo();
  T.Check(design && design->count() > 0 && design->itemText(0) == FvTr(QStringLiteral("Automatisch (wie Windows)")),
          QStringLiteral("Design „wie Windows“"));
  // The theme is applied first, so the ribbon's value below comes from the current design and not
  // from an earlier state.
  FvThemeRibbon(nullptr, F.Ribbon());
  const TfvVisualStyle style = FvThemeAktuell();
  // Every style other than the light and the dark one is expected to map to the system theme.
  const TOmbRibbonMacTheme expected = style == vsHell ? rmtLight : style == vsDunkel ? rmtDark : rmtSystem;
  T.Check(F.Ribbon() && F.Ribbon()->MacTheme() == expected, QStringLiteral("MacTheme folgt dem Design"));
}
