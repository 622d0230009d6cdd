#include "einvoice/national/tests/ombEInvoice.National.TestUtil.h"

#include "platform/testing/FvTestUtil.h"

static QString SignatureCatalog()
{
  static const QString path = [] {
    const QString local = FvTestCorpusDir() + QStringLiteral("/national/fatturapa-gobl/schemas/xmldsig-core.xsd");
    // The KSeF schemas import their shared types from the web; the corpus holds copies.
    const QString ksef = FvTestCorpusDir() + QStringLiteral("/national/ksef-fa3-ksefuj/packages/validator/src/schemas/");
    const QString catalog = FvTestTempDir() + QStringLiteral("/xmldsig-catalog.xml");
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

QHash<QString, QString> NationalSchemaErrors(const TNationalFormat& AFormat, const QStringList& AFiles)
{
  return FvTestXmlSchemaErrors(FvTestCorpusDir() + QLatin1Char('/') + QString::fromLatin1(AFormat.Schema), AFiles,
                               SignatureCatalog());
}

std::unique_ptr<TeiXmlDocument> NationalWriteAndParse(const TNationalFormat& AFormat, const TeiInvoice& AInvoice,
                                                      QStringList* AWarnings, QByteArray* ABytes)
{
  const QByteArray bytes = AFormat.Write(AInvoice, AWarnings)->SaveToBytes(true);
  if (ABytes) *ABytes = bytes;
  return TeiXmlDocument::Parse(bytes);
}
