#pragma once
// Presentations (PPTX/PPTM/PPSX) as PDF pages: one page per visible slide, as large as the
// slide (a slide listed more than once: one page). Each slide is drawn straight onto its page:
// background, master and layout shapes, then the slide's shapes; text bodies go through the
// flow frame setter. Preset geometries beyond a handful, rotation, effects, charts and diagrams
// are approximated or left out.
//
// Errors: ZIP errors propagate (EzipError, also for entries past the size caps); a package
// without ppt/presentation.xml, malformed XML and work past PptxMaxWork raise EpdfError. Broken pictures are skipped,
// and shapes nested deeper than PptxMaxNesting groups or fallbacks are not drawn.
// Threads: the functions share no state.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TpdfDocument;

// Groups and alternate-content fallbacks nested deeper than this are not drawn.
constexpr int32_t PptxMaxNesting = 64;
// Shapes, table cells and paragraphs one import may draw; past it EpdfError.
constexpr int64_t PptxMaxWork = 2000000;
// Caps on what one package may make the importer inflate.
constexpr int64_t PptxMaxEntrySize = int64_t(128) * 1024 * 1024;
constexpr int64_t PptxMaxTotalSize = int64_t(512) * 1024 * 1024;

bool PdfIsPptx(const QByteArray& AData);
// Appends the visible slides of the package to ADocument as pages.
void PdfImportPptx(TpdfDocument& ADocument, const QByteArray& AData);

// The colour arithmetic of DrawingML; a colour is {r, g, b} in 0..1, empty for none.
std::vector<double> PptxHexColor(const QString& AText);
double PptxClamp01(double AValue);
void PptxRgbToHsl(double R, double G, double B, double& H, double& S, double& L);
void PptxHslToRgb(double H, double S, double L, double& R, double& G, double& B);
// One colour transform ("lumMod", "lumOff", "tint", "shade") with AValue in 1/100000;
// other kinds return the colour unchanged.
std::vector<double> PptxTransformColor(const std::vector<double>& AColor, const QString& AKind, double AValue);
// The family drawn for an Office typeface: metric-compatible free faces for Calibri and Cambria.
QString PptxFontFamily(const QString& ATypeface);
