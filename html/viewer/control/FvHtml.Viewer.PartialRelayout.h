#pragma once
// The checks of the viewport's partial relayout: which scene items the layout-dirty fragments
// name and whether the cached scene allows patching them (candidates), whether a rebuilt item
// has the shape of the one it replaces (scene child shape) and whether the cached fragments
// still describe the old item (fragment shape), and the token merge of an editable update.
// The relayout itself is THtmlViewerViewport::TryApplyPartialLayoutUpdate
// (FvHtml.Viewer.PartialRelayout.cpp); it rebuilds items with the scene's own builders, so a
// patched scene equals a full build of the same blocks, and every check here that fails sends
// the caller to the full build.
//
// Pure functions of their arguments; a failed check writes a short kebab-case reason. Nothing
// raises; every index is range-checked. UI thread (the state is one viewport's).
#include "html/scene/FvHtml.Scene.Model.h"
#include "html/scene/FvHtml.Scene.Selection.h"
#include "html/viewer/paint/FvHtml.Viewer.SceneState.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

// What an applied editable update tells the relayout while the lifecycle runs for it; all
// false, zero and empty outside such a run.
struct THtmlViewerEditUpdateState {
  bool TextUpdateActive = false;
  // The edit rebuilt the blocks or replaced a placeholder.
  bool AuthoritativeBlockUpdateActive = false;
  // Text only added after the last text of a block outside tables: lines break greedily, so the
  // block gets no lower at any width.
  bool AppendsAtBlockEnd = false;
  // The table row block whose cell holds all of the edited text; -1 outside tables and when the
  // blocks were laid out anew.
  int32_t CellBlock = -1;
  THtmlTextSourceRange Range;
  QString Replacement;
  // Items the edit left as they were but for their node ids, which it moved: their fragments'
  // signatures, which name the ids, are made again.
  QList<int32_t> Renumbered;
};

// The items named by the fragments carrying hddfLayout, in fragment order without repeats,
// each of a shape the partial path handles. False with AReason set at the first failure (items
// collected before it stay in ACandidates, which the caller then ignores).
bool CollectPartialLayoutCandidates(const THtmlViewerSceneState& AState, QList<int32_t>& ACandidates,
                                    QString& AReason);
// The item's root fragment, or a fragment of the tree below it, has a break token.
bool ItemFragmentsHoldBreakToken(const THtmlViewerSceneState& AState, int32_t AItem);

bool SameBreakToken(const THtmlTextLayoutBreakToken& A, const THtmlTextLayoutBreakToken& B);
bool SameTextTokenShape(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B);
// The item's content continues beyond its box (its own or a cell's break token).
bool ItemHasContentContinuation(const THtmlPaintItem& AItem);
// Only geometry differs. AEditable: an editable text replacement is applied, so text, token
// counts and signatures may differ.
bool MatchesSceneChildShape(const THtmlPaintItem& AOld, const THtmlPaintItem& ANew, bool AEditable);
// The cached fragments of item AItem mirror AOld; false with AReason set.
bool MatchesFragmentShape(const THtmlViewerSceneState& AState, int32_t AItem, const THtmlPaintItem& AOld,
                          bool AEditable, QString& AReason);

// Consecutive tokens of one text node, style and line that the layout split finer.
bool CanMergeTextTokens(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B);
// Folds ANew's tokens back to the granularity of AOld while AEditable and ANew has more tokens;
// true when some were merged.
bool MergeContinuousTextTokens(const THtmlPaintItem& AOld, THtmlPaintItem& ANew, bool AEditable);

// Both rectangles' edges within 0.5.
bool SameRectWithin(const QRectF& A, const QRectF& B);

// The signatures of every item outside AChanged, from the current fragments, into the state's
// reuse lists (the next fragment build takes them: the items kept their shape). The items of
// AChanged are signed once here; given their tokens before the change (AOldTokens, one list per
// entry of AChanged), a token whose signed fields stayed keeps its old signature; AKept names per
// entry how many leading tokens are known to be unchanged (not compared then).
void KeepSignaturesOfUnchangedItems(THtmlViewerSceneState& AState, const QList<int32_t>& AChanged,
                                    const QList<std::vector<THtmlTextLayoutToken>>* AOldTokens = nullptr,
                                    const QList<qsizetype>* AKept = nullptr);
