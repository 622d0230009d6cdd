// Flex item boxes of generated containers with fixed-size items, judged by npm yoga-layout and by
// headless Chromium (getBoundingClientRect relative to the container's content box). Rows where
// the kernel follows CSS must match both within 1 px; the kernel's intended differences are
// printed with their measured gap.
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>
#include <QJsonArray>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// One flex item in a form that CssOf, YogaOf and Ours each translate for their own engine. Box
// relies on Width and Height being the first two fields.
struct TFlexItemSpec {
  float Width = 0, Height = 40;  // 0: none
  float Basis = -1;              // -1: auto
  // The page and the yoga script look at this only while Basis is negative.
  float BasisPercent = 0;
  float Grow = 0, Shrink = 1;
  float Mt = 0, Mr = 0, Mb = 0, Ml = 0;
  int Order = 0;
  // Kept as an int because 0 is a real alignment, stretch, and could not stand for none.
  int AlignSelf = -1;  // a THtmlFlexAlignItemsKind, -1 for none
};

// The rows in Cases fill this by position, so a new field belongs at the end or every row has to
// change.
struct TFlexCase {
  const char* Name;
  bool Column = false;
  bool Wrap = false;
  float Width = 400, Height = 0;  // Height 0: auto
  float Gap = 0;
  THtmlFlexJustifyKind Justify = mfjStart;
  THtmlFlexAlignItemsKind Align = mfaStart;
  std::vector<TFlexItemSpec> Items;
  // Null holds the row to 1 px against both judges. A text lifts that check and is printed with
  // the largest gap instead.
  const char* Difference = nullptr;
};

TFlexItemSpec Box(float W, float H) { return TFlexItemSpec{W, H}; }
// Takes the sides in CSS order: top, right, bottom, left.
TFlexItemSpec Margins(TFlexItemSpec S, float T, float R, float B, float L)
{
  S.Mt = T, S.Mr = R, S.Mb = B, S.Ml = L;
  return S;
}
// Sets all three flex values at once; leaving out Basis puts it back to auto.
TFlexItemSpec Flex(TFlexItemSpec S, float G, float Sh, float Basis = -1)
{
  S.Grow = G, S.Shrink = Sh, S.Basis = Basis;
  return S;
}
TFlexItemSpec Self(TFlexItemSpec S, THtmlFlexAlignItemsKind A)
{
  S.AlignSelf = A;
  return S;
}
TFlexItemSpec Ordered(TFlexItemSpec S, int O)
{
  S.Order = O;
  return S;
}

// A row's position in this list becomes its number in the element ids, c0, c1 and so on, by which
// the results of the three engines are paired. The list is built once, on first use.
const std::vector<TFlexCase>& Cases()
{
  static const std::vector<TFlexCase> kCases = [] {
    std::vector<TFlexCase> c;
    c.push_back({"RowStart", false, false, 400, 0, 0, mfjStart, mfaStart, {Box(100, 40), Box(150, 60)}});
    // Items and gaps take 230 of 400 px; half of the 170 left puts the first item at x 85.
    c.push_back({"RowGapCentre", false, false, 400, 0, 10, mfjCenter, mfaStart, {Box(100, 40), Box(50, 30), Box(60, 20)}});
    c.push_back({"RowEnd", false, false, 400, 0, 5, mfjEnd, mfaStart, {Box(100, 40), Box(50, 30)}});
    // The 190 px left over are split into two spaces of 95, so the items start at 0, 195 and 340.
    c.push_back({"SpaceBetween", false, false, 400, 0, 0, mfjSpaceBetween, mfaStart, {Box(100, 40), Box(50, 30), Box(60, 20)}});
    // Each item gets half a share on both sides: 200 px left over put the items at 50 and 250.
    c.push_back({"SpaceAround", false, false, 400, 0, 0, mfjSpaceAround, mfaStart, {Box(100, 40), Box(100, 30)}});
    // 220 px over four equal spaces make 55 each: the items start at 55, 170 and 285.
    c.push_back({"SpaceEvenly", false, false, 400, 0, 0, mfjSpaceEvenly, mfaStart, {Box(60, 40), Box(60, 30), Box(60, 20)}});
    // The bases leave 200 px, shared 1 to 3: the widths become 150 and 350.
    c.push_back({"GrowWeights", false, false, 500, 0, 0, mfjStart, mfaStart,
                 {Flex(Box(0, 40), 1, 1, 100), Flex(Box(0, 40), 3, 1, 200)}});
    // Gap and margins come off before growing: 500 - 150 - 10 - 20 leaves 320, shared 1 to 2, for
    // widths of about 206.7 and 263.3.
    c.push_back({"GrowWithGapAndMargins", false, false, 500, 0, 10, mfjStart, mfaStart,
                 {Margins(Flex(Box(0, 40), 1, 1, 100), 0, 5, 0, 15), Flex(Box(0, 30), 2, 1, 50)}});
    // Items and gaps need 320 px, 70 too many; equal bases lose 23.3 each and end at 76.7.
    c.push_back({"ShrinkByBase", false, false, 250, 0, 10, mfjStart, mfaStart, {Box(100, 40), Box(100, 40), Box(100, 40)}});
    // 100 px too many, shared 1 to 3 since the bases are equal: widths 175 and 125.
    c.push_back({"ShrinkWeighted", false, false, 300, 0, 0, mfjStart, mfaStart,
                 {Flex(Box(200, 40), 0, 1), Flex(Box(200, 40), 0, 3)}});
    // With shrink 0 the second item runs from 200 to 400, past the container's 300.
    c.push_back({"NoShrink", false, false, 300, 0, 0, mfjStart, mfaStart, {Flex(Box(200, 40), 0, 0), Flex(Box(200, 40), 0, 0)}});
    // The basis of 80 replaces the width of 300, so the second item starts at 80.
    c.push_back({"BasisPxOverWidth", false, false, 400, 0, 0, mfjStart, mfaStart, {Flex(Box(300, 40), 0, 1, 80), Box(70, 20)}});
    {
      TFlexItemSpec p = Box(0, 40);
      // 25 percent of the container's 400 px gives a 100 px item.
      p.BasisPercent = 25;
      c.push_back({"BasisPercent", false, false, 400, 0, 0, mfjStart, mfaStart, {p, Box(50, 20)}});
    }
    // Two items and a gap take 210 of 250 px; the third would need 320 and starts a new line at y
    // 50, which is the 40 px line plus the gap.
    c.push_back({"WrapLines", false, true, 250, 0, 10, mfjStart, mfaStart,
                 {Flex(Box(100, 40), 0, 0), Flex(Box(100, 30), 0, 0), Flex(Box(100, 50), 0, 0)}});
    // Each line is centred by itself: the first starts at x 25, the second, with one 120 px item,
    // at x 65.
    c.push_back({"WrapCentred", false, true, 250, 0, 0, mfjCenter, mfaStart,
                 {Flex(Box(100, 40), 0, 0), Flex(Box(100, 30), 0, 0), Flex(Box(120, 50), 0, 0)}});
    c.push_back({"AlignCentreAndEndOfLine", false, false, 400, 0, 0, mfjStart, mfaCenter,
                 {Box(100, 80), Box(50, 30), Self(Box(60, 20), mfaEnd), Self(Box(30, 10), mfaStart)}});
    // Stretching applies to the item without a height and leaves room for its margins: 80 - 4 - 6
    // gives 70 px, from y 4.
    c.push_back({"StretchTakesLine", false, false, 400, 0, 0, mfjStart, mfaStretch,
                 {Box(100, 80), Margins(Box(50, 0), 4, 0, 6, 0)}});
    // Neighbouring margins add up: the second item starts at 20 + 100 + 10 + 5 = 135.
    c.push_back({"MarginsInRow", false, false, 400, 0, 0, mfjStart, mfaStart,
                 {Margins(Box(100, 40), 5, 10, 15, 20), Margins(Box(50, 30), 10, 0, 0, 5)}});
    // Order -1 moves the last item to x 0 and the others to 60 and 160, yet each keeps its source
    // index in its id.
    c.push_back({"OrderMovesItem", false, false, 400, 0, 0, mfjStart, mfaStart, {Box(100, 40), Box(50, 30), Ordered(Box(60, 20), -1)}});
    // Margins between flex items do not collapse, so the second starts at 40 + 10 + 5 = 55.
    c.push_back({"ColumnStack", true, false, 300, 0, 0, mfjStart, mfaStart,
                 {Margins(Box(100, 40), 0, 0, 10, 0), Margins(Box(80, 30), 5, 0, 0, 7)}});
    c.push_back({"ColumnAlign", true, false, 300, 0, 0, mfjStart, mfaStart,
                 {Self(Box(100, 40), mfaCenter), Self(Box(80, 30), mfaEnd), Box(60, 20)}});
    // 120 px remain after items and gap and go between the two, which puts the second at y 170.
    c.push_back({"ColumnFixedHeightJustify", true, false, 300, 200, 10, mfjSpaceBetween, mfaStart, {Box(100, 40), Box(80, 30)}});
    // 130 px are left and shared evenly: the heights become 105 and 95.
    c.push_back({"ColumnGrow", true, false, 300, 200, 0, mfjStart, mfaStart, {Flex(Box(100, 40), 1, 1), Flex(Box(80, 30), 1, 1)}});
    // Without a width the items fill the 300 px; the second keeps its margins free and gets 270
    // from x 20.
    c.push_back({"ColumnStretchWidth", true, false, 300, 0, 0, mfjStart, mfaStretch, {Box(0, 40), Margins(Box(0, 30), 0, 10, 0, 20)}});
    // Intended differences.
    c.push_back({"ShrinkFloor", false, false, 100, 0, 0, mfjStart, mfaStart, {Box(20, 40), Box(500, 40)},
                 "a shrunk item keeps at least 12 px"});
    // By CSS 200 px remain for four spaces, so the first item starts at 50 before any added gap.
    c.push_back({"SpaceEvenlyWithGap", false, false, 400, 0, 10, mfjSpaceEvenly, mfaStart, {Box(60, 40), Box(60, 30), Box(60, 20)},
                 "space-evenly adds the gap to the start offset as well"});
    // CSS centres in the full 100 px, at y 30 and 35; in a line of 40 px the same items land at 0
    // and 5.
    c.push_back({"RowFixedHeightCentre", false, false, 400, 100, 0, mfjStart, mfaCenter, {Box(100, 40), Box(50, 30)},
                 "a line's cross size is its tallest item, not the container's height"});
    c.push_back({"ColumnAutoHeightBottomMargin", true, false, 300, 0, 0, mfjStart, mfaStart,
                 {Box(100, 40), Margins(Box(80, 30), 0, 0, 20, 0)},
                 "an auto-height column container is as high as its items' bottom edge without the last bottom margin, and shrinks "
                 "them into it"});
    return c;
  }();
  return kCases;
}

// The enumerator is the index, so this table, AlignCss and the two in YogaOf have to follow the
// order of the enums.
const char* JustifyCss(THtmlFlexJustifyKind J)
{
  static const char* const k[] = {"flex-start", "center", "flex-end", "space-between", "space-around", "space-evenly"};
  return k[J];
}
const char* AlignCss(int A)
{
  static const char* const k[] = {"stretch", "flex-start", "center", "flex-end", "baseline"};
  return k[A];
}

// Writes the case as HTML. The container gets the id c0 and its items c0-0, c0-1 and so on, the
// same ids YogaOf and Ours use.
QString CssOf(const TFlexCase& C, size_t AIndex)
{
  QString html = QStringLiteral("<div id=\"c%1\" style=\"display:flex;flex-direction:%2;flex-wrap:%3;width:%4px;%5gap:%6px;"
                                "justify-content:%7;align-items:%8;margin-bottom:40px\">")
                     .arg(AIndex)
                     .arg(QLatin1String(C.Column ? "column" : "row"), QLatin1String(C.Wrap ? "wrap" : "nowrap"))
                     .arg(C.Width)
                     .arg(C.Height > 0 ? QStringLiteral("height:%1px;").arg(C.Height) : QString())
                     .arg(C.Gap)
                     .arg(QLatin1String(JustifyCss(C.Justify)), QLatin1String(AlignCss(C.Align)));
  for (size_t i = 0; i < C.Items.size(); ++i) {
    const TFlexItemSpec& s = C.Items[i];
    // A pixel basis wins over a percentage, and auto is the last choice. The percent sign left in
    // the text is followed by a semicolon, so the later arg calls do not take it for a
    // placeholder.
    QString basis = s.Basis >= 0 ? QStringLiteral("%1px").arg(s.Basis) : s.BasisPercent > 0 ? QStringLiteral("%1%").arg(s.BasisPercent) : QStringLiteral("auto");
    html += QStringLiteral("<div id=\"c%1-%2\" style=\"flex:%3 %4 %5;%6%7margin:%8px %9px %10px %11px;order:%12;%13\"></div>")
                .arg(AIndex)
                .arg(i)
                .arg(s.Grow)
                .arg(s.Shrink)
                .arg(basis)
                .arg(s.Width > 0 ? QStringLiteral("width:%1px;").arg(s.Width) : QString())
                .arg(s.Height > 0 ? QStringLiteral("height:%1px;").arg(s.Height) : QString())
                .arg(s.Mt)
                .arg(s.Mr)
                .arg(s.Mb)
                .arg(s.Ml)
                .arg(s.Order)
                .arg(s.AlignSelf >= 0 ? QStringLiteral("align-self:%1").arg(QLatin1String(AlignCss(s.AlignSelf))) : QString());
  }
  return html + QStringLiteral("</div>");
}

// Writes the case as a JavaScript block. The braces keep r and items local to it, while out has to
// be declared by the head of the script, which the test writes.
QString YogaOf(const TFlexCase& C, size_t AIndex)
{
  static const char* const kJustify[] = {"JUSTIFY_FLEX_START", "JUSTIFY_CENTER", "JUSTIFY_FLEX_END", "JUSTIFY_SPACE_BETWEEN",
                                         "JUSTIFY_SPACE_AROUND", "JUSTIFY_SPACE_EVENLY"};
  static const char* const kAlign[] = {"ALIGN_STRETCH", "ALIGN_FLEX_START", "ALIGN_CENTER", "ALIGN_FLEX_END", "ALIGN_BASELINE"};
  QString js = QStringLiteral("{ const r = Y.Node.create(); r.setFlexDirection(Y.%1); r.setFlexWrap(Y.%2); r.setWidth(%3);")
                   .arg(QLatin1String(C.Column ? "FLEX_DIRECTION_COLUMN" : "FLEX_DIRECTION_ROW"),
                        QLatin1String(C.Wrap ? "WRAP_WRAP" : "WRAP_NO_WRAP"))
                   .arg(C.Width);
  if (C.Height > 0) js += QStringLiteral("r.setHeight(%1);").arg(C.Height);
  js += QStringLiteral("r.setGap(Y.GUTTER_ALL, %1); r.setJustifyContent(Y.%2); r.setAlignItems(Y.%3); r.setAlignContent(Y.ALIGN_FLEX_START); const items = [];")
            .arg(C.Gap)
            .arg(QLatin1String(kJustify[C.Justify]), QLatin1String(kAlign[C.Align]));
  // yoga has no order property: the children go in in order-sorted sequence.
  std::vector<size_t> order(C.Items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort is stable because items of equal order keep their source sequence: orders 0, 0, -1
  // give the indexes 2, 0, 1.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return C.Items[a].Order < C.Items[b].Order; });
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    const TFlexItemSpec& s = C.Items[i];
    js += QStringLiteral("{ const n = Y.Node.create(); n.setFlexGrow(%1); n.setFlexShrink(%2);").arg(s.Grow).arg(s.Shrink);
    if (s.Basis >= 0) js += QStringLiteral("n.setFlexBasis(%1);").arg(s.Basis);
    else if (s.BasisPercent > 0) js += QStringLiteral("n.setFlexBasisPercent(%1);").arg(s.BasisPercent);
    if (s.Width > 0) js += QStringLiteral("n.setWidth(%1);").arg(s.Width);
    if (s.Height > 0) js += QStringLiteral("n.setHeight(%1);").arg(s.Height);
    js += QStringLiteral("n.setMargin(Y.EDGE_TOP, %1); n.setMargin(Y.EDGE_RIGHT, %2); n.setMargin(Y.EDGE_BOTTOM, %3); n.setMargin(Y.EDGE_LEFT, %4);")
              .arg(s.Mt)
              .arg(s.Mr)
              .arg(s.Mb)
              .arg(s.Ml);
    if (s.AlignSelf >= 0) js += QStringLiteral("n.setAlignSelf(Y.%1);").arg(QLatin1String(kAlign[s.AlignSelf]));
    // The child goes in at its sorted place k but is reported under its source index i, so the ids
    // still match the page.
    js += QStringLiteral("r.insertChild(n, %1); items.push(['c%2-%3', n]); }").arg(k).arg(AIndex).arg(i);
  }
  js += QStringLiteral("r.calculateLayout(undefined, undefined, Y.DIRECTION_LTR);"
                       "for (const [id, n] of items) out.push([id, n.getComputedLeft(), n.getComputedTop(), n.getComputedWidth(), n.getComputedHeight()].join('|')); }\n");
  return js;
}

struct TBox {
  float X = 0, Y = 0, W = 0, H = 0;
};

// Reads the id|x|y|w|h lines that both judges print. A line without exactly five fields is
// dropped, such as the empty one after the last line feed.
QHash<QString, TBox> Parse(const QStringList& ALines)
{
  QHash<QString, TBox> out;
  for (const QString& line : ALines) {
    const QStringList f = line.split(u'|');
    if (f.size() == 5) out.insert(f[0], TBox{f[1].toFloat(), f[2].toFloat(), f[3].toFloat(), f[4].toFloat()});
  }
  return out;
}

// The kernel's item boxes relative to the container's content box.
QHash<QString, TBox> Ours(const TFlexCase& C, size_t AIndex)
{
  QList<THtmlLayoutBlock> blocks;
  THtmlLayoutBlock c;
  c.Kind = mlbContainer;
  c.IsFlexContainer = true;
  c.EstablishesFormattingContext = true;
  // This path is what ties the items to the container: each names it as its parent and as its
  // formatting context.
  c.SourceNodePath = QStringLiteral("body[1]/div[%1]").arg(AIndex);
  c.FormattingContextPath = c.SourceNodePath;
  c.FontSize = 16;
  c.FlexDirection = C.Column ? mfdColumn : mfdRow;
  c.FlexWrap = C.Wrap ? mfwWrap : mfwNoWrap;
  c.WidthPx = C.Width;
  c.HeightPx = C.Height;
  c.FlexGap = C.Gap;
  c.FlexJustify = C.Justify;
  c.FlexAlignItems = C.Align;
  // The container has to be the first block, since the lookup below expects item i at block i + 1.
  blocks << c;
  for (size_t i = 0; i < C.Items.size(); ++i) {
    const TFlexItemSpec& s = C.Items[i];
    THtmlLayoutBlock b;
    b.Kind = mlbContainer;
    b.FontSize = 16;
    b.SourceNodePath = c.SourceNodePath + QStringLiteral("/div[%1]").arg(i);
    b.ParentNodePath = c.SourceNodePath;
    b.FormattingContextPath = c.SourceNodePath;
    b.WidthPx = s.Width;
    b.HeightPx = s.Height;
    // Auto and a basis of 0 px both reach the kernel as 0, so the rows in Cases use only pixel
    // bases above 0.
    b.FlexBasisPx = s.Basis >= 0 ? s.Basis : 0;
    b.FlexBasisPercent = s.BasisPercent;
    b.FlexGrow = s.Grow;
    b.FlexShrink = s.Shrink;
    b.MarginTop = s.Mt, b.MarginRight = s.Mr, b.MarginBottom = s.Mb, b.MarginLeft = s.Ml;
    b.FlexOrder = s.Order;
    // The flag is needed because the value 0 already means stretch.
    b.HasFlexAlignSelf = s.AlignSelf >= 0;
    if (s.AlignSelf >= 0) b.FlexAlignSelf = THtmlFlexAlignItemsKind(s.AlignSelf);
    blocks << b;
  }
  // The layout is 100 px wider than the container, so the container's own width sets the limits
  // for its items.
  const THtmlLayoutKernel k = RunLayoutKernel(blocks, C.Width + 100);
  const TRectF origin = k.Fragments[k.BlockToFragmentIndexes[0]].ContentBox;
  QHash<QString, TBox> out;
  for (size_t i = 0; i < C.Items.size(); ++i) {
    // Block indexes are turned into fragment indexes first; the two lists need not run in step.
    const TRectF& r = k.Fragments[k.BlockToFragmentIndexes[qsizetype(i) + 1]].BorderBox;
    out.insert(QStringLiteral("c%1-%2").arg(AIndex).arg(i), TBox{r.Left - origin.Left, r.Top - origin.Top, r.Width(), r.Height()});
  }
  return out;
}

// The largest single deviation counts, not the sum: 0.6 px in x and 0.9 px in width give 0.9 and
// still pass the limit of 1.
float Distance(const TBox& A, const TBox& B)
{
  return std::max({std::fabs(A.X - B.X), std::fabs(A.Y - B.Y), std::fabs(A.W - B.W), std::fabs(A.H - B.H)});
}

TEST(KernelFlexOracle, ItemBoxesMatchYogaAndChromium)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("node");
  const QString npmRoot = FvTestNpmRoot();
  const QString yoga = npmRoot + QStringLiteral("/yoga-layout/dist/src/index.js");
  if (npmRoot.isEmpty() || !QFile::exists(yoga)) FV_TEST_MISSING("npm yoga-layout missing");
  const std::vector<TFlexCase>& cases = Cases();
  QString body, js = QStringLiteral("const Y = (await import('%1')).default; const out = [];\n")
                         .arg(QUrl::fromLocalFile(yoga).toString());
  // All cases go into one page and one script, so each tool is started once for the whole list.
  for (size_t i = 0; i < cases.size(); ++i) {
    body += CssOf(cases[i], i);
    js += YogaOf(cases[i], i);
  }
  js += QStringLiteral("console.log(out.join('\\n'));\n");
  // The mjs ending makes node treat the script as a module, which the await at its top level
  // needs.
  const QString script = FvTestTempDir() + QStringLiteral("/flex-yoga.mjs");
  ASSERT_TRUE(FvTestWriteFile(script, js.toUtf8()));
  const TFvToolResult node = FvTestRunTool(QStringLiteral("node"), {script});
  ASSERT_EQ(node.ExitCode, 0) << node.Stderr.toStdString();
  const QHash<QString, TBox> yogaBoxes = Parse(QString::fromUtf8(node.Stdout).split(u'\n'));
  // Ids that start with c and have no hyphen are the containers. They have neither border nor
  // padding, so their bounding box is the content box the offsets refer to.
  const QStringList chromium = FvTestChromiumRun(
      QStringLiteral("<style>body { margin: 0 } #fvout { display: none }</style>") + body,
      QStringLiteral("for (const c of document.querySelectorAll('[id^=c]:not([id*=\"-\"])')) { const o = c.getBoundingClientRect();"
                     " for (const e of c.children) { const r = e.getBoundingClientRect();"
                     " fvOut.push([e.id, r.left - o.left, r.top - o.top, r.width, r.height].join('|')); } }"),
      800);
  ASSERT_FALSE(chromium.isEmpty()) << "chromium gave no answer";
  const QHash<QString, TBox> chromiumBoxes = Parse(chromium);
  int total = 0, withinBoth = 0, listed = 0, listedWithin = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TFlexCase& c = cases[i];
    const QHash<QString, TBox> ours = Ours(c, i);
    float worst = 0;
    for (size_t k = 0; k < c.Items.size(); ++k) {
      const QString id = QStringLiteral("c%1-%2").arg(i).arg(k);
      // Without this check a missing id would yield a box of zeros and be judged as a wrong
      // position.
      ASSERT_TRUE(yogaBoxes.contains(id) && chromiumBoxes.contains(id)) << id.toStdString();
      const TBox o = ours.value(id), y = yogaBoxes.value(id), ch = chromiumBoxes.value(id);
      // An item is as good as its worse agreement, so being close to only one judge does not
      // count.
      const float d = std::max(Distance(o, y), Distance(o, ch));
      worst = std::max(worst, d);
      ++total;
      withinBoth += d <= 1;
      if (!c.Difference) {
        // Only rows held to the 1 px rule are counted here, while total also includes the intended
        // differences.
        ++listed;
        listedWithin += d <= 1;
        EXPECT_LE(Distance(o, ch), 1) << c.Name << " item " << k << ": chromium " << ch.X << ',' << ch.Y << ' ' << ch.W << 'x' << ch.H
                                      << ", ours " << o.X << ',' << o.Y << ' ' << o.W << 'x' << o.H;
        EXPECT_LE(Distance(o, y), 1) << c.Name << " item " << k << ": yoga " << y.X << ',' << y.Y << ' ' << y.W << 'x' << y.H
                                     << ", ours " << o.X << ',' << o.Y << ' ' << o.W << 'x' << o.H;
      }
    }
    if (c.Difference) std::printf("intended difference %s (%s): largest gap %.1f px\n", c.Name, c.Difference, worst);
  }
  std::printf("flex against yoga-layout and chromium: %d of %d items within 1 px of both (%.1f %%); fixed list %d of %d\n",
              withinBoth, total, total ? 100.0 * withinBoth / total : 0.0, listedWithin, listed);
  // The strict rows hold 58 items, so the test also fails once more than seven of them are dropped
  // or turned into intended differences.
  EXPECT_GT(listed, 50);
}

}  // namespace
