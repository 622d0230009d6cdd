/*
 * Covers the ribbon button from measuring to commands: preferred widths, state colours by
 * container, split parts, painted pixels, hints, clicks and drop-downs. Buttons take much of their
 * behaviour from their parents, so the tests place them in a group, quick access bar or popup
 * menu, with or without a ribbon above, and read the results back. Mouse and hover input goes
 * through the helpers of the shared test input header. Expected text widths are measured with the
 * same functions at run time, so they hold for whatever font is installed.
 */
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Caption.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.MacTheme.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.QuickAccessBar.h"
#include "controls/ribbon/tests/ombRibbon.TestInput.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// ---- preferred widths ----

struct TWidthCase {
  // Becomes the test's name suffix, so it must be unique and made of letters, digits or
  // underscores.
  const char* Name;
  TOmbRibbonButtonLayout Layout;
  const char* Caption;
  bool ShowCaption;
  bool Compact;
  TOmbRibbonButtonWidthMode Mode;
  // The manual width; rows in automatic mode leave it at 0.
  float LargeWidth;
  float Expected;  // 0: checked by the test body's rule for the row
};
// Compact takes 8 off the two empty-caption widths, 34 to 26 and 52 to 44. A manual width may go
// below the automatic minimum of 52, but not below 28, and fractions round up: 70.2 gives 71.
const TWidthCase kWidthCases[] = {
  {"SmallIconOnly", blSmall, "Drucken", false, false, bwmAuto, 0, 24},
  {"SmallEmptyCaption", blSmall, "", true, false, bwmAuto, 0, 34},
  {"SmallEmptyCaptionCompact", blSmall, "", true, true, bwmAuto, 0, 26},
  {"ManualTenBecomesMinimum", blLarge, "Drucken", true, false, bwmManual, 10, 28},
  {"ManualWidthRoundsUp", blLarge, "Drucken", true, false, bwmManual, 70.2f, 71},
  {"EmptyLargeIsMinimum", blLarge, "", true, false, bwmAuto, 0, 52},
  {"EmptyLargeCompactIsMinimum", blLarge, "", true, true, bwmAuto, 0, 44},
};

class RibbonButtonWidthTest : public testing::TestWithParam<TWidthCase> {};

TEST_P(RibbonButtonWidthTest, PreferredWidth)
{
  const TWidthCase& c = GetParam();
  TOmbRibbonGroup group;
  // Compact is set on the group alone; the button has to pick it up from its parent.
  group.SetCompact(c.Compact);
  auto* b = new TOmbRibbonButton(&group);
  b->SetLayout(c.Layout);
  b->SetCaption(QString::fromUtf8(c.Caption));
  b->SetShowCaption(c.ShowCaption);
  b->SetLargeWidthMode(c.Mode);
  b->SetLargeWidth(c.LargeWidth);
  EXPECT_FLOAT_EQ(b->PreferredWidth(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonButtonWidthTest, testing::ValuesIn(kWidthCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RibbonButton, ManualWidthZeroFallsBackToAutomatic)
{
  TOmbRibbonButton manual, automatic;
  for (TOmbRibbonButton* b : {&manual, &automatic}) {
    b->SetLayout(blLarge);
    b->SetCaption(QStringLiteral("Seite einpassen"));
  }
  manual.SetLargeWidthMode(bwmManual);
  // Zero means no manual width, so it is not raised to the minimum as 10 would be.
  manual.SetLargeWidth(0);
  EXPECT_FLOAT_EQ(manual.PreferredWidth(), automatic.PreferredWidth());
  // A width read this way gets the same lower limit: 12 is stored as 28.
  manual.ReadLargePreferredWidth(12);
  EXPECT_EQ(manual.LargeWidthMode(), bwmManual);
  EXPECT_FLOAT_EQ(manual.LargeWidth(), 28);
}

TEST(RibbonButton, LargeCaptionWithBreakIsWidestLinePlusPadding)
{
  TOmbRibbonButton b;
  b.SetLayout(blLarge);
  // The bar character marks a forced line break. The 8 added below is the whole horizontal
  // padding, both sides together.
  b.SetCaption(QStringLiteral("Speichern und|schließen"));
  const float expected = std::max(52.0f, std::ceil(MultiLineTextWidth(b.Caption(), 0, -1, 9) + 8));
  EXPECT_FLOAT_EQ(b.PreferredWidth(), expected);
  EXPECT_GT(b.PreferredWidth(), 52);  // the longer line wins over the minimum
}

TEST(RibbonButton, LargeThreeWordCaptionWrapsIntoTwoLinesNeverBelowWidestWord)
{
  TOmbRibbonButton b;
  b.SetLayout(blLarge);
  b.SetCaption(QStringLiteral("Rechnungsempfänger Zahlungsbedingungen Leistungszeitraum"));
  // The text gets w - 8. Two limits meet here: at most two lines, yet no line narrower than the
  // longest word, which could not be broken.
  const float w = b.PreferredWidth();
  EXPECT_LE(CountWrappedLines(b.Caption(), w - 8, 0, -1, 9), 2);
  EXPECT_GE(w, LongestWordWidth(b.Caption(), 0, -1, 9) + 8);
  // One unit narrower needs three lines: the width is the narrowest that fits two.
  EXPECT_GT(CountWrappedLines(b.Caption(), w - 8 - 1, 0, -1, 9), 2);
}

TEST(RibbonButton, SmallWidthGrowsWithImageAndBadge)
{
  TOmbRibbonButton plain, withGlyph, withBadge;
  for (TOmbRibbonButton* b : {&plain, &withGlyph, &withBadge}) b->SetCaption(QStringLiteral("Kommentare anzeigen"));
  withGlyph.SetGlyph(QStringLiteral("comment"));
  withBadge.SetBadge(QStringLiteral("12"));
  // A glyph adds a fixed 13. A badge adds its own measured width plus a gap of 3, and the sum is
  // rounded up because that width can be fractional.
  EXPECT_FLOAT_EQ(withGlyph.PreferredWidth(), plain.PreferredWidth() + 13);
  EXPECT_FLOAT_EQ(withBadge.PreferredWidth(), std::ceil(plain.PreferredWidth() + withBadge.BadgeWidth() + 3));
}

// ---- state colours ----

enum TPlace { plGroup, plBar, plMenu };
// One state of a button and the look it must give. Place picks the container, which decides the
// family of colours; the flags are brought about by real events and setters, not by writing the
// state directly.
struct TLookCase {
  const char* Name;
  TPlace Place;
  bool Enabled, Checked, Hovered, Down, Open;
  TAlphaColor OwnColor;
  TAlphaColor (TOmbRibbon::*Expected)() const noexcept;  // null: no background
  bool Border;
};
// The rows fix the order of precedence: disabled beats everything, checked beats hover, and an
// open drop-down counts as pressed. Borders appear for an own colour, an open drop-down, and
// filled items in a menu; hover or check alone gives none in a group or bar.
const TLookCase kLookCases[] = {
  {"IdleNoBackground", plGroup, true, false, false, false, false, 0, nullptr, false},
  {"OwnColourGetsBorder", plGroup, true, false, false, false, false, 0xFF336699, nullptr, true},
  {"Hovered", plGroup, true, false, true, false, false, 0, &TOmbRibbon::ButtonHotColor, false},
  {"Pressed", plGroup, true, false, true, true, false, 0, &TOmbRibbon::ButtonPressedColor, false},
  {"CheckedBeatsHover", plGroup, true, true, true, false, false, 0, &TOmbRibbon::ButtonCheckedColor, false},
  {"OpenIsPressedWithBorder", plGroup, true, false, false, false, true, 0, &TOmbRibbon::ButtonPressedColor, true},
  {"DisabledIgnoresState", plGroup, false, true, true, false, false, 0, nullptr, false},
  {"BarHovered", plBar, true, false, true, false, false, 0, &TOmbRibbon::QATButtonHotColor, false},
  {"BarChecked", plBar, true, true, false, false, false, 0, &TOmbRibbon::QATButtonCheckedColor, false},
  {"BarOpen", plBar, true, false, false, false, true, 0, &TOmbRibbon::QATButtonPressedColor, true},
  {"MenuItemHoveredHasBorder", plMenu, true, false, true, false, false, 0, &TOmbRibbon::ButtonHotColor, true},
  {"MenuItemCheckedHasBorder", plMenu, true, true, false, false, false, 0, &TOmbRibbon::ButtonCheckedColor, true},
};

class RibbonButtonLookTest : public testing::TestWithParam<TLookCase> {};

TEST_P(RibbonButtonLookTest, Look)
{
  const TLookCase& c = GetParam();
  TOmbRibbon ribbon;
  QWidget* container = nullptr;
  std::unique_ptr<TOmbRibbonPopupMenu> menu;
  if (c.Place == plGroup) container = new TOmbRibbonGroup(&ribbon);
  else if (c.Place == plBar) container = new TOmbRibbonQuickAccessBar(&ribbon);
  else {
    menu = std::make_unique<TOmbRibbonPopupMenu>(&ribbon);
    container = menu.get();
  }
  auto* b = new TOmbRibbonButton(container);
  // Must be declared after the ribbon: locals die in reverse order, so this one leaves its parent
  // first. The other way round, the ribbon would delete an object on the stack.
  QWidget dropDown(&ribbon);
  dropDown.hide();
  b->SetDropDownControl(&dropDown);
  b->setEnabled(c.Enabled);
  b->SetChecked(c.Checked);
  b->SetButtonColor(c.OwnColor);
  if (c.Hovered) Enter(b);
  if (c.Down) SendMouse(b, QEvent::MouseButtonPress, {3, 3});
  // A child under a parent that is not shown still answers false to isVisible(), so the open state
  // cannot rest on that call alone.
  if (c.Open) dropDown.setVisible(true);
  const TOmbRibbonButtonLook look = b->Look();
  // Without an accessor the button's own colour is expected, which covers both 0xFF336699 and 0
  // for no fill.
  const TAlphaColor expected = c.Expected ? (ribbon.*c.Expected)() : c.OwnColor;
  EXPECT_EQ(look.Background, expected);
  EXPECT_EQ(look.Border, c.Border);
  EXPECT_EQ(look.Text, c.Enabled ? ribbon.TextColor() : ribbon.MutedTextColor());
  if (c.Open) {
    EXPECT_FALSE(look.SplitPart);  // not a split button
  }
}

INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonButtonLookTest, testing::ValuesIn(kLookCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(RibbonButton, WithoutRibbonColoursFallBack)
{
  TOmbRibbonButton b;
  Enter(&b);
  // Hovering gives no fill here because the hot colour comes from the ribbon; only the text
  // colours have fixed fallbacks.
  EXPECT_EQ(b.Look(), (TOmbRibbonButtonLook{0, 0xFF1F2933, false, false}));
  b.setEnabled(false);
  EXPECT_EQ(b.Look().Text, 0xFF677482u);
  EXPECT_EQ(ButtonGlyphColor(nullptr, &b), 0xFF2F3B46u);
  // For a large glyph the large sets come first, and within each size colour comes before white.
  EXPECT_EQ(GlyphSetOrder(nullptr, &b, true), (QStringList{"RibbonLargeIconsColor", "RibbonLargeIconsWhite", "RibbonIconsColor", "RibbonIconsWhite"}));
}

TEST(RibbonButton, GlyphColoursFollowTheRibbon)
{
  TOmbRibbon ribbon;
  auto* bar = new TOmbRibbonQuickAccessBar(&ribbon);
  auto* b = new TOmbRibbonButton(bar);
  ribbon.SetStyle(zrsStyle2026Black);
  EXPECT_EQ(GlyphSetOrder(&ribbon, b, false).first(), QStringLiteral("QuickAccessWhite"));
  // Zero stands for no accent. Switching style colours on brings the bar's accent, and a colour
  // set on the button itself wins over both.
  EXPECT_EQ(ButtonGlyphAccentColor(&ribbon, b), 0u);
  ribbon.SetUseStyleGlyphColors(true);
  EXPECT_EQ(ButtonGlyphAccentColor(&ribbon, b), ribbon.QATButtonAccentColor());
  b->SetGlyphAccentColor(0xFF112233);
  EXPECT_EQ(ButtonGlyphAccentColor(&ribbon, b), 0xFF112233u);
  EXPECT_EQ(RibbonOf(b), &ribbon);
}

TEST(RibbonButton, MacStyleMenuItemUsesThePalette)
{
  TOmbRibbon ribbon;
  ribbon.SetPresentationMode(rpmMacToolbar);
  ribbon.SetMacTheme(rmtDark);
  TOmbRibbonPopupMenu menu(&ribbon);
  auto* item = new TOmbRibbonButton(&menu);
  const TOmbRibbonMacPalette pal = OmbRibbonMacPalette(rmtDark);
  EXPECT_EQ(item->Look(), (TOmbRibbonButtonLook{0, pal.Text, false, false}));
  Enter(item);
  // The hover border depends on the palette: it is drawn only if the hover fill has any opacity.
  EXPECT_EQ(item->Look(), (TOmbRibbonButtonLook{pal.HoverFill, pal.Text, (pal.HoverFill >> 24) != 0, false}));
  item->SetChecked(true);
  EXPECT_EQ(item->Look().Background, pal.CheckedFill);
  item->setEnabled(false);
  // Disabling hides the hover and the check, though neither has been reset. The accent checked
  // next comes from the palette without style glyph colours being switched on.
  EXPECT_EQ(item->Look(), (TOmbRibbonButtonLook{0, pal.MutedText, false, false}));
  EXPECT_EQ(ButtonGlyphAccentColor(&ribbon, item), pal.Accent);
}

// ---- split parts ----

TEST(RibbonButton, SplitButtonFillsOnlyThePartUnderThePointer)
{
  TOmbRibbon ribbon;
  auto* group = new TOmbRibbonGroup(&ribbon);
  auto* b = new TOmbRibbonButton(group);
  QWidget dropDown(&ribbon);
  dropDown.hide();
  b->SetLayout(blLarge);
  b->SetSplitButton(true);
  b->SetDropDownControl(&dropDown);
  b->resize(60, 84);
  // The split is cut to a whole pixel, 52, so the pointer at y 70 is over the arrow part and at y
  // 20 over the main part.
  EXPECT_EQ(b->SplitPartRect(true), QRectF(QPointF(0, 52), QPointF(60, 84)));  // 84 x 0.62 = 52.08
  Enter(b);
  SendMouse(b, QEvent::MouseMove, {30, 70});
  EXPECT_TRUE(b->HotArrowZone());
  EXPECT_TRUE(b->Look().SplitPart);
  SendMouse(b, QEvent::MouseMove, {30, 20});
  EXPECT_FALSE(b->HotArrowZone());
  // Painted: the main part in the hot colour, the arrow part left unfilled.
  ribbon.SetButtonHotColor(0xFFFF0000);
  QImage img(b->size(), QImage::Format_ARGB32);
  // Cleared first and rendered without the window background, so a pixel the button does not fill
  // keeps alpha 0.
  img.fill(Qt::transparent);
  b->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(img.pixel(30, 20), 0xFFFF0000u);
  EXPECT_EQ(qAlpha(img.pixel(30, 75)), 0);
  Leave(b);
  EXPECT_FALSE(b->IsHovered());
  // Small layout: the right 18 units are the arrow.
  b->SetLayout(blSmall);
  b->resize(80, 24);
  // 80 - 18 = 62 is the first x of the arrow, inclusive.
  EXPECT_TRUE(b->IsArrowZone(62, 5));
  EXPECT_FALSE(b->IsArrowZone(61, 5));
}

// ---- painting details ----

TEST(RibbonButton, CheckedMenuItemShowsBarAndBadgeIsCentredAtTheRight)
{
  TOmbRibbon ribbon;
  TOmbRibbonPopupMenu menu(&ribbon);
  auto* item = new TOmbRibbonButton(&menu);
  item->SetCaption(QStringLiteral("Lineal"));
  item->SetChecked(true);
  // A white check fill leaves the bar at the left edge, drawn in the text colour, as the only
  // thing that can make the pixel at x 2 blue.
  ribbon.SetButtonCheckedColor(0xFFFFFFFF);
  ribbon.SetTextColor(0xFF0000FF);
  QImage img(item->size(), QImage::Format_ARGB32);
  img.fill(Qt::white);
  item->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(img.pixel(2, item->height() / 2), 0xFF0000FFu);

  TOmbRibbonButton b;
  b.SetCaption(QStringLiteral("Post"));
  b.SetBadge(QStringLiteral("12"));
  // With no ribbon above it, the button's own accent colour fills the badge.
  b.SetGlyphAccentColor(0xFF00AA00);
  b.resize(int(b.PreferredWidth()), 24);
  QImage badge(b.size(), QImage::Format_ARGB32);
  badge.fill(Qt::white);
  b.render(&badge, QPoint(), QRegion(), QWidget::DrawChildren);
  const int right = b.width() - 3;  // SmallPaddingRight
  EXPECT_EQ(badge.pixel(right - 2, 12), 0xFF00AA00u);
  EXPECT_EQ(badge.pixel(right - 2, 3), 0xFFFFFFFFu);  // 13 high, centred: starts at 5.5
}

TEST(RibbonButton, HintFollowsCaptionOnlyWhileItRepeatsIt)
{
  TOmbRibbonButton b;
  b.SetCaption(QStringLiteral("Speichern|unter"));
  EXPECT_EQ(b.Hint(), QStringLiteral("Speichern unter"));
  // The comparison ignores case and reads the caption's break as a blank, so this hint still
  // counts as a repeat and is replaced with the next caption.
  b.SetHint(QStringLiteral("SPEICHERN UNTER"));
  b.SetCaption(QStringLiteral("Exportieren"));
  EXPECT_EQ(b.Hint(), QStringLiteral("Exportieren"));
  b.SetHint(QStringLiteral("Eigener Hinweis"));
  b.SetCaption(QStringLiteral("Drucken"));
  EXPECT_EQ(b.Hint(), QStringLiteral("Eigener Hinweis"));
}

TEST(RibbonButton, LayoutSetsHeightAndRelaysTheGroup)
{
  TOmbRibbonGroup group;
  auto* b = new TOmbRibbonButton(&group);
  b->SetLayout(blLarge);
  EXPECT_EQ(b->height(), group.ContentRect().height());  // placed by the group at full height
  b->SetLayout(blSmall);
  // A small button is placed 8 below the top of the group's content, so changing the layout must
  // make the group arrange again.
  EXPECT_EQ(b->y(), int(group.ContentRect().top() + 8));
}

// ---- commands ----

TEST(RibbonButton, ClickSendsTheCommandString)
{
  TOmbRibbonGroup group;
  auto* b = new TOmbRibbonButton(&group);
  b->SetTagString(QStringLiteral("file.open"));
  QStringList sent;
  b->OnClick = [&](TOmbRibbonButton* ASender) { sent << ASender->TagString(); };
  Click(b);
  EXPECT_EQ(sent, QStringList{"file.open"});
  // A release outside the button or without a press on it is no click.
  SendMouse(b, QEvent::MouseButtonPress, {3, 3});
  // Leaving out this release would leave the button pressed, and the next one inside would then
  // count as a click.
  SendMouse(b, QEvent::MouseButtonRelease, {500, 3});
  SendMouse(b, QEvent::MouseButtonRelease, {3, 3});
  ClickAt(b, {3, 3}, Qt::RightButton);
  EXPECT_EQ(sent.size(), 1);
  // Running the command from code ends in the same OnClick and is likewise refused while the
  // button is disabled.
  b->ExecuteCommand(false);
  EXPECT_EQ(sent.size(), 2);
  b->setEnabled(false);
  b->ExecuteCommand(false);
  EXPECT_EQ(sent.size(), 2);
}

TEST(RibbonButton, DropDownToggledBelowTheButtonWithinTheForm)
{
  QWidget form;
  form.resize(400, 300);
  auto* group = new TOmbRibbonGroup(&form);
  group->setGeometry(350, 10, 50, 92);
  auto* b = new TOmbRibbonButton(group);
  b->setGeometry(5, 5, 40, 24);
  // Declared after the form because the first click makes the form its parent; it must be
  // destroyed before the form is.
  QWidget dropDown;
  dropDown.resize(100, 40);
  b->SetDropDownControl(&dropDown);
  b->SetDropDownWidth(50);
  EXPECT_FLOAT_EQ(b->DropDownWidth(), 80);
  int opening = 0;
  b->OnDropDownOpening = [&](TOmbRibbonButton*) { ++opening; };
  Click(b);
  EXPECT_EQ(dropDown.parentWidget(), &form);
  EXPECT_TRUE(dropDown.isVisibleTo(&form));
  // The button's left edge is at 355, and 355 + 80 would pass the form's 400, so the drop-down
  // moves left to 316, keeping 4 free. Its top is 2 below the button, at 41. The width is 80
  // because the 50 asked for is below the minimum.
  EXPECT_EQ(dropDown.geometry(), QRect(400 - 80 - 4, 10 + 5 + 24 + 2, 80, 40));
  Click(b);
  EXPECT_FALSE(dropDown.isVisibleTo(&form));
  // The event fires for both clicks, also for the one that closes.
  EXPECT_EQ(opening, 2);
  // Near the bottom edge it opens above the anchor.
  group->move(350, 250);
  // Below the button it would span 281 to 321 in a form 300 high, so it goes above: 255 - 40 - 2 =
  // 213.
  Click(b);
  EXPECT_EQ(dropDown.y(), 250 + 5 - 40 - 2);
}

}  // namespace
