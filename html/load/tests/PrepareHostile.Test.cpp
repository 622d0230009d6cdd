// Hostile input for the text steps of preparation: huge and deeply unbalanced tag soup, nested
// conditional comments and megabyte attribute and style texts finish with an answer.

#include "html/dom/FvHtml.RegexPool.h"
#include "html/load/FvHtml.PrepareMail.h"
#include "html/load/FvHtml.PreloadHints.h"
#include "html/load/FvHtml.PrepareText.h"
#include "html/load/FvHtml.Repair.h"
#include "html/load/FvHtml.VisibilityFilter.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>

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
  // The mail preparation removes the outermost block with all it holds; the closers left over are
  // plain text.
  THtmlViewerJavaScriptResult r;
  const QString mail = PrepareMailHtml(soup, TMailViewerMessageDto(), DefaultHtmlViewerPrepareOptions(800), r);
  EXPECT_FALSE(mail.contains(QStringLiteral("kern")));
  EXPECT_FALSE(mail.contains(QStringLiteral("[if mso]")));
}

TEST(PrepareHostile, PatternAtItsMatchLimitLeavesItsPassUnchanged)
{
  // "ac" matches first; the run of a's after it makes the pattern backtrack past its limit.
  const QString Text = QStringLiteral("ac ") + QString(40, u'a') + QStringLiteral("b");
  const int Before = CachedRegExLimitHits();
  EXPECT_EQ(CachedRegExReplace(Text, QStringLiteral("(a+)+(c|\\z)"), QStringLiteral("X")).toStdString(), Text.toStdString());
  EXPECT_EQ(CachedRegExLimitHits(), Before + 1);
  EXPECT_EQ(CachedRegExReplace(Text, QStringLiteral("a(c)"), QStringLiteral("<$1>")).toStdString(),
            "<c> " + std::string(40, 'a') + "b");
  EXPECT_EQ(CachedRegExLimitHits(), Before + 1);
}

// A repair pass whose pattern reaches its match limit on a 3 MB block leaves the text as it was,
// while the other passes still run: the office tag before the block goes. A short block goes.
TEST(PrepareHostile, RepairPassAtItsMatchLimitKeepsItsBlock)
{
  const QString Before = QStringLiteral("<p>vorn<o:p></o:p></p>"), After = QStringLiteral("<p>hinten</p>");
  const struct {
    const char* Open;
    const char* Close;
  } rows[] = {
      {"<script>", "</script>"}, {"<head><title>", "</title></head>"}, {"<!--", "-->"},
      {"<!--[if mso]>", "<![endif]-->"}, {"<noscript>", "</noscript>"},
  };
  for (const auto& r : rows) {
    for (const int Size : {10, 3 << 20}) {
      const QString Block = QString::fromLatin1(r.Open) + QString(Size, u'a') + QString::fromLatin1(r.Close);
      const int Hits = CachedRegExLimitHits();
      const QString Out = RepairHtml(Before + Block + After, false);
      if (Size == 10) {
        EXPECT_EQ(Out.toStdString(), "<p>vorn</p> <p>hinten</p>") << r.Open;
        EXPECT_EQ(CachedRegExLimitHits(), Hits) << r.Open;
      } else {
        EXPECT_GT(CachedRegExLimitHits(), Hits) << r.Open;
        EXPECT_TRUE(Out == QStringLiteral("<p>vorn</p>") + Block + After) << r.Open << ": " << Out.left(80).toStdString();
      }
    }
  }
}

namespace {

// The process's peak resident size so far, in bytes.
int64_t PeakResidentBytes()
{
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return int64_t(u.ru_maxrss) * 1024;
}

}  // namespace

// A 50 MB Base64 part, in lines of 76 as a mail carries it, is larger than the viewer decodes
// as an image: its reference stays, the small part beside it is inlined, and neither the
// output nor the memory grows with the part.
TEST(PrepareHostile, FiftyMegabyteInlineImage)
{
  QString big;
  big.reserve(qsizetype(50) << 20);
  while (big.size() < (qsizetype(50) << 20)) big += QString(76, u'Q') + QLatin1String("\r\n");
  TMailViewerAttachmentDto a, small;
  a.ContentId = QStringLiteral("<big@x>");
  a.MimeType = QStringLiteral("image/png");
  a.ContentBase64 = std::move(big);
  small.ContentId = QStringLiteral("<small@x>");
  small.MimeType = QStringLiteral("image/gif");
  small.ContentBase64 = QStringLiteral("R0lGODlhAQABAAAAACw=");
  TMailViewerMessageDto m;
  m.Attachments = {a, small};
  const QString in = QStringLiteral("<p>a=3D =E2=80=93</p><img src=\"cid:big@x\"><img src=\"cid:<small@x>\">");
  const int64_t peakBefore = PeakResidentBytes();
  THtmlViewerJavaScriptResult r;
  const QString out = PrepareMailHtml(in, m, DefaultHtmlViewerPrepareOptions(800), r);
  EXPECT_TRUE(out.contains(QStringLiteral("src=\"cid:big@x\""))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\"")));
  EXPECT_TRUE(out.contains(QStringLiteral("a= \u2013")));
  EXPECT_LT(out.size(), 4096);
  // The part is read, never copied: the peak stays near what the test itself holds.
  EXPECT_LT(PeakResidentBytes() - peakBefore, int64_t(16) << 20);
}

// Parts the viewer can show, referenced again and again: what they add to the text stays within
// the viewer's document size; the references past it stay.
TEST(PrepareHostile, RepeatedInlinePartsStayWithinTheDocumentSize)
{
  TMailViewerAttachmentDto a;
  a.ContentId = QStringLiteral("p@x");
  a.MimeType = QStringLiteral("image/png");
  a.ContentBase64 = QString(qsizetype(1) << 20, u'A');
  QString in;
  for (int i = 0; i < 100; ++i) in += i % 2 ? QStringLiteral("<img src=\"cid:p@x\">") : QStringLiteral("<img src=\"CID:<P@x>\">");
  const QString out = ResolveCidReferences(in, {a});
  const qsizetype inlined = out.count(QStringLiteral("data:image/png;base64,"));
  EXPECT_GT(inlined, 30);
  EXPECT_LT(inlined, 100);
  EXPECT_EQ(inlined + out.count(QStringLiteral("cid:"), Qt::CaseInsensitive), 100);
  EXPECT_LE(out.size(), in.size() + (qsizetype(64) << 20));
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

TEST(PrepareHostile, VisibilityFilterOverDeepAndWideDocuments)
{
  QString deep = QStringLiteral("<style>.h{display:none}</style><body>");
  for (int i = 0; i < 10000; ++i) deep += QStringLiteral("<div class=d%1>").arg(i % 7);
  deep += QStringLiteral("kern<span class=h>weg</span>");
  const QString deepOut = ApplyViewportVisibilityFilter(deep, 800);
  EXPECT_TRUE(deepOut.contains(QStringLiteral("kern")));
  EXPECT_FALSE(deepOut.contains(QStringLiteral("weg")));

  QString wide = QStringLiteral("<style>.h{display:none}</style><body>");
  for (int i = 0; i < 100000; ++i) wide += QStringLiteral("<p class=%1>%2</p>").arg(i % 2 ? "h" : "v").arg(i);
  const QString wideOut = ApplyViewportVisibilityFilter(wide, 800);
  EXPECT_TRUE(wideOut.contains(QStringLiteral(">99998</p>")));
  EXPECT_FALSE(wideOut.contains(QStringLiteral(">99999</p>")));
}
