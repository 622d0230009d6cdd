// The validator's metadata checks: well-formedness, the xpacket header, pdfaid against the
// flavour, extension schemas, the PDF/A-1 Info agreement and the PDF/A-4 Info dictionary.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"

#include <gtest/gtest.h>

namespace {

// Here XmpIsWellFormed judges a bare string. Further down, Pdfaid and Packet build a whole packet,
// DocWithXmp hangs it on the catalog, MetadataIssues runs the metadata check and Rules joins the
// findings into one string, so those comparisons fail on an extra, missing or reordered finding.
struct TWellFormedCase { const char* Name; const char* Xmp; bool Expected; };
class PdfAXmpWellFormedTest : public testing::TestWithParam<TWellFormedCase> {};
TEST_P(PdfAXmpWellFormedTest, Judges)
{
  EXPECT_EQ(XmpIsWellFormed(QString::fromUtf8(GetParam().Xmp)), GetParam().Expected);
}
// Tags inside comments, processing instructions, CDATA sections and quoted values must not count
// as open or close tags. In UnclosedComment and UnclosedQuote the closing tag is swallowed by the
// open construct, so the text must be judged false.
const TWellFormedCase kWellFormedCases[] = {
    {"Balanced", "<a><b x='1'/><c>t</c></a>", true},
    {"CommentWithTags", "<a><!-- <b> </c> --></a>", true},
    {"PiWithTag", "<?xpacket begin='<x>'?><a></a>", true},
    {"CdataWithTag", "<a><![CDATA[ <b> ]]></a>", true},
    {"QuotedGreater", "<a t=\"x>y\"></a>", true},
    {"LeftOpen", "<a><b></b>", false},
    {"ExtraClose", "<a></a></b>", false},
    {"Mismatch", "<a></b>", false},
    {"UnclosedComment", "<a><!-- </a>", false},
    {"UnclosedQuote", "<a t=\"x></a>", false},
    {"LineBreakBeforeAttribute", "<a\nt='1'></a>", false},
};
// The case name becomes part of the test name, so it has to be unique within its table and may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAXmpWellFormedTest, testing::ValuesIn(kWellFormedCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// AHeader replaces only the opening xpacket instruction. The closing one keeps its bytes
// attribute, so each packet that passes without findings also shows that bytes is not reported
// there.
QString Packet(const QString& ABody, const char* AHeader = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>")
{
  return QString::fromLatin1(AHeader) +
         QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">") +
         ABody + QStringLiteral("</rdf:RDF></x:xmpmeta><?xpacket end='w' bytes='10'?>");
}

// A null part or conformance leaves the attribute out instead of writing an empty one. AExtra
// lands inside the tag, just before its end, so it must be attribute text that begins with a
// blank.
QString Pdfaid(const char* APart, const char* AConformance, const char* AExtra = "")
{
  QString d = QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"");
  if (APart) d += QStringLiteral(" pdfaid:part=\"%1\"").arg(QLatin1String(APart));
  if (AConformance) d += QStringLiteral(" pdfaid:conformance=\"%1\"").arg(QLatin1String(AConformance));
  return d + QLatin1String(AExtra) + QStringLiteral("/>");
}

// Only a null string leaves /Metadata out. An empty string that is not null would still attach a
// stream, one without content.
std::unique_ptr<TpdfDocument> DocWithXmp(const QString& AXmp)
{
  auto doc = std::make_unique<TpdfDocument>();
  doc->InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  if (!AXmp.isNull()) {
    auto s = std::make_unique<TpdfStream>(nullptr, AXmp.toUtf8());
    doc->Catalog()->Put(QStringLiteral("Metadata"), PdfAddRef(*doc, std::move(s)));
  }
  return doc;
}

// Runs CheckMetadata alone instead of PdfAValidate, so findings about the trailer or the objects
// cannot mix into the expected rule strings. The findings are returned by value and outlive the
// local validator.
std::vector<TpdfAIssue> MetadataIssues(TpdfDocument& ADoc, const char* AFlavour)
{
  TpdfAFlavour f;
  EXPECT_TRUE(TpdfAFlavour::TryParse(QString::fromLatin1(AFlavour), f));
  TValidator v(ADoc, f);
  v.CheckMetadata();
  return v.Issues();
}

// Keeps the order of the findings but drops their Count, so a merged finding shows up once.
// Without findings the result is empty, which compares equal to QString().
QString Rules(const std::vector<TpdfAIssue>& AIssues)
{
  QStringList out;
  for (const TpdfAIssue& i : AIssues) out << i.Rule();
  return out.join(u' ');
}

struct TIdCase { const char* Name; const char* Part; const char* Conformance; const char* Extra; const char* Flavour; const char* Rules; };
class PdfAIdentificationTest : public testing::TestWithParam<TIdCase> {};
TEST_P(PdfAIdentificationTest, Judges)
{
  const TIdCase& c = GetParam();
  auto doc = DocWithXmp(Packet(Pdfaid(c.Part, c.Conformance, c.Extra)));
  EXPECT_EQ(Rules(MetadataIssues(*doc, c.Flavour)), QString::fromLatin1(c.Rules));
}
// A claim above the checked level passes, one below does not: U is fine for 2b but gives 6.6.4-3
// for 2a. Part 1 has no level U, so 1b reports it. The rev attribute is a finding for 2b, while
// part 4 reports its absence as 6.7.3-5. F is refused by plain 4 and accepted by 4f.
const TIdCase kIdCases[] = {
    {"A_Checked2b", "2", "A", "", "2b", ""},
    {"U_Checked2b", "2", "U", "", "2b", ""},
    {"U_Checked2a", "2", "U", "", "2a", "6.6.4-3"},
    {"U_Checked1b", "1", "U", "", "1b", "6.7.11-3"},
    {"LowerB_Checked3b", "3", "b", "", "3b", ""},
    {"WrongPart", "3", "B", "", "2b", "6.6.4-2"},
    {"NoPart", nullptr, "B", "", "2b", "6.6.4-1"},
    {"Rev_Checked2b", "2", "B", " pdfaid:rev=\"2020\"", "2b", "6.6.2.3.1-1 6.6.2.3.1-2"},
    {"Corr_Checked1b", "1", "B", " pdfaid:corr=\"1\"", "1b", "6.7.9-2 6.7.9-3"},
    {"Plain4", "4", nullptr, " pdfaid:rev=\"2020\"", "4", ""},
    {"F_Checked4", "4", "F", " pdfaid:rev=\"2020\"", "4", "6.7.3-3"},
    {"F_Checked4f", "4", "F", " pdfaid:rev=\"2020\"", "4f", ""},
    {"NoRev_Checked4", "4", nullptr, "", "4", "6.7.3-5"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAIdentificationTest, testing::ValuesIn(kIdCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfAMetadata, MissingStreamAndMessages)
{
  auto doc = DocWithXmp(QString());
  const auto issues = MetadataIssues(*doc, "2b");
  // A missing stream yields this one finding and no pdfaid findings after it. ASSERT stops the
  // test here, because issues[0] must not be read from an empty vector.
  ASSERT_EQ(Rules(issues), QStringLiteral("6.6.2.1-1"));
  EXPECT_EQ(issues[0].Message, QStringLiteral("XMP-Metadaten fehlen."));
  auto wrong = DocWithXmp(Packet(Pdfaid("3", "U")));
  // Part and conformance are judged independently: a claim of 3U checked as 2a gives two findings,
  // the part first.
  const auto w = MetadataIssues(*wrong, "2a");
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].Message, QStringLiteral("pdfaid:part ist 3, erwartet 2."));
  EXPECT_EQ(w[1].Message, QStringLiteral("pdfaid:conformance ist \"U\", erwartet A."));
}

TEST(PdfAMetadata, XpacketAttributesOnlyInTheHeader)
{
  auto plain = DocWithXmp(Packet(Pdfaid("2", "B")));
  EXPECT_EQ(Rules(MetadataIssues(*plain, "2b")), QString());
  // The two attributes bytes and encoding bring two separate rules. This header also lacks the id
  // attribute, for which no finding is expected.
  auto bytes = DocWithXmp(Packet(Pdfaid("2", "B"), "<?xpacket begin='' bytes=\"1234\" encoding=\"UTF-8\"?>"));
  EXPECT_EQ(Rules(MetadataIssues(*bytes, "2b")), QStringLiteral("6.6.2.1-2 6.6.2.1-3"));
}

TEST(PdfAMetadata, UndeclaredCustomSchema)
{
  // Uses both ways of writing a property, my:a as an attribute and my:b as an element, so that
  // both have to be found.
  const QString custom = QStringLiteral(
      "<rdf:Description rdf:about=\"\" xmlns:my=\"http://example.com/my/\" my:a=\"1\"><my:b>2</my:b></rdf:Description>");
  auto doc = DocWithXmp(Packet(Pdfaid("2", "B") + custom));
  const auto issues = MetadataIssues(*doc, "2b");
  ASSERT_EQ(Rules(issues), QStringLiteral("6.6.2.3.1-1 6.6.2.3.1-2"));
  EXPECT_EQ(issues[0].Message, QStringLiteral("XMP-Eigenschaft ohne Schema-Beschreibung: my:a=\"1\""));
  // The two properties merge into one finding: Count goes up to 2 and the message stays that of
  // the first, my:a.
  EXPECT_EQ(issues[0].Count, 2);
  // Declared through an extension schema: nothing to report.
  const QString declared = QStringLiteral(
      "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
      "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\"><pdfaExtension:schemas><rdf:Bag><rdf:li "
      "rdf:parseType=\"Resource\"><pdfaSchema:namespaceURI>http://example.com/my/</pdfaSchema:namespaceURI>"
      "</rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>");
  // The declaration names just the namespace URI, with no prefix or property list, and that is
  // enough to clear both findings.
  auto ok = DocWithXmp(Packet(Pdfaid("2", "B") + declared + custom));
  EXPECT_EQ(Rules(MetadataIssues(*ok, "2b")), QString());
  // PDF/A-4 has no extension-schema rule.
  EXPECT_EQ(Rules(MetadataIssues(*doc, "4")), QStringLiteral("6.7.3-2 6.7.3-3 6.7.3-5"));
}

TEST(PdfAMetadata, Utf16PacketIsRead)
{
  const QString xmp = Packet(Pdfaid("2", "B"));
  auto doc = std::make_unique<TpdfDocument>();
  // FE FF is the byte order mark of big-endian UTF-16, so the loop below writes the high byte
  // first: "<" becomes 00 3C. DocWithXmp cannot be used here because it encodes as UTF-8.
  QByteArray utf16("\xFE\xFF", 2);
  for (QChar c : xmp) utf16 += char(c.unicode() >> 8), utf16 += char(c.unicode() & 0xFF);
  doc->Catalog()->Put(QStringLiteral("Metadata"), PdfAddRef(*doc, std::make_unique<TpdfStream>(nullptr, utf16)));
  EXPECT_EQ(Rules(MetadataIssues(*doc, "2b")), QString());
}

// ---------------------------------------------------------------- PDF/A-1 Info agreement

QString Xmp1(const QString& AExtra)
{
  // AExtra becomes the content of the second Description, and the dc elements of the cases rely on
  // the prefix declared there. Its CreateDate, 14:07:09 at +01:00, is 13:07:09 UTC.
  return Packet(Pdfaid("1", "B") + QStringLiteral(
                    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmp:CreateDate=\"2024-03-05T14:07:09+01:00\">") +
                AExtra + QStringLiteral("</rdf:Description>"));
}

struct TInfoCase { const char* Name; const char* Key; const char* Value; const char* Extra; const char* Rules; };
class PdfAInfoAgreementTest : public testing::TestWithParam<TInfoCase> {};
TEST_P(PdfAInfoAgreementTest, Judges)
{
  const TInfoCase& c = GetParam();
  auto doc = DocWithXmp(Xmp1(QString::fromUtf8(c.Extra)));
  PdfInfoDict(*doc, true)->Put(QString::fromLatin1(c.Key), TpdfString::FromAscii(QString::fromLatin1(c.Value)));
  EXPECT_EQ(Rules(MetadataIssues(*doc, "1b")), QString::fromLatin1(c.Rules));
}
// Dates are compared as instants: 13:07:09Z equals the XMP date, 13:07:10Z is still accepted and
// 13:07:11Z is not. An unreadable date counts as a difference. Titles are compared with case, and
// an author fits only a creator list with that single entry. The title and author cases have no
// CreationDate in Info, so a date found only in the XMP is not reported.
const TInfoCase kInfoCases[] = {
    {"SameInstantOtherZone", "CreationDate", "D:20240305130709Z", "", ""},
    {"OneSecondApart", "CreationDate", "D:20240305130710Z", "", ""},
    {"TwoSecondsApart", "CreationDate", "D:20240305130711Z", "", "6.7.3-1"},
    {"UnreadableDate", "CreationDate", "gestern", "", "6.7.3-1"},
    {"TitleInAlt", "Title", "Bericht", "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Bericht</rdf:li></rdf:Alt></dc:title>", ""},
    {"TitleDiffers", "Title", "Bericht", "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">bericht</rdf:li></rdf:Alt></dc:title>", "6.7.3-2"},
    {"TitleMissingInXmp", "Title", "Bericht", "", "6.7.3-2"},
    {"OneAuthor", "Author", "Ann", "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>", ""},
    {"TwoAuthors", "Author", "Ann", "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>", "6.7.3-3"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfAInfoAgreementTest, testing::ValuesIn(kInfoCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------- run and entry points

TEST(PdfAValidate, InvalidFlavourRaises)
{
  // Make does not refuse the pair 2 and E, it returns a flavour that is not valid; the exception
  // comes from PdfAValidate.
  TpdfDocument doc;
  try {
    (void)PdfAValidate(doc, TpdfAFlavour::Make(2, u'E'));
    FAIL() << "no exception";
  } catch (const EpdfError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unbekannte PDF/A-Variante."));
  }
  EXPECT_THROW((void)PdfAValidatePart(doc, 5), EpdfError);
}

TEST(PdfAValidate, Part4InfoDictionary)
{
  auto doc = DocWithXmp(Packet(Pdfaid("4", nullptr, " pdfaid:rev=\"2020\"")));
  // With /PieceInfo in the catalog, an Info dictionary that holds just ModDate passes. The Title
  // added later brings one 6.1.3-5.
  doc->Catalog()->Put(QStringLiteral("PieceInfo"), std::make_unique<TpdfDict>());
  PdfInfoDict(*doc, true)->Put(QStringLiteral("ModDate"), TpdfString::FromAscii(QStringLiteral("D:20240101")));
  // Adds up Count instead of counting entries, because repeated findings are merged. The result is
  // 0 when the rule is absent.
  auto find = [](const std::vector<TpdfAIssue>& AIssues, const char* ARule) {
    int n = 0;
    for (const TpdfAIssue& i : AIssues) n += i.Rule() == QLatin1String(ARule) ? i.Count : 0;
    return n;
  };
  auto issues = PdfAValidate(*doc, TpdfAFlavour::Make(4, QChar()));
  EXPECT_EQ(find(issues, "6.1.3-4") + find(issues, "6.1.3-5"), 0);
  PdfInfoDict(*doc, false)->PutText(QStringLiteral("Title"), QStringLiteral("T"));
  issues = PdfAValidate(*doc, TpdfAFlavour::Make(4, QChar()));
  EXPECT_EQ(find(issues, "6.1.3-5"), 1);
  // Limits of earlier parts are not reported for PDF/A-4.
  doc->Catalog()->PutText(QStringLiteral("Long"), QString(40000, u'x'));
  EXPECT_EQ(find(PdfAValidate(*doc, TpdfAFlavour::Make(4, QChar())), "6.1.13-3"), 0);
  // The same document under 2b does report the string, so the zero above comes from the flavour
  // and not from a string that was never reached.
  EXPECT_EQ(find(PdfAValidate(*doc, TpdfAFlavour::Make(2, u'B')), "6.1.13-3"), 1);
}

TEST(PdfAValidate, PartTakesClaimedFlavourOfThatPart)
{
  auto doc = DocWithXmp(Packet(Pdfaid("2", "B")));
  // Validated as 3B: the claim of part 2 is not used, so the part differs.
  bool partFinding = false;
  for (const TpdfAIssue& i : PdfAValidatePart(*doc, 3)) partFinding |= i.Rule() == QLatin1String("6.6.4-2");
  EXPECT_TRUE(partFinding);
  auto claimsA = DocWithXmp(Packet(Pdfaid("2", "U")));
  // Validated as the claimed 2U, so conformance U fits.
  for (const TpdfAIssue& i : PdfAValidatePart(*claimsA, 2)) EXPECT_NE(i.Clause, QStringLiteral("6.6.4"));
}

TEST(PdfAValidate, ForUAReportsOnlyUAClauses)
{
  auto doc = DocWithXmp(QString());
  const auto issues = PdfAValidateForUA(*doc);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].Rule(), QStringLiteral("7.1-8"));
}

}  // namespace
