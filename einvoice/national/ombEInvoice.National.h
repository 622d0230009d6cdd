#pragma once
// What the national e-invoice formats share: their registration with the format registry and
// the small value conversions that several of them need (national data in the invoice's
// Extensions, decimal texts, file extensions, Base64 on one line).
//
// Nothing here raises except EiRegisterNationalFormats (only on a programming fault).
// Pure functions; any thread may call them. Registration happens once at start-up.

#include "einvoice/model/ombEInvoice.Model.h"

#include <QByteArray>
#include <QString>

// Registers the reader and writer of every national format of this folder with the format
// registry (ombEInvoice.Formats.h). Called once at start-up, before the first read or write.
void EiRegisterNationalFormats();

// The invoice's Extensions value under AKey when present and not empty; else ADefault.
QString EiNationalExtension(const TeiInvoice& AInvoice, const QString& AKey, const QString& ADefault = QString());

// The decimal (no value counting as zero) rounded half away from zero to 2 places and written
// with exactly two decimals: 12.50, 0.00, -3.46.
QString EiNationalAmount(const TeiDecimal& AValue);
// The decimal (no value counting as zero) rounded half away from zero to AMaxDecimals places,
// trailing zeros removed, then padded to at least AMinDecimals places.
QString EiNationalFineAmount(const TeiDecimal& AValue, int AMaxDecimals, int AMinDecimals);

// The number a line is written with: its own Id when that is a whole number from 1 to AMax
// written in digits only (so a read document keeps its numbering), else ARunning.
QString EiNationalLineNumber(const QString& AId, int ARunning, int AMax);

// The extension of a file name without its dot ("a.b.PDF" -> "PDF"); empty when the last part
// of the name has no dot.
QString EiNationalFileExtension(const QString& AFileName);

// Standard Base64 (RFC 4648, "=" padding) on one line.
QString EiNationalBase64(const QByteArray& AData);
// Bytes of Base64 text after line feeds and carriage returns are removed; empty when the text
// cannot be decoded.
QByteArray EiNationalDecodeBase64(const QString& AText);
