#pragma once
// A band index over a selection token list, so hit tests and highlight rectangles look only at
// the tokens near a point or inside a visible band instead of walking the whole list: the list's
// vertical extent cut into bands of equal height, each band naming the tokens that meet it in
// list order. Tokens too tall for the bands (or with no finite rectangle) are always looked at.
// The results are those of the plain routines of FvHtml.Scene.Selection.h over the same list.
//
// The index refers to its list by position only: it is valid for exactly the list it was built
// from and must be rebuilt or patched with it. Pure data; nothing raises; any thread.
#include "html/scene/FvHtml.Scene.Selection.h"

#include <cstdint>
#include <vector>

struct THtmlSelectionTokenIndex {
  double Origin = 0;      // top of the first band
  double BandHeight = 0;  // 0: an empty index
  double Bottom = 0;      // bottom of the list's extent
  std::vector<uint32_t> BandStarts;  // band B's tokens are Entries[BandStarts[B] .. BandStarts[B + 1])
  std::vector<int32_t> Entries;      // token indices, ascending within a band
  std::vector<int32_t> Always;       // ascending; looked at by every query
  qsizetype TokenCount = 0;          // the size of the list it was built from

  qsizetype BandCount() const { return BandStarts.empty() ? 0 : qsizetype(BandStarts.size()) - 1; }
};

THtmlSelectionTokenIndex BuildSelectionTokenIndex(const THtmlSelectableTextTokens& ATokens);

// Follows a splice of the list: AIndex was built from a list whose tokens AStart .. AStart +
// ARemoved.size() had the rectangles ARemoved; in ATokens, AInserted tokens from AStart took their
// place. Later tokens' indices shift; only the bands the spliced tokens meet are rebuilt. Answers
// false, AIndex unchanged, where the result would differ from a fresh build of ATokens (the
// list's top or band height changes, or its bottom rises); the caller then builds it anew. New
// tokens below the bottom add bands.
bool PatchSelectionTokenIndex(THtmlSelectionTokenIndex& AIndex, const THtmlSelectableTextTokens& ATokens,
                              qsizetype AStart, const std::vector<QRectF>& ARemoved, qsizetype AInserted);

// HitTestSelectionPoint over the tokens near APoint; an index of another list gives the plain
// routine's answer.
bool HitTestSelectionPoint(const THtmlSelectableTextTokens& ATokens, const THtmlSelectionTokenIndex& AIndex,
                           const QPointF& APoint, THtmlTextSelectionPoint& AResult);

// The indices, ascending, of the tokens whose vertical span meets ATop .. ABottom (both included).
std::vector<int32_t> TokensInBand(const THtmlSelectableTextTokens& ATokens, const THtmlSelectionTokenIndex& AIndex,
                                  double ATop, double ABottom);

// SelectionRects for a non-null AWithin, in the same order, from the tokens in its band.
QList<QRectF> SelectionRects(const THtmlSelectableTextTokens& ATokens, const THtmlSelectionTokenIndex& AIndex,
                             const THtmlTextSelection& ASelection, const QRectF& AWithin);
