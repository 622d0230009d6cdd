/*
 * Finds what changed between two documents and presents it as data, as German text or as an
 * annotated document. Both documents are first broken into words and lines that remember their
 * page and position. Pages are paired by shared vocabulary, while text is diffed over the whole
 * document, first by lines and then by words inside each changed stretch. Paired pages can also be
 * drawn and compared as images; that step reads the page pairs from the result, so matching has to
 * run before it. The summary and the report only read the finished result, and page numbers in it
 * count from 0.
 */
#include "pdf/tools/Folvane.Compare.h"

#include "pdf/annot/Folvane.Annotator.h"
#include "pdf/core/Folvane.Progress.h"
#include "pdf/write/Folvane.Writer.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

// --- Result -------------------------------------------------------------------------------------

namespace {
template <class P> int32_t CountIf(const auto& AList, P APred)
{
  return int32_t(std::count_if(AList.begin(), AList.end(), APred));
}
}  // namespace

int32_t TpdfCompareResult::Inserted() const { return CountIf(Text, [](const auto& c) { return c.Kind == ckInserted; }); }
int32_t TpdfCompareResult::Deleted() const { return CountIf(Text, [](const auto& c) { return c.Kind == ckDeleted; }); }
int32_t TpdfCompareResult::Changed() const { return CountIf(Text, [](const auto& c) { return c.Kind == ckChanged; }); }
// A page with -1 on one side of its match exists only in the other document.
int32_t TpdfCompareResult::PagesInserted() const { return CountIf(Pages, [](const auto& m) { return m.OldPage < 0; }); }
int32_t TpdfCompareResult::PagesDeleted() const { return CountIf(Pages, [](const auto& m) { return m.NewPage < 0; }); }
bool TpdfCompareResult::Identical() const
{
  return Text.empty() && Visual.empty() && PagesInserted() == 0 && PagesDeleted() == 0;
}

// --- Diff ---------------------------------------------------------------------------------------

bool MyersDiff(const std::vector<int32_t>& A, const std::vector<int32_t>& B, int32_t ALimit, std::vector<TOp>& AScript,
               int64_t AMaxCells)
{
  // Cleared before any exit, so a false return leaves an empty script and the caller must treat
  // the inputs as wholly different.
  AScript.clear();
  const int64_t n = int64_t(A.size()), m = int64_t(B.size());
  // Deleting all of A and inserting all of B takes n + m edits, so with maxD at n + m a script is
  // found unless AMaxCells stops it first.
  const int64_t maxD = std::min<int64_t>(n + m, ALimit);
  // V over diagonals -maxD-1 .. maxD+1; the trace keeps only the diagonals -D..D of each step,
  // so its size grows with D² instead of D × (N + M).
  const int64_t offset = maxD + 1;
  // The zeros matter: step 0 reads diagonal 1 and so starts at x = 0, y = 0. With maxD = 2 there
  // are 7 entries, and offset 3 is diagonal 0.
  std::vector<int64_t> v(size_t(2 * maxD + 3), 0);
  std::vector<std::vector<int64_t>> trace;
  int64_t cells = 0;
  bool found = false;
  for (int64_t d = 0; d <= maxD && !found; ++d) {
    // Counts the entries the trace will hold and stops before copying them. Steps 0 to 2 cost 3 +
    // 5 + 7 = 15 cells.
    cells += 2 * d + 3;
    if (cells > AMaxCells) return false;
    // Diagonals -d-1 .. d+1 of the previous step, which this step reads.
    trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
    // After d edits x - y has the same parity as d, so only every second diagonal is visited. The
    // neighbours read below therefore still hold values of step d - 1, although v is updated in
    // place.
    for (int64_t k = -d; k <= d; k += 2) {
      int64_t x;
      // Coming from k + 1 keeps x and is an insertion; coming from k - 1 raises x and is a
      // deletion. The outermost diagonals have only one neighbour from the previous step, and a
      // tie goes to the deletion.
      if (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)])) x = v[size_t(offset + k + 1)];
      else x = v[size_t(offset + k - 1)] + 1;
      int64_t y = x - k;
      while (x < n && y < m && A[size_t(x)] == B[size_t(y)]) {
        ++x;
        ++y;
      }
      v[size_t(offset + k)] = x;
      if (x >= n && y >= m) {
        found = true;
        break;
      }
    }
  }
  if (!found) return false;
  int64_t x = n, y = m;
  std::vector<TOp> ops;
  // Walks back from the end, one edit per step. For A = {1, 2} and B = {2}, step 1 ends at (2, 1)
  // on diagonal 1: one equal leads to (1, 0), then a deletion to (0, 0). Reversed, the script is
  // delete, equal.
  for (int64_t d = int64_t(trace.size()) - 1; d >= 0; --d) {
    const std::vector<int64_t>& tv = trace[size_t(d)];
    auto at = [&](int64_t k) { return tv[size_t(k + d + 1)]; };  // tv holds -d-1 .. d+1
    const int64_t k = x - y;
    // Must stay the same test as in the forward loop, tie rule included. trace[d] is the state
    // that step d read, so the same test finds the same predecessor.
    const int64_t prevK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
    const int64_t prevX = at(prevK), prevY = prevX - prevK;
    // The forward step made its edit first and then ran along equal items, so backwards the equal
    // items come off first.
    while (x > prevX && y > prevY) {
      ops.push_back(opEqual);
      --x;
      --y;
    }
    // Step 0 has no edit, only the equal items at the start; its predecessor lies at y = -1 and is
    // never used as a position.
    if (d > 0) ops.push_back(x == prevX ? opInsert : opDelete);
    x = prevX;
    y = prevY;
  }
  std::reverse(ops.begin(), ops.end());
  AScript = std::move(ops);
  return true;
}

// Pairs pages so that as many similar ones as possible meet without crossing. Each page of either
// side appears exactly once, and page numbers rise on both sides. AMaxCells bounds the table of (n
// + 1) × (m + 1) entries.
std::vector<TpdfPageMatch> PdfMatchPageSets(const std::vector<std::vector<QString>>& AOldPages,
                                            const std::vector<std::vector<QString>>& ANewPages, int64_t AMaxCells)
{
  const int32_t n = int32_t(AOldPages.size()), m = int32_t(ANewPages.size());
  std::vector<TpdfPageMatch> result;
  // With 3 old and 5 new pages this gives (0,0), (1,1), (2,2), (-1,3), (-1,4).
  if (int64_t(n + 1) * (m + 1) > AMaxCells) {
    // Too many pairs to weigh: pages in order, the surplus of the longer side unmatched.
    for (int32_t i = 0; i < std::max(n, m); ++i) result.push_back({i < n ? i : -1, i < m ? i : -1});
    return result;
  }
  // As sets, repeated words count once and word order has no influence on similarity.
  std::vector<QSet<QString>> oldSets(static_cast<size_t>(n)), newSets(static_cast<size_t>(m));
  for (int32_t i = 0; i < n; ++i) oldSets[size_t(i)] = QSet<QString>(AOldPages[size_t(i)].begin(), AOldPages[size_t(i)].end());
  for (int32_t j = 0; j < m; ++j) newSets[size_t(j)] = QSet<QString>(ANewPages[size_t(j)].begin(), ANewPages[size_t(j)].end());
  auto similar = [&](int32_t i, int32_t j) {
    const QSet<QString>& a = oldSets[size_t(i)];
    const QSet<QString>& b = newSets[size_t(j)];
    int64_t c = 0;
    for (const QString& w : a)
      if (b.contains(w)) ++c;
    const int64_t u = a.size() + b.size() - c;
    // Shared words divided by all distinct words. Pages with 10 and 8 words that share 6 give 6 /
    // 12 = 0.5 and match; sharing 5 gives 5 / 13, about 0.38, and they do not. Two pages without
    // words match, which also avoids dividing by zero.
    return u == 0 ? true : double(c) / double(u) >= 0.4;
  };
  std::vector<std::vector<char>> s(static_cast<size_t>(n), std::vector<char>(static_cast<size_t>(m), 0));
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < m; ++j) s[size_t(i)][size_t(j)] = similar(i, j);
  std::vector<std::vector<int32_t>> l(static_cast<size_t>(n) + 1, std::vector<int32_t>(static_cast<size_t>(m) + 1, 0));
  // l[i][j] is the largest number of pairs that old pages from i and new pages from j can form. It
  // depends on the entries below and to the right, so it is filled from the end; the extra row and
  // column stay 0.
  for (int32_t i = n - 1; i >= 0; --i)
    for (int32_t j = m - 1; j >= 0; --j)
      l[size_t(i)][size_t(j)] = s[size_t(i)][size_t(j)] ? l[size_t(i) + 1][size_t(j) + 1] + 1
                                                        : std::max(l[size_t(i) + 1][size_t(j)], l[size_t(i)][size_t(j) + 1]);
  int32_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && s[size_t(i)][size_t(j)] && l[size_t(i)][size_t(j)] == l[size_t(i) + 1][size_t(j) + 1] + 1) {
      result.push_back({i++, j++});
    } else if (j >= m) {
      result.push_back({i++, -1});
    } else if (i >= n) {
      // From here both sides still have pages, but these two are not paired. The page whose loss
      // costs no pairs is passed over; on a tie the new page goes first, so a replaced page yields
      // (-1, j) before (i, -1).
      result.push_back({-1, j++});
    } else if (l[size_t(i)][size_t(j) + 1] < l[size_t(i) + 1][size_t(j)]) {
      result.push_back({i++, -1});
    } else {
      result.push_back({-1, j++});
    }
  }
  return result;
}

namespace {

// Start and Len address the text of page Page, not the whole document; Line indexes the lines of
// the whole document.
struct TWord {
  QString Text;
  int32_t Page = 0;
  int32_t Start = 0;
  int32_t Len = 0;
  int32_t Line = 0;
};

// LineTexts and LineFirst run in parallel: LineFirst[k] is the index in Words of the first word of
// line k. Texts is indexed by page and is kept because the quads of changed words are asked for
// only after the diff.
struct TDocWords {
  std::vector<TWord> Words;
  std::vector<std::unique_ptr<TpdfPageText>> Texts;
  std::vector<QString> LineTexts;
  std::vector<int32_t> LineFirst;
};

void BuildDocWords(TpdfDocument& ADoc, TDocWords& AWords)
{
  TpdfTextExtractor extractor(&ADoc);
  const int32_t pages = ADoc.PageCount();
  for (int32_t p = 0; p < pages; ++p) {
    PdfProgress(p, pages);
    AWords.Texts.push_back(extractor.Extract(ADoc.GetPage(p)));
    const QString& text = AWords.Texts.back()->Text();
    // Every page starts a new line, so no line spans two pages.
    bool newLine = true;
    int32_t i = 0;
    const int32_t len = int32_t(text.size());
    while (i < len) {
      const QChar c = text[i];
      // Tested before isSpace, which also accepts line breaks and would swallow the end of the
      // line.
      if (c == u'\n' || c == u'\r') {
        newLine = true;
        ++i;
        continue;
      }
      if (c.isSpace()) {
        ++i;
        continue;
      }
      int32_t j = i;
      while (j < len && !text[j].isSpace()) ++j;
      // A line is entered only when its first word appears. Blank lines leave no entry, and each
      // line owns at least one word, on which the line ranges of the diff rely.
      if (newLine) {
        AWords.LineTexts.emplace_back();
        AWords.LineFirst.push_back(int32_t(AWords.Words.size()));
        newLine = false;
      }
      const QString word = text.mid(i, j - i);
      AWords.Words.push_back({word, p, i, j - i, int32_t(AWords.LineTexts.size()) - 1});
      QString& line = AWords.LineTexts.back();
      // Words are joined by one space whatever stood between them, so a difference in spacing
      // alone is not a change.
      if (!line.isEmpty()) line += u' ';
      line += word;
      i = j;
    }
  }
}

// Replaces strings by small numbers, so that the diff compares integers. Both sides must go
// through the same dictionary; only then do equal numbers mean equal strings.
std::vector<int32_t> InternIds(const std::vector<QString>& AStrings, QHash<QString, int32_t>& ADict)
{
  std::vector<int32_t> ids;
  ids.reserve(AStrings.size());
  for (const QString& s : AStrings) {
    auto it = ADict.constFind(s);
    if (it == ADict.constEnd()) it = ADict.insert(s, int32_t(ADict.size()));
    ids.push_back(*it);
  }
  return ids;
}

// Turns two word lists into text changes, appended to the result in document order. It holds
// references only, so both lists and the result must outlive it.
class TComparer {
public:
  TComparer(TDocWords& AOld, TDocWords& ANew, TpdfCompareResult& AResult) : FOld(AOld), FNew(ANew), FResult(AResult) {}

  // Lines are diffed over the whole document regardless of page matches, so an unchanged line that
  // moves to another page is no change.
  void DiffText()
  {
    QHash<QString, int32_t> dict;
    const std::vector<int32_t> a = InternIds(FOld.LineTexts, dict);
    const std::vector<int32_t> b = InternIds(FNew.LineTexts, dict);
    std::vector<TOp> script;
    // If the diff gives up, everything becomes a single change. The test for words keeps out a
    // change that is empty on both sides.
    if (!MyersDiff(a, b, 20000, script)) {
      if (!FOld.Words.empty() || !FNew.Words.empty())
        AddTextChange(0, int32_t(FOld.Words.size()) - 1, 0, int32_t(FNew.Words.size()) - 1);
      return;
    }
    int32_t i = 0, j = 0;
    size_t s = 0;
    while (s < script.size()) {
      if (script[s] == opEqual) {
        ++i;
        ++j;
        ++s;
        continue;
      }
      // A run of edits between equal lines is handled as one block. Only the end positions count,
      // so the order of deletions and insertions within the run is irrelevant.
      const int32_t i0 = i, j0 = j;
      while (s < script.size() && script[s] != opEqual) {
        if (script[s] == opDelete) ++i;
        else ++j;
        ++s;
      }
      int32_t of, ol, nf, nl;
      Range(FOld, i0, i, of, ol);
      Range(FNew, j0, j, nf, nl);
      // With lines on one side only there is nothing to align, so the block is reported whole;
      // otherwise the words narrow it down.
      if (ol < of || nl < nf) AddTextChange(of, ol, nf, nl);
      else DiffWords(of, ol, nf, nl);
    }
  }

private:
  // The words of lines ALine0 .. ALine1 - 1: first and last; an empty range sits before the
  // first word of ALine0 (or after the last word).
  static void Range(const TDocWords& AWords, int32_t ALine0, int32_t ALine1, int32_t& AFirst, int32_t& ALast)
  {
    const int32_t lines = int32_t(AWords.LineFirst.size());
    const int32_t words = int32_t(AWords.Words.size());
    AFirst = ALine0 < lines ? AWords.LineFirst[size_t(ALine0)] : words;
    if (ALine1 > ALine0) ALast = ALine1 < lines ? AWords.LineFirst[size_t(ALine1)] - 1 : words - 1;
    else ALast = AFirst - 1;
  }

  // Splits one changed block into the word runs that really differ. Both ranges are inclusive and
  // not empty here.
  void DiffWords(int32_t AOldFirst, int32_t AOldLast, int32_t ANewFirst, int32_t ANewLast)
  {
    std::vector<QString> a, b;
    for (int32_t i = AOldFirst; i <= AOldLast; ++i) a.push_back(FOld.Words[size_t(i)].Text);
    for (int32_t i = ANewFirst; i <= ANewLast; ++i) b.push_back(FNew.Words[size_t(i)].Text);
    QHash<QString, int32_t> dict;
    std::vector<TOp> script;
    // The compiler may intern b before a, which changes the numbers but not which of them are
    // equal. If the diff gives up, the block is reported as one change.
    if (!MyersDiff(InternIds(a, dict), InternIds(b, dict), 4000, script)) {
      AddTextChange(AOldFirst, AOldLast, ANewFirst, ANewLast);
      return;
    }
    int32_t i = AOldFirst, j = ANewFirst;
    size_t s = 0;
    while (s < script.size()) {
      if (script[s] == opEqual) {
        ++i;
        ++j;
        ++s;
        continue;
      }
      const int32_t i0 = i, j0 = j;
      while (s < script.size() && script[s] != opEqual) {
        if (script[s] == opDelete) ++i;
        else ++j;
        ++s;
      }
      // The ends are inclusive, so a run without deletions gives i - 1 < i0. That empty range is
      // how the kind of the change is recognised.
      AddTextChange(i0, i - 1, j0, j - 1);
    }
  }

  static QString WordsText(const TDocWords& AWords, int32_t AFirst, int32_t ALast)
  {
    QStringList parts;
    for (int32_t i = std::max(0, AFirst); i <= ALast && i < int32_t(AWords.Words.size()); ++i)
      parts << AWords.Words[size_t(i)].Text;
    return parts.join(u' ');
  }

  // Covers only the part of the range on its first page, because a change carries one page number
  // per side. An empty range gives page -1 and no quads.
  static void QuadsOfWords(const TDocWords& AWords, int32_t AFirst, int32_t ALast, int32_t& APage,
                           std::vector<TpdfQuad>& AQuads)
  {
    APage = -1;
    AQuads.clear();
    if (ALast < AFirst || AFirst < 0 || AFirst >= int32_t(AWords.Words.size())) return;
    const TWord& first = AWords.Words[size_t(AFirst)];
    APage = first.Page;
    int32_t end = first.Start + first.Len;
    for (int32_t i = AFirst + 1; i <= ALast && i < int32_t(AWords.Words.size()); ++i) {
      const TWord& w = AWords.Words[size_t(i)];
      if (w.Page != APage) break;
      end = w.Start + w.Len;
    }
    // One span from the first word to the end of the last, gaps included: words at 10 (length 3)
    // and 14 (length 5) ask for 9 characters from 10.
    AQuads = AWords.Texts[size_t(APage)]->QuadsFor(first.Start, end - first.Start);
  }

  void AddTextChange(int32_t AOldFirst, int32_t AOldLast, int32_t ANewFirst, int32_t ANewLast)
  {
    TpdfTextChange c;
    // An empty old range means inserted, an empty new one deleted. Callers never pass two empty
    // ranges, which would count as inserted.
    c.Kind = AOldLast < AOldFirst ? ckInserted : (ANewLast < ANewFirst ? ckDeleted : ckChanged);
    c.OldText = WordsText(FOld, AOldFirst, AOldLast);
    c.NewText = WordsText(FNew, ANewFirst, ANewLast);
    QuadsOfWords(FOld, AOldFirst, AOldLast, c.OldPage, c.OldQuads);
    QuadsOfWords(FNew, ANewFirst, ANewLast, c.NewPage, c.NewQuads);
    // A deletion has no words in the new document, so it borrows the place of a neighbouring word
    // for the report's caret. If the new document has no words at all, NewPage stays -1.
    if (c.Kind == ckDeleted && !FNew.Words.empty()) {
      // The anchor: the word that follows the deleted stretch, or the last word.
      const int32_t anchor = ANewFirst < int32_t(FNew.Words.size()) ? ANewFirst : int32_t(FNew.Words.size()) - 1;
      QuadsOfWords(FNew, anchor, anchor, c.NewPage, c.NewQuads);
    }
    FResult.Text.push_back(std::move(c));
  }

  TDocWords& FOld;
  TDocWords& FNew;
  TpdfCompareResult& FResult;
};

// Pages without words keep an empty list, so that the list index remains the page number.
std::vector<std::vector<QString>> PageWordLists(const TDocWords& AWords, int32_t APages)
{
  std::vector<std::vector<QString>> lists(static_cast<size_t>(std::max(0, APages)));
  for (const TWord& w : AWords.Words) lists[size_t(w.Page)].push_back(w.Text);
  return lists;
}

// Marks differing areas on matched pages, in page coordinates of the new document. Without a
// raster function it does nothing.
void VisualDiff(TpdfDocument& AOld, TpdfDocument& ANew, TpdfCompareResult& AResult, const TpdfPageRaster& ARaster)
{
  if (!ARaster) return;
  constexpr int32_t kDpi = 50;
  // A cell of 6 pixels at 50 dpi is 6 × 1.44 = 8.64 points wide.
  constexpr int32_t kCell = 6;
  constexpr double kPt = 72.0 / kDpi;
  for (const TpdfPageMatch& match : AResult.Pages) {
    if (match.OldPage < 0 || match.NewPage < 0) continue;
    int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const QByteArray a = ARaster(AOld, match.OldPage, kDpi, w1, h1);
    const QByteArray b = ARaster(ANew, match.NewPage, kDpi, w2, h2);
    // Pages that could not be drawn or differ in pixel size are left out, since their pixels have
    // no common grid.
    if (a.isEmpty() || b.isEmpty() || w1 != w2 || h1 != h2) continue;
    // The loop below reads four bytes per pixel in rows without padding, so a shorter buffer must
    // be skipped here.
    if (a.size() < int64_t(w1) * h1 * 4 || b.size() < int64_t(w1) * h1 * 4) continue;
    // Rounded up so that a partial cell at the edge counts: 413 pixels need 69 cells.
    const int32_t gw = (w1 + kCell - 1) / kCell, gh = (h1 + kCell - 1) / kCell;
    std::vector<char> flagged(size_t(gw) * size_t(gh), 0);
    const auto* pa = reinterpret_cast<const uint8_t*>(a.constData());
    const auto* pb = reinterpret_cast<const uint8_t*>(b.constData());
    for (int32_t y = 0; y < h1; ++y)
      for (int32_t x = 0; x < w1; ++x) {
        const int64_t o = (int64_t(y) * w1 + x) * 4;
        const int diff = std::abs(pa[o] - pb[o]) + std::abs(pa[o + 1] - pb[o + 1]) + std::abs(pa[o + 2] - pb[o + 2]);
        // One pixel is enough to flag its cell. Differences of 30 in each of the three bytes sum
        // to 90 and still pass; 31, 30, 30 do not. The fourth byte is ignored.
        if (diff > 90) flagged[size_t(y / kCell) * size_t(gw) + size_t(x / kCell)] = 1;
      }
    std::vector<char> visited(flagged.size(), 0);
    TpdfVisualChange change{match.OldPage, match.NewPage, {}};
    const TpdfRect crop = ANew.GetPage(match.NewPage)->CropBox();
    for (int32_t cy = 0; cy < gh; ++cy)
      for (int32_t cx = 0; cx < gw; ++cx) {
        const size_t start = size_t(cy) * size_t(gw) + size_t(cx);
        if (!flagged[start] || visited[start]) continue;
        int32_t minC = cx, maxC = cx, minR = cy, maxR = cy;
        // Collects all flagged cells that touch, diagonally too, into one bounding box. An
        // explicit stack keeps a large area from exhausting the call stack.
        std::vector<std::pair<int32_t, int32_t>> stack{{cx, cy}};
        visited[start] = 1;
        while (!stack.empty()) {
          const auto [x, y] = stack.back();
          stack.pop_back();
          minC = std::min(minC, x);
          maxC = std::max(maxC, x);
          minR = std::min(minR, y);
          maxR = std::max(maxR, y);
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int32_t nx = x + dx, ny = y + dy;
              if (nx < 0 || ny < 0 || nx >= gw || ny >= gh) continue;
              const size_t idx = size_t(ny) * size_t(gw) + size_t(nx);
              if (flagged[idx] && !visited[idx]) {
                // Marked when pushed, not when popped, so no cell enters the stack twice.
                visited[idx] = 1;
                stack.emplace_back(nx, ny);
              }
            }
        }
        TpdfRect r;
        // Columns count from the left and rows from the top, while page y grows upwards, so rows
        // are subtracted from crop.Top. Columns 2 to 3 span 17.28 to 34.56 points from the left
        // edge.
        r.Left = crop.Left + minC * kCell * kPt;
        r.Right = crop.Left + (maxC * kCell + kCell) * kPt;
        r.Top = crop.Top - minR * kCell * kPt;
        r.Bottom = crop.Top - (maxR * kCell + kCell) * kPt;
        change.Rects.push_back(r);
      }
    // Only pages with differences get an entry, at most one each, so the size of Visual is the
    // number of affected pages.
    if (!change.Rects.empty()) AResult.Visual.push_back(std::move(change));
  }
}

// The result never exceeds AMax characters, ellipsis included: 121 characters with a limit of 120
// become 119 plus the ellipsis.
QString Shorten(const QString& AText, int32_t AMax)
{
  if (AText.size() <= AMax) return AText;
  return AText.left(AMax - 1) + QChar(0x2026);
}

}  // namespace

TpdfCompareResult PdfCompare(TpdfDocument& AOld, TpdfDocument& ANew, const TpdfPageRaster& ARaster)
{
  TpdfCompareResult result;
  TDocWords oldWords, newWords;
  BuildDocWords(AOld, oldWords);
  BuildDocWords(ANew, newWords);
  result.Pages = PdfMatchPageSets(PageWordLists(oldWords, AOld.PageCount()), PageWordLists(newWords, ANew.PageCount()));
  TComparer(oldWords, newWords, result).DiffText();
  VisualDiff(AOld, ANew, result, ARaster);
  return result;
}

QString PdfCompareSummary(const TpdfCompareResult& AResult)
{
  if (AResult.Identical()) return QStringLiteral("Keine Unterschiede gefunden.");
  QString s;
  // The report splits the summary at this same line break; change both together.
  auto line = [&](const QString& AText) { s += AText + QStringLiteral("\r\n"); };
  line(QStringLiteral("Text: %1 eingefügt, %2 gelöscht, %3 geändert")
           .arg(AResult.Inserted())
           .arg(AResult.Deleted())
           .arg(AResult.Changed()));
  line(QStringLiteral("Seiten: %1 eingefügt, %2 entfernt").arg(AResult.PagesInserted()).arg(AResult.PagesDeleted()));
  line(QStringLiteral("Grafik: %1 Seiten mit Abweichungen").arg(AResult.Visual.size()));
  line(QString());
  for (const TpdfPageMatch& m : AResult.Pages) {
    if (m.OldPage < 0) line(QStringLiteral("Neue Seite %1").arg(m.NewPage + 1));
    else if (m.NewPage < 0) line(QStringLiteral("Seite %1 der alten Fassung entfernt").arg(m.OldPage + 1));
  }
  // Document text is filled in last, and two texts in a single arg call, so that a "%1" inside the
  // text is not taken for a placeholder.
  for (const TpdfTextChange& c : AResult.Text) {
    if (c.Kind == ckInserted) line(QStringLiteral("S. %1 eingefügt: %2").arg(c.NewPage + 1).arg(Shorten(c.NewText, 120)));
    else if (c.Kind == ckDeleted) line(QStringLiteral("S. %1 gelöscht: %2").arg(c.OldPage + 1).arg(Shorten(c.OldText, 120)));
    else
      line(QStringLiteral("S. %1 geändert: %2 → %3")
               .arg(c.NewPage + 1)
               .arg(Shorten(c.OldText, 60), Shorten(c.NewText, 60)));
  }
  for (const TpdfVisualChange& v : AResult.Visual)
    line(QStringLiteral("S. %1: %2 Bereich(e) grafisch verändert").arg(v.NewPage + 1).arg(v.Rects.size()));
  while (!s.isEmpty() && s.back().unicode() < 33) s.chop(1);
  return s;
}

// Builds a new document: a summary page followed by the pages of ANew with annotations. AResult
// must come from comparing this same ANew, as its page numbers and coordinates are applied to the
// imported pages.
std::unique_ptr<TpdfDocument> PdfCompareReport(TpdfDocument& AOld, TpdfDocument& ANew, const TpdfCompareResult& AResult,
                                               const QString& AOldTitle, const QString& ANewTitle)
{
  Q_UNUSED(AOld);
  auto report = std::make_unique<TpdfDocument>();
  constexpr double kWidth = 595.28, kHeight = 841.89;
  TpdfPage* first = report->InsertPage(0, TpdfRect{0, 0, kWidth, kHeight});
  {
    // The canvas is given the address of fonts, so fonts is declared first and destroyed last.
    TpdfWriterFonts fonts;
    TpdfCanvas canvas(&fonts, first);
    canvas.SetFillColor(0, 0, 0);
    canvas.SetFont(fonts.System(QStringLiteral("Arial"), true), 16);
    canvas.Text(56, 780, QStringLiteral("Vergleich"));
    canvas.SetFont(fonts.System(QStringLiteral("Arial")), 10);
    const QString body = QStringLiteral("Alt: ") + AOldTitle + QStringLiteral("\r\nNeu: ") + ANewTitle +
                         QStringLiteral("\r\n\r\n") + PdfCompareSummary(AResult);
    double y = 750;
    bool full = false;
    for (const QString& line : body.split(QStringLiteral("\r\n"))) {
      // The width leaves a margin of 56 points on both sides.
      for (const QString& part : canvas.WrapText(line, kWidth - 112)) {
        // Lines run from 750 down in steps of 13, so 54 fit, the last at 61. The rest of the
        // summary is dropped; the flag is needed because break leaves only the inner loop.
        if (y < 56) {
          full = true;
          break;
        }
        canvas.Text(56, y, part);
        y -= 13;
      }
      if (full) break;
    }
    canvas.Finish();
    fonts.Finish();
  }
  std::vector<int32_t> all;
  for (int32_t i = 0; i < ANew.PageCount(); ++i) all.push_back(i);
  // Placed after the summary, so page p of the new document becomes page p + 1 here. Every
  // annotation below adds that 1.
  report->ImportPages(ANew, all, 1);

  TpdfAnnotator annotator(report.get());
  annotator.SetAuthor(QStringLiteral("Vergleich"));
  auto boxes = [](const std::vector<TpdfQuad>& AQuads) {
    std::vector<TpdfRect> rects;
    for (const TpdfQuad& q : AQuads) rects.push_back(q.Bounds());
    return rects;
  };
  for (const TpdfTextChange& c : AResult.Text) {
    // Without a place in the new document there is nothing to annotate; such a change can appear
    // only in the summary.
    if (c.NewPage < 0 || c.NewQuads.empty()) continue;
    const int32_t page = c.NewPage + 1;
    if (c.Kind == ckInserted) {
      annotator.AddMarkup(page, akHighlight, boxes(c.NewQuads), TpdfColor{0.3, 0.85, 0.35},
                          QStringLiteral("Eingefügt: ") + Shorten(c.NewText, 500));
    } else if (c.Kind == ckChanged) {
      annotator.AddMarkup(page, akHighlight, boxes(c.NewQuads), TpdfColor{1.0, 0.65, 0.15},
                          QStringLiteral("Geändert: ") + Shorten(c.OldText, 250) + QStringLiteral(" → ") +
                              Shorten(c.NewText, 250));
    } else {
      // The caret stands at the lower left corner of the anchor word and takes its height, but at
      // least 8 points.
      const TpdfRect r = c.NewQuads.front().Bounds();
      annotator.AddCaret(page, TpdfPoint{r.Left, r.Bottom}, std::max(8.0, r.Top - r.Bottom),
                         QStringLiteral("Gelöscht: ") + Shorten(c.OldText, 500), TpdfColor{0.9, 0.15, 0.15});
    }
  }
  // Frames are drawn 2 points outside the differing area so that they do not cover its edge.
  for (const TpdfVisualChange& v : AResult.Visual)
    for (const TpdfRect& r : v.Rects)
      annotator.AddShape(v.NewPage + 1, TpdfRect{r.Left - 2, r.Bottom - 2, r.Right + 2, r.Top + 2}, false,
                         TpdfColor{0.2, 0.45, 0.95}, 1);
  // Only added pages get a note. Removed pages have no counterpart in the report and are named in
  // the summary alone.
  for (const TpdfPageMatch& m : AResult.Pages)
    if (m.OldPage < 0 && m.NewPage >= 0) {
      const TpdfRect crop = report->GetPage(m.NewPage + 1)->CropBox();
      annotator.AddNote(m.NewPage + 1, TpdfPoint{20, crop.Top - 20},
                        QStringLiteral("Neue Seite (nicht in der alten Fassung)"), TpdfColor{0.3, 0.85, 0.35});
    }
  annotator.Finish();
  return report;
}
