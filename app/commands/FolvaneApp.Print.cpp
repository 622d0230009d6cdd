// Print layouts: sheet descriptions built in points, page images made when a sheet is drawn.
#include "app/commands/FolvaneApp.Print.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/document/FolvaneApp.PageRender.h"
#include "app/report/ombReport.Rendering.Skia.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/render/Folvane.Device.h"
#include "pdf/render/Folvane.Render.Skia.h"
#include "pdf/render/Folvane.Renderer.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Sheet coordinates are in points, so this is a quarter inch on each side.
constexpr double kMargin = 18;
constexpr double kMarks = 36;  // both margins
// Marks an image item whose pixels are still to be made: "fvprint:12" stands for Refs[12] until
// TImageSource::Resolve puts PNG data in its place.
const QString kRefPrefix = QStringLiteral("fvprint:");

// A page image on a sheet: the page (position in the list) and the part of its image, in
// pixels; a null rectangle is the whole image.
struct TImageRef {
  // A list position while the sheets are built; FvBuildPrintSheets turns it into a document page
  // index before the resolver is attached.
  int32_t Page = 0;
  QRect Crop;
};

// What a sheet report needs to make its page images later: its own document copy and renderer,
// the options and the references of its image items. One sheet is resolved at a time.
struct TImageSource {
  // Held for a whole Resolve call, because the renderer and the cached image are shared by all
  // sheets of the report.
  std::mutex Lock;
  // Declared before Renderer, which keeps a raw pointer to it: members are destroyed in reverse
  // order, so the renderer goes first.
  std::unique_ptr<TpdfDocument> Pdf;
  std::unique_ptr<TpdfRenderer> Renderer;
  TpdfRenderOptions Options;
  bool Grayscale = false;
  std::vector<TImageRef> Refs;
  int32_t CachedPage = -1;
  QImage Cached;

  QImage PageImage(int32_t APage)
  {
    if (APage != CachedPage) {
      // Emptied before rendering, so the old image is released before the new one is made, and a
      // render that throws leaves no image filed under a wrong page.
      Cached = QImage();
      CachedPage = -1;
      // Created when the first page image is needed, so a report that is built but not drawn has
      // no renderer.
      if (!Renderer) Renderer = std::make_unique<TpdfRenderer>(Pdf.get());
      QImage image = PdfSkiaRenderPage(*Renderer, APage, Options);
      if (Grayscale) image = FvGrayscaleImage(image);
      Cached = std::move(image);
      CachedPage = APage;
    }
    return Cached;
  }

  void Resolve(TzrRenderedPage& APage)
  {
    std::lock_guard guard(Lock);
    for (TzrDrawItem& item : APage.Items) {
      // Lines and labels pass untouched, as do images already resolved, whose source was cleared
      // below.
      if (item.Kind != zdkImage || !item.Source.startsWith(kRefPrefix)) continue;
      bool ok = false;
      const int ref = item.Source.mid(kRefPrefix.size()).toInt(&ok);
      if (!ok || ref < 0 || ref >= int(Refs.size())) continue;
      const QImage image = PageImage(Refs[size_t(ref)].Page);
      // BuildPoster predicts the image size by its own rounding. The intersection keeps a crop
      // inside the real image, since QImage::copy would fill the part outside with blank pixels.
      const QRect crop = Refs[size_t(ref)].Crop.intersected(image.rect());
      const QImage part = Refs[size_t(ref)].Crop.isNull() ? image : image.copy(crop);
      QBuffer buffer(&item.ImageData);
      buffer.open(QIODevice::WriteOnly);
      QImageWriter writer(&buffer, "png");
      writer.setQuality(90);  // light compression: the data lives only until the sheet is drawn
      writer.write(part);
      item.Source.clear();
    }
  }
};

// Shared state of the Build functions: each calls NewSheet and then puts items on that sheet. When
// a single sheet is wanted, all the others are still created, so the sheet count and the tile
// numbers stay right, but they remain empty.
struct TSheetBuilder {
  TzrRenderedReport& Report;
  std::shared_ptr<TImageSource> Source;
  std::vector<double> Widths, Heights;  // per position
  const TfvPrintLayout& Layout;
  int CurrentSheet = -1;
  int SheetCount = 0;
  // The sheet added last; null until the first NewSheet, which must therefore precede any drawing.
  TzrRenderedPage* Sheet = nullptr;
  bool Filled = false;

  void NewSheet(double AWidth, double AHeight)
  {
    Sheet = &Report.AddPage(ZrPtToLength(AWidth), ZrPtToLength(AHeight));
    // Compared before the count goes up, so CurrentSheet is 0-based: with 2, the third sheet is
    // filled. A negative value fills them all.
    Filled = CurrentSheet < 0 || CurrentSheet == SheetCount;
    ++SheetCount;
  }

  int Count() const { return int(Widths.size()); }

  void Line(double AX1, double AY1, double AX2, double AY2)
  {
    if (!Filled) return;
    TzrDrawItem item;
    item.Kind = zdkLine;
    item.Left = ZrPtToLength(AX1);
    item.Top = ZrPtToLength(AY1);
    item.Width = ZrPtToLength(AX2 - AX1);
    item.Height = ZrPtToLength(AY2 - AY1);
    item.StrokeColor = 0xFF808080;
    item.StrokeWidth = ZrPtToLength(0.5);
    Sheet->Add(std::move(item));
  }

  // Unlike Line and Place, this does not test Filled, so the caller must. Otherwise a skipped
  // sheet would gain items and references.
  void Image(int32_t APosition, const QRect& ACrop, double AX, double AY, double AW, double AH)
  {
    TzrDrawItem item;
    item.Kind = zdkImage;
    item.Left = ZrPtToLength(AX);
    item.Top = ZrPtToLength(AY);
    item.Width = ZrPtToLength(AW);
    item.Height = ZrPtToLength(AH);
    item.ImageMode = imStretch;
    // The number is taken before push_back, so it equals the index of the reference added next.
    item.Source = kRefPrefix + QString::number(Source->Refs.size());
    Source->Refs.push_back({APosition, ACrop});
    Sheet->Add(std::move(item));
  }

  // Page at position APos centred in the cell; AScale <= 0 fits it.
  void Place(int APos, double AX, double AY, double AW, double AH, double AScale, bool AFrame)
  {
    // A position outside the list leaves the cell blank; BuildBooklet relies on this for its
    // padding pages.
    if (!Filled || APos < 0 || APos >= Count()) return;
    const double pw = Widths[size_t(APos)], ph = Heights[size_t(APos)];
    // The smaller ratio keeps the whole page inside the cell. A 595 x 842 page in a 300 x 400 cell
    // gets min(0.504, 0.475) = 0.475, becomes about 283 x 400 and moves in by about 8.7 points on
    // the left.
    const double s = AScale > 0 ? AScale : std::min(AW / pw, AH / ph);
    const double w = pw * s, h = ph * s;
    const double x = AX + (AW - w) / 2, y = AY + (AH - h) / 2;
    Image(APos, QRect(), x, y, w, h);
    if (AFrame) {
      Line(x, y, x + w, y);
      Line(x + w, y, x + w, y + h);
      Line(x, y + h, x + w, y + h);
      Line(x, y, x, y + h);
    }
  }

  // Does not test Filled either; BuildPoster has already skipped unfilled sheets when it calls
  // this.
  void Label(double AX, double AY, const QString& AText)
  {
    TzrDrawItem item;
    item.Kind = zdkText;
    item.Left = ZrPtToLength(AX);
    item.Top = ZrPtToLength(AY);
    item.Width = 105833;
    item.Height = 3528;
    item.Text = AText;
    item.FontFamily = QStringLiteral("Arial");
    item.FontSize = 7;
    item.TextColor = 0xFF6E6E6E;
    item.Align = haLeft;
    item.VAlign = vaTop;
    Sheet->Add(std::move(item));
  }
};

// SheetWidth and SheetHeight may come in either order; the smaller one counts as the portrait
// width.
double PortraitWidth(const TfvPrintLayout& L) { return std::min(L.SheetWidth, L.SheetHeight); }
double PortraitHeight(const TfvPrintLayout& L) { return std::max(L.SheetWidth, L.SheetHeight); }

void OrientedSheet(const TfvPrintLayout& L, double APw, double APh, double& AW, double& AH)
{
  // Automatic orientation turns the sheet only for a page wider than it is tall; a square page
  // stays on a portrait sheet.
  const bool turned = L.Orientation == poLandscape || (L.Orientation == poAuto && APw > APh);
  AW = turned ? PortraitHeight(L) : PortraitWidth(L);
  AH = turned ? PortraitWidth(L) : PortraitHeight(L);
}

void BuildNormal(TSheetBuilder& B)
{
  const TfvPrintLayout& L = B.Layout;
  for (int i = 0; i < B.Count(); ++i) {
    const double pw = B.Widths[size_t(i)], ph = B.Heights[size_t(i)];
    if (L.PaperFromPage) {
      B.NewSheet(pw, ph);
      B.Place(i, 0, 0, pw, ph, 1, false);
      continue;
    }
    double w = 0, h = 0;
    OrientedSheet(L, pw, ph, w, h);
    B.NewSheet(w, h);
    const double fit = std::min((w - kMarks) / pw, (h - kMarks) / ph);
    double s = fit;
    switch (L.Sizing) {
      case psActual: s = 1; break;
      // Shrinks but does not enlarge: a 420 x 595 page on A4 has a fit of about 1.33, so it prints
      // at 1, where psFit would use 1.33.
      case psShrink: s = std::min(1.0, fit); break;
      // The floor of 1 percent keeps the scale above 0, which Place would take as a request to fit
      // the page.
      case psCustom: s = std::max(L.Scale, 1) / 100.0; break;
      default: break;
    }
    B.Place(i, 0, 0, w, h, s, false);
  }
}

void BuildMultiple(TSheetBuilder& B)
{
  const TfvPrintLayout& L = B.Layout;
  int cols = 1, rows = 1;
  bool landscape = false;
  // The first page alone decides the grid; pages of other sizes are fitted into the same cells.
  // B.Widths[0] needs a non-empty list, which FvBuildPrintSheets ensures by returning early.
  FvPrintGrid(L, B.Count(), B.Widths[0], B.Heights[0], cols, rows, landscape);
  const double w = landscape ? PortraitHeight(L) : PortraitWidth(L);
  const double h = landscape ? PortraitWidth(L) : PortraitHeight(L);
  const double cw = (w - kMarks) / cols, ch = (h - kMarks) / rows;
  const int per = cols * rows;
  for (int i = 0; i < B.Count(); ++i) {
    const int k = i % per;
    if (k == 0) B.NewSheet(w, h);
    int col = 0, row = 0;
    // In a grid of 3 columns and 2 rows, cell k = 1 is column 1, row 0 when filled across, and
    // column 0, row 1 when filled down. The reversed orders mirror the column only, so the second
    // case becomes column 2, row 1.
    switch (L.Order) {
      case ooHorizontalReversed: col = cols - 1 - k % cols; row = k / cols; break;
      case ooVertical: col = k / rows; row = k % rows; break;
      case ooVerticalReversed: col = cols - 1 - k / rows; row = k % rows; break;
      default: col = k % cols; row = k / cols; break;
    }
    // Each cell gives up 3 points on every side, which keeps neighbouring cells 6 points apart.
    B.Place(i, kMargin + col * cw + 3, kMargin + row * ch + 3, cw - 6, ch - 6, 0, L.Frames);
  }
}

void BuildBooklet(TSheetBuilder& B)
{
  const TfvPrintLayout& L = B.Layout;
  // A folded sheet carries four pages, so the count is rounded up: 5 pages give 8 positions, and 5
  // to 7 stay blank.
  const int total = (B.Count() + 3) / 4 * 4;
  const double w = PortraitHeight(L), h = PortraitWidth(L);
  const auto side = [&](int ALeft, int ARight) {
    B.NewSheet(w, h);
    // The left half ends at w / 2 - 9 and the right half begins at w / 2 + 9, leaving 18 points
    // free around the fold.
    B.Place(ALeft, kMargin, kMargin, w / 2 - 27, h - kMarks, 0, L.Frames);
    B.Place(ARight, w / 2 + 9, kMargin, w / 2 - 27, h - kMarks, 0, L.Frames);
  };
  for (int s = 0; s < total / 4; ++s) {
    // Positions are 0-based and pair from the outside inwards. With 8 of them, the first sheet has
    // 7 and 0 in front, 1 and 6 behind; the second has 5 and 2 in front, 3 and 4 behind.
    int fl = total - 2 * s - 1, fr = 2 * s, bl = 2 * s + 1, br = total - 2 * s - 2;
    if (L.BindRight) {
      std::swap(fl, fr);
      std::swap(bl, br);
    }
    // Front-only and back-only runs go through the leaves in the same order, so their sheets
    // correspond one to one.
    if (L.BookletSides != bsBack) side(fl, fr);
    if (L.BookletSides != bsFront) side(bl, br);
  }
}

void BuildPoster(TSheetBuilder& B, const QString& ATitle, double AK)
{
  const TfvPrintLayout& L = B.Layout;
  // A poster is not reduced: a PosterScale below 100 counts as 100.
  const double f = std::max(1.0, L.PosterScale / 100.0);
  for (int i = 0; i < B.Count(); ++i) {
    const double pw = B.Widths[size_t(i)], ph = B.Heights[size_t(i)];
    double w = PortraitWidth(L), h = PortraitHeight(L);
    // Automatic orientation keeps portrait tiles here, even for a wide page; only an explicit
    // choice goes through OrientedSheet.
    if (L.Orientation != poAuto) OrientedSheet(L, pw * f, ph * f, w, h);
    // Long side is compared with long side and short with short, so a page that would fit when
    // turned also counts as small. The extra point absorbs rounding in paper sizes. Such a page is
    // printed once at its own size.
    if (L.PosterLargeOnly && std::max(pw, ph) <= std::max(w, h) + 1 && std::min(pw, ph) <= std::min(w, h) + 1) {
      double ow = 0, oh = 0;
      OrientedSheet(L, pw, ph, ow, oh);
      B.NewSheet(ow, oh);
      B.Place(i, 0, 0, ow, oh, 1, false);
      continue;
    }
    const double aw = w - kMarks, ah = h - kMarks;
    // An overlap as large as the printable area would leave no step between tiles.
    const double overlap = std::clamp(L.Overlap, 0.0, std::min(aw, ah) / 2);
    // n tiles cover n * (aw - overlap) + overlap points. An A4 page at 200 percent on A4 with an
    // overlap of 18 needs (1190.56 - 18) / 541.28 = 2.17, so 3 columns, and likewise 3 rows,
    // making 9 sheets.
    const int cols = std::max(1, int(std::ceil((pw * f - overlap) / (aw - overlap))));
    const int rows = std::max(1, int(std::ceil((ph * f - overlap) / (ah - overlap))));
    // The page image's pixel size, as the renderer makes it at scale AK.
    const int imageW = std::max(1, int(std::ceil(pw * AK - 1e-6)));
    const int imageH = std::max(1, int(std::ceil(ph * AK - 1e-6)));
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        B.NewSheet(w, h);
        // The sheet itself must exist for the numbering, but Image and Label would draw on it
        // unasked, so the tile stops here.
        if (!B.Filled) continue;
        const double ox = c * (aw - overlap), oy = r * (ah - overlap);
        // The tile origin goes from poster points to page points (/ f) and then to pixels (* AK).
        // Left and top round down, right and bottom round up, so no strip is lost between tiles.
        // In the example above at 150 dpi, column 1 starts at 541.28 / 2 * 2.083 = 563.8 and takes
        // pixels from 563 up to 1147.
        const int left = int(std::floor(ox / f * AK)), top = int(std::floor(oy / f * AK));
        const int right = std::min(imageW, int(std::ceil(aw / f * AK + ox / f * AK)));
        const int bottom = std::min(imageH, int(std::ceil(ah / f * AK + oy / f * AK)));
        if (right <= left || bottom <= top) continue;
        // The size on paper follows from the pixels actually taken, so a narrow last tile keeps
        // the poster's scale instead of being stretched across the sheet.
        B.Image(i, QRect(left, top, right - left, bottom - top), kMargin, kMargin, (right - left) / AK * f,
                (bottom - top) / AK * f);
        // Two 9-point strokes per corner lie in the margin, in line with the edges of the
        // printable area. The 18 is kMargin written out, so the two must change together.
        if (L.CutMarks) {
          B.Line(6, 18, 15, 18);
          B.Line(18, 6, 18, 15);
          B.Line(w - 15, 18, w - 6, 18);
          B.Line(w - 18, 6, w - 18, 15);
          B.Line(6, h - 18, 15, h - 18);
          B.Line(18, h - 15, 18, h - 6);
          B.Line(w - 15, h - 18, w - 6, h - 18);
          B.Line(w - 18, h - 15, w - 18, h - 6);
        }
        if (L.PosterLabels)
          B.Label(kMargin, h - kMargin + 4,
                  FvFormat("%s – %s %d – %d/%d (%s %d, %s %d)",
                           {ATitle, FvTr("S."), i + 1, r * cols + c + 1, cols * rows, FvTr("Zeile"), r + 1,
                            FvTr("Spalte"), c + 1}));
      }
    }
  }
}

// AScale is in pixels per point. The opener yields a separate document for the source to own; a
// null result is reported as no document being open.
std::shared_ptr<TImageSource> NewSource(TfvDocument& ADoc, double AScale, bool AAnnotations, bool AGrayscale)
{
  auto source = std::make_shared<TImageSource>();
  PdfSkiaInstall();
  source->Pdf = FvDocumentOpener(ADoc)();
  if (!source->Pdf) throw Exception(FvTr("Kein Dokument geöffnet."));
  source->Options = TpdfRenderOptions::Default();
  source->Options.Scale = AScale;
  source->Options.Annotations = AAnnotations;
  source->Options.ForPrint = true;
  source->Grayscale = AGrayscale;
  return source;
}

void AttachSource(TzrRenderedReport& AReport, const std::shared_ptr<TImageSource>& ASource)
{
  // The lambda holds a shared_ptr, so the report keeps the document copy and the image references
  // alive after FvBuildPrintSheets returns.
  AReport.SetResolver([ASource](int, TzrRenderedPage& APage) { ASource->Resolve(APage); });
}

}  // namespace

std::vector<int32_t> FvPrintPages(int32_t APageCount, TfvPrintRange ARange, const QString& ARangeText,
                                  int32_t ACurrent, TfvPrintSubset ASubset, bool AReverse)
{
  std::vector<int32_t> pages;
  if (ARange == prCurrent) {
    pages.push_back(std::clamp(ACurrent, 0, std::max(APageCount - 1, 0)));
  } else if (ARange == prRange) {
    // Clearing drops whatever the parser may have added before it refused the text, so a bad range
    // prints nothing.
    if (!FvParsePageRanges(ARangeText, APageCount, pages)) pages.clear();
  } else {
    for (int32_t i = 0; i < APageCount; ++i) pages.push_back(i);
  }
  if (ASubset != ssAll) {
    // Odd and even refer to printed page numbers, while the entries are 0-based: page 1 is index
    // 0, so odd keeps remainder 0.
    const int32_t keep = ASubset == ssOdd ? 0 : 1;
    std::erase_if(pages, [keep](int32_t APage) { return APage % 2 != keep; });
  }
  if (AReverse) std::reverse(pages.begin(), pages.end());
  return pages;
}

void FvPrintGrid(const TfvPrintLayout& ALayout, int32_t APageCount, double APageWidth, double APageHeight, int& ACols,
                 int& ARows, bool& ALandscape)
{
  // Tries every column count in each permitted orientation and keeps the grid with the largest
  // page scale. Two A4 pages on A4 reach 0.479 at best in portrait and 0.664 side by side in
  // landscape, so the result is 2 columns, 1 row, landscape.
  if (ALayout.AllOnOne) {
    const int n = std::max(APageCount, 1);
    ACols = 1;
    ARows = 1;
    ALandscape = false;
    double best = -1;
    for (int turned = 0; turned < 2; ++turned) {
      if (turned == 0 && ALayout.Orientation == poLandscape) continue;
      if (turned == 1 && ALayout.Orientation == poPortrait) continue;
      const double w = turned ? ALayout.SheetHeight : ALayout.SheetWidth;
      const double h = turned ? ALayout.SheetWidth : ALayout.SheetHeight;
      for (int c = 1; c <= n; ++c) {
        // Rounds up, so the last row may be partly empty: 5 pages in 2 columns take 3 rows.
        const int r = (n + c - 1) / c;
        const double s = std::min((w - kMarks) / c / std::max(1.0, APageWidth), (h - kMarks) / r / std::max(1.0, APageHeight));
        // A tie keeps the earlier candidate, hence portrait before landscape and fewer columns
        // before more; the tolerance stops rounding noise from deciding.
        if (s > best + 1e-9) {
          best = s;
          ACols = c;
          ARows = r;
          ALandscape = turned == 1;
        }
      }
    }
    return;
  }
  // Both numbers must be set for an own grid; otherwise PerSheet decides, and a value not listed
  // gives two pages side by side.
  if (ALayout.Cols >= 1 && ALayout.Rows >= 1) {
    ACols = ALayout.Cols;
    ARows = ALayout.Rows;
  } else {
    switch (ALayout.PerSheet) {
      case 4: ACols = 2; ARows = 2; break;
      case 6: ACols = 3; ARows = 2; break;
      case 9: ACols = 3; ARows = 3; break;
      case 16: ACols = 4; ARows = 4; break;
      default: ACols = 2; ARows = 1; break;
    }
  }
  // Automatic orientation turns the sheet when there are more columns than rows: 2 x 1 and 3 x 2
  // become landscape, 2 x 2 stays portrait.
  ALandscape = ALayout.Orientation != poPortrait && (ALayout.Orientation == poLandscape || ARows < ACols);
}

std::unique_ptr<TzrRenderedReport> FvBuildPrintSheets(TfvDocument& ADoc, const std::vector<int32_t>& APages, int ADpi,
                                                      const TfvPrintLayout& ALayout, int ACurrentSheet)
{
  auto report = std::make_unique<TzrRenderedReport>(ADoc.Title());
  // Leaves before the document is copied; the builders below may then count on at least one page.
  if (APages.empty()) return report;
  int dpi = ADpi < 1 ? 200 : ADpi;
  // The limit applies to the page before enlargement: at 200 percent, 150 dpi leaves 75 pixels per
  // inch on paper.
  if (ALayout.Arrange == paPoster) dpi = std::min(dpi, 150);
  const double k = dpi / 72.0;
  TpdfDocument& pdf = FvPdfOf(ADoc);
  std::shared_ptr<TImageSource> source = NewSource(ADoc, k, ALayout.Annotations, ALayout.Grayscale);
  // Filled by position, so the order of the first members of TSheetBuilder must stay as it is.
  TSheetBuilder b{*report, source, {}, {}, ALayout, ACurrentSheet};
  b.Widths.reserve(APages.size());
  b.Heights.reserve(APages.size());
  for (int32_t index : APages) {
    const TpdfPage* page = pdf.GetPage(index);
    // At least one point, because the builders divide by these sizes.
    b.Widths.push_back(std::max(1.0, double(float(page->ViewWidth()))));
    b.Heights.push_back(std::max(1.0, double(float(page->ViewHeight()))));
  }
  switch (ALayout.Arrange) {
    case paMultiple: BuildMultiple(b); break;
    case paBooklet: BuildBooklet(b); break;
    case paPoster: BuildPoster(b, ADoc.Title(), k); break;
    default: BuildNormal(b); break;
  }
  // References name positions; the source renders document pages.
  for (TImageRef& ref : source->Refs) ref.Page = APages[size_t(ref.Page)];
  AttachSource(*report, source);
  return report;
}

std::unique_ptr<TzrRenderedReport> FvBuildPrintReport(TfvDocument& ADoc, int AFirst, int ALast, int ADpi,
                                                      const TfvPrintLayout& ALayout)
{
  const int count = FvPdfOf(ADoc).PageCount();
  const int first = std::max(AFirst, 1);
  const int last = ALast < 1 || ALast > count ? count : ALast;
  std::vector<int32_t> pages;
  for (int n = first; n <= last; ++n) pages.push_back(n - 1);
  return FvBuildPrintSheets(ADoc, pages, ADpi, ALayout, -1);
}

std::unique_ptr<TzrRenderedReport> FvBuildPrintReport(TfvDocument& ADoc, int AFirst, int ALast, int ADpi)
{
  TfvPrintLayout layout;
  layout.Arrange = paNormal;
  layout.PaperFromPage = true;
  layout.Annotations = true;
  layout.Grayscale = false;
  return FvBuildPrintReport(ADoc, AFirst, ALast, ADpi, layout);
}

void FvWatchPrintReport(TzrRenderedReport& AReport, TfvPrintProgress AProgress)
{
  if (!AProgress) return;
  // The present resolver is wrapped, not replaced, so this must run after the report has been
  // given its own.
  const TzrPageResolver inner = AReport.Resolver();
  const int count = AReport.Count();
  AReport.SetResolver([inner, count, AProgress](int AIndex, TzrRenderedPage& APage) {
    // Asked before the inner resolver runs, so a cancelled sheet costs no rendering. AIndex equals
    // the number of sheets already drawn when they are drawn in order.
    if (!AProgress(AIndex, count)) throw EzrCancelled(FvTr("Drucken abgebrochen."));
    if (inner) inner(AIndex, APage);
  });
}

void FvPrintDocument(TfvDocument& ADoc, const TfvPrintLayout& ALayout, const std::function<void(const QString&)>& ADone,
                     const TfvPrintProgress& AProgress)
{
  QString error;
  try {
    TzrPrintSettings settings = ZrDefaultPrintSettings();
    settings.JobName = ADoc.Title();
    settings.Monochrome = ALayout.Grayscale;
    const std::unique_ptr<TzrRenderedReport> report = FvBuildPrintReport(ADoc, 0, 0, 200, ALayout);
    FvWatchPrintReport(*report, AProgress);
    ZrPrintReport(*report, settings);
  } catch (const Exception& e) {
    error = FvTr(e.Message());  // the report library's messages are German and listed for the packs
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
    // An empty text would tell ADone that printing succeeded.
    if (error.isEmpty()) error = FvTr("Drucken fehlgeschlagen.");
  }
  if (ADone) ADone(error);
}

QImage FvGrayscaleImage(const QImage& AImage)
{
  if (AImage.isNull()) return AImage;
  // This format fixes the byte order as red, green, blue, alpha on every platform, which the
  // indexes below rely on; alpha is left alone.
  QImage image = AImage.convertToFormat(QImage::Format_RGBA8888);
  if (image.isNull()) return AImage;
  for (int y = 0; y < image.height(); ++y) {
    uchar* p = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x, p += 4) {
      // The weights add up to 1000, so white stays 255 and the result fits a byte; pure red
      // becomes 76245 / 1000 = 76.
      const uchar g = uchar((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
      p[0] = p[1] = p[2] = g;
    }
  }
  return image;
}
