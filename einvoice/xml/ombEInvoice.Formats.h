#pragma once
// The one place that knows which e-invoice formats exist: the XML syntaxes, the 22 writable
// profiles with their identifiers, the recognition of a parsed document's syntax, and the
// dispatch of reading and writing to the reader or writer registered for a syntax.
//
// Readers and writers live with their formats and are registered once at start-up
// (EiRegisterFormat), before the first read or write; the table is then only read.
// Ownership: every invoice or document returned belongs to the caller.
// Errors: EeiXmlError for unknown documents and formats; errors of readers, writers and the
// parser pass through unchanged.
// Threads: any thread may read and write invoices; registration happens on one thread.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Largest invoice XML the program reads (a file or an embedded attachment): far beyond any
// real invoice with its attachments, and small enough that parsing and the schema stage stay
// bounded in time and memory.
constexpr qint64 EiMaxInvoiceXmlBytes = qint64(64) << 20;

enum TeiSyntax {
  esUnknown,
  esUbl,
  esCii,
  esFatturaPA,
  esFacturae,
  esEbInterface,
  esKSeF,
  esIsdoc,
  esFinvoice,
  esOioubl,
  esZugferd1,
};

enum TeiProfile {
  epEN16931Ubl,
  epEN16931Cii,
  epXRechnungUbl,
  epXRechnungCii,
  epPeppol,
  epFacturXMinimum,
  epFacturXBasicWL,
  epFacturXBasic,
  epFacturXEN16931,
  epFacturXExtended,
  epNLCius,
  epCiusRO,
  epCiusPT,
  epCiusHR,
  epOioubl3,
  epOioubl21,
  epFatturaPA,
  epFacturae,
  epEbInterface,
  epKSeF,
  epIsdoc,
  epFinvoice,
};
constexpr int EiProfileCount = epFinvoice + 1;

struct TeiProfileInfo {
  QString Name;           // display name
  QString Country;
  TeiSyntax Syntax = esUnknown;
  QString Specification;  // written as CustomizationID (UBL) or guideline parameter (CII)
  QString Process;        // business-process identifier; empty where the profile sets none
};

// The profile's row; a value outside the enumeration gives Name "?" and esUnknown.
TeiProfileInfo EiProfileInfo(TeiProfile AProfile);
// Profile by its value name without "ep", ignoring case, spaces, "-" and "_"
// ("XRechnung-CII" -> epXRechnungCii). False when none matches.
bool EiProfileOfName(const QString& AName, TeiProfile& AProfile);

// Syntax of a parsed document from its root element, namespace and (UBL) CustomizationID;
// esUnknown for nullptr, no root or an unrecognised root. Never raises.
TeiSyntax EiDetectSyntax(const TeiXmlDocument* ADocument);

// The identifiers a writer writes in place of the invoice's Specification (BT-24) and
// BusinessProcess (BT-23): the profile's or the invoice's own, as EiWriteInvoice decides.
struct TeiWriteIdentifiers {
  QString Specification;
  QString BusinessProcess;
};

// A reader turns a document of its syntax into a new invoice; a writer turns an invoice into
// a new document, writing AIds as the invoice's identifiers and appending one German note per
// piece of data it cannot carry (ANotes may be nullptr). Writers never change the invoice.
using TeiInvoiceReader = std::function<std::unique_ptr<TeiInvoice>(const TeiXmlDocument& ADocument)>;
using TeiInvoiceWriter = std::function<std::unique_ptr<TeiXmlDocument>(
    const TeiInvoice& AInvoice, const TeiWriteIdentifiers& AIds, QStringList* ANotes)>;

// Adds a writer's note to ANotes unless ANotes is nullptr or already holds exactly that text.
void EiAddNote(QStringList* ANotes, const QString& AText);

// Registers the reader and writer of a syntax, replacing earlier ones; an empty function
// leaves that direction without support.
void EiRegisterFormat(TeiSyntax ASyntax, TeiInvoiceReader AReader, TeiInvoiceWriter AWriter);

// Reads the document with the reader of its syntax. An unrecognised document, or one whose
// reader is not available, raises "Format wird nicht unterstützt: <root> (<namespace>)".
std::unique_ptr<TeiInvoice> EiReadInvoice(const TeiXmlDocument& ADocument);
// Parses the bytes and reads the document.
std::unique_ptr<TeiInvoice> EiReadInvoiceBytes(const QByteArray& AData);

// Writes the invoice in the profile's syntax. With ASetIdentifiers the profile's
// Specification (and Process, where it has one) are written instead of the invoice's own. The
// invoice is only read, so any number of threads may write the same invoice at once. A
// profile without a writer raises "Schreiben im Profil <Name> wird noch nicht unterstützt."
std::unique_ptr<TeiXmlDocument> EiWriteInvoice(const TeiInvoice& AInvoice, TeiProfile AProfile, QStringList* ANotes,
                                               bool ASetIdentifiers);
// EiWriteInvoice with the profile's identifiers, saved indented as UTF-8.
QByteArray EiWriteInvoiceBytes(const TeiInvoice& AInvoice, TeiProfile AProfile, QStringList* ANotes);
