/*
 * Sets up ribbons through their setters and synthetic mouse releases, then compares page order,
 * geometry, heights and colours with expected numbers. No test shows a ribbon; expectations build
 * on its default size, 980 wide and 166 high. The styler tests follow values both ways: a styler
 * setter pushes to the attached ribbon and the registered clients, and a ribbon setter writes
 * through to its styler. The paint tests grab the widget into an image and check single pixels.
 */
#include "controls/ribbon/ombRibbon.Page.h"
#include "controls/ribbon/ombRibbon.Ribbon.h"
#include "controls/ribbon/ombRibbon.Styler.h"
#include "platform/testing/FvTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Parenting the page to the ribbon is the only link made here; the ribbon finds its pages among
// its children and deletes them with itself. A tab index of -1 sorts a page behind the numbered
// ones.
TOmbRibbonPage* AddPage(TOmbRibbon& R, const QString& ACaption, int ATabIndex = -1, const QString& AHint = {})
{
  auto* p = new TOmbRibbonPage(&R);
  p->SetCaption(ACaption);
  p->SetTabIndex(ATabIndex);
  p->SetShortCutHint(AHint);
  return p;
}

// Sends a release without a press before it, so what the callers see is the ribbon acting on
// release alone. sendEvent delivers at once, and the result can be checked on the next line.
void Click(TOmbRibbon& R, const QPointF& APoint)
{
  QMouseEvent release(QEvent::MouseButtonRelease, APoint, R.mapToGlobal(APoint), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(&R, &release);
}

TEST(Ribbon, PagesAndActiveIndex)
{
  TOmbRibbon r;
  EXPECT_EQ(r.ActivePageIndex(), 0);
  EXPECT_EQ(r.ActivePage(), nullptr);
  // A new ribbon reports index 0 although it has no page. Setting any index while it is empty
  // gives -1.
  r.SetActivePageIndex(2);
  EXPECT_EQ(r.ActivePageIndex(), -1);
  // Pages are sorted by tab index, not by creation: C (0), A (2), B (-1). Gaps do not matter, so A
  // stands at position 1 with tab index 2.
  auto* a = AddPage(r, "A", 2);
  auto* b = AddPage(r, "B", -1);
  auto* c = AddPage(r, "C", 0);
  ASSERT_EQ(r.PageCount(), 3);
  EXPECT_EQ(r.PageByIndex(0), c);
  EXPECT_EQ(r.PageByIndex(1), a);
  EXPECT_EQ(r.PageByIndex(2), b);
  EXPECT_THROW(r.PageByIndex(3), std::out_of_range);
  EXPECT_EQ(r.Pages(), "(3 pages)");
  // An index past the end is held to the last page, here position 2, which is B.
  r.SetActivePageIndex(99);
  EXPECT_EQ(r.ActivePage(), b);
  // The ribbon itself is not shown, so isVisible() would be false for both pages. isVisibleTo asks
  // whether a page would appear along with the ribbon.
  EXPECT_TRUE(b->isVisibleTo(&r));
  EXPECT_FALSE(a->isVisibleTo(&r));
  // A page with a hidden tab no longer counts. B slides from position 2 to 1 and stays active, so
  // the ribbon follows the page and not the number.
  a->SetTabVisible(false);
  EXPECT_EQ(r.PageCount(), 2);
  EXPECT_EQ(r.ActivePage(), b);
  delete b;
  delete c;
  delete a;
  EXPECT_EQ(r.ActivePageIndex(), -1);
}

TEST(Ribbon, TabWidthsAreClamped)
{
  TOmbRibbon r;
  auto* empty = AddPage(r, "");
  auto* longCaption = AddPage(r, QString(60, QChar('M')));
  auto* start = AddPage(r, "Start");
  // Hints are switched on, but no page has one yet. The widths gain nothing until a hint is set
  // below.
  r.SetShowTabShortCutHints(true);
  EXPECT_FLOAT_EQ(r.TabWidth(empty), 76);
  EXPECT_FLOAT_EQ(r.TabWidth(longCaption), 200);
  const float bold = MeasureWidthCached("Start", 0, 0, 0, fsBold);
  // The caption is measured in bold, 30 is added, and the sum is kept between 76 and 200. The
  // empty caption shows the lower limit, sixty letters M the upper one.
  EXPECT_FLOAT_EQ(r.TabWidth(start), std::clamp(bold + 30, 76.0f, 200.0f));
  start->SetShortCutHint("S");
  EXPECT_FLOAT_EQ(r.TabWidth(start), std::clamp(bold + 30 + r.ShortCutHintWidth("S") + 6, 76.0f, 200.0f));
  EXPECT_FLOAT_EQ(r.ShortCutHintWidth("S"), MeasureWidthCached("S", 10, 0, 0, 0) + 16);
  // Tabs start right of the application button and are 2 apart.
  EXPECT_DOUBLE_EQ(r.TabRect(0).left(), 68);
  // The first tab has the empty caption and so the minimum width: the second starts at 68 + 76 + 2
  // = 146.
  EXPECT_DOUBLE_EQ(r.TabRect(1).left(), 68 + 76 + 2);
  EXPECT_DOUBLE_EQ(r.TabRect(0).top(), 31);
  EXPECT_DOUBLE_EQ(r.TabRect(0).bottom(), 59);
  r.SetAppButtonVisible(false);
  // Without the application button the tabs move left from 68 to 8.
  EXPECT_DOUBLE_EQ(r.TabRect(0).left(), 8);
}

TEST(Ribbon, SettersRaiseToMinimums)
{
  TOmbRibbon r;
  r.SetCaptionHeight(10);
  EXPECT_FLOAT_EQ(r.CaptionHeight(), 24);
  r.SetTabHeight(0);
  EXPECT_FLOAT_EQ(r.TabHeight(), 24);
  r.SetPageLeftMargin(-5);
  EXPECT_FLOAT_EQ(r.PageLeftMargin(), 0);
  r.SetResizeBorderThickness(1);
  EXPECT_FLOAT_EQ(r.ResizeBorderThickness(), 3);
  EXPECT_EQ(r.height(), 166);  // classic: header sizes do not change the height
}

// One page is added, then the steps run in the order given, and only the final height is checked.
struct THeightCase {
  const char* Name;
  std::vector<std::string> Steps;  // "collapse", "expand", "mac", "classic", "h=200"
  int Height;
};
class RibbonHeightTest : public testing::TestWithParam<THeightCase> {};

TEST_P(RibbonHeightTest, Height)
{
  TOmbRibbon r;
  AddPage(r, "Start");
  for (const std::string& s : GetParam().Steps) {
    if (s == "collapse") r.Collapse();
    else if (s == "expand") r.Expand();
    else if (s == "mac") r.SetPresentationMode(rpmMacToolbar);
    else if (s == "classic") r.SetPresentationMode(rpmClassic);
    else if (s.rfind("h=", 0) == 0) r.resize(r.width(), std::stoi(s.substr(2)));
  }
  EXPECT_EQ(r.height(), GetParam().Height);
}

// Collapsing gives 60 in the classic presentation and 30 in the macOS one, and each way back
// restores the remembered classic height. A height of 90 is too small to return to: expanding
// raises it to 60 + 72 = 132. The collapsed state itself survives a change of presentation, so the
// last case ends at 60 and not 166.
const THeightCase kHeightCases[] = {
  {"Initial", {}, 166},
  {"Collapsed", {"collapse"}, 60},
  {"CollapsedAndExpanded", {"collapse", "expand"}, 166},
  {"Mac", {"mac"}, 83},
  {"MacCollapsed", {"mac", "collapse"}, 30},
  {"MacAndBack", {"mac", "classic"}, 166},
  {"TallerClassicRemembered", {"h=200", "mac", "classic"}, 200},
  {"TallerKeptAcrossCollapse", {"h=200", "collapse", "expand"}, 200},
  {"NeverBelowBasePlus72", {"h=90", "collapse", "expand"}, 132},
  {"CollapsedAcrossMac", {"collapse", "mac", "classic"}, 60},
};
INSTANTIATE_TEST_SUITE_P(Ribbon, RibbonHeightTest, testing::ValuesIn(kHeightCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(Ribbon, HeaderTextColourFollowsLuma)
{
  TOmbRibbon r;
  // The switch from white text to the normal text colour lies somewhere between luma 112 and 145.
  // An explicit header text colour, set further down, overrides the choice.
  r.SetHeaderColor(0xFF707070);  // luma 112
  EXPECT_EQ(r.EffectiveHeaderTextColor(), 0xFFFFFFFFu);
  r.SetHeaderColor(0xFF919191);  // luma 145
  EXPECT_EQ(r.EffectiveHeaderTextColor(), r.TextColor());
  r.SetHeaderTextColor(0xFF123456);
  EXPECT_EQ(r.EffectiveHeaderTextColor(), 0xFF123456u);
  r.SetFaceColor(0xFF000000);
  EXPECT_EQ(r.EffectiveFaceColor(), 0xFF000000u);
  EXPECT_TRUE(r.HeaderStandsOut());
}

TEST(Ribbon, StyleWithoutStyler)
{
  TOmbRibbon r;
  r.SetHeaderColor(0xFF00FF00);
  r.SetStyle(zrsStyle2026White);  // the same style again resets its preset
  EXPECT_EQ(r.HeaderColor(), 0xFFFFFFFFu);
  r.SetStyle(zrsStyle2026Black);
  EXPECT_EQ(r.HeaderColor(), 0xFF2F3337u);
  // The custom style brings no colours of its own and keeps those of the style before it.
  r.SetStyle(zrsCustom);
  EXPECT_EQ(r.Style(), zrsCustom);
  EXPECT_EQ(r.HeaderColor(), 0xFF2F3337u);
}

TEST(Ribbon, StyleClientIgnoresOtherObjects)
{
  TOmbRibbon r;
  QObject other;
  // The repaint counter makes the push visible. An object that is no styler, or null, must not
  // even cause a repaint.
  const int before = r.RepaintRequests();
  r.ApplyStyleManagerValues(&other);
  r.ApplyStyleManagerValues(nullptr);
  EXPECT_EQ(r.RepaintRequests(), before);
}

TEST(Ribbon, MouseSelectsTabsAndToggles)
{
  TOmbRibbon r;
  AddPage(r, "A", 0);
  auto* b = AddPage(r, "B", 1);
  int app = 0, help = 0;
  r.OnAppButtonClick = [&](TOmbRibbon*) { ++app; };
  r.OnHelpButtonClick = [&](TOmbRibbon*) { ++help; };
  Click(r, r.TabRect(1).center());
  EXPECT_EQ(r.ActivePage(), b);
  // B is active at this point. The click on A moves to index 0, and the click on the disabled B
  // then changes nothing.
  b->SetTabEnabled(false);
  Click(r, r.TabRect(0).center());
  Click(r, r.TabRect(1).center());
  EXPECT_EQ(r.ActivePageIndex(), 0);
  Click(r, r.AppButtonRect().center());
  Click(r, r.HelpButtonRect().center());
  EXPECT_EQ(app, 1);
  EXPECT_EQ(help, 1);
  Click(r, r.CollapseButtonRect().center());
  EXPECT_FALSE(r.Expanded());
  // The macOS-style presentation selects no tab.
  r.Expand();
  r.SetPresentationMode(rpmMacToolbar);
  r.SelectTabAt(r.TabRect(1).center());
  EXPECT_EQ(r.ActivePageIndex(), 0);
  EXPECT_TRUE(r.MacWindow()->Active());
  EXPECT_FALSE(r.MacWindow()->NativeChromeActive());
}

TEST(Ribbon, BackstageToggles)
{
  QWidget form;
  form.resize(800, 600);
  auto* r = new TOmbRibbon(&form);
  QWidget backstage;
  r->SetBackstage(&backstage);
  // Starting from hidden makes the first toggle the opening one, which also moves the backstage
  // into the ribbon's window.
  backstage.hide();
  r->ToggleBackstage();
  EXPECT_EQ(backstage.parentWidget(), &form);
  EXPECT_TRUE(backstage.isVisibleTo(&form));
  r->ToggleBackstage();
  EXPECT_FALSE(backstage.isVisibleTo(&form));
  // Closing disables the backstage as well as hiding it.
  EXPECT_FALSE(backstage.isEnabled());
  backstage.setParent(nullptr);
}

TEST(Ribbon, WindowButtonGeometry)
{
  TOmbRibbon r;
  EXPECT_TRUE(r.WindowButtonRect(rwbClose).isNull());
  r.SetShowWindowButtons(true);
  // The button spans x 936 to 974: 38 wide and 6 short of the right edge. Three of them put the
  // buttons' edge at 980 - 6 - 114 = 860, and the caption text ends 8 before that.
  EXPECT_EQ(r.WindowButtonRect(rwbClose), QRectF(QPointF(980 - 44, 0), QPointF(974, 30)));
  EXPECT_FLOAT_EQ(r.WindowButtonsEdge(), 980 - 6 - 3 * 38);
  EXPECT_DOUBLE_EQ(r.CaptionTextRect().right(), 980 - 6 - 3 * 38 - 8);
  EXPECT_EQ(r.WindowButtonAt(QPointF(970, 10)), rwbClose);
  r.SetPresentationMode(rpmMacToolbar);
  // In the macOS presentation the buttons move to the left side. The caption starts after three
  // buttons of 12, two gaps of 8 and a last 8, at x 72.
  EXPECT_EQ(r.WindowButtonRect(rwbClose), QRectF(12, 9, 12, 12));
  EXPECT_DOUBLE_EQ(r.CaptionTextRect().left(), 12 + 3 * 12 + 2 * 8 + 8);
}

TEST(Ribbon, TabGlyphsComeFromTheIconLibrary)
{
  TOmbRibbon r;
  auto* page = AddPage(r, "Start");
  const float plain = MeasureWidthCached("Start", 0, 0, 0, fsBold) + 30;
  // Taken once, before the glyph is set. The first tab's left edge does not depend on its width,
  // so the area stays valid when the tab grows.
  const QRectF tab = r.TabRect(0);
  // The left part of the icon box, clear of the centred caption of a tab without icon.
  const QRect iconArea(int(tab.left()) + 10, int(tab.center().y()) - 8, 7, 16);
  // Counts any pixel that differs from the header colour as ink, so it works only while the tab
  // background there is plain header colour.
  auto inkIn = [&](const QImage& AImage) {
    for (int y = iconArea.top(); y <= iconArea.bottom(); ++y)
      for (int x = iconArea.left(); x <= iconArea.right(); ++x)
        if (AImage.pixelColor(x, y).rgb() != QColor::fromRgba(r.HeaderColor()).rgb()) return true;
    return false;
  };
  EXPECT_FALSE(inkIn(r.grab().toImage()));
  page->SetGlyph(" ZOOM_IN ");  // trimmed and matched without regard to case
  // A known glyph adds 22 to the width before the limits apply.
  EXPECT_FLOAT_EQ(r.TabWidth(page), std::clamp(plain + 22, 76.0f, 200.0f));
  EXPECT_TRUE(inkIn(r.grab().toImage()));
  page->SetGlyph("no_such_icon");
  EXPECT_FALSE(inkIn(r.grab().toImage()));
  r.SetShowTabImages(false);
  EXPECT_FLOAT_EQ(r.TabWidth(page), std::clamp(plain, 76.0f, 200.0f));
}

// ---- styler ----

// A client that records each push into a shared log.
class TRecordingClient : public QObject, public IOmbRibbonStyleClient {
public:
  TRecordingClient(QString AName, QStringList& ALog) : FName(std::move(AName)), FLog(ALog) {}
  // dynamic_cast gives null for a null pointer or an object of another type, so such calls leave
  // no log entry. The colour is read during the push, which shows that the styler stores a new
  // value before it tells its clients.
  void ApplyStyleManagerValues(QObject* AStyleManager) override
  {
    if (auto* s = dynamic_cast<TOmbRibbonStyler*>(AStyleManager)) {
      FLog << FName;
      Header = s->HeaderColor();
    }
  }
  TAlphaColor Header = 0;
private:
  QString FName;
  // A reference, so the log must outlive the client; the test declares it first.
  QStringList& FLog;
};

TEST(RibbonStyler, PushesRibbonFirstThenClientsNewestFirst)
{
  QStringList log;
  TOmbRibbonStyler s;
  TRecordingClient a("a", log), b("b", log);
  s.RegisterClient(&a);
  s.RegisterClient(&b);
  // Registering the same client again neither doubles it nor moves it to the front: the order
  // below stays b, a.
  s.RegisterClient(&a);
  s.RegisterClient(new QObject(&s));  // not a client: skipped without error
  log.clear();
  s.SetHeaderColor(0xFF101010);
  EXPECT_EQ(log, (QStringList{"b", "a"}));
  EXPECT_EQ(a.Header, 0xFF101010u);
  log.clear();
  // Setting the value it already has pushes nothing.
  s.SetHeaderColor(0xFF101010);
  EXPECT_TRUE(log.isEmpty());
  {
    // The client dies at the end of this block while registered. The next push must skip it, and
    // the log shows b and a alone.
    TRecordingClient gone("gone", log);
    s.RegisterClient(&gone);
  }
  log.clear();
  s.SetBorderColor(0xFF202020);
  EXPECT_EQ(log, (QStringList{"b", "a"}));
  s.UnregisterClient(&b);
  log.clear();
  s.SetBorderColor(0xFF303030);
  EXPECT_EQ(log, QStringList{"a"});
}

TEST(RibbonStyler, RibbonThatIsAlsoAClientIsServedOnce)
{
  TOmbRibbon r;
  TOmbRibbonStyler s;
  r.SetStyleManager(&s);
  s.RegisterClient(&r);
  const int before = r.RepaintRequests();
  s.SetHeaderColor(0xFF404040);
  // The ribbon is attached both as the styler's ribbon and as a client, yet one colour change may
  // cost it just one repaint request.
  EXPECT_EQ(r.RepaintRequests(), before + 1);
  EXPECT_EQ(r.HeaderColor(), 0xFF404040u);
}

TEST(RibbonStyler, StoredPalettesMakeSwitchingReversible)
{
  TOmbRibbonStyler s;
  s.SetStyle(zrsStyle2026Black);
  // This edit is stored with the black style: white brings its own header colour, and going back
  // to black restores 0xFF010203.
  s.SetHeaderColor(0xFF010203);
  s.SetStyle(zrsStyle2026White);
  EXPECT_EQ(s.HeaderColor(), 0xFFFFFFFFu);
  s.SetStyle(zrsStyle2026Black);
  EXPECT_EQ(s.HeaderColor(), 0xFF010203u);
  s.SetFaceColor(0xFF111111);
  s.SetStyle(zrsCustom);
  EXPECT_EQ(s.FaceColor(), 0xFF111111u);
  EXPECT_EQ(s.HeaderColor(), 0xFF010203u);
  s.SetHeaderColor(0xFF999999);  // custom edits are not remembered for black
  s.SetStyle(zrsStyle2026Black);
  // The header edit came back with the black style, but the face colour set under it did not: it
  // is 0 again.
  EXPECT_EQ(s.FaceColor(), 0u);
  EXPECT_EQ(s.HeaderColor(), 0xFF010203u);
  s.SetStatusBarTopBorderThickness(-3);
  EXPECT_FLOAT_EQ(s.StatusBarTopBorderThickness(), 0);
  // A step of 0.005 from the current 0 is too small to be taken over.
  s.SetStatusBarTopBorderThickness(0.005f);
  EXPECT_FLOAT_EQ(s.StatusBarTopBorderThickness(), 0);
  s.SetGlyphColor(0xFF00AA00);
  EXPECT_EQ(s.GlyphBaseColor(), 0xFF00AA00u);
}

TEST(RibbonStyler, RibbonSettersGoThroughTheStyler)
{
  TOmbRibbon r;
  auto s = std::make_unique<TOmbRibbonStyler>();
  r.SetStyleManager(s.get());
  EXPECT_EQ(s->Ribbon(), &r);
  r.SetHeaderColor(0xFF0000AA);
  EXPECT_EQ(s->HeaderColor(), 0xFF0000AAu);
  EXPECT_EQ(r.HeaderColor(), 0xFF0000AAu);
  r.SetStyle(zrsStyle2026Pink);
  EXPECT_EQ(s->Style(), zrsStyle2026Pink);
  EXPECT_EQ(r.HeaderColor(), 0xFFFFF7FAu);
  // Destroying the styler clears the ribbon's pointer to it. Later setters then store the colour
  // in the ribbon itself.
  s.reset();
  EXPECT_EQ(r.StyleManager(), nullptr);
  r.SetHeaderColor(0xFF00AA00);
  EXPECT_EQ(r.HeaderColor(), 0xFF00AA00u);
}

// ---- what it looks like ----

QColor PixelAt(const QImage& AImage, const QPointF& APoint) { return AImage.pixelColor(APoint.toPoint()); }

TEST(RibbonPaint, ClassicAndMacPictures)
{
  const QString out = FvTestTempDir();
  TOmbRibbon r;
  TOmbRibbonStyler s;
  r.SetStyleManager(&s);
  r.SetShowWindowButtons(true);
  AddPage(r, "Start", 0, "S");
  AddPage(r, "Bearbeiten", 1, "B");
  AddPage(r, "Ansicht", 2);
  s.SetStyle(zrsStyle2026Black);
  const QImage classic = r.grab().toImage();
  ASSERT_FALSE(classic.isNull());
  EXPECT_TRUE(classic.save(QDir(out).filePath("ribbon-classic-black.png")));
  // The active tab on the dark face is filled with the accent; the page area with the face.
  EXPECT_EQ(PixelAt(classic, r.TabRect(0).topLeft() + QPointF(3, 3)).rgb(), QColor::fromRgba(0xFFF0B84B).rgb());
  // The tabs end at y 59, so a point at y 120 lies on the page area. The point at y 5 in the next
  // check is in the caption strip, which has the header colour.
  EXPECT_EQ(PixelAt(classic, QPointF(400, 120)).rgb(), QColor::fromRgba(0xFF2B2D30).rgb());
  EXPECT_EQ(PixelAt(classic, QPointF(300, 5)).rgb(), QColor::fromRgba(0xFF2F3337).rgb());

  r.SetPresentationMode(rpmMacToolbar);
  r.SetMacTheme(rmtDark);
  const QImage mac = r.grab().toImage();
  EXPECT_TRUE(mac.save(QDir(out).filePath("ribbon-mac-dark.png")));
  EXPECT_EQ(mac.height(), 83);
  // The styler is still attached, but the macOS picture shows its own theme colour and not the
  // black style's face, 0xFF2B2D30.
  EXPECT_EQ(PixelAt(mac, QPointF(400, 60)).rgb(), QColor::fromRgba(0xFF28282A).rgb());
  EXPECT_EQ(PixelAt(mac, r.WindowButtonRect(rwbClose).center()).rgb(), QColor::fromRgba(0xFFFF5F57).rgb());
}

}  // namespace
