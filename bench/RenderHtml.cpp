// deps: fv_html_viewer Qt6::Widgets Qt6::Gui
// Pages named on the command line (their linked sheets put inline) loaded into a viewport of
// 800 px and painted into a PNG, cold and warm, beside QTextBrowser, then one `fvhtml render`
// and one `chromium --screenshot` process per page (FvBenchRender.h says how). Prints "cold
// warm qtextbrowser fvhtml-process chromium-process" in seconds.
#include "bench/FvBenchRender.h"

#include <QApplication>

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return FvBenchRenderPages(argc, argv, 800, "RenderHtml");
}
