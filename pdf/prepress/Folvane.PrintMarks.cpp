/*
 * Writes trim and bleed boxes into page dictionaries and draws printer marks around the trim. Both
 * entry points walk the page list, take the trim from PdfPageTrim before they write a box, and
 * invalidate the document's pages after the loop. For marks, offset, patch size and margin first
 * give the new sheet, then a canvas draws into it, and the boxes are stored last. One font
 * collection serves the canvases of all pages and is finished after the last of them.
 */
#include "pdf/prepress/Folvane.PrintMarks.h"

#include "pdf/prepress/Folvane.XVersion.h"
#include "pdf/write/Folvane.Writer.h"

#include <algorithm>

namespace {

constexpr double mm = kPdfUnitsPerMm;

void PutBox(TpdfPage* APage, const char16_t* AKey, const TpdfRect& R)
{
  APage->Dict()->Put(QStringView(AKey).toString(), TpdfArray::FromNumbers({R.Left, R.Bottom, R.Right, R.Top}));
}

// Two lines continuing the edges outward from the corner (X, Y); S and T give the direction.
void CornerMarks(TpdfCanvas& C, double X, double Y, double S, double T, double AStart, double ALength)
{
  // With X = 100, S = -1, a start of 8.5 and a length of 28.35 the line runs from 91.5 to 63.15,
  // so the corner itself stays clear.
  C.Line(X + S * AStart, Y, X + S * (AStart + ALength), Y);
  C.Line(X, Y + T * AStart, X, Y + T * (AStart + ALength));
}

void FourCorners(TpdfCanvas& C, const TpdfRect& R, double AStart, double ALength)
{
  CornerMarks(C, R.Left, R.Bottom, -1, -1, AStart, ALength);
  CornerMarks(C, R.Right, R.Bottom, 1, -1, AStart, ALength);
  CornerMarks(C, R.Left, R.Top, -1, 1, AStart, ALength);
  CornerMarks(C, R.Right, R.Top, 1, 1, AStart, ALength);
}

void RegistrationMark(TpdfCanvas& C, double X, double Y, double R)
{
  C.Ellipse(TpdfRect{X - R, Y - R, X + R, Y + R}, false, true);
  C.Ellipse(TpdfRect{X - R / 2, Y - R / 2, X + R / 2, Y + R / 2}, false, true);
  C.Line(X - 1.4 * R, Y, X + 1.4 * R, Y);
  C.Line(X, Y - 1.4 * R, X, Y + 1.4 * R);
}

}  // namespace

TpdfRect PdfPageTrim(TpdfPage* APage)
{
  return TpdfRect::FromArray(PdfAs<TpdfArray>(APage->InheritedValue(u"TrimBox")), APage->CropBox());
}

void PdfSetPrintBoxes(TpdfDocument& ADocument, double ABleedMm, const std::vector<int32_t>& APages)
{
  for (int32_t index : PdfPageList(ADocument, APages)) {
    TpdfPage* page = ADocument.GetPage(index);
    const TpdfRect trim = PdfPageTrim(page);
    const TpdfRect media = page->MediaBox();
    PutBox(page, u"TrimBox", trim);
    if (ABleedMm > 0)
      PutBox(page, u"BleedBox", trim.Inflate(ABleedMm * mm).Intersect(media));
    else
      page->Dict()->Remove(u"BleedBox");
  }
  ADocument.InvalidatePages();
}

void PdfAddPrinterMarks(TpdfDocument& ADocument, const TpdfPrinterMarks& AMarks, const std::vector<int32_t>& APages,
                        const QDateTime& ANow)
{
  TpdfWriterFonts fonts;
  TpdfWriterFont* font = nullptr;  // looked up only for a slug line
  const QString stamp = (ANow.isValid() ? ANow : QDateTime::currentDateTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  for (int32_t index : PdfPageList(ADocument, APages)) {
    TpdfPage* page = ADocument.GetPage(index);
    const TpdfRect t = PdfPageTrim(page);
    const double bleed = AMarks.BleedMm * mm;
    // Crop marks start no closer than the bleed edge: a bleed of 5 mm with an offset of 3 mm gives
    // 5 mm.
    const double offset = std::max(AMarks.OffsetMm * mm, bleed);
    // The bar has 19 slots (8 colours, a gap, 10 grey steps); on a narrow trim the patches shrink
    // so that it still fits the width.
    const double patch = std::min(5 * mm, t.Width() / 19);
    double margin = offset + 10 * mm + 2 * mm;
    // With the default marks on an A4 page the bar decides the margin: 3 + 10 + 1 + 5 + 2 = 21 mm.
    if (AMarks.ColorBars) margin = std::max(margin, offset + 10 * mm + 1 * mm + patch + 2 * mm);
    if (AMarks.PageInfo) margin = std::max(margin, offset + 10 * mm + 1 * mm + 10);

    const TpdfRect media = t.Inflate(margin).Union(page->MediaBox());
    const TpdfRect crop = t.Inflate(margin).Union(media);

    TpdfCanvas c(&fonts, page);
    c.SaveState();
    c.SetStrokeCMYK(1, 1, 1, 1);
    c.SetFillCMYK(1, 1, 1, 1);
    c.SetLineWidth(0.25);
    if (AMarks.CropMarks) FourCorners(c, t, offset, 10 * mm);
    // The start counts from the bleed edge here, so the marks begin 1 unit beyond the offset from
    // the trim.
    if (AMarks.BleedMarks && bleed > 0) FourCorners(c, t.Inflate(bleed), offset - bleed + 1, 5 * mm);
    if (AMarks.RegistrationMarks) {
      const double r = 2.5 * mm, cx = (t.Left + t.Right) / 2, cy = (t.Bottom + t.Top) / 2;
      // The centre lies 4 mm beyond the offset and the arms reach 3.5 mm, which keeps the mark
      // inside the 10 mm strip of the crop marks.
      RegistrationMark(c, cx, t.Top + offset + 1.6 * r, r);
      RegistrationMark(c, cx, t.Bottom - offset - 1.6 * r, r);
      RegistrationMark(c, t.Left - offset - 1.6 * r, cy, r);
      RegistrationMark(c, t.Right + offset + 1.6 * r, cy, r);
    }
    if (AMarks.ColorBars) {
      static const double kPatches[8][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                                            {1, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}, {1, 1, 1, 0}};
      const double y = t.Top + offset + 10 * mm + 1 * mm;
      auto square = [&](int ASlot) { c.Rectangle(TpdfRect{t.Left + ASlot * patch, y, t.Left + (ASlot + 1) * patch, y + patch}, true, false); };
      for (int i = 0; i < 8; ++i) {
        c.SetFillCMYK(kPatches[i][0], kPatches[i][1], kPatches[i][2], kPatches[i][3]);
        square(i);
      }
      for (int i = 0; i < 10; ++i) {
        c.SetFillCMYK(0, 0, 0, (i + 1) / 10.0);
        square(9 + i);
      }
    }
    if (AMarks.PageInfo) {
      if (!font) font = fonts.System(QStringLiteral("Helvetica"));
      QString text = AMarks.Info;
      if (!text.isEmpty()) text += QStringLiteral("   ");
      // Only the literal goes through arg, so a "%1" inside Info is kept as text.
      text += QStringLiteral("%1   %2").arg(index + 1).arg(stamp);
      c.SetFillCMYK(0, 0, 0, 1);
      c.SetFont(font, 7);
      // The baseline uses 7 of the 10 units the margin reserves, leaving 3 for descenders.
      c.Text(t.Left, t.Bottom - offset - 10 * mm - 1 * mm - 7, text);
    }
    c.RestoreState();
    c.Finish();

    PutBox(page, u"MediaBox", media);
    PutBox(page, u"CropBox", crop);
    // Stored even if the page had none; otherwise a later call would take the enlarged CropBox for
    // the trim.
    PutBox(page, u"TrimBox", t);
    if (bleed > 0) PutBox(page, u"BleedBox", t.Inflate(bleed));
  }
  fonts.Finish();
  ADocument.InvalidatePages();
}
