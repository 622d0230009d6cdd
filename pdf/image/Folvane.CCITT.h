#pragma once
// CCITT fax decoding: T.4 one-dimensional (Modified Huffman) and two-dimensional (Modified
// READ) coding and T.6 (MMR) coding, decoded into packed bi-level rows.
//
// Output rows hold (Columns + 7) div 8 bytes, first pixel in the most significant bit, 0 for
// black and 1 for white (inverted when BlackIs1), padding bits after the last column white.
//
// Neither function raises for bad coded data: decoding stops at the first row that cannot be
// decoded (keeping the part of it that was decoded) and returns the rows so far, which may be
// none. The output is capped at kPdfCcittMaxOutput bytes; decoding stops there as well.
// Any thread may call them; they share only read-only code tables.

#include <QByteArray>

#include <cstdint>

// Largest decoded result, a guard against tiny inputs that claim huge pages.
inline constexpr int64_t kPdfCcittMaxOutput = int64_t(256) * 1024 * 1024;

// K < 0: T.6 (Group 4) for every row; K = 0: one-dimensional T.4 for every row; K > 0: mixed
// T.4 where a tag bit after the end-of-line codes chooses each row's coding. AColumns <= 0
// means 1728; ARows <= 0 means as many rows as the data holds. With AEncodedByteAlign (and
// K >= 0) every row starts on a byte boundary.
QByteArray PdfCcittDecode(const QByteArray& AData, int32_t AK, int32_t AColumns, int32_t ARows,
                          bool ABlackIs1, bool AEncodedByteAlign);

// MMR data of JBIG2: the bytes of AData from AOffset decoded as T.6 with BlackIs1 (1 is
// black). AConsumed receives the bytes used from AOffset on (after a consumed
// end-of-facsimile-block code), rounded up to whole bytes.
QByteArray PdfCcittDecodeMmr(const QByteArray& AData, int32_t AOffset, int32_t AColumns, int32_t ARows,
                             int32_t& AConsumed);
