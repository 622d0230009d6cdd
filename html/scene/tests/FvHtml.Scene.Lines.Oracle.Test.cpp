// Laid-out lines judged by headless Chromium: for paragraphs at widths 200 to 900 px, with
// floats on either side, every text-align, text-indent, letter spacing, white-space modes, tab
// stops and mixed directions, each word's line and left edge must equal the first rectangle
// Range.getClientRects() gives for it, within 2 px. The cases of the fixed list must match
// fully; the figure over all cases is printed.
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/scene/FvHtml.Scene.BlockLines.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Every case shares one font and a fixed line height, so floats cover the same lines in both.
const char* const kStyle =
    "<style>body{margin:0} .case{font-size:16px;line-height:20px;font-family:'Liberation Sans';display:flow-root} .case p,.case pre{margin:0}"
    " .case pre{font-family:'Liberation Mono'}</style>";

constexpr const char* kGif = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";

struct TPage {
  const char* Name;
  const char* Body;  // %1 stands for the 1x1 image, %P for the prose, %W for the plain words
  bool Fixed;        // must match fully at every width
};

const char* const kProse =
    "Folvane lays out paragraphs of mail and help pages, line by line, with words that wrap at spaces "
    "and hyphens such as e-mail or well-known, numbers like 2026 and 3.14, and a few longer words: "
    "internationalisation, responsibilities, characteristically.";

// Latin words without punctuation, whose order a right-to-left paragraph keeps.
const char* const kPlainWords =
    "Folvane lays out paragraphs of mail and help pages line by line with words that wrap at spaces and a few longer "
    "words such as internationalisation responsibilities and characteristically";

const TPage kPages[] = {
    {"Left", "<p>%P</p>", true},
    {"Center", "<p style='text-align:center'>%P</p>", true},
    {"Right", "<p style='text-align:right'>%P</p>", true},
    {"Justify", "<p style='text-align:justify'>%P</p>", true},
    {"Indent", "<p style='text-indent:40px'>%P</p>", true},
    {"LetterSpacing", "<p style='letter-spacing:2px'>%P</p>", true},
    {"BoldAndItalic", "<p>Plain words, <b>bold words in a row</b>, <i>italic words as well</i> and plain again to the end of it.</p>", true},
    {"FloatLeft", "<img src='%1' style='float:left;width:120px;height:50px'><p>%P</p>", true},
    {"FloatRight", "<img src='%1' style='float:right;width:90px;height:70px'><p>%P</p>", true},
    {"FloatsBothSides",
     "<div><img src='%1' style='float:left;width:60px;height:30px'></div>"
     "<div><img src='%1' style='float:right;width:70px;height:90px'></div><p>%P</p>",
     true},
    {"FloatAndJustify", "<img src='%1' style='float:left;width:80px;height:50px'><p style='text-align:justify'>%P</p>", true},
    {"PreLines", "<pre>first line of text\nsecond    line with spaces\n  indented third</pre>", true},
    {"PreWrap", "<p style='white-space:pre-wrap'>kept   spaces   between words that still wrap when the line is full of them</p>", true},
    {"PreLine", "<p style='white-space:pre-line'>collapsed    spaces\nbut kept line breaks\nand wrapping words that run on and on</p>", true},
    {"NoWrap", "<p style='white-space:nowrap'>no wrap here at all even when long</p>", true},
    {"Tabs", "<pre>a\tb\tc\nname\tvalue\tmore\n\tlead</pre>", true},
    {"HebrewInLatin",
     "<p>Latin words with \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd inside and more Latin words after them to wrap.</p>", true},
    {"RtlParagraph",
     "<p dir='rtl'>\u05d6\u05d4\u05d5 \u05de\u05e9\u05e4\u05d8 \u05e2\u05d1\u05e8\u05d9 \u05e2\u05dd words \u05d1\u05d0\u05de\u05e6\u05e2 "
     "\u05d5\u05e2\u05d5\u05d3 \u05de\u05d9\u05dc\u05d9\u05dd \u05e8\u05d1\u05d5\u05ea \u05e2\u05d3 \u05e9\u05d4\u05e9\u05d5\u05e8\u05d4 "
     "\u05e0\u05e9\u05d1\u05e8\u05ea</p>",
     true},
    // The start and end edges by direction, an initial edge under a right one, an end inherited
    // into a right-to-left paragraph and an align attribute inside a centred block.
    {"End", "<p style='text-align:end'>%P</p>", true},
    {"EndRightToLeft", "<p dir='rtl' style='text-align:end'>%W</p>", true},
    {"StartRightToLeft", "<div style='text-align:left'><p dir='rtl' style='text-align:start'>%W</p></div>", true},
    {"InitialUnderRight", "<div style='text-align:right'><p style='text-align:initial'>%P</p></div>", true},
    {"EndInheritedRightToLeft", "<div style='text-align:end'><p dir='rtl'>%W</p></div>", true},
    {"AlignLeftInCentred", "<div style='text-align:center'><div align=left><p>%P</p></div></div>", true},
    // Beyond the fixed list: scripts Qt and Chromium may shape with other fallback fonts,
    // breaking rules at their edges, and embeddings.
    {"ArabicAndNumbers",
     "<p>Prices \u0627\u0644\u0633\u0639\u0631 123 \u0648 \u0627\u0644\u0643\u0645\u064a\u0629 45 items, then "
     "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 again with more words to wrap.</p>",
     false},
    {"RtlWithLatinRun", "<p dir='rtl'>\u05d0\u05d1\u05d2 (Folvane 2.0) \u05d3\u05d4\u05d5 e-mail \u05d6\u05d7\u05d8 3.14 \u05d9\u05db\u05dc \u05de\u05e0\u05e1 "
     "\u05e2\u05e4\u05e6 \u05e7\u05e8\u05e9 \u05ea\u05d0\u05d1 words at the end</p>", false},
    {"BdiAndBdo", "<p>User <bdi>\u05d0\u05d1\u05d2\u05d3</bdi> wrote 3 posts; <bdo dir='rtl'>reversed text</bdo> and "
     "<span dir='rtl'>\u05e9\u05dc\u05d5\u05dd world</span> end of the sentence here.</p>", false},
    {"Cjk", "<p>\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u306f\u5358\u8a9e\u306e\u9593\u306b\u7a7a\u767d\u304c\u306a\u304f\u3001"
     "\u3069\u306e\u6587\u5b57\u306e\u5f8c\u3067\u3082\u6539\u884c\u3067\u304d\u307e\u3059 mixed with Latin words.</p>", false},
    {"UrlsAndLongWords",
     "<p>See https://example.test/a/very/long/path/that/does/not/break/easily?with=query&and=more and "
     "supercalifragilisticexpialidocious-antidisestablishmentarianism words.</p>",
     false},
    {"BreakAll", "<p style='word-break:break-all'>%P</p>", false},
    {"OverflowWrap", "<p style='overflow-wrap:break-word'>Short words then Donaudampfschifffahrtsgesellschaftskapitaen and "
     "Rindfleischetikettierungsueberwachungsaufgabenuebertragungsgesetz end.</p>", false},
    {"MixedSizes", "<p>Small <span style='font-size:24px'>large words here</span> and <span style='font-size:11px'>tiny words "
     "there</span> with <a href='#x'>a link in it</a> and <code>code()</code> to the end.</p>", false},
    {"InlineImages", "<p>Text with <img src='%1' width='40' height='20'> an inline image and <img src='%1' width='120' "
     "height='16'> another one among the words of the line.</p>", false},
};

const int kWidths[] = {200, 350, 500, 700, 900};

QString PageBody(const TPage& APage)
{
  return QString::fromUtf8(APage.Body)
      .replace(QStringLiteral("%P"), QString::fromUtf8(kProse))
      .replace(QStringLiteral("%W"), QString::fromUtf8(kPlainWords))
      .replace(QStringLiteral("%1"), QString::fromLatin1(kGif));
}

struct TWord {
  int Block = 0;
  QString Text;
  int Line = 0;
  double Left = 0;
};

// Chromium's words: one line each, "case<TAB>block<TAB>word<TAB>left<TAB>top", relative to the case.
const char* const kScript = R"JS(
document.querySelectorAll('.case').forEach((c, ci) => {
  const box = c.getBoundingClientRect();
  c.querySelectorAll('p,pre').forEach((el, bi) => {
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    let n;
    while ((n = walker.nextNode())) {
      const re = /[^ \t\n\r\f]+/g;
      let m;
      while ((m = re.exec(n.data))) {
        const r = document.createRange();
        r.setStart(n, m.index);
        r.setEnd(n, m.index + m[0].length);
        const rs = r.getClientRects();
        if (!rs.length) continue;
        fvOut.push([ci, bi, m[0], rs[0].left - box.left, rs[0].top - box.top].join('\t'));
      }
    }
  });
});
)JS";

// Lines by top: a new line starts where a word's top lies more than half a line below the
// current one.
void NumberLines(std::vector<TWord>& AWords, const std::vector<double>& ATops)
{
  int Block = -1, Line = 0;
  double Top = 0;
  for (size_t I = 0; I < AWords.size(); ++I) {
    if (AWords[I].Block != Block) {
      Block = AWords[I].Block;
      Line = 0;
      Top = ATops[I];
    } else if (ATops[I] > Top + 10) {
      ++Line;
      Top = ATops[I];
    }
    AWords[I].Line = Line;
  }
}

// Our words in logical order: the non-blank tokens of each text block with their line and left edge.
struct TOurToken {
  int Block;
  QString Text;
  int Line;
  double Left;
  int Para, Frag, Offset;
};

std::vector<TOurToken> OurTokens(const QString& ABody, int AWidth)
{
  const QString Html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + QString::fromUtf8(kStyle) +
                       QStringLiteral("</head><body><div class=\"case\">") + ABody + QStringLiteral("</div></body></html>");
  std::vector<TOurToken> Out;
  int Block = 0;
  for (const THtmlBlockLines& B : LayoutBlockLines(BuildHtmlLayout(Html, float(AWidth), 0, QString()), float(AWidth))) {
    std::vector<TOurToken> Mine;
    const std::vector<int>& Starts = B.Lines.LineStarts;
    for (int I = 0, Line = -1; I < int(B.Lines.Tokens.size()); ++I) {
      while (Line + 1 < int(Starts.size()) && Starts[size_t(Line + 1)] <= I) ++Line;
      const THtmlTextLayoutToken& T = B.Lines.Tokens[size_t(I)];
      const QString Text = T.Text.trimmed();
      if (T.Kind != mlrText || Text.isEmpty()) continue;
      Mine.push_back({Block, Text, Line, T.Rect.left(), T.SourceParagraphIndex, T.SourceFragmentIndex, T.SourceTextOffset});
    }
    std::stable_sort(Mine.begin(), Mine.end(), [](const TOurToken& A, const TOurToken& B) {
      return std::tie(A.Para, A.Frag, A.Offset) < std::tie(B.Para, B.Frag, B.Offset);
    });
    Out.insert(Out.end(), Mine.begin(), Mine.end());
    ++Block;
  }
  return Out;
}

struct TScore {
  int Words = 0;
  int Matched = 0;
  QStringList Misses;
};

// Each Chromium word takes our tokens until their texts make it up; it matches when the first
// part's line equals its line and the leftmost part on that line lies within 2 px of its left.
TScore Compare(const std::vector<TWord>& ATheirs, const std::vector<TOurToken>& AOurs)
{
  TScore S;
  size_t K = 0;
  bool Lost = false;
  for (const TWord& W : ATheirs) {
    ++S.Words;
    if (Lost) continue;
    QString Made;
    size_t First = K;
    while (K < AOurs.size() && AOurs[K].Block == W.Block && Made.size() < W.Text.size()) Made += AOurs[K++].Text;
    if (Made != W.Text) {
      S.Misses << QStringLiteral("'%1': ours '%2', alignment lost").arg(W.Text, Made);
      Lost = true;
      continue;
    }
    double Left = AOurs[First].Left;
    for (size_t I = First; I < K; ++I)
      if (AOurs[I].Line == AOurs[First].Line) Left = std::min(Left, AOurs[I].Left);
    if (AOurs[First].Line == W.Line && std::fabs(Left - W.Left) <= 2) {
      ++S.Matched;
    } else if (S.Misses.size() < 6) {
      S.Misses << QStringLiteral("'%1': line %2 left %3, Chromium line %4 left %5")
                      .arg(W.Text).arg(AOurs[First].Line).arg(Left, 0, 'f', 1).arg(W.Line).arg(W.Left, 0, 'f', 1);
    }
  }
  return S;
}

TEST(SceneLinesOracle, WordsOnChromiumsLinesAndEdges)
{
  FV_REQUIRE_TOOL("chromium");
  // One Chromium run for every case: each page at each width in a box of that width.
  struct TCase {
    const TPage* Page;
    int Width;
  };
  std::vector<TCase> Cases;
  QString Body = QString::fromUtf8(kStyle);
  for (const TPage& P : kPages)
    for (const int W : kWidths) {
      Cases.push_back({&P, W});
      Body += QStringLiteral("<div class=\"case\" style=\"width:%1px\">").arg(W) + PageBody(P) + QStringLiteral("</div>");
    }
  const QStringList Lines = FvTestChromiumRun(Body, QString::fromUtf8(kScript), 1000);
  ASSERT_FALSE(Lines.isEmpty()) << "chromium gave no answer";
  std::vector<std::vector<TWord>> Theirs(Cases.size());
  std::vector<std::vector<double>> Tops(Cases.size());
  for (const QString& L : Lines) {
    const QStringList F = L.split(u'\t');
    ASSERT_EQ(F.size(), 5) << L.toStdString();
    const size_t C = size_t(F[0].toInt());
    ASSERT_LT(C, Cases.size());
    Theirs[C].push_back({F[1].toInt(), F[2], 0, F[3].toDouble()});
    Tops[C].push_back(F[4].toDouble());
  }
  int Words = 0, Matched = 0, FixedWords = 0, FixedMatched = 0;
  for (size_t C = 0; C < Cases.size(); ++C) {
    NumberLines(Theirs[C], Tops[C]);
    const TScore S = Compare(Theirs[C], OurTokens(PageBody(*Cases[C].Page), Cases[C].Width));
    Words += S.Words;
    Matched += S.Matched;
    const std::string Label = std::string(Cases[C].Page->Name) + " at " + std::to_string(Cases[C].Width) + " px";
    if (Cases[C].Page->Fixed) {
      FixedWords += S.Words;
      FixedMatched += S.Matched;
      EXPECT_EQ(S.Matched, S.Words) << Label << ": " << S.Misses.join(QStringLiteral("; ")).toStdString();
    } else if (S.Matched != S.Words) {
      std::printf("  %s: %d of %d words (%s)\n", Label.c_str(), S.Matched, S.Words,
                  qPrintable(S.Misses.join(QStringLiteral("; "))));
    }
  }
  std::printf("lines against Chromium: %d of %d words on the same line and edge (%.1f %%); fixed list %d of %d\n", Matched,
              Words, Words ? 100.0 * Matched / Words : 0.0, FixedMatched, FixedWords);
  EXPECT_GT(Words, 1000);
}

// The program's text measurer for one test, taken away again at its end.
struct TProgramMeasurer {
  TProgramMeasurer() { SetHtmlTextMeasurer(&HtmlTextMeasure()); }
  ~TProgramMeasurer() { SetHtmlTextMeasurer(nullptr); }
  TProgramMeasurer(const TProgramMeasurer&) = delete;
  TProgramMeasurer& operator=(const TProgramMeasurer&) = delete;
};

// Text under visibility: hidden keeps its room and breaks only where the text would: a hidden
// mark glued to a word goes to the next line with that word, as a permalink after a signature
// does in Chromium, and hidden words wrap at their own spaces. The visible words keep
// Chromium's lines and edges at every width from 200 to 500 px in steps of 3 px.
TEST(SceneLinesOracle, HiddenTextBreaksWhereItsWordsDo)
{
  FV_REQUIRE_TOOL("chromium");
  // The room is measured as the viewer measures it, with the program's text measurer.
  const TProgramMeasurer measurer;
  const QString Page = QStringLiteral(
      "<p>Signature(first_argument, second_argument, third=True)<a href='#s' style='visibility:hidden'>\u00B6</a> and a "
      "word<span style='visibility:hidden'>xyz</span> then <span style='visibility:hidden'>a few hidden words</span> "
      "before the end of it.</p>");
  // Chromium's visible words: hidden text has boxes too, which our tokens do not count.
  QString Script = QString::fromUtf8(kScript);
  Script.replace(QStringLiteral("while ((m = re.exec(n.data))) {"),
                 QStringLiteral("if (getComputedStyle(n.parentElement).visibility !== 'visible') continue;\n"
                                "      while ((m = re.exec(n.data))) {"));
  ASSERT_TRUE(Script.contains(QStringLiteral("getComputedStyle")));
  std::vector<int> Widths;
  QString Body = QString::fromUtf8(kStyle);
  for (int W = 200; W <= 500; W += 3) {
    Widths.push_back(W);
    Body += QStringLiteral("<div class=\"case\" style=\"width:%1px\">").arg(W) + Page + QStringLiteral("</div>");
  }
  const QStringList Lines = FvTestChromiumRun(Body, Script, 1000);
  ASSERT_FALSE(Lines.isEmpty()) << "chromium gave no answer";
  std::vector<std::vector<TWord>> Theirs(Widths.size());
  std::vector<std::vector<double>> Tops(Widths.size());
  for (const QString& L : Lines) {
    const QStringList F = L.split(u'\t');
    ASSERT_EQ(F.size(), 5) << L.toStdString();
    const size_t C = size_t(F[0].toInt());
    ASSERT_LT(C, Widths.size());
    Theirs[C].push_back({F[1].toInt(), F[2], 0, F[3].toDouble()});
    Tops[C].push_back(F[4].toDouble());
  }
  for (size_t C = 0; C < Widths.size(); ++C) {
    NumberLines(Theirs[C], Tops[C]);
    const TScore S = Compare(Theirs[C], OurTokens(Page, Widths[C]));
    EXPECT_EQ(S.Words, 12) << Widths[C];
    EXPECT_EQ(S.Matched, S.Words) << "at " << Widths[C] << " px: " << S.Misses.join(QStringLiteral("; ")).toStdString();
  }
}

// Raised and lowered text: super and sub move a word's baseline by a third and a fifth of the
// parent's font (and a pixel) and the line grows to hold the moved box, so every later line
// moves down with it. Each marked word's baseline, from the top of its paragraph, must lie
// within 1 px of Chromium's, read there from an empty inline-block after the word.
TEST(SceneLinesOracle, SuperAndSubBaselinesAndLineHeights)
{
  FV_REQUIRE_TOOL("chromium");
  const TProgramMeasurer measurer;
  // %M marks the word before it; our layout sees the page without the marks.
  const char* const kBody =
      "<p>alpha%M beta gamma<sup>two%M</sup> delta epsilon zeta eta theta iota kappa lambda%M mu<sub>low%M</sub> nu xi "
      "omicron pi rho sigma tau%M upsilon phi chi psi omega<sup>top<sub>mid%M</sub></sup> last%M words here</p>";
  const char* const kLineHeights[] = {"normal", "1.4", "20px", "28px"};
  const QString Style = QStringLiteral(
      "<style>body{margin:0} .case{font-family:'Liberation Sans';font-size:16px;width:260px} .case p{margin:0}"
      " .bl{display:inline-block;width:0;height:0}</style>");
  auto Page = [&](const char* ALineHeight, bool AMarks) {
    return QStringLiteral("<div class=\"case\" style=\"line-height:%1\">").arg(QString::fromLatin1(ALineHeight)) +
           QString::fromUtf8(kBody).replace(QStringLiteral("%M"), AMarks ? QStringLiteral("<span class=bl></span>") : QString()) +
           QStringLiteral("</div>");
  };
  QString Body = Style;
  for (const char* L : kLineHeights) Body += Page(L, true);
  const char* const kBaselines = R"JS(
document.querySelectorAll('.case').forEach((c, ci) => {
  const top = c.querySelector('p').getBoundingClientRect().top;
  c.querySelectorAll('.bl').forEach(m => {
    fvOut.push([ci, m.previousSibling.data.trim().split(' ').pop(), m.getBoundingClientRect().bottom - top].join('\t'));
  });
});
)JS";
  const QStringList Lines = FvTestChromiumRun(Body, QString::fromUtf8(kBaselines), 1000);
  ASSERT_EQ(Lines.size(), 7 * int(std::size(kLineHeights))) << Lines.join(u'\n').toStdString();
  for (size_t C = 0; C < std::size(kLineHeights); ++C) {
    const QString Html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + Style +
                         QStringLiteral("</head><body>") + Page(kLineHeights[C], false) + QStringLiteral("</body></html>");
    const std::vector<THtmlBlockLines> Blocks = LayoutBlockLines(BuildHtmlLayout(Html, 260, 0, QString()), 260);
    ASSERT_EQ(Blocks.size(), 1u) << kLineHeights[C];
    for (const QString& L : Lines) {
      const QStringList F = L.split(u'\t');
      ASSERT_EQ(F.size(), 3) << L.toStdString();
      if (F[0].toInt() != int(C)) continue;
      double Ours = std::nan("");
      for (const THtmlTextLayoutToken& T : Blocks[0].Lines.Tokens)
        if (T.Kind == mlrText && T.Text.trimmed() == F[1]) Ours = T.Rect.top() + T.BaselineOffset - Blocks[0].Bounds.top();
      EXPECT_NEAR(Ours, F[2].toDouble(), 1.0) << "'" << F[1].toStdString() << "' at line-height " << kLineHeights[C];
    }
  }
}

}  // namespace
