#pragma once
// PDF/A operations of the document commands that need no document.

#include "pdf/pdfa/Folvane.PdfA.h"

#include <QString>

// The flavour named by the first word of AText ("PDF/A-2b – …", "2b", "pdfa-3u"); false when
// that word names no existing flavour.
bool FvPdfAFlavourOf(const QString& AText, TpdfAFlavour& AFlavour);
