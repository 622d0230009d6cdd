#pragma once
// Helpers of the UBL tests: what a UBL round trip is known to lose, and schema validation of
// written documents by xmllint. Test-only.

#include "einvoice/model/ombEInvoice.Model.h"

#include <QHash>
#include <QStringList>

// Fields (in EiCompareInvoices' notation) that writing AInvoice as UBL and reading it back
// cannot keep: only the first payee identifier is written, a credit note carries its due date
// only inside payment means and no third-party payments, and reads a supporting document of
// code 50 as its project reference, a classification without a code is
// not read back, and the supporting-document code 916 is left out (UBL marks those documents
// by having no code).
QStringList EiUblRoundTripLosses(const TeiInvoice& AInvoice);

// Validates the files against the UBL 2.1 Invoice (or CreditNote) schema of the corpus with
// one xmllint run. The answer maps each file that does not validate to xmllint's first
// message about it. Without xmllint it is empty, unless CI is set, where a missing oracle is a
// failure (reported under the empty file name).
QHash<QString, QString> EiUblSchemaErrors(const QStringList& AFiles, bool ACreditNote);
