// deps: fv_html_viewer Qt6::Widgets Qt6::Gui
// Newsletters named on the command line painted into PNGs at 600 px, the width mail readers
// give them: cold and warm in this program, beside QTextBrowser, then one `fvhtml render` and
// one `chromium --screenshot` process per file (FvBenchRender.h says how). Prints "cold warm
// qtextbrowser fvhtml-process chromium-process" in seconds.
#include "bench/FvBenchRender.h"

#include <QApplication>

int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return FvBenchRenderPages(argc, argv, 600, "RenderNewsletters");
}
