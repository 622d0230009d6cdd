// Totals and tax lines, free line items and gross-to-net conversion.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"

void TRecognizer::RecognizeTotals() {}

void TRecognizer::RecognizeFreeLines() {}

void TRecognizer::ConvertGrossLines() {}
