/*
 * Parses XML text into a tree of owned nodes and answers look-ups on it by full name or by name
 * without prefix. PdfXmlParse hangs everything under a temporary holder node, moves from one
 * opening angle bracket to the next while a cursor marks the open element, and finally hands out
 * the first element with its subtree. Entities are decoded during parsing, so look-ups return
 * plain text. Deep trees are walked and destroyed with explicit stacks, so nesting costs heap
 * rather than call stack.
 */
#include "pdf/xml/Folvane.MiniXml.h"

#include "pdf/core/Folvane.Objects.h"

namespace {

// Cuts at the first colon, so "rdf:li" gives "li"; a name without a prefix comes back whole.
QString LocalOf(const QString& AName) {
  const qsizetype p = AName.indexOf(QLatin1Char(':'));
  return p < 0 ? AName : AName.mid(p + 1);
}

bool IsBlank(QChar C) {
  return C == QLatin1Char('\t') || C == QLatin1Char('\n') || C == QLatin1Char('\r') || C == QLatin1Char(' ');
}

void AppendCodePoint(QString& AOut, int64_t AValue) {
  if (AValue >= 0 && AValue <= 0xFFFF) {
    AOut.append(QChar(char16_t(AValue)));
    return;
  }
  // Out-of-range references (negative or past U+10FFFF) become U+FFFD rather than garbage.
  if (AValue < 0 || AValue > 0x10FFFF) {
    AOut.append(QChar(char16_t(0xFFFD)));
    return;
  }
  // Splits the value into a surrogate pair: for 0x1F600, v is 0xF600, its upper part 0x3D gives
  // D83D and its lower ten bits 0x200 give DE00.
  const int64_t v = AValue - 0x10000;
  AOut.append(QChar(char16_t(0xD800 + (v >> 10))));
  AOut.append(QChar(char16_t(0xDC00 + (v & 0x3FF))));
}

// Never fails: an empty or malformed number yields 63, the code of the question mark, which then
// appears in the text. Digits outside ASCII end there too, because their distance from '0' is not
// below the base.
int64_t ReadNumber(const QString& ADigits, int ABase) {
  if (ADigits.isEmpty()) return 63;
  int64_t v = 0;
  for (QChar c : ADigits) {
    const int d = c.isDigit() ? c.unicode() - '0'
                  : (ABase == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                      ? c.toLower().unicode() - 'a' + 10
                      : -1;
    if (d < 0 || d >= ABase) return 63;
    v = v * ABase + d;
    // Checked after each digit, so v stays small enough for the next multiplication. The value
    // returned lies one past the last code point and becomes U+FFFD in AppendCodePoint.
    if (v > 0x7FFFFFFF) return 0x110000;  // clearly beyond Unicode; no overflow
  }
  return v;
}

}  // namespace

// Flattens the subtree into a list before nodes die. Default destruction would recurse once per
// level and could exhaust the stack on deeply nested input.
TpdfXmlNode::~TpdfXmlNode() {
  std::vector<std::unique_ptr<TpdfXmlNode>> pending = std::move(FChildren);
  while (!pending.empty()) {
    std::unique_ptr<TpdfXmlNode> n = std::move(pending.back());
    pending.pop_back();
    if (!n) continue;  // the parser moves the root out of its holder
    // The children move to the list before n goes out of scope, so each node is destroyed without
    // any of its own.
    for (auto& c : n->FChildren) pending.push_back(std::move(c));
    n->FChildren.clear();
  }
}

QString TpdfXmlNode::LocalName() const { return LocalOf(Name); }

// Needs the exact name, prefix included. If an attribute is repeated, the first one wins.
QString TpdfXmlNode::Attr(const QString& AName, const QString& ADefault) const {
  const qsizetype i = FAttrNames.indexOf(AName);
  return i < 0 ? ADefault : FAttrValues.at(i);
}

// Ignores prefixes, so the first attribute in source order whose local part matches is returned,
// whatever its namespace.
QString TpdfXmlNode::AttrLocal(const QString& ALocal, const QString& ADefault) const {
  for (qsizetype i = 0; i < FAttrNames.size(); ++i)
    if (LocalOf(FAttrNames.at(i)) == ALocal) return FAttrValues.at(i);
  return ADefault;
}

bool TpdfXmlNode::HasAttr(const QString& AName) const { return FAttrNames.contains(AName); }

// Looks at direct children only, while Find searches the whole subtree.
TpdfXmlNode* TpdfXmlNode::Child(const QString& ALocal) const {
  for (const auto& c : FChildren)
    if (!c->IsText && c->LocalName() == ALocal) return c.get();
  return nullptr;
}

std::vector<TpdfXmlNode*> TpdfXmlNode::ChildrenOf(const QString& ALocal) const {
  std::vector<TpdfXmlNode*> r;
  for (const auto& c : FChildren)
    if (!c->IsText && c->LocalName() == ALocal) r.push_back(c.get());
  return r;
}

std::vector<TpdfXmlNode*> TpdfXmlNode::Elements() const {
  std::vector<TpdfXmlNode*> r;
  for (const auto& c : FChildren)
    if (!c->IsText) r.push_back(c.get());
  return r;
}

QString TpdfXmlNode::InnerText() const {
  QString r;
  // Explicit stack of (node, next child index) keeps document order without recursion.
  std::vector<std::pair<const TpdfXmlNode*, size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto& [n, i] = stack.back();
    if (i >= n->FChildren.size()) {
      stack.pop_back();
      continue;
    }
    // The index is advanced before anything is pushed: n and i refer into the vector, and
    // emplace_back may move its elements.
    const TpdfXmlNode* c = n->FChildren[i++].get();
    if (c->IsText)
      r += c->Text;
    else
      stack.emplace_back(c, 0);
  }
  return r;
}

// Depth first in document order, so a match nested in an earlier sibling comes before a later
// sibling. The node itself is not tested.
TpdfXmlNode* TpdfXmlNode::Find(const QString& ALocal) const {
  std::vector<std::pair<const TpdfXmlNode*, size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto& [n, i] = stack.back();
    if (i >= n->FChildren.size()) {
      stack.pop_back();
      continue;
    }
    TpdfXmlNode* c = n->FChildren[i++].get();
    if (c->IsText) continue;
    if (c->LocalName() == ALocal) return c;
    stack.emplace_back(c, 0);
  }
  return nullptr;
}

QString XmlUnescape(const QString& S) {
  if (!S.contains(QLatin1Char('&'))) return S;
  QString r;
  r.reserve(S.size());
  const qsizetype n = S.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = S.at(i);
    if (c != QLatin1Char('&')) {
      r.append(c);
      continue;
    }
    const qsizetype semi = S.indexOf(QLatin1Char(';'), i);
    // A semicolon 12 or more characters away is not taken as the end of this entity, so a bare
    // ampersand in running text stays as it is. The longest valid reference in plain form,
    // &#x10FFFF; has its semicolon at distance 9.
    if (semi < 0 || semi - i >= 12) {
      r.append(c);
      continue;
    }
    const QString name = S.mid(i + 1, semi - i - 1);
    if (name == QLatin1String("amp"))
      r.append(QLatin1Char('&'));
    else if (name == QLatin1String("lt"))
      r.append(QLatin1Char('<'));
    else if (name == QLatin1String("gt"))
      r.append(QLatin1Char('>'));
    else if (name == QLatin1String("quot"))
      r.append(QLatin1Char('"'));
    else if (name == QLatin1String("apos"))
      r.append(QLatin1Char('\''));
    else if (name == QLatin1String("nbsp"))
      r.append(QChar(char16_t(0xA0)));
    else if (name.startsWith(QLatin1Char('#'))) {
      if (name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X')))
        AppendCodePoint(r, ReadNumber(name.mid(2), 16));
      else
        AppendCodePoint(r, ReadNumber(name.mid(1), 10));
    } else
      r.append(QLatin1Char('&') + name + QLatin1Char(';'));
    // Continues behind the semicolon, so decoded output is not decoded again: &amp;lt; gives &lt;
    // and not an angle bracket. Unknown names have been put back unchanged.
    i = semi;
  }
  return r;
}

// Returns the root element or throws EpdfError if there is none. Text of blanks and control
// characters only is dropped unless AKeepWhitespace is set.
std::unique_ptr<TpdfXmlNode> PdfXmlParse(const QString& AText, bool AKeepWhitespace) {
  auto holder = std::make_unique<TpdfXmlNode>();
  TpdfXmlNode* cur = holder.get();
  const qsizetype n = AText.size();
  const QChar* s = AText.constData();
  qsizetype pos = 0;

  // Appends a text node to the open element. CDATA passes false for ADecode, as its ampersands are
  // literal.
  auto addText = [&](const QString& AChunk, bool ADecode) {
    auto t = std::make_unique<TpdfXmlNode>();
    t->IsText = true;
    t->Text = ADecode ? XmlUnescape(AChunk) : AChunk;
    t->Parent = cur;
    cur->FChildren.push_back(std::move(t));
  };

  while (pos <= n) {
    qsizetype lt = AText.indexOf(QLatin1Char('<'), pos);
    const bool found = lt >= 0;
    // Without a further tag, the rest of the input counts as text, and the loop ends after it.
    if (!found) lt = n;
    if (lt > pos) {
      // One character above 0x20 keeps the whole stretch, including the blanks around it.
      bool keep = AKeepWhitespace;
      for (qsizetype k = pos; !keep && k < lt; ++k)
        if (s[k].unicode() > 0x20) keep = true;
      if (keep) addText(AText.mid(pos, lt - pos), true);
    }
    if (!found) break;
    const QStringView rest = QStringView(AText).mid(lt);
    if (rest.startsWith(QLatin1String("<!--"))) {
      const qsizetype e = AText.indexOf(QLatin1String("-->"), lt + 4);
      if (e < 0) break;
      pos = e + 3;
      continue;
    }
    if (rest.startsWith(QLatin1String("<![CDATA["))) {
      qsizetype e = AText.indexOf(QLatin1String("]]>"), lt + 9);
      // An unclosed section runs to the end of the input; pos then lies beyond n, which ends the
      // loop. An unclosed comment, in contrast, is dropped with all that follows.
      if (e < 0) e = n;
      addText(AText.mid(lt + 9, e - lt - 9), false);
      pos = e + 3;
      continue;
    }
    if (rest.startsWith(QLatin1String("<?")) || rest.startsWith(QLatin1String("<!"))) {
      const qsizetype e = AText.indexOf(QLatin1Char('>'), lt + 2);
      if (e < 0) break;
      pos = e + 1;
      continue;
    }
    // A tag: the closing ">" outside quoted stretches.
    qsizetype k = lt + 1;
    // Null outside quotes, otherwise the character that closes the value. A ">" inside an
    // attribute value therefore does not end the tag.
    QChar quote;
    while (k < n) {
      const QChar c = s[k];
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == QLatin1Char('"') || c == QLatin1Char('\''))
        quote = c;
      else if (c == QLatin1Char('>'))
        break;
      ++k;
    }
    const QString tag = AText.mid(lt + 1, k - lt - 1);
    pos = k + 1;
    if (tag.startsWith(QLatin1Char('/'))) {
      // Steps up one level without comparing names. The holder is never left, so surplus closing
      // tags have no effect.
      if (cur != holder.get()) cur = cur->Parent;
      continue;
    }
    auto el = std::make_unique<TpdfXmlNode>();
    const qsizetype tn = tag.size();
    qsizetype i = 0;
    while (i < tn && !IsBlank(tag.at(i)) && tag.at(i) != QLatin1Char('/')) ++i;
    el->Name = tag.left(i);
    while (i < tn) {
      while (i < tn && (IsBlank(tag.at(i)) || tag.at(i) == QLatin1Char('/'))) ++i;
      const qsizetype ns = i;
      while (i < tn && !IsBlank(tag.at(i)) && tag.at(i) != QLatin1Char('/') && tag.at(i) != QLatin1Char('=')) ++i;
      // No name could be read, for instance at a stray "=" or at the end of the tag; without this
      // exit the loop would not advance.
      if (i == ns) break;
      const QString name = tag.mid(ns, i - ns);
      while (i < tn && IsBlank(tag.at(i))) ++i;
      QString value;
      if (i < tn && tag.at(i) == QLatin1Char('=')) {
        ++i;
        while (i < tn && IsBlank(tag.at(i))) ++i;
        if (i < tn && (tag.at(i) == QLatin1Char('"') || tag.at(i) == QLatin1Char('\''))) {
          const QChar q = tag.at(i);
          qsizetype e = tag.indexOf(q, i + 1);
          if (e < 0) e = tn;
          value = tag.mid(i + 1, e - i - 1);
          i = e + 1;
        } else {
          const qsizetype vs = i;
          while (i < tn && !IsBlank(tag.at(i))) ++i;
          value = tag.mid(vs, i - vs);
        }
      }
      // Names and values are appended together, since the look-ups pair them by index. An
      // attribute without "=" gets an empty value.
      el->FAttrNames.append(name);
      el->FAttrValues.append(XmlUnescape(value));
    }
    el->Parent = cur;
    TpdfXmlNode* raw = el.get();
    cur->FChildren.push_back(std::move(el));
    // A self-closing tag does not become the open element, so what follows is its sibling.
    if (!tag.endsWith(QLatin1Char('/'))) cur = raw;
  }

  for (auto& c : holder->FChildren) {
    if (c->IsText) continue;
    // Leaves a null entry in the holder, which its destructor skips. Text before the root and
    // anything after it is discarded with the holder.
    std::unique_ptr<TpdfXmlNode> root = std::move(c);
    // The holder dies on return, so the root must not keep pointing to it.
    root->Parent = nullptr;
    return root;
  }
  throw EpdfError(QStringLiteral("XML ohne Wurzelelement."));
}
