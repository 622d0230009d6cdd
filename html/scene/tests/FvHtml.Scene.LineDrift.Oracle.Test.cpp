// Long runs of blocks judged by headless Chromium: paragraphs whose line heights, margins and
// paddings are not whole pixels (1.4 and 130% of 14 px, 0.7em, 0.35em), with the docs' small
// padded monospace chips on their lines, code blocks with blank lines and lines with boxes raised
// or lowered by a length must start where Chromium's getBoundingClientRect puts them, to a tenth
// of a pixel, the last one as well as the first. Browsers lay such lengths out in 1/64 px, give
// a blank line the block's line height and grow a line round a moved box; anything else moves
// every block that follows a little further each time.
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

const char* const kStyle =
    "<style>body{margin:0;font-family:'Liberation Sans';font-size:14px} .case{display:flow-root}"
    " p{line-height:1.4;margin:0 0 0.7em} div.pct{line-height:130%;padding:0.35em 0}"
    " div.em{margin:0.3em 0 0.45em;padding-top:0.15em}"
    " pre{font-family:monospace;line-height:125%;margin:0 0 0.7em;padding:5px}"
    " code{font-family:monospace;font-size:0.95em;background:#ecf0f3;padding:0 1px;border-radius:3px}</style>";

const char* const kCode = "<code><span>pickle.dumps()</span></code>";

QString Body()
{
  QString B;
  const QString Words =
      QStringLiteral("words that run on to fill most of a line of text at this width, and then a few more of them");
  const QString Code = QString::fromLatin1(kCode);
  for (int I = 0; I < 40; ++I)
    B += QStringLiteral("<p id=\"p%1\">Paragraph %1 calls %2 with %3, %4</p>").arg(I).arg(Code, Words, Words);
  for (int I = 0; I < 10; ++I)
    B += QStringLiteral("<pre id=\"q%1\">class Foo:\n    attr = %1\n\n\nvalue = Foo()</pre>").arg(I);
  // Raised and lowered boxes make their lines taller.
  const char* const Shifts[] = {"3px", "-7px", "50%", "-0.5em", "12px"};
  for (int I = 0; I < 5; ++I)
    B += QStringLiteral("<p id=\"v%1\" style=\"line-height:20px\">x <span style=\"vertical-align:%2\">moved</span> y</p>")
             .arg(I)
             .arg(QString::fromLatin1(Shifts[I]));
  for (int I = 0; I < 20; ++I)
    B += QStringLiteral("<div class=\"pct\" id=\"d%1\">Block %1 names %2 and %3</div>").arg(I).arg(Code, Words);
  for (int I = 0; I < 20; ++I) B += QStringLiteral("<div class=\"em\" id=\"e%1\">Block %1 with %2</div>").arg(I).arg(Words);
  return QStringLiteral("<div class=\"case\" id=\"all\">") + B + QStringLiteral("</div>");
}

// "id<TAB>top<TAB>height" of every id'd element, relative to the page.
const char* const kScript = R"JS(
document.querySelectorAll('[id]').forEach(el => {
  if (el.id === 'fvout') return;
  const r = el.getBoundingClientRect();
  fvOut.push([el.id, r.top, r.height].join('\t'));
});
)JS";

TEST(SceneLineDriftOracle, BlocksStartWhereChromiumPutsThem)
{
  FV_REQUIRE_TOOL("chromium");
  const QStringList Out = FvTestChromiumRun(QString::fromUtf8(kStyle) + Body(), QString::fromUtf8(kScript), 800);
  ASSERT_FALSE(Out.isEmpty()) << "chromium gave no answer";
  QHash<QString, double> Theirs;
  for (const QString& L : Out) {
    const QStringList F = L.split(QLatin1Char('\t'));
    if (F.size() == 3) Theirs.insert(F[0], F[1].toDouble());
  }
  const QString Html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + QString::fromUtf8(kStyle) +
                       QStringLiteral("</head><body>") + Body() + QStringLiteral("</body></html>");
  QList<QString> Ids;
  const THtmlPaintScene Scene = BuildHtmlPaintScene(Html, 800, &Ids);
  QHash<QString, double> Ours;
  for (const THtmlPaintItem& I : Scene.Items) {
    if (I.SourceBlockIndex < 0 || I.SourceBlockIndex >= Ids.size()) continue;
    const QString& Id = Ids[I.SourceBlockIndex];
    if (Id.isEmpty() || Id == u"all") continue;
    Ours[Id] = Ours.contains(Id) ? std::min(Ours[Id], double(I.Rect.top())) : double(I.Rect.top());
  }
  int Compared = 0, Matched = 0;
  double Worst = 0;
  QString WorstId;
  for (const auto& [Prefix, Count] : {std::pair{'p', 40}, std::pair{'q', 10}, std::pair{'v', 5}, std::pair{'d', 20}, std::pair{'e', 20}})
    for (int I = 0; I < Count; ++I) {
      const QString Id = QLatin1Char(Prefix) + QString::number(I);
      ASSERT_TRUE(Theirs.contains(Id)) << qPrintable(Id) << " missing from chromium's answer";
      ++Compared;
      ASSERT_TRUE(Ours.contains(Id)) << qPrintable(Id) << " has no item of ours";
      const double D = std::fabs(Ours[Id] - Theirs[Id]);
      Matched += D <= 0.1;
      if (D > Worst) {
        Worst = D;
        WorstId = Id;
      }
      EXPECT_LE(D, 0.1) << qPrintable(Id) << ": ours " << Ours[Id] << ", chromium " << Theirs[Id];
    }
  std::printf("block tops against chromium: %d of %d within 0.1 px, worst %.3f px at %s\n", Matched, Compared, Worst,
              qPrintable(WorstId));
  std::fflush(stdout);
}

}  // namespace
