/*
 * Builds Word, Excel and PowerPoint packages as XML strings and zips them. For Word and Excel,
 * ExItems reduces the document to a list of items such as headings, paragraphs and tables, which
 * ExDocxOf or ExXlsxOf writes out; PowerPoint instead gets one rendered picture per slide. Each
 * builder fills two parallel lists, names and datas, and hands them to ExZip, so both must grow in
 * the same order. A part is tied in by its path, its content type and the relationship id pointing
 * to it, and these three have to change together.
 */
#include "pdf/convert/Folvane.Office.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Goes in front of the XML parts assembled here. An XML declaration is valid only at the very
// start of a part, so nothing may be put before it.
const QString KDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
const QString KNsW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString KNsR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString KNsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString KNsPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
const QString KNsWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString KNsS = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString KNsP = QStringLiteral("http://schemas.openxmlformats.org/presentationml/2006/main");
const QString KNsTypes = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString KNsRels = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
// Core properties have their type under the package namespace and not under KNsR, so RelType
// cannot build this one.
const QString KRelCore = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties");

QString RelType(const char* AName) { return KNsR + u'/' + QLatin1String(AName); }

// The arguments are inserted without escaping, so callers pass fixed names and numbers free of XML
// special characters. ATarget is relative to the folder of the part that owns the relationships:
// styles.xml in word/_rels/document.xml.rels means word/styles.xml.
QString Rel(const QString& AId, const QString& AType, const QString& ATarget) {
  return QStringLiteral("<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"/>").arg(AId, AType, ATarget);
}

QString Rels(const QString& ABody) {
  return KDecl + QStringLiteral("<Relationships xmlns=\"") + KNsRels + QStringLiteral("\">") + ABody +
         QStringLiteral("</Relationships>");
}

// Gives a content type to all parts with one file extension. Parts that need a more specific type
// than plain XML get an Override as well, which takes precedence.
QString Default(const char* AExt, const char* AType) {
  return QStringLiteral("<Default Extension=\"%1\" ContentType=\"%2\"/>").arg(QLatin1String(AExt), QLatin1String(AType));
}

// APart starts with a slash, unlike the same path in the names list: /word/styles.xml here is
// word/styles.xml in the archive.
QString Override(const QString& APart, const QString& AType) {
  return QStringLiteral("<Override PartName=\"%1\" ContentType=\"%2\"/>").arg(APart, AType);
}

QString Types(const QString& ABody) {
  return KDecl + QStringLiteral("<Types xmlns=\"") + KNsTypes + QStringLiteral("\">") + ABody + QStringLiteral("</Types>");
}

// The entry point of a package: a reader opens _rels/.rels first and follows the officeDocument
// relationship to AMain. The ids rId1 and rId2 count only within this part, so they do not clash
// with equal ids in other relationship parts.
QString RootRels(const QString& AMain) {
  return Rels(Rel(QStringLiteral("rId1"), RelType("officeDocument"), AMain) + Rel(QStringLiteral("rId2"), KRelCore, QStringLiteral("docProps/core.xml")));
}

// nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5 gives
// 4. The file formats take whole numbers for these sizes, so each converted length passes through
// here.
int64_t Round(double V) { return int64_t(std::nearbyint(V)); }

QString N(int64_t V) { return QString::number(V); }

// A title given by the caller wins over the one in the document's info dictionary; with neither,
// the result is empty. PdfExportDocx uses this, while the other two exports pass AOptions.Title on
// directly.
QString InfoTitle(TpdfDocument& ADocument, const QString& ATitle) {
  if (!ATitle.isEmpty()) return ATitle;
  if (TpdfDict* info = PdfInfoDict(ADocument, false)) return info->TextValue("Title");
  return QString();
}

// The style ids written here are the ones ExDocxOf refers to: Heading1 to Heading6, ListParagraph
// and TableGrid. Renaming one means changing both places. Sizes are in half points, so 22 is 11
// point text and 36 an 18 point heading; headings 4 to 6 set no size and inherit the 11 points.
QString DocxStyles() {
  auto heading = [](int L, const QString& APPr, const QString& ARPr) {
    // The outline level counts from 0, hence L - 1: Heading1 gets level 0. APPr is placed before
    // outlineLvl because the schema fixes the order of the children of pPr, with keepNext and
    // spacing ahead of it.
    return QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"Heading%1\"><w:name w:val=\"heading %1\"/>"
                          "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr>%2<w:outlineLvl w:val=\"%3\"/></w:pPr>"
                          "<w:rPr>%4</w:rPr></w:style>")
        .arg(L)
        .arg(APPr)
        .arg(L - 1)
        .arg(ARPr);
  };
  const QString keep = QStringLiteral("<w:keepNext/>");
  // Only the tail of a border element; the loop below puts the element name in front, once for
  // each outer side and for the inner horizontal and vertical lines. The sides are listed in the
  // order the schema asks for.
  const QString border = QStringLiteral("w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"999999\"/>");
  QString borders;
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    borders += QStringLiteral("<w:") + QLatin1String(side) + u' ' + border;
  return KDecl + QStringLiteral("<w:styles xmlns:w=\"") + KNsW +
         QStringLiteral("\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:cs=\"Calibri\"/>"
                        "<w:sz w:val=\"22\"/><w:lang w:val=\"de-DE\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
                        "<w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
                        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>") +
         heading(1, keep + QStringLiteral("<w:spacing w:before=\"240\" w:after=\"120\"/>"), QStringLiteral("<w:b/><w:sz w:val=\"36\"/>")) +
         heading(2, keep + QStringLiteral("<w:spacing w:before=\"200\" w:after=\"100\"/>"), QStringLiteral("<w:b/><w:sz w:val=\"30\"/>")) +
         heading(3, keep, QStringLiteral("<w:b/><w:sz w:val=\"26\"/>")) + heading(4, keep, QStringLiteral("<w:b/><w:i/>")) +
         heading(5, QString(), QStringLiteral("<w:b/>")) + heading(6, QString(), QStringLiteral("<w:i/>")) +
         QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List Paragraph\"/>"
                        "<w:basedOn w:val=\"Normal\"/><w:pPr><w:ind w:left=\"720\"/></w:pPr></w:style>"
                        "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:tblPr><w:tblBorders>") +
         borders + QStringLiteral("</w:tblBorders></w:tblPr></w:style></w:styles>");
}

// Defines a single bullet list. List items point to numId 1, which leads to abstractNum 0, and use
// ilvl 0, the one level defined here; deeper levels would need their own lvl entry. The schema
// wants abstractNum elements before num elements.
QString DocxNumbering() {
  return KDecl + QStringLiteral("<w:numbering xmlns:w=\"") + KNsW +
         QStringLiteral("\"><w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"hybridMultilevel\"/>"
                        "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\u2022\"/>"
                        "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
                        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
}

}  // namespace

// Builds one Word run. Line feeds in AText become breaks inside the run, so the text stays one
// paragraph. The text is escaped and joined with plus, not passed through arg, so a percent sign
// followed by a digit in it is not taken for a placeholder.
QString ExRun(const QString& AText, bool ABold, double AFontSize) {
  QString props;
  if (ABold) props += QStringLiteral("<w:b/>");
  // Word counts font sizes in half points: 10.6 points gives 21.2 and is written as 21. Anything
  // below 4 points is raised to 8 half points. A size of 0 or less writes no element, which leaves
  // the size to the paragraph style.
  if (AFontSize > 0) props += QStringLiteral("<w:sz w:val=\"%1\"/>").arg(std::max<int64_t>(8, Round(AFontSize * 2)));
  QString out = QStringLiteral("<w:r>");
  if (!props.isEmpty()) out += QStringLiteral("<w:rPr>") + props + QStringLiteral("</w:rPr>");
  if (!AText.isEmpty()) {
    const QStringList pieces = AText.split(u'\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      if (i > 0) out += QStringLiteral("<w:br/>");
      // Without xml:space, Word drops blanks at the start and end of a piece, and words next to a
      // run border or break would lose their spacing.
      out += QStringLiteral("<w:t xml:space=\"preserve\">") + ExEscape(pieces[i]) + QStringLiteral("</w:t>");
    }
  }
  return out + QStringLiteral("</w:r>");
}

// Writes the items in order into one document body with a single section, collecting picture parts
// on the way, then adds the fixed parts. APageW and APageH are in points and ATitle goes into the
// core properties alone.
QByteArray ExDocxOf(const std::vector<TExItem>& AItems, double APageW, double APageH, const QString& ATitle) {
  // Word measures pages in twentieths of a point, so a width of 595 points becomes 11900.
  const int64_t pageW = Round(APageW * 20);
  const int64_t pageH = Round(APageH * 20);
  // Takes off the left and right margins written in the closing section: 1440 twentieths are 72
  // points, twice that is 144. If the margins there change, this number has to follow, or tables
  // and pictures no longer match the text width.
  const double usable = APageW - 144;
  QStringList names;
  QList<QByteArray> datas;
  QString imageRels;
  QString body = KDecl + QStringLiteral("<w:document xmlns:w=\"%1\" xmlns:r=\"%2\" xmlns:wp=\"%3\" xmlns:a=\"%4\" xmlns:pic=\"%5\"><w:body>")
                             .arg(KNsW, KNsR, KNsWp, KNsA, KNsPic);
  int n = 0;
  for (const TExItem& it : AItems) {
    switch (it.Kind) {
      case xkHeading:
        // Level has to be 1 to 6 to hit a style from DocxStyles. Bold false and size 0 leave the
        // run without properties of its own, so the heading style decides the look.
        body += QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Heading%1\"/></w:pPr>").arg(it.Level) + ExRun(it.Text, false, 0) +
                QStringLiteral("</w:p>");
        break;
      case xkPara:
        body += QStringLiteral("<w:p>") + ExRun(it.Text, it.Bold, it.FontSize) + QStringLiteral("</w:p>");
        break;
      case xkListItem:
        body += QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"ListParagraph\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/>"
                               "</w:numPr></w:pPr>") +
                ExRun(it.Text, it.Bold, it.FontSize) + QStringLiteral("</w:p>");
        break;
      case xkTable: {
        body += QStringLiteral("<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>");
        // All columns share the text width equally. With 451 usable points and 4 columns each gets
        // 2255 twentieths. With no columns the loop body never runs, so there is no division by
        // zero.
        for (int32_t c = 0; c < it.Cols; ++c) body += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(Round(usable * 20 / it.Cols));
        body += QStringLiteral("</w:tblGrid>");
        // Each grid entry is an index into it.Cells, or negative where no cell covers the
        // position. A cell that spans several rows or columns shows up at every position it
        // covers, which is what the merge handling below relies on.
        const auto g = ExGrid(it);
        for (int32_t r = 0; r < int32_t(g.size()); ++r) {
          body += QStringLiteral("<w:tr>");
          for (int32_t c = 0; c < it.Cols;) {
            const int32_t i = g[size_t(r)][size_t(c)];
            if (i < 0) {
              // A gap still needs a cell, or the cells after it would slide to the left. Word also
              // requires a paragraph in every cell, even an empty one.
              body += QStringLiteral("<w:tc><w:p/></w:tc>");
              ++c;
              continue;
            }
            const TExCell& cell = it.Cells[size_t(i)];
            body += QStringLiteral("<w:tc><w:tcPr>");
            if (cell.ColSpan > 1) body += QStringLiteral("<w:gridSpan w:val=\"%1\"/>").arg(cell.ColSpan);
            // Word has no row span. A tall cell is repeated in every row it covers, opened with
            // restart in its first row and continued with a bare vMerge below. A cell with Row 2
            // and RowSpan 3 gives restart in row 2 and continuations in rows 3 and 4, and these
            // hold an empty paragraph so the text appears once.
            if (cell.RowSpan > 1) body += cell.Row == r ? QStringLiteral("<w:vMerge w:val=\"restart\"/>") : QStringLiteral("<w:vMerge/>");
            body += QStringLiteral("</w:tcPr>");
            body += cell.Row == r ? QStringLiteral("<w:p>") + ExRun(cell.Text, cell.Header, 0) + QStringLiteral("</w:p>") : QStringLiteral("<w:p/>");
            body += QStringLiteral("</w:tc>");
            // gridSpan already covers the further columns, so they are skipped. The lower bound of
            // 1 keeps the loop moving if ColSpan is 0.
            c += std::max(1, cell.ColSpan);
          }
          body += QStringLiteral("</w:tr>");
        }
        // The empty paragraph keeps two tables in a row apart; Word joins tables that directly
        // follow each other.
        body += QStringLiteral("</w:tbl><w:p/>");
        break;
      }
      case xkImage: {
        // n ties the picture together: it is in the file name, the relationship id and the drawing
        // id, which should be unique within the document. Counting from 1 also avoids a drawing id
        // of 0.
        ++n;
        names << QStringLiteral("word/media/bild%1.png").arg(n);
        datas << it.Png;
        imageRels += Rel(QStringLiteral("rIdImg%1").arg(n), RelType("image"), QStringLiteral("media/bild%1.png").arg(n));
        // Shrinks pictures wider than the text and never enlarges. With 451 usable points a
        // picture 902 points wide gets factor 0.5. The inner max prevents a division by zero for a
        // width of 0.
        const double s = std::min(1.0, usable / std::max(1.0, it.WidthPt));
        // Drawing sizes are in EMU, 12700 to the point, so 451 points become 5727700. The same
        // pair is used for the inline extent and the picture's own extent, which have to agree.
        const QString cx = N(Round(it.WidthPt * s * 12700));
        const QString cy = N(Round(it.HeightPt * s * 12700));
        body += QStringLiteral("<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
                               "<wp:extent cx=\"%1\" cy=\"%2\"/><wp:docPr id=\"%3\" name=\"Bild %3\"/>"
                               "<a:graphic><a:graphicData uri=\"%4\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"%3\" name=\"bild%3.png\"/>"
                               "<pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg%3\"/><a:stretch><a:fillRect/>"
                               "</a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%1\" cy=\"%2\"/>"
                               "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
                               "</a:graphic></wp:inline></w:drawing></w:r></w:p>")
                    .arg(cx, cy, N(n), KNsPic);
        break;
      }
      case xkPageBreak:
        body += QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
        break;
    }
  }
  // The section properties must be the last child of the body, so they are added after all items.
  body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"%1\" w:h=\"%2\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
                         "w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>")
              .arg(pageW)
              .arg(pageH);
  const QString wml = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");
  // The fixed parts follow the pictures that the loop has already put into both lists. The entries
  // below stand in exactly this order; inserting a name without its data at the same position
  // would shift the contents of all later parts.
  names << QStringLiteral("[Content_Types].xml") << QStringLiteral("_rels/.rels") << QStringLiteral("word/_rels/document.xml.rels")
        << QStringLiteral("word/document.xml") << QStringLiteral("word/styles.xml") << QStringLiteral("word/numbering.xml")
        << QStringLiteral("docProps/core.xml");
  datas << ExUtf8(Types(Default("rels", "application/vnd.openxmlformats-package.relationships+xml") + Default("xml", "application/xml") +
                        Default("png", "image/png") + Override(QStringLiteral("/word/document.xml"), wml + QStringLiteral("document.main+xml")) +
                        Override(QStringLiteral("/word/styles.xml"), wml + QStringLiteral("styles+xml")) +
                        Override(QStringLiteral("/word/numbering.xml"), wml + QStringLiteral("numbering+xml")) +
                        Override(QStringLiteral("/docProps/core.xml"), QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml"))))
        << ExUtf8(RootRels(QStringLiteral("word/document.xml")))
        << ExUtf8(Rels(Rel(QStringLiteral("rIdStyles"), RelType("styles"), QStringLiteral("styles.xml")) +
                       Rel(QStringLiteral("rIdNum"), RelType("numbering"), QStringLiteral("numbering.xml")) + imageRels))
        << ExUtf8(body) << ExUtf8(DocxStyles()) << ExUtf8(DocxNumbering()) << ExCoreXml(ATitle);
  return ExZip(names, datas);
}

// Takes the paper size from the crop box of the document's first page. The preset size of 595 by
// 842 points applies when there are no pages, because GetPage(0) would then have nothing to
// return.
QByteArray PdfExportDocx(TpdfDocument& ADocument, const TpdfExportOptions& AOptions) {
  double w = 595;
  double h = 842;
  if (ADocument.PageCount() > 0) {
    const TpdfRect box = ADocument.GetPage(0)->CropBox();
    w = box.Right - box.Left;
    h = box.Top - box.Bottom;
  }
  const QString title = InfoTitle(ADocument, AOptions.Title);
  return ExDocxOf(ExItems(ADocument, AOptions), w, h, title);
}

// ------------------------------------------------------------------------------------ XLSX

QString ExColName(int32_t AIndex) {
  // Column letters are a base 26 system without a zero, so 1 is taken off before each step. Index
  // 25 gives Z and 26 gives AA. For index 27, n is 28: 27 % 26 is 1, which gives B, n becomes 1,
  // and the next round puts A in front, so the result is AB. The 64-bit n keeps the + 1 from
  // overflowing.
  QString out;
  int64_t n = int64_t(AIndex) + 1;
  while (n > 0) {
    out.prepend(QChar(u'A' + char16_t((n - 1) % 26)));
    n = (n - 1) / 26;
  }
  return out;
}

// Reads a number in German or English notation, with or without a currency mark. AValue is set
// only when the result is true; on false it keeps its old value.
bool ExNumber(const QString& AText, double& AValue) {
  QString t = ExTrim(AText);
  t.remove(u' ');
  t.remove(QChar(0x00A0));
  t.remove(QChar(0x20AC));
  t.remove(u'$');
  t.remove(QStringLiteral("EUR"));
  if (t.isEmpty() || t.size() > 30) return false;
  const qsizetype c = t.lastIndexOf(u',');
  const qsizetype d = t.lastIndexOf(u'.');
  // With both marks present, the later one is the decimal mark and the other one groups digits:
  // 1.234,56 and 1,234.56 both give 1234.56.
  if (c >= 0 && d >= 0) {
    if (d < c) {
      t.remove(u'.');
      t.replace(u',', u'.');
    } else {
      t.remove(u',');
    }
  } else if (c >= 0) {
    // A single comma is read as the decimal mark, so 3,5 gives 3.5, while several can only be
    // grouping: 1,234,567 gives 1234567. Dots follow the same rule below, and a single dot needs
    // no change.
    if (t.count(u',') == 1) t.replace(u',', u'.');
    else t.remove(u',');
  } else if (d >= 0 && t.count(u'.') > 1) {
    t.remove(u'.');
  }
  bool ok = false;
  const double v = QLocale::c().toDouble(t, &ok);
  // Exponent notation is refused, so a code such as 1E5 stays text and does not turn into 100000.
  // The check comes after EUR has been removed, since its E would otherwise reject every amount in
  // euros.
  if (!ok || t.contains(u'e') || t.contains(u'E')) return false;
  AValue = v;
  return true;
}

QString ExNumberText(double AValue) {
  QString s = QString::number(AValue, 'g', 15);
  const qsizetype e = s.indexOf(u'e');
  if (e < 0) return s;
  QString mant = s.left(e);
  QString exp = s.mid(e + 1);
  QString sign;
  if (exp.startsWith(u'-')) sign = QStringLiteral("-");
  exp.remove(u'+').remove(u'-');
  while (exp.size() > 1 && exp.startsWith(u'0')) exp.remove(0, 1);
  return mant + u'E' + sign + exp;
}

namespace {

QString XlsxCell(const QString& ARef, const QString& AText, int AStyle) {
  double v = 0;
  const qsizetype dots = AText.count(u'.');
  // ExNumber drops repeated dots as grouping, so a date like 01.02.2024 would come out as 1022024.
  // Text with exactly two dots and no comma therefore stays text, while 1.234.567,89 has a comma
  // and becomes the number 1234567.89.
  if (ExNumber(AText, v) && !AText.contains(u'/') && !AText.contains(u':') && (dots == 0 || dots != 2 || AText.contains(u',')))
    return QStringLiteral("<c r=\"%1\" s=\"%2\"><v>%3</v></c>").arg(ARef).arg(AStyle).arg(ExNumberText(v));
  // The text is the last argument on purpose: each arg call scans the whole string again, so a
  // placeholder-like piece in the cell text would be replaced by any later call. Inline strings
  // also spare the package a shared string part.
  return QStringLiteral("<c r=\"%1\" s=\"%2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%3</t></is></c>")
      .arg(ARef)
      .arg(AStyle)
      .arg(ExEscape(AText));
}

// Cells refer to the cellXfs entries by position: 0 is normal and 1 uses the second font, which is
// bold. The two fills are there because Excel reserves the first two places for none and gray125.
// The count attributes have to match the number of children.
QString XlsxStyles() {
  return KDecl + QStringLiteral("<styleSheet xmlns=\"") + KNsS +
         QStringLiteral("\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/>"
                        "<name val=\"Calibri\"/></font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                        "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/>"
                        "<top/><bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
                        "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                        "borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                        "applyFont=\"1\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
                        "</cellStyles></styleSheet>");
}

}  // namespace

// Each table gets a sheet of its own; headings, paragraphs and list items from the whole document
// are gathered as rows of one sheet named Text, which comes last. Other kinds of item, such as
// pictures and page breaks, are passed over.
QByteArray ExXlsxOf(const std::vector<TExItem>& AItems, const QString& ATitle) {
  QStringList sheetNames;
  QStringList sheets;
  QString textRows;
  int rowCount = 0;
  for (const TExItem& it : AItems) {
    if (it.Kind == xkTable) {
      QString x = KDecl + QStringLiteral("<worksheet xmlns=\"") + KNsS + QStringLiteral("\"><sheetData>");
      QStringList merges;
      const auto g = ExGrid(it);
      for (int32_t r = 0; r < int32_t(g.size()); ++r) {
        x += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        for (int32_t c = 0; c < int32_t(g[size_t(r)].size()); ++c) {
          const int32_t i = g[size_t(r)][size_t(c)];
          // Writes a spanning cell only at its upper left position. The index test has to stand
          // first, because a negative i must not reach it.Cells.
          if (i < 0 || it.Cells[size_t(i)].Row != r || it.Cells[size_t(i)].Col != c) continue;
          const TExCell& cell = it.Cells[size_t(i)];
          if (!cell.Text.isEmpty())
            x += XlsxCell(ExColName(c) + N(r + 1), QString(cell.Text).replace(u'\n', u' '), cell.Header ? 1 : 0);
          // Merge references are inclusive and rows count from 1, so the last row is r + RowSpan
          // with nothing taken off. A cell at r 2 and c 1 with RowSpan 3 and ColSpan 2 gives
          // B3:C5.
          if (cell.RowSpan > 1 || cell.ColSpan > 1)
            merges << QStringLiteral("<mergeCell ref=\"%1%2:%3%4\"/>")
                          .arg(ExColName(c))
                          .arg(r + 1)
                          .arg(ExColName(c + cell.ColSpan - 1))
                          .arg(r + cell.RowSpan);
        }
        x += QStringLiteral("</row>");
      }
      x += QStringLiteral("</sheetData>");
      // The mergeCells element is left out when there are no merges, as it may not be empty, and
      // it has to come after sheetData.
      if (!merges.isEmpty()) x += QStringLiteral("<mergeCells count=\"%1\">").arg(merges.size()) + merges.join(QString()) + QStringLiteral("</mergeCells>");
      x += QStringLiteral("</worksheet>");
      sheets << x;
      // The sheet has been added already, so size() counts from 1 and the first table is named
      // Tabelle 1.
      sheetNames << QStringLiteral("Tabelle %1").arg(sheets.size());
    } else if (it.Kind == xkHeading || it.Kind == xkPara || it.Kind == xkListItem) {
      ++rowCount;
      textRows += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" s=\"%2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%3</t></is></c></row>")
                      .arg(rowCount)
                      .arg(it.Kind == xkHeading ? 1 : 0)
                      .arg(ExEscape(QString(it.Text).replace(u'\n', u' ')));
    }
  }
  // A workbook needs at least one sheet, so the Text sheet is also written, with no rows, when the
  // items yield neither tables nor text.
  if (sheets.isEmpty() || rowCount > 0) {
    sheets << KDecl + QStringLiteral("<worksheet xmlns=\"") + KNsS +
                  QStringLiteral("\"><cols><col min=\"1\" max=\"1\" width=\"100\" customWidth=\"1\"/></cols><sheetData>") + textRows +
                  QStringLiteral("</sheetData></worksheet>");
    sheetNames << QStringLiteral("Text");
  }
  QStringList names;
  QList<QByteArray> datas;
  QString wbSheets;
  QString wbRels;
  QString overrides;
  // One k from 1 upwards numbers the file, the sheetId and the relationship id, so workbook,
  // relationships and content types point to the same sheet. The lists count from 0, hence k - 1.
  for (qsizetype k = 1; k <= sheets.size(); ++k) {
    names << QStringLiteral("xl/worksheets/sheet%1.xml").arg(k);
    datas << ExUtf8(sheets[k - 1]);
    wbSheets += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>").arg(ExEscape(sheetNames[k - 1])).arg(k);
    wbRels += Rel(QStringLiteral("rId%1").arg(k), RelType("worksheet"), QStringLiteral("worksheets/sheet%1.xml").arg(k));
    overrides += Override(QStringLiteral("/xl/worksheets/sheet%1.xml").arg(k),
                          QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"));
  }
  // The styles take the first id after the sheets: with three sheets they use rId1 to rId3 and the
  // styles rId4.
  wbRels += Rel(QStringLiteral("rId%1").arg(sheets.size() + 1), RelType("styles"), QStringLiteral("styles.xml"));
  names << QStringLiteral("[Content_Types].xml") << QStringLiteral("_rels/.rels") << QStringLiteral("xl/workbook.xml")
        << QStringLiteral("xl/_rels/workbook.xml.rels") << QStringLiteral("xl/styles.xml") << QStringLiteral("docProps/core.xml");
  datas << ExUtf8(Types(Default("rels", "application/vnd.openxmlformats-package.relationships+xml") + Default("xml", "application/xml") +
                        Override(QStringLiteral("/xl/workbook.xml"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")) +
                        Override(QStringLiteral("/xl/styles.xml"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml")) +
                        Override(QStringLiteral("/docProps/core.xml"), QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml")) +
                        overrides))
        << ExUtf8(RootRels(QStringLiteral("xl/workbook.xml")))
        << ExUtf8(KDecl + QStringLiteral("<workbook xmlns=\"") + KNsS + QStringLiteral("\" xmlns:r=\"") + KNsR + QStringLiteral("\"><sheets>") +
                  wbSheets + QStringLiteral("</sheets></workbook>"))
        << ExUtf8(Rels(wbRels)) << ExUtf8(XlsxStyles()) << ExCoreXml(ATitle);
  return ExZip(names, datas);
}

QByteArray PdfExportXlsx(TpdfDocument& ADocument, const TpdfExportOptions& AOptions) {
  TpdfExportOptions o = AOptions;
  // ExXlsxOf has no branch for pictures, so the copy of the options switches them off before
  // ExItems runs. The caller's own options stay as they are.
  o.Images = false;
  return ExXlsxOf(ExItems(ADocument, o), AOptions.Title);
}

// ------------------------------------------------------------------------------------ PPTX

namespace {

// Returns an opening root tag with the three namespaces a presentation part uses; the caller has
// to add the matching end tag. AExtra starts with a blank, since it directly follows the last
// attribute.
QString PRoot(const char* ATag, const QString& AExtra = QString()) {
  return KDecl + QStringLiteral("<p:%1 xmlns:a=\"%2\" xmlns:r=\"%3\" xmlns:p=\"%4\"%5>")
                     .arg(QLatin1String(ATag), KNsA, KNsR, KNsP, AExtra);
}

// The group properties that must open each shape tree. They take shape id 1, which is why the
// picture on a slide has id 2.
const QString KGroup = QStringLiteral("<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>");

// Theme colours that the master's colour map refers to by name. The schema asks for all twelve, in
// this order, and for at least three entries in each of the fill, line, effect and background
// lists, which explains the repeated elements. The line widths are in EMU: 0.5, 1 and 1.5 points.
QString Theme() {
  QString clr;
  const char* const colours[][2] = {{"dk1", "000000"},     {"lt1", "FFFFFF"},     {"dk2", "1F2937"},     {"lt2", "F3F4F6"},
                                    {"accent1", "2563EB"}, {"accent2", "16A34A"}, {"accent3", "DC2626"}, {"accent4", "D97706"},
                                    {"accent5", "7C3AED"}, {"accent6", "0891B2"}, {"hlink", "2563EB"},   {"folHlink", "7C3AED"}};
  for (const auto& c : colours)
    clr += QStringLiteral("<a:%1><a:srgbClr val=\"%2\"/></a:%1>").arg(QLatin1String(c[0]), QLatin1String(c[1]));
  const QString fill = QStringLiteral("<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>");
  QString lines;
  for (int w : {6350, 12700, 19050}) lines += QStringLiteral("<a:ln w=\"%1\">").arg(w) + fill + QStringLiteral("</a:ln>");
  const QString font = QStringLiteral("<a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>");
  return KDecl + QStringLiteral("<a:theme xmlns:a=\"") + KNsA + QStringLiteral("\" name=\"Folvane\"><a:themeElements><a:clrScheme name=\"Folvane\">") +
         clr + QStringLiteral("</a:clrScheme><a:fontScheme name=\"Folvane\"><a:majorFont>") + font + QStringLiteral("</a:majorFont><a:minorFont>") +
         font + QStringLiteral("</a:minorFont></a:fontScheme><a:fmtScheme name=\"Folvane\"><a:fillStyleLst>") + fill + fill + fill +
         QStringLiteral("</a:fillStyleLst><a:lnStyleLst>") + lines +
         QStringLiteral("</a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/>"
                        "</a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst>") +
         fill + fill + fill + QStringLiteral("</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>");
}

}  // namespace

QByteArray PdfExportPptx(TpdfDocument& ADocument, const TpdfExportOptions& AOptions) {
  // Slides consist of page pictures alone, so without a Render callback there is nothing to
  // export. Both checks come before any page is drawn, and the second also protects the access to
  // pages[0] below.
  if (!AOptions.Render) throw EpdfError(QStringLiteral("PowerPoint-Export braucht einen Darstellungsadapter."));
  const std::vector<int32_t> pages = ExPageList(ADocument, AOptions);
  if (pages.empty()) throw EpdfError(QStringLiteral("Keine Seiten."));
  // A presentation has one slide size for all slides, taken here from the first exported page: 595
  // by 842 points give 7556500 by 10693400 EMU. Each page picture is stretched to fill exactly
  // this area.
  const TpdfRect box = ADocument.GetPage(pages[0])->CropBox();
  const QString cx = N(Round((box.Right - box.Left) * 12700));
  const QString cy = N(Round((box.Top - box.Bottom) * 12700));
  const int dpi = std::max(96, AOptions.ImageDpi);
  QStringList names;
  QList<QByteArray> datas;
  QString overrides;
  QString ids;
  QString presRels;
  for (size_t i = 0; i < pages.size(); ++i) {
    const QString n = N(int64_t(i) + 1);
    const QByteArray png = AOptions.Render(pages[i], TpdfRect{0, 0, 0, 0}, dpi);
    // Three names per page, matched by the three entries added to datas below: picture, slide,
    // slide relationships.
    names << QStringLiteral("ppt/media/seite%1.png").arg(n) << QStringLiteral("ppt/slides/slide%1.xml").arg(n)
          << QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(n);
    datas << png
          << ExUtf8(PRoot("sld") + QStringLiteral("<p:cSld><p:spTree>") + KGroup +
                    QStringLiteral("<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"Seite %1\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/>"
                                   "</p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/>"
                                   "</a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%2\" cy=\"%3\"/></a:xfrm>"
                                   "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic></p:spTree></p:cSld><p:clrMapOvr>"
                                   "<a:masterClrMapping/></p:clrMapOvr></p:sld>")
                        .arg(n, cx, cy))
          << ExUtf8(Rels(Rel(QStringLiteral("rIdL"), RelType("slideLayout"), QStringLiteral("../slideLayouts/slideLayout1.xml")) +
                         Rel(QStringLiteral("rIdImg"), RelType("image"), QStringLiteral("../media/seite%1.png").arg(n))));
    overrides += Override(QStringLiteral("/ppt/slides/slide%1.xml").arg(n),
                          QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.slide+xml"));
    // Slide ids start at 256, the lowest value the format allows, so the third page gets 258. The
    // r:id has to equal the id added to presRels in the next line.
    ids += QStringLiteral("<p:sldId id=\"%1\" r:id=\"rIdS%2\"/>").arg(256 + int64_t(i)).arg(n);
    presRels += Rel(QStringLiteral("rIdS") + n, RelType("slide"), QStringLiteral("slides/slide%1.xml").arg(n));
  }
  const QString pml = QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.");
  // Maps the names used on slides to theme colours: background and text are assigned by hand,
  // while the other eight map to themselves. The format requires all twelve attributes.
  QString clrMap = QStringLiteral("<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\"");
  for (const char* a : {"accent1", "accent2", "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink"})
    clrMap += QStringLiteral(" %1=\"%1\"").arg(QLatin1String(a));
  clrMap += QStringLiteral("/>");
  // The parts form a chain that PowerPoint follows: the presentation points to master, theme and
  // slides, each slide to the layout, the layout to the master, and the master to layout and
  // theme. One blank layout is enough because slides have no placeholders.
  names << QStringLiteral("[Content_Types].xml") << QStringLiteral("_rels/.rels") << QStringLiteral("ppt/presentation.xml")
        << QStringLiteral("ppt/_rels/presentation.xml.rels") << QStringLiteral("ppt/slideMasters/slideMaster1.xml")
        << QStringLiteral("ppt/slideMasters/_rels/slideMaster1.xml.rels") << QStringLiteral("ppt/slideLayouts/slideLayout1.xml")
        << QStringLiteral("ppt/slideLayouts/_rels/slideLayout1.xml.rels") << QStringLiteral("ppt/theme/theme1.xml")
        << QStringLiteral("docProps/core.xml");
  datas << ExUtf8(Types(Default("rels", "application/vnd.openxmlformats-package.relationships+xml") + Default("xml", "application/xml") +
                        Default("png", "image/png") + Override(QStringLiteral("/ppt/presentation.xml"), pml + QStringLiteral("presentation.main+xml")) +
                        Override(QStringLiteral("/ppt/slideMasters/slideMaster1.xml"), pml + QStringLiteral("slideMaster+xml")) +
                        Override(QStringLiteral("/ppt/slideLayouts/slideLayout1.xml"), pml + QStringLiteral("slideLayout+xml")) +
                        Override(QStringLiteral("/ppt/theme/theme1.xml"), QStringLiteral("application/vnd.openxmlformats-officedocument.theme+xml")) +
                        Override(QStringLiteral("/docProps/core.xml"), QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml")) +
                        overrides))
        << ExUtf8(RootRels(QStringLiteral("ppt/presentation.xml")))
        << ExUtf8(PRoot("presentation") +
                  QStringLiteral("<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rIdM\"/></p:sldMasterIdLst><p:sldIdLst>") + ids +
                  QStringLiteral("</p:sldIdLst><p:sldSz cx=\"%1\" cy=\"%2\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>").arg(cx, cy))
        << ExUtf8(Rels(Rel(QStringLiteral("rIdM"), RelType("slideMaster"), QStringLiteral("slideMasters/slideMaster1.xml")) +
                       Rel(QStringLiteral("rIdT"), RelType("theme"), QStringLiteral("theme/theme1.xml")) + presRels))
        << ExUtf8(PRoot("sldMaster") + QStringLiteral("<p:cSld><p:spTree>") + KGroup + QStringLiteral("</p:spTree></p:cSld>") + clrMap +
                  QStringLiteral("<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rIdL1\"/></p:sldLayoutIdLst></p:sldMaster>"))
        << ExUtf8(Rels(Rel(QStringLiteral("rIdL1"), RelType("slideLayout"), QStringLiteral("../slideLayouts/slideLayout1.xml")) +
                       Rel(QStringLiteral("rIdT"), RelType("theme"), QStringLiteral("../theme/theme1.xml"))))
        << ExUtf8(PRoot("sldLayout", QStringLiteral(" type=\"blank\"")) + QStringLiteral("<p:cSld name=\"Leer\"><p:spTree>") + KGroup +
                  QStringLiteral("</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>"))
        << ExUtf8(Rels(Rel(QStringLiteral("rIdM"), RelType("slideMaster"), QStringLiteral("../slideMasters/slideMaster1.xml"))))
        << ExUtf8(Theme()) << ExCoreXml(AOptions.Title);
  return ExZip(names, datas);
}
