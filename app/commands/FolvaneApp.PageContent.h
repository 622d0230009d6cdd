#pragma once
// Changes of a page's own content: text and pictures written into it, areas covered in black
// (optionally with the page turned into one picture of itself) and areas whose content is
// removed for good. Each is one undo step; a wrong page or an unreadable picture is refused
// before the step opens.
//
// Threads: one operation at a time per document.

#include "app/document/FolvaneApp.Document.h"
#include "pdf/annot/Folvane.Annotations.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Removes what lies under the rectangles and reports what went, as one German line.
QString FvRedactContent(TfvDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ARects);
// Removes every occurrence of the terms (trimmed, blank ones skipped, case ignored) and of the
// patterns (bits: 1 e-mail, 2 IBAN, 4 telephone, 8 date, 16 card number) as one undo step;
// the number of areas. Nothing found: 0 and no undo step.
int32_t FvSearchRedact(TfvDocument& ADoc, const QStringList& ATerms, uint8_t APatterns);
// Strips metadata, attachments, comments, scripts and automatic actions, form inputs, hidden
// layers, thumbnails and private application data (hidden text is kept) as one undo step;
// one "- " line per kind found, or "Keine verborgenen Informationen gefunden.".
QString FvSanitize(TfvDocument& ADoc);
// Black boxes over the content (which stays beneath); with ARasterize the page then becomes one
// picture of itself at ADpi, its annotations and old resources gone, its rotation 0.
void FvRedact(TfvDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ARects, bool ARasterize, int32_t ADpi);
// Helvetica at ASize in AColor, left aligned, line spacing 1.2, wrapped at the box width.
void FvAddPageText(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect, const QString& AText, double ASize,
                   const TpdfColor& AColor);
// A JPEG or PNG file scaled into the box with its aspect kept, centred.
void FvAddPageImage(TfvDocument& ADoc, int32_t APage, const TpdfRect& ARect, const QByteArray& AImage);
// The box of an AWidth x AHeight picture fitted into ARect (ARect itself without a size).
TpdfRect FvFitImageRect(int32_t AWidth, int32_t AHeight, const TpdfRect& ARect);
