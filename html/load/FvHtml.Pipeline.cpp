/*
 * Turns an HTML text into a laid-out document and keeps finished results in a process-wide cache.
 * A request is sanitised, keyed by digest and options and looked up. On a miss it passes through
 * the strict or lenient preparation, the visibility filter and the layout with its hint scan, and
 * is stored at the end. Code-page errors and an empty layout move it down to simpler preparations,
 * while other errors and cancellation leave as exceptions, so nothing is stored for them. Shared
 * state is the cache and the replaceable steps, each behind its own mutex.
 */
#include "html/load/FvHtml.Pipeline.h"

#include "html/css/FvHtml.CssValues.h"
#include "html/dom/FvHtml.Md5Task.h"
#include "html/dom/FvHtml.RegexPool.h"
#include "html/dom/FvHtml.Text.h"
#include "html/layout/FvHtml.LayoutCache.h"
#include "html/load/FvHtml.PrepareMail.h"
#include "html/load/FvHtml.PrepareText.h"
#include "html/load/FvHtml.VisibilityFilter.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRunnable>
#include <QThreadPool>

#include <list>
#include <mutex>
#include <optional>
#include <semaphore>

namespace {

const QString kLog = QStringLiteral("MAILHTML");

// Values that round to the same whole number give the same key text: 800.2 and 800.4 both become
// "800" and so share a cache entry.
QString Rounded(float AValue) { return QString::number(qint64(FvRoundHalfEven(double(AValue)))); }

// Both containers hold the same keys, each key once in Order, so every change to one must be
// matched in the other under Lock.
struct TPreparedCache {
  std::mutex Lock;
  QHash<QString, THtmlPreparedDocument> Entries;
  std::list<QString> Order;  // least recently used first
};

TPreparedCache& Cache()
{
  static TPreparedCache cache;
  return cache;
}

// The caller holds Lock. Removing by value walks the list, which the capacity keeps short.
void Touch(TPreparedCache& ACache, const QString& AKey)
{
  ACache.Order.remove(AKey);
  ACache.Order.push_back(AKey);
}

bool TryGetCachedPreparedDocument(const QString& AKey, THtmlPreparedDocument& ADocument)
{
  {
    TPreparedCache& C = Cache();
    std::lock_guard Guard(C.Lock);
    const auto It = C.Entries.constFind(AKey);
    if (It == C.Entries.constEnd()) return false;
    // Changes Order alone, so the iterator into Entries stays valid for the copy below.
    Touch(C, AKey);
    ADocument = *It;
  }
  // Clears the times of the caller's copy, outside the lock; the stored entry keeps the times of
  // its real preparation.
  ADocument.PrepareElapsedMs = ADocument.LayoutElapsedMs = ADocument.TotalElapsedMs = 0;
  return true;
}

// The first store of a key wins; a second only refreshes its place.
void StorePreparedDocument(const QString& AKey, const THtmlPreparedDocument& ADocument)
{
  TPreparedCache& C = Cache();
  std::lock_guard Guard(C.Lock);
  // Two threads can prepare the same text at once, as no lock is held meanwhile; the later one
  // finds the key here.
  if (!C.Entries.contains(AKey)) {
    C.Entries.insert(AKey, ADocument);
    C.Order.push_back(AKey);
    // With 24 entries held, a 25th key makes the size 25, and the front key leaves both
    // containers.
    while (C.Order.size() > size_t(kPreparedDocumentCacheCapacity)) {
      C.Entries.remove(C.Order.front());
      C.Order.pop_front();
    }
  } else {
    Touch(C, AKey);
  }
}

void CheckHtmlPreparationCancelled(const THtmlViewerPrepareCancelQuery& AShouldCancel)
{
  // An empty std::function converts to false and is skipped, since calling it would throw
  // std::bad_function_call.
  if (AShouldCancel && AShouldCancel()) throw EHtmlPreparationCancelled(QStringLiteral("HTML preparation cancelled."));
}

// Keeps the class name in the text, because the exception object itself does not cross from the
// scan task to the caller.
QString ExceptionText(const std::exception& AError)
{
  if (const auto* E = dynamic_cast<const Exception*>(&AError))
    return QString::fromLatin1(E->ClassName()) + QStringLiteral(": ") + E->Message();
  return QStringLiteral("std::exception: ") + QString::fromUtf8(AError.what());
}

// The bare message, without a class name, as the code-page test needs it.
QString MessageOf(const std::exception& AError)
{
  if (const auto* E = dynamic_cast<const Exception*>(&AError)) return E->Message();
  return QString::fromUtf8(AError.what());
}

// The hint scan of a large document; runs once, on a pool thread or on the caller's.
class THintScanTask : public QRunnable {
public:
  THintScanTask(const QString& AHtml, const QString& ABaseUrl, const THtmlViewerPrepareCancelQuery& AShouldCancel)
      : FHtml(AHtml), FBaseUrl(ABaseUrl), FShouldCancel(AShouldCancel)
  {
    // The task lives on its caller's stack, so the pool must not delete it after the run.
    setAutoDelete(false);
  }
  void run() override
  {
    // Nothing may escape run(): an exception would end the pool thread's work before Done is
    // released and leave the caller waiting. A scan cancelled before its start leaves both Hints
    // and Error empty.
    try {
      if (!(FShouldCancel && FShouldCancel())) Hints = DiscoverPreloadHints(FHtml, FBaseUrl);
    } catch (const std::exception& E) {
      Error = ExceptionText(E);
    } catch (...) {
      Error = QStringLiteral("unknown exception");
    }
    // Must stay last: once the semaphore is released the caller reads Hints and Error and may
    // destroy the task.
    Done.release();
  }
  std::vector<THtmlBrowserPreloadHint> Hints;
  QString Error;
  std::binary_semaphore Done{0};

private:
  const QString FHtml, FBaseUrl;
  const THtmlViewerPrepareCancelQuery FShouldCancel;
};

// Takes the task back when no pool thread has started it (and runs it here), otherwise waits
// for the running task, which ends on its own.
void FinishHintScan(THintScanTask& ATask)
{
  // Running the task here also releases Done, so the acquire below returns at once. Without taking
  // it back, a caller that occupies the last pool thread itself would wait for a task that cannot
  // start.
  if (QThreadPool::globalInstance()->tryTake(&ATask)) ATask.run();
  ATask.Done.acquire();
}

int64_t MonotonicMs()
{
  // Started by the first call, so a single reading means little; the pipeline uses differences.
  static QElapsedTimer Timer = [] {
    QElapsedTimer T;
    T.start();
    return T;
  }();
  return Timer.elapsed();
}

std::mutex GStepsLock;
THtmlPipelineSteps GSteps;

// Works on a copy taken under the lock, so a later SetHtmlPipelineSteps does not change a
// preparation already under way. Empty members are filled in the copy, and GSteps keeps them
// empty.
THtmlPipelineSteps CurrentSteps()
{
  THtmlPipelineSteps S;
  {
    std::lock_guard Guard(GStepsLock);
    S = GSteps;
  }
  if (!S.Strict)
    S.Strict = [](const QString& AHtml, const THtmlViewerPrepareOptions& AOptions, THtmlViewerJavaScriptResult& AResult) {
      if (AOptions.ContentProfile == hvcpGeneric) return PrepareGenericHtml(AHtml, AOptions, AResult);
      return PrepareMailHtml(AHtml, TMailViewerMessageDto(), AOptions, AResult);
    };
  if (!S.Lenient)
    S.Lenient = [](const QString& AHtml, const THtmlViewerPrepareOptions& AOptions) {
      if (AOptions.ContentProfile == hvcpGeneric) return PrepareGenericHtmlLenient(AHtml, true);
      return PrepareMailHtmlLenient(AHtml, TMailViewerMessageDto());
    };
  // Stored as a plain function pointer: PrepareHtmlDocument recognises its own layout step by that
  // pointer, and a lambda around it would lose the reuse of the filter's tree.
  if (!S.Layout) S.Layout = &BuildLayoutAndDiscoverResources;
  if (!S.ClockMs) S.ClockMs = &MonotonicMs;
  return S;
}

}  // namespace

void SetHtmlPipelineSteps(THtmlPipelineSteps ASteps)
{
  std::lock_guard Guard(GStepsLock);
  GSteps = std::move(ASteps);
}

bool IsCodePageSensitiveError(const QString& AMessage)
{
  // The last test catches other wordings: "No mapping for the Unicode character exists in the
  // target multi-byte code page" holds neither fixed phrase, but has both "unicode" and "code
  // page".
  const QString M = AMessage.toLower();
  return M.contains(u"multibyte-zielcodeseite") || M.contains(u"multibyte target code page") ||
         (M.contains(u"unicode") && M.contains(u"code page"));
}

QString BuildFallbackHtmlDocument(const QString& AHtml) { return BuildFallbackTextDocument(AHtml); }

namespace {

// The key after the text's digest: what the options make of it.
QString PreparedDocumentKeyTail(const THtmlViewerPrepareOptions& AOptions)
{
  // The base URL and the script data root enter as digests, so a "|" or "=" inside them cannot be
  // mistaken for the key's own separators.
  const QString Width = Rounded(AOptions.ViewportWidth), Height = Rounded(AOptions.ViewportHeight);
  return QStringLiteral("|profile=") + QString::number(AOptions.ContentProfile == hvcpGeneric ? 1 : 0) + QStringLiteral("|viewport=") + Width +
         u'x' + Height + QStringLiteral("|dev=") + Rounded(ResolveDeviceWidth(AOptions.ViewportWidth)) + u'x' +
         Rounded(ResolveDeviceHeight(AOptions.ViewportHeight)) + QStringLiteral("|base=") + HtmlMd5Hex(AOptions.BaseUrl) +
         QStringLiteral("|js=") + QString::number(AOptions.EnableJavaScriptEngine ? 1 : 0) + u':' +
         QString::number(int(AOptions.JavaScriptEngine)) + u':' + QString::number(AOptions.JavaScriptDelayMs) + QStringLiteral("|jsroot=") +
         HtmlMd5Hex(AOptions.JavaScriptUserDataRoot);
}

// An MD5 digest is 16 bytes, two hex digits each.
constexpr qsizetype kDigestLength = 32;

// True when no stored document can have the key of AHtml with ATail: every entry's key starts with
// the digest of its source, and equal UTF-8 bytes (lone surrogates written as "?") need texts of
// equal length. The lookup then misses, and the text's digest is only needed for the store.
bool SureMissPreparedDocument(const QString& AHtml, const QString& ATail)
{
  // AHtml must be the sanitised text, as SourceHtml is. False means only that a hit is possible:
  // another text of the same length and options costs an early digest, nothing more. An entry
  // stored after this check is met again in StorePreparedDocument.
  TPreparedCache& C = Cache();
  std::lock_guard Guard(C.Lock);
  for (auto It = C.Entries.constBegin(); It != C.Entries.constEnd(); ++It)
    if (It.value().SourceHtml.size() == AHtml.size() && QStringView(It.key()).mid(kDigestLength) == ATail) return false;
  return true;
}

}  // namespace

QString BuildPreparedDocumentCacheKey(const QString& AHtml, const THtmlViewerPrepareOptions& AOptions)
{
  return HtmlMd5Hex(AHtml) + PreparedDocumentKeyTail(AOptions);
}

bool PreparedDocumentCacheContains(const QString& AKey)
{
  TPreparedCache& C = Cache();
  std::lock_guard Guard(C.Lock);
  return C.Entries.contains(AKey);
}

int PreparedDocumentCacheSize()
{
  TPreparedCache& C = Cache();
  std::lock_guard Guard(C.Lock);
  return int(C.Entries.size());
}

void ClearPreparedDocumentCache()
{
  TPreparedCache& C = Cache();
  std::lock_guard Guard(C.Lock);
  C.Entries.clear();
  C.Order.clear();
}

namespace {

// ATree, when not null, is the filter's stand-in for ParseHtmlTree(APreparedHtml); ASheet the sheet
// the filter resolved its styles with.
void LayoutAndDiscoverResources(const QString& APreparedHtml, std::unique_ptr<THtmlNode> ATree, std::unique_ptr<THtmlCssStylesheet> ASheet,
                                float AViewportWidth, const QString& ABaseUrl, QList<THtmlLayoutBlock>& ABlocks,
                                QList<THtmlBrowserPreloadHint>& AHints, const THtmlViewerPrepareCancelQuery& AShouldCancel)
{
  // Emptied before the first check, so results of an earlier attempt do not survive a throw; the
  // pipeline passes the same lists on its retries.
  ABlocks.clear();
  AHints.clear();
  CheckHtmlPreparationCancelled(AShouldCancel);
  if (APreparedHtml.size() >= kParallelHintScanMinLength) {
    THintScanTask Task(APreparedHtml, ABaseUrl, AShouldCancel);
    QThreadPool::globalInstance()->start(&Task);
    try {
      ABlocks = *BuildCachedHtmlLayout(APreparedHtml, AViewportWidth, 0, QString(), std::move(ATree), std::move(ASheet));
    } catch (...) {
      // The pool holds a pointer to the local Task, so the scan must have ended before unwinding
      // destroys it.
      FinishHintScan(Task);
      throw;
    }
    FinishHintScan(Task);
    // Comes before the results are read: a cancelled scan has neither error nor hints and would
    // pass for a page without references.
    CheckHtmlPreparationCancelled(AShouldCancel);
    // The original message stays inside the new one, so a code-page error from the scan is still
    // recognised by its wording and starts the fallback ladder.
    if (!Task.Error.isEmpty())
      throw EHtmlPreparationError(QStringLiteral("parallel resource scan failed: ") + Task.Error);
    AHints = QList<THtmlBrowserPreloadHint>(Task.Hints.begin(), Task.Hints.end());
    return;
  }
  ABlocks = *BuildCachedHtmlLayout(APreparedHtml, AViewportWidth, 0, QString(), std::move(ATree), std::move(ASheet));
  CheckHtmlPreparationCancelled(AShouldCancel);
  const std::vector<THtmlBrowserPreloadHint> Hints = DiscoverPreloadHints(APreparedHtml, ABaseUrl);
  AHints = QList<THtmlBrowserPreloadHint>(Hints.begin(), Hints.end());
  CheckHtmlPreparationCancelled(AShouldCancel);
}

}  // namespace

void BuildLayoutAndDiscoverResources(const QString& APreparedHtml, float AViewportWidth, const QString& ABaseUrl,
                                     QList<THtmlLayoutBlock>& ABlocks, QList<THtmlBrowserPreloadHint>& AHints,
                                     const THtmlViewerPrepareCancelQuery& AShouldCancel)
{
  // Without a tree and sheet from the filter, the layout has the text alone to work from.
  LayoutAndDiscoverResources(APreparedHtml, nullptr, nullptr, AViewportWidth, ABaseUrl, ABlocks, AHints, AShouldCancel);
}

THtmlPreparedDocument PrepareHtmlDocument(const QString& AHtml, const THtmlViewerPrepareOptions& AOptions,
                                          const THtmlViewerPrepareCancelQuery& AShouldCancel)
{
  CheckHtmlPreparationCancelled(AShouldCancel);
  // Done ahead of the digest and the length comparison, so that the key and the stored SourceHtml
  // describe the same text.
  const QString Html = SanitizeUtf16Text(AHtml);
  CheckHtmlPreparationCancelled(AShouldCancel);
  const QString Tail = PreparedDocumentKeyTail(AOptions);
  // On a sure miss the text's digest runs beside the preparation and is joined for the store.
  std::optional<THtmlMd5Task> Digest;
  QString Key;
  THtmlPreparedDocument D;
  if (Html.size() >= kHtmlMd5TaskMinLength && SureMissPreparedDocument(Html, Tail)) {
    Digest.emplace(Html);
  } else {
    // Short texts and possible hits need the full key now, before the lookup.
    Key = HtmlMd5Hex(Html) + Tail;
    if (TryGetCachedPreparedDocument(Key, D)) {
      ComponentLog(kLog, QStringLiteral("prepared-document cache hit key=") + Key.left(12));
      return D;
    }
  }
  CheckHtmlPreparationCancelled(AShouldCancel);
  const THtmlPipelineSteps Steps = CurrentSteps();
  D.SourceHtml = Html;
  D.ViewportWidth = AOptions.ViewportWidth;
  const int64_t TotalStart = Steps.ClockMs();
  const int64_t PrepareStart = TotalStart;

  bool LenientUsed = false;
  try {
    THtmlViewerJavaScriptResult Script;
    D.PreparedHtml = Steps.Strict(D.SourceHtml, AOptions, Script);
    D.JavaScriptApplied = Script.Applied;
    D.JavaScriptEngineName = Script.EngineName;
    D.JavaScriptDiagnostic = Script.DiagnosticText;
  } catch (const EHtmlPreparationCancelled&) {
    // This handler must precede the general one, which would also catch the cancellation and judge
    // it by its message.
    throw;
  } catch (const std::exception& E) {
    if (!IsCodePageSensitiveError(MessageOf(E))) throw;
    ComponentLog(kLog, QStringLiteral("pipeline prepare hit codepage-sensitive path, retrying lenient prepare"));
    // An exception thrown here leaves the function, as the handlers of this try block do not cover
    // each other.
    D.PreparedHtml = Steps.Lenient(D.SourceHtml, AOptions);
    D.JavaScriptApplied = false;
    D.JavaScriptEngineName.clear();
    D.JavaScriptDiagnostic = QStringLiteral("prepare fallback after JS path: ") + MessageOf(E);
    // Remembered for the layout: a code-page error there then goes straight to plain text instead
    // of repeating the lenient step.
    LenientUsed = true;
  }
  // The preparation steps are not given the cancel query, so a cancel during them takes effect
  // here.
  CheckHtmlPreparationCancelled(AShouldCancel);
  // The own layout step takes the filter's tree in place of parsing the filtered text again.
  using TLayoutStep = void (*)(const QString&, float, const QString&, QList<THtmlLayoutBlock>&, QList<THtmlBrowserPreloadHint>&,
                               const THtmlViewerPrepareCancelQuery&);
  // Null when the step is another kind of callable. A replaced layout step gets just the filtered
  // text, since its signature has no place for a tree.
  const TLayoutStep* Step = Steps.Layout.target<TLayoutStep>();
  std::unique_ptr<THtmlNode> FilteredTree;
  std::unique_ptr<THtmlCssStylesheet> FilteredSheet;
  if (Step && *Step == &BuildLayoutAndDiscoverResources) {
    THtmlFilteredDocument Filtered = ApplyViewportVisibilityFilterWithTree(D.PreparedHtml, D.ViewportWidth);
    D.PreparedHtml = std::move(Filtered.Html);
    FilteredTree = std::move(Filtered.Tree);
    FilteredSheet = std::move(Filtered.Sheet);
  } else {
    D.PreparedHtml = ApplyViewportVisibilityFilter(D.PreparedHtml, D.ViewportWidth);
  }
  CheckHtmlPreparationCancelled(AShouldCancel);
  D.PrepareElapsedMs = Steps.ClockMs() - PrepareStart;

  int64_t LayoutStart = Steps.ClockMs();
  // Does no layout itself. Leaving Blocks empty sends control into the zero-block branch further
  // down, which lays out the plain text.
  const auto PlainFallback = [&] {
    ComponentLog(kLog, QStringLiteral("pipeline fell back to plain HTML document after codepage-sensitive prepare/layout failure"));
    D.PreparedHtml = BuildFallbackHtmlDocument(D.SourceHtml);
    D.UsedFallback = true;
    D.Blocks.clear();
    D.PreloadHints.clear();
  };
  // The first call moves the tree out and leaves FilteredTree null. A retry therefore goes through
  // Steps.Layout with the new text, not with a tree built from the old one.
  const auto Layout = [&] {
    if (FilteredTree)
      LayoutAndDiscoverResources(D.PreparedHtml, std::move(FilteredTree), std::move(FilteredSheet), AOptions.ViewportWidth, AOptions.BaseUrl, D.Blocks,
                                 D.PreloadHints, AShouldCancel);
    else
      Steps.Layout(D.PreparedHtml, AOptions.ViewportWidth, AOptions.BaseUrl, D.Blocks, D.PreloadHints, AShouldCancel);
  };
  try {
    Layout();
  } catch (const EHtmlPreparationCancelled&) {
    throw;
  } catch (const std::exception& E) {
    if (!IsCodePageSensitiveError(MessageOf(E))) throw;
    if (LenientUsed) {
      PlainFallback();
    } else {
      ComponentLog(kLog, QStringLiteral("pipeline layout hit codepage-sensitive path, rebuilding from lenient prepare"));
      // The lenient text is new, so it has to pass the visibility filter again before its layout.
      D.PreparedHtml = ApplyViewportVisibilityFilter(Steps.Lenient(D.SourceHtml, AOptions), D.ViewportWidth);
      try {
        Layout();
      } catch (const EHtmlPreparationCancelled&) {
        throw;
      } catch (const std::exception& E2) {
        if (!IsCodePageSensitiveError(MessageOf(E2))) throw;
        PlainFallback();
      }
    }
  }
  CheckHtmlPreparationCancelled(AShouldCancel);
  // Includes a lenient rebuild and its second layout attempt, if the first failed.
  D.LayoutElapsedMs = Steps.ClockMs() - LayoutStart;
  // Reached by a layout that found nothing and by PlainFallback alike.
  if (D.Blocks.isEmpty()) {
    ComponentLog(kLog, QStringLiteral("pipeline produced 0 blocks, switching to fallback document"));
    D.PreparedHtml = BuildFallbackHtmlDocument(D.SourceHtml);
    D.UsedFallback = true;
    LayoutStart = Steps.ClockMs();
    // The last rung: an error here goes to the caller, and a result that still has no blocks is
    // accepted and stored.
    Layout();
    // Added to the earlier attempts: 40 ms before and 5 ms here give 45.
    D.LayoutElapsedMs += Steps.ClockMs() - LayoutStart;
  }
  // Counted from after the cache lookup, so sanitising and lookup are not part of it.
  D.TotalElapsedMs = Steps.ClockMs() - TotalStart;
  CheckHtmlPreparationCancelled(AShouldCancel);
  // On the sure-miss path Key is still empty until here; storing without this step would file
  // every such document under one empty key.
  if (Digest) Key = Digest->Take() + Tail;
  StorePreparedDocument(Key, D);
  return D;
}
