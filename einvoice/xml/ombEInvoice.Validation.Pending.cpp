// Rule groups whose rules are not written yet: they add no finding, so an invoice is judged by
// the groups that exist.

#include "einvoice/xml/ombEInvoice.Validation.Checker.h"

void TChecker::CheckCodeLists() {}
void TChecker::CheckCategory(const QString&) {}
void TChecker::CheckXRechnung() {}
void TChecker::CheckPeppol() {}
void TChecker::CheckNlCius() {}
void TChecker::CheckCiusRo() {}
void TChecker::CheckProfile(TProfile) {}
