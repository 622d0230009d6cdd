// A paragraph's default top margin in quirks pages, where Chromium lays it out: dropped at the
// top of the body and of a table cell, kept inside a box whose padding or border holds it, and
// collapsed through a box without either. Each body is laid out with and without a doctype.
// The figures were read once from headless Chromium 156 (`chromium --headless --dump-dom` at
// 800 px, a script writing getBoundingClientRect of the id'd elements into the page).
#include "html/scene/tests/FvHtml.Scene.BoxesById.h"

#include <gtest/gtest.h>

namespace {

struct TFigure {
  double Top, Height;
};

struct TMarginCase {
  const char* Name;
  const char* Body;
  TFigure Quirks[2], Standards[2];  // the box t (a negative top: none), then the paragraph a after it
};

const TMarginCase kCases[] = {
    {"PaddedAndBordered",
     "<p>Before</p><div id=t style=\"background:#eee;border:1px solid #ccc;padding:7px\"><p>Contents</p><ul><li>One</li></ul>"
     "</div><p id=a>After</p>",
     {{42, 100}, {158, 18}}, {{50, 100}, {166, 18}}},
    {"PaddingOnly", "<p>Before</p><div id=t style=\"background:#eee;padding:7px\"><p>Contents</p><p>Last</p></div><p id=a>After</p>",
     {{42, 98}, {156, 18}}, {{50, 98}, {164, 18}}},
    {"BorderOnly", "<p>Before</p><div id=t style=\"background:#eee;border:2px solid #ccc\"><p>Contents</p><p>Last</p></div><p id=a>After</p>",
     {{42, 88}, {146, 18}}, {{50, 88}, {154, 18}}},
    // Only the top is padded: the last margin collapses through the bottom.
    {"TopPaddingOnly", "<p>Before</p><div id=t style=\"background:#eee;padding-top:5px\"><p>Contents</p><p>Last</p></div><p id=a>After</p>",
     {{42, 73}, {131, 18}}, {{50, 73}, {139, 18}}},
    {"PaddedAtTheTop", "<div id=t style=\"background:#eee;padding:4px\"><p>Contents</p></div><p id=a>After</p>",
     {{8, 58}, {82, 18}}, {{8, 58}, {82, 18}}},
    // A box without padding or border passes its first margin on: kept after a heading without
    // one, dropped at the top of the body, where a margin of its own stays.
    {"PlainAfterHeading",
     "<h1 style=\"margin:0\">Before</h1><div id=t style=\"background:#eee\"><p>Contents</p><p>Last</p></div><p id=a>After</p>",
     {{61, 52}, {129, 18}}, {{61, 52}, {129, 18}}},
    {"PlainAtTheTop", "<div id=t style=\"background:#eee\"><p>Contents</p></div><p id=a>After</p>", {{8, 18}, {42, 18}},
     {{16, 18}, {50, 18}}},
    {"PlainAtTheTopOwnMargin", "<div id=t style=\"background:#eee\"><p style=\"margin-top:10px\">Contents</p></div><p id=a>After</p>",
     {{10, 18}, {44, 18}}, {{10, 18}, {44, 18}}},
    // A cell drops its first default margin in quirks mode; a padded box inside keeps it. The
    // table is measured by the paragraph after it.
    {"CellTop", "<table><tr><td style=\"background:#eee;padding:4px\"><p>Contents</p>Last</td></tr></table><p id=a>After</p>",
     {{-1, -1}, {88, 18}}, {{-1, -1}, {104, 18}}},
    {"PaddedBoxInCell",
     "<table><tr><td style=\"background:#ddd\"><div style=\"background:#eee;padding:4px\"><p>Contents</p></div></td></tr></table>"
     "<p id=a>After</p>",
     {{-1, -1}, {88, 18}}, {{-1, -1}, {88, 18}}},
};

QHash<QString, QRectF> OurBoxes(const QString& ABody, bool AStandards)
{
  return SceneBoxesById((AStandards ? QStringLiteral("<!DOCTYPE html>") : QString()) +
                        QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>") + ABody + QStringLiteral("</body></html>"));
}

class SceneQuirksMargins : public testing::TestWithParam<TMarginCase> {};

TEST_P(SceneQuirksMargins, BoxesSitWhereChromiumPutsThem)
{
  const TMarginCase& c = GetParam();
  for (const bool standards : {false, true}) {
    const QHash<QString, QRectF> ours = OurBoxes(QString::fromUtf8(c.Body), standards);
    const TFigure* want = standards ? c.Standards : c.Quirks;
    const char* const kIds[] = {"t", "a"};
    for (int k = 0; k < 2; ++k) {
      if (want[k].Top < 0) continue;
      const QString id = QString::fromLatin1(kIds[k]);
      ASSERT_TRUE(ours.contains(id)) << kIds[k] << (standards ? " standards" : " quirks");
      const QRectF r = ours.value(id);
      // Within a pixel: Chromium places boxes at fractions, the scene at whole line heights.
      EXPECT_NEAR(r.top(), want[k].Top, 1.0) << kIds[k] << (standards ? " standards" : " quirks");
      EXPECT_NEAR(r.height(), want[k].Height, 1.0) << kIds[k] << (standards ? " standards" : " quirks");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Chromium, SceneQuirksMargins, testing::ValuesIn(kCases), [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
