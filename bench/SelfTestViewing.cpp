// deps: fv_app_selftest fv_app_window fv_app_document fv_app_panels
// The viewing steps of the self-test's opening and navigation cases on the self-test's own
// three-page PDF, repeated: the main window (offscreen, with its side panels) opens the file,
// renders the visible pages and the thumbnails, then goes through the pages and the zoom steps,
// rendering what is visible after each. Prints the page sizes it rendered, so the reference
// draws the same pages at the same sizes.
// Usage: SelfTestViewing --write <file.pdf> | SelfTestViewing <file.pdf> [rounds]
#include "app/panels/FolvaneApp.Panels.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.Process.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <set>

int main(int argc, char** argv)
{
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    FvWriteSelfTestPdf(QString::fromLocal8Bit(argv[2]));
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: SelfTestViewing --write <file.pdf> | SelfTestViewing <file.pdf> [rounds]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  FvSetArguments({QStringLiteral("--config=") + config.path()});
  FvUseSidePanels();
  QApplication app(argc, argv);
  FvScriptCancel();
  FvScriptClear();
  TfvMainForm form;
  form.resize(1320, 820);
  form.show();
  QApplication::processEvents();
  const QString file = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
  const int64_t start = FvElapsedMs();
  std::set<int> widths;
  for (int r = 0; r < rounds; ++r) {
    form.ExecuteCommand(QStringLiteral("file.openpath:") + file);
    if (!form.ActiveTab()) {
      std::fprintf(stderr, "not opened: %s\n", qPrintable(form.LastError()));
      return 1;
    }
    TfvPageView* view = form.ActiveTab()->View;
    auto* thumbs = dynamic_cast<TfvThumbPanel*>(form.SidePanel(spThumbs));
    view->RenderVisibleNow();
    // The thumbnails the panel shows: it renders those in view, on its worker.
    for (int spin = 0; thumbs && thumbs->RenderedCount() == 0 && spin < 2000; ++spin)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    for (const char* command : {"view.page:3", "view.first", "view.next", "view.last", "view.first", "view.zoom100",
                                "view.zoomin", "view.zoomout", "view.zoomout", "view.fitpage", "view.fitwidth"}) {
      form.ExecuteCommand(QString::fromLatin1(command));
      QApplication::processEvents();
      view->RenderVisibleNow();
      widths.insert(int(view->PageRect(view->CurrentPage()).width() * view->devicePixelRatioF()));
    }
    form.ExecuteCommand(QStringLiteral("file.close"));
    QApplication::processEvents();
  }
  const int64_t elapsed = FvElapsedMs() - start;
  std::fprintf(stderr, "%d rounds: %lld ms; page widths rendered:", rounds, static_cast<long long>(elapsed));
  for (int w : widths) std::fprintf(stderr, " %d", w);
  std::fprintf(stderr, "\n");
  return 0;
}
