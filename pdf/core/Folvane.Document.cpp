// Opening a document: header and version, startxref, the chain of cross-reference sections
// (classic tables, cross-reference streams, hybrid files), the merged trailer and the security
// handler. Objects are parsed later, on first use (Folvane.Document.Objects.cpp).

#include "pdf/core/Folvane.Document.h"

#include "pdf/core/Folvane.FileSource.h"
#include "pdf/core/Folvane.Parser.h"
#include "pdf/core/Folvane.Security.h"
#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace {

// Numbers read from the file claim at most this many slots per byte of the file (and never
// fewer than kMinFileSlots, never more than kMaxFileSlots), so that a tiny file naming object
// 9,999,999 cannot make the table take hundreds of megabytes.
constexpr int64_t kSlotsPerByte = 8;
constexpr int64_t kMinFileSlots = 65536;
constexpr int64_t kMaxFileSlots = 10000000;
// Cross-reference sections one open reads at most (each offset is read once anyway).
constexpr int32_t kMaxXrefSections = 65536;

// Reads and stores the object numbers of one cross-reference stream entry field.
uint64_t ReadField(const uint8_t* AData, int AWidth)
{
  uint64_t v = 0;
  for (int i = 0; i < AWidth; ++i) v = (v << 8) | AData[i];
  return v;
}

// A number of an array rounded half to even as a 64-bit integer; ADefault when it does not fit.
int64_t RoundedAt(const TpdfArray* AArray, int32_t AIndex, int64_t ADefault)
{
  int64_t r = 0;
  if (!FvTryToInt(AArray->NumberAt(AIndex, 0), r, true)) return ADefault;
  return r;
}

}  // namespace

// --- Construction ------------------------------------------------------------------------------

TpdfDocument::TpdfDocument() : TpdfDocument(0)
{
  auto catalog = std::make_unique<TpdfDict>();
  catalog->PutName(QStringLiteral("Type"), QStringLiteral("Catalog"));
  TpdfDict* cat = catalog.get();
  const int32_t catNum = AddObject(std::move(catalog));
  FTrailer->PutRef(QStringLiteral("Root"), catNum, 0);

  auto pages = std::make_unique<TpdfDict>();
  pages->PutName(QStringLiteral("Type"), QStringLiteral("Pages"));
  pages->Put(QStringLiteral("Kids"), std::make_unique<TpdfArray>());
  pages->PutInt(QStringLiteral("Count"), 0);
  const int32_t pagesNum = AddObject(std::move(pages));
  cat->PutRef(QStringLiteral("Pages"), pagesNum, 0);
}

TpdfDocument::TpdfDocument(int) : FTrailer(std::make_unique<TpdfDict>())
{
  FSlots.resize(1);
  FSlots[0].Kind = xkFree;
  FSlots[0].Gen = 65535;
}

TpdfDocument::~TpdfDocument()
{
  // Pages first: they point into objects of the slots; the handler before the Encrypt
  // dictionary it borrows.
  FPages.clear();
  FCountedPages.clear();
  FSecurity.reset();
}

// --- Loaders -----------------------------------------------------------------------------------

std::unique_ptr<TpdfDocument> TpdfDocument::LoadFromBytes(const QByteArray& AData, const QString& APassword)
{
  std::unique_ptr<TpdfDocument> doc(new TpdfDocument(0));
  doc->FData = AData;
  doc->Load(APassword);
  return doc;
}

std::unique_ptr<TpdfDocument> TpdfDocument::LoadFromStream(QIODevice& AStream, const QString& APassword)
{
  return LoadFromBytes(AStream.readAll(), APassword);
}

std::unique_ptr<TpdfDocument> TpdfDocument::LoadFromFile(const QString& AFileName, const QString& APassword)
{
  // The whole file is read into memory before anything is parsed: Linux cannot deny other
  // programs write access, so the document must not depend on the file after this point.
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EpdfError(FvFormat("Datei \"%s\" lässt sich nicht öffnen.", {AFileName}));
  // A plain file is read to the size it has (readAll would grow its buffer past it); a pipe
  // has no size and is read to its end.
  QByteArray data;
  if (file.isSequential() || file.size() <= 0) {
    data = file.readAll();
  } else {
    // Allocated to the size itself: resize would round the block up to a power of two.
    data = QByteArray(qsizetype(file.size()), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
      const qint64 n = file.read(data.data() + got, data.size() - got);
      if (n <= 0) break;
      got += qsizetype(n);
    }
    data.resize(got);
  }
  if (file.error() != QFileDevice::NoError)
    throw EpdfError(FvFormat("Datei \"%s\" lässt sich nicht lesen.", {AFileName}));
  file.close();
  return LoadFromBytes(data, APassword);
}

std::unique_ptr<TpdfDocument> TpdfDocument::LoadFromFileOnDemand(const QString& AFileName, const QString& APassword)
{
  std::unique_ptr<TpdfDocument> doc(new TpdfDocument(0));
  doc->FSource = std::make_shared<TpdfFileSource>(AFileName);
  doc->Load(APassword);
  return doc;
}

const QByteArray& TpdfDocument::OriginalData() const
{
  if (FSource) ReadWholeFile();
  return FData;
}

int64_t TpdfDocument::OriginalSize() const
{
  return FSource ? FSource->Size() : FData.size();
}

void TpdfDocument::ReadWholeFile() const
{
  if (!FSource) return;
  const int64_t size = FSource->Size();
  if (size >= std::numeric_limits<int32_t>::max())
    throw EpdfError(FvFormat("Datei ist zu groß für ein PDF (%d Bytes).", {static_cast<long long>(size)}));
  QByteArray data(qsizetype(size), Qt::Uninitialized);
  FSource->ReadInto(data.data(), 0, size);
  FData = std::move(data);
  FSource.reset();
}

TpdfLexer TpdfDocument::FileLexer(int32_t AStart) const
{
  if (FSource) return TpdfLexer(FSource, AStart);
  return TpdfLexer(FData, AStart);
}

int32_t TpdfDocument::FindBytesBack(QByteArrayView APattern, int32_t AStart) const
{
  if (!FSource) return PdfFindBytesBack(FData, APattern, AStart);
  // Backwards in pieces that overlap by the pattern's length less one: a small one first, as
  // the word sought is usually in the last bytes.
  int64_t span = 4096;
  const int64_t size = std::min<int64_t>(FSource->Size(), std::numeric_limits<int32_t>::max());
  const int64_t n = APattern.size();
  int64_t start = std::min<int64_t>(AStart, size - n);
  if (start < 0) return -1;
  const std::string_view pattern(APattern.data(), size_t(n));
  for (;;) {
    const int64_t from = std::max<int64_t>(0, start + n - span);
    span = 65536;
    const QByteArray piece = FSource->Read(from, start + n - from);
    const size_t pos = std::string_view(piece.constData(), size_t(piece.size())).rfind(pattern, size_t(start - from));
    if (pos != std::string_view::npos) return int32_t(from + int64_t(pos));
    if (from == 0) return -1;
    start = from - 1;
  }
}

bool PdfNeedsPassword(const QByteArray& AData)
{
  try {
    TpdfDocument::LoadFromBytes(AData, QString());
    return false;
  } catch (const EpdfPasswordError&) {
    return true;
  }
}

bool PdfNeedsCertificate(const QByteArray& AData)
{
  try {
    TpdfDocument::LoadFromBytes(AData, QString());
    return false;
  } catch (const EpdfCertificateRequired&) {
    return true;
  } catch (const EpdfPasswordError&) {
    return false;
  }
}

// --- Opening -----------------------------------------------------------------------------------

void TpdfDocument::Load(const QString& APassword)
{
  const int64_t fileSize = OriginalSize();
  if (fileSize < 8) throw EpdfError(QStringLiteral("Datei ist zu kurz für ein PDF."));
  // Positions inside the data are 32-bit.
  if (fileSize >= std::numeric_limits<int32_t>::max())
    throw EpdfError(FvFormat("Datei ist zu groß für ein PDF (%d Bytes).", {static_cast<long long>(fileSize)}));

  // The header lies in the first kilobyte, its version right behind it.
  const QByteArray head = FSource ? FSource->Read(0, 1024 + 8) : FData;
  const int32_t header = PdfFindBytes(head, "%PDF-", 0, 1024);
  if (header < 0) throw EpdfError(QStringLiteral("Kein PDF: Dateikopf \"%PDF-\" fehlt."));
  FHeaderOffset = header;
  const QByteArray v = head.mid(header + 5, 3);
  if (v.size() == 3 && (v[0] == '1' || v[0] == '2') && v[1] == '.')
    FVersion = QString::fromLatin1(v);
  else
    FVersion = QStringLiteral("1.4");

  FMaxFileSlots = static_cast<int32_t>(std::clamp<int64_t>(fileSize * kSlotsPerByte, kMinFileSlots, kMaxFileSlots));
  FXrefEntryBudget = int64_t(FMaxFileSlots) * 4 + 1000000;
  FParseBudget = fileSize * int64_t(32) + (int64_t(64) << 20);

  FOpenPassword = APassword;
  FOpening = true;
  try {
    const int64_t start = FindStartXref();
    if (start < 0) throw EpdfError(QStringLiteral("startxref fehlt."));
    ReadXrefChain(start);
    if (!FTrailer->Has(QStringLiteral("Root"))) throw EpdfError(QStringLiteral("Trailer ohne /Root."));
  } catch (const EpdfError&) {
    FReadingXref = false;
    Reconstruct();
  }

  if (!FSecurity && FTrailer->Has(QStringLiteral("Encrypt"))) SetupSecurity(APassword);

  if (!Catalog() && !FRepaired) Reconstruct();
  TpdfDict* catalog = Catalog();
  if (!catalog) throw EpdfError(QStringLiteral("PDF-Katalog fehlt."));

  const QString catVersion = PdfResolveName(*this, catalog->Get(QStringLiteral("Version")), QString());
  if (QString::compare(catVersion, FVersion, Qt::CaseSensitive) > 0) FVersion = catVersion;
  FOpening = false;
  FOpenPassword.clear();
}

void TpdfDocument::SetupSecurity(const QString& APassword)
{
  TpdfObject* enc = FTrailer->Get(QStringLiteral("Encrypt"));
  if (auto ref = PdfAs<TpdfRef>(enc)) FEncryptNum = ref->Num();

  QByteArray id0;
  if (TpdfArray* ids = PdfResolveArray(*this, FTrailer->Get(QStringLiteral("ID")))) {
    if (ids->Count() > 0)
      if (auto s = PdfAs<TpdfString>(Resolve(ids->GetItem(0)))) id0 = s->Bytes();
  }

  TpdfDict* encDict = PdfResolveDict(*this, enc);
  if (FSecurity) return;  // a repair started by these look-ups has set the handler up already
  if (!encDict)
    throw EpdfError(QStringLiteral("Das PDF ist verschlüsselt, aber sein Verschlüsselungs-Wörterbuch ist nicht lesbar."));
  // The handler keeps a copy of its own: replacing or deleting the object later must not
  // leave it pointing at a freed dictionary.
  auto owned = std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(encDict->Clone().release()));
  FSecurity = std::make_unique<TpdfSecurity>(owned.get(), id0);
  FEncryptCopy = std::move(owned);
  if (!FSecurity->Authenticate(APassword)) {
    if (FSecurity->IsPubSec())
      throw EpdfCertificateRequired(
          QStringLiteral("Das PDF ist mit Zertifikaten verschlüsselt; die passende digitale ID fehlt."));
    throw EpdfPasswordError(QStringLiteral("Das PDF ist kennwortgeschützt; das Kennwort ist falsch oder fehlt."));
  }
}

int64_t TpdfDocument::FindStartXref() const
{
  static constexpr char kWord[] = "startxref";
  const int32_t start = static_cast<int32_t>(OriginalSize()) - 9;
  if (start < 0) return -1;
  const int32_t pos = FindBytesBack(kWord, start);
  if (pos < 0) return -1;
  TpdfLexer lexer = FileLexer(pos + 9);
  const TpdfToken t = lexer.NextToken();
  if (t.Kind == tkNumber && t.IsInt) return t.IntValue;
  return -1;
}

void TpdfDocument::ReadXrefChain(int64_t AStart)
{
  FReadingXref = true;
  FXrefVisited.clear();
  bool first = true;
  int32_t sections = 0;
  int64_t offset = AStart;
  while (offset >= 0 && !FXrefVisited.contains(offset)) {
    if (++sections > kMaxXrefSections)
      throw EpdfError(FvFormat("Querverweise an Position %d nicht lesbar.", {static_cast<long long>(offset)}));
    FXrefVisited.insert(offset);
    int64_t prev = -1;
    bool isStream = false;
    bool ok = ReadXrefAt(offset, prev, isStream);
    if (!ok && FHeaderOffset > 0 && offset < OriginalSize()) ok = ReadXrefAt(offset + FHeaderOffset, prev, isStream);
    if (!ok) throw EpdfError(FvFormat("Querverweise an Position %d nicht lesbar.", {static_cast<long long>(offset)}));
    if (first) {
      FLastXref = offset;
      FLastXrefIsStream = isStream;
      first = false;
    }
    offset = prev;
  }
  FReadingXref = false;
}

bool TpdfDocument::ReadXrefAt(int64_t AOffset, int64_t& APrev, bool& AIsStream)
{
  APrev = -1;
  AIsStream = false;
  if (AOffset < 0 || AOffset >= OriginalSize()) return false;

  TpdfLexer lexer = FileLexer(static_cast<int32_t>(AOffset));
  const TpdfToken head = lexer.PeekToken();
  if (head.Kind == tkKeyword && head.IsKeyword("xref")) {
    lexer.NextToken();
    std::vector<int32_t> freed;
    ReadXrefTable(lexer, freed);
    const TpdfToken t = lexer.NextToken();
    if (!(t.Kind == tkKeyword && t.IsKeyword("trailer"))) return false;
    TpdfParser parser(&lexer);
    const std::unique_ptr<TpdfObject> obj = parser.ParseObject();
    const TpdfDict* dict = PdfAs<TpdfDict>(obj.get());
    if (!dict) return false;
    const int64_t xrefStm = dict->IntValue(QStringLiteral("XRefStm"), -1);
    if (xrefStm > 0 && !FXrefVisited.contains(xrefStm)) {
      FXrefVisited.insert(xrefStm);
      // Hybrid file: the table marks the objects of object streams free so that older readers
      // skip them; the stream of the same section knows where they are. Its entries therefore
      // win over this table's free entries (not over entries in use).
      std::vector<int32_t> freedGen;
      freedGen.reserve(freed.size());
      for (int32_t num : freed) {
        freedGen.push_back(FSlots[num].Gen);
        FSlots[num].Kind = xkNone;
        FSlots[num].Gen = 0;
      }
      int64_t ignoredPrev = -1;
      bool ignoredStream = false;
      ReadXrefAt(xrefStm, ignoredPrev, ignoredStream);
      for (size_t i = 0; i < freed.size(); ++i) {
        TpdfSlot& s = FSlots[freed[i]];
        if (s.Kind == xkNone) {
          s.Kind = xkFree;
          s.Gen = freedGen[i];
        }
      }
    }
    MergeTrailer(dict);
    APrev = dict->IntValue(QStringLiteral("Prev"), -1);
    return true;
  }
  if (head.Kind == tkNumber) {
    TpdfParser parser(&lexer);
    parser.SetOnResolveLength([](int32_t, int32_t) -> int64_t { return -1; });
    int32_t num = 0, gen = 0;
    const std::unique_ptr<TpdfObject> obj = parser.ParseIndirect(num, gen);
    TpdfStream* stream = PdfAs<TpdfStream>(obj.get());
    if (stream && stream->Dict()->IsType(QStringLiteral("XRef"))) {
      ReadXrefStream(stream);
      MergeTrailer(stream->Dict());
      APrev = stream->Dict()->IntValue(QStringLiteral("Prev"), -1);
      AIsStream = true;
      return true;
    }
    return false;
  }
  return false;
}

void TpdfDocument::ReadXrefTable(TpdfLexer& ALexer, std::vector<int32_t>& AFreed)
{
  const QString damaged = QStringLiteral("Querverweistabelle beschädigt.");
  // Numbers for their values only: a text per entry cost most of the reading.
  TpdfToken t;
  for (;;) {
    const int32_t save = ALexer.Position();
    ALexer.NextValueToken(t);
    if (t.Kind != tkNumber) {
      ALexer.SetPosition(save);
      break;
    }
    const int64_t first = t.IntValue;
    // A subsection reaching past the 32-bit object numbers names no object any file holds: the
    // table is garbled, and the objects it should list are only found by the repair.
    if (!t.IsInt || first < 0 || first > std::numeric_limits<int32_t>::max()) throw EpdfError(damaged);
    ALexer.NextValueToken(t);
    if (t.Kind != tkNumber) throw EpdfError(damaged);
    const int64_t count = t.IntValue;
    if (count < 0 || count > int64_t(std::numeric_limits<int32_t>::max()) + 1 - first) throw EpdfError(damaged);
    TpdfToken offset, gen, kind;
    for (int64_t i = 0; i < count; ++i) {
      ALexer.NextValueToken(offset);
      ALexer.NextValueToken(gen);
      ALexer.NextValueToken(kind);
      if (offset.Kind != tkNumber || gen.Kind != tkNumber || kind.Kind != tkKeyword) throw EpdfError(damaged);
      if (--FXrefEntryBudget < 0) throw EpdfError(damaged);
      const bool isFree = !kind.IsKeyword("n");
      int64_t num = 0;
      if (first == 1 && i == 0 && kind.IsKeyword("f") && gen.IntValue == 65535)
        num = 0;
      else if (!FvTryAdd(first, i, num))
        continue;
      if (num < 0 || !FileNumberOk(num)) continue;
      const int32_t n = static_cast<int32_t>(num);
      EnsureSlot(n);
      TpdfSlot& s = FSlots[n];
      if (s.Kind != xkNone || s.Obj || s.Loaded) continue;
      s.Kind = isFree ? xkFree : xkInUse;
      if (!isFree) s.Offset = PdfSlotOffset(offset.IntValue);
      s.Gen = PdfSlotGen(gen.IntValue);
      if (isFree) AFreed.push_back(n);
    }
  }
}

void TpdfDocument::ReadXrefStream(TpdfStream* AStream)
{
  const QByteArray data = PdfDecodeStreamData(AStream, Resolver());
  TpdfDict* dict = AStream->Dict();
  TpdfArray* w = PdfResolveArray(*this, dict->Get(QStringLiteral("W")));
  if (!w || w->Count() < 3) throw EpdfError(QStringLiteral("Querverweis-Stream ohne /W."));
  int widths[3];
  for (int k = 0; k < 3; ++k) {
    const int64_t width = RoundedAt(w, k, -1);
    // A field wider than 64 bits cannot be read; such a stream is damaged.
    if (width < 0 || width > 8) throw EpdfError(QStringLiteral("Querverweis-Stream mit ungültiger /W-Angabe."));
    widths[k] = static_cast<int>(width);
  }
  const int entrySize = widths[0] + widths[1] + widths[2];
  if (entrySize <= 0) return;

  std::vector<std::pair<int64_t, int64_t>> sections;
  TpdfArray* index = PdfResolveArray(*this, dict->Get(QStringLiteral("Index")));
  if (index && index->Count() >= 2) {
    for (int32_t j = 0; j + 1 < index->Count(); j += 2)
      sections.emplace_back(RoundedAt(index, j, 0), RoundedAt(index, j + 1, 0));
  } else {
    sections.emplace_back(0, dict->IntValue(QStringLiteral("Size"), data.size() / entrySize));
  }

  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const int64_t length = data.size();
  int64_t pos = 0;
  for (const auto& [first, count] : sections) {
    for (int64_t i = 0; i < count; ++i) {
      if (length - pos < entrySize) return;
      if (--FXrefEntryBudget < 0) throw EpdfError(QStringLiteral("Querverweis-Stream mit ungültiger /W-Angabe."));
      const uint8_t* e = bytes + pos;
      pos += entrySize;
      const uint64_t type = widths[0] == 0 ? 1 : ReadField(e, widths[0]);
      const uint64_t f2 = ReadField(e + widths[0], widths[1]);
      const uint64_t f3 = ReadField(e + widths[0] + widths[1], widths[2]);
      int64_t num = 0;
      if (!FvTryAdd(first, i, num) || num < 0 || !FileNumberOk(num)) continue;
      if (type > 2) continue;
      const int32_t n = static_cast<int32_t>(num);
      EnsureSlot(n);
      TpdfSlot& s = FSlots[n];
      if (s.Kind != xkNone || s.Obj || s.Loaded) continue;
      s.Kind = type == 0 ? xkFree : type == 1 ? xkInUse : xkCompressed;
      if (type != 0) s.Offset = f2 > uint64_t(std::numeric_limits<int64_t>::max()) ? -1 : PdfSlotOffset(int64_t(f2));
      s.Gen = PdfSlotGen(f3 > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(f3));
    }
  }
}

void TpdfDocument::MergeTrailer(const TpdfDict* ADict)
{
  for (int32_t i = 0; i < ADict->Count(); ++i) {
    const QString& key = ADict->GetKey(i);
    if (key == QLatin1String("Prev") || key == QLatin1String("XRefStm") || FTrailer->Has(key)) continue;
    FTrailer->Put(key, ADict->GetValueAt(i)->Clone());
  }
}

bool TpdfDocument::ParseObjectAt(int64_t AOffset, int32_t AExpected, std::unique_ptr<TpdfObject>& AResult)
{
  if (TryParseAt(AOffset, AExpected, AResult)) return true;
  if (FHeaderOffset > 0 && AOffset >= 0 && AOffset < OriginalSize())
    return TryParseAt(AOffset + FHeaderOffset, AExpected, AResult);
  return false;
}

bool TpdfDocument::TryParseAt(int64_t AOffset, int32_t AExpected, std::unique_ptr<TpdfObject>& AResult)
{
  AResult.reset();
  if (AOffset < 0 || AOffset >= OriginalSize()) return false;
  // Work budget against files built so that every object runs to the end of the data.
  if (FParseBudget <= 0) return false;
  TpdfLexer lexer = FileLexer(static_cast<int32_t>(AOffset));
  TpdfParser parser(&lexer);
  parser.SetOnResolveLength([this](int32_t ANum, int32_t) { return ResolveLength(ANum); });
  int32_t num = 0, gen = 0;
  std::unique_ptr<TpdfObject> obj;
  try {
    obj = parser.ParseIndirect(num, gen);
  } catch (const EpdfError&) {
    FParseBudget -= std::max<int64_t>(parser.Lexer()->Position() - AOffset, 0);
    return false;
  }
  FParseBudget -= std::max<int64_t>(parser.Lexer()->Position() - AOffset, 0);
  if (AExpected >= 0 && num != AExpected) return false;
  AResult = std::move(obj);
  return true;
}

int64_t TpdfDocument::ResolveLength(int32_t ANum)
{
  if (IsLoading(ANum)) return -1;
  const TpdfNumber* n = PdfAs<TpdfNumber>(GetObject(ANum));
  return n ? n->IntValue() : -1;
}

void TpdfDocument::EnsureSlot(int32_t ANum)
{
  const size_t length = FSlots.size();
  if (ANum < 0 || size_t(ANum) < length) return;
  FSlots.resize(std::max<size_t>(size_t(ANum) + 1, length * 3 / 2 + 16));
}

bool TpdfDocument::FileNumberOk(int64_t ANum) const
{
  return ANum >= 0 && ANum < FMaxFileSlots;
}
