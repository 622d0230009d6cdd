// The vertical scroll bar's strip: a page taller than the visible area is laid out beside the bar,
// so that nothing of it lies under the bar; a page that fits keeps the full width; content
// taller only at the full width settles after one more layout instead of switching for ever.
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/control/tests/FvHtml.Viewer.RelayoutCheck.h"

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void DeliverEvents()
{
  for (int I = 0; I < 4; ++I) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// An editable viewer 400 px wide with fresh scene caches, showing AHtml from a host document
// laid out 2000 px high; Content is the bottom of its last item.
struct TEditablePage {
  explicit TEditablePage(const QString& AHtml) : Caches(), Host(AHtml)
  {
    V.resize(400, 2000);
    V.show();
    V.SetEditable(true);
    V.LoadHtml(Host.Html());
    Content = int(V.Scene().Items.isEmpty() ? 0 : V.Scene().Items.last().Rect.bottom());
  }
  struct TClearedCaches {
    TClearedCaches() { ClearSceneCaches(); }
  } Caches;
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V{nullptr, &Clock};
  TRelayoutHostDocument Host;
  int Content = 0;
};

// Thirty lines, a right-aligned word and a full-width band at the end.
QString TallPage(int ALines = 30)
{
  QString Html = QStringLiteral("<body style=\"margin:0\">");
  for (int I = 0; I < ALines; ++I) Html += QStringLiteral("<p>Zeile %1</p>").arg(I);
  Html += QStringLiteral("<p style=\"text-align:right;font-size:24px;color:#000000\">ENDE</p>"
                         "<div style=\"height:40px;background:#ff0000\"></div></body>");
  return Html;
}

class ScrollBarStripTest : public testing::Test {
protected:
  void SetUp() override { ClearSceneCaches(); }
  std::unique_ptr<THtmlViewerViewport> Make(int AWidth, int AHeight)
  {
    auto V = std::make_unique<THtmlViewerViewport>(nullptr, &Clock);
    V->resize(AWidth, AHeight);
    V->show();
    DeliverEvents();
    return V;
  }
  // The rightmost column of any item, in viewport coordinates.
  static double ItemsRight(const THtmlViewerViewport& AV)
  {
    double Right = 0;
    for (const THtmlPaintItem& Item : AV.Scene().Items)
      if (Item.Rect.width() > 0) Right = std::max(Right, Item.Rect.right());
    return Right + AV.ContentPadding().left();
  }
  THtmlViewerManualClock Clock;
};

TEST_F(ScrollBarStripTest, ATallPageEndsLeftOfTheBarAndNothingIsPaintedUnderIt)
{
  auto V = Make(400, 300);
  V->LoadHtml(TallPage());
  DeliverEvents();
  ASSERT_GT(V->verticalScrollBar()->maximum(), 0);
  ASSERT_TRUE(V->verticalScrollBar()->isVisible());
  const int Strip = V->ScrollBarStrip();
  ASSERT_GT(Strip, 0);
  // The strip is what Qt took from the viewport for the bar.
  EXPECT_EQ(V->viewport()->width(), V->width() - Strip);
  EXPECT_FLOAT_EQ(V->DocumentViewportWidth(), float(400 - 24 - Strip));
  EXPECT_EQ(V->Canvas()->width(), 400 - 24 - Strip);
  EXPECT_LE(V->Canvas()->geometry().right() + 1, V->viewport()->width());
  // The full-width band and the right-aligned word end inside the document width.
  EXPECT_LE(ItemsRight(*V), V->viewport()->width() - V->ContentPadding().right() + 0.5);

  // On screen: the band's red reaches the document's right edge and stops there; the word at the
  // right edge shows in full, left of the bar.
  V->SetScrollPositionY(float(V->verticalScrollBar()->maximum()));
  DeliverEvents();
  const QImage Shot = V->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int DocumentRight = 12 + V->Canvas()->width();  // first column past the document
  int BandRow = -1, WordInk = 0, WordRight = -1;
  for (int Y = 0; Y < Shot.height(); ++Y)
    for (int X = 0; X < V->viewport()->width(); ++X) {
      const QColor C = Shot.pixelColor(X, Y);
      if (C == QColor(255, 0, 0) && BandRow < 0) BandRow = Y;
      if (C.red() < 90 && C.green() < 90 && C.blue() < 90 && X > 200) {
        ++WordInk;
        WordRight = std::max(WordRight, X);
      }
    }
  ASSERT_GE(BandRow, 0) << "the band is not on screen";
  EXPECT_EQ(Shot.pixelColor(DocumentRight - 1, BandRow), QColor(255, 0, 0));
  EXPECT_NE(Shot.pixelColor(DocumentRight, BandRow), QColor(255, 0, 0));
  for (int X = V->viewport()->width(); X < Shot.width(); ++X)
    EXPECT_NE(Shot.pixelColor(X, BandRow), QColor(255, 0, 0)) << X;
  EXPECT_GT(WordInk, 40);
  EXPECT_LT(WordRight, DocumentRight);
  EXPECT_GT(WordRight, DocumentRight - 12);  // right-aligned: it ends at the document's edge
}

TEST_F(ScrollBarStripTest, APageThatFitsKeepsTheFullWidthAndTheStripGoesWithTheBar)
{
  auto V = Make(400, 300);
  V->LoadHtml(QStringLiteral("<body style=\"margin:0\"><p style=\"text-align:right\">kurz</p></body>"));
  DeliverEvents();
  EXPECT_EQ(V->ScrollBarStrip(), 0);
  EXPECT_FALSE(V->verticalScrollBar()->isVisible());
  EXPECT_EQ(V->Canvas()->width(), 376);
  EXPECT_EQ(V->viewport()->width(), 400);

  // Tall, then short again: the strip comes and goes with the bar.
  V->LoadHtml(TallPage());
  EXPECT_GT(V->ScrollBarStrip(), 0);
  V->LoadHtml(QStringLiteral("<p>kurz</p>"));
  DeliverEvents();
  EXPECT_EQ(V->ScrollBarStrip(), 0);
  EXPECT_EQ(V->Canvas()->width(), 376);
  EXPECT_EQ(V->viewport()->width(), 400);

  // A control grown until the tall page fits gives the width back after its relayout.
  V->LoadHtml(TallPage(8));
  ASSERT_GT(V->ScrollBarStrip(), 0);
  V->resize(400, V->Canvas()->height() + 200);
  Clock.Advance(kHtmlViewerResizeLayoutMs);
  DeliverEvents();
  EXPECT_EQ(V->ScrollBarStrip(), 0);
  EXPECT_EQ(V->Canvas()->width(), 376);
  EXPECT_EQ(V->verticalScrollBar()->maximum(), 0);
}

TEST_F(ScrollBarStripTest, WithTheBarOffTheWholeWidthIsTheDocuments)
{
  auto V = Make(400, 300);
  V->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  V->LoadHtml(TallPage());
  EXPECT_EQ(V->ScrollBarStrip(), 0);
  EXPECT_EQ(V->Canvas()->width(), 376);
}

// A block as high as it is wide overflows at the full width and fits beside the bar: one more
// layout settles it beside the bar, and neither a relayout nor a resize starts switching.
TEST_F(ScrollBarStripTest, ContentTallerOnlyAtTheFullWidthSettlesBesideTheBar)
{
  const int Extent = [] {
    THtmlViewerManualClock C;
    THtmlViewerViewport Probe(nullptr, &C);
    return Probe.verticalScrollBar()->sizeHint().width();
  }();
  ASSERT_GT(Extent, 2);
  const QString Square = QStringLiteral("<body style=\"margin:0\"><div style=\"padding-top:100%;background:#00ff00\"></div></body>");
  struct TSize {
    int Width, Height;
  };
  // Laid out where it fits: the content is its width and a constant higher.
  auto V = Make(400, 2000);
  V->LoadHtml(Square);
  ASSERT_EQ(V->ScrollBarStrip(), 0);
  const int Extra = V->Canvas()->height() - V->Canvas()->width();
  ASSERT_GE(Extra, 0);
  // Width W, padding 12: the content is W + Extra high at the full width, W - Extent + Extra
  // beside the bar; a control Extent / 2 less high is between the two.
  const auto Between = [&](int AWidth) { return TSize{AWidth, AWidth + Extra - Extent / 2}; };
  int Builds = 0;
  V->SetSceneBuildHook([&Builds](bool) { ++Builds; });
  const TSize First = Between(400);
  V->resize(First.Width, First.Height);
  Clock.Advance(kHtmlViewerResizeLayoutMs);
  DeliverEvents();
  EXPECT_EQ(V->ScrollBarStrip(), Extent);
  EXPECT_LE(Builds, 1);  // the full width came from the cache
  EXPECT_EQ(V->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(V->Canvas()->width(), 400 - 24 - Extent);

  Builds = 0;
  V->RelayoutDocument();
  EXPECT_EQ(Builds, 0);  // the same scene from the cache, no switching
  EXPECT_EQ(V->ScrollBarStrip(), Extent);

  // A new size of the same kind: the full width is tried once, then the cached narrow scene.
  for (const TSize S : {Between(420), Between(380)}) {
    Builds = 0;
    V->resize(S.Width, S.Height);
    Clock.Advance(kHtmlViewerResizeLayoutMs);
    DeliverEvents();
    EXPECT_LE(Builds, 2) << S.Width;
    EXPECT_EQ(V->ScrollBarStrip(), Extent) << S.Width;
    EXPECT_EQ(V->Canvas()->width(), S.Width - 24 - Extent) << S.Width;
    EXPECT_LE(V->Canvas()->geometry().right() + 1, V->viewport()->width()) << S.Width;
  }
}

// A paragraph split in place that makes the document outgrow the control: from that edit on the
// document is laid out beside the bar, as a full load of the new document is.
TEST(ScrollBarStripEditing, ASplitThatBringsTheBarLaysOutBesideIt)
{
  TEditablePage Page(QStringLiteral("<html><body><p>Erster Absatz mit etwas Text.</p><p>Zweiter Absatz am Ende</p>"
                                    "<p style=\"text-align:right\">Rechts</p></body></html>"));
  THtmlViewerViewport& V = Page.V;
  TRelayoutHostDocument& Host = Page.Host;
  // Just higher than the document: one more line does not fit.
  const int Content = Page.Content;
  ASSERT_GT(Content, 40);
  V.resize(400, Content + 24 + 26);
  V.RelayoutDocument();
  DeliverEvents();
  ASSERT_EQ(V.ScrollBarStrip(), 0);
  ASSERT_EQ(V.verticalScrollBar()->maximum(), 0);

  const uint64_t Node = Host.NodeIdOf(V, QStringLiteral("Zweiter Absatz am Ende"));
  ASSERT_NE(Node, 0u);
  const THtmlTextSourceRange Range{Node, 7, Node, 7};
  THtmlTextSourceRange Caret;
  ASSERT_TRUE(Host.SplitParagraph(Range, Caret));
  ASSERT_TRUE(V.TryApplyEditableStructuralUpdate(Range, Caret, Host.Html())) << V.LastLoadTrace().toStdString();
  DeliverEvents();
  ASSERT_GT(V.verticalScrollBar()->maximum(), 0);
  EXPECT_GT(V.ScrollBarStrip(), 0);
  EXPECT_EQ(V.Canvas()->width(), 400 - 24 - V.ScrollBarStrip());
  EXPECT_EQ(V.Scene().LayoutKernel.ViewportWidth, 400 - 24 - V.ScrollBarStrip());
  EXPECT_LE(V.Canvas()->geometry().right() + 1, V.viewport()->width());
  // The caret stays where the split put it.
  THtmlTextSourceRange Placed;
  ASSERT_TRUE(V.TryGetSelectionSourceRange(Placed));
  EXPECT_EQ(Placed.StartNodeId, Caret.StartNodeId);
}

// Typing on a short page beside the bar. Inside a line the full width is tried and, the bar
// staying, the scene patched in place is shown again instead of being built once more; at the
// end of a block, after a key that found the full width too tall, the full width is not tried.
TEST(ScrollBarStripEditing, TypingOnAShortPageBesideTheBarBuildsTheFullWidthAtMostOnce)
{
  QString Html = QStringLiteral("<html><body>");
  for (int I = 0; I < 8; ++I) Html += QStringLiteral("<p>Absatz %1 mit etwas Text darin.</p>").arg(I);
  const QString Last = QStringLiteral("Ende eines Absatzes, der über eine Zeile hinaus bis an den Rand geht");
  Html += QStringLiteral("<p>%1</p></body></html>").arg(Last);
  TEditablePage Page(Html);
  THtmlViewerViewport& V = Page.V;
  TRelayoutHostDocument& Host = Page.Host;
  const int Content = Page.Content;
  ASSERT_GT(Content, 150);
  // Taller than the control at both widths, less than twice its height.
  const int Height = Content * 3 / 4;
  V.resize(400, Height);
  V.RelayoutDocument();
  DeliverEvents();
  const int Strip = V.ScrollBarStrip();
  ASSERT_GT(Strip, 0);
  ASSERT_GT(V.verticalScrollBar()->maximum(), 0);

  const uint64_t Node = Host.NodeIdOf(V, Last);
  ASSERT_NE(Node, 0u);
  int Builds = 0;
  V.SetSceneBuildHook([&Builds](bool) { ++Builds; });
  struct TKey {
    bool AtEnd;
    char Text;
    int Builds;  // scenes built for the key
  };
  std::vector<TKey> Keys = {{false, 'x', 1}, {true, 'x', 0}, {true, ' ', 0}, {false, 'x', 1}, {false, 'x', 1}};
  // Words typed on to the next line.
  for (const char C : std::string("neue Worte am Ende")) Keys.push_back({true, C, 0});
  for (size_t K = 0; K < Keys.size(); ++K) {
    const int Offset = Keys[K].AtEnd ? Host.NodeTextLength(Node) : 2;
    const THtmlTextSourceRange Range{Node, Offset, Node, Offset};
    const QString Text(QLatin1Char(Keys[K].Text));
    ASSERT_TRUE(Host.Replace(Range, Text));
    Builds = 0;
    const int32_t StripBuilds = V.StripSceneBuilds();
    ASSERT_TRUE(V.TryApplyEditableTextReplacement(Range, Text, Host.Html(), false)) << "key " << K;
    EXPECT_TRUE(V.LastLayoutUsedPartialUpdate()) << "key " << K;
    EXPECT_EQ(Builds, Keys[K].Builds) << "key " << K;
    EXPECT_EQ(V.StripSceneBuilds() - StripBuilds, Keys[K].Builds) << "key " << K;
    EXPECT_EQ(V.ScrollBarStrip(), Strip) << "key " << K;
    EXPECT_EQ(V.Canvas()->width(), 400 - 24 - Strip) << "key " << K;
    V.SetSceneBuildHook(nullptr);
    ClearSceneCaches();
    const QByteArray Dump = SceneDumpText(V);
    const QByteArray Full = FullLoadDumpText(Host.Html(), true, false, 400, Height);
    ASSERT_EQ(FirstDifference(Dump, Full), std::string()) << "key " << K;
    V.SetSceneBuildHook([&Builds](bool) { ++Builds; });
  }
}

// A viewport handed to a viewer of the same width but another height is laid out again where
// the bar comes or goes there: at once, with no resize timer run.
TEST_F(ScrollBarStripTest, AViewportMovedToAViewerOfAnotherHeightSettlesTheBar)
{
  THtmlViewer Tall, Short;
  Tall.resize(400, 2000);
  Short.resize(400, 200);
  Tall.show();
  Short.show();
  DeliverEvents();
  Tall.LoadHtml(TallPage());
  DeliverEvents();
  THtmlViewerViewport* const Page = Tall.Viewport();
  ASSERT_EQ(Page->ScrollBarStrip(), 0);
  ASSERT_FLOAT_EQ(Page->Scene().LayoutKernel.ViewportWidth, Page->DocumentViewportWidth());
  const float FullWidth = Page->DocumentViewportWidth();

  Tall.ExchangeViewportWith(&Short);
  ASSERT_EQ(Short.Viewport(), Page);
  ASSERT_EQ(Page->height(), 200);
  EXPECT_GT(Page->ScrollBarStrip(), 0);
  EXPECT_FLOAT_EQ(Page->DocumentViewportWidth(), FullWidth - float(Page->ScrollBarStrip()));
  EXPECT_FLOAT_EQ(Page->Scene().LayoutKernel.ViewportWidth, Page->DocumentViewportWidth());
  EXPECT_EQ(Page->Canvas()->width(), int(Page->DocumentViewportWidth()));
  EXPECT_GT(Page->verticalScrollBar()->maximum(), 0);

  // And back: the full width again.
  Short.ExchangeViewportWith(&Tall);
  ASSERT_EQ(Tall.Viewport(), Page);
  EXPECT_EQ(Page->ScrollBarStrip(), 0);
  EXPECT_FLOAT_EQ(Page->Scene().LayoutKernel.ViewportWidth, FullWidth);
  EXPECT_EQ(Page->Canvas()->width(), int(FullWidth));
  EXPECT_EQ(Page->verticalScrollBar()->maximum(), 0);
}

}  // namespace
