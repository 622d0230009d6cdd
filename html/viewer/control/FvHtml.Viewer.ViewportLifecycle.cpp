// The document lifecycle of the viewport: the phases and their runner, the fast first pass
// decision, the scene build through the process-wide scene cache with its error fallback, and
// the deferred refinement (fast pass on a later turn, exact pass on the 75 ms timer).
#include "html/dom/FvHtml.RegexPool.h"

#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ItemGeometry.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.Lifecycle.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"
#include "html/scene/FvHtml.Scene.NestedScene.h"
#include "html/scene/FvHtml.Scene.Prepare.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Clock.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/images/FvHtml.Viewer.DocumentPreloads.h"
#include "html/viewer/images/FvHtml.Viewer.SharedState.h"
#include "html/viewer/paint/FvHtml.Viewer.DirtyFlags.h"
#include "html/viewer/paint/FvHtml.Viewer.LayerPainter.h"
#include "html/viewer/paint/FvHtml.Viewer.PaintStructures.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr THtmlDocumentDirtyFlags kRelayoutDirty =
    THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfLayout) | HtmlDirtyFlag(hddfPrePaint) | HtmlDirtyFlag(hddfPaint));

const QString& LogCategory()
{
  static const QString Category = QStringLiteral("MAILHTML");
  return Category;
}

QString BoolText(bool AValue) { return AValue ? QStringLiteral("True") : QStringLiteral("False"); }

void RemoveDirty(THtmlViewerSceneState& AState, THtmlDocumentDirtyFlag AFlag)
{
  AState.DocumentDirtyFlags = THtmlDocumentDirtyFlags(AState.DocumentDirtyFlags & ~HtmlDirtyFlag(AFlag));
}

bool IsDirty(const THtmlViewerSceneState& AState, THtmlDocumentDirtyFlag AFlag)
{
  return (AState.DocumentDirtyFlags & HtmlDirtyFlag(AFlag)) != 0;
}

// Stable: stacking layer, then z-index, then the build order.
void SortSceneItemsForPaint(QList<THtmlPaintItem>& AItems)
{
  QList<int32_t> Order;
  Order.reserve(AItems.size());
  for (int32_t I = 0; I < int32_t(AItems.size()); ++I) Order.append(I);
  SortByPaintOrder(AItems, Order);
  bool Changed = false;
  for (int32_t I = 0; I < int32_t(Order.size()) && !Changed; ++I) Changed = Order[I] != I;
  if (!Changed) return;
  QList<THtmlPaintItem> Sorted;
  Sorted.reserve(AItems.size());
  for (const int32_t Index : Order) Sorted.append(AItems[Index]);
  AItems = std::move(Sorted);
}

}  // namespace

// ---- Runner ----

void THtmlViewerViewport::RunDocumentLifecycle(bool AFast)
{
  if (FDestroying || FScene.Html.trimmed().isEmpty()) return;
  RunPreloadScanPhase();

  if (IsDirty(FScene, hddfStyle)) {
    SetPhase(hdlpStyle);
    // Style work happens inside the layout.
    RemoveDirty(FScene, hddfStyle);
  }

  QElapsedTimer Watch;
  int64_t LayoutMs = 0, PrePaintMs = 0, PaintMs = 0, CompositeMs = 0;
  Watch.start();
  RunLayoutPhase(AFast);
  LayoutMs = Watch.restart();
  RunPrePaintPhase();
  PrePaintMs = Watch.restart();
  RunPaintPhase();
  PaintMs = Watch.restart();
  RunCompositePhase();
  CompositeMs = Watch.elapsed();
  FLastLoadTrace += QStringLiteral(" phases(layout=%1ms prepaint=%2ms paint=%3ms composite=%4ms)")
                        .arg(LayoutMs)
                        .arg(PrePaintMs)
                        .arg(PaintMs)
                        .arg(CompositeMs);
}

void THtmlViewerViewport::RunPreloadScanPhase()
{
  if (FScene.LifecyclePhase >= hdlpPreloadScan || FDocumentPreloadsCompleted) return;
  SetPhase(hdlpPreloadScan);
  QueueDocumentPreloads();
}

void THtmlViewerViewport::QueueDocumentPreloads()
{
  if (FDocumentPreloadsQueued || FDocumentPreloadsCompleted) return;
  if (FDocumentPreloadHints.empty() || FCaptureSnapshotMode || FSuspendAsyncRefresh) {
    // Asked again when the lifecycle starts over from an earlier phase.
    FDocumentPreloadsQueued = false;
    FDocumentPreloadsCompleted = FDocumentPreloadHints.empty();
    return;
  }
  // The completion finds this viewport by its serial and these hints by their round: a viewport
  // built later at the same address, or the next document, is left alone. An edit applied in
  // place keeps the document and its hints, so its preloads still complete.
  const uint64_t Serial = FSerial;
  const uint32_t Round = FDocumentPreloadRound;
  // A document from the network names itself as the requester: the loader then reads no file.
  const QString Requester = DocumentBaseIsRemote() ? FDocumentRemoteBase : FDocumentBaseUrl;
  FDocumentPreloadsQueued =
      StartDocumentPreloads(Serial, FDocumentPreloadHints, FAllowRemoteImages, Requester, [Serial, Round] {
        THtmlViewerViewport* V = LiveViewportBySerial(Serial);
        if (!V || V->FDestroying || V->FDocumentPreloadRound != Round) return;
        V->FDocumentPreloadsQueued = false;
        V->FDocumentPreloadsCompleted = true;
      });
}

void THtmlViewerViewport::RunLayoutPhase(bool AFast)
{
  if (!IsDirty(FScene, hddfLayout)) return;
  SetPhase(hdlpLayout);
  {
    THtmlNestingContextScope Context(FEmbeddedStylesText, DocumentViewportWidth(), this);
    FLastLayoutUsedPartialUpdate = TryApplyPartialLayoutUpdate(AFast);
    if (!FLastLayoutUsedPartialUpdate) {
      BuildScene(AFast);
      // The flags and kept signatures named fragments of the old scene: the pre-paint phase
      // rebuilds everything.
      ClearFragmentDirtyFlags(FScene);
      FScene.ReusedRootSignatures.clear();
      FScene.ReusedTokenSignatures.clear();
    }
  }
  if (FScene.LifecyclePhase == hdlpIdle) return;
  SettleScrollBarStrip(AFast);
  if (FScene.LifecyclePhase == hdlpIdle) return;
  RemoveDirty(FScene, hddfLayout);
  AddDocumentDirtyFlags(kHtmlAllPaintDirtyFlags);
}

namespace {

// Content may be tall beside the bar and still fit without it: both widths hold. A load decides
// from the full width, so a short page laid out beside the bar (after an edit, a resize) tries
// the full width again. A page over twice the view cannot fit at a width only a strip wider.
bool ShortPageBesideBar(int AStrip, Qt::ScrollBarPolicy APolicy, int AContentHeight, int AViewHeight)
{
  return AStrip != 0 && APolicy == Qt::ScrollBarAsNeeded && AContentHeight <= 2 * AViewHeight;
}

}  // namespace

// Whether the bar shows is known only after a layout, and the bar takes its strip from the
// layout width: lay out once more when it comes or goes. Content taller at the full width than
// beside the bar would switch for ever; it keeps the strip for its document and control size.
void THtmlViewerViewport::SettleScrollBarStrip(bool AFast)
{
  if (FImageState.BuildSceneBusy || FDestroying) return;
  const int Extent = VerticalScrollBarExtent();
  // Tried at the full width first, it settles as a fresh load of it would. The scene beside the
  // bar is kept: when the bar stays, it is the one a build at that width would give.
  struct TStripScene {
    THtmlViewerSceneState Scene;
    float ContentHeight = 0;
    QSize CanvasSize;
    TEditDamage Damage;
    QString SceneKey;
    bool UsedPartialUpdate = false;
    int Strip = 0;
  };
  std::optional<TStripScene> Beside;
  const bool Short =
      ShortPageBesideBar(ScrollBarStrip(), verticalScrollBarPolicy(), ScrollContentHeight(), viewport()->height());
  // Text added at a block's end of a document too tall at the full width leaves it too tall: a
  // load would come back beside the bar, so the full width need not be tried. Nor when this
  // very document was just found too tall there (an edit brought the bar from the full width).
  const bool AppendedToTall = FLastLayoutUsedPartialUpdate && FEditUpdate.TextUpdateActive &&
                              FEditUpdate.AppendsAtBlockEnd && FullWidthKnownTall(FDocumentGeneration - 1);
  const bool FoundTall = FBarCameAfterEdit && FullWidthKnownTall(FDocumentGeneration);
  if (Short && ScrollBarStrip() == Extent && (AppendedToTall || FoundTall)) {
    FFullWidthTallGeneration = FDocumentGeneration;
    if (!ScrollBarWanted()) {
      // Fits beside the bar: held there, as the load's narrow layout would leave it.
      FScrollBarHeldGeneration = FDocumentGeneration;
      FScrollBarHeldSize = size();
    }
    return;
  }
  if (Short) {
    Beside = TStripScene{FScene, FSceneContentHeight, FCanvas ? FCanvas->size() : QSize(), FEditDamage,
                         FLastSceneKey, FLastLayoutUsedPartialUpdate, ScrollBarStrip()};
    FScrollBarStrip.store(0, std::memory_order_relaxed);
    BuildSceneAfterStripChange(AFast, "short page tried at the full width");
    if (FScene.LifecyclePhase == hdlpIdle) return;
    const bool Tall = ScrollBarWanted();
    FFullWidthTallGeneration = Tall ? FDocumentGeneration : -1;
    FFullWidthTallSize = size();
    FFullWidthTallImages = FImageState.LastBuiltImageGeneration;
  }
  const int Strip = ScrollBarStrip();
  const bool Held = FScrollBarHeldGeneration == FDocumentGeneration && FScrollBarHeldSize == size();
  const int Wanted = ScrollBarWanted() ? Extent : (Held ? Strip : 0);
  if (Wanted == Strip) return;
  FScrollBarStrip.store(Wanted, std::memory_order_relaxed);
  if (Beside && Beside->Strip == Wanted && FCanvas && Beside->CanvasSize.isValid()) {
    FScene = std::move(Beside->Scene);
    FSceneContentHeight = Beside->ContentHeight;
    FLastSceneKey = Beside->SceneKey;
    FLastLayoutUsedPartialUpdate = Beside->UsedPartialUpdate;
    SetCanvasSize(float(Beside->CanvasSize.width()), float(Beside->CanvasSize.height()));
    FEditDamage = Beside->Damage;
    InvalidateSelectionTokens();
  } else {
    BuildSceneAfterStripChange(AFast, Wanted != 0 ? "the bar came" : "the bar went");
  }
  if (FScene.LifecyclePhase == hdlpIdle || ScrollBarWanted() == (Wanted != 0)) return;
  FScrollBarHeldGeneration = FDocumentGeneration;
  FScrollBarHeldSize = size();
  if (Wanted != 0) return;  // fits beside the bar: the strip stays, the bar hides
  // Fitted beside the bar, too tall without it: back to the narrow scene (the cache holds it).
  FScrollBarStrip.store(Extent, std::memory_order_relaxed);
  BuildSceneAfterStripChange(AFast, "too tall without the bar");
}

std::function<float(float)> THtmlViewerViewport::StripChangeWidth() const
{
  // What SettleScrollBarStrip will decide once a scene of that height is shown, from values
  // taken now: the warm-up asks it on its own thread.
  const Qt::ScrollBarPolicy Policy = verticalScrollBarPolicy();
  const int Padding = int(std::lround(FContentPadding.top() + FContentPadding.bottom()));
  const int ViewHeight = viewport()->height(), Extent = VerticalScrollBarExtent(), Strip = ScrollBarStrip();
  const bool Held = FScrollBarHeldGeneration == FDocumentGeneration && FScrollBarHeldSize == size();
  const float Area = float(width() - FContentPadding.left() - FContentPadding.right());
  return [=](float AHeight) {
    const bool Wanted = Policy == Qt::ScrollBarAlwaysOn ||
                        (Policy == Qt::ScrollBarAsNeeded && std::max(1, int(std::ceil(AHeight))) + Padding > ViewHeight);
    const int Next = Wanted ? Extent : (Held ? Strip : 0);
    return Next == Strip ? 0.0f : std::max(kHtmlViewerMinDocumentWidth, Area - float(Next));
  };
}

void THtmlViewerViewport::SettleScrollBarStripAfterEdit(bool AGrows)
{
  if (FImageState.BuildSceneBusy || FDestroying) return;
  const int Extent = VerticalScrollBarExtent();
  // A short page goes back to the full width, where the layout phase settles it as a load would,
  // unless it was too tall there before an edit that cannot make it shorter.
  const bool Short =
      ShortPageBesideBar(ScrollBarStrip(), verticalScrollBarPolicy(), ScrollContentHeight(), viewport()->height());
  if (Short && AGrows && ScrollBarStrip() == Extent && FullWidthKnownTall(FDocumentGeneration - 1)) {
    // The strip stays; fitting beside the bar, it is held there as a load's narrow layout is.
    FFullWidthTallGeneration = FDocumentGeneration;
    if (!ScrollBarWanted()) {
      FScrollBarHeldGeneration = FDocumentGeneration;
      FScrollBarHeldSize = size();
    }
    return;
  }
  const int Wanted = !Short && ScrollBarWanted() ? Extent : 0;
  if (Wanted == ScrollBarStrip()) return;
  // The bar comes for a scene laid out at the full width: too tall there, which the layout
  // phase below need not find again.
  const bool Came = Wanted != 0 && ScrollBarStrip() == 0;
  if (Came) RememberFullWidthTall();
  FScrollBarStrip.store(Wanted, std::memory_order_relaxed);
  // The patched scene has no dirty fragments: the layout phase builds the whole scene anew.
  ++FStripSceneBuilds;
  FLastStripSceneBuildReason = Came    ? "the bar came after an edit"
                               : Short ? "short page tried at the full width after an edit"
                                       : "the bar went after an edit";
  AddDocumentDirtyFlags(kRelayoutDirty);
  struct TCameGuard {
    bool& Flag;
    ~TCameGuard() { Flag = false; }
  } Guard{FBarCameAfterEdit};
  FBarCameAfterEdit = Came;
  RunDocumentLifecycle(false);
}

bool THtmlViewerViewport::FullWidthKnownTall(int32_t AGeneration) const
{
  return !FPendingImageLayoutRefresh && FFullWidthTallGeneration >= 0 && FFullWidthTallGeneration == AGeneration &&
         FFullWidthTallSize == size() && FFullWidthTallImages == FImageState.LastBuiltImageGeneration;
}

void THtmlViewerViewport::RememberFullWidthTall()
{
  FFullWidthTallGeneration = FDocumentGeneration;
  FFullWidthTallSize = size();
  FFullWidthTallImages = FImageState.LastBuiltImageGeneration;
}

void THtmlViewerViewport::BuildSceneAfterStripChange(bool AFast, const char* AReason)
{
  ++FStripSceneBuilds;
  FLastStripSceneBuildReason = AReason;
  THtmlNestingContextScope Context(FEmbeddedStylesText, DocumentViewportWidth(), this);
  FLastLayoutUsedPartialUpdate = false;
  BuildScene(AFast);
  ClearFragmentDirtyFlags(FScene);
  FScene.ReusedRootSignatures.clear();
  FScene.ReusedTokenSignatures.clear();
}

void THtmlViewerViewport::RunPrePaintPhase()
{
  if (!IsDirty(FScene, hddfPrePaint)) return;
  QElapsedTimer Watch;
  Watch.start();
  SetPhase(hdlpPrePaint);
  if (CanUsePaintOnlyUpdate(FScene)) {
    PropagateFragmentDirtyFlags(FScene);
  } else {
    QElapsedTimer Step;
    Step.start();
    SortSceneItemsForPaint(FScene.Items);
    FLastPrepareItemsMs = Step.restart();
    BuildPaintLayers(FScene, false);
    FLastBuildPaintLayersMs = Step.elapsed();
  }
  RemoveDirty(FScene, hddfPrePaint);
  AddDocumentDirtyFlags(THtmlDocumentDirtyFlags(HtmlDirtyFlag(hddfPaint) | HtmlDirtyFlag(hddfComposite)));
  FLastPrePaintMs = Watch.elapsed();
}

void THtmlViewerViewport::RunPaintPhase()
{
  if (!IsDirty(FScene, hddfPaint)) return;
  SetPhase(hdlpPaint);
  if (CanUsePaintOnlyUpdate(FScene)) {
    PropagateFragmentDirtyFlags(FScene);
    THtmlLayerPainter Painter(FScene, *this);
    RefreshDirtyLayerBitmaps(
        FScene, [&Painter](int32_t ALayer) { return Painter.LayerUsesBitmap(ALayer); },
        [this, &Painter](int32_t ALayer) {
          THtmlNestingContextScope Context(FEmbeddedStylesText, DocumentViewportWidth(), this);
          Painter.RenderLayerBitmap(ALayer);
        });
  }
  RemoveDirty(FScene, hddfPaint);
  AddDocumentDirtyFlags(HtmlDirtyFlag(hddfComposite));
}

void THtmlViewerViewport::RunCompositePhase()
{
  if (IsDirty(FScene, hddfComposite)) {
    SetPhase(hdlpComposite);
    RepaintCanvas();
    RemoveDirty(FScene, hddfComposite);
    ClearFragmentDirtyFlags(FScene);
    ClearDerivedDirtyFlags(FScene);
    SetPhase(hdlpComplete);
  } else if (FScene.LifecyclePhase != hdlpIdle && FScene.LifecyclePhase != hdlpComplete) {
    ClearFragmentDirtyFlags(FScene);
    SetPhase(hdlpComplete);
  }
}

// ---- Fast pass decision and the scene cache ----

bool THtmlViewerViewport::ShouldUseFastFirstPass(const QString& AHtml, const QList<THtmlLayoutBlock>& ABlocks) const
{
  if (FEditable || FCaptureSnapshotMode || FSuspendAsyncRefresh) return false;
  if (AHtml.trimmed().isEmpty() || ABlocks.isEmpty()) return false;
  if (FPreferDeferredFirstPaint) return true;
  if (AHtml.size() >= 4096) return true;
  int Containers = 0, TableRows = 0, Nested = 0, Richness = 0;
  for (const THtmlLayoutBlock& Block : ABlocks) {
    if (Block.Kind == mlbContainer) ++Containers;
    if (Block.Kind == mlbTableRow) ++TableRows;
    if (!Block.NestedHtml.trimmed().isEmpty()) ++Nested;
    if (Block.CellItems.size() >= 3) ++Richness;
    if (!Block.BackgroundImageUrl.trimmed().isEmpty() || Block.HasShadow || Block.SectionKind == mlsHero ||
        Block.SectionKind == mlsCta || Block.SectionKind == mlsCard)
      ++Richness;
    if (Nested >= 2 || TableRows >= 8 || Containers >= 4 || Richness >= 6) return true;
  }
  return false;
}

std::vector<THtmlBrowserPreloadHint> THtmlViewerViewport::ImageRevisionHints(QList<QPair<QString, QString>>& AResolved) const
{
  // The hints are resolved against the document's base; the document's own keys and those of
  // the current items are what layout looks up, so a loaded image changes the revision (and the
  // scene key) and its size reaches the build.
  // A relative key is loaded under its resolved one; layout looks the document's own key up.
  std::vector<THtmlBrowserPreloadHint> Keys = FDocumentPreloadHints;
  const auto Add = [&](const QString& AKey) {
    if (AKey.isEmpty()) return;
    Keys.push_back(THtmlBrowserPreloadHint{AKey, hbpkImage, QString(), QString()});
    const QString Loaded = ResolveImageKey(AKey);
    if (Loaded == AKey) return;
    Keys.push_back(THtmlBrowserPreloadHint{Loaded, hbpkImage, QString(), QString()});
    AResolved.append({ImageCacheKey(AKey), ImageCacheKey(Loaded)});
  };
  for (const THtmlBrowserPreloadHint& Hint : FDocumentImageKeys) Add(Hint.Url);
  for (const THtmlPaintItem& Item : FScene.Items) {
    Add(Item.ImageKey);
    Add(Item.BackgroundImageKey);
  }
  return Keys;
}

int64_t THtmlViewerViewport::CollectImageRevision(THtmlImageNaturalSizes* ASizes) const
{
  QList<QPair<QString, QString>> Resolved;  // own key, loaded key
  const std::vector<THtmlBrowserPreloadHint> Keys = ImageRevisionHints(Resolved);
  THtmlImageNaturalSizes Local;
  THtmlImageNaturalSizes& Sizes = ASizes ? *ASizes : Local;
  const int64_t Revision = CollectPreloadImageSizes(Keys, FAllowRemoteImages, Sizes);
  for (const auto& [Own, Loaded] : Resolved) {
    const auto It = Sizes.constFind(Loaded);
    if (It != Sizes.constEnd() && !Sizes.contains(Own)) Sizes.insert(Own, *It);
  }
  return Revision;
}

QString THtmlViewerViewport::SceneKeyFor(float AWidth, int64_t ARevision, bool AFast) const
{
  return BuildImageSceneCacheKey(FScene.Html, AWidth, FAllowRemoteImages, ARevision, AFast);
}

bool THtmlViewerViewport::IsExactSceneCached() const
{
  return DocumentSceneCached(SceneKeyFor(DocumentViewportWidth(), CollectImageRevision(nullptr), false));
}

void THtmlViewerViewport::InvalidateSelectionTokens() { FSelectionTokensValid = false; }

// ---- Scene build ----

void THtmlViewerViewport::BuildScene(bool AFast)
{
  // A scene built anew may differ anywhere.
  AddEditDamage(QRectF(), true);
  if (FImageState.BuildSceneBusy) {
    FBuildScenePending = true;
    return;
  }
  if (!AFast) FLoadingText.clear();
  FImageState.BuildSceneBusy = true;
  struct TBusyGuard {
    THtmlViewerViewport* V;
    ~TBusyGuard()
    {
      V->FFastLayoutPassActive = false;
      V->FImageState.BuildSceneBusy = false;
    }
  } Guard{this};
  PlaceHiddenViewport();
  EnsureCanvas();
  do {
    FBuildScenePending = false;
    InvalidateSelectionTokens();
    const float Width = DocumentViewportWidth();
    // A document loaded from inside this build (a handler, a nested call) makes its result stale.
    const int32_t Generation = FDocumentGeneration;
    try {
      const bool FastPass = AFast && ShouldUseFastFirstPass(FScene.Html, FScene.Blocks);
      FFastLayoutPassActive = FastPass;
      THtmlImageNaturalSizes Sizes;
      const int64_t Revision = CollectImageRevision(&Sizes);
      FImageState.ActiveBuildImageGeneration = Revision;
      THtmlThreadImageScope ImageScope(&Sizes, true, Revision, &FImageState);
      const QString Key = SceneKeyFor(Width, Revision, FastPass);
      const QString ShownKey = FLastSceneKey;
      FLastSceneKey = Key;

      float Height = 0;
      if (THtmlSceneCacheEntryRef Hit = FindDocumentScene(Key, true)) {
        FScene.LayoutKernel = Hit->LayoutKernel;
        Height = FastPass ? Hit->Height : ExtendContentHeight(Hit->Height, Hit->Items, this);
        FScene.Items = Hit->Items;
        ComponentLog(LogCategory(), QStringLiteral("scene-cache hit key=%1 items=%2").arg(Key.left(18)).arg(FScene.Items.size()));
      } else {
        QElapsedTimer Total;
        Total.start();
        auto Entry = std::make_shared<THtmlSceneCacheEntry>();
        THtmlLayoutKernel KernelBefore;
        {
          THtmlNestingContextScope Context(FEmbeddedStylesText, Width, this);
          if (!FastPass && FSceneUsesDeferredContentPlaceholders) ReleaseFastScene(ShownKey);
          if (FSceneBuildHook) FSceneBuildHook(FastPass);
          if (Generation != FDocumentGeneration) {
            ComponentLog(LogCategory(), QStringLiteral("scene-build dropped: document replaced during the build"));
            FFastLayoutPassActive = false;
            continue;
          }
          KernelBefore = FScene.LayoutKernel;
          ComponentLog(LogCategory(), QStringLiteral("scene-build kernel start width=%1 blocks=%2 fast=%3")
                                          .arg(double(Width), 0, 'f', 2)
                                          .arg(FScene.Blocks.size())
                                          .arg(BoolText(AFast)));
          QElapsedTimer Step;
          Step.start();
          RebuildLayoutKernel(FScene, Width);
          FLastSceneKernelMs = Step.restart();
          ComponentLog(LogCategory(), QStringLiteral("scene-build kernel done fragments=%1").arg(FScene.LayoutKernel.Fragments.size()));
          ComponentLog(LogCategory(), QStringLiteral("scene-build items start"));
          Height = BuildSceneItems(FScene.Blocks, Width, true, this, FScene.LayoutKernel, Entry->Items);
          FLastSceneItemsMs = Step.elapsed();
          ComponentLog(LogCategory(), QStringLiteral("scene-build items done items=%1 height=%2")
                                          .arg(Entry->Items.size())
                                          .arg(double(Height), 0, 'f', 2));
          if (!FastPass) Height = ExtendContentHeight(Height, Entry->Items, this);
        }
        if (Generation != FDocumentGeneration) {
          ComponentLog(LogCategory(), QStringLiteral("scene-build dropped: document replaced during the build"));
          FScene.LayoutKernel = KernelBefore;
          FFastLayoutPassActive = false;
          continue;
        }
        Entry->LayoutKernel = FScene.LayoutKernel;
        Entry->Height = Height;
        FScene.Items = Entry->Items;
        StoreDocumentScene(Key, Entry, false);
        ComponentLog(LogCategory(), QStringLiteral("scene-cache miss key=%1 items=%2 render_ms=%3")
                                        .arg(Key.left(18))
                                        .arg(FScene.Items.size())
                                        .arg(Total.elapsed()));
      }
      FSceneContentHeight = Height;
      SetCanvasSize(Width, EditableContentHeight(Height));
      FImageState.LastBuiltImageGeneration = Revision;
      FPendingImageLayoutRefresh = false;
      FSceneUsesDeferredContentPlaceholders = FastPass;
    } catch (const Exception& E) {
      ShowSceneBuildError(QStringLiteral("BuildScene"), E.ClassName(), E.Message());
    }
    FFastLayoutPassActive = false;
  } while (FBuildScenePending && !FDestroying);
}

// The exact scene takes the place of the fast pass's, which is never shown again: held through
// the build, it would keep two scenes of a large page at the peak. A failed build shows the
// error text without items either.
void THtmlViewerViewport::ReleaseFastScene(const QString& AShownKey)
{
  if (FScene.Items.isEmpty() || ExactSceneKeyFor(AShownKey).isEmpty()) return;
  InvalidateSelectionTokens();
  FScene.Items.clear();
  ClearPaintStructures(FScene);
  DropDocumentScene(AShownKey);
}

void THtmlViewerViewport::ShowSceneBuildError(const QString& AContext, const char* AClassName, const QString& AMessage)
{
  ComponentLog(LogCategory(), QStringLiteral("%1 exception: %2: %3").arg(AContext, QString::fromLatin1(AClassName), AMessage));
  FLoadingText = QString::fromUtf8(kHtmlViewerBuildErrorText);
  InvalidateSelectionTokens();
  FScene.Items.clear();
  FScene.LayoutKernel = THtmlLayoutKernel();
  ClearPaintStructures(FScene);
  FSceneUsesDeferredContentPlaceholders = false;
  FPendingImageLayoutRefresh = false;
  ResetLifecycle();
  FDocumentPreloadHints.clear();
  FDocumentPreloadsCompleted = true;
  EnsureCanvas();
  SetCanvasSize(std::max(1.0f, DocumentViewportWidth()), EditableContentHeight(80));
  RepaintCanvas();
}

// ---- Deferred refinement ----

void THtmlViewerViewport::ScheduleDeferredRefine()
{
  if (FDeferredRefineQueued || !FSceneUsesDeferredContentPlaceholders) return;
  FDeferredRefineQueued = true;
  const int32_t Generation = FDocumentGeneration;
  const bool ExactSceneCached = IsExactSceneCached();
  // QPointer: a viewport destroyed meanwhile (or a new one at the same address) is never touched.
  RunOnViewerUiThread(
      [Self = QPointer<THtmlViewerViewport>(this), Generation, ExactSceneCached] {
        if (!Self || !IsLiveViewport(Self.data())) return;
        Self->DeferredRefineStep(Generation, ExactSceneCached);
      },
      true);
}

void THtmlViewerViewport::DeferredRefineStep(int32_t AGeneration, bool AExactSceneCached)
{
  // Not queued any more: a relayout of the same document already ran the exact pass.
  if (FDestroying || AGeneration != FDocumentGeneration || !FDeferredRefineQueued) return;
  FDeferredRefineQueued = false;
  FLoadingText.clear();
  AddDocumentDirtyFlags(kRelayoutDirty);
  // Without the fast pass this later turn builds the exact scene, on the same inputs (the
  // images the load asked for meanwhile included) as the exact pass after a fast one.
  if (AExactSceneCached || FSkipFastFirstPass) {
    RunDocumentLifecycle(false);
    if (FAllowRemoteImages) QueueDocumentImageLoads();
    return;
  }
  RunDocumentLifecycle(true);
  if (FAllowRemoteImages) QueueDocumentImageLoads();
  if (!FDeferredExactRefineQueued) {
    FDeferredExactRefineQueued = true;
    FDeferredExactRefineGeneration = AGeneration;
    FDeferredExactRefineTimer->Start();
  }
}

void THtmlViewerViewport::DeferredExactRefineTimerFired()
{
  FDeferredExactRefineTimer->Stop();
  if (!FDeferredExactRefineQueued) return;
  FDeferredExactRefineQueued = false;
  if (FDestroying || FDeferredExactRefineGeneration != FDocumentGeneration) return;
  AddDocumentDirtyFlags(kRelayoutDirty);
  RunDocumentLifecycle(false);
  if (FAllowRemoteImages) QueueDocumentImageLoads();
}

// ---- Image refresh ----

void THtmlViewerViewport::ImageLayoutRefreshTimerTick()
{
  FImageLayoutRefreshTimer->Stop();
  if (FDestroying || !FPendingImageLayoutRefresh) return;
  if (FImageState.BuildSceneBusy) {
    FImageLayoutRefreshTimer->Start();
    return;
  }
  StartImageSceneWarm();
}

void THtmlViewerViewport::StartImageSceneWarm()
{
  if (FDestroying || FImageState.BuildSceneBusy || FShowDocumentSkeleton || FSuspendAsyncRefresh || FImageSceneWarm ||
      !FPendingImageLayoutRefresh || FScene.Html.trimmed().isEmpty())
    return;
  QList<QPair<QString, QString>> Resolved;
  std::vector<THtmlBrowserPreloadHint> Hints = ImageRevisionHints(Resolved);
  // The warm-up's scene knows an image only under the key it was loaded with, so a document whose
  // relative images resolve against its base is laid out here; so is one without blocks.
  if (!Resolved.isEmpty() || FScene.Blocks.isEmpty()) {
    AddDocumentDirtyFlags(kRelayoutDirty);
    RunDocumentLifecycle(false);
    return;
  }
  // The scene is built off the UI thread into the scene cache; the completion adopts it.
  THtmlSceneWarmRequest Request;
  Request.Html = FScene.Html;
  Request.Blocks = FScene.Blocks;
  Request.PreloadHints = std::move(Hints);
  Request.Width = DocumentViewportWidth();
  Request.AllowRemoteImages = FAllowRemoteImages;
  Request.NextWidth = StripChangeWidth();
  FImageSceneWarm = std::make_unique<THtmlSceneWarmup>();
  const THtmlSceneWarmup* Worker = FImageSceneWarm.get();
  // Queued to this viewport: a completion still queued when it is destroyed is dropped with it.
  FImageSceneWarm->Start(std::move(Request), this,
                         [this, Worker, WarmGeneration = FImageSceneWarmGeneration, Generation = FDocumentGeneration](
                             bool AWarmed) { FinishImageSceneWarm(Worker, WarmGeneration, Generation, AWarmed); });
}

void THtmlViewerViewport::FinishImageSceneWarm(const THtmlSceneWarmup* AWorker, int32_t AWarmGeneration,
                                               int32_t ADocumentGeneration, bool AWarmed)
{
  // The destructor has stopped and freed the warm-up already.
  if (FDestroying) return;
  if (AWorker == FImageSceneWarm.get()) FImageSceneWarm.reset();  // its thread has ended or ends now
  if (AWarmGeneration != FImageSceneWarmGeneration || ADocumentGeneration != FDocumentGeneration) {
    // Images arrived or the document changed meanwhile: a new warm-up with the current state.
    StartImageSceneWarm();
    return;
  }
  if (!AWarmed) ComponentLog(LogCategory(), QStringLiteral("image scene warmup missed; using lifecycle fallback"));
  // Finds the warmed scene in the cache, or builds it here.
  if (FPendingImageLayoutRefresh) AddDocumentDirtyFlags(kRelayoutDirty);
  RunDocumentLifecycle(false);
}

void THtmlViewerViewport::WaitForImageSceneWarm() const
{
  if (FImageSceneWarm) FImageSceneWarm->Wait();
}

bool THtmlViewerViewport::SettleImageSceneWarm()
{
  for (int Round = 0; Round < 8 && FImageSceneWarm; ++Round) {
    FImageSceneWarm->Wait();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  }
  return !FImageSceneWarm;
}

void THtmlViewerViewport::FlushPendingImageLayoutRefresh()
{
  if (FScene.Html.isEmpty() || FImageState.BuildSceneBusy || !FPendingImageLayoutRefresh) return;
  AddDocumentDirtyFlags(kRelayoutDirty);
  if (FCaptureSnapshotMode)
    RunDocumentLifecycle(false);
  else
    StartImageSceneWarm();
}
