// The national formats in the format registry, and the helpers they share.
#include "einvoice/national/ombEInvoice.National.h"

#include "einvoice/xml/ombEInvoice.Formats.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

// The registry is shared state outside the fixture, so TearDown puts empty functions in place of
// the reader and writer of each format named there. A format added to EiRegisterNationalFormats
// needs its line there too, or it stays registered for tests that run later in the same process.
class EiNationalRegistryTest : public testing::Test {
protected:
  void SetUp() override { EiRegisterNationalFormats(); }
  void TearDown() override
  {
    EiRegisterFormat(esFatturaPA, {}, {});
    EiRegisterFormat(esFacturae, {}, {});
    EiRegisterFormat(esIsdoc, {}, {});
    EiRegisterFormat(esFinvoice, {}, {});
    EiRegisterFormat(esOioubl, {}, {});
    EiRegisterFormat(esEbInterface, {}, {});
    EiRegisterFormat(esKSeF, {}, {});
  }
};

// Profile selects what to write, Syntax is what detection must find in the result; the two are
// separate enumerations, as epOioubl21 and esOioubl show.
struct TRegistryCase {
  const char* Name;
  const char* Sample;  // below the corpus folder
  TeiProfile Profile;
  TeiSyntax Syntax;
};

// Uses WithParamInterface and not TestWithParam, because the base fixture already derives from
// testing::Test and a second Test base would be ambiguous.
class EiNationalRegistryRoundTest : public EiNationalRegistryTest, public testing::WithParamInterface<TRegistryCase> {};

// Goes through the general entry points, with no direct call to a national reader or writer, so it
// fails if a format is registered wrongly even when its own functions work.
TEST_P(EiNationalRegistryRoundTest, ReadsAndWritesThroughTheRegistry)
{
  const TRegistryCase& c = GetParam();
  const auto inv = EiReadInvoiceBytes(FvTestReadFile(FvTestCorpusDir() + u'/' + QString::fromLatin1(c.Sample)));
  ASSERT_FALSE(inv->Lines().empty());
  // A marker that no profile uses. Writing must replace it in the output by the profile's
  // specification and still leave the caller's invoice as it was; the checks below look at both
  // sides.
  inv->Specification = QStringLiteral("own");
  QStringList notes;
  const QByteArray bytes = EiWriteInvoiceBytes(*inv, c.Profile, &notes);
  EXPECT_EQ(inv->Specification, QStringLiteral("own"));
  const auto doc = TeiXmlDocument::Parse(bytes);
  // Detection has to recognise the written bytes before EiReadInvoice can find the right reader
  // for them.
  EXPECT_EQ(EiDetectSyntax(doc.get()), c.Syntax);
  const auto again = EiReadInvoice(*doc);
  EXPECT_EQ(again->Id, inv->Id);
  EXPECT_EQ(again->Specification, EiProfileInfo(c.Profile).Specification);
}

const TRegistryCase kRegistryCases[] = {
    {"FatturaPA", "national/fatturapa-gobl/test/data/fatturapa.gobl/invoice-simple.xml", epFatturaPA, esFatturaPA},
    {"Facturae", "national/facturae-gobl/test/data/out/invoice-vat.xml", epFacturae, esFacturae},
    {"Isdoc", "national/isdoc/test/example1.isdoc", epIsdoc, esIsdoc},
    {"Finvoice", "national/finvoice-gobl/invoice.xml", epFinvoice, esFinvoice},
    {"Oioubl", "national/oioubl-gobl/examples/out/invoice.xml", epOioubl21, esOioubl},
};
INSTANTIATE_TEST_SUITE_P(National, EiNationalRegistryRoundTest, testing::ValuesIn(kRegistryCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// What follows the last dot of the file name counts, with its case kept. A dot in a folder name is
// no extension, and a trailing dot gives an empty text.
TEST(EiNationalUtilTest, FileExtension)
{
  EXPECT_EQ(EiNationalFileExtension(QStringLiteral("a.b.PDF")), QStringLiteral("PDF"));
  EXPECT_EQ(EiNationalFileExtension(QStringLiteral("dir.x/name")), QString());
  EXPECT_EQ(EiNationalFileExtension(QStringLiteral("name")), QString());
  EXPECT_EQ(EiNationalFileExtension(QStringLiteral("name.")), QString());
}

// The second argument is the fallback position and the third the highest number allowed. A text
// that is a whole number from 1 to that limit comes back unchanged, leading zeros included
// ("0010"); anything else gives the position, so "10000" with 3 and 9999 becomes "3".
TEST(EiNationalUtilTest, LineNumberKeepsWholeNumbersInRange)
{
  EXPECT_EQ(EiNationalLineNumber(QStringLiteral("0010"), 1, 9999), QStringLiteral("0010"));
  EXPECT_EQ(EiNationalLineNumber(QStringLiteral("10000"), 3, 9999), QStringLiteral("3"));
  EXPECT_EQ(EiNationalLineNumber(QStringLiteral("0"), 3, 9999), QStringLiteral("3"));
  EXPECT_EQ(EiNationalLineNumber(QStringLiteral("A1"), 4, 9999), QStringLiteral("4"));
  EXPECT_EQ(EiNationalLineNumber(QString(), 5, 9999), QStringLiteral("5"));
  EXPECT_EQ(EiNationalLineNumber(QStringLiteral("-1"), 6, 9999), QStringLiteral("6"));
}

// 200 bytes make 67 groups of 4, that is 268 characters, long enough for an encoder that wraps
// lines to show itself. Decoding must skip a line break set in the middle, but a padding sign
// between characters ("a=b") makes the input invalid and gives an empty result.
TEST(EiNationalUtilTest, Base64OnOneLineAndLenientBack)
{
  const QByteArray data(200, 'x');
  const QString text = EiNationalBase64(data);
  EXPECT_FALSE(text.contains(u'\n'));
  EXPECT_EQ(EiNationalDecodeBase64(text.left(60) + QStringLiteral("\r\n") + text.mid(60)), data);
  EXPECT_TRUE(EiNationalDecodeBase64(QStringLiteral("a=b")).isEmpty());
}
