// Text painting judged by headless Chromium: each one-paragraph fixture is laid out by our line
// layout, its tokens painted by the token painter into a white QImage, and compared with
// Chromium's screenshot of the same page by ImageMagick (both scaled down 2x, then
// `compare -metric PSNR`). The fixed list must reach 30 dB; every figure is printed.
#include "html/scene/tests/FvHtml.Scene.TextServices.h"
#include "html/kernel/FvHtml.Kernel.TextDraw.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.BlockLines.h"
#include "platform/testing/FvTestUtil.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace {

constexpr int kPageWidth = 520;
constexpr int kPageHeight = 120;

const char* const kStyle =
    "html,body{margin:0;background:#fff}"
    "p{margin:0;padding:10px 12px;width:496px;font-family:'Liberation Sans';font-size:16px;line-height:22px;color:#1a1a1a}";

struct TTextFixture {
  const char* Name;
  const char* Paragraph;  // the whole <p> element
  bool Fixed;             // must reach 30 dB
  const char* Why;        // when not fixed: the reason
};

const TTextFixture kFixtures[] = {
    {"Latin", "<p>Folvane paints each word where the line layout put it, 2026.</p>", true, ""},
    {"BoldItalic", "<p>Plain, <b>bold words</b>, <i>italic words</i> and <b><i>both at once</i></b> again.</p>", true, ""},
    {"MixedScripts", "<p>Gr\u00fc\u00dfe \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u0420\u0443\u0441\u0441\u043a\u0438\u0439 "
     "and Latin, \u05e9\u05dc\u05d5\u05dd in Hebrew.</p>", true, ""},
    {"CjkThaiDevanagari", "<p>\u65e5\u672c\u8a9e\u306e\u6587 mixed with \u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22 and "
     "\u0928\u092e\u0938\u094d\u0924\u0947 words.</p>", true, ""},
    // Words of several shaping runs: scripts and fallback fonts change inside one token.
    {"RunsInOneWord", "<p>Folvane\u03b1\u03b2\u03b3 and abc\u0430\u0431\u0432def and \u0627\u0644\u0633\u0639\u0631x "
     "x\u0928\u092e\u0938\u094d\u0924\u0947</p>",
     true, ""},
    {"RunsInOneWordRtl", "<p dir='rtl'>\u05d0\u05d1\u05d2\u0627\u0644\u0633 \u05d3\u05d4 abc\u03b1\u03b2\u03b3 \u05d5\u05d6</p>", true, ""},
    {"LargeItalic", "<p style='font-size:28px;line-height:34px'><i>Large italic</i> and <b>bold</b> type.</p>", true, ""},
    {"RightToLeft", "<p dir='rtl'>\u05d6\u05d4\u05d5 \u05de\u05e9\u05e4\u05d8 \u05e2\u05d1\u05e8\u05d9 \u05e2\u05dd "
     "\u05de\u05d9\u05dc\u05d9\u05dd \u05e8\u05d1\u05d5\u05ea \u05d5\u05e2\u05d5\u05d3</p>", true, ""},
    {"RightToLeftWithLatin", "<p dir='rtl'>\u05d0\u05d1\u05d2 Folvane \u05d3\u05d4\u05d5 words \u05d6\u05d7\u05d8</p>", true, ""},
    {"Arabic", "<p dir='rtl'>\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
     "\u0627\u0644\u0633\u0639\u0631 \u0648\u0627\u0644\u0643\u0645\u064a\u0629</p>", true, ""},
    {"LetterSpacing", "<p style='letter-spacing:2px'>Spaced letters drawn one by one.</p>", true, ""},
    {"LetterSpacingRtl", "<p dir='rtl' style='letter-spacing:2px'>\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd</p>", true, ""},
    {"Underline", "<p style='text-decoration:underline'>Underlined words in a row.</p>", true, ""},
    {"LineThrough", "<p style='text-decoration:line-through'>Struck words in a row.</p>", true, ""},
    // One line runs across the inner spaces of a decorated run, but not the spaces beside it.
    {"DecoratedRuns", "<p>See <span style='text-decoration:underline'>the whole run of words</span> and "
     "<s>struck ones too</s>, <u>one</u> <u>two</u>.</p>", true, ""},
    {"Emoji", "<p>Smile \U0001F600 and wave \U0001F44B today</p>", false,
     "Chromium draws Noto Color Emoji glyphs, other artwork at a 1.25 em advance; we draw the Twemoji images of our assets at 1 em"},
};

QString PageHtml(const TTextFixture& AFixture)
{
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><style>") + QString::fromUtf8(kStyle) +
         QStringLiteral("</style></head><body>") + QString::fromUtf8(AFixture.Paragraph) + QStringLiteral("</body></html>");
}

// Our side: the fixture's tokens from our line layout, painted as the viewer paints text.
QImage PaintOurs(const QString& AHtml)
{
  QImage Image(kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::white);
  QPainter P(&Image);
  P.setRenderHint(QPainter::Antialiasing);
  P.setRenderHint(QPainter::TextAntialiasing);
  for (const THtmlBlockLines& B : LayoutBlockLines(BuildHtmlLayout(AHtml, float(kPageWidth), 0, QString()), float(kPageWidth)))
    DrawTextTokens(nullptr, &P, B.Lines.Tokens);
  P.end();
  return Image;
}

bool ChromiumShot(const QString& APage, const QString& AShot)
{
  QFile::remove(AShot);
  const TFvToolResult R = FvTestRunTool(
      QStringLiteral("chromium"),
      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
       QStringLiteral("--hide-scrollbars"), QStringLiteral("--force-device-scale-factor=1"),
       // A short window cuts its bottom off in headless mode: a taller one, cropped below.
       QStringLiteral("--window-size=%1,%2").arg(kPageWidth).arg(kPageHeight * 4),
       QStringLiteral("--user-data-dir=") + FvTestTempDir() + QStringLiteral("/textpaint-profile"),
       QStringLiteral("--screenshot=") + AShot, QUrl::fromLocalFile(APage).toString()});
  return R.ExitCode == 0 && QFile::exists(AShot);
}

// PSNR in dB of the two images scaled down 2x by ImageMagick; NaN when the tools fail.
double DownscaledPsnr(const QString& AOurs, const QString& ATheirs)
{
  const QString A = AOurs + QStringLiteral(".half.png"), B = ATheirs + QStringLiteral(".half.png");
  for (const auto& [From, To] : {std::pair{AOurs, A}, std::pair{ATheirs, B}}) {
    const TFvToolResult R = FvTestRunTool(QStringLiteral("convert"),
                                          {From, QStringLiteral("-crop"),
                                           QStringLiteral("%1x%2+0+0").arg(kPageWidth).arg(kPageHeight),
                                           QStringLiteral("+repage"), QStringLiteral("-alpha"), QStringLiteral("off"),
                                           QStringLiteral("-colorspace"), QStringLiteral("sRGB"),
                                           QStringLiteral("-scale"), QStringLiteral("50%"), To});
    if (R.ExitCode != 0) return std::nan("");
  }
  const TFvToolResult R =
      FvTestRunTool(QStringLiteral("compare"), {QStringLiteral("-metric"), QStringLiteral("PSNR"), A, B, QStringLiteral("null:")});
  // 0 for equal images, 1 for different ones; the figure goes to stderr.
  if (R.ExitCode != 0 && R.ExitCode != 1) return std::nan("");
  const QString Out = QString::fromUtf8(R.Stderr).trimmed().section(u' ', 0, 0);
  if (Out == u"inf") return 99;
  bool Ok = false;
  const double V = Out.toDouble(&Ok);
  return Ok ? V : std::nan("");
}

TEST(SceneTextPaintOracle, TokensPaintedLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("convert");
  FV_REQUIRE_TOOL("compare");
  const TSceneProgramTextServices Services;
  const QString Dir = FvTestTempDir();
  // A blank page's figure beside each, for scale: what no text at all would score.
  const QString Blank = Dir + QStringLiteral("/blank.png");
  {
    QImage White(kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied);
    White.fill(Qt::white);
    ASSERT_TRUE(White.save(Blank));
  }
  std::printf("text painting against Chromium (PSNR after 2x down-scaling, %dx%d px; a blank page in brackets):\n",
              kPageWidth, kPageHeight);
  for (const TTextFixture& F : kFixtures) {
    const QString Html = PageHtml(F);
    const QString Page = Dir + QStringLiteral("/%1.html").arg(QString::fromLatin1(F.Name));
    const QString Theirs = Dir + QStringLiteral("/%1-chromium.png").arg(QString::fromLatin1(F.Name));
    const QString Ours = Dir + QStringLiteral("/%1-ours.png").arg(QString::fromLatin1(F.Name));
    ASSERT_TRUE(FvTestWriteFile(Page, Html.toUtf8()));
    ASSERT_TRUE(ChromiumShot(Page, Theirs)) << F.Name;
    ASSERT_TRUE(PaintOurs(Html).save(Ours)) << F.Name;
    const double Psnr = DownscaledPsnr(Ours, Theirs);
    const double Floor = DownscaledPsnr(Blank, Theirs);
    if (F.Fixed) std::printf("  %-22s %6.2f dB  [%5.2f]\n", F.Name, Psnr, Floor);
    else std::printf("  %-22s %6.2f dB  [%5.2f]  not in the fixed list: %s\n", F.Name, Psnr, Floor, F.Why);
    ASSERT_FALSE(std::isnan(Psnr)) << F.Name << ": ImageMagick failed";
    if (F.Fixed) {
      EXPECT_GE(Psnr, 30.0) << F.Name;
    }
  }
}

// The decoration lines' own colour (text-decoration-color, or the shorthand's colour token)
// against Chromium's pixels: how many pixels of the page come near that colour, ours against
// Chromium's. The text itself is drawn in another colour, so only the lines count.
TEST(SceneTextPaintOracle, DecorationColoursLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const TSceneProgramTextServices Services;
  const struct {
    const char* Name;
    const char* Paragraph;
    QRgb Colour;
  } Cases[] = {
      {"UnderlineColour", "<p style='text-decoration:underline;text-decoration-color:#e00000'>Red lines under dark words.</p>",
       qRgb(0xe0, 0, 0)},
      {"ShorthandColour", "<p style='text-decoration:line-through #00a000'>Struck through in green.</p>", qRgb(0, 0xa0, 0)},
      {"OverlineColour", "<p style='text-decoration-line:overline;text-decoration-color:rgb(0,0,224)'>Blue over the words.</p>",
       qRgb(0, 0, 0xe0)},
      // The span's own colour does not recolour the line it inherits.
      {"InheritedColour", "<p style='text-decoration:underline;text-decoration-color:#e00000'>Red under <span "
                          "style='color:#444'>every word</span> here.</p>",
       qRgb(0xe0, 0, 0)},
      // The colour stays with the box that has it: a <u> inside draws its line in the text's colour.
      {"UnderlineInside", "<p style='text-decoration-color:#00a000'>Plain words <u>and black under</u>.</p>",
       qRgb(0, 0xa0, 0)},
  };
  const auto Near = [](const QImage& AImage, QRgb AColour) {
    int N = 0;
    for (int Y = 0; Y < kPageHeight; ++Y)
      for (int X = 0; X < kPageWidth; ++X) {
        const QRgb P = AImage.pixel(X, Y);
        if (std::abs(qRed(P) - qRed(AColour)) + std::abs(qGreen(P) - qGreen(AColour)) + std::abs(qBlue(P) - qBlue(AColour)) < 60)
          ++N;
      }
    return N;
  };
  const QString Dir = FvTestTempDir();
  for (const auto& C : Cases) {
    const TTextFixture F{C.Name, C.Paragraph, true, ""};
    const QString Html = PageHtml(F);
    const QString Page = Dir + QStringLiteral("/%1.html").arg(QString::fromLatin1(C.Name));
    const QString Theirs = Dir + QStringLiteral("/%1-chromium.png").arg(QString::fromLatin1(C.Name));
    ASSERT_TRUE(FvTestWriteFile(Page, Html.toUtf8()));
    ASSERT_TRUE(ChromiumShot(Page, Theirs)) << C.Name;
    const int TheirCount = Near(QImage(Theirs).convertToFormat(QImage::Format_RGB32), C.Colour);
    const int OurCount = Near(PaintOurs(Html).convertToFormat(QImage::Format_RGB32), C.Colour);
    std::printf("  %-16s Chromium %4d px, ours %4d px near the line colour\n", C.Name, TheirCount, OurCount);
    EXPECT_NEAR(OurCount, TheirCount, TheirCount / 8 + 4) << C.Name;
  }
}

}  // namespace
