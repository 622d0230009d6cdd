#pragma once
// TpdfDocument: a PDF file held in memory (or, for a one-off job, read from its file as its
// parts are needed: LoadFromFileOnDemand). It keeps the file's bytes unchanged, one object
// slot per object number (the cross-reference information), the merged trailer, the security
// handler of an encrypted file, the cached page list and the warnings collected while reading.
//
// Opening (Folvane.Document.cpp) reads the header, the cross-reference sections (tables,
// streams, hybrid files, the Prev chain) and the Encrypt dictionary; objects are parsed one at
// a time on first use (Folvane.Document.Objects.cpp); a damaged cross-reference chain is
// rebuilt by a scan of the file (Folvane.Document.Repair.cpp).
//
// Ownership: the document owns every object a slot holds, its trailer and its security
// handlers. Objects handed out by GetObject, Resolve and the other look-ups stay owned by the
// document (or by the container they sit in); callers never free them. A repair never frees
// an object that was handed out: objects already loaded keep their slots, and values of the
// old trailer are kept alive until the document is freed. ReplaceObject and DeleteObject do
// free the object they replace or delete.
//
// Errors: EpdfError and its descendants EpdfPasswordError and EpdfCertificateRequired.
// Reading is tolerant: see the loaders and GetObject.
//
// Threads: a document and its objects are used by one thread at a time; loading changes the
// slot table, so even read-only use from two threads at once is not allowed.

#include "pdf/core/Folvane.Filters.h"
#include "pdf/core/Folvane.Geometry.h"
#include "pdf/core/Folvane.Objects.h"
#include "pdf/core/Folvane.Security.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QIODevice;
class TpdfFileSource;
class TpdfLexer;
class TpdfSecurity;
class TpdfDocument;

// A password is missing or wrong.
FV_DECLARE_EXCEPTION(EpdfPasswordError, EpdfError);
// The file is encrypted for certificates and no matching digital ID is available.
FV_DECLARE_EXCEPTION(EpdfCertificateRequired, EpdfPasswordError);

enum TpdfXrefKind {
  xkNone,       // no entry known
  xkFree,       // free entry
  xkInUse,      // in the file body at a byte offset
  xkCompressed  // inside an object stream
};

// One slot per object number, 16 bytes: a file of 10^5 objects touches its table in full. The
// fields from the file are narrowed on the way in (PdfSlotOffset, PdfSlotGen).
struct TpdfSlot {
  std::unique_ptr<TpdfObject> Obj;  // the object once loaded or created
  int64_t Offset : 41 = 0;          // xkInUse: byte offset; xkCompressed: number of the object stream
  int64_t Gen : 18 = 0;             // xkInUse/xkFree: generation; xkCompressed: index in the object stream
  TpdfXrefKind Kind : 2 = xkNone;
  bool Loaded : 1 = false;          // settled: Obj holds the object, or nullptr when reading failed
  bool Deleted : 1 = false;         // deleted in memory
  // Obj was read from the file and its fingerprint is not taken yet: an incremental save takes
  // it from the object read once more (most objects are never saved, so reading stays cheap).
  bool HashFromFile : 1 = false;
};
static_assert(sizeof(TpdfSlot) == 16);

// A byte offset or stream number from a cross-reference section as a slot holds it: one past a
// tebibyte, which no file here reaches, becomes -1 (no place to read).
constexpr int64_t PdfSlotOffset(int64_t AOffset)
{
  constexpr int64_t kLimit = int64_t(1) << 40;
  return AOffset < -kLimit || AOffset >= kLimit ? -1 : AOffset;
}
// A generation or member index as a slot holds it. Generations end at 65535, so only a damaged
// entry is clamped; a member index is only a hint (the stream's header is searched).
constexpr int64_t PdfSlotGen(int64_t AGen)
{
  constexpr int64_t kLimit = int64_t(1) << 17;
  return AGen < -kLimit ? -kLimit : AGen >= kLimit ? kLimit - 1 : AGen;
}

// The slot table's memory comes zeroed from calloc and a new slot is left as that memory is (a
// default slot is all zero bytes). The table grows a half at a time; the slots it holds past
// the highest number a file uses are then never touched, so a large file's table costs the
// memory of the slots it uses. The table only ever grows: a slot given back is not zeroed.
template <class T>
struct TpdfZeroedAllocator {
  using value_type = T;
  TpdfZeroedAllocator() = default;
  template <class U>
  TpdfZeroedAllocator(const TpdfZeroedAllocator<U>&) {}
  T* allocate(size_t ACount)
  {
    void* p = std::calloc(ACount, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* AItems, size_t) { std::free(AItems); }
  template <class U>
  void construct(U*) {}
  template <class U, class... TArgs>
  void construct(U* AItem, TArgs&&... AArgs)
  {
    ::new (static_cast<void*>(AItem)) U(std::forward<TArgs>(AArgs)...);
  }
  bool operator==(const TpdfZeroedAllocator&) const { return true; }
};
using TpdfSlotTable = std::vector<TpdfSlot, TpdfZeroedAllocator<TpdfSlot>>;

// The view of one page dictionary of a document. The page list of the document owns its
// pages; a page becomes invalid when the list is dropped or rebuilt.
class TpdfPage {
public:
  TpdfPage(TpdfDocument* ADocument, TpdfDict* ADict, int32_t ANum, int32_t AGen)
      : FDocument(ADocument), FDict(ADict), FNum(ANum), FGen(ANum < 0 ? 0 : AGen) {}
  TpdfPage(const TpdfPage&) = delete;
  TpdfPage& operator=(const TpdfPage&) = delete;

  TpdfDocument* Document() const { return FDocument; }
  TpdfDict* Dict() const { return FDict; }
  int32_t Num() const { return FNum; }
  int32_t Gen() const { return FGen; }
  int32_t Index() const { return FIndex; }

  // --- Attributes, content and annotations -------------------------------------------------
  // Look-ups go through the document and raise only what its look-ups raise (an object stream
  // that cannot be decoded). Returned objects are owned by the document.
  // The resolved value of AKey from the page or its nearest ancestor (at most 64 dictionaries).
  TpdfObject* InheritedValue(QAnyStringView AKey) const;
  // The inherited MediaBox, or [0 0 612 792] when it is missing or has no area.
  TpdfRect MediaBox() const;
  // The inherited CropBox cut to the media box; the media box when missing or without area.
  TpdfRect CropBox() const;
  // The inherited Rotate as 0, 90, 180 or 270.
  int32_t Rotate() const;
  // Puts the normalised angle into the page dictionary itself.
  void SetRotate(int32_t ADegrees);
  // Crop box size as seen after rotation.
  double ViewWidth() const;
  double ViewHeight() const;
  TpdfDict* Resources() const;
  // The page's own resources, copied from the inherited ones (or new) when it has none.
  TpdfDict* ResourcesForWrite();
  std::vector<TpdfStream*> ContentStreams() const;
  // The decoded content streams joined with a line feed, each stream decoded once. Raises
  // EpdfError when the joined content would pass kPdfMaxDecodedSize.
  QByteArray ContentData() const;
  // Replaces the content by one new stream; the old content objects stay unreferenced.
  void SetContentData(const QByteArray& AData, bool ACompress);
  // New content before the old (AFront) or after it, the old content wrapped in q/Q.
  void AddContent(const QByteArray& AData, bool AFront);
  // The page's own Annots array; with ACreate a new empty one when it has none.
  TpdfArray* Annotations(bool ACreate);

private:
  friend class TpdfDocument;
  TpdfDocument* FDocument;
  TpdfDict* FDict;
  int32_t FNum;
  int32_t FGen;
  int32_t FIndex = 0;
};

// --- Saving: options ---------------------------------------------------------------------------
enum TpdfSaveMode : uint8_t { smFull, smIncremental };

struct TpdfSaveOptions {
  TpdfSaveMode Mode = smFull;
  bool CompressStreams = true;  // Flate-compress streams without a filter (full save only)
  bool ObjectStreams = false;   // objects that are not streams go into object streams (full save only)
  QString MinVersion;           // lowest header version to write, empty for none (full save only)

  static TpdfSaveOptions Default() { return TpdfSaveOptions(); }
  static TpdfSaveOptions Incremental()
  {
    TpdfSaveOptions o;
    o.Mode = smIncremental;
    return o;
  }
};

// Source object number -> object number in the importing document (ImportObject).
using TpdfImportMap = std::unordered_map<int32_t, int32_t>;

// Pages InsertPage adds to one document object unless SetMaxPages says otherwise.
constexpr int32_t PdfDefaultMaxPages = 10000;

class TpdfDocument {
public:
  // A new document: the catalog as object 1 and an empty page-tree root as object 2.
  TpdfDocument();
  ~TpdfDocument();
  TpdfDocument(const TpdfDocument&) = delete;
  TpdfDocument& operator=(const TpdfDocument&) = delete;

  // --- Opening -----------------------------------------------------------------------------
  // Each loader returns a new document owned by the caller. A damaged cross-reference chain is
  // repaired by a scan. Raises EpdfError when the data is no readable PDF, EpdfPasswordError
  // when the password is missing or wrong, EpdfCertificateRequired when the file is encrypted
  // for certificates and no registered digital ID fits.
  static std::unique_ptr<TpdfDocument> LoadFromBytes(const QByteArray& AData, const QString& APassword = QString());
  // Reads everything from the device's position to its end.
  static std::unique_ptr<TpdfDocument> LoadFromStream(QIODevice& AStream, const QString& APassword = QString());
  // Reads the whole file into memory first, so that a later change of the file by another
  // program cannot affect the open document.
  static std::unique_ptr<TpdfDocument> LoadFromFile(const QString& AFileName, const QString& APassword = QString());
  // Reads the file as its parts are needed, for a job that ends with the document (the command
  // line): the file is not held in memory. A change of the file in place raises EpdfError at
  // the next read that reaches it; OriginalData, a save and a repair read the whole file then.
  static std::unique_ptr<TpdfDocument> LoadFromFileOnDemand(const QString& AFileName,
                                                            const QString& APassword = QString());

  // --- State ---------------------------------------------------------------------------------
  TpdfDict* Trailer() const { return FTrailer.get(); }
  // The trailer's Root resolved to a dictionary.
  TpdfDict* Catalog();
  const QString& Version() const { return FVersion; }
  void SetVersion(const QString& AVersion) { FVersion = AVersion; }
  bool IsEncrypted() const { return FSecurity != nullptr; }
  TpdfSecurity* Security() const { return FSecurity.get(); }
  bool Repaired() const { return FRepaired; }
  const QStringList& Warnings() const { return FWarnings; }
  // The opened bytes; a document read on demand reads the whole file now (raising EpdfError
  // when it changed).
  const QByteArray& OriginalData() const;
  // Whether the document came from bytes or a file (OriginalData is not empty), without
  // reading them.
  bool HasOriginalData() const { return FSource || !FData.isEmpty(); }
  // The size of the opened bytes.
  int64_t OriginalSize() const;
  int32_t HeaderOffset() const { return FHeaderOffset; }
  int64_t LastXref() const { return FLastXref; }
  bool LastXrefIsStream() const { return FLastXrefIsStream; }
  int32_t EncryptNum() const { return FEncryptNum; }
  // The slot table (index = object number), for the savers and for diagnostics.
  const TpdfSlotTable& Slots() const { return FSlots; }
  // MD5 of object ANum serialised as read or last saved incrementally; empty when none is taken.
  QByteArray SlotHash(int32_t ANum) const
  {
    const auto it = FHashes.find(ANum);
    return it == FHashes.end() ? QByteArray() : it->second;
  }

  // --- Objects -------------------------------------------------------------------------------
  // The indirect object ANum, loaded on first use; nullptr for numbers of 0 or less or beyond
  // the table, deleted, free or unknown numbers, and while that number is being loaded. An
  // unreadable object starts the repair once; after it, it gives nullptr and the warning
  // "Objekt %d nicht lesbar.". Raises EpdfError only when an object stream cannot be decoded
  // or the security handler cannot decrypt (a key length AES does not take).
  TpdfObject* GetObject(int32_t ANum);
  // Follows references (at most 32 steps); nullptr when one is still left or a step fails.
  TpdfObject* Resolve(TpdfObject* AObject);
  // For a reader that needs a stream once (a page's content): in a document read on demand,
  // the stream object ANum when it is not loaded yet, parsed apart and owned by the caller, so
  // that its bytes go when the caller is done instead of staying with the document to its end.
  // nullptr otherwise; an object it parsed that is no stream is then loaded as GetObject does.
  std::unique_ptr<TpdfStream> TakeStreamOnce(int32_t ANum);

  // Stores the object (ownership passes to the document) as a new indirect object; returns
  // its number.
  int32_t AddObject(std::unique_ptr<TpdfObject> AObject);
  // Puts AObject into slot ANum, freeing the object it replaces; drops the page list when the
  // page tree may be affected. Raises EpdfError "Ungültige Objektnummer %d." below 1.
  void ReplaceObject(int32_t ANum, std::unique_ptr<TpdfObject> AObject);
  // Frees the object and records the number as deleted; out-of-range numbers are ignored.
  void DeleteObject(int32_t ANum);
  // The number of the slot holding exactly AObject, or -1.
  int32_t ObjectNumber(const TpdfObject* AObject) const;
  int32_t MaxObjectNumber() const { return static_cast<int32_t>(FSlots.size()) - 1; }
  // Grows with every change of the object table (AddObject, ReplaceObject, DeleteObject);
  // code that changes an object in place calls NoteEdit. Caches of derived data (decoded
  // images) key by it, so they never serve a stale result.
  uint64_t EditCount() const { return FEditCount; }
  void NoteEdit() { ++FEditCount; }
  // Slots from 1 that are in use or compressed and not deleted, loaded or not.
  int32_t ObjectCount() const;

  // The stream's data after all its standard filters (stored data is already decrypted).
  QByteArray StreamData(TpdfStream* AStream);
  // The data decoded up to the first image filter, with that filter and its parameters.
  TpdfDecodeResult DecodeStream(TpdfStream* AStream);

  // --- Pages (cached page list) ------------------------------------------------------------
  // Drops the cached page list; pages obtained earlier become invalid.
  void InvalidatePages()
  {
    FPages.clear();
    FCountedPages.clear();
    FFlatKids = nullptr;
    FAhead = TPageTreeAhead{};
  }
  // Pages in tree order; the list is built on first use and owned by the document.
  const std::vector<std::unique_ptr<TpdfPage>>& Pages();
  int32_t PageCount();
  // Raises EpdfError "Seite %d gibt es nicht (%d Seiten)." outside 0..PageCount-1.
  // Before the list is built, a page is found by descending through the nodes' Count
  // entries (a first page costs a few objects, not the whole tree: kids after the one that
  // holds the page are not read); a node on the way that is not sound (kids that are no
  // pages or nodes, counts that cannot add up) builds the list instead. The page stays
  // valid when the list is built later.
  TpdfPage* GetPage(int32_t AIndex);
  // Whether the page list has been built (the whole tree walked).
  bool PageListBuilt() const { return !FPages.empty(); }
  // The Count of the tree's root while the list is not built, when the root is a sound node
  // (a typed node by reference whose kids' counts add up) and no larger than the file's
  // number of objects; otherwise -1. A guess for a viewer that lays out pages before the
  // walk; PageCount is the truth.
  int32_t ClaimedPageCount();
  // Reads up to AObjects further objects of the page tree, in the order a walk meets them,
  // so that a thread that must stay responsive builds the list in slices: once the tree is
  // read through, building the list reads nothing more of a sound tree. True when the tree
  // is read through, the list is built, or the document changed since the reading began (the
  // list then is built as usual on first use).
  bool ReadPageTreeAhead(int32_t AObjects);
  // The page operations first flatten the tree (one root whose kids are all pages, inherited
  // attributes copied into the pages) and rebuild the list afterwards: earlier TpdfPage
  // pointers become invalid.
  // A new empty page at AIndex (out of range: at the end); the returned page is the list's.
  // Appending costs constant time: a tree left flat by the last insertion is not walked
  // again, and earlier pages stay valid then. Past MaxPages pages it raises EpdfError
  // "Zu viele Seiten: mehr als %d neue Seiten in einem Dokument." and adds nothing.
  TpdfPage* InsertPage(int32_t AIndex, const TpdfRect& AMediaBox);
  // How many pages InsertPage may add to this document object (0: no limit): the importers'
  // cap on the pages one file makes, since each import fills a fresh document.
  // Default PdfDefaultMaxPages.
  int32_t MaxPages() const { return FMaxPages; }
  void SetMaxPages(int32_t AMax) { FMaxPages = AMax; }
  // Raises EpdfError "Seite %d gibt es nicht." for a bad index.
  void DeletePage(int32_t AIndex);
  // Raises EpdfError "Seite verschieben: ungültige Position." for a bad position.
  void MovePage(int32_t AFrom, int32_t ATo);
  // True when the page list did not come from a sound page tree: a kid that names no page
  // or node, a page reached twice, a Count that disagrees, or pages found from the page
  // objects. Known once the list is built.
  bool PageTreeDamaged() { Pages(); return FPageTreeDamaged; }
  // Replaces a damaged page tree by a flat sound one over the current page list (a catalog
  // that is no catalog is replaced too); nothing happens to a sound tree. The writers call
  // it before writing. Earlier TpdfPage pointers become invalid when it changes anything.
  void RepairPageTree();
  // Copies the source's pages (ASource may be this document) into the tree at AAt (out of
  // range: at the end); objects shared by the pages are copied once. A bad source index
  // raises the source's GetPage error before anything is inserted.
  void ImportPages(TpdfDocument& ASource, const std::vector<int32_t>& AIndices, int32_t AAt);
  // A deep copy of AObject of ASource; objects it refers to are added to this document once
  // per map entry. The caller owns the result.
  std::unique_ptr<TpdfObject> ImportObject(TpdfDocument& ASource, TpdfObject* AObject, TpdfImportMap& AMap);

  // --- Saving --------------------------------------------------------------------------------
  // Writes the document: in full (only what Root and Info reach, renumbered from 1), or as an
  // incremental update appended to the opened bytes when AOptions asks for it, the document
  // came from data, was not repaired and no encryption change is pending. After an incremental
  // save the document continues from the bytes it wrote (OriginalData grows by the update), so
  // a further incremental save appends to them. Errors of loading, encrypting and writing
  // raise; the output is then incomplete.
  void SaveToStream(QIODevice& AStream, const TpdfSaveOptions& AOptions = TpdfSaveOptions::Default());
  QByteArray SaveToBytes(const TpdfSaveOptions& AOptions = TpdfSaveOptions::Default());
  // Writes the bytes (in blocks, never the whole output in memory) to a temporary file that
  // then replaces the file atomically; on any error the old file stays as it was and EpdfError
  // is raised.
  void SaveToFile(const QString& AFileName, const TpdfSaveOptions& AOptions = TpdfSaveOptions::Default());
  // AES-256 encryption for the next saves (always a full save from then on).
  void SetEncryption(const QString& AUserPassword, const QString& AOwnerPassword, TpdfPermissions APermissions);
  // Takes ownership of a ready handler and its Encrypt dictionary (both required).
  void SetCustomEncryption(std::unique_ptr<TpdfSecurity> ASecurity, std::unique_ptr<TpdfDict> AEncrypt);
  // The next saves are written in plain.
  void RemoveEncryption();

private:
  explicit TpdfDocument(int);  // empty: a trailer without entries and the free slot 0

  // Opening.
  void Load(const QString& APassword);
  // A lexer over the opened bytes (in memory or in the file) from AStart.
  TpdfLexer FileLexer(int32_t AStart) const;
  // The last APattern beginning at or before AStart in the opened bytes, or -1.
  int32_t FindBytesBack(QByteArrayView APattern, int32_t AStart) const;
  // A document read on demand takes the whole file into memory.
  void ReadWholeFile() const;
  int64_t FindStartXref() const;
  void ReadXrefChain(int64_t AStart);
  bool ReadXrefAt(int64_t AOffset, int64_t& APrev, bool& AIsStream);
  void ReadXrefTable(TpdfLexer& ALexer, std::vector<int32_t>& AFreed);
  void ReadXrefStream(TpdfStream* AStream);
  void MergeTrailer(const TpdfDict* ADict);
  bool ParseObjectAt(int64_t AOffset, int32_t AExpected, std::unique_ptr<TpdfObject>& AResult);
  bool TryParseAt(int64_t AOffset, int32_t AExpected, std::unique_ptr<TpdfObject>& AResult);
  int64_t ResolveLength(int32_t ANum);
  void EnsureSlot(int32_t ANum);
  // Whether a number read from the file may get a slot (bounded by the file's size).
  bool FileNumberOk(int64_t ANum) const;
  void SetupSecurity(const QString& APassword);

  // Objects.
  // An object stream's members: (object number, byte position in the decoded data), a number
  // of -1 for a pair that names nothing usable or repeats an earlier number.
  struct TObjStm {
    std::vector<std::pair<int32_t, int32_t>> Members;
    QByteArray Data;         // the decoded data while the stream is among the recent ones
    int64_t Budget = 0;      // bytes the members' parses may still walk
    bool WholeLoad = false;  // decoded again after its data was dropped: load every member now
  };
  // The stream's entry with its data decoded, or nullptr when the stream is missing.
  TObjStm* ObjectStream(int64_t AStreamNum);
  // Parses member AIndex of the stream and stores it in its slot.
  void LoadObjectStreamMember(int64_t AStreamNum, TObjStm& AStm, size_t AIndex);
  void LoadCompressed(int32_t ANum, int64_t AStreamNum);
  // The fingerprint of the object as the file holds it (read once more), empty when it cannot
  // be read.
  QByteArray FileFingerprint(int32_t ANum);
  void ForgetObjectStreams()
  {
    FObjStms.clear();
    FObjStmRecent.clear();
  }
  void DecryptObject(TpdfObject* AObject, int32_t ANum, int32_t AGen);
  void StoreLoaded(int32_t ANum, std::unique_ptr<TpdfObject> AObject);
  bool IsLoading(int32_t ANum) const;
  bool PageTreeMayChange(int32_t ANum, const TpdfObject* AOld, const TpdfObject* ANew) const;
  TpdfResolveFunc Resolver();

  // Repair.
  void Reconstruct();
  void ScanObjectHeaders();

  // Pages.
  TpdfDict* PagesRoot();
  int32_t PagesRootNumber();
  void LoadPageList();
  // The page AIndex found through the nodes' counts, or nullptr (see GetPage). AWholeNodes
  // reads every kid of the nodes on the way, where kids after the page's are otherwise
  // trusted by their number.
  TpdfPage* CountedPage(int32_t AIndex, bool AWholeNodes = false);
  // Children of page-tree nodes that the nodes' kids do not name (found through /Parent),
  // in object order.
  using TpdfOrphanMap = std::unordered_map<const TpdfDict*, std::vector<int32_t>>;
  // Appends the pages under ANode (a page, a page-tree node or a reference to either); marks
  // the tree damaged for anything unsound. With AOrphans, a kid that names nothing usable is
  // replaced by the node's next orphan and the rest follow the node's kids.
  void WalkPageTree(TpdfObject* ANode, std::unordered_set<const TpdfDict*>& AVisited, int32_t AExpected,
                    TpdfOrphanMap* AOrphans = nullptr);
  // Page and node objects no walk reached, by the dictionary their /Parent names.
  TpdfOrphanMap FindPageOrphans(const std::unordered_set<const TpdfDict*>& AVisited);
  // When the page tree gives no page: the page list from the file's page objects, with a
  // warning; a file without any says so in a warning.
  void RecoverPageList();
  void FlattenPageTree();
  bool PageTreeStillFlat();

  // Saving.
  void SaveFull(TpdfOutput& AOut, const TpdfSaveOptions& AOptions);
  void SaveIncremental(QIODevice& AStream);

  // The opened bytes, or (read on demand) empty with the file as FSource until ReadWholeFile.
  mutable QByteArray FData;
  mutable std::shared_ptr<const TpdfFileSource> FSource;
  int32_t FHeaderOffset = 0;
  QString FVersion = QStringLiteral("1.7");
  TpdfSlotTable FSlots;
  // The slots' fingerprints, apart from them: only objects an incremental save compared have
  // one, and a large file has a hundred thousand slots.
  std::unordered_map<int32_t, QByteArray> FHashes;
  std::unique_ptr<TpdfDict> FTrailer;
  std::unique_ptr<TpdfSecurity> FSecurity;
  int32_t FEncryptNum = -1;
  std::unique_ptr<TpdfSecurity> FNewSecurity;
  std::unique_ptr<TpdfDict> FNewEncrypt;
  bool FRemoveEncryption = false;
  std::vector<std::unique_ptr<TpdfPage>> FPages;
  // Pages GetPage found through the counts before the list was built, by index.
  std::unordered_map<int32_t, std::unique_ptr<TpdfPage>> FCountedPages;
  // Where ReadPageTreeAhead goes on: the kids arrays open on the way down, with the next kid
  // of each, the nodes met, and the edit and repair counts the reading began at (either
  // changing ends it: the arrays may be gone).
  struct TPageTreeAhead {
    bool Started = false;
    uint64_t EditCount = 0;
    int64_t RepairCount = 0;
    std::vector<std::pair<TpdfArray*, int32_t>> Stack;
    std::unordered_set<const TpdfDict*> Seen;
  };
  TPageTreeAhead FAhead;
  int64_t FLastXref = 0;
  bool FLastXrefIsStream = false;
  bool FRepaired = false;
  bool FPageListRecovered = false;
  bool FPageTreeDamaged = false;
  bool FPageTreeDirect = false;  // a page or node stored directly in its parent's Kids
  // The page objects a recovery found, so a rebuilt list finds them again.
  std::vector<int32_t> FRecoveredPages;
  // The Kids array of the flat root while it and FPages match one to one (see InsertPage).
  TpdfArray* FFlatKids = nullptr;
  int32_t FMaxPages = PdfDefaultMaxPages;
  int32_t FInsertedPages = 0;
  uint64_t FEditCount = 0;
  std::vector<int32_t> FLoading;
  QStringList FWarnings;
  // Object streams read so far, and the numbers of those whose decoded data is kept (the
  // most recent last).
  std::unordered_map<int64_t, TObjStm> FObjStms;
  std::vector<int64_t> FObjStmRecent;

  // Objects that left the document's structure while callers may still hold them (values of
  // the trailer emptied by a repair); freed with the document.
  std::vector<std::unique_ptr<TpdfObject>> FRetired;
  // The Encrypt dictionary as read, owned here for the security handler that borrows it.
  std::unique_ptr<TpdfDict> FEncryptCopy;
  // Highest slot count that numbers read from the file may claim.
  int32_t FMaxFileSlots = 0;
  // Work budgets of one document: cross-reference entries read, and bytes the parser may
  // walk through while loading objects (hostile files can make every object run to the end).
  int64_t FXrefEntryBudget = 0;
  int64_t FParseBudget = 0;
  // Offsets of the cross-reference sections read (the Prev chain and XRefStm streams).
  std::unordered_set<int64_t> FXrefVisited;
  // While the cross-reference chain is read, an unreadable object does not start the repair
  // (the open repairs as a whole when the chain fails).
  bool FReadingXref = false;
  // Counts repairs (0 or 1) so that a load interrupted by one looks its slot up again.
  int32_t FRepairCount = 0;
  // While the loader runs: a repair inside it sets up the security handler as soon as the
  // trailers it found name an Encrypt dictionary.
  bool FOpening = false;
  QString FOpenPassword;
};

// --- Conveniences over a document --------------------------------------------------------------
// Free routines over the public interface; what they return is owned by the document. They
// raise only what TpdfDocument::Resolve raises.

// Whether opening with an empty password raises EpdfPasswordError (or its descendant); other
// errors propagate.
bool PdfNeedsPassword(const QByteArray& AData);
// Whether opening with an empty password raises EpdfCertificateRequired; other errors propagate.
bool PdfNeedsCertificate(const QByteArray& AData);
// The resolved dictionary, or the dictionary of a resolved stream; else nullptr.
TpdfDict* PdfResolveDict(TpdfDocument& ADoc, TpdfObject* AObject);
TpdfArray* PdfResolveArray(TpdfDocument& ADoc, TpdfObject* AObject);
TpdfStream* PdfResolveStream(TpdfDocument& ADoc, TpdfObject* AObject);
double PdfResolveNumber(TpdfDocument& ADoc, TpdfObject* AObject, double ADefault);
QString PdfResolveName(TpdfDocument& ADoc, TpdfObject* AObject, const QString& ADefault);
// Resolve of the stored value; nullptr when ADict is nullptr or the key is absent.
TpdfObject* PdfDictGet(TpdfDocument& ADoc, TpdfDict* ADict, QAnyStringView AKey);
TpdfDict* PdfDictDict(TpdfDocument& ADoc, TpdfDict* ADict, QAnyStringView AKey);
TpdfArray* PdfDictArray(TpdfDocument& ADoc, TpdfDict* ADict, QAnyStringView AKey);
// AddObject, then a new reference to it (generation 0) owned by the caller.
std::unique_ptr<TpdfRef> PdfAddRef(TpdfDocument& ADoc, std::unique_ptr<TpdfObject> AObject);
// The trailer's Info dictionary; with ACreate a new empty one is added when there is none.
TpdfDict* PdfInfoDict(TpdfDocument& ADoc, bool ACreate);
