// Damaged page trees whose page objects are intact: every page the tree or the pages' parents
// reach is counted in order, a sound tree stays as it is, and a save writes a sound tree
// that qpdf accepts. A document without a page tree is never written.

#include "pdf/core/tests/Document.Test.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Catalog 1, root 2, pages 3..6 ("(Seite 1)".."(Seite 4)", content 20..23), then AExtra;
// ARootKids and ACount fill the root.
QByteArray FourPages(const QByteArray& ARootKids, int ACount, const std::vector<std::pair<int, QByteArray>>& AExtra = {},
                     const std::vector<int>& APageParents = {2, 2, 2, 2})
{
  TTestPdf pdf("1.4");
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [" + ARootKids + "] /Count " + QByteArray::number(ACount) +
                 " /MediaBox [0 0 200 200] >>");
  for (int i = 0; i < 4; ++i)
    pdf.Obj(3 + i, "<< /Type /Page /Parent " + QByteArray::number(APageParents[size_t(i)]) + " 0 R /Contents " +
                       QByteArray::number(20 + i) + " 0 R >>");
  for (int i = 0; i < 4; ++i)
    pdf.Stream(20 + i, "", "BT /F1 12 Tf 10 10 Td (Seite " + QByteArray::number(i + 1) + ") Tj ET");
  for (const auto& [num, body] : AExtra) pdf.Obj(num, body);
  return pdf.Finish();
}

struct TTreeCase {
  const char* Name;
  QByteArray File;
  int Pages;
  bool Damaged;
};

const TTreeCase kTreeCases[] = {
  {"Sound", FourPages("3 0 R 4 0 R 5 0 R 6 0 R", 4), 4, false},
  // A leftover page object whose parent is the root is no page of a sound tree.
  {"SoundWithALeftoverPageObject",
   FourPages("3 0 R 4 0 R 5 0 R 6 0 R", 4, {{7, "<< /Type /Page /Parent 2 0 R /Contents 20 0 R >>"}}), 4, false},
  {"KidNamesAMissingObject", FourPages("3 0 R 4 0 R 99 0 R 6 0 R", 4), 4, true},
  {"KidNamesAFont", FourPages("3 0 R 4 0 R 7 0 R 6 0 R", 4, {{7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}),
   4, true},
  {"KidNamesAPageTwice", FourPages("3 0 R 4 0 R 4 0 R 6 0 R", 4), 4, true},
  {"KidForgottenCountRight", FourPages("3 0 R 4 0 R 5 0 R", 4), 4, true},
  {"CountWrongKidsRight", FourPages("3 0 R 4 0 R 5 0 R 6 0 R", 7), 4, true},
  // A page stored in the kids themselves: written as an object of its own; the page object
  // 5 left over beside it is no page of the tree.
  {"KidIsADirectPage",
   FourPages("3 0 R 4 0 R << /Type /Page /Parent 2 0 R /Contents 22 0 R >> 6 0 R", 4), 4, true},
  // The second of two inner nodes is lost from the root's kids: its pages come back through
  // the node's own parent link.
  {"InnerNodeLost",
   FourPages("10 0 R 98 0 R", 4,
             {{10, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >>"},
              {11, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>"}},
             {10, 10, 11, 11}),
   4, true},
};

class DocumentPageTreeTest : public testing::TestWithParam<TTreeCase> {};

void ExpectFourInOrder(TpdfDocument& ADoc)
{
  ASSERT_EQ(ADoc.PageCount(), 4);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_TRUE(ADoc.GetPage(i)->ContentData().contains("(Seite " + QByteArray::number(i + 1) + ")")) << i;
}

TEST_P(DocumentPageTreeTest, EveryPageCountedAndWrittenSound)
{
  const TTreeCase& c = GetParam();
  auto doc = TpdfDocument::LoadFromBytes(c.File);
  ExpectFourInOrder(*doc);
  EXPECT_EQ(doc->PageTreeDamaged(), c.Damaged);
  EXPECT_EQ(doc->GetPage(0)->MediaBox().Width(), 200);

  for (const TpdfSaveOptions& options : {TpdfSaveOptions::Default(), TpdfSaveOptions::Incremental()}) {
    auto source = TpdfDocument::LoadFromBytes(c.File);
    const QByteArray saved = source->SaveToBytes(options);
    auto again = TpdfDocument::LoadFromBytes(saved);
    ExpectFourInOrder(*again);
    EXPECT_FALSE(again->PageTreeDamaged());
    EXPECT_EQ(again->GetPage(3)->MediaBox().Width(), 200);

    FV_REQUIRE_TOOL("qpdf");
    const QString file = TestWriteTemp(saved, QStringLiteral("gespeichert.pdf"));
    const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {"--check", file});
    EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();
    EXPECT_EQ(FvTestRunTool(QStringLiteral("qpdf"), {"--show-npages", file}).Stdout.trimmed(), QByteArray("4"));
  }
}

// Pages asked for one by one before the list is built (found through the counts, or by the
// walk where the tree is not sound) are the list's pages, and stay valid when it is built.
TEST_P(DocumentPageTreeTest, PagesAskedBeforeTheListAreTheListsPages)
{
  auto doc = TpdfDocument::LoadFromBytes(GetParam().File);
  std::vector<TpdfPage*> asked;
  for (int32_t i = 3; i >= 0; --i) {
    asked.insert(asked.begin(), doc->GetPage(i));
    EXPECT_TRUE(asked.front()->ContentData().contains("(Seite " + QByteArray::number(i + 1) + ")")) << i;
    EXPECT_EQ(asked.front()->Index(), i);
  }
  EXPECT_EQ(doc->PageListBuilt(), GetParam().Damaged);
  ASSERT_EQ(doc->PageCount(), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(doc->Pages()[size_t(i)].get(), asked[size_t(i)]) << i;
}

// The tree read ahead in the smallest slices, then the list: the same pages in the same order,
// damaged where the plain walk finds it damaged. The root's claim is offered for a sound tree
// only.
TEST_P(DocumentPageTreeTest, TreeReadAheadInSlicesGivesTheSameList)
{
  const TTreeCase& c = GetParam();
  auto doc = TpdfDocument::LoadFromBytes(c.File);
  EXPECT_EQ(doc->ClaimedPageCount(), c.Damaged ? -1 : 4);
  int slices = 0;
  while (!doc->ReadPageTreeAhead(1)) ASSERT_LT(++slices, 100);
  EXPECT_GT(slices, 1);
  EXPECT_TRUE(doc->ReadPageTreeAhead(1));
  ExpectFourInOrder(*doc);
  EXPECT_EQ(doc->PageTreeDamaged(), c.Damaged);
  EXPECT_EQ(doc->ClaimedPageCount(), -1);  // the list is the truth now
}

// A first page asked for before the claim: the claim still checks every kid of the root
// (asking for a page reads no kid after the page's).
TEST_P(DocumentPageTreeTest, ClaimAfterAFirstPageStillChecksEveryKid)
{
  const TTreeCase& c = GetParam();
  auto doc = TpdfDocument::LoadFromBytes(c.File);
  EXPECT_TRUE(doc->GetPage(0)->ContentData().contains("(Seite 1)"));
  EXPECT_EQ(doc->ClaimedPageCount(), doc->PageListBuilt() || c.Damaged ? -1 : 4);
  ExpectFourInOrder(*doc);
  EXPECT_EQ(doc->PageTreeDamaged(), c.Damaged);
}

INSTANTIATE_TEST_SUITE_P(Core, DocumentPageTreeTest, testing::ValuesIn(kTreeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Root names the linearization dictionary: the pages come from the page objects, and the
// written file hangs them from a real catalog.
TEST(DocumentPageTree, RootThatIsNoCatalogIsReplacedOnSave)
{
  TTestPdf pdf("1.4");
  pdf.Obj(1, "<< /Linearized 1 /L 1000 /N 2 >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  pdf.Obj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  auto doc = TpdfDocument::LoadFromBytes(pdf.Finish());
  ASSERT_EQ(doc->PageCount(), 2);
  EXPECT_TRUE(doc->PageTreeDamaged());
  auto again = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
  EXPECT_EQ(again->PageCount(), 2);
  EXPECT_FALSE(again->PageTreeDamaged());
  ASSERT_NE(again->Catalog(), nullptr);
  EXPECT_TRUE(again->Catalog()->IsType(u"Catalog"));
}

// No page tree and no page object: every save refuses.
TEST(DocumentPageTree, DocumentWithoutPagesIsNotWritten)
{
  TTestPdf pdf("1.4");
  pdf.Obj(1, "<< /Type /Catalog >>");
  auto doc = TpdfDocument::LoadFromBytes(pdf.Finish());
  EXPECT_EQ(doc->PageCount(), 0);
  for (const TpdfSaveOptions& options : {TpdfSaveOptions::Default(), TpdfSaveOptions::Incremental()}) {
    try {
      doc->SaveToBytes(options);
      ADD_FAILURE() << "written";
    } catch (const EpdfError& E) {
      EXPECT_EQ(E.Message(), QStringLiteral("Dokument ohne Seiten."));
    }
  }
  // A new document has an empty tree and is written.
  EXPECT_FALSE(TpdfDocument().SaveToBytes().isEmpty());
}

}  // namespace

namespace {

// Catalog 1, root 2 of ANodes nodes (3..) of APerNode pages each (numbered after the nodes);
// every page's /N holds its index.
QByteArray TwoLevelTree(int ANodes, int APerNode)
{
  TTestPdf pdf("1.4");
  const int firstPage = 3 + ANodes;
  QByteArray rootKids;
  for (int n = 0; n < ANodes; ++n) rootKids += QByteArray::number(3 + n) + " 0 R ";
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [" + rootKids + "] /Count " + QByteArray::number(ANodes * APerNode) +
                 " /MediaBox [0 0 200 200] >>");
  for (int n = 0; n < ANodes; ++n) {
    QByteArray kids;
    for (int k = 0; k < APerNode; ++k) kids += QByteArray::number(firstPage + n * APerNode + k) + " 0 R ";
    pdf.Obj(3 + n, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " + QByteArray::number(APerNode) + " >>");
  }
  for (int i = 0; i < ANodes * APerNode; ++i)
    pdf.Obj(firstPage + i, "<< /Type /Page /Parent " + QByteArray::number(3 + i / APerNode) + " 0 R /N " +
                               QByteArray::number(i) + " >>");
  return pdf.Finish();
}

int LoadedObjects(const TpdfDocument& ADoc)
{
  int n = 0;
  for (const TpdfSlot& s : ADoc.Slots()) n += s.Loaded ? 1 : 0;
  return n;
}

}  // namespace

TEST(DocumentPageTree, OnePageOfABigTreeReadsItsWayOnly)
{
  // 50 nodes of 20 pages: page 537 needs the catalog, the root, its 50 nodes and the 20
  // pages of node 26, not the 1,000 pages.
  auto doc = TpdfDocument::LoadFromBytes(TwoLevelTree(50, 20));
  TpdfPage* page = doc->GetPage(537);
  EXPECT_EQ(page->Dict()->IntValue(u"N"), 537);
  EXPECT_EQ(page->Index(), 537);
  EXPECT_EQ(page->MediaBox().Width(), 200);
  EXPECT_FALSE(doc->PageListBuilt());
  EXPECT_LE(LoadedObjects(*doc), 2 + 50 + 20);
  EXPECT_EQ(doc->GetPage(537), page);
  EXPECT_THROW(doc->GetPage(1000), EpdfError);
  EXPECT_EQ(doc->PageCount(), 1000);
  EXPECT_EQ(doc->GetPage(537), page);
}

TEST(DocumentPageTree, FirstPageOfAFlatNodeReadsNoOtherPage)
{
  // One node of 1,000 pages: its first page needs the catalog, the root, the node and the page;
  // the last one every page before it (the kids up to the page's), and still no list.
  auto doc = TpdfDocument::LoadFromBytes(TwoLevelTree(1, 1000));
  EXPECT_EQ(doc->GetPage(0)->Dict()->IntValue(u"N"), 0);
  EXPECT_LE(LoadedObjects(*doc), 2 + 1 + 1);
  EXPECT_EQ(doc->GetPage(999)->Dict()->IntValue(u"N"), 999);
  EXPECT_FALSE(doc->PageListBuilt());
  EXPECT_THROW(doc->GetPage(1000), EpdfError);
  EXPECT_EQ(doc->PageCount(), 1000);
  EXPECT_FALSE(doc->PageTreeDamaged());
}

// Read ahead in slices, a tree of 1,000 pages is read through once: building the list then
// reads no further object. An edit between slices ends the reading (the list is built as usual).
TEST(DocumentPageTree, ReadAheadLeavesNothingForTheList)
{
  auto doc = TpdfDocument::LoadFromBytes(TwoLevelTree(50, 20));
  EXPECT_EQ(doc->ClaimedPageCount(), 1000);
  int slices = 0;
  while (!doc->ReadPageTreeAhead(64)) ++slices;
  EXPECT_GE(slices, 1000 / 64);
  EXPECT_FALSE(doc->PageListBuilt());
  const int read = LoadedObjects(*doc);
  EXPECT_GE(read, 2 + 50 + 1000);
  EXPECT_EQ(doc->PageCount(), 1000);
  EXPECT_EQ(LoadedObjects(*doc), read);
  EXPECT_EQ(doc->GetPage(537)->Dict()->IntValue(u"N"), 537);

  auto edited = TpdfDocument::LoadFromBytes(TwoLevelTree(50, 20));
  EXPECT_FALSE(edited->ReadPageTreeAhead(64));
  edited->AddObject(std::make_unique<TpdfDict>());
  EXPECT_TRUE(edited->ReadPageTreeAhead(64));
  EXPECT_EQ(edited->PageCount(), 1000);
}

// A root that claims more pages than the file has objects gives no guess: a viewer would lay
// out a million pages for it.
TEST(DocumentPageTree, ClaimBeyondTheObjectsIsNoGuess)
{
  TTestPdf pdf("1.4");
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1000000 >>");
  pdf.Obj(3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1000000 >>");
  pdf.Obj(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>");
  auto doc = TpdfDocument::LoadFromBytes(pdf.Finish());
  EXPECT_EQ(doc->ClaimedPageCount(), -1);
  EXPECT_EQ(doc->PageCount(), 1);
}
