// The page-view gesture cases of the main run: resizing a rectangle annotation by its
// handles, dragging a stamp with the hand and the selection tool, and Ctrl + drag panning.
// Each case places a page view of its own on the main window (so that it has a size and
// renders) over a document of its own, drives the view's pointer handling, and frees both.

#include "app/selftest/FolvaneApp.SelfTest.h"
#include "app/selftest/FolvaneApp.SelfTestCases.h"

#include "app/commands/FolvaneApp.Annotate.h"
#include "app/document/FolvaneApp.Document.h"
#include "app/window/FolvaneApp.Main.h"
#include "app/window/FolvaneApp.PageView.h"
#include "pdf/annot/Folvane.Annotations.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"

#include <QFile>

#include <cmath>
#include <memory>

namespace {

// Drives a page view through synthetic pointer events and checks what reaches the document. A
// finished gesture calls the view's OnAnnotResize or OnAnnotMove, which the case wires to the
// self-test driver; the driver acts on FMoveDoc and records the count and the distance. The cases
// then read the annotation back from the PDF through RectOf, so a change on the screen alone would
// not pass. Positions are given in page coordinates and converted by Pt, which needs the view to
// be set up first. TCaseView ties view and document together and takes them down in the required
// order.
TpdfRect R(double ALeft, double ABottom, double ARight, double ATop) { return TpdfRect{ALeft, ABottom, ARight, ATop}; }

double W(const TpdfRect& A) { return A.Right - A.Left; }
// Page coordinates grow upwards, so Top is the larger value; view coordinates run the other way.
double H(const TpdfRect& A) { return A.Top - A.Bottom; }

// The stored rectangle of annotation ANum on page 1; empty when it is gone.
TpdfRect RectOf(TfvDocument& ADoc, int32_t ANum)
{
  // Reads the annotations from the PDF on each call, so the result reflects the last change. Page
  // index 0 is the first page.
  for (const TpdfAnnotation& a : PdfReadAnnotations(*ADoc.Pdf(), 0))
    if (a.Num == ANum) return a.Rect;
  return TpdfRect{};
}

// The annotation's final rectangle goes to the log and the document to the output folder,
// where outside readers compare the two.
void Keep(TfvSelfTest& T, TfvDocument& ADoc, int32_t ANum, const QString& AName)
{
  const TpdfRect r = RectOf(ADoc, ANum);
  T.Log() << QStringLiteral("  %1: Anmerkung %2 bei %3 %4 %5 %6")
                 .arg(AName)
                 .arg(ANum)
                 .arg(r.Left, 0, 'f', 2)
                 .arg(r.Bottom, 0, 'f', 2)
                 .arg(r.Right, 0, 'f', 2)
                 .arg(r.Top, 0, 'f', 2);
  QFile f(T.OutFile(AName));
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(ADoc.SaveToBytes());
}

// The case's view and document, freed on every path; the driver's move target is cleared
// first so that its handlers never reach a freed document.
struct TCaseView {
  TfvSelfTest& T;
  std::unique_ptr<TfvDocument> Doc;
  // Holds a plain pointer to Doc once SetDocument was called, so it must be gone before Doc.
  std::unique_ptr<TfvPageView> View;
  ~TCaseView()
  {
    T.FMoveDoc = nullptr;
    // The view is also a child of the main window; deleting it here takes it off the parent's
    // list, so the window does not delete it again.
    View.reset();
    Doc.reset();
  }
};

// Gives the view a size and a first rendering. The document must already be in C.Doc, and the
// pause after showing lets the window system deliver its events before zoom and rendering. Convert
// points with Pt only afterwards, since the result depends on the zoom.
void SetUpView(TfvSelfTest& T, TCaseView& C, double AZoom)
{
  C.View = std::make_unique<TfvPageView>();
  C.View->setParent(T.Form());
  C.View->setGeometry(40, 160, 420, 320);
  C.View->show();
  C.View->raise();
  T.Wait(50);
  C.View->SetDocument(C.Doc.get());
  C.View->SetZoom(AZoom);
  C.View->RenderVisibleNow();
  T.Wait(50);
}

QPointF Pt(TfvPageView& AView, double AX, double AY) { return AView.PdfToView(0, TpdfPoint{AX, AY}); }

// Press, one move straight to the target, release there. With AWaitFor set, events are processed
// between move and release, as they would be in a real drag.
void Drag(TfvPageView& AView, const QPointF& AFrom, const QPointF& ATo, TfvSelfTest* AWaitFor = nullptr)
{
  AView.TestPointer(0, AFrom.x(), AFrom.y());
  AView.TestPointer(1, ATo.x(), ATo.y());
  if (AWaitFor) AWaitFor->Wait(20);
  AView.TestPointer(2, ATo.x(), ATo.y());
}

}  // namespace

// Selects a rectangle by a click, then drags two opposite handles: the lower right one outwards
// and the upper left one inwards.
void FvCaseResizeHandles(TfvCaseContext& CC)
{
  TfvSelfTest& T = *CC.Self;
  TCaseView c{T, T.LoadTestPdf(QStringLiteral("anmerkungen.pdf")), nullptr};
  const TfvAnnotStyle style = TfvAnnotStyle::Default();
  const int32_t num = FvAddShape(*c.Doc, 0, R(300, 400, 400, 460), false, style);
  SetUpView(T, c, 0.6);
  TfvPageView& v = *c.View;
  // Has to be set before the first drag, because the driver's handler changes the document found
  // here.
  T.FMoveDoc = c.Doc.get();
  v.OnAnnotResize = [&T](int32_t APage, int32_t ANum, const TpdfRect& ARect) { T.AnnotResized(APage, ANum, ARect); };
  v.SetTool(ntSelect);
  const TpdfRect r0 = RectOf(*c.Doc, num);
  // The centre of the shape: halfway between 300 and 400, and between 400 and 460.
  const QPointF inside = Pt(v, 350, 430);
  v.TestPointer(0, inside.x(), inside.y());
  v.TestPointer(2, inside.x(), inside.y());
  T.Check(v.SelectedAnnotNum() == num, QStringLiteral("Rechteck ausgewählt"));
  QPointF p = Pt(v, r0.Right, r0.Bottom);
  T.FMoveCount = 0;
  // Starts 3 pixels off the corner, so the handle must react within a small distance, and travels
  // 40 pixels right and 30 down. Downwards in the view lowers the bottom edge, so the height
  // grows.
  Drag(v, p + QPointF(3, 3), p + QPointF(43, 33), &T);
  T.Check(T.FMoveCount == 1, QStringLiteral("Größe ändern einmal ausgelöst"));
  const TpdfRect r1 = RectOf(*c.Doc, num);
  T.Check(W(r1) > W(r0) + 30 && H(r1) > H(r0) + 20,
          QStringLiteral("Rechteck größer: %1×%2 → %3×%4").arg(W(r0), 0, 'f', 0).arg(H(r0), 0, 'f', 0).arg(W(r1), 0, 'f', 0).arg(H(r1), 0, 'f', 0));
  // Only the dragged corner may move; left and top edge belong to the opposite one.
  T.Check(std::abs(r1.Left - r0.Left) < 0.5 && std::abs(r1.Top - r0.Top) < 0.5,
          QStringLiteral("gegenüberliegende Ecke bleibt stehen"));
  // Starts at a value no line width has, so a missing annotation or border entry fails the check
  // below.
  double width = -1;
  bool appearance = false;
  for (const TpdfAnnotation& a : PdfReadAnnotations(*c.Doc->Pdf(), 0)) {
    if (a.Num != num || !a.Dict) continue;
    if (TpdfDict* bs = PdfResolveDict(*c.Doc->Pdf(), a.Dict->Get("BS"))) width = bs->NumberValue("W", -1);
    appearance = a.Dict->Has("AP");
  }
  T.Check(std::abs(width - style.Width) <= 0.01, QStringLiteral("Strichstärke bleibt beim Vergrößern gleich"));
  T.Check(appearance, QStringLiteral("Erscheinungsbild vorhanden"));
  p = Pt(v, r1.Left, r1.Top);
  T.FMoveCount = 0;
  // From 3 pixels outside the corner to 17 right and 7 below it: 20 by 10 pixels towards the
  // inside, so both sides must shrink.
  Drag(v, p - QPointF(3, 3), p + QPointF(17, 7));
  const TpdfRect r2 = RectOf(*c.Doc, num);
  T.Check(T.FMoveCount == 1 && W(r1) > W(r2) && H(r1) > H(r2), QStringLiteral("Griff oben links verkleinert"));
  v.ClearAnnotSelection();
  Keep(T, *c.Doc, num, QStringLiteral("griffe.pdf"));
}

// Runs the same drag with both tools, since each must select and move the stamp under the pointer.
// Afterwards it checks that the hand beside the stamp leaves it alone.
void FvCaseDragAnnotation(TfvCaseContext& CC)
{
  TfvSelfTest& T = *CC.Self;
  TCaseView c{T, T.LoadTestPdf(QStringLiteral("anmerkungen.pdf")), nullptr};
  const int32_t num = FvAddStamp(*c.Doc, 0, R(350, 450, 530, 500), QStringLiteral("ENTWURF"), TfvAnnotStyle::Default());
  SetUpView(T, c, 0.4);
  TfvPageView& v = *c.View;
  T.FMoveDoc = c.Doc.get();
  v.OnAnnotMove = [&T](int32_t APage, int32_t ANum, double ADX, double ADY) { T.AnnotMoved(APage, ANum, ADX, ADY); };
  const struct {
    TfvTool Tool;
    const char* Name;
  } tools[] = {{ntHand, "Hand"}, {ntSelect, "Auswahl"}};
  for (const auto& tool : tools) {
    const QString t = QString::fromLatin1(tool.Name);
    // Read anew for each tool, because the previous round has already moved the stamp.
    const TpdfRect r0 = RectOf(*c.Doc, num);
    v.SetTool(tool.Tool);
    // The centre of the stamp as it was placed: 350 to 530 gives 440, and 450 to 500 gives 475.
    const QPointF p = Pt(v, 440, 475);
    T.FMoveCount = 0;
    // The events are sent one by one instead of through Drag, because the selection and the drag
    // image are checked while the button is still down.
    v.TestPointer(0, p.x(), p.y());
    T.Check(v.SelectedAnnotNum() == num, t + QStringLiteral(": Anmerkung unter dem Zeiger ausgewählt"));
    T.Check(v.DragImageActive(), t + QStringLiteral(": Ausschnitt der Seite zieht mit"));
    const QPointF q = p + QPointF(30, 20);
    v.TestPointer(1, q.x(), q.y());
    T.Wait(20);
    v.TestPointer(2, q.x(), q.y());
    T.Check(T.FMoveCount == 1, t + QStringLiteral(": Verschieben einmal ausgelöst"));
    // The pointer goes 30 pixels right and 20 down. Page coordinates grow upwards, so the reported
    // vertical distance must be negative.
    T.Check(T.FMoveDX > 0 && T.FMoveDY < 0,
            t + QStringLiteral(": nach rechts unten (%1, %2)").arg(T.FMoveDX, 0, 'f', 1).arg(T.FMoveDY, 0, 'f', 1));
    const TpdfRect r1 = RectOf(*c.Doc, num);
    // The stored rectangle must have moved by just the distance reported, within 0.01.
    T.Check(std::abs(r1.Left - r0.Left - T.FMoveDX) < 0.01 && std::abs(r1.Bottom - r0.Bottom - T.FMoveDY) < 0.01,
            t + QStringLiteral(": Rechteck der Anmerkung verschoben"));
    T.Check(v.DragImageActive(), t + QStringLiteral(": Ausschnitt bleibt bis zur Neurasterung stehen"));
    // The drag image hides the outdated page until this rendering replaces it, so it must still be
    // active before and gone after.
    v.RenderVisibleNow();
    T.Wait(30);
    T.Check(!v.DragImageActive(), t + QStringLiteral(": nach dem Rastern zeigt wieder die Seite"));
  }
  v.SetTool(ntHand);
  v.ClearAnnotSelection();
  // Far from the stamp, near the lower left of the page. The hand must find no annotation there; a
  // negative number means that none is selected.
  const QPointF p = Pt(v, 60, 60);
  T.FMoveCount = 0;
  Drag(v, p, p + QPointF(10, 10));
  T.Check(T.FMoveCount == 0 && v.SelectedAnnotNum() < 0, QStringLiteral("Hand neben der Anmerkung verschiebt nur die Seite"));
  Keep(T, *c.Doc, num, QStringLiteral("ziehen.pdf"));
}

// Sets up the view itself and wires no annotation callbacks, as nothing is resized or moved here.
// Steps 3 and 4 are press and move with Ctrl held; the release is the ordinary step 2.
void FvCaseCtrlPan(TfvCaseContext& CC)
{
  TfvSelfTest& T = *CC.Self;
  TCaseView c{T, T.LoadTestPdf(QStringLiteral("anmerkungen.pdf")), std::make_unique<TfvPageView>()};
  TfvPageView& v = *c.View;
  v.setParent(T.Form());
  v.setGeometry(40, 160, 420, 320);
  v.show();
  v.raise();
  T.Wait(50);
  v.SetDocument(c.Doc.get());
  v.SetZoom(2);
  v.SetCtrlPans(true);
  v.SetTool(ntSelect);
  // Scrolls away from the corner first, so the pan does not start at the edge of the scroll range.
  v.ScrollBy(200, 200);
  v.RenderVisibleNow();
  T.Wait(50);
  const QPointF o0 = v.TestScrollOffset();
  v.TestPointer(3, 250, 200);
  v.TestPointer(4, 190, 160);
  v.TestPointer(2, 190, 160);
  const QPointF o1 = v.TestScrollOffset();
  const double dx = o1.x() - o0.x();
  const double dy = o1.y() - o0.y();
  // The pointer goes from 250 to 190 and from 200 to 160. The page follows it, so the scroll
  // offset grows by 60 and 40.
  T.Check(std::abs(dx - 60) < 1 && std::abs(dy - 40) < 1,
          QStringLiteral("Strg + Ziehen verschiebt um (%1, %2)").arg(dx, 0, 'f', 0).arg(dy, 0, 'f', 0));
  T.Check(!v.HasSelection(), QStringLiteral("Strg + Ziehen markiert nichts"));
  v.TestPointer(0, 80, 80);
  v.TestPointer(1, 300, 200);
  v.TestPointer(2, 300, 200);
  // The selection tool is active, so a drag without Ctrl must not scroll; the offset has to equal
  // the earlier one exactly.
  T.Check(v.TestScrollOffset() == o1, QStringLiteral("Ziehen ohne Strg verschiebt nicht"));
  // Repeats the very gesture that panned before. With the switch off, the offset must stay at o1.
  v.SetCtrlPans(false);
  v.TestPointer(3, 250, 200);
  v.TestPointer(4, 190, 160);
  v.TestPointer(2, 190, 160);
  T.Check(v.TestScrollOffset() == o1, QStringLiteral("Hauptansicht: Strg + Ziehen verschiebt nicht"));
}
