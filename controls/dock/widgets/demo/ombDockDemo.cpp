// A window with several dock panels. Two modes:
//   ombDockDemo --script OUTDIR   docks, tabs, splits, floats and auto-hides panels, round-trips
//                                 the layout through a string, a file and named layouts, checks
//                                 each step and writes a PNG per step into OUTDIR; exit code 1
//                                 on the first failed check.
//   ombDockDemo [PROFILEDIR]      shows the window for a person or a driving script; after every
//                                 layout change it prints one STATE line per panel and the screen
//                                 point of the document group's free tab header; every mouse
//                                 press and release it handles is acknowledged with one INPUT
//                                 line, so a driver waits for those instead of sleeping.
#include "controls/dock/widgets/ombDockManager.Manager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTextStream>
#include <QTimer>

namespace {

// One stream for the whole program. Text stays in its buffer until flushed, so each report a
// driver waits for ends with a flush.
QTextStream& Out()
{
  static QTextStream out(stdout);
  return out;
}

// AColour goes into the style sheet unchanged and must be a colour in that syntax, such as
// #fdfdf6.
QWidget* Content(const QString& AText, const char* AColour)
{
  auto* label = new QLabel(AText);
  label->setAlignment(Qt::AlignCenter);
  label->setAutoFillBackground(true);
  label->setStyleSheet(QStringLiteral("background:%1; color:#202020; font-size:15px;").arg(AColour));
  return label;
}

// The order counts: bookmarks names pages as its target, so pages has to be added before it. The
// demo's first check depends on the arrangement made here.
void AddPanels(TombDockManager& AManager)
{
  AManager.BeginUpdate();
  AManager.AddPanel("doc", Content("Dokument", "#fdfdf6"), "Dokument");
  AManager.AddPanel("pages", Content("Seiten", "#e8f0fb"), "Seiten", dkLeft);
  AManager.AddPanel("bookmarks", Content("Lesezeichen", "#e9f7ec"), "Lesezeichen", dkCenter, "pages");
  AManager.AddPanel("props", Content("Eigenschaften", "#fbeee6"), "Eigenschaften", dkRight);
  AManager.AddPanel("search", Content("Suche", "#f2ecfa"), "Suche", dkBottom);
  AManager.EndUpdate();
  AManager.ActivatePanel("doc");
}

void PrintState(TombDockManager& AManager)
{
  for (int i = 0; i < AManager.PanelCount(); ++i) {
    TombDockPanel& panel = AManager.Panels(i);
    // The first match wins. Auto-hidden and floating are asked before visible, so "docked" is left
    // for a visible panel that is neither.
    const QString where = AManager.IsPanelAutoHidden(panel.Id()) ? "autohidden"
                          : AManager.IsPanelFloating(panel.Id()) ? "floating"
                          : AManager.IsPanelVisible(panel.Id())  ? "docked"
                                                                 : "closed";
    // Stays (-1, -1) when the panel has no group control and therefore no tab to point at.
    QPoint tab(-1, -1);
    if (TombDockTabGroup* group = AManager.FindGroupControl(panel.Id()))
      tab = group->mapToGlobal(group->TabRectOf(panel.Id()).center().toPoint());
    Out() << "STATE " << panel.Id() << ' ' << where << ' ' << tab.x() << ' ' << tab.y() << '\n';
  }
  if (TombDockTabGroup* doc = AManager.FindGroupControl("doc")) {
    const QRectF header = doc->HeaderRect();
    // Sixty pixels in from the right end at mid height: a header from 0 to 500 gives x = 440, then
    // mapped to the screen.
    const QPoint free = doc->mapToGlobal(QPointF(header.right() - 60, header.center().y()).toPoint());
    Out() << "HEADER doc " << free.x() << ' ' << free.y() << '\n';
  }
  Out() << "END\n";
  Out().flush();
}

// Acknowledges each pointer press and release the application received ("INPUT press x y").
class TInputEcho : public QObject {
public:
  using QObject::QObject;

protected:
  // Installed on the application, so it sees the events of all objects. Qt hands a mouse event to
  // the native window object before the widget, and the widget test drops that first pass. The
  // result is false throughout, so the widget still gets the event, after the line has been
  // printed.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override
  {
    const QEvent::Type type = AEvent->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) || !AWatched->isWidgetType())
      return false;
    // An event a widget ignores goes on to its parent and passes here again.
    const auto* mouse = static_cast<QMouseEvent*>(AEvent);
    // A press stamped 1000 that travels from a label to its parent prints once; a release with the
    // same stamp has another type and still prints.
    if (type == FLastType && mouse->timestamp() == FLastTime) return false;
    FLastType = type;
    FLastTime = mouse->timestamp();
    const QPoint at = mouse->globalPosition().toPoint();
    Out() << "INPUT " << (type == QEvent::MouseButtonPress ? "press " : "release ") << at.x() << ' ' << at.y() << '\n';
    Out().flush();
    return false;
  }

private:
  // The start values match no press or release, so the first one is printed.
  QEvent::Type FLastType = QEvent::None;
  quint64 FLastTime = 0;
};

// Holds references to the window and the manager, so both must outlive it. A failed check is
// counted and the run goes on; main turns the count into the exit code.
class TScript {
public:
  TScript(QMainWindow& AWindow, TombDockManager& AManager, const QString& AOut)
    : FWindow(AWindow), FManager(AManager), FOut(AOut) {}

  int Failures = 0;

  void Check(bool AOk, const QString& AWhat)
  {
    Out() << (AOk ? "ok   " : "FAIL ") << AWhat << '\n';
    if (!AOk) ++Failures;
  }

  // Pending events are handled first so that outstanding layout and paint work is done before the
  // grab. Floating windows are not part of the main window's picture and get their own files, such
  // as 04-floating-float0.png.
  void Shot(const QString& AName)
  {
    QCoreApplication::processEvents();
    FWindow.grab().save(FOut + "/" + AName + ".png");
    for (int i = 0; i < FManager.FloatingWindowCount(); ++i)
      FManager.FloatingWindow(i)->grab().save(FOut + QStringLiteral("/%1-float%2.png").arg(AName).arg(i));
  }

  // Each step starts from the layout the one before it left behind, so adding, removing or moving
  // a step can change the result of later checks.
  void Run()
  {
    Shot("01-docked");
    // Five panels make four groups because bookmarks shares one with pages; doc, props and search
    // have their own.
    Check(FManager.GroupCount() == 4 && FManager.SplitterCount() == 3, "four groups, three splitters");

    FManager.Dock("search", dkCenter, "doc");
    Check(FManager.FindGroupControl("search") == FManager.FindGroupControl("doc"), "search tabbed with doc");
    Shot("02-tabbed");

    // Same panel and target as before, only the position differs: dkCenter joins the group of doc,
    // dkBottom makes a new group beneath it.
    FManager.Dock("search", dkBottom, "doc");
    Check(FManager.FindGroupControl("search") != FManager.FindGroupControl("doc"), "search split below doc");
    Shot("03-split");

    FManager.FloatPanel("props", QRectF(FWindow.x() + 500, FWindow.y() + 120, 320, 260));
    Check(FManager.IsPanelFloating("props") && FManager.FloatingWindowCount() == 1, "props floats");
    // Switched on for this one call and off again, so the mode does not carry over to later steps.
    FManager.SetInnerFloating(true);
    FManager.FloatPanel("bookmarks");
    FManager.SetInnerFloating(false);
    Check(FManager.IsPanelInner("bookmarks"), "bookmarks floats inside");
    Shot("04-floating");

    // Reference for the string and file round trips below, taken while props and bookmarks both
    // float.
    const QString saved = FManager.SaveLayoutToString();
    // Takes the two ways back: props through the id of the site its tab node stands in, bookmarks
    // through the handler that a double-click on a tab reports to.
    FManager.DockBackSite(FManager.Layout().SiteOf(FManager.Layout().FindTabNode("props"))->Id());
    FManager.HandleTabDoubleClick("bookmarks");
    Check(!FManager.IsPanelFloating("props") && !FManager.IsPanelFloating("bookmarks"), "both docked back");
    Shot("05-docked-back");

    FManager.AutoHidePanel("pages");
    Check(FManager.IsPanelAutoHidden("pages") && FManager.AutoHideStrip(dkLeft), "pages auto-hidden");
    FManager.ShowAutoHidePanel("pages");
    Check(FManager.FlyoutPanelId() == "pages", "pages in the flyout");
    Shot("06-autohide-flyout");
    FManager.HideAutoHidePanel();

    FManager.LoadLayoutFromString(saved);
    Check(FManager.IsPanelFloating("props") && FManager.IsPanelInner("bookmarks") && !FManager.IsPanelAutoHidden("pages"),
          "string round trip restores floating and inner windows");
    Check(FManager.SaveLayoutToString() == saved, "string round trip is stable");
    Shot("07-string-loaded");

    const QString file = FOut + "/layout.json";
    FManager.SaveLayout(file);
    // Moves away from the saved layout before loading; otherwise the check could not tell a
    // working load from one that did nothing.
    FManager.PinPanel("pages");
    FManager.AutoHidePanel("search");
    FManager.LoadLayout(file);
    Check(FManager.SaveLayoutToString() == saved, "file round trip");

    FManager.SetProfileDirectory(FOut + "/profiles");
    // The two profiles differ in search: docked in "Prüfen", auto-hidden in "Lesen". The checks
    // after each load look at that difference.
    FManager.SaveProfile("Prüfen");
    FManager.AutoHidePanel("search");
    FManager.SaveProfile("Lesen");
    // Expects the names in sorted order: "Lesen" comes first although it was saved second.
    Check(FManager.ProfileNames() == QStringList({"Lesen", "Prüfen"}), "two named layouts");
    FManager.LoadProfile("Prüfen");
    Check(!FManager.IsPanelAutoHidden("search") && FManager.IsPanelFloating("props"), "named layout Prüfen");
    FManager.LoadProfile("Lesen");
    Check(FManager.IsPanelAutoHidden("search"), "named layout Lesen");
    Shot("08-named-lesen");
    // Compares the whole directory, so OUTDIR/profiles must hold no other files from earlier use.
    // QDir lists by name unless told otherwise, which gives the order expected here.
    Check(QDir(FOut + "/profiles").entryList(QDir::Files) == QStringList({"Lesen.json", "Prüfen.json"}),
          "no temporary files left behind");
  }

private:
  QMainWindow& FWindow;
  TombDockManager& FManager;
  QString FOut;
};

}  // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  // Read after the application object exists, which has by then taken out Qt's own options such as
  // -platform; mid(1) drops the program name.
  const QStringList args = app.arguments().mid(1);
  const bool script = !args.isEmpty() && args.first() == "--script";

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Folvane – Andockdemo"));
  // The window owns the manager. Being declared after app, the window is destroyed before it, and
  // the manager with it.
  auto* manager = new TombDockManager(&window);
  window.setCentralWidget(manager);
  window.resize(1000, 700);
  window.move(40, 40);
  AddPanels(*manager);
  window.show();

  if (script) {
    const QString out = args.size() > 1 ? args[1] : QDir::currentPath();
    // Creates missing parent directories too; saving a picture does not create any.
    QDir().mkpath(out);
    TScript run(window, *manager, out);
    // An exception ends the remaining steps and counts as a failure, so the exit code is 1 even if
    // each check before it passed.
    try {
      run.Run();
    } catch (const std::exception& e) {
      Out() << "FAIL error: " << QString::fromUtf8(e.what()) << '\n';
      ++run.Failures;
    }
    Out() << (run.Failures ? "FAILED\n" : "PASSED\n");
    Out().flush();
    return run.Failures ? 1 : 0;
  }

  if (!args.isEmpty()) manager->SetProfileDirectory(args.first());
  app.installEventFilter(new TInputEcho(&app));
  bool queued = false;
  // Set after the panels were added, so adding them does not come through here. A burst of changes
  // gives one report: changes at 0, 50 and 200 ms lead to a single one at about 300 ms. The
  // lambdas use main's locals by reference, which live on while exec runs.
  manager->OnLayoutChanged = [&](TombDockManager& M) {
    if (queued) return;
    queued = true;
    QTimer::singleShot(300, &M, [&] {
      // Cleared before printing, so a change during the report queues another one.
      queued = false;
      PrintState(*manager);
    });
  };
  // A window manager may place the window only after the first report: report again whenever
  // the window has moved, so a driver always reads points that are still true.
  QPoint reported(-1, -1);
  QTimer::singleShot(500, manager, [&] {
    // Remembers the position this report was made for; the watch below compares against it every
    // 200 ms and prints only after a move.
    reported = window.mapToGlobal(QPoint(0, 0));
    PrintState(*manager);
    auto* watch = new QTimer(manager);
    QObject::connect(watch, &QTimer::timeout, manager, [&] {
      const QPoint now = window.mapToGlobal(QPoint(0, 0));
      if (now == reported) return;
      reported = now;
      PrintState(*manager);
    });
    watch->start(200);
  });
  return app.exec();
}
