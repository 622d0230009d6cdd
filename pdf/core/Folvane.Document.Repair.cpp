// Repair of damaged files: the cross-reference information is rebuilt from a scan of the
// file's bytes for object headers, trailers and object streams.
//
// Objects that were handed out before the repair stay alive and in their slots: callers (the
// page walk, saving, text extraction) may hold them while a look-up deep inside them starts
// the repair. Only slots that were never settled, or whose reading failed, are refilled.

#include "pdf/core/Folvane.Document.h"

#include "pdf/core/Folvane.Parser.h"
#include "pdf/core/Folvane.Security.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kMaxRepairNumber = 9999999;
constexpr int64_t kMaxRepairGen = 65534;

inline bool IsWhite(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
inline bool IsDelimiter(uint8_t c)
{
  return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' ||
         c == '{' || c == '}';
}
inline bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The value of the digits [AFirst, ALast], saturated just above ALimit.
int64_t DigitsValue(const uint8_t* AData, int32_t AFirst, int32_t ALast, int64_t ALimit)
{
  int64_t v = 0;
  for (int32_t i = AFirst; i <= ALast; ++i) {
    v = v * 10 + (AData[i] - '0');
    if (v > ALimit) return ALimit + 1;
  }
  return v;
}

// Whether a slot holds something a caller may have: it is kept through the repair.
inline bool IsSettled(const TpdfSlot& ASlot) { return ASlot.Obj != nullptr || ASlot.Deleted; }

}  // namespace

void TpdfDocument::Reconstruct()
{
  if (FRepaired) return;
  // The scan reads the whole file.
  ReadWholeFile();
  FRepaired = true;
  ++FRepairCount;
  FReadingXref = false;
  ForgetObjectStreams();  // their members may now belong elsewhere
  FWarnings.append(QStringLiteral("Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur)."));

  for (size_t i = 0; i < FSlots.size(); ++i) {
    TpdfSlot& s = FSlots[i];
    if (IsSettled(s)) continue;
    s.Kind = xkNone;
    s.Offset = 0;
    s.Gen = 0;
    s.Loaded = false;
    FHashes.erase(int32_t(i));
    s.HashFromFile = false;
  }
  // The trailer is emptied, but its values may be held by callers (and the Encrypt
  // dictionary by the security handler): they live on until the document is freed.
  while (FTrailer->Count() > 0) {
    const QString key = FTrailer->GetKey(0);
    FRetired.push_back(FTrailer->Extract(key));
  }

  ScanObjectHeaders();

  // Trailers, newest first, until one supplies Root.
  const QString root = QStringLiteral("Root");
  int64_t trailerBudget = int64_t(FData.size()) * 4 + (int64_t(16) << 20);
  int32_t pos = PdfFindBytesBack(FData, "trailer", static_cast<int32_t>(FData.size()));
  while (pos >= 0 && !FTrailer->Has(root) && trailerBudget > 0) {
    TpdfParser parser(FData, pos + 7);
    const std::unique_ptr<TpdfObject> obj = parser.ParseObject();
    trailerBudget -= std::max<int64_t>(parser.Lexer()->Position() - pos, 1);
    if (const TpdfDict* d = PdfAs<TpdfDict>(obj.get())) MergeTrailer(d);
    if (pos == 0) break;
    pos = PdfFindBytesBack(FData, "trailer", pos - 1);
  }

  // Object streams, and cross-reference streams that may supply Root.
  std::vector<int32_t> objectStreams;
  for (size_t i = 1; i < FSlots.size(); ++i) {
    if (FSlots[i].Kind != xkInUse) continue;
    const int32_t num = static_cast<int32_t>(i);
    const TpdfStream* stream = nullptr;
    std::unique_ptr<TpdfObject> parsed;
    if (FSlots[i].Obj) {
      stream = PdfAs<TpdfStream>(FSlots[i].Obj.get());
    } else if (!FSlots[i].Deleted) {
      if (ParseObjectAt(FSlots[i].Offset, num, parsed)) stream = PdfAs<TpdfStream>(parsed.get());
    }
    if (!stream) continue;
    if (stream->Dict()->IsType(QStringLiteral("ObjStm")))
      objectStreams.push_back(num);
    else if (stream->Dict()->IsType(QStringLiteral("XRef")) && !FTrailer->Has(root))
      MergeTrailer(stream->Dict());
  }

  // A repair during the open of an encrypted file: the handler is needed before object
  // streams are decoded and objects are loaded, or they would stay encrypted.
  if (FOpening && !FSecurity && FTrailer->Has(QStringLiteral("Encrypt"))) SetupSecurity(FOpenPassword);

  for (const int32_t num : objectStreams) {
    std::unique_ptr<TpdfObject> parsed;
    TpdfStream* stream = PdfAs<TpdfStream>(FSlots[num].Obj.get());  // already decrypted
    if (!stream) {
      if (!ParseObjectAt(FSlots[num].Offset, num, parsed)) continue;
      stream = PdfAs<TpdfStream>(parsed.get());
      if (!stream) continue;
      if (FSecurity) stream->SetData(FSecurity->DecryptStream(stream->Data(), num, FSlots[num].Gen));
    }
    const QByteArray data = PdfDecodeStreamData(stream, Resolver());
    const int64_t count = stream->Dict()->IntValue(QStringLiteral("N"), 0);
    const int64_t first = stream->Dict()->IntValue(QStringLiteral("First"), 0);
    const int32_t headerEnd = static_cast<int32_t>(std::clamp<int64_t>(first, 0, data.size()));
    TpdfParser header(data, 0, headerEnd);
    for (int64_t j = 0; j < count; ++j) {
      const std::unique_ptr<TpdfObject> a = header.ParseObject();
      if (!a) break;
      const std::unique_ptr<TpdfObject> b = header.ParseObject();
      const TpdfNumber* na = PdfAs<TpdfNumber>(a.get());
      if (!na || !PdfAs<TpdfNumber>(b.get())) continue;
      const int64_t member = na->IntValue();
      if (member < 1 || member > kMaxRepairNumber || !FileNumberOk(member)) continue;
      EnsureSlot(static_cast<int32_t>(member));
      TpdfSlot& s = FSlots[member];
      if (s.Kind != xkNone || IsSettled(s)) continue;
      s.Kind = xkCompressed;
      s.Offset = num;
      s.Gen = PdfSlotGen(j);
    }
  }

  // A Root that names no dictionary is as good as none: the catalog is searched for.
  if (FTrailer->Has(root) && !PdfResolveDict(*this, FTrailer->Get(root))) FRetired.push_back(FTrailer->Extract(root));
  if (!FTrailer->Has(root)) {
    for (size_t i = 1; i < FSlots.size(); ++i) {
      const TpdfXrefKind kind = FSlots[i].Kind;
      if (kind != xkInUse && kind != xkCompressed) continue;
      const TpdfDict* d = PdfAs<TpdfDict>(GetObject(static_cast<int32_t>(i)));
      if (d && d->IsType(QStringLiteral("Catalog"))) {
        FTrailer->PutRef(root, static_cast<int32_t>(i), FSlots[i].Kind == xkInUse ? FSlots[i].Gen : 0);
        break;
      }
    }
  }
  if (!FTrailer->Has(root))
    throw EpdfError(QStringLiteral("Kein PDF-Katalog gefunden – Datei ist kein lesbares PDF."));
  FTrailer->PutInt(QStringLiteral("Size"), static_cast<int64_t>(FSlots.size()));
}

void TpdfDocument::ScanObjectHeaders()
{
  const auto* d = reinterpret_cast<const uint8_t*>(FData.constData());
  const int32_t n = static_cast<int32_t>(FData.size());
  int32_t from = 0;
  for (;;) {
    const int32_t hit = PdfFindBytes(FData, "obj", from);
    if (hit < 0) break;
    from = hit + 3;
    if (hit + 3 < n && !IsWhite(d[hit + 3]) && !IsDelimiter(d[hit + 3])) continue;
    int32_t p = hit - 1;
    while (p >= 0 && IsWhite(d[p])) --p;
    const int32_t genLast = p;
    while (p >= 0 && IsDigit(d[p])) --p;
    if (p == genLast || p < 0 || !IsWhite(d[p])) continue;
    const int32_t genFirst = p + 1;
    while (p >= 0 && IsWhite(d[p])) --p;
    const int32_t numLast = p;
    while (p >= 0 && IsDigit(d[p])) --p;
    if (p == numLast) continue;
    const int32_t numFirst = p + 1;
    const int64_t num = DigitsValue(d, numFirst, numLast, kMaxRepairNumber);
    const int64_t gen = DigitsValue(d, genFirst, genLast, kMaxRepairGen);
    if (num < 1 || num > kMaxRepairNumber || gen > kMaxRepairGen || !FileNumberOk(num)) continue;
    EnsureSlot(static_cast<int32_t>(num));
    TpdfSlot& s = FSlots[num];
    if (IsSettled(s)) continue;
    s.Kind = xkInUse;
    s.Offset = numFirst;
    s.Gen = static_cast<int32_t>(gen);
  }
}
