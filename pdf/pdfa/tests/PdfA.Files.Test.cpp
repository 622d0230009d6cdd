// The validator's embedded-file, optional-content and structure rules: language tags and
// MIME types per case, association through AF, embedded documents that must be PDF/A, and
// role maps that loop.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "platform/testing/FvTestUtil.h"

#include <QDirIterator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Each test builds a small document in memory, runs a single check of TValidator on it and
// compares the findings, joined by Rules into one string. That comparison is exact: an additional,
// missing or reordered finding fails the test, and no finding gives an empty string. The fixture
// keeps one document across several Run calls while each Run makes a new validator, so the same
// content can be judged under different flavours. AddFile has to come before Associate, which
// links the specification that AddFile stored.
QString Rules(const TValidator& V)
{
  QStringList out;
  for (const TpdfAIssue& i : V.Issues()) out << i.Rule();
  return out.join(u' ');
}

TpdfAFlavour Flavour(int APart, QChar ALevel) { return TpdfAFlavour::Make(APart, ALevel); }

struct TLangCase { const char* Name; const char* Tag; int Part; bool Valid; };
class PdfALangTest : public testing::TestWithParam<TLangCase> {};
TEST_P(PdfALangTest, JudgesTag)
{
  // An empty document is enough, because the tag is handed straight to the check and only the part
  // varies.
  TpdfDocument doc;
  TValidator v(doc, Flavour(GetParam().Part, u'A'));
  EXPECT_EQ(v.IsValidLangTag(QString::fromLatin1(GetParam().Tag)), GetParam().Valid);
}
// "es-419" changes its verdict with the part: digits in the later piece are refused for part 1 and
// accepted for part 2. The first piece may not hold a digit even in part 3, as "e1-DE" shows.
const TLangCase kLangCases[] = {
    {"GermanGermany", "de-DE", 2, true},     {"English", "en", 1, true},
    {"Underscore", "de_DE", 2, false},       {"TrailingHyphen", "en-", 2, false},
    {"TenLetters", "abcdefghij", 2, false},  {"RegionDigitsPart1", "es-419", 1, false},
    {"RegionDigitsPart2", "es-419", 2, true}, {"DigitFirstPiece", "e1-DE", 3, false},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfALangTest, testing::ValuesIn(kLangCases),
                         [](const auto& I) { return std::string(I.param.Name); });

class PdfAFilesTest : public testing::Test {
protected:
  // A file specification with an embedded stream of the MIME type, in the EmbeddedFiles tree.
  TpdfDict* AddFile(const char* AMime, const QByteArray& AData = "x")
  {
    auto stream = std::make_unique<TpdfStream>(nullptr, AData);
    // An empty AMime leaves Subtype out altogether, so that case tests a missing entry and not an
    // empty name.
    if (*AMime) stream->Dict()->PutName(QStringLiteral("Subtype"), QString::fromLatin1(AMime));
    auto ef = std::make_unique<TpdfDict>();
    // A PDF stream has to be an indirect object, hence the reference instead of a direct value.
    ef->Put(QStringLiteral("F"), PdfAddRef(FDoc, std::move(stream)));
    auto spec = std::make_unique<TpdfDict>();
    spec->PutText(QStringLiteral("F"), QStringLiteral("a.xml"));
    spec->PutText(QStringLiteral("UF"), QStringLiteral("a.xml"));
    spec->PutName(QStringLiteral("AFRelationship"), QStringLiteral("Data"));
    spec->Put(QStringLiteral("EF"), std::move(ef));
    auto ref = PdfAddRef(FDoc, std::move(spec));
    // spec has been moved away, so the dictionary is fetched again through its reference. The
    // caller gets a plain pointer and does not own it.
    TpdfDict* result = PdfResolveDict(FDoc, ref.get());
    auto names = std::make_unique<TpdfArray>();
    names->Add(std::make_unique<TpdfString>(QByteArray("a")));
    // A name tree lists key and value in turn, here "a" and then the specification. The reference
    // is cloned because the original moves into FSpecRef on the next line.
    names->Add(std::unique_ptr<TpdfObject>(ref->Clone()));
    FSpecRef = std::move(ref);
    auto tree = std::make_unique<TpdfDict>();
    tree->Put(QStringLiteral("Names"), std::move(names));
    auto nameDict = std::make_unique<TpdfDict>();
    nameDict->Put(QStringLiteral("EmbeddedFiles"), std::move(tree));
    FDoc.Catalog()->Put(QStringLiteral("Names"), std::move(nameDict));
    return result;
  }
  // Lists the last added file in the catalog's AF array. Requires an earlier AddFile, as FSpecRef
  // is null until then.
  void Associate()
  {
    auto af = std::make_unique<TpdfArray>();
    af->Add(std::unique_ptr<TpdfObject>(FSpecRef->Clone()));
    FDoc.Catalog()->Put(QStringLiteral("AF"), std::move(af));
  }
  // The new validator starts without findings, so results of an earlier Run do not leak into the
  // string; changes made to FDoc in between do show.
  QString Run(int APart, QChar ALevel)
  {
    TValidator v(FDoc, Flavour(APart, ALevel));
    v.CheckEmbeddedFiles();
    return Rules(v);
  }
  TpdfDocument FDoc;
  std::unique_ptr<TpdfRef> FSpecRef;
};

TEST_F(PdfAFilesTest, Part3NeedsAssociation)
{
  AddFile("text/xml");
  // Being in the EmbeddedFiles tree is not enough for part 3; the finding disappears once AF
  // refers to the file as well.
  EXPECT_EQ(Run(3, u'B'), QStringLiteral("6.8-4"));
  Associate();
  EXPECT_EQ(Run(3, u'B'), QString());
  // Part 1 objects to the same associated file twice, and the string also fixes the order, test 2
  // before test 1.
  EXPECT_EQ(Run(1, u'B'), QStringLiteral("6.1.11-2 6.1.11-1"));
}

TEST_F(PdfAFilesTest, MimeTypes)
{
  // In turn: no slash, nothing after it, nothing before it, a parameter appended, two slashes, and
  // no MIME type at all.
  for (const char* mime : {"text", "text/", "/xml", "text/xml; charset=utf-8", "a.b/c/d", ""}) {
    // Drops the tree of the round before, so that the current file is the one being judged.
    FDoc.Catalog()->Remove(u"Names");
    AddFile(mime);
    Associate();
    EXPECT_EQ(Run(3, u'B'), QStringLiteral("6.8-1")) << mime;
  }
}

TEST_F(PdfAFilesTest, Part2AdmitsOnlyPdfA1Or2)
{
  AddFile("text/xml", "<a/>");
  // The XML data is no PDF/A document, which part 2 reports. The file is not associated here
  // either, yet no finding about that is expected for this part.
  EXPECT_EQ(Run(2, u'B'), QStringLiteral("6.8-5"));
  QString pdfa1;
  QDirIterator it(FvTestCorpusDir() + QStringLiteral("/veraPDF-corpus/PDF_A-1b"), {QStringLiteral("*6-1-2-t01-pass-a.pdf")},
                  QDir::Files, QDirIterator::Subdirectories);
  if (it.hasNext()) pdfa1 = it.next();
  if (pdfa1.isEmpty()) FV_TEST_MISSING("veraPDF corpus missing");
  FDoc.Catalog()->Remove(u"Names");
  AddFile("application/pdf", FvTestReadFile(pdfa1));
  EXPECT_EQ(Run(2, u'B'), QString());
}

TEST_F(PdfAFilesTest, Part4fNeedsEmbeddedFiles)
{
  // The document has no embedded files at all: level F reports that, level E does not.
  EXPECT_EQ(Run(4, u'F'), QStringLiteral("6.9-5"));
  EXPECT_EQ(Run(4, u'E'), QString());
}

TEST(PdfAOptionalContent, DuplicateNameOnceAndIncompleteOrder)
{
  TpdfDocument doc;
  auto group = PdfAddRef(doc, std::make_unique<TpdfDict>());
  auto config = [&](const char* AName, bool AOrder) {
    auto d = std::make_unique<TpdfDict>();
    d->PutText(QStringLiteral("Name"), QString::fromLatin1(AName));
    // The Order array is left empty, so it lists none of the document's groups.
    if (AOrder) d->Put(QStringLiteral("Order"), std::make_unique<TpdfArray>());
    return d;
  };
  auto properties = std::make_unique<TpdfDict>();
  auto groups = std::make_unique<TpdfArray>();
  groups->Add(std::unique_ptr<TpdfObject>(group->Clone()));
  properties->Put(QStringLiteral("OCGs"), std::move(groups));
  properties->Put(QStringLiteral("D"), config("Layers", false));
  auto configs = std::make_unique<TpdfArray>();
  // Repeats the name of the default configuration D. That is one duplicate and gives one finding,
  // although two configurations carry the name.
  configs->Add(config("Layers", false));
  // "Print" has an Order that leaves out the one group in OCGs, which gives 6.9-3. The two
  // configurations without an Order draw no such finding.
  configs->Add(config("Print", true));
  properties->Put(QStringLiteral("Configs"), std::move(configs));
  doc.Catalog()->Put(QStringLiteral("OCProperties"), std::move(properties));
  TValidator v(doc, Flavour(2, u'B'));
  v.CheckOptionalContent();
  EXPECT_EQ(Rules(v), QStringLiteral("6.9-2 6.9-3"));
  EXPECT_EQ(v.Issues()[0].Message, QStringLiteral("Name einer Konfiguration optionaler Inhalte doppelt: Layers"));
}

TEST(PdfATagging, RoleMapChainsAndCycles)
{
  TpdfDocument doc;
  auto markInfo = std::make_unique<TpdfDict>();
  markInfo->PutBool(QStringLiteral("Marked"), true);
  doc.Catalog()->Put(QStringLiteral("MarkInfo"), std::move(markInfo));
  auto kids = std::make_unique<TpdfArray>();
  for (const char* type : {"MyPara", "MyA", "P"}) {
    auto element = std::make_unique<TpdfDict>();
    element->PutName(QStringLiteral("S"), QString::fromLatin1(type));
    kids->Add(std::move(element));
  }
  auto roles = std::make_unique<TpdfDict>();
  // MyPara reaches the standard type P in two steps, by way of MyOther, and is therefore accepted.
  roles->PutName(QStringLiteral("MyPara"), QStringLiteral("MyOther"));
  roles->PutName(QStringLiteral("MyOther"), QStringLiteral("P"));
  // MyA and MyB map to each other, so following the map never reaches a standard type. The check
  // has to notice the loop and stop, otherwise this test would not end.
  roles->PutName(QStringLiteral("MyA"), QStringLiteral("MyB"));
  roles->PutName(QStringLiteral("MyB"), QStringLiteral("MyA"));
  auto root = std::make_unique<TpdfDict>();
  root->Put(QStringLiteral("K"), std::move(kids));
  root->Put(QStringLiteral("RoleMap"), std::move(roles));
  doc.Catalog()->Put(QStringLiteral("StructTreeRoot"), std::move(root));
  TValidator v(doc, Flavour(2, u'A'));
  v.CheckTagging();
  // Asserted rather than expected, because the next line reads the first finding and needs the
  // list not to be empty.
  ASSERT_EQ(Rules(v), QStringLiteral("6.7.3.4-1"));
  EXPECT_EQ(v.Issues()[0].Message, QStringLiteral("Strukturtyp ohne Zuordnung zu einem Standardtyp: MyA"));
  // The same structure tree draws no finding at level B, so the role rule depends on the level and
  // not on the part alone.
  TValidator b(doc, Flavour(2, u'B'));
  b.CheckTagging();
  EXPECT_EQ(Rules(b), QString());
}

}  // namespace
