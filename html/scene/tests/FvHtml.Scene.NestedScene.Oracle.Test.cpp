// Nested scenes judged by headless Chromium: the bodies of the newsletter fixtures (builder
// columns, tables inside table cells) and small fragments with images and tables in cells are
// laid out as the nested HTML of a 600 px container, with the document's style elements as the
// nesting context's embedded styles. Every item whose source element got an id, in the nested
// scene and in the scenes of its containers, and every id'd table cell (nested tables included),
// must lie within 2 px of that element's box in Chromium (the union of the items of one id, table
// cells by their own rectangles). The nested HTML is a document of its own, so the Chromium side
// lays it out as one, in a 600 px frame, where the document's rules for its body apply. The
// fragments of the fixed list must match fully; the others' misses are printed, and the figure
// over all fragments is printed.
#include "html/css/FvHtml.CssDocument.h"
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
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
#include <vector>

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
     true},
    {"TableInCell", nullptr,
     "<table style=\"width:100%;border-collapse:collapse\"><tr><td style=\"padding:10px\"><table "
     "style=\"width:100%;border-collapse:collapse\"><tr><td style=\"height:40px;background:#eee;padding:0\"></td></tr>"
     "</table></td></tr></table>",
     true},
    {"BlocksAndImage", nullptr,
     "<div style=\"font:16px/20px 'Liberation Sans';margin:0\"><p style=\"margin:0 0 10px\">Lead text.</p><img "
     "src=\"@GIF@\" style=\"display:block;width:300px;height:120px\"><div style=\"height:30px;background:#ccc\"></div></div>",
     true},
    // A loaded image sized in percent in a nested table gives way: the outer table keeps its width.
    {"PercentImageInNestedTable", nullptr,
     "<table style=\"width:100%;border-collapse:collapse\"><tr><td style=\"padding:0\"><table style=\"width:100%;"
     "border-collapse:collapse\"><tr><td style=\"padding:0\"><img src=\"data:image/gif;base64,R0lGODlhAQABAIAAAHBBkAAAACH5"
     "BAEAAAAALAAAAAABAAEAAAICRAEAOw==\" width=\"800\" height=\"40\" style=\"display:block;width:100%\"></td></tr></table>"
     "</td><td style=\"padding:0;width:100px;font:16px/20px 'Liberation Sans'\">Side</td></tr></table>",
     true},
    {"hand-abandoned-cart", "hand-abandoned-cart.html", nullptr, false},
    {"hand-aligned-tables", "hand-aligned-tables.html", nullptr, false},
    {"hand-bgcolor-font-tags", "hand-bgcolor-font-tags.html", nullptr, false},
    {"hand-bulletproof-buttons", "hand-bulletproof-buttons.html", nullptr, false},
    {"hand-calendar-reminder", "hand-calendar-reminder.html", nullptr, false},
    {"hand-coupon-card", "hand-coupon-card.html", nullptr, true},
    {"hand-dark-mode", "hand-dark-mode.html", nullptr, false},
    {"hand-digest", "hand-digest.html", nullptr, false},
    {"hand-event-invite", "hand-event-invite.html", nullptr, false},
    {"hand-flex-cards", "hand-flex-cards.html", nullptr, false},
    {"hand-foundation-like", "hand-foundation-like.html", nullptr, false},
    {"hand-hybrid-ghost", "hand-hybrid-ghost.html", nullptr, false},
    {"hand-invoice-mail", "hand-invoice-mail.html", nullptr, true},
    {"hand-long-changelog", "hand-long-changelog.html", nullptr, false},
    {"hand-mjml-like", "hand-mjml-like.html", nullptr, true},
    {"hand-old-school-font", "hand-old-school-font.html", nullptr, false},
    {"hand-outlook-conditional", "hand-outlook-conditional.html", nullptr, false},
    {"hand-password-reset", "hand-password-reset.html", nullptr, false},
    {"hand-percent-columns", "hand-percent-columns.html", nullptr, false},
    {"hand-plain-text-like", "hand-plain-text-like.html", nullptr, true},
    {"hand-podcast-episodes", "hand-podcast-episodes.html", nullptr, false},
    {"hand-product-grid", "hand-product-grid.html", nullptr, false},
    {"hand-receipt", "hand-receipt.html", nullptr, true},
    {"hand-shipping-notice", "hand-shipping-notice.html", nullptr, true},
    {"hand-social-footer", "hand-social-footer.html", nullptr, false},
    {"hand-survey-scale", "hand-survey-scale.html", nullptr, true},
    {"inky-buttons", "inky-buttons.html", nullptr, false},
    {"inky-callout", "inky-callout.html", nullptr, true},
    {"inky-center", "inky-center.html", nullptr, false},
    {"inky-juiced-digest", "inky-juiced-digest.html", nullptr, true},
    {"inky-juiced-order", "inky-juiced-order.html", nullptr, false},
    {"inky-menu-horizontal", "inky-menu-horizontal.html", nullptr, true},
    {"inky-menu-vertical", "inky-menu-vertical.html", nullptr, true},
    {"inky-newsletter", "inky-newsletter.html", nullptr, true},
    {"inky-rows-columns", "inky-rows-columns.html", nullptr, true},
    {"inky-spacer-wrapper", "inky-spacer-wrapper.html", nullptr, true},
    {"inky-visibility", "inky-visibility.html", nullptr, true},
    {"mjml-breakpoint", "mjml-breakpoint.html", nullptr, true},
    {"mjml-buttons", "mjml-buttons.html", nullptr, true},
    {"mjml-divider-spacer", "mjml-divider-spacer.html", nullptr, true},
    {"mjml-four-columns", "mjml-four-columns.html", nullptr, true},
    {"mjml-full-width", "mjml-full-width.html", nullptr, true},
    {"mjml-hero", "mjml-hero.html", nullptr, true},
    {"mjml-hero-bg", "mjml-hero-bg.html", nullptr, true},
    {"mjml-navbar", "mjml-navbar.html", nullptr, true},
    {"mjml-newsletter", "mjml-newsletter.html", nullptr, true},
    {"mjml-social", "mjml-social.html", nullptr, true},
    {"mjml-table", "mjml-table.html", nullptr, true},
    {"mjml-three-columns", "mjml-three-columns.html", nullptr, true},
    {"mjml-wrapper-border", "mjml-wrapper-border.html", nullptr, true},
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

// The items of one nested scene by the ids of their source elements, moved by AOffset; the
// nested HTML of its containers is resolved at their content width, as the nested painter
// resolves it, and walked the same way.
void CollectOurBoxes(const QString& AFragment, const QString& AStyles, float AWidth, const QPointF& AOffset, int ADepth,
                     QHash<QString, QRectF>& AUnion)
{
  const THtmlSceneCacheEntry S = ResolveNestedScene(AFragment, AWidth, nullptr);
  // The same cached blocks the build used name the items' source elements.
  const QString P = PrepareNestedHtmlWithEmbeddedStyles(AFragment);
  const QList<QString> Ids = HtmlLayoutBlockIds(P, *BuildCachedHtmlLayout(P, AWidth, AWidth, AStyles));
  for (const THtmlPaintItem& Original : S.Items) {
    const THtmlPaintItem I = OffsetPaintItem(Original, AOffset);
    if (I.SourceBlockIndex >= 0 && I.SourceBlockIndex < Ids.size() && !Ids[I.SourceBlockIndex].isEmpty()) {
      const QString& Id = Ids[I.SourceBlockIndex];
      AUnion[Id] = AUnion.contains(Id) ? AUnion[Id].united(I.Rect) : I.Rect;
    }
    if (I.Kind != mpiContainer || I.NestedHtml.trimmed().isEmpty() || ADepth + 1 >= kHtmlNestedSceneDepthLimit) continue;
    const QRectF Content = PaintItemContentRect(I);
    if (Content.width() > 0)
      CollectOurBoxes(I.NestedHtml, AStyles, float(Content.width()), Content.topLeft(), ADepth + 1, AUnion);
  }
  // Table cells (nested tables included) by the ids of their elements.
  for (const THtmlTableReport& T : CollectSceneTableReports(S.Items, P))
    for (const THtmlTableCellReport& C : T.Cells)
      if (!C.Id.isEmpty()) AUnion[C.Id] = C.Rect.translated(AOffset);
}

QHash<QString, TBox> OurBoxes(const QString& AFragment, const QString& AStyles, float AWidth)
{
  const THtmlNestingContextScope Context(AStyles, AWidth, nullptr);
  QHash<QString, QRectF> Union;
  CollectOurBoxes(AFragment, AStyles, AWidth, QPointF(0, 0), 0, Union);
  QHash<QString, TBox> Out;
  for (auto It = Union.cbegin(); It != Union.cend(); ++It)
    Out.insert(It.key(), TBox{It->left(), It->top(), It->width(), It->height()});
  return Out;
}

struct TFragment {
  QString Html, Styles;
};

QString HtmlAttributeText(QString AText)
{
  return AText.replace(u'&', QLatin1String("&amp;")).replace(u'"', QLatin1String("&quot;"));
}

// Chromium's boxes of the id'd elements of every fragment, each laid out as a document of its own
// in a frame of the container's width (its body's rules apply to the frame's body), relative to
// the frame. All frames load in one page.
std::vector<QHash<QString, TBox>> ChromiumBoxes(const std::vector<TFragment>& AFragments, int AWidth)
{
  QString Body;
  for (size_t I = 0; I < AFragments.size(); ++I) {
    const QString Document = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">") + AFragments[I].Styles +
                             QStringLiteral("</head><body>") + AFragments[I].Html + QStringLiteral("</body></html>");
    Body += QStringLiteral("<iframe style=\"display:block;border:0;width:%1px;height:8000px\" srcdoc=\"%2\"></iframe>")
                .arg(AWidth)
                .arg(HtmlAttributeText(Document));
  }
  // A large page's frames may load before its script runs; the page's load waits for all of them,
  // and its answer replaces the empty one the script wrote.
  const QStringList Lines = FvTestChromiumRun(
      Body,
      QStringLiteral("window.addEventListener('load', () => { document.querySelectorAll('iframe').forEach((f, n) => {"
                     "  for (const e of f.contentDocument.querySelectorAll('[id]')) { const r = e.getBoundingClientRect();"
                     "   fvOut.push([n, e.id, r.left, r.top, r.width, r.height].join(' ')); } });"
                     " document.getElementById('fvout').textContent = JSON.stringify(fvOut); });"),
      AWidth + 100);
  std::vector<QHash<QString, TBox>> Out(AFragments.size());
  for (const QString& L : Lines) {
    const QStringList F = L.split(u' ');
    const size_t N = F.size() == 6 ? F[0].toULongLong() : Out.size();
    if (N < Out.size()) Out[N].insert(F[1], TBox{F[2].toDouble(), F[3].toDouble(), F[4].toDouble(), F[5].toDouble()});
  }
  return Out;
}

TEST(NestedSceneOracle, NestedFragmentsWithinTwoPixelsOfChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const float Width = 600;
  std::vector<TFragment> Fragments;
  for (const TNestedCase& C : kCases) {
    if (C.File) {
      const QString Html = QString::fromUtf8(
          FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/html/css/tests/data/newsletters/") + QString::fromLatin1(C.File)));
      Fragments.push_back({WithIds(BodyOf(Html)), ExtractEmbeddedStyleBlock(Html)});
    } else {
      const QString Fragment = QString::fromUtf8(C.Fragment).replace(QLatin1String("@GIF@"), QLatin1String(kGif));
      Fragments.push_back({WithIds(Fragment), QString()});
    }
  }
  const std::vector<QHash<QString, TBox>> AllTheirs = ChromiumBoxes(Fragments, int(Width));
  int Total = 0, Within = 0, Listed = 0, ListedWithin = 0;
  for (size_t N = 0; N < std::size(kCases); ++N) {
    const TNestedCase& C = kCases[N];
    ClearSceneCaches();
    const QHash<QString, TBox>& Theirs = AllTheirs[N];
    ASSERT_FALSE(Theirs.isEmpty()) << C.Name << ": chromium gave no answer";
    const QHash<QString, TBox> Ours = OurBoxes(Fragments[N].Html, Fragments[N].Styles, Width);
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
