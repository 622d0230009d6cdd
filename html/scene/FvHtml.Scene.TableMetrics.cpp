/*
 * Works out how wide and how tall keyed runs of table rows want to be, and keeps the answers so
 * that laying the same rows out again costs little. BuildTableGroupMetrics drives it: it signs a
 * run, looks for metrics under the signature and the width, and on a miss builds the table model,
 * seeds it with known cell widths, accumulates the metrics and stores both results. Metrics and
 * cell widths sit in two process-wide caches, each under its lock; measured texts and signed
 * tables sit in per-thread memos without locks. The width routines between them are arithmetic on
 * what the kernel's width code returns.
 */
#include "html/scene/FvHtml.Scene.TableMetrics.h"

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.Runs.h"
#include "html/kernel/FvHtml.Kernel.TableCells.h"
#include "html/scene/FvHtml.Scene.Adapters.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ImageRefs.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.Signatures.h"
#include "html/scene/FvHtml.Scene.TableSolve.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Hostile values (NaN, infinities) count as 0 in every comparison below.
float Fin(float V) { return std::isfinite(V) ? V : 0.0f; }
// Negative values count as 0 as well: Pos(-3) and Pos(NaN) are both 0.
float Pos(float V) { return std::max(0.0f, Fin(V)); }

// Lengths enter the keys as whole hundredths, so 120.5 is written 12050 and widths that agree to
// that grain share a key.
QString H(float V) { return QString::number(HtmlHundredths(Fin(V))); }
QChar Bit(bool V) { return V ? u'1' : u'0'; }

// AValue in decimal, appended without a string of its own: the key writes four per row.
void AppendNumber(QString& AOut, qint64 AValue)
{
  // A 64-bit number takes at most 20 characters with its sign, so to_chars cannot run out of room
  // here.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof(buffer), AValue).ptr;
  AOut += QLatin1StringView(buffer, end - buffer);
}

// Order lists the keys as they were inserted, and the front is dropped first. Both members change
// together under Lock; a key in one but not in the other would upset the limit.
struct TMetricsCache {
  std::mutex Lock;
  QHash<QString, THtmlTableGroupMetrics> Entries;
  std::deque<QString> Order;
};

// Hands out the cache unlocked: callers take Lock before they touch its members.
TMetricsCache& Cache()
{
  static TMetricsCache* C = new TMetricsCache;  // lives to program end: background builds may still use it
  return *C;
}

// The cells' content widths under a key without the width. Measured with the thread's fonts: a
// font set or chooser change empties it.
struct TCellWidthsCache {
  std::mutex Lock;
  QHash<QString, QList<THtmlCellWidthsEntry>> Entries;
  std::deque<QString> Order;
  // The sum of CellWidthsBytes over the entries, kept in step by each insert and removal.
  int64_t Bytes = 0;
  // The font set and chooser generations the entries were measured under.
  unsigned FontSet = 0, Chooser = 0;
  void Clear()
  {
    Entries.clear();
    Order.clear();
    Bytes = 0;
  }
  // To be called with Lock held and before any lookup or insert; otherwise widths of the old fonts
  // could be returned, or mixed with those of the new ones.
  void Follow(unsigned AFontSet, unsigned AChooser)
  {
    if (FontSet == AFontSet && Chooser == AChooser) return;
    Clear();
    FontSet = AFontSet;
    Chooser = AChooser;
  }
};

TCellWidthsCache& WidthsCache()
{
  static TCellWidthsCache* C = new TCellWidthsCache;  // as Cache()
  return *C;
}

constexpr int64_t kCellWidthsEntryBytes = 96;

// The same sum is charged when an entry is stored and given back when it is dropped, so Bytes
// cannot drift. A key of 60 characters with 10 widths costs 96 + 120 bytes plus ten entry sizes.
int64_t CellWidthsBytes(const QString& AKey, qsizetype ACount)
{
  return kCellWidthsEntryBytes + 2 * int64_t(AKey.size()) + int64_t(sizeof(THtmlCellWidthsEntry)) * ACount;
}

float MaxOf(float A, float B, float C) { return std::max(A, std::max(B, C)); }

// ---- Per-thread text memo of the width routines ----

// The texts of one font and measure: a solve measures the words of a few fonts, so the font is
// found in a short list and only the text is hashed.
struct TMeasureFont {
  QString Family;
  float Size;
  float Spacing;
  THtmlFontStyles Styles;
  // Tells the two measures apart: the longest word of a text and the whole text have different
  // widths in the same font.
  bool Longest;
  QHash<QString, float> Widths;
  // Cheap fields are compared first and the family name last, as a string comparison costs most.
  bool Is(bool ALongest, float ASize, THtmlFontStyles AStyles, const QString& AFamily, float ASpacing) const
  {
    return Longest == ALongest && Styles == AStyles && Size == ASize && Spacing == ASpacing && Family == AFamily;
  }
};

struct TMeasureMemo {
  std::vector<std::unique_ptr<TMeasureFont>> Fonts;
  // Borrowed from Fonts. The fonts are held by pointer, so this stays good when the vector grows,
  // but not after Clear.
  TMeasureFont* Last = nullptr;
  int Texts = 0;
  void Clear()
  {
    Fonts.clear();
    Last = nullptr;
    Texts = 0;
  }
};

// Counts texts over all fonts together. Reaching this limit, or needing one more font than the
// next one allows, empties the whole memo; single entries are not dropped.
constexpr int kMeasureMemoLimit = 65536;
constexpr size_t kMeasureMemoFonts = 256;
// Null while no measure scope is open on this thread. The outermost scope makes and deletes it.
thread_local TMeasureMemo* GMeasureMemo = nullptr;

// The shared intrinsic context with the thread's memo in front of its two text measures.
class TMemoIntrinsicContext final : public IHtmlTableIntrinsicContext {
public:
  explicit TMemoIntrinsicContext(IHtmlTableIntrinsicContext& AInner) : FInner(AInner) {}
  void ResolveInlineImageDimensions(const QString& AImageKey, float AWidthHint, float AHeightHint, float& AWidth,
                                    float& AHeight) override
  {
    FInner.ResolveInlineImageDimensions(AImageKey, AWidthHint, AHeightHint, AWidth, AHeight);
  }
  float MeasureLongestTokenWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                                 float ALetterSpacing) override
  {
    return Memo(true, AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
  }
  float MeasureTextWidth(const QString& AText, float AFontSize, THtmlFontStyles AStyles, const QString& AFontFamily,
                         float ALetterSpacing) override
  {
    return Memo(false, AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
  }
  // Passed straight on, like the other questions about cells and HTML; only the two text measures
  // are remembered.
  QString GetCellStructuredHtml(const THtmlLayoutCell& ACell) override { return FInner.GetCellStructuredHtml(ACell); }
  bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const QString& AHtml) override
  {
    return FInner.ShouldPreferStructuredCellOnly(ACell, AHtml);
  }
  QString BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const QString& AHtml) override
  {
    return FInner.BuildCellInheritedNestedHtml(ACell, AHtml);
  }
  QString PrepareNestedHtmlWithEmbeddedStyles(const QString& AHtml) override
  {
    return FInner.PrepareNestedHtmlWithEmbeddedStyles(AHtml);
  }
  void ExtractNestedHtmlIntrinsicWidths(const QString& AHtml, float& AMinWidth, float& APreferredWidth) override
  {
    FInner.ExtractNestedHtmlIntrinsicWidths(AHtml, AMinWidth, APreferredWidth);
  }
  float ExtractNestedTableStatedWidth(const QString& APrepared, const QString& AHtml) override
  {
    return FInner.ExtractNestedTableStatedWidth(APrepared, AHtml);
  }
  bool HtmlHasComplexIntrinsicLayoutStructure(const QString& AHtml) override
  {
    return FInner.HtmlHasComplexIntrinsicLayoutStructure(AHtml);
  }
  void ExtractIntrinsicInlineHtmlMetrics(const QString& AHtml, QString& AText, float& AMinWidth,
                                         float& APreferredWidth) override
  {
    FInner.ExtractIntrinsicInlineHtmlMetrics(AHtml, AText, AMinWidth, APreferredWidth);
  }
  bool HasMeaningfulWhitespaceNormalizedText(const QString& AText) override
  {
    return FInner.HasMeaningfulWhitespaceNormalizedText(AText);
  }
  QString BuildCellPlainText(const THtmlLayoutCell& ACell) override { return FInner.BuildCellPlainText(ACell); }
  bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) override { return FInner.HasCompactActionLinkChrome(ACell); }
  bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const QString& AHtml) override
  {
    return FInner.ShouldPreserveCompactPreferredWidth(ACell, AHtml);
  }
  bool IsCompactActionCell(const THtmlLayoutCell& ACell) override { return FInner.IsCompactActionCell(ACell); }

private:
  float Memo(bool ALongest, const QString& AText, float ASize, THtmlFontStyles AStyles, const QString& AFamily,
             float ASpacing)
  {
    // Without a scope nothing is remembered and the call goes to the inner context.
    if (!GMeasureMemo) {
      return ALongest ? FInner.MeasureLongestTokenWidth(AText, ASize, AStyles, AFamily, ASpacing)
                      : FInner.MeasureTextWidth(AText, ASize, AStyles, AFamily, ASpacing);
    }
    TMeasureMemo& M = *GMeasureMemo;
    // F ends with this block on purpose: the measure below may clear the memo, which would leave
    // the pointer dangling.
    if (TMeasureFont* F = FindFont(M, ALongest, ASize, AStyles, AFamily, ASpacing)) {
      const auto It = F->Widths.constFind(AText);
      if (It != F->Widths.constEnd()) return It.value();
    }
    const float V = ALongest ? FInner.MeasureLongestTokenWidth(AText, ASize, AStyles, AFamily, ASpacing)
                             : FInner.MeasureTextWidth(AText, ASize, AStyles, AFamily, ASpacing);
    // Found again: a measure may have filled or cleared the memo meanwhile.
    TMeasureFont* F = FindFont(M, ALongest, ASize, AStyles, AFamily, ASpacing);
    // A text for a font already listed needs room for a text only; a new font needs room in the
    // font list too. With 65,536 texts held, the next new one clears the memo and is then its only
    // text. F must be reset, as it pointed into what was cleared.
    if (M.Texts >= kMeasureMemoLimit || (!F && M.Fonts.size() >= kMeasureMemoFonts)) {
      M.Clear();
      F = nullptr;
    }
    if (!F) {
      M.Fonts.push_back(std::make_unique<TMeasureFont>(TMeasureFont{AFamily, ASize, ASpacing, AStyles, ALongest, {}}));
      F = M.Fonts.back().get();
    }
    M.Last = F;
    F->Widths.insert(AText, V);
    // Counts the insert even when a measure inside the call above has stored the same text, so
    // Texts is never below the real number.
    ++M.Texts;
    return V;
  }

  // Words measured one after another tend to share a font, so the last hit is tried before the
  // list. The pointer returned holds until the memo is cleared.
  static TMeasureFont* FindFont(TMeasureMemo& M, bool ALongest, float ASize, THtmlFontStyles AStyles,
                                const QString& AFamily, float ASpacing)
  {
    if (M.Last && M.Last->Is(ALongest, ASize, AStyles, AFamily, ASpacing)) return M.Last;
    for (const auto& F : M.Fonts)
      if (F->Is(ALongest, ASize, AStyles, AFamily, ASpacing)) return M.Last = F.get();
    return nullptr;
  }

  IHtmlTableIntrinsicContext& FInner;
};

// Made per call: it only borrows the shared context.
TMemoIntrinsicContext WidthContext() { return TMemoIntrinsicContext(SharedTableIntrinsicContext()); }

}  // namespace

// Only the outermost scope of a thread makes the memo; an inner one finds it there and leaves it
// alone, so nested solves share their measured texts. FText is filled only by an owner that finds
// no scene text memo.
THtmlTableMeasureScope::THtmlTableMeasureScope() : FOwner(GMeasureMemo == nullptr)
{
  if (FOwner) GMeasureMemo = new TMeasureMemo;
  if (FOwner && !SceneTextMemo()) FText.emplace();
}

// Inner scopes must not delete what the outer one still uses, so scopes have to end in reverse
// order and on the thread that opened them.
THtmlTableMeasureScope::~THtmlTableMeasureScope()
{
  if (FOwner) {
    delete GMeasureMemo;
    GMeasureMemo = nullptr;
  }
}

// ---- Key and cache ----

namespace {

// The table's own fields: the start of its signature text.
QString TableFieldsText(const QList<THtmlLayoutBlock>& ARows)
{
  // The table's fields are read from the first row alone, so ARows must not be empty; the callers
  // test that first.
  const THtmlLayoutBlock& B = ARows.first();
  QString S;
  // Trimmed but not lower-cased: runs whose first keys differ only in case sign differently,
  // although rows are grouped without regard to case.
  S += QStringLiteral("key=") + HtmlTrimBlanks(B.TableKey);
  S += QStringLiteral("|rows=") + QString::number(ARows.size());
  S += QStringLiteral("|spacing=") + H(B.TableCellSpacing);
  // Written only where the two spacings differ; the label of its own keeps this text apart from
  // that of a table with one spacing.
  if (TableRowSpacingOf(B) != B.TableCellSpacing) S += QStringLiteral("|rowspacing=") + H(TableRowSpacingOf(B));
  S += QStringLiteral("|tablepad=") + H(B.TablePaddingLeft) + u'/' + H(B.TablePaddingTop) + u'/' + H(B.TablePaddingRight) +
       u'/' + H(B.TablePaddingBottom);
  // The table's own border changes its column budget; tables without one keep the plain text.
  const THtmlBorderSideWidths& Bw = B.TableBorderSideWidths;
  if (Bw[hbeTop] > 0 || Bw[hbeRight] > 0 || Bw[hbeBottom] > 0 || Bw[hbeLeft] > 0)
    S += QStringLiteral("|tableborder=") + H(Bw[hbeTop]) + u'/' + H(Bw[hbeRight]) + u'/' + H(Bw[hbeBottom]) + u'/' +
         H(Bw[hbeLeft]);
  S += QStringLiteral("|height=") + H(B.TableHeightPx);
  S += QStringLiteral("|minheight=") + H(B.TableMinHeightPx);
  S += QStringLiteral("|fixed=") + Bit(B.TableLayoutFixed);
  S += QStringLiteral("|present=") + Bit(B.TableIsPresentation);
  S += QStringLiteral("|collapse=") + Bit(B.TableBorderCollapse);
  // Hints enter as lists of their own, so a width in pixels and the same number in percent cannot
  // give the same text.
  S += QStringLiteral("|mins=") + FloatListKey(B.TableColumnMinHints);
  S += QStringLiteral("|minpct=") + FloatListKey(B.TableColumnMinPercentHints);
  S += QStringLiteral("|hints=") + FloatListKey(B.TableColumnHints);
  S += QStringLiteral("|hintpct=") + FloatListKey(B.TableColumnPercentHints);
  return S;
}

// The signature text fed to the digest a stack buffer at a time, never written whole: a table's
// text holds 34 characters a cell, and only its digest is kept.
class TDigestText {
public:
  // The buffer is flushed before a long piece goes straight to the hash, or the digest would see
  // the pieces out of order. With 1,000 units held and 32 more coming, the 1,000 are hashed first
  // and the 32 start the buffer anew.
  TDigestText& operator+=(QStringView AText)
  {
    if (FSize + AText.size() > kSize) Flush();
    if (AText.size() > kSize) {
      FHash.Add(AText);
      return *this;
    }
    std::copy(AText.utf16(), AText.utf16() + AText.size(), FData + FSize);
    FSize += AText.size();
    return *this;
  }
  // Takes pieces of at most kSize characters, as there is no direct way to the hash here. Going
  // through uchar keeps bytes above 127 from turning negative.
  TDigestText& operator+=(QLatin1StringView AText)
  {
    if (FSize + AText.size() > kSize) Flush();
    for (const char c : AText) FData[FSize++] = char16_t(uchar(c));
    return *this;
  }
  TDigestText& operator+=(char16_t AChar)
  {
    if (FSize == kSize) Flush();
    FData[FSize++] = AChar;
    return *this;
  }
  // What is still in the buffer has to be hashed first, or the end of the text would not count.
  QString Hex()
  {
    Flush();
    return FHash.Hex();
  }

private:
  static constexpr qsizetype kSize = 1024;  // more than any short piece below
  void Flush()
  {
    FHash.Add(QStringView(FData, FSize));
    FSize = 0;
  }
  THtmlMd5 FHash;
  char16_t FData[kSize];
  qsizetype FSize = 0;
};

void AppendNumber(TDigestText& AOut, qint64 AValue)
{
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof(buffer), AValue).ptr;
  AOut += QLatin1StringView(buffer, end - buffer);
}

// The rows' part of the signature text: each row's fields and its cells' measure signatures.
template <class TOut>
void WriteTableRowsText(TOut& S, const QList<THtmlLayoutBlock>& ARows)
{
  // Written to a QString or to a digest, the pieces and their order are the same, so both stand
  // for one text. A first row of 3 columns, row index 0 and section kind 1 starts "|r0:3:0:1",
  // followed by "|c" and a signature for each cell.
  for (int I = 0; I < ARows.size(); ++I) {
    const THtmlLayoutBlock& R = ARows[I];
    S += QLatin1StringView("|r");
    AppendNumber(S, I);
    S += u':';
    AppendNumber(S, R.TableColumnCount);
    S += u':';
    AppendNumber(S, R.TableRowIndex);
    S += u':';
    AppendNumber(S, int(R.TableSectionKind));
    // Comes before the cells are signed, so that their signatures are kept by address and found
    // again later in the solve. Without a signature memo scope it has no effect.
    HtmlPinSignedCells(R.CellItems);
    // The texts are read where they are: a copy of each would touch every cell's string block.
    static const QString kNone;
    // Receives a signature that is not kept anywhere. The reference returned below is good only
    // until the next signature, so it is appended at once.
    QString Holder;
    for (int J = 0; J < R.CellItems.size(); ++J) {
      S += QLatin1StringView("|c");
      S += QStringView(CellMeasureSignatureOf(R.CellItems[J], J < R.Cells.size() ? R.Cells[J] : kNone, Holder));
    }
  }
}

}  // namespace

// The full text whose digest TableMetricsSignature returns: both write the fields and then the
// rows through the same helpers. No rows give an empty text.
QString TableMetricsSignatureText(const QList<THtmlLayoutBlock>& ARows)
{
  if (ARows.isEmpty()) return {};
  qsizetype cells = 0;
  for (const THtmlLayoutBlock& R : ARows) cells += R.CellItems.size();
  QString S;
  S.reserve(256 + ARows.size() * 24 + cells * 34);  // a row's fields, then "|c" and 32 digits a cell
  S += TableFieldsText(ARows);
  WriteTableRowsText(S, ARows);
  return S;
}

namespace {

// A table's signature under the very row lists it was signed of, held (so they can neither be
// freed nor changed) with what else it digests: a table laid out again at another width, its
// metrics not cached, is signed by comparing its rows' lists, not by reading every cell again.
// Cell signatures read the thread's fonts and chooser, and a cell with HTML the styles and the
// image generation too: the entry keeps those it was signed under.
struct TSignedTableRow {
  // Shares of the rows' lists, not deep copies. While they are held, whoever writes to the same
  // list gets a copy of its own, so an equal data address means unchanged cells.
  QList<THtmlLayoutCell> Cells;
  QList<QString> Texts;
  int32_t ColumnCount, RowIndex, SectionKind;
};

struct TSignedTable {
  std::vector<TSignedTableRow> Rows;
  qsizetype CellCount = 0;
  QString Fields;
  const void* Chooser = nullptr;
  unsigned FontSet = 0, ChooserGeneration = 0;
  // Set when a cell has HTML; only then do the image generation and styles below count.
  bool Html = false;
  int64_t ImageGeneration = 0;
  QString Styles;
  QString Hex;
  signed char CellImages = -1;  // whether a cell has image content, once asked
};

struct TSignedTables {
  // The key is an address, which is sound because the entry holds that list: its memory cannot be
  // freed and given to another list while the entry exists.
  std::unordered_map<const THtmlLayoutCell*, TSignedTable> Tables;  // by their first row's cells
  // The sum of CellCount over the tables, adjusted with each insert and erase.
  qsizetype Cells = 0;
};

// As many cells as the pins hold; a document let go is let go here too once the memo fills.
constexpr qsizetype kSignedTableCells = 32768;
// Bounds the number of tables, since many small ones would stay below the cell limit.
constexpr size_t kSignedTables = 1024;

TSignedTables& SignedTables()
{
  thread_local TSignedTables Tables;
  return Tables;
}

bool HasHtml(const THtmlLayoutCell& C) { return !C.ContentHtml.isEmpty() || !C.NestedHtml.isEmpty(); }

// Compares addresses, sizes and three numbers per row, so the cost grows with the rows and not
// with the cells. An equal list at another address counts as different, which costs a new
// signature but never returns a wrong one.
bool SameRows(const TSignedTable& T, const QList<THtmlLayoutBlock>& ARows)
{
  if (T.Rows.size() != size_t(ARows.size())) return false;
  for (qsizetype I = 0; I < ARows.size(); ++I) {
    const TSignedTableRow& K = T.Rows[size_t(I)];
    const THtmlLayoutBlock& R = ARows[I];
    if (K.Cells.constData() != R.CellItems.constData() || K.Cells.size() != R.CellItems.size() ||
        K.Texts.constData() != R.Cells.constData() || K.Texts.size() != R.Cells.size() ||
        K.ColumnCount != R.TableColumnCount || K.RowIndex != R.TableRowIndex || K.SectionKind != int32_t(R.TableSectionKind))
      return false;
  }
  return true;
}

// The entry signed of the very row lists of ARows, or null.
TSignedTable* SignedTableOf(const QList<THtmlLayoutBlock>& ARows)
{
  // A first row without cells has no address to be found by. Fonts and styles are not compared
  // here, so the entry returned answers for the cells' contents, not for its digest.
  if (ARows.isEmpty() || !ARows.first().CellItems.constData()) return nullptr;
  TSignedTables& Memo = SignedTables();
  const auto It = Memo.Tables.find(ARows.first().CellItems.constData());
  return It != Memo.Tables.end() && SameRows(It->second, ARows) ? &It->second : nullptr;
}

}  // namespace

// Returns the kept digest when the rows are the very lists signed before and nothing their cell
// signatures read has moved on. Otherwise it digests the rows and files the result under the
// address of the first row's cells.
QString TableMetricsSignature(const QList<THtmlLayoutBlock>& ARows)
{
  if (ARows.isEmpty()) return {};
  // Written anew on each call, since the held lists cover the cells and their texts but not the
  // first row's table fields.
  const QString Fields = TableFieldsText(ARows);
  const void* Chooser = &HtmlShapingFontChooser();
  const unsigned FontSet = HtmlFontSetGeneration(), Generation = HtmlShapingFontChooserGeneration();
  TSignedTables& Memo = SignedTables();
  const THtmlLayoutCell* First = ARows.first().CellItems.constData();
  const auto It = First ? Memo.Tables.find(First) : Memo.Tables.end();
  if (It != Memo.Tables.end()) {
    const TSignedTable& T = It->second;
    // Ordered from single numbers to whole rows, so a stale entry is mostly turned down before the
    // rows are walked. Styles and image generation are asked only for a table with HTML, so an
    // image load leaves plain tables signed.
    if (T.Chooser == Chooser && T.FontSet == FontSet && T.ChooserGeneration == Generation && T.Fields == Fields &&
        SameRows(T, ARows) &&
        (!T.Html || (T.ImageGeneration == ThreadImageGeneration() && T.Styles == EmbeddedStylesKey()))) {
      return T.Hex;
    }
  }
  TDigestText S;
  S += QStringView(Fields);
  WriteTableRowsText(S, ARows);
  QString Hex = S.Hex();
  // Nothing to file the table under; it is digested again next time.
  if (!First) return Hex;
  TSignedTable T;
  T.Rows.reserve(size_t(ARows.size()));
  qsizetype Cells = 0;
  for (const THtmlLayoutBlock& R : ARows) {
    T.Rows.push_back({R.CellItems, R.Cells, R.TableColumnCount, R.TableRowIndex, int32_t(R.TableSectionKind)});
    Cells += R.CellItems.size();
    if (!T.Html) T.Html = std::any_of(R.CellItems.begin(), R.CellItems.end(), HasHtml);
  }
  // A table over the limit by itself is not kept, as making room for it would empty the memo in
  // vain.
  if (Cells > kSignedTableCells) return Hex;
  T.Fields = Fields;
  T.Chooser = Chooser;
  T.FontSet = FontSet;
  T.ChooserGeneration = Generation;
  if (T.Html) {
    T.ImageGeneration = ThreadImageGeneration();
    T.Styles = EmbeddedStylesKey();
  }
  T.Hex = Hex;
  T.CellCount = Cells;
  // A stale entry under the same address must go first: emplace does not replace one that exists.
  // It is still valid, as the memo has not changed since the find.
  if (It != Memo.Tables.end()) {
    Memo.Cells -= It->second.CellCount;
    Memo.Tables.erase(It);
  }
  // Room is made in two steps. With 30,000 cells kept and 5,000 coming, the sum passes 32,768, so
  // released tables go first; if more than 27,768 cells remain, the whole memo is emptied.
  if (Memo.Cells + Cells > kSignedTableCells || Memo.Tables.size() >= kSignedTables) {
    // The tables whose rows only the memo holds go first.
    for (auto Old = Memo.Tables.begin(); Old != Memo.Tables.end();) {
      // A detached list has no other holder, so the document it came from has let it go. One such
      // row is enough to drop its table.
      const auto Held = [](const TSignedTableRow& K) { return K.Cells.isDetached(); };
      if (std::any_of(Old->second.Rows.begin(), Old->second.Rows.end(), Held)) {
        Memo.Cells -= Old->second.CellCount;
        Old = Memo.Tables.erase(Old);
      } else {
        ++Old;
      }
    }
    if (Memo.Cells + Cells > kSignedTableCells || Memo.Tables.size() >= kSignedTables) {
      Memo.Tables.clear();
      Memo.Cells = 0;
    }
  }
  Memo.Tables.emplace(First, std::move(T));
  Memo.Cells += Cells;
  return Hex;
}

namespace {

// BlocksHaveImageContent(ARows): the cells asked through their pins where the rows are pinned,
// and their answer kept with the rows' signature, as a table is keyed at every width.
bool RowsHaveImageContent(const QList<THtmlLayoutBlock>& ARows)
{
  // Asked on every call, because the kept answer covers the cells only: a row's background and
  // nested HTML are not among the things SameRows compares.
  for (const THtmlLayoutBlock& R : ARows)
    if (!R.BackgroundImageUrl.trimmed().isEmpty() || HtmlMayReferenceImages(R.NestedHtml)) return true;
  // Finds an entry only once TableMetricsSignature has filed these rows; before that the cells are
  // asked and the answer is not kept.
  TSignedTable* Signed = SignedTableOf(ARows);
  if (Signed && Signed->CellImages >= 0) return Signed->CellImages != 0;
  bool Images = false;
  for (qsizetype I = 0; I < ARows.size() && !Images; ++I)
    Images = std::any_of(ARows[I].CellItems.begin(), ARows[I].CellItems.end(), PinnedCellHasImageContent);
  if (Signed) Signed->CellImages = Images ? 1 : 0;
  return Images;
}

// The image generation enters the key only where images can matter, so a loaded image leaves the
// cached metrics of other tables in use.
QString TableImageSuffix(const QList<THtmlLayoutBlock>& ARows)
{
  return RowsHaveImageContent(ARows) ? QStringLiteral("|img=") + QString::number(ThreadImageGeneration()) : QString();
}

// A table available 600 wide gets "table-metrics|", its 32 digits and "|w=60000", then "|img=" and
// the generation if it has images.
QString MetricsKeyOf(const QString& ASignature, const QString& AImageSuffix, float AAvailableWidth)
{
  return QStringLiteral("table-metrics|") + ASignature + QStringLiteral("|w=") + H(AAvailableWidth) + AImageSuffix;
}

// Leaves the width out, so one entry of content widths serves the table at every available width.
QString CellWidthsKeyOf(const QString& ASignature, const QString& AImageSuffix)
{
  return QStringLiteral("table-cell-widths|") + ASignature + AImageSuffix;
}

}  // namespace

// Signs the rows on each call. BuildTableGroupMetrics signs once instead and composes both of its
// keys from that.
QString TableMetricsKey(const QList<THtmlLayoutBlock>& ARows, float AAvailableWidth)
{
  return MetricsKeyOf(TableMetricsSignature(ARows), TableImageSuffix(ARows), AAvailableWidth);
}

QString TableCellWidthsKey(const QList<THtmlLayoutBlock>& ARows)
{
  return CellWidthsKeyOf(TableMetricsSignature(ARows), TableImageSuffix(ARows));
}

// The metrics are copied out under the lock, so the caller may change its copy. A miss leaves
// AMetrics as it was, and a hit does not make the entry younger.
bool TryGetTableGroupMetrics(const QString& AKey, THtmlTableGroupMetrics& AMetrics)
{
  TMetricsCache& C = Cache();
  std::scoped_lock Guard(C.Lock);
  const auto It = C.Entries.constFind(AKey);
  if (It == C.Entries.constEnd()) return false;
  AMetrics = It.value();
  return true;
}

void StoreTableGroupMetrics(const QString& AKey, const THtmlTableGroupMetrics& AMetrics)
{
  TMetricsCache& C = Cache();
  std::scoped_lock Guard(C.Lock);
  // Two threads may work out the same key at the same time; the first one stored stays, and Order
  // does not get the key twice.
  if (C.Entries.contains(AKey)) return;
  C.Entries.insert(AKey, AMetrics);
  C.Order.push_back(AKey);
  while (C.Order.size() > size_t(kHtmlTableMetricsCacheLimit)) {
    C.Entries.remove(C.Order.front());
    C.Order.pop_front();
  }
}

int TableGroupMetricsCacheCount()
{
  TMetricsCache& C = Cache();
  std::scoped_lock Guard(C.Lock);
  return int(C.Entries.size());
}

void ClearTableGroupMetricsCache()
{
  TMetricsCache& C = Cache();
  std::scoped_lock Guard(C.Lock);
  C.Entries.clear();
  C.Order.clear();
}

bool TryGetTableCellWidths(const QString& AKey, QList<THtmlCellWidthsEntry>& AWidths)
{
  const unsigned fontSet = HtmlFontSetGeneration(), chooser = HtmlShapingFontChooserGeneration();
  TCellWidthsCache& C = WidthsCache();
  std::scoped_lock Guard(C.Lock);
  // Ahead of the lookup, so that widths measured with other fonts are gone before they could be
  // found.
  C.Follow(fontSet, chooser);
  const auto It = C.Entries.constFind(AKey);
  if (It == C.Entries.constEnd()) return false;
  AWidths = It.value();
  return true;
}

void StoreTableCellWidths(const QString& AKey, const QList<THtmlCellWidthsEntry>& AWidths)
{
  const int64_t cost = CellWidthsBytes(AKey, AWidths.size());
  // A list larger than the whole budget is refused here; the loop below would drop all the others
  // and still not make room.
  if (AWidths.isEmpty() || cost > kHtmlTableCellWidthsCacheBytes) return;
  const unsigned fontSet = HtmlFontSetGeneration(), chooser = HtmlShapingFontChooserGeneration();
  TCellWidthsCache& C = WidthsCache();
  std::scoped_lock Guard(C.Lock);
  C.Follow(fontSet, chooser);
  if (C.Entries.contains(AKey)) return;
  // Drops the oldest entries until the new one fits, so Bytes stays within the limit after the
  // insert.
  while (!C.Order.empty() && C.Bytes + cost > kHtmlTableCellWidthsCacheBytes) {
    const auto Old = C.Entries.constFind(C.Order.front());
    if (Old != C.Entries.constEnd()) {
      // The cost is taken before the erase, which ends the iterator the key and size are read
      // through.
      C.Bytes -= CellWidthsBytes(Old.key(), Old.value().size());
      C.Entries.erase(Old);
    }
    C.Order.pop_front();
  }
  C.Entries.insert(AKey, AWidths);
  C.Order.push_back(AKey);
  C.Bytes += cost;
}

int64_t TableCellWidthsCacheBytes()
{
  TCellWidthsCache& C = WidthsCache();
  std::scoped_lock Guard(C.Lock);
  return C.Bytes;
}

int TableCellWidthsCacheCount()
{
  TCellWidthsCache& C = WidthsCache();
  std::scoped_lock Guard(C.Lock);
  return int(C.Entries.size());
}

void ClearTableCellWidthsCache()
{
  TCellWidthsCache& C = WidthsCache();
  std::scoped_lock Guard(C.Lock);
  C.Clear();
}

// ---- Entries into the kernel's width code ----

THtmlTableWidthMetrics ComputeViewerTableWidthMetrics(const THtmlTableModel& AModel, const THtmlLayoutBlock& ABlock,
                                                      float AAvailableWidth)
{
  // Made anew for the call and forgetting nothing by that: the measured texts belong to the
  // thread's memo, which exists only under a THtmlTableMeasureScope.
  TMemoIntrinsicContext C = WidthContext();
  return ComputeTableWidthMetrics(C, AModel, ABlock, AAvailableWidth, kHtmlTableMeasureWidth);
}

QList<float> ResolveViewerTableColumnWidths(const THtmlTableModel& AModel, float AAvailableWidth, int32_t AMinimumColumns,
                                            const QList<float>& ASeedWidths, float ACellSpacing, bool ALayoutFixed,
                                            bool APresentation, bool AFillWidth)
{
  TMemoIntrinsicContext C = WidthContext();
  return ResolveTableColumnWidths(C, AModel, AAvailableWidth, AMinimumColumns, ASeedWidths,
                                  ACellSpacing, ALayoutFixed, APresentation, kHtmlTableMeasureWidth, AFillWidth);
}

float CellMinContentWidth(const THtmlLayoutCell& ACell)
{
  TMemoIntrinsicContext C = WidthContext();
  return ResolveCellMinContentWidth(C, ACell, kHtmlTableMeasureWidth);
}

float CellMinContentWidth(const QList<THtmlTableModelCell>& ACells, qsizetype AIndex)
{
  TMemoIntrinsicContext C = WidthContext();
  return ModelCellContentWidths(C, ACells, AIndex, kHtmlTableMeasureWidth).MinWidth;
}

float CellPreferredWidth(const THtmlLayoutCell& ACell)
{
  TMemoIntrinsicContext C = WidthContext();
  return ResolveCellPreferredWidth(C, ACell, kHtmlTableMeasureWidth);
}

QList<THtmlPaintTableRow> BuildViewerPaintTableRows(const QList<THtmlLayoutBlock>& ARows) { return BuildPaintTableRows(ARows); }

QRectF OffsetRowRect(const QRectF& ARect, const THtmlLayoutBlock& ARowBlock) { return OffsetRelativeRect(ARect, ARowBlock); }

// ---- Column-width arrays ----

int32_t RowCellsColumnCount(const QList<THtmlLayoutCell>& ACells, int32_t ACount)
{
  int64_t N = std::min<int64_t>(ACount, kMaxKernelTableColumns);
  for (const THtmlLayoutCell& C : ACells) {
    // Added in 64 bits, since a large column index and span could overflow 32. Column 2 with span
    // 3 reaches 5; a negative index counts as 0 and a span of 0 or less as 1.
    const int64_t Reach = std::max<int64_t>(0, C.ColumnIndex) + (C.ColSpan > 0 ? int64_t(C.ColSpan) : 1);
    N = std::max(N, std::min<int64_t>(Reach, kMaxKernelTableColumns));
  }
  return ClampTableColumnCount(int32_t(N));
}

// Widens the target to the longer list and never shortens it: {50, 80} with {60, 70, 40} becomes
// {60, 80, 40}.
void MaxColumnWidthsInto(QList<float>& ATarget, const QList<float>& ASource)
{
  if (ASource.isEmpty()) return;
  while (ATarget.size() < ASource.size()) ATarget.append(0.0f);
  for (int I = 0; I < ASource.size(); ++I) ATarget[I] = std::max(ATarget[I], ASource[I]);
}

// {100, 300} scaled to 200 becomes {50, 150}. No column falls below 1, so with very narrow columns
// the sum may exceed ATotal. A total that is not positive, or a list without positive widths, is
// returned unchanged.
QList<float> ScaleColumnWidths(const QList<float>& AWidths, float ATotal)
{
  QList<float> R = AWidths;
  if (R.isEmpty() || !(ATotal > 0)) return R;
  const float S = SumPositiveWidths(R);
  if (!(S > 0)) return R;
  for (float& W : R) W = std::max(1.0f, W * ATotal / S);
  return R;
}

// AT of 0 gives A and 1 gives B, with each column at least 1 wide once blended: 100 and 200 at
// 0.25 give 125. Lists of different lengths cannot be paired, so A is returned as it is.
QList<float> BlendColumnWidths(const QList<float>& A, const QList<float>& B, float AT)
{
  QList<float> R = A;
  if (A.isEmpty() || B.isEmpty() || A.size() != B.size()) return R;
  const float T = std::clamp(Fin(AT), 0.0f, 1.0f);
  for (int I = 0; I < R.size(); ++I) R[I] = std::max(1.0f, A[I] * (1 - T) + B[I] * T);
  return R;
}

QString ColumnWidthsText(const QList<float>& AWidths)
{
  QStringList Parts;
  Parts.reserve(AWidths.size());
  for (float W : AWidths) Parts.append(QString::asprintf("%.2f", double(W)));
  return Parts.join(u',');
}

// ---- Width tests ----

bool IsSeededGroupMetrics(const THtmlTableGroupMetrics& AMetrics)
{
  // The grid minimum, intrinsic width and column count do not count as seeded, so metrics that
  // hold nothing else still pass as fresh.
  return AMetrics.PreferredWidth > 0 || AMetrics.SoftPreferredWidth > 0 || AMetrics.ContentPreferredWidth > 0 ||
         !AMetrics.ColumnWidths.isEmpty();
}

// Each source is asked only when the one before gave nothing positive: the table's own three
// widths, its used width, then the group's in the same manner. The result may still be 0, which
// callers have to clamp.
float TablePreferredWidth(const THtmlTableWidthMetrics& M, const THtmlTableGroupMetrics& G, bool AAllowGroup)
{
  float V = MaxOf(M.IntrinsicPreferredWidth, M.SoftPreferredWidth, M.ContentPreferredWidth);
  if (!(V > 0)) V = M.UsedWidth;
  if (!(V > 0) && AAllowGroup) {
    V = MaxOf(G.IntrinsicPreferredWidth, G.SoftPreferredWidth, G.ContentPreferredWidth);
    if (!(V > 0)) V = G.PreferredWidth;
  }
  return V;
}

// Yields 0 to 1. Plain hints are added up, but a minimum hint only raises the sum to its own
// value: hints of 30 and 40 give 0.7, and a minimum hint of 80 makes that 0.8.
float TablePercentCoverage(const THtmlLayoutBlock& ABlock)
{
  double Sum = 0;
  for (float P : ABlock.TableColumnPercentHints) Sum += Fin(P);
  for (float P : ABlock.TableColumnMinPercentHints) Sum = std::max(Sum, double(Fin(P)));
  return float(std::clamp(Sum / 100.0, 0.0, 1.0));
}

// True for a presentation table that nothing but its content sizes: no float, no fixed layout, no
// stated or minimum width, and columns that claim at most 35 percent.
bool IsAutoWidthPresentationTable(const THtmlLayoutBlock& B, float ACoverage)
{
  return B.TableIsPresentation && B.FloatKind == mfNone && !B.TableLayoutFixed && !(B.WidthPx > 0) &&
         !(B.WidthPercent > 0) && !(B.MinWidthPx > 0) && !(B.MinWidthPercent > 0) && ACoverage <= 0.35f;
}

// ---- Automatic group metrics ----

int32_t EffectiveTableColumnCount(const THtmlLayoutBlock& ABlock)
{
  // The cell count is capped before it is narrowed to 32 bits, so a huge list cannot turn into a
  // negative number.
  const int32_t FromCells = RowCellsColumnCount(ABlock.CellItems, int32_t(std::min<qsizetype>(ABlock.Cells.size(), 1 << 20)));
  return ClampTableColumnCount(std::max(ABlock.TableColumnCount, FromCells));
}

// Clears stated and maximum widths only; minimum widths and an intrinsic size still hold in the
// copy.
THtmlLayoutBlock CopyBlockWithoutWidthLimits(const THtmlLayoutBlock& ABlock)
{
  THtmlLayoutBlock R = ABlock;
  R.WidthPx = 0;
  R.WidthPercent = 0;
  R.MaxWidthPx = 0;
  R.MaxWidthPercent = 0;
  return R;
}

// The floor wins over the available width. For an ordinary table with no larger minimum, 300
// available and 500 of content give 300, while 60 available gives 80.
float ClampTablePreferredWidth(const THtmlLayoutBlock& ABlock, float AAvailableWidth, float AMinimumWidth,
                               float AContentWidth)
{
  const float Floor = std::max(ABlock.TableIsPresentation ? 24.0f : 80.0f, Fin(AMinimumWidth));
  if (!(AAvailableWidth > 0)) return Floor;
  return std::max(Floor, std::min(Fin(AAvailableWidth), std::max(Floor, Fin(AContentWidth))));
}

// S says whether the group's earlier numbers in G take part. Lo is the width the result should not
// go below, C the width the content would like, P the used width held between them. Fit-content
// and floating tables leave early with rules of their own; the others end in the clamp at the
// bottom.
float ComputeTablePreferredWidth(const THtmlLayoutBlock& B, const THtmlTableWidthMetrics& M, const THtmlTableGroupMetrics& G,
                                 bool S, float AAvailableWidth)
{
  const float A = Fin(AAvailableWidth);
  const float Pct = TablePercentCoverage(B);
  const bool Shrink = IsAutoWidthPresentationTable(B, Pct);

  float Lo = std::max(M.SoftPreferredWidth, M.IntrinsicPreferredWidth);
  float C = M.ContentPreferredWidth > 0 ? M.ContentPreferredWidth : M.UsedWidth;
  C = std::max(Lo, C);
  // Leaves a little air around the widest grid: a GridMaxWidth of 200 asks for 212, and one of 50
  // for 54.
  if (Shrink) C = std::max(C, M.GridMaxWidth + std::max(4.0f, 0.06f * M.GridMaxWidth));

  float P = std::max(Lo, std::min(M.UsedWidth, C));
  if (Shrink && C > Lo) P = std::max(P, C);

  if (S) {
    // Lo and C are raised by the group before P is mixed, because the mix is held between the
    // raised values.
    Lo = MaxOf(Lo, G.SoftPreferredWidth, G.IntrinsicPreferredWidth);
    const float Y = G.ContentPreferredWidth > 0 ? G.ContentPreferredWidth : G.PreferredWidth;
    if (Y > 0) C = std::max(C, Y);
    if (G.PreferredWidth > 0) {
      if (Shrink)
        P = std::max(P, C);
      else
        P = std::max(Lo, std::min(C, 0.7f * P + 0.3f * G.PreferredWidth));
    }
  }

  // Adds 6 percent but at least 4: 300 becomes 318 and 40 becomes 44, cut at the available width.
  // The floor of 80 further down is not applied to such a table.
  if (B.WidthIntrinsicSize.Kind == misFitContent) {
    const float T = std::max(MaxOf(M.MinimumWidth, M.GridMinWidth, M.GridMaxWidth), C);
    return std::min(A, T + std::max(4.0f, 0.06f * T));
  }

  if ((B.FloatKind == mfLeft || B.FloatKind == mfRight) && !(B.WidthPx > 0) && !(B.WidthPercent > 0) && !B.TableLayoutFixed) {
    const float V = TablePreferredWidth(M, G, S);
    return ClampTablePreferredWidth(B, A, std::max(M.MinimumWidth, M.GridMinWidth), V);
  }

  float Cw;
  if (B.WidthPx > 0 || B.WidthPercent > 0 || B.TableLayoutFixed) {
    // A stated width or fixed layout takes all that is available, or the minimum where that is
    // larger; the stated value itself is not read here.
    Cw = std::max(M.MinimumWidth, A);
  } else {
    // Goes 82 percent of the way from Lo to C: 100 and 200 give 182.
    float D = Lo + 0.82f * (C - Lo);
    if (B.TableIsPresentation) {
      if (Shrink && C > Lo) D = std::max(D, C);
      // A presentation table keeps at least 88 percent of its used width, rising to 96 percent as
      // its percent columns cover the whole.
      D = std::max(D, M.UsedWidth * (0.88f + 0.08f * Pct));
      if (S && G.PreferredWidth > 0) D = std::max(D, std::min(A, 0.7f * M.UsedWidth + 0.3f * G.PreferredWidth));
    }
    Cw = std::max(Lo, std::min(P, D));
  }

  if (B.TableIsPresentation) {
    // The three steps build on each other, and each can only widen. A stated 85 percent passes the
    // first two and ends at no less than 0.96 of the used width, or at the available width if that
    // is smaller.
    if (B.WidthPercent >= 60 || Pct >= 0.6f) Cw = std::max(Cw, std::min(A, 0.92f * M.UsedWidth));
    if (B.WidthPercent >= 80 || Pct >= 0.8f) Cw = std::max(Cw, std::min(A, 0.96f * M.UsedWidth));
    if (B.WidthPercent >= 95 || Pct >= 0.95f) Cw = std::max(Cw, std::min(A, M.UsedWidth));
  }

  const float Low = MaxOf(80.0f, M.MinimumWidth, Lo);
  const float High = MaxOf(M.MinimumWidth, Lo, std::min(A, std::max(C, Cw)));
  // Low is tested first, so it wins when it lies above High: with only 50 available and little
  // content, the table still gets 80.
  if (Cw < Low) return Low;
  if (Cw > High) return High;
  return Cw;
}

void AccumulateTableGroupMetrics(THtmlTableGroupMetrics& G, const QList<THtmlLayoutBlock>& ARows,
                                 const THtmlTableModel& AModel, const THtmlLayoutBlock& B, float AAvailableWidth)
{
  const float A = Fin(AAvailableWidth);
  // Comes before the early return, as the column count has to cover this block even when its
  // widths add nothing.
  G.ColumnCount = std::max({G.ColumnCount, AModel.ColumnCount, EffectiveTableColumnCount(B)});
  // Under fixed layout a later row does not change widths that are already set.
  if (B.TableLayoutFixed && IsSeededGroupMetrics(G) && B.TableRowIndex > 0) return;

  const THtmlTableWidthMetrics M = ComputeViewerTableWidthMetrics(AModel, B, A);
  // A block without width limits is its own copy without them.
  const bool Limited = std::bit_cast<quint32>(B.WidthPx) != 0 || std::bit_cast<quint32>(B.WidthPercent) != 0 ||
                       std::bit_cast<quint32>(B.MaxWidthPx) != 0 || std::bit_cast<quint32>(B.MaxWidthPercent) != 0;
  // U shows what the content needs when no stated or maximum width holds it back, and feeds the
  // grid minimum and the intrinsic width. M, with the limits, feeds the soft and content widths.
  const THtmlTableWidthMetrics U = Limited ? ComputeViewerTableWidthMetrics(AModel, CopyBlockWithoutWidthLimits(B), A) : M;
  G.GridMinWidth = std::max(G.GridMinWidth, std::min(kHtmlTableMeasureWidth, U.GridMinWidth));
  G.IntrinsicPreferredWidth = std::max(G.IntrinsicPreferredWidth, std::min(kHtmlTableMeasureWidth, U.IntrinsicPreferredWidth));
  // Cut at the available width, unlike the two above, which are cut at the measure width and so do
  // not depend on how much room there is here.
  G.SoftPreferredWidth = std::max(G.SoftPreferredWidth, std::min(A, M.SoftPreferredWidth));
  G.ContentPreferredWidth = std::max(G.ContentPreferredWidth, std::min(A, M.ContentPreferredWidth));

  // Whether the metrics are seeded is asked after the maxima above were taken, so a positive soft
  // or content width of this very call already counts. PreferredWidth is still that of earlier
  // calls at this point.
  const float P = ComputeTablePreferredWidth(B, M, G, IsSeededGroupMetrics(G), A);
  G.PreferredWidth = std::max(G.PreferredWidth, std::min(A, P));

  // Columns are resolved for at least 80, but never for more than is available: a preferred 50
  // with 600 available resolves at 80.
  const QList<float> Cols = ResolveViewerTableColumnWidths(AModel, std::min(A, std::max(80.0f, P)), G.ColumnCount,
                                                           B.TableColumnHints, B.TableCellSpacing, B.TableLayoutFixed,
                                                           B.TableIsPresentation);
  // The maximum is taken column by column, so after several calls the columns together may be
  // wider than any single result.
  MaxColumnWidthsInto(G.ColumnWidths, Cols);

  // An estimate from stated heights, paddings and image heights; no text is measured for it.
  double Sum = 0;
  for (const THtmlLayoutBlock& R : ARows) {
    float Hr = Pos(R.HeightPx);
    Hr = std::max(Hr, Fin(R.PaddingTop) + Fin(R.PaddingBottom));
    for (const THtmlLayoutCell& Cell : R.CellItems) {
      float Hc = Pos(Cell.HeightPx);
      Hc = std::max(Hc, Fin(Cell.PaddingTop) + Fin(Cell.PaddingBottom));
      // Padding is added to the image's height but not to the stated one, which is compared as it
      // stands.
      if (Cell.ImageHeight > 0) Hc = std::max(Hc, Fin(Cell.ImageHeight) + Fin(Cell.PaddingTop) + Fin(Cell.PaddingBottom));
      Hr = std::max(Hr, Hc);
    }
    Sum += Hr;
  }
  // Spacing counts between rows only: three rows of 20 with a spacing of 4 give 68.
  if (Sum > 0 && ARows.size() > 1) Sum += double(ARows.size() - 1) * Fin(TableRowSpacingOf(B));
  const float Ht = std::max(float(Sum), std::max(Fin(B.TableHeightPx), Fin(B.TableMinHeightPx)));
  if (Ht > 0) G.PreferredHeight = std::max(G.PreferredHeight, Ht);
}

namespace {

// The rows hold the very cell lists (the same data, not equal ones) of ASources.
bool SameSourceLists(const QList<QList<THtmlLayoutCell>>& ASources, const QList<THtmlLayoutBlock>& ARows)
{
  // Addresses can be compared safely because ASources holds its lists, so none of their memory can
  // have been given to another list. Equal cells in a separate copy count as different.
  if (ASources.size() != ARows.size()) return false;
  for (qsizetype R = 0; R < ARows.size(); ++R)
    if (ASources[R].constData() != ARows[R].CellItems.constData() || ASources[R].size() != ARows[R].CellItems.size())
      return false;
  return true;
}

}  // namespace

namespace {

void PrefetchLines(const void* AData, size_t ABytes)
{
  const char* P = static_cast<const char*>(AData);
  // Touches one address in each 64 bytes. A prefetch is a hint that does not fault, and zero bytes
  // ask for nothing.
  for (size_t Off = 0; Off < ABytes; Off += 64) __builtin_prefetch(P + Off);
}

// A shared list's header stands just before its data.
template <class T> void PrefetchShared(const T& AShared)
{
  // An empty list or string may have no block of its own, so there would be nothing to ask for.
  if (!AShared.isEmpty()) PrefetchLines(reinterpret_cast<const char*>(AShared.constData()) - sizeof(QArrayData), 64);
}

}  // namespace

// Affects speed only. The cells are asked for first, since reading where a cell's text lies needs
// the cell itself.
void PrefetchTableRows(const QList<THtmlLayoutBlock>& ARows)
{
  for (const THtmlLayoutBlock& R : ARows) {
    PrefetchLines(R.CellItems.constData(), sizeof(THtmlLayoutCell) * size_t(R.CellItems.size()));
    for (const THtmlLayoutCell& C : R.CellItems) {
      PrefetchShared(C.Text);
      // Asks for the first run alone; a cell with many runs loads the others when they are read.
      if (!C.Runs.isEmpty())
        PrefetchLines(reinterpret_cast<const char*>(C.Runs.constData()) - sizeof(QArrayData),
                      sizeof(QArrayData) + sizeof(THtmlLayoutRun));
      PrefetchShared(C.FontFamily);
    }
    for (const QString& T : R.Cells) PrefetchShared(T);
    PrefetchPinnedCells(R.CellItems);
  }
}

THtmlTableGroupMetricsMap BuildTableGroupMetrics(const QList<THtmlLayoutBlock>& ABlocks, float AAvailableWidth, bool AForce,
                                                 IHtmlTableCellFlowContext* ACellFlow)
{
  // Spans all tables of the call, so a word that several of them share in one font is measured
  // once.
  const THtmlTableMeasureScope Memo;
  THtmlTableGroupMetricsMap Map;
  int I = 0;
  while (I < ABlocks.size()) {
    const THtmlLayoutBlock& First = ABlocks[I];
    // Rows with a blank key get no entry in the map.
    if (First.Kind != mlbTableRow || HtmlTrimBlanks(First.TableKey).isEmpty()) {
      ++I;
      continue;
    }
    // Rows are grouped by the rule BuildTableGroupItem uses, ignoring case without trimming; the
    // two must agree, or an item would be solved with the metrics of other rows.
    int End = I + 1;
    while (End < ABlocks.size() && ABlocks[End].Kind == mlbTableRow &&
           ABlocks[End].TableKey.compare(First.TableKey, Qt::CaseInsensitive) == 0)
      ++End;
    const QList<THtmlLayoutBlock> Rows = ABlocks.mid(I, End - I);
    I = End;
    PrefetchTableRows(Rows);

    // The signature comes first: it files the rows in the thread's memo, where the image question
    // then finds and keeps its answer.
    const QString Signature = TableMetricsSignature(Rows), Images = TableImageSuffix(Rows);
    const QString Key = MetricsKeyOf(Signature, Images, AAvailableWidth);
    THtmlTableGroupMetrics Cached;
    if (TryGetTableGroupMetrics(Key, Cached)) {
      // The key digests every cell's measure signature: these rows' cells sign as the model's.
      // Rows that are the very lists the model was built of (the same blocks laid out again)
      // hold its cells as they are, paint fields too.
      Cached.ModelOfSources = SameSourceLists(Cached.ModelSources, Rows);
      // The model is of equal rows but not of these lists, so the sources are replaced by this
      // call's and the flag stays false. Only the local copy changes; the cached entry remains as
      // stored.
      if (!Cached.ModelOfSources) {
        Cached.ModelSources.clear();
        for (const THtmlLayoutBlock& R : Rows) Cached.ModelSources.append(R.CellItems);
      }
      Map.insert(First.TableKey, Cached);
      continue;
    }
    const THtmlTableModel Model = BuildTableModel(Rows);
    // Such a table gets no entry unless AForce is set, and nothing is cached for it.
    if (!AForce && IsSingleColumnStackTable(First, Model, ACellFlow)) continue;
    // The same rows at another width: their cells' content widths are known.
    const QString WidthsKey = CellWidthsKeyOf(Signature, Images);
    QList<THtmlCellWidthsEntry> Known;
    const bool HasKnown = TryGetTableCellWidths(WidthsKey, Known);
    // Has to precede the accumulation, which then finds the cells' widths known instead of
    // measuring them.
    if (HasKnown) SeedCellWidths(Model.Cells, Known, -1);
    // Continues from what an earlier, separate run of this key left in the map, else from empty
    // metrics.
    THtmlTableGroupMetrics G = Map.value(First.TableKey);
    G.Model = Model;
    AccumulateTableGroupMetrics(G, Rows, Model, First, AAvailableWidth);
    // Read after the accumulation, because that is what measures the cells and fills in their
    // widths.
    G.CellWidths = MemoizedCellWidths(Model.Cells);
    if (!HasKnown) StoreTableCellWidths(WidthsKey, G.CellWidths);
    G.ModelSources.clear();
    for (const THtmlLayoutBlock& R : Rows) G.ModelSources.append(R.CellItems);
    // The cache gets the flag as false, since a later reader has to compare its own lists; the
    // copy for this call is set true right after, as its model was built of these rows.
    G.ModelOfSources = false;
    StoreTableGroupMetrics(Key, G);
    G.ModelOfSources = true;
    Map.insert(First.TableKey, G);
  }
  return Map;
}
