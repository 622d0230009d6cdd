#pragma once
// The small namespace-aware XML tree that every e-invoice reader and writer works on: elements
// (TeiXmlNode) with attributes (TeiXmlAttribute) and one text each, the document that owns the
// root and the prefixes to write (TeiXmlDocument), its parser and its writer.
//
// The tree keeps elements, attributes and text only: comments, processing instructions, CDATA
// boundaries and the document type declaration are dropped by the parser and never written.
// The parser is our own: no DTD is read, no external entity fetched, only the five predefined
// entities and character references are expanded, and nesting is limited (EiXmlMaxDepth).
//
// Ownership: a document owns its root, a node its children; borrowed pointers are raw.
// Errors: EeiXmlError with a German message (parser errors carry the line number).
// Threads: a document and its nodes are used by one thread at a time; separate documents may be
// used on separate threads.

#include "platform/rtl/FvRtl.Exception.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

FV_DECLARE_EXCEPTION(EeiXmlError, Exception);

// The namespace that Namespaces in XML binds to the prefix "xml"; never declared when writing.
// Inline, so that other units' static data may use it.
inline const QString EiXmlNamespaceXml = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// Deepest element nesting the parser accepts; deeper documents raise EeiXmlError.
constexpr int EiXmlMaxDepth = 256;

struct TeiXmlAttribute {
  QString NamespaceURI;  // empty for an attribute without prefix
  QString LocalName;
  QString Prefix;  // as parsed; empty for attributes set in memory; never used when writing
  QString Value;   // references already resolved
};

class TeiXmlNode {
public:
  TeiXmlNode(QString ANamespaceURI, QString ALocalName);
  ~TeiXmlNode();
  TeiXmlNode(const TeiXmlNode&) = delete;
  TeiXmlNode& operator=(const TeiXmlNode&) = delete;

  const std::vector<std::unique_ptr<TeiXmlNode>>& Children() const { return FChildren; }
  TeiXmlNode* Parent() const { return FParent; }
  const QString& NamespaceURI() const { return FNamespaceURI; }
  const QString& LocalName() const { return FLocalName; }
  const QString& Prefix() const { return FPrefix; }
  const QString& Text() const { return FText; }
  void SetText(const QString& AText) { FText = AText; }
  const std::vector<TeiXmlAttribute>& Attributes() const { return FAttributes; }
  int Count() const { return int(FChildren.size()); }
  // Line of the start tag in the parsed text (from 1); 0 for nodes built in memory.
  int32_t Line() const { return FLine; }

  // Child at AIndex; outside 0..Count-1 raises std::out_of_range.
  TeiXmlNode* GetChild(int AIndex) const;
  // First child with this namespace and local name, or nullptr. See EiXmlFind for a form that
  // accepts a missing node.
  TeiXmlNode* Find(const QString& ANamespaceURI, const QString& ALocalName) const;
  std::vector<TeiXmlNode*> FindAll(const QString& ANamespaceURI, const QString& ALocalName) const;
  // Text of Find's result; empty when there is none.
  QString ChildText(const QString& ANamespaceURI, const QString& ALocalName) const;
  // Value of the first attribute with that (empty) namespace and local name; empty when none.
  QString Attr(const QString& ALocalName) const;
  QString Attr(const QString& ANamespaceURI, const QString& ALocalName) const;
  bool HasAttr(const QString& ALocalName) const;
  // Replaces the value of an existing attribute in place, or appends a new one (empty prefix).
  void SetAttr(const QString& ALocalName, const QString& AValue);
  void SetAttr(const QString& ANamespaceURI, const QString& ALocalName, const QString& AValue);

  // New last child; returned pointer is borrowed (the node owns it).
  TeiXmlNode* Add(const QString& ANamespaceURI, const QString& ALocalName);
  // Like Add with the text set; for empty AText nothing is added and nullptr is returned, so
  // optional elements can be written unconditionally.
  TeiXmlNode* AddText(const QString& ANamespaceURI, const QString& ALocalName, const QString& AText);
  // Takes ownership of ANode and appends it; returns it.
  TeiXmlNode* AddNode(std::unique_ptr<TeiXmlNode> ANode);
  // Takes ownership of ANode and inserts it at AIndex (0..Count); else std::out_of_range.
  TeiXmlNode* InsertNode(int AIndex, std::unique_ptr<TeiXmlNode> ANode);
  // Inserts a new element with AText (also when empty) at AIndex; returns it.
  TeiXmlNode* InsertText(int AIndex, const QString& ANamespaceURI, const QString& ALocalName,
                         const QString& AText);
  // Destroys the first occurrence of ANode among the children; no-op for a non-child.
  void RemoveChild(const TeiXmlNode* ANode);
  int IndexOfChild(const TeiXmlNode* ANode) const;
  // "/Invoice/InvoiceLine[2]/Item": local names, with a 1-based index where same-named
  // siblings (same namespace) number more than one.
  QString Path() const;

private:
  friend class TeiXmlParser;

  TeiXmlNode* FParent = nullptr;
  QString FNamespaceURI;
  QString FLocalName;
  QString FPrefix;
  QString FText;
  std::vector<TeiXmlAttribute> FAttributes;
  std::vector<std::unique_ptr<TeiXmlNode>> FChildren;
  int32_t FLine = 0;
};

// Forms of the lookups that accept a missing node (nullptr) and then answer nullptr, an empty
// list or empty text, so chains through absent elements need no checks.
TeiXmlNode* EiXmlFind(const TeiXmlNode* ANode, const QString& ANamespaceURI, const QString& ALocalName);
std::vector<TeiXmlNode*> EiXmlFindAll(const TeiXmlNode* ANode, const QString& ANamespaceURI,
                                      const QString& ALocalName);
QString EiXmlChildText(const TeiXmlNode* ANode, const QString& ANamespaceURI, const QString& ALocalName);
QString EiXmlAttr(const TeiXmlNode* ANode, const QString& ALocalName);
QString EiXmlAttr(const TeiXmlNode* ANode, const QString& ANamespaceURI, const QString& ALocalName);

class TeiXmlDocument {
public:
  TeiXmlDocument();
  ~TeiXmlDocument();
  TeiXmlDocument(const TeiXmlDocument&) = delete;
  TeiXmlDocument& operator=(const TeiXmlDocument&) = delete;

  // Parses text; raises EeiXmlError "XML-Fehler in Zeile %d: ..." and leaves nothing behind.
  static std::unique_ptr<TeiXmlDocument> ParseString(const QString& AText);
  // Decodes bytes (byte-order mark, UTF-16 without mark, or the declared encoding: UTF-8,
  // UTF-16, ISO-8859-1/windows-1252, ISO-8859-15) and parses the text.
  static std::unique_ptr<TeiXmlDocument> Parse(const QByteArray& AData);
  // Reads the whole file and parses it; an unreadable file raises Exception.
  static std::unique_ptr<TeiXmlDocument> LoadFromFile(const QString& AFileName);

  TeiXmlNode* Root() const { return FRoot.get(); }
  // Replaces (and destroys) the current root.
  void SetRoot(std::unique_ptr<TeiXmlNode> ARoot);
  // Destroys the current root and creates a new one; returns it (borrowed).
  TeiXmlNode* CreateRoot(const QString& ANamespaceURI, const QString& ALocalName);

  // Prefix to write for a namespace; an empty prefix makes it the default namespace. The first
  // declaration fixes the namespace's place among the declarations on the root.
  void DeclarePrefix(const QString& APrefix, const QString& ANamespaceURI);

  // The document as XML text with all namespace declarations on the root. Namespaces without a
  // declared prefix get "ns1", "ns2", ... (declared on the document, so later saves agree).
  // Without a root: EeiXmlError "XML: kein Wurzelelement".
  QString SaveToString(bool AIndent);
  // SaveToString as UTF-8 without byte-order mark.
  QByteArray SaveToBytes(bool AIndent);
  // SaveToBytes(true) into the file, replaced atomically; write errors raise Exception.
  void SaveToFile(const QString& AFileName);

private:
  friend class TeiXmlWriter;

  std::unique_ptr<TeiXmlNode> FRoot;
  QHash<QString, QString> FPrefixes;  // namespace URI -> prefix
  QStringList FOrder;                 // namespaces in the order of their first declaration
};

// Escapes text for the writer: & < > always, " and tab/line feed as references in attribute
// mode, carriage return always as "&#13;", other control characters dropped.
QString EiXmlEscape(const QString& AText, bool AAttribute);
