#pragma once
// Drawings of annotations that carry no appearance stream: content in the page's default user
// space, made from the annotation's dictionary the way viewers draw such annotations (shapes,
// lines, ink, text markup, free text and the note icon). The document is never changed.
// Internal to pdf/render.
//
// Errors: missing or mistyped entries draw nothing or use defaults; only errors of the
// document's look-ups pass out. Threads: the rendering thread only.

#include <QByteArray>
#include <QString>

class TpdfDict;
class TpdfDocument;
class TpdfFont;

struct TpdfAnnotDrawing {
  QByteArray Content;  // empty: the kind is drawn from appearance streams only
  QString Blend;       // blend mode of the whole drawing; empty for Normal
};

// The resource name under which free-text drawings select Helvetica.
inline constexpr char kPdfAnnotFontName[] = "Helv";

// AFont (Helvetica, WinAnsi) measures free text for line breaks; may be null (no breaks).
TpdfAnnotDrawing PdfAnnotDrawing(TpdfDocument& ADoc, TpdfDict* AAnnot, TpdfFont* AFont);

// The blend mode an existing appearance of AAnnot is drawn with: the annotation's own /BM,
// else Multiply for highlights (so the marked text shows through), else empty.
QString PdfAnnotBlend(TpdfDocument& ADoc, TpdfDict* AAnnot);
