#pragma once
// Drawing rendered pages with QPainter at any scale (pixels per micrometre): the one road for
// the preview bitmap, the raster for a printer and PDF files. Also the rich-text reader of
// report text, which feeds a paragraph builder with runs of nested styles.
//
// Hostile display lists are safe: items with coordinates, sizes or stroke widths beyond ±10 m
// or NaN/infinite numbers are skipped, images whose decoded size exceeds the cap and SVG data
// beyond its element or size cap draw nothing (an empty box), and a page's work budget ends
// drawing of pages with a huge number of items. Drawing functions are used by one thread at a
// time per painter; different painters may be used on different threads.

#include "app/report/ombReport.Rendering.DisplayList.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <vector>

// ---- Rich text ----

struct TRichStyle {
  QString Family;  // empty: the default family
  float Size = 0;  // pixels
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  TzrColor Color = kZrOpaqueBlack;
  bool operator==(const TRichStyle&) const = default;
};

struct TzrTextRun {
  QString Text;  // "\n" is a line break
  TRichStyle Style;
  bool operator==(const TzrTextRun&) const = default;
};

// Collects text runs under a stack of styles; the base style sits at the bottom and is never
// popped.
class TzrParagraphBuilder {
public:
  explicit TzrParagraphBuilder(const TRichStyle& ABase) : FStack{ABase} {}
  void PushStyle(const TRichStyle& AStyle) { FStack.push_back(AStyle); }
  void Pop();
  void AddText(const QString& AText);
  int Depth() const noexcept { return int(FStack.size()) - 1; }
  const TRichStyle& Current() const { return FStack.back(); }
  // Adjacent pieces of equal style are merged into one run.
  const std::vector<TzrTextRun>& Runs() const noexcept { return FRuns; }

private:
  std::vector<TRichStyle> FStack;
  std::vector<TzrTextRun> FRuns;
};

// Deeper opening tags are read as text.
inline constexpr int kZrRichTextMaxDepth = 64;

// Adds tagged text; AFactor turns point sizes of "font" and "span" into pixels. The builder's
// style stack is left as it was found. Never raises.
void ZrAddRichText(TzrParagraphBuilder& ABuilder, const TRichStyle& ABase, const QString& AText, double AFactor);
bool ZrParseCssColor(const QString& AText, TzrColor& AColor);
// Character references; numbers outside Unicode (or surrogates, or 0) become U+FFFD.
QString ZrDecodeEntities(const QString& AText);

// ---- Drawing ----

// Coordinates further than this from the page origin are refused with their item.
inline constexpr TzrLength kZrMaxCoordinate = 10'000'000;  // 10 m
// Decoded raster images above this many pixels draw nothing.
inline constexpr int64_t kZrMaxImagePixels = 100'000'000;
// SVG data above these sizes draws nothing.
inline constexpr qsizetype kZrMaxSvgBytes = 16 * 1024 * 1024;
inline constexpr qsizetype kZrMaxSvgElements = 200'000;
// Work units of one page: about one per simple item, more for text, polygons and images.
inline constexpr int64_t kZrPageWorkBudget = 4'000'000;

// Whether the item's numbers are all usable (finite, within ±10 m).
bool ZrItemIsSane(const TzrDrawItem& AItem);

// Fills the page white when asked, then draws every item in order. False when the work budget
// ended the page early (the items drawn so far stay).
bool ZrDrawPage(QPainter& APainter, const TzrRenderedPage& APage, double AScale, bool AFillWhite);
void ZrDrawItem(QPainter& APainter, const TzrDrawItem& AItem, double AScale);
// A white ARGB32 premultiplied raster of the page. Raises EzrError when the raster would be
// too large to allocate.
QImage ZrRasterizePage(const TzrRenderedPage& APage, double AScale);
// Writes every page as a PDF page of its own size through the same drawing. Raises EzrError
// when the file cannot be written; an existing file is replaced only on success. Pages are
// resolved one at a time. AProgress (optional) hears (pages done, page count) after each page;
// false from it cancels: EzrCancelled is raised and the file is left as it was.
FV_DECLARE_EXCEPTION(EzrCancelled, EzrError);
using TzrPageProgress = std::function<bool(int ADone, int ACount)>;
void ZrWritePdf(const TzrRenderedReport& AReport, const QString& AFileName, int ADpi = 1200,
                const TzrPageProgress& AProgress = {});
