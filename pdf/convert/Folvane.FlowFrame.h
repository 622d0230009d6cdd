#pragma once
// Sets lists of flow blocks into frames of pages the caller writes (text bodies of shapes),
// sharing the caller's font set and canvas so the text lands in the same content stream.
// Only paragraphs are drawn; tables, rules and page breaks take no room when drawn.
//
// Ownership: owns its typesetter and an empty flow; borrows the fonts and canvases.

#include "pdf/convert/Folvane.Flow.h"

#include <memory>
#include <vector>

class TSetter;
class TpdfCanvas;
class TpdfDocument;
class TpdfWriterFonts;

class TpdfFlowFrameSetter {
public:
  TpdfFlowFrameSetter(TpdfDocument* ADocument, TpdfWriterFonts* AFonts);
  ~TpdfFlowFrameSetter();
  TpdfFlowFrameSetter(const TpdfFlowFrameSetter&) = delete;
  TpdfFlowFrameSetter& operator=(const TpdfFlowFrameSetter&) = delete;

  double Measure(const std::vector<TpdfFlowBlock*>& ABlocks, double AWidth);
  // ATop runs downwards from the top edge of the page.
  void Draw(TpdfCanvas* ACanvas, int APageIndex, double APageHeight, const std::vector<TpdfFlowBlock*>& ABlocks,
            double AX, double ATop, double AWidth);
  // Releases the link builder; Draw must not follow.
  void Finish();

private:
  std::unique_ptr<TpdfFlowDocument> FFlow;
  std::unique_ptr<TSetter> FSetter;
  bool FFinished = false;
};
