#pragma once
// CCITT fax decoding: T.4 one-dimensional (Modified Huffman) and two-dimensional (Modified
// READ) coding and T.6 (MMR) coding, decoded into packed bi-level rows.
//
// Output rows hold (Columns + 7) div 8 bytes, first pixel in the most significant bit, 0 for
// black and 1 for white (inverted when BlackIs1), padding bits after the last column white.
//
// PdfCcittDecode raises EpdfCcittError unless the data gives a whole image: every row it
// starts decodes completely, and there are as many rows as Rows (or the image's height) ask
// for. PdfTryCcittDecode decodes the same way without raising: it returns false on such a
// failure and hands out the whole rows decoded before it (and the part of a damaged row that
// was decoded), which a viewer may still show. The output is capped at kPdfCcittMaxOutput
// bytes; reaching the cap is a failure as well. Any thread may call them; they share only
// read-only code tables.

#include "pdf/core/Folvane.Objects.h"

#include <QByteArray>

#include <cstdint>

FV_DECLARE_EXCEPTION(EpdfCcittError, EpdfError);

// Largest decoded result, a guard against tiny inputs that claim huge pages.
inline constexpr int64_t kPdfCcittMaxOutput = int64_t(256) * 1024 * 1024;

// K < 0: T.6 (Group 4) for every row; K = 0: one-dimensional T.4 for every row; K > 0: mixed
// T.4 where a tag bit after the end-of-line codes chooses each row's coding. AColumns <= 0
// means 1728; ARows <= 0 means as many rows as the data holds. With AEncodedByteAlign (and
// K >= 0) every row starts on a byte boundary. AImageWidth and AImageHeight are the size of
// the image XObject (0: not known): more columns than its width are refused, and no more rows
// than its height are decoded (with a height known, fewer rows are a failure).
QByteArray PdfCcittDecode(const QByteArray& AData, int32_t AK, int32_t AColumns, int32_t ARows,
                          bool ABlackIs1, bool AEncodedByteAlign, int32_t AImageWidth = 0,
                          int32_t AImageHeight = 0);
bool PdfTryCcittDecode(const QByteArray& AData, int32_t AK, int32_t AColumns, int32_t ARows,
                       bool ABlackIs1, bool AEncodedByteAlign, QByteArray& ARowsOut,
                       int32_t AImageWidth = 0, int32_t AImageHeight = 0);

// MMR data of JBIG2: the bytes of AData from AOffset decoded as T.6 with BlackIs1 (1 is
// black). AConsumed receives the bytes used from AOffset on (after a consumed
// end-of-facsimile-block code), rounded up to whole bytes. Never raises: JBIG2 leaves the
// rows that damaged data does not reach white, so the rows decoded so far are the result.
QByteArray PdfCcittDecodeMmr(const QByteArray& AData, int32_t AOffset, int32_t AColumns, int32_t ARows,
                             int32_t& AConsumed);
