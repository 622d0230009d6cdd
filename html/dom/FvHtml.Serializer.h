#pragma once
// The serialiser: writes a THtmlNode tree back as HTML. Nodes nobody changed are written from
// the source text the parser kept; changed nodes (SyntaxModified) and nodes without source are
// written from their fields. The plain form writes everything (elements the parser implied
// write no tags of their own while unchanged); the export forms drop the editor's bookkeeping
// ("data-omb-editor-…"), the export form also the floating-object layout ("data-omb-object-…").
// Reads the tree only; safe on any thread while no other thread changes the tree.

#include "html/dom/FvHtml.Dom.h"

QString SerializeHtml(const THtmlNode* ANode, bool AForExport, bool AForDocumentExport);
QString NodeToHtml(const THtmlNode* ANode);

// "&" "<" ">" escaped; the attribute form also escapes U+0022.
QString EscapeHtmlText(const QString& AText);
QString EscapeHtmlAttribute(const QString& AText);

// Serialises ARoot in the plain form and reports where the text of the text node with id
// ANodeId lies in it (1-based start, length in UTF-16 units). False for any other node.
bool TryGetSerializedTextNodeSpan(const THtmlNode* ARoot, uint64_t ANodeId, QString& AHtml, int& AStart, int& ALength);
