/*
 * Reads a document's descriptive data into TpdfMetadata and writes it back to two places that
 * should agree: the Info dictionary and the XMP packet under the catalog's Metadata key. Load
 * takes Info first and lets the packet fill the gaps, while the PDF/A and PDF/UA parts come from
 * the packet alone. Save settles the dates, writes Info, then stores a completely new packet from
 * BuildXmp. The packet is treated as plain text, searched by XmpValue and assembled by
 * concatenation, without an XML parser. Dates are doubles in UTC, with 0 meaning no date.
 */
#include "pdf/pdfa/Folvane.Metadata.h"

#include "pdf/core/Folvane.Document.h"
#include "platform/rtl/FvRtl.DateTime.h"

#include <QDate>
#include <QStringDecoder>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

const QString kNsRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString kNsDc = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString kNsXmp = QStringLiteral("http://ns.adobe.com/xap/1.0/");
const QString kNsPdf = QStringLiteral("http://ns.adobe.com/pdf/1.3/");
const QString kNsPdfAId = QStringLiteral("http://www.aiim.org/pdfa/ns/id/");
// Also searched for literally by PdfUAExtensionSchema, so a packet has to spell it exactly like
// this to be recognised.
const QString kNsPdfUAId = QStringLiteral("http://www.aiim.org/pdfua/ns/id/");
const QString kNsPdfAExtension = QStringLiteral("http://www.aiim.org/pdfa/ns/extension/");
const QString kNsPdfASchema = QStringLiteral("http://www.aiim.org/pdfa/ns/schema#");
const QString kNsPdfAProperty = QStringLiteral("http://www.aiim.org/pdfa/ns/property#");

struct TFields {
  int Year, Month, Day, Hour, Minute, Second;
};

// Milliseconds are not carried over, so both written notations end at whole seconds.
TFields Decode(double AValue)
{
  const QDateTime t = FvDateTimeToQt(AValue);
  const QDate d = t.date();
  const QTime h = t.time();
  return {d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second()};
}

// Fills with zeros on the left, 7 at width 2 becoming "07"; a number wider than AWidth is not cut.
QString Pad(int AValue, int AWidth)
{
  return QString::number(AValue).rightJustified(AWidth, u'0');
}

// The integer of a run of decimal digits; ADefault for anything else.
int DigitsOr(QStringView AText, int ADefault)
{
  if (AText.isEmpty()) return ADefault;
  int v = 0;
  for (QChar c : AText) {
    // One foreign character rejects the whole run: "1a" gives ADefault, not 1.
    if (c < u'0' || c > u'9') return ADefault;
    v = v * 10 + (c.unicode() - u'0');
  }
  return v;
}

// Reads exactly ACount digits at APos; false when they are not there.
bool ReadDigits(const QString& AText, qsizetype& APos, int ACount, int& AValue)
{
  if (APos + ACount > AText.size()) return false;
  int v = 0;
  for (int i = 0; i < ACount; ++i) {
    const QChar c = AText[APos + i];
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c.unicode() - u'0');
  }
  // Position and value are written only after all digits were read, so a failed call leaves both
  // as they were.
  APos += ACount;
  AValue = v;
  return true;
}

// Compares with ASCII digits on purpose: QChar::isDigit would also accept the digits of other
// scripts.
bool IsDecDigit(QChar AChar)
{
  return AChar >= u'0' && AChar <= u'9';
}

bool IsHexDigit(QChar AChar)
{
  return IsDecDigit(AChar) || (AChar >= u'a' && AChar <= u'f') || (AChar >= u'A' && AChar <= u'F');
}

// The characters that may follow an element name in a start tag. XmpValue uses them to tell
// <dc:title> from a longer name such as <dc:titles>.
bool IsTagEnd(QChar AChar)
{
  return AChar == u'\t' || AChar == u'\n' || AChar == u'\r' || AChar == u' ' || AChar == u'/' || AChar == u'>';
}

// Absent or non-numeric text gives 0, which BuildXmp treats as no declared part.
int PartOf(const QString& AText)
{
  bool ok = false;
  const int v = AText.toInt(&ok);
  return ok ? v : 0;
}

// One property line: three blanks, start tag, value, end tag.
void AddProperty(QString& AOut, const QString& AName, const QString& AValue)
{
  // AValue goes in as it stands because some callers pass nested rdf elements; plain text has to
  // be escaped before the call.
  AOut += QStringLiteral("   <") + AName + u'>' + AValue + QStringLiteral("</") + AName + QStringLiteral(">\n");
}

// Binds a single prefix, so the properties up to the matching kDescriptionEnd can use only that
// one besides those declared further out. The empty rdf:about stands for the document itself.
QString DescriptionStart(const QString& APrefix, const QString& ANamespace)
{
  return QStringLiteral("  <rdf:Description rdf:about=\"\" xmlns:") + APrefix + QStringLiteral("=\"") + ANamespace +
         QStringLiteral("\">\n");
}

const QString kDescriptionEnd = QStringLiteral("  </rdf:Description>\n");

}  // namespace

// --- Date-time values ------------------------------------------------------------------------

bool PdfDateToDateTime(const QString& AText, double& AResult)
{
  QString t = AText.trimmed();
  if (t.startsWith(QStringLiteral("D:"))) t.remove(0, 2);
  if (t.size() < 4) return false;
  // Fields by fixed 1-based positions; read only when the text reaches their last character.
  const auto field = [&](int AFirst, int ALast, int ADefault) {
    // Text that ends inside a field counts as not having it, so a date may stop early: "D:202403"
    // takes month 3 and the defaults for the rest, giving 1 March 2024, 00:00.
    if (t.size() < ALast) return ADefault;
    return DigitsOr(QStringView(t).mid(AFirst - 1, ALast - AFirst + 1), ADefault);
  };
  double value = 0;
  if (!FvEncodeDateTime(field(1, 4, 0), field(5, 6, 1), field(7, 8, 1), field(9, 10, 0), field(11, 12, 0),
                         field(13, 14, 0), value))
    return false;
  // The sign sits at index 14, right after the 14 digits of a full date and time. Without a sign
  // there, the time is taken as UTC.
  if (t.size() >= 15 && (t[14] == u'+' || t[14] == u'-')) {
    // Apostrophes of +01'00' are skipped by position.
    const int64_t offsetMs = (int64_t(field(16, 17, 0)) * 60 + field(19, 20, 0)) * 60000;
    // The written time is local, so a positive offset is subtracted to reach UTC. For
    // 20240131120000+01'00' the offset is 3600000 ms and 12:00 becomes 11:00.
    const int64_t linear = FvDateTimeToLinearMs(value);
    value = FvDateTimeFromLinearMs(t[14] == u'+' ? linear - offsetMs : linear + offsetMs);
  }
  AResult = value;
  return true;
}

// Expects AValue in UTC, since the closing Z is written without any conversion.
QString DateTimeToPdfDate(double AValue)
{
  const TFields f = Decode(AValue);
  return QStringLiteral("D:") + Pad(f.Year, 4) + Pad(f.Month, 2) + Pad(f.Day, 2) + Pad(f.Hour, 2) +
         Pad(f.Minute, 2) + Pad(f.Second, 2) + u'Z';
}

QString DateTimeToXmpDate(double AValue)
{
  const TFields f = Decode(AValue);
  return Pad(f.Year, 4) + u'-' + Pad(f.Month, 2) + u'-' + Pad(f.Day, 2) + u'T' + Pad(f.Hour, 2) + u':' +
         Pad(f.Minute, 2) + u':' + Pad(f.Second, 2) + u'Z';
}

// Stricter than PdfDateToDateTime: a wrong separator, an incomplete field or trailing text fails
// the call. AResult is set only on success.
bool XmpDateToDateTime(const QString& AText, double& AResult)
{
  // YYYY[-MM[-DD[Thh:mm[:ss[.s+]][Z|+hh:mm|-hh:mm]]]]
  const QString t = AText.trimmed();
  qsizetype p = 0;
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int64_t fractionMs = 0, offsetMs = 0;
  if (!ReadDigits(t, p, 4, year)) return false;
  // Each nested level is entered only while text remains, so the value may end after the year,
  // month or day, and the missing parts keep the defaults set above.
  if (p < t.size()) {
    if (t[p++] != u'-' || !ReadDigits(t, p, 2, month)) return false;
    if (p < t.size()) {
      if (t[p++] != u'-' || !ReadDigits(t, p, 2, day)) return false;
      if (p < t.size()) {
        if (t[p++] != u'T' || !ReadDigits(t, p, 2, hour)) return false;
        // An hour without minutes is refused; from here on only seconds, fraction and zone are
        // optional.
        if (p >= t.size() || t[p++] != u':' || !ReadDigits(t, p, 2, minute)) return false;
        if (p < t.size() && t[p] == u':') {
          ++p;
          if (!ReadDigits(t, p, 2, second)) return false;
          if (p < t.size() && (t[p] == u'.' || t[p] == u',')) {
            ++p;
            // The first fraction digit is worth 100 ms and each later one a tenth of the one
            // before: ".25" gives 200 + 50 = 250 ms. Digits past the third affect only the
            // rounding.
            double scale = 100;
            const qsizetype start = p;
            double ms = 0;
            while (p < t.size() && t[p] >= u'0' && t[p] <= u'9') {
              ms += (t[p].unicode() - u'0') * scale;
              scale /= 10;
              ++p;
            }
            if (p == start) return false;
            fractionMs = std::llround(ms);
          }
        }
        if (p < t.size()) {
          const QChar zone = t[p++];
          if (zone == u'Z') {
            // UTC as written.
          } else if (zone == u'+' || zone == u'-') {
            int oh = 0, om = 0;
            if (!ReadDigits(t, p, 2, oh)) return false;
            // The colon is optional, and an offset may also end after its hours, so "+02" reads
            // like "+02:00".
            if (p < t.size() && t[p] == u':') ++p;
            if (p < t.size() && !ReadDigits(t, p, 2, om)) return false;
            if (oh > 23 || om > 59) return false;
            // Signed so that subtracting it below leads to UTC: "+02:00" gives 7200000 ms,
            // "-02:00" the negative of it.
            offsetMs = (int64_t(oh) * 60 + om) * 60000 * (zone == u'+' ? 1 : -1);
          } else {
            return false;
          }
        }
      }
    }
  }
  // Catches whatever follows a complete value, such as a character after the Z.
  if (p != t.size()) return false;
  double value = 0;
  if (!FvEncodeDateTime(year, month, day, hour, minute, second, value)) return false;
  // Fraction and offset are applied on the linear millisecond scale, so carries across seconds,
  // days or years come out right: 2024-05-01T00:30+02:00 becomes 22:30 on 30 April. A fraction
  // rounded up to 1000 ms moves on to the next second.
  AResult = FvDateTimeFromLinearMs(FvDateTimeToLinearMs(value) + fractionMs - offsetMs);
  return true;
}

// --- XML text --------------------------------------------------------------------------------

bool XmlCharAllowed(char32_t ACode)
{
  // The character range of XML 1.0: below U+0020 only tab, line feed and carriage return may
  // appear, and surrogate code points never.
  if (ACode < 0x20) return ACode == 0x09 || ACode == 0x0A || ACode == 0x0D;
  if (ACode >= 0xD800 && ACode <= 0xDFFF) return false;
  return ACode != 0xFFFE && ACode != 0xFFFF && ACode <= 0x10FFFF;
}

QString XmlDropForbidden(const QString& AText)
{
  QString r;
  r.reserve(AText.size());
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    // A valid pair is copied as one character. A lone surrogate falls through to XmlCharAllowed
    // and is dropped, since its unit lies in D800 to DFFF.
    if (c.isHighSurrogate() && i + 1 < AText.size() && AText[i + 1].isLowSurrogate()) {
      r.append(c);
      r.append(AText[++i]);
    } else if (XmlCharAllowed(c.unicode())) {
      r.append(c);
    }
  }
  return r;
}

QString XmlEscape(const QString& AText)
{
  QString r = XmlDropForbidden(AText);
  // The ampersand has to come first; later it would also hit the entities just written and turn
  // "&lt;" into "&amp;lt;".
  r.replace(u'&', QStringLiteral("&amp;"));
  r.replace(u'<', QStringLiteral("&lt;"));
  r.replace(u'>', QStringLiteral("&gt;"));
  r.replace(u'"', QStringLiteral("&quot;"));
  return r;
}

// Decodes numeric references in the loop, then the five predefined entities. Anything malformed
// stays in the text as written.
QString XmpUnescape(const QString& AText)
{
  QString r = AText;
  qsizetype pos = 0;
  for (;;) {
    const qsizetype amp = r.indexOf(QStringLiteral("&#"), pos);
    if (amp < 0) break;
    // Without a semicolon in the rest of the text no further reference can be complete, so the
    // loop ends.
    const qsizetype semi = r.indexOf(u';', amp + 2);
    if (semi < 0) break;
    const QStringView body = QStringView(r).mid(amp + 2, semi - amp - 2);
    bool ok = false;
    qlonglong code = -1;
    if (!body.isEmpty() && (body[0] == u'x' || body[0] == u'X')) {
      const QStringView hex = body.mid(1);
      // Qt would accept a sign or blanks; a reference holds digits only.
      ok = !hex.isEmpty() && std::all_of(hex.begin(), hex.end(), IsHexDigit);
      if (ok) code = hex.toLongLong(&ok, 16);
    } else {
      ok = !body.isEmpty() && std::all_of(body.begin(), body.end(), IsDecDigit);
      if (ok) code = body.toLongLong(&ok, 10);
    }
    // Covers bad digits, a number too large for the conversion, surrogates and codes above
    // U+10FFFF. The search resumes after the "&#", so the loop moves on and a later reference is
    // still decoded.
    if (!ok || code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      pos = amp + 2;
      continue;
    }
    const char32_t c = char32_t(code);
    const QString ch = QString::fromUcs4(&c, 1);
    r.replace(amp, semi - amp + 1, ch);
    // Continues behind the decoded character, which takes two units above U+FFFF. For "&#x41;" six
    // characters shrink to "A" and the search goes on at the next one.
    pos = amp + ch.size();
  }
  r.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  r.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  r.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  r.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
  // Has to be last: "&amp;lt;" stands for the text "&lt;", and replacing the ampersand earlier
  // would turn it into "<".
  r.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return r;
}

// --- XMP packet ------------------------------------------------------------------------------

QString TpdfMetadata::XmpOf(TpdfDocument& ADocument)
{
  TpdfDict* catalog = ADocument.Catalog();
  if (!catalog) return {};
  QByteArray data;
  try {
    TpdfStream* stream = PdfResolveStream(ADocument, catalog->Get(u"Metadata"));
    if (!stream) return {};
    data = ADocument.StreamData(stream);
  } catch (const EpdfError&) {
    return {};  // an undecodable packet counts as none
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  // Stored in a QString at once because decode converts lazily; hasError tells something only
  // after the conversion has run.
  QString text = decoder.decode(data);
  // Bytes that are not valid UTF-8 are converted by PdfBytesToString, so a packet in another
  // encoding can still be searched.
  if (decoder.hasError()) return PdfBytesToString(data);
  return text;
}

// Looks for the property as an element first, then as an attribute, and returns its unescaped
// text. Properties are matched by their literal prefix, so a packet that binds another prefix to
// the namespace yields nothing.
QString TpdfMetadata::XmpValue(const QString& AXmp, const QString& AQName)
{
  if (AQName.isEmpty()) return {};
  // Element form.
  const QString open = u'<' + AQName;
  for (qsizetype from = 0;;) {
    const qsizetype start = AXmp.indexOf(open, from);
    if (start < 0) break;
    const qsizetype after = start + open.size();
    // The match was only the beginning of a longer name, so the search goes on one character
    // further.
    if (after >= AXmp.size() || !IsTagEnd(AXmp[after])) {
      from = start + 1;
      continue;
    }
    const qsizetype gt = AXmp.indexOf(u'>', start);
    // A self-closed element such as <dc:title/> has no content; the attribute form is tried
    // instead.
    if (gt < 0 || AXmp[gt - 1] == u'/') break;
    const qsizetype close = AXmp.indexOf(QStringLiteral("</") + AQName, gt + 1);
    if (close < 0) break;
    QString content = AXmp.mid(gt + 1, close - gt - 1);
    // Containers like rdf:Alt and rdf:Seq are reduced to their first item, so of several
    // dc:creator entries only the first is returned. An item without its end tag gives an empty
    // value.
    const qsizetype li = content.indexOf(QStringLiteral("<rdf:li"));
    if (li >= 0) {
      const qsizetype liGt = content.indexOf(u'>', li);
      const qsizetype liEnd = liGt < 0 ? -1 : content.indexOf(QStringLiteral("</rdf:li>"), liGt + 1);
      content = liEnd < 0 ? QString() : content.mid(liGt + 1, liEnd - liGt - 1);
    }
    return XmpUnescape(content.trimmed());
  }
  // Attribute form (double quotes only).
  const QString attr = AQName + QStringLiteral("=\"");
  const qsizetype a = AXmp.indexOf(attr);
  if (a < 0) return {};
  // For pdfaid:part="2" the value starts right behind the opening quote and runs up to the next
  // one.
  const qsizetype valueStart = a + attr.size();
  const qsizetype quote = AXmp.indexOf(u'"', valueStart);
  if (quote < 0) return {};
  return XmpUnescape(AXmp.mid(valueStart, quote - valueStart));
}

// Builds the packet from the fields alone; nothing is carried over from an existing packet except
// what the caller placed in XmpExtra.
QString TpdfMetadata::BuildXmp() const
{
  QString x;
  // The U+FEFF in the begin attribute becomes the UTF-8 byte order mark when Save encodes the
  // text.
  x += QStringLiteral("<?xpacket begin=\"") + QChar(0xFEFF) + QStringLiteral("\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n");
  x += QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n");
  x += QStringLiteral(" <rdf:RDF xmlns:rdf=\"") + kNsRdf + QStringLiteral("\">\n");

  x += DescriptionStart(QStringLiteral("dc"), kNsDc);
  AddProperty(x, QStringLiteral("dc:format"), QStringLiteral("application/pdf"));
  // Title and Subject are language alternatives and Author is an ordered list, as the Dublin Core
  // properties in XMP require. XmpValue reads all three back through their first rdf:li.
  if (!Title.isEmpty())
    AddProperty(x, QStringLiteral("dc:title"),
                QStringLiteral("<rdf:Alt><rdf:li xml:lang=\"x-default\">") + XmlEscape(Title) +
                    QStringLiteral("</rdf:li></rdf:Alt>"));
  if (!Author.isEmpty())
    AddProperty(x, QStringLiteral("dc:creator"),
                QStringLiteral("<rdf:Seq><rdf:li>") + XmlEscape(Author) + QStringLiteral("</rdf:li></rdf:Seq>"));
  if (!Subject.isEmpty())
    AddProperty(x, QStringLiteral("dc:description"),
                QStringLiteral("<rdf:Alt><rdf:li xml:lang=\"x-default\">") + XmlEscape(Subject) +
                    QStringLiteral("</rdf:li></rdf:Alt>"));
  x += kDescriptionEnd;

  x += DescriptionStart(QStringLiteral("xmp"), kNsXmp);
  if (!Creator.isEmpty()) AddProperty(x, QStringLiteral("xmp:CreatorTool"), XmlEscape(Creator));
  if (CreationDate != 0) AddProperty(x, QStringLiteral("xmp:CreateDate"), DateTimeToXmpDate(CreationDate));
  // One date serves both properties, as the packet is written together with the change it records.
  if (ModDate != 0) {
    AddProperty(x, QStringLiteral("xmp:ModifyDate"), DateTimeToXmpDate(ModDate));
    AddProperty(x, QStringLiteral("xmp:MetadataDate"), DateTimeToXmpDate(ModDate));
  }
  x += kDescriptionEnd;

  x += DescriptionStart(QStringLiteral("pdf"), kNsPdf);
  if (!Producer.isEmpty()) AddProperty(x, QStringLiteral("pdf:Producer"), XmlEscape(Producer));
  if (!Keywords.isEmpty()) AddProperty(x, QStringLiteral("pdf:Keywords"), XmlEscape(Keywords));
  x += kDescriptionEnd;

  // A part of 0 or less means no claim, and then the whole block is left out.
  if (PdfAPart > 0) {
    x += DescriptionStart(QStringLiteral("pdfaid"), kNsPdfAId);
    AddProperty(x, QStringLiteral("pdfaid:part"), QString::number(PdfAPart));
    if (!PdfAConformance.isEmpty()) AddProperty(x, QStringLiteral("pdfaid:conformance"), PdfAConformance);
    // PDF/A-4 identifies itself by part and revision year; parts 1 to 3 have no such property
    // here.
    if (PdfAPart == 4) AddProperty(x, QStringLiteral("pdfaid:rev"), QStringLiteral("2020"));
    x += kDescriptionEnd;
  }
  if (PdfUAPart > 0) {
    x += DescriptionStart(QStringLiteral("pdfuaid"), kNsPdfUAId);
    AddProperty(x, QStringLiteral("pdfuaid:part"), QString::number(PdfUAPart));
    x += kDescriptionEnd;
  }
  // Inserted unescaped between the descriptions, so it must be well-formed RDF that declares its
  // own prefixes.
  if (!XmpExtra.isEmpty()) x += XmpExtra + u'\n';

  x += QStringLiteral(" </rdf:RDF>\n</x:xmpmeta>\n");
  // Blank padding lets other tools edit the packet in place without changing its length; end="w"
  // marks it as writable.
  x += QString(1000, u' ') + u'\n';
  x += QStringLiteral("<?xpacket end=\"w\"?>");

  // PDF/A-1 to PDF/A-3 demand a description of schemas they do not predefine, and pdfuaid is one.
  // It runs on the finished text so that an extension block brought in by XmpExtra is found and
  // extended.
  if (PdfUAPart > 0 && PdfAPart >= 1 && PdfAPart <= 3) x = PdfUAExtensionSchema(x);
  return x;
}

QString PdfUAExtensionSchema(const QString& AXmp)
{
  // Returns the text unchanged when it does not use the PDF/UA namespace or already describes it.
  // The inserted item contains the text searched for here, so a second call adds nothing.
  if (!AXmp.contains(kNsPdfUAId) || AXmp.contains(QStringLiteral("namespaceURI>") + kNsPdfUAId + u'<')) return AXmp;

  const QString item =
      QStringLiteral("<rdf:li rdf:parseType=\"Resource\">"
                     "<pdfaSchema:schema>PDF/UA Universal Accessibility Schema</pdfaSchema:schema>"
                     "<pdfaSchema:namespaceURI>") +
      kNsPdfUAId +
      QStringLiteral("</pdfaSchema:namespaceURI>"
                     "<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>"
                     "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
                     "<pdfaProperty:name>part</pdfaProperty:name>"
                     "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>"
                     "<pdfaProperty:category>internal</pdfaProperty:category>"
                     "<pdfaProperty:description>Indicates, which part of ISO 14289 standard is followed"
                     "</pdfaProperty:description>"
                     "</rdf:li></rdf:Seq></pdfaSchema:property></rdf:li>");

  QString r = AXmp;
  const qsizetype schemas = r.indexOf(QStringLiteral("<pdfaExtension:schemas>"));
  // An existing schema list gets the new item at the front of its bag, which avoids a second
  // pdfaExtension:schemas property. If no bag follows, a separate description is added below.
  if (schemas >= 0) {
    const QString bag = QStringLiteral("<rdf:Bag>");
    const qsizetype b = r.indexOf(bag, schemas);
    if (b >= 0) {
      r.insert(b + bag.size(), item);
      return r;
    }
  }
  const qsizetype end = r.indexOf(QStringLiteral("</rdf:RDF>"));
  // Without an end tag for rdf:RDF there is no place to insert, and the text goes back unchanged.
  if (end < 0) return r;
  r.insert(end, QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"") + kNsPdfAExtension +
                    QStringLiteral("\" xmlns:pdfaSchema=\"") + kNsPdfASchema +
                    QStringLiteral("\" xmlns:pdfaProperty=\"") + kNsPdfAProperty +
                    QStringLiteral("\"><pdfaExtension:schemas><rdf:Bag>") + item +
                    QStringLiteral("</rdf:Bag></pdfaExtension:schemas></rdf:Description>\n"));
  return r;
}

// --- Reading and writing a document ----------------------------------------------------------

void TpdfMetadata::Load(TpdfDocument& ADocument)
{
  if (TpdfDict* info = PdfInfoDict(ADocument, false)) {
    const auto text = [&](const char* AKey, QString& AField) {
      // A key that is absent or not a string leaves the field as it was, so values already in the
      // object survive Load.
      if (const auto* s = PdfAs<TpdfString>(PdfDictGet(ADocument, info, QLatin1StringView(AKey)))) AField = s->AsText();
    };
    const auto date = [&](const char* AKey, double& AField) {
      double v = 0;
      if (const auto* s = PdfAs<TpdfString>(PdfDictGet(ADocument, info, QLatin1StringView(AKey))))
        if (PdfDateToDateTime(s->AsText(), v)) AField = v;
    };
    text("Title", Title);
    text("Author", Author);
    text("Subject", Subject);
    text("Keywords", Keywords);
    text("Creator", Creator);
    text("Producer", Producer);
    date("CreationDate", CreationDate);
    date("ModDate", ModDate);
  }

  const QString xmp = XmpOf(ADocument);
  if (xmp.isEmpty()) return;
  const auto fill = [&](QString& AField, const char* AQName) {
    // Info has priority; the packet supplies a value only where the field is still empty.
    if (AField.isEmpty()) AField = XmpValue(xmp, QString::fromLatin1(AQName));
  };
  fill(Title, "dc:title");
  fill(Author, "dc:creator");
  fill(Subject, "dc:description");
  fill(Keywords, "pdf:Keywords");
  fill(Creator, "xmp:CreatorTool");
  fill(Producer, "pdf:Producer");
  double v = 0;
  if (CreationDate == 0 && XmpDateToDateTime(XmpValue(xmp, QStringLiteral("xmp:CreateDate")), v)) CreationDate = v;
  if (ModDate == 0 && XmpDateToDateTime(XmpValue(xmp, QStringLiteral("xmp:ModifyDate")), v)) ModDate = v;
  // The conformance claims have no counterpart in Info, so they are overwritten from the packet
  // even with 0 or empty text. Without a packet the function has returned already and they keep
  // their earlier values.
  PdfAPart = PartOf(XmpValue(xmp, QStringLiteral("pdfaid:part")));
  PdfAConformance = XmpValue(xmp, QStringLiteral("pdfaid:conformance"));
  PdfUAPart = PartOf(XmpValue(xmp, QStringLiteral("pdfuaid:part")));
}

void TpdfMetadata::Save(TpdfDocument& ADocument, bool AUpdateModDate)
{
  // The dates are settled before anything is written, so that Info and the packet carry the same
  // values. This changes the object itself, not just the document.
  if (AUpdateModDate) ModDate = FvDateTimeFromQt(QDateTime::currentDateTimeUtc());
  // May still be 0 when ModDate is 0 too; the date entries are then left out of both places.
  if (CreationDate == 0) CreationDate = ModDate;

  TpdfDict* info = PdfInfoDict(ADocument, true);
  const auto text = [&](const char* AKey, const QString& AValue) {
    const QString key = QString::fromLatin1(AKey);
    // An empty field removes its key, so a value cleared by the caller does not live on in Info.
    if (AValue.isEmpty()) info->Remove(key);
    else info->PutText(key, AValue);
  };
  const auto date = [&](const char* AKey, double AValue) {
    const QString key = QString::fromLatin1(AKey);
    if (AValue == 0) info->Remove(key);
    else info->Put(key, TpdfString::FromAscii(DateTimeToPdfDate(AValue)));
  };
  text("Title", Title);
  text("Author", Author);
  text("Subject", Subject);
  text("Keywords", Keywords);
  text("Creator", Creator);
  text("Producer", Producer);
  date("CreationDate", CreationDate);
  date("ModDate", ModDate);

  auto dict = std::make_unique<TpdfDict>();
  dict->PutName(QStringLiteral("Type"), QStringLiteral("Metadata"));
  dict->PutName(QStringLiteral("Subtype"), QStringLiteral("XML"));
  // Handed over as plain UTF-8 bytes with no Filter entry set here, which keeps the packet
  // readable to tools that scan the file for it.
  auto stream = std::make_unique<TpdfStream>(std::move(dict), BuildXmp().toUtf8());

  TpdfDict* catalog = ADocument.Catalog();
  if (!catalog) return;  // nothing to hang the packet on; Info is written
  // The packet replaces the old one in place only when the reference really names a metadata
  // slot: a number beyond the table (which would grow it to that size) or an object that is
  // no stream (the catalog itself, a page) gets a new object instead of being overwritten.
  if (const auto* ref = PdfAs<TpdfRef>(catalog->Get(u"Metadata"));
      ref && ref->Num() >= 1 && ref->Num() <= ADocument.MaxObjectNumber()) {
    TpdfObject* old = ADocument.GetObject(ref->Num());
    // An empty slot can be filled just like an old packet can be replaced; in both cases the
    // catalog's reference stays valid and needs no change.
    if (!old || old->Kind() == okStream || old->Kind() == okNull) {
      ADocument.ReplaceObject(ref->Num(), std::move(stream));
      return;
    }
  }
  // Reached when Metadata is absent, is no reference or names an unsuitable object. The catalog is
  // then pointed at the new object, and the old one is left as it was.
  const int32_t num = ADocument.AddObject(std::move(stream));
  catalog->PutRef(QStringLiteral("Metadata"), num, 0);
}
