#pragma once
// The accessibility check of the document commands: the document as it would be saved is
// re-opened and validated against PDF/UA-2 when its XMP claims part 2, else against PDF/UA-1.
// The document itself is untouched.
// Errors: raises what saving and re-opening raise. Threads: one document at a time.

#include <QString>

class TfvDocument;

// "Keine Befunde (PDF/UA-1, eigene Prüfung)." or "Befunde (PDF/UA-2, Barrierefreiheit):" with
// one line "clause: message" per finding.
QString FvCheckPdfUA(const TfvDocument& ADoc);

// "--pdfua <datei.pdf>": prints the check; exit 0 without findings, 1 with.
int FvCliPdfUA();
