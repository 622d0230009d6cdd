/*
 * Works out which print standard a document claims and supplies what follows from it: its name,
 * its family and its save options. Detection reads the Info dictionary first and the XMP packet
 * second, and each XMP look-up goes through one helper that finds the prefix bound to a namespace.
 * Colour spaces are classified separately, by a recursive walk that joins the flag bits of base
 * and alternate spaces. The functions keep no state between calls apart from one compiled regular
 * expression, so they can be called in any order.
 */
#include "pdf/prepress/Folvane.XVersion.h"

#include "pdf/pdfa/Folvane.Metadata.h"

#include <QRegularExpression>

#include <cmath>

QString PdfXVersionName(TpdfXVersion AVersion)
{
  switch (AVersion) {
    case pxX1a: return QStringLiteral("PDF/X-1a:2003");
    case pxX3: return QStringLiteral("PDF/X-3:2003");
    case pxX4: return QStringLiteral("PDF/X-4");
    case pxX6: return QStringLiteral("PDF/X-6");
    case pxVT1: return QStringLiteral("PDF/VT-1");
    case pxE1: return QStringLiteral("PDF/E-1");
    case pxNone: break;
  }
  return QString();
}

bool PdfIsXVersion(TpdfXVersion AVersion)
{
  return AVersion == pxX1a || AVersion == pxX3 || AVersion == pxX4 || AVersion == pxX6 || AVersion == pxVT1;
}

bool PdfIsX4Family(TpdfXVersion AVersion) { return AVersion == pxX4 || AVersion == pxX6 || AVersion == pxVT1; }

QString PdfXBaseVersionName(TpdfXVersion AVersion)
{
  return AVersion == pxX6 ? QStringLiteral("PDF/X-6") : QStringLiteral("PDF/X-4");
}

QString PdfXmpProperty(const QString& AXmp, const char* ANamespace, const QString& ADefaultPrefix,
                       const QString& ALocalName)
{
  if (AXmp.isEmpty()) return QString();
  // The packet may bind the namespace to any prefix; the usual one is the fallback.
  static const QRegularExpression binding(QStringLiteral("xmlns:([A-Za-z_][\\w.-]*)\\s*=\\s*[\"']([^\"']*)[\"']"));
  const QString ns = QString::fromLatin1(ANamespace);
  QString prefix;
  for (auto it = binding.globalMatch(AXmp); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(2) == ns) {
      prefix = m.captured(1);
      break;
    }
  }
  QString value;
  if (!prefix.isEmpty()) value = TpdfMetadata::XmpValue(AXmp, prefix + u':' + ALocalName);
  // Also tried when the packet binds another prefix but holds no value under it. If the bound
  // prefix is already the default one, the same look-up has just failed and is not repeated.
  if (value.isEmpty() && prefix != ADefaultPrefix) value = TpdfMetadata::XmpValue(AXmp, ADefaultPrefix + u':' + ALocalName);
  return value.trimmed();
}

TpdfXVersion PdfDetectXVersion(TpdfDocument& ADocument)
{
  QString v;
  if (TpdfDict* info = PdfInfoDict(ADocument, false))
    if (auto* s = PdfAs<TpdfString>(ADocument.Resolve(info->Get(u"GTS_PDFXVersion")))) v = s->AsText();
  const QString xmp = TpdfMetadata::XmpOf(ADocument);
  if (v.isEmpty()) v = PdfXmpProperty(xmp, kPdfXmpPdfxIdNs, QStringLiteral("pdfxid"), QStringLiteral("GTS_PDFXVersion"));
  if (v.isEmpty()) v = PdfXmpProperty(xmp, kPdfXmpPdfxNs, QStringLiteral("pdfx"), QStringLiteral("GTS_PDFXVersion"));
  // Must come before the plain X-6 and X-4 tests: a PDF/VT file carries one of those as its base
  // and would otherwise be reported as that base.
  if ((v.contains(u"X-4") || v.contains(u"X-6")) &&
      !PdfXmpProperty(xmp, kPdfXmpPdfvtIdNs, QStringLiteral("pdfvtid"), QStringLiteral("GTS_PDFVTVersion")).isEmpty())
    return pxVT1;
  if (v.contains(u"X-6")) return pxX6;
  if (v.contains(u"X-4")) return pxX4;
  if (v.contains(u"X-3")) return pxX3;
  if (v.contains(u"X-1")) return pxX1a;
  if (PdfXmpProperty(xmp, kPdfXmpPdfeNs, QStringLiteral("pdfe"), QStringLiteral("ISO_PDFEVersion")).contains(u"E-1"))
    return pxE1;
  return pxNone;
}

TpdfSaveOptions PdfXSaveOptions(TpdfXVersion AVersion)
{
  TpdfSaveOptions o = TpdfSaveOptions::Default();
  o.ObjectStreams = AVersion == pxX4 || AVersion == pxX6 || AVersion == pxVT1 || AVersion == pxE1;
  return o;
}

uint16_t PdfColorSpaceFlags(TpdfDocument& ADocument, TpdfObject* AObject, TpdfDict* AResources, int32_t ADepth)
{
  // Returns no bits rather than pcfUnknown, so a chain cut off here adds nothing to the flags
  // gathered above it. A space that refers to itself ends here too.
  if (ADepth > kPdfColorFlagsMaxDepth) return 0;
  TpdfObject* obj = ADocument.Resolve(AObject);
  if (auto* n = PdfAs<TpdfName>(obj)) {
    const QString& s = n->Value();
    if (s == u"DeviceGray" || s == u"G") return pcfGray;
    if (s == u"DeviceCMYK" || s == u"CMYK") return pcfCmyk;
    if (s == u"DeviceRGB" || s == u"RGB") return pcfRgb;
    if (s == u"Pattern") return pcfPattern;
    TpdfDict* spaces = PdfDictDict(ADocument, AResources, u"ColorSpace");
    // Passes no resources on, so an entry that is itself a plain name is not looked up again: /A
    // defined as /A gives pcfUnknown.
    if (spaces && spaces->Has(s)) return PdfColorSpaceFlags(ADocument, spaces->Get(s), nullptr, ADepth + 1);
    return pcfUnknown;
  }
  auto* a = PdfAs<TpdfArray>(obj);
  if (!a || a->Count() == 0) return pcfUnknown;
  const QString family = PdfResolveName(ADocument, a->GetItem(0), QString());
  if (family == u"CalGray" || family == u"DeviceGray") return pcfGray;
  if (family == u"CalRGB") return pcfCalRgb;
  if (family == u"Lab") return pcfLab;
  if (family == u"DeviceCMYK") return pcfCmyk;
  if (family == u"DeviceRGB") return pcfRgb;
  if (family == u"ICCBased") {
    // A missing profile stream or N counts as three components and so gives pcfIccOther.
    int64_t n = 3;
    if (a->Count() > 1)
      if (TpdfStream* s = PdfResolveStream(ADocument, a->GetItem(1)))
        n = std::llround(PdfResolveNumber(ADocument, s->Dict()->Get(u"N"), 3));
    return n == 1 ? pcfIccGray : n == 4 ? pcfIccCmyk : pcfIccOther;
  }
  // Container and base are both reported: [/Indexed /DeviceRGB 1 ...] gives 0x200 | 4 = 0x204.
  if ((family == u"Indexed" || family == u"I") && a->Count() >= 2)
    return pcfIndexed | PdfColorSpaceFlags(ADocument, a->GetItem(1), AResources, ADepth + 1);
  if (family == u"Pattern")
    return pcfPattern | (a->Count() > 1 ? PdfColorSpaceFlags(ADocument, a->GetItem(1), AResources, ADepth + 1) : 0);
  if (family == u"Separation" || family == u"DeviceN") {
    // A Separation of a process ink, All or None is no spot colour and yields just the flags of
    // its alternate. /Gold over DeviceRGB gives 0x100 | 4 = 0x104, /Black over DeviceCMYK gives 2.
    bool spot = family == u"DeviceN" || a->Count() < 2;
    if (!spot) {
      const QString c = PdfResolveName(ADocument, a->GetItem(1), QString());
      spot = !(c == u"Cyan" || c == u"Magenta" || c == u"Yellow" || c == u"Black" || c == u"All" || c == u"None");
    }
    uint16_t f = spot ? pcfSpot : 0;
    if (a->Count() > 2) f |= PdfColorSpaceFlags(ADocument, a->GetItem(2), AResources, ADepth + 1);
    return f;
  }
  return pcfUnknown;
}

int32_t PdfParseVersion(const QString& AText)
{
  bool ok = false;
  double v = AText.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) v = 1.4;
  // Rounded, not truncated, so a product just below a whole number still gives that number.
  return int32_t(std::lround(v * 10));
}

QString PdfPrepressNumber(double AValue)
{
  if (!std::isfinite(AValue)) return QStringLiteral("0");
  QString s = QString::number(AValue, 'f', 4);
  if (s.contains(u'.')) {
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
  }
  // A tiny negative such as -0.00001 is printed as "-0.0000" and stripped to "-0", which becomes
  // plain zero here.
  if (s == u"-0") s = QStringLiteral("0");
  return s;
}

std::vector<int32_t> PdfPageList(TpdfDocument& ADocument, const std::vector<int32_t>& APages)
{
  if (!APages.empty()) return APages;
  std::vector<int32_t> r(size_t(ADocument.PageCount()));
  for (size_t i = 0; i < r.size(); ++i) r[i] = int32_t(i);
  return r;
}
