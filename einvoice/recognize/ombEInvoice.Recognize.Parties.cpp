// Address blocks, seller and buyer, party identifiers and bank data.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"

void TRecognizer::BuildBlocks() {}

TeiLearnBlock TRecognizer::LearnBlockOf(const TBlock& ABlock) {
  TeiLearnBlock b;
  b.Page = ABlock.Page;
  b.R = ABlock.R;
  return b;
}

void TRecognizer::RecognizeParties() {}

void TRecognizer::RecognizeIdentifiers() {}
