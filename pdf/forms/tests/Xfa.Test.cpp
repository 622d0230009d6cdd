// XFA: the lossless XML tree, packets in array and XDP form, the kind of form, and the data
// of static forms kept in step with the fields; corpus packets against cmp and xmllint.
#include "pdf/forms/Folvane.Xfa.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/forms/Folvane.FormFiller.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <functional>

namespace {

// Output is null where the writer has to return the input unchanged; a case that gives one pins
// down a place where the written text differs from what was read. Name becomes the test's suffix,
// so it has to be unique and made of letters, digits or underscores.
struct TRoundTrip {
  const char* Name;
  const char* Input;
  const char* Output;  // nullptr: the input itself
};

class XfaRoundTrip : public testing::TestWithParam<TRoundTrip> {};

TEST_P(XfaRoundTrip, WritesBackWhatItRead)
{
  const QString in = QString::fromUtf8(GetParam().Input);
  const QString expected = GetParam().Output ? QString::fromUtf8(GetParam().Output) : in;
  // The parsed tree is a temporary that lives to the end of this expression, long enough for the
  // writer to walk it.
  EXPECT_EQ(XfaXmlText(*XfaParseXml(in)), expected);
}

// Layout inside tags counts as content here: the double space and the single quotes of the first
// case have to come back. PacketHalves stands for an array packet that opens an element and leaves
// the closing to a later packet, so the writer must not invent an end tag. A tag cut off before
// its closing bracket is dropped, so "<a>x<b" returns as "<a>x".
INSTANTIATE_TEST_SUITE_P(
    Xfa, XfaRoundTrip,
    testing::Values(
        TRoundTrip{"EmptyElementWithAttributes", "<a x=\"1\"  y='2'/>", nullptr},
        TRoundTrip{"TrailingSpaceInStartTag", "<a ><b>t</b ></a >", nullptr},
        TRoundTrip{"CommentPiCdataDoctype",
                   "<?xml version=\"1.0\"?>\n<!DOCTYPE x>\n<x><!-- c <y> --><?pi a?><![CDATA[<&>]]></x>", nullptr},
        TRoundTrip{"PrefixesAndNamespaces", "<xfa:datasets xmlns:xfa=\"u\"><xfa:data><f>1</f></xfa:data></xfa:datasets>", nullptr},
        TRoundTrip{"QuotBecomesPlain", "<a>&quot;x&apos;&amp;&lt;</a>", "<a>\"x'&amp;&lt;</a>"},
        TRoundTrip{"UnknownEntityEscaped", "<a>&nbsp;</a>", "<a>&amp;nbsp;</a>"},
        TRoundTrip{"SurplusEndTagKept", "</z><a/>", nullptr},
        TRoundTrip{"PacketHalves", "<xdp:xdp a=\"1\">\n", nullptr},
        TRoundTrip{"TagWithoutCloseEndsParse", "<a>x<b", "<a>x"},
        TRoundTrip{"UnclosedCommentIsRaw", "<a><!-- open", nullptr}),
    [](const auto& I) { return std::string(I.param.Name); });

struct TEntity {
  const char* Name;
  const char* Input;
  const char* Output;
};

class XfaEntities : public testing::TestWithParam<TEntity> {};

// Both sides go through UTF-8 into QString, so the expected bytes of a case are compared as
// characters and not byte by byte.
TEST_P(XfaEntities, Decode)
{
  EXPECT_EQ(XfaDecodeEntities(QString::fromUtf8(GetParam().Input)), QString::fromUtf8(GetParam().Output));
}

// 1F600 does not fit in 16 bits, so the decoder has to yield two UTF-16 units for it; the expected
// side spells the same character as four UTF-8 bytes. Invalid digits turn into a question mark,
// while a bare ampersand and an unknown name pass through as they are.
INSTANTIATE_TEST_SUITE_P(Xfa, XfaEntities,
                         testing::Values(TEntity{"Hex", "&#x41;", "A"}, TEntity{"Decimal", "&#65;", "A"},
                                         TEntity{"BadHex", "&#xZZ;", "?"}, TEntity{"NoSemicolon", "a & b", "a & b"},
                                         TEntity{"Named", "&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
                                         TEntity{"Astral", "&#x1F600;", "\xF0\x9F\x98\x80"},
                                         TEntity{"OtherName", "&euro;", "&euro;"}),
                         [](const auto& I) { return std::string(I.param.Name); });

// Counts levels below ANode, which is itself level 0: for the tree of "<a><b/></a>" the result is
// 2. The walk keeps its own stack, so measuring a badly bounded tree makes the test fail on the
// number and not on an exhausted call stack.
int32_t Depth(const TXNode& ANode)
{
  int32_t deepest = 0;
  std::vector<std::pair<const TXNode*, int32_t>> stack{{&ANode, 0}};
  while (!stack.empty()) {
    auto [n, d] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, d);
    // The stack holds plain pointers to nodes the tree still owns, so the tree must stay alive and
    // unchanged during the walk.
    for (const auto& c : n->Children) stack.push_back({c.get(), d + 1});
  }
  return deepest;
}

// Nesting beyond the limit must cost nothing but structure: the tree stays shallow, yet the text
// comes back whole and the elements after the deep run stay in their right place.
TEST(Xfa, DeepNestingIsBoundedAndStillWritesBack)
{
  QString text;
  const int n = 200000;
  for (int i = 0; i < n; ++i) text += u"<a>";
  text += u"x";
  for (int i = 0; i < n; ++i) text += u"</a>";
  // This sibling shows whether the end tags were counted properly. If one of the 200000 closed the
  // wrong element, b would end up inside the first a or the text would be attached elsewhere.
  text += u"<b>after</b>";
  std::unique_ptr<TXNode> tree = XfaParseXml(text);
  // The root above the first element counts as level 0 in Depth, so the bound leaves two levels of
  // room beyond the limit itself.
  EXPECT_LE(Depth(*tree), kXfaMaxDepth + 2);
  EXPECT_EQ(XfaXmlText(*tree), text);
  ASSERT_EQ(tree->ElementChildren().size(), 2u) << "the end tags kept as text close the right elements";
  EXPECT_EQ(tree->ElementChildren()[1]->InnerText(), u"after");
}

TEST(Xfa, InnerTextAndSetInnerText)
{
  std::unique_ptr<TXNode> tree = XfaParseXml(QStringLiteral("<a>x<!--c--><b>y</b><![CDATA[<z>]]></a><e/>"));
  TXNode* a = tree->ElementChildren()[0];
  // Text is joined across nested elements in document order: x, then y from inside b, then the
  // CDATA content without its wrapper. The comment contributes nothing.
  EXPECT_EQ(a->InnerText(), u"xy<z>");
  TXNode* e = tree->ElementChildren()[1];
  // The element was read as the self-closing "<e/>", so setting a text also has to give it a
  // separate end tag. The caller passes plain text; the escaping of "<" appears when the tree is
  // written.
  e->SetInnerText(QStringLiteral("1 < 2"));
  EXPECT_EQ(XfaXmlText(*e), u"<e>1 &lt; 2</e>");
}

// --- Documents with XFA ----------------------------------------------------------------------

const char* const kTemplate =
    "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"form1\">"
    "<field name=\"Vertrag\"><ui><checkButton/></ui><items><text>ja</text><text>nein</text></items></field>"
    "<field name=\"Name\"><ui><textEdit/></ui></field></subform></template>";

// The children of form1 each try a different spelling. Leer is empty, Wahr says TRUE, Eins says 1,
// Ja uses the name of the button's own on state, and Vertrag uses the second item of its template
// field, which means off. Gruppe repeats Name, so a lookup that ignores the index finds the wrong
// value.
const char* const kDatasets =
    "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">\n"
    "<xfa:data>\n<form1><Name>Alt</Name><Leer/><Wahr>TRUE</Wahr><Eins>1</Eins><Ja>Ja</Ja>"
    "<Vertrag>nein</Vertrag><Farbe>Off</Farbe><Gruppe><Name>erste</Name><Name>zweite</Name></Gruppe></form1>\n"
    "</xfa:data>\n</xfa:datasets>";

// A static XFA form: AcroForm fields named like an XFA form, the packets in array or XDP form.
struct TXfaDoc {
  // Doc owns everything; Fields and Form point into its object tree and are valid only while those
  // objects stay there.
  std::unique_ptr<TpdfDocument> Doc = std::make_unique<TpdfDocument>();
  TpdfArray* Fields = nullptr;
  TpdfDict* Form = nullptr;

  explicit TXfaDoc(bool AXdpStream)
  {
    Doc->InsertPage(0, TpdfRect{0, 0, 612, 792});
    auto form = std::make_unique<TpdfDict>();
    // Put hands back a pointer to the stored array. It stays good when form is moved into the
    // catalog below, because the move passes on ownership and leaves the array where it is.
    Fields = form->Put(QStringLiteral("Fields"), std::make_unique<TpdfArray>());
    form->PutText(QStringLiteral("DA"), QStringLiteral("/Helv 0 Tf 0 g"));
    Form = Doc->Catalog()->Put(QStringLiteral("AcroForm"), std::move(form));
    // PDF requires streams to be indirect objects, so the lambda adds the stream to the document
    // and returns a reference, which can stand as a dictionary value or an array item.
    auto stream = [&](const QByteArray& AText) {
      auto s = std::make_unique<TpdfStream>();
      PdfSetStreamData(s.get(), AText, true);
      return PdfAddRef(*Doc, std::move(s));
    };
    if (AXdpStream) {
      Form->Put(QStringLiteral("XFA"), stream(Xdp()));
    } else {
      // The array alternates packet name and stream reference. The preamble opens the xdp element
      // and the postamble closes it, so neither is well-formed alone; joined in order, the four
      // streams make one document.
      auto a = std::make_unique<TpdfArray>();
      for (auto [name, text] : {std::pair<const char*, const char*>{"preamble", "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">"},
                                {"template", kTemplate}, {"datasets", kDatasets}, {"postamble", "</xdp:xdp>"}}) {
        a->Add(std::make_unique<TpdfString>(QByteArray(name)));
        a->Add(stream(QByteArray(text)));
      }
      Form->Put(QStringLiteral("XFA"), std::move(a));
    }
    double y = 700;
    // Makes one dictionary that is both field and widget. It is listed in the page's annotations
    // here, and the returned object number lets the caller list the same object under Kids. y
    // drops by 30 per call, so the rectangles start at 700, 670, 640 and do not overlap.
    auto field = [&](const char* AName, const char* AType, std::function<void(TpdfDict*)> AExtra = {}) {
      auto d = std::make_unique<TpdfDict>();
      d->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
      d->PutName(QStringLiteral("Subtype"), QStringLiteral("Widget"));
      d->PutText(QStringLiteral("T"), QString::fromUtf8(AName));
      d->PutName(QStringLiteral("FT"), QString::fromUtf8(AType));
      d->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({50, y, 200, y + 16}));
      y -= 30;
      // The extra entries go in before the dictionary is moved into the document, since d is empty
      // after that.
      if (AExtra) AExtra(d.get());
      const int32_t num = Doc->AddObject(std::move(d));
      Doc->GetPage(0)->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
      return num;
    };
    // Gives a button two appearance states with null in place of drawings; the state names are
    // what matters to these tests. AState is kept as a bare pointer, which is fine for the string
    // literals passed below.
    auto onState = [&](const char* AState) {
      return [this, AState](TpdfDict* d) {
        auto n = std::make_unique<TpdfDict>();
        n->Put(QString::fromUtf8(AState), std::make_unique<TpdfNull>());
        n->Put(QStringLiteral("Off"), std::make_unique<TpdfNull>());
        auto ap = std::make_unique<TpdfDict>();
        ap->Put(QStringLiteral("N"), std::move(n));
        d->Put(QStringLiteral("AP"), std::move(ap));
        d->PutName(QStringLiteral("V"), QStringLiteral("Off"));
      };
    };
    // form1[0] with an unnamed subform holding the fields.
    auto sub = std::make_unique<TpdfDict>();
    sub->PutText(QStringLiteral("T"), QStringLiteral("#subform[0]"));
    TpdfArray* kids = sub->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>());
    // A braced list is evaluated from left to right, so the fields are created, numbered and
    // placed down the page in the order written. The on states differ from the data on purpose:
    // Eins has the state Yes while its data says 1.
    for (int32_t num : {field("Name[0]", "Tx"), field("Leer[0]", "Tx"), field("Wahr[0]", "Btn", onState("1")),
                        field("Eins[0]", "Btn", onState("Yes")), field("Ja[0]", "Btn", onState("Ja")),
                        field("Vertrag[0]", "Btn", onState("1")), field("Farbe[0]", "Btn", [](TpdfDict* d) {
                          // This radio field has no appearance states and starts at Off, which is
                          // also what the data says, so it must not count as a change in either
                          // direction.
                          d->PutInt(QStringLiteral("Ff"), kPdfFieldRadio);
                          d->PutName(QStringLiteral("V"), QStringLiteral("Off"));
                        })})
      kids->Add(std::make_unique<TpdfRef>(num, 0));
    auto group = std::make_unique<TpdfDict>();
    group->PutText(QStringLiteral("T"), QStringLiteral("Gruppe[0]"));
    TpdfArray* groupKids = group->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>());
    // The group has a single kid, named with index 1. The value therefore has to be found through
    // the index in the name; going by position among the kids would give "erste" in place of
    // "zweite".
    groupKids->Add(std::make_unique<TpdfRef>(field("Name[1]", "Tx"), 0));
    kids->Add(PdfAddRef(*Doc, std::move(group)));
    // The tree is built from the leaves up, because a parent can list a child only once the child
    // has an object number.
    auto top = std::make_unique<TpdfDict>();
    top->PutText(QStringLiteral("T"), QStringLiteral("form1[0]"));
    top->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>())->Add(PdfAddRef(*Doc, std::move(sub)));
    Fields->Add(PdfAddRef(*Doc, std::move(top)));
  }

  // The comment near the end repeats the datasets packet word for word. Code that looks for the
  // packet by plain text search could change the copy, which the binding test would notice.
  static QByteArray Xdp()
  {
    return QByteArray("<?xml version=\"1.0\"?>\n<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">\n") + kTemplate + "\n" +
           kDatasets + "\n<!-- a copy: " + kDatasets + " -->\n</xdp:xdp>\n";
  }

  // Reads the fields anew on each call, so the answer reflects the document as it is now. The
  // marker text keeps a wrong name apart from a field whose value is empty.
  QString Value(const QString& AName)
  {
    for (const TpdfField& f : PdfReadFields(*Doc))
      if (f.FullName == AName) return f.Value;
    return QStringLiteral("<missing>");
  }
};

const QString kP = QStringLiteral("form1[0].#subform[0].");

class XfaBinding : public testing::TestWithParam<bool> {};

TEST_P(XfaBinding, DataIntoFieldsAndBackInTheFormTheDataUsed)
{
  TXfaDoc x(GetParam());
  EXPECT_EQ(PdfXfaKind(*x.Doc), TpdfXfaKind::xkStatic);
  EXPECT_EQ(PdfXfaPacket(*x.Doc, QStringLiteral("datasets")), QString::fromUtf8(kDatasets));
  // The five are Name, Wahr, Eins, Ja and the Name inside Gruppe. Leer is empty on both sides, and
  // Vertrag and Farbe already stand at Off, so they are not counted.
  EXPECT_EQ(PdfXfaDataToFields(*x.Doc), 5);
  EXPECT_EQ(x.Value(kP + QStringLiteral("Name[0]")), u"Alt");
  EXPECT_EQ(x.Value(kP + QStringLiteral("Wahr[0]")), u"1");
  EXPECT_EQ(x.Value(kP + QStringLiteral("Eins[0]")), u"Yes");
  EXPECT_EQ(x.Value(kP + QStringLiteral("Ja[0]")), u"Ja");
  EXPECT_EQ(x.Value(kP + QStringLiteral("Vertrag[0]")), u"Off") << "the template's off value";
  EXPECT_EQ(x.Value(kP + QStringLiteral("Gruppe[0].Name[1]")), u"zweite");

  // Nothing changed: the PDF is not touched.
  const uint64_t edits = x.Doc->EditCount();
  // The fields now hold "1" and "Yes" where the data says TRUE and 1. The comparison has to go by
  // meaning, or this call would rewrite data that nobody changed.
  EXPECT_EQ(PdfFieldsToXfaData(*x.Doc), 0);
  EXPECT_EQ(x.Doc->EditCount(), edits);

  TpdfFormFiller filler(x.Doc.get());
  filler.SetText(kP + QStringLiteral("Name[0]"), QStringLiteral("Neu & gut"));
  filler.SetText(kP + QStringLiteral("Leer[0]"), QStringLiteral("voll"));
  filler.SetChecked(kP + QStringLiteral("Wahr[0]"), false);
  filler.SetChecked(kP + QStringLiteral("Ja[0]"), false);
  filler.SetChecked(kP + QStringLiteral("Vertrag[0]"), true);
  filler.Finish();
  // Five again, but other ones: Name, Leer, Wahr, Ja and Vertrag. Eins, Farbe and the group's Name
  // keep their data.
  EXPECT_EQ(PdfFieldsToXfaData(*x.Doc), 5);
  const QString data = PdfXfaPacket(*x.Doc, QStringLiteral("datasets"));
  // A changed value follows the spelling of the old one: TRUE turns into FALSE, and Vertrag takes
  // "ja", the first item of its template field. Ja had no such pair, so it gets Off. Matching one
  // unbroken run also shows that the order and the untouched neighbours are kept.
  EXPECT_TRUE(data.contains(u"<Name>Neu &amp; gut</Name><Leer>voll</Leer><Wahr>FALSE</Wahr><Eins>1</Eins><Ja>Off</Ja>"
                            u"<Vertrag>ja</Vertrag><Farbe>Off</Farbe>"))
      << data.toStdString();
  if (GetParam()) {
    // Only the packet itself changed; the copy in the comment stays.
    const QString whole = PdfXfaStreamText(*x.Doc, PdfAs<TpdfStream>(PdfXfaObject(*x.Doc)));
    EXPECT_TRUE(whole.contains(QStringLiteral("<!-- a copy: ") + QString::fromUtf8(kDatasets))) << whole.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Xfa, XfaBinding, testing::Values(false, true),
                         [](const auto& I) { return std::string(I.param ? "XdpStream" : "PacketArray"); });

TEST(Xfa, KindAndRemoval)
{
  TXfaDoc x(false);
  EXPECT_EQ(PdfXfaKind(*x.Doc), TpdfXfaKind::xkStatic);
  x.Doc->Catalog()->PutBool(QStringLiteral("NeedsRendering"), true);
  EXPECT_EQ(PdfXfaKind(*x.Doc), TpdfXfaKind::xkDynamic);
  // With the flag gone, the next check rests on the emptied field list alone.
  x.Doc->Catalog()->Remove(u"NeedsRendering");
  while (x.Fields->Count() > 0) x.Fields->Delete(0);
  EXPECT_EQ(PdfXfaKind(*x.Doc), TpdfXfaKind::xkDynamic) << "XFA without fields";
  // The flag is set again so that the removal has something to clear; without this the last
  // expectation would hold even if PdfRemoveXfa ignored the flag.
  x.Doc->Catalog()->PutBool(QStringLiteral("NeedsRendering"), true);
  PdfRemoveXfa(*x.Doc);
  EXPECT_EQ(PdfXfaKind(*x.Doc), TpdfXfaKind::xkNone);
  EXPECT_FALSE(x.Doc->Catalog()->Has(u"NeedsRendering"));
}

TEST(Xfa, PathsSkipUnnamedSubformsAndCountSameNames)
{
  const std::vector<TSeg> segs = XfaSplitPath(QStringLiteral("form1[0].#subform[0].Kunde[2].x"));
  // Four parts go in and three come out, because "#subform[0]" has no counterpart in the data. A
  // part without brackets, like x, gets index 0.
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[0].Name, u"form1");
  EXPECT_EQ(segs[1].Name, u"Kunde");
  EXPECT_EQ(segs[1].Index, 2);
  EXPECT_EQ(segs[2].Index, 0);
  // The c between the two b elements tells apart two ways of counting: b[1] is the second b, not
  // the second child. The prefix d is not the usual one, so the data element has to be found by
  // its local name.
  std::unique_ptr<TXNode> tree = XfaParseXml(QStringLiteral("<d:data xmlns:d=\"x\"><a><b>0</b><c/><b>1</b></a></d:data>"));
  TXNode* root = XfaDataRoot(tree.get());
  ASSERT_TRUE(root);
  TXNode* b = XfaFindNode(root, XfaSplitPath(QStringLiteral("a[0].b[1]")));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->InnerText(), u"1");
  // Names are compared with their case, so "A" does not find a.
  EXPECT_FALSE(XfaFindNode(root, XfaSplitPath(QStringLiteral("A[0].b[1]"))));
}

// --- Corpus and outside tools ---------------------------------------------------------------

QStringList CorpusXfaFiles()
{
  QStringList r;
  for (const char* name : {"annotation-button-widget", "annotation-choice-widget", "annotation-text-widget", "bug1815476",
                           "issue14130", "pdfjs_wikipedia", "xfa_issue14315"})
    r << FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs/") + QLatin1String(name) + QStringLiteral(".pdf");
  return r;
}

// Every packet of the document: the array's streams, or the whole XDP stream.
std::vector<std::pair<QString, QString>> Packets(TpdfDocument& ADoc)
{
  std::vector<std::pair<QString, QString>> r;
  TpdfObject* x = PdfXfaObject(ADoc);
  if (auto a = PdfAs<TpdfArray>(x)) {
    // Items are taken in pairs, and a last name without a stream after it is left out. A pair
    // whose items are of other types is skipped as well.
    for (int32_t i = 0; i + 1 < a->Count(); i += 2) {
      auto name = PdfAs<TpdfString>(ADoc.Resolve(a->GetItem(i)));
      auto s = PdfAs<TpdfStream>(ADoc.Resolve(a->GetItem(i + 1)));
      if (name && s) r.push_back({name->AsText(), PdfXfaStreamText(ADoc, s)});
    }
  } else if (auto s = PdfAs<TpdfStream>(x)) {
    r.push_back({QStringLiteral("xdp"), PdfXfaStreamText(ADoc, s)});
  }
  return r;
}

// The text with its character references in the writer's canonical form.
QString Canonical(const QString& AText)
{
  // The writer puts quotes and apostrophes out as plain characters, so the expected side gets the
  // same treatment before cmp runs. The written side is left as it is.
  QString r = AText;
  r.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&apos;"), QStringLiteral("'"));
  return r;
}

TEST(XfaCorpus, PacketsWriteBackIdentical)
{
  FV_REQUIRE_TOOL("cmp");
  const QString dir = FvTestTempDir() + QStringLiteral("/xfa");
  QDir().mkpath(dir);
  int packets = 0;
  // The corpus's XFA files, then the fixture in its array and its XDP-stream form.
  std::vector<std::pair<QString, std::unique_ptr<TpdfDocument>>> docs;
  for (const QString& path : CorpusXfaFiles()) {
    if (!QFile::exists(path)) FV_TEST_MISSING("corpus file missing: " << path.toStdString());
    docs.push_back({path, TpdfDocument::LoadFromFile(path)});
  }
  for (bool xdp : {false, true}) {
    // The fixture goes through a save and a load, so its packets are read from a serialized file
    // like those of the corpus, and the loaded document does not depend on the fixture, which ends
    // with this pass.
    TXfaDoc fixture(xdp);
    docs.emplace_back(xdp ? QStringLiteral("/fixture-xdp.pdf") : QStringLiteral("/fixture-array.pdf"),
                      TpdfDocument::LoadFromBytes(fixture.Doc->SaveToBytes()));
  }
  for (const auto& [path, doc] : docs) {
    for (const auto& [name, text] : Packets(*doc)) {
      QString safe = name;
      // Packet names come from the document and may hold characters that do not belong in a file
      // name; "a:b" becomes "a_b". Should two names end up alike, the later files replace the
      // earlier ones, which have been compared by then.
      safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
      const QString base = dir + u'/' + QFileInfo(path).baseName() + u'-' + safe;
      ASSERT_TRUE(FvTestWriteFile(base + QStringLiteral(".in"), Canonical(text).toUtf8()));
      ASSERT_TRUE(FvTestWriteFile(base + QStringLiteral(".out"), XfaXmlText(*XfaParseXml(text)).toUtf8()));
      const TFvToolResult r = FvTestRunTool(QStringLiteral("cmp"), {base + QStringLiteral(".in"), base + QStringLiteral(".out")});
      EXPECT_EQ(r.ExitCode, 0) << base.toStdString() << ": " << r.Stdout.toStdString();
      ++packets;
    }
  }
  // The fixtures supply five packets, four from the array and one from the XDP stream, so at least
  // seven have to come from the corpus. The bound keeps the test from passing on files whose
  // packets were not found.
  EXPECT_GE(packets, 12);
}

QString XPathOf(const std::vector<TSeg>& ASegs)
{
  QString p = QStringLiteral("(//*[local-name()='data'])[1]/*[1][local-name()='%1']").arg(ASegs[0].Name);
  for (size_t i = 1; i < ASegs.size(); ++i) p += QStringLiteral("/*[local-name()='%1'][%2]").arg(ASegs[i].Name).arg(ASegs[i].Index + 1);
  return QStringLiteral("string(") + p + u')';
}

QString XmllintValue(const QString& AFile, const QString& AXPath)
{
  const TFvToolResult r = FvTestRunTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), AXPath, AFile});
  QString v = QString::fromUtf8(r.Stdout);
  // A single line feed is cut, so one that belongs to the value itself survives.
  if (v.endsWith(u'\n')) v.chop(1);  // xmllint ends its answer with a line feed
  return v;
}

TEST(XfaCorpus, ValuesInFieldsEqualXmllintAndSurviveASave)
{
  FV_REQUIRE_TOOL("xmllint");
  const QString dir = FvTestTempDir() + QStringLiteral("/xfadata");
  QDir().mkpath(dir);
  int compared = 0;
  for (const QString& path : CorpusXfaFiles()) {
    if (!QFile::exists(path)) FV_TEST_MISSING("corpus file missing: " << path.toStdString());
    std::unique_ptr<TpdfDocument> doc = TpdfDocument::LoadFromFile(path);
    if (PdfXfaKind(*doc) != TpdfXfaKind::xkStatic) continue;
    const QString data = PdfXfaPacket(*doc, QStringLiteral("datasets"));
    if (data.isEmpty()) continue;
    const QString dataFile = dir + u'/' + QFileInfo(path).baseName() + QStringLiteral(".xml");
    ASSERT_TRUE(FvTestWriteFile(dataFile, data.toUtf8()));
    // The fields are filled from the very packet just written to the file, so xmllint and the
    // fields answer from the same source.
    PdfXfaDataToFields(*doc);
    std::unique_ptr<TXNode> tree = XfaParseXml(data);
    TXNode* root = XfaDataRoot(tree.get());
    QString changed;
    for (const TpdfField& f : PdfReadFields(*doc)) {
      // Text fields hold the data as it stands. Buttons translate it to state names, which would
      // not equal what xmllint prints.
      if (f.FieldType != ftText) continue;
      const std::vector<TSeg> segs = XfaSplitPath(f.FullName);
      TXNode* node = XfaFindNode(root, segs);
      // A node with element children is not a plain value: XPath's string() would join the texts
      // of its descendants.
      if (!node || !node->ElementChildren().empty()) continue;
      EXPECT_EQ(f.Value.toStdString(), XmllintValue(dataFile, XPathOf(segs)).toStdString()) << f.FullName.toStdString();
      ++compared;
      // The first field that could be compared is the one changed later, so it is known to have a
      // node in the data.
      if (changed.isEmpty()) changed = f.FullName;
    }
    if (changed.isEmpty()) continue;
    // A changed field saved and opened again shows in the field and in the data.
    {
      TpdfFormFiller filler(doc.get());
      // The umlaut tries the encoding and the angle brackets the escaping, on the way into the
      // data and through the saved file.
      filler.SetText(changed, QStringLiteral("Geändert <1>"));
      filler.Finish();
    }
    EXPECT_GE(PdfFieldsToXfaData(*doc), 1);
    std::unique_ptr<TpdfDocument> again = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
    const QString savedData = dir + u'/' + QFileInfo(path).baseName() + QStringLiteral("-saved.xml");
    ASSERT_TRUE(FvTestWriteFile(savedData, PdfXfaPacket(*again, QStringLiteral("datasets")).toUtf8()));
    EXPECT_EQ(XmllintValue(savedData, XPathOf(XfaSplitPath(changed))).toStdString(), "Geändert <1>");
    bool seen = false;
    for (const TpdfField& f : PdfReadFields(*again)) seen = seen || (f.FullName == changed && f.Value == u"Geändert <1>");
    EXPECT_TRUE(seen) << changed.toStdString();
  }
  // Fails when each corpus file was skipped or had no comparable field, which would otherwise look
  // like success.
  EXPECT_GE(compared, 1);
}

}  // namespace
