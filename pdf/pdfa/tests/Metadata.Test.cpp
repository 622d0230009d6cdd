// Document metadata: date conversions, XML escaping, the XMP text search, the generated packet
// (checked with xmllint) and reading and writing documents (checked with qpdf and pdfinfo).
#include "pdf/pdfa/Folvane.Metadata.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "platform/rtl/FvRtl.DateTime.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Builds a day count from calendar fields. An impossible date marks the running test as failed but
// does not stop it.
double Dt(int Y, int M, int D, int h = 0, int n = 0, int s = 0)
{
  double v = 0;
  EXPECT_TRUE(FvEncodeDateTime(Y, M, D, h, n, s, v));
  return v;
}

// Comparing text with milliseconds avoids comparing fractions of a day as floating-point numbers
// and makes a failure readable.
QString Iso(double AValue)
{
  return FvDateTimeToQt(AValue).toString(Qt::ISODateWithMs);
}

// ---------------------------------------------------------------- dates

struct TPdfDateCase { const char* Name; const char* Text; const char* Expected; };
// A null Expected marks a text that must be refused; otherwise it is the UTC time in the form Iso
// gives.
class PdfDateToDateTimeTest : public testing::TestWithParam<TPdfDateCase> {};
TEST_P(PdfDateToDateTimeTest, ReadsToUtc)
{
  // The start value -1 shows on refusal that the routine leaves its output alone.
  double v = -1;
  const bool ok = PdfDateToDateTime(QString::fromUtf8(GetParam().Text), v);
  if (!GetParam().Expected) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(v, -1);
    return;
  }
  ASSERT_TRUE(ok);
  EXPECT_EQ(Iso(v), QString::fromLatin1(GetParam().Expected));
}
// The offset is taken off the written time to reach UTC: 14:07:09+01'00' is 13:07:09, and
// 14:07:09-05'30' is 19:37:09. The year needs four digits; missing fields and the non-digit month
// "xx" fall back to 1 for month and day and 0 for the time, while the day after "xx" is still
// read. Digits out of range are refused, not carried over: hour 24 does not become the next day.
const TPdfDateCase kPdfDateCases[] = {
  {"PlusOffset", "D:20240305140709+01'00'", "2024-03-05T13:07:09.000Z"},
  {"MinusOffsetNoPrefix", "20240305140709-05'30'", "2024-03-05T19:37:09.000Z"},
  {"OffsetAcrossMidnight", "D:20240101003000+02'00'", "2023-12-31T22:30:00.000Z"},
  {"Zulu", " D:20240305140709Z ", "2024-03-05T14:07:09.000Z"},
  {"YearOnly", "D:2024", "2024-01-01T00:00:00.000Z"},
  {"NoZoneAsWritten", "D:199812231952", "1998-12-23T19:52:00.000Z"},
  {"NonDigitFieldTakesDefault", "D:2024xx05", "2024-01-05T00:00:00.000Z"},
  {"TooShort", "D:202", nullptr},
  {"MonthThirteen", "D:20241305", nullptr},
  {"ThirtiethFebruary", "D:20240230", nullptr},
  {"HourTwentyFour", "D:2024030524", nullptr},
  {"YearZero", "D:0000", nullptr},
  {"Empty", "", nullptr},
};
// The Name of a case becomes part of the test name, so it must be unique in its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfDateToDateTimeTest, testing::ValuesIn(kPdfDateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfDates, WritesPdfAndXmpForms)
{
  const double v = Dt(2024, 3, 5, 13, 7, 9);
  EXPECT_EQ(DateTimeToPdfDate(v), QStringLiteral("D:20240305130709Z"));
  EXPECT_EQ(DateTimeToXmpDate(v), QStringLiteral("2024-03-05T13:07:09Z"));
  // Before 30 December 1899 the day count is negative and the time still positive.
  const double old = Dt(1850, 6, 1, 18, 0, 0);
  // 1 June 1850 lies 18109 days before day 0. The exact comparison after the round trip shows that
  // neither direction loses or shifts the time on the negative side.
  EXPECT_LT(old, 0);
  EXPECT_EQ(DateTimeToPdfDate(old), QStringLiteral("D:18500601180000Z"));
  double back = 0;
  ASSERT_TRUE(PdfDateToDateTime(DateTimeToPdfDate(old), back));
  EXPECT_EQ(back, old);
  EXPECT_EQ(FvDateTimeFromQt(QDateTime(QDate(2024, 3, 5), QTime(13, 7, 9), Qt::UTC)), v);
}

// As for the PDF dates, a null Expected marks a text to refuse; here the output value is not
// checked in that case.
struct TXmpDateCase { const char* Name; const char* Text; const char* Expected; };
class XmpDateToDateTimeTest : public testing::TestWithParam<TXmpDateCase> {};
TEST_P(XmpDateToDateTimeTest, ReadsIso8601ToUtc)
{
  double v = 0;
  const bool ok = XmpDateToDateTime(QString::fromLatin1(GetParam().Text), v);
  if (!GetParam().Expected) {
    EXPECT_FALSE(ok);
    return;
  }
  ASSERT_TRUE(ok);
  EXPECT_EQ(Iso(v), QString::fromLatin1(GetParam().Expected));
}
// A time without a zone counts as UTC, and the fraction is read as a decimal, so .25 is 250
// milliseconds. Blanks around the text are accepted, but any other character left after the zone
// refuses the whole text.
const TXmpDateCase kXmpDateCases[] = {
  {"Zulu", "2024-03-05T13:07:09Z", "2024-03-05T13:07:09.000Z"},
  {"Offset", "2024-03-05T14:07:09+01:00", "2024-03-05T13:07:09.000Z"},
  {"NegativeOffset", "2024-03-05T14:07:09-05:30", "2024-03-05T19:37:09.000Z"},
  {"Fraction", "2024-03-05T13:07:09.25Z", "2024-03-05T13:07:09.250Z"},
  {"MinutesOnly", "2024-03-05T13:07Z", "2024-03-05T13:07:00.000Z"},
  {"NoZoneIsUtc", "2024-03-05T13:07:09", "2024-03-05T13:07:09.000Z"},
  {"DateOnly", " 2024-03-05 ", "2024-03-05T00:00:00.000Z"},
  {"YearOnly", "2024", "2024-01-01T00:00:00.000Z"},
  {"BadMonth", "2024-13-01", nullptr},
  {"TrailingText", "2024-03-05T13:07:09Zx", nullptr},
  {"NotADate", "gestern", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, XmpDateToDateTimeTest, testing::ValuesIn(kXmpDateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- XML text

TEST(PdfXmlText, EscapeAndUnescape)
{
  // The apostrophe stays as it is, while the double quote is escaped, so the result fits into an
  // attribute that is written in double quotes.
  EXPECT_EQ(XmlEscape(QStringLiteral("A & B <C> \"q\" 'a'")), QStringLiteral("A &amp; B &lt;C&gt; &quot;q&quot; 'a'"));
  EXPECT_EQ(XmpUnescape(XmlEscape(QStringLiteral("A & B <C>"))), QStringLiteral("A & B <C>"));
}

struct TUnescapeCase { const char* Name; const char* Text; const char* Expected; };
class XmlUnescapeTest : public testing::TestWithParam<TUnescapeCase> {};
TEST_P(XmlUnescapeTest, Decodes)
{
  EXPECT_EQ(XmpUnescape(QString::fromUtf8(GetParam().Text)), QString::fromUtf8(GetParam().Expected));
}
// These cases fix the order of decoding. Numeric references go first and their result is read
// again for names, so "&#38;lt;" passes through "&lt;" to "<". Among the names the ampersand goes
// last, so "&amp;lt;" stops at "&lt;". A reference that cannot be read, or that names a surrogate
// or a value above 10FFFF, stays as text, and the scan resumes inside it: in "&#65 &#66;" the
// second one is still decoded.
const TUnescapeCase kUnescapeCases[] = {
  {"HexAndDecimal", "&#x41;&#66;", "AB"},
  {"Astral", "&#x1F600;!", "\xF0\x9F\x98\x80!"},
  {"SurrogateStays", "&#xD800;", "&#xD800;"},
  {"UnreadableStays", "&#abc;", "&#abc;"},
  {"TooLargeStays", "&#x110000;", "&#x110000;"},
  {"NegativeStays", "&#-5;", "&#-5;"},
  {"UnreadableRunsToNextSemicolon", "&#65 &#66;", "&#65 B"},
  {"NoSemicolonStopsScan", "&#66;&#65", "B&#65"},
  {"BadThenGood", "&#z;&#67;", "&#z;C"},
  {"Entities", "&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
  {"AmpersandDecodedOnce", "&amp;lt;", "&lt;"},
  {"ReferenceMakingAmpersand", "&#38;lt;", "<"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, XmlUnescapeTest, testing::ValuesIn(kUnescapeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- finding a property

struct TXmpValueCase { const char* Name; const char* Xmp; const char* QName; const char* Expected; };
// XmpValue searches the text and does not parse XML, so the cases may be fragments with undeclared
// prefixes.
class XmpValueTest : public testing::TestWithParam<TXmpValueCase> {};
TEST_P(XmpValueTest, FindsThePropertyByText)
{
  EXPECT_EQ(TpdfMetadata::XmpValue(QString::fromUtf8(GetParam().Xmp), QString::fromLatin1(GetParam().QName)),
            QString::fromUtf8(GetParam().Expected));
}
// An element's content is trimmed, an attribute's is not; both are unescaped. In a list the first
// rdf:li counts, even when a later one is marked x-default. The name must match in full, so
// dc:titleX does not hide a dc:title behind it. Whatever cannot be read gives an empty string,
// including a name that ends the text with nothing behind it.
const TXmpValueCase kXmpValueCases[] = {
  {"Element", "<pdfaid:part>3</pdfaid:part>", "pdfaid:part", "3"},
  {"TrimmedAndUnescaped", "<pdf:Producer>\n  A &amp; B </pdf:Producer>", "pdf:Producer", "A & B"},
  {"FirstAltItem",
   "<dc:title><rdf:Alt><rdf:li xml:lang=\"de\">Erster</rdf:li><rdf:li xml:lang=\"x-default\">Zweiter</rdf:li>"
   "</rdf:Alt></dc:title>",
   "dc:title", "Erster"},
  {"ListItemWithoutEnd", "<dc:creator><rdf:Seq><rdf:li>X</rdf:Seq></dc:creator>", "dc:creator", ""},
  {"LongerNamePassedOver", "<dc:titleX>no</dc:titleX><dc:title>yes</dc:title>", "dc:title", "yes"},
  {"Attribute", "<rdf:Description pdfaid:part=\"3\" pdfaid:conformance=\"B\"/>", "pdfaid:part", "3"},
  {"AttributeNotTrimmed", "<rdf:Description pdf:Producer=\" P &amp; Q \"/>", "pdf:Producer", " P & Q "},
  {"EmptyElementNoAttribute", "<pdfaid:part/>", "pdfaid:part", ""},
  {"SingleQuotesNotRead", "<rdf:Description pdfaid:part='3'/>", "pdfaid:part", ""},
  {"NameAtVeryEnd", "<pdfaid:part", "pdfaid:part", ""},
  {"Missing", "<x/>", "dc:title", ""},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, XmpValueTest, testing::ValuesIn(kXmpValueCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- the generated packet

// xmllint's verdict on the text; empty when well-formed.
QString XmlLintErrors(const QString& AXml)
{
  // Without the tool the answer is also empty, so the tests then rest on their other expectations
  // alone.
  if (!FvTestHaveTool(QStringLiteral("xmllint"))) return {};
  const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), {"--noout", "-"}, AXml.toUtf8());
  return r.ExitCode == 0 ? QString() : QString::fromUtf8(r.Stderr + r.Stdout);
}

// Fills every text field with characters that need escaping or could split a value, then checks
// the packet as XML, as text and through XmpValue.
TEST(PdfMetadataXmp, FullPacketIsWellFormedAndReadsBack)
{
  TpdfMetadata m;
  m.Title = QStringLiteral("A & B <C>");
  m.Author = QStringLiteral("Anna \"Ä\" Müller; Bert");
  m.Subject = QStringLiteral("Betreff");
  m.Keywords = QStringLiteral("eins, zwei");
  m.Creator = QStringLiteral("Folvane");
  m.Producer = QStringLiteral("Folvane PDF");
  m.CreationDate = Dt(2024, 3, 5, 13, 7, 9);
  m.ModDate = Dt(2024, 3, 6, 8, 0, 0);
  m.PdfAPart = 3;
  m.PdfAConformance = QStringLiteral("B");
  // Inserted as it stands, without escaping, so it has to be well-formed and bring its own
  // namespace; it lands directly before the closing rdf:RDF tag.
  m.XmpExtra = QStringLiteral("  <rdf:Description rdf:about=\"\" xmlns:fx=\"urn:fx\"><fx:x>1</fx:x></rdf:Description>");
  const QString xmp = m.BuildXmp();
  EXPECT_EQ(XmlLintErrors(xmp), QString());

  EXPECT_TRUE(xmp.contains(QStringLiteral("A &amp; B &lt;C&gt;")));
  EXPECT_TRUE(xmp.contains(QStringLiteral("   <xmp:CreateDate>2024-03-05T13:07:09Z</xmp:CreateDate>\n")));
  // The metadata date is taken from ModDate, not from the clock, so the same fields give the same
  // value.
  EXPECT_TRUE(xmp.contains(QStringLiteral("<xmp:MetadataDate>2024-03-06T08:00:00Z</xmp:MetadataDate>")));
  EXPECT_TRUE(xmp.contains(QStringLiteral("<fx:x>1</fx:x></rdf:Description>\n </rdf:RDF>")));
  EXPECT_TRUE(xmp.startsWith(QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n")));
  // The thousand blanks are room in which a later writer can change the packet without moving
  // other bytes; "w" marks it as writable.
  EXPECT_TRUE(xmp.endsWith(QStringLiteral("</x:xmpmeta>\n") + QString(1000, u' ') +
                           QStringLiteral("\n<?xpacket end=\"w\"?>")));
  EXPECT_FALSE(xmp.contains(QStringLiteral("pdfaid:rev")));

  EXPECT_EQ(TpdfMetadata::XmpValue(xmp, QStringLiteral("dc:title")), m.Title);
  // XmpValue returns only the first list item, so this also shows that the author is one item and
  // is not split at the semicolon.
  EXPECT_EQ(TpdfMetadata::XmpValue(xmp, QStringLiteral("dc:creator")), m.Author);
  EXPECT_EQ(TpdfMetadata::XmpValue(xmp, QStringLiteral("pdfaid:conformance")), QStringLiteral("B"));
}

// Schema and Rev tell whether the packet must declare the PDF/UA extension schema and carry the
// pdfaid:rev element.
struct TIdCase { const char* Name; int PdfA; const char* Conformance; int PdfUA; bool Schema; bool Rev; };
class PdfMetadataIdentificationTest : public testing::TestWithParam<TIdCase> {};
TEST_P(PdfMetadataIdentificationTest, WritesIdentificationAndSchema)
{
  TpdfMetadata m;
  m.PdfAPart = GetParam().PdfA;
  m.PdfAConformance = QString::fromLatin1(GetParam().Conformance);
  m.PdfUAPart = GetParam().PdfUA;
  const QString xmp = m.BuildXmp();
  EXPECT_EQ(XmlLintErrors(xmp), QString());
  EXPECT_EQ(xmp.contains(QStringLiteral("PDF/UA Universal Accessibility Schema")), GetParam().Schema);
  EXPECT_EQ(xmp.contains(QStringLiteral("<pdfaid:rev>2020</pdfaid:rev>")), GetParam().Rev);
  // An empty conformance must leave the property out altogether, not write an empty element.
  EXPECT_EQ(xmp.contains(QStringLiteral("pdfaid:conformance")), *GetParam().Conformance != 0);
  EXPECT_EQ(xmp.contains(QStringLiteral("<pdfuaid:part>")), GetParam().PdfUA > 0);
}
// The extension schema appears only where PDF/UA meets PDF/A-2; part 4 with PDF/UA and PDF/UA
// alone go without it. The revision belongs to part 4, with or without PDF/UA.
const TIdCase kIdCases[] = {
  {"PdfA4Only", 4, "", 0, false, true},
  {"PdfA2bWithUA", 2, "B", 1, true, false},
  {"PdfA4WithUA", 4, "", 1, false, true},
  {"UAOnly", 0, "", 1, false, false},
  {"Nothing", 0, "", 0, false, false},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfMetadataIdentificationTest, testing::ValuesIn(kIdCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfUAExtensionSchema, InsertsIntoAnExistingBagOnce)
{
  const QString ua = QStringLiteral("<pdfuaid:part xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">1</pdfuaid:part>");
  const QString withBag = QStringLiteral("<rdf:RDF><pdfaExtension:schemas><rdf:Bag><rdf:li>old</rdf:li></rdf:Bag>"
                                         "</pdfaExtension:schemas>") + ua + QStringLiteral("</rdf:RDF>");
  // The new entry goes in front of the old one in the bag that is already there, so no second
  // pdfaExtension:schemas element arises.
  const QString once = PdfUAExtensionSchema(withBag);
  EXPECT_TRUE(once.contains(QStringLiteral("<rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>")));
  EXPECT_EQ(PdfUAExtensionSchema(once), once);  // declared: unchanged
  EXPECT_EQ(once.count(QStringLiteral("PDF/UA Universal")), 1);

  // Without the PDF/UA namespace there is nothing to declare, and without a closing rdf:RDF tag
  // there is no place to insert; both texts come back unchanged.
  const QString noNs = QStringLiteral("<rdf:RDF></rdf:RDF>");
  EXPECT_EQ(PdfUAExtensionSchema(noNs), noNs);
  const QString noRdfEnd = QStringLiteral("http://www.aiim.org/pdfua/ns/id/");
  EXPECT_EQ(PdfUAExtensionSchema(noRdfEnd), noRdfEnd);
}

// ---------------------------------------------------------------- documents

// A one-page document saved and opened again, so that it has file bytes.
std::unique_ptr<TpdfDocument> Reopened(TpdfDocument& ADoc)
{
  return TpdfDocument::LoadFromBytes(ADoc.SaveToBytes());
}

std::unique_ptr<TpdfDocument> NewDoc()
{
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect::Create(0, 0, 300, 300));
  return doc;
}

// Puts a packet into the catalog as a new stream object and replaces any reference already there.
// The text is not checked, so tests can store fragments.
void SetXmp(TpdfDocument& ADoc, const QString& AXmp)
{
  auto s = std::make_unique<TpdfStream>(nullptr, AXmp.toUtf8());
  s->Dict()->PutName(QStringLiteral("Type"), QStringLiteral("Metadata"));
  ADoc.Catalog()->Put(QStringLiteral("Metadata"), PdfAddRef(ADoc, std::move(s)));
}

// Checks the source of each field one by one: Title and CreationDate exist in both places and come
// from Info, Author and ModDate fall back to XMP because the Info value is unusable, and the PDF/A
// fields exist only in XMP.
TEST(PdfMetadataLoad, InfoWinsOverXmpAndIdentificationComesFromXmp)
{
  auto doc = NewDoc();
  TpdfDict* info = PdfInfoDict(*doc, true);
  info->PutText(QStringLiteral("Title"), QStringLiteral("Report"));
  info->Put(QStringLiteral("CreationDate"), TpdfString::FromAscii(QStringLiteral("D:20240305140709+01'00'")));
  info->Put(QStringLiteral("ModDate"), TpdfString::FromAscii(QStringLiteral("kaputt")));
  info->PutInt(QStringLiteral("Author"), 5);  // no string: ignored
  SetXmp(*doc, QStringLiteral(
                   "<x:xmpmeta><rdf:RDF>"
                   "<rdf:Description pdfaid:part=\"3\" pdfaid:conformance=\"B\"/>"
                   "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Other</rdf:li></rdf:Alt></dc:title>"
                   "<dc:creator><rdf:Seq><rdf:li>Xmp Autor</rdf:li></rdf:Seq></dc:creator>"
                   "<xmp:CreateDate>2000-01-01T00:00:00Z</xmp:CreateDate>"
                   "<xmp:ModifyDate>2024-04-01T10:00:00+02:00</xmp:ModifyDate>"
                   "<pdfuaid:part>x</pdfuaid:part>"
                   "</rdf:RDF></x:xmpmeta>"));
  const auto reopened = Reopened(*doc);
  TpdfMetadata m;
  // Neither source has keywords, so the value set beforehand must survive: Load does not clear the
  // record first.
  m.Keywords = QStringLiteral("bleibt");
  m.Load(*reopened);
  EXPECT_EQ(m.Title, QStringLiteral("Report"));
  EXPECT_EQ(m.Author, QStringLiteral("Xmp Autor"));
  EXPECT_EQ(m.Keywords, QStringLiteral("bleibt"));
  EXPECT_EQ(Iso(m.CreationDate), QStringLiteral("2024-03-05T13:07:09.000Z"));
  // "kaputt" is no date, so the XMP value is used: 10:00 at +02:00 is 08:00 UTC.
  EXPECT_EQ(Iso(m.ModDate), QStringLiteral("2024-04-01T08:00:00.000Z"));
  EXPECT_EQ(m.PdfAPart, 3);
  EXPECT_EQ(m.PdfAConformance, QStringLiteral("B"));
  // The part "x" is not a number and reads as 0, that is, no PDF/UA claim.
  EXPECT_EQ(m.PdfUAPart, 0);
}

TEST(PdfMetadataLoad, EmptyPartElementGivesZeroAndUndecodablePacketIsIgnored)
{
  auto doc = NewDoc();
  SetXmp(*doc, QStringLiteral("<rdf:RDF><pdfaid:part/><dc:title><rdf:Alt><rdf:li>T</rdf:li></rdf:Alt></dc:title></rdf:RDF>"));
  TpdfMetadata m;
  m.PdfAPart = 2;
  m.Load(*doc);
  // An empty part element still counts as a statement and overwrites the 2. In the second half
  // there is no readable packet, and there the 2 stays.
  EXPECT_EQ(m.PdfAPart, 0);
  EXPECT_EQ(m.Title, QStringLiteral("T"));

  // Corrupt Flate data: the packet counts as missing, nothing raises.
  auto broken = std::make_unique<TpdfStream>(nullptr, QByteArray("not flate"));
  broken->Dict()->PutName(QStringLiteral("Filter"), QStringLiteral("FlateDecode"));
  doc->Catalog()->Put(QStringLiteral("Metadata"), PdfAddRef(*doc, std::move(broken)));
  TpdfMetadata n;
  n.PdfAPart = 2;
  EXPECT_NO_THROW(n.Load(*doc));
  EXPECT_EQ(TpdfMetadata::XmpOf(*doc), QString());
  EXPECT_EQ(n.PdfAPart, 2);
}

TEST(PdfMetadataLoad, NonUtf8PacketReadsOneCharacterPerByte)
{
  auto doc = NewDoc();
  // FC alone is not valid UTF-8. The whole packet is then read one byte per character, which makes
  // it the ü of Latin-1.
  auto s = std::make_unique<TpdfStream>(nullptr, QByteArray("<dc:title>M\xFC" "ller</dc:title>"));
  doc->Catalog()->Put(QStringLiteral("Metadata"), PdfAddRef(*doc, std::move(s)));
  EXPECT_EQ(TpdfMetadata::XmpOf(*doc), QStringLiteral("<dc:title>Müller</dc:title>"));
}

TEST(PdfMetadataSave, ReplacesThePacketInPlaceAndRemovesEmptyFields)
{
  auto doc = NewDoc();
  TpdfMetadata m;
  m.Title = QStringLiteral("Erst");
  m.Save(*doc, false);
  const auto* ref = PdfAs<TpdfRef>(doc->Catalog()->Get(u"Metadata"));
  ASSERT_NE(ref, nullptr);
  // The number is kept because the second Save must reuse the same object; a new one each time
  // would leave the old packet behind in the file.
  const int32_t first = ref->Num();

  m.Title.clear();
  m.Author = QStringLiteral("Zweit");
  m.Save(*doc, false);
  ref = PdfAs<TpdfRef>(doc->Catalog()->Get(u"Metadata"));
  EXPECT_EQ(ref->Num(), first);

  TpdfDict* info = PdfInfoDict(*doc, false);
  ASSERT_NE(info, nullptr);
  // Title was in Info after the first Save, so an emptied field has to be removed, not merely
  // skipped.
  EXPECT_FALSE(info->Has(u"Title"));
  // No date was ever set and the flag is false, so Save writes none.
  EXPECT_FALSE(info->Has(u"CreationDate"));
  EXPECT_FALSE(info->Has(u"ModDate"));
  EXPECT_EQ(info->TextValue(u"Author"), QStringLiteral("Zweit"));
  const QString xmp = TpdfMetadata::XmpOf(*doc);
  EXPECT_FALSE(xmp.contains(QStringLiteral("xmp:CreateDate")));
  EXPECT_FALSE(xmp.contains(QStringLiteral("dc:title")));
  auto* stream = PdfResolveStream(*doc, doc->Catalog()->Get(u"Metadata"));
  EXPECT_EQ(stream->Dict()->NameValue(u"Subtype"), QStringLiteral("XML"));
  // The packet is stored uncompressed, so that programs that search a file for XMP without
  // understanding PDF can find it.
  EXPECT_FALSE(stream->Dict()->Has(u"Filter"));
}

TEST(PdfMetadataSave, UpdatesModificationDateAndFillsCreationDate)
{
  auto doc = NewDoc();
  TpdfMetadata m;
  // A second of slack, in case the stored time is cut to whole seconds.
  const double before = FvDateTimeFromQt(QDateTime::currentDateTimeUtc().addSecs(-1));
  m.Save(*doc, true);
  EXPECT_GE(m.ModDate, before);
  // Save changes the record as well as the document: with the flag set, ModDate becomes the
  // present time, and an unset CreationDate receives the same value.
  EXPECT_EQ(m.CreationDate, m.ModDate);
  double info = 0;
  ASSERT_TRUE(PdfDateToDateTime(PdfInfoDict(*doc, false)->TextValue(u"ModDate"), info));
  EXPECT_TRUE(PdfInfoDict(*doc, false)->TextValue(u"ModDate").endsWith(u'Z'));
}

// A Metadata reference that names no metadata stream must not be overwritten: a broken or
// hostile file pointing it at its own catalog would otherwise lose the catalog, and a number
// far beyond the table would grow the table to that size.
struct THostileRefCase { const char* Name; int32_t Target; };
class PdfMetadataHostileRefTest : public testing::TestWithParam<THostileRefCase> {};
TEST_P(PdfMetadataHostileRefTest, NewObjectInsteadOfOverwriting)
{
  auto doc = NewDoc();
  const int32_t catalogNum = PdfAs<TpdfRef>(doc->Trailer()->Get(u"Root"))->Num();
  // The catalog's number is known only once the document exists, so 0 in the table stands for it.
  const int32_t target = GetParam().Target == 0 ? catalogNum : GetParam().Target;
  doc->Catalog()->PutRef(QStringLiteral("Metadata"), target, 0);
  const int32_t maxBefore = doc->MaxObjectNumber();

  TpdfMetadata m;
  m.Title = QStringLiteral("Sicher");
  m.Save(*doc, false);
  ASSERT_NE(doc->Catalog(), nullptr);
  EXPECT_TRUE(doc->Catalog()->IsType(u"Catalog"));
  EXPECT_EQ(doc->PageCount(), 1);
  // Leaves room for the few objects Save may add, but not for a table stretched to the 2000000000
  // of the second case.
  EXPECT_LE(doc->MaxObjectNumber(), maxBefore + 100);
  // The reference now names another object, and reading back below shows that the new packet
  // really is found through it.
  EXPECT_NE(PdfAs<TpdfRef>(doc->Catalog()->Get(u"Metadata"))->Num(), target);
  TpdfMetadata back;
  back.Load(*Reopened(*doc));
  EXPECT_EQ(back.Title, QStringLiteral("Sicher"));
}
const THostileRefCase kHostileRefCases[] = {
  {"PointsAtCatalog", 0},
  {"FarBeyondTable", 2000000000},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfMetadataHostileRefTest, testing::ValuesIn(kHostileRefCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The saved file is judged by qpdf, pdfinfo and xmllint.
TEST(PdfMetadataSave, SavedFilePassesOutsideTools)
{
  // Both tools are needed for the main checks, while xmllint is optional because XmlLintErrors
  // copes without it.
  if (!FvTestHaveTool(QStringLiteral("qpdf")) || !FvTestHaveTool(QStringLiteral("pdfinfo")))
    FV_TEST_MISSING("qpdf or pdfinfo missing");
  auto doc = NewDoc();
  TpdfMetadata m;
  m.Title = QStringLiteral("Jahresbericht Ä & Ö");
  m.Author = QStringLiteral("Erika Mustermann");
  m.CreationDate = Dt(2024, 3, 5, 13, 7, 9);
  m.Save(*doc, true);
  const QString file = FvTestTempDir() + "/meta.pdf";
  ASSERT_TRUE(FvTestWriteFile(file, doc->SaveToBytes()));

  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {"--check", file});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData() << check.Stderr.constData();
  // The encoding is set so that Ä and Ö arrive as UTF-8 whatever the locale; the blanks after
  // "Title:" below are the column pdfinfo pads to.
  const TFvToolResult info = FvTestRunTool(QStringLiteral("pdfinfo"), {"-enc", "UTF-8", file});
  EXPECT_EQ(info.ExitCode, 0);
  const QString infoText = QString::fromUtf8(info.Stdout);
  EXPECT_TRUE(infoText.contains(QStringLiteral("Title:           Jahresbericht Ä & Ö"))) << infoText.toStdString();
  EXPECT_TRUE(infoText.contains(QStringLiteral("Author:          Erika Mustermann"))) << infoText.toStdString();
  const TFvToolResult meta = FvTestRunTool(QStringLiteral("pdfinfo"), {"-meta", file});
  EXPECT_EQ(XmlLintErrors(QString::fromUtf8(meta.Stdout)), QString());
  // In the raw packet the ampersand is escaped, unlike in the title pdfinfo prints above; C3 84
  // and C3 96 are Ä and Ö in UTF-8.
  EXPECT_TRUE(meta.Stdout.contains("Jahresbericht \xC3\x84 &amp; \xC3\x96"));
}

}  // namespace
