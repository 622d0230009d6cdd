/*
 * Checks documents built or changed in memory and the text they are saved as. The first tests work
 * on nodes: lookups, attributes, removal, paths and replacing the root. The writing tests then
 * fill a document, save it and compare the exact string, since the choice, order and place of
 * namespace declarations are part of the result. Prefixes belong to the document and are settled
 * when it is saved, so several tests save twice or parse the output again. Escaping is checked on
 * its own at the end.
 */
#include "einvoice/xml/ombEInvoice.Xml.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

// Saved text begins with this. The table test checks it once and cuts it off, so the expected
// strings there start at the root or at the line break before it.
static const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
static const QString U = QStringLiteral("urn:u");
static const QString V = QStringLiteral("urn:v");

// ---------------------------------------------------------------------------------------------
// Tree operations

TEST(EiXmlNode, AddTextAddsNothingForEmptyText)
{
  TeiXmlNode n(U, QStringLiteral("a"));
  // An empty value creates no element and returns null, so a caller that uses the result must
  // check it first.
  EXPECT_EQ(n.AddText(U, QStringLiteral("b"), QString()), nullptr);
  EXPECT_EQ(n.Count(), 0);
  TeiXmlNode* b = n.AddText(U, QStringLiteral("b"), QStringLiteral("x"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Parent(), &n);
  EXPECT_EQ(b->Text(), QStringLiteral("x"));
  // InsertText differs from AddText here: it creates the element even for empty text. Inserting at
  // 0 moves b to index 1.
  TeiXmlNode* e = n.InsertText(0, U, QStringLiteral("e"), QString());
  EXPECT_EQ(n.GetChild(0), e);
  EXPECT_EQ(e->Parent(), &n);
  EXPECT_EQ(n.Count(), 2);
}

TEST(EiXmlNode, IndexErrorsRaiseOutOfRange)
{
  TeiXmlNode n(U, QStringLiteral("a"));
  n.Add(U, QStringLiteral("b"));
  EXPECT_THROW(n.GetChild(1), std::out_of_range);
  EXPECT_THROW(n.GetChild(-1), std::out_of_range);
  // Insertion accepts an index equal to the count, which appends. With one child, 1 is allowed and
  // 2 raises. The refused call leaves the children as they were, or c would not be found at index
  // 1 below.
  EXPECT_THROW(n.InsertNode(2, std::make_unique<TeiXmlNode>(U, QStringLiteral("c"))), std::out_of_range);
  EXPECT_NO_THROW(n.InsertNode(1, std::make_unique<TeiXmlNode>(U, QStringLiteral("c"))));
  EXPECT_EQ(n.GetChild(1)->LocalName(), QStringLiteral("c"));
}

TEST(EiXmlNode, LookupsMatchNamespaceAndLocalName)
{
  TeiXmlNode n(U, QStringLiteral("a"));
  // Added first on purpose: a lookup by local name alone would return this text instead of
  // "first".
  n.AddText(V, QStringLiteral("b"), QStringLiteral("other namespace"));
  n.AddText(U, QStringLiteral("b"), QStringLiteral("first"));
  n.AddText(U, QStringLiteral("b"), QStringLiteral("second"));
  EXPECT_EQ(n.ChildText(U, QStringLiteral("b")), QStringLiteral("first"));
  EXPECT_EQ(n.FindAll(U, QStringLiteral("b")).size(), 2u);
  // Names are compared with case.
  EXPECT_EQ(n.Find(U, QStringLiteral("B")), nullptr);
  EXPECT_TRUE(n.FindAll(U, QStringLiteral("x")).empty());
  // The forms for absent nodes answer empty.
  EXPECT_EQ(EiXmlFind(EiXmlFind(&n, U, QStringLiteral("x")), U, QStringLiteral("y")), nullptr);
  // A null node is answered with an empty result, so optional paths can be chained without a check
  // at each step.
  EXPECT_TRUE(EiXmlFindAll(nullptr, U, QStringLiteral("b")).empty());
  EXPECT_EQ(EiXmlChildText(nullptr, U, QStringLiteral("b")), QString());
  EXPECT_EQ(EiXmlAttr(nullptr, QStringLiteral("x")), QString());
  EXPECT_EQ(EiXmlChildText(EiXmlFind(&n, V, QStringLiteral("b")), U, QStringLiteral("c")), QString());
}

TEST(EiXmlNode, SetAttrReplacesInPlace)
{
  auto doc = TeiXmlDocument::ParseString(QStringLiteral("<a xmlns:p=\"urn:u\" x=\"1\" p:y=\"2\" z=\"3\"/>"));
  TeiXmlNode* a = doc->Root();
  // The attribute is found by namespace and local name. Its value changes, while its place at
  // index 1 and its parsed prefix p stay.
  a->SetAttr(U, QStringLiteral("y"), QStringLiteral("two"));
  // No attribute of this name exists yet, so it is appended as the fourth.
  a->SetAttr(QStringLiteral("w"), QStringLiteral("4"));
  // Stops the test here if the count is wrong, because the lines below index into the list.
  ASSERT_EQ(a->Attributes().size(), 4u);
  EXPECT_EQ(a->Attributes()[1].Value, QStringLiteral("two"));
  EXPECT_EQ(a->Attributes()[1].Prefix, QStringLiteral("p"));
  EXPECT_EQ(a->Attributes()[3].LocalName, QStringLiteral("w"));
  EXPECT_EQ(a->Attr(QStringLiteral("y")), QString());  // y is namespaced
  EXPECT_EQ(a->Attr(U, QStringLiteral("y")), QStringLiteral("two"));
  EXPECT_TRUE(a->HasAttr(QStringLiteral("x")));
  EXPECT_FALSE(a->HasAttr(QStringLiteral("y")));
}

TEST(EiXmlNode, RemoveChildDestroysOnlyChildren)
{
  TeiXmlNode n(U, QStringLiteral("a"));
  TeiXmlNode* b = n.Add(U, QStringLiteral("b"));
  TeiXmlNode* c = n.Add(U, QStringLiteral("c"));
  // Lives on the stack and has no parent. If RemoveChild destroyed it, it would be destroyed a
  // second time at the end of the test.
  TeiXmlNode stranger(U, QStringLiteral("s"));
  n.RemoveChild(&stranger);
  EXPECT_EQ(n.Count(), 2);
  EXPECT_EQ(n.IndexOfChild(c), 1);
  EXPECT_EQ(n.IndexOfChild(&stranger), -1);
  // Destroys b, so the pointer must not be used afterwards. c moves up from index 1 to 0.
  n.RemoveChild(b);
  EXPECT_EQ(n.Count(), 1);
  EXPECT_EQ(n.IndexOfChild(c), 0);
}

TEST(EiXmlNode, PathIndexesSameNamedSiblings)
{
  TeiXmlDocument doc;
  TeiXmlNode* inv = doc.CreateRoot(U, QStringLiteral("Invoice"));
  inv->Add(U, QStringLiteral("Line"));
  inv->Add(V, QStringLiteral("Line"));  // another namespace: not a sibling of the same name
  inv->Add(U, QStringLiteral("Line"));
  TeiXmlNode* third = inv->Add(U, QStringLiteral("Line"));
  TeiXmlNode* item = third->Add(U, QStringLiteral("Item"));
  // The index starts at 1 and counts siblings with the same namespace and name: the Line in V is
  // passed over, which makes this the third and not the fourth. A name without such siblings gets
  // no index, as with Item.
  EXPECT_EQ(item->Path(), QStringLiteral("/Invoice/Line[3]/Item"));
  EXPECT_EQ(inv->GetChild(1)->Path(), QStringLiteral("/Invoice/Line"));
  EXPECT_EQ(inv->Path(), QStringLiteral("/Invoice"));
}

TEST(EiXmlDocument, CreateRootReplacesTheRoot)
{
  TeiXmlDocument doc;
  EXPECT_EQ(doc.Root(), nullptr);
  doc.CreateRoot(U, QStringLiteral("a"))->Add(U, QStringLiteral("b"));
  // Drops the whole earlier tree with its child b, so pointers into it are no longer valid. The
  // new root starts without children.
  TeiXmlNode* r = doc.CreateRoot(V, QStringLiteral("c"));
  EXPECT_EQ(doc.Root(), r);
  EXPECT_EQ(r->Count(), 0);
  // The document takes over the node, and r is no longer valid from here on.
  doc.SetRoot(std::make_unique<TeiXmlNode>(U, QStringLiteral("d")));
  EXPECT_EQ(doc.Root()->LocalName(), QStringLiteral("d"));
}

// ---------------------------------------------------------------------------------------------
// Writing

struct TWriteCase {
  const char* Name;
  // Fills an empty document. It is a std::function so that a row can hold a named function such as
  // Invoice or a lambda.
  std::function<void(TeiXmlDocument&)> Build;
  bool Indent;
  QString Expected;  // without the XML declaration
};
class EiXmlWriteTest : public testing::TestWithParam<TWriteCase> {};

TEST_P(EiXmlWriteTest, Writes)
{
  TeiXmlDocument doc;
  GetParam().Build(doc);
  const QString text = doc.SaveToString(GetParam().Indent);
  ASSERT_TRUE(text.startsWith(kDecl));
  EXPECT_EQ(text.mid(kDecl.size()), GetParam().Expected);
  // Whatever we write is well-formed and means the same to an independent parser.
  if (FvTestHaveTool(QStringLiteral("xmllint"))) {
    // The "-" makes xmllint read the text from standard input, and --noout stops it from printing
    // the document back. Where the tool is not installed, the comparison above still runs.
    const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")}, text.toUtf8());
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  }
}

static void Invoice(TeiXmlDocument& D)
{
  // The order of these calls decides the order of the xmlns attributes on the root: rsm comes
  // before ram.
  D.DeclarePrefix(QStringLiteral("rsm"), U);
  D.DeclarePrefix(QStringLiteral("ram"), V);
  TeiXmlNode* r = D.CreateRoot(U, QStringLiteral("Invoice"));
  TeiXmlNode* l = r->Add(V, QStringLiteral("Line"));
  l->AddText(V, QStringLiteral("Id"), QStringLiteral("1"));
  l->Add(V, QStringLiteral("Empty"));
}

const TWriteCase kWriteCases[] = {
    {"DeclaredPrefixesOnRoot", Invoice, false,
     "<rsm:Invoice xmlns:rsm=\"urn:u\" xmlns:ram=\"urn:v\"><ram:Line><ram:Id>1</ram:Id><ram:Empty/></ram:Line></rsm:Invoice>"},
    {"Indented", Invoice, true,
     "\n<rsm:Invoice xmlns:rsm=\"urn:u\" xmlns:ram=\"urn:v\">\n  <ram:Line>\n    <ram:Id>1</ram:Id>\n    <ram:Empty/>\n"
     "  </ram:Line>\n</rsm:Invoice>\n"},
    {"ChildrenHideOwnText",
     [](TeiXmlDocument& D) {
       TeiXmlNode* r = D.CreateRoot(QString(), QStringLiteral("a"));
       // Once an element has children, its own text is left out of the output, though the node
       // still holds it.
       r->SetText(QStringLiteral("hidden"));
       r->AddText(QString(), QStringLiteral("b"), QStringLiteral("x"));
     },
     false, "<a><b>x</b></a>"},
    {"UndeclaredNamespacesGetPrefixesInWalkOrder",
     [](TeiXmlDocument& D) {
       TeiXmlNode* r = D.CreateRoot(U, QStringLiteral("a"));
       // Numbers follow the walk through the tree: the root's namespace gets ns1, its attribute's
       // ns2 and the first child's ns3. The later child c is in urn:u again and reuses ns1.
       r->SetAttr(QStringLiteral("urn:w"), QStringLiteral("x"), QStringLiteral("1"));
       r->Add(V, QStringLiteral("b"));
       r->Add(U, QStringLiteral("c"));
     },
     false, "<ns1:a xmlns:ns1=\"urn:u\" xmlns:ns2=\"urn:w\" xmlns:ns3=\"urn:v\" ns2:x=\"1\"><ns3:b/><ns1:c/></ns1:a>"},
    {"UnusedDeclarationNotWritten",
     [](TeiXmlDocument& D) {
       // Nothing in the tree uses this namespace, so its declaration does not appear.
       D.DeclarePrefix(QStringLiteral("x"), QStringLiteral("urn:unused"));
       D.DeclarePrefix(QStringLiteral("p"), U);
       D.CreateRoot(U, QStringLiteral("a"));
     },
     false, "<p:a xmlns:p=\"urn:u\"/>"},
    {"RedeclarationKeepsPlace",
     [](TeiXmlDocument& D) {
       D.DeclarePrefix(QStringLiteral("p"), U);
       D.DeclarePrefix(QStringLiteral("q"), V);
       // Replaces prefix p for the same namespace but keeps its first place, so xmlns:pp is
       // written before xmlns:q even though the root itself uses q.
       D.DeclarePrefix(QStringLiteral("pp"), U);
       D.CreateRoot(V, QStringLiteral("a"))->Add(U, QStringLiteral("b"));
     },
     false, "<q:a xmlns:pp=\"urn:u\" xmlns:q=\"urn:v\"><pp:b/></q:a>"},
    {"DefaultNamespace",
     [](TeiXmlDocument& D) {
       D.DeclarePrefix(QString(), U);
       D.CreateRoot(U, QStringLiteral("a"))->AddText(U, QStringLiteral("b"), QStringLiteral("1"));
     },
     false, "<a xmlns=\"urn:u\"><b>1</b></a>"},
    {"GeneratedPrefixAvoidsDeclaredOne",
     [](TeiXmlDocument& D) {
       // Takes the first name the generator would choose, so the namespace without a declaration
       // gets ns2.
       D.DeclarePrefix(QStringLiteral("ns1"), U);
       D.CreateRoot(U, QStringLiteral("a"))->Add(V, QStringLiteral("b"));
     },
     false, "<ns1:a xmlns:ns1=\"urn:u\" xmlns:ns2=\"urn:v\"><ns2:b/></ns1:a>"},
    {"XmlNamespaceNeverDeclared",
     [](TeiXmlDocument& D) { D.CreateRoot(QString(), QStringLiteral("a"))->SetAttr(EiXmlNamespaceXml, QStringLiteral("lang"), QStringLiteral("de")); },
     false, "<a xml:lang=\"de\"/>"},
    {"EscapesTextAndAttributes",
     [](TeiXmlDocument& D) {
       TeiXmlNode* r = D.CreateRoot(QString(), QStringLiteral("a"));
       // An XML reader turns a raw tab or line feed in an attribute into a space, so both are
       // written as references. The apostrophe can stay because values stand in double quotes, and
       // \x01 is dropped because XML 1.0 has no way to write it.
       r->SetAttr(QStringLiteral("v"), QStringLiteral("<&>\"'\t\n\r\x01"));
       // Tab and line feed survive in text as they are. The carriage return still needs a
       // reference, since a reader would turn it into a line feed.
       r->SetText(QStringLiteral("<&>\"'\t\n\r\x01"));
     },
     false, "<a v=\"&lt;&amp;&gt;&quot;'&#9;&#10;&#13;\">&lt;&amp;&gt;\"'\t\n&#13;</a>"},
    // Elements in no namespace below a default namespace must undeclare it, or they would
    // be read back in that namespace.
    {"NoNamespaceBelowDefaultNamespace",
     [](TeiXmlDocument& D) {
       D.DeclarePrefix(QString(), U);
       TeiXmlNode* r = D.CreateRoot(U, QStringLiteral("a"));
       // b cancels the default namespace and c inherits that, so it needs no xmlns of its own. The
       // effect ends with b, and d is back in the default namespace.
       r->Add(QString(), QStringLiteral("b"))->Add(QString(), QStringLiteral("c"));
       r->Add(U, QStringLiteral("d"));
     },
     false, "<a xmlns=\"urn:u\"><b xmlns=\"\"><c/></b><d/></a>"},
    {"DefaultNamespaceBelowRootInNoNamespace",
     [](TeiXmlDocument& D) {
       D.DeclarePrefix(QString(), U);
       // The declaration moves from the root to b, because on the root it would pull the element a
       // into the namespace.
       D.CreateRoot(QString(), QStringLiteral("a"))->Add(U, QStringLiteral("b"))->Add(U, QStringLiteral("c"));
     },
     false, "<a><b xmlns=\"urn:u\"><c/></b></a>"},
    {"TwoDefaultNamespaces",
     [](TeiXmlDocument& D) {
       D.DeclarePrefix(QString(), U);
       // Does not displace the first declaration: both namespaces are written without a prefix,
       // and xmlns changes where the namespace does.
       D.DeclarePrefix(QString(), V);
       D.CreateRoot(U, QStringLiteral("a"))->Add(V, QStringLiteral("b"));
     },
     false, "<a xmlns=\"urn:u\"><b xmlns=\"urn:v\"/></a>"},
    // Default namespaces do not apply to attributes: such an attribute gets a prefix of its own.
    {"AttributeInDefaultNamespace",
     [](TeiXmlDocument& D) {
       D.DeclarePrefix(QString(), U);
       D.CreateRoot(U, QStringLiteral("a"))->SetAttr(U, QStringLiteral("x"), QStringLiteral("1"));
     },
     false, "<a xmlns=\"urn:u\" xmlns:ns1=\"urn:u\" ns1:x=\"1\"/>"},
};
INSTANTIATE_TEST_SUITE_P(Xml, EiXmlWriteTest, testing::ValuesIn(kWriteCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiXmlWrite, WithoutRootRaises)
{
  TeiXmlDocument doc;
  try {
    doc.SaveToString(false);
    FAIL() << "no error";
  } catch (const EeiXmlError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("XML: kein Wurzelelement"));
  }
}

// The first save fixes ns1 and ns2 for this document. A namespace added later gets the next
// number, so names already written do not shift.
TEST(EiXmlWrite, GeneratedPrefixesStayForLaterSaves)
{
  TeiXmlDocument doc;
  doc.CreateRoot(U, QStringLiteral("a"))->Add(V, QStringLiteral("b"));
  const QString first = doc.SaveToString(false);
  doc.Root()->Add(QStringLiteral("urn:w"), QStringLiteral("c"));
  const QString second = doc.SaveToString(false);
  EXPECT_EQ(first, kDecl + "<ns1:a xmlns:ns1=\"urn:u\" xmlns:ns2=\"urn:v\"><ns2:b/></ns1:a>");
  EXPECT_EQ(second, kDecl + "<ns1:a xmlns:ns1=\"urn:u\" xmlns:ns2=\"urn:v\" xmlns:ns3=\"urn:w\"><ns2:b/><ns3:c/></ns1:a>");
}

TEST(EiXmlWrite, ParsedPrefixesAreNotWritten)
{
  // The prefixes read are not carried over as declarations: inv becomes ns1 and the unused x
  // disappears. A document that needs certain prefixes has to call DeclarePrefix before saving.
  auto doc = TeiXmlDocument::ParseString(QStringLiteral("<inv:a xmlns:inv=\"urn:u\" xmlns:x=\"urn:unused\"><b xmlns=\"urn:v\"/></inv:a>"));
  EXPECT_EQ(doc->SaveToString(false), kDecl + "<ns1:a xmlns:ns1=\"urn:u\" xmlns:ns2=\"urn:v\"><ns2:b/></ns1:a>");
}

TEST(EiXmlWrite, BytesAreUtf8WithoutMarkAndRoundTrip)
{
  // The first parse already turns \r\n in the text into \n but keeps it in the attribute. The
  // attribute therefore depends on &#13;&#10; being written to survive the second parse.
  auto doc = TeiXmlDocument::ParseString(QStringLiteral("<a v=\"1\r\n2\">\u00E4\U0001F600 &amp; \r\n</a>"));
  const QByteArray bytes = doc->SaveToBytes(false);
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  // The character beyond U+FFFF has to come out as one sequence of four bytes, not as two
  // separately encoded surrogates.
  EXPECT_TRUE(bytes.contains("\xC3\xA4\xF0\x9F\x98\x80"));
  auto again = TeiXmlDocument::Parse(bytes);
  EXPECT_EQ(again->Root()->Text(), doc->Root()->Text());
  EXPECT_EQ(again->Root()->Attr(QStringLiteral("v")), QStringLiteral("1\r\n2"));
}

TEST(EiXmlWrite, SaveToFileWritesIndentedBytes)
{
  TeiXmlDocument doc;
  Invoice(doc);
  const QString dir = FvTestTempDir();
  const QString path = dir + QStringLiteral("/out.xml");
  doc.SaveToFile(path);
  // Files get the indented form, byte for byte what SaveToBytes(true) returns.
  EXPECT_EQ(FvTestReadFile(path), doc.SaveToBytes(true));
  // A missing directory is not created; the save raises instead.
  EXPECT_THROW(doc.SaveToFile(dir + QStringLiteral("/missing/out.xml")), Exception);
  QDir(dir).removeRecursively();
}

struct TEscapeCase { const char* Name; QString Input; bool Attribute; QString Expected; };
class EiXmlEscapeTest : public testing::TestWithParam<TEscapeCase> {};
TEST_P(EiXmlEscapeTest, Escapes) { EXPECT_EQ(EiXmlEscape(GetParam().Input, GetParam().Attribute), GetParam().Expected); }

// The flag says whether the value goes into an attribute. In ControlsDropped the literal is split
// before "b", because b is a hex digit and would otherwise be read as part of the escape \x1F.
const TEscapeCase kEscapeCases[] = {
    {"Plain", "abc", true, "abc"},
    {"MarkupText", "a<b>&c", false, "a&lt;b&gt;&amp;c"},
    {"QuoteOnlyInAttributes", "\"'", true, "&quot;'"},
    {"QuoteInText", "\"'", false, "\"'"},
    {"TabLineFeedAttribute", "\t\n", true, "&#9;&#10;"},
    {"TabLineFeedText", "\t\n", false, "\t\n"},
    {"CarriageReturnBoth", "\r", false, "&#13;"},
    {"ControlsDropped", QStringLiteral("a\x01\x1F" "b"), false, "ab"},
    {"SurrogatesKept", QStringLiteral("\U0001F600"), true, QStringLiteral("\U0001F600")},
};
INSTANTIATE_TEST_SUITE_P(Xml, EiXmlEscapeTest, testing::ValuesIn(kEscapeCases),
                         [](const auto& I) { return std::string(I.param.Name); });
