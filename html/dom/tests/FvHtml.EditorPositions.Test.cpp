// Editor positions: normalisation onto caret places, text-range order, the logical index of
// text nodes, and the safe-address tests.

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include <gtest/gtest.h>

namespace {

struct TNormalizeCase {
  const char* Name;
  const char* Html;
  // An empty string stands for no node; the test then passes id 0.
  const char* Where;  // EdLocate
  int Offset;
  // Because "" marks failure, ExpectedOffset is not read in such a case.
  const char* Expected;  // EdLocate of the caret node; "" when normalisation fails
  int ExpectedOffset;
};

void PrintTo(const TNormalizeCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// In an element the offset counts child boundaries. For a div with "ab" and "cd" paragraphs, 1
// lies before the second child and gives "cd" at 0, while 2 lies behind the last child and gives
// "cd" at 2. An atom has just 0 and 1, before and after. An img inside a picture is expressed as a
// child index of the picture: behind one source element it becomes 1. The contenteditable value
// counts despite blanks and capitals.
const TNormalizeCase kNormalizeCases[] = {
    {"TextEnd", "<p>abc</p>", "t:abc", 3, "t:abc", 3},
    {"TextStart", "<p>abc</p>", "t:abc", 0, "t:abc", 0},
    {"TextBeyondEnd", "<p>abc</p>", "t:abc", 4, "", 0},
    {"NegativeOffset", "<p>abc</p>", "t:abc", -1, "", 0},
    {"ElementStartFindsFirstText", "<div><p>ab</p><p>cd</p></div>", "e:div", 0, "t:ab", 0},
    {"ElementMiddleFindsNextText", "<div><p>ab</p><p>cd</p></div>", "e:div", 1, "t:cd", 0},
    {"ElementEndFindsLastText", "<div><p>ab</p><p>cd</p></div>", "e:div", 2, "t:cd", 2},
    {"ElementEndAfterAtom", "<div><p>ab</p><br></div>", "e:div", 2, "e:br", 1},
    {"ElementBeyondChildCount", "<div><p>ab</p></div>", "e:div", 2, "", 0},
    {"AtomBefore", "<p>a<br>b</p>", "e:br", 0, "e:br", 0},
    {"AtomAfter", "<p>a<hr>b</p>", "e:hr", 1, "e:hr", 1},
    {"AtomOffsetTwo", "<p>a<br>b</p>", "e:br", 2, "", 0},
    {"NonEditableSkippedBackwards", "<div><p>ab</p><div><span contenteditable=' FALSE '>x</span></div></div>", "e:div:1", 0,
     "t:ab", 2},
    {"NonEditableSkippedForwards", "<div><div><span contenteditable=false>x</span></div><p>cd</p></div>", "e:div:1", 1,
     "t:cd", 0},
    {"ScriptOnlyMovesOut", "<p>ab</p><div><script>x</script></div>", "e:div", 0, "t:ab", 2},
    {"NothingEditable", "<div><div contenteditable=false>x</div></div>", "e:div", 0, "", 0},
    {"InsideNonEditableGivenDirectly", "<div contenteditable=false>x</div>", "e:div", 0, "t:x", 0},
    {"EmptyElementFindsFollowingText", "<p><b></b>cd</p>", "e:b", 0, "t:cd", 0},
    {"ImgInPictureFirst", "<p><picture><img src=a></picture></p>", "e:img", 0, "e:picture", 0},
    {"ImgInPictureSecond", "<p><picture><source srcset=b><img src=a></picture></p>", "e:img", 0, "e:picture", 1},
    {"ImgInPictureOffsetOne", "<p><picture><img src=a></picture></p>", "e:img", 1, "", 0},
    {"ImgAloneIsAtom", "<p><img src=a></p>", "e:img", 1, "e:img", 1},
    {"RootStart", "<p>ab</p>", "root", 0, "t:ab", 0},
    {"UnknownNode", "<p>ab</p>", "", 0, "", 0},
};

class EditorNormalizeTest : public testing::TestWithParam<TNormalizeCase> {};

TEST_P(EditorNormalizeTest, Position)
{
  const TNormalizeCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  THtmlNode* N = EdLocate(*Doc, QString::fromUtf8(C.Where));
  // A null node is accepted only where the case asks for none; otherwise a mistyped locator would
  // pass as an expected failure.
  ASSERT_TRUE(N || !*C.Where) << C.Where;
  const QString Before = Doc->ToHtml();
  const uint64_t Revision = Doc->Revision();
  // Starting from 1 makes the zero checks below meaningful: a failed call has to clear all four
  // outputs.
  uint64_t S = 1, E = 1;
  int SO = 1, EO = 1;
  // The same position goes in as both ends, so the two results must be equal, which the success
  // branch checks.
  const bool Ok = NormalizeEditorRangeById(*Doc, N ? N->NodeId : 0, C.Offset, N ? N->NodeId : 0, C.Offset, S, SO, E, EO);
  if (!*C.Expected) {
    EXPECT_FALSE(Ok);
    EXPECT_EQ(S, 0u);
    EXPECT_EQ(E, 0u);
    EXPECT_EQ(SO, 0);
    EXPECT_EQ(EO, 0);
  } else {
    const THtmlNode* X = EdLocate(*Doc, QString::fromUtf8(C.Expected));
    ASSERT_TRUE(X);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(S, X->NodeId);
    EXPECT_EQ(SO, C.ExpectedOffset);
    EXPECT_EQ(E, S);
    EXPECT_EQ(EO, SO);
  }
  // Checked for success and failure alike: normalising only reads the document and must not touch
  // its markup or revision.
  EXPECT_EQ(Doc->ToHtml(), Before);
  EXPECT_EQ(Doc->Revision(), Revision);
}

// The case name becomes the test's suffix, so it must be unique and free of blanks and punctuation
// other than the underscore.
INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorNormalizeTest, testing::ValuesIn(kNormalizeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EditorRange, EndsAreNotReorderedAndABadEndClearsAll)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<div><p>ab</p><p>cd</p></div>"));
  const THtmlNode* Div = EdElement(*Doc, u"div");
  uint64_t S, E;
  int SO, EO;
  // The start lies behind the last child and the end before the first. Both are normalised on
  // their own and come back in that backward order; sorting is the job of OrderTextRange.
  ASSERT_TRUE(NormalizeEditorRangeById(*Doc, Div->NodeId, 2, Div->NodeId, 0, S, SO, E, EO));
  EXPECT_EQ(S, EdText(*Doc, u"cd")->NodeId);
  EXPECT_EQ(SO, 2);
  EXPECT_EQ(E, EdText(*Doc, u"ab")->NodeId);
  EXPECT_EQ(EO, 0);
  // Offset 3 exceeds the div's two children. The start is valid, yet its result is dropped as
  // well, and the outputs still held the values of the call before.
  EXPECT_FALSE(NormalizeEditorRangeById(*Doc, Div->NodeId, 0, Div->NodeId, 3, S, SO, E, EO));
  EXPECT_EQ(S + E + uint64_t(SO) + uint64_t(EO), 0u);
}

// Offsets count UTF-16 units: every unit boundary is a position, inside a surrogate pair and a
// cluster too; the range operations decide nothing about clusters.
TEST(EditorRange, EveryOffsetOfPairsAndClusters)
{
  // The literal is broken before the "e" because a hex escape takes in every hex digit that
  // follows, and "e" is one.
  const QString T = QString::fromUtf8("a\xF0\x9F\x98\x80\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xF0\x9F\x87\xA9"
                                      "\xF0\x9F\x87\xAA" "e\xCC\x81\xE0\xA4\x95\xE0\xA5\x8Dz");
  // The second paragraph supplies a fixed valid end, so only O decides whether normalising
  // succeeds.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>") + T + QStringLiteral("</p><p>q</p>"));
  THtmlNode* N = EdText(*Doc, T);
  THtmlNode* Q = EdText(*Doc, u"q");
  ASSERT_TRUE(N && Q);
  // Runs one step past each limit, so -1 and size + 1 are covered as the nearest refused offsets.
  for (int O = -1; O <= int(T.size()) + 1; ++O) {
    uint64_t S, E;
    int SO, EO;
    const bool Valid = O >= 0 && O <= int(T.size());
    EXPECT_EQ(NormalizeEditorRangeById(*Doc, N->NodeId, O, Q->NodeId, 1, S, SO, E, EO), Valid) << O;
    if (Valid) {
      EXPECT_EQ(SO, O);
    }
    for (int P = 0; P <= int(T.size()); ++P) {
      // Both ends name the same node, so the order depends on the offsets alone. The copies are
      // made anew in each round because the call writes through them.
      THtmlNode *A = N, *B = N;
      int AO = O, BO = P;
      ASSERT_EQ(OrderTextRange(*Doc, A, AO, B, BO), Valid);
      if (Valid) {
        // With O = 5 and P = 2 the call must hand back 2 and 5; equal offsets stay as they are.
        EXPECT_TRUE(AO == std::min(O, P) && BO == std::max(O, P));
      }
    }
  }
}

TEST(EditorRange, OrderTextRange)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>abc</p><!--x--><p>def</p>"));
  THtmlNode* A = EdText(*Doc, u"abc");
  THtmlNode* D = EdText(*Doc, u"def");
  // The range starts in the later paragraph. Nodes and offsets have to swap as pairs: "def" at 1
  // and "abc" at 2 become "abc" at 2 and "def" at 1.
  THtmlNode *S = D, *E = A;
  int SO = 1, EO = 2;
  ASSERT_TRUE(OrderTextRange(*Doc, S, SO, E, EO));
  EXPECT_TRUE(S == A && SO == 2 && E == D && EO == 1);
  // "def" has three units, so 4 is out of range. The failed call must leave the caller's four
  // variables as they were, unlike NormalizeEditorRangeById, which clears its outputs.
  S = A, E = D, SO = 0, EO = 4;
  EXPECT_FALSE(OrderTextRange(*Doc, S, SO, E, EO));
  EXPECT_TRUE(S == A && SO == 0 && E == D && EO == 4) << "unchanged on failure";
  THtmlNode* P = EdElement(*Doc, u"p");
  // An element is refused even at offset 0: both ends must be text nodes, so element positions
  // have to be normalised first.
  S = P, E = D, SO = 0, EO = 0;
  EXPECT_FALSE(OrderTextRange(*Doc, S, SO, E, EO));
  auto Other = THtmlDomDocument::Parse(QStringLiteral("<p>abc</p>"));
  // The node has a matching text and a valid offset, so only its belonging to another tree can
  // make the call fail.
  S = EdText(*Other, u"abc"), E = D, SO = 0, EO = 0;
  EXPECT_FALSE(OrderTextRange(*Doc, S, SO, E, EO)) << "a node of another document";
}

TEST(EditorRange, LogicalIndexCountsNonEmptyTextOnly)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>a<!--c-->b</p><p> </p><p>x</p>"));
  THtmlNode* X = EdText(*Doc, u"x");
  // Emptying the text leaves the node in the tree as the last child of the first p, behind "a" and
  // the comment.
  SetNodeText(*Doc, EdText(*Doc, u"b"), QString());
  // The emptied "b" is still a caret node for normalisation.
  THtmlNode* Empty = EdElement(*Doc, u"p")->Children.back().get();
  // The count runs in document order over texts with content: "a" is 0, the emptied node is passed
  // over, the blank is 1 and "x" is 2.
  EXPECT_EQ(EditableTextNodeLogicalIndex(*Doc, EdText(*Doc, u"a")->NodeId), 0);
  EXPECT_EQ(EditableTextNodeLogicalIndex(*Doc, Empty->NodeId), -1);
  EXPECT_EQ(EditableTextNodeLogicalIndex(*Doc, EdText(*Doc, u" ")->NodeId), 1) << "a blank text counts";
  EXPECT_EQ(EditableTextNodeLogicalIndex(*Doc, X->NodeId), 2);
  // Elements and the id 0 give -1, the same answer as for an empty text, so -1 alone does not tell
  // why there is no index.
  EXPECT_EQ(EditableTextNodeLogicalIndex(*Doc, EdElement(*Doc, u"p")->NodeId), -1);
  EXPECT_EQ(EditableTextNodeLogicalIndex(*Doc, 0), -1);
  uint64_t S, E;
  int SO, EO;
  const uint64_t P = EdElement(*Doc, u"p")->NodeId;
  // The p has three children, so offset 2 lies right before the emptied text, and that node takes
  // the caret at 0.
  ASSERT_TRUE(NormalizeEditorRangeById(*Doc, P, 2, P, 2, S, SO, E, EO));
  EXPECT_EQ(S, Empty->NodeId);
  EXPECT_EQ(SO, 0);
  // This list keeps the emptied node: "a", "", " " and "x" make four, while the logical index
  // counts three. Its positions therefore can't be used as logical indexes.
  EXPECT_EQ(EditableTextNodes(*Doc).size(), 4u);
}

struct TUrlCase {
  const char* Name;
  const char* Url;
  // True with an empty SchemeText means a relative address; false means that no scheme could be
  // read at all.
  bool Scheme;  // TryGetUrlScheme succeeds
  const char* SchemeText;
  // Links and images are decided separately: mailto passes only as a link, cid and file only as an
  // image.
  bool Link;
  bool Image;
};

void PrintTo(const TUrlCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// A colon ends a scheme only if no slash, question mark or hash comes before it, so "a/b:c" is
// relative. TrimmedBlanks has no readable scheme in its raw form but is accepted by both address
// tests, whereas a blank or control character inside refuses it. The empty address counts as
// relative for the scheme and is still refused as link and image. A data address passes as an
// image only for certain types and with base64: the PNG without it and the SVG with it both fail.
const TUrlCase kUrlCases[] = {
    {"RelativePath", "/docs/a.html", true, "", true, true},
    {"RelativeWithColonAfterSlash", "a/b:c", true, "", true, true},
    {"QueryWithColon", "?q=a:b", true, "", true, true},
    {"FragmentWithColon", "#x:y", true, "", true, true},
    {"Http", "http://example.org/", true, "http", true, true},
    {"HttpsUpper", "HTTPS://example.org/", true, "https", true, true},
    {"TrimmedBlanks", "  http://example.org/ \n", false, "", true, true},
    {"InnerBlank", "http://exa mple.org/", false, "", false, false},
    {"ControlCharacter", "http://a\x01" "b/", false, "", false, false},
    {"TabInScheme", "java\tscript:alert(1)", false, "", false, false},
    {"Javascript", "javascript:alert(1)", true, "javascript", false, false},
    {"JavascriptMixedCase", "JaVaScRiPt:alert(1)", true, "javascript", false, false},
    {"Vbscript", "vbscript:x", true, "vbscript", false, false},
    {"LeadingColon", ":x", false, "", false, false},
    {"Empty", "", true, "", false, false},
    {"OnlyBlanks", "   ", false, "", false, false},
    {"Mailto", "mailto:a@example.org", true, "mailto", true, false},
    {"Tel", "tel:+4930123", true, "tel", true, false},
    {"Sms", "sms:+4930123", true, "sms", true, false},
    {"Ftp", "ftp://example.org/f", true, "ftp", true, false},
    {"Cid", "cid:part1@example.org", true, "cid", false, true},
    {"File", "file:///tmp/a.png", true, "file", false, true},
    {"DataPng", "data:image/png;base64,iVBORw0KGgo=", true, "data", false, true},
    {"DataPngUpper", "DATA:IMAGE/PNG;BASE64,iVBORw0KGgo=", true, "data", false, true},
    {"DataIcon", "data:image/vnd.microsoft.icon;base64,AAAB", true, "data", false, true},
    {"DataPngWithoutBase64", "data:image/png,abc", true, "data", false, false},
    {"DataSvg", "data:image/svg+xml;base64,PHN2Zz4=", true, "data", false, false},
    {"DataHtml", "data:text/html;base64,PHNjcmlwdD4=", true, "data", false, false},
};

class EditorUrlTest : public testing::TestWithParam<TUrlCase> {};

TEST_P(EditorUrlTest, Decisions)
{
  const TUrlCase& C = GetParam();
  const QString Url = QString::fromUtf8(C.Url);
  // The old content shows that the call writes Scheme in every case, also when it fails or finds a
  // relative address.
  QString Scheme = QStringLiteral("stale");
  EXPECT_EQ(TryGetUrlScheme(Url, Scheme), C.Scheme);
  if (C.Scheme) EXPECT_EQ(Scheme, QString::fromUtf8(C.SchemeText));
  else EXPECT_TRUE(Scheme.isEmpty());
  EXPECT_EQ(IsSafeLinkUrl(Url), C.Link);
  EXPECT_EQ(IsSafeImageUrl(Url), C.Image);
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorUrlTest, testing::ValuesIn(kUrlCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EditorAtoms, AtomsAndNonEditableContainers)
{
  // The upper-case BR has to be found under "br", and the title is expected to sit in a head
  // element though the source has none.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral(
      "<title>t</title><p>a<BR><img src=x><picture><img src=y></picture><span contenteditable=true>s</span></p>"
      "<template>z</template>"));
  EXPECT_TRUE(IsEditableAtomNode(EdElement(*Doc, u"br")));
  EXPECT_TRUE(IsEditableAtomNode(EdElement(*Doc, u"img", 0)));
  // The picture is the atom as a whole. If its img counted too, the same image would offer two
  // sets of caret places.
  EXPECT_FALSE(IsEditableAtomNode(EdElement(*Doc, u"img", 1))) << "inside a picture";
  EXPECT_TRUE(IsEditableAtomNode(EdElement(*Doc, u"picture")));
  EXPECT_FALSE(IsEditableAtomNode(EdText(*Doc, u"a")));
  EXPECT_FALSE(IsEditableAtomNode(nullptr));
  EXPECT_TRUE(IsNonEditableContainer(EdElement(*Doc, u"head")));
  EXPECT_TRUE(IsNonEditableContainer(EdElement(*Doc, u"title")));
  EXPECT_TRUE(IsNonEditableContainer(EdElement(*Doc, u"template")));
  EXPECT_FALSE(IsNonEditableContainer(EdElement(*Doc, u"span")));
  EXPECT_EQ(FirstCaretNode(Doc->Root()), EdText(*Doc, u"a")) << "the title's text is not a caret place";
  // The template's "z" comes later in the source but lies in a non-editable container, so the last
  // caret place is the "s". The span's contenteditable=true does not shut it out.
  EXPECT_EQ(LastCaretNode(Doc->Root()), EdText(*Doc, u"s"));
  // The search must stop at the picture and not go down to the img inside it.
  EXPECT_EQ(LastCaretNode(EdElement(*Doc, u"picture")), EdElement(*Doc, u"picture"));
}

// Trees built by edits are not bounded by the parser's depth cap: nothing here may recurse per
// level. A chain of 100,000 elements with a text at the bottom and an empty chain beside it.
TEST(EditorHostile, DeepTreesNeedNoStack)
{
  auto Doc = THtmlDomDocument::Parse(QStringLiteral("<div id=a></div><div id=b></div><p>end</p>"));
  THtmlNode* A = EdElement(*Doc, u"div", 0);
  THtmlNode* B = EdElement(*Doc, u"div", 1);
  constexpr int kDepth = 100000;
  // Each new node goes under the one added before, so after the loop A and B point to the
  // innermost span and b, not to the divs.
  for (int I = 0; I < kDepth; ++I) {
    auto N = std::make_unique<THtmlNode>(hnElement);
    N->TagName = QStringLiteral("span");
    A = A->AppendChild(std::move(N));
    auto M = std::make_unique<THtmlNode>(hnElement);
    M->TagName = QStringLiteral("b");
    B = B->AppendChild(std::move(M));
  }
  auto T = std::make_unique<THtmlNode>(hnText);
  T->Text = QStringLiteral("deep");
  THtmlNode* Deep = A->AppendChild(std::move(T));
  // Nodes built by hand need ids before the ById functions below can find them.
  Doc->AssignNodeIds(Doc->Root());
  Doc->MarkModified();
  uint64_t S, E;
  int SO, EO;
  // The start goes from the root down the whole first chain to "deep". The end has nothing below
  // it and must climb out of the second chain to reach the next text.
  ASSERT_TRUE(NormalizeEditorRangeById(*Doc, Doc->Root()->NodeId, 0, B->NodeId, 0, S, SO, E, EO));
  EXPECT_EQ(S, Deep->NodeId);
  EXPECT_EQ(E, EdText(*Doc, u"end")->NodeId) << "from the bottom of the empty chain to the next text";
  EXPECT_EQ(EO, 0);
  // "deep" is text 0 and "end" is text 1; the empty chain adds nothing to the count.
  EXPECT_EQ(EditableTextNodeLogicalIndex(*Doc, E), 1);
  THtmlNode* End = EdText(*Doc, u"end");
  // From 2 in "deep" to 1 in "end" the units "ep" and "e" go. The new text joins the start node,
  // giving "de-", and the end node stays with "nd".
  EXPECT_TRUE(ReplaceTextRange(*Doc, Deep, 2, End, 1, QStringLiteral("-")));
  EXPECT_EQ(Deep->Text, u"de-");
  EXPECT_EQ(End->Text, u"nd");
  // The placeholder sits at the bottom of the chain but the removal starts at the root, so its
  // walk has to pass all 100,000 levels.
  InsertPlaceholder(B, 0);
  RemovePlaceholderSpans(Doc->Root());
  EXPECT_TRUE(B->Children.empty());
  EXPECT_EQ(LastContentTextNode(EdElement(*Doc, u"body")), End);
  // The reverse direction: from the text up through every span to the enclosing div.
  EXPECT_EQ(FindParagraphBlock(Deep), EdElement(*Doc, u"div", 0));
}

}  // namespace
