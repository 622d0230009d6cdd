// The signer's XML tree: a parser that keeps prefixes, namespace declarations, comments and
// processing instructions as written, and the look-ups that signing and verification use.

#include "einvoice/sign/ombEInvoice.Sign.h"

namespace {

const QString kXmlNs = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// APos counts from 1 in UTF-16 units, so callers pass P + 1: in "<a/>x" the stray x stands at
// index 4 and is reported as 5.
[[noreturn]] void Fail(int32_t APos, const QString& AMessage)
{
  throw EeiSignError(QStringLiteral("XML (Zeichen %1): %2").arg(APos).arg(AMessage));
}

// Resolves the five predefined names and numeric references in a single pass over the input.
// Output is not scanned again, so "&amp;lt;" yields the text "&lt;" and not "<". Errors raised
// here carry no position, because the function sees only a piece of the document.
QString DecodeEntities(const QString& AText)
{
  if (!AText.contains(u'&')) return AText;
  QString out;
  out.reserve(AText.size());
  qsizetype i = 0;
  while (i < AText.size()) {
    const QChar c = AText[i];
    if (c != u'&') {
      out += c;
      ++i;
      continue;
    }
    const qsizetype semi = AText.indexOf(u';', i + 1);
    if (semi < 0) throw EeiSignError(QStringLiteral("XML: Entität ohne Semikolon"));
    const QString name = AText.mid(i + 1, semi - i - 1);
    if (name == u"lt") out += u'<';
    else if (name == u"gt") out += u'>';
    else if (name == u"amp") out += u'&';
    else if (name == u"quot") out += u'"';
    else if (name == u"apos") out += u'\'';
    else if (name.startsWith(u'#')) {
      bool ok = false;
      uint code = 0;
      if (name.size() > 1 && (name[1] == u'x' || name[1] == u'X')) code = name.mid(2).toUInt(&ok, 16);
      else code = name.mid(1).toUInt(&ok, 10);
      // toUInt accepts a leading plus, so a form such as "&#+65;" has to be refused here although
      // the conversion reports success.
      if (!ok || name.mid(1).startsWith(u'+') || name.mid(1).startsWith(u'-'))
        throw EeiSignError(QStringLiteral("'%1' ist kein gültiger Zahlenwert").arg(name));
      // Surrogate halves and values above 0x10FFFF are no characters. A valid code above 0xFFFF
      // becomes two QChars: 0x1D11E turns into a surrogate pair.
      if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        throw EeiSignError(QStringLiteral("Zeichencode außerhalb des gültigen Bereichs: %1").arg(name));
      const char32_t cp = code;
      out += QString::fromUcs4(&cp, 1);
    } else {
      throw EeiSignError(QStringLiteral("XML: unbekannte Entität &%1;").arg(name));
    }
    i = semi + 1;
  }
  return out;
}

// "cbc:ID" gives "cbc" and "ID"; a name without a colon gives an empty prefix. Both outputs are
// set on either path.
void SplitName(const QString& AQName, QString& APrefix, QString& ALocal)
{
  const qsizetype colon = AQName.indexOf(u':');
  if (colon < 0) {
    APrefix.clear();
    ALocal = AQName;
  } else {
    APrefix = AQName.left(colon);
    ALocal = AQName.mid(colon + 1);
  }
}

// Recursive descent over one string with P as the shared cursor. ParseComment, ParsePi and
// ParseElement are entered with P on the opening '<' and leave it just behind the construct, which
// lets the calling loop go on from there.
class TSignParser {
public:
  explicit TSignParser(QString AText) : T(std::move(AText)) {}

  std::unique_ptr<TCDoc> Run()
  {
    auto doc = std::make_unique<TCDoc>();
    for (;;) {
      if (P >= T.size()) {
        if (doc->Root == nullptr) Fail(P + 1, QStringLiteral("kein Wurzelelement"));
        return doc;
      }
      const QChar c = T[P];
      if (IsWs(c)) {
        ++P;
        continue;
      }
      // The character after "<?xml" decides: "<?xml-stylesheet" goes on to ParsePi and becomes a
      // node, while the XML declaration is skipped and leaves no trace in the tree.
      if (At(u"<?xml") && (P + 5 >= T.size() || IsWs(T[P + 5]) || T[P + 5] == u'?')) {
        const qsizetype end = T.indexOf(QStringLiteral("?>"), P);
        if (end < 0) Fail(P + 1, QStringLiteral("Deklaration nicht beendet"));
        P = end + 2;
      } else if (At(u"<?")) {
        doc->Top.push_back(ParsePi());
      } else if (At(u"<!--")) {
        doc->Top.push_back(ParseComment());
      } else if (At(u"<!DOCTYPE")) {
        // A '>' inside the bracketed internal subset must not end the skip, hence the depth count.
        // Nothing declared there is kept, so its entities stay unknown to DecodeEntities.
        int depth = 0;
        while (P < T.size()) {
          const QChar d = T[P++];
          if (d == u'[') ++depth;
          else if (d == u']') --depth;
          else if (d == u'>' && depth <= 0) break;
        }
      } else if (c != u'<') {
        Fail(P + 1, QStringLiteral("Text außerhalb des Wurzelelements"));
      } else if (doc->Root != nullptr) {
        Fail(P + 1, QStringLiteral("mehr als ein Wurzelelement"));
      } else {
        auto root = ParseElement(nullptr, 1);
        // Top owns the node and Root only points to it; moving the unique_ptr leaves the address
        // unchanged.
        doc->Root = root.get();
        doc->Top.push_back(std::move(root));
      }
    }
  }

private:
  // Carriage returns are missing on purpose: EiParseSignXml has turned them into line feeds before
  // parsing begins.
  static bool IsWs(QChar C) { return C == u'\t' || C == u'\n' || C == u' '; }
  bool At(QStringView AWhat) const { return QStringView(T).mid(P).startsWith(AWhat); }
  void SkipWs()
  {
    while (P < T.size() && IsWs(T[P])) ++P;
  }

  QString ReadName()
  {
    const qsizetype start = P;
    while (P < T.size()) {
      const QChar c = T[P];
      if (IsWs(c) || c == u'/' || c == u'=' || c == u'>' || c == u'?') break;
      ++P;
    }
    if (P == start) Fail(P + 1, QStringLiteral("Name erwartet"));
    return T.mid(start, P - start);
  }

  std::unique_ptr<TCNode> ParseComment()
  {
    // Searching from P + 4 keeps the dashes of the opening "<!--" from being taken for the closing
    // ones.
    const qsizetype end = T.indexOf(QStringLiteral("-->"), P + 4);
    if (end < 0) Fail(P + 1, QStringLiteral("--> fehlt"));
    auto n = std::make_unique<TCNode>(ckComment);
    n->Text = T.mid(P + 4, end - P - 4);
    P = end + 3;
    return n;
  }

  std::unique_ptr<TCNode> ParsePi()
  {
    P += 2;
    auto n = std::make_unique<TCNode>(ckPI);
    n->Local = ReadName();
    const qsizetype end = T.indexOf(QStringLiteral("?>"), P);
    if (end < 0) Fail(P + 1, QStringLiteral("?> fehlt"));
    // White space between target and data is dropped, but trailing white space belongs to the
    // data: "<?pi  data ?>" gives "data ".
    qsizetype s = P;
    while (s < end && IsWs(T[s])) ++s;
    n->Text = T.mid(s, end - s);
    P = end + 2;
    return n;
  }

  std::unique_ptr<TCNode> ParseElement(TCNode* AParent, int ADepth)
  {
    // The root has depth 1, so exactly kEiSignMaxDepth levels pass. This limit bounds the
    // recursion here and also in the look-ups below, which descend once per level.
    if (ADepth > kEiSignMaxDepth) Fail(P + 1, QStringLiteral("Verschachtelung zu tief"));
    auto el = std::make_unique<TCNode>(ckElement);
    el->Parent = AParent;
    ++P;
    el->QName = ReadName();
    SplitName(el->QName, el->Prefix, el->Local);
    for (;;) {
      SkipWs();
      if (P >= T.size()) Fail(P + 1, QStringLiteral("Element nicht beendet"));
      if (T[P] == u'/' || T[P] == u'>') break;
      const QString name = ReadName();
      SkipWs();
      if (P >= T.size() || T[P] != u'=') Fail(P + 1, QStringLiteral("= erwartet"));
      ++P;
      SkipWs();
      if (P >= T.size() || (T[P] != u'"' && T[P] != u'\'')) Fail(P + 1, QStringLiteral("Anführungszeichen erwartet"));
      const QChar quote = T[P];
      const qsizetype end = T.indexOf(quote, P + 1);
      if (end < 0) Fail(P + 1, QStringLiteral("Attributwert nicht beendet"));
      QString raw = T.mid(P + 1, end - P - 1);
      P = end + 1;
      // Literal tabs and line feeds become spaces before entities are decoded. In the other order
      // a written "&#10;" would lose its line feed, which canonical output must show.
      raw.replace(u'\t', u' ').replace(u'\n', u' ');
      const QString value = DecodeEntities(raw);
      // Declarations are kept apart from attributes, in written order; the default namespace is
      // stored under an empty prefix, the form NsUri looks for.
      if (name == u"xmlns") el->NsDecl.append({QString(), value});
      else if (name.startsWith(u"xmlns:")) el->NsDecl.append({name.mid(6), value});
      else {
        TCAttr a;
        a.QName = name;
        SplitName(name, a.Prefix, a.Local);
        a.Value = value;
        el->Attrs.append(a);
      }
    }
    if (T[P] == u'/') {
      if (!At(u"/>")) Fail(P + 1, QStringLiteral("/> erwartet"));
      P += 2;
      return el;
    }
    ++P;
    // Text and CDATA gather here until a child or the end tag comes, so "t<![CDATA[<>]]>&#13;"
    // becomes one text node and not three.
    QString pending;
    const auto flush = [&] {
      if (pending.isEmpty()) return;
      auto t = std::make_unique<TCNode>(ckText);
      t->Text = pending;
      t->Parent = el.get();
      el->Children.push_back(std::move(t));
      pending.clear();
    };
    for (;;) {
      if (P >= T.size()) Fail(P + 1, QStringLiteral("</%1> fehlt").arg(el->QName));
      if (T[P] != u'<') {
        // With no further '<' the rest is taken as text, and the next turn of the loop reports the
        // missing end tag.
        qsizetype end = T.indexOf(u'<', P);
        if (end < 0) end = T.size();
        pending += DecodeEntities(T.mid(P, end - P));
        P = end;
      } else if (At(u"</")) {
        break;
      } else if (At(u"<!--")) {
        flush();
        auto c = ParseComment();
        c->Parent = el.get();
        el->Children.push_back(std::move(c));
      } else if (At(u"<![CDATA[")) {
        const qsizetype end = T.indexOf(QStringLiteral("]]>"), P + 9);
        if (end < 0) Fail(P + 1, QStringLiteral("]]> fehlt"));
        // CDATA is appended as it stands; an "&amp;" inside it keeps its five characters.
        pending += QStringView(T).mid(P + 9, end - P - 9);
        P = end + 3;
      } else if (At(u"<?")) {
        flush();
        auto pi = ParsePi();
        pi->Parent = el.get();
        el->Children.push_back(std::move(pi));
      } else {
        flush();
        el->Children.push_back(ParseElement(el.get(), ADepth + 1));
      }
    }
    flush();
    P += 2;
    // At the end of input ReadName would complain about a missing name; the empty string leads to
    // the message naming the expected end tag instead.
    const QString endName = P < T.size() ? ReadName() : QString();
    // Compared as written, prefix included: another prefix bound to the same namespace does not
    // close the element.
    if (endName != el->QName) Fail(P + 1, QStringLiteral("</%1> erwartet").arg(el->QName));
    SkipWs();
    if (P >= T.size() || T[P] != u'>') Fail(P + 1, QStringLiteral("> erwartet"));
    ++P;
    return el;
  }

  QString T;
  qsizetype P = 0;
};

}  // namespace

// Walks from this node to the root, so the innermost declaration wins, and within one element the
// first. An xmlns="" ends the search with an empty result, the same as no declaration at all.
QString TCNode::NsUri(const QString& APrefix) const
{
  if (APrefix == u"xml") return kXmlNs;
  for (const TCNode* n = this; n != nullptr; n = n->Parent) {
    if (n->Kind != ckElement) continue;
    for (const auto& d : n->NsDecl)
      if (d.first == APrefix) return d.second;
  }
  return {};
}

// Prefixed attributes are passed over, so "xml:id" does not answer for "id". A missing attribute
// and an empty one both return an empty string.
QString TCNode::AttrValue(const QString& ALocal) const
{
  if (Kind != ckElement) return {};
  for (const auto& a : Attrs)
    if (a.Prefix.isEmpty() && a.Local == ALocal) return a.Value;
  return {};
}

// The first non-empty spelling wins in the order Id, ID, id.
QString TCNode::IdValue() const
{
  QString v = AttrValue(QStringLiteral("Id"));
  if (v.isEmpty()) v = AttrValue(QStringLiteral("ID"));
  if (v.isEmpty()) v = AttrValue(QStringLiteral("id"));
  return v;
}

std::unique_ptr<TCDoc> EiParseSignXml(const QByteArray& ABytes)
{
  QString text = QString::fromUtf8(ABytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  // Pairs go first; replacing single carriage returns before them would make two line feeds out of
  // each "\r\n". A written "&#13;" is still an entity at this point and survives.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return TSignParser(std::move(text)).Run();
}

// Returns the first match in document order, ANode included. AId must not be empty, since an
// element without an Id has an empty IdValue() and would match.
TCNode* EiFindById(TCNode* ANode, const QString& AId)
{
  if (ANode == nullptr || ANode->Kind != ckElement) return nullptr;
  if (ANode->IdValue() == AId) return ANode;
  for (auto& c : ANode->Children)
    if (TCNode* hit = EiFindById(c.get(), AId)) return hit;
  return nullptr;
}

// Covers the whole subtree without stopping at a hit. A result above 1 means that EiFindById picks
// the first of several candidates.
int32_t EiCountId(const TCNode* AFrom, const QString& AId)
{
  if (AFrom == nullptr || AFrom->Kind != ckElement) return 0;
  int32_t count = AFrom->IdValue() == AId ? 1 : 0;
  for (const auto& c : AFrom->Children) count += EiCountId(c.get(), AId);
  return count;
}

// Depth first, starting with ANode itself. The namespace is compared by its URI, so the prefix
// used in the document does not matter.
TCNode* EiFindElement(TCNode* ANode, const QString& ANamespace, const QString& ALocal)
{
  if (ANode == nullptr || ANode->Kind != ckElement) return nullptr;
  if (ANode->Local == ALocal && ANode->NamespaceUri() == ANamespace) return ANode;
  for (auto& c : ANode->Children)
    if (TCNode* hit = EiFindElement(c.get(), ANamespace, ALocal)) return hit;
  return nullptr;
}

// Looks at direct children only, neither at ANode itself nor deeper.
TCNode* EiFindChild(TCNode* ANode, const QString& ANamespace, const QString& ALocal)
{
  if (ANode == nullptr || ANode->Kind != ckElement) return nullptr;
  for (auto& c : ANode->Children)
    if (c->Kind == ckElement && c->Local == ALocal && c->NamespaceUri() == ANamespace) return c.get();
  return nullptr;
}

// Joins the text of all descendants in document order; comments and processing instructions add
// nothing.
QString EiNodeText(const TCNode* ANode)
{
  if (ANode == nullptr) return {};
  if (ANode->Kind == ckText) return ANode->Text;
  if (ANode->Kind != ckElement) return {};
  QString out;
  for (const auto& c : ANode->Children) out += EiNodeText(c.get());
  return out;
}
