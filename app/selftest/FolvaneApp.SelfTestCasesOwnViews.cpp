// The own-page-view cases of the main run: a page view outside the window's tabs, driven
// through its public operations (themes, layout, destinations, zoom, scrolling, coordinates,
// hits, two-page and cover layout), and the page layout of the active tab by command.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"
#include "app/selftest/FolvaneApp.SelfTestFixtures.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/document/FolvaneApp.PageLayout.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/navigate/Folvane.Outline.h"
#include "pdf/navigate/Folvane.Search.h"

#include <cmath>
#include <memory>

namespace {

// The view goes before the document it shows, on every path.
struct TOwnView {
  // Owned here; the view gets only the bare pointer from Doc.get(), so Doc has to outlive it.
  std::unique_ptr<TfvDocument> Doc;
  std::unique_ptr<TfvPageView> View;
  ~TOwnView() { View.reset(); }
};

// Puts a new view on the main form, still without a document; the caller attaches one with
// SetDocument. The form becomes the Qt parent, yet C.View stays the owner: a deleted widget takes
// itself off its parent, so the form does not delete it a second time.
void Place(TfvSelfTest& T, TOwnView& C, const QRect& ABounds)
{
  C.View = std::make_unique<TfvPageView>();
  C.View->setParent(T.Form());
  C.View->setGeometry(ABounds);
  // setParent hides a widget, so show has to come after it; raise then lifts the view above its
  // siblings on the form.
  C.View->show();
  C.View->raise();
  T.Wait(50);
}

}  // namespace

// The steps share one view and build on each other: each navigation check starts from the page the
// step before has left. Page indices count from 0, so index 2 is page 3.
void FvCaseOwnPageView(TfvCaseContext& CC)
{
  TfvSelfTest& T = *CC.Self;
  // Each axis is sorted on its own: x 10 and 5 give Left 5 and Right 10, y 40 and 20 give Bottom
  // 20 and Top 40.
  const TpdfRect r = FvPdfRectOf(TpdfPoint{10, 40}, TpdfPoint{5, 20});
  T.Check(r.Left == 5 && r.Bottom == 20 && r.Right == 10 && r.Top == 40, QStringLiteral("Rechteck aus zwei Punkten"));
  TOwnView c;
  c.Doc = T.LoadTestPdf(QStringLiteral("ansicht.pdf"));
  Place(T, c, QRect(40, 160, 420, 320));
  TfvPageView& v = *c.View;
  // Both levels are measured before a document is attached, so no page can cover the background.
  // They are compared with each other, not with fixed colours.
  v.ApplyTheme(FvPalette(vsDunkel));
  const int dark = BackgroundLevel(v);
  v.ApplyTheme(FvPalette(vsHell));
  const int light = BackgroundLevel(v);
  T.Check(dark >= 0 && dark < light, QStringLiteral("Hintergrund folgt der Palette (dunkel %1, hell %2)").arg(dark).arg(light));
  v.SetDocument(c.Doc.get());
  v.DocumentChanged();
  v.RenderVisibleNow();
  T.Check(v.RenderedCount() > 0, QStringLiteral("eigene Ansicht rastert"));
  // View content coordinates grow downwards: page 3 lies below page 1.
  T.Check(v.PageRect(2).top() > v.PageRect(0).bottom(), QStringLiteral("Seiten untereinander"));
  // The page is inserted in the document directly, past the view, so the case reports it with
  // DocumentChanged before it asks for the new page's rectangle. Index 3 comes right after pages 0
  // to 2.
  c.Doc->BeginChange();
  c.Doc->Pdf()->InsertPage(3, TpdfRect{0, 0, 595.28, 841.89});
  c.Doc->EndChange();
  v.DocumentChanged();
  T.Check(v.PageRect(3).height() > 0, QStringLiteral("neue Seite im Layout"));
  v.GoToPage(2);
  T.Wait(60);
  T.Check(v.CurrentPage() == 2, QStringLiteral("GoToPage (%1)").arg(v.CurrentPage()));
  // NaN stands where a later step passes a top edge: this destination names a page but no height
  // on it, so only the page is checked.
  v.GoToDestination(TpdfDestination::ToPage(1, std::numeric_limits<double>::quiet_NaN()));
  T.Wait(60);
  T.Check(v.CurrentPage() == 1, QStringLiteral("GoToDestination (%1)").arg(v.CurrentPage()));
  // Page index -1 leads nowhere. The view must stay on page 1, which the previous jump has
  // reached.
  TpdfDestination nowhere;
  nowhere.PageIndex = -1;
  v.GoToDestination(nowhere);
  T.Wait(60);
  T.Check(v.CurrentPage() == 1, QStringLiteral("Ziel ohne Seite ändert nichts"));
  double z = v.Zoom();
  v.ZoomIn();
  T.Check(v.Zoom() > z, QStringLiteral("ZoomIn"));
  // Read again, so that ZoomOut is measured against the enlarged value and not against the one at
  // the start.
  z = v.Zoom();
  v.ZoomOut();
  T.Check(v.Zoom() < z, QStringLiteral("ZoomOut"));
  v.GoToPage(0);
  T.Wait(60);
  int32_t p1 = -1, p2 = -1;
  // VisibleCenter returns the point in PDF coordinates, where y grows upwards, and writes its page
  // to the argument. Scrolling down therefore lowers y on the same page, or moves on to a later
  // page where y may be larger: page 0, y 50 to page 1, y 800 passes as well.
  const TpdfPoint c1 = v.VisibleCenter(p1);
  v.ScrollBy(0, 150);
  T.Wait(60);
  const TpdfPoint c2 = v.VisibleCenter(p2);
  T.Check(p1 < p2 || (p1 == p2 && c1.Y > c2.Y), QStringLiteral("Bildlauf nach unten (Seite %1/%2, y %3 -> %4)")
                                                     .arg(p1)
                                                     .arg(p2)
                                                     .arg(c1.Y, 0, 'f', 0)
                                                     .arg(c2.Y, 0, 'f', 0));
  // View y grows downwards and PDF y upwards, so the page's origin must get the larger view y.
  const QPointF a = v.PdfToView(0, TpdfPoint{0, 0});
  const QPointF b = v.PdfToView(0, TpdfPoint{595, 841});
  T.Check(b.x() > a.x() && a.y() > b.y(), QStringLiteral("PDF-Koordinaten: x nach rechts, y nach oben"));
  // A target at a word of page 3: the view puts the word's top 8 px below its upper edge, and
  // its box is logged for outside readers.
  const TpdfSearchHit* target = nullptr;
  // target points into this vector, so the vector has to live, unchanged, as long as target is
  // used.
  const std::vector<TpdfSearchHit> hits =
      PdfSearchDocument(*c.Doc->Pdf(), QStringLiteral("Zweite"), TpdfSearchOptions(), QString());
  // The first hit on page 3 is kept. Hits without quads are passed over, because front() needs
  // one.
  for (const TpdfSearchHit& h : hits)
    if (h.PageIndex == 2 && !h.Quads.empty() && !target) target = &h;
  T.Check(target != nullptr, QStringLiteral("Ziel auf Seite 3 gefunden"));
  if (target) {
    const TpdfRect box = target->Quads.front().Bounds();
    v.GoToDestination(TpdfDestination::ToPage(2, box.Top));
    T.Wait(60);
    const QPointF top = v.PdfToView(2, TpdfPoint{box.Left, box.Top});
    const QPointF low = v.PdfToView(2, TpdfPoint{box.Left, box.Bottom});
    // Pixels per point, to judge the position in points.
    const double scale = box.Top > box.Bottom ? (low.y() - top.y()) / (box.Top - box.Bottom) : 0;
    // Distance from the expected 8 px, in points. A box 12 pt high and drawn 18 px high gives
    // scale 1.5; a top at 9.5 px is then (9.5 - 8) / 1.5 = 1 pt off, just within the limit.
    // Without a usable scale, 1e9 makes the check fail.
    const double off = scale > 0 ? (top.y() - 8) / scale : 1e9;
    T.Log() << QStringLiteral("  Ziel Seite 3: %1 %2 %3 %4")
                   .arg(box.Left, 0, 'f', 2)
                   .arg(box.Bottom, 0, 'f', 2)
                   .arg(box.Right, 0, 'f', 2)
                   .arg(box.Top, 0, 'f', 2);
    T.Check(v.CurrentPage() == 2 && std::abs(off) <= 1,
            QStringLiteral("Ziel oben in der Ansicht (Seite %1, %2 pt daneben)").arg(v.CurrentPage() + 1).arg(off, 0, 'f', 2));
  }
}

// The inner block works on a view of its own and frees it at its end; the commands after it act on
// the active tab's view.
void FvCaseHitsTwoPages(TfvCaseContext& CC)
{
  TfvSelfTest& T = *CC.Self;
  {
    TOwnView c;
    c.Doc = T.LoadTestPdf(QStringLiteral("zweiseiten.pdf"));
    Place(T, c, QRect(40, 160, 600, 400));
    TfvPageView& v = *c.View;
    v.SetDocument(c.Doc.get());
    T.Wait(50);
    const TpdfSearchHit* hit = nullptr;
    const std::vector<TpdfSearchHit> hits =
        PdfSearchDocument(*c.Doc->Pdf(), QStringLiteral("Suchwort"), TpdfSearchOptions(), QString());
    // Each match replaces the one before, so the last hit on page 3 is used.
    for (const TpdfSearchHit& h : hits)
      if (h.PageIndex == 2 && !h.Quads.empty()) hit = &h;
    T.Check(hit != nullptr, QStringLiteral("Treffer auf Seite 3 gefunden"));
    if (hit) {
      const TpdfRect box = hit->Quads.front().Bounds();
      T.Log() << QStringLiteral("  Treffer Seite 3: %1 %2 %3 %4")
                     .arg(box.Left, 0, 'f', 2)
                     .arg(box.Bottom, 0, 'f', 2)
                     .arg(box.Right, 0, 'f', 2)
                     .arg(box.Top, 0, 'f', 2);
      v.ShowHit(2, hit->Quads);
      T.Wait(60);
      T.Check(v.HitCount() == 1 && v.HitIndex() == 0 && v.CurrentPage() == 2,
              QStringLiteral("Treffer markiert und angezeigt (Seite %1)").arg(v.CurrentPage() + 1));
    }
    // An empty quad list must remove the mark set above (count 0, index -1) and still change the
    // page.
    v.ShowHit(1, {});
    T.Wait(60);
    T.Check(v.HitCount() == 0 && v.HitIndex() == -1 && v.CurrentPage() == 1,
            QStringLiteral("ohne Fundstelle: nur Seite angesprungen"));
    T.Check(!v.TwoPage() && !v.CoverPage(), QStringLiteral("Vorgabe: Einzelseiten"));
    // Tops up to 1 apart count as one row.
    auto same = [](double A, double B) { return std::abs(A - B) <= 1; };
    // Pairs without a cover: pages 0 and 1 share a row and page 2 starts the next.
    v.SetTwoPage(true, false);
    T.Wait(60);
    QRectF r0 = v.PageRect(0), r1 = v.PageRect(1), r2 = v.PageRect(2);
    T.Check(v.TwoPage() && !v.CoverPage() && same(r0.top(), r1.top()) && r1.left() >= r0.right() &&
                r2.top() >= r0.bottom(),
            QStringLiteral("zwei Seiten nebeneinander"));
    // With a cover the pairs shift by one: page 0 stands alone, pages 1 and 2 share the row below.
    v.SetTwoPage(true, true);
    T.Wait(60);
    r0 = v.PageRect(0), r1 = v.PageRect(1), r2 = v.PageRect(2);
    T.Check(v.CoverPage() && r1.top() >= r0.bottom() && same(r1.top(), r2.top()) && r2.left() >= r1.right(),
            QStringLiteral("Deckblatt allein, danach Paare"));
    v.SetTwoPage(false, false);
    T.Wait(60);
    r0 = v.PageRect(0), r1 = v.PageRect(1);
    T.Check(!v.TwoPage() && r1.top() >= r0.bottom(), QStringLiteral("wieder untereinander"));
  }
  // Reads the setting at each call, so each check sees what the command just before it has stored.
  auto pages = [] { return FvSettings().GetString(QStringLiteral("view.pages"), QString()); };
  T.Exec(QStringLiteral("view.twopage"));
  T.Check(T.View().TwoPage() && !T.View().CoverPage() && pages() == u"twopage", QStringLiteral("Ribbon: Zwei Seiten"));
  T.Exec(QStringLiteral("view.cover"));
  T.Check(T.View().TwoPage() && T.View().CoverPage(), QStringLiteral("Ribbon: mit Deckblatt"));
  // Run last, so the tab and the stored setting end on single pages.
  T.Exec(QStringLiteral("view.single"));
  T.Check(!T.View().TwoPage() && pages() == u"single", QStringLiteral("Ribbon: Einzelseite"));
}
