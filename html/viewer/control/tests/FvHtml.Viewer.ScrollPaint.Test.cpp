// Scrolling keeps the rows of the band bitmap the new position shares with the old one and
// paints only the rows it newly shows; a page cut into short layers (tables) keeps a bitmap per
// layer. Either way every frame must equal a full paint at the same offset.
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

void DeliverEvents()
{
  for (int I = 0; I < 4; ++I) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Paragraphs with links and bold words, and every few of them something whose ink reaches past
// a text line: shadows, a bordered box, a translucent span, a list with marked-up items. (A table
// would cut the page into layers short enough for bitmaps of their own.)
QString LongPage()
{
  QString Html = QStringLiteral("<body style=\"margin:8px;font-family:'Liberation Sans';font-size:15px\">");
  for (int P = 0; P < 160; ++P) {
    Html += QStringLiteral("<p>Absatz %1 mit <a href=\"#a%1\">einem Verweis</a>, <b>fettem</b> und "
                           "<i>schr\u00e4gem</i> Text, der \u00fcber mehr als eine Zeile l\u00e4uft, damit Zeilen "
                           "an den Streifengrenzen liegen.</p>")
                .arg(P);
    switch (P % 8) {
      case 1:
        Html += QStringLiteral("<div style=\"box-shadow:0 14px 18px #404080;background:#ffeecc;height:30px\">"
                               "Schatten</div>");
        break;
      case 3:
        Html += QStringLiteral("<p style=\"text-shadow:0 9px 4px #ff0000;font-size:28px\">Textschatten</p>");
        break;
      case 5:
        Html += QStringLiteral("<div style=\"border:3px solid #2060c0;padding:6px;background:#e0f0e0\">Kasten "
                               "<span style=\"opacity:0.5;background:#ff00ff\">halb</span></div>");
        break;
      case 7:
        Html += QStringLiteral("<ul><li>Punkt <u>unterstrichen</u></li><li><s>gestrichen</s> "
                               "<span style=\"background:#ddeeff\">hinterlegt</span></li></ul>");
        break;
      default: break;
    }
  }
  return Html + QStringLiteral("</body>");
}

// Sections of a heading, a paragraph with a link and a bordered table: cells with backgrounds,
// a spanning cell, a nested table and a cell taller than its row's others.
QString TablePage()
{
  QString Html = QStringLiteral("<body style=\"margin:8px;font-family:'Liberation Sans';font-size:15px\">"
                                "<style>table{border-collapse:collapse;width:100%}td{border:1px solid #808080;"
                                "padding:2px 5px}</style>");
  for (int S = 0; S < 40; ++S) {
    Html += QStringLiteral("<h3>Abschnitt %1</h3><p>Vor der Tabelle <a href=\"#t%1\">ein Verweis</a>.</p><table>"
                           "<tr><td colspan=\"3\" style=\"background:#ddeeff\"><b>Kopf %1</b></td></tr>")
                .arg(S);
    for (int R = 0; R < 8; ++R)
      Html += QStringLiteral("<tr><td>Zeile %1</td><td style=\"background:#ffeecc\"><i>Wert %2</i></td><td>%3</td></tr>")
                  .arg(R)
                  .arg(S * 8 + R)
                  .arg(R == 3 ? QStringLiteral("<table><tr><td>innen</td><td>links<br>rechts</td></tr></table>")
                              : QStringLiteral("Text"));
    Html += QStringLiteral("</table>");
  }
  return Html + QStringLiteral("</body>");
}

// One table taller than a layer bitmap may be: a single layer painted in bands, whose cells are
// painted only where new rows need them.
QString LongTablePage()
{
  QString Html = QStringLiteral("<body style=\"margin:8px;font-family:'Liberation Sans';font-size:15px\">"
                                "<table style=\"border-collapse:collapse;width:100%\">");
  for (int R = 0; R < 440; ++R)
    Html += QStringLiteral("<tr><td style=\"border:1px solid #606060\">Zeile %1</td><td style=\"background:#e0e8ff;"
                           "text-shadow:0 6px 3px #ff0000\">Wert <b>%2</b></td><td>%3</td></tr>")
                .arg(R)
                .arg(R * 7)
                .arg(R % 9 == 0 ? QStringLiteral("zwei<br>Zeilen") : QStringLiteral("<a href=\"#x\">Verweis</a>"));
  return Html + QStringLiteral("</table></body>");
}

class ScrollPaintTest : public testing::Test {
protected:
  void SetUp() override { ClearSceneCaches(); }
  std::unique_ptr<THtmlViewerViewport> Make(const QString& AHtml)
  {
    auto V = std::make_unique<THtmlViewerViewport>(nullptr, &Clock);
    V->resize(520, 300);
    V->show();
    DeliverEvents();
    V->LoadHtml(AHtml);
    DeliverEvents();
    EXPECT_TRUE(V->SettleDocumentImages());
    DeliverEvents();
    return V;
  }
  // What the scroll area shows at AY, painted as a frame is.
  static QImage Frame(THtmlViewerViewport& AV, int AY)
  {
    AV.SetScrollPositionY(float(AY));
    QImage Image(AV.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::black);
    QPainter Painter(&Image);
    AV.viewport()->render(&Painter);
    return Image;
  }
  static int DifferentPixels(const QImage& A, const QImage& B)
  {
    if (A.size() != B.size()) return -1;
    int Count = 0;
    for (int Y = 0; Y < A.height(); ++Y) {
      const auto* RowA = reinterpret_cast<const QRgb*>(A.constScanLine(Y));
      const auto* RowB = reinterpret_cast<const QRgb*>(B.constScanLine(Y));
      for (int X = 0; X < A.width(); ++X) Count += RowA[X] != RowB[X] ? 1 : 0;
    }
    return Count;
  }
  THtmlViewerManualClock Clock;
};

struct TScrollPage {
  const char* Name;
  QString (*Page)();
  bool Band;  // one layer as tall as the page: the band bitmap keeps rows; else a bitmap per layer
};
const TScrollPage kScrollPages[] = {
    {"Paragraphs", LongPage, true}, {"Tables", TablePage, false}, {"OneLongTable", LongTablePage, true}};

class ScrollPaintPageTest : public ScrollPaintTest, public testing::WithParamInterface<TScrollPage> {};

TEST_P(ScrollPaintPageTest, EveryStepEqualsAFullPaintAtTheSameOffset)
{
  const QString Html = GetParam().Page();
  auto V = Make(Html);
  auto Fresh = Make(Html);
  const int Max = V->verticalScrollBar()->maximum();
  // The reference jumps further than a band is tall first, so its paint at the offset is a full one.
  constexpr int kFar = 3000;
  ASSERT_GT(Max, 2 * kFar);
  ASSERT_EQ(V->viewport()->size(), Fresh->viewport()->size());

  // Small and large steps down and up, single rows, the bottom and back.
  const int Steps[] = {37, 100, 100, 100, 100, 1, 1, 250, 333, 900, 899, 700, 1200, 4100, 4150, 4049,
                       4050, 3000, 2999, 3800, Max - 10, Max, Max - 450, Max - 451, 20, 0};
  bool Shared = false;
  int LayerBitmaps = 0;
  QRectF LastBand;
  for (const int Y : Steps) {
    SCOPED_TRACE(Y);
    const QImage Shown = Frame(*V, Y);
    // The step reused the old band when the band moved by less than its height.
    for (const THtmlPaintLayer& Layer : V->Scene().PaintLayers) {
      LayerBitmaps += Layer.Bitmap.isNull() ? 0 : 1;
      if (Layer.ViewportBitmap.isNull() || Layer.ViewportBitmapBounds.isEmpty()) continue;
      const QRectF Band = Layer.ViewportBitmapBounds;
      if (!LastBand.isEmpty() && Band.top() != LastBand.top() &&
          std::abs(Band.top() - LastBand.top()) < Band.height())
        Shared = true;
      LastBand = Band;
    }
    Frame(*Fresh, Y + kFar <= Max ? Y + kFar : Y - kFar);
    const QImage Full = Frame(*Fresh, Y);
    EXPECT_EQ(DifferentPixels(Shown, Full), 0);
  }
  if (GetParam().Band) {
    EXPECT_TRUE(Shared) << "no step kept rows of the band before it";
  } else {
    EXPECT_GT(V->Scene().PaintLayers.size(), 40);
    EXPECT_GT(LayerBitmaps, 0);
  }
}
INSTANTIATE_TEST_SUITE_P(Viewer, ScrollPaintPageTest, testing::ValuesIn(kScrollPages),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(ScrollPaintTest, AChangedDocumentIsPaintedAgainInFull)
{
  auto V = Make(LongPage());
  Frame(*V, 1000);
  // A new page of the same height must not keep rows of the old one.
  QString Other = LongPage();
  Other.replace(QStringLiteral("Verweis"), QStringLiteral("Link!!!"));
  V->LoadHtml(Other);
  DeliverEvents();
  ASSERT_TRUE(V->SettleDocumentImages());
  const QImage Shown = Frame(*V, 1100);
  auto Fresh = Make(Other);
  Frame(*Fresh, 4100);
  EXPECT_EQ(DifferentPixels(Shown, Frame(*Fresh, 1100)), 0);
}

}  // namespace
