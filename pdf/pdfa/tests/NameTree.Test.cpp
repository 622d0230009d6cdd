// Name and number trees: traversal order, lenient reading, the limits that protect against
// hostile trees, look-up, and flat writing checked by qpdf.
#include "pdf/pdfa/Folvane.NameTree.h"

#include "pdf/pdfa/tests/Pdfa.Test.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

namespace {

// QByteArray built from a bare char pointer stops at the first zero byte, so keys with embedded
// zeros cannot be made here; KeyTextDecodesTextStrings passes lengths itself for that reason.
std::unique_ptr<TpdfString> Str(const char* AText)
{
  return std::make_unique<TpdfString>(QByteArray(AText));
}

// A Names (or Nums) array from alternating keys and integer values.
std::unique_ptr<TpdfArray> Pairs(std::initializer_list<std::pair<const char*, int>> APairs)
{
  // The pairs go in exactly as given, neither sorted nor checked for duplicates, so a case can
  // build a tree that breaks the key order: {{"b", 2}, {"a", 1}} becomes [(b) 2 (a) 1].
  auto a = std::make_unique<TpdfArray>();
  for (const auto& [k, v] : APairs) {
    a->Add(Str(k));
    a->AddInt(v);
  }
  return a;
}

// An indirect node dictionary with the given leaf array; returns its number.
int32_t AddNode(TpdfDocument& ADoc, std::unique_ptr<TpdfArray> ALeaf, const char* ALeafKey = "Names")
{
  auto d = std::make_unique<TpdfDict>();
  // A null leaf gives a node with no leaf entry at all, which differs from a node with an empty
  // array. Number trees pass "Nums" as the key.
  if (ALeaf) d->Put(QString::fromLatin1(ALeafKey), std::move(ALeaf));
  return ADoc.AddObject(std::move(d));
}

// The pointer is borrowed from the document, so it must not outlive ADoc.
TpdfDict* Node(TpdfDocument& ADoc, int32_t ANum)
{
  return PdfAs<TpdfDict>(ADoc.GetObject(ANum));
}

// Kids are linked by reference and not by ownership. That is why the same helper can build shared
// kids and cycles: a node may be added under several parents, under its own child or under itself.
void AddKid(TpdfDocument& ADoc, int32_t AParent, int32_t AKid)
{
  TpdfDict* p = Node(ADoc, AParent);
  auto* kids = PdfAs<TpdfArray>(p->Get(u"Kids"));
  // Put takes over the new array and hands back the stored one, so the first kid and later kids
  // are appended through the same pointer.
  if (!kids) kids = p->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>());
  kids->Add(std::make_unique<TpdfRef>(AKid, 0));
}

// "key=value" per entry, values resolved to integers (or "?" when not an integer).
QString Describe(TpdfDocument& ADoc, const std::vector<TpdfNameEntry>& AEntries)
{
  QStringList parts;
  for (const TpdfNameEntry& e : AEntries) {
    // Resolving first lets direct integers and references to integers print alike. A test that
    // cares about the difference has to look at the entry's Value itself.
    const auto* n = PdfAs<TpdfNumber>(ADoc.Resolve(e.Value));
    parts << QString::fromLatin1(e.Key) + u'=' + (n ? QString::number(n->IntValue()) : QStringLiteral("?"));
  }
  return parts.join(u' ');
}

// ---------------------------------------------------------------- reading name trees

struct TNameTreeCase {
  // GoogleTest builds the test name from this, so it has to be unique in the table and free of
  // blanks and punctuation.
  const char* Name;
  // Builds the tree in the document and returns the root's number (0: no root).
  std::function<int32_t(TpdfDocument&)> Build;
  const char* Expected;
};
class PdfNameTreeEntriesTest : public testing::TestWithParam<TNameTreeCase> {};

TEST_P(PdfNameTreeEntriesTest, ReadsEntriesInTraversalOrder)
{
  TpdfDocument doc;
  const int32_t root = GetParam().Build(doc);
  // Number 0 never names a usable object in a PDF, so a builder can return it to mean "no root"
  // and have the reader called with a null pointer.
  const auto entries = PdfNameTreeEntries(doc, root ? Node(doc, root) : nullptr);
  EXPECT_EQ(Describe(doc, entries), QString::fromLatin1(GetParam().Expected));
}

// Each builder works on a fresh document, so object numbers from one case cannot leak into
// another. The expected text lists entries in the order the walk meets them, not in key order;
// FlatUnsorted therefore keeps b before a.
const TNameTreeCase kNameTreeCases[] = {
  {"NilRoot", [](TpdfDocument&) { return 0; }, ""},
  {"FlatUnsorted", [](TpdfDocument& d) { return AddNode(d, Pairs({{"b", 2}, {"a", 1}})); }, "b=2 a=1"},
  {"OddTrailingElementIgnored",
   [](TpdfDocument& d) {
     auto a = Pairs({{"a", 1}, {"b", 2}});
     // The array now has five elements, two full pairs and a lone key. The reader must stop before
     // c instead of reading a value past the end.
     a->Add(Str("c"));
     return AddNode(d, std::move(a));
   },
   "a=1 b=2"},
  {"NumberAndNameKeysSkipped",
   [](TpdfDocument& d) {
     // The array is [7 1 /n 2 (ok) 3]. A bad key must be skipped together with its value: moving
     // on by only one element would lose the pairing, and "ok" would no longer be met as a key.
     auto a = std::make_unique<TpdfArray>();
     a->AddInt(7).AddInt(1);
     a->AddName(QStringLiteral("n")).AddInt(2);
     a->Add(Str("ok"));
     a->AddInt(3);
     return AddNode(d, std::move(a));
   },
   "ok=3"},
  {"IndirectKeyAndIndirectArray",
   [](TpdfDocument& d) {
     // Both the key and the whole Names array sit behind references here, so the reader has to
     // resolve the array first and then each key.
     const int32_t key = d.AddObject(Str("ind"));
     auto a = std::make_unique<TpdfArray>();
     a->Add(std::make_unique<TpdfRef>(key, 0));
     a->AddInt(4);
     const int32_t arr = d.AddObject(std::move(a));
     auto node = std::make_unique<TpdfDict>();
     node->PutRef(QStringLiteral("Names"), arr, 0);
     return d.AddObject(std::move(node));
   },
   "ind=4"},
  {"OwnPairsBeforeKidsInKidOrder",
   [](TpdfDocument& d) {
     // The root holds r and has the kids k1 (x) and k2 (a); k1 has the kid k11 (y). Depth first
     // gives r, x, y, a, while a level-by-level walk would give r, x, a, y.
     const int32_t root = AddNode(d, Pairs({{"r", 0}}));
     const int32_t k1 = AddNode(d, Pairs({{"x", 1}}));
     const int32_t k2 = AddNode(d, Pairs({{"a", 2}}));
     const int32_t k11 = AddNode(d, Pairs({{"y", 3}}));
     AddKid(d, root, k1);
     AddKid(d, root, k2);
     AddKid(d, k1, k11);
     // Limits are never read, even when they lie.
     Node(d, k1)->Put(QStringLiteral("Limits"), Pairs({{"z", 0}}));
     return root;
   },
   "r=0 x=1 y=3 a=2"},
  {"KidThatIsNoDictionarySkipped",
   [](TpdfDocument& d) {
     const int32_t root = AddNode(d, nullptr);
     const int32_t kid = AddNode(d, Pairs({{"k", 1}}));
     auto kids = std::make_unique<TpdfArray>();
     // The Kids array holds a plain integer, a reference to a number that was never added, and one
     // good node. The good one comes last, so the test fails if the walk gives up at the first bad
     // kid.
     kids->AddInt(5);
     kids->Add(std::make_unique<TpdfRef>(999, 0));
     kids->Add(std::make_unique<TpdfRef>(kid, 0));
     Node(d, root)->Put(QStringLiteral("Kids"), std::move(kids));
     return root;
   },
   "k=1"},
  {"CycleReadOnce",
   [](TpdfDocument& d) {
     // Two loops are closed here: the kid points back to the root and also to itself. Each node
     // must give its pairs once, and the walk must end.
     const int32_t root = AddNode(d, Pairs({{"r", 1}}));
     const int32_t kid = AddNode(d, Pairs({{"k", 2}}));
     AddKid(d, root, kid);
     AddKid(d, kid, root);
     AddKid(d, kid, kid);
     return root;
   },
   "r=1 k=2"},
  {"SharedKidReadOnce",
   [](TpdfDocument& d) {
     // There is no loop here, just the same node listed twice by one parent. Guarding against
     // ancestors alone would not be enough, since it would return s=1 twice.
     const int32_t root = AddNode(d, nullptr);
     const int32_t kid = AddNode(d, Pairs({{"s", 1}}));
     AddKid(d, root, kid);
     AddKid(d, root, kid);
     return root;
   },
   "s=1"},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfNameTreeEntriesTest, testing::ValuesIn(kNameTreeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfNameTree, ReadsThirtyThreeLevelsOfADeeperTree)
{
  TpdfDocument doc;
  int32_t parent = 0, root = 0;
  // The chain is 40 nodes deep, and each node stores its own level as its value, so the last entry
  // read shows how far down the walk came.
  for (int level = 0; level < 40; ++level) {
    const int32_t n = AddNode(doc, Pairs({{"k", level}}));
    if (parent) AddKid(doc, parent, n);
    else root = n;
    parent = n;
  }
  const auto entries = PdfNameTreeEntries(doc, Node(doc, root));
  // Levels 0 to 32 are read, which is 33 nodes counting the root. The seven deeper ones are left
  // out quietly and the entries found so far are still returned.
  ASSERT_EQ(entries.size(), 33u);
  EXPECT_EQ(PdfResolveNumber(doc, entries.back().Value, -1), 32);
}

TEST(PdfNameTree, ValuesStayUnresolved)
{
  TpdfDocument doc;
  const int32_t target = doc.AddObject(std::make_unique<TpdfDict>());
  auto a = std::make_unique<TpdfArray>();
  a->Add(Str("f"));
  a->Add(std::make_unique<TpdfRef>(target, 0));
  const int32_t root = AddNode(doc, std::move(a));
  const auto entries = PdfNameTreeEntries(doc, Node(doc, root));
  ASSERT_EQ(entries.size(), 1u);
  // The caller gets the reference itself and can still see the object number, which would be lost
  // if the reader resolved values on its own. PdfNameTreeLookup, in contrast, returns the resolved
  // object.
  ASSERT_NE(PdfAs<TpdfRef>(entries[0].Value), nullptr);
  EXPECT_EQ(PdfAs<TpdfRef>(entries[0].Value)->Num(), target);
}

// Every node shares one Kids array and one Names array: without a budget the walk would look
// at nodes × kids elements and return nodes × pairs entries.
TEST(PdfNameTree, SharedArraysStopAtTheWorkBudget)
{
  TpdfDocument doc;
  constexpr int kNodes = 1500;
  auto names = std::make_unique<TpdfArray>();
  for (int i = 0; i < 500; ++i) {
    names->Add(Str("k"));
    names->AddInt(i);
  }
  const int32_t namesNum = doc.AddObject(std::move(names));
  // The shared Kids array is stored empty first, because each node needs its number before the
  // nodes' own numbers are known. It is filled once all nodes exist.
  const int32_t kidsNum = doc.AddObject(std::make_unique<TpdfArray>());
  std::vector<int32_t> nodes;
  for (int i = 0; i < kNodes; ++i) {
    auto d = std::make_unique<TpdfDict>();
    d->PutRef(QStringLiteral("Names"), namesNum, 0);
    d->PutRef(QStringLiteral("Kids"), kidsNum, 0);
    nodes.push_back(doc.AddObject(std::move(d)));
  }
  auto* kids = PdfAs<TpdfArray>(doc.GetObject(kidsNum));
  for (int32_t n : nodes) kids->Add(std::make_unique<TpdfRef>(n, 0));

  // Reading everything would mean 1500 × 500 = 750,000 entries and 1500 × 1500 = 2,250,000 kid
  // elements. Visiting each node once does not help here, as the nodes are distinct and only their
  // arrays are shared.
  const auto entries = PdfNameTreeEntries(doc, Node(doc, nodes.front()));
  // Running out of budget must cut the result short, not empty it.
  EXPECT_GT(entries.size(), 0u);
  // An entry takes two array elements, a key and a value, so at most half the budget can turn into
  // entries.
  EXPECT_LE(int64_t(entries.size()), kPdfTreeWorkBudget / 2);
  EXPECT_LT(entries.size(), size_t(kNodes) * 500);  // not every node was read
}

// ---------------------------------------------------------------- look-up

TEST(PdfNameTree, LookupComparesExactBytes)
{
  TpdfDocument doc;
  const int32_t target = doc.AddObject(TpdfNumber::CreateInt(42));
  auto a = Pairs({{"Abc", 1}, {"abc", 2}, {"abc", 3}});
  a->Add(Str("ref"));
  a->Add(std::make_unique<TpdfRef>(target, 0));
  TpdfDict* root = Node(doc, AddNode(doc, std::move(a)));

  // The default of -1 equals none of the stored values, so a failed look-up cannot pass for a hit.
  const auto value = [&](const char* AKey) { return PdfResolveNumber(doc, PdfNameTreeLookup(doc, root, AKey), -1); };
  EXPECT_EQ(value("Abc"), 1);
  EXPECT_EQ(value("abc"), 2);  // the first of equal keys
  EXPECT_EQ(value("ref"), 42);  // resolved
  // The stored key is "abc". One key that is shorter and one that is longer make sure the length
  // counts and a common prefix is not enough.
  EXPECT_EQ(PdfNameTreeLookup(doc, root, "ab"), nullptr);
  EXPECT_EQ(PdfNameTreeLookup(doc, root, "abcd"), nullptr);
  EXPECT_EQ(PdfNameTreeLookup(doc, nullptr, "abc"), nullptr);
}

TEST(PdfNameTree, KeyTextDecodesTextStrings)
{
  // The bytes FE FF mark big-endian UTF-16, then 00 C4 is Ä and 00 62 is b. The length is given
  // because of the zero bytes, and the literal is split before "b" because b is a hex digit and
  // would otherwise be drawn into the \x00 escape.
  TpdfNameEntry utf16{QByteArray("\xFE\xFF\x00\xC4\x00" "b", 6), nullptr};
  EXPECT_EQ(utf16.KeyText(), QStringLiteral("Äb"));
  // Without the byte order mark each byte is one character, so E4 reads as ä.
  TpdfNameEntry plain{QByteArray("x\xE4", 2), nullptr};
  EXPECT_EQ(plain.KeyText(), QStringLiteral("xä"));
}

// ---------------------------------------------------------------- number trees

TEST(PdfNumberTree, KeysSortedTruncatedAndBounded)
{
  TpdfDocument doc;
  auto nums = std::make_unique<TpdfArray>();
  const auto add = [&](std::unique_ptr<TpdfNumber> AKey, int AValue) {
    nums->Add(std::move(AKey));
    nums->AddInt(AValue);
  };
  add(TpdfNumber::CreateInt(5), 1);
  add(TpdfNumber::CreateInt(-2), 2);
  // Real keys are cut towards zero: 3.7 becomes 3, and the -0.5 below becomes 0 rather than -1.
  add(TpdfNumber::CreateReal(3.7), 3);
  add(TpdfNumber::CreateReal(1e10), 4);
  // Both 2147483647 and -2147483647 are dropped, while 2147483646 is kept. The same bound drops
  // 1e10, which would not fit a 32-bit key.
  add(TpdfNumber::CreateInt(2147483647), 5);
  add(TpdfNumber::CreateInt(-2147483647), 6);
  add(TpdfNumber::CreateInt(2147483646), 7);
  add(TpdfNumber::CreateReal(-0.5), 8);
  nums->Add(Str("7"));  // a string key is skipped
  nums->AddInt(9);
  const int32_t root = AddNode(doc, std::move(nums), "Nums");
  // A kid with a duplicate key: both are kept.
  auto kidNums = std::make_unique<TpdfArray>();
  kidNums->AddInt(5).AddInt(10);
  AddKid(doc, root, AddNode(doc, std::move(kidNums), "Nums"));

  QStringList got;
  for (const auto& [key, value] : PdfReadNumberTree(doc, Node(doc, root)))
    got << QString::number(key) + u'=' + QString::number(PdfResolveNumber(doc, value, -1));
  // Ten pairs go in, nine in the root and one in the kid. The key 1e10, the two extreme keys and
  // the string key fall out, which leaves six.
  ASSERT_EQ(got.size(), 6);
  EXPECT_EQ(got.mid(0, 3), (QStringList{"-2=2", "0=8", "3=3"}));
  EXPECT_EQ(got.mid(5), QStringList{"2147483646=7"});
  // The order of entries with equal keys is left open, so positions 3 and 4 are checked as a set.
  EXPECT_TRUE(got.mid(3, 2).contains("5=1") && got.mid(3, 2).contains("5=10")) << got.join(u' ').toStdString();
  EXPECT_TRUE(PdfReadNumberTree(doc, nullptr).empty());
}

// ---------------------------------------------------------------- key order and writing

struct TCompareCase { const char* Name; QByteArray A, B; int Sign; };
class PdfCompareKeysTest : public testing::TestWithParam<TCompareCase> {};
TEST_P(PdfCompareKeysTest, OrdersBytesUnsigned)
{
  const int r = PdfCompareKeys(GetParam().A, GetParam().B);
  // Only the sign counts, so the comparison may return any magnitude: a result of 7 becomes 1 - 0
  // = 1, and -7 becomes -1.
  EXPECT_EQ((r > 0) - (r < 0), GetParam().Sign);
}
// HighBytesUnsigned is the case a plain char comparison gets wrong: E4 is 228 and sorts after z
// (122), but as a signed char it would be -28 and sort first.
const TCompareCase kCompareCases[] = {
  {"Equal", "abc", "abc", 0},
  {"Less", "abc", "abd", -1},
  {"PrefixFirst", "ab", "abc", -1},
  {"CapitalBeforeSmall", "B", "a", -1},
  {"HighBytesUnsigned", "\xE4", "z", 1},
  {"EmptyFirst", "", "a", -1},
};
INSTANTIATE_TEST_SUITE_P(Pdfa, PdfCompareKeysTest, testing::ValuesIn(kCompareCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PdfBuildNameTree, WritesOneSortedNamesArray)
{
  std::vector<std::unique_ptr<TpdfObject>> values;
  // Value i belongs to key i before sorting: b=0, a=1, ab=2, B=3. The expected text shows that
  // each value moves along with its key.
  for (int i = 0; i < 4; ++i) values.push_back(TpdfNumber::CreateInt(i));
  const auto tree = PdfBuildNameTree({"b", "a", "ab", "B"}, std::move(values));
  ASSERT_EQ(tree->Count(), 1);
  EXPECT_EQ(tree->ToPdfString(), QStringLiteral("<</Names [(B) 3 (a) 1 (ab) 2 (b) 0]>>"));

  const auto empty = PdfBuildNameTree({}, {});
  EXPECT_EQ(empty->ToPdfString(), QStringLiteral("<</Names []>>"));
  // Two keys with no values cannot be paired, so the call throws instead of writing a damaged
  // tree.
  EXPECT_THROW(PdfBuildNameTree({"a", "b"}, {}), EInternalError);
}

// A tree written into a document survives saving: qpdf accepts the file and reading it back
// gives the entries in key order.
TEST(PdfBuildNameTree, SavedTreePassesQpdfAndReadsBack)
{
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect::Create(0, 0, 200, 200));
  std::vector<QByteArray> keys{"zeta", "Alpha", "mid"};
  std::vector<std::unique_ptr<TpdfObject>> values;
  // Each value is a destination array of its own, [page /Fit], stored as an indirect object. The
  // page inserted above is needed as its target.
  for (int i = 0; i < 3; ++i) {
    auto dest = std::make_unique<TpdfArray>();
    dest->Add(std::make_unique<TpdfRef>(doc.GetPage(0)->Num(), 0));
    dest->AddName(QStringLiteral("Fit"));
    values.push_back(PdfAddRef(doc, std::move(dest)));
  }
  auto names = std::make_unique<TpdfDict>();
  names->Put(QStringLiteral("Dests"), PdfAddRef(doc, PdfBuildNameTree(keys, std::move(values))));
  doc.Catalog()->Put(QStringLiteral("Names"), std::move(names));
  const QByteArray bytes = doc.SaveToBytes();

  // Without qpdf on the machine only this block is left out; the reading back below still runs.
  if (FvTestHaveTool(QStringLiteral("qpdf"))) {
    const QString file = FvTestTempDir() + "/dests.pdf";
    ASSERT_TRUE(FvTestWriteFile(file, bytes));
    const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {"--check", file});
    EXPECT_EQ(r.ExitCode, 0) << r.Stdout.constData() << r.Stderr.constData();
  }
  const auto back = TpdfDocument::LoadFromBytes(bytes);
  // Dests was stored as a reference and Names directly, so this also covers finding the tree
  // through both kinds of entry.
  TpdfDict* root = PdfDictDict(*back, PdfDictDict(*back, back->Catalog(), u"Names"), u"Dests");
  QStringList got;
  for (const TpdfNameEntry& e : PdfNameTreeEntries(*back, root)) {
    got << e.KeyText();
    EXPECT_NE(PdfResolveArray(*back, e.Value), nullptr);
  }
  EXPECT_EQ(got, (QStringList{"Alpha", "mid", "zeta"}));
}

}  // namespace

// The fuzz harness runs over hostile documents made here: a Kids cycle in the Dests tree, a
// shared Nums array and a Metadata reference to the catalog itself.
TEST(PdfTreesFuzzHarness, ReplaysHostileDocuments)
{
  const QString replay = QStringLiteral(FV_BINARY_DIR "/pdf/pdfa/fv_fuzz_pdf_metadata_replay");
  // A missing replay program fails the test instead of skipping it, so that program has to be
  // built before the tests run.
  ASSERT_TRUE(QFile::exists(replay)) << replay.toStdString();
  TpdfDocument doc;
  doc.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  const int32_t root = AddNode(doc, Pairs({{"a", 1}}));
  const int32_t kid = AddNode(doc, Pairs({{"b", 2}}));
  AddKid(doc, root, kid);
  AddKid(doc, kid, root);
  auto names = std::make_unique<TpdfDict>();
  names->PutRef(QStringLiteral("Dests"), root, 0);
  doc.Catalog()->Put(QStringLiteral("Names"), std::move(names));
  // The array is an object of its own, so the ParentTree reaches its pairs through a reference
  // instead of holding them directly.
  const int32_t nums = doc.AddObject(std::make_unique<TpdfArray>());
  PdfAs<TpdfArray>(doc.GetObject(nums))->AddInt(1).AddInt(2);
  auto parentTree = std::make_unique<TpdfDict>();
  parentTree->PutRef(QStringLiteral("Nums"), nums, 0);
  auto structRoot = std::make_unique<TpdfDict>();
  structRoot->Put(QStringLiteral("ParentTree"), std::move(parentTree));
  doc.Catalog()->Put(QStringLiteral("StructTreeRoot"), std::move(structRoot));
  // The object number is written out, so this case depends on the catalog being object 1.
  doc.Catalog()->PutRef(QStringLiteral("Metadata"), 1, 0);
  const QString file = FvTestTempDir() + "/hostile.pdf";
  ASSERT_TRUE(FvTestWriteFile(file, doc.SaveToBytes()));
  // The harness runs as a separate process, so a crash there shows up as a bad exit code and does
  // not take this test program down.
  const TFvToolResult r = FvTestRunTool(replay, {file});
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr.constData();
}
