#pragma once
// The schema stage of validation: the XML schema of an invoice's syntax (and, for CII, of its
// Factur-X profile) judges the document before the business rules, as the official validators
// do. The schemas ship inside the program (resource folder ":/einvoice/schemas/"); nothing is
// read from disk or the network, and libxml2 never loads a DTD or an external entity.
//
// Ownership: results are values.
// Errors: a shipped schema that does not compile raises EInternalError; faults of the document
// (including XML that libxml2 cannot parse) are findings, never exceptions.
// Threads: any thread may validate; each schema is compiled once per process (two schemas may
// compile at once on two threads) and then shared read-only.

#include "einvoice/xml/ombEInvoice.Validation.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct TeiSchemaError {
  int Line = 0;    // from 1; 0 when unknown
  int Column = 0;  // from 1; 0 when unknown
  QString Message; // libxml2's own text, without the trailing line break
};

// Resource path of the schema that judges the document (":/einvoice/schemas/ubl/maindoc/…"),
// chosen by the root element, its namespace and, for CII, the guideline identifier (BT-24).
// Empty when no schema is shipped for the format (ZUGFeRD 1.0, Finvoice, unknown documents).
QString EiSchemaFor(const TeiXmlDocument& ADocument);

// Validates the bytes against the schema at AResource. Well-formedness errors of libxml2 count
// as schema errors. At most AMaxErrors are kept (the rest are dropped).
std::vector<TeiSchemaError> EiSchemaValidate(const QByteArray& AXml, const QString& AResource, int AMaxErrors = 100);

// The schema stage apart from the rules, so that a check of many documents can run it on other
// threads while the rules run on its own (these functions touch libxml2 and the shipped
// schemas only).
struct TeiSchemaVerdict {
  QString Schema;  // resource of the judging schema; empty when none is shipped for the format
  std::vector<TeiSchemaError> Errors;
};
TeiSchemaVerdict EiSchemaVerdict(const QByteArray& AXml, const QString& ASchema);
// Compiles the schema now unless that is done: a caller that knows what is coming starts early.
void EiSchemaPrepare(const QString& AResource);
// The schema the first bytes of a document point to (EiSchemaFor without a parsed document), for
// EiSchemaPrepare; empty when the head does not tell. Only a hint: the verdict uses EiSchemaFor.
QString EiSchemaGuess(const QByteArray& AHead);
// The findings of a verdict (what EiAddSchemaFindings adds).
void EiAddSchemaVerdict(const TeiSchemaVerdict& AVerdict, TeiValidationResult& AResult);

// The schema stage for a validation result: one "XSD" error per schema error (location
// "Zeile L, Spalte C"), or one "XSD" note when no schema judges this format.
void EiAddSchemaFindings(const QByteArray& AXml, const TeiXmlDocument& ADocument, TeiValidationResult& AResult);

// The syntax rules of the CEN rule set that look at the document rather than the model
// (UBL-SR-*, CII-SR-*), for UBL and CII documents of every profile; others get none.
void EiAddSyntaxFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult);
// The Dutch and Swedish Peppol rules (NL-R-*, SE-R-001/002/005/006), which ask the document
// which element and scheme carry an identifier, the German rules of UBL that read it, and the
// Peppol rules on codes, currencies, units and identifier formats wherever they stand; UBL and CII.
void EiAddPeppolDocumentFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult);
// The rules of the XRechnung extension that read the document (BR-DEX-01, -03 to -08, -10 to
// -14: attachment MIME codes, sub-line tax categories, identifier schemes, third-party
// payments), for a document whose specification identifier is exactly that of the extension;
// others get none.
void EiAddXRechnungSchemeFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult);
// The XRechnung payment-group rules (BR-DE-23-b, -24-b, -25-a, -25-b, -30, -31) on the document, where
// UBL and CII draw the direct-debit group differently; for a document they replace the model's
// approximation of these rules (whose ids EiXRechnungPaymentRuleIds lists). For CII also the
// agreement of a line's gross and net price base quantities (BR-TMP-3); for both the warning on an
// external document location that is no absolute URL (BR-TMP-2).
void EiAddXRechnungPaymentFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult);
const QStringList& EiXRechnungPaymentRuleIds();
// The rules whose official form depends on the syntax, read from the document: in UBL
// the invoice and the credit note type code each have their own list (BR-CL-01); in CII a
// party's global ID is judged as a party identifier (BR-CL-10) and any other ID with a scheme,
// outside products, the ship-to party and tax registrations, as a registration identifier
// (BR-CL-11), where the model holds a party's ID and global ID alike; every CII tax point date
// code (BR-CL-06); the tax totals as each syntax keeps them (BR-CO-14, BR-CO-15, BR-53); every
// UBL billing reference with the preceding invoice's number (BR-55); a CII transfer account's
// identifier (BR-61, asked only of an account that is there); the categories that category O
// excludes (BR-O-11 to -14), which UBL asks by place and CII by kind of tax; the invoice
// currency as the document names it (BR-05; the model takes EUR where none is named). For a document
// they replace the model's findings of the rules that EiSyntaxFormRuleIds names for it.
void EiAddSyntaxFormFindings(const TeiXmlDocument& ADocument, TeiValidationResult& AResult);
QStringList EiSyntaxFormRuleIds(const TeiXmlDocument& ADocument);
// The model rules whose official rules are asked inside a group that the document does not carry
// at all (the document totals, the seller's or buyer's party or address, the lines): the
// official validators leave a missing group to the schema and do not name these rules.
QStringList EiRulesWithoutContext(const TeiXmlDocument& ADocument);

// The schema stage followed by the syntax rules and the rules over the invoice read from the same document: the
// validation that --validate, the window and the batch check show.
std::unique_ptr<TeiValidationResult> EiValidateDocument(const QByteArray& AXml, const TeiXmlDocument& ADocument,
                                                        const TeiInvoice& AInvoice);
// EiValidateDocument in two halves: the syntax rules and the rules (no schema stage), and the
// whole result from a verdict and those rule findings, schema findings first.
std::unique_ptr<TeiValidationResult> EiValidateRules(const TeiXmlDocument& ADocument, const TeiInvoice& AInvoice);
std::unique_ptr<TeiValidationResult> EiJoinVerdict(const TeiSchemaVerdict& AVerdict, const TeiValidationResult& ARules);
