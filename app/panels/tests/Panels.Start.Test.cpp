// The start page: its layout as a pure function of the width, recent files, clicks and theme.
#include "PanelTestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// The first three numbers are inputs to FvStartLayout and the rest are the results expected for
// them. TextLeft has no field because the test derives it from Logo.
struct TLayoutCase {
  const char* Name;
  double Scroll, TitleWidth;
  int32_t Recent;
  double W, X;
  bool Logo;
  int32_t Columns;
  double TilesHeight, TitleSize, BoxHeight;
};

class StartLayout : public testing::TestWithParam<TLayoutCase> {};

TEST_P(StartLayout, FollowsTheWidth)
{
  const TLayoutCase& c = GetParam();
  const TfvStartLayout l = FvStartLayout(c.Scroll, c.TitleWidth, 500, 4, c.Recent);
  EXPECT_EQ(l.W, c.W);
  EXPECT_EQ(l.X, c.X);
  EXPECT_EQ(l.Logo, c.Logo);
  // The text starts further right when the logo stands before it: 168 with it, 28 without.
  EXPECT_EQ(l.TextLeft, c.Logo ? 168 : 28);
  EXPECT_EQ(l.Columns, c.Columns);
  EXPECT_EQ(l.Tiles.height(), c.TilesHeight);
  // This comparison is exact, so the title size must come out as a whole number: the ratio of 17.3
  // in LongGreeting has to arrive as 17.
  EXPECT_EQ(l.TitleSize, c.TitleSize);
  EXPECT_EQ(l.RecentBox.height(), c.BoxHeight);
  // There is one rectangle per recent file and none for an empty list, although the box itself
  // keeps a height of 30 in that case.
  EXPECT_EQ(int32_t(l.RecentRows.size()), c.Recent);
  EXPECT_GE(l.Hero.height(), 172);
  EXPECT_EQ(l.Height, l.Tip.bottom() + 20);
}

// The numbers hang together. Wide centres 980 in 1200, so X is (1200 - 980) / 2 = 110, while
// Narrow and LongGreeting leave 24 on both sides (400 - 48 = 352, 840 - 48 = 792). Four tiles in
// one column take 4 * 96 + 3 * 12 = 420, and in three columns they need two rows, 2 * 96 + 12 =
// 204. A recent row adds 58, so three give 174.
INSTANTIATE_TEST_SUITE_P(Widths, StartLayout,
                         testing::Values(TLayoutCase{"Wide", 1200, 300, 0, 980, 110, true, 4, 96, 26, 30},
                                         TLayoutCase{"Narrow", 400, 200, 3, 352, 24, false, 1, 420, 26, 174},
                                         // text width 600 (W 792 with the logo): 600 * 26 / 900 = 17.3
                                         TLayoutCase{"LongGreeting", 840, 900, 1, 792, 24, true, 3, 204, 17, 58}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(StartPanel, RecentFilesOpenByIndexAndGetTheirIcon)
{
  TTestHost host;
  TfvStartPanel panel(nullptr, &host);
  panel.resize(1000, 800);
  panel.show();
  // The upper-case ending is deliberate test input: the icon lookup must treat .XML like .xml.
  panel.SetRecent({QStringLiteral("/daten/Rechnung.XML"), QStringLiteral("/daten/bericht.pdf")});
  EXPECT_EQ(panel.RecentCount(), 2);
  EXPECT_EQ(panel.RecentIcon(0), QStringLiteral("code"));
  EXPECT_EQ(panel.RecentIcon(1), QStringLiteral("document_pdf"));
  // With two files the valid indexes are 0 and 1. The calls just outside on both sides must be
  // ignored without sending a command.
  panel.OpenRecent(-1);
  panel.OpenRecent(2);
  EXPECT_TRUE(host.Commands.isEmpty());
  panel.OpenRecent(1);
  EXPECT_EQ(host.Commands, QStringList{QStringLiteral("file.openpath:/daten/bericht.pdf")});
  // Two rows of 58 each.
  EXPECT_EQ(panel.CurrentLayout().RecentBox.height(), 116);
}

TEST(StartPanel, ClickingButtonsTilesAndRowsSendsTheirTags)
{
  TTestHost host;
  TfvStartPanel panel(nullptr, &host);
  panel.resize(1100, 900);
  panel.show();
  panel.SetRecent({QStringLiteral("/daten/a.pdf")});
  for (QWidget* w : panel.Clickables()) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    // A left-button release alone has to trigger the command, since no press is sent before it.
    // The position is local to the widget, and the held buttons are empty because the button is
    // already up.
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
  }
  // The order is that of Clickables(), with the recent file's row last. A widget that sent
  // nothing, or sent twice, would change the list.
  EXPECT_EQ(host.Commands, (QStringList{QStringLiteral("file.open"), QStringLiteral("file.new"), QStringLiteral("file.open"),
                                        QStringLiteral("file.new"), QStringLiteral("file.open"), QStringLiteral("file.open"),
                                        QStringLiteral("file.openpath:/daten/a.pdf")}));
}

TEST(StartPanel, PicturesLightDarkAndNarrow)
{
  TTestHost host;
  TfvStartPanel panel(nullptr, &host);
  panel.resize(1100, 760);
  panel.show();
  // Delivers the events pending from show and resize, so that the layout is current when it is
  // read.
  QApplication::processEvents();
  EXPECT_TRUE(panel.CurrentLayout().Logo);
  Shot(panel, QStringLiteral("start-light-empty"));
  panel.SetRecent({QStringLiteral("/home/ute/Dokumente/Angebot 2026.pdf"), QStringLiteral("/home/ute/Eingang/rechnung.xml")});
  Shot(panel, QStringLiteral("start-light-recent"));
  panel.ApplyTheme(kFvPaletteDunkel);
  const QImage dark = Shot(panel, QStringLiteral("start-dark"));
  // The dark palette's content colour fills the page around the content.
  EXPECT_EQ(dark.pixel(5, dark.height() - 5), QColor::fromRgba(kFvPaletteDunkel.Inhalt).rgb());
  panel.ApplyTheme(kFvPaletteHell);
  panel.resize(420, 760);
  QApplication::processEvents();
  EXPECT_FALSE(panel.CurrentLayout().Logo);
  EXPECT_EQ(panel.CurrentLayout().Columns, 1);
  Shot(panel, QStringLiteral("start-narrow"));
}

// A description that needs more than the tile's three lines (a larger font here, as a larger
// display size or a longer translation gives) makes every tile taller instead of being cut.
TEST(StartPanel, TilesGrowToTheirDescriptions)
{
  TTestHost host;
  TfvStartPanel panel(nullptr, &host);
  panel.resize(1100, 760);
  panel.show();
  QApplication::processEvents();
  // The tiles' descriptions are recognised by word wrap and by a parent exactly 232 wide. That
  // holds only for panel widths near 1100; a width that altered the tiles would leave this list
  // empty.
  auto descriptions = [&panel] {
    std::vector<QLabel*> r;
    for (QLabel* l : panel.findChildren<QLabel*>())
      if (l->wordWrap() && l->parentWidget() && l->parentWidget()->width() == 232) r.push_back(l);
    return r;
  };
  ASSERT_EQ(descriptions().size(), 4u);
  for (QLabel* l : descriptions()) {
    QFont f = l->font();
    // Multiplying before dividing keeps the factor of one and a half in integer arithmetic: 13
    // would become 39 / 2 = 19, whereas 3 / 2 on its own would be 1.
    f.setPixelSize(f.pixelSize() * 3 / 2);
    l->setFont(f);
  }
  panel.resize(1101, 760);  // lays the page out again
  QApplication::processEvents();
  for (QLabel* l : descriptions()) {
    // The label must be at least as high as its wrapped text needs at this width, and must still
    // end inside its tile.
    EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
    EXPECT_LE(l->geometry().bottom(), l->parentWidget()->height()) << l->text().toStdString();
  }
  // 96 is the height of a single row of tiles with the normal font, as in the Wide layout case.
  EXPECT_GT(descriptions().front()->parentWidget()->height(), 96);
  Shot(panel, QStringLiteral("start-large-descriptions"));
}

}  // namespace
