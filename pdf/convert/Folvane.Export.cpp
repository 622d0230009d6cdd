/*
 * Turns analysed page layout into a flat list of items and writes that list as text or HTML.
 * ExItems calls ExPageItems for each chosen page, and ExItemsText and ExItemsHtml then work from
 * the list alone, without the document. A table travels as loose cells with spans; ExGrid spreads
 * them over a position grid so that both writers can walk it row by row. Items hold plain text,
 * and escaping happens only while markup is written.
 */
#include "pdf/convert/Folvane.Export.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/structure/Folvane.Layout.h"
#include "platform/zip/FvZip.h"

#include <algorithm>
#include <cmath>
#include <map>

// Images are on but Render stays unset, so pictures appear only after the caller supplies a
// renderer. A plainly constructed struct has Images off and ImageDpi 0.
TpdfExportOptions TpdfExportOptions::Default() {
  TpdfExportOptions o;
  o.Images = true;
  o.ImageDpi = 150;
  return o;
}

QString ExTrim(const QString& AText) {
  qsizetype b = 0;
  qsizetype e = AText.size();
  while (b < e && AText[b].unicode() <= 0x20) ++b;
  while (e > b && AText[e - 1].unicode() <= 0x20) --e;
  return AText.mid(b, e - b);
}

std::vector<int32_t> ExPageList(TpdfDocument& ADocument, const TpdfExportOptions& AOptions) {
  // An explicit list is passed on as it stands, so a repeated index exports its page twice.
  if (!AOptions.Pages.empty()) return AOptions.Pages;
  std::vector<int32_t> out;
  const int32_t n = ADocument.PageCount();
  for (int32_t i = 0; i < n; ++i) out.push_back(i);
  return out;
}

std::vector<TExItem> ExPageItems(TpdfDocument& ADocument, int32_t APageIndex, const TpdfExportOptions& AOptions) {
  const std::unique_ptr<TpdfPageLayout> layout = PdfAnalyzePageLayout(ADocument, APageIndex);
  if (AOptions.Notes) *AOptions.Notes << layout->Notes;
  // Maps a table number to its index in items. An index survives the reallocation of the growing
  // vector, where a pointer would not. Pictures wait in their own list because inserting them
  // during the loop would shift these indices.
  std::map<int32_t, size_t> tables;
  std::vector<TExItem> items;
  std::vector<TExItem> pictures;
  for (const TpdfLayoutBlock& b : layout->Blocks) {
    TExItem it;
    it.Top = b.Box.Top;
    switch (b.Kind) {
      case lkHeading:
      case lkListItem:
      case lkParagraph:
      case lkArtifact: {
        // Page artifacts are dropped unless asked for; those kept become ordinary paragraphs.
        if (b.Kind == lkArtifact && (!AOptions.Artifacts || ExTrim(b.Text).isEmpty())) break;
        it.Kind = b.Kind == lkHeading ? xkHeading : b.Kind == lkListItem ? xkListItem : xkPara;
        // Keeps the level within the HTML heading tags h1 to h6: 0 becomes 1 and 9 becomes 6.
        if (b.Kind == lkHeading) it.Level = std::clamp(b.Level, 1, 6);
        it.Text = ExTrim(b.Text);
        it.FontSize = b.FontSize;
        it.Bold = b.Bold;
        if (!it.Text.isEmpty()) items.push_back(std::move(it));
        break;
      }
      case lkFigure:
      case lkImage:
      case lkForm: {
        if (!AOptions.Images || !AOptions.Render) break;
        // Regions under 8 points in either direction are skipped before the costly rendering.
        if (b.Box.Right - b.Box.Left < 8 || b.Box.Top - b.Box.Bottom < 8) break;
        it.Kind = xkImage;
        it.WidthPt = b.Box.Right - b.Box.Left;
        it.HeightPt = b.Box.Top - b.Box.Bottom;
        it.Png = AOptions.Render(APageIndex, b.Box, AOptions.ImageDpi);
        if (!it.Png.isEmpty()) pictures.push_back(std::move(it));
        break;
      }
      case lkCell: {
        TExCell c;
        c.Text = ExTrim(b.Text);
        c.Row = b.Row;
        c.Col = b.Col;
        c.RowSpan = std::max(1, b.RowSpan);
        c.ColSpan = std::max(1, b.ColSpan);
        c.Header = b.IsHeader;
        // The first cell met creates the table item, which fixes the table's place among the
        // texts; later cells with the same table number join it.
        auto found = tables.find(b.Table);
        if (found == tables.end()) {
          TExItem t;
          t.Kind = xkTable;
          t.Top = b.Box.Top;
          items.push_back(std::move(t));
          found = tables.emplace(b.Table, items.size() - 1).first;
        }
        TExItem& t = items[found->second];
        // The table's size is derived from its cells, spans included: a cell at Row 2 with RowSpan
        // 3 raises Rows to 5.
        t.Rows = std::max(t.Rows, c.Row + c.RowSpan);
        t.Cols = std::max(t.Cols, c.Col + c.ColSpan);
        t.Top = std::max(t.Top, b.Box.Top);
        t.Cells.push_back(std::move(c));
        break;
      }
      // A table block adds nothing itself, since its cells build the item.
      case lkTable:
      case lkPath:
        break;
    }
  }
  for (TExItem& p : pictures) {
    // Page space has y pointing up, so a smaller Top is lower on the page. The picture goes before
    // the first item that starts more than 1 point below it, or at the end. With Top 500 and items
    // at 700, 499.5 and 300, it lands before 300.
    auto at = std::find_if(items.begin(), items.end(), [&](const TExItem& I) { return I.Top < p.Top - 1; });
    items.insert(at, std::move(p));
  }
  return items;
}

std::vector<TExItem> ExItems(TpdfDocument& ADocument, const TpdfExportOptions& AOptions) {
  std::vector<TExItem> out;
  bool first = true;
  for (int32_t page : ExPageList(ADocument, AOptions)) {
    // Breaks stand only between pages, so three pages give two, and a page without items still
    // keeps its break.
    if (!first) {
      TExItem br;
      br.Kind = xkPageBreak;
      out.push_back(br);
    }
    first = false;
    std::vector<TExItem> items = ExPageItems(ADocument, page, AOptions);
    std::move(items.begin(), items.end(), std::back_inserter(out));
  }
  return out;
}

// Each cell writes its index over the area it spans, clipped to the grid; where cells overlap, the
// later one wins. In a table of 2 x 2, a lone cell at 0,0 with ColSpan 2 gives {0, 0} and {-1,
// -1}.
std::vector<std::vector<int32_t>> ExGrid(const TExItem& AItem) {
  const int32_t rows = std::max(0, AItem.Rows);
  const int32_t cols = std::max(0, AItem.Cols);
  std::vector<std::vector<int32_t>> g(size_t(rows), std::vector<int32_t>(size_t(cols), -1));
  for (size_t i = 0; i < AItem.Cells.size(); ++i) {
    const TExCell& c = AItem.Cells[i];
    for (int32_t r = std::max(0, c.Row); r < std::min(rows, c.Row + c.RowSpan); ++r)
      for (int32_t k = std::max(0, c.Col); k < std::min(cols, c.Col + c.ColSpan); ++k) g[size_t(r)][size_t(k)] = int32_t(i);
  }
  return g;
}

// Works in one pass, so the ampersands it writes are not escaped again. Control characters that
// XML 1.0 forbids are dropped, while tab, line feed and carriage return stay. Apostrophes pass
// unchanged, so attribute values need double quotes.
QString ExEscape(const QString& AText) {
  QString out;
  out.reserve(AText.size());
  for (const QChar ch : AText) {
    const char16_t u = ch.unicode();
    if (u == '&') out += QLatin1String("&amp;");
    else if (u == '<') out += QLatin1String("&lt;");
    else if (u == '>') out += QLatin1String("&gt;");
    else if (u == '"') out += QLatin1String("&quot;");
    else if (u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F)) continue;
    else out += ch;
  }
  return out;
}

QByteArray ExUtf8(const QString& AText) { return AText.toUtf8(); }

QByteArray ExZip(const QStringList& ANames, const QList<QByteArray>& ADatas) { return ZipWrite(ANames, ADatas); }

QByteArray ExCoreXml(const QString& ATitle) {
  return ExUtf8(QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                    "<cp:coreProperties "
                    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                    "<dc:title>") +
                ExEscape(ATitle) + QStringLiteral("</dc:title><dc:creator>Folvane</dc:creator></cp:coreProperties>"));
}

namespace {

// True only at the cell's own Row and Col, which lets writers emit a spanning cell once. The test
// for -1 must come first, as it guards the indexing.
bool IsAnchor(const TExItem& AItem, int32_t ARow, int32_t ACol, int32_t ACell) {
  return ACell >= 0 && AItem.Cells[size_t(ACell)].Row == ARow && AItem.Cells[size_t(ACell)].Col == ACol;
}

}  // namespace

QString ExItemsText(const std::vector<TExItem>& AItems) {
  const QString nl = QStringLiteral("\r\n");
  QString out;
  for (const TExItem& it : AItems) {
    switch (it.Kind) {
      case xkListItem:
        out += QChar(0x2022) + QLatin1Char(' ') + it.Text + nl;
        break;
      case xkTable: {
        const auto g = ExGrid(it);
        for (int32_t r = 0; r < int32_t(g.size()); ++r) {
          for (int32_t c = 0; c < int32_t(g[size_t(r)].size()); ++c) {
            // The tab is written for covered and empty positions too, keeping columns aligned: A
            // with ColSpan 2 followed by B gives A, two tabs, B.
            if (c > 0) out += QLatin1Char('\t');
            const int32_t i = g[size_t(r)][size_t(c)];
            if (IsAnchor(it, r, c, i)) {
              QString t = it.Cells[size_t(i)].Text;
              // A line feed inside a cell would split the table row, so it becomes a space.
              out += t.replace(QLatin1Char('\n'), QLatin1Char(' '));
            }
          }
          out += nl;
        }
        out += nl;
        break;
      }
      case xkPageBreak:
        out += QChar(0x0C) + nl;
        break;
      case xkHeading:
      case xkPara:
        out += it.Text + nl + nl;
        break;
      case xkImage:
        break;
    }
  }
  // Trailing blanks go, including the form feeds of empty last pages; an empty list yields a
  // single line end.
  qsizetype e = out.size();
  while (e > 0 && out[e - 1].unicode() <= 0x20) --e;
  out.truncate(e);
  return out + nl;
}

QString PdfExportText(TpdfDocument& ADocument, const TpdfExportOptions& AOptions) {
  TpdfExportOptions o = AOptions;
  // Text output has no place for pictures, so switching them off in the copy spares the rendering.
  o.Images = false;
  return ExItemsText(ExItems(ADocument, o));
}

// Escaping must come first, or the inserted break tags would be escaped as well.
QString ExHtmlText(const QString& AText) { return ExEscape(AText).replace(QLatin1Char('\n'), QLatin1String("<br>")); }

QString ExItemsHtml(const std::vector<TExItem>& AItems, const QString& ATitle) {
  const QString nl = QStringLiteral("\r\n");
  QString out;
  out += QStringLiteral("<!DOCTYPE html>") + nl;
  out += QStringLiteral("<html><head><meta charset=\"utf-8\">") + nl;
  out += QStringLiteral("<meta name=\"generator\" content=\"Folvane\">") + nl;
  out += QStringLiteral("<title>") + ExEscape(ATitle) + QStringLiteral("</title>") + nl;
  out += QStringLiteral(
             "<style>body{font-family:Segoe UI,Arial,sans-serif;max-width:52em;margin:2em auto;padding:0 "
             "1em;line-height:1.45}table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid "
             "#999;padding:.3em .5em;vertical-align:top}th{background:#eee}img{max-width:100%;height:auto}hr.page{"
             "border:0;border-top:1px dashed #bbb;margin:2em 0}</style>") +
         nl;
  out += QStringLiteral("</head><body>") + nl;
  bool list = false;
  for (const TExItem& it : AItems) {
    // Any other item closes the open list, a page break included, so a list running across two
    // pages becomes two lists.
    if (list && it.Kind != xkListItem) {
      out += QStringLiteral("</ul>") + nl;
      list = false;
    }
    switch (it.Kind) {
      case xkHeading:
        // The text is filled in last, so a percent marker inside it is not taken for a
        // placeholder.
        out += QStringLiteral("<h%1>%2</h%1>").arg(it.Level).arg(ExHtmlText(it.Text)) + nl;
        break;
      case xkPara:
        out += (it.Bold ? QStringLiteral("<p><strong>") + ExHtmlText(it.Text) + QStringLiteral("</strong></p>")
                        : QStringLiteral("<p>") + ExHtmlText(it.Text) + QStringLiteral("</p>")) +
               nl;
        break;
      case xkListItem:
        if (!list) {
          out += QStringLiteral("<ul>") + nl;
          list = true;
        }
        out += QStringLiteral("<li>") + ExHtmlText(it.Text) + QStringLiteral("</li>") + nl;
        break;
      case xkTable: {
        out += QStringLiteral("<table>") + nl;
        const auto g = ExGrid(it);
        for (int32_t r = 0; r < int32_t(g.size()); ++r) {
          out += QStringLiteral("<tr>");
          for (int32_t c = 0; c < int32_t(g[size_t(r)].size()); ++c) {
            const int32_t i = g[size_t(r)][size_t(c)];
            // An uncovered position needs an empty cell to hold its column. A position covered by
            // a span writes nothing, because the browser fills it from the spanning cell.
            if (i < 0) {
              out += QStringLiteral("<td></td>");
            } else if (IsAnchor(it, r, c, i)) {
              const TExCell& cell = it.Cells[size_t(i)];
              const QString tag = cell.Header ? QStringLiteral("th") : QStringLiteral("td");
              out += QLatin1Char('<') + tag;
              if (cell.RowSpan > 1) out += QStringLiteral(" rowspan=\"%1\"").arg(cell.RowSpan);
              if (cell.ColSpan > 1) out += QStringLiteral(" colspan=\"%1\"").arg(cell.ColSpan);
              out += QLatin1Char('>') + ExHtmlText(cell.Text) + QStringLiteral("</") + tag + QLatin1Char('>');
            }
          }
          out += QStringLiteral("</tr>") + nl;
        }
        out += QStringLiteral("</table>") + nl;
        break;
      }
      case xkImage:
        out += QStringLiteral("<p><img src=\"data:image/png;base64,%1\" width=\"%2\" alt=\"\"></p>")
                   .arg(QString::fromLatin1(it.Png.toBase64()))
                   .arg(qint64(std::nearbyint(it.WidthPt * 96 / 72))) +
               nl;
        break;
      case xkPageBreak:
        out += QStringLiteral("<hr class=\"page\">") + nl;
        break;
    }
  }
  // A list that ends the document has no following item to close it.
  if (list) out += QStringLiteral("</ul>") + nl;
  out += QStringLiteral("</body></html>") + nl;
  return out;
}

QString PdfExportHtml(TpdfDocument& ADocument, const TpdfExportOptions& AOptions) {
  QString title = AOptions.Title;
  // The Title from the document information is used only when the options give none; without that
  // dictionary the title stays empty.
  if (title.isEmpty())
    if (TpdfDict* info = PdfInfoDict(ADocument, false)) title = info->TextValue("Title");
  return ExItemsHtml(ExItems(ADocument, AOptions), title);
}
