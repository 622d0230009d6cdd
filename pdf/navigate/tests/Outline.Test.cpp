// Bookmarks and destinations: resolving every destination kind, the outline walk on hostile
// trees, writing with the visible-descendant counts, and the corpus against qpdf's outline JSON.
#include "pdf/navigate/Folvane.Outline.h"

#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace {

// Tests how destinations, actions and outlines are read and written, first on documents built in
// memory and then on corpus files. Results are turned into text before they are compared: Describe
// prints one destination, Dump an item tree, and QpdfLines and OurLines print the same line format
// from qpdf's JSON and from our tree. Outline tests either write an item tree and read it back, or
// link raw dictionaries by hand to form loops, deep nesting and wrong types. Each test makes or
// loads its own document, so no state passes between them. The two line builders are declared here
// because a test calls them above their definitions.
void QpdfLines(const QJsonArray& AItems, int ADepth, QStringList& AOut);
void OurLines(const TpdfOutlineItem& AItem, int ADepth, QStringList& AOut);

// Pages are inserted in ascending order, so the index i is also the final page index that the
// tests expect. Every page has the same size.
std::unique_ptr<TpdfDocument> NewDoc(int APages)
{
  auto doc = std::make_unique<TpdfDocument>();
  for (int i = 0; i < APages; ++i) doc->InsertPage(i, TpdfRect{0, 0, 612, 792});
  return doc;
}


// A coordinate that the file leaves out is held as NaN, and NaN never equals itself. Printing it
// as a fixed word lets expectations compare unset coordinates as plain text.
QString N(double AValue) { return std::isnan(AValue) ? QStringLiteral("nan") : QString::number(AValue); }

// The coordinates are printed in the order left, bottom, right, top, zoom, which is not the order
// in which an XYZ array holds them. Changing this format means changing the expected strings of
// the tables below.
QString Describe(const TpdfDestination& ADest)
{
  // The page fills %1 first; the call with several strings then fills %2 to %7 in one pass, so a
  // kind name read from a file is not itself scanned for place markers.
  return QStringLiteral("%1 %2 L=%3 B=%4 R=%5 T=%6 Z=%7")
      .arg(ADest.PageIndex)
      .arg(ADest.Kind, N(ADest.Left), N(ADest.Bottom), N(ADest.Right), N(ADest.Top), N(ADest.Zoom));
}

TpdfDict* Catalog(TpdfDocument& ADoc) { return ADoc.Catalog(); }

// Builds an explicit destination array from short text: the reference to page APage comes first,
// then a name for an item with a leading slash, a null for "null" and a real for anything else.
// {"/FitH", "500"} becomes [page /FitH 500]. The caller owns the result, which is not added to the
// document as an object of its own.
std::unique_ptr<TpdfArray> DestArray(TpdfDocument& ADoc, int APage, const std::vector<const char*>& AItems)
{
  auto a = std::make_unique<TpdfArray>();
  const TpdfPage* p = ADoc.GetPage(APage);
  a->Add(std::make_unique<TpdfRef>(p->Num(), p->Gen()));
  for (const char* item : AItems) {
    const QString s = QString::fromLatin1(item);
    if (s.startsWith(u'/'))
      a->AddName(s.mid(1));
    else if (s == u"null")
      a->Add(std::make_unique<TpdfNull>());
    else
      a->AddReal(s.toDouble());
  }
  return a;
}

// One destination array with both of its expected forms. The page is missing from RoundTrip
// because its object number depends on the document; the test checks that reference separately.
struct TDestCase {
  const char* Name;
  std::vector<const char*> Items;
  const char* Read;        // Describe() of the destination read
  const char* RoundTrip;   // the array written back, in PDF syntax without the page
};

class DestinationKinds : public testing::TestWithParam<TDestCase> {};

// Takes each row through both directions: the array is resolved to a destination, which is
// compared as text, and that destination is turned back into an array. Reading and writing are
// judged apart because some rows do not come back as they went in.
TEST_P(DestinationKinds, ReadsAndWritesBack)
{
  auto doc = NewDoc(3);
  auto array = DestArray(*doc, 2, GetParam().Items);
  const TpdfDestination d = PdfResolveDestination(*doc, array.get());
  EXPECT_EQ(Describe(d), QString::fromLatin1(GetParam().Read));
  auto back = PdfDestinationToArray(*doc, d);
  ASSERT_GT(back->Count(), 0);
  // The written page must be a reference to the page's own object, not a page number. It is then
  // removed, so that the rest can be compared as PDF syntax.
  EXPECT_EQ(PdfAs<TpdfRef>(back->GetItem(0))->Num(), doc->GetPage(2)->Num());
  back->Delete(0);
  EXPECT_EQ(back->ToPdfString(), QString::fromLatin1(GetParam().RoundTrip));
  // An array with nothing but the page reads as XYZ with every coordinate unset. This check does
  // not depend on the row.
  EXPECT_EQ(Describe(PdfResolveDestination(*doc, DestArray(*doc, 2, {}).get())),
            QStringLiteral("2 XYZ L=nan B=nan R=nan T=nan Z=nan"));
}

// For XYZ the numbers mean left, top and zoom, so {10, 20, 1.5} gives L=10, T=20 and Z=1.5.
// FitRShort has one number where four are needed: none is taken over, and writing fills the
// rectangle with zeros. UnknownKind keeps its name when read, drops its operand and is written as
// /Fit. A null operand stays unset and is written as null again.
INSTANTIATE_TEST_SUITE_P(
    Outline, DestinationKinds,
    testing::Values(
        TDestCase{"XyzTopOnly", {"/XYZ", "null", "700", "null"}, "2 XYZ L=nan B=nan R=nan T=700 Z=nan", "[/XYZ null 700 null]"},
        TDestCase{"XyzFull", {"/XYZ", "10", "20", "1.5"}, "2 XYZ L=10 B=nan R=nan T=20 Z=1.5", "[/XYZ 10 20 1.5]"},
        TDestCase{"Fit", {"/Fit"}, "2 Fit L=nan B=nan R=nan T=nan Z=nan", "[/Fit]"},
        TDestCase{"FitH", {"/FitH", "500"}, "2 FitH L=nan B=nan R=nan T=500 Z=nan", "[/FitH 500]"},
        TDestCase{"FitBH", {"/FitBH", "null"}, "2 FitBH L=nan B=nan R=nan T=nan Z=nan", "[/FitBH null]"},
        TDestCase{"FitV", {"/FitV", "72"}, "2 FitV L=72 B=nan R=nan T=nan Z=nan", "[/FitV 72]"},
        TDestCase{"FitBV", {"/FitBV", "36"}, "2 FitBV L=36 B=nan R=nan T=nan Z=nan", "[/FitBV 36]"},
        TDestCase{"FitB", {"/FitB"}, "2 FitB L=nan B=nan R=nan T=nan Z=nan", "[/FitB]"},
        TDestCase{"FitR", {"/FitR", "10", "20", "300", "400"}, "2 FitR L=10 B=20 R=300 T=400 Z=nan", "[/FitR 10 20 300 400]"},
        TDestCase{"FitRShort", {"/FitR", "10"}, "2 FitR L=nan B=nan R=nan T=nan Z=nan", "[/FitR 0 0 0 0]"},
        TDestCase{"UnknownKind", {"/Weird", "1"}, "2 Weird L=nan B=nan R=nan T=nan Z=nan", "[/Fit]"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A page can be given as a zero-based number, a reference or the page dictionary itself, and -1
// means that no page was found.
TEST(Outline, PageIndexOfObjectTakesNumbersReferencesAndDictionaries)
{
  auto doc = NewDoc(3);
  auto two = TpdfNumber::CreateInt(2);
  // A real does not act as an index: 1.5 gives page 0, neither 1 by truncation nor the -1 of a
  // failed lookup.
  auto real = TpdfNumber::CreateReal(1.5);
  // Only the object number has to match. Generation 7 is made up, and the reference still finds
  // page 1.
  TpdfRef otherGen(doc->GetPage(1)->Num(), 7);
  TpdfRef dangling(9999, 0);
  EXPECT_EQ(PdfPageIndexOfObject(*doc, two.get()), 2);
  EXPECT_EQ(PdfPageIndexOfObject(*doc, real.get()), 0);
  EXPECT_EQ(PdfPageIndexOfObject(*doc, &otherGen), 1);
  EXPECT_EQ(PdfPageIndexOfObject(*doc, &dangling), -1);
  EXPECT_EQ(PdfPageIndexOfObject(*doc, doc->GetPage(2)->Dict()), 2);
  EXPECT_EQ(PdfPageIndexOfObject(*doc, nullptr), -1);
}

// The key "both" stands in the catalog's Dests dictionary with page 0 and in the name tree with
// page 2, so the page index shows which place won. The key "wrapped" exists only in the
// dictionary, which also proves the step from the tree to the dictionary.
TEST(Outline, NamedDestinationsPreferTheNameTreeAndUnwrapD)
{
  auto doc = NewDoc(3);
  auto dests = std::make_unique<TpdfDict>();
  dests->Put(QStringLiteral("both"), DestArray(*doc, 0, {"/Fit"}));
  // The value is a dictionary whose D entry holds the array, not the array itself; the lookup has
  // to take that extra step.
  auto wrapped = std::make_unique<TpdfDict>();
  wrapped->Put(QStringLiteral("D"), DestArray(*doc, 1, {"/FitH", "100"}));
  dests->Put(QStringLiteral("wrapped"), std::move(wrapped));
  Catalog(*doc)->Put(QStringLiteral("Dests"), std::move(dests));
  // A name tree node keeps keys and values alternating in one flat array, each key directly before
  // its value.
  auto namesArray = std::make_unique<TpdfArray>();
  namesArray->Add(std::make_unique<TpdfString>(QByteArray("both")));
  namesArray->Add(DestArray(*doc, 2, {"/Fit"}));
  auto tree = std::make_unique<TpdfDict>();
  tree->Put(QStringLiteral("Names"), std::move(namesArray));
  auto names = std::make_unique<TpdfDict>();
  names->Put(QStringLiteral("Dests"), std::move(tree));
  Catalog(*doc)->Put(QStringLiteral("Names"), std::move(names));

  // A name object finds its entry in the name tree, and the string below finds its entry in the
  // Dests dictionary, so the type of the key does not decide where the search goes.
  TpdfName byName(QStringLiteral("both"));
  EXPECT_EQ(PdfResolveDestination(*doc, &byName).PageIndex, 2);
  TpdfString wrappedKey(QByteArray("wrapped"));
  const TpdfDestination w = PdfResolveDestination(*doc, &wrappedKey);
  EXPECT_EQ(Describe(w), QStringLiteral("1 FitH L=nan B=nan R=nan T=100 Z=nan"));
  TpdfName missing(QStringLiteral("nope"));
  EXPECT_EQ(PdfResolveDestination(*doc, &missing).PageIndex, -1);
}

// One page map answers many named destinations from one walk of the name tree; every answer
// must be the one a fresh lookup gives, also where the tree is out of order, its Limits lie,
// a key repeats or a value dangles.
TEST(Outline, PageMapNamedDestinationsMatchFreshLookups)
{
  auto doc = NewDoc(4);
  // Builds one leaf with its pairs and the stated Limits, adds it to the document and returns its
  // object number. Having a number lets the root name the same leaf twice in Kids. The pairs are
  // taken by value because their destination arrays are moved into the node.
  const auto leaf = [&](std::vector<std::pair<const char*, std::unique_ptr<TpdfObject>>> APairs,
                        const char* ALow, const char* AHigh) {
    auto node = std::make_unique<TpdfDict>();
    auto pairs = std::make_unique<TpdfArray>();
    for (auto& [key, value] : APairs) {
      pairs->Add(std::make_unique<TpdfString>(QByteArray(key)));
      pairs->Add(std::move(value));
    }
    node->Put(QStringLiteral("Names"), std::move(pairs));
    auto limits = std::make_unique<TpdfArray>();
    limits->Add(std::make_unique<TpdfString>(QByteArray(ALow)));
    limits->Add(std::make_unique<TpdfString>(QByteArray(AHigh)));
    node->Put(QStringLiteral("Limits"), std::move(limits));
    return doc->AddObject(std::move(node));
  };
  // The unordered keys, the overlap of the two leaves and the false Limits are deliberate: a
  // binary search or a skip by Limits would miss entries here that a full walk finds.
  std::vector<std::pair<const char*, std::unique_ptr<TpdfObject>>> first, second, root;
  first.emplace_back("b", DestArray(*doc, 1, {"/Fit"}));
  first.emplace_back("dup", DestArray(*doc, 1, {"/FitH", "10"}));
  first.emplace_back("outside", DestArray(*doc, 3, {"/Fit"}));  // beyond the leaf's Limits
  second.emplace_back("a", DestArray(*doc, 2, {"/Fit"}));  // out of order against the first leaf
  second.emplace_back("dup", DestArray(*doc, 2, {"/FitH", "20"}));
  // The tree does hold this key, but its value refers to an object that does not exist. The lookup
  // must then go on to the catalog's Dests, where the same key leads to page 3.
  second.emplace_back("dangling", std::make_unique<TpdfRef>(9999, 0));
  const int32_t one = leaf(std::move(first), "b", "dup");
  const int32_t two = leaf(std::move(second), "a", "dup");
  auto tree = std::make_unique<TpdfDict>();
  auto rootPairs = std::make_unique<TpdfArray>();
  rootPairs->Add(std::make_unique<TpdfString>(QByteArray("top")));  // the node's own pairs come first
  rootPairs->Add(DestArray(*doc, 0, {"/Fit"}));
  tree->Put(QStringLiteral("Names"), std::move(rootPairs));
  auto kids = std::make_unique<TpdfArray>();
  kids->Add(std::make_unique<TpdfRef>(one, 0));
  kids->Add(std::make_unique<TpdfRef>(two, 0));
  kids->Add(std::make_unique<TpdfRef>(one, 0));  // visited once
  tree->Put(QStringLiteral("Kids"), std::move(kids));
  auto names = std::make_unique<TpdfDict>();
  names->Put(QStringLiteral("Dests"), std::move(tree));
  Catalog(*doc)->Put(QStringLiteral("Names"), std::move(names));
  auto dests = std::make_unique<TpdfDict>();
  dests->Put(QStringLiteral("dangling"), DestArray(*doc, 3, {"/FitV", "5"}));
  Catalog(*doc)->Put(QStringLiteral("Dests"), std::move(dests));

  struct TRow {
    const char* Name;
    const char* Expected;
  };
  const TRow rows[] = {
      {"top", "0 Fit L=nan B=nan R=nan T=nan Z=nan"},
      {"a", "2 Fit L=nan B=nan R=nan T=nan Z=nan"},
      {"b", "1 Fit L=nan B=nan R=nan T=nan Z=nan"},
      {"dup", "1 FitH L=nan B=nan R=nan T=10 Z=nan"},        // the first in walk order
      {"outside", "3 Fit L=nan B=nan R=nan T=nan Z=nan"},    // Limits are not consulted
      {"dangling", "3 FitV L=5 B=nan R=nan T=nan Z=nan"},    // falls back to the catalog's Dests
      {"none", "-1 XYZ L=nan B=nan R=nan T=nan Z=nan"},
  };
  // The page map is built after the catalog is complete, and the same one serves every lookup
  // below.
  const TpdfPageMap pages(*doc);
  // The second pass asks the same map for each key again, so an answer given after earlier lookups
  // must equal the first one. This includes the key that is not found.
  for (int pass = 0; pass < 2; ++pass)
    for (const TRow& row : rows) {
      SCOPED_TRACE(row.Name);
      TpdfString key{QByteArray(row.Name)};
      TpdfName name{QString::fromLatin1(row.Name)};
      EXPECT_EQ(Describe(PdfResolveDestination(*doc, &key, pages)), QString::fromLatin1(row.Expected));
      EXPECT_EQ(Describe(PdfResolveDestination(*doc, &name, pages)), QString::fromLatin1(row.Expected));
      // Compares the raw lookup results as well, because two different objects could still resolve
      // to the same description.
      EXPECT_EQ(pages.NamedDestination(row.Name), PdfLookupNamedDestination(*doc, row.Name));
    }
}

// dest and uri are passed to one call after another without being reset, so each check after a
// successful read also shows that the new value replaced the old one.
TEST(Outline, ActionsGiveGoToAndUriTargets)
{
  auto doc = NewDoc(2);
  TpdfDestination dest;
  QString uri;
  TpdfDict goTo;
  goTo.PutName(QStringLiteral("S"), QStringLiteral("GoTo"));
  goTo.Put(QStringLiteral("D"), DestArray(*doc, 1, {"/Fit"}));
  EXPECT_TRUE(PdfReadAction(*doc, &goTo, dest, uri));
  EXPECT_EQ(dest.PageIndex, 1);

  // The page reference dangles, so the action counts as having no target and false is returned.
  // The destination is filled in all the same, with page -1 and the top of 5, so a caller has to
  // look at the result and not only at dest.
  TpdfDict goNowhere;
  goNowhere.PutName(QStringLiteral("S"), QStringLiteral("GoTo"));
  auto bad = std::make_unique<TpdfArray>();
  bad->Add(std::make_unique<TpdfRef>(9999, 0));
  bad->AddName(QStringLiteral("FitH")).AddReal(5);
  goNowhere.Put(QStringLiteral("D"), std::move(bad));
  EXPECT_FALSE(PdfReadAction(*doc, &goNowhere, dest, uri));
  EXPECT_EQ(dest.PageIndex, -1);
  EXPECT_EQ(dest.Top, 5);

  TpdfDict link;
  link.PutName(QStringLiteral("S"), QStringLiteral("URI"));
  // The bytes C3 9F are valid UTF-8 and are read as ß. The literal is split before the e because a
  // hex escape would otherwise take that letter as one more digit.
  link.Put(QStringLiteral("URI"), std::make_unique<TpdfString>(QByteArray("https://xn.example/stra\xc3\x9f" "e")));
  EXPECT_TRUE(PdfReadAction(*doc, &link, dest, uri));
  EXPECT_EQ(uri, QStringLiteral("https://xn.example/straße"));
  // A lone E9 is not valid UTF-8, so the bytes are read as a one-byte encoding, which gives é.
  link.Put(QStringLiteral("URI"), std::make_unique<TpdfString>(QByteArray("http://a/\xe9")));
  EXPECT_TRUE(PdfReadAction(*doc, &link, dest, uri));
  EXPECT_EQ(uri, QStringLiteral("http://a/é"));

  // An action of another type and a null action both return false; neither raises an error.
  TpdfDict launch;
  launch.PutName(QStringLiteral("S"), QStringLiteral("Launch"));
  EXPECT_FALSE(PdfReadAction(*doc, &launch, dest, uri));
  EXPECT_FALSE(PdfReadAction(*doc, nullptr, dest, uri));
}

// Writing encodes each UTF-8 byte outside ASCII, so ß becomes %C3%9F, and a space becomes %20,
// while the delimiters ? and = stay. Reading does not decode: %C3%9F remains as it is, so a URI
// that has been written once comes back in its encoded form.
TEST(Outline, UrisAreWrittenAsPercentEncodedUtf8)
{
  EXPECT_EQ(PdfUriToBytes(QStringLiteral("https://example.org/Straße Ω?q=1")),
            QByteArray("https://example.org/Stra%C3%9Fe%20%CE%A9?q=1"));
  EXPECT_EQ(PdfUriFromBytes("https://example.org/%C3%9F"), QStringLiteral("https://example.org/%C3%9F"));
}

// Sample tree: A (closed) with A1 and A2 (open, with three children), then B.
std::unique_ptr<TpdfOutlineItem> SampleTree(bool AOpenA)
{
  // The root is only a container with no title and no page; neither Dump nor OurLines prints it.
  // The parameter decides whether A is open, while A2 is open in both variants.
  auto root = std::make_unique<TpdfOutlineItem>(QString(), -1);
  TpdfOutlineItem* a = root->Add(QStringLiteral("A"), 0, NAN);
  a->Open = AOpenA;
  a->Bold = true;
  // These values are exact in binary, so writing and reading them back gives the same printed
  // text.
  a->Color = {1, 0, 0.5};
  a->Add(QStringLiteral("A1"), 1, 700);
  // The dash and the umlaut make the title need more than ASCII, so the round trip also covers the
  // encoding of titles.
  TpdfOutlineItem* a2 = a->Add(QStringLiteral("A2 – Überblick"), 2, NAN);
  a2->Open = true;
  a2->Italic = true;
  for (int i = 0; i < 3; ++i) a2->Add(QStringLiteral("A2.%1").arg(i), i, NAN);
  // B has no page, only a URI, so its line in Dump shows -1 followed by the link.
  TpdfOutlineItem* b = root->Add(QStringLiteral("B"), -1, NAN);
  b->Uri = QStringLiteral("https://example.org/ü");
  return root;
}

// Prints one line for each descendant, parents before their children and two spaces deeper per
// level. Flags, link and colour appear only when set, and the colour only with three components.
// Of the destination just the page index is printed, not its kind or coordinates.
QString Dump(const TpdfOutlineItem& AItem, int ADepth = 0)
{
  QString s;
  for (const auto& c : AItem.FChildren) {
    s += QString(ADepth * 2, u' ') + c->Title + u' ' + QString::number(c->Destination.PageIndex) +
         (c->Open ? QStringLiteral(" open") : QString()) + (c->Bold ? QStringLiteral(" bold") : QString()) +
         (c->Italic ? QStringLiteral(" italic") : QString()) +
         (c->Uri.isEmpty() ? QString() : u' ' + c->Uri) +
         (c->Color.size() == 3 ? QStringLiteral(" rgb(%1,%2,%3)").arg(c->Color[0]).arg(c->Color[1]).arg(c->Color[2])
                               : QString()) +
         u'\n' + Dump(*c, ADepth + 1);
  }
  return s;
}

// Entries such as First and Last are references, so they are resolved before the cast. The result
// is null when the object is not a dictionary.
TpdfDict* OutlineDict(TpdfDocument& ADoc, TpdfObject* AObject) { return PdfAs<TpdfDict>(ADoc.Resolve(AObject)); }

// Writes the sample tree with A closed and with A open, checks the stored counts, and compares the
// tree read back with the one written. Where qpdf is installed, the saved file must also pass its
// check and show the same outline.
TEST(Outline, WritesVisibleCountsAndReadsBackTheSameTree)
{
  for (const bool openA : {false, true}) {
    auto doc = NewDoc(3);
    auto tree = SampleTree(openA);
    PdfWriteOutline(*doc, tree.get());
    TpdfDict* outlines = OutlineDict(*doc, Catalog(*doc)->Get(u"Outlines"));
    ASSERT_NE(outlines, nullptr);
    TpdfDict* a = OutlineDict(*doc, outlines->Get(u"First"));
    ASSERT_NE(a, nullptr);
    // Closed A: opening it shows A1, A2 and A2's three children.
    EXPECT_EQ(a->IntValue(u"Count"), openA ? 5 : -5);
    // The outline's own count covers what is visible when it is shown: A and B make 2, and an open
    // A adds its 5 visible descendants to give 7. A closed A adds nothing beyond itself.
    EXPECT_EQ(outlines->IntValue(u"Count"), openA ? 7 : 2);
    // Bit 2 of the flags, value 2, marks bold and bit 1 italic. A is only bold.
    EXPECT_EQ(a->IntValue(u"F"), 2);
    const auto back = PdfReadOutline(*doc);
    // The URI comes back as the percent-encoded UTF-8 that was written.
    EXPECT_EQ(Dump(*back).toStdString(), Dump(*tree).replace(QStringLiteral("ü"), QStringLiteral("%C3%BC")).toStdString());
    // This count takes in every descendant whatever is open: A, A1, A2, the three below A2, and B.
    EXPECT_EQ(back->Count(), 7);
    // Without qpdf only this block is left out; the checks above still count.
    if (FvTestHaveTool(QStringLiteral("qpdf"))) {
      const QString file = FvTestTempDir() + QStringLiteral("/outline.pdf");
      ASSERT_TRUE(FvTestWriteFile(file, doc->SaveToBytes()));
      const TFvToolResult check = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
      EXPECT_EQ(check.ExitCode, 0) << check.Stdout.toStdString() << check.Stderr.toStdString();
      const TFvToolResult json = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"),
                                               QStringLiteral("--json-key=outlines"), file});
      QStringList want;
      QpdfLines(QJsonDocument::fromJson(json.Stdout).object().value(u"outlines").toArray(), 0, want);
      QStringList got;
      OurLines(*back, 0, got);
      EXPECT_EQ(got.join(u'\n').toStdString(), want.join(u'\n').toStdString());
    }
  }
}

// A2 is closed here, so A's count covers just A1 and A2 and is -2; the three items below A2 are
// not added. The negative sign marks A itself as closed. The outline shows one item, A.
TEST(Outline, ClosedSubtreeUnderClosedItemCountsOnlyItsChildren)
{
  auto doc = NewDoc(1);
  auto root = std::make_unique<TpdfOutlineItem>(QString(), -1);
  TpdfOutlineItem* a = root->Add(QStringLiteral("A"), 0, NAN);
  a->Add(QStringLiteral("A1"), 0, NAN);
  TpdfOutlineItem* a2 = a->Add(QStringLiteral("A2"), 0, NAN);
  for (int i = 0; i < 3; ++i) a2->Add(QStringLiteral("x"), 0, NAN);
  PdfWriteOutline(*doc, root.get());
  TpdfDict* outlines = OutlineDict(*doc, Catalog(*doc)->Get(u"Outlines"));
  EXPECT_EQ(OutlineDict(*doc, outlines->Get(u"First"))->IntValue(u"Count"), -2);
  EXPECT_EQ(outlines->IntValue(u"Count"), 1);
}

TEST(Outline, EmptyRootRemovesOutlinesAndAddingAppends)
{
  auto doc = NewDoc(2);
  // A document without an outline gives an empty root, not null, so a caller can add to the result
  // straight away.
  EXPECT_TRUE(PdfReadOutline(*doc)->FChildren.empty());
  auto tree = SampleTree(false);
  PdfWriteOutline(*doc, tree.get());
  auto read = PdfReadOutline(*doc);
  read->Add(QStringLiteral("Neu"), 1, NAN);
  // Writing replaces the whole outline. The tree read before contains A and B, so adding one item
  // and writing it all gives three top-level items, not five.
  PdfWriteOutline(*doc, read.get());
  auto again = PdfReadOutline(*doc);
  ASSERT_EQ(again->FChildren.size(), 3u);
  EXPECT_EQ(again->FChildren.back()->Title, QStringLiteral("Neu"));
  TpdfDict* outlines = OutlineDict(*doc, Catalog(*doc)->Get(u"Outlines"));
  // Last has to lead to the added item. It is read from the dictionary because walking through
  // First and Next would not show a stale Last.
  TpdfDict* last = OutlineDict(*doc, outlines->Get(u"Last"));
  auto* dest = PdfAs<TpdfArray>(last->Get(u"Dest"));
  ASSERT_NE(dest, nullptr);
  dest->Delete(0);
  // An unset top is written as null, as are left and zoom, so the destination names just the page.
  EXPECT_EQ(dest->ToPdfString(), QStringLiteral("[/XYZ null null null]"));
  // A null root removes the Outlines entry from the catalog altogether.
  PdfWriteOutline(*doc, nullptr);
  EXPECT_FALSE(Catalog(*doc)->Has(u"Outlines"));
}

// Builds a raw chain of N outline dictionaries linked through Next (and optionally First).
std::vector<TpdfDict*> RawChain(TpdfDocument& ADoc, int ACount, std::vector<int32_t>& ANums)
{
  // Only the titles T0, T1 and so on and the outline's First entry are set here; the tests put in
  // Next and First between the items themselves. ACount must be at least 1, since ANums[0] becomes
  // the first item.
  std::vector<TpdfDict*> dicts;
  for (int i = 0; i < ACount; ++i) {
    auto d = std::make_unique<TpdfDict>();
    d->PutText(QStringLiteral("Title"), QStringLiteral("T%1").arg(i));
    // The pointer is taken before ownership goes to the document. It lets a test go on changing
    // the dictionary, and stays usable only while the document holds that object.
    dicts.push_back(d.get());
    ANums.push_back(ADoc.AddObject(std::move(d)));
  }
  auto outlines = std::make_unique<TpdfDict>();
  outlines->PutRef(QStringLiteral("First"), ANums[0], 0);
  Catalog(ADoc)->Put(QStringLiteral("Outlines"), std::move(outlines));
  return dicts;
}

// The chain runs 0, 1, 2 and back to 0, item 1 names itself as its child and item 2 names item 0.
// Each item may appear once, so the result is three top-level lines without children. The first
// line starts with a space because its title is empty, and its page is -1 because the destination
// dangles.
TEST(Outline, LoopsEndAtTheRepeatedItem)
{
  auto doc = NewDoc(1);
  std::vector<int32_t> nums;
  auto d = RawChain(*doc, 3, nums);
  d[0]->PutRef(QStringLiteral("Next"), nums[1], 0);
  d[1]->PutRef(QStringLiteral("Next"), nums[2], 0);
  d[2]->PutRef(QStringLiteral("Next"), nums[0], 0);
  d[1]->PutRef(QStringLiteral("First"), nums[1], 0);  // its own child
  d[2]->PutRef(QStringLiteral("First"), nums[0], 0);  // an ancestor's sibling
  d[0]->Put(QStringLiteral("Title"), TpdfNumber::CreateInt(5));  // wrong type: empty title
  d[0]->Put(QStringLiteral("Dest"), std::make_unique<TpdfRef>(777, 0));
  EXPECT_EQ(Dump(*PdfReadOutline(*doc)), QStringLiteral(" -1\nT1 -1\nT2 -1\n"));
}

// Every item has one child, so the number of items read equals the number of levels reached. The
// chain has to be longer than the depth limit for the limit to show.
TEST(Outline, DeepNestingStopsAtTheDepthLimit)
{
  auto doc = NewDoc(1);
  std::vector<int32_t> nums;
  auto d = RawChain(*doc, 200, nums);
  // The loop stops one short of the end, which leaves the last item without a child.
  for (int i = 0; i + 1 < 200; ++i) d[i]->PutRef(QStringLiteral("First"), nums[i + 1], 0);
  const auto root = PdfReadOutline(*doc);
  EXPECT_EQ(root->Count(), kPdfOutlineMaxDepth);
}

// Flags 3 set both bold and italic. A positive Count makes the item open even though it has no
// children here, and without a Dest its page is -1.
TEST(Outline, ReadsFlagsColourAndOpenState)
{
  auto doc = NewDoc(1);
  std::vector<int32_t> nums;
  auto d = RawChain(*doc, 1, nums);
  d[0]->PutInt(QStringLiteral("F"), 3);
  d[0]->PutInt(QStringLiteral("Count"), 2);
  d[0]->Put(QStringLiteral("C"), TpdfArray::FromNumbers({0, 1, 0}));
  EXPECT_EQ(Dump(*PdfReadOutline(*doc)), QStringLiteral("T0 -1 open bold italic rgb(0,1,0)\n"));
}

// --- Corpus against qpdf ----------------------------------------------------------------------

// "title|page|open" lines, depth-first, as qpdf reports them; a leaf's open state shows nothing,
// and qpdf calls a leaf without Count open, so leaves compare as closed.
void QpdfLines(const QJsonArray& AItems, int ADepth, QStringList& AOut)
{
  for (const auto& v : AItems) {
    const QJsonObject o = v.toObject();
    // qpdf counts pages from 1, so 3 becomes page index 2. A value that is not a number, or is
    // absent, becomes -1, the same mark our reader uses for no page.
    const QJsonValue page = o.value(u"destpageposfrom1");
    AOut << QStringLiteral("%1%2|%3|%4")
                .arg(QString(ADepth, u' '), o.value(u"title").toString())
                .arg(page.isDouble() ? page.toInt() - 1 : -1)
                .arg(!o.value(u"kids").toArray().isEmpty() && o.value(u"open").toBool());
    QpdfLines(o.value(u"kids").toArray(), ADepth + 1, AOut);
  }
}

// Must produce the same format as QpdfLines down to the indent of one space per level and the rule
// for leaves, because the two lists are compared as text.
void OurLines(const TpdfOutlineItem& AItem, int ADepth, QStringList& AOut)
{
  for (const auto& c : AItem.FChildren) {
    AOut << QStringLiteral("%1%2|%3|%4")
                .arg(QString(ADepth, u' '), c->Title)
                .arg(c->Destination.PageIndex)
                .arg(!c->FChildren.empty() && c->Open);
    OurLines(*c, ADepth + 1, AOut);
  }
}

QStringList CorpusOutlineFiles(const char* ADir)
{
  QStringList files;
  QDirIterator it(FvTestCorpusDir() + u'/' + QLatin1String(ADir), {QStringLiteral("*.pdf")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Searches the raw bytes, so a file is chosen only when the key stands in it uncompressed.
    // This avoids loading every file of the corpus.
    if (FvTestReadFile(path).contains("/Outlines")) files << path;
  }
  // The directory iterator promises no order; sorting gives every run the same sequence of files.
  files.sort();
  return files;
}

// MinCompared is the least number of files that must get through the whole comparison. Files that
// either side cannot read are skipped, and without this floor a run that skipped them all would
// pass.
struct TCorpusCase {
  const char* Name;
  const char* Dir;
  int MinCompared;
};

class OutlineCorpus : public testing::TestWithParam<TCorpusCase> {};

// For each file our outline is compared with qpdf's, then written into the loaded document and
// read again. The second comparison is against our own first reading, not against qpdf.
TEST_P(OutlineCorpus, TreesEqualQpdf)
{
  FV_REQUIRE_TOOL("qpdf");
  const QStringList files = CorpusOutlineFiles(GetParam().Dir);
  if (files.isEmpty()) FV_TEST_MISSING("no corpus at " << FvTestCorpusDir().toStdString());
  int compared = 0;
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    // qpdf's tree as lines; false when qpdf cannot read the file.
    const auto askQpdf = [&](QStringList& AWant, QByteArray& AReport) {
      const TFvToolResult r = FvTestRunTool(QStringLiteral("qpdf"), {QStringLiteral("--json"),
                                            QStringLiteral("--json-key=outlines"), path});
      // Exit code 3 means that qpdf finished with warnings. Its JSON is still used, since many
      // corpus files are damaged on purpose.
      if (r.ExitCode != 0 && r.ExitCode != 3) return false;
      // QpdfLines appends to its list, so the list is emptied before it is filled.
      AWant.clear();
      QpdfLines(QJsonDocument::fromJson(r.Stdout).object().value(u"outlines").toArray(), 0, AWant);
      AReport = "qpdf exit " + QByteArray::number(r.ExitCode) + ", " + QByteArray::number(r.Stdout.size()) +
                " bytes of JSON, stderr: " + r.Stderr.left(300);
      return true;
    };
    QStringList want, got;
    QByteArray report;
    if (!askQpdf(want, report)) continue;  // qpdf cannot read it: nothing to compare
    std::unique_ptr<TpdfDocument> doc;
    try {
      doc = TpdfDocument::LoadFromFile(path);
    } catch (const EpdfError&) {
      continue;  // encrypted without a password or unreadable for us: the loader's own tests cover it
    }
    OurLines(*PdfReadOutline(*doc), 0, got);
    // On a difference qpdf is asked once more: on a machine under heavy load one qpdf run gave an
    // empty tree for a file it otherwise reads whole. A difference of ours stays in both answers.
    if (got != want) {
      QStringList second;
      QByteArray secondReport;
      // The second answer is taken only if qpdf could read the file again and said something else.
      // If both answers agree, want stays as it was and the comparison below fails with the
      // report.
      if (askQpdf(second, secondReport) && second != want) {
        std::printf("qpdf answered two runs differently for %s (%s; then %s)\n", qPrintable(path), report.constData(),
                    secondReport.constData());
        want = second;
      }
    }
    EXPECT_EQ(got.join(u'\n').toStdString(), want.join(u'\n').toStdString()) << report.constData();
    // Written back and read again it is the same tree (pages beyond the document aside).
    auto tree = PdfReadOutline(*doc);
    // This changes only the document in memory; the corpus file is not written.
    PdfWriteOutline(*doc, tree.get());
    QStringList again;
    OurLines(*PdfReadOutline(*doc), 0, again);
    QStringList firstRead;
    OurLines(*tree, 0, firstRead);
    EXPECT_EQ(again.join(u'\n').toStdString(), firstRead.join(u'\n').toStdString());
    // Reached only by files that both qpdf and our loader could read.
    ++compared;
  }
  EXPECT_GE(compared, GetParam().MinCompared);
}

// One row per corpus so they run side by side.
INSTANTIATE_TEST_SUITE_P(Outline, OutlineCorpus,
                         testing::Values(TCorpusCase{"PdfJs", "pdfjs-test-pdfs", 40},
                                         TCorpusCase{"Qpdf", "qpdf-qtest", 15},
                                         TCorpusCase{"Zugferd", "zugferd-corpus", 1},
                                         TCorpusCase{"VeraPdf", "veraPDF-corpus", 1000}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
