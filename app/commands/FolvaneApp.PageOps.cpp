// Page and bookmark operations: each change in one bracket of the document.
#include "app/commands/FolvaneApp.PageOps.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/navigate/Folvane.Outline.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// A whole number with optional sign; false for anything else (or beyond 32 bits).
bool ReadInt(const QString& AText, int64_t& AValue)
{
  // Empty text fails here too, and on failure AValue keeps what the caller put into it.
  bool ok = false;
  const qlonglong v = AText.toLongLong(&ok);
  if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  AValue = v;
  return true;
}

}  // namespace

void FvRotatePages(TfvDocument& ADoc, const std::vector<int32_t>& APages, int32_t AAngle)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  FvInChange(ADoc, [&] {
    for (int32_t index : APages) {
      TpdfPage* page = pdf.GetPage(index);
      // The second "+ 360) % 360" is for negative sums, as % keeps the sign in C++: angle -450 on
      // an unrotated page gives -90, then 270.
      page->SetRotate(((AAngle + page->Rotate() + 360) % 360 + 360) % 360);
    }
  });
}

void FvDeletePages(TfvDocument& ADoc, const std::vector<int32_t>& APages)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // Compares the number of entries, so the list must be free of duplicates for the test to be
  // exact.
  if (int64_t(APages.size()) >= pdf.PageCount()) throw Exception(FvTr("Mindestens eine Seite muss erhalten bleiben."));
  std::vector<int32_t> sorted = APages;
  std::sort(sorted.begin(), sorted.end());
  FvInChange(ADoc, [&] {
    // Deletes from the back, because each deletion shifts the pages behind it: for {1, 3},
    // removing 1 first would turn the old page 3 into page 2.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) pdf.DeletePage(*it);
  });
}

void FvMovePage(TfvDocument& ADoc, int32_t AFrom, int32_t ATo)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // Only the target is checked here; a wrong AFrom is left to MovePage.
  if (AFrom == ATo || ATo < 0 || ATo >= pdf.PageCount()) return;
  FvInChange(ADoc, [&] { pdf.MovePage(AFrom, ATo); });
}

void FvInsertBlankPage(TfvDocument& ADoc, int32_t AIndex)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  const int32_t count = pdf.PageCount();
  // A4 in points, used when there is no page to take the size from.
  TpdfRect box{0, 0, 595.28, 841.89};
  // With 5 pages, AIndex 3 copies the size of page index 2, while AIndex 9 copies index 4 and the
  // new page goes in at 5.
  if (count > 0) box = pdf.GetPage(std::clamp(AIndex - 1, 0, count - 1))->MediaBox();
  FvInChange(ADoc, [&] { pdf.InsertPage(std::clamp(AIndex, 0, count), box); });
}

void FvInsertPdf(TfvDocument& ADoc, const QByteArray& AData, const QString& APassword, int32_t AAt)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  // The source is parsed completely before the change opens and has to stay alive until
  // ImportPages has copied from it.
  std::unique_ptr<TpdfDocument> source = TpdfDocument::LoadFromBytes(AData, APassword);
  std::vector<int32_t> pages(size_t(std::max(source->PageCount(), 0)));
  for (size_t i = 0; i < pages.size(); ++i) pages[i] = int32_t(i);
  FvInChange(ADoc, [&] { pdf.ImportPages(*source, pages, AAt); });
}

QByteArray FvExtractPages(TfvDocument& ADoc, const std::vector<int32_t>& APages)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  TpdfDocument target;
  target.ImportPages(pdf, APages, target.PageCount());
  return target.SaveToBytes();
}

namespace {

// One trimmed, non-empty piece of a range text. Left and Right are filled only when HasDash is
// set; an empty side stands for an open end, and each parser decides for itself what to do with a
// side that is no number.
struct TRangePart {
  QString Text;
  bool HasDash = false;
  QString Left, Right;  // the sides of the first "-"
};

// The one splitter of range texts: ";" separates like ",", an en dash reads as "-", empty parts
// are skipped.
std::vector<TRangePart> SplitRangeParts(const QString& AText)
{
  static const QRegularExpression kSeparators(QStringLiteral("[,;]"));
  std::vector<TRangePart> parts;
  QString text = AText;
  text.replace(QChar(0x2013), u'-');
  for (const QString& raw : text.split(kSeparators)) {
    TRangePart part;
    part.Text = raw.trimmed();
    if (part.Text.isEmpty()) continue;
    // Only the first dash splits: "-3" has an empty Left and Right "3", and "1-3-5" has Right
    // "3-5", which ReadInt rejects. A part without a dash therefore can't be negative.
    const qsizetype dash = part.Text.indexOf(u'-');
    part.HasDash = dash >= 0;
    if (part.HasDash) {
      part.Left = part.Text.left(dash).trimmed();
      part.Right = part.Text.mid(dash + 1).trimmed();
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace

std::vector<int32_t> FvParsePageRange(const QString& AText, int32_t ACount)
{
  std::vector<int32_t> result;
  const QString text = AText.trimmed();
  if (text.isEmpty()) {
    for (int32_t i = 0; i < ACount; ++i) result.push_back(i);
    return result;
  }
  // One flag per page keeps the order of first mention while dropping repeats: "4,1-5" gives 3, 0,
  // 1, 2, 4.
  std::vector<bool> seen(size_t(std::max(ACount, 0)), false);
  for (const TRangePart& part : SplitRangeParts(text)) {
    int64_t from = 0, to = 0;
    if (!part.HasDash) {
      if (!ReadInt(part.Text, from)) throw Exception(FvTrFmt("'%s' ist kein gültiger Integerwert", {part.Text}));
      to = from;
    } else {
      // A side that ReadInt rejects, the empty one included, counts as open: "8-" in a document of
      // 10 pages runs from 8 to 10.
      if (!ReadInt(part.Left, from)) from = 1;
      if (!ReadInt(part.Right, to)) to = ACount;
    }
    if (to < from) std::swap(from, to);
    // Clamping comes before the loop, so seen is indexed only within 1..ACount and a huge number
    // costs no iterations. With 10 pages "3-99" becomes 3..10, and "12" becomes 12..10, which adds
    // nothing.
    from = std::max<int64_t>(from, 1);
    to = std::min<int64_t>(to, ACount);
    for (int64_t n = from; n <= to; ++n) {
      if (seen[size_t(n - 1)]) continue;
      seen[size_t(n - 1)] = true;
      result.push_back(int32_t(n - 1));
    }
  }
  // Reached when every part lay outside the document, or when the text held only separators.
  if (result.empty()) throw Exception(FvTrFmt("Keine gültigen Seiten in \"%s\".", {AText}));
  return result;
}

bool FvParsePageRanges(const QString& AText, int32_t ACount, std::vector<int32_t>& APages)
{
  APages.clear();
  QString text = AText;
  text.remove(QRegularExpression(QStringLiteral("\\s")));
  if (text.isEmpty()) return false;
  // Collected in a local list, so that APages stays empty on each refusal below.
  std::vector<int32_t> pages;
  for (const TRangePart& part : SplitRangeParts(text)) {
    int64_t from = 0, to = 0;
    if (!part.HasDash) {
      if (!ReadInt(part.Text, from)) return false;
      to = from;
    } else {
      if (part.Left.isEmpty()) from = 1;
      else if (!ReadInt(part.Left, from)) return false;
      if (part.Right.isEmpty()) to = ACount;
      else if (!ReadInt(part.Right, to)) return false;
    }
    // Unlike FvParsePageRange, nothing is clamped: one side out of range refuses the whole text.
    // With ACount 0 no number can pass.
    if (from < 1 || from > ACount || to < 1 || to > ACount) return false;
    // A list never grows beyond a few times the page count, however often pages repeat.
    if (int64_t(pages.size()) + std::abs(to - from) + 1 > int64_t(std::max(ACount, 1)) * 64) return false;
    const int64_t step = to < from ? -1 : 1;
    // The end is tested after the push, so the same loop serves both directions and a single page:
    // "5-3" gives 4, 3, 2, and "5" gives 4.
    for (int64_t n = from;; n += step) {
      pages.push_back(int32_t(n - 1));
      if (n == to) break;
    }
  }
  if (pages.empty()) return false;
  APages = std::move(pages);
  return true;
}

void FvSetBookmarks(TfvDocument& ADoc, const TpdfOutlineItem& ARoot)
{
  TpdfDocument& pdf = FvPdfOf(ADoc);
  FvInChange(ADoc, [&] { PdfWriteOutline(pdf, &ARoot); });
}

void FvAddBookmark(TfvDocument& ADoc, const QString& ATitle, int32_t APageIndex)
{
  // The existing outline is read in full, extended in memory and then written back as a whole; the
  // change bracket opens only in FvSetBookmarks.
  std::unique_ptr<TpdfOutlineItem> root = PdfReadOutline(FvPdfOf(ADoc));
  root->Add(ATitle, APageIndex, std::numeric_limits<double>::quiet_NaN());
  FvSetBookmarks(ADoc, *root);
}
