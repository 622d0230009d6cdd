/*
 * Reads XML text into a tree in one forward scan. A stack of borrowed pointers tracks the open
 * elements; each node is owned by its parent's Children, and the caller owns the root. Character
 * data joins the element on top of the stack. Text and attribute values share one entity decoder,
 * which CDATA bypasses.
 */
#include "pdf/annot/Folvane.XfdfXml.h"

namespace {

bool IsBlank(QChar C) { return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r'; }

// The code point of a numeric reference body (after "#" or "#x"): up to 8 digits; -1 when none.
int64_t ReferenceValue(QStringView ADigits, int ABase)
{
  // Eight hex digits give at most 0xFFFFFFFF, so the conversion cannot overflow; AppendCodePoint
  // rejects what is too large.
  ADigits = ADigits.left(8);
  if (ADigits.isEmpty()) return -1;
  bool ok = false;
  const qint64 v = ADigits.toLongLong(&ok, ABase);
  // toLongLong accepts a sign and blanks; references do not.
  if (!ok || !(ADigits[0].isDigit() || (ABase == 16 && ADigits[0].isLetter()))) return -1;
  return v;
}

void AppendCodePoint(QString& AOut, int64_t ACode)
{
  // The -1 of ReferenceValue falls under ACode <= 0 and needs no test of its own.
  if (ACode <= 0 || ACode > 0x10FFFF || (ACode >= 0xD800 && ACode <= 0xDFFF)) {
    AOut += u' ';
    return;
  }
  const char32_t c = static_cast<char32_t>(ACode);
  // A code above U+FFFF adds two QChars, a surrogate pair.
  AOut += QString::fromUcs4(&c, 1);
}

}  // namespace

TXNode* TXNode::Child(const QString& AName) const
{
  for (const auto& c : Children)
    if (c->Name.compare(AName, Qt::CaseInsensitive) == 0) return c.get();
  return nullptr;
}

// Decoded output is never scanned again, so "&amp;lt;" gives the text "&lt;" and not "<".
QString XfdfDecodeEntities(const QString& AText)
{
  if (!AText.contains(u'&')) return AText;
  QString out;
  out.reserve(AText.size());
  const qsizetype n = AText.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = AText[i];
    if (c != u'&') {
      out += c;
      ++i;
      continue;
    }
    qsizetype semi = AText.indexOf(u';', i);
    if (semi < 0) semi = n - 1;  // unterminated: the rest of the text is swallowed
    const QStringView name = QStringView(AText).mid(i + 1, semi - i - 1);
    if (name == u"amp") out += u'&';
    else if (name == u"lt") out += u'<';
    else if (name == u"gt") out += u'>';
    else if (name == u"quot") out += u'"';
    else if (name == u"apos") out += u'\'';
    else if (name.startsWith(u"#x") || name.startsWith(u"#X")) AppendCodePoint(out, ReferenceValue(name.mid(2), 16));
    else if (name.startsWith(u'#')) AppendCodePoint(out, ReferenceValue(name.mid(1), 10));
    i = semi + 1;
  }
  return out;
}

namespace {

void ReadAttributes(TXNode& ANode, QStringView ARest)
{
  qsizetype i = 0;
  const qsizetype n = ARest.size();
  while (i < n) {
    while (i < n && IsBlank(ARest[i])) ++i;
    if (i >= n) break;
    qsizetype eq = ARest.indexOf(u'=', i);
    // A name without "=" ends the loop below and is dropped.
    if (eq < 0) eq = n;
    const QString name = ARest.mid(i, eq - i).trimmed().toString();
    i = eq + 1;
    if (i >= n) break;
    const QChar quote = ARest[i];
    ++i;
    qsizetype end = ARest.indexOf(quote, i);
    if (end < 0) end = n;
    // Decoded only after the cut at the quote, so a &quot; inside the value does not end it.
    const QString value = XfdfDecodeEntities(ARest.mid(i, end - i).toString());
    i = end + 1;
    // Of a repeated attribute the last value stays.
    if (!name.isEmpty()) ANode.Attrs.insert(name, value);
  }
}

}  // namespace

std::unique_ptr<TXNode> XfdfParseXml(const QString& AText)
{
  auto root = std::make_unique<TXNode>(QStringLiteral("#root"));
  // The root is never popped, so back() is always valid. The nodes live on the heap, so these
  // pointers survive growth of a Children vector.
  std::vector<TXNode*> stack{root.get()};
  int64_t ignored = 0;  // open start tags beyond the depth bound
  const QStringView s(AText);
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n) {
    if (s[i] != u'<') {
      qsizetype next = s.indexOf(u'<', i);
      if (next < 0) next = n;
      stack.back()->Text += XfdfDecodeEntities(s.mid(i, next - i).toString());
      i = next;
      continue;
    }
    if (s.mid(i, 4) == u"<!--") {
      const qsizetype end = s.indexOf(u"-->", i + 4);
      i = end < 0 ? n : end + 3;
      continue;
    }
    if (s.mid(i, 9) == u"<![CDATA[") {
      const qsizetype end = s.indexOf(u"]]>", i + 9);
      const qsizetype stop = end < 0 ? n : end;
      stack.back()->Text += s.mid(i + 9, stop - i - 9);
      i = end < 0 ? n : end + 3;
      continue;
    }
    // Comments and CDATA also begin with "<!" and so have to be handled before this.
    if (s.mid(i, 2) == u"<?" || s.mid(i, 2) == u"<!") {
      const qsizetype end = s.indexOf(u'>', i + 2);
      i = end < 0 ? n : end + 1;
      continue;
    }
    const qsizetype close = s.indexOf(u'>', i + 1);
    if (close < 0) break;
    QStringView tag = s.mid(i + 1, close - i - 1);
    i = close + 1;
    if (tag.startsWith(u'/')) {
      // End tags are matched by count, not by name; those of ignored elements come first because
      // these are the innermost.
      if (ignored > 0) --ignored;
      else if (stack.size() > 1) stack.pop_back();
      continue;
    }
    const bool selfClosing = tag.endsWith(u'/');
    if (selfClosing) tag.chop(1);
    // The stack includes the root: at size 257, 256 elements are open and the next is refused.
    if (static_cast<int32_t>(stack.size()) > kXfdfMaxDepth) {
      if (!selfClosing) ++ignored;
      continue;
    }
    qsizetype nameEnd = 0;
    while (nameEnd < tag.size() && !IsBlank(tag[nameEnd])) ++nameEnd;
    QStringView name = tag.left(nameEnd);
    const qsizetype colon = name.indexOf(u':');
    if (colon >= 0) name = name.mid(colon + 1);
    auto node = std::make_unique<TXNode>(name.toString());
    ReadAttributes(*node, tag.mid(nameEnd));
    TXNode* raw = node.get();
    stack.back()->Children.push_back(std::move(node));
    if (!selfClosing) stack.push_back(raw);
  }
  return root;
}
