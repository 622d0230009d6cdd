#pragma once
// What the tests of the national formats share: a table row per format (its corpus folders,
// schema, reader and writer) and schema validation of written documents. Test-only.

#include "einvoice/model/ombEInvoice.Model.h"
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <QHash>
#include <QStringList>
#include <ostream>
#include <memory>

struct TNationalFormat {
  const char* Name;
  std::vector<const char*> Folders;  // below the corpus folder
  const char* Schema;                // below the corpus folder; nullptr: no schema available
  bool (*Is)(const TeiXmlDocument*);
  std::unique_ptr<TeiInvoice> (*Read)(const TeiXmlDocument&);
  std::unique_ptr<TeiXmlDocument> (*Write)(const TeiInvoice&, QStringList*);
  // Applies to an invoice what writing it and reading it back changes by design (defaults,
  // code maps, cuts, fields the format does not carry), so the result compares equal to the
  // invoice read back.
  void (*ChangeAsWritten)(TeiInvoice&);
  // The warnings the writer must give for the invoice, in no particular order.
  QStringList (*ExpectedWarnings)(const TeiInvoice&);
  // Schema for documents whose root is CreditNote, when it is another one (UBL).
  const char* CreditSchema = nullptr;
  // Extensions key whose value the writer makes up when the invoice has none (a new UUID).
  const char* GeneratedExtension = nullptr;
};

inline void PrintTo(const TNationalFormat& AFormat, std::ostream* AOut) { *AOut << AFormat.Name; }

const std::vector<TNationalFormat>& NationalFormats();
TNationalFormat NationalIsdoc();
TNationalFormat NationalFinvoice();
TNationalFormat NationalOioubl();

// ChangeAsWritten, then the value the writer made up for GeneratedExtension taken from the
// invoice read back (checked for the form of a new UUID).
void NationalChangeAsWritten(const TNationalFormat& AFormat, TeiInvoice& AInvoice, const TeiInvoice& AReadBack);

// FvTestXmlSchemaErrors against the format's schema, with the XML signature schema that some
// national schemas import from the web mapped to the local copy in the corpus.
QHash<QString, QString> NationalSchemaErrors(const TNationalFormat& AFormat, const QStringList& AFiles);

// Writes the invoice, saves it indented and parses the text again.
std::unique_ptr<TeiXmlDocument> NationalWriteAndParse(const TNationalFormat& AFormat, const TeiInvoice& AInvoice,
                                                      QStringList* AWarnings, QByteArray* ABytes = nullptr);
