#include "html/scene/FvHtml.Scene.Signatures.h"

#include "html/dom/FvHtml.Text.h"
#include "html/kernel/FvHtml.Kernel.Fonts.h"
#include "html/kernel/FvHtml.Kernel.Runs.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/scene/FvHtml.Scene.ImageRefs.h"
#include "html/scene/FvHtml.Scene.Keys.h"
#include "html/scene/FvHtml.Scene.MeasureCache.h"

#include <QCryptographicHash>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

bool IsTrimmed(QChar AChar) { return AChar.unicode() <= 0x20 || (AChar.unicode() >= 0x7F && AChar.unicode() <= 0x9F); }

QString Trimmed(const QString& AText) { return HtmlTrimBlanks(AText); }
QString Lowered(const QString& AText) { return HtmlLowerTrimmed(AText); }

// HtmlTrimBlanks as a view.
QStringView TrimView(QStringView AText)
{
  qsizetype start = 0, end = AText.size();
  while (start < end && IsTrimmed(AText[start])) ++start;
  while (end > start && IsTrimmed(AText[end - 1])) --end;
  return AText.mid(start, end - start);
}

// A piece of a digested text, its ASCII letters lower-cased where Lower says so: a digest of
// Lowered(a) + '|' + Trimmed(b) is one of {TrimView(a), true}, {u"|"}, {TrimView(b)}.
struct TPiece {
  QStringView Text;
  bool Lower = false;
};
using TPieces = std::initializer_list<TPiece>;

// Text written a few characters at a time, on the stack while it is short: a table solve writes
// hundreds of fields per cell, and QString's checks per append cost more than the writing.
class TText {
public:
  TText() = default;
  TText(const TText&) = delete;
  TText& operator=(const TText&) = delete;
  qsizetype size() const { return FSize; }
  char16_t& operator[](qsizetype AIndex) { return FData[AIndex]; }
  const char16_t* constData() const { return FData; }
  QStringView View() const { return QStringView(FData, FSize); }
  QString ToString() const { return View().toString(); }
  [[gnu::always_inline]] TText& operator+=(QStringView AText)
  {
    // The view of a null string has no data, and memcpy takes none even for no bytes.
    if (AText.isEmpty()) return *this;
    Need(AText.size());
    std::memcpy(FData + FSize, AText.utf16(), size_t(AText.size()) * sizeof(char16_t));
    FSize += AText.size();
    return *this;
  }
  TText& operator+=(QLatin1StringView AText)
  {
    Need(AText.size());
    for (const char c : AText) FData[FSize++] = char16_t(uchar(c));
    return *this;
  }
  [[gnu::always_inline]] TText& operator+=(char16_t AChar)
  {
    Need(1);
    FData[FSize++] = AChar;
    return *this;
  }
  TText& operator+=(QChar AChar) { return *this += AChar.unicode(); }
  // Room for ACount more units, taken at once (a table's signature writes a line per cell).
  void ReserveMore(qsizetype ACount) { Need(ACount); }
  // Room for ACount more units, written by the caller.
  [[gnu::always_inline]] char16_t* Grow(qsizetype ACount)
  {
    Need(ACount);
    char16_t* at = FData + FSize;
    FSize += ACount;
    return at;
  }

private:
  [[gnu::always_inline]] void Need(qsizetype ACount)
  {
    if (FSize + ACount > FCapacity) [[unlikely]]
      Reserve(ACount);
  }
  void Reserve(qsizetype ACount)
  {
    const qsizetype capacity = std::max(2 * FCapacity, FSize + ACount);
    // Written before read: no zeroing.
    auto heap = std::make_unique_for_overwrite<char16_t[]>(size_t(capacity));
    std::memcpy(heap.get(), FData, size_t(FSize) * sizeof(char16_t));
    FHeap = std::move(heap);
    FData = FHeap.get();
    FCapacity = capacity;
  }
  char16_t FInline[1024];
  std::unique_ptr<char16_t[]> FHeap;
  char16_t* FData = FInline;
  qsizetype FCapacity = 1024;
  qsizetype FSize = 0;
};

// The signatures are built for every token of an edited item on each key: the numbers and
// digests are written straight into the text, without a temporary string each.
template <class TOut>
void AppendHex8(TOut& AOut, TAlphaColor AColorValue)
{
  static const char kDigits[] = "0123456789ABCDEF";
  char buffer[8];
  uint32_t color = uint32_t(AColorValue);
  for (int k = 7; k >= 0; --k, color >>= 4) buffer[k] = kDigits[color & 0xF];
  AOut += QLatin1StringView(buffer, 8);
}

template <class TOut>
void AppendUInt(TOut& AOut, quint64 AValue)
{
  // Most fields of a cell are zero or one digit.
  if (AValue < 10) {
    AOut += QChar(char16_t(u'0' + AValue));
    return;
  }
  if constexpr (std::is_base_of_v<TText, TOut>) {
    // Row and cell indexes: counted first, then written in place.
    int digits = 2;
    for (quint64 v = AValue / 100; v != 0; v /= 10) ++digits;
    char16_t* at = AOut.Grow(digits);
    for (int k = digits - 1; k >= 0; --k, AValue /= 10) at[k] = char16_t(u'0' + AValue % 10);
    return;
  }
  char buffer[20];
  int at = 20;
  do {
    buffer[--at] = char('0' + AValue % 10);
    AValue /= 10;
  } while (AValue != 0);
  AOut += QLatin1StringView(buffer + at, 20 - at);
}

template <class TOut>
void AppendInt(TOut& AOut, qint64 AValue)
{
  if (AValue < 0) {
    AOut += u'-';
    AppendUInt(AOut, 0 - quint64(AValue));
  } else {
    AppendUInt(AOut, quint64(AValue));
  }
}

// HtmlMd5Hex of the pieces joined, appended; the digests of no text and of the bare joiners are
// constants.
template <class TOut>
void AppendMd5(TOut& AOut, TPieces APieces)
{
  qsizetype size = 0;
  for (const TPiece& p : APieces) size += p.Text.size();
  bool joiners = size <= 2;
  for (const TPiece& p : APieces)
    for (qsizetype k = 0; joiners && k < p.Text.size(); ++k) joiners = p.Text[k] == u'|';
  // A cell or run without image or HTML signs these joiners alone, several times a solve.
  if (joiners) {
    static const char* const kJoiners[] = {"d41d8cd98f00b204e9800998ecf8427e", "b99834bc19bbad24580b3adfa04fb947",
                                           "7d010443693eec253a121e2aa2ba177c"};
    AOut += QLatin1StringView(kJoiners[size], 32);
    return;
  }
  THtmlMd5 hash;
  for (const TPiece& p : APieces) hash.Add(p.Text, p.Lower);
  char buffer[32];
  hash.HexInto(buffer);
  AOut += QLatin1StringView(buffer, 32);
}

template <class TOut>
void AppendMd5(TOut& AOut, QStringView AText)
{
  AppendMd5(AOut, {TPiece{AText}});
}

// AView (a part of AText) as a string, without a copy when it is all of AText.
QString Whole(const QString& AText, QStringView AView)
{
  return AView.size() == AText.size() ? AText : AView.toString();
}

QString Md5Of(QStringView AText)
{
  QString out;
  out.reserve(32);
  AppendMd5(out, AText);
  return out;
}

// A memo key is written into a buffer on the stack: a solve builds several per cell.
struct TKeyBuffer : TText {};

[[gnu::always_inline]] inline void Put(TText& AOut, QStringView AText) { AOut += AText; }
void Put(QString& AOut, char16_t AChar) { AOut += QChar(AChar); }
[[gnu::always_inline]] inline void Put(TText& AOut, char16_t AChar) { AOut += AChar; }

// One section: fields joined by ":". As a memo key (written into a TKeyBuffer) numbers are written
// as their bits in a width fixed by their type and every text whole after its length, without
// section names and joiners: the fields come in a fixed order (a section left out is known from
// the fields before it), so that equal keys hold equal fields and give equal signatures.
template <class TOut>
class TFieldsOf {
  static constexpr bool kKey = std::is_same_v<TOut, TKeyBuffer>;

public:
  explicit TFieldsOf(TOut& AOut) : FOut(AOut) {}
  [[gnu::always_inline]] TFieldsOf& Text(const QString& AText)
  {
    Sep();
    Length(AText.size());
    Put(FOut, QStringView(AText));
    return *this;
  }
  // As a key as wide as the field's type.
  template <class T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
  [[gnu::always_inline]] TFieldsOf& Int(T AValue)
  {
    Sep();
    if constexpr (kKey) Bits(quint64(qint64(AValue)), sizeof(T) <= 4 ? 2 : 4);
    else AppendInt(FOut, qint64(AValue));
    return *this;
  }
  [[gnu::always_inline]] TFieldsOf& UInt(quint64 AValue)
  {
    Sep();
    if constexpr (kKey) Bits(AValue, 4);
    else AppendUInt(FOut, AValue);
    return *this;
  }
  [[gnu::always_inline]] TFieldsOf& Bool(bool AValue)
  {
    Sep();
    Put(FOut, AValue ? u'1' : u'0');
    return *this;
  }
  [[gnu::always_inline]] TFieldsOf& Hund(float AValue)
  {
    if constexpr (kKey) {
      Sep();
      Bits(std::bit_cast<quint32>(AValue), 2);  // equal bits, equal hundredths
      return *this;
    } else {
      return Int(AValue == 0 ? 0 : HtmlHundredths(AValue));
    }
  }
  [[gnu::always_inline]] TFieldsOf& Color(TAlphaColor AValue)
  {
    Sep();
    if constexpr (kKey) Bits(quint32(AValue), 2);
    else AppendHex8(FOut, AValue);
    return *this;
  }
  // HtmlLowerTrimmed(AText), written in place.
  TFieldsOf& Lower(const QString& AText)
  {
    Sep();
    qsizetype start = 0, end = AText.size();
    while (start < end && IsTrimmed(AText[start])) ++start;
    while (end > start && IsTrimmed(AText[end - 1])) --end;
    Length(end - start);
    const qsizetype at = FOut.size();
    Put(FOut, QStringView(AText).mid(start, end - start));
    for (qsizetype k = at; k < FOut.size(); ++k) {
      const char16_t c = QChar(FOut[k]).unicode();
      if (c >= u'A' && c <= u'Z') FOut[k] = char16_t(c + 32);
    }
    return *this;
  }
  TFieldsOf& Md5(const QString& AText) { return Md5({TPiece{AText}}); }
  // As a memo key the pieces stand whole, each after its length, and not lower-cased: equal
  // pieces digest alike.
  TFieldsOf& Md5(TPieces APieces)
  {
    Sep();
    if constexpr (kKey) {
      for (const TPiece& p : APieces) {
        Length(p.Text.size());
        Put(FOut, p.Text);
      }
    } else {
      AppendMd5(FOut, APieces);
    }
    return *this;
  }
  // Several flags as one field of digits.
  TFieldsOf& Flags(std::initializer_list<bool> AFlags)
  {
    Sep();
    for (bool f : AFlags) Put(FOut, f ? u'1' : u'0');
    return *this;
  }

private:
  [[gnu::always_inline]] void Sep()
  {
    if (FAny && !kKey) Put(FOut, u':');
    FAny = true;
  }
  [[gnu::always_inline]] void Length(qsizetype ASize)
  {
    if constexpr (kKey) Bits(quint64(ASize), 4);
  }
  // The value's low bytes as they lie in memory: a key only has to tell values apart.
  [[gnu::always_inline]] void Bits(quint64 AValue, int AUnits)
  {
    if constexpr (kKey) {
      if (AUnits == 4) std::memcpy(FOut.Grow(4), &AValue, 8);
      else {
        const quint32 low = quint32(AValue);
        std::memcpy(FOut.Grow(2), &low, 4);
      }
    }
  }
  TOut& FOut;
  bool FAny = false;
};

using TFields = TFieldsOf<QString>;

// Opens a section with its literal; the fields follow joined by ":".
template <class TOut>
TFieldsOf<TOut> Section(TOut& AOut, QStringView ALiteral)
{
  if constexpr (!std::is_same_v<TOut, TKeyBuffer>) Put(AOut, ALiteral);
  return TFieldsOf<TOut>(AOut);
}

QString ComputeShapingKey(const THtmlLayoutRun& ARun)
{
  const auto runs = BuildTextShapingRuns(ARun.Text, ARun.FontFamily, ARun.TextDirection);
  return Lowered(ShapingRunsCacheKey(runs, ARun.TextDirection));
}

// The font chooser decides the runs' families, so it is part of the key.
struct TShapingMemoKey {
  QString Text;
  QString Family;
  int Direction;
  const void* Chooser;
  bool operator==(const TShapingMemoKey& O) const
  {
    return Direction == O.Direction && Chooser == O.Chooser && Text == O.Text && Family == O.Family;
  }
};

size_t qHash(const TShapingMemoKey& K, size_t ASeed = 0)
{
  return qHashMulti(ASeed, K.Text, K.Family, K.Direction, K.Chooser);
}

// A memo key with its hash, found once per signature for every map it is looked up in. Keys are
// long runs of field bits: compared as bytes, not as text.
struct TMemoKey {
  QString Text;
  size_t Hash = 0;
  friend bool operator==(const TMemoKey& A, const TMemoKey& B)
  {
    return A.Hash == B.Hash && A.Text.size() == B.Text.size() &&
           std::memcmp(A.Text.constData(), B.Text.constData(), size_t(A.Text.size()) * sizeof(QChar)) == 0;
  }
};

size_t qHash(const TMemoKey& K, size_t ASeed = 0) { return K.Hash ^ ASeed; }

// The key over AText's characters, without a copy: valid while they are. Qt hashes with its fast
// hash only under a seed that is not zero; the process's own seed keeps a page from choosing
// keys that collide.
TMemoKey RawMemoKey(QStringView AText)
{
  static const size_t kSeed = size_t(QHashSeed::globalSeed()) | 1;
  return {QString::fromRawData(reinterpret_cast<const QChar*>(AText.utf16()), AText.size()),
          qHashBits(AText.utf16(), size_t(AText.size()) * sizeof(char16_t), kSeed)};
}

// The same key owning its characters, to be stored.
TMemoKey OwnedMemoKey(const TMemoKey& AKey) { return {QString(AKey.Text.constData(), AKey.Text.size()), AKey.Hash}; }

// A cell's signature text after its measured text, under its memo key, and the signatures of the
// measured texts met. The key names the cell's run list by address (with its size and the font
// chooser); the entry keeps the list, so while the key is known no other list can have that
// address and the runs are the same.
struct TCellMemoEntry {
  struct TSigned {
    QString Text, CellText;  // trimmed: the measured text and the cell's own
    QString Signature;
  };
  QString Tail;
  QList<THtmlLayoutRun> Runs;
  std::vector<TSigned> Signed;
};

// A cell signed by its address: the memo holds the list the cell lies in, so no other cell can
// be there and the cell cannot change (a holder that writes to its list copies it first). The
// signature depends on the font chooser and, for a cell with HTML, on the embedded styles and the
// image generation too: they are kept beside it.
struct TPinnedCell {
  struct TSigned {
    QString Text;  // the measured text, trimmed
    QString Signature;
    THtmlPinnedCellKeySlot Key;
  };
  const void* Chooser = nullptr;
  unsigned FontSet = 0, ChooserGeneration = 0;
  int64_t ImageGeneration = 0;
  QString Styles;
  signed char Html = -1;    // whether the cell has HTML, once asked
  signed char Images = -1;  // whether it has image content, once asked
  QVarLengthArray<TSigned, 2> Signed;  // most cells are signed for their text and for none
};

// A pinned list and, once one of them is signed, what its cells were signed with.
struct TPinnedList {
  QList<THtmlLayoutCell> Cells;
  std::vector<TPinnedCell> Signed;
};

// Pinned lists under the address of their first cell; a cell is found in the list that starts
// last before it. Ordered for that, and indexed by first cell too: a table's rows are looked up
// one after another among thousands of lists, and a walk down the tree waits for memory at most
// of its nodes where the index is one probe per cell before the one asked.
class TPinnedLists {
public:
  TPinnedList* Find(const THtmlLayoutCell* AFirst) const
  {
    const auto It = FByFirst.constFind(AFirst);
    return It == FByFirst.constEnd() ? nullptr : It.value();
  }
  bool Contains(const THtmlLayoutCell* AFirst) const { return FByFirst.contains(AFirst); }
  // The list ACell lies in (AFirst its first cell), or null.
  TPinnedList* Containing(const THtmlLayoutCell* ACell, const THtmlLayoutCell*& AFirst) const
  {
    const std::less<> Before;
    // Rows are asked from their first cell on: the list mostly starts a few cells before.
    constexpr std::ptrdiff_t kProbes = 8;
    for (std::ptrdiff_t K = 0; K < kProbes && !FByFirst.isEmpty(); ++K) {
      const auto* first =
          reinterpret_cast<const THtmlLayoutCell*>(reinterpret_cast<quintptr>(ACell) - quintptr(K) * sizeof(THtmlLayoutCell));
      if (TPinnedList* list = Find(first)) {
        if (!Before(ACell, first + list->Cells.size())) return nullptr;  // lists do not overlap
        AFirst = first;
        return list;
      }
    }
    auto It = FLists.upper_bound(ACell);
    if (It == FLists.begin()) return nullptr;
    --It;
    if (!Before(ACell, It->first + It->second.Cells.size())) return nullptr;
    AFirst = It->first;
    return const_cast<TPinnedList*>(&It->second);
  }
  void Add(const QList<THtmlLayoutCell>& ACells)
  {
    const auto [It, Added] = FLists.emplace(ACells.constData(), TPinnedList{ACells, {}});
    if (Added) FByFirst.insert(ACells.constData(), &It->second);
  }
  void Clear()
  {
    FLists.clear();
    FByFirst.clear();
  }
  // Drops the lists only the pins hold; returns the cells dropped.
  qsizetype DropUnshared()
  {
    qsizetype dropped = 0;
    for (auto It = FLists.begin(); It != FLists.end();) {
      if (It->second.Cells.isDetached()) {
        dropped += It->second.Cells.size();
        FByFirst.remove(It->first);
        It = FLists.erase(It);
      } else {
        ++It;
      }
    }
    return dropped;
  }

private:
  std::map<const THtmlLayoutCell*, TPinnedList, std::less<>> FLists;  // nodes stay where they are
  QHash<const THtmlLayoutCell*, TPinnedList*> FByFirst;
};

struct TSignatureMemo {
  QHash<TMemoKey, TCellMemoEntry> Cells;
  QHash<TMemoKey, QString> MeasureFields, PaintFields;
  TPinnedLists Pinned;
  qsizetype PinnedCells = 0;
  // The list the last pinned cell was found in: a table's cells are signed row by row, and the
  // map's nodes stay where they are until the pins start over.
  const THtmlLayoutCell* LastFirst = nullptr;
  TPinnedList* LastList = nullptr;
  // The same for the cells asked ahead of the signing (PrefetchPinnedCellPaintSignature).
  const THtmlLayoutCell* AheadFirst = nullptr;
  TPinnedList* AheadList = nullptr;
};

// The shaping keys of run texts stay on the thread from solve to solve while the font set and
// the chooser stand: a relayout signs the same runs again, and finding a text's shaping runs
// costs more than all the rest of its run's signature. Past its limits it starts over.
struct TShapingKeyMemo {
  unsigned FontSet = 0, Chooser = 0;
  qsizetype Chars = 0;  // of the texts held
  QHash<TShapingMemoKey, QString> Keys;
};

// The signatures of the cells signed before stay on the thread from scope to scope while the
// font set and the chooser stand: a document laid out again (at another width, its table metrics
// cached) signs the same cells, and writing a cell's signature text and digesting it is most of
// what signing costs. Under the memo key of TCellMemoEntry, holding the run list as that does.
// Bounded by what it holds (keys, signatures, the run lists); past that it starts over.
struct TKeptCell {
  QList<THtmlLayoutRun> Runs;
  std::vector<TCellMemoEntry::TSigned> Signed;
};

struct TKeptSignatures {
  unsigned FontSet = 0, Chooser = 0;
  int64_t Bytes = 0;
  QHash<TMemoKey, TKeptCell> Cells;
  // A paint signature under its measure signature, the cell's and its runs' links and the
  // paint fields, as a memo key writes them.
  QHash<TMemoKey, QString> Paints;
  void Clear()
  {
    Cells.clear();
    Paints.clear();
    Bytes = 0;
  }
};

constexpr int64_t kKeptSignatureBytes = kHtmlKeptCellSignatureBytes;
constexpr int64_t kKeptEntryBytes = 96;

constexpr int kShapingMemoLimit = 32768;
constexpr qsizetype kShapingMemoChars = qsizetype(1) << 20;
constexpr int kFieldsMemoLimit = 4096;
constexpr int kCellMemoLimit = 8192;
constexpr size_t kCellMemoTexts = 4;
constexpr qsizetype kPinnedCellLimit = 32768;
thread_local TSignatureMemo* GMemo = nullptr;
thread_local uint64_t GDigestedCellSignatures = 0;

// The pins of the scopes before on this thread: a document laid out again from the same rows
// (at another width, a table's metrics not cached) pins the same cell lists, and finding their
// signatures by address saves writing every cell's memo key. Only lists someone else still holds
// are kept: no other list can be pinned at the address of one.
struct TKeptPins {
  TPinnedLists Pinned;
  qsizetype Cells = 0;
  qsizetype PurgeAt = 0;  // the lists only the pins hold are let go once this many cells are kept
};

constexpr qsizetype kKeptPinsPurge = 4096;

TKeptPins& KeptPins()
{
  thread_local TKeptPins Kept;
  return Kept;
}

void TakeKeptPins(TSignatureMemo& AMemo)
{
  TKeptPins& kept = KeptPins();
  AMemo.Pinned = std::move(kept.Pinned);
  AMemo.PinnedCells = kept.Cells;
  kept.Pinned.Clear();
}

void KeepPins(TSignatureMemo& AMemo)
{
  TKeptPins& kept = KeptPins();
  kept.Pinned = std::move(AMemo.Pinned);
  kept.Cells = AMemo.PinnedCells;
  AMemo.Pinned.Clear();
  // Looked through only as often as the kept cells double: a walk per scope would cost more
  // than the pins save on pages of many small tables.
  if (kept.Cells < kept.PurgeAt) return;
  kept.Cells -= kept.Pinned.DropUnshared();
  kept.PurgeAt = std::min(std::max(kKeptPinsPurge, 2 * kept.Cells), kPinnedCellLimit);
}

TShapingKeyMemo& ShapingKeyMemo()
{
  thread_local TShapingKeyMemo Memo;
  const unsigned fontSet = HtmlFontSetGeneration(), chooser = HtmlShapingFontChooserGeneration();
  if (Memo.FontSet != fontSet || Memo.Chooser != chooser) {
    Memo.Keys.clear();
    Memo.Chars = 0;
    Memo.FontSet = fontSet;
    Memo.Chooser = chooser;
  }
  return Memo;
}

QString ShapingKeyOf(const THtmlLayoutRun& ARun)
{
  if (ARun.Kind != mlrText || TrimView(ARun.Text).isEmpty()) return QString();
  TShapingKeyMemo& M = ShapingKeyMemo();
  TShapingMemoKey K{ARun.Text, ARun.FontFamily, int(ARun.TextDirection), &HtmlShapingFontChooser()};
  const auto It = M.Keys.constFind(K);
  if (It != M.Keys.constEnd()) return It.value();
  QString V = ComputeShapingKey(ARun);
  const qsizetype chars = K.Text.size() + K.Family.size();
  if (M.Keys.size() >= kShapingMemoLimit || M.Chars + chars > kShapingMemoChars) {
    M.Keys.clear();
    M.Chars = 0;
  }
  M.Chars += chars;
  M.Keys.insert(std::move(K), V);
  return V;
}

TKeptSignatures& KeptSignatures()
{
  thread_local TKeptSignatures Kept;
  const unsigned fontSet = HtmlFontSetGeneration(), chooser = HtmlShapingFontChooserGeneration();
  if (Kept.FontSet != fontSet || Kept.Chooser != chooser) {
    Kept.Clear();
    Kept.FontSet = fontSet;
    Kept.Chooser = chooser;
  }
  return Kept;
}

int64_t KeptSignedBytes(const TCellMemoEntry::TSigned& ASigned)
{
  return kKeptEntryBytes + 2 * int64_t(ASigned.Text.size() + ASigned.CellText.size() + ASigned.Signature.size());
}

void KeepSignature(TKeptSignatures& AKept, const TMemoKey& AKey, const QList<THtmlLayoutRun>& ARuns,
                   TCellMemoEntry::TSigned ASigned)
{
  auto It = AKept.Cells.find(AKey);
  if (It != AKept.Cells.end() && It->Signed.size() >= kCellMemoTexts) return;
  const int64_t entry = kKeptEntryBytes + 2 * int64_t(AKey.Text.size()) + int64_t(sizeof(THtmlLayoutRun)) * ARuns.size();
  int64_t cost = KeptSignedBytes(ASigned) + (It == AKept.Cells.end() ? entry : 0);
  if (KeptSignedBytes(ASigned) + entry > kKeptSignatureBytes) return;
  if (AKept.Bytes + cost > kKeptSignatureBytes) {
    AKept.Clear();
    It = AKept.Cells.end();
    cost = KeptSignedBytes(ASigned) + entry;
  }
  if (It == AKept.Cells.end()) It = AKept.Cells.insert(OwnedMemoKey(AKey), TKeptCell{ARuns, {}});
  It->Signed.push_back(std::move(ASigned));
  AKept.Bytes += cost;
}

void KeepPaintSignature(TKeptSignatures& AKept, const TMemoKey& AKey, const QString& ASignature)
{
  const int64_t cost = 2 * kKeptEntryBytes + 2 * int64_t(AKey.Text.size() + ASignature.size());
  if (cost > kKeptSignatureBytes) return;
  if (AKept.Bytes + cost > kKeptSignatureBytes) AKept.Clear();
  if (AKept.Paints.contains(AKey)) return;
  AKept.Paints.insert(OwnedMemoKey(AKey), ASignature);
  AKept.Bytes += cost;
}

}  // namespace

int64_t KeptCellSignatureBytes() { return KeptSignatures().Bytes; }

THtmlSignatureMemoScope::THtmlSignatureMemoScope() : FOwner(GMemo == nullptr)
{
  if (!FOwner) return;
  GMemo = new TSignatureMemo;
  TakeKeptPins(*GMemo);
}

THtmlSignatureMemoScope::~THtmlSignatureMemoScope()
{
  if (FOwner) {
    KeepPins(*GMemo);
    delete GMemo;
    GMemo = nullptr;
  }
}

QStringView HtmlTrimBlanksView(QStringView AText)
{
  qsizetype start = 0, end = AText.size();
  while (start < end && IsTrimmed(AText[start])) ++start;
  while (end > start && IsTrimmed(AText[end - 1])) --end;
  return AText.mid(start, end - start);
}

QString HtmlTrimBlanks(const QString& AText)
{
  const QStringView t = HtmlTrimBlanksView(AText);
  return t.size() == AText.size() ? AText : t.toString();
}

QString HtmlLowerTrimmed(const QString& AText)
{
  QString r = HtmlTrimBlanks(AText);
  // Most keys are lower-case already: no copy then.
  const auto upper = std::find_if(r.cbegin(), r.cend(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
  if (upper == r.cend()) return r;
  for (qsizetype k = upper - r.cbegin(); k < r.size(); ++k)
    if (r[k] >= u'A' && r[k] <= u'Z') r[k] = QChar(r[k].unicode() + 32);
  return r;
}

namespace {

template <class TOut>
void WriteLayoutRun(TOut& s, const THtmlLayoutRun& R)
{
  TFieldsOf<TOut>(s)
      .Int(R.Kind)
      .Md5({{TrimView(R.Text)}})
      .Lower(R.FontFamily)
      .Hund(R.FontSize)
      .Flags({R.Bold, R.Italic, R.Underline, R.StrikeThrough})
      .Hund(R.LineHeight)
      .Hund(R.LetterSpacing)
      .Hund(R.BaselineShift)
      .Flags({R.PreserveWhitespace, R.PreserveLineBreaks, R.NoWrapText})
      .Bool(R.IsStructuralBreak)
      .Bool(R.IsTabStop)
      .Hund(R.TabIntervalPx)
      .Hund(R.TabPositionPx)
      .Int(R.TabAlignment)
      .Int(R.TabLeader)
      .Int(R.TextDirection)
      .Int(R.UnicodeBidiKind)
      .Text(ShapingKeyOf(R))
      .Int(R.WordBreakKind)
      .Int(R.OverflowWrapKind)
      .Md5({{TrimView(R.ImageUrl), true}, {u"|"}, {TrimView(R.ImageAlt)}})
      .Hund(R.ImageWidth)
      .Hund(R.ImageHeight)
      .Hund(R.ImageWidthPercent)
      .Hund(R.ImageMaxWidthPercent)
      .Hund(R.ImageMaxWidthPx)
      .Hund(R.ImageMaxHeightPx)
      .Hund(R.ImageBorderRadius)
      .Int(R.ImageVerticalAlign)
      .Int(R.FormControlKind)
      .Lower(R.FormControlKey)
      .Hund(R.FormControlWidth)
      .Hund(R.FormControlHeight)
      .Hund(R.FormControlWidthPercent)
      .Hund(R.FormControlWidthInset)
      .Hund(R.FormControlMarginLeft)
      .Hund(R.FormControlMarginTop)
      .Hund(R.FormControlMarginRight)
      .Hund(R.FormControlMarginBottom);
  if (R.DecorationColor != 0) Section(s, u"|deco=").Color(R.DecorationColor);  // only a colour of its own
  if (R.BlockGapPx > 0) Section(s, u"|gap=").Hund(R.BlockGapPx);                // only a break between blocks
  if (R.Kind == mlrImage && R.IsGenerated) Section(s, u"|gen=1");              // only a generated picture
}

}  // namespace

QString LayoutRunSignature(const THtmlLayoutRun& R)
{
  TText s;
  WriteLayoutRun(s, R);
  return s.ToString();
}

QString TextTokenSignature(const THtmlTextLayoutToken& T)
{
  TText s;
  Section(s, u"k=").Int(T.Kind);
  Section(s, u"|src=")
      .Int(T.SourceParagraphIndex)
      .Int(T.SourceFragmentIndex)
      .UInt(T.SourceNodeId)
      .Int(T.SourceTextOffset)
      .Int(T.SourceTextLength);
  Section(s, u"|txt=").Md5(T.Text);
  Section(s, u"|collapsed=").Hund(T.CollapsedTrailingWidth);
  Section(s, u"|dir=")
      .Int(T.TextDirection)
      .Int(T.UnicodeBidiKind)
      .Int(T.BidiLevel)
      .Int(T.EmbeddingLevelHint)
      .Int(T.BidiContextDepth);
  Section(s, u"|shape=")
      .Int(T.ClusterCount)
      .Bool(T.HasComplexClusters)
      .Bool(T.HasBidiControls)
      .Lower(T.Shaping().PrimaryScript)
      .Lower(T.Shaping().ShapingFontFamily)
      .Int(T.Shaping().ShapingRunCount)
      .Lower(T.Shaping().ShapingRunSignature)
      .Bool(T.NeedsComplexShaping);
  Section(s, u"|style=")
      .Lower(T.FontFamily)
      .Hund(T.FontSize)
      .Int(T.FontStyles)
      .Color(T.FontColor)
      .Color(T.BackgroundColor)
      .Hund(T.LineHeight)
      .Hund(T.LetterSpacing)
      .Hund(T.BaselineOffset)
      .Hund(T.BaselineShift);
  Section(s, u"|flags=")
      .Bool(T.PreserveWhitespace)
      .Bool(T.IsCollapsibleWhitespace)
      .Bool(T.StrikeThrough)
      .Bool(T.IsStructuralBreak)
      .Bool(T.IsTabStop)
      .Hund(T.TabIntervalPx)
      .Hund(T.TabPositionPx)
      .Int(T.TabAlignment)
      .Int(T.TabLeader);
  Section(s, u"|url=").Md5(Lowered(T.LinkHref));
  Section(s, u"|image=").Md5(Lowered(T.Object().ImageKey)).Hund(T.Object().ImageBorderRadius);
  Section(s, u"|control=")
      .Int(T.FormControlKind)
      .Lower(T.Object().FormControlKey)
      .Hund(T.Object().FormControlMarginLeft)
      .Hund(T.Object().FormControlMarginTop)
      .Hund(T.Object().FormControlMarginRight)
      .Hund(T.Object().FormControlMarginBottom);
  // Only a line colour of its own is written: the keys of all other tokens stay as they were.
  if (T.DecorationColor != 0) Section(s, u"|deco=").Color(T.DecorationColor);
  return Md5Of(s.View());
}

namespace {

bool SameLowered(const QString& A, const QString& B) { return A == B || Lowered(A) == Lowered(B); }
bool SameHund(float A, float B) { return A == B || HtmlHundredths(A) == HtmlHundredths(B); }

}  // namespace

// Field by field what TextTokenSignature writes, in its order.
bool SameTextTokenSignature(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B)
{
  const THtmlTextLayoutTokenObject& AO = A.Object();
  const THtmlTextLayoutTokenObject& BO = B.Object();
  const THtmlTokenShaping& AS = A.Shaping();
  const THtmlTokenShaping& BS = B.Shaping();
  return A.Kind == B.Kind && A.SourceParagraphIndex == B.SourceParagraphIndex &&
         A.SourceFragmentIndex == B.SourceFragmentIndex && A.SourceNodeId == B.SourceNodeId &&
         A.SourceTextOffset == B.SourceTextOffset && A.SourceTextLength == B.SourceTextLength && A.Text == B.Text &&
         SameHund(A.CollapsedTrailingWidth, B.CollapsedTrailingWidth) && A.TextDirection == B.TextDirection &&
         A.UnicodeBidiKind == B.UnicodeBidiKind && A.BidiLevel == B.BidiLevel &&
         A.EmbeddingLevelHint == B.EmbeddingLevelHint && A.BidiContextDepth == B.BidiContextDepth &&
         A.ClusterCount == B.ClusterCount && A.HasComplexClusters == B.HasComplexClusters &&
         A.HasBidiControls == B.HasBidiControls && (A.ShapingValues.SharesWith(B.ShapingValues) ||
          (SameLowered(AS.PrimaryScript, BS.PrimaryScript) && SameLowered(AS.ShapingFontFamily, BS.ShapingFontFamily) &&
           AS.ShapingRunCount == BS.ShapingRunCount && SameLowered(AS.ShapingRunSignature, BS.ShapingRunSignature))) &&
         A.NeedsComplexShaping == B.NeedsComplexShaping &&
         SameLowered(A.FontFamily, B.FontFamily) && SameHund(A.FontSize, B.FontSize) &&
         A.FontStyles == B.FontStyles && A.FontColor == B.FontColor && A.BackgroundColor == B.BackgroundColor &&
         SameHund(A.LineHeight, B.LineHeight) && SameHund(A.LetterSpacing, B.LetterSpacing) &&
         SameHund(A.BaselineOffset, B.BaselineOffset) && SameHund(A.BaselineShift, B.BaselineShift) && A.PreserveWhitespace == B.PreserveWhitespace &&
         A.IsCollapsibleWhitespace == B.IsCollapsibleWhitespace && A.StrikeThrough == B.StrikeThrough &&
         A.DecorationColor == B.DecorationColor && A.IsStructuralBreak == B.IsStructuralBreak && A.IsTabStop == B.IsTabStop &&
         SameHund(A.TabIntervalPx, B.TabIntervalPx) && SameHund(A.TabPositionPx, B.TabPositionPx) &&
         A.TabAlignment == B.TabAlignment && A.TabLeader == B.TabLeader && SameLowered(A.LinkHref, B.LinkHref) &&
         SameLowered(AO.ImageKey, BO.ImageKey) && SameHund(AO.ImageBorderRadius, BO.ImageBorderRadius) &&
         A.FormControlKind == B.FormControlKind && SameLowered(AO.FormControlKey, BO.FormControlKey) &&
         SameHund(AO.FormControlMarginLeft, BO.FormControlMarginLeft) &&
         SameHund(AO.FormControlMarginTop, BO.FormControlMarginTop) &&
         SameHund(AO.FormControlMarginRight, BO.FormControlMarginRight) &&
         SameHund(AO.FormControlMarginBottom, BO.FormControlMarginBottom);
}

namespace {

// The text the measure signature digests after its measured text, its runs and then its fields;
// as a memo key (into a TKeyBuffer) its texts stand whole and its runs by the list's address.
template <class TOut>
void WriteCellMeasureRuns(TOut& s, const THtmlLayoutCell& C)
{
  Section(s, u"|runs=").Int(C.Runs.size());
  if constexpr (std::is_same_v<TOut, TKeyBuffer>) {
    if (!C.Runs.isEmpty())
      Section(s, u"|r@")
          .UInt(quintptr(C.Runs.constData()))
          .UInt(quint64(C.Runs.size()))
          .UInt(quintptr(&HtmlShapingFontChooser()));
  } else {
    for (const THtmlLayoutRun& run : C.Runs) {
      Put(s, u"|r");
      WriteLayoutRun(s, run);
    }
  }
}

// The rest of the measure tail: the cell's own fields.
template <class TOut>
void WriteCellMeasureFields(TOut& s, const THtmlLayoutCell& C)
{
  const QStringView content = TrimView(C.ContentHtml), nested = TrimView(C.NestedHtml);
  Section(s, u"|html=").Md5({{content}, {u"|"}, {nested}});
  if (!content.isEmpty() || !nested.isEmpty()) {
    Section(s, u"|css=").Text(EmbeddedStylesKey());
    // A key holds the generation of any HTML cell: its HTML decides whether the text has it.
    if constexpr (std::is_same_v<TOut, TKeyBuffer>) {
      Section(s, u"|igen=").Int(ThreadImageGeneration());
    } else {
      QString html = content.toString();
      html += nested;
      if (HtmlHasIntrinsicImageContent(html)) Section(s, u"|igen=").Int(ThreadImageGeneration());
    }
  }
  Section(s, u"|img=").Md5({{TrimView(C.ImageUrl), true},
                            {u"|"},
                            {TrimView(C.ImageAlt)},
                            {u"|"},
                            {TrimView(C.BackgroundImageUrl), true}});
  Section(s, u"|w=").Hund(C.WidthPx).Hund(C.WidthPercent);
  Section(s, u"|mw=").Hund(C.MinWidthPx).Hund(C.MinWidthPercent);
  Section(s, u"|xw=").Hund(C.MaxWidthPx).Hund(C.MaxWidthPercent);
  Section(s, u"|ih=")
      .Hund(C.ImageWidth)
      .Hund(C.ImageHeight)
      .Hund(C.ImageWidthPercent)
      .Hund(C.ImageMaxWidthPercent)
      .Hund(C.ImageMaxWidthPx)
      .Hund(C.ImageMaxHeightPx)
      .Hund(C.ImageBorderRadius);
  // Only where it is set, so that the signatures of every other cell stay as they were; a memo
  // key has it always (a key writes no section names).
  if constexpr (std::is_same_v<TOut, TKeyBuffer>) TFieldsOf<TOut>(s).Bool(C.ImageOnBaseline);
  else if (C.ImageOnBaseline) Section(s, u"|ibase=1");
  if constexpr (std::is_same_v<TOut, TKeyBuffer>) TFieldsOf<TOut>(s).Bool(C.HoldsSizedText);
  else if (C.HoldsSizedText) Section(s, u"|sized=1");
  Section(s, u"|pad=")
      .Hund(C.PaddingLeft)
      .Hund(C.PaddingTop)
      .Hund(C.PaddingRight)
      .Hund(C.PaddingBottom)
      .Hund(C.PaddingLeftPercent)
      .Hund(C.PaddingTopPercent)
      .Hund(C.PaddingRightPercent)
      .Hund(C.PaddingBottomPercent);
  Section(s, u"|chrome=")
      .Bool(C.HasInlineChrome)
      .Hund(C.InlineChromeWidthPx)
      .Hund(C.InlineChromeWidthPercent)
      .Bool(C.InlineChromeWidthAuto)
      .Int(C.InlineChromeAlign)
      .Bool(C.InlineChromeUsesCellSurface)
      .Hund(C.InlineChromePaddingLeft)
      .Hund(C.InlineChromePaddingTop)
      .Hund(C.InlineChromePaddingRight)
      .Hund(C.InlineChromePaddingBottom)
      .Hund(C.InlineChromeOuterInsetLeft)
      .Hund(C.InlineChromeOuterInsetTop)
      .Hund(C.InlineChromeOuterInsetRight)
      .Hund(C.InlineChromeOuterInsetBottom);
  Section(s, u"|font=").Lower(C.FontFamily).Hund(C.FontSize).Hund(C.LineHeight).Hund(C.LetterSpacing);
  Section(s, u"|flags=")
      .Flags({C.Bold, C.Italic, C.Underline, C.StrikeThrough, C.PreserveWhitespace, C.PreserveLineBreaks, C.NoWrapText,
              C.OverflowHidden, C.VisibilityHidden, C.TableIsPresentation, C.IsSpanContinuation, C.IsDivider});
  Section(s, u"|layout=")
      .Int(C.Align)
      .Int(C.VerticalAlign)
      .Int(C.WordBreakKind)
      .Int(C.OverflowWrapKind)
      .Int(C.TextTransform)
      .Int(C.BoxSizingKind);
  Section(s, u"|span=").Int(C.ColumnIndex).Int(C.ColSpan).Int(C.RowSpan);
  Section(s, u"|paint=")
      .Color(C.BackgroundColor)
      .Color(C.FontColor)
      .Color(C.BorderColor)
      .Hund(C.BorderWidth)
      .Hund(C.BorderRadius)
      .Bool(C.HasShadow)
      .Hund(C.HeightPx);
}

template <class TOut>
void WriteCellMeasureTail(TOut& s, const THtmlLayoutCell& C)
{
  WriteCellMeasureRuns(s, C);
  WriteCellMeasureFields(s, C);
}

// The text of the fields under their key (the end of AKey from AFrom on), written once per memo:
// the cells of a table mostly share them.
template <class TWrite>
void AppendMemoText(TText& AOut, QHash<TMemoKey, QString>& AMemo, const TKeyBuffer& AKey, qsizetype AFrom, TWrite AWrite)
{
  const TMemoKey key = RawMemoKey(AKey.View().mid(AFrom));
  auto It = AMemo.constFind(key);
  if (It == AMemo.constEnd()) {
    if (AMemo.size() >= kFieldsMemoLimit) AMemo.clear();
    TText text;
    AWrite(text);
    It = AMemo.insert(OwnedMemoKey(key), text.ToString());
  }
  AOut += QStringView(It.value());
}

}  // namespace

namespace {

// The measured text is AText and the cell's text, trimmed and joined by "|".
QString MemoCellMeasureSignature(const THtmlLayoutCell& C, const QString& AText, QStringView text, QStringView cellText)
{
  TText s;
  // A table solve signs each cell for its metrics, height, paragraph and paint keys, with two or
  // three measured texts: the rest is written once.
  TKeyBuffer buffer;
  WriteCellMeasureRuns(buffer, C);
  const qsizetype fieldsAt = buffer.size();
  WriteCellMeasureFields(buffer, C);
  const TMemoKey key = RawMemoKey(buffer.View());
  TKeptSignatures& kept = KeptSignatures();
  const auto KeptIt = kept.Cells.constFind(key);
  if (KeptIt != kept.Cells.constEnd())
    for (const TCellMemoEntry::TSigned& known : KeptIt->Signed)
      if (QStringView(known.Text) == text && QStringView(known.CellText) == cellText) return known.Signature;
  auto It = GMemo->Cells.find(key);
  if (It == GMemo->Cells.end()) {
    if (GMemo->Cells.size() >= kCellMemoLimit) GMemo->Cells.clear();
    TCellMemoEntry entry;
    TText tail;
    WriteCellMeasureRuns(tail, C);
    AppendMemoText(tail, GMemo->MeasureFields, buffer, fieldsAt, [&C](TText& AText) { WriteCellMeasureFields(AText, C); });
    entry.Tail = tail.ToString();
    entry.Runs = C.Runs;
    It = GMemo->Cells.insert(OwnedMemoKey(key), std::move(entry));
  }
  TCellMemoEntry& entry = It.value();
  for (const TCellMemoEntry::TSigned& known : entry.Signed)
    if (QStringView(known.Text) == text && QStringView(known.CellText) == cellText) {
      KeepSignature(kept, key, C.Runs, known);
      return known.Signature;
    }
  Section(s, u"txt=").Md5({{text}, {u"|"}, {cellText}});
  s += QStringView(entry.Tail);
  QString signature = Md5Of(s.View());
  ++GDigestedCellSignatures;
  TCellMemoEntry::TSigned signed_{Whole(AText, text), Whole(C.Text, cellText), signature};
  KeepSignature(kept, key, C.Runs, signed_);
  if (entry.Signed.size() < kCellMemoTexts) entry.Signed.push_back(std::move(signed_));
  return signature;
}

// The pinned list ACell lies in and its first cell, looked up past the list last found (AFirst,
// ALast), which then names it; null if none.
TPinnedList* PinnedListOf(const THtmlLayoutCell* ACell, const THtmlLayoutCell*& AFirst, TPinnedList*& ALast)
{
  const std::less<> Before;
  if (!ALast || Before(ACell, AFirst) || !Before(ACell, AFirst + ALast->Cells.size())) {
    const THtmlLayoutCell* first = nullptr;
    TPinnedList* list = GMemo->Pinned.Containing(ACell, first);
    if (!list) return nullptr;
    AFirst = first;
    ALast = list;
  }
  return ALast;
}

// The pinned cell at ACell's address, or null.
TPinnedCell* PinnedCellOf(const THtmlLayoutCell* ACell)
{
  TPinnedList* list = PinnedListOf(ACell, GMemo->LastFirst, GMemo->LastList);
  if (!list) return nullptr;
  if (list->Signed.empty()) list->Signed.resize(size_t(list->Cells.size()));
  return &list->Signed[size_t(ACell - GMemo->LastFirst)];
}

bool HasCellHtml(const THtmlLayoutCell& C) { return !TrimView(C.ContentHtml).isEmpty() || !TrimView(C.NestedHtml).isEmpty(); }

// Drops what the pinned cell was signed with when the thread's fonts, chooser or (for a cell
// with HTML) styles or image generation moved on since.
void FollowThreadState(TPinnedCell& P, const THtmlLayoutCell& C)
{
  const void* chooser = &HtmlShapingFontChooser();
  const unsigned fontSet = HtmlFontSetGeneration(), generation = HtmlShapingFontChooserGeneration();
  if (P.Html < 0) P.Html = HasCellHtml(C) ? 1 : 0;
  const bool html = P.Html != 0;
  const int64_t image = html ? ThreadImageGeneration() : 0;
  QString styles = html ? EmbeddedStylesKey() : QString();
  if (P.Chooser == chooser && P.FontSet == fontSet && P.ChooserGeneration == generation && P.ImageGeneration == image &&
      P.Styles == styles)
    return;
  P.Signed.clear();
  P.Chooser = chooser;
  P.FontSet = fontSet;
  P.ChooserGeneration = generation;
  P.ImageGeneration = image;
  P.Styles = std::move(styles);
}

// The entry signed for the very characters of AText (its text shares them, trimmed already): found
// without reading them, which a table's worth of cells would fetch into the cache one by one.
TPinnedCell::TSigned* SignedAsShared(TPinnedCell& P, const QString& AText)
{
  for (TPinnedCell::TSigned& known : P.Signed)
    if (known.Text.size() == AText.size() && known.Text.constData() == AText.constData() && !AText.isEmpty())
      return &known;
  return nullptr;
}

}  // namespace

uint64_t DigestedCellSignatureCount() { return GDigestedCellSignatures; }

THtmlPinnedCellKeySlot* PinnedCellKeySlotOf(const THtmlLayoutCell& C, const QString& AText, QString& AHolder,
                                            const QString*& ASignature)
{
  TPinnedCell* found = GMemo ? PinnedCellOf(&C) : nullptr;
  if (found) {
    FollowThreadState(*found, C);
    if (TPinnedCell::TSigned* known = SignedAsShared(*found, AText)) {
      ASignature = &known->Signature;
      return &known->Key;
    }
  }
  const QStringView text = TrimView(AText);
  ASignature = &AHolder;
  if (!found) {
    AHolder = GMemo ? MemoCellMeasureSignature(C, AText, text, TrimView(C.Text)) : CellMeasureSignature(C, AText);
    return nullptr;
  }
  TPinnedCell& pinned = *found;
  for (TPinnedCell::TSigned& known : pinned.Signed)
    if (QStringView(known.Text) == text) {
      ASignature = &known.Signature;
      return &known.Key;
    }
  AHolder = MemoCellMeasureSignature(C, AText, text, TrimView(C.Text));
  if (size_t(pinned.Signed.size()) >= kCellMemoTexts) return nullptr;
  pinned.Signed.push_back({Whole(AText, text), AHolder, {}});
  return &pinned.Signed.back().Key;
}

THtmlPinnedCellKeySlot* PinnedCellKeySlot(const THtmlLayoutCell& C, const QString& AText, QString& ASignature)
{
  QString holder;
  const QString* signature = nullptr;
  THtmlPinnedCellKeySlot* const slot = PinnedCellKeySlotOf(C, AText, holder, signature);
  ASignature = *signature;
  return slot;
}

const QString& CellMeasureSignatureOf(const THtmlLayoutCell& C, const QString& AText, QString& AHolder)
{
  if (!GMemo) return AHolder = CellMeasureSignature(C, AText);
  const QString* signature = nullptr;
  PinnedCellKeySlotOf(C, AText, AHolder, signature);
  return *signature;
}

bool PinnedCellHasImageContent(const THtmlLayoutCell& C)
{
  TPinnedCell* found = GMemo ? PinnedCellOf(&C) : nullptr;
  if (!found) return CellHasImageContent(C);
  if (found->Images < 0) found->Images = CellHasImageContent(C) ? 1 : 0;
  return found->Images != 0;
}

QString CellMeasureSignature(const THtmlLayoutCell& C, const QString& AText)
{
  const QStringView text = TrimView(AText);
  if (!GMemo) {
    const QStringView cellText = TrimView(C.Text);
    ++GDigestedCellSignatures;
    TText s;
    Section(s, u"txt=").Md5({{text}, {u"|"}, {cellText}});
    WriteCellMeasureTail(s, C);
    return Md5Of(s.View());
  }
  TPinnedCell* found = PinnedCellOf(&C);
  if (!found) return MemoCellMeasureSignature(C, AText, text, TrimView(C.Text));
  TPinnedCell& pinned = *found;
  FollowThreadState(pinned, C);
  if (const TPinnedCell::TSigned* known = SignedAsShared(pinned, AText)) return known->Signature;
  for (const TPinnedCell::TSigned& known : pinned.Signed)
    if (QStringView(known.Text) == text) return known.Signature;
  QString signature = MemoCellMeasureSignature(C, AText, text, TrimView(C.Text));
  if (size_t(pinned.Signed.size()) < kCellMemoTexts) pinned.Signed.push_back({Whole(AText, text), signature, {}});
  return signature;
}

void HtmlPinSignedCells(const QList<THtmlLayoutCell>& ACells)
{
  if (!GMemo || ACells.isEmpty()) return;
  if (GMemo->Pinned.Contains(ACells.constData())) return;
  if (GMemo->PinnedCells + ACells.size() > kPinnedCellLimit) {
    GMemo->Pinned.Clear();
    GMemo->PinnedCells = 0;
    GMemo->LastFirst = GMemo->AheadFirst = nullptr;
    GMemo->LastList = GMemo->AheadList = nullptr;
    if (ACells.size() > kPinnedCellLimit) return;
  }
  GMemo->Pinned.Add(ACells);
  GMemo->PinnedCells += ACells.size();
}

namespace {

// What the paint signature digests after the measure signature and the links.
template <class TOut>
void WriteCellPaintFields(TOut& s, const THtmlLayoutCell& C)
{
  Section(s, u"|dir=").Int(C.TextDirection).Int(C.UnicodeBidiKind);
  Section(s, u"|pos=")
      .Int(C.PositionKind)
      .Int(C.ZIndex)
      .Bool(C.HasPositionLeft)
      .Hund(C.PositionLeftPx)
      .Bool(C.HasPositionTop)
      .Hund(C.PositionTopPx)
      .Bool(C.HasPositionRight)
      .Hund(C.PositionRightPx)
      .Bool(C.HasPositionBottom)
      .Hund(C.PositionBottomPx);
  Section(s, u"|flow=")
      .Int(C.FloatKind)
      .Int(C.ClearKind)
      .Int(C.SectionKind)
      .Hund(C.TextIndent)
      .Bool(C.MarginLeftAuto)
      .Bool(C.MarginRightAuto);
  Section(s, u"|fx=")
      .Hund(std::clamp(C.Opacity, 0.0f, 1.0f))
      .Bool(C.IsolationIsolate)
      .Bool(C.HasTransform)
      .Hund(C.TransformTranslateX)
      .Hund(C.TransformTranslateY)
      .Hund(C.TransformScaleX)
      .Hund(C.TransformScaleY)
      .Hund(C.TransformRotationDeg)
      .Hund(C.TransformOriginX)
      .Hund(C.TransformOriginY)
      .Bool(C.TransformOriginXIsPercent)
      .Bool(C.TransformOriginYIsPercent)
      .Hund(C.TransformSkewXDeg)
      .Hund(C.TransformSkewYDeg)
      .Bool(C.HasFilter)
      .Hund(C.FilterBlurPx)
      .Hund(C.FilterBrightness)
      .Hund(C.FilterGrayscale);
  Section(s, u"|clip=")
      .Bool(C.HasClipPathInset)
      .Hund(C.ClipPathInsetTop)
      .Hund(C.ClipPathInsetRight)
      .Hund(C.ClipPathInsetBottom)
      .Hund(C.ClipPathInsetLeft)
      .Bool(C.ClipPathInsetTopIsPercent)
      .Bool(C.ClipPathInsetRightIsPercent)
      .Bool(C.ClipPathInsetBottomIsPercent)
      .Bool(C.ClipPathInsetLeftIsPercent);
  Section(s, u"|bg=")
      .Int(C.BackgroundSize)
      .Int(C.BackgroundRepeat)
      .Int(C.BackgroundPositionX)
      .Int(C.BackgroundPositionY)
      .Bool(C.HasBackgroundWidthPercent)
      .Hund(C.BackgroundWidthPercent)
      .Bool(C.HasBackgroundHeightPercent)
      .Hund(C.BackgroundHeightPercent)
      .Hund(C.BackgroundWidthPx)
      .Hund(C.BackgroundHeightPx)
      .Bool(C.HasBackgroundPositionXPercent)
      .Hund(C.BackgroundPositionXPercent)
      .Bool(C.HasBackgroundPositionYPercent)
      .Hund(C.BackgroundPositionYPercent)
      .Bool(C.HasBackgroundPositionXPx)
      .Hund(C.BackgroundPositionXPx)
      .Bool(C.HasBackgroundPositionYPx)
      .Hund(C.BackgroundPositionYPx);
}

}  // namespace

QString CellPaintSignature(const THtmlLayoutCell& C, const QString& AText)
{
  return CellPaintSignatureOfMeasure(CellMeasureSignature(C, AText), C);
}

QString PinnedCellPaintSignature(const THtmlLayoutCell& C, const QString& AText)
{
  QString holder;
  const QString* measure = nullptr;
  if (THtmlPinnedCellKeySlot* slot = PinnedCellKeySlotOf(C, AText, holder, measure); slot && !slot->Paint.isEmpty())
    return slot->Paint;
  QString paint = CellPaintSignatureOfMeasure(QString(*measure), C);
  // Found again rather than held across the signing.
  QString again;
  if (THtmlPinnedCellKeySlot* slot = PinnedCellKeySlot(C, AText, again)) slot->Paint = paint;
  return paint;
}

void PrefetchPinnedCells(const QList<THtmlLayoutCell>& ACells)
{
  if (!GMemo || ACells.isEmpty()) return;
  const TPinnedList* list = GMemo->Pinned.Find(ACells.constData());
  if (!list || list->Signed.empty()) return;
  const std::vector<TPinnedCell>& cells = list->Signed;
  const char* data = reinterpret_cast<const char*>(cells.data());
  for (size_t Off = 0; Off < sizeof(TPinnedCell) * cells.size(); Off += 64) __builtin_prefetch(data + Off);
  const auto header = [](const QString& S) {
    if (!S.isEmpty()) __builtin_prefetch(reinterpret_cast<const char*>(S.constData()) - sizeof(QArrayData));
  };
  for (const TPinnedCell& P : cells)
    for (const TPinnedCell::TSigned& known : P.Signed) {
      header(known.Signature);
      header(known.Key.Key);
      header(known.Key.Paint);
    }
}

void PrefetchPinnedCellPaintSignature(const THtmlLayoutCell& C, const QString& AText)
{
  if (!GMemo || AText.isEmpty()) return;
  const TPinnedList* list = PinnedListOf(&C, GMemo->AheadFirst, GMemo->AheadList);
  if (!list || list->Signed.empty()) return;
  const TPinnedCell& pinned = list->Signed[size_t(&C - GMemo->AheadFirst)];
  for (const TPinnedCell::TSigned& known : pinned.Signed)
    if (known.Text.size() == AText.size() && known.Text.constData() == AText.constData()) {
      // The header, whose reference count a copy writes, stands just before the characters.
      if (!known.Key.Paint.isEmpty())
        __builtin_prefetch(reinterpret_cast<const char*>(known.Key.Paint.constData()) - sizeof(QArrayData), 1);
      return;
    }
}

QString CellPaintSignatureOfMeasure(const QString& AMeasure, const THtmlLayoutCell& C)
{
  // Under a scope the signature is kept from scope to scope under its inputs.
  TKeyBuffer paintKey;
  TMemoKey paintMemoKey;  // over paintKey
  if (GMemo) {
    TFieldsOf<TKeyBuffer> links(paintKey);
    links.Text(AMeasure).Text(C.LinkHref).UInt(quint64(C.Runs.size()));
    for (const THtmlLayoutRun& run : C.Runs) links.Text(run.LinkHref);
    WriteCellPaintFields(paintKey, C);
    paintMemoKey = RawMemoKey(paintKey.View());
    const TKeptSignatures& kept = KeptSignatures();
    const auto It = kept.Paints.constFind(paintMemoKey);
    if (It != kept.Paints.constEnd()) return It.value();
  }
  TText s;
  Section(s, u"measure=").Text(AMeasure);
  Section(s, u"|link=").Md5({{TrimView(C.LinkHref), true}});
  for (const THtmlLayoutRun& run : C.Runs) {
    Put(s, u"|rl");
    AppendMd5(s, {TPiece{TrimView(run.LinkHref), true}});
  }
  if (!GMemo) {
    WriteCellPaintFields(s, C);
  } else {
    TKeyBuffer key;
    WriteCellPaintFields(key, C);
    AppendMemoText(s, GMemo->PaintFields, key, 0, [&C](TText& AText) { WriteCellPaintFields(AText, C); });
  }
  QString signature = Md5Of(s.View());
  if (GMemo) KeepPaintSignature(KeptSignatures(), paintMemoKey, signature);
  return signature;
}

QString BreakTokenSignature(bool AHasToken, const THtmlTextLayoutBreakToken& B)
{
  if (!AHasToken) return QStringLiteral("none");
  QString s;
  TFields(s)
      .Int(B.ParagraphIndex)
      .Int(B.FragmentIndex)
      .Int(B.FragmentTextOffset)
      .Int(B.FragmentTextLength)
      .Int(B.TextDirection)
      .Int(B.EmbeddingLevelHint)
      .Int(B.BidiContextDepth);
  return s;
}

namespace {

QString PaintItemSignatureWith(const THtmlPaintItem& P, const QList<QString>* ATokenSignatures)
{
  // Written on the stack: a table's signature writes ten fields for each of its cells (about
  // 90 units with its content signature), and grows once.
  TText s;
  s.ReserveMore(512 + 96 * P.TableCells.size() + 48 * qsizetype(P.TextTokens.size()));
  Section(s, u"k=").Int(P.Kind);
  Section(s, u"|control=").Int(P.FormControlKind).Lower(P.FormControlKey);
  Section(s, u"|sb=").Int(P.SourceBlockIndex).Int(P.SourceBlockCount);
  Section(s, u"|txt=").Md5(Trimmed(P.Text));
  Section(s, u"|nested=").Md5(Trimmed(P.NestedHtml));
  Section(s, u"|pad=").Hund(P.PaddingLeft).Hund(P.PaddingTop).Hund(P.PaddingRight).Hund(P.PaddingBottom);
  Section(s, u"|img=").Md5(Lowered(P.ImageKey) + u'|' + Lowered(P.BackgroundImageKey));
  Section(s, u"|imgfit=")
      .Int(P.ObjectFit)
      .Int(P.ObjectPositionX)
      .Int(P.ObjectPositionY)
      .Bool(P.HasObjectPositionXPercent)
      .Hund(P.ObjectPositionXPercent)
      .Bool(P.HasObjectPositionYPercent)
      .Hund(P.ObjectPositionYPercent)
      .Bool(P.HasObjectPositionXPx)
      .Hund(P.ObjectPositionXPx)
      .Bool(P.HasObjectPositionYPx)
      .Hund(P.ObjectPositionYPx)
      .Hund(P.ImageWidthHint)
      .Hund(P.ImageHeightHint);
  Section(s, u"|url=").Md5(Lowered(P.Url));
  Section(s, u"|bt=").Text(BreakTokenSignature(P.HasTextBreakToken, P.TextBreakToken));
  Section(s, u"|tok=").Int(qint64(P.TextTokens.size()));
  for (size_t k = 0; k < P.TextTokens.size(); ++k) {
    Put(s, u"|t");
    if (ATokenSignatures)
      Put(s, QStringView((*ATokenSignatures)[qsizetype(k)]));
    else
      Put(s, QStringView(TextTokenSignature(P.TextTokens[k])));
  }
  Section(s, u"|rows=").Int(P.TableRowRects.size());
  Section(s, u"|cells=").Int(P.TableCells.size());
  for (const THtmlPaintTableCellMeta& c : P.TableCells) {
    Put(s, u"|c");
    TFieldsOf<TText>(s)
        .Int(c.RowIndex)
        .Int(c.LastRowIndex)
        .Int(c.ColumnIndex)
        .Int(c.CellIndex)
        .Int(c.ColSpan)
        .Int(c.RowSpan)
        .Bool(c.IsSpanContinuation)
        .Bool(c.HasClippedText)
        .Text(c.ContentResumeSignature)
        .Text(BreakTokenSignature(c.HasTextBreakToken, c.TextBreakToken));
  }
  return Md5Of(s.View());
}

}  // namespace

QString PaintItemSignature(const THtmlPaintItem& P) { return PaintItemSignatureWith(P, nullptr); }

QString PaintItemSignature(const THtmlPaintItem& P, const QList<QString>& ATokenSignatures)
{
  if (ATokenSignatures.size() != qsizetype(P.TextTokens.size())) return PaintItemSignatureWith(P, nullptr);
  return PaintItemSignatureWith(P, &ATokenSignatures);
}
