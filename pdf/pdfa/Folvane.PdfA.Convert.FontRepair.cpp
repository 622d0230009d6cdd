// Repairs of fonts that carry a program (widths, encodings, Unicode maps, CharSet and CIDSet),
// of Type 3 and composite fonts, and the glyph look-up the detection of codes without glyph
// shares with them.
#include "pdf/pdfa/Folvane.PdfA.Convert.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/pdfa/Folvane.PdfA.Validator.h"
#include "pdf/text/Folvane.Cff.h"
#include "pdf/text/Folvane.Font.h"
#include "pdf/text/Folvane.GlyphNames.h"
#include "pdf/text/Folvane.TrueType.h"
#include "pdf/text/Folvane.Type1.h"

#include <cmath>

namespace {

// Gives null for a missing entry as well as for one of another type, so callers need a single
// test.
TpdfDict* DictOf(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  return o != nullptr ? o->As<TpdfDict>() : nullptr;
}

// A subset tag is six characters and a plus sign, and at least one character must follow:
// "ABCDEF+X" passes, "ABCDEF+" does not. That the six are capital letters is not checked.
bool IsSubsetName(const QString& AName) { return AName.size() > 7 && AName[6] == u'+'; }

// PDF/A forbids U+0000, U+FEFF and U+FFFE as Unicode values of a character. Empty text counts as
// broken too, which RepairType0Font has to tell apart.
bool IsBroken(const QString& AText)
{
  return AText.isEmpty() || AText.contains(QChar(0)) || AText.contains(QChar(0xFEFF)) || AText.contains(QChar(0xFFFE));
}

// Strips the same three characters that IsBroken looks for, so a cleaned text can only still be
// broken by being empty. Callers therefore test just for that.
QString Cleaned(QString AText)
{
  AText.remove(QChar(0));
  AText.remove(QChar(0xFEFF));
  AText.remove(QChar(0xFFFE));
  return AText;
}

// Scales an advance from glyph space to thousandths of an em, the unit of /Widths: with a matrix
// scale of 1/2048 an advance of 1024 becomes 500. The result -1 means unknown, and callers then
// keep the document's width.
double ProgramAdvance(TpdfFontProgram* AProgram, int AGlyph)
{
  try {
    const double advance = AProgram->Advance(AGlyph);
    return advance < 0 ? -1 : advance * AProgram->FontMatrix().A * 1000;
  } catch (const Exception&) {
    return -1;
  }
}

double SfntAdvance(TpdfTrueType* ATrueType, int AGlyph)
{
  try {
    return ATrueType->Advance1000(AGlyph);
  } catch (const Exception&) {
    return -1;
  }
}

const QString kUnicodeNote = QStringLiteral("Unicode-Zuordnung (/ToUnicode) für Schriften ergänzt.");
const QString kWidthsNote = QStringLiteral("Zeichenbreiten an die eingebetteten Schriftprogramme angepasst.");

}  // namespace

// Leaves one of four states: only ATrueType for TrueType outlines, both for an OpenType file with
// CFF outlines, only AProgram for Type 1 and bare CFF, and neither when there is no program or it
// cannot be read. PdfGlyphOfCode picks its path by these states.
void PdfLoadFontProgram(TpdfDocument& ADocument, TpdfFont& AFont, std::unique_ptr<TpdfTrueType>& ATrueType,
                        std::unique_ptr<TpdfFontProgram>& AProgram)
{
  // Cleared before the first return, so a font without a program cannot leave the caller with
  // objects of an earlier one.
  ATrueType.reset();
  AProgram.reset();
  TpdfStream* file = AFont.FontFile();
  if (file == nullptr) return;
  try {
    const QByteArray data = ADocument.StreamData(file);
    switch (AFont.FontFileKind()) {
    case ffType1: {
      TpdfObject* length1 = ADocument.Resolve(file->Dict()->Get(u"Length1"));
      // Length1 is the size of the clear-text part of a Type 1 program; a missing or non-numeric
      // entry is passed on as 0.
      const int n = length1 != nullptr && length1->As<TpdfNumber>() != nullptr ? int(length1->As<TpdfNumber>()->Value()) : 0;
      AProgram = std::make_unique<TpdfType1Program>(data, n);
      break;
    }
    case ffTrueType:
    case ffOpenType:
      ATrueType = std::make_unique<TpdfTrueType>(data, 0);
      if (ATrueType->IsCFF()) AProgram = std::make_unique<TpdfCffProgram>(ATrueType->TableData(QStringLiteral("CFF ")));
      break;
    case ffCFF:
    case ffCIDCFF:
      AProgram = std::make_unique<TpdfCffProgram>(data);
      break;
    case ffNone:
      break;
    }
  } catch (const Exception&) {
    // The CFF table may fail after the sfnt wrapper has been accepted. Dropping both keeps callers
    // from working with a wrapper whose outlines are missing.
    ATrueType.reset();
    AProgram.reset();
  }
}

// Follows a character code to its glyph in the loaded program. Glyph 0 is .notdef and counts as no
// glyph, so the result is either positive or -1. AAdvance can stay -1 although a glyph was found,
// when the program yields no usable width.
int PdfGlyphOfCode(TpdfFont& AFont, TpdfTrueType* ATrueType, TpdfFontProgram* AProgram, uint32_t ACode, double& AAdvance)
{
  AAdvance = -1;
  if (AFont.Kind() == fkType0) {
    const uint32_t cid = AFont.Cid(ACode);
    if (ATrueType != nullptr) {
      int glyph = -1;
      // TrueType outlines are reached through the font's CID-to-glyph mapping, CFF outlines
      // through the program's own table of CIDs.
      if (!ATrueType->IsCFF())
        glyph = int(AFont.Gid(cid));
      else if (AProgram != nullptr)
        glyph = AProgram->GidByCid(int(cid));
      if (glyph <= 0 || glyph >= ATrueType->NumGlyphs()) return -1;
      AAdvance = !ATrueType->IsCFF() ? SfntAdvance(ATrueType, glyph) : ProgramAdvance(AProgram, glyph);
      return glyph;
    }
    if (AProgram == nullptr) return -1;
    const int glyph = AProgram->GidByCid(int(cid));
    if (glyph <= 0) return -1;
    AAdvance = ProgramAdvance(AProgram, glyph);
    return glyph;
  }
  if (ATrueType != nullptr && !ATrueType->IsCFF()) {
    uint16_t glyph = 0;
    // A (3,0) cmap may hold the codes as they are or shifted into a private range. Code 0x41 is
    // tried as 0x0041, 0xF041, 0xF141 and 0xF241, and the first glyph other than 0 wins.
    if (ATrueType->HasCmap(3, 0)) {
      for (const uint32_t offset : {0u, 0xF000u, 0xF100u, 0xF200u})
        if (ATrueType->CmapLookup(3, 0, int(ACode + offset), glyph) && glyph != 0) break;
    } else {
      // Without a (3,0) cmap the encoding's glyph name is turned into Unicode for the (3,1) cmap.
      // Only if that gives nothing is the raw code looked up in the (1,0) cmap.
      const QString text = PdfGlyphNameToUnicode(AFont.GlyphName(ACode));
      if (!text.isEmpty()) ATrueType->CmapLookup(3, 1, text[0].unicode(), glyph);
      if (glyph == 0) ATrueType->CmapLookup(1, 0, int(ACode), glyph);
    }
    if (glyph == 0 || glyph >= ATrueType->NumGlyphs()) return -1;
    AAdvance = SfntAdvance(ATrueType, glyph);
    return glyph;
  }
  if (AProgram != nullptr) {
    const QString name = AFont.GlyphName(ACode);
    int glyph = name.isEmpty() ? -1 : AProgram->GidByName(name);
    // The program's built-in encoding counts only when the font dictionary sets none; otherwise a
    // name the program lacks is a missing glyph and must not be hidden by a look-up by code.
    if (glyph < 0 && !AFont.HasEncoding()) glyph = AProgram->GidByCode(int(ACode));
    if (glyph <= 0 || name == u".notdef") return -1;
    AAdvance = ProgramAdvance(AProgram, glyph);
    return glyph;
  }
  return -1;
}

// The steps depend on their order: the encoding is settled first because it decides which glyph a
// code selects, and widths and Unicode values are then checked against the changed dictionary. An
// unreadable program ends the repair with a note.
void TConverter::RepairEmbeddedFont(TpdfDict* AFont)
{
  TpdfFont font(&FDoc, AFont);
  TpdfDict* descriptor = font.Descriptor();
  if (font.FontFile() == nullptr || descriptor == nullptr) return;
  // CharSet is optional in parts 2 and 3 but must be complete if present, so removing it meets the
  // rule without listing glyphs. It happens before the program is loaded and thus also for one
  // that cannot be read.
  if (FPart == 2 || FPart == 3) descriptor->Remove(u"CharSet");
  std::unique_ptr<TpdfTrueType> tt;
  std::unique_ptr<TpdfFontProgram> prog;
  PdfLoadFontProgram(FDoc, font, tt, prog);
  if (!tt && !prog) {
    Note(QStringLiteral("Eingebettete Schrift \"") + font.BaseFont() + QStringLiteral("\" nicht lesbar."));
    return;
  }
  const QString baseFont = AFont->NameValue(u"BaseFont");
  // Part 1 demands a CharSet for Type 1 subsets. It is rebuilt from the program's own glyph names,
  // in the form "/A/B/space"; the loop starts at 1 because glyph 0 is .notdef.
  if (FPart == 1 && font.Kind() == fkType1 && prog && IsSubsetName(baseFont)) {
    QByteArray charSet;
    for (int g = 1; g < prog->GlyphCount(); ++g) {
      const QString name = prog->GlyphName(g);
      if (!name.isEmpty() && name != u".notdef") charSet += '/' + name.toLatin1();
    }
    if (!charSet.isEmpty()) descriptor->Put(QStringLiteral("CharSet"), std::make_unique<TpdfString>(charSet));
  }
  if (AFont->NameValue(u"Subtype") == u"TrueType" && tt && !tt->IsCFF()) {
    TpdfObject* encoding = FDoc.Resolve(AFont->Get(u"Encoding"));
    TpdfDict* encodingDict = encoding != nullptr ? encoding->As<TpdfDict>() : nullptr;
    // The encoding may be a plain name or a dictionary with a BaseEncoding; both are reduced to
    // one name, empty if neither is given.
    const QString e = encoding != nullptr && encoding->As<TpdfName>() != nullptr ? encoding->As<TpdfName>()->Value()
                      : encodingDict != nullptr ? encodingDict->NameValue(u"BaseEncoding")
                                                : QString();
    const bool standard = e == u"WinAnsiEncoding" || e == u"MacRomanEncoding";
    // Flag 4 marks a symbolic font, which may carry no Encoding when it is TrueType. Either the
    // flag gives way or the encoding does.
    if (font.Flags() & 4) {
      if (AFont->Has(u"Encoding")) {
        // With a standard encoding and a (3,1) cmap the font can work as nonsymbolic, so flag 4 is
        // swapped for 32: flags 6 become 34. In part 1 an encoding with Differences does not
        // qualify and is removed instead.
        if (standard && tt->HasCmap(3, 1) && !(FPart == 1 && encodingDict != nullptr && encodingDict->Has(u"Differences")))
          descriptor->PutInt(QStringLiteral("Flags"), (font.Flags() & ~4) | 32);
        else
          AFont->Remove(u"Encoding");
      }
    } else if (!standard) {
      // Only the base is set in an existing dictionary, so its Differences stay in force.
      if (encodingDict != nullptr)
        encodingDict->PutName(QStringLiteral("BaseEncoding"), QStringLiteral("WinAnsiEncoding"));
      else
        AFont->PutName(QStringLiteral("Encoding"), QStringLiteral("WinAnsiEncoding"));
    }
  }
  if (TpdfObject* widthsObj = FDoc.Resolve(AFont->Get(u"Widths"))) {
    TpdfArray* widths = widthsObj->As<TpdfArray>();
    const int64_t first = std::llround(AFont->NumberValue(u"FirstChar", 0));
    const int64_t last = AFont->Has(u"LastChar") ? std::llround(AFont->NumberValue(u"LastChar", -1)) : -1;
    // A missing LastChar reads as -1 and so skips the check for a FirstChar of 0 or more. The
    // upper bound keeps a damaged range from producing a huge array.
    if (widths != nullptr && last >= first && last - first < 65536) {
      // Built anew because the encoding and flags may have changed since the first TpdfFont was
      // made.
      TpdfFont fresh(&FDoc, AFont);
      // An array of the wrong length is rewritten even if every width fits: codes 32 to 126 need
      // exactly 95 entries.
      bool changed = widths->Count() != last - first + 1;
      auto values = std::make_unique<TpdfArray>();
      for (int64_t code = first; code <= last; ++code) {
        double w = fresh.Width(uint32_t(code));
        double advance = -1;
        PdfGlyphOfCode(fresh, tt.get(), prog.get(), uint32_t(code), advance);
        // Differences of up to one unit are tolerated. A width of 520 against an advance of 500.4
        // becomes 500, while 501 stays; an unknown advance leaves the width alone.
        if (advance >= 0 && std::fabs(w - advance) > 1) {
          w = std::round(advance);
          changed = true;
        }
        values->AddReal(w);
      }
      if (changed) {
        AFont->Put(QStringLiteral("Widths"), std::move(values));
        Note(kWidthsNote);
      }
    }
  }
  if (FLevel == u'A' || FLevel == u'U' || FPart == 4) {
    TpdfFont fresh(&FDoc, AFont);
    const std::set<uint32_t> used = UsedCodes(AFont);
    const bool missing =
        std::any_of(used.begin(), used.end(), [&](uint32_t C) { return IsBroken(fresh.UnicodeStrict(C)); });
    if (missing) {
      // The new stream replaces the old map as a whole, so one bad code means writing all 256
      // again, including codes that are not shown but have a good value.
      std::map<uint32_t, QString> map;
      for (uint32_t code = 0; code < 256; ++code) {
        QString text = Cleaned(fresh.UnicodeStrict(code));
        // A shown code without usable text gets a private-use character made from its number, 0x41
        // becoming U+E041. Unused codes without text are left out.
        if (text.isEmpty() && used.contains(code)) text = QString(QChar(0xE000 + code));
        if (!text.isEmpty()) map[code] = text;
      }
      WriteToUnicode(AFont, map, 1);
      Note(kUnicodeNote);
    }
  }
}

// Type 3 glyphs are content streams, so the widths are compared with what each glyph procedure
// states rather than with a font program.
void TConverter::RepairType3Font(TpdfDict* AFont)
{
  TpdfObject* widthsObj = FDoc.Resolve(AFont->Get(u"Widths"));
  TpdfArray* widths = widthsObj != nullptr ? widthsObj->As<TpdfArray>() : nullptr;
  const int64_t first = std::llround(AFont->NumberValue(u"FirstChar", 0));
  TpdfFont font(&FDoc, AFont);
  bool changed = false;
  if (widths != nullptr)
    for (int32_t i = 0; i < widths->Count() && i < 256; ++i) {
      const double gw = Type3GlyphWidth(FDoc, AFont, font.GlyphName(uint32_t(first + i)));
      TpdfObject* entry = FDoc.Resolve(widths->GetItem(i));
      // An entry that is not a number counts as -1, so any glyph width above 0 replaces it. A
      // negative glyph width means that none was found and changes nothing.
      const double dw = entry != nullptr && entry->As<TpdfNumber>() != nullptr ? entry->As<TpdfNumber>()->Value() : -1;
      if (gw >= 0 && std::fabs(gw - dw) > 1) {
        widths->Put(i, TpdfNumber::CreateReal(gw));
        changed = true;
      }
    }
  // Unlike in RepairEmbeddedFont, an existing ToUnicode map is kept as it is; one is made only for
  // a shown font that has none.
  if ((FLevel == u'A' || FLevel == u'U') && !AFont->Has(u"ToUnicode") && FUsed.contains(AFont)) {
    const std::set<uint32_t> used = UsedCodes(AFont);
    std::map<uint32_t, QString> map;
    for (uint32_t code = 0; code < 256; ++code) {
      QString text = Cleaned(font.UnicodeStrict(code));
      if (text.isEmpty() && used.contains(code)) text = QString(QChar(0xE000 + code));
      if (!text.isEmpty()) map[code] = text;
    }
    WriteToUnicode(AFont, map, 1);
    Note(kUnicodeNote);
  }
  if (changed) Note(kWidthsNote);
}

// The Type0 dictionary holds the name and the Unicode map, while its first descendant holds the
// descriptor and the program. Both are repaired here, and a font without a descendant dictionary
// is left alone.
void TConverter::RepairType0Font(TpdfDict* AFont)
{
  TpdfObject* descendants = FDoc.Resolve(AFont->Get(u"DescendantFonts"));
  TpdfArray* list = descendants != nullptr ? descendants->As<TpdfArray>() : nullptr;
  TpdfDict* cid = list != nullptr && list->Count() > 0 ? DictOf(FDoc, list->GetItem(0)) : nullptr;
  if (cid == nullptr) return;
  if (!cid->Has(u"Type")) cid->PutName(QStringLiteral("Type"), QStringLiteral("Font"));
  TpdfDict* descriptor = DictOf(FDoc, cid->Get(u"FontDescriptor"));
  // PDF/A wants this entry spelled out for an embedded CIDFontType2. Identity is what PDF assumes
  // when it is absent, so the glyphs shown do not change.
  if (cid->NameValue(u"Subtype") == u"CIDFontType2" && !cid->Has(u"CIDToGIDMap") && descriptor != nullptr &&
      descriptor->Has(u"FontFile2"))
    cid->PutName(QStringLiteral("CIDToGIDMap"), QStringLiteral("Identity"));
  const bool embedded = descriptor != nullptr &&
                        (descriptor->Has(u"FontFile") || descriptor->Has(u"FontFile2") || descriptor->Has(u"FontFile3"));
  if (!embedded) {
    if (FUsed.contains(AFont))
      Note(QStringLiteral("CID-Schrift \"") + PdfStripSubsetPrefix(AFont->NameValue(u"BaseFont")) +
           QStringLiteral("\" ist nicht eingebettet und kann nicht ersetzt werden."));
    return;
  }
  TpdfFont font(&FDoc, AFont);
  std::unique_ptr<TpdfTrueType> tt;
  if (font.FontFileKind() == ffTrueType || font.FontFileKind() == ffOpenType) {
    try {
      tt = std::make_unique<TpdfTrueType>(FDoc.StreamData(font.FontFile()), 0);
    } catch (const Exception&) {
      tt.reset();  // an unreadable program: no CIDSet, no reverse map
    }
  }
  if (descriptor->Has(u"CIDSet") || (FPart == 1 && IsSubsetName(AFont->NameValue(u"BaseFont")))) {
    if (FPart == 1 && tt && !tt->IsCFF() && font.CidToGidIdentity()) {
      // CIDSet has one bit per CID, highest bit first, and marks every glyph of the program: 10
      // glyphs give the bytes FF C0. Glyph numbers can stand for CIDs only because the mapping was
      // found to be the identity.
      QByteArray bits((tt->NumGlyphs() + 7) / 8, '\0');
      for (int i = 0; i < tt->NumGlyphs(); ++i) bits[i / 8] = char(uint8_t(bits[i / 8]) | (128 >> (i % 8)));
      auto stream = std::make_unique<TpdfStream>();
      PdfSetStreamData(stream.get(), bits, true);
      descriptor->PutRef(QStringLiteral("CIDSet"), FDoc.AddObject(std::move(stream)), 0);
    } else if (FPart == 2 || FPart == 3) {
      // Optional in these parts but binding when present, so it is removed rather than rebuilt.
      descriptor->Remove(u"CIDSet");
    }
  }
  if ((FLevel == u'A' || FLevel == u'U' || FPart == 4) && FUsed.contains(AFont)) {
    const bool accessible = FLevel == u'A' || FLevel == u'U';
    const std::set<uint32_t> used = UsedCodes(AFont);
    const bool missing = std::any_of(used.begin(), used.end(), [&](uint32_t C) {
      const QString t = font.UnicodeStrict(C);
      // Levels A and U need a value for each shown code. For part 4 alone a code without a value
      // passes, and just a value with a forbidden character calls for a new map.
      return (accessible && t.isEmpty()) || (!t.isEmpty() && IsBroken(t));
    });
    if (missing) {
      // Maps glyphs back to characters. Code points are visited upwards and emplace keeps the
      // first entry, so a glyph shared by U+0020 and U+00A0 yields U+0020.
      std::unordered_map<uint16_t, uint32_t> reverse;
      if (tt && !tt->IsCFF())
        for (uint32_t cp = 32; cp <= 0xFFFF; ++cp) {
          const uint16_t g = tt->GlyphIndex(cp);
          if (g != 0) reverse.emplace(g, cp);
        }
      std::map<uint32_t, QString> map;
      for (const uint32_t code : used) {
        QString text = Cleaned(font.UnicodeStrict(code));
        if (text.isEmpty()) {
          const auto it = reverse.find(uint16_t(font.Gid(font.Cid(code))));
          if (it != reverse.end()) text = QString(QChar(char16_t(it->second)));
        }
        // The last resort is again a private-use character. The mask keeps it between U+E000 and
        // U+EFFF: code 0x1234 becomes U+E234.
        if (text.isEmpty()) text = QString(QChar(char16_t(0xE000 + (code & 0xFFF))));
        map[code] = text;
      }
      WriteToUnicode(AFont, map, 2);
      Note(kUnicodeNote);
    }
  }
}

// Records in FMissing the shown codes for which PdfGlyphOfCode finds no glyph; the fonts
// themselves are not altered. Type 3 fonts and fonts without a readable program are passed over,
// since there is nothing to look up in them.
void TConverter::FindMissingGlyphs()
{
  for (const auto& [dict, codes] : FUsed) {
    TpdfDict* fontDict = const_cast<TpdfDict*>(dict);
    if (fontDict->NameValue(u"Subtype") == u"Type3") continue;
    try {
      TpdfFont font(&FDoc, fontDict);
      if (font.FontFile() == nullptr) continue;
      std::unique_ptr<TpdfTrueType> tt;
      std::unique_ptr<TpdfFontProgram> prog;
      PdfLoadFontProgram(FDoc, font, tt, prog);
      if (!tt && !prog) continue;
      for (const uint32_t code : codes) {
        double advance = -1;
        if (PdfGlyphOfCode(font, tt.get(), prog.get(), code, advance) < 0) FMissing[fontDict].insert(code);
      }
    } catch (const EpdfError&) {
      continue;  // a font that cannot be read is judged by the validator, not changed here
    }
  }
}
