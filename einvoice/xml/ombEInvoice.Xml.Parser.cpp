// The e-invoice XML parser: byte decoding and one hand-written pass over the text.
//
// Only what e-invoices need: elements, attributes, namespaces, the five predefined entities,
// character references, CDATA; comments and processing instructions are skipped, a document
// type declaration is skipped without reading its internal subset (so nothing declared there
// is ever expanded and nothing outside the text is fetched). Elements are parsed with an
// explicit stack, not recursion, and nesting is capped at EiXmlMaxDepth.
#include "einvoice/xml/ombEInvoice.Xml.h"

#include "platform/rtl/FvRtl.Codepage.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Decoding bytes to text

// ISO-8859-15 differs from ISO-8859-1 in eight positions.
static char16_t EiLatin9Char(unsigned char AByte)
{
  switch (AByte) {
    case 0xA4: return 0x20AC;
    case 0xA6: return 0x0160;
    case 0xA8: return 0x0161;
    case 0xB4: return 0x017D;
    case 0xB8: return 0x017E;
    case 0xBC: return 0x0152;
    case 0xBD: return 0x0153;
    case 0xBE: return 0x0178;
    default: return AByte;
  }
}

static QString EiXmlDecodeSingleByte(const unsigned char* AData, qsizetype ALen, bool ALatin9)
{
  QString s(ALen, Qt::Uninitialized);
  char16_t* d = reinterpret_cast<char16_t*>(s.data());
  for (qsizetype i = 0; i < ALen; ++i) {
    const unsigned char c = AData[i];
    if (c < 0x80)
      d[i] = c;
    else if (ALatin9)
      d[i] = EiLatin9Char(c);
    else
      d[i] = FvCp1252Char(c);
  }
  return s;
}

// Unpaired surrogates and an odd last byte become U+FFFD, as malformed UTF-8 does.
static QString EiXmlDecodeUtf16(const unsigned char* AData, qsizetype ALen, bool ABigEndian)
{
  const qsizetype units = ALen / 2;
  QString s(units + (ALen & 1), Qt::Uninitialized);
  char16_t* d = reinterpret_cast<char16_t*>(s.data());
  for (qsizetype i = 0; i < units; ++i) {
    const unsigned a = AData[2 * i], b = AData[2 * i + 1];
    d[i] = char16_t(ABigEndian ? (a << 8) | b : (b << 8) | a);
  }
  for (qsizetype i = 0; i < units; ++i) {
    if (QChar::isHighSurrogate(d[i]) && i + 1 < units && QChar::isLowSurrogate(d[i + 1]))
      ++i;
    else if (QChar::isSurrogate(d[i]))
      d[i] = 0xFFFD;
  }
  if (ALen & 1) d[units] = 0xFFFD;
  return s;
}

// The encoding named in an XML declaration within the first 200 bytes, lower-cased; "utf-8"
// when there is none.
static std::string EiXmlDeclaredEncoding(const char* AData, qsizetype ALen)
{
  const std::string_view v(AData, size_t(std::min<qsizetype>(ALen, 200)));
  if (v.substr(0, 5) != "<?xml") return "utf-8";
  const size_t end = v.find("?>");
  const size_t e = v.find("encoding");
  if (e == std::string_view::npos || (end != std::string_view::npos && e > end)) return "utf-8";
  const size_t eq = v.find('=', e + 8);
  if (eq == std::string_view::npos) return "utf-8";
  const size_t open = v.find_first_of("\"'", eq + 1);
  if (open == std::string_view::npos) return "utf-8";
  const size_t close = v.find(v[open], open + 1);
  if (close == std::string_view::npos) return "utf-8";
  std::string name(v.substr(open + 1, close - open - 1));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name;
}

// Byte-order marks first; then UTF-16 recognised by the zero bytes around the first character
// (a document without mark); otherwise the declared encoding, UTF-8 by default. A declaration
// of UTF-16 over single-byte data is a mislabel and read as UTF-8. ISO-8859-1 is read as code
// page 1252, which only differs in the C1 controls that no invoice text contains.
static QString EiXmlDecode(const QByteArray& AData)
{
  const auto* b = reinterpret_cast<const unsigned char*>(AData.constData());
  const qsizetype n = AData.size();
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return EiXmlDecodeUtf16(b + 2, n - 2, false);
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return EiXmlDecodeUtf16(b + 2, n - 2, true);
  qsizetype off = 0;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    off = 3;
  } else if (n >= 4) {
    if (b[0] != 0 && b[1] == 0 && b[3] == 0) return EiXmlDecodeUtf16(b, n, false);
    if (b[0] == 0 && b[1] != 0 && b[2] == 0) return EiXmlDecodeUtf16(b, n, true);
  }
  const std::string enc = EiXmlDeclaredEncoding(AData.constData() + off, n - off);
  if (enc == "iso-8859-1" || enc == "iso_8859-1" || enc == "iso8859-1" || enc == "latin1" ||
      enc == "l1" || enc == "windows-1252" || enc == "cp1252")
    return EiXmlDecodeSingleByte(b + off, n - off, false);
  if (enc == "iso-8859-15" || enc == "iso_8859-15" || enc == "iso8859-15" || enc == "latin-9" ||
      enc == "latin9")
    return EiXmlDecodeSingleByte(b + off, n - off, true);
  return QString::fromUtf8(AData.constData() + off, n - off);
}

// ---------------------------------------------------------------------------------------------
// Names: every distinct name of a document is stored once, so elements share their name
// strings and lookups of namespace prefixes work on small integers.

class TeiXmlNameTable {
public:
  TeiXmlNameTable() { FSlots.assign(64, -1); }

  int Intern(QStringView AName)
  {
    const uint32_t h = Hash(AName);
    size_t mask = FSlots.size() - 1;
    size_t i = h & mask;
    for (;;) {
      const int id = FSlots[i];
      if (id < 0) break;
      if (FHashes[size_t(id)] == h && FNames[size_t(id)] == AName) return id;
      i = (i + 1) & mask;
    }
    const int id = int(FNames.size());
    FNames.push_back(AName.toString());
    FHashes.push_back(h);
    FSlots[i] = id;
    if (FNames.size() * 2 > FSlots.size()) Grow();
    return id;
  }
  const QString& Name(int AId) const { return FNames[size_t(AId)]; }
  size_t Size() const { return FNames.size(); }

private:
  std::vector<int> FSlots;
  std::vector<QString> FNames;
  std::vector<uint32_t> FHashes;

  static uint32_t Hash(QStringView AName)
  {
    uint32_t h = 2166136261u;
    for (const QChar c : AName) h = (h ^ c.unicode()) * 16777619u;
    return h;
  }

  void Grow()
  {
    FSlots.assign(FSlots.size() * 2, -1);
    const size_t mask = FSlots.size() - 1;
    for (size_t id = 0; id < FNames.size(); ++id) {
      size_t i = FHashes[id] & mask;
      while (FSlots[i] >= 0) i = (i + 1) & mask;
      FSlots[i] = int(id);
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Parser

class TeiXmlParser {
public:
  explicit TeiXmlParser(const QString& AText)
      : FP(reinterpret_cast<const char16_t*>(AText.constData())), FLen(AText.size())
  {
    FEmptyId = FNames.Intern(u"");
    FXmlId = FNames.Intern(u"xml");
  }

  // The root element; raises EeiXmlError and frees the partial tree on any error.
  std::unique_ptr<TeiXmlNode> Run()
  {
    for (;;) {
      SkipWhite();
      if (FPos >= FLen) break;
      if (At(u"<?")) {
        FPos += 2;
        SkipPast(u"?>");
      } else if (At(u"<!--")) {
        FPos += 4;
        SkipPast(u"-->");
      } else if (At(u"<!DOCTYPE")) {
        FPos += 9;
        while (FPos < FLen && FP[FPos] != u'>' && FP[FPos] != u'[') Step();
        if (FPos < FLen && FP[FPos] == u'[') {
          Step();
          SkipPast(u"]");
        }
        SkipPast(u">");
      } else {
        if (FP[FPos] != u'<') Fail(QStringLiteral("unerwarteter Text außerhalb des Wurzelelements"));
        if (FRoot) Fail(QStringLiteral("mehr als ein Wurzelelement"));
        OpenElement(nullptr);
        ParseContent();
      }
    }
    if (!FRoot) Fail(QStringLiteral("kein Wurzelelement"));
    return std::move(FRoot);
  }

private:
  struct TBinding {
    int PrefixId;
    QString Uri;
    int Previous;  // binding of the same prefix that this one hides, -1 for none
  };
  struct TFrame {
    TeiXmlNode* Node;
    qsizetype NamePos, NameLen;  // qualified name as written in the start tag
    qsizetype TextStart;         // where this element's text begins in FTextBuf
    size_t BindingMark;          // bindings above this index belong to the element
  };
  struct TRawAttr {
    qsizetype NamePos, NameLen;
    QString Value;
  };

  const char16_t* FP;
  qsizetype FLen;
  qsizetype FPos = 0;
  int64_t FLine = 1;
  std::unique_ptr<TeiXmlNode> FRoot;
  TeiXmlNameTable FNames;
  int FEmptyId, FXmlId;
  std::vector<TBinding> FBindings;
  std::vector<int> FInnermost;  // prefix id -> index into FBindings, -1 when unbound
  std::vector<TFrame> FStack;
  std::vector<TRawAttr> FRawAttrs;
  QString FTextBuf;
  const QString FNoNamespace;

  // -- errors

  [[noreturn]] void FailAt(int64_t ALine, const QString& ADetail) const
  {
    throw EeiXmlError(FvFormat("XML-Fehler in Zeile %d: %s", {int64_t(std::min<int64_t>(ALine, INT32_MAX)), ADetail}));
  }
  [[noreturn]] void Fail(const QString& ADetail) const { FailAt(FLine, ADetail); }

  static QString Quoted(QStringView AText) { return QLatin1Char('"') + AText.toString() + QLatin1Char('"'); }

  QStringView View(qsizetype APos, qsizetype ALen) const { return QStringView(FP + APos, ALen); }

  // Position of AChar in AText from AFrom on, or -1; a plain loop the compiler can inline.
  static qsizetype IndexOf(QStringView AText, char16_t AChar, qsizetype AFrom = 0)
  {
    const std::u16string_view v(reinterpret_cast<const char16_t*>(AText.data()), size_t(AText.size()));
    const size_t i = v.find(AChar, size_t(AFrom));
    return i == std::u16string_view::npos ? -1 : qsizetype(i);
  }

  // -- scanning

  static bool IsWhite(char16_t c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r'; }
  static bool IsNameDelimiter(char16_t c)
  {
    switch (c) {
      case u' ': case u'\n': case u'\t': case u'\r': case u'"': case u'\'':
      case u'/': case u'<': case u'=': case u'>':
        return true;
      default:
        return false;
    }
  }

  void Step()
  {
    if (FP[FPos] == u'\n') ++FLine;
    ++FPos;
  }

  void SkipWhite()
  {
    while (FPos < FLen && IsWhite(FP[FPos])) Step();
  }

  bool At(std::u16string_view AText) const
  {
    return FLen - FPos >= qsizetype(AText.size()) &&
           std::u16string_view(FP + FPos, AText.size()) == AText;
  }

  qsizetype Find(std::u16string_view AText, qsizetype AFrom) const
  {
    const std::u16string_view all(FP, size_t(FLen));
    const size_t i = all.find(AText, size_t(AFrom));
    return i == std::u16string_view::npos ? -1 : qsizetype(i);
  }

  void CountLines(qsizetype AFrom, qsizetype ATo)
  {
    for (qsizetype i = AFrom; i < ATo; ++i)
      if (FP[i] == u'\n') ++FLine;
  }

  int64_t LineAt(qsizetype APos) const
  {
    // Line of a position at or after FPos (for errors inside a value not yet stepped over).
    int64_t line = FLine;
    for (qsizetype i = FPos; i < APos; ++i)
      if (FP[i] == u'\n') ++line;
    return line;
  }

  void SkipPast(std::u16string_view AText)
  {
    const qsizetype i = Find(AText, FPos);
    if (i < 0) Fail(Quoted(QStringView(AText.data(), qsizetype(AText.size()))) + QStringLiteral(" erwartet"));
    CountLines(FPos, i + qsizetype(AText.size()));
    FPos = i + qsizetype(AText.size());
  }

  qsizetype ReadName()
  {
    const qsizetype start = FPos;
    while (FPos < FLen && !IsNameDelimiter(FP[FPos])) ++FPos;
    return FPos - start;
  }

  // -- references

  static bool ParseCharRef(QStringView AName, char32_t& ACode)
  {
    qsizetype i = 1;
    uint32_t base = 10;
    if (AName[1] == u'x' || AName[1] == u'X') {
      base = 16;
      i = 2;
    }
    if (i >= AName.size()) return false;
    uint32_t v = 0;
    for (; i < AName.size(); ++i) {
      const char16_t c = AName[i].unicode();
      uint32_t d;
      if (c >= u'0' && c <= u'9')
        d = c - u'0';
      else if (base == 16 && c >= u'a' && c <= u'f')
        d = c - u'a' + 10;
      else if (base == 16 && c >= u'A' && c <= u'F')
        d = c - u'A' + 10;
      else
        return false;
      v = v * base + d;
      if (v > 0x10FFFF) return false;
    }
    if (v >= 0xD800 && v <= 0xDFFF) return false;  // not a character: no lone surrogates
    ACode = v;
    return true;
  }

  // Appends ARaw (which starts at text position ARawPos) with references resolved.
  void AppendDecoded(QStringView ARaw, qsizetype ARawPos, QString& AOut) const
  {
    qsizetype amp = IndexOf(ARaw, u'&');
    if (amp < 0) {
      AOut.append(ARaw);
      return;
    }
    qsizetype run = 0;
    while (amp >= 0) {
      AOut.append(ARaw.mid(run, amp - run));
      const qsizetype semi = IndexOf(ARaw, u';', amp + 1);
      if (semi < 0) FailAt(LineAt(ARawPos + amp), QStringLiteral("Entität ohne \";\""));
      const QStringView name = ARaw.mid(amp + 1, semi - amp - 1);
      if (name == u"lt")
        AOut.append(u'<');
      else if (name == u"gt")
        AOut.append(u'>');
      else if (name == u"amp")
        AOut.append(u'&');
      else if (name == u"quot")
        AOut.append(u'"');
      else if (name == u"apos")
        AOut.append(u'\'');
      else if (name.size() >= 2 && name[0] == u'#') {
        char32_t code;
        if (!ParseCharRef(name, code))
          FailAt(LineAt(ARawPos + amp), QStringLiteral("ungültiger Zeichenverweis &") + name.toString() + QLatin1Char(';'));
        if (code >= 0x10000) {
          AOut.append(QChar(char16_t(0xD800 + ((code - 0x10000) >> 10))));
          AOut.append(QChar(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF))));
        } else {
          AOut.append(QChar(char16_t(code)));
        }
      } else {
        FailAt(LineAt(ARawPos + amp), QStringLiteral("unbekannte Entität &") + name.toString() + QLatin1Char(';'));
      }
      run = semi + 1;
      amp = IndexOf(ARaw, u'&', run);
    }
    AOut.append(ARaw.mid(run));
  }

  // -- namespaces

  void Bind(int APrefixId, const QString& AUri)
  {
    if (size_t(APrefixId) >= FInnermost.size()) FInnermost.resize(size_t(APrefixId) + 1, -1);
    FBindings.push_back(TBinding{APrefixId, AUri, FInnermost[size_t(APrefixId)]});
    FInnermost[size_t(APrefixId)] = int(FBindings.size() - 1);
  }

  void Unbind(size_t AMark)
  {
    while (FBindings.size() > AMark) {
      const TBinding& b = FBindings.back();
      FInnermost[size_t(b.PrefixId)] = b.Previous;
      FBindings.pop_back();
    }
  }

  // Namespace of a prefix; an unbound empty prefix is no namespace, an unbound other an error.
  const QString& Resolve(int APrefixId)
  {
    if (APrefixId == FXmlId) return EiXmlNamespaceXml;
    const int b = size_t(APrefixId) < FInnermost.size() ? FInnermost[size_t(APrefixId)] : -1;
    if (b >= 0) return FBindings[size_t(b)].Uri;
    if (APrefixId == FEmptyId) return FNoNamespace;
    Fail(QStringLiteral("Präfix ") + Quoted(FNames.Name(APrefixId)) + QStringLiteral(" nicht deklariert"));
  }

  // Splits a qualified name at its first colon into prefix id and local name id.
  void Split(QStringView AQName, int& APrefixId, int& ALocalId)
  {
    const qsizetype colon = IndexOf(AQName, u':');
    if (colon < 0) {
      APrefixId = FEmptyId;
      ALocalId = FNames.Intern(AQName);
    } else {
      APrefixId = FNames.Intern(AQName.left(colon));
      ALocalId = FNames.Intern(AQName.mid(colon + 1));
    }
  }

  // -- elements

  // Parses a start tag at "<", attaches the new element to AParent (or makes it the root) and,
  // unless it is empty, opens it on the stack.
  void OpenElement(TeiXmlNode* AParent)
  {
    const int64_t line = FLine;
    ++FPos;
    const qsizetype namePos = FPos;
    const qsizetype nameLen = ReadName();
    if (nameLen == 0) Fail(QStringLiteral("Name erwartet"));
    const QStringView qname = View(namePos, nameLen);
    if (FStack.size() >= size_t(EiXmlMaxDepth))
      Fail(FvFormat("Elemente zu tief verschachtelt (mehr als %d Ebenen)", {EiXmlMaxDepth}));

    const size_t mark = FBindings.size();
    size_t rawCount = 0;
    bool empty = false;
    for (;;) {
      SkipWhite();
      if (FPos >= FLen) Fail(QStringLiteral("Element <") + qname.toString() + QStringLiteral("> nicht abgeschlossen"));
      const char16_t c = FP[FPos];
      if (c == u'/' && FPos + 1 < FLen && FP[FPos + 1] == u'>') {
        FPos += 2;
        empty = true;
        break;
      }
      if (c == u'>') {
        ++FPos;
        break;
      }
      const qsizetype attrPos = FPos;
      const qsizetype attrLen = ReadName();
      if (attrLen == 0) Fail(QStringLiteral("Name erwartet"));
      const QStringView attrName = View(attrPos, attrLen);
      SkipWhite();
      if (FPos >= FLen || FP[FPos] != u'=')
        Fail(QStringLiteral("\"=\" nach Attribut ") + attrName.toString() + QStringLiteral(" erwartet"));
      ++FPos;
      SkipWhite();
      if (FPos >= FLen || (FP[FPos] != u'"' && FP[FPos] != u'\''))
        Fail(QStringLiteral("Attributwert erwartet"));
      const char16_t quote = FP[FPos];
      const qsizetype valuePos = FPos + 1;
      const qsizetype valueEnd = IndexOf(QStringView(FP, FLen), quote, valuePos);
      if (valueEnd < 0) Fail(QStringLiteral("Attributwert nicht abgeschlossen"));
      QString value;
      AppendDecoded(View(valuePos, valueEnd - valuePos), valuePos, value);
      CountLines(FPos, valueEnd + 1);
      FPos = valueEnd + 1;

      if (attrName == u"xmlns") {
        Bind(FEmptyId, value);
      } else if (attrName.startsWith(u"xmlns:")) {
        Bind(FNames.Intern(attrName.mid(6)), value);
      } else {
        if (rawCount == FRawAttrs.size()) FRawAttrs.emplace_back();
        TRawAttr& r = FRawAttrs[rawCount++];
        r.NamePos = attrPos;
        r.NameLen = attrLen;
        r.Value = std::move(value);
      }
    }

    int prefixId, localId;
    Split(qname, prefixId, localId);
    auto node = std::make_unique<TeiXmlNode>(Resolve(prefixId), FNames.Name(localId));
    node->FPrefix = FNames.Name(prefixId);
    node->FLine = int32_t(std::min<int64_t>(line, INT32_MAX));
    if (rawCount > 0) {
      node->FAttributes.reserve(rawCount);
      for (size_t i = 0; i < rawCount; ++i) {
        TRawAttr& r = FRawAttrs[i];
        int ap, al;
        Split(View(r.NamePos, r.NameLen), ap, al);
        node->FAttributes.push_back(TeiXmlAttribute{ap == FEmptyId ? FNoNamespace : Resolve(ap), FNames.Name(al),
                                                    FNames.Name(ap), std::move(r.Value)});
      }
    }

    TeiXmlNode* n;
    if (AParent) {
      n = AParent->AddNode(std::move(node));
    } else {
      FRoot = std::move(node);
      n = FRoot.get();
    }
    if (empty) {
      Unbind(mark);
      return;
    }
    FStack.push_back(TFrame{n, namePos, nameLen, FTextBuf.size(), mark});
  }

  // Content of the open elements until the stack is empty again.
  void ParseContent()
  {
    while (!FStack.empty()) {
      if (FPos >= FLen) {
        const TFrame& f = FStack.back();
        Fail(QStringLiteral("Element <") + View(f.NamePos, f.NameLen).toString() + QStringLiteral("> nicht abgeschlossen"));
      }
      if (FP[FPos] == u'<') {
        if (At(u"</")) {
          CloseElement();
        } else if (At(u"<!--")) {
          FPos += 4;
          SkipPast(u"-->");
        } else if (At(u"<![CDATA[")) {
          FPos += 9;
          const qsizetype end = Find(u"]]>", FPos);
          if (end < 0) Fail(QStringLiteral("\"]]>\" erwartet"));
          FTextBuf.append(View(FPos, end - FPos));
          CountLines(FPos, end + 3);
          FPos = end + 3;
        } else if (At(u"<?")) {
          FPos += 2;
          SkipPast(u"?>");
        } else {
          OpenElement(FStack.back().Node);
        }
      } else {
        const qsizetype start = FPos;
        int64_t lines = 0;
        while (FPos < FLen && FP[FPos] != u'<') {
          if (FP[FPos] == u'\n') ++lines;
          ++FPos;
        }
        const qsizetype end = FPos;
        FPos = start;  // errors inside the run are reported from its start
        AppendDecoded(View(start, end - start), start, FTextBuf);
        FPos = end;
        FLine += lines;
      }
    }
  }

  void CloseElement()
  {
    FPos += 2;
    const qsizetype foundPos = FPos;
    const qsizetype foundLen = ReadName();
    const TFrame f = FStack.back();
    const QStringView expected = View(f.NamePos, f.NameLen);
    const QStringView found = View(foundPos, foundLen);
    if (found != expected)
      Fail(QStringLiteral("</") + expected.toString() + QStringLiteral("> erwartet, </") + found.toString() +
           QStringLiteral("> gefunden"));
    SkipWhite();
    if (FPos >= FLen || FP[FPos] != u'>') Fail(QStringLiteral("\">\" erwartet"));
    ++FPos;

    QStringView text = QStringView(FTextBuf).mid(f.TextStart);
    if (f.Node->Count() > 0) {
      // Between child elements only the outer white space goes; inner text is kept joined.
      while (!text.isEmpty() && text.front().unicode() <= 32) text = text.mid(1);
      while (!text.isEmpty() && text.back().unicode() <= 32) text.chop(1);
    }
    if (!text.isEmpty()) {
      QString s = text.toString();
      if (s.contains(u'\r')) {
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(u'\r', u'\n');
      }
      f.Node->FText = std::move(s);
    }
    FTextBuf.truncate(f.TextStart);
    Unbind(f.BindingMark);
    FStack.pop_back();
  }
};

// ---------------------------------------------------------------------------------------------
// Entry points

std::unique_ptr<TeiXmlDocument> TeiXmlDocument::ParseString(const QString& AText)
{
  auto doc = std::make_unique<TeiXmlDocument>();
  doc->FRoot = TeiXmlParser(AText).Run();
  return doc;
}

std::unique_ptr<TeiXmlDocument> TeiXmlDocument::Parse(const QByteArray& AData)
{
  return ParseString(EiXmlDecode(AData));
}

std::unique_ptr<TeiXmlDocument> TeiXmlDocument::LoadFromFile(const QString& AFileName)
{
  QFile f(AFileName);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(AFileName, f.errorString()));
  const QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError)
    throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(AFileName, f.errorString()));
  return Parse(data);
}
