#include "pdf/tools/Folvane.Media.h"

#include "pdf/pdfa/Folvane.NameTree.h"

#include <QFileInfo>
#include <QtEndian>

#include <cmath>

QString PdfMediaMimeType(const QString& AFileName)
{
  static const std::pair<const char*, const char*> kTypes[] = {
      {"mp4", "video/mp4"},       {"m4v", "video/mp4"},       {"mov", "video/quicktime"}, {"webm", "video/webm"},
      {"avi", "video/x-msvideo"}, {"wmv", "video/x-ms-wmv"},  {"mpg", "video/mpeg"},      {"mpeg", "video/mpeg"},
      {"flv", "video/x-flv"},     {"mp3", "audio/mpeg"},      {"wav", "audio/wav"},       {"m4a", "audio/mp4"},
      {"aac", "audio/mp4"},       {"ogg", "audio/ogg"},       {"flac", "audio/flac"},     {"wma", "audio/x-ms-wma"},
      {"u3d", "model/u3d"},       {"prc", "model/prc"}};
  const qsizetype dot = AFileName.lastIndexOf(u'.');
  if (dot < 0) return QString();
  const QString ext = AFileName.mid(dot + 1).toLower();
  for (const auto& [e, type] : kTypes)
    if (ext == QLatin1String(e)) return QString::fromLatin1(type);
  return QString();
}

TpdfMediaKind PdfMediaKindOf(const QString& AMimeType)
{
  if (AMimeType.startsWith(u"video/")) return mkVideo;
  if (AMimeType.startsWith(u"audio/")) return mkAudio;
  if (AMimeType.startsWith(u"model/")) return mk3D;
  return mkOther;
}

QString PdfSafeMediaFileName(const QString& AName)
{
  // Both separators count, whatever the platform: the name may come from any system.
  QString name = AName;
  const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  if (cut >= 0) name = name.mid(cut + 1);
  QString clean;
  for (const QChar c : name)
    if (c.unicode() >= 32 && c.unicode() != 127 && c != u':' && c.category() != QChar::Other_Format) clean += c;
  clean = clean.trimmed();
  while (clean.startsWith(u'.')) clean.remove(0, 1);
  clean = clean.trimmed();
  if (clean.isEmpty() || clean == u"." || clean == u"..") return QStringLiteral("medium");
  return clean;
}

namespace {

TpdfDict* Dict(TpdfDocument& ADoc, TpdfObject* AObject) { return PdfAs<TpdfDict>(ADoc.Resolve(AObject)); }

QString FileSpecName(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  if (const auto* s = PdfAs<TpdfString>(o)) return s->AsText();
  if (TpdfDict* d = PdfAs<TpdfDict>(o)) {
    if (const auto* uf = PdfAs<TpdfString>(ADoc.Resolve(d->Get(u"UF")))) return uf->AsText();
    if (const auto* f = PdfAs<TpdfString>(ADoc.Resolve(d->Get(u"F")))) return f->AsText();
  }
  return QString();
}

TpdfStream* EmbeddedFileStream(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfDict* spec = Dict(ADoc, AObject);
  TpdfDict* ef = spec ? Dict(ADoc, spec->Get(u"EF")) : nullptr;
  if (!ef) return nullptr;
  if (auto* s = PdfAs<TpdfStream>(ADoc.Resolve(ef->Get(u"UF")))) return s;
  return PdfAs<TpdfStream>(ADoc.Resolve(ef->Get(u"F")));
}

TpdfDict* ScreenRendition(TpdfDocument& ADoc, TpdfDict* AAnnot)
{
  auto isRendition = [&](TpdfObject* o) {
    TpdfDict* d = Dict(ADoc, o);
    return d && d->NameValue(u"S") == u"Rendition" ? d : nullptr;
  };
  if (TpdfDict* a = isRendition(AAnnot->Get(u"A"))) return a;
  if (TpdfDict* aa = Dict(ADoc, AAnnot->Get(u"AA")))
    for (const char16_t* key : {u"U", u"D", u"PO", u"PV"})
      if (TpdfDict* a = isRendition(aa->Get(QStringView(key)))) return a;
  return nullptr;
}

TpdfDict* RenditionClip(TpdfDocument& ADoc, TpdfDict* AAction)
{
  if (!AAction || AAction->NameValue(u"S") != u"Rendition") return nullptr;
  TpdfDict* r = Dict(ADoc, AAction->Get(u"R"));
  for (int depth = 0; r && r->NameValue(u"S") == u"SR" && depth < 32; ++depth) {
    TpdfArray* list = PdfAs<TpdfArray>(ADoc.Resolve(r->Get(u"R")));
    TpdfDict* next = nullptr;
    for (int32_t i = 0; list && i < list->Count() && !next; ++i) next = Dict(ADoc, list->GetItem(i));
    r = next;
  }
  return r ? Dict(ADoc, r->Get(u"C")) : nullptr;
}

TpdfObject* RichMediaAsset(TpdfDocument& ADoc, TpdfDict* AAnnot, QString& AName)
{
  TpdfDict* content = Dict(ADoc, AAnnot->Get(u"RichMediaContent"));
  TpdfDict* assets = content ? Dict(ADoc, content->Get(u"Assets")) : nullptr;
  TpdfObject* taken = nullptr;
  TpdfMediaKind takenKind = mkOther;
  for (const TpdfNameEntry& e : PdfNameTreeEntries(ADoc, assets)) {
    const QString mime = PdfMediaMimeType(e.KeyText());
    if (mime.isEmpty()) continue;
    const TpdfMediaKind kind = PdfMediaKindOf(mime);
    if (!taken || kind < takenKind) {
      taken = e.Value;
      takenKind = kind;
      AName = e.KeyText();
    }
  }
  return taken;
}

TpdfStream* ThreeDStream(TpdfDocument& ADoc, TpdfDict* AAnnot)
{
  TpdfObject* o = ADoc.Resolve(AAnnot->Get(u"3DD"));
  if (auto* s = PdfAs<TpdfStream>(o)) return s;
  if (auto* d = PdfAs<TpdfDict>(o)) return PdfAs<TpdfStream>(ADoc.Resolve(d->Get(u"3DD")));
  return nullptr;
}

bool ReadMediaItem(TpdfDocument& ADoc, int32_t APage, int32_t ANum, TpdfDict* AAnnot, TpdfMediaItem& AItem)
{
  AItem = TpdfMediaItem();
  AItem.PageIndex = APage;
  AItem.AnnotNum = ANum;
  AItem.Rect = TpdfRect::FromArray(PdfAs<TpdfArray>(ADoc.Resolve(AAnnot->Get(u"Rect"))), TpdfRect());
  AItem.Subtype = AAnnot->NameValue(u"Subtype");
  QString name;
  if (AItem.Subtype == u"Screen") {
    TpdfDict* clip = RenditionClip(ADoc, ScreenRendition(ADoc, AAnnot));
    if (!clip) return false;
    TpdfObject* d = clip->Get(u"D");
    name = FileSpecName(ADoc, d);
    AItem.Embedded = EmbeddedFileStream(ADoc, d) || PdfAs<TpdfStream>(ADoc.Resolve(d));
    if (const auto* ct = PdfAs<TpdfString>(ADoc.Resolve(clip->Get(u"CT")))) AItem.MimeType = ct->AsText();
  } else if (AItem.Subtype == u"RichMedia") {
    TpdfObject* asset = RichMediaAsset(ADoc, AAnnot, name);
    if (!asset) return false;
    AItem.Embedded = EmbeddedFileStream(ADoc, asset) != nullptr;
  } else if (AItem.Subtype == u"3D") {
    TpdfStream* s = ThreeDStream(ADoc, AAnnot);
    if (!s) return false;
    AItem.Embedded = true;
    name = s->Dict()->NameValue(u"Subtype") == u"PRC" ? QStringLiteral("modell.prc") : QStringLiteral("modell.u3d");
  } else if (AItem.Subtype == u"Sound") {
    if (!PdfAs<TpdfStream>(ADoc.Resolve(AAnnot->Get(u"Sound")))) return false;
    name = QStringLiteral("ton.wav");
    AItem.MimeType = QStringLiteral("audio/wav");
    AItem.Embedded = true;
  } else if (AItem.Subtype == u"Movie") {
    TpdfDict* movie = Dict(ADoc, AAnnot->Get(u"Movie"));
    if (!movie) return false;
    name = FileSpecName(ADoc, movie->Get(u"F"));
    AItem.Embedded = EmbeddedFileStream(ADoc, movie->Get(u"F")) != nullptr;
  } else {
    return false;
  }
  AItem.FileName = PdfSafeMediaFileName(name);
  if (AItem.MimeType.isEmpty()) AItem.MimeType = PdfMediaMimeType(AItem.FileName);
  AItem.Kind = PdfMediaKindOf(AItem.MimeType);
  return true;
}

void PutLe(QByteArray& AOut, uint32_t AValue, int ABytes)
{
  for (int i = 0; i < ABytes; ++i) AOut.append(char((AValue >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<TpdfMediaItem> PdfMediaItems(TpdfDocument& ADocument)
{
  std::vector<TpdfMediaItem> items;
  for (int32_t p = 0; p < ADocument.PageCount(); ++p) {
    TpdfArray* annots = PdfAs<TpdfArray>(ADocument.Resolve(ADocument.GetPage(p)->Dict()->Get(u"Annots")));
    for (int32_t i = 0; annots && i < annots->Count(); ++i) {
      TpdfDict* annot = Dict(ADocument, annots->GetItem(i));
      if (!annot) continue;
      const auto* ref = PdfAs<TpdfRef>(annots->GetItem(i));
      TpdfMediaItem item;
      if (ReadMediaItem(ADocument, p, ref ? ref->Num() : -1, annot, item)) items.push_back(item);
    }
  }
  return items;
}

bool PdfMediaItemOf(TpdfDocument& ADocument, int32_t APageIndex, int32_t AAnnotNum, TpdfMediaItem& AItem)
{
  TpdfDict* annot = PdfAs<TpdfDict>(ADocument.GetObject(AAnnotNum));
  return annot && ReadMediaItem(ADocument, APageIndex, AAnnotNum, annot, AItem);
}

QByteArray PdfMediaData(TpdfDocument& ADocument, const TpdfMediaItem& AItem)
{
  TpdfDict* annot = PdfAs<TpdfDict>(ADocument.GetObject(AItem.AnnotNum));
  if (!annot) return QByteArray();
  TpdfStream* stream = nullptr;
  if (AItem.Subtype == u"Screen") {
    if (TpdfDict* clip = RenditionClip(ADocument, ScreenRendition(ADocument, annot))) {
      stream = EmbeddedFileStream(ADocument, clip->Get(u"D"));
      if (!stream) stream = PdfAs<TpdfStream>(ADocument.Resolve(clip->Get(u"D")));
    }
  } else if (AItem.Subtype == u"RichMedia") {
    QString name;
    stream = EmbeddedFileStream(ADocument, RichMediaAsset(ADocument, annot, name));
  } else if (AItem.Subtype == u"3D") {
    stream = ThreeDStream(ADocument, annot);
  } else if (AItem.Subtype == u"Sound") {
    if (auto* sound = PdfAs<TpdfStream>(ADocument.Resolve(annot->Get(u"Sound")))) return PdfSoundToWave(ADocument, sound);
  } else if (AItem.Subtype == u"Movie") {
    if (TpdfDict* movie = Dict(ADocument, annot->Get(u"Movie"))) stream = EmbeddedFileStream(ADocument, movie->Get(u"F"));
  }
  return stream ? ADocument.StreamData(stream) : QByteArray();
}

QByteArray PdfSoundToWave(TpdfDocument& ADocument, TpdfStream* ASound)
{
  QByteArray samples = ADocument.StreamData(ASound);
  const TpdfDict* d = ASound->Dict();
  auto rounded = [&](const char16_t* AKey, int64_t ADefault) {
    const int64_t v = std::llround(d->NumberValue(QStringView(AKey), 0));
    return v <= 0 ? ADefault : v;
  };
  const int64_t rate = std::min<int64_t>(rounded(u"R", 22050), 1'000'000);
  const int64_t channels = std::min<int64_t>(rounded(u"C", 1), 64);
  int64_t bits = std::min<int64_t>(rounded(u"B", 8), 64);
  const QString encoding = d->NameValue(u"E");
  uint16_t format = 1;
  if (encoding == u"muLaw") {
    format = 7;
    bits = 8;
  } else if (encoding == u"ALaw") {
    format = 6;
    bits = 8;
  } else if (bits == 8 && encoding == u"Signed") {
    for (char& c : samples) c = char(uint8_t(c) - 128);
  } else if (bits == 16) {
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2) {
      const char hi = samples[i], lo = samples[i + 1];
      samples[i] = lo;
      samples[i + 1] = encoding == u"Signed" ? hi : char(uint8_t(hi) - 128);
    }
  }
  QByteArray out("RIFF");
  PutLe(out, uint32_t(samples.size() + 36), 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);
  PutLe(out, format, 2);
  PutLe(out, uint32_t(channels), 2);
  PutLe(out, uint32_t(rate), 4);
  PutLe(out, uint32_t(rate * channels * bits / 8), 4);
  PutLe(out, uint32_t(channels * bits / 8), 2);
  PutLe(out, uint32_t(bits), 2);
  out += "data";
  PutLe(out, uint32_t(samples.size()), 4);
  out += samples;
  return out;
}
