// The renderer's font programs: the embedded program of a font or an installed substitute, and
// the outline of one character code.

#include "pdf/render/Folvane.Renderer.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Objects.h"
#include "platform/fonts/FvFonts.SystemFonts.h"
#include "pdf/text/Folvane.Cff.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.FontProgram.h"
#include "pdf/text/Folvane.GlyphNames.h"
#include "pdf/text/Folvane.TrueType.h"
#include "pdf/text/Folvane.Type1.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>

namespace {

// Words that name a style after the hyphen of a PostScript name ("Arial-BoldMT").
bool IsStyleSuffix(QString ASuffix)
{
  static const QStringList kWords = {"Bold",   "Italic", "Oblique",   "Regular",  "Roman",  "Light",
                                     "Medium", "Semibold", "SemiBold", "Demi",    "DemiBold", "Black",
                                     "Heavy",  "Book",   "Condensed", "Narrow",   "Thin",   "ExtraBold",
                                     "UltraBold", "ExtraLight", "Italics", "Normal", "Plain", "Cond"};
  // A trailing MT or PS is cut first, so "BoldMT" is tested as "Bold".
  if (ASuffix.endsWith(u"MT") || ASuffix.endsWith(u"PS")) ASuffix.chop(2);
  if (ASuffix.isEmpty()) return false;
  qsizetype i = 0;
  // The whole suffix must consist of style words, otherwise it is part of the family name.
  // "BoldItalic" takes "Bold" at 0 and "Italic" at 4 and ends at 10, so it passes; "BoldX" fails
  // at the "X".
  while (i < ASuffix.size()) {
    bool matched = false;
    // Longest word first, so "SemiBold" is not read as "Semi" + "Bold".
    qsizetype best = 0;
    for (const QString& w : kWords)
      if (w.size() > best && QStringView(ASuffix).mid(i).startsWith(w)) best = w.size();
    if (best > 0) {
      i += best;
      matched = true;
    }
    if (!matched) return false;
  }
  return true;
}

// The CJK family for a CID font's character collection, or empty.
QString CjkFamily(TpdfDocument* ADoc, TpdfFont* AFont)
{
  if (AFont->Kind() != fkType0) return {};
  TpdfDict* info = PdfDictDict(*ADoc, AFont->Descendant(), u"CIDSystemInfo");
  const QString ordering = PdfResolveName(*ADoc, PdfDictGet(*ADoc, info, u"Ordering"), QString());
  TpdfObject* o = PdfDictGet(*ADoc, info, u"Ordering");
  // Ordering is accepted as a name or as a string; a string wins.
  QString text = ordering;
  if (const auto* s = PdfAs<TpdfString>(o)) text = QString::fromLatin1(s->Bytes());
  const QString kind = AFont->IsSerif() ? QStringLiteral("Serif") : QStringLiteral("Sans");
  if (text == u"Japan1") return QStringLiteral("Noto ") + kind + QStringLiteral(" CJK JP");
  if (text == u"GB1") return QStringLiteral("Noto ") + kind + QStringLiteral(" CJK SC");
  if (text == u"CNS1") return QStringLiteral("Noto ") + kind + QStringLiteral(" CJK TC");
  if (text == u"Korea1") return QStringLiteral("Noto ") + kind + QStringLiteral(" CJK KR");
  return {};
}

// The first code point of a text, joining a surrogate pair.
uint32_t FirstCodePoint(const QString& AText)
{
  if (AText.isEmpty()) return 0;
  const char16_t hi = AText[0].unicode();
  if (AText.size() >= 2 && hi >= 0xD800 && hi <= 0xDBFF) {
    const char16_t lo = AText[1].unicode();
    // For example D842 DFB7 gives 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7.
    if (lo >= 0xDC00 && lo <= 0xDFFF) return 0x10000 + ((uint32_t(hi) - 0xD800) << 10) + (uint32_t(lo) - 0xDC00);
  }
  // Also reached for a lone surrogate, which is returned as it stands.
  return hi;
}

// The table family of a standard-14 font named as such ("Helvetica-Bold", "Times-Roman",
// "Courier"), whose first substitute is the URW face poppler, MuPDF and Ghostscript draw it
// with (and whose outlines are the more compact); empty for others. Office names (Arial,
// Times New Roman, Courier New) keep their metric twins.
QString Base14Family(TpdfFont* AFont)
{
  // Separators and case are dropped so that one prefix test covers the spellings: "Times-Bold"
  // becomes TIMESBOLD and matches, "Times New Roman,Bold" becomes TIMESNEWROMANBOLD and is
  // excluded.
  QString key = PdfStripSubsetPrefix(AFont->BaseFont()).toUpper();
  key.remove(u' ');
  key.remove(u'-');
  key.remove(u',');
  if (key.startsWith(u"HELVETICA")) return QStringLiteral("Helvetica");
  if (key.startsWith(u"TIMES") && !key.startsWith(u"TIMESNEWROMAN")) return QStringLiteral("Times");
  if (key.startsWith(u"COURIER") && !key.startsWith(u"COURIERNEW")) return QStringLiteral("Courier");
  return {};
}

}  // namespace

// Family name to search for when a font has no usable program. The tests run from weak to strong
// and later ones overwrite earlier ones: "Times-Roman" first becomes Helvetica as a standard font,
// then Times New Roman because the tests below look at the unchanged base name.
QString TpdfRenderer::SubstituteName(TpdfFont* AFont)
{
  QString base = PdfStripSubsetPrefix(AFont->BaseFont());
  QString name = base.isEmpty() ? QStringLiteral("Helvetica") : base;
  const int std14 = PdfStd14Index(name);
  // Symbol and ZapfDingbats keep their names: their fallback lists hold the symbol faces.
  if (std14 == 100) return QStringLiteral("Symbol");
  if (std14 == 101) return QStringLiteral("ZapfDingbats");
  if (std14 >= 0) name = QStringLiteral("Helvetica");
  if (base.contains(u"Times") || (AFont->IsSerif() && !base.contains(u"Arial"))) name = QStringLiteral("Times New Roman");
  // Fixed pitch is tested last and so beats the serif rule: a monospaced serif font must keep its
  // column widths.
  if (AFont->IsFixedPitch()) name = QStringLiteral("Courier New");
  if (const qsizetype comma = name.indexOf(u','); comma >= 0) name.truncate(comma);
  // Only a style after the hyphen is cut: "Arial-BoldMT" → "Arial", but "MS-Mincho" stays.
  if (const qsizetype dash = name.indexOf(u'-'); dash > 0 && IsStyleSuffix(name.mid(dash + 1))) name.truncate(dash);
  if (name.endsWith(u"MT") || name.endsWith(u"PS")) name.chop(2);
  return name;
}

TpdfFontProgramCache::TpdfFontProgramCache(TpdfDocument* ADocument, int64_t ALimit)
    : FDocument(ADocument),
      FEncodings(std::make_shared<TpdfBuiltInEncodings>(ADocument)),
      FFonts(std::make_shared<TpdfSharedFonts>(ADocument)),
      FLimit(ALimit)
{
}

// Loads each installed face once for all renderers sharing this cache. A load that throws leaves
// no entry behind. When the map is full it is emptied as a whole; programs still in use survive
// through the shared pointers their renderers hold.
std::shared_ptr<TpdfFontProgram> TpdfFontProgramCache::Substitute(const QString& AKey, const QString& AFile, int AIndex)
{
  if (const auto it = FSubstitutes.find(AKey); it != FSubstitutes.end()) return it->second;
  auto program = std::make_shared<TpdfTrueTypeProgram>(TpdfTrueType::LoadFromFile(AFile, AIndex));
  ++FSubstituteLoads;
  if (FSubstitutes.size() >= size_t(MaxSubstitutes)) FSubstitutes.clear();
  return FSubstitutes.emplace(AKey, std::move(program)).first->second;
}

TpdfFontProgramCache::~TpdfFontProgramCache() = default;

// Removes one entry from all three places that describe it: byte count, use order and map. The map
// entry must go last, because the other two steps read from it.
void TpdfFontProgramCache::Drop(std::map<TKey, TEntry>::iterator AIt)
{
  FBytes -= AIt->second.Bytes;
  FOrder.erase(AIt->second.Order);
  FEntries.erase(AIt);
}

// The parsed embedded program of a font, or null when it has none. Fonts that refer to the same
// stream with the same kind share one program. Parse errors pass to the caller before anything is
// stored.
std::shared_ptr<TpdfFontProgram> TpdfFontProgramCache::Get(TpdfFont* AFont)
{
  TpdfStream* file = AFont ? AFont->FontFile() : nullptr;
  if (!file) return nullptr;
  const TKey key{file, int(AFont->FontFileKind())};
  const QByteArray& stored = file->Data();
  if (const auto it = FEntries.find(key); it != FEntries.end()) {
    TEntry& e = it->second;
    // An entry counts as current while the document is unedited and the stream still has the same
    // buffer. The entry holds a reference to that buffer, so its address cannot be reused for
    // other data meanwhile, and comparing pointers replaces comparing bytes.
    if (e.Edit == FDocument->EditCount() && e.Stored.constData() == stored.constData() &&
        e.Stored.size() == stored.size()) {
      // Moves the entry to the recently used end; splicing keeps the stored iterator valid.
      FOrder.splice(FOrder.end(), FOrder, e.Order);
      return e.Program;
    }
    Drop(it);
  }
  const QByteArray data = AFont->TakeFontFileData();
  std::shared_ptr<TpdfFontProgram> program;
  ++FParses;
  switch (AFont->FontFileKind()) {
    case ffType1: {
      int64_t length1 = 0;
      FvTryToInt(PdfResolveNumber(*FDocument, PdfDictGet(*FDocument, file->Dict(), u"Length1"), 0), length1);
      // Length1 comes from the file and is forced into the data: 5000 for a stream of 3000 bytes
      // becomes 3000, a negative value 0.
      program = std::make_shared<TpdfType1Program>(data, int(std::clamp<int64_t>(length1, 0, data.size())));
      break;
    }
    case ffTrueType:
    case ffOpenType: program = std::make_shared<TpdfTrueTypeProgram>(std::make_unique<TpdfTrueType>(data, 0)); break;
    case ffCFF:
    case ffCIDCFF: program = std::make_shared<TpdfCffProgram>(data); break;
    case ffNone: return nullptr;
  }
  const int64_t bytes = data.size();
  // A program larger than the whole budget is handed out uncached; otherwise the loop below would
  // evict every other entry for it and still exceed the limit.
  if (bytes > FLimit) return program;
  while (FBytes + bytes > FLimit && !FOrder.empty()) Drop(FEntries.find(FOrder.front()));
  // The key is free here: a stale entry was dropped above, so the byte count is not added twice.
  TEntry& e = FEntries[key];
  e.Program = program;
  e.Stored = stored;
  e.Edit = FDocument->EditCount();
  e.Bytes = bytes;
  e.Order = FOrder.insert(FOrder.end(), key);
  FBytes += bytes;
  return program;
}

void TpdfRenderer::SetFontProgramCache(std::shared_ptr<TpdfFontProgramCache> ACache)
{
  // A cache for another document is ignored, since its entries are keyed by that document's stream
  // objects.
  if (!ACache || ACache->Document() != FDocument) return;
  FFonts->SetBuiltInEncodings(ACache->Encodings());
  FFonts->SetSharedFonts(ACache->Fonts());
  FProgramCache = std::move(ACache);
}

// The program to draw a font with: embedded if readable, else a substitute, else null. The result
// is remembered per font, null included, so a font that failed is neither searched for nor warned
// about again.
TpdfFontProgram* TpdfRenderer::FontProgram(TpdfFont* AFont)
{
  if (!AFont) return nullptr;
  if (const auto it = FPrograms.find(AFont); it != FPrograms.end()) return it->second->Prog;
  auto box = std::make_unique<TProgramBox>();
  if (AFont->FontFile()) {
    if (!FProgramCache) FProgramCache = std::make_shared<TpdfFontProgramCache>(FDocument);
    try {
      box->Owned = FProgramCache->Get(AFont);
    } catch (const Exception& e) {
      // An unreadable embedded program is treated like a missing one: the box stays empty and the
      // substitute search below runs.
      box->Owned.reset();
      AddWarning(FvFormat("Schrift \"%s\" nicht lesbar (%s): Ersatz.", {AFont->BaseFont(), e.Message()}));
    }
    box->Prog = box->Owned.get();
  }
  if (!box->Prog) box->Prog = SubstituteProgram(AFont);
  TpdfFontProgram* prog = box->Prog;
  FPrograms.emplace(AFont, std::move(box));
  return prog;
}

// Searches from exact to loose: the families listed for a standard-14 font, the cleaned name, a
// CJK family for the character collection, then the general fallback list. Fonts that end at the
// same face share one program.
TpdfFontProgram* TpdfRenderer::SubstituteProgram(TpdfFont* AFont)
{
  TFvSystemFonts& index = FSystemFonts ? *FSystemFonts : FvSystemFonts();
  const QString name = SubstituteName(AFont);
  const bool bold = AFont->IsBold(), italic = AFont->IsItalic();
  TFvFontFace face;
  bool found = false;
  for (const QString& family : TFvSystemFonts::SubstituteFamilies(Base14Family(AFont)))
    if ((found = index.Find(family, bold, italic, face))) break;
  if (!found) found = index.Find(name, bold, italic, face);
  if (!found)
    if (const QString cjk = CjkFamily(FDocument, AFont); !cjk.isEmpty()) found = index.Find(cjk, bold, italic, face);
  if (!found) found = index.FindWithFallback(name, bold, italic, face);
  if (!found) return nullptr;
  // The face index keeps the faces of one collection file apart.
  const QString key = face.FileName.toLower() + u'#' + QString::number(face.Index);
  if (const auto it = FSubstitutes.find(key); it != FSubstitutes.end()) return it->second.get();
  try {
    if (!FProgramCache) FProgramCache = std::make_shared<TpdfFontProgramCache>(FDocument);
    std::shared_ptr<TpdfFontProgram> program = FProgramCache->Substitute(key, face.FileName, face.Index);
    TpdfFontProgram* p = program.get();
    // This shared pointer is what keeps the returned raw pointer valid, even after the shared
    // cache empties its map.
    FSubstitutes.emplace(key, std::move(program));
    AddWarning(FvFormat("Schrift \"%s\" nicht eingebettet: Ersatz %s.", {AFont->BaseFont(), face.Family}));
    return p;
  } catch (const Exception&) {
    return nullptr;
  }
}

bool TpdfRenderer::HasFontProgram(TpdfFont* AFont)
{
  return AFont && FontProgram(AFont) != nullptr;
}

bool TpdfRenderer::UsesSubstitute(TpdfFont* AFont)
{
  if (!HasFontProgram(AFont)) return false;
  // A font with an unreadable file counts as substituted too. HasFontProgram has already created
  // the box, so the lookup does not insert an empty one.
  return !AFont->FontFile() || !FPrograms[AFont]->Owns();
}

// Maps a character code to a glyph index of the program in use, -1 when there is none. Which table
// is asked depends on the font kind and the program format; within a branch each step runs only if
// the earlier ones found nothing.
int TpdfRenderer::GlyphId(TpdfFont* AFont, uint32_t ACode)
{
  if (!AFont || AFont->Kind() == fkType3) return -1;
  TpdfFontProgram* prog = FontProgram(AFont);
  if (!prog) return -1;
  const bool substituted = !AFont->FontFile() || !FPrograms[AFont]->Owns();
  auto* tt = dynamic_cast<TpdfTrueTypeProgram*>(prog);
  // A CFF-flavoured OpenType program answers names, codes and CIDs through its CFF part.
  const bool cff = dynamic_cast<TpdfCffProgram*>(prog) != nullptr || (tt && tt->Cff());
  const bool cidKeyed = [&] {
    if (auto* c = dynamic_cast<TpdfCffProgram*>(prog)) return c->CIDKeyed();
    if (tt && tt->Cff()) return static_cast<TpdfCffProgram*>(tt->Cff())->CIDKeyed();
    return false;
  }();
  const int code = int(ACode);
  int g = -1;
  // The document's codes and glyph numbers mean nothing in a foreign font, so Unicode is the one
  // bridge; a code without a Unicode value gets no glyph.
  if (substituted) {
    const QString u = AFont->UnicodeStrict(ACode);
    if (!u.isEmpty() && tt) g = tt->Font()->GlyphIndex(FirstCodePoint(u));
  } else if (AFont->Kind() == fkType0) {
    const uint32_t cid = AFont->Cid(ACode);
    // CFF data is asked for the CID itself, other programs take the glyph number the font object
    // gives for it.
    g = cff ? prog->GidByCid(int(cid)) : int(AFont->Gid(cid));
  } else if (AFont->Kind() == fkTrueType && tt && !tt->Cff()) {
    TpdfTrueType* f = tt->Font();
    uint16_t glyph = 0;
    // Symbol cmaps often place codes in a private range, so code 0x41 is tried as 0x41, 0xF041,
    // 0xF141 and 0xF241. Glyph 0 is the missing glyph and does not count as a hit.
    if (f->HasCmap(3, 0))
      for (const int add : {0, 0xF000, 0xF100, 0xF200})
        if (f->CmapLookup(3, 0, code + add, glyph) && glyph != 0) {
          g = glyph;
          break;
        }
    const QString name = AFont->GlyphName(ACode);
    const QString text = name.isEmpty() ? QString() : PdfGlyphNameToUnicode(name);
    if (g < 0 && !text.isEmpty() && f->CmapLookup(3, 1, int(FirstCodePoint(text)), glyph) && glyph != 0) g = glyph;
    if (g < 0 && !name.isEmpty())
      if (const int byName = prog->GidByName(name); byName > 0) g = byName;
    if (g < 0 && f->CmapLookup(1, 0, code, glyph) && glyph != 0) g = glyph;
    // Unicode from the font object is consulted only where the glyph name gave no text, so it
    // cannot override the encoding.
    if (g < 0 && text.isEmpty()) {
      const QString strict = AFont->UnicodeStrict(ACode);
      if (!strict.isEmpty() && f->CmapLookup(3, 1, int(FirstCodePoint(strict)), glyph) && glyph != 0) g = glyph;
    }
    if (g < 0) g = f->GlyphIndex(ACode);
  } else {
    const QString name = AFont->GlyphName(ACode);
    // An explicit encoding outranks the program's built-in one; without it the code is looked up
    // first and the name serves as a fallback.
    if (AFont->HasEncoding() && !name.isEmpty()) g = prog->GidByName(name);
    if (g < 0) g = prog->GidByCode(code);
    if (g < 0 && !name.isEmpty()) g = prog->GidByName(name);
    // Last resort for a name-keyed CFF program: the code itself is taken as the glyph index.
    if (g < 0 && cff && !cidKeyed) g = code;
  }
  return g;
}

bool TpdfRenderer::GlyphOutline(TpdfFont* AFont, uint32_t ACode, double AWidth, TpdfPath& APath, TpdfMatrix& AMatrix)
{
  APath.Clear();
  AMatrix = TpdfMatrix::Identity();
  const int g = GlyphId(AFont, ACode);
  if (g < 0) return false;
  TpdfFontProgram* prog = FontProgram(AFont);
  const bool substituted = !AFont->FontFile() || !FPrograms[AFont]->Owns();
  // A glyph without contours, such as a space, also reports false, so callers have nothing to
  // draw.
  if (!prog->GlyphPath(g, APath) || APath.IsEmpty()) {
    APath.Clear();
    return false;
  }
  AMatrix = prog->FontMatrix();
  // A substitute is stretched horizontally towards the document's width, given in thousandths.
  // Width 500 against an advance of 0.6 scales by 0.83; width 1000 against 0.4 would need 2.5 and
  // stops at 1.5. Tiny advances are left alone, which also avoids dividing by zero.
  if (substituted && AWidth > 0) {
    const double adv = prog->Advance(g) * AMatrix.A;
    if (adv > 0.01) AMatrix = AMatrix.Multiply(TpdfMatrix::Scale(std::clamp(AWidth / 1000 / adv, 0.5, 1.5), 1));
  }
  return true;
}

// The outline with its matrix and bounds, or null when nothing is to be drawn. The pointer holds
// only until a later call empties the cache, so it must not be kept.
const TpdfRenderer::TGlyph* TpdfRenderer::CachedGlyph(TpdfFont* AFont, uint32_t ACode, double AWidth)
{
  // A page repeats few glyphs many times; building an outline costs more than drawing it.
  constexpr int64_t kMaxCachedPoints = 2'000'000;
  // The width belongs to the key because a substitute's matrix depends on it.
  const TGlyphKey key{AFont, ACode, AWidth};
  if (auto it = FGlyphs.find(key); it != FGlyphs.end()) return it->second ? &*it->second : nullptr;
  std::optional<TGlyph> glyph(std::in_place);
  if (!GlyphOutline(AFont, ACode, AWidth, glyph->Path, glyph->Matrix)) {
    // An empty value is stored as well, so failed lookups are not repeated.
    glyph.reset();
  } else {
    glyph->Bounds = glyph->Path.Bounds();
    glyph->Path.Shrink();
    glyph->Shape = PdfPathShape(glyph->Path);
  }
  const int64_t points = glyph ? glyph->Path.PointCount : 0;
  if (FGlyphPoints + points > kMaxCachedPoints) {
    FGlyphs.clear();
    FGlyphPoints = 0;
  }
  // The extra 1 makes entries without points count too; otherwise they could pile up without ever
  // reaching the limit.
  FGlyphPoints += points + 1;
  auto& slot = FGlyphs.emplace(key, std::move(glyph)).first->second;
  return slot ? &*slot : nullptr;
}
