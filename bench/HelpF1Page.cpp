// deps: fv_app_window Qt6::Widgets
// F1 in a dialog titled "In PDF/A umwandeln", offscreen and through the program's own key
// filter, until the help window has painted its "pdfa" page complete (laid out, images loaded,
// on screen), with the program's German help pack. Prints on stderr the times since process
// start: window up, F1 sent, page painted. With "html OUT" it writes the page as the window
// shows it to OUT and prints the viewer's width and height, for the Chromium side.
// Usage: HelpF1Page [html OUT]
#include "app/help/FolvaneApp.Help.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.HelpForm.h"
#include "html/kernel/FvHtml.Kernel.TextMeasure.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

bool DocumentComplete(const THtmlViewerViewport& V)
{
  return V.LoadingText().isEmpty() && V.Scene().LifecyclePhase == hdlpComplete && V.Scene().DocumentDirtyFlags == 0 &&
         !V.DeferredRefineQueued() && !V.DeferredExactRefineQueued() && !V.PendingImageLayoutRefresh() &&
         V.GetPendingImageLoadCount() == 0;
}

}  // namespace

int main(int argc, char** argv)
{
  const int64_t start = FvElapsedMs();
  const bool dump = argc == 3 && std::strcmp(argv[1], "html") == 0;
  if (argc != 1 && !dump) {
    std::fprintf(stderr, "usage: HelpF1Page [html OUT]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  FvSetArguments({QStringLiteral("--config=") + config.path()});
  QApplication app(argc, argv);
  // What the program's start-up installs before any viewer is shown.
  InstallHtmlTextServices();
  // The benchmark lives one folder below the program and its libraries.
  static TfvLibraryBinder binder{FvProgramDir() + QStringLiteral("/../")};
  FvHelpSetLibraryReader([](TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes) {
    return binder.Read(AKind, AName, ABytes);
  });
  FvHelpSetLanguageSource([] { return QStringLiteral("de"); });
  FvHelpInstall();

  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("In PDF/A umwandeln"));
  dialog.resize(400, 300);
  dialog.show();
  QCoreApplication::processEvents();
  const int64_t up = FvElapsedMs();
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &f1);
  const int64_t sent = FvElapsedMs();

  TfvHelpForm* help = FvHelpForm();
  THtmlViewerViewport* v = help && help->Viewer() ? help->Viewer()->Viewport() : nullptr;
  if (!v || help->Current() != u"pdfa") {
    std::fprintf(stderr, "F1 opened no help window at \"pdfa\"\n");
    return 1;
  }
  // Complete in the model is not yet on screen: one paint after it puts it there.
  int32_t paintsAtComplete = -1;
  while (true) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!DocumentComplete(*v)) {
      paintsAtComplete = -1;
      continue;
    }
    if (paintsAtComplete < 0) {
      paintsAtComplete = v->LivePaintCount();
      if (QWidget* canvas = v->Canvas()) canvas->update();
    } else if (v->LivePaintCount() > paintsAtComplete) {
      break;
    }
  }
  const int64_t painted = FvElapsedMs();
  std::fprintf(stderr, "window up: %lld ms, F1 sent: %lld ms, pdfa painted: %lld ms (F1 to page %lld ms)\n",
               static_cast<long long>(up - start), static_cast<long long>(sent - start),
               static_cast<long long>(painted - start), static_cast<long long>(painted - sent));
  if (dump) {
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(help->ShownHtml().toUtf8()) < 0) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
    std::printf("%d %d\n", v->viewport()->width(), v->viewport()->height());
  }
  FvHelpShutdown();
  return 0;
}
