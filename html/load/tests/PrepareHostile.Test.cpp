// Hostile input for the text steps of preparation: huge and deeply unbalanced tag soup, nested
// conditional comments and megabyte attribute and style texts finish with an answer.

#include "html/load/FvHtml.PreloadHints.h"
#include "html/load/FvHtml.PrepareText.h"
#include "html/load/FvHtml.Repair.h"

#include <gtest/gtest.h>

TEST(PrepareHostile, HundredThousandUnclosedTags)
{
  QString soup;
  for (int i = 0; i < 100000; ++i) soup += (i % 3 == 0 ? QStringLiteral("<b>") : i % 3 == 1 ? QStringLiteral("<div>") : QStringLiteral("<p>x"));
  const QString out = RepairHtml(soup, false);
  // Everything opened is closed again.
  EXPECT_EQ(out.count(QStringLiteral("<div>")), out.count(QStringLiteral("</div>")));
  EXPECT_EQ(out.count(QStringLiteral("<b>")), out.count(QStringLiteral("</b>")));
}

TEST(PrepareHostile, TenMegabytesOfTagSoup)
{
  const QString piece = QStringLiteral("<table><tbody><div>a<a href=x>b</table><i><p>c</b><td>d</tr><!--[if x]>e");
  QString soup;
  soup.reserve(10 << 20);
  while (soup.size() < (10 << 20)) soup += piece;
  const QString out = RepairHtml(soup, false);
  EXPECT_FALSE(out.isEmpty());
  EXPECT_FALSE(BuildFallbackTextDocument(soup).isEmpty());
}

TEST(PrepareHostile, NestedConditionalComments)
{
  QString soup;
  for (int i = 0; i < 10000; ++i) soup += QStringLiteral("<!--[if mso]>");
  soup += QStringLiteral("kern");
  for (int i = 0; i < 10000; ++i) soup += QStringLiteral("<![endif]-->");
  EXPECT_FALSE(RepairHtml(soup, false).contains(QStringLiteral("[if mso]")));
  EXPECT_FALSE(StripOfficeHtml(soup).contains(QStringLiteral("kern")));
}

TEST(PrepareHostile, MegabyteSrcsetAndStyleForTheHintScan)
{
  QString srcset, style;
  for (int i = 0; srcset.size() < (1 << 20); ++i) srcset += QStringLiteral("i%1.png %2w, ").arg(i).arg(i + 1);
  for (int i = 0; style.size() < (1 << 20); ++i) style += QStringLiteral(".c%1{background:url(b%1.png)}").arg(i);
  const QString html = QStringLiteral("<img srcset=\"%1\"><style>%2</style>").arg(srcset, style);
  const auto hints = DiscoverPreloadHints(html, QStringLiteral("http://example.com/"));
  EXPECT_GT(hints.size(), 10000u);
}
