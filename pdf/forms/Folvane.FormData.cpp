#include "pdf/forms/Folvane.FormData.h"

#include "pdf/forms/Folvane.FormDesign.h"
#include "pdf/forms/Folvane.FormFiller.h"
#include "pdf/forms/Folvane.Xfa.h"

#include <QHash>

#include <algorithm>
#include <unordered_set>

namespace {

struct TTabEntry {
  std::unique_ptr<TpdfObject> Entry;
  TpdfRect Rect;
};

// Rows (or columns) first: consecutive entries within 4 points of the band's first entry share
// it; then a stable sort inside each band. A plain tolerance comparator is no strict weak order.
void OrderBands(std::vector<TTabEntry>& AItems, bool ARows)
{
  auto major = [&](const TTabEntry& e) { return ARows ? -e.Rect.Top : e.Rect.Left; };
  std::stable_sort(AItems.begin(), AItems.end(), [&](const TTabEntry& a, const TTabEntry& b) { return major(a) < major(b); });
  size_t start = 0;
  while (start < AItems.size()) {
    size_t end = start + 1;
    while (end < AItems.size() && major(AItems[end]) - major(AItems[start]) <= 4) ++end;
    std::stable_sort(AItems.begin() + start, AItems.begin() + end, [&](const TTabEntry& a, const TTabEntry& b) {
      return ARows ? a.Rect.Left < b.Rect.Left : a.Rect.Top > b.Rect.Top;
    });
    start = end;
  }
}

bool XmlAllowed(char32_t c)
{
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool Exported(const TpdfField& AField)
{
  return AField.FieldType != ftPushButton && AField.FieldType != ftSignature && !AField.Password();
}

QString ObjectText(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* v = ADoc.Resolve(AObject);
  if (const auto s = PdfAs<TpdfString>(v)) return s->AsText();
  if (const auto n = PdfAs<TpdfName>(v)) return n->Value();
  return QString();
}

constexpr int32_t kMaxDataFields = 1000000;  // entries read from one form-data file

void ReadFdfFields(TpdfDocument& ADoc, TpdfArray* AFields, const QString& APrefix, int32_t ADepth,
                   std::unordered_set<TpdfObject*>& ASeen, QHash<QString, QString>& AMap)
{
  if (!AFields || ADepth > kPdfFieldMaxDepth) return;
  for (int32_t i = 0; i < AFields->Count() && AMap.size() < kMaxDataFields; ++i) {
    TpdfDict* d = PdfAs<TpdfDict>(ADoc.Resolve(AFields->GetItem(i)));
    if (!d || !ASeen.insert(d).second) continue;
    const QString t = ObjectText(ADoc, d->Get(u"T"));
    const QString name = APrefix.isEmpty() ? t : (t.isEmpty() ? APrefix : APrefix + u'.' + t);
    if (d->Has(u"V") || !d->Has(u"Kids")) AMap.insert(name, ObjectText(ADoc, d->Get(u"V")));
    ReadFdfFields(ADoc, PdfAs<TpdfArray>(ADoc.Resolve(d->Get(u"Kids"))), name, ADepth + 1, ASeen, AMap);
  }
}

// XFDF field elements nest for hierarchical names; the parser bounds the depth.
void ReadXfdfFields(const TXNode* ANode, const QString& APrefix, QHash<QString, QString>& AMap)
{
  for (const TXNode* e : ANode->ElementChildren()) {
    if (AMap.size() >= kMaxDataFields) return;
    if (e->LocalName() != u"field") {
      ReadXfdfFields(e, APrefix, AMap);
      continue;
    }
    const QString own = e->Attribute(QStringLiteral("name"));
    const QString name = APrefix.isEmpty() ? own : APrefix + u'.' + own;
    bool hasValue = false;
    for (const TXNode* c : e->ElementChildren()) {
      if (c->LocalName() == u"value" || c->LocalName() == u"value-richtext") {
        if (!hasValue) AMap.insert(name, c->InnerText());
        hasValue = true;
      }
    }
    ReadXfdfFields(e, name, AMap);
  }
}

}  // namespace

void PdfSetTabOrder(TpdfDocument& ADocument, TpdfTabOrder AOrder)
{
  for (int32_t p = 0; p < ADocument.PageCount(); ++p) {
    TpdfPage* page = ADocument.GetPage(p);
    TpdfArray* annots = PdfAs<TpdfArray>(ADocument.Resolve(page->Dict()->Get(u"Annots")));
    if (!annots || annots->Count() == 0) continue;
    static const char16_t* const kNames[] = {u"R", u"C", u"S"};
    page->Dict()->PutName(QStringLiteral("Tabs"), QString::fromUtf16(kNames[AOrder]));
    if (AOrder == toStructure) continue;
    std::vector<TTabEntry> items;
    while (annots->Count() > 0) {
      TTabEntry e;
      e.Entry = annots->Extract(0);
      if (TpdfDict* d = PdfAs<TpdfDict>(ADocument.Resolve(e.Entry.get())))
        e.Rect = TpdfRect::FromArray(PdfAs<TpdfArray>(ADocument.Resolve(d->Get(u"Rect"))), TpdfRect{});
      items.push_back(std::move(e));
    }
    OrderBands(items, AOrder == toRows);
    for (TTabEntry& e : items) annots->Add(std::move(e.Entry));
  }
  ADocument.NoteEdit();
}

QString PdfTextLiteral(const QString& AText)
{
  const bool plain = std::all_of(AText.begin(), AText.end(), [](QChar c) {
    return c.unicode() >= 32 && c.unicode() <= 126 && c != u'(' && c != u')' && c != u'\\';
  });
  if (plain) return u'(' + AText + u')';
  QString r = QStringLiteral("<FEFF");
  for (const QChar c : AText) r += QStringLiteral("%1").arg(uint(c.unicode()), 4, 16, QChar(u'0')).toUpper();
  return r + u'>';
}

QString PdfXmlEscape(const QString& AText)
{
  QString r;
  r.reserve(AText.size());
  for (const char32_t c : AText.toUcs4()) {
    if (!XmlAllowed(c)) continue;  // no XML document may hold it, not even as a reference
    switch (c) {
      case U'&': r += QStringLiteral("&amp;"); break;
      case U'<': r += QStringLiteral("&lt;"); break;
      case U'>': r += QStringLiteral("&gt;"); break;
      case U'"': r += QStringLiteral("&quot;"); break;
      case U'\r': r += QStringLiteral("&#13;"); break;  // a raw CR would be read back as LF
      default: r += QString::fromUcs4(&c, 1);
    }
  }
  return r;
}

QByteArray PdfExportFormData(TpdfDocument& ADocument, TpdfFormDataFormat AFormat, const QString& AFileName)
{
  const std::vector<TpdfField> fields = PdfReadFields(ADocument);
  QString out;
  if (AFormat == fdXfdf) {
    out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out += QStringLiteral("<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n");
    if (!AFileName.isEmpty()) out += QStringLiteral("<f href=\"") + PdfXmlEscape(AFileName) + QStringLiteral("\"/>\n");
    out += QStringLiteral("<fields>\n");
    for (const TpdfField& f : fields) {
      if (!Exported(f)) continue;
      out += QStringLiteral("<field name=\"") + PdfXmlEscape(f.FullName) + QStringLiteral("\"><value>") + PdfXmlEscape(f.Value) +
             QStringLiteral("</value></field>\n");
    }
    out += QStringLiteral("</fields>\n</xfdf>\n");
  } else {
    out += QStringLiteral("%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [");
    for (const TpdfField& f : fields) {
      if (!Exported(f)) continue;
      out += QStringLiteral("<< /T ") + PdfTextLiteral(f.FullName) + QStringLiteral(" /V ");
      if (f.FieldType == ftCheckBox || f.FieldType == ftRadio)
        out += u'/' + (f.Value.isEmpty() ? QStringLiteral("Off") : PdfEscapeName(f.Value));
      else
        out += PdfTextLiteral(f.Value);
      out += QStringLiteral(" >> ");
    }
    out += QStringLiteral("] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
  }
  return out.toUtf8();
}

int32_t PdfImportFormData(TpdfDocument& ADocument, const QByteArray& AData, QStringList* ASkipped)
{
  QHash<QString, QString> map;
  if (AData.startsWith("%FDF")) {
    QByteArray copy = AData;
    copy[1] = 'P';
    std::unique_ptr<TpdfDocument> fdf = TpdfDocument::LoadFromBytes(copy);
    TpdfDict* root = PdfAs<TpdfDict>(fdf->Resolve(fdf->Trailer()->Get(u"Root")));
    TpdfDict* body = root ? PdfAs<TpdfDict>(fdf->Resolve(root->Get(u"FDF"))) : nullptr;
    std::unordered_set<TpdfObject*> seen;
    if (body) ReadFdfFields(*fdf, PdfAs<TpdfArray>(fdf->Resolve(body->Get(u"Fields"))), QString(), 0, seen, map);
  } else {
    const std::unique_ptr<TXNode> tree = XfaParseXml(QString::fromUtf8(AData));
    ReadXfdfFields(tree.get(), QString(), map);
  }

  int32_t count = 0;
  {
    TpdfFormFiller filler(&ADocument);
    for (const TpdfField& f : PdfReadFields(ADocument)) {
      const auto it = map.constFind(f.FullName);
      if (it == map.constEnd()) continue;
      const QString& v = *it;
      try {
        switch (f.FieldType) {
          case ftText: filler.SetText(f.FullName, v); break;
          case ftCheckBox: filler.SetChecked(f.FullName, !v.isEmpty() && v != u"Off"); break;
          case ftRadio: filler.SetRadio(f.FullName, v == u"Off" ? QString() : v); break;
          case ftCombo:
          case ftList: filler.SetChoice(f.FullName, v); break;
          default: continue;
        }
        ++count;
      } catch (const EpdfError& e) {
        // One refused value does not end the import: the rest is set, finished and recalculated.
        if (ASkipped) ASkipped->append(e.Message());
      }
    }
    filler.Finish();
  }
  PdfCalculateFields(ADocument);
  return count;
}
