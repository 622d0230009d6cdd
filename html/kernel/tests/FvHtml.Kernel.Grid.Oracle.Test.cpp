// Grid item boxes of generated containers against headless Chromium (getBoundingClientRect
// relative to the container): placement, track sizing, content distribution and item alignment,
// with items of fixed size or, where stretch is to fill an axis, auto size. Rows where the kernel
// follows CSS must match within 1 px; intended differences are printed with their measured gap.
#include "html/kernel/FvHtml.Kernel.Driver.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A line value of 0 means auto. ColEnd and RowEnd hold either a line number or a count of tracks,
// depending on the matching IsSpan flag.
struct TGridItemSpec {
  float W = 40, H = 30;  // 0: auto
  const char* Area = "";
  int ColStart = 0, ColEnd = 0, RowStart = 0, RowEnd = 0;
  bool ColEndIsSpan = false, RowEndIsSpan = false;
  // 0 can't mean "none" here because it is the enum's value for stretch, as the table in AlignCss
  // shows.
  int JustifySelf = -1, AlignSelf = -1;  // a THtmlFlexAlignItemsKind, -1 for none
  float Mt = 0, Mr = 0, Mb = 0, Ml = 0;
};

// The member order matters twice: the older rows are filled by position and the others with
// designated initialisers, which have to follow the declaration. A new member belongs at the end
// with a default, or the positional rows shift.
struct TGridCase {
  const char* Name;
  const char* Columns;
  const char* Rows = "";
  const char* Areas = "";
  float ColGap = 0, RowGap = 0;
  THtmlGridAutoFlowKind Flow = mgafRow;
  bool Dense = false;
  THtmlFlexJustifyKind Justify = mfjStart;
  THtmlFlexJustifyKind AlignContent = mfjStart;
  float Width = 400, Height = 0;
  std::vector<TGridItemSpec> Items;
  // When set, the case is measured and printed but not asserted. Null means that its items must
  // match within 1 px.
  const char* Difference = nullptr;
  THtmlFlexAlignItemsKind JustifyItems = mfaStart, AlignItems = mfaStart;
};

// Places an item by line numbers: At(2, 4, 1, 0) covers columns 2 and 3 in row 1, and the 0 leaves
// the row's end automatic.
TGridItemSpec At(int CS, int CE, int RS, int RE, float W = 40, float H = 30)
{
  TGridItemSpec S;
  S.W = W, S.H = H, S.ColStart = CS, S.ColEnd = CE, S.RowStart = RS, S.RowEnd = RE;
  return S;
}
// Leaves both start lines automatic. Span(0, 0) is a plain item of one cell; Span(2, 0) takes two
// columns wherever the flow finds room.
TGridItemSpec Span(int C, int R, float W = 40, float H = 30)
{
  TGridItemSpec S;
  S.W = W, S.H = H, S.ColEnd = C, S.ColEndIsSpan = C > 0, S.RowEnd = R, S.RowEndIsSpan = R > 0;
  return S;
}
TGridItemSpec Named(const char* A, float W = 40, float H = 30)
{
  TGridItemSpec S;
  S.W = W, S.H = H, S.Area = A;
  return S;
}
// Works on its own copy of the item, so it can wrap the other helpers. The order is that of CSS:
// top, right, bottom, left.
TGridItemSpec Margins(TGridItemSpec S, float T, float R, float B, float L)
{
  S.Mt = T, S.Mr = R, S.Mb = B, S.Ml = L;
  return S;
}
// Pass -1 for the axis that should go on following the container.
TGridItemSpec Self(TGridItemSpec S, int AJustify, int AAlign)
{
  S.JustifySelf = AJustify, S.AlignSelf = AAlign;
  return S;
}

const std::vector<TGridCase>& Cases()
{
  // Built once on first use. A case's index in this vector becomes part of the element ids in both
  // CssOf and Ours, so both sides must walk the same list.
  static const std::vector<TGridCase> k = [] {
    std::vector<TGridCase> c;
    // Columns start at 0, 110 and 240. The tallest item of the first row is 50, so with the gap of
    // 5 the second row starts at 55.
    c.push_back({"FixedColumnsAutoRows", "100px 120px 80px", "", "", 10, 5, mgafRow, false, mfjStart, mfjStart, 400, 0,
                 {Span(0, 0), Span(0, 0, 60, 50), Span(0, 0), Span(0, 0, 30, 20), Span(0, 0)}});
    // The two gaps take 40 of the 440 px; the remaining 400 are shared over 4 fr, giving columns
    // of 100, 200 and 100.
    c.push_back({"FractionsAndGap", "1fr 2fr 1fr", "", "", 20, 0, mgafRow, false, mfjStart, mfjStart, 440, 0, {Span(0, 0), Span(0, 0), Span(0, 0)}});
    // The fixed column leaves 300 px, so both repeated columns grow from their minimum of 50 to
    // 150. The fourth item wraps.
    c.push_back({"MinmaxAndRepeat", "repeat(2, minmax(50px, 1fr)) 100px", "", "", 0, 0, mgafRow, false, mfjStart, mfjStart, 400, 0,
                 {Span(0, 0), Span(0, 0), Span(0, 0), Span(0, 0)}});
    // Four columns fit: 4 * 90 + 3 * 10 = 390, and a fifth would need 490. They then grow to (400
    // - 30) / 4 = 92.5, and the fifth item wraps.
    c.push_back({"AutoFillRepeat", "repeat(auto-fill, minmax(90px, 1fr))", "", "", 10, 10, mgafRow, false, mfjStart, mfjStart, 400, 0,
                 {Span(0, 0), Span(0, 0), Span(0, 0), Span(0, 0), Span(0, 0)}});
    // The last item needs two free columns side by side. Row 1 has columns 2 and 3 taken, and row
    // 2 has 1 and 3, so it lands in row 3 at columns 2 and 3.
    c.push_back({"LinesWithSpans", "repeat(4, 80px)", "", "", 0, 0, mgafRow, false, mfjStart, mfjStart, 400, 0,
                 {At(2, 4, 1, 0), At(1, 0, 2, 4), At(3, 0, 2, 0), Span(2, 0)}});
    // The middle column gets 400 - 200 - 20 = 180. The rows take their tallest items, 30, 60 and
    // 20, and so start at 0, 40 and 110.
    c.push_back({"TemplateAreas", "100px 1fr 100px", "", "\"head head head\" \"side main main\" \"foot foot foot\"", 10, 10, mgafRow,
                 false, mfjStart, mfjStart, 400, 0, {Named("head", 50, 30), Named("side", 50, 60), Named("main", 50, 40), Named("foot", 50, 20)}});
    // The first item fills both rows of column 1, so the next two go below each other in column 2.
    c.push_back({"ColumnFlowAfterTallItem", "100px 100px 100px", "40px 40px", "", 0, 0, mgafColumn, false, mfjStart, mfjStart, 400, 0,
                 {Span(0, 2, 40, 70), Span(0, 0), Span(0, 0)}});
    // Two items of two columns leave column 3 empty in rows 1 and 2. Dense flow goes back for the
    // holes and puts the two small items there.
    c.push_back({"DenseFillsHoles", "repeat(3, 100px)", "", "", 0, 0, mgafRow, true, mfjStart, mfjStart, 400, 0,
                 {Span(2, 0), Span(2, 0), Span(0, 0), Span(0, 0)}});
    // Tracks and gap use 210 of 400 px, so the columns start at 95 and 205.
    c.push_back({"JustifyContentCentre", "100px 100px", "", "", 10, 0, mgafRow, false, mfjCenter, mfjStart, 400, 0, {Span(0, 0), Span(0, 0)}});
    // The 160 px left over make two spaces of 80, with columns at 0, 160 and 320.
    c.push_back({"SpaceBetweenColumns", "80px 80px 80px", "", "", 0, 0, mgafRow, false, mfjSpaceBetween, mfjStart, 400, 0,
                 {Span(0, 0), Span(0, 0), Span(0, 0)}});
    // The template fixes the rows whatever the item heights are: the second starts at 50 + 6 = 56.
    c.push_back({"FixedRowsTemplate", "100px 100px", "50px 70px", "", 0, 6, mgafRow, false, mfjStart, mfjStart, 400, 0,
                 {Span(0, 0), Span(0, 0), Span(0, 0), Span(0, 0)}});
    c.push_back({"ColumnFlowByTemplateRows", "100px 100px", "40px 40px", "", 0, 0, mgafColumn, false, mfjStart, mfjStart, 400, 0,
                 {Span(0, 0), Span(0, 0), Span(0, 0), Span(0, 0)},
                 "column flow wraps at the rows already filled, not at the template's rows; an item past the last column is "
                 "clamped into it"});
    c.push_back({"SpaceAroundWithGap", "100px 100px", "", "", 10, 0, mgafRow, false, mfjSpaceAround, mfjStart, 400, 0, {Span(0, 0), Span(0, 0)},
                 "space-around and space-evenly offsets include the configured gap"});
    c.push_back({"AutoColumnTakesRest", "100px auto", "", "", 0, 0, mgafRow, false, mfjStart, mfjStart, 400, 0, {Span(0, 0), Span(0, 0, 60, 30)}});
    // Item alignment in the area; a 0 size is auto, so stretch fills that axis.
    c.push_back({.Name = "JustifyItemsCentre", .Columns = "100px 120px", .ColGap = 10, .RowGap = 4,
                 .Items = {Span(0, 0), Span(0, 0, 60, 30), Span(0, 0, 100, 20)}, .JustifyItems = mfaCenter});
    // Two alignments add up: the tracks use 320 px, so centring moves them by 40, and within the
    // first column the 40 px item moves another 60, to x 100.
    c.push_back({.Name = "JustifyItemsEnd", .Columns = "repeat(3, 100px)", .ColGap = 10, .RowGap = 10, .Justify = mfjCenter,
                 .Items = {Span(0, 0), Span(0, 0, 60, 30), Span(2, 0, 90, 20)}, .JustifyItems = mfaEnd});
    // The second column is 400 - 100 - 20 = 280 wide. Auto widths fill 100, 280 and, across both
    // columns, 400; the item with a fixed width keeps its 50 px.
    c.push_back({.Name = "JustifyItemsStretch", .Columns = "100px 1fr", .ColGap = 20, .RowGap = 8,
                 .Items = {Span(0, 0, 0, 30), Span(0, 0, 0, 40), Span(2, 0, 0, 20), Span(0, 0, 50, 20)}, .JustifyItems = mfaStretch});
    // The first item is centred at (150 - 40) / 2 = 55. The last one has no alignment of its own,
    // so it follows the container's end, at 150 + 110 = 260.
    c.push_back({.Name = "JustifySelfOverItems", .Columns = "repeat(2, 150px)",
                 .Items = {Self(Span(0, 0), mfaCenter, -1), Self(Span(0, 0), mfaEnd, -1), Self(Span(0, 0, 0, 30), mfaStretch, -1),
                           Span(0, 0)},
                 .JustifyItems = mfaEnd});
    // Items are centred in the height of their own row: 80 for the first, where the 30 px item
    // moves to 25, and 36 for the second, which starts at 90 and puts the 20 px item at 98.
    c.push_back({.Name = "AlignItemsCentre", .Columns = "repeat(3, 100px)", .RowGap = 10,
                 .Items = {Span(0, 0, 40, 80), Span(0, 0), Span(0, 0, 40, 50), Span(0, 0, 40, 20), Span(0, 0, 40, 36)},
                 .AlignItems = mfaCenter});
    // Bottom edges meet at 70 in the first row and at 120 in the second, so the item of 10 px
    // starts at 110.
    c.push_back({.Name = "AlignItemsEnd", .Columns = "repeat(2, 100px)", .Rows = "70px 50px",
                 .Items = {Span(0, 0), Span(0, 0, 40, 60), Span(0, 0, 40, 10), Span(0, 0)}, .AlignItems = mfaEnd});
    // Auto heights take the row height set by the other items: 90 in the first row and 60 in the
    // second.
    c.push_back({.Name = "AlignItemsStretch", .Columns = "repeat(3, 100px)", .RowGap = 6,
                 .Items = {Span(0, 0, 40, 90), Span(0, 0, 40, 0), Span(0, 0, 40, 50), Span(0, 0, 40, 0), Span(0, 0, 40, 60)},
                 .AlignItems = mfaStretch});
    // The first item makes the row 100 px tall. The others then show centre at 35, end at 70 and a
    // stretched height of 100.
    c.push_back({.Name = "AlignSelfOverItems", .Columns = "repeat(4, 80px)",
                 .Items = {Span(0, 0, 40, 100), Self(Span(0, 0), -1, mfaCenter), Self(Span(0, 0), -1, mfaEnd),
                           Self(Span(0, 0, 40, 0), -1, mfaStretch)},
                 .AlignItems = mfaStart});
    // The spanning item also covers the gap between its columns: 100 + 10 + 150 = 260 wide, at y
    // 70.
    c.push_back({.Name = "StretchFillsTemplateCells", .Columns = "100px 150px", .Rows = "60px 80px", .ColGap = 10, .RowGap = 10,
                 .Items = {Span(0, 0, 0, 0), Span(0, 0, 0, 0), Span(2, 0, 0, 0)}, .JustifyItems = mfaStretch,
                 .AlignItems = mfaStretch});
    // The area of two by two tracks with its gaps is 170 by 110, so the 40 by 30 item sits at
    // 65,40.
    c.push_back({.Name = "CentreInSpannedArea", .Columns = "repeat(3, 80px)", .Rows = "50px 50px", .ColGap = 10, .RowGap = 10,
                 .Items = {Span(2, 2), Span(0, 0), Span(0, 0, 40, 20)}, .JustifyItems = mfaCenter, .AlignItems = mfaCenter});
    // Margins shrink the area before alignment. The first item has 100 - 40 - 26 = 34 px free and
    // starts at 20 + 17 = 37; its bottom margin puts it at 90 - 8 - 30 = 52. The stretched second
    // item becomes 150 - 30 = 120 wide and 90 - 20 = 70 tall.
    c.push_back({.Name = "AlignWithMargins", .Columns = "100px 150px 120px", .Rows = "90px 70px", .ColGap = 10, .RowGap = 10,
                 .Items = {Margins(Self(Span(0, 0), mfaCenter, mfaEnd), 4, 6, 8, 20), Margins(Span(0, 0, 0, 0), 5, 10, 15, 20),
                           Margins(Self(Span(0, 0), mfaEnd, mfaCenter), 10, 12, 0, 0),
                           Margins(Self(Span(2, 0, 0, 30), mfaStretch, mfaStart), 3, 7, 0, 9)},
                 .JustifyItems = mfaStretch, .AlignItems = mfaStretch});
    // Row distribution in a container taller than its rows.
    c.push_back({.Name = "AlignContentCentre", .Columns = "repeat(2, 100px)", .RowGap = 10, .Height = 300,
                 .Items = {Span(0, 0), Span(0, 0, 40, 50), Span(0, 0)}});
    // The rows use 100 of 250 px, so they start at 150 and 190.
    c.push_back({.Name = "AlignContentEnd", .Columns = "repeat(2, 100px)", .Rows = "40px 60px", .AlignContent = mfjEnd, .Height = 250,
                 .Items = {Span(0, 0), Span(0, 0), Span(0, 0), Span(0, 0, 40, 60)}});
    // Rows of 30, 20 and 50 with two gaps of 5 leave 130 px, 65 more between neighbours. The rows
    // start at 0, 100 and 190.
    c.push_back({.Name = "AlignContentSpaceBetween", .Columns = "100px", .RowGap = 5, .AlignContent = mfjSpaceBetween, .Height = 240,
                 .Items = {Span(0, 0), Span(0, 0, 40, 20), Span(0, 0, 40, 50)}});
    // The row of 60 moves to y 140, and the 20 px item is then centred in it at 160.
    c.push_back({.Name = "AlignContentEndItemsCentre", .Columns = "repeat(2, 100px)", .AlignContent = mfjEnd, .Height = 200,
                 .Items = {Span(0, 0, 40, 60), Span(0, 0, 40, 20)}, .AlignItems = mfaCenter});
    // The gap leaves 300 px for 3 fr, so the rows are 100 and 200 tall and the second starts at
    // 110.
    c.push_back({.Name = "FractionRowsFillHeight", .Columns = "100px 100px", .Rows = "1fr 2fr", .RowGap = 10, .Height = 310,
                 .Items = {Span(0, 0, 0, 0), Span(0, 0), Span(0, 0)}, .JustifyItems = mfaStretch, .AlignItems = mfaStretch});
    // 120 px are free and split into three spaces of 40, which puts the items at 40 and 110.
    c.push_back({.Name = "AlignContentSpaceEvenly", .Columns = "100px", .AlignContent = mfjSpaceEvenly, .Height = 200,
                 .Items = {Span(0, 0), Span(0, 0, 40, 50)}});
    // Column flow, dense.
    c.push_back({.Name = "ColumnDenseFillsHole", .Columns = "repeat(3, 100px)", .Rows = "40px 40px", .Flow = mgafColumn, .Dense = true,
                 .Items = {At(0, 0, 2, 0), Span(0, 0), At(3, 0, 1, 0)}});
    // Intended differences.
    c.push_back({.Name = "ColumnDenseSpanningItem", .Columns = "repeat(3, 100px)", .Rows = "40px 40px", .Flow = mgafColumn,
                 .Dense = true, .Items = {Span(0, 0), Span(0, 2), Span(0, 0)},
                 .Difference = "dense column flow starts each search in the first column at the cursor row, and the search grows rows "
                               "past the template's before it takes the next column"});
    // In CSS the first row is 5 + 30 + 20 = 55 tall and the next starts at 65. With the margins
    // left out it is 30 tall and the next starts at 40.
    c.push_back({.Name = "RowsFromContentWithoutMargins", .Columns = "repeat(2, 100px)", .RowGap = 10,
                 .Items = {Margins(Span(0, 0), 5, 0, 20, 0), Span(0, 0), Span(0, 0)},
                 .Difference = "rows sized from content leave the items' margins out"});
    // CSS counts the gap towards the 80 px item and gets two rows of 35. Spreading the height
    // without it gives 40 each.
    c.push_back({.Name = "SpanningItemSpreadEvenly", .Columns = "repeat(2, 100px)", .RowGap = 10,
                 .Items = {Span(0, 0, 40, 20), Span(0, 2, 40, 80), Span(0, 0, 40, 20)},
                 .Difference = "a spanning item's height is spread evenly over its rows, gaps not counted", .AlignItems = mfaCenter});
    // CSS starts the second row at 30; with the column gap taken over it starts at 40.
    c.push_back({.Name = "ZeroRowGapTakesColumnGap", .Columns = "repeat(2, 100px)", .ColGap = 10,
                 .Items = {Span(0, 0), Span(0, 0), Span(0, 0)}, .Difference = "a row gap of 0 takes the column gap"});
    // Centred in 100 px, the 140 px item would start at -20 in CSS, and the 50 px item at the end
    // of a 20 px row at -30. Here both stay at the area's start.
    c.push_back({.Name = "OverflowingItemStaysInArea", .Columns = "100px 100px", .Rows = "20px", .ColGap = 10,
                 .Items = {Self(Span(0, 0, 140, 30), mfaCenter, -1), Self(Span(0, 0, 40, 50), -1, mfaEnd)},
                 .Difference = "an item larger than its area is not moved before the area's start by centre or end alignment"});
    // Under justify-content start CSS leaves the auto column at its content width, which is 0 for
    // an empty item. Shared free space makes it 400 - 100 - 10 = 290.
    c.push_back({.Name = "AutoColumnStretchedUnderStart", .Columns = "100px auto", .ColGap = 10, .RowGap = 10,
                 .Items = {Span(0, 0, 0, 30), Span(0, 0, 0, 30)},
                 .Difference = "auto tracks share the free space whatever justify-content says", .JustifyItems = mfaStretch});
    return c;
  }();
  return k;
}

// Indexed by the enum's value, so the table must list the keywords in the enum's order and grow
// with it.
const char* JustifyCss(THtmlFlexJustifyKind J)
{
  static const char* const k[] = {"start", "center", "end", "space-between", "space-around", "space-evenly"};
  return k[J];
}

// Here stretch comes first, so the indexes don't agree with those in JustifyCss and the two enums
// can't stand in for each other.
const char* AlignCss(THtmlFlexAlignItemsKind A)
{
  static const char* const k[] = {"stretch", "start", "center", "end", "baseline"};
  return k[A];
}

// A size of 0 leaves the property out altogether, so the browser sees auto and not a width of 0
// px.
QString SizeCss(const char* AProperty, float AValue)
{
  return AValue > 0 ? QStringLiteral("%1:%2px;").arg(QLatin1String(AProperty)).arg(AValue) : QString();
}

// Line(2, 4, false) gives "2 / 4", Line(0, 2, true) gives "auto / span 2", and two zeros give
// "auto / auto". The span flag has no effect while AEnd is 0.
QString Line(int AStart, int AEnd, bool AEndIsSpan)
{
  const QString s = AStart > 0 ? QString::number(AStart) : QStringLiteral("auto");
  const QString e = AEnd > 0 ? (AEndIsSpan ? QStringLiteral("span %1").arg(AEnd) : QString::number(AEnd)) : QStringLiteral("auto");
  return s + QStringLiteral(" / ") + e;
}

QString CssOf(const TGridCase& C, size_t AIndex)
{
  // arg() fills the lowest-numbered marker still left, so the calls below must stay in the order
  // of the markers, even where the text put in is empty. The style attribute is in double quotes,
  // which is why the quotes of the area names are turned into single ones.
  QString html = QStringLiteral("<div id=\"g%1\" style=\"display:grid;width:%2px;%3grid-template-columns:%4;%5%6column-gap:%7px;row-gap:%8px;"
                                "grid-auto-flow:%9;justify-content:%10;align-content:%11;justify-items:%12;align-items:%13;margin-bottom:30px\">")
                     .arg(AIndex)
                     .arg(C.Width)
                     .arg(C.Height > 0 ? QStringLiteral("height:%1px;").arg(C.Height) : QString())
                     .arg(QLatin1String(C.Columns))
                     .arg(*C.Rows ? QStringLiteral("grid-template-rows:%1;").arg(QLatin1String(C.Rows)) : QString())
                     .arg(*C.Areas ? QStringLiteral("grid-template-areas:%1;").arg(QString::fromLatin1(C.Areas).replace(u'"', u'\'')) : QString())
                     .arg(C.ColGap)
                     .arg(C.RowGap)
                     .arg(QLatin1String(C.Flow == mgafColumn ? (C.Dense ? "column dense" : "column") : (C.Dense ? "row dense" : "row")))
                     .arg(QLatin1String(JustifyCss(C.Justify)), QLatin1String(JustifyCss(C.AlignContent)))
                     .arg(QLatin1String(AlignCss(C.JustifyItems)), QLatin1String(AlignCss(C.AlignItems)));
  // The items are empty elements, so an auto size has no content to measure and shows what the
  // grid itself gives.
  for (size_t i = 0; i < C.Items.size(); ++i) {
    const TGridItemSpec& s = C.Items[i];
    QString self;
    // Written only when set, as otherwise the item would no longer follow the container's
    // alignment.
    if (s.JustifySelf >= 0) self += QStringLiteral("justify-self:%1;").arg(QLatin1String(AlignCss(THtmlFlexAlignItemsKind(s.JustifySelf))));
    if (s.AlignSelf >= 0) self += QStringLiteral("align-self:%1;").arg(QLatin1String(AlignCss(THtmlFlexAlignItemsKind(s.AlignSelf))));
    if (s.Mt || s.Mr || s.Mb || s.Ml) self += QStringLiteral("margin:%1px %2px %3px %4px;").arg(s.Mt).arg(s.Mr).arg(s.Mb).arg(s.Ml);
    // The id joins the case and item indexes, as in g3-0. Ours builds the same string, and the two
    // results are matched by it.
    html += QStringLiteral("<div id=\"g%1-%2\" style=\"%3%4\"></div>")
                .arg(AIndex)
                .arg(i)
                .arg(SizeCss("width", s.W) + SizeCss("height", s.H) + self)
                .arg(*s.Area ? QStringLiteral("grid-area:%1").arg(QLatin1String(s.Area))
                             : QStringLiteral("grid-column:%1;grid-row:%2").arg(Line(s.ColStart, s.ColEnd, s.ColEndIsSpan),
                                                                                 Line(s.RowStart, s.RowEnd, s.RowEndIsSpan)));
  }
  return html + QStringLiteral("</div>");
}

// A border box measured from the container's top left corner, in px. Both sides are brought to
// this form before they are compared.
struct TBox {
  float X = 0, Y = 0, W = 0, H = 0;
};

// Builds the blocks that correspond to the markup of CssOf. A property added to one of the two
// must be added to the other, or the comparison measures different grids.
QHash<QString, TBox> Ours(const TGridCase& C, size_t AIndex)
{
  QList<THtmlLayoutBlock> blocks;
  THtmlLayoutBlock g;
  g.Kind = mlbContainer;
  g.IsGridContainer = true;
  g.EstablishesFormattingContext = true;
  g.SourceNodePath = QStringLiteral("body[1]/div[%1]").arg(AIndex);
  g.WidthPx = C.Width;
  g.HeightPx = C.Height;
  g.GridTemplateColumnsText = QString::fromLatin1(C.Columns);
  g.GridTemplateRowsText = QString::fromLatin1(C.Rows);
  g.GridTemplateAreasText = QString::fromLatin1(C.Areas);
  g.GridColumnGap = C.ColGap;
  g.GridRowGap = C.RowGap;
  g.GridAutoFlow = C.Flow;
  g.GridAutoFlowDense = C.Dense;
  // Grid containers share fields with flex ones: justify-content goes into FlexJustify and
  // align-items into FlexAlignItems, next to the Grid fields for the other two alignments.
  g.FlexJustify = C.Justify;
  g.GridAlignContent = C.AlignContent;
  g.GridJustifyItems = C.JustifyItems;
  g.FlexAlignItems = C.AlignItems;
  g.FontSize = 16;
  // The container has to be block 0, because the lookups after the layout read it there and item i
  // at i + 1.
  blocks << g;
  for (size_t i = 0; i < C.Items.size(); ++i) {
    const TGridItemSpec& s = C.Items[i];
    THtmlLayoutBlock b;
    b.Kind = mlbContainer;
    b.FontSize = 16;
    b.SourceNodePath = g.SourceNodePath + QStringLiteral("/div[%1]").arg(i);
    b.ParentNodePath = g.SourceNodePath;
    b.WidthPx = s.W;
    b.HeightPx = s.H;
    b.GridAreaName = QString::fromLatin1(s.Area);
    b.GridColumnStart = s.ColStart, b.GridColumnEnd = s.ColEnd, b.GridColumnEndIsSpan = s.ColEndIsSpan;
    b.GridRowStart = s.RowStart, b.GridRowEnd = s.RowEnd, b.GridRowEndIsSpan = s.RowEndIsSpan;
    b.MarginTop = s.Mt, b.MarginRight = s.Mr, b.MarginBottom = s.Mb, b.MarginLeft = s.Ml;
    // The flag carries the -1 of the test data. The value beside it is raised to 0 so that the
    // cast stays within the enum.
    b.HasGridJustifySelf = s.JustifySelf >= 0;
    b.GridJustifySelf = THtmlFlexAlignItemsKind(std::max(0, s.JustifySelf));
    b.HasFlexAlignSelf = s.AlignSelf >= 0;
    b.FlexAlignSelf = THtmlFlexAlignItemsKind(std::max(0, s.AlignSelf));
    blocks << b;
  }
  // The viewport is 100 px wider than the container, so a 400 px grid is laid out in 500 px and
  // has room for its width.
  const THtmlLayoutKernel k = RunLayoutKernel(blocks, C.Width + 100);
  // The container has neither border nor padding, so its content box starts where the browser's
  // bounding rectangle does.
  const TRectF origin = k.Fragments[k.BlockToFragmentIndexes[0]].ContentBox;
  QHash<QString, TBox> out;
  for (size_t i = 0; i < C.Items.size(); ++i) {
    const TRectF& r = k.Fragments[k.BlockToFragmentIndexes[qsizetype(i) + 1]].BorderBox;
    out.insert(QStringLiteral("g%1-%2").arg(AIndex).arg(i), TBox{r.Left - origin.Left, r.Top - origin.Top, r.Width(), r.Height()});
  }
  return out;
}

TEST(KernelGridOracle, ItemBoxesMatchChromium)
{
  // The expected values come from a live browser, so the test can't do its work without one.
  FV_REQUIRE_TOOL("chromium");
  const std::vector<TGridCase>& cases = Cases();
  QString body = QStringLiteral("<style>body { margin: 0 } #fvout { display: none }</style>");
  // The cases go into one page, so the browser is started once for the whole table.
  for (size_t i = 0; i < cases.size(); ++i) body += CssOf(cases[i], i);
  // The selector takes ids that start with g and have no hyphen, which are the containers. Each
  // child then gives one line of id, x, y, width and height joined by bars, with the container's
  // corner subtracted.
  const QStringList chromium = FvTestChromiumRun(
      body,
      QStringLiteral("for (const c of document.querySelectorAll('[id^=g]:not([id*=\"-\"])')) { const o = c.getBoundingClientRect();"
                     " for (const e of c.children) { const r = e.getBoundingClientRect();"
                     " fvOut.push([e.id, r.left - o.left, r.top - o.top, r.width, r.height].join('|')); } }"),
      800);
  ASSERT_FALSE(chromium.isEmpty()) << "chromium gave no answer";
  QHash<QString, TBox> theirs;
  for (const QString& line : chromium) {
    const QStringList f = line.split(u'|');
    // Lines without exactly five fields are passed over. An item lost that way is caught by the
    // lookup in the loop below.
    if (f.size() == 5) theirs.insert(f[0], TBox{f[1].toFloat(), f[2].toFloat(), f[3].toFloat(), f[4].toFloat()});
  }
  // total and within count the items of all cases, listed and listedWithin those without a
  // Difference.
  int total = 0, within = 0, listed = 0, listedWithin = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TGridCase& c = cases[i];
    const QHash<QString, TBox> ours = Ours(c, i);
    float worst = 0;
    for (size_t k = 0; k < c.Items.size(); ++k) {
      const QString id = QStringLiteral("g%1-%2").arg(i).arg(k);
      // Checked before value(), which would return an empty box for a missing id and make the gap
      // look like a layout error.
      ASSERT_TRUE(theirs.contains(id)) << id.toStdString();
      const TBox o = ours.value(id), t = theirs.value(id);
      // The largest deviation among position and size counts, so 0.4 px in x and 1.2 px in width
      // make 1.2 and fail.
      const float d = std::max({std::fabs(o.X - t.X), std::fabs(o.Y - t.Y), std::fabs(o.W - t.W), std::fabs(o.H - t.H)});
      worst = std::max(worst, d);
      ++total;
      within += d <= 1;
      // Cases with an intended difference still count in the totals and in worst, but can't fail
      // the test.
      if (!c.Difference) {
        ++listed;
        listedWithin += d <= 1;
        EXPECT_LE(d, 1) << c.Name << " item " << k << ": chromium " << t.X << ',' << t.Y << ' ' << t.W << 'x' << t.H << ", ours " << o.X
                        << ',' << o.Y << ' ' << o.W << 'x' << o.H;
      }
    }
    if (c.Difference) std::printf("intended difference %s (%s): largest gap %.1f px\n", c.Name, c.Difference, worst);
  }
  // The total is tested first to avoid dividing by zero when there are no cases.
  std::printf("grid against chromium: %d of %d items within 1 px (%.1f %%); fixed list %d of %d\n", within, total,
              total ? 100.0 * within / total : 0.0, listedWithin, listed);
  // Guards the table itself: if too many cases were dropped or given a Difference, the test would
  // otherwise pass while checking little.
  EXPECT_GT(listed, 35);
}

}  // namespace
