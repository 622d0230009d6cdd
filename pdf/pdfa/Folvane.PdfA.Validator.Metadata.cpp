// The validator's metadata rules: the Metadata stream, the xpacket header, a textual
// well-formedness test, the pdfaid identification against the flavour, custom schemas and
// their extension-schema declarations, and for PDF/A-1 the agreement of Info with XMP. The
// packet is handled as text by plain searches; no XML parser is involved.
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/pdfa/Folvane.Metadata.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <optional>

namespace {

// Namespaces of the predefined schemas; properties in them need no extension schema.
const QSet<QString>& PredefinedNamespaces()
{
  // Built on the first call and kept. Lookups compare whole strings, so a namespace that differs
  // by a final slash or "#" is not predefined.
  static const QSet<QString> result = {
      QStringLiteral("http://purl.org/dc/elements/1.1/"),
      QStringLiteral("http://ns.adobe.com/xap/1.0/"),
      QStringLiteral("http://ns.adobe.com/xap/1.0/rights/"),
      QStringLiteral("http://ns.adobe.com/xap/1.0/mm/"),
      QStringLiteral("http://ns.adobe.com/xap/1.0/bj/"),
      QStringLiteral("http://ns.adobe.com/xap/1.0/t/pg/"),
      QStringLiteral("http://ns.adobe.com/xmp/1.0/DynamicMedia/"),
      QStringLiteral("http://ns.adobe.com/pdf/1.3/"),
      QStringLiteral("http://ns.adobe.com/photoshop/1.0/"),
      QStringLiteral("http://ns.adobe.com/camera-raw-settings/1.0/"),
      QStringLiteral("http://ns.adobe.com/tiff/1.0/"),
      QStringLiteral("http://ns.adobe.com/exif/1.0/"),
      QStringLiteral("http://ns.adobe.com/exif/1.0/aux/"),
      QStringLiteral("http://www.aiim.org/pdfa/ns/id/"),
      QStringLiteral("http://www.aiim.org/pdfa/ns/extension/"),
      QStringLiteral("http://www.aiim.org/pdfa/ns/schema#"),
      QStringLiteral("http://www.aiim.org/pdfa/ns/property#"),
      QStringLiteral("http://www.aiim.org/pdfa/ns/type#"),
      QStringLiteral("http://www.aiim.org/pdfa/ns/field#"),
      QStringLiteral("http://ns.adobe.com/xmp/Identifier/qual/1.0/"),
      QStringLiteral("http://ns.adobe.com/xap/1.0/t/"),
      QStringLiteral("http://ns.adobe.com/xmp/note/"),
  };
  return result;
}

constexpr const char* kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

struct TInfoPair {
  int32_t Rule;
  const char* Key;
  const char* Property;
  bool IsDate;
};

// Rule 112 (Author) is picked out by its number in CheckInfoConsistency, so renumbering it here
// alone would drop the test of the item count.
constexpr TInfoPair kInfoPairs[] = {
    {110, "CreationDate", "xmp:CreateDate", true}, {111, "Title", "dc:title", false},
    {112, "Author", "dc:creator", false},          {113, "Subject", "dc:description", false},
    {114, "Keywords", "pdf:Keywords", false},      {115, "Creator", "xmp:CreatorTool", false},
    {116, "Producer", "pdf:Producer", false},      {117, "ModDate", "xmp:ModifyDate", true},
};

// The property's value, with the first list item of a Seq/Bag/Alt preferred.
QString XmpPropertyValue(const QString& AXmp, const QString& AQName)
{
  QString value = TpdfMetadata::XmpValue(AXmp, AQName);
  const qsizetype open = AXmp.indexOf(u'<' + AQName);
  if (open < 0) return value;
  const qsizetype item = AXmp.indexOf(QLatin1String("<rdf:li"), open);
  const qsizetype close = AXmp.indexOf(QStringLiteral("</") + AQName, open);
  // An item behind the closing tag belongs to another property. Without this test a plain dc:title
  // would take the first entry of a list further down.
  if (item < 0 || (close >= 0 && item > close) || close < 0) return value;
  const qsizetype tagEnd = AXmp.indexOf(u'>', item);
  if (tagEnd < 0) return value;
  const qsizetype itemEnd = AXmp.indexOf(QLatin1String("</rdf:li>"), tagEnd);
  if (itemEnd < 0) return value;
  return XmpUnescape(AXmp.mid(tagEnd + 1, itemEnd - tagEnd - 1));
}

// XMP packets may be written in UTF-16 or UTF-32 (told by a byte-order mark or by the zero
// bytes around the first "<"); anything else is read as UTF-8.
QString DecodeXmp(const QByteArray& AData)
{
  std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(AData);
  if (!encoding && AData.size() >= 4) {
    const QByteArrayView head(AData.constData(), 4);
    // The UTF-32 patterns go first, because a little-endian UTF-32 "<" is followed by three zero
    // bytes and would also pass the UTF-16LE test below. The explicit length 4 keeps the zeros
    // from ending the literal.
    if (head == QByteArrayView("<\0\0\0", 4))
      encoding = QStringConverter::Utf32LE;
    else if (head == QByteArrayView("\0\0\0<", 4))
      encoding = QStringConverter::Utf32BE;
    else if (head[0] == '<' && head[1] == 0 && head[3] == 0)
      encoding = QStringConverter::Utf16LE;
    else if (head[0] == 0 && head[1] == '<' && head[2] == 0)
      encoding = QStringConverter::Utf16BE;
  }
  if (!encoding || *encoding == QStringConverter::Utf8) return QString::fromUtf8(AData);
  QStringDecoder decoder(*encoding);
  return decoder.decode(AData);
}

QString InfoText(TpdfDocument& ADoc, TpdfDict* AInfo, const char* AKey)
{
  const auto* text = PdfAs<TpdfString>(PdfDictGet(ADoc, AInfo, QLatin1String(AKey)));
  return text ? text->AsText() : QString();
}

}  // namespace

// Runs in three steps: forbidden characters, then numeric character references, then a stack of
// open tags. The tag step checks nesting and closed quotes, not attribute syntax or the number of
// root elements.
bool XmpIsWellFormed(const QString& AXmp)
{
  // A character XML forbids, written as it is or as a character reference.
  if (XmlDropForbidden(AXmp).size() != AXmp.size()) return false;
  for (qsizetype amp = AXmp.indexOf(QLatin1String("&#")); amp >= 0; amp = AXmp.indexOf(QLatin1String("&#"), amp + 2)) {
    const qsizetype semi = AXmp.indexOf(u';', amp + 2);
    // The semicolon may stand at most 12 characters behind the "&", so a stray "&#" is not paired
    // with a distant one. In "&#x10FFFF;" the distance is 9.
    if (semi < 0 || semi - amp > 12) return false;
    QStringView body = QStringView(AXmp).mid(amp + 2, semi - amp - 2);
    const bool hex = body.startsWith(u'x');
    if (hex) body = body.mid(1);
    // The digits are tested by hand because toUInt is more lenient and would accept surrounding
    // blanks; it still clears ok when the number overflows.
    bool ok = !body.isEmpty();
    for (const QChar c : body) {
      const char16_t u = c.unicode();
      const bool digit = u >= u'0' && u <= u'9';
      ok = ok && (digit || (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))));
    }
    const uint code = ok ? body.toUInt(&ok, hex ? 16 : 10) : 0;
    if (!ok || !XmlCharAllowed(code)) return false;
  }
  std::vector<QString> stack;
  const qsizetype size = AXmp.size();
  qsizetype p = 0;
  while (p < size) {
    if (AXmp[p] != u'<') {
      ++p;
      continue;
    }
    const QStringView rest = QStringView(AXmp).mid(p);
    if (rest.startsWith(QLatin1String("<!--")) || rest.startsWith(QLatin1String("<?")) ||
        rest.startsWith(QLatin1String("<![CDATA["))) {
      const QLatin1String closer = rest.startsWith(QLatin1String("<!--")) ? QLatin1String("-->")
                                   : rest.startsWith(QLatin1String("<?")) ? QLatin1String("?>")
                                                                            : QLatin1String("]]>");
      const qsizetype end = AXmp.indexOf(closer, p);
      if (end < 0) return false;
      p = end + closer.size();
      continue;
    }
    qsizetype q = p + 1;
    while (q < size && AXmp[q] != u'>') {
      // A quoted value is jumped over as a whole, since a ">" inside it does not end the tag.
      if (AXmp[q] == u'"' || AXmp[q] == u'\'') {
        const qsizetype quote = AXmp.indexOf(AXmp[q], q + 1);
        if (quote < 0) return false;
        q = quote;
      }
      ++q;
    }
    if (q >= size) return false;
    QString tag = AXmp.mid(p + 1, q - p - 1);
    const bool closing = tag.startsWith(u'/');
    if (closing) tag.remove(0, 1);
    // Read before the slashes are removed from the name, as it decides whether the element goes on
    // the stack. "br/" becomes the name "br" and is not pushed.
    const bool empty = tag.endsWith(u'/');
    tag = tag.trimmed();
    const qsizetype blank = tag.indexOf(u' ');
    if (blank >= 0) tag.truncate(blank);
    tag.remove(u'/');
    tag.remove(u'\t');
    tag.remove(u'\n');
    tag.remove(u'\r');
    if (closing) {
      // Elements must close in reverse order: with a and then b open, a closing a finds b on top
      // and fails.
      if (stack.empty() || stack.back() != tag) return false;
      stack.pop_back();
    } else if (!empty) {
      stack.push_back(tag);
    }
    p = q + 1;
  }
  // Elements left open fail here; a text without tags passes.
  return stack.empty();
}

void TValidator::CheckMetadata()
{
  TpdfDict* catalog = FDoc.Catalog();
  TpdfStream* stream = catalog ? PdfResolveStream(FDoc, catalog->Get(u"Metadata")) : nullptr;
  if (!stream) {
    AddIssue(108, QStringLiteral("XMP-Metadaten fehlen."));
    // With an empty packet the dates are passed over, while an Author entry is reported, since no
    // dc:creator item can be counted.
    if (FPart == 1) CheckInfoConsistency(QString());
    return;
  }
  if (FPart == 1 && stream->Dict() && stream->Dict()->Has(u"Filter"))
    AddIssue(109, QStringLiteral("Metadatenstrom ist gefiltert."));
  const QString xmp = DecodeXmp(DecodedData(stream));

  const qsizetype packet = xmp.indexOf(QLatin1String("<?xpacket"));
  if (packet >= 0) {
    const qsizetype end = xmp.indexOf(QLatin1String("?>"), packet);
    // If the header is not closed, it counts as empty and neither attribute is reported. The blank
    // in the search texts keeps a longer attribute name that ends in "bytes" from matching.
    const QString header = end >= 0 ? xmp.mid(packet, end - packet) : QString();
    if (header.contains(QLatin1String(" bytes="))) AddIssue(118, QStringLiteral("xpacket mit Attribut bytes."));
    if (header.contains(QLatin1String(" encoding="))) AddIssue(119, QStringLiteral("xpacket mit Attribut encoding."));
  }
  if (!XmpIsWellFormed(xmp)) AddIssue(120, QStringLiteral("XMP ist nicht wohlgeformt."));

  const QString part = TpdfMetadata::XmpValue(xmp, QStringLiteral("pdfaid:part"));
  const QString conformance = TpdfMetadata::XmpValue(xmp, QStringLiteral("pdfaid:conformance"));
  if (part.isEmpty()) {
    AddIssue(123, QStringLiteral("PDF/A-Kennung (pdfaid) fehlt."));
  } else {
    if (part != QString::number(FPart)) AddIssue(124, FvFormat("pdfaid:part ist %s, erwartet %d.", {part, FPart}));
    const QString upper = conformance.toUpper();
    if (FPart == 4) {
      // In part 4 a flavour without a level needs conformance absent or empty; one with a level
      // needs that letter, in upper or lower case.
      const bool fits = (FLevel.isNull() && conformance.isEmpty()) || (!FLevel.isNull() && upper == QString(FLevel));
      if (!fits)
        AddIssue(125, QStringLiteral("pdfaid:conformance passt nicht zu ") + TpdfAFlavour::Make(FPart, FLevel).Name() +
                          u'.');
      if (TpdfMetadata::XmpValue(xmp, QStringLiteral("pdfaid:rev")) != u"2020")
        AddIssue(126, QStringLiteral("pdfaid:rev muss 2020 sein."));
    } else {
      // A higher level satisfies a lower one. For level B, part 1 accepts A and B, while parts 2
      // and 3 also accept U; level A accepts A alone.
      const bool fits = (FLevel == u'A' && upper == u"A") || (FLevel == u'U' && (upper == u"A" || upper == u"U")) ||
                        (FLevel == u'B' && (upper == u"A" || upper == u"B" || (FPart >= 2 && upper == u"U")));
      if (!fits)
        AddIssue(125, FvFormat("pdfaid:conformance ist \"%s\", erwartet %s.", {conformance, QString(FLevel)}));
      // Before part 4, rev is no property of the pdfaid schema; in part 1 corr is none either.
      // Both rules report the same cause.
      if (xmp.contains(QLatin1String("pdfaid:rev")) || (FPart == 1 && xmp.contains(QLatin1String("pdfaid:corr")))) {
        AddIssue(121, QStringLiteral("Unbekannte Eigenschaft im Schema pdfaid."));
        AddIssue(122, QStringLiteral("Unbekannte Eigenschaft im Schema pdfaid."));
      }
    }
  }
  if (FPart <= 3) CheckExtensionSchemas(xmp);
  if (FPart == 1) CheckInfoConsistency(xmp);
}

// Works in two steps: first the prefixes and the namespaces declared by extension schemas are
// collected from the whole packet, then the properties of the rdf:Description elements are judged.
// The order matters, since a schema may be declared behind the property that uses it.
void TValidator::CheckExtensionSchemas(const QString& AXmp)
{
  // Prefix to namespace, a later declaration replacing an earlier one.
  QHash<QString, QString> prefixes;
  for (qsizetype p = AXmp.indexOf(QLatin1String("xmlns:")); p >= 0;) {
    // The name starts 6 characters in, behind "xmlns:", and the character after "=" is taken as
    // the quote to look for. xmlns:ab="urn:x" has its "=" at 8 and the closing quote at 15, which
    // gives ab and urn:x.
    const qsizetype eq = AXmp.indexOf(u'=', p + 6);
    if (eq < 0 || eq + 1 >= AXmp.size()) break;
    const QChar quote = AXmp[eq + 1];
    const qsizetype close = AXmp.indexOf(quote, eq + 2);
    if (close < 0) break;
    prefixes.insert(AXmp.mid(p + 6, eq - p - 6), AXmp.mid(eq + 2, close - eq - 2));
    p = AXmp.indexOf(QLatin1String("xmlns:"), close);
  }

  QSet<QString> declared;
  for (qsizetype p = AXmp.indexOf(QLatin1String("pdfaSchema:namespaceURI")); p >= 0;) {
    const qsizetype gt = AXmp.indexOf(u'>', p);
    if (gt < 0) break;
    const qsizetype lt = AXmp.indexOf(u'<', gt);
    if (lt < 0) break;
    // A self-closing element holds no URI, and the text behind it must not be taken for one.
    if (AXmp[gt - 1] != u'/') declared.insert(AXmp.mid(gt + 1, lt - gt - 1).trimmed());
    p = AXmp.indexOf(QLatin1String("pdfaSchema:namespaceURI"), lt);
  }

  // Takes a bare name or a whole attribute such as ab:Size="3"; the text before the first colon is
  // the prefix. A prefix without a declaration is passed over, and one undescribed property yields
  // both issues.
  auto judge = [&](const QString& AProperty) {
    const qsizetype colon = AProperty.indexOf(u':');
    if (colon < 0) return;
    const auto uri = prefixes.constFind(AProperty.left(colon));
    // The RDF syntax itself (a nested rdf:Description, rdf:type) is no schema property.
    if (uri == prefixes.constEnd() || *uri == QLatin1String(kRdfNamespace) || PredefinedNamespaces().contains(*uri) ||
        declared.contains(*uri))
      return;
    AddIssue(121, QStringLiteral("XMP-Eigenschaft ohne Schema-Beschreibung: ") + AProperty);
    AddIssue(122, QStringLiteral("XMP-Eigenschaft ohne Werttyp: ") + AProperty);
  };

  const QLatin1String descriptionTag("<rdf:Description");
  const QLatin1String descriptionEnd("</rdf:Description>");
  for (qsizetype p = AXmp.indexOf(descriptionTag); p >= 0;) {
    const qsizetype tagEnd = AXmp.indexOf(u'>', p);
    if (tagEnd < 0) return;
    QString tag = AXmp.mid(p, tagEnd - p);
    tag.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
    // Attributes can carry properties in short form. Asking for both a colon and "=" drops the tag
    // name itself and those pieces of a split value that lack either.
    for (const QString& piece : tag.split(u' ', Qt::SkipEmptyParts))
      if (piece.contains(u':') && piece.contains(u'=') && !piece.startsWith(QLatin1String("xmlns")) &&
          !piece.startsWith(QLatin1String("rdf:")) && !piece.startsWith(QLatin1String("xml:")))
        judge(piece);
    // A self-closing description has no body; the next one's elements are not its own.
    if (AXmp[tagEnd - 1] == u'/') {
      p = AXmp.indexOf(descriptionTag, tagEnd);
      continue;
    }
    const qsizetype bodyEnd = AXmp.indexOf(descriptionEnd, tagEnd);
    if (bodyEnd < 0) return;
    int32_t depth = 0;
    for (qsizetype q = AXmp.indexOf(u'<', tagEnd + 1); q >= 0 && q < bodyEnd; q = AXmp.indexOf(u'<', q)) {
      const qsizetype close = AXmp.indexOf(u'>', q);
      if (close < 0) break;
      const QString text = AXmp.mid(q + 1, close - q - 1);
      if (text.startsWith(u'/')) {
        --depth;
      } else if (!text.startsWith(u'?') && !text.startsWith(u'!')) {
        // Elements directly in the description are properties; deeper ones are parts of their
        // values. With dc:creator holding rdf:Seq, dc:creator is judged at depth 0, and rdf:Seq is
        // met at depth 1 and passed over.
        if (depth == 0) {
          QString name = text.left(text.indexOf(u' ') >= 0 ? text.indexOf(u' ') : text.size());
          name.remove(u'/');
          judge(name);
        }
        if (!text.endsWith(u'/')) ++depth;
      }
      q = close + 1;
    }
    p = AXmp.indexOf(descriptionTag, bodyEnd);
  }
}

// Goes by the keys present in Info; a property that stands in XMP alone is no difference. AXmp may
// be empty.
void TValidator::CheckInfoConsistency(const QString& AXmp)
{
  TpdfDict* info = PdfInfoDict(FDoc, false);
  if (!info) return;
  for (const TInfoPair& pair : kInfoPairs) {
    const QLatin1String key(pair.Key);
    if (!info->Has(key)) continue;
    const QString property = QLatin1String(pair.Property);
    // The XMP reader trims end blanks from values, so Info is compared trimmed as well.
    const QString infoText = InfoText(FDoc, info, pair.Key).trimmed();
    const QString message = FvFormat("Info /%s und XMP %s unterscheiden sich.", {QString(key), property});
    if (pair.IsDate) {
      if (AXmp.isEmpty()) continue;
      double infoDate = 0, xmpDate = 0;
      const bool ok = PdfDateToDateTime(infoText, infoDate) &&
                      XmpDateToDateTime(XmpPropertyValue(AXmp, property).trimmed(), xmpDate);
      // The dates are counted in days, so the limit is one second plus a little for rounding:
      // 12:00:00 and 12:00:01 agree, 12:00:02 does not. A date that cannot be read on either side
      // is reported as well.
      if (!ok || std::fabs(infoDate - xmpDate) > 1.0 / 86400 + 1e-9) AddIssue(pair.Rule, message);
    } else if (pair.Rule == 112) {
      // Author is one string, so dc:creator must hold exactly one list item. Two items fail even
      // when the first equals Author, and so does a plain value without a list.
      int32_t items = 0;
      const qsizetype start = AXmp.indexOf(QLatin1String("<dc:creator"));
      const qsizetype end = start >= 0 ? AXmp.indexOf(QLatin1String("</dc:creator"), start) : -1;
      if (end >= 0)
        for (qsizetype q = AXmp.indexOf(QLatin1String("<rdf:li"), start); q >= 0 && q < end;
             q = AXmp.indexOf(QLatin1String("<rdf:li"), q + 1))
          ++items;
      if (infoText != XmpPropertyValue(AXmp, property).trimmed() || items != 1)
        AddIssue(112, QStringLiteral("Info /Author und XMP dc:creator unterscheiden sich."));
    } else if (infoText != XmpPropertyValue(AXmp, property).trimmed()) {
      AddIssue(pair.Rule, message);
    }
  }
}
