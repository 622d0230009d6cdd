#pragma once
// The tree checks the editing fuzz harnesses share: parent links, ids known to the index, new
// ids unique; and what a step that reports failure must have left as it was.

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Serializer.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <vector>

inline void FuzzCheck(bool ACondition)
{
  if (!ACondition) std::abort();
}

inline std::vector<THtmlNode*> FuzzAllNodes(THtmlNode* ARoot)
{
  std::vector<THtmlNode*> Out;
  std::vector<THtmlNode*> Stack{ARoot};
  while (!Stack.empty()) {
    THtmlNode* N = Stack.back();
    Stack.pop_back();
    Out.push_back(N);
    for (size_t I = N->Children.size(); I-- > 0;) Stack.push_back(N->Children[I].get());
  }
  return Out;
}

inline void FuzzCheckTree(THtmlDomDocument& ADoc, uint64_t AFirstNewId)
{
  QSet<uint64_t> NewIds;
  for (THtmlNode* N : FuzzAllNodes(ADoc.Root())) {
    for (const auto& C : N->Children) FuzzCheck(C && C->Parent == N);
    FuzzCheck(N->NodeId != 0);
    const THtmlNode* Found = ADoc.FindNodeById(N->NodeId);
    FuzzCheck(Found && Found->NodeId == N->NodeId);
    if (N->NodeId > AFirstNewId) {
      FuzzCheck(!NewIds.contains(N->NodeId));
      NewIds.insert(N->NodeId);
    }
  }
}

// An offset the byte X picks in N: -1 up to one past its end (texts in units, else children).
inline int FuzzOffset(const THtmlNode* N, unsigned X)
{
  const int Len = N->Kind == hnText ? int(N->Text.size()) : int(N->Children.size());
  return int(X % unsigned(Len + 3)) - 1;
}

// The document before a step. ToHtml of a document never changed is its source text, which
// would hide a change of the tree that forgot to flag itself; the serialised tree shows it.
struct TFuzzSnapshot {
  QString Html, Tree;
  uint64_t Revision = 0;
  bool Modified = false;

  explicit TFuzzSnapshot(const THtmlDomDocument& ADoc)
      : Html(ADoc.ToHtml()), Tree(ADoc.Modified() ? QString() : NodeToHtml(ADoc.Root())), Revision(ADoc.Revision()),
        Modified(ADoc.Modified())
  {
  }

  bool Unchanged(const THtmlDomDocument& ADoc) const
  {
    return ADoc.Revision() == Revision && ADoc.Modified() == Modified && ADoc.ToHtml() == Html &&
           (Modified || NodeToHtml(ADoc.Root()) == Tree);
  }
};
