// Words split over inline elements in a narrow block, judged by headless Chromium: a line may
// end only where the text joined across the elements allows it, so "aaaa<b>bbbb</b>cccc" stays
// one overflowing line, as do words with a code chip or a link inside; overflow-wrap and
// word-break still break them. Per case the number of lines and the right edge of the widest
// (the client rects of the text in Chromium, our text tokens) must agree within 1 px.
// The cases that still differ are printed with their gap.
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

namespace {

const char* const kStyle =
    "<style>body{margin:0;font-family:'Liberation Sans';font-size:16px;line-height:20px}"
    " .c{width:60px;margin:0 0 20px}"
    " code{font-family:monospace;font-size:0.9em;background:#eee;padding:0 2px}</style>";

struct TCase {
  const char* Name;
  const char* Style;    // of the case's block
  const char* Content;
  bool Fixed;           // must match
  const char* Why;      // for the others: the rule that differs on purpose
};

const TCase kCases[] = {
    {"BoldInsideWord", "", "aaaa<b>bbbb</b>cccc", true, ""},
    {"SpanEndsWord", "", "aaaa<span>bbbb</span>", true, ""},
    {"CodeChipInsideWord", "", "<code>foo</code>bar<code>baz</code>", true, ""},
    {"LinkInsideWord", "", "un<a href=\"#x\">believe</a>able", true, ""},
    {"SpaceBeforeGluedRuns", "", "xx aaaa<b>bbbb</b> yy", true, ""},
    {"ParenthesisAndChip", "", "call (<code>pickle</code>) now", true, ""},
    {"HyphenBetweenRuns", "", "aaaa-<i>bbbb</i>", true, ""},
    {"BreakAll", "word-break:break-all", "aaaa<b>bbbb</b>cccc", true, ""},
    {"Anywhere", "overflow-wrap:anywhere", "aaaa<b>bbbb</b>cccc", true, ""},
    {"BreakWord", "overflow-wrap:break-word", "aaaa<b>bbbb</b>cccc", false,
     "overflow-wrap:break-word ends a word's lines at its element boundaries first"},
};

QString Body()
{
  QString B;
  for (size_t I = 0; I < std::size(kCases); ++I)
    B += QStringLiteral("<div class=\"c\" id=\"c%1\" style=\"%2\">%3</div>")
             .arg(I)
             .arg(QString::fromUtf8(kCases[I].Style), QString::fromUtf8(kCases[I].Content));
  return B;
}

struct TShape {
  int Lines = 0;
  double Right = 0;
};

// "id<TAB>lines<TAB>right" of every case: the client rects of its text nodes, lines counted by
// their tops (a chip's smaller font starts a little lower on the same line), right relative
// to the block's left side.
const char* const kScript = R"JS(
document.querySelectorAll('div.c').forEach(el => {
  const box = el.getBoundingClientRect();
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  const tops = [];
  let right = 0;
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const range = document.createRange();
    range.selectNodeContents(n);
    for (const r of range.getClientRects()) {
      if (r.width <= 0) continue;
      tops.push(r.top);
      right = Math.max(right, r.right - box.left);
    }
  }
  tops.sort((a, b) => a - b);
  let lines = 0, last = -1e9;
  for (const t of tops) if (t > last + 10) { ++lines; last = t; }
  fvOut.push([el.id, lines, right].join('\t'));
});
)JS";

QHash<QString, TShape> OurShapes()
{
  const QString Html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + QString::fromUtf8(kStyle) +
                       QStringLiteral("</head><body>") + Body() + QStringLiteral("</body></html>");
  QList<QString> Ids;
  const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, 800, &Ids);
  QHash<QString, std::set<float>> Tops;
  QHash<QString, TShape> Out;
  for (const THtmlPaintItem& I : Scene.Items) {
    if (I.Kind != mpiText || I.SourceBlockIndex < 0 || I.SourceBlockIndex >= Ids.size()) continue;
    const QString& Id = Ids[I.SourceBlockIndex];
    for (const THtmlTextLayoutToken& T : I.TextTokens) {
      if (T.Text.trimmed().isEmpty() || T.Rect.width() <= 0) continue;
      Tops[Id].insert(float(T.Rect.top()));
      Out[Id].Right = std::max(Out[Id].Right, T.Rect.right() - I.Rect.left());
    }
  }
  for (auto It = Tops.begin(); It != Tops.end(); ++It) {
    float Last = -1e9f;
    for (float Top : It.value())
      if (Top > Last + 10) {
        ++Out[It.key()].Lines;
        Last = Top;
      }
  }
  return Out;
}

TEST(SceneWordBreaksOracle, WordsOverInlineElementsBreakAsInChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const QStringList Answer = FvTestChromiumRun(QString::fromUtf8(kStyle) + Body(), QString::fromUtf8(kScript), 800);
  ASSERT_FALSE(Answer.isEmpty()) << "chromium gave no answer";
  QHash<QString, TShape> Theirs;
  for (const QString& L : Answer) {
    const QStringList F = L.split(QLatin1Char('\t'));
    if (F.size() == 3) Theirs.insert(F[0], {F[1].toInt(), F[2].toDouble()});
  }
  const QHash<QString, TShape> Ours = OurShapes();
  int Matched = 0;
  for (size_t I = 0; I < std::size(kCases); ++I) {
    const TCase& C = kCases[I];
    const QString Id = QStringLiteral("c%1").arg(I);
    ASSERT_TRUE(Theirs.contains(Id)) << C.Name << " missing from chromium's answer";
    const TShape O = Ours.value(Id), T = Theirs.value(Id);
    const bool Same = O.Lines == T.Lines && std::fabs(O.Right - T.Right) <= 1.0;
    Matched += Same;
    if (C.Fixed) {
      EXPECT_EQ(O.Lines, T.Lines) << C.Name;
      EXPECT_NEAR(O.Right, T.Right, 1.0) << C.Name;
    } else {
      EXPECT_FALSE(Same) << C.Name << " matches now: move it to the fixed cases";
      std::printf("%s: ours %d lines to %.1f px, chromium %d to %.1f px (%s)\n", C.Name, O.Lines, O.Right, T.Lines, T.Right,
                  C.Why);
    }
  }
  std::printf("words over inline elements against chromium: %d of %zu cases match\n", Matched, std::size(kCases));
  std::fflush(stdout);
}

}  // namespace
