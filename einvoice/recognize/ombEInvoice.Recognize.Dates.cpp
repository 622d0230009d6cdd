// Issue date fallbacks, payment terms and the due date.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"

void TRecognizer::RecognizeIssueDate() {}

void TRecognizer::RecognizeDueDate() {}
