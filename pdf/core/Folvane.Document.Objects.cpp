// Objects of a document: loading on first use (from the file body or from object streams),
// decryption, resolving, creating, replacing and deleting, stream data and fingerprints.

#include "pdf/core/Folvane.Document.h"

#include "pdf/core/Folvane.Document.Internal.h"
#include "pdf/core/Folvane.Parser.h"
#include "pdf/core/Folvane.Security.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QCryptographicHash>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {

// Nested loads (an object whose Length is another object, an object stream's stream, ...).
// Real files need two or three levels; the limit keeps hostile chains off the stack.
constexpr size_t kMaxLoadDepth = 8;
// Resolve follows at most this many references.
constexpr int kMaxResolveSteps = 32;
// Decryption walks objects no deeper than the parser builds them.
constexpr int kMaxDecryptDepth = 1000;

// Pushes a number onto the in-progress list for the life of the guard.
class TLoadingGuard {
public:
  TLoadingGuard(std::vector<int32_t>& AList, int32_t ANum) : FList(AList) { FList.push_back(ANum); }
  ~TLoadingGuard() { FList.pop_back(); }
  TLoadingGuard(const TLoadingGuard&) = delete;
  TLoadingGuard& operator=(const TLoadingGuard&) = delete;

private:
  std::vector<int32_t>& FList;
};

bool IsCryptFilter(const TpdfObject* AFilter)
{
  if (auto n = PdfAs<TpdfName>(AFilter)) return n->Value() == QLatin1String("Crypt");
  if (auto a = PdfAs<TpdfArray>(AFilter))
    if (a->Count() > 0)
      if (auto n = PdfAs<TpdfName>(a->GetItem(0))) return n->Value() == QLatin1String("Crypt");
  return false;
}

// An unsigned integer of at most 18 digits after white space, ending at white space or the
// limit; false (nothing consumed) for anything else, which the parser then reads.
bool ScanHeaderInt(const QByteArray& AData, int32_t ALimit, int32_t& APos, int64_t& AValue)
{
  const auto white = [](char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; };
  const char* d = AData.constData();
  int32_t p = APos;
  while (p < ALimit && white(d[p])) ++p;
  const int32_t start = p;
  int64_t v = 0;
  while (p < ALimit && d[p] >= '0' && d[p] <= '9' && p - start < 18) v = v * 10 + (d[p++] - '0');
  if (p == start || (p < ALimit && !white(d[p]))) return false;
  APos = p;
  AValue = v;
  return true;
}

}  // namespace

namespace {

// A write-only device that feeds an MD5 digest, so that fingerprints need no copy of the
// serialised object. The writer sends many small pieces; they are gathered before hashing.
class THashDevice final : public QIODevice {
public:
  THashDevice() : FHash(QCryptographicHash::Md5) { open(QIODevice::WriteOnly); }
  QByteArray Result()
  {
    Flush();
    return FHash.result();
  }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* AData, qint64 ALength) override
  {
    if (ALength >= kChunk) {
      Flush();
      FHash.addData(QByteArrayView(AData, ALength));
    } else {
      if (FUsed + ALength > kChunk) Flush();
      std::memcpy(FBuffer + FUsed, AData, size_t(ALength));
      FUsed += ALength;
    }
    return ALength;
  }

private:
  static constexpr qint64 kChunk = 4096;
  void Flush()
  {
    if (FUsed > 0) FHash.addData(QByteArrayView(FBuffer, FUsed));
    FUsed = 0;
  }
  QCryptographicHash FHash;
  char FBuffer[kChunk];
  qint64 FUsed = 0;
};

}  // namespace

QByteArray PdfObjectFingerprint(const TpdfObject& AObject)
{
  THashDevice device;
  TpdfOutput out(&device);
  AObject.WriteTo(out);
  return device.Result();
}

// --- Loading -----------------------------------------------------------------------------------

bool TpdfDocument::IsLoading(int32_t ANum) const
{
  return std::find(FLoading.begin(), FLoading.end(), ANum) != FLoading.end();
}

void TpdfDocument::StoreLoaded(int32_t ANum, std::unique_ptr<TpdfObject> AObject)
{
  TpdfSlot& s = FSlots[ANum];
  s.HashFromFile = AObject != nullptr;
  s.Obj = std::move(AObject);
  FHashes.erase(ANum);
  s.Loaded = true;
}

TpdfObject* TpdfDocument::GetObject(int32_t ANum)
{
  // Each pass looks the number up in the current table; a repair that runs while the object
  // is loaded rebuilds the table, so the number is looked up once more (a repair runs once).
  for (;;) {
    if (ANum <= 0 || size_t(ANum) >= FSlots.size()) return nullptr;
    {
      const TpdfSlot& s = FSlots[ANum];
      if (s.Deleted) return nullptr;
      if (s.Loaded || s.Obj) return s.Obj.get();
      if (s.Kind != xkInUse && s.Kind != xkCompressed) return nullptr;
    }
    if (IsLoading(ANum) || FLoading.size() >= kMaxLoadDepth) return nullptr;

    const int32_t repairsBefore = FRepairCount;
    if (FSlots[ANum].Kind == xkInUse) {
      const int64_t offset = FSlots[ANum].Offset;
      const int32_t gen = FSlots[ANum].Gen;
      std::unique_ptr<TpdfObject> obj;
      bool ok;
      {
        TLoadingGuard guard(FLoading, ANum);
        ok = ParseObjectAt(offset, ANum, obj);
      }
      if (ok) {
        // A nested load cannot have settled this number (it was in progress), and a repair
        // meanwhile keeps settled slots only.
        DecryptObject(obj.get(), ANum, gen);
        StoreLoaded(ANum, std::move(obj));
        return FSlots[ANum].Obj.get();
      }
      if (FReadingXref) return nullptr;  // the open repairs as a whole if it must
      if (!FRepaired) {
        Reconstruct();
        continue;
      }
      if (FRepairCount != repairsBefore) continue;
      FWarnings.append(FvFormat("Objekt %d nicht lesbar.", {ANum}));
      TpdfSlot& s = FSlots[ANum];
      s.Obj.reset();
      FHashes.erase(ANum);
      s.Loaded = true;
      return nullptr;
    }

    // xkCompressed: only this member is parsed; its stream's data stays decoded for the next.
    const int64_t streamNum = FSlots[ANum].Offset;
    {
      TLoadingGuard guard(FLoading, ANum);
      LoadCompressed(ANum, streamNum);
    }
    TpdfSlot& s = FSlots[ANum];
    if (s.Loaded || s.Obj) return s.Obj.get();
    if (FRepairCount != repairsBefore) continue;
    if (FReadingXref) return nullptr;
    s.Loaded = true;
    return nullptr;
  }
}

std::unique_ptr<TpdfStream> TpdfDocument::TakeStreamOnce(int32_t ANum)
{
  // A document in memory holds the file's bytes anyway; a read on demand would otherwise keep
  // every page's content to the end of the job.
  if (!FSource || ANum <= 0 || size_t(ANum) >= FSlots.size()) return nullptr;
  const TpdfSlot& s = FSlots[ANum];
  if (s.Deleted || s.Loaded || s.Obj || s.Kind != xkInUse) return nullptr;
  if (IsLoading(ANum) || FLoading.size() >= kMaxLoadDepth) return nullptr;
  const int64_t offset = s.Offset;
  const int32_t gen = s.Gen;
  std::unique_ptr<TpdfObject> obj;
  bool ok;
  {
    TLoadingGuard guard(FLoading, ANum);
    ok = ParseObjectAt(offset, ANum, obj);
  }
  if (!ok) return nullptr;  // GetObject's path repairs and warns
  DecryptObject(obj.get(), ANum, gen);
  if (!PdfAs<TpdfStream>(obj.get())) {
    StoreLoaded(ANum, std::move(obj));
    return nullptr;
  }
  return std::unique_ptr<TpdfStream>(static_cast<TpdfStream*>(obj.release()));
}

TpdfDocument::TObjStm* TpdfDocument::ObjectStream(int64_t AStreamNum)
{
  if (AStreamNum <= 0 || AStreamNum >= int64_t(FSlots.size())) return nullptr;
  if (auto it = FObjStms.find(AStreamNum); it != FObjStms.end() && !it->second.Data.isNull()) {
    // Most recent last.
    auto r = std::find(FObjStmRecent.begin(), FObjStmRecent.end(), AStreamNum);
    if (r != FObjStmRecent.end()) std::rotate(r, r + 1, FObjStmRecent.end());
    return &it->second;
  }
  TpdfStream* stream = PdfAs<TpdfStream>(GetObject(static_cast<int32_t>(AStreamNum)));
  if (!stream) return nullptr;
  // Decoding may resolve objects and even repair the file (which forgets every entry), so
  // the entry is looked up only afterwards.
  QByteArray data = PdfDecodeStreamData(stream, Resolver());
  if (data.isNull()) data = QByteArray("", 0);
  const int64_t count = stream->Dict()->IntValue(QStringLiteral("N"), 0);
  const int64_t first = stream->Dict()->IntValue(QStringLiteral("First"), 0);

  auto [it, fresh] = FObjStms.try_emplace(AStreamNum);
  TObjStm& stm = it->second;
  if (fresh) {
    // The header: pairs of (object number, offset relative to First). The loop ends with the
    // header's data, whatever N claims. A number met twice keeps its first member.
    const int32_t headerEnd = static_cast<int32_t>(std::clamp<int64_t>(first, 0, data.size()));
    std::unordered_set<int64_t> seen;
    const auto addMember = [&](bool ANumbers, int64_t ANum, int64_t AOffset) {
      if (!ANumbers || ANum < 1 || ANum >= int64_t(FSlots.size()) || !seen.insert(ANum).second) {
        stm.Members.emplace_back(-1, -1);
        return;
      }
      // A member whose offset lies outside the data reads as nothing (position -1).
      int64_t pos = -1;
      if (!FvTryAdd(first, AOffset, pos) || pos < 0 || pos >= data.size()) pos = -1;
      stm.Members.emplace_back(static_cast<int32_t>(ANum), static_cast<int32_t>(pos));
    };
    // Headers are plain pairs of integers: read as such, without an object per number; from
    // the first pair that is anything else on, the parser reads the rest.
    int64_t i = 0;
    int32_t at = 0;
    for (; i < count; ++i) {
      int32_t p = at;
      int64_t num = 0, offset = 0;
      if (!ScanHeaderInt(data, headerEnd, p, num) || !ScanHeaderInt(data, headerEnd, p, offset)) break;
      addMember(true, num, offset);
      at = p;
    }
    TpdfParser header(data, at, headerEnd);
    for (; i < count; ++i) {
      const std::unique_ptr<TpdfObject> a = header.ParseObject();
      if (!a) break;
      const std::unique_ptr<TpdfObject> b = header.ParseObject();
      const TpdfNumber* na = PdfAs<TpdfNumber>(a.get());
      const TpdfNumber* nb = PdfAs<TpdfNumber>(b.get());
      addMember(na && nb, na ? na->IntValue() : 0, nb ? nb->IntValue() : 0);
    }
    // Members that overlap would make each parse walk the rest of the data: a budget of bytes
    // walked bounds the whole stream to a few passes over its data.
    stm.Budget = int64_t(data.size()) * 8 + 65536;
  } else {
    // Decoded once more: a reading order that keeps dropping the data must not decode the
    // stream once per member, so the rest of its members are read now.
    stm.WholeLoad = true;
  }
  stm.Data = std::move(data);
  FObjStmRecent.push_back(AStreamNum);
  // A few streams keep their data: page walks and annotation reads go through the file's
  // objects mostly in order.
  constexpr size_t kKeptStreams = 4;
  while (FObjStmRecent.size() > kKeptStreams) {
    if (auto old = FObjStms.find(FObjStmRecent.front()); old != FObjStms.end()) old->second.Data = QByteArray();
    FObjStmRecent.erase(FObjStmRecent.begin());
  }
  return &stm;
}

void TpdfDocument::LoadObjectStreamMember(int64_t AStreamNum, TObjStm& AStm, size_t AIndex)
{
  const auto [num, pos] = AStm.Members[AIndex];
  if (num < 1 || size_t(num) >= FSlots.size()) return;
  {
    const TpdfSlot& s = FSlots[num];
    if (s.Kind != xkCompressed || s.Offset != AStreamNum || s.Loaded || s.Obj) return;
  }
  std::unique_ptr<TpdfObject> obj;
  if (pos >= 0 && AStm.Budget > 0) {
    TpdfParser parser(AStm.Data, pos);
    try {
      obj = parser.ParseObject();
    } catch (const EpdfError&) {
      obj.reset();
    }
    AStm.Budget -= std::max<int64_t>(parser.Lexer()->Position() - pos, 1);
  }
  StoreLoaded(num, std::move(obj));
}

void TpdfDocument::LoadCompressed(int32_t ANum, int64_t AStreamNum)
{
  TObjStm* stm = ObjectStream(AStreamNum);
  if (!stm) return;
  if (stm->WholeLoad) {
    for (size_t i = 0; i < stm->Members.size(); ++i) LoadObjectStreamMember(AStreamNum, *stm, i);
    return;
  }
  // The table's index is the member's place in the header; a header that disagrees is searched.
  const size_t hint = size_t(std::max<int32_t>(FSlots[ANum].Gen, 0));
  if (hint < stm->Members.size() && stm->Members[hint].first == ANum) {
    LoadObjectStreamMember(AStreamNum, *stm, hint);
    return;
  }
  for (size_t i = 0; i < stm->Members.size(); ++i)
    if (stm->Members[i].first == ANum) {
      LoadObjectStreamMember(AStreamNum, *stm, i);
      return;
    }
}

QByteArray TpdfDocument::FileFingerprint(int32_t ANum)
{
  if (ANum <= 0 || size_t(ANum) >= FSlots.size()) return QByteArray();
  std::unique_ptr<TpdfObject> obj;
  if (FSlots[ANum].Kind == xkInUse) {
    // Read exactly as GetObject read it: with the number in progress, then decrypted.
    const int64_t offset = FSlots[ANum].Offset;
    const int32_t gen = FSlots[ANum].Gen;
    {
      TLoadingGuard guard(FLoading, ANum);
      if (!ParseObjectAt(offset, ANum, obj)) return QByteArray();
    }
    DecryptObject(obj.get(), ANum, gen);
  } else if (FSlots[ANum].Kind == xkCompressed) {
    TObjStm* stm = ObjectStream(FSlots[ANum].Offset);
    if (!stm) return QByteArray();
    const auto member = std::find_if(stm->Members.begin(), stm->Members.end(),
                                     [&](const auto& AMember) { return AMember.first == ANum; });
    if (member == stm->Members.end() || member->second < 0) return QByteArray();
    TpdfParser parser(stm->Data, member->second);
    try {
      obj = parser.ParseObject();
    } catch (const EpdfError&) {
      return QByteArray();
    }
  }
  return obj ? PdfObjectFingerprint(*obj) : QByteArray();
}

void TpdfDocument::DecryptObject(TpdfObject* AObject, int32_t ANum, int32_t AGen)
{
  if (!FSecurity || !AObject || ANum == FEncryptNum) return;
  const TpdfSecurity& sec = *FSecurity;
  const std::function<void(TpdfObject*, int)> walk = [&](TpdfObject* AObj, int ADepth) {
    if (ADepth > kMaxDecryptDepth) return;
    switch (AObj->Kind()) {
      case okString: {
        auto s = static_cast<TpdfString*>(AObj);
        s->SetBytes(sec.DecryptString(s->Bytes(), ANum, AGen));
        break;
      }
      case okArray: {
        auto a = static_cast<TpdfArray*>(AObj);
        for (int32_t i = 0; i < a->Count(); ++i) walk(a->GetItem(i), ADepth + 1);
        break;
      }
      case okDict: {
        auto d = static_cast<TpdfDict*>(AObj);
        // A signature's Contents is never encrypted.
        const bool signature = d->Has(QStringLiteral("ByteRange")) && d->Has(QStringLiteral("Contents"));
        for (int32_t i = 0; i < d->Count(); ++i) {
          if (signature && d->GetKey(i) == QLatin1String("Contents")) continue;
          walk(d->GetValueAt(i), ADepth + 1);
        }
        break;
      }
      case okStream: {
        auto st = static_cast<TpdfStream*>(AObj);
        TpdfDict* d = st->Dict();
        if (d->IsType(QStringLiteral("XRef"))) break;
        walk(d, ADepth + 1);
        const bool plainMetadata = d->IsType(QStringLiteral("Metadata")) && !sec.EncryptMetadata();
        if (!plainMetadata && !IsCryptFilter(d->Get(QStringLiteral("Filter"))))
          st->SetData(sec.DecryptStream(st->Data(), ANum, AGen));
        break;
      }
      default:
        break;
    }
  };
  walk(AObject, 0);
}

// --- Resolving ---------------------------------------------------------------------------------

TpdfObject* TpdfDocument::Resolve(TpdfObject* AObject)
{
  TpdfObject* o = AObject;
  for (int step = 0; step < kMaxResolveSteps; ++step) {
    const TpdfRef* ref = PdfAs<TpdfRef>(o);
    if (!ref) return o;
    o = GetObject(ref->Num());
  }
  return PdfAs<TpdfRef>(o) ? nullptr : o;
}

TpdfResolveFunc TpdfDocument::Resolver()
{
  return [this](TpdfObject* AObject) { return Resolve(AObject); };
}

// --- Editing -----------------------------------------------------------------------------------

int32_t TpdfDocument::AddObject(std::unique_ptr<TpdfObject> AObject)
{
  ++FEditCount;
  const int32_t num = std::max<int32_t>(1, static_cast<int32_t>(FSlots.size()));
  // The vector's capacity grows geometrically; growing the size past the new slot (as
  // EnsureSlot does) only to cut it back would touch every slot again for each object.
  FSlots.resize(size_t(num) + 1);
  TpdfSlot& s = FSlots[num];
  s.Kind = xkInUse;
  s.Offset = 0;
  s.Gen = 0;
  s.Obj = std::move(AObject);
  s.Loaded = true;
  FHashes.erase(num);
  s.HashFromFile = false;
  s.Deleted = false;
  return num;
}

bool TpdfDocument::PageTreeMayChange(int32_t ANum, const TpdfObject* AOld, const TpdfObject* ANew) const
{
  const auto touches = [](const TpdfObject* AObj) {
    if (!AObj) return false;
    if (AObj->Kind() == okArray) return true;
    const TpdfDict* d = PdfAs<TpdfDict>(AObj);
    if (!d) return false;
    return d->IsType(QStringLiteral("Page")) || d->IsType(QStringLiteral("Pages")) ||
           d->IsType(QStringLiteral("Catalog")) || d->Has(QStringLiteral("Kids"));
  };
  if (touches(AOld) || touches(ANew)) return true;
  for (const auto& page : FPages)
    if (page->Num() == ANum || (AOld && page->Dict() == AOld)) return true;
  return false;
}

void TpdfDocument::ReplaceObject(int32_t ANum, std::unique_ptr<TpdfObject> AObject)
{
  if (ANum < 1) throw EpdfError(FvFormat("Ungültige Objektnummer %d.", {ANum}));
  ++FEditCount;
  GetObject(ANum);
  EnsureSlot(ANum);
  TpdfSlot& s = FSlots[ANum];
  const bool pages = PageTreeMayChange(ANum, s.Obj.get(), AObject.get());
  if (s.Obj.get() == AObject.get())
    (void)AObject.release();  // already owned by the slot
  else
    s.Obj = std::move(AObject);
  s.Loaded = true;
  s.Deleted = false;
  if (s.Kind == xkNone || s.Kind == xkFree) s.Kind = xkInUse;
  if (pages) InvalidatePages();
}

void TpdfDocument::DeleteObject(int32_t ANum)
{
  if (ANum <= 0 || size_t(ANum) >= FSlots.size()) return;
  ++FEditCount;
  GetObject(ANum);
  TpdfSlot& s = FSlots[ANum];
  // The cached pages would otherwise keep pointing at a freed page dictionary.
  const bool pages = PageTreeMayChange(ANum, s.Obj.get(), nullptr);
  s.Obj.reset();
  s.Deleted = true;
  s.Loaded = true;
  if (pages) InvalidatePages();
}

int32_t TpdfDocument::ObjectNumber(const TpdfObject* AObject) const
{
  if (!AObject) return -1;
  for (size_t i = 1; i < FSlots.size(); ++i)
    if (FSlots[i].Obj.get() == AObject) return static_cast<int32_t>(i);
  return -1;
}

int32_t TpdfDocument::ObjectCount() const
{
  int32_t n = 0;
  for (size_t i = 1; i < FSlots.size(); ++i) {
    const TpdfSlot& s = FSlots[i];
    if ((s.Kind == xkInUse || s.Kind == xkCompressed) && !s.Deleted) ++n;
  }
  return n;
}

// --- Streams and well-known dictionaries ----------------------------------------------------------

QByteArray TpdfDocument::StreamData(TpdfStream* AStream)
{
  if (!AStream) return QByteArray();
  return PdfDecodeStreamData(AStream, Resolver());
}

TpdfDecodeResult TpdfDocument::DecodeStream(TpdfStream* AStream)
{
  if (!AStream) return TpdfDecodeResult();
  return PdfDecodeFilters(AStream, Resolver());
}

TpdfDict* TpdfDocument::Catalog() { return PdfResolveDict(*this, FTrailer->Get(QStringLiteral("Root"))); }

// --- Conveniences over the document --------------------------------------------------------------

TpdfDict* PdfResolveDict(TpdfDocument& ADoc, TpdfObject* AObject)
{
  TpdfObject* o = ADoc.Resolve(AObject);
  if (auto d = PdfAs<TpdfDict>(o)) return d;
  if (auto s = PdfAs<TpdfStream>(o)) return s->Dict();
  return nullptr;
}

TpdfArray* PdfResolveArray(TpdfDocument& ADoc, TpdfObject* AObject) { return PdfAs<TpdfArray>(ADoc.Resolve(AObject)); }

TpdfStream* PdfResolveStream(TpdfDocument& ADoc, TpdfObject* AObject) { return PdfAs<TpdfStream>(ADoc.Resolve(AObject)); }

double PdfResolveNumber(TpdfDocument& ADoc, TpdfObject* AObject, double ADefault)
{
  const TpdfNumber* n = PdfAs<TpdfNumber>(ADoc.Resolve(AObject));
  return n ? n->Value() : ADefault;
}

QString PdfResolveName(TpdfDocument& ADoc, TpdfObject* AObject, const QString& ADefault)
{
  const TpdfName* n = PdfAs<TpdfName>(ADoc.Resolve(AObject));
  return n ? n->Value() : ADefault;
}

TpdfObject* PdfDictGet(TpdfDocument& ADoc, TpdfDict* ADict, QAnyStringView AKey)
{
  if (!ADict) return nullptr;
  TpdfObject* v = ADict->Get(AKey);
  return v ? ADoc.Resolve(v) : nullptr;
}

TpdfDict* PdfDictDict(TpdfDocument& ADoc, TpdfDict* ADict, QAnyStringView AKey)
{
  return ADict ? PdfResolveDict(ADoc, ADict->Get(AKey)) : nullptr;
}

TpdfArray* PdfDictArray(TpdfDocument& ADoc, TpdfDict* ADict, QAnyStringView AKey)
{
  return ADict ? PdfResolveArray(ADoc, ADict->Get(AKey)) : nullptr;
}

std::unique_ptr<TpdfRef> PdfAddRef(TpdfDocument& ADoc, std::unique_ptr<TpdfObject> AObject)
{
  return std::make_unique<TpdfRef>(ADoc.AddObject(std::move(AObject)), 0);
}

TpdfDict* PdfInfoDict(TpdfDocument& ADoc, bool ACreate)
{
  TpdfDict* trailer = ADoc.Trailer();
  TpdfDict* info = PdfResolveDict(ADoc, trailer->Get(QStringLiteral("Info")));
  if (info || !ACreate) return info;
  auto dict = std::make_unique<TpdfDict>();
  info = dict.get();
  const int32_t num = ADoc.AddObject(std::move(dict));
  trailer->PutRef(QStringLiteral("Info"), num, 0);
  return info;
}
