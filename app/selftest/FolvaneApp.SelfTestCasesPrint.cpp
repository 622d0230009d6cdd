// The printing case: paper sizes, the sheets of every arrangement, page ranges and selection,
// grids, order, sizing and orientation, the modeless print dialog through its probes and three
// print questions to the help chat. No printer and no print queue: the sheets of each
// arrangement go to PDF files in the output folder through the back-end's output file.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/commands/FolvaneApp.PageOps.h"
#include "app/commands/FolvaneApp.Print.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/help/FolvaneApp.HelpChat.h"
#include "app/report/ombReport.Core.Types.h"
#include "app/report/ombReport.Printing.Cups.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PrintForm.h"
#include "pdf/core/Folvane.Document.h"

#include <QFile>

#include <cmath>

namespace {

// Sheets measure in TzrLength while the checks below state their limits in points; sizes pass
// through here, whereas positions are compared as raw lengths.
double Pt(TzrLength A) { return ZrLengthToPt(A); }

// The items of a sheet that place pages: the images.
std::vector<const TzrDrawItem*> PageItems(const TzrRenderedPage& APage)
{
  // The pointers refer into APage.Items, so they hold only while the page lives and its list stays
  // unchanged. Callers keep the report in a local for as long as they read them.
  std::vector<const TzrDrawItem*> items;
  for (const TzrDrawItem& item : APage.Items)
    if (item.Kind == zdkImage) items.push_back(&item);
  return items;
}

// The sheets of APages at print resolution, written as the back-end writes a job's PDF; the
// file for outside checks.
void PrintToFile(TfvSelfTest& T, TfvDocument& ADoc, const std::vector<int32_t>& APages, const TfvPrintLayout& ALayout,
                 const QString& AName)
{
  TzrPrintSettings settings = ZrDefaultPrintSettings();
  settings.Copies = 1;
  settings.OutputFile = T.OutFile(AName);
  // The check at the end looks only at the file's size, so a leftover from an earlier run would
  // pass for a fresh print if it stayed here.
  QFile::remove(settings.OutputFile);
  QString error;
  try {
    // The last argument picks the sheet to fill: -1 asks for all of them, while the preview check
    // further down passes 1 and gets content on that sheet alone.
    const std::unique_ptr<TzrRenderedReport> report = FvBuildPrintSheets(ADoc, APages, 200, ALayout, -1);
    // The program's back-end writes the job to the file instead of a queue.
    if (std::shared_ptr<IzrPrintBackend> backend = ZrPrintBackend()) backend->Print(*report, settings);
    else ZrWriteJobPdf(*report, settings, settings.OutputFile);
  } catch (const Exception& e) {
    // Keeping the message lets the case go on with the next arrangement; the check below then
    // fails with the reason in its text.
    error = e.Message();
  }
  T.Check(error.isEmpty() && QFile(settings.OutputFile).size() > 0, QStringLiteral("gedruckt in Datei ") + AName + u' ' + error);
}

QString Tail(const std::vector<TOmbHelpHit>& AHits)
{
  // The check texts are built whether or not the check holds, so an empty list has to be caught
  // before front() is read.
  if (AHits.empty()) return QStringLiteral("-");
  return AHits.front().Topic + QStringLiteral(" / ") + AHits.front().Title;
}

}  // namespace

// One layout variable, l, runs through the whole case. It goes back to Default() at the start of a
// group and is then changed step by step, so a block may rely on fields set by the blocks above
// it. Moving or removing a block means checking which of its settings later blocks still use.
void FvCasePrint(TfvCaseContext& C)
{
  TfvSelfTest& T = *C.Self;
  // A fresh copy of the test PDF: earlier cases leave other documents open and change the test
  // PDF itself, and the printed sheets are judged page by page.
  const QString source = T.OutFile(QStringLiteral("druck-quelle.pdf"));
  FvWriteSelfTestPdf(source);
  T.Exec(QStringLiteral("file.openpath:") + source);
  const bool opened = true;
  // Both references point into the document opened just above, so they are taken after the open
  // command and must not be used once file.close has run at the end.
  TfvDocument& doc = T.Doc();
  TpdfDocument& pdf = *doc.Pdf();
  // Expected counts are worked out from p instead of fixed numbers, so the checks follow the test
  // PDF if its page count changes.
  const int p = pdf.PageCount();
  const double viewWidth = pdf.GetPage(0)->ViewWidth();
  std::vector<int32_t> all(static_cast<size_t>(p));
  // Page lists hold zero-based indices: a document of three pages gives 0, 1, 2.
  for (int i = 0; i < p; ++i) all[size_t(i)] = i;

  const QStringList papers = FvPrintPaperNames();
  T.Check(papers.size() == 6 && papers.first() == u"A4", QStringLiteral("Papierformate"));
  double w = 0, h = 0;
  FvPrintPaperSize(1, w, h);
  // A3 is 297 × 420 mm; at 72 pt to 25.4 mm that makes 841.89 × 1190.55 pt. Index 1 is the entry
  // after A4.
  T.Check(std::abs(w - 841.89) < 0.1 && std::abs(h - 1190.55) < 0.1, QStringLiteral("A3 in pt"));
  {
    // From and to are one-based and inclusive here, unlike the index lists of FvBuildPrintSheets.
    // A document of one page yields one sheet, hence the min.
    const std::unique_ptr<TzrRenderedReport> r = FvBuildPrintReport(doc, 1, 2, 100);
    T.Check(r->Count() == std::min(p, 2), QStringLiteral("Druckliste mit den gewählten Seiten"));
    bool image = false;
    if (r->Count() > 0) {
      const TzrRenderedPage first = r->ResolvedPage(0);
      // A page arrives as a single image item; the size limit rejects an image with next to no
      // data.
      image = first.Items.size() == 1 && first.Items[0].ImageData.size() > 1000;
    }
    T.Check(image, QStringLiteral("Seite als Bild"));
  }

  TfvPrintLayout l = TfvPrintLayout::Default();
  // Later blocks set only the fields they test and take the rest from these defaults, so a changed
  // default shows up here first.
  T.Check(l.Arrange == paNormal && l.PerSheet == 2 && l.PosterScale == 200 && l.Overlap == 18.0 && l.CutMarks &&
              l.Annotations && !l.Frames && !l.Grayscale,
          QStringLiteral("Vorgaben: normal, 2 je Blatt, Poster 200 %"));
  T.Check(std::abs(l.SheetWidth - 595.28) < 0.01 && std::abs(l.SheetHeight - 841.89) < 0.01,
          QStringLiteral("Vorgabe-Blatt A4 hoch"));
  {
    // 0, 0 as the range stands for the whole document.
    const std::unique_ptr<TzrRenderedReport> r = FvBuildPrintReport(doc, 0, 0, 72, l);
    T.Check(r->Count() == p, QStringLiteral("normal: ein Blatt je Seite (%1/%2)").arg(r->Count()).arg(p));
    PrintToFile(T, doc, all, l, QStringLiteral("druck-normal.pdf"));
  }
  l.Arrange = paMultiple;
  {
    const std::unique_ptr<TzrRenderedReport> r = FvBuildPrintReport(doc, 0, 0, 72, l);
    // Rounds up, as a last odd page still takes a sheet: 3 pages give (3 + 1) / 2 = 2 sheets, 4
    // pages give 5 / 2 = 2 as well.
    T.Check(r->Count() == (p + 1) / 2, QStringLiteral("zwei Seiten je Blatt (%1 Blätter für %2 Seiten)").arg(r->Count()).arg(p));
    PrintToFile(T, doc, all, l, QStringLiteral("druck-zwei.pdf"));
  }
  l.Arrange = paPoster;
  {
    const std::unique_ptr<TzrRenderedReport> r = FvBuildPrintReport(doc, 1, 1, 72, l);
    // PosterScale is still the default 200, which doubles both sides of the page. The exact number
    // of sheets depends on page size and overlap, so the check asks just for more than one.
    T.Check(r->Count() > 1, QStringLiteral("Poster 200 %: eine Seite auf mehreren Blättern (%1)").arg(r->Count()));
    PrintToFile(T, doc, {0}, l, QStringLiteral("druck-poster.pdf"));
  }

  std::vector<int32_t> pages;
  // Parses against a fixed count of 10 pages, independent of the test PDF. The result lands in the
  // shared pages vector, so the checks call parse on the left of && and compare pages on the
  // right.
  auto parse = [&pages](const char* AText) {
    pages.clear();
    return FvParsePageRanges(QString::fromUtf8(AText), 10, pages);
  };
  using V = std::vector<int32_t>;
  T.Check(parse("1-3, 5") && pages == V{0, 1, 2, 4}, QStringLiteral("Auswahl „1-3, 5“"));
  // An open end runs to the last page: pages 8, 9 and 10 become the indices 7, 8, 9.
  T.Check(parse("8-") && pages == V{7, 8, 9}, QStringLiteral("Auswahl „8-“ bis zum Ende"));
  T.Check(parse("-2") && pages == V{0, 1}, QStringLiteral("Auswahl „-2“ vom Anfang"));
  // A falling range is valid and keeps its direction, so pages print in the order 5, 4, 3.
  T.Check(parse("5-3") && pages == V{4, 3, 2}, QStringLiteral("Auswahl rückwärts"));
  // Numbers are one-based and limited by the page count, so 0 and 11 fall outside 1 to 10; letters
  // and an empty text are refused too.
  T.Check(!parse("0") && !parse("11") && !parse("a-b") && !parse(""), QStringLiteral("ungültige Auswahl abgelehnt"));
  // Odd and even go by the one-based page number, not the index: pages 1, 3, 5, 7, 9 are the
  // indices 0, 2, 4, 6, 8.
  V odd = FvPrintPages(10, prAll, QString(), 0, ssOdd, false);
  T.Check(odd.size() == 5 && odd[0] == 0 && odd[1] == 2, QStringLiteral("nur ungerade Seiten (1, 3, 5 …)"));
  V even = FvPrintPages(10, prAll, QString(), 0, ssEven, true);
  // The filter and the reversal combine: indices 1, 3, 5, 7, 9 come back as 9, 7, 5, 3, 1.
  T.Check(even.size() == 5 && even[0] == 9 && even[4] == 1, QStringLiteral("nur gerade Seiten, umgekehrt"));
  T.Check(FvPrintPages(10, prCurrent, QString(), 6, ssAll, false) == V{6}, QStringLiteral("aktuelle Seite"));
  // A range that can't be parsed gives an empty list, not a fallback to all pages.
  T.Check(FvPrintPages(10, prRange, QStringLiteral("x"), 0, ssAll, false).empty(), QStringLiteral("ungültige Auswahl: nichts drucken"));

  l = TfvPrintLayout::Default();
  l.AllOnOne = true;
  int cols = 0, rows = 0;
  bool landscape = false;
  FvPrintGrid(l, 10, 595, 842, cols, rows, landscape);
  // Ten pages need at least ten cells; the shape of the grid is left open, as 4 × 3 would do as
  // well as 5 × 2.
  T.Check(cols * rows > 9, QStringLiteral("alle 10 Seiten auf ein Blatt: Raster %1 × %2").arg(cols).arg(rows));
  FvPrintGrid(l, 1, 595, 842, cols, rows, landscape);
  T.Check(cols == 1 && rows == 1 && !landscape, QStringLiteral("eine Hochformatseite: 1 × 1, hoch"));
  l = TfvPrintLayout::Default();
  l.Cols = 3;
  l.Rows = 1;
  FvPrintGrid(l, 5, 595, 842, cols, rows, landscape);
  // A grid given by Cols and Rows is kept even though five pages don't fit in its three cells.
  // Three upright pages side by side are 3 × 595 = 1785 pt wide and 842 pt high, which calls for a
  // landscape sheet.
  T.Check(cols == 3 && rows == 1 && landscape, QStringLiteral("eigenes Raster 3 × 1 quer"));

  l = TfvPrintLayout::Default();
  l.Arrange = paMultiple;
  l.AllOnOne = true;
  {
    const std::unique_ptr<TzrRenderedReport> r = FvBuildPrintSheets(doc, all, 36, l, -1);
    // The count is tested before GetPage(0), so a report without sheets gives 0 items and a failed
    // check.
    const size_t items = r->Count() > 0 ? PageItems(r->GetPage(0)).size() : 0;
    T.Check(r->Count() == 1 && int(items) == p, QStringLiteral("alle %1 Seiten auf einem Blatt (%2 Blatt)").arg(p).arg(r->Count()));
    PrintToFile(T, doc, all, l, QStringLiteral("druck-alle-auf-einem.pdf"));
  }
  // The order checks compare the places of two pages, so they need a document with at least two.
  if (p > 1) {
    // l still has paMultiple from above; AllOnOne has to go off so that PerSheet decides the grid.
    l.AllOnOne = false;
    l.PerSheet = 2;
    l.Order = ooHorizontalReversed;
    {
      const std::unique_ptr<TzrRenderedReport> r = FvBuildPrintSheets(doc, {0, 1}, 36, l, -1);
      const auto items = r->Count() == 1 ? PageItems(r->GetPage(0)) : std::vector<const TzrDrawItem*>{};
      // Items follow the page list, so items[0] is the first page; reversed order puts it to the
      // right of the second. With any other sheet count the vector is empty, and the size test
      // stops the indexing.
      T.Check(items.size() == 2 && items[1]->Left < items[0]->Left,
              QStringLiteral("Reihenfolge horizontal umgekehrt: erste Seite rechts"));
    }
    l.PerSheet = 4;
    l.Order = ooVertical;
    {
      const std::unique_ptr<TzrRenderedReport> r = FvBuildPrintSheets(doc, {0, 1}, 36, l, -1);
      const auto items = r->Count() == 1 ? PageItems(r->GetPage(0)) : std::vector<const TzrDrawItem*>{};
      // Going down a column first, the second page shares the left edge of the first and lies
      // lower. The 1000 is a tolerance in raw TzrLength units, not points.
      T.Check(items.size() == 2 && std::llabs(items[1]->Left - items[0]->Left) < 1000 && items[1]->Top > items[0]->Top,
              QStringLiteral("Reihenfolge vertikal: zweite Seite darunter"));
    }
    l.PerSheet = 4;
    l.Order = ooHorizontal;
    PrintToFile(T, doc, all, l, QStringLiteral("druck-vier.pdf"));
  }
  l = TfvPrintLayout::Default();
  l.PaperFromPage = false;
  l.Sizing = psActual;
  // Captures l by reference, so each call builds page 1 with the settings of that moment. It
  // returns -1 when there is no sheet or no image; that fails the width checks, as they expect a
  // value near the page width or above 0.
  auto firstWidth = [&](double& AHeight, double& ASheetW, double& ASheetH, bool& ASheetWide) {
    const std::unique_ptr<TzrRenderedReport> r = FvBuildPrintSheets(doc, {0}, 36, l, -1);
    if (r->Count() == 0) return -1.0;
    const TzrRenderedPage& sheet = r->GetPage(0);
    ASheetW = Pt(sheet.Width);
    ASheetH = Pt(sheet.Height);
    ASheetWide = sheet.Width > sheet.Height;
    const auto items = PageItems(sheet);
    if (items.empty()) return -1.0;
    AHeight = Pt(items[0]->Height);
    return Pt(items[0]->Width);
  };
  double ih = 0, sw = 0, sh = 0;
  bool wide = false;
  double iw = firstWidth(ih, sw, sh, wide);
  T.Check(std::abs(iw - viewWidth) <= 1, QString::asprintf("Originalgröße: %.0f pt breit", viewWidth));
  l.Sizing = psCustom;
  l.Scale = 50;
  iw = firstWidth(ih, sw, sh, wide);
  // The scale is in percent: a page 595 pt wide has to come out at about 297.5 pt.
  T.Check(std::abs(iw - viewWidth / 2) <= 1, QStringLiteral("eigener Maßstab 50 %"));
  l.Sizing = psFit;
  iw = firstWidth(ih, sw, sh, wide);
  // The fitted image has to leave 36 pt free in each direction, with 0.5 pt for rounding: on a
  // sheet 595.28 pt wide it may be at most 559.78 pt.
  T.Check(iw > 0 && iw <= sw - 36 + 0.5 && ih <= sh - 36 + 0.5, QStringLiteral("einpassen: innerhalb des Rands"));
  l.Orientation = poLandscape;
  firstWidth(ih, sw, sh, wide);
  T.Check(wide, QStringLiteral("Querformat erzwungen"));

  l = TfvPrintLayout::Default();
  l.Arrange = paBooklet;
  int b = 0, b2 = 0;
  {
    const std::unique_ptr<TzrRenderedReport> r = FvBuildPrintSheets(doc, all, 36, l, -1);
    b = r->Count();
    PrintToFile(T, doc, all, l, QStringLiteral("druck-broschuere.pdf"));
  }
  l.BookletSides = bsFront;
  b2 = FvBuildPrintSheets(doc, all, 36, l, -1)->Count();
  // Front and back of a booklet sheet count separately in the report, so fronts alone make half: 4
  // sides in full, 2 with bsFront.
  T.Check(b2 * 2 == b, QStringLiteral("Broschüre: nur Vorderseiten (%1 von %2)").arg(b2).arg(b));
  l = TfvPrintLayout::Default();
  l.Arrange = paPoster;
  l.PosterLargeOnly = true;
  {
    const std::unique_ptr<TzrRenderedReport> r = FvBuildPrintSheets(doc, {0}, 36, l, -1);
    // The poster scale is 200 again, yet a page that fits the paper is not enlarged while
    // PosterLargeOnly is set.
    T.Check(r->Count() == 1, QStringLiteral("Poster nur große Seiten: Seite passt aufs Blatt (%1)").arg(r->Count()));
  }
  l.PosterLargeOnly = false;
  {
    const std::unique_ptr<TzrRenderedReport> r = FvBuildPrintSheets(doc, {0}, 36, l, 1);
    // The chosen index is zero-based. The other sheets stay in the report as empty pages, so the
    // count remains that of the full job; testing it first guards GetPage(1).
    T.Check(r->Count() >= 2 && r->GetPage(0).Items.empty() && !r->GetPage(1).Items.empty(),
            QStringLiteral("Vorschau: nur das gewählte Blatt"));
  }

  // The dialog: without modality, through its probes.
  auto result = std::make_shared<QString>();
  // The callback holds its own share of the string, so the string stays valid whenever the dialog
  // reports back.
  TfvPrintForm* dialog =
      FvShowPrintDialog(doc, 0, [result](const QString& AResult) { *result = AResult; }, true, paNormal);
  dialog = FvPrintDialog();
  T.Check(dialog != nullptr, QStringLiteral("Druckdialog geöffnet"));
  if (dialog) {
    T.Wait(100);
    T.Check(dialog->TestPreviewOk(), QStringLiteral("Druckdialog: Vorschau gezeichnet: ") + dialog->TestInfo());
    dialog->TestSet(QStringLiteral("papier"), QStringLiteral("0"));
    dialog->TestSet(QStringLiteral("anordnung"), QStringLiteral("1"));
    dialog->TestSet(QStringLiteral("problatt"), QStringLiteral("6"));
    // Here the sheet choice 6 under arrangement 1 puts the whole document on one sheet, the
    // dialog's way to AllOnOne.
    T.Check(dialog->SheetCount() == 1, QStringLiteral("Dialog: alle Seiten auf ein Blatt = 1 Blatt: ") + dialog->TestInfo());
    // Back to one page per sheet, so that the sheet count below follows from the page range alone.
    dialog->TestSet(QStringLiteral("anordnung"), QStringLiteral("0"));
    dialog->TestSet(QStringLiteral("bereich"), QStringLiteral("x"));
    T.Check(dialog->SheetCount() == 0 && !dialog->TestPreviewOk(), QStringLiteral("Dialog: ungültige Auswahl gemeldet"));
    dialog->TestSet(QStringLiteral("bereich"), QStringLiteral("1"));
    // A valid range after the bad one has to bring the preview back, so the error state must not
    // stick.
    T.Check(dialog->SheetCount() == 1 && dialog->TestPreviewOk(), QStringLiteral("Dialog: Seite 1 = 1 Blatt"));
    T.Check(dialog->Pages().size() == 1, QStringLiteral("Dialog: Seitenliste"));
    T.Check(dialog->Settings().Copies == 1, QStringLiteral("Dialog: Druckeinstellungen"));
    T.Check(dialog->Layout().Arrange == paNormal, QStringLiteral("Dialog: Seitenhandhabung"));
    dialog->RefreshPreview();
    T.Check(dialog->TestPreviewOk(), QStringLiteral("Dialog: Vorschau neu gezeichnet"));
    dialog->close();
    T.Wait(100);
    // Closing without printing reports "-" through the callback and clears the pointer behind
    // FvPrintDialog(); dialog must not be used from here on.
    T.Check(FvPrintDialog() == nullptr && *result == u"-", QStringLiteral("Dialog geschlossen: abgebrochen gemeldet"));

    // The help pack here answers the three print questions with sections of its "drucken" topic.
    std::vector<TOmbHelpHit> hits = FvHelpAsk(QStringLiteral("Wie drucke ich alle Seiten auf ein Blatt?"), 3);
    T.Check(!hits.empty() && hits.front().Topic == u"drucken" && hits.front().Title.contains(QLatin1String("Mehrere")),
            QStringLiteral("Lumio: alle Seiten auf ein Blatt → ") + Tail(hits));
    hits = FvHelpAsk(QStringLiteral("Wie drucke ich ein Poster über mehrere Blätter?"), 3);
    T.Check(!hits.empty() && hits.front().Topic == u"drucken" && hits.front().Title.contains(QLatin1String("Poster")),
            QStringLiteral("Lumio: Poster → ") + Tail(hits));
    hits = FvHelpAsk(QStringLiteral("Seite beim Drucken an das Papier anpassen"), 3);
    T.Check(!hits.empty() && hits.front().Topic == u"drucken", QStringLiteral("Lumio: Seite einpassen → ") + Tail(hits));
  }
  // A dialog still open works on doc, so it is closed, with a wait, before the document goes.
  if (TfvPrintForm* open = FvPrintDialog()) open->close();
  T.Wait(50);
  if (opened) T.Exec(QStringLiteral("file.close"));
}
