// Newsletter call-to-action buttons judged by headless Chromium: each button the builder emits
// (a button block or a cell's button chrome) carries the link's text, target and text colour,
// and the background colour, border width and colour, corner radius, paddings and fixed width of
// the box Chromium paints around the link (the element marked data-fv-box).
#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/layout/FvHtml.LayoutButtons.h"
#include "platform/testing/FvTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// Shapes of the mail builders: a painted inline-block link, a bulletproof cell around a plain
// link, the MJML button (a painted link in a painted cell), a fixed-width painted cell, and a
// bordered link; labels of inline spans read as they stand, block spans apart, hidden ones not.
const char* const kButtons = R"HTML(
  <p style="text-align:center"><a data-fv-box href="https://ex.test/sale" style="background-color:#e85d04;color:#ffffff;padding:12px 28px;border-radius:6px;text-decoration:none;display:inline-block;font-family:Arial">Shop the sale</a></p>
  <table role="presentation" width="100%"><tr><td data-fv-box align="center" bgcolor="#0a66c2" style="border-radius:4px;padding:12px 24px">
    <a href="https://ex.test/buy" style="color:#ffffff;text-decoration:none">Buy now</a></td></tr></table>
  <table border="0" cellpadding="0" cellspacing="0" role="presentation" style="border-collapse:separate;line-height:100%"><tr>
    <td align="center" bgcolor="#414141" role="presentation" style="border:none;border-radius:3px;cursor:auto;background:#414141" valign="middle">
    <a data-fv-box href="https://ex.test/read" style="display:inline-block;background:#414141;color:#ffffff;font-family:Arial,sans-serif;font-size:13px;line-height:120%;margin:0;text-decoration:none;padding:10px 25px;border-radius:3px" target="_blank">Read more</a></td></tr></table>
  <table role="presentation" cellpadding="0" cellspacing="0"><tr><td data-fv-box style="background-color:#2b9348;border-radius:8px;width:200px;padding:14px 0;text-align:center">
    <a href="https://ex.test/join" style="color:#ffffff;text-decoration:none;font-family:Arial">Join us</a></td></tr></table>
  <p><a data-fv-box href="https://ex.test/more" style="border:2px solid #333333;border-radius:20px;padding:8px 16px;color:#333333;background-color:#ffffff;display:inline-block;text-decoration:none">Learn more</a></p>
  <p><a data-fv-box href="https://ex.test/note" style="background-color:#dddddd;padding:4px 8px;display:inline-block"><span>[</span>1<span>]</span></a></p>
  <p><a data-fv-box href="https://ex.test/two" style="background-color:#123456;color:#ffffff;padding:6px 12px;display:inline-block"><span style="display:block">Two</span><span style="display:block">lines</span><span style="display:none">hidden</span></a></p>
)HTML";

const char* const kChromiumScript = R"JS(
  for (const box of document.querySelectorAll('[data-fv-box]')) {
    const link = box.matches('a') ? box : box.querySelector('a');
    const s = getComputedStyle(box);
    const r = box.getBoundingClientRect();
    fvOut.push([link.innerText.replace(/\s+/g, ' ').trim(), link.getAttribute('href'), s.backgroundColor, parseFloat(s.borderTopLeftRadius),
                parseFloat(s.paddingLeft), parseFloat(s.paddingTop), parseFloat(s.paddingRight), parseFloat(s.paddingBottom),
                r.width, s.width.endsWith('px') && box.style.width ? 1 : 0, getComputedStyle(link).color, parseFloat(s.borderTopWidth),
                s.borderTopColor, link.style.color ? 1 : 0].join('|'));
  }
)JS";

struct TButtonFacts {
  QString Text, Href, Background;
  float Radius = 0, PaddingLeft = 0, PaddingTop = 0, PaddingRight = 0, PaddingBottom = 0, WidthPx = 0;
  QString TextColor;
  float BorderWidth = 0;
  QString BorderColor;
};

constexpr TAlphaColor kEngineLinkColour = 0xFF4169E1;

QString CssRgb(TAlphaColor C) { return QStringLiteral("rgb(%1, %2, %3)").arg((C >> 16) & 0xFF).arg((C >> 8) & 0xFF).arg(C & 0xFF); }

std::vector<TButtonFacts> OurButtons(const QString& AHtml)
{
  std::vector<TButtonFacts> out;
  for (const THtmlLayoutBlock& b : BuildHtmlLayout(AHtml, 800, 0, QString())) {
    if (b.Kind == mlbButton)
      out.push_back({b.MetaText, b.MetaUrl, CssRgb(b.BackgroundColor), b.BorderRadius, b.PaddingLeft, b.PaddingTop, b.PaddingRight,
                     b.PaddingBottom, b.WidthPx, CssRgb(b.FontColor), b.BorderWidth, CssRgb(b.BorderColor)});
    for (const THtmlLayoutCell& c : b.CellItems)
      if (c.HasInlineChrome)
        out.push_back({c.Text, c.LinkHref, CssRgb(c.BackgroundColor), c.BorderRadius, c.InlineChromePaddingLeft, c.InlineChromePaddingTop,
                       c.InlineChromePaddingRight, c.InlineChromePaddingBottom,
                       // A chrome that shrinks to its label sits in the painted cell, whose box is the button's.
                       c.InlineChromeWidthPx > 0 ? c.InlineChromeWidthPx : c.WidthPx, CssRgb(c.FontColor), c.BorderWidth,
                       CssRgb(c.BorderColor)});
  }
  return out;
}

TEST(LayoutButtonsOracle, NewsletterButtonsCarryChromiumsBox)
{
  const QString body = QString::fromUtf8(kButtons);
  const QStringList chromium = FvTestChromiumRun(body, QString::fromUtf8(kChromiumScript), 800);
  if (chromium.isEmpty()) FV_TEST_MISSING("chromium gave no answer");
  const std::vector<TButtonFacts> ours =
      OurButtons(QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>"));
  ASSERT_EQ(ours.size(), size_t(chromium.size()));
  for (size_t i = 0; i < ours.size(); ++i) {
    const QStringList t = chromium[qsizetype(i)].split(u'|');
    ASSERT_EQ(t.size(), 14);
    const TButtonFacts& o = ours[i];
    const std::string name = t[0].toStdString();
    EXPECT_EQ(o.Text.toStdString(), name);
    EXPECT_EQ(o.Href.toStdString(), t[1].toStdString()) << name;
    EXPECT_EQ(o.Background.toStdString(), t[2].toStdString()) << name;
    EXPECT_NEAR(o.Radius, t[3].toFloat(), 0.5) << name;
    EXPECT_NEAR(o.PaddingLeft, t[4].toFloat(), 0.5) << name;
    EXPECT_NEAR(o.PaddingTop, t[5].toFloat(), 0.5) << name;
    EXPECT_NEAR(o.PaddingRight, t[6].toFloat(), 0.5) << name;
    EXPECT_NEAR(o.PaddingBottom, t[7].toFloat(), 0.5) << name;
    // A link of no colour of its own takes this engine's link colour, not the browser's.
    if (t[13] == u"1") {
      EXPECT_EQ(o.TextColor.toStdString(), t[10].toStdString()) << name;
    } else {
      EXPECT_EQ(o.TextColor, CssRgb(kEngineLinkColour)) << name;
      std::printf("intended: link colour of %s is %s here, %s in Chromium\n", name.c_str(), qPrintable(o.TextColor), qPrintable(t[10]));
    }
    EXPECT_NEAR(o.BorderWidth, t[11].toFloat(), 0.5) << name;
    // A side of no width shows no colour.
    if (t[11].toFloat() > 0) {
      EXPECT_EQ(o.BorderColor.toStdString(), t[12].toStdString()) << name;
    }
    // A box with a declared width: ours is its border box.
    if (t[9] == u"1") {
      EXPECT_NEAR(o.WidthPx, t[8].toFloat(), 3) << name;
    }
  }
}

}  // namespace
