// The URL an image loads: srcset candidates, sizes slots, picture sources and lazy-loading
// attributes; and, where Chromium's choice at device pixel ratio 1 is the same rule, Chromium's
// currentSrc.
#include "html/dom/FvHtml.Parser.h"
#include "html/layout/FvHtml.ImageCandidates.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "platform/testing/FvTestUtil.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct TSrcsetCase {
  const char* Name;
  const char* Srcset;
  float Target;
  const char* Expected;
};
const TSrcsetCase kSrcsets[] = {
    {"SmallestWideEnough", "a.png 300w, b.png 600w, c.png 1200w", 500, "b.png"},
    {"WidestWhenAllSmaller", "a.png 300w, b.png 600w, c.png 1200w", 1500, "c.png"},
    {"NarrowestWithoutTarget", "a.png 300w, b.png 600w, c.png 1200w", 0, "a.png"},
    {"OneXWins", "a.png 2x, b.png 1x", 0, "b.png"},
    {"EqualScoresKeepFirst", "a.png 0.5x, b.png 1.5x", 0, "a.png"},
    {"NoDescriptorIsOneX", "a.png, b.png 2x", 0, "a.png"},
    {"DensityBeatsWidthWithoutTarget", "w.png 100w, d.png 1x", 0, "d.png"},
    {"QuotedUrl", "\"q.png\" 1x", 0, "q.png"},
    {"LineBreakInUrl", "l\nong.png 1x", 0, "long.png"},
    {"Empty", " , ,", 0, ""},
    {"CommaInsideUrl", "a,b.png 1x, c.png 2x", 0, "a,b.png"},
    {"DataUrlKeepsItsComma", "data:image/png;base64,QUJD 2x, data:image/gif;base64,R0lG 1x", 0, "data:image/gif;base64,R0lG"},
    {"TabBeforeDescriptor", "a.png\t2x, b.png\t1x", 0, "b.png"},
    {"TrailingCommasEndUrl", "a.png,,, b.png 2x", 0, "a.png"},
    {"CommaInParenthesesStaysInDescriptor", "a.png 100w (x, y), b.png 200w", 150, "b.png"},
};
class SrcsetTest : public testing::TestWithParam<TSrcsetCase> {};
TEST_P(SrcsetTest, Choice)
{
  EXPECT_EQ(ChooseSrcsetCandidate(QString::fromUtf8(GetParam().Srcset), GetParam().Target), QString::fromUtf8(GetParam().Expected));
}
INSTANTIATE_TEST_SUITE_P(Layout, SrcsetTest, testing::ValuesIn(kSrcsets), [](const auto& I) { return std::string(I.param.Name); });

TEST(ImageCandidates, SizesSlots)
{
  EXPECT_FLOAT_EQ(SizesSlotWidth(QStringLiteral("(max-width: 600px) 100vw, 50vw"), 600), 300);
  EXPECT_FLOAT_EQ(SizesSlotWidth(QStringLiteral("calc(100vw - 20px)"), 600), 0);
  EXPECT_FLOAT_EQ(SizesSlotWidth(QStringLiteral("480px"), 600), 480);
  EXPECT_FLOAT_EQ(SizesSlotWidth(QStringLiteral("small"), 600), 0);
  EXPECT_FLOAT_EQ(SizesSlotWidth(QStringLiteral("50vw"), 100), 160);
  EXPECT_FLOAT_EQ(SizesSlotWidth(QStringLiteral("  "), 600), 0);
  EXPECT_EQ(NumericPrefix(u"1.5x"), QStringLiteral("1.5"));
  EXPECT_EQ(NumericPrefix(u"100vw"), QStringLiteral("100"));
}

const THtmlNode* Find(const THtmlNode* ANode, QStringView ATag)
{
  if (ANode->Kind == hnElement && ANode->TagName == ATag) return ANode;
  for (const auto& c : ANode->Children)
    if (const THtmlNode* f = Find(c.get(), ATag)) return f;
  return nullptr;
}

struct TElementCase {
  const char* Name;
  const char* Html;
  const char16_t* Tag;
  const char* Expected;
};
const TElementCase kElements[] = {
    {"DataSrcOnly", "<img data-src='lazy.png'>", u"img", "lazy.png"},
    {"DataSrcBeforeSrc", "<img data-src='lazy.png' src='x.png'>", u"img", "lazy.png"},
    {"BlankSrcsetFallsToSrc", "<img srcset=' ' src='x.png'>", u"img", "x.png"},
    {"SizesGiveTheTarget", "<img sizes='300px' srcset='a.png 200w, b.png 400w'>", u"img", "b.png"},
    {"PictureSourceWins", "<picture><source srcset='s.png 1x'><img src='i.png'></picture>", u"img", "s.png"},
    {"PictureWithoutSourcesUsesItsOwn", "<picture><source media='print'><img src='i.png'></picture>", u"picture", ""},
    {"PictureTargetFromImgWidth", "<picture><source srcset='a.png 100w, b.png 500w'><img width=300></picture>", u"picture", "b.png"},
};
class ImageElementTest : public testing::TestWithParam<TElementCase> {};
TEST_P(ImageElementTest, Url)
{
  const auto root = ParseHtmlTree(QString::fromUtf8(GetParam().Html));
  EXPECT_EQ(ChooseImageSourceUrl(Find(root.get(), GetParam().Tag), 0), QString::fromUtf8(GetParam().Expected));
}
INSTANTIATE_TEST_SUITE_P(Layout, ImageElementTest, testing::ValuesIn(kElements), [](const auto& I) { return std::string(I.param.Name); });

// An inline svg becomes a picture of its markup; more markup than the cap draws nothing, also
// when one text node alone carries it past.
TEST(ImageCandidates, InlineSvgMarkupIsCapped)
{
  const auto small = ParseHtmlTree(QStringLiteral("<svg width=10 height=10><circle r='4'/></svg>"));
  const QString url = InlineSvgImageUrl(Find(small.get(), u"svg"));
  ASSERT_TRUE(url.startsWith(QStringLiteral("data:image/svg+xml;base64,"))) << url.left(60).toStdString();
  const QByteArray xml = QByteArray::fromBase64(url.mid(url.indexOf(u',') + 1).toLatin1());
  EXPECT_TRUE(xml.contains("xmlns=\"http://www.w3.org/2000/svg\"")) << xml.constData();
  EXPECT_TRUE(xml.contains("<circle")) << xml.constData();
  const auto huge = ParseHtmlTree(QStringLiteral("<svg width=10 height=10><text>") + QString(600 * 1024, u'x') +
                                  QStringLiteral("</text></svg>"));
  EXPECT_TRUE(InlineSvgImageUrl(Find(huge.get(), u"svg")).isEmpty());
}

// The picture is a document of its own: currentColor becomes the colour the page gives an
// element (or a color attribute inside sets for its subtree), and the page's fill and stroke go
// where a rule of the page sets them, over the element's own attributes.
TEST(ImageCandidates, InlineSvgTakesThePagesPaint)
{
  const auto root = ParseHtmlTree(QStringLiteral(
      "<svg width=10 height=10 fill='currentColor'><rect style='stroke:CurrentColor'/><g color='#00ff00'>"
      "<circle fill='currentcolor'/></g><path fill='currentColor'/><line class='r' stroke='blue'/><ellipse fill='#123456'/></svg>"));
  const THtmlNode* svg = Find(root.get(), u"svg");
  auto markup = [](const QString& AUrl) { return QByteArray::fromBase64(AUrl.mid(AUrl.indexOf(u',') + 1).toLatin1()); };
  // The page's rules, by element: a stroke on the line of class r; the rest inherits.
  const THtmlSvgPaintOf paintOf = [](const THtmlNode* AElement, const THtmlSvgPaint& AParent) {
    THtmlSvgPaint p = AParent;
    if (AElement->Attr(u"class") == u"r") p.Stroke = QStringLiteral("#ff8800");
    return p;
  };
  const QByteArray xml = markup(InlineSvgImageUrl(svg, THtmlSvgPaint{QString(), QString(), QStringLiteral("#c00000")}, paintOf));
  EXPECT_FALSE(xml.contains("urrent")) << xml.constData();
  EXPECT_TRUE(xml.contains("height=\"10\" fill=\"#c00000\">")) << xml.constData();
  EXPECT_TRUE(xml.contains("style=\"stroke:#c00000\"")) << xml.constData();
  EXPECT_TRUE(xml.contains("<circle fill=\"#00ff00\"")) << xml.constData();
  EXPECT_TRUE(xml.contains("<path fill=\"#c00000\"")) << xml.constData();
  EXPECT_TRUE(xml.contains("<line class=\"r\" stroke=\"#ff8800\">")) << xml.constData();
  // Inherited paint leaves an element's own attribute to it; a rule on the svg element (or
  // above it in the page) goes on the root.
  EXPECT_TRUE(xml.contains("<ellipse fill=\"#123456\"")) << xml.constData();
  const QByteArray green = markup(InlineSvgImageUrl(svg, THtmlSvgPaint{QStringLiteral("green"), QString(), QString()}, paintOf));
  EXPECT_TRUE(green.contains("height=\"10\" fill=\"green\">")) << green.constData();
  EXPECT_TRUE(green.contains("<ellipse fill=\"#123456\"")) << green.constData();
  // Without the page the markup stays as written.
  EXPECT_TRUE(markup(InlineSvgImageUrl(svg)).contains("fill=\"currentColor\""));
}

// Every image alone in its div, widths fixed so the slot is the target: srcset, sizes, picture
// sources with and without media and type, lazy loading (also below the fold) and the lazy
// loaders' data-src. Chromium resolves the URLs against the page; only the names compare.
const char* const kChromiumImages = R"HTML(
  <div><img id=i1 width=500 srcset="a1.png 300w, b1.png 600w, c1.png 1200w" sizes="500px"></div>
  <div><img id=i2 width=1500 srcset="a2.png 300w, b2.png 600w, c2.png 1200w" sizes="1500px"></div>
  <div><img id=i3 srcset="a3.png 2x, b3.png 1x"></div>
  <div><img id=i4 srcset="a4.png 2x" src="b4.png"></div>
  <div><picture><source srcset="s5.png 1x, t5.png 2x"><img id=i5 src="i5.png"></picture></div>
  <div><img id=i6 width=300 srcset="a6.png 200w, b6.png 320w" sizes="300px"></div>
  <div><picture><source media="(max-width: 100px)" srcset="m7.png"><img id=i7 src="i7.png"></picture></div>
  <div><picture><source media="(min-width: 1px)" srcset="m8.png"><img id=i8 src="i8.png"></picture></div>
  <div><picture><source type="image/x-none" srcset="t9.png"><source srcset="u9.png"><img id=i9 src="i9.png"></picture></div>
  <div><img id=i10 loading=lazy src="l10.png"></div>
  <div><img id=i11 loading=lazy width=500 srcset="a11.png 300w, b11.png 600w" sizes="500px"></div>
  <div><img id=i12 data-src="d12.png"></div>
  <div><img id=i13 data-src="d13.png" src="p13.png"></div>
  <div style="margin-top:3000px"><img id=i14 loading=lazy src="l14.png"></div>)HTML";

// Where our choice differs from Chromium's on purpose: the images that differ and what each
// side loads (a difference that goes away fails until its row is dropped).
struct TImageDifference {
  const char* Id;
  const char* Ours;
  const char* Chromium;
  const char* Why;
};
const TImageDifference kImageDifferences[] = {
    {"i4", "a4.png", "b4.png", "src joins the candidates in browsers as 1x; here it is only the fallback when the lists offer nothing, "
                               "as mail HTML puts a low-resolution placeholder there"},
    {"i7", "m7.png", "i7.png", "a source's media is not read: the first source that offers a URL is taken"},
    {"i9", "t9.png", "u9.png", "a source's type is not read: the first source that offers a URL is taken"},
    {"i12", "d12.png", "", "data-src is the URL lazy-loading scripts would put in src, and no script runs"},
    {"i13", "d13.png", "p13.png", "data-src goes before src, which such markup fills with a placeholder"},
};

TEST(ImageCandidatesChromium, CurrentSrcAtDensityOne)
{
  FV_REQUIRE_TOOL("chromium");
  // currentSrc is chosen after the script of the page has run, so the answer is written when
  // the page has loaded (the images fail to load, which ends their part of loading too).
  const QString dir = FvTestTempDir();
  const QString page = dir + QStringLiteral("/images.html");
  ASSERT_TRUE(FvTestWriteFile(page, (QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") +
                                     QString::fromUtf8(kChromiumImages) +
                                     QStringLiteral("<script>addEventListener('load', () => { const p = document.createElement('pre'); p.id = 'fvout';"
                                                    " p.textContent = [...document.images].map(i => i.id + '|' + i.currentSrc.split('/').pop()).join(' ');"
                                                    " document.body.appendChild(p); });</script></body></html>"))
                                        .toUtf8()));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("chromium"),
                                        {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                         QStringLiteral("--force-device-scale-factor=1"), QStringLiteral("--window-size=800,900"),
                                         QStringLiteral("--user-data-dir=") + dir + QStringLiteral("/chromium-profile"),
                                         QStringLiteral("--dump-dom"), QUrl::fromLocalFile(page).toString()});
  const QString dom = QString::fromUtf8(r.Stdout);
  const qsizetype open = dom.indexOf(QStringLiteral("<pre id=\"fvout\">"));
  ASSERT_GE(open, 0) << r.Stderr.toStdString();
  const QStringList chromium = dom.mid(open + 16, dom.indexOf(QStringLiteral("</pre>"), open) - open - 16).split(u' ', Qt::SkipEmptyParts);
  const auto root = ParseHtmlTree(QString::fromUtf8(kChromiumImages));
  ASSERT_EQ(chromium.size(), 14);
  int differing = 0;
  for (const QString& line : chromium) {
    const QString id = line.section(u'|', 0, 0);
    const THtmlNode* img = nullptr;
    std::function<void(const THtmlNode*)> find = [&](const THtmlNode* n) {
      if (n->Kind == hnElement && n->Attr(u"id") == id) img = n;
      for (const auto& c : n->Children) find(c.get());
    };
    find(root.get());
    ASSERT_TRUE(img) << id.toStdString();
    bool ok = false;
    const float width = img->Attr(u"width").toFloat(&ok);
    const std::string ours = ChooseImageSourceUrl(img, ok ? width : 0).toStdString();
    const std::string theirs = line.section(u'|', 1).toStdString();
    const auto difference = std::find_if(std::begin(kImageDifferences), std::end(kImageDifferences),
                                         [&](const TImageDifference& D) { return id == QLatin1String(D.Id); });
    if (difference == std::end(kImageDifferences)) {
      EXPECT_EQ(ours, theirs) << id.toStdString();
      continue;
    }
    EXPECT_EQ(ours, difference->Ours) << id.toStdString();
    EXPECT_EQ(theirs, difference->Chromium) << id.toStdString();
    std::printf("intended difference, %s: ours \"%s\", chromium \"%s\" (%s)\n", difference->Id, ours.c_str(), theirs.c_str(), difference->Why);
    ++differing;
  }
  EXPECT_EQ(differing, int(std::size(kImageDifferences)));
}

TEST(ImageCandidates, WalkerUsesTheChoice)
{
  const auto blocks = BuildHtmlLayout(QStringLiteral("<div><img width=500 srcset='a.png 300w, b.png 600w'></div>"), 800, 0, QString());
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].Kind, mlbImage);
  EXPECT_EQ(blocks[0].MetaUrl, QStringLiteral("b.png"));
}

}  // namespace
