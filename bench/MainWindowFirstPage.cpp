// deps: fv_app_window fv_app_document fv_app_panels
// Starts the main window as the program does (offscreen, 1320 x 820, with its side panels),
// opens a PDF given on the command line and runs the event loop until the first page of its
// tab has been painted with its rendered bitmap, then on until the comments panel has read
// every page and the view has built the page list (it reads the page tree in slices after the
// first page). Prints on stderr the times since the process started and the longest time the
// event loop did not answer from the open on: the longest gap between the ticks of a 5 ms timer
// (what a key press would wait).
// With "first" it ends at the first painted page (the comments panel's run is cancelled).
// Usage: MainWindowFirstPage <file.pdf> [first]
#include "app/panels/FolvaneApp.Panels.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
  const int64_t start = FvElapsedMs();
  const bool firstOnly = argc == 3 && std::strcmp(argv[2], "first") == 0;
  if (argc != 2 && !firstOnly) {
    std::fprintf(stderr, "usage: MainWindowFirstPage <file.pdf> [first]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  FvSetArguments({QStringLiteral("--config=") + config.path()});
  FvUseSidePanels();
  QApplication app(argc, argv);
  TfvMainForm form;
  form.show();
  const int64_t built = FvElapsedMs();
  // The ticker runs during the open call too: the busy window's own event loop serves it.
  int64_t lastTick = built, longestGap = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const int64_t now = FvElapsedMs();
    longestGap = std::max(longestGap, now - lastTick);
    lastTick = now;
  });
  ticker.start();
  form.OpenFile(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
  if (form.TabCount() != 1) {
    std::fprintf(stderr, "not opened: %s\n", qPrintable(form.LastError()));
    return 1;
  }
  const int64_t opened = FvElapsedMs();
  longestGap = std::max(longestGap, opened - lastTick);
  lastTick = opened;
  TfvPageView* view = form.ActiveTab()->View;
  auto* comments = dynamic_cast<TfvAnnotPanel*>(form.SidePanel(spAnnotations));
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
  bool commentsFirst = false;
  while (!watch.Painted) {
    if (view->RenderedCount() > 0) view->update();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (comments && !comments->Filling() && !watch.Painted) commentsFirst = true;
  }
  QCoreApplication::processEvents();
  const int64_t painted = FvElapsedMs();
  const bool listedFirst = form.ActiveTab()->Doc->Pdf()->PageListBuilt();
  int64_t listed = listedFirst ? painted : -1;
  int64_t filled = -1;
  while (!firstOnly && ((comments && comments->Filling()) || view->PageWalkPending())) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (listed < 0 && !view->PageWalkPending()) listed = FvElapsedMs();
    if (filled < 0 && !(comments && comments->Filling())) filled = FvElapsedMs();
  }
  if (listed < 0 && !view->PageWalkPending()) listed = FvElapsedMs();
  if (filled < 0) filled = FvElapsedMs();
  std::fprintf(stderr,
               "window built: %lld ms, opened: %lld ms (open call %lld ms), first page painted: %lld ms, "
               "comments filled: %lld ms%s, page list built: %s, longest event-loop gap: %lld ms (%d pages)\n",
               static_cast<long long>(built - start), static_cast<long long>(opened - start),
               static_cast<long long>(opened - built), static_cast<long long>(painted - start),
               static_cast<long long>(filled - start), commentsFirst ? " (before the first page)" : "",
               listedFirst ? "before the first page"
               : listed < 0 ? "after the first page"
                            : qPrintable(QString::number(listed - start) + QStringLiteral(" ms")),
               static_cast<long long>(longestGap), int(form.ActiveTab()->Doc->Pdf()->PageCount()));
  if (qEnvironmentVariableIsSet("FV_BENCH_STARTUP_LOG"))
    for (const QString& line : form.StartupLog()) std::fprintf(stderr, "%s\n", qPrintable(line));
  return 0;
}
