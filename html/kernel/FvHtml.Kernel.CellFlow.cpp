/*
 * Turns a table cell into a vertical stack of fragments (picture, text, nested HTML), measures how
 * high that stack is and places it inside the cell. A height request resolves percentage padding,
 * handles spacer cells, asks the context's height cache, takes padding and borders off the width,
 * builds the fragments and adds up their heights and gaps. Placement works from a built fragment
 * list and uses the same gaps, so measured and placed stacks agree. Fragment lists live in one
 * process-wide, mutex-guarded cache that drops the least recently used first. Measuring of text,
 * pictures and nested HTML is left to the context.
 */
#include "html/kernel/FvHtml.Kernel.CellFlow.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.KeyPrint.h"
#include "html/kernel/FvHtml.Kernel.TableIntrinsic.h"
#include "html/kernel/FvHtml.Kernel.TextPaint.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <list>
#include <mutex>
#include <optional>

namespace {

const QString kLogTag = QStringLiteral("MAILHTML");

// A view trims without the copy: cell texts are asked several times per cell and solve.
bool IsBlank(const QString& AText)
{
  return QStringView(AText).trimmed().isEmpty();
}

// Text that does not parse as a number counts as 0, which leaves the running maxima of the callers
// unchanged.
float CapturedNumber(const QString& AInput, const TFvRegexMatch& AMatch, size_t AGroup)
{
  bool Ok = false;
  const float V = AMatch.Group(AInput, AGroup).toFloat(&Ok);
  return Ok ? V : 0.0f;
}

// Tells an optional group that took no part from one that captured "0": the first lies past the
// end of the list or has a negative start.
bool HasGroup(const TFvRegexMatch& AMatch, size_t AGroup)
{
  return AGroup < AMatch.Groups.size() && AMatch.Groups[AGroup].first >= 0;
}

const char* BoolText(bool AValue)
{
  return AValue ? "True" : "False";
}

// The returned array is a temporary that lives to the end of the full expression, so its
// constData() stays valid for the asprintf call it is passed to.
QByteArray Utf8(const QString& AText)
{
  return AText.toUtf8();
}

// The process-wide flow cache: entries in least-recently-used order, oldest first.
struct TCellFlowCache {
  struct TEntry {
    // Repeated from the index, so that dropping the front of the list can also find and remove its
    // index slot.
    THtmlKeyPrint Key;
    QList<THtmlCellFlowFragment> Fragments;
    int64_t Cost = 0;
  };
  // Guards Order, Index and Total, which have to change together.
  std::mutex Lock;
  std::list<TEntry> Order;
  // Holds list iterators, which stay valid while other entries are added, moved or removed.
  QHash<THtmlKeyPrint, std::list<TEntry>::iterator> Index;
  // Sum of the Cost of the entries in Order; the eviction loop relies on it.
  int64_t Total = 0;
};

TCellFlowCache& FlowCache()
{
  static TCellFlowCache Cache;
  return Cache;
}

// A hit also makes the entry the most recently used one. On a miss AFragments is left as it was.
bool TryGetCachedFlow(const QString& AKey, QList<THtmlCellFlowFragment>& AFragments)
{
  const THtmlKeyPrint Key = HtmlKeyPrintOf(AKey);
  TCellFlowCache& C = FlowCache();
  std::scoped_lock Guard(C.Lock);
  const auto It = C.Index.constFind(Key);
  if (It == C.Index.constEnd()) return false;
  const std::list<TCellFlowCache::TEntry>::iterator Entry = It.value();
  // Relinks the node at the end without copying it, so the iterator held in Index stays valid.
  C.Order.splice(C.Order.end(), C.Order, Entry);
  AFragments = Entry->Fragments;
  return true;
}

// The first list stored for a key stays: a second store with the same key changes neither the list
// nor its place in the order.
void StoreCachedFlow(const QString& AKey, const QList<THtmlCellFlowFragment>& AFragments)
{
  const int64_t Cost = CellFlowEntryCost(AKey, AFragments);
  // An entry above the whole limit is refused; let in, it would push out every other entry and
  // then itself.
  if (Cost > kHtmlCellFlowCacheMaxCost) return;
  const THtmlKeyPrint Key = HtmlKeyPrintOf(AKey);
  TCellFlowCache& C = FlowCache();
  std::scoped_lock Guard(C.Lock);
  // Looked up once: a table's cells store a flow each at every new width.
  const qsizetype Before = C.Index.size();
  // operator[] adds an empty slot for an unknown key, so a grown index means a new entry. The slot
  // is filled below before anything is removed from the index, as the reference must not outlive
  // such a change.
  std::list<TCellFlowCache::TEntry>::iterator& Slot = C.Index[Key];
  if (C.Index.size() == Before) return;
  C.Order.push_back({Key, AFragments, Cost});
  Slot = std::prev(C.Order.end());
  C.Total += Cost;
  // The entry just stored is within the limit: the oldest go first, it stays.
  while (!C.Order.empty() && C.Total > kHtmlCellFlowCacheMaxCost) {
    // The cost and the key are read from the front entry before pop_front destroys it.
    C.Total -= C.Order.front().Cost;
    C.Index.remove(C.Order.front().Key);
    C.Order.pop_front();
  }
}

void LogFlowDiagnostics(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, const QString& ADisplayText,
                        const QString& AStructured, float AFlowWidth, bool ADirectOnly, bool APreferStructured)
{
  // Leaves before the lower-case copy and the marker counts, which are wasted work when logging is
  // off.
  if (!ComponentLogEnabled()) return;
  const QString LowerStructured = AStructured.toLower();
  const QString Url = ACell.ImageUrl.trimmed();
  if (!Url.isEmpty() && !IsBlank(AStructured)) {
    const auto Count = [&](const char* AMarker, int AStop) {
      return AContext.CountHtmlMarker(LowerStructured, QString::fromLatin1(AMarker), AStop);
    };
    ComponentLog(kLogTag,
                 QString::asprintf("structured-image-flow directOnly=%s preferStructured=%s runs=%d matchingRuns=%s "
                                   "textLen=%d htmlLen=%d images=%d anchors=%d tables=%d rows=%d cells=%d image=%s",
                                   BoolText(ADirectOnly), BoolText(APreferStructured), int(ACell.Runs.size()),
                                   BoolText(IsImageUrlOnlyRuns(ACell.Runs, ACell.ImageUrl)),
                                   int(ADisplayText.trimmed().size()), int(AStructured.size()), Count("<img", 16),
                                   Count("<a", 24), Count("<table", 8), Count("<tr", 20), Count("<td", 24),
                                   Utf8(Url.left(180)).constData()));
  }
  const auto Count = [&](const char* AMarker) {
    return AContext.CountHtmlMarker(LowerStructured, QString::fromLatin1(AMarker), 8);
  };
  // Both spellings of the style are counted and added, as the marker is given with its exact
  // spacing.
  if (Count("mj-column-per-") > 1 && Count("display:inline-block") + Count("display: inline-block") > 1)
    ComponentLog(kLogTag, QString::asprintf("builder-flow width=%.2f preferStructured=%s tablePres=%s img=%s runs=%d "
                                            "textLen=%d structuredLen=%d contentLen=%d nestedLen=%d",
                                            double(AFlowWidth), BoolText(APreferStructured),
                                            BoolText(ACell.TableIsPresentation), BoolText(!Url.isEmpty()),
                                            int(ACell.Runs.size()), int(ACell.Text.trimmed().size()),
                                            int(AStructured.size()), int(ACell.ContentHtml.trimmed().size()),
                                            int(ACell.NestedHtml.trimmed().size())));
}

}  // namespace

// A rough size in bytes: 64 for a fragment and 2 for each UTF-16 unit of its text. A picture
// without text and a text of 100 units cost 64 + 264 = 328. An empty list costs 1.
int64_t FlowFragmentsCost(const QList<THtmlCellFlowFragment>& AFragments)
{
  int64_t Cost = 0;
  for (const THtmlCellFlowFragment& F : AFragments) Cost += 64 + 2 * int64_t(F.Text.size());
  return std::clamp<int64_t>(Cost, 1, std::numeric_limits<int32_t>::max());
}

// Adds two bytes per unit of the key: a key of 100 units raises the 328 of such a list to 528.
int64_t CellFlowEntryCost(const QString& AKey, const QList<THtmlCellFlowFragment>& AFragments)
{
  return FlowFragmentsCost(AFragments) + 2 * int64_t(AKey.size());
}

int CellFlowCacheCount()
{
  TCellFlowCache& C = FlowCache();
  std::scoped_lock Guard(C.Lock);
  return int(C.Order.size());
}

int64_t CellFlowCacheCost()
{
  TCellFlowCache& C = FlowCache();
  std::scoped_lock Guard(C.Lock);
  return C.Total;
}

// Only looks: unlike a cache hit, it does not move the entry in the order of use.
bool CellFlowCacheContains(const QString& AKey)
{
  TCellFlowCache& C = FlowCache();
  std::scoped_lock Guard(C.Lock);
  return C.Index.contains(HtmlKeyPrintOf(AKey));
}

// Clears all three under one lock, since the index points into the list and the total describes
// it.
void ClearCellFlowCache()
{
  TCellFlowCache& C = FlowCache();
  std::scoped_lock Guard(C.Lock);
  C.Index.clear();
  C.Order.clear();
  C.Total = 0;
}

// The text enters as a hash, so a long cell text does not lengthen the key. It has to be part of
// the key because a caller may pass a display text that differs from the cell's own.
QString MakeCellFlowKey(const QString& AHeightKey, const QString& ADisplayText)
{
  return QStringLiteral("cell-flow|") + AHeightKey + QStringLiteral("|display=") + HtmlMd5Hex(ADisplayText);
}

// 4 px on either side of a picture, 1 px between text and nested HTML, nothing between two
// fragments of one kind.
float FlowFragmentGap(THtmlCellFragmentKind APrevious, THtmlCellFragmentKind ANext)
{
  if (APrevious == mcfImage || ANext == mcfImage) return 4;
  return APrevious == ANext ? 0 : 1;
}

// Gaps lie only between neighbours: a picture of 20, a text of 30 and nested HTML of 50 give 20 +
// 4 + 30 + 1 + 50 = 105. An empty list gives 0.
float FlowFragmentsHeight(const QList<THtmlCellFlowFragment>& AFragments)
{
  float Sum = 0;
  for (qsizetype I = 0; I < AFragments.size(); ++I) {
    Sum += AFragments[I].Height;
    if (I > 0) Sum += FlowFragmentGap(AFragments[I - 1].Kind, AFragments[I].Kind);
  }
  return Sum;
}

// Raises the width to 24 px for a presentation table and 40 px for a data table. The maximum width
// comes after that floor and limits data cells alone: a width of 25 with a maximum of 30 becomes
// 40, then 30.
float ResolveCellFlowContentWidth(const THtmlLayoutCell& ACell, float AWidth)
{
  float W = std::max(ACell.TableIsPresentation ? 24.0f : 40.0f, AWidth);
  if (!ACell.TableIsPresentation && ACell.MaxWidthPx > 0) W = std::min(W, ACell.MaxWidthPx);
  return W;
}

// Counts opening markers, whatever their case. A picture element with one img inside counts as 2.
int CountImageMarkers(const QString& AHtml)
{
  const QString Lower = AHtml.toLower();
  int Count = 0;
  for (const QLatin1StringView Marker : {QLatin1StringView("<img"), QLatin1StringView("<picture")}) {
    qsizetype At = Lower.indexOf(Marker);
    while (At >= 0) {
      ++Count;
      At = Lower.indexOf(Marker, At + Marker.size());
    }
  }
  return Count;
}

// Looks for a height, as attribute or as px style, that exceeds the picture by more than half a
// pixel: beside a 16 px picture 16 does not count, 17 does. Percentages match neither pattern, and
// line-height, min-height and max-height are kept out by the character required before the word.
bool HasTallerDeclaredHeight(const QString& AHtml, float AImageHeight)
{
  if (IsBlank(AHtml)) return false;
  // The pictures' own tags go first; otherwise a picture's declared height would count as that of
  // a box around it.
  const QString Html = CachedRegExReplace(AHtml, QStringLiteral("(?is)<img\\b[^>]*>"), QStringLiteral(" "));
  const TRegExOptions Options = roIgnoreCase | roSingleLine;
  float Max = 0;
  for (const QString& Pattern :
       {QStringLiteral("(?:<|\\s)height\\s*=\\s*[\"']?\\s*([0-9]+(?:\\.[0-9]+)?)\\s*(?:px)?\\s*(?:[\"']|\\s|>)"),
        QStringLiteral("(?:^|[;\"'\\s])height\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)px(?:\\s*[;!\"']|\\s|$)")})
    for (const TFvRegexMatch& M : CachedRegExMatches(Html, Pattern, Options)) Max = std::max(Max, CapturedNumber(Html, M, 1));
  // The first test ignores heights up to 1.5 px, which matters when the caller passes 0 as the
  // picture height.
  return Max > 1.5f && Max > std::max(0.0f, AImageHeight) + 0.5f;
}

// Takes the largest top and bottom padding declared anywhere in the HTML, from the long and the
// short form, and compares each with the given value plus half a pixel. For a given 10, 10.5 is
// not larger and 11 is.
bool HasLargerDeclaredPadding(const QString& AHtml, float ATop, float ABottom)
{
  if (IsBlank(AHtml)) return false;
  float Top = 0, Bottom = 0;
  for (const TFvRegexMatch& M :
       CachedRegExMatches(AHtml, QStringLiteral("(?:^|[;\"'\\s])padding-(top|bottom)\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)px"),
                          roIgnoreCase)) {
    const float V = CapturedNumber(AHtml, M, 2);
    if (M.Group(AHtml, 1).compare(QLatin1String("top"), Qt::CaseInsensitive) == 0)
      Top = std::max(Top, V);
    else
      Bottom = std::max(Bottom, V);
  }
  for (const TFvRegexMatch& M : CachedRegExMatches(
           AHtml,
           QStringLiteral("(?:^|[;\"'\\s])padding\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)px(?:\\s+([0-9]+(?:\\.[0-9]+)?)px)?"
                          "(?:\\s+([0-9]+(?:\\.[0-9]+)?)px)?(?:\\s+([0-9]+(?:\\.[0-9]+)?)px)?"),
           roIgnoreCase)) {
    const float First = CapturedNumber(AHtml, M, 1);
    Top = std::max(Top, First);
    // The third value of the short form is the bottom one; without it the first serves both sides.
    // "4px 8px 12px" gives top 4 and bottom 12, "4px 8px" gives 4 and 4. Asking for the group
    // rather than its value lets a written "0px" stand as 0.
    Bottom = std::max(Bottom, HasGroup(M, 3) ? CapturedNumber(AHtml, M, 3) : First);
  }
  return Top > std::max(0.0f, ATop) + 0.5f || Bottom > std::max(0.0f, ABottom) + 0.5f;
}

// Expects lower-case markup, since the patterns match case exactly. True for a size at which text
// shows, so "font-size:1px" and "font-size:0" do not count while "font:bold 12px" does.
bool HasExplicitFontSizeMarkup(const QString& AHtml)
{
  if (IsBlank(AHtml)) return false;
  // The size attribute of a font tag counts whatever its value.
  if (CachedRegExIsMatch(AHtml, QStringLiteral("<font\\b[^>]*\\bsize\\s*="), roNone)) return true;
  for (const TFvRegexMatch& M : CachedRegExMatches(
           AHtml,
           QStringLiteral("(?:^|[;\"'\\s])font(?:-size)?\\s*:\\s*(?:[a-z-]+\\s+)*([0-9]+(?:\\.[0-9]+)?)\\s*(px|pt|em|rem|%)"),
           roNone)) {
    const float V = CapturedNumber(AHtml, M, 1);
    const QString Unit = M.Group(AHtml, 2);
    // The limits differ by unit: from 2 for px and pt, above 0.1 for em and rem, above 10 for
    // percent. A size below its limit does not end the search; a later one may still count.
    if ((Unit == u"px" || Unit == u"pt") && V >= 2) return true;
    if ((Unit == u"em" || Unit == u"rem") && V > 0.1f) return true;
    if (Unit == u"%" && V > 10) return true;
  }
  return CachedRegExIsMatch(
      AHtml, QStringLiteral("font-size\\s*:\\s*(?:xx-small|x-small|small|medium|large|x-large|xx-large|larger|smaller)"),
      roNone);
}

namespace {

// Text runs that hold no-break spaces and nothing else that draws. A no-break space does not
// collapse, so such a cell keeps one line box, as in Chromium.
bool HoldsOnlyNoBreakSpaces(const QList<THtmlLayoutRun>& ARuns)
{
  // Stays false for empty runs or plain spaces, so at least one no-break space is needed.
  // Characters up to U+0020 are passed over, as they neither draw nor hold the line.
  bool Any = false;
  for (const THtmlLayoutRun& R : ARuns) {
    if (R.Kind != mlrText || R.IsEditorPlaceholder) return false;
    for (const QChar C : R.Text) {
      if (C.unicode() == 0xA0) Any = true;
      else if (C.unicode() > 0x20) return false;
    }
  }
  return Any;
}

}  // namespace

// A presentation cell with a font of about 1 px or less and nothing that draws or holds height.
// Such a cell gets no fragments and measures 0, so anything visible has to make this false.
bool IsCollapsedSpacerCell(const THtmlLayoutCell& ACell)
{
  if (!ACell.TableIsPresentation || ACell.FontSize > 1.1f || ACell.HoldsSizedText) return false;
  for (const THtmlLayoutRun& R : ACell.Runs)
    if (R.FontSize > 1.1f || R.LineHeight > 1.1f || R.Kind == mlrImage || R.Kind == mlrFormControl) return false;
  // Lower case is required by HasExplicitFontSizeMarkup and by the marker searches below.
  const QString Lower = (ACell.ContentHtml + ACell.NestedHtml).toLower();
  // A box of a set height in the cell's HTML holds the row open, whatever the font size.
  if (HasExplicitFontSizeMarkup(Lower) || HasTallerDeclaredHeight(Lower, 0)) return false;
  return ACell.HeightPx <= 0 && ACell.MinHeightPx <= 0 && ACell.PaddingLeft <= 0 && ACell.PaddingTop <= 0 &&
         ACell.PaddingRight <= 0 && ACell.PaddingBottom <= 0 && ACell.BorderWidth <= 0 && ACell.BackgroundColor == 0 &&
         IsBlank(ACell.ImageUrl) && IsBlank(ACell.BackgroundImageUrl) && !Lower.contains(QLatin1String("<table")) &&
         !Lower.contains(QLatin1String("<img"));
}

// A background picture, from the cell or its HTML, behind a complete inner table. Such a cell is
// laid out by its structured HTML without a separate text fragment.
bool IsStructuredBackgroundCell(const THtmlLayoutCell& ACell, const QString& AStructuredHtml)
{
  if (!ACell.TableIsPresentation) return false;
  const QString Lower = AStructuredHtml.toLower();
  if (IsBlank(ACell.BackgroundImageUrl) && !Lower.contains(QLatin1String("background-image"))) return false;
  if (IsBlank(ACell.ContentHtml) && IsBlank(ACell.NestedHtml)) return false;
  return Lower.contains(QLatin1String("<table")) && Lower.contains(QLatin1String("<tr")) &&
         Lower.contains(QLatin1String("<td"));
}

// True when the runs hold nothing beyond the cell's own picture. Blank text between pictures is
// passed over, a form control or another address ends it, and a list without any picture gives
// false.
bool IsImageUrlOnlyRuns(const QList<THtmlLayoutRun>& ARuns, const QString& AUrl)
{
  const QString Url = AUrl.trimmed();
  if (Url.isEmpty()) return false;
  bool Matched = false;
  for (const THtmlLayoutRun& R : ARuns) {
    if (R.Kind == mlrFormControl) return false;
    if (R.Kind == mlrText) {
      if (!IsBlank(R.Text)) return false;
      continue;
    }
    if (R.ImageUrl.trimmed().compare(Url, Qt::CaseInsensitive) != 0) return false;
    Matched = true;
  }
  return Matched;
}

// Decides whether the structured HTML adds anything to its single picture. If not, the picture is
// drawn directly and the HTML is dropped, so each test below rejects content or space that would
// be lost. A null context gives false.
bool IsDirectImageOnlyCell(IHtmlTableCellFlowContext* AContext, const THtmlLayoutCell& ACell, const QString& ADisplayText,
                           const QString& AStructuredHtml, bool ACheckPadding, float ARenderedImageHeight)
{
  if (!AContext || IsBlank(AStructuredHtml) || IsBlank(ACell.ImageUrl)) return false;
  const QString Lower = AStructuredHtml.toLower();
  const auto Count = [&](const char* AMarker, int AStop) {
    return AContext->CountHtmlMarker(Lower, QString::fromLatin1(AMarker), AStop);
  };
  // A coloured box around the picture (an icon's square behind a clear GIF) is drawn by the
  // structured HTML only.
  if (Count("background-image", 1) > 0 || Count("background:", 1) > 0 || Count("background-color", 1) > 0 ||
      Count("bgcolor", 1) > 0)
    return false;
  // An icon's cell of "height:16px" around a 16 px picture sized by its width alone adds nothing.
  const float ImageHeight = ACell.ImageHeight > 0 ? ACell.ImageHeight : ARenderedImageHeight;
  // A taller declared height means that a box reserves room the bare picture would not fill.
  if (HasTallerDeclaredHeight(AStructuredHtml, ImageHeight)) return false;
  // Padding is compared with the cell's own, which the measured height already includes; only a
  // larger one in the HTML would be lost.
  if (ACheckPadding && HasLargerDeclaredPadding(AStructuredHtml, ACell.PaddingTop, ACell.PaddingBottom)) return false;
  if (!AStructuredHtml.contains(ACell.ImageUrl.trimmed())) return false;
  // Runs that merely repeat the cell's picture do not count as further content.
  if (AContext->HasMeaningfulCellRuns(ACell.Runs) && !IsImageUrlOnlyRuns(ACell.Runs, ACell.ImageUrl)) return false;
  if (AContext->HasMeaningfulWhitespaceNormalizedText(ADisplayText)) return false;
  if (Count("<img", 16) != 1) return false;
  // Up to two links may wrap the picture, and one line break is tolerated below; a paragraph,
  // heading, button or input calls for the structured layout.
  if (Count("<a", 24) > 2 || Count("<p", 24) > 0) return false;
  int Headings = 0;
  for (const char* H : {"<h1", "<h2", "<h3", "<h4", "<h5", "<h6"}) Headings += Count(H, 4);
  if (Headings > 0 || Count("<button", 4) > 0 || Count("<input", 4) > 0) return false;
  return Count("<br", 8) < 2;
}

// Builds the stack in drawing order: picture, text, nested HTML. A spacer cell yields an empty
// list and is not cached. The heights stored here are the ones the row height and the placement
// later use.
QList<THtmlCellFlowFragment> BuildCellFlowFragments(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
                                                    const QString& ADisplayText, float AWidth, const QImage* ABitmap)
{
  QList<THtmlCellFlowFragment> Out;
  if (AContext.IsExplicitSpacerCell(ACell) || IsCollapsedSpacerCell(ACell)) return Out;
  QString Display = ADisplayText;
  if (!AContext.HasMeaningfulWhitespaceNormalizedText(Display) && AContext.HasMeaningfulWhitespaceNormalizedText(ACell.Text))
    Display = ACell.Text;
  const QString Structured = AContext.GetCellStructuredHtml(ACell);
  const bool HasStructured = !IsBlank(Structured);
  // The width the cell's lines are drawn in: a data table's narrow column measured 60 px wide
  // kept its rows a line short of the text they paint.
  const float FlowWidth = std::max(HasStructured ? 16.0f : 24.0f, AWidth);
  // The key is made from the raised flow width, the one the text and the nested HTML are measured
  // at. A given bitmap has its own form of key, since the picture's height may depend on it.
  const QString HeightKey = ABitmap ? AContext.MakeCellHeightWithBitmapKey(ACell, FlowWidth, ABitmap)
                                    : AContext.MakeCellHeightKey(ACell, FlowWidth);
  const QString Key = MakeCellFlowKey(HeightKey, Display);
  // A miss leaves Out empty, so the fragments can be appended to it below.
  if (TryGetCachedFlow(Key, Out)) return Out;

  const bool PreferStructured =
      AContext.ShouldPreferStructuredCellOnly(ACell, Structured) || IsStructuredBackgroundCell(ACell, Structured);
  const QString Url = ACell.ImageUrl.trimmed();
  float ImageH = 0;
  if (!Url.isEmpty()) {
    const float Hint = AContext.ResolveCellImageWidthHint(ACell, AWidth);
    const float ContentWidth = AContext.ResolveCellImageContentWidth(ACell, AWidth);
    const bool Constrain = ACell.ImageWidthPercent > 0 || ACell.ImageMaxWidthPx > 0 || ACell.ImageMaxWidthPercent > 0;
    ImageH = AContext.ComputeRenderedImageHeight(ACell.ImageUrl, ABitmap, Hint, ACell.ImageHeight, ContentWidth, Constrain);
    // The maximum height only lowers the result: a computed 120 with a maximum of 80 gives 80, a
    // computed 60 stays.
    if (ACell.ImageMaxHeightPx > 0 && ACell.ImageMaxHeightPx < ImageH) ImageH = ACell.ImageMaxHeightPx;
  }
  // Needs ImageH, which stands in for the picture's height when the cell declares none. Padding is
  // checked only for a cell that prefers its structured HTML.
  const bool DirectOnly = IsDirectImageOnlyCell(&AContext, ACell, Display, Structured, PreferStructured, ImageH);
  LogFlowDiagnostics(AContext, ACell, Display, Structured, FlowWidth, DirectOnly, PreferStructured);

  // The structured HTML that holds the picture lays it out itself: counted once, not twice.
  if (!Url.isEmpty() && (DirectOnly || !Structured.contains(Url))) Out.append({mcfImage, QString(), ImageH});
  // Text gets a fragment of its own only if neither the structured HTML nor the picture alone
  // stands for the whole cell.
  if (!PreferStructured && !DirectOnly) {
    if (AContext.HasMeaningfulCellRuns(ACell.Runs)) {
      Out.append({mcfText, Display, AContext.MeasureCellParagraphsHeight(ACell, FlowWidth)});
    } else if (AContext.HasMeaningfulWhitespaceNormalizedText(Display)) {
      const QString Trimmed = Display.trimmed();
      // Measured through a copy whose single run is the trimmed text, so a cell without usable
      // runs takes the same paragraph path and ACell stays unchanged.
      THtmlLayoutCell Plain = ACell;
      Plain.Runs = {AContext.BuildPlainCellTextRun(ACell, Trimmed)};
      Plain.Text.clear();
      Out.append({mcfText, Trimmed, AContext.MeasureCellParagraphsHeight(Plain, FlowWidth)});
    } else if (!HasStructured && HoldsOnlyNoBreakSpaces(ACell.Runs)) {
      Out.append({mcfText, Display, AContext.MeasureCellParagraphsHeight(ACell, FlowWidth)});
    }
  }
  if (HasStructured) {
    if (DirectOnly) {
      if (ComponentLogEnabled())
        ComponentLog(kLogTag, QString::asprintf("cell-flow suppress structured image htmlLen=%d image=%s",
                                                int(Structured.size()), Utf8(Url.left(180)).constData()));
    } else {
      // The HTML measured here is also the fragment's text, so what is placed later is what was
      // measured.
      const QString Nested = AContext.BuildCellInheritedNestedHtml(ACell, Structured);
      Out.append({mcfNestedHtml, Nested, AContext.MeasureNestedHtmlLayoutHeight(Nested, FlowWidth)});
    }
  }
  // An empty list is stored too, which spares a cell without content the same tests next time.
  StoreCachedFlow(Key, Out);
  return Out;
}

// Stacks the fragments over the full inner width. Of an inner height of 100 and a stack of 60, 40
// px are free: middle starts 20 px down, bottom 40, any other alignment at the top.
QList<THtmlCellContentFragment> PlaceCellContentFragments(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
                                                          const QRectF& AInnerRect,
                                                          const QList<THtmlCellFlowFragment>& AFragments)
{
  QList<THtmlCellContentFragment> Out;
  if (AFragments.isEmpty()) return Out;
  // A stack higher than the cell leaves 0 free, so it starts at the top under every alignment
  // instead of above the cell.
  const double Free = std::max(0.0, AInnerRect.height() - double(FlowFragmentsHeight(AFragments)));
  double Top = AInnerRect.top();
  // A presentation cell that spans rows and holds structured HTML starts at the top even when
  // centred; only bottom alignment still moves it.
  const bool PinTop = ACell.RowSpan > 1 && ACell.TableIsPresentation && ACell.VerticalAlign != mvaBottom &&
                      !IsBlank(AContext.GetCellStructuredHtml(ACell));
  if (!PinTop) {
    if (ACell.VerticalAlign == mvaMiddle)
      Top += Free / 2;
    else if (ACell.VerticalAlign == mvaBottom)
      Top += Free;
  }
  for (qsizetype I = 0; I < AFragments.size(); ++I) {
    const THtmlCellFlowFragment& F = AFragments[I];
    // The inner bottom edge limits the rectangle: with 30 px left, a fragment of 50 gets 30.
    const double Bottom = std::min(AInnerRect.bottom(), Top + double(F.Height));
    Out.append({F.Kind, QRectF(QPointF(AInnerRect.left(), Top), QPointF(AInnerRect.right(), Bottom)), F.Text});
    if (I + 1 < AFragments.size()) Top = Bottom + FlowFragmentGap(F.Kind, AFragments[I + 1].Kind);
  }
  return Out;
}

// An edge that is not set takes no room, whatever widths are stored. A set edge without a width of
// its own uses the cell's common one, with a negative value taken as 0.
float CellBorderSideWidth(const THtmlLayoutCell& ACell, THtmlBorderEdge AEdge)
{
  if (!ACell.BorderEdges.Has(AEdge)) return 0;
  const float Side = ACell.BorderSideWidths[AEdge];
  return Side > 0 ? Side : std::max(0.0f, ACell.BorderWidth);
}

// Nothing to draw and nothing that takes room. The plain height measure gives such a cell 0, even
// if it has a line height.
bool IsEmptyFlowCell(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
                     const QList<THtmlCellFlowFragment>& AFragments)
{
  return AFragments.isEmpty() && !AContext.HasMeaningfulWhitespaceNormalizedText(ACell.Text) && ACell.Runs.isEmpty() &&
         IsBlank(ACell.ImageUrl) && IsBlank(ACell.ContentHtml) && IsBlank(ACell.NestedHtml) &&
         IsBlank(ACell.BackgroundImageUrl) && ACell.BackgroundColor == 0 && ACell.BorderWidth <= 0 && ACell.HeightPx <= 0 &&
         ACell.PaddingLeft <= 0 && ACell.PaddingTop <= 0 && ACell.PaddingRight <= 0 && ACell.PaddingBottom <= 0;
}

namespace {

// Shared by both public measures; ABitmapForm selects the cache calls and the rule for empty
// cells. Spacer cells are answered before any cache lookup.
float MeasureFlowHeight(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ASource, float AWidth, bool ABitmapForm,
                        const QImage* ABitmap)
{
  // Every row height measures every cell: most have no percentage padding and need no copy.
  std::optional<THtmlLayoutCell> Resolved;
  // Comes first because the spacer tests, the cache lookup and the sums below all work on the
  // resolved padding. The copy keeps the caller's cell unchanged.
  if (!CellPaddingPercentsResolved(ASource, AWidth)) {
    Resolved.emplace(ASource);
    ResolveCellPaddingPercents(*Resolved, AWidth);
  }
  const THtmlLayoutCell& Cell = Resolved ? *Resolved : ASource;
  if (IsCollapsedSpacerCell(Cell)) return 0;
  if (AContext.IsExplicitSpacerCell(Cell)) {
    // A spacer's content counts only when it is no-break spaces. With a height of 10, padding of 2
    // + 2 and a line of 18 the result is 22.
    float Content = 0;
    if (HoldsOnlyNoBreakSpaces(Cell.Runs))
      Content = AContext.MeasureCellParagraphsHeight(Cell, std::max(1.0f, AWidth - Cell.PaddingLeft - Cell.PaddingRight));
    return std::max(Cell.HeightPx, Cell.PaddingTop + Cell.PaddingBottom + Content);
  }
  // Shared by the lookup and the store at the end, so it must not change in between.
  QString Key;
  float Cached = 0;
  if (ABitmapForm) {
    Key = AContext.MakeCellHeightWithBitmapKey(Cell, AWidth, ABitmap);
    if (AContext.TryGetMeasureCacheValue(Key, Cached)) return Cached;
  } else if (AContext.TryGetCellHeightValue(Cell, AWidth, Key, Cached)) {
    return Cached;
  }

  float Horizontal, Vertical;
  // With inline chrome, its insets and padding take the place of the cell's padding; the borders
  // count in both cases.
  if (Cell.HasInlineChrome) {
    Horizontal = Cell.InlineChromeOuterInsetLeft + Cell.InlineChromeOuterInsetRight + Cell.InlineChromePaddingLeft +
                 Cell.InlineChromePaddingRight + CellBorderSideWidth(Cell, hbeLeft) + CellBorderSideWidth(Cell, hbeRight);
    Vertical = Cell.InlineChromeOuterInsetTop + Cell.InlineChromeOuterInsetBottom + Cell.InlineChromePaddingTop +
               Cell.InlineChromePaddingBottom + CellBorderSideWidth(Cell, hbeTop) + CellBorderSideWidth(Cell, hbeBottom);
  } else {
    // The cell's own borders take room around its content, as in CSS.
    Horizontal = Cell.PaddingLeft + Cell.PaddingRight + CellBorderSideWidth(Cell, hbeLeft) + CellBorderSideWidth(Cell, hbeRight);
    Vertical = Cell.PaddingTop + Cell.PaddingBottom + CellBorderSideWidth(Cell, hbeTop) + CellBorderSideWidth(Cell, hbeBottom);
  }
  // The content gets what padding and borders leave: 200 px less 10 + 10 padding and 1 + 1 border
  // is 178.
  const QList<THtmlCellFlowFragment> Flow =
      BuildCellFlowFragments(AContext, Cell, Cell.Text, ResolveCellFlowContentWidth(Cell, AWidth - Horizontal), ABitmap);
  float H = FlowFragmentsHeight(Flow) + Vertical;
  // The declared height is that of the chrome box, so the outer insets are added: 40 with insets
  // of 5 + 5 needs at least 50.
  if (Cell.HasInlineChrome && Cell.HeightPx > 0)
    H = std::max(H, Cell.InlineChromeOuterInsetTop + Cell.InlineChromeOuterInsetBottom + Cell.HeightPx);
  // A picture alone still sits in a line box: 10 px high with a line height of 20 and 4 px of
  // padding and border, it makes the cell 24.
  if (Flow.size() == 1 && Flow[0].Kind == mcfImage && Cell.LineHeight > 0) {
    H = std::max(H, Cell.LineHeight + Vertical);
    // An image on the baseline leaves the strut's descent below it.
    if (Cell.ImageOnBaseline) {
      const float Below = HtmlStrutBelowBaseline(Cell.FontSize, CellFontStyles(Cell), Cell.FontFamily, Cell.LineHeight);
      // For a picture of 50, a descent of 5 and 4 px of padding and border this gives 59 instead
      // of 54.
      H = std::max(H, Flow[0].Height + Below + Vertical);
    }
  }

  float Result;
  if (ABitmapForm) {
    Result = std::max(0.0f, H);
    // In this form a data cell without fragments keeps at least 20 px; a presentation cell may
    // shrink to its padding and borders.
    if (Flow.isEmpty() && !Cell.TableIsPresentation) Result = std::max(Result, 20.0f);
  } else if (IsEmptyFlowCell(AContext, Cell, Flow)) {
    Result = 0;
  } else {
    // A cell without fragments that is not wholly empty keeps at least its line height.
    if (Flow.isEmpty() && Cell.LineHeight > 0) {
      H = std::max(H, Cell.LineHeight);
    } else if (Flow.isEmpty() && Cell.BackgroundColor == 0 && IsBlank(Cell.BackgroundImageUrl) && Cell.BorderWidth <= 0 &&
               Cell.PaddingTop <= 0 && Cell.PaddingBottom <= 0) {
      // Nothing that shows, and not worth a cache entry.
      return std::max(0.0f, H);
    }
    Result = std::max(0.0f, H);
  }
  // The declared height is a minimum: taller content wins. Applied before the store, so a cached
  // value already includes it.
  if (Cell.HeightPx > 0) Result = std::max(Result, Cell.HeightPx);
  if (ABitmapForm)
    AContext.StoreMeasureCacheValue(Key, Result);
  else
    AContext.StoreCellHeightValue(Cell, AWidth, Key, Result);
  return Result;
}

}  // namespace

float MeasureCellFlowHeight(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, float AWidth)
{
  return MeasureFlowHeight(AContext, ACell, AWidth, false, nullptr);
}

// The entry point selects the form, not the pointer: with a null ABitmap the bitmap key of the
// height cache and the 20 px minimum still apply.
float MeasureCellFlowHeightWithBitmaps(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, float AWidth,
                                       const QImage* ABitmap)
{
  return MeasureFlowHeight(AContext, ACell, AWidth, true, ABitmap);
}
