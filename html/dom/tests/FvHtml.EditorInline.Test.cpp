// Character formats of editor ranges: reading them from tags and inline styles, and wrapping the
// pieces of a range into styled spans. Every False result is checked to leave ToHtml, Revision
// and the out values as they were reset; Chromium judges what the spans look like.

#include "html/dom/FvHtml.EditorInline.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Parent links whole, every id non-zero, unique and found again by the index.
void ExpectTreeWhole(THtmlDomDocument& ADoc)
{
  // An ASSERT in a void helper leaves only this helper, so the calling test goes on after a
  // failure here. Ids gathers the ids met so far, which turns a repeated id into a failure at the
  // second node that carries it.
  QSet<uint64_t> Ids;
  for (THtmlNode* N : EdAllNodes(ADoc.Root())) {
    for (const auto& C : N->Children) ASSERT_EQ(C->Parent, N);
    ASSERT_NE(N->NodeId, 0u);
    ASSERT_FALSE(Ids.contains(N->NodeId)) << N->NodeId;
    Ids.insert(N->NodeId);
    ASSERT_EQ(ADoc.FindNodeById(N->NodeId), N);
  }
}

// The fall-through returns heifBold, so "bold" and also any name not listed above it select bold.
THtmlEditorInlineFormat FormatNamed(QStringView AName)
{
  if (AName == u"italic") return heifItalic;
  if (AName == u"underline") return heifUnderline;
  if (AName == u"strike") return heifStrikeThrough;
  return heifBold;
}

// "B+ I- U+ S-" define formats (on, off), "e:B" enables bold without defining it,
// "family=…", "size=…", "color=…", "bg=…" set the values ("_" stands for a blank).
THtmlEditorCharacterStyle StyleFrom(const QString& ACode)
{
  // The prefixes with "=" and "e:" are tested before the sign branch, so only what is left over
  // counts as a format letter with its sign. For example, "B+ U- size=12pt" defines bold and
  // underline, enables only bold and sets the size to "12pt".
  THtmlEditorCharacterStyle S;
  for (const QString& T : ACode.split(u' ', Qt::SkipEmptyParts)) {
    // Without an "=" indexOf gives -1, so mid(0) copies the whole token; the branches that then
    // apply do not read V. Every underscore becomes a blank, which is why "bg=_yellow" yields "
    // yellow", and a value with a real blank can be written without being split.
    const QString V = T.mid(T.indexOf(u'=') + 1).replace(u'_', u' ');
    // T[0] is valid because SkipEmptyParts drops empty tokens. The letter is matched in upper
    // case, so "size=" falls to heifBold here, without effect, since its own branch does not use
    // F.
    const THtmlEditorInlineFormat F = T[0] == u'I' ? heifItalic : T[0] == u'U' ? heifUnderline
                                      : T[0] == u'S' ? heifStrikeThrough : heifBold;
    if (T.startsWith(u"e:")) S.EnabledFormats.Include(FormatNamed(T.mid(2) == u"B" ? u"bold" : u"italic"));
    else if (T.startsWith(u"family=")) { S.FontFamilyDefined = true; S.FontFamilyCss = V; }
    else if (T.startsWith(u"size=")) { S.FontSizeDefined = true; S.FontSizeCss = V; }
    else if (T.startsWith(u"color=")) { S.FontColorDefined = true; S.FontColorCss = V; }
    else if (T.startsWith(u"bg=")) { S.BackgroundColorDefined = true; S.BackgroundColorCss = V; }
    else {
      // A defined format that is not enabled is a request to switch it off, so "U-" differs from
      // leaving underline out, which keeps it as it is.
      S.DefinedFormats.Include(F);
      if (T.endsWith(u'+')) S.EnabledFormats.Include(F);
    }
  }
  return S;
}

// Applies AOp ("bold on", "italic off force", or "style …" in the code of StyleFrom).
bool ApplyOp(THtmlDomDocument& ADoc, uint64_t AStart, int AStartOffset, uint64_t AEnd, int AEndOffset,
             const QString& AOp, THtmlNode*& AOutStart, int& AOutStartOffset, THtmlNode*& AOutEnd, int& AOutEndOffset)
{
  // mid(5) leaves the blank after "style" in front of the code; StyleFrom skips the empty part it
  // makes.
  if (AOp.startsWith(u"style"))
    return ApplyCharacterStyleById(ADoc, AStart, AStartOffset, AEnd, AEndOffset, StyleFrom(AOp.mid(5)), AOutStart,
                                   AOutStartOffset, AOutEnd, AOutEndOffset);
  // The number of words picks the overload: "bold on" calls the unforced one, which refuses when
  // the range already has the requested state, and a third word calls the one with the extra true.
  // value(1) gives an empty string when there is no second word, which counts as off.
  const QStringList W = AOp.split(u' ');
  const bool On = W.value(1) == u"on";
  if (W.size() > 2)
    return ApplyInlineFormatById(ADoc, AStart, AStartOffset, AEnd, AEndOffset, FormatNamed(W[0]), On, true, AOutStart,
                                 AOutStartOffset, AOutEnd, AOutEndOffset);
  return ApplyInlineFormatById(ADoc, AStart, AStartOffset, AEnd, AEndOffset, FormatNamed(W[0]), On, AOutStart,
                               AOutStartOffset, AOutEnd, AOutEndOffset);
}

// One row of the reading table. A row with Result false carries an empty Value, because the
// readers are expected to clear their out value when the property is absent.
struct TReadCase {
  const char* Name;
  const char* Style;
  const char* Property;  // "decoration": ReadTextDecorationValue
  bool Result;
  const char* Value;
};

// GoogleTest finds this overload by argument lookup and prints the case name in messages in place
// of the raw bytes of the struct.
void PrintTo(const TReadCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The rows pin a deliberately simple reading of styles. Quotes do not protect a semicolon:
// "font-family:'a;font-weight:bold'" falls into two pieces and the second gives "bold'". Only the
// first "!important" is cut out, wherever it stands, so "a!importantb!important" becomes
// "ab!important". An empty value counts as found, while a piece without a colon does not.
const TReadCase kReadCases[] = {
    {"Plain", "color: red; font-weight : bold ", "FONT-WEIGHT", true, "bold"},
    {"ImportantRemovedOnce", "font-weight: bold !IMPORTANT", "font-weight", true, "bold"},
    {"ImportantInside", "x: a!importantb!important", "x", true, "ab!important"},
    {"LastWins", "font-weight:bold;font-weight:normal", "font-weight", true, "normal"},
    {"EverySemicolonSplits", "font-family:'a;font-weight:bold'", "font-weight", true, "bold'"},
    {"PieceWithoutColonSkipped", "font-weight;;", "font-weight", false, ""},
    {"EmptyValue", "font-weight:", "font-weight", true, ""},
    {"Absent", "color:red", "font-weight", false, ""},
    {"DecorationEitherName", "text-decoration:underline;text-decoration-line: line-through", "decoration", true,
     "line-through"},
    {"DecorationShorthandLast", "text-decoration-line:none;Text-Decoration: underline red", "decoration", true,
     "underline red"},
    {"DecorationNone", "text-decoration-color:red", "decoration", false, ""},
};

class EditorInlineReadTest : public testing::TestWithParam<TReadCase> {};

TEST_P(EditorInlineReadTest, Read)
{
  const TReadCase& C = GetParam();
  // A value that no row expects shows that the reader writes its out parameter on failure as well.
  QString Value = QStringLiteral("stale");
  const QString Style = QString::fromUtf8(C.Style);
  // The string_view makes this a comparison of characters; two const char pointers would be
  // compared by address.
  const bool R = std::string_view(C.Property) == "decoration"
                     ? ReadTextDecorationValue(Style, Value)
                     : ReadStylePropertyValue(Style, QString::fromUtf8(C.Property), Value);
  EXPECT_EQ(R, C.Result);
  EXPECT_EQ(Value, QString::fromUtf8(C.Value));
}

// The case name becomes the suffix of the test name, so names within a table have to be unique and
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorInlineReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// One row of the query table. Any means that at least one character of the range has the format,
// All that each of them has it; both are expected false whenever Result is false.
struct TQueryCase {
  const char* Name;
  const char* Html;
  const char* Start;  // text of the start node
  int StartOffset;
  const char* End;
  int EndOffset;
  const char* Format;
  bool Result;
  bool Any;
  bool All;
};

void PrintTo(const TQueryCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The nearest element that says something about the format decides, and its style beats its own
// tag: a span of weight 400 inside b is not bold, b inside that span is. "Mixed" runs from offset
// 1 of "ab" to offset 1 of "cd", so it covers the plain "b" and the bold "c" and gives Any without
// All; swapping the ends changes nothing. "OnlyBoundaries" touches two bold nodes but covers no
// character, so the query fails.
const TQueryCase kQueryCases[] = {
    {"Span400InsideB", "<b><span style='font-weight:400'>x</span></b>", "x", 0, "x", 1, "bold", true, false, false},
    {"BInsideSpan400", "<span style='font-weight:400'><b>x</b></span>", "x", 0, "x", 1, "bold", true, true, true},
    {"Span600", "<span style='font-weight: 600'>x</span>", "x", 0, "x", 1, "bold", true, true, true},
    {"WeightNotANumber", "<b><span style='font-weight:heavy'>x</span></b>", "x", 0, "x", 1, "bold", true, false,
     false},
    {"Bolder", "<span style='FONT-WEIGHT:Bolder'>x</span>", "x", 0, "x", 1, "bold", true, true, true},
    {"Heading", "<H3>x</H3>", "x", 0, "x", 1, "bold", true, true, true},
    {"StyleOfBItself", "<b style='font-weight:normal'>x</b>", "x", 0, "x", 1, "bold", true, false, false},
    {"Important", "<span style='font-weight:bold !important'>x</span>", "x", 0, "x", 1, "bold", true, true, true},
    {"LastDeclarationWins", "<span style='font-weight:bold;font-weight:normal'>x</span>", "x", 0, "x", 1, "bold", true,
     false, false},
    {"Link", "<a href=y>x</a>", "x", 0, "x", 1, "underline", true, true, true},
    {"UnderlineStyleOffInsideU", "<u><i style='text-decoration:none'>x</i></u>", "x", 1, "x", 0, "underline", true,
     false, false},
    {"ItalicOblique", "<span style='font-style:oblique'>x</span>", "x", 0, "x", 1, "italic", true, true, true},
    {"EmOffByStyle", "<em><span style='font-style:normal'>x</span></em>", "x", 0, "x", 1, "italic", true, false,
     false},
    {"StrikeByDel", "<del>x</del>", "x", 0, "x", 1, "strike", true, true, true},
    {"StrikeByLineThrough", "<span style='text-decoration-line:underline line-through'>x</span>", "x", 0, "x", 1,
     "strike", true, true, true},
    {"Mixed", "<p>ab<b>cd</b></p>", "ab", 1, "cd", 1, "bold", true, true, false},
    {"MixedReversed", "<p>ab<b>cd</b></p>", "cd", 1, "ab", 1, "bold", true, true, false},
    {"EmptyRange", "<b>x</b>", "x", 1, "x", 1, "bold", false, false, false},
    {"OnlyBoundaries", "<p><b>ab</b></p><p><b>cd</b></p>", "ab", 2, "cd", 0, "bold", false, false, false},
    {"OffsetBeyond", "<b>x</b>", "x", 0, "x", 2, "bold", false, false, false},
};

class EditorInlineQueryTest : public testing::TestWithParam<TQueryCase> {};

TEST_P(EditorInlineQueryTest, Query)
{
  const TQueryCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  THtmlNode* S = EdText(*Doc, QString::fromUtf8(C.Start));
  THtmlNode* E = EdText(*Doc, QString::fromUtf8(C.End));
  ASSERT_TRUE(S && E);
  // Both start as true so that the rows expecting false prove that the query wrote them, also when
  // it fails.
  bool Any = true, All = true;
  EXPECT_EQ(QueryInlineFormatById(*Doc, S->NodeId, C.StartOffset, E->NodeId, C.EndOffset,
                                  FormatNamed(QString::fromUtf8(C.Format)), Any, All),
            C.Result);
  EXPECT_EQ(Any, C.Any);
  EXPECT_EQ(All, C.All);
  // Within a single text node every character has the same format, so Any and All agree and the
  // answer for the node must match. Failed rows are left out: "EmptyRange" lies in bold text, yet
  // its Any is false.
  if (C.Result && S == E) {
    EXPECT_EQ(HasInlineFormat(S, FormatNamed(QString::fromUtf8(C.Format))), C.Any);
  }
  EXPECT_FALSE(Doc->Modified());
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorInlineQueryTest, testing::ValuesIn(kQueryCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// One row of the apply table. Start and End may be given in either document order; FirstText and
// LastText name the nodes as they come back, in document order. They stay empty in rows where the
// call is refused.
struct TApplyCase {
  const char* Name;
  const char* Html;
  const char* Start;  // text of the start node; "" gives id 0, "e:TAG" an element, "#N" the id N
  int StartOffset;
  const char* End;
  int EndOffset;
  const char* Op;
  bool Result;
  const char* Expected;   // ToHtml afterwards (the input when Result is false)
  const char* FirstText;  // text of the formatted start node
  const char* LastText;   // text of the formatted end node
};

void PrintTo(const TApplyCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// "ItalicInMiddle" shows the split: offsets 2 and 4 cut "abcdef" into "ab", "cd" and "ef", and
// only "cd" is wrapped. Underline and strike-through share one CSS property, so switching one has
// to write the other again: underline on inside s gives "underline line-through", and strike off
// inside a link and del leaves "underline". A defined but blank value still makes a span, only
// without a style attribute. Text that takes no part is skipped, and the call is refused when
// nothing else is in the range.
const TApplyCase kApplyCases[] = {
    {"ItalicInMiddle", "<p>abcdef</p>", "abcdef", 2, "abcdef", 4, "italic on", true,
     "<p>ab<span style=\"font-style:italic\">cd</span>ef</p>", "cd", "cd"},
    {"ThreeNodesThreeSpans", "<p>ab<b>cd</b>ef</p>", "ef", 1, "ab", 1, "italic on", true,
     "<p>a<span style=\"font-style:italic\">b</span><b><span style=\"font-style:italic\">cd</span></b>"
     "<span style=\"font-style:italic\">e</span>f</p>",
     "b", "e"},
    {"BoldOffInsideB", "<p><b>abc</b></p>", "abc", 0, "abc", 3, "bold off", true,
     "<p><b><span style=\"font-weight:normal\">abc</span></b></p>", "abc", "abc"},
    {"BoldOnPartlyBold", "<p>a<b>b</b></p>", "a", 0, "b", 1, "bold on", true,
     "<p><span style=\"font-weight:bold\">a</span><b><span style=\"font-weight:bold\">b</span></b></p>", "a", "b"},
    {"UnderlineKeepsStrike", "<p><s>abc</s></p>", "abc", 1, "abc", 2, "underline on", true,
     "<p><s>a<span style=\"text-decoration-line:underline line-through\">b</span>c</s></p>", "b", "b"},
    {"StrikeOffKeepsLink", "<p><a href=x><del>ab</del></a></p>", "ab", 0, "ab", 2, "strike off", true,
     "<p><a href=x><del><span style=\"text-decoration-line:underline\">ab</span></del></a></p>", "ab", "ab"},
    {"BoldOnUnderlineOffOverStrike", "<p><s>abc</s></p>", "abc", 0, "abc", 3, "style B+ U-", true,
     "<p><s><span style=\"font-weight:bold;text-decoration-line:line-through\">abc</span></s></p>", "abc", "abc"},
    {"EveryDeclarationInOrder", "<p>ab</p>", "ab", 0, "ab", 2,
     "style S+ I- U+ B- bg=_yellow family=serif size=12pt color=#f00", true,
     "<p><span style=\"font-weight:normal;font-style:normal;text-decoration-line:underline line-through;"
     "font-family:serif;font-size:12pt;color:#f00;background-color: yellow\">ab</span></p>",
     "ab", "ab"},
    {"BlankColorNoStyleAttribute", "<p>ab</p>", "ab", 0, "ab", 1, "style color=__", true,
     "<p><span>a</span>b</p>", "a", "a"},
    {"BlankTextBetweenBlocks", "<div>ab</div> <div>cd</div>", "ab", 1, "cd", 1, "bold on", true,
     "<body><div>a<span style=\"font-weight:bold\">b</span></div><span style=\"font-weight:bold\"> </span>"
     "<div><span style=\"font-weight:bold\">c</span>d</div></body>",
     "b", "c"},
    {"StartAtEndOfNode", "<p>ab</p><p>cd</p>", "ab", 2, "cd", 1, "italic on", true,
     "<p>ab</p><p><span style=\"font-style:italic\">c</span>d</p>", "c", "c"},
    {"TitleTakesNoPart", "<title>T</title><p>ab</p>", "T", 0, "ab", 2, "bold on", true,
     "<title>T</title><p><span style=\"font-weight:bold\">ab</span></p>", "ab", "ab"},
    {"ForeignTextTakesNoPart", "<p>a<svg><text>b</text></svg>c</p>", "a", 0, "c", 1, "italic on", true,
     "<p><span style=\"font-style:italic\">a</span><svg><text>b</text></svg><span style=\"font-style:italic\">c</span></p>",
     "a", "c"},
    {"NonEditableTakesNoPart", "<div contenteditable=false><b>x</b></div><p>y</p>", "x", 0, "y", 1, "style color=red",
     true, "<div contenteditable=false><b>x</b></div><p><span style=\"color:red\">y</span></p>", "y", "y"},
    {"TableWhitespaceTakesNoPart", "<table> <tr><td>c</td></tr></table>", " ", 0, "c", 1, "bold on", true,
     "<table> <tr><td><span style=\"font-weight:bold\">c</span></td></tr></table>", "c", "c"},
    {"OnlyTextareaText", "<textarea>t</textarea>", "t", 0, "t", 1, "bold on force", false, "<textarea>t</textarea>",
     "", ""},
    {"AllBoldAlready", "<p><b>ab</b>x</p>", "ab", 0, "ab", 2, "bold on", false, "<p><b>ab</b>x</p>", "", ""},
    {"AllBoldForced", "<p><b>ab</b></p>", "ab", 0, "ab", 2, "bold on force", true,
     "<p><b><span style=\"font-weight:bold\">ab</span></b></p>", "ab", "ab"},
    {"NoneItalicOff", "<p>ab<em>c</em></p>", "ab", 0, "ab", 2, "italic off", false, "<p>ab<em>c</em></p>", "", ""},
    {"EmptyRange", "<p>ab</p>", "ab", 1, "ab", 1, "bold on force", false, "<p>ab</p>", "", ""},
    {"OnlyNodeBoundaries", "<p>ab</p><p>cd</p>", "ab", 2, "cd", 0, "style color=red", false, "<p>ab</p><p>cd</p>", "",
     ""},
    {"EnabledOnlyIsEmpty", "<p>ab</p>", "ab", 0, "ab", 2, "style e:B", false, "<p>ab</p>", "", ""},
    {"OffsetBeyond", "<p>ab</p>", "ab", 0, "ab", 3, "bold on force", false, "<p>ab</p>", "", ""},
    {"NegativeOffset", "<p>ab</p>", "ab", -1, "ab", 1, "style B+", false, "<p>ab</p>", "", ""},
    {"ElementNode", "<p>ab</p>", "e:p", 0, "ab", 1, "style B+", false, "<p>ab</p>", "", ""},
    {"NoNode", "<p>ab</p>", "", 0, "ab", 1, "bold on", false, "<p>ab</p>", "", ""},
    {"UnknownId", "<p>ab</p>", "#999", 0, "ab", 1, "bold on force", false, "<p>ab</p>", "", ""},
    {"QueryFailsUnforced", "<p>ab</p>", "ab", 0, "#999", 1, "bold on", false, "<p>ab</p>", "", ""},
};

class EditorInlineApplyTest : public testing::TestWithParam<TApplyCase> {};

// "#999" is turned into a number without looking into the document, which lets a row pass an id
// that no node has. A node that is not found gives 0, which no real node uses.
uint64_t IdOf(const THtmlDomDocument& ADoc, const char* AWhat)
{
  const QString W = QString::fromUtf8(AWhat);
  if (W.startsWith(u'#')) return W.mid(1).toULongLong();
  const THtmlNode* N = W.startsWith(u"e:") ? EdLocate(ADoc, W) : EdText(ADoc, W);
  return N ? N->NodeId : 0;
}

TEST_P(EditorInlineApplyTest, Apply)
{
  const TApplyCase& C = GetParam();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  const uint64_t S = IdOf(*Doc, C.Start), E = IdOf(*Doc, C.End);
  // A start that is meant to name a node must find one; otherwise a row expecting a refusal would
  // pass for the wrong reason.
  ASSERT_TRUE(S || !*C.Start);
  // The next id is kept as well, because a refused call must not have created and dropped nodes on
  // the way.
  const uint64_t Revision = Doc->Revision(), NextId = Doc->NextNodeId();
  const QString Before = Doc->ToHtml(), BeforeTree = EdTreeHtml(*Doc);
  // The texts are copied before the call, since splitting shortens the text of the nodes that stay
  // in the tree.
  QHash<uint64_t, QString> TextOfId;
  for (const THtmlNode* N : EdAllNodes(Doc->Root())) TextOfId.insert(N->NodeId, N->Text);
  // The root and the offset 7 are values that a refused call must replace by null and 0; starting
  // from null would hide a missing reset.
  THtmlNode* OutStart = Doc->Root();
  THtmlNode* OutEnd = Doc->Root();
  int OutStartOffset = 7, OutEndOffset = 7;
  EXPECT_EQ(ApplyOp(*Doc, S, C.StartOffset, E, C.EndOffset, QString::fromUtf8(C.Op), OutStart, OutStartOffset, OutEnd,
                    OutEndOffset),
            C.Result);
  EXPECT_EQ(Doc->ToHtml().toStdString(), C.Expected);
  // This runs ahead of the branch on Result, so refused calls are checked for a whole tree too.
  ExpectTreeWhole(*Doc);
  if (!C.Result) {
    EXPECT_EQ(Doc->ToHtml(), Before);
    EXPECT_EQ(EdTreeHtml(*Doc), BeforeTree);
    EXPECT_EQ(Doc->Revision(), Revision);
    EXPECT_EQ(Doc->NextNodeId(), NextId);
    EXPECT_FALSE(Doc->Modified());
    EXPECT_TRUE(!OutStart && !OutEnd && OutStartOffset == 0 && OutEndOffset == 0) << "out values reset";
    return;
  }
  // The revision rises by one for the whole call, however many spans it makes;
  // "ThreeNodesThreeSpans" wraps three pieces and still counts once.
  EXPECT_EQ(Doc->Revision(), Revision + 1) << "flagged once";
  // Stops here on a null node, because the lines below dereference both.
  ASSERT_TRUE(OutStart && OutEnd);
  EXPECT_EQ(OutStart->Text, QString::fromUtf8(C.FirstText));
  EXPECT_EQ(OutEnd->Text, QString::fromUtf8(C.LastText));
  // After the split the formatted piece is a text node of its own, so the returned range runs from
  // 0 to the full length of the last piece. For "cd" cut out of "abcdef" that is 0 to 2, no longer
  // 2 to 4.
  EXPECT_EQ(OutStartOffset, 0);
  EXPECT_EQ(OutEndOffset, int(OutEnd->Text.size()));
  EXPECT_TRUE(OutStart->Parent->IsElement(u"span") && OutStart->SyntaxModified && OutStart->SourceText.isEmpty());
  // A fresh id is missing from TextOfId, and value() then gives an empty string that contains none
  // of the expected texts. So the piece "cd" must carry the id of the old "abcdef", and the
  // remainders are the ones that get new ids.
  for (const THtmlNode* N : {OutStart, OutEnd})
    EXPECT_TRUE(TextOfId.value(N->NodeId).contains(N->Text)) << "the formatted text keeps the id it had";
  // The written HTML reads back to the same text.
  const auto Again = THtmlDomDocument::Parse(Doc->ToHtml());
  // The texts are joined before comparing, so the check does not depend on how they are divided
  // among nodes.
  QString A, B;
  for (const THtmlNode* N : EditableTextNodes(*Doc)) A += N->Text;
  for (const THtmlNode* N : EditableTextNodes(*Again)) B += N->Text;
  EXPECT_EQ(A, B);
}

INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorInlineApplyTest, testing::ValuesIn(kApplyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(EditorInline, StyleEmptiness)
{
  EXPECT_TRUE(StyleFrom(QString()).IsEmpty());
  // Enabling a format without defining it requests nothing, so the style still counts as empty.
  EXPECT_TRUE(StyleFrom(QStringLiteral("e:B")).IsEmpty());
  // Being defined is what counts, even with a blank value. The CSS builder does drop blank values,
  // so a style can be non-empty and still give no declaration.
  EXPECT_FALSE(StyleFrom(QStringLiteral("color=_")).IsEmpty());
  EXPECT_FALSE(StyleFrom(QStringLiteral("U-")).IsEmpty());
  EXPECT_EQ(BuildCharacterStyleCss(StyleFrom(QStringLiteral("family=_ size=")), nullptr), QString());
  // No text node is passed here, so there is no underline to keep and the property ends as "none".
  // "StrikeOffKeepsLink" shows the same request where one has to be kept.
  EXPECT_EQ(BuildCharacterStyleCss(StyleFrom(QStringLiteral("S-")), nullptr), QStringLiteral("text-decoration-line:none"));
}

// Ranges over many blocks, long sibling lists, deep nesting and every offset of surrogate pairs
// and clusters: the tree stays whole, ids unique, and the text reads back the same.
TEST(EditorInline, HostileRangesKeepTheTreeWhole)
{
  // The three inputs strain different things: many parents with one text each, one parent with
  // 20000 children, and 3000 spans nested in each other because they are never closed. In the last
  // one the weight alternates between 400 and 700, which gives the bold query a mixed answer.
  QString Blocks;
  for (int I = 0; I < 10000; ++I) Blocks += QStringLiteral("<p>t%1</p>").arg(I);
  QString Siblings = QStringLiteral("<p>");
  for (int I = 0; I < 10000; ++I) Siblings += QStringLiteral("s%1<br>").arg(I);
  QString Deep;
  for (int I = 0; I < 3000; ++I) Deep += QStringLiteral("<span style='font-weight:%1'>d").arg(I % 2 ? 700 : 400);
  for (const QString& Html : {Blocks, Siblings, Deep}) {
    const auto Doc = THtmlDomDocument::Parse(Html);
    std::vector<THtmlNode*> Texts;
    for (THtmlNode* N : EditableTextNodes(*Doc))
      if (!N->Text.isEmpty()) Texts.push_back(N);
    // A floor well below the number of texts written; it makes sure that the range is long and
    // that front() and back() exist.
    ASSERT_GT(Texts.size(), 500u);
    THtmlNode *OS = nullptr, *OE = nullptr;
    int SO = 0, EO = 0;
    // The ends are passed in reverse. Offset 1 in the last text covers only its first character:
    // "t9999" is cut into "t" and "9999", while in the deep input the last "d" is covered whole.
    ASSERT_TRUE(ApplyInlineFormatById(*Doc, Texts.back()->NodeId, 1, Texts.front()->NodeId, 0, heifItalic, true,
                                      OS, SO, OE, EO));
    // Compared as pointers: the node objects from before the call must now hold the formatted
    // pieces, so the "t" of "t9999" stays in the old node and the rest moves to a new one.
    EXPECT_EQ(OS, Texts.front());
    EXPECT_EQ(OE, Texts.back());
    ExpectTreeWhole(*Doc);
    bool Any = false, All = false;
    ASSERT_TRUE(QueryInlineFormatById(*Doc, OS->NodeId, 0, OE->NodeId, EO, heifItalic, Any, All));
    EXPECT_TRUE(Any && All);
    // Italic spans were just added around the texts, so this also checks that they do not change
    // the answer for bold.
    ASSERT_TRUE(QueryInlineFormatById(*Doc, OS->NodeId, 0, OE->NodeId, EO, heifBold, Any, All));
    // This loop visits the whole document although the query stops at EO. Both must agree, since
    // the piece cut off at the end has the same ancestors as the last formatted one apart from the
    // italic span.
    bool AnyBold = false, AllBold = true;  // node by node, without the query's shared work
    for (const THtmlNode* N : EditableTextNodes(*Doc))
      if (!N->Text.isEmpty()) {
        AnyBold = AnyBold || HasInlineFormat(N, heifBold);
        AllBold = AllBold && HasInlineFormat(N, heifBold);
      }
    EXPECT_EQ(Any, AnyBold);
    EXPECT_EQ(All, AllBold);
    EXPECT_FALSE(All);
  }

  // The literal is broken before "e" because a hex escape takes in every hex digit that follows,
  // and "e" is one. Offsets count UTF-16 units, so some of the pairs below fall inside a surrogate
  // pair or a cluster.
  const QString T = QString::fromUtf8("a\xF0\x9F\x98\x80\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
                                      "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "e\xCC\x81z");
  // Both loops run over the full length, so each pair of offsets comes in both directions and the
  // equal ones give the empty range. The document is parsed anew for each pair because the call
  // changes it.
  for (int Lo = 0; Lo <= int(T.size()); ++Lo)
    for (int Hi = 0; Hi <= int(T.size()); ++Hi) {
      const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p><u>") + T + QStringLiteral("</u></p>"));
      const uint64_t Id = EdText(*Doc, T)->NodeId;
      THtmlNode *OS = nullptr, *OE = nullptr;
      int SO = 0, EO = 0;
      // Only an empty range is refused; an offset in the middle of a surrogate pair is accepted
      // and not moved.
      ASSERT_EQ(ApplyInlineFormatById(*Doc, Id, Lo, Id, Hi, heifStrikeThrough, true, OS, SO, OE, EO), Lo != Hi);
      ExpectTreeWhole(*Doc);
      QString All;
      for (const THtmlNode* N : EditableTextNodes(*Doc)) All += N->Text;
      ASSERT_EQ(All, T);
      if (Lo != Hi) {
        // The piece is exact to the unit and independent of direction: Lo 3 and Hi 1 give the two
        // units from offset 1.
        EXPECT_EQ(OS->Text, T.mid(std::min(Lo, Hi), std::abs(Hi - Lo)));
      }
    }
}

// Chromium judges the spans: for documents × ranges × operations, every character inside the
// range shows the requested value in Chromium's computed style, every other property of it and
// every character outside the range stays as Chromium showed it before; innerText never
// changes; and the query answers what Chromium computes for the original document. A decoration
// is "shown" when the element or an ancestor draws it, since text decorations propagate. So
// switching underline or strike-through off under an element that draws it cannot be seen in a
// browser (a known difference of this model); the table switches them only on.
TEST(EditorInlineOracle, ComputedStyleAgainstChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const char* const kDocs[] = {
      "<p>plain <b>bold <i>both</i></b> tail</p><h2>head<em>ing</em></h2>",
      "<div><u>under <s>struck</s></u> x<span style='font-weight:600'>semi</span></div><p><a href=q>link</a> "
      "<del>gone</del></p>",
      "<p style='color:green'>a\xF0\x9F\x98\x80" "b <strong style='font-style:italic'>cd</strong></p>"
      "<table><tr><td>cell</td><td><b style='font-weight:normal'>th</b></td></tr></table>",
      "<b>x<span style='font-weight:400'>yy<i style='font-style:normal'>z</i></span></b><em><span "
      "style='font-style:normal;font-weight:bold'>no<b>pe</b></span></em>",
  };
  struct TOp {
    const char* Op;
    const char* Property;  // what changes in the signature
    // Written the way Chromium serialises computed values, hence "rgb(0, 0, 255)" for the color
    // #0000ff.
    const char* Value;
  };
  // The background is written without blanks as "rgb(1,2,3)", since StyleFrom splits its code at
  // blanks.
  const TOp kOps[] = {
      {"bold on", "bold", "1"},
      {"bold off", "bold", "0"},
      {"italic on", "italic", "1"},
      {"italic off", "italic", "0"},
      {"underline on", "underline", "1"},
      {"strike on", "strike", "1"},
      {"style family=serif", "family", "serif"},
      {"style size=23px", "size", "23px"},
      {"style color=#0000ff", "color", "rgb(0, 0, 255)"},
      {"style bg=rgb(1,2,3)", "bg", "rgb(1, 2, 3)"},
  };
  // The order is shared with the array that the script's sig function returns, and the first four
  // also with the numeric values of THtmlEditorInlineFormat. The same index is used for all of
  // them, so they can only be changed together.
  static const char* const kProps[] = {"bold", "italic", "underline", "strike", "family", "size", "color", "bg"};
  QJsonArray Cases;
  QStringList Origs;
  // What is needed to judge a case later: the document, the range as indexes into its non-empty
  // editable texts with offsets, the operation, and the query's answers from before the change.
  // Metas and Cases are filled side by side and share one index.
  struct TMeta {
    int Doc, S, SO, E, EO, Op;
    bool QueryOk;
    bool Any[4], All[4];
  };
  std::vector<TMeta> Metas;
  for (int D = 0; D < int(std::size(kDocs)); ++D) {
    const QString Source = QString::fromUtf8(kDocs[D]);
    Origs << Source;
    const auto Probe = THtmlDomDocument::Parse(Source);
    std::vector<int> Lens;
    for (const THtmlNode* N : EditableTextNodes(*Probe))
      if (!N->Text.isEmpty()) Lens.push_back(int(N->Text.size()));
    // A text of 5 units gives the offsets 0, 2 and 5, one of 2 units only 0 and 2, so both node
    // boundaries and an inner cut are tried.
    auto Offsets = [](int L) {
      std::vector<int> O{0};
      if (L > 2) O.push_back(L / 2);
      O.push_back(L);
      return O;
    };
    int Count = 0;
    for (int S = 0; S < int(Lens.size()); ++S)
      for (int E = S; E < int(Lens.size()); ++E)
        for (int SO : Offsets(Lens[size_t(S)]))
          for (int EO : Offsets(Lens[size_t(E)])) {
            // Drops empty and backward ranges within one node. A range from the end of one text to
            // the start of the next is kept, and there the query has to fail.
            if (S == E && EO <= SO) continue;
            // Two operations per range, in turn, so every one meets every kind of range.
            for (int K = 0; K < 2; ++K) {
              // The counter starts again for each document and advances even when the range is
              // skipped just below. With ten operations the first range takes numbers 0 and 1, the
              // next one 2 and 3, and the sixth starts over.
              const int OpIndex = (Count++) % int(std::size(kOps));
              const auto Doc = THtmlDomDocument::Parse(Source);
              std::vector<THtmlNode*> Texts;
              for (THtmlNode* N : EditableTextNodes(*Doc))
                if (!N->Text.isEmpty()) Texts.push_back(N);
              // The Chromium page splits "a😀b" like we do only at code points.
              if (SO > 0 && Texts[size_t(S)]->Text[SO - 1].isHighSurrogate()) continue;
              if (EO > 0 && Texts[size_t(E)]->Text[EO - 1].isHighSurrogate()) continue;
              TMeta M{D, S, SO, E, EO, OpIndex, false, {}, {}};
              // The queries come before ApplyOp, because they are compared with what Chromium
              // shows for the untouched document. QueryOk keeps the answer of the last format,
              // which is enough as success depends on the range alone.
              for (int F = 0; F < 4; ++F)
                M.QueryOk = QueryInlineFormatById(*Doc, Texts[size_t(S)]->NodeId, SO, Texts[size_t(E)]->NodeId, EO,
                                                  THtmlEditorInlineFormat(F), M.Any[F], M.All[F]);
              THtmlNode *OS = nullptr, *OE = nullptr;
              int OSO = 0, OEO = 0;
              // The result is not looked at. A refused call, such as bold on over bold text,
              // leaves the HTML as it was, and the characters then already show the requested
              // value.
              ApplyOp(*Doc, Texts[size_t(S)]->NodeId, SO, Texts[size_t(E)]->NodeId, EO,
                      QString::fromUtf8(kOps[OpIndex].Op), OS, OSO, OE, OEO);
              Cases.append(Doc->ToHtml());
              Metas.push_back(M);
            }
          }
  }
  ASSERT_GT(Cases.size(), 300);
  // Per document: innerText, then for each non-empty text node its length and signature.
  const QString Script =
      QStringLiteral("const origs = ") + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(Origs)).toJson(QJsonDocument::Compact)) +
      QStringLiteral(";\nconst cases = ") + QString::fromUtf8(QJsonDocument(Cases).toJson(QJsonDocument::Compact)) +
      QStringLiteral(
          ";\nfunction sig(t){const el=t.parentElement;const cs=getComputedStyle(el);let u=0,s=0,bg='';"
          "for(let e=el;e;e=e.parentElement){const c=getComputedStyle(e);const l=c.textDecorationLine;"
          "if(l.includes('underline'))u=1;if(l.includes('line-through'))s=1;"
          "if(!bg&&c.backgroundColor!=='rgba(0, 0, 0, 0)')bg=c.backgroundColor;}"
          "return [parseInt(cs.fontWeight)>=600?'1':'0',cs.fontStyle==='normal'?'0':'1',''+u,''+s,cs.fontFamily,"
          "cs.fontSize,cs.color,bg];}\n"
          "function run(html){const d=document.createElement('div');document.body.appendChild(d);d.innerHTML=html;"
          "const w=document.createTreeWalker(d,NodeFilter.SHOW_TEXT);const chars=[];let n;"
          "while((n=w.nextNode()))if(n.data.length)chars.push([n.data.length,sig(n)]);"
          "fvOut.push(d.innerText);fvOut.push(JSON.stringify(chars));d.remove();}\n"
          "for(const h of origs)run(h);for(const h of cases)run(h);");
  const QStringList Out = FvTestChromiumRun(QString(), Script);
  // The originals come first and the cases after them, with two answers each; all indexes into Out
  // below rest on this.
  ASSERT_EQ(Out.size(), (Origs.size() + Cases.size()) * 2) << "no answer from chromium";
  // One signature per character, from Chromium's one per text node.
  auto Chars = [&](qsizetype AIndex) {
    // Wrapping splits text nodes, so signatures per node would not line up between original and
    // result. Repeated per UTF-16 unit they do: lengths 2 and 1 become three entries, the first
    // two alike. Script strings and QString count the same units.
    QJsonArray Per;
    for (const QJsonValue V : QJsonDocument::fromJson(Out[2 * AIndex + 1].toUtf8()).array())
      for (int K = 0; K < V.toArray()[0].toInt(); ++K) Per.append(V.toArray()[1]);
    return Per;
  };
  std::vector<QJsonArray> OrigChars;
  std::vector<std::vector<int>> Starts;  // per document: the global index of each text node's first unit
  for (qsizetype D = 0; D < Origs.size(); ++D) {
    OrigChars.push_back(Chars(D));
    const auto Probe = THtmlDomDocument::Parse(Origs[D]);
    // Running sums of the text lengths. The first document starts with "plain ", "bold ", "both"
    // and " tail", so its starts are 0, 6, 11 and 15.
    std::vector<int> St;
    int G = 0;
    for (const THtmlNode* N : EditableTextNodes(*Probe))
      if (!N->Text.isEmpty()) {
        St.push_back(G);
        G += int(N->Text.size());
      }
    Starts.push_back(St);
  }
  for (qsizetype I = 0; I < Cases.size(); ++I) {
    const TMeta& M = Metas[size_t(I)];
    const TOp& Op = kOps[M.Op];
    const std::string What = Origs[M.Doc].toStdString() + " [" + std::to_string(M.S) + "," + std::to_string(M.SO) +
                             "]-[" + std::to_string(M.E) + "," + std::to_string(M.EO) + "] " + Op.Op +
                             " ours: " + Cases[I].toString().toStdString();
    // Spans are inline and must neither add nor drop a line break or a blank in the rendered text.
    EXPECT_EQ(Out[2 * (Origs.size() + I)], Out[2 * M.Doc]) << "innerText " << What;
    const QJsonArray Before = OrigChars[size_t(M.Doc)];
    const QJsonArray After = Chars(Origs.size() + I);
    // The loops below index After with positions from Before, so a different length has to stop
    // the test.
    ASSERT_EQ(After.size(), Before.size()) << What;
    // GS is the first character inside and GE the first one behind it. In the first document,
    // offset 2 of "bold " to offset 4 of "both" gives 6 + 2 = 8 and 11 + 4 = 15, which is seven
    // characters.
    const int GS = Starts[size_t(M.Doc)][size_t(M.S)] + M.SO, GE = Starts[size_t(M.Doc)][size_t(M.E)] + M.EO;
    // The query against Chromium's view of the original characters of the range.
    bool Any[4] = {}, All[4] = {true, true, true, true};
    for (int G = GS; G < GE; ++G)
      for (int F = 0; F < 4; ++F) {
        const bool On = Before[G].toArray()[F].toString() == u"1";
        Any[F] = Any[F] || On;
        All[F] = All[F] && On;
      }
    // The query may fail only when no character lies between the ends, even if they are in
    // different nodes.
    EXPECT_EQ(M.QueryOk, GE > GS) << What;
    // An empty range is left out, because the loop above would leave All at true while a failed
    // query reports false.
    for (int F = 0; F < 4 && GE > GS; ++F) {
      EXPECT_EQ(M.Any[F], Any[F]) << "query any " << kProps[F] << " " << What;
      EXPECT_EQ(M.All[F], All[F]) << "query all " << kProps[F] << " " << What;
    }
    for (int G = 0; G < int(Before.size()); ++G) {
      const bool Inside = G >= GS && G < GE;
      for (int P = 0; P < int(std::size(kProps)); ++P) {
        const QString Was = Before[G].toArray()[P].toString(), Now = After[G].toArray()[P].toString();
        // Only the one property of the operation, and only inside the range, may take the new
        // value; each other combination is held to the value from before, which also catches side
        // effects such as a lost strike-through when underline is switched on.
        const bool Requested = Inside && std::string_view(kProps[P]) == Op.Property;
        EXPECT_EQ(Now, Requested ? QString::fromUtf8(Op.Value) : Was)
            << kProps[P] << " of character " << G << (Inside ? " inside " : " outside ") << What;
      }
    }
  }
}

}  // namespace
