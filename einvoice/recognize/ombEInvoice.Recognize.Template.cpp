// Applying a supplier template: its field rules, header data and table columns.

#include "einvoice/recognize/ombEInvoice.Recognize.h"

#include "einvoice/recognize/ombEInvoice.Features.h"

void TRecognizer::ApplyTemplateRules() {}

void TRecognizer::ApplyTemplateColumns() {}
