// The e-invoice XML tree and its writer. The parser is in ombEInvoice.Xml.Parser.cpp.
#include "einvoice/xml/ombEInvoice.Xml.h"

#include "platform/rtl/FvRtl.Files.h"

#include <QSet>
#include <algorithm>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------
// TeiXmlNode

TeiXmlNode::TeiXmlNode(QString ANamespaceURI, QString ALocalName)
    : FNamespaceURI(std::move(ANamespaceURI)), FLocalName(std::move(ALocalName))
{
}

// Destroying a node destroys its whole subtree through FChildren, so every borrowed pointer into
// that subtree dangles afterwards.
TeiXmlNode::~TeiXmlNode() = default;

TeiXmlNode* TeiXmlNode::GetChild(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) throw std::out_of_range("TeiXmlNode::GetChild: index out of range");
  return FChildren[size_t(AIndex)].get();
}

// Looks at direct children only, in document order, and compares both names exactly. The prefix
// plays no part, so documents that bind different prefixes to the same namespace are found alike.
TeiXmlNode* TeiXmlNode::Find(const QString& ANamespaceURI, const QString& ALocalName) const
{
  for (const auto& c : FChildren)
    if (c->FLocalName == ALocalName && c->FNamespaceURI == ANamespaceURI) return c.get();
  return nullptr;
}

std::vector<TeiXmlNode*> TeiXmlNode::FindAll(const QString& ANamespaceURI, const QString& ALocalName) const
{
  std::vector<TeiXmlNode*> r;
  for (const auto& c : FChildren)
    if (c->FLocalName == ALocalName && c->FNamespaceURI == ANamespaceURI) r.push_back(c.get());
  return r;
}

QString TeiXmlNode::ChildText(const QString& ANamespaceURI, const QString& ALocalName) const
{
  const TeiXmlNode* c = Find(ANamespaceURI, ALocalName);
  // A missing child and a child with empty text give the same result here; callers that must tell
  // them apart use Find and test for nullptr.
  return c ? c->FText : QString();
}

QString TeiXmlNode::Attr(const QString& ALocalName) const { return Attr(QString(), ALocalName); }

QString TeiXmlNode::Attr(const QString& ANamespaceURI, const QString& ALocalName) const
{
  for (const auto& a : FAttributes)
    if (a.LocalName == ALocalName && a.NamespaceURI == ANamespaceURI) return a.Value;
  return QString();
}

// Tells an absent attribute from one with an empty value, which Attr cannot do. It considers only
// attributes in no namespace, like the one-argument Attr.
bool TeiXmlNode::HasAttr(const QString& ALocalName) const
{
  return std::any_of(FAttributes.begin(), FAttributes.end(), [&](const TeiXmlAttribute& a) {
    return a.LocalName == ALocalName && a.NamespaceURI.isEmpty();
  });
}

void TeiXmlNode::SetAttr(const QString& ALocalName, const QString& AValue) { SetAttr(QString(), ALocalName, AValue); }

void TeiXmlNode::SetAttr(const QString& ANamespaceURI, const QString& ALocalName, const QString& AValue)
{
  for (auto& a : FAttributes)
    if (a.LocalName == ALocalName && a.NamespaceURI == ANamespaceURI) {
      // Overwriting in place keeps the attribute's position, and the two names stay unique within
      // the node as long as attributes are added through here.
      a.Value = AValue;
      return;
    }
  FAttributes.push_back(TeiXmlAttribute{ANamespaceURI, ALocalName, QString(), AValue});
}

TeiXmlNode* TeiXmlNode::Add(const QString& ANamespaceURI, const QString& ALocalName)
{
  return AddNode(std::make_unique<TeiXmlNode>(ANamespaceURI, ALocalName));
}

TeiXmlNode* TeiXmlNode::AddText(const QString& ANamespaceURI, const QString& ALocalName, const QString& AText)
{
  if (AText.isEmpty()) return nullptr;
  TeiXmlNode* n = Add(ANamespaceURI, ALocalName);
  n->FText = AText;
  return n;
}

// ANode must not be null, as it is dereferenced at once. Growing FChildren moves the owning
// pointers and not the nodes, so borrowed node pointers stay valid, while iterators over
// Children() may not.
TeiXmlNode* TeiXmlNode::AddNode(std::unique_ptr<TeiXmlNode> ANode)
{
  // Has to come before the move, which leaves ANode empty.
  ANode->FParent = this;
  FChildren.push_back(std::move(ANode));
  return FChildren.back().get();
}

TeiXmlNode* TeiXmlNode::InsertNode(int AIndex, std::unique_ptr<TeiXmlNode> ANode)
{
  // Count() itself is allowed and appends: with 3 children, 0 to 3 are valid. When this throws,
  // ANode still owns the node and destroys it.
  if (AIndex < 0 || AIndex > Count()) throw std::out_of_range("TeiXmlNode::InsertNode: index out of range");
  ANode->FParent = this;
  return FChildren.insert(FChildren.begin() + AIndex, std::move(ANode))->get();
}

TeiXmlNode* TeiXmlNode::InsertText(int AIndex, const QString& ANamespaceURI, const QString& ALocalName,
                                   const QString& AText)
{
  // Unlike AddText, an empty AText still creates the element, so the result is never nullptr.
  auto n = std::make_unique<TeiXmlNode>(ANamespaceURI, ALocalName);
  n->FText = AText;
  return InsertNode(AIndex, std::move(n));
}

void TeiXmlNode::RemoveChild(const TeiXmlNode* ANode)
{
  const int i = IndexOfChild(ANode);
  if (i >= 0) FChildren.erase(FChildren.begin() + i);
}

// Compares addresses, not names, so an equal-looking sibling does not match. -1 means ANode is not
// a direct child, which also covers deeper descendants and nullptr.
int TeiXmlNode::IndexOfChild(const TeiXmlNode* ANode) const
{
  for (size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i].get() == ANode) return int(i);
  return -1;
}

QString TeiXmlNode::Path() const
{
  // Filled from this node up to the root and therefore joined in reverse below.
  std::vector<QString> parts;
  for (const TeiXmlNode* n = this; n; n = n->FParent) {
    QString part = n->FLocalName;
    if (n->FParent) {
      // Counts the siblings with the same names, this node included, and notes its own place among
      // them. For the third of four Note elements, same ends at 4 and pos at 3, giving "Note[3]";
      // a sole Note has same 1 and gets no index.
      int same = 0, pos = 0;
      for (const auto& s : n->FParent->FChildren)
        if (s->FLocalName == n->FLocalName && s->FNamespaceURI == n->FNamespaceURI) {
          ++same;
          if (s.get() == n) pos = same;
        }
      if (same > 1) part += QLatin1Char('[') + QString::number(pos) + QLatin1Char(']');
    }
    parts.push_back(std::move(part));
  }
  QString r;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) r += QLatin1Char('/') + *it;
  return r;
}

TeiXmlNode* EiXmlFind(const TeiXmlNode* ANode, const QString& ANamespaceURI, const QString& ALocalName)
{
  // Allows nested calls such as EiXmlFind(EiXmlFind(root, ns, a), ns, b): if the inner lookup
  // finds nothing, the nullptr simply passes through the outer one.
  return ANode ? ANode->Find(ANamespaceURI, ALocalName) : nullptr;
}

std::vector<TeiXmlNode*> EiXmlFindAll(const TeiXmlNode* ANode, const QString& ANamespaceURI,
                                      const QString& ALocalName)
{
  return ANode ? ANode->FindAll(ANamespaceURI, ALocalName) : std::vector<TeiXmlNode*>();
}

QString EiXmlChildText(const TeiXmlNode* ANode, const QString& ANamespaceURI, const QString& ALocalName)
{
  return ANode ? ANode->ChildText(ANamespaceURI, ALocalName) : QString();
}

QString EiXmlAttr(const TeiXmlNode* ANode, const QString& ALocalName)
{
  return ANode ? ANode->Attr(ALocalName) : QString();
}

QString EiXmlAttr(const TeiXmlNode* ANode, const QString& ANamespaceURI, const QString& ALocalName)
{
  return ANode ? ANode->Attr(ANamespaceURI, ALocalName) : QString();
}

// ---------------------------------------------------------------------------------------------
// Escaping

static void EiXmlAppendEscaped(QString& AOut, QStringView AText, bool AAttribute)
{
  // Unchanged characters are copied in runs rather than singly. For "a<b", i = 1 flushes "a" and
  // appends "&lt;", run becomes 2, and the last flush adds "b".
  const char16_t* p = AText.utf16();
  const qsizetype n = AText.size();
  qsizetype run = 0;  // start of the pending run of unchanged characters
  auto flush = [&](qsizetype AEnd) {
    if (AEnd > run) AOut.append(QStringView(p + run, AEnd - run));
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i];
    // '>' has the highest code of all characters replaced here, so letters and surrogate halves
    // leave after one comparison. A new replacement above '>' would need this limit raised.
    if (c > u'>') continue;
    // nullptr means keep the character in the run; an empty string means drop it. The two must
    // stay distinct.
    const char* rep = nullptr;
    switch (c) {
      case u'&': rep = "&amp;"; break;
      case u'<': rep = "&lt;"; break;
      case u'>': rep = "&gt;"; break;
      // The writer delimits attribute values with double quotes, so an apostrophe needs no
      // replacement.
      case u'"': rep = AAttribute ? "&quot;" : nullptr; break;
      // A literal tab or line feed in an attribute value would be normalised to a space by an XML
      // parser; a character reference survives.
      case u'\t': rep = AAttribute ? "&#9;" : nullptr; break;
      case u'\n': rep = AAttribute ? "&#10;" : nullptr; break;
      // Replaced in element text too, because parsers turn a literal carriage return into a line
      // feed.
      case u'\r': rep = "&#13;"; break;
      default:
        if (c < 32) rep = "";  // not representable in XML 1.0: dropped
        break;
    }
    if (!rep) continue;
    flush(i);
    AOut.append(QLatin1StringView(rep));
    run = i + 1;
  }
  // Writes what follows the last replacement, or the whole text if there was none.
  flush(n);
}

QString EiXmlEscape(const QString& AText, bool AAttribute)
{
  QString r;
  r.reserve(AText.size());
  EiXmlAppendEscaped(r, AText, AAttribute);
  return r;
}

// ---------------------------------------------------------------------------------------------
// TeiXmlDocument

TeiXmlDocument::TeiXmlDocument() = default;
TeiXmlDocument::~TeiXmlDocument() = default;

void TeiXmlDocument::SetRoot(std::unique_ptr<TeiXmlNode> ARoot)
{
  if (ARoot.get() == FRoot.get()) {
    (void)ARoot.release();  // the current root handed back: keep it, never destroy it twice
    return;
  }
  // Declared prefixes stay with the document when the root changes. A null ARoot leaves it without
  // a root, and saving then raises EeiXmlError.
  FRoot = std::move(ARoot);
}

TeiXmlNode* TeiXmlDocument::CreateRoot(const QString& ANamespaceURI, const QString& ALocalName)
{
  FRoot.reset();
  FRoot = std::make_unique<TeiXmlNode>(ANamespaceURI, ALocalName);
  return FRoot.get();
}

void TeiXmlDocument::DeclarePrefix(const QString& APrefix, const QString& ANamespaceURI)
{
  // The test must precede the insert, after which the namespace would always be found and never
  // enter FOrder. Declaring a namespace again changes its prefix but not its place.
  if (!FPrefixes.contains(ANamespaceURI)) FOrder.append(ANamespaceURI);
  FPrefixes.insert(ANamespaceURI, APrefix);
}

// ---------------------------------------------------------------------------------------------
// Writer. Two passes: the first chooses a prefix for every namespace in use (declaring generated
// ones on the document), the second writes, with all declarations on the root.
//
// Unprefixed names: an element in no namespace and one in a namespace declared with the empty
// prefix are both written without prefix, so the writer tracks which default namespace is in
// force and redeclares it (xmlns="..." or xmlns="") on an element that needs another one;
// otherwise such an element would silently move into the wrong namespace. A namespace declared
// with the empty prefix that an attribute uses gets a generated prefix of its own for
// attributes (default namespaces do not apply to attributes), declared on the root as well.

class TeiXmlWriter {
public:
  TeiXmlWriter(TeiXmlDocument& ADoc, bool AIndent) : FDoc(ADoc), FIndent(AIndent) {}

  // Works once per writer, since the result is moved out of FOut and the sets keep their contents.
  // ChoosePrefixes must finish before WriteElement starts: the root's start tag lists declarations
  // for namespaces that may first appear deep in the tree.
  QString Run()
  {
    const TeiXmlNode* root = FDoc.FRoot.get();
    if (!root) throw EeiXmlError(QStringLiteral("XML: kein Wurzelelement"));
    // Iterating the hash yields its values, the prefixes. They must be in FTaken before any prefix
    // is generated.
    for (const QString& p : std::as_const(FDoc.FPrefixes)) FTaken.insert(p);
    ChoosePrefixes(root);
    FOut.reserve(4096);
    FOut += QLatin1StringView("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    if (FIndent) FOut += QLatin1Char('\n');
    WriteElement(*root, 0, QString(), true);
    return std::move(FOut);
  }

private:
  TeiXmlDocument& FDoc;
  bool FIndent;
  QString FOut;
  QSet<QString> FUsed;                // namespaces whose element/attribute prefix is declared on the root
  QSet<QString> FTaken;               // prefixes already bound, so generated ones never clash
  QHash<QString, QString> FAttrPrefix;  // default namespace -> prefix for its attributes
  QStringList FAttrOrder;
  int FCounter = 1;

  // If the document already binds "ns1", the first call skips it and returns "ns2". FCounter only
  // rises, so no name is tried twice.
  QString NextPrefix()
  {
    for (;;) {
      QString p = QStringLiteral("ns") + QString::number(FCounter++);
      if (!FTaken.contains(p)) {
        FTaken.insert(p);
        return p;
      }
    }
  }

  // An unknown namespace gets a generated prefix stored on the document. One declared as default
  // gets a separate prefix when an attribute uses it, kept in this writer only and not marked in
  // FUsed, so the default declaration is written on the root only if an element needs it.
  void NoteNamespace(const QString& ANs, bool AAttribute)
  {
    if (ANs.isEmpty() || ANs == EiXmlNamespaceXml) return;
    auto it = FDoc.FPrefixes.constFind(ANs);
    if (it == FDoc.FPrefixes.constEnd()) {
      // Inserting into FPrefixes may invalidate the iterator, so it is not used after this.
      FDoc.DeclarePrefix(NextPrefix(), ANs);
      FUsed.insert(ANs);
    } else if (AAttribute && it->isEmpty()) {
      if (!FAttrPrefix.contains(ANs)) {
        FAttrPrefix.insert(ANs, NextPrefix());
        FAttrOrder.append(ANs);
      }
    } else {
      FUsed.insert(ANs);
    }
  }

  void ChoosePrefixes(const TeiXmlNode* ARoot)
  {
    // Depth-first in document order, without recursion.
    std::vector<const TeiXmlNode*> stack{ARoot};
    while (!stack.empty()) {
      const TeiXmlNode* n = stack.back();
      stack.pop_back();
      NoteNamespace(n->NamespaceURI(), false);
      for (const auto& a : n->Attributes()) NoteNamespace(a.NamespaceURI, true);
      // Pushed in reverse so that the first child is popped first: children A, B, C go on as C, B,
      // A. This order decides which namespace becomes "ns1" and which "ns2".
      for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it) stack.push_back(it->get());
    }
  }

  QString ElementPrefix(const QString& ANs) const
  {
    if (ANs.isEmpty()) return QString();
    if (ANs == EiXmlNamespaceXml) return QStringLiteral("xml");
    return FDoc.FPrefixes.value(ANs);
  }

  QString AttributePrefix(const QString& ANs) const
  {
    if (ANs.isEmpty()) return QString();
    if (ANs == EiXmlNamespaceXml) return QStringLiteral("xml");
    const QString p = FDoc.FPrefixes.value(ANs);
    // An empty prefix here means the namespace is declared as default, for which NoteNamespace has
    // stored a prefix in FAttrPrefix.
    return p.isEmpty() ? FAttrPrefix.value(ANs) : p;
  }

  void WriteQName(const QString& APrefix, const QString& ALocal)
  {
    if (!APrefix.isEmpty()) {
      FOut += APrefix;
      FOut += QLatin1Char(':');
    }
    FOut += ALocal;
  }

  void WriteDeclaration(const QString& APrefix, const QString& AUri)
  {
    FOut += APrefix.isEmpty() ? QLatin1StringView(" xmlns=\"") : QLatin1StringView(" xmlns:");
    if (!APrefix.isEmpty()) {
      FOut += APrefix;
      FOut += QLatin1StringView("=\"");
    }
    EiXmlAppendEscaped(FOut, AUri, true);
    FOut += QLatin1Char('"');
  }

  void Indent(int ADepth)
  {
    if (FIndent) FOut += QString(2 * ADepth, QLatin1Char(' '));
  }

  // ADefault: the default namespace in force at the parent ("" for none).
  void WriteElement(const TeiXmlNode& ANode, int ADepth, QString ADefault, bool AIsRoot)
  {
    Indent(ADepth);
    FOut += QLatin1Char('<');
    const QString prefix = ElementPrefix(ANode.NamespaceURI());
    WriteQName(prefix, ANode.LocalName());
    const bool unprefixed = prefix.isEmpty() && ANode.NamespaceURI() != EiXmlNamespaceXml;
    if (AIsRoot) {
      // The root carries every declaration; of the namespaces declared as default it writes the
      // one it needs itself, or when it is prefixed the first one in use.
      bool decided = unprefixed;
      // A root in no namespace sets this to empty, so no default is declared on the root and
      // descendants that need one declare it themselves.
      if (unprefixed) ADefault = ANode.NamespaceURI();
      for (const QString& uri : std::as_const(FDoc.FOrder)) {
        if (!FUsed.contains(uri)) continue;
        const QString p = FDoc.FPrefixes.value(uri);
        if (p.isEmpty()) {
          if (!decided) {
            ADefault = uri;
            decided = true;
          }
          // One element can carry just one xmlns="...". With two default namespaces in use under a
          // prefixed root, the first in FOrder is declared here and the other on the elements that
          // need it.
          if (uri != ADefault) continue;
        }
        WriteDeclaration(p, uri);
      }
      for (const QString& uri : std::as_const(FAttrOrder)) WriteDeclaration(FAttrPrefix.value(uri), uri);
    } else if (unprefixed && ANode.NamespaceURI() != ADefault) {
      // ADefault is passed by value, so the new default reaches this element's descendants but not
      // its siblings, matching the scope of xmlns in XML.
      ADefault = ANode.NamespaceURI();
      WriteDeclaration(QString(), ADefault);
    }
    for (const auto& a : ANode.Attributes()) {
      FOut += QLatin1Char(' ');
      WriteQName(AttributePrefix(a.NamespaceURI), a.LocalName);
      FOut += QLatin1StringView("=\"");
      EiXmlAppendEscaped(FOut, a.Value, true);
      FOut += QLatin1Char('"');
    }
    if (ANode.Children().empty() && ANode.Text().isEmpty()) {
      FOut += QLatin1StringView("/>");
    } else {
      FOut += QLatin1Char('>');
      // Text is written only for elements without children, and with no line break or indent
      // around it, so indenting never alters a value.
      if (!ANode.Children().empty()) {
        if (FIndent) FOut += QLatin1Char('\n');
        for (const auto& c : ANode.Children()) WriteElement(*c, ADepth + 1, ADefault, false);
        Indent(ADepth);
      } else {
        EiXmlAppendEscaped(FOut, ANode.Text(), false);
      }
      FOut += QLatin1StringView("</");
      WriteQName(prefix, ANode.LocalName());
      FOut += QLatin1Char('>');
    }
    if (FIndent) FOut += QLatin1Char('\n');
  }
};

// Not const, because generated prefixes are stored on the document. Each call uses a fresh writer.
QString TeiXmlDocument::SaveToString(bool AIndent) { return TeiXmlWriter(*this, AIndent).Run(); }

QByteArray TeiXmlDocument::SaveToBytes(bool AIndent) { return SaveToString(AIndent).toUtf8(); }

void TeiXmlDocument::SaveToFile(const QString& AFileName)
{
  // The bytes are complete before the file function is called, so a document without a root raises
  // before the file is touched.
  FvWriteFileAtomic(AFileName, SaveToBytes(true));
}
