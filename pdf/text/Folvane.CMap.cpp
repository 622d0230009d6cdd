/*
 * Turns CMap data into lists of code ranges and answers look-ups from sorted indexes over them.
 * Read walks the tokens and fills the lists, MergeUsed appends what a usecmap brought in, and
 * Finish builds the indexes; a look-up gives right answers only after Finish, and the lists must
 * not change after it, since the indexes hold positions in them. TpdfCMapFolder finds and caches
 * the predefined CMaps, and parsing and folder call each other: a usecmap inside a file goes back
 * to LoadAt one level deeper. The folder's lock is therefore held only for short cache and listing
 * steps.
 */
#include "pdf/text/Folvane.CMap.h"

#include "pdf/core/Folvane.Parser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

const QString kIdentityH = QStringLiteral("Identity-H");
const QString kIdentityV = QStringLiteral("Identity-V");

bool IsString(const TpdfToken& T) { return T.Kind == tkString || T.Kind == tkHexString; }
// Any keyword ends a block, not just the matching end operator, so a block without its end
// operator stops at the next keyword instead of running through the rest of the data.
bool EndsBlock(const TpdfToken& T) { return T.Kind == tkKeyword || T.Kind == tkEof; }

// Big-endian unsigned number of a string's bytes (the last four bytes count).
uint32_t BytesToCode(const QByteArray& ABytes)
{
  // The bytes 81 40 give 0x8140 = 33088. An empty string gives 0, and in a longer string the
  // leading bytes are shifted out of the 32 bits.
  uint32_t code = 0;
  for (char c : ABytes)
    code = (code << 8) | static_cast<uint8_t>(c);
  return code;
}

// UTF-16BE text; an odd last byte becomes one more character of that value.
QString Utf16BeText(const QByteArray& ABytes)
{
  const qsizetype n = ABytes.size();
  // Three bytes need two characters (3 / 2 + 3 % 2). The buffer starts uninitialized, so the loop
  // and the odd-byte step together must write every character.
  QString text(n / 2 + (n % 2), Qt::Uninitialized);
  QChar* out = text.data();
  qsizetype i = 0;
  for (; i + 1 < n; i += 2)
    *out++ = QChar(static_cast<char16_t>((static_cast<uint8_t>(ABytes[i]) << 8) | static_cast<uint8_t>(ABytes[i + 1])));
  if (i < n)
    *out++ = QChar(static_cast<char16_t>(static_cast<uint8_t>(ABytes[i])));
  return text;
}

bool IsIdentityName(const QString& AName) { return AName == kIdentityH || AName == kIdentityV; }

// Skips the tokens of an array whose "[" was just read, through its "]" or the end.
void SkipArray(TpdfLexer& ALexer, TpdfToken& AToken)
{
  // Nesting is not tracked: the first "]" ends the skip.
  do
    ALexer.NextToken(AToken);
  while (AToken.Kind != tkArrayEnd && AToken.Kind != tkEof);
}

QString DefaultSystemRoot()
{
  // The first existing folder wins. When neither exists the first path is returned anyway, and
  // look-ups in it then simply find no file.
  for (const char* root : {"/usr/share/poppler/cMap", "/usr/local/share/poppler/cMap"})
    if (QFileInfo(QString::fromLatin1(root)).isDir())
      return QString::fromLatin1(root);
  return QStringLiteral("/usr/share/poppler/cMap");
}

} // namespace

// ---- creation ---------------------------------------------------------------------------------

std::unique_ptr<TpdfCMap> TpdfCMap::CreateIdentity(bool AVertical)
{
  auto cmap = std::make_unique<TpdfCMap>();
  cmap->FName = AVertical ? kIdentityV : kIdentityH;
  cmap->FVertical = AVertical;
  cmap->FIdentity = true;
  // This range makes ReadCode take two bytes per code. No CID ranges are needed, because CodeToCid
  // returns the code itself when FIdentity is set.
  cmap->FCodeRanges.push_back({0, 0xFFFF, 2});
  cmap->Finish();
  return cmap;
}

std::unique_ptr<TpdfCMap> TpdfCMap::Parse(const QByteArray& AData)
{
  return ParseAt(AData, &TpdfCMapFolder::System(), 0);
}

std::unique_ptr<TpdfCMap> TpdfCMap::Parse(const QByteArray& AData, const TpdfCMapFolder* AFolder)
{
  return ParseAt(AData, AFolder, 0);
}

std::unique_ptr<TpdfCMap> TpdfCMap::ParseAt(const QByteArray& AData, const TpdfCMapFolder* AFolder, int ADepth)
{
  auto cmap = std::make_unique<TpdfCMap>();
  // Read must be complete, used CMaps included, before Finish indexes the lists.
  cmap->Read(AData, AFolder, ADepth);
  cmap->Finish();
  return cmap;
}

std::unique_ptr<TpdfCMap> TpdfCMap::CreatePredefined(const QString& AName)
{
  if (AName == kIdentityH || AName == kIdentityV)
    return CreateIdentity(AName == kIdentityV);
  // The cached CMap is shared and immutable, so the caller gets a copy to own. The copied indexes
  // stay valid because they hold list positions and not pointers.
  if (std::shared_ptr<const TpdfCMap> found = TpdfCMapFolder::System().Load(AName))
    return std::make_unique<TpdfCMap>(*found);
  return CreateIdentity(AName.endsWith(QLatin1String("-V")));
}

// ---- reading ----------------------------------------------------------------------------------

void TpdfCMap::Read(const QByteArray& AData, const TpdfCMapFolder* AFolder, int ADepth)
{
  TpdfLexer lexer(AData);
  TpdfToken tok, a, b, c;
  QString lastName;
  std::vector<std::shared_ptr<const TpdfCMap>> used;

  while (true) {
    lexer.NextToken(tok);
    if (tok.Kind == tkEof)
      break;

    if (tok.Kind == tkName) {
      // The operand of usecmap stands before the keyword, so the latest name is remembered until
      // the keyword arrives.
      lastName = tok.Text;
      if (tok.Text == QLatin1String("CMapName")) {
        lexer.NextToken(a);
        if (a.Kind == tkName)
          FName = a.Text;
      } else if (tok.Text == QLatin1String("WMode")) {
        lexer.NextToken(a);
        // Anything but the integer 1 means horizontal, and a later WMode replaces an earlier one.
        FVertical = a.Kind == tkNumber && a.IsInt && a.IntValue == 1;
      }
      continue;
    }
    if (tok.Kind != tkKeyword)
      continue;

    if (tok.IsKeyword("usecmap")) {
      // The identity CMaps need no file, so this case works without a folder and at any depth.
      if (IsIdentityName(lastName)) {
        FIdentity = true;
        FCodeRanges.push_back({0, 0xFFFF, 2});
      } else if (AFolder && !lastName.isEmpty() && ADepth < PdfMaxUseCMapDepth) {
        // Entries of the used CMap come after this CMap's own ones, so its own win.
        if (std::shared_ptr<const TpdfCMap> other = AFolder->LoadAt(lastName, ADepth + 1))
          used.push_back(std::move(other));
      }
    } else if (tok.IsKeyword("begincodespacerange")) {
      while (true) {
        lexer.NextToken(a);
        if (EndsBlock(a))
          break;
        lexer.NextToken(b);
        if (EndsBlock(b))
          break;
        // Tokens are taken in pairs before they are checked, so skipping a bad pair keeps the
        // following pairs aligned. An empty low string is refused because its length becomes the
        // code length.
        if (a.Kind != tkHexString || b.Kind != tkHexString || a.Bytes.isEmpty())
          continue;
        // The pair <8140> <9FFC> is stored as Low 33088, High 40956, Bytes 2.
        FCodeRanges.push_back({BytesToCode(a.Bytes), BytesToCode(b.Bytes),
                               static_cast<int32_t>(std::min<qsizetype>(a.Bytes.size(), INT32_MAX))});
      }
    } else if (tok.IsKeyword("begincidrange")) {
      while (true) {
        lexer.NextToken(a);
        if (EndsBlock(a))
          break;
        lexer.NextToken(b);
        if (EndsBlock(b))
          break;
        lexer.NextToken(c);
        if (EndsBlock(c))
          break;
        if (a.Kind != tkHexString || b.Kind != tkHexString || c.Kind != tkNumber)
          continue;
        FCidRanges.push_back({BytesToCode(a.Bytes), BytesToCode(b.Bytes), static_cast<uint32_t>(c.IntValue)});
      }
    } else if (tok.IsKeyword("begincidchar")) {
      while (true) {
        lexer.NextToken(a);
        if (EndsBlock(a))
          break;
        lexer.NextToken(b);
        if (EndsBlock(b))
          break;
        if (a.Kind != tkHexString || b.Kind != tkNumber)
          continue;
        const uint32_t code = BytesToCode(a.Bytes);
        // A single code is stored as a range of one, so it shares the index and the first-match
        // order of the cidrange entries.
        FCidRanges.push_back({code, code, static_cast<uint32_t>(b.IntValue)});
      }
    } else if (tok.IsKeyword("beginbfchar")) {
      while (true) {
        lexer.NextToken(a);
        if (EndsBlock(a))
          break;
        lexer.NextToken(b);
        if (EndsBlock(b))
          break;
        if (!IsString(a))
          continue;
        // Inserting replaces, so for a code listed twice the later bfchar counts, whereas among
        // ranges the earlier one does.
        if (IsString(b))
          FUniChars.insert(BytesToCode(a.Bytes), Utf16BeText(b.Bytes));
        else if (b.Kind == tkName)
          FUniChars.insert(BytesToCode(a.Bytes), b.Text);
      }
    } else if (tok.IsKeyword("beginbfrange")) {
      while (true) {
        lexer.NextToken(a);
        if (EndsBlock(a))
          break;
        lexer.NextToken(b);
        if (EndsBlock(b))
          break;
        lexer.NextToken(c);
        if (EndsBlock(c))
          break;
        // A range with high below low is refused here; CodeToUnicode later adds the distance from
        // Low to the text.
        const bool valid = IsString(a) && IsString(b) && BytesToCode(b.Bytes) >= BytesToCode(a.Bytes);
        if (!valid) {
          // The array belonging to a refused range has to be consumed too, or its strings would be
          // read as the low and high codes of the next entries.
          if (c.Kind == tkArrayStart)
            SkipArray(lexer, c);
          continue;
        }
        const uint32_t low = BytesToCode(a.Bytes);
        const uint32_t high = BytesToCode(b.Bytes);
        if (IsString(c)) {
          QString text = Utf16BeText(c.Bytes);
          // CodeToUnicode changes the last character of the base text, so a stored base must have
          // at least one.
          if (!text.isEmpty())
            FUniRanges.push_back({low, high, std::move(text)});
        } else if (c.Kind == tkArrayStart) {
          // Every token counts as an element; only strings map. Bounded by the data itself.
          uint32_t code = low;
          // For <10> <12> [<0041> <0042> <0043>] this stores 0x10 as A, 0x11 as B and 0x12 as C.
          while (true) {
            lexer.NextToken(c);
            if (c.Kind == tkArrayEnd || c.Kind == tkEof)
              break;
            if (IsString(c))
              FUniChars.insert(code, Utf16BeText(c.Bytes));
            ++code;
          }
        }
      }
    }
  }

  // Merging waits until the whole data is read, since blocks that follow the usecmap must also
  // come before the used ranges in the lists.
  for (const std::shared_ptr<const TpdfCMap>& other : used)
    MergeUsed(*other);

  // Without a codespace range the code length is inferred from the Unicode entries: one byte when
  // there is at least one single mapping and no mapped code exceeds 255, otherwise two bytes. This
  // runs after the merge, so a codespace range from a used CMap prevents the guess.
  if (FCodeRanges.empty()) {
    bool oneByte = !FUniChars.isEmpty();
    for (auto it = FUniChars.cbegin(); oneByte && it != FUniChars.cend(); ++it)
      oneByte = it.key() <= 255;
    for (const TpdfUniRange& r : FUniRanges)
      oneByte = oneByte && r.High <= 255;
    if (oneByte)
      FCodeRanges.push_back({0, 255, 1});
    else
      FCodeRanges.push_back({0, 0xFFFF, 2});
  }
}

// AUsed has already merged its own used CMaps, so one level of copying is enough. Name and writing
// mode are not taken over.
void TpdfCMap::MergeUsed(const TpdfCMap& AUsed)
{
  FIdentity = FIdentity || AUsed.FIdentity;
  // Appending at the end matters: BuildIndex gives a code to the earliest range that holds it.
  FCodeRanges.insert(FCodeRanges.end(), AUsed.FCodeRanges.begin(), AUsed.FCodeRanges.end());
  FCidRanges.insert(FCidRanges.end(), AUsed.FCidRanges.begin(), AUsed.FCidRanges.end());
  FUniRanges.insert(FUniRanges.end(), AUsed.FUniRanges.begin(), AUsed.FUniRanges.end());
  for (auto it = AUsed.FUniChars.cbegin(); it != AUsed.FUniChars.cend(); ++it)
    if (!FUniChars.contains(it.key()))
      FUniChars.insert(it.key(), it.value());
}

// ---- search index -----------------------------------------------------------------------------

template <class TRange>
std::vector<TpdfCMap::TSegment> TpdfCMap::BuildIndex(const std::vector<TRange>& ARanges)
{
  // Walks the ranges in the order read and gives each the codes no earlier range took. The
  // covered codes are kept as merged intervals, each visited once before it is merged away, so
  // the work stays O(n log n) however the ranges overlap.
  std::vector<TSegment> segments;
  // The bounds are 64 bits wide so that the "+ 1" steps below do not wrap for a range that ends at
  // 0xFFFFFFFF.
  std::map<uint64_t, uint64_t> covered;  // start -> end, inclusive, disjoint
  for (size_t i = 0; i < ARanges.size(); ++i) {
    const uint64_t lo = ARanges[i].Low;
    const uint64_t hi = ARanges[i].High;
    if (hi < lo)
      continue;
    // The search starts at the first interval beyond lo, then steps back by one if the interval
    // before it overlaps or directly touches lo.
    auto it = covered.upper_bound(lo);
    if (it != covered.begin()) {
      auto prev = std::prev(it);
      if (prev->second + 1 >= lo)
        it = prev;
    }
    uint64_t cur = lo;
    uint64_t mergedLo = lo;
    uint64_t mergedHi = hi;
    // With 10-20 read first and 5-30 second, the second range gets the segments 5-9 and 21-30, and
    // the covered interval grows from 10-20 to 5-30.
    while (it != covered.end() && it->first <= hi + 1) {
      // An interval that starts at hi + 1 is visited only to be merged; min keeps the segment from
      // passing hi.
      if (it->first > cur)
        segments.push_back({uint32_t(cur), uint32_t(std::min(it->first - 1, hi)), int32_t(i)});
      cur = std::max(cur, it->second + 1);
      mergedLo = std::min(mergedLo, it->first);
      mergedHi = std::max(mergedHi, it->second);
      it = covered.erase(it);
    }
    if (cur <= hi)
      segments.push_back({uint32_t(cur), uint32_t(hi), int32_t(i)});
    covered.emplace(mergedLo, mergedHi);
  }
  // Segments were produced in range order, but FindSegment searches by Low. They are disjoint, so
  // sorting by Low also orders them by High.
  std::sort(segments.begin(), segments.end(), [](const TSegment& A, const TSegment& B) { return A.Low < B.Low; });
  return segments;
}

int32_t TpdfCMap::FindSegment(const std::vector<TSegment>& AIndex, uint32_t ACode)
{
  // Finds the last segment that starts at or before the code. With 5-9, 10-20 and 21-30, code 15
  // stops at 21-30 and steps back to 10-20; a code in a gap fails the High test and gives -1.
  auto it = std::upper_bound(AIndex.begin(), AIndex.end(), ACode,
                             [](uint32_t V, const TSegment& S) { return V < S.Low; });
  if (it == AIndex.begin())
    return -1;
  --it;
  return ACode <= it->High ? it->Index : -1;
}

void TpdfCMap::Finish()
{
  FMinBytes = 0;
  // Lengths are indexed apart because <20> and <0020> are the same number but different codes.
  for (int n = 0; n < 4; ++n) {
    std::vector<TpdfCodeRange> sized;
    for (const TpdfCodeRange& r : FCodeRanges)
      if (r.Bytes == n + 1)
        sized.push_back(r);
    // These segment indexes refer to the temporary list, so for code ranges only "found or not"
    // has a meaning, which is all ReadCode asks.
    FCodeIndex[n] = BuildIndex(sized);
  }
  for (const TpdfCodeRange& r : FCodeRanges)
    if (FMinBytes == 0 || r.Bytes < FMinBytes)
      FMinBytes = r.Bytes;
  // A length of at least 1 lets a caller that advances by ALength make progress.
  if (FMinBytes < 1)
    FMinBytes = 1;
  FCidIndex = BuildIndex(FCidRanges);
  FUniIndex = BuildIndex(FUniRanges);
}

// ---- look-ups ---------------------------------------------------------------------------------

uint32_t TpdfCMap::ReadCode(QByteArrayView AData, int64_t APos, int32_t& ALength) const
{
  const int64_t size = AData.size();
  const auto* bytes = reinterpret_cast<const uint8_t*>(AData.data());
  uint32_t code = 0;
  // Shorter codes are tried first. With one-byte 00-80 and two-byte 8140-9FFC, the bytes 81 40
  // miss at length one and match as 0x8140 at length two.
  for (int n = 1; n <= 4 && APos >= 0 && APos + n - 1 < size; ++n) {
    code = (code << 8) | bytes[APos + n - 1];
    if (FindSegment(FCodeIndex[n - 1], code) >= 0) {
      ALength = n;
      return code;
    }
  }
  // No range matched: take the shortest code length, counting bytes past the end as absent.
  code = 0;
  // With FMinBytes 2 and a single byte 41 left, the code is 0x41 and the length is still 2, so the
  // position may pass the end. A position outside the data gives code 0.
  const int64_t available = APos >= 0 && APos < size ? std::min<int64_t>(FMinBytes, size - APos) : 0;
  for (int64_t i = 0; i < available; ++i)
    code = (code << 8) | bytes[APos + i];
  ALength = FMinBytes;
  return code;
}

uint32_t TpdfCMap::CodeToCid(uint32_t ACode) const
{
  if (FIdentity || FCidRanges.empty())
    return ACode;
  const int32_t i = FindSegment(FCidIndex, ACode);
  if (i < 0)
    return 0;
  const TpdfCidRange& r = FCidRanges[size_t(i)];
  // The offset counts from the range's own Low, not from the segment's. A range 5-30 with CID 100
  // gives 120 for code 25, even if an earlier range took the codes in between.
  return r.Cid + (ACode - r.Low);
}

bool TpdfCMap::CodeToUnicode(uint32_t ACode, QString& AText) const
{
  // Single mappings are asked before ranges, whichever was read first.
  auto hit = FUniChars.constFind(ACode);
  if (hit != FUniChars.cend()) {
    AText = hit.value();
    return true;
  }
  const int32_t i = FindSegment(FUniIndex, ACode);
  if (i < 0) {
    AText.clear();
    return false;
  }
  const TpdfUniRange& r = FUniRanges[size_t(i)];
  AText = r.Base;
  const qsizetype last = AText.size() - 1;
  // Only the last code unit moves: Low 0x20 with base "A" gives "C" for 0x22. The index is valid
  // because Read drops empty bases.
  AText[last] = QChar(static_cast<char16_t>(AText[last].unicode() + (ACode - r.Low)));
  return true;
}

// ---- predefined CMaps -------------------------------------------------------------------------

bool PdfIsPlainCMapName(const QString& AName)
{
  // Names may come from documents. No path separator is accepted, and the leading dot rule
  // excludes "..", so a name cannot lead to another folder.
  if (AName.isEmpty() || AName.size() > 127 || AName.startsWith(u'.'))
    return false;
  return std::all_of(AName.begin(), AName.end(), [](QChar C) {
    const char16_t u = C.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
           u == '_' || u == '+' || u == '-';
  });
}

TpdfCMapFolder::TpdfCMapFolder(QString ARoot) : FRoot(std::move(ARoot)) {}

const TpdfCMapFolder& TpdfCMapFolder::System()
{
  // Initialized on the first call, once even with several threads; the root chosen then stays for
  // the life of the process.
  static const TpdfCMapFolder folder(DefaultSystemRoot());
  return folder;
}

// A file directly in the root wins over the subfolders, which are tried in name order. Takes FLock
// itself, so it must not be called with the lock held.
QString TpdfCMapFolder::FindFile(const QString& AName) const
{
  if (!PdfIsPlainCMapName(AName))
    return {};
  const QDir root(FRoot);
  if (QFileInfo direct(root.filePath(AName)); direct.isFile())
    return direct.filePath();
  QStringList collections;
  {
    // The list is copied under the lock so that the file checks below run without it. Subfolders
    // added after the first listing are not noticed.
    std::scoped_lock lock(FLock);
    if (!FCollectionsListed) {
      FCollections = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
      FCollectionsListed = true;
    }
    collections = FCollections;
  }
  for (const QString& collection : collections) {
    QFileInfo file(root.filePath(collection + u'/' + AName));
    if (file.isFile())
      return file.filePath();
  }
  return {};
}

std::shared_ptr<const TpdfCMap> TpdfCMapFolder::Load(const QString& AName) const
{
  return LoadAt(AName, 0);
}

std::shared_ptr<const TpdfCMap> TpdfCMapFolder::LoadAt(const QString& AName, int ADepth) const
{
  if (IsIdentityName(AName))
    return TpdfCMap::CreateIdentity(AName == kIdentityV);
  {
    std::scoped_lock lock(FLock);
    // A stored nullptr counts as a hit, so an unreadable file is not parsed again.
    auto it = FCache.find(AName);
    if (it != FCache.end())
      return it->second;
  }
  // Read outside the lock: a usecmap inside loads through this folder again.
  std::shared_ptr<const TpdfCMap> cmap;
  const QString path = FindFile(AName);
  if (!path.isEmpty()) {
    QFile file(path);
    // A file that cannot be opened or is too large leaves cmap null, the same result as a failed
    // parse.
    if (file.open(QIODevice::ReadOnly) && file.size() <= PdfMaxCMapFileSize) {
      const QByteArray data = file.readAll();
      try {
        cmap = TpdfCMap::ParseAt(data, this, ADepth);
      } catch (const Exception&) {
        cmap = nullptr;
      }
    }
  }
  // Only a CMap read from the top keeps its whole usecmap chain; one read further down may have
  // been cut by the depth limit and is not kept. Names without a file are not kept either, so
  // the cache holds at most one entry per file of the folder, whatever names documents use.
  if (ADepth > 0 || path.isEmpty())
    return cmap;
  std::scoped_lock lock(FLock);
  // Two threads may have read the same file at once; emplace keeps the entry stored first, and
  // both return that one.
  return FCache.emplace(AName, std::move(cmap)).first->second;
}

std::shared_ptr<const TpdfCMap> TpdfCMapFolder::LoadCidToUnicode(const QString& ARegistry, const QString& AOrdering) const
{
  if (ARegistry.isEmpty() || AOrdering.isEmpty())
    return nullptr;
  // "Adobe" and "Japan1" ask for "Adobe-Japan1-UCS2".
  return Load(ARegistry + u'-' + AOrdering + QStringLiteral("-UCS2"));
}
