// The page view's pointer work on the offscreen platform, driven through its test hook and
// synthetic pointer events: tool gestures, panning, text selection, annotation moves and
// resizes, links, media and fields on a small made-up form, and the in-place text editor.
#include "app/window/FolvaneApp.PageView.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.DialogScript.h"
#include "app/shell/FolvaneApp.ExternalUrl.h"
#include "app/window/FolvaneApp.PageLinks.h"
#include "platform/testing/FvTestUtil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextEdit>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <map>

namespace {

// A PDF from numbered object bodies, with a correct cross-reference table.
QByteArray MakePdf(const std::map<int, QByteArray>& AObjects)
{
  // Offsets in the cross-reference table count bytes from the start of the file, so each object's
  // position is noted just before it is appended. Any later change to the text already in out
  // would make the noted offsets wrong.
  QByteArray out = "%PDF-1.7\n";
  std::map<int, qsizetype> offsets;
  for (const auto& [num, body] : AObjects) {
    offsets[num] = out.size();
    out += QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n";
  }
  // The table's size is the highest object number plus one, because entry 0 counts too: FormPdf
  // ends at object 40 and gets 41. The map must not be empty, since rbegin is dereferenced
  // unchecked.
  const int size = AObjects.rbegin()->first + 1;
  const qsizetype xref = out.size();
  // A reader may jump straight to the n-th entry, so each entry must be exactly 20 bytes. That is
  // why a blank stands before the newline here and in both branches below.
  out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
  for (int i = 1; i < size; ++i) {
    const auto it = offsets.find(i);
    // Numbers left out of the map, such as 7 to 9 in FormPdf, are written as free entries, so the
    // entries after them keep their index. An offset of 345 becomes 0000000345.
    out += it == offsets.end() ? QByteArray("0000000000 65535 f \n")
                               : QByteArray::number(it->second).rightJustified(10, '0') + " 00000 n \n";
  }
  // The trailer names object 1 as the root, so a caller must put the catalog there.
  out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

// Wraps data as a stream object body with its length measured. The newline before endstream is not
// part of the length, so data can be edited without counting bytes.
QByteArray Stream(const QByteArray& ADict, const QByteArray& AData)
{
  return "<< " + ADict + " /Length " + QByteArray::number(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// Page 1: two lines of text at the top, a stamp (10), a note (11), links to page 2 (12), to
// the web (13) and to a file (14), a movie (15), a text field "Name" (20), a check box "Ok"
// (21), a radio group "Wahl" with states A (23) and B (25), and a read-only field "Fest" (24)
// under a link to page 2 (16). Page 2 holds one line of text.
QByteArray FormPdf()
{
  const QByteArray ap = "/AP << /N << /%1 30 0 R /Off 30 0 R >> >>";
  // QByteArray::replace changes its object in place, hence the copy of ap. The name put in for %1
  // is the widget's "on" state, and for the radio buttons it comes back as the reported value.
  auto state = [&](const char* AName) { return QByteArray(ap).replace("%1", AName); };
  std::map<int, QByteArray> o;
  // The form lists the radio group's parent (22), not its two widgets; those appear only in the
  // page's annotation array and point back through /Parent.
  o[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 21 0 R 22 0 R 24 0 R] >> >>";
  o[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
  // The order of this array matters: later annotations lie above earlier ones, so link 16 comes
  // after field 24 to lie on top of it. Annotations must be listed here to belong to the page at
  // all.
  o[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 40 0 R "
         ">> >> /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 20 0 R 21 0 R 23 0 R 25 0 R 24 0 R 16 0 R] >>";
  o[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 40 0 R "
         ">> >> >>";
  o[5] = Stream("", "BT /F1 24 Tf 100 700 Td (Hallo Welt) Tj 0 -30 Td (zweite Zeile) Tj ET");
  o[6] = Stream("", "BT /F1 24 Tf 100 700 Td (Seite zwei) Tj ET");
  o[10] = "<< /Type /Annot /Subtype /Stamp /Rect [100 600 200 650] /Name /Approved /AP << /N 31 0 R >> >>";
  o[11] = "<< /Type /Annot /Subtype /Text /Rect [300 600 320 620] /Contents (Notiz) >>";
  // Only the top coordinate is given; null leaves the left position and the zoom as they are.
  // Object 4 is the second page, so a click reports page index 1 and top 400.
  o[12] = "<< /Type /Annot /Subtype /Link /Rect [100 500 200 520] /Dest [4 0 R /XYZ null 400 null] >>";
  o[13] = "<< /Type /Annot /Subtype /Link /Rect [250 500 350 520] /A << /S /URI /URI (https://example.org/) >> >>";
  o[14] = "<< /Type /Annot /Subtype /Link /Rect [400 500 500 520] /A << /S /URI /URI (file:///etc/passwd) >> >>";
  o[15] = "<< /Type /Annot /Subtype /Movie /Rect [300 400 350 450] >>";
  o[16] = "<< /Type /Annot /Subtype /Link /Rect [300 300 450 320] /Dest [4 0 R /XYZ null 700 null] >>";
  o[20] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Alt) /Rect [100 300 250 320] /P 3 0 R >>";
  o[21] = "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Ok) /V /Off /Rect [100 250 115 265] /P 3 0 R " + state("Yes") +
          " >>";
  // 49152 is 32768 + 16384, the PDF field flags for a radio group and for not letting the chosen
  // button be switched off by a second click.
  o[22] = "<< /FT /Btn /Ff 49152 /T (Wahl) /V /Off /Kids [23 0 R 25 0 R] >>";
  o[23] = "<< /Type /Annot /Subtype /Widget /Parent 22 0 R /Rect [150 250 165 265] /P 3 0 R " + state("A") + " >>";
  o[25] = "<< /Type /Annot /Subtype /Widget /Parent 22 0 R /Rect [180 250 195 265] /P 3 0 R " + state("B") + " >>";
  // Flag 1 marks the field read-only. Its rectangle is identical to that of link 16, so a click
  // anywhere in it meets both.
  o[24] = "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 1 /T (Fest) /V (x) /Rect [300 300 450 320] /P 3 0 R >>";
  // One empty drawing serves all on and off states: the toggle test looks at the reports, not at
  // the painted marks.
  o[30] = Stream("/Type /XObject /Subtype /Form /BBox [0 0 15 15]", "");
  // The bounding box has the same 100 x 50 size as the stamp's rectangle, so the red area fills it
  // without scaling.
  o[31] = Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 50]", "0.8 0.1 0.1 rg 0 0 100 50 re f");
  o[40] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  return MakePdf(o);
}

QString OutPng(const QString& AName)
{
  // Saving an image does not create missing folders, so the output folder is made first; mkpath
  // also succeeds when it already exists.
  const QString dir = QStringLiteral(FV_BINARY_DIR "/test-output");
  QDir().mkpath(dir);
  return dir + u'/' + AName;
}

// Everything the view reports, as text, in order.
class PageViewTools : public testing::Test {
protected:
  // Loads the form into a 900 x 1200 view at zoom 1, where one point is 4/3 pixel, and replaces
  // the view's callbacks with recorders. Expected values throughout the tests depend on this size,
  // zoom and starting page.
  void SetUp() override
  {
    FvScriptResetForTests();
    // The opener is set for the whole process, not for one view. Replacing it keeps a link test
    // from starting a real browser and records what would have been opened.
    FvSetExternalUrlOpener([this](const QString& AUri) { Opened << AUri; });
    Doc = std::make_unique<TfvDocument>();
    Doc->LoadPdf(QString(), FormPdf(), QString());
    View = std::make_unique<TfvPageView>();
    View->resize(900, 1200);
    View->SetDocument(Doc.get());
    View->SetZoom(1);
    View->GoToPage(0);
    View->OnGesture = [this](const TfvToolGesture& G) { Gestures.push_back(G); };
    // Moves arrive in PDF points with y pointing up, so a drag down the screen gives a negative
    // fourth number. Two decimals make the text comparable without rounding noise.
    View->OnAnnotMove = [this](int32_t P, int32_t N, double DX, double DY) {
      Log << QStringLiteral("move %1 %2 %3 %4").arg(P).arg(N).arg(DX, 0, 'f', 2).arg(DY, 0, 'f', 2);
    };
    View->OnAnnotResize = [this](int32_t P, int32_t N, const TpdfRect& R) {
      Log << QStringLiteral("resize %1 %2 %3 %4 %5 %6")
                 .arg(P)
                 .arg(N)
                 .arg(R.Left, 0, 'f', 2)
                 .arg(R.Bottom, 0, 'f', 2)
                 .arg(R.Right, 0, 'f', 2)
                 .arg(R.Top, 0, 'f', 2);
    };
    View->OnAnnotEdit = [this](int32_t P, int32_t N) { Log << QStringLiteral("edit %1 %2").arg(P).arg(N); };
    // The flag is printed as 1 for a toggle (check box, radio button) and 0 for text typed into a
    // field.
    View->OnField = [this](const QString& N, const QString& V, bool T) {
      Log << QStringLiteral("field %1 '%2' %3").arg(N, V).arg(T);
    };
    // The link is logged first and then really followed, so one click can be checked both as a
    // report and by its effect: the current page, or an address in Opened.
    View->OnLink = [this](const TpdfDestination& D, const QString& U) {
      Log << QStringLiteral("link %1 %2 %3").arg(D.PageIndex).arg(D.Top).arg(U);
      FvFollowLink(View.get(), D, U);
    };
  }
  void TearDown() override
  {
    // The opener installed in SetUp captures this fixture. It has to go before the fixture dies,
    // or a later call would write to a destroyed list.
    FvSetExternalUrlOpener({});
    FvScriptResetForTests();
  }

  // Converts with the scroll position and zoom of the moment. A point kept from before a scroll or
  // zoom change is out of date, so call this again afterwards.
  QPointF At(double X, double Y, int32_t APage = 0) { return View->PdfToView(APage, TpdfPoint{X, Y}); }
  // The hook's first argument chooses the event: 0 press, 1 move, 2 release, and 3 and 4 for press
  // and move with Ctrl held, as the panning test uses them.
  void Press(const QPointF& P) { View->TestPointer(0, P.x(), P.y()); }
  void Move(const QPointF& P) { View->TestPointer(1, P.x(), P.y()); }
  void Release() { View->TestPointer(2, 0, 0); }
  void Click(double X, double Y)
  {
    Press(At(X, Y));
    Release();
  }
  // Both points are worked out by the caller before the press, so they stay fixed in view pixels
  // even if the drag scrolls the page.
  void Drag(const QPointF& A, const QPointF& B)
  {
    Press(A);
    Move(B);
    Release();
  }
  // A real pointer event with modifiers (the test hook has no Shift).
  void Mouse(QEvent::Type AType, const QPointF& P, Qt::KeyboardModifiers AMods)
  {
    // Follows Qt's rule for mouse events: on a release the button is no longer among those held,
    // and a move names no button as its cause.
    const Qt::MouseButtons held = AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(AType, P, View->mapToGlobal(P), AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  AMods);
    // sendEvent delivers at once, so the view has handled the event when this returns and the
    // tests need no event loop.
    QCoreApplication::sendEvent(View.get(), &e);
  }
  // Goes straight to the given widget, so keys can be tested without focus or an active window.
  void Key(QWidget* ATarget, int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier)
  {
    QKeyEvent e(QEvent::KeyPress, AKey, AMods);
    QCoreApplication::sendEvent(ATarget, &e);
  }

  // Declared before View on purpose: members are destroyed in reverse order, and the view holds a
  // plain pointer to this document until it is gone.
  std::unique_ptr<TfvDocument> Doc;
  std::unique_ptr<TfvPageView> View;
  std::vector<TfvToolGesture> Gestures;
  QStringList Log;
  QStringList Opened;
};

// --- Gestures ---------------------------------------------------------------------------------------

struct TToolCase {
  // Becomes the last part of the test's name, so it must be unique within the table and use only
  // characters GoogleTest accepts there.
  const char* Name;
  TfvTool Tool;
  double X0, Y0, X1, Y1;  // PDF points of press and last move
  // False when the press and move are too small for a tool that needs a drag; Rect is then not
  // looked at.
  bool Fires;
  TpdfRect Rect;
};

// Rectangles read left, bottom, right, top. A drag gives the box between its ends whatever its
// direction. A click gives a default box hanging from the point pressed: free text at (100, 700)
// is 220 x 30 points, hence {100, 670, 320, 700}. Note and caret keep an empty box at the point.
// RectClick moves 1.5 x 1 points, 2 x 1.3 pixels, and still counts as a click.
const TToolCase kToolCases[] = {
    {"RectDrag", ntRect, 350, 200, 450, 150, true, {350, 150, 450, 200}},
    {"RectClick", ntRect, 350, 200, 351.5, 199, false, {}},
    {"EllipseDrag", ntEllipse, 350, 200, 450, 150, true, {350, 150, 450, 200}},
    {"RedactDragUpwards", ntRedact, 450, 150, 350, 200, true, {350, 150, 450, 200}},
    {"LineClick", ntLine, 350, 200, 350, 200, false, {}},
    {"DistanceDrag", ntDistance, 350, 200, 450, 150, true, {350, 150, 450, 200}},
    {"FreeTextClick", ntFreeText, 100, 700, 100, 700, true, {100, 670, 320, 700}},
    {"TextClick", ntText, 100, 700, 100, 700, true, {100, 670, 320, 700}},
    {"StampClick", ntStamp, 350, 200, 351, 200, true, {350, 150, 530, 200}},
    {"ImageDrag", ntImage, 350, 200, 450, 150, true, {350, 150, 450, 200}},
    {"FieldClick", ntField, 350, 200, 350, 200, true, {350, 180, 510, 200}},
    {"SignClick", ntSign, 350, 200, 350, 200, true, {350, 140, 550, 200}},
    {"NoteClick", ntNote, 350, 200, 350, 200, true, {350, 200, 350, 200}},
    {"EditDrag", ntEdit, 350, 200, 450, 150, true, {350, 150, 450, 200}},
    {"CaretClick", ntCaret, 350, 200, 350, 200, true, {350, 200, 350, 200}},
};

class PageViewToolGesture : public PageViewTools, public testing::WithParamInterface<TToolCase> {};

TEST_P(PageViewToolGesture, ReleaseHandsOverTheGesture)
{
  const TToolCase& c = GetParam();
  View->SetTool(c.Tool);
  Press(At(c.X0, c.Y0));
  Move(At(c.X1, c.Y1));
  View->TestPointer(2, 5, 5);  // where the release happens does not count
  if (!c.Fires) {
    EXPECT_TRUE(Gestures.empty());
    return;
  }
  // ASSERT rather than EXPECT, because the next line would index an empty vector if no gesture had
  // arrived.
  ASSERT_EQ(Gestures.size(), 1u);
  const TfvToolGesture& g = Gestures[0];
  EXPECT_EQ(g.Tool, c.Tool);
  EXPECT_EQ(g.PageIndex, 0);
  EXPECT_NEAR(g.Rect.Left, c.Rect.Left, 0.01);
  EXPECT_NEAR(g.Rect.Bottom, c.Rect.Bottom, 0.01);
  EXPECT_NEAR(g.Rect.Right, c.Rect.Right, 0.01);
  EXPECT_NEAR(g.Rect.Top, c.Rect.Top, 0.01);
  // The two points keep the drag's direction, which the rectangle has lost: for RedactDragUpwards
  // the start is x 450, the right edge of the box.
  EXPECT_NEAR(g.FromPt.X, c.X0, 0.01);
  EXPECT_NEAR(g.ToPt.Y, c.Y1, 0.01);
}

// The lambda turns the table's names into test names, so a failing row can be run alone with a
// filter.
INSTANTIATE_TEST_SUITE_P(Tools, PageViewToolGesture, testing::ValuesIn(kToolCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(PageViewTools, InkStrokeOfFiftyPointsIsOneGesture)
{
  View->SetTool(ntInk);
  Click(300, 200);  // a single point is no stroke
  EXPECT_TRUE(Gestures.empty());
  Press(At(300, 200));
  // The press supplies the first point and these 49 moves the rest, which makes 50. The last has i
  // = 49 and so x = 300 + 49 = 349.
  for (int i = 1; i < 50; ++i) Move(At(300 + i, 200 - i / 2.0));
  Release();
  ASSERT_EQ(Gestures.size(), 1u);
  ASSERT_EQ(Gestures[0].Strokes.size(), 1u);
  EXPECT_EQ(Gestures[0].Strokes[0].size(), 50u);
  EXPECT_NEAR(Gestures[0].Strokes[0].back().X, 349, 0.01);
}

TEST_F(PageViewTools, DraggingBelowTheViewClampsToThePageAndScrolls)
{
  View->SetTool(ntRect);
  const double y0 = View->TestScrollOffset().y();
  Press(At(300, 150));
  // The view is 1200 pixels high, so 1250 and 1260 lie below it. Each of the two moves scrolls by
  // 20 pixels, which gives the 40 expected below.
  Move(QPointF(At(300, 150).x(), 1250));
  Move(QPointF(At(300, 150).x(), 1260));
  EXPECT_EQ(View->TestScrollOffset().y(), y0 + 40);
  Release();
  ASSERT_EQ(Gestures.size(), 1u);
  EXPECT_NEAR(Gestures[0].ToPt.Y, 0, 0.01);  // the page's bottom edge
}

TEST_F(PageViewTools, CtrlDragAndHandToolPan)
{
  View->SetTool(ntRect);
  View->SetCtrlPans(true);
  // Ctrl press and Ctrl move 100 pixels upwards: the page follows the pointer, so the scroll
  // offset grows from 0 to 100. The rectangle tool is active but must produce no gesture.
  View->TestPointer(3, 400, 600);
  View->TestPointer(4, 400, 500);
  View->TestPointer(2, 0, 0);
  EXPECT_EQ(View->TestScrollOffset().y(), 100);
  EXPECT_TRUE(Gestures.empty());

  View->SetTool(ntHand);
  // Dragging down by 60 pixels takes the offset from 100 back to 40.
  Drag(QPointF(400, 500), QPointF(400, 560));  // empty page area
  EXPECT_EQ(View->TestScrollOffset().y(), 40);
  // A link or a movie is no handle for the hand tool: the drag pans.
  Drag(At(150, 510), At(150, 510) + QPointF(0, -30));
  // 30 pixels over the link and 10 over the movie add up to 40, so the offset ends at 80. Had
  // either drag been taken as a click or a move of the annotation, the sum would be short.
  Drag(At(325, 425), At(325, 425) + QPointF(0, -10));
  EXPECT_EQ(View->TestScrollOffset().y(), 80);
  // -1 means no annotation is selected; the drag that began on the movie must not have selected
  // it.
  EXPECT_EQ(View->SelectedAnnotPage(), -1);
}

// --- Text selection -------------------------------------------------------------------------------

TEST_F(PageViewTools, SelectionByDragShiftAndClick)
{
  int changes = 0;
  View->OnSelectionChange = [&] { ++changes; };
  // Starts left of the first line and ends inside the last "e" of "zweite", so the letter under
  // the pointer belongs to the selection. Lines are joined with a carriage return and a line feed.
  Drag(At(95, 705), At(160, 675));
  EXPECT_EQ(View->SelectedText(), QStringLiteral("Hallo Welt\r\nzweite"));
  EXPECT_EQ(View->SelectionLines().size(), 2u);
  EXPECT_EQ(changes, 0);  // the pointer fires no event

  // Shift extends from the selection's start.
  Mouse(QEvent::MouseButtonPress, At(250, 675), Qt::ShiftModifier);
  Mouse(QEvent::MouseMove, At(300, 675), Qt::ShiftModifier);
  Mouse(QEvent::MouseButtonRelease, At(300, 675), Qt::ShiftModifier);
  EXPECT_EQ(View->SelectedText(), QStringLiteral("Hallo Welt\r\nzweite Zeile"));

  // A plain click leaves no one-character selection.
  Click(150, 705);
  EXPECT_FALSE(View->HasSelection());

  // Shift on another page removes the selection.
  View->SelectAllOnPage();
  // Still counts from zero: the drags and the click above changed the selection without an event,
  // and this is the first call that fires one.
  EXPECT_EQ(changes, 1);
  const QPointF p2 = At(150, 705, 1);
  // Brings the second page's text line to 300 pixels below the top of the view. The next line
  // calls At again because p2 is out of date after the scroll.
  View->ScrollBy(0, p2.y() - 300);
  Mouse(QEvent::MouseButtonPress, At(150, 705, 1), Qt::ShiftModifier);
  // Checked before the release, to show that the press alone removes the selection.
  EXPECT_FALSE(View->HasSelection());
  Mouse(QEvent::MouseButtonRelease, At(150, 705, 1), Qt::ShiftModifier);

  View->ClearSelection();
  // The selection was already gone, yet the count goes from 1 to 2: ClearSelection reports every
  // call, so a listener must cope with a report that changes nothing.
  EXPECT_EQ(changes, 2);  // also without a selection
}

TEST_F(PageViewTools, HighlightToolHandsOverLinesAndText)
{
  View->SetTool(ntHighlight);
  Click(150, 705);  // selects nothing: no gesture
  EXPECT_TRUE(Gestures.empty());
  // Ends well to the right of the text; only the real characters are handed over, and the line's
  // box begins at x 100, where the page's text starts.
  Drag(At(95, 705), At(400, 705));
  ASSERT_EQ(Gestures.size(), 1u);
  EXPECT_EQ(Gestures[0].SelectedText, QStringLiteral("Hallo Welt"));
  ASSERT_EQ(Gestures[0].Lines.size(), 1u);
  EXPECT_NEAR(Gestures[0].Lines[0].Left, 100, 0.5);
  // The text selected with this tool lives only until the gesture is handed over.
  EXPECT_FALSE(View->HasSelection());
}

// --- Annotations ------------------------------------------------------------------------------------

struct TMoveCase {
  const char* Name;
  TfvTool Tool;
  double X, Y;       // press, PDF
  double DX, DY;     // drag, pixels
  int32_t Selected;  // object number selected afterwards, -1 none
  const char* Report;
};

// Pixels become points by 3/4 and y changes sign: (-40, -20) pixels gives -30.00 and 15.00. Two
// pixels each way is a click, which selects but reports nothing. The note's press at x 321.5 is
// 1.5 points, or 2 pixels, right of its edge and still takes hold of it. The movie is selected
// here because the fixture sets no media handler.
const TMoveCase kMoveCases[] = {
    {"StampBy100PixelsRight", ntSelect, 150, 625, 100, 0, 10, "move 0 10 75.00 0.00"},
    {"StampByTwoPixelsIsAClick", ntSelect, 150, 625, 2, 2, 10, ""},
    {"StampUpAndLeft", ntSelect, 150, 625, -40, -20, 10, "move 0 10 -30.00 15.00"},
    {"HandDragsTheStamp", ntHand, 150, 625, 0, 60, 10, "move 0 10 0.00 -45.00"},
    {"NoteMovesFromJustOutside", ntSelect, 321.5, 610, 8, 0, 11, "move 0 11 6.00 0.00"},
    {"MovieWithoutMediaHandlerIsSelected", ntSelect, 325, 425, 0, 0, 15, ""},
};

class PageViewAnnotMove : public PageViewTools, public testing::WithParamInterface<TMoveCase> {};

TEST_P(PageViewAnnotMove, DragReportsTheMoveInPoints)
{
  const TMoveCase& c = GetParam();
  View->SetTool(c.Tool);
  const QPointF p = At(c.X, c.Y);
  Press(p);
  Move(p + QPointF(c.DX, c.DY));
  Release();
  EXPECT_EQ(View->SelectedAnnotNum(), c.Selected);
  // With nothing logged the joined text is empty, so an empty Report checks that no move was sent.
  EXPECT_EQ(Log.join(u'|'), QString::fromUtf8(c.Report));
}

INSTANTIATE_TEST_SUITE_P(Moves, PageViewAnnotMove, testing::ValuesIn(kMoveCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(PageViewTools, GhostBridgesTheDropUntilThePageIsRenderedAgain)
{
  // Renders within the call, so the test starts from a painted page and does not depend on timing.
  View->RenderVisibleNow();
  const QPointF p = At(150, 625);
  Press(p);
  Move(p + QPointF(60, 40));
  EXPECT_TRUE(View->DragImageActive());
  View->grab().toImage().save(OutPng(QStringLiteral("pageview-annot-ghost.png")));
  Release();
  ASSERT_EQ(Log.join(u'|'), QStringLiteral("move 0 10 45.00 -30.00"));
  // The window changes the document; the ghost stays until the page shows the change.
  Doc->Changed();
  // Being told of a change is not enough to drop the ghost; the old page image is still on screen
  // until the rendering below. Dropping it here would show the stamp back at its old place for a
  // moment.
  View->DocumentChanged();
  EXPECT_TRUE(View->DragImageActive());
  View->RenderVisibleNow();
  EXPECT_FALSE(View->DragImageActive());
  // A short drag drops the ghost at once.
  Press(p);
  // p still hits the stamp, because the move was only logged and never written to the document.
  // Two pixels is below the drag limit, so no image may remain after the release.
  Move(p + QPointF(2, 0));
  Release();
  EXPECT_FALSE(View->DragImageActive());
}

struct TResizeViewCase {
  const char* Name;
  int32_t Handle;  // 0 top-left, 2 top-right, 4 bottom-right
  double DX, DY;
  // With Shift the box keeps its width-to-height ratio: 40 pixels add 30 points, the width becomes
  // 130, and the height follows as 130 / 2 = 65, so the top is 665 and not the pointer's 680.
  bool Shift;
  // Left, bottom, right and top follow the page and object number. The smallest side is 8 pixels,
  // 6 points: shrinking from the bottom right stops at right 106 and bottom 644, while the
  // opposite corner (100, 650) stays put.
  const char* Report;
};

// The stamp is 100 x 50 points, 133.3 x 66.7 pixels at zoom 1.
const TResizeViewCase kResizeViewCases[] = {
    {"BottomRightGrows", 4, 40, 20, false, "resize 0 10 100.00 585.00 230.00 650.00"},
    {"BottomRightStopsAtEightPixels", 4, -400, -400, false, "resize 0 10 100.00 644.00 106.00 650.00"},
    {"UnderTwoPixelsIsNoResize", 0, 1.5, 1.5, false, ""},
    {"TopRightWithShiftKeepsTheRatio", 2, 40, -40, true, "resize 0 10 100.00 600.00 230.00 665.00"},
    {"TopLeftWithoutShift", 0, -40, -40, false, "resize 0 10 70.00 600.00 200.00 680.00"},
};

class PageViewAnnotResize : public PageViewTools, public testing::WithParamInterface<TResizeViewCase> {};

TEST_P(PageViewAnnotResize, HandleDragReportsTheNewRectangle)
{
  const TResizeViewCase& c = GetParam();
  // Handles exist only on a selected annotation, so a click must come first. Without it the press
  // below would not start a resize.
  Click(150, 625);
  ASSERT_EQ(View->SelectedAnnotNum(), 10);
  ASSERT_TRUE(View->SelectedAnnotSizable());
  // The handles sit just outside the rectangle, hence the three pixels outwards. The resize counts
  // from the point pressed, so this offset does not show in the result. Any handle other than 0
  // and 2 is treated as the bottom right, so a new row for another one needs its own branch.
  const QPointF corner = c.Handle == 0 ? At(100, 650) + QPointF(-3, -3)
                         : c.Handle == 2 ? At(200, 650) + QPointF(3, -3)
                                         : At(200, 600) + QPointF(3, 3);
  const Qt::KeyboardModifiers mods = c.Shift ? Qt::ShiftModifier : Qt::NoModifier;
  Mouse(QEvent::MouseButtonPress, corner, mods);
  Mouse(QEvent::MouseMove, corner + QPointF(c.DX, c.DY), mods);
  Mouse(QEvent::MouseButtonRelease, corner + QPointF(c.DX, c.DY), mods);
  EXPECT_EQ(Log.join(u'|'), QString::fromUtf8(c.Report));
}

INSTANTIATE_TEST_SUITE_P(Resizes, PageViewAnnotResize, testing::ValuesIn(kResizeViewCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(PageViewTools, NotesHaveNoHandlesAndDoubleClickEdits)
{
  Click(310, 610);
  EXPECT_EQ(View->SelectedAnnotNum(), 11);
  EXPECT_FALSE(View->SelectedAnnotSizable());
  // Where handle 4 of a sizable annotation would be, the press selects text instead.
  Mouse(QEvent::MouseButtonPress, At(320, 600) + QPointF(3, 3), Qt::NoModifier);
  Mouse(QEvent::MouseButtonRelease, At(320, 600) + QPointF(3, 3), Qt::NoModifier);
  // Three pixels beyond the corner misses the note, which also ends its selection. Compare
  // kMoveCases, where two pixels beyond the right edge still hits.
  EXPECT_EQ(View->SelectedAnnotNum(), -1);

  Click(150, 625);
  Mouse(QEvent::MouseButtonDblClick, At(150, 625), Qt::NoModifier);
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("edit 0 10"));
  View->RenderVisibleNow();
  View->grab().toImage().save(OutPng(QStringLiteral("pageview-annot-selected.png")));
  // Sent to the view itself; Escape there drops the annotation selection.
  Key(View.get(), Qt::Key_Escape);
  EXPECT_EQ(View->SelectedAnnotNum(), -1);
}

struct TCursorCase {
  const char* Name;
  TfvTool Tool;
  double X, Y;  // PDF point hovered
  Qt::CursorShape Shape;
};

// The drawing tool keeps its cross even over a stamp, since it ignores what lies beneath. The
// movie shows the text cursor, as no media handler is set. An x of -20 lies left of the page's
// edge.
const TCursorCase kCursorCases[] = {
    {"SelectOverText", ntSelect, 150, 705, Qt::IBeamCursor},
    {"SelectOverLink", ntSelect, 150, 510, Qt::PointingHandCursor},
    {"SelectOverField", ntSelect, 150, 310, Qt::PointingHandCursor},
    {"SelectOverStamp", ntSelect, 150, 625, Qt::SizeAllCursor},
    {"SelectOverMovie", ntSelect, 325, 425, Qt::IBeamCursor},
    {"SelectBesideThePage", ntSelect, -20, 400, Qt::ArrowCursor},
    {"HandOverStamp", ntHand, 150, 625, Qt::SizeAllCursor},
    {"HandOverLink", ntHand, 150, 510, Qt::PointingHandCursor},
    {"RectKeepsTheCross", ntRect, 150, 625, Qt::CrossCursor},
};

class PageViewCursor : public PageViewTools, public testing::WithParamInterface<TCursorCase> {};

TEST_P(PageViewCursor, HoverShowsWhatAPressWouldDo)
{
  const TCursorCase& c = GetParam();
  View->SetTool(c.Tool);
  // A move without a press before it is a hover; the view updates its cursor while handling the
  // event.
  Mouse(QEvent::MouseMove, At(c.X, c.Y), Qt::NoModifier);
  EXPECT_EQ(View->cursor().shape(), c.Shape);
}

INSTANTIATE_TEST_SUITE_P(Cursors, PageViewCursor, testing::ValuesIn(kCursorCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(PageViewTools, CursorsOverHandlesAndWithCtrlPanning)
{
  Click(150, 625);  // the stamp, selected
  // The arrows follow the direction each handle moves in: the bottom-right corner takes the
  // falling diagonal and the top-right one the rising diagonal, while the middles of the top and
  // left edges take vertical and horizontal.
  Mouse(QEvent::MouseMove, At(200, 600) + QPointF(3, 3), Qt::NoModifier);
  EXPECT_EQ(View->cursor().shape(), Qt::SizeFDiagCursor);
  Mouse(QEvent::MouseMove, At(150, 650) + QPointF(0, -3), Qt::NoModifier);
  EXPECT_EQ(View->cursor().shape(), Qt::SizeVerCursor);
  Mouse(QEvent::MouseMove, At(200, 650) + QPointF(3, -3), Qt::NoModifier);
  EXPECT_EQ(View->cursor().shape(), Qt::SizeBDiagCursor);
  Mouse(QEvent::MouseMove, At(100, 625) + QPointF(-3, 0), Qt::NoModifier);
  EXPECT_EQ(View->cursor().shape(), Qt::SizeHorCursor);
  View->SetCtrlPans(true);
  // The point lies over text, where the select tool shows the text cursor; held Ctrl takes
  // precedence once Ctrl panning is on.
  Mouse(QEvent::MouseMove, At(150, 705), Qt::ControlModifier);
  EXPECT_EQ(View->cursor().shape(), Qt::PointingHandCursor);
}

// --- Links, media, fields ------------------------------------------------------------------------------

TEST_F(PageViewTools, InternalLinkNavigates)
{
  Click(150, 510);
  // The blank at the end is real: an internal link has no address, so the last part of the log
  // entry is empty.
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("link 1 400 "));
  EXPECT_EQ(View->CurrentPage(), 1);
  EXPECT_EQ(View->SelectedAnnotNum(), -1);  // links are never selected
}

TEST_F(PageViewTools, ExternalLinkAsksAndOnlyWebAddressesReachTheSystem)
{
  // Answers are queued before the click, because the question is asked and answered while the
  // click is being handled.
  FvScriptAnswer({QStringLiteral("nein")});
  Click(300, 510);
  EXPECT_TRUE(Opened.isEmpty());
  FvScriptAnswer({QStringLiteral("ja")});
  Click(300, 510);
  EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.org/")});
  // A file address is refused even after "yes" (the second answer closes the message).
  FvScriptAnswer({QStringLiteral("ja")});
  FvScriptAnswer({});
  Click(450, 510);
  // Still the one web address from before; the refused file address added nothing.
  EXPECT_EQ(Opened.size(), 1);
  EXPECT_EQ(FvScriptMessages().join(u'/'), QStringLiteral("Fehler: Nur Web- und E-Mail-Verknüpfungen werden geöffnet."));
  EXPECT_EQ(View->CurrentPage(), 0);
}

TEST_F(PageViewTools, ReadOnlyFieldIsPassedOverForTheLinkOnTop)
{
  // The point lies in both the read-only field and the link. The field cannot be edited, so it
  // must not swallow the click.
  Click(375, 310);
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("link 1 700 "));
}

TEST_F(PageViewTools, MediaGoesToItsHandler)
{
  View->OnMedia = [this](int32_t P, int32_t N) { Log << QStringLiteral("media %1 %2").arg(P).arg(N); };
  Click(325, 425);
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("media 0 15"));
  // With a handler set, the click goes there instead of selecting the movie as in kMoveCases.
  EXPECT_EQ(View->SelectedAnnotNum(), -1);
}

TEST_F(PageViewTools, CheckBoxAndRadioReportAToggle)
{
  Click(107, 257);
  Click(187, 257);
  // The check box reports its own name with no value. The radio button reports the name of its
  // group, and the value is the state name of the widget that was hit, here B at x 180 to 195.
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("field Ok '' 1|field Wahl 'B' 1"));
}

TEST_F(PageViewTools, TextFieldEditorReportsOnEnterAndWheelButNotEscape)
{
  Click(150, 310);
  // The pointer is used again after each edit: the view hides this editor when it finishes and
  // shows the same one for the next click.
  QLineEdit* editor = View->TestFieldEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_FALSE(editor->isHidden());
  EXPECT_EQ(editor->text(), QStringLiteral("Alt"));
  // The whole value is selected, so typing replaces it.
  EXPECT_EQ(editor->selectedText(), QStringLiteral("Alt"));
  EXPECT_EQ(View->EditField(), QStringLiteral("Name"));
  editor->setText(QStringLiteral("Neu"));
  Key(editor, Qt::Key_Return);
  EXPECT_TRUE(editor->isHidden());
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("field Name 'Neu' 0"));

  Log.clear();
  // The new value was only logged, not stored in the document, so the field can be opened again
  // from the same starting state.
  Click(150, 310);
  editor->setText(QStringLiteral("Weg"));
  Key(editor, Qt::Key_Escape);
  EXPECT_TRUE(Log.isEmpty());

  Click(150, 310);
  editor->setText(QStringLiteral("Rad"));
  // One notch down, sent to the view rather than to the editor. Scrolling would move the field
  // away from under its editor, so the edit is committed first.
  QWheelEvent wheel(QPointF(400, 400), View->mapToGlobal(QPointF(400, 400)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(View.get(), &wheel);
  EXPECT_TRUE(editor->isHidden());
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("field Name 'Rad' 0"));

  // A document change ends editing without a report.
  Log.clear();
  Click(150, 310);
  // After a change the field may no longer be the same, so the typed text is dropped instead of
  // reported.
  View->DocumentChanged();
  EXPECT_TRUE(editor->isHidden());
  EXPECT_TRUE(Log.isEmpty());
}

// --- The in-place text editor -----------------------------------------------------------------------

class PageViewTextEdit : public PageViewTools {
protected:
  // Sets the two recorders and opens the editor on page 0 with "Hallo". It can be called again
  // within a test once the previous edit has ended; the log is not cleared here.
  void Begin(float ASize = 12, const TpdfRect& ABox = TpdfRect{100, 600, 300, 650})
  {
    View->OnTextEdit = [this](int32_t P, const TpdfPoint&, const QString& T, float S, TpdfTextAlign A) {
      Log << QStringLiteral("text %1 '%2' %3 %4").arg(P).arg(T).arg(double(S)).arg(int(A));
    };
    // Fires at the end of every edit, kept or not, while the text report above comes only for a
    // commit that changed something.
    View->OnTextEditEnd = [this] { Log << QStringLiteral("end"); };
    View->BeginTextEdit(0, ABox, TpdfPoint{ABox.Left + 10, ABox.Top - 10}, QStringLiteral("Hallo"),
                        QStringLiteral("DejaVu Sans"), ASize, 0xFF000000, false, false);
  }
};

TEST_F(PageViewTextEdit, SizeStepsStopAtFourAnd144)
{
  Begin();
  // At one point a step, 12 reaches 4 after eight steps and the last two do nothing. The 200 steps
  // up likewise run past the 140 needed to reach 144.
  for (int i = 0; i < 10; ++i) View->TestTextBar(0);
  EXPECT_EQ(View->TextEditSize(), 4);
  for (int i = 0; i < 200; ++i) View->TestTextBar(1);
  EXPECT_EQ(View->TextEditSize(), 144);
}

TEST_F(PageViewTextEdit, CommitReportsOnlyChanges)
{
  Begin();
  ASSERT_TRUE(View->TextEditActive());
  ASSERT_TRUE(View->TestTextBarVisible());
  // A commit with text, size and alignment untouched sends no text report, so merely opening and
  // closing a block does not alter the document.
  View->EndTextEdit(true);
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("end"));
  EXPECT_FALSE(View->TestTextBarVisible());

  Log.clear();
  Begin();
  View->TestTextBar(3);  // centred
  View->EndTextEdit(true);
  View->EndTextEdit(true);  // a second end does nothing
  // The text is unchanged but the alignment went from 0 to 1, which alone counts as a change. The
  // report comes before the end, and the second EndTextEdit adds nothing.
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("text 0 'Hallo' 12 1|end"));

  Log.clear();
  Begin();
  View->TestTextEditor()->setPlainText(QStringLiteral("Hallo Welt"));
  Key(View->TestTextEditor(), Qt::Key_Escape);
  // Escape throws the typed text away: only the end is reported.
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("end"));

  Log.clear();
  Begin();
  View->TestTextEditor()->setPlainText(QStringLiteral("Neu"));
  Key(View->TestTextEditor(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("text 0 'Neu' 12 0|end"));

  // A press on the view commits.
  Log.clear();
  Begin();
  View->TestTextBar(1);
  // Far outside the block being edited, on an empty part of the page. The size step made 12 into
  // 13, so there is something to report.
  Click(400, 150);
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("text 0 'Hallo' 13 0|end"));
  EXPECT_TRUE(FvMeasureFontIsDefault());
}

TEST_F(PageViewTextEdit, FocusLeavingEitherEditorCommits)
{
  // A real window, so that the focus can move.
  QWidget top;
  // A second widget to take the focus; its parent top deletes it.
  auto* other = new QLineEdit(&top);
  View->setParent(&top);
  // Leaves 40 pixels above the view for the line edit, and the view keeps the 900 x 1200 size the
  // coordinates rely on.
  top.resize(900, 1240);
  View->setGeometry(0, 40, 900, 1200);
  top.show();
  QApplication::setActiveWindow(&top);
  // A window becomes active only through events from the platform, so they are processed until it
  // does, with a limit of 100 rounds against hanging.
  for (int i = 0; i < 100 && !top.isActiveWindow(); ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(top.isActiveWindow());

  Click(150, 310);
  ASSERT_TRUE(View->TestFieldEditor()->hasFocus());
  View->TestFieldEditor()->setText(QStringLiteral("Fokus"));
  other->setFocus(Qt::TabFocusReason);
  // Losing the focus commits and hides the field editor at once, without waiting for further
  // events.
  EXPECT_TRUE(View->TestFieldEditor()->isHidden());

  Begin();
  ASSERT_TRUE(View->TestTextEditor()->hasFocus());
  View->TestTextEditor()->setPlainText(QStringLiteral("Weg"));
  other->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(View->TextEditActive());
  EXPECT_EQ(Log.join(u'|'), QStringLiteral("field Name 'Fokus' 0|text 0 'Weg' 12 0|end"));
  // A parent deletes its children. The view belongs to the fixture's unique_ptr, so it has to
  // leave top before top goes out of scope, or it would be deleted twice.
  View->setParent(nullptr);
}

TEST_F(PageViewTextEdit, FormatBarButtonsAreWired)
{
  Begin();
  auto buttons = View->TestTextBarWidget()->findChildren<QToolButton*>();
  // The buttons are reached by position below, so adding or reordering one in the bar breaks this
  // test. The positions agree with TestTextBar: 0 smaller, 1 larger, 3 centred.
  ASSERT_EQ(buttons.size(), 6);
  buttons[4]->click();  // right
  EXPECT_EQ(View->TextEditAlign(), taRight);
  EXPECT_TRUE(buttons[4]->isChecked());
  // Choosing one alignment must release the others.
  EXPECT_FALSE(buttons[2]->isChecked());
  buttons[0]->click();
  EXPECT_EQ(View->TextEditSize(), 11);
  EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Schrift größer"));
  View->EndTextEdit(false);
}

TEST_F(PageViewTextEdit, EditorCoversTheBlockAtTheZoomAndTheBarAvoidsTheTop)
{
  View->SetZoom(2);
  const QPointF topLeft = At(100, 650);
  // Scrolls by the difference between where the block's corner is and where it should be, aiming
  // at (100, 300), so that there is room for the bar above the block.
  View->ScrollBy(topLeft.x() - 100, topLeft.y() - 300);
  View->RenderVisibleNow();
  Begin(10);
  QTextEdit* memo = View->TestTextEditor();
  // The font size is held in points for the screen, so it is turned into pixels through the view's
  // own resolution. A 10 point text at zoom 2 must then be 10 * 2 * 4 / 3, about 26.7 pixels high,
  // whatever that resolution is.
  const double px = memo->font().pointSizeF() * View->logicalDpiY() / 72.0;
  EXPECT_NEAR(px, 10 * 2 * 4.0 / 3.0, 0.05);
  // The editor starts four pixels left of and above the block. At is called afresh since the view
  // has scrolled.
  EXPECT_NEAR(memo->x(), At(100, 650).x() - 4, 1);
  EXPECT_NEAR(memo->y(), At(100, 650).y() - 4, 1);
  EXPECT_LT(View->TestTextBarWidget()->y(), memo->y());  // room above: the bar sits there
  View->grab().toImage().save(OutPng(QStringLiteral("pageview-text-editor.png")));
  View->EndTextEdit(false);

  // A block at the top of the view: the bar goes below the editor.
  View->SetZoom(1);
  View->GoToPage(0);
  // The block's top is 2 points below the page's top edge at 792, too close to the top of the view
  // for the bar to fit above.
  Begin(12, TpdfRect{100, 770, 300, 790});
  EXPECT_GT(View->TestTextBarWidget()->y(), View->TestTextEditor()->geometry().bottom());
  View->EndTextEdit(false);
}

// --- Search and selection against pdftotext --------------------------------------------------------------

QString PdfToText(const QString& APath, int32_t APage)
{
  // The tool counts pages from 1 and the view from 0, hence the added 1. The same number as first
  // and last page limits the output to one page, and the final dash sends it to standard output.
  const TFvToolResult run = FvTestRunTool(QStringLiteral("pdftotext"),
      {QStringLiteral("-f"), QString::number(APage + 1), QStringLiteral("-l"), QString::number(APage + 1),
       QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), APath, QStringLiteral("-")});
  EXPECT_EQ(run.ExitCode, 0) << run.Stderr.constData();
  return QString::fromUtf8(run.Stdout);
}

TEST(PageViewSearch, HitCountsMatchPdftotext)
{
  const QString path = FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs/tracemonkey.pdf");
  const QByteArray data = FvTestReadFile(path);
  if (data.isEmpty()) FV_TEST_MISSING("corpus missing");
  FV_REQUIRE_TOOL("pdftotext");
  TfvDocument doc;
  doc.LoadPdf(path, data, QString());
  TfvPageView view;
  view.resize(800, 1000);
  view.SetDocument(&doc);
  std::vector<QString> pages;
  // Read once before the word loop, so the tool runs once per page rather than once per page and
  // word.
  for (int32_t page = 0; page < doc.Pdf()->PageCount(); ++page) pages.push_back(PdfToText(path, page));
  for (const char* word : {"trace", "JavaScript", "loop", "compiler", "type", "LuaJIT", "Figure", "the"}) {
    const QString w = QString::fromLatin1(word);
    view.Search(w, true);
    std::vector<int> ours(pages.size(), 0), theirs(pages.size(), 0);
    for (const TfvSearchHit& hit : view.Hits()) ++ours[size_t(hit.PageIndex)];
    // QString::count is case-sensitive and also finds a word inside longer ones, such as "the" in
    // "then". The view's search has to count in the same way for the numbers to agree.
    for (size_t page = 0; page < pages.size(); ++page) theirs[page] = int(pages[page].count(w));
    // Comparing whole vectors checks each page; two errors on different pages cannot cancel out as
    // they could in a total.
    EXPECT_EQ(ours, theirs) << word;
  }
  // An empty word finds nothing and also clears the current hit left by the last word.
  EXPECT_EQ(view.Search(QString(), false), 0);
  EXPECT_EQ(view.HitIndex(), -1);
}

TEST(PageViewSearch, StepsThroughHitsFromTheCurrentPage)
{
  const QString path = FvTestCorpusDir() + QStringLiteral("/pdfjs-test-pdfs/tracemonkey.pdf");
  const QByteArray data = FvTestReadFile(path);
  if (data.isEmpty()) FV_TEST_MISSING("corpus missing");
  TfvDocument doc;
  doc.LoadPdf(path, data, QString());
  TfvPageView view;
  view.resize(800, 1000);
  view.SetDocument(&doc);
  view.SetZoom(1);
  // Must come before the search, which takes its first hit from the current page onwards.
  view.GoToPage(5);
  const int32_t n = view.Search(QStringLiteral("LuaJIT"), true);
  ASSERT_GT(n, 2);
  EXPECT_GE(view.Hits()[size_t(view.HitIndex())].PageIndex, 5);
  // The current hit is in view.
  const TfvSearchHit& hit = view.Hits()[size_t(view.HitIndex())];
  // A corner of the hit's first box, in view pixels; it has to lie within the view's height of
  // 1000.
  const QPointF p = view.PdfToView(hit.PageIndex, hit.Quads.front().P4);
  EXPECT_GE(p.y(), 0);
  EXPECT_LE(p.y(), 1000);
  // A hit already in view does not scroll.
  const QPointF at = view.TestScrollOffset();
  view.ShowHit(hit.PageIndex, hit.Quads);
  EXPECT_EQ(view.TestScrollOffset(), at);
  view.Search(QStringLiteral("LuaJIT"), true);
  view.RenderVisibleNow();
  view.SelectAllOnPage();
  view.grab().toImage().save(OutPng(QStringLiteral("pageview-search-selection.png")));
  const int32_t first = view.HitIndex();
  // As many steps forward as there are hits goes once round, past the last and back to the start.
  for (int32_t i = 0; i < n; ++i) view.SearchNext(false);
  EXPECT_EQ(view.HitIndex(), first);
  view.SearchNext(true);
  // One step back from the first hit wraps to the last. Adding n before the remainder keeps the
  // number from going negative: with first 0 and n 5 it gives 4.
  EXPECT_EQ(view.HitIndex(), (first + n - 1) % n);
  view.ClearSearch();
  EXPECT_EQ(view.HitCount(), 0);
}

}  // namespace

namespace {

// The words of a text, split at white space.
QStringList Words(const QString& AText)
{
  // Any run of blanks and line ends counts as one gap, and empty parts are skipped, so white space
  // at either end adds no empty word.
  return AText.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

struct TSelectCase {
  const char* Name;
  const char* File;  // below the corpus folder
};

const TSelectCase kSelectCases[] = {
    {"Intarsys", "/zugferd-corpus/ZUGFeRDv1/correct/Intarsys/ZUGFeRD_1p0_BASIC_Einfach.pdf"},
    {"Konik", "/zugferd-corpus/ZUGFeRDv1/correct/Konik/acme_invoice-42_ZUGFeRD.pdf"},
    {"Mustang", "/zugferd-corpus/ZUGFeRDv1/correct/Mustangproject/MustangGnuaccountingBeispielRE-20170509_505.pdf"},
    {"XRechnung", "/zugferd-corpus/XML-Rechnung/FX/XRECHNUNG_Einfach.pdf"},
    {"Hetzner", "/zugferd-corpus/unstructured/RE-E-974-Hetzner_2016-01-19_R0005532486.pdf"},
    {"FacturX", "/zugferd-corpus/ZUGFeRDv2/fail/FNFE-factur-x-examples/Facture_UE_BASIC.pdf"},
};

class PageViewSelectAll : public testing::TestWithParam<TSelectCase> {};

TEST_P(PageViewSelectAll, WordsOfEveryPageMatchPdftotext)
{
  const QString path = FvTestCorpusDir() + QString::fromUtf8(GetParam().File);
  const QByteArray data = FvTestReadFile(path);
  if (data.isEmpty()) FV_TEST_MISSING("corpus missing");
  FV_REQUIRE_TOOL("pdftotext");
  TfvDocument doc;
  doc.LoadPdf(path, data, QString());
  TfvPageView view;
  view.resize(800, 1000);
  view.SetDocument(&doc);
  for (int32_t page = 0; page < doc.Pdf()->PageCount(); ++page) {
    // SelectAllOnPage works on the current page, so the view has to be there first. The check that
    // follows keeps a failed jump from comparing the wrong page.
    view.GoToPage(page);
    ASSERT_EQ(view.CurrentPage(), page);
    view.SelectAllOnPage();
    // With -raw the tool keeps the order of the page's content instead of rebuilding the layout as
    // PdfToText does, and the selection is compared in that order.
    const TFvToolResult run = FvTestRunTool(QStringLiteral("pdftotext"),
        {QStringLiteral("-raw"), QStringLiteral("-f"), QString::number(page + 1), QStringLiteral("-l"),
         QString::number(page + 1), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    ASSERT_EQ(run.ExitCode, 0);
    // Joining the words with single blanks removes differences in spacing and line ends, but words
    // and their order must still match exactly. As standard strings, both sides print readably on
    // a failure.
    EXPECT_EQ(Words(view.SelectedText()).join(u' ').toStdString(),
              Words(QString::fromUtf8(run.Stdout)).join(u' ').toStdString())
        << page;
  }
}

INSTANTIATE_TEST_SUITE_P(Invoices, PageViewSelectAll, testing::ValuesIn(kSelectCases),
                         [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
