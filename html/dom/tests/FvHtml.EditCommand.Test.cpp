// fvhtml edit FILE OPS.json end to end: each operation run through the command gives the
// document (and result) that the same editing call gives in-process on the same positions, the
// copy prints the fragment, and wrong input ends with the documented exit codes.

#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorDelete.h"
#include "html/dom/FvHtml.EditorFragments.h"
#include "html/dom/FvHtml.EditorInline.h"
#include "html/dom/FvHtml.EditorLinks.h"
#include "html/dom/FvHtml.EditorLists.h"
#include "html/dom/FvHtml.EditorParagraphs.h"
#include "html/dom/FvHtml.EditorPlainText.h"
#include "html/dom/FvHtml.EditorPositions.h"
#include "html/dom/FvHtml.EditorReplace.h"
#include "html/dom/FvHtml.EditorTables.h"
#include "html/dom/FvHtml.EditorTabs.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Exit stays -1 until a run fills it in. Err holds the lines that RunEdit lets through, not the
// whole of standard error.
struct TEditRunResult {
  int Exit = -1;
  QString Out;
  QString Err;
};

// Writes both inputs to fixed names in a test directory, runs the built fvhtml and collects what
// it printed. Arguments given by the caller replace the whole command line, so the two files are
// then written but not named in it.
TEditRunResult RunEdit(const QByteArray& AHtml, const QByteArray& AOps, QStringList AArgs = {})
{
  const QString Dir = FvTestTempDir();
  const QString Html = Dir + QStringLiteral("/doc.html"), Ops = Dir + QStringLiteral("/ops.json");
  EXPECT_TRUE(FvTestWriteFile(Html, AHtml));
  EXPECT_TRUE(FvTestWriteFile(Ops, AOps));
  if (AArgs.isEmpty()) AArgs = {QStringLiteral("edit"), Html, Ops};
  QProcess P;
  P.start(QStringLiteral(FV_BINARY_DIR "/fvhtml"), AArgs);
  // False when the process did not start or ran past Qt's default wait of 30 seconds, so either
  // shows up here before a caller compares the exit code.
  EXPECT_TRUE(P.waitForFinished());
  TEditRunResult R{P.exitCode(), QString::fromUtf8(P.readAllStandardOutput()), QString()};
  // Only the result lines: Qt may add notes of its own.
  for (const QString& L : QString::fromUtf8(P.readAllStandardError()).split(u'\n'))
    if (L.endsWith(u" true") || L.endsWith(u" false") || L.startsWith(u"fvhtml") || L.startsWith(u"usage"))
      R.Err += L + u'\n';
  return R;
}

// The k-th non-empty text node's id.
uint64_t NthText(THtmlDomDocument& ADoc, int AK)
{
  // AK counts down on non-empty texts alone, because the emptiness test comes first in the
  // condition. In the Para fixture of OpCases, 0 is "one two three", 1 is "four " and 2 is "five"
  // inside the b.
  for (const THtmlNode* N : EditableTextNodes(ADoc))
    if (!N->Text.isEmpty() && AK-- == 0) return N->NodeId;
  // Reached when AK lies past the last text. Nodes of a parsed tree are numbered from above 0, so
  // this id finds none of them.
  return 0;
}

using TInProcess = std::function<bool(THtmlDomDocument&)>;

// One operation told twice: Op is the JSON that the command reads, Call the same edit made
// directly on a parsed Html. A position in Op is a pair of text index and offset, and Call must
// pass that index to NthText. No expected HTML is stored, since Call produces it.
struct TOpCase {
  const char* Name;
  const char* Html;
  const char* Op;  // one JSON object
  TInProcess Call;
};

// Places for the editing calls in OpCases to write their results; the lambdas there capture
// nothing, so these have to be globals. The test does not read them, and GCaret and GOther must
// not be followed once the document of a case is gone.
THtmlNode* GCaret = nullptr;
THtmlNode* GOther = nullptr;
int GOffset = 0, GOtherOffset = 0;
bool GChanged = false;

// Para and List are pointers to string literals, which live as long as the program, so the cases
// may keep them after this function returns.
std::vector<TOpCase> OpCases()
{
  const char* const Para = "<p>one two three</p><p>four <b>five</b></p>";
  const char* const List = "<ul><li>alpha</li><li>beta</li></ul>";
  return {
      {"InsertText", Para, R"({"op":"insertText","at":[0,3],"text":"a\nb"})",
       [](THtmlDomDocument& D) {
         // The raw string hands backslash and n to the JSON parser, which makes a line feed of
         // them. Both sides therefore insert the same three characters: a, line feed, b.
         return ReplaceEditorRangeWithPlainTextById(D, NthText(D, 0), 3, NthText(D, 0), 3, QStringLiteral("a\nb"),
                                                    THtmlEditorCharacterStyle(), GCaret, GOffset);
       }},
      {"Replace", Para, R"({"op":"replace","from":[0,4],"to":[1,2],"text":"X"})",
       [](THtmlDomDocument& D) {
         // The range crosses a paragraph border: it takes "two three" from the first text and "fo"
         // from the second.
         return ReplaceEditorRangeById(D, NthText(D, 0), 4, NthText(D, 1), 2, QStringLiteral("X"), GCaret, GOffset);
       }},
      {"DeleteBackwards", Para, R"({"op":"delete","at":[1,0],"backwards":true})",
       [](THtmlDomDocument& D) { return DeleteAtById(D, NthText(D, 1), 0, true, GCaret, GOffset); }},
      {"DeleteForwards", Para, R"({"op":"delete","at":[0,2]})",
       [](THtmlDomDocument& D) { return DeleteAtById(D, NthText(D, 0), 2, false, GCaret, GOffset); }},
      {"ParagraphBreak", Para, R"({"op":"paragraphBreak","at":[0,3]})",
       [](THtmlDomDocument& D) {
         // An operation without "to" is a caret, which the call takes as a range whose two ends
         // are equal.
         return InsertParagraphBreakById(D, NthText(D, 0), 3, NthText(D, 0), 3, GCaret, GOffset);
       }},
      {"ParagraphBreakOverRange", Para, R"({"op":"paragraphBreak","at":[0,3],"to":[0,8]})",
       [](THtmlDomDocument& D) {
         return InsertParagraphBreakById(D, NthText(D, 0), 3, NthText(D, 0), 8, GCaret, GOffset);
       }},
      {"LineBreak", Para, R"({"op":"lineBreak","at":[2,1]})",
       [](THtmlDomDocument& D) { return InsertLineBreakById(D, NthText(D, 2), 1, NthText(D, 2), 1, GCaret, GOffset); }},
      {"TabInParagraph", Para, R"({"op":"tab","at":[0,3]})",
       [](THtmlDomDocument& D) { return InsertDefaultTabById(D, NthText(D, 0), 3, GCaret, GOffset); }},
      {"TabInListItem", List, R"({"op":"tab","at":[1,0]})",
       [](THtmlDomDocument& D) { return HandleStructuralTabById(D, NthText(D, 1), 0, false, GCaret, GOffset, GChanged); }},
      {"Bold", Para, R"({"op":"bold","from":[0,4],"to":[0,7]})",
       [](THtmlDomDocument& D) {
         // The operation gives no "value", so it toggles. "two" is not bold yet, which means on,
         // and the direct call has to say so with true.
         return ApplyInlineFormatById(D, NthText(D, 0), 4, NthText(D, 0), 7, heifBold, true, GCaret, GOffset, GOther,
                                      GOtherOffset);
       }},
      {"BoldToggledOff", Para, R"({"op":"bold","from":[2,0],"to":[2,4]})",
       [](THtmlDomDocument& D) {
         // Text 2 is "five", already inside a b, so the same operation without a "value" now means
         // off.
         return ApplyInlineFormatById(D, NthText(D, 2), 0, NthText(D, 2), 4, heifBold, false, GCaret, GOffset, GOther,
                                      GOtherOffset);
       }},
      {"Italic", Para, R"({"op":"italic","from":[0,0],"to":[1,3],"value":true})",
       [](THtmlDomDocument& D) {
         return ApplyInlineFormatById(D, NthText(D, 0), 0, NthText(D, 1), 3, heifItalic, true, GCaret, GOffset, GOther,
                                      GOtherOffset);
       }},
      {"Underline", Para, R"({"op":"underline","from":[0,1],"to":[0,2]})",
       [](THtmlDomDocument& D) {
         return ApplyInlineFormatById(D, NthText(D, 0), 1, NthText(D, 0), 2, heifUnderline, true, GCaret, GOffset,
                                      GOther, GOtherOffset);
       }},
      {"Strike", Para, R"({"op":"strike","from":[1,0],"to":[2,2]})",
       [](THtmlDomDocument& D) {
         return ApplyInlineFormatById(D, NthText(D, 1), 0, NthText(D, 2), 2, heifStrikeThrough, true, GCaret, GOffset,
                                      GOther, GOtherOffset);
       }},
      {"Align", Para, R"({"op":"align","from":[0,1],"to":[1,1],"value":"right"})",
       [](THtmlDomDocument& D) {
         return ApplyParagraphAlignmentById(D, NthText(D, 0), 1, NthText(D, 1), 1, hepaRight);
       }},
      {"LineHeight", Para, R"({"op":"lineHeight","from":[0,1],"to":[0,1],"value":1.75})",
       [](THtmlDomDocument& D) { return ApplyParagraphLineHeightById(D, NthText(D, 0), 1, NthText(D, 0), 1, 1.75f); }},
      {"List", Para, R"({"op":"list","from":[0,1],"to":[1,1],"value":"numbered"})",
       [](THtmlDomDocument& D) { return ToggleListById(D, NthText(D, 0), 1, NthText(D, 1), 1, helkNumbered); }},
      {"ListOff", List, R"({"op":"list","from":[0,1],"to":[1,1],"value":"bullet"})",
       [](THtmlDomDocument& D) { return ToggleListById(D, NthText(D, 0), 1, NthText(D, 1), 1, helkBullet); }},
      {"Link", Para, R"({"op":"link","from":[0,4],"to":[0,7],"value":"https://e.org/","title":"T"})",
       [](THtmlDomDocument& D) {
         // The flag after the title tells whether the operation carries one: true here with "T",
         // false in the next case, where the title is a null string.
         return SetLinkById(D, NthText(D, 0), 4, NthText(D, 0), 7, QStringLiteral("https://e.org/"), QStringLiteral("T"),
                            true, GCaret, GOffset, GOther, GOtherOffset);
       }},
      {"LinkRefused", Para, R"({"op":"link","from":[0,4],"to":[0,7],"value":"javascript:x"})",
       [](THtmlDomDocument& D) {
         return SetLinkById(D, NthText(D, 0), 4, NthText(D, 0), 7, QStringLiteral("javascript:x"), QString(), false,
                            GCaret, GOffset, GOther, GOtherOffset);
       }},
      {"InsertTable", Para, R"({"op":"insertTable","at":[0,3],"rows":2,"columns":3})",
       [](THtmlDomDocument& D) { return InsertTableById(D, NthText(D, 0), 3, 3, 2, GCaret, GOffset); }},
      {"Paste", Para, R"({"op":"paste","at":[0,3],"html":"<i onclick=x>X</i><p>P</p>"})",
       [](THtmlDomDocument& D) {
         return ReplaceEditorRangeWithHtmlFragmentById(D, NthText(D, 0), 3, NthText(D, 0), 3,
                                                       QStringLiteral("<i onclick=x>X</i><p>P</p>"), GCaret, GOffset);
       }},
      {"PasteOverRange", Para, R"({"op":"paste","at":[0,0],"to":[2,1],"html":"<u>U</u>"})",
       [](THtmlDomDocument& D) {
         // Runs from the start of the first paragraph to after the "f" of "five", so it ends
         // inside the b of the second one.
         return ReplaceEditorRangeWithHtmlFragmentById(D, NthText(D, 0), 0, NthText(D, 2), 1,
                                                       QStringLiteral("<u>U</u>"), GCaret, GOffset);
       }},
      {"PositionOutsideDocument", Para, R"({"op":"bold","from":[7,0],"to":[0,1]})",
       [](THtmlDomDocument&) { return false; }},
  };
}

class FvhtmlEditCommandTest : public testing::TestWithParam<TOpCase> {};

// The command and the direct call start from the same HTML and must agree on the result and on the
// whole serialised document. The caret the call reports is not compared, as the command does not
// print it.
TEST_P(FvhtmlEditCommandTest, MatchesTheEditingCall)
{
  // Looked for first, so that an absent binary is reported as such and not as a run that went
  // wrong.
  if (!QFile::exists(QStringLiteral(FV_BINARY_DIR "/fvhtml"))) FV_TEST_MISSING("fvhtml not built");
  const TOpCase& C = GetParam();
  const QByteArray Op(C.Op);
  // The operations file must hold a list, even for one operation.
  const TEditRunResult R = RunEdit(C.Html, "[" + Op + "]");
  // Also holds for the cases whose call returns false: an edit that could not be made is a
  // finished run, reported by the word after the operation's name and not by the exit code.
  ASSERT_EQ(R.Exit, 0) << R.Err.toStdString();
  const auto Doc = THtmlDomDocument::Parse(QString::fromUtf8(C.Html));
  // PositionOutsideDocument returns false without touching Doc, so the command is then expected to
  // print the HTML unedited.
  const bool Result = C.Call(*Doc);
  // Taken from the JSON and not from C.Name, since several cases share an operation:
  // DeleteBackwards and DeleteForwards both report "delete".
  const QString Name = QJsonDocument::fromJson("[" + Op + "]").array()[0].toObject().value(u"op").toString();
  EXPECT_EQ(R.Err, Name + (Result ? QStringLiteral(" true\n") : QStringLiteral(" false\n")));
  // The command ends its output with a line feed that is not part of ToHtml, so one is added to
  // our side.
  EXPECT_EQ(R.Out.toStdString(), (Doc->ToHtml() + u'\n').toStdString());
}

// gtest makes test names from these, so each Name must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(HtmlDom, FvhtmlEditCommandTest, testing::ValuesIn(OpCases()),
                         [](const auto& I) { return std::string(I.param.Name); });

// A sequence works on the document as each step left it; copy prints fragments instead of the
// document; wrong calls and wrong lists end with exit codes 2 and 1.
TEST(FvhtmlEditCommand, SequencesCopyAndErrors)
{
  if (!QFile::exists(QStringLiteral(FV_BINARY_DIR "/fvhtml"))) FV_TEST_MISSING("fvhtml not built");
  // Positions count the texts as the paste left them: "a", "S", "bc", "de", "fg". Copying from
  // [0,0] to [2,1] thus ends after the "b", and [3,0] to [4,1] takes "de" and "f", with the p
  // around them because "container" is set.
  TEditRunResult R = RunEdit("<p>abc</p><p>de<b>fg</b></p>",
                             R"([{"op":"paste","at":[0,1],"html":"<s>S</s>"},
                                 {"op":"copy","from":[0,0],"to":[2,1]},
                                 {"op":"copy","from":[3,0],"to":[4,1],"container":true},
                                 {"op":"copy","from":[0,0],"to":[0,0]}])");
  EXPECT_EQ(R.Exit, 0);
  EXPECT_EQ(R.Err, QStringLiteral("paste true\ncopy true\ncopy true\ncopy false\n"));
  // The copy of an empty range returns false but still prints its line, an empty one, so the
  // output has one line for each copy.
  EXPECT_EQ(R.Out, QStringLiteral("a<s>S</s>b\n<p>de<b>f</b></p>\n\n"));

  R = RunEdit("<p>abc</p>", R"([{"op":"bold","from":[0,0],"to":[0,1]},{"op":"fly"}])");
  EXPECT_EQ(R.Exit, 1);
  // The bold before the unknown name has already been done and reported: a wrong operation ends
  // the run when its turn comes. No document is expected on success terms here, just exit code 1.
  EXPECT_EQ(R.Err, QStringLiteral("bold true\nfvhtml: unknown operation \"fly\"\n"));
  // A bare number is not a position, and in the next call a single object is not a list; both give
  // code 1.
  R = RunEdit("<p>abc</p>", R"([{"op":"bold","from":0,"to":[0,1]}])");
  EXPECT_EQ(R.Exit, 1);
  R = RunEdit("<p>abc</p>", R"({"op":"bold"})");
  EXPECT_EQ(R.Exit, 1);
  // Too few file names is a wrong call and gives 2. Two names that cannot be opened form a right
  // call that fails, which gives 1.
  R = RunEdit("<p>abc</p>", "[]", {QStringLiteral("edit"), QStringLiteral("only-one")});
  EXPECT_EQ(R.Exit, 2);
  R = RunEdit("<p>abc</p>", "[]", {QStringLiteral("edit"), QStringLiteral("/nonexistent/x.html"),
                                   QStringLiteral("/nonexistent/o.json")});
  EXPECT_EQ(R.Exit, 1);
}

}  // namespace
