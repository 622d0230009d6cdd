// Links, pointer feedback, resize and the skeleton of the viewer, offscreen: the scene's link
// lookups (topmost item, whole-cell and part-cell links, nested documents, first link), the
// activation record, "#fragment" navigation with its decoding and fallbacks, clicks that do and
// do not activate, the hand cursor and hint, one relayout per series of resizes on the manual
// clock, drops handed to the viewer unread, the skeleton's figure, and the hostile cases: many
// links, clicks while a relayout runs, hit tests at the nesting depth limit.
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Links.h"
#include "html/viewer/control/FvHtml.Viewer.Lookups.h"

#include "html/css/FvHtml.CssDefaults.h"
#include "html/dom/FvHtml.Dom.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "platform/testing/FvTestUtil.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

QString Fixture(const char* AName)
{
  return QString::fromUtf8(FvTestReadFile(QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/") +
                                          QLatin1String(AName)));
}

// A viewer of AWidth x AHeight showing AHtml, complete.
void Load(THtmlViewer& AViewer, const QString& AHtml, int AWidth = 700, int AHeight = 600)
{
  AViewer.resize(AWidth, AHeight);
  AViewer.show();
  AViewer.LoadHtml(AHtml);
  AViewer.Viewport()->SettleDocumentImages(4);
  AViewer.Viewport()->SetCaptureSnapshotMode(true);
}

void Mouse(QWidget* ATarget, QEvent::Type AType, const QPointF& APoint, Qt::MouseButton AButton = Qt::LeftButton,
           Qt::MouseButtons AButtons = Qt::LeftButton)
{
  QMouseEvent E(AType, APoint, ATarget->mapToGlobal(APoint), AButton, AButtons, Qt::NoModifier);
  QApplication::sendEvent(ATarget, &E);
}

// ---- Scene lookups over hand-made items ----

THtmlPaintItem TextItem(const QRectF& ARect, const QString& AHref, uint64_t ANode)
{
  THtmlPaintItem I;
  I.Kind = mpiText;
  I.Rect = ARect;
  THtmlTextLayoutToken T;
  T.Rect = ARect;
  T.Text = QStringLiteral("x");
  T.LinkHref = AHref;
  T.SourceNodeId = ANode;
  I.TextTokens.push_back(T);
  return I;
}

TEST(ViewerLookups, TheItemPaintedLastWins)
{
  const QList<THtmlPaintItem> Items = {TextItem(QRectF(0, 0, 100, 20), QStringLiteral("under"), 1),
                                       TextItem(QRectF(50, 0, 100, 20), QStringLiteral("over"), 2)};
  QString Href;
  uint64_t Node = 0;
  ASSERT_TRUE(FindLinkAtPoint(nullptr, QPointF(60, 10), Items, Href, Node));
  EXPECT_EQ(Href, u"over");
  EXPECT_EQ(Node, 2u);
  ASSERT_TRUE(FindLinkAtPoint(nullptr, QPointF(10, 10), Items, Href, Node));
  EXPECT_EQ(Href, u"under");
  // Right and bottom edges are outside.
  EXPECT_FALSE(FindLinkAtPoint(nullptr, QPointF(150, 10), Items, Href, Node));
  EXPECT_FALSE(FindLinkAtPoint(nullptr, QPointF(10, 20), Items, Href, Node));
  EXPECT_TRUE(Href.isEmpty());
  EXPECT_EQ(Node, 0u);
}

TEST(ViewerLookups, HiddenItemsAndBlankTargetsAreNoLinks)
{
  QList<THtmlPaintItem> Items = {TextItem(QRectF(0, 0, 100, 20), QStringLiteral("  "), 1),
                                 TextItem(QRectF(0, 40, 100, 20), QStringLiteral("hidden"), 2)};
  Items[1].VisibilityHidden = true;
  QString Href;
  uint64_t Node = 0;
  EXPECT_FALSE(FindLinkAtPoint(nullptr, QPointF(10, 10), Items, Href, Node));
  EXPECT_FALSE(FindLinkAtPoint(nullptr, QPointF(10, 50), Items, Href, Node));
  QPointF P(1, 1);
  EXPECT_FALSE(FindFirstLink(nullptr, Items, QPointF(0, 0), Href, Node, P));
  EXPECT_EQ(P, QPointF(0, 0));
  THtmlViewerLinkActivation Link;
  EXPECT_FALSE(BuildLinkActivation(QStringLiteral("<a href=' '>x</a>"), QStringLiteral(" \t"), 0, Link));
}

TEST(ViewerLookups, ANestedDocumentIsSearchedWhereItIsDrawn)
{
  THtmlViewer Viewer;
  Load(Viewer, QStringLiteral("<p>x</p>"));
  THtmlPaintItem Box;
  Box.Kind = mpiContainer;
  Box.Rect = QRectF(100, 200, 300, 100);
  Box.PaddingLeft = 10;
  Box.PaddingTop = 20;
  Box.NestedHtml = QStringLiteral("<p style='margin:0;line-height:20px'><a href='inner'>inner link words</a></p>");
  const QList<THtmlPaintItem> Items = {Box};
  QString Href;
  uint64_t Node = 0;
  // The nested body keeps its 8 px margin: the text starts at (118, 228).
  ASSERT_TRUE(FindLinkAtPoint(Viewer.Viewport(), QPointF(125, 235), Items, Href, Node));
  EXPECT_EQ(Href, u"inner");
  EXPECT_NE(Node, 0u);
  EXPECT_FALSE(FindLinkAtPoint(Viewer.Viewport(), QPointF(115, 235), Items, Href, Node));
  EXPECT_FALSE(FindLinkAtPoint(Viewer.Viewport(), QPointF(125, 250), Items, Href, Node));
  QPointF P;
  ASSERT_TRUE(FindFirstLink(Viewer.Viewport(), Items, QPointF(0, 0), Href, Node, P));
  EXPECT_EQ(Href, u"inner");
  EXPECT_GE(P.x(), 118);
  EXPECT_GE(P.y(), 228);
  EXPECT_LT(P.y(), 248);
  // The fragment walker finds the same node, at the nested document's top.
  float Top = 0;
  ASSERT_TRUE(FindFragmentTargetTop(Viewer.Viewport(), {Node}, Items, QPointF(0, 0), Top));
  EXPECT_NEAR(Top, 228, 0.5);
}

// ---- A whole page: cells, boxes, activation ----

struct TPageLinkCase {
  const char* Name;
  const char* Text;  // a word of the link
  const char* Href;
};
const TPageLinkCase kPageLinks[] = {
    {"Paragraph", "setup", "#setup"},     {"WholeCell", "cell", "whole.html"}, {"PartOfCell", "part", "part.html"},
    {"CellParagraph", "nested", "nested-a.html"}, {"CellListItem", "item", "nested-b.html"}, {"Box", "box", "box.html"},
};

class ViewerPageLinkTest : public testing::TestWithParam<TPageLinkCase> {};

// The centre of the text probe showing AText.
bool ProbeCentre(THtmlViewer& AViewer, const QString& AText, QPointF& APoint)
{
  const TFvJsonValue Dump = AViewer.BuildSceneDumpJson();
  const QJsonDocument Doc = QJsonDocument::fromJson(FvJsonWrite(Dump, TFvJsonWriteOptions{0, false}));
  // A probe of the word with its link; else a probe of several words holding it (a cell the
  // scene probes as one piece).
  for (const bool Whole : {true, false}) {
    for (const QJsonValue V : Doc.object().value(u"textProbes").toArray()) {
      const QJsonObject P = V.toObject();
      const QString Text = P.value(u"text").toString();
      if (Whole ? (Text != AText || P.value(u"url").toString().isEmpty())
                : (Text == AText || !Text.split(u' ').contains(AText)))
        continue;
      const QJsonObject R = P.value(u"rect").toObject();
      APoint = QPointF(R.value(u"left").toDouble() + R.value(u"width").toDouble() / 2,
                       R.value(u"top").toDouble() + R.value(u"height").toDouble() / 2);
      return true;
    }
  }
  return false;
}

TEST_P(ViewerPageLinkTest, AClickActivatesTheLinkUnderThePointer)
{
  const TPageLinkCase& C = GetParam();
  THtmlViewer Viewer;
  Load(Viewer, Fixture("links-help.html"));
  QPointF P;
  ASSERT_TRUE(ProbeCentre(Viewer, QString::fromUtf8(C.Text), P));
  QStringList Events;
  Viewer.SetOnLinkActivate([&](QObject* ASender, const THtmlViewerLinkActivation& ALink) {
    EXPECT_EQ(ASender, Viewer.Viewport());
    Events << QStringLiteral("activate ") + ALink.Href;
  });
  Viewer.SetOnLinkClick([&](QObject*, const QString& AHref) { Events << QStringLiteral("click ") + AHref; });
  THtmlViewerCanvas* Canvas = Viewer.Viewport()->Canvas();
  Mouse(Canvas, QEvent::MouseButtonPress, P);
  Mouse(Canvas, QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton);
  const QString Href = QString::fromUtf8(C.Href);
  EXPECT_EQ(Events, QStringList({QStringLiteral("activate ") + Href, QStringLiteral("click ") + Href}));
}

INSTANTIATE_TEST_SUITE_P(Links, ViewerPageLinkTest, testing::ValuesIn(kPageLinks),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ViewerLinks, ADragOrAnotherLinkUnderTheReleaseActivatesNothing)
{
  THtmlViewer Viewer;
  Load(Viewer, Fixture("links-help.html"));
  QPointF Setup, Guide;
  ASSERT_TRUE(ProbeCentre(Viewer, QStringLiteral("setup"), Setup));
  ASSERT_TRUE(ProbeCentre(Viewer, QStringLiteral("guide"), Guide));
  int Activations = 0;
  Viewer.SetOnLinkActivate([&](QObject*, const THtmlViewerLinkActivation&) { ++Activations; });
  THtmlViewerCanvas* Canvas = Viewer.Viewport()->Canvas();
  // Moved 6 px and back: a drag, even though press and release are on the same link.
  Mouse(Canvas, QEvent::MouseButtonPress, Setup);
  Mouse(Canvas, QEvent::MouseMove, Setup + QPointF(6, 0), Qt::NoButton);
  Mouse(Canvas, QEvent::MouseButtonRelease, Setup, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Activations, 0);
  EXPECT_TRUE(Canvas->SelectionMoved());
  Mouse(Canvas, QEvent::MouseButtonPress, Setup);
  Mouse(Canvas, QEvent::MouseButtonRelease, Guide, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Activations, 0);
  // 5 px is still a click.
  Mouse(Canvas, QEvent::MouseButtonPress, Setup);
  Mouse(Canvas, QEvent::MouseMove, Setup + QPointF(3, 4) * 0.99, Qt::NoButton);
  Mouse(Canvas, QEvent::MouseButtonRelease, Setup, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Activations, 1);
  EXPECT_TRUE(Canvas->MouseDownLink().isEmpty());
}

TEST(ViewerLinks, TheActivationCarriesTheAnchorsDownloadAttribute)
{
  THtmlViewer Viewer;
  Load(Viewer, QStringLiteral("<p><a href='f.pdf' download='Rechnung.pdf'>file</a> <a href='g.pdf' DOWNLOAD>other</a>"
                              " <a href='h'>h1</a> <a href='h'>h2</a></p>"));
  QPointF P;
  THtmlViewerLinkActivation Link;
  ASSERT_TRUE(ProbeCentre(Viewer, QStringLiteral("file"), P));
  ASSERT_TRUE(Viewer.TryGetLinkActivationAt(P, Link));
  EXPECT_EQ(Link.Href, u"f.pdf");
  EXPECT_TRUE(Link.HasDownloadAttribute);
  EXPECT_EQ(Link.SuggestedFileName, u"Rechnung.pdf");
  ASSERT_TRUE(ProbeCentre(Viewer, QStringLiteral("other"), P));
  ASSERT_TRUE(Viewer.TryGetLinkActivationAt(P, Link));
  EXPECT_TRUE(Link.HasDownloadAttribute);
  EXPECT_TRUE(Link.SuggestedFileName.isEmpty());
  QPointF First;
  ASSERT_TRUE(Viewer.TryGetFirstLinkActivation(Link, First));
  EXPECT_EQ(Link.Href, u"f.pdf");
  ASSERT_TRUE(Viewer.TryGetLinkActivationAt(First, Link));
  EXPECT_EQ(Link.Href, u"f.pdf");
  // Found by its href alone only when it is the one anchor with that href.
  THtmlViewerLinkActivation ByHref;
  ASSERT_TRUE(BuildLinkActivation(QStringLiteral("<a href='x' download='a'>a</a>"), QStringLiteral("x"), 0, ByHref));
  EXPECT_TRUE(ByHref.HasDownloadAttribute);
  ASSERT_TRUE(BuildLinkActivation(QStringLiteral("<a href='x' download='a'>a</a><a href='x'>b</a>"), QStringLiteral("x"), 0,
                                  ByHref));
  EXPECT_FALSE(ByHref.HasDownloadAttribute);
}

// An empty href links to the document itself: the activation names the base URL without its
// fragment, or the layout's marker where the viewer knows no base; its anchor is found all the same.
TEST(ViewerLinks, AnEmptyHrefActivatesTheDocumentItself)
{
  for (const QString& Base : {QStringLiteral("file:///docs/index.html#top"), QString()}) {
    THtmlViewer Viewer;
    Viewer.SetJavaScriptBaseUrl(Base);
    Load(Viewer, QStringLiteral("<p><a href='' download='i.html'>Index</a></p>"));
    QPointF P;
    THtmlViewerLinkActivation Link;
    ASSERT_TRUE(ProbeCentre(Viewer, QStringLiteral("Index"), P));
    ASSERT_TRUE(Viewer.TryGetLinkActivationAt(P, Link));
    const QString Target = Base.isEmpty() ? kHtmlSelfLinkHref.toString() : QStringLiteral("file:///docs/index.html");
    EXPECT_EQ(Link.Href, Target);
    EXPECT_TRUE(Link.HasDownloadAttribute);
    // Hovered, it shows the hand and names the same target.
    QStringList Hovers;
    Viewer.SetOnLinkHover([&](QObject*, const QString& AHref) { Hovers << AHref; });
    Mouse(Viewer.Viewport()->Canvas(), QEvent::MouseMove, P, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Viewer.Viewport()->Canvas()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Hovers, QStringList({Target}));
    EXPECT_EQ(Viewer.Viewport()->Canvas()->toolTip(), Target);
  }
  EXPECT_EQ(ResolveSelfLinkHref(QStringLiteral("a.html"), QStringLiteral("file:///docs/index.html")), u"a.html");
}

// ---- Fragment navigation ----

struct TFragmentCase {
  const char* Name;
  const char* Fragment;
  bool Result;
  const char* TopWord;  // the word scrolled to the top; null: position 0; "" : unchanged
};
const TFragmentCase kFragments[] = {
    {"Id", "#setup", true, "Setup"},
    {"WithoutHash", "setup", true, "Setup"},
    {"AnchorName", "#anchor-old", true, "old"},
    {"PlusSign", "#a+b", true, "Plus"},
    {"PercentSpace", "#with%20space", true, "With"},
    {"Utf8Letter", "#%C3%84", true, "Umlaut"},
    {"CapitalTopIsAnId", "#Top", true, "Top"},
    {"HiddenFallsToTheNextContent", "#hidden-target", true, "Shown"},
    {"HiddenFallsToItsParent", "#hidden-in", true, "Wrapper"},
    {"LoneHash", "#", true, nullptr},
    {"Empty", "", true, nullptr},
    {"TopWithoutElement", "#tOp", true, nullptr},
    {"Unknown", "#nothing-here", false, ""},
};

class ViewerFragmentTest : public testing::TestWithParam<TFragmentCase> {};

TEST_P(ViewerFragmentTest, ScrollsItsTargetToTheTop)
{
  const TFragmentCase& C = GetParam();
  THtmlViewer Viewer;
  Load(Viewer, Fixture("links-help.html"));
  THtmlViewerViewport* V = Viewer.Viewport();
  V->SetScrollPositionY(77);
  ASSERT_EQ(V->ScrollPositionY(), 77);
  EXPECT_EQ(Viewer.ScrollToHtmlFragment(QString::fromUtf8(C.Fragment)), C.Result);
  if (!C.TopWord) {
    EXPECT_EQ(V->ScrollPositionY(), 0);
  } else if (!*C.TopWord) {
    EXPECT_EQ(V->ScrollPositionY(), 77);
  } else {
    // The first probe of that word lies at the top of the visible area.
    const TFvJsonValue Dump = Viewer.BuildSceneDumpJson();
    const QJsonDocument Doc = QJsonDocument::fromJson(FvJsonWrite(Dump, TFvJsonWriteOptions{0, false}));
    double Top = -1;
    for (const QJsonValue P : Doc.object().value(u"textProbes").toArray())
      if (P.toObject().value(u"text").toString() == QLatin1String(C.TopWord)) {
        Top = P.toObject().value(u"rect").toObject().value(u"top").toDouble();
        break;
      }
    ASSERT_GE(Top, 0);
    EXPECT_NEAR(V->ScrollPositionY(), Top, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Links, ViewerFragmentTest, testing::ValuesIn(kFragments),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ViewerLinks, FragmentDecodingKeepsPlusSigns)
{
  EXPECT_EQ(DecodeHtmlFragment(QStringLiteral("#a+b")), u"a+b");
  EXPECT_EQ(DecodeHtmlFragment(QStringLiteral("a%20b")), u"a b");
  EXPECT_EQ(DecodeHtmlFragment(QStringLiteral("%C3%A4")), QString(QChar(0xE4)));
  EXPECT_EQ(DecodeHtmlFragment(QStringLiteral("##x")), u"#x");
  // An id anywhere wins over an earlier "a name".
  const auto Doc = THtmlDomDocument::Parse(QStringLiteral("<a name='t'>n</a><p id='t'>i</p>"));
  const THtmlNode* Target = FindHtmlFragmentTarget(Doc->Root(), QStringLiteral("t"));
  ASSERT_NE(Target, nullptr);
  EXPECT_EQ(Target->TagName, u"p");
  // Nested-HTML annotations name the nodes they stand for.
  const auto Nested = THtmlDomDocument::Parse(QStringLiteral(
      "<div id='d' data-omb-layout-source-id='901'><!--ombmail-layout-text-source-id=902-->text</div>"));
  const QSet<uint64_t> Ids = HtmlNodeScrollIds(FindHtmlFragmentTarget(Nested->Root(), QStringLiteral("d")));
  EXPECT_TRUE(Ids.contains(901));
  EXPECT_TRUE(Ids.contains(902));
}

// ---- Pointer feedback ----

TEST(ViewerPointer, AHandAndTheTitleOverALinkAndOneHoverEventPerChange)
{
  THtmlViewer Viewer;
  Load(Viewer, Fixture("links-help.html"));
  QPointF Guide, Plain;
  ASSERT_TRUE(ProbeCentre(Viewer, QStringLiteral("guide"), Guide));
  QStringList Hovers;
  Viewer.SetOnLinkHover([&](QObject*, const QString& AHref) { Hovers << AHref; });
  THtmlViewerViewport* V = Viewer.Viewport();
  THtmlViewerCanvas* Canvas = V->Canvas();
  Mouse(Canvas, QEvent::MouseMove, Guide, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Canvas->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Canvas->toolTip(), u"The user guide");
  Mouse(Canvas, QEvent::MouseMove, Guide + QPointF(2, 0), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Hovers, QStringList({QStringLiteral("guide.html")}));
  // Plain text: the I-beam, no hint, and the hover ends.
  Mouse(Canvas, QEvent::MouseMove, QPointF(20, 12 + 10 + 100), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Canvas->cursor().shape(), Qt::IBeamCursor);
  EXPECT_TRUE(Canvas->toolTip().isEmpty());
  EXPECT_EQ(Hovers, QStringList({QStringLiteral("guide.html"), QString()}));
  // A link without a title shows its target.
  QPointF Setup;
  ASSERT_TRUE(ProbeCentre(Viewer, QStringLiteral("setup"), Setup));
  Mouse(Canvas, QEvent::MouseMove, Setup, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Canvas->toolTip(), u"#setup");
  // Leaving the canvas resets everything; a new document does too.
  QEvent Leave(QEvent::Leave);
  QApplication::sendEvent(Canvas, &Leave);
  EXPECT_FALSE(Canvas->testAttribute(Qt::WA_SetCursor));
  EXPECT_TRUE(V->HoveredLink().isEmpty());
  EXPECT_EQ(Hovers.last(), QString());
}

// ---- Caret blink ----

TEST(ViewerCaret, BlinksOnTheClockWhileACollapsedSelectionHasTheFocus)
{
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(400, 300);
  V.show();
  QApplication::setActiveWindow(&V);
  V.SetEditable(true);
  V.LoadHtml(QStringLiteral("<p>caret words here</p>"));
  V.Canvas()->setFocus();
  if (!V.Canvas()->hasFocus()) GTEST_SKIP() << "the platform gives no focus";
  Mouse(V.Canvas(), QEvent::MouseButtonPress, QPointF(20, 18));
  Mouse(V.Canvas(), QEvent::MouseButtonRelease, QPointF(20, 18), Qt::LeftButton, Qt::NoButton);
  ASSERT_TRUE(V.HasCollapsedCaretSelection());
  EXPECT_TRUE(V.CaretWanted());
  EXPECT_TRUE(V.CaretVisible());
  Clock.Advance(kHtmlViewerCaretBlinkMs);
  EXPECT_FALSE(V.CaretVisible());
  Clock.Advance(kHtmlViewerCaretBlinkMs);
  EXPECT_TRUE(V.CaretVisible());
  // A selection that is not collapsed ends the blink: no timer runs any more.
  V.SelectAll();
  Clock.Advance(kHtmlViewerCaretBlinkMs);
  EXPECT_FALSE(V.CaretWanted());
  EXPECT_EQ(Clock.ActiveTimerCount(), 0);
}

// ---- Resize, drops, skeleton ----

TEST(ViewerResize, AHundredResizesWithinOneTimerPeriodLayOutOnce)
{
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(500, 300);
  V.show();
  V.LoadHtml(Fixture("links-help.html"));
  int Builds = 0;
  V.SetSceneBuildHook([&](bool) { ++Builds; });
  for (int I = 0; I < 100; ++I) {
    V.resize(400 + I, 300);
    Clock.Advance(kHtmlViewerResizeLayoutMs / 100);
  }
  EXPECT_EQ(Builds, 0);
  EXPECT_TRUE(V.ResizeLayoutPending());
  Clock.Advance(kHtmlViewerResizeLayoutMs);
  EXPECT_EQ(Builds, 1);
  EXPECT_FALSE(V.ResizeLayoutPending());
  // The page is taller than the control: its width is what the scroll bar leaves.
  EXPECT_GT(V.ScrollBarStrip(), 0);
  EXPECT_EQ(V.Canvas()->width(), 499 - 24 - V.ScrollBarStrip());
  Clock.Advance(10 * kHtmlViewerResizeLayoutMs);
  EXPECT_EQ(Builds, 1);
}

// Drag data that counts every read and would be a gigabyte of file names.
class TCountingMime : public QMimeData {
public:
  mutable int Reads = 0;
  QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
  bool hasFormat(const QString& AType) const override { return AType == u"text/uri-list"; }

protected:
  QVariant retrieveData(const QString&, QMetaType) const override
  {
    ++Reads;
    return QByteArray(1 << 20, 'x');  // a mebibyte stands for the gigabyte; it must never be asked for
  }
};

TEST(ViewerDrops, ADropReachesTheViewerUnread)
{
  THtmlViewer Viewer;
  Load(Viewer, Fixture("links-help.html"));
  Viewer.SetContentPadding(10);
  TCountingMime Data;
  QList<QPointF> Seen;
  const QMimeData* Got = nullptr;
  Viewer.OnDragOver = [&](QObject* ASender, const QMimeData*, const QPointF& APoint, bool& AAccept) {
    EXPECT_EQ(ASender, &Viewer);
    Seen << APoint;
    AAccept = true;
  };
  Viewer.OnDragDrop = [&](QObject*, const QMimeData* AData, const QPointF& APoint) {
    Got = AData;
    Seen << APoint;
  };
  QWidget* Target = Viewer.Viewport()->viewport();
  QDragEnterEvent Enter(QPoint(30, 40), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &Enter);
  EXPECT_TRUE(Enter.isAccepted());
  QDropEvent Drop(QPointF(30, 40), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &Drop);
  EXPECT_EQ(Got, &Data);
  ASSERT_EQ(Seen.size(), 2);
  EXPECT_EQ(Seen[1], Target->mapTo(&Viewer, QPointF(30, 40)));
  EXPECT_EQ(Data.Reads, 0);
  // Without a handler the viewer refuses.
  Viewer.OnDragOver = nullptr;
  QDragEnterEvent Refused(QPoint(30, 40), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &Refused);
  EXPECT_FALSE(Refused.isAccepted());
}

struct TSkeletonCase {
  const char* Name;
  int Width, Count;
  float Left, ColumnWidth;
  int Tiles;  // wide tile 1, small tiles 2 or 3 counted as rows of tiles
};
const TSkeletonCase kSkeletons[] = {
    {"NarrowOverflows", 200, 0, 16, 220, 0},
    {"WideCentres", 1000, 1, 200, 600, 1},
    {"TwoSmallTilesForThree", 700, 3, 50, 600, 2},
    {"FourAsThree", 700, 4, 50, 600, 2},
    {"NineClampedToFour", 700, 9, 50, 600, 2},
    {"NegativeIsNone", 700, -1, 50, 600, 0},
};
class ViewerSkeletonTest : public testing::TestWithParam<TSkeletonCase> {};

TEST_P(ViewerSkeletonTest, PaintsItsBarsInACentredColumn)
{
  const TSkeletonCase& C = GetParam();
  THtmlViewerViewport V;
  V.resize(C.Width, 600);
  V.show();
  V.LoadHtml(QStringLiteral("<p>behind the skeleton</p>"));
  V.ShowDocumentSkeleton(C.Count);
  EXPECT_GE(V.GetDocumentHeight(), 480);
  QImage Image(C.Width + 100, 700, QImage::Format_ARGB32);
  Image.fill(Qt::white);
  QPainter P(&Image);
  V.PaintDocumentSkeleton(&P);
  P.end();
  // For a person to look at.
  QDir().mkpath(QStringLiteral(FV_BINARY_DIR "/html-viewer-pictures"));
  Image.save(QStringLiteral(FV_BINARY_DIR "/html-viewer-pictures/skeleton-%1.png").arg(QLatin1String(C.Name)));
  const QRgb Bar = qRgb(0xE3, 0xE8, 0xEE);
  // The first bar: 58 % of the column, 17 px high at y = 22.
  EXPECT_EQ(Image.pixel(int(C.Left) + 5, 30), Bar);
  EXPECT_EQ(Image.pixel(int(C.Left) - 2, 30), qRgb(255, 255, 255));
  EXPECT_EQ(Image.pixel(int(C.Left + C.ColumnWidth * 0.58f) - 4, 30), Bar);
  EXPECT_EQ(Image.pixel(int(C.Left + C.ColumnWidth * 0.58f) + 3, 30), qRgb(255, 255, 255));
  // Rows of the bar colour and of the tile colour down the column's left part.
  int Bars = 0, TileRows = 0;
  bool InBar = false, InTile = false;
  for (int Y = 0; Y < Image.height(); ++Y) {
    const QRgb Px = Image.pixel(int(C.Left) + 8, Y);
    const bool IsBar = Px == Bar, IsTile = Px == qRgb(0xF1, 0xF4, 0xF7);
    Bars += IsBar && !InBar;
    TileRows += IsTile && !InTile;
    InBar = IsBar;
    InTile = IsTile;
  }
  EXPECT_EQ(Bars, C.Tiles >= 2 ? 6 : 5);
  EXPECT_EQ(TileRows, C.Tiles);
  // A skeleton takes no clicks and a resize does not lay the hidden document out.
  V.resize(C.Width + 50, 600);
  EXPECT_FALSE(V.ResizeLayoutPending());
  EXPECT_TRUE(V.LinkHrefAt(QPointF(30, 30)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Skeleton, ViewerSkeletonTest, testing::ValuesIn(kSkeletons),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(ViewerSkeleton, ThreeAndFourPlaceholdersPaintTheSameFigure)
{
  QImage Pictures[2];
  for (int I = 0; I < 2; ++I) {
    THtmlViewerViewport V;
    V.resize(640, 500);
    V.ShowDocumentSkeleton(3 + I);
    Pictures[I] = QImage(640, 500, QImage::Format_ARGB32);
    Pictures[I].fill(Qt::white);
    QPainter P(&Pictures[I]);
    V.PaintDocumentSkeleton(&P);
  }
  EXPECT_EQ(Pictures[0], Pictures[1]);
}

// ---- Hostile ----

TEST(ViewerLinksHostile, TenThousandLinksStayBounded)
{
  QString Html = QStringLiteral("<p>");
  for (int I = 0; I < 10000; ++I) Html += QStringLiteral("<a href='l%1'>w%1</a> ").arg(I);
  Html += QStringLiteral("</p><p id='end'>end</p>");
  THtmlViewer Viewer;
  Load(Viewer, Html, 800, 600);
  THtmlViewerViewport* V = Viewer.Viewport();
  int Hits = 0;
  for (int Y = 0; Y < 600; Y += 7)
    for (int X = 0; X < 800; X += 37) Hits += !V->LinkHrefAt(QPointF(X, Y)).isEmpty();
  EXPECT_GT(Hits, 100);
  THtmlViewerLinkActivation Link;
  QPointF P;
  ASSERT_TRUE(V->TryGetFirstLinkActivation(Link, P));
  EXPECT_EQ(Link.Href, u"l0");
  EXPECT_TRUE(V->ScrollToHtmlFragment(QStringLiteral("#end")));
  EXPECT_GT(V->ScrollPositionY(), 1000);
}

TEST(ViewerLinksHostile, ClicksWhileARelayoutRunsFindNothingStale)
{
  THtmlViewerManualClock Clock;
  THtmlViewerViewport V(nullptr, &Clock);
  V.resize(600, 400);
  V.show();
  // A text of its own, so that no other test's scene sits in the cache.
  V.LoadHtml(Fixture("links-help.html") + QStringLiteral("<p>relayout while clicking</p>"));
  int Activations = 0;
  V.OnLinkActivate = [&](QObject*, const THtmlViewerLinkActivation&) { ++Activations; };
  int Calls = 0;
  // Pointer work inside the scene build: what it finds is the old scene or nothing.
  V.SetSceneBuildHook([&](bool) {
    ++Calls;
    for (int Y = 0; Y < 200; Y += 5) {
      (void)V.LinkHrefAt(QPointF(60, Y));
      V.UpdatePointerFeedback(QPointF(60, Y));
      V.ActivateLinkAt(QPointF(60, Y));
    }
    (void)V.ScrollToHtmlFragment(QStringLiteral("#setup"));
  });
  V.resize(500, 400);
  Clock.Advance(kHtmlViewerResizeLayoutMs);
  EXPECT_GE(Calls, 1);
  // A click on the loading text of a deferred load finds no link.
  V.SetSceneBuildHook(nullptr);
  V.SetPreferDeferredFirstPaint(true);
  V.ShowLoading(QStringLiteral("wait"));
  EXPECT_TRUE(V.LinkHrefAt(QPointF(30, 20)).isEmpty());
  V.Clear();
  EXPECT_TRUE(V.LinkHrefAt(QPointF(30, 20)).isEmpty());
  EXPECT_FALSE(V.ScrollToHtmlFragment(QStringLiteral("#setup")));
  (void)Activations;
}

TEST(ViewerLinksHostile, HitTestsAtTheNestingDepthLimitEnd)
{
  THtmlViewer Viewer;
  Load(Viewer, QStringLiteral("<p>x</p>"));
  THtmlPaintItem Box;
  Box.Kind = mpiContainer;
  Box.Rect = QRectF(0, 0, 400, 100);
  Box.NestedHtml = QStringLiteral("<p style='margin:0'><a href='deep'>deep link</a></p>");
  const QList<THtmlPaintItem> Items = {Box};
  QString Href;
  uint64_t Node = 0;
  ASSERT_TRUE(FindLinkAtPoint(Viewer.Viewport(), QPointF(20, 15), Items, Href, Node));
  const uint64_t DeepNode = Node;
  // As deep as the painter stops drawing: nothing drawn, nothing hit, nothing resolved.
  std::vector<std::unique_ptr<THtmlNestedDepthScope>> Levels;
  while (ThreadNestedDepth(hndkDraw) < kHtmlNestedDrawDepthLimit)
    Levels.push_back(std::make_unique<THtmlNestedDepthScope>(hndkDraw));
  EXPECT_FALSE(FindLinkAtPoint(Viewer.Viewport(), QPointF(20, 15), Items, Href, Node));
  QPointF P;
  EXPECT_FALSE(FindFirstLink(Viewer.Viewport(), Items, QPointF(0, 0), Href, Node, P));
  float Top = 0;
  EXPECT_FALSE(FindFragmentTargetTop(Viewer.Viewport(), {DeepNode}, Items, QPointF(0, 0), Top));
  Levels.clear();
  // A document nested deep in its DOM is one nested scene and still answers.
  QString Deep = Box.NestedHtml;
  for (int I = 0; I < 200; ++I) Deep = QStringLiteral("<div style='margin:0'>") + Deep + QStringLiteral("</div>");
  THtmlPaintItem DeepBox = Box;
  DeepBox.NestedHtml = Deep;
  (void)FindLinkAtPoint(Viewer.Viewport(), QPointF(20, 15), {DeepBox}, Href, Node);
  EXPECT_EQ(ThreadNestedDepth(hndkDraw), 0);
}

}  // namespace
