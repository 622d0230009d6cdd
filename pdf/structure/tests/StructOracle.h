#pragma once
// The structure tree as pdfinfo -struct-text prints it, and ours in the same shape, for the
// oracle tests. Test-only.

#include "pdf/structure/Folvane.StructTree.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TStructNode {
  enum TKind { nkElement, nkText, nkObject } Kind = nkElement;
  QString Type;  // standard type of an element
  QString Text;  // content text
  QStringList Attributes;  // "/Name value" lines of an element
  std::vector<std::unique_ptr<TStructNode>> Kids;
};

// Parses pdfinfo -struct-text output; the root node holds the top-level elements.
std::unique_ptr<TStructNode> ParsePdfinfoStruct(const QByteArray& AOutput);
// Ours in the same shape: elements by standard type, content by its text.
std::unique_ptr<TStructNode> OurStructNodes(TpdfStructTree& ATree);
// Text without any white space.
QString FoldSpace(const QString& AText);
// The first difference of types, nesting and per-element text, empty when none. AText
// decides whether the texts are compared.
QString CompareStruct(const TStructNode& AExpected, const TStructNode& AOurs, bool AText);
