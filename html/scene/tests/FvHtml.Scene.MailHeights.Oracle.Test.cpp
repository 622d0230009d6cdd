// The heights of mail building blocks judged by headless Chromium: rows of inline-block columns
// (the responsive columns of mail templates, under a font-size:0 row), links made buttons by
// display:inline-block and padding, and the left-aligned table rows of Foundation's grid. Each
// case's boxes with an id lie within 1 px of Chromium's getBoundingClientRect, and the paragraph
// after them (id "after") starts where Chromium starts it, so that no part of the mail grows
// taller or shorter than in Chromium.
#include "html/scene/tests/FvHtml.Scene.TextServices.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/scene/tests/FvHtml.Scene.BoxesById.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

namespace {

struct THeightCase {
  const char* Name;
  const char* Body;  // the boxes judged carry ids; "after" follows them
};

// A column of the mail templates: a box of a set percent width holding a table whose cell pads
// its text.
#define FV_COLUMN(TEXT)                                                                                           \
  "<div style='font-size:0;display:inline-block;vertical-align:top;width:50%'><table border='0' cellpadding='0' " \
  "cellspacing='0' width='100%'><tr><td style='font-size:0;padding:10px 25px'><div "                            \
  "style='font-family:Verdana;font-size:24px;line-height:1'>" TEXT "</div></td></tr></table></div>"
#define FV_PLAIN_COLUMN(TEXT)                                                                     \
  "<div style='font-size:0;display:inline-block;vertical-align:top;width:50%'><div "             \
  "style='font-family:Verdana;font-size:24px;line-height:1;padding:10px 25px'>" TEXT "</div></div>"

const THeightCase kCases[] = {
    // The columns become the cells of a row; a cell takes no default padding a box has not.
    {"ColumnsOfTables",
     "<table width='100%' cellpadding='0' cellspacing='0' style='background:#f0f4fa'><tr><td "
     "style='font-size:0;padding:20px 0;text-align:center'>" FV_COLUMN(
         "812") FV_COLUMN("64") "</td></tr></table><p id='after'>After</p>"},
    {"ColumnsOfPaddedBoxes",
     "<table width='100%' cellpadding='0' cellspacing='0'><tr><td style='font-size:0;padding:20px 0'>" FV_PLAIN_COLUMN("812")
         FV_PLAIN_COLUMN("64") "</td></tr></table><p id='after'>After</p>"},
    {"ColumnsInABox",
     "<div style='font-size:0;padding:20px 0'>" FV_COLUMN("812") FV_COLUMN("64") "</div><p id='after'>After</p>"},
    // Text sized by a class rule in a cell of font-size:0 and no padding is as tall as its lines;
    // so are columns made inline blocks by a class rule, whose cells add no padding of their own.
    {"ClassSizedTextInBareCell",
     "<style>.t{font-size:14px;line-height:21px}</style><table cellpadding='0' cellspacing='0'><tr><td "
     "style='font-size:0'><div class='t' style='padding:0 10px'><b>Beginners' evening</b><br>Tuesdays from six</div>"
     "</td></tr></table><p id='after'>After</p>"},
    {"ClassInlineBlockColumns",
     "<style>.col{display:inline-block;width:100%;max-width:290px;vertical-align:top}.t{font-size:14px;line-height:21px}"
     "</style><table width='600' cellpadding='0' cellspacing='0'><tr><td style='font-size:0;padding:20px 5px;"
     "text-align:center'><div class='col'><div class='t' style='padding:0 10px;text-align:left'><b>Beginners' evening</b>"
     "<br>Tuesdays from six, shoes and harness included.</div></div><div class='col'><div class='t' style='padding:0 10px;"
     "text-align:left'><b>Members' league</b><br>Log your tops on the board.</div></div></td></tr></table>"
     "<p id='after'>After</p>"},
    // A link made a button is as wide as its label and its padding, as tall as one line of its
    // face's normal height and its padding.
    {"LinkButton",
     "<div><a id='btn' href='x' style='display:inline-block;padding:11px 20px;background:#0a66c2;color:#fff;"
     "text-decoration:none;font-size:15px'>Open settings</a></div><p id='after'>After</p>"},
    {"BoldLinkButton",
     "<div><a id='btn' href='x' style='display:inline-block;padding:12px 22px;background:#1864ab;color:#fff;"
     "text-decoration:none;font-weight:bold;font-size:14px'>Track your parcel</a></div><p id='after'>After</p>"},
    {"SerifLinkButton",
     "<div><a id='btn' href='x' style='display:inline-block;padding:8px 16px;border-radius:4px;background:#333;color:#fff;"
     "text-decoration:none;font-family:Georgia,serif;font-size:13px'>Read the story</a></div><p id='after'>After</p>"},
    {"LinkButtonInCell",
     "<table width='560' cellpadding='0' cellspacing='0' style='padding:28px'><tr><td><p style='font-size:13px;"
     "line-height:19px;margin:0 0 20px'>You can</p>\n<a href='x' style='display:inline-block;padding:11px 20px;"
     "border-radius:6px;background:#0a66c2;color:#fff;text-decoration:none;font-size:15px'>Open settings</a></td></tr></table>"
     "<p id='after'>After</p>"},
    {"LinkButtonInColouredCell",
     "<table cellpadding='0' cellspacing='0'><tr><td bgcolor='#1864ab' style='border-radius:4px'><a href='x' "
     "style='display:inline-block;padding:12px 22px;color:#fff;text-decoration:none;font-weight:bold;font-size:14px'>Track "
     "your parcel</a></td></tr></table><p id='after'>After</p>"},
    // A padded box holding nothing is as tall as its padding; so is a cell made a block.
    {"EmptyPaddedBox",
     "<div id='full' style='padding:8px'>Text</div><div id='empty' style='padding:8px;background:#eee'></div>"
     "<p id='after'>After</p>"},
    {"EmptyBorderedBox", "<div id='empty' style='border:3px solid #333;padding:4px 0'></div><p id='after'>After</p>"},
    // A divider's rule: a bordered empty paragraph in a cell of no font size.
    {"RuleInCell",
     "<table width='100%' cellpadding='0' cellspacing='0'><tr><td style='font-size:0;padding:10px 25px'><p "
     "style='border-top:solid 2px #e63946;font-size:1px;margin:0 auto;width:100%'></p></td></tr><tr><td "
     "style='padding:10px 25px'>Next</td></tr></table><p id='after'>After</p>"},
    // Smaller text after a paragraph stands on a line of its block's font, as tall as that
    // font's strut: a product card's link under its price, a box's small print.
    {"SmallLinkAfterParagraphInCell",
     "<table width='300' cellpadding='0' cellspacing='0'><tr><td style='font-family:Georgia,serif;padding:0 5px 20px'><p "
     "style='margin:10px 0 4px'>Fern jumper</p><a href='x' style='font-family:Arial;font-size:12px'>Shop now</a></td></tr>"
     "</table><p id='after'>After</p>"},
    {"SmallTextAfterParagraph",
     "<div style='font-family:Georgia'><p style='margin:0'>Lead</p><span style='font-size:11px'>small print</span></div>"
     "<p id='after'>After</p>"},
    // A plain link alone in a padded coloured cell, drawn as a button: its label's line is the
    // cell's strut, taller than the link's own.
    {"PlainLinkButtonInCell",
     "<table width='600' cellpadding='0' cellspacing='0'><tr><td>Row</td></tr><tr><td align='center' "
     "style='padding:0 0 30px'><table border='0' cellpadding='0' cellspacing='0'><tr><td align='center' bgcolor='#3b3024' "
     "style='padding:14px 34px'><a href='x' style='font-family:Arial,sans-serif;font-size:13px;letter-spacing:2px;"
     "color:#fff;text-decoration:none'>SEE ALL NEW IN</a></td></tr></table></td></tr></table><p id='after'>After</p>"},
    {"EmptyCellMadeABlock",
     "<table width='100%' cellpadding='0' cellspacing='0'><tr><td style='display:block;padding:8px'>Text</td>"
     "<td style='display:block;padding:8px'></td></tr></table><p id='after'>After</p>"},
    // The rows of Foundation's grid are tables aligned left, each a float below the one before:
    // a short row after a tall one stands below the last row, not in the room beside the tall
    // one, and a cell holds the bottom margin of a float inside it.
    {"AlignedTableRows",
     "<table width='580' cellpadding='0' cellspacing='0'><tr><td>"
     "<table align='left' width='100%' cellpadding='0' cellspacing='0'><tr><th style='padding:0 16px 16px;text-align:left'>"
     "<table width='100%' cellpadding='0' cellspacing='0'><tr><th style='text-align:left'><h3 style='margin:0 0 10px'>Weekly "
     "digest</h3></th></tr></table></th></tr></table>"
     "<table align='left' width='100%' cellpadding='0' cellspacing='0'><tr><th style='padding:0 8px 16px 16px;text-align:left' "
     "width='370'><table width='100%' cellpadding='0' cellspacing='0'><tr><th style='text-align:left'><p style='margin:0 0 "
     "10px'>Road works</p><p style='margin:0 0 10px'>The bridge is closed to cars from Monday.</p><p style='margin:0 0 "
     "10px'>Market moves</p><p style='margin:0 0 10px'>The Saturday market moves to the school yard.</p></th></tr></table>"
     "</th><th style='padding:0 16px 16px 8px;text-align:left' width='177'><table width='100%' cellpadding='0' "
     "cellspacing='0'><tr><th style='text-align:left'>Council meeting</th></tr></table></th></tr></table>"
     "<table align='left' width='100%' cellpadding='0' cellspacing='0'><tr><th style='padding:0 16px 16px'><table "
     "width='100%' cellpadding='0' cellspacing='0'><tr><th><table align='left' width='100%' cellpadding='0' cellspacing='0' "
     "style='margin:0 0 16px'><tr><td>Read the whole digest</td></tr></table></th></tr></table></th></tr></table>"
     "<table align='left' width='100%' cellpadding='0' cellspacing='0'><tr><th style='padding:0 16px 16px'><table "
     "width='100%' cellpadding='0' cellspacing='0'><tr><th><p style='margin:0 0 10px'>Tallowmere town council</p></th></tr>"
     "</table></th></tr></table></td></tr></table><p id='after'>After</p>"},
    {"AlignedTableMarginInCell",
     "<table width='100%' cellpadding='0' cellspacing='0'><tr><td><table align='left' width='100%' cellpadding='0' "
     "cellspacing='0' style='margin:0 0 16px'><tr><td>Button</td></tr></table></td></tr></table><p id='after'>After</p>"},
};

#undef FV_COLUMN
#undef FV_PLAIN_COLUMN

const char* const kScript = R"JS(
  for (const e of document.querySelectorAll('[id]')) {
    const r = e.getBoundingClientRect();
    fvOut.push(e.id + ' ' + r.left + ' ' + r.top + ' ' + r.width + ' ' + r.height);
  }
)JS";

TEST(SceneMailHeightsOracle, BoxesAsTallAsInChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const TSceneProgramTextServices Services;
  const QString style = QStringLiteral("<style>body{margin:8px;font-family:Arial;font-size:16px} p{margin:12px 0}</style>");
  for (const THeightCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    const QString body = style + QString::fromUtf8(c.Body);
    const QStringList theirs = FvTestChromiumRun(body, QString::fromUtf8(kScript), 800);
    ASSERT_FALSE(theirs.isEmpty()) << "chromium gave no answer";
    const QHash<QString, QRectF> ours = SceneBoxesById(
        QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>"));
    for (const QString& line : theirs) {
      const QStringList f = line.split(u' ');
      ASSERT_EQ(f.size(), 5);
      SCOPED_TRACE(f[0].toStdString());
      ASSERT_TRUE(ours.contains(f[0]));
      const QRectF& r = ours[f[0]];
      EXPECT_NEAR(r.top(), f[2].toDouble(), 1);
      if (f[0] == u"after") continue;
      EXPECT_NEAR(r.left(), f[1].toDouble(), 1);
      EXPECT_NEAR(r.width(), f[3].toDouble(), 1);
      EXPECT_NEAR(r.height(), f[4].toDouble(), 1);
    }
  }
}

}  // namespace
