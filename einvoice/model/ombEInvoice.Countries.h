#pragma once
// The ISO 3166-1 country table (249 officially assigned codes, sorted by alpha-2 code) and its
// lookups. Columns: 0 alpha-2 code, 1 alpha-3 code (both upper case), 2 English short name.
// Constant data; any thread may call. Nothing raises: unknown codes give -1 or empty text.

#include <QString>

constexpr int EiCountryCount = 249;

// Cell ARow/AColumn of the table; the empty text outside it.
QString EiCountryCell(int ARow, int AColumn);

// Row whose code in column AColumn (0 or 1) equals AText upper-cased; -1 when none (also for
// any other column). No trimming: " DE" is not found.
int EiCountryIndex(int AColumn, const QString& AText);

// Alpha-3 code of an alpha-2 code (any case), alpha-2 of an alpha-3 code, English name of an
// alpha-2 code; the empty text when the code is not in the table.
QString EiCountryAlpha3(const QString& AAlpha2);
QString EiCountryAlpha2(const QString& AAlpha3);
QString EiCountryName(const QString& AAlpha2);
