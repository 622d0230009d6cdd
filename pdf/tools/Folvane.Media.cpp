/*
 * Finds the media annotations of a document, gives out their bytes and inserts new ones.
 * PdfMediaItems and PdfMediaItemOf both describe an annotation through ReadMediaItem, which picks
 * a path by Subtype (Screen, RichMedia, 3D, Sound, Movie). PdfMediaData keeps no pointers from
 * that step: it starts from the item's AnnotNum and Subtype and walks the same helpers again, so
 * the two branch lists must stay in step. PdfInsertMedia builds the structures these readers
 * follow, a 3D annotation for models and a Screen annotation with a rendition action for the rest.
 */
#include "pdf/tools/Folvane.Media.h"

#include "pdf/core/Folvane.Filters.h"
#include "pdf/pdfa/Folvane.NameTree.h"
#include "pdf/write/Folvane.Writer.h"

#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <cmath>

// An empty result means "not a known medium": RichMediaAsset skips such assets and PdfInsertMedia
// refuses such files.
QString PdfMediaMimeType(const QString& AFileName)
{
  static const std::pair<const char*, const char*> kTypes[] = {
      {"mp4", "video/mp4"},       {"m4v", "video/mp4"},       {"mov", "video/quicktime"}, {"webm", "video/webm"},
      {"avi", "video/x-msvideo"}, {"wmv", "video/x-ms-wmv"},  {"mpg", "video/mpeg"},      {"mpeg", "video/mpeg"},
      {"flv", "video/x-flv"},     {"mp3", "audio/mpeg"},      {"wav", "audio/wav"},       {"m4a", "audio/mp4"},
      {"aac", "audio/mp4"},       {"ogg", "audio/ogg"},       {"flac", "audio/flac"},     {"wma", "audio/x-ms-wma"},
      {"u3d", "model/u3d"},       {"prc", "model/prc"}};
  // The last dot decides, and case does not matter: "trip.v2.MP4" gives "mp4" and so "video/mp4".
  const qsizetype dot = AFileName.lastIndexOf(u'.');
  if (dot < 0) return QString();
  const QString ext = AFileName.mid(dot + 1).toLower();
  for (const auto& [e, type] : kTypes)
    if (ext == QLatin1String(e)) return QString::fromLatin1(type);
  return QString();
}

// An empty type or one from another family, such as "application/pdf", ends as mkOther. The
// prefixes are compared case-sensitively.
TpdfMediaKind PdfMediaKindOf(const QString& AMimeType)
{
  if (AMimeType.startsWith(u"video/")) return mkVideo;
  if (AMimeType.startsWith(u"audio/")) return mkAudio;
  if (AMimeType.startsWith(u"model/")) return mk3D;
  return mkOther;
}

// Reduces a name to its last path component and never returns an empty string:
// "C:\clips\.intro.mp4" becomes "intro.mp4", and "clips/" becomes "medium".
QString PdfSafeMediaFileName(const QString& AName)
{
  // Both separators count, whatever the platform: the name may come from any system.
  QString name = AName;
  const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  if (cut >= 0) name = name.mid(cut + 1);
  QString clean;
  // Format characters, such as the right-to-left override, are invisible and can make a shown
  // extension differ from the real one, so they go together with control characters and colons.
  for (const QChar c : name)
    if (c.unicode() >= 32 && c.unicode() != 127 && c != u':' && c.category() != QChar::Other_Format) clean += c;
  clean = clean.trimmed();
  while (clean.startsWith(u'.')) clean.remove(0, 1);
  // Dropping a leading dot can uncover a space, hence the second trim: ". a.mp4" is " a.mp4" at
  // this point.
  clean = clean.trimmed();
  // A lone dot can still turn up here: ". ." loses its first dot, then the space, and "." is left.
  if (clean.isEmpty() || clean == u"." || clean == u"..") return QStringLiteral("medium");
  return clean;
}

namespace {

// Resolves a reference and gives null for anything but a dictionary; the callers test only this
// result, not each step before it.
TpdfDict* Dict(TpdfDocument& ADoc, TpdfObject* AObject) { return PdfAs<TpdfDict>(ADoc.Resolve(AObject)); }

// A file specification is either a plain string or a dictionary; in the dictionary the Unicode
// name UF wins over F. Empty when neither holds a string.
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

// Null means that the specification merely names a file, or is a plain string; ReadMediaItem then
// reports the item as not embedded and PdfMediaData has no bytes for it.
TpdfStream* EmbeddedFileStream(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfDict* spec = Dict(ADoc, AObject);
  TpdfDict* ef = spec ? Dict(ADoc, spec->Get(u"EF")) : nullptr;
  if (!ef) return nullptr;
  if (auto* s = PdfAs<TpdfStream>(ADoc.Resolve(ef->Get(u"UF")))) return s;
  return PdfAs<TpdfStream>(ADoc.Resolve(ef->Get(u"F")));
}

// The annotation's own action A comes first, then its additional actions in the order of the key
// list; the first Rendition action found wins, later ones are ignored.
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

// Returns the media clip behind a rendition action. A null AAction is allowed, so the result of
// ScreenRendition can be passed in directly.
TpdfDict* RenditionClip(TpdfDocument& ADoc, TpdfDict* AAction)
{
  if (!AAction || AAction->NameValue(u"S") != u"Rendition") return nullptr;
  TpdfDict* r = Dict(ADoc, AAction->Get(u"R"));
  // A selector rendition (SR) holds a list of alternatives and may nest. The depth limit ends the
  // walk when a selector leads back to itself.
  for (int depth = 0; r && r->NameValue(u"S") == u"SR" && depth < 32; ++depth) {
    TpdfArray* list = PdfAs<TpdfArray>(ADoc.Resolve(r->Get(u"R")));
    TpdfDict* next = nullptr;
    // Takes the first entry that is a dictionary; without one, next stays null and the whole
    // lookup gives null.
    for (int32_t i = 0; list && i < list->Count() && !next; ++i) next = Dict(ADoc, list->GetItem(i));
    r = next;
  }
  return r ? Dict(ADoc, r->Get(u"C")) : nullptr;
}

// Chooses one asset among all those embedded and puts its name tree key into AName, which stays
// untouched when nothing fits.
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
    // A smaller enum value is preferred, so the order of the TpdfMediaKind values decides which
    // asset wins. The strict comparison keeps the first of several assets of one kind.
    if (!taken || kind < takenKind) {
      taken = e.Value;
      takenKind = kind;
      AName = e.KeyText();
    }
  }
  return taken;
}

// 3DD is either the model stream itself or a dictionary whose own 3DD entry leads to the stream.
TpdfStream* ThreeDStream(TpdfDocument& ADoc, TpdfDict* AAnnot)
{
  TpdfObject* o = ADoc.Resolve(AAnnot->Get(u"3DD"));
  if (auto* s = PdfAs<TpdfStream>(o)) return s;
  if (auto* d = PdfAs<TpdfDict>(o)) return PdfAs<TpdfStream>(ADoc.Resolve(d->Get(u"3DD")));
  return nullptr;
}

// AAnnot must not be null. AItem is reset first, so after a false result it holds just the page,
// number, rectangle and subtype, possibly with a declared MIME type but no file name.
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
    // D may be a file specification or directly a stream; PdfMediaData tries both in the same
    // order.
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
    // The stream carries no file name, so one is made up. Its extension matters: it yields the
    // MIME type further down, and through that the kind mk3D.
    name = s->Dict()->NameValue(u"Subtype") == u"PRC" ? QStringLiteral("modell.prc") : QStringLiteral("modell.u3d");
  } else if (AItem.Subtype == u"Sound") {
    if (!PdfAs<TpdfStream>(ADoc.Resolve(AAnnot->Get(u"Sound")))) return false;
    // The wave name and type fit what PdfMediaData delivers, since PdfSoundToWave wraps the raw
    // samples.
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
  // A type declared by the clip takes precedence over the extension. A nameless medium is called
  // "medium" here, has no extension and so ends as mkOther unless a type was declared.
  if (AItem.MimeType.isEmpty()) AItem.MimeType = PdfMediaMimeType(AItem.FileName);
  AItem.Kind = PdfMediaKindOf(AItem.MimeType);
  return true;
}

// Lowest byte first, as wave headers need: 22050 (0x5622) in 4 bytes gives 22 56 00 00. ABytes
// must not exceed 4, the width of AValue.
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
      // The number comes from the unresolved array entry; an annotation written directly into the
      // array has none and gets -1.
      const auto* ref = PdfAs<TpdfRef>(annots->GetItem(i));
      TpdfMediaItem item;
      if (ReadMediaItem(ADocument, p, ref ? ref->Num() : -1, annot, item)) items.push_back(item);
    }
  }
  return items;
}

// APageIndex is copied into the item without a look at the page, so the caller must pass the page
// that holds the annotation.
bool PdfMediaItemOf(TpdfDocument& ADocument, int32_t APageIndex, int32_t AAnnotNum, TpdfMediaItem& AItem)
{
  TpdfDict* annot = PdfAs<TpdfDict>(ADocument.GetObject(AAnnotNum));
  return annot && ReadMediaItem(ADocument, APageIndex, AAnnotNum, annot, AItem);
}

// Empty when the annotation is gone, has no medium or only names an outside file; callers can't
// tell these cases from an empty medium.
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

// Puts a 44-byte wave header before the samples and converts 8- and 16-bit samples to what wave
// players expect; other bit depths pass through unchanged.
QByteArray PdfSoundToWave(TpdfDocument& ADocument, TpdfStream* ASound)
{
  QByteArray samples = ADocument.StreamData(ASound);
  const TpdfDict* d = ASound->Dict();
  auto rounded = [&](const char16_t* AKey, int64_t ADefault) {
    // A missing, zero or negative entry falls back to the default, so none of the header's factors
    // can be 0.
    const int64_t v = std::llround(d->NumberValue(QStringView(AKey), 0));
    return v <= 0 ? ADefault : v;
  };
  // The caps keep the header fields in range: at most 1,000,000 * 64 * 64 / 8 = 512,000,000 bytes
  // per second, which fits 32 bits, and 512 bytes per frame, which fits 16.
  const int64_t rate = std::min<int64_t>(rounded(u"R", 22050), 1'000'000);
  const int64_t channels = std::min<int64_t>(rounded(u"C", 1), 64);
  int64_t bits = std::min<int64_t>(rounded(u"B", 8), 64);
  const QString encoding = d->NameValue(u"E");
  // Wave format tags: 1 is plain PCM, 7 mu-law and 6 A-law. The two companded forms have 8 bits
  // per sample, whatever B says.
  uint16_t format = 1;
  if (encoding == u"muLaw") {
    format = 7;
    bits = 8;
  } else if (encoding == u"ALaw") {
    format = 6;
    bits = 8;
  } else if (bits == 8 && encoding == u"Signed") {
    // Wave stores 8-bit samples unsigned with silence at 128, so signed 0 becomes 0x80 and signed
    // -128 becomes 0.
    for (char& c : samples) c = char(uint8_t(c) - 128);
  } else if (bits == 16) {
    // PDF samples have the high byte first, wave the low byte: signed 12 34 becomes 34 12. Wave's
    // 16-bit samples are signed, so unsigned input also has 128 taken from the high byte, turning
    // its midpoint 0x8000 into 0. A single byte left at the end stays as it is.
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2) {
      const char hi = samples[i], lo = samples[i + 1];
      samples[i] = lo;
      samples[i + 1] = encoding == u"Signed" ? hi : char(uint8_t(hi) - 128);
    }
  }
  QByteArray out("RIFF");
  // The size leaves out "RIFF" and itself: 4 bytes "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36. 1000 sample bytes give 1036.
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

// Returns the number of the file specification, not of the stream. F and UF point to the same
// stream, so readers that know just one of them find it.
int32_t PdfEmbedMediaFile(TpdfDocument& ADocument, const QString& AName, const QString& AMimeType,
                          const QByteArray& AData)
{
  auto stream = std::make_unique<TpdfStream>();
  PdfSetStreamData(stream.get(), AData, false);
  stream->Dict()->PutName(QStringLiteral("Type"), QStringLiteral("EmbeddedFile"));
  if (!AMimeType.isEmpty()) stream->Dict()->PutName(QStringLiteral("Subtype"), AMimeType);
  auto params = std::make_unique<TpdfDict>();
  params->PutInt(QStringLiteral("Size"), AData.size());
  stream->Dict()->Put(QStringLiteral("Params"), std::move(params));
  const int32_t n = ADocument.AddObject(std::move(stream));
  auto spec = std::make_unique<TpdfDict>();
  spec->PutName(QStringLiteral("Type"), QStringLiteral("Filespec"));
  spec->PutText(QStringLiteral("F"), AName);
  spec->PutText(QStringLiteral("UF"), AName);
  auto ef = std::make_unique<TpdfDict>();
  ef->PutRef(QStringLiteral("F"), n, 0);
  ef->PutRef(QStringLiteral("UF"), n, 0);
  spec->Put(QStringLiteral("EF"), std::move(ef));
  return ADocument.AddObject(std::move(spec));
}

// Returns the object number of the new annotation. An unknown file type throws before the document
// is touched.
int32_t PdfInsertMedia(TpdfDocument& ADocument, int32_t APageIndex, const TpdfRect& ARect, const QString& AFileName,
                       const QByteArray& AData, TpdfWriterFonts* AFonts)
{
  const QString mime = PdfMediaMimeType(AFileName);
  if (mime.isEmpty()) throw EpdfError(QStringLiteral("Dateityp wird als Medium nicht unterstützt."));
  const TpdfMediaKind kind = PdfMediaKindOf(mime);
  const QString name = PdfSafeMediaFileName(AFileName);
  TpdfPage* page = ADocument.GetPage(APageIndex);
  const int32_t pageNum = page->Num();

  // Poster appearance.
  std::unique_ptr<TpdfWriterFonts> own;
  TpdfWriterFonts* fonts = AFonts;
  if (!fonts) {
    own = std::make_unique<TpdfWriterFonts>();
    fonts = own.get();
  }
  const double w = ARect.Right - ARect.Left, h = ARect.Top - ARect.Bottom;
  TpdfCanvas canvas(fonts, &ADocument, ARect);
  canvas.SetFillColor(0.18, 0.2, 0.24);
  canvas.Rectangle(ARect, true, false);
  // The symbol sits above the middle to leave room for the label, by 8% of the height but at most
  // 10: 8 for a height of 100, 10 for 200.
  const double cx = ARect.Left + w / 2, cy = ARect.Bottom + h / 2 + std::min(10.0, 0.08 * h);
  // Half the symbol's height: 18 for a 200 by 100 rectangle, never below 6.
  const double s = std::max(6.0, 0.18 * std::min(w, h));
  canvas.SetFillColor(0.92, 0.92, 0.95);
  if (kind == mk3D) {
    canvas.SetStrokeColor(0.92, 0.92, 0.95);
    canvas.SetLineWidth(std::max(1.0, s / 10));
    // The front face of a cube; the lines after it draw the visible edges of the back, shifted by
    // 0.4 * s to the right and up.
    canvas.Rectangle(TpdfRect{cx - s, cy - s, cx + 0.6 * s, cy + 0.6 * s}, false, true);
    canvas.Line(cx - s, cy + 0.6 * s, cx - 0.6 * s, cy + s);
    canvas.Line(cx + 0.6 * s, cy + 0.6 * s, cx + s, cy + s);
    canvas.Line(cx + 0.6 * s, cy - s, cx + s, cy - 0.6 * s);
    canvas.Line(cx - 0.6 * s, cy + s, cx + s, cy + s);
    canvas.Line(cx + s, cy + s, cx + s, cy - 0.6 * s);
  } else {
    // The canvas has no general paths: the play triangle is filled with horizontal strokes of
    // the fill colour, which reads as a solid triangle at poster size.
    const int steps = std::max(4, int(2 * s));
    canvas.SetStrokeColor(0.92, 0.92, 0.95);
    // Slightly wider than the line spacing so that no gaps show: s = 18 gives 36 steps, a spacing
    // of 1 and a width of 1.5.
    canvas.SetLineWidth(2 * s / steps + 0.5);
    for (int i = 0; i <= steps; ++i) {
      const double y = cy - s + 2 * s * i / steps;
      // The right end follows the slanted sides: length 0 at the top and bottom line, and the tip
      // at cx + s in the middle.
      const double xEnd = cx - 0.6 * s + 1.6 * s * (1 - std::abs(y - cy) / s);
      canvas.Line(cx - 0.6 * s, y, xEnd, y);
    }
  }
  if (h > 40 && w > 16 && !name.isEmpty()) {
    canvas.SetFont(fonts->System(QStringLiteral("Helvetica")), std::min(11.0, std::max(6.0, 0.07 * h)));
    // Each shortening pass swaps the last four characters for an ellipsis: "intro.mp4" becomes
    // "intro…", then "in…". It stops below five characters even if the label is still too wide.
    QString label = name;
    while (label.size() >= 5 && canvas.TextWidth(label) > w - 8) label = label.left(label.size() - 4) + QChar(0x2026);
    // Centred, but a label that is still too wide starts 4 units inside the left edge instead of
    // before it.
    canvas.Text(std::max(ARect.Left + 4, cx - canvas.TextWidth(label) / 2), ARect.Bottom + std::max(4.0, 0.08 * h), label);
  }
  const int32_t form = canvas.FinishForm();
  // Comes after the last text has been drawn with these fonts. Finishing a passed-in AFonts is
  // left to the caller.
  if (own) own->Finish();

  auto annot = std::make_unique<TpdfDict>();
  annot->PutName(QStringLiteral("Type"), QStringLiteral("Annot"));
  annot->Put(QStringLiteral("Rect"), TpdfArray::FromNumbers({ARect.Left, ARect.Bottom, ARect.Right, ARect.Top}));
  annot->PutInt(QStringLiteral("F"), 4);
  annot->PutText(QStringLiteral("Contents"), name);
  // A fresh UUID keeps the names apart when the same file is inserted twice.
  annot->PutText(QStringLiteral("NM"), QStringLiteral("folvane-media-") +
                                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  if (pageNum > 0) annot->PutRef(QStringLiteral("P"), pageNum, 0);
  auto ap = std::make_unique<TpdfDict>();
  ap->PutRef(QStringLiteral("N"), form, 0);
  annot->Put(QStringLiteral("AP"), std::move(ap));
  int32_t num = 0;
  if (kind == mk3D) {
    annot->PutName(QStringLiteral("Subtype"), QStringLiteral("3D"));
    auto stream = std::make_unique<TpdfStream>();
    PdfSetStreamData(stream.get(), AData, true);
    stream->Dict()->PutName(QStringLiteral("Type"), QStringLiteral("3D"));
    // ReadMediaItem tells PRC from U3D by this name alone, as no file name is stored in the
    // stream.
    stream->Dict()->PutName(QStringLiteral("Subtype"), mime == u"model/prc" ? QStringLiteral("PRC") : QStringLiteral("U3D"));
    annot->PutRef(QStringLiteral("3DD"), ADocument.AddObject(std::move(stream)), 0);
    auto activation = std::make_unique<TpdfDict>();
    // The model becomes active when its page opens and inactive when the page closes.
    activation->PutName(QStringLiteral("A"), QStringLiteral("PO"));
    activation->PutName(QStringLiteral("D"), QStringLiteral("PC"));
    annot->Put(QStringLiteral("3DA"), std::move(activation));
    annot->PutBool(QStringLiteral("3DI"), true);
    num = ADocument.AddObject(std::move(annot));
  } else {
    annot->PutName(QStringLiteral("Subtype"), QStringLiteral("Screen"));
    annot->PutText(QStringLiteral("T"), name);
    // The action's AN entry needs the annotation's number, which exists only after AddObject has
    // taken ownership. The raw pointer lets the action be added afterwards, and relies on the
    // object staying at its address while further objects are added.
    TpdfDict* stored = annot.get();
    num = ADocument.AddObject(std::move(annot));
    auto clip = std::make_unique<TpdfDict>();
    clip->PutName(QStringLiteral("Type"), QStringLiteral("MediaClip"));
    clip->PutName(QStringLiteral("S"), QStringLiteral("MCD"));
    clip->PutText(QStringLiteral("N"), name);
    clip->PutText(QStringLiteral("CT"), mime);
    clip->PutRef(QStringLiteral("D"), PdfEmbedMediaFile(ADocument, name, mime, AData), 0);
    auto perms = std::make_unique<TpdfDict>();
    perms->PutText(QStringLiteral("TF"), QStringLiteral("TEMPACCESS"));
    clip->Put(QStringLiteral("P"), std::move(perms));
    auto rendition = std::make_unique<TpdfDict>();
    rendition->PutName(QStringLiteral("Type"), QStringLiteral("Rendition"));
    rendition->PutName(QStringLiteral("S"), QStringLiteral("MR"));
    rendition->PutText(QStringLiteral("N"), name);
    // The nesting A, R, C, D built here is the path that ScreenRendition and RenditionClip follow
    // when reading.
    rendition->Put(QStringLiteral("C"), std::move(clip));
    auto action = std::make_unique<TpdfDict>();
    action->PutName(QStringLiteral("Type"), QStringLiteral("Action"));
    action->PutName(QStringLiteral("S"), QStringLiteral("Rendition"));
    action->PutInt(QStringLiteral("OP"), 0);
    action->PutRef(QStringLiteral("AN"), num, 0);
    action->Put(QStringLiteral("R"), std::move(rendition));
    stored->Put(QStringLiteral("A"), std::move(action));
  }
  // Raises an older version, such as "1.4"; "1.7" and "2.0" stay as they are.
  if (ADocument.Version() < QStringLiteral("1.7")) ADocument.SetVersion(QStringLiteral("1.7"));
  // The page gets its reference last, so an exception on the way leaves no half-built annotation
  // in its list.
  ADocument.GetPage(APageIndex)->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
  return num;
}
