#pragma once
// CMaps: the encoding CMap of a Type0 font (how string bytes split into character codes and
// which CID each code selects) and ToUnicode CMaps (which text a code stands for), read from
// embedded CMap streams, the two identity CMaps, or the predefined CMaps of the system's CMap
// folder (poppler-data's /usr/share/poppler/cMap/<Registry-Ordering>/<Name>).
//
// Ownership: Parse, CreateIdentity and CreatePredefined return a CMap the caller owns; the CMap
// owns its lists. Predefined CMaps are read once per process into a cache of shared, immutable
// CMaps (TpdfCMapFolder) whose look-ups may run on any thread.
//
// Errors: reading is tolerant; malformed entries are skipped and a missing predefined CMap falls
// back to an identity CMap. Only an error of the tokenizer passes out of Parse. A CMap is filled
// once and read-only afterwards; after that it may be read from several threads.
//
// Limits: ranges are kept as ranges (a range over all 32-bit codes costs no more than one over
// ten), usecmap chains are followed at most PdfMaxUseCMapDepth deep, and a predefined CMap file
// larger than PdfMaxCMapFileSize is treated as missing.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class TpdfCMapFolder;

struct TpdfCodeRange {
  uint32_t Low = 0;
  uint32_t High = 0;
  int32_t Bytes = 0;  // code length in bytes: the length of the range's low string
};

struct TpdfCidRange {
  uint32_t Low = 0;
  uint32_t High = 0;
  uint32_t Cid = 0;  // CID of Low
};

struct TpdfUniRange {
  uint32_t Low = 0;
  uint32_t High = 0;
  QString Base;  // text of Low; later codes raise its last code unit
};

constexpr int PdfMaxUseCMapDepth = 8;
constexpr int64_t PdfMaxCMapFileSize = 16 * 1024 * 1024;

class TpdfCMap {
public:
  // An empty CMap: no ranges, no mappings, not identity, horizontal, no name.
  TpdfCMap() = default;
  TpdfCMap(const TpdfCMap&) = default;
  TpdfCMap& operator=(const TpdfCMap&) = default;

  // Identity-H or Identity-V: every 2-byte code is its own CID.
  static std::unique_ptr<TpdfCMap> CreateIdentity(bool AVertical);
  // Reads CMap data. A usecmap of Identity-H/-V makes the CMap an identity CMap; a usecmap of
  // another name takes that predefined CMap from AFolder (the system folder by default; nullptr
  // ignores such usecmap). Raises only what the tokenizer raises.
  static std::unique_ptr<TpdfCMap> Parse(const QByteArray& AData);
  static std::unique_ptr<TpdfCMap> Parse(const QByteArray& AData, const TpdfCMapFolder* AFolder);
  // A predefined CMap by name from the system folder: Identity-H/-V built in, others read from
  // the folder; a name the folder lacks gives an identity CMap, vertical when the name ends
  // with "-V". Never nullptr.
  static std::unique_ptr<TpdfCMap> CreatePredefined(const QString& AName);

  const QString& Name() const { return FName; }
  bool Vertical() const { return FVertical; }
  bool IsIdentity() const { return FIdentity; }
  const std::vector<TpdfCodeRange>& CodeRanges() const { return FCodeRanges; }
  const std::vector<TpdfCidRange>& CidRanges() const { return FCidRanges; }
  const std::vector<TpdfUniRange>& UniRanges() const { return FUniRanges; }

  // The code that starts at APos (0-based) and its length in bytes (never below 1).
  uint32_t ReadCode(QByteArrayView AData, int64_t APos, int32_t& ALength) const;
  // The CID of a code: identity CMaps and CMaps without CID ranges return the code; otherwise
  // the first range in the order read decides, and a code in no range gives 0.
  uint32_t CodeToCid(uint32_t ACode) const;
  // Whether a Unicode mapping exists; AText is its text (empty when false).
  bool CodeToUnicode(uint32_t ACode, QString& AText) const;
  // Whether any bfchar, bfrange or array entry was read.
  bool HasUnicode() const { return !FUniChars.isEmpty() || !FUniRanges.empty(); }

private:
  friend class TpdfCMapFolder;
  // One piece of the search index: codes Low..High are decided by range Index.
  struct TSegment {
    uint32_t Low;
    uint32_t High;
    int32_t Index;
  };

  static std::unique_ptr<TpdfCMap> ParseAt(const QByteArray& AData, const TpdfCMapFolder* AFolder, int ADepth);
  void Read(const QByteArray& AData, const TpdfCMapFolder* AFolder, int ADepth);
  void MergeUsed(const TpdfCMap& AUsed);
  void Finish();
  template <class TRange> static std::vector<TSegment> BuildIndex(const std::vector<TRange>& ARanges);
  static int32_t FindSegment(const std::vector<TSegment>& AIndex, uint32_t ACode);

  QString FName;
  bool FVertical = false;
  bool FIdentity = false;
  std::vector<TpdfCodeRange> FCodeRanges;
  std::vector<TpdfCidRange> FCidRanges;
  QHash<uint32_t, QString> FUniChars;
  std::vector<TpdfUniRange> FUniRanges;

  // Built by Finish: merged code intervals per code length 1..4, and the first-match indexes of
  // the CID and Unicode ranges. Searching them gives the same answer as scanning the lists.
  std::vector<TSegment> FCodeIndex[4];
  std::vector<TSegment> FCidIndex;
  std::vector<TSegment> FUniIndex;
  int32_t FMinBytes = 1;
};

// A folder of predefined CMaps laid out as <Root>/<Registry-Ordering>/<Name> (or <Root>/<Name>),
// with a cache of the CMaps read from it. Names are plain file names (letters, digits, ".",
// "_", "+", "-", not starting with "."); any other name is missing. Thread-safe.
class TpdfCMapFolder {
public:
  explicit TpdfCMapFolder(QString ARoot);
  TpdfCMapFolder(const TpdfCMapFolder&) = delete;
  TpdfCMapFolder& operator=(const TpdfCMapFolder&) = delete;

  // The system's folder (poppler-data); a process-wide instance.
  static const TpdfCMapFolder& System();

  const QString& Root() const { return FRoot; }
  // The file of a predefined CMap, or an empty text when it is missing.
  QString FindFile(const QString& AName) const;
  // The predefined CMap read from the folder (shared, immutable), or nullptr when missing or
  // unreadable. Identity-H/-V are built in.
  std::shared_ptr<const TpdfCMap> Load(const QString& AName) const;
  // The CID-to-Unicode CMap of a character collection (<Registry>-<Ordering>-UCS2): its
  // CodeToUnicode(CID) gives the text of a CID. nullptr when the folder lacks it.
  std::shared_ptr<const TpdfCMap> LoadCidToUnicode(const QString& ARegistry, const QString& AOrdering) const;

private:
  friend class TpdfCMap;
  std::shared_ptr<const TpdfCMap> LoadAt(const QString& AName, int ADepth) const;

  QString FRoot;
  mutable std::mutex FLock;
  mutable std::unordered_map<QString, std::shared_ptr<const TpdfCMap>> FCache;  // nullptr = unreadable
  mutable QStringList FCollections;  // subfolders of the root, listed once
  mutable bool FCollectionsListed = false;
};

// Whether a name may stand for a predefined CMap file (see TpdfCMapFolder).
bool PdfIsPlainCMapName(const QString& AName);
