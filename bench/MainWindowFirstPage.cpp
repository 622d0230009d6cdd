// deps: fv_app_window fv_app_document
// Starts the main window (offscreen, 1320 x 820), opens a PDF given on the command line and
// runs the event loop until the first page of its tab has been painted with its rendered
// bitmap. Prints the time since the process started on stderr.
// Usage: MainWindowFirstPage <file.pdf>
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
  const int64_t start = FvElapsedMs();
  if (argc != 2) {
    std::fprintf(stderr, "usage: MainWindowFirstPage <file.pdf>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  FvSetArguments({QStringLiteral("--config=") + config.path()});
  QApplication app(argc, argv);
  TfvMainForm form;
  form.show();
  const int64_t built = FvElapsedMs();
  form.OpenFile(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
  if (form.TabCount() != 1) {
    std::fprintf(stderr, "not opened: %s\n", qPrintable(form.LastError()));
    return 1;
  }
  const int64_t opened = FvElapsedMs();
  TfvPageView* view = form.ActiveTab()->View;
  // Done once a paint of the view finds its first page's bitmap current.
  struct TWatch : QObject {
    TfvPageView* View = nullptr;
    bool Painted = false;
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
      if (AEvent->type() == QEvent::Paint && View->RenderedCount() > 0) Painted = true;
      return false;
    }
  } watch;
  watch.View = view;
  view->installEventFilter(&watch);
  while (!watch.Painted) {
    if (view->RenderedCount() > 0) view->update();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QCoreApplication::processEvents();
  std::fprintf(stderr, "window built: %lld ms, opened: %lld ms, first page painted: %lld ms (%d pages)\n",
               static_cast<long long>(built - start), static_cast<long long>(opened - start), static_cast<long long>(FvElapsedMs() - start),
               int(form.ActiveTab()->Doc->Pdf()->PageCount()));
  if (qEnvironmentVariableIsSet("FV_BENCH_STARTUP_LOG"))
    for (const QString& line : form.StartupLog()) std::fprintf(stderr, "%s\n", qPrintable(line));
  return 0;
}
