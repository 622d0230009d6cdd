// Deletion at a caret: clusters, tab spans, line breaks, atoms, empty blocks and block
// boundaries, backwards and forwards. Every False result is checked to leave ToHtml and Revision
// as they were, on a fresh document and on one already serialised from its tree.

#include "html/dom/FvHtml.EditorBreaks.h"
#include "html/dom/FvHtml.EditorDelete.h"
#include "html/dom/FvHtml.EditorRoutines.h"
#include "html/dom/FvHtml.Text.h"
#include "html/dom/tests/FvHtml.EditorTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Runs DeleteAtById over small documents and compares everything it reports and changes. A table
// gives each document a caret, a direction and the expected HTML and caret, and one parametrised
// body parses, locates the caret's node, deletes and compares. Two free tests go beyond the table:
// one inserts a line break and deletes it again, the other walks a text of mixed clusters offset
// by offset. Nodes go in by id and the new caret comes back through two output arguments, so the
// tests check the return value, those outputs and the resulting document together.
const char* const kPh = "<span data-omb-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";
// The text inside the placeholder. A row that leaves the caret in a placeholder expects it at
// offset 0, before this non-breaking space.
const char* const kNbsp = "\xC2\xA0";

struct TDeleteCase {
  const char* Name;
  const char* Html;  // "%P" stands for a placeholder span
  const char* Caret;  // EdLocate of the caret text
  // Counted in UTF-16 units, as QString indexes its text: the emoji in SurrogatePairBack takes
  // two, so the end of that text is 3. The refused rows also use values outside the text.
  int Offset;
  bool Backwards;
  const char* Expected;  // ToHtml afterwards; null: False
  // Text of the node that holds the caret afterwards, not a locator, so it has no "t:" prefix.
  // Refused rows leave it null.
  const char* NewCaret;
  int NewOffset;
};

// GoogleTest finds this overload by argument type and shows the row's name in messages instead of
// the raw bytes of the struct.
void PrintTo(const TDeleteCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// In FlagBack the flag is two code points of two units each, so the caret at 5 goes back over 2 +
// 2 units to 1. Literals are cut before a following "b" because a hex escape would otherwise
// swallow that letter as another digit. Rows that remove or join blocks at the top level expect an
// explicit body element in the output, while edits inside one block do not. Keep the names unique,
// since they become test names.
const TDeleteCase kCases[] = {
    {"SurrogatePairBack", "<p>a\xF0\x9F\x98\x80</p>", "t:a\xF0\x9F\x98\x80", 3, true, "<p>a</p>", "a", 1},
    {"InsideSurrogatePairForward", "<p>\xF0\x9F\x98\x80" "b</p>", "t:\xF0\x9F\x98\x80" "b", 1, false, "<p>b</p>", "b",
     0},
    {"FlagBack", "<p>a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "b</p>", "t:a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "b", 5, true,
     "<p>ab</p>", "ab", 1},
    {"FlagForward", "<p>a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "b</p>", "t:a\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "b", 1, false,
     "<p>ab</p>", "ab", 1},
    {"CrLfBack", "<p>a&#13;\nb</p>", "t:a\r\nb", 3, true, "<p>ab</p>", "ab", 1},
    {"ZwjSequenceBack",
     "<p>x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7</p>",
     "t:x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 9, true, "<p>x</p>", "x", 1},
    {"ZwjSequenceForward",
     "<p>\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7y</p>",
     "t:\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7y", 0, false, "<p>y</p>", "y", 0},
    {"LastCharacterLeavesPlaceholder", "<p>a</p>", "t:a", 1, true, "<p>%P</p>", kNbsp, 0},
    {"JoinPreviousParagraph", "<p>ab</p><p>cd</p>", "t:cd", 0, true, "<body><p>abcd</p></body>", "ab", 2},
    {"JoinNextParagraph", "<p>ab</p><p><i>cd</i></p>", "t:ab", 2, false, "<body><p>ab<i>cd</i></p></body>", "ab", 2},
    {"JoinNextKeepsAtom", "<p>ab</p><p><img src=x>cd</p>", "t:ab", 2, false, "<body><p>ab<img src=x>cd</p></body>",
     "ab", 2},
    {"JoinNextFromUsedPlaceholderSpace",
     "<p><span data-omb-editor-placeholder=1 style=color:transparent><b>x</b>\xC2\xA0</span></p><p>y</p>",
     "t:\xC2\xA0", 1, false, "<body><p><span><b>x</b></span>y</p></body>", "y", 0},
    {"EmptyParagraphBack", "<p>ab</p><p>%P</p>", "t:\xC2\xA0", 0, true, "<body><p>ab</p></body>", "ab", 2},
    {"EmptyParagraphForward", "<p>%P</p><div>x</div><p>cd</p>", "t:\xC2\xA0", 1, false,
     "<body><div>x</div><p>cd</p></body>", "x", 0},
    {"LineBreakBack", "<p>ab<br>cd</p>", "t:cd", 0, true, "<p>abcd</p>", "cd", 0},
    {"LineBreakForward", "<p>ab<br>cd</p>", "t:ab", 2, false, "<p>abcd</p>", "ab", 2},
    {"LineBreakAboveInline", "<p>ab<br><b>cd</b></p>", "t:cd", 0, true, "<p>ab<b>cd</b></p>", "cd", 0},
    {"LineBreakFromPlaceholder", "<p>ab<br>%P</p>", "t:\xC2\xA0", 0, true, "<p>ab</p>", "ab", 2},
    {"ImageBack", "<p>ab<img src=x>cd</p>", "t:cd", 0, true, "<p>abcd</p>", "ab", 2},
    {"ImageForwardThroughInline", "<p>ab<b><img src=x></b>cd</p>", "t:ab", 2, false, "<p>ab<b></b>cd%P</p>", kNbsp,
     0},
    {"TabSpanBack", "<p>ab<span data-omb-editor-tab=1>\t</span>cd</p>", "t:\t", 1, true, "<p>abcd</p>", "abcd", 2},
    {"TabSpanForward", "<p>ab<span data-omb-editor-tab=1>\t</span></p>", "t:\t", 0, false, "<p>ab</p>", "ab", 2},
    {"TabSpanBackBesidePlaceholder", "<p><span data-omb-editor-tab=1>\t</span>%P</p>", "t:\t", 1, true, "<p>%P</p>",
     kNbsp, 0},
    {"TabSpanInInlineBackBesidePlaceholder", "<p><i><span data-omb-editor-tab=1>\t</span></i>%P</p>", "t:\t", 1, true,
     "<p><i></i>%P</p>", kNbsp, 0},
    {"TabSpanForwardAfterPlaceholder", "<h2>%P<span data-omb-editor-tab=1>\t</span></h2>", "t:\t", 0, false,
     "<h2>%P</h2>", kNbsp, 0},
    {"TabSpanBackBetweenInlines", "<p><b>ab</b><span data-omb-editor-tab=1>\t</span><i>cd</i></p>", "t:\t", 1, true,
     "<p><b>ab</b><i>cd</i></p>", "ab", 2},
    {"TabSpanForwardBeforeInline", "<p><span data-omb-editor-tab=1>\t</span><i>cd</i></p>", "t:\t", 0, false,
     "<p><i>cd</i></p>", "cd", 0},
    {"TabSpanAsNeighbour", "<p>ab<span data-omb-editor-tab=1>\t</span>cd</p>", "t:cd", 0, true, "<p>abcd</p>", "abcd",
     2},
    {"TabSpanNeighbourCaretStays", "<p><b>ab</b><span data-omb-editor-tab=1>\t</span><i>cd</i></p>", "t:cd", 0, true,
     "<p><b>ab</b><i>cd</i></p>", "cd", 0},
    {"TabSpanNeighbourHoldingTheCaret", "<div>i<span data-omb-editor-tab=1>\t%P</span></div>", "t:\xC2\xA0", 0, true,
     "<div>i</div>", "i", 1},
    {"TabSpanNeighbourHoldingTheCaretAfterInline", "<p><b>x</b><span data-omb-editor-tab=1>\t%P</span></p>",
     "t:\xC2\xA0", 0, true, "<p><b>x</b></p>", "x", 1},
    {"AcrossInlineBack", "<p>ab<b>cd</b></p>", "t:cd", 0, true, "<p>a<b>cd</b></p>", "a", 1},
    {"AcrossInlineForward", "<p><b>ab</b>cd</p>", "t:ab", 2, false, "<p><b>ab</b>d</p>", "ab", 2},
    {"BlankTextInCell", "<table><tr><td><b>ab</b> </td></tr></table>", "t: ", 1, true,
     "<table><tr><td><b>ab</b></td></tr></table>", "ab", 2},
    {"OnlyBlankTextInCell", "<table><tr><td> </td></tr></table>", "t: ", 0, false,
     "<table><tr><td>%P</td></tr></table>", kNbsp, 0},
    {"TextInCellRefused", "<table><tr><td>ab</td></tr></table>", "t:ab", 1, true, nullptr, nullptr, 0},
    {"ListItemNeighbourRefused", "<ul><li>ab</li></ul><p>cd</p>", "t:cd", 0, true, nullptr, nullptr, 0},
    {"IntoCellRefused", "<p>ab</p><table><tr><td><p>cd</p></td></tr></table>", "t:ab", 2, false, nullptr, nullptr, 0},
    {"DocumentStartRefused", "<p>ab</p>", "t:ab", 0, true, nullptr, nullptr, 0},
    {"DocumentEndRefused", "<p>ab</p>", "t:ab", 2, false, nullptr, nullptr, 0},
    {"NotTextRefused", "<p>ab</p>", "e:p", 0, true, nullptr, nullptr, 0},
    {"OffsetOutsideRefused", "<p>ab</p><p>cd</p>", "t:cd", 3, true, nullptr, nullptr, 0},
    {"NegativeOffsetRefused", "<p>ab</p><p>cd</p>", "t:cd", -1, true, nullptr, nullptr, 0},
};

// Used on the input and on the expected HTML alike, so both spell the placeholder the same way. A
// span with other content inside has to be written out in the row.
QString Expand(const char* AText)
{
  return QString::fromUtf8(AText).replace(QStringLiteral("%P"), QString::fromUtf8(kPh));
}

class EditorDeleteTest : public testing::TestWithParam<TDeleteCase> {};

TEST_P(EditorDeleteTest, Delete)
{
  const TDeleteCase& C = GetParam();
  for (const bool Serialised : {false, true}) {
    // Each pass parses its own document, because a successful deletion changes the tree.
    const auto Doc = THtmlDomDocument::Parse(Expand(C.Html));
    if (Serialised) Doc->MarkModified();
    // Read after MarkModified, so that whatever that call does to the output or the revision is
    // not blamed on the deletion.
    const QString Before = Doc->ToHtml();
    const uint64_t Revision = Doc->Revision();
    const THtmlNode* At = EdLocate(*Doc, QString::fromUtf8(C.Caret));
    ASSERT_TRUE(At) << C.Caret;
    // Deliberately wrong start values: a refused call has to replace them with null and 0, which
    // untouched outputs would not show.
    THtmlNode* Caret = Doc->Root();
    int Offset = -1;
    const bool Result = DeleteAtById(*Doc, At->NodeId, C.Offset, C.Backwards, Caret, Offset);
    // Must stop here on a mismatch, because the checks below use columns that are null in a
    // refused row.
    ASSERT_EQ(Result, C.Expected != nullptr) << (Serialised ? "serialised" : "fresh");
    if (!Result) {
      EXPECT_EQ(Doc->ToHtml(), Before);
      EXPECT_EQ(Doc->Revision(), Revision);
      EXPECT_TRUE(Caret == nullptr && Offset == 0);
      continue;
    }
    EXPECT_EQ(Doc->ToHtml(), Expand(C.Expected));
    EXPECT_GT(Doc->Revision(), Revision);
    ASSERT_TRUE(Caret);
    EXPECT_EQ(Caret->Text, QString::fromUtf8(C.NewCaret));
    EXPECT_EQ(Offset, C.NewOffset);
    EXPECT_EQ(Doc->FindNodeById(Caret->NodeId), Caret) << "the caret is numbered and attached";
    // Joining blocks moves nodes to another parent, as with the i element in JoinNextParagraph, so
    // the back links are checked over the whole tree and not just around the caret.
    for (const THtmlNode* N : EdAllNodes(Doc->Root())) {
      EXPECT_NE(N->NodeId, 0u);
      for (const auto& Child : N->Children) EXPECT_EQ(Child->Parent, N);
    }
  }
}

// The row's name becomes the end of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(HtmlDom, EditorDeleteTest, testing::ValuesIn(kCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A line break typed at the end of a text leaves an empty text before its placeholder; deleting
// back from the placeholder takes the line break, not the character before it.
TEST(EditorDelete, LineBreakPastEmptyText)
{
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>ab</p>"));
  // The id is kept rather than the pointer, since both editing calls take ids.
  const uint64_t Ab = EdText(*Doc, u"ab")->NodeId;
  THtmlNode* Caret = nullptr;
  int Offset = 0;
  // Start and end are the same position, so this inserts without replacing anything.
  ASSERT_TRUE(InsertLineBreakById(*Doc, Ab, 2, Ab, 2, Caret, Offset));
  ASSERT_TRUE(Caret && FindPlaceholderSpan(Caret));
  // Offset 0 leaves nothing to remove inside the placeholder's own text, so the deletion has to
  // look at what stands before the span.
  ASSERT_TRUE(DeleteAtById(*Doc, Caret->NodeId, 0, true, Caret, Offset));
  EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<p>ab</p>"));
  ASSERT_TRUE(Caret);
  // The caret returns to where the line break was typed, at the end of "ab".
  EXPECT_EQ(Caret->Text, QStringLiteral("ab"));
  EXPECT_EQ(Offset, 2);
}

// Every offset of a text of clusters, both directions: a deletion removes exactly the cluster
// the offset touches (an offset inside a cluster takes the cluster it lies in).
TEST(EditorDelete, ClusterAtEveryOffset)
{
  // The clusters take 1, 2, 4, 2, 4 and 1 units: a letter, an emoji, a flag, a letter with a
  // combining accent, a thumb with a skin tone and a last letter.
  const QString Text = QString::fromUtf8("a\xF0\x9F\x98\x80\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "e\xCC\x81"
                                         "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "z");
  const QStringList Clusters = SplitGraphemeClusters(Text);
  // The expected ranges come from this splitter, so its count is pinned first; a split flag would
  // otherwise shift the expectations unnoticed.
  ASSERT_EQ(Clusters.size(), 6);
  // Half-open unit ranges, here 0-1, 1-3, 3-7, 7-9, 9-13 and 13-14.
  std::vector<std::pair<int, int>> Bounds;
  int At = 0;
  for (const QString& K : Clusters) {
    Bounds.push_back({At, At + int(K.size())});
    At += int(K.size());
  }
  // The end of the text is a caret position too, hence the inclusive limit.
  for (int Offset = 0; Offset <= Text.size(); ++Offset)
    for (const bool Back : {true, false}) {
      // The second paragraph gives a forward deletion at the end of the text something to join.
      // Nothing stands before the first, so going back from offset 0 must be refused.
      const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<p>") + Text + QStringLiteral("</p><p>q</p>"));
      THtmlNode* T = EdText(*Doc, Text);
      THtmlNode* Caret = nullptr;
      int CaretOffset = 0;
      const bool Ok = DeleteAtById(*Doc, T->NodeId, Offset, Back, Caret, CaretOffset);
      if (Back && Offset == 0) {
        EXPECT_FALSE(Ok);
        continue;
      }
      ASSERT_TRUE(Ok) << Offset << Back;
      if (!Back && Offset == Text.size()) {
        EXPECT_EQ(Doc->ToHtml(), QStringLiteral("<body><p>") + Text + QStringLiteral("q</p></body>"))
            << "the next paragraph was pulled in";
        continue;
      }
      // At a boundary the direction decides: from offset 3, back takes the emoji at 1-3 and
      // forward takes the flag at 3-7. Offset 5 lies inside the flag and takes 3-7 either way.
      const auto K = std::find_if(Bounds.begin(), Bounds.end(), [&](const auto& B) {
        return Back ? B.first < Offset && Offset <= B.second : B.first <= Offset && Offset < B.second;
      });
      ASSERT_NE(K, Bounds.end());
      EXPECT_EQ(T->Text, Text.left(K->first) + Text.mid(K->second)) << Offset << Back;
      // The text node is edited in place and stays the caret's node. The offset is the start of
      // the removed cluster, so 5 becomes 3 in both directions.
      EXPECT_EQ(Caret, T);
      EXPECT_EQ(CaretOffset, K->first);
    }
}

}  // namespace
