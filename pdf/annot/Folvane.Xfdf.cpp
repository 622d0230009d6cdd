/*
 * Writes a document's comments as XFDF and creates annotations from such a file. Export reads all
 * pages before it writes a line, so that a reply can name a parent found later. Import parses the
 * XML, lets the annotator create and draw each annotation, and then adds the remaining attributes
 * to its dictionary. Reply links wait until every element has been read, and fonts are written at
 * the very end. Both directions share the text formats for colours, number lists and points
 * defined at the top.
 */
#include "pdf/annot/Folvane.Xfdf.h"

#include "pdf/annot/Folvane.Annotator.h"
#include "pdf/annot/Folvane.Comments.h"
#include "pdf/annot/Folvane.XfdfXml.h"
#include "pdf/pdfa/Folvane.Metadata.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// --- Small conversions ---------------------------------------------------------------------------

QString XfdfEscape(const QString& AText)
{
  // Apostrophes pass unchanged, which suffices because the attribute values here are written in
  // double quotes.
  QString out;
  out.reserve(AText.size());
  const qsizetype n = AText.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = AText[i];
    const char16_t u = c.unicode();
    // A valid pair is copied whole and the index moves past its second half. Without this branch
    // the test below would drop both halves; it is meant for halves standing alone.
    if (c.isHighSurrogate() && i + 1 < n && AText[i + 1].isLowSurrogate()) {
      out += c;
      out += AText[++i];
      continue;
    }
    // XML 1.0 allows tab, line feed, carriage return, U+0020..U+D7FF and U+E000..U+FFFD.
    if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) continue;
    switch (u) {
    case u'&': out += QStringLiteral("&amp;"); break;
    case u'<': out += QStringLiteral("&lt;"); break;
    case u'>': out += QStringLiteral("&gt;"); break;
    case u'"': out += QStringLiteral("&quot;"); break;
    default: out += c;
    }
  }
  return out;
}

QString XfdfColorText(const std::vector<double>& AComponents)
{
  // Grey and CMYK have to be converted by the caller first; fewer than three components, an empty
  // colour included, give black.
  if (AComponents.size() < 3) return QStringLiteral("#000000");
  const auto byte = [](double V) {
    // 0.5 gives 127.5, which rounds to 128 and is written as 80. Values outside 0..1 are clamped,
    // and NaN or infinity becomes 0 because it cannot be converted to int.
    const double x = std::nearbyint(V * 255);  // the default rounding mode: halves to even
    return std::isfinite(x) ? static_cast<int>(std::clamp(x, 0.0, 255.0)) : 0;
  };
  return QStringLiteral("#%1%2%3")
      .arg(byte(AComponents[0]), 2, 16, QChar(u'0'))
      .arg(byte(AComponents[1]), 2, 16, QChar(u'0'))
      .arg(byte(AComponents[2]), 2, 16, QChar(u'0'))
      .toUpper();
}

std::vector<double> XfdfNumberList(const QString& AText)
{
  std::vector<double> result;
  QString s = AText;
  s.replace(u';', u',');
  static const QRegularExpression kSeparators(QStringLiteral("[,\\s]+"));
  for (const QString& part : s.split(kSeparators, Qt::SkipEmptyParts)) {
    bool ok = false;
    const double v = part.trimmed().toDouble(&ok);
    // An unreadable part keeps its place as 0, so that the numbers after it do not slip into other
    // coordinates.
    result.push_back(ok ? v : 0);
  }
  return result;
}

std::vector<TpdfPoint> XfdfPointList(const QString& AText)
{
  const std::vector<double> n = XfdfNumberList(AText);
  std::vector<TpdfPoint> result;
  result.reserve(n.size() / 2);
  // A last number without a partner is ignored: five numbers give two points.
  for (size_t i = 0; i + 1 < n.size(); i += 2) result.push_back(TpdfPoint{n[i], n[i + 1]});
  return result;
}

TpdfColor XfdfParseColor(const QString& AText)
{
  // Wrong length or a missing "#" gives yellow, while seven characters that are not hexadecimal
  // give black. "#FF8000" splits into 255, 128 and 0, that is 1, about 0.5 and 0.
  if (AText.size() != 7 || !AText.startsWith(u'#')) return TpdfColor::Yellow();
  bool ok = false;
  const uint v = QStringView(AText).mid(1).toUInt(&ok, 16);
  const uint c = ok ? v : 0;
  return TpdfColor::Create(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// --- Export --------------------------------------------------------------------------------------

namespace {

QString Num(double AValue) { return PdfFormatNumber(AValue); }

// Grey and CMYK colours as RGB, so that the colour text shows what the viewer shows.
std::vector<double> RgbOf(const std::vector<double>& C)
{
  if (C.size() == 1) return {C[0], C[0], C[0]};
  // Each ink and black darken together: 0,1,1,0 gives pure red 1,0,0, and any colour with full
  // black gives 0,0,0.
  if (C.size() == 4) return {(1 - C[0]) * (1 - C[3]), (1 - C[1]) * (1 - C[3]), (1 - C[2]) * (1 - C[3])};
  return C;
}

// Writes "x,y;x,y", which XfdfPointList can read back because it treats both signs as separators.
QString PointText(const std::vector<TpdfPoint>& APoints)
{
  QStringList parts;
  for (const TpdfPoint& p : APoints) parts << Num(p.X) + u',' + Num(p.Y);
  return parts.join(u';');
}

bool IsMarkup(TpdfAnnotKind K) { return K == akHighlight || K == akUnderline || K == akStrikeOut || K == akSquiggly; }

}  // namespace

QByteArray PdfExportXfdf(TpdfDocument& ADocument, const QString& AFileName)
{
  QString out;
  out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  out += QStringLiteral("<xfdf xmlns=\"") + QString::fromUtf16(kXfdfNamespace) +
         QStringLiteral("\" xml:space=\"preserve\">\n");
  if (!AFileName.isEmpty()) out += QStringLiteral("<f href=\"") + XfdfEscape(AFileName) + QStringLiteral("\"/>\n");
  out += QStringLiteral("<annots>\n");

  const TpdfPageMap pages(ADocument);
  const int32_t count = ADocument.PageCount();
  std::vector<std::vector<TpdfAnnotation>> all(static_cast<size_t>(count));
  // Object number to exported name. An annotation without a name gets one from its number, such as
  // folvane-17 for object 17, so that replies can still refer to it.
  QHash<int32_t, QString> names;
  for (int32_t p = 0; p < count; ++p) {
    all[static_cast<size_t>(p)] = PdfReadAnnotations(ADocument, p, pages);
    for (const TpdfAnnotation& a : all[static_cast<size_t>(p)])
      if (a.Num >= 0) names.insert(a.Num, a.Name.isEmpty() ? QStringLiteral("folvane-%1").arg(a.Num) : a.Name);
  }

  for (int32_t p = 0; p < count; ++p)
    for (const TpdfAnnotation& a : all[static_cast<size_t>(p)]) {
      const QString element = PdfAnnotKindXfdf(a.Kind);
      // Leaves out kinds that have no XFDF element as well as those that are no comments.
      if (!PdfIsComment(a) || element.isEmpty()) continue;
      QString line = u'<' + element;
      // Inserts the value as it is: free text must go through XfdfEscape at the call.
      const auto attr = [&line](const char16_t* AName, const QString& AValue) {
        line += u' ' + QString::fromUtf16(AName) + QStringLiteral("=\"") + AValue + u'"';
      };
      // Page numbers count from 0, and the import reads them the same way.
      attr(u"page", QString::number(p));
      attr(u"rect", Num(a.Rect.Left) + u',' + Num(a.Rect.Bottom) + u',' + Num(a.Rect.Right) + u',' + Num(a.Rect.Top));
      attr(u"color", XfdfColorText(RgbOf(a.Color)));
      attr(u"flags", QString::number(a.Flags));
      if (a.Num >= 0) attr(u"name", XfdfEscape(names.value(a.Num)));
      if (!a.Author.isEmpty()) attr(u"title", XfdfEscape(a.Author));
      if (!a.Subject.isEmpty()) attr(u"subject", XfdfEscape(a.Subject));
      if (a.ModDate > 0) attr(u"date", DateTimeToPdfDate(a.ModDate));
      // Full opacity is the default and is not written; 0 is left out too.
      if (a.Opacity > 0 && a.Opacity < 1) attr(u"opacity", Num(a.Opacity));
      // Without a known parent the reply is exported as a comment of its own.
      if (a.InReplyTo >= 0 && names.contains(a.InReplyTo)) {
        attr(u"inreplyto", XfdfEscape(names.value(a.InReplyTo)));
        if (a.ReplyType == u"Group") attr(u"replyType", QStringLiteral("group"));
      }
      if (!a.State.isEmpty()) {
        attr(u"state", XfdfEscape(a.State));
        attr(u"statemodel", XfdfEscape(a.StateModel));
      }
      if (!a.Intent.isEmpty()) attr(u"intent", XfdfEscape(a.Intent));
      if (IsMarkup(a.Kind) && a.Dict) {
        // The raw numbers are written in file order, so MarkupLines gets the same groups of eight
        // on import; an entry that is no number becomes 0.
        TpdfArray* quads = PdfAs<TpdfArray>(ADocument.Resolve(a.Dict->Get(u"QuadPoints")));
        if (quads) {
          QStringList parts;
          for (int32_t i = 0; i < quads->Count(); ++i) parts << Num(quads->NumberAt(i, 0));
          attr(u"coords", parts.join(u','));
        }
      }
      if (a.Kind == akLine) {
        attr(u"start", Num(a.LineStart.X) + u',' + Num(a.LineStart.Y));
        attr(u"end", Num(a.LineEnd.X) + u',' + Num(a.LineEnd.Y));
      }
      line += u'>';
      if (!a.Contents.isEmpty()) line += QStringLiteral("<contents>") + XfdfEscape(a.Contents) + QStringLiteral("</contents>");
      if (a.Kind == akInk) {
        line += QStringLiteral("<inklist>");
        for (const auto& stroke : a.InkList) line += QStringLiteral("<gesture>") + PointText(stroke) + QStringLiteral("</gesture>");
        line += QStringLiteral("</inklist>");
      }
      if ((a.Kind == akPolygon || a.Kind == akPolyLine) && !a.Vertices.empty())
        line += QStringLiteral("<vertices>") + PointText(a.Vertices) + QStringLiteral("</vertices>");
      line += QStringLiteral("</") + element + QStringLiteral(">\n");
      out += line;
    }
  out += QStringLiteral("</annots>\n</xfdf>\n");
  return out.toUtf8();
}

// --- Import --------------------------------------------------------------------------------------

namespace {

// State of one import. Created annotations are entered in ByName and Pending, and Complete joins
// the two. The destructor calls Complete as well, which covers the ways out by exception.
struct TImport {
  TpdfDocument& Doc;
  TpdfAnnotator Annotator;
  // Just names from this import, so a reply cannot attach to an annotation the document already
  // had. When a name occurs twice, the later element wins.
  QHash<QString, int32_t> ByName;
  // Reply's object number and its parent's name, kept until the end because the parent may come
  // later in the file.
  std::vector<std::pair<int32_t, QString>> Pending;
  bool Done = false;

  explicit TImport(TpdfDocument& ADoc) : Doc(ADoc), Annotator(&ADoc) {}
  TImport(const TImport&) = delete;
  TImport& operator=(const TImport&) = delete;

  // Reply links and fonts, also when something unexpected ends the import early: appearances
  // already added name fonts that only Finish writes.
  void Complete()
  {
    if (Done) return;
    // Set before the work starts: if that work throws, the destructor does not try it a second
    // time.
    Done = true;
    for (const auto& [num, name] : Pending) {
      const auto it = ByName.constFind(name);
      // A parent that was skipped or never listed leaves the annotation without a reply link.
      if (it == ByName.cend()) continue;
      if (TpdfDict* d = PdfAs<TpdfDict>(Doc.GetObject(num))) d->PutRef(QStringLiteral("IRT"), *it, 0);
    }
    Annotator.Finish();
  }

  ~TImport()
  {
    // An exception leaving a destructor would end the program.
    try {
      Complete();
    } catch (...) {  // NOLINT(bugprone-empty-catch): an error is already on its way out
    }
  }
};

// The rectangles of text-markup lines from "coords": one per complete group of eight numbers.
std::vector<TpdfRect> MarkupLines(const QString& ACoords, const TpdfRect& AFallback)
{
  const std::vector<double> n = XfdfNumberList(ACoords);
  std::vector<TpdfRect> lines;
  // The corners are expected as upper left, upper right, lower left, lower right. The numbers
  // 10,30,90,30,10,20,90,20 give left 10, bottom 20, right 90 and top 30. An incomplete last group
  // is dropped.
  for (size_t i = 0; i + 8 <= n.size(); i += 8)
    lines.push_back(TpdfRect::Create(std::min(n[i], n[i + 4]), std::min(n[i + 5], n[i + 7]), std::max(n[i + 2], n[i + 6]),
                                     std::max(n[i + 1], n[i + 3])));
  // Without usable coordinates the whole annotation rectangle is marked as a single line.
  if (lines.empty()) lines.push_back(AFallback);
  return lines;
}

// Creates the annotation of one element; -1 when the element gives none.
int32_t CreateFromElement(TpdfAnnotator& A, const TXNode& N, const QString& AName, int32_t APage, const TpdfRect& R)
{
  const TpdfColor color = XfdfParseColor(N.Attr(QStringLiteral("color")));
  const TXNode* contentsNode = N.Child(QStringLiteral("contents"));
  const QString contents = contentsNode ? contentsNode->Text : QString();
  // A note is placed by a point, here the upper left corner of the rectangle.
  if (AName == u"text") return A.AddNote(APage, TpdfPoint{R.Left, R.Top}, contents, color);
  // Free text takes a fixed size and black; the element's colour is not used for it.
  if (AName == u"freetext") return A.AddFreeText(APage, R, contents, 11, TpdfColor::Black(), true);
  if (AName == u"highlight" || AName == u"underline" || AName == u"strikeout" || AName == u"squiggly") {
    const TpdfAnnotKind kind = AName == u"highlight"   ? akHighlight
                               : AName == u"underline" ? akUnderline
                               : AName == u"strikeout" ? akStrikeOut
                                                       : akSquiggly;
    return A.AddMarkup(APage, kind, MarkupLines(N.Attr(QStringLiteral("coords")), R), color, contents);
  }
  if (AName == u"ink") {
    const TXNode* list = N.Child(QStringLiteral("inklist"));
    if (!list) return -1;
    std::vector<std::vector<TpdfPoint>> strokes;
    // Each child counts as one stroke, whatever its element name.
    for (const auto& g : list->Children) strokes.push_back(XfdfPointList(g->Text));
    if (strokes.empty()) return -1;
    return A.AddInk(APage, strokes, color, 2);
  }
  if (AName == u"square" || AName == u"circle") return A.AddShape(APage, R, AName == u"circle", color, 1.5);
  if (AName == u"line") {
    // Both ends are joined into one list: "10,20" and "30,40" give the four numbers needed. If
    // either attribute is missing, fewer than four remain and no line is created.
    const std::vector<double> n =
        XfdfNumberList(N.Attr(QStringLiteral("start")) + u',' + N.Attr(QStringLiteral("end")));
    if (n.size() <= 3) return -1;
    return A.AddLine(APage, TpdfPoint{n[0], n[1]}, TpdfPoint{n[2], n[3]}, color, 1.5, false);
  }
  if (AName == u"polygon" || AName == u"polyline") {
    const TXNode* vertices = N.Child(QStringLiteral("vertices"));
    if (!vertices) return -1;
    // Both elements share this path; the flag closes the outline just for a polygon.
    return A.AddPolygon(APage, XfdfPointList(vertices->Text), AName == u"polygon", color, 1.5, false);
  }
  if (AName == u"caret") {
    // The annotator's caret spans a quarter of its height below the point and half above.
    const double h = R.Height() / 0.75;
    return A.AddCaret(APage, TpdfPoint{(R.Left + R.Right) / 2, R.Bottom + h * 0.25}, h, contents, color);
  }
  if (AName == u"stamp")
    return A.AddStamp(APage, R, contents.isEmpty() ? N.Attr(QStringLiteral("icon")) : contents, color);
  return -1;
}

}  // namespace

// Elements are handled one by one, and an unusable one is skipped without stopping the rest. The
// result counts the annotations created.
int32_t PdfImportXfdf(TpdfDocument& ADocument, const QByteArray& AData)
{
  const std::unique_ptr<TXNode> root = XfdfParseXml(QString::fromUtf8(AData));
  const TXNode* annots = nullptr;
  bool found = false;
  for (const auto& c : root->Children)
    if (c->Name.compare(u"xfdf", Qt::CaseInsensitive) == 0) {
      annots = c->Child(QStringLiteral("annots"));
      found = true;
    }
  // Raised before the import state exists, so a file without comments leaves the document
  // unchanged.
  if (!found || !annots) throw EpdfError(QStringLiteral("XFDF: keine Kommentare gefunden."));

  TImport im(ADocument);
  int32_t count = 0;
  const int32_t pageCount = ADocument.PageCount();
  for (const auto& child : annots->Children) {
    const TXNode& N = *child;
    const QString name = N.Name.toLower();
    bool ok = false;
    int32_t page = N.Attr(QStringLiteral("page")).toInt(&ok);
    // A missing or unreadable page number means the first page, whereas a number outside the
    // document skips the element.
    if (!ok) page = 0;
    if (page < 0 || page >= pageCount) continue;
    const std::vector<double> r = XfdfNumberList(N.Attr(QStringLiteral("rect")));
    if (r.size() < 4) continue;
    const TpdfRect rect = TpdfRect::Create(r[0], r[1], r[2], r[3]);
    // Must precede the creation, which uses the annotator's current author. Setting it even when
    // the title is missing keeps the previous element's author from carrying over.
    im.Annotator.SetAuthor(N.Attr(QStringLiteral("title")));
    int32_t num = -1;
    // Just EpdfError is treated as a refusal of this element; other exceptions end the import and
    // pass through the destructor of im.
    try {
      num = CreateFromElement(im.Annotator, N, name, page, rect);
    } catch (const EpdfError&) {
      continue;  // refused by the annotator (no points, bad numbers): skipped like other unusable elements
    }
    if (num < 0) continue;
    ++count;
    TpdfDict* d = PdfAs<TpdfDict>(ADocument.GetObject(num));
    if (!d) continue;
    const TXNode* contentsNode = N.Child(QStringLiteral("contents"));
    // Shapes, lines, ink and polygons take no text when added; their comment is kept all the same.
    if (contentsNode && !contentsNode->Text.isEmpty() && !d->Has(u"Contents"))
      d->PutText(QStringLiteral("Contents"), contentsNode->Text);
    const QString nm = N.Attr(QStringLiteral("name"));
    if (!nm.isEmpty()) {
      d->PutText(QStringLiteral("NM"), nm);
      im.ByName.insert(nm, num);
    }
    const QString subject = N.Attr(QStringLiteral("subject"));
    if (!subject.isEmpty()) d->PutText(QStringLiteral("Subj"), subject);
    const QString date = N.Attr(QStringLiteral("date"));
    double when = 0;
    // The date is parsed and written anew, so M receives it in this program's own format; an
    // unreadable date is not taken over.
    if (!date.isEmpty() && PdfDateToDateTime(date, when)) d->PutText(QStringLiteral("M"), DateTimeToPdfDate(when));
    const QString flags = N.Attr(QStringLiteral("flags"));
    if (!flags.isEmpty()) {
      const int32_t f = flags.toInt(&ok);
      // Flags that are no integer become 4, the Print flag.
      d->PutInt(QStringLiteral("F"), ok ? f : 4);
    }
    const QString opacity = N.Attr(QStringLiteral("opacity"));
    if (!opacity.isEmpty()) {
      const double o = opacity.toDouble(&ok);
      // Unreadable or non-finite opacity counts as fully opaque.
      d->PutReal(QStringLiteral("CA"), ok && std::isfinite(o) ? o : 1);
    }
    const QString state = N.Attr(QStringLiteral("state"));
    if (!state.isEmpty()) {
      d->PutText(QStringLiteral("State"), state);
      d->PutText(QStringLiteral("StateModel"), N.Attr(QStringLiteral("statemodel")));
    }
    const QString intent = N.Attr(QStringLiteral("intent"));
    if (!intent.isEmpty()) d->PutName(QStringLiteral("IT"), intent);
    const QString irt = N.Attr(QStringLiteral("inreplyto"));
    if (!irt.isEmpty()) {
      // Only noted here; Complete writes the link once all names are known.
      im.Pending.emplace_back(num, irt);
      if (N.Attr(QStringLiteral("replyType")).compare(u"group", Qt::CaseInsensitive) == 0)
        d->PutName(QStringLiteral("RT"), QStringLiteral("Group"));
    }
  }
  // Called openly so that errors while writing the fonts reach the caller; left to the destructor,
  // they would be swallowed.
  im.Complete();
  return count;
}
