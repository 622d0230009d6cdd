// Cell HTML heuristics (which HTML a cell lays out, compact buttons, visible content), inline
// intrinsic text metrics, and the widths of nested HTML from its layout: named cases each.
#include "html/scene/FvHtml.Scene.CellHeuristics.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.Prepare.h"

#include <QSizeF>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <vector>

namespace {

// Decodes UTF-8, so the literals below may hold characters such as a no-break space.
QString L1(const char* AText) { return QString::fromUtf8(AText); }

// Log lines of category MAILHTML while alive.
struct TLogCapture {
  QStringList Lines;
  TLogCapture()
  {
    // The hook keeps a pointer to this object, so the capture must stay where it is and must not
    // be copied while it is installed.
    SetComponentLogHook([this](const QString& C, const QString& T) { if (C == u"MAILHTML") Lines << T; }, [] { return true; });
  }
  // Removes the hook before Lines goes away. It clears the hook and does not put an earlier one
  // back, so two captures must not overlap.
  ~TLogCapture() { SetComponentLogHook(nullptr, nullptr); }
  int Count(const QString& APrefix) const
  {
    int n = 0;
    for (const QString& l : Lines) n += l.startsWith(APrefix) ? 1 : 0;
    return n;
  }
};

// Leaves font and style at their defaults. Tests that measure a run against a given font set them
// afterwards.
THtmlLayoutRun TextRun(const char* AText, const char* ALink = "")
{
  THtmlLayoutRun r;
  r.Kind = mlrText;
  r.Text = L1(AText);
  r.LinkHref = L1(ALink);
  return r;
}

TEST(CellHeuristicsMarker, CountsFoldAsciiCaseAndStop)
{
  // Closing tags do not match, since "</p" does not contain "<p". That leaves the lower-case and
  // the upper-case opening tag. The last argument stops the count: a limit of 1 gives 1, and 0
  // gives 0.
  const QString text = QStringLiteral("<p>one</p><P>two");
  EXPECT_EQ(CountHtmlMarker(text, QStringLiteral("<p"), 9), 2);
  EXPECT_EQ(CountHtmlMarker(text, QStringLiteral("<p"), 1), 1);
  EXPECT_EQ(CountHtmlMarker(text, QStringLiteral("<p"), 0), 0);
  // Plain substrings: picture and pre count as "<p".
  EXPECT_EQ(CountHtmlMarker(QStringLiteral("<picture><pre>"), QStringLiteral("<P"), 9), 2);
}

TEST(CellHeuristicsVisibleText, CountsWhatAReaderSees)
{
  // Expected leaves out tags, white space, style and script bodies, no-break spaces and joiners,
  // whether these are written as characters or as entities. A code-point placeholder adds nothing
  // either, so only the x and the y around it count.
  struct TCase {
    const char* Name;
    const char* Html;
    int Expected;
  } cases[] = {
      {"tags", "<b>ab</b> <i>c</i>", 3},
      {"style and script", "<style>p{color:red}</style>x<SCRIPT type=a>var y</script >", 1},
      {"no-break and joiners", "a&nbsp;b&#160;c&zwnj;d&#8204;", 4},
      {"code-point placeholders", "x__OMBMAIL_UTF32_1F600__y", 2},
      {"blank", " \t\r\n\u00a0", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(CountVisibleTextChars(L1(c.Html)), c.Expected) << c.Name;
  // Six visible characters against two are enough to be richer, five against two are not. These
  // two lines hold the edge of the rule.
  EXPECT_TRUE(HasRicherVisibleText(QStringLiteral("abcdef"), QStringLiteral("ab")));
  EXPECT_FALSE(HasRicherVisibleText(QStringLiteral("abcde"), QStringLiteral("ab")));
}

TEST(CellHeuristicsStructuredHtml, ChoosesContentOrNested)
{
  const QString tableNested = QStringLiteral("<table><tr><td>n</td></tr></table>");
  // Lengthens the markup through an attribute and adds no visible text, so the last row shows that
  // sheer length does not make the content win.
  const QString longAttr = QString(13000, u'a');
  struct TCase {
    const char* Name;
    QString Content;
    QString Nested;
    bool WantContent;
  };
  // Every row fills both sources, so each one tests a preference and not a fallback for an empty
  // field. The two rows with three tables differ only in the visible text of the content: longer
  // text than the nested HTML wins, the same "n" loses.
  const std::vector<TCase> cases = {
      {"inline-block fallback", QStringLiteral("<table data-htmlviewer-inlineblock-fallback=\"1\"></table>"), tableNested, true},
      {"builder columns",
       QStringLiteral("<div class=\"mj-column-per-50\" style=\"display:inline-block\"></div>"
                      "<div class=\"mj-column-per-50\" style=\"display: inline-block\"></div>"),
       tableNested, true},
      {"more images in content", QStringLiteral("<img src=a><img src=b>"), QStringLiteral("<img src=a>"), true},
      {"nested without structure falls back to content", QStringLiteral("<b>c</b>"), QStringLiteral("<b>n</b>"), true},
      {"three tables, richer content text",
       QStringLiteral("<table><tr><td>content text here</td></tr></table><table></table><table></table>"), tableNested, true},
      {"three tables, same text", QStringLiteral("<table><tr><td>n</td></tr></table><table></table><table></table>"),
       tableNested, false},
      {"content of 13000 characters",
       QStringLiteral("<table><tr><td title=\"") + longAttr + QStringLiteral("\">n</td></tr></table>"), tableNested, false},
  };
  for (const TCase& c : cases) {
    THtmlLayoutCell cell;
    cell.ContentHtml = c.Content;
    cell.NestedHtml = c.Nested;
    EXPECT_EQ(GetCellStructuredHtml(cell), c.WantContent ? c.Content : c.Nested) << c.Name;
  }
}

TEST(CellHeuristicsStructuredHtml, FallbackAndLogLine)
{
  THtmlLayoutCell cell;
  // With no nested HTML the content is returned, trimmed of its outer white space.
  cell.ContentHtml = QStringLiteral("  <b>x</b> ");
  EXPECT_EQ(GetCellStructuredHtml(cell), QStringLiteral("<b>x</b>"));
  // One character over the cap drops the content altogether and does not cut it short. The result
  // is empty until nested HTML is there to take its place.
  cell.ContentHtml = QString(kHtmlCellHtmlMaxChars + 1, u'x');
  EXPECT_EQ(GetCellStructuredHtml(cell), QString());
  cell.NestedHtml = QStringLiteral("<p>n</p>");
  EXPECT_EQ(GetCellStructuredHtml(cell), cell.NestedHtml);

  // Installed only now, so the calls above cannot add lines and the count below belongs to a
  // single decision.
  TLogCapture log;
  // Here the class has no quotes and the style has single ones, unlike the double-quoted row in
  // the test above. Both spellings must be recognised as columns.
  cell.ContentHtml = QStringLiteral("<div class=mj-column-per-50 style='display:inline-block'></div>"
                                    "<div class=mj-column-per-50 style='display:inline-block'></div>");
  cell.NestedHtml = QStringLiteral("<table></table>");
  EXPECT_EQ(GetCellStructuredHtml(cell), cell.ContentHtml);
  ASSERT_EQ(log.Lines.size(), 1);
  EXPECT_TRUE(log.Lines[0].startsWith(QStringLiteral("cell-structured prefer content builderCols=2 groupFix=0 inline=2 ")))
      << log.Lines[0].toStdString();
}

TEST(CellHeuristicsComplexStructure, BlockMarkup)
{
  // The wrapper div marked as inheriting does not count as block markup by itself, but a div
  // inside it does. Tag names match in either case.
  struct TCase {
    const char* Html;
    bool Expected;
  } cases[] = {
      {"", false},
      {"<b>bold</b> and <a href=x>link</a>", false},
      {"<div data-htmlviewer-inherit=\"1\">wrapped text</div>", false},
      {"<div data-htmlviewer-inherit=\"1\"><div>inner</div></div>", true},
      {"<p>para", true},
      {"<TD>cell", true},
      {"line<br>break", true},
      {"<ul><li>x</ul>", true},
      {"<img src=x>", true},
      {"<H3>title</H3>", true},
  };
  for (const TCase& c : cases) EXPECT_EQ(HtmlHasComplexIntrinsicLayoutStructure(L1(c.Html)), c.Expected) << c.Html;
  // Length alone is enough: 768 characters without a single tag count as complex, 767 do not.
  EXPECT_TRUE(HtmlHasComplexIntrinsicLayoutStructure(QString(768, u'x')));
  EXPECT_FALSE(HtmlHasComplexIntrinsicLayoutStructure(QString(767, u'x')));
}

TEST(CellHeuristicsPreferStructured, Rules)
{
  // Html is passed beside the cell and need not equal one of its fields, so a row can test the
  // markup rules on a cell that is otherwise empty.
  struct TCase {
    const char* Name;
    std::function<void(THtmlLayoutCell&)> Setup;
    QString Html;
    bool Expected;
  };
  // Gives the cell content of its own, one text run. Several rows turn on whether the cell has
  // that besides its HTML.
  const auto own = [](THtmlLayoutCell& c) { c.Runs = {TextRun("label")}; };
  // The two rows with content HTML alone form a pair: with runs of its own the cell is laid out
  // from the structured HTML, without them it is not. Four opening table tags are the first count
  // above three. The image link row stays false although both of its HTML fields are filled.
  const std::vector<TCase> cases = {
      {"empty html", own, QString(), false},
      {"plain inline html", own, QStringLiteral("<b>x</b>"), false},
      {"very long html", [](THtmlLayoutCell&) {}, QString(12288, u'x'), true},
      {"more than three tables", [](THtmlLayoutCell&) {}, QStringLiteral("<table><table><table><table>"), true},
      {"own content with content and nested html",
       [](THtmlLayoutCell& c) {
         c.Runs = {TextRun("x")};
         c.ContentHtml = QStringLiteral("<b>c</b>");
         c.NestedHtml = QStringLiteral("<b>n</b>");
       },
       QStringLiteral("<b>c</b>"), true},
      {"own runs with content html alone",
       [](THtmlLayoutCell& c) {
         c.Runs = {TextRun("Links")};
         c.ContentHtml = QStringLiteral("<table><tr><th><p>Links</p></th></tr></table>");
       },
       QStringLiteral("<table><tr><th><p>Links</p></th></tr></table>"), true},
      {"content html alone without own runs",
       [](THtmlLayoutCell& c) { c.ContentHtml = QStringLiteral("<p>Links</p>"); }, QStringLiteral("<p>Links</p>"), false},
      {"presentation cell with a linked table",
       [](THtmlLayoutCell& c) {
         c.Runs = {TextRun("x")};
         c.TableIsPresentation = true;
       },
       QStringLiteral("<table><tr><td><a href=x>go</a></td></tr></table>"), true},
      {"compact image link",
       [](THtmlLayoutCell& c) {
         c.ImageUrl = QStringLiteral("logo.png");
         c.ContentHtml = QStringLiteral("<a>");
         c.NestedHtml = QStringLiteral("<a>");
       },
       QStringLiteral("<a href=x><img src=logo.png></a>"), false},
  };
  for (const TCase& c : cases) {
    THtmlLayoutCell cell;
    c.Setup(cell);
    EXPECT_EQ(ShouldPreferStructuredCellOnly(cell, c.Html), c.Expected) << c.Name;
  }
}

// A cell that passes every condition of a compact button: section kind, link, text and background.
// Each row below changes one part, so a false result points to that part.
THtmlLayoutCell CtaCell()
{
  THtmlLayoutCell c;
  c.SectionKind = mlsCta;
  c.LinkHref = QStringLiteral("https://example.test/buy");
  c.Text = QStringLiteral("Buy now");
  c.BackgroundColor = 0xFF2060C0;
  return c;
}

TEST(CellHeuristicsCompactAction, CallToActionCells)
{
  struct TCase {
    const char* Name;
    std::function<void(THtmlLayoutCell&)> Change;
    bool Expected;
  } cases[] = {
      {"button", [](THtmlLayoutCell&) {}, true},
      {"border instead of background",
       [](THtmlLayoutCell& c) {
         // A one-pixel border stands in for the background. The next row takes the background away
         // and adds no border, and then the cell fails.
         c.BackgroundColor = 0;
         c.BorderWidth = 1;
       },
       true},
      {"no chrome", [](THtmlLayoutCell& c) { c.BackgroundColor = 0; }, false},
      {"not a call to action", [](THtmlLayoutCell& c) { c.SectionKind = mlsNone; }, false},
      {"no link", [](THtmlLayoutCell& c) { c.LinkHref = QStringLiteral("  "); }, false},
      {"content html", [](THtmlLayoutCell& c) { c.ContentHtml = QStringLiteral("<b>x</b>"); }, false},
      {"no text", [](THtmlLayoutCell& c) { c.Text.clear(); }, false},
      {"runs instead of text",
       [](THtmlLayoutCell& c) {
         // Runs count as the label when the cell's plain text is empty.
         c.Text.clear();
         c.Runs = {TextRun("Buy")};
       },
       true},
  };
  for (const TCase& c : cases) {
    THtmlLayoutCell cell = CtaCell();
    c.Change(cell);
    EXPECT_EQ(IsCompactActionCell(cell), c.Expected) << c.Name;
  }
}

TEST(CellHeuristicsCompactAction, LinkChromeAndPreservedWidth)
{
  // Passes both checks with a single linked run, so each row shows which of the two a change turns
  // off.
  const auto base = [] {
    THtmlLayoutCell c;
    c.TableIsPresentation = true;
    c.BackgroundColor = 0xFFCC0000;
    c.Runs = {TextRun("Read more", "https://example.test/a")};
    return c;
  };
  // The two answers are independent. A second target or an unlinked run loses the link chrome but
  // keeps the preferred width. Nine words do the opposite: the chrome stays and the width is no
  // longer kept.
  struct TCase {
    const char* Name;
    std::function<void(THtmlLayoutCell&)> Change;
    bool Chrome;
    bool Preserve;
  } cases[] = {
      {"one linked run", [](THtmlLayoutCell&) {}, true, true},
      {"same link twice, case differs",
       [](THtmlLayoutCell& c) { c.Runs << TextRun(" "), c.Runs << TextRun("now", "HTTPS://EXAMPLE.TEST/a"); }, true, true},
      {"second link elsewhere", [](THtmlLayoutCell& c) { c.Runs << TextRun("now", "https://example.test/b"); }, false, true},
      {"unlinked run", [](THtmlLayoutCell& c) { c.Runs << TextRun("plain"); }, false, true},
      {"the cell's own link", [](THtmlLayoutCell& c) { c.LinkHref = QStringLiteral("https://example.test/a"); }, true, true},
      // A menu: the cell carries its first link, the runs lead to different places.
      {"the cell's link over a menu of links",
       [](THtmlLayoutCell& c) {
         c.LinkHref = QStringLiteral("https://example.test/w");
         c.Runs = {TextRun("Women", "https://example.test/w"), TextRun(" | "), TextRun("Men", "https://example.test/m")};
       },
       false, true},
      {"not a presentation cell", [](THtmlLayoutCell& c) { c.TableIsPresentation = false; }, false, false},
      {"border on three edges only",
       [](THtmlLayoutCell& c) {
         // Without the background only the border is left. With three edges included it no longer
         // gives link chrome, while the preferred width is still kept.
         c.BackgroundColor = 0;
         c.BorderWidth = 1;
         c.BorderEdges.Include(hbeTop), c.BorderEdges.Include(hbeLeft), c.BorderEdges.Include(hbeRight);
       },
       false, true},
      {"single link html",
       [](THtmlLayoutCell& c) { c.ContentHtml = QStringLiteral("<a href=x>Read more</a>"); }, true, true},
      {"link html with an image",
       [](THtmlLayoutCell& c) { c.ContentHtml = QStringLiteral("<a href=x><img src=y>Read more</a>"); }, false, false},
      {"line break in a run", [](THtmlLayoutCell& c) { c.Runs = {TextRun("Read\nmore", "x")}; }, false, false},
      {"nine words",
       [](THtmlLayoutCell& c) { c.Runs = {TextRun("one two three four five six seven eight nine", "x")}; }, true, false},
  };
  for (const TCase& c : cases) {
    THtmlLayoutCell cell = base();
    c.Change(cell);
    EXPECT_EQ(HasCompactActionLinkChrome(cell), c.Chrome) << c.Name;
    // The HTML passed in is the one chosen for this very cell. It is empty for the rows that have
    // runs only and the content for the rows that set ContentHtml.
    EXPECT_EQ(ShouldPreserveCompactPreferredWidth(cell, GetCellStructuredHtml(cell)), c.Preserve) << c.Name;
  }
  THtmlLayoutCell divs = base();
  // The same cell passes above with empty HTML, so it is the div in the markup that turns the
  // answer.
  EXPECT_FALSE(ShouldPreserveCompactPreferredWidth(divs, QStringLiteral("<div>Read more</div>")));
  EXPECT_TRUE(IsSingleLinkHtml(QStringLiteral("Go"), QStringLiteral("<A href=x>Go</a>")));
  // The length of the text argument decides here: 49 characters are too many, although the markup
  // is the same short link.
  EXPECT_FALSE(IsSingleLinkHtml(QString(49, u'x'), QStringLiteral("<a href=x>Go</a>")));
}

TEST(CellHeuristicsMeaningful, TextRunsAndSpacers)
{
  EXPECT_FALSE(HasMeaningfulWhitespaceNormalizedText(QStringLiteral("\u00a0\r\n\t \u00a0")));
  // A zero-width space is not dropped with the white space. Text made of nothing else still counts
  // as meaningful.
  EXPECT_TRUE(HasMeaningfulWhitespaceNormalizedText(QStringLiteral("\u200b")));

  // A form control and an editor placeholder count without any text. An image counts only when its
  // URL is more than blanks.
  struct TCase {
    const char* Name;
    std::function<void(THtmlLayoutRun&)> Setup;
    bool Expected;
  } runs[] = {
      {"blank text", [](THtmlLayoutRun& r) { r.Text = QStringLiteral(" \u00a0"); }, false},
      {"text", [](THtmlLayoutRun& r) { r.Text = QStringLiteral("x"); }, true},
      {"editor placeholder", [](THtmlLayoutRun& r) { r.IsEditorPlaceholder = true; }, true},
      {"image with url", [](THtmlLayoutRun& r) { r.Kind = mlrImage, r.ImageUrl = QStringLiteral("a.png"); }, true},
      {"image without url", [](THtmlLayoutRun& r) { r.Kind = mlrImage, r.ImageUrl = QStringLiteral(" "); }, false},
      {"form control", [](THtmlLayoutRun& r) { r.Kind = mlrFormControl; }, true},
  };
  for (const TCase& c : runs) {
    THtmlLayoutRun r;
    c.Setup(r);
    EXPECT_EQ(HasMeaningfulCellRuns({r}), c.Expected) << c.Name;
  }

  // A spacer needs a height and nothing to show. The steps below change this one cell in turn: a
  // background image disqualifies it, a lone no-break space does not, and without a height it is
  // no spacer at all.
  THtmlLayoutCell spacer;
  spacer.HeightPx = 20;
  EXPECT_TRUE(IsExplicitSpacerCell(spacer));
  spacer.BackgroundImageUrl = QStringLiteral("bg.png");
  EXPECT_FALSE(IsExplicitSpacerCell(spacer));
  spacer.BackgroundImageUrl.clear();
  spacer.Text = QStringLiteral("\u00a0");
  EXPECT_TRUE(IsExplicitSpacerCell(spacer));
  spacer.HeightPx = 0;
  EXPECT_FALSE(IsExplicitSpacerCell(spacer));
}

TEST(CellHeuristicsPlainRuns, CopyTextStyle)
{
  THtmlLayoutCell cell;
  cell.FontSize = 18;
  cell.FontFamily = QStringLiteral("Liberation Serif");
  cell.FontColor = 0xFF112233;
  cell.Bold = cell.Underline = cell.NoWrapText = true;
  cell.LetterSpacing = 1.5f;
  cell.LinkHref = QStringLiteral("https://example.test/");
  const THtmlLayoutRun r = BuildPlainCellTextRun(cell, QStringLiteral("hello"));
  EXPECT_EQ(r.Kind, mlrText);
  EXPECT_EQ(r.Text, QStringLiteral("hello"));
  EXPECT_EQ(r.FontSize, 18);
  EXPECT_EQ(r.FontFamily, cell.FontFamily);
  EXPECT_EQ(r.FontColor, cell.FontColor);
  // Italic was never set on the cell, so this also checks that a flag which is off is not switched
  // on by the copy.
  EXPECT_TRUE(r.Bold && r.Underline && r.NoWrapText && !r.Italic);
  EXPECT_EQ(r.LetterSpacing, 1.5f);
  EXPECT_EQ(r.LinkHref, cell.LinkHref);

  THtmlLayoutBlock block;
  block.Italic = true;
  // A block's run takes its link from MetaUrl, where a cell's run takes it from LinkHref.
  block.MetaUrl = QStringLiteral("https://example.test/button");
  const THtmlLayoutRun b = BuildPlainBlockTextRun(block, QStringLiteral("Go"));
  EXPECT_TRUE(b.Italic);
  EXPECT_EQ(b.LinkHref, block.MetaUrl);

  cell.Text = QStringLiteral("first\nsecond\t") + QString(80, u'x');
  // The line break and the tab each become a space. "first second " has 13 characters, so 47 of
  // the 80 x's fit into the 60 of the preview.
  EXPECT_EQ(CellTextPreview(cell), (QStringLiteral("first second ") + QString(80, u'x')).left(60));
  EXPECT_TRUE(IsCacheableNestedHtml(QStringLiteral("<b>x</b>")));
  EXPECT_FALSE(IsCacheableNestedHtml(QStringLiteral("  ")));
  EXPECT_FALSE(IsCacheableNestedHtml(QString(kHtmlCellHtmlMaxChars + 1, u'x')));
}

// ---- Inline metrics ----

float W(const char* AText, float ASize, THtmlFontStyles AStyles = 0, const char* AFamily = "Liberation Sans")
{
  // Expected widths come from the viewer's own measurer, so the tests do not depend on fixed pixel
  // numbers for the font.
  return MeasureTextWidthForViewer(L1(AText), ASize, AStyles, L1(AFamily), 0);
}

TEST(CellHeuristicsInlineMetrics, SegmentsWordsAndSpaces)
{
  const QString font = QStringLiteral("<div style=\"font-family:'Liberation Sans';font-size:16px\">%1</div>");
  struct TCase {
    const char* Name;
    const char* Body;
    const char* Text;
    int Segments;
    float Min;
    float Preferred;
  };
  // Min is the widest piece that cannot break, Preferred is the whole text on one line. "Bold" and
  // " italic" are two segments, with the space measured in the second one. "a" and "bc" differ in
  // size but form one word, so both widths are the sum of the two parts. A no-break space keeps
  // "long" and "word" together in Min. The br turns into a single space.
  const TCase cases[] = {
      {"bold and italic", "<b>Bold</b> <i>italic</i>", "Bold italic", 2, std::max(W("Bold", 16, hfsBold), W("italic", 16, hfsItalic)),
       W("Bold", 16, hfsBold) + W(" italic", 16, hfsItalic)},
      {"word across fonts", "a<span style=\"font-size:20px\">bc</span>", "abc", 2, W("a", 16) + W("bc", 20),
       W("a", 16) + W("bc", 20)},
      {"no-break space joins", "long\u00a0word x", "long\u00a0word x", 1, W("long\u00a0word", 16), W("long\u00a0word x", 16)},
      {"hidden, style and br", "one<span style=\"display:none\">gone</span><style>p{}</style><br>two", "one two", 1,
       std::max(W("one", 16), W("two", 16)), W("one two", 16)},
      // font-size:0 is not a case here: the style engine keeps font sizes at 1 px or more.
      {"white space only", " \n\t ", "", 0, 0, 0},
      {"collapsed white space", "  a \n\t b  ", "a b", 1, W("a", 16), W("a b", 16)},
  };
  for (const TCase& c : cases) {
    QString text;
    const auto segments = CollectInlineIntrinsicTextSegments(font.arg(L1(c.Body)), text);
    EXPECT_EQ(text, L1(c.Text)) << c.Name;
    EXPECT_EQ(int(segments.size()), c.Segments) << c.Name;
    // Starts below zero, so the row that expects 0 fails if the call leaves its outputs alone.
    float mn = -1, pf = -1;
    ExtractIntrinsicInlineHtmlMetrics(font.arg(L1(c.Body)), text, mn, pf);
    EXPECT_NEAR(mn, c.Min, 0.01) << c.Name;
    EXPECT_NEAR(pf, c.Preferred, 0.01) << c.Name;
  }
  // Blank HTML must clear all three outputs and not leave the caller with old values.
  QString text = QStringLiteral("stale");
  float mn = 1, pf = 1;
  ExtractIntrinsicInlineHtmlMetrics(QStringLiteral("   "), text, mn, pf);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(pf, 0);
}

TEST(CellHeuristicsInlineMetrics, ThreadStylesApply)
{
  // The measured span carries no style of its own. The class resolves only through the style sheet
  // this scope holds for the thread, so the scope must be alive during the call.
  THtmlNestingContextScope scope(QStringLiteral("<style>.big{font-size:30px;font-family:'Liberation Sans'}</style>"), 0, nullptr);
  QString text;
  float mn = 0, pf = 0;
  ExtractIntrinsicInlineHtmlMetrics(QStringLiteral("<span class=big>Wide</span>"), text, mn, pf);
  EXPECT_NEAR(mn, W("Wide", 30), 0.01);
}

TEST(CellHeuristicsParagraphHeight, HiddenOverflowLimitsTheLayout)
{
  ResetMeasureCacheForTests();
  THtmlLayoutCell cell;
  THtmlLayoutRun run = TextRun("many words that wrap onto a good number of lines when the cell is narrow enough");
  run.FontSize = 16;
  run.FontFamily = QStringLiteral("Liberation Sans");
  cell.Runs = {run};
  cell.FontSize = 16;
  cell.FontFamily = run.FontFamily;
  cell.HeightPx = 40;
  // Padding takes 10 + 10 of the 40 px height, which leaves 20 px for the text.
  cell.PaddingTop = cell.PaddingBottom = 10;
  const float free = MeasureCellParagraphsHeight(cell, 60);
  // Proves that the text runs to several lines at 60 px. Otherwise the limit tested below would
  // have nothing to cut.
  EXPECT_GT(free, 60);
  cell.OverflowHidden = true;
  const float limited = MeasureCellParagraphsHeight(cell, 60);
  EXPECT_GT(limited, 0);
  // The 20 px left inside the padding, with half a pixel of tolerance.
  EXPECT_LE(limited, 20.5);
  EXPECT_EQ(MeasureCellParagraphsHeight(THtmlLayoutCell(), 100), 0);
}

// A cell measured at one width answers at another from the lines it kept only where those lines
// hold; each answer is the one a fresh measure gives.
TEST(CellHeuristicsParagraphHeight, AnotherWidthAnswersAsAFreshMeasure)
{
  THtmlLayoutCell cell;
  THtmlLayoutRun run = TextRun("short words here");
  run.FontSize = 16;
  run.FontFamily = QStringLiteral("Liberation Sans");
  cell.Runs = {run};
  cell.FontSize = 16;
  cell.FontFamily = run.FontFamily;
  const float one = W("short words here", 16);
  // Empties the measure cache before each call, so no answer can come from a width measured
  // earlier.
  const auto Fresh = [&](float AWidth) {
    ResetMeasureCacheForTests();
    return MeasureCellParagraphsHeight(cell, AWidth);
  };
  // The text needs the width "one" on a single line. It fits at one + 0.5, one + 1, one + 40 and
  // 500, and has to wrap at one - 20 and 60.
  const float kWidths[] = {one + 1, one + 40, one - 20, 60, one + 0.5f, 500};
  std::vector<float> fresh;
  for (const float w : kWidths) fresh.push_back(Fresh(w));
  EXPECT_GT(fresh[3], fresh[0]);  // wrapped at 60 px
  // Drops what the last fresh measure stored. The call at 1000 px then fills the cache with the
  // unwrapped line, and the loop asks the other widths without another reset, so each one may be
  // answered from kept lines.
  ResetMeasureCacheForTests();
  MeasureCellParagraphsHeight(cell, 1000);
  for (size_t i = 0; i < std::size(kWidths); ++i)
    EXPECT_FLOAT_EQ(MeasureCellParagraphsHeight(cell, kWidths[i]), fresh[i]) << kWidths[i];
}

// ---- Nested intrinsic widths ----

class CellHeuristicsNested : public testing::Test {
protected:
  // These caches outlive a single test. Sizes, layouts or widths left by an earlier test would
  // change the results and the counts of log lines and stored values below.
  void SetUp() override
  {
    ResetMeasureCacheForTests();
    ResetImageCacheForTests();
    ClearHtmlLayoutCache();
  }
};

TEST_F(CellHeuristicsNested, ImageTags)
{
  bool changed = false;
  // Makes the 300 x 100 size known without loading an image. The rows with this URL depend on it.
  RegisterImageNaturalSize(QStringLiteral("https://img.test/a.png"), QSizeF(300, 100), changed);
  float pct = 0;
  // Width comes from the natural size: a max-height of 50 on 300 x 100 gives 300 * 50 / 100 = 150.
  // Percent is for images set to 100% width and takes the width attribute, 600, or the smaller
  // max-width, 320. An attribute of 10 is too small to count.
  struct TCase {
    const char* Name;
    const char* Html;
    float Width;
    float Percent;
  } cases[] = {
      {"natural size", "<img src=\"https://img.test/a.png\">", 300, 0},
      {"max-height scales", "<img src=\"https://img.test/a.png\" style=\"max-height:50px\">", 150, 0},
      {"unknown size", "<img src=\"https://img.test/unknown.png\">", 0, 0},
      {"sized images are not measured", "<IMG src=\"https://img.test/a.png\" width=\"40\">", 0, 0},
      {"percent with attribute", "<img style=\"width:100%\" width=\"600\" src=x>", 0, 600},
      {"percent with max-width", "<img style=\"width:100%;max-width:320px\" width=\"600\" src=x>", 0, 320},
      {"small percent image", "<img style=\"width:100%\" width=\"10\" src=x>", 0, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_NEAR(ImgTagsIntrinsicWidth(L1(c.Html), pct), c.Width, 0.01) << c.Name;
    // The same variable goes through all rows, so the last one also proves that the 320 from the
    // row before is overwritten with 0.
    EXPECT_NEAR(pct, c.Percent, 0.01) << c.Name;
  }
  float mn = 0, pf = 0;
  // A lone image cannot break, so its minimum and preferred widths are equal. With an unknown size
  // both are 0, not the floors that text gets.
  ExtractNestedHtmlIntrinsicWidths(QStringLiteral("<img src=\"https://img.test/a.png\">"), mn, pf);
  EXPECT_FLOAT_EQ(mn, 300);
  EXPECT_FLOAT_EQ(pf, 300);
  ExtractNestedHtmlIntrinsicWidths(QStringLiteral("<img src=\"https://img.test/unknown.png\">"), mn, pf);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(pf, 0);
}

TEST_F(CellHeuristicsNested, LongWordCachedPerImageGeneration)
{
  const QString html = QStringLiteral("<p style=\"font-family:'Liberation Sans';font-size:16px\">Donaudampfschifffahrt</p>");
  // Lays out the same HTML first, to take the paragraph's resolved font, margins and chrome for
  // the expected value instead of assuming them.
  const THtmlLayoutBlocksPtr blocks = BuildCachedHtmlLayout(html, 1200, 1200, QString());
  ASSERT_TRUE(blocks && !blocks->isEmpty());
  const THtmlLayoutBlock& p = blocks->first();
  const float expected = MeasureLongestTokenWidth(QStringLiteral("Donaudampfschifffahrt"), std::max(10.0f, p.FontSize), 0,
                                                  p.FontFamily, 0) + BlockHorizontalChrome(p) + p.MarginLeft + p.MarginRight;
  TLogCapture log;
  float mn = 0, pf = 0;
  ExtractNestedHtmlIntrinsicWidths(html, mn, pf);
  // The longest word with its chrome and margins, but never less than 48. The preferred width has
  // a floor of 80 and is never below the minimum.
  EXPECT_NEAR(mn, std::max(48.0f, expected), 0.01);
  EXPECT_GE(pf, std::max(80.0f, mn));
  // This line is written once per real measurement, so its count tells a measured answer from a
  // stored one.
  EXPECT_EQ(log.Count(QStringLiteral("nested-intrinsic result")), 1);
  float mn2 = 0, pf2 = 0;
  ExtractNestedHtmlIntrinsicWidths(html, mn2, pf2);
  EXPECT_EQ(log.Count(QStringLiteral("nested-intrinsic result")), 1) << "answered from the measure table";
  EXPECT_EQ(mn2, mn);
  EXPECT_EQ(pf2, pf);
  float stored = 0;
  // Builds the key by hand from the prefix and the base key at 1200 px. A change to the key's
  // format has to be made here too.
  EXPECT_TRUE(TryGetSharedMeasureValue(QStringLiteral("nested-intrinsic-min-width|") + NestedIntrinsicBaseKey(html, 1200), stored));
  // Answers stored before this step no longer apply, because an image that has arrived since could
  // change the widths. The HTML and its key input are the same as before.
  AdvanceGlobalImageGeneration();
  ExtractNestedHtmlIntrinsicWidths(html, mn2, pf2);
  EXPECT_EQ(log.Count(QStringLiteral("nested-intrinsic result")), 2) << "a new image generation measures again";
}

TEST_F(CellHeuristicsNested, ReentryAndDepth)
{
  const QString html = QStringLiteral("<p>reentrant</p>");
  {
    TLogCapture log;
    // Holds the key that the call below will want for itself, which is the state of a layout that
    // meets its own HTML again further down.
    THtmlNestedGuard guard(hngkIntrinsic, NestedIntrinsicBaseKey(html, NestedIntrinsicCssWidth()));
    float mn = 0, pf = 0;
    ExtractNestedHtmlIntrinsicWidths(html, mn, pf);
    // The inner call gets the bare floors, 48 and 80. They are a stand-by answer, so storing them
    // would hand them to later calls that could have measured properly.
    EXPECT_EQ(mn, 48);
    EXPECT_EQ(pf, 80);
    EXPECT_EQ(log.Count(QStringLiteral("nested-intrinsic reentrant guard hit html=")), 1);
    EXPECT_EQ(SharedMeasureValueCount(), 0) << "a guard hit stores nothing";
  }
  // Held through pointers, so the vector can grow without moving or copying a scope that is open.
  std::vector<std::unique_ptr<THtmlNestedDepthScope>> levels;
  for (int i = 0; i < kHtmlNestedSceneDepthLimit; ++i) levels.push_back(std::make_unique<THtmlNestedDepthScope>(hndkSceneBuild));
  // Not zero, so the zeros expected at the depth limit must have been written by the call.
  float mn = 1, pf = 1;
  ExtractNestedHtmlIntrinsicWidths(html, mn, pf);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(pf, 0);
  // Closes one scope. The depth is now one below the limit, and the same HTML is measured.
  levels.pop_back();
  ExtractNestedHtmlIntrinsicWidths(html, mn, pf);
  EXPECT_GT(pf, 0) << "one level less is measured";
}

TEST_F(CellHeuristicsNested, DeepContainersEnd)
{
  QString html;
  // Ten thousand open containers, each with 4 px of border and padding across. Added up at every
  // level that would be 40000 px, so the bound of 1200 shows that the descent stops early.
  for (int i = 0; i < 10000; ++i) html += QStringLiteral("<div style=\"border:1px solid #000;padding:1px\">");
  html += QStringLiteral("deep");
  float mn = 0, pf = 0;
  ExtractNestedHtmlIntrinsicWidths(html, mn, pf);
  EXPECT_LE(pf, 1200);
  // Every depth scope opened on the way down must be closed again, or later builds on this thread
  // would start with part of their depth used up.
  EXPECT_EQ(ThreadNestedDepth(hndkSceneBuild), 0);
}

TEST_F(CellHeuristicsNested, ContainersAddTheirChromeAndPresentationDamping)
{
  THtmlLayoutBlock box;
  box.Kind = mlbContainer;
  box.NestedHtml = QStringLiteral("<p>Donaudampfschifffahrt and a few more words after it</p>");
  box.PaddingLeft = box.PaddingRight = 10;
  box.BorderWidth = 2;
  float nmn = 0, npf = 0;
  // Measures the inner HTML by itself, so the container's own share can be told apart from it.
  ExtractNestedHtmlIntrinsicWidths(BuildBlockNestedHtml(box), nmn, npf);
  // Without a gap between the two widths the damping below would have nothing to reduce, and the
  // check would pass for any factor.
  ASSERT_GT(npf, nmn);
  float mn = 0, pf = 0;
  BlockIntrinsicWidths(box, mn, pf);
  // The 24 is padding 10 + 10 and border 2 + 2.
  EXPECT_NEAR(mn, nmn + 24, 0.01);
  EXPECT_NEAR(pf, npf + 24, 0.01);
  box.TableIsPresentation = true;
  BlockIntrinsicWidths(box, mn, pf);
  // In a presentation table only three quarters of the span above the minimum count. With 100 and
  // 300 that gives 100 + 0.75 * 200 + 24 = 274, where a plain container would give 324. The
  // minimum is not damped.
  EXPECT_NEAR(pf, nmn + 0.75f * (npf - nmn) + 24, 0.01);
}

TEST(CellHeuristicsShrink, AbsoluteBoxesNarrowToTheirContent)
{
  THtmlLayoutBlock p;
  p.Kind = mlbParagraph;
  p.FontSize = 16;
  p.FontFamily = QStringLiteral("Liberation Sans");
  p.Runs = {TextRun("Short label")};
  float mn = 0, pf = 0;
  BlockIntrinsicWidths(p, mn, pf);
  // Its whole line, no allowance and no floor (Chromium shrinks such a box to 76.5 px).
  EXPECT_NEAR(pf, W("Short label", 16), 0.01);
  THtmlLayoutBlock longer = p;
  longer.Runs = {TextRun("A label long enough to pass the floor")};
  longer.PaddingLeft = longer.PaddingRight = 8;
  float lmn = 0, lpf = 0;
  BlockIntrinsicWidths(longer, lmn, lpf);
  // The 16 is the padding of 8 on each side, added to the full line.
  EXPECT_NEAR(lpf, W("A label long enough to pass the floor", 16) + 16, 0.01);
  // Its longest word, however short ("Short", 38.25 px in Chromium).
  EXPECT_NEAR(mn, MeasureLongestTokenWidth(QStringLiteral("Short label"), 16, 0, p.FontFamily, 0), 0.01);
  // A list item's longest word starts past its margin and the list's indent.
  THtmlLayoutBlock item = p;
  item.Kind = mlbListItem;
  item.ListContentInset = 40;
  item.MarginLeft = 8;
  BlockIntrinsicWidths(item, mn, pf);
  // The 48 is the list inset of 40 and the left margin of 8.
  EXPECT_NEAR(mn, MeasureLongestTokenWidth(QStringLiteral("Short label"), 16, 0, p.FontFamily, 0) + 48, 0.01);
  // Its outside marker hangs in that indent and adds nothing; an inside one takes room on the line.
  const float bare = pf;
  item.ListMarkerText = QStringLiteral("\u2022 ");
  // The marker is also the first run of the item. The measurement must therefore leave that run
  // out for an outside marker, or it would widen the line.
  item.Runs = {TextRun("\u2022 "), TextRun("Short label")};
  BlockIntrinsicWidths(item, mn, pf);
  EXPECT_NEAR(pf, bare, 0.01);
  item.ListMarkerInside = true;
  BlockIntrinsicWidths(item, mn, pf);
  EXPECT_NEAR(pf, bare + W("\u2022 ", 16), 0.5);
  // A bold run is measured bold: its line is wider than the block's regular font gives.
  THtmlLayoutBlock bold = p;
  THtmlLayoutRun heavy = TextRun("Total due");
  heavy.Bold = true;
  bold.Runs = {heavy};
  BlockIntrinsicWidths(bold, mn, pf);
  EXPECT_NEAR(pf, W("Total due", 16, hfsBold), 0.01);
  EXPECT_GT(pf, W("Total due", 16) + 1);
  // Measures the first paragraph again, since pf still holds the width of the bold line.
  BlockIntrinsicWidths(p, mn, pf);
  // The result is the smaller of the offered width and the content's preferred width: the content
  // decides at 600, the offer at 50.
  EXPECT_NEAR(ShrinkToIntrinsicWidth(p, 600), pf, 0.01);
  EXPECT_NEAR(ShrinkToIntrinsicWidth(p, 50), 50, 0.01);
  // Each row gives a reason not to shrink, and the offered width comes back exactly. A block
  // pinned on both sides has its width fixed by the pins, and one without content has nothing to
  // shrink to.
  struct TCase {
    const char* Name;
    std::function<void(THtmlLayoutBlock&)> Change;
  } unchanged[] = {
      {"explicit width", [](THtmlLayoutBlock& b) { b.WidthPercent = 50; }},
      {"table row", [](THtmlLayoutBlock& b) { b.Kind = mlbTableRow; }},
      {"pinned left and right", [](THtmlLayoutBlock& b) { b.HasPositionLeft = b.HasPositionRight = true; }},
      {"no content", [](THtmlLayoutBlock& b) { b.Runs.clear(); }},
  };
  for (const TCase& c : unchanged) {
    THtmlLayoutBlock b = p;
    c.Change(b);
    EXPECT_EQ(ShrinkToIntrinsicWidth(b, 600), 600) << c.Name;
  }
  THtmlLayoutBlock button;
  button.Kind = mlbButton;
  button.MetaText = QStringLiteral("Sign up today");
  button.FontSize = 16;
  button.FontFamily = p.FontFamily;
  button.PaddingLeft = button.PaddingRight = 10;
  BlockIntrinsicWidths(button, mn, pf);
  // The label's line, 20 px of padding and an allowance of 6 px that the paragraphs above do not
  // get.
  EXPECT_NEAR(pf, W("Sign up today", 16) + 20 + 6, 0.01);
  // A maximum width caps the preferred width after padding and allowance are added, so the result
  // is exactly 90.
  button.MaxWidthPx = 90;
  BlockIntrinsicWidths(button, mn, pf);
  EXPECT_EQ(pf, 90);
  // The runs are joined, the outer white space is trimmed and the blanks between a and b shrink to
  // one space.
  EXPECT_EQ(RunsPlainText({TextRun(" a "), TextRun("  "), TextRun("b")}), QStringLiteral("a b"));
}

}  // namespace

namespace {

// Follows the shrinking through the scene builder, where the tests above call the width functions
// directly.
TEST(CellHeuristicsShrink, SceneNarrowsAnAbsoluteBlockWithoutKernelBox)
{
  THtmlLayoutBlock p;
  p.Kind = mlbParagraph;
  p.FontSize = 16;
  p.FontFamily = QStringLiteral("Liberation Sans");
  THtmlLayoutRun run = TextRun("Badge");
  run.FontSize = 16;
  run.FontFamily = p.FontFamily;
  p.Runs = {run};
  // Absolute with only the left side set, so nothing fixes the width and the block may narrow to
  // its content.
  p.PositionKind = mpAbsolute;
  p.HasPositionLeft = true;
  p.PositionLeftPx = 10;
  float mn = 0, pf = 0;
  BlockIntrinsicWidths(p, mn, pf);
  const auto itemWidth = [](const THtmlLayoutBlock& B) {
    QList<THtmlPaintItem> items;
    // The kernel is empty and offers no box for the block, so the width must come from the block's
    // own content or its pins. Without any item the lambda returns -1, which fails both checks
    // below.
    BuildSceneItems({B}, 600, true, nullptr, THtmlLayoutKernel(), items);
    return items.isEmpty() ? -1.0 : items.first().Rect.width();
  };
  EXPECT_NEAR(itemWidth(p), pf, 0.5);
  THtmlLayoutBlock pinned = p;
  pinned.HasPositionRight = true;
  pinned.PositionRightPx = 10;
  // The offered 600 less 10 on each side.
  EXPECT_NEAR(itemWidth(pinned), 580, 0.5) << "pinned on both sides keeps the offered width";
}

}  // namespace
