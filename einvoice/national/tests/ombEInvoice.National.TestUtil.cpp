/*
 * Carries an invoice through a national format as text and validates the files written from it.
 * Tests first write and parse an invoice, then adjust the source invoice by what the format
 * changes by design, and last pass the saved files to schema validation in one batch. Validation
 * picks the schema by the root element where a format has two, and uses an XML catalog so that
 * schemas imported from the web are taken from the corpus. The catalog is written once and shared
 * by all validations of the process.
 */
#include "einvoice/national/tests/ombEInvoice.National.TestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>

// Returns the path of the catalog. The lambda runs at the first call; later calls reuse the stored
// path, so the file in the temporary folder has to stay in place while tests run.
static QString SignatureCatalog()
{
  static const QString path = [] {
    const QString local = FvTestCorpusDir() + QStringLiteral("/national/fatturapa-gobl/schemas/xmldsig-core.xsd");
    // The KSeF schemas import their shared types from the web; the corpus holds copies.
    const QString ksef = FvTestCorpusDir() + QStringLiteral("/national/ksef-fa3-ksefuj/packages/validator/src/schemas/");
    const QString catalog = FvTestTempDir() + QStringLiteral("/xmldsig-catalog.xml");
    // The uri entry maps one exact address to one file. The rewriteURI entry replaces the start of
    // an address, so any file below that web folder is looked up under the same name in the local
    // one.
    const QByteArray text =
        "<?xml version=\"1.0\"?>\n<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n"
        "  <uri name=\"http://www.w3.org/TR/xmldsig-core/xmldsig-core-schema.xsd\" uri=\"file://" +
        local.toUtf8() + "\"/>\n"
        "  <rewriteURI uriStartString=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/\" "
        "rewritePrefix=\"file://" + ksef.toUtf8() + "\"/>\n</catalog>\n";
    FvTestWriteFile(catalog, text);
    return catalog;
  }();
  return path;
}

// The result has an entry per refused file, keyed by the path as passed in, and none for a valid
// one. A format without a schema gives an empty result, which callers cannot tell from all files
// being valid.
QHash<QString, QString> NationalSchemaErrors(const TNationalFormat& AFormat, const QStringList& AFiles)
{
  if (!AFormat.Schema) return {};
  const auto schema = [](const char* APath) { return FvTestCorpusDir() + QLatin1Char('/') + QString::fromLatin1(APath); };
  if (!AFormat.CreditSchema) return FvTestXmlSchemaErrors(schema(AFormat.Schema), AFiles, SignatureCatalog());
  QStringList invoices, credits;
  // A validation call takes one schema, so the files are split by root element first. They are
  // parsed again for this, which throws on a file that is not well-formed.
  for (const QString& file : AFiles) {
    const auto doc = TeiXmlDocument::Parse(FvTestReadFile(file));
    (doc->Root()->LocalName() == u"CreditNote" ? credits : invoices) << file;
  }
  QHash<QString, QString> errors = FvTestXmlSchemaErrors(schema(AFormat.Schema), invoices, SignatureCatalog());
  const QHash<QString, QString> creditErrors = FvTestXmlSchemaErrors(schema(AFormat.CreditSchema), credits, SignatureCatalog());
  // A file went into just one of the two lists, so merging cannot mix up results of different
  // files.
  for (auto it = creditErrors.begin(); it != creditErrors.end(); ++it) errors.insert(it.key(), it.value());
  return errors;
}

// Changes AInvoice in place; call it after writing and after asking for the expected warnings, and
// before the comparison.
void NationalChangeAsWritten(const TNationalFormat& AFormat, TeiInvoice& AInvoice, const TeiInvoice& AReadBack)
{
  AFormat.ChangeAsWritten(AInvoice);
  if (!AFormat.GeneratedExtension) return;
  const QString key = QString::fromLatin1(AFormat.GeneratedExtension);
  // A value the invoice brought itself is left alone, so the comparison still proves that it
  // survives the round trip.
  if (AInvoice.Extensions.value(key).isEmpty()) {
    const QString made = AReadBack.Extensions.value(key);
    static const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    // The generated value cannot be known beforehand, so it is copied from the invoice read back,
    // but only if it has the form of an upper-case UUID. Otherwise a text is inserted that cannot
    // match, and the comparison reports the difference.
    AInvoice.Extensions.insert(key, uuid.match(made).hasMatch() ? made : QStringLiteral("(no new UUID)"));
  }
}

std::unique_ptr<TeiXmlDocument> NationalWriteAndParse(const TNationalFormat& AFormat, const TeiInvoice& AInvoice,
                                                      QStringList* AWarnings, QByteArray* ABytes)
{
  // ABytes receives the very text that is parsed below, so schema check and model comparison judge
  // the same document. AWarnings goes on to the writer as it is and may be null.
  const QByteArray bytes = AFormat.Write(AInvoice, AWarnings)->SaveToBytes(true);
  if (ABytes) *ABytes = bytes;
  return TeiXmlDocument::Parse(bytes);
}
