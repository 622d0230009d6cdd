// The page colour of mail HTML from its sources in order: body tag, style rules, named wrapper
// cells and tables, and a lone wrapper element.

#include "html/scene/FvHtml.Scene.MailBackground.h"

#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// Checks DetectDocumentBackgroundColor in three ways: a table of short HTML snippets with one
// expected colour each, a large malformed input, and a comparison with the pixels Chromium paints.
// The table and the malformed input need nothing outside the process. The last test runs Chromium
// on each newsletter file plus a few pages it writes itself, then compares one pixel of each
// screenshot with the colour detected from the same file.
struct TBackgroundCase {
  const char* Name;
  const char* Html;
  // Alpha in the top byte, then red, green and blue. Opaque white, 0xFFFFFFFF, is the answer when
  // no source gives a colour, so a white row means that its source must not count.
  TAlphaColor Expected;
};

// Worked example, FirstDeclarationDecides: the first background-color is unreadable and the valid
// red after it is not tried in its place; the answer comes from the shorthand, #00f, widened to
// 0xFF0000FF.
const TBackgroundCase kCases[] = {
    {"BgcolorBeforeStyle", "<body bgcolor=\"#f4f4f4\" style=\"background:#000\">", 0xFFF4F4F4},
    {"BadBgcolorFallsToStyle", "<body bgcolor=\"nonsense\" style=\"background:#000\">", 0xFF000000},
    {"ShorthandColour", "<body style=\"background: #336699 url(a.png) no-repeat\">", 0xFF336699},
    {"FirstDeclarationDecides", "<body style=\"background-color: nonsense; background-color: red; background: #00f\">", 0xFF0000FF},
    {"LastRuleWins", "<style>body{background:#111} @media screen{body{background:#222}} body{background-color:#333}</style><body>",
     0xFF333333},
    {"MediaRulesSkipped", "<style>body{background:#111} @media screen{body{background:#222}}</style><body>", 0xFF111111},
    {"CommentedRuleIgnored", "<style>/* body{background:#444} */ td{color:red}</style><body>", 0xFFFFFFFF},
    {"SelectorListsMatchWhole", "<style>html body{background:#555} BODY , td{background:#666}</style><body>", 0xFF666666},
    {"BodyTableByQuotedId", "<body><table id=\"bodyTable\" bgcolor=\"#eeeeee\"><tr><td>x</td></tr></table>", 0xFFEEEEEE},
    {"UnquotedIdNotFound", "<body><table id=bodyTable bgcolor=\"#eeeeee\"><tr><td>x</td></tr></table><p>t</p>", 0xFFFFFFFF},
    {"LoneWrapper", "<body><table bgcolor=\"#fafafa\"><tr><td>x</td></tr></table><!-- x -->&nbsp;</body>", 0xFFFAFAFA},
    {"CenterIsTheWrapper", "<body><center><table bgcolor=\"#fafafa\"><tr><td>x</td></tr></table></center></body>", 0xFFFFFFFF},
    {"TextAfterWrapper", "<body><div style=\"background:#abc\"><div>x</div></div><p>footer</p></body>", 0xFFFFFFFF},
    {"NestedWrapperOfTheSameTag", "<body><div style=\"background:#abc\"><div>x</div></div></body>", 0xFFAABBCC},
    {"Nothing", "<p>plain</p>", 0xFFFFFFFF},
};

class MailBackground : public testing::TestWithParam<TBackgroundCase> {};

TEST_P(MailBackground, Colour)
{
  // The colour is computed again for the message because the failed comparison itself prints both
  // values in decimal.
  EXPECT_EQ(DetectDocumentBackgroundColor(QString::fromLatin1(GetParam().Html)), GetParam().Expected)
      << std::hex << DetectDocumentBackgroundColor(QString::fromLatin1(GetParam().Html));
}

// Name becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scene, MailBackground, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TBackgroundCase>& I) { return std::string(I.param.Name); });

TEST(MailBackgroundHostile, LargeUnbalancedInputEnds)
{
  QString html = QStringLiteral("<body>");
  // Each round adds 28 characters, about 560,000 in all: a div never closed, and a style sheet
  // whose braces, quotes and parenthesis stay open when its end tag comes.
  for (int i = 0; i < 20000; ++i) html += QStringLiteral("<div><style>{{{ '(\" </style>");
  EXPECT_EQ(DetectDocumentBackgroundColor(html), 0xFFFFFFFFu);
}

}  // namespace

namespace {

// The detected colour is what Chromium paints at the page's corners (the canvas takes the body's
// background) for every newsletter fixture and for fixtures of each source.
TEST(MailBackgroundChromium, CornersOfTheNewslettersOracle)
{
  FV_REQUIRE_TOOL("chromium");
  QStringList files;
  // The inky pages built on Foundation's sheet paint their page colour from a rule inside
  // "@media only screen" and from "table.body": the detection reads neither (rules inside at-rule
  // blocks never count), so it answers white where Chromium paints #f3f3f3. That difference is
  // intended and only printed.
  const QString folder = QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/");
  // Full paths, built from the same folder string as the entries of files, so that the lookup in
  // the loop can match them by plain string comparison.
  QStringList differs;
  for (const char* name : {"inky-buttons", "inky-callout", "inky-center", "inky-menu-horizontal", "inky-menu-vertical",
                           "inky-newsletter", "inky-rows-columns", "inky-spacer-wrapper", "inky-visibility"})
    differs << folder + QString::fromLatin1(name) + QStringLiteral(".html");
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) files << folder + name;
  // A missing folder lists as empty, and the loop would then pass on the three small pages alone;
  // hence the count is checked before they are added.
  ASSERT_GE(files.size(), 50);
  // One page per source: a style rule, the bgcolor attribute with an inline style that sets no
  // background, and the inline shorthand.
  const char* const fixtures[] = {
      "<html><head><style>body{margin:0;background:#123456}</style></head><body><p>x</p></body></html>",
      "<html><body bgcolor=\"#f4f4f4\" style=\"margin:0\"><p>x</p></body></html>",
      "<html><body style=\"margin:0;background: #336699 url(none.png) no-repeat\"><p>x</p></body></html>",
  };
  for (size_t i = 0; i < std::size(fixtures); ++i) {
    const QString path = FvTestTempDir() + QStringLiteral("/mail-bg-%1.html").arg(i);
    FvTestWriteFile(path, fixtures[i]);
    files << path;
  }
  for (const QString& file : files) {
    const QString shot = FvTestTempDir() + QStringLiteral("/mail-bg.png");
    // All pages share one screenshot path. Without the removal, a run that wrote no image would be
    // judged by the picture of the page before.
    QFile::remove(shot);
    const TFvToolResult r = FvTestRunTool(
        QStringLiteral("chromium"), {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                     QStringLiteral("--hide-scrollbars"), QStringLiteral("--window-size=1024,700"),
                                     QStringLiteral("--user-data-dir=") + FvTestTempDir() + QStringLiteral("/mail-bg-profile"),
                                     QStringLiteral("--screenshot=") + shot, QUrl::fromLocalFile(file).toString()});
    // A failed assertion here or on the image ends the whole test, leaving the later pages
    // unchecked; a colour mismatch below lets the loop go on.
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << file.toStdString();
    const TAlphaColor detected = DetectDocumentBackgroundColor(QString::fromUtf8(FvTestReadFile(file)));
    // Bottom left, one pixel in from both edges: column 1, row 698 of an image 700 high.
    const QRgb corner = image.pixel(1, image.height() - 2);
    if (differs.contains(file)) {
      std::printf("intended difference: %s detected #%06x, Chromium paints #%06x\n", qPrintable(QFileInfo(file).fileName()),
                  unsigned(detected & 0xFFFFFF), unsigned(corner & 0xFFFFFF));
      continue;
    }
    // Channels must match exactly, without tolerance, and alpha is left out: 0xFF336699 gives
    // 0x33, 0x66 and 0x99.
    EXPECT_EQ(qRed(corner), int((detected >> 16) & 0xFF)) << file.toStdString();
    EXPECT_EQ(qGreen(corner), int((detected >> 8) & 0xFF)) << file.toStdString();
    EXPECT_EQ(qBlue(corner), int(detected & 0xFF)) << file.toStdString();
  }
}

}  // namespace
