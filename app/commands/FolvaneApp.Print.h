#pragma once
// Pages of an open document as printable sheets: which pages (all, current, a range text, odd or
// even numbers, reversed) and how they sit on paper (one per sheet, N-up, a folded booklet, a
// poster cut into overlapping tiles with cut marks and labels). The result is a rendered report
// that previews and prints through the report engine.
//
// Memory stays bounded whatever the page count: a sheet report holds only sheet descriptions
// and page references; the page images of a sheet are rendered when that sheet is resolved for
// drawing and dropped afterwards (the last page image is kept, so that poster tiles of one page
// render it once). The report renders from its own copy of the document, so it may be drawn on
// another thread than the document's and outlive the document.
//
// Errors of the renderer and the PDF engine pass unchanged; range texts never raise.

#include "app/commands/FolvaneApp.PageOps.h"
#include "app/report/ombReport.Printing.h"
#include "app/report/ombReport.Rendering.DisplayList.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TfvDocument;

enum TfvPrintArrange { paNormal, paMultiple, paBooklet, paPoster };
enum TfvPrintSizing { psFit, psActual, psShrink, psCustom };
enum TfvPrintOrientation { poAuto, poPortrait, poLandscape };
enum TfvPrintOrder { ooHorizontal, ooHorizontalReversed, ooVertical, ooVerticalReversed };
enum TfvBookletSides { bsBoth, bsFront, bsBack };
enum TfvPrintRange { prAll, prCurrent, prRange };
enum TfvPrintSubset { ssAll, ssOdd, ssEven };

struct TfvPrintLayout {
  TfvPrintArrange Arrange = paNormal;
  int PerSheet = 2;
  bool Frames = false;
  int PosterScale = 200;
  double Overlap = 18.0;  // points; bounded to half the printable size when used
  bool CutMarks = true;
  bool Annotations = true;
  bool Grayscale = false;
  double SheetWidth = 595.28, SheetHeight = 841.89;  // points
  TfvPrintSizing Sizing = psFit;
  int Scale = 100;
  TfvPrintOrientation Orientation = poAuto;
  bool PaperFromPage = true;
  int Cols = 0, Rows = 0;
  bool AllOnOne = false;
  TfvPrintOrder Order = ooHorizontal;
  TfvBookletSides BookletSides = bsBoth;
  bool BindRight = false;
  bool PosterLabels = true;
  bool PosterLargeOnly = false;

  static TfvPrintLayout Default() { return {}; }
};

std::vector<int32_t> FvPrintPages(int32_t APageCount, TfvPrintRange ARange, const QString& ARangeText,
                                  int32_t ACurrent, TfvPrintSubset ASubset, bool AReverse);
void FvPrintGrid(const TfvPrintLayout& ALayout, int32_t APageCount, double APageWidth, double APageHeight,
                 int& ACols, int& ARows, bool& ALandscape);

// Sheets of the pages APages (0-based) at ADpi (below 1: 200). With ACurrentSheet >= 0 every
// sheet is created but only that one gets items.
std::unique_ptr<TzrRenderedReport> FvBuildPrintSheets(TfvDocument& ADoc, const std::vector<int32_t>& APages, int ADpi,
                                                      const TfvPrintLayout& ALayout, int ACurrentSheet);
// 1-based AFirst..ALast (AFirst < 1: 1; ALast < 1 or beyond the pages: the last page).
std::unique_ptr<TzrRenderedReport> FvBuildPrintReport(TfvDocument& ADoc, int AFirst, int ALast, int ADpi,
                                                      const TfvPrintLayout& ALayout);
// One sheet per page, of the page's own size.
std::unique_ptr<TzrRenderedReport> FvBuildPrintReport(TfvDocument& ADoc, int AFirst, int ALast, int ADpi);

// Progress of a print run: (sheets drawn, sheet count) before each sheet is drawn; false cancels
// the run before that sheet.
using TfvPrintProgress = std::function<bool(int ADone, int ACount)>;
// Makes AReport report each sheet to AProgress as it is drawn; cancelling raises EzrCancelled.
void FvWatchPrintReport(TzrRenderedReport& AReport, TfvPrintProgress AProgress);

// All pages at 200 dpi to the default printer. ADone (optional) gets "" on success, else the
// error's message; nothing escapes.
void FvPrintDocument(TfvDocument& ADoc, const TfvPrintLayout& ALayout, const std::function<void(const QString&)>& ADone,
                     const TfvPrintProgress& AProgress = {});

QImage FvGrayscaleImage(const QImage& AImage);
