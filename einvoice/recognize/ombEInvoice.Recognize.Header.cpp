// Document type, the invoice number of the heading, and the currency.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"

void TRecognizer::RecognizeDocumentType() {}

void TRecognizer::RecognizeCurrency() {}
