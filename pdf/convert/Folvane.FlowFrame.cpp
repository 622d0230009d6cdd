/*
 * Measures and draws lists of flow blocks through one typesetter kept for the object's life, bound
 * to a canvas only during a Draw call.
 */
#include "pdf/convert/Folvane.FlowFrame.h"

#include "pdf/convert/Folvane.Typesetter.h"
#include "pdf/core/Folvane.Objects.h"

// FFlow is declared before FSetter, so it exists when the setter takes its raw pointer and is
// destroyed after it.
TpdfFlowFrameSetter::TpdfFlowFrameSetter(TpdfDocument* ADocument, TpdfWriterFonts* AFonts)
    : FFlow(std::make_unique<TpdfFlowDocument>()), FSetter(std::make_unique<TSetter>(FFlow.get(), ADocument)) {
  FSetter->UseFonts(AFonts);
}

// Defined here because unique_ptr needs the full TSetter to delete it.
TpdfFlowFrameSetter::~TpdfFlowFrameSetter() = default;

double TpdfFlowFrameSetter::Measure(const std::vector<TpdfFlowBlock*>& ABlocks, double AWidth) {
  double h = 0;
  for (const TpdfFlowBlock* b : ABlocks) h += FSetter->BlockHeight(*b, AWidth);
  return h;
}

void TpdfFlowFrameSetter::Draw(TpdfCanvas* ACanvas, int APageIndex, double APageHeight,
                               const std::vector<TpdfFlowBlock*>& ABlocks, double AX, double ATop, double AWidth) {
  // Drawing after Finish would lose links silently; refuse it instead.
  if (FFinished) throw EpdfError(QStringLiteral("Textrahmen: bereits abgeschlossen."));
  FSetter->SetTarget(ACanvas, APageIndex, APageHeight);
  try {
    double y = ATop;
    for (const TpdfFlowBlock* b : ABlocks)
      if (b->Kind == fbParagraph) y += FSetter->LayoutParagraph(*b, AX, AWidth, y, true, false);
  } catch (...) {
    // The borrowed canvas is let go on failure too, so the setter keeps no pointer the caller may
    // free.
    FSetter->SetTarget(nullptr, APageIndex, APageHeight);
    throw;
  }
  FSetter->SetTarget(nullptr, APageIndex, APageHeight);
}

void TpdfFlowFrameSetter::Finish() {
  FSetter->FreeAnnotator();
  FFinished = true;
}
