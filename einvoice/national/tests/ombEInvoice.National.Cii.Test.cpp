// The EN 16931 CII examples converted to each national format and back keep every field both
// carry, give exactly the warnings for what the format cannot carry, and are schema-valid.
#include "einvoice/model/tests/support/ombEInvoice.ModelCompare.h"
#include "einvoice/national/tests/ombEInvoice.National.TestUtil.h"
#include "einvoice/xml/ombEInvoice.Cii.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <gtest/gtest.h>

// Written documents that the national schema refuses because the example's data does not fit
// the format's value rules; the writers never refuse an invoice and leave that to validation.
struct TKnownSchemaError {
  // Must equal TNationalFormat::Name, as the lookup compares the two texts.
  const char* Format;
  // File name without folder; a name starting with '*' stands for all examples of the format.
  const char* File;
  const char* Element;  // the element xmllint names first; null: the format's schema is not checked here
  // For the reader of the table; no check looks at it.
  const char* Why;
};
// A row is an expectation, not a free pass: with an Element given, the schema must still refuse
// the document at that element, so a row that no longer applies makes the test fail and has to go.
// If two rows match one document the later one counts, because the lookup does not stop at the
// first hit.
const TKnownSchemaError kKnownSchemaErrors[] = {
    {"FatturaPA", "CII_example7.xml", "IdTrasmittente", "seller without VAT id and tax number"},
    {"FatturaPA", "CII_business_example_Z.xml", "Quantita", "negative quantity; FatturaPA has none"},
    {"FatturaPA", "CII_example2.xml", "Quantita", "negative quantity"},
    {"FatturaPA", "CII_business_example_01.xml", "Quantita", "negative quantity"},
    {"FatturaPA", "CII-BR-CO-10-RoundingIssue.xml", "Quantita", "negative quantity"},
    {"FatturaPA", "CII_example5.xml", "IBAN", "account id 'A' is no IBAN"},
    {"FatturaPA", "CII_example1.xml", "IBAN", "IBAN written with blanks"},
    {"FatturaPA", "XRechnung-O.xml", "Telefono", "phone 'XX' shorter than 5 characters"},
    {"Facturae", "XRechnung-O.xml", "IBAN", "account id shorter than 5 characters"},
    {"Facturae", "CII-BR-CO-10-RoundingIssue.xml", "IBAN", "account id shorter than 5 characters"},
    {"Facturae", "CII_example2.xml", "BIC", "8-character BIC; Facturae asks for 11"},
    {"Facturae", "CII_example7.xml", "BIC", "8-character BIC"},
    {"Facturae", "CII_example9.xml", "BIC", "8-character BIC"},
    {"Facturae", "CII_business_example_01.xml", "BIC", "8-character BIC"},
    {"Facturae", "CII_example6.xml", "Province", "buyer abroad without post code and town"},
    {"EbInterface", "CII-BR-CO-10-RoundingIssue.xml", "BIC", "BIC 'BIC' is no BIC"},
    {"EbInterface", "CII_business_example_01.xml", "AccountingArea", "buyer accounting reference beyond 20 characters"},
    {"EbInterface", "CII_example2.xml", "AccountingArea", "buyer accounting reference beyond 20 characters"},
    // Every example's seller is foreign; KSeF takes only a Polish NIP. The KSeF tests check these
    // examples with a Polish seller instead.
    {"KSeF", "*", nullptr, "foreign seller"},
};

class EiNationalFromCiiTest : public testing::TestWithParam<TNationalFormat> {};

// Reads each CII example, sends it through the national format as text and compares the two
// models. Problems are gathered in one list and reported together at the end, so a single bad
// example does not hide the others. Schema validation comes after the loop, in one call for all
// written documents.
TEST_P(EiNationalFromCiiTest, KeepsWhatBothCarryAndWarnsAboutTheRest)
{
  const TNationalFormat& format = GetParam();
  const QDir dir(FvTestCorpusDir() + QStringLiteral("/en16931-cen/cii/examples"));
  const QStringList names = dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(names.isEmpty());
  QStringList failures, outputs;
  QHash<QString, QString> sourceOf;
  const QString outDir = FvTestTempDir();
  for (const QString& name : names) {
    try {
      const auto expected = EiReadCii(*TeiXmlDocument::Parse(FvTestReadFile(dir.filePath(name))));
      QStringList warnings;
      QByteArray bytes;
      // Reads from the parsed text and not from the tree the writer built, so errors in saving or
      // escaping show up as well. The same call fills warnings and bytes.
      const auto second = format.Read(*NationalWriteAndParse(format, *expected, &warnings, &bytes));
      // Has to be asked before NationalChangeAsWritten alters the invoice: that call takes out
      // what the format cannot carry, and these are the very fields the warnings are about.
      QStringList want = format.ExpectedWarnings(*expected);
      // ExpectedWarnings promises no order, so both lists are sorted. Comparing whole lists also
      // catches a warning given twice.
      want.sort();
      warnings.sort();
      if (warnings != want)
        failures << name + QStringLiteral(": warnings ") + warnings.join(u'|') + QStringLiteral(" instead of ") + want.join(u'|');
      // Brings the source invoice to the state the round trip should leave it in; any difference
      // left after this is an error.
      NationalChangeAsWritten(format, *expected, *second);
      const QStringList diff = EiCompareInvoices(*expected, *second);
      if (!diff.isEmpty()) failures << name + QStringLiteral(":\n    ") + diff.join(QStringLiteral("\n    "));
      const QString out = outDir + QLatin1Char('/') + name;
      ASSERT_TRUE(FvTestWriteFile(out, bytes));
      outputs << out;
      // Schema errors are keyed by the written path, so the example's name has to be found again
      // from it.
      sourceOf.insert(out, name);
    } catch (const Exception& e) {
      // An example that cannot be read or written counts as a failure and never reaches outputs,
      // so it is not validated below.
      failures << name + QStringLiteral(": ") + e.Message();
    }
  }
  const QHash<QString, QString> errors = NationalSchemaErrors(format, outputs);
  for (const QString& out : outputs) {
    const QString name = sourceOf.value(out);
    const TKnownSchemaError* known = nullptr;
    for (const TKnownSchemaError& k : kKnownSchemaErrors)
      if (QLatin1StringView(k.Format) == QLatin1StringView(format.Name) && (name == QLatin1StringView(k.File) || k.File[0] == '*'))
        known = &k;
    // A row without Element, such as the KSeF one, takes the document out of the schema check; its
    // warnings and model were compared above all the same.
    if (known && !known->Element) continue;
    // A document without an entry gives an empty text, which means valid.
    const QString error = errors.value(out);
    if (!known && !error.isEmpty()) failures << name + QStringLiteral(" written: ") + error;
    // For CII_example5.xml as FatturaPA the error must contain "element IBAN:". A valid document
    // fails here too, since an empty text does not contain it. The colon keeps a longer element
    // name that merely starts the same from matching.
    if (known && !error.contains(QStringLiteral("element %1:").arg(QLatin1StringView(known->Element))))
      failures << name + QStringLiteral(" written: expected the schema to refuse ") + QLatin1StringView(known->Element) +
                      QStringLiteral(", got: ") + (error.isEmpty() ? QStringLiteral("valid") : error);
  }
  // An entry under the empty key belongs to no document. The loop above looks up written paths and
  // would miss it, and the documents would then pass as valid.
  if (errors.contains(QString())) failures << errors.value(QString());
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures in " << names.size() << " documents:\n"
                                  << failures.join(QLatin1Char('\n')).toStdString();
}

// The format name becomes the last part of the test name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cii, EiNationalFromCiiTest, testing::ValuesIn(NationalFormats()),
                         [](const auto& I) { return std::string(I.param.Name); });
