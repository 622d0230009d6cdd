// Canonical XML 1.0 and Exclusive XML Canonicalization 1.0, with and without comments, over
// the signer's tree; one element may be left out (the enveloped-signature transform).

#include "einvoice/sign/ombEInvoice.Sign.h"

#include <algorithm>

namespace {

// Serialises parsed XML nodes into the exact text that digests and signatures are computed over.
// Document and Subtree empty FOut, and the recursive Node then appends to it. Namespace scope is
// read upwards through the Parent links, while the declarations already written travel down the
// recursion as an argument. The free functions map algorithm identifiers to methods and turn one
// run of TCanon into UTF-8 bytes.
QString EscapeText(const QString& A)
{
  QString s = A;
  s.replace(u'&', QStringLiteral("&amp;"));
  s.replace(u'<', QStringLiteral("&lt;"));
  s.replace(u'>', QStringLiteral("&gt;"));
  s.replace(u'\r', QStringLiteral("&#xD;"));
  return s;
}

// A parser normalises raw tab, line feed and carriage return in attribute values to spaces, so
// they are written as character references. The ampersand goes first, or it would escape the
// ampersands of the references just inserted.
QString EscapeAttr(const QString& A)
{
  QString s = A;
  s.replace(u'&', QStringLiteral("&amp;"));
  s.replace(u'<', QStringLiteral("&lt;"));
  s.replace(u'"', QStringLiteral("&quot;"));
  s.replace(u'\t', QStringLiteral("&#x9;"));
  s.replace(u'\n', QStringLiteral("&#xA;"));
  s.replace(u'\r', QStringLiteral("&#xD;"));
  return s;
}

// The in-scope declarations in the order they are met from the document element down.
void ScopeInOrder(const TCNode* AElement, QList<QPair<QString, QString>>& AList)
{
  std::vector<const TCNode*> chain;
  for (const TCNode* n = AElement; n != nullptr; n = n->Parent) chain.push_back(n);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // A prefix declared again further down keeps its place in the list and takes the new URI, so
    // the innermost declaration wins.
    for (const auto& d : (*it)->NsDecl) {
      bool replaced = false;
      for (auto& e : AList)
        if (e.first == d.first) {
          e.second = d.second;
          replaced = true;
          break;
        }
      if (!replaced) AList.append(d);
    }
  }
}

}  // namespace

TCanon::TCanon(TeiC14nMethod AMethod)
    : FExclusive(AMethod == ecExclusive || AMethod == ecExclusiveComments),
      FComments(AMethod == ecInclusiveComments || AMethod == ecExclusiveComments)
{
}

// Nodes before the document element are followed by a line feed, nodes after it are preceded by
// one, so the text does not end in one. Comments the method drops are skipped before that step, or
// they would leave blank lines.
QString TCanon::Document(const TCDoc& ADoc)
{
  FOut.clear();
  bool afterRoot = false;
  for (const auto& n : ADoc.Top) {
    if (n->Kind == ckComment && !FComments) continue;
    if (afterRoot) FOut += u'\n';
    Node(n.get(), {}, true, 1);
    if (n.get() == ADoc.Root) afterRoot = true;
    else if (!afterRoot) FOut += u'\n';
  }
  return FOut;
}

QString TCanon::Subtree(const TCNode* ANode)
{
  FOut.clear();
  Node(ANode, {}, true, 1);
  return FOut;
}

// ARendered holds the bindings already written by output ancestors. Node extends a copy for its
// children, so declarations of one sibling do not count for the next.
void TCanon::Node(const TCNode* ANode, const QHash<QString, QString>& ARendered, bool AApex, int ADepth)
{
  if (ADepth > kEiSignMaxDepth) throw EeiSignError(QStringLiteral("XML: Verschachtelung zu tief"));
  switch (ANode->Kind) {
  case ckText:
    FOut += EscapeText(ANode->Text);
    return;
  case ckComment:
    if (FComments) FOut += QStringLiteral("<!--") + ANode->Text + QStringLiteral("-->");
    return;
  case ckPI:
    FOut += QStringLiteral("<?") + ANode->Local;
    if (!ANode->Text.isEmpty()) FOut += u' ' + ANode->Text;
    FOut += QStringLiteral("?>");
    return;
  case ckElement:
    break;
  }
  if (ANode == FExclude) return;

  QList<QPair<QString, QString>> scope;
  ScopeInOrder(ANode, scope);
  QList<TCAttr> attrs = ANode->Attrs;
  // Under the inclusive methods a subtree takes over xml: attributes such as xml:lang from its
  // ancestors. The walk goes outwards and skips names already present, so the nearest value wins.
  if (AApex && !FExclusive) {
    for (const TCNode* a = ANode->Parent; a != nullptr; a = a->Parent)
      for (const auto& at : a->Attrs) {
        if (at.Prefix != u"xml") continue;
        const bool have = std::any_of(attrs.begin(), attrs.end(), [&](const TCAttr& x) { return x.QName == at.QName; });
        if (!have) attrs.append(at);
      }
  }

  QList<QPair<QString, QString>> decls;
  QHash<QString, QString> rendered = ARendered;
  const auto lookup = [&](const QString& p) -> QString {
    for (const auto& e : scope)
      if (e.first == p) return e.second;
    return {};
  };
  if (!FExclusive) {
    for (const auto& [p, u] : scope) {
      if (p == u"xml") continue;
      // Declares a binding unless an output ancestor wrote the same one. An empty default
      // namespace is written just to cancel a non-empty one written above.
      if (!p.isEmpty() || !u.isEmpty()) {
        if (!ARendered.contains(p) || ARendered.value(p) != u) decls.append({p, u});
      } else if (ARendered.contains(p) && !ARendered.value(p).isEmpty()) {
        decls.append({p, u});
      }
      rendered.insert(p, u);
    }
  } else {
    QStringList used;
    const auto use = [&](const QString& p) {
      if (!used.contains(p)) used.append(p);
    };
    use(ANode->Prefix);
    for (const auto& a : attrs)
      if (!a.Prefix.isEmpty() && a.Prefix != u"xml") use(a.Prefix);
    for (const auto& p : FInclusivePrefixes) use(p);
    for (const auto& p : used) {
      if (p == u"xml") continue;
      const QString u = lookup(p);
      if (!p.isEmpty() || !u.isEmpty()) {
        // An unbound prefix is passed over. rendered takes a binding up when it is written, not
        // when it is merely in scope, so a descendant that is the first to use a prefix still
        // declares it.
        if (!u.isEmpty() && (!ARendered.contains(p) || ARendered.value(p) != u)) {
          decls.append({p, u});
          rendered.insert(p, u);
        }
      } else {
        if (ARendered.contains(p) && !ARendered.value(p).isEmpty()) decls.append({p, u});
        rendered.insert(p, u);
      }
    }
  }
  std::sort(decls.begin(), decls.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Attributes sort by namespace URI, not by prefix: with b bound to urn:1 and a to urn:2, b:x
  // comes before a:x. Unprefixed ones have an empty URI and come first.
  std::stable_sort(attrs.begin(), attrs.end(), [&](const TCAttr& a, const TCAttr& b) {
    const QString na = a.Prefix.isEmpty() ? QString() : ANode->NsUri(a.Prefix);
    const QString nb = b.Prefix.isEmpty() ? QString() : ANode->NsUri(b.Prefix);
    if (na != nb) return na < nb;
    return a.Local < b.Local;
  });

  FOut += u'<' + ANode->QName;
  for (const auto& [p, u] : decls) {
    FOut += QStringLiteral(" xmlns");
    if (!p.isEmpty()) FOut += u':' + p;
    FOut += QStringLiteral("=\"") + EscapeAttr(u) + u'"';
  }
  for (const auto& a : attrs) FOut += u' ' + a.QName + QStringLiteral("=\"") + EscapeAttr(a.Value) + u'"';
  FOut += u'>';
  for (const auto& c : ANode->Children) Node(c.get(), rendered, false, ADepth + 1);
  FOut += QStringLiteral("</") + ANode->QName + u'>';
}

bool EiC14nMethodOf(const QString& AId, TeiC14nMethod& AMethod)
{
  if (AId == QLatin1String(kC14n)) AMethod = ecInclusive;
  else if (AId == QLatin1String(kC14nComments)) AMethod = ecInclusiveComments;
  else if (AId == QLatin1String(kExcC14n)) AMethod = ecExclusive;
  else if (AId == QLatin1String(kExcC14nComments)) AMethod = ecExclusiveComments;
  else return false;
  return true;
}

// The token #default becomes the empty string, which is how TCanon names the default namespace:
// "#default xs" gives an empty entry and xs.
QStringList EiInclusivePrefixes(const TCNode* AElement)
{
  QStringList out;
  if (AElement == nullptr || AElement->Kind != ckElement) return out;
  for (const auto& c : AElement->Children) {
    if (c->Kind != ckElement || c->Local != u"InclusiveNamespaces") continue;
    for (const QString& p : c->AttrValue(QStringLiteral("PrefixList")).split(u' ', Qt::SkipEmptyParts))
      out.append(p == u"#default" ? QString() : p);
  }
  return out;
}

QByteArray EiCanonicalBytes(const TCDoc& ADoc, TeiC14nMethod AMethod, const TCNode* AExclude, const TCNode* AApex,
                            const QStringList& APrefixes)
{
  TCanon c(AMethod);
  c.FExclude = AExclude;
  c.FInclusivePrefixes = APrefixes;
  return (AApex != nullptr ? c.Subtree(AApex) : c.Document(ADoc)).toUtf8();
}

void EiNamespacesInScope(const TCNode* AElement, QHash<QString, QString>& AMap)
{
  QList<QPair<QString, QString>> list;
  ScopeInOrder(AElement, list);
  for (const auto& [p, u] : list) AMap.insert(p, u);
}
