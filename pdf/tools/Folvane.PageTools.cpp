/*
 * Changes page boxes, page labels and page sizes in place, and imposes several pages on the sheets
 * of a new document. The in-place tools resolve their page list through RangeOf, write entries
 * into the page dictionaries and call InvalidatePages once after the loop. Labels travel both
 * ways: PdfSetPageLabels writes a number tree, PdfPageLabels reads it back into ranges, and
 * PdfPageLabelOf turns those ranges into the text for one page without touching the document.
 * PdfNUp leaves the source pages as they are and wraps their content in form XObjects owned by the
 * result.
 */
#include "pdf/tools/Folvane.PageTools.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/pdfa/Folvane.NameTree.h"

#include <algorithm>

namespace {

// A given list is used as it stands, order and duplicates included, so a page listed twice is
// processed twice. Indexes are not checked here; that is left to GetPage.
std::vector<int32_t> RangeOf(TpdfDocument& ADoc, const std::vector<int32_t>& APages)
{
  if (!APages.empty()) return APages;
  std::vector<int32_t> all;
  for (int32_t i = 0; i < ADoc.PageCount(); ++i) all.push_back(i);
  return all;
}

QByteArray Num(double AValue) { return PdfFormatNumber(AValue).toLatin1(); }

}  // namespace

void PdfSetPageBoxMargins(TpdfDocument& ADocument, const std::vector<int32_t>& APages, TpdfPageBox ABox, double ALeft,
                          double ABottom, double ARight, double ATop)
{
  // Indexed by TpdfPageBox, so the order must follow that enum.
  static const char* const kKeys[] = {"CropBox", "TrimBox", "BleedBox", "ArtBox", "MediaBox"};
  for (int32_t index : RangeOf(ADocument, APages)) {
    TpdfPage* page = ADocument.GetPage(index);
    const TpdfRect m = page->MediaBox();
    // Margins count inwards from the MediaBox, whichever box is being set. A MediaBox of 0 0 600
    // 800 with a margin of 50 on all sides gives 50 50 550 750.
    const TpdfRect box{m.Left + ALeft, m.Bottom + ABottom, m.Right - ARight, m.Top - ATop};
    // At least one unit must remain in both directions. The test comes before the Put, so the page
    // that fails keeps its old box.
    if (box.Right - box.Left < 1 || box.Top - box.Bottom < 1)
      throw EpdfError(QStringLiteral("Die Ränder sind größer als die Seite."));
    page->Dict()->Put(QString::fromLatin1(kKeys[ABox]), TpdfArray::FromNumbers({box.Left, box.Bottom, box.Right, box.Top}));
  }
  ADocument.InvalidatePages();
}

void PdfSetPageLabels(TpdfDocument& ADocument, const std::vector<TpdfPageLabelRange>& ARanges)
{
  TpdfDict* catalog = ADocument.Catalog();
  if (!catalog) throw EpdfError(QStringLiteral("PDF-Katalog fehlt."));
  if (ARanges.empty()) {
    catalog->Remove(u"PageLabels");
    return;
  }
  // Indexed by TpdfPageLabelStyle. plsNone has no entry here and must be filtered out before the
  // lookup, as done below; without /S a label consists of its prefix alone.
  static const char* const kStyles[] = {"D", "R", "r", "A", "a"};
  auto nums = std::make_unique<TpdfArray>();
  for (const TpdfPageLabelRange& r : ARanges) {
    // A number tree is a flat list of key and value pairs with ascending keys. The ranges are
    // written in the order given, so the caller has to pass them sorted by StartPage.
    nums->AddInt(r.StartPage);
    auto label = std::make_unique<TpdfDict>();
    label->PutName(QStringLiteral("Type"), QStringLiteral("PageLabel"));
    if (r.Style != plsNone) label->PutName(QStringLiteral("S"), QString::fromLatin1(kStyles[r.Style]));
    if (!r.Prefix.isEmpty()) label->PutText(QStringLiteral("P"), r.Prefix);
    // 1 is the default of /St in PDF, so it is left out.
    if (r.StartNumber > 1) label->PutInt(QStringLiteral("St"), r.StartNumber);
    nums->Add(std::move(label));
  }
  auto labels = std::make_unique<TpdfDict>();
  labels->Put(QStringLiteral("Nums"), std::move(nums));
  catalog->Put(QStringLiteral("PageLabels"), std::move(labels));
}

std::vector<TpdfPageLabelRange> PdfPageLabels(TpdfDocument& ADocument)
{
  // No labels need no page count.
  TpdfDict* catalog = ADocument.Catalog();
  if (!catalog || !catalog->Has(u"PageLabels")) return {};
  return PdfPageLabels(ADocument, ADocument.PageCount());
}

std::vector<TpdfPageLabelRange> PdfPageLabels(TpdfDocument& ADocument, int32_t APageCount)
{
  std::vector<TpdfPageLabelRange> ranges;
  TpdfDict* catalog = ADocument.Catalog();
  if (!catalog) return ranges;
  TpdfObject* root = PdfDictGet(ADocument, catalog, u"PageLabels");
  TpdfDict* rootDict = root ? root->As<TpdfDict>() : nullptr;
  if (!rootDict) return ranges;
  const int32_t pages = APageCount;
  for (const TpdfNumberEntry& e : PdfReadNumberTree(ADocument, rootDict)) {
    TpdfDict* d = e.second ? e.second->As<TpdfDict>() : nullptr;
    if (!d || e.first < 0 || e.first >= pages) continue;
    TpdfPageLabelRange r;
    r.StartPage = e.first;
    const QString style = d->NameValue(u"S");
    r.Style = style == u"D" ? plsDecimal
              : style == u"R" ? plsUpperRoman
              : style == u"r" ? plsLowerRoman
              : style == u"A" ? plsUpperLetters
              : style == u"a" ? plsLowerLetters
                              : plsNone;
    r.Prefix = d->TextValue(u"P");
    // Clamped as a 64-bit value before narrowing, so an odd entry in a file cannot wrap around: a
    // missing /St gives 1, -5 gives 1, and 5000000000 gives 1000000000.
    r.StartNumber = int32_t(std::clamp<int64_t>(d->IntValue(u"St", 1), 1, 1'000'000'000));
    ranges.push_back(std::move(r));
  }
  return ranges;
}

namespace {

// Takes the largest part that still fits, again and again; the subtractive pairs in the table make
// this greedy walk correct. 1994 becomes M, CM, XC, IV.
QString Roman(int64_t AValue)
{
  static const std::pair<int, const char*> kParts[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                       {90, "XC"},  {50, "L"},   {40, "XL"},  {10, "X"},   {9, "IX"},
                                                       {5, "V"},    {4, "IV"},   {1, "I"}};
  QString out;
  // Beyond a few thousand a roman number is a wall of M: the decimal number stands instead.
  if (AValue > 4999) return QString::number(AValue);
  for (const auto& [v, s] : kParts)
    while (AValue >= v) {
      out += QLatin1StringView(s);
      AValue -= v;
    }
  return out;
}

// 1 = A, 26 = Z, 27 = AA, 53 = AAA: the letter repeated, as PDF readers count.
QString Letters(int64_t AValue)
{
  // Example: 28 gives 27 / 26 + 1 = 2 repeats and letter index 27 % 26 = 1, hence BB. Above 2600
  // the text would exceed 100 letters and the decimal number is used.
  const int64_t times = (AValue - 1) / 26 + 1;
  if (times > 100) return QString::number(AValue);
  return QString(qsizetype(times), QChar(u'A' + char16_t((AValue - 1) % 26)));
}

}  // namespace

QString PdfPageLabelOf(const std::vector<TpdfPageLabelRange>& ARanges, int32_t APage)
{
  const TpdfPageLabelRange* range = nullptr;
  // The ranges need not be sorted: the one with the highest start at or before the page wins, and
  // among equal starts the later in the list.
  for (const TpdfPageLabelRange& r : ARanges)
    if (r.StartPage <= APage && (!range || r.StartPage >= range->StartPage)) range = &r;
  if (!range) return {};
  // Added in 64 bits so that a large start number cannot overflow. A range from page 4 with start
  // number 1 gives page 6 the number 3, which is iii in lower roman.
  const int64_t n = int64_t(range->StartNumber) + (APage - range->StartPage);
  switch (range->Style) {
    case plsDecimal: return range->Prefix + QString::number(n);
    case plsUpperRoman: return range->Prefix + Roman(n);
    case plsLowerRoman: return range->Prefix + Roman(n).toLower();
    case plsUpperLetters: return range->Prefix + Letters(n);
    case plsLowerLetters: return range->Prefix + Letters(n).toLower();
    case plsNone: break;
  }
  return range->Prefix;
}

void PdfResizePages(TpdfDocument& ADocument, const std::vector<int32_t>& APages, double AWidth, double AHeight,
                    bool AScale)
{
  for (int32_t index : RangeOf(ADocument, APages)) {
    TpdfPage* page = ADocument.GetPage(index);
    const TpdfRect crop = page->CropBox();
    const double cw = crop.Right - crop.Left, ch = crop.Top - crop.Bottom;
    if (AScale) {
      // The smaller ratio makes the whole crop box fit; the offsets centre it and cancel its
      // origin. A crop box of 200 x 400 at (10, 20) on a 400 x 400 page gives s = 1, tx = 100 - 10
      // = 90 and ty = -20.
      const double s = std::min(AWidth / cw, AHeight / ch);
      const double tx = (AWidth - cw * s) / 2 - crop.Left * s;
      const double ty = (AHeight - ch * s) / 2 - crop.Bottom * s;
      page->AddContent(Num(s) + " 0 0 " + Num(s) + " " + Num(tx) + " " + Num(ty) + " cm\n", true);
      page->Dict()->Put(QStringLiteral("MediaBox"), TpdfArray::FromNumbers({0, 0, AWidth, AHeight}));
    } else {
      // Unscaled content stays in place and the top left corner is kept, so the page grows or
      // shrinks at the right and the bottom. A crop box of 0 0 612 792 resized to 595 x 842
      // becomes 0 -50 595 792.
      page->Dict()->Put(QStringLiteral("MediaBox"),
                        TpdfArray::FromNumbers({crop.Left, crop.Top - AHeight, crop.Left + AWidth, crop.Top}));
    }
    // These boxes describe the old geometry; a CropBox left behind would go on cutting the page to
    // its former size.
    for (const char16_t* key : {u"CropBox", u"TrimBox", u"BleedBox", u"ArtBox"}) page->Dict()->Remove(QStringView(key));
  }
  ADocument.InvalidatePages();
}

std::unique_ptr<TpdfDocument> PdfNUp(TpdfDocument& ADocument, int32_t ACols, int32_t ARows, double AWidth,
                                     double AHeight, double AMargin, bool AFrames)
{
  auto result = std::make_unique<TpdfDocument>();
  const int32_t n = ACols * ARows > 0 ? ACols * ARows : 1;
  const double cw = (AWidth - 2 * AMargin) / ACols, ch = (AHeight - 2 * AMargin) / ARows;
  TpdfImportMap map;
  int32_t sheet = -1;
  TpdfDict* xobjects = nullptr;
  QByteArray content;
  // Writes the collected operators to the current sheet. It runs before a new sheet begins and
  // once more after the loop for the last one; with no sheet yet it does nothing.
  auto flush = [&] {
    if (sheet >= 0) result->GetPage(sheet)->AddContent(content, false);
  };
  for (int32_t i = 0; i < ADocument.PageCount(); ++i) {
    const int32_t k = i % n;
    if (k == 0) {
      flush();
      TpdfPage* page = result->InsertPage(result->PageCount(), TpdfRect{0, 0, AWidth, AHeight});
      sheet = result->PageCount() - 1;
      auto resources = std::make_unique<TpdfDict>();
      // The pointer stays usable after resources moves into the page, because the move hands over
      // ownership and leaves the dictionary where it is.
      xobjects = resources->Put(QStringLiteral("XObject"), std::make_unique<TpdfDict>());
      page->Dict()->Put(QStringLiteral("Resources"), std::move(resources));
      content.clear();
    }
    TpdfPage* source = ADocument.GetPage(i);
    const TpdfRect crop = source->CropBox();
    auto form = std::make_unique<TpdfStream>();
    PdfSetStreamData(form.get(), source->ContentData(), true);
    form->Dict()->PutName(QStringLiteral("Type"), QStringLiteral("XObject"));
    form->Dict()->PutName(QStringLiteral("Subtype"), QStringLiteral("Form"));
    // The crop box as BBox clips the form, so content outside the visible page does not spill into
    // neighbouring cells.
    form->Dict()->Put(QStringLiteral("BBox"), TpdfArray::FromNumbers({crop.Left, crop.Bottom, crop.Right, crop.Top}));
    if (TpdfDict* res = source->Resources())
      form->Dict()->Put(QStringLiteral("Resources"), result->ImportObject(ADocument, res, map));
    const QString name = QStringLiteral("P%1").arg(k);
    xobjects->PutRef(name, result->AddObject(std::move(form)), 0);
    const double pw = crop.Right - crop.Left, ph = crop.Top - crop.Bottom;
    const double m = std::min(cw / pw, ch / ph);
    const int32_t c = k % ACols, r = k / ACols;
    // Cells fill from left to right and top to bottom. With 2 x 2 cells on a 600 x 800 sheet
    // without margin, page 5 has k = 1, so column 1 and row 0; a 300 x 400 page gets m = 1, tx =
    // 300 and ty = 800 - 400 = 400, the top right cell.
    const double tx = AMargin + c * cw + (cw - pw * m) / 2 - crop.Left * m;
    const double ty = AHeight - AMargin - (r + 1) * ch + (ch - ph * m) / 2 - crop.Bottom * m;
    content += "q " + Num(m) + " 0 0 " + Num(m) + " " + Num(tx) + " " + Num(ty) + " cm /" + name.toLatin1() + " Do Q\n";
    // The frame is drawn outside the scaled q/Q group, so its line width stays 0.5 whatever m is;
    // adding the scaled crop origin leads back to the cell position.
    if (AFrames)
      content += "q 0.5 w 0.6 G " + Num(tx + crop.Left * m) + " " + Num(ty + crop.Bottom * m) + " " + Num(pw * m) + " " +
                 Num(ph * m) + " re S Q\n";
  }
  flush();
  return result;
}
