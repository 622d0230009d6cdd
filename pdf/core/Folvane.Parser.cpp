/*
 * Turns PDF bytes into the object tree: TpdfLexer cuts the bytes into tokens and TpdfParser builds
 * objects from them by recursive descent. The lexer works on bytes held in memory or on a window
 * over a file that grows when a scan reaches its edge; positions are absolute in both cases. The
 * parser looks ahead by reading tokens and setting the position back when they do not fit. Names
 * and keywords pass through per-thread tables, so a repeated one costs a look-up instead of a new
 * string. Damaged syntax mostly yields null objects or containers that end early, while a missing
 * object header and too deep nesting raise EpdfError.
 */
#include "pdf/core/Folvane.Parser.h"

#include "pdf/core/Folvane.FileSource.h"

#include "platform/rtl/FvRtl.Format.h"
#include "platform/rtl/FvRtl.Math.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

inline bool IsWhite(uint8_t c) { return PdfIsWhiteByte(c); }
inline bool IsRegular(uint8_t c) { return PdfIsRegularByte(c); }
inline bool IsSign(uint8_t c) { return c == '+' || c == '-'; }

// The value 0 to 15 of a hex digit, or -1 for another byte; callers test the sign to skip or
// reject it. 'b' gives 11.
inline int HexValue(uint8_t c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One shared QString per distinct short name or keyword, per thread, so that repeated dictionary
// keys and operators cost no allocation. Capped: past the cap, texts are simply built anew.
struct TStringHash {
  using is_transparent = void;
  // With is_transparent this lets FMap be searched by a string_view, so a hit builds no
  // std::string. It relies on the standard giving a string and a view of equal content the same
  // hash.
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// A text with its process-wide shared entry (names only; nullptr for keywords and for texts
// that have none), so that parsed names and keys need no look-up under a lock.
struct TInterned {
  QString Text;
  const QString* Shared = nullptr;
};

// Maps raw token bytes to finished text, so decoding and the shared look-up run once per cached
// entry. The key is the bytes alone: one table must always be used with the same AMake, or it
// would hand out text made by another rule.
class TInternTable {
public:
  explicit TInternTable(bool AShare) : FShare(AShare) {}
  // A cached entry keeps its address while the map grows, but an uncached result lives in FSpare
  // and is overwritten by the next uncached one. Callers therefore copy what they need before
  // calling Get again.
  template <class TMake> const TInterned& Get(std::string_view ABytes, TMake AMake)
  {
    auto it = FMap.find(ABytes);
    if (it != FMap.end()) return it->second;
    // Texts over 64 bytes, and new ones once 16384 entries exist, are not stored: this bounds the
    // memory a file full of distinct names can claim.
    if (ABytes.size() > kMaxLength || FMap.size() >= kMaxEntries) {
      FSpare = Make(ABytes, AMake);
      return FSpare;
    }
    return FMap.emplace(std::string(ABytes), Make(ABytes, AMake)).first->second;
  }

private:
  template <class TMake> TInterned Make(std::string_view ABytes, TMake AMake) const
  {
    TInterned entry{AMake(ABytes), nullptr};
    if (FShare) entry.Shared = TpdfAtom::Shared(entry.Text);
    return entry;
  }
  static constexpr size_t kMaxLength = 64;
  static constexpr size_t kMaxEntries = 16384;
  std::unordered_map<std::string, TInterned, TStringHash, std::equal_to<>> FMap;
  TInterned FSpare;
  bool FShare;
};

QString Latin1Text(std::string_view ABytes)
{
  return QString::fromLatin1(ABytes.data(), qsizetype(ABytes.size()));
}

// UTF-8 when the bytes are valid UTF-8 (no U+FFFD in the result), else one character per byte.
QString NameText(std::string_view ABytes)
{
  // Bytes below 0x80 mean the same in Latin-1 and UTF-8, so pure ASCII names skip the UTF-8
  // decoding and the search for U+FFFD.
  bool ascii = true;
  for (char c : ABytes)
    if (uint8_t(c) >= 0x80) { ascii = false; break; }
  if (ascii) return Latin1Text(ABytes);
  QString s = QString::fromUtf8(ABytes.data(), qsizetype(ABytes.size()));
  // The bytes C3 A9 become one "é" as UTF-8; a lone E9 is invalid there, gives U+FFFD and is read
  // again as Latin-1, also "é".
  if (s.contains(QChar(0xFFFD))) return Latin1Text(ABytes);
  return s;
}

// Being per thread, the tables need no lock. Just the name table asks for process-wide entries,
// since names and keys end up in atoms and keywords do not.
thread_local TInternTable GNames(true);
thread_local TInternTable GKeywords(false);

// The atom of a name token: its shared entry when it has one.
TpdfAtom NameAtom(const TpdfToken& AToken)
{
  return AToken.Shared ? TpdfAtom::FromShared(AToken.Shared) : TpdfAtom(AToken.Text);
}

[[noreturn]] void RaiseNoObject(int32_t APos)
{
  throw EpdfError(FvFormat("Kein indirektes Objekt an Position %d.", {APos}));
}

[[noreturn]] void RaiseTooDeep()
{
  throw EpdfError(QStringLiteral("Objekte zu tief verschachtelt."));
}

// An integer token that can be an object or generation number of a reference.
inline bool IsRefNumber(const TpdfToken& T)
{
  // The range check is what permits the later casts of IntValue to int32_t.
  return T.Kind == tkNumber && T.IsInt && T.IntValue >= 0 && T.IntValue <= INT32_MAX;
}

}  // namespace

bool TpdfToken::IsKeyword(std::string_view AWord) const
{
  return Kind == tkKeyword && Text == QLatin1StringView(AWord.data(), qsizetype(AWord.size()));
}

// ---------------------------------------------------------------------------------------------
// TpdfLexer

TpdfLexer::TpdfLexer(QByteArray AData, int32_t AStart, int32_t ALimit)
  : FData(std::move(AData)), FBytes(FData.constData()), FPos(AStart), FLimit(ALimit)
{
  // Positions are 32-bit, so bytes past INT32_MAX are out of reach. A negative or too large limit
  // means the whole data. FLimit bounds the token scans, while FEnd keeps the real end for stream
  // data; FAvail equal to FEnd tells More and Widen that nothing is left to load.
  const int32_t size = int32_t(std::min<qsizetype>(FData.size(), INT32_MAX));
  if (FLimit < 0 || FLimit > size) FLimit = size;
  FAvail = size;
  FEnd = size;
}

namespace {
// The first window over a file: most objects fit.
constexpr int64_t kFirstWindow = 4096;
}  // namespace

TpdfLexer::TpdfLexer(std::shared_ptr<const TpdfFileSource> ASource, int32_t AStart)
  : FBytes(nullptr), FPos(AStart), FLimit(0), FSource(std::move(ASource))
{
  FEnd = int32_t(std::min<int64_t>(FSource->Size(), INT32_MAX));
  Restart(AStart);
}

// Drops the current window and opens one at APosition. Anything that points into the old window,
// or a token whose bytes are still to be compared through its Start, is invalid afterwards. A
// position at or past the end leaves an empty window.
void TpdfLexer::Restart(int32_t APosition)
{
  FPos = APosition;
  FBase = std::clamp(APosition, 0, FEnd);
  FData = QByteArray();
  // The window is the cached block the position lies in, shared: most objects fit in it.
  if (FBase < FEnd) {
    int64_t blockStart = 0;
    FData = FSource->BlockAt(FBase, blockStart);
    FBase = int32_t(blockStart);
    FData.truncate(qsizetype(std::min<int64_t>(FData.size(), FEnd - FBase)));
  }
  // Shifted by the window's start so that FBytes is indexed by absolute position: with a block
  // starting at 8192, FBytes[9000] is FData[808]. Code that uses FData directly must subtract
  // FBase itself.
  FBytes = FData.constData() - FBase;
  FLimit = FAvail = FBase + int32_t(FData.size());
}

// Called when a scan has run into FLimit; tells whether the byte at APosition can be read now. It
// may replace the window, so local copies of FBytes and FLimit must be taken again after it. For
// data in memory it returns false, even when FLimit lies before the end.
bool TpdfLexer::More(int32_t APosition)
{
  if (FAvail >= FEnd) return false;
  Widen(int64_t(APosition) + 1, false);
  return APosition < FLimit;
}

// Grows the window at its end and leaves FBase alone, so the bytes of a token being read stay
// addressable. Unless AExact is set the size at least doubles, which keeps the copying for a long
// token linear: a 4096-byte window asked for one byte more becomes 8192. The exact form adds 256
// bytes of reserve. Both are cut at FEnd.
void TpdfLexer::Widen(int64_t AEnd, bool AExact)
{
  if (!FSource || FAvail >= FEnd) return;
  const int64_t have = FAvail - FBase;
  int64_t want = AExact ? AEnd - FBase + 256 : std::max(AEnd - FBase, 2 * have);
  want = std::min<int64_t>(std::max(want, kFirstWindow), FEnd - FBase);
  if (want <= have) return;
  // The new window is filled completely before it replaces the old one, so an exception from
  // ReadInto leaves the lexer as it was.
  QByteArray window(qsizetype(want), Qt::Uninitialized);
  std::memcpy(window.data(), FData.constData(), size_t(have));
  FSource->ReadInto(window.data() + have, FAvail, want - have);
  FData = std::move(window);
  FBytes = FData.constData() - FBase;
  FLimit = FAvail = FBase + int32_t(want);
}

// The first match at or after AStart as an absolute position, or -1. FPos does not move, but over
// a file the window grows up to the match and keeps all bytes from FBase on.
int32_t TpdfLexer::Find(QByteArrayView APattern, int32_t AStart)
{
  if (!FSource) return PdfFindBytes(FData, APattern, AStart);
  int32_t from = AStart;
  for (;;) {
    const std::string_view hay(FData.constData(), size_t(FAvail - FBase));
    const size_t pos = from >= FAvail ? std::string_view::npos
                                      : hay.find(std::string_view(APattern.data(), size_t(APattern.size())),
                                                 size_t(from - FBase));
    if (pos != std::string_view::npos) return FBase + int32_t(pos);
    if (FAvail >= FEnd) return -1;
    // A match may begin in the last bytes searched.
    from = std::max<int32_t>(from, FAvail - int32_t(APattern.size()) + 1);
    // The next round starts early enough for a match across the old edge: with "endstream" (9
    // bytes) and FAvail 4096 it resumes at 4088, the first place where a match could not yet have
    // been seen whole.
    Widen(int64_t(FAvail) + 1, false);
  }
}

QByteArray TpdfLexer::Slice(int32_t AStart, int32_t ALength) const
{
  // A stream shares the bytes instead of being copied: a document from memory holds them while
  // it is open anyway, so there every stream shares, however small. A window of a file is
  // shared only by a large stream, which it mostly is: a small one would keep a whole block
  // alive. Borrowed bytes (fromRawData) have no block to share and are copied.
  constexpr int32_t kShareFromWindow = 64 * 1024;
  // AStart is absolute, FData begins at FBase.
  const qsizetype at = AStart - FBase;
  QByteArray whole = FData;
  QByteArray::DataPointer block = whole.data_ptr();
  if (!block.d_ptr() || (FSource && ALength < kShareFromWindow)) return FData.mid(at, ALength);
  // The result points into the lexer's block and holds a reference to it, so it outlives the
  // lexer. The byte after its end is the next byte of the document, not a terminating zero:
  // readers must go by size().
  block.ptr += at;
  block.size = ALength;
  return QByteArray(std::move(block));
}

// Returns the first position from APos on whose byte fails APred, or the end of the readable data.
// APred sees each byte once and in order, also across a widening, because the scan resumes where
// it stopped; predicates that count or set flags depend on this.
template <class TPred>
int32_t TpdfLexer::ScanWhile(int32_t APos, TPred APred)
{
  // Over local copies: the widening call stays out of the loop.
  for (;;) {
    const char* b = FBytes;
    const int32_t limit = FLimit;
    int32_t p = APos;
    while (p < limit && APred(uint8_t(b[p]))) ++p;
    if (p < limit || !FSource || !More(p)) return p;
    APos = p;
  }
}

// Moves FPos to the next byte that is neither white space nor part of a comment, or to the end. A
// comment runs from '%' up to CR or LF, which then goes as white space. The flag carries an open
// comment into the widened window; without it the rest of the comment would be read as tokens.
void TpdfLexer::SkipWhite()
{
  bool comment = false;  // the window ended inside a comment
  for (;;) {
    const auto* b = reinterpret_cast<const uint8_t*>(FBytes);
    const int32_t limit = FLimit;
    int32_t p = FPos;
    if (comment) {
      while (p < limit && b[p] != '\r' && b[p] != '\n') ++p;
      comment = p >= limit;
    }
    if (!comment) {
      while (p < limit) {
        const uint8_t c = b[p];
        if (IsWhite(c)) {
          ++p;
        } else if (c == '%') {
          while (p < limit && b[p] != '\r' && b[p] != '\n') ++p;
          comment = p >= limit;
        } else {
          FPos = p;
          return;
        }
      }
    }
    FPos = p;
    if (!FSource || !More(p)) return;
  }
}

TpdfToken TpdfLexer::NextToken()
{
  TpdfToken t;
  ReadToken(t, true);
  return t;
}

void TpdfLexer::NextToken(TpdfToken& AToken) { ReadToken(AToken, true); }

TpdfToken TpdfLexer::PeekToken()
{
  // Just the position is restored; a window that grew during the read stays grown.
  const int32_t saved = FPos;
  TpdfToken t;
  ReadToken(t, true);
  FPos = saved;
  return t;
}

bool TpdfLexer::AtEnd()
{
  SkipWhite();
  return !Has(FPos);
}

// Reads one token into AToken, resetting every field first so that callers can reuse one token in
// a loop. With ANumberText false a number may come back with an empty Text, which spares the
// parser a string per number.
void TpdfLexer::ReadToken(TpdfToken& AToken, bool ANumberText)
{
  AToken.Kind = tkEof;
  AToken.Text = QString();
  AToken.Shared = nullptr;
  if (!AToken.Bytes.isNull()) AToken.Bytes.clear();
  AToken.IsInt = false;
  AToken.IntValue = 0;
  AToken.RealValue = 0;
  for (;;) {
    SkipWhite();
    // Taken after white space and comments, so that setting the position back to Start reads
    // exactly this token again. Reaching the end leaves the kind at tkEof.
    AToken.Start = FPos;
    if (!Has(FPos)) return;
    const char c = FBytes[FPos];
    switch (c) {
    case '(':
      ++FPos;
      AToken.Kind = tkString;
      ReadLiteralString(AToken);
      return;
    case ')':
      ++FPos;  // stray: skipped
      continue;
    case '/':
      ++FPos;
      AToken.Kind = tkName;
      ReadName(AToken);
      return;
    case '<':
      ++FPos;
      if (Has(FPos) && FBytes[FPos] == '<') {
        ++FPos;
        AToken.Kind = tkDictStart;
      } else {
        AToken.Kind = tkHexString;
        ReadHexString(AToken);
      }
      return;
    case '>':
      ++FPos;
      // A single '>' ends a dictionary just as '>>' does.
      if (Has(FPos) && FBytes[FPos] == '>') ++FPos;
      AToken.Kind = tkDictEnd;
      return;
    case '[': ++FPos; AToken.Kind = tkArrayStart; return;
    case ']': ++FPos; AToken.Kind = tkArrayEnd; return;
    case '{': ++FPos; AToken.Kind = tkBraceStart; return;
    case '}': ++FPos; AToken.Kind = tkBraceEnd; return;
    default:
      ReadWord(AToken, ANumberText);
      return;
    }
  }
}

void TpdfLexer::ReadLiteralString(TpdfToken& AToken)
{
  // Plain strings (no escapes, no CR) are copied in one piece.
  {
    int depth = 1;
    // The depth counts nested parentheses and the scan stops at the one that brings it to 0. For
    // "(a(b)c)" it goes 1, 2, 1, 0 and the bytes are a(b)c.
    const int32_t p = ScanWhile(FPos, [&depth](uint8_t c) {
      if (c == '\\' || c == '\r') return false;
      if (c == '(') ++depth;
      else if (c == ')') --depth;
      return depth > 0;
    });
    // The data ended before the closing parenthesis: what is there becomes the string. FLimit is
    // read after the scan, which may have moved it.
    if (p >= FLimit) {
      AToken.Bytes.append(FBytes + FPos, p - FPos);
      FPos = p;
      return;
    }
    if (depth == 0) {
      AToken.Bytes.append(FBytes + FPos, p - FPos);
      FPos = p + 1;
      return;
    }
  }
  // A backslash or CR stopped the scan. FPos has not moved and nothing was appended, so this
  // slower pass starts over from the first byte with a depth of 1.
  QByteArray& out = AToken.Bytes;
  out.reserve(64);
  int depth = 1;
  while (Has(FPos)) {
    const uint8_t c = uint8_t(FBytes[FPos++]);
    switch (c) {
    case '\r':
      // CR LF and a lone CR both become one LF in the string.
      if (Has(FPos) && FBytes[FPos] == '\n') ++FPos;
      out.append('\n');
      break;
    case '(':
      ++depth;
      out.append('(');
      break;
    case ')':
      if (--depth == 0) return;
      out.append(')');
      break;
    case '\\': {
      if (!Has(FPos)) return;
      const uint8_t e = uint8_t(FBytes[FPos++]);
      switch (e) {
      // A backslash before a line end joins the lines: neither goes into the string.
      case '\n':
        break;
      case '\r':
        if (Has(FPos) && FBytes[FPos] == '\n') ++FPos;
        break;
      case 'b': out.append(char(8)); break;
      case 'f': out.append(char(12)); break;
      case 'n': out.append(char(10)); break;
      case 'r': out.append(char(13)); break;
      case 't': out.append(char(9)); break;
      default:
        // One to three octal digits, reduced to the low byte: \101 gives 65, \777 is 511 and gives
        // 255. Any other character after the backslash stands for itself, so \( adds a parenthesis
        // without changing the depth.
        if (e >= '0' && e <= '7') {
          int value = e - '0';
          for (int i = 0; i < 2 && Has(FPos) && FBytes[FPos] >= '0' && FBytes[FPos] <= '7'; ++i)
            value = value * 8 + (FBytes[FPos++] - '0');
          out.append(char(value & 0xFF));
        } else {
          out.append(char(e));
        }
      }
      break;
    }
    default:
      out.append(char(c));
    }
  }
}

void TpdfLexer::ReadHexString(TpdfToken& AToken)
{
  const int32_t end = ScanWhile(FPos, [](uint8_t c) { return c != '>'; });
  // Fetched after the scan, since ScanWhile may have replaced the window.
  const auto* b = reinterpret_cast<const uint8_t*>(FBytes);
  QByteArray& out = AToken.Bytes;
  out.reserve((end - FPos) / 2 + 1);
  int high = -1;
  for (int32_t p = FPos; p < end; ++p) {
    const int v = HexValue(b[p]);
    // Bytes that are not hex digits are passed over, even between the two digits of a pair.
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.append(char((high << 4) | v));
      high = -1;
    }
  }
  // An odd last digit is completed with 0: <901FA> gives 90 1F A0.
  if (high >= 0) out.append(char(high << 4));
  FPos = end < FLimit ? end + 1 : end;
}

// Reads the regular bytes after the slash, which has already been consumed; when none follow, the
// name is empty. Escapes are decoded on the raw bytes before the conversion to text, so that an
// escaped UTF-8 sequence still forms one character.
void TpdfLexer::ReadName(TpdfToken& AToken)
{
  const int32_t start = FPos;
  bool escaped = false;
  FPos = ScanWhile(FPos, [&escaped](uint8_t c) {
    escaped |= c == '#';
    return IsRegular(c);
  });
  std::string_view raw(FBytes + start, size_t(FPos - start));
  std::string decoded;
  if (escaped) {
    decoded.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      int hi = 0, lo = 0;
      // A#20B becomes "A B". A '#' without two hex digits behind it stays as it is.
      if (raw[i] == '#' && i + 2 < raw.size() && (hi = HexValue(uint8_t(raw[i + 1]))) >= 0 &&
          (lo = HexValue(uint8_t(raw[i + 2]))) >= 0) {
        decoded.push_back(char((hi << 4) | lo));
        i += 2;
      } else {
        decoded.push_back(raw[i]);
      }
    }
    // raw now points into decoded, which must live until the table look-up is done.
    raw = decoded;
  }
  const TInterned& name = GNames.Get(raw, NameText);
  AToken.Text = name.Text;
  AToken.Shared = name.Shared;
}

void TpdfLexer::ReadWord(TpdfToken& AToken, bool ANumberText)
{
  const int32_t start = FPos;
  // Most words are object numbers and generations: plain digits, short enough not to overflow
  // and ending inside the window, go straight to their value in one pass.
  {
    const char* b = FBytes;
    // At most 18 digits are taken, below 10^18 and so within 64 bits. A longer number, one that
    // touches the window's edge, or one followed by another regular byte, as in 12.5, fails the
    // test below and is read again from start by the general path.
    const int32_t end = int32_t(std::min<int64_t>(FLimit, int64_t(start) + 18));
    int32_t p = start;
    int64_t value = 0;
    while (p < end && uint8_t(b[p] - '0') <= 9) value = value * 10 + (b[p++] - '0');
    if (p > start && p < FLimit && !IsRegular(uint8_t(b[p]))) {
      FPos = p;
      AToken.Kind = tkNumber;
      if (ANumberText) AToken.Text = Latin1Text(std::string_view(b + start, size_t(p - start)));
      AToken.IsInt = true;
      AToken.IntValue = value;
      AToken.RealValue = double(value);
      return;
    }
  }
  // This guarantees progress: a caller looping over tokens cannot get the same position twice.
  ++FPos;  // at least the first byte
  FPos = ScanWhile(FPos, [](uint8_t c) { return IsRegular(c); });
  const int32_t len = FPos - start;
  const std::string_view run(FBytes + start, size_t(len));

  if (len == 1 && !PdfIsNumberWord(run)) {
    // One-letter keywords ("R", "n", "f" and most operators) from a per-thread array.
    static thread_local QString single[256];
    QString& text = single[uint8_t(run[0])];
    // Filled at the first use of each letter; later uses skip even the hash look-up.
    if (text.isNull()) text = GKeywords.Get(run, Latin1Text).Text;
    AToken.Kind = tkKeyword;
    AToken.Text = text;
    return;
  }

  if (!PdfIsNumberWord(run)) {
    AToken.Kind = tkKeyword;
    AToken.Text = GKeywords.Get(run, Latin1Text).Text;
    return;
  }

  AToken.Kind = tkNumber;
  // Of several leading signs the last one counts: --5 is read as -5, and -+5 as 5.
  std::string_view text = run;
  while (text.size() >= 2 && IsSign(uint8_t(text[0])) && IsSign(uint8_t(text[1]))) text.remove_prefix(1);
  if (ANumberText) AToken.Text = Latin1Text(text);

  const bool negative = !text.empty() && text[0] == '-';
  std::string_view body = text;
  if (!body.empty() && IsSign(uint8_t(body[0]))) body.remove_prefix(1);
  if (body.empty()) return;  // a lone sign: the value 0

  if (body.find('.') == std::string_view::npos) {
    // Accumulated as a negative value so that the most negative 64-bit integer fits too.
    int64_t acc = 0;
    bool fits = true;
    for (char c : body) {
      if (!FvTryMul(acc, 10, acc) || !FvTryAdd(acc, -(c - '0'), acc)) {
        fits = false;
        break;
      }
    }
    // An unsigned 9223372036854775808 also reaches INT64_MIN here but cannot be negated, so it
    // becomes a real; with a minus sign it is a valid integer. Digits that overflow the
    // accumulator go on as a real too.
    if (fits && (negative || acc != INT64_MIN)) {
      AToken.IsInt = true;
      AToken.IntValue = negative ? acc : -acc;
      AToken.RealValue = double(AToken.IntValue);
      return;
    }
  }
  double value = 0;
  // The sign was removed beforehand because from_chars accepts no plus; the fixed format excludes
  // exponents.
  const auto res = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::fixed);
  if (res.ec != std::errc() || !std::isfinite(value)) value = 0;  // unreadable or out of range
  AToken.RealValue = negative ? -value : value;
}

// Tries to read the generation and R after an object number, without building tokens. It looks
// only at bytes already in the window and on false leaves the position alone, so the caller can
// take the general path, which also copes with comments and window edges. In "12 0 R]" it starts
// after the 12 and stops before the bracket.
bool TpdfLexer::ReadPlainRefTail(int32_t& AGen)
{
  const auto* b = reinterpret_cast<const uint8_t*>(FBytes);
  const int32_t limit = FLimit;
  int32_t p = FPos;
  if (p >= limit || !IsWhite(b[p])) return false;
  while (p < limit && IsWhite(b[p])) ++p;
  const int32_t digits = p;
  // Ten digits cannot overflow 64 bits; the range is checked afterwards, and an eleventh digit
  // fails the white-space test.
  int64_t gen = 0;
  while (p < limit && p - digits < 10 && uint8_t(b[p] - '0') <= 9) gen = gen * 10 + (b[p++] - '0');
  if (p == digits || p >= limit || !IsWhite(b[p]) || gen > INT32_MAX) return false;
  while (p < limit && IsWhite(b[p])) ++p;
  // The byte after the R decides that it is the whole word: it must be in the window.
  if (p + 1 >= limit || b[p] != 'R' || IsRegular(b[p + 1])) return false;
  FPos = p + 1;
  AGen = int32_t(gen);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TpdfParser

namespace {

// Whether the token is the keyword AWord, compared on the bytes in place.
inline bool IsWord(const TpdfLexer& ALexer, const TpdfToken& T, std::string_view AWord)
{
  // The token's bytes must still be in the window: growing it keeps them, a Restart does not. The
  // length test comes first, so "obj" does not match the start of a longer word.
  return T.Kind == tkKeyword && T.Text.size() == qsizetype(AWord.size()) &&
         std::memcmp(ALexer.Bytes() + T.Start, AWord.data(), AWord.size()) == 0;
}

}  // namespace

TpdfParser::TpdfParser(QByteArray AData, int32_t AStart, int32_t ALimit)
  : FOwnedLexer(std::make_unique<TpdfLexer>(std::move(AData), AStart, ALimit)), FLexer(FOwnedLexer.get())
{
}

// The lexer is borrowed: it must outlive the parser, and both move the same position.
TpdfParser::TpdfParser(TpdfLexer* ALexer) : FLexer(ALexer) {}

TpdfParser::~TpdfParser() = default;

std::unique_ptr<TpdfObject> TpdfParser::ParseObject()
{
  TpdfToken tok;
  FLexer->ReadToken(tok, false);
  // nullptr means the end of the data; a stray closing token or an unknown keyword gives a
  // TpdfNull instead.
  if (tok.Kind == tkEof) return nullptr;
  return ParseValue(tok, 0);
}

// Reads "12 0 obj", the value and, if present, "endobj". The numbers from the header go to ANum
// and AGen; a header of another shape raises EpdfError with its position.
std::unique_ptr<TpdfObject> TpdfParser::ParseIndirect(int32_t& ANum, int32_t& AGen)
{
  TpdfToken num, gen, kw;
  FLexer->ReadToken(num, false);
  FLexer->ReadToken(gen, false);
  FLexer->ReadToken(kw, false);
  if (num.Kind != tkNumber || gen.Kind != tkNumber || !IsWord(*FLexer, kw, "obj")) RaiseNoObject(num.Start);
  // A header whose numbers do not fit 32 bits names no object.
  if (!FvTryNarrow(num.IntValue, ANum) || !FvTryNarrow(gen.IntValue, AGen)) RaiseNoObject(num.Start);

  int32_t saved = FLexer->Position();
  FLexer->ReadToken(kw, false);
  if (IsWord(*FLexer, kw, "endobj")) return std::make_unique<TpdfNull>();
  FLexer->SetPosition(saved);

  std::unique_ptr<TpdfObject> obj = ParseObject();
  if (!obj) obj = std::make_unique<TpdfNull>();
  saved = FLexer->Position();
  FLexer->ReadToken(kw, false);
  // A missing "endobj" is tolerated: the token read in its place is given back, as it may begin
  // the next object.
  if (!IsWord(*FLexer, kw, "endobj")) FLexer->SetPosition(saved);
  return obj;
}

// Builds the object that starts with AToken, whose bytes may be moved out. The result is never
// nullptr, which the container loops rely on. ADepth is the nesting of the caller; arrays and
// dictionaries alone go one deeper.
std::unique_ptr<TpdfObject> TpdfParser::ParseValue(TpdfToken& AToken, int ADepth)
{
  switch (AToken.Kind) {
  case tkNumber:
    return ParseNumberOrRef(AToken);
  case tkString:
    return std::make_unique<TpdfString>(std::move(AToken.Bytes), false);
  case tkHexString:
    return std::make_unique<TpdfString>(std::move(AToken.Bytes), true);
  case tkName:
    return std::make_unique<TpdfName>(NameAtom(AToken));
  case tkKeyword:
    if (IsWord(*FLexer, AToken, "true")) return std::make_unique<TpdfBool>(true);
    if (IsWord(*FLexer, AToken, "false")) return std::make_unique<TpdfBool>(false);
    // Covers the word "null" as well as any keyword that is no value.
    return std::make_unique<TpdfNull>();
  case tkArrayStart:
    return ParseArray(ADepth + 1);
  case tkDictStart:
    return ParseDictOrStream(ADepth + 1);
  default:
    return std::make_unique<TpdfNull>();
  }
}

std::unique_ptr<TpdfObject> TpdfParser::ParseNumberOrRef(TpdfToken& AToken)
{
  if (IsRefNumber(AToken)) {
    // Most references are plain "12 0 R": read without the two tokens.
    if (int32_t g = 0; FLexer->ReadPlainRefTail(g)) return std::make_unique<TpdfRef>(int32_t(AToken.IntValue), g);
    // A number may turn out to be a plain one after two more tokens: in [1 2 3] the 1 is followed
    // by 2 and 3 but no R, so the position returns to just after the 1.
    const int32_t saved = FLexer->Position();
    TpdfToken gen;
    FLexer->ReadToken(gen, false);
    if (IsRefNumber(gen)) {
      TpdfToken r;
      FLexer->ReadToken(r, false);
      if (IsWord(*FLexer, r, "R")) return std::make_unique<TpdfRef>(int32_t(AToken.IntValue), int32_t(gen.IntValue));
    }
    FLexer->SetPosition(saved);
  }
  if (AToken.IsInt) return TpdfNumber::CreateInt(AToken.IntValue);
  return TpdfNumber::CreateReal(AToken.RealValue);
}

std::unique_ptr<TpdfObject> TpdfParser::ParseArray(int ADepth)
{
  // Bounds the recursion, so that a file with endless opening brackets gives an error instead of
  // exhausting the stack.
  if (ADepth > PdfMaxNesting) RaiseTooDeep();
  auto array = std::make_unique<TpdfArray>();
  TpdfToken tok;
  for (;;) {
    FLexer->ReadToken(tok, false);
    if (tok.Kind == tkArrayEnd || tok.Kind == tkEof) break;
    if (tok.Kind == tkDictEnd) continue;
    // These words mean the closing bracket is missing. The array ends with what it has, and the
    // word is given back so that enclosing containers and ParseIndirect see it too.
    if (IsWord(*FLexer, tok, "endobj") || IsWord(*FLexer, tok, "obj")) {
      FLexer->SetPosition(tok.Start);
      break;
    }
    array->Add(ParseValue(tok, ADepth));
  }
  // Parsed containers stay as they are read: room for further items would be lost memory.
  array->FItems.shrink_to_fit();
  return array;
}

std::unique_ptr<TpdfObject> TpdfParser::ParseDictOrStream(int ADepth)
{
  if (ADepth > PdfMaxNesting) RaiseTooDeep();
  auto dict = std::make_unique<TpdfDict>();
  // Dictionaries are searched key by key; a large one gets an index while it is built, so that
  // a file with many keys in one dictionary cannot make parsing quadratic.
  constexpr size_t kIndexFrom = 32;
  std::unique_ptr<QHash<QString, size_t>> index;
  // Stores one entry, a repeated key replacing the earlier value in its old place. From 32 entries
  // on it writes to FEntries directly, so the index must record each new entry; its positions hold
  // because nothing is removed while the dictionary is built.
  auto put = [&](const TpdfToken& AKey, std::unique_ptr<TpdfObject> AValue) {
    auto& entries = dict->FEntries;
    if (!index && entries.size() >= kIndexFrom) {
      index = std::make_unique<QHash<QString, size_t>>();
      for (size_t i = 0; i < entries.size(); ++i) index->insert(entries[i].Key.Text(), i);
    }
    if (index) {
      const auto it = index->constFind(AKey.Text);
      if (it != index->constEnd()) {
        entries[*it].Value = std::move(AValue);
      } else {
        // The size before push_back is the position the new entry will get.
        index->insert(AKey.Text, entries.size());
        entries.push_back({NameAtom(AKey), std::move(AValue)});
      }
    } else {
      dict->PutObject(NameAtom(AKey), std::move(AValue));
    }
  };

  TpdfToken tok;
  TpdfToken value;
  for (;;) {
    FLexer->ReadToken(tok, false);
    if (tok.Kind == tkDictEnd || tok.Kind == tkEof) break;
    // The closing mark is missing. Giving the word back lets the check after the loop still find
    // "stream", or ParseIndirect its "endobj".
    if (IsWord(*FLexer, tok, "endobj") || IsWord(*FLexer, tok, "stream") || IsWord(*FLexer, tok, "obj")) {
      FLexer->SetPosition(tok.Start);
      break;
    }
    if (tok.Kind != tkName) continue;
    FLexer->ReadToken(value, false);
    // A key with no value before the end gets a null; the closing token has been consumed, so the
    // loop must stop here.
    if (value.Kind == tkDictEnd || value.Kind == tkEof) {
      put(tok, std::make_unique<TpdfNull>());
      break;
    }
    std::unique_ptr<TpdfObject> v = ParseValue(value, ADepth);
    if (!v->IsNull()) put(tok, std::move(v));  // an explicit null is an absent key
  }

  dict->FEntries.shrink_to_fit();
  const int32_t afterDict = FLexer->Position();
  FLexer->ReadToken(tok, false);
  if (!IsWord(*FLexer, tok, "stream")) {
    FLexer->SetPosition(afterDict);
    return dict;
  }
  // Just behind the six letters of "stream". No token may be read from here, since white space can
  // belong to the data.
  FLexer->SetPosition(tok.Start + 6);
  int64_t inFile = -1, inFileSize = 0;
  // Runs before the dictionary is moved into the stream because it may correct Length there. A
  // value of 0 or more in inFile means the data was left in the file and the returned array is
  // empty.
  QByteArray data = ReadStreamData(*dict, inFile, inFileSize);
  auto stream = std::make_unique<TpdfStream>(std::move(dict), std::move(data));
  if (inFile >= 0) stream->LeaveDataInFile(FLexer->FSource, inFile, inFileSize);
  return stream;
}

QByteArray TpdfParser::ReadStreamData(TpdfDict& ADict, int64_t& AInFile, int64_t& AInFileSize)
{
  // The whole data is searched, whatever the lexer's limit.
  TpdfLexer& lx = *FLexer;
  const int32_t size = lx.End();
  int32_t start = lx.Position();
  // Skips one line end, CR, LF or CR LF, and no more: further such bytes are data.
  if (start < size && lx.ByteAt(start) == '\r') ++start;
  if (start < size && lx.ByteAt(start) == '\n') ++start;

  // -1 stands for an unknown length and leads straight to the search for "endstream". A reference
  // is resolved through the hook when one is set.
  int64_t length = -1;
  const TpdfObject* len = ADict.Get(u"Length");
  if (const auto* n = PdfAs<TpdfNumber>(len)) {
    length = n->IsInt() ? n->IntValue() : 0;
  } else if (const auto* r = PdfAs<TpdfRef>(len)) {
    length = FOnResolveLength ? FOnResolveLength(r->Num(), r->Gen()) : -1;
  }

  // Compared in 64 bits before the cast, so that a huge Length cannot overflow the position. The
  // length is accepted only when "endstream" follows it, after optional white space.
  if (length >= 0 && length <= int64_t(size) - start) {
    int32_t p = start + int32_t(length);
    // A large stream of a file stays there, so that a job that decodes it piecewise (a photo
    // drawn smaller) never holds it whole; "endstream" is looked for in a few bytes read at
    // its end instead of reading the window on to it.
    constexpr int64_t kLeaveInFileFrom = 1 << 20;
    // Applies when the end of the data is not in the window yet. If the 64 bytes read there do not
    // show "endstream", the normal path below takes over.
    if (lx.FSource && length >= kLeaveInFileFrom && p > lx.FAvail) {
      const QByteArray tail = lx.FSource->Read(p, 64);
      qsizetype i = 0;
      while (i < tail.size() && IsWhite(uint8_t(tail[i]))) ++i;
      if (tail.size() - i >= 9 && std::memcmp(tail.constData() + i, "endstream", 9) == 0) {
        // Continues behind "endstream" with a fresh window, so the data in between is never
        // loaded.
        lx.Restart(p + int32_t(i) + 9);
        AInFile = start;
        AInFileSize = length;
        return QByteArray();
      }
    }
    lx.Ensure(int64_t(p) + 9);
    while (p < size && IsWhite(lx.ByteAt(p))) ++p;
    // Skipping white space moved p, so the nine bytes to compare must be made available again.
    if (size - p >= 9) lx.Ensure(int64_t(p) + 9);
    if (size - p >= 9 && std::memcmp(lx.Bytes() + p, "endstream", 9) == 0) {
      lx.SetPosition(p + 9);
      return lx.Slice(start, int32_t(length));
    }
  }

  // Length was absent, unresolved or not confirmed: the data ends at the next "endstream", or at
  // the end of the file when there is none.
  int32_t found = lx.Find("endstream", start);
  if (found < 0) found = size;
  int32_t end = found;
  // One line end before "endstream" is not data. LF is tested before CR so that a CR LF pair goes
  // completely: "abc" CR LF "endstream" leaves 3 bytes.
  if (end > start && lx.ByteAt(end - 1) == '\n') --end;
  if (end > start && lx.ByteAt(end - 1) == '\r') --end;
  // Puts the measured size in place of a wrong number or a reference, so dictionary and data agree
  // for later readers.
  ADict.PutInt(QStringLiteral("Length"), end - start);
  lx.SetPosition(int32_t(std::min<int64_t>(int64_t(found) + 9, size)));
  return lx.Slice(start, end - start);
}

// ---------------------------------------------------------------------------------------------
// Byte search

int32_t PdfFindBytes(const QByteArray& AData, QByteArrayView APattern, int32_t AStart, int32_t ALimit)
{
  // An empty pattern matches at AStart without a look at the data. Otherwise the match must lie
  // wholly before the limit; a start beyond it gives -1.
  if (APattern.isEmpty()) return AStart;
  const int32_t size = int32_t(std::min<qsizetype>(AData.size(), INT32_MAX));
  const int32_t limit = (ALimit < 0 || ALimit > size) ? size : ALimit;
  const std::string_view hay(AData.constData(), size_t(limit));
  const size_t pos = hay.find(std::string_view(APattern.data(), size_t(APattern.size())), size_t(AStart));
  return pos == std::string_view::npos ? -1 : int32_t(pos);
}

int32_t PdfFindBytesBack(const QByteArray& AData, QByteArrayView APattern, int32_t AStart)
{
  const int64_t size = std::min<qsizetype>(AData.size(), INT32_MAX);
  // The last place where the pattern still fits: with 100 bytes and a pattern of 9, a start of 100
  // is lowered to 91. A pattern longer than the data or a negative AStart makes this negative,
  // hence -1. The match found is the last one beginning at or before this position.
  const int64_t start = std::min<int64_t>(AStart, size - APattern.size());
  if (start < 0) return -1;
  const std::string_view hay(AData.constData(), size_t(size));
  const size_t pos = hay.rfind(std::string_view(APattern.data(), size_t(APattern.size())), size_t(start));
  return pos == std::string_view::npos ? -1 : int32_t(pos);
}
