// Laying out a dynamic XFA form into pages: its own file, so that a program which only reads
// documents does not link the layout and the picture conversion it brings (Qt Gui).

#include "app/document/FolvaneApp.Document.h"

#include "pdf/forms/Folvane.XfaLayout.h"

int32_t TfvDocument::RenderDynamicXfa()
{
  if (!FPdf || FXfaKind != TpdfXfaKind::xkDynamic) return 0;
  const bool outer = FChangeDepth == 0;
  const bool wasClean = FClean;
  BeginChange();
  int32_t pages = 0;
  try {
    pages = PdfLayoutDynamicXfa(*FPdf);
  } catch (...) {
    EndChange();
    throw;
  }
  if (pages <= 0) {
    AbandonChange(outer, wasClean);
    return 0;
  }
  FXfaKind = TpdfXfaKind::xkNone;
  EndChange();
  return pages;
}
