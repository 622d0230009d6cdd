// Nested scenes judged by headless Chromium: the bodies of the newsletter fixtures (builder
// columns, tables inside table cells) and small fragments with images and tables in cells are
// laid out as the nested HTML of a 600 px container, with the document's style elements as the
// nesting context's embedded styles. Every item whose source element got an id must lie within
// 2 px of that element's box inside a 600 px wide div in Chromium (the union of the items of one
// id, table cells by their own rectangles). The nested HTML is a document of its own, so the
// Chromium side puts it in a box with the margins of a body. The fragments of the fixed list must match fully; the others' misses are printed, and
// the figure over all fragments is printed.
#include "html/css/FvHtml.CssDocument.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedHtml.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.TableItems.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct TNestedCase {
  const char* Name;
  const char* File;      // a newsletter fixture (its body), or null
  const char* Fragment;  // else this fragment
  bool Fixed;
};

const char* const kGif = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";

const TNestedCase kCases[] = {
    {"ImageInCell", nullptr,
     "<table style=\"width:100%;border-collapse:collapse\"><tr><td style=\"padding:0\"><img src=\"@GIF@\" width=\"200\" "
     "height=\"100\" style=\"display:block\"></td><td style=\"padding:0;font:16px/20px 'Liberation Sans'\">Caption</td></tr>"
     "</table>",
     false},
    {"TableInCell", nullptr,
     "<table style=\"width:100%;border-collapse:collapse\"><tr><td style=\"padding:10px\"><table "
     "style=\"width:100%;border-collapse:collapse\"><tr><td style=\"height:40px;background:#eee;padding:0\"></td></tr>"
     "</table></td></tr></table>",
     true},
    {"BlocksAndImage", nullptr,
     "<div style=\"font:16px/20px 'Liberation Sans';margin:0\"><p style=\"margin:0 0 10px\">Lead text.</p><img "
     "src=\"@GIF@\" style=\"display:block;width:300px;height:120px\"><div style=\"height:30px;background:#ccc\"></div></div>",
     true},
    {"MjmlNewsletter", "mjml-newsletter.html", nullptr, false},
    {"InkyNewsletter", "inky-newsletter.html", nullptr, false},
};

struct TBox {
  double X = 0, Y = 0, W = 0, H = 0;
};

double Distance(const TBox& A, const TBox& B)
{
  return std::max({std::fabs(A.X - B.X), std::fabs(A.Y - B.Y), std::fabs(A.W - B.W), std::fabs(A.H - B.H)});
}

QString BoxText(const TBox& B)
{
  return QStringLiteral("%1,%2 %3x%4").arg(B.X, 0, 'f', 1).arg(B.Y, 0, 'f', 1).arg(B.W, 0, 'f', 1).arg(B.H, 0, 'f', 1);
}

// Every div, table, td, p and img gets an id "nN" in document order.
QString WithIds(const QString& AHtml)
{
  static const QRegularExpression Open(QStringLiteral("<(div|table|td|p|img)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
  QString Out;
  qsizetype From = 0;
  int N = 0;
  for (auto It = Open.globalMatch(AHtml); It.hasNext();) {
    const QRegularExpressionMatch M = It.next();
    Out += AHtml.mid(From, M.capturedEnd() - From) + QStringLiteral(" id=\"n%1\"").arg(N++);
    From = M.capturedEnd();
  }
  return Out + AHtml.mid(From);
}

QString BodyOf(const QString& AHtml)
{
  static const QRegularExpression Body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                       QRegularExpression::DotMatchesEverythingOption |
                                           QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch M = Body.match(AHtml);
  return M.hasMatch() ? M.captured(1) : AHtml;
}

QHash<QString, TBox> OurBoxes(const QString& AFragment, const QString& AStyles, float AWidth)
{
  const THtmlNestingContextScope Context(AStyles, AWidth, nullptr);
  const THtmlSceneCacheEntry S = ResolveNestedScene(AFragment, AWidth, nullptr);
  // The same cached blocks the build used name the items' source elements.
  const QString P = PrepareNestedHtmlWithEmbeddedStyles(AFragment);
  const QList<QString> Ids = HtmlLayoutBlockIds(P, *BuildCachedHtmlLayout(P, AWidth, AWidth, AStyles));
  QHash<QString, QRectF> Union;
  for (const THtmlPaintItem& I : S.Items) {
    if (I.SourceBlockIndex < 0 || I.SourceBlockIndex >= Ids.size() || Ids[I.SourceBlockIndex].isEmpty()) continue;
    const QString& Id = Ids[I.SourceBlockIndex];
    Union[Id] = Union.contains(Id) ? Union[Id].united(I.Rect) : I.Rect;
  }
  // Table cells (nested tables included) by the ids of their elements.
  for (const THtmlTableReport& T : CollectSceneTableReports(S.Items, P))
    for (const THtmlTableCellReport& C : T.Cells)
      if (!C.Id.isEmpty()) Union[C.Id] = C.Rect;
  QHash<QString, TBox> Out;
  for (auto It = Union.cbegin(); It != Union.cend(); ++It)
    Out.insert(It.key(), TBox{It->left(), It->top(), It->width(), It->height()});
  return Out;
}

QHash<QString, TBox> ChromiumBoxes(const QString& AFragment, const QString& AStyles, int AWidth)
{
  // The nested HTML is laid out as a document of its own: the inner div stands for its body.
  const QString Body = AStyles +
                       QStringLiteral("<div id=\"fvroot\" style=\"width:%1px;margin:0;padding:0;display:flow-root\">"
                                      "<div style=\"margin:8px\">")
                           .arg(AWidth) +
                       AFragment + QStringLiteral("</div></div>");
  const QStringList Lines = FvTestChromiumRun(
      Body,
      QStringLiteral("const root = document.getElementById('fvroot').getBoundingClientRect();"
                     " for (const e of document.querySelectorAll('#fvroot [id]')) { const r = e.getBoundingClientRect();"
                     "  fvOut.push([e.id, r.left - root.left, r.top - root.top, r.width, r.height].join(' ')); }"),
      AWidth + 100);
  QHash<QString, TBox> Out;
  for (const QString& L : Lines) {
    const QStringList F = L.split(u' ');
    if (F.size() == 5) Out.insert(F[0], TBox{F[1].toDouble(), F[2].toDouble(), F[3].toDouble(), F[4].toDouble()});
  }
  return Out;
}

TEST(NestedSceneOracle, NestedFragmentsWithinTwoPixelsOfChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const float Width = 600;
  int Total = 0, Within = 0, Listed = 0, ListedWithin = 0;
  for (const TNestedCase& C : kCases) {
    ClearSceneCaches();
    QString Fragment, Styles;
    if (C.File) {
      const QString Html = QString::fromUtf8(
          FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/") + QString::fromLatin1(C.File)));
      Styles = ExtractEmbeddedStyleBlock(Html);
      Fragment = WithIds(BodyOf(Html));
    } else {
      Fragment = WithIds(QString::fromUtf8(C.Fragment).replace(QLatin1String("@GIF@"), QLatin1String(kGif)));
    }
    const QHash<QString, TBox> Theirs = ChromiumBoxes(Fragment, Styles, int(Width));
    ASSERT_FALSE(Theirs.isEmpty()) << C.Name << ": chromium gave no answer";
    const QHash<QString, TBox> Ours = OurBoxes(Fragment, Styles, Width);
    EXPECT_FALSE(Ours.isEmpty()) << C.Name;
    int CaseTotal = 0, CaseWithin = 0;
    for (auto It = Ours.cbegin(); It != Ours.cend(); ++It) {
      ASSERT_TRUE(Theirs.contains(It.key())) << C.Name << " #" << It.key().toStdString();
      const TBox T = Theirs.value(It.key());
      const double D = Distance(*It, T);
      ++CaseTotal;
      CaseWithin += D <= 2;
      if (C.Fixed) {
        EXPECT_LE(D, 2) << C.Name << " #" << It.key().toStdString() << ": chromium " << BoxText(T).toStdString()
                        << ", ours " << BoxText(*It).toStdString();
      } else if (D > 2) {
        std::printf("  %s #%s: chromium %s, ours %s, %.1f px\n", C.Name, qPrintable(It.key()), qPrintable(BoxText(T)),
                    qPrintable(BoxText(*It)), D);
      }
    }
    std::printf("nested scene %s: %d of %d id'd items within 2 px of chromium\n", C.Name, CaseWithin, CaseTotal);
    Total += CaseTotal;
    Within += CaseWithin;
    if (C.Fixed) {
      Listed += CaseTotal;
      ListedWithin += CaseWithin;
    }
  }
  std::printf("nested scenes against chromium: %d of %d id'd items within 2 px (%.1f %%); fixed list %d of %d\n", Within,
              Total, Total ? 100.0 * Within / Total : 0.0, ListedWithin, Listed);
  EXPECT_GT(Listed, 0);
  ClearSceneCaches();
}

}  // namespace
