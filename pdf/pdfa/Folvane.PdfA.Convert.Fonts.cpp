// The PDF/A converter's font step: fonts without a program are replaced by embedded subsets of
// installed TrueType faces, and shown fonts get a ToUnicode map where the level needs one.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Objects.h"
#include "platform/fonts/FvFonts.SystemFonts.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.TrueType.h"

#include <algorithm>
#include <cmath>

namespace {

// Accepts a missing entry and answers null, which lets ConvertFonts walk from the catalog to the
// form's fonts step by step.
TpdfDict* DictOf(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  return o != nullptr ? o->As<TpdfDict>() : nullptr;
}

// Decides in ConvertFont between repairing a simple font and substituting it. A FontFile2 entry
// that points to nothing counts as not embedded and leads to substitution.
bool IsEmbedded(TpdfDocument& ADoc, TpdfDict* AFont)
{
  TpdfDict* descriptor = DictOf(ADoc, AFont->Get(u"FontDescriptor"));
  if (descriptor == nullptr) return false;
  // Only an entry that leads to a stream holds a program.
  for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
    TpdfObject* file = ADoc.Resolve(descriptor->Get(QLatin1String(key)));
    if (file != nullptr && file->As<TpdfStream>() != nullptr) return true;
  }
  return false;
}

// Writes the high byte first, as sfnt tables require, and drops anything above 16 bits: 0xF041
// becomes F0 41.
void Put16(QByteArray& AOut, uint32_t AValue)
{
  AOut.append(char((AValue >> 8) & 0xFF));
  AOut.append(char(AValue & 0xFF));
}

// Pads with zeros but never shortens, so the value must fit the digits asked for: 0x41 with four
// digits gives "0041".
QString Hex(uint32_t AValue, int32_t ADigits)
{
  return QString::number(AValue, 16).toUpper().rightJustified(ADigits, u'0');
}

// The installed TrueType family that stands in for a font of this name: the metric-compatible
// Liberation faces for the Times, Courier and Helvetica kinds, DejaVu Sans (with Greek, math
// and dingbats) for the symbol fonts.
QString TrueTypeStandIn(const QString& AName)
{
  auto has = [&](const char* AWord) { return AName.contains(QLatin1String(AWord), Qt::CaseInsensitive); };
  if (has("Symbol") || has("Dingbat")) return QStringLiteral("DejaVu Sans");
  // The first match wins, so a name with both "Mono" and "Serif" gets the fixed-pitch face.
  if (has("Courier") || has("Mono")) return QStringLiteral("Liberation Mono");
  if (has("Times") || has("Roman") || has("Serif") || has("Georgia")) return QStringLiteral("Liberation Serif");
  return QStringLiteral("Liberation Sans");
}

// AK must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined.
inline uint32_t Rot(uint32_t AX, int AK) { return (AX << AK) | (AX >> (32 - AK)); }

}  // namespace

// This is the lookup3 "hashlittle" function, read byte by byte so that alignment and the host's
// byte order do not affect the result. It is not a cryptographic hash. Any change here changes the
// names of the fonts PdfSubsetTag labels.
uint32_t PdfHashLittle(QByteArrayView AKey, uint32_t AInit)
{
  qsizetype length = AKey.size();
  const auto* k = reinterpret_cast<const uint8_t*>(AKey.data());
  uint32_t a, b, c;
  a = b = c = 0xdeadbeef + uint32_t(length) + AInit;
  // Strictly greater, so that a key that is not empty leaves 1 to 12 bytes for the final mix: 24
  // bytes take one round here and leave 12.
  while (length > 12) {
    a += k[0] + (uint32_t(k[1]) << 8) + (uint32_t(k[2]) << 16) + (uint32_t(k[3]) << 24);
    b += k[4] + (uint32_t(k[5]) << 8) + (uint32_t(k[6]) << 16) + (uint32_t(k[7]) << 24);
    c += k[8] + (uint32_t(k[9]) << 8) + (uint32_t(k[10]) << 16) + (uint32_t(k[11]) << 24);
    a -= c; a ^= Rot(c, 4);  c += b;
    b -= a; b ^= Rot(a, 6);  a += c;
    c -= b; c ^= Rot(b, 8);  b += a;
    a -= c; a ^= Rot(c, 16); c += b;
    b -= a; b ^= Rot(a, 19); a += c;
    c -= b; c ^= Rot(b, 4);  b += a;
    length -= 12;
    k += 12;
  }
  // Each case adds its byte and falls through to the lower ones, so the order of the cases
  // matters. Only an empty key reaches the default, which returns without the final mix.
  switch (length) {
  case 12: c += uint32_t(k[11]) << 24; [[fallthrough]];
  case 11: c += uint32_t(k[10]) << 16; [[fallthrough]];
  case 10: c += uint32_t(k[9]) << 8; [[fallthrough]];
  case 9: c += k[8]; [[fallthrough]];
  case 8: b += uint32_t(k[7]) << 24; [[fallthrough]];
  case 7: b += uint32_t(k[6]) << 16; [[fallthrough]];
  case 6: b += uint32_t(k[5]) << 8; [[fallthrough]];
  case 5: b += k[4]; [[fallthrough]];
  case 4: a += uint32_t(k[3]) << 24; [[fallthrough]];
  case 3: a += uint32_t(k[2]) << 16; [[fallthrough]];
  case 2: a += uint32_t(k[1]) << 8; [[fallthrough]];
  case 1: a += k[0]; break;
  default: return c;
  }
  c ^= b; c -= Rot(b, 14);
  a ^= c; a -= Rot(c, 11);
  b ^= a; b -= Rot(a, 25);
  c ^= b; c -= Rot(b, 16);
  a ^= c; a -= Rot(c, 4);
  b ^= a; b -= Rot(a, 14);
  c ^= b; c -= Rot(b, 24);
  return c;
}

// Turns a text into the six capital letters that precede the plus sign of a subset name. The same
// text gives the same tag, so a repeated conversion yields the same names.
QString PdfSubsetTag(const QString& AText)
{
  QByteArray bytes;
  bytes.reserve(AText.size() * 2);
  for (const QChar ch : AText) {
    // The low byte goes first on every host, which keeps the hash input and thus the tag
    // independent of the platform.
    bytes.append(char(ch.unicode() & 0xFF));
    bytes.append(char(ch.unicode() >> 8));
  }
  uint32_t h = PdfHashLittle(bytes, 0);
  QString tag;
  for (uint32_t i = 1; i <= 6; ++i) {
    // The remainder picks the letter and the quotient carries on, shifted by a step that grows
    // with the position: 27 gives B, then 1 + 7919 = 7920 gives Q.
    tag += QChar(u'A' + h % 26);
    h = h / 26 + i * 7919;
  }
  return tag;
}

// Builds a complete cmap table with a single format 4 subtable for platform 3, encoding 0. Each
// code with a glyph other than 0 becomes its own segment at 0xF000 + code, where symbolic TrueType
// fonts are looked up. Codes are gathered in ascending order, as the format demands.
QByteArray PdfBuildSymbolCmap(const std::array<uint16_t, 256>& AGlyphs)
{
  std::vector<uint32_t> codes;
  for (uint32_t c = 0; c < 256; ++c)
    if (AGlyphs[c] != 0) codes.push_back(c);
  // The extra segment is the closing one for 0xFFFF that format 4 requires, even when no code is
  // mapped.
  const uint32_t segCount = uint32_t(codes.size()) + 1;
  uint32_t p = 1, log2 = 0;
  // Finds the largest power of two not above segCount for the binary search fields. Five segments
  // give p = 4 and log2 = 2, hence a search range of 8, a selector of 2 and a range shift of 2.
  while (p * 2 <= segCount) {
    p *= 2;
    ++log2;
  }
  QByteArray out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 3);
  Put16(out, 0);
  // The subtable offset is a 32-bit field, written as the halves 0 and 12; 12 is the size of the
  // header before it.
  Put16(out, 0);
  Put16(out, 12);
  Put16(out, 4);
  // 14 bytes of header, 2 of padding and 8 per segment. With at most 257 segments this is 2072,
  // well within the 16-bit field.
  Put16(out, 16 + 8 * segCount);
  Put16(out, 0);
  Put16(out, 2 * segCount);
  Put16(out, 2 * p);
  Put16(out, log2);
  Put16(out, 2 * segCount - 2 * p);
  // All end codes come first, then a zero pad word, then all start codes. Both lists are equal
  // because each segment spans one character.
  for (uint32_t c : codes) Put16(out, 0xF000 + c);
  Put16(out, 0xFFFF);
  Put16(out, 0);
  for (uint32_t c : codes) Put16(out, 0xF000 + c);
  Put16(out, 0xFFFF);
  // The delta is added to the character modulo 65536. For code 0x41 and glyph 5 it is 0x0FC4,
  // since 0xF041 + 0x0FC4 = 0x10005, which wraps to 5.
  for (uint32_t c : codes) Put16(out, (AGlyphs[c] - (0xF000 + c)) & 0xFFFF);
  // Takes the closing character 0xFFFF to glyph 0. The zero range offsets that follow say that the
  // deltas alone give the glyph.
  Put16(out, 1);
  for (uint32_t i = 0; i < segCount; ++i) Put16(out, 0);
  return out;
}

// AWidth is the number of bytes in a character code, 1 for simple and 2 for composite fonts. It
// sets both the code space and the digits of each key, which have to agree for a reader to match
// the codes.
QByteArray PdfToUnicodeCMap(const std::map<uint32_t, QString>& AMap, int32_t AWidth)
{
  QByteArray text = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n";
  text += AWidth == 1 ? "<00> <FF>\n" : "<0000> <FFFF>\n";
  text += "endcodespacerange\n";
  std::vector<std::pair<uint32_t, QString>> items(AMap.begin(), AMap.end());
  // A bfchar block may hold at most 100 entries, so 250 entries become blocks of 100, 100 and 50.
  // An empty map writes no block.
  for (size_t start = 0; start < items.size(); start += 100) {
    const size_t n = std::min<size_t>(100, items.size() - start);
    text += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
    for (size_t i = start; i < start + n; ++i) {
      QString units;
      // Each UTF-16 unit takes four digits, so a character outside the basic plane comes out as
      // its surrogate pair: U+1F600 is written as D83DDE00.
      for (const QChar ch : items[i].second) units += Hex(ch.unicode(), 4);
      text += '<' + Hex(items[i].first, AWidth * 2).toLatin1() + "> <" + units.toLatin1() + ">\n";
    }
    text += "endbfchar\n";
  }
  text += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return text;
}

// The map becomes an indirect object of its own, because PDF streams cannot be direct values. An
// existing ToUnicode entry is replaced, so AMap must hold every mapping that is to survive.
void TConverter::WriteToUnicode(TpdfDict* AFont, const std::map<uint32_t, QString>& AMap, int32_t AWidth)
{
  auto stream = std::make_unique<TpdfStream>();
  PdfSetStreamData(stream.get(), PdfToUnicodeCMap(AMap, AWidth), true);
  AFont->PutRef(QStringLiteral("ToUnicode"), FDoc.AddObject(std::move(stream)), 0);
}

// Gathers fonts first, from all objects and from the form's resources, and converts them
// afterwards. Conversion adds objects to the document, which the separate scan thus never meets.
void TConverter::ConvertFonts()
{
  const int32_t last = FDoc.MaxObjectNumber();
  for (int32_t num = 1; num <= last; ++num) {
    TpdfObject* object = nullptr;
    try {
      // An object that cannot be read is skipped, so that one damaged object does not end the
      // scan.
      object = FDoc.GetObject(num);
    } catch (const EpdfError&) {
      continue;
    }
    TpdfDict* dict = object != nullptr ? object->As<TpdfDict>() : nullptr;
    if (dict != nullptr && dict->NameValue(u"Type") == u"Font" && dict->NameValue(u"Subtype") != u"Type0") AddFont(dict);
  }
  // The form's default fonts draw field values whenever an appearance is made: treated as
  // shown, so that one without a program gets an embedded substitute.
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* form = catalog ? DictOf(FDoc, catalog->Get(u"AcroForm")) : nullptr;
  TpdfDict* dr = form ? DictOf(FDoc, form->Get(u"DR")) : nullptr;
  if (TpdfDict* fonts = dr ? DictOf(FDoc, dr->Get(u"Font")) : nullptr)
    for (int32_t i = 0; i < fonts->Count(); ++i)
      if (TpdfDict* font = DictOf(FDoc, fonts->GetValueAt(i)); font && font->NameValue(u"Subtype") != u"Type0") {
        AddFont(font);
        // The subscript alone creates an entry with no codes if there is none, which makes
        // FUsed.contains true for this font. Codes already recorded stay.
        FUsed[font];
      }
  // Taken before the loop, so fonts that might join the list during conversion are not visited.
  const size_t count = FFonts.size();
  for (size_t i = 0; i < count; ++i) {
    TpdfDict* font = FFonts[i];
    try {
      // A failure is reported and costs only this font; the loop goes on with the next one.
      ConvertFont(font);
    } catch (const Exception& E) {
      Note(QStringLiteral("Schrift \"") + font->NameValue(u"BaseFont") + QStringLiteral("\" nicht bearbeitbar: ") +
           E.Message());
    }
  }
}

// Sends each font to one treatment by subtype and by whether it carries a program. The Type3 and
// Type0 tests must come first, as neither kind keeps a program in its own descriptor and both
// would otherwise be taken for fonts to substitute.
void TConverter::ConvertFont(TpdfDict* AFont)
{
  if (!AFont->Has(u"Type")) AFont->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  const QString subtype = AFont->NameValue(u"Subtype");
  if (subtype == u"Type3") {
    RepairType3Font(AFont);
    return;
  }
  if (subtype == u"Type0") {
    RepairType0Font(AFont);
    // Must follow the repair: it acts only if there is still no ToUnicode entry, and so does not
    // overwrite a map the repair has written.
    AddMissingToUnicode(AFont, 2);
    return;
  }
  if (IsEmbedded(FDoc, AFont)) {
    RepairEmbeddedFont(AFont);
    AddMissingToUnicode(AFont, 1);
    return;
  }
  // A font that shows no text needs no program, so it is neither replaced nor reported.
  if (!FUsed.contains(AFont)) return;
  if (FOpt.EmbedFonts && SubstituteFont(AFont)) return;
  Note(QStringLiteral("Schrift \"") + PdfStripSubsetPrefix(AFont->NameValue(u"BaseFont")) +
       QStringLiteral("\" ist nicht eingebettet und konnte nicht ersetzt werden."));
}

void TConverter::AddMissingToUnicode(TpdfDict* AFont, int32_t AWidth)
{
  // Levels A and U need every shown character's Unicode value; a shown font without a map
  // gets one made of what the font itself tells.
  if (FLevel != u'A' && FLevel != u'U') return;
  if (AFont->Has(u"ToUnicode") || !FUsed.contains(AFont)) return;
  TpdfFont* font = FFontCache->Get(AFont);
  if (font == nullptr) return;
  std::map<uint32_t, QString> map;
  // Codes without text are left out rather than given private-use values, so the map may be
  // partial. If nothing is known, no map is written at all.
  for (const uint32_t code : FUsed[AFont]) {
    const QString text = font->UnicodeStrict(code);
    if (!text.isEmpty() && text != QString(QChar(0))) map[code] = text;
  }
  if (!map.empty()) WriteToUnicode(AFont, map, AWidth);
}

// Every refusal comes before the first AddObject call and before any change to AFont. A false
// result therefore leaves the font as it was and no stray objects in the document.
bool TConverter::SubstituteFont(TpdfDict* AFont)
{
  TpdfFont* font = FFontCache->Get(AFont);
  if (font == nullptr) return false;
  const QString name = PdfStripSubsetPrefix(AFont->NameValue(u"BaseFont"));
  auto has = [&](const char* AWord) { return name.contains(QLatin1String(AWord), Qt::CaseInsensitive); };
  const bool bold = font->IsBold() || has("Bold") || has("Black") || has("Heavy");
  const bool italic = font->IsItalic() || has("Italic") || has("Oblique");
  // Cuts the style off at the first hyphen or comma: "Arial,Bold" gives "Arial". A separator at
  // the very start is ignored, as the family would be empty.
  qsizetype cut = -1;
  for (const QChar sep : {u'-', u','}) {
    const qsizetype at = name.indexOf(sep);
    if (at >= 0 && (cut < 0 || at < cut)) cut = at;
  }
  const QString family = cut > 0 ? name.left(cut) : name;
  TFvFontFace face;
  // The full name is tried first; only then may the family name settle for a fallback face.
  if (!FvSystemFonts().Find(name, bold, italic, face) &&
      !FvSystemFonts().FindWithFallback(family, bold, italic, face))
    return false;
  std::unique_ptr<TpdfTrueType> tt = TpdfTrueType::LoadFromFile(face.FileName, face.Index);
  // The installed faces of the standard fonts have CFF outlines, which a TrueType font cannot
  // carry: a TrueType face of the same kind stands in. The widths stay the document's (the
  // subset takes them as its advances), so the text keeps its metrics.
  if (tt->IsCFF()) {
    TFvFontFace standIn;
    const QString kind = TrueTypeStandIn(name);
    if (FvSystemFonts().Find(kind, bold, italic, standIn) && standIn.FileName != face.FileName) {
      std::unique_ptr<TpdfTrueType> other = TpdfTrueType::LoadFromFile(standIn.FileName, standIn.Index);
      if (!other->IsCFF()) {
        tt = std::move(other);
        // Must change together with tt, because the file name goes into the subset tag below.
        face = standIn;
      }
    }
  }
  if (tt->IsCFF()) {
    Note(QStringLiteral("Ersatzschrift für \"") + name + QStringLiteral("\" hat CFF-Umrisse und wird nicht eingebettet."));
    return false;
  }
  if (!tt->CanEmbed()) {
    Note(QStringLiteral("Ersatzschrift für \"") + name + QStringLiteral("\" darf laut Lizenz nicht eingebettet werden."));
    return false;
  }
  // Indexed by character code, with 0 meaning no glyph. The cmap, the glyph list and the widths
  // are all derived from this array, which keeps them in step.
  std::array<uint16_t, 256> glyphs{};
  std::map<uint32_t, QString> texts;
  int32_t first = -1, last = -1;
  const bool symbolCmap = tt->HasCmap(3, 0);
  for (uint32_t code = 0; code < 256; ++code) {
    const QString u = font->UnicodeStrict(code);
    if (u.isEmpty() || u == QString(QChar(0)) || u[0] == QChar(0xFEFF) || u[0] == QChar(0xFFFE)) continue;
    // Joins a surrogate pair into one code point, since the glyph look-up needs the full value.
    const uint32_t cp = u.size() >= 2 && u[0].isHighSurrogate() && u[1].isLowSurrogate()
                            ? QChar::surrogateToUcs4(u[0], u[1])
                            : u[0].unicode();
    uint16_t glyph = 0;
    // A symbol face is asked by code first, and by Unicode value only if that gives no glyph.
    if (symbolCmap) tt->CmapLookup(3, 0, int(0xF000 + code), glyph);
    if (glyph == 0) glyph = tt->GlyphIndex(cp);
    if (glyph == 0) continue;
    glyphs[code] = glyph;
    texts[code] = u;
    if (first < 0) first = int32_t(code);
    last = int32_t(code);
  }
  if (first < 0) return false;
  const std::set<uint32_t>& used = FUsed[AFont];
  // The range test must stand before the array access, as a recorded code may exceed 255. Missing
  // characters are only reported; the substitution goes on.
  if (std::any_of(used.begin(), used.end(), [&](uint32_t C) { return C > 255 || glyphs[C] == 0; }))
    Note(QStringLiteral("Ersatzschrift für \"") + name + QStringLiteral("\" enthält nicht alle verwendeten Zeichen."));
  std::vector<uint16_t> list;
  for (int32_t c = first; c <= last; ++c)
    if (glyphs[c] != 0) list.push_back(glyphs[c]);
  std::vector<int> advances(size_t(std::max(0, tt->NumGlyphs())), -1);
  for (int32_t c = first; c <= last; ++c) {
    const uint16_t g = glyphs[c];
    // Several codes may share a glyph, but it can have one advance only, so the first code with a
    // positive width decides.
    if (g == 0 || g >= advances.size() || advances[g] != -1) continue;
    const double w = font->Width(uint32_t(c));
    // Converts thousandths of an em to font units: a width of 500 at 2048 units per em becomes
    // 1024.
    if (w > 0) advances[g] = int(std::lround(w * tt->UnitsPerEm() / 1000.0));
  }
  // The new cmap leads each code straight to its glyph, which is what allows the Encoding to be
  // dropped further down.
  const QByteArray program = tt->Subset(list, PdfBuildSymbolCmap(glyphs), advances);
  QString psName = tt->PostScriptName().isEmpty() ? name : tt->PostScriptName();
  psName.remove(u' ');
  const QString fontName =
      PdfSubsetTag(name + face.FileName + QString::number(list.size())) + u'+' + psName;
  auto file = std::make_unique<TpdfStream>();
  PdfSetStreamData(file.get(), program, true);
  // Length1 is the size of the program before any stream filter, hence the size of the data and
  // not of the stream.
  file->Dict()->PutInt(QStringLiteral("Length1"), program.size());
  const int32_t fileNum = FDoc.AddObject(std::move(file));
  const double s = 1000.0 / tt->UnitsPerEm();
  auto descriptor = std::make_unique<TpdfDict>();
  descriptor->PutName(QStringLiteral("Type"), QStringLiteral("FontDescriptor"));
  descriptor->PutName(QStringLiteral("FontName"), fontName);
  // The flags add up: 4 for symbolic, 1 for fixed pitch and 64 for italic, so an italic
  // fixed-pitch face gets 69.
  descriptor->PutInt(QStringLiteral("Flags"), (tt->FixedPitch() ? 5 : 4) + (italic ? 64 : 0));
  descriptor->Put(QStringLiteral("FontBBox"),
                  TpdfArray::FromNumbers({double(std::lround(tt->XMin() * s)), double(std::lround(tt->YMin() * s)),
                                          double(std::lround(tt->XMax() * s)), double(std::lround(tt->YMax() * s))}));
  descriptor->PutReal(QStringLiteral("ItalicAngle"), tt->ItalicAngle());
  descriptor->PutInt(QStringLiteral("Ascent"), std::lround(tt->Ascender() * s));
  descriptor->PutInt(QStringLiteral("Descent"), std::lround(tt->Descender() * s));
  // A face that gives no cap height uses its ascender instead.
  descriptor->PutInt(QStringLiteral("CapHeight"),
                     std::lround((tt->CapHeight() != 0 ? tt->CapHeight() : tt->Ascender()) * s));
  descriptor->PutInt(QStringLiteral("StemV"), bold ? 120 : 80);
  descriptor->PutRef(QStringLiteral("FontFile2"), fileNum, 0);
  const int32_t descriptorNum = FDoc.AddObject(std::move(descriptor));
  auto widths = std::make_unique<TpdfArray>();
  // Computed back from the rounded advances so that dictionary and program agree: 333 at 2048
  // units is stored as 682 and written as about 333.008. Codes in the range without a glyph get 0,
  // because the array needs an entry for each code.
  for (int32_t c = first; c <= last; ++c) {
    const uint16_t g = glyphs[c];
    if (g == 0)
      widths->AddInt(0);
    else if (g < advances.size() && advances[g] >= 0)
      widths->AddReal(advances[g] * 1000.0 / tt->UnitsPerEm());
    else
      widths->AddInt(std::lround(tt->Advance1000(g)));
  }
  // The dictionary is changed in place from here on, so every reference to the font picks up the
  // substitute.
  AFont->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  AFont->PutName(QStringLiteral("Subtype"), QStringLiteral("TrueType"));
  AFont->PutName(QStringLiteral("BaseFont"), fontName);
  AFont->PutInt(QStringLiteral("FirstChar"), first);
  AFont->PutInt(QStringLiteral("LastChar"), last);
  AFont->Put(QStringLiteral("Widths"), std::move(widths));
  AFont->PutRef(QStringLiteral("FontDescriptor"), descriptorNum, 0);
  // The descriptor calls the font symbolic, and a symbolic TrueType font may have no Encoding in
  // PDF/A; the codes go through the (3,0) cmap instead.
  AFont->Remove(u"Encoding");
  WriteToUnicode(AFont, texts, 1);
  Note(QStringLiteral("Nicht eingebettete Schrift \"") + name + QStringLiteral("\" durch \"") + tt->FullName() +
       QStringLiteral("\" ersetzt und eingebettet."));
  return true;
}
