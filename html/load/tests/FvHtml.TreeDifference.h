#pragma once
// Test support: where two parsed trees first differ, for the checks that a tree built without a
// parse is the one a parse of its text gives.

#include "html/dom/FvHtml.Dom.h"

#include <QString>

// The first difference of two trees as a path and what differs; empty when equal.
inline QString HtmlTreeDifference(const THtmlNode& A, const THtmlNode& B, const QString& APath = QStringLiteral("/"))
{
  if (A.Kind != B.Kind || A.Namespace != B.Namespace || A.TagName != B.TagName) return APath + QStringLiteral(" node");
  if (A.Text != B.Text) return APath + QStringLiteral(" text \"") + A.Text.left(40) + QStringLiteral("\" vs \"") + B.Text.left(40) + u'"';
  if (A.NodeId != B.NodeId) return APath + QStringLiteral(" id %1 vs %2").arg(A.NodeId).arg(B.NodeId);
  if (A.Kind == hnDocument && A.QuirksMode != B.QuirksMode) return APath + QStringLiteral(" mode");
  if (A.Attributes.size() != B.Attributes.size()) return APath + QStringLiteral(" attribute count");
  for (size_t I = 0; I < A.Attributes.size(); ++I)
    if (A.Attributes[I].Name != B.Attributes[I].Name || A.Attributes[I].Value != B.Attributes[I].Value)
      return APath + QStringLiteral(" attribute ") + A.Attributes[I].Name;
  if (bool(A.TemplateContent) != bool(B.TemplateContent)) return APath + QStringLiteral(" template");
  if (A.Children.size() != B.Children.size())
    return APath + QStringLiteral(" children %1 vs %2").arg(A.Children.size()).arg(B.Children.size());
  for (size_t I = 0; I < A.Children.size(); ++I) {
    const QString D = HtmlTreeDifference(*A.Children[I], *B.Children[I], APath + A.Children[I]->TagName + u'[' + QString::number(I) + QStringLiteral("]/"));
    if (!D.isEmpty()) return D;
  }
  return QString();
}
