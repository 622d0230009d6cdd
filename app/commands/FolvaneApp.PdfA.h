#pragma once
// PDF/A operations of the document commands: flavour names, and the check of an open
// document as it would be saved (on a re-opened copy; the document itself is untouched).
// Errors: the check raises what saving and re-opening raise. Threads: one document at a time.

#include "pdf/pdfa/Folvane.PdfA.h"

#include <QString>
#include <QStringList>

class TfvDocument;

// "PDF/A-3b – ISO 19005-3 (beliebige Anhänge, z. B. ZUGFeRD), Grundstufe".
QString FvPdfAChoice(const TpdfAFlavour& AFlavour);
// The display texts of all supported flavours in their order (1a … 4f).
QStringList FvPdfAChoices();

// The flavour named by the first word of AText ("PDF/A-2b – …", "2b", "pdfa-3u"); false when
// that word names no existing flavour.
bool FvPdfAFlavourOf(const QString& AText, TpdfAFlavour& AFlavour);
// The flavour the document's XMP claims when that is a valid one; otherwise PDF/A-3b.
TpdfAFlavour FvPdfAFlavourOfDoc(const TfvDocument& ADoc);
// "Keine Befunde (PDF/A-3b, eigene Prüfung)." or "Befunde (PDF/A-3b):" with one line per
// finding, checked on a fully saved and re-opened copy.
QString FvCheckPdfA(const TfvDocument& ADoc, const TpdfAFlavour& AFlavour);
QString FvCheckPdfA(const TfvDocument& ADoc);
// Converts in place (one undo step) and reports the converter's notes, then a fresh check.
// An encrypted document is refused before any change.
QString FvMakePdfA(TfvDocument& ADoc, const TpdfAFlavour& AFlavour);
QString FvMakePdfA(TfvDocument& ADoc);
