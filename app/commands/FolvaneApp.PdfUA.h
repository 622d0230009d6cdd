#pragma once
// Accessibility of the document commands: automatic tagging, and the check, for which the
// document as it would be saved is re-opened and validated against PDF/UA-2 when its XMP
// claims part 2, else against PDF/UA-1 (the document itself is untouched).
// Errors: raises what saving and re-opening raise. Threads: one document at a time.

#include <QString>

class TfvDocument;

// "Keine Befunde (PDF/UA-1, eigene Prüfung)." or "Befunde (PDF/UA-2, Barrierefreiheit):" with
// one line "clause: message" per finding.
QString FvCheckPdfUA(const TfvDocument& ADoc);

// Tags the document automatically (structure, artifacts, language, title, PDF/UA
// identification) as one undoable change; the tagger's notes, then the check.
QString FvMakePdfUA(TfvDocument& ADoc, const QString& ALang, const QString& ATitle);

// "--pdfua <datei.pdf>": prints the check; exit 0 without findings, 1 with.
int FvCliPdfUA();
// "--barrierefrei <ein.pdf> <aus.pdf> [sprache]": tags (default language de-DE), writes the
// whole file, prints the notes and the check; exit 0 without findings, 1 with.
int FvCliMakePdfUA();
