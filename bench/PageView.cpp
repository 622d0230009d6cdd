// deps: fv_app_window fv_app_document
// Opens a PDF in the page view (offscreen, 1024 x 768, fit width) and runs its render timer
// until the first visible page is shown; with "scroll" it then goes to every page in turn and
// waits each time until the visible pages are current; with "search WORD" it searches the whole
// document for WORD instead and prints the number of hits on stdout. Prints times on stderr.
// Usage: PageView <file.pdf> [scroll | search WORD]
#include "app/document/FolvaneApp.Document.h"
#include "app/window/FolvaneApp.PageView.h"

#include "bench/FvBench.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstring>

namespace {

// Lets the view's own timer and the worker's queued results run until every visible page
// is current.
void WaitRendered(TfvPageView& AView)
{
  while (AView.RenderTimerActive() || AView.RenderPending())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char** argv)
{
  const bool search = argc == 4 && std::strcmp(argv[2], "search") == 0;
  if (argc < 2 || argc > 4 || (argc == 4 && !search)) {
    std::fprintf(stderr, "usage: PageView <file.pdf> [scroll | search WORD]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  try {
    QElapsedTimer clock;
    clock.start();
    const QByteArray data = FvBenchReadFile(argv[1]);
    TfvDocument doc;
    doc.LoadPdf(QString::fromLocal8Bit(argv[1]), data, QString());
    TfvPageView view;
    view.resize(1024, 768);
    view.SetDocument(&doc);
    if (search) {
      // Case-sensitive, as grep counts.
      const int32_t hits = view.Search(QString::fromLocal8Bit(argv[3]), true);
      std::printf("%d\n", int(hits));
      std::fprintf(stderr, "search: %d hits in %.3f s\n", int(hits), clock.nsecsElapsed() / 1e9);
      return 0;
    }
    WaitRendered(view);
    if (view.RenderedCount() < 1) return 1;
    std::fprintf(stderr, "first visible page: %.3f s\n", clock.nsecsElapsed() / 1e9);
    if (argc == 3 && std::strcmp(argv[2], "scroll") == 0) {
      const int32_t pages = doc.Pdf()->PageCount();
      for (int32_t i = 0; i < pages; ++i) {
        view.GoToPage(i);
        WaitRendered(view);
      }
      std::fprintf(stderr, "scroll through %d pages: %.3f s (cache %d pages)\n", int(pages),
                   clock.nsecsElapsed() / 1e9, int(view.Cache().Count()));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
