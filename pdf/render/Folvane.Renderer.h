#pragma once
// TpdfRenderer: renders the pages of one open document onto a TpdfDevice. It owns what
// outlives a page: the font cache, one outline program per font (embedded or an installed
// substitute), the hidden optional-content groups, a bounded cache of decoded images and the
// warnings. Each page is interpreted by a fresh content interpreter (TRun) inside
// RenderContent.
//
// Ownership: the renderer borrows its document (which must outlive it) and the device of a
// call; it owns cached bitmaps (whose pixel arrays are shared with the bitmaps handed out).
// Fonts, embedded programs and substitutes come from a TpdfFontProgramCache, its own or one
// shared with other renderers of the document.
// Errors: damaged content, annotation appearances and font programs never escape Render: they
// become lines in Warnings() (sorted, each text once). Errors of the device outside the
// interpretation (BeginPage, EndPage, the first Save and clip, the final Restore) reach the
// caller, as does an invalid scale ("Ungültiger Darstellungsmaßstab.").
// Threads: one thread at a time per renderer, and for renderers sharing a font program cache
// one thread at a time for all of them (as for their document); no locks. Only the bitmap
// identity counter is shared between renderers otherwise.

#include "pdf/core/Folvane.Geometry.h"
#include "pdf/render/Folvane.Device.h"
#include "pdf/text/Folvane.Path.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <compare>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TpdfArray;
class TpdfBuiltInEncodings;
class TpdfDict;
class TpdfDocument;
class TpdfFont;
class TpdfFontCache;
class TpdfFontProgram;
class TpdfObject;
class TpdfPage;
class TpdfSharedFonts;
class TpdfStream;
class TFvSystemFonts;
class TRun;

// Decodes an image XObject (or an inline image's stream) into a bitmap; AResources names the
// colour spaces. An empty bitmap draws nothing.
using TpdfImageToBitmapFunc = std::function<TpdfBitmap(TpdfDocument*, TpdfStream*, TpdfDict*)>;
// The same for an image the device samples at a mip level above 0 (TpdfDevice::ImageLevels):
// it may come halved to exactly that level, and then says so in its LevelX/LevelY. When set,
// it decodes every image drawn at such a level, halved or not.
using TpdfImageHalvedFunc = std::function<TpdfBitmap(TpdfDocument*, TpdfStream*, TpdfDict*, int ALevelX, int ALevelY)>;
// The decoders every new renderer starts with; set once at program start by the unit that
// decodes images for rendering. Without one, images draw nothing; without AHalved every
// image is decoded at its own size.
void PdfSetImageToBitmap(TpdfImageToBitmapFunc AFunc, TpdfImageHalvedFunc AHalved = {});

// The next process-wide bitmap identity (the first is 1); any thread.
int64_t PdfNextBitmapId();

// Told the identity of each bitmap a renderer's cache lets go of (pushed out, cleared, or with
// the renderer), so that a device-side cache can drop what it made of it: no renderer hands
// that identity out again. Set once at program start by the unit that keeps such a cache;
// called on the renderer's thread.
using TpdfBitmapDroppedFunc = void (*)(int64_t AId);
void PdfSetBitmapDropped(TpdfBitmapDroppedFunc AFunc);

// Largest page surface edge in device pixels; a larger request is scaled down to fit.
constexpr int PdfMaxPagePixels = 32767;
// Largest page surface area in pixels (one GiB of 32-bit pixels).
constexpr int64_t PdfMaxPageArea = int64_t(1) << 28;
// Work units (operators, glyphs, nested streams) one page with its annotations may take.
constexpr int64_t PdfPageWorkBudget = 40'000'000;
// The warning of a page cut at its work budget.
inline constexpr char16_t PdfPageBudgetWarning[] = u"Seite zu aufwendig: Darstellung abgebrochen.";

// The outline program of one font and whether it is the font's own embedded one (substitutes
// belong to the renderer's substitute list and may be shared by several fonts).
struct TProgramBox {
  std::shared_ptr<TpdfFontProgram> Owned;
  TpdfFontProgram* Prog = nullptr;
  bool Owns() const { return Owned != nullptr; }
};

// The parsed embedded font programs of one document, shared by the renderers given it: a page
// loop with a renderer per page parses each program once, and the outlines the programs keep
// are built once too. An entry is keyed by the font file stream and its kind, and serves only
// while the document's edit count and the stream's stored data are those it was parsed from.
// A program that fails to parse is not kept (each renderer then warns of it as before). The
// renderers' fonts share the built-in encodings read from the programs (Encodings()), the
// fonts themselves (Fonts()) and the installed substitutes loaded for fonts without a program
// (at most MaxSubstitutes, emptied whole past that).
// Bound: the most recently used programs up to ALimit bytes of decoded program data; a
// program's outline cache adds at most one outline per glyph of the font. Programs handed out
// live on with their holders.
// Threads: the document's rule (one thread at a time), which then covers the programs' glyph
// caches too; the window's page workers each render their own copy of the document.
class TpdfFontProgramCache {
public:
  static constexpr int64_t DefaultLimit = int64_t(64) << 20;
  static constexpr int MaxSubstitutes = 32;
  explicit TpdfFontProgramCache(TpdfDocument* ADocument, int64_t ALimit = DefaultLimit);
  ~TpdfFontProgramCache();
  TpdfFontProgramCache(const TpdfFontProgramCache&) = delete;
  TpdfFontProgramCache& operator=(const TpdfFontProgramCache&) = delete;

  TpdfDocument* Document() const { return FDocument; }
  // AFont's embedded program, parsed at the first request; nullptr for a font without one.
  // Raises what parsing raises.
  std::shared_ptr<TpdfFontProgram> Get(TpdfFont* AFont);
  // Programs parsed so far (hits do not count).
  int64_t Parses() const { return FParses; }
  int Count() const { return int(FEntries.size()); }
  int64_t Bytes() const { return FBytes; }
  const std::shared_ptr<TpdfBuiltInEncodings>& Encodings() const { return FEncodings; }
  const std::shared_ptr<TpdfSharedFonts>& Fonts() const { return FFonts; }
  // The installed program of face AIndex of AFile, loaded at the first request under AKey;
  // raises what loading raises, and keeps nothing then.
  std::shared_ptr<TpdfFontProgram> Substitute(const QString& AKey, const QString& AFile, int AIndex);
  // Substitutes loaded so far (hits do not count).
  int64_t SubstituteLoads() const { return FSubstituteLoads; }

private:
  using TKey = std::pair<const TpdfStream*, int>;
  struct TEntry {
    std::shared_ptr<TpdfFontProgram> Program;
    // The stream's stored data when parsed; holding it keeps its address from being reused.
    QByteArray Stored;
    uint64_t Edit = 0;
    int64_t Bytes = 0;
    std::list<TKey>::iterator Order;
  };
  void Drop(std::map<TKey, TEntry>::iterator AIt);

  TpdfDocument* FDocument;
  std::shared_ptr<TpdfBuiltInEncodings> FEncodings;
  std::shared_ptr<TpdfSharedFonts> FFonts;
  std::unordered_map<QString, std::shared_ptr<TpdfFontProgram>> FSubstitutes;
  int64_t FSubstituteLoads = 0;
  int64_t FLimit;
  std::map<TKey, TEntry> FEntries;
  std::list<TKey> FOrder;  // least recently used first
  int64_t FBytes = 0;
  int64_t FParses = 0;
};

class TpdfRenderer {
public:
  // Reads the document's initial layer visibility; raises only what the document's look-ups
  // raise.
  explicit TpdfRenderer(TpdfDocument* ADocument);
  ~TpdfRenderer();
  TpdfRenderer(const TpdfRenderer&) = delete;
  TpdfRenderer& operator=(const TpdfRenderer&) = delete;

  TpdfDocument* Document() const { return FDocument; }
  TpdfFontCache& Fonts() { return *FFonts; }
  const QStringList& Warnings() const { return FWarnings; }
  void AddWarning(const QString& AText);
  int64_t ImageCacheLimit() const { return FImageLimit; }
  void SetImageCacheLimit(int64_t ALimit) { FImageLimit = ALimit; }
  // AHalved may be empty: then images are decoded at their own size whatever is drawn.
  void SetImageDecoder(TpdfImageToBitmapFunc AFunc, TpdfImageHalvedFunc AHalved = {})
  {
    FDecoder = std::move(AFunc);
    FHalved = std::move(AHalved);
  }
  // Work units one page with its annotations may take (default PdfPageWorkBudget).
  void SetWorkBudget(int64_t AUnits) { FWorkBudget = AUnits; }
  // The installed-font index for substitutes (default: FvSystemFonts()); borrowed.
  void SetSystemFonts(TFvSystemFonts* AFonts) { FSystemFonts = AFonts; }
  // Embedded programs from ACache, shared with the other renderers given it; set before the
  // first page. A cache of another document is not used.
  void SetFontProgramCache(std::shared_ptr<TpdfFontProgramCache> ACache);

  // BeginPage with the page size and background, RenderContent, EndPage.
  void Render(TpdfPage* APage, TpdfDevice* ADevice, const TpdfRenderOptions& AOptions);
  // Pixel size of a page (each at least 1). Raises EpdfError for a scale that is not a
  // positive finite number; a size past PdfMaxPagePixels or PdfMaxPageArea is scaled down.
  static void PageSize(TpdfPage* APage, const TpdfRenderOptions& AOptions, int& AWidthPx, int& AHeightPx);
  // The scale PageSize and PageMatrix use: AOptions.Scale, lowered for a page that would pass
  // the edge or area limits. Render then adds a warning beginning "Hinweis:".
  static double RenderScale(TpdfPage* APage, const TpdfRenderOptions& AOptions);
  // User space of the page to device pixels, consistent with PageSize.
  static TpdfMatrix PageMatrix(TpdfPage* APage, const TpdfRenderOptions& AOptions);
  // Page content, then annotation appearances, under AMatrix; no BeginPage/EndPage.
  void RenderContent(TpdfPage* APage, TpdfDevice* ADevice, const TpdfMatrix& AMatrix,
                     const TpdfRenderOptions& AOptions);

  // An image through the cache. ANum is the image's object number when the caller knows it
  // (-1: looked up). Entries are keyed by object number and the document's edit count, so an
  // edited document never shows a stale image. ALevelX, ALevelY: the mip level the device
  // draws it at, which the halving decoder may decode it at; a full-size entry serves any level.
  // APremultiplied: a colour image comes (and is kept) premultiplied, converted in place.
  TpdfBitmap DecodeImage(TpdfStream* AImage, TpdfDict* AResources, bool ACacheable, int32_t ANum = -1,
                         int ALevelX = 0, int ALevelY = 0, bool APremultiplied = false);
  // Empties the cache; each bitmap goes to the dropped-bitmap hook.
  void ClearImageCache();
  int ImageCacheCount() const { return int(FImageCache.size()); }

  // Optional content.
  bool IsOCHidden(TpdfObject* AOC);
  void SetLayerVisible(TpdfObject* AOcg, bool AVisible);
  bool LayerVisible(TpdfObject* AOcg);

  // Fonts and glyph outlines.
  bool HasFontProgram(TpdfFont* AFont);
  bool UsesSubstitute(TpdfFont* AFont);
  // The outline of one code and its matrix (glyph units to text space). AWidth is the PDF
  // width in thousandths; substitutes are narrowed or widened towards it (0.5..1.5).
  bool GlyphOutline(TpdfFont* AFont, uint32_t ACode, double AWidth, TpdfPath& APath, TpdfMatrix& AMatrix);
  // GlyphOutline through a bounded cache, with the outline's bounds in glyph units; nullptr
  // when the code has no outline. Valid until the next call.
  struct TGlyph {
    TpdfPath Path;
    TpdfMatrix Matrix;
    TpdfRect Bounds;
    uint64_t Shape = 0;  // PdfPathShape of Path
  };
  const TGlyph* CachedGlyph(TpdfFont* AFont, uint32_t ACode, double AWidth);
  // The glyph of a code in the font's outline program; -1 for none (and for Type 3 fonts).
  int GlyphId(TpdfFont* AFont, uint32_t ACode);
  TpdfFontProgram* FontProgram(TpdfFont* AFont);
  TpdfFontProgram* SubstituteProgram(TpdfFont* AFont);
  // The family name a substitute for AFont is looked up by, and whether the font counts as
  // symbolic (its own fallback list, never renamed to a text family).
  static QString SubstituteName(TpdfFont* AFont);

private:
  friend class TRun;
  void ReadOCProperties();
  // Draws an annotation that has no appearance stream from its dictionary; false once the
  // page's work budget is spent.
  bool DrawWithoutAppearance(TRun& ARun, TpdfDevice* ADevice, TpdfDict* AAnnot, const TpdfMatrix& AMatrix);
  int HiddenIndex(TpdfObject* AObject) const;

  struct TGlyphKey {
    TpdfFont* Font;
    uint32_t Code;
    double Width;
    bool operator==(const TGlyphKey&) const = default;
  };
  struct TGlyphKeyHash {
    size_t operator()(const TGlyphKey& K) const
    {
      return std::hash<const void*>()(K.Font) ^ (std::hash<uint32_t>()(K.Code) * 31) ^ std::hash<double>()(K.Width);
    }
  };

  struct TImageKey {
    int32_t Num;
    uint64_t Edit;
    int LevelX = 0, LevelY = 0;
    bool Premultiplied = false;
    auto operator<=>(const TImageKey&) const = default;
  };
  struct TImageEntry {
    TpdfBitmap Bitmap;
    std::list<TImageKey>::iterator Order;
  };

  TpdfDocument* FDocument;
  std::unique_ptr<TpdfFontCache> FFonts;
  std::shared_ptr<TpdfFontProgramCache> FProgramCache;  // made at the first program when none was set
  std::unordered_map<TpdfFont*, std::unique_ptr<TProgramBox>> FPrograms;
  std::unordered_map<QString, std::shared_ptr<TpdfFontProgram>> FSubstitutes;
  // nullopt: no outline. Emptied whole when it holds too many points.
  std::unordered_map<TGlyphKey, std::optional<TGlyph>, TGlyphKeyHash> FGlyphs;
  int64_t FGlyphPoints = 0;
  std::vector<TpdfObject*> FHiddenOCGs;
  QStringList FWarnings;
  std::map<TImageKey, TImageEntry> FImageCache;
  std::list<TImageKey> FImageOrder;  // least recently used first
  int64_t FImageBytes = 0;
  int64_t FImageLimit = 268435456;
  TpdfImageToBitmapFunc FDecoder;
  TpdfImageHalvedFunc FHalved;
  TFvSystemFonts* FSystemFonts = nullptr;
  int64_t FWorkBudget = PdfPageWorkBudget;
};
