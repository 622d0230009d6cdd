#pragma once
// In-place editing of page content block by block, on an analysed page layout: deleting,
// moving, resizing and turning blocks, replacing a picture and re-setting a block's text.
//
// Every operation builds the page's new content completely before it replaces the old, so an
// error (a font, a picture, text that does not fit) leaves the page unchanged. A layout serves
// one edit: afterwards the page must be analysed again.
//
// Errors: EpdfError "Dieser Inhalt kann nur neu gesetzt werden." for moving or turning content
// inside a text object, "Der Text passt nicht in den Bereich." for replaced text that would
// run below the page, and the errors of the picture loader, the font set and the document.
// Threads: one thread at a time per document.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/structure/Folvane.Layout.h"
#include "pdf/text/Folvane.Cmyk.h"
#include "pdf/write/Folvane.Writer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TpdfDocument;

struct TpdfTextStyle {
  QString Family;
  bool Bold = false;
  bool Italic = false;
  double Size = 0;
  TpdfRGB Color;
  TpdfTextAlign Align = taLeft;
  double LineSpacing = 1.2;

  static TpdfTextStyle FromBlock(const TpdfPageLayout& ALayout, int32_t ABlock);
};

void PdfDeleteBlocks(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, const std::vector<int32_t>& ABlocks);
// Puts the block into ARect: graphics are scaled and moved, text is set anew.
void PdfMoveBlock(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, int32_t ABlock, const TpdfRect& ARect);
// Turns the block about its centre, counter-clockwise by quarter turns.
void PdfRotateBlock(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, int32_t ABlock, int32_t AQuarterTurns);
// AData: a JPEG or PNG file, fitted into the block's box keeping its aspect ratio.
void PdfReplaceBlockImage(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, int32_t ABlock, const QByteArray& AData);
// Sets AText into the block's area, in the page's own font when it has every glyph, else in a
// similar installed font scaled to the old text's width.
void PdfReplaceBlockText(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, int32_t ABlock, const QString& AText,
                         const TpdfTextStyle& AStyle);
// The font family the block should be edited with.
QString PdfBlockText(TpdfDocument& ADocument, const TpdfPageLayout& ALayout, int32_t ABlock);

namespace fvedit {

struct TFontMatch {
  QString Family;
  bool Bold = false;
  bool Italic = false;
};
TFontMatch MatchFontName(const QString& AName);

struct TEdit {
  QByteArray Before;
  QByteArray After;
};
// The layout's content with the operators (and their paths) removed and the edit's texts
// inserted before operator ABefore and after operator AAfter (-1: none).
QByteArray RewriteOps(const TpdfPageLayout& ALayout, const std::vector<int32_t>& ARemove, int32_t ABefore, int32_t AAfter,
                      const TEdit& AEdit);

}  // namespace fvedit
