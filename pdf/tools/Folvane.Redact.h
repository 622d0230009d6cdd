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
