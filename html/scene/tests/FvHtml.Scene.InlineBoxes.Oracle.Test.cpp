// Inline boxes with padding, borders and backgrounds (kbd and code chips, bordered spans) judged
// by headless Chromium: every word's line and left edge (Range.getClientRects) and every piece
// of a marked element's box on each line (Element.getClientRects) must lie within 2 px of ours.
// The fixed list must match fully; the other cases are printed.
#include "html/kernel/FvHtml.Kernel.TextDraw.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.BlockLines.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Used for both sides, in CaseHtml and in the Chromium page, so that both lay out the same rules.
// The line height of 24 px is what the 12 px line tolerance in the test is half of; change them
// together.
const char* const kStyle =
    "<style>body{margin:0} .case{font-size:16px;line-height:24px;font-family:'Liberation Sans';display:flow-root}"
    " .case p{margin:0} kbd{font-family:'DejaVu Sans Mono';font-size:13px;background:#F3F5F8;border:1px solid #C9D1DA;"
    "border-bottom-width:2px;border-radius:4px;padding:0 5px;white-space:nowrap}"
    " code{font-family:'Liberation Mono';background:#eee;padding:2px 4px} .b{border:2px solid red;padding:0 8px}</style>";

// One paragraph to lay out in both engines. Fixed decides whether a mismatch fails the test or is
// only printed.
struct TChipCase {
  const char* Name;
  // In CSS pixels: the width of the case's element in Chromium and the layout width handed to our
  // builder.
  int Width;
  const char* Body;  // marked elements carry class "m"
  bool Fixed;
};

// A row's position is its case index, which the script reports back, so results are tied to rows
// by order alone. ChipWrapsTwoLines is narrow so that one marked element yields a box piece on
// more than one line.
const TChipCase kCases[] = {
    {"KbdChip", 500, "<p>To turn only the view, use <kbd class='m'>Ctrl+Shift+Plus</kbd> instead of the menu entry.</p>", true},
    {"CodePadding", 500, "<p>Set <code class='m'>x = 1</code> and <code class='m'>y</code> before the loop starts.</p>", true},
    {"BorderedSpan", 500, "<p>Some <span class='b m'>boxed</span> text here and there.</p>", true},
    {"ChipWrapsTwoLines", 220,
     "<p>Words before <span class='b m'>a bordered span that runs over the end of the line</span> after it.</p>", true},
    {"NestedPaddedSpans", 500,
     "<p>Outer <span class='m' style='padding:0 6px;border:1px solid #00f'>out <span class='m' "
     "style='padding:0 4px;background:#fc0'>inner</span> tail</span> end.</p>",
     true},
    {"LinkInChip", 500, "<p>Open <code class='m'><a href='#x'>the link</a> now</code> and read on.</p>", true},
    {"ChipAtLineStartAndEnd", 500, "<p><kbd class='m'>Esc</kbd> closes the dialog, as does <kbd class='m'>Alt+F4</kbd></p>", true},
    {"ChipsFillTheLine", 260,
     "<p>Keys <kbd class='m'>Ctrl+C</kbd> <kbd class='m'>Ctrl+V</kbd> <kbd class='m'>Ctrl+X</kbd> <kbd class='m'>Ctrl+Z</kbd> "
     "<kbd class='m'>Ctrl+Y</kbd> and more.</p>",
     true},
    // An empty inline-block beside text is one box on the text's line, on the baseline with its
    // bottom edge. One holding words still makes a block of its own (printed only).
    {"EmptyInlineBlockBesideText", 500,
     "<p>Text before <span class='m' style='display:inline-block;width:60px;height:30px;background:#c00'></span> and after.</p>", true},
    {"SizedInlineBlockBesideText", 500,
     "<p>Label: <span class='m' style='display:inline-block;width:120px;padding:4px;border:1px solid #333'>boxed words</span> "
     "tail text.</p>",
     false},
    {"RtlInChip", 500,
     "<p>Name <span class='b m'>\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd</span> in a Latin line.</p>", true},
    {"RtlParagraphChip", 400,
     "<p dir='rtl'>\u05d0\u05d1\u05d2 <code class='m'>\u05d3\u05d4\u05d5 x</code> \u05d6\u05d7\u05d8 "
     "\u05d9\u05db\u05dc.</p>", false},
};

// A box piece, in pixels from the top left corner of its case. The script subtracts the case's own
// position, as the cases stand below each other in one page.
struct TRect {
  int Case = 0;
  double X = 0, Y = 0, W = 0, H = 0;
};

// A word or a part of one, with its position measured from the case's corner as in TRect.
struct TWord {
  int Case = 0;
  QString Text;
  double Left = 0, Top = 0;
};

// "w<TAB>case<TAB>word<TAB>left<TAB>top" for words, "c<TAB>case<TAB>x<TAB>y<TAB>w<TAB>h" for box pieces.
const char* const kScript = R"JS(
document.querySelectorAll('.case').forEach((c, ci) => {
  const box = c.getBoundingClientRect();
  const walker = document.createTreeWalker(c, NodeFilter.SHOW_TEXT);
  let n;
  while ((n = walker.nextNode())) {
    const re = /[^ \t\n\r\f]+/g;
    let m;
    while ((m = re.exec(n.data))) {
      const r = document.createRange();
      r.setStart(n, m.index);
      r.setEnd(n, m.index + m[0].length);
      const rs = r.getClientRects();
      if (rs.length) fvOut.push(['w', ci, m[0], rs[0].left - box.left, rs[0].top - box.top].join('\t'));
    }
  }
  c.querySelectorAll('.m').forEach(el => {
    for (const r of el.getClientRects())
      fvOut.push(['c', ci, r.left - box.left, r.top - box.top, r.width, r.height].join('\t'));
  });
});
)JS";

// Holds a single case and no width; OurLayout passes the width to the layout instead.
QString CaseHtml(const TChipCase& ACase)
{
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + QString::fromUtf8(kStyle) +
         QStringLiteral("</head><body><div class=\"case\">") + QString::fromUtf8(ACase.Body) + QStringLiteral("</div></body></html>");
}

struct TOurs {
  std::vector<TWord> Words;  // logical order
  std::vector<TRect> Boxes;
};

// Lays out one case with our code and brings it into the form of Chromium's answer. Words are
// sorted back into source order block by block, while box pieces are taken from the unsorted
// tokens.
TOurs OurLayout(const TChipCase& ACase, int ACaseIndex)
{
  TOurs Out;
  for (const THtmlBlockLines& B : LayoutBlockLines(BuildHtmlLayout(CaseHtml(ACase), float(ACase.Width), 0, QString()), float(ACase.Width))) {
    std::vector<std::pair<std::tuple<int, int, int>, TWord>> Mine;
    for (const THtmlTextLayoutToken& T : B.Lines.Tokens) {
      // Chromium's words hold no white space, so tokens are trimmed and blank ones dropped;
      // otherwise the texts could not be joined and compared.
      const QString Text = T.Text.trimmed();
      if (T.Kind != mlrText || Text.isEmpty()) continue;
      // The key is paragraph, fragment and offset in the source. In right-to-left text the order
      // on the line differs from the source order, which is the order the script's tree walker
      // follows.
      Mine.push_back({{T.SourceParagraphIndex, T.SourceFragmentIndex, T.SourceTextOffset}, {ACaseIndex, Text, T.Rect.left(), T.Rect.top()}});
    }
    // Only the key is compared, as TWord has no ordering of its own. Tokens with equal keys keep
    // the order they came in.
    std::stable_sort(Mine.begin(), Mine.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (auto& W : Mine) Out.Words.push_back(W.second);
    for (const THtmlInlineBoxFragment& F : HtmlInlineBoxFragments(B.Lines.Tokens))
      Out.Boxes.push_back({ACaseIndex, F.Rect.x(), F.Rect.y(), F.Rect.width(), F.Rect.height()});
  }
  return Out;
}

// Position and size are each allowed 2 px, so a right or bottom edge may differ by up to 4.
bool Near(const TRect& A, const TRect& B)
{
  return std::fabs(A.X - B.X) <= 2 && std::fabs(A.Y - B.Y) <= 2 && std::fabs(A.W - B.W) <= 2 && std::fabs(A.H - B.H) <= 2;
}

QString RectText(const TRect& R)
{
  return QStringLiteral("%1,%2 %3x%4").arg(R.X, 0, 'f', 1).arg(R.Y, 0, 'f', 1).arg(R.W, 0, 'f', 1).arg(R.H, 0, 'f', 1);
}

TEST(SceneInlineBoxesOracle, WordsAndBoxPiecesLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  QString Body;
  // The page holds the cases in table order, so the script's index of an element with class "case"
  // is its index in kCases. A Body that used this class itself would shift all later results.
  for (const TChipCase& C : kCases)
    Body += QStringLiteral("<div class=\"case\" style=\"width:%1px\">%2</div>").arg(C.Width).arg(QString::fromUtf8(C.Body));
  const QStringList Out = FvTestChromiumRun(QString::fromUtf8(kStyle) + Body, QString::fromUtf8(kScript));
  ASSERT_FALSE(Out.isEmpty()) << "chromium gave no answer";
  std::vector<std::vector<TWord>> TheirWords(std::size(kCases));
  std::vector<std::vector<TRect>> TheirBoxes(std::size(kCases));
  for (const QString& L : Out) {
    const QStringList F = L.split(QLatin1Char('\t'));
    // value() gives an empty string for a missing field and toInt() gives 0 for text that is no
    // number, so a stray line passes the range check as case 0. The tag and field count below then
    // drop it.
    const int Ci = F.value(1).toInt();
    if (Ci < 0 || Ci >= int(std::size(kCases))) continue;
    if (F.value(0) == u"w" && F.size() == 5) TheirWords[size_t(Ci)].push_back({Ci, F[2], F[3].toDouble(), F[4].toDouble()});
    if (F.value(0) == u"c" && F.size() == 6)
      TheirBoxes[size_t(Ci)].push_back({Ci, F[2].toDouble(), F[3].toDouble(), F[4].toDouble(), F[5].toDouble()});
  }
  int Words = 0, WordsMatched = 0, Boxes = 0, BoxesMatched = 0;
  for (size_t Ci = 0; Ci < std::size(kCases); ++Ci) {
    const TChipCase& C = kCases[Ci];
    const TOurs Ours = OurLayout(C, int(Ci));
    QStringList Misses;
    // Words: each Chromium word takes our tokens until their texts make it up.
    size_t K = 0;
    int CaseWords = 0, CaseMatched = 0;
    for (const TWord& W : TheirWords[Ci]) {
      ++CaseWords;
      QString Made;
      // A word may be spread over several of our tokens, as where an element starts inside it. The
      // first token gives the word's position; the others only complete its text.
      const size_t First = K;
      while (K < Ours.Words.size() && Made.size() < W.Text.size()) Made += Ours.Words[K++].Text;
      // Once the texts differ, K no longer points at the start of the next word, so the rest of
      // the case is given up. The word is already counted but not matched: a loss at the third
      // word prints at most 2/3 and the case is not full.
      if (Made != W.Text) {
        Misses << QStringLiteral("word '%1': ours '%2', alignment lost").arg(W.Text, Made);
        break;
      }
      const TWord& O = Ours.Words[First];
      // Same line: tops within half a line.
      if (std::fabs(O.Top - W.Top) <= 12 && std::fabs(O.Left - W.Left) <= 2) ++CaseMatched;
      else Misses << QStringLiteral("word '%1': ours %2,%3, chromium %4,%5").arg(W.Text).arg(O.Left, 0, 'f', 1).arg(O.Top, 0, 'f', 1)
                          .arg(W.Left, 0, 'f', 1).arg(W.Top, 0, 'f', 1);
    }
    // Box pieces: each of Chromium's has one of ours near it, and there are as many.
    int CaseBoxes = 0, CaseBoxesMatched = 0;
    // Each of our pieces can be taken once, so two equal Chromium pieces need two of ours. The
    // first free piece that is near enough is taken.
    std::vector<bool> Used(Ours.Boxes.size());
    for (const TRect& R : TheirBoxes[Ci]) {
      ++CaseBoxes;
      bool Found = false;
      for (size_t I = 0; I < Ours.Boxes.size() && !Found; ++I)
        if (!Used[I] && Near(Ours.Boxes[I], R)) Used[I] = Found = true;
      if (Found) {
        ++CaseBoxesMatched;
      } else {
        // This search serves the message only. It also looks at pieces already taken and ranks
        // them by the sum of the four differences.
        QString Nearest;
        double Best = 1e9;
        for (const TRect& O : Ours.Boxes) {
          const double D = std::fabs(O.X - R.X) + std::fabs(O.Y - R.Y) + std::fabs(O.W - R.W) + std::fabs(O.H - R.H);
          if (D < Best) {
            Best = D;
            Nearest = RectText(O);
          }
        }
        Misses << QStringLiteral("box piece chromium %1, nearest of ours %2").arg(RectText(R), Nearest.isEmpty() ? QStringLiteral("none") : Nearest);
      }
    }
    // Catches surplus pieces of ours: with 3 against Chromium's 2, both of Chromium's may be
    // matched and the case is still wrong.
    if (Ours.Boxes.size() != TheirBoxes[Ci].size())
      Misses << QStringLiteral("box pieces: ours %1, chromium %2").arg(Ours.Boxes.size()).arg(TheirBoxes[Ci].size());
    // The checks for more than zero words and boxes keep a case without any Chromium answer from
    // passing as 0 of 0.
    const bool Full = CaseWords > 0 && CaseMatched == CaseWords && CaseBoxesMatched == CaseBoxes && CaseBoxes > 0 &&
                      Ours.Boxes.size() == TheirBoxes[Ci].size();
    std::printf("%-24s words %d/%d, box pieces %d/%d%s\n", C.Name, CaseMatched, CaseWords, CaseBoxesMatched, CaseBoxes,
                C.Fixed ? "" : "  (printed only)");
    for (const QString& M : Misses) std::printf("    %s\n", qPrintable(M));
    // The counts and misses above are printed for every case, but only a fixed one can fail here.
    if (C.Fixed) {
      EXPECT_TRUE(Full) << C.Name << ": " << Misses.join(QStringLiteral("; ")).toStdString();
    }
    // The totals include the cases that are only printed, so the last line may show fewer matches
    // than words in a passing test.
    Words += CaseWords;
    WordsMatched += CaseMatched;
    Boxes += CaseBoxes;
    BoxesMatched += CaseBoxesMatched;
  }
  std::printf("inline boxes against chromium: words %d of %d, box pieces %d of %d within 2 px\n", WordsMatched, Words, BoxesMatched,
              Boxes);
  std::fflush(stdout);
}

}  // namespace
