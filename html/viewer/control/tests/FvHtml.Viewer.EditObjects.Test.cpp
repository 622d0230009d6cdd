// Editable objects in the viewer: an image selected by a click and resized by each of its eight
// handles (aspect ratio kept, the opposite corner or edge centre fixed), moved by a drag onto text
// or nudged by arrow keys, and objects the host declares editable as a whole.
#include "html/viewer/control/tests/FvHtml.Viewer.EditHarness.h"

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.EditorImages.h"

#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The width and height attributes fix the picture at 100 x 50, so the layout does not depend on
// loading absent.png. Zero margins and a fixed 20 px line keep the geometry simple. The text on
// both sides of the image shows whether a move joins it to "abcd", and the second paragraph serves
// as a drop target.
const char* const kImageDoc =
    "<style>body{margin:0;font:16px/20px 'Liberation Sans'}p{margin:0}</style>"
    "<p>ab<img src='absent.png' width='100' height='50'>cd</p><p>second line of text</p>";

// One drag and its expected outcome. Name becomes part of the test's name, so it must be unique
// and hold only letters, digits or underscores.
struct THandleCase {
  const char* Name;
  THtmlImageResizeHandle Handle;
  // Pointer travel from the handle's own point. An edge handle follows only its own axis: Bottom
  // with {7, 25} grows the height to 75 and takes the width 150 from the ratio, ignoring the 7.
  // ShrinkStopsAtMinimum drags far past the opposite corner and must still end at 32 x 16.
  QPointF Drag;
  int Width, Height;
};

// The 100 x 50 image; every size keeps its 2:1 ratio.
const THandleCase kHandleCases[] = {
    {"TopLeft", hirhTopLeft, {-100, -50}, 200, 100},      {"Top", hirhTop, {0, -25}, 150, 75},
    {"TopRight", hirhTopRight, {100, -50}, 200, 100},     {"Right", hirhRight, {50, 0}, 150, 75},
    {"BottomRight", hirhBottomRight, {100, 50}, 200, 100}, {"Bottom", hirhBottom, {7, 25}, 150, 75},
    {"BottomLeft", hirhBottomLeft, {-100, 50}, 200, 100},  {"Left", hirhLeft, {-50, 3}, 150, 75},
    {"ShrinkStopsAtMinimum", hirhBottomRight, {-300, -300}, 32, 16},
};

// Where the handle's anchor (the fixed corner or edge centre) lies.
QPointF AnchorOf(const QRectF& R, THtmlImageResizeHandle H)
{
  // Indexed by the handle's enum value, so the entries must follow the enum's order: none first,
  // then clockwise from the top left corner. For example, hirhTop picks hirhBottom, whose point
  // must stay still while the top edge is dragged.
  static const THtmlImageResizeHandle kOpposite[] = {hirhNone,       hirhBottomRight, hirhBottom,
                                                     hirhBottomLeft, hirhLeft,        hirhTopLeft,
                                                     hirhTop,        hirhTopRight,    hirhRight};
  return ImageResizeHandlePoint(R, kOpposite[H]);
}

class ViewerImageResizeTest : public testing::TestWithParam<THandleCase> {};

// Splits the drag into press, move and release so that the state in between can be checked: the
// preview follows the move, while the host hears of the resize only through the single log entry
// compared after the release.
TEST_P(ViewerImageResizeTest, ByHandle)
{
  const THandleCase& C = GetParam();
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kImageDoc));
  const QRectF Image = FvEditImageRect(F.V);
  ASSERT_EQ(Image.size(), QSizeF(100, 50));
  // A drag of zero length acts as a click and selects the image, which the handle press below
  // builds on.
  FvEditDrag(F.V, Image.center(), Image.center());
  uint64_t Id = 0;
  QRectF Bounds;
  ASSERT_TRUE(F.V->TryGetSelectedObjectBounds(Id, Bounds));
  EXPECT_EQ(Bounds, Image);

  const QPointF From = ImageResizeHandlePoint(Image, C.Handle);
  FvEditMouse(F.V, QEvent::MouseButtonPress, From);
  ASSERT_TRUE(F.V->ObjectDragState().ResizeActive);
  EXPECT_EQ(F.V->ObjectDragState().ResizeHandle, C.Handle);
  FvEditMouse(F.V, QEvent::MouseMove, From + C.Drag);
  // Copied before the release, because the release ends the resize.
  const QRectF Preview = F.V->ObjectDragState().ResizePreviewBounds;
  EXPECT_NEAR(Preview.width(), C.Width, 0.01);
  EXPECT_NEAR(Preview.height(), C.Height, 0.01);
  // A corner handle keeps the opposite corner, an edge handle the centre of the opposite edge.
  // Dragging Right by 50 takes the height from 50 to 75, so the preview must grow 12.5 px both
  // upwards and downwards for the left edge's centre to stay put.
  const QPointF Fixed = AnchorOf(Image, C.Handle), Now = AnchorOf(Preview, C.Handle);
  EXPECT_NEAR(Now.x(), Fixed.x(), 0.01);
  EXPECT_NEAR(Now.y(), Fixed.y(), 0.01);
  FvEditMouse(F.V, QEvent::MouseButtonRelease, From + C.Drag);
  EXPECT_FALSE(F.V->ObjectDragState().ResizeActive);

  // Comparing the whole list also proves that the press and the move raised nothing by themselves.
  EXPECT_EQ(F.Host->Log(), QStringList{QStringLiteral("resize %1x%2 ok").arg(C.Width).arg(C.Height)});
  // The reloaded document shows the new size, and the image is selected again.
  EXPECT_EQ(FvEditImageRect(F.V).size(), QSizeF(C.Width, C.Height));
  EXPECT_TRUE(F.V->TryGetSelectedObjectBounds(Id, Bounds));
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewerImageResizeTest, testing::ValuesIn(kHandleCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ViewerImageObjects, ResizeToSameSizeRaisesNothing)
{
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kImageDoc));
  const QRectF Image = FvEditImageRect(F.V);
  FvEditDrag(F.V, Image.center(), Image.center());
  // The corner travels less than half a pixel on both axes, so in whole pixels the size is still
  // 100 x 50 and the host must not be asked for a change.
  FvEditDrag(F.V, Image.bottomRight(), Image.bottomRight() + QPointF(0.3, 0.2));
  EXPECT_TRUE(F.Host->Log().isEmpty());
}

TEST(ViewerImageObjects, DragOntoTextMovesTheImage)
{
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kImageDoc));
  const QRectF Image = FvEditImageRect(F.V);
  FvEditDrag(F.V, Image.center(), Image.center());
  // A press and release at one point raises nothing.
  FvEditDrag(F.V, Image.center(), Image.center());
  EXPECT_TRUE(F.Host->Log().isEmpty());
  // Onto the second paragraph, after "second ".
  F.V->EnsureSelectionTokens();
  // A null point stands for "word not found". A real target cannot be null here, as its x lies one
  // pixel inside the word.
  QPointF Target;
  // Aims just inside the left edge of "line", so that the drop position falls before the word and
  // not after it.
  for (const THtmlSelectableTextToken& T : F.V->SelectionTokens())
    if (T.Text.startsWith(u"line")) Target = QPointF(T.Rect.left() + 1, T.Rect.center().y());
  ASSERT_FALSE(Target.isNull());
  FvEditMouse(F.V, QEvent::MouseButtonPress, Image.center());
  // Half a pixel is still a click with a shaky hand: the press is held, but the move has not
  // begun.
  FvEditMouse(F.V, QEvent::MouseMove, Image.center() + QPointF(0.5, 0.5));
  EXPECT_FALSE(F.V->ObjectDragState().MoveMoved);
  FvEditMouse(F.V, QEvent::MouseMove, Target);
  EXPECT_TRUE(F.V->ObjectDragState().MoveTargetValid);
  // The preview is the original rectangle shifted by the whole way from the press point, not by
  // the step since the last mouse move.
  EXPECT_EQ(F.V->ObjectDragState().MovePreviewBounds, Image.translated(Target - Image.center()));
  FvEditMouse(F.V, QEvent::MouseButtonRelease, Target);
  ASSERT_EQ(F.Host->Log().size(), 1);
  EXPECT_TRUE(F.Host->Log()[0].endsWith(QStringLiteral("drop ok"))) << F.Host->Log()[0].toStdString();
  // The image adds no character to the shown text, so both paragraphs read as if it were gone; the
  // check on the HTML below proves where it went.
  EXPECT_EQ(FvEditShownText(F.V), QStringLiteral("abcd\nsecond line of text"));
  // The pattern leaves the tag's attributes open and pins only its place between "second " and
  // "line".
  EXPECT_TRUE(F.Host->Html().contains(QRegularExpression(QStringLiteral("<p>abcd</p><p>second <img[^>]*>line"))))
      << F.Host->Html().toStdString();
}

TEST(ViewerImageObjects, ArrowKeysNudge)
{
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kImageDoc));
  const QRectF Image = FvEditImageRect(F.V);
  FvEditDrag(F.V, Image.center(), Image.center());
  // With Shift an arrow moves by 10 px, without it by 1 px. The second key works only if the image
  // is still selected after the first move has been applied.
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{ShiftRight}{Down}")));
  EXPECT_EQ(F.Host->Log(), (QStringList{QStringLiteral("move 10,0 offset ok"), QStringLiteral("move 0,1 offset ok")}));
  // The log holds each step by itself, while the document adds them up to 10 and 1. The id from
  // the viewer is looked up in a fresh parse of the host's HTML, so both must number the nodes
  // alike.
  const std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(F.Host->Html());
  uint64_t Id = 0;
  QRectF Bounds;
  ASSERT_TRUE(F.V->TryGetSelectedObjectBounds(Id, Bounds));
  THtmlEditorObjectLayout Layout;
  ASSERT_TRUE(QueryImageObjectLayoutById(*Doc, Id, Layout));
  EXPECT_EQ(Layout.OffsetX, 10);
  EXPECT_EQ(Layout.OffsetY, 1);
  // Without a selected image the arrows move the caret again.
  F.V->ClearSelection();
  EXPECT_FALSE(F.V->TryNudgeSelectedImage(1, 0));
}

TEST(ViewerImageObjects, WholeObjectSelectedByItsBorderBand)
{
  TFvEditFixture F = FvEditOpen(QStringLiteral(
      "<style>body{margin:0;font:16px/20px 'Liberation Sans'}p{margin:0}</style><p>before</p>"
      "<div data-omb-object-kind='textbox' style='width:120px;height:60px;border:1px solid #000'>"
      "<p>box one</p><p>box two</p></div><p>after</p>"));
  // The object's paint items, framed together.
  QRectF Box;
  // Items of the paragraphs before and after resolve to no object and drop out. The rest are
  // united into one rectangle, which must equal the selection bounds checked further down.
  for (const THtmlPaintItem& Item : F.V->Scene().Items) {
    uint64_t Object = 0;
    if (F.V->TryResolveEditableObject(Item.SourceNodeId, Object)) Box = Box.isNull() ? Item.Rect : Box.united(Item.Rect);
  }
  ASSERT_FALSE(Box.isNull());
  // Both points lie at half height: Edge is 3 px from the left side, within the border band, and
  // Inside is 20 px in, beyond it.
  const QPointF Edge(Box.left() + 3, Box.center().y()), Inside(Box.left() + 20, Box.center().y());
  // With false only the border band selects the object, so a click inside is left to the text.
  // With true any point tried here inside the object will do.
  EXPECT_FALSE(F.V->TrySelectEditableObjectAt(Inside, false));
  EXPECT_EQ(F.V->SelectedObjectNodeId(), 0u);
  EXPECT_TRUE(F.V->TrySelectEditableObjectAt(Inside, true));
  EXPECT_NE(F.V->SelectedObjectNodeId(), 0u);
  // Drops the selection made from the inside, so that the next checks can only pass through the
  // border band.
  F.V->ClearSelection();
  EXPECT_TRUE(F.V->TrySelectEditableObjectAt(Edge, false));
  uint64_t Id = 0;
  QRectF Bounds;
  ASSERT_TRUE(F.V->TryGetSelectedObjectBounds(Id, Bounds));
  EXPECT_EQ(Bounds, Box);
  // Its handles resize it through the host.
  FvEditDrag(F.V, Bounds.bottomRight(), Bounds.bottomRight() + QPointF(Bounds.width(), Bounds.height()));
  // Only the count and the successful ending are checked, not the size in the entry.
  ASSERT_EQ(F.Host->Log().size(), 1);
  EXPECT_TRUE(F.Host->Log()[0].endsWith(QStringLiteral(" ok"))) << F.Host->Log()[0].toStdString();
}

// A viewer subclass as a host would write one: the viewport's object events reach its overrides.
class TObjectHookViewer : public THtmlViewer {
public:
  // One entry for each resize or move event, in order of arrival; the tests compare both the text
  // and the count.
  QStringList Calls;
  THtmlTextSourceRange LastTarget;
  // Off by default, so the viewer's own answer stands until a test turns the override on.
  bool ResolveObjects = false;

protected:
  // Records the request and leaves the document alone. The image therefore keeps its place and
  // size, and a test can go on using the rectangle it measured before the event.
  void DoImageResize(uint64_t ANodeId, int AWidthPx, int AHeightPx) override
  {
    Calls << QStringLiteral("resize %1 %2x%3").arg(ANodeId).arg(AWidthPx).arg(AHeightPx);
  }
  void DoImageMove(uint64_t ANodeId, const THtmlTextSourceRange& ATargetRange, float ADeltaX, float ADeltaY,
                   bool ATargetValid) override
  {
    Calls << QStringLiteral("move %1 %2,%3 %4")
                 .arg(ANodeId)
                 .arg(ADeltaX)
                 .arg(ADeltaY)
                 .arg(ATargetValid ? "valid" : "invalid");
    // Overwritten by every move, so it must be read before the next one.
    LastTarget = ATargetRange;
  }
  void DoResolveEditableObject(uint64_t ASourceNodeId, uint64_t& AObjectNodeId) override
  {
    THtmlViewer::DoResolveEditableObject(ASourceNodeId, AObjectNodeId);
    if (!ResolveObjects) return;
    // Parses the viewer's current HTML on each call. The answer is right only if this parse gives
    // the nodes the same ids as the scene that supplied ASourceNodeId.
    const std::unique_ptr<THtmlDomDocument> Doc = THtmlDomDocument::Parse(Html());
    AObjectNodeId = ResolveEditableObjectNodeId(*Doc, ASourceNodeId);
  }
};

void OpenEditable(THtmlViewer& AViewer, const QString& AHtml)
{
  AViewer.resize(400, 300);
  AViewer.show();
  AViewer.SetEditable(true);
  AViewer.LoadHtml(AHtml);
}

// Selects the image by a click and returns its node id and rectangle.
uint64_t SelectImage(THtmlViewerViewport* AV, QRectF& AImage)
{
  // Filled in even when the selection fails; the caller learns of that from a returned id of 0.
  AImage = FvEditImageRect(AV);
  FvEditDrag(AV, AImage.center(), AImage.center());
  uint64_t Id = 0;
  QRectF Bounds;
  return AV->TryGetSelectedObjectBounds(Id, Bounds) ? Id : 0;
}

TEST(ViewerObjectHooks, OverridesSeeHandleResizeDragMoveAndNudge)
{
  TObjectHookViewer Viewer;
  OpenEditable(Viewer, QString::fromUtf8(kImageDoc));
  THtmlViewerViewport* V = Viewer.Viewport();
  QRectF Image;
  const uint64_t Id = SelectImage(V, Image);
  ASSERT_NE(Id, 0u);
  ASSERT_EQ(Image.size(), QSizeF(100, 50));

  const QPointF Right = ImageResizeHandlePoint(Image, hirhRight);
  FvEditDrag(V, Right, Right + QPointF(50, 0));
  ASSERT_EQ(Viewer.Calls, QStringList{QStringLiteral("resize %1 150x75").arg(Id)});

  V->EnsureSelectionTokens();
  QPointF Target;
  for (const THtmlSelectableTextToken& T : V->SelectionTokens())
    if (T.Text.startsWith(u"line")) Target = QPointF(T.Rect.left() + 1, T.Rect.center().y());
  ASSERT_FALSE(Target.isNull());
  // Starts from the rectangle measured before the resize, which still holds because the override
  // did not apply the new size.
  FvEditDrag(V, Image.center(), Target);
  const QPointF Delta = Target - Image.center();
  ASSERT_EQ(Viewer.Calls.size(), 2);
  // The hook receives its deltas as float, so the expected values are narrowed the same way before
  // printing; otherwise the digits could differ.
  EXPECT_EQ(Viewer.Calls[1], QStringLiteral("move %1 %2,%3 valid").arg(Id).arg(float(Delta.x())).arg(float(Delta.y())));
  // The drop target is a caret position: a node other than the image, with start and end equal.
  EXPECT_NE(Viewer.LastTarget.StartNodeId, 0u);
  EXPECT_NE(Viewer.LastTarget.StartNodeId, Id);
  EXPECT_EQ(Viewer.LastTarget.StartNodeId, Viewer.LastTarget.EndNodeId);
  EXPECT_EQ(Viewer.LastTarget.StartTextOffset, Viewer.LastTarget.EndTextOffset);

  ASSERT_TRUE(FvEditRunScript(V, QStringLiteral("{ShiftRight}{Up}")));
  ASSERT_EQ(Viewer.Calls.size(), 4);
  // A nudge has no drop target. It passes just the offset, with up as negative y, and an empty
  // range that replaces the one left by the drag.
  EXPECT_EQ(Viewer.Calls[2], QStringLiteral("move %1 10,0 invalid").arg(Id));
  EXPECT_EQ(Viewer.Calls[3], QStringLiteral("move %1 0,-1 invalid").arg(Id));
  EXPECT_EQ(Viewer.LastTarget, THtmlTextSourceRange());
}

TEST(ViewerObjectHooks, WholeObjectsAreResolvedByTheViewer)
{
  const QString Html = QStringLiteral(
      "<style>body{margin:0;font:16px/20px 'Liberation Sans'}p{margin:0}</style><p>before</p>"
      "<div data-omb-object-kind='textbox' style='width:120px;height:60px;border:1px solid #000'>"
      "<p>box one</p><p>box two</p></div><p>after</p>");
  TObjectHookViewer Viewer;
  OpenEditable(Viewer, Html);
  THtmlViewerViewport* V = Viewer.Viewport();
  // The viewer itself declares no object; the override does.
  QRectF Box;
  // Switched on only to measure the box, then off to show that the same point selects nothing
  // without the override, even when the whole object may be hit.
  Viewer.ResolveObjects = true;
  for (const THtmlPaintItem& Item : V->Scene().Items) {
    uint64_t Object = 0;
    if (V->TryResolveEditableObject(Item.SourceNodeId, Object)) Box = Box.isNull() ? Item.Rect : Box.united(Item.Rect);
  }
  ASSERT_FALSE(Box.isNull());
  const QPointF Edge(Box.left() + 3, Box.center().y());
  Viewer.ResolveObjects = false;
  EXPECT_FALSE(V->TrySelectEditableObjectAt(Edge, true));
  Viewer.ResolveObjects = true;
  EXPECT_TRUE(V->TrySelectEditableObjectAt(Edge, false));
  EXPECT_NE(V->SelectedObjectNodeId(), 0u);
}

TEST(ViewerObjectHooks, HooksStayWithTheViewerAcrossAnExchange)
{
  TObjectHookViewer Shown, Prepared;
  OpenEditable(Shown, QStringLiteral("<p>old</p>"));
  OpenEditable(Prepared, QString::fromUtf8(kImageDoc));
  // Kept from before the exchange, to prove that the viewport object itself changes hands rather
  // than its content being copied.
  THtmlViewerViewport* const Moving = Prepared.Viewport();
  Shown.ExchangeViewportWith(&Prepared);
  ASSERT_EQ(Shown.Viewport(), Moving);

  // The document came over; its events now reach the viewer that shows it.
  QRectF Image;
  const uint64_t Id = SelectImage(Shown.Viewport(), Image);
  ASSERT_NE(Id, 0u);
  const QPointF Corner = ImageResizeHandlePoint(Image, hirhBottomRight);
  FvEditDrag(Shown.Viewport(), Corner, Corner + QPointF(100, 50));
  // The resize was only recorded, so the image is still selected and the arrow key nudges it.
  ASSERT_TRUE(FvEditRunScript(Shown.Viewport(), QStringLiteral("{Right}")));
  EXPECT_EQ(Shown.Calls,
            (QStringList{QStringLiteral("resize %1 200x100").arg(Id), QStringLiteral("move %1 1,0 invalid").arg(Id)}));
  EXPECT_TRUE(Prepared.Calls.isEmpty());

  // And the other way round.
  Prepared.LoadHtml(QString::fromUtf8(kImageDoc));
  // Prepared now owns the other viewport, so the image must be measured and selected anew; the
  // earlier rectangle is overwritten.
  const uint64_t Other = SelectImage(Prepared.Viewport(), Image);
  ASSERT_NE(Other, 0u);
  ASSERT_TRUE(FvEditRunScript(Prepared.Viewport(), QStringLiteral("{ShiftDown}")));
  EXPECT_EQ(Prepared.Calls, QStringList{QStringLiteral("move %1 0,10 invalid").arg(Other)});
  // Still the two calls from before, so the nudge in Prepared did not leak into Shown.
  EXPECT_EQ(Shown.Calls.size(), 2);
}

}  // namespace

namespace {

// The canvas as it paints itself; the pictures stay in the build tree for a person to look at.
QImage Picture(THtmlViewerViewport* AV, const char* AName)
{
  // A fixed opaque format lets the tests compare pixels directly with qRgb values.
  const QImage Shot = AV->Canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString Dir = QStringLiteral(FV_BINARY_DIR "/html-viewer-pictures/editing");
  QDir().mkpath(Dir);
  Shot.save(Dir + u'/' + QLatin1String(AName) + QStringLiteral(".png"));
  return Shot;
}

// Demanding little red rules out white, which has full blue as well; the wide limits leave room
// for shading at the edges.
bool IsFrameBlue(QRgb C) { return qBlue(C) > 180 && qRed(C) < 80; }

TEST(ViewerEditPictures, HandlesCaretAndPreedit)
{
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kImageDoc));
  QApplication::setActiveWindow(F.Viewer.get());
  F.V->ActivateTextInput();
  // The platform decides whether a window gets the focus, so its absence skips the test instead of
  // failing it.
  if (!F.V->Canvas()->hasFocus()) GTEST_SKIP() << "the platform gives no focus";
  const QRectF Image = FvEditImageRect(F.V);
  FvEditDrag(F.V, Image.center(), Image.center());
  const QImage Handles = Picture(F.V, "image-handles");
  // Every handle is a 7 px square with a blue edge around its centre point.
  for (int H = hirhTopLeft; H <= hirhLeft; ++H) {
    const QPoint C = ImageResizeHandlePoint(Image, THtmlImageResizeHandle(H)).toPoint();
    // The left edge lies 3.5 px from the centre, so rounding can put it in either of two columns.
    // The white centre checked next shows that the square is filled, not just outlined.
    EXPECT_TRUE(IsFrameBlue(Handles.pixel(C.x() - 3, C.y())) || IsFrameBlue(Handles.pixel(C.x() - 4, C.y()))) << H;
    EXPECT_EQ(Handles.pixel(C), qRgb(255, 255, 255)) << H;
  }
  // A resize drag shows its preview frame.
  FvEditMouse(F.V, QEvent::MouseButtonPress, Image.bottomRight());
  FvEditMouse(F.V, QEvent::MouseMove, Image.bottomRight() + QPointF(60, 30));
  const QImage Preview = Picture(F.V, "image-resize-preview");
  // Samples the preview's right edge 10 px above its lower corner, clear of the corner itself. The
  // line may fall on either side of the pixel boundary, hence the two columns.
  EXPECT_TRUE(IsFrameBlue(Preview.pixel(int(Image.right() + 60), int(Image.bottom() + 30 - 10))) ||
              IsFrameBlue(Preview.pixel(int(Image.right() + 60) - 1, int(Image.bottom() + 30 - 10))));
  FvEditMouse(F.V, QEvent::MouseButtonRelease, Image.bottomRight() + QPointF(60, 30));

  // The caret after "second", and an input method's preedit there.
  F.Host->Load(QString::fromUtf8(kImageDoc));
  F.V->ActivateTextInput();
  ASSERT_TRUE(FvEditRunScript(F.V, QStringLiteral("{Down}{CtrlRight}")));
  // Starts the blink cycle afresh so that the caret is in its visible phase when the picture is
  // taken.
  F.V->RestartCaretBlink();
  QRectF Caret;
  ASSERT_TRUE(TryGetCaretRect(F.V->SelectionTokens(), F.V->Selection(), Caret));
  const QImage WithCaret = Picture(F.V, "caret");
  EXPECT_LT(qGray(WithCaret.pixel(int(Caret.center().x()), int(Caret.center().y()))), 80);
  QInputMethodEvent Pre(QString::fromUtf8("\xE3\x81\x8B\xE3\x81\xAA"), {});
  // sendEvent delivers at once, so the preedit is in place before the next picture.
  QCoreApplication::sendEvent(F.V->Canvas(), &Pre);
  const QImage WithPreedit = Picture(F.V, "preedit");
  // The 1 px underline's row (bottom - 1 .. bottom, not antialiased).
  const int Y = int(Caret.bottom() - 0.5);
  EXPECT_LT(qGray(WithPreedit.pixel(int(Caret.left()) + 6, Y)), 80);
}

}  // namespace

namespace {

TEST(ViewerImageObjects, HandlesShowResizeCursors)
{
  TFvEditFixture F = FvEditOpen(QString::fromUtf8(kImageDoc));
  const QRectF Image = FvEditImageRect(F.V);
  FvEditDrag(F.V, Image.center(), Image.center());
  // Handles on the same diagonal share a cursor, as the top right and bottom left corners show.
  const std::pair<THtmlImageResizeHandle, Qt::CursorShape> kCursors[] = {
      {hirhTopLeft, Qt::SizeFDiagCursor}, {hirhTop, Qt::SizeVerCursor},   {hirhTopRight, Qt::SizeBDiagCursor},
      {hirhRight, Qt::SizeHorCursor},     {hirhBottomLeft, Qt::SizeBDiagCursor}};
  for (const auto& [Handle, Shape] : kCursors) {
    // No button is held, so this is plain hovering and cannot start or continue a drag.
    FvEditMouse(F.V, QEvent::MouseMove, ImageResizeHandlePoint(Image, Handle), Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(F.V->Canvas()->cursor().shape(), Shape) << Handle;
  }
}

}  // namespace
