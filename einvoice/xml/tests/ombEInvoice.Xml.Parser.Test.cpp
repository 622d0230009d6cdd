/*
 * Checks the parser from both ends: accepted input is parsed and its tree flattened into one line
 * of text, and rejected input must raise an exact message with its line number. The tables feed
 * strings through ParseString, while the decoding tests build raw bytes and feed them through
 * Parse or LoadFromFile. Separate tests cover what the flattened form leaves out, namely prefixes,
 * line numbers and parent links, and the deepest nesting that is still accepted.
 */
#include "einvoice/xml/ombEInvoice.Xml.h"

#include <gtest/gtest.h>

// Compact rendering of a tree: {ns}name @{ns}attr=value ="text"(children,...)
static QString Dump(const TeiXmlNode& ANode)
{
  // A name in no namespace stays bare, so "a" and "{u}a" tell the two apart. The prefix is left
  // out: <p:a xmlns:p="u"/> and <a xmlns="u"/> both give "{u}a".
  auto qualified = [](const QString& ANs, const QString& ALocal) {
    return ANs.isEmpty() ? ALocal : QLatin1Char('{') + ANs + QLatin1Char('}') + ALocal;
  };
  QString s = qualified(ANode.NamespaceURI(), ANode.LocalName());
  // Attributes appear in stored order and are not merged, so a duplicate shows up twice, as in "a
  // @x=1 @x=2".
  for (const auto& a : ANode.Attributes()) s += QStringLiteral(" @") + qualified(a.NamespaceURI, a.LocalName) + QLatin1Char('=') + a.Value;
  // Empty text prints nothing, which makes <c></c> and <c/> look the same and lets the cases show
  // that white space between children was dropped.
  if (!ANode.Text().isEmpty()) s += QStringLiteral(" =\"") + ANode.Text() + QLatin1Char('"');
  if (ANode.Count() > 0) {
    QStringList children;
    // The element's own text is already printed before its children, so the result does not show
    // where among them it stood: <a> x<b/>y</a> gives a ="xy"(b).
    for (const auto& c : ANode.Children()) children << Dump(*c);
    s += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
  }
  return s;
}

// The temporary document lives until the end of the return statement, so the tree it holds
// outlasts the walk in Dump, which returns a string of its own.
static QString ParseDump(const QString& AText) { return Dump(*TeiXmlDocument::ParseString(AText)->Root()); }

// Turns the outcome into text so that a table row can compare it. Exceptions other than
// EeiXmlError pass through and fail the test.
static QString ParseError(const QString& AText)
{
  try {
    TeiXmlDocument::ParseString(AText);
  } catch (const EeiXmlError& e) {
    return e.Message();
  }
  // Matches none of the expected messages, so input that is wrongly accepted fails with a readable
  // difference.
  return QStringLiteral("(parsed)");
}

static QString Repeat(const char* AText, int ACount) { return QString::fromLatin1(AText).repeated(ACount); }

// ---------------------------------------------------------------------------------------------

struct TParseCase { const char* Name; QString Input; QString Expected; };
class EiXmlParseTest : public testing::TestWithParam<TParseCase> {};
// An input that does not parse throws out of ParseDump, which googletest reports as a failure of
// that row.
TEST_P(EiXmlParseTest, BuildsTree) { EXPECT_EQ(ParseDump(GetParam().Input), GetParam().Expected); }

// Has to stand above kParseCases, whose expected string is built from it while the file's objects
// are initialised in order of definition.
static const QString kXmlNs = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// White space depends on the content: a leaf keeps " x ", but with a child the runs " x" and "y\t"
// are joined and trimmed to "xy". Line ends become \n in text, while attribute values keep \r\n
// and tabs as written. Prefixes are resolved once the whole start tag is read, so <p:a p:x="1"
// xmlns:p="u"/> works, and of two declarations of p the later one, v, counts.
const TParseCase kParseCases[] = {
    {"LeafKeepsWhiteSpace", "<a> x </a>", "a =\" x \""},
    {"WhiteSpaceOnlyBetweenChildrenDropped", "<a>\n  <b/>\n  <c></c>\n</a>", "a(b,c)"},
    {"TextAroundChildrenJoinedAndTrimmed", "<a> x<b/>y\t</a>", "a =\"xy\"(b)"},
    {"CommentJoinsTextRuns", "<a>x<!-- c -->y</a>", "a =\"xy\""},
    {"ProcessingInstructionJoinsTextRuns", "<a>x<?pi ?>y</a>", "a =\"xy\""},
    {"CdataKeepsReferencesAsWritten", "<a>1<![CDATA[&amp;<b>]]>2</a>", "a =\"1&amp;<b>2\""},
    {"CharacterReferences", "<a>&#x41;&#66;&#X43;</a>", "a =\"ABC\""},
    {"CharacterReferenceAboveBmp", "<a>&#x1F600;</a>", QStringLiteral("a =\"\U0001F600\"")},
    {"PredefinedEntities", "<a>&lt;&gt;&amp;&quot;&apos;</a>", "a =\"<>&\"'\""},
    {"CrLfAndCrInTextBecomeLf", "<a>x\r\ny\rz</a>", "a =\"x\ny\nz\""},
    {"AttributeKeepsCrLfTab", "<a v=\"1\r\n2\t3\"/>", "a @v=1\r\n2\t3"},
    {"AttributeReferences", "<a v=\"&lt;&#65;&amp;\"/>", "a @v=<A&"},
    {"UnprefixedAttributeHasNoNamespace", "<a xmlns=\"u\" x=\"1\"/>", "{u}a @x=1"},
    {"PrefixedAttributeResolves", "<p:a xmlns:p=\"u\" p:x=\"1\"/>", "{u}a @{u}x=1"},
    {"XmlPrefixNeedsNoDeclaration", "<a xml:lang=\"de\"/>", "a @{" + kXmlNs + "}lang=de"},
    {"DefaultNamespaceUndeclared", "<a xmlns=\"u\"><b xmlns=\"\"/><c/></a>", "{u}a(b,{u}c)"},
    {"InnerRedeclarationIsScoped", "<p:a xmlns:p=\"u\"><p:b xmlns:p=\"v\"/><p:c/></p:a>", "{u}a({v}b,{u}c)"},
    {"LaterDeclarationInSameTagWins", "<p:a xmlns:p=\"u\" xmlns:p=\"v\"/>", "{v}a"},
    {"DeclarationAfterUseInSameTag", "<p:a p:x=\"1\" xmlns:p=\"u\"/>", "{u}a @{u}x=1"},
    {"AttributesWithoutWhiteSpace", "<a x=\"1\"y='2'/>", "a @x=1 @y=2"},
    {"DuplicateAttributesKept", "<a x=\"1\" x=\"2\"/>", "a @x=1 @x=2"},
    {"QuoteInsideOtherQuotes", "<a x='\"' y=\"'\"/>", "a @x=\" @y='"},
    {"DoctypeWithSubsetSkipped", "<!DOCTYPE a [<!ELEMENT a ANY>]><a/>", "a"},
    {"DoctypeWithoutSubsetSkipped", "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>", "a"},
    {"MarkupAroundRootSkipped", "<?xml version=\"1.0\"?>\n<!-- c -->\n<?pi x?>\n<a/>\n<!-- end -->\n", "a"},
    {"NamesAreDelimiterRuns", "<x-y.z:n\xC3\xA4me xmlns:x-y.z=\"u\"/>", QStringLiteral("{u}n\u00E4me")},
    {"WhiteSpaceInEndTag", "<a></a \n>", "a"},
    {"NestedSameNames", "<a><a><a>x</a></a></a>", "a(a(a =\"x\"))"},
};
// The Name column becomes the end of the test's name, so it must be unique within its table and
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Xml, EiXmlParseTest, testing::ValuesIn(kParseCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------------------------

struct TErrorCase { const char* Name; QString Input; QString Message; };
class EiXmlParseErrorTest : public testing::TestWithParam<TErrorCase> {};
// Compares the full message, so a change of wording or of the way lines are counted has to be
// carried into the table.
TEST_P(EiXmlParseErrorTest, RaisesWithLine) { EXPECT_EQ(ParseError(GetParam().Input), GetParam().Message); }

static const QString kBomb = QStringLiteral(
    "<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
    "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
    "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
    "<!ENTITY lol9 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>\n"
    "<lolz>&lol9;</lolz>");

const TErrorCase kErrorCases[] = {
    {"TextBeforeRoot", "x<a/>", "XML-Fehler in Zeile 1: unerwarteter Text außerhalb des Wurzelelements"},
    {"TextAfterRoot", "<a/>\n\nx", "XML-Fehler in Zeile 3: unerwarteter Text außerhalb des Wurzelelements"},
    {"ByteOrderMarkInText", QStringLiteral("\uFEFF<a/>"), "XML-Fehler in Zeile 1: unerwarteter Text außerhalb des Wurzelelements"},
    {"TwoRoots", "<a/>\n<b/>", "XML-Fehler in Zeile 2: mehr als ein Wurzelelement"},
    {"NoRoot", "<!-- c -->\n", "XML-Fehler in Zeile 2: kein Wurzelelement"},
    {"EmptyText", "", "XML-Fehler in Zeile 1: kein Wurzelelement"},
    {"CommentUnclosed", "<a>\n<!-- x", "XML-Fehler in Zeile 2: \"-->\" erwartet"},
    {"ProcessingInstructionUnclosed", "<?xml version=\"1.0\"", "XML-Fehler in Zeile 1: \"?>\" erwartet"},
    {"CdataUnclosed", "<a>\n<![CDATA[x", "XML-Fehler in Zeile 2: \"]]>\" erwartet"},
    {"DoctypeSubsetUnclosed", "<!DOCTYPE a [<!ELEMENT a ANY>", "XML-Fehler in Zeile 1: \"]\" erwartet"},
    {"DoctypeUnclosed", "<!DOCTYPE a", "XML-Fehler in Zeile 1: \">\" erwartet"},
    {"ElementNameMissing", "< a/>", "XML-Fehler in Zeile 1: Name erwartet"},
    {"AttributeNameMissing", "<a\n =\"1\"/>", "XML-Fehler in Zeile 2: Name erwartet"},
    {"StartTagUnclosed", "<a\n x=\"1\"", "XML-Fehler in Zeile 2: Element <a> nicht abgeschlossen"},
    {"EqualsMissing", "<a x/>", "XML-Fehler in Zeile 1: \"=\" nach Attribut x erwartet"},
    {"AttributeValueMissing", "<a x=1/>", "XML-Fehler in Zeile 1: Attributwert erwartet"},
    {"AttributeValueUnclosed", "<a x=\"1/>", "XML-Fehler in Zeile 1: Attributwert nicht abgeschlossen"},
    {"EndTagMismatch", "<a>\n<b></c></a>", "XML-Fehler in Zeile 2: </b> erwartet, </c> gefunden"},
    {"EndTagComparesPrefix", "<p:a xmlns:p=\"u\"></a>", "XML-Fehler in Zeile 1: </p:a> erwartet, </a> gefunden"},
    {"EndTagNotClosed", "<a></a x>", "XML-Fehler in Zeile 1: \">\" erwartet"},
    {"RootEndMissingReportsLastLine", "<a>\n<b/>\n", "XML-Fehler in Zeile 3: Element <a> nicht abgeschlossen"},
    {"ElementPrefixUndeclared", "<a>\n<p:b/></a>", "XML-Fehler in Zeile 2: Präfix \"p\" nicht deklariert"},
    {"AttributePrefixUndeclared", "<a q:x=\"1\"/>", "XML-Fehler in Zeile 1: Präfix \"q\" nicht deklariert"},
    {"PrefixOutOfScope", "<a><b xmlns:p=\"u\"/><p:c/></a>", "XML-Fehler in Zeile 1: Präfix \"p\" nicht deklariert"},
    {"AmpersandWithoutSemicolon", "<a>x & y</a>", "XML-Fehler in Zeile 1: Entität ohne \";\""},
    {"CharacterReferenceNotHex", "<a>&#xZZ;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#xZZ;"},
    {"CharacterReferenceEmptyHex", "<a>&#x;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#x;"},
    {"CharacterReferenceAboveUnicode", "<a>&#1114112;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#1114112;"},
    {"CharacterReferenceHuge", "<a>&#99999999999999999999;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#99999999999999999999;"},
    {"CharacterReferenceSurrogate", "<a>&#xD800;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#xD800;"},
    {"UnknownEntity", "<a>&nbsp;</a>", "XML-Fehler in Zeile 1: unbekannte Entität &nbsp;"},
    {"HashAloneIsAnEntityName", "<a>&#;</a>", "XML-Fehler in Zeile 1: unbekannte Entität &#;"},
    {"EntityOfInternalSubsetNotExpanded", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", "XML-Fehler in Zeile 1: unbekannte Entität &e;"},
    {"ExternalEntityNotFetched", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n<a>&e;</a>",
     "XML-Fehler in Zeile 2: unbekannte Entität &e;"},
    {"EntityExpansionBomb", kBomb, "XML-Fehler in Zeile 2: unbekannte Entität &lol9;"},
    {"ReferenceErrorReportsItsLine", "<a>\nx\n&bad;</a>", "XML-Fehler in Zeile 3: unbekannte Entität &bad;"},
    {"ReferenceErrorInAttributeReportsItsLine", "<a\nx=\"\n&bad;\"/>", "XML-Fehler in Zeile 3: unbekannte Entität &bad;"},
    {"NestingTooDeep", Repeat("<a>", 257), "XML-Fehler in Zeile 1: Elemente zu tief verschachtelt (mehr als 256 Ebenen)"},
    {"NestingFarTooDeep", Repeat("<a>\n", 200000), "XML-Fehler in Zeile 257: Elemente zu tief verschachtelt (mehr als 256 Ebenen)"},
    {"NestingTooDeepWithEmptyLeaf", Repeat("<a>", 256) + "<b/>", "XML-Fehler in Zeile 1: Elemente zu tief verschachtelt (mehr als 256 Ebenen)"},
};
INSTANTIATE_TEST_SUITE_P(Xml, EiXmlParseErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The accepting side of the limit; the NestingTooDeep rows cover the refusing side. Those rows
// spell out 256 and 257, so a change of EiXmlMaxDepth has to be made there as well.
TEST(EiXmlParser, AcceptsNestingUpToTheLimit)
{
  const auto doc = TeiXmlDocument::ParseString(Repeat("<a>", EiXmlMaxDepth) + "x" + Repeat("</a>", EiXmlMaxDepth));
  const TeiXmlNode* n = doc->Root();
  // The root is itself level 1, so the count ends at EiXmlMaxDepth rather than one below it.
  int depth = 1;
  while (n->Count() > 0) n = n->GetChild(0), ++depth;
  EXPECT_EQ(depth, EiXmlMaxDepth);
  EXPECT_EQ(n->Text(), QStringLiteral("x"));
}

TEST(EiXmlParser, RecordsLinesAndPrefixes)
{
  const auto doc = TeiXmlDocument::ParseString(QStringLiteral("<?xml version=\"1.0\"?>\n<p:a xmlns:p=\"u\">\n  <b\n x=\"1\"/>\r\n<!-- \n -->\n<p:c/></p:a>"));
  const TeiXmlNode* a = doc->Root();
  EXPECT_EQ(a->Line(), 2);
  EXPECT_EQ(a->Prefix(), QStringLiteral("p"));
  EXPECT_EQ(a->GetChild(0)->Line(), 3);
  EXPECT_EQ(a->GetChild(0)->Prefix(), QString());
  EXPECT_EQ(a->GetChild(1)->Line(), 7);
  EXPECT_EQ(a->GetChild(0)->Parent(), a);
  EXPECT_EQ(a->Parent(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Decoding bytes

static QByteArray Utf16(const QString& AText, bool ABigEndian, bool AMark)
{
  // Works on UTF-16 code units, so a character beyond U+FFFF needs no special care: its two
  // surrogates are written one after the other. U+20AC becomes AC 20 in little endian and 20 AC in
  // big endian.
  QByteArray r;
  if (AMark) r += ABigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
  for (const QChar c : AText) {
    const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
    // The explicit length of 1 keeps zero bytes. The high byte of "<" is 0, and a QByteArray made
    // from a plain C string would end there.
    r += ABigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
  }
  return r;
}

struct TDecodeCase { const char* Name; QByteArray Input; QString Text; };
class EiXmlDecodeTest : public testing::TestWithParam<TDecodeCase> {};
TEST_P(EiXmlDecodeTest, DecodesRootText) { EXPECT_EQ(TeiXmlDocument::Parse(GetParam().Input)->Root()->Text(), GetParam().Text); }

// One character each of two, three and four bytes in UTF-8; the last is a surrogate pair in
// UTF-16.
static const QString kUmlauts = QStringLiteral("\u00E4\u20AC\U0001F600");
// Built from kUmlauts, so it must stay below it.
static const QString kUtf16Doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>") + kUmlauts + QStringLiteral("</a>");

// A declared iso-8859-1 is read like windows-1252, so byte 80 gives the euro sign, and byte 81,
// which has no character there, passes as U+0081. A UTF-16 declaration over single-byte text is
// ignored in favour of UTF-8. The 200 spaces push the encoding out of the range searched, so C3 A4
// is read as one UTF-8 character instead of two Latin-1 ones. In malformed UTF-8, C3 turns into
// U+FFFD but the "(" after it survives.
const TDecodeCase kDecodeCases[] = {
    {"Utf8WithoutDeclaration", QByteArray("<a>\xC3\xA4\xE2\x82\xAC</a>"), QStringLiteral("\u00E4\u20AC")},
    {"Utf8ByteOrderMark", QByteArray("\xEF\xBB\xBF<a>\xC3\xA4</a>"), QStringLiteral("\u00E4")},
    {"Utf16LittleEndianMark", Utf16(kUtf16Doc, false, true), kUmlauts},
    {"Utf16BigEndianMark", Utf16(kUtf16Doc, true, true), kUmlauts},
    {"Utf16LittleEndianWithoutMark", Utf16(kUtf16Doc, false, false), kUmlauts},
    {"Utf16BigEndianWithoutMark", Utf16(kUtf16Doc, true, false), kUmlauts},
    {"Utf16WithoutDeclarationOrMark", Utf16(QStringLiteral("<a>\u00E4</a>"), false, false), QStringLiteral("\u00E4")},
    {"Utf16DeclaredOverUtf8Bytes", QByteArray("<?xml version=\"1.0\" encoding=\"utf-16\"?><a>\xC3\xA4</a>"), QStringLiteral("\u00E4")},
    {"Latin1UpperCaseInApostrophes", QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE4\x80</a>"), QStringLiteral("\u00E4\u20AC")},
    {"Windows1252", QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\x8A\x9F\x81</a>"),
     QStringLiteral("\u20AC\u0160\u0178\u0081")},
    {"Iso885915", QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-15\"?><a>\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE\xE4\xA3</a>"),
     QStringLiteral("\u20AC\u0160\u0161\u017D\u017E\u0152\u0153\u0178\u00E4\u00A3")},
    {"DeclarationBeyond200BytesNotSeen",
     QByteArray("<?xml version=\"1.0\"") + QByteArray(200, ' ') + QByteArray("encoding=\"iso-8859-1\"?><a>\xC3\xA4</a>"),
     QStringLiteral("\u00E4")},
    {"MalformedUtf8BecomesReplacement", QByteArray("<a>x\xC3(\xFF</a>"), QStringLiteral("x\uFFFD(\uFFFD")},
};
INSTANTIATE_TEST_SUITE_P(Xml, EiXmlDecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EiXmlDecode, OddUtf16TailIsReportedAsTextAfterTheRoot)
{
  // The lone last byte becomes U+FFFD after the root, which is text outside it.
  try {
    TeiXmlDocument::Parse(Utf16(QStringLiteral("<a/>"), false, true) + QByteArray("\x41"));
    // Without this the test would pass silently if no exception came.
    FAIL() << "parsed";
  } catch (const EeiXmlError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("XML-Fehler in Zeile 1: unerwarteter Text außerhalb des Wurzelelements"));
  }
}

TEST(EiXmlDecode, LoadFromFileReadsAndReportsMissingFiles)
{
  EXPECT_THROW(TeiXmlDocument::LoadFromFile(QStringLiteral("/nonexistent/x.xml")), Exception);
  // Built from the source directory, so the test does not depend on where it is started.
  const QString path = QStringLiteral(FV_SOURCE_DIR "/einvoice/xml/tests/data/latin9.xml");
  // The empty namespace looks for a child in no namespace, and the euro sign shows that bytes from
  // a file are decoded too.
  EXPECT_EQ(TeiXmlDocument::LoadFromFile(path)->Root()->ChildText(QString(), QStringLiteral("Betrag")),
            QStringLiteral("100 \u20AC"));
}
