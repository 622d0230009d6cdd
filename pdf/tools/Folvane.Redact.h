#pragma once
// Finding what to black out (search terms and built-in patterns such as e-mail addresses and
// IBANs, as areas of character rectangles) and removing hidden information from a document
// (metadata, attachments, comments, scripts and automatic actions, form input, thumbnails,
// private application data), with a German log of what was done.

#include "pdf/core/Folvane.Document.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct TpdfRedactOptions {
  double FillColor[3] = {0, 0, 0};
  bool DrawBoxes = true;
  QString OverlayText;  // written into every box; empty for none

  static TpdfRedactOptions Default() { return TpdfRedactOptions(); }
};

struct TpdfRedactResult {
  int32_t Glyphs = 0;
  int32_t Images = 0;     // removed whole
  int32_t ImagesCut = 0;  // replaced by a copy with the covered pixels blackened
  int32_t Paths = 0;
  int32_t Forms = 0;      // form uses replaced by a redacted copy
  int32_t Annotations = 0;
  QStringList Notes;
};

// Removes for good what lies under the rectangles of one page (glyph by glyph, images whole or
// cut, paths, forms recursively, annotations with their pop-ups) and then paints the boxes.
// What was replaced is also dropped from the page's own resources; save the document in full
// afterwards, as an incremental save keeps the earlier revision with everything removed.
TpdfRedactResult PdfRedactPage(TpdfDocument& ADocument, int32_t APageIndex, const std::vector<TpdfRect>& ARects,
                               const TpdfRedactOptions& AOptions = TpdfRedactOptions::Default());

struct TpdfRedactArea {
  int32_t PageIndex = 0;
  std::vector<TpdfRect> Rects;  // one per quad of the hit, grown by 0.5 on every side
  QString Text;
};

enum TpdfRedactPattern : uint8_t { rpEmail, rpIban, rpPhone, rpDate, rpCardNumber };
using TpdfRedactPatterns = uint8_t;  // bit N = pattern N
constexpr TpdfRedactPatterns PdfRedactPatternBit(TpdfRedactPattern P) { return TpdfRedactPatterns(1u << P); }
// The regular expression of a built-in pattern.
QString PdfRedactPatternExpr(TpdfRedactPattern P);

enum TpdfSanitizePart : uint8_t {
  spMetadata, spAttachments, spComments, spJavaScript, spFormData, spHiddenLayers, spHiddenText, spThumbnails, spPieceInfo
};
using TpdfSanitizeParts = uint16_t;  // bit N = part N
constexpr TpdfSanitizeParts PdfSanitizeBit(TpdfSanitizePart P) { return TpdfSanitizeParts(1u << P); }
// Every part except the hidden-text hint.
constexpr TpdfSanitizeParts PdfSanitizeDefaultParts = 447;

// Term hits first (trimmed; blank terms skipped), then pattern matches in member order; a hit
// overlapping an earlier one on the same page is dropped. Only reads the document.
std::vector<TpdfRedactArea> PdfFindRedactAreas(TpdfDocument& ADocument, const QStringList& ATerms,
                                               TpdfRedactPatterns APatterns, bool ACaseSensitive);

// Changes the document in memory and returns the log lines; saving (in full, so that earlier
// revisions do not keep what was removed) is the caller's.
QStringList PdfSanitize(TpdfDocument& ADocument, TpdfSanitizeParts AParts);
