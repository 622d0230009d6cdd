#pragma once
// TpdfFont: the reading of one font dictionary of a document (Type1, MMType1, TrueType, Type3
// and Type0 with its CIDFont): how string bytes split into codes, which CID and glyph a code
// selects, the Unicode text it stands for and its width. TpdfFontCache keeps one font per font
// dictionary object of a document.
//
// Ownership: a font borrows its document and dictionary (both owned by the document) and owns
// its ToUnicode map and width tables; an encoding CMap read from the CMap folder is shared with
// the folder's cache (immutable). The cache holds its fonts (shared with a TpdfSharedFonts when
// given one); callers never free them. A cache must not outlive its document.
//
// Errors: damaged entries fall back to defaults (an unreadable ToUnicode: none; an unreadable
// encoding CMap: identity; an unreadable embedded TrueType program: no glyph map). Only errors
// of the document itself while resolving pass out of the constructor (and of TpdfFontCache::Get,
// which then caches nothing).
//
// Threads: one thread at a time per font and per cache (Unicode fills lazy maps, UnicodeStrict
// toggles a field).

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/text/Folvane.GlyphNames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class TpdfCMap;
class TpdfDict;
class TpdfDocument;
class TpdfStream;

enum TpdfFontKind { fkType1, fkTrueType, fkType3, fkType0, fkUnknown };

enum TpdfFontFileKind { ffNone, ffType1, ffTrueType, ffCFF, ffCIDCFF, ffOpenType };

struct TpdfCharCode {
  uint32_t Code = 0;
  int32_t Length = 1;        // bytes the code took
  bool IsWordSpace = false;  // the single byte 32, to which word spacing applies
};

// The name without a subset tag ("ABCDEF+Name" → "Name"); other names unchanged.
QString PdfStripSubsetPrefix(const QString& AName);
// 0..11 for the Latin standard fonts (order of PdfStd14FontNames) and their common aliases,
// 100 for Symbol, 101 for ZapfDingbats, -1 otherwise.
int PdfStd14Index(const QString& AName);

// The built-in encodings read from embedded programs, shared by the font caches of one
// document (each renderer makes fonts of its own), so that a program is inflated and read for
// its encoding once. An entry serves while the document's edit count and the stream's stored
// data are those it was read from. At most MaxEntries programs (up to about 10 KB each);
// emptied whole past that. The encodings handed out are immutable and shared with the fonts
// that took them. Threads: the document's rule.
class TpdfBuiltInEncodings {
public:
  static constexpr int MaxEntries = 1024;
  explicit TpdfBuiltInEncodings(TpdfDocument* ADocument) : FDocument(ADocument) {}
  TpdfDocument* Document() const { return FDocument; }
  // The encoding of AFile read as AKind: from the entry, or by ARead (which gives false for a
  // program without one of its own) when none serves. AEncoding is set only on true.
  bool Get(TpdfStream* AFile, int AKind, std::shared_ptr<const TpdfSimpleEncoding>& AEncoding,
           const std::function<bool(TpdfSimpleEncoding&)>& ARead);
  int64_t Reads() const { return FReads; }

private:
  struct TEntry {
    bool Found = false;
    std::shared_ptr<const TpdfSimpleEncoding> Encoding;
    QByteArray Stored;  // the stream's stored data when read; holding it keeps its address
    uint64_t Edit = 0;
  };
  TpdfDocument* FDocument;
  std::map<std::pair<const TpdfStream*, int>, TEntry> FEntries;
  int64_t FReads = 0;
};

class TpdfFont;

// Fonts shared by the font caches of one document's renderers: each renderer would otherwise
// read every font dictionary again (ToUnicode CMap, widths, encoding). An entry serves while
// the document's edit count and the stored data of every stream the font reads are those it
// was made from. At most MaxEntries fonts, emptied whole past that; a font handed out lives on
// with the caches holding it. Threads: the document's rule.
class TpdfSharedFonts {
public:
  static constexpr int MaxEntries = 512;
  explicit TpdfSharedFonts(TpdfDocument* ADocument) : FDocument(ADocument) {}
  TpdfDocument* Document() const { return FDocument; }
  // The font of ADict, made (with AKeepFontFile and AEncodings, as TpdfFont's) when no entry
  // serves; raises what making it raises, and keeps nothing then.
  std::shared_ptr<TpdfFont> Get(TpdfDict* ADict, bool AKeepFontFile, TpdfBuiltInEncodings* AEncodings);
  // Fonts made so far (hits do not count).
  int64_t Loads() const { return FLoads; }
  int Count() const { return int(FEntries.size()); }

private:
  struct TEntry {
    std::shared_ptr<TpdfFont> Font;
    uint64_t Edit = 0;
    // The stored data of the font's streams when made; holding it keeps the addresses.
    std::vector<QByteArray> Stored;
  };
  TpdfDocument* FDocument;
  std::map<std::pair<const TpdfDict*, bool>, TEntry> FEntries;
  int64_t FLoads = 0;
};

class TpdfFont {
public:
  // Reads the font dictionary; raises only what the document's look-ups raise. With
  // AKeepFontFile, an embedded program inflated while loading (to read its built-in encoding)
  // is kept for TakeFontFileData, so that a renderer does not inflate it a second time.
  // AEncodings (borrowed, for the constructor only) may give that encoding without inflating.
  TpdfFont(TpdfDocument* ADocument, TpdfDict* ADict, bool AKeepFontFile = false,
           TpdfBuiltInEncodings* AEncodings = nullptr);
  ~TpdfFont();
  TpdfFont(const TpdfFont&) = delete;
  TpdfFont& operator=(const TpdfFont&) = delete;

  // The codes of a string in order.
  std::vector<TpdfCharCode> ReadCodes(QByteArrayView ABytes) const;
  // The same into a caller's vector (cleared first), so a loop can reuse its storage.
  void ReadCodes(QByteArrayView ABytes, std::vector<TpdfCharCode>& ACodes) const;
  // Glyph name of a simple font's code; empty for Type0 fonts and codes above 255.
  QString GlyphName(uint32_t ACode) const;
  uint32_t Cid(uint32_t ACode) const;
  uint32_t Gid(uint32_t ACid) const;
  // Unicode text of a code: possibly empty, possibly several code units.
  QString Unicode(uint32_t ACode);
  // Unicode without guesses: for Type0 fonts no embedded-program look-up and no
  // one-byte-identity fallback.
  QString UnicodeStrict(uint32_t ACode);
  // Glyph width per 1000 of the font size.
  double Width(uint32_t ACode);

  bool IsBold() const;
  bool IsItalic() const;
  bool IsSymbolic() const;
  bool IsFixedPitch() const;
  bool IsSerif() const;

  TpdfDocument* Document() const { return FDocument; }
  TpdfDict* Dict() const { return FDict; }
  TpdfFontKind Kind() const { return FKind; }
  const QString& Subtype() const { return FSubtype; }
  const QString& BaseFont() const { return FBaseFont; }
  bool HasEncoding() const { return FHasEncoding; }
  const TpdfCMap* ToUnicodeMap() const { return FToUnicode.get(); }
  // The encoding CMap of a Type0 font; nullptr for other kinds.
  const TpdfCMap* CMap() const { return FCMap.get(); }
  TpdfDict* Descendant() const { return FDescendant; }
  TpdfDict* Descriptor() const { return FDescriptor; }
  const TpdfMatrix& FontMatrix() const { return FFontMatrix; }
  double Ascent() const { return FAscent; }
  double Descent() const { return FDescent; }
  double CapHeight() const { return FCapHeight; }
  double ItalicAngle() const { return FItalicAngle; }
  const TpdfRect& BBox() const { return FBBox; }
  int32_t Flags() const { return FFlags; }
  TpdfStream* FontFile() const { return FFontFile; }
  // The decoded data of FontFile: what loading kept, handed over once (the font drops it),
  // else read from the document afresh; empty without a font file.
  QByteArray TakeFontFileData();
  TpdfFontFileKind FontFileKind() const { return FFontFileKind; }
  int Std14Index() const { return FStd14; }
  bool Vertical() const { return FVertical; }
  bool CidToGidIdentity() const { return FCidToGidIdentity; }
  // The streams the font reads (font file, ToUnicode, encoding CMap, CIDToGIDMap), for caches
  // that must notice a change of one.
  const std::vector<TpdfStream*>& Sources() const { return FSources; }

private:
  // One run of CIDs of the same width; the runs are disjoint and sorted.
  struct TWidthRun {
    uint32_t Low;
    uint32_t High;
    double Width;
  };

  void LoadDescriptor(TpdfDict* ADescriptor);
  void LoadSimple(TpdfBuiltInEncodings* AEncodings);
  void LoadType0();
  void LoadCidWidths();
  void LoadCollectionUnicode();
  QString ComputeUnicode(uint32_t ACode);
  QString ProgramUnicode(uint16_t AGlyph);
  double StandardWidth(uint32_t ACode);
  double CidWidth(uint32_t ACid) const;

  TpdfDocument* FDocument;
  TpdfDict* FDict;
  TpdfFontKind FKind = fkUnknown;
  QString FSubtype;
  QString FBaseFont;
  // The glyph name of a simple font's code 0..255: FEncodingChanges over FEncoding.
  const QString& EncodingName(uint32_t ACode) const;
  // The base or built-in table the encoding starts from, shared with other fonts (a table of
  // 256 names of its own per font adds up over a document's fonts); never null.
  std::shared_ptr<const TpdfSimpleEncoding> FEncoding = PdfSharedBaseEncoding(beNone);
  // The codes whose names Differences change from FEncoding, by code.
  std::vector<std::pair<uint8_t, QString>> FEncodingChanges;
  bool FHasEncoding = false;
  std::unique_ptr<TpdfCMap> FToUnicode;
  std::shared_ptr<const TpdfCMap> FCMap;
  TpdfDict* FDescendant = nullptr;
  TpdfDict* FDescriptor = nullptr;
  int32_t FFirstChar = 0;
  std::vector<double> FWidths;
  double FMissingWidth = 0;
  std::vector<TWidthRun> FCidWidths;
  double FDefaultWidth = 1000;
  QByteArray FCidToGid;
  bool FCidToGidIdentity = false;
  TpdfMatrix FFontMatrix{0.001, 0, 0, 0.001, 0, 0};
  int FStd14 = -1;
  int FSymbolTable = 0;
  int32_t FFlags = 0;
  double FAscent = 800;
  double FDescent = -200;
  double FCapHeight = 700;
  double FItalicAngle = 0;
  TpdfRect FBBox{0, -200, 1000, 800};
  TpdfStream* FFontFile = nullptr;
  std::vector<TpdfStream*> FSources;
  // FontFile's data as loading decoded it, until TakeFontFileData (only with AKeepFontFile).
  QByteArray FFontFileData;
  bool FKeepFontFile = false;
  TpdfFontFileKind FFontFileKind = ffNone;
  bool FVertical = false;
  std::unique_ptr<std::unordered_map<uint16_t, uint32_t>> FGlyphUnicode;
  bool FGlyphUnicodeTried = false;
  bool FStrictUnicode = false;
  // The CID-to-Unicode map of the character collection, for Type0 fonts whose CIDs are those
  // of the collection (a CMap other than Identity, or a CID-keyed Type 1/CFF descendant).
  std::shared_ptr<const TpdfCMap> FCollectionUnicode;

  // Results of Unicode, per code: the 256 codes of a simple font, a bounded hash for Type0. The
  // table is made at the first call: rendering, which has most fonts, asks for no text.
  std::unique_ptr<std::array<QString, 256>> FSimpleText;
  std::array<bool, 256> FSimpleTextSet{};
  QHash<uint32_t, QString> FCodeText;
};

class TpdfFontCache {
public:
  // AKeepFontFiles: the fonts keep the program data they decoded while loading (see TpdfFont).
  explicit TpdfFontCache(TpdfDocument* ADocument, bool AKeepFontFiles = false)
      : FDocument(ADocument), FKeepFontFiles(AKeepFontFiles)
  {
  }
  ~TpdfFontCache();
  TpdfFontCache(const TpdfFontCache&) = delete;
  TpdfFontCache& operator=(const TpdfFontCache&) = delete;

  TpdfDocument* Document() const { return FDocument; }
  // nullptr for nullptr; else the font of that very dictionary object, created on first use.
  // Errors of the document while reading a new font pass out; nothing is cached then.
  TpdfFont* Get(TpdfDict* ADict);
  int32_t Count() const { return static_cast<int32_t>(FFonts.size()); }
  // Built-in encodings shared with other caches of the document, for the fonts made from now
  // on; one of another document is not used.
  void SetBuiltInEncodings(std::shared_ptr<TpdfBuiltInEncodings> AEncodings);
  // Fonts shared with other caches of the document, for the fonts asked for from now on; one
  // of another document is not used.
  void SetSharedFonts(std::shared_ptr<TpdfSharedFonts> AFonts);

private:
  TpdfDocument* FDocument;
  bool FKeepFontFiles;
  std::shared_ptr<TpdfBuiltInEncodings> FEncodings;
  std::shared_ptr<TpdfSharedFonts> FShared;
  std::unordered_map<const TpdfDict*, std::shared_ptr<TpdfFont>> FFonts;
};
