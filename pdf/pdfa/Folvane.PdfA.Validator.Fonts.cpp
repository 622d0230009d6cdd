// The validator's font rules: the font dictionaries themselves as the walk meets them, and,
// after all content is walked, every used font against its embedded program (embedding,
// Unicode, cmap subtables, CIDSet and CharSet of subsets, glyphs and their widths).
#include "pdf/pdfa/Folvane.PdfA.Validator.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/text/Folvane.Cff.h"
#include "pdf/text/Folvane.Content.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.GlyphNames.h"
#include "pdf/text/Folvane.TrueType.h"
#include "pdf/text/Folvane.Type1.h"
#include "platform/rtl/FvRtl.Format.h"

#include <algorithm>
#include <cmath>

namespace {

// Tests just for a plus sign in seventh place with at least one character after it, as in
// "ABCDEF+Arial"; the six characters before it are not examined.
bool IsSubsetName(const QString& AName) { return AName.size() > 7 && AName[6] == u'+'; }

// The embedded program of a font, as far as it could be built.
struct TFontPrograms {
  // TrueType outlines fill Sfnt alone, Type 1 and bare CFF data fill Program alone, and an
  // OpenType file with a CFF table fills both. Both stay null when the font has no file or its
  // data cannot be read.
  std::unique_ptr<TpdfTrueType> Sfnt;
  std::unique_ptr<TpdfFontProgram> Program;
  bool SfntCff = false;
  // Advance of a program glyph in thousandths of text space; -1 when unknown or unreadable.
  double Advance(int AGid) const
  {
    // Program must be set; callers test it first. The font matrix scales to text space, so an
    // advance of 1024 with a matrix entry of 1/2048 gives 500, the unit used by /Widths.
    try {
      const double advance = Program->Advance(AGid);
      return advance < 0 ? -1 : advance * Program->FontMatrix().A * 1000;
    } catch (const Exception&) {
      return -1;
    }
  }
  // The same from the sfnt's hmtx, whose entries may run past the data.
  double SfntAdvance(int AGid) const
  {
    try {
      return Sfnt->Advance1000(AGid);
    } catch (const Exception&) {
      return -1;
    }
  }
};

TFontPrograms BuildPrograms(TpdfDocument& ADoc, TpdfFont& AFont)
{
  TFontPrograms result;
  TpdfStream* file = AFont.FontFile();
  if (!file) return result;
  try {
    const QByteArray data = ADoc.StreamData(file);
    switch (AFont.FontFileKind()) {
    case ffType1:
      result.Program = std::make_unique<TpdfType1Program>(
          data, static_cast<int>(PdfResolveNumber(ADoc, file->Dict()->Get(u"Length1"), 0)));
      break;
    case ffTrueType:
    case ffOpenType:
      result.Sfnt = std::make_unique<TpdfTrueType>(data, 0);
      if (result.Sfnt->HasTable(QStringLiteral("CFF "))) {
        // Set before the CFF table is parsed. If parsing throws, the sfnt remains with this flag
        // set and Program null, so the font is still not taken for one with TrueType outlines.
        result.SfntCff = true;
        result.Program = std::make_unique<TpdfCffProgram>(result.Sfnt->TableData(QStringLiteral("CFF ")));
      }
      break;
    case ffCFF:
    case ffCIDCFF:
      result.Program = std::make_unique<TpdfCffProgram>(data);
      break;
    case ffNone:
      break;
    }
  } catch (const Exception&) {
    // A program that cannot be read counts as absent; the glyph checks judge that.
  }
  return result;
}

}  // namespace

// Lists the platform and encoding pairs of the cmap header, packed as platform * 65536 + encoding:
// the pair 3, 1 becomes 196609. The subtables themselves are not opened, and duplicates stay in
// the list because CheckFontUse also goes by the count.
std::vector<uint32_t> CmapEncodings(const TpdfTrueType& AFont)
{
  std::vector<uint32_t> result;
  const QByteArray cmap = AFont.TableData(QStringLiteral("cmap"));
  if (cmap.size() <= 3) return result;
  auto u16 = [&](qsizetype APos) { return (uint32_t(uchar(cmap[APos])) << 8) | uchar(cmap[APos + 1]); };
  const uint32_t count = u16(2);
  for (uint32_t i = 0; i < count; ++i) {
    // The header takes 4 bytes and each record 8, of which the first 4 are read. Record 1 starts
    // at byte 12 and needs 16 bytes of table; if the data ends sooner, the records before it are
    // kept.
    const qsizetype at = 4 + 8 * qsizetype(i);
    if (cmap.size() < 8 * qsizetype(i) + 8 || at + 4 > cmap.size()) break;
    result.push_back(u16(at) * 65536 + u16(at + 2));
  }
  return result;
}

// The width a glyph procedure declares is the first operand of d0 or d1, which has to be its first
// operator. Every failure gives -1, which makes CheckFontUse skip the comparison.
double Type3GlyphWidth(TpdfDocument& ADoc, TpdfDict* AFont, const QString& AGlyph)
{
  try {
    TpdfDict* procs = AFont ? PdfResolveDict(ADoc, AFont->Get(u"CharProcs")) : nullptr;
    if (!procs || AGlyph.isEmpty()) return -1;
    TpdfStream* proc = PdfResolveStream(ADoc, procs->Get(AGlyph));
    if (!proc) return -1;
    TpdfContentParser parser(ADoc.StreamData(proc));
    if (!parser.Next()) return -1;
    if (parser.Operator() != "d0" && parser.Operator() != "d1") return -1;
    auto* width = PdfAs<TpdfNumber>(parser.Operand(0));
    return width ? width->Value() : -1;
  } catch (const Exception&) {
    return -1;
  }
}

// With /FirstChar 32, code 65 reads entry 33. Codes outside the array and entries that are not
// numbers give -1.
double WidthsEntry(TpdfDocument& ADoc, TpdfDict* AFont, uint32_t ACode)
{
  if (!AFont) return -1;
  const int64_t first = std::llround(PdfResolveNumber(ADoc, AFont->Get(u"FirstChar"), 0));
  TpdfArray* widths = PdfResolveArray(ADoc, AFont->Get(u"Widths"));
  // The 64-bit signed arithmetic keeps a code below /FirstChar from wrapping round to a large
  // index.
  if (!widths || int64_t(ACode) < first || int64_t(ACode) - first >= widths->Count()) return -1;
  auto* value = PdfAs<TpdfNumber>(ADoc.Resolve(widths->GetItem(int32_t(int64_t(ACode) - first))));
  return value ? value->Value() : -1;
}

// FFontCache is an owning pointer, and destroying it needs the complete TpdfFontCache type, which
// is known here.
TValidator::~TValidator() = default;

// Finds or creates the usage record of a font dictionary. FFontIndex stores positions rather than
// addresses, so it stays right while FFonts grows, and the fonts keep the order in which they were
// first met.
TFontUse& TValidator::FontUseOf(TpdfDict* AFont)
{
  const auto found = FFontIndex.find(AFont);
  if (found != FFontIndex.end()) return FFonts[found->second].second;
  // The size is taken before the append, which makes it the position of the new entry; swapping
  // the two lines would shift every index by one.
  FFontIndex.emplace(AFont, FFonts.size());
  FFonts.emplace_back(AFont, TFontUse());
  return FFonts.back().second;
}

TpdfFont* TValidator::FontOf(TpdfDict* AFont)
{
  if (!FFontCache) FFontCache = std::make_unique<TpdfFontCache>(&FDoc);
  return FFontCache->Get(AFont);
}

// Notes which codes a string shows in a font, for CheckFontUses to judge later. Render mode 3
// draws nothing, so its codes are kept but marked as not visible.
void TValidator::RecordCodes(TpdfDict* AFont, const QByteArray& ABytes, int32_t ARenderMode)
{
  if (!AFont) return;
  TFontUse& use = FontUseOf(AFont);
  const bool visible = ARenderMode != 3;
  // Set before the font is built and whatever the string holds, so even an empty string in a
  // visible mode makes the font count as shown.
  if (visible) use.Rendered = true;
  TpdfFont* font = FontOf(AFont);
  if (!font) return;
  for (const TpdfCharCode& code : font->ReadCodes(ABytes)) {
    // The flag can only rise: a code first met in mode 3 and later in mode 0 becomes visible, and
    // one already visible stays so.
    auto [it, added] = use.Codes.emplace(code.Code, visible);
    if (!added && visible) it->second = true;
  }
}

// Judges the dictionary alone, without reading the font program. FChecked lets each dictionary
// through once, which also ends the recursion if a descendant leads back to a font already seen.
void TValidator::CheckFontDict(TpdfDict* AFont)
{
  if (!AFont || !FChecked.insert(AFont).second) return;
  if (PdfResolveName(FDoc, AFont->Get(u"Type"), QString()) != u"Font")
    AddIssue(65, QStringLiteral("Schriftverzeichnis ohne /Type /Font."));
  const QString subtype = PdfResolveName(FDoc, AFont->Get(u"Subtype"), QString());
  static const QString kSubtypes[] = {QStringLiteral("Type1"),    QStringLiteral("MMType1"),
                                      QStringLiteral("TrueType"), QStringLiteral("Type3"),
                                      QStringLiteral("Type0"),    QStringLiteral("CIDFontType0"),
                                      QStringLiteral("CIDFontType2")};
  if (!InArray(kSubtypes, 6, subtype)) AddIssue(66, QStringLiteral("Unbekannte Schriftart: ") + subtype);
  const QString baseFont = PdfResolveName(FDoc, AFont->Get(u"BaseFont"), QString());
  if (subtype != u"Type3" && baseFont.isEmpty()) AddIssue(67, QStringLiteral("Schrift ohne /BaseFont."));
  TpdfDict* descriptor = AsDict(AFont->Get(u"FontDescriptor"));
  if (subtype == u"Type1" || subtype == u"MMType1" || subtype == u"TrueType" || subtype == u"Type3") {
    const bool program = descriptor && (descriptor->Has(u"FontFile") || descriptor->Has(u"FontFile2") ||
                                        descriptor->Has(u"FontFile3"));
    // One of the standard 14 fonts may leave out its widths and character range, but only while it
    // has no embedded program.
    if (PdfStd14Index(PdfStripSubsetPrefix(baseFont)) < 0 || program) {
      if (!AFont->Has(u"FirstChar")) AddIssue(68, QStringLiteral("Schrift ohne /FirstChar."));
      if (!AFont->Has(u"LastChar")) AddIssue(69, QStringLiteral("Schrift ohne /LastChar."));
      // The defaults 0 and -1 make the expected length 0 when both keys are missing. A range from
      // 32 to 126 asks for 95 widths.
      const int64_t first = std::llround(PdfResolveNumber(FDoc, AFont->Get(u"FirstChar"), 0));
      const int64_t last = std::llround(PdfResolveNumber(FDoc, AFont->Get(u"LastChar"), -1));
      TpdfArray* widths = PdfResolveArray(FDoc, AFont->Get(u"Widths"));
      if (!widths || widths->Count() != last - first + 1)
        AddIssue(70, QStringLiteral("Schrift: /Widths fehlt oder hat falsche Länge."));
    }
  }
  if (subtype == u"Type0") {
    TpdfArray* descendants = PdfResolveArray(FDoc, AFont->Get(u"DescendantFonts"));
    TpdfDict* descendant = descendants && descendants->Count() > 0 ? AsDict(descendants->GetItem(0)) : nullptr;
    TpdfObject* encoding = FDoc.Resolve(AFont->Get(u"Encoding"));
    const QString encodingName = PdfAs<TpdfName>(encoding) ? PdfAs<TpdfName>(encoding)->Value() : QString();
    // The two identity CMaps work with any character collection, so there is nothing to compare
    // for them.
    if (descendant && encodingName != u"Identity-H" && encodingName != u"Identity-V") {
      if (auto* cmap = PdfAs<TpdfStream>(encoding)) {
        TpdfDict* own = AsDict(cmap->Dict()->Get(u"CIDSystemInfo"));
        TpdfDict* other = AsDict(descendant->Get(u"CIDSystemInfo"));
        if (own && other) {
          // Compares raw string bytes. A missing or non-string entry counts as empty, so a key
          // that is missing on both sides is no difference.
          auto text = [&](TpdfDict* AInfo, const char16_t* AKey) {
            auto* value = PdfAs<TpdfString>(FDoc.Resolve(AInfo->Get(AKey)));
            return value ? value->Bytes() : QByteArray();
          };
          if (text(own, u"Registry") != text(other, u"Registry") || text(own, u"Ordering") != text(other, u"Ordering"))
            AddIssue(72, QStringLiteral("CIDSystemInfo von CIDFont und CMap verschieden."));
        }
      } else if (PdfAs<TpdfName>(encoding) && (FPart == 1 || FRuleCol == 5)) {
        AddIssue(74, QStringLiteral("CMap nicht eingebettet: ") + encodingName);
      }
    }
    // The descriptor of a composite font belongs to its descendant, so the descendant goes through
    // this same method and the checks below are left to it.
    if (descendant) CheckFontDict(descendant);
    return;
  }
  if (!descriptor) return;
  if (TpdfStream* file3 = PdfResolveStream(FDoc, descriptor->Get(u"FontFile3"))) {
    const QString kind = PdfResolveName(FDoc, file3->Dict()->Get(u"Subtype"), QString());
    // OpenType programs are admitted from part 2 on; the two bare CFF kinds are fine in every
    // part.
    if (kind != u"Type1C" && kind != u"CIDFontType0C" && (kind != u"OpenType" || FPart == 1))
      AddIssue(71, QStringLiteral("FontFile3 mit unzulässigem /Subtype: ") + kind);
  }
  if (subtype == u"CIDFontType2" && !AFont->Has(u"CIDToGIDMap") && (descriptor->Has(u"FontFile2") || FPart == 1))
    AddIssue(73, QStringLiteral("CIDFontType2 ohne /CIDToGIDMap."));
  if (subtype == u"TrueType") {
    const int64_t flags = std::llround(PdfResolveNumber(FDoc, descriptor->Get(u"Flags"), 0));
    if (flags & 4) {
      if (AFont->Has(u"Encoding")) AddIssue(81, QStringLiteral("Symbolische TrueType-Schrift mit /Encoding."));
    } else {
      TpdfObject* encoding = FDoc.Resolve(AFont->Get(u"Encoding"));
      TpdfDict* encodingDict = PdfAs<TpdfDict>(encoding);
      // The encoding may be a name or a dictionary with /BaseEncoding. Anything else, a missing
      // entry included, leaves the name empty and so raises the issue. Part 1 also refuses
      // /Differences.
      const QString name = PdfAs<TpdfName>(encoding) ? PdfAs<TpdfName>(encoding)->Value()
                           : encodingDict ? PdfResolveName(FDoc, encodingDict->Get(u"BaseEncoding"), QString())
                                          : QString();
      if ((name != u"MacRomanEncoding" && name != u"WinAnsiEncoding") ||
          (FPart == 1 && encodingDict && encodingDict->Has(u"Differences")))
        AddIssue(80, QStringLiteral("Nicht-symbolische TrueType-Schrift ohne MacRoman- oder WinAnsi-Kodierung."));
    }
  }
}

// Has to run after RecordCodes has seen all content, since it judges what was collected there.
// Form fonts that no content used enter with no codes, so for them the embedding check matters
// while the loops over codes find nothing.
void TValidator::CheckFontUses()
{
  // The form's default fonts draw field values whenever an appearance is made: they count as
  // shown fonts.
  TpdfDict* catalog = FDoc.Catalog();
  TpdfDict* form = catalog ? PdfResolveDict(FDoc, catalog->Get(u"AcroForm")) : nullptr;
  TpdfDict* dr = form ? PdfResolveDict(FDoc, form->Get(u"DR")) : nullptr;
  if (TpdfDict* fonts = dr ? PdfResolveDict(FDoc, dr->Get(u"Font")) : nullptr)
    for (int32_t i = 0; i < fonts->Count(); ++i)
      if (TpdfDict* font = PdfResolveDict(FDoc, fonts->GetValueAt(i)))
        FontUseOf(font).Rendered = true;
  // CheckFontUse must not call FontUseOf: a new entry would change FFonts while this loop runs
  // over it.
  for (auto& [font, use] : FFonts) CheckFontUse(font, use);
}

// Type 3 fonts are settled first because they have no font program. For the rest the order is
// embedding, Unicode values, rules for the program as a whole, then each visible glyph with its
// width.
void TValidator::CheckFontUse(TpdfDict* AFont, const TFontUse& AUse)
{
  TpdfFont* font = FontOf(AFont);
  if (!font) return;
  const QString& name = font->BaseFont();
  if (PdfResolveName(FDoc, AFont->Get(u"Subtype"), QString()) == u"Type3") {
    for (const auto& [code, visible] : AUse.Codes) {
      if (!visible) continue;
      // Both widths are in glyph space and can be compared directly. If either is unknown nothing
      // is reported, and a difference of up to 1 is tolerated.
      const double gw = Type3GlyphWidth(FDoc, AFont, font->GlyphName(code));
      const double dw = WidthsEntry(FDoc, AFont, code);
      if (gw >= 0 && dw >= 0 && std::fabs(dw - gw) > 1)
        AddIssue(79, FvFormat("Type3-Schrift: Breite %g im Verzeichnis, %g in der Glyphenprozedur.", {dw, gw}));
    }
    if (FPart == 1 && FLevel == u'A' && !AUse.Codes.empty() && !AFont->Has(u"ToUnicode"))
      AddIssue(84, QStringLiteral("Type3-Schrift ohne /ToUnicode."));
    return;
  }
  // A font used just for invisible text may lack a program; it goes on to the Unicode checks and
  // leaves after them.
  if (AUse.Rendered && !font->FontFile()) {
    AddIssue(75, FvFormat("Schrift \"%s\" ist nicht eingebettet.", {name}));
    return;
  }
  const bool type0 = font->Kind() == fkType0;
  const bool levelAU = FLevel == u'A' || FLevel == u'U';
  // Invisible codes are judged here as well, since hidden text can still be searched and copied.
  // The glyph loop further down skips them.
  for (const auto& [code, visible] : AUse.Codes) {
    QString text = font->UnicodeStrict(code);
    // A simple font without a mapping is given the value U+0000, so it is reported under rule 85,
    // while a composite font keeps the empty text and falls under rule 84.
    if (text.isEmpty() && !type0) text = QString(QChar(0));
    if (levelAU && text.isEmpty())
      AddIssue(84, FvFormat("Schrift \"%s\": Zeichen ohne Unicode-Zuordnung.", {name}));
    else if ((levelAU || FPart == 4) &&
             (text.contains(QChar(0)) || text.contains(QChar(0xFEFF)) || text.contains(QChar(0xFFFE))))
      AddIssue(85, FvFormat("Schrift \"%s\": Unicode-Wert 0, FEFF oder FFFE.", {name}));
  }
  if (!font->FontFile()) return;
  const TFontPrograms programs = BuildPrograms(FDoc, *font);
  TpdfTrueType* sfnt = programs.Sfnt.get();
  const bool ttOutlines = sfnt && !programs.SfntCff;
  TpdfDict* descriptor = font->Descriptor();
  const int64_t flags = descriptor ? std::llround(PdfResolveNumber(FDoc, descriptor->Get(u"Flags"), 0)) : 0;
  if (ttOutlines && PdfResolveName(FDoc, AFont->Get(u"Subtype"), QString()) == u"TrueType") {
    const std::vector<uint32_t> encodings = CmapEncodings(*sfnt);
    auto has = [&](uint32_t APlatform, uint32_t AEncoding) {
      return std::find(encodings.begin(), encodings.end(), APlatform * 65536 + AEncoding) != encodings.end();
    };
    const size_t n = encodings.size();
    if (flags & 4) {
      // Part 1 wants exactly one subtable. Parts 2 and 3 accept one, or several if 3, 0 is among
      // them. Part 4 asks for 3, 0 or 1, 0 whatever the count.
      const bool fault = (FPart == 1 && n != 1) || ((FPart == 2 || FPart == 3) && n != 1 && !has(3, 0));
      if (fault || (FPart == 4 && !has(3, 0) && !has(1, 0)))
        AddIssue(82, QStringLiteral("Symbolische TrueType-Schrift: cmap-Tabelle unzulässig."));
    } else {
      // In parts 2 and 3 a lone 3, 0 subtable is not enough: with 1, 0 beside it the count is 2
      // and the font passes. Part 4 wants 3, 1 or 1, 0.
      const bool fault = (FPart == 2 || FPart == 3) && ((has(3, 0) && n <= 1) || n == 0);
      if (fault || (FPart == 4 && !has(3, 1) && !has(1, 0)))
        AddIssue(83, QStringLiteral("Nicht-symbolische TrueType-Schrift ohne passende cmap."));
    }
  }
  const QString baseFont = PdfResolveName(FDoc, AFont->Get(u"BaseFont"), QString());
  if (type0 && descriptor && FPart <= 3 && IsSubsetName(baseFont)) {
    TpdfStream* cidSet = PdfResolveStream(FDoc, descriptor->Get(u"CIDSet"));
    if (!cidSet) {
      // A missing /CIDSet matters in part 1 only; one that is present is checked in parts 2 and 3
      // too.
      if (FPart == 1) AddIssue(78, QStringLiteral("CID-Teilmenge ohne /CIDSet."));
    } else if (sfnt && font->CidToGidIdentity()) {
      const QByteArray bits = DecodedData(cidSet);
      // Starts at 1, so CID 0 need not be listed. Bits run from the high end of each byte: CID 10
      // is in byte 1 under the mask 128 >> 2, which is 32. A set that ends too early counts as
      // lacking the rest.
      for (int cid = 1; cid < sfnt->NumGlyphs(); ++cid) {
        const qsizetype at = cid / 8;
        if (at < bits.size() && (uchar(bits[at]) & (128 >> (cid % 8))) != 0) continue;
        AddIssue(78, QStringLiteral("CIDSet nennt nicht alle CIDs des Schriftprogramms."));
        break;
      }
    }
  }
  if (font->Kind() == fkType1 && descriptor && (FPart == 1 || FRuleCol == 5) && IsSubsetName(baseFont) &&
      !descriptor->Has(u"CharSet"))
    AddIssue(77, QStringLiteral("Type1-Teilmenge ohne /CharSet."));
  // From here on the subtable that is present decides how codes are looked up, not the /Flags used
  // above.
  const bool symbolic30 = ttOutlines && sfnt->HasCmap(3, 0);
  for (const auto& [code, visible] : AUse.Codes) {
    if (!visible) continue;
    int gid = -1;
    QString glyphName;
    double advance = -1;
    bool found = false;
    if (type0 && sfnt) {
      const uint32_t cid = font->Cid(code);
      // CFF outlines are found by CID in the CFF program, TrueType outlines through the font's own
      // CID mapping. If the CFF table could not be read the glyph is -1 and counts as missing.
      gid = programs.SfntCff ? (programs.Program ? programs.Program->GidByCid(int(cid)) : -1) : int(font->Gid(cid));
      found = gid > 0 && gid < sfnt->NumGlyphs();
      if (found) advance = ttOutlines ? programs.SfntAdvance(gid) : programs.Program ? programs.Advance(gid) : -1;
    } else if (type0) {
      if (programs.Program) {
        gid = programs.Program->GidByCid(int(font->Cid(code)));
        found = gid > 0;
        if (found) advance = programs.Advance(gid);
      }
    } else if (!ttOutlines) {
      if (!programs.Program) continue;
      glyphName = font->GlyphName(code);
      if (!glyphName.isEmpty()) gid = programs.Program->GidByName(glyphName);
      // The program's built-in encoding is asked only if the name led nowhere and the font has no
      // encoding of its own that would overrule it.
      if (gid < 0 && !font->HasEncoding()) gid = programs.Program->GidByCode(int(code));
      found = gid > 0 && glyphName != u".notdef";
      if (found) advance = programs.Advance(gid);
    } else {
      uint16_t glyph = 0;
      if (symbolic30) {
        // Symbol fonts often place their codes in a private range, so code 0x41 is tried as 0x41,
        // 0xF041, 0xF141 and 0xF241 until one gives a glyph other than 0.
        for (uint32_t offset : {0u, 0xF000u, 0xF100u, 0xF200u})
          if (sfnt->CmapLookup(3, 0, int(code + offset), glyph) && glyph != 0) break;
      } else {
        glyphName = font->GlyphName(code);
        const QString text = PdfGlyphNameToUnicode(glyphName);
        // The glyph name leads through its Unicode value to the 3, 1 subtable; just its first
        // UTF-16 unit is used. If that gives no glyph, the raw code is tried in 1, 0.
        if (!text.isEmpty()) sfnt->CmapLookup(3, 1, text[0].unicode(), glyph);
        if (glyph == 0) sfnt->CmapLookup(1, 0, int(code), glyph);
      }
      gid = glyph;
      found = gid > 0 && gid < sfnt->NumGlyphs();
      if (found) advance = programs.SfntAdvance(gid);
    }
    const double width = font->Width(code);
    if (found) {
      // A width of 500 against an advance of 501 passes, against 502 it is reported. An advance of
      // -1 is unknown and not compared.
      if (advance >= 0 && std::fabs(width - advance) > 1)
        AddIssue(79, FvFormat("Schrift \"%s\": Breite %g im Verzeichnis, %g im Schriftprogramm.", {name, width, advance}));
      continue;
    }
    AddIssue(76, FvFormat("Schrift \"%s\": Glyphe fehlt im Schriftprogramm.", {name}));
    // A composite font, a code without a name and the name .notdef itself all end at glyph 0, so
    // the reference to .notdef is reported besides the missing glyph.
    if (type0 || glyphName.isEmpty() || glyphName == u".notdef")
      AddIssue(86, FvFormat("Schrift \"%s\": Verweis auf .notdef.", {name}));
    if (ttOutlines && sfnt->NumGlyphs() > 0) {
      // What gets drawn for a missing glyph is glyph 0, so the declared width is held against the
      // advance of that glyph instead.
      const double notdef = programs.SfntAdvance(0);
      if (notdef >= 0 && std::fabs(width - notdef) > 1)
        AddIssue(79, FvFormat("Schrift \"%s\": Breite %g im Verzeichnis, .notdef %g.", {name, width, notdef}));
    }
  }
}
