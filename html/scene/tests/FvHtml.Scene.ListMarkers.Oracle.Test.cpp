// List items judged by headless Chromium: the page is printed to PDF at its own width and
// pdftotext -bbox reads where every word and every number marker stands. Ours come from the
// paint scene's text tokens. Each word's left edge must lie within 2 px of Chromium's and on
// the same line: outside markers stand in the list's padding and take no room from the line,
// wrapped lines start at the content edge, nested lists are inset by each list's padding, and
// inside markers stay in the line, wherever their position comes from (attribute, rule, class,
// shorthand, inheritance). Some cases also judge each word's top: an outside marker stands on
// the first line of an item's first block, and blocks inside one item keep their margins.
// (Symbol markers are drawn as shapes by Chromium, so pdftotext does not read them; ours are
// skipped too.)
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "platform/testing/FvTestUtil.h"

#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLine = 20;

const char* const kStyle =
    "<style>@page{size:%1px 3000px;margin:0} body{margin:0;font-family:'Liberation Sans';font-size:16px;line-height:20px}"
    " .case{display:flow-root;margin-bottom:40px} .case p,.case ul,.case ol{margin:0}"
    " kbd{font-family:'DejaVu Sans Mono';font-size:13px;border:1px solid #C9D1DA;padding:0 5px;white-space:nowrap}</style>";

struct TListCase {
  const char* Name;
  int Width;
  const char* Body;
  const char* Sheet = "";  // rules of the case's own style element
  bool Tops = false;       // also judge each word's top against the case's first word
};

const TListCase kCases[] = {
    {"BulletWraps", 320,
     "<ul><li>alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron</li><li>second item</li></ul>"},
    {"NumbersOfEveryWidth", 400, "<ol start='8'><li>eight</li><li>nine words here</li><li>ten and a longer text that wraps past the end</li></ol>"},
    {"NestedLists", 500,
     "<ul><li>outer<ul><li>inner<ol start='31'><li>deepest</li></ol></li></ul></li><li>after</li></ul>"},
    {"BlocksInsideItems", 500, "<ol start='41'><li><p>first para</p><p>second para</p></li><li>lead<div>divword</div></li></ol>"},
    {"HelpLikeChips", 420,
     "<ul style='padding-left:24px'><li>Keys: <kbd>Strg+O</kbd> open, <kbd>Strg+S</kbd> save, <kbd>Strg+P</kbd> print, "
     "<kbd>Strg+W</kbd> close</li><li><kbd>F4</kbd> thumbs, <kbd>Strg+B</kbd> marks</li></ul>"},
    {"InsideNumbers", 400, "<ol start='51' style='list-style-position:inside'><li>insideword wraps along the line to its end</li></ol>"},
    {"NoMarkerBlocks", 400, "<ul style='list-style:none'><li><p>plainpara</p></li><li><div>plaindiv</div></li></ul>"},
    {"LargerFont", 500, "<ol start='61' style='font-size:24px;line-height:30px'><li>large words</li></ol>"},
    {"InsideFromARule", 400, "<ol start='71'><li>ruleword wraps along the line to its very end</li></ol>", "ol{list-style-position:inside}"},
    {"InsideFromAClass", 400, "<ol start='81' class='in'><li>classword</li><li class='out'>outword</li></ol>",
     ".in{list-style-position:inside} li.out{list-style-position:outside}"},
    {"InsideFromTheShorthand", 400, "<ul class='sh'><li>shortword wraps along the line to its very end</li><li>two</li></ul>",
     "ul.sh{list-style:decimal inside}"},
    {"ShorthandResetsPosition", 400, "<ol start='91' class='in sh'><li>resetword</li></ol>",
     ".in{list-style-position:inside} ol.sh{list-style:lower-roman}"},
    {"InheritedThroughTheList", 400, "<div class='wrap'><ul><li>inherited</li></ul><ol start='5'><li>heir</li></ol></div>",
     ".wrap{list-style-position:inside}"},
    {"ShorthandWithoutAType", 400, "<ol start='7' class='in'><li>discword</li></ol><ol class='no'><li>bareword</li></ol>",
     "ol.in{list-style:inside} ol.no{list-style:none inside}"},
    {"InsideSymbols", 300,
     "<ul style='list-style:circle inside'><li>circleword and more words that wrap to a second line</li></ul>"
     "<ul style='list-style:square inside;font-size:24px;line-height:40px'><li>squareword</li></ul>"
     "<ul style='list-style-position:inside;font-size:11px'><li>smallword</li></ul>"},
    {"MarkerBesideFirstParagraph", 400,
     "<ol start='11'><li><p>firstpara words</p><p>secondpara</p></li><li><p>nextitem</p>tail</li><li>lead<p>afterlead</p></li></ol>",
     ".case p{margin:1em 0}", true},
    {"MarkerBesideFirstDiv", 320,
     "<ol start='21'><li><div>divfirst words that wrap along the line to a second</div><div>divsecond</div></li>"
     "<li><div><div>deepdiv</div></div></li></ol>",
     "", true},
    {"MarkerBesideSpacedBlock", 400,
     "<ol start='31'><li><div style='padding-top:10px'>paddeddiv</div></li><li><div style='margin-top:12px'>marginddiv</div></li>"
     "<li><p style='margin:6px 0 30px'>spacedpara</p></li><li>last</li></ol>",
     "", true},
    {"MarkerBesideLaterBlocks", 400,
     "<ol start='51'><li><span></span><div>afterspan</div></li><li style='margin:10px 0 20px'><p>marginitem</p></li>"
     "<li><div style='font-size:24px;line-height:30px'>bigdiv</div></li><li>plainafter</li></ol>",
     ".case p{margin:1em 0}", true},
    {"InsideMarkerBeforeABlock", 400, "<ol start='41' style='list-style-position:inside'><li><p>insidepara</p></li><li>plain</li></ol>",
     ".case p{margin:1em 0}", true},
};

struct TWord {
  QString Text;
  double Left = 0, Top = 0;
};

QString CaseHtml(const TListCase& ACase)
{
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + QString::fromUtf8(kStyle).arg(ACase.Width) +
         QStringLiteral("<style>") + QString::fromUtf8(ACase.Sheet) + QStringLiteral("</style></head><body><div class=\"case\">") +
         QString::fromUtf8(ACase.Body) + QStringLiteral("</div></body></html>");
}

bool IsSymbolMarker(const QString& AText) { return AText == u"\u2022" || AText == u"\u25e6" || AText == u"\u25aa"; }

// Our words in reading order (line by line, left to right).
std::vector<TWord> OurWords(const TListCase& ACase)
{
  std::vector<TWord> out;
  const THtmlPaintScene scene = BuildHtmlPaintScene(CaseHtml(ACase), float(ACase.Width));
  for (const THtmlPaintItem& item : scene.Items)
    for (const THtmlTextLayoutToken& t : item.TextTokens) {
      const QString text = t.Text.trimmed();
      if (t.Kind != mlrText || text.isEmpty() || IsSymbolMarker(text)) continue;
      out.push_back({text, t.Rect.left(), t.Rect.top()});
    }
  std::stable_sort(out.begin(), out.end(), [](const TWord& A, const TWord& B) {
    return std::fabs(A.Top - B.Top) > kLine / 2 ? A.Top < B.Top : A.Left < B.Left;
  });
  return out;
}

// Chromium's words of one printed case, in pdftotext's order, in CSS px.
std::vector<TWord> ChromiumWords(const TListCase& ACase, const QString& ADir)
{
  const QString page = ADir + QStringLiteral("/%1.html").arg(QString::fromUtf8(ACase.Name));
  const QString pdf = ADir + QStringLiteral("/%1.pdf").arg(QString::fromUtf8(ACase.Name));
  if (!FvTestWriteFile(page, CaseHtml(ACase).toUtf8())) return {};
  const TFvToolResult printed =
      FvTestRunTool(QStringLiteral("chromium"), {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                                 QStringLiteral("--no-pdf-header-footer"),
                                                 QStringLiteral("--user-data-dir=") + ADir + QStringLiteral("/chromium-profile"),
                                                 QStringLiteral("--print-to-pdf=") + pdf, QUrl::fromLocalFile(page).toString()});
  if (printed.ExitCode != 0) return {};
  const TFvToolResult text = FvTestRunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  if (text.ExitCode != 0) return {};
  static const QRegularExpression kWord(QStringLiteral("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\"[^>]*>([^<]*)</word>"));
  std::vector<TWord> out;
  for (auto it = kWord.globalMatch(QString::fromUtf8(text.Stdout)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Points to CSS px (96 per inch).
    out.push_back({m.captured(3), m.captured(1).toDouble() * 4 / 3, m.captured(2).toDouble() * 4 / 3});
  }
  return out;
}

TEST(SceneListMarkersOracle, MarkersAndWordsLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("pdftotext");
  const QString dir = FvTestTempDir();
  int words = 0, matched = 0;
  for (const TListCase& c : kCases) {
    const std::vector<TWord> theirs = ChromiumWords(c, dir);
    ASSERT_FALSE(theirs.empty()) << c.Name << ": chromium printed no words";
    const std::vector<TWord> ours = OurWords(c);
    ASSERT_FALSE(ours.empty()) << c.Name;
    QStringList misses;
    size_t k = 0;
    int caseMatched = 0;
    for (const TWord& w : theirs) {
      QString made;
      const size_t first = k;
      while (k < ours.size() && made.size() < w.Text.size()) made += ours[k++].Text;
      if (made != w.Text) {
        misses << QStringLiteral("'%1': ours '%2', alignment lost").arg(w.Text, made);
        break;
      }
      // Lines and tops counted from each side's first word; tops only where the case asks.
      const int ourLine = int(std::lround((ours[first].Top - ours.front().Top) / kLine));
      const int theirLine = int(std::lround((w.Top - theirs.front().Top) / kLine));
      const double ourTop = ours[first].Top - ours.front().Top, theirTop = w.Top - theirs.front().Top;
      const bool ok = ourLine == theirLine && std::fabs(ours[first].Left - w.Left) <= 2 && (!c.Tops || std::fabs(ourTop - theirTop) <= 2);
      caseMatched += ok;
      if (!ok)
        misses << QStringLiteral("'%1': ours line %2 x %3 y %4, chromium line %5 x %6 y %7")
                      .arg(w.Text)
                      .arg(ourLine)
                      .arg(ours[first].Left, 0, 'f', 1)
                      .arg(ourTop, 0, 'f', 1)
                      .arg(theirLine)
                      .arg(w.Left, 0, 'f', 1)
                      .arg(theirTop, 0, 'f', 1);
    }
    words += int(theirs.size());
    matched += caseMatched;
    std::printf("%-22s %d/%zu words within 2 px\n", c.Name, caseMatched, theirs.size());
    for (const QString& m : misses) std::printf("    %s\n", qPrintable(m));
    EXPECT_TRUE(misses.isEmpty()) << c.Name << ": " << misses.join(QStringLiteral("; ")).toStdString();
  }
  std::printf("list words and number markers within 2 px of chromium: %d/%d\n", matched, words);
}

}  // namespace
