// Intrinsic widths of table-cell contents judged by headless Chromium: each content (text,
// inline HTML, images, nested tables, nested builder HTML, whole cells) is measured in the page
// on a wrapper with width:min-content and one with width:max-content; our minimum and preferred
// widths of the same content (inline HTML from its styled text, nested HTML from its layout, a
// cell through the kernel's cell intrinsic widths) must lie within 1 px of them. The fixed list
// must match fully; the cases where the mail-tuned rules differ on purpose are printed with
// their gap, and the figure over all cases is printed.
#include "html/kernel/FvHtml.Kernel.TableIntrinsic.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.CellHeuristics.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QImage>
#include <QSizeF>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const char* const kStyle = "<style>body{margin:0;font-family:'Liberation Sans';font-size:16px;line-height:20px}"
                           " .w{display:block} .min{width:min-content} .max{width:max-content}"
                           " p{margin:0}</style>";

// A 1 x 1 GIF; sized by the HTML.
constexpr const char* kGif = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";

enum TRoutine { trInline, trNested, trCell };

struct TCase {
  const char* Name;
  TRoutine Routine;
  const char* Content;  // %1 stands for the 120 x 40 image, %2 for the 1 x 1 one
  bool Fixed;           // must match fully
  const char* Why;      // for the others: the rule that differs on purpose
  bool MinFixed = false;  // of the others, those whose minimum must match
};

// Inline HTML is measured from its styled text, nested HTML from its layout, and a whole cell
// through the kernel's cell intrinsic widths (which add the cell allowances).
const TCase kCases[] = {
    {"Word", trInline, "Folvane", true, ""},
    {"Sentence", trInline, "A longer sentence with several words to measure", true, ""},
    {"LongWord", trInline, "Donaudampfschifffahrtsgesellschaft and more", true, ""},
    {"Bold", trInline, "<b>Bold words in a row</b>", true, ""},
    {"Italic", trInline, "<i>italic words as well</i>", true, ""},
    {"SizeChangeInAWord", trInline, "pre<span style=\"font-size:24px\">FIX</span>ed words", true, ""},
    {"MixedSizes", trInline, "small <span style=\"font-size:24px\">Large words</span> end", false,
     "a collapsed space takes the font of the text after it"},
    {"Link", trInline, "<a href=\"https://example.test/\">Read the whole story</a> today", true, ""},
    {"NoBreakSpace", trInline, "keep&nbsp;together&nbsp;please and free", true, ""},
    {"JoinedSpans", trInline, "<span>one</span><span style=\"font-weight:bold\">two</span> three", true, ""},
    {"Uppercase", trInline, "<span style=\"text-transform:uppercase\">shout these words</span>", true, ""},
    {"LetterSpacing", trInline, "<span style=\"letter-spacing:2px\">spaced out</span>", true, ""},
    {"LineBreak", trInline, "first line<br>second longer line", false,
     "inline text is measured on one line, line breaks included"},
    {"ZeroFont", trInline, "visible <span style=\"font-size:0\">hidden</span>", false,
     "the style engine keeps font sizes at 1 px or more"},
    {"NaturalImage", trNested, "<img src=\"%1\">", true, ""},
    {"NaturalImageMaxHeight", trNested, "<img src=\"%1\" style=\"max-height:20px\">", false,
     "nested HTML wants at least 80 px"},
    {"NaturalImages", trNested, "<p><img src=\"%1\"></p><p><img src=\"%1\" style=\"max-height:30px\"></p>", true, ""},
    {"PercentImage", trNested, "<img src=\"%2\" width=\"300\" style=\"width:100%;max-width:250px\">", false,
     "a percent-wide image counts with its pixel width for both widths"},
    {"NestedParagraph", trNested, "<p>Some paragraph text in a nested block</p>", false,
     "nested text blocks add 16 px to their preferred width", true},
    // A nested list's longest word starts at the list's indent (python's index pages).
    {"NestedListIndent", trNested,
     "<ul style=\"margin:0;padding-left:16px;list-style:none\"><li>entry<ul style=\"margin:0;padding-left:24px\">"
     "<li>(Donaudampfschifffahrtsgesellschaft method)</li></ul></li></ul>",
     false, "nested text blocks add 16 px to their preferred width", true},
    {"NestedTable", trNested, "<table><tr><td>abc</td><td>defgh ijk</td></tr></table>", false,
     "nested tables take the table group metrics with their mail allowances"},
    {"NestedTableWide", trNested,
     "<table cellspacing=\"0\" cellpadding=\"0\"><tr><td>first column text</td><td>second</td></tr>"
     "<tr><td>x</td><td>Donaudampfschifffahrt</td></tr></table>",
     false, "nested tables take the table group metrics with their mail allowances"},
    {"BuilderColumns", trNested,
     "<div class=\"mj-column-per-50\" style=\"display:inline-block;width:200px\">a</div>"
     "<div class=\"mj-column-per-50\" style=\"display:inline-block;width:200px\">b</div>",
     false, "builder columns are summarised block by block (declared widths of text blocks are not read), not laid out in a row"},
    {"FixedDiv", trNested, "<div style=\"width:300px\">x</div>", false, "declared widths of text blocks are not read"},
    {"CellText", trCell, "A longer sentence with several words to measure", true, ""},
    {"CellSizedImage", trCell, "<img src=\"%2\" width=\"120\" height=\"40\">", false,
     "a cell's image may shrink to 48 px, as mail images do"},
    {"CellTwoImages", trCell, "<img src=\"%2\" width=\"90\" height=\"30\"><img src=\"%2\" width=\"60\" height=\"30\">",
     false, "images of one cell are pieces of their own, with the cell allowances"},
};

QString gNaturalImage;

QString Content(const TCase& C)
{
  return QString::fromUtf8(C.Content).replace(QStringLiteral("%1"), gNaturalImage).replace(QStringLiteral("%2"), QString::fromLatin1(kGif));
}

bool OurWidths(const TCase& C, float& AMin, float& APreferred)
{
  THtmlNestingContextScope scope(QString::fromUtf8(kStyle), 1200, nullptr);
  if (C.Routine == trInline) {
    QString text;
    ExtractIntrinsicInlineHtmlMetrics(QStringLiteral("<div>") + Content(C) + QStringLiteral("</div>"), text, AMin, APreferred);
    return true;
  }
  if (C.Routine == trNested) {
    ExtractNestedHtmlIntrinsicWidths(Content(C), AMin, APreferred);
    return true;
  }
  const QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + QString::fromUtf8(kStyle) +
                       QStringLiteral("</head><body><table cellspacing=\"0\" cellpadding=\"0\"><tr><td>") + Content(C) +
                       QStringLiteral("</td></tr></table></body></html>");
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(html, 1200, 0, QString()))
    if (b.Kind == mlbTableRow && !b.CellItems.isEmpty()) {
      ComputeCellIntrinsicWidths(SharedTableIntrinsicContext(), b.CellItems.first(), 1200, AMin, APreferred);
      return true;
    }
  return false;
}

const char* const kScript = R"JS(
document.querySelectorAll('.w').forEach((el) => {
  fvOut.push([el.dataset.i, el.classList.contains('min') ? 'min' : 'max', el.getBoundingClientRect().width].join('\t'));
});
)JS";

TEST(SceneIntrinsicWidthsOracle, CellContentWidthsMatchChromiumMinAndMaxContent)
{
  FV_REQUIRE_TOOL("chromium");
  ResetMeasureCacheForTests();
  ResetImageCacheForTests();
  ClearHtmlLayoutCache();
  // An image whose natural size both sides know: a 120 x 40 PNG as a data URL.
  QImage image(120, 40, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  gNaturalImage = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
  bool changed = false;
  RegisterImageNaturalSize(gNaturalImage, QSizeF(120, 40), changed);
  QString body = QString::fromUtf8(kStyle);
  const int count = int(std::size(kCases));
  for (int i = 0; i < count; ++i)
    for (const char* kind : {"min", "max"})
      body += QStringLiteral("<div class=\"w %1\" data-i=\"%2\">").arg(QString::fromLatin1(kind)).arg(i) + Content(kCases[i]) +
              QStringLiteral("</div>");
  const QStringList lines = FvTestChromiumRun(body, QString::fromUtf8(kScript), 1200);
  ASSERT_FALSE(lines.isEmpty()) << "chromium gave no answer";
  std::vector<double> theirMin(size_t(count), -1), theirMax(size_t(count), -1);
  for (const QString& l : lines) {
    const QStringList f = l.split(u'\t');
    ASSERT_EQ(f.size(), 3) << l.toStdString();
    const int i = f[0].toInt();
    ASSERT_TRUE(i >= 0 && i < count);
    (f[1] == u"min" ? theirMin : theirMax)[size_t(i)] = f[2].toDouble();
  }
  int widths = 0, matched = 0, fixedWidths = 0, fixedMatched = 0;
  for (int i = 0; i < count; ++i) {
    const TCase& c = kCases[i];
    float mn = 0, pf = 0;
    ASSERT_TRUE(OurWidths(c, mn, pf)) << c.Name << ": no table row";
    ASSERT_GE(theirMin[size_t(i)], 0) << c.Name;
    ASSERT_GE(theirMax[size_t(i)], 0) << c.Name;
    const double gapMin = mn - theirMin[size_t(i)], gapMax = pf - theirMax[size_t(i)];
    const int ok = (std::fabs(gapMin) <= 1 ? 1 : 0) + (std::fabs(gapMax) <= 1 ? 1 : 0);
    widths += 2;
    matched += ok;
    if (c.Fixed) {
      fixedWidths += 2;
      fixedMatched += ok;
      EXPECT_NEAR(mn, theirMin[size_t(i)], 1.0) << c.Name << ": minimum";
      EXPECT_NEAR(pf, theirMax[size_t(i)], 1.0) << c.Name << ": preferred";
    } else {
      if (c.MinFixed) {
        EXPECT_NEAR(mn, theirMin[size_t(i)], 1.0) << c.Name << ": minimum";
      }
      std::printf("  intended difference %s: min %.1f (Chromium %.1f, gap %+.1f), preferred %.1f (Chromium %.1f, gap %+.1f): %s\n",
                  c.Name, mn, theirMin[size_t(i)], gapMin, pf, theirMax[size_t(i)], gapMax, c.Why);
    }
  }
  std::printf("intrinsic widths against Chromium: %d of %d widths within 1 px (%.1f %%); fixed list %d of %d\n", matched,
              widths, widths ? 100.0 * matched / widths : 0.0, fixedMatched, fixedWidths);
}

}  // namespace
