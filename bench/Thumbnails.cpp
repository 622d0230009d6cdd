// deps: fv_app_panels fv_app_window fv_app_document
// The thumbnail panel (offscreen, 168 wide: thumbnails 136 wide) scrolled from the first page
// to the last, rendering every thumbnail through its render timer's handler and its worker
// thread; prints the time and the most bytes its cache held on stderr.
// Usage: Thumbnails <file.pdf>
#include "app/document/FolvaneApp.Document.h"
#include "app/panels/FolvaneApp.Panels.h"

#include "bench/FvBench.h"

#include <QApplication>
#include <QElapsedTimer>

namespace {

class TBenchHost : public TfvHost {
public:
  TfvDocument* Doc = nullptr;
  TfvDocument* ActiveDocument() override { return Doc; }
  TfvPageView* ActiveView() override { return nullptr; }
  void Execute(const QString&) override {}
  void OpenData(const QString&, const QByteArray&) override {}
  void ShowError(const QString& AText) override { std::fprintf(stderr, "%s\n", qPrintable(AText)); }
};

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: Thumbnails <file.pdf>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  try {
    QElapsedTimer clock;
    clock.start();
    TfvDocument doc;
    doc.LoadPdf(QString::fromLocal8Bit(argv[1]), FvBenchReadFile(argv[1]), QString());
    TBenchHost host;
    host.Doc = &doc;
    TfvThumbPanel panel(nullptr, &host);
    panel.resize(168, 800);
    panel.show();
    panel.Refresh(false);
    for (;;) {
      while (panel.TimerActive() || panel.Waiting()) {
        panel.RenderTick();
        if (panel.Waiting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      }
      if (panel.ScrollPos() >= panel.ScrollMax()) break;
      panel.SetScrollPos(panel.ScrollPos() + panel.BoxHeight());
    }
    const int32_t pages = doc.Pdf()->PageCount();
    std::fprintf(stderr, "%lld thumbnails of %d pages: %.3f s, cache peak %lld bytes\n",
                 static_cast<long long>(panel.RenderCount()), int(pages), clock.nsecsElapsed() / 1e9,
                 static_cast<long long>(panel.PeakBytes()));
    if (panel.RenderCount() < pages) return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
