// Column widths and row heights of the table solver against headless Chromium, at 1 px. Each
// table has a pixel width and cells whose content has a fixed size: on Chromium's side a block of
// a given height, or a row of inline boxes of a given width and height that wrap (no spaces
// between them); on ours the same widths through the intrinsic context and the height of the
// wrapped boxes through the height measure. The solved columns and rows give every cell a box
// (spacing at the table's edges and between cells), compared with the cell's
// getBoundingClientRect relative to the table. Cases where the solver follows CSS must match
// within 1 px; those where it deliberately does not are printed with their largest gap.
#include "html/kernel/FvHtml.Kernel.TableConstraints.h"
#include "html/kernel/FvHtml.Kernel.TableRows.h"
#include "platform/testing/FvTestUtil.h"

#include <QHash>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The width the viewer measures cell content at.
constexpr float kMeasureWidth = 1200;

struct TCellSpec {
  int Row = 0, Column = 0;  // grid row and column
  int ColSpan = 1, RowSpan = 1;
  float Height = 20;  // of the block, or of each line of boxes
  float Piece = 0;    // width of each box; 0: a block without width
  int Pieces = 0;
  const char* Width = "";  // the cell's CSS width
};

struct TTableCase {
  const char* Name;
  float Width;
  float SpacingX, SpacingY;  // SpacingY < 0: border-spacing with one value
  bool Fixed;
  int Rows;
  std::vector<TCellSpec> Cells;
  const char* Difference = nullptr;
  bool Print = false;  // the first row's widths are printed also when they match
};

TCellSpec Block(int ARow, int AColumn, float AHeight, const char* AWidth = "")
{
  TCellSpec s;
  s.Row = ARow, s.Column = AColumn, s.Height = AHeight, s.Width = AWidth;
  return s;
}
TCellSpec Boxes(int ARow, int AColumn, float APiece, int APieces, float AHeight, const char* AWidth = "")
{
  TCellSpec s = Block(ARow, AColumn, AHeight, AWidth);
  s.Piece = APiece, s.Pieces = APieces;
  return s;
}
TCellSpec Spanning(TCellSpec ACell, int AColSpan, int ARowSpan)
{
  ACell.ColSpan = AColSpan, ACell.RowSpan = ARowSpan;
  return ACell;
}

const std::vector<TTableCase>& Cases()
{
  static const std::vector<TTableCase> k = {
      {"PixelColumns", 400, 0, -1, false, 2,
       {Block(0, 0, 20, "100px"), Block(0, 1, 30, "150px"), Boxes(0, 2, 60, 1, 25), Block(1, 0, 40), Block(1, 1, 10), Block(1, 2, 15)}},
      {"PixelColumnsWithSpacing", 400, 4, -1, false, 2,
       {Block(0, 0, 20, "80px"), Boxes(0, 1, 50, 1, 20), Block(0, 2, 20, "120px"), Block(1, 0, 35), Block(1, 1, 20), Block(1, 2, 20)}},
      {"PixelColumnsNarrowerThanContent", 300, 2, -1, false, 1,
       {Boxes(0, 0, 40, 3, 20, "60px"), Boxes(0, 1, 30, 2, 20), Block(0, 2, 20, "100px")}},
      {"PercentColumns", 500, 0, -1, false, 1, {Block(0, 0, 20, "30%"), Block(0, 1, 30, "20%"), Boxes(0, 2, 40, 1, 20)}},
      {"PercentAndPixelColumns", 600, 2, -1, false, 2,
       {Block(0, 0, 20, "25%"), Block(0, 1, 20, "100px"), Boxes(0, 2, 40, 2, 20), Block(1, 0, 30), Block(1, 1, 30), Block(1, 2, 30)}},
      {"PercentColumnsWrapContent", 300, 0, -1, false, 1, {Boxes(0, 0, 30, 5, 10, "40%"), Boxes(0, 1, 30, 5, 10, "60%")}},
      {"ColSpanOverPixelColumns", 400, 3, -1, false, 2,
       {Block(0, 0, 20, "100px"), Block(0, 1, 20, "100px"), Boxes(0, 2, 30, 1, 20), Spanning(Block(1, 0, 45), 2, 1), Block(1, 2, 20)}},
      {"ColSpanWiderThanItsColumns", 500, 2, -1, false, 2,
       {Boxes(0, 0, 60, 1, 20), Boxes(0, 1, 60, 1, 20), Boxes(0, 2, 60, 1, 20), Spanning(Boxes(1, 0, 300, 1, 30), 2, 1),
        Boxes(1, 2, 60, 1, 30)}},
      {"ColSpanWholeRow", 360, 5, -1, false, 2,
       {Block(0, 0, 20, "50px"), Block(0, 1, 20), Block(0, 2, 20, "50px"), Spanning(Block(1, 0, 40), 3, 1)}},
      {"RowSpanFitsItsRows", 300, 2, -1, false, 2,
       {Spanning(Block(0, 0, 40, "100px"), 1, 2), Block(0, 1, 30), Block(1, 1, 30)}},
      {"RowSpanTallerThanItsRows", 300, 2, -1, false, 2,
       {Spanning(Block(0, 0, 100, "100px"), 1, 2), Block(0, 1, 20), Block(1, 1, 30)}},
      {"RowSpanOverEmptyRow", 300, 2, -1, false, 2, {Spanning(Block(0, 0, 80, "100px"), 1, 2), Block(0, 1, 20)}},
      {"RowSpanOverRowsWithoutContent", 300, 0, -1, false, 2,
       {Spanning(Block(0, 0, 60, "100px"), 1, 2), Block(0, 1, 0), Block(1, 1, 0)}},
      {"RowSpanOverRowStartingSpan", 300, 2, -1, false, 3,
       {Spanning(Block(0, 0, 150, "100px"), 1, 3), Block(0, 1, 20), Spanning(Block(1, 1, 40), 1, 2), Block(0, 2, 20),
        Block(1, 2, 20), Block(2, 2, 20)}},
      {"RowSpanInsideRowSpan", 300, 0, -1, false, 3,
       {Spanning(Block(0, 0, 120, "80px"), 1, 3), Spanning(Block(0, 1, 90, "80px"), 1, 2), Block(0, 2, 10), Block(1, 2, 10),
        Block(2, 1, 10), Block(2, 2, 10)}},
      {"FixedLayout", 300, 3, -1, true, 2,
       {Block(0, 0, 20, "100px"), Block(0, 1, 20), Block(0, 2, 20), Block(1, 0, 30, "200px"), Block(1, 1, 20), Block(1, 2, 25)}},
      {"FixedLayoutPercentAndPixel", 400, 0, -1, true, 1, {Block(0, 0, 20, "25%"), Block(0, 1, 20), Block(0, 2, 20, "100px")}},
      {"FixedLayoutIgnoresContent", 300, 0, -1, true, 1, {Boxes(0, 0, 50, 4, 10), Block(0, 1, 20)}},
      {"FixedLayoutColSpanInFirstRow", 400, 4, -1, true, 2,
       {Spanning(Block(0, 0, 20, "200px"), 2, 1), Block(0, 2, 20), Block(1, 0, 20), Block(1, 1, 20), Block(1, 2, 20)},
       "in fixed layout a spanning cell's width is a minimum of its columns, which share the free width with the others"},
      {"BorderSpacingOneValue", 300, 8, -1, false, 2,
       {Block(0, 0, 20, "100px"), Block(0, 1, 25), Block(1, 0, 30), Block(1, 1, 15)}},
      {"BorderSpacingTwoValues", 300, 6, 12, false, 3,
       {Block(0, 0, 20, "100px"), Block(0, 1, 25), Spanning(Block(1, 0, 90), 1, 2), Block(1, 1, 20), Block(2, 1, 20)}},
      {"BorderSpacingTwoValuesFixed", 300, 10, 4, true, 2,
       {Block(0, 0, 20, "120px"), Block(0, 1, 20), Block(1, 0, 30), Block(1, 1, 40)}},
      // Columns between their minimum and max-content widths (50-200 and 50-100): Chromium gives
      // each its minimum and a share of the rest in proportion to what it wants beyond it, which
      // the mail-tuned growth weights give alike where all columns are automatic.
      {"MinimumToMaxContent", 250, 0, -1, false, 1, {Boxes(0, 0, 50, 4, 20), Boxes(0, 1, 50, 2, 20)}, nullptr, true},
      {"PixelBesideAutoGrowth", 250, 0, -1, false, 1, {Boxes(0, 0, 50, 4, 20, "60px"), Boxes(0, 1, 50, 2, 20)}},
      {"PixelBesideAutoGrowthWide", 400, 0, -1, false, 1, {Boxes(0, 0, 50, 4, 20, "100px"), Boxes(0, 1, 50, 6, 20)}},
      {"PercentBesideAutoGrowth", 300, 0, -1, false, 1, {Boxes(0, 0, 50, 4, 20, "20%"), Boxes(0, 1, 50, 4, 20), Boxes(0, 2, 20, 2, 20)}},
      {"AutoColumnsGrowthThree", 320, 2, -1, false, 1, {Boxes(0, 0, 40, 5, 20), Boxes(0, 1, 60, 2, 20), Boxes(0, 2, 30, 1, 20)}},
  };
  return k;
}

QString CellContent(const TCellSpec& S)
{
  if (S.Pieces <= 0) return QStringLiteral("<div style=\"height:%1px\"></div>").arg(S.Height);
  QString html = QStringLiteral("<div style=\"font-size:0;line-height:0\">");
  for (int i = 0; i < S.Pieces; ++i)
    html += QStringLiteral("<span style=\"display:inline-block;vertical-align:top;width:%1px;height:%2px\"></span>").arg(S.Piece).arg(S.Height);
  return html + QStringLiteral("</div>");
}

QString CellId(size_t ATable, size_t ACell) { return QStringLiteral("t%1-%2").arg(ATable).arg(ACell); }

QString TableHtml(const TTableCase& C, size_t AIndex)
{
  QString html = QStringLiteral("<table id=\"t%1\" style=\"width:%2px;border-spacing:%3px%4;table-layout:%5\">")
                     .arg(AIndex)
                     .arg(C.Width)
                     .arg(C.SpacingX)
                     .arg(C.SpacingY >= 0 ? QStringLiteral(" %1px").arg(C.SpacingY) : QString())
                     .arg(QLatin1String(C.Fixed ? "fixed" : "auto"));
  for (int r = 0; r < C.Rows; ++r) {
    html += QStringLiteral("<tr>");
    for (int col = 0; col < 96; ++col)
      for (size_t i = 0; i < C.Cells.size(); ++i) {
        const TCellSpec& s = C.Cells[i];
        if (s.Row != r || s.Column != col) continue;
        html += QStringLiteral("<td id=\"%1\" colspan=\"%2\" rowspan=\"%3\"%4>")
                    .arg(CellId(AIndex, i))
                    .arg(s.ColSpan)
                    .arg(s.RowSpan)
                    .arg(*s.Width ? QStringLiteral(" style=\"width:%1\"").arg(QLatin1String(s.Width)) : QString()) +
                CellContent(s) + QStringLiteral("</td>");
      }
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

// Knows the content of every cell by its HTML: boxes have their widths, a block none.
class TFixedContent : public IHtmlTableIntrinsicContext, public IHtmlTableCellHeightMeasure {
public:
  QHash<QString, TCellSpec> Specs;

  void ResolveInlineImageDimensions(const QString&, float AW, float AH, float& ARW, float& ARH) override { ARW = AW, ARH = AH; }
  float MeasureLongestTokenWidth(const QString&, float, THtmlFontStyles, const QString&, float) override { return 0; }
  float MeasureTextWidth(const QString&, float, THtmlFontStyles, const QString&, float) override { return 0; }
  // A block without width is no nested layout to the widths: it wants none.
  QString GetCellStructuredHtml(const THtmlLayoutCell& ACell) override
  {
    return Specs.value(ACell.ContentHtml).Pieces > 0 ? ACell.ContentHtml : QString();
  }
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell&, const QString&) override { return true; }
  QString BuildCellInheritedNestedHtml(const THtmlLayoutCell&, const QString& AHtml) override { return AHtml; }
  QString PrepareNestedHtmlWithEmbeddedStyles(const QString& AHtml) override { return AHtml; }
  void ExtractNestedHtmlIntrinsicWidths(const QString& AHtml, float& AMin, float& APreferred) override
  {
    const TCellSpec s = Specs.value(AHtml);
    AMin = s.Piece;
    APreferred = s.Piece * float(s.Pieces);
  }
  bool HtmlHasComplexIntrinsicLayoutStructure(const QString&) override { return true; }
  void ExtractIntrinsicInlineHtmlMetrics(const QString&, QString& AText, float& AMin, float& APreferred) override
  {
    AText.clear();
    AMin = APreferred = 0;
  }
  bool HasMeaningfulWhitespaceNormalizedText(const QString&) override { return false; }
  QString BuildCellPlainText(const THtmlLayoutCell&) override { return QString(); }
  bool HasCompactActionLinkChrome(const THtmlLayoutCell&) override { return false; }
  bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell&, const QString&) override { return false; }
  bool IsCompactActionCell(const THtmlLayoutCell&) override { return false; }

  // The boxes wrap as a line fits them; cells have neither padding nor border.
  float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) override
  {
    if (ACell.IsSpanContinuation || !Specs.contains(ACell.ContentHtml)) return 0;
    const TCellSpec s = Specs.value(ACell.ContentHtml);
    if (s.Pieces <= 0) return s.Height;
    const int perLine = std::max(1, int(std::floor((ASpanWidth + 0.01f) / s.Piece)));
    return s.Height * float((s.Pieces + perLine - 1) / perLine);
  }
};

struct TBox {
  float X = 0, Y = 0, W = 0, H = 0;
};

void ApplyWidth(THtmlLayoutCell& ACell, const char* AWidth)
{
  const QString w = QString::fromLatin1(AWidth);
  if (w.endsWith(u'%')) ACell.WidthPercent = w.chopped(1).toFloat();
  else if (w.endsWith(QLatin1String("px"))) ACell.WidthPx = w.chopped(2).toFloat();
}

// The row blocks the layout builder makes of the table: its fields on every row, one cell per
// cell starting in the row, a continuation where a span from above covers the row.
QList<THtmlLayoutBlock> RowsOf(const TTableCase& C, TFixedContent& AContent)
{
  int columns = 0;
  for (const TCellSpec& s : C.Cells) columns = std::max(columns, s.Column + s.ColSpan);
  QList<THtmlLayoutBlock> rows;
  for (int r = 0; r < C.Rows; ++r) {
    THtmlLayoutBlock b;
    b.Kind = mlbTableRow;
    b.TableKey = QStringLiteral("table");
    b.TableColumnCount = columns;
    b.TableCellSpacing = C.SpacingX;
    b.TableRowSpacing = C.SpacingY;
    b.TableLayoutFixed = C.Fixed;
    b.WidthPx = C.Width;
    for (int col = 0; col < columns; ++col)
      for (const TCellSpec& s : C.Cells) {
        if (s.Column != col || r < s.Row || r >= s.Row + s.RowSpan) continue;
        THtmlLayoutCell cell;
        cell.ColumnIndex = col;
        cell.ColSpan = s.ColSpan;
        cell.RowSpan = r == s.Row ? s.RowSpan : 1;
        cell.IsSpanContinuation = r != s.Row;
        if (r == s.Row) {
          cell.ContentHtml = CellContent(s);
          AContent.Specs.insert(cell.ContentHtml, s);
          ApplyWidth(cell, s.Width);
        }
        b.CellItems.append(cell);
      }
    rows.append(b);
  }
  return rows;
}

// Every cell's border box relative to the table's, as the solved columns and rows place it.
QHash<QString, TBox> Ours(const TTableCase& C, size_t AIndex, QList<float>& AColumns, QList<float>& ARows)
{
  TFixedContent content;
  const QList<THtmlLayoutBlock> rows = RowsOf(C, content);
  const THtmlTableModel model = BuildTableModel(rows);
  const float sx = C.SpacingX, sy = C.SpacingY >= 0 ? C.SpacingY : C.SpacingX;
  AColumns = ResolveTableColumnWidths(content, model, C.Width - 2 * sx, model.ColumnCount, {}, sx, C.Fixed, false,
                                      kMeasureWidth, true);
  QList<THtmlPaintTableRowSpanAdjustment> adjustments;
  SolveTableRowHeights(content, rows, AColumns, sx, ARows, adjustments, sy);
  QHash<QString, TBox> out;
  for (size_t i = 0; i < C.Cells.size(); ++i) {
    const TCellSpec& s = C.Cells[i];
    TBox b;
    b.X = sx;
    for (int c = 0; c < s.Column && c < AColumns.size(); ++c) b.X += AColumns[c] + sx;
    b.W = SpanColumnsWidth(AColumns, s.Column, s.ColSpan, sx);
    b.Y = sy;
    for (int r = 0; r < s.Row && r < ARows.size(); ++r) b.Y += ARows[r] + sy;
    b.H = sy * float(s.RowSpan - 1);
    for (int r = s.Row; r < s.Row + s.RowSpan && r < ARows.size(); ++r) b.H += ARows[r];
    out.insert(CellId(AIndex, i), b);
  }
  return out;
}

QString Join(const QList<float>& AValues)
{
  QStringList parts;
  for (const float v : AValues) parts << QString::number(v, 'f', 2);
  return parts.join(u' ');
}

TEST(KernelTableOracle, CellBoxesMatchChromium)
{
  FV_REQUIRE_TOOL("chromium");
  const std::vector<TTableCase>& cases = Cases();
  QString body = QStringLiteral("<style>body { margin: 0 } table { margin-bottom: 20px } td { padding: 0; vertical-align: top }"
                                " #fvout { display: none }</style>");
  for (size_t i = 0; i < cases.size(); ++i) body += TableHtml(cases[i], i);
  const QStringList chromium = FvTestChromiumRun(
      body,
      QStringLiteral("for (const t of document.querySelectorAll('table')) { const o = t.getBoundingClientRect();"
                     " for (const c of t.querySelectorAll('td')) { const r = c.getBoundingClientRect();"
                     " fvOut.push([c.id, r.left - o.left, r.top - o.top, r.width, r.height].join('|')); } }"),
      800);
  ASSERT_FALSE(chromium.isEmpty()) << "chromium gave no answer";
  QHash<QString, TBox> theirs;
  for (const QString& line : chromium) {
    const QStringList f = line.split(u'|');
    if (f.size() == 5) theirs.insert(f[0], TBox{f[1].toFloat(), f[2].toFloat(), f[3].toFloat(), f[4].toFloat()});
  }
  int total = 0, within = 0, listed = 0, listedWithin = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TTableCase& c = cases[i];
    QList<float> columns, rows;
    const QHash<QString, TBox> ours = Ours(c, i, columns, rows);
    float worst = 0;
    for (size_t k = 0; k < c.Cells.size(); ++k) {
      const QString id = CellId(i, k);
      ASSERT_TRUE(theirs.contains(id)) << id.toStdString();
      const TBox o = ours.value(id), t = theirs.value(id);
      const float d = std::max({std::fabs(o.X - t.X), std::fabs(o.Y - t.Y), std::fabs(o.W - t.W), std::fabs(o.H - t.H)});
      worst = std::max(worst, d);
      ++total;
      within += d <= 1;
      if (!c.Difference) {
        ++listed;
        listedWithin += d <= 1;
        EXPECT_LE(d, 1) << c.Name << " cell " << k << ": chromium " << t.X << ',' << t.Y << ' ' << t.W << 'x' << t.H << ", ours " << o.X
                        << ',' << o.Y << ' ' << o.W << 'x' << o.H << " (columns " << qPrintable(Join(columns)) << ", rows "
                        << qPrintable(Join(rows)) << ')';
      }
    }
    if (c.Difference || c.Print) {
      QList<float> theirWidths, ourWidths;
      for (size_t k = 0; k < c.Cells.size(); ++k)
        if (c.Cells[k].Row == 0) {
          theirWidths << theirs.value(CellId(i, k)).W;
          ourWidths << ours.value(CellId(i, k)).W;
        }
      std::printf("%s %s (%s): first row's cells chromium %s, ours %s; largest gap %.2f px\n",
                  c.Difference ? "intended difference" : "case", c.Name, c.Difference ? c.Difference : "matches",
                  qPrintable(Join(theirWidths)), qPrintable(Join(ourWidths)), worst);
    }
  }
  std::printf("table solver against chromium: %d of %d cells within 1 px (%.1f %%); fixed list %d of %d\n", within, total,
              total ? 100.0 * within / total : 0.0, listedWithin, listed);
  EXPECT_GT(listed, 60);
}

}  // namespace
