// Plain-text insertion: one paragraph per line whatever the line ends, placeholders dissolved,
// a character style on the first line, and all or nothing when a later line fails.

#include "html/dom/FvHtml.EditorPlainText.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include <gtest/gtest.h>

namespace {

// The bytes C2 A0 are one U+00A0, so the span holds a single character and cases can put the caret
// at offset 0 or 1 in it. Results are compared as strings, so attribute order and spelling here
// must match what the serialiser writes.
const char* const kPh = "<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";

// Runs over the input and the expected markup alike, so both sides of a case carry the identical
// span.
QString Expand(const char* AText)
{
  return QString::fromUtf8(AText).replace(QStringLiteral("%P"), QString::fromUtf8(kPh));
}

struct TPlainCase {
  const char* Name;
  const char* Html;  // "%P": a placeholder span
  const char* Start;  // EdLocate
  int StartOffset;
  const char* End;
  int EndOffset;
  const char* Text;
  bool Bold;  // a character style that switches bold on
  // When null, the test stops after the failure checks, so Caret and CaretOffset are not read and
  // may be null and 0.
  const char* Expected;  // null: False
  // The whole text of the caret's node after the insert, not an EdLocate string: "aXYc" with
  // offset 3 puts the caret right behind the Y.
  const char* Caret;
  int CaretOffset;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const TPlainCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// OneLine gives its ends backwards, 2 before 1: only the "b" between them is replaced, and the
// caret lands at 1 + 2 = 3. In OverSelectionAcrossParagraphs "b" and "c" go, "1" joins the "a" and
// "2" joins the "d". LaterLineFailsUnchanged has its text outside a p, and even the "x" of the
// first line must not stay behind.
const TPlainCase kCases[] = {
    {"OneLine", "<p>abc</p>", "t:abc", 2, "t:abc", 1, "XY", false, "<p>aXYc</p>", "aXYc", 3},
    {"IntoPlaceholder", "<p>%P</p>", "t:\xC2\xA0", 0, "t:\xC2\xA0", 0, "hi", false, "<p>hi</p>", "hi", 2},
    {"IntoPlaceholderClearsScaffold", "<div data-omb-editor-scaffold=1><p>%P</p></div>", "t:\xC2\xA0", 1,
     "t:\xC2\xA0", 1, "hi", false, "<div><p>hi</p></div>", "hi", 2},
    {"IntoUsedPlaceholderKeepsText",
     "<p><span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">abc</span></p>", "t:abc", 1, "t:abc", 1,
     "X", false, "<p><span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">aXbc</span></p>", "aXbc",
     2},
    {"LineFeed", "<p>ab</p>", "t:ab", 1, "t:ab", 1, "x\ny", false, "<p>ax</p><p>yb</p>", "yb", 1},
    {"CrLf", "<p>ab</p>", "t:ab", 1, "t:ab", 1, "x\r\ny", false, "<p>ax</p><p>yb</p>", "yb", 1},
    {"Cr", "<p>ab</p>", "t:ab", 1, "t:ab", 1, "x\ry", false, "<p>ax</p><p>yb</p>", "yb", 1},
    {"LineSeparator", "<p>ab</p>", "t:ab", 1, "t:ab", 1, "x\xE2\x80\xA8y", false, "<p>ax</p><p>yb</p>",
     "yb", 1},
    {"ParagraphSeparator", "<p>ab</p>", "t:ab", 1, "t:ab", 1, "x\xE2\x80\xA9y", false,
     "<p>ax</p><p>yb</p>", "yb", 1},
    {"FinalLineEndGivesEmptyParagraph", "<p>ab</p>", "t:ab", 2, "t:ab", 2, "x\n", false,
     "<p>abx</p><p>%P</p>", "\xC2\xA0", 0},
    {"EmptyLineStaysVisible", "<p>ab</p>", "t:ab", 2, "t:ab", 2, "\n\nc", false,
     "<p>ab</p><p>%P</p><p>c</p>", "c", 1},
    {"OverSelectionAcrossParagraphs", "<p>ab</p><p>cd</p>", "t:ab", 1, "t:cd", 1, "1\n2", false,
     "<body><p>a1</p><p>2d</p></body>", "2", 1},
    {"StyleOnFirstLine", "<p>ab</p>", "t:ab", 1, "t:ab", 1, "x", true,
     "<p>a<span style=\"font-weight:bold\">x</span>b</p>", "x", 1},
    {"CollapsedEmptyKeepsCaret", "<p>ab</p>", "t:ab", 1, "t:ab", 1, "", false, "<p>ab</p>", "ab", 1},
    {"LaterLineFailsUnchanged", "ab", "t:ab", 1, "t:ab", 1, "x\ny", false, nullptr, nullptr, 0},
    {"InvalidRangeRefused", "<p>ab</p>", "t:ab", 0, "t:ab", 9, "x", false, nullptr, nullptr, 0},
    {"LinesBeforeImage", "<p><img src=x></p>", "e:p", 0, "e:p", 0, "x\ny", false, "<p>x</p><p>y<img src=x></p>", "y",
     1},
};

class EditorPlainTextTest : public testing::TestWithParam<TPlainCase> {};

TEST_P(EditorPlainTextTest, Insert)
{
  const TPlainCase& C = GetParam();
  // Each case runs on an untouched document and on one already marked modified. Parsing happens
  // inside the loop because a successful insert changes the tree.
  for (const bool Serialised : {false, true}) {
    const auto Doc = THtmlDomDocument::Parse(Expand(C.Html));
    if (Serialised) Doc->MarkModified();
    // Markup and revision are taken after MarkModified, so the marking itself can't pass for an
    // edit in the comparisons below.
    const QString Before = Doc->ToHtml();
    const uint64_t Revision = Doc->Revision();
    const THtmlNode* S = EdLocate(*Doc, QString::fromUtf8(C.Start));
    const THtmlNode* E = EdLocate(*Doc, QString::fromUtf8(C.End));
    ASSERT_TRUE(S && E);
    THtmlEditorCharacterStyle Style;
    if (C.Bold) {
      Style.DefinedFormats.Include(heifBold);
      Style.EnabledFormats.Include(heifBold);
    }
    // Root and -1 are values a failed call must overwrite: the failure branch expects null and 0,
    // which shows that the outputs are cleared and not just left alone.
    THtmlNode* Caret = Doc->Root();
    int Offset = -1;
    const bool Result = ReplaceEditorRangeWithPlainTextById(*Doc, S->NodeId, C.StartOffset, E->NodeId, C.EndOffset,
                                                            QString::fromUtf8(C.Text), Style, Caret, Offset);
    // A mismatch must end the test here, since the code below relies on Result telling whether
    // C.Expected and C.Caret can be read.
    ASSERT_EQ(Result, C.Expected != nullptr) << (Serialised ? "serialised" : "fresh");
    if (!Result) {
      EXPECT_EQ(Doc->ToHtml(), Before);
      EXPECT_EQ(Doc->Revision(), Revision);
      // The flag has to keep the state it had before the call, which is true only in the
      // serialised round.
      EXPECT_EQ(Doc->Modified(), Serialised);
      EXPECT_TRUE(Caret == nullptr && Offset == 0);
      continue;
    }
    // The conditional binds last: Before is expected only if the document was marked and the
    // revision did not move, as an insert that edits nothing may leave it. In other cases the
    // table's markup counts.
    EXPECT_EQ(Doc->ToHtml(), Serialised && Doc->Revision() == Revision ? Before : Expand(C.Expected));
    ASSERT_TRUE(Caret);
    EXPECT_EQ(Caret->Text, QString::fromUtf8(C.Caret));
    EXPECT_EQ(Offset, C.CaretOffset);
    // Looking up the caret's id must lead back to the same node, so callers can keep the id in
    // place of the pointer.
    EXPECT_EQ(Doc->FindNodeById(Caret->NodeId), Caret);
    // Splitting a paragraph creates and moves nodes. Each must end up with a nonzero id and a
    // parent pointer that agrees with the child list it sits in.
    for (const THtmlNode* N : EdAllNodes(Doc->Root())) {
      EXPECT_NE(N->NodeId, 0u);
      for (const auto& Child : N->Children) EXPECT_EQ(Child->Parent, N);
    }
  }
}

// The names become part of the test names, so they must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorPlainTextTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A paragraph break before blanks leaves one U+00A0 flagged as a leading space; typing in front
// of it turns it back into a plain space and clears the flag.
TEST(EditorPlainText, TypingBeforeLeadingSpace)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>a  b</p>"));
  THtmlNode* Caret = nullptr;
  int Offset = 0;
  const uint64_t T = EdText(*Doc, u"a  b")->NodeId;
  // The empty line before "\n" makes the break happen first, then "X" goes in front of the blanks
  // that moved to the new paragraph. The two blanks of "a  b" end up as the single one in "X b".
  ASSERT_TRUE(ReplaceEditorRangeWithPlainTextById(*Doc, T, 1, T, 1, QStringLiteral("\nX"), THtmlEditorCharacterStyle(),
                                                  Caret, Offset));
  ASSERT_TRUE(Caret);
  EXPECT_EQ(Offset, 1);
  EXPECT_EQ(Caret->Text, QStringLiteral("X b"));
  EXPECT_FALSE(Caret->EditorLeadingSpace);
}

TEST(EditorPlainText, SplitLines)
{
  EXPECT_EQ(SplitPlainTextLines(QStringLiteral("a\r\nb\rc\nd\u2028e\u2029f")),
            QStringList({"a", "b", "c", "d", "e", "f"}));
  // A lone CR and then a CRLF pair make two line ends, hence three empty lines. Counting CR and LF
  // apart would give four.
  EXPECT_EQ(SplitPlainTextLines(QStringLiteral("\r\r\n")), QStringList({"", "", ""}));
  // Even a null string yields one empty line, so the list has a first element here too.
  EXPECT_EQ(SplitPlainTextLines(QString()), QStringList({""}));
}

}  // namespace
