#pragma once
// Finding nodes of a parsed test document by text or tag, for the editing tests.

#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.Serializer.h"

#include <QStringList>

#include <ostream>
#include <vector>

// Failure messages show texts as text.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
  *AOut << '"' << AText.toStdString() << '"';
}

inline std::vector<THtmlNode*> EdAllNodes(THtmlNode* ARoot)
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

// The ANth text node whose text is AText; null when there is none.
inline THtmlNode* EdText(const THtmlDomDocument& ADoc, QStringView AText, int ANth = 0)
{
  for (THtmlNode* N : EdAllNodes(ADoc.Root()))
    if (N->Kind == hnText && N->Text == AText && ANth-- == 0) return N;
  return nullptr;
}

// The ANth element named ATag; null when there is none.
inline THtmlNode* EdElement(const THtmlDomDocument& ADoc, QStringView ATag, int ANth = 0)
{
  for (THtmlNode* N : EdAllNodes(ADoc.Root()))
    if (N->Kind == hnElement && N->TagName == ATag && ANth-- == 0) return N;
  return nullptr;
}

// A node named "t:TEXT" (text node), "e:TAG" or "e:TAG:N" (element), "root", or "" (none).
inline THtmlNode* EdLocate(const THtmlDomDocument& ADoc, const QString& AWhere)
{
  if (AWhere == u"root") return ADoc.Root();
  if (AWhere.startsWith(u"t:")) return EdText(ADoc, AWhere.mid(2));
  if (AWhere.startsWith(u"e:")) {
    const QStringList P = AWhere.mid(2).split(u':');
    return EdElement(ADoc, P[0], P.size() > 1 ? P[1].toInt() : 0);
  }
  return nullptr;
}

// The document as its tree writes it, whatever its modified flag: ToHtml of a document never
// changed is its source text, which would hide a change of the tree that was not flagged.
inline QString EdTreeHtml(const THtmlDomDocument& ADoc)
{
  return NodeToHtml(ADoc.Root());
}
