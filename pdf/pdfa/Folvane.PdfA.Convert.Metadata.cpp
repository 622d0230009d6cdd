// The PDF/A converter's colour defaults for device colour and its metadata step, with the
// choice of XMP descriptions that survive the new packet.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/pdfa/Folvane.Metadata.h"

#include <QSet>

namespace {

// Namespaces the metadata writer produces itself: their old descriptions are regenerated.
const QSet<QString>& WrittenNamespaces()
{
  // A description block that declares even one of these URIs is dropped whole by
  // PdfXmpExtensionBlocks.
  static const QSet<QString> result = {
      QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("http://ns.adobe.com/xap/1.0/"),
      QStringLiteral("http://ns.adobe.com/pdf/1.3/"), QStringLiteral("http://www.aiim.org/pdfa/ns/id/")};
  return result;
}

// Namespaces that need no extension schema.
const QSet<QString>& PredefinedNamespaces()
{
  static const QSet<QString> result = {
      QStringLiteral("http://ns.adobe.com/xap/1.0/rights/"),
      QStringLiteral("http://ns.adobe.com/xap/1.0/mm/"),
      QStringLiteral("http://ns.adobe.com/xap/1.0/bj/"),
      QStringLiteral("http://ns.adobe.com/xap/1.0/t/pg/"),
      QStringLiteral("http://ns.adobe.com/xmp/1.0/DynamicMedia/"),
      QStringLiteral("http://ns.adobe.com/photoshop/1.0/"),
      QStringLiteral("http://ns.adobe.com/camera-raw-settings/1.0/"),
      QStringLiteral("http://ns.adobe.com/tiff/1.0/"),
      QStringLiteral("http://ns.adobe.com/exif/1.0/"),
      QStringLiteral("http://ns.adobe.com/exif/1.0/aux/"),
      QStringLiteral("http://www.aiim.org/pdfa/ns/extension/"),
      QStringLiteral("http://www.aiim.org/pdfa/ns/schema#"),
      QStringLiteral("http://www.aiim.org/pdfa/ns/property#"),
      QStringLiteral("http://www.aiim.org/pdfa/ns/type#"),
      QStringLiteral("http://www.aiim.org/pdfa/ns/field#"),
      QStringLiteral("http://ns.adobe.com/xmp/Identifier/qual/1.0/"),
      QStringLiteral("http://ns.adobe.com/xap/1.0/t/"),
      QStringLiteral("http://www.aiim.org/pdfua/ns/id/"),
      QStringLiteral("http://ns.adobe.com/xmp/note/"),
  };
  return result;
}

const QString kRdfNamespace = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

// Code units below 33 cover the space (32), tab, line feed and the other low control characters; a
// no-break space (160) does not count as blank.
bool IsBlank(QChar C) { return C.unicode() < 33; }

QString TrimBlanks(const QString& AText)
{
  qsizetype from = 0;
  qsizetype to = AText.size();
  while (from < to && IsBlank(AText[from])) ++from;
  while (to > from && IsBlank(AText[to - 1])) --to;
  return AText.mid(from, to - from);
}

// The end (exclusive) of the rdf:Description block starting at AStart, or -1.
qsizetype BlockEnd(const QString& AXmp, qsizetype AStart)
{
  // The search works on the plain text without an XML parser. It finds the end of the opening tag
  // and then counts rdf:Description tags until the level is back at zero. With one description
  // nested in another the level runs 1, 2, 1, 0, and the result is the index just past the outer
  // closing tag.
  const qsizetype tagEnd = AXmp.indexOf(u'>', AStart);
  if (tagEnd < 0) return -1;
  // A self-closed description has no content, so it ends with its own tag and no level is counted.
  if (AXmp[tagEnd - 1] == u'/') return tagEnd + 1;
  int32_t level = 1;
  qsizetype at = tagEnd + 1;
  while (true) {
    const qsizetype hit = AXmp.indexOf(QStringLiteral("rdf:Description"), at);
    if (hit < 0 || hit == 0) return -1;
    const QChar before = AXmp[hit - 1];
    const qsizetype close = AXmp.indexOf(u'>', hit);
    if (close < 0) return -1;
    // The character before the name tells a closing tag from an opening one. A nested tag that
    // closes itself, ending in "/>", leaves the level as it is, since no closing tag will follow
    // for it.
    if (before == u'/') {
      if (--level == 0) return close + 1;
    } else if (before == u'<' && AXmp[close - 1] != u'/') {
      ++level;
    }
    // 15 is the length of "rdf:Description", so the next search starts behind this hit.
    at = hit + 15;
  }
}

}  // namespace

// Two passes over the old packet: the first collects the namespaces its extension schemas declare,
// the second copies the blocks whose namespaces all pass. The old packet must therefore be read
// before a new one is saved over it.
QString PdfXmpExtensionBlocks(const QString& AXmp, const QString& AExtra)
{
  if (AXmp.isEmpty()) return QString();
  QSet<QString> declared;
  // The value is the text between the next '>' and the '<' after it. The name in a closing tag is
  // hit as well and yields the text up to the following tag, which is usually blank and trims to
  // an empty entry.
  for (qsizetype at = AXmp.indexOf(QStringLiteral("namespaceURI")); at >= 0;
       at = AXmp.indexOf(QStringLiteral("namespaceURI"), at + 12)) {
    const qsizetype open = AXmp.indexOf(u'>', at);
    const qsizetype close = open >= 0 ? AXmp.indexOf(u'<', open) : -1;
    if (close < 0) break;
    declared.insert(TrimBlanks(AXmp.mid(open + 1, close - open - 1)));
  }
  QString result;
  qsizetype at = 0;
  while (true) {
    const qsizetype start = AXmp.indexOf(QStringLiteral("<rdf:Description"), at);
    if (start < 0) break;
    const qsizetype end = BlockEnd(AXmp, start);
    // A block without an end stops the scan; the blocks collected so far are still returned.
    if (end < 0) break;
    at = end;
    const QString block = AXmp.mid(start, end - start);
    QStringList namespaces;
    for (qsizetype x = block.indexOf(QStringLiteral("xmlns:")); x >= 0; x = block.indexOf(QStringLiteral("xmlns:"), x + 6)) {
      const qsizetype q1 = block.indexOf(u'"', x);
      const qsizetype q2 = q1 >= 0 ? block.indexOf(u'"', q1 + 1) : -1;
      if (q2 < 0) break;
      const QString uri = block.mid(q1 + 1, q2 - q1 - 1);
      // The RDF namespace says nothing about the content, so it is left out. A block declaring no
      // other namespace ends with an empty list and is not kept.
      if (uri != kRdfNamespace) namespaces << uri;
    }
    // One failing namespace rejects the block: a block with both the Photoshop and the Dublin Core
    // URI is dropped, because the writer produces Dublin Core itself. The test against AExtra
    // avoids having a namespace twice, as ConvertMetadata appends that text behind the kept
    // blocks.
    const bool keep = !namespaces.isEmpty() && std::all_of(namespaces.begin(), namespaces.end(), [&](const QString& U) {
      return !WrittenNamespaces().contains(U) && (PredefinedNamespaces().contains(U) || declared.contains(U)) &&
             !AExtra.contains(U);
    });
    if (keep) result += QStringLiteral("  ") + block + u'\n';
  }
  while (!result.isEmpty() && IsBlank(result.back())) result.chop(1);
  return result;
}

void TConverter::AddDefaultColorSpaces()
{
  // ICC colour space signatures have four characters, hence the blank in "RGB ". Device colour
  // that matches the output intent needs no default: with an RGB intent and both kinds in use,
  // only DefaultCMYK is added. FixOutputIntents and the device colour scan must have run before.
  const bool rgb = FUseRGB && FOutputCS != u"RGB ";
  const bool cmyk = FUseCMYK && FOutputCS != u"CMYK";
  if (!rgb && !cmyk) return;
  for (TpdfDict* res : FResList) {
    TpdfObject* csObj = FDoc.Resolve(res->Get(u"ColorSpace"));
    TpdfDict* spaces = csObj != nullptr ? csObj->As<TpdfDict>() : nullptr;
    if (spaces == nullptr) spaces = res->Put(QStringLiteral("ColorSpace"), std::make_unique<TpdfDict>());
    // A default the document already has is kept. Each dictionary gets its own array, but the
    // arrays refer to one shared profile stream.
    if (rgb && !spaces->Has(u"DefaultRGB")) spaces->Put(QStringLiteral("DefaultRGB"), IccColorSpace(3));
    if (cmyk && !spaces->Has(u"DefaultCMYK")) spaces->Put(QStringLiteral("DefaultCMYK"), IccColorSpace(4));
  }
  if (cmyk) Note(QStringLiteral("Geräte-CMYK-Farben über ein eigenes CMYK-Profil (DefaultCMYK) eingebunden."));
  if (rgb) Note(QStringLiteral("Geräte-RGB-Farben über das sRGB-Profil (DefaultRGB) eingebunden."));
}

void TConverter::ConvertMetadata()
{
  // This must precede meta.Save, which writes the new packet.
  const QString kept = PdfXmpExtensionBlocks(TpdfMetadata::XmpOf(FDoc), FOpt.XmpExtra);
  TpdfMetadata meta;
  meta.Load(FDoc);
  meta.PdfAPart = FPart;
  meta.PdfAConformance = FLevel.isNull() ? QString() : QString(FLevel.toUpper());
  if (meta.Producer.isEmpty() && !FOpt.Producer.isEmpty()) meta.Producer = FOpt.Producer;
  meta.XmpExtra = kept;
  if (!FOpt.XmpExtra.isEmpty()) {
    if (!meta.XmpExtra.isEmpty()) meta.XmpExtra += u'\n';
    meta.XmpExtra += FOpt.XmpExtra;
  }
  // Characters XML forbids (U+0000 ending a string, controls) cannot go into the packet: they
  // leave Info too, so that both say the same.
  for (QString* text : {&meta.Title, &meta.Author, &meta.Subject, &meta.Keywords, &meta.Creator, &meta.Producer})
    *text = XmlDropForbidden(*text);
  // Info texts past the string limit would be cut by the limits pass after the packet was
  // written, and Info and XMP would disagree: cut them here, before both are written.
  if (FPart <= 3) {
    // The limit counts encoded bytes, not characters, so the text is encoded again after each cut.
    // Half the excess is chopped at a time because a character may take two bytes: 10 bytes too
    // many remove 5 characters, which is enough at two bytes each and otherwise leaves 5 bytes for
    // the next rounds. The minimum of 1 makes the loop end when the excess is 1.
    const qsizetype limit = FPart == 1 ? 65535 : 32767;
    for (QString* text : {&meta.Title, &meta.Author, &meta.Subject, &meta.Keywords, &meta.Creator, &meta.Producer})
      for (qsizetype excess = TpdfString::CreateText(*text)->Bytes().size() - limit; excess > 0;
           excess = TpdfString::CreateText(*text)->Bytes().size() - limit)
        text->chop(std::max<qsizetype>(1, excess / 2));
  }
  meta.Save(FDoc, true);
  // This comes after Save because it trims the Info dictionary that may have just been written.
  // With PieceInfo in the catalog, Info stays with ModDate alone; otherwise the trailer loses its
  // Info entry.
  if (FPart == 4) {
    TpdfDict* info = PdfInfoDict(FDoc, false);
    if (info == nullptr) return;
    TpdfDict* catalog = FDoc.Catalog();
    if (catalog != nullptr && catalog->Has(u"PieceInfo")) {
      // Counting down keeps the remaining indexes valid while entries are removed.
      for (int32_t i = info->Count() - 1; i >= 0; --i)
        if (info->GetKey(i) != u"ModDate") info->Remove(QString(info->GetKey(i)));
    } else {
      FDoc.Trailer()->Remove(u"Info");
    }
  }
}
