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

#include <cstdint>
#include <vector>

// Removes what lies under the rectangles and reports what went, as one German line.
QString FvRedactContent(TfvDocument& ADoc, int32_t APage, const std::vector<TpdfRect>& ARects);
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
