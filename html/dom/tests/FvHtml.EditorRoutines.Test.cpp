// The elementary edits (attributes, node text, range text, an editable text node) and the
// shared tree routines of the editor. Every False result is checked to leave ToHtml and Revision
// as they were.

#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.Parser.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Defined ahead of PlaceholderHtml, whose default argument reads it.
const QString kNbsp(QChar(0x00A0));

// Gives the HTML expected for a placeholder. The text is put in unescaped, so these tests expect
// ToHtml to write a no-break space as the character itself and not as an entity.
QString PlaceholderHtml(const QString& AText = kNbsp)
{
  return QStringLiteral("<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">") + AText +
         QStringLiteral("</span>");
}

// One row runs either SetAttribute or RemoveAttribute on the paragraph. The two differ on an
// absent attribute: setting it to an empty value still counts as an edit, removing it does not.
struct TAttributeCase {
  const char* Name;
  const char* Html;
  const char* AttrName;
  // Null and "" are different cases: null calls RemoveAttribute, while "" calls SetAttribute with
  // an empty value, which also takes the attribute away.
  const char* Value;  // null: RemoveAttribute
  // Covers three things that must agree: one more revision, the document's modified flag and the
  // element's own flag.
  bool Touches;
  const char* Expected;  // ToHtml afterwards
};

void PrintTo(const TAttributeCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// ReplacesInPlace shows what a touched start tag looks like: the name is written in lower case,
// title keeps its place before id, the quote in the value becomes an entity, and even the
// unchanged id=i gains quotes. In SameValueAgain the tag is not touched, so title=x stays as the
// source had it.
const TAttributeCase kAttributeCases[] = {
    {"NameTrimmedAndLowered", "<p>a</p>", "  TITLE ", "x", true, "<p title=\"x\">a</p>"},
    {"SameValueAgain", "<p title=x>a</p>", "title", "x", false, "<p title=x>a</p>"},
    {"ReplacesInPlace", "<p TITLE=x id=i>a</p>", "Title", "y\"z", true, "<p title=\"y&quot;z\" id=\"i\">a</p>"},
    {"EmptyValueRemoves", "<p title=x id=i>a</p>", "title", "", true, "<p id=\"i\">a</p>"},
    {"EmptyValueOnAbsentStillTouches", "<p>a</p>", "title", "", true, "<p>a</p>"},
    {"EmptyName", "<p>a</p>", "  ", "x", false, "<p>a</p>"},
    {"RemovePresent", "<p title=x id=i>a</p>", " TITLE", nullptr, true, "<p id=\"i\">a</p>"},
    {"RemoveAbsent", "<p id=i>a</p>", "title", nullptr, false, "<p id=i>a</p>"},
};

class EditorAttributeTest : public testing::TestWithParam<TAttributeCase> {};

TEST_P(EditorAttributeTest, Edit)
{
  const TAttributeCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  THtmlNode* P = EdElement(*Doc, u"p");
  const uint64_t Revision = Doc->Revision();
  // Decided by the pointer and not by the length, so that a row with "" still reaches
  // SetAttribute.
  if (C.Value) SetAttribute(*Doc, P, QString::fromUtf8(C.AttrName), QString::fromUtf8(C.Value));
  else RemoveAttribute(*Doc, P, QString::fromUtf8(C.AttrName));
  // Exactly one step per edit, not just growth, so one call may not count twice.
  EXPECT_EQ(Doc->Revision(), Revision + (C.Touches ? 1 : 0));
  EXPECT_EQ(Doc->Modified(), C.Touches);
  EXPECT_EQ(P->SyntaxModified, C.Touches);
  EXPECT_EQ(Doc->ToHtml(), QString::fromUtf8(C.Expected));
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorAttributeTest, testing::ValuesIn(kAttributeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// The first four calls must do nothing: an element, the root, a text that already has this value,
// and null. The later calls then count up from revision 0.
TEST(EditorEdits, SetNodeTextOnlyForTextLikeNodes)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>a<!--c--></p>"));
  THtmlNode* P = EdElement(*Doc, u"p");
  SetNodeText(*Doc, P, QStringLiteral("x"));
  SetNodeText(*Doc, Doc->Root(), QStringLiteral("x"));
  SetNodeText(*Doc, EdText(*Doc, u"a"), QStringLiteral("a"));
  SetNodeText(*Doc, nullptr, QStringLiteral("a"));
  EXPECT_EQ(Doc->Revision(), 0u);
  EXPECT_FALSE(Doc->Modified());
  // The last child of the paragraph is the comment, which counts as text-like and can be changed
  // the same way.
  SetNodeText(*Doc, P->Children.back().get(), QStringLiteral("new"));
  EXPECT_EQ(Doc->Revision(), 1u);
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<p>a<!--new--></p>"));
  // The new value is plain text, not markup, so it is escaped on writing and makes no element.
  SetNodeText(*Doc, EdText(*Doc, u"a"), QStringLiteral("<b>"));
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<p>&lt;b&gt;<!--new--></p>"));
  // A null node still counts as an edit of the document: the comment made revision 1, the text 2,
  // and this call 3.
  TouchNode(*Doc, nullptr);
  EXPECT_EQ(Doc->Revision(), 3u);
}

// Rows for the plain text replacement. Unlike the editor's range replacement it joins no blocks:
// paragraphs and inline elements that lose their text stay in place, empty.
struct TReplaceCase {
  const char* Name;
  const char* Html;
  // An empty string stands for a start node that does not exist and is passed on as id 0.
  const char* Start;  // text of the start node, or "e:TAG" for a non-text node
  int StartOffset;
  const char* End;
  int EndOffset;
  const char* Replacement;
  // Given separately because a refused row still has an Expected, namely its own input.
  bool Result;
  const char* Expected;  // ToHtml afterwards (the input when Result is false)
};

void PrintTo(const TReplaceCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// In AcrossParagraphs the range runs from 1 in "def" to 0 in "m". "def" becomes "dZ", the image
// and the line break inside the range go, the texts between are emptied, and the middle paragraph
// remains as an empty element. The first line break lies before the start and stays. A picture
// goes whole when the range reaches into it: PictureHoldingTheEnd also loses the "d" after the end
// offset.
const TReplaceCase kReplaceCases[] = {
    {"InOneNode", "<p>abcdefg</p>", "abcdefg", 2, "abcdefg", 5, "X", true, "<p>abXfg</p>"},
    {"InOneNodeReversed", "<p>abcdefg</p>", "abcdefg", 5, "abcdefg", 2, "X", true, "<p>abXfg</p>"},
    {"Insertion", "<p>abc</p>", "abc", 3, "abc", 3, "d&", true, "<p>abcd&amp;</p>"},
    {"SameUnitBySameUnit", "<p>abc</p>", "abc", 1, "abc", 2, "b", false, "<p>abc</p>"},
    {"AcrossParagraphs", "<p>abc<br>def</p><p>gh<img src=x>ij</p><p>kl<br>m</p>", "def", 1, "m", 0, "Z", true,
     "<p>abc<br>dZ</p><p></p><p>m</p>"},
    {"AcrossParagraphsReversed", "<p>abc</p><p>def</p>", "def", 1, "abc", 2, "", true, "<p>ab</p><p>ef</p>"},
    {"AtomsOnlyBetween", "<p>a<br><img src=x>b</p>", "a", 1, "b", 0, "", true, "<p>ab</p>"},
    {"RuleBetween", "<div>a<hr>b</div>", "a", 0, "b", 0, "", true, "<div>b</div>"},
    {"ElementsStayEmptied", "<p>ab<b>cd<i>ef</i></b>gh</p>", "ab", 1, "gh", 1, "-", true,
     "<p>a-<b><i></i></b>h</p>"},
    {"PictureHoldingTheEnd", "<p>ab</p><picture>cd</picture><p>ef</p>", "ab", 1, "cd", 1, "X", true,
     "<p>aX</p><p>ef</p>"},
    {"AtomInsidePicture", "<p>ab</p><picture><br>cd<img src=y></picture><p>ef</p>", "ab", 1, "ef", 1, "X", true,
     "<p>aX</p><p>f</p>"},
    {"AtomBeforeStartStays", "<p><img src=y>ab</p><p>cd</p>", "ab", 0, "cd", 2, "", true, "<p><img src=y></p><p></p>"},
    {"StartBeyondText", "<p>abc</p>", "abc", 4, "abc", 0, "X", false, "<p>abc</p>"},
    {"EndBeyondText", "<p>abc</p><p>de</p>", "abc", 0, "de", 3, "X", false, "<p>abc</p><p>de</p>"},
    {"NegativeOffset", "<p>abc</p>", "abc", -1, "abc", 0, "X", false, "<p>abc</p>"},
    {"ElementNode", "<p>abc</p>", "e:p", 0, "abc", 0, "X", false, "<p>abc</p>"},
    {"NullNode", "<p>abc</p>", "", 0, "abc", 0, "X", false, "<p>abc</p>"},
};

class EditorReplaceTest : public testing::TestWithParam<TReplaceCase> {};

// Takes the "e:" form to EdLocate and treats anything else as the exact text of a node, so a row
// need not mark its texts with a prefix.
THtmlNode* ReplaceNode(const THtmlDomDocument& ADoc, const char* AWhat)
{
  const QString W = QString::fromUtf8(AWhat);
  return W.startsWith(u"e:") ? EdLocate(ADoc, W) : EdText(ADoc, W);
}

TEST_P(EditorReplaceTest, Replace)
{
  const TReplaceCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  THtmlNode* S = ReplaceNode(*Doc, C.Start);
  THtmlNode* E = ReplaceNode(*Doc, C.End);
  // A missing start is accepted only where the row asks for one. A mistyped text would otherwise
  // turn up as a refusal and hide the mistake.
  ASSERT_TRUE(S || !*C.Start);
  ASSERT_TRUE(E);
  const uint64_t Revision = Doc->Revision();
  EXPECT_EQ(ReplaceTextRangeById(*Doc, S ? S->NodeId : 0, C.StartOffset, E->NodeId, C.EndOffset,
                                 QString::fromUtf8(C.Replacement)),
            C.Result);
  EXPECT_EQ(Doc->ToHtml(), QString::fromUtf8(C.Expected));
  if (!C.Result) {
    EXPECT_EQ(Doc->Revision(), Revision);
    EXPECT_FALSE(Doc->Modified());
  } else {
    EXPECT_GT(Doc->Revision(), Revision);
  }
  // What was written reads back as the same text.
  const auto Again = THtmlDomDocument::Parse(Doc->ToHtml());
  // The texts are joined before they are compared, because the number of nodes may differ. In
  // AtomsOnlyBetween the edited tree holds "a" and "b" next to each other, while the parsed output
  // holds the single text "ab".
  QStringList A, B;
  for (const THtmlNode* N : EditableTextNodes(*Doc)) A << N->Text;
  for (const THtmlNode* N : EditableTextNodes(*Again)) B << N->Text;
  EXPECT_EQ(A.join(QString()), B.join(QString())) << "adjacent texts join on reading";
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorReplaceTest, testing::ValuesIn(kReplaceCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Runs through each pair of offsets in the string, including those inside a surrogate pair or a
// cluster. The replacement may not snap to character borders; choosing sensible offsets is the
// caller's task.
TEST(EditorEdits, ReplaceAtEveryOffsetOfPairsAndClusters)
{
  // An emoji, a ZWJ family, a flag, a combining accent: the offsets are code units, exactly.
  const QString T = QString::fromUtf8("a\xF0\x9F\x98\x80\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                                      "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "e\xCC\x81z");
  // The text has 15 code units, so the two loops make 136 ranges, each on a new document. The
  // literal above is split before the "e" because that letter is a hex digit and would be read as
  // part of the escape in front of it.
  for (int Lo = 0; Lo <= int(T.size()); ++Lo)
    for (int Hi = Lo; Hi <= int(T.size()); ++Hi) {
      const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>") + T + QStringLiteral("</p>"));
      THtmlNode* N = EdText(*Doc, T);
      ASSERT_TRUE(N);
      // The ends are passed in reverse, Hi before Lo, so the ordering is tested as well. The bar
      // does not occur in the text, so even an empty range is a real change and must return true.
      ASSERT_TRUE(ReplaceTextRange(*Doc, N, Hi, N, Lo, QStringLiteral("|")));
      // Reads the same node after the edit: the text is changed in place and the node is not
      // replaced by another.
      EXPECT_EQ(N->Text, T.left(Lo) + u'|' + T.mid(Hi));
    }
}

// Both documents come from the same HTML, so the foreign node looks just like the right one. The
// call takes node pointers and has to find out for itself that one of them does not belong to the
// document.
TEST(EditorEdits, ReplaceRefusesANodeOfAnotherDocument)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>abc</p>"));
  const auto Other = THtmlDomDocument::Parse(QStringLiteral("<p>abc</p>"));
  EXPECT_FALSE(ReplaceTextRange(*Doc, EdText(*Other, u"abc"), 0, EdText(*Doc, u"abc"), 1, QStringLiteral("x")));
  EXPECT_EQ(EdText(*Other, u"abc")->Text, u"abc");
  EXPECT_EQ(Doc->Revision(), 0u);
}

// Asks for a text node the caret can go into. Only the first call may change the document; the
// rest must find an existing node or give null, which the revision check at the end confirms.
TEST(EditorEdits, EnsureEditableTextNode)
{
  const auto Doc = THtmlDomDocument::Parse(
      QStringLiteral("<p id=a>  </p><p id=b><b></b>x</p><table><tr><td id=c></td></tr></table>"));
  THtmlNode* A = EdElement(*Doc, u"p", 0);
  // The paragraph holds only blanks, so it gets a placeholder behind them. The blanks themselves
  // are kept.
  THtmlNode* T = EnsureEditableTextNode(*Doc, A);
  ASSERT_TRUE(T);
  EXPECT_EQ(T->Text, kNbsp);
  // The new text must have its id at once, since callers address nodes by id. The lookup below
  // checks that the document knows it too.
  EXPECT_NE(T->NodeId, 0u);
  EXPECT_EQ(FindPlaceholderSpan(T)->Parent, A);
  EXPECT_EQ(Doc->FindNodeById(T->NodeId), T);
  const uint64_t Revision = Doc->Revision();
  EXPECT_EQ(Revision, 1u);
  EXPECT_EQ(EnsureEditableTextNode(*Doc, A), T) << "the placeholder is found again";
  EXPECT_EQ(EnsureEditableTextNode(*Doc, EdText(*Doc, u"  ")), EdText(*Doc, u"  ")) << "a blank text is returned itself";
  // The empty b has no text of its own, but its paragraph has one. That text is returned and b
  // gets no placeholder.
  EXPECT_EQ(EnsureEditableTextNode(*Doc, EdElement(*Doc, u"b")), EdText(*Doc, u"x"));
  EXPECT_EQ(EnsureEditableTextNode(*Doc, EdElement(*Doc, u"td")), nullptr) << "a cell straight in the body";
  const auto Other = THtmlDomDocument::Parse(QStringLiteral("<p>y</p>"));
  EXPECT_EQ(EnsureEditableTextNode(*Doc, EdText(*Other, u"y")), nullptr);
  EXPECT_EQ(Doc->Revision(), Revision);
  // The paragraph tag is still written as id=a without quotes: adding a child does not make the
  // element's own tag count as changed.
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<p id=a>  ") + PlaceholderHtml() +
                               QStringLiteral("</p><p id=b><b></b>x</p><table><tr><td id=c></td></tr></table>"));
}

TEST(EditorRoutines, PlaceholdersInsertedAndRemoved)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<div><i>a</i><i>b</i></div>"));
  THtmlNode* Div = EdElement(*Doc, u"div");
  // Positions out of range are moved to the nearest valid one: 99 becomes the end and -5 the
  // front, which makes four children in all.
  THtmlNode* Last = InsertPlaceholder(Div, 99);
  THtmlNode* First = InsertPlaceholder(Div, -5);
  // These calls return the text inside the new span, not the span, so a caret can be set on it
  // directly. The span is reached through its parent.
  THtmlNode* Inner = AppendPlaceholder(EdElement(*Doc, u"i", 0));
  ASSERT_TRUE(Last && First && Inner);
  EXPECT_EQ(Div->Children.size(), 4u);
  EXPECT_EQ(Div->Children[3].get(), Last->Parent);
  EXPECT_EQ(Div->Children[0].get(), First->Parent);
  EXPECT_EQ(Last->Parent->Parent, Div);
  EXPECT_EQ(Doc->Revision(), 0u) << "tree routines leave the flagging to their caller";
  // Needed before ToHtml, because the calls above flagged nothing and the document would not know
  // that its tree has changed.
  Doc->MarkModified();
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<div>") + PlaceholderHtml() + QStringLiteral("<i>a") + PlaceholderHtml() +
                               QStringLiteral("</i><i>b</i>") + PlaceholderHtml() + QStringLiteral("</div>"));
  // Sets up the three states: an empty text, one of plain blanks, and the last one with its
  // no-break space. The first two count as empty. QChar::isSpace is true for a no-break space as
  // well, so that test alone would remove the last one too.
  First->Text.clear();
  Inner->Text = QStringLiteral(" \n");
  RemoveEmptyPlaceholders(Div);
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<div><i>a</i><i>b</i>") + PlaceholderHtml() + QStringLiteral("</div>"))
      << "a placeholder whose no-break space is still there stays";
  // Removes the spans whatever they hold. After this none of the three text pointers may be used.
  RemovePlaceholderSpans(Div);
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<div><i>a</i><i>b</i></div>"));
  EXPECT_EQ(InsertPlaceholder(nullptr, 0), nullptr);
}

// The walk goes from the text up through b, p and div and does not stop at the first element that
// has the attribute. The second p is not an ancestor and keeps its own.
TEST(EditorRoutines, ScaffoldAttributesClearedUpwards)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral(
      "<div data-omb-editor-scaffold=1><p DATA-OMB-EDITOR-SCAFFOLD><b>x</b></p><p data-omb-editor-scaffold=1>y</p></div>"));
  ClearScaffoldAttributes(EdText(*Doc, u"x"));
  EXPECT_FALSE(EdElement(*Doc, u"div")->FindAttribute(u"data-omb-editor-scaffold"));
  EXPECT_FALSE(EdElement(*Doc, u"p", 0)->FindAttribute(u"data-omb-editor-scaffold"));
  // Only an element that lost the attribute is flagged. The b on the way had none, so its tag can
  // still be written as in the source.
  EXPECT_TRUE(EdElement(*Doc, u"p", 0)->SyntaxModified);
  EXPECT_FALSE(EdElement(*Doc, u"b")->SyntaxModified);
  EXPECT_TRUE(EdElement(*Doc, u"p", 1)->FindAttribute(u"data-omb-editor-scaffold")) << "a sibling keeps it";
}

// One row names a text and the tag that each ancestor search should return from there. An empty
// string means that the search finds nothing.
struct TAncestorCase {
  const char* Name;
  const char* From;
  const char* Block;
  const char* Cell;
  const char* Target;
  const char* TableOrList;  // FindAncestorByTag with "TABLE", "dl"
};

void PrintTo(const TAncestorCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The rows show how the searches differ: a td is not a paragraph block but does count for the cell
// and target searches, and a dt counts for the target search only. With nested candidates the
// nearest wins, so the heading inside the cell is found by all three.
const TAncestorCase kAncestorCases[] = {
    {"ListItem", "x", "li", "li", "li", ""},
    {"TableCell", "y", "", "td", "td", "table"},
    {"TermOfList", "z", "", "", "dt", "dl"},
    {"HeadingInCell", "w", "h2", "h2", "h2", "table"},
    {"Body", "v", "", "", "", ""},
};

class EditorAncestorTest : public testing::TestWithParam<TAncestorCase> {};

TEST_P(EditorAncestorTest, Find)
{
  const TAncestorCase& C = GetParam();
  // TD and H2 are in capitals here while the rows expect lower case, as the parser stores tag
  // names in lower case.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral(
      "<ul><li><b>x</b></li></ul><table><tr><TD><i>y</i></TD><th><H2>w</H2></th></tr></table><dl><dt><u>z</u></dt></dl>v"));
  THtmlNode* N = EdText(*Doc, QString::fromUtf8(C.From));
  ASSERT_TRUE(N);
  // Turns a null result into an empty string, so a failed search can be compared like the others
  // and does not crash the test.
  auto Tag = [](const THtmlNode* X) { return X ? X->TagName.toStdString() : std::string(); };
  EXPECT_EQ(Tag(FindParagraphBlock(N)), C.Block);
  EXPECT_EQ(Tag(FindParagraphOrCell(N)), C.Cell);
  EXPECT_EQ(Tag(FindParagraphTarget(N)), C.Target);
  // One name is given in capitals on purpose: the names passed in must match whatever their case.
  EXPECT_EQ(Tag(FindAncestorByTag(N, {u"TABLE", u"dl"})), C.TableOrList);
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorAncestorTest, testing::ValuesIn(kAncestorCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EditorRoutines, PathsClonesAndTexts)
{
  // The placeholder attribute has blanks around its 1 and the span must still be recognised as a
  // placeholder further down.
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral(
      "<div id=d class=k> <span data-omb-editor-placeholder=' 1 '>\u00A0</span>a<b>b<span data-omb-editor-tab=1>"
      "\t</span></b> <i> </i></div><p> </p>"));
  THtmlNode* Div = EdElement(*Doc, u"div");
  THtmlNode* Body = EdElement(*Doc, u"body");
  THtmlNode* B = EdText(*Doc, u"b");
  // The result is the direct child of the first node that holds the second, here the div although
  // the text lies deeper. The same node twice, or a node outside the subtree, gives null.
  EXPECT_EQ(ChildOnPathTo(Body, B), Div);
  EXPECT_EQ(ChildOnPathTo(Div, B), EdElement(*Doc, u"b"));
  EXPECT_EQ(ChildOnPathTo(Div, Div), nullptr);
  EXPECT_EQ(ChildOnPathTo(EdElement(*Doc, u"p"), B), nullptr);

  // The copy has the tag and the attributes but no children, parent or node id. It is flagged as
  // modified, so it is written from its attributes. The caller has to insert it and have it
  // numbered.
  const auto Clone = CloneShallow(Div);
  EXPECT_EQ(Clone->Kind, hnElement);
  EXPECT_EQ(Clone->TagName, u"div");
  EXPECT_EQ(Clone->Attr(u"id"), u"d");
  EXPECT_TRUE(Clone->SyntaxModified && Clone->NodeId == 0 && !Clone->Parent && Clone->Children.empty());
  // An id attribute should occur once in a document, so a copy meant to stand next to its source
  // has to drop it. The other attributes stay.
  const auto NoId = CloneShallowWithoutId(Div);
  EXPECT_FALSE(NoId->FindAttribute(u"id"));
  EXPECT_EQ(NoId->Attr(u"class"), u"k");
  const auto Text = CreateTextNode(QStringLiteral("t"), Div);
  // The parent is set, but the node is not yet among the parent's children. The caller still has
  // to insert it, and until then the parent cannot find it.
  EXPECT_TRUE(Text->Kind == hnText && Text->Parent == Div && Text->SyntaxModified && Div->IndexOfChild(Text.get()) < 0);

  EXPECT_TRUE(HasVisibleText(Div));
  EXPECT_FALSE(HasVisibleText(EdElement(*Doc, u"p")));
  EXPECT_FALSE(HasVisibleText(EdElement(*Doc, u"i")));
  // Here a no-break space counts as visible, even inside a placeholder. The content searches below
  // skip placeholders, so the two kinds of question can give different answers for the same span.
  EXPECT_TRUE(HasVisibleText(EdElement(*Doc, u"span")));
  EXPECT_EQ(FirstContentTextNode(Div), EdText(*Doc, u"a")) << "the placeholder's no-break space is skipped";
  // The tab and the lone blank come after "b" in the document but are passed over, so the search
  // steps back to "b".
  EXPECT_EQ(LastContentTextNode(Div), B) << "a tab is blank";
  EXPECT_EQ(FirstContentTextNode(EdText(*Doc, kNbsp)), nullptr) << "inside a placeholder";
  EXPECT_EQ(FirstContentTextNode(EdElement(*Doc, u"p")), nullptr);
  EXPECT_EQ(FindPlaceholderSpan(EdText(*Doc, kNbsp)), EdElement(*Doc, u"span"));
  EXPECT_EQ(FindTabSpan(EdText(*Doc, u"\t")), EdElement(*Doc, u"span", 1));
  EXPECT_EQ(FindTabSpan(B), nullptr);
  const auto Marked = THtmlDomDocument::Parse(QStringLiteral("<p data-omb-editor-tab=1>m</p>"));
  EXPECT_EQ(FindTabSpan(EdText(*Marked, u"m")), nullptr) << "only a span is a tab span";
  EXPECT_TRUE(IsParagraphBlockNode(Div));
  EXPECT_FALSE(IsParagraphBlockNode(EdElement(*Doc, u"b")));
}

// Chromium judges the text a range replacement leaves: its own Range.deleteContents over the
// same text positions, with the replacement written into the start text, must give the same innerText as our edited HTML. A
// picture holding an end is an intended difference (we remove the atom with its text; Chromium
// keeps the part outside the range), so the documents here have none.
TEST(EditorReplaceOracle, InnerTextAgainstChromiumRange)
{
  FV_REQUIRE_TOOL("chromium");
  // The second and third documents add empty lines, entities and characters beyond the basic
  // plane. The literal is split before "b" because that letter would be read as part of the hex
  // escape.
  const char* const kDocs[] = {
      "<p>abc<br>def</p><p>gh<img src=x>ij</p><h2>k<b>lm</b>n</h2><div>op<i>q<u>rs</u></i>t</div>",
      "<div>one <span>two</span> three</div><blockquote>four<br><br>five</blockquote><p>six &amp; <em>seven</em></p>",
      "<p>a\xF0\x9F\x98\x80" "b</p><p>\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7x<hr>e\xCC\x81</p>",
  };
  QJsonArray Cases;
  int Count = 0;
  for (const char* Html : kDocs) {
    const QString Source = QString::fromUtf8(Html);
    // Used only to list the texts and their offsets. The edits run on documents of their own.
    const auto Probe = THtmlDomDocument::Parse(Source);
    std::vector<QString> Texts;
    // Empty texts are left out, just as the script leaves them out. The index S must mean the same
    // text in this list, in EditableTextNodeLogicalIndex and in the browser.
    for (const THtmlNode* N : EditableTextNodes(*Probe))
      if (!N->Text.isEmpty()) Texts.push_back(N->Text);
    // Offsets at the ends, one unit in, and the middle, never inside a surrogate pair.
    auto Offsets = [](const QString& T) {
      // For "ab" the candidates are 0, 1, 1, 1 and 2, which leaves 0, 1 and 2. An offset is
      // dropped when the unit before it is a high surrogate. JavaScript counts UTF-16 units too,
      // so the numbers need no conversion.
      std::vector<int> O;
      for (int X : {0, 1, int(T.size()) / 2, int(T.size()) - 1, int(T.size())})
        if (X >= 0 && X <= T.size() && (X == 0 || X == T.size() || !T[X - 1].isHighSurrogate()) &&
            std::find(O.begin(), O.end(), X) == O.end())
          O.push_back(X);
      return O;
    };
    for (int S = 0; S < int(Texts.size()); ++S)
      for (int E = S; E < int(Texts.size()); ++E)
        for (int SO : Offsets(Texts[size_t(S)]))
          for (int EO : Offsets(Texts[size_t(E)])) {
            // A DOM range collapses when its end is set before its start, so reversed offsets
            // would not test the same range in the browser.
            if (S == E && EO < SO) continue;
            // Deletion and insertion take turns, which covers both without doubling the number of
            // cases.
            const QString Repl = (Count % 2) ? QStringLiteral("X") : QString();
            ++Count;
            // Parsed anew for each case, as the edit changes the tree and the next case needs the
            // original.
            const auto Doc = THtmlDomDocument::Parse(Source);
            const std::vector<THtmlNode*> All = EditableTextNodes(*Doc);
            THtmlNode *A = nullptr, *B = nullptr;
            for (THtmlNode* N : All) {
              const int K = EditableTextNodeLogicalIndex(*Doc, N->NodeId);
              if (K == S) A = N;
              if (K == E) B = N;
            }
            ASSERT_TRUE(A && B);
            // The edit returns false when nothing would change, for example for an empty range
            // with an empty replacement. There is then no result to compare.
            if (!ReplaceTextRange(*Doc, A, SO, B, EO, Repl)) continue;
            // The cases are collected and sent in one go, so the browser has to be started only
            // once.
            Cases.append(QJsonObject{{QStringLiteral("orig"), Source}, {QStringLiteral("ours"), Doc->ToHtml()},
                                     {QStringLiteral("s"), S}, {QStringLiteral("so"), SO}, {QStringLiteral("e"), E},
                                     {QStringLiteral("eo"), EO}, {QStringLiteral("repl"), Repl}});
          }
  }
  // Makes sure that the loops really produced cases. With an empty list the comparison below would
  // pass without testing anything.
  ASSERT_GT(Cases.size(), 200);
  // The text nodes are listed before the deletion, so t[c.s] still refers to the start text, which
  // deleteContents cuts but leaves in place. The replacement can then be inserted at the same
  // offset. Both divs are attached to the body because innerText depends on the layout.
  const QString Script =
      QStringLiteral("const cases = ") + QString::fromUtf8(QJsonDocument(Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nfunction texts(r){const w=document.createTreeWalker(r,NodeFilter.SHOW_TEXT);const a=[];let n;"
          "while((n=w.nextNode()))if(n.data.length)a.push(n);return a;}\n"
          "for(const c of cases){const d1=document.createElement('div');document.body.appendChild(d1);"
          "d1.innerHTML=c.orig;const t=texts(d1);const r=document.createRange();r.setStart(t[c.s],c.so);"
          "r.setEnd(t[c.e],c.eo);r.deleteContents();t[c.s].insertData(c.so,c.repl);"
          "const d2=document.createElement('div');document.body.appendChild(d2);d2.innerHTML=c.ours;"
          "fvOut.push(d1.innerText);fvOut.push(d2.innerText);d1.remove();d2.remove();}");
  // The answers come in pairs: the even index holds Chromium's own result, the odd one the text of
  // our HTML.
  const QStringList Out = FvTestChromiumRun(QString(), Script);
  // Must stop the test, as the loop reads two answers for each case and would run past the end of
  // a shorter list.
  ASSERT_EQ(Out.size(), Cases.size() * 2) << "no answer from chromium";
  for (qsizetype I = 0; I < Cases.size(); ++I) {
    const QJsonObject C = Cases[I].toObject();
    EXPECT_EQ(Out[2 * I + 1], Out[2 * I]) << C.value(u"orig").toString().toStdString() << " [" << C.value(u"s").toInt()
                                          << "," << C.value(u"so").toInt() << "]-[" << C.value(u"e").toInt() << ","
                                          << C.value(u"eo").toInt() << "] ours: " << C.value(u"ours").toString().toStdString();
  }
}

// A failing operation of several steps puts everything back: the HTML, the tree with its ids,
// source tokens and template contents, the revision and the modified flag; later edits work on
// the restored tree. Without Restore the changes stay.
TEST(EditorRollback, RestoreUndoesEveryStep)
{
  const QString Html = QStringLiteral(
      "<!doctype html><p id=a>abc<br>def</p><template><i>t</i></template><ul><li>x</li></ul><svg><path d=M0></svg>");
  // The second round starts from a document that has already been edited. Restore must bring back
  // that state and not the parsed source.
  for (const bool Touched : {false, true}) {
    const auto Doc = THtmlDomDocument::Parse(Html);
    if (Touched) SetAttribute(*Doc, EdElement(*Doc, u"ul"), u"class", QStringLiteral("k"));
    const QString Before = Doc->ToHtml();
    const QString Tree = HtmlTreeToTestFormat(*Doc->Root());
    const uint64_t Revision = Doc->Revision(), NextId = Doc->NextNodeId();
    std::vector<std::pair<uint64_t, QString>> Ids;
    // Text and tag name together identify a node: a text has only the one, an element only the
    // other. Nodes are compared by id and content and not by address, as the restored tree may
    // consist of new objects.
    for (const THtmlNode* N : EdAllNodes(Doc->Root())) Ids.push_back({N->NodeId, N->Text + N->TagName});
    {
      // Has to be created before the first step, since Restore goes back to the state the document
      // had at this point.
      THtmlEditRollback Rollback(*Doc);
      ASSERT_TRUE(ReplaceTextRange(*Doc, EdText(*Doc, u"abc"), 1, EdText(*Doc, u"x"), 0, QStringLiteral("Q")));
      THtmlNode* Li = EdElement(*Doc, u"li");
      // RemoveChild hands over the ownership and reset destroys the item, so Restore cannot simply
      // hang the old node back in.
      Li->Parent->RemoveChild(Li).reset();
      // Removing a child directly does not go through an edit function, so the document has to be
      // told.
      Doc->MarkModified();
      // A list without items offers no place for a text, so this step gives null.
      ASSERT_TRUE(EnsureEditableTextNode(*Doc, EdElement(*Doc, u"ul")) == nullptr);
      AppendPlaceholder(EdElement(*Doc, u"p"));
      // Numbers the nodes of the new placeholder, which uses up ids. Restore must also take back
      // the counter, as the NextNodeId check below shows.
      Doc->AssignNodeIds(Doc->Root());
      // Shows that the steps had an effect. Otherwise the checks after Restore would prove
      // nothing.
      ASSERT_NE(Doc->ToHtml(), Before);
      Rollback.Restore();
      // The second call is intended: restoring again must leave the restored state as it is.
      Rollback.Restore();
    }
    EXPECT_EQ(Doc->ToHtml(), Before);
    EXPECT_EQ(HtmlTreeToTestFormat(*Doc->Root()), Tree);
    // The revision goes back to its old value and does not count the undo as another change.
    EXPECT_EQ(Doc->Revision(), Revision);
    EXPECT_EQ(Doc->Modified(), Touched);
    EXPECT_EQ(Doc->NextNodeId(), NextId);
    for (const auto& [Id, What] : Ids) {
      const THtmlNode* N = Doc->FindNodeById(Id);
      ASSERT_TRUE(N) << Id;
      EXPECT_EQ(N->Text + N->TagName, What);
      for (const auto& C : N->Children) EXPECT_EQ(C->Parent, N);
    }
    // The contents of a template hang on a separate member and not on its children, so a restore
    // that copied only the children would lose them.
    EXPECT_EQ(EdElement(*Doc, u"template")->TemplateContent->Children.size(), 1u);
    // The id lookup and the edit must work on the restored nodes, so the index from ids to nodes
    // has to be restored along with the tree.
    EXPECT_TRUE(ReplaceTextRangeById(*Doc, EdText(*Doc, u"x")->NodeId, 0, EdText(*Doc, u"x")->NodeId, 1, QStringLiteral("y")));
    EXPECT_NE(Doc->ToHtml().indexOf(u"<li>y</li>"), -1);
  }
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>abc</p>"));
  {
    // Going out of scope does not roll anything back. An operation that fails therefore has to
    // call Restore itself on each path that gives up.
    THtmlEditRollback Kept(*Doc);
    SetNodeText(*Doc, EdText(*Doc, u"abc"), QStringLiteral("z"));
  }
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<p>z</p>"));
}

}  // namespace
