// Sheet reading judged by npm peers: @media preludes decided as css-mediaquery decides them at
// four window widths, and the style texts of postcss-parser-tests read into the rules and
// selectors postcss reads. Where the engine differs on purpose, the row says why.
#include "html/css/FvHtml.CssDocument.h"
#include "html/css/FvHtml.CssMedia.h"
#include "html/css/FvHtml.CssSheet.h"
#include "html/css/FvHtml.CssValues.h"
#include "platform/testing/FvTestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace {

// Runs one script from the oracles folder under node, feeds it AStdin and reads its stdout as a
// single JSON object. An empty object stands for every failure alike: a non-zero exit, output that
// does not parse, or a top level that is not an object. Both tests check for it before they
// compare anything.
QJsonObject RunOracle(const char* AScript, const QByteArray& AStdin = {})
{
  // This sets the variable for the whole test process, and it stays set after the call. Node looks
  // in NODE_PATH for modules it does not find beside the script.
  qputenv("NODE_PATH", FvTestNpmRoot().toLocal8Bit());
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"),
                                        {QStringLiteral(FV_SOURCE_DIR "/html/css/tests/oracles/") + QLatin1String(AScript), FvTestNpmRoot()}, AStdin);
  return r.ExitCode == 0 ? QJsonDocument::fromJson(r.Stdout).object() : QJsonObject();
}

// The order is part of the exchange with the script: answer i of a query belongs to width i. 600
// and 1024 sit exactly on bounds used below, so inclusive limits are tested: at 600, min-width:
// 600px holds and min-width: 601px does not.
constexpr int kWidths[] = {320, 600, 1024, 1920};

// Each text is also the key under which the script's answers are looked up, and the key into
// kMediaDiffers, so a changed spelling must be changed there too.
const char16_t* const kQueries[] = {
    u"screen", u"all", u"print", u"tv", u"not print", u"only screen", u"screen, print", u"print, tv",
    u"(min-width: 600px)", u"(max-width: 600px)", u"(min-width: 601px)", u"(max-width: 599px)", u"(width: 600px)",
    u"(width: 1024px)", u"screen and (min-width: 768px)", u"only screen and (max-width: 767px)",
    u"(min-width: 600px) and (max-width: 1023px)", u"screen and (min-width: 1024px) and (max-width: 1919px)",
    u"print and (min-width: 100px)", u"all and (orientation: portrait)", u"(orientation: landscape)",
    u"(min-width: 37.5em)", u"(max-width: 64em)", u"(min-width: 120rem)", u"(min-width: 20cm)", u"(max-width: 6.25in)",
    u"(min-width: 45pc)", u"(max-width: 450pt)", u"(max-width: 160mm)", u"(min-height: 700px)", u"(max-height: 600px)",
    u"(device-width: 1920px)", u"(min-device-width: 1000px)", u"(max-device-width: 480px)",
    u"(min-aspect-ratio: 4/3)", u"(max-aspect-ratio: 1/1)", u"(aspect-ratio: 4/3)", u"(min-resolution: 2dppx)",
    u"(max-resolution: 192dpi)", u"(min-resolution: 96dpi)", u"(resolution: 1dppx)", u"(min-resolution: 38dpcm)",
    u"(prefers-color-scheme: dark)", u"(prefers-color-scheme: light)", u"(hover: hover)", u"(pointer: fine)",
    u"(pointer: coarse)", u"not all and (monochrome)", u"SCREEN AND (MIN-WIDTH: 600PX)", u"(min-width:1024px)",
    u"print, (max-width: 320px)", u"not screen and (min-width: 600px)", u"not screen and (max-width: 320px)",
};

// Queries where css-mediaquery's answer is not the browsers'.
const char* const kNotQuirk = "css-mediaquery ends a query under not as soon as its type matches, before its features; not negates the whole query, as browsers do";
// By CSS units 450pt is 600px and 45pc is 720px; by the other reading they are 32400px and 270px.
// So max-width: 450pt parts the two sides at 1024 and 1920, and min-width: 45pc at 320 and 600.
const char* const kUnitQuirk = "css-mediaquery takes 1pt as 72px and 1pc as 6px; CSS has 1pt = 4/3px and 1pc = 16px";
// A row claims a disagreement at one width or more, not at all four. Rows are reached only through
// kQueries, so a key that matches no query there is never tested.
const std::map<QString, const char*> kMediaDiffers = {
    {"not print", "css-mediaquery answers false for any not with a type that does not match; not print holds on a screen"},
    {"not all and (monochrome)", kNotQuirk},
    {"not screen and (min-width: 600px)", kNotQuirk},
    {"not screen and (max-width: 320px)", kNotQuirk},
    {"(max-width: 450pt)", kUnitQuirk},
    {"(min-width: 45pc)", kUnitQuirk},
    {"(min-resolution: 38dpcm)", "css-mediaquery divides dpcm by 2.54 instead of multiplying: 38dpcm is 96.5dpi, above the screen's 96"},
};

TEST(CssSheetsOracle, MediaPreludesAsCssMediaqueryDecides)
{
  FV_REQUIRE_TOOL("node");
  QJsonArray widths, queries;
  for (const int w : kWidths) widths.append(w);
  for (const char16_t* q : kQueries) queries.append(QString::fromUtf16(q));
  const QJsonObject oracle = RunOracle("css-mediaquery.js", QJsonDocument(QJsonObject{{"widths", widths}, {"queries", queries}}).toJson());
  if (oracle.isEmpty()) FV_TEST_MISSING("npm css-mediaquery missing");
  // Headless: no screen, so the device is as wide as the window and of unknown height.
  SetHtmlScreenSize({});
  int agree = 0, rows = 0;
  for (const char16_t* q16 : kQueries) {
    const QString q = QString::fromUtf16(q16);
    // A query absent from the answer gives an empty array, which the size check below turns into a
    // failure before any element is read.
    const QJsonArray expected = oracle.value(q).toArray();
    ASSERT_EQ(expected.size(), std::size(kWidths)) << q.toStdString();
    bool same = true;
    for (size_t i = 0; i < std::size(kWidths); ++i) {
      const float w = float(kWidths[i]);
      const THtmlCssBuildContext c{nullptr, w, ResolveDeviceWidth(w), ResolveDeviceHeight(0)};
      // The evaluator is given the prelude with its at-word, the same form the enclosing blocks
      // have in the postcss test.
      const bool ours = EvaluateMediaPrelude(c, QStringLiteral("@media ") + q);
      ++rows;
      if (ours == expected[qsizetype(i)].toBool()) {
        ++agree;
      } else {
        same = false;
      }
      // Listed queries are left out of the check per width because they may still agree at some
      // widths; they are judged once, after the loop.
      if (!kMediaDiffers.contains(q)) {
        EXPECT_EQ(ours, expected[qsizetype(i)].toBool()) << "@media " << q.toStdString() << " at " << kWidths[i] << "px";
      }
    }
    if (kMediaDiffers.contains(q)) {
      EXPECT_FALSE(same) << q.toStdString() << " now agrees: drop its row";
    }
  }
  std::printf("css-mediaquery: %d of %d decisions agree over %zu queries; %zu queries differ on purpose\n", agree, rows,
              std::size(kQueries), kMediaDiffers.size());
}

// Cases whose rules differ from postcss's on purpose.
const char* const kPreludeQuirk = "text before a rule up to its brace is that rule's prelude, as CSS reads it, so the selector is "
                                  "invalid and matches nothing; postcss takes the stray text as punctuation or a declaration";
// Keys are case names as the script returns them; a name it does not return is never checked.
const std::map<QString, const char*> kSheetDiffers = {
    {"extends.css", kPreludeQuirk},
    {"semicolons.css", kPreludeQuirk},
};

// One selector as compared: comments go before a sheet is read, runs of white space are one.
QString Normalised(QString AText)
{
  // The match is lazy, so it ends at the first closing mark and keeps text between two comments;
  // the option lets a comment span lines.
  static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
  return AText.replace(comment, QStringLiteral(" ")).simplified();
}

// For each case, postcss's rules are filtered down to what a sheet should keep and compared with
// the engine's rules as lists, so order and duplicates count. Only selectors are compared, not
// declarations.
TEST(CssSheetsOracle, RulesAndSelectorsOfPostcssParserTests)
{
  FV_REQUIRE_TOOL("node");
  const QJsonObject oracle = RunOracle("postcss-rules.js");
  if (oracle.isEmpty()) FV_TEST_MISSING("npm postcss or postcss-parser-tests missing");
  SetHtmlScreenSize({});
  constexpr float kWidth = 1024;
  // The width must be the one given to BuildDocumentStylesheet below, or the two sides would
  // choose different @media blocks.
  const THtmlCssBuildContext context{nullptr, kWidth, ResolveDeviceWidth(kWidth), ResolveDeviceHeight(0)};
  int cases = 0, agreeing = 0, postcssRules = 0, ourRules = 0;
  for (auto it = oracle.begin(); it != oracle.end(); ++it) {
    const QJsonObject c = it.value().toObject();
    // The rules a sheet keeps: those that declare something, outside any block but @supports and
    // matching @media ones, one per selector of the list.
    QStringList expected;
    for (const QJsonValue& v : c.value("rules").toArray()) {
      const QJsonObject rule = v.toObject();
      ++postcssRules;
      bool kept = !rule.value("empty").toBool();
      // Every enclosing block has to pass, so one failing @media drops the rule however deep it is
      // nested. @supports passes whatever its condition says.
      for (const QJsonValue& w : rule.value("within").toArray()) {
        const QString within = w.toString();
        if (within.startsWith(QLatin1String("@supports "))) continue;
        if (within.startsWith(QLatin1String("@media ")) && EvaluateMediaPrelude(context, within)) continue;
        kept = false;
      }
      if (!kept) continue;
      // A rule with the list "a, b" adds two entries, matching the engine's one rule per selector.
      for (const QJsonValue& s : rule.value("selectors").toArray()) expected << Normalised(s.toString());
    }
    const std::unique_ptr<THtmlCssStylesheet> sheet =
        BuildDocumentStylesheet(QStringLiteral("<style>") + c.value("css").toString() + QStringLiteral("</style>"), kWidth);
    QStringList ours;
    for (const THtmlCssRule& r : sheet->Rules()) ours << Normalised(r.Selector);
    ourRules += int(ours.size());
    ++cases;
    // Counted before the listed cases are split off, so those are part of the total but lower the
    // agreeing count.
    if (ours == expected) ++agreeing;
    if (kSheetDiffers.contains(it.key())) {
      EXPECT_NE(ours, expected) << it.key().toStdString() << " now agrees: drop its row";
      continue;
    }
    EXPECT_EQ(ours, expected) << it.key().toStdString() << ": ours [" << ours.join(" | ").toStdString() << "] postcss ["
                              << expected.join(" | ").toStdString() << "]";
  }
  // Guards against a pass on next to nothing: an answer with few cases would otherwise satisfy the
  // loop.
  EXPECT_GT(cases, 20);
  std::printf("postcss-parser-tests: %d of %d cases read alike (%d postcss rules, %d rules kept by the sheet); %zu differ on purpose\n",
              agreeing, cases, postcssRules, ourRules, kSheetDiffers.size());
}

}  // namespace
