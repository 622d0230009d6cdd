#pragma once
// The selector matcher of the program: a subset of CSS selectors over THtmlNode trees,
// matched right to left with backtracking as CSS defines it, under a work bound per match.
// Selectors stay text (no compiled form); whatever lies outside the subset makes its compound
// fail, so an unsupported selector matches nothing. Names, ids, classes, attribute names and
// values compare with ASCII case folding. Stateless: any thread, as long as the nodes do not
// change meanwhile. Never raises.

#include "html/dom/FvHtml.Dom.h"

#include <QStringList>

// True when ANode matches the complex selector ASelector (no lists: callers split them).
bool MatchesCssSelector(const QString& ASelector, const THtmlNode* ANode);
// One top-level "+" or "~" of a selector: what the element before it must match (the selector
// left of it) and the compound its later sibling must match ("a.x ~ p + b" gives "a.x", "p"
// and "a.x ~ p", "b").
struct THtmlSiblingAnchor {
  QString Left;
  bool Adjacent = false;  // "+": the next element sibling only
  QString Next;
};
QList<THtmlSiblingAnchor> SelectorSiblingAnchors(const QString& ASelector);
// ids × 10000 + classes × 100 + types.
int CalculateSelectorSpecificity(const QString& ASelector);
// The rightmost compound, unchanged; empty when there is none.
QString SelectorSubjectCompound(const QString& ASelector);

QString NormalizeSelectorWhitespace(const QString& AText);
// Cuts at commas outside (), [] and quotes; pieces trimmed, empty ones dropped.
QStringList SplitSelectorList(const QString& AText);
bool MatchesCompoundSelector(const QString& ACompound, const THtmlNode* ANode);
bool HasClassToken(const QString& AClassValue, const QString& AClass);
QString UnquoteSelectorValue(const QString& AValue);

// Compound matches one complex-selector match may try before it gives up (false).
constexpr int kSelectorWorkBound = 100000;
