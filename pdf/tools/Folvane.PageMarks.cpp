/*
 * Puts headers and footers, watermarks and backgrounds on pages and takes them off again. The
 * adding functions draw through a canvas per page and enclose their output in marked content
 * opened by Marker, whose FVTool entry names the tool. PdfRemoveToolContent looks for that entry
 * and cuts out the sections, so the text Marker writes and the test there must agree. Content
 * meant to lie behind the page is drawn on top first and then moved by MoveLastContentToFront once
 * the canvas is finished.
 */
#include "pdf/tools/Folvane.PageMarks.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/write/Folvane.Writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Entry k belongs to bit k of the kinds to remove and is also picked by the tool kind in Marker,
// so the order must follow the enum. The names are written into saved files; renaming one would
// leave older marks unrecognised.
const char* const kToolNames[] = {"HeaderFooter", "Watermark", "Background"};

// An empty list means all pages. A given list is used as it stands, so its order decides the
// numbering and a page listed twice is marked twice.
std::vector<int32_t> RangeOf(TpdfDocument& ADoc, const std::vector<int32_t>& APages)
{
  if (!APages.empty()) return APages;
  std::vector<int32_t> all;
  for (int32_t i = 0; i < ADoc.PageCount(); ++i) all.push_back(i);
  return all;
}

QString FamilyOr(const QString& AFamily) { return AFamily.isEmpty() ? QStringLiteral("Arial") : AFamily; }

// Opens a marked content section only; the caller has to write the matching EMC.
QByteArray Marker(const char* ASubtype, TpdfToolKind AKind)
{
  return QByteArray("/Artifact <</Type /Pagination /Subtype /") + ASubtype + " /FVTool /" + kToolNames[AKind] +
         ">> BDC\n";
}

// Canvas Finish wraps the old content as [q, old…, Q + new]; this turns it into [new, old…],
// the new content being a balanced q … Q group of its own.
void MoveLastContentToFront(TpdfDocument& ADoc, TpdfPage* APage)
{
  TpdfArray* contents = PdfAs<TpdfArray>(APage->Dict()->Get(u"Contents"));
  // The wrapped form has at least three parts. Anything else is left alone, with the new content
  // still on top.
  if (!contents || contents->Count() < 3) return;
  TpdfStream* last = PdfAs<TpdfStream>(ADoc.Resolve(contents->GetItem(contents->Count() - 1)));
  if (!last) return;
  QByteArray tool = PdfDecodeStreamData(last);
  if (!tool.startsWith("\nQ\n")) return;
  // The leading Q closed the q stream at the front. Both go together, otherwise the page would be
  // left with an unbalanced graphics state.
  tool.remove(0, 3);
  // The last entry is removed before the first, while the count still fits. [q, a, b, Q + new]
  // becomes [a, b] and then [new, a, b].
  contents->Delete(contents->Count() - 1);
  contents->Delete(0);
  auto stream = std::make_unique<TpdfStream>();
  PdfSetStreamData(stream.get(), tool, true);
  contents->Insert(0, PdfAddRef(ADoc, std::move(stream)));
}

}  // namespace

TpdfHeaderFooter TpdfHeaderFooter::Default()
{
  TpdfHeaderFooter r;
  r.FontFamily = QStringLiteral("Arial");
  return r;
}

TpdfWatermark TpdfWatermark::Default()
{
  TpdfWatermark r;
  r.FontFamily = QStringLiteral("Arial");
  return r;
}

// Fills in the German and English placeholders. AIndex counts from 0 and is shown from 1. The
// closing brackets belong to the search text, so the page placeholder does not match inside the
// one for the page count.
QString PdfExpandHeaderFooter(const QString& ATemplate, const TpdfHeaderFooter& ASettings, int32_t AIndex,
                              int32_t APageCount, int64_t ABates, const QDate& AToday)
{
  QString s = ATemplate;
  const QString page = QString::number(AIndex + 1), count = QString::number(APageCount);
  s.replace(QStringLiteral("<<Seite>>"), page);
  s.replace(QStringLiteral("<<Seiten>>"), count);
  s.replace(QStringLiteral("<<Page>>"), page);
  s.replace(QStringLiteral("<<Pages>>"), count);
  s.replace(QStringLiteral("<<Datum>>"), AToday.toString(QStringLiteral("dd.MM.yyyy")));
  s.replace(QStringLiteral("<<Date>>"), AToday.toString(QStringLiteral("yyyy-MM-dd")));
  s.replace(QStringLiteral("<<Datei>>"), ASettings.FileName);
  s.replace(QStringLiteral("<<File>>"), ASettings.FileName);
  s.replace(QStringLiteral("<<Titel>>"), ASettings.Title);
  s.replace(QStringLiteral("<<Title>>"), ASettings.Title);
  if (s.contains(QStringLiteral("<<Bates>>"))) {
    QString digits = QString::number(std::abs(ABates));
    const int32_t width = std::clamp(ASettings.BatesDigits, 0, 64);
    // Pads with zeros on the left and does not shorten longer numbers. The sign is added after
    // padding: 42 with six digits gives 000042, and -7 with three gives -007.
    if (digits.size() < width) digits = QString(width - digits.size(), u'0') + digits;
    if (ABates < 0) digits.prepend(u'-');
    s.replace(QStringLiteral("<<Bates>>"), ASettings.BatesPrefix + digits + ASettings.BatesSuffix);
  }
  return s;
}

void PdfAddHeaderFooter(TpdfDocument& ADocument, const TpdfHeaderFooter& ASettings, const std::vector<int32_t>& APages,
                        QDate AToday)
{
  if (!AToday.isValid()) AToday = QDate::currentDate();
  // One font set serves all pages and is finished once, after the last canvas.
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = nullptr;
  const int32_t count = ADocument.PageCount();
  int64_t position = 0;
  for (int32_t index : RangeOf(ADocument, APages)) {
    TpdfPage* page = ADocument.GetPage(index);
    const TpdfRect box = page->CropBox();
    if (!font) font = fonts.System(FamilyOr(ASettings.FontFamily));
    TpdfCanvas canvas(&fonts, page);
    canvas.SetFont(font, ASettings.FontSize);
    canvas.SetFillColor(ASettings.Color[0], ASettings.Color[1], ASettings.Color[2]);
    // Text is placed by its baseline, so the header goes down by the font size as well: top 842,
    // margin 36 and size 10 give 796. The footer's baseline sits directly on the margin.
    const double headerY = box.Top - ASettings.MarginY - ASettings.FontSize, footerY = box.Bottom + ASettings.MarginY;
    const struct {
      const QString* Template;
      const char* Subtype;
      int Align;  // 0 left, 1 center, 2 right
      double Y;
    } parts[] = {{&ASettings.HeaderLeft, "Header", 0, headerY},   {&ASettings.HeaderCenter, "Header", 1, headerY},
                 {&ASettings.HeaderRight, "Header", 2, headerY},  {&ASettings.FooterLeft, "Footer", 0, footerY},
                 {&ASettings.FooterCenter, "Footer", 1, footerY}, {&ASettings.FooterRight, "Footer", 2, footerY}};
    // Bates numbers follow the position in the selection, not the page number: starting at 100,
    // pages 5 and 8 get 100 and 101. A page whose slots are all blank still uses up a number.
    const int64_t bates = static_cast<int64_t>(ASettings.BatesStart) + position;
    for (const auto& slot : parts) {
      const QString text = PdfExpandHeaderFooter(*slot.Template, ASettings, index, count, bates, AToday);
      if (text.trimmed().isEmpty()) continue;
      canvas.Raw(Marker(slot.Subtype, tkHeaderFooter));
      const double width = canvas.TextWidth(text);
      const double x = slot.Align == 0   ? box.Left + ASettings.MarginX
                       : slot.Align == 1 ? (box.Left + box.Right - width) / 2
                                         : box.Right - ASettings.MarginX - width;
      canvas.Text(x, slot.Y, text);
      canvas.Raw(QByteArrayLiteral("EMC\n"));
    }
    canvas.Finish();
    ++position;
  }
  fonts.Finish();
}

// Text width grows linearly with the font size, so the width at size 100 is enough to make the
// text span 70 % of the diagonal. Width 400 and diagonal 1000 give size 175, and the text is then
// 700 wide. The lower bound of 1 avoids a division by zero.
double PdfWatermarkAutoSize(double AWidth100, double ADiagonal)
{
  return std::clamp(70 * ADiagonal / std::max(AWidth100, 1.0), 8.0, 300.0);
}

void PdfAddWatermark(TpdfDocument& ADocument, const TpdfWatermark& AWatermark, const std::vector<int32_t>& APages)
{
  if (AWatermark.Text.trimmed().isEmpty()) return;
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = nullptr;
  for (int32_t index : RangeOf(ADocument, APages)) {
    TpdfPage* page = ADocument.GetPage(index);
    const TpdfRect box = page->CropBox();
    if (!font) font = fonts.System(FamilyOr(AWatermark.FontFamily), true);
    TpdfCanvas canvas(&fonts, page);
    double size = AWatermark.FontSize;
    // A size of 0 or less asks for the automatic size, for which the text is first measured at
    // 100. The final size is set afterwards.
    if (size <= 0) {
      canvas.SetFont(font, 100);
      size = PdfWatermarkAutoSize(canvas.TextWidth(AWatermark.Text),
                                  std::hypot(box.Right - box.Left, box.Top - box.Bottom));
    }
    canvas.SetFont(font, size);
    const double width = canvas.TextWidth(AWatermark.Text);
    canvas.Raw(Marker("Watermark", tkWatermark));
    canvas.SaveState();
    if (AWatermark.Opacity < 1) canvas.SetOpacity(std::max(AWatermark.Opacity, 0.0));
    canvas.SetFillColor(AWatermark.Color[0], AWatermark.Color[1], AWatermark.Color[2]);
    const double a = AWatermark.Angle * std::numbers::pi / 180;
    // Moves the origin to the middle of the crop box and turns the axes, positive angles
    // counterclockwise. The text can then be centred around 0; lowering the baseline by 0.35 of
    // the size roughly centres the letters vertically.
    canvas.Transform(TpdfMatrix::Create(std::cos(a), std::sin(a), -std::sin(a), std::cos(a),
                                        (box.Left + box.Right) / 2, (box.Bottom + box.Top) / 2));
    canvas.Text(-width / 2, -0.35 * size, AWatermark.Text);
    canvas.RestoreState();
    canvas.Raw(QByteArrayLiteral("EMC\n"));
    canvas.Finish();
    if (AWatermark.Behind) MoveLastContentToFront(ADocument, page);
  }
  fonts.Finish();
}

void PdfAddBackground(TpdfDocument& ADocument, double R, double G, double B, const std::vector<int32_t>& APages)
{
  TpdfWriterFonts fonts;
  for (int32_t index : RangeOf(ADocument, APages)) {
    TpdfPage* page = ADocument.GetPage(index);
    TpdfCanvas canvas(&fonts, page);
    canvas.Raw(Marker("Background", tkBackground));
    canvas.SetFillColor(R, G, B);
    // Covers the whole media box, not just the visible crop box, so enlarging the crop box later
    // shows no bare border.
    canvas.Rectangle(page->MediaBox(), true, false);
    canvas.Raw(QByteArrayLiteral("EMC\n"));
    canvas.Finish();
    // Needed on each page, as the filled rectangle would otherwise hide the content.
    MoveLastContentToFront(ADocument, page);
  }
  fonts.Finish();
}

// Copies the page content without the marked sections of the chosen tools and returns the number
// of pages changed. Pages without such a section keep their content streams as they are.
int32_t PdfRemoveToolContent(TpdfDocument& ADocument, TpdfToolKinds AKinds)
{
  int32_t changed = 0;
  for (int32_t index = 0; index < ADocument.PageCount(); ++index) {
    TpdfPage* page = ADocument.GetPage(index);
    const QByteArray data = page->ContentData();
    TpdfContentParser parser(data);
    QByteArray kept;
    int32_t keptFrom = 0, depth = 0, removeDepth = -1, removeStart = 0;
    bool any = false;
    while (parser.Next()) {
      const std::string_view op = parser.Operator();
      if (op == "BMC" || op == "BDC") {
        ++depth;
        // While a section is being removed, nested ones are only counted, since they disappear
        // with the outer one.
        if (op == "BDC" && removeDepth < 0) {
          if (const TpdfDict* props = PdfAs<TpdfDict>(parser.Operand(1))) {
            const QString tool = props->NameValue(u"FVTool");
            for (int k = 0; k < 3; ++k)
              if ((AKinds & (1u << k)) && tool == QLatin1String(kToolNames[k])) {
                removeDepth = depth;
                removeStart = parser.OpStart();
              }
          }
        }
      } else if (op == "EMC" && depth > 0) {
        // Only the EMC at the depth of the opening BDC ends the section. If that BDC raised the
        // depth to 2, an inner pair goes to 3 and back, and the next EMC closes it. A section
        // never closed is not cut, because bytes are dropped only here.
        if (depth == removeDepth) {
          kept += data.mid(keptFrom, removeStart - keptFrom);
          keptFrom = parser.OpEnd();
          removeDepth = -1;
          any = true;
        }
        --depth;
      }
    }
    if (!any) continue;
    kept += data.mid(keptFrom);
    // One new uncompressed stream as the page's only content.
    auto stream = std::make_unique<TpdfStream>();
    PdfSetStreamData(stream.get(), kept, false);
    page->Dict()->Put(QStringLiteral("Contents"), PdfAddRef(ADocument, std::move(stream)));
    ++changed;
  }
  return changed;
}
