// Builds a ribbon from a small description, lays it out at several widths in both
// presentations and styles, and writes one PNG per case into the folder given as argument
// (default: the current folder). Runs with QT_QPA_PLATFORM=offscreen.
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.QuickAccessBar.h"
#include "controls/ribbon/ombRibbon.QuickSteps.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.Styler.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

namespace {
// One tab of the demo ribbon. The texts are UTF-8 literals and must be read with fromUtf8, or the
// umlauts break. Glyph has a default so that rows without an icon can leave it out.
struct TPageDescription { const char* Caption; const char* Hint; int TabIndex; bool Enabled; const char* Glyph = ""; };
constexpr TPageDescription kPages[] = {
  {"Start", "S", 0, true, "home"},       {"Bearbeiten", "B", 1, true}, {"Kommentieren", "K", 2, true},
  {"Formulare", "", 3, true},    {"E-Rechnung", "E", 4, true}, {"Schützen", "", 5, false},
  {"Ansicht", "A", 6, true, "zoom_in"},
};

struct TButtonDescription { const char* Caption; const char* Glyph; bool Large; const char* Command; };
// The button lists live as long as kGroups, which has static storage. A description built inside a
// function would lose its list at the end of that scope.
struct TGroupDescription { const char* Caption; int Priority; bool Options; std::initializer_list<TButtonDescription> Buttons; };
const TGroupDescription kGroups[] = {
  {"Zwischenablage", 0, true, {{"Einfügen", "clipboard_paste", true, "edit.paste"}, {"Ausschneiden", "Cut", false, "edit.cut"},
                              {"Kopieren", "Copy", false, "edit.copy"}, {"Löschen", "Delete", false, "edit.delete"}}},
  {"Dokument", 0, false, {{"Öffnen", "folder_open", true, "file.open"}, {"Speichern|unter", "Save", true, "file.saveas"},
                          {"Drucken", "print", true, "file.print"}}},
  {"Ansicht", 4, false, {{"Vergrößern", "zoom_in", false, "view.zoomin"}, {"Verkleinern", "zoom_out", false, "view.zoomout"},
                         {"Seite einpassen", "page_fit", false, "view.fit"}, {"Drehen", "rotate_left", true, "view.rotate"}}},
  {"Kommentare", 0, false, {{"Hervor-|heben", "Highlight", true, "annot.highlight"}, {"Notiz", "comment", true, "annot.note"}}},
  {"Schutz", 0, false, {{"Signieren", "Signature", true, "sign.sign"}, {"Verschlüsseln", "lock_closed", true, "sec.encrypt"}}},
};

// Fills one page with the table groups, then a group with a menu, a checked and a badge button,
// and last a quick steps group. Each control is created with its container as parent, which puts
// it there and fixes its order. The page must already sit in its window, because the menu is
// parented to APage->window().
void FillPage(TOmbRibbonPage* APage)
{
  for (const TGroupDescription& g : kGroups) {
    auto* group = new TOmbRibbonGroup(APage);
    group->SetCaption(QString::fromUtf8(g.Caption));
    group->SetPriorityID(g.Priority);
    group->SetOptionButtonVisible(g.Options);
    int n = 0;
    for (const TButtonDescription& b : g.Buttons) {
      // A separator goes before the second button if that one is small and the group has priority
      // 0. Of the table rows only "Zwischenablage" meets this: the second button is large in three
      // others, and "Ansicht" has priority 4.
      if (n++ == 1 && !b.Large && g.Priority == 0) new TOmbRibbonSeparator(group);
      auto* button = new TOmbRibbonButton(group);
      button->SetCaption(QString::fromUtf8(b.Caption));
      button->SetGlyph(QString::fromUtf8(b.Glyph));
      button->SetTagString(QString::fromUtf8(b.Command));
      if (b.Large) button->SetLayout(blLarge);
    }
  }
  // A menu button with a small menu and a checked button with a badge.
  auto* last = new TOmbRibbonGroup(APage);
  last->SetCaption(QStringLiteral("Mehr"));
  // In the loop of main this window is the ribbon itself, in the menu case the plain widget around
  // it. The button only gets a reference through SetDropDownControl.
  auto* menu = new TOmbRibbonPopupMenu(APage->window());
  for (const char* item : {"Als PDF/A", "Als Bild", "Als Text"}) {
    auto* b = new TOmbRibbonButton(menu);
    b->SetCaption(QString::fromUtf8(item));
  }
  auto* menuButton = new TOmbRibbonMenuButton(last);
  menuButton->SetCaption(QStringLiteral("Exportieren"));
  menuButton->SetGlyph(QStringLiteral("share"));
  menuButton->SetLayout(blLarge);
  menuButton->SetDropDownControl(menu);
  auto* checked = new TOmbRibbonButton(last);
  checked->SetCaption(QStringLiteral("Fett"));
  checked->SetGlyph(QStringLiteral("text_bold"));
  checked->SetChecked(true);
  auto* badge = new TOmbRibbonButton(last);
  badge->SetCaption(QStringLiteral("Post"));
  badge->SetGlyph(QStringLiteral("mail"));
  badge->SetBadge(QStringLiteral("12"));
  auto* steps = new TOmbRibbonQuickStepsGroup(APage);
  steps->SetCaption(QStringLiteral("QuickSteps"));
  for (const char* s : {"An Buchhaltung", "Erledigt", "Team-E-Mail", "Prüfen"}) {
    TOmbRibbonQuickStepItem* item = steps->QuickSteps().Add();
    item->SetCaption(QString::fromUtf8(s));
    item->SetGlyph(QStringLiteral("mail"));
  }
}
// The first child of type T (the controls carry no meta-object, so findChild cannot tell them apart).
template <class T>
T* FirstChild(QObject* AParent)
{
  // Looks at direct children only, in order of creation, and returns null if none matches, so
  // callers have to test the result.
  for (QObject* c : AParent->children())
    if (auto* t = dynamic_cast<T*>(c)) return t;
  return nullptr;
}
}  // namespace

int main(int argc, char** argv)
{
  // Qt needs the application object before the first widget is created.
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(out);
  QTextStream log(stdout);

  // One picture: Name gives the file name, and its ending also controls the position of the quick
  // access bar.
  struct TCase { const char* Name; int Width; TOmbRibbonPresentationMode Mode; TOmbRibbonStyle Style; bool Expanded; };
  const TCase cases[] = {
    {"classic-white-980", 980, rpmClassic, zrsStyle2026White, true},
    {"classic-white-640", 640, rpmClassic, zrsStyle2026White, true},
    {"classic-black-1280", 1280, rpmClassic, zrsStyle2026Black, true},
    {"classic-pink-980-collapsed", 980, rpmClassic, zrsStyle2026Pink, false},
    {"mac-980", 980, rpmMacToolbar, zrsStyle2026Gray, true},
    {"classic-white-1400", 1400, rpmClassic, zrsStyle2026White, true},
    {"classic-white-760", 760, rpmClassic, zrsStyle2026White, true},
    {"classic-black-1400", 1400, rpmClassic, zrsStyle2026Black, true},
    {"classic-white-1400-qat-below", 1400, rpmClassic, zrsStyle2026White, true},
  };
  for (const TCase& c : cases) {
    // Each case starts with a new ribbon and styler, so no setting of the previous case can carry
    // over.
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
      // Only the page with tab index 1, "Bearbeiten", gets content. SetActivePageIndex(1) below
      // selects that same page; change both together, or the picture shows an empty page.
      if (d.TabIndex == 1) FillPage(page);
    }
    auto* qat = new TOmbRibbonQuickAccessBar(&ribbon);
    for (const char* glyph : {"Save", "arrow_undo", "arrow_redo"}) {
      auto* b = new TOmbRibbonButton(qat);
      b->SetGlyph(QString::fromUtf8(glyph));
    }
    // The ending of the case name is the switch here, so renaming a case can change what is drawn
    // as well as the file name.
    ribbon.SetShowQATBelow(QString::fromLatin1(c.Name).endsWith(QLatin1String("qat-below")));
    styler.SetStyle(c.Style);
    ribbon.SetPresentationMode(c.Mode);
    ribbon.SetActivePageIndex(1);
    // Only the width is set by the case; the height stays what the ribbon has chosen at this
    // point.
    ribbon.resize(c.Width, ribbon.height());
    ribbon.SetExpanded(c.Expanded);
    // The demo has no event loop: run the width relayout the page deferred.
    ribbon.UpdateLayout();
    if (TOmbRibbonPage* page = ribbon.ActivePage()) {
      // The page follows the ribbon, from outside to inside, so that the positions logged below
      // are the ones seen in the picture.
      page->UpdateLayout();
      log << "page " << page->width() << ":";
      for (QObject* o : page->children())
        if (auto* g = dynamic_cast<TOmbRibbonGroup*>(o))
          log << " " << g->Caption() << (g->OverflowHidden() ? "(hidden)" : "") << "@" << g->x() << "+" << g->width();
      log << "\n";
    }
    const QString file = QDir(out).filePath(QString::fromLatin1(c.Name) + ".png");
    // grab() paints a widget that was never shown, which is why these cases need no show().
    ribbon.grab().save(file);
    log << file << " " << ribbon.width() << "x" << ribbon.height() << "\n";
  }
  // An open menu: the menu button's drop-down on a window that holds the ribbon.
  {
    QWidget window;
    // The height leaves free space below the ribbon. grab() further down paints this window and
    // its child widgets, so an open menu is in the picture only if it lies inside the window.
    window.resize(1500, 320);
    TOmbRibbon* ribbon = new TOmbRibbon(&window);
    ribbon->SetCaption(QStringLiteral("Rechnung-2026-0042.pdf - Folvane"));
    auto* page = new TOmbRibbonPage(ribbon);
    page->SetCaption(QStringLiteral("Bearbeiten"));
    FillPage(page);
    ribbon->resize(1500, ribbon->height());
    // Child widgets become visible only with their window, so it is shown before the layout runs
    // and the menu opens.
    window.show();
    ribbon->UpdateLayout();
    page->UpdateLayout();
    TOmbRibbonMenuButton* menuButton = nullptr;
    // FirstChild searches one level, and the menu button sits inside a group, so the groups are
    // tried in turn and the first hit is kept.
    for (QObject* g : page->children())
      if (!menuButton) menuButton = FirstChild<TOmbRibbonMenuButton>(g);
    if (menuButton) menuButton->ShowDropDown();
    const QString file = QDir(out).filePath(QStringLiteral("menu-open.png"));
    window.grab().save(file);
    log << file << "\n";
    if (auto* steps = FirstChild<TOmbRibbonQuickStepsGroup>(page)) {
      if (menuButton) menuButton->ShowDropDown();  // the second call closes it
      steps->ExecuteCompactCommand(steps);
      const QString stepsFile = QDir(out).filePath(QStringLiteral("quicksteps-open.png"));
      window.grab().save(stepsFile);
      log << stepsFile << "\n";
    }
  }
  return 0;
}
