#pragma once
// The language choices of the accessibility dialog and the alternate texts of figures in the
// structure tree: which figures lack one (by page) and setting them in that same order.
// Errors: document errors pass through. Threads: one document at a time.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TfvDocument;

// The 24 display texts, each a language tag, " – " and the language's own name (not translated).
QStringList FvPdfUALanguageChoices();
// The tag of a choice: the trimmed text up to its first blank.
QString FvPdfUALanguageOf(const QString& AText);
// The choice preselected for a document language: the first whose tag equals it (case
// ignored) or whose tag's first two letters equal the whole language; else the first choice.
QString FvPdfUAPreselectedChoice(const QString& ADocLanguage);
// Per figure without alternate text, in document order: its first page plus one, 0 without one.
std::vector<int32_t> FvFiguresWithoutAlt(TfvDocument& ADoc);
// Sets the trimmed, non-empty texts on the figures of FvFiguresWithoutAlt in that order; one
// undoable change when anything was set, else none.
void FvSetFigureAlts(TfvDocument& ADoc, const QStringList& AAlts);
// Draws all form fields into the page content and removes the form, as one undoable change.
void FvFlattenForm(TfvDocument& ADoc);
