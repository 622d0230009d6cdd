// List items judged by headless Chromium: the page is printed to PDF at its own width and
// pdftotext -bbox reads where every word and every number marker stands. Ours come from the
// paint scene's text tokens. Each word's left edge must lie within 2 px of Chromium's and on
// the same line: outside markers stand in the list's padding and take no room from the line,
// wrapped lines start at the content edge, nested lists are inset by each list's padding, and
// inside markers stay in the line, wherever their position comes from (attribute, rule, class,
// shorthand, inheritance). Some cases also judge each word's top: an outside marker stands on
// the first line of an item's first block (past empty blocks before it), and blocks inside one
// item keep their margins. (Symbol markers are drawn as shapes by Chromium, so pdftotext does not read them; ours are
// skipped too.)
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/scene/FvHtml.Scene.TextItem.h"
#include "platform/testing/FvTestUtil.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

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
    {"EmptyBlockFirst", 400,
     "<ol start='61'><li><div></div>emptyfirst</li><li><div></div><div>twoblocks</div></li><li><p></p>afterpara</li><li>last</li></ol>",
     ".case p{margin:1em 0}", true},
    // Floats opening items stand on the items' first lines; the number hangs before the content
    // edge, left of a float of the item's own, but beside an earlier item's float.
    {"FloatsOpeningItems", 400,
     "<ol start='3'><li><span style='float:left;width:72px;padding-right:8px'>floatword</span>besidefloat words that wrap along the "
     "line</li><li><img style='float:left;width:40px;height:30px' src='data:image/gif;base64,R0lGODlhAQABAAAAACw='>"
     "besidepicture</li><li><span style='float:right;width:80px'>rightfloat</span>leftwords</li></ol>",
     "", true},
    // Right to left the list's padding is on the right, whether the direction comes from the dir
    // attribute, a rule, the style attribute or the parent; author paddings keep their own sides.
    {"RightToLeftPadding", 400,
     "<ul dir='rtl' style='list-style:none'><li>rtlword wraps along the line to its end and further on</li></ul>"
     "<div dir='rtl'><ol style='list-style:none'><li>inherited</li></ol></div>"
     "<ul dir='rtl' style='list-style:none;padding-left:10px'><li>leftpad</li></ul>"
     "<ul style='list-style:none;direction:rtl'><li>styleword</li></ul>"
     "<ol class='rtl' style='list-style:none'><li>ruleword</li></ol>"
     "<ul style='list-style:none;direction:rtl;padding-left:10px'><li>cssleftpad</li></ul>"
     "<ul class='rtl' style='list-style:none;padding-right:8px'><li>rightpad</li></ul>"
     "<div class='rtl'><ul style='list-style:none'><li>cssheir</li></ul></div>"
     "<ul dir='rtl' style='list-style:none;direction:ltr'><li>backltr</li></ul>"
     "<ol class='rtl' style='list-style:none;padding-right:revert'><li>reverted</li></ol>",
     ".rtl{direction:rtl}"},
    // Right to left an outside number stands in the padding on the right and the words end at the
    // content edge, whether the direction comes from the attribute, a rule or the parent.
    {"RightToLeftNumbers", 400,
     "<ol dir='rtl' start='3'><li>rtlnumber wraps along the line to its end and further on</li><li>next</li></ol>"
     "<ol class='rtl' start='7'><li>rulenumber</li></ol><div dir='rtl'><ol start='12'><li>heirnumber</li></ol></div>"
     "<ol dir='rtl' start='9' style='padding-inline-start:60px'><li>logicalpad</li></ol>",
     ".rtl{direction:rtl}"},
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

// Each of Chromium's words against ours in order: the count within 2 px and on the same line
// (and of the same top, where the case asks); misses described.
int JudgeWords(const TListCase& ACase, const std::vector<TWord>& ATheirs, const std::vector<TWord>& AOurs, QStringList& AMisses)
{
  size_t k = 0;
  int matched = 0;
  for (const TWord& w : ATheirs) {
    QString made;
    const size_t first = k;
    while (k < AOurs.size() && made.size() < w.Text.size()) made += AOurs[k++].Text;
    if (made != w.Text) {
      AMisses << QStringLiteral("'%1': ours '%2', alignment lost").arg(w.Text, made);
      break;
    }
    // Lines and tops counted from each side's first word; tops only where the case asks.
    const int ourLine = int(std::lround((AOurs[first].Top - AOurs.front().Top) / kLine));
    const int theirLine = int(std::lround((w.Top - ATheirs.front().Top) / kLine));
    const double ourTop = AOurs[first].Top - AOurs.front().Top, theirTop = w.Top - ATheirs.front().Top;
    const bool ok =
        ourLine == theirLine && std::fabs(AOurs[first].Left - w.Left) <= 2 && (!ACase.Tops || std::fabs(ourTop - theirTop) <= 2);
    matched += ok;
    if (!ok)
      AMisses << QStringLiteral("'%1': ours line %2 x %3 y %4, chromium line %5 x %6 y %7")
                     .arg(w.Text)
                     .arg(ourLine)
                     .arg(AOurs[first].Left, 0, 'f', 1)
                     .arg(ourTop, 0, 'f', 1)
                     .arg(theirLine)
                     .arg(w.Left, 0, 'f', 1)
                     .arg(theirTop, 0, 'f', 1);
  }
  return matched;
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
    const int caseMatched = JudgeWords(c, theirs, ours, misses);
    words += int(theirs.size());
    matched += caseMatched;
    std::printf("%-22s %d/%zu words within 2 px\n", c.Name, caseMatched, theirs.size());
    for (const QString& m : misses) std::printf("    %s\n", qPrintable(m));
    EXPECT_TRUE(misses.isEmpty()) << c.Name << ": " << misses.join(QStringLiteral("; ")).toStdString();
  }
  std::printf("list words and number markers within 2 px of chromium: %d/%d\n", matched, words);
}

// Marker images: a red square as a data URI, a tall blue bar as a file beside the page and
// lime linear gradients, which have no size of their own. Chromium's boxes are read from a
// screenshot (the pixels of each colour, one box per band of rows), ours from the scene's image
// tokens, and the gradients from our painting of the scene; the words are judged as above. An
// image that does not load leaves the list-style-type marker, or none without a type.
struct TImageCase {
  TListCase Case;
  int Red = 0, Blue = 0, Lime = 0;  // marker images of each colour Chromium draws
};

// Our gradient markers as painted: each text item of the scene drawn on a white page.
QImage PaintedScene(const THtmlPaintScene& AScene, int AWidth)
{
  QImage page(AWidth, 600, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  const std::unique_ptr<IHtmlTextPaintItemDrawContext> context = CreateTextPaintItemDrawContext(nullptr);
  for (const THtmlPaintItem& item : AScene.Items)
    if (item.Kind == mpiText) PaintTextItemTokens(context.get(), &painter, item);
  painter.end();
  return page;
}

QByteArray SolidPng(int AWidth, int AHeight, QRgb AColor)
{
  QImage image(AWidth, AHeight, QImage::Format_RGB32);
  image.fill(AColor);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

const QString kBlueUrl = QStringLiteral("tall-bar.png");

std::vector<QRectF> ColourBands(const QImage& AShot, QRgb AColor)
{
  std::vector<QRectF> out;
  bool open = false;
  for (int y = 0; y < AShot.height(); ++y) {
    int l = -1, r = -1;
    for (int x = 0; x < AShot.width(); ++x)
      if ((AShot.pixel(x, y) & 0xFFFFFF) == (AColor & 0xFFFFFF)) {
        if (l < 0) l = x;
        r = x;
      }
    if (l < 0) {
      open = false;
      continue;
    }
    if (!open) out.emplace_back(l, y, 0, 0);
    open = true;
    QRectF& b = out.back();
    b.setLeft(std::min(b.left(), qreal(l)));
    b.setRight(std::max(b.right(), qreal(r + 1)));
    b.setBottom(y + 1);
  }
  return out;
}

QString RectText(const QRectF& R)
{
  return QStringLiteral("%1,%2 %3x%4").arg(R.left(), 0, 'f', 1).arg(R.top(), 0, 'f', 1).arg(R.width(), 0, 'f', 1).arg(R.height(), 0, 'f', 1);
}

TEST(SceneListMarkersOracle, ImageMarkersLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("pdftotext");
  const QString kRedUrl = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(SolidPng(10, 10, qRgb(255, 0, 0)).toBase64());
  const TImageCase kImageCases[] = {
      {{"ImageOutside", 320, "<ul class='r'><li>outword wraps along the line to its end and further on</li><li>second</li></ul>",
        "ul.r{list-style-image:url(%R)}", true},
       2},
      {{"ImageInside", 320, "<ul class='r'><li>insideword wraps along the line to its end and further</li></ul>",
        "ul.r{list-style:url(%R) inside}", true},
       1},
      {{"ImageFromTheShorthand", 400,
        "<ol start='3' class='r'><li>ruleword</li><li class='none'>squareword</li><li>thirdword</li></ol>",
        "ol.r{list-style:square url(%R)} li.none{list-style-image:none}", true},
       2},
      {{"TallImage", 400, "<ol class='b'><li>tallword</li><li>nextword</li></ol>", "ol.b{list-style-image:url(%B)}", true}, 0, 2},
      {{"MissingImage", 400, "<ol start='5' style='list-style-image:url(missing-mark.png)'><li>fallback</li><li>numbers</li></ol>", "",
        true}},
      {{"ImageLargerFont", 400, "<ul class='r' style='font-size:24px;line-height:40px'><li>largeword</li><li>two</li></ul>",
        "ul.r{list-style-image:url(%R)}", true},
       2},
      {{"ImageNormalLineHeight", 400, "<ul class='r' style='line-height:normal'><li>normalword</li></ul>",
        "ul.r{list-style-image:url(%R)}", true},
       1},
      // No type: the image alone is the marker; a missing one leaves none.
      {{"ImageWithoutAType", 400,
        "<ul class='r'><li>notypeword</li><li><p>notypepara</p></li></ul><ol class='r'><li>olword</li></ol>"
        "<ul class='i'><li>insidenotype wraps along the line to its end and on</li></ul>",
        ".case p{margin:1em 0} .r{list-style:none url(%R)} ul.i{list-style-type:none;list-style-image:url(%R);list-style-position:inside}",
        true},
       4},
      {{"MissingImageWithoutAType", 400, "<ol start='5' style='list-style:none url(missing-mark.png)'><li>nomarker</li><li>none</li></ol>",
        "", true}},
      {{"ImageBesideParagraph", 400, "<ul class='r'><li><p>parafirst</p><p>parasecond</p></li></ul>",
        ".case p{margin:1em 0} ul.r{list-style-image:url(%R)}", true},
       1},
      // A gradient is a square of half the font's ascent, with or without a type, inside or out.
      {{"GradientOutside", 400, "<ul class='g'><li>gradword</li><li>second</li></ul>", "ul.g{list-style-image:linear-gradient(lime, lime)}",
        true},
       0, 0, 2},
      {{"GradientInsideLarger", 400,
        "<ul class='g' style='font-size:24px;line-height:40px'><li>insidegrad wraps along the line to its end</li></ul>",
        "ul.g{list-style:linear-gradient(to right, lime, lime) inside}", true},
       0, 0, 1},
      {{"GradientWithoutAType", 400, "<ol class='g'><li>nonegrad</li><li><p>paragrad</p></li></ol>",
        ".case p{margin:1em 0} ol.g{list-style:none linear-gradient(lime, lime)}", true},
       0, 0, 2},
  };
  const QString dir = FvTestTempDir();
  ASSERT_TRUE(FvTestWriteFile(dir + u'/' + kBlueUrl, SolidPng(12, 30, qRgb(0, 0, 255))));
  // As the viewer's image loader leaves them; the missing one never arrives.
  ASSERT_TRUE(StoreLoadedImage(kRedUrl, QImage::fromData(SolidPng(10, 10, qRgb(255, 0, 0))), QSizeF(), true));
  ASSERT_TRUE(StoreLoadedImage(kBlueUrl, QImage::fromData(SolidPng(12, 30, qRgb(0, 0, 255))), QSizeF(), true));
  int words = 0, matched = 0, boxes = 0, boxesMatched = 0;
  for (const TImageCase& ic : kImageCases) {
    std::string sheet = QString::fromUtf8(ic.Case.Sheet).replace(QStringLiteral("%R"), kRedUrl).replace(QStringLiteral("%B"), kBlueUrl).toStdString();
    TListCase c = ic.Case;
    c.Sheet = sheet.c_str();
    const std::vector<TWord> theirs = ChromiumWords(c, dir);
    ASSERT_FALSE(theirs.empty()) << c.Name << ": chromium printed no words";
    const std::vector<TWord> ours = OurWords(c);
    ASSERT_FALSE(ours.empty()) << c.Name;
    QStringList misses;
    const int caseMatched = JudgeWords(c, theirs, ours, misses);

    // The screenshot: the same page, a window as wide as the case.
    const QString page = dir + QStringLiteral("/%1.html").arg(QString::fromUtf8(c.Name));
    const QString shot = dir + QStringLiteral("/%1.png").arg(QString::fromUtf8(c.Name));
    const TFvToolResult taken = FvTestRunTool(
        QStringLiteral("chromium"),
        {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"), QStringLiteral("--hide-scrollbars"),
         QStringLiteral("--force-device-scale-factor=1"), QStringLiteral("--user-data-dir=") + dir + QStringLiteral("/chromium-profile"),
         QStringLiteral("--window-size=%1,600").arg(c.Width), QStringLiteral("--screenshot=") + shot, QUrl::fromLocalFile(page).toString()});
    ASSERT_EQ(taken.ExitCode, 0) << c.Name;
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << c.Name;
    const THtmlPaintScene scene = BuildHtmlPaintScene(CaseHtml(c), float(c.Width));
    int caseBoxes = 0, caseBoxesMatched = 0;
    for (const auto& [url, colour, count] : {std::tuple{kRedUrl, qRgb(255, 0, 0), ic.Red}, std::tuple{kBlueUrl, qRgb(0, 0, 255), ic.Blue},
                                             std::tuple{QString(), qRgb(0, 255, 0), ic.Lime}}) {
      const std::vector<QRectF> their = ColourBands(image, colour);
      std::vector<QRectF> our;
      if (url.isEmpty()) {
        if (count > 0) our = ColourBands(PaintedScene(scene, c.Width), colour);
      } else {
        for (const THtmlPaintItem& item : scene.Items)
          for (const THtmlTextLayoutToken& t : item.TextTokens)
            if (t.Kind == mlrImage && t.Object().ImageKey == url) our.push_back(t.Rect);
      }
      std::stable_sort(our.begin(), our.end(), [](const QRectF& A, const QRectF& B) { return A.top() < B.top(); });
      EXPECT_EQ(int(their.size()), count) << c.Name << ": chromium's marker images";
      for (size_t i = 0; i < their.size(); ++i) {
        ++caseBoxes;
        const bool ok = i < our.size() && std::fabs(our[i].left() - their[i].left()) <= 1 && std::fabs(our[i].top() - their[i].top()) <= 1 &&
                        std::fabs(our[i].width() - their[i].width()) <= 0.5 && std::fabs(our[i].height() - their[i].height()) <= 0.5;
        caseBoxesMatched += ok;
        if (!ok)
          misses << QStringLiteral("image %1: ours %2, chromium %3").arg(i).arg(i < our.size() ? RectText(our[i]) : QStringLiteral("none"),
                                                                          RectText(their[i]));
      }
      if (our.size() > their.size()) misses << QStringLiteral("%1 images of ours where chromium drew %2").arg(our.size()).arg(their.size());
    }
    words += int(theirs.size());
    matched += caseMatched;
    boxes += caseBoxes;
    boxesMatched += caseBoxesMatched;
    std::printf("%-22s %d/%zu words within 2 px, %d/%d marker images within 1 px\n", c.Name, caseMatched, theirs.size(), caseBoxesMatched,
                caseBoxes);
    for (const QString& m : misses) std::printf("    %s\n", qPrintable(m));
    EXPECT_TRUE(misses.isEmpty()) << c.Name << ": " << misses.join(QStringLiteral("; ")).toStdString();
  }
  std::printf("image-marker lists: words %d/%d, marker images %d/%d like chromium\n", matched, words, boxesMatched, boxes);
}

}  // namespace
