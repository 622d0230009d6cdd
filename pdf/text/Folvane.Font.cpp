/*
 * Loads PDF font dictionaries and answers, for character codes, which glyph, text and width they
 * stand for. The constructor reads subtype, descriptor, encoding, widths and ToUnicode map once;
 * simple fonts then work by byte code, while Type0 fonts go from code to CID through the CMap and
 * on to the glyph. Text is computed on demand and remembered in the font, so even lookups change
 * its state. Each stream a font was built from is listed in FSources, which lets the shared caches
 * at the end notice replaced data. Those caches are keyed by object address and checked against
 * the document's edit count.
 */
#include "pdf/text/Folvane.Font.h"

#include "pdf/core/Folvane.Document.h"
#include "pdf/core/Folvane.Parser.h"
#include "pdf/text/Folvane.CMap.h"
#include "pdf/text/Folvane.FontProgram.h"
#include "pdf/text/Folvane.GlyphTables.h"
#include "pdf/text/Folvane.TrueType.h"
#include "platform/rtl/FvRtl.Math.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Descriptor flags.
constexpr int32_t kFlagFixedPitch = 1;
constexpr int32_t kFlagSerif = 2;
// Decides more than style: a TrueType font without this flag starts from WinAnsi encoding in
// LoadSimple.
constexpr int32_t kFlagSymbolic = 4;
constexpr int32_t kFlagItalic = 0x40;
constexpr int32_t kFlagForceBold = 0x40000;

// A W span this long or longer is ignored whole.
constexpr int64_t kMaxWidthSpan = 100000;
// Codes whose text a Type0 font remembers; past this the text is computed each time.
constexpr qsizetype kMaxCachedCodes = 65536;

// Gives 0 for a value that does not fit an int32_t, so damaged numbers never reach an undefined
// conversion.
int32_t RoundedInt(double AValue)
{
  int32_t r = 0;
  return FvTryToInt(AValue, r, true) ? r : 0;
}

// A number stored under AKey (following references) rounded to an integer, or ADefault.
int32_t DictInt(TpdfDocument* ADoc, TpdfDict* ADict, QAnyStringView AKey, int32_t ADefault)
{
  const auto* n = PdfAs<TpdfNumber>(PdfDictGet(*ADoc, ADict, AKey));
  return n ? RoundedInt(n->Value()) : ADefault;
}

double DictNumber(TpdfDocument* ADoc, TpdfDict* ADict, QAnyStringView AKey, double ADefault)
{
  return PdfResolveNumber(*ADoc, PdfDictGet(*ADoc, ADict, AKey), ADefault);
}

// Text of a string or name value (Registry, Ordering); empty for anything else.
QString StringOrName(const TpdfObject* AObject)
{
  if (const auto* s = PdfAs<TpdfString>(AObject)) return QString::fromLatin1(s->Bytes());
  if (const auto* n = PdfAs<TpdfName>(AObject)) return n->Value();
  return {};
}

void AppendCodePoint(QString& AText, uint32_t ACodePoint)
{
  // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
  // splits into D83D and DE00. Values above U+10FFFF append nothing.
  if (ACodePoint > 0xFFFF && ACodePoint <= 0x10FFFF) {
    const uint32_t v = ACodePoint - 0x10000;
    AText.append(QChar(char16_t(0xD800 + (v >> 10))));
    AText.append(QChar(char16_t(0xDC00 + (v & 0x3FF))));
  } else if (ACodePoint <= 0xFFFF) {
    AText.append(QChar(char16_t(ACodePoint)));
  }
}

// The text with every unpaired surrogate (a ToUnicode map may name half a pair) replaced by
// U+FFFD, so that text handed on is well-formed UTF-16.
QString ValidText(QString AText)
{
  const qsizetype n = AText.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = AText.at(i);
    if (!c.isSurrogate()) continue;
    // A complete pair is stepped over as a unit; otherwise its low half would be taken for an
    // unpaired one in the next round.
    if (c.isHighSurrogate() && i + 1 < n && AText.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    AText[i] = QChar(QChar::ReplacementCharacter);
  }
  return AText;
}

bool EqualsIgnoringAsciiCase(const QString& A, const char* B)
{
  // Qt's case folding also matches some characters outside ASCII, such as the long s (U+017F) with
  // s, so the second test rejects names that contain them.
  return A.compare(QLatin1StringView(B), Qt::CaseInsensitive) == 0 &&
         std::all_of(A.begin(), A.end(), [](QChar c) { return c.unicode() < 128; });
}

// Tokens read from the clear-text part of a Type 1 program while looking for its encoding.
constexpr int kMaxEncodingTokens = 20000;

// The built-in encoding of a Type 1 program (the /Encoding of its clear-text part): the 256
// glyph names, or false when the program names none or only StandardEncoding (which the caller
// has already).
bool ReadType1Encoding(const QByteArray& AProgram, TpdfSimpleEncoding& AEncoding)
{
  // The search is confined to the part before eexec, because the bytes behind it are encrypted and
  // could imitate the keyword.
  qsizetype clearEnd = AProgram.indexOf("eexec");
  if (clearEnd < 0) clearEnd = AProgram.size();
  const qsizetype start = AProgram.indexOf("/Encoding");
  if (start < 0 || start >= clearEnd) return false;
  // The offset 9 is the length of "/Encoding", so the first token is what follows it: a number for
  // an array, a name for a standard encoding.
  TpdfLexer lexer(AProgram, int32_t(start + 9), int32_t(clearEnd));
  TpdfToken tok;
  lexer.NextToken(tok);
  if (tok.Kind != tkNumber) return false;  // StandardEncoding, or something unreadable
  AEncoding.Init(beNone);
  TpdfToken code, name;
  bool any = false;
  for (int n = 0; n < kMaxEncodingTokens; ++n) {
    lexer.NextToken(tok);
    if (tok.Kind == tkEof || tok.IsKeyword("readonly") || tok.IsKeyword("def")) break;
    // Only entries of the form "dup 65 /A put" are taken. The loop that usually fills the array
    // with .notdef comes before them and is passed over token by token.
    if (!tok.IsKeyword("dup")) continue;
    lexer.NextToken(code);
    lexer.NextToken(name);
    if (code.Kind == tkNumber && code.IsInt && code.IntValue >= 0 && code.IntValue <= 255 && name.Kind == tkName) {
      AEncoding.Names[size_t(code.IntValue)] = name.Text;
      any = true;
    }
  }
  return any;
}

}  // namespace

// ---- names ---------------------------------------------------------------------------------

QString PdfStripSubsetPrefix(const QString& AName)
{
  // Six capitals and a plus sign mark a subset, so ABCDEF+Arial becomes Arial. At least one
  // character must follow the plus sign; a bare prefix is returned unchanged.
  if (AName.size() > 7 && AName[6] == u'+') {
    for (int i = 0; i < 6; ++i)
      if (AName[i] < u'A' || AName[i] > u'Z') return AName;
    return AName.mid(7);
  }
  return AName;
}

// Exact names are tried first, then a guess by family and style words. The result is an index into
// the Latin metrics, 100 or 101 for the two symbol fonts, or -1 for an unknown family. LoadSimple
// turns 100 and 101 into FSymbolTable values.
int PdfStd14Index(const QString& AName)
{
  const QString name = PdfStripSubsetPrefix(AName);
  for (int i = 0; i < PdfStd14LatinCount; ++i)
    if (EqualsIgnoringAsciiCase(name, PdfStd14FontNames[i])) return i;
  if (EqualsIgnoringAsciiCase(name, "Symbol")) return 100;
  if (EqualsIgnoringAsciiCase(name, "ZapfDingbats")) return 101;

  QString key = name.toUpper();
  key.remove(u' ');
  key.remove(u'-');
  key.remove(u',');
  const bool bold = key.contains(u"BOLD") || key.contains(u"BLACK") || key.contains(u"HEAVY");
  const bool italic = key.contains(u"ITALIC") || key.contains(u"OBLIQUE");
  int family;
  if (key.startsWith(u"ARIAL") || key.startsWith(u"HELVETICA"))
    family = 0;
  else if (key.startsWith(u"TIMES"))
    family = 4;
  else if (key.startsWith(u"COURIER"))
    family = 8;
  else
    return -1;
  // Each family takes four places in the order regular, bold, italic, bold italic, and the name
  // table must keep that order. "Arial,BoldItalic" gives 0 + 1 + 2 = 3, and "TimesNewRoman-Bold"
  // gives 4 + 1 = 5.
  return family + (bold ? 1 : 0) + (italic ? 2 : 0);
}

// ---- loading -------------------------------------------------------------------------------

TpdfFont::TpdfFont(TpdfDocument* ADocument, TpdfDict* ADict, bool AKeepFontFile, TpdfBuiltInEncodings* AEncodings)
    : FDocument(ADocument), FDict(ADict), FKeepFontFile(AKeepFontFile)
{
  FSubtype = FDict->NameValue(u"Subtype");
  FBaseFont = PdfStripSubsetPrefix(PdfResolveName(*FDocument, FDict->Get(u"BaseFont"), QString()));

  if (FSubtype == u"Type0") {
    FKind = fkType0;
    LoadType0();
  } else {
    if (FSubtype == u"Type1" || FSubtype == u"MMType1")
      FKind = fkType1;
    else if (FSubtype == u"TrueType")
      FKind = fkTrueType;
    else if (FSubtype == u"Type3")
      FKind = fkType3;
    else
      FKind = fkUnknown;
    LoadSimple(AEncodings);
  }

  // A broken ToUnicode map costs only that map: the font stays usable and ComputeUnicode falls
  // back to its other sources.
  try {
    if (TpdfStream* stream = PdfAs<TpdfStream>(PdfDictGet(*FDocument, FDict, u"ToUnicode"))) {
      // Listed before it is parsed, so that a stream which fails to parse is watched too and the
      // shared cache reloads the font once its data changes.
      FSources.push_back(stream);
      FToUnicode = TpdfCMap::Parse(FDocument->StreamData(stream));
    }
  } catch (const Exception&) {
    FToUnicode.reset();
  }
}

TpdfFont::~TpdfFont() = default;

QByteArray TpdfFont::TakeFontFileData()
{
  if (!FFontFile) return {};
  // The kept copy is handed out once and leaves the font, which frees the font of the memory.
  // Later calls, or a font that kept none, read the stream again.
  if (!FFontFileData.isNull()) return std::exchange(FFontFileData, QByteArray());
  return FDocument->StreamData(FFontFile);
}

void TpdfFont::LoadDescriptor(TpdfDict* ADescriptor)
{
  FDescriptor = ADescriptor;
  // Without a descriptor the members keep their defaults, and no font program is known.
  if (!ADescriptor) return;
  TpdfDocument* doc = FDocument;

  FFlags = DictInt(doc, ADescriptor, u"Flags", 0);
  FAscent = DictNumber(doc, ADescriptor, u"Ascent", FAscent);
  FDescent = DictNumber(doc, ADescriptor, u"Descent", FDescent);
  FCapHeight = DictNumber(doc, ADescriptor, u"CapHeight", FCapHeight);
  FItalicAngle = DictNumber(doc, ADescriptor, u"ItalicAngle", 0);
  FMissingWidth = DictNumber(doc, ADescriptor, u"MissingWidth", 0);
  if (TpdfArray* box = PdfDictArray(*doc, ADescriptor, u"FontBBox")) FBBox = TpdfRect::FromArray(box, FBBox);

  // Zero counts as not given and is replaced from the bounding box, if the box reaches to the
  // proper side of the baseline.
  if (FAscent == 0 && FBBox.Top > 0) FAscent = FBBox.Top;
  if (FDescent == 0 && FBBox.Bottom < 0) FDescent = FBBox.Bottom;
  // Some files store the depth below the baseline as a positive number; 212 becomes -212, so users
  // of FDescent can rely on its sign.
  if (FDescent > 0) FDescent = -FDescent;

  // The first key that holds a stream wins, and the key fixes the program kind. Only FontFile3
  // needs its own Subtype to tell the formats apart; an unknown one counts as bare CFF.
  if (TpdfStream* s = PdfAs<TpdfStream>(PdfDictGet(*doc, ADescriptor, u"FontFile"))) {
    FFontFile = s;
    FFontFileKind = ffType1;
  } else if (TpdfStream* s2 = PdfAs<TpdfStream>(PdfDictGet(*doc, ADescriptor, u"FontFile2"))) {
    FFontFile = s2;
    FFontFileKind = ffTrueType;
  } else if (TpdfStream* s3 = PdfAs<TpdfStream>(PdfDictGet(*doc, ADescriptor, u"FontFile3"))) {
    FFontFile = s3;
    const QString sub = s3->Dict()->NameValue(u"Subtype");
    if (sub == u"OpenType")
      FFontFileKind = ffOpenType;
    else if (sub == u"CIDFontType0C")
      FFontFileKind = ffCIDCFF;
    else
      FFontFileKind = ffCFF;
  }
  if (FFontFile) FSources.push_back(FFontFile);
}

// The built-in encoding of a CFF program (bare, or the CFF table of an OpenType font), as
// Ghostscript writes it for rewritten Type 1 fonts; false when it has none of its own.
static bool ReadCffEncoding(const QByteArray& AProgram, bool AOpenType, TpdfSimpleEncoding& AEncoding)
{
  std::unique_ptr<TpdfFontProgram> program;
  if (AOpenType)
    program = std::make_unique<TpdfTrueTypeProgram>(std::make_unique<TpdfTrueType>(AProgram, 0));
  else
    program = PdfCreateCffProgram(AProgram);
  // The names go into a local array first, so AEncoding stays untouched when the program has no
  // encoding.
  std::array<QString, 256> names;
  if (!program->BuiltInEncoding(names)) return false;
  AEncoding.Init(beNone);
  AEncoding.Names = names;
  return true;
}

void TpdfFont::LoadSimple(TpdfBuiltInEncodings* AEncodings)
{
  TpdfDocument* doc = FDocument;
  // The descriptor must come first: its flags, its font file kind and MissingWidth are used by the
  // steps below.
  LoadDescriptor(PdfDictDict(*doc, FDict, u"FontDescriptor"));

  FStd14 = PdfStd14Index(FBaseFont);
  // The two symbol fonts move into FSymbolTable, which leaves FStd14 as either -1 or a valid index
  // into the Latin width tables.
  if (FStd14 == 100) {
    FSymbolTable = 1;
    FStd14 = -1;
  } else if (FStd14 == 101) {
    FSymbolTable = 2;
    FStd14 = -1;
  }

  TpdfBaseEncoding base;
  if (FKind == fkTrueType && (FFlags & kFlagSymbolic) == 0)
    base = beWinAnsi;
  else
    base = FSymbolTable > 0 ? beNone : beStandard;
  std::shared_ptr<const TpdfSimpleEncoding> chosen = PdfSharedBaseEncoding(base);

  TpdfObject* encoding = PdfDictGet(*doc, FDict, u"Encoding");
  // An embedded Type 1 program brings its own encoding: it is the base wherever the dictionary
  // names none (no Encoding, or a Differences dictionary without BaseEncoding).
  if ((FFontFileKind == ffType1 || FFontFileKind == ffCFF || FFontFileKind == ffOpenType) &&
      FKind != fkTrueType && !PdfAs<TpdfName>(encoding) &&
      !PdfAs<TpdfName>(PdfDictGet(*doc, PdfAs<TpdfDict>(encoding), u"BaseEncoding"))) {
    // Returns false for a program that cannot be read or has no encoding, and the caller then
    // stays with the base chosen above.
    const auto read = [&](TpdfSimpleEncoding& ABuiltIn) {
      try {
        const QByteArray program = doc->StreamData(FFontFile);
        // Keeps the decoded program for TakeFontFileData. When the cache below answers without
        // calling this function, nothing is kept and TakeFontFileData decodes the stream itself.
        if (FKeepFontFile) FFontFileData = program;
        if (FFontFileKind == ffType1) return ReadType1Encoding(program, ABuiltIn);
        return ReadCffEncoding(program, FFontFileKind == ffOpenType, ABuiltIn);
      } catch (const Exception&) {
        return false;  // an unreadable program keeps the default base
      }
    };
    if (AEncodings) {
      // The return value is not needed: Get replaces chosen only when the program has an encoding.
      AEncodings->Get(FFontFile, int(FFontFileKind), chosen, read);
    } else if (auto builtIn = std::make_shared<TpdfSimpleEncoding>(); read(*builtIn)) {
      chosen = std::move(builtIn);
    }
  }
  // A name that is not a known base encoding leaves both the default table and FHasEncoding as
  // they were, so ComputeUnicode may still read plain ASCII codes as text.
  if (const auto* name = PdfAs<TpdfName>(encoding)) {
    TpdfBaseEncoding named;
    if (PdfBaseEncodingFromName(name->Value(), named)) {
      chosen = PdfSharedBaseEncoding(named);
      FHasEncoding = true;
    }
  } else if (TpdfDict* dict = PdfAs<TpdfDict>(encoding)) {
    TpdfBaseEncoding named;
    if (const auto* baseName = PdfAs<TpdfName>(PdfDictGet(*doc, dict, u"BaseEncoding"));
        baseName && PdfBaseEncodingFromName(baseName->Value(), named))
      chosen = PdfSharedBaseEncoding(named);
    // The font keeps only the names Differences change; the table stays shared.
    if (const TpdfArray* differences = PdfDictArray(*doc, dict, u"Differences")) {
      // Differences are applied to a copy, because the chosen table may be shared with other
      // fonts. Comparing the two tables in code order leaves FEncodingChanges sorted, which the
      // binary search in EncodingName needs.
      TpdfSimpleEncoding applied = *chosen;
      applied.ApplyDifferences(differences);
      for (size_t code = 0; code < applied.Names.size(); ++code)
        if (applied.Names[code] != chosen->Names[code])
          FEncodingChanges.emplace_back(uint8_t(code), applied.Names[code]);
    }
    FHasEncoding = true;
  }
  FEncoding = std::move(chosen);

  FFirstChar = DictInt(doc, FDict, u"FirstChar", 0);
  if (TpdfArray* widths = PdfDictArray(*doc, FDict, u"Widths")) {
    FWidths.resize(size_t(widths->Count()));
    // An entry that is not a number takes the descriptor's MissingWidth and keeps its place, so
    // the following widths stay with their codes.
    for (int32_t i = 0; i < widths->Count(); ++i)
      FWidths[size_t(i)] = PdfResolveNumber(*doc, widths->GetItem(i), FMissingWidth);
  }

  if (FKind == fkType3)
    if (TpdfArray* matrix = PdfDictArray(*doc, FDict, u"FontMatrix")) FFontMatrix = TpdfMatrix::FromArray(matrix);
}

void TpdfFont::LoadType0()
{
  TpdfDocument* doc = FDocument;
  // Only the first descendant is used.
  if (TpdfArray* descendants = PdfDictArray(*doc, FDict, u"DescendantFonts"); descendants && descendants->Count() > 0)
    FDescendant = PdfResolveDict(*doc, descendants->GetItem(0));

  TpdfObject* encoding = PdfDictGet(*doc, FDict, u"Encoding");
  if (const auto* name = PdfAs<TpdfName>(encoding)) {
    // A predefined CMap from the CMap folder; a name the folder lacks reads as identity.
    const QString& n = name->Value();
    if (n == u"Identity-H" || n == u"Identity-V")
      FCMap = TpdfCMap::CreateIdentity(n == u"Identity-V");
    else if (std::shared_ptr<const TpdfCMap> found = TpdfCMapFolder::System().Load(n))
      FCMap = std::move(found);
    else
      FCMap = TpdfCMap::CreatePredefined(n);
  } else if (TpdfStream* stream = PdfAs<TpdfStream>(encoding)) {
    FSources.push_back(stream);
    try {
      FCMap = TpdfCMap::Parse(doc->StreamData(stream));
    } catch (const Exception&) {
      FCMap.reset();
    }
  }
  // From here on FCMap is never null, and ReadCodes, Cid and ComputeUnicode use it without a test.
  if (!FCMap) FCMap = TpdfCMap::CreateIdentity(false);
  FVertical = FCMap->Vertical();

  // These values have to stand before the return below: a font without a descendant gives each CID
  // the width 1000 and takes it as the glyph number.
  FDefaultWidth = 1000;
  FCidToGidIdentity = true;
  if (!FDescendant) return;

  LoadDescriptor(PdfDictDict(*doc, FDescendant, u"FontDescriptor"));
  FDefaultWidth = DictNumber(doc, FDescendant, u"DW", 1000);
  LoadCidWidths();

  // Only a stream changes the mapping; the name Identity, or no entry at all, leaves CIDs equal to
  // glyph numbers.
  if (TpdfStream* map = PdfAs<TpdfStream>(PdfDictGet(*doc, FDescendant, u"CIDToGIDMap"))) {
    FSources.push_back(map);
    FCidToGid = doc->StreamData(map);
    FCidToGidIdentity = false;
  }
  LoadCollectionUnicode();
}

// The W array mixes two forms, a start CID with a list of widths and a CID range with one width.
// The array 10 [500 600] 20 29 700 gives CID 10 the width 500, CID 11 the width 600 and CIDs 20 to
// 29 the width 700.
void TpdfFont::LoadCidWidths()
{
  TpdfDocument* doc = FDocument;
  TpdfArray* w = PdfDictArray(*doc, FDescendant, u"W");
  if (!w) return;

  // Runs are painted in file order into a map of disjoint runs keyed by their low CID, so a
  // later width wins and the work stays proportional to the array, whatever spans it names.
  std::map<uint32_t, TWidthRun> runs;
  // Puts one run over whatever is there already. With 10 to 20 at width 500 in the map, painting
  // 14 to 16 at width 600 leaves 10 to 13 at 500, 14 to 16 at 600 and 17 to 20 at 500.
  const auto paint = [&runs](int64_t ALow, int64_t AHigh, double AWidth) {
    ALow = std::max<int64_t>(ALow, 0);
    AHigh = std::min<int64_t>(AHigh, UINT32_MAX);
    if (ALow > AHigh) return;
    const auto low = uint32_t(ALow), high = uint32_t(AHigh);
    auto it = runs.lower_bound(low);
    if (it != runs.begin()) {
      auto prev = std::prev(it);  // starts below low, so low > 0
      if (prev->second.High >= low) {
        // Copied before its end is cut, since the old end decides whether a piece remains to the
        // right of the new run. In that case high is below the old end, so high + 1 cannot wrap
        // around.
        const TWidthRun old = prev->second;
        prev->second.High = low - 1;
        if (old.High > high) runs.emplace(high + 1, TWidthRun{high + 1, old.High, old.Width});
      }
    }
    // Looked up again because the step above may have inserted a run. Runs that start inside the
    // new span are erased; since runs are disjoint, only the last of them can reach past high, and
    // its tail is put back.
    it = runs.lower_bound(low);
    while (it != runs.end() && it->first <= high) {
      const TWidthRun old = it->second;
      it = runs.erase(it);
      if (old.High > high) {
        runs[high + 1] = TWidthRun{high + 1, old.High, old.Width};
        break;
      }
    }
    runs[low] = TWidthRun{low, high, AWidth};
  };

  const auto numberAt = [doc, w](int32_t AIndex) -> const TpdfNumber* { return PdfAs<TpdfNumber>(doc->Resolve(w->GetItem(AIndex))); };
  const int32_t count = w->Count();
  int32_t i = 0;
  while (i < count - 1) {
    const TpdfNumber* first = numberAt(i);
    // A start that is not a number counts as CID 0, so the entry is still consumed in the right
    // form.
    const int64_t c = first ? RoundedInt(first->Value()) : 0;
    if (TpdfArray* list = PdfAs<TpdfArray>(doc->Resolve(w->GetItem(i + 1)))) {
      for (int32_t j = 0; j < list->Count(); ++j)
        paint(c + j, c + j, PdfResolveNumber(*doc, list->GetItem(j), FDefaultWidth));
      i += 2;
      continue;
    }
    // A range cut off before its width is dropped.
    if (i + 2 >= count) break;
    const TpdfNumber* second = numberAt(i + 1);
    const int64_t c2 = second ? RoundedInt(second->Value()) : 0;
    const double width = PdfResolveNumber(*doc, w->GetItem(i + 2), FDefaultWidth);
    // Reversed or overlong ranges paint nothing, but the index still moves on by three, so the
    // entries after them are read correctly.
    if (c2 >= c && c2 - c < kMaxWidthSpan) paint(c, c2, width);
    i += 3;
  }
  // The map yields the runs sorted by low CID and without overlaps, as the binary search in
  // CidWidth requires.
  FCidWidths.reserve(runs.size());
  for (const auto& [low, run] : runs) FCidWidths.push_back(run);
}

void TpdfFont::LoadCollectionUnicode()
{
  // CIDs of a CID-keyed Type 1 or CFF font are those of its collection whatever the encoding;
  // a TrueType CIDFont under Identity often numbers glyphs instead, so only a predefined
  // encoding vouches for its CIDs.
  if (FCMap->IsIdentity() && FDescendant->NameValue(u"Subtype") != u"CIDFontType0") return;
  TpdfDict* info = PdfDictDict(*FDocument, FDescendant, u"CIDSystemInfo");
  if (!info) return;
  const QString registry = StringOrName(PdfDictGet(*FDocument, info, u"Registry"));
  const QString ordering = StringOrName(PdfDictGet(*FDocument, info, u"Ordering"));
  // Identity names no character collection, so its CIDs say nothing about text.
  if (registry.isEmpty() || ordering.isEmpty() || ordering == u"Identity") return;
  FCollectionUnicode = TpdfCMapFolder::System().LoadCidToUnicode(registry, ordering);
}

// ---- codes and glyphs ----------------------------------------------------------------------

std::vector<TpdfCharCode> TpdfFont::ReadCodes(QByteArrayView ABytes) const
{
  std::vector<TpdfCharCode> codes;
  ReadCodes(ABytes, codes);
  return codes;
}

void TpdfFont::ReadCodes(QByteArrayView ABytes, std::vector<TpdfCharCode>& ACodes) const
{
  ACodes.clear();
  const auto* b = reinterpret_cast<const uint8_t*>(ABytes.data());
  if (FKind != fkType0) {
    ACodes.resize(size_t(ABytes.size()));
    // The last field marks the single-byte code 32, the only one to which PDF applies word
    // spacing; a two-byte code of the same value below does not count.
    for (qsizetype i = 0; i < ABytes.size(); ++i) ACodes[size_t(i)] = TpdfCharCode{b[i], 1, b[i] == 32};
    return;
  }
  ACodes.reserve(size_t(ABytes.size() / 2 + 1));
  for (int64_t pos = 0; pos < ABytes.size();) {
    int32_t len = 1;
    const uint32_t code = FCMap->ReadCode(ABytes, pos, len);
    // A length below 1 would leave pos in place and make the loop endless.
    if (len < 1) len = 1;
    ACodes.push_back(TpdfCharCode{code, len, len == 1 && code == 32});
    pos += len;
  }
}

QString TpdfFont::GlyphName(uint32_t ACode) const
{
  if (FKind == fkType0 || ACode > 255) return {};
  return EncodingName(ACode);
}

const QString& TpdfFont::EncodingName(uint32_t ACode) const
{
  // Requires a code of at most 255, which GlyphName and ComputeUnicode check first. The font's own
  // changes take precedence over the shared table, and the returned reference points into one of
  // the two.
  const auto it = std::lower_bound(FEncodingChanges.begin(), FEncodingChanges.end(), ACode,
                                   [](const std::pair<uint8_t, QString>& AChange, uint32_t ACode) {
                                     return AChange.first < ACode;
                                   });
  if (it != FEncodingChanges.end() && it->first == ACode) return it->second;
  return FEncoding->Names[ACode];
}

uint32_t TpdfFont::Cid(uint32_t ACode) const
{
  return FKind == fkType0 ? FCMap->CodeToCid(ACode) : ACode;
}

uint32_t TpdfFont::Gid(uint32_t ACid) const
{
  if (!FCidToGidIdentity && !FCidToGid.isEmpty()) {
    // The map holds one big-endian 16-bit glyph number per CID: CID 3 reads bytes 6 and 7, and 01
    // 2C gives glyph 300. CIDs past its end get glyph 0, and an empty map falls through to
    // identity.
    const uint64_t at = uint64_t(ACid) * 2;
    if (at + 1 >= uint64_t(FCidToGid.size())) return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(FCidToGid.constData());
    return uint32_t(b[at] << 8 | b[at + 1]);
  }
  return ACid;
}

// ---- Unicode -------------------------------------------------------------------------------

QString TpdfFont::Unicode(uint32_t ACode)
{
  // Strict answers bypass the caches in both directions. A remembered guess must not pass as
  // strict, and an empty strict answer must not hide a later guess.
  if (FStrictUnicode) return ValidText(ComputeUnicode(ACode));
  if (FKind != fkType0) {
    if (ACode > 255) return {};
    if (!FSimpleText) FSimpleText = std::make_unique<std::array<QString, 256>>();
    // A separate flag marks computed codes, because an empty text is a valid result and should not
    // be computed again.
    if (!FSimpleTextSet[ACode]) {
      (*FSimpleText)[ACode] = ValidText(ComputeUnicode(ACode));
      FSimpleTextSet[ACode] = true;
    }
    return (*FSimpleText)[ACode];
  }
  if (auto it = FCodeText.constFind(ACode); it != FCodeText.constEnd()) return *it;
  QString text = ValidText(ComputeUnicode(ACode));
  // A full cache stops taking new codes but keeps serving those it has.
  if (FCodeText.size() < kMaxCachedCodes) FCodeText.insert(ACode, text);
  return text;
}

QString TpdfFont::UnicodeStrict(uint32_t ACode)
{
  // Simple fonts have no guessing rules: both answers agree.
  if (FKind != fkType0) return Unicode(ACode);
  // Clears the flag on leaving the function, also when the computation raises; otherwise later
  // calls of Unicode would stay strict.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FStrictUnicode};
  FStrictUnicode = true;
  return Unicode(ACode);
}

// Sources are tried from the most to the least reliable: the ToUnicode map, then for Type0 fonts
// the CMap name, the character collection and the font program, and for simple fonts the symbol
// tables, the glyph name and finally the code itself.
QString TpdfFont::ComputeUnicode(uint32_t ACode)
{
  QString text;
  if (FToUnicode && FToUnicode->CodeToUnicode(ACode, text)) return text;

  if (FKind == fkType0) {
    const QString& cmapName = FCMap->Name();
    // Under such a CMap the code is already text. The code D83DDE00 is split into the units D83D
    // and DE00, while a code up to FFFF gives one unit.
    if (cmapName.contains(u"UCS2") || cmapName.contains(u"UTF16")) {
      // A four-byte UTF-16 code is a surrogate pair.
      if (ACode > 0xFFFF) text.append(QChar(char16_t(ACode >> 16)));
      text.append(QChar(char16_t(ACode & 0xFFFF)));
      return text;
    }
    // CID 0 is .notdef in every collection: no text.
    if (const uint32_t cid = Cid(ACode); FCollectionUnicode && cid != 0 && FCollectionUnicode->CodeToUnicode(cid, text))
      return text;
    // What follows is guesswork, so strict callers stop here.
    if (FStrictUnicode) return {};
    if (FFontFileKind == ffTrueType) {
      // Works backwards from the embedded program: the code leads to a glyph, and the program's
      // own character map tells which character has that glyph.
      const uint32_t gid = Gid(Cid(ACode));
      if (gid <= 0xFFFF) {
        text = ProgramUnicode(uint16_t(gid));
        if (!text.isEmpty()) return text;
      }
    }
    if (cmapName.contains(u"OneByteIdentity"))
      return ACode >= 32 && ACode <= 126 ? QString(QChar(char16_t(ACode))) : QString(QChar(0xFFFD));
    return {};
  }

  if (ACode > 255) return {};
  if (FSymbolTable == 1 || FSymbolTable == 2) {
    const char16_t unit = (FSymbolTable == 1 ? PdfSymbolCodeTable : PdfZapfDingbatsCodeTable)[ACode];
    if (unit != 0) return QString(QChar(unit));
  }
  const QString& glyph = EncodingName(ACode);
  if (!glyph.isEmpty()) {
    text = PdfGlyphNameToUnicode(glyph);
    if (!text.isEmpty()) return text;
  }
  // With no text from a glyph name, a TrueType code from 32 up is taken as the character of the
  // same number. Other fonts do so only for printable ASCII, and only if they have neither a glyph
  // name nor an encoding.
  if (FKind == fkTrueType && ACode >= 32) return QString(QChar(char16_t(ACode)));
  if (!glyph.isEmpty()) return {};
  if (ACode >= 32 && ACode <= 126 && !FHasEncoding) return QString(QChar(char16_t(ACode)));
  return {};
}

QString TpdfFont::ProgramUnicode(uint16_t AGlyph)
{
  if (!FGlyphUnicodeTried) {
    // Set before the attempt, so an unreadable program is parsed once and not again for each
    // glyph.
    FGlyphUnicodeTried = true;
    if (FFontFile && FFontFileKind == ffTrueType) {
      try {
        TpdfTrueType sfnt(FDocument->StreamData(FFontFile), 0);
        FGlyphUnicode = std::make_unique<std::unordered_map<uint16_t, uint32_t>>(sfnt.GlyphToUnicode());
      } catch (const Exception&) {
        FGlyphUnicode.reset();
      }
    }
  }
  QString text;
  if (!FGlyphUnicode) return text;
  if (auto it = FGlyphUnicode->find(AGlyph); it != FGlyphUnicode->end()) AppendCodePoint(text, it->second);
  return text;
}

// ---- widths --------------------------------------------------------------------------------

double TpdfFont::CidWidth(uint32_t ACid) const
{
  // Finds the first run that starts after the CID; only the run before it can contain the CID.
  // With runs 10 to 13 and 17 to 20, CID 15 lands on the second, the first ends at 13, and the
  // default width applies.
  auto it = std::upper_bound(FCidWidths.begin(), FCidWidths.end(), ACid,
                             [](uint32_t C, const TWidthRun& R) { return C < R.Low; });
  if (it != FCidWidths.begin() && ACid <= std::prev(it)->High) return std::prev(it)->Width;
  return FDefaultWidth;
}

double TpdfFont::Width(uint32_t ACode)
{
  if (FKind == fkType0) return CidWidth(Cid(ACode));
  // Signed 64-bit arithmetic, so a code below FirstChar gives a negative index and not a huge one.
  const int64_t index = int64_t(ACode) - FFirstChar;
  if (index >= 0 && index < int64_t(FWidths.size())) {
    const double w = FWidths[size_t(index)];
    // Type 3 widths are in the font's own glyph space and are brought to thousandths here: 50 with
    // a matrix scale of 0.01 gives 50 * 0.01 * 1000 = 500.
    return FKind == fkType3 ? w * FFontMatrix.A * 1000 : w;
  }
  // A Type 3 glyph without a width does not advance (as viewers draw it); the descriptor's
  // MissingWidth, when given, is in glyph space like the widths.
  if (FKind == fkType3) return FMissingWidth * FFontMatrix.A * 1000;
  // Standard metrics come before MissingWidth, and 500 is the last resort when neither is known.
  const double standard = StandardWidth(ACode);
  if (standard >= 0) return standard;
  if (FMissingWidth > 0) return FMissingWidth;
  return 500;
}

double TpdfFont::StandardWidth(uint32_t ACode)
{
  // The mask keeps the index inside the table for codes above 255.
  if (FSymbolTable == 1) return PdfSymbolWidths[ACode & 0xFF];
  if (FSymbolTable == 2) return PdfZapfDingbatsWidths[ACode & 0xFF];
  if (FStd14 >= 0 && FStd14 < PdfStd14LatinCount) {
    // The Latin metrics are looked up by character, so the width follows the font's encoding.
    // Codes whose text is empty or longer than one UTF-16 unit get -1, and Width goes on to its
    // next source.
    const QString text = Unicode(ACode);
    if (text.size() == 1) {
      const int w = PdfStd14Width(FStd14, text[0].unicode());
      if (w >= 0) return w;
    }
  }
  return -1;
}

// ---- style ---------------------------------------------------------------------------------

bool TpdfFont::IsBold() const
{
  if (FFlags & kFlagForceBold) return true;
  if (FBaseFont.contains(u"Bold") || FBaseFont.contains(u"Black")) return true;
  // Reached only when flag and name say nothing; a missing FontWeight counts as 400, which is not
  // bold.
  return FDescriptor && DictNumber(FDocument, FDescriptor, u"FontWeight", 400) >= 600;
}

bool TpdfFont::IsItalic() const
{
  return (FFlags & kFlagItalic) || FItalicAngle != 0 || FBaseFont.contains(u"Italic") ||
         FBaseFont.contains(u"Oblique");
}

bool TpdfFont::IsSymbolic() const { return (FFlags & kFlagSymbolic) || FSymbolTable > 0; }

bool TpdfFont::IsFixedPitch() const
{
  return (FFlags & kFlagFixedPitch) || FBaseFont.contains(u"Courier") || FBaseFont.contains(u"Mono");
}

bool TpdfFont::IsSerif() const
{
  // Sans is excluded because names such as SansSerif contain the word Serif as well.
  return (FFlags & kFlagSerif) || FBaseFont.contains(u"Times") ||
         (FBaseFont.contains(u"Serif") && !FBaseFont.contains(u"Sans"));
}

// ---- cache ---------------------------------------------------------------------------------

bool TpdfBuiltInEncodings::Get(TpdfStream* AFile, int AKind, std::shared_ptr<const TpdfSimpleEncoding>& AEncoding,
                               const std::function<bool(TpdfSimpleEncoding&)>& ARead)
{
  const QByteArray& stored = AFile->Data();
  const auto key = std::make_pair(static_cast<const TpdfStream*>(AFile), AKind);
  if (const auto it = FEntries.find(key); it != FEntries.end()) {
    const TEntry& e = it->second;
    // An entry holds only while the document is unedited and the stream still has the same buffer.
    // Comparing address and size is enough, because the entry shares the buffer and so keeps its
    // memory from being reused for other data.
    if (e.Edit == FDocument->EditCount() && e.Stored.constData() == stored.constData() &&
        e.Stored.size() == stored.size()) {
      if (e.Found) AEncoding = e.Encoding;
      // A negative result is remembered too, so a program without an encoding is not decoded for
      // each font that uses it.
      return e.Found;
    }
    FEntries.erase(it);
  }
  ++FReads;
  TEntry e;
  auto read = std::make_shared<TpdfSimpleEncoding>();
  e.Found = ARead(*read);
  // A program without an encoding of its own keeps no table.
  if (e.Found) e.Encoding = std::move(read);
  if (e.Found) AEncoding = e.Encoding;
  e.Stored = stored;
  e.Edit = FDocument->EditCount();
  // A full cache is emptied as a whole. Tables already handed out live on through their shared
  // pointers.
  if (FEntries.size() >= size_t(MaxEntries)) FEntries.clear();
  const bool found = e.Found;
  FEntries.insert_or_assign(key, std::move(e));
  return found;
}

std::shared_ptr<TpdfFont> TpdfSharedFonts::Get(TpdfDict* ADict, bool AKeepFontFile, TpdfBuiltInEncodings* AEncodings)
{
  // The keep flag is part of the key, since a font loaded without its program data cannot stand in
  // for one that should hold it.
  const auto key = std::make_pair(static_cast<const TpdfDict*>(ADict), AKeepFontFile);
  if (const auto it = FEntries.find(key); it != FEntries.end()) {
    const TEntry& e = it->second;
    const std::vector<TpdfStream*>& sources = e.Font->Sources();
    bool same = e.Edit == FDocument->EditCount();
    // Stored runs parallel to the font's sources, so one replaced stream, be it the program, the
    // ToUnicode map or a CMap, is enough to reload the font.
    for (size_t i = 0; same && i < sources.size(); ++i) {
      const QByteArray& now = sources[i]->Data();
      same = e.Stored[i].constData() == now.constData() && e.Stored[i].size() == now.size();
    }
    if (same) return e.Font;
    FEntries.erase(it);
  }
  TEntry e;
  e.Edit = FDocument->EditCount();
  e.Font = std::make_shared<TpdfFont>(FDocument, ADict, AKeepFontFile, AEncodings);
  ++FLoads;
  for (TpdfStream* source : e.Font->Sources()) e.Stored.push_back(source->Data());
  if (FEntries.size() >= size_t(MaxEntries)) FEntries.clear();
  // Callers share the font with the cache, so one that is still in use survives when the cache is
  // emptied or its entry is replaced.
  return FEntries.insert_or_assign(key, std::move(e)).first->second.Font;
}

TpdfFontCache::~TpdfFontCache() = default;

void TpdfFontCache::SetSharedFonts(std::shared_ptr<TpdfSharedFonts> AFonts)
{
  // Fonts point into their document, so a cache made for another document is ignored, as is
  // nullptr; the earlier setting then stays.
  if (AFonts && AFonts->Document() == FDocument) FShared = std::move(AFonts);
}

void TpdfFontCache::SetBuiltInEncodings(std::shared_ptr<TpdfBuiltInEncodings> AEncodings)
{
  if (AEncodings && AEncodings->Document() == FDocument) FEncodings = std::move(AEncodings);
}

TpdfFont* TpdfFontCache::Get(TpdfDict* ADict)
{
  if (!ADict) return nullptr;
  // Entries are not checked for edits here: within one cache a dictionary keeps the font it first
  // got, and a shared cache set later affects only dictionaries not yet seen. The returned pointer
  // belongs to this cache's map.
  if (auto it = FFonts.find(ADict); it != FFonts.end()) return it->second.get();
  std::shared_ptr<TpdfFont> font = FShared
                                        ? FShared->Get(ADict, FKeepFontFiles, FEncodings.get())
                                        : std::make_shared<TpdfFont>(FDocument, ADict, FKeepFontFiles, FEncodings.get());
  return FFonts.emplace(ADict, std::move(font)).first->second.get();
}
