#pragma once
// Conversions shared by the e-invoice readers, writers, the capture and the editor: dates and
// their ISO 8601 texts, tolerant decimal text, the subject code packed into a note text, and
// embedded attachments in Base64.
// None of these raises for bad input: they answer with 0, an empty text or an empty decimal.
// Pure functions; any thread may call them.

#include "einvoice/model/ombEInvoice.Decimal.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// Dates are days since 30 December 1899 in a double; 0 means "no date".

// Date of a "yyyy-mm-dd" text (anything after the 10th character, such as a time, ignored) or
// a "yyyymmdd" text; blanks around it are ignored. 0 when the text is not a valid date.
double EiIsoToDate(const QString& AText);
// "yyyy-mm-dd" / "yyyymmdd" of the date, time of day dropped; the empty text for 0 (and for
// values that are no date of the years 1 to 9999).
QString EiDateToIso(double ADate);
QString EiDateToCompact(double ADate);

// TeiDecimal::TryParse of the text; the empty decimal when it fails.
TeiDecimal EiDecimalOf(const QString& AText);
// Shortest invariant text; the empty text for the empty decimal.
QString EiDecimalText(const TeiDecimal& AValue);

// A note "#AAI#text" carries the subject code AAI (1 to 3 characters between two "#" at its
// start). EiSplitNote takes it apart (empty code and the whole note when there is none);
// EiJoinNote puts it together (the text alone for an empty code).
void EiSplitNote(const QString& ANote, QString& ASubjectCode, QString& AText);
QString EiJoinNote(const QString& ASubjectCode, const QString& AText);

// Bytes of standard Base64 text (RFC 4648 alphabet, "=" padding optional) as XML carries it:
// spaces, tabs and line breaks anywhere are ignored. False, with AData empty, for any other
// character, for "=" before the end or for a length that no encoding gives.
bool EiDecodeBase64(QStringView AText, QByteArray& AData);
