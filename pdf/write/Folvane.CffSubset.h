#pragma once
// Subsetting a CID-keyed CFF program (the "CFF " table of an OpenType face) for embedding as
// CIDFontType0C: glyph ids unchanged, glyphs outside AGlyphs (and glyph 0) emptied, the
// charset made the identity so that CID = glyph id. Subroutines are kept whole.
//
// Returns an empty array for name-keyed or damaged programs (the caller embeds the face
// whole); never raises. Any thread may call.

#include <QByteArray>

#include <cstdint>
#include <vector>

QByteArray PdfSubsetCff(const QByteArray& ACff, const std::vector<uint16_t>& AGlyphs);
