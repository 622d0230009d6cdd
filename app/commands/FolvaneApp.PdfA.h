#pragma once
// PDF/A operations of the document commands: flavour names, and the check of an open
// document as it would be saved (on a re-opened copy; the document itself is untouched).
// Errors: the check raises what saving and re-opening raise. Threads: one document at a time.

#include "pdf/pdfa/Folvane.PdfA.h"

#include <QString>

class TfvDocument;

// The flavour named by the first word of AText ("PDF/A-2b – …", "2b", "pdfa-3u"); false when
// that word names no existing flavour.
bool FvPdfAFlavourOf(const QString& AText, TpdfAFlavour& AFlavour);
// The flavour the document's XMP claims when that is a valid one; otherwise PDF/A-3b.
TpdfAFlavour FvPdfAFlavourOfDoc(const TfvDocument& ADoc);
// "Keine Befunde (PDF/A-3b, eigene Prüfung)." or "Befunde (PDF/A-3b):" with one line per
// finding, checked on a fully saved and re-opened copy.
QString FvCheckPdfA(const TfvDocument& ADoc, const TpdfAFlavour& AFlavour);
QString FvCheckPdfA(const TfvDocument& ADoc);
