// VAT exemption, supplier memory and the closing checks.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"

void TRecognizer::RecognizeVatExemption() {}

void TRecognizer::ApplySupplierMemory() {}

void TRecognizer::CheckPlausibility() {}

void TRecognizer::ConfirmNumber() {}

void TRecognizer::DampOcrConfidence() {}

void TRecognizer::FinishExtraction() {}
