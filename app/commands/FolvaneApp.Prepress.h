#pragma once
// Print production on an open document: the PDF/X, PDF/VT and PDF/E versions offered for
// choice, the preflight report, conversion to PDF/X with an output profile, CMYK conversion,
// trim and bleed boxes, printer marks, and the bytes of a file saved as its PDF/X claim
// requires; with the runner rows "--preflight" and "--pdfx".
//
// Each in-place operation is one undo step; an unreadable ICC profile is refused before it
// opens. The preflight works on a re-opened copy and never changes the document.
// Errors: Exception with German messages; engine errors pass through.
// Threads: one operation at a time per document; callers run the long ones under the busy service.

#include "pdf/prepress/Folvane.PrintMarks.h"
#include "pdf/prepress/Folvane.XVersion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TfvDocument;

// The six standard names, then "Allgemeine Druckprüfung".
QStringList FvXVersionChoices();
// The first of "X-1a", "X-3", "X-4", "X-6", "VT-1", "E-1" found in AText (case counts);
// pxNone otherwise.
TpdfXVersion FvXVersionOf(const QString& AText);
// A headline with the error and warning counts, then one line per finding. A limit of 0
// switches that test off.
QString FvPreflight(TfvDocument& ADoc, TpdfXVersion AVersion, double AMaxInk, double AMinImageDpi);
// Converts in place (output intent, boxes, fonts, flattening, identification); the converter's
// notes, then a closing preflight without the ink and image tests.
QString FvMakePdfX(TfvDocument& ADoc, TpdfXVersion AVersion, const QByteArray& AProfile, double ABleedMm,
                   bool ASpotsToProcess);
// The converter's notes, one per line; AProfile empty selects the built-in conversion.
QString FvConvertCmyk(TfvDocument& ADoc, bool ASpots, const QByteArray& AProfile);
void FvSetPrintBoxes(TfvDocument& ADoc, double ABleedMm);
void FvAddPrinterMarks(TfvDocument& ADoc, const TpdfPrinterMarks& AMarks);
// The document saved with the options its PDF/X claim needs; no change.
QByteArray FvPdfXBytes(TfvDocument& ADoc);

// A version word of the command line, any case: x1a x3 x4 x6 vt1|vt e1|e druck; anything
// else gives ADefault.
TpdfXVersion FvCliXVersion(const QString& AWord, TpdfXVersion ADefault);
// "--preflight <in> [version]": exit 1 when the report names an error.
int FvCliPreflight();
// "--pdfx <in> <out.pdf> [version] [profile.icc]": bleed 3 mm, spot colours kept.
int FvCliPdfX();
