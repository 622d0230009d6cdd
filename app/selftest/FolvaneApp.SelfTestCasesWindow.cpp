// The first cases of the main run: the window itself, opening and showing the test PDF,
// navigation and zoom, resizing, search and selection, and dropping a file on the window.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestDiag.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/panels/FolvaneApp.Panels.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/icons/ombRibbon.Glyphs.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "controls/ribbon/ombRibbon.Types.h"
#include "pdf/navigate/Folvane.Outline.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSlider>
#include <QUrl>

#include <cmath>

namespace {

// Builds the table of procedures for the main self-test run and holds five of its cases, which
// drive the real main window through command strings and check what it reports afterwards.
// FvSelfTestMainCases places each procedure at the index of its catalogue entry. The cases share
// one window and leave their state to the next: the interface case expects no document, the open
// case writes and opens the three-page test PDF, and navigation, resizing and search work on that
// tab. Those three end in a defined view, and the drop case closes the tab it adds. Waits let
// pending events run before a result is read.
QString Fmt(const char* AFormat, long long A) { return QString::fromUtf8(AFormat).arg(A); }

// Set to see which text layouts the resize steps compute (the report goes to the result log).
constexpr bool kProbeResize = false;

}  // namespace

// Returns the procedures in catalogue positions. The position decides which title a procedure runs
// under and when it runs; the order of the assignments below has no effect. Index 14, for example,
// is assigned after index 53 but still runs straight after 13.
std::vector<TfvCaseProc> FvSelfTestMainCases()
{
  // Sized from the catalogue, so each entry has a slot and a slot left unassigned stays empty,
  // which RunMain turns into a failing check. The index operator does not check bounds, so an
  // index used below must be smaller than the count: with 66 entries the highest is 65.
  std::vector<TfvCaseProc> cases(static_cast<size_t>(FvSelfTestCaseCount()));
  cases[0] = &FvCaseInterface;
  cases[1] = &FvCaseOpen;
  cases[2] = &FvCaseNavigate;
  cases[3] = &FvCaseResize;
  cases[4] = &FvCaseSearch;
  cases[5] = &FvCaseAnnotations;
  cases[6] = &FvCasePageContent;
  cases[7] = &FvCaseEditText;
  cases[8] = &FvCasePages;
  cases[9] = &FvCaseDocumentParts;
  cases[10] = &FvCaseSave;
  cases[11] = &FvCasePassword;
  cases[12] = &FvCasePdfA;
  cases[13] = &FvCaseDropFile;
  cases[26] = &FvCaseWhatsNew;
  cases[27] = &FvCaseAbout;
  cases[28] = &FvCaseDefaultAppDialog;
  cases[29] = &FvCaseDefaultAppQuestion;
  cases[37] = &FvCaseDocCommands;
  cases[38] = &FvCaseScriptedDialogs;
  cases[39] = &FvCaseSettings;
  cases[40] = &FvCaseAppearance;
  cases[41] = &FvCaseBusy;
  cases[42] = &FvCaseConvertCopy;
  cases[45] = &FvCaseLanguages;
  cases[52] = &FvCaseActions;
  cases[53] = &FvCaseSignatures;
  cases[14] = &FvCaseForm;
  cases[15] = &FvCaseInvoiceXml;
  cases[16] = &FvCaseZugferd;
  cases[17] = &FvCaseConsistency;
  cases[18] = &FvCaseCapture;
  cases[30] = &FvCaseDocumentModel;
  cases[31] = &FvCaseDirectAnnotations;
  cases[32] = &FvCaseResizeHandles;
  cases[33] = &FvCaseDragAnnotation;
  cases[34] = &FvCaseCtrlPan;
  cases[35] = &FvCaseDirectPages;
  cases[36] = &FvCaseDirectDocumentParts;
  cases[50] = &FvCaseOwnPageView;
  cases[51] = &FvCaseHostPanels;
  cases[54] = &FvCaseOcr;
  // Separate from FvCaseDocumentModel at index 30: this one covers the later entry on conversion,
  // layers, output preview and dynamic XFA.
  cases[55] = &FvCaseDocumentModel2;
  cases[57] = &FvCaseMedia;
  cases[59] = &FvCaseAnalysisPanels;
  cases[58] = &FvCaseHitsTwoPages;
  cases[19] = &FvCaseFeedback;
  cases[20] = &FvCaseLearnShare;
  cases[21] = &FvCaseLearnModels;
  cases[22] = &FvCaseLearnStore;
  cases[23] = &FvCaseKeys;
  cases[24] = &FvCasePrint;
  cases[25] = &FvCaseUpdate;
  cases[43] = &FvCaseBackstageLooks;
  cases[44] = &FvCaseBrand;
  cases[46] = &FvCaseStartupScreen;
  cases[47] = &FvCaseLegal;
  cases[48] = &FvCaseHelp;
  cases[49] = &FvCaseHelpComponent;
  cases[63] = &FvCaseMainWindowKeys;
  cases[65] = &FvCaseClosingAndLayout;
  cases[56] = &FvCaseSingleInstance;
  cases[60] = &FvCaseVirtualPrinter;
  cases[61] = &FvCaseScanner;
  cases[62] = &FvCaseSpeech;
  cases[64] = &FvCaseBrandFont;
  return cases;
}

// Runs first, before a document is open. It checks the start-up results, then switches the theme
// to dark and back to light, so the later cases run in the light theme.
void FvCaseInterface(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  T.Check(FvSelfTestDriver() == &T, QStringLiteral("FvSelfTestStart hat den Selbsttest angelegt"));
  T.Check(F.StartupLog().join(u'\n').contains(QLatin1String("FormShow")),
          QStringLiteral("FormShow ist gelaufen (Startprotokoll)"));
  T.Check(F.Dock() != nullptr, QStringLiteral("FormCreate hat den Arbeitsbereich angelegt"));
  // Collects the names instead of stopping at the first gap, so one failed check lists all missing
  // glyphs in its message.
  QString missing;
  for (const QString& glyph : FvUsedGlyphs())
    if (!GlyphExists(glyph)) missing += u' ' + glyph;
  T.Check(missing.isEmpty(), QStringLiteral("alle Glyphen vorhanden:") + missing);
  T.Check(F.Buttons().size() > 60, Fmt("Ribbon-Befehle angelegt (%1)", F.Buttons().size()));
  // Stays false once one id fails. The order inside the condition matters: the iterator is
  // compared with the end before its value is read, and the button pointer is tested before
  // isEnabled is called on it.
  bool helpOn = true;
  for (const char* id : {"help.chat", "help.bug", "help.idea", "help.wish"}) {
    const auto it = F.Buttons().constFind(QLatin1String(id));
    helpOn = helpOn && it != F.Buttons().cend() && it.value() && it.value()->isEnabled();
  }
  T.Check(helpOn, QStringLiteral("Hilfe-Reiter ohne Dokument aktiv"));
  // The styles are generated from the palettes: each must give a complete style sheet.
  T.Check(FvThemeStyleSheet(FvPalette(vsHell)).size() > 1000, QStringLiteral("Style Hell vorhanden"));
  T.Check(FvThemeStyleSheet(FvPalette(vsDunkel)).size() > 1000, QStringLiteral("Style Dunkel vorhanden"));
  // Reads the window colour anew at each call, so the same lambda gives the dark value after the
  // first switch and the light one after the second.
  auto fill = [&F] { return F.palette().color(QPalette::Window).rgba(); };
  T.Exec(QStringLiteral("view.theme:dunkel"));
  T.Check(FvThemeIstDunkel(), QStringLiteral("Dunkel aktiv"));
  T.Check(fill() == FvPalette(vsDunkel).Inhalt, QStringLiteral("Formular in Dunkel-Palette"));
  T.Exec(QStringLiteral("view.theme:hell"));
  T.Check(!FvThemeIstDunkel(), QStringLiteral("Hell aktiv"));
  T.Check(fill() == FvPalette(vsHell).Inhalt, QStringLiteral("Formular in Hell-Palette"));
  // Depends on light being the last theme chosen above; with the two switches swapped, the stored
  // value and the combo index checked next would both differ.
  T.Check(FvSettings().GetString(QStringLiteral("ui.style"), QString()) == u"hell", QStringLiteral("Design gespeichert"));
  T.Check(F.DesignCombo() && F.DesignCombo()->currentIndex() == 1, QStringLiteral("Backstage-Auswahl folgt dem Design"));
  T.Check(F.Dock()->IsPanelVisible(QStringLiteral("thumbs")) && F.Dock()->IsPanelVisible(QStringLiteral("invoice")),
          QStringLiteral("Seitenfenster sichtbar"));
}

// Needs a window without open documents, since it expects exactly one tab afterwards. It leaves
// the test PDF open for the following cases.
void FvCaseOpen(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  FvWriteSelfTestPdf(C.LPdf);
  QElapsedTimer w;
  w.start();
  T.Exec(QStringLiteral("file.openpath:") + C.LPdf);
  // restart returns the milliseconds so far and sets the timer back to zero, so each phase is
  // timed alone. The extra restarts before the next phases keep the time of the checks out of the
  // figures.
  const qint64 a = w.restart();
  T.Check(F.TabCount() == 1, QStringLiteral("ein Dokument offen"));
  T.Check(T.Doc().Pdf() && T.Doc().Pdf()->PageCount() == 3, QStringLiteral("3 Seiten"));
  w.restart();
  T.View().RenderVisibleNow();
  const qint64 b = w.restart();
  T.Check(T.View().RenderedCount() > 0, QStringLiteral("sichtbare Seiten gerastert"));
  auto* thumbs = dynamic_cast<TfvThumbPanel*>(F.SidePanel(spThumbs));
  w.restart();
  // Polls up to 60 times 50 ms, about 3 seconds, and stops as soon as one thumbnail is there. A
  // panel of another type or none makes the cast null, which ends the loop at once and fails the
  // check below instead of crashing.
  for (int i = 0; i < 60 && thumbs && thumbs->RenderedCount() == 0; ++i) T.Wait(50);
  const qint64 c = w.elapsed();
  T.Check(thumbs && thumbs->RenderedCount() > 0, QStringLiteral("Miniaturen gerastert"));
  T.Log() << QStringLiteral("  Öffnen %1 ms, erste Seiten rastern %2 ms, Miniaturen %3 ms").arg(a).arg(b).arg(c);
  // The time a small file takes is measured by the benchmarks; here it is only logged.
  T.Log() << QStringLiteral("  Öffnen einer kleinen Datei: %1 ms").arg(a + b + c);
  const QString left = F.StatusBar() ? F.StatusBar()->LeftText() : QString();
  T.Check(left == u"Seite 1 von 3", QStringLiteral("Statusleiste: ") + left);
  T.Check(FvSettings().Recent().join(u'|').contains(C.LPdf), QStringLiteral("zuletzt geöffnet"));
  auto* start = dynamic_cast<TfvStartPanel*>(F.SidePanel(spStart));
  T.Check(start && start->RecentCount() > 0, QStringLiteral("Startseite zeigt zuletzt geöffnete"));
}

void FvCaseNavigate(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  // Zero-based, while the page command and the status bar count from 1: view.page:3 has to give 2
  // here.
  auto page = [&T] { return T.View().CurrentPage(); };
  T.Exec(QStringLiteral("view.page:3"));
  T.Check(page() == 2, QStringLiteral("Seite 3 angesprungen"));
  T.Exec(QStringLiteral("view.first"));
  T.Check(page() == 0, QStringLiteral("erste Seite"));
  T.Exec(QStringLiteral("view.next"));
  T.Check(page() == 1, QStringLiteral("nächste Seite"));
  T.Exec(QStringLiteral("view.last"));
  T.Check(page() == 2, QStringLiteral("letzte Seite"));
  T.Exec(QStringLiteral("view.first"));
  T.Exec(QStringLiteral("view.zoom100"));
  const double z = T.View().Zoom();
  T.Check(std::abs(z - 1) < 0.001, QStringLiteral("100 %"));
  T.Exec(QStringLiteral("view.zoomin"));
  T.Check(T.View().Zoom() > z, QStringLiteral("vergrößert"));
  T.Exec(QStringLiteral("view.zoomout"));
  // Two steps out are needed after one step in: the first may only return to 100 %, and the check
  // wants a zoom strictly below that.
  T.Exec(QStringLiteral("view.zoomout"));
  T.Check(T.View().Zoom() < z, QStringLiteral("verkleinert"));
  T.Exec(QStringLiteral("view.fitpage"));
  T.Check(T.View().ZoomMode() == zmFitPage, QStringLiteral("ganze Seite"));
  T.Check(T.View().PageRect(0).height() <= T.View().height(), QStringLiteral("Seite passt in die Höhe"));
  T.Exec(QStringLiteral("view.fitwidth"));
  T.Check(T.View().ZoomMode() == zmFitWidth, QStringLiteral("Seitenbreite"));
  T.Exec(QStringLiteral("view.rotateright"));
  T.Check(T.View().Rotation() == 90, QStringLiteral("Ansicht gedreht"));
  // Page 1 of the test PDF is upright, so a quarter turn has to make its rectangle wider than
  // high.
  const QRectF r = T.View().PageRect(0);
  T.Check(r.width() > r.height(), QStringLiteral("gedrehte Seite liegt quer"));
  T.Exec(QStringLiteral("view.rotateleft"));
  T.Check(T.View().Rotation() == 0, QStringLiteral("zurückgedreht"));
  QLabel* label = F.DisplaySizeLabel();
  QSlider* track = F.DisplaySizeTrack();
  auto labelText = [label] { return label ? label->text() : QString(); };
  T.Check(labelText() == u"100 %", QStringLiteral("Anzeigegröße zeigt 100 %: ") + labelText());
  T.Exec(QStringLiteral("view.zoom100"));
  // Taken after zoom100 and before the slider moves, because the display size scales the window
  // and must leave the document zoom alone. At 120 % display size the zoom still has to match this
  // value to within 0.001.
  const double z2 = T.View().Zoom();
  if (track) track->setValue(120);
  T.Wait(150);
  T.Check(labelText() == u"120 %", QStringLiteral("Anzeigegröße 120 %: ") + labelText());
  T.Check(std::abs(T.View().Zoom() - z2) < 0.001, QStringLiteral("Dokument-Zoom bleibt unverändert"));
  // Puts the display size back, so that the later cases do not run in an enlarged window.
  if (track) track->setValue(100);
  T.Wait(150);
  T.Check(labelText() == u"100 %", QStringLiteral("Anzeigegröße zurück auf 100 %"));
  T.Exec(QStringLiteral("view.fitwidth"));
}

// Shrinks the window in 20 steps and logs the times. Speed is never judged; the only check is that
// pages are rendered again afterwards.
void FvCaseResize(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  T.Exec(QStringLiteral("view.fitwidth"));
  T.Log() << QStringLiteral("  vorher: [%1; %2]").arg(TextCacheStats(), GlyphRasterStats());
  if (kProbeResize) TfvLayoutProbe::Install(true);
  const QRect start = F.geometry();
  int64_t stepSum = 0, alignSum = 0, paintSum = 0, maxStep = 0;
  for (int i = 1; i <= 20; ++i) {
    const int64_t t0 = FvElapsedMs();
    // Each size is computed from the starting geometry, not from the previous step, so nothing
    // adds up: step 1 is 12 by 6 pixels smaller, step 20 is 240 by 120 smaller.
    F.setGeometry(start.left(), start.top(), start.width() - 12 * i, start.height() - 6 * i);
    QApplication::processEvents();
    const int64_t t1 = FvElapsedMs();
    alignSum += t1 - t0;
    // update only queues a repaint; the processEvents call after it delivers it, which is why the
    // second time stamp is read after that call.
    F.update();
    QApplication::processEvents();
    const int64_t t2 = FvElapsedMs();
    paintSum += t2 - t1;
    stepSum += t2 - t0;
    maxStep = std::max(maxStep, t2 - t0);
  }
  // The averages are whole-number divisions by the 20 steps, so 50 ms in total shows as 2. Change
  // the divisor together with the loop count.
  T.Log() << QStringLiteral("  Größe ändern: Mittel %1 ms (Ausrichten %2, Zeichnen %3), höchstens %4 ms je Schritt   [%5; %6]")
                 .arg(stepSum / 20)
                 .arg(alignSum / 20)
                 .arg(paintSum / 20)
                 .arg(maxStep)
                 .arg(TextCacheStats(), GlyphRasterStats());
  if (kProbeResize) {
    TfvLayoutProbe::Install(false);
    T.Log() << ProbeReport(25);
  }
  F.setGeometry(start);
  // Waits at most 100 times 100 ms, about 10 seconds, for the first rendered page.
  for (int i = 0; i < 100 && T.View().RenderedCount() == 0; ++i) T.Wait(100);
  T.Check(T.View().RenderedCount() > 0, QStringLiteral("nach dem Ziehen scharf neu gerastert"));
}

// Goes through search and selection twice, by command and by direct calls on the view. It relies
// on the test PDF containing "Suchwort" exactly twice, in this spelling and at least once on page
// 1.
void FvCaseSearch(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  F.SearchEdit()->setText(QStringLiteral("suchwort"));
  T.Exec(QStringLiteral("search.go"));
  T.Check(T.View().HitCount() == 2, Fmt("2 Treffer (%1)", T.View().HitCount()));
  T.Exec(QStringLiteral("search.next"));
  T.Check(T.View().HitIndex() == 1, QStringLiteral("nächster Treffer"));
  // With two hits the index goes 0, 1, 0: a step past the last hit wraps to the first.
  T.Exec(QStringLiteral("search.next"));
  T.Check(T.View().HitIndex() == 0, QStringLiteral("Treffer umlaufend"));
  T.View().ClearSearch();
  T.Check(T.View().HitCount() == 0, QStringLiteral("Suche zurückgesetzt"));
  T.View().GoToPage(0);
  T.Wait(60);
  T.Check(T.View().Search(QStringLiteral("SUCHWORT"), false) == 2,
          QStringLiteral("Suche ohne Groß-/Kleinschreibung: 2 Treffer"));
  // The upper-case word finds both hits when case is ignored and none when it counts, which shows
  // that the flag has an effect.
  T.Check(T.View().Search(QStringLiteral("SUCHWORT"), true) == 0,
          QStringLiteral("Suche mit Groß-/Kleinschreibung: kein Treffer"));
  T.View().GoToPage(0);
  T.Wait(60);
  T.View().Search(QStringLiteral("Suchwort"), true);
  T.Check(T.View().HitCount() == 2 && T.View().HitIndex() == 0, QStringLiteral("Suche direkt: 2 Treffer, erster aktiv"));
  T.View().SearchNext(false);
  T.Check(T.View().HitIndex() == 1, QStringLiteral("SearchNext vorwärts"));
  // The argument true means backwards, so the index returns from 1 to 0.
  T.View().SearchNext(true);
  T.Check(T.View().HitIndex() == 0, QStringLiteral("SearchNext rückwärts"));
  T.View().ClearSearch();
  T.Check(T.View().HitCount() == 0 && T.View().HitIndex() == -1, QStringLiteral("ClearSearch"));
  T.View().GoToPage(0);
  T.Wait(60);
  T.View().SelectAllOnPage();
  T.Check(T.View().HasSelection() && T.View().SelectionPage() == 0, QStringLiteral("ganze Seite 1 ausgewählt"));
  const QString selected = T.View().SelectedText();
  T.Check(selected.contains(QLatin1String("Suchwort")), QStringLiteral("ausgewählter Text: ") + selected);
  const auto lines = T.View().SelectionLines();
  T.Check(lines.size() > 2, Fmt("Zeilenrechtecke der Auswahl (%1)", qsizetype(lines.size())));
  T.View().ClearSelection();
  T.Check(!T.View().HasSelection() && T.View().SelectedText().isEmpty(), QStringLiteral("Auswahl aufgehoben"));
  T.View().ClearAnnotSelection();
  T.Check(T.View().SelectedAnnotPage() == -1 && T.View().SelectedAnnotNum() == -1,
          QStringLiteral("keine Anmerkung ausgewählt"));
  T.Exec(QStringLiteral("view.first"));
  T.Exec(QStringLiteral("edit.selectall"));
  const QString all = T.View().SelectedText();
  T.Check(T.View().HasSelection() && all.contains(QLatin1String("Selbsttest Seite 1")),
          QStringLiteral("Seitentext ausgewählt: ") + all);
  T.Exec(QStringLiteral("edit.copy"));
  if (QClipboard* clip = QApplication::clipboard())
    T.Check(clip->text().contains(QLatin1String("Selbsttest")), QStringLiteral("in der Zwischenablage"));
  T.View().ClearSelection();
  TpdfDestination dest;
  dest.PageIndex = 2;
  // Calls the view's link handler directly, as if a link had been clicked. Page index 2 is page 3.
  // Without a handler the view stays on page 1, where view.first put it, and the check fails.
  if (T.View().OnLink) T.View().OnLink(dest, QString());
  T.Wait(60);
  T.Check(T.View().CurrentPage() == 2, QStringLiteral("Link springt zu Seite 3"));
  T.Exec(QStringLiteral("view.first"));
}

// Offers the window a PDF, which it must accept and open in a new tab, and then a text file, which
// it must refuse.
void FvCaseDropFile(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  TfvMainForm& F = *T.Form();
  const QString archive = T.OutFile(QStringLiteral("archiv-2u.pdf"));
  // The archive case leaves this file; a run without it drops the test PDF under that name.
  if (!QFile::exists(archive)) FvWriteSelfTestPdf(archive);
  // Compared relatively, because the number of tabs depends on the cases that ran before.
  const int n = F.TabCount();
  QMimeData pdf;
  pdf.setUrls({QUrl::fromLocalFile(archive)});
  T.Check(F.DragOver(&pdf) == Qt::CopyAction, QStringLiteral("PDF wird beim Ziehen angenommen"));
  F.DragDrop(&pdf);
  T.Wait(200);
  T.Check(F.TabCount() == n + 1, QStringLiteral("in neuem Reiter geöffnet (%1 -> %2)").arg(n).arg(F.TabCount()));
  const QString title = T.Doc().Title();
  T.Check(title.contains(QLatin1String("archiv-2u")), QStringLiteral("gezogene Datei ist aktiv: ") + title);
  T.Wait(300);
  auto* thumbs = dynamic_cast<TfvThumbPanel*>(F.SidePanel(spThumbs));
  // Compares addresses, so the thumbnails must belong to this very document object; a panel still
  // showing the previous tab fails even if its pages look alike.
  T.Check(thumbs && thumbs->ImagesDocument() == &T.Doc(),
          QStringLiteral("Miniaturen gehören zum aktiven Dokument (nicht zum vorigen)"));
  const QString note = T.OutFile(QStringLiteral("notiz.txt"));
  QFile file(note);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write("kein PDF");
  // Closing writes out the buffered text before the file is offered to the window.
  file.close();
  QMimeData text;
  text.setUrls({QUrl::fromLocalFile(note)});
  T.Check(F.DragOver(&text) == Qt::IgnoreAction, QStringLiteral("andere Dateiarten werden abgelehnt"));
  // Removes the tab opened by the drop, so the next case does not start on it.
  T.Exec(QStringLiteral("file.close"));
}
