// Saving a document: the full save (only what Root and Info reach, renumbered from 1, with
// optional object streams, a classic table or a cross-reference stream, AES-256 or the opened
// file's encryption), the incremental update appended to the opened bytes, the encryption
// settings for the next save, and the atomic replacement of a file.

#include "pdf/core/Folvane.Document.h"

#include "pdf/core/Folvane.Document.Internal.h"
#include "pdf/core/Folvane.Random.h"
#include "pdf/core/Folvane.Security.h"
#include "platform/rtl/FvRtl.Files.h"
#include "platform/rtl/FvRtl.Format.h"

#include <QBuffer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Members of one object stream at most.
constexpr size_t kObjectStreamChunk = 100;

bool IsCryptFiltered(const TpdfDict* ADict)
{
  const TpdfObject* filter = ADict->Get(u"Filter");
  if (auto n = PdfAs<TpdfName>(filter)) return n->Value() == QLatin1String("Crypt");
  if (auto a = PdfAs<TpdfArray>(filter))
    if (a->Count() > 0)
      if (auto n = PdfAs<TpdfName>(a->GetItem(0))) return n->Value() == QLatin1String("Crypt");
  return false;
}

// Sets the output's string and stream hooks to encrypt for one object (ASecurity nullptr:
// clears them). Streams the reader leaves encrypted (plain metadata, Crypt filters) are left
// as they are, so that saving with the same handler writes them back unchanged.
void SetupEncryption(TpdfOutput& AOut, const TpdfSecurity* ASecurity, int32_t ANum, int32_t AGen, const TpdfObject* AObject)
{
  if (!ASecurity) {
    AOut.SetEncryptString(nullptr);
    AOut.SetEncryptStream(nullptr);
    return;
  }
  AOut.SetEncryptString([ASecurity, ANum, AGen](const QByteArray& AData) { return ASecurity->EncryptString(AData, ANum, AGen); });
  bool plain = false;
  if (const TpdfStream* stream = PdfAs<TpdfStream>(AObject)) {
    const TpdfDict* d = stream->Dict();
    plain = (d->IsType(u"Metadata") && !ASecurity->EncryptMetadata()) || IsCryptFiltered(d);
  }
  if (plain)
    AOut.SetEncryptStream(nullptr);
  else
    AOut.SetEncryptStream([ASecurity, ANum, AGen](const QByteArray& AData) { return ASecurity->EncryptStream(AData, ANum, AGen); });
}

void ClearHooks(TpdfOutput& AOut)
{
  AOut.SetEncryptString(nullptr);
  AOut.SetEncryptStream(nullptr);
  AOut.SetMapRef(nullptr);
}

void WriteObjectHeader(TpdfOutput& AOut, int32_t ANum, int32_t AGen)
{
  // Written once per object: to_chars instead of a formatted print.
  char buf[48];
  char* p = std::to_chars(buf, buf + 12, ANum).ptr;
  *p++ = ' ';
  p = std::to_chars(p, p + 12, AGen).ptr;
  std::memcpy(p, " obj\n", 5);
  AOut.WriteAscii(std::string_view(buf, size_t(p + 5 - buf)));
}

void WriteTail(TpdfOutput& AOut, int64_t AXrefPos)
{
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "startxref\n%lld\n%%%%EOF\n", static_cast<long long>(AXrefPos));
  AOut.WriteAscii(std::string_view(buf, size_t(n)));
}

struct TXrefEntry {
  uint8_t Type;
  int64_t Field2;
  int32_t Field3;
};

// A cross-reference stream as object ANum: ADict keeps its keys and gets Type, W and Index;
// the data is Flate-compressed. Written without hooks (neither encrypted nor renumbered).
void WriteXrefStream(TpdfOutput& AOut, int32_t ANum, const std::vector<TXrefEntry>& AEntries,
                     std::unique_ptr<TpdfDict> ADict, const std::vector<std::pair<int64_t, int64_t>>& AIndex)
{
  int64_t largest = 0;
  for (const TXrefEntry& e : AEntries) largest = std::max(largest, e.Field2);
  int width = 1;
  while (width < 8 && (largest >> (8 * width)) != 0) ++width;

  QByteArray data;
  data.resize(qsizetype(AEntries.size()) * (3 + width));
  char* p = data.data();
  for (const TXrefEntry& e : AEntries) {
    *p++ = char(e.Type);
    const uint64_t f2 = e.Field2 > 0 ? uint64_t(e.Field2) : 0;
    for (int b = width - 1; b >= 0; --b) *p++ = char((f2 >> (8 * b)) & 0xFF);
    *p++ = char((e.Field3 >> 8) & 0xFF);
    *p++ = char(e.Field3 & 0xFF);
  }

  ADict->PutName(QStringLiteral("Type"), QStringLiteral("XRef"));
  ADict->Put(QStringLiteral("W"), TpdfArray::FromNumbers({1.0, double(width), 2.0}));
  auto index = std::make_unique<TpdfArray>();
  for (const auto& [first, count] : AIndex) index->AddInt(first).AddInt(count);
  ADict->Put(QStringLiteral("Index"), std::move(index));
  TpdfStream stream(std::move(ADict));
  PdfSetStreamData(&stream, data, true);

  ClearHooks(AOut);
  WriteObjectHeader(AOut, ANum, 0);
  stream.WriteTo(AOut);
  AOut.WriteAscii("\nendobj\n");
}

// A version for the header: "1.x" or "2.x" with a digit x. Anything else (a catalog may name
// any version) would make the header unreadable: a "2." version counts as 2.0, the rest as 1.7.
QString ValidVersion(const QString& AVersion)
{
  if (AVersion.size() == 3 && (AVersion[0] == u'1' || AVersion[0] == u'2') && AVersion[1] == u'.' &&
      AVersion[2] >= u'0' && AVersion[2] <= u'9')
    return AVersion;
  return AVersion.startsWith(QLatin1String("2.")) ? QStringLiteral("2.0") : QStringLiteral("1.7");
}

std::unique_ptr<TpdfString> HexString(const QByteArray& ABytes) { return std::make_unique<TpdfString>(ABytes, true); }

// Passes the writer's many small writes on to the (unbuffered) file in large blocks, so that a
// save needs neither the whole output in memory nor a system call per token. A random-access
// device, so that pos() counts every byte written, as the cross-reference offsets need.
class TBlockSink final : public QIODevice {
public:
  explicit TBlockSink(QIODevice& ATarget) : FTarget(ATarget) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  // Writes what is left; false when the file refused bytes.
  bool Finish() { return Pass(); }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  // After a refused write the rest is dropped: the save runs to its end and the atomic
  // replacement reports the file's own error (a full disk, say), naming the file.
  qint64 writeData(const char* AData, qint64 ACount) override
  {
    if (ACount >= kBlock) {
      // A large stream goes on as it is, without a copy.
      if (Pass()) Put(AData, ACount);
    } else {
      // The block never grows past its size, so its buffer is allocated once.
      if (FBlock.size() + ACount > kBlock) Pass();
      if (FBlock.capacity() < kBlock) FBlock.reserve(kBlock);
      FBlock.append(AData, qsizetype(ACount));
    }
    return ACount;
  }

private:
  static constexpr qsizetype kBlock = 1 << 20;
  bool Pass()
  {
    Put(FBlock.constData(), FBlock.size());
    FBlock.resize(0);  // keeps the capacity for the next block
    return !FFailed;
  }
  void Put(const char* AData, qint64 ACount)
  {
    for (qint64 done = 0; done < ACount && !FFailed;) {
      const qint64 n = FTarget.write(AData + done, ACount - done);
      if (n <= 0)
        FFailed = true;
      else
        done += n;
    }
  }
  QIODevice& FTarget;
  QByteArray FBlock;
  bool FFailed = false;
};

}  // namespace

// --- Entry points ------------------------------------------------------------------------------

void TpdfDocument::SaveToStream(QIODevice& AStream, const TpdfSaveOptions& AOptions)
{
  // A file without a page tree is no PDF that readers open; a damaged tree is written sound.
  RepairPageTree();
  if (!PagesRoot()) throw EpdfError(QStringLiteral("Dokument ohne Seiten."));
  // A repaired file has no trustworthy newest section to point back to: it is written in full.
  const bool incremental = AOptions.Mode == smIncremental && HasOriginalData() && !FNewSecurity &&
                           !FRemoveEncryption && !FRepaired;
  if (incremental) {
    ReadWholeFile();
    SaveIncremental(AStream);
  } else {
    TpdfOutput out(&AStream);
    SaveFull(out, AOptions);
  }
}

QByteArray TpdfDocument::SaveToBytes(const TpdfSaveOptions& AOptions)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  SaveToStream(buffer, AOptions);
  buffer.close();
  return bytes;
}

void TpdfDocument::SaveToFile(const QString& AFileName, const TpdfSaveOptions& AOptions)
{
  FvWriteFileAtomic<EpdfError>(AFileName, [&](QIODevice& AFile) {
    TBlockSink sink(AFile);
    SaveToStream(sink, AOptions);
    return sink.Finish();
  });
}

void TpdfDocument::SetEncryption(const QString& AUserPassword, const QString& AOwnerPassword, TpdfPermissions APermissions)
{
  std::unique_ptr<TpdfDict> encrypt;
  std::unique_ptr<TpdfSecurity> security = TpdfSecurity::CreateAes256(AUserPassword, AOwnerPassword, APermissions, encrypt);
  FNewSecurity = std::move(security);
  FNewEncrypt = std::move(encrypt);
  FRemoveEncryption = false;
}

void TpdfDocument::SetCustomEncryption(std::unique_ptr<TpdfSecurity> ASecurity, std::unique_ptr<TpdfDict> AEncrypt)
{
  if (!ASecurity || !AEncrypt) throw EInternalError(QStringLiteral("Verschlüsselung ohne Handler oder Wörterbuch."));
  FNewSecurity = std::move(ASecurity);
  FNewEncrypt = std::move(AEncrypt);
  FRemoveEncryption = false;
}

void TpdfDocument::RemoveEncryption()
{
  FNewSecurity.reset();
  FNewEncrypt.reset();
  FRemoveEncryption = true;
}

// --- Full save ---------------------------------------------------------------------------------

void TpdfDocument::SaveFull(TpdfOutput& AOut, const TpdfSaveOptions& AOptions)
{
  // Encryption of the new file: a pending handler, else the opened file's unless removed.
  const TpdfSecurity* security = nullptr;
  const TpdfDict* encrypt = nullptr;
  if (FNewSecurity) {
    security = FNewSecurity.get();
    encrypt = FNewEncrypt.get();
  } else if (FSecurity && !FRemoveEncryption) {
    security = FSecurity.get();
    encrypt = PdfResolveDict(*this, FTrailer->Get(u"Encrypt"));
    if (!encrypt) encrypt = FEncryptCopy.get();
  }

  // Renumbering: objects reachable from Root and Info, numbered in order of discovery.
  std::vector<int32_t> newNum(FSlots.size(), 0);
  std::vector<TpdfObject*> objects;  // index: new number - 1
  std::vector<TpdfObject*> pending;
  std::vector<TpdfObject*> local;
  const auto mapRef = [&](int32_t ANum) {
    if (ANum <= 0 || ANum == FEncryptNum) return;
    if (size_t(ANum) < newNum.size() && newNum[ANum] != 0) return;
    TpdfObject* obj = GetObject(ANum);
    if (!obj) return;
    if (newNum.size() < FSlots.size()) newNum.resize(FSlots.size(), 0);
    objects.push_back(obj);
    newNum[ANum] = static_cast<int32_t>(objects.size());
    pending.push_back(obj);
  };
  // Walks the direct structure of an object in order without recursion.
  const auto walk = [&](TpdfObject* AObject) {
    local.clear();
    local.push_back(AObject);
    while (!local.empty()) {
      TpdfObject* o = local.back();
      local.pop_back();
      switch (o->Kind()) {
        case okRef:
          mapRef(static_cast<TpdfRef*>(o)->Num());
          break;
        case okArray: {
          auto* a = static_cast<TpdfArray*>(o);
          for (int32_t i = a->Count() - 1; i >= 0; --i) local.push_back(a->GetItem(i));
          break;
        }
        case okDict: {
          auto* d = static_cast<TpdfDict*>(o);
          for (int32_t i = d->Count() - 1; i >= 0; --i) local.push_back(d->GetValueAt(i));
          break;
        }
        case okStream:
          local.push_back(static_cast<TpdfStream*>(o)->Dict());
          break;
        default:
          break;
      }
    }
  };
  // Root and Info: a reference is walked; a direct dictionary is written as an object of its own.
  const auto start = [&](const QString& AKey) -> int32_t {
    TpdfObject* stored = FTrailer->Get(AKey);
    if (const TpdfRef* ref = PdfAs<TpdfRef>(stored)) {
      const int32_t num = ref->Num();
      walk(stored);
      return num > 0 && size_t(num) < newNum.size() ? newNum[num] : 0;
    }
    if (PdfAs<TpdfDict>(stored)) {
      objects.push_back(stored);
      pending.push_back(stored);
      return static_cast<int32_t>(objects.size());
    }
    return 0;
  };
  const auto drain = [&]() {
    while (!pending.empty()) {
      TpdfObject* o = pending.back();
      pending.pop_back();
      walk(o);
    }
  };
  // Root and Info take the first numbers; what they reach follows, Info's part first (the
  // stack is worked from its top).
  const int32_t rootNew = start(QStringLiteral("Root"));
  const int32_t infoNew = start(QStringLiteral("Info"));
  drain();

  const int32_t n = static_cast<int32_t>(objects.size());
  const int32_t encryptNew = encrypt ? n + 1 : 0;
  AOut.SetMapRef([&newNum](int32_t& ANum, int32_t& AGen) {
    ANum = ANum > 0 && size_t(ANum) < newNum.size() ? newNum[ANum] : 0;
    AGen = 0;
  });

  // Header version.
  QString version = ValidVersion(FVersion);
  if (!AOptions.MinVersion.isEmpty() && QString::compare(AOptions.MinVersion, version) > 0)
    version = ValidVersion(AOptions.MinVersion);
  if (AOptions.ObjectStreams && QString::compare(version, QLatin1String("1.5")) < 0) version = QStringLiteral("1.5");
  if (security && security->Revision() > 5 && QString::compare(version, QLatin1String("1.7")) < 0)
    version = QStringLiteral("1.7");

  // AES-256 of revision 6 in a 1.7 file is Adobe's extension level 8: the catalog says so.
  std::unique_ptr<TpdfDict> patchedCatalog;
  TpdfObject* catalog = rootNew > 0 ? objects[rootNew - 1] : nullptr;
  if (security && security->Revision() >= 6 && QString::compare(version, QLatin1String("2.0")) < 0) {
    if (TpdfDict* cat = PdfAs<TpdfDict>(catalog)) {
      TpdfDict* extensions = PdfResolveDict(*this, cat->Get(u"Extensions"));
      TpdfDict* adbe = extensions ? PdfResolveDict(*this, extensions->Get(u"ADBE")) : nullptr;
      const bool present = adbe && adbe->NameValue(u"BaseVersion") == QLatin1String("1.7") &&
                           PdfResolveNumber(*this, adbe->Get(u"ExtensionLevel"), 0) >= 8;
      if (!present) {
        patchedCatalog.reset(static_cast<TpdfDict*>(cat->Clone().release()));
        std::unique_ptr<TpdfDict> ext(extensions ? static_cast<TpdfDict*>(extensions->Clone().release()) : new TpdfDict());
        auto level = std::make_unique<TpdfDict>();
        level->PutName(QStringLiteral("BaseVersion"), QStringLiteral("1.7"));
        level->PutInt(QStringLiteral("ExtensionLevel"), 8);
        ext->Put(QStringLiteral("ADBE"), std::move(level));
        patchedCatalog->Put(QStringLiteral("Extensions"), std::move(ext));
      }
    }
  }
  const auto written = [&](int32_t ANew) -> TpdfObject* {
    TpdfObject* o = objects[ANew - 1];
    return patchedCatalog && o == catalog ? patchedCatalog.get() : o;
  };

  // 1. Header with a binary comment line.
  AOut.WriteBytes(QByteArray("%PDF-") + PdfAsciiBytes(version) + '\n');
  AOut.WriteAscii("%\xE2\xE3\xCF\xD3\n");

  // 2. Unfiltered streams are compressed in place.
  if (AOptions.CompressStreams) {
    for (TpdfObject* o : objects) {
      TpdfStream* s = PdfAs<TpdfStream>(o);
      if (!s || s->Dict()->Has(u"Filter") || s->Dict()->IsType(u"Metadata") || s->DataSize() <= 64) continue;
      PdfSetStreamData(s, s->Data(), true);
    }
  }

  // 3. Objects that go into object streams.
  std::vector<int32_t> chosen;
  if (AOptions.ObjectStreams)
    for (int32_t i = 1; i <= n; ++i)
      if (objects[i - 1]->Kind() != okStream) chosen.push_back(i);
  const int32_t streamCount = static_cast<int32_t>((chosen.size() + kObjectStreamChunk - 1) / kObjectStreamChunk);
  const int32_t total = n + (encrypt ? 1 : 0) + streamCount;  // N
  std::vector<TXrefEntry> entries(size_t(total) + 2, TXrefEntry{1, 0, 0});
  std::vector<bool> isChosen(size_t(n) + 1, false);
  for (int32_t c : chosen) isChosen[c] = true;

  // 4. The objects written one by one.
  for (int32_t i = 1; i <= n; ++i) {
    if (isChosen[i]) continue;
    TpdfObject* o = written(i);
    entries[i] = TXrefEntry{1, AOut.Position(), 0};
    SetupEncryption(AOut, security, i, 0, o);
    WriteObjectHeader(AOut, i, 0);
    o->WriteTo(AOut);
    AOut.WriteAscii("\nendobj\n");
  }

  // 5. The Encrypt dictionary, in plain.
  if (encrypt) {
    entries[encryptNew] = TXrefEntry{1, AOut.Position(), 0};
    SetupEncryption(AOut, nullptr, 0, 0, nullptr);
    WriteObjectHeader(AOut, encryptNew, 0);
    encrypt->WriteTo(AOut);
    AOut.WriteAscii("\nendobj\n");
  }

  // 6. Object streams of at most 100 members each.
  if (!chosen.empty()) {
    QByteArray body;
    QBuffer bodyBuffer(&body);
    bodyBuffer.open(QIODevice::WriteOnly);
    TpdfOutput bodyOut(&bodyBuffer);
    bodyOut.SetMapRef(AOut.MapRef());
    for (int32_t k = 0; k < streamCount; ++k) {
      const int32_t streamNum = n + (encrypt ? 1 : 0) + k + 1;
      body.clear();
      bodyBuffer.seek(0);
      QByteArray header;
      const size_t from = size_t(k) * kObjectStreamChunk;
      const size_t to = std::min(chosen.size(), from + kObjectStreamChunk);
      for (size_t j = from; j < to; ++j) {
        const int32_t member = chosen[j];
        header += QByteArray::number(member) + ' ' + QByteArray::number(bodyBuffer.pos()) + ' ';
        written(member)->WriteTo(bodyOut);
        bodyOut.WriteAscii("\n");
        entries[member] = TXrefEntry{2, streamNum, static_cast<int32_t>(j - from)};
      }
      auto dict = std::make_unique<TpdfDict>();
      dict->PutName(QStringLiteral("Type"), QStringLiteral("ObjStm"));
      dict->PutInt(QStringLiteral("N"), int64_t(to - from));
      dict->PutInt(QStringLiteral("First"), header.size());
      TpdfStream stream(std::move(dict));
      PdfSetStreamData(&stream, header + body.left(bodyBuffer.pos()), true);
      entries[streamNum] = TXrefEntry{1, AOut.Position(), 0};
      SetupEncryption(AOut, security, streamNum, 0, &stream);
      WriteObjectHeader(AOut, streamNum, 0);
      stream.WriteTo(AOut);
      AOut.WriteAscii("\nendobj\n");
    }
  }

  // 7. The trailer.
  auto trailer = std::make_unique<TpdfDict>();
  if (rootNew > 0) trailer->PutRef(QStringLiteral("Root"), rootNew, 0);
  if (infoNew > 0 && infoNew != rootNew) trailer->PutRef(QStringLiteral("Info"), infoNew, 0);
  if (encrypt) trailer->PutRef(QStringLiteral("Encrypt"), encryptNew, 0);
  // The first identifier stays unless new encryption is set up (older handlers derive their key
  // from it).
  QByteArray id0;
  bool keepId0 = false;
  if (TpdfArray* oldIds = PdfResolveArray(*this, FTrailer->Get(u"ID")); !FNewSecurity && oldIds && oldIds->Count() > 0) {
    if (const TpdfString* s = PdfAs<TpdfString>(Resolve(oldIds->GetItem(0)))) {
      id0 = s->Bytes();
      keepId0 = true;
    }
  }
  // The opened file's handler of revision 4 or less took its key from an empty identifier
  // when the file had none: a random one would make the output undecryptable.
  if (!keepId0 && security && security == FSecurity.get() && security->Revision() <= 4) keepId0 = true;
  auto ids = std::make_unique<TpdfArray>();
  ids->Add(HexString(keepId0 ? id0 : PdfRandomBytes(16)));
  ids->Add(HexString(PdfRandomBytes(16)));
  trailer->Put(QStringLiteral("ID"), std::move(ids));
  ClearHooks(AOut);
  const int64_t xrefPos = AOut.Position();

  if (!AOptions.ObjectStreams) {
    // 8. A classic table.
    trailer->PutInt(QStringLiteral("Size"), int64_t(total) + 1);
    // Written in pieces: the whole table of a large file would be megabytes at once.
    constexpr qsizetype kPiece = 1 << 16;
    QByteArray table;
    table.reserve(kPiece + 64);
    table += "xref\n0 " + QByteArray::number(total + 1) + "\n0000000000 65535 f\r\n";
    char line[21] = "0000000000 00000 n\r\n";
    for (int32_t i = 1; i <= total; ++i) {
      // Ten digits with leading zeros, filled from the right (offsets stay below 10^10).
      uint64_t v = uint64_t(std::max<int64_t>(entries[i].Field2, 0));
      for (int d = 9; d >= 0; --d, v /= 10) line[d] = char('0' + v % 10);
      table.append(line, 20);
      if (table.size() >= kPiece) {
        AOut.WriteBytes(table);
        table.resize(0);
      }
    }
    table += "trailer\n";
    AOut.WriteBytes(table);
    trailer->WriteTo(AOut);
    AOut.WriteAscii("\n");
  } else {
    // 9. A cross-reference stream as the last object.
    trailer->PutInt(QStringLiteral("Size"), int64_t(total) + 2);
    entries[0] = TXrefEntry{0, 0, 65535};
    entries[size_t(total) + 1] = TXrefEntry{1, xrefPos, 0};
    WriteXrefStream(AOut, total + 1, entries, std::move(trailer), {{0, int64_t(total) + 2}});
  }
  // 10.
  WriteTail(AOut, xrefPos);
}

// --- Incremental save --------------------------------------------------------------------------

void TpdfDocument::SaveIncremental(QIODevice& AStream)
{
  // 1. Changed objects (no fingerprint, or a different one) and deleted objects of the file.
  struct TChange {
    int32_t Num;
    bool Deleted;
    int32_t Gen;
    QByteArray Hash;
    int64_t Offset;
  };
  std::vector<TChange> changes;
  for (size_t i = 1; i < FSlots.size(); ++i) {
    if (!FSlots[i].Loaded) continue;
    const int32_t num = static_cast<int32_t>(i);
    if (FSlots[i].Deleted) {
      if (FSlots[i].Kind == xkInUse || FSlots[i].Kind == xkCompressed)
        changes.push_back({num, true, FSlots[i].Kind == xkInUse ? int32_t(FSlots[i].Gen) : 0, QByteArray(), 0});
    } else if (FSlots[i].Obj) {
      // Reading the original may load other objects (a stream's Length), so the slot is
      // looked up again afterwards.
      if (FSlots[i].HashFromFile) {
        QByteArray original = FileFingerprint(num);
        if (original.isEmpty())
          FHashes.erase(num);
        else
          FHashes[num] = std::move(original);
        FSlots[i].HashFromFile = false;
      }
      const TpdfSlot& s = FSlots[i];
      QByteArray hash = PdfObjectFingerprint(*s.Obj);
      const auto known = FHashes.find(num);
      if (known == FHashes.end() || known->second.isEmpty() || hash != known->second)
        changes.push_back({num, false, s.Kind == xkInUse ? int32_t(s.Gen) : 0, std::move(hash), 0});
    }
  }

  // 2. The update is built apart from the opened bytes; offsets count from the output's start.
  const bool needLf = !FData.isEmpty() && FData.back() != '\n';
  const int64_t base = FData.size() + (needLf ? 1 : 0);
  QByteArray update;
  QBuffer buffer(&update);
  buffer.open(QIODevice::WriteOnly);
  TpdfOutput out(&buffer);

  // 3. The objects, encrypted with the file's handler for their own number and generation.
  for (TChange& c : changes) {
    if (c.Deleted) continue;
    TpdfObject* obj = FSlots[c.Num].Obj.get();
    c.Offset = base + out.Position();
    SetupEncryption(out, FSecurity && c.Num != FEncryptNum ? FSecurity.get() : nullptr, c.Num, c.Gen, obj);
    WriteObjectHeader(out, c.Num, c.Gen);
    obj->WriteTo(out);
    out.WriteAscii("\nendobj\n");
  }
  // 4.
  ClearHooks(out);

  // 5. The trailer points back at the newest section.
  auto trailer = std::make_unique<TpdfDict>();
  static const char* const kDropped[] = {"Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms", "Length"};
  for (int32_t i = 0; i < FTrailer->Count(); ++i) {
    const QString& key = FTrailer->GetKey(i);
    if (std::any_of(std::begin(kDropped), std::end(kDropped), [&](const char* k) { return key == QLatin1String(k); }))
      continue;
    trailer->Put(key, FTrailer->GetValueAt(i)->Clone());
  }
  trailer->PutInt(QStringLiteral("Prev"), FLastXref);
  if (TpdfArray* ids = PdfResolveArray(*this, FTrailer->Get(u"ID")); ids && ids->Count() > 0) {
    auto fresh = std::make_unique<TpdfArray>();
    TpdfObject* first = Resolve(ids->GetItem(0));
    fresh->Add(first ? first->Clone() : std::make_unique<TpdfNull>());
    fresh->Add(HexString(PdfRandomBytes(16)));
    trailer->Put(QStringLiteral("ID"), std::move(fresh));
  }

  // 6. Size counts up to the highest number in use: the slot table may hold a growth reserve
  // beyond it, which readers would take for missing objects.
  const int64_t xrefPos = base + out.Position();
  int32_t size = 1;
  for (size_t i = FSlots.size(); i-- > 1;) {
    const TpdfSlot& s = FSlots[i];
    if (s.Kind != xkNone || s.Obj || s.Deleted) {
      size = static_cast<int32_t>(i) + 1;
      break;
    }
  }
  const auto freeGen = [](int32_t AGen) { return std::min<int32_t>(AGen + 1, 65535); };
  int32_t streamNum = 0;

  if (FLastXrefIsStream) {
    // 7. A cross-reference stream, numbered after the highest number in use.
    streamNum = size;
    trailer->PutInt(QStringLiteral("Size"), int64_t(streamNum) + 1);
    std::vector<TXrefEntry> entries;
    std::vector<std::pair<int64_t, int64_t>> index;
    for (const TChange& c : changes) {
      entries.push_back(c.Deleted ? TXrefEntry{0, 0, freeGen(c.Gen)} : TXrefEntry{1, c.Offset, c.Gen});
      index.emplace_back(c.Num, 1);
    }
    entries.push_back(TXrefEntry{1, xrefPos, 0});
    index.emplace_back(streamNum, 1);
    WriteXrefStream(out, streamNum, entries, std::move(trailer), index);
  } else {
    // 8. A classic table in runs of consecutive numbers.
    trailer->PutInt(QStringLiteral("Size"), size);
    QByteArray table = "xref\n";
    std::vector<int32_t> nums;
    if (changes.empty() || changes.front().Num != 1) table += "0 1\n0000000000 65535 f\r\n";
    else nums.push_back(0);
    for (const TChange& c : changes) nums.push_back(c.Num);
    char line[32];
    size_t ci = 0;  // index into changes
    for (size_t i = 0; i < nums.size();) {
      size_t j = i + 1;
      while (j < nums.size() && nums[j] == nums[j - 1] + 1) ++j;
      table += QByteArray::number(nums[i]) + ' ' + QByteArray::number(qsizetype(j - i)) + '\n';
      for (size_t k = i; k < j; ++k) {
        if (nums[k] == 0) {
          table += "0000000000 65535 f\r\n";
          continue;
        }
        const TChange& c = changes[ci++];
        if (c.Deleted)
          std::snprintf(line, sizeof line, "0000000000 %05d f\r\n", freeGen(c.Gen));
        else
          std::snprintf(line, sizeof line, "%010lld %05d n\r\n", static_cast<long long>(c.Offset), c.Gen);
        table.append(line, 20);
      }
      i = j;
    }
    table += "trailer\n";
    out.WriteBytes(table);
    trailer->WriteTo(out);
    out.WriteAscii("\n");
  }
  // 9.
  WriteTail(out, xrefPos);
  buffer.close();

  // The opened bytes unchanged, then the update.
  TpdfOutput file(&AStream);
  file.WriteBytes(FData);
  if (needLf) file.WriteAscii("\n");
  file.WriteBytes(update);

  // Only now, with everything written, the document continues from the bytes it wrote: the
  // objects are in the file at their new offsets, deleted ones are free, and the number of the
  // cross-reference stream is taken.
  if (needLf) FData.append('\n');
  FData.append(update);
  FLastXref = xrefPos;
  for (TChange& c : changes) {
    TpdfSlot& s = FSlots[c.Num];
    if (c.Deleted) {
      s.Kind = xkFree;
      s.Gen = freeGen(c.Gen);
    } else {
      s.Kind = xkInUse;
      s.Offset = c.Offset;
      s.Gen = c.Gen;
      FHashes[c.Num] = std::move(c.Hash);
    }
  }
  if (streamNum > 0) {
    if (FSlots.size() <= size_t(streamNum)) FSlots.resize(size_t(streamNum) + 1);
    TpdfSlot& s = FSlots[streamNum];
    s.Kind = xkInUse;
    s.Offset = xrefPos;
    s.Gen = 0;
  }
}
