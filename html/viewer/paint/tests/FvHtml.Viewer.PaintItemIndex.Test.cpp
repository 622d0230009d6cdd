// The item index of the layer painter: its candidates never leave out an item that meets the
// rectangle and come in paint order; paints through it equal paints that look at every item, pixel
// for pixel, on the viewer's fixtures and a tall page, at several scroll positions and band sizes;
// a small rectangle of a tall page looks at few items; stale lists are indexed again.
#include "html/viewer/paint/FvHtml.Viewer.PaintItemIndex.h"

#include "html/layout/FvHtml.LayoutBuilder.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.LayerJson.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/viewer/paint/FvHtml.Viewer.ItemPainter.h"
#include "html/viewer/paint/FvHtml.Viewer.LayerPainter.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Two kinds of check run here: candidate lists are compared with a brute-force walk over the
// items, and whole paints are compared between two copies of one scene. In the paint checks one
// copy keeps its index while the other holds a default-constructed one, which leaves the painter
// to go through every item. Scenes come from HTML by way of layout, items and layers, or are put
// together by hand from rectangles. Painting changes the scene state and the host, so each copy
// goes through the same sequence of bands before results are compared.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Paints with the viewer's own item painters, without a viewport; counts the items painted.
class TIndexPaintHost : public IHtmlViewerPaintHost {
public:
  float Height = 600;
  bool EditableValue = false;
  bool Snapshot = false;
  // Painting, HasOverride and Override are plain storage for the painter, which sets and reads
  // them back through the interface. They outlive a single paint when a test reuses its host.
  bool Painting = false;
  bool HasOverride = false;
  QRectF Override;
  // Runs on over all paints of this host and is never reset, so two hosts can be compared only
  // after the same sequence of paints.
  int64_t Painted = 0;

  float ViewportControlHeight() const override { return Height; }
  bool Editable() const override { return EditableValue; }
  bool CaptureSnapshotMode() const override { return Snapshot; }
  QString EmbeddedStylesText() const override { return QString(); }
  const IHtmlSceneViewport* SceneViewport() const override { return nullptr; }
  bool PaintingLayerBitmap() const override { return Painting; }
  void SetPaintingLayerBitmap(bool AValue) override { Painting = AValue; }
  bool HasPaintVisibleRectOverride() const override { return HasOverride; }
  QRectF PaintVisibleRectOverride() const override { return Override; }
  void SetPaintVisibleRectOverride(bool AHas, const QRectF& ARect) override
  {
    HasOverride = AHas;
    Override = ARect;
  }
  // The call below needs its leading :: because inside the class the plain name finds this member,
  // which hides the free function. An item is counted before it is drawn, so it counts even when
  // it leaves no pixel behind.
  void PaintSceneItem(QPainter* ACanvas, const THtmlPaintItem& AItem) override
  {
    ++Painted;
    ::PaintSceneItem(nullptr, ACanvas, AItem);
  }
};

// The order matters: items are made from the blocks and the layout kernel, and layers from the
// finished state, so the kernel must be rebuilt before the items and the layers come last. The
// item index is ready on return, without a further call.
THtmlViewerSceneState BuildScene(const QString& AHtml, float AWidth)
{
  THtmlViewerSceneState state;
  state.Html = AHtml;
  state.Blocks = BuildHtmlLayout(state.Html, AWidth, 0, QString());
  RebuildLayoutKernel(state, AWidth);
  BuildSceneItems(state.Blocks, AWidth, true, nullptr, state.LayoutKernel, state.Items);
  BuildPaintLayers(state, false);
  return state;
}

// Rows ATop .. ATop + ARows of the document as fvhtml render paints a band: the visible part
// reaches 200 px beyond the rows.
QImage PaintRows(THtmlViewerSceneState& AState, TIndexPaintHost& AHost, int ATop, int ARows, int64_t* AExamined = nullptr)
{
  // The width of 800 matches the layout width that the callers pass to BuildScene.
  QImage image(800, ARows, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialized pixels; without the fill, two equal paints could differ
  // wherever nothing is drawn.
  image.fill(Qt::white);
  THtmlLayerPainter painter(AState, AHost);
  {
    // The inner block ends the QPainter before the image is returned, as a paint device must
    // outlive its active painter.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // With ATop 600 and ARows 97 the visible part is 400 to 897, and the offset of -600 puts
    // document row 600 on image row 0.
    painter.PaintLayersToCanvas(&p, QRectF(QPointF(-100000, ATop - 200), QPointF(100000, ATop + ARows + 200)),
                                QPointF(0, -ATop));
  }
  // Adds to the caller's total instead of setting it, so the caller starts it at zero and decides
  // whether it covers one frame or many.
  if (AExamined) *AExamined += painter.ItemsExamined();
  return image;
}

QString TallPage(int AParagraphs)
{
  QString body;
  for (int i = 0; i < AParagraphs; ++i) {
    body += QStringLiteral("<p>Absatz %1: lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit, sed do "
                           "eiusmod tempor incididunt ut labore et dolore magna aliqua.</p>")
                .arg(i);
    // The negative margin pulls the translucent box over the text before it, so a wrong paint
    // order shows in the pixels. With 400 paragraphs it follows paragraphs 40, 137, 234 and 331.
    if (i % 97 == 40)
      body += QStringLiteral("<div style=\"position:relative;z-index:2;opacity:0.6;background:#8cf;margin-top:-30px;"
                             "height:60px;width:300px\">ueber dem Text</div>");
    // With 400 paragraphs this follows 70, 201 and 332; a page of 50 paragraphs has no rotated
    // box.
    if (i % 131 == 70)
      body += QStringLiteral("<div style=\"transform:rotate(4deg);background:#fc8;width:200px;height:40px\">schief</div>");
  }
  return QStringLiteral("<html><body style=\"margin:8px;font-size:15px\">") + body + QStringLiteral("</body></html>");
}

// ---- Candidates against every item ----

struct TCandidateCase {
  const char* Name;
  std::vector<QRectF> Rects;
  std::vector<int32_t> Order;  // the layer's item indexes; empty: 0 .. n - 1
};

// Neighbours share an edge: at height 20, stripe 4 ends at 100 where stripe 5 begins. The edge
// values 100 and 400 of the candidate test therefore fall exactly on a boundary.
std::vector<QRectF> Stripes(int ACount, double AHeight)
{
  std::vector<QRectF> out;
  for (int i = 0; i < ACount; ++i) out.emplace_back(0, i * AHeight, 100, AHeight);
  return out;
}

// Position p holds item ACount - 1 - p, so tops fall while paint positions rise. Candidates found
// by their place on the page must still come out by position.
std::vector<int32_t> Reversed(int ACount)
{
  std::vector<int32_t> out;
  for (int i = ACount - 1; i >= 0; --i) out.push_back(i);
  return out;
}

// The first item spans 0 to 1000, as do the 50 stripes together. At 999 it still meets the
// rectangle although its top is far above, so looking only at tops near the rectangle would lose
// it.
std::vector<QRectF> WithTallFirst()
{
  std::vector<QRectF> out = Stripes(50, 20);
  out.insert(out.begin(), QRectF(0, 0, 800, 1000));
  return out;
}

std::vector<QRectF> Odd()
{
  std::vector<QRectF> out = Stripes(30, 10);
  out[3] = QRectF(0, kNaN, 10, 10);
  out[7] = QRectF(0, 100, 10, kNaN);
  out[11] = QRectF(0, 250, 10, -40);  // negative height
  out[13] = QRectF(0, 120, 0, 0);     // a point
  // The bottom is NaN here, since minus infinity plus infinity has no value.
  out[17] = QRectF(0, -kInf, 10, kInf);
  // Of the finite edges in the test only 1e13 lies beyond this item.
  out[19] = QRectF(0, 1e12, 10, 10);  // far away
  return out;
}

// InvalidIndexes has 20 items, so -1 and 40 point at nothing, and item 3 stands at positions 2 and
// 4. Candidates are positions in the layer's list, not item numbers, so both places must be
// reported when item 3 meets the rectangle.
const TCandidateCase kCandidateCases[] = {
    {"Empty", {}, {}},
    {"OneItem", {QRectF(0, 5, 10, 10)}, {}},
    {"SortedStripes", Stripes(100, 20), {}},
    {"ReversedOrder", Stripes(100, 20), Reversed(100)},
    {"TallItemFirst", WithTallFirst(), {}},
    {"OddRects", Odd(), {}},
    {"InvalidIndexes", Stripes(20, 20), {5, -1, 3, 40, 3, 19, 0}},
};

class PaintIndexCandidateTest : public testing::TestWithParam<TCandidateCase> {};

// Only omissions and wrong order fail. Candidates that do not meet the rectangle are allowed,
// since the index may be coarser than the exact overlap test.
TEST_P(PaintIndexCandidateTest, NoneMissingAndInPaintOrder)
{
  const TCandidateCase& c = GetParam();
  QList<THtmlPaintItem> items;
  for (const QRectF& r : c.Rects) {
    THtmlPaintItem item;
    item.Kind = mpiRule;
    item.Rect = r;
    items.append(item);
  }
  THtmlPaintLayer layer;
  // Without an explicit order the layer lists its items as they stand, so position and item number
  // agree.
  if (c.Order.empty())
    for (int i = 0; i < int(c.Rects.size()); ++i) layer.ItemIndexes.append(i);
  else
    for (const int32_t i : c.Order) layer.ItemIndexes.append(i);
  const QList<THtmlPaintLayer> layers{layer};
  const THtmlPaintItemIndex index = BuildPaintItemIndex(items, layers);
  ASSERT_TRUE(PaintItemIndexMatches(index, items, layers));
  // Each value serves as top and as bottom, which gives 169 pairs, including reversed ones such as
  // 400 to 3 and ones with NaN.
  const std::vector<double> edges{-kInf, -50, 0, 3, 10, 99.5, 100, 250, 400, 999, 1e13, kInf, kNaN};
  for (const double top : edges)
    for (const double bottom : edges) {
      // QRectF stores top and height and does not swap the corners, so a pair such as 400 to 3
      // keeps a height of -397.
      const QRectF visible(QPointF(-1000, top), QPointF(1000, bottom));
      for (const bool all : {false, true}) {
        const THtmlPaintIndexList& list = all ? index.AllItems : index.Layers[0];
        const qsizetype count = all ? items.size() : layer.ItemIndexes.size();
        std::vector<qsizetype> got;
        // The rectangle's own edges, as the painter passes them (an infinite top makes a NaN bottom).
        ForEachPaintIndexCandidate(list, visible.top(), visible.bottom(), [&](qsizetype p) { got.push_back(p); });
        // Strictly rising positions rule out a position reported twice, and the binary search
        // below needs the sorted order.
        for (size_t k = 1; k < got.size(); ++k) ASSERT_LT(got[k - 1], got[k]) << top << " " << bottom;
        for (qsizetype p = 0; p < count; ++p) {
          // In the list of all items a position is the item number itself; in a layer's list it
          // has to be looked up.
          const int32_t item = all ? int32_t(p) : layer.ItemIndexes[p];
          // Nothing is demanded for positions whose index is out of range, as there is no item to
          // compare with.
          if (item < 0 || item >= items.size()) continue;
          if (!RectsOverlap(ComputePaintItemBounds(items[item]), visible)) continue;
          ASSERT_TRUE(std::binary_search(got.begin(), got.end(), p))
              << "position " << p << " left out for " << top << " .. " << bottom << (all ? " (all items)" : "");
        }
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Viewer, PaintIndexCandidateTest, testing::ValuesIn(kCandidateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// A match goes by the storage of the lists, not by equal contents: equal copies with buffers of
// their own must be refused.
TEST(PaintIndex, ReplacedListsNoLongerMatch)
{
  QList<THtmlPaintItem> items(3);
  QList<THtmlPaintLayer> layers(1);
  layers[0].ItemIndexes = {0, 1, 2};
  const THtmlPaintItemIndex index = BuildPaintItemIndex(items, layers);
  EXPECT_TRUE(PaintItemIndexMatches(index, items, layers));
  QList<THtmlPaintItem> otherItems = items;
  // The copy still shares its buffer with the original; detaching gives it one of its own with the
  // same items.
  otherItems.detach();
  EXPECT_FALSE(PaintItemIndexMatches(index, otherItems, layers));
  QList<THtmlPaintLayer> otherLayers = layers;
  // Equal numbers in a newly made list, so only the storage differs.
  otherLayers[0].ItemIndexes = {0, 1, 2};
  EXPECT_FALSE(PaintItemIndexMatches(index, items, otherLayers));
  EXPECT_FALSE(PaintItemIndexMatches(index, items, {}));
  EXPECT_FALSE(PaintItemIndexMatches(THtmlPaintItemIndex(), items, layers));
}

// ---- Layer growth ----

struct TGrowCase {
  const char* Name;
  QRectF LayerBounds;
  std::vector<QRectF> Rects;
};
// No expected bounds are listed, because the paint without an index supplies them. WithinTolerance
// reaches from -0.4 to 100.4 across and to 100.3 down, while PastTheBottom ends at 130, 30 below
// the layer. The non-finite rectangle comes first in one case and last in another because growing
// step by step can depend on the order.
const TGrowCase kGrowCases[] = {
    {"Inside", QRectF(0, 0, 100, 100), {QRectF(10, 10, 20, 20), QRectF(50, 50, 50, 50)}},
    {"WithinTolerance", QRectF(0, 0, 100, 100), {QRectF(-0.4, 0, 100.8, 100.3)}},
    {"PastTheBottom", QRectF(0, 0, 100, 100), {QRectF(10, 10, 20, 20), QRectF(0, 90, 50, 40)}},
    {"EmptyLayer", QRectF(0, 0, 0, 0), {QRectF(20, 30, 10, 10), QRectF(5, 5, 1, 1)}},
    {"NonFiniteFirst", QRectF(0, 0, 100, 100), {QRectF(0, kNaN, 10, 10), QRectF(10, 10, 20, 20)}},
    {"NonFiniteLast", QRectF(0, 0, 100, 100), {QRectF(10, 10, 20, 20), QRectF(0, 0, kInf, 10)}},
    {"APointOutside", QRectF(0, 0, 100, 100), {QRectF(300, 300, 0, 0)}},
};

class PaintIndexGrowTest : public testing::TestWithParam<TGrowCase> {};

TEST_P(PaintIndexGrowTest, GrowsTheLayerAsEveryItemWould)
{
  THtmlViewerSceneState indexed;
  for (const QRectF& r : GetParam().Rects) {
    THtmlPaintItem item;
    item.Kind = mpiRule;
    item.Rect = r;
    indexed.Items.append(item);
  }
  THtmlPaintLayer layer;
  layer.Bounds = GetParam().LayerBounds;
  layer.ClipNodeIndex = -1;
  for (int i = 0; i < int(indexed.Items.size()); ++i) layer.ItemIndexes.append(i);
  indexed.PaintLayers = {layer};
  // Copied before the index is built, so this state keeps the default one.
  THtmlViewerSceneState plain = indexed;
  indexed.PaintItemIndex = BuildPaintItemIndex(indexed.Items, indexed.PaintLayers);
  for (THtmlViewerSceneState* state : {&indexed, &plain}) {
    // Cleared so that the flag compared at the end tells what the paint did to it.
    state->PaintLayers[0].Dirty = false;
    TIndexPaintHost host;
    host.EditableValue = true;
    PaintRows(*state, host, 0, 100);
  }
  const QRectF a = indexed.PaintLayers[0].Bounds, b = plain.PaintLayers[0].Bounds;
  // Compared as text: NaN edges compare unequal as numbers.
  EXPECT_EQ(QStringLiteral("%1 %2 %3 %4").arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height()).toStdString(),
            QStringLiteral("%1 %2 %3 %4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height()).toStdString());
  EXPECT_EQ(indexed.PaintLayers[0].Dirty, plain.PaintLayers[0].Dirty);
}

INSTANTIATE_TEST_SUITE_P(Viewer, PaintIndexGrowTest, testing::ValuesIn(kGrowCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- Paints with and without the index ----

struct TPaintMode {
  const char* Name;
  bool Editable;  // every layer painted directly
  bool Snapshot;  // whole layer bitmaps, no bands
};
const TPaintMode kModes[] = {{"Screen", false, false}, {"Snapshot", false, true}, {"Editable", true, false}};

struct TPageCase {
  const char* Name;
  const char* Fixture;  // under html/viewer/control/tests/fixtures; null: the tall page
};
const TPageCase kPages[] = {
    {"HelpText", "help-text.html"},
    {"HelpTable", "help-table.html"},
    {"HelpFloat", "help-float.html"},
    {"HelpBoxes", "help-boxes.html"},
    {"HelpTransforms", "help-transforms.html"},
    {"StackOrder", "stack-order.html"},
    {"StackZIndex", "stack-zindex.html"},
    {"StackNested", "stack-nested.html"},
    {"StackOpacity", "stack-opacity.html"},
    {"StackClipRadius", "stack-clip-radius.html"},
    {"StackFilters", "stack-filters.html"},
    {"TallPage", nullptr},
};

class PaintIndexPixelTest : public testing::TestWithParam<TPageCase> {};

TEST_P(PaintIndexPixelTest, EqualsThePaintOfEveryItem)
{
  QString html;
  if (const char* fixture = GetParam().Fixture) {
    QFile file(QStringLiteral(FV_SOURCE_DIR "/html/viewer/control/tests/fixtures/") + QLatin1String(fixture));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << fixture;
    html = QString::fromUtf8(file.readAll());
  } else {
    html = TallPage(400);
  }
  // Kept const because painting changes a state; every mode below starts from a copy of this
  // unpainted one.
  const THtmlViewerSceneState built = BuildScene(html, 800);
  ASSERT_TRUE(built.PaintItemIndex.Built);
  ASSERT_FALSE(built.Items.isEmpty());
  float height = 0;
  // Non-finite bottoms are passed over, since the height is converted to int below and bounds the
  // loop.
  for (const THtmlPaintItem& item : built.Items)
    if (std::isfinite(item.Rect.bottom())) height = std::max(height, float(item.Rect.bottom()));
  for (const TPaintMode& mode : kModes) {
    THtmlViewerSceneState indexed = built, plain = built;
    plain.PaintItemIndex = THtmlPaintItemIndex();
    TIndexPaintHost indexedHost, plainHost;
    for (TIndexPaintHost* host : {&indexedHost, &plainHost}) {
      host->EditableValue = mode.Editable;
      host->Snapshot = mode.Snapshot;
    }
    int64_t indexedExamined = 0, plainExamined = 0;
    // Taken from the copy before its first paint; an index built again would keep its bounds in
    // another buffer.
    const QRectF* const indexStorage = indexed.PaintItemIndex.Bounds.data();
    // Bands of several heights walked down the page, as scrolling and fvhtml render do.
    for (const int rows : {97, 600, 2500}) {
      indexedHost.Height = plainHost.Height = float(std::min(rows, 1200));
      // At a height of 7000, bands of 97 rows step by 1001 and give 8 tops from 0 to 7007, while
      // bands of 2500 step by their own height. The walk runs on past the end of the page, so
      // bands without content are compared too.
      for (int top = 0; top < int(height) + rows; top += std::max(rows, int(height) / 7 + 1)) {
        const QImage a = PaintRows(indexed, indexedHost, top, rows, &indexedExamined);
        const QImage b = PaintRows(plain, plainHost, top, rows, &plainExamined);
        ASSERT_TRUE(a == b) << mode.Name << " rows " << rows << " top " << top;
      }
    }
    // Finds items painted extra or left out where the pixels hide it, for example beneath an
    // opaque box.
    EXPECT_EQ(indexedHost.Painted, plainHost.Painted) << mode.Name;
    EXPECT_LE(indexedExamined, plainExamined) << mode.Name;
    // The lists were not replaced, so the index built with the layers served every paint.
    EXPECT_EQ(indexed.PaintItemIndex.Bounds.data(), indexStorage) << mode.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, PaintIndexPixelTest, testing::ValuesIn(kPages),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PaintIndex, ASmallRectangleOfATallPageLooksAtFewItems)
{
  const THtmlViewerSceneState built = BuildScene(TallPage(3000), 800);
  ASSERT_GT(built.Items.size(), 3000);
  for (const bool editable : {false, true}) {
    THtmlViewerSceneState indexed = built, plain = built;
    plain.PaintItemIndex = THtmlPaintItemIndex();
    TIndexPaintHost host;
    host.EditableValue = editable;
    int64_t withIndex = 0, without = 0;
    // A scroll frame in the middle of the page, after the first one.
    for (const int top : {60000, 60100}) {
      // Only the second frame is counted: it overlaps the first by 500 rows, and the totals start
      // again from zero.
      withIndex = without = 0;
      PaintRows(indexed, host, top, 600, &withIndex);
      PaintRows(plain, host, top, 600, &without);
    }
    // The casts match %lld on platforms where int64_t is not long long.
    std::printf("items looked at for one frame (%s): %lld with the index, %lld without\n",
                editable ? "editable" : "screen", static_cast<long long>(withIndex), static_cast<long long>(without));
    // Makes sure that the copy without an index really goes through the items; otherwise the ratio
    // below would compare two indexed paints.
    EXPECT_GT(without, int64_t(built.Items.size()) / 2) << editable;
    EXPECT_LT(withIndex, 200) << editable;
    EXPECT_LT(withIndex * 20, without) << editable;
  }
}

TEST(PaintIndex, ReplacedItemsAreIndexedAgain)
{
  THtmlViewerSceneState state = BuildScene(TallPage(50), 800);
  TIndexPaintHost host;
  // Layers are painted directly in this mode, so the second image is drawn from the replaced
  // items.
  host.EditableValue = true;
  const QImage before = PaintRows(state, host, 0, 300);
  // The same items in a list of their own, the first paragraph moved down by 100 px.
  QList<THtmlPaintItem> items = state.Items;
  items.detach();
  for (THtmlPaintItem& item : items) {
    // The text tokens carry positions of their own, so they move along with the rectangle of their
    // item.
    item.Rect.translate(0, 100);
    for (THtmlTextLayoutToken& t : item.TextTokens) t.Rect.translate(0, 100);
  }
  // The layers and the index stay as they were, so the index describes the old list until the next
  // paint builds it again.
  state.Items = items;
  const QImage after = PaintRows(state, host, 0, 300);
  EXPECT_TRUE(PaintItemIndexMatches(state.PaintItemIndex, state.Items, state.PaintLayers));
  // Rows 100 to 299 of the second image must show what rows 0 to 199 of the first did. Bounds kept
  // from the old list would be 100 px too high.
  EXPECT_EQ(after.copy(0, 100, 800, 200), before.copy(0, 0, 800, 200));
}

}  // namespace
