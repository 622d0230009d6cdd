// Writer fonts and the font set.
#include "pdf/write/Folvane.Writer.h"

#include "pdf/core/Folvane.Ciphers.h"
#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/write/Folvane.CffSubset.h"
#include "platform/fonts/FvFonts.SystemFonts.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QFile>

#include <vector>

namespace {

// Calls AVisit(code point, its UTF-16 text) for each code point; a lone surrogate is its own.
template <class F> void ForEachCodePoint(const QString& AText, F&& AVisit)
{
  // Surrogate pairs are visited once with both units as the text, so U+1F600 arrives as one code
  // point with a two-unit string. A high surrogate at the end of the text, or one without a low
  // surrogate after it, takes the else branch, so i + 1 is never read past the end.
  const qsizetype n = AText.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = AText[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(AText[i + 1].unicode())) {
      AVisit(QChar::surrogateToUcs4(u, AText[i + 1].unicode()), AText.mid(i, 2));
      ++i;
    } else {
      AVisit(uint32_t(u), AText.mid(i, 1));
    }
  }
}

// Scaled metrics go into the PDF as whole thousandths of the em: with 2048 units per em, 1229
// units scale to 600.098 and are stored as 600.
int Round(double V) { return int(FvRoundHalfEven(V)); }

// Pads to four digits, so 0x41 gives "0041". Callers pass 16-bit values only, so the result never
// grows beyond four.
QString Hex4(uint32_t V) { return QStringLiteral("%1").arg(V, 4, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

// ------------------------------------------------------------------------------ TpdfWriterFont

TpdfWriterFont::TpdfWriterFont(std::unique_ptr<TpdfTrueType> AFont) : FFont(std::move(AFont))
{
  // The member already owns the face here, so throwing destroys it and leaves the caller nothing
  // to free.
  if (!FFont->CanEmbed())
    throw EpdfError(FvFormat("Die Schrift \"%s\" darf laut Lizenz nicht eingebettet werden.", {FFont->FullName()}));
}

QByteArray TpdfWriterFont::Encode(const QString& AText)
{
  QByteArray out;
  // Two bytes per UTF-16 unit is an upper bound: a surrogate pair takes two units but yields one
  // two-byte code.
  out.reserve(AText.size() * 2);
  ForEachCodePoint(AText, [&](uint32_t ACp, const QString& AChar) {
    // A character the font lacks gives glyph 0. It is still written, so that something is drawn,
    // but it is not recorded as used.
    const uint16_t g = FFont->GlyphIndex(ACp);
    out.append(char(g >> 8)).append(char(g & 0xFF));
    // The first character seen for a glyph stays its ToUnicode text. A later character that shares
    // the glyph does not replace it, and text extraction then returns the first one.
    if (g != 0) FUsed.try_emplace(g, AChar);
  });
  return out;
}

double TpdfWriterFont::TextWidth(const QString& AText, double ASize) const
{
  double sum = 0;
  // Sums plain advances in thousandths, without kerning: advances of 600 and 500 at size 12 give
  // 1100 * 12 / 1000 = 13.2. Nothing is recorded, so measuring text does not enlarge the subset.
  ForEachCodePoint(AText, [&](uint32_t ACp, const QString&) { sum += FFont->Advance1000(FFont->GlyphIndex(ACp)); });
  return sum * ASize / 1000;
}

double TpdfWriterFont::Ascent(double ASize) const { return FFont->Ascender() * ASize / FFont->UnitsPerEm(); }
double TpdfWriterFont::Descent(double ASize) const { return FFont->Descender() * ASize / FFont->UnitsPerEm(); }
double TpdfWriterFont::LineHeight(double ASize) const
{
  // The descender is negative below the baseline, so subtracting it adds its depth: 1900 + 0 -
  // (-500) = 2400 units of 2048 at size 10 give about 11.72.
  return (FFont->Ascender() + FFont->LineGap() - FFont->Descender()) * ASize / FFont->UnitsPerEm();
}

QString TpdfWriterFont::Missing(const QString& AText) const
{
  QString out;
  ForEachCodePoint(AText, [&](uint32_t ACp, const QString& AChar) {
    // Control characters are skipped because they are not expected to have a glyph. A missing
    // character that occurs twice is listed twice.
    if (ACp > 31 && !FFont->HasChar(ACp)) out += AChar;
  });
  return out;
}

int32_t TpdfWriterFont::ObjectNumber(TpdfDocument* ADocument)
{
  // The number is valid for one document only. Asking for another document reserves a new number
  // there and clears FFinished, so that Finish writes the font again.
  if (FNum < 0 || ADocument != FDocument) {
    // Page content needs a number to refer to before the final glyph set is known; Finish later
    // replaces this placeholder under the same number.
    FNum = ADocument->AddObject(std::make_unique<TpdfNull>());
    FDocument = ADocument;
    FFinished = false;
  }
  return FNum;
}

QString TpdfWriterFont::SubsetTag() const
{
  QByteArray key;
  // The map is ordered by glyph index, so the same set of glyphs gives the same tag whatever order
  // the text was encoded in. Encoding a new glyph changes the key.
  for (const auto& [g, text] : FUsed) key.append(char(g >> 8)).append(char(g & 0xFF));
  key.append(FFont->PostScriptName().toUtf8());
  const QByteArray digest = PdfMD5(key);
  QString tag;
  // Each of the first six digest bytes picks a letter: 27 % 26 = 1 gives B. The cast keeps bytes
  // above 127 from turning negative and leaving the A to Z range.
  for (int i = 0; i < 6; ++i) tag += QChar(u'A' + uint8_t(digest[i]) % 26);
  return tag;
}

QByteArray TpdfWriterFont::ToUnicodeCMap() const
{
  QByteArray s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                 "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                 "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto it = FUsed.begin();
  for (size_t left = FUsed.size(); left > 0;) {
    // A bfchar block may hold at most 100 entries, so 250 glyphs are written as blocks of 100, 100
    // and 50. The iterator runs on across the blocks.
    const size_t block = std::min<size_t>(left, 100);
    s += QByteArray::number(qulonglong(block)) + " beginbfchar\n";
    for (size_t i = 0; i < block; ++i, ++it) {
      QString units;
      // The target is UTF-16, so a surrogate pair becomes eight digits: U+1F600 is written as
      // <D83DDE00>.
      for (const QChar c : it->second) units += Hex4(c.unicode());
      s += "<" + Hex4(it->first).toLatin1() + "> <" + units.toLatin1() + ">\n";
    }
    s += "endbfchar\n";
    left -= block;
  }
  s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return s;
}

void TpdfWriterFont::Finish()
{
  // A font that no canvas asked a number for writes nothing, and a second call for the same
  // document returns here. Glyphs encoded after the first call therefore do not reach the written
  // font.
  if (!FDocument || FNum < 0 || FFinished) return;
  FFinished = true;
  std::vector<uint16_t> glyphs;
  glyphs.reserve(FUsed.size());
  // Ascending order without duplicates comes from the map; the grouping of widths further down
  // depends on it.
  for (const auto& [g, text] : FUsed) glyphs.push_back(g);

  QString base = FFont->PostScriptName();
  base.remove(QLatin1Char(' '));
  // PDF names are built without spaces. The full name, and then a fixed word, stand in so that the
  // name is never empty.
  if (base.isEmpty()) base = QString(FFont->FullName()).remove(QLatin1Char(' '));
  if (base.isEmpty()) base = QStringLiteral("Font");
  const double scale = 1000.0 / FFont->UnitsPerEm();
  const bool cff = FFont->IsCFF();

  // The program: only the face (never a whole collection), subset unless the licence forbids.
  // CID-keyed CFF outlines are subset as bare CFF; other CFF faces go in whole, untagged.
  auto file = std::make_unique<TpdfStream>();
  bool tagged = true;
  if (cff) {
    QByteArray program;
    // PdfSubsetCff returns nothing for name-keyed or damaged programs. That case and a licence
    // without subsetting both end in the whole face below.
    if (FFont->CanSubset()) program = PdfSubsetCff(FFont->TableData(QStringLiteral("CFF ")), glyphs);
    if (program.isEmpty()) {
      program = FFont->FaceData();
      tagged = false;
    }
    PdfSetStreamData(file.get(), program, true);
    // The subtype must match what was embedded: a bare CFF program for the subset, a complete
    // OpenType file otherwise.
    file->Dict()->PutName(QStringLiteral("Subtype"), tagged ? QStringLiteral("CIDFontType0C") : QStringLiteral("OpenType"));
  } else {
    const QByteArray program = FFont->CanSubset() ? FFont->Subset(glyphs) : FFont->FaceData();
    PdfSetStreamData(file.get(), program, true);
    // Length1 is the length of the font program before any stream filter, hence the size of the
    // raw bytes and not of the stored stream.
    file->Dict()->PutInt(QStringLiteral("Length1"), program.size());
  }
  // The descriptor's FontName and both BaseFont entries use this one string, so they cannot drift
  // apart.
  const QString name = tagged ? SubsetTag() + QLatin1Char('+') + base : base;

  auto desc = std::make_unique<TpdfDict>();
  desc->PutName(QStringLiteral("Type"), QStringLiteral("FontDescriptor"));
  desc->PutName(QStringLiteral("FontName"), name);
  // 32 marks a nonsymbolic font, 1 fixed pitch and 64 italic; an italic monospaced face gets 32 +
  // 1 + 64 = 97.
  desc->PutInt(QStringLiteral("Flags"), 32 + (FFont->FixedPitch() ? 1 : 0) + (FFont->IsItalic() ? 64 : 0));
  desc->Put(QStringLiteral("FontBBox"), TpdfArray::FromNumbers({double(Round(FFont->XMin() * scale)), double(Round(FFont->YMin() * scale)),
                                                                double(Round(FFont->XMax() * scale)), double(Round(FFont->YMax() * scale))}));
  desc->PutReal(QStringLiteral("ItalicAngle"), FFont->ItalicAngle());
  desc->PutInt(QStringLiteral("Ascent"), Round(FFont->Ascender() * scale));
  desc->PutInt(QStringLiteral("Descent"), Round(FFont->Descender() * scale));
  desc->PutInt(QStringLiteral("CapHeight"), Round(FFont->CapHeight() * scale));
  // An estimate from the weight alone; the stems are not measured.
  desc->PutInt(QStringLiteral("StemV"), FFont->IsBold() ? 140 : 80);
  desc->PutRef(cff ? QStringLiteral("FontFile3") : QStringLiteral("FontFile2"), FDocument->AddObject(std::move(file)), 0);

  auto w = std::make_unique<TpdfArray>();
  // Each run of consecutive glyph indexes becomes a start index and one array of widths: glyphs 5,
  // 6, 7 and 20 give 5 [w5 w6 w7] 20 [w20].
  for (size_t i = 0; i < glyphs.size();) {
    size_t j = i + 1;
    while (j < glyphs.size() && glyphs[j] == glyphs[j - 1] + 1) ++j;
    w->AddInt(glyphs[i]);
    auto widths = std::make_unique<TpdfArray>();
    for (size_t k = i; k < j; ++k) widths->AddInt(Round(FFont->Advance(glyphs[k]) * scale));
    w->Add(std::move(widths));
    i = j;
  }

  auto info = std::make_unique<TpdfDict>();
  info->Put(QStringLiteral("Registry"), TpdfString::FromAscii(QStringLiteral("Adobe")));
  info->Put(QStringLiteral("Ordering"), TpdfString::FromAscii(QStringLiteral("Identity")));
  info->PutInt(QStringLiteral("Supplement"), 0);

  auto cid = std::make_unique<TpdfDict>();
  cid->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  cid->PutName(QStringLiteral("Subtype"), cff ? QStringLiteral("CIDFontType0") : QStringLiteral("CIDFontType2"));
  cid->PutName(QStringLiteral("BaseFont"), name);
  cid->Put(QStringLiteral("CIDSystemInfo"), std::move(info));
  cid->PutRef(QStringLiteral("FontDescriptor"), FDocument->AddObject(std::move(desc)), 0);
  cid->PutInt(QStringLiteral("DW"), 1000);
  cid->Put(QStringLiteral("W"), std::move(w));
  // The codes in the text are the face's own glyph indexes, so the Identity map holds only while
  // the embedded program keeps that numbering. The entry belongs to CIDFontType2 fonts alone.
  if (!cff) cid->PutName(QStringLiteral("CIDToGIDMap"), QStringLiteral("Identity"));

  auto toUnicode = std::make_unique<TpdfStream>();
  PdfSetStreamData(toUnicode.get(), ToUnicodeCMap(), true);

  auto type0 = std::make_unique<TpdfDict>();
  type0->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  type0->PutName(QStringLiteral("Subtype"), QStringLiteral("Type0"));
  type0->PutName(QStringLiteral("BaseFont"), name);
  type0->PutName(QStringLiteral("Encoding"), QStringLiteral("Identity-H"));
  auto descendants = std::make_unique<TpdfArray>();
  descendants->Add(std::make_unique<TpdfRef>(FDocument->AddObject(std::move(cid)), 0));
  type0->Put(QStringLiteral("DescendantFonts"), std::move(descendants));
  type0->PutRef(QStringLiteral("ToUnicode"), FDocument->AddObject(std::move(toUnicode)), 0);
  // Done last, when the descendant font and the ToUnicode stream have their numbers; references
  // already in page content now reach the real font.
  FDocument->ReplaceObject(FNum, std::move(type0));
}

// ----------------------------------------------------------------------------- TpdfWriterFonts

TpdfWriterFonts::TpdfWriterFonts(TFvSystemFonts* ASystem) : FSystem(ASystem ? ASystem : &FvSystemFonts()) {}

// FFonts alone owns the fonts. The other maps hold plain pointers into it, so every font handed
// out ends with the set.
TpdfWriterFonts::~TpdfWriterFonts() = default;

TpdfWriterFont* TpdfWriterFonts::FromData(const QString& AKey, const QByteArray& AData, int AIndex)
{
  const QString key = AKey + QLatin1Char('#') + QString::number(AIndex);
  if (TpdfWriterFont* f = FByKey.value(key)) return f;
  // If reading the face or the embedding check throws, nothing has been stored yet, so no
  // half-made font stays in the cache.
  auto font = std::make_unique<TpdfWriterFont>(std::make_unique<TpdfTrueType>(AData, AIndex));
  TpdfWriterFont* p = font.get();
  FFonts.push_back(std::move(font));
  FByKey.insert(key, p);
  return p;
}

TpdfWriterFont* TpdfWriterFonts::FromFile(const QString& AFileName, int AIndex)
{
  const QString lower = AFileName.toLower();
  // This must be the same key that FromData builds from the lower-case name, otherwise the lookup
  // would miss and the file data would be fetched for a known font.
  if (TpdfWriterFont* f = FByKey.value(lower + QLatin1Char('#') + QString::number(AIndex))) return f;
  // Faces of one collection share the file's bytes.
  QByteArray data = FFileData.value(lower);
  if (data.isEmpty()) {
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
      throw EpdfError(FvFormat("Die Datei \"%s\" kann nicht gelesen werden: %s", {AFileName, file.errorString()}));
    data = file.readAll();
    if (file.error() != QFileDevice::NoError)
      throw EpdfError(FvFormat("Die Datei \"%s\" kann nicht gelesen werden: %s", {AFileName, file.errorString()}));
    // Stored before the font is built, so the bytes stay available for other faces even if this
    // one is refused.
    FFileData.insert(lower, data);
  }
  return FromData(lower, data, AIndex);
}

TpdfWriterFont* TpdfWriterFonts::System(const QString& AFamily, bool ABold, bool AItalic)
{
  TFvFontFace face;
  if (!FSystem->FindWithFallback(AFamily, ABold, AItalic, face))
    throw EpdfError(FvFormat("Keine Schrift für \"%s\" gefunden.", {AFamily}));
  return FromFile(face.FileName, face.Index);
}

TpdfWriterFont* TpdfWriterFonts::FamilyFont(const QString& AFamily, bool ABold, bool AItalic)
{
  // The suffixes are "#", "#b", "#i" and "#bi", which keeps the four styles of a family apart.
  const QString key = AFamily.toLower() + QLatin1String(ABold ? "#b" : "#") + QLatin1String(AItalic ? "i" : "");
  auto it = FByFamily.constFind(key);
  // A stored nullptr counts as a hit: a family that failed once is not searched for or opened
  // again.
  if (it != FByFamily.constEnd()) return it.value();
  TpdfWriterFont* font = nullptr;
  TFvFontFace face;
  if (FSystem->Find(AFamily, ABold, AItalic, face)) {
    try {
      font = FromFile(face.FileName, face.Index);
    } catch (const EpdfError&) {
      font = nullptr;  // unreadable or not embeddable: the next family is tried
    }
  }
  FByFamily.insert(key, font);
  return font;
}

TpdfWriterFont* TpdfWriterFonts::FallbackFor(TpdfWriterFont* ABase, uint32_t ACodePoint)
{
  // The reference stays valid during the search, since FamilyFont does not touch FFallbacks.
  auto& cache = FFallbacks[ABase];
  if (auto it = cache.find(ACodePoint); it != cache.end()) return it->second;
  TpdfWriterFont* found = nullptr;
  const TpdfTrueType* base = ABase->Font();
  // Bold and italic follow the base font, so a replaced character keeps the style of the text
  // around it.
  const bool bold = base->IsBold(), italic = base->IsItalic();
  QStringList families = TFvSystemFonts::FallbackFamilies(base->Family());
  families += TFvSystemFonts::CoverageFamilies();
  for (const QString& family : families) {
    TpdfWriterFont* f = FamilyFont(family, bold, italic);
    // ABase can turn up in its own fallback list, so it is skipped.
    if (f && f != ABase && f->HasChar(ACodePoint)) {
      found = f;
      break;
    }
  }
  // A failed search is stored too, so a character no font has costs one pass over the families per
  // base font.
  cache.emplace(ACodePoint, found);
  return found;
}

void TpdfWriterFonts::Finish()
{
  // Fonts without a reserved number return at once, so one that was loaded but not drawn with adds
  // no objects.
  for (const auto& f : FFonts) f->Finish();
}
