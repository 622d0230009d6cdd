// The self-test's own test data, judged by qpdf, pdftotext, xmllint, Saxon with the CEN rules,
// python-stdnum and pngcheck; and the small window probes.
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/document/FolvaneApp.Document.h"
#include "einvoice/model/ombEInvoice.Model.h"
#include "pdf/annot/Folvane.Annotations.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The directory is a function static, so it is asked for once and later calls share it. Tests rely
// on this: a file written as Temp("layer.pdf") is found again by the same name further down.
QString Temp(const char* AName)
{
  static const QString dir = FvTestTempDir();
  return dir + u'/' + QLatin1String(AName);
}

// The words pdftotext -bbox finds on a page: text and lower-left corner in PDF points.
struct TWord {
  // Kept as it stands between the tags of the -bbox output, so an ampersand would still read as
  // &amp;.
  QString Text;
  double X = 0;
  double Baseline = 0;  // from the bottom, like the writer's y
};
// APage counts from 1 as pdftotext does, while PdfReadAnnotations further down takes page 0 for
// the first page. Passing the same number for -f and -l limits the output to that page, and the
// last "-" sends it to stdout instead of a file.
std::vector<TWord> Words(const QString& APdf, int APage)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pdftotext"), {"-bbox", "-f", QString::number(APage), "-l",
                                                                      QString::number(APage), APdf, "-"});
  std::vector<TWord> out;
  // Three groups are captured: xMin, yMax and the text. yMin and xMax are matched but not kept, so
  // a change to the groups must also change the numbers passed to captured() below.
  const QRegularExpression re(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  for (auto it = re.globalMatch(QString::fromUtf8(r.Stdout)); it.hasNext();) {
    const auto m = it.next();
    // pdftotext measures y from the top of the page, so it is turned over with the A4 height of
    // 841.89 points: a yMax of 101.89 becomes 740. yMax is the lower edge of the word's box and
    // not the true baseline, which is why the checks on it allow 5 or 6 points.
    out.push_back({m.captured(3), m.captured(1).toDouble(), 841.89 - m.captured(2).toDouble()});
  }
  return out;
}

// Compares the whole word including case and punctuation, hence "Markieren." with its full stop.
// The result points into AWords and is valid as long as that vector lives unchanged; with several
// equal words the first one wins, and null means the word is not on the page.
const TWord* Find(const std::vector<TWord>& AWords, const QString& AText)
{
  for (const TWord& w : AWords)
    if (w.Text == AText) return &w;
  return nullptr;
}

}  // namespace

TEST(SelfTestFixtures, TestPdfPassesQpdfAndHasItsTextsInPlaceOracle)
{
  FV_REQUIRE_TOOL("qpdf");
  FV_REQUIRE_TOOL("pdftotext");
  const QString pdf = Temp("test.pdf");
  FvWriteSelfTestPdf(pdf);
  const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {"--check", pdf});
  EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData();
  EXPECT_TRUE(check.Stdout.contains("No syntax or stream encoding errors found"));
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const std::vector<TWord> words = Words(pdf, page);
    const TWord* title = Find(words, QString::number(page));
    // ASSERT and not EXPECT, because the next line dereferences the pointer.
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->Baseline, 770, 6);
    const TWord* folvane = Find(words, QStringLiteral("Folvane"));
    ASSERT_TRUE(folvane);
    EXPECT_NEAR(folvane->X, 72, 1);
    const TWord* search = Find(words, QStringLiteral("Suchwort"));
    const TWord* covered = Find(words, QStringLiteral("Lurchs"));
    // Pages 1 and 3 must carry the search word and page 2 must not; the word to be covered is the
    // exact reverse. A null result is therefore a valid outcome here, and the position is checked
    // just where the word was found.
    EXPECT_EQ(search != nullptr, page != 2);
    EXPECT_EQ(covered != nullptr, page == 2);
    if (search) {
      EXPECT_NEAR(search->Baseline, 740, 5);
    }
    const TWord* mark = Find(words, QStringLiteral("Markieren."));
    ASSERT_TRUE(mark);
    EXPECT_NEAR(mark->Baseline, 700, 5);
  }
  // Plain text mode this time, since -bbox splits the sentence into single words and the check
  // needs it in one piece.
  const TFvToolResult page2 = FvTestRunTool(QStringLiteral("pdftotext"), {"-f", "2", "-l", "2", pdf, "-"});
  EXPECT_TRUE(QString::fromUtf8(page2.Stdout).contains(QStringLiteral("Lurchs 4711 – wird abgedeckt.")));
  // The link of page 1 goes to page 3.
  const std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFile(pdf);
  ASSERT_EQ(doc->PageCount(), 3);
  int links = 0;
  for (const TpdfAnnotation& a : PdfReadAnnotations(*doc, 0))
    if (a.Kind == akLink) ++links;
  EXPECT_EQ(links, 1);
  // The qdf form without object streams leaves the dictionaries readable as text. Counting over
  // the whole file gives 1 as well, so together with the count on page 1 no other page has a link.
  const TFvToolResult qdf = FvTestRunTool(QStringLiteral("qpdf"), {"--qdf", "--object-streams=disable", pdf, "-"});
  EXPECT_EQ(CountOccurrences(QString::fromLatin1(qdf.Stdout), QStringLiteral("/Subtype /Link")), 1);
}

TEST(SelfTestFixtures, HandBuiltPdfsHaveExactOffsetsAndTheirPartsOracle)
{
  FV_REQUIRE_TOOL("qpdf");
  struct TRow { const char* Name; QByteArray Bytes; const char* Needle; };
  const TRow rows[] = {{"layer.pdf", LayerTestPdf(), "/OCProperties"}, {"xfa.pdf", XfaTestPdf(), "/XFA"}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const QByteArray& b = row.Bytes;
    EXPECT_TRUE(b.startsWith("%PDF-1.7\n"));
    // Every cross-reference entry points at its object's header line.
    const qsizetype xref = b.lastIndexOf("\nxref\n") + 1;
    // After the split, entry 0 is "xref", entry 1 is "0 N" and entry 2 belongs to the free object
    // 0. Object i is therefore found at 2 + i, and the loop starts at 1.
    const QList<QByteArray> entries = b.mid(xref).split('\n');
    const int count = entries[1].split(' ')[1].toInt();
    for (int i = 1; i < count; ++i) {
      const QByteArray entry = entries[2 + i];
      // Ten digits of offset, a space, five of generation, a space, the type letter and the CR
      // make 19; the split has already taken the LF.
      ASSERT_EQ(entry.size(), 19) << "20 bytes with CR LF";
      const qsizetype offset = entry.left(10).toLongLong();
      EXPECT_TRUE(b.mid(offset).startsWith(QByteArray::number(i) + " 0 obj\n")) << i;
    }
    const QString file = Temp(row.Name);
    // The files stay in place after the loop, where the checks below open them again by name.
    ASSERT_TRUE(FvTestWriteFile(file, b));
    const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {"--check", file});
    EXPECT_EQ(check.ExitCode, 0) << check.Stdout.constData() << check.Stderr.constData();
    EXPECT_TRUE(check.Stderr.isEmpty()) << "no repair: " << check.Stderr.constData();
    const TFvToolResult json = FvTestRunTool(QStringLiteral("qpdf"), {"--json", file});
    EXPECT_TRUE(json.Stdout.contains(row.Needle));
  }
  EXPECT_TRUE(FvTestRunTool(QStringLiteral("qpdf"), {"--json", Temp("layer.pdf")}).Stdout.contains("Selbsttest-Ebene"));
  // The object number is fixed, so inserting an object before the sixth in XfaTestPdf breaks this
  // check. The filtered data is the stream after decoding.
  const TFvToolResult xfa = FvTestRunTool(QStringLiteral("qpdf"), {"--show-object=6", "--filtered-stream-data", Temp("xfa.pdf")});
  EXPECT_TRUE(xfa.Stdout.contains("<text>Selbsttest-Formular</text>"));
  EXPECT_TRUE(xfa.Stdout.contains("<Kunde>Beispiel AG</Kunde>"));
  // The length counts the content alone, 3 for "q Q", without the line breaks around it. The two
  // spaces after << are what an empty first argument leaves.
  EXPECT_EQ(PdfStream(QString(), QStringLiteral("q Q")), QStringLiteral("<<  /Length 3 >>\nstream\nq Q\nendstream"));
}

TEST(SelfTestFixtures, LayerPdfCentreIsRed)
{
  TfvDocument doc;
  doc.LoadPdf(QStringLiteral("layer.pdf"), LayerTestPdf(), QString());
  EXPECT_TRUE(CenterIsRed(doc));
  TfvDocument xfa;
  xfa.LoadPdf(QStringLiteral("xfa.pdf"), XfaTestPdf(), QString());
  // The counter-example: without it a probe that always answers true would pass.
  EXPECT_FALSE(CenterIsRed(xfa));
}

TEST(SelfTestFixtures, TestInvoiceHasItsTotals)
{
  const std::unique_ptr<TeiInvoice> inv = FvSelfTestInvoice();
  EXPECT_EQ(inv->LineTotal.ToString(2), u"99.00");
  // 18.81 is 19 % of 99.00, and 99.00 + 18.81 gives 117.81. The payable amount equals the total
  // with tax, so nothing is deducted or prepaid.
  EXPECT_EQ(inv->TaxTotal.ToString(2), u"18.81");
  EXPECT_EQ(inv->TaxInclusiveAmount.ToString(2), u"117.81");
  EXPECT_EQ(inv->PayableAmount.ToString(2), u"117.81");
}

TEST(SelfTestFixtures, TestInvoiceXmlPassesSchemaCenRulesAndCheckDigitsOracle)
{
  FV_REQUIRE_TOOL("xmllint");
  const QString xml = Temp("rechnung.xml");
  const QByteArray bytes = FvWriteSelfTestInvoiceXml(xml);
  // The schema and the CEN rules read the file, the check digits further down use the returned
  // bytes. This comparison makes both speak about the same invoice.
  EXPECT_EQ(FvTestReadFile(xml), bytes);
  const QHash<QString, QString> errors = FvTestXmlSchemaErrors(
      QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/schemas/ubl/maindoc/UBL-Invoice-2.1.xsd"), {xml});
  EXPECT_TRUE(errors.isEmpty()) << errors.values().join(u'\n').toStdString();
  // The CEN rules through Saxon: no failed assert of flag fatal.
  const QString saxon = QStringLiteral("/usr/share/java/Saxon-HE.jar");
  const QString xslt = FvTestCorpusDir() + QStringLiteral("/en16931-cen/ubl/xslt/EN16931-UBL-validation.xslt");
  if (!QFile::exists(saxon) || !FvTestHaveTool(QStringLiteral("java"))) FV_TEST_MISSING("Saxon missing");
  if (!QFile::exists(xslt)) FV_TEST_MISSING("CEN rules missing");
  const TFvToolResult svrl = FvTestRunTool(QStringLiteral("java"), {"-cp", saxon, "net.sf.saxon.Transform",
                                                                    "-s:" + xml, "-xsl:" + xslt}, {}, 600000);
  // Exit code 0 says just that the transformation ran. Broken rules are listed in the report on
  // stdout, so the text has to be searched as well.
  ASSERT_EQ(svrl.ExitCode, 0) << svrl.Stderr.constData();
  const QString report = QString::fromUtf8(svrl.Stdout);
  EXPECT_FALSE(report.contains(QStringLiteral("flag=\"fatal\""))) << report.toStdString();
  // Invented party data with valid check digits.
  FV_REQUIRE_TOOL("python3");
  const QString text = QString::fromUtf8(bytes);
  const QString vat = QRegularExpression(QStringLiteral("<cbc:CompanyID>(DE\\d{9})</cbc:CompanyID>")).match(text).captured(1);
  // DE and 20 digits is the full length of a German IBAN, so a cbc:ID of another form is passed
  // over. The first match counts.
  const QString iban = QRegularExpression(QStringLiteral("<cbc:ID>(DE\\d{20})</cbc:ID>")).match(text).captured(1);
  const QString leitweg = QRegularExpression(QStringLiteral("<cbc:BuyerReference>([^<]+)</cbc:BuyerReference>")).match(text).captured(1);
  // captured(1) is empty when a pattern does not match. Stopping here shows the XML instead of a
  // puzzling "False" from Python.
  ASSERT_FALSE(vat.isEmpty() || iban.isEmpty() || leitweg.isEmpty()) << text.toStdString();
  // The three values travel as arguments and not inside the script, so they need no quoting. The
  // hyphens of the buyer reference are taken out before the mod 97-10 check.
  const TFvToolResult py = FvTestRunTool(
      QStringLiteral("/usr/bin/python3"),
      {"-c",
       "import sys\nfrom stdnum.de import vat\nfrom stdnum import iban\nfrom stdnum.iso7064 import mod_97_10\n"
       "print(vat.is_valid(sys.argv[1]), iban.is_valid(sys.argv[2]), mod_97_10.is_valid(sys.argv[3].replace('-', '')))",
       vat, iban, leitweg});
  EXPECT_EQ(py.Stdout.trimmed(), "True True True") << py.Stderr.constData();
}

TEST(SelfTestFixtures, TestImageIsAValidPngWithItsColoursOracle)
{
  FV_REQUIRE_TOOL("pngcheck");
  const QString png = Temp("bild.png");
  FvWriteSelfTestImage(png);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("pngcheck"), {png});
  EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData();
  EXPECT_TRUE(r.Stdout.contains("80x60")) << r.Stdout.constData();
  QImage image(png);
  ASSERT_EQ(image.size(), QSize(80, 60));
  // Pixel (2, 2) lies near the corner and (40, 30) is the centre of 80x60. qRgb sets alpha to 255,
  // so both must also be opaque.
  EXPECT_EQ(image.pixel(2, 2), qRgb(0x12, 0x64, 0xA3));
  EXPECT_EQ(image.pixel(40, 30), qRgb(255, 255, 255));
}

// --- Probes --------------------------------------------------------------------------------------

TEST(SelfTestProbes, ControlTextsAndTrees)
{
  // The root lives on the stack and deletes its children when the test ends, so the bare new calls
  // need no delete.
  QWidget root;
  auto* label = new QLabel(QStringLiteral("Beschriftung"), &root);
  auto* inner = new QWidget(&root);
  auto* edit = new QLineEdit(QStringLiteral("Eingabe"), inner);
  auto* empty = new QLabel(QString(), inner);
  EXPECT_EQ(ControlText(label), u"Beschriftung");
  EXPECT_EQ(ControlText(edit), u"Eingabe");
  EXPECT_EQ(ControlText(inner), QString());
  // The edit is a grandchild of the root, so the search has to go deeper than the direct children.
  EXPECT_TRUE(ControlTreeHasText(&root, QStringLiteral("Eingabe")));
  EXPECT_FALSE(ControlTreeHasText(&root, QStringLiteral("eingabe")));
  EXPECT_FALSE(ControlTreeHasText(&root, QString())) << "an empty text never matches, not even an empty label";
  EXPECT_FALSE(ControlTreeHasText(nullptr, QStringLiteral("x")));
  EXPECT_EQ(ControlText(empty), QString());
}

struct TOccurrence { const char* Name; const char* Text; const char* Part; int Count; };
class SelfTestCountOccurrencesTest : public testing::TestWithParam<TOccurrence> {};
TEST_P(SelfTestCountOccurrencesTest, Counts)
{
  EXPECT_EQ(CountOccurrences(QString::fromUtf8(GetParam().Text), QString::fromUtf8(GetParam().Part)), GetParam().Count);
}
// Matches do not overlap: in "aaaa" the search goes on behind the first "aa" and finds 2, where
// overlapping ones would give 3. An empty part counts as 0.
const TOccurrence kOccurrences[] = {
    {"Overlapping", "aaaa", "aa", 2},
    {"EmptyPart", "abc", "", 0},
    {"None", "abc", "x", 0},
    {"Spread", "a-b-a-b-a", "a", 3},
};
// The Name field becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(SelfTest, SelfTestCountOccurrencesTest, testing::ValuesIn(kOccurrences),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(SelfTestProbes, ListsAndNumbers)
{
  // Case is ignored here, unlike in ControlTreeHasText above.
  EXPECT_TRUE(HasString({QStringLiteral("Eins"), QStringLiteral("Zwei")}, QStringLiteral("zwei")));
  EXPECT_FALSE(HasString({}, QStringLiteral("x")));
  EXPECT_TRUE(SameInts({1, 2}, {1, 2}));
  // Order and length both matter: equal members in another order, or a repeated one, make the
  // lists different.
  EXPECT_FALSE(SameInts({1, 2}, {2, 1}));
  EXPECT_FALSE(SameInts({1}, {1, 1}));
}
