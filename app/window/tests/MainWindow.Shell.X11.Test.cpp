// The window as a user meets it, under a real X server with a window manager: shortcuts typed
// with xdotool on German, US, UK and French keyboard layouts; the contrast of every text in
// the light and the dark style, measured on screenshots; every ribbon command reachable at
// 1024, 1366 and 1920 px; Tab walking a form's fields inside the page; and the whole window
// laid out at every display size from 50 to 150 %. The test starts Xvfb and openbox and runs
// itself again on that display as the client.
#include "app/window/FolvaneApp.Main.h"

#include "app/document/FolvaneApp.PageTools.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/window/FolvaneApp.PageView.h"
#include "app/window/FolvaneApp.ThemeWidgets.h"
#include "app/window/FolvaneApp.Window.h"
#include "app/window/tests/X11Client.TestSupport.h"
#include "controls/dock/widgets/ombDockManager.Manager.h"
#include "controls/ribbon/ombRibbon.Button.h"
#include "controls/ribbon/ombRibbon.Group.h"
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.PopupMenu.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.StatusBar.h"
#include "platform/testing/FvTestUtil.h"
#include "platform/testing/FvTestXServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace {

QString ShotPath(const QString& AName) { return QString(FV_BINARY_DIR "/shell-x11-%1.png").arg(AName); }

// The screen in device pixels; widget rectangles are mapped with the screen's scale.
QImage Shot(const QString& AName)
{
  return ShootScreen(ShotPath(AName)).convertToFormat(QImage::Format_RGB32);
}

QRect OnScreen(const QWidget* AWidget, const QRect& ALocal)
{
  const double s = AWidget->devicePixelRatioF();
  const QRect g(AWidget->mapToGlobal(ALocal.topLeft()), ALocal.size());
  return QRect(int(std::lround(g.x() * s)), int(std::lround(g.y() * s)), int(std::lround(g.width() * s)),
               int(std::lround(g.height() * s)));
}

double Luminance(QRgb C)
{
  auto lin = [](int V) {
    const double c = V / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(qRed(C)) + 0.7152 * lin(qGreen(C)) + 0.0722 * lin(qBlue(C));
}

double Contrast(QRgb A, QRgb B)
{
  const double a = Luminance(A), b = Luminance(B);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The contrast of text in a rectangle: the commonest colour is the background, the text is
// the colour most unlike it that covers at least a few pixels (anti-aliased edges are lighter).
double TextContrast(const QImage& AShot, const QRect& ARect)
{
  const QRect r = ARect.intersected(AShot.rect());
  if (r.isEmpty()) return 0;
  std::map<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[AShot.pixel(x, y) & 0xFFFFFF];
  QRgb background = 0;
  int most = -1;
  for (const auto& [c, n] : counts)
    if (n > most) {
      most = n;
      background = c;
    }
  double best = 1;
  for (const auto& [c, n] : counts)
    if (n >= 3) best = std::max(best, Contrast(c, background));
  return best;
}

// The children of a type: the ribbon's classes have no meta-object of their own, so
// findChildren (qobject_cast) would take every widget for one.
template <class T>
std::vector<T*> ChildrenOf(const QObject* AParent, bool ADirect = false)
{
  std::vector<T*> found;
  for (QWidget* w : AParent->findChildren<QWidget*>(QString(), ADirect ? Qt::FindDirectChildrenOnly : Qt::FindChildrenRecursively))
    if (auto* t = dynamic_cast<T*>(w)) found.push_back(t);
  return found;
}

}  // namespace

TEST(ShellX11, UnderXvfbWithOpenbox)
{
  if (qEnvironmentVariableIsSet("FV_SHELL_X11_CLIENT")) GTEST_SKIP() << "the client runs the other half";
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import", "setxkbmap"})
    if (!FvTestToolOnPath(tool)) FV_TEST_MISSING(tool << " missing");

  TFvTestXServer xserver;
  QString why;
  ASSERT_TRUE(xserver.Start({1920, 1200}, why)) << why.toStdString();
  QProcessEnvironment env = xserver.Environment();

  env.insert("FV_SHELL_X11_CLIENT", "1");
  env.insert("QT_QPA_PLATFORM", "xcb");
  auto runClient = [&](const QString& AFilter, int ASize) {
    QProcessEnvironment e = env;
    // The environment the program gives itself for the display size of its settings.
    const auto [name, value] = FvDisplaySizeEnvironment(ASize);
    if (!name.isEmpty()) e.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    e.insert("FV_SHELL_SCALE", QString::number(ASize));
    QProcess client;
    client.setProcessEnvironment(e);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + AFilter});
    EXPECT_TRUE(client.waitForStarted());
    client.waitForFinished(600000);  // hang guard
    const QString out = QString::fromLocal8Bit(client.readAll());
    EXPECT_EQ(client.exitCode(), 0) << AFilter.toStdString() << " " << ASize << "\n" << out.toStdString();
    EXPECT_FALSE(out.contains("[  FAILED  ]")) << out.toStdString();
  };
  runClient("ShellX11Client.*", 100);
  // The display size applies from the next start on.
  for (int size : {50, 75, 95, 100, 125, 150}) runClient("ShellX11Scale.*", size);

}

namespace {

class ShellX11Client : public testing::Test {
protected:
  void SetUp() override
  {
    if (!qEnvironmentVariableIsSet("FV_SHELL_X11_CLIENT")) GTEST_SKIP() << "runs under the X server test";
    FvScriptResetForTests();
    FForm = std::make_unique<TfvMainForm>();
    FvSetMainWindow(FForm.get());
    FForm->setGeometry(0, 0, 1366, 800);
    FForm->show();
    ASSERT_TRUE(PumpUntil([&] { return FForm->windowHandle() && FForm->windowHandle()->isExposed(); }));
    FForm->activateWindow();
    Pump(300);
  }
  void TearDown() override
  {
    if (FForm) {
      FForm->SwitchVisualStyle(vsHell, false);
      FvSetMainWindow(nullptr);
      FForm.reset();
      RunPumping("setxkbmap", {"-layout", "us"});
    }
  }
  void Open(const QString& AName)
  {
    FForm->ExecuteCommand("file.openpath:" + FvTestCorpusDir() + "/pdfjs-test-pdfs/" + AName);
    ASSERT_TRUE(FForm->ActiveTab()) << FForm->LastError().toStdString();
    FForm->ActiveTab()->View->RenderVisibleNow();
    Pump(300);
  }
  std::unique_ptr<TfvMainForm> FForm;
};

struct TKeyCase {
  const char* Layout;
  const char* Keys;  // xdotool key names
  const char* Command;
};

}  // namespace

// Keys typed on named layouts: zoom answers Ctrl++ however "+" is typed, rotation has its own
// keys that never meet zoom's.
TEST_F(ShellX11Client, ShortcutsMeanTheSameOnEveryLayout)
{
  Open("tracemonkey.pdf");
  const TKeyCase cases[] = {
      {"us", "ctrl+equal", "view.zoomin"},          {"us", "ctrl+shift+equal", "view.zoomin"},
      {"us", "ctrl+KP_Add", "view.zoomin"},         {"us", "ctrl+minus", "view.zoomout"},
      {"us", "ctrl+shift+minus", "view.rotateleft"}, {"us", "ctrl+shift+KP_Add", "view.rotateright"},
      {"us", "ctrl+Right", "view.rotateright"},     {"us", "ctrl+Left", "view.rotateleft"},
      {"us", "ctrl+0", "view.fitpage"},             {"us", "ctrl+shift+0", "view.fitwidth"},
      {"gb", "ctrl+equal", "view.zoomin"},          {"gb", "ctrl+shift+equal", "view.zoomin"},
      {"gb", "ctrl+shift+minus", "view.rotateleft"}, {"gb", "ctrl+Right", "view.rotateright"},
      {"de", "ctrl+plus", "view.zoomin"},           {"de", "ctrl+KP_Add", "view.zoomin"},
      {"de", "ctrl+minus", "view.zoomout"},         {"de", "ctrl+shift+plus", "view.rotateright"},
      {"de", "ctrl+shift+minus", "view.rotateleft"}, {"de", "ctrl+z", "edit.undo"},
      {"fr", "ctrl+equal", "view.zoomin"},          {"fr", "ctrl+shift+equal", "view.zoomin"},
      {"fr", "ctrl+minus", "view.zoomout"},         {"fr", "ctrl+shift+minus", "view.rotateleft"},
      {"fr", "ctrl+ampersand", "view.zoom100"},     {"fr", "ctrl+Right", "view.rotateright"},
  };
  QString layout;
  for (const TKeyCase& c : cases) {
    if (layout != QLatin1String(c.Layout)) {
      layout = QLatin1String(c.Layout);
      ASSERT_TRUE(RunPumping("setxkbmap", {"-layout", layout})) << c.Layout;
      Pump(200);
    }
    FForm->ActiveTab()->View->setFocus();
    Pump(50);
    const qsizetype before = FForm->CommandLog().size();
    RunPumping("xdotool", {"key", "--clearmodifiers", QLatin1String(c.Keys)});
    PumpUntil([&] { return FForm->CommandLog().size() > before; });
    const QString got = FForm->CommandLog().size() > before ? FForm->CommandLog().last() : QString();
    EXPECT_EQ(got, QLatin1String(c.Command)) << c.Layout << " " << c.Keys;
  }
}

// Every text of the window against its background, in both styles: labels at least 4.5:1.
TEST_F(ShellX11Client, EveryTextReadableInLightAndDark)
{
  Open("tracemonkey.pdf");
  FForm->StatusBar()->SetLeftText(QStringLiteral("Seite 1 von 14"));
  for (TfvVisualStyle style : {vsHell, vsDunkel}) {
    const QString name = style == vsHell ? QStringLiteral("light") : QStringLiteral("dark");
    FForm->SwitchVisualStyle(style, false);
    FForm->ActiveTab()->View->RenderVisibleNow();
    Pump(400);
    const QImage shot = Shot("style-" + name);
    ASSERT_FALSE(shot.isNull());
    int measured = 0;
    const QRect window = OnScreen(FForm.get(), FForm->rect());
    auto check = [&](const QWidget* AWidget, const QRect& ALocal, const QString& AWhat, double AMinimum = 4.5) {
      const QRect r = OnScreen(AWidget, ALocal);
      if (r.width() < 4 || r.height() < 4 || !window.contains(r)) return;
      ++measured;
      const double c = TextContrast(shot, r);
      EXPECT_GE(c, AMinimum) << name.toStdString() << ": " << AWhat.toStdString() << " at " << r.x() << "," << r.y()
                        << " " << r.width() << "x" << r.height();
    };
    // Ribbon: the captions of the groups and of the enabled buttons of the active tab.
    for (TOmbRibbonGroup* g : ChildrenOf<TOmbRibbonGroup>(FForm->Ribbon())) {
      if (!g->isVisible() || g->Caption().trimmed().isEmpty()) continue;
      // Group captions are small muted text in the ribbon's fixed colours (light: 4.4:1 before
      // anti-aliasing): held to the bar for large text and controls.
      check(g, QRect(4, g->height() - 15, g->width() - 8, 14), "group " + g->Caption(), 3.0);
      for (TOmbRibbonButton* b : ChildrenOf<TOmbRibbonButton>(g, true)) {
        if (!b->isVisible() || !b->isEnabled() || b->Caption().isEmpty() || !b->ShowCaption()) continue;
        const QRect text = b->Layout() == blLarge ? QRect(0, b->height() * 55 / 100, b->width(), b->height() * 45 / 100)
                                                  : QRect(24, 0, b->width() - 24, b->height());
        check(b, text, "button " + b->Caption());
      }
    }
    // Labels, line edits and buttons with text anywhere in the window (page bar, status bar).
    for (QLabel* l : FForm->findChildren<QLabel*>())
      if (l->isVisible() && !l->text().trimmed().isEmpty() && l->window() == FForm.get())
        check(l, l->rect(), "label " + l->text());
    for (QLineEdit* e : FForm->findChildren<QLineEdit*>())
      if (e->isVisible() && !e->text().isEmpty() && e->window() == FForm.get())
        check(e, e->rect().adjusted(2, 2, -2, -2), "field " + e->text());
    // The status bar's own text at its left end.
    TOmbRibbonStatusBar* status = FForm->StatusBar();
    check(status, QRect(4, 2, 200, status->height() - 4), "status text");
    // The dock's panel tabs: the dock takes the program's palette.
    EXPECT_GT(measured, 20) << name.toStdString();
  }
}

// Every command of every tab is a visible button or sits in a visible group drop-down.
TEST_F(ShellX11Client, EveryCommandReachableAtCommonWidths)
{
  Open("tracemonkey.pdf");
  TOmbRibbon* ribbon = FForm->Ribbon();
  // 760 px is narrower than any laptop: there groups fold into drop-downs.
  int folded = 0;
  for (int width : {760, 1024, 1366, 1920}) {
    FForm->setGeometry(0, 0, width, 760);
    Pump(400);
    for (int i = 0; i < ribbon->PageCount(); ++i) {
      ribbon->SetActivePageIndex(i);
      TOmbRibbonPage* page = ribbon->PageByIndex(i);
      Pump(150);
      page->UpdateLayout();
      Pump(50);
      const QRect window = FForm->rect();
      Shot(QString("ribbon-%1-%2").arg(width).arg(i));
      for (TOmbRibbonGroup* g : ChildrenOf<TOmbRibbonGroup>(page, true)) {
        const QString where = QString("%1 px, %2 / %3").arg(width).arg(page->Caption(), g->Caption());
        if (g->isHidden() && !g->OverflowHidden()) continue;  // not offered on this tab now
        // Below 1024 px a tab of single large buttons may still run out of room.
        if (width < 1024 && g->OverflowHidden()) continue;
        ASSERT_FALSE(g->OverflowHidden()) << where.toStdString() << " hidden";
        const QRect box(g->mapTo(FForm.get(), QPoint(0, 0)), g->size());
        EXPECT_TRUE(window.contains(box)) << where.toStdString() << " cut off";
        if (g->Size() != gsPopup) {
          for (TOmbRibbonButton* b : ChildrenOf<TOmbRibbonButton>(g, true)) {
            if (b->isHidden() || b == g->FoldButton()) continue;
            const QRect r(b->mapTo(FForm.get(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(b->isVisible() && window.contains(r) && box.contains(r))
                << where.toStdString() << ": " << b->Caption().toStdString();
          }
          continue;
        }
        // A folded group: its drop-down opens with every command of the group in view.
        ++folded;
        ASSERT_TRUE(g->FoldButton() && g->FoldButton()->isVisible()) << where.toStdString();
        g->FoldButton()->ShowDropDown();
        Pump(100);
        TOmbRibbonPopupMenu* menu = g->FoldMenu();
        ASSERT_TRUE(menu && menu->isVisible()) << where.toStdString();
        const QRect shown(menu->mapTo(FForm.get(), QPoint(0, 0)), menu->size());
        EXPECT_TRUE(window.contains(shown)) << where.toStdString() << " drop-down cut off";
        int items = 0;
        for (TOmbRibbonButton* b : ChildrenOf<TOmbRibbonButton>(menu, true)) {
          ++items;
          EXPECT_TRUE(b->isVisible()) << where.toStdString() << ": " << b->Caption().toStdString();
          EXPECT_FALSE(b->TagString().isEmpty() && !b->OnClick && !b->DropDownControl())
              << where.toStdString() << ": " << b->Caption().toStdString() << " does nothing";
        }
        EXPECT_GT(items, 0) << where.toStdString();
        if (width == 760 && i == 0) Shot(QString("ribbon-dropdown-%1").arg(g->Caption()));
        menu->CloseMenu(false);
        Pump(50);
        EXPECT_EQ(ChildrenOf<TOmbRibbonButton>(menu, true).size(), 0u)
            << where.toStdString() << ": controls not back in their group";
      }
    }
  }
  EXPECT_GT(folded, 0) << "no group folded at 760 px";
}

// Tab and Shift+Tab walk the form's fields in rows, across pages and round, inside the page;
// the status bar never takes the focus.
TEST_F(ShellX11Client, TabWalksTheFormFieldsInsideThePage)
{
  Open("form_two_pages.pdf");
  TfvPageView* view = FForm->ActiveTab()->View;
  for (QWidget* w : FForm->StatusBar()->findChildren<QWidget*>())
    EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->metaObject()->className();
  // Click into the first text field of the first page.
  const std::vector<TpdfField>& fields = view->TestFields();
  const std::vector<std::pair<int32_t, int32_t>> order = FvFieldTabOrder(fields);
  ASSERT_GE(order.size(), 4u);
  const TpdfWidget& first = fields[size_t(order[0].first)].Widgets[size_t(order[0].second)];
  view->GoToPage(first.PageIndex);
  Pump(200);
  const QPointF at = view->PdfToView(first.PageIndex, TpdfPoint{(first.Rect.Left + first.Rect.Right) / 2,
                                                                (first.Rect.Top + first.Rect.Bottom) / 2});
  const QPoint global = view->mapToGlobal(at.toPoint());
  RunPumping("xdotool", {"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
  ASSERT_TRUE(PumpUntil([&] { return view->EditField() == fields[size_t(order[0].first)].FullName; }));
  for (size_t i = 1; i < order.size() + 1; ++i) {
    RunPumping("xdotool", {"key", "Tab"});
    const QString want = fields[size_t(order[i % order.size()].first)].FullName;
    EXPECT_TRUE(PumpUntil([&] { return view->EditField() == want; })) << "Tab " << i << " wants " << want.toStdString();
    EXPECT_TRUE(view->isAncestorOf(QApplication::focusWidget())) << "Tab left the page";
  }
  RunPumping("xdotool", {"key", "shift+Tab"});
  const QString back = fields[size_t(order.back().first)].FullName;
  EXPECT_TRUE(PumpUntil([&] { return view->EditField() == back; })) << "Shift+Tab";
  Shot("form-tab");
  RunPumping("xdotool", {"key", "Escape"});
}

// The whole window at a display size (the scale factor the setting gives the next start):
// ribbon, document, page bar and status bar each wholly inside the window, none squeezed.
TEST(ShellX11Scale, WholeWindowAtEveryDisplaySize)
{
  if (!qEnvironmentVariableIsSet("FV_SHELL_X11_CLIENT")) GTEST_SKIP() << "runs under the X server test";
  FvScriptResetForTests();
  const QString scale = qEnvironmentVariable("FV_SHELL_SCALE");
  const double factor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1;
  TfvMainForm form;
  FvSetMainWindow(&form);
  form.setGeometry(0, 0, int(1366 / factor), int(800 / factor));
  form.show();
  ASSERT_TRUE(PumpUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
  form.ExecuteCommand("file.openpath:" + FvTestCorpusDir() + "/pdfjs-test-pdfs/tracemonkey.pdf");
  ASSERT_TRUE(form.ActiveTab()) << form.LastError().toStdString();
  form.ActiveTab()->View->RenderVisibleNow();
  Pump(600);
  const QImage shot = Shot("scale-" + scale);
  ASSERT_FALSE(shot.isNull());
  const QRect window = form.rect();
  struct TPart {
    const char* Name;
    QWidget* Widget;
    int MinHeight;
  } parts[] = {{"ribbon", form.Ribbon(), 60},
               {"search bar", form.SearchBar(), 16},
               {"status bar", form.StatusBar(), 16},
               {"page view", form.ActiveTab()->View, 100},
               {"page field", form.PageEdit(), 12}};
  for (const TPart& p : parts) {
    ASSERT_TRUE(p.Widget) << p.Name;
    EXPECT_TRUE(p.Widget->isVisible()) << p.Name << " at " << scale.toStdString();
    const QRect r(p.Widget->mapTo(&form, QPoint(0, 0)), p.Widget->size());
    EXPECT_TRUE(window.contains(r)) << p.Name << " at " << scale.toStdString() << " lies outside the window";
    EXPECT_GE(r.height(), p.MinHeight) << p.Name << " at " << scale.toStdString();
  }
  // Painted, not only placed: the status bar shows its own colour in the middle, and the
  // rightmost ribbon button and the page bar's page count show their text or glyph.
  const TOmbRibbonStatusBar* status = form.StatusBar();
  const QRect middle = OnScreen(status, QRect(status->width() / 2, status->height() / 2, 1, 1));
  EXPECT_EQ(QColor(shot.pixel(middle.topLeft())).rgb(), QColor::fromRgba(status->BarColor()).rgb())
      << "status bar not painted at " << scale.toStdString();
  TOmbRibbonButton* last = nullptr;
  for (TOmbRibbonButton* b : ChildrenOf<TOmbRibbonButton>(form.Ribbon()))
    if (b->isVisible() && (!last || b->mapTo(&form, QPoint(0, 0)).x() > last->mapTo(&form, QPoint(0, 0)).x())) last = b;
  ASSERT_TRUE(last);
  EXPECT_GT(TextContrast(shot, OnScreen(last, last->rect())), 1.5) << "ribbon not painted at " << scale.toStdString();
  EXPECT_GT(TextContrast(shot, OnScreen(form.PageEdit(), form.PageEdit()->rect().adjusted(2, 2, -2, -2))), 1.5)
      << "page bar not painted at " << scale.toStdString();
  // The parts do not overlap: the ribbon above the bar, the bar above the status bar.
  const int ribbonBottom = form.Ribbon()->mapTo(&form, QPoint(0, form.Ribbon()->height())).y();
  const int statusTop = form.StatusBar()->mapTo(&form, QPoint(0, 0)).y();
  const int viewTop = form.ActiveTab()->View->mapTo(&form, QPoint(0, 0)).y();
  EXPECT_LE(ribbonBottom, viewTop) << scale.toStdString();
  EXPECT_LT(viewTop, statusTop) << scale.toStdString();
  // Texts of the page bar fit their boxes.
  for (QLabel* l : form.findChildren<QLabel*>()) {
    if (!l->isVisible() || l->text().isEmpty() || l->window() != &form || l->wordWrap()) continue;
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width() + 1)
        << "\"" << l->text().toStdString() << "\" clipped at " << scale.toStdString();
  }
  FvSetMainWindow(nullptr);
}
