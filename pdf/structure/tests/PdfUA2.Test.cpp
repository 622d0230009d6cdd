// The PDF/UA-2 containment rules: the generated rows per parent type against the counts of the
// allowed-children lists, the lookups of numbered headings, and whole-document checks on small
// structure trees built in memory.
#include "pdf/core/Folvane.Document.h"
#include "pdf/structure/Folvane.PdfUA2Validate.h"
#include "pdf/structure/Folvane.UA2Table.h"

#include <gtest/gtest.h>

namespace {

// Counts the rows whose first field is exactly AParent. The bar added to the prefix matters
// because type names begin alike: "L|" leaves out the rows of LBody, LI, Lbl and Link, and "H|"
// those of Hn.
int32_t RowsOf(const char* const* ARows, int32_t ACount, const QString& AParent)
{
  int32_t n = 0;
  for (int32_t i = 0; i < ACount; ++i) n += QString::fromLatin1(ARows[i]).startsWith(AParent + u'|') ? 1 : 0;
  return n;
}

// Pins the size of each generated table, so that rows lost or gained when the tables are generated
// again show up here even if no lookup case touches them.
TEST(PdfUA2Table, RowCounts)
{
  EXPECT_EQ(kUA2NotContainRuleCount, 1461);
  EXPECT_EQ(kUA2NonGroupRuleCount, 50);
  EXPECT_EQ(kUA2AtMostRuleCount, 32);
  EXPECT_EQ(kUA2GroupAtMostRuleCount, 4);
  EXPECT_EQ(kUA2NoContentRuleCount, 13);
  EXPECT_EQ(kUA2RootNotRuleCount, 51);
  EXPECT_EQ(kUA2RootDocumentRuleCount, 1);
}

// Forbidden rows per parent, as the allowed-children lists give them (49 child types less the allowed).
struct TParentRows { const char* Parent; int32_t Rows; };
// Empty fixture that hands one row to the test body, so each parent type is reported as a test of
// its own.
class PdfUA2ForbiddenRowsTest : public testing::TestWithParam<TParentRows> {};
TEST_P(PdfUA2ForbiddenRowsTest, CountPerParent)
{
  EXPECT_EQ(RowsOf(kUA2NotContainRules, kUA2NotContainRuleCount, QString::fromLatin1(GetParam().Parent)), GetParam().Rows);
}
// The 47 counts add up to 1461, the total pinned for kUA2NotContainRules, so together the two
// tests also rule out rows for a parent that is not listed here. As an example, Table has 43
// forbidden rows, which leaves 49 - 43 = 6 allowed child types. A change to one allowed list has
// to be carried into both the count here and the total.
const TParentRows kForbiddenRows[] = {
    {"Annot", 17}, {"Art", 24}, {"Aside", 24}, {"BibEntry", 29}, {"BlockQuote", 24}, {"Caption", 18}, {"Code", 19},
    {"Document", 25}, {"DocumentFragment", 25}, {"Em", 30}, {"FENote", 19}, {"Figure", 18}, {"Form", 36},
    {"Formula", 20}, {"H", 29}, {"Hn", 29}, {"Index", 34}, {"L", 45}, {"LBody", 19}, {"LI", 46}, {"Lbl", 31},
    {"Link", 17}, {"Note", 19}, {"P", 28}, {"Quote", 30}, {"RB", 39}, {"RP", 39}, {"RT", 39}, {"Reference", 17},
    {"Ruby", 46}, {"Sect", 23}, {"Span", 30}, {"Strong", 30}, {"Sub", 30}, {"TBody", 47}, {"TD", 23}, {"TFoot", 47},
    {"TH", 23}, {"THead", 47}, {"TOC", 44}, {"TOCI", 43}, {"TR", 46}, {"Table", 43}, {"Title", 25}, {"WP", 39},
    {"WT", 39}, {"Warichu", 47},
};
// The parent type becomes the test name. GoogleTest accepts only unique names made of letters,
// digits and underscores, so a type may be listed once only.
INSTANTIATE_TEST_SUITE_P(PdfUA2, PdfUA2ForbiddenRowsTest, testing::ValuesIn(kForbiddenRows),
                         [](const auto& I) { return std::string(I.param.Parent); });

// One lookup per kind of rule, numbered headings looked up as Hn.
struct TLookupCase { const char* Name; const char* Table; const char* Parent; const char* Child; const char* Expected; };
class PdfUA2LookupTest : public testing::TestWithParam<TLookupCase> {};
// Table selects the rule set to search, and the same parent and child can be asked of different
// sets. The comparison covers the whole identifier, including the number at its end.
TEST_P(PdfUA2LookupTest, Identifier)
{
  const TLookupCase& c = GetParam();
  EXPECT_EQ(PdfUA2RuleLookup(QString::fromLatin1(c.Table), QString::fromLatin1(c.Parent), QString::fromLatin1(c.Child)),
            QString::fromLatin1(c.Expected));
}
// Numbered headings lose their level on either side of the pair: H3 inside P gives P-Hn-1, P
// inside H2 gives Hn-P-1, and H2 inside H1 gives Hn-Hn-1. The final number belongs to the
// identifier and is not always 1, as Annot-Caption-2 shows.
const TLookupCase kLookupCases[] = {
    {"ForbiddenPInP", "NotContain", "P", "P", "Table 5. P-P-1"},
    {"AllowedSpanInP", "NotContain", "P", "Span", ""},
    {"NumberedChildAsHn", "NotContain", "P", "H3", "Table 5. P-Hn-1"},
    {"NumberedParentAsHn", "NotContain", "H2", "P", "Table 5. Hn-P-1"},
    {"NumberedBothAsHn", "NotContain", "H1", "H2", "Table 5. Hn-Hn-1"},
    {"PrivateNeverForbidden", "NotContain", "P", "Private", ""},
    {"NonGroupingLinkP", "NonGroup", "Link", "P", "Table 5. Link-P-1"},
    {"NonGroupingCaptionTwo", "NonGroup", "Annot", "Caption", "Table 5. Annot-Caption-2"},
    {"AtMostTableTHead", "AtMost", "Table", "THead", "Table 5. Table-THead-1"},
    {"AtMostHnSect", "AtMost", "H1", "Sect", "Table 5. Hn-Sect-1"},
    {"GroupingAtMostCaption", "GroupAtMost", "Reference", "Caption", "Table 5. Reference-Caption-1"},
};
INSTANTIATE_TEST_SUITE_P(PdfUA2, PdfUA2LookupTest, testing::ValuesIn(kLookupCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Rows in these tables have two fields, a type and the identifier. In the root tables the type is
// the child, since the parent is always the structure root.
TEST(PdfUA2Table, NoContentAndRootRows)
{
  QStringList noContent, root;
  for (int32_t i = 0; i < kUA2NoContentRuleCount; ++i) noContent << QString::fromLatin1(kUA2NoContentRules[i]);
  for (int32_t i = 0; i < kUA2RootNotRuleCount; ++i) root << QString::fromLatin1(kUA2RootNotRules[i]);
  EXPECT_TRUE(noContent.contains(QStringLiteral("Table|Table 5. Table-content-1")));
  EXPECT_FALSE(noContent.contains(QStringLiteral("P|Table 5. P-content-1")));
  EXPECT_TRUE(root.contains(QStringLiteral("Part|Table 5. StructTreeRoot-Part-1")));
  // filter() matches anywhere in a row, so the bar is needed to keep a DocumentFragment row from
  // counting as one for Document.
  EXPECT_FALSE(root.filter(QStringLiteral("Document|")).size() > 0);
  EXPECT_EQ(QString::fromLatin1(kUA2RootDocumentRules[0]), QStringLiteral("Document|Table 5. StructTreeRoot-Document-1"));
}

// A document whose structure root holds the given top elements, each with given kids.
std::vector<TpdfAIssue> Validate(const std::vector<std::pair<QString, std::vector<QString>>>& ATop)
{
  auto doc = std::make_unique<TpdfDocument>();
  // The page stays blank and the elements refer only to each other, so the trees exercise
  // containment and not marked content.
  doc->InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
  auto root = std::make_unique<TpdfDict>();
  root->PutName(QStringLiteral("Type"), QStringLiteral("StructTreeRoot"));
  const int32_t rootNum = doc->AddObject(std::move(root));
  doc->Catalog()->PutRef(QStringLiteral("StructTreeRoot"), rootNum, 0);
  // The dictionary was moved into the document, so it is reached again by its object number. rootK
  // is kept while further objects are added and relies on the array staying where it is.
  auto* rootK = PdfAs<TpdfDict>(doc->GetObject(rootNum))->Put(QStringLiteral("K"), std::make_unique<TpdfArray>());
  // Creates an element that points up to its parent and returns its object number. It does not
  // enter the element in the parent's K array; the caller must do that, or the tree would be
  // linked in one direction only.
  auto add = [&](const QString& AType, int32_t AParent) {
    auto e = std::make_unique<TpdfDict>();
    e->PutName(QStringLiteral("S"), AType);
    e->PutRef(QStringLiteral("P"), AParent, 0);
    e->Put(QStringLiteral("K"), std::make_unique<TpdfArray>());
    return doc->AddObject(std::move(e));
  };
  // Builds exactly two levels below the root: {"P", {"P", "H2"}} becomes one top P with a P and an
  // H2 as its kids.
  for (const auto& [type, kids] : ATop) {
    const int32_t top = add(type, rootNum);
    rootK->Add(std::make_unique<TpdfRef>(top, 0));
    for (const QString& k : kids) {
      const int32_t kid = add(k, top);
      PdfAs<TpdfArray>(PdfAs<TpdfDict>(doc->GetObject(top))->Get(u"K"))->Add(std::make_unique<TpdfRef>(kid, 0));
    }
  }
  return PdfUA2Validate(*doc);
}

// Keeps the findings whose rule starts with AStart, in the order reported, and joins rule and
// message so that one comparison checks both.
QStringList Rules(const std::vector<TpdfAIssue>& AIssues, const QString& AStart)
{
  QStringList out;
  for (const TpdfAIssue& i : AIssues)
    if (i.Rule().startsWith(AStart)) out << i.Rule() + u'|' + i.Message;
  return out;
}

// The list is compared as a whole, so the Document beside the Part must not cause a root finding
// of its own.
TEST(PdfUA2Validate, RootHoldsDocumentAndPart)
{
  const auto issues = Validate({{QStringLiteral("Document"), {}}, {QStringLiteral("Part"), {}}});
  EXPECT_EQ(Rules(issues, QStringLiteral("Table 5. StructTreeRoot")),
            QStringList{QStringLiteral("Table 5. StructTreeRoot-Part-1|Der Strukturbaum darf <Part> nicht direkt enthalten.")});
  EXPECT_EQ(Rules(issues, QStringLiteral("8.2.5.2")).size(), 1);
}

// Looks for single entries instead of comparing the whole list, because P and Table directly under
// the root may bring findings of their own. The rule says Hn while the message names the real
// type, H2.
TEST(PdfUA2Validate, ContainmentMessagesNameTheTypes)
{
  const auto issues = Validate({{QStringLiteral("P"), {QStringLiteral("P"), QStringLiteral("H2")}},
                                {QStringLiteral("Table"), {QStringLiteral("THead"), QStringLiteral("THead")}}});
  const QStringList found = Rules(issues, QStringLiteral("Table 5. "));
  EXPECT_TRUE(found.contains(QStringLiteral("Table 5. P-P-1|<P> darf <P> nicht enthalten.")));
  EXPECT_TRUE(found.contains(QStringLiteral("Table 5. P-Hn-1|<P> darf <H2> nicht enthalten.")));
  EXPECT_TRUE(found.contains(QStringLiteral("Table 5. Table-THead-1|<Table> darf höchstens ein <THead> enthalten.")));
}

}  // namespace
