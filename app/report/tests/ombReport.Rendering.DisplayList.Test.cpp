/*
 * Checks the display list that a report is rendered into: a report holds numbered pages, and a
 * page holds draw items in the order they were added. The first tests cover page access, the
 * copying of items and the state of a fresh item. The last one fills a page with items of several
 * kinds and compares the whole text from Dump.
 */
#include "app/report/ombReport.Rendering.DisplayList.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(RenderedReport, PagesNumberedAndIndexChecked)
{
  TzrRenderedReport report(QStringLiteral("Titel"));
  EXPECT_EQ(report.Count(), 0);
  EXPECT_EQ(report.Dump(), QString());
  report.AddPage(210000, 297000);
  report.AddPage(210000, 297000);
  // AddPage returns a reference to the stored page, which the address comparison below relies on.
  TzrRenderedPage& third = report.AddPage(297000, 210000);
  EXPECT_EQ(report.GetPage(0).Number, 1);
  EXPECT_EQ(third.Number, 3);
  EXPECT_EQ(&report.GetPage(2), &third);
  // Indexes start at 0 while page numbers start at 1, so with three pages -1 and 3 are the nearest
  // invalid indexes.
  EXPECT_THROW(report.GetPage(-1), EzrError);
  EXPECT_THROW(report.GetPage(3), EzrError);
  EXPECT_TRUE(report.Warnings.isEmpty());
}

TEST(RenderedPage, ItemsAreCopiesInOrder)
{
  TzrRenderedPage page(1000, 2000, 1);
  TzrDrawItem item;
  item.Source = QStringLiteral("first");
  page.Add(item);
  item.Source = QStringLiteral("second");
  page.Add(item);
  // A change to the local item after Add must leave both entries alone; a page that kept pointers
  // would show "changed" twice.
  item.Source = QStringLiteral("changed");
  ASSERT_EQ(page.Items.size(), 2u);
  EXPECT_EQ(page.Items[0].Source, QStringLiteral("first"));
  EXPECT_EQ(page.Items[1].Source, QStringLiteral("second"));
}

TEST(RenderedPage, ClearedItemIsInvisibleRect)
{
  const TzrDrawItem item;
  EXPECT_EQ(item.Kind, zdkRect);
  // Alpha sits in the top byte, so the shift by 24 isolates it; 0 is fully transparent.
  EXPECT_EQ(item.FillColor >> 24, 0u);
  EXPECT_EQ(item.StrokeColor >> 24, 0u);
  EXPECT_EQ(item.StrokeWidth, 0);
}

TEST(RenderedPage, DumpLinesByKind)
{
  // The decimal point stays "." whatever the locale.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TzrRenderedReport report;
  TzrRenderedPage& page = report.AddPage(210000, 297000);
  TzrDrawItem text;
  text.Kind = zdkText;
  text.Source = QStringLiteral("Titel");
  text.Left = 10;
  text.Top = 20;
  text.Width = 300;
  text.Height = 40;
  text.Text = QStringLiteral("Hallo");
  text.FontFamily = QStringLiteral("Arial");
  text.FontSize = 7;
  text.Bold = true;
  text.Underline = true;
  text.Align = haJustify;
  page.Add(text);
  TzrDrawItem polygon;
  polygon.Kind = zdkPolygon;
  polygon.Points = {{0, 0}, {5, 0}, {0, 5}};
  polygon.Closed = true;
  page.Add(polygon);
  TzrDrawItem image;
  image.Kind = zdkImage;
  // These bytes are no real image: Dump reports their count, 1234, without needing to decode them.
  image.ImageData = QByteArray(1234, 'x');
  image.ImageMode = imStretch;
  page.Add(image);
  TzrDrawItem solid;
  // Negative values must come out as they are, not normalised: "-5,0 -7x0".
  solid.Left = -5;
  solid.Width = -7;
  page.Add(solid);
  TzrDrawItem dashed;
  dashed.Kind = zdkLine;
  dashed.LineStyle = lsDash;
  page.Add(dashed);
  TzrDrawItem ellipse;
  ellipse.Kind = zdkEllipse;
  ellipse.LineStyle = lsDashDot;
  page.Add(ellipse);
  QLocale::setDefault(saved);
  // An unset Source leaves two spaces after the kind. A solid line style is left out, while dash
  // and dashDot are named.
  EXPECT_EQ(report.Dump(),
            QStringLiteral("page 1 210000 x 297000\r\n"
                           "  text Titel 10,20 300x40 \"Hallo\" Arial 7.0 bold underline justify\r\n"
                           "  polygon  0,0 0x0 3 points closed\r\n"
                           "  image  0,0 0x0 1234 bytes stretch\r\n"
                           "  rect  -5,0 -7x0\r\n"
                           "  line  0,0 0x0 dash\r\n"
                           "  ellipse  0,0 0x0 dashDot\r\n"));
}

}  // namespace
