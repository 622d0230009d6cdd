// Builds a ribbon from a small description, lays it out at several widths in both
// presentations and styles, and writes one PNG per case into the folder given as argument
// (default: the current folder). Runs with QT_QPA_PLATFORM=offscreen.
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.Styler.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

namespace {
struct TPageDescription { const char* Caption; const char* Hint; int TabIndex; bool Enabled; const char* Glyph = ""; };
constexpr TPageDescription kPages[] = {
  {"Start", "S", 0, true, "home"},       {"Bearbeiten", "B", 1, true}, {"Kommentieren", "K", 2, true},
  {"Formulare", "", 3, true},    {"E-Rechnung", "E", 4, true}, {"Schützen", "", 5, false},
  {"Ansicht", "A", 6, true, "zoom_in"},
};
}  // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(out);
  QTextStream log(stdout);

  struct TCase { const char* Name; int Width; TOmbRibbonPresentationMode Mode; TOmbRibbonStyle Style; bool Expanded; };
  const TCase cases[] = {
    {"classic-white-980", 980, rpmClassic, zrsStyle2026White, true},
    {"classic-white-640", 640, rpmClassic, zrsStyle2026White, true},
    {"classic-black-1280", 1280, rpmClassic, zrsStyle2026Black, true},
    {"classic-pink-980-collapsed", 980, rpmClassic, zrsStyle2026Pink, false},
    {"mac-980", 980, rpmMacToolbar, zrsStyle2026Gray, true},
  };
  for (const TCase& c : cases) {
    TOmbRibbon ribbon;
    TOmbRibbonStyler styler;
    ribbon.SetStyleManager(&styler);
    ribbon.SetCaption(QStringLiteral("Rechnung-2026-0042.pdf - Folvane"));
    ribbon.SetAppButtonCaption(QStringLiteral("Datei"));
    ribbon.SetShowWindowButtons(true);
    for (const TPageDescription& d : kPages) {
      auto* page = new TOmbRibbonPage(&ribbon);
      page->SetCaption(QString::fromUtf8(d.Caption));
      page->SetShortCutHint(QString::fromUtf8(d.Hint));
      page->SetTabIndex(d.TabIndex);
      page->SetTabEnabled(d.Enabled);
      page->SetGlyph(QString::fromUtf8(d.Glyph));
    }
    styler.SetStyle(c.Style);
    ribbon.SetPresentationMode(c.Mode);
    ribbon.SetActivePageIndex(1);
    ribbon.resize(c.Width, ribbon.height());
    ribbon.SetExpanded(c.Expanded);
    const QString file = QDir(out).filePath(QString::fromLatin1(c.Name) + ".png");
    ribbon.grab().save(file);
    log << file << " " << ribbon.width() << "x" << ribbon.height() << "\n";
  }
  return 0;
}
