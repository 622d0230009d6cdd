#pragma once
// Text to outlines: the text of pages, their forms, patterns, soft masks and annotation
// appearances is replaced by filled, stroked or clipping paths of its glyphs, so the document
// no longer depends on its fonts. Text that cannot be outlined (vertical writing, no glyph
// program) stays text, a whole text object at a time. Fonts that other parts still use stay.
//
// Errors: none of its own; errors of the document model end the call with the changes made so
// far kept. New page contents wait in a temporary file until the document is written; when
// that file cannot be made or written, EpdfError ends the call and every page is whole (the
// contents not yet parked stay in memory).
// Threads: one thread at a time per document. New page contents are compressed on worker
// threads of the call's own, which touch no document object and end before it returns.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TpdfDocument;

struct TpdfTextToPathsReport {
  int32_t Pages = 0;
  int32_t PagesChanged = 0;
  int32_t Glyphs = 0;
  int32_t Type3Glyphs = 0;
  int32_t Substituted = 0;
  int32_t Invisible = 0;
  int32_t Forms = 0;
  int32_t Annotations = 0;
  int32_t KeptGlyphs = 0;
  int32_t FontsRemoved = 0;
  QStringList Notes;
};

// APages: zero-based page indices, empty for every page; indices outside are ignored.
TpdfTextToPathsReport PdfConvertTextToPaths(TpdfDocument& ADocument, const std::vector<int32_t>& APages);
