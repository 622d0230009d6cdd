// The gestures of the page-view cases once more as real pointer drags (xdotool) on a private X
// server with a window manager: resizing a rectangle by its lower right handle, dragging a
// stamp with the hand tool, and Ctrl + drag panning where the view allows it and not where it
// does not. The test runs itself again on that display as the client.
#include "app/commands/FolvaneApp.Annotate.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/tests/X11Client.TestSupport.h"
#include "pdf/annot/Folvane.Annotations.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A drag on the real display from the view point AFrom by (ADX, ADY) pixels, optionally with
// Ctrl held.
void RealDrag(TfvPageView& AView, const QPointF& AFrom, int ADX, int ADY, bool ACtrl)
{
  const QPoint a = AView.mapToGlobal(AFrom.toPoint());
  const QPoint b = a + QPoint(ADX, ADY);
  auto n = [](int V) { return QString::number(V); };
  if (ACtrl) RunPumping("xdotool", {"keydown", "ctrl"});
  RunPumping("xdotool", {"mousemove", n(a.x()), n(a.y())});
  Pump(100);
  RunPumping("xdotool", {"mousedown", "1"});
  Pump(100);
  // In steps, as a hand moves.
  for (int i = 1; i <= 5; ++i) {
    RunPumping("xdotool", {"mousemove", n(a.x() + ADX * i / 5), n(a.y() + ADY * i / 5)});
    Pump(40);
  }
  RunPumping("xdotool", {"mousemove", n(b.x()), n(b.y())});
  Pump(60);
  RunPumping("xdotool", {"mouseup", "1"});
  if (ACtrl) RunPumping("xdotool", {"keyup", "ctrl"});
  Pump(200);
}

TpdfRect RectOf(TfvDocument& ADoc, int32_t ANum)
{
  for (const TpdfAnnotation& a : PdfReadAnnotations(*ADoc.Pdf(), 0))
    if (a.Num == ANum) return a.Rect;
  return TpdfRect{};
}

}  // namespace

TEST(SelfTestGesturesX11, RealDragsOnAPrivateDisplayOracle)
{
  if (qEnvironmentVariableIsSet("FV_SELFTEST_X11_CLIENT")) GTEST_SKIP() << "the client runs the other half";
  for (const char* tool : {"Xvfb", "openbox", "xdotool"})
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(tool << " missing");
  TFvTestXServer xserver;
  QString why;
  ASSERT_TRUE(xserver.Start({1200, 900}, why)) << why.toStdString();
  QProcessEnvironment env = xserver.Environment();
  env.insert("FV_SELFTEST_X11_CLIENT", "1");
  env.insert("QT_QPA_PLATFORM", "xcb");
  QProcess client;
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SelfTestGesturesX11Client.*"});
  ASSERT_TRUE(client.waitForStarted());
  client.waitForFinished(300000);  // hang guard
  const QString out = QString::fromLocal8Bit(client.readAll());
  EXPECT_EQ(client.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(SelfTestGesturesX11Client, ResizeDragAndCtrlPan)
{
  if (!qEnvironmentVariableIsSet("FV_SELFTEST_X11_CLIENT")) GTEST_SKIP() << "runs under the X server test";
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(QString(), FvSelfTestPdfBytes(), QString());
  const int32_t square = FvAddShape(*doc, 0, TpdfRect{300, 400, 400, 460}, false, TfvAnnotStyle::Default());
  const int32_t stamp = FvAddStamp(*doc, 0, TpdfRect{350, 450, 530, 500}, QStringLiteral("ENTWURF"), TfvAnnotStyle::Default());
  auto view = std::make_unique<TfvPageView>();
  // Taller than the cases' view: a real pointer only reaches what the window shows, and the
  // rectangle's lower corner lies below 320 pixels at 60 %.
  view->setGeometry(100, 100, 420, 640);
  view->show();
  view->raise();
  view->activateWindow();
  Pump(500);
  view->SetDocument(doc.get());
  view->OnAnnotResize = [&doc](int32_t APage, int32_t ANum, const TpdfRect& ARect) {
    FvResizeAnnotation(*doc, APage, ANum, ARect);
  };
  view->OnAnnotMove = [&doc](int32_t APage, int32_t ANum, double ADX, double ADY) {
    FvMoveAnnotation(*doc, APage, ANum, ADX, ADY);
  };

  // The handles: select the rectangle, then pull its lower right corner outwards.
  view->SetZoom(0.6);
  view->SetTool(ntSelect);
  view->RenderVisibleNow();
  Pump(200);
  const TpdfRect r0 = RectOf(*doc, square);
  RealDrag(*view, view->PdfToView(0, TpdfPoint{350, 430}), 0, 0, false);
  EXPECT_EQ(view->SelectedAnnotNum(), square);
  Pump(700);  // past the double-click time
  RealDrag(*view, view->PdfToView(0, TpdfPoint{r0.Right, r0.Bottom}) + QPointF(3, 3), 40, 30, false);
  const TpdfRect r1 = RectOf(*doc, square);
  EXPECT_GT(r1.Right - r1.Left, r0.Right - r0.Left + 30);
  EXPECT_GT(r1.Top - r1.Bottom, r0.Top - r0.Bottom + 20);
  EXPECT_NEAR(r1.Left, r0.Left, 0.5);
  EXPECT_NEAR(r1.Top, r0.Top, 0.5);
  view->ClearAnnotSelection();

  // The hand drags the stamp right and down.
  view->SetZoom(0.4);
  view->SetTool(ntHand);
  view->RenderVisibleNow();
  Pump(200);
  const TpdfRect s0 = RectOf(*doc, stamp);
  RealDrag(*view, view->PdfToView(0, TpdfPoint{440, 475}), 30, 20, false);
  const TpdfRect s1 = RectOf(*doc, stamp);
  EXPECT_GT(s1.Left, s0.Left);
  EXPECT_LT(s1.Bottom, s0.Bottom);
  EXPECT_NEAR(s1.Right - s1.Left, s0.Right - s0.Left, 0.01);
  view->ClearAnnotSelection();

  // Ctrl + drag pans by the pointer's travel where allowed, and not elsewhere.
  view->SetZoom(2);
  view->SetTool(ntSelect);
  view->SetCtrlPans(true);
  view->ScrollBy(200, 200);
  view->RenderVisibleNow();
  Pump(200);
  const QPointF o0 = view->TestScrollOffset();
  RealDrag(*view, QPointF(250, 200), -60, -40, true);
  const QPointF o1 = view->TestScrollOffset();
  EXPECT_NEAR(o1.x() - o0.x(), 60, 1);
  EXPECT_NEAR(o1.y() - o0.y(), 40, 1);
  EXPECT_FALSE(view->HasSelection());
  view->SetCtrlPans(false);
  RealDrag(*view, QPointF(250, 200), -60, -40, true);
  EXPECT_EQ(view->TestScrollOffset(), o1);
  view.reset();
}
