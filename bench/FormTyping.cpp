// deps: fv_html_viewer Qt6::Widgets Qt6::Gui
// Typing into a form field of the HTML viewer, offscreen, in an 800 x 600 viewport: 1,000
// characters typed one key at a time into a 300 px text input of a small form, each key sent to
// the canvas as a key press (the viewer's own key path: the form controls' event filter, the
// text field editing, the field's scroll) and painted at once (a synchronous repaint, so every key
// costs one frame, as on screen). bench/playwright-typing.mjs types the same text into the same
// field of the same page in headless Chromium with npm playwright-core (keyboard.type, one
// protocol key event per character). The page is written to the file named by the first
// argument, for the Chromium side. Best of three runs, a fresh field each.
//
// Prints "per-key paint-per-key" in seconds: the wall time per key (key handling and paint) and
// the mean paint time per key from the viewport's live paint metrics. Exit code 1 when the field
// does not hold the typed text afterwards, 2 when the page cannot be written.
#include "bench/FvBenchHtml.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.FormControls.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdio>

namespace {

constexpr int kKeys = 1000;
constexpr int kWidth = 800, kHeight = 600;

QString Page()
{
  return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head>"
                        "<body style=\"margin:8px;font-family:Arial;font-size:16px\"><form id=f action=/go>"
                        "<p><label>Name <input id=t name=t style=\"width:300px\"></label></p>"
                        "<p><input name=other value=\"second field\"> <button>Send</button></p></form></body></html>");
}

// The text typed: words of letters with blanks between, as a person types.
QString TypedText()
{
  static const char* const kWords[] = {"form", "field", "typing", "viewer", "key", "press", "text", "input"};
  QString Text;
  for (int I = 0; Text.size() < kKeys; ++I) Text += QLatin1String(kWords[I % 8]) + u' ';
  return Text.left(kKeys);
}

}  // namespace

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  InstallHtmlTextServices();
  const QString Html = Page();
  if (argc > 1) {
    QFile File(QString::fromLocal8Bit(argv[1]));
    if (!File.open(QIODevice::WriteOnly) || File.write(Html.toUtf8()) < 0) return 2;
  }
  const QString Text = TypedText();
  bool Typed = true;
  double PaintPerKey = 1e30;
  const double PerKey = FvBenchBestOfThree([&](int) {
                          THtmlViewerViewport V;
                          V.resize(kWidth, kHeight);
                          V.show();
                          V.LoadHtml(Html);
                          QCoreApplication::processEvents();
                          THtmlViewerFormControls& F = V.FormControls();
                          THtmlViewerFormControlSnapshot Field;
                          QPointF At;
                          if (!F.TryGetFirstFormControl({hfckText}, Field, At)) {
                            Typed = false;
                            return;
                          }
                          THtmlViewerCanvas* Canvas = V.Canvas();
                          QMouseEvent Press(QEvent::MouseButtonPress, At, Canvas->mapToGlobal(At), Qt::LeftButton,
                                            Qt::LeftButton, Qt::NoModifier);
                          QCoreApplication::sendEvent(Canvas, &Press);
                          QMouseEvent Release(QEvent::MouseButtonRelease, At, Canvas->mapToGlobal(At), Qt::LeftButton,
                                              Qt::NoButton, Qt::NoModifier);
                          QCoreApplication::sendEvent(Canvas, &Release);
                          Canvas->repaint();
                          V.ResetLivePaintMetrics();
                          for (const QChar C : Text) {
                            QKeyEvent Key(QEvent::KeyPress, C == u' ' ? Qt::Key_Space : int(C.toUpper().unicode()),
                                          Qt::NoModifier, QString(C));
                            QCoreApplication::sendEvent(Canvas, &Key);
                            Canvas->repaint();
                          }
                          THtmlViewerFormControlSnapshot After;
                          Typed = Typed && F.FormState().TryGetControl(Field.NodeId, After) && After.Value == Text &&
                                  V.LivePaintCount() >= kKeys;
                          if (V.LivePaintCount() > 0)
                            PaintPerKey = std::min(PaintPerKey, double(V.LivePaintTotalUs()) / 1e6 / V.LivePaintCount());
                        }) /
                        kKeys;
  std::printf("%.8f %.8f\n", PerKey, PaintPerKey);
  std::fflush(stdout);
  return Typed ? 0 : 1;
}
