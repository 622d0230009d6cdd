// The structure tree on small hand-made files: loading (damage included), standard types,
// editing, saving and the marked-content map.
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.StructTree.h"
#include "pdf/text/tests/TextTestPdf.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

QStringList Types(const std::vector<TpdfStructElement*>& AElements)
{
  QStringList s;
  for (const TpdfStructElement* e : AElements) s << e->StructType();
  return s;
}

// Document, P1 (MCID 0 and 1 on page 1), Figure (MCID 2, Alt "") — all indirect.
TTestPdf SimpleTagged()
{
  // The structure root has no /ParentTree, so whatever the tests learn about content owners comes
  // from the elements' /K and /Pg.
  TTestPdf pdf;
  const QByteArray content = "/P <</MCID 0>> BDC BT /F1 12 Tf 72 700 Td (Hello) Tj ET EMC\n"
                             "/P <</MCID 1>> BDC BT /F1 12 Tf 72 680 Td (World) Tj ET EMC\n"
                             "/Figure <</MCID 2>> BDC 100 100 50 40 re f EMC\n";
  const int32_t page = pdf.AddPage(content, "<< /Font << /F1 " + TestHelvetica() + " >> >>", "/StructParents 0");
  // Parents and kids refer to each other, so the numbers are reserved with empty objects first and
  // filled by Set() once all are known.
  const int32_t root = pdf.Add("");
  const int32_t docEl = pdf.Add("");
  const int32_t p = pdf.Add("");
  const int32_t fig = pdf.Add("");
  const QByteArray pg = QByteArray::number(page) + " 0 R";
  const auto ref = [](int32_t n) { return QByteArray::number(n) + " 0 R"; };
  pdf.Set(root, "<< /Type /StructTreeRoot /K " + ref(docEl) + " /RoleMap << /Para /P >> >>");
  pdf.Set(docEl, "<< /Type /StructElem /S /Document /P " + ref(root) + " /K [" + ref(p) + " " + ref(fig) + "] >>");
  pdf.Set(p, "<< /Type /StructElem /S /Para /P " + ref(docEl) + " /Pg " + pg + " /K [0 1] /T (Title) >>");
  // /K is a bare number here and an array in the paragraph, so both forms are loaded. /Alt is
  // present but empty, which must differ from a missing one.
  pdf.Set(fig, "<< /Type /StructElem /S /Figure /P " + ref(docEl) + " /Pg " + pg + " /K 2 /Alt () >>");
  pdf.CatalogExtra = "/StructTreeRoot " + ref(root) + " /MarkInfo << /Marked true >>";
  return pdf;
}

}  // namespace

TEST(PdfStructTreeTest, LoadsElementsKidsAndEntries)
{
  auto doc = SimpleTagged().Load();
  TpdfStructTree tree(doc.get());
  EXPECT_TRUE(tree.Existed());
  EXPECT_TRUE(tree.Warnings().isEmpty()) << tree.Warnings().join(u'\n').toStdString();
  const auto all = tree.AllElements();
  // Depth first in reading order, and without the structure root itself.
  EXPECT_EQ(Types(all), QStringList({"Document", "Para", "Figure"}));
  EXPECT_EQ(all[1]->StandardType(), QStringLiteral("P"));
  EXPECT_EQ(all[1]->Title(), QStringLiteral("Title"));
  ASSERT_EQ(all[1]->KidCount(), 2);
  EXPECT_EQ(all[1]->GetKid(1)->Kind(), skContent);
  // The kid is a plain number, so its page comes from the element's /Pg.
  EXPECT_EQ(all[1]->GetKid(1)->PageIndex(), 0);
  EXPECT_EQ(all[1]->GetKid(1)->Mcid(), 1);
  EXPECT_TRUE(all[2]->HasAlt());
  EXPECT_TRUE(all[2]->Alt().isEmpty());
  EXPECT_EQ(all[0]->Depth(), 1);
  EXPECT_EQ(all[2]->Pages(), std::vector<int32_t>({0}));
  EXPECT_THROW(all[1]->GetKid(2), EArgumentOutOfRange);
}

TEST(PdfStructTreeTest, DocumentWithoutStructureIsEmpty)
{
  TTestPdf pdf;
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  TpdfStructTree tree(doc.get());
  EXPECT_FALSE(tree.Existed());
  EXPECT_EQ(tree.Root()->KidCount(), 0);
  EXPECT_TRUE(tree.Warnings().isEmpty());
  EXPECT_EQ(tree.RootNum(), -1);
}

TEST(PdfStructTreeTest, MarkedContentMapGivesTextsBoundsAndNextMcid)
{
  auto doc = SimpleTagged().Load();
  TpdfStructTree tree(doc.get());
  const auto all = tree.AllElements();
  // The texts of two marked sequences are joined with a space; the figure, which only paints a
  // rectangle, adds nothing.
  EXPECT_EQ(tree.ElementText(all[0]), QStringLiteral("Hello World"));
  EXPECT_EQ(tree.ElementText(all[1], 3), QStringLiteral("Hel…"));
  // The rectangle starts at 100, 100 and is 50 wide and 40 high, so it ends at 150, 140. An id
  // without content gives an all-zero rectangle.
  EXPECT_EQ(tree.ContentBounds(0, 2, 0), (TpdfRect{100, 100, 150, 140}));
  EXPECT_EQ(tree.ContentBounds(0, 9, 0), (TpdfRect{0, 0, 0, 0}));
  EXPECT_EQ(tree.ElementAt(0, TpdfPoint{120, 120}), all[2]);
  EXPECT_EQ(tree.FindContent(0, 1, 0), all[1]);
  EXPECT_EQ(tree.NextMcid(0, 0), 3);
  // The page shows ids 0 to 2, so the next was 3. Id 5 exists only as a kid of an element, yet it
  // must count too and gives 6, or a new sequence could reuse a number already taken.
  all[2]->AddContent(0, 5, 0, -1);
  EXPECT_EQ(tree.NextMcid(0, 0), 6);
  EXPECT_EQ(tree.NextMcid(0, 77), 0);
  // Lists what the content itself shows, so the added 5 is not in it.
  EXPECT_EQ(tree.ContentKeys(0), std::vector<int64_t>({0, 1, 2}));
}

// ------------------------------------------------------------------------------ standard types

struct TTypeCase {
  // An empty Namespace stands for an element that names none; an empty Expected means the type
  // resolves to no standard type.
  const char* Name;
  const char* Type;
  const char* Namespace;
  const char* Expected;
};

class PdfStructTypeTest : public testing::TestWithParam<TTypeCase> {};

TEST_P(PdfStructTypeTest, ResolvesToStandardType)
{
  TTestPdf pdf;
  pdf.AddPage("", "<< >>");
  const int32_t ns2 = pdf.Add("<< /Type /Namespace /NS (http://iso.org/pdf2/ssn) >>");
  // A /RoleMapNS value is either an array of type and namespace or a bare name; Heading and Para
  // cover one each. ns2 + 1 is this object's own number, as Add() counts up, so Loop maps to
  // itself within this namespace.
  const int32_t own = pdf.Add("<< /Type /Namespace /NS (urn:own) /RoleMapNS << /Heading [/H7 " +
                              QByteArray::number(ns2) + " 0 R] /Para /P /Loop [/Loop " + QByteArray::number(ns2 + 1) +
                              " 0 R] >> >>");
  // A and B map to each other, while X needs three steps to reach P.
  const int32_t root = pdf.Add("<< /Type /StructTreeRoot /RoleMap << /A /B /B /A /X /Y /Y /Z /Z /P >> /Namespaces [" +
                               QByteArray::number(ns2) + " 0 R " + QByteArray::number(own) + " 0 R] >>");
  pdf.CatalogExtra = "/StructTreeRoot " + QByteArray::number(root) + " 0 R";
  auto doc = pdf.Load();
  TpdfStructTree tree(doc.get());
  const TTypeCase& c = GetParam();
  EXPECT_EQ(tree.StandardTypeOf(QString::fromUtf8(c.Type), QString::fromUtf8(c.Namespace)), QString::fromUtf8(c.Expected));
}

// The chain X → Y → Z → P ends at a standard type; from A the walk only returns to A, so the
// result is empty and the lookup must still end. H7 fails without a namespace and passes in that
// of PDF 2.0, where H0 and H07 still fail. Aside is refused in the 1.7 namespace. MathML names
// come back unchanged, and a known type such as P does not resolve in an unknown namespace.
INSTANTIATE_TEST_SUITE_P(Struct, PdfStructTypeTest,
                         testing::ValuesIn(std::vector<TTypeCase>{
                             {"Pdf17P", "P", "", "P"},
                             {"RoleMapCycle", "A", "", ""},
                             {"RoleMapChain", "X", "", "P"},
                             {"H7Only20", "H7", "", ""},
                             {"H7In20", "H7", "http://iso.org/pdf2/ssn", "H7"},
                             {"H0Never", "H0", "http://iso.org/pdf2/ssn", ""},
                             {"H07Never", "H07", "http://iso.org/pdf2/ssn", ""},
                             {"MathML", "mi", "http://www.w3.org/1998/Math/MathML", "mi"},
                             {"RoleMapNSArray", "Heading", "urn:own", "H7"},
                             {"RoleMapNSName", "Para", "urn:own", "P"},
                             {"UnknownNamespace", "P", "urn:none", ""},
                             {"Pdf20NotIn17", "Aside", "http://iso.org/pdf/ssn", ""},
                         }),
                         [](const auto& I) { return std::string(I.param.Name); });

// ------------------------------------------------------------------------------ broken trees

struct TBrokenCase {
  const char* Name;
  int32_t Levels;       // chain depth of nested elements
  bool SelfCycle;       // the deepest element lists the first as a kid
  bool SharedKid;       // two parents name the same element
  // Compared exactly, so one damaged spot must not produce repeated lines.
  int32_t Warnings;     // expected warning lines
  const char* Warning;  // the first warning
};

class PdfStructBrokenTest : public testing::TestWithParam<TBrokenCase> {};

TEST_P(PdfStructBrokenTest, LoadsWithWarnings)
{
  const TBrokenCase& c = GetParam();
  TTestPdf pdf;
  pdf.AddPage("", "<< >>");
  const int32_t root = pdf.Add("");
  std::vector<int32_t> nums;
  for (int32_t i = 0; i < c.Levels; ++i) nums.push_back(pdf.Add(""));
  // With three levels the numbers are 6, 7 and 8: 6 lists 7, 7 lists 8, and 8 lists nothing or,
  // with SelfCycle, 6 again. With SharedKid, 8 is met below 7 and a second time directly under the
  // root.
  for (int32_t i = 0; i < c.Levels; ++i) {
    QByteArray k;
    if (i + 1 < c.Levels) k = QByteArray::number(nums[size_t(i + 1)]) + " 0 R";
    if (i + 1 == c.Levels && c.SelfCycle) k = QByteArray::number(nums[0]) + " 0 R";
    pdf.Set(nums[size_t(i)], "<< /Type /StructElem /S /Div /K [" + k + "] >>");
  }
  QByteArray rootK = QByteArray::number(nums[0]) + " 0 R";
  if (c.SharedKid) rootK += " " + QByteArray::number(nums.back()) + " 0 R";
  // 5 and 17 are bare content ids, which have no place directly under the root. The Healthy case
  // expects no warning, so they have to be passed over silently.
  pdf.Set(root, "<< /Type /StructTreeRoot /K [" + rootK + " 5 17] >>");
  pdf.CatalogExtra = "/StructTreeRoot " + QByteArray::number(root) + " 0 R";
  auto doc = pdf.Load();
  TpdfStructTree tree(doc.get());
  EXPECT_EQ(tree.Warnings().size(), c.Warnings);
  if (c.Warnings > 0) {
    EXPECT_EQ(tree.Warnings()[0], QString::fromUtf8(c.Warning));
  }
  // An upper bound only: an element listed twice must not appear twice, and a tree nested too deep
  // may load in part.
  EXPECT_LE(int32_t(tree.AllElements().size()), c.Levels);
  // A damaged tree must stay usable: reading text, saving the tree and writing the document all
  // follow the warnings.
  EXPECT_NO_THROW((void)tree.ElementText(tree.Root()));
  EXPECT_NO_THROW(tree.Save());
  EXPECT_NO_THROW((void)doc->SaveToBytes());
}

// The warnings name object numbers, so they depend on the order of the Add() calls in the test:
// one more object before the elements would shift 6 and 8.
INSTANTIATE_TEST_SUITE_P(Struct, PdfStructBrokenTest,
                         testing::ValuesIn(std::vector<TBrokenCase>{
                             {"Cycle", 3, true, false, 1, "Strukturelement 6 mehrfach im Baum (Kreis)."},
                             {"SharedKid", 3, false, true, 1, "Strukturelement 8 mehrfach im Baum (Kreis)."},
                             {"ThreeHundredLevels", 300, false, false, 1, "Strukturbaum zu tief verschachtelt."},
                             {"Healthy", 5, false, false, 0, ""},
                         }),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfStructTreeTest, HundredThousandElementsLoadInLinearTime)
{
  // The visited check was a list search: this would take minutes.
  TTestPdf pdf;
  pdf.AddPage("", "<< >>");
  const int32_t root = pdf.Add("");
  QByteArray kids;
  const int32_t count = 100000;
  // The elements have no /P entry and hang directly under the root, so loading has to work from /K
  // alone.
  for (int32_t i = 0; i < count; ++i) kids += QByteArray::number(pdf.Add("<< /Type /StructElem /S /P >>")) + " 0 R ";
  pdf.Set(root, "<< /Type /StructTreeRoot /K [" + kids + "] >>");
  pdf.CatalogExtra = "/StructTreeRoot " + QByteArray::number(root) + " 0 R";
  auto doc = pdf.Load();
  TpdfStructTree tree(doc.get());
  EXPECT_EQ(int32_t(tree.AllElements().size()), count);
  tree.Save();
  // Saving must write every kid back, as an array held directly in the root's dictionary.
  EXPECT_EQ(PdfAs<TpdfArray>(PdfAs<TpdfDict>(doc->GetObject(root))->Get(u"K"))->Count(), count);
}

// ------------------------------------------------------------------------------ editing

namespace {

// Root → Document with kids A, B, C, D (elements, in memory only).
struct TFourKids {
  // The order of the members matters: they are destroyed in reverse, so the tree goes before the
  // document it points to. Parent belongs to the tree.
  TTestPdf Pdf;
  std::unique_ptr<TpdfDocument> Doc;
  std::unique_ptr<TpdfStructTree> Tree;
  TpdfStructElement* Parent = nullptr;
  TFourKids()
  {
    Pdf.AddPage("", "<< >>");
    Doc = Pdf.Load();
    Tree = std::make_unique<TpdfStructTree>(Doc.get());
    Parent = Tree->Root()->AddElement(QStringLiteral("Document"), -1);
    for (const char* t : {"A", "B", "C", "D"}) Parent->AddElement(QString::fromLatin1(t), -1);
  }
  QString Order() const { return Types(Parent->Elements()).join(QString()); }
};

struct TMoveCase {
  const char* Name;
  int32_t From;
  // Counted in the list as it was before the move. B to 3 lands before D and gives ACBD; B to 2
  // lands before C, where it already is. 4, the number of kids, and -1 both put it at the end.
  int32_t To;
  const char* Expected;
};

class PdfStructMoveTest : public testing::TestWithParam<TMoveCase> {};

}  // namespace

TEST_P(PdfStructMoveTest, MovesWithinParent)
{
  TFourKids t;
  t.Parent->Elements()[size_t(GetParam().From)]->MoveTo(t.Parent, GetParam().To);
  EXPECT_EQ(t.Order(), QString::fromLatin1(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Struct, PdfStructMoveTest,
                         testing::ValuesIn(std::vector<TMoveCase>{
                             {"BToThree", 1, 3, "ACBD"},
                             {"BToFour", 1, 4, "ACDB"},
                             {"BToZero", 1, 0, "BACD"},
                             {"BToTwoUnchanged", 1, 2, "ABCD"},
                             {"BToMinusOneAppends", 1, -1, "ACDB"},
                         }),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfStructEditTest, RefusedEditsChangeNothing)
{
  TFourKids t;
  TpdfStructElement* a = t.Parent->Elements()[0];
  TpdfStructElement* inner = a->AddElement(QStringLiteral("Span"), -1);
  // Moving an element below its own descendant would cut the branch off from the root and close a
  // circle; moving it into itself is the shortest such case. The root can be neither moved nor
  // removed, and takes no content or object kids.
  EXPECT_THROW(a->MoveTo(inner, 0), EpdfError);
  EXPECT_THROW(a->MoveTo(a, 0), EpdfError);
  EXPECT_THROW(t.Tree->Root()->MoveTo(a, 0), EpdfError);
  EXPECT_THROW(t.Tree->Root()->Remove(true), EpdfError);
  EXPECT_THROW(t.Tree->Root()->AddContent(0, 0, 0, -1), EpdfError);
  EXPECT_THROW(t.Tree->Root()->AddObject(0, 9, -1), EpdfError);
  // Four kids, so 3 is the last valid index.
  EXPECT_THROW(t.Parent->DeleteKid(4), EArgumentOutOfRange);
  EXPECT_EQ(t.Order(), QStringLiteral("ABCD"));
  EXPECT_EQ(inner->Parent(), a);
}

TEST(PdfStructEditTest, RemoveKeepsOrDropsChildren)
{
  TFourKids t;
  TpdfStructElement* b = t.Parent->Elements()[1];
  b->AddElement(QStringLiteral("k1"), -1);
  b->AddElement(QStringLiteral("k2"), -1);
  b->Remove(true);
  EXPECT_EQ(t.Order(), QStringLiteral("Ak1k2CD"));
  // The kept kids took the place of B in their order, so index 1 is now k1 and is looked up
  // afresh.
  t.Parent->Elements()[1]->Remove(false);
  EXPECT_EQ(t.Order(), QStringLiteral("Ak2CD"));
  // Under the root, content kids go and child elements stay.
  TpdfStructElement* top = t.Tree->Root()->AddElement(QStringLiteral("Sect"), -1);
  top->AddContent(0, 0, 0, -1);
  top->AddElement(QStringLiteral("P"), -1);
  top->Remove(true);
  EXPECT_EQ(Types(t.Tree->Root()->Elements()), QStringList({"Document", "P"}));
  // KidCount() counts kids of every kind, so 2 shows that the content is gone and not just missing
  // from Elements().
  EXPECT_EQ(t.Tree->Root()->KidCount(), 2);
}

TEST(PdfStructEditTest, TwoAttributeOwnersMakeAnArray)
{
  TFourKids t;
  TpdfStructElement* a = t.Parent->Elements()[0];
  a->SetAttribute(QStringLiteral("Layout"), QStringLiteral("Placement"), std::make_unique<TpdfName>(QStringLiteral("Block")));
  a->SetAttribute(QStringLiteral("Table"), QStringLiteral("RowSpan"), TpdfNumber::CreateInt(2));
  // The owner Layout comes a second time and must join the first dictionary; the count of 2 below
  // would fail if each call added one of its own.
  a->SetAttribute(QStringLiteral("Layout"), QStringLiteral("WritingMode"), std::make_unique<TpdfName>(QStringLiteral("LrTb")));
  const auto* arr = PdfAs<TpdfArray>(a->Template()->Get(u"A"));
  ASSERT_TRUE(arr);
  ASSERT_EQ(arr->Count(), 2);
  // Spaces are dropped so the check does not depend on how the writer separates tokens: "/RowSpan
  // 2" is compared as "/RowSpan2".
  const auto text = [](const TpdfObject* AObject) { return AObject->ToPdfString().remove(u' ').toStdString(); };
  EXPECT_EQ(text(arr->GetItem(0)), "<</O/Layout/Placement/Block/WritingMode/LrTb>>");
  EXPECT_EQ(text(arr->GetItem(1)), "<</O/Table/RowSpan2>>");
}

// ------------------------------------------------------------------------------ saving

TEST(PdfStructSaveTest, EmptyTreeDoesNotClaimTagging)
{
  TTestPdf pdf;
  pdf.AddPage("", "<< >>");
  auto doc = pdf.Load();
  TpdfStructTree tree(doc.get());
  tree.Save();
  TpdfDict* root = PdfDictDict(*doc, doc->Catalog(), u"StructTreeRoot");
  ASSERT_TRUE(root);
  // The default -1 tells a missing key from a stored 0.
  EXPECT_EQ(root->IntValue(u"ParentTreeNextKey", -1), 0);
  EXPECT_EQ(PdfDictArray(*doc, PdfDictDict(*doc, root, u"ParentTree"), u"Nums")->Count(), 0);
  EXPECT_FALSE(root->Has(u"K"));
  EXPECT_FALSE(doc->Catalog()->Has(u"MarkInfo"));
  // Save() created a root although the tree is empty, so the tree counts as existing from here on.
  EXPECT_TRUE(tree.Existed());
}

TEST(PdfStructSaveTest, KeepsPageKeyAndWritesParentTreeWithGaps)
{
  TTestPdf pdf;
  pdf.AddPage("", "<< >>", "/StructParents 4");
  // The annotation carries the same key 4 as the page. Both kinds share the keys of one parent
  // tree, so one must give way: the page keeps 4, the annotation gets 5, and the next free key is
  // 6.
  const int32_t annot = pdf.Add("<< /Type /Annot /Subtype /Link /Rect [10 20 30 5] /StructParent 4 >>");
  auto doc = pdf.Load();
  TpdfStructTree tree(doc.get());
  TpdfStructElement* d = tree.Root()->AddElement(QStringLiteral("Document"), -1);
  TpdfStructElement* a = d->AddElement(QStringLiteral("P"), -1);
  TpdfStructElement* b = d->AddElement(QStringLiteral("Link"), -1);
  a->AddContent(0, 0, 0, -1);
  // Id 1 is left out, which must give a null between the two references, since an id is the index
  // into the page's list.
  b->AddContent(0, 2, 0, -1);
  b->AddObject(0, annot, -1);
  b->SetId(QStringLiteral("x1"));
  // Setting an empty text still marks Alt as present, so the entry must be written.
  a->SetAlt(QString());
  tree.Save();
  TpdfDict* root = PdfDictDict(*doc, doc->Catalog(), u"StructTreeRoot");
  TpdfArray* nums = PdfDictArray(*doc, PdfDictDict(*doc, root, u"ParentTree"), u"Nums");
  // Two pairs: the page's key with a list, then the annotation's key with its element.
  ASSERT_EQ(nums->Count(), 4);
  EXPECT_EQ(PdfResolveNumber(*doc, nums->GetItem(0), -1), 4);
  EXPECT_EQ(PdfResolveArray(*doc, nums->GetItem(1))->ToPdfString(),
            QStringLiteral("[%1 0 R null %2 0 R]").arg(a->ObjNum()).arg(b->ObjNum()));
  EXPECT_EQ(PdfResolveNumber(*doc, nums->GetItem(2), -1), 5);
  EXPECT_EQ(doc->GetPage(0)->Dict()->IntValue(u"StructParents"), 4);
  EXPECT_EQ(PdfAs<TpdfDict>(doc->GetObject(annot))->IntValue(u"StructParent"), 5);
  EXPECT_EQ(root->IntValue(u"ParentTreeNextKey"), 6);
  auto* adict = PdfAs<TpdfDict>(doc->GetObject(a->ObjNum()));
  // One kid on the element's own page is written as a bare number, without an array around it.
  EXPECT_EQ(adict->Get(u"K")->ToPdfString(), QStringLiteral("0"));
  EXPECT_TRUE(adict->Has(u"Alt"));
  EXPECT_TRUE(root->Has(u"IDTree"));
  EXPECT_TRUE(PdfDictDict(*doc, doc->Catalog(), u"MarkInfo")->BoolValue(u"Marked"));
  // Clearing the flag drops Alt; a removed element's object goes.
  a->SetHasAlt(false);
  // Read before Remove(), as the element must not be used after it.
  const int32_t bNum = b->ObjNum();
  b->Remove(false);
  tree.Save();
  // adict was fetched before this second save, so the check relies on Save() changing the
  // element's dictionary in place.
  EXPECT_FALSE(adict->Has(u"Alt"));
  EXPECT_EQ(doc->GetObject(bNum), nullptr);
}

// A marked-content id far past any page's sequences (a damaged file) keeps its element but gets
// no parent-tree entry: the page's array would otherwise be a hundred million entries long.
TEST(PdfStructSaveTest, HugeMarkedContentIdGetsNoParentTreeEntry)
{
  TTestPdf pdf;
  pdf.AddPage("", "<< >>", "/StructParents 0");
  auto doc = pdf.Load();
  TpdfStructTree tree(doc.get());
  TpdfStructElement* d = tree.Root()->AddElement(QStringLiteral("Document"), -1);
  TpdfStructElement* a = d->AddElement(QStringLiteral("P"), -1);
  TpdfStructElement* b = d->AddElement(QStringLiteral("P"), -1);
  a->AddContent(0, 1, 0, -1);
  b->AddContent(0, 100000398, 0, -1);
  tree.Save();
  TpdfDict* root = PdfDictDict(*doc, doc->Catalog(), u"StructTreeRoot");
  TpdfArray* nums = PdfDictArray(*doc, PdfDictDict(*doc, root, u"ParentTree"), u"Nums");
  // One pair, for the page; its list ends at id 1, so the huge id neither lengthens it nor removes
  // the valid entry.
  ASSERT_EQ(nums->Count(), 2);
  EXPECT_EQ(PdfResolveArray(*doc, nums->GetItem(1))->ToPdfString(), QStringLiteral("[null %1 0 R]").arg(a->ObjNum()));
  // The id stays in /K, so saving does not drop the link stored in the file; only the way back
  // from content to element is missing.
  EXPECT_EQ(PdfAs<TpdfDict>(doc->GetObject(b->ObjNum()))->Get(u"K")->ToPdfString(), QStringLiteral("100000398"));
  ASSERT_FALSE(tree.Warnings().isEmpty());
  EXPECT_TRUE(tree.Warnings().last().contains(u"100000398")) << tree.Warnings().last().toStdString();
}

// The bound holds for all pages together: two pages whose one id each leaves 700,000 nulls before
// it pass it on the second page, which then gets no entry.
TEST(PdfStructSaveTest, NullsOfAllParentListsStayBounded)
{
  TTestPdf pdf;
  pdf.AddPage("", "<< >>", "/StructParents 0");
  pdf.AddPage("", "<< >>", "/StructParents 1");
  auto doc = pdf.Load();
  TpdfStructTree tree(doc.get());
  TpdfStructElement* d = tree.Root()->AddElement(QStringLiteral("Document"), -1);
  d->AddElement(QStringLiteral("P"), -1)->AddContent(0, 700000, 0, -1);
  d->AddElement(QStringLiteral("P"), -1)->AddContent(1, 700000, 0, -1);
  tree.Save();
  TpdfDict* root = PdfDictDict(*doc, doc->Catalog(), u"StructTreeRoot");
  TpdfArray* nums = PdfDictArray(*doc, PdfDictDict(*doc, root, u"ParentTree"), u"Nums");
  ASSERT_EQ(nums->Count(), 4);
  // Nulls for ids 0 to 699,999 and the one reference after them. A single list of this size is
  // thus still within the bound.
  EXPECT_EQ(PdfResolveArray(*doc, nums->GetItem(1))->Count(), 700001);
  // The second page keeps its key with an empty list, so /Nums still holds two pairs.
  EXPECT_EQ(PdfResolveArray(*doc, nums->GetItem(3))->Count(), 0);
  ASSERT_EQ(tree.Warnings().size(), 1);
  EXPECT_TRUE(tree.Warnings().first().contains(u"700000")) << tree.Warnings().first().toStdString();
}

TEST(PdfStructSaveTest, FormContentOnTwoPagesGetsMcrAndAKeyPerPage)
{
  TTestPdf pdf;
  const int32_t form = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /StructParents 7",
                                     "/P <</MCID 0>> BDC 0 0 5 5 re f EMC");
  const QByteArray res = "<< /XObject << /Fm " + QByteArray::number(form) + " 0 R >> >>";
  pdf.AddPage("/Fm Do", res);
  pdf.AddPage("/Fm Do", res);
  auto doc = pdf.Load();
  TpdfStructTree tree(doc.get());
  TpdfStructElement* p = tree.Root()->AddElement(QStringLiteral("Document"), -1)->AddElement(QStringLiteral("P"), -1);
  // The third argument is the owner of the id: 0 for the page's own content, otherwise the object
  // number of the form. Both pages draw the same form, so the same id 0 is added once per page.
  p->AddContent(0, 0, form, -1);
  p->AddContent(1, 0, form, -1);
  // Ids are counted per owner; the form uses only 0, so 1 is next there.
  EXPECT_EQ(tree.NextMcid(0, form), 1);
  tree.Save();
  const auto* k = PdfAs<TpdfArray>(PdfAs<TpdfDict>(doc->GetObject(p->ObjNum()))->Get(u"K"));
  ASSERT_TRUE(k);
  ASSERT_EQ(k->Count(), 2);
  // A bare number could say neither which stream nor which of the two pages is meant, so each kid
  // must be a dictionary naming both.
  for (int32_t i = 0; i < 2; ++i) {
    const auto* mcr = PdfAs<TpdfDict>(k->GetItem(i));
    ASSERT_TRUE(mcr);
    EXPECT_EQ(mcr->NameValue(u"Type"), QStringLiteral("MCR"));
    EXPECT_EQ(PdfAs<TpdfRef>(mcr->Get(u"Stm"))->Num(), form);
    EXPECT_EQ(PdfAs<TpdfRef>(mcr->Get(u"Pg"))->Num(), doc->GetPage(i)->Num());
  }
  // Page 1 keeps the form's 7; page 2 gets a new key, which stays in the form.
  TpdfDict* root = PdfDictDict(*doc, doc->Catalog(), u"StructTreeRoot");
  TpdfArray* nums = PdfDictArray(*doc, PdfDictDict(*doc, root, u"ParentTree"), u"Nums");
  ASSERT_EQ(nums->Count(), 4);
  EXPECT_EQ(PdfResolveNumber(*doc, nums->GetItem(0), -1), 7);
  EXPECT_EQ(PdfResolveNumber(*doc, nums->GetItem(2), -1), 8);
  EXPECT_EQ(PdfAs<TpdfStream>(doc->GetObject(form))->Dict()->IntValue(u"StructParents"), 8);
  // One above the highest key in use, 8.
  EXPECT_EQ(root->IntValue(u"ParentTreeNextKey"), 9);
  // The map attributes the form's sequence to its owner on both pages.
  EXPECT_EQ(tree.ContentBounds(1, 0, form), (TpdfRect{0, 0, 5, 5}));
  EXPECT_EQ(tree.FindContent(1, 0, form), p);
}
