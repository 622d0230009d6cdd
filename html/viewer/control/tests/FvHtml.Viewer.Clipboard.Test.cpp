// The copy's payloads: the clipboard source text with its per-character positions, the
// normalised search that finds a copied text again, and the CF_HTML bytes, whose offsets a
// Python script checks against the markers; the writers go through the offscreen clipboard.
#include "html/viewer/control/FvHtml.Viewer.Clipboard.h"

#include "html/dom/FvHtml.EditorPositions.h"
#include "platform/testing/FvTestUtil.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// Makes control characters comparable with plain C strings: CR and LF become backslash pairs and
// the image placeholder becomes '#'. The text is taken by value, so the in-place replaces leave
// the caller's copy alone.
QString Visible(QString AText)
{
  return AText.replace(QStringLiteral("\r"), QStringLiteral("\\r"))
      .replace(QStringLiteral("\n"), QStringLiteral("\\n"))
      .replace(kHtmlObjectReplacementChar, QChar(u'#'));
}

// Depth-first search, so the first match in document order wins. The whole text of a node must
// match, not a part of it. The result is null when nothing matches, and the tests below
// dereference it at once, so the texts they pass must equal a parsed text node exactly, inner
// spaces included.
THtmlNode* TextNode(THtmlNode* ANode, QStringView AText)
{
  if (ANode->Kind == hnText && ANode->Text == AText) return ANode;
  for (auto& C : ANode->Children)
    if (THtmlNode* F = TextNode(C.get(), AText)) return F;
  return nullptr;
}

}  // namespace

TEST(ViewerClipboard, SourceTextPutsOneLineBreakBetweenPiecesOfText)
{
  struct TCase {
    const char* Html;
    // Written in the form Visible() gives: "a\\r\\nb" here stands for four real characters, a, CR,
    // LF and b.
    const char* Text;
  } Cases[] = {
      {"<p>a</p><p>b</p>", "a\\r\\nb"},
      {"a<br><br>b", "a\\r\\nb"},
      {"<br>a", "a"},
      {"<div><p>a</p></div><div></div><p>b</p>", "a\\r\\nb"},
      {"<table><tr><td>x</td><td>y</td></tr><tr><td>z</td></tr></table>", "x\\r\\ny\\r\\nz"},
      {"<head><title>T</title><style>p{}</style></head><body>a  b</body>", "a  b"},
      {"x<img src=i.png>y<hr>z", "x#y\\r\\nz"},
      {"<p>a<!-- c -->b<script>s()</script>c</p>", "ab\\r\\nc"},
      {"<p>a</p><p></p>", "a"},
  };
  for (const TCase& C : Cases) {
    const auto Doc = ParseHtmlDocument(QString::fromUtf8(C.Html));
    QString Text;
    std::vector<THtmlClipboardSourceCharacter> Chars;
    ASSERT_TRUE(BuildClipboardSourceText(Doc.get(), Text, Chars)) << C.Html;
    EXPECT_EQ(Visible(Text).toStdString(), C.Text) << C.Html;
    // One position entry per UTF-16 unit of the text. CR and LF count separately, so "a\r\nb"
    // needs four entries.
    EXPECT_EQ(qsizetype(Chars.size()), Text.size()) << C.Html;
  }
  QString Text;
  std::vector<THtmlClipboardSourceCharacter> Chars;
  // A missing document is a failure, not an empty text.
  EXPECT_FALSE(BuildClipboardSourceText(nullptr, Text, Chars));
}

TEST(ViewerClipboard, SourceCharactersPointIntoTheirNodes)
{
  const auto Doc = ParseHtmlDocument(QStringLiteral("<p>ab</p><p>c<img src=i.png></p>"));
  QString Text;
  std::vector<THtmlClipboardSourceCharacter> Chars;
  ASSERT_TRUE(BuildClipboardSourceText(Doc.get(), Text, Chars));
  // This fixes the indices used below: 0 a, 1 b, 2 CR, 3 LF, 4 c, 5 the image.
  ASSERT_EQ(Visible(Text), u"ab\\r\\nc#");
  const uint64_t Ab = TextNode(Doc->Root(), u"ab")->NodeId;
  const uint64_t Cn = TextNode(Doc->Root(), u"c")->NodeId;
  // Without this check, ids left at zero would let the comparisons below pass without proving
  // anything.
  ASSERT_NE(Ab, 0u);
  EXPECT_EQ(Chars[1].StartNodeId, Ab);
  EXPECT_EQ(Chars[1].StartOffset, 1);
  EXPECT_EQ(Chars[1].EndOffset, 2);
  // The line break runs from the end of "ab" to the start of "c".
  EXPECT_EQ(Chars[2].StartNodeId, Ab);
  EXPECT_EQ(Chars[2].StartOffset, 2);
  EXPECT_EQ(Chars[3].EndNodeId, Cn);
  EXPECT_EQ(Chars[3].EndOffset, 0);
  // The image has no text, yet it spans one offset unit, in a node other than the "c" text node.
  EXPECT_EQ(Chars[5].EndOffset - Chars[5].StartOffset, 1);
  EXPECT_NE(Chars[5].StartNodeId, Cn);
}

TEST(ViewerClipboard, NormalisationKeepsAMapToTheInput)
{
  std::vector<int32_t> Map;
  EXPECT_EQ(NormalizeClipboardTextWithMap(QStringLiteral("  a \t\r\n b  c  "), Map), u"a b c");
  // A run of white space maps to its first character: the run at 3 to 7 becomes one space mapped
  // to 3, and the run at 9 and 10 maps to 9. The runs at either end leave no entry, so "a" starts
  // the map with 2.
  EXPECT_EQ(Map, (std::vector<int32_t>{2, 3, 8, 9, 11}));
  // No-break space and em space count as white space too: the leading one is dropped, the inner
  // one becomes a plain space.
  EXPECT_EQ(NormalizeClipboardText(QStringLiteral("\u00a0x\u2003y")), u"x y");
  EXPECT_EQ(NormalizeClipboardText(QStringLiteral(" \n ")), QString());
}

TEST(ViewerClipboard, CopiedTextIsFoundAgainExactOrNormalised)
{
  const auto Doc = ParseHtmlDocument(QStringLiteral("<p>one two</p><p>three   four</p><p>two</p>"));
  struct TCase {
    const char* Selected;
    // Whole text of the node, as TextNode() looks it up. The offsets count within that node and
    // the end is exclusive: "two" in "one two" is 4 to 7.
    const char* StartNode;
    int StartOffset;
    const char* EndNode;
    int EndOffset;
  } Cases[] = {
      {"two", "one two", 4, "one two", 7},                   // first of two occurrences
      {"two\r\nthree", "one two", 4, "three   four", 5},     // exact across the block break
      {"two three four", "one two", 4, "three   four", 12},  // only the normalised search finds it
      {"  four ", "three   four", 8, "three   four", 12},
  };
  for (const TCase& C : Cases) {
    THtmlTextSourceRange R;
    ASSERT_TRUE(TryFindClipboardTextRange(Doc.get(), QString::fromUtf8(C.Selected), R)) << C.Selected;
    EXPECT_EQ(R.StartNodeId, TextNode(Doc->Root(), QString::fromUtf8(C.StartNode))->NodeId) << C.Selected;
    EXPECT_EQ(R.StartTextOffset, C.StartOffset) << C.Selected;
    EXPECT_EQ(R.EndNodeId, TextNode(Doc->Root(), QString::fromUtf8(C.EndNode))->NodeId) << C.Selected;
    EXPECT_EQ(R.EndTextOffset, C.EndOffset) << C.Selected;
  }
  for (const char* Missing : {"five", "\n\n", ""}) {
    // Filled with non-zero values first, so that the comparison below proves a failed search
    // resets the range.
    THtmlTextSourceRange R{1, 2, 3, 4};
    EXPECT_FALSE(TryFindClipboardTextRange(Doc.get(), QString::fromUtf8(Missing), R)) << Missing;
    EXPECT_EQ(R, THtmlTextSourceRange{});
  }
  EXPECT_TRUE(ClipboardFragmentMatchesText(QStringLiteral("<b>one</b>\n <i>two</i>"), QStringLiteral("one two")));
  // The comparison is case-sensitive.
  EXPECT_FALSE(ClipboardFragmentMatchesText(QStringLiteral("<b>one</b>"), QStringLiteral("One")));
  // White space aside: the cells of a row, side by side in the selected text.
  EXPECT_TRUE(ClipboardFragmentHoldsText(QStringLiteral("<table><tr><td>a a</td><td>b</td></tr></table>"),
                                         QStringLiteral("a ab")));
  EXPECT_FALSE(ClipboardFragmentHoldsText(QStringLiteral("<td>a</td><td>b</td>"), QStringLiteral("ab c")));
  EXPECT_FALSE(ClipboardFragmentHoldsText(QStringLiteral("<b>one</b>"), QStringLiteral("One")));
  // Head-only content, comments and breaks hold no text; an image is one replacement character;
  // a text longer or shorter on either side does not match.
  const struct {
    // White space is dropped on both sides before comparing, so a blank paragraph holds a blank
    // text, while "a" does not hold an empty one.
    const char* Fragment;
    const char* Selected;
    bool Holds;
  } Holds[] = {
      {"<style>p{}</style><p>a<!-- x -->b<br>c</p><script>d</script>", "ab\nc", true},
      {"<p>a<img src=\"x.png\">b</p>", "a\xef\xbf\xbc b", true},
      {"<p>a<img src=\"x.png\">b</p>", "ab", false},
      {"<p>a&amp;b</p>", "a&b", true},
      {"<p>ab</p>", "abc", false},
      {"<p>abc</p>", "ab", false},
      {"<p> </p>", " \n ", true},
      {"<p>a</p>", "", false},
      {"<ul><li>x</li><li>y</li></ul><hr><pre> z </pre>", "x\ny\n\nz", true},
  };
  for (const auto& C : Holds)
    EXPECT_EQ(ClipboardFragmentHoldsText(QString::fromUtf8(C.Fragment), QString::fromUtf8(C.Selected)), C.Holds)
        << C.Fragment << " / " << C.Selected;
}

// The offsets are judged by a script of their own over the payload's bytes.
TEST(ViewerClipboard, CfHtmlOffsetsPointAtTheFragmentAndItsMarkers)
{
  FV_REQUIRE_TOOL("python3");
  // The header's length must not depend on the offsets it carries. With ten digits and CR LF each,
  // the four offset lines take 22 + 20 + 26 + 24 = 92 bytes, and the remaining 13 are fixed.
  EXPECT_EQ(BuildCfHtmlHeader(0, 0, 0, 0).size(), 105);
  // Reads the files as bytes, because the offsets count bytes. StartFragment points just behind
  // its marker and EndFragment at the start of its own, so the slice between them is the bare
  // fragment. A failed assert ends the script with a non-zero exit code.
  const char* Script = R"PY(
import re, sys
data = open(sys.argv[1], 'rb').read()
fragment = open(sys.argv[2], 'rb').read()
head = dict((k.decode(), int(v)) for k, v in re.findall(rb'(StartHTML|EndHTML|StartFragment|EndFragment):(\d{10})\r\n', data[:200]))
assert head['StartHTML'] == 105 == data.index(b'<html>'), head
assert head['EndHTML'] == len(data), (head, len(data))
assert data[head['StartFragment'] - len(b'<!--StartFragment-->'):head['StartFragment']] == b'<!--StartFragment-->'
assert data[head['EndFragment']:].startswith(b'<!--EndFragment-->')
assert data[head['StartFragment']:head['EndFragment']] == fragment
assert b'<style>p{color:red}</style>' in data[:head['StartFragment']]
print('ok')
)PY";
  const QString Dir = QStringLiteral(FV_BINARY_DIR "/html/viewer/control/clipboard-test");
  QDir().mkpath(Dir);
  ASSERT_TRUE(FvTestWriteFile(Dir + QStringLiteral("/check.py"), Script));
  // The second fragment has 18 UTF-16 units but 23 UTF-8 bytes, so offsets counted in characters
  // would be five short. The empty one makes both fragment offsets equal.
  for (const QString& Fragment : {QStringLiteral("<b>word</b>"), QStringLiteral("<i>Grüße 😀 ça</i>"), QString()}) {
    const QByteArray Payload =
        BuildCfHtmlPayload(Fragment, QStringLiteral("<html><body><style>p{color:red}</style><p>x</p></body></html>"));
    ASSERT_TRUE(FvTestWriteFile(Dir + QStringLiteral("/payload.bin"), Payload));
    ASSERT_TRUE(FvTestWriteFile(Dir + QStringLiteral("/fragment.bin"), Fragment.toUtf8()));
    const TFvToolResult R = FvTestRunTool(QStringLiteral("python3"), {Dir + QStringLiteral("/check.py"),
                                                                      Dir + QStringLiteral("/payload.bin"),
                                                                      Dir + QStringLiteral("/fragment.bin")});
    EXPECT_EQ(R.ExitCode, 0) << Fragment.toStdString() << R.Stderr.constData();
    // The style stood in the source's body; the payload carries it in the head, ahead of the
    // fragment.
    EXPECT_TRUE(CfHtmlDocumentOf(Payload).startsWith("<html><head><style>"));
  }
}

TEST(ViewerClipboard, WritersOfferTextHtmlAndPng)
{
  ASSERT_TRUE(WriteHtmlToClipboard(QStringLiteral("<b>a</b>"), QStringLiteral("a"), QStringLiteral("<p>a</p>")));
  const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(Data->text(), u"a");
  EXPECT_TRUE(Data->data(QStringLiteral("text/html")).contains("<!--StartFragment--><b>a</b><!--EndFragment-->"));
  // Just the eight-byte PNG signature: the bytes must come back unchanged, and no decodable
  // picture is needed for that.
  const QByteArray Png = QByteArray::fromHex("89504e470d0a1a0a");
  ASSERT_TRUE(WriteImageToClipboard(QStringLiteral("<img src=x>"), QString(), Png));
  // Fetched again, since the earlier pointer may no longer be valid once the clipboard's contents
  // change.
  Data = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(Data->data(QStringLiteral("image/png")), Png);
  EXPECT_TRUE(Data->text().isEmpty());
  // Without image bytes the write is refused, even though HTML is given.
  EXPECT_FALSE(WriteImageToClipboard(QStringLiteral("<img src=x>"), QString(), QByteArray()));
  const QString Url = PngDataUrl(QByteArray(100, 'x'));
  EXPECT_TRUE(Url.startsWith(u"data:image/png;base64,"));
  // The prefix is 22 characters long and base64 lines break after 76. The 100 bytes encode to 136
  // characters, enough to force one break, at index 98.
  EXPECT_EQ(Url.indexOf(u"\r\n"), 22 + 76);
}
