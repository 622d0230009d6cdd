#pragma once
// A small, forgiving XML reader for the XML parts of office packages and form templates: the
// whole text becomes a tree of nodes with lookups by local name, so callers can ignore
// namespace prefixes. No namespace resolution, no validation, no DTD processing; the only
// defect reported is a text without any element.
//
// Ownership: a node owns its children; PdfXmlParse hands the root to the caller.
// Errors: EpdfError "XML ohne Wurzelelement." when the text holds no element.
// Threads: no shared state.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TpdfXmlNode {
public:
  TpdfXmlNode() = default;
  // Frees the subtree without recursion, so a deeply nested document cannot exhaust the stack.
  ~TpdfXmlNode();
  TpdfXmlNode(const TpdfXmlNode&) = delete;
  TpdfXmlNode& operator=(const TpdfXmlNode&) = delete;

  QStringList FAttrNames;   // as written, prefix included, in document order
  QStringList FAttrValues;  // entity-decoded, parallel to FAttrNames
  std::vector<std::unique_ptr<TpdfXmlNode>> FChildren;
  QString Name;  // qualified name as written; empty for text nodes
  QString Text;  // characters of a text node
  bool IsText = false;
  TpdfXmlNode* Parent = nullptr;

  const std::vector<std::unique_ptr<TpdfXmlNode>>& Children() const { return FChildren; }

  // Name after its first ":" (the whole name without one).
  QString LocalName() const;
  QString Attr(const QString& AName, const QString& ADefault = QString()) const;
  QString AttrLocal(const QString& ALocal, const QString& ADefault = QString()) const;
  bool HasAttr(const QString& AName) const;
  // First direct child element with the local name; nullptr when none.
  TpdfXmlNode* Child(const QString& ALocal) const;
  std::vector<TpdfXmlNode*> ChildrenOf(const QString& ALocal) const;
  std::vector<TpdfXmlNode*> Elements() const;
  // Text of all descendant text nodes in document order.
  QString InnerText() const;
  // Depth-first pre-order search of the descendants (not the node itself).
  TpdfXmlNode* Find(const QString& ALocal) const;
};

// Parses a whole XML text; AKeepWhitespace keeps text chunks made only of blanks.
std::unique_ptr<TpdfXmlNode> PdfXmlParse(const QString& AText, bool AKeepWhitespace);
// Decodes the predefined entities, nbsp and numeric character references.
QString XmlUnescape(const QString& S);
